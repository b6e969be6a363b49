// The question editor's nature layout, answer list, classification lists and rights, on the sample paper.
#include "EditorTestKit.h"
#include "core/VdqLieBiao5ID.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"

#include "widgets/parts/Twips.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QScrollBar>

using namespace VdqMain;
using namespace EditorTestKit;

class TestEditorNature : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void knowledgeItemShown();
    void trueFalseTexts();
    void answerRepairedWhenShownAndSaved();
    void repairOfARowLeftUnsavedIsNotWritten();
    void choosingANature_data();
    void choosingANature();
    void pickListsFollowTheirBoxes();
    void optionBoxesByLayout();
    void classificationLists();
    void sameNameTwiceWritesTheFirst();
    void pictureLayout();
    void pictureRoomKeepsTheView_data();
    void pictureRoomKeepsTheView();
    void readOnlyForLevelZero();

private:
    QStringList items(FrmTianJia &w)
    {
        QStringList r;
        auto *c = child<QComboBox>(w, "ComboDaAn");
        for (int i = 0; i < c->count(); ++i)
            r << c->itemText(i);
        return r;
    }
    std::unique_ptr<Bank> bank;
};

void TestEditorNature::init()
{
    bank = std::make_unique<Bank>();
    QVERIFY(bank->ready);
}

void TestEditorNature::cleanup()
{
    bank.reset();
}

void TestEditorNature::knowledgeItemShown()
{
    QVERIFY(bank->fx.exec("update \"总题库\" set \"答案\" = 'B', \"选E\" = 'other' where \"发表号\" = ?",
                          {sampleId("J001")}));
    FrmTianJia w;
    QCOMPARE(field(w, 14), QStringLiteral("E"));
    QVERIFY(!w.field(14)->isEnabled());
    QCOMPARE(w.richBox(6)->text(), QStringLiteral("以上知识已学会了，点击此处显示附加信息。"));
    QVERIFY(!w.richBox(6)->isHidden());
    QVERIFY(w.richBox(2)->isHidden() && w.richBox(2)->text().isEmpty());
    QVERIFY(shown(w, "lblLabels(20)") && !shown(w, "lblLabels(16)"));
    QCOMPARE(items(w), QStringList{"E"});
}

void TestEditorNature::trueFalseTexts()
{
    const QString id = sampleId("J003");
    QVERIFY(bank->fx.exec("update \"总题库\" set \"选A\" = '对', \"选B\" = '错' where \"发表号\" = ?", {id}));
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    const QString storedA = w.richBox(2)->text();
    QCOMPARE(storedA, QStringLiteral("对")); // the row's own text is kept when shown
    QCOMPARE(items(w), (QStringList{"A", "B"}));
    // Choosing the nature again puts the default texts in.
    w.SetXingZhiCode(QStringLiteral("判断题"));
    QCOMPARE(w.richBox(2)->text(), QStringLiteral(" 正确 -- Yes"));
    QCOMPARE(w.richBox(3)->text(), QStringLiteral(" 错误 -- No"));
    QCOMPARE(field(w, 28), QStringLiteral("1"));

    // An empty B brings both defaults back even when the row is not new.
    QVERIFY(bank->fx.exec("update \"总题库\" set \"选B\" = '' where \"发表号\" = ?", {sampleId("J004")}));
    FrmTianJia again;
    QVERIFY(jumpTo(again, sampleId("J004")));
    QCOMPARE(again.richBox(2)->text(), QStringLiteral(" 正确 -- Yes"));
    QCOMPARE(again.richBox(3)->text(), QStringLiteral(" 错误 -- No"));
}

void TestEditorNature::answerRepairedWhenShownAndSaved()
{
    QVERIFY(bank->fx.exec("update \"总题库\" set \"答案\" = 'CA' where \"发表号\" = ?", {sampleId("J030")}));
    QVERIFY(bank->fx.exec("update \"总题库\" set \"答案\" = ' c ' where \"发表号\" = ?", {sampleId("J022")}));
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J030")));
    QCOMPARE(field(w, 14), QStringLiteral("AB"));
    QCOMPARE(items(w).size(), 31);
    QVERIFY(enabled(w, "ComboDaAn") && !w.field(14)->isEnabled());
    w.cmdEdit_Click();
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J030"), "答案").toString(), QStringLiteral("AB"));
    QVERIFY(jumpTo(w, sampleId("J022")));
    QCOMPARE(field(w, 14), QStringLiteral("A"));
    QCOMPARE(items(w), (QStringList{"A", "B", "C", "D"}));
}

