/*
 * Checks the geometry that VdqGeShi gives for each code from 0 to 15 and for both values of the
 * picture flag, and that out-of-range codes fall back to code 2. Helpers flatten a GeShiLayout
 * into a fixed, ordered list of named integers, so two layouts can be compared field by field and
 * the differing names reported. The raw LayoutTable is split into one data row per element and
 * field, and cellValue and layoutValue turn a table cell and a layout field into comparable
 * integers for every code of that column. Some slots write the shared statics VdqGeShi::GeShiRec
 * and TiXingFen, and each of them sets its own starting state first.
 */
#include "core/VdqGeShi.h"

#include <QTest>
#include <QVector>

namespace {

// One named integer of a layout; bool Visible and On flags become 0 or 1 when they are stored
// here.
struct Field {
    QString name;
    int value;
};

// Appends the five fields of one position under a prefix, always in the order Left, Width, Top,
// Height, Visible. differences pairs entries by index, so both layouts must go through this same
// order.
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
    // Only indices 1 to 7 are listed, so entry 0 of geoRtb takes part in no comparison made
    // through fields.
    for (int i = 1; i <= 7; ++i)
        addPos(f, QStringLiteral("geoRtb%1").arg(i), g.geoRtb[i]);
    // Index 1 to 5 of the label arrays are the letters A to E, as layoutValue computes them.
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

// Returns the names of the fields whose values differ, in layout order. An empty list means the
// two layouts agree in every field that fields lists.
QStringList differences(const GeShiLayout &a, const GeShiLayout &b)
{
    const QVector<Field> fa = fields(a), fb = fields(b);
    QStringList d;
    for (qsizetype i = 0; i < fa.size(); ++i)
        if (fa[i].value != fb[i].value)
            d << fa[i].name;
    return d;
}

// Builds a layout with every listed integer set to -7 and every flag set to true. A setter that
// leaves any of them untouched can then be detected.
GeShiLayout poisoned()
{
    GeShiLayout g;
    GeShiPos junk{-7, -7, -7, -7, true};
    g.geoPic1 = g.geoPic2 = junk;
    // fill also writes index 0, which fields never reads.
    g.geoRtb.fill(junk);
    g.geoLabLeft.fill(-7);
    g.geoLabTop.fill(-7);
    g.geoHuiDaTop = g.geoHuiDaLeft = g.geoButHuiDaTop = g.geoButHuiDaLeft = -7;
    g.geoMyDaAnTop = g.geoMyDaAnLeft = g.geoDaAnTop = g.geoDaAnLeft = -7;
    g.geoTiShiTop = g.geoTiShiLeft = g.geoTiShiWidth = -7;
    // Flags hold only 0 or 1 and so can never equal -7. A flag that stays on is caught only by the
    // comparison with layoutFor in setRewritesEveryField.
    g.geoHuiDaOn = g.geoButHuiDaOn = g.geoMyDaAnOn = g.geoDaAnOn = g.geoTiShiOn = true;
    return g;
}

// The layout table as the screen design gives it: columns are the geometry groups 0 | 1 | 2, 8 | 3, 9 | 4, 10 |
// 5, 11 | 6, 7, 12, 13 | 14, 15; "a / b" is a without and b with the picture flag; "no; yes for 8" names the codes
// of the column that show the element.
const char *const LayoutTable = R"(
| picture 1 | Left | 11160 | 11160 | 11160 | 11160 | 820 | 0 | 11160 | 11160 |
| picture 1 | Width | 4200 | 4200 | 4200 | 4200 | 10200 | 12000 | 4200 | 4200 |
| picture 1 | Top | 780 | 780 | 780 | 780 | 1170 | 600 | 880 | 780 |
| picture 1 | Height | 3150 | 3150 | 3150 | 3150 | 7650 | 9000 | 3150 | 3150 |
| picture 1 | Visible | no / yes | no / yes | no / yes | no / yes | no / yes | no / yes | no / yes | no / yes |
| picture 2 | Left | 11160 | 11160 | 11160 | 11160 | 11160 | 11160 | 11160 | 11160 |
| picture 2 | Width | 4200 | 4200 | 4200 | 4200 | 4200 | 4200 | 4200 | 4200 |
| picture 2 | Top | 5060 | 5060 | 5060 | 5060 | 5060 | 5060 | 5160 | 5060 |
| picture 2 | Height | 3150 | 3150 | 3150 | 3150 | 3150 | 3150 | 3150 | 3150 |
| picture 2 | Visible | no / yes | no / yes | no / yes | no / yes | no | no | no / yes | no / yes |
| question text | Left | 820 | 820 | 820 | 820 | 820 | 820 | 820 | 820 |
| question text | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 10320 | 11135 | 14250 / 10320 | 14250 / 10320 |
| question text | Top | 600 | 600 | 600 | 600 | 600 | 600 | 700 | 600 |
| question text | Height | 7080 | 3850 | 3350 | 3350 | 8220 | 8600 | 3350 | 4850 |
| question text | Visible | yes | yes | yes | yes | yes | yes / no | yes | yes |
| option A | Left | 820 | 820 | 820 | 820 | 11160 | 12060 | 820 | 820 |
| option A | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 5500 / 4750 | 4150 | 3250 | 5500 / 4750 | 14250 / 10320 |
| option A | Top | 3950 | 4800 | 3950 | 3950 | 1400 | 1400 | 4050 | 3950 |
| option A | Height | 750 | 750 | 750 | 1850 | 1100 | 1100 | 1850 | 750 |
| option A | Visible | no | yes | yes | yes | yes | yes | yes | no |
| option B | Left | 820 | 820 | 820 | 7405 / 6405 | 11160 | 12060 | 7405 / 6405 | 820 |
| option B | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 5500 / 4750 | 4150 | 3250 | 5500 / 4750 | 14250 / 10320 |
| option B | Top | 4700 | 5900 | 4700 | 3950 | 3000 | 3000 | 4050 | 4700 |
| option B | Height | 750 | 750 | 750 | 1850 | 1100 | 1100 | 1850 | 750 |
| option B | Visible | no | yes | yes | yes | yes | yes | yes | no |
| option C | Left | 820 | 820 | 820 | 820 | 11160 | 12060 | 820 | 820 |
| option C | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 5500 / 4750 | 4150 | 3250 | 5500 / 4750 | 14250 / 10320 |
| option C | Top | 5450 | 5450 | 5450 | 5820 | 4600 | 4600 | 5920 | 5450 |
| option C | Height | 750 | 750 | 750 | 1850 | 1100 | 1100 | 1850 | 750 |
| option C | Visible | no | no | yes | yes | yes | yes | yes | no |
| option D | Left | 820 | 820 | 820 | 7405 / 6405 | 11160 | 12060 | 7405 / 6405 | 820 |
| option D | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 5500 / 4750 | 4150 | 3250 | 5500 / 4750 | 14250 / 10320 |
| option D | Top | 6200 | 6200 | 6200 | 5820 | 6200 | 6200 | 5920 | 6200 |
| option D | Height | 750 | 750 | 750 | 1850 | 1100 | 1100 | 1850 | 750 |
| option D | Visible | no | no | yes | yes | yes | yes | yes | no |
| option E | Left | 820 | 820 | 820 | 820 | 11160 | 12060 | 820 | 820 |
| option E | Width | 14250 / 10320 | 14250 / 10320 | 14250 / 10320 | 4750 | 4150 | 3250 | 4750 | 14250 / 10320 |
| option E | Top | 7700 | 6950 | 6950 | 6950 | 7800 | 7800 | 7050 | 6950 |
| option E | Height | 750 | 750 | 750 | 750 | 1100 | 1100 | 750 | 750 |
| option E | Visible | yes | no | yes | no | no | no | no | no |
| worked answer | Left | 820 | 820 | 820 | 820 | 820 | 820 | 820 | 820 |
| worked answer | Width | 11135 / 10320 | 11135 / 10320 | 11135 / 10320 | 11135 / 10320 | 10320 | 11135 | 11135 / 10320 | 11135 / 10320 |
| worked answer | Top | 8500 | 7000 | 7700 | 7700 | 8840 | 9600 | 7800 | 5525 |
| worked answer | Height | 1550 | 3050 | 2350 | 2350 | 1210 | 680 | 2250 | 4525 |
| worked answer | Visible | yes | yes | yes | yes | yes | yes | yes | yes |
| letter A | Left | 120 | 120 | 120 | 120 | 11160 | 12060 | 120 | 120 |
| letter A | Top | 3950 | 4800 | 3950 | 3950 | 900 | 900 | 4050 | 3950 |
| letter B | Left | 120 | 120 | 120 | 6590 / 5790 | 11160 | 12060 | 6590 / 5790 | 120 |
| letter B | Top | 4700 | 5900 | 4700 | 3950 | 2500 | 2500 | 4050 | 4700 |
| letter C | Left | 120 | 120 | 120 | 120 | 11160 | 12060 | 120 | 120 |
| letter C | Top | 5450 | 5420 | 5450 | 5820 | 4100 | 4100 | 5920 | 5450 |
| letter D | Left | 120 | 120 | 120 | 6590 / 5790 | 11160 | 12060 | 6590 / 5790 | 120 |
| letter D | Top | 6200 | 6170 | 6200 | 5820 | 5700 | 5700 | 5920 | 6200 |
| letter E | Left | 120 | 120 | 120 | 120 | 11160 | 12060 | 120 | 120 |
| letter E | Top | 7700 | 6920 | 6950 | 6280 | 7300 | 7300 | 6380 | 6950 |
| answer box | Top | 8180 | 8180 | 8180 | 8180 | 8180 | 8180 | 8280 | 8180 |
| answer box | Left | 3120 | 3120 | 3120 | 3120 | 3120 | 3120 | 3120 | 3120 |
| answer box | shown | no | no | no | no | no | no | no | yes |
| submit button | Top | 8180 | 8180 | 8180 | 8180 | 7500 | 7500 | 8280 | 8180 |
| submit button | Left | 6320 | 6320 | 6320 | 6320 | 12300 | 12600 | 6320 | 6320 |
| submit button | shown | no | no | no; yes for 8 | no; yes for 9 | no; yes for 10 | no; yes for 11 | no; yes for 12, 13 | yes |
| my-answer label | Top | 8830 | 8830 | 8830 | 8830 | 8980 | 8830 | 8930 | 8830 |
| my-answer label | Left | 12060 | 12060 | 12060 | 12060 | 11280 | 12060 | 12060 | 12060 |
| my-answer label | shown | no | yes | yes | yes | yes | yes | yes | yes |
| correct-answer label | Top | 9230 | 9230 | 9230 | 9230 | 8980 | 9230 | 9330 | 9230 |
| correct-answer label | Left | 12060 | 12060 | 12060 | 12060 | 12240 | 12060 | 12060 | 12060 |
| correct-answer label | shown | no | yes | yes | yes | yes | yes | yes | yes |
| feedback button | Top | 3960 | 3960 | 3960 | 3960 | 7460 | 7460 | 4060 | 3960 |
| feedback button | Left | 11160 | 11160 | 11160 | 11160 | 11160 | 12010 | 11160 | 11160 |
| feedback button | Width | 4080 | 4080 | 4080 | 4080 | 4080 | 3250 | 4080 | 4080 |
| feedback button | shown | yes | yes | yes | yes | yes | yes | yes | yes |
)";

