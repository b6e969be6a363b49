/*
 * Wraps one SQLite connection to an existing local file and converts the values it stores. The
 * constructor gives each instance its own connection name, opens the file and probes it; run and
 * exec do nothing once that has failed, and each failure leaves its text in error. DbValue
 * converts dates and texts to and from their stored string forms. RowReader reads columns
 * strictly, treating empty text as Null and throwing Error for a missing column or a value out of
 * range.
 */
#include "LocalDb.h"
#include "DbStatement.h"
#include "TextRules.h"
#include "VdqMain.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <cmath>
#include <limits>

namespace {
// Shared by all threads, so every LocalDb gets a distinct connection name and never replaces
// another live connection.
QAtomicInt connectionCounter;
}

LocalDb::LocalDb(int timeoutSecs) : LocalDb(VdqMain::MdbFile, timeoutSecs) {}

LocalDb::LocalDb(const QString &file, int timeoutSecs)
{
    name = QStringLiteral("local-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    // A missing path is refused before addDatabase, because opening it in SQLite would create an
    // empty file.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        error = QStringLiteral("数据库文件不存在：%1").arg(file);
        return;
    }
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(file);
    // The busy timeout is given in milliseconds, so the default 15 seconds becomes 15000 and a
    // locked file is waited for that long.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutSecs * 1000));
    opened = database.open();
    if (!opened) {
        error = database.lastError().text();
        return;
    }
    // A file that is not a database opens without complaint; the first read tells.
    QSqlQuery probe(database);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        error = probe.lastError().text();
        opened = false;
    }
}

LocalDb::~LocalDb()
{
    releaseConnection(database, name);
}

QSqlQuery LocalDb::run(const QString &sql, const QVariantList &values, bool *ok)
{
    // A constructor that failed leaves opened false; callers get an inactive query and ok false.
    if (!opened) {
        if (ok)
            *ok = false;
        return QSqlQuery();
    }
    QSqlQuery q(database);
    q.setForwardOnly(true);
    const bool good = bindAndExec(q, sql, values);
    if (!good)
        error = q.lastError().text();
    if (ok)
        *ok = good;
    return q;
}

bool LocalDb::exec(const QString &sql, const QVariantList &values)
{
    bool good = false;
    run(sql, values, &good);
    return good;
}

bool LocalDb::begin() { return opened && database.transaction(); }
bool LocalDb::commit()
{
    // A failed commit keeps its own error text and is then rolled back, so the connection does not
    // stay inside the transaction.
    if (database.commit())
        return true;
    error = database.lastError().text();
    database.rollback();
    return false;
}
void LocalDb::rollback() { database.rollback(); }

namespace DbValue {
QVariant date(const QDate &d) { return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(); }

QVariant dateTime(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

QDate toDate(const QVariant &v, const QDate &def)
{
    if (isNull(v))
        return def;
    const QString s = v.toString();
    // Only the first ten characters are parsed, so a stored date-time still gives its date part.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d.isValid() ? d : def;
}

QDateTime toDateTime(const QVariant &v, const QDateTime &def)
{
    if (isNull(v))
        return def;
    const QString s = v.toString();
    // Tries the stored form first, then ISO with a T, then a bare date at midnight; def comes back
    // only when all three fail.
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt.isValid() ? dt : def;
}

QString text(const QVariant &v, const QString &def)
{
    if (isNull(v))
        return def;
    const QString s = v.toString();
    // Empty text counts as missing, so both Null and '' give def.
    return s.isEmpty() ? def : s;
}
}  // namespace DbValue

namespace {
// A stored number; one that is not a number or not finite is a bad field.
double finiteNumber(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text such as 'abc', or an infinite value, makes the field bad instead of reading as zero.
    if (!ok || !std::isfinite(d))
        throw RowReader::Error();
    return d;
}
}  // namespace

QVariant RowReader::value(const char *column) const
{
    const int i = record.indexOf(QString::fromUtf8(column));
    if (i < 0)
        throw Error();
    const QVariant v = record.value(i);
    // Empty text is read as Null, so every typed reader falls back to its default for it.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return QVariant();
    return v;
}

QString RowReader::text(const char *column, const QString &def) const { return DbValue::text(value(column), def); }

double RowReader::number(const char *column, double def) const
{
    const QVariant v = value(column);
    return DbValue::isNull(v) ? def : finiteNumber(v);
}

float RowReader::single(const char *column, float def) const
{
    const double d = number(column, def);
    // A value such as 1e39 does not fit a float, so it counts as a bad field.
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        throw Error();
    return float(d);
}

int RowReader::whole(const char *column, int def, qint64 lo, qint64 hi) const
{
    const QVariant v = value(column);
    if (DbValue::isNull(v))
        return def;
    // Rounds half to even, so 2.5 reads as 2 and 3.5 as 4, before the lo..hi check.
    const qint64 n = TextRules::roundHalfEven(finiteNumber(v));
    if (n < lo || n > hi)
        throw Error();
    return int(n);
}

QDate RowReader::date(const char *column, const QDate &def) const
{
    const QVariant v = value(column);
    if (DbValue::isNull(v))
        return def;
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!d.isValid())
        throw Error();
    return d;
}

bool RowReader::flag(const char *column) const
{
    const QVariant v = value(column);
    // Any non-zero number counts as set; Null and empty text count as unset.
    return !DbValue::isNull(v) && v.toInt() != 0;
}
