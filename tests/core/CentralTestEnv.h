#pragma once
// The throwaway central server of the tests (scripts/central-server): its address and accounts come from the
// XELORIN_CENTRAL_* variables, or from the env file named by XELORIN_CENTRAL_ENV. The client role and the console
// connect through the pooler (XELORIN_CENTRAL_PORT) as the program does; the superuser and any other login of a
// fixture to PostgreSQL itself (XELORIN_CENTRAL_SERVER_PORT).
#include "core/db/CentralDb.h"
#include "core/VdqYcUser.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QTest>

class CentralTestEnv {
public:
    CentralTestEnv()
    {
        read(QString::fromLocal8Bit(qgetenv("XELORIN_CENTRAL_ENV")));
        for (const char *name : {"HOST", "PORT", "SERVER_PORT", "DB", "CLIENT_USER", "CLIENT_PASSWORD", "CONSOLE_USER", "CONSOLE_CODE",
                                 "SUPER_USER", "SUPER_PASSWORD", "USER", "USER_PASSWORD", "ADMIN", "ADMIN_PASSWORD"}) {
            const QByteArray key = QByteArray("XELORIN_CENTRAL_") + name;
            if (qEnvironmentVariableIsSet(key.constData()))
                vars.insert(QString::fromLatin1(key), qEnvironmentVariable(key.constData()));
        }
    }

    // A server of the test's own: only its env file counts.
    explicit CentralTestEnv(const QString &envFile) { read(envFile); }

    bool available() const { return !get("PORT").isEmpty() && !get("SUPER_PASSWORD").isEmpty(); }
    // The logins the pooler serves.
    bool pooled(const QString &user) const { return user == get("CLIENT_USER") || user == get("CONSOLE_USER"); }
    // PostgreSQL's own port (the pooler's where a server has none in front).
    int serverPort() const { return (get("SERVER_PORT").isEmpty() ? get("PORT") : get("SERVER_PORT")).toInt(); }
    QString get(const char *name) const { return vars.value(QStringLiteral("XELORIN_CENTRAL_") + QLatin1String(name)); }

    QString connectionString(const QString &user, const QString &password, const QString &host = QString()) const
    {
        CentralTarget t;
        t.host = host.isEmpty() ? get("HOST") : host;
        t.port = pooled(user) ? get("PORT").toInt() : serverPort();
        t.database = get("DB");
        t.user = user;
        t.password = password;
        return t.toConnectionString();
    }
    // The client role's string, as the seed's connection strings name it.
    QString client(const QString &host = QString()) const
    {
        return connectionString(get("CLIENT_USER"), get("CLIENT_PASSWORD"), host);
    }
    QString super() const { return connectionString(get("SUPER_USER"), get("SUPER_PASSWORD")); }
    // A string on which nothing answers (a closed port of this machine).
    static QString dead() { return QStringLiteral("Server=127.0.0.1,1;Database=QrxTiKu100;Uid=qrx;Pwd=x;"); }

    // Arranges or checks rows as the cluster's superuser.
    bool superExec(const QString &sql, const QVariantList &values = {}) const
    {
        CentralDb db(super());
        return db.exec(sql, values);
    }
    QVariant superValue(const QString &sql, const QVariantList &values = {}) const
    {
        CentralDb db(super());
        bool ok = false;
        QSqlQuery q = db.run(sql, values, &ok);
        return ok && q.next() ? q.value(0) : QVariant();
    }
    // A remote log-in as another installation makes it (the attempt, then its claim once due): the session token,
    // empty when the password was wrong.
    QString sessionToken(const QString &number, const QString &password) const
    {
        CentralDb db(client());
        return VdqUsbUser::ClaimLogIn(db, QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM "YcDengLu"(?, ?))"),
                                      {number, password})
            .token;
    }
    // Takes every place of a log-in lane ('yc:' and a user number, or 'ks:', category, chr(1) and examinee) from now
    // on for the given number of 5-second steps, and the places due at once after a success, as spent attempts: a new
    // attempt on the lane finds no free place until they have passed.
    bool fillLane(const QString &key, int steps) const
    {
        return superExec(QStringLiteral(R"(INSERT INTO "登录尝试" ("键", "槽", "时间", "成功", "尝试哈希", "种类", "已领")
SELECT k, p, clock_timestamp(), false, xelorin_crypto.gen_random_bytes(32), 'y', true
  FROM (SELECT ?::text AS k, ?::integer AS steps) AS a,
       LATERAL (SELECT xelorin_attempt_cell(clock_timestamp()) + n FROM generate_series(0, a.steps) AS n
                UNION ALL SELECT f FROM xelorin_attempt_free_places(a.k) AS f) AS places (p)
ON CONFLICT DO NOTHING)"),
                         {key, steps});
    }
    // An account with a known password and level, replaced if present.
    bool makeAccount(const QString &number, const QString &password, int level) const
    {
        return superExec(QStringLiteral(R"(INSERT INTO "用户表" ("用户号", "密码", "信誉度", "姓名")
VALUES (?, xelorin_crypto.crypt(?, xelorin_crypto.gen_salt('bf', 4)), ?, ?)
ON CONFLICT ("用户号") DO UPDATE SET "密码" = EXCLUDED."密码", "信誉度" = EXCLUDED."信誉度")"),
                         {number, password, level, QStringLiteral("测试用户")});
    }

private:
    void read(const QString &file)
    {
        QFile f(file);
        if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0 && !line.startsWith('#'))
                vars.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
        }
    }

    QMap<QString, QString> vars;
};

#define REQUIRE_CENTRAL(env)                                                                                           \
    do {                                                                                                               \
        if (!(env).available())                                                                                        \
            QSKIP("no central server: start one with scripts/central-server and set XELORIN_CENTRAL_ENV");             \
    } while (0)
