// The paper list driven headless: the grid, deleting with its confirmations, the default paper, the paper
// window in its three modes, and the launcher's 设定试卷 button.
#include "TestSupport.h"
#include "authoring/AuthoringCommands.h"
#include "authoring/FrmShiJuan.h"
#include "authoring/FrmShiJuanBiao.h"
#include "core/FrmLogin.h"
#include "core/VdqMain.h"
#include "widgets/parts/DataGrid.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace VdqMain;

namespace {
// 编号 of the paper that the local fixture already holds, with its 30 questions in 总题库. init puts a
// paper with 排序 0 ahead of it, so the sample shows in row 1.
const QString Sample = QStringLiteral("单机用户202612010900");
} // namespace

// Each slot starts with new doubles and a new fixture from init. Tests drive FrmShiJuanBiao either
// by calling its click handlers directly or by mouse clicks on the shown window.
class TestPaperList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsEveryPaperWithNames();
    void selectionEnablesTheCommands();
    void chosenRowIsTheRowCommandsActOn();
    void clickOnTheMarkedRowChoosesIt_data();
    void clickOnTheMarkedRowChoosesIt();
    void deletePaperWithQuestions();
    void deletePaperWithoutQuestions();
    void deleteStopsAtNo();
    void failedDeleteChangesNothing();
    void readOnlyDatabaseIsNamed();
    void lastPaperDeleted();
    void defaultPaper();
    void managePaperKeepsTheList();
    void addAndPageThrough();
    void movesToTheTopOnASmallScreen();
    void launcherRecountsBeforeTheList();

private:
    // When no control has the name, the name is logged and null is returned, so a failing test
    // shows which control it wanted.
    template <typename T = QWidget> T *child(QWidget &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    bool enabled(QWidget &w, const QString &name) { return child(w, name)->isEnabled(); }
    // Selects through the grid without a mouse event. It is used before the tests call the
    // handlers such as cmdDelete_Click themselves.
    void selectRow(FrmShiJuanBiao &w, int row) { w.grid()->selectRow(row); }
    // Reads the first value of the query as an int. It is used for count(*) and for single-column
    // selects.
    int rows(const char *sql) { return fx->value(QString::fromUtf8(sql)).toInt(); }
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

// The fixture is built after the doubles. cleanup releases them in the reverse order.
void TestPaperList::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    // StartUp must succeed before the extra rows below are added to the prepared database.
    QVERIFY(StartUp());
    // A second paper before the sample: its 位置 code has no list row, no questions.
    QVERIFY(
        fx->exec("insert into \"试卷库\" (\"排序\", \"编号\", \"名称\", \"用户号\", \"位置\", \"阶段\", \"类别\", "
                 "\"难度\", \"总题数\") values (0, 'Kim202612110800', '空试卷', 'Kim', '77', '2', '0301', '4', 0)"));
    // Mock-exam sets of two users.
    QVERIFY(fx->exec("insert into \"考题库\" (\"考试人\", \"发表号\") values ('单机用户', 'a'), ('Kim', 'b')"));
    // Every row of 用户表 is marked as in an exam, so that deletePaperWithQuestions can check that a
    // delete keeps this state.
    QVERIFY(fx->exec("update \"用户表\" set \"考题号\" = '已开始考试'"));
    // Both globals are cleared so that nothing left by an earlier test reaches the paper window.
    // addAndPageThrough and managePaperKeepsTheList check them afterwards.
    CanShiJuanID.clear();
    CanCaoZuo.clear();
}

void TestPaperList::cleanup()
{
    // launcherRecountsBeforeTheList registers the launcher's commands in this static table, so it
    // is emptied after every test.
    FrmLogin::commands.clear();
    fx.reset();
    doubles.reset();
}

