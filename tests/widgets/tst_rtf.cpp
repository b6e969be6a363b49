/*
 * Exercises the RTF reader, writer and format helpers. Corpus files and inline RTF are read into a
 * QTextDocument and checked through RtfFormat::plainText and the format at chosen positions. Round
 * trips write a document with RtfWriter, read it back, and compare the text and a per-run
 * description. The helpers below build code-page escapes, locate a character's format, load corpus
 * files and summarise blocks. The later cases feed truncated, oversized and randomly mutated
 * input. They require only that reading finishes, that the text starts as expected, and that a
 * second write and read leaves the text unchanged.
 */
#include "TestSupport.h"
#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"
#include "widgets/richtext/RtfWriter.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// RTF escapes of a text in a code page, as a Windows control writes them.
QByteArray escaped(const QString &text, const char *codec)
{
    // Each character below 0x80 is copied as one raw byte. Every other character is encoded alone,
    // and each byte of the result becomes a \'hh escape of two hex digits; rightJustified pads a
    // byte 0x5 to \'05.
    QStringEncoder enc(codec);
    QByteArray out;
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        // A multibyte character gives two or more escapes in a row, so the reader receives a lead
        // byte and a trail byte as separate \' tokens.
        const QByteArray bytes = enc.encode(QString(c));
        for (char b : bytes)
            out += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
    }
    return out;
}

// Escapes in GBK, the charset the Chinese test documents declare with \ansicpg936 and
// \fcharset134.
QByteArray gbk(const QString &text)
{
    return escaped(text, "GBK");
}

// Goes through the free function rtfToPlainText, the same entry point the QString overload test
// calls.
QString plainOf(const QByteArray &rtf)
{
    return rtfToPlainText(rtf);
}

// Format of the character at a position of the plain text (paragraphs count one here).
QTextCharFormat formatAt(const QTextDocument &doc, int pos)
{
    // QTextCursor takes a non-const document; this cursor only reads.
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    // A cursor reports the format of the character before it, so pos + 1 gives the character at
    // pos. For example, pos 0 puts the cursor at 1 and reports the first character.
    c.setPosition(pos + 1);
    return c.charFormat();
}

QByteArray corpusFile(const QString &name)
{
    // Corpus files live under rtf/ in TestSupport::dataDir(). A missing file stops the whole run
    // through qFatal rather than failing one case.
    QFile f(QDir(TestSupport::dataDir()).filePath(QStringLiteral("rtf/") + name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing corpus file %s", qPrintable(name));
    return f.readAll();
}

// Everything that reading then writing then reading again must keep, one line per run of characters.
QStringList describe(const QTextDocument &doc)
{
    // Each block becomes one line: its horizontal alignment as an integer, then one <...> entry
    // per fragment. Two documents compare equal only if block count, alignment, fragment texts and
    // every listed property match.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = QStringLiteral("[%1]").arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Size and family come from the RtfFormat helpers with the document passed in, rather
            // than from raw properties; the size also feeds charOffsetTwips below.
            const qreal pt = RtfFormat::pointSize(f, &doc);
            QString style;
            // Any weight from DemiBold up counts as bold.
            style += f.fontWeight() >= QFont::DemiBold ? "b" : "";
            style += f.fontItalic() ? "i" : "";
            style += f.fontUnderline() ? "u" : "";
            style += f.fontStrikeOut() ? "s" : "";
            // The seven fields are text, family, point size, style letters, the colour name (or
            // '-' when no foreground brush is set), vertical offset in twips, and the vertical
            // alignment enum as an integer.
            line +=
                QStringLiteral("<%1|%2|%3|%4|%5|%6|%7>")
                    .arg(it.fragment().text(), RtfFormat::fontFamily(f, &doc))
                    .arg(pt)
                    .arg(style, f.foreground().style() == Qt::NoBrush ? QString("-") : f.foreground().color().name())
                    .arg(RtfFormat::charOffsetTwips(f, pt))
                    .arg(int(f.verticalAlignment()));
        }
        out << line;
    }
    return out;
}

} // namespace

// Each private slot is a test case; a slot with a _data companion runs once per row that companion
// adds.
class TestRtf : public QObject {
    Q_OBJECT
private slots:
    void readsWhatAChineseWindowsControlWrites();
    void gbkSplitAcrossEscapes_data();
    void gbkSplitAcrossEscapes();
    void charsetsAndUnicode_data();
    void charsetsAndUnicode();
    void symbolWordsAndDestinations();
    void wordDocumentFromCorpus();
    void otherCharsetsFromCorpus();
    void paragraphsAndAlignment();
    void roundTripKeepsTextAndFormatting();
    void roundTripOfEmptyAndSpecialDocuments_data();
    void roundTripOfEmptyAndSpecialDocuments();
    void writerOutputIsSevenBitAndBalanced();
    void stringOverloadTreatsWideCharactersAsText();
    void looksLikeRtf();
    void readTellsWhetherTheTextIsWhole_data();
    void readTellsWhetherTheTextIsWhole();
    void malformedInput_data();
    void malformedInput();
    void mutationsNeverCrashOrHang();
};

