// The examinee log-in window against the central server: lists by validity, the password proved by the server,
// the personal data, the start of the exam (also when its record gets no answer) and the organiser's buttons.
#include "../core/SilentRelay.h"
#include "../exchange/ExchangeTestKit.h"
#include "ExamRoomTestKit.h"
#include "core/db/CentralTarget.h"
#include "examroom/FrmKsDengLu.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

using namespace VdqMain;

class TestExamRoomLogin : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    static bool choose(QComboBox *c, const QString &text)
    {
        const int i = c->findText(text);
        c->setCurrentIndex(i);
        return i >= 0;
    }

    // A window with the kit's category and examinee chosen.
    std::unique_ptr<FrmKsDengLu> chosen(const QString &examinee)
    {
        auto w = std::make_unique<FrmKsDengLu>();
        if (!choose(w->Combo考类, kit->category))
            return nullptr;
        w->Combo考类_Click();
        if (!choose(w->Combo考试人, examinee))
            return nullptr;
        w->Combo考试人_Click();
        return w;
    }

private slots:
    void init()
    {
        QVERIFY(startExamRoomTest(local, kit, {{"1", "A", 1, 60}, {"4", "C", 1, 60}}));
        doubles.prompter.clear();
    }
    void cleanup()
    {
        kit.reset();
        local.reset();
    }

    void listsFollowValidity()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v2")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v0")).isEmpty());
        // Valid until exactly now: not listed.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = ? WHERE "考类" = ? AND "考试人" = 'v2')"),
                         {SqlNow, kit->category}));
        const QString expired = kit->category + QStringLiteral("过期");
        QVERIFY(
            kit->sql(QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日") VALUES (?, ?))"), {expired, SqlNow}));
        FrmKsDengLu w;
        QVERIFY(w.Combo考类->findText(kit->category) >= 0);
        QCOMPARE(w.Combo考类->findText(expired), -1);
        // Descending by code unit.
        for (int i = 1; i < w.Combo考类->count(); ++i)
            QVERIFY(w.Combo考类->itemText(i - 1) > w.Combo考类->itemText(i));
        QVERIFY(!w.Combo考试人->isEnabled());
        QVERIFY(w.Command登录->isEnabled());
        QCOMPARE(w.Command登录->text(), QStringLiteral("顺序输入并核对信息后    进入远程考试界面"));
        QVERIFY(choose(w.Combo考类, kit->category));
        w.Combo考类_Click();
        QVERIFY(w.Combo考试人->isEnabled());
        QStringList items;
        for (int i = 0; i < w.Combo考试人->count(); ++i)
            items << w.Combo考试人->itemText(i);
        QCOMPARE(items, QStringList({"v0", "v1"}));
        QVERIFY(!w.Command登录->isEnabled());
        kit->sql(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {expired});
    }

    void passwordIsProvedByTheServer()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("p1"));
        auto w = chosen(QStringLiteral("p1"));
        QVERIFY(w);
        QVERIFY(w->Text密码->isEnabled());
        QVERIFY(w->Command提取->isEnabled());
        QVERIFY(ExamRec.密码.isEmpty()); // the list never carries the password

        w->Text密码->setText(pw + QStringLiteral("1"));
        w->Command提取_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("密码输入错误，请重新输入！"));
        QVERIFY(w->Command提取->isEnabled());
        QVERIFY(!w->Command登录->isEnabled());

        // Blanks, full-width blanks and apostrophes typed among the digits are dropped.
        QString typed = pw;
        typed.insert(1, QStringLiteral(" '　"));
        w->Text密码->setText(typed);
        w->Command提取_Click();
        QCOMPARE(w->Text密码->text(), pw);
        QVERIFY(!w->Command提取->isEnabled());
        QVERIFY(w->Command登录->isEnabled());
        QCOMPARE(w->Command登录->text(), QStringLiteral("输入并仔细核对信息后   开始远程考试"));
        QCOMPARE(w->Command登录->toolTip(), QStringLiteral("首次考试"));
        // Nothing stored yet: all three boxes open, the name first.
        QVERIFY(w->Text姓名->isEnabled() && w->Text部门->isEnabled() && w->Text电话->isEnabled());
    }

    void validationOrderAndLogIn()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("g1"));
        auto w = chosen(QStringLiteral("g1"));
        QVERIFY(w);
        w->Text密码->setText(pw);
        w->Command提取_Click();
        w->Text姓名->setText(QStringLiteral(" 李 "));
        w->Text部门->setText(QString());
        w->Text电话->setText(QStringLiteral("123"));
        w->Command登录_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("[姓名]输入错误！要求输入2-20位真实姓名。"));
        w->Text姓名->setText(QString(25, u'王'));
        w->Command登录_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("[部门]输入错误！要求输入2-20位部门简称。"));
        w->Text部门->setText(QStringLiteral("教务处"));
        w->Command登录_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("你的[电话号码]不能短于7位，请重新输入！"));
        w->Text密码->setText(pw + u'0');
        w->Command登录_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("[密码]输入错误，请重新输入！"));
        w->Text密码->setText(pw);
        w->Text电话->setText(QStringLiteral("1234567"));
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("登录次数")).toInt(), 0);
        const int shown = int(doubles.prompter.shown.size());
        w->Command登录_Click();
        QCOMPARE(doubles.prompter.shown.size(), shown);
        QVERIFY(w->examRequested());
        QVERIFY(ExamRec.找到否);
        QCOMPARE(ExamRec.总题数, 2);
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("姓名")).toString(), QString(20, u'王'));
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("部门")).toString(), QStringLiteral("教务处"));
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("登录次数")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("考试日")).toDateTime().date(), SqlNow.date());

        // The second log-in: stored data fill the boxes (closed), the caption says the exam goes on.
        auto again = chosen(QStringLiteral("g1"));
        again->Text密码->setText(pw);
        again->Command提取_Click();
        QCOMPARE(again->Text姓名->text(), QString(20, u'王'));
        QVERIFY(!again->Text姓名->isEnabled());
        QVERIFY(!again->Text部门->isEnabled());
        QVERIFY(again->Text电话->isEnabled() == false);
        QCOMPARE(again->Command登录->text(), QStringLiteral("上次考试因故中断，继续完成远程考试"));
        QCOMPARE(again->Command登录->toolTip(), QStringLiteral("继续考试"));
        again->Command登录_Click();
        QVERIFY(again->examRequested());
        QCOMPARE(kit->examineeValue(QStringLiteral("g1"), QStringLiteral("登录次数")).toInt(), 2);
    }

    // The examinee's 有效日 passes while the window is open: his right password, typed and checked with a click, is
    // answered with the passed validity, a wrong one with the wrong-password text (real keys, clicks and boxes).
    void validityPassedWhileTheWindowWasOpen()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("x1"));
        QVERIFY(!pw.isEmpty());
        auto w = chosen(QStringLiteral("x1"));
        QVERIFY(w);
        QVERIFY(TestSupport::showActive(w.get()));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = localtimestamp - interval '1 minute'
