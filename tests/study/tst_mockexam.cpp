// Drawing, clearing and keeping a mock exam, and the launcher's mock-test button.
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/db/LocalDb.h"
#include "core/VdqMain.h"
#include "study/FrmKaoShi.h"
#include "study/MockExam.h"
#include "study/StudyCommands.h"
#include "study/StudyQuery.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace VdqMain;

namespace {
const QString SamplePaper = QStringLiteral("单机用户202612010900");
const QString KeptQuestion =
    QStringLiteral("本机数据库中，有上次留下的模拟考题。\r\n\r\n点击【是】，保留原有考题，继续进行模拟考试；\r\n\r\n"
                   "点击【否】，删除原有模拟考题，新建一套模拟考试题。");
const QString NothingToDraw =
    QStringLiteral("按你设定的用户参数，本地数据库中无对应考试数据，请重新设置你的选择范围！");
} // namespace

// Each test gets a fresh fixture and fresh doubles from init, so rows, users and scripted answers
// written by one test never reach the next.
class TestMockExam : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countIsClamped_data();
    void countIsClamped();
    void drawnRowsAndState();
    void eachDrawReshuffles();
    void otherUsersRowsSurvive();
    void emptySelectionLeavesAnEmptySetInProgress();
    void failedDrawKeepsTheOldSet();
    void clearAndSetState();
    void buttonDrawsWithoutAskingWhenNothingIsKept();
    void buttonYesKeepsTheSetInItsState();
    void buttonNoDeletesBeforeDrawing();
    void buttonReportsAFailedDraw();
    void buttonEditHandsTheQuestionToTheEditor();

private:
    // Adds batches of 30 copies of the sample questions to the sample paper.
    void addCopies(int batches);
    // An empty argument counts the current UserRec user's rows, so another user's set can be
    // checked without touching UserRec.
    int rows(const QString &user = QString());
    // Reads back the current user's set in 主键 order, which is the order the rows were inserted and
    // so the order of drawing.
    QStringList drawnIds();
    // Writes rows straight into 考题库, without the draw, so a test can start from a set that is
    // already there; the first n questions by 排序 are taken, with fixed placeholder values in the
    // other columns.
    void keepSetOf(const QString &user, int n);
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

// The fixture is created before StartUp, and QVERIFY stops init if either fails. The command table
// is emptied before registerStudyCommands so that dcBut模拟测试 is registered exactly once per test.
void TestMockExam::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    FrmLogin::commands.clear();
    registerStudyCommands();
    FrmKaoShi::openQuestionEditor = nullptr;
}

// Releases in the reverse order of init: the fixture goes before the doubles it was created after.
void TestMockExam::cleanup()
{
    FrmKaoShi::openQuestionEditor = nullptr;
    FrmLogin::commands.clear();
    fx.reset();
    doubles.reset();
}

// The recursive CTE yields i = 1..batches and is cross-joined with every row whose 发表号 starts with
// the sample prefix, so each batch adds one copy of each such row. The 'C' || i || '-' prefix
// keeps copied IDs unique, and copies never match the prefix again. Answer counters and 随机数 start
// at 0. Example: batches 4 with the 30 sample rows adds 120 rows, 150 in all.
void TestMockExam::addCopies(int batches)
{
    QVERIFY(fx->exec(
        "with recursive k(i) as (select 1 union all select i + 1 from k where i < ?) "
        "insert into \"总题库\" (\"发表号\", \"用户号\", \"试卷号\", \"性质\", \"答案\", \"得分数\", \"问题\", "
        "\"答题秒数\", \"答题数\", \"答对数\", \"随机数\") "
        "select 'C' || k.i || '-' || \"发表号\", \"用户号\", \"试卷号\", \"性质\", \"答案\", \"得分数\", "
        "\"问题\", \"答题秒数\", 0, 0, 0 from k, \"总题库\" where \"发表号\" like '单机用户%'",
        {batches}));
}

