#include "PgDriver.h"
#include "PgResult.h"

#include <QVariant>

#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>
#include <vector>

namespace {
// Notices (a warning about a transaction) are not errors of a call. An error that arrives while the connection
// is idle is the server's last word before it closes the connection (restart, terminated backend).
void receiveNotice(void *driver, const PGresult *notice)
{
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
        static_cast<PgDriver *>(driver)->noteClosing();
}

// SQLSTATE for a connection that could not be made: the refusal of the password carries no result to read it
// from, so it is recognised by its wording: the server's (English, or Chinese when the server speaks Chinese)
// or the pooler's in front of it, which says the same for a wrong password and an unknown login.
QString connectFailureState(const QString &message)
{
    if (message.contains(QLatin1String("password authentication failed")) ||
        message.contains(QStringLiteral("Password 认证失败")) ||
        message.contains(QLatin1String("SASL authentication failed")) || message.contains(QLatin1String("28P01")))
        return QStringLiteral("28P01");
    return QStringLiteral("08001");
}
} // namespace

PgDriver::PgDriver(QObject *parent) : QSqlDriver(parent) {}

PgDriver::~PgDriver()
{
    close();
}

bool PgDriver::hasFeature(DriverFeature f) const
{
    switch (f) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LowPrecisionNumbers:
    case FinishQuery: return true;
    default: return false;
    }
}

bool PgDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                    const QString &connOpts)
{
    close();
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *key, const QString &value) {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", host);
    if (port > 0)
        add("port", QString::number(port));
    add("dbname", db);
    add("user", user);
    add("password", password);
    add("client_encoding", QStringLiteral("UTF8"));
    for (const QString &part : connOpts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed();
        if (key == QLatin1String("connect_timeout") || key == QLatin1String("application_name") ||
            key == QLatin1String("sslmode") || key == QLatin1String("options")) {
            keys.push_back(key.toLatin1());
            values.push_back(part.mid(eq + 1).toUtf8());
        }
    }
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // expand_dbname = 0: the database name is a name, never read as connection settings.
    conn = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString message =
            conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
        setLastError(QSqlError(QStringLiteral("Unable to connect"), message, QSqlError::ConnectionError,
                               connectFailureState(message)));
        if (conn)
            PQfinish(conn);
        conn = nullptr;
        setOpenError(true);
        return false;
    }
    closing = false;
    PQsetNoticeReceiver(conn, receiveNotice, this);
    setOpen(true);
    setOpenError(false);
    return true;
}

void PgDriver::close()
{
    if (conn) {
        PQfinish(conn);
        conn = nullptr;
    }
    if (isOpen())
        setOpen(false);
}

QSqlResult *PgDriver::createResult() const
{
    return new PgResult(this);
}

bool PgDriver::runCommand(const char *command, QSqlError::ErrorType type)
{
    if (!conn) {
        setLastError(QSqlError(QString(), lostConnectionText(), type, QStringLiteral("08003")));
        return false;
    }
    PGresult *r = PQexec(conn, command);
    const bool good = r && PQresultStatus(r) == PGRES_COMMAND_OK &&
                      // COMMIT of a transaction that had failed answers ROLLBACK.
                      !(qstrcmp(command, "COMMIT") == 0 && qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0);
    if (!good)
        setLastError(PgResult::errorOf(conn, r, type));
    PQclear(r);
    return good;
}

bool PgDriver::beginTransaction()
{
    return runCommand("BEGIN", QSqlError::TransactionError);
}

bool PgDriver::commitTransaction()
{
    return runCommand("COMMIT", QSqlError::TransactionError);
}

bool PgDriver::rollbackTransaction()
{
    return runCommand("ROLLBACK", QSqlError::TransactionError);
}

QString PgDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    if (identifier.size() > 1 && identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QVariant PgDriver::handle() const
{
    return QVariant::fromValue(static_cast<void *>(conn));
}

bool PgDriver::connectionUsable()
{
    if (!conn || closing || PQstatus(conn) != CONNECTION_OK)
        return false;
    // Nothing is expected while idle. What has arrived is a notice, a changed server setting, or the server's
    // last word before it closed the socket; the closed socket itself shows as readable with nothing to read.
    for (int round = 0; round < 4; ++round) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return true;
        if (!PQconsumeInput(conn))
            return false;
        PQisBusy(conn); // lets libpq take in what arrived
        if (closing || PQstatus(conn) != CONNECTION_OK)
            return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

PgDriver::Transaction PgDriver::transaction() const
{
    switch (conn && PQstatus(conn) == CONNECTION_OK ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN) {
    case PQTRANS_IDLE: return Transaction::None;
    case PQTRANS_INTRANS:
    case PQTRANS_INERROR: return Transaction::Open;
    default: return Transaction::Unknown;
    }
}

QString PgDriver::lostConnectionText()
{
    return QStringLiteral("与中心数据库的连接已断开。");
}

QSqlError PgDriver::tooLargeError()
{
    return QSqlError(QStringLiteral("Unable to run the statement"), QStringLiteral("输入的内容超出了允许的长度"),
                     QSqlError::StatementError, QStringLiteral("22001"));
}
