// The paper window driven headless: opening on all papers or one, moving and jumping, adding, editing and
// saving, the per-minute paper ID, the credit levels, normalising a paper's questions and the default paper.
#include "TestSupport.h"
#include "authoring/FrmShiJuan.h"
#include "authoring/FrmUserGL.h"
#include "core/VdqMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace VdqMain;

namespace {
// Sample is the ID of the paper the fixture provides, the built-in user's name followed by digits;
// the window opens on it as the first paper, and many tests compare stored values against it.
const QString Sample = QStringLiteral("单机用户202612010900");
// Name of the fixture's paper, shown in box 2 whenever the window stands on the sample.
const QString SampleName = QStringLiteral("计算机与常识综合练习（示例试卷）");
} // namespace

// Each test builds FrmShiJuan directly on the fixture database and reads its controls by object
// name; user actions are either real clicks and keys sent through QTest or direct calls of the
// window's public click handlers.
class TestPaperWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnAllPapers();
    void movesWithButtonsAndKeys();
    void jump_data();
    void jump();
    void opensOnOnePaper();
    void onePaperThatIsNotThereStartsAnAdd();
    void emptyTableWithAnAddRequested();
    void newPaperSavedWithDefaults();
    void nameIsRequired();
    void secondPaperInTheSameMinute();
    void editSaveAndCancel();
    void remarkKeepsItsLineBreaks();
    void sortKeyThatIsNoNumberStopsTheMove();
    void cancelledAddReturnsToTheRowBefore();
    void navigatorCountsThePapersHeld();
    void pickedCodeReachesTheDatabaseOnSave();
    void listsAndTheirEmptyItems();
    void codeNotInItsListIsKeptUnlessSaved();
    void readOnlyUser();
    void normaliseNeedsLevelSix();
    void normaliseSetsTheQuestionsCodes();
    void normaliseStopsAtNo();
    void defaultPaperOpensTheSettings();
    void unloadClearsTheHandOver();

private:
    // Looks a control up by object name anywhere below w; a missing name is logged with qWarning
    // and nullptr is returned, so the log names the control that was not found.
    template <typename T = QWidget> T *child(QWidget &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    // The window's bound fields are QLineEdits named txtFields(i); as these tests use them, 0 is
    // the sort key, 1 the paper ID, 2 the name and 3 the owner.
    QLineEdit *box(FrmShiJuan &w, int i) { return child<QLineEdit>(w, QStringLiteral("txtFields(%1)").arg(i)); }
    // Uses isHidden rather than isVisible, so the check also holds for a window that was never
    // shown, where every child reports not visible.
    bool shown(QWidget &w, const QString &name) { return !child(w, name)->isHidden(); }
    bool enabled(QWidget &w, const QString &name) { return child(w, name)->isEnabled(); }
    void choose(QWidget &w, const QString &combo, const QString &text);
    bool addPaper(const QString &id, const QString &name, int order);
    QVariant paperValue(const QString &id, const char *column);
    // Prompter, clock and dialog runner doubles, rebuilt for every test function so prompts shown
    // and answers queued by one test never reach the next.
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

// QTest runs init before every test function, so each test starts from a fresh fixture database
// and a fresh StartUp.
void TestPaperWindow::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    // A fixture that failed to open stops the test here with its own error text, instead of
    // failing later on a missing table.
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    // The window reads both hand-over globals when it is constructed: CanShiJuanID restricts it to
    // one paper and CanCaoZuo can ask for an add, so both start empty.
    CanShiJuanID.clear();
    CanCaoZuo.clear();
}

void TestPaperWindow::cleanup()
{
    fx.reset();
    doubles.reset();
}

void TestPaperWindow::choose(QWidget &w, const QString &combo, const QString &text)
{
    auto *c = child<QComboBox>(w, combo);
    const int i = c->findText(text, Qt::MatchExactly);
    // A text missing from the list fails the test; as QVERIFY2 returns only from this helper, the
    // calling test goes on to its next check.
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which Qt sends only for picks made by the
    // user; emitting it by hand runs the window's pick handler as a real choice would.
    emit c->activated(i);
}

// The paper gets the given sort key, ID and name, plus fixed owner and five codes; with 位置 '11'
// the window shows 北京 for it, as movesWithButtonsAndKeys checks.
bool TestPaperWindow::addPaper(const QString &id, const QString &name, int order)
{
    return fx->exec(
        QStringLiteral("insert into \"试卷库\" (\"排序\", \"编号\", \"名称\", \"用户号\", \"位置\", \"阶段\", "
                       "\"类别\", \"性质\", \"难度\") values (?, ?, ?, 'Kim', '11', '2', '0101', '8', '5')"),
        {order, id, name});
}

