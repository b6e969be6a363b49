#include "TestSupport.h"
#include "widgets/RichTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A box with "0123456789" in 18-point Times New Roman, as the editor's "常" button leaves it.
void fill(RichTextBox &box, const QString &text = QStringLiteral("0123456789"))
{
    box.setText(text);
    box.setSelStart(0);
    box.setSelLength(box.plainLength());
    box.setSelFontName(QStringLiteral("Times New Roman"));
    box.setSelFontSize(18);
    box.setSelStart(0);
}

void select(RichTextBox &box, int start, int length)
{
    box.setSelStart(start);
    box.setSelLength(length);
}

void paste(RichTextBox &box, QMimeData *data)
{
    QApplication::clipboard()->setMimeData(data);
    box.paste();
}

} // namespace

class TestRichTextBox : public QObject {
    Q_OBJECT
private slots:
    void plainTextJoinsParagraphsWithCrLf();
    void selectionCountsCrLfAsTwoCharacters();
    void rtfRoundTripThroughTheBox();
    void notRtfIsTakenAsPlainText();
    void mixedSelectionHasNoSingleValue_data();
    void mixedSelectionHasNoSingleValue();
    void settersActOnSelectionOnly();
    void emptySelectionSetsTheTypingFormat();
    void offsetSurvivesSizeChangeAndRtf();
    void wholeTextSelectionBeyondTheEndIsClamped();
    void maxLengthRefusesTyping();
    void maxLengthCutsOrRefusesPasting();
    void maxLengthCutsSetSelText();
    void displayModeIsTransparentReadOnlyAndReportsClicks();
    void lockedIsReadOnlyButSelectable();
    void loadFile();
};

void TestRichTextBox::plainTextJoinsParagraphsWithCrLf()
{
    RichTextBox box;
    box.setText(QStringLiteral("一\r\n二\nthree\rfour"));
    QCOMPARE(box.text(), QStringLiteral("一\r\n二\r\nthree\r\nfour"));
    QCOMPARE(box.plainLength(), int(box.text().size()));
    box.setText(QString());
    QCOMPARE(box.text(), QString());
    QCOMPARE(box.plainLength(), 0);
}

void TestRichTextBox::selectionCountsCrLfAsTwoCharacters()
{
    RichTextBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    box.setSelStart(4);
    QCOMPARE(box.selStart(), 4);
    box.setSelLength(2);
    QCOMPARE(box.selText(), QStringLiteral("cd"));
    select(box, 1, 3);
    QCOMPARE(box.selText(), QStringLiteral("b\r\n"));
    QCOMPARE(box.selLength(), 3);
    // Between CR and LF counts as the end of the first paragraph.
    box.setSelStart(3);
    QCOMPARE(box.selStart(), 2);
    box.setSelStart(100);
    QCOMPARE(box.selStart(), 6);
    QCOMPARE(box.selLength(), 0);
    box.setSelStart(-5);
    QCOMPARE(box.selStart(), 0);
}