void TestPaperList::listsEveryPaperWithNames()
{
    FrmShiJuanBiao w;
    QCOMPARE(w.windowTitle(), QStringLiteral("采用列表形式显示全部【本地试卷集】"));
    QCOMPARE(child<QLabel>(w, "LabBiaoTi")->text(), QStringLiteral("管 理 【 本 地 试 卷 集 】"));
    DataGrid *g = w.grid();
    // Two rows: the paper added in init and the sample.
    QCOMPARE(g->rowCount(), 2);
    const QStringList captions = {"排序",     "编号",     "试卷名称", "用户",     "位置",     "阶段",
                                  "类别",     "难度",     "知识题数", "判断题数", "单选题数", "多选题数",
                                  "填空题数", "解答题数", "总计题数", "未审题数", "信誉"};
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(g->caption(c), captions[c]);
    // Ordered by 排序; names of 位置, 阶段 and 类别, the 难度 code itself.
    QCOMPARE(g->text(0, 1), QStringLiteral("Kim202612110800"));
    // 位置 '77' has no name to show, so the cell is empty.
    QCOMPARE(g->text(0, 4), QString());
    // 阶段 '2' and 类别 '0301' are shown by their names, while 难度 '4' is shown as it is stored.
    QCOMPARE(g->text(0, 5), QStringLiteral("中级"));
    QCOMPARE(g->text(0, 6), QStringLiteral("算术与代数"));
    QCOMPARE(g->text(0, 7), QStringLiteral("4"));
    QCOMPARE(g->text(1, 1), Sample);
    QCOMPARE(g->text(1, 4), QStringLiteral("全国"));
    // Column 14 is 总计题数, which holds the sample's 30 questions.
    QCOMPARE(g->text(1, 14), QStringLiteral("30"));
    QCOMPARE(g->currentRow(), 0);
}

