// The question editor driven headless on the sample paper: the three ways it opens, add, edit, save, cancel,
// delete, the jump box, navigation and keys.
#include "EditorTestKit.h"
#include "authoring/EditorCommands.h"
#include "core/FrmLogin.h"
#include "core/Settings.h"
#include "core/VdqLocal.h"
#include "study/FrmXueXi.h"
#include "widgets/richtext/RichTextBox.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace VdqMain;
using namespace EditorTestKit;

// Each slot drives a real FrmTianJia against the sample bank, reading its state through the
// EditorTestKit helpers and its prompts through the bank's prompter double.
class TestEditorWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnTheDefaultPaper();
    void opensOnOneQuestion();
    void missingQuestionStartsAnAdd();
    void ownQuestionsWithoutDefaultPaper();
    void addCopiesTheShownQuestionAndSaves();
    void addToAnEmptyPaper();
    void knowledgeItemAddedAfterOneStoresE();
    void oneQuestionPerTenSeconds();
    void cancelledAddReturnsToTheRow();
    void typedNumbersOnSave_data();
    void typedNumbersOnSave();
    void storedAnswerByNature_data();
    void storedAnswerByNature();
    void saveRefusals();
    void failedSaveKeepsWhatWasTyped();
    void changesInOtherRowsAreSavedTogether();
    void deleteOwnAndOthers();
    void deleteTheLastRow();
    void jumpBox_data();
    void jumpBox();
    void navigationAndKeys();
    void paperButtonHandsOverThePaper();
    void registeredCommands();
    void screenshot();

private:
    // Owns the sample database and the doubles (prompter, clock and dialog runner) that the slots
    // reach through bank->. It is rebuilt before each slot and destroyed after it.
    std::unique_ptr<Bank> bank;
};

void TestEditorWindow::init()
{
    bank = std::make_unique<Bank>();
    // A failed check in init fails the slot before its body runs, so no slot runs on a bank that
    // failed to build.
    QVERIFY(bank->ready);
}

void TestEditorWindow::cleanup()
{
    bank.reset();
}

