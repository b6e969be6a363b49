// The study window driven headless on the sample paper: display, marking and judging, navigation, the jump
// box, the keys and the picture panel.
#include "TestSupport.h"
#include "core/Settings.h"
#include "core/VdqMain.h"
#include "study/FrmXueXi.h"
#include "study/StudyQuery.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VdqMain;

namespace {
// Every sample question id is this prefix plus two digits, for example Base + "14".
const QString Base = QStringLiteral("单机用户20261201J0");
// The feedback button shows this text after a right answer; a wrong one shows "应为 < answer >"
// instead.
const QString Ok = QStringLiteral("OK - 你真棒！　\r\n=>　下一题");
} // namespace

// Each test gets a fresh fixture and fresh doubles from init, and cleanup drops them, so changes a
// test makes to the bank never reach the next test.
class TestStudyWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnTheFirstQuestion();
    void singleChoiceJudgedOnTheFirstClick();
    void multipleChoiceWrongMarks();
    void marksSubmitByNature();
    void fillInWithFullWidthDigits();
    void countersShownStayAsOpened();
    void wrapsAtTheEnd();
    void setOfOneQuestion();
    void jumpBox_data();
    void jumpBox();
    void keys();
    void oneKeyPressIsOneAction();
    void enterInATextBoxPressesNoButton();
    void defaultFrameGoesWhereEnterGoes();
    void emptyOptionsLeftOut();
    void picturesLoadedAndPicture2AfterJudging();
    void zoomGeometry();
    void f12WithoutAnEnlargedPicture();
    void restoreBringsBothBackAndKeepsTheAnswerOnTop();
    void pictureThatCannotBeExtracted();
    void editButtonAndIdentifiers();
    void readsOneQuestionAtATime();
    void errorsAreReported();
    void plainQuestionAfterAFormattedOne();
    void aQuestionOfManyRunsLeftAtOnce();

private:
    // A missing control is named in the log, so a renamed object shows up there before the test
    // uses the null it returns.
    template <typename T = QWidget> T *child(FrmXueXi &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    QString text(FrmXueXi &w, const QString &name) { return child<QLabel>(w, name)->text(); }
    // isHidden is used rather than isVisible, so the answer holds for windows that are never shown
    // on screen.
    bool shown(FrmXueXi &w, const QString &name) { return !child(w, name)->isHidden(); }
    void click(FrmXueXi &w, const QString &name) { QTest::mouseClick(child(w, name), Qt::LeftButton); }
    void jumpTo(FrmXueXi &w, const QString &id);
    int count(const QString &id, const char *column);
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestStudyWindow::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    // FrmXueXi reads the query and title globals when it is built, so they are set before any test
    // constructs a window; setOfOneQuestion and errorsAreReported replace XueXiSql for the same
    // reason.
    XueXiSql = StudyQuery::BuildStudyQuery(QStringLiteral("顺序"));
    XueXiBiaoTi = QStringLiteral("顺序学习  ---  计算机与常识综合练习（示例试卷）");
    // With no editor hook the edit button stays hidden, as opensOnTheFirstQuestion expects.
    FrmXueXi::openQuestionEditor = nullptr;
}

void TestStudyWindow::cleanup()
{
    // editButtonAndIdentifiers installs a hook that captures one of its locals by reference;
    // clearing it here keeps later tests from calling that hook.
    FrmXueXi::openQuestionEditor = nullptr;
    fx.reset();
    doubles.reset();
}

// The position is 1-based: it counts the questions whose 排序 is at or below the target's. For
// example, a question with three others ahead of it gets 4. This matches the window only while the
// set is the whole bank in 排序 order, as the 顺序 query from init gives.
void TestStudyWindow::jumpTo(FrmXueXi &w, const QString &id)
{
    const int position = fx->value("select count(*) from \"总题库\" where \"排序\" <= (select \"排序\" from \"总题库\" "
                                   "where \"发表号\" = ?)",
                                   {id})
                             .toInt();
    child<QLineEdit>(w, "TextJiLu")->setText(QString::number(position));
    // Go is pressed through its handler; the id check then fails the test at once if the position
    // led elsewhere.
    w.cmdRefresh_Click();
    QCOMPARE(w.currentId(), id);
}

// column is a UTF-8 column name such as "答题数"; it is placed into the statement, and the value is
// read as an int.
int TestStudyWindow::count(const QString &id, const char *column)
{
    return fx
        ->value(QStringLiteral("select \"%1\" from \"总题库\" where \"发表号\" = ?").arg(QString::fromUtf8(column)),
                {id})
        .toInt();
}

