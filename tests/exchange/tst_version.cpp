// The version window: versions and advice, web links, the update of the common parameters and the tools of
// the first privileged user.
#include "../core/CentralTestEnv.h"
#include "../core/SilentRelay.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/db/LocalDb.h"
#include "core/Settings.h"
#include "core/VdqBanBen.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "exchange/AccountCommands.h"
#include "exchange/FrmFar.h"
#include "widgets/parts/ClickLabel.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace VdqMain;

// Each test function sets the program's shared globals (UserRec, BanBenRec, the server versions
// SqlVerApp and SqlVerSql, the connection strings CnnSql, CnnSql1 and CnnSql2) before it builds an
// FrmFar, and then reads the window's labels and buttons. The tests that need the central server
// go through env; doubles and local are rebuilt for every test function and data row, while
// adminToken lasts for the whole run.
class TestVersion : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    // Made new in init and dropped in cleanup, so no prompt, opened link, online flag or dialog
    // script carries over from one row to the next.
    std::unique_ptr<TestSupport::Doubles> doubles;
    // A local database fixture for each row; init fails the row with the fixture's error text when
    // it could not be prepared.
    std::unique_ptr<TestSupport::LocalFixture> local;

    // One session of the first privileged user for the whole run (his sessions are few: each log-in ends the oldest
    // of five), removed at the end.
    QString adminToken;
    // Logs in on the first call only and then reuses the token, which keeps the run to one
    // session. If the log-in gave an empty token, the next call tries again and this returns
    // false. The session token, not the password, goes into UserRec.密码, and YcDengLu marks the
    // user as logged in remotely.
    bool asAdministrator()
    {
        if (adminToken.isEmpty())
            adminToken = env.sessionToken(env.get("ADMIN"), env.get("ADMIN_PASSWORD"));
        UserRec.用户号 = env.get("ADMIN");
        UserRec.密码 = adminToken;
        UserRec.信誉度 = 9;
        YcDengLu = true;
        return !adminToken.isEmpty();
    }

    // Checks the hidden flag rather than visibility, so it works on a window that was never shown.
    // It is true only when no button in dcButTest is hidden and the 初始化版本表 button is not hidden
    // either.
    bool toolsShown(FrmFar &w)
    {
        for (QPushButton *b : w.dcButTest)
            if (b->isHidden())
                return false;
        return !w.dcBut初始化版本表->isHidden();
    }

private slots:
    void init();
    void cleanup();
    void adviceFollowsTheVersions_data();
    void adviceFollowsTheVersions();
    void toolsOnlyForTheFirstPrivilegedUserAtLevel9_data();
    void toolsOnlyForTheFirstPrivilegedUserAtLevel9();
    void webLinksOpenOnlyWebAddresses();
    void updateStopsOfflineOrOnNo();
    void updateBringsListsAndVersionRecord();
    void connectionTests();
    void toolsAskTheServerAgain();
    void launcherOpensTheWindow();
    void anUploadWithoutAnAnswerSaysWhatTheServerHolds_data();
    void anUploadWithoutAnAnswerSaysWhatTheServerHolds();
    void theWaitForTheVersionRowAsTheClientRole();
    void cleanupTestCase();
};

// Removes the session row whose stored sha256 digest matches the token; it does nothing when no
// test logged in as the first privileged user.
void TestVersion::cleanupTestCase()
{
    if (!adminToken.isEmpty())
        env.superExec(QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                      {adminToken});
}

// Each row starts from the local database's version record, which ReadBanBen must be able to read.
// All three connection strings point at the central server when it is available, and otherwise at
// an address that cannot connect.
void TestVersion::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    local = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(local->ok(), qPrintable(local->error));
    QVERIFY(VdqBanBen::ReadBanBen());
    YcErrMsg = QStringLiteral("远程错误");
    CnnSql1 = CnnSql2 = CnnSql = env.available() ? env.client() : CentralTestEnv::dead();
}

void TestVersion::cleanup()
{
    local.reset();
    doubles.reset();
}