void TestRichTextBox::rtfRoundTripThroughTheBox()
{
    RichTextBox box;
    fill(box, QStringLiteral("水H2O"));
    select(box, 0, 1);
    box.setSelBold(true);
    box.setSelColor(QColor(255, 0, 0));
    box.setSelFontName(QStringLiteral("宋体"));
    select(box, 2, 1);
    box.setSelFontSize(11);
    box.setSelCharOffset(-33);
    select(box, 3, 1);
    box.setSelItalic(true);
    box.setSelUnderline(true);
    const QString rtf = box.textRtf();
    QVERIFY(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg936")));

    RichTextBox other;
    other.setTextRtf(rtf);
    QCOMPARE(other.text(), QStringLiteral("水H2O"));
    select(other, 0, 1);
    QCOMPARE(other.selBold(), true);
    QCOMPARE(other.selColor(), QColor(255, 0, 0));
    QCOMPARE(other.selFontName(), QStringLiteral("宋体"));
    QCOMPARE(other.selFontSize(), 18.0);
    select(other, 2, 1);
    QCOMPARE(other.selFontSize(), 11.0);
    QCOMPARE(other.selCharOffset(), -33);
    QCOMPARE(other.selFontName(), QStringLiteral("Times New Roman"));
    select(other, 3, 1);
    QCOMPARE(other.selItalic(), true);
    QCOMPARE(other.selUnderline(), true);
    QCOMPARE(other.selBold(), false);
    QCOMPARE(other.selCharOffset(), 0);
    QCOMPARE(other.textRtf(), rtf);
}

void TestRichTextBox::notRtfIsTakenAsPlainText()
{
    RichTextBox box;
    box.setTextRtf(QStringLiteral("新试题--"));
    QCOMPARE(box.text(), QStringLiteral("新试题--"));
    box.setTextRtf(QString());
    QCOMPARE(box.text(), QString());
}

void TestRichTextBox::mixedSelectionHasNoSingleValue_data()
{
    QTest::addColumn<QString>("property");
    for (const char *p : {"bold", "italic", "underline", "size", "name", "offset", "color"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestRichTextBox::mixedSelectionHasNoSingleValue()
{
    QFETCH(QString, property);
    RichTextBox box;
    fill(box);
    select(box, 2, 3);
    if (property == "bold")
        box.setSelBold(true);
    else if (property == "italic")
        box.setSelItalic(true);
    else if (property == "underline")
        box.setSelUnderline(true);
    else if (property == "size")
        box.setSelFontSize(11);
    else if (property == "name")
        box.setSelFontName(QStringLiteral("宋体"));
    else if (property == "offset")
        box.setSelCharOffset(88);
    else if (property == "color")
        box.setSelColor(QColor(0, 0, 255));

    auto has = [&](bool single) {
        const bool b = box.selBold().has_value(), i = box.selItalic().has_value(), u = box.selUnderline().has_value(),
                   s = box.selFontSize().has_value(), n = box.selFontName().has_value(),
                   o = box.selCharOffset().has_value(), c = box.selColor().has_value();
        const QMap<QString, bool> values{{"bold", b}, {"italic", i}, {"underline", u}, {"size", s},
                                         {"name", n}, {"offset", o}, {"color", c}};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const bool expected = it.key() == property ? single : true;
            QVERIFY2(it.value() == expected, qPrintable(it.key()));
        }
    };
    select(box, 0, 4); // half inside the changed part
    has(false);
    select(box, 2, 3); // exactly the changed part
    has(true);
    select(box, 5, 5); // outside
    has(true);
    select(box, 1, 2); // across the edge again
    has(false);
}

void TestRichTextBox::settersActOnSelectionOnly()
{
    RichTextBox box;
    fill(box);
    select(box, 0, 5);
    box.setSelBold(true);
    QCOMPARE(box.selBold(), true);
    // The editor's toggle: mixed counts as off, so a press makes the whole selection bold ...
    select(box, 3, 4);
    QCOMPARE(box.selBold(), std::nullopt);
    box.setSelBold(!box.selBold().value_or(false));
    QCOMPARE(box.selBold(), true);
    // ... and a second press makes it normal, leaving the rest as it was.
    box.setSelBold(!box.selBold().value_or(false));
    QCOMPARE(box.selBold(), false);
    select(box, 0, 3);
    QCOMPARE(box.selBold(), true);
    select(box, 7, 3);
    QCOMPARE(box.selBold(), false);
}

void TestRichTextBox::emptySelectionSetsTheTypingFormat()
{
    RichTextBox box;
    fill(box, QStringLiteral("ab"));
    box.setSelStart(2);
    box.setSelColor(QColor(0, 255, 0));
    box.setSelFontSize(25);
    box.setSelCharOffset(88);
    QCOMPARE(box.selColor(), QColor(0, 255, 0));
    QTest::keyClicks(&box, QStringLiteral("c"));
    select(box, 2, 1);
    QCOMPARE(box.selColor(), QColor(0, 255, 0));
    QCOMPARE(box.selFontSize(), 25.0);
    QCOMPARE(box.selCharOffset(), 88);
    select(box, 0, 2);
    QCOMPARE(box.selColor(), QColor(0, 0, 0));
    QCOMPARE(box.selFontSize(), 18.0);
}

void TestRichTextBox::offsetSurvivesSizeChangeAndRtf()
{
    RichTextBox box;
    fill(box, QStringLiteral("x2"));
    select(box, 1, 1);
    // The superscript step of the editor: size first, then the offset.
    box.setSelFontSize(11);
    box.setSelCharOffset(88);
    QCOMPARE(box.selCharOffset(), 88);
    box.setSelFontSize(25); // a size button keeps the offset
    QCOMPARE(box.selCharOffset(), 88);
    QCOMPARE(box.selFontSize(), 25.0);
    RichTextBox other;
    other.setTextRtf(box.textRtf());
    select(other, 1, 1);
    QCOMPARE(other.selCharOffset(), 88);
    QCOMPARE(other.selFontSize(), 25.0);
    box.setSelCharOffset(0);
    QCOMPARE(box.selCharOffset(), 0);
    select(box, 0, 2);
    QCOMPARE(box.selCharOffset(), 0); // no longer mixed
    // Refused sizes change nothing.
    box.setSelFontSize(0);
    box.setSelFontSize(5000);
    select(box, 0, 1);
    QCOMPARE(box.selFontSize(), 18.0);
}

void TestRichTextBox::wholeTextSelectionBeyondTheEndIsClamped()
{
    // The special-character insertion selects from 0 with the maximum length and sets the font name.
    RichTextBox box;
    box.setMaxLength(100);
    fill(box, QStringLiteral("ab\r\ncd"));
    select(box, 0, 1);
    box.setSelFontName(QStringLiteral("宋体"));
    box.setSelFontSize(25);
    box.setSelStart(6);
    box.setSelText(QStringLiteral("∞"));
    select(box, 0, box.maxLength());
    QCOMPARE(box.selLength(), 7);
    box.setSelFontName(QStringLiteral("Times New Roman"));
    QCOMPARE(box.selFontName(), QStringLiteral("Times New Roman"));
    QCOMPARE(box.selFontSize(), std::nullopt); // sizes stay
    box.setSelStart(box.maxLength());
    QCOMPARE(box.selStart(), 7);
    QCOMPARE(box.text(), QStringLiteral("ab\r\ncd∞"));
}

void TestRichTextBox::maxLengthRefusesTyping()
{
    RichTextBox box;
    box.setMaxLength(5);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("abcdefg"));
    QCOMPARE(box.text(), QStringLiteral("abcde"));
    // A selected character may be replaced when the box is full.
    select(box, 1, 1);
    QTest::keyClicks(&box, QStringLiteral("XY"));
    QCOMPARE(box.text(), QStringLiteral("aXcde"));
    // Enter adds CR LF: refused with one character left.
    select(box, 4, 1);
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.plainLength(), 4);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("aXcd"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("aXc\r\n"));
    QTest::keyClicks(&box, QStringLiteral("z"));
    QCOMPARE(box.plainLength(), 5);
    // Chinese input through the input method is cut the same way.
    box.setText(QStringLiteral("一二三"));
    box.setSelStart(3);
    QInputMethodEvent ime;
    ime.setCommitString(QStringLiteral("四五六"));
    QApplication::sendEvent(&box, &ime);
    QCOMPARE(box.text(), QStringLiteral("一二三四五"));
}

void TestRichTextBox::maxLengthCutsOrRefusesPasting()
{
    RichTextBox box;
    box.setMaxLength(5);
    box.setText(QStringLiteral("abc"));
    box.setSelStart(3);
    auto *plain = new QMimeData;
    plain->setText(QStringLiteral("123456"));
    paste(box, plain);
    QCOMPARE(box.text(), QStringLiteral("abc12"));
    // Full: refused.
    auto *more = new QMimeData;
    more->setText(QStringLiteral("x"));
    paste(box, more);
    QCOMPARE(box.text(), QStringLiteral("abc12"));
    // Rich text is cut with its formats; a line break does not fit in one character.
    box.setText(QStringLiteral("abc"));
    box.setSelStart(3);
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<b>B</b>\u4e2d<br>tail"));
    paste(box, html);
    QCOMPARE(box.text(), QStringLiteral("abcB中"));
    select(box, 3, 1);
    QCOMPARE(box.selBold(), true);
    // RTF from another program.
    box.setText(QString());
    auto *rtf = new QMimeData;
    rtf->setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\ansi\\ansicpg936 {\\i \\'d6\\'d0\\'ce\\'c4}abcdef}"));
    paste(box, rtf);
    QCOMPARE(box.text(), QStringLiteral("中文abc"));
    select(box, 0, 2);
    QCOMPARE(box.selItalic(), true);
    // Copying gives RTF that pastes back with its formats.
    select(box, 0, 3);
    box.copy();
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));
    RichTextBox other;
    other.paste();
    QCOMPARE(other.text(), QStringLiteral("中文a"));
    select(other, 0, 1);
    QCOMPARE(other.selItalic(), true);
}

