/*
 * Keeps the question counts of each paper in 试卷库 in step with 总题库, and moves data owned by the
 * built-in user to another user number. A recount runs one aggregate select for a paper and writes
 * its nine values with one update. A handover changes 用户号 and rewrites identifiers that begin with
 * the built-in number. Each public function opens its own LocalDb; the handover runs its five
 * updates on one connection in one transaction and rolls them all back when a step fails.
 */
#include "PaperStats.h"
#include "core/db/LocalDb.h"

#include <QStringList>

namespace {
// The built-in user number, and the prefix that renameIds replaces.
const QString SingleUser = QStringLiteral("单机用户");

// The nine counts of one paper, in the order of the columns they go to.
const char *const CountSql = "select coalesce(sum(\"性质\" = '0'), 0), coalesce(sum(\"性质\" = '1'), 0), "
                             "coalesce(sum(\"性质\" in ('2', '3', '4', '5', '6', '7')), 0), "
                             "coalesce(sum(\"性质\" in ('8', '9', '10', '11', '12', '13')), 0), "
                             "coalesce(sum(\"性质\" = '14'), 0), coalesce(sum(\"性质\" = '15'), 0), count(*), "
                             "coalesce(sum(\"信誉度\" < 5), 0), "
                             "coalesce(sum(coalesce(\"图片\", '') > '' or coalesce(\"图片2\", '') > ''), 0) "
                             "from \"总题库\" where \"试卷号\" = ?";

// The nine counts are bound in CountSql's column order, then the paper id for the where clause.
const char *const UpdateSql = "update \"试卷库\" set \"知识题数\" = ?, \"判断题数\" = ?, \"单选题数\" = ?, "
                              "\"多选题数\" = ?, \"填空题数\" = ?, \"解答题数\" = ?, \"总题数\" = ?, "
                              "\"未审题数\" = ?, \"图片题数\" = ? where \"编号\" = ?";

// Each comparison gives 0 or 1, so sum counts matching rows; a paper without questions sums to
// Null, which coalesce makes 0, so it gets nine zeros. Questions with 性质 '0', '1' and '3' give 1,
// 1, 1, 0, 0, 0 and a total of 3.
bool recount(LocalDb &db, const QString &paperId)
{
    bool ok = false;
    QSqlQuery q = db.run(QString::fromUtf8(CountSql), {paperId}, &ok);
    if (!ok || !q.next())
        return false;
    QVariantList values;
    for (int i = 0; i < 9; ++i)
        values << q.value(i).toLongLong();
    // Releases the select before the update runs on the same connection.
    q.finish();
    values << paperId;
    return db.exec(QString::fromUtf8(UpdateSql), values);
}

bool adopt(LocalDb &db, const char *table, const QString &userNumber)
{
    return db.exec(
        QStringLiteral("update \"%1\" set \"用户号\" = ? where \"用户号\" = ?").arg(QString::fromUtf8(table)),
        {userNumber, SingleUser});
}

// One statement rewrites every identifier that begins with the built-in user's number, so a failing row (a
// rewritten key that is already taken) leaves all of them as they were.
int renameIds(LocalDb &db, const char *table, const char *column, const QString &userNumber)
{
    // In the where clause, substr compares the first SingleUser.size() characters (4) with the
    // built-in number, so "单机用户-01" becomes userNumber + "-01". replace rewrites every occurrence
    // in the value, not only the prefix. The result is the rows changed, 0 when none match, or -1
    // on failure.
    const QString t = QString::fromUtf8(table), c = QString::fromUtf8(column);
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("update \"%1\" set \"%2\" = replace(\"%2\", ?, ?) "
                                        "where substr(\"%2\", 1, ?) = ?")
                             .arg(t, c),
                         {SingleUser, userNumber, SingleUser.size(), SingleUser}, &ok);
    return ok ? q.numRowsAffected() : -1;
}

int countOwned(const char *table, const QString &userNumber)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q =
        db.run(QStringLiteral("select count(*) from \"%1\" where \"用户号\" = ?").arg(QString::fromUtf8(table)),
               {userNumber}, &ok);
    // -1 on failure, which callers must tell apart from a count of 0.
    return ok && q.next() ? q.value(0).toInt() : -1;
}
} // namespace

namespace VdqLocal {

bool UpdatePaperCounts(const QString &paperId)
{
    LocalDb db;
    return db.ok() && recount(db, paperId);
}

bool UpdateAllPaperCounts()
{
    LocalDb db;
    bool ok = false;
    // Only non-empty ids; all are read and the select finished before the transaction begins and
    // the updates run.
    QSqlQuery q = db.run(QStringLiteral("select \"编号\" from \"试卷库\" where \"编号\" > ''"), {}, &ok);
    if (!ok)
        return false;
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    q.finish();
    // One transaction for speed only: a paper that fails ends the run, and the papers before it keep their
    // new counts.
    const bool inTransaction = db.begin();
    for (const QString &id : ids) {
        if (!recount(db, id)) {
            if (inTransaction)
                db.commit();
            return false;
        }
    }
    // Without a transaction every recount is already written, so success is true.
    return !inTransaction || db.commit();
}

int CountUserPapers(const QString &userNumber)
{
    return countOwned("试卷库", userNumber);
}
int CountUserQuestions(const QString &userNumber)
{
    return countOwned("总题库", userNumber);
}

bool AdoptSingleUserPapers(const QString &userNumber)
{
    LocalDb db;
    return adopt(db, "试卷库", userNumber);
}

bool AdoptSingleUserQuestions(const QString &userNumber)
{
    LocalDb db;
    return adopt(db, "总题库", userNumber);
}

int RenameSingleUserPaperIds(const QString &userNumber)
{
    LocalDb db;
    return renameIds(db, "试卷库", "编号", userNumber);
}

int RenameSingleUserPaperRefs(const QString &userNumber)
{
    LocalDb db;
    return renameIds(db, "总题库", "试卷号", userNumber);
}

int RenameSingleUserQuestionIds(const QString &userNumber)
{
    LocalDb db;
    return renameIds(db, "总题库", "发表号", userNumber);
}

// Each step runs only after the one before succeeded, a rename's -1 ending the chain. Any failure
// rolls everything back and returns a default result; done is set only after the commit.
HandOverResult HandOverSingleUserData(const QString &userNumber)
{
    HandOverResult r;
    LocalDb db;
    // Without a transaction nothing is changed.
    if (!db.begin())
        return r;
    r.papersAdopted = adopt(db, "试卷库", userNumber);
    r.paperIdsRenamed = r.papersAdopted ? renameIds(db, "试卷库", "编号", userNumber) : -1;
    r.questionsAdopted = r.paperIdsRenamed >= 0 && adopt(db, "总题库", userNumber);
    r.paperRefsRenamed = r.questionsAdopted ? renameIds(db, "总题库", "试卷号", userNumber) : -1;
    r.questionIdsRenamed = r.paperRefsRenamed >= 0 ? renameIds(db, "总题库", "发表号", userNumber) : -1;
    if (r.questionIdsRenamed >= 0 && db.commit()) {
        r.done = true;
        return r;
    }
    db.rollback();
    return HandOverResult();
}

} // namespace VdqLocal
