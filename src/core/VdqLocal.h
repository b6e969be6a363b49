#pragma once
#include "BoundQuery.h"
#include "ClassList.h"

#include <QDate>
#include <QString>

// Small reads and writes of single rows of the local database, shared by the windows.
namespace VdqLocal {
bool SetUserPassword(const QString &userNumber, const QString &scrambledPassword);
QString GetPaperOwner(const QString &paperId);
QDate GetPaperReviewDate(const QString &paperId);
// condition: an optional " where ..." part with its values; the table name is one of the system's own.
// A failure of the database leaves its reason in *error; a selection without rows fails with an empty *error.
bool ResetAnswerStats(const QString &table, const BoundQuery &condition = {}, QString *error = nullptr);
bool RecordExists(const QString &table, const QString &column, const QVariant &value);
bool RecordAnswer(const QString &dbFile, const QString &table, const QString &questionId, bool correct);
// A failure of the database leaves its reason in *error; a user without a row fails with an empty *error.
bool SaveUserDefaultPaper(const QString &dbFile, const QString &userNumber, const QString &paperId,
                          QString *error = nullptr);
bool SaveUsedMinutes(int minutes);
int LoadPaperList();
int CountQuery(const BoundQuery &query);
bool LoadPaperRec(const QString &paperId);

// The classification lists.
int CountListItems(const QString &dbFile, const QString &table);
bool LoadList(const QString &dbFile, const QString &table, ClassList &list);
// Start-up: counts, sizes and loads the five lists of the global state.
void LoadAllLists(const QString &dbFile);
}  // namespace VdqLocal
