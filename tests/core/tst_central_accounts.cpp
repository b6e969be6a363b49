// Rights on the central server, remote log-in, the account row and the version-row copies.
#include "CentralTestEnv.h"
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/Settings.h"
#include "core/VdqBanBen.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"

#include <QSqlQuery>
#include <QTest>

using namespace VdqMain;
using VdqUsbUser::DengLuResult;

namespace {
const QString User6 = QStringLiteral("Tca6");
const QString Pass6 = QStringLiteral("Lv6pass");
} // namespace

class TestCentralAccounts : public QObject {
    Q_OBJECT
    CentralTestEnv env;

    bool logIn(const QString &number, const QString &password)
    {
        return VdqUsbUser::DengLuYcUser(number, password) == DengLuResult::LoggedIn;
    }

private slots:
    void initTestCase();
    void init();
    void clientRoleCannotWriteOrReadPasswords_data();
    void clientRoleCannotWriteOrReadPasswords();
    void clientRoleReadsTheSharedTables();
    void logInWithTheRightPassword();
    void wrongPasswordLeavesTheUserAsHeWas();
    void theInstallationLoggedInBeforeGetsInWhileOthersGuess();
    void outcomeIsKnownOnlyAfterTheAttemptCommitted();
    void accountRowNeedsTheSession();
    void mirrorKeepsLocalSettings();
    void onlyTheAdministratorUploadsTheVersionRow();
    void downloadOfTheVersionRow();
    void downloadRefusesAnIncompleteRow();
};

void TestCentralAccounts::initTestCase()
{
    if (env.available())
        QVERIFY(env.makeAccount(User6, Pass6, 6));
}

void TestCentralAccounts::init()
{
    YcDengLu = false;
    CnnSql1 = CnnSql2 = CnnSql = env.client();
}

void TestCentralAccounts::clientRoleCannotWriteOrReadPasswords_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update users") << R"(UPDATE "用户表" SET "信誉度" = 9 WHERE "用户号" = 'Tca6')";
    QTest::newRow("read passwords") << R"(SELECT "密码" FROM "用户表")";
    QTest::newRow("read users") << R"(SELECT "用户号", "姓名" FROM "用户表")";
    QTest::newRow("insert user") << R"(INSERT INTO "用户表" ("用户号", "信誉度") VALUES ('Evil', 9))";
    QTest::newRow("read sessions") << R"(SELECT * FROM "登录会话")";
    QTest::newRow("update paper") << R"(UPDATE "试卷库" SET "信誉度" = 9)";
    QTest::newRow("delete questions") << R"(DELETE FROM "总题库")";
    QTest::newRow("update version") << R"(UPDATE "版本表" SET "备注" = 'x')";
    QTest::newRow("examinee passwords") << R"(SELECT "密码" FROM "考生表")";
    QTest::newRow("exam sets") << R"(SELECT * FROM "考题库")";
    QTest::newRow("inner helper") << R"(SELECT xelorin_caller_level('Hwo', ''))";
    QTest::newRow("hash function") << R"(SELECT xelorin_crypto.crypt('a', 'b'))";
    QTest::newRow("temporary table") << R"(CREATE TEMP TABLE t (a int))";
    QTest::newRow("own table") << R"(CREATE TABLE t (a int))";
}

void TestCentralAccounts::clientRoleCannotWriteOrReadPasswords()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, statement);
    CentralDb db(env.client());
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    QVERIFY(!db.execDirect(statement));
    QVERIFY2(db.errorText().contains(QLatin1String("permission denied")), qPrintable(db.errorText()));
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT "信誉度" FROM "用户表" WHERE "用户号" = 'Tca6')")).toInt(), 6);
}

void TestCentralAccounts::clientRoleReadsTheSharedTables()
{
    REQUIRE_CENTRAL(env);
    CentralDb db(env.client());
    for (const char *t : {"试卷库", "总题库", "版本表", "列位置", "列性质", "考类表"}) {
        QVERIFY2(db.execDirect(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromUtf8(t))),
                 qPrintable(db.errorText()));
    }
    QVERIFY(db.execDirect(QStringLiteral(R"(SELECT "考类", "考试人", "姓名" FROM "考生表")")));
}