void TestStudyWindow::opensOnTheFirstQuestion()
{
    FrmXueXi w;
    QVERIFY(w.loaded());
    QCOMPARE(w.windowTitle(), XueXiBiaoTi);
    // At 15 twips a pixel: 15270 / 15 = 1018 and 11025 / 15 = 735.
    QCOMPARE(w.size(), QSize(1018, 735)); // 15270 x 11025 twips
    // LabJiLu shows the size of the set (30); lblLabels(11) and the jump box show the current
    // 1-based position.
    QCOMPARE(text(w, "LabJiLu"), QStringLiteral("30"));
    QCOMPARE(text(w, "lblLabels(11)"), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    QCOMPARE(w.currentId(), Base + "01");
    // Object names paired with their captions; "&G" and "&C" give Alt+G and Alt+C.
    const QList<QPair<QString, QString>> captions = {
        {"ButHuiDa", " 回  答 "},       {"cmdFirst", "第一题"},     {"cmdPrevious", "上一题 PageUp"},
        {"cmdNext", "下一题 PageDown"}, {"cmdLast", "最末题"},      {"cmdRefresh", "Go(&G)"},
        {"cmdClose", "关闭(&C)"},       {"dcButEdit", "修改此题 "}, {"dcButTuDa", "大图"},
        {"dcButTu00", "原图"}};
    for (const auto &[name, caption] : captions)
        QCOMPARE(child<QPushButton>(w, name)->text(), caption);
    QCOMPARE(child(w, "ButHuiDa")->toolTip(), QStringLiteral("提交答案"));
    QCOMPARE(child(w, "TextHuiDa")->toolTip(), QStringLiteral("请输入答案"));
    QCOMPARE(child(w, "RichTextBox1")->toolTip(), QStringLiteral("问题？"));
    QCOMPARE(child(w, "RichTextBox4")->toolTip(), QStringLiteral("点击选择此条目"));
    QCOMPARE(child(w, "RichTextBox7")->toolTip(), QStringLiteral("正确解答"));
    QCOMPARE(child(w, "dcButTuDa")->toolTip(), QStringLiteral("逐级循环 -- 放大图片"));
    QCOMPARE(child(w, "dcButTu00")->toolTip(), QStringLiteral("Esc键 -- 恢复图片默认大小"));
    QCOMPARE(child(w, "cmdClose")->toolTip(), QStringLiteral("Esc 关闭窗体"));
    QCOMPARE(child(w, "lblLabels(14)")->toolTip(), QStringLiteral("此题的分数"));
    QCOMPARE(child(w, "lblLabels(12)")->toolTip(), QStringLiteral("答对数/总答题数"));

    // A knowledge item: the question text and option E only.
    QVERIFY(child<RichTextBox>(w, "RichTextBox1")->text().contains(QStringLiteral("计算机的五大组成部分")));
    QVERIFY(shown(w, "RichTextBox1"));
    for (const char *name : {"LabA", "LabB", "LabC", "LabD", "RichTextBox2", "RichTextBox5", "RichTextBox7", "LabEok",
                             "Com提示", "TextHuiDa", "ButHuiDa", "LabMyDaAn", "lblLabels(18)"})
        QVERIFY2(!shown(w, name), name);
    QVERIFY(shown(w, "LabE"));
    QVERIFY(shown(w, "RichTextBox6"));
    QCOMPARE(text(w, "LabE"), QStringLiteral("E:"));

    // The names of the five codes, the score and the counters.
    QCOMPARE(text(w, "lblLabels(3)"), QStringLiteral("全国"));
    QCOMPARE(text(w, "lblLabels(4)"), QStringLiteral("初级"));
    QCOMPARE(text(w, "lblLabels(5)"), QStringLiteral("计算机基础"));
    QCOMPARE(text(w, "lblLabels(6)"), QStringLiteral("知识点"));
    QCOMPARE(text(w, "lblLabels(7)"), QStringLiteral("容易"));
    // lblLabels(14) holds the score, and lblLabels(12) and (13) hold the right and answered
    // counts, both 0 in a fresh fixture.
    QCOMPARE(text(w, "lblLabels(14)"), QStringLiteral("0.5"));
    QCOMPARE(text(w, "lblLabels(12)"), QStringLiteral("0"));
    QCOMPARE(text(w, "lblLabels(13)"), QStringLiteral("0"));
    // Ordinary users see neither the identifiers nor (without the editor) the edit button.
    for (const char *name : {"lblLabels(0)", "lblLabels(9)", "lblLabels(10)", "dcButEdit"})
        QVERIFY2(!shown(w, name), name);
}

// On a nature-2 question the answer button is hidden, because the first click on an option
// submits.
void TestStudyWindow::singleChoiceJudgedOnTheFirstClick()
{
    FrmXueXi w;
    const QString id = Base + "10"; // nature 2, answer C
    jumpTo(w, id);
    QVERIFY(!shown(w, "ButHuiDa"));
    click(w, "LabC");
    QVERIFY(shown(w, "Com提示"));
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), Ok);
    // Green feedback marks a right answer; multipleChoiceWrongMarks expects (255, 192, 192) for a
    // wrong one.
    QCOMPARE(w.feedbackColour(), QColor(192, 255, 192));
    QVERIFY(shown(w, "LabCok"));
    QCOMPARE(text(w, "LabCok"), QStringLiteral("√"));
    QVERIFY(shown(w, "LabMyDaAn"));
    QVERIFY(shown(w, "lblLabels(18)"));
    QCOMPARE(text(w, "lblLabels(18)"), QStringLiteral("C"));
    QVERIFY(shown(w, "RichTextBox7")); // the worked answer
    QCOMPARE(count(id, "答题数"), 1);
    QCOMPARE(count(id, "答对数"), 1);

    // After judging, clicks on options change nothing.
    click(w, "LabA");
    // A click on an option's text box selects that option just as its label does; after judging,
    // neither kind of click changes anything.
    QTest::mouseClick(child<RichTextBox>(w, "RichTextBox3")->viewport(), Qt::LeftButton);
    QVERIFY(!shown(w, "LabAok"));
    QVERIFY(!shown(w, "LabBok"));
    QCOMPARE(count(id, "答题数"), 1);
}

