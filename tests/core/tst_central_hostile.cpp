// The central server against a hostile client: anybody can log in with the client role's public password and
// send the server what he likes. Each case is tried as such a client would, with plain SQL from sessions of the
// client role beside the real ones.
#include "CentralTestEnv.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

QString lit(const QString &value)
{
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A session of the client role (or another login), driven with plain SQL as psql would drive it.
class Client {
public:
    explicit Client(const QString &connectionString) : db(connectionString) {}
    bool ok() const { return db.ok(); }
    bool sql(const QString &statement) { return db.execDirect(statement); }
    QVariant value(const QString &statement)
    {
        bool good = false;
        QSqlQuery q = db.run(statement, {}, &good);
        return good && q.next() ? q.value(0) : QVariant();
    }
    QString error() const { return db.errorText(); }

private:
    CentralDb db;
};

const QLatin1String Refused("first change of its own read-committed transaction");
const QLatin1String Denied("permission denied");
const QString TooLong = QStringLiteral("超出了允许的长度");

} // namespace

class TestCentralHostile : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
    const QString category = QStringLiteral("hostile-") + tag;
    const QString otherDatabase = QStringLiteral("xelorin_hostile_") + tag;
    QStringList accounts;

    // An account of its own for a case (user numbers have at most 8 characters).
    QString account(char letter, const QString &password)
    {
        const QString number = QStringLiteral("G%1%2").arg(QLatin1Char(letter)).arg(tag);
        if (!env.makeAccount(number, password, 3))
            return QString();
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'yc:' || ?)"), {number});
        env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "会话代" = 0 WHERE "用户号" = ?)"), {number});
        accounts << number;
        return number;
    }
    // An examinee of the test's category with a password.
    bool examinee(const QString &number, const QString &password)
    {
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'ks:' || ? || chr(1) || ?)"),
                      {category, number});
        return env.superExec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ? AND "考试人" = ?)"),
                             {category, number}) &&
               env.superExec(QStringLiteral(R"(INSERT INTO "考生表" ("考类", "考试人", "密码", "有效日")
VALUES (?, ?, ?, localtimestamp + interval '20 days'))"),
                             {category, number, password});
    }
    int failures(const QString &key) const
    {
        return env.superValue(QStringLiteral("SELECT xelorin_attempt_failures(?)"), {key}).toInt();
    }
    QString ycKey(const QString &user) const { return QStringLiteral("yc:") + user; }
    QString ksKey(const QString &examineeNumber) const
    {
        return QStringLiteral("ks:") + category + QChar(1) + examineeNumber;
    }
    QString ycLogIn(const QString &user, const QString &password) const
    {
        return QStringLiteral(R"(SELECT "YcDengLu"(%1, %2))").arg(lit(user), lit(password));
    }
    QString ksLogIn(const QString &number, const QString &password) const
    {
        return QStringLiteral(R"(SELECT "KsDengLu"(%1, %2, %3))").arg(lit(category), lit(number), lit(password));
    }
    // A committed log-in: its token, which opens the account from the next statement on.
    QString token(const QString &user, const QString &password)
    {
        Client c(env.client());
        return c.value(ycLogIn(user, password)).toString();
    }
    bool opens(const QString &user, const QString &token)
    {
        Client c(env.client());
        return c.value(QStringLiteral(R"(SELECT count(*) FROM "ReadYcUser"(%1, %2))").arg(lit(user), lit(token)))
                   .toInt() == 1;
    }
    bool opensExam(const QString &token)
    {
        Client c(env.client());
        return c.value(QStringLiteral(R"(SELECT count(*) FROM "KsDuKaoSheng"(%1))").arg(lit(token))).toInt() == 1;
    }

