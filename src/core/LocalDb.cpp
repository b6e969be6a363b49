#include "LocalDb.h"
#include "VdqMain.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>

namespace {
QAtomicInt connectionCounter;
}

LocalDb::LocalDb(int timeoutSecs) : LocalDb(VdqMain::MdbFile, timeoutSecs) {}

LocalDb::LocalDb(const QString &file, int timeoutSecs)
{
    name = QStringLiteral("local-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        error = QStringLiteral("数据库文件不存在：%1").arg(file);
        return;
    }
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(file);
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
    if (database.isValid())
        database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery LocalDb::run(const QString &sql, const QVariantList &values, bool *ok)
{
    if (!opened) {
        if (ok)
            *ok = false;
        return QSqlQuery();
    }
    QSqlQuery q(database);
    q.setForwardOnly(true);
    bool good = q.prepare(sql);
    if (good) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        good = q.exec();
    }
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
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d.isValid() ? d : def;
}

QDateTime toDateTime(const QVariant &v, const QDateTime &def)
{
    if (isNull(v))
        return def;
    const QString s = v.toString();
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
    return s.isEmpty() ? def : s;
}
}  // namespace DbValue