void TestEditorWindow::opensOnTheDefaultPaper()
{
    // With CanFaBiaoHao empty, the window opens on the default paper's 30 questions at row 1, in
    // browse mode. Formatting is aimed at the question box and no prompt is shown.
    FrmTianJia w;
    QCOMPARE(w.captionText(), QStringLiteral("管理【默认试卷集】中的相关试题  ......  "));
    QCOMPARE(w.windowTitle(), w.captionText() + QStringLiteral("《计算机与常识综合练习（示例试卷）》"));
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("30"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    QCOMPARE(field(w, 5), sampleId("J001"));
    QVERIFY(shown(w, "cmdAdd") && shown(w, "cmdEdit") && shown(w, "cmdClose"));
    QVERIFY(!shown(w, "cmdUpdate") && !shown(w, "cmdCancel"));
    QVERIFY(!w.IsAdding && !w.IsEditing);
    QCOMPARE(w.FormatTarget, w.richBox(1));
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
}

void TestEditorWindow::opensOnOneQuestion()
{
    // Setting CanFaBiaoHao before construction opens the window on that one question. Closing the
    // window must clear the global, as the last check of this block shows.
    CanFaBiaoHao = sampleId("J010");
    {
        FrmTianJia w;
        QCOMPARE(w.windowTitle(), QStringLiteral("管理【单条试题记录】  ......  "));
        QCOMPARE(w.records().count(), 1);
        QCOMPARE(field(w, 5), sampleId("J010"));
        // With a single record, Add is hidden and all four navigation buttons start disabled.
        QVERIFY(!shown(w, "cmdAdd"));
        for (const char *b : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
            QVERIFY2(!enabled(w, b), b);
        QVERIFY(shown(w, "cmdEdit") && shown(w, "cmdDelete") && shown(w, "cmdRefresh") && shown(w, "cmdClose"));
        w.cmdEdit_Click();
        QVERIFY(w.IsEditing && shown(w, "cmdUpdate") && !shown(w, "cmdClose"));
        w.cmdCancel_Click();
        // Cancel enables the navigation over the one row; Add stays hidden.
        QVERIFY(enabled(w, "cmdNext") && !shown(w, "cmdAdd"));
        w.close();
        QVERIFY(CanFaBiaoHao.isEmpty());
    }
}

void TestEditorWindow::missingQuestionStartsAnAdd()
{
    // An id that is not in the bank leaves zero records and starts an add straight away, with the
    // generated id already in box 5.
    CanFaBiaoHao = QStringLiteral("no such question");
    {
        FrmTianJia w;
        QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("0"));
        QVERIFY(w.IsAdding);
        QCOMPARE(field(w, 5), w.keptId());
        QVERIFY(shown(w, "cmdUpdate"));
    }
    // Without a default paper the add is refused and the window stays empty.
    UserRec.试卷号.clear();
    CanFaBiaoHao = QStringLiteral("no such question");
    // Clears earlier prompts so that the single prompt counted below is the refusal.
    bank->doubles.prompter.clear();
    FrmTianJia w;
    QVERIFY(!w.IsAdding);
    QCOMPARE(w.records().count(), 0);
    QCOMPARE(bank->doubles.prompter.shown.size(), 1);
    const PromptRequest &m = bank->doubles.prompter.shown[0];
    QCOMPARE(m.title, QStringLiteral("没有设置{默认试卷}！"));
    QCOMPARE(m.text, QStringLiteral("添加{试题}前，必须设置{默认试卷}，{试题}必须归属于{试卷}。\r\n\r\n"
                                    "------ 强烈建议您，设置{默认试卷}，之后再添加{试题}！"));
}

void TestEditorWindow::ownQuestionsWithoutDefaultPaper()
{
    // Another paper's question of the same user comes first by 排序.
    QVERIFY(bank->fx.exec("insert into \"总题库\" (\"发表号\", \"用户号\", \"试卷号\", \"排序\", \"性质\", \"问题\") "
                          "values ('单机用户20261202A000', '单机用户', 'other', 0, '2', 'x')"));
    // Adds a question of the user 某人 to the sample paper. The own-questions view leaves it out: 31
    // is the 30 sample rows plus the own row on paper 'other'.
    QVERIFY(bank->fx.exec("insert into \"总题库\" (\"发表号\", \"用户号\", \"试卷号\", \"排序\", \"性质\") "
                          "values ('某人20261202A000', '某人', ?, 0, '2')",
                          {SamplePaper}));
    UserRec.试卷号.clear();
    FrmTianJia w;
    QCOMPARE(w.windowTitle(), QStringLiteral("管理【本用户】自己的有关试题  ......  "));
    QCOMPARE(w.records().count(), 31);
    QCOMPARE(field(w, 5), QStringLiteral("单机用户20261202A000"));
    bank->doubles.prompter.clear();
    // Add still needs a default paper, so it is refused here with the same title as on opening.
    w.cmdAdd_Click();
    QVERIFY(!w.IsAdding);
    QCOMPARE(bank->doubles.prompter.shown.value(0).title, QStringLiteral("没有设置{默认试卷}！"));
}

void TestEditorWindow::addCopiesTheShownQuestionAndSaves()
{
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J020"))); // row 12, nature 3
    // Option A and the category are read before Add so the copy can be compared with the question
    // it came from.
    const QString optionA = w.richBox(2)->text();
    const QString category = field(w, 9);
    w.cmdAdd_Click();
    QVERIFY(w.IsAdding);
    QVERIFY(shown(w, "cmdUpdate") && shown(w, "cmdCancel") && !shown(w, "cmdEdit") && !enabled(w, "cmdAdd"));
    // keptId is the id the add generated from the user and the clock. oneQuestionPerTenSeconds
    // shows the same clock slot cannot give a second id.
    const QString id = w.keptId();
    QCOMPARE(id, QStringLiteral("单机用户20261214J300")); // the fake clock: 2026-12-14 09:30:00
    QCOMPARE(field(w, 5), id);
    QCOMPARE(field(w, 6), QStringLiteral("120")); // ten times the position shown
    QCOMPARE(field(w, 10), QStringLiteral("3"));
    QCOMPARE(field(w, 9), category);
    QCOMPARE(field(w, 24), QStringLiteral("30"));
    QCOMPARE(field(w, 28), QStringLiteral("1"));
    QCOMPARE(field(w, 12), SamplePaper);
    // The copy leaves the answer box empty.
    QCOMPARE(field(w, 14), QString());
    QCOMPARE(w.richBox(1)->text(), QStringLiteral("新试题--"));
    QCOMPARE(w.richBox(2)->text(), optionA);

    // The padding is deliberate: the stored 问TXT below comes back trimmed.
    w.richBox(1)->setText(QStringLiteral("  一道新题  "));
    QVERIFY(choose(w, "ComboDaAn", "D"));
    // cmdUpdate_Click returns whether the save went through; the slots test that result alongside
    // the buttons.
    QVERIFY(w.cmdUpdate_Click());
    QVERIFY(!w.IsAdding);
    // The new question is appended as record 31, and the window moves to it.
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("31"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("31"));
    QVERIFY(shown(w, "cmdEdit") && !shown(w, "cmdUpdate") && enabled(w, "cmdAdd"));

    QCOMPARE(bank->column(id, "问TXT").toString(), QStringLiteral("一道新题"));
    QCOMPARE(bank->column(id, "答案").toString(), QStringLiteral("D"));
    QCOMPARE(bank->column(id, "排序").toInt(), 120);
    QCOMPARE(bank->column(id, "得分数").toDouble(), 1.0);
    // The stored defaults for 表情号, 信誉度 and 审核日期 come from the save, not from anything typed in
    // this slot.
    QCOMPARE(bank->column(id, "表情号").toInt(), 100);
    QCOMPARE(bank->column(id, "信誉度").toInt(), 1);
    QCOMPARE(bank->column(id, "发表日期").toString(), QStringLiteral("2026-12-14"));
    QCOMPARE(bank->column(id, "审核日期").toString(), QStringLiteral("2010-01-01"));
    QCOMPARE(bank->column(id, "用户号").toString(), QStringLiteral("单机用户"));
    // The question and option A are written as RTF, while 问TXT holds the plain text.
    QVERIFY(bank->column(id, "问题").toString().startsWith(QStringLiteral("{\\rtf")));
    QVERIFY(bank->column(id, "选A").toString().startsWith(QStringLiteral("{\\rtf")));
}

void TestEditorWindow::addToAnEmptyPaper()
{
    // A paper with an empty 性质 and no questions yet. Making it the default paper on the next line
    // makes the editor open on an empty list.
    QVERIFY(
        bank->fx.exec("insert into \"试卷库\" (\"编号\", \"名称\", \"用户号\", \"位置\", \"阶段\", \"类别\", \"性质\", "
                      "\"难度\") values ('单机用户202612020800', '空试卷', '单机用户', '11', '2', '03', '', '1')"));
    UserRec.试卷号 = QStringLiteral("单机用户202612020800");
    FrmTianJia w;
    QVERIFY(w.IsAdding);
    QCOMPARE(child<QLabel>(w, "LabJiLu")->text(), QStringLiteral("0"));
    // The first sort value is 10, ten times position 1, just as row 12 gave 120. The paper's 位置
    // '11' fills box 7, and 位置 and 类别 '03' appear as names in the drop boxes.
    QCOMPARE(field(w, 6), QStringLiteral("10"));
    QCOMPARE(field(w, 7), QStringLiteral("11"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QStringLiteral("北京"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop3")->text(), QStringLiteral("数学"));
    // A paper without 性质: laid out and scored as a knowledge item.
    QCOMPARE(field(w, 10), QString());
    QCOMPARE(field(w, 28), QStringLiteral("0.5"));
    QCOMPARE(field(w, 14), QStringLiteral("E"));
    QCOMPARE(w.richBox(6)->text(), QStringLiteral("以上知识已学会了，点击此处显示附加信息。"));
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(w.records().count(), 1);
    QCOMPARE(bank->column(w.keptId(), "答案").toString(), QStringLiteral("E"));
    QCOMPARE(bank->column(w.keptId(), "问TXT").toString(), QStringLiteral("新试题--"));
}

void TestEditorWindow::knowledgeItemAddedAfterOneStoresE()
{
    // The copy empties the answer box and lays nothing out again; a knowledge item still stores E.
    FrmTianJia w;
    // The first sample question has nature 0.
    QCOMPARE(field(w, 10), QStringLiteral("0"));
    w.cmdAdd_Click();
    QVERIFY(w.IsAdding);
    QCOMPARE(field(w, 14), QString());
    // The save succeeds with the empty answer box and still stores E for the knowledge item.
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(w.keptId(), "答案").toString(), QStringLiteral("E"));
}

void TestEditorWindow::oneQuestionPerTenSeconds()
{
    FrmTianJia w;
    w.cmdAdd_Click();
    QVERIFY(w.cmdUpdate_Click());
    bank->doubles.clock.advanceSecs(9); // 09:30:09, the same slot
    bank->doubles.prompter.clear();
    w.cmdAdd_Click();
    QVERIFY(!w.IsAdding);
    QCOMPARE(bank->doubles.prompter.lastText(),
             QStringLiteral("为保障录入质量，每十秒钟只能发表一道试题，请过一会儿再发表！"));
    // The tenth second starts a new slot, so Add goes through and the id moves on by one.
    bank->doubles.clock.advanceSecs(1);
    w.cmdAdd_Click();
    QVERIFY(w.IsAdding);
    QCOMPARE(w.keptId(), QStringLiteral("单机用户20261214J301"));
    // Add while an add is in progress.
    bank->doubles.prompter.clear();
    // Add while an add is under way is refused with its own message.
    w.cmdAdd_Click();
    QCOMPARE(bank->doubles.prompter.lastText(), QStringLiteral("请脱离编辑状态后，再添加试题！"));
}

void TestEditorWindow::cancelledAddReturnsToTheRow()
{
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J005")));
    w.cmdAdd_Click();
    w.richBox(1)->setText(QStringLiteral("discarded"));
    // Cancel throws the new record away. The counts stay at 30 in both window and bank, and the
    // window is back on J005 at row 5.
    w.cmdCancel_Click();
    QVERIFY(!w.IsAdding && shown(w, "cmdEdit") && enabled(w, "cmdNext"));
    QCOMPARE(field(w, 5), sampleId("J005"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("5"));
    QCOMPARE(w.records().count(), 30);
    QCOMPARE(bank->questionCount(), 30);
    QVERIFY(!w.richBox(1)->text().contains(QStringLiteral("discarded")));
}

// Box 6 is the sort value and box 24 the answer seconds. Full-width digits read as 12 with the
// letters dropped; -5 becomes 0; 1234567 is held at 999999; 2.5 rounds to 2. 9999999999 is beyond
// 2,147,483,647, so the save fails with the overflow message, and text with no number fails as a
// type mismatch. 300 seconds becomes 210; empty becomes 0.
void TestEditorWindow::typedNumbersOnSave_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: the save fails with that error
    QTest::addColumn<QString>("error");
    QTest::newRow("full-width digits and letters") << 6 << QStringLiteral("１２ab") << "12"
                                                   << "";
    QTest::newRow("negative") << 6 << "-5"
                              << "0"
                              << "";
    QTest::newRow("above the range") << 6 << "1234567"
                                     << "999999"
                                     << "";
    QTest::newRow("half to even") << 6 << "2.5"
                                  << "2"
                                  << "";
    QTest::newRow("too large for 32 bits") << 6 << "9999999999"
                                           << "" << QStringLiteral("溢出");
    QTest::newRow("no number") << 6 << "ab"
                               << "" << QStringLiteral("类型不匹配");
    QTest::newRow("seconds above the list") << 24 << "300"
                                            << "210"
                                            << "";
    QTest::newRow("seconds empty") << 24 << ""
                                   << "0"
                                   << "";
}

void TestEditorWindow::typedNumbersOnSave()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, error);
    FrmTianJia w;
    const QString id = field(w, 5);
    // The column value before the edit is kept to prove that a refused save wrote nothing.
    const QString column = box == 6 ? QStringLiteral("排序") : QStringLiteral("答题秒数");
    const QVariant before = bank->column(id, column);
    w.cmdEdit_Click();
    w.field(box)->setText(typed);
    const bool saved = w.cmdUpdate_Click();
    // An empty error column means the save must succeed, and both the box and the column show the
    // normalised value.
    if (error.isEmpty()) {
        QVERIFY(saved);
        QCOMPARE(field(w, box), stored);
        QCOMPARE(bank->column(id, column).toString(), stored);
    } else {
        QVERIFY(!saved);
        QCOMPARE(bank->doubles.prompter.lastText(), error);
        QCOMPARE(bank->column(id, column), before);
        QVERIFY(w.IsEditing);
        QCOMPARE(field(w, box), typed);
    }
}

void TestEditorWindow::storedAnswerByNature_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // The stored form depends on the nature of the sample question chosen. Full-width digits and
    // the comma reduce to 12, the worked answer loses only its blanks, and the single choice is
    // trimmed.
    QTest::newRow("fill-in, full-width") << sampleId("J042") << QStringLiteral("１，２") << "12";
    QTest::newRow("worked answer keeps letters") << sampleId("J045") << QStringLiteral(" x y ") << "xy";
    QTest::newRow("single choice trimmed") << sampleId("J010") << " C "
                                           << "C";
}

