// The server's rules against what a client may do to its own session: its settings (time zone, date and interval
// styles, search path and the rest, as SET LOCAL or the start-up options the pooler passes on), its transactions
// (one kept open across a deadline, a hand-in rolled back) and the random generator of the pooled server session.
// Each case is tried as the client role through the pooler, with plain SQL from a session of its own, beside the
// program's own calls.
#include "../examroom/ExamRoomTestKit.h"
#include "core/db/CentralDb.h"

#include <QSqlRecord>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace VdqMain;

namespace {

// A session of the client role driven with plain SQL, as psql would drive it.
class Client {
public:
    explicit Client(const QString &connectionString) : db(connectionString) {}
    bool sql(const QString &statement) { return db.execDirect(statement); }
    // The first row of a statement with its values bound, each column as text; empty when it failed or gave none.
    QStringList row(const QString &statement, const QVariantList &values = {})
    {
        bool good = false;
        QSqlQuery q = db.run(statement, values, &good);
        QStringList out;
        if (good && q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        return out;
    }
    QVariant value(const QString &statement, const QVariantList &values = {})
    {
        const QStringList r = row(statement, values);
        return r.isEmpty() || r[0] == QLatin1String("<null>") ? QVariant() : QVariant(r[0]);
    }
    // Every row of a statement, each as its columns joined; "failed: SQLSTATE" when it failed.
    QStringList rows(const QString &statement, const QVariantList &values = {})
    {
        bool good = false;
        QSqlQuery q = db.run(statement, values, &good);
        if (!good)
            return {QStringLiteral("failed: ") + db.sqlState()};
        QStringList out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << r.join(QLatin1Char('|'));
        }
        return out;
    }
    QString state() const { return db.sqlState(); }
    QString error() const { return db.errorText(); }

private:
    CentralDb db;
};

// Settings a client may give its own session, each as the statements that set them, run first in a transaction.
struct Hostile {
    const char *name;
    const char *set;
};
const Hostile Settings[] = {
    {"time zone 167 hours ahead", "SET LOCAL TimeZone = '<+167>-167'"},
    {"time zone 167 hours ahead for the session", "SET TimeZone = '<+167>-167'"},
    {"time zone 167 hours behind", "SET LOCAL TimeZone = '<-167>+167'"},
    {"time zone one hour ahead", "SET LOCAL TimeZone = '<+01>-1'"},
    {"time zone an hour and a half behind, as an interval", "SET LOCAL TIME ZONE INTERVAL '-01:30' HOUR TO MINUTE"},
    {"Kiritimati", "SET LOCAL TimeZone = 'Pacific/Kiritimati'"},
    {"Pago Pago", "SET LOCAL TimeZone = 'Pacific/Pago_Pago'"},
    {"Kathmandu", "SET LOCAL TimeZone = 'Asia/Kathmandu'"},
    {"day before month", "SET LOCAL DateStyle = 'SQL, DMY'"},
    {"German dates", "SET LOCAL DateStyle = 'German'"},
    {"SQL standard intervals", "SET LOCAL IntervalStyle = 'sql_standard'"},
    {"ISO 8601 intervals", "SET LOCAL IntervalStyle = 'iso_8601'"},
    {"search path turned round", "SET LOCAL search_path = pg_temp, xelorin_crypto, public, pg_catalog"},
    {"short floats", "SET LOCAL extra_float_digits = -15"},
    {"repeatable read", "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"},
    {"serializable", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
    {"all at once",
     "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE; SET LOCAL TimeZone = '<+167>-167'; SET LOCAL DateStyle = 'German'; "
     "SET LOCAL IntervalStyle = 'iso_8601'; "
     "SET LOCAL search_path = pg_temp, public, pg_catalog; SET LOCAL extra_float_digits = -15; "
     "SET LOCAL standard_conforming_strings = off; SET LOCAL transform_null_equals = on; "
     "SET LOCAL bytea_output = 'escape'; SET LOCAL array_nulls = off"},
};

void settingsTable()
{
    QTest::addColumn<QString>("setting");
    for (const Hostile &h : Settings)
        QTest::newRow(h.name) << QString::fromUtf8(h.set);
}

QString tokenFor(const QString &who) { return QStringLiteral("clock-") + who; }

} // namespace

class TestCentralClock : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    QString examinee(const QString &name) const { return name; }
    // An exam session of an examinee with a set, issued by an earlier transaction and valid for the minutes given
    // (negative: ended that long ago); its token.
    QString examSession(const QString &examineeNumber, int minutesValid = 120)
    {
        const QString token = tokenFor(kit->sfx + examineeNumber);
        const bool made = kit->sql(QStringLiteral(R"(
INSERT INTO "考场会话" ("令牌哈希", "考类", "考试人", "密码", "到期时间")
SELECT xelorin_crypto.digest(?, 'sha256'), k."考类", k."考试人", k."密码", localtimestamp + make_interval(mins => ?)
  FROM "考生表" AS k WHERE k."考类" = ? AND k."考试人" = ?)"),
                                   {token, minutesValid, kit->category, examineeNumber});
        return made ? token : QString();
    }
    // An examinee with a set whose exam of 15 minutes began the minutes given ago.
    QString examineeStarted(const QString &examineeNumber, int minutesAgo)
    {
        if (kit->addExamineeWithSet(examineeNumber).isEmpty())
            return QString();
        if (!kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 15,
       "计时起点" = localtimestamp - make_interval(mins => ?) WHERE "考类" = ? AND "考试人" = ?)"),
                      {minutesAgo, kit->category, examineeNumber}))
            return QString();
        return examSession(examineeNumber);
    }
    // A remote account of level 3 (removed with the kit) with a session issued by an earlier transaction, valid
    // for the minutes given; its token.
    QString remoteSession(const QString &letter, int minutesValid, QString *number = nullptr)
    {
        const QString user = QStringLiteral("C") + letter + kit->sfx.right(6);
        if (!kit->env.makeAccount(user, QStringLiteral("Pass") + kit->sfx, 3))
            return QString();
        kit->accounts << user;
        kit->sql(QStringLiteral(R"(UPDATE "用户表" SET "会话代" = 0 WHERE "用户号" = ?)"), {user});
        const QString token = tokenFor(kit->sfx + user);
        kit->tokens << token;
        if (!kit->sql(QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "到期时间")
VALUES (xelorin_crypto.digest(?, 'sha256'), ?, localtimestamp + make_interval(mins => ?)))"),
                      {token, user, minutesValid}))
            return QString();
        if (number)
            *number = user;
        return token;
    }
    qint64 rowKey(const QString &examineeNumber, int order) const
    {
        return kit->setValue(examineeNumber, order, QStringLiteral("主键")).toLongLong();
    }
    // Whether an answer to the first question is taken, in a transaction of its own that is rolled back.
    bool answerTaken(Client &c, const QString &token, const QString &examineeNumber)
    {
        c.sql(QStringLiteral("SAVEPOINT answer"));
        const bool taken = !c.row(QStringLiteral(R"(SELECT * FROM "KsHuiDa"(?, ?, 'A'))"),
                                  {token, rowKey(examineeNumber, 1)})
                                .isEmpty();
        c.sql(QStringLiteral("ROLLBACK TO SAVEPOINT answer"));
        return taken;
    }
    // How many keys, worked answers or points earned the set read shows.
    int keysShown(Client &c, const QString &token)
    {
        return c
            .value(QStringLiteral(R"(SELECT count(*) FROM "KsKaoTi"(?, 100)
WHERE "答案" IS NOT NULL OR "解答" IS NOT NULL OR "考试得分" IS NOT NULL)"),
                   {token})
            .toInt();
    }
    // A claim of an attempt made (and committed) before: its state.
    int claim(Client &c, const QString &attempt)
    {
        const QStringList r = c.row(QStringLiteral(R"(SELECT "状态" FROM "DengLuLingQu"(?))"), {attempt});
        return r.isEmpty() ? -1 : r[0].toInt();
    }
    QString examineeAttempt(const QString &examineeNumber)
    {
        Client c(kit->env.client());
        return c.value(QStringLiteral(R"(SELECT "令牌" FROM "KsDengLu"(?, ?, ?))"),
                       {kit->category, examineeNumber, kit->password(examineeNumber)})
            .toString();
    }