// Reads a corpus file of GBK RTF and checks text, fonts, sizes, offsets, colours and alignment;
// block boundaries appear as \r\n in plainText.
void TestRtf::readsWhatAChineseWindowsControlWrites()
{
    QTextDocument doc;
    RtfReader::read(corpusFile(QStringLiteral("richedit_gbk.rtf")), &doc);
    QCOMPARE(RtfFormat::plainText(&doc),
             QStringLiteral("下列关于水的说法(H2O)，正确的是（　）\r\nE = mc2 x y blue purple\r\n居中标题\r\n"
                            "单位：℃∞α\t℃"));
    const QTextCharFormat first = formatAt(doc, 0);
    QCOMPARE(RtfFormat::fontFamily(first, &doc), QStringLiteral("宋体"));
    QCOMPARE(first.fontPointSize(), 18.0);
    // "2" of H2O: 11 points, 60 twips down
    const QTextCharFormat sub = formatAt(doc, 10);
    QCOMPARE(sub.fontPointSize(), 11.0);
    QCOMPARE(RtfFormat::charOffsetTwips(sub, 11), -60);
    QCOMPARE(RtfFormat::fontFamily(sub, &doc), QStringLiteral("Times New Roman"));
    // "（　）" red and bold
    const QTextCharFormat mark = formatAt(doc, 18);
    QVERIFY(mark.fontWeight() >= QFont::Bold);
    QCOMPARE(mark.foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatAt(doc, 17).fontWeight(), QFont::Normal);

    // Within a block the cursor goes to block position plus an offset and reports the character
    // before. So +7 gives index 6, the "2" in "E = mc2"; +9 gives x at 8; +11 gives y at 10; +13
    // gives the b of blue at 12.
    const QTextBlock second = doc.begin().next();
    QTextCursor c(second);
    c.setPosition(second.position() + 7); // the "2" of mc2
    QCOMPARE(RtfFormat::charOffsetTwips(c.charFormat(), 11), 90);
    c.setPosition(second.position() + 9); // x
    QVERIFY(c.charFormat().fontItalic());
    c.setPosition(second.position() + 11); // y
    QVERIFY(c.charFormat().fontUnderline());
    c.setPosition(second.position() + 13); // blue
    QCOMPARE(c.charFormat().foreground().color(), QColor(0, 0, 255));
    QCOMPARE(second.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Moving one character into the third block reports the format of its first character.
    QTextCursor title(second.next());
    title.movePosition(QTextCursor::NextCharacter);
    QCOMPARE(RtfFormat::fontFamily(title.charFormat(), &doc), QStringLiteral("黑体"));

    // A font name whose GBK trail byte is a letter.
    RtfReader::read(QByteArray("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'e9F\\'cc\\'e5;}}\\f0 a}"),
                    &doc);
    // doc is reused, so this check relies on read replacing the earlier content; position 0 is now
    // the single "a".
    QCOMPARE(RtfFormat::fontFamily(formatAt(doc, 0), &doc), QStringLiteral("镕体"));
}

// Each row is wrapped in a header with two fcharset134 fonts and \f0 selected. It lists the
// expected text and whether the first character is bold.
void TestRtf::gbkSplitAcrossEscapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("firstBold");
    QTest::newRow("pair of escapes") << QByteArray("\\'d6\\'d0\\'ce\\'c4") << QStringLiteral("中文") << false;
    QTest::newRow("split by a group") << QByteArray("\\'d6{\\'d0}\\'ce{\\'c4}") << QStringLiteral("中文") << false;
    // The bold flag follows the group where the lead byte was read, so the completed character is
    // expected to be bold even though its trail byte comes after the group closes.
    QTest::newRow("lead byte in a bold run") << QByteArray("{\\b \\'d6}\\'d0") << QStringLiteral("中") << true;
    QTest::newRow("split by a control word") << QByteArray("\\'d6\\i\\'d0\\i0 x") << QStringLiteral("中x") << false;
    // \f2 has the same charset, so switching to it must not drop the pending lead byte.
    QTest::newRow("same charset, other font") << QByteArray("\\'d6\\f2\\'d0") << QStringLiteral("中") << false;
    QTest::newRow("split by a line break in the file") << QByteArray("\\'d6\r\n\\'d0") << QStringLiteral("中") << false;
    // Raw bytes of 0x80 and above pair up the same way escaped bytes do.
    QTest::newRow("raw 8-bit bytes") << QByteArray("\xd6\xd0\xce\xc4") << QStringLiteral("中文") << false;
    QTest::newRow("ASCII between double bytes")
        << QByteArray("\\'d6\\'d0a\\'ce\\'c4") << QStringLiteral("中a文") << false;
    QTest::newRow("paragraph ends a pair")
        << QByteArray("\\'d6\\'d0\\par\\'ce\\'c4") << QStringLiteral("中\r\n文") << false;
    // GBK trail bytes 0x40..0x7E are ASCII: writers leave them unescaped, or escape \\ { } with a backslash.
    QTest::newRow("trail byte as a letter") << QByteArray("\\'e9F\\'bb\\'f9") << QStringLiteral("镕基") << false;
    // The C++ string doubles each backslash, so the RTF reads \'81@, \'81\\, \'81\{ and \'81\};
    // the escaped symbols serve as trail bytes.
    QTest::newRow("trail bytes @ \\\\ { }")
        << QByteArray("\\'81@\\'81\\\\\\'81\\{\\'81\\}a") << QStringLiteral("丂乗亄亇a") << false;
    QTest::newRow("raw lead byte, letter trail") << QByteArray("\xe9\x46\xd6\xd0x") << QStringLiteral("镕中x") << false;
}

void TestRtf::gbkSplitAcrossEscapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(bool, firstBold);
    QTextDocument doc;
    RtfReader::read(
        "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 A;}{\\f2\\fcharset134 B;}}\\f0 " + body + "}", &doc);
    QCOMPARE(RtfFormat::plainText(&doc), text);
    // Only the first character's weight is checked; in the bold row that is the character built
    // from a bold lead byte.
    QCOMPARE(formatAt(doc, 0).fontWeight() >= QFont::Bold, firstBold);
}

void TestRtf::charsetsAndUnicode_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // Fonts 0 to 4 give the charsets the row names refer to; \f5 declares none, to test the
    // fallback to \ansicpg936.
    const QByteArray fonts = "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset134 S;}{\\f2\\fcharset136 B;}"
                             "{\\f3\\fcharset128 J;}{\\f4\\fcharset2 Symbol;}{\\f5 NoCharset;}}";
    auto doc = [&](const QByteArray &body) { return "{\\rtf1\\ansi\\ansicpg936" + fonts + body + "}"; };
    QTest::newRow("cp1252 font") << doc("\\f0 caf\\'e9 \\'80") << QStringLiteral("café €");
    QTest::newRow("GBK font") << doc("\\f1 " + gbk(QStringLiteral("汉字"))) << QStringLiteral("汉字");
    QTest::newRow("Big5 font") << doc("\\f2 " + escaped(QStringLiteral("繁體"), "Big5")) << QStringLiteral("繁體");
    QTest::newRow("Shift-JIS font") << doc("\\f3 " + escaped(QStringLiteral("日本"), "Shift_JIS"))
                                    << QStringLiteral("日本");
    QTest::newRow("symbol font") << doc("\\f4 a\\'b3b\\u-3999?") << QStringLiteral("α≥βα");
    // Control characters are left out the same way whichever path brings them.
    QTest::newRow("control bytes in the symbol font")
        << doc("\\f4 a\\'00\\'1a\\'0b\\'0d\\'09b") << QStringLiteral("α\tβ");
    // Only the tab survives among the control bytes in each font; \'0d is dropped too in the
    // symbol row.
    QTest::newRow("control bytes in a cp1252 font") << doc("\\f0 a\\'00\\'1a\\'0b\\'09b") << QStringLiteral("a\tb");
    QTest::newRow("control bytes in a GBK font") << doc("\\f1 a\\'00\\'1a\\'0bb") << QStringLiteral("ab");
    QTest::newRow("control characters as \\u") << doc("\\f4 a\\u0?\\u26?\\u11?b") << QStringLiteral("αβ");
    QTest::newRow("font without charset uses ansicpg")
        << doc("\\f5 " + gbk(QStringLiteral("默认"))) << QStringLiteral("默认");
    QTest::newRow("no font at all uses ansicpg")
        << QByteArray("{\\rtf1\\ansi\\ansicpg936 \\'c4\\'ac}") << QStringLiteral("默");
    QTest::newRow("\\u with \\uc1") << doc("\\f0\\uc1\\u20013?\\u25991?") << QStringLiteral("中文");
    QTest::newRow("\\u with \\uc2 and GBK fallback")
        << doc("\\f1\\uc2\\u20013\\'d6\\'d0\\u25991\\'ce\\'c4x") << QStringLiteral("中文x");
    QTest::newRow("\\uc0") << doc("\\uc0\\u20013\\u25991 x") << QStringLiteral("中文x");
    // -30000 stands for 65536 - 30000 = 35536, the code the expected QChar holds.
    QTest::newRow("negative \\u") << doc("\\u-30000?") << QString(QChar(char16_t(35536)));
    // The two values give 65536 - 10179 = 55357 and 65536 - 8704 = 56832, a high and a low
    // surrogate that together make one character outside the BMP.
    QTest::newRow("surrogate pair") << doc("\\u-10179?\\u-8704?") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("\\uc scoped by group") << doc("{\\uc3 \\u20013???}\\u25991?") << QStringLiteral("中文");
    QTest::newRow("skip ends at group end") << doc("{\\uc2\\u20013?}x") << QStringLiteral("中x");
    QTest::newRow("\\ansicpg1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}") << QStringLiteral("Пр");
    // An unrecognised code page falls back to one that decodes \'e9 as é.
    QTest::newRow("unknown code page falls back")
        << QByteArray("{\\rtf1\\ansi\\ansicpg99999 \\'e9}") << QStringLiteral("é");
}