void TestEditorWindow::storedAnswerByNature()
{
    QFETCH(QString, id);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    w.cmdEdit_Click();
    w.field(14)->setText(typed);
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(id, "答案").toString(), stored);
    // Saving an edit stamps 修改日期 with the clock date.
    QCOMPARE(bank->column(id, "修改日期").toString(), QStringLiteral("2026-12-14"));
}

void TestEditorWindow::saveRefusals()
{
    FrmTianJia w;
    const QString id = field(w, 5);
    auto &p = bank->doubles.prompter;
    w.cmdEdit_Click();

    // A stem of only spaces counts as empty and is the first refusal.
    w.richBox(1)->setText(QStringLiteral("   "));
    QVERIFY(!w.cmdUpdate_Click());
    QCOMPARE(p.lastText(), QStringLiteral("必须输入问题的相关内容！"));

    w.richBox(1)->setText(QStringLiteral("q"));
    // With the stem filled, clearing box 12 reaches the paper refusal.
    w.field(12)->clear();
    QVERIFY(!w.cmdUpdate_Click());
    QCOMPARE(p.shown.last().title, QStringLiteral("设置【默认试卷】"));
    QCOMPARE(
        p.lastText(),
        QStringLiteral("输入试题前，强烈建议设置【默认试卷号】，这是重要的归属参数。输入试题后将无法修改此参数。"));

    UserRec.信誉度 = 0;
    // Box 12 is still empty here, yet the 信誉度 message wins, so that check comes before the paper
    // check.
    QVERIFY(!w.cmdUpdate_Click());
    QCOMPARE(p.lastText(), QStringLiteral("由于你的{信誉度}等级较低，不能修改当前记录！"));
    QVERIFY(w.IsEditing && shown(w, "cmdUpdate"));
    // None of the refused saves touched the bank's 试卷号.
    QCOMPARE(bank->column(id, "试卷号").toString(), SamplePaper);
}