// Columns are the local program version, the server's newest program, the local base version, the
// server's newest base, whether the web link and update buttons are enabled, and the two advice
// texts expected.
void TestVersion::adviceFollowsTheVersions_data()
{
    QTest::addColumn<float>("program");
    QTest::addColumn<float>("newestProgram");
    QTest::addColumn<float>("base");
    QTest::addColumn<float>("newestBase");
    QTest::addColumn<bool>("www");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("read1");
    QTest::addColumn<QString>("read2");
    const QString latest = QStringLiteral("本地主程序已是最新的版本了， OK！");
    // Programs are equal and 2.010 is older than 2.150, so the update of the base is offered.
    QTest::newRow("base upgrade offered") << 2.105f << 2.105f << 2.010f << 2.150f << false << true << latest
                                          << QStringLiteral("远程数据库中有较新版本了，可以升级本地基础参数数据库。");
    // A newest base of 3.000 against a local 2.010 is refused as a different format, and the
    // update stays disabled.
    QTest::newRow("base format differs") << 2.105f << 2.105f << 2.010f << 3.000f << false << false << latest
                                         << QStringLiteral(
                                                "无法升级：因本地数据库版本与远程版本相差太大了！数据库格式不同？\r\n"
                                                "请先升级主程序文件，必须覆盖旧的数据库文件后，再来升级本地数据库！");
    QTest::newRow("base up to date") << 2.105f << 2.105f << 2.150f << 2.150f << false << false << latest
                                     << QStringLiteral("本地基础数据库已经是最新的版本了，OK！");
    // The server's program, 2.106, is newer than the local 2.105, so the web link opens and the
    // base cannot be updated until the program is.
    QTest::newRow("newer program") << 2.105f << 2.106f << 2.010f << 2.150f << true << false << FrmFar::DesignedRead1()
                                   << QStringLiteral("无法升级本地基础数据库。请先升级主程序文件，再升级本地数据库！");
    QTest::newRow("local program newer") << 2.106f << 2.105f << 2.010f << 2.150f << false << false
                                         << QStringLiteral("请留意：本地主程序版本比远程的还要新！！！")
                                         << QStringLiteral(
                                                "无法升级本地基础数据库。请先升级主程序文件，再升级本地数据库！");
    // Server versions of 0 stand for "not connected": both texts say so, the web link stays
    // enabled and the update does not.
    QTest::newRow("offline") << 7.1f << 0.0f << 2.0f << 0.0f << true << false
                             << QStringLiteral("未能连接远程服务器，无法获知主程序的最新版本！")
                             << QStringLiteral("未能连接远程服务器，无法升级本地基础参数数据库！");
}

void TestVersion::adviceFollowsTheVersions()
{
    QFETCH(float, program);
    QFETCH(float, newestProgram);
    QFETCH(float, base);
    QFETCH(float, newestBase);
    BanBenHao = program;
    SqlVerApp = newestProgram;
    BanBenRec.新版号 = base;
    SqlVerSql = newestBase;
    BanBenRec.备注 = QStringLiteral("联系：管理员");
    // The globals above must be set before this line, because the labels and buttons are checked
    // right after construction with no further call.
    FrmFar w;
    QTEST(w.dcButWwwPell->isEnabled(), "www");
    QTEST(w.dcButUpdate->isEnabled(), "update");
    QVERIFY(w.dcButSouSuo->isEnabled());
    QTEST(w.LabelRead1->text(), "read1");
    QTEST(w.LabelRead2->text(), "read2");
    QCOMPARE(w.LabPrgVer->text(), FrmFar::FormatVersion(program));
    QCOMPARE(w.LabFarSqlVer->text(), FrmFar::FormatVersion(newestBase));
    QCOMPARE(w.LabelRead3->text(), QStringLiteral("联系：管理员"));
    // FormatVersion always shows three decimals: 2.1 becomes "2.100".
    QCOMPARE(FrmFar::FormatVersion(2.1f), QStringLiteral("2.100"));
}

void TestVersion::toolsOnlyForTheFirstPrivilegedUserAtLevel9_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("shown");
    // Only the exact number "Hwo" at level 9 shows the tools; level 8, another number, or the same
    // letters in lower case all hide them.
    QTest::newRow("first at 9") << "Hwo" << 9 << true;
    QTest::newRow("first at 8") << "Hwo" << 8 << false;
    QTest::newRow("second at 9") << "Ulf" << 9 << false;
    QTest::newRow("other at 9") << "Abc" << 9 << false;
    QTest::newRow("case differs") << "hwo" << 9 << false;
}

