// The launcher's window: captions, labels and when it refreshes them.
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/Settings.h"
#include "core/VdqMain.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace VdqMain;

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buttonsAndFixedTexts();
    void titleByPaperName_data();
    void titleByPaperName();
    void networkButtonsFollowTheProbeAtRefreshOnly();
    void remoteLogInShownAfterRefresh();
    void titleLabelOpensTheWebSearch();
    void helpButtonOpensTheHelpWindow();
    void remoteButtonsWithoutAnAccount();
    void questionManagementNeedsADefaultPaper_data();
    void questionManagementNeedsADefaultPaper();
    void onlineExamDisabledUntilTheNextRefresh();

private:
    // This looks up a label by object name and dereferences it unchecked, so a wrong name crashes
    // instead of failing a comparison.
    QString label(FrmLogin &w, const char *name) { return w.findChild<QLabel *>(QString::fromUtf8(name))->text(); }
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestLauncher::init()
{
    // The doubles are created first, so the fixture and StartUp run while they exist; cleanup
    // releases them in the opposite order.
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    // Every test starts from a fresh StartUp on the fixture's data.
    QVERIFY(StartUp());
}

void TestLauncher::cleanup()
{
    fx.reset();
    doubles.reset();
}

void TestLauncher::buttonsAndFixedTexts()
{
    FrmLogin w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral(" Xelorin　----　") + BanBenRec.软件名称 + QStringLiteral(" （") +
                                  BanBenRec.英文名称 + QStringLiteral("） "));
    struct Button {
        const char *name, *caption, *tip;
    };
    const Button buttons[] = {
        {"dcBut试卷管理", "设定试卷", "管理本地的试卷名册"},
        {"dcBut录入试题", "试题管理", "多谢您支持，录入、修改试题与大家分享"},
        {"dcBut顺序学习", "顺序学习", "根据系统设置，顺序地出题进行学习"},
        {"dcBut难点学习", "难点学习", "根据回答情况，按答错的次数（难度）排序"},
        {"dcBut随机学习", "随机学习", "根据系统设置，电脑随机地出题"},
        {"dcBut模拟测试", "模拟测试", "在本机上，进行自我模拟测试。"},
        {"dcBut帮助", "帮 助", "欢迎来此了解相关帮助"},
        {"dcBut设置", "本机参数设置", "设置本机用户的基本参数"},
        {"dcBut注册", "远程用户登录", "连接到互联网数据库，进行用户远程管理。"},
        {"dcBut软件更新", "最新版本", "查看软件的版本，了解、升级程序及数据库。"},
        {"dcBut联机服务", "访问官网", "访问【Xelorin】官方网站，了解、下载相关信息。"},
        {"dcBut服务器", "指定服务器", "指定专用服务器的网络地址。"},
        {"dcBut上传试题", "上传试卷", "连接网络上的服务器，上传相关试卷。"},
        {"dcBut下载试题", "下载试卷", "连接网络上的服务器，下载相关试试卷。"},
        {"dcBut在线考试", "在线考试", "连接网络上的服务器，进行在线考试。"},
    };
    // Exactly the fifteen listed buttons must exist, so an added or extra button fails this count
    // before the per-button checks run.
    QCOMPARE(w.findChildren<QPushButton *>().size(), int(std::size(buttons)));
    for (const Button &expected : buttons) {
        QPushButton *b = w.findChild<QPushButton *>(QString::fromUtf8(expected.name));
        QVERIFY2(b, expected.name);
        QCOMPARE(b->text(), QString::fromUtf8(expected.caption));
        QCOMPARE(b->toolTip(), QString::fromUtf8(expected.tip));
    }
    QCOMPARE(label(w, "Lab用户"), QStringLiteral("用 户 名 ："));
    QCOMPARE(label(w, "Lab信誉"), QStringLiteral("信 誉 度 ："));
    QCOMPARE(label(w, "Lab020"), QStringLiteral("默认为单机用户，可管理、学习、测试本地数据库中的各类试题。"));
    QCOMPARE(label(w, "Lab版本"), QStringLiteral("7.10"));
    QCOMPARE(label(w, "LabUser"), QStringLiteral("单机用户"));
    QCOMPARE(label(w, "LabXYD"), QStringLiteral("1"));
    QCOMPARE(label(w, "LabNet"), QStringLiteral("( 本地 )"));
    // A fresh start shows the local single user with trust 1 and no remote log-in.
    QVERIFY(!YcDengLu);
}

