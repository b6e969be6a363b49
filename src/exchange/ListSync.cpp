/*
 * Replaces local list tables with the server's rows. readRemote reads a whole server table through
 * Reader, which marks any Null or unfitting value, and gives up on the first bad row before
 * anything local changes; insertRows then writes the rows with one insert statement whose column
 * list comes from columns. FuZhiYuanChengBiao and TongBuWuLieBiao wrap the local writes in a
 * transaction and roll it back on failure. Table names are checked against ListTables before they
 * are put into SQL text.
 */
#include "ListSync.h"

#include "core/db/CentralDb.h"
#include "core/db/LocalDb.h"
#include "core/VdqMain.h"

#include <QSqlRecord>
#include <QVector>

namespace VdqTongBu {

namespace {
// Only this table has the extra score column; columns, readRemote and insertRows each test for it
// by name.
const QString NatureTable = QStringLiteral("列性质");

struct ListRow {
    int 排序 = 0;
    QString 编号, 名称, 英文名, 用户号, 父关联;
    int 父计数 = 0, 平计数 = 0, 子计数 = 0;
    QString 释义;
    bool 用否 = true;
    float 得分 = 0;
};

// The column order must match the placeholders and the value list built in insertRows.
QString columns(const QString &table)
{
    QString c = QStringLiteral(
        R"("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否")");
    if (table == NatureTable)
        c += QStringLiteral(R"(, "得分")");
    return c;
}

// One value of a server row; a Null is an error, as is a number that does not fit its type.
class Reader {
public:
    explicit Reader(const QSqlRecord &r) : record(r) {}
    // Once false, good stays false: every getter returns early on a bad state, and value only ever
    // clears it.
    bool good = true;
    QString text(const char *c)
    {
        const QVariant v = value(c);
        return good ? v.toString() : QString();
    }
    int whole(const char *c)
    {
        const QVariant v = value(c);
        if (!good)
            return 0;
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // A value outside int makes the row bad instead of being cut down, so 3000000000 fails it.
        good = ok && n >= INT_MIN && n <= INT_MAX;
        return good ? int(n) : 0;
    }
    bool flag(const char *c)
    {
        const QVariant v = value(c);
        return good && v.toBool();
    }
    float single(const char *c)
    {
        const QVariant v = value(c);
        if (!good)
            return 0;
        bool ok = false;
        const float f = v.toFloat(&ok);
        good = ok;
        return f;
    }

private:
    QVariant value(const char *c)
    {
        const QVariant v = record.value(QString::fromUtf8(c));
        if (v.isNull())
            good = false;
        return v;
    }
    QSqlRecord record;
};

// All rows of the server's table, checked as a whole before anything local changes.
bool readRemote(const QString &table, QVector<ListRow> &rows)
{
    CentralDb db(VdqMain::CnnSql);
    if (!db.ok())
        return false;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM \"%2\"").arg(columns(table), table), {}, &ok);

    // A failed query fails the whole copy.
    if (!ok)
        return false;
    const bool nature = table == NatureTable;
    while (q.next()) {
        Reader r(q.record());
        ListRow row;
        row.排序 = r.whole("排序");
        row.编号 = r.text("编号");
        row.名称 = r.text("名称");
        row.英文名 = r.text("英文名");
        row.用户号 = r.text("用户号");
        row.父关联 = r.text("父关联");
        row.父计数 = r.whole("父计数");
        row.平计数 = r.whole("平计数");
        row.子计数 = r.whole("子计数");
        row.释义 = r.text("释义");
        row.用否 = r.flag("用否");
        if (nature)
            row.得分 = r.single("得分");
        // One bad value abandons the table; the rows read so far are never used.
        if (!r.good)
            return false;
        rows << row;
    }
    // Catches an error raised while stepping through the rows, which otherwise would look like the
    // normal end of the result.
    return q.lastError().type() == QSqlError::NoError;
}

bool insertRows(LocalDb &db, const QString &table, const QVector<ListRow> &rows)
{
    const bool nature = table == NatureTable;
    const QString sql = QStringLiteral("insert into \"%1\" (%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%3)")
                            .arg(table, columns(table), nature ? QStringLiteral(", ?") : QString());
    for (const ListRow &r : rows) {
        QVariantList v = {r.排序,   r.编号,   r.名称,   r.英文名, r.用户号,      r.父关联,
                          r.父计数, r.平计数, r.子计数, r.释义,   r.用否 ? 1 : 0};
        if (nature)
            v << double(r.得分);
        if (!db.exec(sql, v))
            return false;
    }
    return true;
}

// The count is a 16-bit number: a table beyond it is refused as a whole.
constexpr int MaxRows = 32767;
} // namespace

const QStringList &ListTables()
{
    static const QStringList t = {QStringLiteral("列位置"), QStringLiteral("列阶段"), QStringLiteral("列类别"),
                                  QStringLiteral("列性质"), QStringLiteral("列难度")};
    return t;
}

bool QingKongBenDiBiao(const QString &table)
{
    // No transaction: the single delete either runs or fails.
    if (!ListTables().contains(table))
        return false;
    LocalDb db;
    return db.ok() && db.exec(QStringLiteral("delete from \"%1\"").arg(table));
}

int FuZhiYuanChengBiao(const QString &table)
{
    if (!ListTables().contains(table))
        return -1;
    QVector<ListRow> rows;
    // Too many rows are refused before the local database is opened, so nothing is inserted.
    if (!readRemote(table, rows) || rows.size() > MaxRows)
        return -1;
    LocalDb db;
    if (!db.ok() || !db.begin())
        return -1;
    if (!insertRows(db, table, rows) || !db.commit()) {
        db.rollback();
        return -1;
    }
    return int(rows.size());
}

bool TongBuWuLieBiao()
{
    for (const QString &table : ListTables()) {
        QVector<ListRow> rows;
        // An empty or unreadable server table stops the loop; tables earlier in ListTables stay
        // replaced, since each one committed on its own.
        if (!readRemote(table, rows) || rows.isEmpty() || rows.size() > MaxRows)
            return false;
        // Cleared and refilled together: a failure leaves the table as it was.
        LocalDb db;
        if (!db.ok() || !db.begin())
            return false;
        // The delete and the inserts share one transaction, so a failed insert rolls back the
        // delete too.
        if (!db.exec(QStringLiteral("delete from \"%1\"").arg(table)) || !insertRows(db, table, rows) || !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return true;
}

} // namespace VdqTongBu
