// The organiser's windows against the central server: the examinee table (adding, generating, deleting,
// scoring and ranking, printing, the lock) and the exam categories (editing, deleting, testing a condition).
#include "ExamRoomTestKit.h"
#include "examroom/FrmKsKaoSheng.h"
#include "examroom/FrmKsLeibie.h"
#include "widgets/parts/DataGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace VdqMain;

namespace {
// Printer double that counts its calls and reports failure every time, so the test can check the
// message the window shows when printing fails.
class FailingPrinter : public WindowPrinter {
public:
    // Counts each print request; the results test expects exactly one per click.
    int calls = 0;
    // Ignores the widget it is given and returns Failed, without printing anything.
    PrintResult print(QWidget *) override
    {
        ++calls;
        return PrintResult::Failed;
    }
};
} // namespace

// init gives each test a fresh local fixture and kit, and cleanup drops both, so no examinee,
// category edit or session outlives its test; doubles holds the prompter whose messages and
// scripted answers the tests read and set.
class TestExamRoomOrganiser : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    // Scans column 2, where the grid shows the examinee, and returns the first matching row, or -1
    // when the examinee is not listed; the deletion checks rely on that -1.
    static int rowOf(DataGrid *g, const QString &examinee)
    {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->text(r, 2) == examinee)
                return r;
        return -1;
    }
    // The window with the kit's category chosen and the grid on that examinee's row.
    void onRow(FrmKsKaoSheng &w, const QString &examinee)
    {
        // findText gives -1 when the kit's category is not listed, which leaves the combo with no
        // current item.
        w.Combo考类->setCurrentIndex(w.Combo考类->findText(kit->category));
        // Called directly so the grid is reloaded for the chosen category before rowOf looks for
        // the examinee; swapping these steps would search the previous grid.
        w.Combo考类_Click();
        w.grdDataGrid->setCurrentRow(rowOf(w.grdDataGrid, examinee));
    }