void TestVersion::toolsOnlyForTheFirstPrivilegedUserAtLevel9()
{
    QFETCH(QString, user);
    QFETCH(int, level);
    UserRec.用户号 = user;
    UserRec.信誉度 = level;
    FrmFar w;
    QTEST(toolsShown(w), "shown");
}

// The download address is a web address and the link domain is a file address. Of the three
// clicks, only the download address and the configured search address may reach the opener, so the
// file address must open nothing.
void TestVersion::webLinksOpenOnlyWebAddresses()
{
    BanBenRec.升级地址 = QStringLiteral("https://example.org/download");
    BanBenRec.链接域名 = QStringLiteral("file:///etc/passwd");
    FrmFar w;
    w.dcButWwwPell_Click();
    w.LabelRead3_Click();
    w.dcButSouSuo_Click();
    QCOMPARE(doubles->opener.opened,
             (QStringList{QStringLiteral("https://example.org/download"), Settings::get().webSearchAddress}));
}

// The offline half needs no central server; the rest runs only when REQUIRE_CENTRAL lets it.
// Answering No must leave the marked local names, counted through rows that differ from '本地名', and
// the version number as they were.
void TestVersion::updateStopsOfflineOrOnNo()
{
    const float base = BanBenRec.新版号;
    FrmFar w;
    doubles->probe.online = false;
    w.dcButUpdate_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("请检查网络连接是否正常？等网络恢复正常后再操作！"));
    REQUIRE_CENTRAL(env);
    doubles->probe.online = true;
    doubles->prompter.clear();
    doubles->prompter.answers = {PromptAnswer::No};
    QVERIFY(local->exec(QStringLiteral(R"(update "列位置" set "名称" = '本地名')")));
    w.dcButUpdate_Click();
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(doubles->prompter.shown[0].title, QStringLiteral("同步公用参数？"));
    QVERIFY(doubles->prompter.shown[0].text.startsWith(QStringLiteral(" 是否要连接远程服务器")));
    QCOMPARE(local->value(QStringLiteral(R"(select count(*) from "列位置" where "名称" <> '本地名')")).toInt(), 0);
    QCOMPARE(BanBenRec.新版号, base);
}

// The local version is set to 0.5 and read back into BanBenRec, so that a change after the update
// shows that the record was taken from the server. Answering Yes gives two prompts, the question
// and the success note.
void TestVersion::updateBringsListsAndVersionRecord()
{
    REQUIRE_CENTRAL(env);
    QVERIFY(local->exec(QStringLiteral(R"(update "列位置" set "名称" = '本地名')")));
    QVERIFY(local->exec(QStringLiteral(R"(update "版本表" set "新版号" = 0.5, "备注" = '旧备注')")));
    QVERIFY(VdqBanBen::ReadBanBen());
    FrmFar w;
    doubles->prompter.answers = {PromptAnswer::Yes};
    w.dcButUpdate_Click();
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(doubles->prompter.shown[1].title, QStringLiteral("提示："));
    QVERIFY(doubles->prompter.shown[1].text.startsWith(QStringLiteral("已顺利完成【同步公用参数】任务！")));
    // The local lists are the server's now.
    const int serverPositions = env.superValue(QStringLiteral(R"(SELECT count(*) FROM "列位置")")).toInt();
    QCOMPARE(local->value(QStringLiteral(R"(select count(*) from "列位置")")).toInt(), serverPositions);
    QCOMPARE(local->value(QStringLiteral(R"(select count(*) from "列位置" where "名称" = '本地名')")).toInt(), 0);
    // The version record and the connection strings were taken again; the primary string is in use.
    QCOMPARE(BanBenRec.新版号, SqlVerSql);
    // The primary connection string is the record's encrypted SQL数据库 value, decrypted with the
    // configured key, and after the update it is also the string in use.
    QCOMPARE(CnnSql1, VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, Settings::get().connectionKey));
    QCOMPARE(CnnSql, CnnSql1);
    QVERIFY(CnnSql1.startsWith(QStringLiteral("Server=")));
    QCOMPARE(w.LabSqlVer->text(), FrmFar::FormatVersion(SqlVerSql));
    QCOMPARE(w.LabelRead2->text(), QStringLiteral("OK OK OK !"));
    QVERIFY(!w.dcButUpdate->isEnabled());
}