void TestEditorWindow::failedSaveKeepsWhatWasTyped()
{
    FrmTianJia w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(jumpTo(w, sampleId("J010")));
    // The SQLite trigger aborts every update of 总题库 with the given text. This makes the write fail
    // after all the form checks have passed.
    QVERIFY(bank->fx.exec(
        "create trigger refuse before update on \"总题库\" begin select raise(abort, 'disk is full'); end"));
    w.cmdEdit_Click();
    w.richBox(1)->setText(QStringLiteral("改过的问题"));
    QVERIFY(choose(w, "ComboDaAn", "D"));
    QVERIFY(!w.cmdUpdate_Click());
    QVERIFY(bank->doubles.prompter.lastText().startsWith(QStringLiteral("保存试题时出现错误，试题未被保存。")));
    // The prompt ends with the database's own error text.
    QVERIFY(bank->doubles.prompter.lastText().endsWith(QStringLiteral("详细信息：disk is full")));
    QVERIFY(w.IsEditing && shown(w, "cmdUpdate") && shown(w, "cmdCancel"));
    QCOMPARE(w.richBox(1)->text(), QStringLiteral("改过的问题"));
    QCOMPARE(field(w, 14), QStringLiteral("D"));
    // The bank still holds the old answer, C.
    QCOMPARE(bank->column(sampleId("J010"), "答案").toString(), QStringLiteral("C"));

    QVERIFY(bank->fx.exec("drop trigger refuse"));
    // With the trigger dropped, the same typed values save without being entered again.
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J010"), "答案").toString(), QStringLiteral("D"));
    QCOMPARE(bank->column(sampleId("J010"), "问TXT").toString(), QStringLiteral("改过的问题"));

    // A file that may not be written is named.
    click(w, "cmdEdit");
    QVERIFY(choose(w, "ComboDaAn", "B"));
    // The read-only database makes the next save fail, and the message must name the file in
    // native separators.
    QVERIFY(bank->fx.makeReadOnly());
    click(w, "cmdUpdate");
    QVERIFY2(bank->doubles.prompter.lastText().contains(QStringLiteral("本地数据库文件《") +
                                                        QDir::toNativeSeparators(VdqMain::MdbFile) +
                                                        QStringLiteral("》是只读的")),
             qPrintable(bank->doubles.prompter.lastText()));
    QVERIFY(w.IsEditing);
    QCOMPARE(bank->column(sampleId("J010"), "答案").toString(), QStringLiteral("D"));
}