void TestPaperList::selectionEnablesTheCommands()
{
    FrmShiJuanBiao w;
    // Row 0 is current on opening, yet the three commands that act on one paper stay off until a
    // row is chosen.
    for (const char *name : {"cmdDelete", "Com单卷格式", "Com查看数据"})
        QVERIFY(!enabled(w, name));
    for (const char *name : {"Com添加试卷", "Com设置默认", "cmdClose", "cmdRefresh"})
        QVERIFY(enabled(w, name));
    // The window must be exposed before visualRect gives a cell rectangle that a click can hit.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A click on a row's cell selects the row.
    QTableView *g = w.grid();
    const QRect cell = g->visualRect(g->model()->index(1, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.grid()->currentRow(), 1);
    for (const char *name : {"cmdDelete", "Com单卷格式", "Com查看数据"})
        QVERIFY(enabled(w, name));
}

// The row that 删除, 管理单套试卷 and 设置为默认试卷 act on is the row shown as chosen: on opening, after 刷新,
// after the refresh that follows a delete, and after a Ctrl+click on the chosen row.
void TestPaperList::chosenRowIsTheRowCommandsActOn()
{
    using TestSupport::chosenRow;
    FrmShiJuanBiao w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    DataGrid *g = w.grid();
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(chosenRow(g), 0);

    // From here on, currentRow and TestSupport::chosenRow are checked to agree after every step.
    TestSupport::clickCell(g, 1, 2);
    QCOMPARE(chosenRow(g), 1);
    QTest::mouseClick(child<QPushButton>(w, "cmdRefresh"), Qt::LeftButton);
    // 刷新 moves the current row back to the first row.
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(chosenRow(g), 0);

    // A Ctrl+click on the row that is already chosen leaves it chosen and current.
    TestSupport::clickCell(g, 0, 2, Qt::ControlModifier);
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(chosenRow(g), 0);

    TestSupport::clickCell(g, 1, 2);
    // With the prompter's answers left at their default, the delete goes through to its success
    // message.
    QTest::mouseClick(child<QPushButton>(w, "cmdDelete"), Qt::LeftButton);
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已成功删除当前试卷及有关试题！"));
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(chosenRow(g), 0);
}

// The row marked when the list opens, after 刷新 or after a delete is chosen by a click like any other row: with one
// paper the three commands of a selection could otherwise never be turned on.
void TestPaperList::clickOnTheMarkedRowChoosesIt_data()
{
    // before names a button that is clicked before the row, or is empty for none. onSelector puts
    // the click on the vertical header instead of on a cell.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("onSelector");
    QTest::newRow("opened, cell") << "" << false;
    QTest::newRow("opened, row selector") << "" << true;
    QTest::newRow("after refresh") << "cmdRefresh" << false;
}

void TestPaperList::clickOnTheMarkedRowChoosesIt()
{
    QFETCH(QString, before);
    QFETCH(bool, onSelector);
    // With only the sample left, the marked row is the only row there is to click.
    QVERIFY(fx->exec("delete from \"试卷库\" where \"编号\" = 'Kim202612110800'"));
    FrmShiJuanBiao w;
    QVERIFY(TestSupport::showActive(&w));
    DataGrid *g = w.grid();
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(TestSupport::chosenRow(g), 0);
    if (!before.isEmpty())
        QTest::mouseClick(child<QPushButton>(w, before), Qt::LeftButton);
    // The row is marked after opening or after 刷新, but the commands are still off before the
    // click.
    for (const char *name : {"cmdDelete", "Com单卷格式", "Com查看数据"})
        QVERIFY(!enabled(w, name));
    if (onSelector) {
        QHeaderView *h = g->verticalHeader();
        // Clicks the vertical header at its middle, 4 pixels below the top of section 0, which is
        // row 0's selector.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->width() / 2, h->sectionViewportPosition(0) + 4));
    } else {
        TestSupport::clickCell(g, 0, 2);
    }
    QCOMPARE(TestSupport::chosenRow(g), 0);
    for (const char *name : {"cmdDelete", "Com单卷格式", "Com查看数据"})
        QVERIFY2(enabled(w, name), name);
    // 管理单套试卷 acts on that row.
    QString opened;
    // The runner's script stands in for the dialog run. It records CanShiJuanID while the paper
    // window is open, because managePaperKeepsTheList shows that the window clears it.
    doubles->runner.script = [&](QDialog *) {
        opened = CanShiJuanID;
        return 0;
    };
    QTest::mouseClick(child<QPushButton>(w, "Com查看数据"), Qt::LeftButton);
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmShiJuan"});
    QCOMPARE(opened, Sample);
}

void TestPaperList::deletePaperWithQuestions()
{
    FrmShiJuanBiao w;
    selectRow(w, 1);
    w.cmdDelete_Click();
    // Three prompts: two confirmations, then the success message.
    QCOMPARE(doubles->prompter.shown.size(), 3);
    const PromptRequest first = doubles->prompter.shown[0], second = doubles->prompter.shown[1];
    // The first confirmation names the paper's 30 questions.
    QCOMPARE(first.text, QStringLiteral("确定要删除当前试卷及其关联的30道试题吗？"));
    QCOMPARE(first.title, QStringLiteral("请谨慎操作"));
    QCOMPARE(first.buttons, PromptButtons::YesNo);
    QCOMPARE(second.text, QStringLiteral("再次确定要删除当前试卷集吗？--删除之后将无法恢复数据！"));
    QCOMPARE(second.title, QStringLiteral("再次谨慎确定"));
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已成功删除当前试卷及有关试题！"));
    // Only the sample had questions, so 总题库 is empty afterwards.
    QCOMPARE(rows("select count(*) from \"总题库\""), 0);
    QCOMPARE(rows("select count(*) from \"试卷库\""), 1);
    // Every user's mock-exam set goes; the users' exam state stays.
    QCOMPARE(rows("select count(*) from \"考题库\""), 0);
    QCOMPARE(rows("select count(*) from \"用户表\" where \"考题号\" = '已开始考试'"), 1);
    QCOMPARE(w.grid()->rowCount(), 1);
}

void TestPaperList::deletePaperWithoutQuestions()
{
    FrmShiJuanBiao w;
    selectRow(w, 0);
    w.cmdDelete_Click();
    // A paper without questions gets one confirmation with its own text. The other prompt shown is
    // the outcome of the delete.
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(doubles->prompter.shown[0].text, QStringLiteral("真的要删除当前试卷吗？--删除之后将无法恢复数据！"));
    QCOMPARE(doubles->prompter.shown[0].title, QStringLiteral("请谨慎操作"));
    QCOMPARE(rows("select count(*) from \"试卷库\""), 1);
    // The sample's questions are untouched.
    QCOMPARE(rows("select count(*) from \"总题库\""), 30);
}

void TestPaperList::deleteStopsAtNo()
{
    FrmShiJuanBiao w;
    selectRow(w, 1);
    // The answers are used in order: Yes to the first confirmation, No to the second.
    doubles->prompter.answers = {PromptAnswer::Yes, PromptAnswer::No};
    w.cmdDelete_Click();
    // After No, no third message follows.
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(rows("select count(*) from \"试卷库\""), 2);
    QCOMPARE(rows("select count(*) from \"总题库\""), 30);
    QCOMPARE(rows("select count(*) from \"考题库\""), 2);
}

void TestPaperList::failedDeleteChangesNothing()
{
    // The trigger makes the delete from 考题库 abort. The counts below show that 试卷库 and 总题库 keep all
    // their rows too.
    QVERIFY(fx->exec("create trigger refuse before delete on \"考题库\" begin select raise(abort, 'refused'); end"));
    FrmShiJuanBiao w;
    selectRow(w, 1);
    w.cmdDelete_Click();
    QVERIFY(
        doubles->prompter.lastText().startsWith(QStringLiteral("删除当前试卷时出现错误，请将详细情况通知管理员！")));
    // The database's error text follows 详细信息：.
    QVERIFY(doubles->prompter.lastText().endsWith(QStringLiteral("详细信息：refused")));
    QCOMPARE(rows("select count(*) from \"试卷库\""), 2);
    QCOMPARE(rows("select count(*) from \"总题库\""), 30);
}

// Writes that the database refuses keep the window's own message and add what went wrong with which file.
void TestPaperList::readOnlyDatabaseIsNamed()
{
    FrmShiJuanBiao w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The database turns read-only after the list has loaded, so only the writes fail.
    QVERIFY(fx->makeReadOnly());
    // The text added to the window's message: two line breaks, then the database file in native
    // separators.
    const QString reason = QStringLiteral("\r\n\r\n本地数据库文件《") + QDir::toNativeSeparators(MdbFile) +
                           QStringLiteral("》是只读的，无法写入。");
    TestSupport::clickCell(w.grid(), 1, 2);
    QTest::mouseClick(child<QPushButton>(w, "cmdDelete"), Qt::LeftButton);
    QVERIFY2(doubles->prompter.lastText().startsWith(
                 QStringLiteral("删除当前试卷时出现错误，请将详细情况通知管理员！") + reason),
             qPrintable(doubles->prompter.lastText()));
    QCOMPARE(rows("select count(*) from \"试卷库\""), 2);
    // 设置默认 fails the same way, with the same reason added.
    QTest::mouseClick(child<QPushButton>(w, "Com设置默认"), Qt::LeftButton);
    QVERIFY2(doubles->prompter.lastText().startsWith(QStringLiteral("[设置默认试卷]时出错了，请联系程序员！") + reason),
             qPrintable(doubles->prompter.lastText()));
    QVERIFY(w.isVisible());
}

void TestPaperList::lastPaperDeleted()
{
    FrmShiJuanBiao w;
    selectRow(w, 1);
    w.cmdDelete_Click();
    selectRow(w, 0);
    w.cmdDelete_Click();
    QCOMPARE(w.grid()->rowCount(), 0);
    // After the last delete the commands stay on, so each one has to check for a chosen row
    // itself.
    for (const char *name : {"cmdDelete", "Com单卷格式", "Com查看数据"})
        QVERIFY(enabled(w, name));
    // The prompter is cleared so that each lastText below comes from the command just run.
    doubles->prompter.clear();
    for (auto command :
         {&FrmShiJuanBiao::cmdDelete_Click, &FrmShiJuanBiao::Com查看数据_Click, &FrmShiJuanBiao::Com设置默认_Click}) {
        (w.*command)();
        QCOMPARE(doubles->prompter.lastText(), QStringLiteral("你没有选择试卷，请选择试卷后再操作！"));
    }
    // 查看数据 opened no window without a chosen row.
    QCOMPARE(doubles->runner.openedNames, QStringList());
}

void TestPaperList::defaultPaper()
{
    FrmShiJuanBiao w;
    // Without a click the current row is the first.
    w.Com设置默认_Click();
    QCOMPARE(fx->value("select \"试卷号\" from \"用户表\" where \"用户号\" = '单机用户'").toString(),
             QStringLiteral("Kim202612110800"));
    // The globals UserRec and PaperRec follow the new default.
    QCOMPARE(UserRec.试卷号, QStringLiteral("Kim202612110800"));
    QCOMPARE(PaperRec.名称, QStringLiteral("空试卷"));

    // A user without a row cannot keep one; the window stays.
    UserRec.用户号 = "Nobody";
    FrmShiJuanBiao again;
    again.Com设置默认_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("[设置默认试卷]时出错了，请联系程序员！"));
}

