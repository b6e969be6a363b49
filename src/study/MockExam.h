#pragma once
#include "core/BoundQuery.h"

#include <QString>

// The current user's mock-exam set in the local 考题库 and the exam state in 用户表 and UserRec.考题号 /
// UserRec.已用分钟. None of them shows a message; each opens and releases its own connection.
namespace VdqLocal {

// The values of 考题号.
QString ExamInProgress(); // "已开始考试": the exam window opens in exam mode
QString ExamCleared();    // "没有模拟试题"

// Deletes the user's set and resets the state ("没有模拟试题", 0 minutes), in one transaction.
bool ClearMockExam();

// Writes 考题号 of the user's row and UserRec.考题号.
bool SetExamState(const QString &state);

// Draws a new set: the count is kept within 30..120, the selection is reshuffled, and then in one transaction
// the user's old set is deleted, the first count questions of the selection in the new random order are copied
// and the state becomes "已开始考试" with 0 minutes. A failure leaves the old set and the state as they were.
// A selection without questions gives an empty set in progress.
bool GenerateMockExam(const BoundQuery &condition, int count);

// The statement that selects the user's rows of 考题库 (the launcher counts them).
BoundQuery MockExamRowsQuery();

} // namespace VdqLocal