// Test0 tries CnnSql1, a working connection, and Test1 tries CnnSql2, a dead one. Each prompt
// shows the first 30 characters of the string it tried, followed by the result.
void TestVersion::connectionTests()
{
    REQUIRE_CENTRAL(env);
    UserRec.用户号 = QStringLiteral("Hwo");
    UserRec.信誉度 = 9;
    CnnSql1 = env.client();
    CnnSql2 = CentralTestEnv::dead();
    FrmFar w;
    w.dcButTest0_Click();
    QCOMPARE(doubles->prompter.lastText(), CnnSql1.left(30) + QStringLiteral("\r\n\r\nOK OK OK OK"));
    w.dcButTest1_Click();
    QCOMPARE(doubles->prompter.lastText(), CnnSql2.left(30) + QStringLiteral("\r\n\r\nError  Error"));
    CnnSql = QStringLiteral("Server=example.invalid,1;Database=QrxTiKu100;Uid=qrx;Pwd=secret;");
    w.dcButTest4_Click();
    // Test4 shows the first 30 characters of CnnSql: "Server=" (7) + "example.invalid" (15) +
    // ",1;" (3) + "Datab" (5) = 30.
    QCOMPARE(w.LabelRead3->text(), QStringLiteral("前导字串为：Server=example.invalid,1;Datab"));
}

void TestVersion::toolsAskTheServerAgain()
{
    REQUIRE_CENTRAL(env);
    // Level 9 and the first privileged number in the local record alone do not open the tools: the server has
    // no session for them, and says so.
    QVERIFY(local->exec(QStringLiteral(R"(update "版本表" set "本机计数" = 5)")));
    // Pointers to member functions let one loop try each tool. The user state is set again in
    // every pass because each refused click clears YcDengLu.
    for (auto click : {&FrmFar::dcButTest5_Click, &FrmFar::dcButTest6_Click, &FrmFar::dcBut初始化版本表_Click}) {
        UserRec.用户号 = QStringLiteral("Hwo");
        UserRec.信誉度 = 9;
        UserRec.密码 = QStringLiteral("forged");
        YcDengLu = true;
        FrmFar w;
        QVERIFY(toolsShown(w));
        doubles->prompter.clear();
        (w.*click)();
        QCOMPARE(doubles->prompter.shown.size(), 1);
        QCOMPARE(doubles->prompter.lastText(), VdqUsbUser::SessionEndedText());
        QVERIFY(!YcDengLu);
    }
    // A 本机计数 still at 5 shows that 初始化版本表 did not run for the forged session.
    QCOMPARE(local->value(QStringLiteral(R"(select "本机计数" from "版本表")")).toInt(), 5);

    // Logged in as the first privileged user, the tools work.
    QCOMPARE(VdqUsbUser::DengLuYcUser(env.get("ADMIN"), env.get("ADMIN_PASSWORD")), VdqUsbUser::DengLuResult::LoggedIn);
    QCOMPARE(UserRec.信誉度, 9);
    FrmFar w;
    doubles->prompter.clear();
    doubles->prompter.answers = {PromptAnswer::Yes};
    BanBenRec.备注 = QStringLiteral("写入的备注");
    // Test5 asks first and, once answered Yes, writes BanBenRec's remark into the local version
    // table.
    w.dcButTest5_Click();
    QCOMPARE(doubles->prompter.shown[0].title, QStringLiteral("程序员：写入本地版本表?"));
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已写入本地版本表几个参数： True"));
    QCOMPARE(local->value(QStringLiteral(R"(select "备注" from "版本表")")).toString(), QStringLiteral("写入的备注"));
    doubles->prompter.clear();
    // 初始化版本表 asks nothing and sets 本机计数 to 0 both in the table and in BanBenRec.
    w.dcBut初始化版本表_Click();
    QVERIFY(doubles->prompter.shown.isEmpty());
    QCOMPARE(local->value(QStringLiteral(R"(select "本机计数" from "版本表")")).toInt(), 0);
    QCOMPARE(BanBenRec.本机计数, 0);
}