void TestRichTextBox::maxLengthCutsSetSelText()
{
    RichTextBox box;
    box.setMaxLength(100);
    box.setText(QString(99, QChar(u'x')));
    box.setSelStart(99);
    box.setSelText(QStringLiteral("∞"));
    QCOMPARE(box.plainLength(), 100);
    box.setSelText(QStringLiteral("Ξ")); // a full box takes nothing more
    QCOMPARE(box.plainLength(), 100);
    QVERIFY(box.text().endsWith(QStringLiteral("x∞")));
    // Text set from code is not cut (a stored text may be longer than the box's limit).
    box.setText(QString(150, QChar(u'y')));
    QCOMPARE(box.plainLength(), 150);
}

void TestRichTextBox::displayModeIsTransparentReadOnlyAndReportsClicks()
{
    QWidget window;
    window.resize(300, 200);
    auto *box = new RichTextBox(&window);
    box->setGeometry(10, 10, 200, 100);
    box->setTextRtf(QStringLiteral("{\\rtf1 A option}"));
    box->setDisplayMode(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->frameShape(), QFrame::NoFrame);
    QVERIFY(!box->viewport()->autoFillBackground());
    QCOMPARE(box->palette().color(QPalette::Base).alpha(), 0);
    QSignalSpy clicks(box, &RichTextBox::clicked);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QCOMPARE(clicks.count(), 1);
    QTest::keyClicks(box, QStringLiteral("typed"));
    QCOMPARE(box->text(), QStringLiteral("A option"));
    QVERIFY(!box->textCursor().hasSelection());
    // Back to editing.
    box->setDisplayMode(false);
    QVERIFY(!box->isReadOnly());
    QVERIFY(box->viewport()->autoFillBackground());
    QVERIFY(box->palette().color(QPalette::Base).alpha() > 0);
}

