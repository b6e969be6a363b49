/*
 * Reads and writes single rows and counts in the local database, and fills the global paper
 * picker, paper record and five classification lists. Each function opens its own LocalDb and
 * passes values as bound parameters. Table names, and the column name of RecordExists, are checked
 * against knownTable and knownColumn before they are pasted into the SQL text. Most writers report
 * success only when at least one row changed, so a missing user or question counts as failure.
 * LoadAllLists must size the lists before LoadList fills them.
 */
#include "VdqLocal.h"
#include "db/LocalDb.h"
#include "TextRules.h"
#include "VdqLieBiao5ID.h"
#include "VdqMain.h"

#include <QSet>
#include <QSqlRecord>

using namespace VdqMain;

namespace {
// Table and column names are fixed by the system; anything else is refused before it reaches SQL.
bool knownTable(const QString &t)
{
    // Only these ten names pass; any other table is refused before a query is built.
    static const QSet<QString> tables = {QStringLiteral("总题库"), QStringLiteral("试卷库"), QStringLiteral("考题库"),
                                         QStringLiteral("用户表"), QStringLiteral("版本表"), QStringLiteral("列位置"),
                                         QStringLiteral("列阶段"), QStringLiteral("列类别"), QStringLiteral("列性质"),
                                         QStringLiteral("列难度")};
    return tables.contains(t);
}

bool knownColumn(const QString &c)
{
    // A column name containing a double quote, whitespace or a semicolon is refused, so it cannot
    // close the quoting that quoted adds.
    for (QChar ch : c)
        if (ch == u'"' || ch.isSpace() || ch == u';')
            return false;
    return !c.isEmpty();
}

QString quoted(const QString &name) { return u'"' + name + u'"'; }
}  // namespace

namespace VdqLocal {

bool SetUserPassword(const QString &userNumber, const QString &scrambledPassword)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("update \"用户表\" set \"密码\" = ? where \"用户号\" = ?"),
                         {scrambledPassword, userNumber}, &ok);
    // False both on a database error and when no user has this number.
    return ok && q.numRowsAffected() > 0;
}

QString GetPaperOwner(const QString &paperId)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select \"用户号\" from \"试卷库\" where \"编号\" = ?"), {paperId}, &ok);
    if (!ok || !q.next())
        return {};
    return DbValue::text(q.value(0));
}

QDate GetPaperReviewDate(const QString &paperId)
{
    // This date is returned both when the query fails and when the paper is missing, so callers
    // cannot tell these cases apart by the value.
    const QDate none(2000, 1, 1);
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select \"审核日期\" from \"试卷库\" where \"编号\" = ?"), {paperId}, &ok);
    if (!ok || !q.next())
        return none;
    return DbValue::toDate(q.value(0), none);
}

bool ResetAnswerStats(const QString &table, const BoundQuery &condition, QString *error)
{
    if (!knownTable(table))
        return false;
    LocalDb db;
    // A database failure copies the engine's message; a run that touched no rows leaves *error
    // empty.
    auto fail = [&](bool engine) {
        if (error)
            *error = engine ? db.errorText() : QString();
        return false;
    };
    if (!db.begin())
        return fail(true);
    bool ok = false;
    // The condition is appended after a trailing space; an empty condition resets every row of the
    // table.
    QSqlQuery q = db.run(QStringLiteral("update %1 set \"答题数\" = 0, \"答对数\" = 0 ").arg(quoted(table)) + condition.sql,
                         condition.values, &ok);
    // An update that matches no rows is rolled back and treated as failure.
    if (!ok || q.numRowsAffected() <= 0) {
        db.rollback();
        return fail(!ok);
    }
    // The statement is finished before commit so it holds no open result while the transaction
    // ends.
    q.finish();
    return db.commit() || fail(true);
}

bool RecordExists(const QString &table, const QString &column, const QVariant &value)
{
    if (!knownTable(table) || !knownColumn(column))
        return false;
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select 1 from %1 where %2 = ? limit 1").arg(quoted(table), quoted(column)),
                         {value}, &ok);
    return ok && q.next();
}

bool RecordAnswer(const QString &dbFile, const QString &table, const QString &questionId, bool correct)
{
    if (!knownTable(table))
        return false;
    LocalDb db(dbFile);
    bool ok = false;
    // 答对数 grows by 1 for a correct answer and by 0 otherwise, in the same statement that counts
    // the attempt.
    QSqlQuery q = db.run(QStringLiteral("update %1 set \"答题数\" = \"答题数\" + 1, \"答对数\" = \"答对数\" + ? "
                                        "where \"发表号\" = ?")
                             .arg(quoted(table)),
                         {correct ? 1 : 0, questionId}, &ok);
    return ok && q.numRowsAffected() > 0;
}

bool SaveUserDefaultPaper(const QString &dbFile, const QString &userNumber, const QString &paperId, QString *error)
{
    LocalDb db(dbFile);
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("update \"用户表\" set \"试卷号\" = ? where \"用户号\" = ?"),
                         {paperId, userNumber}, &ok);
    if (error)
        *error = ok ? QString() : db.errorText();
    return ok && q.numRowsAffected() > 0;
}

bool SaveUsedMinutes(int minutes)
{
    LocalDb db;
    // Writes to the row of the user currently in UserRec.
    return db.exec(QStringLiteral("update \"用户表\" set \"已用分钟\" = ? where \"用户号\" = ?"),
                   {minutes, UserRec.用户号});
}