// Offline, the launcher's button opens the version window with the server's versions 0 and 0 and the system's
// date the unset 2010-1-1, whatever an earlier test of the connection had left.
void TestVersion::launcherOpensTheWindow()
{
    // Registers the account commands so that the launcher's button can open the window. The server
    // values and the date are made stale on purpose, so the test can see them reset.
    registerAccountCommands();
    FrmLogin launcher;
    launcher.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launcher));
    doubles->probe.online = false;
    SqlVerApp = 7.25f;
    SqlVerSql = 3.5f;
    SqlNow = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    QStringList shown;
    QDateTime dateWhenShown;
    // Runs in place of the dialog's modal run and records the labels and SqlNow at the moment the
    // window is shown; returning 0 closes it at once.
    doubles->runner.script = [&](QDialog *d) {
        if (auto *w = qobject_cast<FrmFar *>(d))
            shown << w->LabFarPrgVer->text() << w->LabFarSqlVer->text();
        dateWhenShown = SqlNow;
        return 0;
    };
    QTest::mouseClick(launcher.button(QStringLiteral("dcBut软件更新")), Qt::LeftButton);
    QCOMPARE(doubles->runner.openedNames, QStringList{QStringLiteral("FrmFar")});
    QCOMPARE(shown, (QStringList{QStringLiteral("0.000"), QStringLiteral("0.000")}));
    QCOMPARE(SqlVerApp, 0.0f);
    QCOMPARE(SqlVerSql, 0.0f);
    QCOMPARE(dateWhenShown, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
}

// The upload of the version row's four values reaches the server and is done there while its answer is cut ("done"),
// never reaches it ("lost"), or is done while the server goes with its answer ("gone"). The window asks the server
// first and says its own result as the server holds it; only when it cannot ask, that it is not known, with the
// advice that holds either way. The central row's remark is put back afterwards.
void TestVersion::anUploadWithoutAnAnswerSaysWhatTheServerHolds_data()
{
    // fault picks the relay's behaviour, told is the second message box expected, and held is
    // whether the server row ends up with the uploaded remark.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("held");
    const QString lost = QStringLiteral("上传版本表的四个主要信息时没有收到服务器的回答。");
    QTest::newRow("done") << "done" << lost + QStringLiteral("向服务器查询的结果是：上传版本表的四个主要信息： True")
                          << true;
    QTest::newRow("not done") << "lost"
                              << lost + QStringLiteral("向服务器查询的结果是：上传版本表的四个主要信息： False")
                              << false;
    QTest::newRow("server gone") << "gone"
                                 << lost +
                                        QStringLiteral("现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n"
                                                       "请在网络恢复后，再上传一次：上传的是本机版本表的内容，无论上次"
                                                       "是否完成，结果都一样。")
                                 << true;
}

void TestVersion::anUploadWithoutAnAnswerSaysWhatTheServerHolds()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(bool, held);
    const QString remark =
        env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表" WHERE "软件ID" = 'QrxTiKu100')")).toString();
    auto putBack = qScopeGuard([&] {
        env.superExec(QStringLiteral(R"(UPDATE "版本表" SET "备注" = ? WHERE "软件ID" = 'QrxTiKu100')"), {remark});
    });
    // The timestamp keeps the remark unique, so a remark left from an earlier run cannot pass as
    // this upload.
    const QString sent = QStringLiteral("上传的备注 ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(local->exec(QStringLiteral(R"(update "版本表" set "备注" = ?)"), {sent}));
    QVERIFY(asAdministrator());
    // The relay sits between the window and the server on its own port. The connection strings are
    // pointed at it, so it can drop the upload request or cut the connection once the request has
    // passed.
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CentralTarget t = CentralTarget::parse(env.client());
    t.port = relay.port();
    CnnSql1 = CnnSql = t.toConnectionString();
    FrmFar w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(toolsShown(w));
    // "lost" swallows the request before it reaches the server; otherwise the request passes and
    // the connection is cut, and for "gone" the server also becomes unreachable.
    if (fault == QLatin1String("lost"))
        relay.swallowOn("ShangChuan_BanBen");
    else
        relay.cutAfter("ShangChuan_BanBen", fault == QLatin1String("gone"));
    RealBoxes boxes; // the question is answered with its default, 是
    // Index 6 of dcButTest is the upload button; the click goes through the real mouse path on the
    // shown window.
    QVERIFY(TestSupport::clickWhere(&w, w.dcButTest[6]));
    QVERIFY(fault == QLatin1String("lost") ? relay.swallowed() : relay.cut());
    // The two boxes are the question and the result, which must be the expected text.
    QCOMPARE(boxes.texts().size(), 2);
    QCOMPARE(boxes.texts().at(1), told);
    auto holds = [&] {
        return env.superValue(QStringLiteral(R"(SELECT "备注" FROM "版本表" WHERE "软件ID" = 'QrxTiKu100')"))
                   .toString() == sent;
    };
    // Polls for up to 10 s, since the server may finish the cut transaction a little after the
    // window has given its answer.
    QTRY_COMPARE_WITH_TIMEOUT(holds(), held, 10000);
}

