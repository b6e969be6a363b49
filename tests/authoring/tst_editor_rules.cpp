// The editor's rules without a window: answers by nature, stored forms, typed numbers, the script steps.
#include "authoring/QuestionRules.h"
#include "core/VdqGeShi.h"

#include <QTest>

using namespace QuestionRules;

class TestEditorRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VdqGeShi::InitTiXingFen(); }
    void answerItemsByNature();
    void repair_data();
    void repair();
    void natureNumber_data();
    void natureNumber();
    void stemCut();
    void defaultScores();
    void scriptSteps_data();
    void scriptSteps();
};

// The expected lists show answerItems ordering combinations by size and then by letter. For five
// letters that gives 5 singles, 10 pairs, 10 triples, 5 quadruples and the full set, 31 in all.
// Index 14 is therefore the last pair DE, index 15 the first triple ABC, and mid(25) holds the
// five quadruples plus ABCDE.
void TestEditorRules::answerItemsByNature()
{
    QCOMPARE(answerItems(0), QStringList{"E"});
    QCOMPARE(answerItems(1), (QStringList{"A", "B"}));
    QCOMPARE(answerItems(2), (QStringList{"A", "B", "C", "D", "E"}));
    QCOMPARE(answerItems(7), (QStringList{"A", "B", "C", "D"}));
    const QStringList five = answerItems(8);
    QCOMPARE(five.size(), 31);
    QCOMPARE(five.mid(0, 6), (QStringList{"A", "B", "C", "D", "E", "AB"}));
    QCOMPARE(five.mid(14, 2), (QStringList{"DE", "ABC"}));
    QCOMPARE(five.mid(25), (QStringList{"ABCD", "ABCE", "ABDE", "ACDE", "BCDE", "ABCDE"}));
    // Nature 13 follows the same pattern over four letters, giving 4 + 6 + 4 + 1 = 15 items.
    QCOMPARE(answerItems(13),
             (QStringList{"A", "B", "C", "D", "AB", "AC", "AD", "BC", "BD", "CD", "ABC", "ABD", "ACD", "BCD", "ABCD"}));
    // Codes 14 and 16 and a negative code give no items; the repair rows for 14 and 16 likewise
    // hand the typed text back unchanged.
    QVERIFY(answerItems(14).isEmpty());
    QVERIFY(answerItems(16).isEmpty());
    QVERIFY(answerItems(-1).isEmpty());
}

// Each row pairs a nature code and a typed answer with what repairAnswer must return. A listed
// answer passes as typed, even with blanks (" C "). An unlisted one, such as lower case, E among
// four options, or empty, falls back to the first item: A for single answers, AB for the letter
// sets. Nature 0 always yields E.
void TestEditorRules::repair_data()
{
    QTest::addColumn<int>("nature");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("kept");
    QTest::newRow("knowledge always E") << 0 << "A"
                                        << "E";
    QTest::newRow("true/false untrimmed") << 1 << " A"
                                          << "A";
    QTest::newRow("true/false B") << 1 << "B"
                                  << "B";
    QTest::newRow("four options, blanks kept") << 4 << " C "
                                               << " C ";
    QTest::newRow("four options, lower case") << 4 << " c "
                                              << "A";
    QTest::newRow("four options, E") << 4 << "E"
                                     << "A";
    QTest::newRow("five options, E") << 2 << "E"
                                     << "E";
    QTest::newRow("empty single") << 3 << ""
                                  << "A";
    QTest::newRow("out of order") << 8 << "BA"
                                  << "AB";
    QTest::newRow("lower case set") << 8 << "b"
                                    << "AB";
    QTest::newRow("all five") << 8 << "ABCDE"
                              << "ABCDE";
    QTest::newRow("E in four") << 9 << "AE"
                               << "AB";
    QTest::newRow("fill-in kept") << 14 << " anything "
                                  << " anything ";
    QTest::newRow("outside the codes") << 16 << "zz"
                                       << "zz";
}

// Each row of repair_data runs here once; the name given to QTest::newRow appears in the failure
// report.
void TestEditorRules::repair()
{
    QFETCH(int, nature);
    QFETCH(QString, answer);
    QFETCH(QString, kept);
    QCOMPARE(repairAnswer(nature, answer), kept);
}

// natureOf reads a leading number: "7a" gives 7 and text without digits gives 0. 2.5 rounds half
// to even, giving 2. 1e30 comes back as 32767, the largest 16-bit signed value.
void TestEditorRules::natureNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("nature");
    QTest::newRow("15") << "15" << 15;
    QTest::newRow("7a") << "7a" << 7;
    QTest::newRow("x") << "x" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("half to even") << "2.5" << 2;
    QTest::newRow("huge") << "1e30" << 32767;
}

