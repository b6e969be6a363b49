// The question editor's rich-text tools: the format target, the formatting buttons and the special characters.
#include "EditorTestKit.h"
#include "widgets/richtext/RichTextBox.h"

#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"

#include <QGroupBox>
#include <QTextBlock>
#include <tuple>
#include <vector>

using namespace VdqMain;
using namespace EditorTestKit;

namespace {

// The family, size, bold and italic of every character of an RTF text, read without any bound.
using CharFont = std::tuple<QString, qreal, bool, bool>;
// Reads the text with no font or size bound and expands each fragment into one entry per UTF-16
// unit. Two texts then compare character by character, however their runs are split.
std::vector<CharFont> fontsOf(const QString &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    std::vector<CharFont> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const CharFont font{RtfFormat::fontFamily(f, &doc), RtfFormat::pointSize(f, &doc),
                                f.fontWeight() >= QFont::DemiBold, f.fontItalic()};
            out.insert(out.end(), it.fragment().length(), font);
        }
    }
    return out;
}

// A question text of two characters in each of `fonts` fonts: families x sizes x styles (4 x 5 x 4 for 80).
QString manyFonts(int fonts)
{
    QString table = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    for (int f = 0; f < (fonts + 19) / 20; ++f)
        table += QStringLiteral("{\\f%1 Arial %1;}").arg(f);
    QString body;
    for (int i = 0; i < fonts; ++i) {
        body += QStringLiteral("{\\f%1\\fs%2%3%4 %5%5}")
                    .arg(i / 20)
                    .arg(21 + (i / 4) % 5 * 3)
                    .arg(i % 4 & 1 ? QStringLiteral("\\b") : QString(), i % 4 & 2 ? QStringLiteral("\\i") : QString())
                    .arg(QChar(u'a' + i % 26));
    }
    return table + u'}' + body + u'}';
}

} // namespace

class TestEditorFormat : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void targetFollowsTheBoxLeftLast();
    void superscriptAndSubscriptSteps();
    void sizeButtonsAndNormal();
    void togglesAndColours();
    void buttonsAndTips();
    void insertsAtTheCaretAndEndsThere();
    void undoAndRedoKeys();
    void fullBoxRefusesExceptXi();
    void characterLists();
    void savedWithTheQuestion();
    void plainQuestionAfterAFormattedOneSavesPlain();
    void aSaveKeepsEveryFont_data();
    void aSaveKeepsEveryFont();
    void anEditBeforeTheWholeTextIsReadSavesItWhole();

private:
    // The target box holding the text, all of it selected.
    RichTextBox *selectAll(FrmTianJia &w, int n, const QString &text)
    {
        RichTextBox *b = w.richBox(n);
        b->setText(text);
        b->setSelStart(0);
        b->setSelLength(b->plainLength());
        w.RichTextBox_LostFocus(n);
        return b;
    }
    // A fresh bank is built in init and dropped in cleanup, so each test starts from its own
    // fixture.
    std::unique_ptr<Bank> bank;
};

void TestEditorFormat::init()
{
    bank = std::make_unique<Bank>();
    QVERIFY(bank->ready);
}

void TestEditorFormat::cleanup()
{
    bank.reset();
}

void TestEditorFormat::targetFollowsTheBoxLeftLast()
{
    FrmTianJia w;
    // Box 1 is the target before any box has been left, and again after a plain field is left.
    QCOMPARE(w.FormatTarget, w.richBox(1));
    w.RichTextBox_LostFocus(7);
    QCOMPARE(w.FormatTarget, w.richBox(7));
    w.txtFields_LostFocus();
    QCOMPARE(w.FormatTarget, w.richBox(1));

    // With real focus changes: from option C to a button, then from the sort box to a button.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.richBox(7)->setFocus();
    // The click takes focus from the box, and the target stays on the rich box that was left last.
    QTest::mouseClick(child(w, "Comman08"), Qt::LeftButton);
    QCOMPARE(w.FormatTarget, w.richBox(7));
    w.field(6)->setFocus();
    QTest::mouseClick(child(w, "Comman08"), Qt::LeftButton);
    QCOMPARE(w.FormatTarget, w.richBox(1));
}