// Marks toggle and are judged only by the answer button. Each marked option then shows √ or Χ by
// whether it belongs to the answer; unmarked options show nothing.
void TestStudyWindow::multipleChoiceWrongMarks()
{
    FrmXueXi w;
    const QString id = Base + "33"; // nature 9, answer AC
    jumpTo(w, id);
    QVERIFY(shown(w, "ButHuiDa"));
    click(w, "LabD");
    click(w, "LabD"); // a second click takes the mark away
    QVERIFY(!shown(w, "LabDok"));
    click(w, "LabA");
    QTest::mouseClick(child<RichTextBox>(w, "RichTextBox3")->viewport(), Qt::LeftButton); // B by its text
    click(w, "LabC");
    QVERIFY(!shown(w, "Com提示")); // three of four marks do not submit
    click(w, "ButHuiDa");
    QVERIFY(shown(w, "Com提示"));
    QCOMPARE(text(w, "LabAok"), QStringLiteral("√"));
    QCOMPARE(text(w, "LabBok"), QStringLiteral("Χ"));
    QCOMPARE(text(w, "LabCok"), QStringLiteral("√"));
    QVERIFY(shown(w, "LabAok") && shown(w, "LabBok") && shown(w, "LabCok"));
    QVERIFY(!shown(w, "LabDok"));
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), QStringLiteral("应为 < AC >\r\n=>　下一题"));
    QCOMPARE(w.feedbackColour(), QColor(255, 192, 192));
    QVERIFY(!shown(w, "ButHuiDa"));
    QCOMPARE(count(id, "答题数"), 1);
    QCOMPARE(count(id, "答对数"), 0);

    // The feedback button moves on, and the same question shown again is unanswered.
    click(w, "Com提示");
    QCOMPARE(w.position(), 22);
    w.cmdPrevious_Click();
    QVERIFY(!shown(w, "Com提示"));
    QVERIFY(!shown(w, "LabAok") && !shown(w, "LabBok"));
    // The result labels return to hidden with the text √, not to an empty text.
    QCOMPARE(text(w, "LabAok"), QStringLiteral("√"));
    QCOMPARE(text(w, "LabBok"), QStringLiteral("√"));
}

// The option count needed to submit depends on the nature: five marks for nature 8, four for
// nature 12, and never for nature 9, which needs the answer button.
void TestStudyWindow::marksSubmitByNature()
{
    FrmXueXi w;
    jumpTo(w, Base + "30"); // nature 8, answer ACE
    for (const char *l : {"LabA", "LabB", "LabC", "LabD"})
        click(w, l);
    QVERIFY(!shown(w, "Com提示"));
    click(w, "LabE");
    QVERIFY(shown(w, "Com提示"));
    // The five marks A–E submit on their own and, against the answer ACE, are judged wrong.
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), QStringLiteral("应为 < ACE >\r\n=>　下一题"));

    jumpTo(w, Base + "32"); // nature 9, answer ACD
    for (const char *l : {"LabA", "LabC", "LabD"})
        click(w, l);
    QVERIFY(!shown(w, "Com提示"));
    click(w, "ButHuiDa");
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), Ok);
    QCOMPARE(count(Base + "32", "答对数"), 1);

    jumpTo(w, Base + "40"); // nature 12: the fourth mark submits
    for (const char *l : {"LabA", "LabB", "LabC"})
        click(w, l);
    QVERIFY(!shown(w, "Com提示"));
    click(w, "LabD");
    QVERIFY(shown(w, "Com提示"));
}

// Fill-in questions hide all option labels and show an answer box and button instead.
void TestStudyWindow::fillInWithFullWidthDigits()
{
    FrmXueXi w;
    const QString id = Base + "42"; // nature 14, answer 1024
    jumpTo(w, id);
    QVERIFY(shown(w, "TextHuiDa"));
    QVERIFY(shown(w, "ButHuiDa"));
    for (const char *l : {"LabA", "LabB", "LabC", "LabD", "LabE"})
        QVERIFY(!shown(w, l));
    auto *box = child<QLineEdit>(w, "TextHuiDa");
    // Full-width digits come from the input method.
    QInputMethodEvent typed;
    // A blank between the full-width digits: the right judgement below expects width and blank to
    // make no difference against 1024.
    typed.setCommitString(QStringLiteral("１０ ２４"));
    QApplication::sendEvent(box, &typed);
    QCOMPARE(box->text(), QStringLiteral("１０ ２４"));
    click(w, "ButHuiDa");
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), Ok);
    QVERIFY(!shown(w, "TextHuiDa"));
    QVERIFY(!shown(w, "ButHuiDa"));
    QCOMPARE(count(id, "答对数"), 1);

    // The next fill-in question starts with an empty box.
    w.cmdNext_Click();
    QVERIFY(shown(w, "TextHuiDa"));
    QCOMPARE(box->text(), QString());
    box->setText(QStringLiteral("4"));
    click(w, "ButHuiDa");
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), QStringLiteral("应为 < 3 >\r\n=>　下一题"));
    QCOMPARE(count(Base + "43", "答题数"), 1);
    QCOMPARE(count(Base + "43", "答对数"), 0);
}

// The row is set to 4 answered and 3 right before the window opens.
void TestStudyWindow::countersShownStayAsOpened()
{
    const QString id = Base + "10";
    QVERIFY(fx->exec("update \"总题库\" set \"答题数\" = 4, \"答对数\" = 3 where \"发表号\" = ?", {id}));
    FrmXueXi w;
    jumpTo(w, id);
    click(w, "LabC");
    w.cmdNext_Click();
    w.cmdPrevious_Click();
    // After a right answer and a round trip, the labels still show 3 right (12) and 4 answered
    // (13), the values first read, not the 5 and 4 now stored.
    QCOMPARE(text(w, "lblLabels(12)"), QStringLiteral("3"));
    QCOMPARE(text(w, "lblLabels(13)"), QStringLiteral("4"));
    click(w, "LabA"); // every judged attempt counts
    // From 4/3, the right C gives 5/4 and the wrong A after returning gives 6/4.
    QCOMPARE(count(id, "答题数"), 6);
    QCOMPARE(count(id, "答对数"), 4);
}

