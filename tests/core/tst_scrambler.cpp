/*
 * Pins the VbRandom generator, the JiaMiStr and JieMiStr scrambling pair and three text helpers to
 * exact results. VbRandom keeps one shared state below 2^24; next advances it and returns the
 * state divided by 2^24, and the reseed calls set it anew. JiaMiStr turns a text and a key into a
 * text whose characters stay in their blocks of 128 codes, with every apostrophe or double quote
 * replaced by one of two six-unit markers. JieMiStr with the same key gives the original back,
 * whatever state the generator is in.
 */
#include "core/VbRandom.h"
#include "core/VdqJiaMiStr.h"
#include "widgets/parts/ServiceDoubles.h"

#include <QTest>
#include <QVector>

using namespace VdqJiaMiStr;

namespace {
// Each marker is six code units and stands for one character, so every marker adds 5 to the
// length.
const QString kApostropheMarker = QString::fromUtf16(u"\u0436\u039ED\u222Ey\u0436");
const QString kQuoteMarker = QString::fromUtf16(u"\u0436\u039ES\u222Ey\u0436");
constexpr int kKey = 12345;
constexpr int kOtherKey = 54321;

// Builds a QString from raw UTF-16 code units, so expected values can hold code 0 and lone
// surrogates.
QString units(std::initializer_list<char16_t> codes)
{
    QString s;
    for (char16_t c : codes)
        s.append(QChar(c));
    return s;
}
} // namespace

class TstScrambler : public QObject {
    Q_OBJECT
private slots:
    void generatorSequence();
    void reseedNegative();
    void reseedFromClockAlwaysMoves();

    void scrambleKnownValues_data();
    void scrambleKnownValues();
    void roundTrip_data();
    void roundTrip();
    void scrambleIgnoresEarlierGeneratorState();
    void wrongKeyGivesOtherText();

    void cleanCodeStr_data();
    void cleanCodeStr();
    void halfWidthNumStr_data();
    void halfWidthNumStr();
    void numPrefixStr_data();
    void numPrefixStr();
};

void TstScrambler::generatorSequence()
{
    // From a set state, the next three values must match to within 5e-8, and each must equal the
    // new state divided by 16777216, which is 2^24.
    VbRandom::setState(327680);
    const float expected[] = {0.7055475f, 0.5334240f, 0.5795186f};
    for (float e : expected) {
        const float v = VbRandom::next();
        QVERIFY2(std::abs(v - e) < 5e-8f, qPrintable(QString::number(v, 'f', 9)));
        QCOMPARE(v, VbRandom::state() / 16777216.0f);
    }
}

void TstScrambler::reseedNegative()
{
    VbRandom::setState(4711); // the result must not depend on the state before
    const float v = VbRandom::reseedNegative(-1.0f);
    QVERIFY2(std::abs(v - 0.2240070f) < 5e-8f, qPrintable(QString::number(v, 'f', 9)));
    const unsigned after = VbRandom::state();
    VbRandom::setState(123);
    // A start from another state must give the same value and leave the same state.
    QCOMPARE(VbRandom::reseedNegative(-1.0f), v);
    QCOMPARE(VbRandom::state(), after);
}

void TstScrambler::reseedFromClockAlwaysMoves()
{
    // Under a clock that stands still (as in a test, or within one millisecond) every reseed still
    // gives a new state.
    FakeClock clock;
    Services::setClock(&clock);
    QVector<unsigned> seen;
    for (int i = 0; i < 50; ++i) {
        const unsigned before = VbRandom::state();
        VbRandom::reseedFromClock();
        QVERIFY(VbRandom::state() != before);
        // The state stays below 2^24.
        QVERIFY(VbRandom::state() < (1u << 24));
        seen.append(VbRandom::state());
    }
    Services::resetToReal();
    // Sorting and then looking for equal neighbours shows that all 50 states differ, not just each
    // from the one before.
    std::sort(seen.begin(), seen.end());
    QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());

    // The same holds once the real clock is back.
    const unsigned before = VbRandom::state();
    VbRandom::reseedFromClock();
    QVERIFY(VbRandom::state() != before);
}

void TstScrambler::scrambleKnownValues_data()
{
    // Stored passwords and connection data were scrambled this way; these must never change.
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("scrambled");
    // Seven characters give seven code units: outside the markers, the length does not change.
    QTest::newRow("ascii") << "Pass123" << units({0x64, 0x03, 0x5b, 0x33, 0x02, 0x50, 0x72});
    QTest::newRow("chinese") << QString::fromUtf16(u"密码") << units({0x5bf2, 0x7863});
    // 'b' equals its mask and becomes code unit 0.
    QTest::newRow("mask equals code") << "abc" << units({0x55, 0x00, 0x4b});
    // With this key '@' scrambles to a double quote and 'g' to an apostrophe: both become markers.
    QTest::newRow("markers") << "a@cg" << units({0x55}) + kQuoteMarker + units({0x4b}) + kApostropheMarker;
    // Empty input gives empty output.
    QTest::newRow("empty") << ""
                           << "";
}

