#include "PgDriver.h"
#include "PgResult.h"

#include <QDeadlineTimer>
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

thread_local PgCallWait *threadWait = nullptr;

// waitFor's answer when the thread's PgCallWait gave the call up.
constexpr int GivenUp = -1;

// Waits until the socket is ready for `events` or the deadline passes: the events that came, 0 at the deadline,
// GivenUp when the thread's PgCallWait gave up.
int waitFor(int socket, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        PgCallWait *wait = PgCallWait::current();
        pollfd p{socket, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&p, 1, int(qBound<qint64>(0, left, wait ? qint64(20) : qint64(60 * 60 * 1000))));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return POLLERR; // the read that follows finds what is wrong with the socket
        if (ready > 0)
            return p.revents ? p.revents : events;
        if (deadline.hasExpired())
            return 0;
        if (wait && !wait->goOn())
            return GivenUp;
    }
}

// Opens a connection as PQconnectdbParams does, waiting through waitFor, so that the thread's PgCallWait runs
// meanwhile; the whole log-in within the timeout. Null with *message set when it failed (*givenUp when the wait gave
// it up).
PGconn *connectWaiting(const char *const *keys, const char *const *values, int timeoutSecs, QString *message,
                       bool *givenUp)
{
    PGconn *c = PQconnectStartParams(keys, values, 0);
    if (!c) {
        *message = QStringLiteral("out of memory");
        return nullptr;
    }
    const QDeadlineTimer deadline(timeoutSecs > 0 ? qint64(timeoutSecs) * 1000 : qint64(60 * 60 * 1000));
    PostgresPollingStatusType state = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        const int ready = waitFor(PQsocket(c), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline);
        if (ready == 0 || ready == GivenUp) {
            *givenUp = ready == GivenUp;
            *message = *givenUp ? PgDriver::givenUpText() : QStringLiteral("timeout expired");
            PQfinish(c);
            return nullptr;
        }
        state = PQconnectPoll(c);
    }
    if (state == PGRES_POLLING_OK)
        return c;
    *message = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    PQfinish(c);
    return nullptr;
}
} // namespace

PgCallWait::PgCallWait(std::function<bool()> between_) : between(std::move(between_)), outer(threadWait)
{
    threadWait = this;
}

PgCallWait::~PgCallWait()
{
    threadWait = outer;
}

PgCallWait *PgCallWait::current()
{
    return threadWait;
}

bool PgCallWait::goOn()
{
    given_up = given_up || !between();
    return !given_up;
}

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
    // A peer that goes away without a word (a machine switched off, a cable pulled) is noticed by the system: an idle
    // kept connection after about a minute, data the peer never acknowledges after 15 s. These stay on the client's
    // side; the pooler sees none of them.
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QStringLiteral("30"));
    add("keepalives_interval", QStringLiteral("10"));
    add("keepalives_count", QStringLiteral("3"));
    add("tcp_user_timeout", QStringLiteral("15000"));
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
    QString message;
    bool givenUp = false;
    if (PgCallWait::current()) {
        int timeoutSecs = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == "connect_timeout")
                timeoutSecs = values[i].toInt();
        conn = connectWaiting(k.data(), v.data(), timeoutSecs, &message, &givenUp);
    } else {
        conn = PQconnectdbParams(k.data(), v.data(), 0);
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            message = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
    }
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        setLastError(QSqlError(QStringLiteral("Unable to connect"), message, QSqlError::ConnectionError,
                               givenUp ? QStringLiteral("57014") : connectFailureState(message)));
        if (conn)
            PQfinish(conn);
        conn = nullptr;
        setOpenError(true);
        return false;
    }
    closing = false;
    PQsetNoticeReceiver(conn, receiveNotice, this);
    // Calls are sent without blocking and their answers awaited with a bound (exchange); so is the goodbye of
    // PQfinish to a peer that takes nothing more.
    PQsetnonblocking(conn, 1);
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
    QSqlError error;
    PGresult *r = exchange([command](PGconn *c) { return PQsendQuery(c, command); }, type, &error);
    if (!r) {
        setLastError(error);
        return false;
    }
    const bool good = PQresultStatus(r) == PGRES_COMMAND_OK &&
                      // COMMIT of a transaction that had failed answers ROLLBACK.
                      !(qstrcmp(command, "COMMIT") == 0 && qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0);
    if (!good)
        setLastError(PgResult::errorOf(conn, r, type));
    PQclear(r);
    return good;
}

