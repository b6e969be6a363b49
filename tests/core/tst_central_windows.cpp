// The windows of the central server: the remote log-in (with the launcher), the private server and the console.
#include "CentralTestEnv.h"
#include "SilentRelay.h"
#include "../exchange/ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/FrmCnnLocal.h"
#include "core/FrmLogin.h"
#include "core/FrmVdqSQL.h"
#include "core/FrmYcDengLu.h"
#include "core/Settings.h"
#include "core/VdqBanBen.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/Services.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace VdqMain;

namespace {
const QString ConsoleRow = QStringLiteral("控制台测试");
const QString NoServerText = QStringLiteral("无法打开远程数据库！可能网络出现问题或远程服务器忙碌无应答？");

QString scrambled(const QString &s)
{
    return VdqJiaMiStr::JiaMiStr(s, Settings::get().connectionKey);
}
} // namespace

class TestCentralWindows : public QObject {
    Q_OBJECT
    CentralTestEnv env;

    // The client's connection string with the relay in the pooler's place.
    QString throughRelay(const SilentRelay &relay) const
    {
        CentralTarget t = CentralTarget::parse(env.client());
        t.port = relay.port();
        return t.toConnectionString();
    }

    // An account at level 6 whose log-in lane holds the next `steps` steps (other attempts), so that a log-in waits.
    bool accountWithHeldLane(const QString &number, const QString &password, int steps) const
    {
        return env.makeAccount(number, password, 6)
            && env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE starts_with("键", ?))"),
                             {QStringLiteral("yc:") + number})
            && env.fillLane(QStringLiteral("yc:") + number, steps);
    }

    int consoleRows()
    {
        return env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow})
            .toInt();
    }

private slots:
    void init();
    void logInShowsTheRemoteUserOnTheLauncher();
    void refusedLogInKeepsTheWindowOpen();
    void typedLogInWaitsOutTheDelayAndTellsAThrottle();
    void theWaitShowsTheHourglassAndCancelEndsIt();
    void aStalledLogInEndsInABoxThatTakesClicksAndEnter();
    void theWaitCountsTheServersSecondsDown();
    void aStallAfterTheCountdownShowsNoCountdown();
    void consoleRunsWithTheRightCodeOnly();
    void consoleReportsServerErrors();
    void consoleButtonNeedsTheFirstPrivilegedUserAtLevel9();
    void consoleStatementIsCancelledAndLeavesNothingOpen_data();
    void consoleStatementIsCancelledAndLeavesNothingOpen();
    void consoleOnAStalledServerSaysSo();
    void consoleStatementWithoutAnAnswerMayHaveRun();
    void privateAddressMustBeAnAddress_data();
    void privateAddressMustBeAnAddress();
    void privateServerIsTestedUsedAndStored();
    void optionsSwapTheAddressBox();
    void defaultServersFailingShowBothMessages();
};

void TestCentralWindows::init()
{
    YcDengLu = false;
    CnnSql1 = CnnSql2 = CnnSql = env.client();
}

void TestCentralWindows::logInShowsTheRemoteUserOnTheLauncher()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(VdqBanBen::ReadBanBen());
    QVERIFY(env.makeAccount(QStringLiteral("Tcw6"), QStringLiteral("Win6pw"), 6));
    CnnSql = env.client();
    FrmLogin launcher;
    launcher.Form_Load();
    launcher.Form_Activate();
    QCOMPARE(launcher.findChild<QLabel *>(QStringLiteral("LabNet"))->text(), QStringLiteral("( 本地 )"));

    FrmYcDengLu w;
    w.show();
    w.TextYhh->setText(QStringLiteral("Tcw6"));
    w.TextMm->setText(QStringLiteral("Win6pw"));
    QTest::mouseClick(w.dcBut登录, Qt::LeftButton);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(doubles.prompter.shown.isEmpty());
    QVERIFY(w.TextMm->text().isEmpty());

    launcher.Form_Activate();
    QCOMPARE(launcher.findChild<QLabel *>(QStringLiteral("LabUser"))->text(), QStringLiteral("Tcw6"));
    QCOMPARE(launcher.findChild<QLabel *>(QStringLiteral("LabXYD"))->text(), QStringLiteral("6"));
    QCOMPARE(launcher.findChild<QLabel *>(QStringLiteral("LabNet"))->text(), QStringLiteral("( 远程 )"));
    QCOMPARE(launcher.button(QStringLiteral("dcBut注册"))->text(), QStringLiteral("编辑远程用户"));
}