// Column i of LayoutTable applies to the codes in GroupCodes[i]. The eight groups cover codes 0 to
// 15 with each code once, for example column 6 holds codes 6, 7, 12 and 13.
const QVector<QVector<int>> GroupCodes = {{0}, {1}, {2, 8}, {3, 9}, {4, 10}, {5, 11}, {6, 7, 12, 13}, {14, 15}};

// What one cell of the table says for a code and a picture flag.
int cellValue(const QString &cell, int code, bool pic)
{
    // Cells come from splitting on '|' and keep their surrounding spaces, so every comparison
    // below uses the trimmed text.
    const QString c = cell.trimmed();
    const auto flag = [](const QString &word) { return word == QLatin1String("yes") ? 1 : 0; };
    // The "no; yes for" form is tested first and ignores the picture flag. For example, "no; yes
    // for 12, 13" gives 1 for code 13 and 0 for code 6, because the text after the marker splits
    // on ", " into the listed codes.
    if (c.contains(QLatin1String("; yes for "))) {
        const QStringList codes = c.section(QLatin1String("; yes for "), 1).split(QLatin1String(", "));
        return codes.contains(QString::number(code)) ? 1 : 0;
    }
    // The "a / b" form takes part 0 without the flag and part 1 with it. "14250 / 10320" with pic
    // true gives 10320, and "no / yes" with pic false gives 0.
    if (c.contains(QLatin1Char('/'))) {
        const QString part = c.section(QLatin1Char('/'), pic ? 1 : 0, pic ? 1 : 0).trimmed();
        return part == QLatin1String("yes") || part == QLatin1String("no") ? flag(part) : part.toInt();
    }
    if (c == QLatin1String("yes") || c == QLatin1String("no"))
        return flag(c);
    // Any other cell must be a plain integer. qFatal stops the run on a malformed cell so that it
    // is never silently read as 0.
    bool ok = false;
    const int v = c.toInt(&ok);
    if (!ok)
        qFatal("bad cell %s", qPrintable(c));
    return v;
}

