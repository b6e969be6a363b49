/*
 * Tests the TextRules helpers. Strings are compared by UTF-16 code unit. The blank predicates
 * compare a string with fixed short strings. The trims remove only U+0020. Rounding is
 * half-to-even into qint64 with clamping, and val reads the leading number of a string. Each _data
 * slot feeds rows to the slot of the same name, which calls one helper per row and compares the
 * result with the expected column. valIgnoresProcessLocale switches the C library's numeric locale
 * to show that val does not depend on it.
 */
#include "core/TextRules.h"

#include <QTest>
#include <clocale>
#include <cmath>
#include <limits>

class TstTextRules : public QObject {
    Q_OBJECT
private slots:
    void compareIsCodeUnitOrder_data();
    void compareIsCodeUnitOrder();
    void blankTests_data();
    void blankTests();
    void trimRemovesOnlyBlanks_data();
    void trimRemovesOnlyBlanks();
    void roundHalfEven_data();
    void roundHalfEven();
    void val_data();
    void val();
    void valIgnoresProcessLocale();
};

// Expected signs follow raw code-unit values. "B" (0x42) sorts before "a" (0x61), and U+00E4 sorts
// after "z" (0x7A). A prefix sorts before the longer string.
void TstTextRules::compareIsCodeUnitOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << "abc"
                           << "abc" << 0;
    QTest::newRow("prefix sorts first") << "ab"
                                        << "abc" << -1;
    QTest::newRow("upper case before lower") << "B"
                                             << "a" << -1;
    QTest::newRow("accented after z") << QString(QChar(0xE4)) << "z" << 1;
    // U+10000 is the pair D800 DC00: below U+FFFF by code unit, above it by code point.
    QTest::newRow("surrogate below U+FFFF") << QString::fromUcs4(U"\U00010000") << QString(QChar(0xFFFF)) << -1;
    QTest::newRow("empty before blank") << ""
                                        << " " << -1;
}

void TstTextRules::compareIsCodeUnitOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int r = TextRules::compare(a, b);
    // (r > 0) - (r < 0) maps any result to -1, 0 or 1, so only the sign of compare is checked, not
    // its size.
    QCOMPARE((r > 0) - (r < 0), sign);
    // Swapping the arguments must flip the sign, so each row also checks that compare is
    // antisymmetric.
    const int back = TextRules::compare(b, a);
    QCOMPARE((back > 0) - (back < 0), -sign);
}

void TstTextRules::blankTests_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<bool>("belowBlank");
    QTest::addColumn<bool>("gtEmpty");
    QTest::addColumn<bool>("gtBlank");
    QTest::addColumn<bool>("leBlank");
    QTest::addColumn<bool>("geTwoBlanks");
    QTest::addColumn<bool>("gtTwoBlanks");
    QTest::addColumn<bool>("ltZero");
    QTest::addColumn<bool>("leBackspace");
    // Columns in order: < " ", > "", > " ", <= " ", >= "  ", > "  ", < "0", <= "\b".
    QTest::newRow("empty") << "" << true << false << false << true << false << false << true << true;
    QTest::newRow("backspace") << "\b" << true << true << false << true << false << false << true << true;
    QTest::newRow("backspace then text") << "\bx" << true << true << false << true << false << false << true << false;
    QTest::newRow("tab then letters") << "\tabc" << true << true << false << true << false << false << true << false;
    QTest::newRow("one blank") << " " << false << true << false << true << false << false << true << false;
    QTest::newRow("two blanks") << "  " << false << true << true << false << true << false << true << false;
    QTest::newRow("blank then letter") << " a" << false << true << true << false << true << true << true << false;
    QTest::newRow("minus sign") << "-1" << false << true << true << false << true << true << true << false;
    QTest::newRow("zero") << "0" << false << true << true << false << true << true << false << false;
    QTest::newRow("letter") << "a" << false << true << true << false << true << true << false << false;
    QTest::newRow("ideographic space") << QString(QChar(0x3000)) << false << true << true << false << true << true
                                       << false << false;
}

// Each of the eight predicates is checked against its own column of the same row.
void TstTextRules::blankTests()
{
    QFETCH(QString, s);
    QFETCH(bool, belowBlank);
    QFETCH(bool, gtEmpty);
    QFETCH(bool, gtBlank);
    QFETCH(bool, leBlank);
    QFETCH(bool, geTwoBlanks);
    QFETCH(bool, gtTwoBlanks);
    QFETCH(bool, ltZero);
    QFETCH(bool, leBackspace);
    QCOMPARE(TextRules::sortsBelowBlank(s), belowBlank);
    QCOMPARE(TextRules::greaterThanEmpty(s), gtEmpty);
    QCOMPARE(TextRules::greaterThanBlank(s), gtBlank);
    QCOMPARE(TextRules::atMostBlank(s), leBlank);
    QCOMPARE(TextRules::atLeastTwoBlanks(s), geTwoBlanks);
    QCOMPARE(TextRules::greaterThanTwoBlanks(s), gtTwoBlanks);
    QCOMPARE(TextRules::lessThanZeroChar(s), ltZero);
    QCOMPARE(TextRules::atMostBackspace(s), leBackspace);
}