void TestLauncher::titleByPaperName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");  // empty: the display title
    // Twenty characters is the longest name shown whole.
    const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    QTest::newRow("20 characters") << "P1" << twenty << twenty;
    // A 21-character name is cut to its first 19 characters plus two dots, which is 21 characters
    // in all.
    QTest::newRow("21 characters") << "P1" << twenty + QStringLiteral("甲") << twenty.left(19) + QStringLiteral("..");
    QTest::newRow("empty name") << "P1" << "" << "";
    QTest::newRow("blank name") << "P1" << " " << "";
    QTest::newRow("no paper") << "" << "名称" << "";
}

void TestLauncher::titleByPaperName()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    FrmLogin w;
    w.show();
    PaperRec.编号 = id;
    PaperRec.名称 = name;
    QDialog other;
    // The runner script accepts the dialog at once; returning from openModal is what refreshes the
    // title label.
    doubles->runner.script = [](QDialog *) { return int(QDialog::Accepted); };
    w.openModal(&other);
    QCOMPARE(label(w, "Lab标题"), shown.isEmpty() ? BanBenRec.软件显示 : shown);
}

void TestLauncher::networkButtonsFollowTheProbeAtRefreshOnly()
{
    doubles->probe.online = false;
    FrmLogin w;
    w.show();
    // With the probe offline at construction, the network buttons start disabled while the local
    // study buttons stay enabled.
    QVERIFY(!w.button(QStringLiteral("dcBut注册"))->isEnabled());
    QVERIFY(!w.button(QStringLiteral("dcBut在线考试"))->isEnabled());
    QVERIFY(w.button(QStringLiteral("dcBut顺序学习"))->isEnabled());
    doubles->probe.online = true;
    QApplication::setActiveWindow(&w);  // an activation alone does not refresh
    QVERIFY(!w.button(QStringLiteral("dcBut注册"))->isEnabled());
    QDialog other;
    // Only the return from a modal dialog refreshes the buttons, so the probe's new online state
    // now enables all seven network buttons.
    w.openModal(&other);
    for (const char *name : {"dcBut注册", "dcBut软件更新", "dcBut联机服务", "dcBut服务器", "dcBut上传试题",
                             "dcBut下载试题", "dcBut在线考试"})
        QVERIFY2(w.button(QString::fromUtf8(name))->isEnabled(), name);
}

void TestLauncher::remoteLogInShownAfterRefresh()
{
    FrmLogin w;
    w.show();
    // Globals changed after construction take effect only at the next refresh, which here is the
    // return from openModal.
    YcDengLu = true;
    UserRec.用户号 = QStringLiteral("abc123");
    UserRec.信誉度 = 8;
    QDialog other;
    w.openModal(&other);
    QCOMPARE(label(w, "LabNet"), QStringLiteral("( 远程 )"));
    QCOMPARE(label(w, "LabUser"), QStringLiteral("abc123"));
    QCOMPARE(label(w, "LabXYD"), QStringLiteral("8"));
    QCOMPARE(w.button(QStringLiteral("dcBut注册"))->text(), QStringLiteral("编辑远程用户"));
    // YcDengLu is shared global state, so it is set back for the tests that follow.
    YcDengLu = false;
}

void TestLauncher::titleLabelOpensTheWebSearch()
{
    FrmLogin w;
    w.show();
    w.Lab标题_Click();
    w.dcBut联机服务_Click();
    // The opener records both addresses in call order: the web search for the title label, then
    // the home page for the online-service button.
    QCOMPARE(doubles->opener.opened, (QStringList{Settings::get().webSearchAddress, BanBenRec.链接域名}));
}

void TestLauncher::helpButtonOpensTheHelpWindow()
{
    FrmLogin w;
    w.show();
    w.button(QStringLiteral("dcBut帮助"))->click();
    // The runner records the object names of the windows it opens, so the help button must open
    // exactly one FrmHelp.
    QCOMPARE(doubles->runner.openedNames, QStringList{QStringLiteral("FrmHelp")});
}