// The field of the layout record that a row of the table describes.
int layoutValue(const GeShiLayout &g, const QString &element, const QString &field)
{
    // An element's position in this list plus one is its geoRtb index, so "question text" reads
    // geoRtb[1] and "worked answer" reads geoRtb[7].
    static const QStringList rtb = {"question text", "option A", "option B",     "option C",
                                    "option D",      "option E", "worked answer"};
    // Reads the named field of one position and turns Visible into 0 or 1.
    const auto pos = [&](const GeShiPos &p) {
        if (field == QLatin1String("Left"))
            return p.Left;
        if (field == QLatin1String("Width"))
            return p.Width;
        if (field == QLatin1String("Top"))
            return p.Top;
        if (field == QLatin1String("Height"))
            return p.Height;
        if (field == QLatin1String("Visible"))
            return int(p.Visible);
        qFatal("bad field %s", qPrintable(field));
        return 0;
    };
    // Serves elements that have only a top, a left and a flag. Any field other than Top or Left,
    // including "shown", returns the flag.
    const auto topLeftOn = [&](int top, int left, bool on) {
        return field == QLatin1String("Top") ? top : field == QLatin1String("Left") ? left : int(on);
    };
    if (element == QLatin1String("picture 1"))
        return pos(g.geoPic1);
    if (element == QLatin1String("picture 2"))
        return pos(g.geoPic2);
    if (rtb.contains(element))
        return pos(g.geoRtb[rtb.indexOf(element) + 1]);
    if (element.startsWith(QLatin1String("letter "))) {
        // The letter becomes an index from 1, so "letter C" gives 'C' - 'A' + 1 = 3. Every field
        // other than Left reads geoLabTop.
        const int i = element.back().unicode() - 'A' + 1;
        return field == QLatin1String("Left") ? g.geoLabLeft[i] : g.geoLabTop[i];
    }
    if (element == QLatin1String("answer box"))
        return topLeftOn(g.geoHuiDaTop, g.geoHuiDaLeft, g.geoHuiDaOn);
    if (element == QLatin1String("submit button"))
        return topLeftOn(g.geoButHuiDaTop, g.geoButHuiDaLeft, g.geoButHuiDaOn);
    if (element == QLatin1String("my-answer label"))
        return topLeftOn(g.geoMyDaAnTop, g.geoMyDaAnLeft, g.geoMyDaAnOn);
    if (element == QLatin1String("correct-answer label"))
        return topLeftOn(g.geoDaAnTop, g.geoDaAnLeft, g.geoDaAnOn);
    // The feedback button is the only non-position element that also has a Width.
    if (element == QLatin1String("feedback button"))
        return field == QLatin1String("Width") ? g.geoTiShiWidth
                                               : topLeftOn(g.geoTiShiTop, g.geoTiShiLeft, g.geoTiShiOn);
    // An element name the table uses but this function does not know stops the run instead of
    // passing unchecked.
    qFatal("bad element %s", qPrintable(element));
    return 0;
}

} // namespace

