// The study selection, its orders, the random order's shuffle and the launcher's three study buttons.
#include "TestSupport.h"
#include "authoring/AuthoringCommands.h"
#include "core/FrmLogin.h"
#include "core/db/LocalDb.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "study/FrmXueXi.h"
#include "study/StudyCommands.h"
#include "study/StudyQuery.h"

#include <QPushButton>
#include <QTest>

using namespace VdqMain;

// Each test builds a fresh local database fixture and a set of test doubles in init. It then
// drives the study selection two ways: through the StudyQuery builders directly, and through the
// launcher's buttons. Tests share the global UserRec, so each sets the fields it relies on.
class TestStudyQuery : public QObject {
    Q_OBJECT
private slots:
    // Registering the study commands lets the launcher's study buttons reach the study window; the
    // launch tests depend on it.
    void init();
    void cleanup();
    void userWhere_data();
    void userWhere();
    void codesMatchByPrefixOnlyAsWritten();
    void orderClauses_data();
    void orderClauses();
    void hardestFirst();
    void randomOrderDiffersEachShuffleAndLeavesSequentialAlone();
    void shuffleRewritesOnlyTheSelection();
    void shuffleFailureChangesNothing();
    void buttonTitles_data();
    void buttonTitles();
    void emptySelectionNeverOpensTheWindow();
    void randomButtonShuffles();

private:
    // Builds the study query for the mode and reduces it to its key query. Returns the first
    // column of each row in the order the query gives.
    QStringList keysOf(const QString &mode);
    // Adds a question with the given codes to the bank.
    void addQuestion(const QString &id, const QString &position, const QString &stage, const QString &category);
    // Records what the launcher tried to open and which prompts it showed; recreated for every
    // test.
    std::unique_ptr<TestSupport::Doubles> doubles;
    // Holds the local database each test reads and changes; recreated for every test and released
    // in cleanup.
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestStudyQuery::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    // If the fixture could not be built, its error is the failure message and the test function
    // does not run.
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    registerStudyCommands();
}

void TestStudyQuery::cleanup()
{
    // Clears the registered commands, including the authoring commands one test adds, so none
    // carry into the next test's registration.
    FrmLogin::commands.clear();
    // The fixture goes before the doubles, the reverse of the order init made them.
    fx.reset();
    doubles.reset();
}

QStringList TestStudyQuery::keysOf(const QString &mode)
{
    const BoundQuery q = StudyQuery::KeyQueryOf(StudyQuery::BuildStudyQuery(mode));
    LocalDb db;
    bool ok = false;
    QSqlQuery rs = db.run(q.sql, q.values, &ok);
    QStringList ids;
    // A query that fails to run yields an empty list rather than a test failure, so the caller's
    // size or content check reports it.
    while (ok && rs.next())
        ids << rs.value(0).toString();
    return ids;
}

void TestStudyQuery::addQuestion(const QString &id, const QString &position, const QString &stage,
                                 const QString &category)
{
    // Paper 'other' keeps the question out of paper selections, so only the code filters can pick
    // it. A failed insert is recorded, but the calling test keeps running.
    QVERIFY(fx->exec(
        QStringLiteral("insert into \"总题库\" (\"发表号\", \"试卷号\", \"位置\", \"阶段\", \"类别\", \"性质\") "
                       "values (?, 'other', ?, ?, ?, '2')"),
        {id, position, stage, category}));
}

// Each row sets the four user fields and gives the exact WHERE text and bound values expected.
void TestStudyQuery::userWhere_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    // Each code is compared as a prefix as long as the value itself, so it binds twice. For
    // example, position "01" binds "01", "01".
    const QString pos = QStringLiteral("substr(\"位置\", 1, length(?)) = ?");
    const QString stage = QStringLiteral("substr(\"阶段\", 1, length(?)) = ?");
    const QString cat = QStringLiteral("substr(\"类别\", 1, length(?)) = ?");
    // With a paper set, the three codes are ignored and only the paper is bound.
    QTest::newRow("paper wins over the codes") << "P1"
                                               << "01"
                                               << "1"
                                               << "3"
                                               << " Where ( \"试卷号\" = ? ) " << QVariantList{"P1"};
    // A stage of one blank is treated as unset; position and category join with "and" in that
    // order.
    QTest::newRow("position and category, stage blank")
        << ""
        << "01"
        << " "
        << "3"
        << " Where ( " + pos + " and " + cat + " ) " << QVariantList{"01", "01", "3", "3"};
    // A paper of one blank does not count as a paper, so the stage filter applies.
    QTest::newRow("a paper of one blank is no paper") << " "
                                                      << ""
                                                      << "2"
                                                      << ""
                                                      << " Where ( " + stage + " ) " << QVariantList{"2", "2"};
    // Nothing set gives an empty clause with no values, which selects the whole bank.
    QTest::newRow("nothing set: the whole bank") << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "" << QVariantList{};
    // The quoted text is only a bound value; the SQL text is the same as for any paper.
    QTest::newRow("a quote is only a value") << "x' or '1'='1"
                                             << ""
                                             << ""
                                             << ""
                                             << " Where ( \"试卷号\" = ? ) " << QVariantList{"x' or '1'='1"};
}