void TestRtf::charsetsAndUnicode()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(plainOf(rtf), text);
}

void TestRtf::symbolWordsAndDestinations()
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\*\\generator Riched20 10.0;}{\\info{\\title T}{\\author A}}"
                           "{\\stylesheet{\\s0 Normal;}}{\\*\\unknowndest hidden}"
                           "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote|\\~|\\-|\\_|\\{\\}\\\\|"
                           "a\\tab b{\\pict\\pngblip 89504e47{\\nested}}"
                           "{\\object{\\*\\objdata 0102}{\\result shown?}}c{\\header H}\\bin4 {}\\d"
                           "{\\*\\fldinst HYPERLINK x}{\\fldrslt link}\\line e\\unknownword7 f}";
    QCOMPARE(plainOf(rtf), QString::fromUtf8("—–•‘’“”|\u00A0|\u00AD|\u2011|{}\\|a\tbclink\r\nef"));
}

void TestRtf::wordDocumentFromCorpus()
{
    QTextDocument doc;
    RtfReader::read(corpusFile(QStringLiteral("word_cjk.rtf")), &doc);
    QCOMPARE(RtfFormat::plainText(&doc),
             QString::fromUtf8("水的boldlinkα≥β23n\r\n—–•‘’“”\u00A0\u00AD\u2011{}\\ •\titem"));
    QCOMPARE(RtfFormat::fontFamily(formatAt(doc, 0), &doc), QStringLiteral("宋体"));
    // Indices count paragraphs as one character, as in formatAt. The run at 13 is superscript with
    // a positive offset, 14 is subscript with a negative one, both at 10.5 points, and 15 is back
    // to normal.
    QCOMPARE(formatAt(doc, 3).fontPointSize(), 14.0);
    QCOMPARE(formatAt(doc, 9).foreground().color(), QColor(255, 0, 0));
    QCOMPARE(formatAt(doc, 13).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatAt(doc, 14).verticalAlignment(), QTextCharFormat::AlignSubScript);
    QVERIFY(RtfFormat::charOffsetTwips(formatAt(doc, 13), 10.5) > 0);
    QVERIFY(RtfFormat::charOffsetTwips(formatAt(doc, 14), 10.5) < 0);
    QCOMPARE(formatAt(doc, 15).verticalAlignment(), QTextCharFormat::AlignNormal);
}

void TestRtf::otherCharsetsFromCorpus()
{
    QTextDocument doc;
    RtfReader::read(corpusFile(QStringLiteral("other_charsets.rtf")), &doc);
    QCOMPARE(RtfFormat::plainText(&doc),
             QString::fromUtf8("café € 繁體中文\r\n日本語\r\nПривет\r\nnext\r\nstruck\trow"));
    // The last block is "struck\trow"; its first character must be both struck out and italic.
    const QTextBlock last = doc.lastBlock();
    QTextCursor c(last);
    c.movePosition(QTextCursor::NextCharacter);
    QVERIFY(c.charFormat().fontStrikeOut());
    QVERIFY(c.charFormat().fontItalic());
}

void TestRtf::paragraphsAndAlignment()
{
    QTextDocument doc;
    // \qc centres the first paragraph and \pard resets the second to left. \qr right-aligns the
    // empty third and \qj justifies the fourth. The final \par before } adds no fifth block.
    RtfReader::read(QByteArray("{\\rtf1 \\qc a\\par\\pard b\\par\\qr\\par\\qj c\\par}"), &doc);
    QCOMPARE(doc.blockCount(), 4);
    QCOMPARE(RtfFormat::plainText(&doc), QStringLiteral("a\r\nb\r\n\r\nc"));
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignJustify};
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i)
        QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i]);
    // \plain resets character formats, \pard paragraph formats only
    RtfReader::read(QByteArray("{\\rtf1 \\b\\fs40 x\\pard y\\plain z}"), &doc);
    // Index 1 is y: still bold and 20 points (\fs counts half points, 40 / 2) after \pard. Index 2
    // is z: after \plain it is normal weight at 12 points.
    QVERIFY(formatAt(doc, 1).fontWeight() >= QFont::Bold);
    QCOMPARE(formatAt(doc, 1).fontPointSize(), 20.0);
    QCOMPARE(formatAt(doc, 2).fontWeight(), QFont::Normal);
    QCOMPARE(formatAt(doc, 2).fontPointSize(), 12.0);
}