// The question after an upload without an answer, as the client role from sessions of its own: only the first
// privileged user's session may wait; the wait lasts until an upload kept open by another session has ended, and one
// who asks and keeps his transaction open holds nothing. (Each upload writes the row's own values again.)
void TestVersion::theWaitForTheVersionRowAsTheClientRole()
{
    REQUIRE_CENTRAL(env);
    // uploadSql writes the server row's own values back, so an upload here changes locks, not
    // content.
    const QString waitSql = QStringLiteral(R"(SELECT "BanBen_DengDai"(?, ?))");
    const QString uploadSql =
        QStringLiteral(R"(SELECT "ShangChuan_BanBen"(?, ?, v."新版说明", v."SQL数据库", v."SQL串地址",
v."备注") FROM "版本表" AS v WHERE v."软件ID" = 'QrxTiKu100')");
    // Returns "error " plus the SQLSTATE when the query fails, the first column as text when there
    // is a row, and an empty string when there is none.
    auto value = [](CentralDb &db, const QString &sql, const QVariantList &values) {
        bool ok = false;
        QSqlQuery q = db.run(sql, values, &ok);
        return !ok ? QStringLiteral("error ") + db.sqlState() : q.next() ? q.value(0).toString() : QString();
    };
    CentralDb db(env.client());
    // A forged token is refused with SQLSTATE XS001.
    QCOMPARE(value(db, waitSql, {env.get("ADMIN"), QStringLiteral("forged")}), QStringLiteral("error XS001"));
    // (an account of level 9 that is not the first privileged user)
    const QString other = QStringLiteral("Tv9") + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    QVERIFY(env.makeAccount(other, QStringLiteral("Opass9"), 9));
    const QString otherToken = env.sessionToken(other, QStringLiteral("Opass9"));
    // Level 9 alone is not enough: another account's own valid session gets "false", not a wait.
    QCOMPARE(value(db, waitSql, {other, otherToken}), QStringLiteral("false"));
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {other}));
    QVERIFY(asAdministrator());
    const QString admin = UserRec.用户号, token = UserRec.密码;

    // This transaction runs an upload and stays open, so it holds the row while the asking thread
    // waits. Its backend pid is kept so that the wait can be seen on the server.
    CentralDb open(env.client());
    QVERIFY(open.begin());
    bool ok = false;
    QSqlQuery pid = open.run(QStringLiteral("SELECT pg_backend_pid()"), {}, &ok);
    QVERIFY(ok && pid.next());
    const int openPid = pid.value(0).toInt();
    // Frees the result before the next query runs on the same connection.
    pid.finish();
    QCOMPARE(value(open, uploadSql, {admin, token}), QStringLiteral("1"));
    QString waited;
    QThread *asking = QThread::create([&] {
        CentralDb other(env.client());
        waited = value(other, waitSql, {admin, token});
    });
    asking->start();
    // Waits until exactly one backend is blocked by the open transaction, which shows the asking
    // thread's wait really started before the commit releases it.
    QTRY_VERIFY_WITH_TIMEOUT(
        env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"),
                       {openPid})
                .toInt() == 1,
        10000);
    QVERIFY(open.commit());
    // waited is read only after the thread has been joined, so the write from the thread is
    // complete.
    QVERIFY(asking->wait(20000));
    delete asking;
    QCOMPARE(waited, QStringLiteral("true"));

    // The asker waits inside a transaction that it keeps open. The next upload, limited to a 1 s
    // lock timeout, must still succeed, which shows the wait holds no lock once it has returned.
    CentralDb asker(env.client());
    QVERIFY(asker.begin());
    QCOMPARE(value(asker, waitSql, {admin, token}), QStringLiteral("true"));
    CentralDb next(env.client());
    QVERIFY(next.begin());
    QVERIFY(next.exec(QStringLiteral("SET LOCAL lock_timeout = '1s'")));
    QCOMPARE(value(next, uploadSql, {admin, token}), QStringLiteral("1"));
    QVERIFY(next.commit());
    asker.rollback();
}

QTEST_MAIN(TestVersion)
#include "tst_version.moc"
