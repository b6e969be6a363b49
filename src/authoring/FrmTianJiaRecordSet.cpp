/*
 * Holds rows of the 总题库 table in memory and writes them back. open keeps a query tail and its
 * bound values, and requery selects the 40 listed columns into rows, with pos naming the current
 * one or -1. Each row keeps its current values, the values as read, one changed bit per column and
 * a new-row flag; setValue sets a bit only when a value differs from the one read. updateBatch
 * inserts new rows, updates changed columns keyed by the key as read, then runs extra statements,
 * all in one transaction, and only after commit makes every row clean.
 */
#include "FrmTianJiaRecordSet.h"
#include "core/db/LocalDb.h"

#include <QSqlQuery>

const QStringList &TianJiaRecordSet::columnNames()
{
    // The order must match the C column constants: requery reads by index, and value(col) and
    // updateBatch use the same positions.
    static const QStringList names = {
        QStringLiteral("用户号"),   QStringLiteral("表情号"),   QStringLiteral("信誉度"), QStringLiteral("发表日期"),
        QStringLiteral("修改日期"), QStringLiteral("位置"),     QStringLiteral("阶段"),   QStringLiteral("类别"),
        QStringLiteral("性质"),     QStringLiteral("难度"),     QStringLiteral("试卷号"), QStringLiteral("排序"),
        QStringLiteral("发表号"),   QStringLiteral("近关联"),   QStringLiteral("问题"),   QStringLiteral("问TXT"),
        QStringLiteral("图片"),     QStringLiteral("选A"),      QStringLiteral("选B"),    QStringLiteral("选C"),
        QStringLiteral("选D"),      QStringLiteral("选E"),      QStringLiteral("答案"),   QStringLiteral("图片2"),
        QStringLiteral("解答"),     QStringLiteral("答题秒数"), QStringLiteral("修改数"), QStringLiteral("答题数"),
        QStringLiteral("答对数"),   QStringLiteral("得分数"),   QStringLiteral("上传数"), QStringLiteral("下载数"),
        QStringLiteral("评价数"),   QStringLiteral("评价分"),   QStringLiteral("报错人"), QStringLiteral("报错信息"),
        QStringLiteral("审核员"),   QStringLiteral("审核日期"), QStringLiteral("评金员"), QStringLiteral("虚拟金"),
    };
    return names;
}

bool TianJiaRecordSet::isNumeric(int col)
{
    // For these columns setText stores an empty string as null.
    switch (col) {
    case C表情号:
    case C信誉度:
    case C排序:
    case C答题秒数:
    case C修改数:
    case C答题数:
    case C答对数:
    case C得分数:
    case C上传数:
    case C下载数:
    case C评价数:
    case C评价分:
    case C虚拟金: return true;
    default: return false;
    }
}

namespace {
QString quotedColumns()
{
    QStringList q;
    for (const QString &c : TianJiaRecordSet::columnNames())
        q << u'"' + c + u'"';
    return q.join(QStringLiteral(", "));
}
} // namespace

bool TianJiaRecordSet::open(LocalDb &db, const QString &tail, const QVariantList &values, QString *error)
{
    // The tail follows the from clause, and its placeholders are bound to values. Both are kept so
    // requery can rerun the same query.
    tail_ = tail;
    tailValues_ = values;
    return requery(db, error);
}

bool TianJiaRecordSet::requery(LocalDb &db, QString *error)
{
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select ") + quotedColumns() + QStringLiteral(" from \"总题库\" ") + tail_,
                         tailValues_, &ok);
    // On a failed query, rows and pos are left as they were.
    if (!ok) {
        if (error)
            *error = db.errorText();
        return false;
    }
    QVector<Row> read;
    while (q.next()) {
        Row r;
        r.values.resize(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            r.values[c] = q.value(c);
        // A freshly read row has equal current and original values and no changed bits.
        r.original = r.values;
        r.changed = QBitArray(ColumnCount);
        read.push_back(std::move(r));
    }
    rows = std::move(read);
    // After a successful read, the first row becomes current, or pos is -1 when nothing was found.
    pos = rows.isEmpty() ? -1 : 0;
    return true;
}

bool TianJiaRecordSet::moveTo(int index)
{
    // An out-of-range index leaves pos unchanged.
    if (index < 0 || index >= count())
        return false;
    pos = index;
    return true;
}

QVariant TianJiaRecordSet::value(int col) const
{
    if (!hasCurrent() || col < 0 || col >= ColumnCount)
        return QVariant();
    return rows[pos].values[col];
}

QString TianJiaRecordSet::text(int col) const
{
    const QVariant v = value(col);
    // A value that DbValue::isNull reports as null reads as an empty string.
    return DbValue::isNull(v) ? QString() : v.toString();
}

void TianJiaRecordSet::setValue(int col, const QVariant &v)
{
    if (!hasCurrent() || col < 0 || col >= ColumnCount)
        return;
    Row &r = rows[pos];
    r.values[col] = v;
    // Values are compared by null state and string form. Setting "5" on a column read as 5 leaves
    // its bit clear, and setting a column back to its read value clears the bit again.
    const bool same =
        DbValue::isNull(v) == DbValue::isNull(r.original[col]) && v.toString() == r.original[col].toString();
    r.changed.setBit(col, !same);
}