int LoadPaperList()
{
    // Entry 0 of both lists is this blank choice with an empty ID, so a picker can offer "no
    // paper".
    const QString blankChoice = QStringLiteral("　 　 　 　 　 　 ");
    // The globals are reset first, so a failed query leaves only the blank choice and a count of
    // 0.
    ShiJuanCount = 0;
    ShiJuanID = QStringList{QString()};
    ShiJuanName = QStringList{blankChoice};
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select \"编号\", \"名称\" from \"试卷库\""), {}, &ok);
    if (!ok)
        return 0;
    QStringList ids{QString()}, names{blankChoice};
    while (q.next()) {
        const QString id = q.value(0).toString(), name = q.value(1).toString();
        // IDs or names that TextRules does not treat as above blank are shown as "------".
        ids << (TextRules::greaterThanBlank(id) ? id : QStringLiteral("------"));
        names << (TextRules::greaterThanBlank(name) ? name : QStringLiteral("------"));
    }
    ShiJuanID = ids;
    ShiJuanName = names;
    // The count leaves out the blank choice: three papers give lists of four and a count of 3.
    ShiJuanCount = int(ids.size()) - 1;
    return ShiJuanCount;
}

int CountQuery(const BoundQuery &query)
{
    LocalDb db;
    bool ok = false;
    // The query is wrapped as a subquery, so any select can be counted; -1 marks a failure.
    QSqlQuery q = db.run(QStringLiteral("select count(*) from (") + query.sql + u')', query.values, &ok);
    if (!ok || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool LoadPaperRec(const QString &paperId)
{
    // PaperRec is reset before any check, so every failed load leaves the defaults, with the unset
    // dates.
    ResetPaperRec();
    const QString id = TextRules::trim(paperId);
    if (TextRules::sortsBelowBlank(id))
        return false;
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select * from \"试卷库\" where \"编号\" = ?"), {id}, &ok);
    if (!ok || !q.next())
        return false;
    const RowReader r(q.record());
    PaperRecord &p = PaperRec;
    // RowReader may throw on a bad column; fields read before the throw keep their new values and
    // the load returns false.
    try {
        p.排序 = r.whole("排序", 0);
        p.编号 = r.text("编号");
        p.名称 = r.text("名称");
        p.用户号 = r.text("用户号");
        p.父关联 = r.text("父关联");
        p.位置 = r.text("位置");
        p.阶段 = r.text("阶段");
        p.类别 = r.text("类别");
        p.性质 = r.text("性质");
        p.难度 = r.text("难度");
        p.位关联 = r.text("位关联");
        p.备注 = r.text("备注");
        p.总题数 = r.whole("总题数", 0);
        p.知识题数 = r.whole("知识题数", 0);
        p.判断题数 = r.whole("判断题数", 0);
        p.单选题数 = r.whole("单选题数", 0);
        p.多选题数 = r.whole("多选题数", 0);
        p.填空题数 = r.whole("填空题数", 0);
        p.解答题数 = r.whole("解答题数", 0);
        p.未审题数 = r.whole("未审题数", 0);
        p.图片题数 = r.whole("图片题数", 0);
        p.修改否 = r.flag("修改否");
        p.信誉度 = r.byte("信誉度", 0);
        p.虚拟金 = r.byte("虚拟金", 0);
        p.上传数 = r.whole("上传数", 0);
        p.下载数 = r.whole("下载数", 0);
        // A missing date keeps the unset date set by ResetPaperRec.
        p.新建日期 = r.date("新建日期", p.新建日期);
        p.修改日期 = r.date("修改日期", p.修改日期);
        p.审核员 = r.text("审核员");
        p.审核日期 = r.date("审核日期", p.审核日期);
    } catch (const RowReader::Error &) {
        return false;
    }
    return true;
}

int CountListItems(const QString &dbFile, const QString &table)
{
    if (!knownTable(table))
        return 0;
    LocalDb db(dbFile);
    bool ok = false;
    // Only rows with a non-zero 用否 are counted, matching the rows LoadList reads.
    QSqlQuery q = db.run(QStringLiteral("select count(*) from %1 where \"用否\" <> 0").arg(quoted(table)), {}, &ok);
    if (!ok || !q.next())
        return 0;
    return q.value(0).toInt();
}

bool LoadList(const QString &dbFile, const QString &table, ClassList &list)
{
    if (!knownTable(table))
        return false;
    LocalDb db(dbFile);
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select \"编号\", \"名称\", \"父关联\" from %1 where \"用否\" <> 0 "
                                        "order by \"排序\"")
                             .arg(quoted(table)),
                         {}, &ok);
    if (!ok)
        return false;
    // Fills exactly list.count() entries in 排序 order, so the list must be sized first; too few
    // rows or a null ID stops with false, leaving earlier entries written.
    for (int i = 0; i < list.count(); ++i) {
        if (!q.next() || q.value(0).isNull())
            return false;
        list.ID[i] = q.value(0).toString();
        list.Name[i] = DbValue::text(q.value(1));
        list.Fu[i] = DbValue::text(q.value(2));
    }
    return true;
}

void LoadAllLists(const QString &dbFile)
{
    using namespace VdqLieBiao5ID;
    const std::pair<const char *, ClassList *> lists[] = {
        {"列位置", &WeiZhi}, {"列阶段", &JieDuan}, {"列类别", &LeiBie}, {"列性质", &XingZhi}, {"列难度", &NanDu}};
    int counts[5];
    // Each list gets at least one entry, even when its table has no active rows or cannot be read.
    for (int i = 0; i < 5; ++i)
        counts[i] = std::max(1, CountListItems(dbFile, QString::fromUtf8(lists[i].first)));
    // All lists are sized before any is loaded.
    for (int i = 0; i < 5; ++i)
        lists[i].second->resize(counts[i]);
    for (const auto &[table, list] : lists)
        LoadList(dbFile, QString::fromUtf8(table), *list);
}

}  // namespace VdqLocal