void TestEditorNature::repairOfARowLeftUnsavedIsNotWritten()
{
    // Showing a row repairs its answer on the screen; the row changes only when it is saved while shown.
    QVERIFY(bank->fx.exec("update \"总题库\" set \"答案\" = ' c ' where \"发表号\" = ?", {sampleId("J022")}));
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J022")));
    QCOMPARE(field(w, 14), QStringLiteral("A"));
    w.cmdFirst_Click();
    w.cmdEdit_Click();
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J022"), "答案").toString(), QStringLiteral(" c "));
    // A choice the user made on a row still goes out with the next save of another row.
    QVERIFY(jumpTo(w, sampleId("J022")));
    QVERIFY(choose(w, "ComboDaAn", "D"));
    w.cmdFirst_Click();
    w.cmdEdit_Click();
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J022"), "答案").toString(), QStringLiteral("D"));
}

void TestEditorNature::choosingANature_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("typed"); // the answer box is typed into, the list is off
    QTest::newRow("worked answer") << QStringLiteral("解答题") << "15"
                                   << "5"
                                   << "C" << true;
    QTest::newRow("knowledge item") << QStringLiteral("知识点") << "0"
                                    << "0.5"
                                    << "E" << false;
    QTest::newRow("five options") << QStringLiteral("多选题（五选）") << "8"
                                  << "2"
                                  << "C" << false;
    QTest::newRow("four options") << QStringLiteral("多选题（四选）") << "9"
                                  << "2"
                                  << "C" << false;
}

void TestEditorNature::choosingANature()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, score);
    QFETCH(QString, answer);
    QFETCH(bool, typed);
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J010"))); // nature 2, answer C
    w.cmdEdit_Click();
    QVERIFY(choose(w, "ComboDrop(4)", name));
    QVERIFY(w.records().position() >= 0);
    QVERIFY(!w.NatureChanged);
    QCOMPARE(field(w, 10), code);
    QCOMPARE(child<QLineEdit>(w, "TextDrop4")->text(), name);
    QCOMPARE(field(w, 28), score);
    QCOMPARE(field(w, 14), answer);
    if (typed) {
        QVERIFY(!enabled(w, "ComboDaAn") && w.field(14)->isEnabled());
        for (int n = 2; n <= 6; ++n)
            QVERIFY(w.richBox(n)->text().isEmpty() && w.richBox(n)->isHidden());
    }
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J010"), "性质").toString(), code);
    QCOMPARE(bank->column(sampleId("J010"), "得分数").toString(), score);
}

// The 得分数 and 答题秒数 lists show what their boxes hold: after a row is shown, after a nature is chosen, on a
// new row, and no item for a value they do not offer.
void TestEditorNature::pickListsFollowTheirBoxes()
{
    QVERIFY(bank->fx.exec("update \"总题库\" set \"得分数\" = 0.75, \"答题秒数\" = 45 where \"发表号\" = ?",
                          {sampleId("J003")}));
    FrmTianJia w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *score = child<QComboBox>(w, "Combo得分数");
    auto *seconds = child<QComboBox>(w, "Combo答题秒数");
    auto inStep = [&] {
        return score->currentText() == field(w, 28) && seconds->currentText() == field(w, 24) &&
               score->currentIndex() >= 0 && seconds->currentIndex() >= 0;
    };
    QVERIFY(jumpTo(w, sampleId("J010"))); // nature 2
    QVERIFY(inStep());
    click(w, "cmdEdit");
    QVERIFY(TestSupport::pickItem(child<QComboBox>(w, "ComboDrop(4)"), QStringLiteral("解答题")));
    QCOMPARE(field(w, 28), QStringLiteral("5"));
    QVERIFY(inStep());
    QVERIFY(TestSupport::pickItem(child<QComboBox>(w, "ComboDrop(4)"), QStringLiteral("知识点")));
    QCOMPARE(field(w, 28), QStringLiteral("0.5"));
    QVERIFY(inStep());
    QVERIFY(TestSupport::pickItem(seconds, QStringLiteral("90")));
    QCOMPARE(field(w, 24), QStringLiteral("90"));
    click(w, "cmdCancel");
    QVERIFY(inStep());

    click(w, "cmdAdd");
    QVERIFY(w.IsAdding);
    QVERIFY(inStep());
    click(w, "cmdCancel");

    QVERIFY(jumpTo(w, sampleId("J003")));
    QCOMPARE(field(w, 28), QStringLiteral("0.75"));
    QCOMPARE(score->currentIndex(), -1);
    QCOMPARE(seconds->currentText(), QStringLiteral("45"));
}