// Builds a document holding each format the editor sets, writes it, and reads it back into a
// document with the same default font. Text and describe() must match; the same then holds through
// writeString.
void TestRtf::roundTripKeepsTextAndFormatting()
{
    // Every format the question editor sets, in the sizes and offsets its buttons produce.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("宋体"), 9));
    QTextCursor c(&doc);
    // Each run inserts text with a fresh format, so properties from one run never carry into the
    // next.
    auto run = [&](const QString &text, const std::function<void(QTextCharFormat &)> &set) {
        QTextCharFormat f;
        set(f);
        c.insertText(text, f);
    };
    run(QStringLiteral("问题：水的化学式"), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("宋体")});
        f.setFontPointSize(18);
    });
    run(QStringLiteral("H"), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("Times New Roman")});
        f.setFontPointSize(18);
    });
    run(QStringLiteral("2"), [](QTextCharFormat &f) {
        f.setFontFamilies({QStringLiteral("Times New Roman")});
        f.setFontPointSize(11);
        // The offset is set with the run's own point size, the same size charOffsetTwips is later
        // given in describe.
        RtfFormat::setCharOffsetTwips(f, -33, 11);
    });
    // Only a size is set, so the family comes from the document's default font.
    run(QStringLiteral("O x"), [](QTextCharFormat &f) { f.setFontPointSize(25); });
    run(QStringLiteral("2"), [](QTextCharFormat &f) {
        f.setFontPointSize(11);
        RtfFormat::setCharOffsetTwips(f, 88, 11);
    });
    run(QStringLiteral("3"), [](QTextCharFormat &f) {
        f.setFontPointSize(10);
        RtfFormat::setCharOffsetTwips(f, 260, 10);
    });
    run(QStringLiteral("4"), [](QTextCharFormat &f) {
        f.setFontPointSize(10);
        RtfFormat::setCharOffsetTwips(f, -90, 10);
    });
    run(QStringLiteral("5"), [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    run(QStringLiteral("6"), [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    c.insertBlock();
    run(QStringLiteral("粗体"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    run(QStringLiteral("斜体"), [](QTextCharFormat &f) { f.setFontItalic(true); });
    run(QStringLiteral("下划线"), [](QTextCharFormat &f) { f.setFontUnderline(true); });
    run(QStringLiteral("全部"), [](QTextCharFormat &f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
        f.setFontUnderline(true);
        f.setFontStrikeOut(true);
    });
    for (const QColor &col :
         {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 0, 255), QColor(0, 0, 0)})
        run(QStringLiteral("色"), [&](QTextCharFormat &f) { f.setForeground(col); });
    c.insertBlock();
    c.insertBlock(); // an empty paragraph in the middle
    run(QStringLiteral("∞∝∽≌≈≠≥≤≡±÷‰→←√⊥∩∪∥∠℃∮※§∫αβγδΔεζηθλΛμνξΞρπ∈σΣτφΦχψΨωΩ"), [](QTextCharFormat &) {});
    run(QStringLiteral("°′″℃℉㏒㏑№∵∴…─│┼ⅠⅫ①⑩㈠㈩āáǎàǖǘǚǜüêɑ\u1E3Fńňǹɡ"), [](QTextCharFormat &) {});
    // Covers the RTF-special characters, tab, no-break space and hyphen, the euro sign, a
    // character needing a surrogate pair, and quotes.
    run(QString::fromUtf8("\\{}\t\u00A0\u2011€😀 \"'~"), [](QTextCharFormat &) {});
    c.insertBlock();
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The block format is set after insertBlock, so only the last paragraph is centred.
    c.setBlockFormat(centred);
    run(QStringLiteral("居中"), [](QTextCharFormat &) {});

    const QByteArray rtf = RtfWriter::write(&doc);
    QTextDocument back;
    // Runs without a family or size are resolved through the document in describe, so the default
    // font must match the original's.
    back.setDefaultFont(doc.defaultFont());
    RtfReader::read(rtf, &back);
    QCOMPARE(RtfFormat::plainText(&back), RtfFormat::plainText(&doc));
    QCOMPARE(describe(back), describe(doc));
    // And once more through the text form the database stores.
    QTextDocument again;
    again.setDefaultFont(doc.defaultFont());
    // writeString yields the text form that the QString overload of read accepts. The result is
    // compared with the original document, not only with back.
    RtfReader::read(RtfWriter::writeString(&back), &again);
    QCOMPARE(describe(again), describe(doc));
}

// Documents come from setPlainText, so only the text and the block count must survive.
void TestRtf::roundTripOfEmptyAndSpecialDocuments_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // "a\n" gives two blocks, the second empty, and the writer must keep that trailing paragraph.
    QTest::newRow("one empty line at the end") << QStringLiteral("a\n");
    QTest::newRow("only line breaks") << QStringLiteral("\n\n");
    QTest::newRow("leading blanks") << QStringLiteral("  两个空格");
    // Text shaped like RTF must be escaped by the writer so it comes back literally.
    QTest::newRow("braces and backslashes") << QStringLiteral("{\\rtf1 not a header}");
}

void TestRtf::roundTripOfEmptyAndSpecialDocuments()
{
    QFETCH(QString, text);
    QTextDocument doc;
    doc.setPlainText(text);
    QTextDocument back;
    RtfReader::read(RtfWriter::write(&doc), &back);
    QCOMPARE(back.blockCount(), doc.blockCount());
    QCOMPARE(back.toPlainText(), doc.toPlainText());
}

// Checks the writer's bytes: the GBK header, only 7-bit bytes, balanced braces, and GBK fallbacks
// for both text and font names.
void TestRtf::writerOutputIsSevenBitAndBalanced()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("黑体")});
    c.insertText(QStringLiteral("中文 text {braces} \\ 😀"), f);
    const QByteArray rtf = RtfWriter::write(&doc);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    int depth = 0;
    for (int i = 0; i < rtf.size(); ++i) {
        QVERIFY2(uchar(rtf[i]) < 0x80, "8-bit byte in the RTF");
        // A backslash and the byte after it are stepped over, so escaped \{ and \} do not change
        // the depth.
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}')
            QVERIFY(--depth >= 0);
    }
    // Every group opened must be closed by the end.
    QCOMPARE(depth, 0);
    // A reader without \u support sees the GBK fallback: \u20013 followed by the GBK bytes of 中.
    QVERIFY(rtf.contains("\\u20013\\'d6\\'d0"));
    // The font name as a Chinese Windows writes it.
    QVERIFY(rtf.contains("\\fcharset134 \\'ba\\'da\\'cc\\'e5;"));
}

