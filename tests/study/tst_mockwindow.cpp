// The mock-exam window driven headless on sets of the sample paper: order and display, answering and marking,
// the grid, the clock, sealing and resuming, the hand-in and review.
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/Settings.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "study/FrmKaoShi.h"
#include "study/MockExam.h"
#include "study/StudyQuery.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Twips.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VdqMain;

namespace {
// The ID prefix of the sample questions. The tests name each question by the two characters
// appended to it, such as "03" or "42".
const QString Base = QStringLiteral("单机用户20261201J0");
// The feedback button's text for a right answer in review, compared in reviewShowsVerdicts.
const QString Ok = QStringLiteral("OK - 你真棒！\r\n=>　下一题");

// A prompter that runs a piece of work while a given box is open (as the clock does inside a box's event
// loop), then answers like the scripted one.
class NestingPrompter : public ScriptedPrompter {
public:
    // The title of the box during which work runs. An empty value matches a box whose title is
    // empty, which is how timeOutDuringTheEndOfSetMessage targets the end-of-set message.
    QString whenTitle;
    std::function<void()> work;
    // The request is recorded and answered by the scripted base first, and only then does work
    // run, so the answer is already fixed. work is moved out and cleared before it is called, so
    // boxes opened by the work itself (for example a forced hand-in's boxes) are answered normally
    // and never run it a second time.
    PromptAnswer prompt(QWidget *parent, const PromptRequest &request) override
    {
        const PromptAnswer answer = ScriptedPrompter::prompt(parent, request);
        if (work && request.title == whenTitle) {
            auto w = std::move(work);
            work = nullptr;
            w();
        }
        return answer;
    }
};
} // namespace

// Every test builds its set with makeSet or the real draw and then drives FrmKaoShi through its
// public handlers, clicks and keys. It checks the window's widgets together with the 考题库 and 总题库
// rows it writes.
class TestMockWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensInExamModeGroupedByNature();
    void singleChoiceSavesAndMovesOn();
    void marksOfASavedAnswer();
    void multipleChoiceFillInAndTheExactRule();
    void emptySubmitAndLongTypedAnswer();
    void lastQuestionWrapsToTheFirst();
    void markingAndAnsweringAgain();
    void reopeningShowsSavedAnswersWithoutVerdicts();
    void handInScoresTheSet();
    void handInCancelledOrZeroTotal();
    void reviewShowsVerdicts();
    void clockStoresMinutesAndForcesTheHandIn();
    void lowerExamLengthHandsInAtTheNextMinute();
    void timeOutWhileTheHandInIsBeingConfirmed();
    void timeOutDuringTheEndOfSetMessage();
    void sealingAndLeaving();
    void gridLeadsToQuestions();
    void emptySetIsInert();
    void keys();
    void oneKeyPressIsOneAction();
    void enterClicksTheFocusedButton();
    void defaultFrameGoesWhereEnterGoes_data();
    void defaultFrameGoesWhereEnterGoes();
    void emptyOptionsLeftOut();
    void pictureOneOnly();
    void clickedPictureStaysEnlarged();
    void editButtonAndIdentifiers();
    void anotherUsersRowIsNotAnswered();
    void rowWhoseQuestionWasDeleted();
    void plainQuestionAfterAFormattedOne();
    void screenshots();

private:
    // Logs a warning with the missing name. Callers dereference the result, so a wrong name also
    // stops the test at that point.
    template <typename T = QWidget> T *child(FrmKaoShi &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    QString text(FrmKaoShi &w, const QString &name) { return child<QLabel>(w, name)->text(); }
    bool shown(FrmKaoShi &w, const QString &name) { return !child(w, name)->isHidden(); }
    void click(FrmKaoShi &w, const QString &name) { QTest::mouseClick(child(w, name), Qt::LeftButton); }
    // Option index 0 (A) maps to RichTextBox2, because RichTextBox1 holds the question text.
    // Option D, index 3, is therefore RichTextBox5.
    void clickText(FrmKaoShi &w, int option) // the option's rich text
    {
        QTest::mouseClick(child<RichTextBox>(w, QStringLiteral("RichTextBox%1").arg(option + 2))->viewport(),
                          Qt::LeftButton);
    }
    // A set of the given questions (suffixes of the sample's IDs), in this order of drawing.
    void makeSet(const QStringList &suffixes);
    void drawAll();
    int goTo(FrmKaoShi &w, const QString &suffix); // grid position of the question, which is shown
    // Reads one column of the current user's row in 考题库. The column name is spliced into the SQL
    // inside quotes, so only the literals written in these tests are passed.
    QVariant row(const QString &suffix, const char *column);
    // Despite its name, count reads a column of the question's 总题库 row, where the per-question
    // counters 答题数 and 答对数 live, and returns it as an int.
    int count(const QString &suffix, const char *column);
    // Sets the text directly, without key events, so no key handler of the window runs while
    // typing.
    void type(FrmKaoShi &w, const QString &s);
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
    NestingPrompter prompter;
};

void TestMockWindow::initTestCase()
{
    // One fixed font for the whole run, so that size checks and screenshots do not depend on the
    // machine's default font.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
}

void TestMockWindow::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    // Assigning a new NestingPrompter clears the previous test's answers, the recorded boxes and
    // any pending work.
    prompter = NestingPrompter();
    // The prompter is installed after the doubles are built and removed in cleanup before they are
    // destroyed.
    Services::setPrompter(&prompter);
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    FrmKaoShi::openQuestionEditor = nullptr;
}

void TestMockWindow::cleanup()
{
    FrmKaoShi::openQuestionEditor = nullptr;
    Services::setPrompter(nullptr);
    fx.reset();
    doubles.reset();
}

// Clears the current user's set, then inserts one row per suffix in the given order, so 主键 follows
// the list and stands for the order of drawing. It ends by marking the exam as started, so a new
// FrmKaoShi opens in exam mode.
void TestMockWindow::makeSet(const QStringList &suffixes)
{
    QVERIFY(VdqLocal::ClearMockExam());
    for (const QString &s : suffixes)
        QVERIFY(
            fx->exec("insert into \"考题库\" (\"发表号\", \"考类\", \"考试人\", \"性质\", \"正确答案\", \"考试回答\", "
                     "\"答题秒数\", \"得分数\", \"考试得分\", \"考试时间\", \"标记人\", \"附加\") "
                     "select \"发表号\", '无', ?, \"性质\", \"答案\", '', \"答题秒数\", \"得分数\", 0, "
                     "'2026-12-14 09:00:00', '', '' from \"总题库\" where \"发表号\" = ?",
                     {UserRec.用户号, Base + s}));
    QVERIFY(VdqLocal::SetExamState(VdqLocal::ExamInProgress()));
}

void TestMockWindow::drawAll()
{
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
}

// Walks the grid from position 1, showing each question until the wanted ID is current. The
// question stays shown, and its position is returned; 0 means it is not in the set.
int TestMockWindow::goTo(FrmKaoShi &w, const QString &suffix)
{
    for (int k = 1; k <= w.rowCount(); ++k) {
        w.dcButton1_Click(k);
        if (w.currentId() == Base + suffix)
            return k;
    }
    qWarning() << "not in the set:" << suffix;
    return 0;
}

