#pragma once
#include "CentralTarget.h"
#include "PgDriver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <memory>

// A connection to the central database that stays open while the program runs. Each thread keeps one per login
// (the client's, the console's); CentralDb handles share it. A different connection string for the same login
// (the backup string, a private server) takes its place, and the old one closes once its last handle is gone.
// The session sends no start-up options: a pooler in front of the server would refuse or drop them, so the
// statement bound and the date style are the login's own on the server (the client 15 s, the console 60 s).
class KeptConnection {
public:
    explicit KeptConnection(const CentralTarget &target);
    ~KeptConnection();
    KeptConnection(const KeptConnection &) = delete;
    KeptConnection &operator=(const KeptConnection &) = delete;

    // This thread's kept connection for the target (not opened yet when new).
    static std::shared_ptr<KeptConnection> of(const CentralTarget &target);

    // Opens the connection when it is not open or the server has closed it (noticed without a round trip).
    bool ensureOpen(int connectTimeoutSecs);
    // Open, and not closed by the server as far as the socket tells.
    bool usable();
    PgDriver::Transaction transaction() const;

    QSqlDatabase &database() { return db; }
    const CentralTarget &target() const { return where; }
    // Counts the openings: a transaction begun in one opening cannot go on in the next.
    quint64 generation() const { return opened; }
    QSqlError lastError() const { return error; }

    // How long each call may wait for the server (PgDriver::setCallTimeout).
    void setCallTimeout(int secs);

    // Closes the connection; the next ensureOpen() opens a new session.
    void close();

    // The handle that has the connection to itself (its transaction, or statements it ran as typed), if any.
    const void *claimant = nullptr;

private:
    bool sameAs(const CentralTarget &t) const;
    PgDriver *driver() const;

    CentralTarget where;
    QString name;
    QSqlDatabase db;
    quint64 opened = 0;
    QSqlError error;
};