void TestCentralAccounts::logInWithTheRightPassword()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY2(local.ok(), qPrintable(local.error));
    CnnSql = env.client();
    QVERIFY(logIn(QStringLiteral(" Tca6 "), Pass6));
    QVERIFY(YcDengLu);
    QCOMPARE(UserRec.用户号, User6);
    QCOMPARE(UserRec.信誉度, 6);
    QCOMPARE(UserRec.姓名, QStringLiteral("测试用户"));
    QCOMPARE(UserRec.登录日期, QDate::currentDate());
    // The session token stands in the password field; the password itself is kept nowhere.
    QVERIFY(UserRec.密码.size() >= 32);
    QVERIFY(!UserRec.密码.contains(Pass6));
    QCOMPARE(local.value(QStringLiteral(R"(select "密码" from "用户表" where "用户号" = ?)"), {User6}).toString(),
             UserRec.密码);
    QCOMPARE(local.value(QStringLiteral(R"(select "信誉度" from "用户表" where "用户号" = ?)"), {User6}).toInt(), 6);
    // The local study settings and default paper were reloaded for the account: a new row has none.
    QCOMPARE(UserRec.考题数, 120);
    QVERIFY(PaperRec.编号.isEmpty());
    // A level above 6 survives the local reload only while logged in.
    QVERIFY(env.makeAccount(QStringLiteral("Tca9"), QStringLiteral("Lv9pass"), 9));
    QVERIFY(logIn(QStringLiteral("Tca9"), QStringLiteral("Lv9pass")));
    QCOMPARE(UserRec.信誉度, 9);
}

void TestCentralAccounts::wrongPasswordLeavesTheUserAsHeWas()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    CnnSql = env.client();
    const QString paper = PaperRec.编号;
    QCOMPARE(VdqUsbUser::DengLuYcUser(User6, QStringLiteral("wrong")), DengLuResult::Refused);
    QCOMPARE(VdqUsbUser::DengLuYcUser(QStringLiteral("NoSuch1"), Pass6), DengLuResult::Refused);
    QVERIFY(!YcDengLu);
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));
    QCOMPARE(PaperRec.编号, paper);
    QVERIFY(!local.value(QStringLiteral(R"(select count(*) from "用户表" where "用户号" = ?)"), {User6}).toInt());
    // No server: a failure, not a refusal.
    CnnSql = CentralTestEnv::dead();
    QCOMPARE(VdqUsbUser::DengLuYcUser(User6, Pass6), DengLuResult::Failed);
    QVERIFY(!YcDengLu);
}

// A guesser keeps the account's lane full (his attempts wait their 5-second steps, up to 2 minutes ahead): the
// program on an installation where the account logged in before shows the device token it kept from then and logs
// in on a lane of its own; each log-in replaces that token. Without it the log-in is not tried in time.
void TestCentralAccounts::theInstallationLoggedInBeforeGetsInWhileOthersGuess()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(env.makeAccount(QStringLiteral("Tcaf"), QStringLiteral("Right1"), 3));
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", 7) = 'yc:Tcaf')")));
    CnnSql = env.client();
    QVERIFY(VdqUsbUser::DeviceToken(QStringLiteral("Tcaf")).isNull());
    QVERIFY(logIn(QStringLiteral("Tcaf"), QStringLiteral("Right1")));
    const QString kept = VdqUsbUser::DeviceToken(QStringLiteral("Tcaf"));
    QCOMPARE(kept.size(), 48);

    CentralDb guesser(env.client());
    auto keepFull = [&] {
        int recorded = 0;
        for (;;) {
            bool ok = false;
            QSqlQuery q = guesser.run(QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"('Tcaf', 'Guess1'))"), {}, &ok);
            if (!ok || !q.next() || q.value(0).toString().isEmpty() || ++recorded > 200)
                return recorded;
        }
    };
    QVERIFY(keepFull() <= 200);
    YcDengLu = false;
    QCOMPARE(VdqUsbUser::DengLuYcUser(QStringLiteral("Tcaf"), QStringLiteral("Right1")), DengLuResult::LoggedIn);
    QVERIFY(YcDengLu);
    const QString replaced = VdqUsbUser::DeviceToken(QStringLiteral("Tcaf"));
    QVERIFY(replaced.size() == 48 && replaced != kept);

    // An installation without a valid token (the one replaced) meets the account's lane, which the guesser holds
    // (here for the next 3 minutes).
    VdqUsbUser::KeepDeviceToken(QStringLiteral("Tcaf"), kept);
    QVERIFY(env.fillLane(QStringLiteral("yc:Tcaf"), 36));
    YcDengLu = false;
    QCOMPARE(VdqUsbUser::DengLuYcUser(QStringLiteral("Tcaf"), QStringLiteral("Right1")), DengLuResult::Throttled);
    QVERIFY(!YcDengLu);
}