void TestEditorWindow::changesInOtherRowsAreSavedTogether()
{
    // A classification chosen while browsing stays with its row and goes out with the next save.
    FrmTianJia w;
    // Sets 难度 on row 1 while browsing; it is stored as 5 once the batch goes out.
    QVERIFY(choose(w, "ComboDrop(5)", QStringLiteral("很难")));
    w.cmdNext_Click();
    w.cmdEdit_Click();
    // The trigger fires only when 难度 changes, so only row 1's pending change trips it.
    QVERIFY(bank->fx.exec("create trigger refuse before update of \"难度\" on \"总题库\" begin "
                          "select raise(abort, 'refused'); end"));
    w.richBox(1)->setText(QStringLiteral("第二题"));
    QVERIFY(!w.cmdUpdate_Click());
    // Nothing of the batch was written: the second row's text neither.
    QVERIFY(bank->column(sampleId("J002"), "问TXT").toString() != QStringLiteral("第二题"));
    QVERIFY(bank->fx.exec("drop trigger refuse"));
    // Once the trigger is gone, the same save writes both rows.
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J001"), "难度").toString(), QStringLiteral("5"));
    QCOMPARE(bank->column(sampleId("J002"), "问TXT").toString(), QStringLiteral("第二题"));
}

void TestEditorWindow::deleteOwnAndOthers()
{
    // J002 now belongs to another user, so only privileged users may delete it.
    QVERIFY(bank->fx.exec("update \"总题库\" set \"用户号\" = '某人' where \"发表号\" = ?", {sampleId("J002")}));
    FrmTianJia w;
    auto &p = bank->doubles.prompter;
    w.cmdNext_Click();
    w.cmdDelete_Click();
    QCOMPARE(p.lastText(), QStringLiteral("你不能删除这道试题，这是他人创建的！"));
    QCOMPARE(bank->questionCount(), 30);

    // No keeps it.
    w.cmdPrevious_Click();
    // Queued answers are what the prompter double returns to the next YesNo prompt.
    p.answers = {PromptAnswer::No};
    w.cmdDelete_Click();
    QCOMPARE(p.shown.last().title, QStringLiteral("请谨慎操作"));
    QCOMPARE(p.shown.last().text, QStringLiteral("真的要删除这道试题吗？---删除后将无法恢复！"));
    QCOMPARE(p.shown.last().buttons, PromptButtons::YesNo);
    QCOMPARE(bank->questionCount(), 30);

    // Yes deletes J001, and the window shows the following question, J002.
    p.answers = {PromptAnswer::Yes};
    w.cmdDelete_Click();
    QCOMPARE(bank->questionCount(), 29);
    QVERIFY(!bank->column(sampleId("J001"), "发表号").isValid());
    QCOMPARE(field(w, 5), sampleId("J002"));

    // The privileged users delete others' questions.
    UserRec.用户号 = Settings::get().secondPrivilegedUser;
    p.answers = {PromptAnswer::Yes};
    // J002 belongs to 某人, but the privileged user gets the confirm prompt and the delete goes
    // through.
    w.cmdDelete_Click();
    QCOMPARE(bank->questionCount(), 28);
}