QVariant TestPaperWindow::paperValue(const QString &id, const char *column)
{
    // Column names cannot be bound as parameters, so the column is formatted into the quoted
    // identifier while the paper ID stays a bound value.
    return fx->value(QStringLiteral("select \"%1\" from \"试卷库\" where \"编号\" = ?").arg(QString::fromUtf8(column)),
                     {id});
}

void TestPaperWindow::opensOnAllPapers()
{
    // With the fixture's sample, B2 and B3 the window holds three papers, so the count label reads
    // 3 while the position box reads 1.
    QVERIFY(addPaper("B2", "第二套", 2));
    QVERIFY(addPaper("B3", "第三套", 3));
    FrmShiJuan w;
    QCOMPARE(w.windowTitle(), QStringLiteral("管理试卷集"));
    QCOMPARE(child<QLabel>(w, "Lab标题")->text(), QStringLiteral("管理试卷集信息 --- 【添加或修改】"));
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    QCOMPARE(box(w, 1)->text(), Sample);
    QCOMPARE(box(w, 2)->text(), SampleName);
    // Box 10 holds 30 and box 23 False for the sample, and the five TextDrop boxes show the names
    // the sample's five codes map to.
    QCOMPARE(box(w, 10)->text(), QStringLiteral("30"));
    QCOMPARE(box(w, 23)->text(), QStringLiteral("False"));
    const QStringList names = {"全国", "初级", "综合", "单选题（四选一）", "较易"};
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("TextDrop%1").arg(k))->text(), names[k - 1]);
    // While browsing, Add, Edit, Close and the normalise button are shown and Update and Cancel
    // hidden; later tests check the swap once an add or edit starts.
    QVERIFY(shown(w, "cmdAdd") && enabled(w, "cmdAdd"));
    QVERIFY(shown(w, "cmdEdit") && shown(w, "cmdClose") && shown(w, "Com试题归一"));
    QVERIFY(!shown(w, "cmdUpdate") && !shown(w, "cmdCancel"));
    QVERIFY(enabled(w, "cmdNext"));
    const QList<QPair<QString, QString>> captions = {
        {"cmdAdd", "添加(&A)"},
        {"cmdEdit", "编辑(&E)"},
        {"cmdUpdate", "更新(&U)"},
        {"cmdCancel", "取消(&C)"},
        {"cmdClose", "关闭(&C)"},
        {"cmdRefresh", "Go(&G)"},
        {"Com默认ID", "设置该试卷为 {默认试卷}"},
        {"Com试题归一", "将该试卷内所有试题的【位置、阶段、类别、性质、难度】等参数归一化"}};
    for (const auto &[name, caption] : captions)
        QCOMPARE(child<QPushButton>(w, name)->text(), caption);
    QCOMPARE(child(w, "cmdClose")->toolTip(), QStringLiteral("Esc  关闭窗体"));
    QCOMPARE(child(w, "cmdNext")->toolTip(), QStringLiteral("下一记录"));
    // Both flags are false right after construction, the browse state every other test starts
    // from.
    QVERIFY(!w.adding() && !w.editing());
}