void TestEditorRules::natureNumber()
{
    QFETCH(QString, text);
    QFETCH(int, nature);
    QCOMPARE(natureOf(text), nature);
}

// stemText drops only leading whitespace, so the trailing space and tab survive, and it cuts at
// 250 characters. storedAnswer for nature 2 removes the blanks and upper-cases " ab " to AB. For
// 15 only the space goes, and the full-width ｂ stays lower case.
void TestEditorRules::stemCut()
{
    QCOMPARE(stemText(QStringLiteral("  问题 \t")), QStringLiteral("问题 \t"));
    QCOMPARE(stemText(QString(300, u'字')).size(), 250);
    QCOMPARE(storedAnswer(2, QStringLiteral(" ab ")), QStringLiteral("AB"));
    QCOMPARE(storedAnswer(15, QStringLiteral("Ａ ｂ")), QStringLiteral("Ａｂ"));
}

// Default scores per nature are 0.5 for 0, 1 for 7, 2 for 14 and 5 for 15; the code 16 gives 0.
void TestEditorRules::defaultScores()
{
    QCOMPARE(defaultScoreText(0), QStringLiteral("0.5"));
    QCOMPARE(defaultScoreText(7), QStringLiteral("1"));
    QCOMPARE(defaultScoreText(14), QStringLiteral("2"));
    QCOMPARE(defaultScoreText(15), QStringLiteral("5"));
    QCOMPARE(defaultScoreText(16), QStringLiteral("0"));
    // sortAfterPosition multiplies the position by ten, so 7 gives 70. For 300000000 the product
    // of 3,000,000,000 exceeds the int limit of 2,147,483,647, and no value comes back.
    QCOMPARE(sortAfterPosition(QStringLiteral("7")), std::optional<int>(70));
    QCOMPARE(sortAfterPosition(QStringLiteral("300000000")), std::optional<int>());
}

// The sizes follow the row names: the size is divided by 1.6, rounded half to even and raised to
// at least 10. So 18 gives 11.25 and then 11, 20 gives 12.5 and then 12, and 11 or 14 give 10. The
// "limit" rows show the offset held at 260 going up and at -90 going down. With mixed size and
// offset the result matches the 14-point row, 10 and 80.
void TestEditorRules::scriptSteps_data()
{
    QTest::addColumn<bool>("super");
    QTest::addColumn<double>("size"); // negative: mixed sizes
    QTest::addColumn<int>("offset");  // 9999: mixed offsets
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("newOffset");
    QTest::newRow("up from 18") << true << 18.0 << 0 << 11 << 88;
    QTest::newRow("up again") << true << 11.0 << 88 << 10 << 138;
    QTest::newRow("up to the limit") << true << 10.0 << 238 << 10 << 260;
    QTest::newRow("20 / 1.6 = 12.5 goes to 12") << true << 20.0 << 0 << 12 << 96;
    QTest::newRow("14 raised to 10") << true << 14.0 << 0 << 10 << 80;
    QTest::newRow("mixed") << true << -1.0 << 9999 << 10 << 80;
    QTest::newRow("down from 18") << false << 18.0 << 0 << 11 << -33;
    QTest::newRow("down again") << false << 11.0 << -33 << 10 << -63;
    QTest::newRow("down to the limit") << false << 10.0 << -63 << 10 << -90;
    QTest::newRow("down from superscript") << false << 11.0 << 88 << 10 << -30;
}

void TestEditorRules::scriptSteps()
{
    QFETCH(bool, super);
    QFETCH(double, size);
    QFETCH(int, offset);
    QFETCH(int, newSize);
    QFETCH(int, newOffset);
    // Turns the sentinel values of the data columns into nullopt, so the mixed rows reach the step
    // functions with no single size or offset.
    const std::optional<double> s = size < 0 ? std::nullopt : std::optional<double>(size);
    const std::optional<int> o = offset == 9999 ? std::nullopt : std::optional<int>(offset);
    // Only the direction picks the function; both take the same optional pair and return a
    // SizeOffset.
    const SizeOffset r = super ? superscriptStep(s, o) : subscriptStep(s, o);
    QCOMPARE(r.size, newSize);
    QCOMPARE(r.offset, newOffset);
}

QTEST_APPLESS_MAIN(TestEditorRules)
#include "tst_editor_rules.moc"