void TestCentralWindows::refusedLogInKeepsTheWindowOpen()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    CnnSql = env.client();
    FrmYcDengLu w;
    w.show();
    w.TextYhh->setText(QStringLiteral("Tcw6"));
    QTest::mouseClick(w.dcBut登录, Qt::LeftButton);
    QCOMPARE(doubles.prompter.lastText(), FrmYcDengLu::EmptyNumberMessage());
    w.TextMm->setText(QStringLiteral("wrong"));
    QTest::mouseClick(w.dcBut登录, Qt::LeftButton);
    QCOMPARE(doubles.prompter.lastText(), FrmYcDengLu::RefusedMessage());
    QVERIFY(w.isVisible());
    QVERIFY(!YcDengLu);
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));

    CnnSql = CentralTestEnv::dead();
    w.TextMm->setText(QStringLiteral("Win6pw"));
    QTest::mouseClick(w.dcBut登录, Qt::LeftButton);
    QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
    QVERIFY(!YcDengLu);
}

// Typed at the keyboard with the real message boxes: a wrong password is refused; the right one typed next waits on
// this side for its turn (the next 5-second step of the account's lane), then logs in; and while guesses on the
// account hold every place of its lane, an installation without a device token of the account is told so.
void TestCentralWindows::typedLogInWaitsOutTheDelayAndTellsAThrottle()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(env.makeAccount(QStringLiteral("Tcw7"), QStringLiteral("Win7pw"), 6));
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", 7) = 'yc:Tcw7')")));
    CnnSql = env.client();
    bool boxTookFocus = false;
    // A shown log-in window with the user number and a password typed in.
    auto typed = [](const QString &password) {
        auto w = std::make_unique<FrmYcDengLu>();
        if (TestSupport::showActive(w.get())) {
            QTest::keyClicks(w->TextYhh, QStringLiteral("Tcw7"));
            QTest::keyClick(w->TextYhh, Qt::Key_Tab);
            QTest::keyClicks(w->TextMm, password);
        }
        return w;
    };
    {
        const auto w = typed(QStringLiteral("wrong7"));
        QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookFocus), FrmYcDengLu::RefusedMessage());
        QVERIFY(w->isVisible());
        QVERIFY(!YcDengLu);

        QVERIFY(TestSupport::showActive(w.get()));
        QVERIFY(TestSupport::clickWhere(w.get(), w->TextMm));
        QTRY_COMPARE(QApplication::focusWidget(), w->TextMm);
        QTest::keyClicks(w->TextMm, QStringLiteral("Win7pw"));
        QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookFocus), QString());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(YcDengLu);
        QCOMPARE(UserRec.用户号, QStringLiteral("Tcw7"));
    }

    YcDengLu = false;
    VdqUsbUser::KeepDeviceToken(QStringLiteral("Tcw7"), QString(48, QLatin1Char('0')));
    QVERIFY(env.fillLane(QStringLiteral("yc:Tcw7"), 36));
    const auto w = typed(QStringLiteral("Win7pw"));
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookFocus, 60000), VdqUsbUser::ThrottledText());
    QVERIFY(w->isVisible());
    QVERIFY(!YcDengLu);
}