QVariant TestMockWindow::row(const QString &suffix, const char *column)
{
    return fx->value(QStringLiteral("select \"%1\" from \"考题库\" where \"发表号\" = ? and \"考试人\" = ?")
                         .arg(QString::fromUtf8(column)),
                     {Base + suffix, UserRec.用户号});
}

int TestMockWindow::count(const QString &suffix, const char *column)
{
    return fx
        ->value(QStringLiteral("select \"%1\" from \"总题库\" where \"发表号\" = ?").arg(QString::fromUtf8(column)),
                {Base + suffix})
        .toInt();
}

void TestMockWindow::type(FrmKaoShi &w, const QString &s)
{
    child<QLineEdit>(w, "TextHuiDa")->setText(s);
}

void TestMockWindow::opensInExamModeGroupedByNature()
{
    // Drawn in this order: 14 (fill-in), 8, 1, 8, 1.
    makeSet({"42", "30", "03", "31", "04"});
    FrmKaoShi w;
    QCOMPARE(w.rowCount(), 5);
    QVERIFY(w.examMode());
    QVERIFY(w.clockRunning());
    QCOMPARE(w.windowTitle(), QStringLiteral("Xelorin --- 当前试卷集 ：《 计算机与常识综合练习（示例试卷） 》"));
    QCOMPARE(w.size(), QSize(1018, 735));
    // True/false first, then multiple choice, then fill-in, each in the order of drawing.
    QStringList order;
    // Each grid click must also update the position label and the number on the mark button.
    for (int k = 1; k <= 5; ++k) {
        w.dcButton1_Click(k);
        order << w.currentId().right(2);
        QCOMPARE(text(w, "lblLabels(11)"), QString::number(k));
        QCOMPARE(child<QPushButton>(w, "CmdBiaoJi")->text(), QStringLiteral("标记 %1").arg(k));
    }
    // Display order: nature 1 (03, 04), then nature 8 (30, 31), then nature 14 (42). Within a
    // nature the drawing order is kept, so 30 stays before 31.
    QCOMPARE(order, (QStringList{"03", "04", "30", "31", "42"}));

    // The grid and the clock.
    for (int k = 1; k <= 120; ++k) {
        auto *b = child<QPushButton>(w, QStringLiteral("dcButton1(%1)").arg(k));
        QCOMPARE(b->text(), QString::number(k));
        QCOMPARE(b->isEnabled(), k <= 5);
        QCOMPARE(w.gridColour(k), k <= 5 ? 0 : 5);
    }
    QCOMPARE(child<QPushButton>(w, "dcButton1(121)")->text(), QStringLiteral("封卷 再考"));
    QCOMPARE(text(w, "labTime1"), QStringLiteral("60"));
    QCOMPARE(text(w, "labTime2"), QStringLiteral("60"));
    QCOMPARE(child(w, "labTime1")->toolTip(), QStringLiteral("还剩余分钟数/测试总分钟数"));
    // Of the six legend buttons, all but the one for colour 5 are enabled.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(child<QPushButton>(w, QStringLiteral("dcButColor(%1)").arg(i))->isEnabled(), i != 5);
    QCOMPARE(text(w, "LabTuLi(3)"), QStringLiteral("正确题"));
    QCOMPARE(text(w, "LabelTs1"), QStringLiteral("图例:"));

    // An exam shows neither the verdict nor the correct answer.
    w.cmdFirst_Click();
    QCOMPARE(w.position(), 1);
    for (const char *name : {"Com提示", "LabMyDaAn", "lblLabels(18)", "ButHuiDa", "TextHuiDa", "LabCok"})
        QVERIFY2(!shown(w, name), name);
    for (const char *name : {"cmdNext", "CmdBiaoJi", "LabA", "LabB", "RichTextBox1", "RichTextBox2"})
        QVERIFY2(shown(w, name), name);
    QCOMPARE(text(w, "lblLabels(6)"), QStringLiteral("判断题"));
    QCOMPARE(text(w, "lblLabels(12)"), QStringLiteral("1"));
    QCOMPARE(child<QPushButton>(w, "dcBut提交")->text(), QStringLiteral("提交 试卷"));
    // The question area sits 300 twips higher than the layout table says.
    const GeShiPos &q = w.layout().geoRtb[1];
    // The question box's y is twipsToPx of the layout row's Top - 300 + QuestionTop.
    QCOMPARE(child(w, "RichTextBox1")->y(), twipsToPx(q.Top - 300 + FrmKaoShi::QuestionTop));
    // The question text of a knowledge-free set starts below the grid.
    QVERIFY(child(w, "RichTextBox1")->y() > child(w, "dcButton1(120)")->geometry().bottom());
}

void TestMockWindow::singleChoiceSavesAndMovesOn()
{
    makeSet({"10", "11", "15"}); // natures 2 (C), 2 (B), 3 (C)
    // 0.3 is compared with == later because a single-precision round trip would turn it into about
    // 0.30000001, and the compare would fail.
    QVERIFY(fx->exec("update \"总题库\" set \"得分数\" = 0.3 where \"发表号\" = ?", {Base + "10"}));
    doubles->clock.current = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0));
    FrmKaoShi w;
    QCOMPARE(goTo(w, "10"), 1);
    QVERIFY(!shown(w, "ButHuiDa"));
    // A single-choice question saves on one click and moves on at once; there is no submit button
    // for it.
    click(w, "LabC"); // right
    QCOMPARE(w.position(), 2);
    QVERIFY(!shown(w, "Com提示"));
    QCOMPARE(row("10", "考试回答").toString(), QStringLiteral("C"));
    QVERIFY(row("10", "考试得分").toDouble() == 0.3); // the points as stored, not in single precision
    QCOMPARE(row("10", "考试时间").toString(), QStringLiteral("2026-12-14 10:00:00"));
    // Each saved answer also increments 答题数 in 总题库, and a right answer also increments 答对数.
    QCOMPARE(count("10", "答题数"), 1);
    QCOMPARE(count("10", "答对数"), 1);
    QCOMPARE(w.gridColour(1), 1);

    clickText(w, 0); // 11: A by its text, wrong
    QCOMPARE(w.position(), 3);
    QCOMPARE(row("11", "考试回答").toString(), QStringLiteral("A"));
    QCOMPARE(row("11", "考试得分").toDouble(), 0.0);
    QCOMPARE(count("11", "答题数"), 1);
    QCOMPARE(count("11", "答对数"), 0);
    QCOMPARE(w.gridColour(2), 1); // no colour tells right from wrong
    QVERIFY(prompter.shown.isEmpty());
}

void TestMockWindow::marksOfASavedAnswer()
{
    makeSet({"10", "11"});
    FrmKaoShi w;
    goTo(w, "10");
    click(w, "LabC");
    w.cmdFirst_Click();
    // Reopening an answered question shows the mark of its saved answer.
    QVERIFY(shown(w, "LabCok")); // the saved answer's mark
    clickText(w, 0);             // a second mark: nothing saved
    QVERIFY(shown(w, "LabAok"));
    QCOMPARE(w.position(), 1);
    QCOMPARE(count("10", "答题数"), 1);
    // Before this click the marks are C and A. Clicking C's text removes C and leaves A alone, so
    // A is saved (答题数 goes from 1 to 2) and the window moves on to position 2.
    clickText(w, 2); // the first mark goes, exactly one is left: saved
    QCOMPARE(count("10", "答题数"), 2);
    QCOMPARE(row("10", "考试回答").toString(), QStringLiteral("A"));
    QCOMPARE(row("10", "考试得分").toDouble(), 0.0);
    QCOMPARE(w.position(), 2);

    // A click on the mark itself takes it away and saves nothing.
    w.cmdFirst_Click();
    QVERIFY(shown(w, "LabAok"));
    click(w, "LabAok");
    QVERIFY(!shown(w, "LabAok"));
    QCOMPARE(w.position(), 1);
    QCOMPARE(count("10", "答题数"), 2);
}

