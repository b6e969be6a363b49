// The pooler in front of the central server, attacked as the client role would attack it: through the pooler,
// from sessions of its own beside the real clients. What one client sets stays in its own transaction, stalled
// log-ins lock nobody out, the pooler's own doors admit nobody from outside, transactions kept open, temporary
// files, memory and long statements are bounded, and the size of a call is bounded alike by the client, the
// pooler and the server.
#include "CentralTestEnv.h"
#include "OwnCentralServer.h"
#include "core/db/PgDriver.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <libpq-fe.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {
const QString TooLong = QStringLiteral("输入的内容超出了允许的长度");

// A client of its own (not the thread's kept connection): plain libpq, as any program could connect.
struct RawClient {
    PGconn *conn = nullptr;
    RawClient(const CentralTestEnv &env, const QString &user, const QString &password, int port)
    {
        const QByteArray host = env.get("HOST").toUtf8(), p = QByteArray::number(port), db = env.get("DB").toUtf8(),
                         u = user.toUtf8(), pw = password.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
        const char *values[] = {host.constData(), p.constData(), db.constData(), u.constData(),
                                pw.constData(),   "5",           nullptr};
        conn = PQconnectdbParams(keys, values, 0);
    }
    ~RawClient() { PQfinish(conn); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    bool ok() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    // The first value of the statement's answer, or the error text (its SQLSTATE in *state).
    QString value(const QString &sql, bool *good = nullptr, QString *state = nullptr)
    {
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        const bool rows = PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool done = rows || PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString v = rows && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                          : done                   ? QString()
                                                   : QString::fromUtf8(PQerrorMessage(conn));
        if (state)
            *state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        if (good)
            *good = done;
        return v;
    }
    // Waits up to ms for the other side to close the connection; true when it did.
    bool closedWithin(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (PQstatus(conn) == CONNECTION_OK && !deadline.hasExpired()) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            if (poll(&p, 1, int(std::min<qint64>(250, deadline.remainingTime()))) > 0)
                PQconsumeInput(conn); // reads the pooler's FATAL message and the end of the stream
        }
        return PQstatus(conn) != CONNECTION_OK;
    }
};

// A start-up packet of the protocol (version 3.0) for the user and database.
QByteArray startupPacket(const QByteArray &user, const QByteArray &database)
{
    QByteArray body("\x00\x03\x00\x00", 4);
    for (const QByteArray &part : {QByteArray("user"), user, QByteArray("database"), database})
        body += part + '\0';
    body += '\0';
    const quint32 n = quint32(body.size() + 4);
    return QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n) + body;
}

void raiseFileLimit(rlim_t wanted)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The upload of a question with one argument set: the largest call the program makes.
const int QuestionArguments = 32;
QString questionUpload()
{
    QStringList marks;
    for (int i = 0; i < QuestionArguments; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral(R"(SELECT "ShangChuan_ShiTi"(%1))").arg(marks.join(QStringLiteral(", ")));
}
const int QuestionText = 16, Picture = 19;
} // namespace

class TestCentralPooler : public QObject {
    Q_OBJECT
    CentralTestEnv env;

    // A server of its own for what the logins change of themselves (their settings, a notification queue held,
    // the log, an upgrade), which would meet other tests' sessions on the shared one.
    std::unique_ptr<OwnCentralServer> own;
    const CentralTestEnv &guarded()
    {
        if (!own) {
            own = std::make_unique<OwnCentralServer>("guarded");
            if (!own->start())
                qWarning("the test's own central server did not start");
        }
        return own->env;
    }

    RawClient client() const { return RawClient(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port()); }
    int port() const { return env.get("PORT").toInt(); }
    bool pooled() const { return env.serverPort() != port(); }

private slots:
    void initTestCase()
    {
        if (env.available() && !pooled())
            QSKIP("the central server has no pooler in front");
    }

    void cleanupTestCase() { own.reset(); }