private slots:
    void init()
    {
        // Three questions in the kit's category, so each generated set has 3 questions: one
        // examinee gives 3, and three examinees give 3 × 3 = 9 in "generate all".
        QVERIFY(startExamRoomTest(local, kit, {{"1", "A", 1, 60}, {"4", "C", 2, 60}, {"9", "AB", 2, 60}}));
        // Setup may already have shown messages; clearing them makes lastText and shown hold only
        // what the test itself triggers.
        doubles.prompter.clear();
    }
    void cleanup()
    {
        kit.reset();
        local.reset();
    }

    void lockedForOthers()
    {
        REQUIRE_CENTRAL(kit->env);
        // Has to be set before the windows are built, because both windows check the user while
        // they are being constructed: the lock message shows up during construction.
        UserRec.用户号 = QStringLiteral("Someone");
        FrmKsKaoSheng w;
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("用户身份不允许执行此远程操作，已锁定各项按钮！"));
        QCOMPARE(w.windowTitle(), QStringLiteral("没有操作数据的权限，显示空白页！"));
        QVERIFY(w.grdDataGrid->isHidden());
        QCOMPARE(w.grdDataGrid->rowCount(), 0);
        // Only the commands that change data are locked; close and print stay usable.
        QVERIFY(!w.Command整理->isEnabled() && !w.Command成绩->isEnabled() && !w.cmdDelete->isEnabled());
        QVERIFY(w.cmdClose->isEnabled() && w.dcButPrint->isEnabled());

        FrmKsLeibie c;
        QCOMPARE(c.windowTitle(), QStringLiteral("没有操作数据的权限，显示空白页！"));
        QVERIFY(!c.Command测试->isEnabled());
        QVERIFY(c.grdDataGrid->isHidden());

        // The second privileged user at level 8 works in both windows; the server agrees.
        QVERIFY(kit->logInOrganiser(QStringLiteral("Ulf"), 8));
        // addExaminee returns 0 on success, as it does everywhere in these tests.
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("u1")), 0);
        FrmKsKaoSheng second;
        QVERIFY(!second.grdDataGrid->isHidden());
        // At least the row of u1, which was added just before this window was built.
        QVERIFY(second.grdDataGrid->rowCount() >= 1);
        FrmKsLeibie secondCategories;
        QVERIFY(secondCategories.Command测试->isEnabled());
        // The kit's category and the new-row line make two rows at the least.
        QVERIFY(secondCategories.grdDataGrid->rowCount() >= 2);
    }

    void addingExaminees()
    {
        REQUIRE_CENTRAL(kit->env);
        FrmKsKaoSheng w;
        QCOMPARE(w.windowTitle(), QStringLiteral("《Xelorin》-- 设置考生表信息"));
        w.Text考生->setText(QStringLiteral("k1"));
        // The category is checked before the examinee text: the combo has no choice yet, so that
        // is the refusal shown.
        w.Command添加考生_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("考类不能为空！"));
        w.Combo考类->setCurrentIndex(w.Combo考类->findText(kit->category));
        // Spaces and the marks ' , . ; are stripped, so this text is empty after cleaning and is
        // refused.
        w.Text考生->setText(QStringLiteral(" ',.;"));
        w.Command添加考生_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("考生不能为空！"));
        w.Text考生->setText(QStringLiteral("k 1'0"));
        w.Command添加考生_Click();
        // "k 1'0" loses its space and quote, and the cleaned id "k10" is written back into the
        // field.
        QCOMPARE(w.Text考生->text(), QStringLiteral("k10"));
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已经顺利添加该考生ID号！"));
        // Same cleaned text again, so the duplicate check refuses it.
        w.Command添加考生_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("该考生已经存在，不用重复添加！"));
        // An examinee added without a set gets 90 minutes, not the sum of the category's question
        // times.
        QCOMPARE(kit->examineeValue(QStringLiteral("k10"), QStringLiteral("考试分钟")).toInt(), 90);

        // The grid of the category, passwords included for the organiser.
        w.Combo考类_Click();
        QCOMPARE(w.grdDataGrid->rowCount(), 1);
        QCOMPARE(w.grdDataGrid->text(0, 2), QStringLiteral("k10"));
        // Column 3 holds the password, shown to the organiser; the generation test expects it
        // filled after a set is made.
        QCOMPARE(w.grdDataGrid->columnNames().at(3), QStringLiteral("密码"));
        QCOMPARE(w.TextJiLu->text(), QStringLiteral("第 1 条记录"));
    }

    void generatingOneAndAll()
    {
        REQUIRE_CENTRAL(kit->env);
        for (const char *e : {"g1", "g2", "g3"})
            QCOMPARE(ExamRoom::addExaminee(kit->category, QString::fromUtf8(e)), 0);
        FrmKsKaoSheng w;
        onRow(w, QStringLiteral("g2"));
        // Answering No to the confirmation leaves g2 without a set, as the 0 rows show.
        doubles.prompter.answers = {PromptAnswer::No};
        w.Command考生_Click();
        QCOMPARE(kit->setRows(QStringLiteral("g2")), 0);
        doubles.prompter.answers = {PromptAnswer::Yes};
        w.Command考生_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功生成该考生的 3 道试题！"));
        QCOMPARE(kit->setRows(QStringLiteral("g2")), 3);
        QVERIFY(!w.grdDataGrid->text(rowOf(w.grdDataGrid, QStringLiteral("g2")), 3).isEmpty());

        doubles.prompter.answers = {PromptAnswer::Yes};
        // Generates for every examinee in the category: three examinees with 3 questions each give
        // the 9 in the message.
        w.Command整理_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功生成 3 个考生的共 9 道试题！"));
        for (const char *e : {"g1", "g2", "g3"})
            QCOMPARE(kit->setRows(QString::fromUtf8(e)), 3);
    }

    void resultsDeletionAndPrinting()
    {
        REQUIRE_CENTRAL(kit->env);
        for (const char *e : {"r1", "r2"})
            QVERIFY(!kit->addExamineeWithSet(QString::fromUtf8(e)).isEmpty());
        // r2 answered everything right, r1 nothing.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" AS t SET "考试回答" = q."答案" FROM "总题库" AS q
WHERE q."发表号" = t."发表号" AND t."考类" = ? AND t."考试人" = 'r2')"),
                         {kit->category}));
        FrmKsKaoSheng w;
        onRow(w, QStringLiteral("r1"));
        // Scores and ranks the whole category, not only the chosen row: r2 gets 100 and rank 1,
        // and r1 gets rank 2.
        w.Command成绩_Click();
        QCOMPARE(doubles.prompter.lastText(),
                 QStringLiteral("已顺利完成：[") + kit->category + QStringLiteral("]考类下所有考生的成绩整理任务。"));
        QCOMPARE(kit->examineeValue(QStringLiteral("r2"), QStringLiteral("百分分")).toFloat(), 100.0f);
        QCOMPARE(kit->examineeValue(QStringLiteral("r2"), QStringLiteral("考类排名")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("考类排名")).toInt(), 2);

        FailingPrinter printer;
        // The double is installed only around the click and removed right after, so no pointer to
        // this local printer is left installed.
        Services::setWindowPrinter(&printer);
        w.dcButPrint_Click();
        Services::setWindowPrinter(nullptr);
        QCOMPARE(printer.calls, 1);
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("打印当前屏幕时，出现异常！请检查打印机状态？"));

        // The category's sets go; passwords and 总题数 stay; the examinees leave the log-in lists.
        const QString pw = kit->password(QStringLiteral("r1"));
        w.grdDataGrid->setCurrentRow(rowOf(w.grdDataGrid, QStringLiteral("r1")));
        doubles.prompter.answers = {PromptAnswer::Yes};
        w.Command删除_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功删除[此考类下所有考生]的试题集！ 数据自动刷新。"));
        QCOMPARE(kit->setRows(QStringLiteral("r1")), 0);
        QCOMPARE(kit->password(QStringLiteral("r1")), pw);
        QCOMPARE(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("总题数")).toInt(), 3);
        // Deleting the category's sets moves the validity date back, and the log-in list below is
        // empty because of it.
        QCOMPARE(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("有效日")).toDate(), QDate(2010, 1, 1));
        QCOMPARE(kit->examineeValue(QStringLiteral("r2"), QStringLiteral("考类排名")).toInt(), 990000);
        QStringList listed;
        QVERIFY(ExamRoom::loginExaminees(kit->category, SqlNow, listed));
        QVERIFY(listed.isEmpty());

        // One examinee with his set.
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("r1")).isEmpty());
        // A refresh is needed so the re-added r1 shows in the grid before its row is chosen.
        w.cmdRefresh_Click();
        w.grdDataGrid->setCurrentRow(rowOf(w.grdDataGrid, QStringLiteral("r1")));
        // Cleared so that shown.first() is the confirmation prompt of this delete and not an
        // earlier message.
        doubles.prompter.clear();
        doubles.prompter.answers = {PromptAnswer::Yes};
        w.cmdDelete_Click();
        QCOMPARE(doubles.prompter.shown.first().title, QStringLiteral("请谨慎操作！"));
        QCOMPARE(doubles.prompter.shown.first().text,
                 QStringLiteral("确信要删除你选中的[ r1 ]考生在该考类下的信息及相关试题集吗？"));
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功删除此人的考类试题集！"));
        QCOMPARE(kit->setRows(QStringLiteral("r1")), 0);
        // This delete removes r1's examinee row as well, not just his set as the category delete
        // did.
        QVERIFY(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("考试人")).isNull());
        QCOMPARE(rowOf(w.grdDataGrid, QStringLiteral("r1")), -1);
        QVERIFY(rowOf(w.grdDataGrid, QStringLiteral("r2")) >= 0);
        // The row the commands now act on is the one shown as chosen, also after a refresh.
        QVERIFY(w.grdDataGrid->currentRow() >= 0);
        QCOMPARE(TestSupport::chosenRow(w.grdDataGrid), w.grdDataGrid->currentRow());
        // The mouse click below needs a shown, exposed window to reach the button.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
        QCOMPARE(TestSupport::chosenRow(w.grdDataGrid), w.grdDataGrid->currentRow());
    }

    // Cancelling the print dialog is no failure: no message follows.
    void cancelledPrintShowsNothing()
    {
        Services::setPrompter(nullptr); // the real message boxes: one would stay open and fail the watch below
        UserRec.用户号 = QStringLiteral("Someone"); // the print button works in the locked window too
        // Built inside the scope below so that the watch that answers the lock message lives only
        // while the window is being constructed.
        std::unique_ptr<FrmKsKaoSheng> w;
        {
            // Presses Return on the lock message the locked window shows while it is built; a box
            // left open would block the rest of the test.
            TestSupport::ModalWatch lockMessage([](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
            w = std::make_unique<FrmKsKaoSheng>();
            QVERIFY(lockMessage.seen());
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Created only once the print dialog shows, so that it watches, for 2000 ms, only the
        // windows that come after the dialog.
        std::unique_ptr<TestSupport::ModalWatch> message; // any window that would follow the dialog
        TestSupport::ModalWatch dialog([&message](QWidget *d) {
            message = std::make_unique<TestSupport::ModalWatch>(
                [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }, 2000);
            // Escape cancels the print dialog, which is the case under test.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::mouseClick(w->dcButPrint, Qt::LeftButton);
        // The prompter double goes back before the checks, so a failing check does not leave the
        // real message boxes in place for later tests.
        Services::setPrompter(&doubles.prompter);
        // Must pass before message is used: message stays null unless the dialog was seen.
        QVERIFY(dialog.seen());
        QVERIFY(!dialog.leftOpen);
        QVERIFY2(!message->seen(), qPrintable(message->shownText));
    }

    void categoriesAreEditedAndTested()
    {
        REQUIRE_CENTRAL(kit->env);
        FrmKsLeibie w;
        QCOMPARE(w.windowTitle(), QStringLiteral(" Xelorin -- 考试类别远程设置页"));
        QTableWidget *g = w.grdDataGrid;
        // Column 1 holds the category, column 5 its condition, column 9 the note and column 23 a
        // second view of the note.
        QCOMPARE(g->columnCount(), 24);
        int row = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1) && g->item(r, 1)->text() == kit->category)
                row = r;
        QVERIFY(row >= 0);
        g->setCurrentCell(row, 5);
        w.Command测试_Click();
        // The kit's condition selects the three questions from init.
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("本次测试共返回【 3 】行记录！"));
        // Whitespace alone counts as an empty condition.
        g->item(row, 5)->setText(QStringLiteral("   "));
        w.Command测试_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("条件串不能为空，请点击选择记录后，再进行测试！"));

        // An edited condition is written when the cursor leaves the row.
        g->item(row, 5)->setText(
            kit->condition().replace(QStringLiteral("ORDER BY"), QStringLiteral("AND \"性质\" = '1' ORDER BY")));
        g->item(row, 9)->setText(QStringLiteral("说明一"));
        QCOMPARE(g->item(row, 23)->text(), QStringLiteral("说明一"));
        // Moves to another row (row 1 when the category sits on row 0), and leaving the row is
        // what writes the edits.
        g->setCurrentCell(row == 0 ? 1 : 0, 1);
        QCOMPARE(kit->env.superValue(QStringLiteral(R"(SELECT "说明" FROM "考类表" WHERE "考类" = ?)"), {kit->category})
                     .toString(),
                 QStringLiteral("说明一"));
        QCOMPARE(VdqSqlKu::TongJiYuanChengTiShu(VdqSqlKu::DuKaoLeiTiaoJian(kit->category)), 1);

        // A new row on the new-row line; then deleted.
        const QString added = kit->category + QStringLiteral("新");
        // The last row is the new-row line, where a new category is typed.
        const int last = g->rowCount() - 1;
        g->setCurrentCell(last, 1);
        g->item(last, 1)->setText(added);
        g->item(last, 2)->setText(QStringLiteral("2030-01-01 00:00:00"));
        w.cmdUpdate_Click();
        QCOMPARE(
            kit->env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {added}).toInt(),
            1);
        // The saved row keeps its place and a fresh new-row line is appended, one more row than
        // before.
        QCOMPARE(g->rowCount(), last + 2); // a fresh new-row line
        g->setCurrentCell(last, 1);
        doubles.prompter.answers = {PromptAnswer::Yes};
        w.cmdDelete_Click();
        QCOMPARE(doubles.prompter.shown.last().title, QStringLiteral("请谨慎操作！"));
        QCOMPARE(
            kit->env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {added}).toInt(),
            0);
        QCOMPARE(TestSupport::chosenRow(g), g->currentRow());
        // Removes the added category again should the deletion above not have done so; the result
        // is not checked.
        kit->sql(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {added});
    }
};

// Builds the application and runs each private slot with init before it and cleanup after it.
QTEST_MAIN(TestExamRoomOrganiser)
#include "tst_examroom_organiser.moc"