// While the log-in waits for its turn (here a minute off: guesses hold the next steps of the account's lane), the
// window shows the hourglass and stays painted; a click on 登录 and keys typed meanwhile start nothing, and a
// click on 取消 ends the wait at once and closes the window without a message, the user not logged in.
void TestCentralWindows::theWaitShowsTheHourglassAndCancelEndsIt()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(accountWithHeldLane(QStringLiteral("Tcw8"), QStringLiteral("Win8pw"), 12));
    auto waiting = [&] {
        return env
            .superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "键" = 'yc:Tcw8' AND NOT "已领")"))
            .toInt();
    };
    CnnSql = env.client();
    FrmYcDengLu w;
    QVERIFY(TestSupport::showActive(&w));
    QTest::keyClicks(w.TextYhh, QStringLiteral("Tcw8"));
    QTest::keyClicks(w.TextMm, QStringLiteral("Win8pw"));

    QString passwordDuringWait;
    TestSupport::WhileBusy during(&w, [&] {
        TestSupport::clickWhere(&w, w.dcBut登录);
        QTest::keyClicks(w.TextMm, QStringLiteral("xyz"));
        QTest::keyClick(w.TextMm, Qt::Key_Return);
        passwordDuringWait = w.TextMm->text();
        TestSupport::clickWhere(&w, w.dcBut取消);
    });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(TestSupport::clickWhere(&w, w.dcBut登录));
    QVERIFY(during.sawBusy);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(passwordDuringWait, QStringLiteral("Win8pw"));
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.isVisible());
    QVERIFY(w.cursor().shape() != Qt::BusyCursor);
    QVERIFY(doubles.prompter.shown.isEmpty());
    QVERIFY(!YcDengLu);
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));
    QCOMPARE(waiting(), 1);
}

// The server stops answering during the log-in: after the wait (the call's 15 s), the remote-error message is a box
// like any other, closed by a click on its button and by Enter, and the window takes input again.
void TestCentralWindows::aStalledLogInEndsInABoxThatTakesClicksAndEnter()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(env.makeAccount(QStringLiteral("Tcs5"), QStringLiteral("Win9pw"), 6));
    YcErrMsg = NoServerText;
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CnnSql = throughRelay(relay);
    FrmYcDengLu w;
    QVERIFY(TestSupport::showActive(&w));
    QTest::keyClicks(w.TextYhh, QStringLiteral("Tcs5"));
    for (const bool byClick : {true, false}) {
        relay.freeze();
        w.TextMm->setText(QStringLiteral("Win9pw"));
        bool closed = false;
        const QString text =
            TestSupport::closeRealBox([&] { TestSupport::clickWhere(&w, w.dcBut登录); }, byClick, &closed);
        QCOMPARE(text, YcErrMsg);
        QVERIFY2(closed, byClick ? "click" : "Enter");
        QVERIFY(w.isVisible());
        QVERIFY(!YcDengLu);
        relay.thaw();
    }
    QVERIFY(TestSupport::clickWhere(&w, w.TextMm));
    QTest::keyClicks(w.TextMm, QStringLiteral("Win9pw"));
    QVERIFY(TestSupport::clickWhere(&w, w.dcBut登录));
    QVERIFY2(doubles.prompter.shown.isEmpty(), qPrintable(doubles.prompter.lastText()));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(YcDengLu);
}

// While the log-in waits for its turn (here about 45 s off), the window counts the server's time down
// ("登录尝试较多，请等待 N 秒……", N the seconds the server gives until the attempt's place), and Esc still ends the
// wait and closes the window; the countdown is gone with it.
void TestCentralWindows::theWaitCountsTheServersSecondsDown()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(accountWithHeldLane(QStringLiteral("Tcw9"), QStringLiteral("Win9pw"), 8));
    CnnSql = env.client();
    FrmYcDengLu w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(w.LabDengDai->isHidden());
    QTest::keyClicks(w.TextYhh, QStringLiteral("Tcw9"));
    QTest::keyClicks(w.TextMm, QStringLiteral("Win9pw"));
    QString shown;
    int serverSeconds = -1;
    TestSupport::WhileBusy during(&w, [&] {
        (void)QTest::qWaitFor([&] { return !w.LabDengDai->isHidden(); }, 10000); // what it shows is compared below
        shown = w.LabDengDai->text();
        serverSeconds =
            env.superValue(QStringLiteral(R"(SELECT ceil(extract(epoch FROM xelorin_attempt_due("槽", "时间")
                                          - clock_timestamp()))::integer FROM "登录尝试" WHERE "键" = 'yc:Tcw9' AND NOT "已领")"))
                .toInt();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    QVERIFY(TestSupport::clickWhere(&w, w.dcBut登录));
    QVERIFY(during.sawBusy);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^登录尝试较多，请等待 (\\d+) 秒……$")).match(shown);
    QVERIFY2(m.hasMatch(), qPrintable(shown));
    const int n = m.captured(1).toInt();
    QVERIFY2(serverSeconds > 30 && n >= serverSeconds && n <= serverSeconds + 1,
             qPrintable(QStringLiteral("%1 / %2").arg(n).arg(serverSeconds)));
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.isVisible());
    QVERIFY(w.LabDengDai->isHidden());
    QVERIFY(doubles.prompter.shown.isEmpty());
    QVERIFY(!YcDengLu);
}