void TstScrambler::scrambleKnownValues()
{
    QFETCH(QString, plain);
    QFETCH(QString, scrambled);
    QCOMPARE(JiaMiStr(plain, kKey), scrambled);
    QCOMPARE(JiaMiStr(plain, -kKey), scrambled); // the key's sign does not matter
    // Unscrambling the pinned text with the key gives the plain text back.
    QCOMPARE(JieMiStr(scrambled, kKey), plain);
}

void TstScrambler::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("key");
    // A markers value of -1 leaves the count unchecked; the other rows expect an exact count of
    // markers.
    QTest::addColumn<int>("markers");
    QTest::newRow("empty") << "" << kKey << 0;
    QTest::newRow("password") << "Pass123" << kOtherKey << 0;
    QTest::newRow("quotes in the input") << "it's \"x\"" << kOtherKey << -1;
    QTest::newRow("connection text") << "Provider=x;Server=10.0.0.1;Pwd='a b'" << kOtherKey << -1;
    QTest::newRow("key zero") << "Pass123" << 0 << -1;
    // The first four characters match the markers row and give its two markers, but the '@' at
    // index 4 gives none, so a character's result depends on its position.
    QTest::newRow("markers from scrambling") << "a@cg@a" << kKey << 2;
    // Control codes, 0xffff and the lone surrogates 0xd800 and 0xdc00 must round-trip too.
    QTest::newRow("control and high characters")
        << units({0x01, 0x7f, 0x80, 0x3000, 0xd800, 0xdc00, 0xffff}) << kKey << -1;
}

void TstScrambler::roundTrip()
{
    QFETCH(QString, plain);
    QFETCH(int, key);
    QFETCH(int, markers);
    const QString s = JiaMiStr(plain, key);
    QVERIFY(!s.contains(QChar(u'\'')));
    QVERIFY(!s.contains(QChar(u'"')));
    const int found = s.count(kApostropheMarker) + s.count(kQuoteMarker);
    if (markers >= 0)
        QCOMPARE(found, markers);
    // Each marker adds 5 code units; for example, a@cg gives 4 + 2 × 5 = 14.
    QCOMPARE(s.size(), plain.size() + 5 * found);
    VbRandom::next(); // unscrambling must not depend on where the generator stands
    QCOMPARE(JieMiStr(s, key), plain);

    // Outside the markers each character stays in its block of 128 codes.
    QString bare = s;
    // Turning each marker back into one character lines bare up with plain, index by index.
    bare.replace(kApostropheMarker, "'").replace(kQuoteMarker, "\"");
    QCOMPARE(bare.size(), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i)
        QCOMPARE(bare.at(i).unicode() >> 7, plain.at(i).unicode() >> 7);
}

void TstScrambler::scrambleIgnoresEarlierGeneratorState()
{
    const QString first = JiaMiStr("secret", kKey);
    VbRandom::setState(99);
    VbRandom::next();
    // The same text comes out after the generator has moved, and unscrambling still works after a
    // reseed.
    QCOMPARE(JiaMiStr("secret", kKey), first);
    VbRandom::reseedFromClock();
    QCOMPARE(JieMiStr(first, kKey), QStringLiteral("secret"));
}

void TstScrambler::wrongKeyGivesOtherText()
{
    const QString s = JiaMiStr("secret", kKey);
    QVERIFY(JiaMiStr("secret", kOtherKey) != s);
    // With the other key, the result keeps the length 6 but differs from the plain text.
    const QString wrong = JieMiStr(s, kOtherKey);
    QCOMPARE(wrong.size(), 6);
    QVERIFY(wrong != QStringLiteral("secret"));
}

// Blanks, apostrophes, ideographic spaces and punctuation are dropped, while a tab at the start,
// even after blanks, empties the whole result; in the Latin range é and Ā are dropped but ā is
// kept, and a full-width letter stays.
void TstScrambler::cleanCodeStr_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << " "
                           << "";
    QTest::newRow("tab before letters") << "\tabc"
                                        << "";
    QTest::newRow("blank and apostrophe") << "ab c'd"
                                          << "abcd";
    QTest::newRow("only removable") << QString::fromUtf16(u" '\u3000") << "";
    QTest::newRow("tab once the blanks are gone") << "  \tab"
                                                  << "";
    QTest::newRow("punctuation dropped") << "a-b_c.d"
                                         << "abcd";
    QTest::newRow("digits and letters") << "Az09"
                                        << "Az09";
    QTest::newRow("latin range") << QString::fromUtf16(u"x\u00e9\u0100\u0101y") << QString::fromUtf16(u"x\u0101y");
    QTest::newRow("full-width letter stays") << QString::fromUtf16(u"\uff21") << QString::fromUtf16(u"\uff21");
    QTest::newRow("ideographic space dropped")
        << QString::fromUtf16(u"\u5bc6\u3000\u7801") << QString::fromUtf16(u"\u5bc6\u7801");
}

