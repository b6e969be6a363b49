#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Where a central connection string points. Connection strings keep the system's "Key=Value;" form:
// Server=host[\instance][,port], Database, Uid, Pwd and an optional TLS mode (SslMode, or Encrypt=yes|strict);
// keys that mean nothing to PostgreSQL (Provider, Max Pool Size, ...) are ignored. A value may be written in
// braces ({a;b}, "}}" for a brace inside) or in double or single quotes ("a;b", the quote doubled inside) to hold
// ";", "=" or blanks at its ends.
struct CentralTarget {
    QString host;
    QString instance; // kept for display only: PostgreSQL has no instances
    int port = 3873;
    QString database;
    QString user;
    QString password;
    QString sslMode; // empty = the driver's default
    QString error;   // why the string is unusable; empty when usable

    bool usable() const { return error.isEmpty(); }

    static CentralTarget parse(const QString &connectionString);
    // The "Key=Value;" form of a target; values that need it are written in braces.
    QString toConnectionString() const;

    // A host name (letters, digits, hyphens and dots, as in DNS), an IPv4 address or an IPv6 address
    // (optionally in brackets). Nothing else may become part of a connection.
    static bool isValidHost(const QString &host);
};

// One connection to the central database, opened for one piece of work and released at the end.
// Connect and statement timeouts are those the system states (15 s unless told otherwise).
class CentralDb {
public:
    explicit CentralDb(const QString &connectionString, int timeoutSecs = 15, int statementTimeoutSecs = -1);
    explicit CentralDb(const CentralTarget &target, int timeoutSecs = 15, int statementTimeoutSecs = -1);
    ~CentralDb();
    CentralDb(const CentralDb &) = delete;
    CentralDb &operator=(const CentralDb &) = delete;

    bool ok() const { return opened; }
    QSqlDatabase &db() { return database; }
    QString errorText() const { return error; }
    // The server refused the user name or password (as opposed to not answering).
    bool authenticationFailed() const { return authFailed; }

    // Prepares the statement, binds the values in order to its "?" and runs it; ok = success.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
    bool exec(const QString &sql, const QVariantList &values = {});
    // Runs a statement as typed, without preparing it (the SQL console).
    bool execDirect(const QString &sql);

    bool begin();
    bool commit();
    void rollback();

private:
    void open(const CentralTarget &target, int timeoutSecs, int statementTimeoutSecs);
    void noteError(const QSqlError &e);

    QString name;
    QSqlDatabase database;
    bool opened = false;
    bool authFailed = false;
    QString error;
};

// Scrambled texts of the central version row travel as bytes (UTF-16LE): a scrambled text may hold U+0000,
// which PostgreSQL's text type cannot store.
namespace CentralBytes {
QByteArray fromText(const QString &s);
QString toText(const QByteArray &b);
} // namespace CentralBytes