void TestEditorNature::optionBoxesByLayout()
{
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J020"))); // nature 3: A to D
    for (int n = 2; n <= 5; ++n)
        QVERIFY(!w.richBox(n)->isHidden());
    QVERIFY(w.richBox(6)->isHidden() && w.richBox(6)->text().isEmpty());
    QVERIFY(!shown(w, "lblLabels(20)") && shown(w, "lblLabels(19)"));
    // Letters stand where the layout puts them.
    const GeShiLayout &g = w.layout();
    QCOMPARE(child(w, "lblLabels(17)")->pos(), QPoint(twipsToPx(g.geoLabLeft[2]), twipsToPx(g.geoLabTop[2])));
    QCOMPARE(w.richBox(1)->geometry().width(), twipsToPx(g.geoRtb[1].Width));
}

void TestEditorNature::classificationLists()
{
    QVERIFY(bank->fx.exec("update \"总题库\" set \"位置\" = 'gone' where \"发表号\" = ?", {sampleId("J001")}));
    FrmTianJia w;
    auto *positions = child<QComboBox>(w, "ComboDrop(1)");
    QCOMPARE(positions->itemText(0), QString());
    QCOMPARE(positions->count(), VdqLieBiao5ID::WeiZhi.count() + 1);
    QCOMPARE(child<QComboBox>(w, "ComboDrop(2)")->count(), VdqLieBiao5ID::JieDuan.count());
    // A code that is not in its list shows no name and stays in the row.
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QString());
    QCOMPARE(field(w, 7), QStringLiteral("gone"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop3")->text(), QStringLiteral("计算机基础"));
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->toolTip(), QStringLiteral("请点击下拉列表，输入相关数据"));

    w.cmdEdit_Click();
    QVERIFY(choose(w, "ComboDrop(1)", QStringLiteral("深圳")));
    QCOMPARE(field(w, 7), QStringLiteral("4403"));
    QVERIFY(choose(w, "ComboDrop(3)", QStringLiteral("几何")));
    QVERIFY(w.cmdUpdate_Click());
    QCOMPARE(bank->column(sampleId("J001"), "位置").toString(), QStringLiteral("4403"));
    QCOMPARE(bank->column(sampleId("J001"), "类别").toString(), QStringLiteral("0302"));
    // The empty first item empties the code.
    w.cmdEdit_Click();
    positions->setCurrentIndex(0);
    w.ComboDrop_Click(1);
    QCOMPARE(field(w, 7), QString());
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QString());
}

void TestEditorNature::sameNameTwiceWritesTheFirst()
{
    VdqLieBiao5ID::NanDu.ID << QStringLiteral("9");
    VdqLieBiao5ID::NanDu.Name << QStringLiteral(" 容易 ");
    VdqLieBiao5ID::NanDu.Fu << QString();
    FrmTianJia w;
    w.SetNanDuCode(QStringLiteral("容易"));
    QCOMPARE(field(w, 11), QStringLiteral("1"));
    w.SetNanDuCode(QStringLiteral("没有"));
    QCOMPARE(field(w, 11), QString());
    // A nature name that is not found writes no code: the row is laid out and scored as a knowledge item.
    QVERIFY(jumpTo(w, sampleId("J010")));
    w.SetXingZhiCode(QStringLiteral("没有"));
    QCOMPARE(field(w, 10), QString());
    QCOMPARE(field(w, 28), QStringLiteral("0.5"));
    QCOMPARE(field(w, 14), QStringLiteral("E"));
}