// QtTest runs these private slots in declaration order and feeds each one the rows of its matching
// _data slot.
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
    void everyCellOfTheTable_data();
    void everyCellOfTheTable();
};

void TstLayout::defaultScores()
{
    // Filling with -1 first means any entry that InitTiXingFen leaves unwritten shows up as a
    // mismatch.
    VdqGeShi::TiXingFen.fill(-1);
    QVERIFY(VdqGeShi::InitTiXingFen());
    // One score per code, from index 0 to index 15.
    const std::array<float, 16> expected{0.5f, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 5};
    QCOMPARE(VdqGeShi::TiXingFen, expected);
}

void TstLayout::outOfRangeCodesAreSingleChoice_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic");
    // Values on both sides of 0 to 15, including the limits of a 16-bit signed integer.
    for (int code : {-1, 16, -32768, 32767})
        for (bool pic : {false, true})
            QTest::addRow("%d%s", code, pic ? " picture" : "") << code << pic;
}

void TstLayout::outOfRangeCodesAreSingleChoice()
{
    QFETCH(int, code);
    QFETCH(bool, pic);
    // Every listed field must match code 2 under the same flag.
    QCOMPARE(differences(VdqGeShi::layoutFor(code, pic), VdqGeShi::layoutFor(2, pic)), QStringList());
}