// Starting at 18 points with no offset, the first superscript step gives 11 points at 88 twips and
// the second gives 10 points at 138.
void TestEditorFormat::superscriptAndSubscriptSteps()
{
    FrmTianJia w;
    RichTextBox *b = selectAll(w, 1, QStringLiteral("x2"));
    b->setSelFontSize(18);
    b->setSelCharOffset(0);
    w.Comman01_Click();
    QCOMPARE(b->selFontSize(), std::optional<double>(11));
    QCOMPARE(b->selCharOffset(), std::optional<int>(88));
    w.Comman01_Click();
    QCOMPARE(b->selFontSize(), std::optional<double>(10));
    QCOMPARE(b->selCharOffset(), std::optional<int>(138));
    // A subscript step on superscripted text starts again from size x (-3).
    w.Comman03_Click();
    QCOMPARE(b->selCharOffset(), std::optional<int>(-30));

    // Mixed sizes and offsets: 10 points at 80 twips.
    b->setSelStart(0);
    b->setSelLength(1);
    b->setSelFontSize(30);
    b->setSelCharOffset(40);
    b->setSelStart(0);
    b->setSelLength(2);
    // A selection of mixed sizes and offsets reports neither value.
    QVERIFY(!b->selFontSize() && !b->selCharOffset());
    w.Comman01_Click();
    QCOMPARE(b->selFontSize(), std::optional<double>(10));
    QCOMPARE(b->selCharOffset(), std::optional<int>(80));
}

void TestEditorFormat::sizeButtonsAndNormal()
{
    struct Case {
        void (FrmTianJia::*button)();
        double size;
    };
    const Case cases[] = {{&FrmTianJia::Comman04_Click, 25},
                          {&FrmTianJia::Comman05_Click, 21},
                          {&FrmTianJia::Comman06_Click, 18},
                          {&FrmTianJia::Comman06b_Click, 16},
                          {&FrmTianJia::Comman06a_Click, 14}};
    FrmTianJia w;
    RichTextBox *b = selectAll(w, 3, QStringLiteral("abc"));
    b->setSelCharOffset(60);
    // Each size button sets Times New Roman at its own size and keeps the offset of 60. The normal
    // button then restores 18 points and offset 0.
    for (const Case &c : cases) {
        (w.*c.button)();
        QCOMPARE(b->selFontSize(), std::optional<double>(c.size));
        QCOMPARE(b->selFontName(), std::optional<QString>(QStringLiteral("Times New Roman")));
        QCOMPARE(b->selCharOffset(), std::optional<int>(60));
    }
    w.Comman02_Click();
    QCOMPARE(b->selFontSize(), std::optional<double>(18));
    QCOMPARE(b->selCharOffset(), std::optional<int>(0));
}

void TestEditorFormat::togglesAndColours()
{
    FrmTianJia w;
    RichTextBox *b = selectAll(w, 2, QStringLiteral("ab"));
    b->setSelStart(0);
    b->setSelLength(1);
    b->setSelBold(true);
    b->setSelStart(0);
    b->setSelLength(2);
    // A half-bold selection reports no bold value. The first click bolds all of it and the second
    // click clears it.
    QVERIFY(!b->selBold());
    w.Comman08_Click();
    QCOMPARE(b->selBold(), std::optional<bool>(true));
    w.Comman08_Click();
    QCOMPARE(b->selBold(), std::optional<bool>(false));
    w.Comman07_Click();
    QCOMPARE(b->selUnderline(), std::optional<bool>(true));
    w.Comman09_Click();
    QCOMPARE(b->selItalic(), std::optional<bool>(true));
    w.Command10c_Click();
    QCOMPARE(b->selColor(), std::optional<QColor>(QColor(255, 0, 255)));
    w.Comman10_Click();
    QCOMPARE(b->selColor(), std::optional<QColor>(QColor(255, 0, 0)));
}