// At position 30, Next shows one message with no icon, beeps once, and lands on position 1 with
// both the label and the jump box updated.
void TestStudyWindow::wrapsAtTheEnd()
{
    FrmXueXi w;
    w.cmdLast_Click();
    QCOMPARE(w.position(), 30);
    QCOMPARE(text(w, "lblLabels(11)"), QStringLiteral("30"));
    w.cmdNext_Click();
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QCOMPARE(doubles->prompter.shown.last().icon, PromptIcon::None);
    QCOMPARE(w.beepCount(), 1);
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.currentId(), Base + "01");
    QCOMPARE(text(w, "lblLabels(11)"), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    // Previous on the first question beeps and stays, without a message.
    w.cmdPrevious_Click();
    QCOMPARE(w.beepCount(), 2);
    QCOMPARE(w.position(), 1);
    QCOMPARE(doubles->prompter.shown.size(), 1);
    w.cmdNext_Click();
    QCOMPARE(w.position(), 2);
    QCOMPARE(w.beepCount(), 2);
}

// XueXiSql pairs a statement with its bound values; this one selects the study columns for
// question 14 only.
void TestStudyWindow::setOfOneQuestion()
{
    XueXiSql = {QStringLiteral("Select ") + StudyQuery::StudyColumns() +
                    QStringLiteral(" from \"总题库\" where \"发表号\" = ?"),
                {Base + "14"}};
    FrmXueXi w;
    QCOMPARE(w.recordCount(), 1);
    // With a single question, Next still wraps with the message and a beep, and stays on position
    // 1.
    w.cmdNext_Click();
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(w.beepCount(), 1);
    QCOMPARE(w.position(), 1);
    w.cmdPrevious_Click();
    QCOMPARE(w.beepCount(), 2);
    w.cmdLast_Click();
    w.cmdFirst_Click();
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.currentId(), Base + "14");
}

// Every row starts from position 3. Empty or blank input gives that position back, values outside
// 1..30 are clamped, text with no leading number gives 1, and a leading number is read ("12abc"
// gives 12). Halves round to even (2.5 to 2, 3.5 to 4), and full-width digits count as no number.
// The box is then rewritten with the position reached.
void TestStudyWindow::jumpBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("boxAfter");
    QTest::newRow("empty: the current position back") << "" << 3 << "3";
    QTest::newRow("blanks") << "   " << 3 << "3";
    QTest::newRow("a number") << "17" << 17 << "17";
    QTest::newRow("blanks around") << " 7 " << 7 << "7";
    QTest::newRow("zero") << "0" << 1 << "1";
    QTest::newRow("negative") << "-5" << 1 << "1";
    QTest::newRow("above the count") << "99" << 30 << "30";
    QTest::newRow("letters") << "abc" << 1 << "1";
    QTest::newRow("leading number") << "12abc" << 12 << "12";
    QTest::newRow("2.5 to even") << "2.5" << 2 << "2";
    QTest::newRow("3.5 to even") << "3.5" << 4 << "4";
    QTest::newRow("full-width digits are no number") << QStringLiteral("１２") << 1 << "1";
}

void TestStudyWindow::jumpBox()
{
    FrmXueXi w;
    // Two Next steps from 1 make 3 the current position, which the empty and blank rows expect
    // back.
    w.cmdNext_Click();
    w.cmdNext_Click();
    QFETCH(QString, typed);
    child<QLineEdit>(w, "TextJiLu")->setText(typed);
    click(w, "cmdRefresh");
    QTEST(w.position(), "position");
    QTEST(child<QLineEdit>(w, "TextJiLu")->text(), "boxAfter");
    QCOMPARE(text(w, "lblLabels(11)"), QString::number(w.position()));
    // No row, however odd its input, shows a message.
    QVERIFY(doubles->prompter.shown.isEmpty());
}

void TestStudyWindow::keys()
{
    FrmXueXi w;
    QVERIFY(TestSupport::showActive(&w));
    // Showing the window leaves the focus on cmdNext, which is where the keys below are sent.
    QCOMPARE(QApplication::focusWidget(), child(w, "cmdNext"));
    auto press = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), m);
    };
    // PageDown and PageUp step, Ctrl+PageDown and End go to the last question, and Ctrl+PageUp and
    // Home go to the first. With Shift or Alt added to Ctrl, the key acts as the plain one.
    press(Qt::Key_PageDown);
    QCOMPARE(w.position(), 2);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w.position(), 30);
    press(Qt::Key_Home);
    QCOMPARE(w.position(), 1);
    press(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.position(), 2);
    press(Qt::Key_PageUp);
    QCOMPARE(w.position(), 1);
    press(Qt::Key_End);
    QCOMPARE(w.position(), 30);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(w.position(), 1);
    press(Qt::Key_PageUp, Qt::ControlModifier | Qt::AltModifier); // not Ctrl alone: previous, at the start
    QCOMPARE(w.position(), 1);
    // The single beep comes from the Ctrl+Alt+PageUp step back from position 1.
    QCOMPARE(w.beepCount(), 1);

    // Home and End act while the jump box has the focus.
    auto *box = child<QLineEdit>(w, "TextJiLu");
    box->setFocus();
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(w.position(), 30);
    QCOMPARE(QApplication::focusWidget(), child(w, "cmdNext")); // every move ends on the next button
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    QCOMPARE(w.position(), 1);

    // F12 steps the zoom; Esc restores an enlarged picture before it would close the window.
    jumpTo(w, Base + "14");
    // Picture 1 is enlarged first, so F12 steps its zoom. The first Esc restores the picture to
    // its place at (11160, 780), and only the second Esc closes the window.
    w.ShockwaveFlash1_GotFocus();
    press(Qt::Key_F12);
    QCOMPARE(child<QPushButton>(w, "dcButTuDa")->text(), QStringLiteral("X 2"));
    press(Qt::Key_Escape);
    QVERIFY(w.isVisible());
    QCOMPARE(w.host(1)->geometryTwips(), QRect(11160, 780, 4200, 3150));
    press(Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// PageDown on the last question opens the end message, which takes the focus and gives it back when it closes:
// the key still moves once, to the first question.
void TestStudyWindow::oneKeyPressIsOneAction()
{
    FrmXueXi w;
    QVERIFY(TestSupport::showActive(&w));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(w.position(), 30);
    bool boxTookTheFocus = false;
    // pressKeyWithRealBoxes returns the text of the message box the key opened and reports whether
    // that box took the focus. Landing on 1, not 2, shows that the returned focus did not repeat
    // the move.
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
             QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QVERIFY(boxTookTheFocus);
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.currentId(), Base + "01");
}

