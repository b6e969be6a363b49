#include "core/VdqGeShi.h"

#include <QTest>
#include <QVector>

namespace {

struct Field {
    QString name;
    int value;
};

void addPos(QVector<Field> &out, const QString &name, const GeShiPos &p)
{
    out.append({name + ".Left", p.Left});
    out.append({name + ".Width", p.Width});
    out.append({name + ".Top", p.Top});
    out.append({name + ".Height", p.Height});
    out.append({name + ".Visible", p.Visible});
}

// Every field of the layout by name, so that two layouts can be compared field by field.
QVector<Field> fields(const GeShiLayout &g)
{
    QVector<Field> f;
    addPos(f, "geoPic1", g.geoPic1);
    addPos(f, "geoPic2", g.geoPic2);
    for (int i = 1; i <= 7; ++i)
        addPos(f, QStringLiteral("geoRtb%1").arg(i), g.geoRtb[i]);
    for (int i = 1; i <= 5; ++i) {
        f.append({QStringLiteral("geoLabLeft%1").arg(i), g.geoLabLeft[i]});
        f.append({QStringLiteral("geoLabTop%1").arg(i), g.geoLabTop[i]});
    }
    f.append({"geoHuiDaTop", g.geoHuiDaTop});
    f.append({"geoHuiDaLeft", g.geoHuiDaLeft});
    f.append({"geoHuiDaOn", g.geoHuiDaOn});
    f.append({"geoButHuiDaTop", g.geoButHuiDaTop});
    f.append({"geoButHuiDaLeft", g.geoButHuiDaLeft});
    f.append({"geoButHuiDaOn", g.geoButHuiDaOn});
    f.append({"geoMyDaAnTop", g.geoMyDaAnTop});
    f.append({"geoMyDaAnLeft", g.geoMyDaAnLeft});
    f.append({"geoMyDaAnOn", g.geoMyDaAnOn});
    f.append({"geoDaAnTop", g.geoDaAnTop});
    f.append({"geoDaAnLeft", g.geoDaAnLeft});
    f.append({"geoDaAnOn", g.geoDaAnOn});
    f.append({"geoTiShiTop", g.geoTiShiTop});
    f.append({"geoTiShiLeft", g.geoTiShiLeft});
    f.append({"geoTiShiWidth", g.geoTiShiWidth});
    f.append({"geoTiShiOn", g.geoTiShiOn});
    return f;
}

QStringList differences(const GeShiLayout &a, const GeShiLayout &b)
{
    const QVector<Field> fa = fields(a), fb = fields(b);
    QStringList d;
    for (qsizetype i = 0; i < fa.size(); ++i)
        if (fa[i].value != fb[i].value)
            d << fa[i].name;
    return d;
}

GeShiLayout poisoned()
{
    GeShiLayout g;
    GeShiPos junk{-7, -7, -7, -7, true};
    g.geoPic1 = g.geoPic2 = junk;
    g.geoRtb.fill(junk);
    g.geoLabLeft.fill(-7);
    g.geoLabTop.fill(-7);
    g.geoHuiDaTop = g.geoHuiDaLeft = g.geoButHuiDaTop = g.geoButHuiDaLeft = -7;
    g.geoMyDaAnTop = g.geoMyDaAnLeft = g.geoDaAnTop = g.geoDaAnLeft = -7;
    g.geoTiShiTop = g.geoTiShiLeft = g.geoTiShiWidth = -7;
    g.geoHuiDaOn = g.geoButHuiDaOn = g.geoMyDaAnOn = g.geoDaAnOn = g.geoTiShiOn = true;
    return g;
}

} // namespace

class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void defaultScores();
    void outOfRangeCodesAreSingleChoice_data();
    void outOfRangeCodesAreSingleChoice();
    void multipleAnswerCodesDifferOnlyInSubmitButton_data();
    void multipleAnswerCodesDifferOnlyInSubmitButton();
    void codes6And7AreIdentical();
    void pictureFlag_data();
    void pictureFlag();
    void narrowFormChangesOnlyWidthsAndRightColumn_data();
    void narrowFormChangesOnlyWidthsAndRightColumn();
    void setRewritesEveryField_data();
    void setRewritesEveryField();
    void noTraceFromPreviousQuestion();
    void groupValues();
};

void TstLayout::defaultScores()
{
    VdqGeShi::TiXingFen.fill(-1);
    QVERIFY(VdqGeShi::InitTiXingFen());
    const std::array<float, 16> expected{0.5f, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 5};
    QCOMPARE(VdqGeShi::TiXingFen, expected);
}

void TstLayout::outOfRangeCodesAreSingleChoice_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic");
    for (int code : {-1, 16, -32768, 32767})
        for (bool pic : {false, true})
            QTest::addRow("%d%s", code, pic ? " picture" : "") << code << pic;
}

void TstLayout::outOfRangeCodesAreSingleChoice()
{
    QFETCH(int, code);
    QFETCH(bool, pic);
    QCOMPARE(differences(VdqGeShi::layoutFor(code, pic), VdqGeShi::layoutFor(2, pic)), QStringList());
}