void TestPaperWindow::movesWithButtonsAndKeys()
{
    QVERIFY(addPaper("B2", "第二套", 2));
    QVERIFY(addPaper("B3", "第三套", 3));
    FrmShiJuan w;
    // Keys go to the active window (on an X server a window is active once the user or the window manager made it so).
    QVERIFY(TestSupport::showActive(&w));
    // A real click on Next moves to B2; the name box, the 位置 name and the position box all follow
    // the new row.
    QTest::mouseClick(child(w, "cmdNext"), Qt::LeftButton);
    QCOMPARE(w.position(), 2);
    QCOMPARE(box(w, 2)->text(), QStringLiteral("第二套"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QStringLiteral("北京"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("2"));
    // Next at the last row leaves the position at 3 and beeps once; Previous at the first row
    // beeps again, so the counter reads 2.
    w.cmdLast_Click();
    QCOMPARE(w.position(), 3);
    w.cmdNext_Click();
    QCOMPARE(w.position(), 3);
    QCOMPARE(w.beepCount(), 1);
    w.cmdFirst_Click();
    w.cmdPrevious_Click();
    QCOMPARE(w.position(), 1);
    QCOMPARE(w.beepCount(), 2);

    // The keys reach the window before the box that has the focus.
    box(w, 2)->setFocus();
    // End goes to the last row and Home to the first, though the key is sent to the name box.
    QTest::keyClick(box(w, 2), Qt::Key_End);
    QCOMPARE(w.position(), 3);
    QTest::keyClick(box(w, 2), Qt::Key_Home);
    QCOMPARE(w.position(), 1);
    QTest::keyClick(box(w, 2), Qt::Key_PageDown);
    QCOMPARE(w.position(), 2);
    // Ctrl+PageUp goes to the first row and Ctrl+PageDown to the last, like Home and End.
    QTest::keyClick(box(w, 2), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(w.position(), 1);
    QTest::keyClick(box(w, 2), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w.position(), 3);
    QTest::keyClick(box(w, 2), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.position(), 3);
    QCOMPARE(w.beepCount(), 3); // one row forward from the last

    // Keys are ignored while editing.
    w.cmdEdit_Click();
    QTest::keyClick(box(w, 2), Qt::Key_Home);
    QCOMPARE(w.position(), 3);
    // Esc belongs to the close button, hidden while editing.
    QTest::keyClick(box(w, 2), Qt::Key_Escape);
    QVERIFY(w.isVisible());
    // Cancel brings the close button back, so Esc now closes the window.
    w.cmdCancel_Click();
    QTest::keyClick(box(w, 2), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestPaperWindow::jump_data()
{
    // Each row gives the text typed into the position box, the text shown after Go and the
    // position reached, starting from row 2 of three papers: 99 is clamped to the count 3, 2.5
    // rounds half to even to 2, " 3abc" keeps its leading 3, zero and negatives go to 1, and blank
    // leaves the row at 2 though the box then reads 1.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    QTest::newRow("blank keeps the row") << QStringLiteral("   ") << QStringLiteral("1") << 2;
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("1") << 1;
    QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("1") << 1;
    QTest::newRow("beyond the count") << QStringLiteral("99") << QStringLiteral("3") << 3;
    QTest::newRow("half to even") << QStringLiteral("2.5") << QStringLiteral("2") << 2;
    QTest::newRow("number prefix") << QStringLiteral(" 3abc") << QStringLiteral("3") << 3;
}

void TestPaperWindow::jump()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, position);
    QVERIFY(addPaper("B2", "第二套", 2));
    QVERIFY(addPaper("B3", "第三套", 3));
    FrmShiJuan w;
    // Moving to row 2 first lets the blank case show that the row is kept rather than reset to 1.
    w.cmdNext_Click();
    child<QLineEdit>(w, "TextJiLu")->setText(typed);
    w.cmdRefresh_Click();
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), shown);
    QCOMPARE(w.position(), position);
}

void TestPaperWindow::opensOnOnePaper()
{
    QVERIFY(addPaper("B2", "第二套", 2));
    // CanShiJuanID restricts the window to B2: the title changes, the count is 1, Add is hidden
    // and all four move buttons are disabled.
    CanShiJuanID = "B2";
    FrmShiJuan w;
    QCOMPARE(child<QLabel>(w, "Lab标题")->text(), QStringLiteral("管理 -- 单个试卷集的相关信息"));
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("1"));
    QCOMPARE(box(w, 2)->text(), QStringLiteral("第二套"));
    QVERIFY(!shown(w, "cmdAdd"));
    for (const char *b : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
        QVERIFY(!enabled(w, b));
}

void TestPaperWindow::onePaperThatIsNotThereStartsAnAdd()
{
    // An ID without a row starts an add at once: position and count read 1, Update is shown, and
    // box 1 holds a new ID made from the user name and the test clock's minute.
    CanShiJuanID = "gone";
    FrmShiJuan w;
    QVERIFY(w.adding());
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    QVERIFY(!shown(w, "cmdAdd"));
    QVERIFY(!enabled(w, "cmdNext"));
    QVERIFY(shown(w, "cmdUpdate"));
    QCOMPARE(box(w, 1)->text(), QStringLiteral("单机用户202612140930"));
    // The new paper's owner is the built-in user, the current user after StartUp.
    QCOMPARE(box(w, 3)->text(), QStringLiteral("单机用户"));
}

void TestPaperWindow::emptyTableWithAnAddRequested()
{
    QVERIFY(fx->exec("delete from \"试卷库\""));
    // With the table empty and CanCaoZuo asking for an add, the window starts the add and shows
    // exactly one prompt; recordCount 1 is the unsaved new row.
    CanCaoZuo = QStringLiteral("添加");
    FrmShiJuan w;
    QVERIFY(w.adding());
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("请脱离编辑状态后，再添加试卷！"));
    QCOMPARE(w.recordCount(), 1);
}