private slots:
    void initTestCase()
    {
        if (!env.available())
            return;
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日") VALUES (?, '2099-01-01')
ON CONFLICT ("考类") DO UPDATE SET "有效日" = EXCLUDED."有效日")"),
                              {category}));
        CentralDb super(env.super());
        super.execDirect(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(otherDatabase));
        QVERIFY2(super.execDirect(QStringLiteral("CREATE DATABASE %1").arg(otherDatabase)),
                 qPrintable(super.errorText()));
    }

    void cleanupTestCase()
    {
        if (!env.available())
            return;
        for (const QString &a : accounts) {
            env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {a});
            env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'yc:' || ?)"), {a});
        }
        env.superExec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "考场会话" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", ?) = 'ks:' || ? || chr(1))"),
                      {category.size() + 4, category});
        CentralDb(env.super()).execDirect(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(otherDatabase));
    }

    // A second session of the client role reads what other sessions run (statement texts carried passwords and
    // tokens), while a log-in whose text holds the password runs.
    void statementTextIsHidden_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("activity view") << "SELECT string_agg(query, ' ') FROM pg_stat_activity";
        QTest::newRow("activity function") << "SELECT string_agg(query, ' ') FROM pg_stat_get_activity(NULL)";
        QTest::newRow("backend activity")
            << "SELECT string_agg(pg_stat_get_backend_activity(b), ' ') FROM pg_stat_get_backend_idset() AS b";
        QTest::newRow("backend numbers")
            << "SELECT string_agg(pg_stat_get_backend_pid(b)::text, ' ') FROM pg_stat_get_backend_idset() AS b";
        QTest::newRow("backend address") << "SELECT pg_stat_get_backend_client_addr(1)::text";
        QTest::newRow("connection view") << "SELECT string_agg(pid::text, ' ') FROM pg_stat_ssl";
        QTest::newRow("locks") << "SELECT string_agg(pid::text, ' ') FROM pg_locks";
    }

    void statementTextIsHidden()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, route);
        const QString user = account('s', QStringLiteral("Spass1"));
        QVERIFY(!user.isEmpty());
        // Two earlier failures: the log-in waits half a second before it checks, time for the spy to look.
        for (int i = 0; i < 2; ++i)
            QVERIFY(!token(user, QStringLiteral("Wrong1")).isEmpty());
        const QString secret = QStringLiteral("Spy%1secret").arg(tag);
        std::atomic<bool> done = false;
        std::thread victim([&] {
            Client c(env.client());
            c.sql(ycLogIn(user, secret));
            done = true;
        });
        Client spy(env.client());
        QStringList seen;
        bool allDenied = true;
        do {
            if (spy.sql(route)) {
                allDenied = false;
                seen << spy.value(route).toString();
            } else {
                allDenied = allDenied && spy.error().contains(Denied);
            }
            QTest::qWait(20);
        } while (!done);
        victim.join();
        QVERIFY2(allDenied, qPrintable(spy.error()));
        QVERIFY(!seen.join(QLatin1Char(' ')).contains(secret));
    }

    // The client role reaches no other database of the cluster, where none of the rules here would hold.
    void otherDatabasesAreClosed_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("console");
        QTest::newRow("postgres") << "postgres" << false;
        QTest::newRow("template1") << "template1" << false;
        QTest::newRow("a database made later") << otherDatabase << false;
        QTest::newRow("the console to postgres") << "postgres" << true;
    }

    void otherDatabasesAreClosed()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, database);
        QFETCH(bool, console);
        const QString own =
            console ? env.connectionString(env.get("CONSOLE_USER"), env.get("CONSOLE_CODE")) : env.client();
        QVERIFY(Client(own).ok());
        Client other(
            QString(own).replace(QStringLiteral("Database=") + env.get("DB"), QStringLiteral("Database=") + database));
        QVERIFY2(!other.ok(), qPrintable(database));
    }

    // Signals to other backends, sleeping and advisory locks: a client could cut off another client's download,
    // hold a connection without working, or hold a lock that another user's log-in waits for.
    void systemFunctionsAreClosed_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("terminate another backend") << "SELECT pg_terminate_backend(%1)";
        QTest::newRow("cancel another backend") << "SELECT pg_cancel_backend(%1)";
        QTest::newRow("sleep") << "SELECT pg_sleep(0)";
        QTest::newRow("sleep for") << "SELECT pg_sleep_for('0 seconds')";
        QTest::newRow("sleep until") << "SELECT pg_sleep_until(now())";
        QTest::newRow("the log-in key of a user")
            << "SELECT pg_advisory_lock(hashtextextended('xelorin-login:Hwo', 0))";
        QTest::newRow("advisory lock") << "SELECT pg_advisory_lock(1)";
        QTest::newRow("advisory lock, two keys") << "SELECT pg_advisory_lock(1, 2)";
        QTest::newRow("shared advisory lock") << "SELECT pg_advisory_lock_shared(1)";
        QTest::newRow("transaction advisory lock") << "SELECT pg_advisory_xact_lock(1)";
        QTest::newRow("shared transaction advisory lock") << "SELECT pg_advisory_xact_lock_shared(1)";
        QTest::newRow("try advisory lock") << "SELECT pg_try_advisory_lock(1)";
        QTest::newRow("try shared advisory lock") << "SELECT pg_try_advisory_lock_shared(1, 2)";
        QTest::newRow("try transaction advisory lock") << "SELECT pg_try_advisory_xact_lock(1)";
        QTest::newRow("try shared transaction advisory lock") << "SELECT pg_try_advisory_xact_lock_shared(1)";
        QTest::newRow("advisory unlock") << "SELECT pg_advisory_unlock(1)";
        QTest::newRow("advisory unlock all") << "SELECT pg_advisory_unlock_all()";
        // How many are connected, how often they log in, what the running transaction has written.
        QTest::newRow("database statistics") << "SELECT numbackends FROM pg_stat_database";
        QTest::newRow("table statistics") << "SELECT n_tup_ins FROM pg_stat_user_tables";
        QTest::newRow("the transaction's table statistics") << "SELECT n_tup_ins FROM pg_stat_xact_user_tables";
        QTest::newRow("table reads") << "SELECT heap_blks_read FROM pg_statio_user_tables";
        QTest::newRow("connections counted") << "SELECT pg_stat_get_db_numbackends(1)";
        QTest::newRow("rows inserted counted") << "SELECT pg_stat_get_xact_tuples_inserted(1)";
        QTest::newRow("who blocks whom") << "SELECT pg_blocking_pids(%1)";
    }

    void systemFunctionsAreClosed()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, statement);
        Client victim(env.client());
        const QString pid = victim.value(QStringLiteral("SELECT pg_backend_pid()")).toString();
        QVERIFY(!pid.isEmpty());
        Client hostile(env.client());
        QVERIFY(!hostile.sql(statement.contains(QLatin1String("%1")) ? statement.arg(pid) : statement));
        QVERIFY2(hostile.error().contains(Denied), qPrintable(hostile.error()));
        QCOMPARE(victim.value(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // Every form of those functions, not only the ones tried above.
    void noFormIsLeftOpen()
    {
        REQUIRE_CENTRAL(env);
        const QString open = env.superValue(QStringLiteral(R"(
SELECT coalesce(string_agg(p.oid::regprocedure::text, ', '), '') FROM pg_proc AS p
 WHERE p.pronamespace = 'pg_catalog'::regnamespace
   AND (p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'pg_lock_status', 'pg_blocking_pids',
                      'pg_safe_snapshot_blocking_pids')
        OR p.proname LIKE 'pg\_stat\_get\_%' OR p.proname LIKE 'pg\_sleep%'
        OR p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%')
   AND (has_function_privilege('qrx', p.oid, 'EXECUTE') OR has_function_privilege('qrx_console', p.oid, 'EXECUTE')))"))
                                 .toString();
        QVERIFY2(open.isEmpty(), qPrintable(open));
        const QString views = env.superValue(QStringLiteral(R"(
SELECT coalesce(string_agg(c.oid::regclass::text, ', '), '') FROM pg_class AS c
 WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind = 'v'
   AND (c.relname LIKE 'pg\_stat\_%' OR c.relname LIKE 'pg\_statio\_%' OR c.relname = 'pg_locks')
   AND (has_table_privilege('qrx', c.oid, 'SELECT') OR has_table_privilege('qrx_console', c.oid, 'SELECT')))"))
                                  .toString();
        QVERIFY2(views.isEmpty(), qPrintable(views));
    }

    // Arguments far larger than a client can produce are refused before any work, and the refusal does not
    // repeat what was sent (a password, say).
    void oversizedArgumentsAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        const QString big = QStringLiteral("repeat('秘', 1000000)");
        const QString bytes = QStringLiteral("decode(repeat('00', 100000), 'hex')");
        QTest::newRow("log-in user") << QStringLiteral(R"(SELECT "YcDengLu"(%1, 'x'))").arg(big);
        QTest::newRow("log-in password") << QStringLiteral(R"(SELECT "YcDengLu"('Hwo', %1))").arg(big);
        QTest::newRow("log-out token") << QStringLiteral(R"(SELECT "YcDengChu"('Hwo', %1))").arg(big);
        QTest::newRow("account token") << QStringLiteral(R"(SELECT * FROM "ReadYcUser"('Hwo', %1))").arg(big);
        QTest::newRow("settings token") << QStringLiteral(R"(SELECT * FROM "YcUserPeiZhi"('Hwo', %1))").arg(big);
        QTest::newRow("administrator test") << QStringLiteral(R"(SELECT "YcShouTeQuan"(%1, 'x'))").arg(big);
        QTest::newRow("version upload bytes")
            << QStringLiteral(R"(SELECT "ShangChuan_BanBen"('Hwo', 'x', %1, '', '', ''))").arg(bytes);
        QTest::newRow("version upload remark")
            << QStringLiteral(R"(SELECT "ShangChuan_BanBen"('Hwo', 'x', '', '', '', %1))").arg(big);
        QTest::newRow("account details")
            << QStringLiteral(R"(SELECT "XiuGaiYcUser1"('Hwo', 'x', '', '', true, 0, '', '', '', '', '', '', '', '',
                                                        '', '', '', %1))")
                   .arg(big);
        QTest::newRow("account settings")
            << QStringLiteral(R"(SELECT "XiuGaiYcUser2"('Hwo', 'x', 60, %1, '', '', '', ''))").arg(big);
        QTest::newRow("password change, old")
            << QStringLiteral(R"(SELECT * FROM "XiuGaiYcUserMM"('Hwo', 'x', 'Hwo', %1, 'Newpass1'))").arg(big);
        QTest::newRow("password change, new")
            << QStringLiteral(R"(SELECT * FROM "XiuGaiYcUserMM"('Hwo', 'x', 'Hwo', 'Oldpass1', %1))").arg(big);
    }

    void oversizedArgumentsAreRefused()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, call);
        Client hostile(env.client());
        QVERIFY(!hostile.sql(call));
        QVERIFY2(hostile.error().contains(TooLong), qPrintable(hostile.error().left(300)));
        QVERIFY(!hostile.error().contains(QStringLiteral("秘秘")));
    }

    // The public role cannot take every connection: the console and the administrators keep theirs. (The class
    // connects to the pooler, which runs it on a few server sessions: tst_central_pooler.)
    void connectionLimitsLeaveRoom()
    {
        REQUIRE_CENTRAL(env);
        const int max = env.superValue(QStringLiteral("SELECT current_setting('max_connections')::int")).toInt();
        const int reserved =
            env.superValue(QStringLiteral("SELECT current_setting('superuser_reserved_connections')::int")).toInt();
        const int client =
            env.superValue(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'qrx'")).toInt();
        const int console =
            env.superValue(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'qrx_console'")).toInt();
        QVERIFY(client >= 1);
        QVERIFY(console >= 1);
        QVERIFY(reserved >= 3);
        QVERIFY2(client + console + reserved <= max,
                 qPrintable(QStringLiteral("%1 + %2 + %3 > %4").arg(client).arg(console).arg(reserved).arg(max)));
    }

    // A guess and a probe in one transaction: a second attempt would see the first one's uncommitted count (and a
    // right guess would show by not being slowed down), after which the transaction is rolled back and nothing
    // was counted. Every log-in kind allows one attempt per transaction, in a transaction that sees the newest
    // counts.
    void oneGuessPerTransaction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("variant");
        for (const char *kind : {"log-in", "password change", "examinee log-in"})
            for (const char *variant : {"second statement", "after a savepoint rolled back", "same statement",
                                        "repeatable read", "read only"})
                QTest::addRow("%s, %s", kind, variant) << QString::fromLatin1(kind) << QString::fromLatin1(variant);
    }

    void oneGuessPerTransaction()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        QFETCH(QString, variant);
        const QString user = account('p', QStringLiteral("Ppass1"));
        QVERIFY(!user.isEmpty());
        QVERIFY(examinee(QStringLiteral("p1"), QStringLiteral("4711")));
        QString key, wrongCall, rightCall;
        if (kind == QLatin1String("examinee log-in")) {
            key = ksKey(QStringLiteral("p1"));
            wrongCall = ksLogIn(QStringLiteral("p1"), QStringLiteral("1234"));
            rightCall = ksLogIn(QStringLiteral("p1"), QStringLiteral("4711"));
        } else if (kind == QLatin1String("log-in")) {
            key = ycKey(user);
            wrongCall = ycLogIn(user, QStringLiteral("Wrong1"));
            rightCall = ycLogIn(user, QStringLiteral("Ppass1"));
        } else {
            const QString session = token(user, QStringLiteral("Ppass1"));
            QVERIFY(opens(user, session));
            key = ycKey(user);
            const QString change = QStringLiteral(R"(SELECT "结果" FROM "XiuGaiYcUserMM"(%1, %2, %1, %3, 'Taken9'))");
            wrongCall = change.arg(lit(user), lit(session), lit(QStringLiteral("Wrong1")));
            rightCall = change.arg(lit(user), lit(session), lit(QStringLiteral("Ppass1")));
        }

        Client hostile(env.client());
        bool probed = false;
        if (variant == QLatin1String("second statement")) {
            QVERIFY(hostile.sql(QStringLiteral("BEGIN")));
            QVERIFY2(hostile.sql(wrongCall), qPrintable(hostile.error()));
            probed = hostile.sql(rightCall);
        } else if (variant == QLatin1String("after a savepoint rolled back")) {
            QVERIFY(hostile.sql(QStringLiteral("BEGIN")));
            QVERIFY(hostile.sql(QStringLiteral("SAVEPOINT guess")));
            QVERIFY2(hostile.sql(wrongCall), qPrintable(hostile.error()));
            QVERIFY(hostile.sql(QStringLiteral("ROLLBACK TO SAVEPOINT guess")));
            probed = hostile.sql(rightCall);
        } else if (variant == QLatin1String("same statement")) {
            probed = hostile.sql(QStringLiteral("SELECT (%1), (%2)").arg(wrongCall, rightCall));
        } else {
            QVERIFY(hostile.sql(variant == QLatin1String("read only")
                                    ? QStringLiteral("BEGIN READ ONLY")
                                    : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")));
            probed = hostile.sql(rightCall);
        }
        QVERIFY2(!probed, "the probe was answered");
        QVERIFY2(hostile.error().contains(Refused), qPrintable(hostile.error()));
        if (variant != QLatin1String("same statement"))
            QVERIFY(hostile.sql(QStringLiteral("ROLLBACK")));
        QCOMPARE(failures(key), 0);
    }

    // A holder of a session (a stolen token, say) guesses and then, in the same transaction, uses the session: a
    // right password change would end it and a sixth log-in would replace it, but only once committed, so that the
    // use tells nothing. After the commit the right guess has its effect.
    void sessionsTellNothingInTheGuessesTransaction_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("right");
        QTest::newRow("password change, right") << true << true;
        QTest::newRow("password change, wrong") << true << false;
        QTest::newRow("sixth log-in, right") << false << true;
        QTest::newRow("sixth log-in, wrong") << false << false;
    }

    void sessionsTellNothingInTheGuessesTransaction()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(bool, change);
        QFETCH(bool, right);
        const QString user = account('x', QStringLiteral("Xpass1"));
        QVERIFY(!user.isEmpty());
        const QString held = token(user, QStringLiteral("Xpass1"));
        for (int i = 0; i < (change ? 0 : 4); ++i)
            QVERIFY(opens(user, token(user, QStringLiteral("Xpass1"))));
        QVERIFY(opens(user, held));

        const QString password = right ? QStringLiteral("Xpass1") : QStringLiteral("Wrong1");
        Client hostile(env.client());
        QVERIFY(hostile.sql(QStringLiteral("BEGIN")));
        QVERIFY2(hostile.sql(change ? QStringLiteral(R"(SELECT * FROM "XiuGaiYcUserMM"(%1, %2, %1, %3, 'Taken9'))")
                                          .arg(lit(user), lit(held), lit(password))
                                    : ycLogIn(user, password)),
                 qPrintable(hostile.error()));
        QCOMPARE(hostile.value(QStringLiteral(R"(SELECT count(*) FROM "ReadYcUser"(%1, %2))").arg(lit(user), lit(held)))
                     .toInt(),
                 1);
        QVERIFY(hostile.sql(QStringLiteral("COMMIT")));
        QCOMPARE(opens(user, held), !right);
    }

    // A right guess left uncommitted locks nothing: whoever holds a session of the account (a stolen token, say)
    // would otherwise find his own calls waiting, and know the guess was right before it was counted.
    void aRightGuessHoldsNothing_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("download") << R"(SELECT "编号" FROM "XiaZai_ShiJuan"(:user, :token, '单机用户202612010900', 0))";
        QTest::newRow("account settings") << R"(SELECT "XiuGaiYcUser2"(:user, :token, 60, '', '', '', '', ''))";
        QTest::newRow("password change")
            << R"(SELECT "结果" FROM "XiuGaiYcUserMM"(:user, :token, :user, 'x', 'Taken9'))";
    }

    void aRightGuessHoldsNothing()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, call);
        const QString user = account('r', QStringLiteral("Rpass1"));
        QVERIFY(!user.isEmpty());
        const QString held = token(user, QStringLiteral("Rpass1"));
        QVERIFY(opens(user, held));
        Client guessing(env.client());
        QVERIFY(guessing.sql(QStringLiteral("BEGIN")));
        QVERIFY(guessing.sql(ycLogIn(user, QStringLiteral("Rpass1"))));

        Client holder(env.client());
        QVERIFY(holder.sql(QStringLiteral("BEGIN")));
        const bool answered =
            holder.sql(call.replace(QLatin1String(":user"), lit(user)).replace(QLatin1String(":token"), lit(held)));
        const QString error = holder.error();
        holder.sql(QStringLiteral("ROLLBACK"));
        guessing.sql(QStringLiteral("ROLLBACK"));
        QVERIFY2(answered, qPrintable(error));
    }

    // Many guesses, each in a transaction left open, then all committed: each of them saw the others as failures
    // to come (they are counted while open), and afterwards they count as failures. Only lower bounds of time are
    // checked: a loaded machine makes the waits longer, never shorter.
    void uncommittedGuessesAreCounted_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::newRow("log-in") << false;
        QTest::newRow("examinee log-in") << true;
    }

    void uncommittedGuessesAreCounted()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(bool, exam);
        const QString user = account('u', QStringLiteral("Upass1"));
        QVERIFY(!user.isEmpty());
        QVERIFY(examinee(QStringLiteral("u1"), QStringLiteral("5150")));
        const QString key = exam ? ksKey(QStringLiteral("u1")) : ycKey(user);
        auto guess = [&](const QString &password) {
            return exam ? ksLogIn(QStringLiteral("u1"), password) : ycLogIn(user, password);
        };

        std::vector<std::unique_ptr<Client>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<Client>(env.client()));
            QVERIFY(open.back()->sql(QStringLiteral("BEGIN")));
            QVERIFY2(open.back()->sql(guess(QStringLiteral("900%1").arg(i))), qPrintable(open.back()->error()));
        }
        // Three attempts still open: the fourth waits as after three failures (1 s).
        open.push_back(std::make_unique<Client>(env.client()));
        QVERIFY(open.back()->sql(QStringLiteral("BEGIN")));
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(open.back()->sql(guess(QStringLiteral("9003"))), qPrintable(open.back()->error()));
        QVERIFY2(timer.elapsed() >= 950, qPrintable(QString::number(timer.elapsed())));

        for (auto &c : open)
            QVERIFY(c->sql(QStringLiteral("COMMIT")));
        QCOMPARE(failures(key), 4);
        // Four failures: the next attempt waits 2 s, right or wrong; a success clears the count.
        Client client(env.client());
        timer.restart();
        const QString t = client.value(guess(exam ? QStringLiteral("5150") : QStringLiteral("Upass1"))).toString();
        QVERIFY2(timer.elapsed() >= 1950, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(exam ? opensExam(t) : opens(user, t));
        QCOMPARE(failures(key), 0);
    }

    // A client that keeps a transaction open and idles holds nothing another user's log-in waits for.
    void nobodyWaitsForAnIdleTransaction_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("exam");
        QTest::newRow("the user's log-in key")
            << "SELECT pg_advisory_lock(hashtextextended('xelorin-login:' || :user, 0))" << false;
        QTest::newRow("a wrong guess for the user") << R"(SELECT "YcDengLu"(:user, 'Wrong1'))" << false;
        QTest::newRow("the holder's own log-in") << R"(SELECT "YcDengLu"(:holder, 'Hpass1'))" << false;
        QTest::newRow("the examinee's log-in key")
            << "SELECT pg_advisory_lock(hashtextextended('xelorin-exam:' || :category || chr(1) || 'n1', 0))" << true;
        QTest::newRow("a wrong guess for the examinee") << R"(SELECT "KsDengLu"(:category, 'n1', '0000'))" << true;
        QTest::newRow("the holder's own examinee log-in") << R"(SELECT "KsDengLu"(:category, 'n2', '2222'))" << true;
    }

    void nobodyWaitsForAnIdleTransaction()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, held);
        QFETCH(bool, exam);
        const QString user = account('n', QStringLiteral("Npass1"));
        const QString holder = account('h', QStringLiteral("Hpass1"));
        const QString third = account('t', QStringLiteral("Tpass1"));
        QVERIFY(!user.isEmpty() && !holder.isEmpty() && !third.isEmpty());
        QVERIFY(examinee(QStringLiteral("n1"), QStringLiteral("1111")));
        QVERIFY(examinee(QStringLiteral("n2"), QStringLiteral("2222")));
        // Expired sessions, which every log-in clears away.
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间")
VALUES (xelorin_crypto.gen_random_bytes(32), ?, localtimestamp - interval '13 hours',
        localtimestamp - interval '1 hour'))"),
                              {third}));
        QVERIFY(env.superExec(
            QStringLiteral(R"(INSERT INTO "考场会话" ("令牌哈希", "考类", "考试人", "密码", "发放时间", "到期时间")
VALUES (xelorin_crypto.gen_random_bytes(32), ?, 'n2', '2222', localtimestamp - interval '13 hours',
        localtimestamp - interval '1 hour'))"),
            {category}));

        Client holding(env.client());
        QVERIFY(holding.sql(QStringLiteral("BEGIN")));
        holding.sql(held.replace(QLatin1String(":user"), lit(user))
                        .replace(QLatin1String(":holder"), lit(holder))
                        .replace(QLatin1String(":category"), lit(category)));

        Client other(env.client());
        const QString t = other
                              .value(exam ? ksLogIn(QStringLiteral("n1"), QStringLiteral("1111"))
                                          : ycLogIn(user, QStringLiteral("Npass1")))
                              .toString();
        QVERIFY2(!t.isEmpty(), qPrintable(other.error()));
        holding.sql(QStringLiteral("ROLLBACK"));
        QVERIFY(exam ? opensExam(t) : opens(user, t));
    }
};

QTEST_MAIN(TestCentralHostile)
#include "tst_central_hostile.moc"