void TestRtf::stringOverloadTreatsWideCharactersAsText()
{
    // A text column may hold RTF into which someone typed Chinese directly.
    // Characters up to U+00FF are the bytes of the code page, as if the RTF had come as bytes.
    const QString stored = QStringLiteral("{\\rtf1\\ansi\\ansicpg936 直接\\'d6\\'d0\u00ce\u00c4 \\u8364?}");
    QCOMPARE(rtfToPlainText(stored), QStringLiteral("直接中文 €"));
}

void TestRtf::looksLikeRtf()
{
    // Leading whitespace before {\rtf is accepted. Other leading text, a header shorter than
    // {\rtf, and an empty string are not.
    QVERIFY(RtfReader::looksLikeRtf(QByteArray("{\\rtf1 x}")));
    QVERIFY(RtfReader::looksLikeRtf(QByteArray("\r\n {\\rtf")));
    QVERIFY(RtfReader::looksLikeRtf(QStringLiteral("{\\rtf1")));
    QVERIFY(!RtfReader::looksLikeRtf(QByteArray("{\\rt")));
    QVERIFY(!RtfReader::looksLikeRtf(QByteArray("plain {\\rtf1")));
    QVERIFY(!RtfReader::looksLikeRtf(QString()));
}

void TestRtf::readTellsWhetherTheTextIsWhole_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("whole");
    // read returns whether the outermost group closed. Text after the closing brace leaves it
    // true, and a } before the header makes it false.
    QTest::newRow("whole") << QByteArray("{\\rtf1{\\fonttbl{\\f0 A;}}\\f0 a{\\b b}\\par}") << true;
    QTest::newRow("trailing text after the end") << QByteArray("{\\rtf1 a}\r\njunk{") << true;
    QTest::newRow("last brace missing") << QByteArray("{\\rtf1 a{\\b b}\\par") << false;
    QTest::newRow("cut in a group") << QByteArray("{\\rtf1 a{\\b b") << false;
    QTest::newRow("cut in the font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0 A;}") << false;
    QTest::newRow("closing brace first") << QByteArray("}{\\rtf1 a") << false;
    QTest::newRow("too deep to count, closed") << ("{\\rtf1 " + QByteArray(2000, '{') + QByteArray(2000, '}') + "}")
                                               << true;
    // 2000 opened plus the outer group makes 2001 opens against 1999 + 1 = 2000 closes, so one
    // group stays open and the result is false.
    QTest::newRow("too deep to count, cut") << ("{\\rtf1 " + QByteArray(2000, '{') + QByteArray(1999, '}') + "}")
                                            << false;
}