void TstTextRules::trimRemovesOnlyBlanks_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("both");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("blanks") << "  a b  "
                            << "a b"
                            << "a b  "
                            << "  a b";
    QTest::newRow("only blanks") << "   "
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    // Only U+0020 counts as a blank here. A tab at the start and CR LF at the end stop trimming,
    // and U+3000 is kept while the plain blanks outside it are removed.
    QTest::newRow("tabs and line breaks stay") << "\t a \r\n"
                                               << "\t a \r\n"
                                               << "\t a \r\n"
                                               << "\t a \r\n";
    const QString ideo = QString(QChar(0x3000)) + "x" + QChar(0x3000);
    QTest::newRow("ideographic space stays") << " " + ideo + " " << ideo << ideo + " "
                                             << " " + ideo;
}

void TstTextRules::trimRemovesOnlyBlanks()
{
    QFETCH(QString, s);
    QFETCH(QString, both);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(TextRules::trim(s), both);
    QCOMPARE(TextRules::ltrim(s), left);
    QCOMPARE(TextRules::rtrim(s), right);
}

void TstTextRules::roundHalfEven_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<qint64>("expected");
    // Exact halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and 3.5 gives
    // 4. -0.5 gives 0 and -3.5 gives -4.
    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("-0.5") << -0.5 << qint64(0);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-3.5") << -3.5 << qint64(-4);
    // Values just off the half round to the nearer integer, so the tie rule applies only to exact
    // halves.
    QTest::newRow("2.4999999") << 2.4999999 << qint64(2);
    QTest::newRow("2.5000001") << 2.5000001 << qint64(3);
    // 1e15 is below 2^53 and doubles there are spaced 0.125 apart, so 1e15 + 0.5 is an exact tie.
    // Its even neighbour, 1e15, is the result.
    QTest::newRow("large") << 1e15 + 0.5 << qint64(1000000000000000);
    // NaN gives 0, and values outside qint64 clamp to its max or min instead of overflowing.
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("beyond range") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("beyond range negative") << -1e300 << std::numeric_limits<qint64>::min();
}

void TstTextRules::roundHalfEven()
{
    QFETCH(double, v);
    QFETCH(qint64, expected);
    QCOMPARE(TextRules::roundHalfEven(v), expected);
}

void TstTextRules::val_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<double>("expected");
    // val reads only the leading number. Blanks, tabs and line feeds are skipped anywhere, so "
    // 1615 198th" becomes 1615198. CR, a comma, a second point or any other character ends the
    // number. E or D marks an exponent. &H introduces hex and &O or a bare & introduces octal. Hex
    // of 16 bits reads as signed: &HFFFF gives -1, yet &H10000 gives 65536. &HFFFFFFFF wraps to
    // -1, and wider values give 0. Overflow, underflow and full-width digits give 0.
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("number then text") << "12abc" << 12.0;
    QTest::newRow("blanks inside are skipped") << "    1615 198th Street N.E." << 1615198.0;
    QTest::newRow("tabs and line feeds skipped") << "\t\n 3.5" << 3.5;
    QTest::newRow("carriage return stops") << "\r5" << 0.0;
    QTest::newRow("sign and point") << "-.5" << -0.5;
    QTest::newRow("blank after sign") << "- 1" << -1.0;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("comma stops") << "1,000" << 1.0;
    QTest::newRow("currency sign") << "$5" << 0.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent with sign and blanks") << "1 E + 2" << 100.0;
    QTest::newRow("D exponent") << "2d2" << 200.0;
    QTest::newRow("negative exponent") << "25E-2" << 0.25;
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+x" << 1.0;
    QTest::newRow("lone point") << "." << 0.0;
    QTest::newRow("point then exponent") << ".e5" << 0.0;
    QTest::newRow("hex") << "&HFF" << 255.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    QTest::newRow("hex 16-bit wraps") << "&HFFFF" << -1.0;
    QTest::newRow("hex beyond 16 bits") << "&H10000" << 65536.0;
    QTest::newRow("hex 32-bit wraps") << "&HFFFFFFFF" << -1.0;
    QTest::newRow("hex beyond 32 bits") << "&H1FFFFFFFF" << 0.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal without letter") << "&17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O18" << 1.0;
    QTest::newRow("bare prefix") << "&H" << 0.0;
    QTest::newRow("overflow") << "1e400" << 0.0;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    QTest::newRow("full-width digits") << QString::fromUtf16(u"\uFF11\uFF12") << 0.0;
}

void TstTextRules::val()
{
    QFETCH(QString, s);
    QFETCH(double, expected);
    // QCOMPARE on doubles allows a tiny relative difference, so rows such as 25E-2 need not be
    // bit-exact.
    QCOMPARE(TextRules::val(s), expected);
}

void TstTextRules::valIgnoresProcessLocale()
{
    // The application runs under the user's locale, where the C library may expect a decimal comma.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
    // first; a null result is treated as "C".
    const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
    // Either locale is only a source of a decimal comma, and the test skips when neither is
    // installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        QSKIP("no locale with a decimal comma installed");
    const double v = TextRules::val("3.25");
    // The old locale is restored before QCOMPARE, because a failing QCOMPARE returns at once and
    // would otherwise leave the process in the comma locale.
    std::setlocale(LC_NUMERIC, saved.constData());
    QCOMPARE(v, 3.25);
}

// The GUI-less main builds only a QCoreApplication, which is enough because no case shows a
// widget.
QTEST_GUILESS_MAIN(TstTextRules)
#include "tst_textrules.moc"
