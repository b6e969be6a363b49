// The remote exam window against the central server: opening in the open or finished mode, the grid and
// navigation, answering with the server's judging, the minute timer, sealing, hand-in with the report, review,
// pictures, and the whole road from the launcher's button.
#include "../exchange/ExchangeTestKit.h"
#include "ExamRoomTestKit.h"
#include "core/db/CentralDb.h"
#include "core/FrmLogin.h"
#include "examroom/ExamRoomCommands.h"
#include "examroom/FrmKsDengLu.h"
#include "examroom/FrmKsKaoShi.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>

using namespace VdqMain;

class TestExamRoomExam : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    // Generates the examinee's set and logs him in as the log-in window does.
    bool sitDown(const QString &examinee)
    {
        const QString pw = kit->addExamineeWithSet(examinee);
        if (pw.isEmpty())
            return false;
        // The examinee's computer: the built-in user, who sees no identifiers.
        UserRec.用户号 = QStringLiteral("单机用户");
        UserRec.信誉度 = 7;
        return VdqSqlKu::DuKaoShengJiLu(examinee, kit->category, pw);
    }
    QPushButton *button(QWidget &w, const QString &name) { return w.findChild<QPushButton *>(name); }
    QWidget *widget(QWidget &w, const QString &name) { return w.findChild<QWidget *>(name); }
    QString answerOf(const QString &examinee, int order)
    {
        return kit->setValue(examinee, order, QStringLiteral("考试回答")).toString();
    }

