/*
 * Keeps the current user's mock-exam rows in 考题库 and the exam state in 用户表. It copies the state
 * into UserRec only after the database write succeeds, so memory never runs ahead of the database.
 * ClearMockExam and GenerateMockExam each run their delete, insert and state write in one
 * transaction on their own LocalDb and roll back on any failed step. SetExamState writes a single
 * statement and leaves the minutes as they are.
 */
#include "MockExam.h"
#include "StudyQuery.h"
#include "core/db/LocalDb.h"
#include "core/VdqMain.h"
#include "widgets/parts/Services.h"

#include <algorithm>

using VdqMain::UserRec;

namespace VdqLocal {

namespace {
constexpr int CommandTimeoutSecs = 15;

// An empty text is stored as an empty text, not as Null (a null QString binds as Null).
QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

bool clearIn(LocalDb &db)
{
    return db.exec(QStringLiteral("Delete From \"考题库\" Where \"考试人\" = ?"), {UserRec.用户号});
}

bool writeState(LocalDb &db, const QString &state)
{
    return db.exec(QStringLiteral("Update \"用户表\" Set \"已用分钟\" = 0, \"考题号\" = ? Where \"用户号\" = ?"),
                   {text(state), UserRec.用户号});
}
} // namespace

QString ExamInProgress()
{
    return QStringLiteral("已开始考试");
}

QString ExamCleared()
{
    return QStringLiteral("没有模拟试题");
}

BoundQuery MockExamRowsQuery()
{
    return {QStringLiteral("Select \"发表号\", \"考试人\" From \"考题库\" Where \"考试人\" = ?"), {UserRec.用户号}};
}

bool ClearMockExam()
{
    LocalDb db(CommandTimeoutSecs);
    if (!db.begin())
        return false;
    // The || stops at the first failed step, so a failed delete never writes the state; the
    // rollback undoes whatever already ran.
    if (!clearIn(db) || !writeState(db, ExamCleared())) {
        db.rollback();
        return false;
    }
    // A failed commit returns false without touching UserRec.
    if (!db.commit())
        return false;
    UserRec.已用分钟 = 0;
    UserRec.考题号 = ExamCleared();
    return true;
}

bool SetExamState(const QString &state)
{
    LocalDb db(CommandTimeoutSecs);
    if (!db.exec(QStringLiteral("Update \"用户表\" Set \"考题号\" = ? Where \"用户号\" = ?"),
                 {text(state), UserRec.用户号}))
        return false;
    UserRec.考题号 = state;
    return true;
}

bool GenerateMockExam(const BoundQuery &condition, int count)
{
    // A count of 10 becomes 30, and 200 becomes 120.
    count = std::clamp(count, 30, 120);
    // The draw keeps the numbers of the last shuffle when this one fails.
    StudyQuery::ShuffleQuestions(condition);

    LocalDb db(CommandTimeoutSecs);
    if (!db.begin())
        return false;
    const QVariant empty = text(QString());
    // Values bind to the placeholders in text order: the six of the select list, then the
    // condition's own, then the Limit count last.
    QVariantList values{
        QStringLiteral("无"), UserRec.用户号, empty, DbValue::dateTime(Services::clock().now()), empty, empty};
    values += condition.values;
    values << count;
    // Rows are inserted in the drawn order, so 主键 keeps the order of the draw.
    const QString insert =
        QStringLiteral(
            "Insert Into \"考题库\" (\"发表号\", \"考类\", \"考试人\", \"性质\", \"正确答案\", \"考试回答\", "
            "\"答题秒数\", \"得分数\", \"考试得分\", \"考试时间\", \"标记人\", \"附加\") "
            "Select \"发表号\", ?, ?, \"性质\", \"答案\", ?, \"答题秒数\", \"得分数\", 0, ?, ?, ? "
            "From \"总题库\"") +
        condition.sql + QStringLiteral(" Order By \"随机数\", \"发表号\" Limit ?");
    if (!clearIn(db) || !db.exec(insert, values) || !writeState(db, ExamInProgress())) {
        db.rollback();
        return false;
    }
    if (!db.commit())
        return false;
    UserRec.已用分钟 = 0;
    UserRec.考题号 = ExamInProgress();
    return true;
}

} // namespace VdqLocal