// The server stops answering just as the countdown ends: the call that follows waits out its 15 s without the
// countdown's last "1 秒" standing in the window (the window takes no events while a call waits, so it is watched
// from another thread), and the error box comes after it.
void TestCentralWindows::aStallAfterTheCountdownShowsNoCountdown()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(accountWithHeldLane(QStringLiteral("Tcs8"), QStringLiteral("Win9pw"), 1));
    YcErrMsg = NoServerText;
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CnnSql = throughRelay(relay);
    FrmYcDengLu w;
    QVERIFY(TestSupport::showActive(&w));
    QTest::keyClicks(w.TextYhh, QStringLiteral("Tcs8"));
    QTest::keyClicks(w.TextMm, QStringLiteral("Win9pw"));
    // Once the countdown shows, the server has answered the attempt: from then on nothing is answered.
    QElapsedTimer clock;
    clock.start();
    qint64 frozenAt = -1;
    int counted = -1; // the seconds the countdown showed first
    QTimer freezer;
    freezer.setInterval(20);
    QObject::connect(&freezer, &QTimer::timeout, [&] {
        if (frozenAt < 0 && w.LabDengDai->isVisible()) {
            relay.freeze();
            frozenAt = clock.elapsed();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("请等待 (\\d+) 秒")).match(w.LabDengDai->text());
            counted = m.hasMatch() ? m.captured(1).toInt() : -1;
        }
    });
    freezer.start();
    std::atomic<bool> done{false};
    std::atomic<qint64> lastShown{-1};
    QLabel *label = w.LabDengDai;
    std::thread watcher([&] {
        while (!done) {
            if (label->isVisible())
                lastShown = clock.elapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    bool closed = false;
    const QString text = TestSupport::closeRealBox([&] { TestSupport::clickWhere(&w, w.dcBut登录); }, true, &closed);
    const qint64 boxClosed = clock.elapsed();
    done = true;
    watcher.join();
    freezer.stop();
    relay.thaw();
    QCOMPARE(text, YcErrMsg);
    QVERIFY(closed);
    QVERIFY2(frozenAt > 0 && counted > 0, "no countdown was shown");
    // The call after the countdown waits its 15 s; the countdown is gone when it ends.
    QVERIFY2(boxClosed > frozenAt + counted * 1000 + 14000, qPrintable(QString::number(boxClosed - frozenAt)));
    QVERIFY2(lastShown < frozenAt + counted * 1000 + 1000,
             qPrintable(QStringLiteral("the countdown stood until %1 ms after it began, the box closed at %2 ms")
                            .arg(lastShown - frozenAt)
                            .arg(boxClosed - frozenAt)));
    QVERIFY(w.LabDengDai->isHidden());
    QVERIFY(!YcDengLu);
}

void TestCentralWindows::consoleRunsWithTheRightCodeOnly()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow}));
    UserRec.用户号 = Settings::get().firstPrivilegedUser;
    UserRec.信誉度 = 9;
    CnnSql = env.client();
    FrmVdqSQL w;
    w.show();
    QVERIFY(!w.CommandVdq->isHidden());
    w.TextVdq->setPlainText(
        QStringLiteral("insert into 考类表 (考类, 说明) values ('%1', '由控制台写入')").arg(ConsoleRow));

    // A wrong code: the confirmation, then nothing runs and nothing more is shown.
    w.TextMm->setText(QStringLiteral("Mkp418"));
    doubles.prompter.answers = {PromptAnswer::Yes};
    QTest::mouseClick(w.CommandVdq, Qt::LeftButton);
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.shown[0].text, QStringLiteral("真的要执行此命令语句吗？"));
    QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("请确认操作！"));
    QCOMPARE(doubles.prompter.shown[0].buttons, PromptButtons::YesNo);
    QCOMPARE(consoleRows(), 0);

    // The right code but No: nothing.
    doubles.prompter.clear();
    w.TextMm->setText(env.get("CONSOLE_CODE"));
    doubles.prompter.answers = {PromptAnswer::No};
    QTest::mouseClick(w.CommandVdq, Qt::LeftButton);
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(consoleRows(), 0);

    // The right code and Yes: the statement runs once.
    doubles.prompter.clear();
    doubles.prompter.answers = {PromptAnswer::Yes};
    QTest::mouseClick(w.CommandVdq, Qt::LeftButton);
    const int rows = consoleRows();
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow}));
    QCOMPARE(rows, 1);
    QCOMPARE(doubles.prompter.shown.size(), 2);
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("顺利完成该操作命令。"));
    QCOMPARE(doubles.prompter.shown.last().title, QStringLiteral("请确认操作！"));
}