void TstLayout::multipleAnswerCodesDifferOnlyInSubmitButton_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic");
    for (int code = 2; code <= 7; ++code)
        for (bool pic : {false, true})
            QTest::addRow("%d and %d%s", code, code + 6, pic ? " picture" : "") << code << pic;
}

void TstLayout::multipleAnswerCodesDifferOnlyInSubmitButton()
{
    QFETCH(int, code);
    QFETCH(bool, pic);
    const GeShiLayout single = VdqGeShi::layoutFor(code, pic);
    const GeShiLayout multiple = VdqGeShi::layoutFor(code + 6, pic);
    QCOMPARE(differences(single, multiple), QStringList{"geoButHuiDaOn"});
    QVERIFY(!single.geoButHuiDaOn);
    QVERIFY(multiple.geoButHuiDaOn);
}

void TstLayout::codes6And7AreIdentical()
{
    for (bool pic : {false, true})
        QCOMPARE(differences(VdqGeShi::layoutFor(6, pic), VdqGeShi::layoutFor(7, pic)), QStringList());
}

void TstLayout::pictureFlag_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic1");
    QTest::addColumn<bool>("pic2");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("pic1NoFlag");
    QTest::addColumn<bool>("textNoFlag");
    // With the flag: picture 1, picture 2, question text; without it: picture 1, question text.
    for (int code = 0; code <= 15; ++code) {
        const bool bigPicture = code == 4 || code == 5 || code == 10 || code == 11;
        const bool fillsWindow = code == 5 || code == 11;
        QTest::addRow("%d", code) << code << true << !bigPicture << !fillsWindow << false << true;
    }
}

void TstLayout::pictureFlag()
{
    QFETCH(int, code);
    QFETCH(bool, pic1);
    QFETCH(bool, pic2);
    QFETCH(bool, text);
    QFETCH(bool, pic1NoFlag);
    QFETCH(bool, textNoFlag);
    const GeShiLayout with = VdqGeShi::layoutFor(code, true);
    QCOMPARE(with.geoPic1.Visible, pic1);
    QCOMPARE(with.geoPic2.Visible, pic2);
    QCOMPARE(with.geoRtb[1].Visible, text);
    const GeShiLayout without = VdqGeShi::layoutFor(code, false);
    QCOMPARE(without.geoPic1.Visible, pic1NoFlag);
    QCOMPARE(without.geoPic2.Visible, false);
    QCOMPARE(without.geoRtb[1].Visible, textNoFlag);
}

void TstLayout::narrowFormChangesOnlyWidthsAndRightColumn_data()
{
    QTest::addColumn<int>("code");
    for (int code : {0, 1, 2, 3, 4, 5, 6, 14})
        QTest::addRow("%d", code) << code;
}

void TstLayout::narrowFormChangesOnlyWidthsAndRightColumn()
{
    QFETCH(int, code);
    const GeShiLayout wide = VdqGeShi::layoutFor(code, false);
    const GeShiLayout narrow = VdqGeShi::layoutFor(code, true);
    const QVector<Field> fw = fields(wide), fn = fields(narrow);
    const bool bigPicture = code == 4 || code == 5;
    for (qsizetype i = 0; i < fw.size(); ++i) {
        const QString &name = fw[i].name;
        const int w = fw[i].value, n = fn[i].value;
        if (name.startsWith("geoPic") && name.endsWith(".Visible"))
            continue; // covered by pictureFlag
        if (code == 5 && name == "geoRtb1.Visible")
            continue;
        if (bigPicture || w == n) {
            QVERIFY2(w == n, qPrintable(name));
            continue;
        }
        // The only changes the narrow form makes: the spanning and two-column widths, the right column.
        const bool allowed = (name.endsWith(".Width") &&
                              ((w == 14250 && n == 10320) || (w == 11135 && n == 10320) || (w == 5500 && n == 4750))) ||
                             (name.endsWith(".Left") && w == 7405 && n == 6405) ||
                             (name.startsWith("geoLabLeft") && w == 6590 && n == 5790);
        QVERIFY2(allowed, qPrintable(QStringLiteral("%1: %2 -> %3").arg(name).arg(w).arg(n)));
    }
    if (!bigPicture) {
        QCOMPARE(wide.geoRtb[1].Width, 14250);
        QCOMPARE(narrow.geoRtb[1].Width, 10320);
        QCOMPARE(wide.geoRtb[7].Width, 11135);
        QCOMPARE(narrow.geoRtb[7].Width, 10320);
        // The right-hand column from 11160 is left free for the pictures.
        for (int i = 1; i <= 7; ++i)
            if (narrow.geoRtb[i].Visible)
                QVERIFY2(narrow.geoRtb[i].Left + narrow.geoRtb[i].Width <= 11160, qPrintable(QString::number(i)));
    }
}

void TstLayout::setRewritesEveryField_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic");
    for (int code = -1; code <= 16; ++code)
        for (bool pic : {false, true})
            QTest::addRow("%d%s", code, pic ? " picture" : "") << code << pic;
}