void TestMockWindow::multipleChoiceFillInAndTheExactRule()
{
    makeSet({"33", "31", "42", "44"}); // 9 (AC), 8 (AC), 14 (1024), 14 (指南针)
    // A stored answer with a trailing blank is matched in the study window, never here.
    QVERIFY(fx->exec("update \"总题库\" set \"答案\" = 'AC ' where \"发表号\" = ?", {Base + "31"}));
    FrmKaoShi w;
    goTo(w, "33");
    // A nature-9 question needs an explicit submit: marking A and C saves nothing until ButHuiDa
    // is clicked.
    click(w, "LabA");
    click(w, "LabC");
    QCOMPARE(count("33", "答题数"), 0); // two of four marks do not submit
    click(w, "ButHuiDa");
    QCOMPARE(row("33", "考试回答").toString(), QStringLiteral("AC"));
    QCOMPARE(row("33", "考试得分").toDouble(), 2.0);

    goTo(w, "31");
    click(w, "LabA");
    click(w, "LabC");
    click(w, "ButHuiDa");
    QCOMPARE(row("31", "考试回答").toString(), QStringLiteral("AC"));
    // The stored answer 'AC ' is compared exactly with the saved 'AC', so the result is 0 points
    // and 答对数 stays 0.
    QCOMPARE(row("31", "考试得分").toDouble(), 0.0);
    QCOMPARE(count("31", "答对数"), 0);

    goTo(w, "42");
    QVERIFY(shown(w, "TextHuiDa"));
    // Surrounding blanks are removed and full-width digits become ASCII before the answer is saved
    // and compared, so " １０２４ " is stored as "1024" and scores 2.
    type(w, QStringLiteral(" １０２４ "));
    click(w, "ButHuiDa");
    QCOMPARE(row("42", "考试回答").toString(), QStringLiteral("1024"));
    QCOMPARE(row("42", "考试得分").toDouble(), 2.0);
    QCOMPARE(count("42", "答对数"), 1);
}

void TestMockWindow::emptySubmitAndLongTypedAnswer()
{
    makeSet({"30", "43"}); // 8 (ACE), 14 (3)
    QVERIFY(fx->exec("update \"总题库\" set \"答案\" = ? where \"发表号\" = ?",
                     {QStringLiteral("123456789012345678901"), Base + "43"}));
    FrmKaoShi w;
    goTo(w, "30");
    // Submitting with no marks still counts as an answer: it is saved as an empty text, 答题数 rises,
    // and the grid shows it as answered.
    click(w, "ButHuiDa"); // nothing marked
    QCOMPARE(fx->value("select typeof(\"考试回答\") || '/' || typeof(\"标记人\") from \"考题库\" where \"发表号\" = ?",
                       {Base + "30"})
                 .toString(),
             QStringLiteral("text/text")); // empty texts, not Null
    QCOMPARE(row("30", "考试回答").toString(), QString());
    QCOMPARE(count("30", "答题数"), 1);
    QCOMPARE(w.gridColour(1), 1);

    goTo(w, "43");
    type(w, QStringLiteral("123456789012345678901"));
    click(w, "ButHuiDa");
    // A typed answer is cut to its first 20 characters. A 21-character stored answer can therefore
    // never be matched.
    QCOMPARE(row("43", "考试回答").toString(), QStringLiteral("12345678901234567890"));
    QCOMPARE(row("43", "考试得分").toDouble(), 0.0); // a stored answer of 21 characters is never matched
}

void TestMockWindow::lastQuestionWrapsToTheFirst()
{
    makeSet({"03", "04", "05"});
    FrmKaoShi w;
    w.cmdLast_Click();
    QCOMPARE(w.position(), 3);
    // Answering the last question moves past the end, which beeps, shows the end-of-set message
    // and wraps to position 1.
    click(w, "LabB");
    QCOMPARE(row("05", "考试回答").toString(), QStringLiteral("B"));
    QCOMPARE(w.beepCount(), 1);
    QCOMPARE(prompter.lastText(), QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QCOMPARE(w.position(), 1);

    // Previous on the first question beeps and stays, without a message.
    prompter.clear();
    w.cmdPrevious_Click();
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.beepCount(), 2);
    QVERIFY(prompter.shown.isEmpty());
}

void TestMockWindow::markingAndAnsweringAgain()
{
    makeSet({"03", "42"});
    FrmKaoShi w;
    w.cmdFirst_Click();
    // Marking writes the user into 标记人, gives the grid colour 2, and stays on the question.
    click(w, "CmdBiaoJi");
    QCOMPARE(w.gridColour(1), 2);
    QCOMPARE(row("03", "标记人").toString(), UserRec.用户号);
    QCOMPARE(w.position(), 1);
    click(w, "LabA"); // answering removes the mark
    QCOMPARE(w.gridColour(1), 1);
    QCOMPARE(row("03", "标记人").toString(), QString());

    // Answering a typed question again: the saved answer's label asks first.
    goTo(w, "42");
    type(w, QStringLiteral("1023"));
    click(w, "ButHuiDa");
    goTo(w, "42");
    QCOMPARE(text(w, "lblLabels(14)"), QStringLiteral("1023"));
    QCOMPARE(child<QLineEdit>(w, "TextHuiDa")->text(), QStringLiteral("1023"));
    // No to the re-answer question leaves the question as it is. Yes shows the entry box and the
    // submit button again.
    prompter.answers = {PromptAnswer::No};
    click(w, "lblLabels(14)");
    QCOMPARE(prompter.lastText(), QStringLiteral("你要重新回答此题吗？"));
    QCOMPARE(prompter.shown.last().buttons, PromptButtons::YesNo);
    prompter.answers = {PromptAnswer::Yes};
    click(w, "lblLabels(14)");
    QVERIFY(shown(w, "TextHuiDa"));
    QVERIFY(shown(w, "ButHuiDa"));
    type(w, QStringLiteral("1024"));
    click(w, "ButHuiDa");
    QCOMPARE(row("42", "考试回答").toString(), QStringLiteral("1024"));
    // Worked counters: 1023 (wrong) and then 1024 (right) give 答题数 2 and 答对数 1.
    QCOMPARE(count("42", "答题数"), 2);
    QCOMPARE(count("42", "答对数"), 1);
}