void TestStudyWindow::enterInATextBoxPressesNoButton()
{
    FrmXueXi w;
    QVERIFY(TestSupport::showActive(&w));
    jumpTo(w, Base + "42"); // fill-in
    auto *answer = child<QLineEdit>(w, "TextHuiDa");
    answer->setFocus();
    QTest::keyClicks(answer, "1024");
    // Return in the answer box neither submits (答题数 stays 0) nor moves.
    QTest::keyClick(answer, Qt::Key_Return);
    QCOMPARE(w.currentId(), Base + "42");
    QVERIFY(!shown(w, "Com提示"));
    QCOMPARE(count(Base + "42", "答题数"), 0);
    auto *box = child<QLineEdit>(w, "TextJiLu");
    box->setFocus();
    box->setText("5");
    // Enter in the jump box does not press Go: the question and the focus both stay put.
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(w.currentId(), Base + "42");
    QCOMPARE(QApplication::focusWidget(), box);
    // A focused button still takes Enter.
    child(w, "cmdNext")->setFocus();
    QTest::keyClick(child(w, "cmdNext"), Qt::Key_Return);
    QCOMPARE(w.currentId(), Base + "43");
}

// The default frame sits on the button that Enter presses, and on none where Enter presses none (the window has no
// default button): wherever the focus is, and after the end-of-set message, which leaves the window inactive until
// a window manager gives it its activation back (keys reach it meanwhile).
void TestStudyWindow::defaultFrameGoesWhereEnterGoes()
{
    FrmXueXi w;
    QVERIFY(TestSupport::showActive(&w));
    jumpTo(w, Base + "42"); // fill-in: the answer box and its button show
    // For each widget in the tab order, frameAgainstEnter returns a description of any mismatch
    // between the framed default button and what Enter would press; an empty result means they
    // agree.
    const QList<QWidget *> chain = TestSupport::tabChain(&w);
    QVERIFY(chain.contains(child(w, "TextHuiDa")));
    for (QWidget *c : chain) {
        c->setFocus(Qt::TabFocusReason);
        QVERIFY2(TestSupport::frameAgainstEnter(&w).isEmpty(),
                 qPrintable(c->objectName() + ": " + TestSupport::frameAgainstEnter(&w)));
    }
    QCOMPARE(w.currentId(), Base + "42"); // no action ran
    child(w, "TextJiLu")->setFocus(Qt::TabFocusReason);
    // With the jump box focused, Enter presses nothing, so no button is framed.
    QCOMPARE(TestSupport::framedButtons(&w), QStringList());

    // End, then PageDown on the last question, runs the end-of-set message with real boxes.
    // Afterwards cmdNext is framed and is the button Enter presses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    bool boxTookTheFocus = false;
    QCOMPARE(TestSupport::pressKeyWithRealBoxes(Qt::Key_PageDown, &boxTookTheFocus),
             QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
    QVERIFY(boxTookTheFocus);
    QCOMPARE(w.position(), 1);
    QCOMPARE(TestSupport::framedButtons(&w), QStringList({"cmdNext"}));
    QCOMPARE(TestSupport::buttonsEnterPresses(&w), QStringList({"cmdNext"}));
    // The key goes to the window handle rather than a widget, and still reaches cmdNext: position
    // 1 becomes 2.
    QTest::keyClick(w.windowHandle(), Qt::Key_Return); // as the window system delivers it
    QCOMPARE(w.position(), 2);
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(TestSupport::frameAgainstEnter(&w).isEmpty());
}

// An option with an empty ('') or null text is left out: its label and text box are hidden even
// though the nature-2 layout has five options.
void TestStudyWindow::emptyOptionsLeftOut()
{
    QVERIFY(fx->exec("update \"总题库\" set \"选D\" = '', \"选E\" = null where \"发表号\" = ?", {Base + "11"}));
    QVERIFY(fx->exec("update \"总题库\" set \"选B\" = '' where \"发表号\" = ?", {Base + "03"}));
    FrmXueXi w;
    jumpTo(w, Base + "11"); // nature 2: five options in the layout
    for (const char *name : {"LabA", "LabB", "LabC", "RichTextBox2", "RichTextBox3", "RichTextBox4"})
        QVERIFY2(shown(w, name), name);
    for (const char *name : {"LabD", "LabE", "RichTextBox5", "RichTextBox6"})
        QVERIFY2(!shown(w, name), name);
    // On true/false, B stays shown with an empty text, and C is never shown.
    jumpTo(w, Base + "03"); // true/false keeps what its layout shows
    QVERIFY(shown(w, "LabB"));
    QVERIFY(shown(w, "RichTextBox3"));
    QVERIFY(!shown(w, "LabC"));
}

// Both pictures of question 14 are extracted to TempTu01 and TempTu02 as .png files. Picture 1
// sits in the right-hand column, and picture 2 is placed below it at y 5060 but stays hidden until
// judging.
void TestStudyWindow::picturesLoadedAndPicture2AfterJudging()
{
    FrmXueXi w;
    jumpTo(w, Base + "14"); // nature 3 with two pictures, answer A
    PictureHost *h1 = w.host(1);
    PictureHost *h2 = w.host(2);
    QCOMPARE(h1->objectName(), QStringLiteral("ShockwaveFlash1"));
    QVERIFY(!h1->isHidden());
    QCOMPARE(h1->state(), PictureHost::State::Picture);
    QCOMPARE(h1->geometryTwips(), QRect(11160, 780, 4200, 3150));
    QCOMPARE(h1->toolTip(), QStringLiteral("点击图片 -- 全图放大并置前显示！"));
    QVERIFY(QFile::exists(TempTu01 + ".png"));
    QVERIFY(QFile::exists(TempTu02 + ".png"));
    QVERIFY(h2->isHidden());
    QCOMPARE(h2->state(), PictureHost::State::Picture);
    QCOMPARE(h2->geometryTwips(), QRect(11160, 5060, 4200, 3150));
    // The narrow form of the layout leaves the right-hand column to the pictures.
    QCOMPARE(child(w, "RichTextBox1")->width(), 688); // 10320 twips
    click(w, "LabA");
    QCOMPARE(child<QPushButton>(w, "Com提示")->text(), Ok);
    QVERIFY(!h2->isHidden());

    // The next question has no picture: fresh, empty, hidden hosts.
    w.cmdNext_Click();
    QVERIFY(w.host(1)->isHidden());
    QVERIFY(w.host(2)->isHidden());
    QCOMPARE(w.host(1)->state(), PictureHost::State::Empty);
    QCOMPARE(child(w, "RichTextBox1")->width(), 950); // 14250 twips

    // A question with a picture 2 only: loaded, placed, hidden until judged.
    QVERIFY(fx->exec("update \"总题库\" set \"图片\" = ' ' where \"发表号\" = ?", {Base + "14"}));
    FrmXueXi w2;
    jumpTo(w2, Base + "14");
    QVERIFY(w2.host(1)->isHidden());
    QVERIFY(w2.host(2)->isHidden());
    QCOMPARE(w2.host(2)->state(), PictureHost::State::Picture);
    QTest::mouseClick(child(w2, "LabB"), Qt::LeftButton);
    QVERIFY(!w2.host(2)->isHidden());
}

void TestStudyWindow::zoomGeometry()
{
    FrmXueXi w;
    jumpTo(w, Base + "14");
    PictureHost *h1 = w.host(1);
    auto *zoom = child<QPushButton>(w, "dcButTuDa");
    w.ShockwaveFlash1_GotFocus();
    // Enlarging moves the picture to the full area, 15300 x 11475 twips at (0, -240); the
    // small-picture tooltip is cleared, and both zoom buttons appear.
    QCOMPARE(h1->geometryTwips(), QRect(0, -240, 15300, 11475));
    QCOMPARE(h1->toolTip(), QString());
    QVERIFY(shown(w, "dcButTuDa") && shown(w, "dcButTu00"));
    QCOMPARE(zoom->text(), QStringLiteral("大图"));
    QCOMPARE(w.zoomLevel(), 0);

    // Each step has its caption, level, width and height. Each side grows by level × 1520 twips
    // across and level × 1140 down: at level 5 the width is 15300 + 2·5·1520 = 30500 and the
    // height is 11475 + 2·5·1140 = 22875. After X 9 the cycle starts again at X 2.
    const QList<std::tuple<QString, int, int, int>> steps = {{"X 2", 2, 21380, 16035},
                                                             {"X 4", 5, 30500, 22875},
                                                             {"X 6", 7, 36580, 27435},
                                                             {"X 9", 10, 45700, 34275},
                                                             {"X 2", 2, 21380, 16035}};
    for (const auto &[caption, level, width, height] : steps) {
        w.Form_KeyDown(Qt::Key_F12, Qt::NoModifier);
        QCOMPARE(zoom->text(), caption);
        QCOMPARE(w.zoomLevel(), level);
        QCOMPARE(h1->widthTwips(), width);
        QCOMPARE(h1->heightTwips(), height);
        QCOMPARE(h1->leftTwips(), -(level * 1520));
        QCOMPARE(h1->topTwips(), -(level * 1140));
        QCOMPARE(h1->toolTip(), QStringLiteral("点中图片，恢复全图显示！"));
    }
    // A click on the zoomed picture: back to the full area.
    QTest::mouseClick(h1, Qt::LeftButton);
    w.ShockwaveFlash1_GotFocus(); // offscreen windows may not pass the focus on: the handler directly as well
    QCOMPARE(h1->geometryTwips(), QRect(0, -240, 15300, 11475));
    QCOMPARE(zoom->text(), QStringLiteral("大图"));
    click(w, "dcButTuDa");
    QCOMPARE(zoom->text(), QStringLiteral("X 2"));
    click(w, "dcButTu00");
    QCOMPARE(h1->geometryTwips(), QRect(11160, 780, 4200, 3150));
    QCOMPARE(h1->toolTip(), QStringLiteral("点击图片 -- 全图放大并置前显示！"));
    QVERIFY(!shown(w, "dcButTuDa") && !shown(w, "dcButTu00"));
    QCOMPARE(w.zoomLevel(), 0);
    QCOMPARE(zoom->text(), QStringLiteral("大图"));
}

void TestStudyWindow::f12WithoutAnEnlargedPicture()
{
    FrmXueXi w;
    jumpTo(w, Base + "14");
    auto *zoom = child<QPushButton>(w, "dcButTuDa");
    // Without an enlarged picture, F12 still steps the level (0, 2, 5) and the hidden caption, but
    // the picture keeps its place.
    w.Form_KeyDown(Qt::Key_F12, Qt::NoModifier);
    w.Form_KeyDown(Qt::Key_F12, Qt::NoModifier);
    QCOMPARE(w.zoomLevel(), 5);
    QCOMPARE(zoom->text(), QStringLiteral("X 4"));
    QVERIFY(zoom->isHidden());
    QCOMPARE(w.host(1)->geometryTwips(), QRect(11160, 780, 4200, 3150));
    // Enlarging resets the caption to 大图 and places the picture on the full area, whatever level
    // F12 had reached.
    w.ShockwaveFlash1_GotFocus();
    QCOMPARE(zoom->text(), QStringLiteral("大图"));
    QCOMPARE(w.host(1)->geometryTwips(), QRect(0, -240, 15300, 11475));
}

void TestStudyWindow::restoreBringsBothBackAndKeepsTheAnswerOnTop()
{
    FrmXueXi w;
    jumpTo(w, Base + "14");
    click(w, "LabA"); // judged: picture 2 and the worked answer shown
    QVERIFY(!w.host(2)->isHidden());
    w.ShockwaveFlash2_GotFocus();
    QCOMPARE(w.host(2)->geometryTwips(), QRect(0, -240, 15300, 11475));
    w.ShockwaveFlash1_GotFocus();
    // One restore click puts both enlarged pictures back in their column places: picture 1 at y
    // 780 and picture 2 at y 5060.
    click(w, "dcButTu00");
    QCOMPARE(w.host(1)->geometryTwips(), QRect(11160, 780, 4200, 3150));
    QCOMPARE(w.host(2)->geometryTwips(), QRect(11160, 5060, 4200, 3150));
    // The worked answer lies over the pictures: it comes after them among the window's children.
    const QObjectList kids = w.children();
    QVERIFY(kids.indexOf(child(w, "RichTextBox7")) > kids.indexOf(w.host(1)));
    QVERIFY(kids.indexOf(child(w, "RichTextBox7")) > kids.indexOf(w.host(2)));
}

void TestStudyWindow::pictureThatCannotBeExtracted()
{
    const QString id = Base + "22";
    // A null 位图 makes extraction fail: a message naming the question appears, and picture 1's host
    // is shown but empty.
    QVERIFY(fx->exec("update \"总题库\" set \"位图\" = null where \"发表号\" = ?", {id}));
    QVERIFY(fx->exec("update \"总题库\" set \"图片\" = '../x' where \"发表号\" = ?", {Base + "14"}));
    FrmXueXi w;
    jumpTo(w, id);
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("从数据库中提取图片文件时出现错误：") + id);
    QVERIFY(!w.host(1)->isHidden());
    QCOMPARE(w.host(1)->state(), PictureHost::State::Empty);
    // A type that may not name a file is never used in a path.
    jumpTo(w, Base + "14");
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("从数据库中提取图片文件时出现错误：") + Base + "14");
    // A png picture goes to TempTu01 + ".png", so a type of "../x" joined in the same way would
    // give TempTu01 + "./x"; the test expects no such file.
    QVERIFY(!QFile::exists(TempTu01 + "./x"));
}