void TestRichTextBox::lockedIsReadOnlyButSelectable()
{
    RichTextBox box;
    box.setText(QStringLiteral("locked text"));
    box.setLocked(true);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("locked text"));
    QVERIFY(box.textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(box.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // The editor's tools still act through the selection properties.
    select(box, 0, 6);
    box.setSelBold(true);
    QCOMPARE(box.selBold(), true);
    box.setLocked(false);
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("x text"));
}

void TestRichTextBox::loadFile()
{
    QTemporaryDir dir;
    RichTextBox box;
    box.setText(QStringLiteral("  缺少文件"));
    QVERIFY(!box.loadFile(dir.filePath(QStringLiteral("帮助文件.RTF"))));
    QCOMPARE(box.text(), QStringLiteral("  缺少文件"));

    QVERIFY(box.loadFile(QDir(TestSupport::dataDir()).filePath(QStringLiteral("rtf/richedit_gbk.rtf"))));
    QVERIFY(box.text().startsWith(QStringLiteral("下列关于水的说法")));

    const QString gbkFile = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(gbkFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringEncoder("GB18030").encode(QStringLiteral("第一行\r\n第二行")));
    f.close();
    QVERIFY(box.loadFile(gbkFile));
    QCOMPARE(box.text(), QStringLiteral("第一行\r\n第二行"));

    const QString utf8File = dir.filePath(QStringLiteral("utf8.txt"));
    QFile u(utf8File);
    QVERIFY(u.open(QIODevice::WriteOnly));
    u.write(QStringLiteral("\uFEFF统一码").toUtf8());
    u.close();
    QVERIFY(box.loadFile(utf8File));
    QCOMPARE(box.text(), QStringLiteral("统一码"));
}

QTEST_MAIN(TestRichTextBox)
#include "tst_richtextbox.moc"