private slots:
    void init()
    {
        local = std::make_unique<TestSupport::LocalFixture>(false);
        kit = std::make_unique<ExamRoomKit>();
        if (kit->available())
            QVERIFY(kit->setUp());
        doubles.prompter.clear();
    }
    void cleanup()
    {
        kit.reset();
        local.reset();
    }

    void opensTheSetWithGridAndClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QVector<ExamQuestion> qs;
        for (int i = 0; i < 7; ++i)
            qs << ExamQuestion("4", "C", 1, 120);
        QVERIFY(kit->addQuestions(qs));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("o1")));
        // Answered before (question 2), answered and marked (3), marked only (4).
        QVERIFY(
            kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试回答" = 'A' WHERE "考类" = ? AND "顺序号" IN (2, 3))"),
                     {kit->category}));
        QVERIFY(
            kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "标记人" = 'x' WHERE "考类" = ? AND "顺序号" IN (3, 4))"),
                     {kit->category}));
        ExamRec.姓名 = QStringLiteral("张三");
        FrmKsKaoShi w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Xelorin -- 考生：o1 == 张三"));
        QCOMPARE(w.QuestionCount(), 7);
        QVERIFY(w.examOpen());
        QCOMPARE(w.gridColour(1), 0);
        QCOMPARE(w.gridColour(2), 1);
        QCOMPARE(w.gridColour(3), 2);
        QCOMPARE(w.gridColour(4), 2);
        QCOMPARE(w.gridColour(8), 5);
        QVERIFY(button(w, QStringLiteral("dcButton1(2)"))->styleSheet().contains(QStringLiteral("#ffc0ff")));
        QVERIFY(button(w, QStringLiteral("dcButColor(1)"))->styleSheet().contains(QStringLiteral("#ffc0ff")));
        QVERIFY(!button(w, QStringLiteral("dcButton1(8)"))->isEnabled());
        QVERIFY(!button(w, QStringLiteral("dcButton1(120)"))->isEnabled());
        QCOMPARE(button(w, QStringLiteral("dcButton1(121)"))->text(), QStringLiteral("封卷 再考"));
        QVERIFY(button(w, QStringLiteral("dcButton成绩"))->isHidden());
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QStringLiteral("14"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime2"))->text(), QStringLiteral("14"));
        QCOMPARE(button(w, QStringLiteral("CmdBiaoJi"))->text(), QStringLiteral("标记 1"));
        // The identifiers stay hidden for an ordinary user.
        QVERIFY(widget(w, QStringLiteral("lblLabels(9)"))->isHidden());

        // Navigation: the end wraps to the first with a message, the start beeps without one.
        w.cmdLast_Click();
        QCOMPARE(w.position(), 7);
        doubles.prompter.clear();
        w.cmdNext_Click();
        QCOMPARE(w.position(), 1);
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        QCOMPARE(w.beepCount(), 1);
        doubles.prompter.clear();
        w.cmdPrevious_Click();
        QCOMPARE(w.position(), 1);
        QCOMPARE(w.beepCount(), 2);
        QVERIFY(doubles.prompter.shown.isEmpty());
        w.Form_KeyDown(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w.position(), 7);
        w.Form_KeyDown(Qt::Key_Home, Qt::NoModifier);
        QCOMPARE(w.position(), 1);
        w.Form_KeyDown(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w.position(), 2);
        w.dcButton1_Click(5);
        QCOMPARE(w.position(), 5);
    }

    void answeringIsJudgedAndStoredAtOnce()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 60},
                                   {"8", "ABCDE", 2, 60},
                                   {"10", "ABCD", 2, 60},
                                   {"14", "125", 2, 60},
                                   {"15", "x", 3, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("a1")));
        FrmKsKaoShi w;
        QCOMPARE(w.column(QStringLiteral("性质")).toString(), QStringLiteral("4"));
        // The open exam holds no key: the server judges.
        QVERIFY(w.column(QStringLiteral("答案")).isNull());
        // Single choice: one click submits.
        w.optionClicked(2);
        QCOMPARE(answerOf(QStringLiteral("a1"), 1), QStringLiteral("C"));
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试得分")).toDouble(), 1.0);
        QCOMPARE(w.gridColour(1), 1);
        QCOMPARE(w.answeredFlag(1), 1);
        QCOMPARE(w.position(), 2);

        // Five options: four marks wait, the fifth submits.
        for (int i = 0; i < 4; ++i)
            w.optionClicked(i);
        QCOMPARE(w.position(), 2);
        QVERIFY(answerOf(QStringLiteral("a1"), 2).isEmpty());
        w.optionClicked(4);
        QCOMPARE(answerOf(QStringLiteral("a1"), 2), QStringLiteral("ABCDE"));
        // Four options: all four submit; a click on a mark takes it away without submitting.
        QCOMPARE(w.position(), 3);
        w.optionClicked(0);
        w.markClicked(0);
        for (int i = 0; i < 4; ++i)
            w.optionClicked(i);
        QCOMPARE(answerOf(QStringLiteral("a1"), 3), QStringLiteral("ABCD"));
        // Fill-in: normalised and cut to 20 characters.
        QCOMPARE(w.position(), 4);
        w.findChild<QLineEdit *>(QStringLiteral("TextHuiDa"))->setText(QStringLiteral("１２，５"));
        w.ButHuiDa_Click();
        QCOMPARE(answerOf(QStringLiteral("a1"), 4), QStringLiteral("125"));
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 4, QStringLiteral("考试得分")).toDouble(), 2.0);
        // Back to an answered question: the set is read again first, and the saved answer shows.
        const int reads = w.readCount();
        w.dcButton1_Click(4);
        QCOMPARE(w.readCount(), reads + 1);
        QCOMPARE(w.answeredFlag(1), 0);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("TextHuiDa"))->text(), QStringLiteral("125"));
        w.dcButton1_Click(5);
        w.findChild<QLineEdit *>(QStringLiteral("TextHuiDa"))->setText(QString(25, u'x'));
        w.ButHuiDa_Click();
        QCOMPARE(answerOf(QStringLiteral("a1"), 5), QString(20, u'x'));
        // After the last question the first one follows, with its saved mark.
        QCOMPARE(w.position(), 1);
        QVERIFY(!widget(w, QStringLiteral("LabCok"))->isHidden());
        QVERIFY(widget(w, QStringLiteral("LabAok"))->isHidden());
        // Marking B as well gives two marks: no submission; taking C away submits B.
        w.optionClicked(1);
        QCOMPARE(w.position(), 1);
        w.optionClicked(2);
        QCOMPARE(answerOf(QStringLiteral("a1"), 1), QStringLiteral("B"));
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试得分")).toDouble(), 0.0);

        // The temporary mark colours the grid only.
        w.dcButton1_Click(3);
        w.CmdBiaoJi_Click();
        QCOMPARE(w.gridColour(3), 2);
        QVERIFY(kit->setValue(QStringLiteral("a1"), 3, QStringLiteral("标记人")).toString().isEmpty());
    }

    void emptyOptionsAndIdentifiers()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"8", "AB", 1, 60, "", ""}, {"1", "A", 1, 60, "", ""}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("d1")));
        UserRec.信誉度 = 8;
        FrmKsKaoShi w;
        w.dcButton1_Click(2); // the true/false question comes first
        QCOMPARE(w.column(QStringLiteral("性质")).toString(), QStringLiteral("8"));
        QVERIFY(!widget(w, QStringLiteral("RichTextBox5"))->isHidden());
        QVERIFY(widget(w, QStringLiteral("RichTextBox6"))->isHidden());
        QVERIFY(widget(w, QStringLiteral("LabE"))->isHidden());
        QVERIFY(!widget(w, QStringLiteral("lblLabels(9)"))->isHidden());
        QVERIFY(!widget(w, QStringLiteral("ButHuiDa"))->isHidden());
    }

    void timerSavesMinutesAndHandsInAtTheLimit()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60}, {"1", "B", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("t1")));
        FrmKsKaoShi w;
        w.optionClicked(0); // question 1 right
        // The clock, not the ticks, makes the minutes: many ticks in half a minute save nothing, one tick after a
        // minute saves it.
        doubles.clock.advanceSecs(30);
        for (int i = 0; i < 90; ++i)
            w.MyTimer_Timer();
        QCOMPARE(kit->examineeValue(QStringLiteral("t1"), QStringLiteral("已用分钟")).toInt(), 0);
        doubles.clock.advanceSecs(30);
        w.MyTimer_Timer();
        QCOMPARE(kit->examineeValue(QStringLiteral("t1"), QStringLiteral("已用分钟")).toInt(), 1);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QStringLiteral("1"));
        QVERIFY(w.examOpen());
        QVERIFY(doubles.prompter.shown.isEmpty());

        // The server unreachable at the limit: the clock's minute shows, and the next minute's save hands in.
        const QString cnn = CnnSql;
        CnnSql = CentralTestEnv::dead();
        doubles.clock.advanceSecs(60);
        w.MyTimer_Timer();
        QCOMPARE(ExamRec.已用分钟, 2);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QStringLiteral("0"));
        QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
        QVERIFY(w.examOpen());
        CnnSql = cnn;
        doubles.prompter.clear();
        w.MyTimer_Timer(); // within the same minute: no second try
        QVERIFY(doubles.prompter.shown.isEmpty());
        doubles.clock.advanceSecs(60);
        w.MyTimer_Timer();
        QCOMPARE(kit->examineeValue(QStringLiteral("t1"), QStringLiteral("已用分钟")).toInt(), 2);
        QVERIFY(!w.examOpen());
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("考试时间已用完，已完成强制交卷！"));
        QVERIFY(doubles.prompter.shown.first().text.contains(QStringLiteral("折算为百分制后，[实际得分] = 50 分。")));
        QCOMPARE(kit->examineeValue(QStringLiteral("t1"), QStringLiteral("考毕否")).toBool(), true);
        QCOMPARE(kit->examineeValue(QStringLiteral("t1"), QStringLiteral("百分分")).toFloat(), 50.0f);
        QCOMPARE(w.gridColour(1), 3);
        QCOMPARE(w.gridColour(2), 4);
        QCOMPARE(button(w, QStringLiteral("dcButton1(121)"))->text(), QStringLiteral("退出"));
        QVERIFY(!button(w, QStringLiteral("dcButton成绩"))->isHidden());
    }

    void handInAndReview()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"9", "AC", 2, 60}, {"14", "12", 2, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("h1")));
        FrmKsKaoShi w;
        w.optionClicked(0);
        w.optionClicked(1);
        w.ButHuiDa_Click(); // AB against AC
        doubles.prompter.answers = {PromptAnswer::No};
        w.dcBut提交_Click();
        QVERIFY(w.examOpen());
        doubles.prompter.clear();
        doubles.prompter.answers = {PromptAnswer::Yes};
        const int reads = w.readCount();
        w.dcBut提交_Click();
        QVERIFY(!w.examOpen());
        QCOMPARE(doubles.prompter.shown.size(), 2);
        const QString handInReport = doubles.prompter.shown[1].text;
        QVERIFY(handInReport.startsWith(QStringLiteral("[考生]：h1")));
        QCOMPARE(w.readCount(), reads + 1); // the set with its keys, read once after the hand-in
        QCOMPARE(kit->examineeValue(QStringLiteral("h1"), QStringLiteral("考毕否")).toBool(), true);
        // The review of question 1: √ at A and C, Χ at B, the light red button.
        w.dcButton1_Click(1);
        auto mark = [&w](const char *n) { return w.findChild<QLabel *>(QString::fromUtf8(n)); };
        QVERIFY(!mark("LabAok")->isHidden() && mark("LabAok")->text() == QStringLiteral("√"));
        QVERIFY(!mark("LabBok")->isHidden() && mark("LabBok")->text() == QStringLiteral("Χ"));
        QVERIFY(!mark("LabCok")->isHidden() && mark("LabCok")->text() == QStringLiteral("√"));
        QCOMPARE(button(w, QStringLiteral("Com提示"))->text(), QStringLiteral("答案为 [ AC ]\r\n=>　下一题"));
        QCOMPARE(w.feedbackColour(), QColor(255, 192, 192));
        // In the review nothing can be answered.
        w.optionClicked(3);
        QVERIFY(mark("LabDok")->isHidden());
        doubles.prompter.clear();
        button(w, QStringLiteral("dcButton成绩"))->click();
        QCOMPARE(doubles.prompter.lastText(), handInReport);

        // Opened again after a new log-in: the finished mode, wrong and unanswered in red.
        QVERIFY(VdqSqlKu::DuKaoShengJiLu(QStringLiteral("h1"), kit->category, kit->password(QStringLiteral("h1"))));
        FrmKsKaoShi again;
        QVERIFY(!again.examOpen());
        QCOMPARE(again.gridColour(1), 4);
        QCOMPARE(again.gridColour(2), 4);
        QVERIFY(!button(again, QStringLiteral("dcButton成绩"))->isHidden());
    }

    // The timer keeps firing inside every message box: the time running out while a box is open hands in once, by
    // whichever way comes first, and never a second time.
    void timeRunningOutInABoxHandsInOnce_data()
    {
        QTest::addColumn<QString>("control"); // clicked
        QTest::addColumn<QString>("box");     // the box during which the time runs out
        QTest::addColumn<int>("forced");      // "考试时间已用完，已完成强制交卷！" shown
        QTest::newRow("report of the hand-in button") << "dcBut提交" << "[考生]" << 0;
        QTest::newRow("question of the hand-in button") << "dcBut提交" << "请确认是否【提交所有答案】" << 1;
        QTest::newRow("answer refused for the time") << "LabB" << "考试时间已用完，服务器不再接受答案" << 1;
    }
    void timeRunningOutInABoxHandsInOnce()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, control);
        QFETCH(QString, box);
        QFETCH(int, forced);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60}, {"1", "B", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("r1")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        if (control == QLatin1String("LabB")) // the server's time is up before the window's count says so
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - interval '3 minutes'
WHERE "考类" = ? AND "考试人" = 'r1')"),
                             {kit->category}));
        struct TickingPrompter : ScriptedPrompter {
            QString box;
            std::function<void()> inBox;
            PromptAnswer prompt(QWidget *parent, const PromptRequest &request) override
            {
                const PromptAnswer a = ScriptedPrompter::prompt(parent, request);
                if (request.text.startsWith(box) && inBox)
                    std::exchange(inBox, nullptr)();
                return a;
            }
        } ticking;
        ticking.answers = {PromptAnswer::Yes};
        ticking.box = box;
        ticking.inBox = [this, &w] {
            doubles.clock.advanceSecs(180);
            for (int i = 0; i < 3; ++i)
                w.MyTimer_Timer();
        };
        Services::setPrompter(&ticking);
        QVERIFY(TestSupport::clickWhere(&w, widget(w, control)));
        Services::setPrompter(&doubles.prompter);
        QVERIFY(!ticking.inBox); // the box came
        int reports = 0, forcedShown = 0;
        for (const PromptRequest &r : ticking.shown) {
            reports += r.text.startsWith(QStringLiteral("[考生]")) ? 1 : 0;
            forcedShown += r.text == QStringLiteral("考试时间已用完，已完成强制交卷！") ? 1 : 0;
        }
        QCOMPARE(reports, 1);
        QCOMPARE(forcedShown, forced);
        QVERIFY(!w.examOpen());
        QCOMPARE(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("考毕否")).toBool(), true);
        QVERIFY(answerOf(QStringLiteral("r1"), 1).isEmpty());
    }

    // Opened on a finished exam, an empty answer against an empty key shows as wrong.
    void emptyAnswerAgainstEmptyKeyIsWrongAtLoad()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"2", "", 1, 60}, {"2", "A", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("k1")));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试回答" = CASE WHEN "顺序号" = 1 THEN '' ELSE 'A' END