void TestCentralWindows::consoleReportsServerErrors()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    UserRec.用户号 = Settings::get().firstPrivilegedUser;
    UserRec.信誉度 = 9;
    CnnSql = env.client();
    FrmVdqSQL w;
    w.TextMm->setText(env.get("CONSOLE_CODE"));
    // The console's role changes data, not the schema.
    w.TextVdq->setPlainText(QStringLiteral("drop table 考类表"));
    doubles.prompter.answers = {PromptAnswer::Yes};
    w.CommandVdq_Click();
    QVERIFY(doubles.prompter.lastText().startsWith(QStringLiteral("查询错误: ")));
    QVERIFY(doubles.prompter.lastText().size() > 6);
    QVERIFY(env.superValue(QStringLiteral(R"(SELECT to_regclass('public."考类表"') IS NOT NULL)")).toBool());

    // No server answers: reported, not silent.
    doubles.prompter.clear();
    CnnSql = CentralTestEnv::dead();
    doubles.prompter.answers = {PromptAnswer::Yes};
    w.CommandVdq_Click();
    QVERIFY2(doubles.prompter.lastText().startsWith(QStringLiteral("查询错误: 无法连接远程数据库服务器")),
             qPrintable(doubles.prompter.lastText()));
    QVERIFY(doubles.prompter.lastText().contains(QStringLiteral("\r\n\r\n详细信息：")));
    // The long example shows its beginning.
    auto *example = w.findChild<QLineEdit *>(QStringLiteral("Text8"));
    QVERIFY(example);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(example->cursorPosition(), 0);
}

void TestCentralWindows::consoleButtonNeedsTheFirstPrivilegedUserAtLevel9()
{
    TestSupport::Doubles doubles;
    UserRec.用户号 = Settings::get().firstPrivilegedUser;
    UserRec.信誉度 = 8;
    FrmVdqSQL w;
    QVERIFY(w.CommandVdq->isHidden());
    QVERIFY(!w.CommandVdq->isEnabled());
    w.CommandVdq_Click();
    QVERIFY(doubles.prompter.shown.isEmpty());

    UserRec.用户号 = Settings::get().secondPrivilegedUser;
    UserRec.信誉度 = 9;
    FrmVdqSQL second;
    QVERIFY(second.CommandVdq->isHidden());
    second.CommandVdq_Click();
    QVERIFY(doubles.prompter.shown.isEmpty());
}

// A console shown to the first privileged user at level 9, with the access code and a statement typed in.
static std::unique_ptr<FrmVdqSQL> typedConsole(const CentralTestEnv &env, const QString &statement)
{
    UserRec.用户号 = Settings::get().firstPrivilegedUser;
    UserRec.信誉度 = 9;
    auto w = std::make_unique<FrmVdqSQL>();
    if (!TestSupport::showActive(w.get()))
        return nullptr;
    w->TextVdq->setPlainText(statement);
    TestSupport::clickWhere(w.get(), w->TextMm);
    QTest::keyClicks(w->TextMm, env.get("CONSOLE_CODE"));
    return w;
}

