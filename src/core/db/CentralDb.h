#pragma once
#include "CentralTarget.h"
#include "KeptConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// A handle onto this thread's kept connection for a connection string (KeptConnection): the program keeps its
// central connection open and every call is one round trip on it. A connection the server has closed is opened
// again before the next call; a call that finds the server gone fails, and the next one tries again. A connection
// is given 15 s to open. A call is given the command timeout (the system's 15 s unless told otherwise) without an
// answer: then the connection is dropped, the call fails as a lost connection, and the next call opens a new one.
// The server bounds each statement by the login's own setting (KeptConnection), which answers first when the server
// is there.
//
// A transaction begun on a handle belongs to it: the handle's calls run inside it, a handle that goes away
// without commit rolls it back, and a transaction lost with its connection makes the handle's further calls
// fail instead of running outside it. A statement run as typed (execDirect) may change the session, so its
// handle keeps the connection to itself and resets the session (DISCARD ALL) when it goes. Another handle that
// calls while the kept connection is held so gets a connection of its own for its lifetime: a shared procedure
// called during a window's transaction neither joins nor ends it.
class CentralDb {
public:
    static constexpr int CommandTimeoutSecs = 15;
    static constexpr int ConnectTimeoutSecs = 15;

    // commandTimeoutSecs: how long a call may wait for the server; a connection is given at most that long (and at
    // most ConnectTimeoutSecs) to open.
    explicit CentralDb(const QString &connectionString, int commandTimeoutSecs = CommandTimeoutSecs);
    explicit CentralDb(const CentralTarget &target, int commandTimeoutSecs = CommandTimeoutSecs);
    ~CentralDb();
    CentralDb(const CentralDb &) = delete;
    CentralDb &operator=(const CentralDb &) = delete;

    // The connection was open (or could be opened) when the handle was made.
    bool ok() const { return opened; }
    // The connection the handle's calls go to.
    QSqlDatabase &db() { return database; }
    QString errorText() const { return error; }
    // SQLSTATE of the last error: the server's own, or 08001 (could not connect), 08006 (connection lost),
    // 28P01 (login refused).
    QString sqlState() const { return state; }
    // The server refused the user name or password (as opposed to not answering).
    bool authenticationFailed() const { return state == QLatin1String("28P01"); }
    // The SQLSTATE of the last central call of this thread (of any handle) when it failed, empty when it succeeded:
    // what a caller that has no handle left (a shared procedure returned false) can still ask.
    static QString lastCallState();

    // Binds the values in order to the statement's "?" and runs it; ok = success.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
    bool exec(const QString &sql, const QVariantList &values = {});
    // Runs a statement as typed (the SQL console).
    bool execDirect(const QString &sql);

    bool begin();
    bool commit();
    void rollback();

private:
    KeptConnection *route();
    // Runs one call on the routed connection and notes its error and what it left the connection in.
    bool call(bool typed, const std::function<bool(QSqlError *)> &work);
    void claim(KeptConnection *c);
    void settle(KeptConnection *c, bool typed);
    void endLostTransaction();
    void noteError(const QSqlError &e);
    void noteLost();

    std::shared_ptr<KeptConnection> kept;
    std::unique_ptr<KeptConnection> own; // while another handle has the kept one to itself
    KeptConnection *link = nullptr;      // where the calls go
    QSqlDatabase database;
    int commandTimeoutSecs = CommandTimeoutSecs;
    int connectTimeoutSecs = ConnectTimeoutSecs;
    bool opened = false;
    bool inTransaction = false;
    bool ranTyped = false;
    quint64 claimGeneration = 0;
    QString error;
    QString state;
};

// Scrambled texts of the central version row travel as bytes (UTF-16LE): a scrambled text may hold U+0000,
// which PostgreSQL's text type cannot store.
namespace CentralBytes {
QByteArray fromText(const QString &s);
QString toText(const QByteArray &b);
} // namespace CentralBytes
