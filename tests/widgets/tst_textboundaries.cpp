// Boundaries looked for in windows: where no dictionary word or context reaches across a window's start, they are
// the whole text's.
#include "widgets/richtext/TextBoundaries.h"

#include <QRandomGenerator>
#include <QTest>
#include <vector>

class TestTextBoundaries : public QObject {
    Q_OBJECT
private slots:
    void windowsFindTheWholeTextsBoundaries_data();
    void windowsFindTheWholeTextsBoundaries();
};

void TestTextBoundaries::windowsFindTheWholeTextsBoundaries_data()
{
    QTest::addColumn<QString>("text");
    // Words, Chinese, marks, flags (pairs of regional indicators), emoji joined, Hangul jamo, no-break spaces and
    // numbers, with runs of one piece longer than a window among them.
    const QStringList pieces = {QStringLiteral("word "),
                                QStringLiteral("中文，"),
                                QStringLiteral("a\u0301\u0302"),
                                QStringLiteral("\U0001F1E8\U0001F1F3"),
                                QStringLiteral("\U0001F1E8"),
                                QStringLiteral("\U0001F468\u200D\U0001F469"),
                                QStringLiteral("\u1100\u1161\u11A8"),
                                QStringLiteral("\u00A0"),
                                QStringLiteral("12,345.6 "),
                                QStringLiteral("-\t"),
                                QStringLiteral("a"),
                                QStringLiteral("\u0301")};
    QRandomGenerator r(11);
    for (int i = 0; i < 24; ++i) {
        QString t;
        const qsizetype length = 2'000 + r.bounded(20'000);
        while (t.size() < length) {
            const QString &piece = pieces[r.bounded(int(pieces.size()))];
            t += r.bounded(40) ? piece : piece.repeated(1 + r.bounded(9'000 / int(piece.size())));
        }
        QTest::newRow(qPrintable(QStringLiteral("text %1 of %2 characters").arg(i).arg(t.size()))) << t;
    }
}

void TestTextBoundaries::windowsFindTheWholeTextsBoundaries()
{
    QFETCH(QString, text);
    for (const auto type : {QTextBoundaryFinder::Grapheme, QTextBoundaryFinder::Line}) {
        std::vector<qsizetype> whole;
        QTextBoundaryFinder finder(type, text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
            whole.push_back(at);
        std::vector<qsizetype> windows;
        TextBoundaries::forEach(type, text, [&windows](qsizetype at) { windows.push_back(at); });
        QCOMPARE(windows, whole);
    }
}

QTEST_MAIN(TestTextBoundaries)
#include "tst_textboundaries.moc"