void TestCentralWindows::consoleStatementIsCancelledAndLeavesNothingOpen_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::addColumn<bool>("serverStalls");
    QTest::newRow("取消, the server waits on a lock") << false << false;
    QTest::newRow("Esc, the server waits on a lock") << true << false;
    QTest::newRow("取消, the server stops answering") << false << true;
}

// While a statement runs, the window shows the hourglass and processes its events: 执行 takes no second click and 取消
// (or Esc) ends the statement at once. What it had done is undone on the server, and no transaction is left open.
void TestCentralWindows::consoleStatementIsCancelledAndLeavesNothingOpen()
{
    REQUIRE_CENTRAL(env);
    QFETCH(bool, byEsc);
    QFETCH(bool, serverStalls);
    TestSupport::Doubles doubles;
    const QString held = ConsoleRow + QStringLiteral("锁");
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" IN (?, ?))"), {ConsoleRow, held}));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类") VALUES (?))"), {held}));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CnnSql = throughRelay(relay);
    // The row the statement will wait for, held by another session.
    CentralDb holder(env.super());
    QVERIFY(holder.begin());
    QVERIFY(holder.exec(QStringLiteral(R"(SELECT 1 FROM "考类表" WHERE "考类" = ? FOR UPDATE)"), {held}));

    // A transaction the statement opens and never ends: it inserts, then waits for the row held.
    const QString statement = QStringLiteral(R"(begin; insert into 考类表 (考类) values ('%1');
update 考类表 set 说明 = '改' where 考类 = '%2';)")
                                  .arg(ConsoleRow, held);
    const auto w = typedConsole(env, QStringLiteral("select 1"));
    QVERIFY(w);
    // The console's session is opened first, so that a relay that stops answering stops the statement itself.
    doubles.prompter.answers = {PromptAnswer::Yes};
    QVERIFY(TestSupport::clickWhere(w.get(), w->CommandVdq));
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("顺利完成该操作命令。"));
    w->TextVdq->setPlainText(statement);
    if (serverStalls)
        relay.freeze();
    // With the real boxes: 是 clicked in the confirmation, and the box that follows the cancel closed with Enter.
    MessageBoxPrompter real;
    Services::setPrompter(&real);
    TestSupport::ModalWatch confirmed(
        [](QWidget *box) { TestSupport::clickWhere(box, qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes)); });
    std::unique_ptr<TestSupport::ModalWatch> told;
    bool secondRunStarted = false;
    QElapsedTimer timer;
    TestSupport::WhileBusy during(w.get(), [&] {
        QVERIFY(w->running());
        QVERIFY(!w->Command取消->isHidden());
        TestSupport::clickWhere(w.get(), w->CommandVdq);
        secondRunStarted = QApplication::activeModalWidget() != w.get();
        told = std::make_unique<TestSupport::ModalWatch>([](QWidget *box) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
        });
        timer.start();
        if (byEsc)
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.get(), Qt::Key_Escape);
        else
            TestSupport::clickWhere(w.get(), w->Command取消);
    });
    QVERIFY(TestSupport::clickWhere(w.get(), w->CommandVdq));
    Services::setPrompter(&doubles.prompter);
    QCOMPARE(confirmed.shownText, QStringLiteral("真的要执行此命令语句吗？"));
    QVERIFY(!confirmed.leftOpen);
    QVERIFY(during.sawBusy);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!secondRunStarted);
    QVERIFY(told);
    QCOMPARE(told->shownText, FrmVdqSQL::CancelledText());
    QVERIFY(!told->leftOpen);
    QVERIFY(w->isVisible());
    QVERIFY(!w->running());
    QVERIFY(w->Command取消->isHidden());
    QVERIFY(w->CommandVdq->isEnabled() && w->TextVdq->isEnabled());
    QVERIFY(w->cursor().shape() != Qt::BusyCursor);

    // The server has found the connection gone: the console's session holds no transaction, and the statement's
    // insert was undone once the lock it waited for was let go.
    relay.thaw();
    holder.rollback();
    // (The pooler warms each new server session of the console with a call of its own.)
    const auto busySessions = [&] {
        return env
            .superValue(
                QStringLiteral(R"(SELECT string_agg(state || ': ' || left(query, 40), '; ') FROM pg_stat_activity
 WHERE usename = ? AND state <> 'idle' AND query NOT LIKE 'SELECT xelorin_warm()%' AND pid <> pg_backend_pid())"),
                {env.get("CONSOLE_USER")})
            .toString();
    };
    QString busy = busySessions();
    for (QDeadlineTimer until(15000); !busy.isEmpty() && !until.hasExpired(); busy = busySessions())
        QTest::qWait(200);
    QVERIFY2(busy.isEmpty(), qPrintable(busy));
    QCOMPARE(consoleRows(), 0);
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {held}));
}