void PgDriver::abandon()
{
    if (conn)
        PQfinish(conn);
    conn = nullptr;
}

PGresult *PgDriver::exchange(const std::function<int(PGconn *)> &send, QSqlError::ErrorType type, QSqlError *error)
{
    auto fail = [&](const QSqlError &e) -> PGresult * {
        *error = e;
        return nullptr;
    };
    if (!conn)
        return fail(PgResult::errorOf(nullptr, nullptr, type));
    // Each byte that moves starts the wait again: a long answer that keeps coming is no silence.
    QDeadlineTimer deadline(callTimeoutMs);
    auto silent = [&] {
        // No cancel request: libpq's own waits without bound for the peer to acknowledge it, and the peer is the one
        // that does not answer. A server that is there ends the statement once it finds the connection gone.
        abandon();
        return fail(QSqlError(QStringLiteral("Unable to run the statement"), noAnswerText((callTimeoutMs + 999) / 1000),
                              type, QStringLiteral("08006")));
    };
    auto givenUp = [&] {
        abandon();
        return fail(
            QSqlError(QStringLiteral("Unable to run the statement"), givenUpText(), type, QStringLiteral("57014")));
    };
    // A connection that failed under the call: libpq's words after the lost-connection text, and no connection.
    auto broken = [&] {
        const QString said = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        abandon();
        return fail(QSqlError(QStringLiteral("Unable to run the statement"),
                              lostConnectionText() + QStringLiteral(" (") + said + QLatin1Char(')'), type,
                              QStringLiteral("08006")));
    };
    if (!send(conn))
        return PQstatus(conn) == CONNECTION_OK ? fail(PgResult::errorOf(conn, nullptr, type)) : broken();
    const int socket = PQsocket(conn);
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return broken();
        if (flushed == 0)
            break;
        const int ready = waitFor(socket, POLLIN | POLLOUT, deadline);
        if (ready == 0)
            return silent();
        if (ready == GivenUp)
            return givenUp();
        // What the server says while the call is still going out (an error, its last word) is taken in as it comes.
        if ((ready & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
            break;
        deadline.setRemainingTime(callTimeoutMs);
    }
    PGresult *last = nullptr;
    for (;;) {
        while (PQisBusy(conn) && PQstatus(conn) == CONNECTION_OK) {
            const int ready = waitFor(socket, POLLIN, deadline);
            if (ready == 0) {
                PQclear(last);
                return silent();
            }
            if (ready == GivenUp) {
                PQclear(last);
                return givenUp();
            }
            if (!PQconsumeInput(conn))
                break; // libpq hands out the failure as a result below
            deadline.setRemainingTime(callTimeoutMs);
        }
        if (PQisBusy(conn)) {
            // Broken in the middle of a result.
            PQclear(last);
            return broken();
        }
        PGresult *r = PQgetResult(conn);
        if (!r)
            break;
        PQclear(last);
        last = r;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // The program copies nothing in or out; a connection left in the middle of a copy serves nothing else.
            PQclear(last);
            abandon();
            return fail(QSqlError(QStringLiteral("Unable to run the statement"),
                                  QStringLiteral("不支持 COPY 语句的数据传送。"), type, QStringLiteral("0A000")));
        }
        if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
    if (!last)
        return fail(PgResult::errorOf(conn, nullptr, type));
    return last;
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

QString PgDriver::noAnswerText(int seconds)
{
    return QStringLiteral("中心数据库在 %1 秒内没有应答，连接已断开。").arg(seconds);
}

QString PgDriver::givenUpText()
{
    return QStringLiteral("操作已取消，与中心数据库的连接已断开。");
}

QSqlError PgDriver::tooLargeError()
{
    return QSqlError(QStringLiteral("Unable to run the statement"), QStringLiteral("输入的内容超出了允许的长度"),
                     QSqlError::StatementError, QStringLiteral("22001"));
}
