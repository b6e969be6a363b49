/*
 * Opens a SQLite connection on a local file, runs statements on it and turns SQLite failures into
 * messages; DbValue and RowReader read stored values back. The constructor sets opened only after
 * a trial read succeeds, and run, exec and begin do nothing while opened is false. Each failure
 * goes to fail(). DbValue stores dates as text and reads them back through several formats.
 * RowReader reads a named column and throws RowReader::Error when the column is missing or its
 * value cannot be the type asked for, returning the default for null or empty text.
 */
#include "LocalDb.h"
#include "DbStatement.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace {
QAtomicInt connectionCounter;
}

LocalDb::LocalDb(int timeoutSecs) : LocalDb(VdqMain::MdbFile, timeoutSecs) {}

LocalDb::LocalDb(const QString &file, int timeoutSecs) : file(file)
{
    // Each handle gets its own connection name, so several handles on one thread or file do not
    // replace one another in Qt's list. The name is set before the file check so that the
    // destructor always has a name to release.
    name = QStringLiteral("local-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        error = QStringLiteral("本地数据库文件《%1》不存在。").arg(QDir::toNativeSeparators(file));
        return;
    }
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(file);
    // The busy timeout is given in milliseconds, so 5 seconds becomes 5000; a locked file is
    // waited on that long before the call fails as busy.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutSecs * 1000));
    opened = database.open();
    if (!opened) {
        fail(database.lastError());
        return;
    }
    // A file that is not a database opens without complaint; the first read tells.
    QSqlQuery probe(database);
    // Reading the schema table forces SQLite to read the file header, so a file that is not a
    // database fails here instead of at the first real statement.
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        fail(probe.lastError());
        opened = false;
    }
}

QString LocalDb::describe(const QString &file, const QSqlError &failure)
{
    // SQLite's primary result codes (the low byte of an extended code).
    const QString f = QDir::toNativeSeparators(file);
    QString what;
    // nativeErrorCode holds SQLite's code as text; masking the low byte maps an extended code to
    // its primary one, e.g. 1555 & 0xff = 19, a constraint failure. Text that is not a number
    // gives 0 and the general message.
    switch (failure.nativeErrorCode().toInt() & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        what = QStringLiteral("本地数据库文件《%1》正被其他程序使用，请稍后再试。");
        break;
    case 8: // SQLITE_READONLY
        what = QStringLiteral("本地数据库文件《%1》是只读的，无法写入。请检查该文件及其所在文件夹的写入权限。");
        break;
    case 10: // SQLITE_IOERR
        what = QStringLiteral("读写本地数据库文件《%1》时出现磁盘错误。");
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        what = QStringLiteral("本地数据库文件《%1》已损坏。");
        break;
    case 13: // SQLITE_FULL
        what = QStringLiteral("磁盘已满，无法写入本地数据库文件《%1》。");
        break;
    case 14: // SQLITE_CANTOPEN
        what = QStringLiteral("无法打开本地数据库文件《%1》。");
        break;
    case 19: // SQLITE_CONSTRAINT
        what = QStringLiteral("数据与本地数据库文件《%1》中已有的记录冲突，或不符合其数据表的要求。");
        break;
    default: what = QStringLiteral("操作本地数据库文件《%1》时出现错误。"); break;
    }
    // The engine's own text is added after a blank line only when it holds more than blanks.
    const QString engine = failure.databaseText().isEmpty() ? failure.text() : failure.databaseText();
    return what.arg(f) + (engine.trimmed().isEmpty() ? QString() : QStringLiteral("\r\n\r\n详细信息：") + engine);
}

LocalDb::~LocalDb()
{
    releaseConnection(database, name);
}

QSqlQuery LocalDb::run(const QString &sql, const QVariantList &values, bool *ok)
{
    // A handle that never opened returns an inactive query and records no new error, so errorText
    // keeps why opening failed.
    if (!opened) {
        if (ok)
            *ok = false;
        return QSqlQuery();
    }
    QSqlQuery q(database);
    // Forward-only reading lets the driver drop rows once they have been read, since callers step
    // through a result once.
    q.setForwardOnly(true);
    const bool good = bindAndExec(q, sql, values);
    if (!good)
        fail(q.lastError());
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

bool LocalDb::begin()
{
    if (!opened)
        return false;
    if (database.transaction())
        return true;
    fail(database.lastError());
    return false;
}
bool LocalDb::commit()
{
    // A failed commit is rolled back so that the connection is not left inside a transaction.
    if (database.commit())
        return true;
    fail(database.lastError());
    database.rollback();
    return false;
}
void LocalDb::rollback() { database.rollback(); }

namespace DbValue {
// An invalid date or time is stored as NULL; a valid one is stored as text in the same fixed
// layout that the readers below parse.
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
    // Only the first ten characters are read, so a stored date-and-time text still yields its
    // date.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d.isValid() ? d : def;
}

namespace {
// "yyyy-MM-dd HH:mm:ss", as the program stores a date and time, read without Qt's format parser (about ten times its
// cost, paid for two dates of every question an upload sends). Invalid for any other text, and where the local
// time does not hold the wall clock read (a gap of a change to summer time), which the parser decides.
QDateTime storedDateTime(QStringView s)
{
    // Every separator is checked at its fixed position before any digit is read, so any other
    // layout falls through to Qt's parsers.
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' || s[16] != u':')
        return QDateTime();
    int parts[6] = {};
    const int starts[6] = {0, 5, 8, 11, 14, 17}, lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        for (int i = starts[k]; i < starts[k] + lengths[k]; ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                return QDateTime();
            parts[k] = parts[k] * 10 + (s[i].unicode() - u'0');
        }
    }
    // QDate and QTime reject impossible fields such as month 13 or hour 24, which the digit loop
    // lets through.
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    const QDateTime dt(date, time);
    return dt.date() == date && dt.time() == time ? dt : QDateTime();
}
} // namespace

QDateTime toDateTime(const QVariant &v, const QDateTime &def)
{
    if (isNull(v))
        return def;
    const QString s = v.toString();
    if (const QDateTime stored = storedDateTime(s); stored.isValid())
        return stored;
    // The fallbacks run in turn: the same layout through Qt's parser (which settles a summer-time
    // gap), then ISO text with "T", then a date alone taken at midnight.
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
    // An empty text counts as missing and gives the default, as a null does.
    return s.isEmpty() ? def : s;
}
}  // namespace DbValue

namespace {
// A stored number; one that is not a number or not finite is a bad field.
double finiteNumber(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text such as "abc", as well as infinity or NaN, throws instead of becoming a number.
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
    // Empty text reads as null, so every reader below returns its default for it.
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
    // A value beyond float's range throws instead of turning into infinity.
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        throw Error();
    return float(d);
}

int RowReader::whole(const char *column, int def, qint64 lo, qint64 hi) const
{
    const QVariant v = value(column);
    if (DbValue::isNull(v))
        return def;
    // The range check applies to the whole number after TextRules::roundHalfEven, and a value
    // outside lo..hi throws.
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
    // Unlike DbValue::toDate, a date that cannot be read throws instead of returning the default.
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!d.isValid())
        throw Error();
    return d;
}

bool RowReader::flag(const char *column) const
{
    const QVariant v = value(column);
    // A null reads as false; any value whose toInt is nonzero reads as true, while text that is
    // not a number gives 0 and reads as false.
    return !DbValue::isNull(v) && v.toInt() != 0;
}
