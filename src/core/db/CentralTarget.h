#pragma once
#include <QString>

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
