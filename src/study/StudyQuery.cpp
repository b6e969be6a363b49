#include "StudyQuery.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "core/VbRandom.h"
#include "core/VdqMain.h"

#include <QVector>

namespace StudyQuery {

namespace {
// The statement names the user's code twice: "begins with" is a comparison of the column's first
// characters with the code, so that % and _ in a code are ordinary characters.
QString prefixTerm(const char *column)
{
    return QStringLiteral("substr(\"%1\", 1, length(?)) = ?").arg(QString::fromUtf8(column));
}
} // namespace

QString StudyColumns()
{
    return QStringLiteral(
        "\"用户号\",\"表情号\",\"信誉度\",\"位置\",\"阶段\",\"类别\",\"性质\",\"难度\",\"排序\",\"发表号\","
        "\"试卷号\",\"问题\",\"选A\",\"选B\",\"选C\",\"选D\",\"选E\",\"图片\",\"答案\",\"解答\","
        "\"图片2\",\"虚拟金\",\"答对数\",\"答题数\",\"得分数\"");
}

BoundQuery BuildUserWhere()
{
    const UserRecord &u = VdqMain::UserRec;
    BoundQuery where;
    QStringList terms;
    if (TextRules::greaterThanBlank(u.试卷号)) {
        terms << QStringLiteral("\"试卷号\" = ?");
        where.values << u.试卷号;
    } else {
        const struct {
            const char *column;
            const QString &code;
        } codes[] = {{"位置", u.位置}, {"阶段", u.阶段}, {"类别", u.类别}};
        for (const auto &c : codes) {
            if (!TextRules::greaterThanBlank(c.code))
                continue;
            terms << prefixTerm(c.column);
            where.values << c.code << c.code;
        }
    }
    if (!terms.isEmpty())
        where.sql = QStringLiteral(" Where ( ") + terms.join(QStringLiteral(" and ")) + QStringLiteral(" ) ");
    return where;
}

QString BuildStudyOrder(const QString &mode)
{
    static const struct {
        const char *name;
        const char *digit;
        const char *clause;
    } orders[] = {
        {"----", "0", ""},
        {"顺序", "1", "\"排序\", \"发表号\" Asc"},
        {"题型", "2", "\"性质\", \"排序\" Asc"},
        {"难点", "3", "\"答对数\" Asc, \"答题数\" Desc"},
        {"陌生", "4", "\"答题数\", \"答对数\" Asc"},
        {"用户", "5", "\"发表号\" Asc"},
        {"随机", "6", "\"随机数\" Asc"},
        {"任意", "7", "random()"}, // the database's own random function, row by row
    };
    for (const auto &o : orders) {
        if (mode == QString::fromUtf8(o.name) || mode == QLatin1String(o.digit)) {
            const QString clause = QString::fromUtf8(o.clause);
            return clause.isEmpty() ? QString() : QStringLiteral(" Order by ") + clause + u' ';
        }
    }
    return QString();
}

BoundQuery BuildStudyQuery(const QString &mode)
{
    const BoundQuery where = BuildUserWhere();
    BoundQuery q;
    q.sql = QStringLiteral("Select ") + StudyColumns() + QStringLiteral(" from \"总题库\"") + where.sql +
            BuildStudyOrder(mode);
    q.values = where.values;
    return q;
}

BoundQuery KeyQueryOf(const BoundQuery &studyQuery)
{
    // SQLite flattens the subquery, so only the key and the sort columns of each row are read.
    return {QStringLiteral("select \"发表号\" from (") + studyQuery.sql + u')', studyQuery.values};
}

int ShuffleQuestions(const BoundQuery &condition)
{
    LocalDb db;
    if (!db.begin())
        return -1;
    bool ok = false;
    QSqlQuery rows = db.run(QStringLiteral("Select rowid From \"总题库\"") + condition.sql, condition.values, &ok);
    QVector<qint64> ids;
    while (ok && rows.next())
        ids << rows.value(0).toLongLong();
    rows.finish();
    if (!ok || ids.isEmpty()) {
        db.rollback();
        return ok ? 0 : -1;
    }

    // The rows get the generator's values in their order. The pairs (row, value) travel as one bound JSON
    // text, so that the whole renumbering is one statement (a statement per row was slower on a large bank).
    VbRandom::reseedFromClock();
    QByteArray pairs;
    pairs.reserve(ids.size() * 32);
    pairs += '[';
    for (qint64 id : ids) {
        if (pairs.size() > 1)
            pairs += ',';
        pairs += '[' + QByteArray::number(id) + ',' + QByteArray::number(double(VbRandom::next()), 'g', 17) + ']';
    }
    pairs += ']';
    QSqlQuery update =
        db.run(QStringLiteral("update \"总题库\" set \"随机数\" = json_extract(j.value, '$[1]') "
                              "from json_each(?) as j where \"总题库\".rowid = json_extract(j.value, '$[0]')"),
               {QString::fromLatin1(pairs)}, &ok);
    const int written = ok ? update.numRowsAffected() : -1;
    update.finish();
    if (written != ids.size()) {
        db.rollback();
        return -1;
    }
    return db.commit() ? int(ids.size()) : -1;
}

} // namespace StudyQuery