int TestMockExam::rows(const QString &user)
{
    return fx->value("select count(*) from \"考题库\" where \"考试人\" = ?", {user.isEmpty() ? UserRec.用户号 : user})
        .toInt();
}

QStringList TestMockExam::drawnIds()
{
    LocalDb db;
    QSqlQuery q = db.run("select \"发表号\" from \"考题库\" where \"考试人\" = ? order by \"主键\"", {UserRec.用户号});
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

// A set of another user (or of the current one) written directly.
void TestMockExam::keepSetOf(const QString &user, int n)
{
    QVERIFY(fx->exec("insert into \"考题库\" (\"考类\", \"考试人\", \"发表号\", \"性质\", \"考试回答\", \"标记人\") "
                     "select '无', ?, \"发表号\", \"性质\", '', '' from \"总题库\" order by \"排序\" limit ?",
                     {user, n}));
}

// Worked rows: with 4 batches, 150 questions are available, so a count of 10 is raised to 30, 200
// is cut to 120, and 45 stays. With 5 removed, only 25 are available, so both 120 and 10 give all
// 25; the lower bound of 30 does not apply when fewer questions exist.
void TestMockExam::countIsClamped_data()
{
    QTest::addColumn<int>("batches"); // extra questions, 30 each, beside the 30 of the sample
    QTest::addColumn<int>("removed"); // sample questions taken out of the selection
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("drawn");
    QTest::newRow("10 becomes 30") << 4 << 0 << 10 << 30;
    QTest::newRow("200 becomes 120") << 4 << 0 << 200 << 120;
    QTest::newRow("45 stays 45") << 4 << 0 << 45 << 45;
    QTest::newRow("25 available") << 0 << 5 << 120 << 25;
    QTest::newRow("25 available, count 10") << 0 << 5 << 10 << 25;
}

void TestMockExam::countIsClamped()
{
    QFETCH(int, batches);
    QFETCH(int, removed);
    QFETCH(int, count);
    QFETCH(int, drawn);
    if (batches)
        addCopies(batches);
    if (removed)
        QVERIFY(fx->exec("update \"总题库\" set \"试卷号\" = 'elsewhere' where \"排序\" > ? and \"试卷号\" = ?",
                         {30 - removed, SamplePaper}));
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), count));
    QCOMPARE(rows(), drawn);
    const QStringList ids = drawnIds();
    // A set the same size as the row count shows that no question was drawn twice.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), drawn);
    // Every drawn question is one of the selection.
    QCOMPARE(fx->value("select count(*) from \"考题库\" k join \"总题库\" t on t.\"发表号\" = k.\"发表号\" "
                       "where k.\"考试人\" = ? and t.\"试卷号\" = ?",
                       {UserRec.用户号, SamplePaper})
                 .toInt(),
             drawn);
}

void TestMockExam::drawnRowsAndState()
{
    addCopies(2);
    // Clears the stored state and sets used minutes to 17, both in the table and in UserRec, so
    // the test can see the draw reset both places.
    QVERIFY(fx->exec("update \"用户表\" set \"已用分钟\" = 17, \"考题号\" = ''"));
    UserRec.已用分钟 = 17;
    // A fixed clock makes the 考试时间 written into each new row comparable as an exact string.
    doubles->clock.current = QDateTime(QDate(2026, 12, 14), QTime(10, 5, 9));
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 40));
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));
    QCOMPARE(UserRec.已用分钟, 0);
    QCOMPARE(
        fx->value("select \"考题号\" || '/' || \"已用分钟\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号})
            .toString(),
        QStringLiteral("已开始考试/0"));
    // The copied columns and the fixed values of a new row.
    QCOMPARE(
        fx->value("select count(*) from \"考题库\" k join \"总题库\" t on t.\"发表号\" = k.\"发表号\" "
                  "where k.\"考试人\" = ? and k.\"考类\" = '无' and k.\"性质\" = t.\"性质\" "
                  "and k.\"正确答案\" = t.\"答案\" and k.\"答题秒数\" = t.\"答题秒数\" and k.\"得分数\" = t.\"得分数\" "
                  "and k.\"考试回答\" = '' and k.\"考试得分\" = 0 and k.\"考试时间\" = '2026-12-14 10:05:09' "
                  "and k.\"标记人\" = '' and k.\"附加\" = ''",
                  {UserRec.用户号})
            .toInt(),
        40);
    // 主键 follows the drawn order: the new random numbers ascending.
    LocalDb db;
    QSqlQuery q = db.run("select t.\"随机数\" from \"考题库\" k join \"总题库\" t on t.\"发表号\" = k.\"发表号\" "
                         "where k.\"考试人\" = ? order by k.\"主键\"",
                         {UserRec.用户号});
    // Each draw stores fresh 随机数 values in 总题库. Read in 主键 order, the drawn rows' values must
    // never decrease.
    double last = -1;
    int n = 0;
    while (q.next()) {
        QVERIFY(q.value(0).toDouble() >= last);
        last = q.value(0).toDouble();
        ++n;
    }
    QCOMPARE(n, 40);
    // They are the smallest random numbers of the selection.
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"试卷号\" = ? and \"随机数\" < ?", {SamplePaper, last})
                 .toInt(),
             39);
}

