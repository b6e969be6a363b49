// The central server against a hostile client: anybody can log in with the client role's public password and
// send the server what he likes. Each case is tried as such a client would, with plain SQL from sessions of the
// client role beside the real ones.
#include "CentralTestEnv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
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
    QVariantList row(const QString &statement)
    {
        bool good = false;
        QSqlQuery q = db.run(statement, {}, &good);
        QVariantList out;
        if (good && q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        return out;
    }
    QString error() const { return db.errorText(); }

private:
    CentralDb db;
};

// The answer of a claim: 1 right (with the session token, and a remote account's device token), 0 wrong or nothing
// to claim, 2 not yet (wait ms), 3 an examinee's right password after his exam's validity passed.
struct Claimed {
    int state = -1;
    int wait = 0;
    QString token;
    QString device;
};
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
    // The attempts a lane holds.
    int attempts(const QString &key) const
    {
        return env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "键" = ?)"), {key}).toInt();
    }
    QString ycKey(const QString &user) const { return QStringLiteral("yc:") + user; }
    QString ksKey(const QString &examineeNumber) const
    {
        return QStringLiteral("ks:") + category + QChar(1) + examineeNumber;
    }
    QString ycLogIn(const QString &user, const QString &password) const
    {
        return QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"(%1, %2))").arg(lit(user), lit(password));
    }
    // The log-in of an installation that shows a device token.
    QString ycLogIn(const QString &user, const QString &password, const QString &device) const
    {
        return QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"(%1, %2, %3))")
            .arg(lit(user), lit(password), lit(device));
    }
    QString ksLogIn(const QString &number, const QString &password) const
    {
        return QStringLiteral(R"(SELECT "令牌" FROM "KsDengLu"(%1, %2, %3))")
            .arg(lit(category), lit(number), lit(password));
    }
    // The examinee log-in of an installation that shows a device token.
    QString ksLogIn(const QString &number, const QString &password, const QString &device) const
    {
        return QStringLiteral(R"(SELECT "令牌" FROM "KsDengLu"(%1, %2, %3, %4))")
            .arg(lit(category), lit(number), lit(password), lit(device));
    }
    // The 5-second step of the server's clock now.
    qint64 nowCell() const
    {
        return env.superValue(QStringLiteral("SELECT xelorin_attempt_cell(clock_timestamp())")).toLongLong();
    }
    // A guesser on one connection records attempts on a lane until the server takes no more (the count).
    static int keepFull(Client &guesser, const QString &call)
    {
        int recorded = 0;
        while (recorded < 200 && !guesser.value(call).toString().isEmpty())
            ++recorded;
        return recorded;
    }
    // True when call records nothing right after the guesser has filled the lane (asked again when a step began
    // in between and opened a place).
    bool refusedWhileFull(Client &guesser, const QString &guess, const QString &call)
    {
        for (int i = 0; i < 3; ++i) {
            keepFull(guesser, guess);
            const qint64 cell = nowCell();
            if (attempt(call).isEmpty())
                return true;
            if (nowCell() == cell)
                return false;
        }
        return false;
    }
    // The right and a wrong guess of one log-in kind, each a statement that answers the attempt token, for a fresh
    // account or examinee.
    struct Guesses {
        QString key, right, wrong;
    };
    Guesses guesses(const QString &kind)
    {
        if (kind == QLatin1String("examinee log-in")) {
            if (!examinee(QStringLiteral("k1"), QStringLiteral("4711")))
                return {};
            return {ksKey(QStringLiteral("k1")), ksLogIn(QStringLiteral("k1"), QStringLiteral("4711")),
                    ksLogIn(QStringLiteral("k1"), QStringLiteral("1234"))};
        }
        const QString user = account('g', QStringLiteral("Gpass1"));
        if (user.isEmpty())
            return {};
        if (kind == QLatin1String("log-in"))
            return {ycKey(user), ycLogIn(user, QStringLiteral("Gpass1")), ycLogIn(user, QStringLiteral("Wrong1"))};
        // A password change is tried in the lane of the caller's session.
        const QString session = token(user, QStringLiteral("Gpass1"));
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = ?)"), {ycKey(user)});
        const QString key =
            env.superValue(QStringLiteral("SELECT 'yc:' || ? || chr(3) || encode(substr(xelorin_crypto.digest(?, "
                                          "'sha256'), 1, 12), 'hex')"),
                           {user, session})
                .toString();
        return {key, change(user, session, QStringLiteral("Gpass1")), change(user, session, QStringLiteral("Wrong1"))};
    }
    QString change(const QString &user, const QString &session, const QString &old) const
    {
        return QStringLiteral(R"(SELECT "令牌" FROM "XiuGaiYcUserMM"(%1, %2, %1, %3, 'Taken9'))")
            .arg(lit(user), lit(session), lit(old));
    }
    // A claim of an attempt, on the given session or a new one.
    Claimed claim(const QString &attempt, Client *on = nullptr)
    {
        Client fresh(env.client());
        const QVariantList r = (on ? *on : fresh)
                                   .row(QStringLiteral(R"(SELECT "状态", "等待毫秒", "令牌", "设备令牌" FROM "DengLuLingQu"(%1))")
                                            .arg(lit(attempt)));
        return r.size() == 4 ? Claimed{r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toString()} : Claimed{};
    }
    // The claim once the attempt is due, the client waiting as the program does.
    Claimed claimWhenDue(const QString &attempt)
    {
        for (int i = 0; i < 40; ++i) {
            const Claimed c = claim(attempt);
            if (c.state != 2)
                return c;
            QTest::qWait(c.wait);
        }
        return {};
    }
    // A committed attempt of the client role (a statement of its own), and its attempt token.
    QString attempt(const QString &call)
    {
        Client c(env.client());
        return c.value(call).toString();
    }
    // A committed log-in, claimed: its session token, which opens the account from the next statement on.
    QString token(const QString &user, const QString &password)
    {
        return claimWhenDue(attempt(ycLogIn(user, password))).token;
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
    // hold a connection without working, or hold a lock that another user's log-in waits for. Statistics of others:
    // a client could count the people connected and the log-ins.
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
        QTest::newRow("all tables' statistics") << "SELECT n_tup_ins FROM pg_stat_all_tables";
        QTest::newRow("the transaction's table statistics") << "SELECT n_tup_ins FROM pg_stat_xact_user_tables";
        QTest::newRow("table reads") << "SELECT heap_blks_read FROM pg_statio_user_tables";
        QTest::newRow("connections counted") << "SELECT pg_stat_get_db_numbackends(1)";
        QTest::newRow("rows inserted counted") << "SELECT pg_stat_get_xact_tuples_inserted(1)";
        QTest::newRow("who blocks whom") << "SELECT pg_blocking_pids(%1)";
        // How busy the server is and which transactions are open: the log's positions, the transaction counter,
        // snapshots with the transactions running, the outcome of another's transaction, who waits for whom,
        // prepared transactions, replication slots and the growth of the tables a log-in writes.
        QTest::newRow("log insert position") << "SELECT pg_current_wal_insert_lsn()";
        QTest::newRow("log write position") << "SELECT pg_current_wal_lsn()";
        QTest::newRow("log flush position") << "SELECT pg_current_wal_flush_lsn()";
        QTest::newRow("log received") << "SELECT pg_last_wal_receive_lsn()";
        QTest::newRow("log replayed") << "SELECT pg_last_wal_replay_lsn()";
        QTest::newRow("last commit") << "SELECT pg_last_committed_xact()";
        QTest::newRow("transaction number") << "SELECT txid_current()";
        QTest::newRow("transaction number if any") << "SELECT txid_current_if_assigned()";
        QTest::newRow("transaction snapshot") << "SELECT txid_current_snapshot()";
        QTest::newRow("snapshot") << "SELECT pg_current_snapshot()";
        QTest::newRow("transaction id") << "SELECT pg_current_xact_id()";
        QTest::newRow("transaction id if any") << "SELECT pg_current_xact_id_if_assigned()";
        QTest::newRow("exported snapshot") << "SELECT pg_export_snapshot()";
        QTest::newRow("another transaction's outcome") << "SELECT txid_status(3)";
        QTest::newRow("another transaction's status") << "SELECT pg_xact_status('3')";
        QTest::newRow("commit time") << "SELECT pg_xact_commit_timestamp('3')";
        QTest::newRow("transaction counter by age") << "SELECT age('3'::xid)";
        QTest::newRow("multixact counter by age") << "SELECT mxid_age('3'::xid)";
        QTest::newRow("prepared transactions") << "SELECT count(*) FROM pg_prepared_xacts";
        QTest::newRow("replication slots") << "SELECT count(*) FROM pg_replication_slots";
        QTest::newRow("notification queue") << "SELECT pg_notification_queue_usage()";
        QTest::newRow("table's total size") << "SELECT pg_total_relation_size('pg_class')";
        QTest::newRow("table's size") << "SELECT pg_relation_size('pg_class')";
        QTest::newRow("database's size") << "SELECT pg_database_size(current_database())";
        QTest::newRow("table's pages and rows as the planner keeps them") << "SELECT sum(reltuples) FROM pg_class";
        // The transaction counter as the catalog keeps it: the rows of the logins' settings (a login's own change
        // read back in the transaction that made it tells the counter exactly), and the horizons a vacuum moves.
        QTest::newRow("the settings rows' transaction numbers") << "SELECT xmin::text FROM pg_db_role_setting";
        QTest::newRow("a table's frozen horizon") << "SELECT max(relfrozenxid::text::bigint) FROM pg_class";
        QTest::newRow("a table's multixact horizon") << "SELECT max(relminmxid::text::bigint) FROM pg_class";
        QTest::newRow("the database's frozen horizon") << "SELECT datfrozenxid::text FROM pg_database";
        QTest::newRow("the database's multixact horizon") << "SELECT datminmxid::text FROM pg_database";
        QTest::newRow("the control file's transaction counter") << "SELECT next_xid FROM pg_control_checkpoint()";
        QTest::newRow("the control file") << "SELECT * FROM pg_control_system()";
        QTest::newRow("the members of a row lock") << "SELECT * FROM pg_get_multixact_members('1')";
        QTest::newRow("a message written to the log") << "SELECT pg_logical_emit_message(false, 'x', repeat('x', 9))";
        // The server's own helpers that its functions read inside their statements, under their owner's rights: the
        // exam session's look-up (an examinee and his password by a token) and the minutes an exam has used.
        QTest::newRow("the exam session's look-up") << "SELECT * FROM xelorin_ks_session('x')";
        QTest::newRow("the exam session's look-up in a query") << "SELECT count(*) FROM xelorin_ks_session('x') AS s "
                                                                 "JOIN (SELECT 1) AS o ON true WHERE s IS NOT NULL";
        QTest::newRow("the minutes used") << "SELECT xelorin_ks_used_after(0, 90, interval '1 hour')";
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
        OR p.proname LIKE 'pg\_stat\_%' OR p.proname LIKE 'pg\_sleep%'
        OR p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%'
        OR p.proname LIKE 'pg\_current\_%' OR p.proname LIKE 'pg\_last\_%' OR p.proname LIKE 'txid\_%'
        OR p.proname LIKE 'pg\_xact\_%' OR p.proname LIKE '%snapshot%' OR p.proname LIKE 'pg\_control\_%'
        OR p.proname IN ('pg_get_multixact_members', 'pg_logical_emit_message')
        OR p.proname IN ('pg_relation_size', 'pg_total_relation_size', 'pg_table_size', 'pg_indexes_size',
                         'pg_database_size', 'pg_tablespace_size', 'pg_prepared_xact', 'pg_get_replication_slots',
                         'pg_notification_queue_usage', 'pg_isolation_test_session_is_blocked')
        OR (p.proname IN ('age', 'mxid_age') AND p.proargtypes[0] = 'xid'::regtype))
   AND (has_function_privilege('qrx', p.oid, 'EXECUTE') OR has_function_privilege('qrx_console', p.oid, 'EXECUTE')))"))
                                 .toString();
        QVERIFY2(open.isEmpty(), qPrintable(open));
        const QString views = env.superValue(QStringLiteral(R"(
SELECT coalesce(string_agg(c.oid::regclass::text, ', '), '') FROM pg_class AS c
 WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind = 'v'
   AND (c.relname LIKE 'pg\_stat\_%' OR c.relname LIKE 'pg\_statio\_%'
        OR c.relname IN ('pg_locks', 'pg_prepared_xacts', 'pg_replication_slots'))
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
        QTest::newRow("log-in user") << QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"(%1, 'x'))").arg(big);
        QTest::newRow("log-in password") << QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"('Hwo', %1))").arg(big);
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

    // A holder of a session (a stolen token, say) guesses and then, in the same transaction, uses the session: a
    // right password change would end it and a sixth log-in would replace it, but the attempt alone changes nothing,
    // so the use tells nothing. Once the attempt is committed and claimed the right guess has its effect.
    void aGuessChangesNoSessionBeforeItsClaim_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("right");
        QTest::newRow("password change, right") << true << true;
        QTest::newRow("password change, wrong") << true << false;
        QTest::newRow("sixth log-in, right") << false << true;
        QTest::newRow("sixth log-in, wrong") << false << false;
    }

    void aGuessChangesNoSessionBeforeItsClaim()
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
        const QString tried = hostile.value(change ? this->change(user, held, password) : ycLogIn(user, password))
                                  .toString();
        QVERIFY2(!tried.isEmpty(), qPrintable(hostile.error()));
        QCOMPARE(hostile.value(QStringLiteral(R"(SELECT count(*) FROM "ReadYcUser"(%1, %2))").arg(lit(user), lit(held)))
                     .toInt(),
                 1);
        QVERIFY(hostile.sql(QStringLiteral("COMMIT")));
        QVERIFY(opens(user, held));
        QCOMPARE(claimWhenDue(tried).state, right ? 1 : 0);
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

    // Each log-in kind as a hostile client would probe it: the guess's outcome must not exist before the attempt is
    // committed, so inside the attempt's own transaction a right and a wrong guess leave the same traces (the
    // transaction's table statistics and the amount of log it wrote; a view the role may not read shows nothing).
    void rightAndWrongGuessesLeaveTheSameTraces_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"log-in", "password change", "examinee log-in"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void rightAndWrongGuessesLeaveTheSameTraces()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        const Guesses g = guesses(kind);
        QVERIFY(!g.right.isEmpty());
        // What the transaction's own statistics and the log position tell: the changes a call makes to them (the
        // view also holds a backend's counts of earlier transactions that it has not yet passed on). What a scan reads,
        // and whether the planner scans or looks up, depends on what other sessions have written meanwhile, so the
        // rows written are compared.
        const QString statsQuery = QStringLiteral(R"(
SELECT string_agg(concat_ws(',', relname, n_tup_ins, n_tup_upd, n_tup_del, n_tup_hot_upd), ' ' ORDER BY relname)
  FROM pg_stat_xact_user_tables)");
        auto delta = [](const QString &before, const QString &after) {
            QMap<QString, QStringList> was;
            for (const QString &row : before.split(u' ', Qt::SkipEmptyParts)) {
                QStringList f = row.split(u',');
                was.insert(f.takeFirst(), f);
            }
            QStringList changed;
            for (const QString &row : after.split(u' ', Qt::SkipEmptyParts)) {
                QStringList f = row.split(u',');
                const QString table = f.takeFirst();
                const QStringList old = was.value(table);
                QStringList d;
                for (int i = 0; i < f.size(); ++i)
                    d << QString::number(f[i].toLongLong() - old.value(i).toLongLong());
                if (d.join(u',') != QStringLiteral("0,0,0,0"))
                    changed << table + u':' + d.join(u',');
            }
            return changed.join(u' ');
        };
        struct Traces {
            QString stats; // the changes to the transaction's own statistics
            qint64 wal = -1; // the log the call wrote, as the backend counts it (-1: no answer)
        };
        // The client role may no longer read these statistics; a prober that could is stronger still: the cluster's
        // superuser reads them around a call made as the client role, in the same transaction. The log the call
        // itself wrote is the backend's own count (EXPLAIN ANALYZE, which any role may run), so the log other
        // sessions write meanwhile does not blur it.
        // Attempts of other lanes whose time has passed are cleared by whichever attempt comes next; that work is
        // done first, in the same transaction, so that it does not blur what the guess itself writes.
        auto traces = [&](const QString &call) {
            Client c(env.super());
            c.sql(QStringLiteral("BEGIN"));
            c.sql(QStringLiteral("SELECT xelorin_attempts_tidy()"));
            const QString before = c.value(statsQuery).toString();
            c.sql(QStringLiteral("SET LOCAL ROLE ") + env.get("CLIENT_USER"));
            const QJsonArray plan =
                QJsonDocument::fromJson(c.value(QStringLiteral("EXPLAIN (ANALYZE, WAL, FORMAT JSON) ") + call)
                                            .toString()
                                            .toUtf8())
                    .array();
            c.sql(QStringLiteral("RESET ROLE"));
            const QString after = c.value(statsQuery).toString();
            c.sql(QStringLiteral("ROLLBACK"));
            if (plan.isEmpty())
                return Traces{QStringLiteral("no answer"), -1};
            const QJsonObject top = plan.first().toObject().value(QStringLiteral("Plan")).toObject();
            return Traces{delta(before, after), top.value(QStringLiteral("WAL Bytes")).toInteger(-1)};
        };
        // A page written for the first time since the last checkpoint is logged whole, an index page that splits
        // logs more: each guess is made until the least log each wrote agrees (a right guess that wrote more would
        // never catch up); the rows written agree every time.
        traces(g.wrong);
        qint64 rightWal = -1, wrongWal = -1;
        for (int i = 0; i < 40 && (i < 2 || rightWal != wrongWal); ++i) {
            const Traces right = traces(g.right);
            const Traces wrong = traces(g.wrong);
            QCOMPARE(right.stats, wrong.stats);
            QVERIFY(right.stats != QLatin1String("no answer"));
            QVERIFY(right.wal >= 0 && wrong.wal >= 0);
            rightWal = rightWal < 0 ? right.wal : std::min(rightWal, right.wal);
            wrongWal = wrongWal < 0 ? wrong.wal : std::min(wrongWal, wrong.wal);
        }
        QCOMPARE(rightWal, wrongWal);
        QCOMPARE(attempts(g.key), 0);
    }

    // The claim: only of an attempt committed by an earlier transaction, only with its token, once.
    void anAttemptIsClaimedOnceAfterItsCommit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("rule");
        for (const char *kind : {"log-in", "password change", "examinee log-in"})
            for (const char *rule : {"in the attempt's own transaction", "before the attempt committed",
                                     "an attempt rolled back", "a made-up token", "a second claim"})
                QTest::addRow("%s, %s", kind, rule) << QString::fromLatin1(kind) << QString::fromLatin1(rule);
    }

    void anAttemptIsClaimedOnceAfterItsCommit()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        QFETCH(QString, rule);
        const Guesses g = guesses(kind);
        QVERIFY(!g.right.isEmpty());
        Client guessing(env.client());
        Client other(env.client());
        if (rule == QLatin1String("a made-up token")) {
            QVERIFY(!attempt(g.right).isEmpty());
            QCOMPARE(claim(QString(48, QLatin1Char('a'))).state, 0);
            QCOMPARE(claim(QString()).state, 0);
            return;
        }
        if (rule == QLatin1String("a second claim")) {
            const QString a = attempt(g.right);
            QCOMPARE(claimWhenDue(a).state, 1);
            QCOMPARE(claim(a).state, 0);
            return;
        }
        QVERIFY(guessing.sql(QStringLiteral("BEGIN")));
        const QString a = guessing.value(g.right).toString();
        QCOMPARE(a.size(), 48);
        if (rule == QLatin1String("in the attempt's own transaction")) {
            QCOMPARE(claim(a, &guessing).state, 0);
            QVERIFY(guessing.sql(QStringLiteral("COMMIT")));
            // Committed, the attempt is its holder's to claim.
            QCOMPARE(claimWhenDue(a).state, 1);
            return;
        }
        QCOMPARE(claim(a, &other).state, 0);
        if (rule == QLatin1String("before the attempt committed")) {
            QVERIFY(guessing.sql(QStringLiteral("COMMIT")));
            QCOMPARE(claimWhenDue(a).state, 1);
        } else {
            QVERIFY(guessing.sql(QStringLiteral("ROLLBACK")));
            QCOMPARE(claimWhenDue(a).state, 0);
        }
    }

    // Attempts that are never claimed keep their places: the right password's attempt made after a wrong one takes
    // the next 5-second step of its lane, and a claim before then is answered "not yet" and decides nothing.
    void unclaimedAttemptsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"log-in", "password change", "examinee log-in"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void unclaimedAttemptsKeepTheirPlaces()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        const Guesses g = guesses(kind);
        QVERIFY(!g.right.isEmpty());
        QVERIFY(!attempt(g.wrong).isEmpty());
        const QString a = attempt(g.right);
        QVERIFY(!a.isEmpty());
        const Claimed early = claim(a);
        QCOMPARE(early.state, 2);
        QVERIFY2(early.wait > 0 && early.wait <= 5000, qPrintable(QString::number(early.wait)));
        QCOMPARE(claim(a).state, 2); // asking again decides nothing either
        QCOMPARE(claimWhenDue(a).state, 1);
        QCOMPARE(attempts(g.key), 2);
    }

    // Generated hostile clients, 20 connections as the client role, each in its own transaction: they record guesses
    // on one lane at the same time (some two in one transaction, some roll back), none seeing the others' before it
    // commits. Each committed attempt still has a 5-second step of its own, the lane holds one place ahead at most,
    // and claiming everything as fast as one can gets no more answers than one a step (the first two may fall in the
    // step they were made in and the next). Late answers on a loaded machine only lower the count.
    void parallelGuessesAreAnsweredOneAStep_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"log-in", "password change", "examinee log-in"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void parallelGuessesAreAnsweredOneAStep()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        const Guesses g = guesses(kind);
        QVERIFY(!g.right.isEmpty());
        constexpr int clients = 20;
        QStringList pending; // the attempts of the transactions that committed
        std::mutex guard;
        std::atomic<int> recorded{0};
        QElapsedTimer since;
        since.start();
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&, i] {
                Client c(env.client());
                c.sql(QStringLiteral("BEGIN"));
                QStringList mine;
                for (int n = 0; n < (i % 4 == 0 ? 2 : 1); ++n) {
                    // No token while the log-in work is busy: asked again, as the program does.
                    QString a;
                    for (int tries = 0; tries < 20 && a.isEmpty(); ++tries)
                        a = c.value(g.wrong).toString();
                    if (!a.isEmpty())
                        mine << a;
                }
                ++recorded;
                // The transactions stay open together, busy (the pooler cuts a transaction left idle for a second).
                const QDeadlineTimer deadline(4000);
                QElapsedTimer quiet;
                quiet.start();
                while (recorded < clients && !deadline.hasExpired()) {
                    QThread::msleep(2);
                    if (quiet.elapsed() > 200) {
                        c.sql(QStringLiteral("SELECT 1"));
                        quiet.restart();
                    }
                }
                if (i % 5 == 4) {
                    c.sql(QStringLiteral("ROLLBACK"));
                } else if (c.sql(QStringLiteral("COMMIT"))) {
                    const std::lock_guard<std::mutex> lock(guard);
                    pending << mine;
                }
            });
        for (std::thread &t : threads)
            t.join();
        const int committed = int(pending.size());
        // Recorded in one step, no two attempts wait for later steps.
        QVERIFY2(env.superValue(QStringLiteral(R"(SELECT coalesce(max(n), 0) FROM (SELECT count(*) AS n FROM "登录尝试"
 WHERE "键" = ? AND "槽" > xelorin_attempt_cell("时间") GROUP BY xelorin_attempt_cell("时间")) AS a)"),
                                {g.key})
                         .toInt() <= 1,
                 "more than one place ahead");
        // What the guesser gets: answers no faster than a step.
        Client claimer(env.client());
        int answered = 0;
        while (since.elapsed() < 11000 && !pending.isEmpty()) {
            for (qsizetype i = 0; i < pending.size();) {
                const Claimed c = claim(pending[i], &claimer);
                if (c.state == 2) {
                    ++i;
                    continue;
                }
                QCOMPARE(c.state, 0);
                pending.removeAt(i);
                ++answered;
                QVERIFY2(answered <= since.elapsed() / 5000 + 2,
                         qPrintable(QStringLiteral("%1 answers after %2 ms").arg(answered).arg(since.elapsed())));
            }
        }
        // What the database holds: one attempt a step, none of the rolled-back ones.
        QCOMPARE(attempts(g.key), committed);
        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(DISTINCT xelorin_attempt_cell(xelorin_attempt_due("槽", "时间")))