void TstLayout::multipleAnswerCodesDifferOnlyInSubmitButton_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pic");
    // Pairs codes 2 to 7 with codes 8 to 13, which are the pairs that share a table column, such
    // as {3, 9}.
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
    // geoButHuiDaOn must be the only field that differs: off for the lower code and on for the
    // code six higher.
    QCOMPARE(differences(single, multiple), QStringList{"geoButHuiDaOn"});
    QVERIFY(!single.geoButHuiDaOn);
    QVERIFY(multiple.geoButHuiDaOn);
}

void TstLayout::codes6And7AreIdentical()
{
    // Codes 6 and 7 share a column and carry no "yes for" entry that tells them apart, so all
    // their fields must be equal.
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
        // Codes 4, 5, 10 and 11 are the columns whose picture 2 Visible cell is a plain "no".
        const bool bigPicture = code == 4 || code == 5 || code == 10 || code == 11;
        // Codes 5 and 11 are the column whose question text Visible cell is "yes / no", so the
        // text is hidden only when the flag is set.
        const bool fillsWindow = code == 5 || code == 11;
        // With the flag, picture 1 is always shown. Without it, picture 1 is never shown and the
        // text always is.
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
    // Without the flag, picture 2 is hidden for every code.
    QCOMPARE(without.geoPic2.Visible, false);
    QCOMPARE(without.geoRtb[1].Visible, textNoFlag);
}

void TstLayout::narrowFormChangesOnlyWidthsAndRightColumn_data()
{
    QTest::addColumn<int>("code");
    // One code from each of the eight table columns.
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
        // Picture visibility changes with the flag by design and is checked in pictureFlag.
        if (name.startsWith("geoPic") && name.endsWith(".Visible"))
            continue; // covered by pictureFlag
        // Code 5 hides the question text only when the flag is set, so that difference is
        // expected.
        if (code == 5 && name == "geoRtb1.Visible")
            continue;
        // The columns of codes 4 and 5 have no "a / b" numbers, so every remaining field must be
        // equal there. Unchanged fields pass here for any code.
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
    // The range reaches one code beyond each end of 0 to 15, which exercises the fallback path of
    // SetTiXingGeShi.
    for (int code = -1; code <= 16; ++code)
        for (bool pic : {false, true})
            QTest::addRow("%d%s", code, pic ? " picture" : "") << code << pic;
}