void TestEditorFormat::buttonsAndTips()
{
    FrmTianJia w;
    auto *frame = child<QGroupBox>(w, "Frame8");
    QCOMPARE(frame->title(), QStringLiteral("编辑Rich文本"));
    QCOMPARE(frame->findChildren<QPushButton *>().size(), 16 + 53);
    auto *b = child<QPushButton>(w, "Comman04");
    QCOMPARE(b->text(), QStringLiteral("特"));
    QCOMPARE(b->toolTip(), QStringLiteral("特大字号28 -- 选中文本的RTF格式"));
    QCOMPARE(child<QPushButton>(w, "Comman62")->text(), QStringLiteral("∈"));
    QCOMPARE(child<QPushButton>(w, "Comman62")->toolTip(), QStringLiteral("特殊符号--寒武纪地质时代符号"));
    QCOMPARE(child<QPushButton>(w, "Comman21")->toolTip(), QStringLiteral("在插入特殊字符--除以"));
    // Every button in the frame must carry a caption and a tip. A failure names the button.
    for (auto *button : frame->findChildren<QPushButton *>())
        QVERIFY2(!button->text().isEmpty() && !button->toolTip().isEmpty(), qPrintable(button->objectName()));
}

void TestEditorFormat::insertsAtTheCaretAndEndsThere()
{
    FrmTianJia w;
    RichTextBox *b = w.richBox(2);
    b->setText(QStringLiteral("ab"));
    b->setSelStart(0);
    b->setSelLength(1);
    b->setSelFontName(QStringLiteral("Courier New"));
    b->setSelStart(1);
    w.RichTextBox_LostFocus(2);
    click(w, "Comman41"); // α
    QCOMPARE(b->text(), QStringLiteral("aαb"));
    QCOMPARE(b->selStart(), 3);
    QCOMPARE(b->selLength(), 0);
    b->setSelStart(0);
    b->setSelLength(3);
    QCOMPARE(b->selFontName(), std::optional<QString>(QStringLiteral("Times New Roman")));
    // From a plain text box the character goes into the question.
    w.txtFields_LostFocus();
    const QString before = w.richBox(1)->text();
    click(w, "Comman16");
    QVERIFY(w.richBox(1)->text().contains(QStringLiteral("≠")));
    QCOMPARE(w.richBox(1)->text().size(), before.size() + 1);
}