void TstScrambler::cleanCodeStr()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(CleanCodeStr(in), out);
}

// Full-width digits, comma and point become half-width, and separators between digits (comma,
// apostrophe, blank, tab) are removed, yet a leading tab empties the result; U+2015 becomes a
// minus, U+FF0B a plus and U+00B7 a point, and letters pass through unchanged.
void TstScrambler::halfWidthNumStr_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("full-width number") << QString::fromUtf16(u"\uff11\uff0c\uff12\uff13\uff14\uff0e\uff15") << "1234.5";
    QTest::newRow("leading blank") << " 12"
                                   << "12";
    QTest::newRow("leading tab") << "\t12"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("separators") << "1,234'567 8\t9"
                                << "123456789";
    QTest::newRow("signs and points") << QString::fromUtf16(u"\u2015\uff0b3\u00b75") << "-+3.5";
    QTest::newRow("all full-width digits")
        << QString::fromUtf16(u"\uff10\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18\uff19") << "0123456789";
    QTest::newRow("letters unchanged") << QString::fromUtf16(u"a\uff21B") << QString::fromUtf16(u"a\uff21B");
    QTest::newRow("ideographic space") << QString::fromUtf16(u"1\u30002") << "12";
}

void TstScrambler::halfWidthNumStr()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(HalfWidthNumStr(in), out);
}

// An empty result means there is no number at the start (letters, a sign then letters, or
// full-width digits); "0" covers empty or blank input, a leading tab, and malformed or
// out-of-range numbers such as 1.2.3, -, 5-, 1e, 1e400 and 1e-400.
void TstScrambler::numPrefixStr_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("blanks") << "   "
                            << "0";
    QTest::newRow("leading tab is blank") << "\t12"
                                          << "0";
    QTest::newRow("letters") << "abc"
                             << "";
    // A valid number ends at the first letter or blank, whereas a second point spoils the whole
    // input.
    QTest::newRow("number then letters") << "12abc"
                                         << "12";
    QTest::newRow("number then blank") << "12 34"
                                       << "12";
    QTest::newRow("trailing zeros") << " 3.50 "
                                    << "3.5";
    QTest::newRow("exponent upper case") << "1E3"
                                         << "1000";
    QTest::newRow("negative with text") << "-3.50kg"
                                        << "-3.5";
    QTest::newRow("plus sign") << "+5"
                               << "5";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("trailing point") << "5."
                                    << "5";
    QTest::newRow("two points") << "1.2.3"
                                << "0";
    QTest::newRow("lone minus") << "-"
                                << "0";
    QTest::newRow("exponent only") << "e5"
                                   << "0";
    QTest::newRow("trailing sign") << "5-"
                                   << "0";
    QTest::newRow("exponent without digits") << "1e"
                                             << "0";
    QTest::newRow("sign then letters") << "-abc"
                                       << "";
    QTest::newRow("full-width digits") << QString::fromUtf16(u"\uff11\uff12") << "";
    QTest::newRow("negative zero") << "-0"
                                   << "0";
    // Results keep at most fifteen significant digits: 1.23456789012345678 rounds to
    // 1.23456789012346.
    QTest::newRow("fifteen digits") << "123456789012345"
                                    << "123456789012345";
    QTest::newRow("rounded to fifteen digits") << "1.23456789012345678"
                                               << "1.23456789012346";
    // From 1e15 up, and below 0.0001, the result switches to exponent form, such as 1E+15 and
    // 1E-05.
    QTest::newRow("large") << "1e15"
                           << "1E+15";
    QTest::newRow("large with fraction") << "-2.5e20"
                                         << "-2.5E+20";
    QTest::newRow("small fixed") << "0.0001"
                                 << "0.0001";
    QTest::newRow("small exponent") << "0.00001"
                                    << "1E-05";
    QTest::newRow("overflow") << "1e400"
                              << "0";
    QTest::newRow("underflow") << "1e-400"
                               << "0";
}

void TstScrambler::numPrefixStr()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(NumPrefixStr(in), out);
}

QTEST_GUILESS_MAIN(TstScrambler)
#include "tst_scrambler.moc"