void TestStudyWindow::editButtonAndIdentifiers()
{
    QString openedOn;
    // The hook records CanFaBiaoHao when the edit button calls it; editButtonAndIdentifiers checks
    // CanFaBiaoHao itself after the click.
    FrmXueXi::openQuestionEditor = [&](QWidget *) { openedOn = CanFaBiaoHao; };
    QVERIFY(fx->exec("update \"总题库\" set \"用户号\" = 'someone' where \"发表号\" = ?", {Base + "02"}));
    struct Case {
        QString user;
        int level;
        bool editOwn, editOther, identifiers;
    };
    // Each case gives user, level, edit on their own question 01, edit on question 02 (owned by
    // someone), and identifiers. In these cases the sample's own user edits others' questions only
    // from level 1 and sees identifiers only at level 8. Of the other two users, the one at level
    // 0 may edit neither question; both always see the identifiers.
    const QList<Case> cases = {{"单机用户", 0, true, false, false}, {"单机用户", 1, true, true, false},
                               {"单机用户", 7, true, true, false},  {"单机用户", 8, true, true, true},
                               {"Hwo", 0, false, false, true},      {"Ulf", 1, true, true, true}};
    for (const Case &c : cases) {
        UserRec.用户号 = c.user;
        UserRec.信誉度 = c.level;
        FrmXueXi w;
        QCOMPARE(shown(w, "dcButEdit"), c.editOwn);
        QCOMPARE(shown(w, "lblLabels(9)"), c.identifiers);
        QCOMPARE(shown(w, "lblLabels(0)"), c.identifiers);
        w.cmdNext_Click();
        QCOMPARE(shown(w, "dcButEdit"), c.editOther);
        QCOMPARE(shown(w, "lblLabels(10)"), c.identifiers);
        if (c.identifiers) {
            QCOMPARE(text(w, "lblLabels(9)"), Base + "02");
            QCOMPARE(text(w, "lblLabels(10)"), QStringLiteral("单机用户202612010900"));
            QCOMPARE(text(w, "lblLabels(0)"), QStringLiteral("someone"));
        }
    }
    // The edit button hands the question over and closes the study.
    UserRec.用户号 = QStringLiteral("单机用户");
    UserRec.信誉度 = 1;
    FrmXueXi w;
    w.show();
    w.cmdNext_Click();
    click(w, "dcButEdit");
    QCOMPARE(CanFaBiaoHao, Base + "02");
    QVERIFY(w.editRequested());
    QVERIFY(!w.isVisible());
}