// The keys of the users' platform: Ctrl+Z undoes, Ctrl+Y redoes, and Ctrl+Shift+Z redoes as well.
void TestEditorFormat::undoAndRedoKeys()
{
    FrmTianJia w;
    QVERIFY(TestSupport::showActive(&w));
    int boxes = 0;
    for (int n = 1; n <= 7; ++n) {
        RichTextBox *b = w.richBox(n);
        // Boxes hidden or disabled in this question's layout are skipped. The ones left must
        // number at least three.
        if (!b->isVisible() || !b->isEnabled())
            continue; // not in this question's layout
        ++boxes;
        b->setFocus();
        QTRY_VERIFY(b->hasFocus());
        // With the caret at the end, the typed "xy" is appended, and each undo or redo step moves
        // between the two texts.
        b->setSelStart(b->plainLength());
        const QString before = b->text();
        QTest::keyClicks(b, QStringLiteral("xy"));
        QCOMPARE(b->text(), before + QStringLiteral("xy"));
        QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(b->text(), before);
        QTest::keyClick(b, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(b->text(), before + QStringLiteral("xy"));
        QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(b->text(), before);
        QTest::keyClick(b, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(b->text(), before + QStringLiteral("xy"));
        // Nothing left to redo: the text stays.
        QTest::keyClick(b, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(b->text(), before + QStringLiteral("xy"));
    }
    QVERIFY(boxes >= 3); // the question and its options
}

void TestEditorFormat::fullBoxRefusesExceptXi()
{
    FrmTianJia w;
    RichTextBox *b = w.richBox(3);
    // With 99 characters in the box, one more reaches 100 without a prompt.
    b->setText(QString(99, u'x'));
    b->setSelStart(99);
    w.RichTextBox_LostFocus(3);
    click(w, "Comman15");
    QCOMPARE(b->text().size(), 100);
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
    // Full, even with a selection the character would replace.
    b->setSelStart(0);
    b->setSelLength(5);
    click(w, "Comman15");
    QCOMPARE(bank->doubles.prompter.lastText(), QStringLiteral("插入的字符，将超出输入控件的最大长度限制！"));
    QCOMPARE(b->text().size(), 100);
    bank->doubles.prompter.clear();
    // Comman57 on the full box shows no prompt.
    click(w, "Comman57"); // Ξ is not tested
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
}

void TestEditorFormat::characterLists()
{
    FrmTianJia w;
    auto *symbols = child<QComboBox>(w, "Combo符号");
    auto *numbers = child<QComboBox>(w, "Combo序号");
    auto *pinyin = child<QComboBox>(w, "Combo拼音");
    QCOMPARE(symbols->count(), 54);
    QCOMPARE(symbols->itemText(53), QStringLiteral("▼"));
    QCOMPARE(numbers->count(), 32);
    QCOMPARE(numbers->itemText(12), QStringLiteral("①"));
    QCOMPARE(numbers->itemText(31), QStringLiteral("㈩"));
    QCOMPARE(pinyin->count(), 32);
    QCOMPARE(pinyin->itemText(27), QString(QChar(0x1E3F)));
    QCOMPARE(pinyin->toolTip(), QStringLiteral("拼音字母"));
    // Each item must be a single UTF-16 unit.
    for (QComboBox *c : {symbols, numbers, pinyin})
        for (int i = 0; i < c->count(); ++i)
            QCOMPARE(c->itemText(i).size(), 1);

    RichTextBox *b = w.richBox(7);
    b->setText(QString());
    w.RichTextBox_LostFocus(7);
    // Both choices are inserted in order at the caret of box 7. The number list keeps its chosen
    // item.
    QVERIFY(choose(w, "Combo序号", QStringLiteral("Ⅻ")));
    QVERIFY(choose(w, "Combo拼音", QStringLiteral("ǚ")));
    QCOMPARE(b->text(), QStringLiteral("Ⅻǚ"));
    QCOMPARE(numbers->currentText(), QStringLiteral("Ⅻ"));
}

void TestEditorFormat::savedWithTheQuestion()
{
    FrmTianJia w;
    // The edit mode must be on for cmdUpdate_Click to save.
    w.cmdEdit_Click();
    RichTextBox *b = selectAll(w, 1, QStringLiteral("E=mc2"));
    b->setSelFontSize(18);
    b->setSelBold(false);
    b->setSelStart(4);
    b->setSelLength(1);
    // The superscript and bold steps apply only to the "2". The reload in a new window checks
    // offset 88 and bold on it, and no bold on "E=mc".
    w.Comman01_Click();
    w.Comman08_Click();
    QVERIFY(w.cmdUpdate_Click());
    const QString rtf = bank->column(sampleId("J001"), "问题").toString();
    QVERIFY2(rtf.contains(QStringLiteral("\\up")) && rtf.contains(QStringLiteral("\\b")), qPrintable(rtf));
    FrmTianJia again;
    RichTextBox *c = again.richBox(1);
    QCOMPARE(c->text(), QStringLiteral("E=mc2"));
    c->setSelStart(4);
    c->setSelLength(1);
    QCOMPARE(c->selCharOffset(), std::optional<int>(88));
    QCOMPARE(c->selBold(), std::optional<bool>(true));
    c->setSelStart(0);
    c->setSelLength(4);
    QCOMPARE(c->selBold(), std::optional<bool>(false));
}

// The editor reuses its boxes: a plain question shown after a formatted one is shown, and saved, as a new box shows
// and writes it.
void TestEditorFormat::plainQuestionAfterAFormattedOneSavesPlain()
{
    const QString plain = QStringLiteral("第二题只有普通文字");
    // J001 is formatted and J002 is plain, so that moving to the next question reuses boxes that
    // held formats.
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"问题\" = ?, \"解答\" = ? where \"发表号\" = ?"),
                          {TestSupport::FormattedRtf, TestSupport::FormattedRtf, sampleId("J001")}));
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"问题\" = ?, \"解答\" = ? where \"发表号\" = ?"),
                          {plain, plain, sampleId("J002")}));
    FrmTianJia w;
    w.show();
    QCOMPARE(field(w, 5), sampleId("J001"));
    click(w, "cmdNext");
    QCOMPARE(field(w, 5), sampleId("J002"));
    // An empty result means the box shows the plain text as a new box would.
    QCOMPARE(TestSupport::unlikeANewBox(w.richBox(1), plain), QString());
    QCOMPARE(TestSupport::unlikeANewBox(w.richBox(7), plain), QString());
    click(w, "cmdEdit");
    click(w, "cmdUpdate");
    QVERIFY(shown(w, "cmdEdit"));
    // The stored RTF must equal what a new box with the same font writes for the plain text.
    RichTextBox fresh;
    fresh.setFont(w.richBox(1)->font());
    fresh.setTextRtf(plain);
    QCOMPARE(bank->column(sampleId("J002"), QStringLiteral("问题")).toString(), fresh.textRtf());
    QCOMPARE(bank->column(sampleId("J002"), QStringLiteral("解答")).toString(), fresh.textRtf());
}