    // A setting, a cursor held open, a prepared statement or a LISTEN of one client stays on the server session
    // it ran on; the pooler resets that session after the transaction, so the next clients on it, who share it,
    // find the logins' own settings.
    void nothingASessionSetsReachesTheNextClient_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("statement bound") << "SET statement_timeout = 0"
                                         << "SELECT current_setting('statement_timeout')"
                                         << "15s";
        QTest::newRow("idle transaction bound") << "SET idle_in_transaction_session_timeout = 0"
                                                << "SELECT current_setting('idle_in_transaction_session_timeout')"
                                                << "2s";
        QTest::newRow("closed client check") << "SET client_connection_check_interval = 0"
                                             << "SELECT current_setting('client_connection_check_interval')"
                                             << "2s";
        QTest::newRow("date style") << "SET DateStyle = 'German'"
                                    << "SELECT current_setting('DateStyle')"
                                    << "ISO, MDY";
        QTest::newRow("search path, by function") << "SELECT set_config('search_path', 'pg_temp', false)"
                                                  << "SELECT current_setting('search_path')"
                                                  << "\"$user\", public";
        QTest::newRow("isolation") << "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"
                                   << "SELECT current_setting('default_transaction_isolation')"
                                   << "read committed";
        QTest::newRow("cursor held open") << "DECLARE held CURSOR WITH HOLD FOR SELECT 1"
                                          << "SELECT count(*) FROM pg_cursors"
                                          << "0";
        QTest::newRow("prepared statement") << "PREPARE kept AS SELECT 1"
                                            << "SELECT count(*) FROM pg_prepared_statements"
                                            << "0";
        QTest::newRow("listening") << "LISTEN xelorin_channel"
                                   << "SELECT count(*) FROM pg_listening_channels()"
                                   << "0";
    }

    void nothingASessionSetsReachesTheNextClient()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, set);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        RawClient hostile = client(), next = client();
        QVERIFY(hostile.ok() && next.ok());
        for (int round = 0; round < 5; ++round) {
            bool done = false;
            const QString error = hostile.value(set, &done);
            QVERIFY2(done, qPrintable(error));
            // The server session just given back is the first the pooler hands out again.
            QCOMPARE(next.value(check), expected);
        }
    }

    // Hundreds of connections that send a log-in and never answer the password challenge, beside a class of idle
    // clients, while a new examinee, the console and the superuser each get in and are answered within a second.
    void stalledLogInsLockNobodyOut()
    {
        REQUIRE_CENTRAL(env);
        raiseFileLimit(2048);
        const QByteArray startup = startupPacket(env.get("CLIENT_USER").toUtf8(), env.get("DB").toUtf8());
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < 400; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(env.get("HOST"), quint16(port()));
            QVERIFY(s->waitForConnected(5000));
            s->write(startup);
            QVERIFY(s->waitForBytesWritten(5000));
            stalled.push_back(std::move(s));
        }
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 340; ++i) {
            idle.push_back(
                std::make_unique<RawClient>(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port()));
            QVERIFY2(idle.back()->ok(), qPrintable(QString::fromUtf8(PQerrorMessage(idle.back()->conn))));
        }
        struct Who {
            const char *name;
            QString user, password;
            int port;
        };
        const Who who[] = {{"new client", env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port()},
                           {"console", env.get("CONSOLE_USER"), env.get("CONSOLE_CODE"), port()},
                           {"superuser", env.get("SUPER_USER"), env.get("SUPER_PASSWORD"), env.serverPort()}};
        for (const Who &w : who) {
            QElapsedTimer timer;
            timer.start();
            RawClient c(env, w.user, w.password, w.port);
            const QString answer = c.ok() ? c.value(QStringLiteral(R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())"))
                                          : QString::fromUtf8(PQerrorMessage(c.conn));
            const qint64 ms = timer.elapsed();
            QVERIFY2(c.ok() && answer == QLatin1String("1"),
                     qPrintable(QLatin1String(w.name) + QLatin1String(": ") + answer));
            QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(w.name)).arg(ms)));
        }
    }

    // The pooler serves the system's database only: a log-in to any other name (its own admin database above all,
    // or the server's standard ones), with any user and password, the client role's public one included, is
    // refused within seconds.
    void otherDatabasesAreRefused_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user"); // a variable's name, or the user itself
        QTest::addColumn<QString>("password");
        for (const char *database : {"pgbouncer", "postgres", "template1", "xelorin_no_such"}) {
            QTest::addRow("%s, client role", database) << database << "CLIENT_USER"
                                                       << "CLIENT_PASSWORD";
            QTest::addRow("%s, console", database) << database << "CONSOLE_USER"
                                                   << "CONSOLE_CODE";
            QTest::addRow("%s, pgbouncer", database) << database << "pgbouncer"
                                                     << "";
            QTest::addRow("%s, unknown user", database) << database << "xelorin_nobody"
                                                        << "x";
        }
    }

    void otherDatabasesAreRefused()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const QString name = user.contains(QLatin1String("_USER")) ? env.get(user.toLatin1().constData()) : user;
        const QString pw = password.contains(QLatin1String("_")) ? env.get(password.toLatin1().constData()) : password;
        const QByteArray host = env.get("HOST").toUtf8(), p = QByteArray::number(port()), db = database.toUtf8(),
                         u = name.toUtf8(), pwd = pw.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
        const char *values[] = {host.constData(), p.constData(), db.constData(), u.constData(),
                                pwd.constData(),  "30",          nullptr};
        QElapsedTimer timer;
        timer.start();
        PGconn *c = PQconnectdbParams(keys, values, 0);
        const bool in = PQstatus(c) == CONNECTION_OK;
        const QString why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        QVERIFY2(!in, "admitted");
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms: %2").arg(timer.elapsed()).arg(why)));
    }

    // Log-ins to other databases that stall in the password exchange (a start-up packet, then nothing) are closed by
    // the pooler like any stalled log-in, so their slots come back; while they wait, a client still gets in.
    void stalledLogInsToOtherDatabasesAreClosed()
    {
        REQUIRE_CENTRAL(env);
        raiseFileLimit(2048);
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (const char *database : {"pgbouncer", "postgres", "xelorin_no_such"})
            for (const QString &user : {env.get("CLIENT_USER"), QStringLiteral("pgbouncer"), QStringLiteral("nobody")})
                for (int i = 0; i < 20; ++i) {
                    auto s = std::make_unique<QTcpSocket>();
                    s->connectToHost(env.get("HOST"), quint16(port()));
                    QVERIFY(s->waitForConnected(5000));
                    s->write(startupPacket(user.toUtf8(), database));
                    QVERIFY(s->waitForBytesWritten(5000));
                    s->setProperty("what", QStringLiteral("%1/%2").arg(QLatin1String(database), user));
                    stalled.push_back(std::move(s));
                }
        RawClient c = client();
        QVERIFY2(c.ok(), qPrintable(QString::fromUtf8(PQerrorMessage(c.conn))));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())")), QStringLiteral("1"));
        QDeadlineTimer deadline(30000);
        for (auto &s : stalled) {
            while (s->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
                s->waitForDisconnected(int(std::min<qint64>(1000, deadline.remainingTime())));
            QVERIFY2(s->state() == QAbstractSocket::UnconnectedState,
                     qPrintable(s->property("what").toString() + QLatin1String(" still open")));
        }
    }

    // The pooler's admin console is reached from the server's machine, through the script (over the pooler's own
    // socket, as the account the pooler runs as); over TCP it admits nobody (above).
    void theAdministratorReachesThePoolersConsoleOnTheMachine()
    {
        REQUIRE_CENTRAL(env);
        const QString envFile = qEnvironmentVariable("XELORIN_CENTRAL_ENV");
        const QString source = qEnvironmentVariable("XELORIN_SOURCE_DIR");
        if (envFile.isEmpty() || source.isEmpty())
            QSKIP("needs XELORIN_CENTRAL_ENV (a server of scripts/central-server) and XELORIN_SOURCE_DIR");
        QProcess p;
        p.start(QStringLiteral("bash"), {source + QStringLiteral("/scripts/central-server"), QStringLiteral("pooler"),
                                         QStringLiteral("--port"), env.get("PORT"), QStringLiteral("--dir"),
                                         QFileInfo(envFile).absolutePath(), QStringLiteral("SHOW POOLS")});
        QVERIFY(p.waitForFinished(60000));
        const QString output = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
        QVERIFY2(output.contains(env.get("DB")) && output.contains(env.get("CLIENT_USER")), qPrintable(output));
    }

    // The warm-up the pooler runs on each server session it opens may be called by any client: it writes nothing
    // (its transaction never gets an ID, which any write, lock of a row or sequence step would give it) and tells
    // nothing.
    void theWarmUpWritesNothing()
    {
        REQUIRE_CENTRAL(env);
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        bool done = false;
        QString error = hostile.value(QStringLiteral("BEGIN"), &done);
        QVERIFY2(done, qPrintable(error));
        for (int round = 0; round < 3; ++round) {
            error = hostile.value(QStringLiteral("SELECT xelorin_warm()"), &done);
            QVERIFY2(done, qPrintable(error));
        }
        // (The client role may not ask for its transaction's ID: the server's own view of its session tells; other
        // tests' clients may be in a transaction of their own meanwhile.)
        const QString pid = hostile.value(QStringLiteral("SELECT pg_backend_pid()"), &done);
        QVERIFY2(done, qPrintable(pid));
        QCOMPARE(env.superValue(QStringLiteral("SELECT state || ' ' || (backend_xid IS NULL)::text FROM "
                                               "pg_stat_activity WHERE pid = ?::integer AND usename = ?"),
                                {pid, env.get("CLIENT_USER")})
                     .toString(),
                 QStringLiteral("idle in transaction true"));
        hostile.value(QStringLiteral("COMMIT"), &done);
        QVERIFY(done);
    }

    // A client may end the server session its call runs on (exit_on_error and an error; PostgreSQL cannot forbid the
    // setting), and the pooler drops its connection with it. While hostile clients do so over and over, log-ins go one
    // at a time at a pace (the look-up waits), and a client already connected keeps being served: none of its calls
    // fails, a new client still gets in and is served, and the killers themselves get in again.
    void sessionsEndedAtWillLeaveTheOthersServed_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("sessions ended") << QString();
        // Each new session that began with settings a login gave itself ends at once (session_guard).
        QTest::newRow("sessions ended after the login's settings changed") << "ALTER ROLE qrx SET work_mem = '64kB'";
    }

    void sessionsEndedAtWillLeaveTheOthersServed()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, before);
        // Sessions dying young change what the whole server does (its log-ins are paced for a while): on a server
        // of its own, so that the log-ins and held transactions of other tests meet neither the pace nor the churn.
        OwnCentralServer own("churn");
        QVERIFY(own.start());
        const CentralTestEnv &e = own.env;
        const auto client = [&e] {
            return RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        RawClient honest = client();
        QVERIFY(honest.ok());
        std::atomic<bool> stop{false};
        std::atomic<int> ended{0}, refused{0};
        std::vector<std::thread> killers;
        for (int k = 0; k < 8; ++k)
            killers.emplace_back([&] {
                while (!stop) {
                    RawClient hostile = client();
                    if (!hostile.ok()) {
                        ++refused;
                        continue;
                    }
                    bool done = true;
                    if (!before.isEmpty())
                        hostile.value(before);
                    hostile.value(QStringLiteral("SET exit_on_error = on; SELECT 1/0"), &done);
                    if (!done && PQstatus(hostile.conn) != CONNECTION_OK)
                        ++ended;
                }
            });
        QStringList failures;
        bool paced = false;
        QDeadlineTimer churn(8000);
        while (!churn.hasExpired() && !(paced && ended >= 30)) {
            bool done = false;
            const QString v = honest.value(QStringLiteral(R"(SELECT count(*) FROM "KsKaoTi"(NULL, 0))"), &done);
            if (!done || v != QLatin1String("0"))
                failures << v;
            paced = paced || e.superValue(QStringLiteral("SELECT xelorin_login_pause() > 0")).toBool();
            QThread::msleep(50);
        }
        RawClient newcomer = client();
        const QString version = newcomer.value(QStringLiteral(R"(SELECT count(*) FROM "ReadVb6SqlVersion"())"));
        stop = true;
        for (std::thread &t : killers)
            t.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(newcomer.ok(), PQerrorMessage(newcomer.conn));
        QCOMPARE(version, QStringLiteral("1"));
        QVERIFY2(paced, "log-ins were not paced while sessions died young");
        QVERIFY2(ended >= 11, qPrintable(QString::number(ended)));
        // (On a busy machine a killer's log-in can pass the pooler's log-in timeout now and then: that is the pace
        // working, not a client refused for good.)
        QVERIFY2(refused < ended, qPrintable(QStringLiteral("%1 refused, %2 ended").arg(refused).arg(ended)));
        // Every session serves with the login's own settings (one that began with others ends at its first reset).
        for (int i = 0; i < 25; ++i)
            QCOMPARE(client().value(QStringLiteral("SELECT current_setting('work_mem')")), QStringLiteral("4MB"));
    }

    // A transaction left open and idle loses its connection within a second or two, whatever the client set for
    // itself (the program's own calls never leave one open), so it holds no server session the class waits for.
    void anIdleTransactionLosesItsConnection()
    {
        REQUIRE_CENTRAL(env);
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        bool done = false;
        const QString error =
            hostile.value(QStringLiteral("BEGIN; SET LOCAL idle_in_transaction_session_timeout = 0; SELECT 1"), &done);
        QVERIFY2(done, qPrintable(error));
        QCOMPARE(PQtransactionStatus(hostile.conn), PQTRANS_INTRANS);
        QVERIFY2(hostile.closedWithin(6000), "the idle transaction was left open");
        RawClient next = client();
        QCOMPARE(next.value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
    }

    // A transaction kept open without ever being idle in the pooler's eyes (a pipeline of calls never ended by a
    // Sync, a new call every few seconds) is ended once it lasts longer than any call of the client role can.
    void aTransactionThatNeverEndsIsEnded()
    {
        REQUIRE_CENTRAL(env);
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        QVERIFY(PQenterPipelineMode(hostile.conn));
        QElapsedTimer timer;
        timer.start();
        bool open = true;
        while (open && timer.elapsed() < 60000) {
            QVERIFY(PQsendQueryParams(hostile.conn, "SELECT 1", 0, nullptr, nullptr, nullptr, nullptr, 0));
            QVERIFY(PQsendFlushRequest(hostile.conn));
            PQflush(hostile.conn);
            open = !hostile.closedWithin(3000);
        }
        QVERIFY2(!open, "the pipeline kept its server session for a minute");
    }

    // One session cannot take more than its bound of private memory, whatever it sets for itself: the statement
    // fails with "out of memory" and the session goes on; the server does not restart and another client is
    // answered meanwhile.
    void aSessionsMemoryIsBounded_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("hash aggregate, work_mem 4 GB")
            << "SELECT count(*) FROM (SELECT g, count(*) FROM generate_series(1, 50000000) AS g GROUP BY g) AS s";
        QTest::newRow("text of a gigabyte") << "SELECT length(repeat('x', 1000000000))";
        QTest::newRow("texts of 600 MB, one after the other")
            << "SELECT length(repeat('x', 600000000) || repeat('y', 600000000))";
    }

    void aSessionsMemoryIsBounded()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, statement);
        const QVariant started = env.superValue(QStringLiteral("SELECT pg_postmaster_start_time()::text"));
        QVERIFY(started.isValid());
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        std::atomic<bool> running{true};
        std::atomic<int> answered{0}, failed{0};
        QThread *other = QThread::create([&] {
            RawClient c = client();
            while (running) {
                (c.value(QStringLiteral(R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())")) == QLatin1String("1")
                     ? answered
                     : failed)++;
                QThread::msleep(50);
            }
        });
        other->start();
        QTRY_VERIFY_WITH_TIMEOUT(answered > 0 || failed > 0, 30000);
        bool done = true;
        QString state;
        const QString error = hostile.value(
            QStringLiteral("BEGIN; SET LOCAL work_mem = '4GB'; SET LOCAL statement_timeout = 0; %1").arg(statement),
            &done, &state);
        // Ended at once: a transaction left idle (aborted or not) loses its connection after a second.
        hostile.value(QStringLiteral("ROLLBACK"));
        const int before = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered > before || failed > 0, 30000);
        running = false;
        other->wait();
        delete other;
        QVERIFY2(!done, "the statement ran");
        QVERIFY2(state == QLatin1String("53200"), qPrintable(state + QLatin1Char(' ') + error));
        QVERIFY(hostile.ok());
        QCOMPARE(hostile.value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1 answered, %2 failed").arg(answered).arg(failed)));
        QCOMPARE(env.superValue(QStringLiteral("SELECT pg_postmaster_start_time()::text")), started);
    }

    // Temporary files are bounded for the client role (a sort spilled to disk), and it cannot lift the bound.
    void temporaryFilesAreBounded()
    {
        REQUIRE_CENTRAL(env);
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        bool done = true;
        QString error = hostile.value(QStringLiteral("SET temp_file_limit = -1"), &done);
        QVERIFY(!done);
        QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
        error = hostile.value(QStringLiteral("SELECT count(*) FROM (SELECT repeat(md5(g::text), 40) AS t FROM "
                                             "generate_series(1, 250000) AS g ORDER BY 1) AS s"),
                              &done);
        QVERIFY(!done);
        QVERIFY2(error.contains(QLatin1String("temp_file_limit")), qPrintable(error));
    }

    // A statement that runs on after the client lifted its own bounds, the server's check for a closed client
    // included, is cut by the pooler, and the server ends it (by the check, or else by the script's sentinel a
    // few seconds later): it holds no core and no server session afterwards.
    void aStatementWithoutBoundsIsStopped()
    {
        REQUIRE_CENTRAL(env);
        RawClient hostile = client();
        QVERIFY(hostile.ok());
        const QString marker = QStringLiteral("xelorin_unbounded_%1").arg(QCoreApplication::applicationPid());
        QElapsedTimer timer;
        timer.start();
        bool done = true;
        const QString error =
            hostile.value(QStringLiteral("SET statement_timeout = 0; SET client_connection_check_interval = 0; "
                                         "SELECT count(*) AS %1 FROM (SELECT generate_series(1, 100000000000)) AS s")
                              .arg(marker),
                          &done);
        QVERIFY(!done);
        QVERIFY2(timer.elapsed() < 90000, qPrintable(error));
        int running = -1;
        for (int i = 0; i < 100 && running != 0; ++i) {
            running = env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE ? AND "
                                                    "state = 'active' AND pid <> pg_backend_pid()"),
                                     {QLatin1Char('%') + marker + QLatin1Char('%')})
                          .toInt();
            if (running)
                QTest::qWait(200);
        }
        QCOMPARE(running, 0);
    }

    // A value the server refuses as too long still reaches it (22001, not a dropped connection); a call above
    // the pooler's bound is refused by the client before it is sent, its connection stays usable, and one that
    // another program sends loses its connection rather than reaching the server.
    void callSizesAgreeWithTheServersRefusals_data()
    {
        QTest::addColumn<int>("argument");
        QTest::addColumn<int>("size");
        QTest::newRow("question text, a character too many") << QuestionText << 262145;
        QTest::newRow("question text of a megabyte") << QuestionText << 1100000;
        QTest::newRow("picture, a byte too many") << Picture << 307201;
        QTest::newRow("picture of 3.5 MB") << Picture << 3500000;
        QTest::newRow("picture above the bound") << Picture << int(PgDriver::MaxCallBytes) + 1;
    }

    void callSizesAgreeWithTheServersRefusals()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(int, argument);
        QFETCH(int, size);
        QVariantList values;
        for (int i = 0; i < QuestionArguments; ++i)
            values << QVariant();
        values[0] = QStringLiteral("Hwo");
        values[1] = QStringLiteral("no-token");
        values[argument] = argument == Picture ? QVariant(QByteArray(size, 'p')) : QVariant(QString(size, u'x'));
        CentralDb db(env.client());
        QVERIFY(!db.exec(questionUpload(), values));
        QCOMPARE(db.sqlState(), QStringLiteral("22001"));
        QVERIFY2(db.errorText().contains(TooLong), qPrintable(db.errorText().left(300)));
        QVERIFY2(db.exec(QStringLiteral("SELECT 1")), qPrintable(db.errorText()));
    }

    void aCallAboveThePoolersBoundLosesItsConnection()
    {
        REQUIRE_CENTRAL(env);
        RawClient other = client();
        QVERIFY(other.ok());
        const QByteArray big(int(PgDriver::MaxCallBytes) + 128 * 1024, 'x');
        const char *values[] = {big.constData()};
        const int lengths[] = {int(big.size())};
        PGresult *r = PQexecParams(other.conn, "SELECT length($1::text)", 1, nullptr, values, lengths, nullptr, 0);
        const bool failed = PQresultStatus(r) != PGRES_TUPLES_OK;
        PQclear(r);
        QVERIFY(failed);
        QVERIFY(PQstatus(other.conn) != CONNECTION_OK);
    }

    // The pooler's machinery is no way round it: the two logins and the pooler's own are refused on the server's
    // own port, and the verifiers' look-up is closed to the client role.
    void theLoginsComeOnlyThroughThePooler_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("direct");
        QTest::newRow("client role on the server's port") << "CLIENT_USER" << true;
        QTest::newRow("console on the server's port") << "CONSOLE_USER" << true;
        QTest::newRow("the pooler's login on the server's port") << "qrx_pooler" << true;
    }

    void theLoginsComeOnlyThroughThePooler()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, user);
        QFETCH(bool, direct);
        const bool own = user.startsWith(QLatin1String("qrx_"));
        const QString name = own ? user : env.get(user.toLatin1().constData());
        const QString password = own                     ? QStringLiteral("any")
                                 : user == "CLIENT_USER" ? env.get("CLIENT_PASSWORD")
                                                         : env.get("CONSOLE_CODE");
        RawClient c(env, name, password, direct ? env.serverPort() : port());
        QVERIFY(!c.ok());

        RawClient hostile = client();
        bool done = true;
        for (const QString &sql :
             {QStringLiteral("SELECT * FROM xelorin_pooler.lookup('qrx_console')"),
              QStringLiteral("SELECT xelorin_pooler.session_age()"), QStringLiteral("SELECT xelorin_login_pause()")}) {
            const QString error = hostile.value(sql, &done);
            QVERIFY2(!done, qPrintable(sql));
            QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
        }
    }

    // PostgreSQL lets any role change its own password and validity and give itself settings for its later
    // sessions, and the two logins' passwords are known to their clients: the server refuses ALTER ROLE in every
    // form to a role that is no superuser, and nothing of the two logins changes.
    void aLoginCannotChangeItsRole_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("change");
        QTest::newRow("a library to load at log-in") << "CLIENT"
                                                     << "ALTER ROLE qrx SET local_preload_libraries = 'nosuchlib'";
        QTest::newRow("read-only sessions") << "CLIENT"
                                            << "ALTER ROLE qrx SET default_transaction_read_only = on";
        QTest::newRow("in this database only")
            << "CLIENT"
            << "ALTER ROLE qrx IN DATABASE \"%1\" SET default_transaction_read_only = on";
        QTest::newRow("its settings reset") << "CLIENT"
                                            << "ALTER ROLE qrx RESET ALL";
        QTest::newRow("one setting reset in this database")
            << "CLIENT"
            << "ALTER ROLE qrx IN DATABASE \"%1\" RESET statement_timeout";
        QTest::newRow("its password") << "CLIENT"
                                      << "ALTER ROLE qrx PASSWORD 'chosen-by-one-client'";
        QTest::newRow("from a function") << "CLIENT"
                                         << "DO $$BEGIN EXECUTE 'ALTER ROLE qrx SET statement_timeout = 1'; END$$";
        QTest::newRow("the console's library at log-in")
            << "CONSOLE"
            << "ALTER ROLE qrx_console SET local_preload_libraries = 'nosuchlib'";
        QTest::newRow("the console's settings reset") << "CONSOLE"
                                                      << "ALTER ROLE qrx_console RESET ALL";
        QTest::newRow("the console's password") << "CONSOLE"
                                                << "ALTER ROLE qrx_console PASSWORD 'chosen-by-one-user'";
        // A role an administrator made, which may manage roles, on the server's own port: no superuser either.
        QTest::newRow("a role that manages roles, on the client role")
            << "ROLE_ADMIN"
            << "ALTER ROLE qrx SET local_preload_libraries = 'nosuchlib'";
        QTest::newRow("a role that manages roles, an ended validity") << "ROLE_ADMIN"
                                                                      << "ALTER USER qrx VALID UNTIL '2000-01-01'";
        QTest::newRow("a role that manages roles, on the console") << "ROLE_ADMIN"
                                                                   << "ALTER ROLE qrx_console NOLOGIN";
    }

    void aLoginCannotChangeItsRole()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, user);
        QFETCH(QString, change);
        const CentralTestEnv &e = guarded();
        const QString roleAdmin = QStringLiteral("xelorin_role_admin");
        const QString roleAdminPassword = QStringLiteral("role-admin-3873");
        if (user == QLatin1String("ROLE_ADMIN"))
            QVERIFY(
                e.superExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                                           "CREATE ROLE %1 LOGIN CREATEROLE PASSWORD '%2'; END IF; END$$")
                                .arg(roleAdmin, roleAdminPassword)) &&
                e.superExec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(e.get("DB"), roleAdmin)));
        const auto roles = [&e] {
            return e
                .superValue(QStringLiteral(
                    "SELECT string_agg(concat_ws(' ', a.rolname, a.rolcanlogin, a.rolpassword, a.rolvaliduntil, "
                    "a.rolconnlimit, s.setdatabase, s.setconfig::text), E'\\n' ORDER BY a.rolname, s.setdatabase) "
                    "FROM pg_authid AS a LEFT JOIN pg_db_role_setting AS s ON s.setrole = a.oid "
                    "WHERE a.rolname IN ('qrx', 'qrx_console')"))
                .toString();
        };
        const QString before = roles();
        QVERIFY(!before.isEmpty());
        {
            RawClient hostile =
                user == QLatin1String("ROLE_ADMIN")
                    ? RawClient(e, roleAdmin, roleAdminPassword, e.serverPort())
                    : RawClient(e, e.get((user + QLatin1String("_USER")).toLatin1().constData()),
                                e.get(user == QLatin1String("CLIENT") ? "CLIENT_PASSWORD" : "CONSOLE_CODE"),
                                e.get("PORT").toInt());
            QVERIFY2(hostile.ok(), PQerrorMessage(hostile.conn));
            bool done = true;
            QString state;
            const QString error =
                hostile.value(change.contains(QLatin1String("%1")) ? change.arg(e.get("DB")) : change, &done, &state);
            QVERIFY2(!done, "the change was made");
            QCOMPARE(state, QStringLiteral("42501"));
            QVERIFY2(error.contains(QLatin1String("permission denied to change settings of role")), qPrintable(error));
        }
        QCOMPARE(roles(), before);
    }

    // A client that gives the client role a library to load at log-in while others end their server sessions at
    // will, so that the pooler keeps opening new ones: the other clients' calls are all served (the server refuses
    // the setting; were it taken, every new server session would fail at log-in and the pool would run dry).
    void aLibraryToLoadAtLogInDrainsNoPool()
    {
        REQUIRE_CENTRAL(env);
        OwnCentralServer own("drain");
        QVERIFY(own.start());
        const CentralTestEnv &e = own.env;
        const auto client = [&e] {
            return RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        std::atomic<bool> stop{false};
        std::vector<std::thread> hostiles;
        hostiles.emplace_back([&] {
            while (!stop) {
                RawClient setter = client();
                while (!stop && setter.ok()) {
                    setter.value(QStringLiteral("ALTER ROLE qrx SET local_preload_libraries = 'nosuchlib'"));
                    QThread::msleep(200);
                }
                QThread::msleep(50);
            }
        });
        for (int k = 0; k < 3; ++k)
            hostiles.emplace_back([&] {
                while (!stop) {
                    RawClient killer = client();
                    if (killer.ok())
                        killer.value(QStringLiteral("SET exit_on_error = on; SELECT 1/0"));
                    else
                        QThread::msleep(50);
                }
            });
        QStringList failures;
        int calls = 0;
        auto honest =
            std::make_unique<RawClient>(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (!honest->ok()) {
                failures << QStringLiteral("log-in: ") + QString::fromUtf8(PQerrorMessage(honest->conn));
                honest = std::make_unique<RawClient>(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"),
                                                     e.get("PORT").toInt());
                continue;
            }
            bool done = false;
            const QString v = honest->value(QStringLiteral(R"(SELECT count(*) FROM "KsKaoTi"(NULL, 0))"), &done);
            ++calls;
            if (!done || v != QLatin1String("0"))
                failures << v;
            QThread::msleep(100);
        }
        stop = true;
        for (std::thread &t : hostiles)
            t.join();
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 failures in %2 calls:\n").arg(failures.size()).arg(calls) +
                            failures.join(QLatin1Char('\n'))));
        QVERIFY2(calls >= 50, qPrintable(QString::number(calls)));
    }

    // Should a change of the two logins' roles reach the server all the same (the server refuses it to them, above),
    // it reaches no client: the pooler checks the passwords the installer gave, and every new server session begins
    // with the installer's settings (or ends before any client meets it). Made after the pool's sessions were ended,
    // so that new ones begin.
    void whatALoginGivesItselfReachesNobody_data()
    {
        QTest::addColumn<bool>("console");
        QTest::addColumn<QString>("change");
        QTest::newRow("its password") << false << "ALTER ROLE qrx PASSWORD 'chosen-by-one-client'";
        QTest::newRow("read-only sessions") << false << "ALTER ROLE qrx SET default_transaction_read_only = on";
        QTest::newRow("a statement bound of a millisecond") << false << "ALTER ROLE qrx SET statement_timeout = 1";
        QTest::newRow("sessions that end when idle") << false << "ALTER ROLE qrx SET idle_session_timeout = 1";
        QTest::newRow("in this database only")
            << false << "ALTER ROLE qrx IN DATABASE \"%1\" SET default_transaction_read_only = on";
        QTest::newRow("the console's password") << true << "ALTER ROLE qrx_console PASSWORD 'chosen-by-one-user'";
        QTest::newRow("the console's sessions read-only")
            << true << "ALTER ROLE qrx_console SET default_transaction_read_only = on";
    }

    void whatALoginGivesItselfReachesNobody()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(bool, console);
        QFETCH(QString, change);
        const CentralTestEnv &e = guarded();
        const auto login = [&e, console] {
            return console ? RawClient(e, e.get("CONSOLE_USER"), e.get("CONSOLE_CODE"), e.get("PORT").toInt())
                           : RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        QVERIFY(e.superExec(change.contains(QLatin1String("%1")) ? change.arg(e.get("DB")) : change));
        for (int i = 0; i < 25; ++i) {
            RawClient ender = login();
            ender.value(QStringLiteral("SET exit_on_error = on; SELECT 1/0"));
        }
        const QString expected = console ? QStringLiteral("off 1min 0") : QStringLiteral("off 15s 0");
        for (int i = 0; i < 25; ++i) {
            RawClient next = login();
            QVERIFY2(next.ok(), PQerrorMessage(next.conn));
            QCOMPARE(next.value(QStringLiteral("SELECT current_setting('default_transaction_read_only') || ' ' || "
                                               "current_setting('statement_timeout') || ' ' || "
                                               "current_setting('idle_session_timeout')")),
                     expected);
            bool done = false;
            const QString error = next.value(QStringLiteral("SELECT public.xelorin_session_start()"), &done);
            QVERIFY2(done, qPrintable(error));
        }
    }

    // A server session that began with settings changed for its login ends after its first transaction, also when
    // another session's repair (or the sentinel's) put them back before its own guard looked: the guard forgets
    // only a mark older than its session, so the pooler's reset ends it, rather than keeping it with the changed
    // settings as its defaults for as long as it lives.
    void aSessionThatBeganWithChangedSettingsEnds()
    {
        REQUIRE_CENTRAL(env);
        const CentralTestEnv &e = guarded();
        // A session of the client role as the pooler opens one (over the server folder's socket).
        const auto serverSession = [&] {
            const QByteArray host = own->dir.toUtf8(), port = QByteArray::number(e.serverPort()),
                             db = e.get("DB").toUtf8(), user = e.get("CLIENT_USER").toUtf8();
            const char *keys[] = {"host", "port", "dbname", "user", nullptr};
            const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
            return PQconnectdbParams(keys, values, 0);
        };
        PGconn *began = nullptr;
        for (int attempt = 0; attempt < 5 && !began; ++attempt) {
            QVERIFY(e.superExec(QStringLiteral("ALTER ROLE qrx SET default_transaction_read_only = on")));
            PGconn *c = serverSession();
            PGresult *r = PQexec(c, "SHOW default_transaction_read_only");
            const bool changed = PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) == "on";
            PQclear(r);
            if (changed)
                began = c;
            else
                PQfinish(c); // the sentinel had put the settings back already
        }
        QVERIFY2(began && PQstatus(began) == CONNECTION_OK, began ? PQerrorMessage(began) : "no session began so");
        // Another's repair first, then this session's own start as the pooler runs it, and a transaction's reset.
        e.superValue(QStringLiteral("SELECT xelorin_guard.session_guard()"));
        for (const char *step : {"BEGIN; SET LOCAL transaction_read_only = off; SET LOCAL statement_timeout = 5000; "
                                 "SET LOCAL lock_timeout = 5000; SELECT xelorin_guard.session_guard(); COMMIT",
                                 "SELECT 1", "SELECT xelorin_guard.session_check()"})
            PQclear(PQexec(began, step));
        PGresult *r = PQexec(began, "SELECT 1");
        const bool ended = PQresultStatus(r) != PGRES_TUPLES_OK || PQstatus(began) != CONNECTION_OK;
        PQclear(r);
        PQfinish(began);
        QVERIFY2(ended, "the session that began with the changed settings goes on serving");
    }

    // The row of a login's settings held by another transaction (an administrator who changed them and keeps a
    // second change open; the logins themselves may not change a role) holds up neither a new session's guard nor
    // the sentinel: a guard that waited would fail, and its session would go to a client inside a failed
    // transaction, or not at all, while others end their sessions and the pool needs new ones. Every client is
    // served meanwhile, and the settings are put back once the row is free.
    void aHeldSettingsRowHoldsUpNobody()
    {
        REQUIRE_CENTRAL(env);
        const CentralTestEnv &e = guarded();
        const auto login = [&e] {
            return RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        const QString settings = QStringLiteral(
            "SELECT setconfig::text FROM pg_db_role_setting WHERE setrole = 'qrx'::regrole AND setdatabase = 0");
        const QString installed = e.superValue(settings).toString();
        RawClient holder(e, e.get("SUPER_USER"), e.get("SUPER_PASSWORD"), e.serverPort());
        QVERIFY2(holder.ok(), PQerrorMessage(holder.conn));
        bool done = false;
        const QString error = holder.value(QStringLiteral("ALTER ROLE qrx SET default_transaction_read_only = on; "
                                                          "COMMIT; BEGIN; ALTER ROLE qrx SET application_name = 'held'"),
                                           &done);
        QVERIFY2(done, qPrintable(error));
        QElapsedTimer held;
        held.start();
        std::atomic<bool> stop{false};
        std::vector<std::thread> killers;
        for (int k = 0; k < 3; ++k)
            killers.emplace_back([&] {
                while (!stop) {
                    RawClient hostile = login();
                    if (hostile.ok())
                        hostile.value(QStringLiteral("SET exit_on_error = on; SELECT 1/0"));
                    QThread::msleep(20);
                }
            });
        QStringList failures;
        int calls = 0;
        while (held.elapsed() < 10000) {
            RawClient client = login();
            bool good = client.ok();
            const QString v = good ? client.value(QStringLiteral("SELECT public.xelorin_session_start()"), &good)
                                   : QString::fromUtf8(PQerrorMessage(client.conn));
            ++calls;
            if (!good)
                failures << QStringLiteral("%1 ms: %2").arg(held.elapsed()).arg(v.trimmed());
            QThread::msleep(100);
        }
        stop = true;
        for (std::thread &t : killers)
            t.join();
        holder.value(QStringLiteral("ROLLBACK"));
        QVERIFY2(failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 calls failed:\n").arg(failures.size()).arg(calls)
                            + failures.join(QLatin1Char('\n'))));
        QDeadlineTimer repaired(6000);
        while (e.superValue(settings).toString() != installed && !repaired.hasExpired())
            QThread::msleep(200);
        QCOMPARE(e.superValue(settings).toString(), installed);
    }

    // What the logins send is anybody's, and an error repeats it: none of it reaches the server's log.
    void theLogKeepsNothingTheLoginsSend()
    {
        REQUIRE_CENTRAL(env);
        const CentralTestEnv &e = guarded();
        const QFileInfo log(own->dir + QStringLiteral("/server.log"));
        QVERIFY(log.exists());
        const qint64 before = log.size();
        RawClient hostile(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        QVERIFY(hostile.ok());
        hostile.value(QStringLiteral("DO $$ BEGIN FOR i IN 1..4 LOOP RAISE LOG '%', repeat('x', 1000000); END LOOP; "
                                     "END $$"));
        hostile.value(QStringLiteral("SELECT repeat('y', 1000000)::integer"));
        hostile.value(QStringLiteral("SELECT repeat('w', 1000000) || 1/0"));
        hostile.value(QStringLiteral("SET exit_on_error = on; SELECT repeat('z', 1000000)::integer"));
        QThread::msleep(300);
        QVERIFY2(QFileInfo(log.filePath()).size() - before < 100000,
                 qPrintable(QString::number(QFileInfo(log.filePath()).size() - before)));
    }

    // A listener that keeps its transaction open holds every later notification on disk; it is ended within a few
    // seconds once they pile up, and their room comes back.
    void aListenerHoldsTheNotificationQueueBriefly()
    {
        REQUIRE_CENTRAL(env);
        const CentralTestEnv &e = guarded();
        const auto login = [&e] {
            return RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        RawClient listener = login(), notifier = login();
        QVERIFY(listener.ok() && notifier.ok());
        bool done = false;
        // LISTEN takes effect when its transaction commits; the next one is kept open.
        QString error = listener.value(QStringLiteral("LISTEN xelorin_flood; COMMIT; BEGIN; SELECT 1"), &done);
        QVERIFY2(done, qPrintable(error));
        QCOMPARE(PQtransactionStatus(listener.conn), PQTRANS_INTRANS);
        std::atomic<bool> stop{false};
        std::thread busy([&] { // never idle in the pooler's eyes
            QElapsedTimer held;
            held.start();
            while (!stop && PQstatus(listener.conn) == CONNECTION_OK && held.elapsed() < 30000) {
                listener.value(QStringLiteral("SELECT 1"));
                QThread::msleep(300);
            }
        });
        error = notifier.value(QStringLiteral("SELECT count(pg_notify('xelorin_flood', repeat('n', 7900) || g)) "
                                              "FROM generate_series(1, 3000) AS g"),
                               &done);
        QElapsedTimer held;
        held.start();
        const double usage = e.superValue(QStringLiteral("SELECT pg_notification_queue_usage()")).toDouble();
        const bool listening = PQstatus(listener.conn) == CONNECTION_OK;
        busy.join();
        QVERIFY2(done, qPrintable(error));
        QVERIFY2(listening && usage > 0.001, qPrintable(QString::number(usage)));
        QVERIFY2(held.elapsed() < 10000, qPrintable(QString::number(held.elapsed())));
        QDeadlineTimer freed(10000);
        while (e.superValue(QStringLiteral("SELECT pg_notification_queue_usage()")).toDouble() > 0 && !freed.hasExpired())
            QThread::msleep(200);
        QCOMPARE(e.superValue(QStringLiteral("SELECT pg_notification_queue_usage()")).toDouble(), 0.0);
    }

    // An upgrade run on a live server (the installer again, as after a change of the server's time zone) is not
    // stopped by a client that keeps a transaction open on a table it changes, and the clients go on after it.
    void anUpgradeEndsATransactionThatHoldsItsTables()
    {
        REQUIRE_CENTRAL(env);
        const CentralTestEnv &e = guarded();
        const auto login = [&e] {
            return RawClient(e, e.get("CLIENT_USER"), e.get("CLIENT_PASSWORD"), e.get("PORT").toInt());
        };
        RawClient holder = login();
        QVERIFY(holder.ok());
        bool done = false;
        const QString error = holder.value(QStringLiteral(R"(BEGIN; SELECT count(*) FROM "考生表")"), &done);
        QVERIFY2(done, qPrintable(error));
        std::atomic<bool> stop{false};
        std::thread busy([&] { // never idle in the pooler's eyes
            while (!stop && PQstatus(holder.conn) == CONNECTION_OK) {
                holder.value(QStringLiteral("SELECT 1"));
                QThread::msleep(300);
            }
        });
        QThread::msleep(1200);
        QProcess p;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert(QStringLiteral("PGPASSWORD"), e.get("SUPER_PASSWORD"));
        p.setProcessEnvironment(pe);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString fixed = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
        p.start(QFileInfo::exists(fixed) ? fixed : QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("--single-transaction"), QStringLiteral("-h"), e.get("HOST"), QStringLiteral("-p"),
                 QString::number(e.serverPort()), QStringLiteral("-U"), e.get("SUPER_USER"), QStringLiteral("-d"),
                 e.get("DB"), QStringLiteral("-f"),
                 qEnvironmentVariable("XELORIN_SOURCE_DIR") + QStringLiteral("/sql/central/install.sql"),
                 QStringLiteral("-v"), QStringLiteral("upgrade=yes"), QStringLiteral("-v"),
                 QStringLiteral("client_password="), QStringLiteral("-v"), QStringLiteral("console_password=")});
        const bool finished = p.waitForFinished(120000);
        stop = true;
        busy.join();
        QVERIFY(finished);
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
        QVERIFY(holder.closedWithin(5000)); // (libpq sees the end only once it reads again)
        RawClient next = login();
        QVERIFY2(next.ok(), PQerrorMessage(next.conn));
        QCOMPARE(next.value(QStringLiteral(R"(SELECT count(*) FROM "ReadVb6SqlVersion"())")), QStringLiteral("1"));
    }

    // The pooler's refusal of a wrong password is a refused log-in, as the server's is.
    void aWrongPasswordIsALogInRefusal_data()
    {
        QTest::addColumn<bool>("console");
        QTest::newRow("client role") << false;
        QTest::newRow("console") << true;
    }

    void aWrongPasswordIsALogInRefusal()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(bool, console);
        CentralDb db(env.connectionString(console ? env.get("CONSOLE_USER") : env.get("CLIENT_USER"),
                                          QStringLiteral("wrong-password")));
        QVERIFY(!db.ok());
        QVERIFY2(db.authenticationFailed(), qPrintable(db.sqlState() + QLatin1Char(' ') + db.errorText()));
    }
};

QTEST_MAIN(TestCentralPooler)
#include "tst_central_pooler.moc"