// A caller who could see the outcome of an attempt and then roll it back would never be counted or slowed down.
void TestCentralAccounts::outcomeIsKnownOnlyAfterTheAttemptCommitted()
{
    REQUIRE_CENTRAL(env);
    QVERIFY(env.makeAccount(QStringLiteral("Tcat"), QStringLiteral("Right2"), 3));
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'yc:Tcat')")));
    CentralDb db(env.client());
    QVERIFY(db.ok());
    auto attempt = [&](const QString &password) {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"('Tcat', ?))"), {password}, &ok);
        return ok && q.next() ? q.value(0).toString() : QString();
    };
    // The claim as the program makes it, waiting while the server says "not yet": the session token or nothing.
    auto claim = [&](const QString &attemptToken) {
        return VdqUsbUser::ClaimLogIn(db, [&](QString *t, int *) {
            *t = attemptToken;
            return true;
        });
    };
    auto opens = [&](const QString &token) {
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT count(*) FROM "ReadYcUser"('Tcat', ?))"), {token});
        return q.next() && q.value(0).toInt() == 1;
    };
    auto signsOff = [&](const QString &token) {
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "YcDengChu"('Tcat', ?))"), {token});
        return q.next() && q.value(0).toInt() == 1;
    };

    // Right and wrong attempts look alike: an attempt token each, which opens nothing itself.
    const QString wrong = attempt(QStringLiteral("bad"));
    QCOMPARE(wrong.size(), 48);
    QVERIFY(!opens(wrong));
    QCOMPARE(claim(wrong).claim, VdqUsbUser::Claim::Wrong);

    // Inside the attempt's own transaction there is nothing to claim, and a rollback takes the attempt away.
    QVERIFY(db.begin());
    const QString rolledBack = attempt(QStringLiteral("Right2"));
    QCOMPARE(rolledBack.size(), 48);
    const auto claimedInside = claim(rolledBack);
    db.rollback();
    QCOMPARE(claimedInside.claim, VdqUsbUser::Claim::Wrong);
    QCOMPARE(claim(rolledBack).claim, VdqUsbUser::Claim::Wrong);

    // Committed, the right attempt's claim gives a session token that opens the account, once.
    const QString right = attempt(QStringLiteral("Right2"));
    QVERIFY(!opens(right));
    const auto claimed = claim(right);
    QCOMPARE(claimed.claim, VdqUsbUser::Claim::Right);
    QCOMPARE(claim(right).claim, VdqUsbUser::Claim::Wrong);
    QVERIFY(opens(claimed.token));
    QVERIFY(signsOff(claimed.token));
    QVERIFY(!opens(claimed.token));
}

void TestCentralAccounts::accountRowNeedsTheSession()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    CnnSql = env.client();
    QVERIFY(logIn(User6, Pass6));
    const QString token = UserRec.密码;
    UserRec.姓名.clear();
    QVERIFY(VdqUsbUser::ReadYcUser(User6));
    QCOMPARE(UserRec.姓名, QStringLiteral("测试用户"));
    QCOMPARE(UserRec.密码, token);
    // Another account's row, or a made-up token: nothing.
    QVERIFY(!VdqUsbUser::ReadYcUser(env.get("ADMIN")));
    UserRec.密码 = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");
    QVERIFY(!VdqUsbUser::ReadYcUser(User6));
    // An expired session is no session.
    UserRec.密码 = token;
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "登录会话" SET "到期时间" = localtimestamp - interval '1 minute'
WHERE "用户号" = 'Tca6')")));
    QVERIFY(!VdqUsbUser::ReadYcUser(User6));
}