void TstLayout::setRewritesEveryField()
{
    QFETCH(int, code);
    QFETCH(bool, pic);
    // Poisoning the shared record first shows whether SetTiXingGeShi writes each field or only
    // some of them.
    VdqGeShi::GeShiRec = poisoned();
    VdqGeShi::SetTiXingGeShi(code, pic);
    // SetTiXingGeShi must leave GeShiRec equal to layoutFor for the same arguments.
    QCOMPARE(differences(VdqGeShi::GeShiRec, VdqGeShi::layoutFor(code, pic)), QStringList());
    // No -7 may remain in any integer field. Flags are checked by the comparison above.
    for (const Field &f : fields(VdqGeShi::GeShiRec))
        QVERIFY2(f.value != -7, qPrintable(f.name));
}

void TstLayout::noTraceFromPreviousQuestion()
{
    // Code 14 with the flag turns on the answer box and picture 1, so both are set before code 0
    // is applied.
    VdqGeShi::SetTiXingGeShi(14, true);
    QVERIFY(VdqGeShi::GeShiRec.geoHuiDaOn);
    QVERIFY(VdqGeShi::GeShiRec.geoPic1.Visible);
    VdqGeShi::SetTiXingGeShi(0, false);
    const GeShiLayout &g = VdqGeShi::GeShiRec;
    QVERIFY(!g.geoHuiDaOn);
    QVERIFY(!g.geoButHuiDaOn);
    QVERIFY(!g.geoPic1.Visible);
    QVERIFY(!g.geoPic2.Visible);
    // Code 0 without the flag uses the wide width 14250 for the question text and all five
    // options.
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(g.geoRtb[i].Width, 14250);
    // The worked answer keeps its own wide width of 11135.
    QCOMPARE(g.geoRtb[7].Width, 11135);
}