void TestMockWindow::reopeningShowsSavedAnswersWithoutVerdicts()
{
    makeSet({"03", "04", "05", "30", "42"});
    {
        // The inner window is sealed and destroyed before a new one loads the same rows from the
        // database.
        FrmKaoShi w;
        goTo(w, "03");
        click(w, "LabB"); // wrong
        goTo(w, "04");
        click(w, "CmdBiaoJi");
        goTo(w, "05");
        click(w, "LabA");
        goTo(w, "05");
        click(w, "CmdBiaoJi"); // answered, then marked
        goTo(w, "30");
        click(w, "ButHuiDa"); // an empty answer
        goTo(w, "42");
        type(w, QStringLiteral("99"));
        click(w, "ButHuiDa");
        click(w, "dcButton1(121)"); // sealed
    }
    FrmKaoShi w;
    QVERIFY(w.examMode());
    // The colours come from the saved rows. 03 is answered (1), 04 is marked (2), and 05 was
    // answered and then marked, which gives 2 because the mark wins. 30 has an empty saved answer
    // and is shown as unanswered (0), although the first window showed 1 for it. 42 is answered
    // (1).
    QCOMPARE((QList<int>{w.gridColour(1), w.gridColour(2), w.gridColour(3), w.gridColour(4), w.gridColour(5)}),
             (QList<int>{1, 2, 2, 0, 1}));
    goTo(w, "03");
    QVERIFY(shown(w, "LabBok"));
    // In exam mode the saved choice gets its √, but no verdict or correct answer is shown.
    QCOMPARE(text(w, "LabBok"), QStringLiteral("√"));
    QVERIFY(!shown(w, "LabAok"));
    QVERIFY(!shown(w, "Com提示"));
    QVERIFY(!shown(w, "lblLabels(18)"));
    goTo(w, "42");
    QCOMPARE(child<QLineEdit>(w, "TextHuiDa")->text(), QStringLiteral("99"));
}

void TestMockWindow::handInScoresTheSet()
{
    // Points 1, 2 and 5 make a total of 8. Only 30 (ACE, 2 points) is right, so the score is 2/8,
    // which the result box shows as 25.00 on a scale of 100.
    makeSet({"03", "30", "45"}); // 1, 2 and 5 points
    FrmKaoShi w;
    goTo(w, "30");
    for (const char *l : {"LabA", "LabC", "LabE"})
        click(w, l);
    QCOMPARE(count("30", "答题数"), 0); // three of five marks do not submit a nature-8 question
    click(w, "ButHuiDa");
    goTo(w, "03");
    click(w, "LabB"); // wrong

    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcBut提交");
    QCOMPARE(prompter.shown.size(), 2);
    const PromptRequest &confirm = prompter.shown[0];
    QCOMPARE(confirm.text, QStringLiteral("请确认是否【提交所有答案】，完成本次模拟测试？"));
    QCOMPARE(confirm.title, QStringLiteral("真的要交卷吗？"));
    QCOMPARE(confirm.buttons, PromptButtons::YesNo);
    QCOMPARE(confirm.icon, PromptIcon::None);
    const PromptRequest &result = prompter.shown[1];
    QCOMPARE(result.text,
             QStringLiteral("考试得分：【2分】，总分：【8分】。\r\n\r\n----> 折算为百分制的【25.00分】。"));
    QCOMPARE(result.title, QStringLiteral("考试成绩"));
    QCOMPARE(result.buttons, PromptButtons::Ok);
    QCOMPARE(result.icon, PromptIcon::None);

    QVERIFY(!w.examMode());
    // In display order 03, 30, 45: 03 is wrong (4), 30 is right (3), and 45 was never answered and
    // counts as wrong (4).
    QCOMPARE((QList<int>{w.gridColour(1), w.gridColour(2), w.gridColour(3)}), (QList<int>{4, 3, 4}));
    QCOMPARE(child<QPushButton>(w, "dcButton1(121)")->text(), QStringLiteral("退出"));
    QVERIFY(!shown(w, "CmdBiaoJi"));
    // After the hand-in the window stays on the last question, now in review with the feedback
    // button showing.
    QCOMPARE(w.position(), 3); // the last question, in review
    QVERIFY(shown(w, "Com提示"));
    QCOMPARE(UserRec.考题号, QString());
    QCOMPARE(fx->value("select \"考题号\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号}).toString(),
             QString());
    // The hand-in empties the state but keeps all rows for review.
    QCOMPARE(fx->value("select count(*) from \"考题库\"").toInt(), 3); // kept for review

    // Review: answering, marking and the clock have ended.
    w.cmdFirst_Click();
    // In review, answering is ignored: the saved B stays.
    click(w, "LabA");
    QCOMPARE(row("03", "考试回答").toString(), QStringLiteral("B"));
    QVERIFY(!shown(w, "cmdNext"));
    // A timer tick in review neither counts nor stores anything.
    w.MyTimer_Timer();
    QCOMPARE(w.tickCount(), 0);
}

void TestMockWindow::handInCancelledOrZeroTotal()
{
    makeSet({"03", "04"});
    // Every question is worth 0 points, and 04's points are Null. The result box then shows a
    // total of 100, so the score 0 is scaled against 100 to 0.00.
    QVERIFY(fx->exec("update \"总题库\" set \"得分数\" = 0"));
    QVERIFY(fx->exec("update \"总题库\" set \"得分数\" = null where \"发表号\" = ?", {Base + "04"}));
    FrmKaoShi w;
    prompter.answers = {PromptAnswer::No};
    // No to the confirmation leaves the exam running, shows no result box, and keeps the stored
    // state.
    click(w, "dcBut提交");
    QVERIFY(w.examMode());
    QCOMPARE(prompter.shown.size(), 1);
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));

    w.cmdFirst_Click();
    click(w, "LabA"); // right, worth 0
    prompter.clear();
    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcBut提交");
    QCOMPARE(prompter.shown[1].text,
             QStringLiteral("考试得分：【0分】，总分：【100分】。\r\n\r\n----> 折算为百分制的【0.00分】。"));
    QCOMPARE(w.gridColour(1), 3);
    QCOMPARE(w.gridColour(2), 4);
}