// BuildUserWhere reads the global UserRec, so the fetched values are written there first.
void TestStudyQuery::userWhere()
{
    QFETCH(QString, paper);
    QFETCH(QString, position);
    QFETCH(QString, stage);
    QFETCH(QString, category);
    UserRec.试卷号 = paper;
    UserRec.位置 = position;
    UserRec.阶段 = stage;
    UserRec.类别 = category;
    const BoundQuery w = StudyQuery::BuildUserWhere();
    QTEST(w.sql, "sql");
    QTEST(w.values, "values");
}

// Shows that codes match as literal, case-sensitive prefixes: % and _ are not wildcards.
void TestStudyQuery::codesMatchByPrefixOnlyAsWritten()
{
    addQuestion("q-percent", "0%", "1", "77");
    addQuestion("q-under", "0_1", "1", "77");
    addQuestion("q-plain", "001", "1", "77");
    addQuestion("q-lower", "a1", "1", "77");
    addQuestion("q-upper", "A1", "1", "77");
    UserRec.试卷号.clear();
    // Category "77" limits the selection to the five questions added here.
    UserRec.类别 = "77";
    const QList<QPair<QString, QStringList>> cases = {
        {"0%", {"q-percent"}}, {"0_", {"q-under"}}, {"0", {"q-percent", "q-under", "q-plain"}}, {"A", {"q-upper"}}};
    // "0%" and "0_" each match one question, and "0" matches all three that start with 0. "A"
    // matches "A1" but not "a1".
    for (const auto &[code, expected] : cases) {
        UserRec.位置 = code;
        QStringList got = keysOf("用户");
        got.sort();
        QStringList want = expected;
        want.sort();
        QCOMPARE(got, want);
        // The 顺序 mode counts exactly the rows the 用户 mode lists, so the order mode does not change
        // which rows are selected.
        QCOMPARE(VdqLocal::CountQuery(StudyQuery::BuildStudyQuery("顺序")), int(want.size()));
    }
}

// Modes are given by name or by code; a code with no clause, an unknown code, or a name with a
// leading blank gives no clause.
void TestStudyQuery::orderClauses_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("clause");
    QTest::newRow("----") << "----"
                          << "";
    QTest::newRow("0") << "0"
                       << "";
    QTest::newRow("顺序") << "顺序"
                          << " Order by \"排序\", \"发表号\" Asc ";
    QTest::newRow("1") << "1"
                       << " Order by \"排序\", \"发表号\" Asc ";
    QTest::newRow("题型") << "题型"
                          << " Order by \"性质\", \"排序\" Asc ";
    QTest::newRow("难点") << "难点"
                          << " Order by \"答对数\" Asc, \"答题数\" Desc ";
    QTest::newRow("4") << "4"
                       << " Order by \"答题数\", \"答对数\" Asc ";
    QTest::newRow("用户") << "用户"
                          << " Order by \"发表号\" Asc ";
    QTest::newRow("随机") << "随机"
                          << " Order by \"随机数\" Asc ";
    QTest::newRow("7") << "7"
                       << " Order by random() ";
    QTest::newRow("unknown") << "8"
                             << "";
    // The mode is compared exactly: a leading blank makes it unknown.
    QTest::newRow("case and blanks count") << " 顺序"
                                           << "";
}

void TestStudyQuery::orderClauses()
{
    QFETCH(QString, mode);
    QTEST(StudyQuery::BuildStudyOrder(mode), "clause");
    // Every clause runs on the bank.
    UserRec.试卷号.clear();
    // With no paper, all 30 fixture questions are counted under every mode. This shows that each
    // clause is valid SQL and leaves the selection alone.
    QCOMPARE(VdqLocal::CountQuery(StudyQuery::BuildStudyQuery(mode)), 30);
}