void TestPaperWindow::newPaperSavedWithDefaults()
{
    // These UserRec values become the new paper's defaults: 4401 shows 广州 and 性质 14 shows 填空题, and
    // after the save the row holds them together with 判断题数 5.
    UserRec.位置 = "4401";
    UserRec.阶段 = "3";
    UserRec.类别 = "0202";
    UserRec.性质 = "14";
    UserRec.难度 = "4";
    UserRec.判断题数 = 5;
    FrmShiJuan w;
    // Add with one paper held puts the new row at position 2, hides Edit, Close and the normalise
    // button, and disables the default-paper button and the move buttons until the add ends.
    w.cmdAdd_Click();
    QVERIFY(w.adding());
    QCOMPARE(w.position(), 2);
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QStringLiteral("广州"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop4")->text(), QStringLiteral("填空题"));
    QVERIFY(!shown(w, "cmdEdit") && !shown(w, "cmdClose") && !shown(w, "Com试题归一"));
    QVERIFY(!enabled(w, "Com默认ID") && !enabled(w, "cmdFirst"));
    // Name and 位关联 are typed with blanks around them; both are stored trimmed, and box 2 shows the
    // trimmed name after the save.
    box(w, 2)->setText(QStringLiteral("  新的试卷  "));
    box(w, 9)->setText(QStringLiteral(" 某单位 "));
    child<QPlainTextEdit>(w, "txtFields(17)")->setPlainText(QStringLiteral("说明"));
    w.cmdUpdate_Click();
    QVERIFY(!w.adding());
    QVERIFY(!shown(w, "cmdUpdate") && shown(w, "cmdEdit"));
    QCOMPARE(w.position(), 2);

    // The same ID that box 1 showed in onePaperThatIsNotThereStartsAnAdd, since the test clock has
    // not moved.
    const QString id = QStringLiteral("单机用户202612140930");
    QCOMPARE(paperValue(id, "名称").toString(), QStringLiteral("新的试卷"));
    QCOMPARE(box(w, 2)->text(), QStringLiteral("新的试卷"));
    QCOMPARE(paperValue(id, "位关联").toString(), QStringLiteral("某单位"));
    QCOMPARE(paperValue(id, "备注").toString(), QStringLiteral("说明"));
    QCOMPARE(paperValue(id, "用户号").toString(), QStringLiteral("单机用户"));
    const QList<QPair<const char *, QVariant>> expected = {
        {"排序", 0},      {"未审题数", 0}, {"信誉度", 0},    {"虚拟金", 0},  {"判断题数", 5}, {"总题数", 0},
        {"位置", "4401"}, {"阶段", "3"},   {"类别", "0202"}, {"性质", "14"}, {"难度", "4"},
    };
    // Values are compared as strings, so integer and text columns share one form, for example 排序 0
    // and 判断题数 5.
    for (const auto &[column, value] : expected)
        QCOMPARE(paperValue(id, column).toString(), value.toString());
    // Columns the window never writes keep the table's defaults.
    QVERIFY(paperValue(id, "审核日期").isNull());
    QCOMPARE(paperValue(id, "上传数").toInt(), 0);
}

void TestPaperWindow::nameIsRequired()
{
    FrmShiJuan w;
    w.cmdAdd_Click();
    // An empty name, blanks only and a name starting with a tab are each refused with the same
    // prompt, and the window stays in its add.
    for (const QString &name : {QString(), QStringLiteral("    "), QStringLiteral("\t名称")}) {
        box(w, 2)->setText(name);
        w.cmdUpdate_Click();
        QCOMPARE(doubles->prompter.lastText(), QStringLiteral("必须输入试卷的名称！"));
        QVERIFY(w.adding());
    }
    // Only the fixture's sample is stored, so none of the refused saves wrote a row.
    QCOMPARE(fx->value("select count(*) from \"试卷库\"").toInt(), 1);
}

void TestPaperWindow::secondPaperInTheSameMinute()
{
    FrmShiJuan w;
    // The first save takes the ID of the current minute.
    w.cmdAdd_Click();
    box(w, 2)->setText("甲");
    w.cmdUpdate_Click();
    QVERIFY(!w.adding());
    // The second add offers the same ID again because the clock has not moved.
    w.cmdAdd_Click();
    box(w, 2)->setText("乙");
    QCOMPARE(box(w, 1)->text(), QStringLiteral("单机用户202612140930"));
    // The clock moves a minute before the save, yet the save uses the ID already in box 1, which
    // is stored, so the database refuses the insert; the prompt joins the one-per-minute text with
    // the database's reason, and box 1 is refreshed to the next minute's ID, 0930 becoming 0931.
    doubles->clock.advanceSecs(60);
    w.cmdUpdate_Click();
    QVERIFY(doubles->prompter.lastText().startsWith(
        QStringLiteral("每分钟内只能发表一条数据，请过一会儿再发表！  -------------------  ")));
    QVERIFY(doubles->prompter.lastText().size() > 40); // with the database's reason
    QVERIFY(w.adding());
    QCOMPARE(box(w, 1)->text(), QStringLiteral("单机用户202612140931"));
    // The retry with the new ID saves, and each paper keeps its own name.
    w.cmdUpdate_Click();
    QVERIFY(!w.adding());
    QCOMPARE(paperValue("单机用户202612140931", "名称").toString(), QStringLiteral("乙"));
    QCOMPARE(paperValue("单机用户202612140930", "名称").toString(), QStringLiteral("甲"));
}

void TestPaperWindow::editSaveAndCancel()
{
    FrmShiJuan w;
    w.cmdEdit_Click();
    QVERIFY(w.editing());
    box(w, 2)->setText("改过的名称");
    // The sort key 12abc is saved as 12 and the box is rewritten to 12: only the leading number is
    // kept.
    box(w, 0)->setText("12abc");
    w.cmdUpdate_Click();
    QVERIFY(!w.editing());
    QCOMPARE(paperValue(Sample, "名称").toString(), QStringLiteral("改过的名称"));
    QCOMPARE(paperValue(Sample, "排序").toInt(), 12);
    QCOMPARE(box(w, 0)->text(), QStringLiteral("12"));

    w.cmdEdit_Click();
    box(w, 2)->setText("不要了");
    // Cancel refills the boxes from the stored row, dropping the unsaved name without writing it.
    w.cmdCancel_Click();
    QCOMPARE(box(w, 2)->text(), QStringLiteral("改过的名称"));
    QVERIFY(!w.editing() && shown(w, "cmdEdit"));
    QCOMPARE(paperValue(Sample, "名称").toString(), QStringLiteral("改过的名称"));
}

void TestPaperWindow::remarkKeepsItsLineBreaks()
{
    // The stored remark has a CR-LF break and a no-break space.
    QVERIFY(fx->exec("update \"试卷库\" set \"备注\" = ? where \"编号\" = ?",
                     {QStringLiteral("第一行\r\n第二行\u00a0尾"), Sample}));
    FrmShiJuan w;
    w.cmdEdit_Click();
    auto *remark = child<QPlainTextEdit>(w, "txtFields(17)");
    // Text goes in through a QTextCursor at the end of the document, as typing would, with
    // insertBlock standing for Enter.
    QTextCursor end(remark->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("X"));
    end.insertBlock(); // Enter
    end.insertText(QStringLiteral("第三行"));
    w.cmdUpdate_Click();
    // The old CR-LF and the new paragraph break are both stored as CR-LF, and the no-break space
    // stays U+00A0.
    QCOMPARE(paperValue(Sample, "备注").toString(), QStringLiteral("第一行\r\n第二行\u00a0尾X\r\n第三行"));
}

void TestPaperWindow::sortKeyThatIsNoNumberStopsTheMove()
{
    QVERIFY(addPaper("B2", "第二套", 2));
    FrmShiJuan w;
    // The sort key is editable while browsing; its text reaches the row when the row is left.
    box(w, 0)->setText("abc");
    // Unlike 12abc, abc has no leading number: each of Next, Last and Add shows one prompt naming
    // 排序, leaves the window on row 1 and starts no add.
    for (auto move : {&FrmShiJuan::cmdNext_Click, &FrmShiJuan::cmdLast_Click, &FrmShiJuan::cmdAdd_Click}) {
        doubles->prompter.clear();
        (w.*move)();
        QCOMPARE(doubles->prompter.shown.size(), 1);
        QVERIFY(doubles->prompter.lastText().contains(QStringLiteral("排序")));
        QCOMPARE(w.position(), 1);
        QVERIFY(!w.adding());
    }
    // Once the key is a number the move goes through.
    box(w, 0)->setText("7");
    w.cmdNext_Click();
    QCOMPARE(w.position(), 2);
    // The other paper saves, and the sort key left pending goes with it.
    w.cmdEdit_Click();
    box(w, 2)->setText("第二套改");
    doubles->prompter.clear();
    w.cmdUpdate_Click();
    QVERIFY(doubles->prompter.shown.isEmpty());
    // B2's save also writes the sample's pending 7, with no prompt shown.
    QCOMPARE(paperValue(Sample, "排序").toInt(), 7);
    QCOMPARE(paperValue("B2", "名称").toString(), QStringLiteral("第二套改"));
}

void TestPaperWindow::cancelledAddReturnsToTheRowBefore()
{
    QVERIFY(addPaper("B2", "第二套", 2));
    QVERIFY(addPaper("B3", "第三套", 3));
    FrmShiJuan w;
    w.cmdNext_Click();
    // During the add the count includes the unsaved row, 4; Cancel drops it, returns to row 2
    // where the add started and leaves three rows in the table.
    w.cmdAdd_Click();
    QCOMPARE(w.recordCount(), 4);
    w.cmdCancel_Click();
    QCOMPARE(w.recordCount(), 3);
    QCOMPARE(w.position(), 2);
    QCOMPARE(box(w, 2)->text(), QStringLiteral("第二套"));
    QCOMPARE(fx->value("select count(*) from \"试卷库\"").toInt(), 3);
}

// Position and total read as the papers the window holds, through adds saved and cancelled: never a position beyond
// the total, and Go reaches a paper added since the window opened.
void TestPaperWindow::navigatorCountsThePapersHeld()
{
    FrmShiJuan w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *position = child<QLineEdit>(w, "TextJiLu");
    auto *total = child<QLabel>(w, "LabJiLu");
    // Joins position and total as "p / n", so each check reads as the navigator would, for example
    // 2 / 2.
    auto navigator = [&] { return position->text() + QStringLiteral(" / ") + total->text(); };
    QCOMPARE(navigator(), QStringLiteral("1 / 1"));

    QTest::mouseClick(child(w, "cmdAdd"), Qt::LeftButton);
    QVERIFY(w.adding());
    QCOMPARE(navigator(), QStringLiteral("2 / 2"));
    QTest::keyClicks(box(w, 2), QStringLiteral("Paper 2"));
    QTest::mouseClick(child(w, "cmdUpdate"), Qt::LeftButton);
    QVERIFY(!w.adding());
    QCOMPARE(navigator(), QStringLiteral("2 / 2"));
    QCOMPARE(fx->value("select count(*) from \"试卷库\"").toInt(), 2);

    // From row 1, typing 9 and pressing Go lands on the added paper at 2, the count at that
    // moment.
    QTest::mouseClick(child(w, "cmdFirst"), Qt::LeftButton);
    position->clear();
    QTest::keyClicks(position, QStringLiteral("9"));
    QTest::mouseClick(child(w, "cmdRefresh"), Qt::LeftButton);
    QCOMPARE(navigator(), QStringLiteral("2 / 2"));
    QCOMPARE(box(w, 2)->text(), QStringLiteral("Paper 2"));

    // Without this step the add would offer the saved paper's ID again, as
    // secondPaperInTheSameMinute shows.
    doubles->clock.advanceSecs(60); // a new paper ID
    QTest::mouseClick(child(w, "cmdAdd"), Qt::LeftButton);
    QCOMPARE(navigator(), QStringLiteral("3 / 3"));
    QTest::mouseClick(child(w, "cmdCancel"), Qt::LeftButton);
    QCOMPARE(navigator(), QStringLiteral("2 / 2"));
}

void TestPaperWindow::pickedCodeReachesTheDatabaseOnSave()
{
    FrmShiJuan w;
    w.cmdEdit_Click();
    // Picking 高级 writes its code 3 into box 5 and its name into TextDrop2 at once, while the row
    // keeps 阶段 1 until Update.
    choose(w, "ComboDrop(2)", "高级");
    QCOMPARE(box(w, 5)->text(), QStringLiteral("3"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop2")->text(), QStringLiteral("高级"));
    QCOMPARE(paperValue(Sample, "阶段").toString(), QStringLiteral("1"));
    w.cmdUpdate_Click();
    QCOMPARE(paperValue(Sample, "阶段").toString(), QStringLiteral("3"));
}

void TestPaperWindow::listsAndTheirEmptyItems()
{
    FrmShiJuan w;
    // 位置 and 性质 begin with an empty item; 阶段, 类别 and 难度 have none.
    QCOMPARE(child<QComboBox>(w, "ComboDrop(1)")->itemText(0), QString());
    QCOMPARE(child<QComboBox>(w, "ComboDrop(4)")->itemText(0), QString());
    QCOMPARE(child<QComboBox>(w, "ComboDrop(2)")->itemText(0), QStringLiteral("初级"));
    QCOMPARE(child<QComboBox>(w, "ComboDrop(5)")->itemText(0), QStringLiteral("容易"));
    // ComboDrop(2) holds three items, none of them empty.
    QCOMPARE(child<QComboBox>(w, "ComboDrop(2)")->count(), 3);
    w.cmdEdit_Click();
    // Picking the empty item clears both the code box and the name box, and the save stores an
    // empty 位置.
    choose(w, "ComboDrop(1)", QString());
    QCOMPARE(box(w, 4)->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QString());
    w.cmdUpdate_Click();
    QCOMPARE(paperValue(Sample, "位置").toString(), QString());
}

void TestPaperWindow::codeNotInItsListIsKeptUnlessSaved()
{
    // 难度 0 is a row of 列难度 that is not in use.
    QVERIFY(addPaper("B2", "第二套", 2));
    QVERIFY(fx->exec("update \"试卷库\" set \"难度\" = '0' where \"编号\" = 'B2'"));
    FrmShiJuan w;
    // A code without a list entry shows an empty name and an empty box 8, while the row still
    // holds 0.
    w.cmdNext_Click();
    QCOMPARE(child<QLineEdit>(w, "TextDrop5")->text(), QString());
    QCOMPARE(box(w, 8)->text(), QString());
    // Seen only, then another paper saved: B2 keeps its code.
    w.cmdFirst_Click();
    w.cmdEdit_Click();
    box(w, 2)->setText("改名");
    w.cmdUpdate_Click();
    // Saving another paper leaves B2's 0 alone.
    QCOMPARE(paperValue("B2", "难度").toString(), QStringLiteral("0"));
    // Saved while shown: the empty code is written.
    w.cmdNext_Click();
    w.cmdEdit_Click();
    // Saving B2 itself writes the empty box, replacing 0 with an empty text.
    w.cmdUpdate_Click();
    QCOMPARE(paperValue("B2", "难度").toString(), QString());
}

void TestPaperWindow::readOnlyUser()
{
    // 信誉度 0 hides Add and disables Edit, Update, Cancel, the edit boxes and the lists, while
    // moving and the default-paper button stay enabled.
    UserRec.信誉度 = 0;
    FrmShiJuan w;
    QVERIFY(!shown(w, "cmdAdd"));
    for (const char *name : {"cmdEdit", "cmdUpdate", "cmdCancel", "txtFields(2)", "txtFields(9)", "txtFields(17)",
                             "ComboDrop(1)", "ComboDrop(5)"})
        QVERIFY2(!enabled(w, name), name);
    QVERIFY(enabled(w, "cmdNext") && enabled(w, "Com默认ID"));

    // On an empty table the started add cannot be saved.
    QVERIFY(fx->exec("delete from \"试卷库\""));
    FrmShiJuan empty;
    // The empty table still starts an add, but Update is shown disabled.
    QVERIFY(empty.adding());
    QVERIFY(shown(empty, "cmdUpdate") && !enabled(empty, "cmdUpdate"));
}

void TestPaperWindow::normaliseNeedsLevelSix()
{
    FrmShiJuan w;
    // The credit the fixture's user starts with is too low, so one prompt refuses and nothing else
    // is asked.
    w.Com试题归一_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("权力不足！无法操作。"));
    QCOMPARE(doubles->prompter.shown.size(), 1);
}

void TestPaperWindow::normaliseSetsTheQuestionsCodes()
{
    // Level 6 lets the normalising run.
    UserRec.信誉度 = 6;
    // The stages of all questions in 发表号 order, joined into one text, so the comparison afterwards
    // shows that none changed, not merely that their count stayed.
    const QString stagesBefore =
        fx->value("select group_concat(\"阶段\", ',') from (select \"阶段\" from \"总题库\" order by \"发表号\")")
            .toString();
    FrmShiJuan w;
    // Unsaved picks count: 位置 blank, 阶段 blank (not offered by the list: written by code), 类别 changed.
    choose(w, "ComboDrop(1)", QString());
    box(w, 5)->setText(QString());
    choose(w, "ComboDrop(3)", "计算机基础");
    w.Com试题归一_Click();
    // Three prompts: the Yes/No question, a second question and the completion note; no answers
    // are queued and both questions pass.
    QCOMPARE(doubles->prompter.shown.size(), 3);
    const PromptRequest first = doubles->prompter.shown[0];
    QCOMPARE(first.title, QStringLiteral("是否将五参数归一化？"));
    QCOMPARE(first.buttons, PromptButtons::YesNo);
    QCOMPARE(first.text,
             QStringLiteral("确定要将该试卷内所有试题的【位置、阶段、类别、性质、难度】等参数归一化吗？\r\n\r\n"
                            "【归一化】也就是将所有试题的五参数设置为试卷的五参数，请慎重选择，无法回撤此操作！"));
    QCOMPARE(doubles->prompter.shown[1].text, QStringLiteral("再次回答：是否要将该试卷内所有试题的五参数归一化？"));
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已完成[五参数归一化]。"));

    // All 30 questions now carry the unsaved blank 位置 and 类别 0101 from 计算机基础, together with the
    // paper's unchanged 性质 3 and 难度 2.
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"位置\" = '' and \"类别\" = '0101' and \"性质\" = '3' "
                       "and \"难度\" = '2'")
                 .toInt(),
             30);
    QCOMPARE(fx->value("select group_concat(\"阶段\", ',') from (select \"阶段\" from \"总题库\" order by \"发表号\")")
                 .toString(),
             stagesBefore);
    // The paper's own row is not written.
    QCOMPARE(paperValue(Sample, "位置").toString(), QStringLiteral("00"));
}

