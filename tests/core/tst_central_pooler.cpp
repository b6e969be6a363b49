// The pooler in front of the central server, attacked as the client role would attack it: through the pooler,
// from sessions of its own beside the real clients. What one client sets stays in its own transaction, stalled
// log-ins lock nobody out, temporary files and long statements are bounded, and the size of a call is bounded
// alike by the client, the pooler and the server.
#include "CentralTestEnv.h"
#include "core/db/PgDriver.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <libpq-fe.h>
#include <memory>
#include <sys/resource.h>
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
        const char *values[] = {host.constData(), p.constData(), db.constData(), u.constData(), pw.constData(), "5",
                                nullptr};
        conn = PQconnectdbParams(keys, values, 0);
    }
    ~RawClient() { PQfinish(conn); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    bool ok() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    // The first value of the statement's answer, or the error text.
    QString value(const QString &sql, bool *good = nullptr)
    {
        PGresult *r = PQexec(conn, sql.toUtf8().constData());
        const bool rows = PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool done = rows || PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString v = rows && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                          : done                   ? QString()
                                                   : QString::fromUtf8(PQerrorMessage(conn));
        PQclear(r);
        if (good)
            *good = done;
        return v;
    }
};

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

    RawClient client() const { return RawClient(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port()); }
    int port() const { return env.get("PORT").toInt(); }
    bool pooled() const { return env.serverPort() != port(); }

private slots:
    void initTestCase()
    {
        if (env.available() && !pooled())
            QSKIP("the central server has no pooler in front");
    }

    // A setting, a cursor held open, a prepared statement or a LISTEN of one client stays on the server session
    // it ran on; the pooler resets that session after the transaction, so the next clients on it, who share it,
    // find the logins' own settings.
    void nothingASessionSetsReachesTheNextClient_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("statement bound") << "SET statement_timeout = 0"
                                         << "SELECT current_setting('statement_timeout')" << "15s";
        QTest::newRow("idle transaction bound") << "SET idle_in_transaction_session_timeout = 0"
                                                << "SELECT current_setting('idle_in_transaction_session_timeout')"
                                                << "1min";
        QTest::newRow("closed client check") << "SET client_connection_check_interval = 0"
                                             << "SELECT current_setting('client_connection_check_interval')" << "2s";
        QTest::newRow("date style") << "SET DateStyle = 'German'"
                                    << "SELECT current_setting('DateStyle')" << "ISO, MDY";
        QTest::newRow("search path, by function") << "SELECT set_config('search_path', 'pg_temp', false)"
                                                  << "SELECT current_setting('search_path')" << "\"$user\", public";
        QTest::newRow("isolation") << "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"
                                   << "SELECT current_setting('default_transaction_isolation')" << "read committed";
        QTest::newRow("cursor held open") << "DECLARE held CURSOR WITH HOLD FOR SELECT 1"
                                          << "SELECT count(*) FROM pg_cursors" << "0";
        QTest::newRow("prepared statement") << "PREPARE kept AS SELECT 1"
                                            << "SELECT count(*) FROM pg_prepared_statements" << "0";
        QTest::newRow("listening") << "LISTEN xelorin_channel"
                                   << "SELECT count(*) FROM pg_listening_channels()" << "0";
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
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 2048) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2048);
            setrlimit(RLIMIT_NOFILE, &files);
        }
        QByteArray startup;
        {
            QByteArray body("\x00\x03\x00\x00", 4);
            body += "user";
            body += '\0';
            body += env.get("CLIENT_USER").toUtf8();
            body += '\0';
            body += "database";
            body += '\0';
            body += env.get("DB").toUtf8();
            body += '\0';
            body += '\0';
            const quint32 n = quint32(body.size() + 4);
            startup = QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n) + body;
        }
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
            idle.push_back(std::make_unique<RawClient>(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port()));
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
            QVERIFY2(c.ok() && answer == QLatin1String("1"), qPrintable(QLatin1String(w.name) + QLatin1String(": ") +
                                                                         answer));
            QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1: %2 ms").arg(QLatin1String(w.name)).arg(ms)));
        }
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
        const QString error = hostile.value(
            QStringLiteral("SET statement_timeout = 0; SET client_connection_check_interval = 0; "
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
        const QString password = own                       ? QStringLiteral("any")
                                 : user == "CLIENT_USER" ? env.get("CLIENT_PASSWORD")
                                                         : env.get("CONSOLE_CODE");
        RawClient c(env, name, password, direct ? env.serverPort() : port());
        QVERIFY(!c.ok());

        RawClient hostile = client();
        bool done = true;
        const QString error = hostile.value(QStringLiteral("SELECT * FROM xelorin_pooler.lookup('qrx_console')"), &done);
        QVERIFY(!done);
        QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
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