// Orders by correct answers ascending, then by answers given descending. The 25 rows not updated
// here sit between the zero-correct rows and the one-correct rows. Trace: 03 (5,0) and 04 (2,0)
// come first. Then come 12 (4,1) and 10 (1,1), and 11 (9,3) comes last.
void TestStudyQuery::hardestFirst()
{
    const QString base = QStringLiteral("单机用户20261201J0");
    const QList<std::tuple<QString, int, int>> counts = {
        {"03", 5, 0}, {"04", 2, 0}, {"10", 1, 1}, {"11", 9, 3}, {"12", 4, 1}};
    for (const auto &[id, answered, right] : counts)
        QVERIFY(fx->exec("update \"总题库\" set \"答题数\" = ?, \"答对数\" = ? where \"发表号\" = ?",
                         {answered, right, base + id}));
    const QStringList ids = keysOf("难点");
    QCOMPARE(ids.size(), 30);
    // No correct answer: the most often answered first, the never answered after them.
    QCOMPARE(ids.mid(0, 2), (QStringList{base + "03", base + "04"}));
    QVERIFY(!ids.mid(2, 25).contains(base + "10"));
    // One correct answer each: the one answered more often first; three correct answers last.
    QCOMPARE(ids.mid(27), (QStringList{base + "12", base + "10", base + "11"}));
}

void TestStudyQuery::randomOrderDiffersEachShuffleAndLeavesSequentialAlone()
{
    // Taken before any shuffle, to show that shuffling leaves the sequential order unchanged.
    const QStringList sequential = keysOf("顺序");
    const BoundQuery where = StudyQuery::BuildUserWhere();
    // ShuffleQuestions returns the number of rows it renumbered: 30 for the whole default
    // selection.
    QCOMPARE(StudyQuery::ShuffleQuestions(where), 30);
    const QStringList first = keysOf("随机");
    QCOMPARE(StudyQuery::ShuffleQuestions(where), 30);
    const QStringList second = keysOf("随机");
    QCOMPARE(first.size(), 30);
    // Two shuffles of 30 rows are expected to differ, both from each other and from the sequential
    // order.
    QVERIFY(first != second);
    QVERIFY(first != sequential);
    QCOMPARE(keysOf("顺序"), sequential);
    // Every row gets its own value, and every value lies in [0, 1).
    QCOMPARE(fx->value("select count(distinct \"随机数\") from \"总题库\"").toInt(), 30);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"随机数\" < 0 or \"随机数\" >= 1").toInt(), 0);
}

// A question outside the default paper must keep its random value while the selection is
// renumbered.
void TestStudyQuery::shuffleRewritesOnlyTheSelection()
{
    addQuestion("outside", "00", "1", "0101");
    QVERIFY(fx->exec("update \"总题库\" set \"随机数\" = 7"));
    QCOMPARE(StudyQuery::ShuffleQuestions(StudyQuery::BuildUserWhere()), 30); // the default paper
    QCOMPARE(fx->value("select \"随机数\" from \"总题库\" where \"发表号\" = 'outside'").toDouble(), 7.0);
    // Only the outside row is still 7, so all 30 selected rows were rewritten.
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"随机数\" = 7").toInt(), 1);
    UserRec.试卷号 = "no such paper";
    // A selection with no rows renumbers nothing and returns 0.
    QCOMPARE(StudyQuery::ShuffleQuestions(StudyQuery::BuildUserWhere()), 0);
}

void TestStudyQuery::shuffleFailureChangesNothing()
{
    QVERIFY(fx->exec("update \"总题库\" set \"随机数\" = 7"));
    // A row in the middle of the selection refuses the write: the rows before it are not left renumbered.
    QVERIFY(fx->exec("create trigger refuse before update of \"随机数\" on \"总题库\" "
                     "when old.\"发表号\" = '单机用户20261201J020' begin select raise(abort, 'refused'); end"));
    // A refused write makes the result -1. The count of 30 that follows shows that rows written
    // before the refusal were rolled back.
    QCOMPARE(StudyQuery::ShuffleQuestions(StudyQuery::BuildUserWhere()), -1);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"随机数\" = 7").toInt(), 30);
    // A WHERE text that cannot run also returns -1.
    QCOMPARE(StudyQuery::ShuffleQuestions({" where no_such_column = 1", {}}), -1);
}

// The title is the mode's name and a separator, then the paper's name, the whole-bank text, or the
// named stage and category joined by " + ".
void TestStudyQuery::buttonTitles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("title");
    QTest::newRow("default paper") << "dcBut顺序学习"
                                   << "单机用户202612010900"
                                   << "99"
                                   << ""
                                   << ""
                                   << "顺序学习  ---  计算机与常识综合练习（示例试卷）";
    QTest::newRow("whole bank") << "dcBut顺序学习"
                                << ""
                                << ""
                                << ""
                                << ""
                                << "顺序学习  ---  综合学习本地数据库中的所有试题";
    QTest::newRow("position is never named") << "dcBut难点学习"
                                             << ""
                                             << "00"
                                             << ""
                                             << "01"
                                             << "难点学习  ---  专业类别为：[计算机]";
    QTest::newRow("stage and category") << "dcBut随机学习"
                                        << ""
                                        << ""
                                        << "1"
                                        << "0101"
                                        << "随机学习  ---  学习阶段为：[初级] + 专业类别为：[计算机基础]";
    QTest::newRow("stage alone") << "dcBut顺序学习"
                                 << ""
                                 << ""
                                 << "1"
                                 << ""
                                 << "顺序学习  ---  学习阶段为：[初级]";
    QTest::newRow("a code no longer listed is left out") << "dcBut顺序学习"
                                                         << ""
                                                         << ""
                                                         << "1"
                                                         << "0"
                                                         << "顺序学习  ---  学习阶段为：[初级]";
}