// A server that does not answer: the console says so in the program's words for an unreachable server.
void TestCentralWindows::consoleOnAStalledServerSaysSo()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CnnSql = throughRelay(relay);
    relay.freeze();
    const auto w = typedConsole(env, QStringLiteral("select 1"));
    QVERIFY(w);
    doubles.prompter.answers = {PromptAnswer::Yes};
    QVERIFY(TestSupport::clickWhere(w.get(), w->CommandVdq));
    QVERIFY2(doubles.prompter.lastText().startsWith(QStringLiteral("查询错误: 无法连接远程数据库服务器")),
             qPrintable(doubles.prompter.lastText()));
    QVERIFY(!w->running());
    relay.thaw();
}

// A statement sent whose answer is lost (the pooler goes with it): it may have run, and a statement of any kind cannot
// be asked after, so the console says that, and how to check, rather than a query error.
void TestCentralWindows::consoleStatementWithoutAnAnswerMayHaveRun()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow}));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CnnSql = throughRelay(relay);
    const auto w = typedConsole(
        env, QStringLiteral(R"(insert into "考类表" ("考类", "说明") values ('%1', 'console-mark'))").arg(ConsoleRow));
    QVERIFY(w);
    relay.cutAfter("console-mark", false);
    RealBoxes boxes;
    boxes.answers = {QMessageBox::Yes};
    QVERIFY(TestSupport::clickWhere(w.get(), w->CommandVdq));
    QVERIFY(relay.cut());
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY2(boxes.lastText().startsWith(FrmVdqSQL::UnansweredText() + QStringLiteral("\r\n\r\n详细信息：")),
             qPrintable(boxes.lastText()));
    QCOMPARE(FrmVdqSQL::UnansweredText(),
             QStringLiteral(
                 "没有收到服务器的回答，与服务器的连接已断开。这条命令语句可能已经执行，也可能没有执行，请查询核对。"));
    // It did run.
    QTRY_COMPARE_WITH_TIMEOUT(
        env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow}).toInt(), 1,
        10000);
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {ConsoleRow}));
}

void TestCentralWindows::privateAddressMustBeAnAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("semicolon") << "127.0.0.1;Uid=postgres";
    QTest::newRow("key in it") << "127.0.0.1,5432;Database=postgres";
    QTest::newRow("socket folder") << "/tmp";
    QTest::newRow("blank inside") << "exam server";
    QTest::newRow("quote") << "exam'server";
    QTest::newRow("empty") << "";
}

void TestCentralWindows::privateAddressMustBeAnAddress()
{
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(VdqBanBen::ReadBanBen());
    QFETCH(QString, address);
    QVERIFY(FrmCnnLocal::PrivateConnectionString(address).isEmpty());
    CnnSql = QStringLiteral("in use");
    SqlNow = QDateTime::currentDateTime();
    FrmCnnLocal w;
    w.show();
    w.TextFwq->setText(address);
    QTest::mouseClick(w.dcButSave, Qt::LeftButton);
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("专用网络连接出现异常，无法登陆专用服务器？请修改网络地址！"));
    QCOMPARE(doubles.prompter.shown.last().title, QStringLiteral("Error!"));
    QVERIFY(w.isVisible());
    // A failed test like any other.
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    // Back to the default servers; nothing stored.
    QCOMPARE(CnnSql, VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, Settings::get().connectionKey));
    QCOMPARE(CnnSql2, VdqJiaMiStr::JieMiStr(BanBenRec.Sql串地址, Settings::get().connectionKey));
    QVERIFY(local.value(QStringLiteral(R"(select "原版说明" from "版本表")")).toString().isEmpty());
}