FROM "登录尝试" WHERE "键" = ?)"),
                                {g.key})
                     .toInt(),
                 committed);
        QVERIFY(answered >= 1 || committed == 0);
    }

    // However many attempts a guesser makes, a lane holds one place ahead of the current step at most: past that his
    // attempt is not recorded. The installation where the user logged in before shows the device token it got then,
    // and its attempt has a lane of its own, due within a step, however full the account's lane is. A device token of
    // another account, a made-up one or one replaced by a later log-in gives no lane; a password change ends them all
    // but the one it hands out.
    void theUsersInstallationGetsInWhileOthersGuess()
    {
        REQUIRE_CENTRAL(env);
        const QString user = account('d', QStringLiteral("Dpass1"));
        const QString other = account('o', QStringLiteral("Opass1"));
        QVERIFY(!user.isEmpty() && !other.isEmpty());
        const Claimed first = claimWhenDue(attempt(ycLogIn(user, QStringLiteral("Dpass1"))));
        QCOMPARE(first.state, 1);
        QCOMPARE(first.device.size(), 48);
        const QString othersDevice = claimWhenDue(attempt(ycLogIn(other, QStringLiteral("Opass1")))).device;
        QCOMPARE(othersDevice.size(), 48);

        // The guesser records attempts until the account's lane has no free place, and keeps it so (the current step,
        // one ahead, and the 4 places due at once after the user's success).
        Client guesser(env.client());
        const QString guess = ycLogIn(user, QStringLiteral("Wrong1"));
        const int recorded = keepFull(guesser, guess);
        QVERIFY2(recorded >= 1 && recorded <= 6, qPrintable(QString::number(recorded)));
        QVERIFY(refusedWhileFull(guesser, guess, ycLogIn(user, QStringLiteral("Dpass1"))));
        QVERIFY(refusedWhileFull(guesser, guess, ycLogIn(user, QStringLiteral("Dpass1"), othersDevice)));
        QVERIFY(
            refusedWhileFull(guesser, guess, ycLogIn(user, QStringLiteral("Dpass1"), QString(48, QLatin1Char('a')))));

        auto logInThere = [&](const QString &device, const QString &password) {
            keepFull(guesser, guess);
            const QString a = attempt(ycLogIn(user, password, device));
            if (a.isEmpty())
                return Claimed{};
            const Claimed c = claim(a);
            if (c.state == 2 && c.wait > 5000)
                return Claimed{};
            return c.state == 2 ? claimWhenDue(a) : c;
        };
        const Claimed second = logInThere(first.device, QStringLiteral("Dpass1"));
        QCOMPARE(second.state, 1);
        QVERIFY(opens(user, second.token));
        QVERIFY(second.device.size() == 48 && second.device != first.device);
        QVERIFY(refusedWhileFull(guesser, guess, ycLogIn(user, QStringLiteral("Dpass1"), first.device)));

        // His own password change while the guesser keeps the account's lane full: the change has the session's lane.
        keepFull(guesser, guess);
        const QString changed = attempt(change(user, second.token, QStringLiteral("Dpass1")));
        QVERIFY(!changed.isEmpty());
        const Claimed c = claimWhenDue(changed);
        QCOMPARE(c.state, 1);
        QCOMPARE(c.device.size(), 48);
        QVERIFY(refusedWhileFull(guesser, guess, ycLogIn(user, QStringLiteral("Taken9"), second.device)));
        QCOMPARE(logInThere(c.device, QStringLiteral("Taken9")).state, 1);
    }

    // The same for an examinee: the installation where he proved his password before (a resumed exam, a second
    // log-in) shows its device token and gets in within a step while a guesser keeps the examinee's lane full; another
    // examinee's token, or one replaced by a later log-in, gives no lane.
    void theExamineesInstallationGetsInWhileOthersGuess()
    {
        REQUIRE_CENTRAL(env);
        QVERIFY(examinee(QStringLiteral("v1"), QStringLiteral("5811")));
        QVERIFY(examinee(QStringLiteral("v2"), QStringLiteral("5822")));
        const Claimed first = claimWhenDue(attempt(ksLogIn(QStringLiteral("v1"), QStringLiteral("5811"))));
        QCOMPARE(first.state, 1);
        QCOMPARE(first.device.size(), 48);
        const QString othersDevice =
            claimWhenDue(attempt(ksLogIn(QStringLiteral("v2"), QStringLiteral("5822")))).device;
        QCOMPARE(othersDevice.size(), 48);

        Client guesser(env.client());
        const QString guess = ksLogIn(QStringLiteral("v1"), QStringLiteral("0000"));
        QVERIFY(refusedWhileFull(guesser, guess, ksLogIn(QStringLiteral("v1"), QStringLiteral("5811"))));
        QVERIFY(refusedWhileFull(guesser, guess, ksLogIn(QStringLiteral("v1"), QStringLiteral("5811"), othersDevice)));

        keepFull(guesser, guess);
        const QString a = attempt(ksLogIn(QStringLiteral("v1"), QStringLiteral("5811"), first.device));
        QVERIFY(!a.isEmpty());
        const Claimed early = claim(a);
        QVERIFY2(early.state == 1 || (early.state == 2 && early.wait <= 5000), qPrintable(QString::number(early.wait)));
        const Claimed second = early.state == 1 ? early : claimWhenDue(a);
        QCOMPARE(second.state, 1);
        QVERIFY(opensExam(second.token));
        QVERIFY(second.device.size() == 48 && second.device != first.device);
        QVERIFY(refusedWhileFull(guesser, guess, ksLogIn(QStringLiteral("v1"), QStringLiteral("5811"), first.device)));
    }

    // A refused attempt answers when the lane's next place opens: the moment the guesser's attempt ahead becomes due
    // (as its own claim says), within a step; asked again then, the attempt takes the place after it.
    void aRefusedAttemptSaysWhenThePlaceOpens_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"log-in", "examinee log-in"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void aRefusedAttemptSaysWhenThePlaceOpens()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, kind);
        const Guesses g = guesses(kind);
        QVERIFY(!g.right.isEmpty());
        Client guesser(env.client());
        QStringList held;
        for (QString a; held.size() < 200 && !(a = guesser.value(g.wrong).toString()).isEmpty();)
            held << a;
        QVERIFY(!held.isEmpty());
        // The two answers are read apart: the refused one comes later by up to the time between them.
        QElapsedTimer between;
        between.start();
        const Claimed ahead = claim(held.last());
        const QString both = QString(g.right).replace(QStringLiteral(R"(SELECT "令牌" FROM)"),
                                                      QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM)"));
        const QVariantList refused = guesser.row(both);
        const qint64 apart = between.elapsed();
        QCOMPARE(refused.size(), 2);
        if (ahead.state != 2 || !refused[0].isNull())
            QSKIP("a step began between the calls");
        const int wait = refused[1].toInt();
        QVERIFY2(wait > 0 && wait <= 5000, qPrintable(QString::number(wait)));
        QVERIFY2(wait < ahead.wait + 300 && wait > ahead.wait - apart - 300,
                 qPrintable(QStringLiteral("%1 / %2, %3 ms apart").arg(wait).arg(ahead.wait).arg(apart)));
        QTest::qWait(wait + 5);
        const QString mine = attempt(g.right);
        QVERIFY(!mine.isEmpty());
        const Claimed next = claim(mine);
        QCOMPARE(next.state, 2);
        QVERIFY2(next.wait > 4000 && next.wait <= 5000, qPrintable(QString::number(next.wait)));
        QCOMPARE(claimWhenDue(mine).state, 1);
    }

    // Attempts never pile up: nothing is stored for an examinee the category does not have (the list is public, so
    // this tells nothing), a lane holds one place ahead of the current step at most, and every attempt clears more old
    // attempts than it adds (those past their claiming time, flooded in for made-up accounts).
    void attemptsStayBounded()
    {
        REQUIRE_CENTRAL(env);
        const QString prefix = QStringLiteral("ks:") + category + QChar(1) + QStringLiteral("nobody");
        auto unknownRows = [&] {
            return env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE left("键", ?) = ?)"),
                                  {prefix.size(), prefix})
                .toInt();
        };
        Client flood(env.client());
        for (int i = 0; i < 100; ++i) {
            const QString a = flood.value(ksLogIn(QStringLiteral("nobody%1").arg(i), QStringLiteral("1234"))).toString();
            QCOMPARE(a.size(), 48);
            if (i % 25 == 0)
                QCOMPARE(claim(a).state, 0);
        }
        QCOMPARE(unknownRows(), 0);

        QVERIFY(examinee(QStringLiteral("b1"), QStringLiteral("4711")));
        const int recorded = keepFull(flood, ksLogIn(QStringLiteral("b1"), QStringLiteral("0000")));
        QVERIFY2(recorded >= 1 && recorded <= 2, qPrintable(QString::number(recorded)));
        QCOMPARE(attempts(ksKey(QStringLiteral("b1"))), recorded);

        // 500 attempts of made-up accounts whose claiming time has passed (in the first places of the index, so
        // that other lanes' old attempts do not come first).
        const QString made = QStringLiteral("yc:zz") + tag;
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "登录尝试" ("键", "槽", "时间", "成功", "尝试哈希", "种类")
SELECT ? || n, -9000000000000000000 + n, clock_timestamp() - interval '20 minutes', false,
       xelorin_crypto.gen_random_bytes(32), 'y'
  FROM generate_series(1, 500) AS n)"),
                              {made}));
        auto madeRows = [&] {
            return env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE left("键", ?) = ?)"),
                                  {made.size(), made})
                .toInt();
        };
        const int before = madeRows();
        QVERIFY(!attempt(ycLogIn(QStringLiteral("Zz") + tag, QStringLiteral("Wrong1"))).isEmpty());
        QVERIFY2(madeRows() <= before - 200, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(madeRows())));
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", ?) = ?)"), {made.size(), made});
    }

    // An examinee whose exam's validity has passed is told so once his password has been proved right, and only then.
    void passedValidityIsToldForTheRightPasswordOnly_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }

    void passedValidityIsToldForTheRightPasswordOnly()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(bool, right);
        QVERIFY(examinee(QStringLiteral("v1"), QStringLiteral("8080")));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = localtimestamp - interval '1 second'