void TstLayout::groupValues()
{
    // What sets the groups apart, as the windows rely on it.
    const GeShiLayout knowledge = VdqGeShi::layoutFor(0, false);
    // 7080 is the question text height in column 0 of the table.
    QCOMPARE(knowledge.geoRtb[1].Height, 7080);
    for (int i = 2; i <= 5; ++i)
        QVERIFY(!knowledge.geoRtb[i].Visible);
    QVERIFY(knowledge.geoRtb[6].Visible); // only option E, below the text
    QVERIFY(!knowledge.geoMyDaAnOn);
    QVERIFY(!knowledge.geoDaAnOn);

    const GeShiLayout trueFalse = VdqGeShi::layoutFor(1, false);
    // For code 1, options A and B are shown and C, D and E are hidden.
    QVERIFY(trueFalse.geoRtb[2].Visible && trueFalse.geoRtb[3].Visible);
    QVERIFY(!trueFalse.geoRtb[4].Visible && !trueFalse.geoRtb[5].Visible && !trueFalse.geoRtb[6].Visible);

    const GeShiLayout five = VdqGeShi::layoutFor(8, false);
    // Code 8 shares column 2, where all five options are shown.
    for (int i = 2; i <= 6; ++i)
        QVERIFY(five.geoRtb[i].Visible);

    const GeShiLayout grid = VdqGeShi::layoutFor(3, true);
    QCOMPARE(grid.geoRtb[2].Top, grid.geoRtb[3].Top); // A and B on one row
    // 6405 is the narrow left of the right-hand grid cell, the second half of "7405 / 6405".
    QCOMPARE(grid.geoRtb[3].Left, 6405);
    QCOMPARE(grid.geoRtb[4].Top, 5820);
    QCOMPARE(grid.geoRtb[2].Height, 1850);
    QVERIFY(!grid.geoRtb[6].Visible);
    // Code 12 is in column 6, which places everything 100 lower than column 3. For example, option
    // A is at 4050 against 3950 and picture 1 is at 880 against 780.
    const GeShiLayout lowerGrid = VdqGeShi::layoutFor(12, true);
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(lowerGrid.geoRtb[i].Top, grid.geoRtb[i].Top + 100);
    QCOMPARE(lowerGrid.geoPic1.Top, grid.geoPic1.Top + 100);

    // With the flag, code 10 puts the large picture on the left and moves the options to x 11160.
    const GeShiLayout bigPicture = VdqGeShi::layoutFor(10, true);
    QCOMPARE(bigPicture.geoPic1.Left, 820);
    QCOMPARE(bigPicture.geoPic1.Width, 10200);
    QCOMPARE(bigPicture.geoPic1.Top, 1170);
    QCOMPARE(bigPicture.geoPic1.Height, 7650);
    QCOMPARE(bigPicture.geoRtb[2].Left, 11160);
    QCOMPARE(bigPicture.geoRtb[2].Width, 4150);
    QCOMPARE(bigPicture.geoButHuiDaLeft, 12300);

    // Code 11 draws picture 1 from x 0 at a width of 12000 and narrows the options and the
    // feedback button to 3250.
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
    // For code 14 the worked answer starts at 5525 and is 4525 high, so it ends at 10050.
    QCOMPARE(typed.geoRtb[7].Top, 5525);
    QCOMPARE(typed.geoRtb[7].Height, 4525);

    // Every table column shows the feedback button and the worked answer, for both flags.
    for (int code = 0; code <= 15; ++code)
        for (bool pic : {false, true}) {
            const GeShiLayout g = VdqGeShi::layoutFor(code, pic);
            QVERIFY(g.geoTiShiOn);
            QVERIFY(g.geoRtb[7].Visible);
        }
}

void TstLayout::everyCellOfTheTable_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("cells");
    int rows = 0;
    // SkipEmptyParts drops the blank first and last lines of the raw string.
    for (const QString &line : QString::fromUtf8(LayoutTable).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList parts = line.split(QLatin1Char('|'));
        // Each table line starts and ends with '|', so a well-formed line splits into exactly 12
        // parts.
        QCOMPARE(parts.size(), 12); // empty, element, field, eight groups, empty
        const QString element = parts[1].trimmed();
        const QString field = parts[2].trimmed();
        // mid(3, 8) keeps the eight cells in the column order of GroupCodes.
        QTest::addRow("%s %s", qPrintable(element), qPrintable(field)) << element << field << parts.mid(3, 8);
        ++rows;
    }
    // Fixing the row count makes a lost or duplicated table line fail here rather than go
    // unchecked.
    QCOMPARE(rows, 71);
}

// Every cell of the table, for every nature code and both values of the picture flag.
void TstLayout::everyCellOfTheTable()
{
    QFETCH(QString, element);
    QFETCH(QString, field);
    QFETCH(QStringList, cells);
    QStringList wrong;
    // Each cell is checked against every code of its column, under both flags.
    for (int group = 0; group < 8; ++group)
        for (int code : GroupCodes[group])
            for (bool pic : {false, true}) {
                // For example, row "option B Left" with cell "7405 / 6405" gives 6405 for code 9
                // with the flag.
                const int expected = cellValue(cells[group], code, pic);
                const int actual = layoutValue(VdqGeShi::layoutFor(code, pic), element, field);
                // All mismatches of a row are collected, so one failure reports every affected
                // code at once instead of only the first.
                if (actual != expected)
                    wrong << QStringLiteral("code %1%2: %3 instead of %4")
                                 .arg(code)
                                 .arg(pic ? " picture" : "")
                                 .arg(actual)
                                 .arg(expected);
            }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
}

// Runs every slot under a QCoreApplication, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstLayout)
#include "tst_layout.moc"