void TestCentralWindows::privateServerIsTestedUsedAndStored()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(VdqBanBen::ReadBanBen());
    Settings::mutableSettings().privateServerPort = env.get("PORT").toInt();
    BanBenRec.新版说明 = scrambled(env.get("CLIENT_PASSWORD"));
    FrmCnnLocal w;
    w.show();
    w.TextFwq->setText(QStringLiteral("  127.0.0.1 "));
    QTest::mouseClick(w.dcButSave, Qt::LeftButton);
    QCOMPARE(w.TextFwq->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("专用网络连接正常，专用服务器运行正常，已存储该网址。\r\n\r\n请进行其他网络操作......"));
    QCOMPARE(doubles.prompter.shown.last().title, QStringLiteral("OK.OK.OK"));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    const CentralTarget t = CentralTarget::parse(CnnSql);
    QCOMPARE(t.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(t.port, env.get("PORT").toInt());
    QCOMPARE(t.user, QStringLiteral("qrx"));
    QCOMPARE(CnnSql1, CnnSql);
    QCOMPARE(CnnSql2, CnnSql);
    QCOMPARE(BanBenRec.原版说明, QStringLiteral("127.0.0.1"));
    QCOMPARE(local.value(QStringLiteral(R"(select "原版说明" from "版本表")")).toString(), QStringLiteral("127.0.0.1"));

    // The next opening offers the stored address.
    FrmCnnLocal again;
    QCOMPARE(again.TextFwq->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(again.OptionFwq[0]->isChecked());
}

void TestCentralWindows::optionsSwapTheAddressBox()
{
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(VdqBanBen::ReadBanBen());
    BanBenRec.原版说明 = QStringLiteral("exam.school.lan");
    FrmCnnLocal w;
    w.show();
    QTest::mouseClick(w.OptionFwq[1], Qt::LeftButton);
    QCOMPARE(w.TextFwq->text(), QStringLiteral("使用互联网默认服务器网址"));
    QVERIFY(!w.TextFwq->isEnabled());
    QTest::mouseClick(w.OptionFwq[0], Qt::LeftButton);
    QCOMPARE(w.TextFwq->text(), QStringLiteral("exam.school.lan"));
    QVERIFY(w.TextFwq->isEnabled());
    w.LabelRead_Click();
    QCOMPARE(doubles.opener.opened, QStringList{BanBenRec.链接域名});
}

void TestCentralWindows::defaultServersFailingShowBothMessages()
{
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(VdqBanBen::ReadBanBen());
    BanBenRec.SQL数据库 = scrambled(CentralTestEnv::dead());
    BanBenRec.Sql串地址 = scrambled(QStringLiteral("Server=127.0.0.1,2;Database=QrxTiKu100;Uid=qrx;Pwd=x;"));
    FrmCnnLocal w;
    w.show();
    QTest::mouseClick(w.OptionFwq[1], Qt::LeftButton);
    QTest::mouseClick(w.dcButSave, Qt::LeftButton);
    QCOMPARE(doubles.prompter.shown.size(), 2);
    QVERIFY(doubles.prompter.shown[0].text.startsWith(QStringLiteral("两个【远程数据库连接串】都无法使用?")));
    QCOMPARE(doubles.prompter.shown[1].text, QStringLiteral("默认网络连接出现异常，无法登陆互联网默认服务器？"));
    QCOMPARE(doubles.prompter.shown[1].title, QStringLiteral("Error!"));
    QVERIFY(w.isVisible());

    if (!env.available())
        return;
    doubles.prompter.clear();
    BanBenRec.SQL数据库 = scrambled(env.client());
    QTest::mouseClick(w.dcButSave, Qt::LeftButton);
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("默认网络连接正常，互联网默认服务器运行正常！\r\n\r\n请进行其他网络操作......"));
    QCOMPARE(CnnSql, env.client());
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestCentralWindows)
#include "tst_central_windows.moc"