private slots:
    void init()
    {
        // Three questions of one nature and equal points (a draw keeps the order the condition gave).
        QVERIFY(startExamRoomTest(local, kit, {{"4", "C", 1, 300}, {"4", "B", 1, 300}, {"4", "D", 1, 300}}));
        doubles.prompter.clear();
    }
    void cleanup()
    {
        if (kit && kit->available()) {
            kit->sql(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "试卷号" LIKE ?)"), {kit->paper + u'%'});
            for (const QString &a : kit->accounts)
                kit->sql(QStringLiteral(R"(DELETE FROM "登录会话" WHERE "用户号" = ?)"), {a});
            for (const QString &a : kit->accounts)
                kit->sql(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'yc:' || ?)"), {a});
        }
        kit.reset();
        local.reset();
    }

    // The exam's minutes are the server's, whatever the caller's settings: 14 of 15 minutes used leave the exam open
    // (an answer is taken, the keys stay hidden), 16 finish it; the examinee and the organiser read the same minutes.
    void examClock_data() { settingsTable(); }
    void examClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        const QString open = examineeStarted(QStringLiteral("o1"), 14);
        const QString over = examineeStarted(QStringLiteral("f1"), 16);
        QVERIFY(!open.isEmpty() && !over.isEmpty());
        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY2(c.sql(setting), qPrintable(c.error()));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "已用分钟" FROM "KsDuKaoSheng"(?))"), {open}).toInt(), 14);
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "已用分钟" FROM "KsDuKaoSheng"(?))"), {over}).toInt(), 15);
        // The organiser's table, which the ranking follows, counts the same.
        const QString organiserView =
            QStringLiteral(R"(SELECT "已用分钟" FROM "KsGlKaoSheng"(?, ?, ?) WHERE "考试人" = ?)");
        QCOMPARE(c.value(organiserView, {UserRec.用户号, kit->organiserToken, kit->category, QStringLiteral("o1")}).toInt(),
                 14);
        QCOMPARE(c.value(organiserView, {UserRec.用户号, kit->organiserToken, kit->category, QStringLiteral("f1")}).toInt(),
                 15);
        QVERIFY(answerTaken(c, open, QStringLiteral("o1")));
        QVERIFY(!answerTaken(c, over, QStringLiteral("f1")));
        QCOMPARE(keysShown(c, open), 0);
        QCOMPARE(keysShown(c, over), 3);
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // The clock started (at the recorded log-in) under a setting runs like any other: nothing used at once, the
    // exam over after its minutes.
    void clockStartedUnderASetting_data() { settingsTable(); }
    void clockStartedUnderASetting()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("l1")).isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 15 WHERE "考类" = ?)"), {kit->category}));
        const QString token = examSession(QStringLiteral("l1"));
        QVERIFY(!token.isEmpty());
        {
            Client c(kit->env.client());
            QVERIFY(c.sql(QStringLiteral("BEGIN")));
            QVERIFY(c.sql(setting));
            QCOMPARE(c.value(QStringLiteral(R"(SELECT "KsJiLuDengLu"(?, '张三', '部门', '123'))"), {token}).toInt(), 1);
            QVERIFY(c.sql(QStringLiteral("COMMIT")));
        }
        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "已用分钟" FROM "KsDuKaoSheng"(?))"), {token}).toInt(), 0);
        QVERIFY(answerTaken(c, token, QStringLiteral("l1")));
        c.sql(QStringLiteral("ROLLBACK"));
        // 16 minutes later.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - interval '16 minutes'