void TestStudyQuery::buttonTitles()
{
    QFETCH(QString, button);
    QFETCH(QString, paper);
    UserRec.试卷号 = paper;
    QFETCH(QString, position);
    UserRec.位置 = position;
    QFETCH(QString, stage);
    UserRec.阶段 = stage;
    QFETCH(QString, category);
    UserRec.类别 = category;
    FrmLogin launcher;
    QString shownTitle;
    int shownCount = -1;
    // Runs in place of showing the study window, recording its title and record count as it opens.
    doubles->runner.script = [&](QDialog *d) {
        shownTitle = d->windowTitle();
        shownCount = static_cast<FrmXueXi *>(d)->recordCount();
        return 0;
    };
    launcher.button(button)->click();
    // Exactly one window is opened, and it is the study window.
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmXueXi"});
    // The click sets the global title and SQL that the window then uses.
    QTEST(XueXiBiaoTi, "title");
    QCOMPARE(shownTitle, XueXiBiaoTi);
    // The window's record count matches the count of the global query, and it is above zero, so
    // the empty-selection path was not taken.
    QCOMPARE(shownCount, VdqLocal::CountQuery(XueXiSql));
    QVERIFY(shownCount > 0);
    QVERIFY(doubles->prompter.shown.isEmpty());
}

// A selection without questions says so and opens the settings window in place of the study window.
void TestStudyQuery::emptySelectionNeverOpensTheWindow()
{
    registerAuthoringCommands(); // the settings window
    FrmLogin launcher;
    // The presses here are real mouse clicks, so the launcher is shown and exposed first.
    launcher.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launcher));
    // Clears the recorded prompts and opened windows so each press is checked on its own.
    auto press = [&](const QString &button) {
        doubles->prompter.clear();
        doubles->runner.openedNames.clear();
        QTest::mouseClick(launcher.button(button), Qt::LeftButton);
    };
    for (const char *const button : {"dcBut顺序学习", "dcBut难点学习", "dcBut随机学习"}) {
        UserRec.试卷号.clear();
        UserRec.类别 = "0109"; // no question has it
        press(button);
        QCOMPARE(doubles->prompter.shown.size(), 1);
        QCOMPARE(doubles->prompter.lastText(),
                 QStringLiteral("按你当前设定的选择条件，本地数据库中无对应记录，请重新设置你的选择条件！"));
        QCOMPARE(doubles->prompter.shown.last().icon, PromptIcon::None);
        QCOMPARE(doubles->prompter.shown.last().buttons, PromptButtons::Ok);
        // After the prompt, the settings window opens and the study window does not.
        QCOMPARE(doubles->runner.openedNames, QStringList{"FrmUserGL"});
    }
    // An empty bank with no codes set takes the same path as an empty selection.
    QVERIFY(fx->exec("delete from \"总题库\""));
    UserRec.类别.clear();
    press("dcBut顺序学习");
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmUserGL"});
}

void TestStudyQuery::randomButtonShuffles()
{
    // Zeroes every random value so the check after the click can tell whether a shuffle ran.
    QVERIFY(fx->exec("update \"总题库\" set \"随机数\" = 0"));
    FrmLogin launcher;
    QStringList firstIds;
    doubles->runner.script = [&](QDialog *d) {
        // Records the question the study window shows when it opens.
        firstIds << static_cast<FrmXueXi *>(d)->currentId();
        return 0;
    };
    launcher.button("dcBut随机学习")->click();
    // No value is left at 0, so the click renumbered the whole selection before opening the
    // window.
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"随机数\" = 0").toInt(), 0);
    QCOMPARE(firstIds.size(), 1);
    // The first question shown is the one with the lowest new random value, so the window uses the
    // random order after the shuffle.
    QCOMPARE(firstIds.first(), fx->value("select \"发表号\" from \"总题库\" order by \"随机数\" limit 1").toString());
}

// Creates the application object and runs every private slot as a test, with init before and
// cleanup after each one.
QTEST_MAIN(TestStudyQuery)
#include "tst_studyquery.moc"