void TestMockWindow::reviewShowsVerdicts()
{
    makeSet({"33", "42", "03", "04"});
    // 04 gets an empty stored answer for the two checks of it below, one at the hand-in and one
    // after reopening.
    QVERIFY(fx->exec("update \"总题库\" set \"答案\" = '' where \"发表号\" = ?", {Base + "04"}));
    {
        FrmKaoShi w;
        goTo(w, "33");
        click(w, "LabA");
        click(w, "LabB");
        click(w, "ButHuiDa");
        goTo(w, "42");
        type(w, QStringLiteral("1024"));
        click(w, "ButHuiDa");
        prompter.answers = {PromptAnswer::Yes};
        click(w, "dcBut提交");
        // At the hand-in an unanswered question is wrong even when its answer is empty.
        QCOMPARE(w.gridColour(goTo(w, "04")), 4);
    }
    prompter.clear();
    // Opened with an empty state, the window starts in review. The clock runs but ignores ticks,
    // and the score box is not shown again.
    FrmKaoShi w;
    QVERIFY(!w.examMode());
    QVERIFY(w.clockRunning()); // running, but idle in review
    w.MyTimer_Timer();
    QCOMPARE(w.tickCount(), 0);
    QCOMPARE(child<QPushButton>(w, "dcButton1(121)")->text(), QStringLiteral("退出"));
    QVERIFY(!shown(w, "CmdBiaoJi"));
    QVERIFY(prompter.shown.isEmpty()); // the result is not shown again

    const int k33 = goTo(w, "33");
    QCOMPARE(w.gridColour(k33), 4);
    // 33 was answered AB while the answer is AC. The feedback shows the answer and turns pink, √
    // marks the correct A and C, Χ marks the chosen but wrong B, and D stays unmarked.
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), QStringLiteral("答案为 [ AC ]\r\n=>　下一题"));
    QCOMPARE(w.feedbackColour(), QColor(255, 192, 192));
    QCOMPARE(text(w, "LabAok"), QStringLiteral("√"));
    QCOMPARE(text(w, "LabCok"), QStringLiteral("√"));
    QCOMPARE(text(w, "LabBok"), QStringLiteral("Χ"));
    for (const char *m : {"LabAok", "LabBok", "LabCok"})
        QVERIFY2(shown(w, m), m);
    QVERIFY(!shown(w, "LabDok"));
    QCOMPARE(text(w, "lblLabels(14)"), QStringLiteral("AB"));
    QCOMPARE(text(w, "lblLabels(18)"), QStringLiteral("AC"));
    for (const char *name : {"LabMyDaAn", "lblLabels(18)", "Com提示"})
        QVERIFY2(shown(w, name), name);
    for (const char *name : {"TextHuiDa", "ButHuiDa", "cmdNext"})
        QVERIFY2(!shown(w, name), name);

    // 42 was answered right: the feedback is the fixed Ok text on green, and no option marks are
    // shown.
    const int k42 = goTo(w, "42");
    QCOMPARE(w.gridColour(k42), 3);
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), Ok);
    QCOMPARE(w.feedbackColour(), QColor(192, 255, 192));
    for (const char *m : {"LabAok", "LabBok", "LabCok", "LabDok", "LabEok"})
        QVERIFY2(!shown(w, m), m);

    const int k03 = goTo(w, "03");
    QCOMPARE(w.gridColour(k03), 4);
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), QStringLiteral("答案为 [ A ]\r\n=>　下一题"));
    // Reopened, an unanswered question with an empty answer counts as right.
    QCOMPARE(w.gridColour(goTo(w, "04")), 3);

    // The feedback button and PageDown go forward although the next button is hidden.
    w.dcButton1_Click(1);
    click(w, "Com提示");
    QCOMPARE(w.position(), 2);
    w.Form_KeyDown(Qt::Key_PageDown, Qt::NoModifier);
    QCOMPARE(w.position(), 3);
}

void TestMockWindow::clockStoresMinutesAndForcesTheHandIn()
{
    makeSet({"03", "04"});
    // 60 - 58 leaves 2 minutes. The stored minutes are set to 58 so that the reopened window reads
    // the same value.
    UserRec.考试分钟 = 60;
    UserRec.已用分钟 = 58;
    QVERIFY(VdqLocal::SaveUsedMinutes(58));
    {
        FrmKaoShi w;
        QCOMPARE(text(w, "labTime1"), QStringLiteral("2"));
        // 59 ticks only count seconds. Neither the label nor the stored minutes change yet.
        for (int i = 0; i < 59; ++i)
            w.MyTimer_Timer();
        QCOMPARE(w.tickCount(), 59);
        QCOMPARE(text(w, "labTime1"), QStringLiteral("2"));
        QCOMPARE(fx->value("select \"已用分钟\" from \"用户表\"").toInt(), 58);
        // The 60th tick resets the count to 0, raises the used minutes to 59 in UserRec and in
        // 用户表, and the label drops to 1.
        w.MyTimer_Timer();
        QCOMPARE(w.tickCount(), 0);
        QCOMPARE(UserRec.已用分钟, 59);
        QCOMPARE(fx->value("select \"已用分钟\" from \"用户表\"").toInt(), 59);
        QCOMPARE(text(w, "labTime1"), QStringLiteral("1"));
        // Sealed after 59 seconds: the seconds are lost.
        for (int i = 0; i < 59; ++i)
            w.MyTimer_Timer();
        click(w, "dcButton1(121)");
    }
    QCOMPARE(fx->value("select \"已用分钟\" from \"用户表\"").toInt(), 59);
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));

    prompter.clear();
    FrmKaoShi w;
    // The reopened window starts from the stored 59, so the next full minute is the last one.
    QCOMPARE(text(w, "labTime1"), QStringLiteral("1"));
    for (int i = 0; i < 60; ++i)
        w.MyTimer_Timer();
    // At 60 minutes the exam is handed in by force. The result box comes first, then the time-up
    // message.
    QCOMPARE(prompter.shown.size(), 2);
    QCOMPARE(prompter.shown[0].title, QStringLiteral("考试成绩"));
    QCOMPARE(prompter.shown[1].text, QStringLiteral("考试时间已用完，已完成强制交卷！"));
    QCOMPARE(prompter.shown[1].title, programTitle());
    QVERIFY(!w.examMode());
    QVERIFY(!w.clockRunning());
    QCOMPARE(child<QPushButton>(w, "dcButton1(121)")->text(), QStringLiteral("退出"));
    QCOMPARE(text(w, "labTime1"), QStringLiteral("0"));
    // The used minutes reach 60 and the state is emptied, so the concatenation ends in an empty
    // text.
    QCOMPARE(fx->value("select \"已用分钟\" || '/' || \"考题号\" from \"用户表\"").toString(), QStringLiteral("60/"));
    // 120 more ticks after the forced hand-in do not raise the minutes, because the clock is
    // stopped and idle in review.
    for (int i = 0; i < 120; ++i)
        w.MyTimer_Timer();
    QCOMPARE(UserRec.已用分钟, 60); // idle in review
}

void TestMockWindow::lowerExamLengthHandsInAtTheNextMinute()
{
    makeSet({"03"});
    UserRec.考试分钟 = 30;
    UserRec.已用分钟 = 45;
    FrmKaoShi w;
    // The length is lowered below the minutes already used, so the label shows 30 - 45 = -15 and
    // the exam is not handed in at once.
    QCOMPARE(text(w, "labTime1"), QStringLiteral("-15"));
    QCOMPARE(text(w, "labTime2"), QStringLiteral("30"));
    for (int i = 0; i < 59; ++i)
        w.MyTimer_Timer();
    QVERIFY(w.examMode());
    // The next full minute of 60 ticks triggers the forced hand-in.
    w.MyTimer_Timer();
    QVERIFY(!w.examMode());
    QCOMPARE(prompter.lastText(), QStringLiteral("考试时间已用完，已完成强制交卷！"));
}

void TestMockWindow::timeOutWhileTheHandInIsBeingConfirmed()
{
    makeSet({"03", "04"});
    UserRec.已用分钟 = 59;
    FrmKaoShi w;
    // The last minute runs out while the confirmation is open; the user then says Yes.
    prompter.whenTitle = QStringLiteral("真的要交卷吗？");
    // 60 ticks run while the confirmation box is open, which ends the last of 60 minutes inside
    // that box.
    prompter.work = [&] {
        for (int i = 0; i < 60; ++i)
            w.MyTimer_Timer();
    };
    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcBut提交");
    QStringList titles;
    for (const PromptRequest &r : prompter.shown)
        titles << r.title;
    // One result only: the confirmed hand-in finds the exam already handed in.
    QCOMPARE(titles, (QStringList{QStringLiteral("真的要交卷吗？"), QStringLiteral("考试成绩"), programTitle()}));
    QVERIFY(!w.examMode());
}