void TestRtf::readTellsWhetherTheTextIsWhole()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, whole);
    QTextDocument doc;
    QCOMPARE(RtfReader::read(rtf, &doc), whole);
    // The QString overload must agree; fromLatin1 maps each byte to the same code up to U+00FF,
    // which that overload treats as bytes.
    QCOMPARE(RtfReader::read(QString::fromLatin1(rtf), &doc), whole);
}

void TestRtf::malformedInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expectedStart"); // the plain text must begin with this
    // An empty expectedStart only requires the read, and the round trip in malformedInput, to
    // finish.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("truncated header") << QByteArray("{\\rt") << QString();
    QTest::newRow("truncated text") << QByteArray("{\\rtf1\\ansi abc") << QStringLiteral("abc");
    QTest::newRow("truncated in a word") << QByteArray("{\\rtf1 abc\\pa") << QStringLiteral("abc");
    QTest::newRow("backslash at end") << QByteArray("{\\rtf1 abc\\") << QStringLiteral("abc");
    QTest::newRow("escape at end") << QByteArray("{\\rtf1 abc\\'") << QStringLiteral("abc");
    QTest::newRow("half escape at end") << QByteArray("{\\rtf1 abc\\'c") << QStringLiteral("abc");
    QTest::newRow("lone lead byte at end") << QByteArray("{\\rtf1\\ansicpg936 abc\\'d6}") << QStringLiteral("abc");
    QTest::newRow("truncated font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset134 \\'cb") << QString();
    QTest::newRow("truncated colour table") << QByteArray("{\\rtf1{\\colortbl;\\red255") << QString();
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}}b") << QStringLiteral("a");
    QTest::newRow("closing brace first") << QByteArray("}{\\rtf1 a}") << QString();
    QTest::newRow("missing closing braces") << QByteArray("{\\rtf1 {{{a") << QStringLiteral("a");
    // 100000 nested groups, closed or unclosed, must be read through to the text inside and after
    // them.
    QTest::newRow("nesting 100000 deep") << ("{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') +
                                             "after}")
                                         << QStringLiteral("deepafter");
    QTest::newRow("nesting 100000 deep, unclosed")
        << ("{\\rtf1 x" + QByteArray(100000, '{') + "y") << QStringLiteral("xy");
    QTest::newRow("huge \\fs") << QByteArray("{\\rtf1\\fs99999999999999 big}") << QStringLiteral("big");
    QTest::newRow("negative \\fs") << QByteArray("{\\rtf1\\fs-5 a}") << QStringLiteral("a");
    QTest::newRow("huge \\up") << QByteArray("{\\rtf1\\up2147483647 a\\dn2147483647 b}") << QStringLiteral("ab");
    // A \' without hex digits is expected to leave the letters after it as text: azzb.
    QTest::newRow("bad \\'zz") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
    QTest::newRow("\\u without number") << QByteArray("{\\rtf1 a\\u b\\u-c}") << QStringLiteral("ab-c");
    QTest::newRow("\\u out of range") << QByteArray("{\\rtf1 a\\u99999999?b}") << QStringLiteral("a");
    QTest::newRow("\\u of control characters")
        << QByteArray("{\\rtf1 a\\u10?\\u13?\\u8233?\\u0?b}") << QStringLiteral("a\r\nb");
    QTest::newRow("huge \\uc") << QByteArray("{\\rtf1 \\uc2147483647\\u20013 abc}") << QString();
    // A \bin count larger than the rest of the input consumes the remaining bytes, braces
    // included, so only a is required.
    QTest::newRow("\\bin with a huge count")
        << QByteArray("{\\rtf1 a\\bin999999999 \x01\x02}}}") << QStringLiteral("a");
    QTest::newRow("\\bin negative") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
    QTest::newRow("huge font and colour numbers")
        << QByteArray("{\\rtf1{\\fonttbl{\\f2147483647 X;}}{\\colortbl;}\\f2147483647\\cf2147483647\\highlight99 a}")
        << QStringLiteral("a");
    QTest::newRow("very long control word") << ("{\\rtf1 \\" + QByteArray(100000, 'a') + " b}") << QStringLiteral("b");
    QTest::newRow("very long number") << ("{\\rtf1 \\fs" + QByteArray(100000, '9') + " b}") << QStringLiteral("b");
    QTest::newRow("stars everywhere") << QByteArray("{\\rtf1 \\*\\*{\\*}{\\*\\*\\* x}a}") << QStringLiteral("a");
    // Input without a header is expected to come out as its own text.
    QTest::newRow("not RTF at all") << QByteArray("just text") << QStringLiteral("just text");
    QByteArray junk;
    // The fixed seed 7 makes the 100000 random bytes the same on every run, so a failure repeats.
    QRandomGenerator gen(7);
    for (int i = 0; i < 100000; ++i)
        junk += char(gen.bounded(256));
    QTest::newRow("binary junk") << junk << QString();
    QTest::newRow("binary junk after header") << ("{\\rtf1 ok" + junk) << QStringLiteral("ok");
    // 200000 \par words with an empty expectedStart: only finishing and the round trip matter.
    QTest::newRow("a million paragraphs") << ("{\\rtf1 " + QByteArray("\\par ").repeated(200000) + "}") << QString();
    // All 50000 font entries reuse number 1.
    QTest::newRow("many fonts") << ("{\\rtf1{\\fonttbl" + QByteArray("{\\f1 F;}").repeated(50000) + "}a}")
                                << QStringLiteral("a");
}