// With 150 questions available, two draws of 30 are expected to differ in content or order.
void TestMockExam::eachDrawReshuffles()
{
    addCopies(4);
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    const QStringList first = drawnIds();
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    const QStringList second = drawnIds();
    QCOMPARE(second.size(), 30);
    QVERIFY(first != second);
    QCOMPARE(rows(), 30); // the old set was replaced, not added to
}

// Another user's 7 rows must survive a draw, a clear and a second draw; each of these touches only
// the current user's rows.
void TestMockExam::otherUsersRowsSurvive()
{
    keepSetOf(QStringLiteral("Ulf"), 7);
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    QVERIFY(VdqLocal::ClearMockExam());
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    QCOMPARE(rows(QStringLiteral("Ulf")), 7);
    QCOMPARE(rows(), 30);
}

// The user has 5 kept rows, and then the selection is emptied. The draw still returns true,
// removes the old rows and marks the exam as started with zero rows.
void TestMockExam::emptySelectionLeavesAnEmptySetInProgress()
{
    keepSetOf(UserRec.用户号, 5);
    UserRec.试卷号 = QStringLiteral("no such paper");
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    QCOMPARE(rows(), 0);
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));
    QCOMPARE(fx->value("select \"考题号\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号}).toString(),
             QStringLiteral("已开始考试"));
}

