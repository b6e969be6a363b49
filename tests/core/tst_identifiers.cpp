// Question and paper identifiers.
#include "TestSupport.h"
#include "core/VdqLieBiao5ID.h"

#include <QTest>

class TestIdentifiers : public QObject {
    Q_OBJECT
private slots:
    void questionId_data();
    void questionId();
    void tenSecondSlots();
    void paperId();
};

void TestIdentifiers::questionId_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // Every row shares the date 2024-03-05, so only the time part varies.
    auto at = [](int h, int m, int s) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s)); };
    // Traced: the date gives 20240305, hour 14 gives letter P, the minute gives 07 and the tens
    // digit of 38 seconds gives 3, so the text after the prefix is 20240305P073.
    QTest::newRow("example") << "单机用户" << at(14, 7, 38) << "单机用户20240305P073";
    QTest::newRow("midnight") << "u" << at(0, 0, 0) << "u20240305A000";
    // Taken together, the rows imply hour letters A for 0 through N for 13, then P for 14 through
    // Y for 23, so O is not used.
    QTest::newRow("13:59:59") << "u" << at(13, 59, 59) << "u20240305N595";
    QTest::newRow("14:00:00") << "u" << at(14, 0, 0) << "u20240305P000";
    QTest::newRow("23:59:59") << "u" << at(23, 59, 59) << "u20240305Y595";
    QTest::newRow("empty prefix") << "" << at(9, 5, 1) << "20240305J050";
}

void TestIdentifiers::questionId()
{
    QFETCH(QString, prefix);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    TestSupport::Doubles d;
    d.clock.current = when;
    QCOMPARE(VdqLieBiao5ID::NewQuestionId(prefix), expected);
    // Eight date digits, one hour letter, two minute digits and one seconds digit make the twelve
    // characters after the prefix.
    QCOMPARE(expected.size(), prefix.size() + 12);
}

void TestIdentifiers::tenSecondSlots()
{
    auto id = [](int s) { return VdqLieBiao5ID::questionIdAt(QStringLiteral("u"), QDateTime(QDate(2024, 1, 1), QTime(10, 20, s))); };
    // Seconds 10 and 19 fall in the same ten-second slot, and 20 starts the next one.
    QCOMPARE(id(10), id(19));
    QVERIFY(id(19) != id(20));
}

void TestIdentifiers::paperId()
{
    TestSupport::Doubles d;
    d.clock.current = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 38));
    // A paper id is the prefix plus yyyyMMddhhmm, so seconds are dropped and an empty prefix
    // leaves exactly twelve characters.
    QCOMPARE(VdqLieBiao5ID::NewPaperId(QStringLiteral("单机用户")), QStringLiteral("单机用户202403051407"));
    QCOMPARE(VdqLieBiao5ID::NewPaperId(QString()).size(), 12);
}

QTEST_GUILESS_MAIN(TestIdentifiers)
#include "tst_identifiers.moc"