void TestMockWindow::timeOutDuringTheEndOfSetMessage()
{
    makeSet({"03", "04"});
    UserRec.考试分钟 = 60;
    UserRec.已用分钟 = 59;
    FrmKaoShi w;
    w.cmdLast_Click();
    // Next on the last question: the last minute runs out while the end message is open.
    prompter.whenTitle = QString();
    prompter.work = [&] {
        for (int i = 0; i < 60; ++i)
            w.MyTimer_Timer();
    };
    w.cmdNext_Click();
    QStringList texts;
    for (const PromptRequest &r : prompter.shown)
        texts << (r.title == QStringLiteral("考试成绩") ? r.title : r.text);
    QCOMPARE(texts, (QStringList{QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"),
                                 QStringLiteral("考试成绩"), QStringLiteral("考试时间已用完，已完成强制交卷！")}));
    QVERIFY(!w.examMode());
    QCOMPARE(UserRec.考题号, QString());
    // The wrap to the first question still happens after the forced hand-in, and that question is
    // shown in review with its feedback.
    QCOMPARE(w.position(), 1);
    QVERIFY(shown(w, "Com提示"));
}

void TestMockWindow::sealingAndLeaving()
{
    makeSet({"03", "04"});
    FrmKaoShi w;
    w.show();
    prompter.answers = {PromptAnswer::No};
    // No to the seal question keeps the window open.
    click(w, "dcButton1(121)");
    QCOMPARE(prompter.lastText(), QStringLiteral("请确认，是否要封卷，有时间再测试？"));
    QCOMPARE(prompter.shown.last().title, QStringLiteral("封卷"));
    QCOMPARE(prompter.shown.last().buttons, PromptButtons::YesNo);
    QVERIFY(w.isVisible());
    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcButton1(121)");
    // Yes hides the window and keeps the state at started, so the exam can be resumed later.
    QVERIFY(!w.isVisible());
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));

    // In review the leave button closes at once.
    QVERIFY(VdqLocal::SetExamState(QString()));
    FrmKaoShi review;
    review.show();
    prompter.clear();
    // In review the same button reads 退出 and closes the window at once, without asking.
    click(review, "dcButton1(121)");
    QVERIFY(!review.isVisible());
    QVERIFY(prompter.shown.isEmpty());

    // Esc does not leave an exam.
    QVERIFY(VdqLocal::SetExamState(VdqLocal::ExamInProgress()));
    FrmKaoShi again;
    again.show();
    QTest::keyClick(&again, Qt::Key_Escape);
    QVERIFY(again.isVisible());
}

void TestMockWindow::gridLeadsToQuestions()
{
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    // Removes 5 of the 30 drawn rows, leaving 25, so grid button 26 becomes the first empty slot.
    QVERIFY(fx->exec("delete from \"考题库\" where \"主键\" in (select \"主键\" from \"考题库\" limit 5)"));
    FrmKaoShi w;
    QCOMPARE(w.rowCount(), 25);
    click(w, "dcButton1(25)");
    QCOMPARE(w.position(), 25);
    QCOMPARE(text(w, "lblLabels(11)"), QStringLiteral("25"));
    QVERIFY(!child(w, "dcButton1(26)")->isEnabled());
    // A click on a disabled grid button does nothing: the position stays at 25 and slot 26 keeps
    // colour 5.
    click(w, "dcButton1(26)"); // disabled: nothing happens
    QCOMPARE(w.position(), 25);
    QCOMPARE(w.gridColour(26), 5);
}

void TestMockWindow::emptySetIsInert()
{
    QVERIFY(VdqLocal::ClearMockExam());
    QVERIFY(VdqLocal::SetExamState(VdqLocal::ExamInProgress()));
    FrmKaoShi w;
    // An empty set is reported by a box while the window is being constructed.
    QCOMPARE(prompter.lastText(), QStringLiteral("根据您设置的条件，【考题库】中无相关试题，请重新设置测试条件！"));
    QCOMPARE(w.rowCount(), 0);
    for (int k = 1; k <= 120; ++k) {
        QVERIFY(!child(w, QStringLiteral("dcButton1(%1)").arg(k))->isEnabled());
        QCOMPARE(w.gridColour(k), 5);
    }
    QCOMPARE(child<QPushButton>(w, "dcButton1(121)")->text(), QStringLiteral("退出"));
    QVERIFY(!w.examMode());
    QVERIFY(!w.clockRunning());
    for (const char *name : {"cmdPrevious", "cmdFirst", "cmdNext", "cmdLast", "CmdBiaoJi"})
        QVERIFY2(!shown(w, name), name);
    QVERIFY(!child(w, "ButHuiDa")->isEnabled());
    QVERIFY(!child(w, "dcButEdit")->isEnabled());
    // Nothing to go to, nothing to hand in.
    w.Form_KeyDown(Qt::Key_PageDown, Qt::NoModifier);
    w.HandIn();
    w.MyTimer_Timer();
    QCOMPARE(w.position(), 0);
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));
}

void TestMockWindow::keys()
{
    makeSet({"03", "04", "05", "10", "11"});
    FrmKaoShi w;
    w.show();
    // Ctrl+PageDown jumps to the last question and Ctrl+PageUp to the first.
    QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w.position(), 5);
    QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(w.position(), 1);
    // Adding Shift to Ctrl+PageDown gives a single step forward, from 1 to 2.
    QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.position(), 2);
    QTest::keyClick(&w, Qt::Key_End);
    QCOMPARE(w.position(), 5);
    QTest::keyClick(&w, Qt::Key_PageUp);
    QCOMPARE(w.position(), 4);
    QTest::keyClick(&w, Qt::Key_Home);
    QCOMPARE(w.position(), 1);
    // F12 does nothing in this window: the position and the zoom level are unchanged.
    QTest::keyClick(&w, Qt::Key_F12);
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.zoomLevel(), 0);
}

// A key's action may open a box that takes the focus and gives it back: the key still acts once.
void TestMockWindow::oneKeyPressIsOneAction()
{
    makeSet({"03", "04", "05"});
    FrmKaoShi w;
    QVERIFY(TestSupport::showActive(&w));
    // Keys are sent to the widget that has the focus, as a user's keys would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QCOMPARE(w.position(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(w.position(), 3);
    bool boxTookTheFocus = false;
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
             QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QVERIFY(boxTookTheFocus);
    // The end message takes the focus and gives it back, yet PageDown acted only once: it wrapped
    // to 1 and beeped once, instead of moving on to 2.
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.beepCount(), 1);
}

// Enter on a focused button clicks it, as in the study window; when a message box closes, the default frame is on
// the button that takes Enter, not on another one, also before the window is active again.
void TestMockWindow::enterClicksTheFocusedButton()
{
    makeSet({"03", "04", "05"});
    FrmKaoShi w;
    QVERIFY(TestSupport::showActive(&w));
    auto *mark = w.findChild<QPushButton *>(QStringLiteral("CmdBiaoJi"));
    mark->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mark, Qt::Key_Return);
    // Enter on the focused mark button marks the question without moving.
    QCOMPARE(w.gridColour(1), 2);
    QCOMPARE(w.position(), 1);
    auto *last = w.findChild<QPushButton *>(QStringLiteral("cmdLast"));
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Return);
    QCOMPARE(w.position(), 3);
    w.findChild<QPushButton *>(QStringLiteral("cmdNext"))->setFocus(Qt::TabFocusReason);
    bool boxTookTheFocus = false;
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookTheFocus),
             QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QCOMPARE(w.position(), 1);
    // After the message box closes, the default frame and the Enter key both belong to cmdNext,
    // the button that had the focus.
    QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
    QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList({"cmdNext"}));
    // The frame and the focus must stay on cmdNext after the window is activated again.
    QVERIFY(TestSupport::showActive(&w)); // a window manager gives the window back its activation
    QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget *>(QStringLiteral("cmdNext")));
}

