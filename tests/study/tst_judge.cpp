// The answer string and the judging rule, and when marks submit by themselves.
#include "study/Judge.h"

#include <QTest>

using Judge::MarkShown;
using Marks = std::array<bool, 5>;
using Shown = std::array<MarkShown, 5>;
// Marks are the five options A to E, in order, as marked; Shown is how each option is then
// displayed.
Q_DECLARE_METATYPE(Marks)
Q_DECLARE_METATYPE(Shown)

class TestJudge : public QObject {
    Q_OBJECT
private slots:
    void judgeStudy_data();
    void judgeStudy();
    void examsCompareWithoutTrimming();
    void autoSubmit_data();
    void autoSubmit();
};

// Choice natures build the answer from the marks as letters; in that case the typed column is
// empty.
void TestJudge::judgeStudy_data()
{
    QTest::addColumn<int>("nature");
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("correct");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<QString>("feedback");
    constexpr auto N = MarkShown::None;
    constexpr auto R = MarkShown::Right;
    constexpr auto W = MarkShown::Wrong;
    const QString ok = QStringLiteral("OK - 你真棒！　\r\n=>　下一题");
    QTest::newRow("single choice right") << 2 << Marks{0, 0, 1, 0, 0} << ""
                                         << "C"
                                         << "C" << true << Shown{N, N, R, N, N} << ok;
    QTest::newRow("multiple choice right") << 9 << Marks{1, 0, 1, 0, 0} << ""
                                           << "AC"
                                           << "AC" << true << Shown{R, N, R, N, N} << ok;
    QTest::newRow("multiple choice one too many")
        << 9 << Marks{1, 1, 1, 0, 0} << ""
        << "AC"
        << "ABC" << false << Shown{R, W, R, N, N} << QStringLiteral("应为 < AC >\r\n=>　下一题");
    QTest::newRow("wrong option shows the right one")
        << 3 << Marks{0, 1, 0, 0, 0} << ""
        << "D"
        << "B" << false << Shown{N, W, N, R, N} << QStringLiteral("应为 < D >\r\n=>　下一题");
    // The stored answer is trimmed of spaces to be judged, but the feedback shows it untrimmed: "
    // AC " appears as "<  AC  >".
    QTest::newRow("blanks around the stored answer: trimmed to judge, shown as stored")
        << 9 << Marks{1, 0, 1, 0, 0} << ""
        << " AC "
        << "AC" << true << Shown{R, N, R, N, N} << ok;
    QTest::newRow("blanks around a wrong answer stay in the feedback")
        << 9 << Marks{1, 0, 0, 0, 0} << ""
        << " AC "
        << "A" << false << Shown{R, N, R, N, N} << QStringLiteral("应为 <  AC  >\r\n=>　下一题");
    // Only spaces are trimmed: "C\t" stays different from "C".
    QTest::newRow("a tab is not trimmed")
        << 2 << Marks{0, 0, 1, 0, 0} << ""
        << "C\t"
        << "C" << false << Shown{N, N, R, N, N} << QStringLiteral("应为 < C\t >\r\n=>　下一题");
    // A lower-case stored answer names no option, so each marked option is shown as Wrong.
    QTest::newRow("lower case is never matched and names no option")
        << 9 << Marks{1, 0, 1, 0, 0} << ""
        << "ac"
        << "AC" << false << Shown{W, N, W, N, N} << QStringLiteral("应为 < ac >\r\n=>　下一题");
    // Typed natures (14, 15) take the typed text with full-width characters made ASCII and blanks
    // removed, so "１ ２" becomes "12".
    QTest::newRow("full-width digits typed") << 14 << Marks{} << QStringLiteral("１ ２") << "12"
                                             << "12" << true << Shown{N, N, N, N, N} << ok;
    QTest::newRow("full-width comma, point and signs")
        << 14 << Marks{} << QStringLiteral("＋１，０２４．５") << "+1024.5"
        << "+1024.5" << true << Shown{N, N, N, N, N} << ok;
    QTest::newRow("an inner blank can never be typed")
        << 14 << Marks{} << "1 2"
        << "1 2"
        << "12" << false << Shown{N, N, N, N, N} << QStringLiteral("应为 < 1 2 >\r\n=>　下一题");
    QTest::newRow("typed answer is case-sensitive")
        << 15 << Marks{} << "Abc"
        << "abc"
        << "Abc" << false << Shown{N, N, N, N, N} << QStringLiteral("应为 < abc >\r\n=>　下一题");
    // Typed natures show no marks at all, even when the stored answer looks like option letters.
    QTest::newRow("typed natures keep their marks on the wrong path")
        << 14 << Marks{} << "x"
        << "AB"
        << "x" << false << Shown{N, N, N, N, N} << QStringLiteral("应为 < AB >\r\n=>　下一题");
    QTest::newRow("nothing marked, empty answer") << 9 << Marks{} << ""
                                                  << ""
                                                  << "" << true << Shown{} << ok;
    // "   " trims to "", which matches an empty answer, so nothing marked is right.
    QTest::newRow("nothing marked, blank answer") << 2 << Marks{} << ""
                                                  << "   "
                                                  << "" << true << Shown{} << ok;
    QTest::newRow("a knowledge item") << 0 << Marks{0, 0, 0, 0, 1} << ""
                                      << "E"
                                      << "E" << true << Shown{N, N, N, N, R} << ok;
}

