// A central server that stops answering in the middle of a session (the pooler's process stopped, its connections
// open): a call ends after its bound as a lost connection, the kept connection is dropped and the next call opens a
// new one, a connection that is accepted but never answered ends after the connect timeout, and a transaction cut
// so leaves nothing on the server. The stand-in is a relay to the real pooler that the test freezes.
#include "CentralTestEnv.h"
#include "SilentRelay.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/VdqSqlKu.h"
#include "core/db/CentralDb.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using namespace VdqMain;

class TestCentralSilent : public QObject {
    Q_OBJECT
    CentralTestEnv env;

    // A connection string of `user` to the pooler through the relay.
    QString through(const SilentRelay &relay, const QString &user, const QString &password) const
    {
        CentralTarget t = CentralTarget::parse(env.connectionString(user, password));
        t.port = relay.port();
        return t.toConnectionString();
    }
    int rowsOf(const QString &category) const
    {
        return env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {category}).toInt();
    }

private slots:
    void aCallWithoutAnswerEndsAndTheNextConnectsAgain();
    void aTransactionCutByNoAnswerLeavesNothing();
};

// The kept connection's call waits the command timeout (15 s) and no longer; it fails as a lost connection, in the
// words callers give for a server that cannot be reached. The shared procedure after it must connect again, to a
// peer that accepts and never answers: the connect timeout ends it. Once the server answers again, the next call
// works on a new connection.
void TestCentralSilent::aCallWithoutAnswerEndsAndTheNextConnectsAgain()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    const QString cnn = through(relay, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"));
    CnnSql1 = CnnSql2 = CnnSql = cnn;
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(cnn));
    QCOMPARE(relay.accepted(), 1);

    relay.freeze();
    QElapsedTimer clock;
    clock.start();
    {
        CentralDb db(cnn);
        QVERIFY(db.ok()); // the kept connection looks fine: nothing has arrived on it
        bool ok = true;
        db.run(QStringLiteral(R"(SELECT "verVb6" FROM "ReadVb6SqlVersion"())"), {}, &ok);
        const qint64 waited = clock.elapsed();
        QVERIFY(!ok);
        QVERIFY2(waited >= 14000 && waited < 60000, qPrintable(QString::number(waited)));
        QCOMPARE(db.sqlState(), QStringLiteral("08006"));
        QVERIFY(VdqSqlKu::CentralUnreachable(db));
        QVERIFY(VdqSqlKu::LastCallUnanswered());
        QVERIFY2(VdqSqlKu::CentralFailureText(db).startsWith(QStringLiteral("无法连接远程数据库服务器")),
                 qPrintable(VdqSqlKu::CentralFailureText(db)));
    }
    // A one-off procedure: the dropped connection is opened again, and the silent peer holds the log-in.
    clock.restart();
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    const qint64 waited = clock.elapsed();
    // libpq counts its connect timeout in whole seconds of the clock.
    QVERIFY2(waited >= 13000 && waited < 60000, qPrintable(QString::number(waited)));
    QCOMPARE(doubles.prompter.lastText(), VdqSqlKu::BackupStringFailedMessage());
    QCOMPARE(CentralDb::lastCallState(), QStringLiteral("08001"));

    relay.thaw();
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(cnn));
    QCOMPARE(SqlVerApp, 7.1f);
    QVERIFY(CentralDb::lastCallState().isEmpty());
    QVERIFY(!VdqSqlKu::LastCallUnanswered());
    // The first connection was dropped; the log-in held during the freeze and this call's are new ones.
    QVERIFY2(relay.accepted() >= 2, qPrintable(QString::number(relay.accepted())));
}

// A transaction that spans calls through the pooler: its second call gets no answer. The call and the commit fail,
// and once the pooler goes on, neither row is on the server.
void TestCentralSilent::aTransactionCutByNoAnswerLeavesNothing()
{
    REQUIRE_CENTRAL(env);
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    const QString console = env.get("CONSOLE_USER");
    const QString cnn = through(relay, console, env.get("CONSOLE_CODE"));
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString first = QStringLiteral("无应答甲") + tag, second = QStringLiteral("无应答乙") + tag;
    const QString insert = QStringLiteral(R"(INSERT INTO "考类表" ("考类") VALUES (?))");
    {
        CentralDb db(cnn);
        QVERIFY2(db.begin(), qPrintable(db.errorText()));
        QVERIFY2(db.exec(insert, {first}), qPrintable(db.errorText()));
        relay.freeze();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!db.exec(insert, {second}));
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 14000 && waited < 60000, qPrintable(QString::number(waited)));
        QCOMPARE(db.sqlState(), QStringLiteral("08006"));
        relay.thaw();
        // The transaction went with its connection: nothing runs outside it.
        QVERIFY(!db.exec(QStringLiteral("SELECT 1")));
        QVERIFY(!db.commit());
    }
    // The server ends the cut transaction once the pooler lets the server session go.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() &&
           env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND "
                                         "state LIKE 'idle in transaction%'"),
                          {console})
                   .toInt() > 0)
        QThread::msleep(50);
    QCOMPARE(rowsOf(first), 0);
    QCOMPARE(rowsOf(second), 0);
    // The next handle works on a new connection.
    CentralDb again(cnn);
    bool ok = false;
    QSqlQuery q =
        again.run(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" IN (?, ?))"), {first, second}, &ok);
    QVERIFY2(ok && q.next(), qPrintable(again.errorText()));
    QCOMPARE(q.value(0).toInt(), 0);
}

QTEST_MAIN(TestCentralSilent)
#include "tst_central_silent.moc"