void TestPaperList::managePaperKeepsTheList()
{
    QString opened;
    int count = -1;
    // Records the ID and the number of records only when the dialog run is a FrmShiJuan.
    doubles->runner.script = [&](QDialog *d) {
        auto *paper = qobject_cast<FrmShiJuan *>(d);
        if (paper) {
            opened = CanShiJuanID;
            count = paper->recordCount();
        }
        return 0;
    };
    FrmShiJuanBiao w;
    selectRow(w, 1);
    w.Com查看数据_Click();
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmShiJuan"});
    QCOMPARE(opened, Sample);
    // Opened from 查看数据, the paper window holds just the chosen paper.
    QCOMPARE(count, 1);
    QVERIFY(CanShiJuanID.isEmpty()); // the paper window cleared it
    // The name changes behind the window, and the grid keeps its old text until 刷新.
    QVERIFY(fx->exec("update \"试卷库\" set \"名称\" = '新名称' where \"编号\" = ?", {Sample}));
    QCOMPARE(w.grid()->text(1, 2), QStringLiteral("计算机与常识综合练习（示例试卷）"));
    w.cmdRefresh_Click();
    QCOMPARE(w.grid()->text(1, 2), QStringLiteral("新名称"));
}

void TestPaperList::addAndPageThrough()
{
    bool adding = false;
    int count = -1;
    doubles->runner.script = [&](QDialog *d) {
        if (auto *paper = qobject_cast<FrmShiJuan *>(d)) {
            // adding() reports the add mode. A count of 3 means all the papers plus the new one.
            adding = paper->adding();
            count = paper->recordCount();
        }
        return 0;
    };
    {
        FrmShiJuanBiao w;
        w.Com添加试卷_Click();
        QVERIFY(adding);
        QCOMPARE(count, 3); // all papers and the new one
        // Adding leaves no 操作 value behind in CanCaoZuo.
        QVERIFY(CanCaoZuo.isEmpty());
    }
    {
        FrmShiJuanBiao w;
        selectRow(w, 1);
        // 单卷格式 opens the window holding both papers to page through, not in add mode.
        w.Com单卷格式_Click();
        QVERIFY(!adding);
        QCOMPARE(count, 2);
    }
    QCOMPARE(doubles->runner.openedNames, (QStringList{"FrmShiJuan", "FrmShiJuan"}));
}

