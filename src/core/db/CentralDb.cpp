#include "CentralDb.h"
#include "DbStatement.h"
#include "PgResult.h"

namespace {
thread_local QString lastState;
}

QString CentralDb::lastCallState()
{
    return lastState;
}

CentralDb::CentralDb(const QString &connectionString, int commandTimeoutSecs)
    : CentralDb(CentralTarget::parse(connectionString), commandTimeoutSecs)
{
}

CentralDb::CentralDb(const CentralTarget &target, int commandTimeoutSecs)
    : commandTimeoutSecs(qMax(1, commandTimeoutSecs)),
      connectTimeoutSecs(qBound(1, commandTimeoutSecs, int(ConnectTimeoutSecs)))
{
    if (!target.usable()) {
        error = target.error;
        lastState = QStringLiteral("08001");
        return;
    }
    kept = KeptConnection::of(target);
    opened = route() != nullptr;
}

CentralDb::~CentralDb()
{
    // The kept connection goes back as a fresh session would be: no transaction, nothing typed left behind.
    if (link && link == kept.get() && link->claimant == this) {
        if (link->generation() == claimGeneration && link->usable()) {
            link->setCallTimeout(commandTimeoutSecs);
            bool clean = link->transaction() == PgDriver::Transaction::None || link->database().rollback();
            if (clean && ranTyped)
                clean = QSqlQuery(link->database()).exec(QStringLiteral("DISCARD ALL"));
            if (!clean)
                link->close();
        }
        link->claimant = nullptr;
    }
    database = QSqlDatabase();
    link = nullptr;
    own.reset();
    kept.reset();
}

// The connection for the next call: the one of the handle's own transaction, else the kept connection (opened
// again if the server closed it), else, while another handle has that to itself, a connection of the handle's own.
KeptConnection *CentralDb::route()
{
    if (inTransaction) {
        if (link->generation() != claimGeneration || !link->usable()) {
            noteLost();
            return nullptr;
        }
        return link;
    }
    KeptConnection *c = own.get();
    if (!c) {
        if (!kept->ensureOpen(connectTimeoutSecs)) {
            noteError(kept->lastError());
            return nullptr;
        }
        if (kept->claimant && kept->claimant != this)
            own = std::make_unique<KeptConnection>(kept->target());
        c = own ? own.get() : kept.get();
    }
    // (the kept connection was made sure of just above)
    if (c != kept.get() && !c->ensureOpen(connectTimeoutSecs)) {
        noteError(c->lastError());
        return nullptr;
    }
    if (link != c) {
        link = c;
        database = c->database();
    }
    return c;
}

void CentralDb::claim(KeptConnection *c)
{
    if (c->claimant != this) {
        c->claimant = this;
        claimGeneration = c->generation();
    }
}

// After a call: a transaction left open (begin(), or BEGIN typed) or a statement run as typed keeps the connection
// to this handle; the end of its transaction lets it go again unless the handle typed something.
void CentralDb::settle(KeptConnection *c, bool typed)
{
    ranTyped = ranTyped || typed;
    switch (c->transaction()) {
    case PgDriver::Transaction::Open:
        if (!inTransaction) {
            claim(c);
            inTransaction = true;
        }
        break;
    case PgDriver::Transaction::None: inTransaction = false; break;
    case PgDriver::Transaction::Unknown:
        return; // broken: a transaction of this handle is lost, and its next call says so
    }
    if (ranTyped)
        claim(c);
    else if (!inTransaction && c->claimant == this)
        c->claimant = nullptr;
}

void CentralDb::noteError(const QSqlError &e)
{
    error = e.databaseText().trimmed();
    if (error.isEmpty())
        error = e.text();
    state = e.nativeErrorCode();
    // A failure without a state of its own (a value the driver refused before sending) still is a failure.
    lastState = state.isEmpty() ? QStringLiteral("HY000") : state;
}

void CentralDb::noteLost()
{
    error = PgDriver::lostConnectionText();
    state = QStringLiteral("08006");
    lastState = state;
}

bool CentralDb::call(bool typed, const std::function<bool(QSqlError *)> &work)
{
    KeptConnection *c = opened ? route() : nullptr;
    if (!c) {
        if (!opened)
            lastState = state.isEmpty() ? QStringLiteral("08001") : state;
        return false;
    }
    c->setCallTimeout(commandTimeoutSecs);
    QSqlError e;
    const bool good = work(&e);
    if (good)
        lastState.clear();
    else
        noteError(e);
    settle(c, typed);
    return good;
}

QSqlQuery CentralDb::run(const QString &sql, const QVariantList &values, bool *ok)
{
    QSqlQuery q;
    const bool good = call(false, [&](QSqlError *e) {
        q = QSqlQuery(database);
        q.setForwardOnly(true);
        const bool done = PgResult::prepareAndExec(q, sql, values);
        *e = q.lastError();
        return done;
    });
    if (ok)
        *ok = good;
    return q;
}

bool CentralDb::exec(const QString &sql, const QVariantList &values)
{
    bool good = false;
    run(sql, values, &good);
    return good;
}

bool CentralDb::execDirect(const QString &sql)
{
    return call(true, [&](QSqlError *e) {
        QSqlQuery q(database);
        const bool done = q.exec(sql);
        *e = q.lastError();
        return done;
    });
}

bool CentralDb::begin()
{
    return call(false, [&](QSqlError *e) {
        const bool done = database.transaction();
        *e = database.lastError();
        return done;
    });
}

bool CentralDb::commit()
{
    const bool good = call(false, [&](QSqlError *e) {
        const bool done = database.commit();
        *e = database.lastError();
        return done;
    });
    if (!good)
        endLostTransaction(); // the server undid it, or it went with the connection
    return good;
}

void CentralDb::rollback()
{
    if (!inTransaction)
        return;
    if (link->generation() == claimGeneration && link->usable()) {
        link->setCallTimeout(commandTimeoutSecs);
        database.rollback();
        settle(link, false);
    }
    endLostTransaction();
}

void CentralDb::endLostTransaction()
{
    if (!inTransaction)
        return;
    inTransaction = false;
    if (!ranTyped && link->claimant == this)
        link->claimant = nullptr;
}

namespace CentralBytes {
QByteArray fromText(const QString &s)
{
    QByteArray b;
    b.reserve(s.size() * 2);
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        b.append(char(u & 0xFF));
        b.append(char(u >> 8));
    }
    return b;
}

QString toText(const QByteArray &b)
{
    QString s;
    s.reserve(b.size() / 2);
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        s.append(QChar(char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8))));
    return s;
}
} // namespace CentralBytes