WHERE "考类" = ? AND "考试人" = 'k1')"),
                         {kit->category}));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考毕否" = true WHERE "考类" = ? AND "考试人" = 'k1')"),
                         {kit->category}));
        ExamRec.考毕否 = true;
        FrmKsKaoShi w;
        QVERIFY(!w.examOpen());
        QVERIFY(w.column(QStringLiteral("答案")).toString().isEmpty()); // question 1: empty key, empty answer
        QCOMPARE(w.gridColour(1), 4);
        QCOMPARE(w.gridColour(2), 3);
    }

    void sealingAddsAMinute()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("z1")));
        FrmKsKaoShi w;
        w.show();
        doubles.prompter.answers = {PromptAnswer::No};
        w.dcButton1_Click(121);
        QVERIFY(w.isVisible());
        QCOMPARE(kit->examineeValue(QStringLiteral("z1"), QStringLiteral("已用分钟")).toInt(), 0);
        doubles.prompter.answers = {PromptAnswer::Yes};
        w.dcButton1_Click(121);
        QVERIFY(!w.isVisible());
        QCOMPARE(kit->examineeValue(QStringLiteral("z1"), QStringLiteral("已用分钟")).toInt(), 1);
    }

    void noQuestionsAndNotFound()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addCategory(50, QStringLiteral("WHERE false")));
        QVERIFY(sitDown(QStringLiteral("q0")));
        FrmKsKaoShi w;
        QCOMPARE(doubles.prompter.lastText(),
                 QStringLiteral("此考生的远程【考题库】中无相关试题，请通知管理员，重新设置考生数据！"));
        QVERIFY(!w.examOpen());
        QCOMPARE(w.gridColour(1), 5);
        QCOMPARE(button(w, QStringLiteral("dcButton1(121)"))->text(), QStringLiteral("退出"));

        ResetExamRoomRec();
        doubles.prompter.clear();
        FrmKsKaoShi none;
        QVERIFY(doubles.prompter.shown.isEmpty());
        QVERIFY(!none.examOpen());
        QVERIFY(!button(none, QStringLiteral("cmdNext"))->isEnabled());
    }

    void pictureIsFetchedAndZoomed()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60, "png"}, {"1", "A", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("p1")));
        QDir(KsPicDir).removeRecursively();
        FrmKsKaoShi w;
        QVERIFY(QFile::exists(KsPicDir + QStringLiteral("MyTempTu.png")));
        QVERIFY(!w.host()->isHidden());
        QCOMPARE(w.host()->state(), PictureHost::State::Picture);
        w.ShockwaveFlash1_GotFocus();
        QCOMPARE(w.host()->heightTwips(), 11475);
        QStringList captions;
        for (int i = 0; i < 5; ++i) {
            w.dcButTuDa_Click();
            captions << button(w, QStringLiteral("dcButTuDa"))->text();
        }
        QCOMPARE(captions, QStringList({"X 2", "X 4", "X 6", "X 9", "X 2"}));
        QCOMPARE(w.host()->widthTwips(), 21380);
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(button(w, QStringLiteral("dcButTuDa"))->isHidden());
        QVERIFY(w.host()->heightTwips() < 11475);

        // A picture gone from the server: the message names the question.
        const QString id = w.column(QStringLiteral("发表号")).toString();
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "位图" = NULL WHERE "发表号" = ?)"), {id}));
        doubles.prompter.clear();
        w.dcButton1_Click(1);
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("从数据库中提取图片文件时出现错误：") + id);
        w.dcButton1_Click(2);
        QVERIFY(w.host()->isHidden());
    }

    // The examinee clicks the picture and the zoom buttons where they are on the screen: the press and the release
    // reach whatever lies on top there.
    void pictureClicksReachEveryZoomStep()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60, "png"}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("c1")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        PictureHost *h = w.host();
        const QRect normal = h->geometryTwips();
        auto *tuDa = button(w, QStringLiteral("dcButTuDa"));
        auto *tu00 = button(w, QStringLiteral("dcButTu00"));
        QVERIFY(TestSupport::clickWhere(&w, h));
        QCOMPARE(h->geometryTwips(), QRect(0, -240, 15300, 11475));
        QVERIFY(TestSupport::clickWhere(&w, h)); // a second click leaves it enlarged
        QCOMPARE(h->geometryTwips(), QRect(0, -240, 15300, 11475));
        const QList<QPair<QString, int>> steps = {{"X 2", 21380}, {"X 4", 30500}, {"X 6", 36580}, {"X 9", 45700}};
        for (const auto &[caption, width] : steps) {
            QVERIFY(TestSupport::clickWhere(&w, tuDa)); // where 大图 is, over the leave button
            QCOMPARE(tuDa->text(), caption);
            QCOMPARE(h->widthTwips(), width);
        }
        QVERIFY(w.isVisible());
        QCOMPARE(button(w, QStringLiteral("dcButton1(121)"))->text(), QStringLiteral("封卷 再考"));
        QVERIFY(TestSupport::clickWhere(&w, h)); // the zoomed picture goes back to the whole window
        QCOMPARE(h->geometryTwips(), QRect(0, -240, 15300, 11475));
        QCOMPARE(tuDa->text(), QStringLiteral("大图"));
        QVERIFY(TestSupport::clickWhere(&w, tu00));
        QCOMPARE(h->geometryTwips(), normal);
        QVERIFY(tuDa->isHidden() && tu00->isHidden());
    }

    void oneKeyPressIsOneAction()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60}, {"1", "B", 1, 60}, {"1", "A", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("k2")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(w.position(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(w.position(), 3);
        bool boxTookTheFocus = false;
        QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
                 QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        QVERIFY(boxTookTheFocus);
        QCOMPARE(w.position(), 1);
    }

    // The organiser generates a new set or deletes the category's sets while the examinee answers: the examinee is
    // told once that his exam session has ended and that he must log in again, not of a network fault.
    void endedExamSessionIsToldOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("byAnswer");
        QTest::newRow("set generated again, then an answer") << false << true;
        QTest::newRow("category's sets deleted, then a minute") << true << false;
    }
    void endedExamSessionIsToldOnce()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(bool, reset);
        QFETCH(bool, byAnswer);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 600}, {"1", "B", 1, 600}, {"1", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("e1")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabA"))));
        QCOMPARE(answerOf(QStringLiteral("e1"), 1), QStringLiteral("A"));
        QVERIFY(doubles.prompter.shown.isEmpty());
        {
            // The organiser's own call, as his client makes it.
            CentralDb organiser(kit->env.client());
            bool ok = false;
            if (reset)
                organiser.run(QStringLiteral(R"(SELECT "KsGlShanChuKaoLei"(?, ?, ?))"),
                              {QStringLiteral("Ulf"), kit->organiserToken, kit->category}, &ok);
            else
                organiser.run(QStringLiteral(R"(SELECT "KsGlShengCheng"(?, ?, ?, ?, ?))"),
                              {QStringLiteral("Ulf"), kit->organiserToken, QStringLiteral("e1"), kit->category, 50},
                              &ok);
            QVERIFY(ok);
        }
        RealBoxes boxes;
        if (byAnswer) {
            QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabB"))));
        } else {
            doubles.clock.advanceSecs(60);
            w.MyTimer_Timer();
        }
        QCOMPARE(boxes.texts(), QStringList{ExamRoom::examSessionEndedMessage()});
        QVERIFY(!w.isVisible());
        // Nothing more: no further minute, no network message.
        for (int i = 0; i < 3; ++i) {
            doubles.clock.advanceSecs(60);
            w.MyTimer_Timer();
        }
        QCOMPARE(boxes.shown.size(), 1);
        Services::setPrompter(&doubles.prompter); // the later tests answer from the script again
    }

    // Enter on a focused button clicks that button, not the window's default (下一题); after a message box the
    // default frame is on the button that takes Enter, also before the window is active again.
    void enterClicksTheFocusedButton()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 600}, {"1", "B", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("n1")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        auto *mark = button(w, QStringLiteral("CmdBiaoJi"));
        mark->setFocus(Qt::TabFocusReason);
        QTest::keyClick(mark, Qt::Key_Return);
        QCOMPARE(w.position(), 1);
        QCOMPARE(w.gridColour(1), 2);
        auto *last = button(w, QStringLiteral("cmdLast"));
        last->setFocus(Qt::TabFocusReason);
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(w.position(), 2);
        button(w, QStringLiteral("cmdNext"))->setFocus(Qt::TabFocusReason);
        bool boxTookTheFocus = false;
        QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookTheFocus),
                 QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        QCOMPARE(w.position(), 1);
        QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
        QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList({"cmdNext"}));
        QVERIFY(TestSupport::showActive(&w)); // a window manager gives the window back its activation
        QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
        QCOMPARE(QApplication::focusWidget(), button(w, QStringLiteral("cmdNext")));
    }

    // The default frame sits on the button that Enter presses: the focused button, or else the window's default
    // (下一题, also from the answer box): wherever the focus is, in the open and the finished exam, and after the
    // end-of-set message, which leaves the window inactive until a window manager gives it its activation back.
    void defaultFrameGoesWhereEnterGoes_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("forward"); // the button that goes to the next question
        QTest::newRow("open") << false << QStringLiteral("cmdNext");
        QTest::newRow("finished") << true << QStringLiteral("Com提示");
    }
    void defaultFrameGoesWhereEnterGoes()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(bool, finished);
        QFETCH(QString, forward);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 600}, {"1", "B", 1, 600}, {"14", "12", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("f1")));
        ExamRec.考毕否 = finished;
        FrmKsKaoShi w;
        QCOMPARE(w.examOpen(), !finished);
        QVERIFY(TestSupport::showActive(&w));
        w.dcButton1_Click(3);
        for (QWidget *c : TestSupport::tabChain(&w)) {
            c->setFocus(Qt::TabFocusReason);
            QVERIFY2(TestSupport::frameAgainstEnter(&w).isEmpty(),
                     qPrintable(c->objectName() + ": " + TestSupport::frameAgainstEnter(&w)));
        }
        QCOMPARE(w.position(), 3); // no action ran
        if (!finished) {
            widget(w, QStringLiteral("TextHuiDa"))->setFocus(Qt::TabFocusReason);
            QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
        }

        button(w, forward)->setFocus(Qt::TabFocusReason);
        bool boxTookTheFocus = false;
        QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
                 QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        QVERIFY(boxTookTheFocus);
        QCOMPARE(w.position(), 1);
        QCOMPARE(TestSupport::framedButtons(&w), QStringList({forward}));
        QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList({forward}));
        QTest::keyClick(w.windowHandle(), Qt::Key_Return); // as the window system delivers it
        QCOMPARE(w.position(), 2);
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::frameAgainstEnter(&w).isEmpty());
    }

    // The window reuses its boxes: a plain question after a formatted one shows as in a new box.
    void plainQuestionAfterAFormattedOne()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({ExamQuestion("4", "C", 1, 120), ExamQuestion("4", "C", 1, 120)}));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "问题" = ? WHERE "发表号" = ?)"),
                         {TestSupport::FormattedRtf, kit->questionIds[0]}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("f1")));
        FrmKsKaoShi w;
        w.show();
        auto *question = w.findChild<RichTextBox *>(QStringLiteral("RichTextBox1"));
        QCOMPARE(w.position(), 1);
        QCOMPARE(TestSupport::unlikeANewBox(question, TestSupport::FormattedRtf), QString());
        QTest::mouseClick(button(w, QStringLiteral("cmdNext")), Qt::LeftButton);
        QCOMPARE(w.position(), 2);
        QCOMPARE(TestSupport::unlikeANewBox(question, QStringLiteral("第2题的问题")), QString());
    }

    // In the review the verdict button leaves the answer labels free, whatever the question's layout.
    void verdictCoversNoAnswerLabel()
    {
        REQUIRE_CENTRAL(kit->env);
        QVector<ExamQuestion> qs;
        for (const char *nature : {"0", "1", "3", "8", "10", "14", "15"})
            qs << ExamQuestion(nature, "A", 1, 60) << ExamQuestion(nature, "A", 1, 60, "png");
        QVERIFY(kit->addQuestions(qs));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("v1")));
        ExamRec.考毕否 = true;
        FrmKsKaoShi w;
        QVERIFY(!w.examOpen());
        auto *verdict = button(w, QStringLiteral("Com提示"));
        for (int k = 1; k <= w.QuestionCount(); ++k) {
            w.dcButton1_Click(k);
            QVERIFY(!verdict->isHidden());
            for (const char *name : {"LabelHuiDa", "lblLabels(14)", "LabMyDaAn", "lblLabels(18)"})
                QVERIFY2(!verdict->geometry().intersects(widget(w, QString::fromUtf8(name))->geometry()),
                         qPrintable(QStringLiteral("%1 under the verdict, question %2").arg(name).arg(k)));
        }
    }

    // From the launcher's button: log-in, then the exam window once the log-in is gone.
    void wholeRoadFromTheLauncher()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"4", "B", 1, 60}}));
        QVERIFY(kit->addCategory());
        const QString pw = kit->addExamineeWithSet(QStringLiteral("w1"));
        UserRec.用户号 = QStringLiteral("单机用户");
        UserRec.信誉度 = 1;
        registerExamRoomCommands();
        QVERIFY(FrmLogin::commands.contains(QStringLiteral("dcBut在线考试")));
        QStringList seen;
        doubles.runner.script = [&](QDialog *d) {
            if (auto *login = qobject_cast<FrmKsDengLu *>(d)) {
                login->Combo考类->setCurrentIndex(login->Combo考类->findText(kit->category));
                login->Combo考类_Click();
                login->Combo考试人->setCurrentIndex(login->Combo考试人->findText(QStringLiteral("w1")));
                login->Combo考试人_Click();
                login->Text密码->setText(pw);
                login->Command提取_Click();
                login->Text姓名->setText(QStringLiteral("王五"));
                login->Text部门->setText(QStringLiteral("一班"));
                login->Text电话->setText(QStringLiteral("12345678"));
                login->Command登录_Click();
            } else if (auto *exam = qobject_cast<FrmKsKaoShi *>(d)) {
                seen << exam->column(QStringLiteral("性质")).toString();
                exam->optionClicked(1);
            }
            return 0;
        };
        FrmLogin launcher;
        launcher.runCommand(QStringLiteral("dcBut在线考试"));
        QCOMPARE(doubles.runner.openedNames, QStringList({"FrmKsDengLu", "FrmKsKaoShi"}));
        QCOMPARE(seen, QStringList({"4"}));
        QCOMPARE(answerOf(QStringLiteral("w1"), 1), QStringLiteral("B"));
        QCOMPARE(kit->examineeValue(QStringLiteral("w1"), QStringLiteral("姓名")).toString(), QStringLiteral("王五"));
        doubles.runner.script = nullptr;
    }
};

QTEST_MAIN(TestExamRoomExam)
#include "tst_examroom_exam.moc"