WHERE "考类" = ? AND "考试人" = 'l1')"),
                         {kit->category}));
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "已用分钟" FROM "KsDuKaoSheng"(?))"), {token}).toInt(), 15);
        QVERIFY(!answerTaken(c, token, QStringLiteral("l1")));
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // A session, remote or of the exam room, ends by the server's clock: one ended a minute ago does nothing, one
    // that ends in a minute still works.
    void sessionsEndByTheServersClock_data() { settingsTable(); }
    void sessionsEndByTheServersClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        QString live, ended;
        const QString liveToken = remoteSession(QStringLiteral("L"), 1, &live);
        const QString endedToken = remoteSession(QStringLiteral("E"), -1, &ended);
        QVERIFY(!liveToken.isEmpty() && !endedToken.isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s2")).isEmpty());
        const QString liveExam = examSession(QStringLiteral("s1"), 1);
        const QString endedExam = examSession(QStringLiteral("s2"), -1);
        QVERIFY(!liveExam.isEmpty() && !endedExam.isEmpty());

        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY(c.sql(setting));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "用户号" FROM "ReadYcUser"(?, ?))"), {live, liveToken}).toString(),
                 live);
        QVERIFY(c.row(QStringLiteral(R"(SELECT "用户号" FROM "ReadYcUser"(?, ?))"), {ended, endedToken}).isEmpty());
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "考试人" FROM "KsDuKaoSheng"(?))"), {liveExam}).toString(),
                 QStringLiteral("s1"));
        QVERIFY(c.row(QStringLiteral(R"(SELECT "考试人" FROM "KsDuKaoSheng"(?))"), {endedExam}).isEmpty());
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // An examinee's log-in is claimed by the server's clock: the right password on a row whose validity ended a
    // minute ago is told as such (3), on one valid for another minute it opens the exam (1).
    void validityByTheServersClock_data() { settingsTable(); }
    void validityByTheServersClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v2")).isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = localtimestamp(0) + make_interval(mins => m)
  FROM (VALUES ('v1', -1), ('v2', 1)) AS x(e, m) WHERE "考类" = ? AND "考试人" = x.e)"),
                         {kit->category}));
        const QString passed = examineeAttempt(QStringLiteral("v1"));
        const QString valid = examineeAttempt(QStringLiteral("v2"));
        QVERIFY(!passed.isEmpty() && !valid.isEmpty());
        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY(c.sql(setting));
        QCOMPARE(claim(c, passed), 3);
        QCOMPARE(claim(c, valid), 1);
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // A download's questions are handed out for a day after the charge, by the server's clock.
    void downloadWindowByTheServersClock_data() { settingsTable(); }
    void downloadWindowByTheServersClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        QString user;
        const QString token = remoteSession(QStringLiteral("D"), 120, &user);
        QVERIFY(!token.isEmpty());
        const QString recent = kit->paper + QStringLiteral("r"), old = kit->paper + QStringLiteral("o");
        QVERIFY(kit->sql(QStringLiteral(R"(INSERT INTO "下载记录" ("用户号", "试卷号", "下载时间")
VALUES (?, ?, localtimestamp - interval '23 hours'), (?, ?, localtimestamp - interval '25 hours'))"),
                         {user, recent, user, old}));
        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY(c.sql(setting));
        QVERIFY2(c.rows(QStringLiteral(R"(SELECT "发表号" FROM "XiaZai_ShiTi"(?, ?, ?))"), {user, token, recent})
                     .isEmpty(),
                 qPrintable(c.error()));
        QCOMPARE(c.rows(QStringLiteral(R"(SELECT "发表号" FROM "XiaZai_ShiTi"(?, ?, ?))"), {user, token, old}),
                 QStringList{QStringLiteral("failed: 42501")});
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // A log-in tidies away sessions that have ended, by the server's clock: the live sessions of others (a classmate's
    // exam, another user's remote session) are left.
    void tidyingLeavesLiveSessions_data() { settingsTable(); }
    void tidyingLeavesLiveSessions()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("t1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("t2")).isEmpty());
        const QString classmate = examSession(QStringLiteral("t2"));
        QString other, me;
        const QString otherToken = remoteSession(QStringLiteral("O"), 120, &other);
        QVERIFY(!classmate.isEmpty() && !remoteSession(QStringLiteral("M"), 120, &me).isEmpty() &&
                !otherToken.isEmpty());
        const QString examineeLogIn = examineeAttempt(QStringLiteral("t1"));
        const QString remoteLogIn =
            Client(kit->env.client())
                .value(QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"(?, ?))"), {me, QStringLiteral("Pass") + kit->sfx})
                .toString();
        QVERIFY(!examineeLogIn.isEmpty() && !remoteLogIn.isEmpty());
        {
            Client c(kit->env.client());
            QVERIFY(c.sql(QStringLiteral("BEGIN")));
            QVERIFY(c.sql(setting));
            QCOMPARE(claim(c, examineeLogIn), 1);
            QCOMPARE(claim(c, remoteLogIn), 1);
            QVERIFY(c.sql(QStringLiteral("COMMIT")));
        }
        Client c(kit->env.client());
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "考试人" FROM "KsDuKaoSheng"(?))"), {classmate}).toString(),
                 QStringLiteral("t2"));
        QCOMPARE(c.value(QStringLiteral(R"(SELECT "用户号" FROM "ReadYcUser"(?, ?))"), {other, otherToken}).toString(),
                 other);
    }

    // The server's date and time that the program takes for its own (SqlNow) is the server's.
    void reportedClockIsTheServers_data() { settingsTable(); }
    void reportedClockIsTheServers()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, setting);
        const QString zone = kit->env.superValue(QStringLiteral("SELECT current_setting('TimeZone')")).toString();
        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY(c.sql(setting));
        // Apart from the clock, as seconds (the difference of two instants depends on no setting).
        const QVariant apart = c.value(
            QStringLiteral(R"(SELECT abs(extract(epoch FROM (v."SqlNow" AT TIME ZONE ?) - now()))::integer
  FROM "ReadVb6SqlVersion"() AS v)"),
            {zone});
        c.sql(QStringLiteral("ROLLBACK"));
        QVERIFY(apart.isValid());
        QVERIFY2(apart.toInt() < 120, qPrintable(apart.toString()));
    }

    // A transaction kept open from before a deadline to after it: the rules compare with the clock as it is, not
    // with the transaction's start.
    void heldTransactionMeetsTheDeadline_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("remote session") << "remote session";
        QTest::newRow("exam session") << "exam session";
        QTest::newRow("validity at the log-in") << "validity";
        QTest::newRow("download window") << "download";
    }
    void heldTransactionMeetsTheDeadline()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, rule);
        QString user;
        const QString token = remoteSession(QStringLiteral("H"), 120, &user);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("h1")).isEmpty());
        const QString exam = examSession(QStringLiteral("h1"));
        QVERIFY(!token.isEmpty() && !exam.isEmpty());
        const QString paper = kit->paper + QStringLiteral("h");
        QVERIFY(kit->sql(QStringLiteral(R"(INSERT INTO "下载记录" ("用户号", "试卷号") VALUES (?, ?))"), {user, paper}));

        // The examinee's log-in is asked for before the transaction begins: a new connection's log-in can take
        // longer than the client role's idle-in-transaction bound on a busy machine.
        const QString attempt = rule == QLatin1String("validity") ? examineeAttempt(QStringLiteral("h1")) : QString();
        QVERIFY(rule != QLatin1String("validity") || !attempt.isEmpty());

        Client c(kit->env.client());
        QVERIFY(c.sql(QStringLiteral("BEGIN")));
        QVERIFY(c.sql(QStringLiteral("SELECT 1"))); // the transaction has begun
        // The deadline, a second from now.
        if (rule == QLatin1String("remote session"))
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "登录会话" SET "到期时间" = clock_timestamp() + interval '1 second'
WHERE "用户号" = ?)"),
                             {user}));
        else if (rule == QLatin1String("exam session"))
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考场会话" SET "到期时间" = clock_timestamp() + interval '1 second'
WHERE "考类" = ?)"),
                             {kit->category}));
        else if (rule == QLatin1String("validity"))
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = clock_timestamp() + interval '1 second'
WHERE "考类" = ?)"),
                             {kit->category}));
        else
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "下载记录" SET "下载时间" = clock_timestamp() - interval '1 day'
                                                              + interval '1 second'