WHERE "考类" = ? AND "考试人" = 'x1')"),
                         {kit->category}));
        auto check = [&](const QString &typed) {
            w->Text密码->clear();
            QTest::keyClicks(w->Text密码, typed);
            Prompter &before = Services::prompter();
            MessageBoxPrompter real;
            Services::setPrompter(&real);
            TestSupport::ModalWatch watch([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
            TestSupport::clickWhere(w.get(), w->Command提取);
            Services::setPrompter(&before);
            return watch.shownText;
        };
        QCOMPARE(check(pw + QStringLiteral("1")), QStringLiteral("密码输入错误，请重新输入！"));
        QCOMPARE(check(pw), ExamRoom::validityPassedText());
        QVERIFY(w->Command提取->isEnabled());
        QVERIFY(!w->Command登录->isEnabled());
        QVERIFY(!ExamRoom::Session.holds(QStringLiteral("x1"), kit->category));
    }

    // The password check waits for its turn (here a minute off: attempts hold the next steps of the examinee's lane)
    // with the hourglass and the window painted; a click on 提取用户信息 meanwhile starts nothing, and a click on 退出
    // ends the wait at once and closes the window, without a message and without an exam session.
    void theWaitShowsTheHourglassAndExitEndsIt()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("h1"));
        QVERIFY(!pw.isEmpty());
        const QString lane = QStringLiteral("ks:") + kit->category + QChar(1) + QStringLiteral("h1");
        QVERIFY(kit->env.fillLane(lane, 12));
        auto w = chosen(QStringLiteral("h1"));
        QVERIFY(w);
        QVERIFY(TestSupport::showActive(w.get()));
        QTest::keyClicks(w->Text密码, pw);
        TestSupport::WhileBusy during(w.get(), [&] {
            TestSupport::clickWhere(w.get(), w->Command提取);
            TestSupport::clickWhere(w.get(), w->dcBut退出);
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(TestSupport::clickWhere(w.get(), w->Command提取));
        QVERIFY(during.sawBusy);
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!w->isVisible());
        QVERIFY(!w->examRequested());
        QVERIFY(doubles.prompter.shown.isEmpty());
        QVERIFY(!ExamRoom::Session.holds(QStringLiteral("h1"), kit->category));
        QCOMPARE(
            kit->env
                .superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "键" = ? AND NOT "已领")"), {lane})
                .toInt(),
            1);
    }

    // While the password check waits for its turn (here about 45 s off), the window counts the server's time down
    // ("登录尝试较多，请等待 N 秒……", N the seconds the server gives until the attempt's place), and 退出 still ends
    // the wait; the countdown is gone with it.
    void theWaitCountsTheServersSecondsDown()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("c1"));
        QVERIFY(!pw.isEmpty());
        const QString lane = QStringLiteral("ks:") + kit->category + QChar(1) + QStringLiteral("c1");
        QVERIFY(kit->env.fillLane(lane, 8));
        auto w = chosen(QStringLiteral("c1"));
        QVERIFY(w);
        QVERIFY(TestSupport::showActive(w.get()));
        QVERIFY(w->LabDengDai->isHidden());
        QTest::keyClicks(w->Text密码, pw);
        QString shown;
        int serverSeconds = -1;
        TestSupport::WhileBusy during(w.get(), [&] {
            QTest::qWaitFor([&] { return !w->LabDengDai->isHidden(); }, 10000);
            shown = w->LabDengDai->text();
            serverSeconds =
                kit->env
                    .superValue(QStringLiteral(R"(SELECT ceil(extract(epoch FROM xelorin_attempt_due("槽", "时间")
                                          - clock_timestamp()))::integer FROM "登录尝试" WHERE "键" = ? AND NOT "已领")"),
                                {lane})
                    .toInt();
            TestSupport::clickWhere(w.get(), w->dcBut退出);
        });
        QVERIFY(TestSupport::clickWhere(w.get(), w->Command提取));
        QVERIFY(during.sawBusy);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^登录尝试较多，请等待 (\\d+) 秒……$")).match(shown);
        QVERIFY2(m.hasMatch(), qPrintable(shown));
        const int n = m.captured(1).toInt();
        QVERIFY2(serverSeconds > 30 && n >= serverSeconds && n <= serverSeconds + 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(n).arg(serverSeconds)));
        QVERIFY(!w->isVisible());
        QVERIFY(w->LabDengDai->isHidden());
        QVERIFY(doubles.prompter.shown.isEmpty());
    }

    void startRightAfterOpeningWritesNothing()
    {
        REQUIRE_CENTRAL(kit->env);
        FrmKsDengLu w;
        w.Command登录_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("[姓名]输入错误！要求输入2-20位真实姓名。"));
        QVERIFY(!w.examRequested());
        // Complete data typed without choosing anybody still opens nothing.
        w.Text姓名->setText(QStringLiteral("张三"));
        w.Text部门->setText(QStringLiteral("部门"));
        w.Text电话->setText(QStringLiteral("1234567"));
        w.Command登录_Click();
        QVERIFY(!w.examRequested());
    }

    void addedExamineeWithoutSetAndFinishedExam()
    {
        REQUIRE_CENTRAL(kit->env);
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("n1")), 0);
        auto w = chosen(QStringLiteral("n1"));
        QVERIFY(w);
        w->Command提取_Click(); // an empty box for an empty password
        QVERIFY(w->Command登录->isEnabled());

        const QString pw = kit->addExamineeWithSet(QStringLiteral("f1"));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考毕否" = true, "登录次数" = 3 WHERE "考类" = ? AND
