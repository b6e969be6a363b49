#include "KeptConnection.h"
#include "DbStatement.h"

#include <QAtomicInt>
#include <vector>

namespace {
QAtomicInt connectionCounter;

// This thread's kept connections, one per login.
std::vector<std::shared_ptr<KeptConnection>> &keptHere()
{
    thread_local std::vector<std::shared_ptr<KeptConnection>> kept;
    return kept;
}
} // namespace

KeptConnection::KeptConnection(const CentralTarget &target)
    : where(target), name(QStringLiteral("central-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    db = QSqlDatabase::addDatabase(new PgDriver, name);
    db.setHostName(where.host);
    db.setPort(where.port);
    db.setDatabaseName(where.database);
    db.setUserName(where.user);
    db.setPassword(where.password);
}

KeptConnection::~KeptConnection()
{
    releaseConnection(db, name);
}

std::shared_ptr<KeptConnection> KeptConnection::of(const CentralTarget &target)
{
    auto &kept = keptHere();
    for (auto &k : kept) {
        if (k->where.user != target.user)
            continue;
        if (!k->sameAs(target))
            k = std::make_shared<KeptConnection>(target); // the old one closes with its last handle
        return k;
    }
    kept.push_back(std::make_shared<KeptConnection>(target));
    return kept.back();
}

bool KeptConnection::sameAs(const CentralTarget &t) const
{
    return where.host == t.host && where.port == t.port && where.database == t.database && where.user == t.user &&
           where.password == t.password && where.sslMode == t.sslMode;
}

PgDriver *KeptConnection::driver() const
{
    return static_cast<PgDriver *>(db.driver());
}

bool KeptConnection::usable()
{
    return db.isOpen() && driver()->connectionUsable();
}

PgDriver::Transaction KeptConnection::transaction() const
{
    return driver()->transaction();
}

void KeptConnection::setCallTimeout(int secs)
{
    driver()->setCallTimeout(secs * 1000);
}

void KeptConnection::close()
{
    db.close();
}

bool KeptConnection::ensureOpen(int connectTimeoutSecs)
{
    if (usable())
        return true;
    db.close();
    // No start-up options and no application name: the pooler would set a name of the client's on the shared
    // server session around every transaction (the logins carry the name on the server instead).
    QString options = QStringLiteral("connect_timeout=%1").arg(qMax(1, connectTimeoutSecs));
    if (!where.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + where.sslMode;
    db.setConnectOptions(options);
    ++opened;
    claimant = nullptr;
    if (db.open()) {
        error = QSqlError();
        return true;
    }
    error = db.lastError();
    return false;
}