WHERE "用户号" = ?)"),
                             {user}));
        // The transaction stays busy past the deadline (an idle one loses its connection after a second).
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(300);
            QVERIFY(c.sql(QStringLiteral("SELECT 1")));
        }
        if (rule == QLatin1String("remote session"))
            QVERIFY(c.row(QStringLiteral(R"(SELECT "用户号" FROM "ReadYcUser"(?, ?))"), {user, token}).isEmpty());
        else if (rule == QLatin1String("exam session"))
            QVERIFY(c.row(QStringLiteral(R"(SELECT "考试人" FROM "KsDuKaoSheng"(?))"), {exam}).isEmpty());
        else if (rule == QLatin1String("validity"))
            QCOMPARE(claim(c, attempt), 3);
        else
            QCOMPARE(c.rows(QStringLiteral(R"(SELECT "发表号" FROM "XiaZai_ShiTi"(?, ?, ?))"), {user, token, paper}),
                     QStringList{QStringLiteral("failed: 42501")});
        c.sql(QStringLiteral("ROLLBACK"));
    }

    // Every function a client's login may call fixes the settings its rules depend on, the time zone being the
    // server's own; the helpers they call (the client role cannot) fix their search path and run under their
    // caller's settings; only the helpers that the planner inlines (pure ones, and the exam session's look-up) are
    // left without.
    void everyFunctionRunsUnderTheServersSettings()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString loose = kit->env
                                  .superValue(QStringLiteral(R"(
WITH zone AS (SELECT coalesce((SELECT f.setting FROM pg_file_settings AS f
                                WHERE f.name = 'timezone' AND f.applied ORDER BY f.seqno DESC LIMIT 1),
                              (SELECT boot_val FROM pg_settings WHERE name = 'TimeZone')) AS z)
SELECT coalesce(string_agg(p.oid::regprocedure::text, ', '), '') FROM pg_proc AS p, zone
 WHERE p.pronamespace = 'public'::regnamespace
   AND (has_function_privilege('qrx', p.oid, 'EXECUTE') OR p.proconfig IS NOT NULL
        OR NOT (p.provolatile = 'i' OR (p.provolatile = 's' AND p.proretset AND NOT p.prosecdef))
        OR p.prolang <> (SELECT oid FROM pg_language WHERE lanname = 'sql'))
   AND NOT coalesce((p.proconfig @> ARRAY['TimeZone=' || zone.z, 'DateStyle=ISO, MDY', 'IntervalStyle=postgres',
                                          'extra_float_digits=1', 'standard_conforming_strings=on']
                     OR NOT (has_function_privilege('qrx', p.oid, 'EXECUTE')
                             OR has_function_privilege('qrx_pooler', p.oid, 'EXECUTE')))
                    AND EXISTS (SELECT 1 FROM unnest(p.proconfig) AS c WHERE c LIKE 'search\_path=pg\_catalog,%'),
                    false))"))
                                  .toString();
        QVERIFY2(loose.isEmpty(), qPrintable(loose));
        // And the pure helpers carry no setting of their own: a SET clause keeps the planner from inlining one, and
        // every row that uses it becomes a call that applies and undoes the setting.
        const QString uninlined = kit->env
                                      .superValue(QStringLiteral(R"(
SELECT coalesce(string_agg(p.oid::regprocedure::text, ', '), '') FROM pg_proc AS p
 WHERE p.pronamespace = 'public'::regnamespace AND p.provolatile = 'i' AND p.proconfig IS NOT NULL
   AND p.prolang = (SELECT oid FROM pg_language WHERE lanname = 'sql')
   AND NOT has_function_privilege('qrx', p.oid, 'EXECUTE') AND NOT has_function_privilege('qrx_pooler', p.oid, 'EXECUTE'))"))
                                      .toString();
        QVERIFY2(uninlined.isEmpty(), qPrintable(uninlined));
        // The exam session's look-up, which every examinee call makes, is read inside the calling statement.
        const QString plan =
            kit->env.superValue(QStringLiteral("EXPLAIN SELECT * FROM xelorin_ks_session('x')")).toString();
        QVERIFY2(!plan.isEmpty() && !plan.contains(QStringLiteral("Function Scan")), qPrintable(plan));
    }

    // The hand-in, or minutes that end the exam, inside the caller's own transaction that is not committed (rolled
    // back, a savepoint rolled back, or still open) shows nothing that depends on the keys: whatever is read in it is
    // the same for an examinee who answered every question right and one who answered every one wrong, no key is
    // given, and a rollback leaves the exam open. The program's road, a hand-in and then a read of the set in a
    // later call, gets the keys and the result.
    void handInTellsNothingBeforeItsCommit_data()
    {
        QTest::addColumn<QString>("finish");
        QTest::addColumn<bool>("savepoint");
        QTest::addColumn<QString>("end");
        QTest::newRow("hand-in rolled back") << R"(SELECT * FROM "KsJieShu"(?, 100, 0))" << false << "ROLLBACK";
        QTest::newRow("hand-in to a savepoint rolled back")
            << R"(SELECT * FROM "KsJieShu"(?, 100, 0))" << true << "ROLLBACK TO SAVEPOINT s; COMMIT";
        QTest::newRow("minutes used up, rolled back") << R"(SELECT "KsCunFenZhong"(?, 9999))" << false << "ROLLBACK";
        QTest::newRow("hand-in committed") << R"(SELECT * FROM "KsJieShu"(?, 100, 0))" << false << "COMMIT";
    }
    void handInTellsNothingBeforeItsCommit()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, finish);
        QFETCH(bool, savepoint);
        QFETCH(QString, end);
        QStringList seen[2];
        QString tokens[2];
        const QString names[2] = {QStringLiteral("r1"), QStringLiteral("w1")};
        for (int who = 0; who < 2; ++who) {
            const QString &e = names[who];
            QVERIFY(!kit->addExamineeWithSet(e).isEmpty());
            tokens[who] = examSession(e);
            QVERIFY(!tokens[who].isEmpty());
            Client c(kit->env.client());
            for (int order = 1; order <= 3; ++order) {
                const QString answer =
                    who == 0 ? kit->setValue(e, order, QStringLiteral("正确答案")).toString() : QStringLiteral("A");
                QVERIFY(!c.row(QStringLiteral(R"(SELECT * FROM "KsHuiDa"(?, ?, ?))"), {tokens[who], rowKey(e, order), answer})
                             .isEmpty());
            }
            QVERIFY(c.sql(QStringLiteral("BEGIN")));
            if (savepoint)
                QVERIFY(c.sql(QStringLiteral("SAVEPOINT s")));
            seen[who] << c.rows(finish, {tokens[who]});
            const QVariantList token{tokens[who]};
            const QList<QPair<QString, QVariantList>> reads = {
                {QStringLiteral(R"(SELECT "答案", "解答", "考试得分" FROM "KsKaoTi"(?, 100))"), token},
                {QStringLiteral(R"(SELECT "百分分", "总对数", "单选对数" FROM "KsDuKaoSheng"(?))"), token},
                {QStringLiteral(R"(SELECT "总对数", "得分", "百分分", "单选对数" FROM "KsPingFen"(?))"), token},
                {QStringLiteral(R"(SELECT "百分分", "总对数", "单选对数" FROM "考生表" WHERE "考类" = ? AND "考试人" = ?)"),
                 {kit->category, e}},
            };
            for (const auto &r : reads) {
                QVERIFY(c.sql(QStringLiteral("SAVEPOINT r")));
                const QStringList rows = c.rows(r.first, r.second);
                seen[who] << rows;
                QVERIFY(c.sql(QStringLiteral("ROLLBACK TO SAVEPOINT r")));
            }
            QCOMPARE(keysShown(c, tokens[who]), 0);
            QVERIFY(c.sql(end));
        }
        QCOMPARE(seen[0], seen[1]);
        Client later(kit->env.client());
        if (end == QLatin1String("COMMIT")) {
            for (int who = 0; who < 2; ++who)
                QCOMPARE(keysShown(later, tokens[who]), 3);
            QCOMPARE(later.value(QStringLiteral(R"(SELECT "总对数" FROM "KsPingFen"(?))"), {tokens[0]}).toInt(), 3);
            QCOMPARE(later.value(QStringLiteral(R"(SELECT "总对数" FROM "KsPingFen"(?))"), {tokens[1]}).toInt(), 0);
        } else {
            for (int who = 0; who < 2; ++who) {
                QVERIFY(later.sql(QStringLiteral("BEGIN")));
                QVERIFY(answerTaken(later, tokens[who], names[who]));
                QCOMPARE(keysShown(later, tokens[who]), 0);
                later.sql(QStringLiteral("ROLLBACK"));
            }
        }
    }

    // A client seeds the random generator of every pooled server session (each of many clients at once, so that
    // every session of the pool is one of theirs) and commits; the organiser's draw that follows, with a condition
    // that orders at random, is not the one the seed gives: two draws after the same seed differ.
    void plantedSeedIsNotFollowed_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("setseed()") << "SELECT setseed(0.25)";
        QTest::newRow("seed setting of the transaction") << "SET LOCAL seed = 0.25";
        QTest::newRow("seed setting of the session") << "SET seed = 0.25";
    }
    void plantedSeedIsNotFollowed()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, plant);
        QVector<ExamQuestion> more;
        for (int i = 0; i < 9; ++i)
            more << ExamQuestion("4", "C", 1, 300);
        QVERIFY(kit->addQuestions(more));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = ? WHERE "考类" = ?)"),
                         {QStringLiteral("WHERE \"试卷号\" = '%1' ORDER BY random()").arg(kit->paper), kit->category}));
        QVERIFY(ExamRoom::addExaminee(kit->category, QStringLiteral("d1")) >= 0);
        QStringList draws;
        for (int draw = 0; draw < 2; ++draw) {
            std::vector<std::thread> planters;
            std::atomic<int> planted = 0;
            for (int i = 0; i < 40; ++i)
                planters.emplace_back([&] {
                    Client c(kit->env.client());
                    if (c.sql(QStringLiteral("BEGIN")) && c.sql(plant)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        if (c.sql(QStringLiteral("COMMIT")))
                            ++planted;
                    }
                });
            for (std::thread &t : planters)
                t.join();
            QCOMPARE(planted.load(), 40);
            QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("d1"), kit->category, 50), 12);
            draws << kit->env
                         .superValue(QStringLiteral(R"(SELECT string_agg("发表号", ' ' ORDER BY "顺序号") FROM "考题库"
WHERE "考类" = ? AND "考试人" = 'd1')"),
                                     {kit->category})
                         .toString();
        }
        QVERIFY2(draws[0] != draws[1], qPrintable(draws[0]));
    }
};

QTEST_MAIN(TestCentralClock)
#include "tst_central_clock.moc"