void TestEditorNature::pictureLayout()
{
    FrmTianJia w;
    // No picture, CheckPic off: wide layout, frames hidden.
    QVERIFY(child<QCheckBox>(w, "CheckPic")->isChecked() == false);
    QVERIFY(!shown(w, "FrameTu1"));
    QCOMPARE(w.layout().geoRtb[1].Width, 14250);
    // CheckPic gives room: narrow layout, frames shown, hosts hidden.
    child<QCheckBox>(w, "CheckPic")->click();
    QCOMPARE(child<QCheckBox>(w, "CheckPic")->text(), QStringLiteral("--可插入图片"));
    QCOMPARE(w.layout().geoRtb[1].Width, 10320);
    QVERIFY(shown(w, "FrameTu1") && shown(w, "FrameTu2"));
    QVERIFY(w.host(1)->isHidden() && w.host(2)->isHidden());
    child<QCheckBox>(w, "CheckPic")->click();
    QCOMPARE(child<QCheckBox>(w, "CheckPic")->text(), QStringLiteral("不使用图片"));
    QVERIFY(!shown(w, "FrameTu1"));

    // Both pictures of J014 are extracted and shown at their rectangles.
    QVERIFY(jumpTo(w, sampleId("J014")));
    const GeShiLayout &g = w.layout();
    QCOMPARE(w.host(1)->geometryTwips(), QRect(g.geoPic1.Left, g.geoPic1.Top, g.geoPic1.Width, g.geoPic1.Height));
    QVERIFY(!w.host(1)->isHidden() && !w.host(2)->isHidden());
    QCOMPARE(w.host(1)->state(), PictureHost::State::Picture);
    QVERIFY(QFile::exists(TempTu01 + QStringLiteral(".png")));
    QVERIFY(QFile::exists(TempTu02 + QStringLiteral(".png")));

    // Nature 4 never shows picture 2: nothing is extracted for it.
    QFile::remove(TempTu02 + QStringLiteral(".png"));
    QVERIFY(bank->fx.exec("update \"总题库\" set \"图片2\" = 'png', \"位图2\" = \"位图\" where \"发表号\" = ?",
                          {sampleId("J022")}));
    FrmTianJia again;
    QVERIFY(jumpTo(again, sampleId("J022")));
    QVERIFY(!QFile::exists(TempTu02 + QStringLiteral(".png")));
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
}

// Ticking or clearing 可插入图片 narrows or widens the question box, which lays its text out anew: the view keeps the
// text it showed at its top, and the caret stays where it was, in the middle of a long text and at its end.
void TestEditorNature::pictureRoomKeepsTheView_data()
{
    QTest::addColumn<int>("pagesUp");
    QTest::newRow("at the end") << 0;
    QTest::newRow("in the middle") << 12;
}

void TestEditorNature::pictureRoomKeepsTheView()
{
    QFETCH(int, pagesUp);
    QString text;
    for (int i = 1; i <= 400; ++i)
        text += QStringLiteral("第%1段：这是一道很长的题目，其中的文字在题目框变窄时换行不同。")
                    .arg(i)
                    .repeated(1 + i % 3) +
                u'\n';
    const QString id = sampleId("J001");
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"问题\" = ? where \"发表号\" = ?"), {text, id}));
    FrmTianJia w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(field(w, 5), id);
    click(w, "cmdEdit"); // while a question is edited, the keys move in its texts rather than through the rows
    RichTextBox *box = w.richBox(1);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < pagesUp; ++i)
        QTest::keyClick(box, Qt::Key_PageUp);
    QScrollBar *bar = box->verticalScrollBar();
    QVERIFY(bar->value() > 0);
    QCOMPARE(box->textCursor().atEnd(), pagesUp == 0);
    const int caret = box->textCursor().position();
    const int first = box->cursorForPosition(QPoint(0, 0)).position();
    const auto firstLineHolds = [box](int position) {
        QTextCursor c(box->document());
        c.setPosition(position);
        const QRect r = box->cursorRect(c);
        return r.top() <= 0 && r.bottom() >= 0;
    };
    QVERIFY(firstLineHolds(first));
    const int width = box->width();
    auto *room = child<QCheckBox>(w, "CheckPic");
    for (int k = 0; k < 2; ++k) {
        QTest::mouseClick(room, Qt::LeftButton);
        QCOMPARE(room->isChecked(), k == 0);
        QVERIFY(box->width() != width || k == 1);
        QCOMPARE(box->textCursor().position(), caret);
        QVERIFY2(firstLineHolds(first),
                 qPrintable(QStringLiteral("view at %1 of %2").arg(bar->value()).arg(bar->maximum())));
    }
    QCOMPARE(box->width(), width);
}

void TestEditorNature::readOnlyForLevelZero()
{
    UserRec.信誉度 = 0;
    FrmTianJia w;
    for (int n = 1; n <= 7; ++n)
        QVERIFY(!w.richBox(n)->isEnabled());
    for (const char *name : {"ComManSetup", "ComboDrop(1)", "ComboDrop(5)", "lblLabels(15)", "txtFields(22)",
                             "ComUpLoad1", "ComboDaAn", "txtFields(6)"})
        QVERIFY2(!enabled(w, name), name);
    QVERIFY(!shown(w, "Combo得分数") && !shown(w, "Combo答题秒数") && !shown(w, "Combo虚拟金"));
    // Browsing still works.
    w.cmdNext_Click();
    QCOMPARE(w.records().position(), 1);
    UserRec.信誉度 = 9;
    w.cmdNext_Click();
    QVERIFY(w.richBox(1)->isEnabled() && shown(w, "Combo得分数"));
}

QTEST_MAIN(TestEditorNature)
#include "tst_editor_nature.moc"
