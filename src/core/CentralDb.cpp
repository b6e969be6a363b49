#include "CentralDb.h"
#include "DbStatement.h"

CentralDb::CentralDb(const QString &connectionString, int timeoutSecs, int statementTimeoutSecs)
    : CentralDb(CentralTarget::parse(connectionString), timeoutSecs, statementTimeoutSecs)
{
}

CentralDb::CentralDb(const CentralTarget &target, int timeoutSecs, int statementTimeoutSecs)
    : connectTimeoutSecs(qMax(1, timeoutSecs))
{
    if (!target.usable()) {
        error = target.error;
        return;
    }
    kept = KeptConnection::of(target, statementTimeoutSecs < 0 ? timeoutSecs : statementTimeoutSecs);
    opened = route() != nullptr;
}

CentralDb::~CentralDb()
{
    // The kept connection goes back as a fresh session would be: no transaction, nothing typed left behind.
    if (link && link == kept.get() && link->claimant == this) {
        if (link->generation() == claimGeneration && link->usable()) {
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
            own = std::make_unique<KeptConnection>(kept->target(), kept->statementTimeoutSecs());
        c = own ? own.get() : kept.get();
    }
    if (!c->ensureOpen(connectTimeoutSecs)) {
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
    // The server words the refusal in its own language (its lc_messages): English or Chinese here.
    authFailed = state == QLatin1String("28P01") || error.contains(QLatin1String("password authentication failed")) ||
                 error.contains(QStringLiteral("Password 认证失败"));
}

void CentralDb::noteLost()
{
    error = PgDriver::lostConnectionText();
    state = QStringLiteral("08006");
    authFailed = false;
}

QSqlQuery CentralDb::run(const QString &sql, const QVariantList &values, bool *ok)
{
    KeptConnection *c = opened ? route() : nullptr;
    if (!c) {
        if (ok)
            *ok = false;
        return QSqlQuery();
    }
    QSqlQuery q(database);
    q.setForwardOnly(true);
    const bool good = bindAndExec(q, sql, values);
    if (!good)
        noteError(q.lastError());
    settle(c, false);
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
    KeptConnection *c = opened ? route() : nullptr;
    if (!c)
        return false;
    QSqlQuery q(database);
    q.setForwardOnly(true);
    const bool good = q.exec(sql);
    if (!good)
        noteError(q.lastError());
    settle(c, true);
    return good;
}

bool CentralDb::begin()
{
    KeptConnection *c = opened ? route() : nullptr;
    if (!c)
        return false;
    const bool good = database.transaction();
    if (!good)
        noteError(database.lastError());
    settle(c, false);
    return good;
}

bool CentralDb::commit()
{
    KeptConnection *c = opened ? route() : nullptr;
    if (!c) {
        endLostTransaction(); // nothing of it was committed
        return false;
    }
    const bool good = database.commit();
    if (!good)
        noteError(database.lastError());
    settle(c, false);
    return good;
}

void CentralDb::rollback()
{
    if (!inTransaction)
        return;
    if (link->generation() == claimGeneration && link->usable()) {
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