"考试人" = 'f1')"),
                         {kit->category}));
        auto f = chosen(QStringLiteral("f1"));
        f->Text密码->setText(pw);
        f->Command提取_Click();
        QCOMPARE(f->Command登录->text(), QStringLiteral("已完成了远程考试 --- 查看考试成绩"));
        QCOMPARE(f->Command登录->toolTip(), QStringLiteral("成绩查询"));
    }

    void organiserButtonsByPrivilege_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("console");
        QTest::addColumn<bool>("categories");
        QTest::newRow("first, 9") << "Hwo" << 9 << true << true;
        QTest::newRow("first, 7") << "Hwo" << 7 << false << false;
        QTest::newRow("second, 8") << "Ulf" << 8 << true << false;
        QTest::newRow("other, 9") << "Someone" << 9 << false << false;
    }
    void organiserButtonsByPrivilege()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, user);
        QFETCH(int, level);
        QFETCH(bool, console);
        QFETCH(bool, categories);
        UserRec.用户号 = user;
        UserRec.信誉度 = level;
        int categoryWindows = 0, examineeWindows = 0;
        FrmKsDengLu::openCategories = [&categoryWindows](QWidget *) { ++categoryWindows; };
        FrmKsDengLu::openExaminees = [&examineeWindows](QWidget *) { ++examineeWindows; };
        FrmKsDengLu w;
        QCOMPARE(w.dcBut管理->isEnabled(), console);
        QCOMPARE(w.dcBut考生->isEnabled(), console);
        QCOMPARE(w.dcBu查询->isEnabled(), console);
        QCOMPARE(w.dcBut考类->isEnabled(), categories);
        QCOMPARE(w.dcBut帮助->toolTip(), QStringLiteral("欢迎来此了解相关帮助"));
        QCOMPARE(w.dcBut退出->toolTip(), QStringLiteral("退出 远程考试。"));

        doubles.runner.openedNames.clear();
        w.dcBut管理_Click();
        if (categories) {
            QCOMPARE(doubles.runner.openedNames, QStringList({"FrmVdqSQL"}));
        } else {
            QVERIFY(doubles.runner.openedNames.isEmpty());
            QCOMPARE(doubles.prompter.lastText(), QStringLiteral("你权力不足！"));
        }
        w.dcBut考类_Click();
        QCOMPARE(categoryWindows, categories ? 1 : 0);
        w.dcBut考生_Click();
        QCOMPARE(examineeWindows, console ? 1 : 0);
        if (!console)
            QCOMPARE(doubles.prompter.lastText(), QStringLiteral("你权力不足！无法操作此栏目。"));
        FrmKsDengLu::openCategories = nullptr;
        FrmKsDengLu::openExaminees = nullptr;
    }

    void remoteFailureWhileChoosing()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("x1")).isEmpty());
        FrmKsDengLu w;
        QVERIFY(choose(w.Combo考类, kit->category));
        CnnSql = CentralTestEnv::dead();
        w.Combo考类_Click();
        QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
        QVERIFY(!w.Combo考试人->isEnabled());
        QVERIFY(!w.Command登录->isEnabled());
        QVERIFY(!w.Text密码->isEnabled());

        // The password cannot be checked: the remote-error message alone.
        CnnSql = kit->env.client();
        auto c = chosen(QStringLiteral("x1"));
        QVERIFY(c);
        c->Text密码->setText(QStringLiteral("1"));
        CnnSql = CentralTestEnv::dead();
        doubles.prompter.clear();
        c->Command提取_Click();
        QCOMPARE(doubles.prompter.shown.size(), 1);
        QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
        QVERIFY(!c->Command登录->isEnabled());
    }

    // The server stops answering while the password is proved: after the wait (the call's 15 s), the remote-error
    // message is a box like any other, closed by a click on its button and by Enter.
    void aStalledProofEndsInABoxThatTakesClicksAndEnter()
    {
        REQUIRE_CENTRAL(kit->env);
        const QString pw = kit->addExamineeWithSet(QStringLiteral("s1"));
        auto w = chosen(QStringLiteral("s1"));
        QVERIFY(w);
        QVERIFY(TestSupport::showActive(w.get()));
        SilentRelay relay(kit->env.get("PORT").toInt());
        QVERIFY(relay.ok());
        CentralTarget t = CentralTarget::parse(kit->env.client());
        t.port = relay.port();
        CnnSql = t.toConnectionString();
        for (const bool byClick : {true, false}) {
            relay.freeze();
            w->Text密码->setText(pw);
            bool closed = false;
            const QString text =
                TestSupport::closeRealBox([&] { TestSupport::clickWhere(w.get(), w->Command提取); }, byClick, &closed);
            QCOMPARE(text, YcErrMsg);
            QVERIFY2(closed, byClick ? "click" : "Enter");
            QVERIFY(w->isVisible());
            QVERIFY(!w->Command登录->isEnabled());
            relay.thaw();
        }
        // The box gone, the window takes the user's input again: the server back, the password is proved.
        QVERIFY(TestSupport::clickWhere(w.get(), w->Command提取));
        QVERIFY2(doubles.prompter.shown.isEmpty(), qPrintable(doubles.prompter.lastText()));
        QVERIFY(w->Command登录->isEnabled());
    }

    // The record of the log-in (the personal data, the count, the clock) reaches the server and is done there while
    // its answer is cut ("done"), never reaches it and waits the command timeout ("lost"), or is done while the server
    // goes with its answer ("gone"). The window asks the server first: the exam starts when the server holds the
    // log-in, and the examinee starts it again when it does not; only when the server cannot be asked, that it is not
    // known, with the advice that holds either way.
    void aLogInRecordWithoutAnAnswer_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("started");
        const QString lost = QStringLiteral("记录你的这次登录时没有收到服务器的回答。");
        QTest::newRow("done") << "done" << lost + QStringLiteral("向服务器查询的结果是：已经记录了你的这次登录。")
                              << true;
        QTest::newRow("not done") << "lost"
                                  << lost + QStringLiteral(
                                                "向服务器查询的结果是：你的这次登录没有记录，请再点击开始考试的按钮。")
                                  << false;
        QTest::newRow("server gone")
            << "gone"
            << lost +
                   QStringLiteral("现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n请在网络恢复后，再点击"
                                  "开始考试的按钮：无论这次登录是否已经记录，都可以继续考试。")
            << false;
    }
    void aLogInRecordWithoutAnAnswer()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, fault);
        QFETCH(QString, told);
        QFETCH(bool, started);
        const QString e = QStringLiteral("r1");
        const QString pw = kit->addExamineeWithSet(e);
        QVERIFY(!pw.isEmpty());
        SilentRelay relay(kit->env.get("PORT").toInt());
        QVERIFY(relay.ok());
        CentralTarget t = CentralTarget::parse(kit->env.client());
        t.port = relay.port();
        CnnSql = t.toConnectionString();
        FrmKsDengLu w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::pickItem(w.Combo考类, kit->category));
        QVERIFY(TestSupport::pickItem(w.Combo考试人, e));
        auto type = [&w](QLineEdit *box, const QString &text) {
            TestSupport::clickWhere(&w, box);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, text);
        };
        type(w.Text密码, pw);
        QVERIFY(TestSupport::clickWhere(&w, w.Command提取));
        QVERIFY(w.Command登录->isEnabled());
        type(w.Text姓名, QStringLiteral("Li Lei"));
        type(w.Text部门, QStringLiteral("Dept"));
        type(w.Text电话, QStringLiteral("1234567"));
        if (fault == QLatin1String("lost"))
            relay.swallowOn("KsJiLuDengLu");
        else
            relay.cutAfter("KsJiLuDengLu", fault == QLatin1String("gone"));
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, w.Command登录));
        QVERIFY(fault == QLatin1String("lost") ? relay.swallowed() : relay.cut());
        QCOMPARE(boxes.texts(), QStringList{told});
        QCOMPARE(w.examRequested(), started);
        QCOMPARE(w.isVisible(), !started);
        QTRY_COMPARE_WITH_TIMEOUT(kit->examineeValue(e, QStringLiteral("登录次数")).toInt(),
                                  fault == QLatin1String("lost") ? 0 : 1, 10000);
        if (fault != QLatin1String("lost"))
            return;
        // Started again, with the server there: the log-in is recorded once, and the exam starts.
        boxes.clear();
        QVERIFY(TestSupport::clickWhere(&w, w.Command登录));
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        QVERIFY(w.examRequested());
        QCOMPARE(kit->examineeValue(e, QStringLiteral("登录次数")).toInt(), 1);
        QCOMPARE(kit->examineeValue(e, QStringLiteral("姓名")).toString(), QStringLiteral("Li Lei"));
    }
};

QTEST_MAIN(TestExamRoomLogin)
#include "tst_examroom_login.moc"