void TestMockWindow::defaultFrameGoesWhereEnterGoes_data()
{
    QTest::addColumn<bool>("review");
    QTest::addColumn<QString>("forward"); // the button that goes to the next question
    // In exam mode the next button moves forward; in review that button is hidden and the feedback
    // button moves forward instead.
    QTest::newRow("exam") << false << QStringLiteral("cmdNext");
    QTest::newRow("review") << true << QStringLiteral("Com提示");
}

// The default frame sits on the button that Enter presses, and on none where Enter presses none (the mock exam has
// no default button, so Enter in the answer box presses nothing): wherever the focus is, and after the end-of-set
// message, which leaves the window inactive until a window manager gives it its activation back.
void TestMockWindow::defaultFrameGoesWhereEnterGoes()
{
    QFETCH(bool, review);
    QFETCH(QString, forward);
    makeSet({"03", "42", "04"}); // shown as 03 and 04 (true/false), then 42 (fill-in)
    if (review)
        QVERIFY(VdqLocal::SetExamState(QString()));
    FrmKaoShi w;
    QCOMPARE(w.examMode(), !review);
    QVERIFY(TestSupport::showActive(&w));
    // Position 3 is 42, the fill-in question, so the answer box is part of the tab chain in exam
    // mode.
    w.dcButton1_Click(3);
    for (QWidget *c : TestSupport::tabChain(&w)) {
        c->setFocus(Qt::TabFocusReason);
        QVERIFY2(TestSupport::frameAgainstEnter(&w).isEmpty(),
                 qPrintable(c->objectName() + ": " + TestSupport::frameAgainstEnter(&w)));
    }
    // Moving the focus along the whole tab chain clicked nothing: the position is still 3.
    QCOMPARE(w.position(), 3); // no action ran
    if (!review) {
        // The answer box frames no button, and Enter pressed there presses none.
        child(w, "TextHuiDa")->setFocus(Qt::TabFocusReason);
        QCOMPARE(TestSupport::framedButtons(&w), QStringList());
        QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList());
    }

    child(w, forward)->setFocus(Qt::TabFocusReason);
    bool boxTookTheFocus = false;
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
             QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QVERIFY(boxTookTheFocus);
    QCOMPARE(w.position(), 1);
    QCOMPARE(TestSupport::framedButtons(&w), QStringList({forward}));
    QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList({forward}));
    // A Return sent through the window handle, after the box closed, presses the framed forward
    // button and moves from 1 to 2.
    QTest::keyClick(w.windowHandle(), Qt::Key_Return); // as the window system delivers it
    QCOMPARE(w.position(), 2);
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(TestSupport::frameAgainstEnter(&w).isEmpty());
}

void TestMockWindow::emptyOptionsLeftOut()
{
    makeSet({"15", "03"}); // nature 3, nature 1
    // An empty option D hides both its letter and its text box (RichTextBox5), while A to C stay
    // visible.
    QVERIFY(fx->exec("update \"总题库\" set \"选D\" = '' where \"发表号\" = ?", {Base + "15"}));
    FrmKaoShi w;
    goTo(w, "15");
    QVERIFY(!shown(w, "LabD"));
    QVERIFY(!shown(w, "RichTextBox5"));
    for (const char *name : {"LabA", "LabB", "LabC", "RichTextBox2", "RichTextBox4"})
        QVERIFY2(shown(w, name), name);
    goTo(w, "03");
    // A nature-1 question shows only options A and B.
    QVERIFY(shown(w, "LabA"));
    QVERIFY(shown(w, "LabB"));
    QVERIFY(!shown(w, "LabC"));
}

void TestMockWindow::pictureOneOnly()
{
    makeSet({"14", "22", "03"}); // picture 1 and 2; picture 1 only; none
    FrmKaoShi w;
    goTo(w, "14");
    PictureHost *h = w.host();
    QVERIFY(!h->isHidden());
    const GeShiPos &g = w.layout().geoPic1;
    // The picture is placed at the layout's geoPic1, moved vertically by the same -300 +
    // QuestionTop offset as the question text.
    QCOMPARE(h->geometryTwips(), QRect(g.Left, g.Top - 300 + FrmKaoShi::QuestionTop, g.Width, g.Height));
    QCOMPARE(h->state(), PictureHost::State::Picture);
    // The window has exactly one PictureHost.
    QCOMPARE(w.findChildren<PictureHost *>().size(), 1);

    // A click enlarges it; a click on the question text puts it back.
    w.ShockwaveFlash1_GotFocus();
    QCOMPARE(h->geometryTwips(), QRect(0, -240, 15300, 11475));
    QVERIFY(shown(w, "dcButTuDa"));
    w.dcButTuDa_Click();
    QCOMPARE(w.zoomLevel(), 2);
    QCOMPARE(child<QPushButton>(w, "dcButTuDa")->text(), QStringLiteral("X 2"));
    // A click on the question text puts the picture back to its layout size, hides the zoom button
    // and sets the zoom to 0.
    QTest::mouseClick(child<RichTextBox>(w, "RichTextBox1")->viewport(), Qt::LeftButton);
    QCOMPARE(h->geometryTwips().height(), g.Height);
    QVERIFY(!shown(w, "dcButTuDa"));
    QCOMPARE(w.zoomLevel(), 0);

    goTo(w, "03");
    QVERIFY(w.host()->isHidden());
    // Picture 2 alone is never shown here.
    QVERIFY(fx->exec("update \"总题库\" set \"图片\" = '' where \"发表号\" = ?", {Base + "14"}));
    FrmKaoShi again;
    goTo(again, "14");
    QVERIFY(again.host()->isHidden());
}

// Clicks on the picture as a user makes them: the press and the release on the picture itself.
void TestMockWindow::clickedPictureStaysEnlarged()
{
    makeSet({"14", "03"});
    FrmKaoShi w;
    QVERIFY(TestSupport::showActive(&w));
    goTo(w, "14");
    PictureHost *h = w.host();
    const QRect full(0, -240, 15300, 11475);
    QTest::mouseClick(h, Qt::LeftButton);
    QCOMPARE(h->geometryTwips(), full);
    // A second click on the already enlarged picture leaves it enlarged.
    QTest::mouseClick(h, Qt::LeftButton);
    QCOMPARE(h->geometryTwips(), full);

    // The zoom buttons lie on the enlarged picture: a click where they are reaches them.
    auto *tuDa = child<QPushButton>(w, "dcButTuDa");
    auto *tu00 = child<QPushButton>(w, "dcButTu00");
    QVERIFY(TestSupport::clickWhere(&w, tuDa));
    QCOMPARE(tuDa->text(), QStringLiteral("X 2"));
    // At zoom level 2 the picture's width becomes 21380 twips.
    QCOMPARE(h->widthTwips(), 21380);
    // A click on the zoomed picture returns it to the whole-window size and resets the zoom
    // button's text.
    QTest::mouseClick(h, Qt::LeftButton); // the zoomed picture goes back to the whole window
    QCOMPARE(h->geometryTwips(), full);
    QCOMPARE(tuDa->text(), QStringLiteral("大图"));

    // Esc is the restore button's key, as its tool tip says.
    QCOMPARE(tu00->toolTip(), QStringLiteral("Esc键 -- 恢复图片默认大小"));
    // Esc restores the layout size and hides the restore button; the window stays open because Esc
    // was used up here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    const GeShiPos &g = w.layout().geoPic1;
    QCOMPARE(h->geometryTwips(), QRect(g.Left, g.Top - 300 + FrmKaoShi::QuestionTop, g.Width, g.Height));
    QVERIFY(tu00->isHidden());
    QVERIFY(w.isVisible());
    QTest::mouseClick(h, Qt::LeftButton);
    QVERIFY(TestSupport::clickWhere(&w, tu00));
    QCOMPARE(h->heightTwips(), g.Height);
}