void TestCentralAccounts::mirrorKeepsLocalSettings()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.exec(QStringLiteral(R"(insert into "用户表" ("用户号", "密码", "信誉度", "考题数", "试卷号")
values (?, 'old', 1, 77, ?))"),
                       {User6, QStringLiteral("单机用户202612010900")}));
    CnnSql = env.client();
    QVERIFY(logIn(User6, Pass6));
    QCOMPARE(UserRec.考题数, 77);
    QCOMPARE(PaperRec.编号, QStringLiteral("单机用户202612010900"));
    QCOMPARE(local.value(QStringLiteral(R"(select "信誉度" from "用户表" where "用户号" = ?)"), {User6}).toInt(), 6);
}

void TestCentralAccounts::onlyTheAdministratorUploadsTheVersionRow()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(VdqBanBen::ReadBanBen());
    const QString marker = QStringLiteral("上传测试 %1").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(local.exec(QStringLiteral(R"(update "版本表" set "备注" = ?)"), {marker}));
    const QVariant before = env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表")"));
    CnnSql = env.client();

    // Level 6: refused by the server, whatever the client believes about the user.
    QVERIFY(logIn(User6, Pass6));
    UserRec.信誉度 = 9;
    QVERIFY(!VdqBanBen::ShangChuanBanBen());
    // Level 9 but not the first privileged user: refused too.
    QVERIFY(env.makeAccount(QStringLiteral("Tca9"), QStringLiteral("Lv9pass"), 9));
    QVERIFY(logIn(QStringLiteral("Tca9"), QStringLiteral("Lv9pass")));
    QVERIFY(!VdqBanBen::ShangChuanBanBen());
    // Not logged in at all.
    UserRec.用户号 = env.get("ADMIN");
    UserRec.密码 = env.get("ADMIN_PASSWORD");
    QVERIFY(!VdqBanBen::ShangChuanBanBen());
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表")")), before);

    QVERIFY(logIn(env.get("ADMIN"), env.get("ADMIN_PASSWORD")));
    const bool uploaded = VdqBanBen::ShangChuanBanBen();
    const QString after = env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表")")).toString();
    const QString central =
        CentralBytes::toText(env.superValue(QStringLiteral(R"(SELECT "SQL数据库" FROM "版本表")")).toByteArray());
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "版本表" SET "备注" = ?)"), {before}));
    QVERIFY(uploaded);
    QCOMPARE(after, marker);
    QCOMPARE(central, BanBenRec.SQL数据库);
}

void TestCentralAccounts::downloadOfTheVersionRow()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.exec(QStringLiteral(R"(update "版本表" set "软件名称" = 'old', "SQL数据库" = '', "下载次数" = 5)")));
    QVERIFY(VdqBanBen::ReadBanBen());
    CnnSql = env.client();
    QVERIFY(VdqBanBen::XiaZaiBanBen());
    const QString expected = QStringLiteral("Server=127.0.0.1,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;");
    const int key = Settings::get().connectionKey;
    QCOMPARE(VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, key), expected);
    QCOMPARE(VdqJiaMiStr::JieMiStr(BanBenRec.新版说明, key), QStringLiteral("qrx-public-3873"));
    QCOMPARE(BanBenRec.软件名称, env.superValue(QStringLiteral(R"(SELECT "软件名称" FROM "版本表")")).toString());
    QCOMPARE(BanBenRec.新版号, 1.0f);
    // The row itself, read back as start-up reads it.
    BanBenRec = BanBenRecord();
    QVERIFY(VdqBanBen::ReadBanBen());
    QCOMPARE(VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, key), expected);
    QCOMPARE(BanBenRec.下载次数, 0);
}

void TestCentralAccounts::downloadRefusesAnIncompleteRow()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(VdqBanBen::ReadBanBen());
    const BanBenRecord before = BanBenRec;
    const QVariant remark = env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表")"));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "版本表" SET "备注" = NULL)")));
    CnnSql = env.client();
    const bool downloaded = VdqBanBen::XiaZaiBanBen();
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "版本表" SET "备注" = ?)"), {remark}));
    QVERIFY(!downloaded);
    QCOMPARE(BanBenRec.软件名称, before.软件名称);
    QCOMPARE(BanBenRec.备注, before.备注);
    // Nothing of the row was written either.
    QCOMPARE(local.value(QStringLiteral(R"(select "备注" from "版本表")")).toString(), before.备注);
    // Without a server nothing changes.
    CnnSql = CentralTestEnv::dead();
    QVERIFY(!VdqBanBen::XiaZaiBanBen());
}

QTEST_MAIN(TestCentralAccounts)
#include "tst_central_accounts.moc"