void TestPaperList::movesToTheTopOnASmallScreen()
{
    FrmShiJuanBiao w;
    // The window starts away from the top of the screen.
    w.move(40, 120);
    w.Form_Activate();
    // Screen height in twips at 15 per pixel. A 768-pixel screen gives 11520, so the window moves
    // to y 0; a 1080-pixel screen gives 16200, so it stays off the top.
    const int screenTwips = w.screen()->geometry().height() * 15;
    QCOMPARE(w.y() == 0, screenTwips <= 11520);
}

void TestPaperList::launcherRecountsBeforeTheList()
{
    // Registers the commands so that the launcher knows dcBut试卷管理.
    registerAuthoringCommands();
    // Spoils the stored counts of every paper, so the list can only show 30 if the counts are
    // worked out again first.
    QVERIFY(fx->exec("update \"试卷库\" set \"总题数\" = 99, \"单选题数\" = 99"));
    int shownCount = -1;
    doubles->runner.script = [&](QDialog *d) {
        if (auto *list = qobject_cast<FrmShiJuanBiao *>(d))
            shownCount = list->grid()->text(1, 14).toInt();
        return 0;
    };
    FrmLogin launcher;
    launcher.runCommand("dcBut试卷管理");
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmShiJuanBiao"});
    QCOMPARE(shownCount, 30);
    // Kim's paper has no questions, so its recount gives 0 in place of 99.
    QCOMPARE(rows("select \"单选题数\" from \"试卷库\" where \"编号\" = 'Kim202612110800'"), 0);
}

QTEST_MAIN(TestPaperList)
#include "tst_paperlist.moc"