void TestMockWindow::editButtonAndIdentifiers()
{
    makeSet({"03"});
    // Every question's author becomes someone other than the signed-in user.
    QVERIFY(fx->exec("update \"总题库\" set \"用户号\" = 'someone'"));
    {
        FrmKaoShi w; // without the editor the button is hidden
        QVERIFY(!shown(w, "dcButEdit"));
    }
    FrmKaoShi::openQuestionEditor = [](QWidget *) {};
    struct Case {
        const char *user;
        int level;
        bool edit, ids;
    };
    // Each case gives a user ID, that user's 信誉度, whether the edit button shows, and whether the
    // ID labels show. 考试人 is moved to that user before each window so the set belongs to them.
    const Case cases[] = {
        {"单机用户", 1, false, false}, {"someone", 0, true, false}, {"Hwo", 1, true, true},
        {"Ulf", 0, true, true},        {"x", 8, true, true},
    };
    for (const Case &c : cases) {
        UserRec.用户号 = QString::fromUtf8(c.user);
        UserRec.信誉度 = c.level;
        QVERIFY(fx->exec("update \"考题库\" set \"考试人\" = ?", {UserRec.用户号}));
        FrmKaoShi w;
        QCOMPARE(shown(w, "dcButEdit"), c.edit);
        for (const char *name : {"lblLabels(0)", "lblLabels(9)", "lblLabels(10)"})
            QCOMPARE(shown(w, name), c.ids);
    }
    // This window uses the last case's user and level, for whom the edit button is shown.
    FrmKaoShi w;
    w.show();
    click(w, "dcButEdit");
    // The edit button puts the shown question's ID into CanFaBiaoHao, sets the edit request and
    // closes the window.
    QCOMPARE(CanFaBiaoHao, Base + "03");
    QVERIFY(w.editRequested());
    QVERIFY(!w.isVisible());
}

void TestMockWindow::anotherUsersRowIsNotAnswered()
{
    makeSet({"03", "04"});
    FrmKaoShi w;
    // The signed-in user changes after the window has loaded the set, so the shown row belongs to
    // someone else.
    UserRec.用户号 = QStringLiteral("Ulf");
    w.cmdFirst_Click();
    click(w, "LabA");
    QCOMPARE(prompter.lastText(), QStringLiteral("你不能回答{其它用户}保存的测试题！"));
    QCOMPARE(count("03", "答题数"), 0);
    QCOMPARE(w.position(), 1);
    // The refused answer changes nothing: no counter, no move, and the grid colour is still
    // unanswered.
    QCOMPARE(w.gridColour(1), 0);
}

void TestMockWindow::rowWhoseQuestionWasDeleted()
{
    makeSet({"03", "30"});
    QVERIFY(fx->exec("delete from \"总题库\" where \"发表号\" = ?", {Base + "30"}));
    FrmKaoShi w;
    QCOMPARE(w.rowCount(), 2);
    w.cmdFirst_Click(); // no nature: it comes first, shown empty
    QCOMPARE(w.currentId(), QString());
    click(w, "LabE"); // the layout of a knowledge item; saved in its own row only
    // The answer E went only into its own row; no other row holds it.
    QCOMPARE(fx->value("select count(*) from \"考题库\" where \"考试回答\" = 'E'").toInt(), 1);
    QCOMPARE(w.position(), 2);
    click(w, "LabA");
    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcBut提交");
    // Only 03 counts, right for 1 point out of 1, giving 100.00. The row without a question adds
    // nothing to the total but is shown as wrong.
    QCOMPARE(prompter.lastText(),
             QStringLiteral("考试得分：【1分】，总分：【1分】。\r\n\r\n----> 折算为百分制的【100.00分】。"));
    QCOMPARE(w.gridColour(1), 4);
    QCOMPARE(w.gridColour(2), 3);
}

// The window reuses its boxes: a plain question after a formatted one shows as in a new box.
void TestMockWindow::plainQuestionAfterAFormattedOne()
{
    const QString plain = QStringLiteral("只有普通文字的题目");
    QVERIFY(fx->exec("update \"总题库\" set \"问题\" = ?, \"选B\" = ? where \"发表号\" = ?",
                     {TestSupport::FormattedRtf, TestSupport::FormattedRtf, Base + "10"}));
    QVERIFY(
        fx->exec("update \"总题库\" set \"问题\" = ?, \"选B\" = ? where \"发表号\" = ?", {plain, plain, Base + "11"}));
    makeSet({"10", "11"});
    FrmKaoShi w;
    w.show();
    QCOMPARE(goTo(w, "10"), 1);
    auto *question = child<RichTextBox>(w, "RichTextBox1");
    // An empty result means the box shows the content the same way a newly made box would.
    QCOMPARE(TestSupport::unlikeANewBox(question, TestSupport::FormattedRtf), QString());
    click(w, "cmdNext");
    QCOMPARE(w.currentId(), Base + "11");
    QCOMPARE(TestSupport::unlikeANewBox(question, plain), QString());
    QCOMPARE(TestSupport::unlikeANewBox(child<RichTextBox>(w, "RichTextBox3"), plain), QString());
}

// With XELORIN_SCREENSHOT_DIR set, an exam in progress and its review are saved as pictures (run under
// xvfb-run for real fonts).
void TestMockWindow::screenshots()
{
    // The test is skipped unless the variable names a folder, which is created if it is missing.
    const QString dir = QString::fromLocal8Bit(qgetenv("XELORIN_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        QSKIP("XELORIN_SCREENSHOT_DIR not set");
    QDir().mkpath(dir);
    drawAll();
    UserRec.已用分钟 = 12;
    FrmKaoShi w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<QPair<QString, QString>> answers = {{"03", "LabA"}, {"10", "LabC"}, {"11", "LabA"}, {"33", "LabB"}};
    for (const auto &[suffix, letter] : answers) {
        goTo(w, suffix);
        click(w, letter);
    }
    click(w, "ButHuiDa"); // 33 takes several marks
    goTo(w, "20");
    click(w, "CmdBiaoJi");
    goTo(w, "14");
    // The 50 ms wait lets pending paint events run before the window is grabbed.
    QTest::qWait(50);
    QVERIFY(w.grab().save(QDir(dir).filePath("mock-1-exam-in-progress.png")));
    goTo(w, "33");
    prompter.answers = {PromptAnswer::Yes};
    click(w, "dcBut提交");
    goTo(w, "33");
    QTest::qWait(50);
    QVERIFY(w.grab().save(QDir(dir).filePath("mock-2-review-wrong.png")));
    goTo(w, "10");
    QTest::qWait(50);
    QVERIFY(w.grab().save(QDir(dir).filePath("mock-3-review-right.png")));
}

QTEST_MAIN(TestMockWindow)
#include "tst_mockwindow.moc"
