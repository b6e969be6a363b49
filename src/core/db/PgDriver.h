#pragma once
#include <QSqlDriver>
#include <QSqlError>
#include <functional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// Qt SQL driver over libpq for the central database. Callers keep QSqlDatabase and QSqlQuery; unlike Qt's
// own PostgreSQL driver, bound values travel out of line (PQexecParams): the statement text the server and
// its activity views see holds only $1, $2, ... (see PgResult).
//
// Connection options (setConnectOptions, "key=value" separated by ";"): connect_timeout, application_name,
// sslmode and options (server settings for the session's start, "-c name=value ..."). Every value reaches
// libpq as a keyword/value pair, never spliced into a connection string.
//
// Calls are synchronous but never wait without bound: a call is sent without blocking and its answer awaited on the
// socket; when the server neither takes nor gives a byte for the call timeout (setCallTimeout), the connection is
// dropped and the call fails as a lost connection (SQLSTATE 08006). A server that is there notices the dropped
// connection and ends the statement (its transaction with it); the next call needs a new connection.
// While an object of this class lives on a thread, the calls of that thread's central connections, and the opening of
// a connection, wait for the server in slices of at most 20 ms and run `between` after each, so that a window can
// process its events meanwhile. When `between` answers false, the call (or the opening) is given up at once: the
// connection is dropped, as after the call timeout, and the call fails with SQLSTATE 57014. No cancel request is
// sent (see exchange); a server that is there ends the statement and undoes its transaction once it finds the
// connection gone.
class PgCallWait {
public:
    explicit PgCallWait(std::function<bool()> between);
    ~PgCallWait();
    PgCallWait(const PgCallWait &) = delete;
    PgCallWait &operator=(const PgCallWait &) = delete;
    // The wait of this thread, if any.
    static PgCallWait *current();
    // Runs `between`; false once it has answered false.
    bool goOn();

private:
    std::function<bool()> between;
    PgCallWait *outer = nullptr;
    bool given_up = false;
};

class PgDriver : public QSqlDriver {
public:
    explicit PgDriver(QObject *parent = nullptr);
    ~PgDriver() override;

    bool hasFeature(DriverFeature f) const override;
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &connOpts) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QVariant handle() const override;

    PGconn *connection() const { return conn; }

    // How long a call may go without a byte from or to the server (default 15 s).
    void setCallTimeout(int msecs) { callTimeoutMs = msecs; }
    int callTimeout() const { return callTimeoutMs; }
    // Sends a call with `send` (one of libpq's PQsend... functions) and waits for its answer: the last result of the
    // call (libpq's PQexec gives the same), or null with *error set when none came because the connection broke or
    // the server did not answer in time (the connection is then dropped).
    PGresult *exchange(const std::function<int(PGconn *)> &send, QSqlError::ErrorType type, QSqlError *error);
    // The server has said it is closing the connection.
    void noteClosing() { closing = true; }
    // False when the server has closed the connection (restart, terminated backend) or it broke. Looks only at
    // what has already arrived on the socket: no round trip.
    bool connectionUsable();
    // As the server last reported: outside a transaction, inside one (running or failed), or unknown because
    // the connection is broken.
    enum class Transaction { None, Open, Unknown };
    Transaction transaction() const;

    // Texts of connection errors that are not the server's own.
    static QString lostConnectionText();
    static QString noAnswerText(int seconds);
    static QString givenUpText();

    // The most a call may send (statement text and values together). The pooler in front of the server drops the
    // connection of a client that sends more (scripts/central-server sets it a little higher, for the protocol's
    // own bytes), so a larger call is refused before it is sent, as the server refuses a value that is too long
    // (SQLSTATE 22001). The largest call the program makes, a question with two pictures, stays well below it.
    static constexpr qsizetype MaxCallBytes = 4 * 1024 * 1024;
    // The refusal of a call above MaxCallBytes.
    static QSqlError tooLargeError();

private:
    bool runCommand(const char *command, QSqlError::ErrorType type);
    // Drops a connection that cannot go on (no answer in time, a state the driver does not speak).
    void abandon();

    PGconn *conn = nullptr;
    bool closing = false;
    int callTimeoutMs = 15000;
};