// Opening reads one row and each move to an unread question one more; going back to position 1
// reads none, so the total is 3.
void TestStudyWindow::readsOneQuestionAtATime()
{
    FrmXueXi w;
    QCOMPARE(w.recordCount(), 30);
    QCOMPARE(w.rowsRead(), 1);
    w.cmdNext_Click();
    w.cmdNext_Click();
    w.cmdFirst_Click();
    QCOMPARE(w.rowsRead(), 3);
}

void TestStudyWindow::errorsAreReported()
{
    // A question that has gone from the bank: the move reports it and the window stays open.
    FrmXueXi w;
    // The row for position 2 is deleted after the window has counted 30 questions.
    QVERIFY(fx->exec("delete from \"总题库\" where \"发表号\" = ?", {Base + "02"}));
    w.cmdNext_Click();
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QVERIFY(doubles->prompter.lastText().contains(Base + "02"));
    // The failed move still advanced the position, so the next Next reaches 03 and shows its text.
    w.cmdNext_Click();
    QCOMPARE(w.currentId(), Base + "03");
    QVERIFY(!child<RichTextBox>(w, "RichTextBox1")->text().isEmpty());

    // A statement that cannot run: a message, and the window does not count as loaded.
    doubles->prompter.clear();
    // A statement naming no real table fails while the window is built: loaded() is false and
    // exactly one error message is shown.
    XueXiSql = {QStringLiteral("Select nothing from nowhere"), {}};
    FrmXueXi broken;
    QVERIFY(!broken.loaded());
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QVERIFY(doubles->prompter.lastText().startsWith(QStringLiteral("打开学习记录时出现错误：")));
}

