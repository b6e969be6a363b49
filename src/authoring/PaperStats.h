#pragma once
#include <QString>

// The paper counts and the hand-over of the built-in user's papers and questions to a real user.
// Each procedure opens its own connection to the local database and shows no message.
namespace VdqLocal {

// Recounts the nine count columns of one paper from its questions in 总题库.
bool UpdatePaperCounts(const QString &paperId);
// Recounts every paper; stops with false at the first paper that cannot be recounted.
bool UpdateAllPaperCounts();

// Rows of 试卷库 / 总题库 owned by the user; -1 on failure.
int CountUserPapers(const QString &userNumber);
int CountUserQuestions(const QString &userNumber);

// The owner "单机用户" becomes the user, in 试卷库 / 总题库.
bool AdoptSingleUserPapers(const QString &userNumber);
bool AdoptSingleUserQuestions(const QString &userNumber);
// Identifiers that begin with "单机用户" get every occurrence of it replaced by the user number: the papers'
// 编号, the questions' links 试卷号 and the questions' 发表号. The number of rows rewritten; -1 on failure,
// when none of the rows was rewritten.
int RenameSingleUserPaperIds(const QString &userNumber);
int RenameSingleUserPaperRefs(const QString &userNumber);
int RenameSingleUserQuestionIds(const QString &userNumber);

// The five hand-over steps in the order the settings window runs them, as one unit of work: when a step
// fails, nothing of the hand-over stays written and every result reports failure (false, -1).
struct HandOverResult {
    bool papersAdopted = false;
    int paperIdsRenamed = -1;
    bool questionsAdopted = false;
    int paperRefsRenamed = -1;
    int questionIdsRenamed = -1;
    bool done = false; // every step ran and the whole hand-over was written
};
HandOverResult HandOverSingleUserData(const QString &userNumber);

} // namespace VdqLocal
