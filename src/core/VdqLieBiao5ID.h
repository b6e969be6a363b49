#pragma once
#include "ClassList.h"

#include <QDateTime>
#include <QString>

// The five classification lists in memory and their look-ups.
namespace VdqLieBiao5ID {
inline ClassList WeiZhi, JieDuan, LeiBie, XingZhi, NanDu;

// Index of the entry whose ID equals the code exactly, or whose trimmed name equals the trimmed name; -1 if none.
int findId(const ClassList &list, const QString &code);
int findName(const ClassList &list, const QString &name);

int FindPositionId(const QString &code);
int FindPositionName(const QString &name);
int FindStageId(const QString &code);
int FindStageName(const QString &name);
int FindCategoryId(const QString &code);
int FindCategoryName(const QString &name);
int FindNatureId(const QString &code);
int FindNatureName(const QString &name);
int FindDifficultyId(const QString &code);
int FindDifficultyName(const QString &name);

// A new question ID: the prefix, "yyyymmdd", the hour letter (A..N, P..Y) and the minute with the tens of the
// seconds; the same for everything one author makes within ten seconds.
QString NewQuestionId(const QString &prefix);
// A new paper ID: the prefix and "yyyymmddhhmm".
QString NewPaperId(const QString &prefix);
// The question ID for a given time (NewQuestionId reads the clock once).
QString questionIdAt(const QString &prefix, const QDateTime &when);

// The name shown for a stored code: the entry's name, or empty text when the code is not in the list.
QString nameOf(const ClassList &list, const QString &code);
}  // namespace VdqLieBiao5ID