void TestEditorWindow::deleteTheLastRow()
{
    FrmTianJia w;
    w.cmdLast_Click();
    bank->doubles.prompter.answers = {PromptAnswer::Yes};
    // Deleting the last row moves the window to the new last row, 29, instead of leaving it past
    // the end.
    w.cmdDelete_Click();
    QCOMPARE(field(w, 5), sampleId("J045"));
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("29"));

    CanFaBiaoHao = sampleId("J010");
    FrmTianJia one;
    bank->doubles.prompter.answers = {PromptAnswer::Yes};
    // In the one-question window, deleting the only row leaves zero records and an empty box 5.
    one.cmdDelete_Click();
    QCOMPARE(one.records().count(), 0);
    QCOMPARE(field(one, 5), QString());
    QVERIFY(!bank->column(sampleId("J010"), "发表号").isValid());
}

// Refresh reads the jump box from row 3. Zero and pure text go to row 1, " 7x" reads 7, 999 is
// held at the last row 30, and 4.5 rounds half to even to 4. A blank box leaves the row at 3.
void TestEditorWindow::jumpBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("row");
    QTest::newRow("blank") << "  "
                           << "1" << 3;
    QTest::newRow("zero") << "0"
                          << "1" << 1;
    QTest::newRow("text") << "abc"
                          << "1" << 1;
    QTest::newRow("number and text") << " 7x"
                                     << "7" << 7;
    QTest::newRow("past the end") << "999"
                                  << "30" << 30;
    QTest::newRow("half to even") << "4.5"
                                  << "4" << 4;
}

