#pragma once
#include "CentralTarget.h"
#include "PgDriver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <memory>

// A connection to the central database that stays open while the program runs. Each thread keeps one per login
// and statement bound (the client's, the console's); CentralDb handles share it. A different connection string
// for the same login (the backup string, a private server) takes its place, and the old one closes once its last
// handle is gone. The statement bound is set once, in the session's start-up options.
class KeptConnection {
public:
    KeptConnection(const CentralTarget &target, int statementTimeoutSecs);
    ~KeptConnection();
    KeptConnection(const KeptConnection &) = delete;
    KeptConnection &operator=(const KeptConnection &) = delete;

    // This thread's kept connection for the target and bound (not opened yet when new).
    static std::shared_ptr<KeptConnection> of(const CentralTarget &target, int statementTimeoutSecs);

    // Opens the connection when it is not open or the server has closed it (noticed without a round trip).
    bool ensureOpen(int connectTimeoutSecs);
    // Open, and not closed by the server as far as the socket tells.
    bool usable();
    PgDriver::Transaction transaction() const;

    QSqlDatabase &database() { return db; }
    const CentralTarget &target() const { return where; }
    int statementTimeoutSecs() const { return bound; }
    // Counts the openings: a transaction begun in one opening cannot go on in the next.
    quint64 generation() const { return opened; }
    QSqlError lastError() const { return error; }

    // Closes the connection; the next ensureOpen() opens a new session.
    void close();

    // The handle that has the connection to itself (its transaction, or statements it ran as typed), if any.
    const void *claimant = nullptr;

private:
    bool sameAs(const CentralTarget &t, int statementTimeoutSecs) const;
    PgDriver *driver() const;

    CentralTarget where;
    int bound;
    QString name;
    QSqlDatabase db;
    quint64 opened = 0;
    QSqlError error;
};