void TestRtf::malformedInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expectedStart);
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    const QString plain = RtfFormat::plainText(&doc);
    // On failure the message shows the first 80 characters that were read.
    QVERIFY2(plain.startsWith(expectedStart), qPrintable(plain.left(80)));
    // Whatever came in, the document writes and reads back to the same text.
    QTextDocument back;
    // The round trip sets no default font, since only the plain text is compared.
    RtfReader::read(RtfWriter::write(&doc), &back);
    const QString again = RtfFormat::plainText(&back);
    // On a mismatch the loop finds the first differing index and logs ten characters from there in
    // each text before QCOMPARE fails.
    if (again != plain) {
        int i = 0;
        while (i < again.size() && i < plain.size() && again[i] == plain[i])
            ++i;
        qWarning() << "first difference at" << i << plain.mid(i, 10) << again.mid(i, 10);
    }
    QCOMPARE(again, plain);
}

// Mutates the three corpus files 2000 times. Each result is read, its text bounded in size, then
// written and read again to the same text.
void TestRtf::mutationsNeverCrashOrHang()
{
    const QList<QByteArray> corpus = {corpusFile(QStringLiteral("richedit_gbk.rtf")),
                                      corpusFile(QStringLiteral("word_cjk.rtf")),
                                      corpusFile(QStringLiteral("other_charsets.rtf"))};
    const QList<QByteArray> tokens = {"{",          "}",      "\\",      "\\'",     "\\'d6",  "\\u",  "\\u-1",
                                      "\\uc9",      "\\bin",  "\\bin5 ", "\\par",   "\\*",    "{\\*", "\\fonttbl",
                                      "\\colortbl", "\\f9",   "\\fs0",   "\\up999", "\\pict", ";",    "\\plain",
                                      "\\pard",     "\\line", "\xd6",    "\x00",    "\\~"};
    // The fixed seed 20101 repeats the same mutations on every run.
    QRandomGenerator gen(20101);
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 2000; ++round) {
        QByteArray m = corpus[gen.bounded(int(corpus.size()))];
        const int edits = 1 + gen.bounded(8);
        // One to eight edits; the loop stops once m is empty because each edit needs a position
        // inside it.
        for (int e = 0; e < edits && !m.isEmpty(); ++e) {
            const int at = gen.bounded(int(m.size()));
            switch (gen.bounded(6)) {
            case 0: m[at] = char(gen.bounded(256)); break;
            // Removes between 0 and size - at bytes, since bounded(1 + size - at) returns 0 up to
            // size - at.
            case 1: m.remove(at, gen.bounded(1 + int(m.size()) - at)); break;
            // Inserts a copy of up to 199 bytes taken from a random place; mid clips at the end of
            // m.
            case 2: m.insert(at, m.mid(gen.bounded(int(m.size())), gen.bounded(200))); break;
            case 3: m.insert(at, tokens[gen.bounded(int(tokens.size()))]); break;
            case 4: m.truncate(at); break;
            // Inserts a run of up to 1999 braces, all { or all }.
            case 5: m.insert(at, QByteArray(gen.bounded(2000), gen.bounded(2) ? '{' : '}')); break;
            }
        }
        QTextDocument doc;
        RtfReader::read(m, &doc);
        const QString plain = RtfFormat::plainText(&doc);
        // The text may be at most twice the input length plus two, so 2000 mutated bytes allow
        // 4002 characters; larger output would mean text appearing from nowhere.
        QVERIFY(plain.size() <= 2 * m.size() + 2);
        QTextDocument back;
        RtfReader::read(RtfWriter::write(&doc), &back);
        QCOMPARE(RtfFormat::plainText(&back), plain);
    }
    // The elapsed time is only logged; nothing fails on it.
    qInfo("2000 mutations read in %lld ms", timer.elapsed());
}

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