// The font bound limits what the layout costs, never what is stored: a save without edits of the text (编辑, a
// new score, 更新) writes every run's family, size, bold and italic as read; an edit changes only its run.
void TestEditorFormat::aSaveKeepsEveryFont_data()
{
    QTest::addColumn<int>("fonts");
    // Counts of distinct fonts from 1 to 80.
    for (const int n : {1, 63, 64, 65, 80})
        QTest::newRow(qPrintable(QStringLiteral("%1 fonts").arg(n))) << n;
}

void TestEditorFormat::aSaveKeepsEveryFont()
{
    QFETCH(int, fonts);
    const QString id = sampleId("J001");
    const QString rtf = manyFonts(fonts);
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"问题\" = ? where \"发表号\" = ?"), {rtf, id}));
    // The fonts as read without bounds are the reference for both saves.
    const std::vector<CharFont> read = fontsOf(rtf);
    QCOMPARE(int(read.size()), 2 * fonts);
    {
        FrmTianJia w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(field(w, 5), id);
        click(w, "cmdEdit");
        // Only the score changes in the first save. The stored text must still read back to the
        // same font on every character.
        QVERIFY(choose(w, "Combo得分数", QStringLiteral("3")));
        click(w, "cmdUpdate");
        QVERIFY(shown(w, "cmdEdit"));
    }
    QCOMPARE(bank->column(id, "得分数").toDouble(), 3.0);
    QCOMPARE(fontsOf(bank->column(id, "问题").toString()), read);

    // The last run made 特 (Times New Roman, 25 points) through the window's own button.
    FrmTianJia w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    click(w, "cmdEdit");
    RichTextBox *b = w.richBox(1);
    b->setFocus();
    // The last two characters are the last run, since each run writes its letter twice.
    b->setSelStart(b->plainLength() - 2);
    b->setSelLength(2);
    click(w, "Comman04");
    click(w, "cmdUpdate");
    std::vector<CharFont> expected = read;
    // Only those two entries take the 特 button's family and size. Bold and italic stay as read.
    for (auto f = expected.end() - 2; f != expected.end(); ++f) {
        std::get<0>(*f) = QStringLiteral("Times New Roman");
        std::get<1>(*f) = 25;
    }
    QCOMPARE(fontsOf(bank->column(id, "问题").toString()), expected);
}

// A text whose format changes every character or two shows its head first: a letter deleted at once, before the
// rest is read, is saved as the whole text less that letter, every run as it was.
void TestEditorFormat::anEditBeforeTheWholeTextIsReadSavesItWhole()
{
    const QString id = sampleId("J001");
    const QString rtf = TestSupport::manyRunsRtf();
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"问题\" = ? where \"发表号\" = ?"), {rtf, id}));
    {
        FrmTianJia w;
        w.show();
        QCOMPARE(field(w, 5), id);
        RichTextBox *box = w.richBox(1);
        // The box is still reading the rest of the text when the edit begins.
        QVERIFY(box->readingRest());
        click(w, "cmdEdit");
        // The click near the top left puts the caret before the first character, so Delete removes
        // that character.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(2, 5));
        QTest::keyClick(box, Qt::Key_Delete);
        click(w, "cmdUpdate");
        QVERIFY(shown(w, "cmdEdit"));
    }
    const QString saved = bank->column(id, "问题").toString();
    // The saved text must be the original less its first character, with every remaining
    // character's font unchanged.
    QCOMPARE(rtfToPlainText(saved), rtfToPlainText(rtf).mid(1));
    std::vector<CharFont> fonts = fontsOf(rtf);
    fonts.erase(fonts.begin());
    QVERIFY(fontsOf(saved) == fonts);
}

QTEST_MAIN(TestEditorFormat)
#include "tst_editor_format.moc"