void TestLauncher::remoteButtonsWithoutAnAccount()
{
    FrmLogin w;
    w.show();
    // Upload and download go straight to the log-in, without testing the connection.
    doubles->probe.online = false;
    w.dcBut上传试题_Click();
    w.dcBut下载试题_Click();
    QCOMPARE(doubles->runner.openedNames, (QStringList{QStringLiteral("FrmYcDengLu"), QStringLiteral("FrmYcDengLu")}));
    QVERIFY(doubles->prompter.shown.isEmpty());
    // The remote-account button tests the network first.
    w.dcBut注册_Click();
    // With the probe offline, the account button only shows a warning and opens no window, so the
    // count stays at two.
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("无法连接网络，请查看电脑的网络连接是否正常？"));
    QCOMPARE(doubles->runner.openedNames.size(), 2);
    w.dcBut服务器_Click();
    // The server button still opens FrmCnnLocal while offline.
    QCOMPARE(doubles->runner.openedNames.last(), QStringLiteral("FrmCnnLocal"));
}

void TestLauncher::questionManagementNeedsADefaultPaper_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<bool>("editor");
    QTest::newRow("sample paper") << "单机用户202612010900" << true;
    QTest::newRow("two blanks") << "  " << true;  // the Part's test is ">= two blanks"
    QTest::newRow("one blank") << " " << false;
    QTest::newRow("none") << "" << false;
}

void TestLauncher::questionManagementNeedsADefaultPaper()
{
    QFETCH(QString, paper);
    QFETCH(bool, editor);
    QStringList ran;
    // Entries in FrmLogin::commands stand in for the windows these buttons would open, and each
    // records its own name when run.
    FrmLogin::commands.insert(QStringLiteral("dcBut录入试题"), [&](FrmLogin &) { ran << QStringLiteral("editor"); });
    FrmLogin::commands.insert(QStringLiteral("dcBut设置"), [&](FrmLogin &) { ran << QStringLiteral("settings"); });
    FrmLogin w;
    w.show();
    UserRec.试卷号 = paper;
    // This is set non-empty so the editor path can be seen clearing it.
    CanFaBiaoHao = QStringLiteral("stale");
    w.button(QStringLiteral("dcBut录入试题"))->click();
    // The map is cleared before the checks, because a failing QCOMPARE leaves the test early and
    // the static entries would otherwise carry into later tests.
    FrmLogin::commands.clear();
    if (editor) {
        QCOMPARE(ran, QStringList{QStringLiteral("editor")});
        QVERIFY(CanFaBiaoHao.isEmpty());
        // The editor path takes the trimmed default paper as the current paper id, so two blanks
        // become an empty id.
        QCOMPARE(PaperRec.编号, paper.trimmed());
        QVERIFY(doubles->prompter.shown.isEmpty());
    } else {
        // Without a usable default paper, the click warns once and runs the settings command
        // instead of the editor.
        QCOMPARE(ran, QStringList{QStringLiteral("settings")});
        QCOMPARE(doubles->prompter.shown.size(), 1);
        QCOMPARE(doubles->prompter.shown[0].title, QStringLiteral("没有设置{默认试卷}！"));
        QCOMPARE(doubles->prompter.lastText(), QStringLiteral("管理试题前，必须设置{默认试卷}，试题必须归属于试卷。\r\n\r\n"
                                                              "---- 强烈建议您，设置{默认试卷}，之后再{管理试题}！"));
    }
}

void TestLauncher::onlineExamDisabledUntilTheNextRefresh()
{
    FrmLogin w;
    w.show();
    // All three connection strings point at a local address on port 1, where the test expects the
    // connection to fail.
    const QString nowhere = QStringLiteral("Server=127.0.0.1,1;Database=QrxTiKu100;Uid=qrx;Pwd=x;");
    CnnSql1 = CnnSql2 = CnnSql = nowhere;
    bool opened = false;
    FrmLogin::commands.insert(QStringLiteral("dcBut在线考试"), [&](FrmLogin &) { opened = true; });
    w.dcBut在线考试_Click();
    FrmLogin::commands.clear();
    // After the failed connection, the exam command does not run, the button is disabled, the
    // prompt shows YcErrMsg and SqlNow reads 1 January 2010.
    QVERIFY(!opened);
    QVERIFY(!w.button(QStringLiteral("dcBut在线考试"))->isEnabled());
    QCOMPARE(doubles->prompter.lastText(), YcErrMsg);
    QCOMPARE(SqlNow.date(), QDate(2010, 1, 1));
    QDialog other;
    w.openModal(&other);
    // The button stays disabled only until the next refresh, which enables it again.
    QVERIFY(w.button(QStringLiteral("dcBut在线考试"))->isEnabled());
}

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