WHERE "考类" = ? AND "考试人" = 'v1')"),
                              {category}));
        const Claimed c = claimWhenDue(attempt(ksLogIn(QStringLiteral("v1"), right ? QStringLiteral("8080")
                                                                                    : QStringLiteral("8081"))));
        QCOMPARE(c.state, right ? 3 : 0);
        QVERIFY(c.token.isEmpty());
    }

    // A client that keeps a transaction open and idles holds nothing another user's log-in waits for.
    void nobodyWaitsForAnIdleTransaction_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("exam");
        QTest::newRow("the user's log-in key")
            << "SELECT pg_advisory_lock(hashtextextended('xelorin-login:' || :user, 0))" << false;
        QTest::newRow("a wrong guess for the user") << R"(SELECT "令牌" FROM "YcDengLu"(:user, 'Wrong1'))" << false;
        QTest::newRow("the holder's own log-in") << R"(SELECT "令牌" FROM "YcDengLu"(:holder, 'Hpass1'))" << false;
        QTest::newRow("the examinee's log-in key")
            << "SELECT pg_advisory_lock(hashtextextended('xelorin-exam:' || :category || chr(1) || 'n1', 0))" << true;
        QTest::newRow("a wrong guess for the examinee")
            << R"(SELECT "令牌" FROM "KsDengLu"(:category, 'n1', '0000'))" << true;
        QTest::newRow("the holder's own examinee log-in")
            << R"(SELECT "令牌" FROM "KsDengLu"(:category, 'n2', '2222'))" << true;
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
        const QString tried = other
                                  .value(exam ? ksLogIn(QStringLiteral("n1"), QStringLiteral("1111"))
                                              : ycLogIn(user, QStringLiteral("Npass1")))
                                  .toString();
        QVERIFY2(!tried.isEmpty(), qPrintable(other.error()));
        const QString t = claimWhenDue(tried).token;
        holding.sql(QStringLiteral("ROLLBACK"));
        QVERIFY(exam ? opensExam(t) : opens(user, t));
    }
};

QTEST_MAIN(TestCentralHostile)
#include "tst_central_hostile.moc"