void TstLayout::setRewritesEveryField()
{
    QFETCH(int, code);
    QFETCH(bool, pic);
    VdqGeShi::GeShiRec = poisoned();
    VdqGeShi::SetTiXingGeShi(code, pic);
    QCOMPARE(differences(VdqGeShi::GeShiRec, VdqGeShi::layoutFor(code, pic)), QStringList());
    for (const Field &f : fields(VdqGeShi::GeShiRec))
        QVERIFY2(f.value != -7, qPrintable(f.name));
}

void TstLayout::noTraceFromPreviousQuestion()
{
    VdqGeShi::SetTiXingGeShi(14, true);
    QVERIFY(VdqGeShi::GeShiRec.geoHuiDaOn);
    QVERIFY(VdqGeShi::GeShiRec.geoPic1.Visible);
    VdqGeShi::SetTiXingGeShi(0, false);
    const GeShiLayout &g = VdqGeShi::GeShiRec;
    QVERIFY(!g.geoHuiDaOn);
    QVERIFY(!g.geoButHuiDaOn);
    QVERIFY(!g.geoPic1.Visible);
    QVERIFY(!g.geoPic2.Visible);
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(g.geoRtb[i].Width, 14250);
    QCOMPARE(g.geoRtb[7].Width, 11135);
}

void TstLayout::groupValues()
{
    // What sets the groups apart, as the windows rely on it.
    const GeShiLayout knowledge = VdqGeShi::layoutFor(0, false);
    QCOMPARE(knowledge.geoRtb[1].Height, 7080);
    for (int i = 2; i <= 5; ++i)
        QVERIFY(!knowledge.geoRtb[i].Visible);
    QVERIFY(knowledge.geoRtb[6].Visible); // only option E, below the text
    QVERIFY(!knowledge.geoMyDaAnOn);
    QVERIFY(!knowledge.geoDaAnOn);

    const GeShiLayout trueFalse = VdqGeShi::layoutFor(1, false);
    QVERIFY(trueFalse.geoRtb[2].Visible && trueFalse.geoRtb[3].Visible);
    QVERIFY(!trueFalse.geoRtb[4].Visible && !trueFalse.geoRtb[5].Visible && !trueFalse.geoRtb[6].Visible);

    const GeShiLayout five = VdqGeShi::layoutFor(8, false);
    for (int i = 2; i <= 6; ++i)
        QVERIFY(five.geoRtb[i].Visible);

    const GeShiLayout grid = VdqGeShi::layoutFor(3, true);
    QCOMPARE(grid.geoRtb[2].Top, grid.geoRtb[3].Top); // A and B on one row
    QCOMPARE(grid.geoRtb[3].Left, 6405);
    QCOMPARE(grid.geoRtb[4].Top, 5820);
    QCOMPARE(grid.geoRtb[2].Height, 1850);
    QVERIFY(!grid.geoRtb[6].Visible);
    const GeShiLayout lowerGrid = VdqGeShi::layoutFor(12, true);
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(lowerGrid.geoRtb[i].Top, grid.geoRtb[i].Top + 100);
    QCOMPARE(lowerGrid.geoPic1.Top, grid.geoPic1.Top + 100);

    const GeShiLayout bigPicture = VdqGeShi::layoutFor(10, true);
    QCOMPARE(bigPicture.geoPic1.Left, 820);
    QCOMPARE(bigPicture.geoPic1.Width, 10200);
    QCOMPARE(bigPicture.geoPic1.Top, 1170);
    QCOMPARE(bigPicture.geoPic1.Height, 7650);
    QCOMPARE(bigPicture.geoRtb[2].Left, 11160);
    QCOMPARE(bigPicture.geoRtb[2].Width, 4150);
    QCOMPARE(bigPicture.geoButHuiDaLeft, 12300);

    const GeShiLayout fullPicture = VdqGeShi::layoutFor(11, true);
    QCOMPARE(fullPicture.geoPic1.Left, 0);
    QCOMPARE(fullPicture.geoPic1.Width, 12000);
    QCOMPARE(fullPicture.geoPic1.Height, 9000);
    QCOMPARE(fullPicture.geoRtb[2].Width, 3250);
    QCOMPARE(fullPicture.geoTiShiLeft, 12010);
    QCOMPARE(fullPicture.geoTiShiWidth, 3250);

    const GeShiLayout typed = VdqGeShi::layoutFor(14, false);
    QVERIFY(typed.geoHuiDaOn);
    QVERIFY(typed.geoButHuiDaOn);
    for (int i = 2; i <= 6; ++i)
        QVERIFY(!typed.geoRtb[i].Visible);
    QCOMPARE(typed.geoRtb[7].Top, 5525);
    QCOMPARE(typed.geoRtb[7].Height, 4525);

    for (int code = 0; code <= 15; ++code)
        for (bool pic : {false, true}) {
            const GeShiLayout g = VdqGeShi::layoutFor(code, pic);
            QVERIFY(g.geoTiShiOn);
            QVERIFY(g.geoRtb[7].Visible);
        }
}

QTEST_GUILESS_MAIN(TstLayout)
#include "tst_layout.moc"