// The colour is light green for a right answer and light red for a wrong one.
void TestJudge::judgeStudy()
{
    QFETCH(int, nature);
    QFETCH(Marks, marks);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const Judge::Verdict v = Judge::judgeStudy(nature, marks, typed, stored);
    QTEST(v.answer, "answer");
    QTEST(v.correct, "correct");
    QFETCH(Shown, shown);
    QVERIFY(v.marks == shown);
    QTEST(v.feedback, "feedback");
    QCOMPARE(v.colour, v.correct ? QColor(192, 255, 192) : QColor(255, 192, 192));
}

// The third argument decides whether the second string is trimmed before the comparison; without
// it, a trailing space makes the answer wrong.
void TestJudge::examsCompareWithoutTrimming()
{
    QVERIFY(Judge::isCorrect("AC", "AC", false));
    QVERIFY(!Judge::isCorrect("AC", "AC ", false));
    QVERIFY(Judge::isCorrect("AC", "AC ", true));
    QVERIFY(!Judge::isCorrect("AC", QStringLiteral("AC　"), true)); // U+3000 is no blank here
}

// Lists, for each nature, the numbers of marks at which marking submits on its own; fill-in,
// worked answers and codes outside 0..15 never submit.
void TestJudge::autoSubmit_data()
{
    QTest::addColumn<int>("nature");
    QTest::addColumn<QList<int>>("submittingCounts"); // of 0..5 marks
    QTest::newRow("knowledge") << 0 << QList<int>{1};
    QTest::newRow("true/false") << 1 << QList<int>{1};
    QTest::newRow("single choice") << 7 << QList<int>{1};
    QTest::newRow("five options") << 8 << QList<int>{5};
    QTest::newRow("four options") << 9 << QList<int>{4, 5};
    QTest::newRow("four options, last") << 13 << QList<int>{4, 5};
    QTest::newRow("fill-in") << 14 << QList<int>{};
    QTest::newRow("worked answer") << 15 << QList<int>{};
    QTest::newRow("below the codes") << -1 << QList<int>{};
    QTest::newRow("above the codes") << 16 << QList<int>{};
}

// Every count from 0 to 5 is checked, so a count that is not listed must not submit: nature 9
// submits at 4 and 5 but not at 3.
void TestJudge::autoSubmit()
{
    QFETCH(int, nature);
    QFETCH(QList<int>, submittingCounts);
    for (int count = 0; count <= 5; ++count)
        QCOMPARE(Judge::autoSubmits(nature, count), submittingCounts.contains(count));
}

QTEST_APPLESS_MAIN(TestJudge)
#include "tst_judge.moc"