// The window reuses its boxes: a plain question after a formatted one shows as in a new box, and so does the
// formatted one after it.
void TestStudyWindow::plainQuestionAfterAFormattedOne()
{
    const QString plain = QStringLiteral("第二题只有普通文字");
    // Question 01's text and option E get formatted RTF, and question 02's get plain text, so both
    // boxes switch between formatted and plain content.
    QVERIFY(fx->exec("update \"总题库\" set \"问题\" = ?, \"选E\" = ? where \"发表号\" = ?",
                     {TestSupport::FormattedRtf, TestSupport::FormattedRtf, Base + "01"}));
    QVERIFY(
        fx->exec("update \"总题库\" set \"问题\" = ?, \"选E\" = ? where \"发表号\" = ?", {plain, plain, Base + "02"}));
    FrmXueXi w;
    w.show();
    auto *question = child<RichTextBox>(w, "RichTextBox1");
    auto *optionE = child<RichTextBox>(w, "RichTextBox6");
    QCOMPARE(TestSupport::unlikeANewBox(question, TestSupport::FormattedRtf), QString());
    click(w, "cmdNext");
    QCOMPARE(w.currentId(), Base + "02");
    QCOMPARE(TestSupport::unlikeANewBox(question, plain), QString());
    QCOMPARE(TestSupport::unlikeANewBox(optionE, plain), QString());
    click(w, "cmdPrevious");
    QCOMPARE(w.currentId(), Base + "01");
    QCOMPARE(TestSupport::unlikeANewBox(question, TestSupport::FormattedRtf), QString());
}

// A question whose format changes every character or two shows its head first; left at once, the rest never lands on
// the next question, and back on it, it is read whole.
void TestStudyWindow::aQuestionOfManyRunsLeftAtOnce()
{
    const QString many = TestSupport::manyRunsRtf();
    const QString plain = QStringLiteral("第二题只有普通文字");
    QVERIFY(fx->exec("update \"总题库\" set \"问题\" = ? where \"发表号\" = ?", {many, Base + "01"}));
    QVERIFY(fx->exec("update \"总题库\" set \"问题\" = ? where \"发表号\" = ?", {plain, Base + "02"}));
    FrmXueXi w;
    w.show();
    auto *question = child<RichTextBox>(w, "RichTextBox1");
    // Just after the window is shown, only the head of the many-run text has been read, and the
    // rest is still being read.
    QVERIFY(question->readingRest());
    click(w, "cmdNext");
    QCOMPARE(w.currentId(), Base + "02");
    // The 300 ms wait gives any leftover reading time to land; the box must still hold only
    // question 02's plain text.
    QTest::qWait(300);
    QCOMPARE(TestSupport::unlikeANewBox(question, plain), QString());
    click(w, "cmdPrevious");
    QCOMPARE(w.currentId(), Base + "01");
    // Back on question 01 the text is read again in full, with up to 60 s allowed before it is
    // compared with the whole RTF.
    QVERIFY(QTest::qWaitFor([question] { return !question->readingRest(); }, 60'000));
    QCOMPARE(TestSupport::unlikeANewBox(question, many), QString());
}

QTEST_MAIN(TestStudyWindow)
#include "tst_studywindow.moc"