// A trigger aborts every insert into 考题库, so the draw fails. The return is false, and the 5 old
// rows, the stored state and the minutes (both stored and in UserRec) stay as they were.
void TestMockExam::failedDrawKeepsTheOldSet()
{
    keepSetOf(UserRec.用户号, 5);
    QVERIFY(fx->exec("update \"用户表\" set \"已用分钟\" = 12, \"考题号\" = '已开始考试'"));
    UserRec.已用分钟 = 12;
    UserRec.考题号 = QStringLiteral("已开始考试");
    QVERIFY(fx->exec("create trigger refuse before insert on \"考题库\" begin select raise(abort, 'refused'); end"));
    QVERIFY(!VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    QCOMPARE(rows(), 5);
    QCOMPARE(
        fx->value("select \"考题号\" || '/' || \"已用分钟\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号})
            .toString(),
        QStringLiteral("已开始考试/12"));
    QCOMPARE(UserRec.已用分钟, 12);
}

// The clear removes only the current user's rows. It sets the state and zeroes the minutes both in
// UserRec and in 用户表.
void TestMockExam::clearAndSetState()
{
    keepSetOf(UserRec.用户号, 5);
    keepSetOf(QStringLiteral("Hwo"), 3);
    UserRec.已用分钟 = 9;
    QVERIFY(VdqLocal::ClearMockExam());
    QCOMPARE(rows(), 0);
    QCOMPARE(rows(QStringLiteral("Hwo")), 3);
    QCOMPARE(UserRec.考题号, QStringLiteral("没有模拟试题"));
    QCOMPARE(UserRec.已用分钟, 0);
    QCOMPARE(
        fx->value("select \"考题号\" || '/' || \"已用分钟\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号})
            .toString(),
        QStringLiteral("没有模拟试题/0"));

    // A value with quotes is stored as it stands.
    QVERIFY(VdqLocal::SetExamState(QStringLiteral("x'); drop table \"考题库\"; --")));
    // A value containing quotes and SQL text comes back exactly as it was passed.
    QCOMPARE(fx->value("select \"考题号\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号}).toString(),
             QStringLiteral("x'); drop table \"考题库\"; --"));
    // An empty QString is stored as an empty text rather than as Null, and UserRec follows it.
    QVERIFY(VdqLocal::SetExamState(QString()));
    QCOMPARE(fx->value("select typeof(\"考题号\") from \"用户表\" where \"用户号\" = ?", {UserRec.用户号}).toString(),
             QStringLiteral("text")); // an empty text, not Null
    QCOMPARE(fx->value("select \"考题号\" from \"用户表\" where \"用户号\" = ?", {UserRec.用户号}).toString(),
             QString());
    QCOMPARE(UserRec.考题号, QString());
}

// The runner's script receives the dialog that the launcher opened. It records whether that dialog
// is an FrmKaoShi in exam mode and how many rows it holds, using -1 for another type, and returns
// 0 as the dialog's result.
void TestMockExam::buttonDrawsWithoutAskingWhenNothingIsKept()
{
    FrmLogin launcher;
    bool examMode = false;
    int rowCount = 0;
    doubles->runner.script = [&](QDialog *d) {
        auto *w = qobject_cast<FrmKaoShi *>(d);
        examMode = w && w->examMode();
        rowCount = w ? w->rowCount() : -1;
        return 0;
    };
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    // With no kept rows, the launcher neither asks the keep question nor shows any other box
    // before drawing.
    QVERIFY(doubles->prompter.shown.isEmpty());
    QCOMPARE(doubles->runner.openedNames, QStringList{QStringLiteral("FrmKaoShi")});
    QVERIFY(examMode);
    QCOMPARE(rowCount, 30);
    QCOMPARE(rows(), 30);
}

void TestMockExam::buttonYesKeepsTheSetInItsState()
{
    QVERIFY(VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 30));
    const QStringList kept = drawnIds();
    // Handed in: the set opens for review.
    QVERIFY(VdqLocal::SetExamState(QString()));
    FrmLogin launcher;
    bool examMode = true;
    doubles->runner.script = [&](QDialog *d) {
        examMode = static_cast<FrmKaoShi *>(d)->examMode();
        return 0;
    };
    doubles->prompter.answers = {PromptAnswer::Yes};
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(doubles->prompter.shown.size(), 1);
    const PromptRequest &asked = doubles->prompter.shown[0];
    QCOMPARE(asked.text, KeptQuestion);
    QCOMPARE(asked.title, QStringLiteral("是否--继续上次的模拟考试？"));
    QCOMPARE(asked.buttons, PromptButtons::YesNo);
    QCOMPARE(asked.defaultButton, PromptAnswer::Yes);
    QCOMPARE(asked.icon, PromptIcon::None);
    // Yes kept the set: the window opened in review, and the drawn IDs and their order are
    // unchanged.
    QVERIFY(!examMode);
    QCOMPARE(drawnIds(), kept);

    // In progress: the clock goes on from the saved minutes.
    QVERIFY(VdqLocal::SetExamState(QStringLiteral("已开始考试")));
    // With the state back to started and 41 minutes used, the remaining label must show the exam
    // length minus the used minutes: 60 - 41 = 19.
    UserRec.已用分钟 = 41;
    QString remaining;
    doubles->runner.script = [&](QDialog *d) {
        examMode = static_cast<FrmKaoShi *>(d)->examMode();
        remaining = d->findChild<QLabel *>(QStringLiteral("labTime1"))->text();
        return 0;
    };
    doubles->prompter.answers = {PromptAnswer::Yes};
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QVERIFY(examMode);
    QCOMPARE(remaining, QStringLiteral("19"));
    QCOMPARE(drawnIds(), kept);
}

// The order matters here: No deletes the kept rows first, and only then does the draw find the
// selection empty. So no rows remain, the second box is NothingToDraw, and no window opens.
void TestMockExam::buttonNoDeletesBeforeDrawing()
{
    keepSetOf(UserRec.用户号, 5);
    UserRec.试卷号 = QStringLiteral("no such paper"); // the selection is now empty
    FrmLogin launcher;
    doubles->prompter.answers = {PromptAnswer::No};
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(rows(), 0);
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(doubles->prompter.shown[1].text, NothingToDraw);
    QCOMPARE(doubles->prompter.shown[1].title, programTitle());
    QCOMPARE(doubles->prompter.shown[1].buttons, PromptButtons::Ok);
    QVERIFY(doubles->runner.openedNames.isEmpty());

    // The next press finds no rows and draws again without asking.
    doubles->prompter.clear();
    // The kept rows are gone, so this press asks nothing. It draws again, still finds nothing, and
    // shows only the message.
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(doubles->prompter.lastText(), NothingToDraw);

    // With a selection again, No gives a new set and opens the window.
    UserRec.试卷号 = SamplePaper;
    // Rows are put back so that the keep question is asked again. With the selection restored, No
    // replaces them with a full draw of 30.
    keepSetOf(UserRec.用户号, 5);
    doubles->prompter.clear();
    doubles->prompter.answers = {PromptAnswer::No};
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(rows(), 30);
    QCOMPARE(doubles->runner.openedNames, QStringList{QStringLiteral("FrmKaoShi")});
}

void TestMockExam::buttonReportsAFailedDraw()
{
    keepSetOf(UserRec.用户号, 5);
    // The trigger makes the draw after No fail. The launcher reports it in a second box, opens no
    // window, and the 5 old rows remain.
    QVERIFY(fx->exec("create trigger refuse before insert on \"考题库\" begin select raise(abort, 'refused'); end"));
    FrmLogin launcher;
    doubles->prompter.answers = {PromptAnswer::No};
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(doubles->prompter.lastText(),
             QStringLiteral("新建模拟考题时出现错误，原有的模拟考题没有改变，请稍后再试！"));
    QVERIFY(doubles->runner.openedNames.isEmpty());
    QCOMPARE(rows(), 5);
}

void TestMockExam::buttonEditHandsTheQuestionToTheEditor()
{
    QStringList editorSaw;
    // The hook records the ID handed over in CanFaBiaoHao and how many windows the runner had
    // opened when the hook was called. Expecting 1 shows the editor is reached with the window's
    // shown question after that window was opened.
    FrmKaoShi::openQuestionEditor = [&](QWidget *) {
        editorSaw << CanFaBiaoHao << QString::number(doubles->runner.openedNames.size());
    };
    FrmLogin launcher;
    QString shownId;
    doubles->runner.script = [&](QDialog *d) {
        auto *w = static_cast<FrmKaoShi *>(d);
        shownId = w->currentId();
        auto *edit = w->findChild<QPushButton *>(QStringLiteral("dcButEdit"));
        // If the edit button is hidden, the script returns without clicking, and editorSaw stays
        // empty.
        if (edit->isHidden()) // the built-in user is the sample's author
            return 0;
        QTest::mouseClick(edit, Qt::LeftButton);
        return 0;
    };
    launcher.runCommand(QStringLiteral("dcBut模拟测试"));
    QCOMPARE(editorSaw, (QStringList{shownId, QStringLiteral("1")}));
    // Leaving by the edit button keeps the exam as it was.
    QCOMPARE(UserRec.考题号, QStringLiteral("已开始考试"));
    QCOMPARE(rows(), 30);
}

QTEST_MAIN(TestMockExam)
#include "tst_mockexam.moc"