void TestPaperWindow::normaliseStopsAtNo()
{
    UserRec.信誉度 = 6;
    const QString count = QStringLiteral("select count(*) from \"总题库\" where \"类别\" = '0101' or \"位置\" = ''");
    const int before = fx->value(count).toInt();
    FrmShiJuan w;
    choose(w, "ComboDrop(1)", QString());
    choose(w, "ComboDrop(3)", "计算机基础");
    // Yes to the first question and No to the second: two prompts, no completion note and no
    // question changed.
    doubles->prompter.answers = {PromptAnswer::Yes, PromptAnswer::No};
    w.Com试题归一_Click();
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QCOMPARE(fx->value(count).toInt(), before);

    // A new paper not yet saved has no questions to change.
    w.cmdAdd_Click();
    // The completion note appears, yet the count of matching questions stays as before.
    w.Com试题归一_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已完成[五参数归一化]。"));
    QCOMPARE(fx->value(count).toInt(), before);
}

void TestPaperWindow::defaultPaperOpensTheSettings()
{
    QVERIFY(addPaper("B2", "第二套", 2));
    bool settingsLoaded = false;
    // The runner double hands each dialog to this script instead of running it; returning 0 ends
    // it at once, and the script records whether it got a FrmUserGL.
    doubles->runner.script = [&](QDialog *d) {
        settingsLoaded = qobject_cast<FrmUserGL *>(d) != nullptr;
        return 0;
    };
    FrmShiJuan w;
    w.cmdNext_Click();
    // Setting B2 as default writes its ID to the user's row and to UserRec, loads B2's name into
    // PaperRec and then opens the settings window.
    w.Com默认ID_Click();
    QCOMPARE(fx->value("select \"试卷号\" from \"用户表\" where \"用户号\" = '单机用户'").toString(),
             QStringLiteral("B2"));
    QCOMPARE(UserRec.试卷号, QStringLiteral("B2"));
    QCOMPARE(PaperRec.名称, QStringLiteral("第二套"));
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmUserGL"});
    QVERIFY(settingsLoaded);

    // A user without a row in 用户表 cannot keep a default paper.
    UserRec.用户号 = "Nobody";
    FrmShiJuan again;
    again.Com默认ID_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("[设置默认试卷]时出错了，请联系程序员！"));
    // After the error prompt the settings window is not opened a second time.
    QCOMPARE(doubles->runner.openedNames.size(), 1);
}

void TestPaperWindow::unloadClearsTheHandOver()
{
    CanShiJuanID = Sample;
    CanCaoZuo = "x";
    FrmShiJuan w;
    // Close clears both hand-over globals, so the next window opens on all papers again.
    w.cmdClose_Click();
    QVERIFY(CanShiJuanID.isEmpty());
    QVERIFY(CanCaoZuo.isEmpty());
}

QTEST_MAIN(TestPaperWindow)
#include "tst_paperwindow.moc"