void TestEditorWindow::jumpBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, row);
    FrmTianJia w;
    // Two steps put the window on row 3, so a blank box can be told apart from a jump to row 1.
    w.cmdNext_Click();
    w.cmdNext_Click();
    auto *box = child<QLineEdit>(w, "TextJiLu");
    box->setText(typed);
    w.cmdRefresh_Click();
    QCOMPARE(box->text(), shown);
    QCOMPARE(w.records().position() + 1, row);
}

void TestEditorWindow::navigationAndKeys()
{
    FrmTianJia w;
    // Form_KeyDown returns whether the key was handled; in edit mode End is refused and the row
    // stays.
    auto key = [&w](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return w.Form_KeyDown(k, m); };
    auto row = [&w] { return w.records().position() + 1; };
    // Previous on row 1 stays put and beeps; Next on row 30 does the same further down.
    w.cmdPrevious_Click();
    QCOMPARE(row(), 1);
    QCOMPARE(w.beepCount(), 1);
    key(Qt::Key_PageDown);
    QCOMPARE(row(), 2);
    // Ctrl+Shift+PageDown moves one row like plain PageDown, while Ctrl+PageDown goes to the last
    // row.
    key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(row(), 3);
    key(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(row(), 30);
    w.cmdNext_Click();
    QCOMPARE(row(), 30);
    QCOMPARE(w.beepCount(), 2);
    key(Qt::Key_Home);
    QCOMPARE(row(), 1);
    key(Qt::Key_End);
    QCOMPARE(row(), 30);
    key(Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(row(), 1);
    // The jump box follows every move.
    QCOMPARE(child<QLineEdit>(w, "TextJiLu")->text(), QStringLiteral("1"));
    w.cmdEdit_Click();
    QVERIFY(!key(Qt::Key_End));
    QCOMPARE(row(), 1);
    // A real key press in the question box while browsing moves as well.
    w.cmdCancel_Click();
    // The window is shown and activated so that a real key event reaches the question box.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.richBox(1)->setFocus();
    QTest::keyClick(w.richBox(1), Qt::Key_PageDown);
    QCOMPARE(row(), 2);
}

void TestEditorWindow::paperButtonHandsOverThePaper()
{
    FrmTianJia w;
    w.show();
    // The paper button puts the current paper into CanShiJuanID, asks for the paper window and
    // hides the editor. The slot clears the global itself.
    w.ComManSetup_Click();
    QVERIFY(w.paperWindowRequested());
    QCOMPARE(CanShiJuanID, SamplePaper);
    QVERIFY(w.isHidden());
    CanShiJuanID.clear();
}

void TestEditorWindow::registeredCommands()
{
    // The registry and the hook are emptied first, so the checks prove that registerEditorCommands
    // fills them.
    FrmLogin::commands.clear();
    FrmXueXi::openQuestionEditor = nullptr;
    registerEditorCommands();
    QVERIFY(FrmLogin::commands.contains(QStringLiteral("dcBut录入试题")));
    QVERIFY(bool(FrmXueXi::openQuestionEditor));
    // The study window's edit button: the editor opens on CanFaBiaoHao and clears it when it closes.
    QString shownId;
    // The runner calls this script instead of running the dialog modally, so box 5 is read while
    // the editor is open.
    bank->doubles.runner.script = [&shownId](QDialog *d) {
        if (auto *e = qobject_cast<FrmTianJia *>(d))
            shownId = e->field(5)->text();
        return 0;
    };
    CanFaBiaoHao = sampleId("J031");
    FrmXueXi::openQuestionEditor(nullptr);
    QCOMPARE(bank->doubles.runner.openedNames, QStringList{QStringLiteral("FrmTianJia")});
    QCOMPARE(shownId, sampleId("J031"));
    // The editor clears CanFaBiaoHao once its run ends.
    QVERIFY(CanFaBiaoHao.isEmpty());

    // The launcher's 试题管理 opens the default paper's questions; the paper button leads on to the paper window.
    FrmLogin launcher;
    QString title;
    bank->doubles.runner.openedNames.clear();
    // This script presses the paper button inside the dialog, so the runner records FrmShiJuan
    // after FrmTianJia.
    bank->doubles.runner.script = [&title](QDialog *d) {
        if (auto *e = qobject_cast<FrmTianJia *>(d)) {
            title = e->windowTitle();
            e->ComManSetup_Click();
        }
        return 0;
    };
    launcher.runCommand(QStringLiteral("dcBut录入试题"));
    QCOMPARE(title, QStringLiteral("管理【默认试卷集】中的相关试题  ......  《计算机与常识综合练习（示例试卷）》"));
    QCOMPARE(bank->doubles.runner.openedNames,
             (QStringList{QStringLiteral("FrmTianJia"), QStringLiteral("FrmShiJuan")}));
    // Globals are reset so the following slots start without a paper handed over or commands
    // registered.
    CanShiJuanID.clear();
    FrmLogin::commands.clear();
    FrmXueXi::openQuestionEditor = nullptr;
}

void TestEditorWindow::screenshot()
{
    // Screenshots are only written when the variable names a folder; otherwise the slot is
    // skipped.
    const QString dir = qEnvironmentVariable("XELORIN_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set XELORIN_SHOTS_DIR to write screenshots");
    FrmTianJia w;
    w.show();
    QVERIFY(jumpTo(w, sampleId("J014")));
    // The waits give the shown window time to paint before grab reads it.
    QTest::qWait(200);
    QVERIFY(w.grab().save(QDir(dir).filePath("editor-pictures.png")));
    QVERIFY(jumpTo(w, sampleId("J030")));
    QTest::qWait(100);
    QVERIFY(w.grab().save(QDir(dir).filePath("editor-multiple.png")));
    w.cmdAdd_Click();
    QTest::qWait(100);
    QVERIFY(w.grab().save(QDir(dir).filePath("editor-adding.png")));
}

QTEST_MAIN(TestEditorWindow)
#include "tst_editor_window.moc"