void TianJiaRecordSet::setText(int col, const QString &s)
{
    if (isNumeric(col) && s.isEmpty())
        setValue(col, QVariant());
    else
        setValue(col, s);
}

void TianJiaRecordSet::addNew()
{
    Row r;
    // Every value starts as a default QVariant, and the new row becomes current. updateBatch
    // inserts all columns of a new row whatever its changed bits say.
    r.values.resize(ColumnCount);
    r.original = r.values;
    r.changed = QBitArray(ColumnCount);
    r.isNew = true;
    rows.push_back(std::move(r));
    pos = count() - 1;
}

bool TianJiaRecordSet::currentIsNew() const
{
    return hasCurrent() && rows[pos].isNew;
}

void TianJiaRecordSet::cancelCurrent()
{
    if (!hasCurrent())
        return;
    Row &r = rows[pos];
    if (r.isNew) {
        // A new row is dropped, and pos becomes count(), one past the last row.
        rows.remove(pos);
        pos = count();
        return;
    }
    // A stored row gets back its values as read, and its changed bits are cleared.
    r.values = r.original;
    r.changed.fill(false);
}

bool TianJiaRecordSet::hasPendingChanges() const
{
    for (const Row &r : rows)
        if (r.isNew || r.changed.count(true) > 0)
            return true;
    return false;
}

bool TianJiaRecordSet::updateBatch(LocalDb &db, const QVector<Statement> &extra, QString *error)
{
    const QStringList &names = columnNames();
    // Any failure after begin rolls back and leaves the in-memory flags untouched. A retry then
    // writes the same changes.
    auto fail = [&](const QString &why) {
        db.rollback();
        if (error)
            *error = why;
        return false;
    };
    if (!db.begin()) {
        if (error)
            *error = db.errorText();
        return false;
    }
    for (const Row &r : std::as_const(rows)) {
        if (r.isNew) {
            QStringList cols, marks;
            QVariantList values;
            for (int c = 0; c < ColumnCount; ++c) {
                cols << u'"' + names[c] + u'"';
                marks << QStringLiteral("?");
                values << r.values[c];
            }
            if (!db.exec(QStringLiteral("insert into \"总题库\" (%1) values (%2)")
                             .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         values))
                return fail(db.errorText());
            continue;
        }
        if (r.changed.count(true) == 0)
            continue;
        QStringList sets;
        QVariantList values;
        for (int c = 0; c < ColumnCount; ++c) {
            if (!r.changed.testBit(c))
                continue;
            sets << u'"' + names[c] + QStringLiteral("\" = ?");
            values << r.values[c];
        }
        // The key as read is used in the where clause, so a row whose 发表号 was edited is still
        // found.
        values << r.original[C发表号];
        bool ok = false;
        QSqlQuery q =
            db.run(QStringLiteral("update \"总题库\" set %1 where \"发表号\" = ?").arg(sets.join(QStringLiteral(", "))),
                   values, &ok);
        if (!ok)
            return fail(db.errorText());
        // Exactly one row must be updated. Zero rows means the row has gone, and the whole batch
        // is rolled back.
        if (q.numRowsAffected() != 1)
            return fail(
                QStringLiteral("找不到要更新的记录 [%1]，它可能已被删除。").arg(r.original[C发表号].toString()));
    }
    for (const Statement &st : extra) {
        bool ok = false;
        QSqlQuery q = db.run(st.sql, st.values, &ok);
        if (!ok)
            return fail(db.errorText());
        // An extra statement fails on zero affected rows only when it carries a noRowError
        // message.
        if (q.numRowsAffected() < 1 && !st.noRowError.isEmpty())
            return fail(st.noRowError);
    }
    if (!db.commit()) {
        if (error)
            *error = db.errorText();
        return false;
    }
    // Only after the commit do current values become the originals, all bits clear, and new rows
    // count as stored.
    for (Row &r : rows) {
        r.original = r.values;
        r.changed.fill(false);
        r.isNew = false;
    }
    return true;
}

bool TianJiaRecordSet::deleteCurrent(LocalDb &db, QString *error)
{
    if (!hasCurrent()) {
        if (error)
            *error = QStringLiteral("当前没有记录，无法执行此操作。");
        return false;
    }
    Row &r = rows[pos];
    // A new row never reached the database, so it is only removed from memory.
    if (!r.isNew) {
        bool ok = false;
        db.run(QStringLiteral("delete from \"总题库\" where \"发表号\" = ?"), {r.original[C发表号]}, &ok);
        if (!ok) {
            if (error)
                *error = db.errorText();
            return false;
        }
    }
    // pos is not changed. It now names the row that followed, or one past the end when the last
    // row was removed.
    rows.remove(pos);
    return true;
}

QString TianJiaRecordSet::keyAt(int index) const
{
    if (index < 0 || index >= count())
        return QString();
    // Returns the key as read, not an edited value. An out-of-range index gives an empty string.
    return rows[index].original[C发表号].toString();
}

int TianJiaRecordSet::indexOfKey(const QString &key) const
{
    for (int i = 0; i < count(); ++i)
        if (!rows[i].isNew && rows[i].original[C发表号].toString() == key)
            return i;
    return -1;
}
