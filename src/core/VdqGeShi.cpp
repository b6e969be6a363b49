/*
 * Holds the default score for each nature code and builds a question's control positions from
 * constant tables. layoutFor clamps the nature code to 0..15, maps it to one of eight geometry
 * groups, and reads left, width, top, height and visibility for each control from rows indexed by
 * that group. Each Cell yields its no-picture or with-picture variant. SetTiXingGeShi stores the
 * result in the shared GeShiRec. InitTiXingFen fills TiXingFen separately, and nothing here
 * requires one to run before the other.
 */
#include "core/VdqGeShi.h"

namespace VdqGeShi {

// All zeros until InitTiXingFen runs.
std::array<float, 16> TiXingFen{};
GeShiLayout GeShiRec;

// Code 0 scores 0.5, codes 1..7 score 1, codes 8..14 score 2 and code 15 scores 5; always returns
// true.
bool InitTiXingFen()
{
    TiXingFen[0] = 0.5f;
    for (int i = 1; i <= 7; ++i)
        TiXingFen[i] = 1;
    for (int i = 8; i <= 14; ++i)
        TiXingFen[i] = 2;
    TiXingFen[15] = 5;
    return true;
}

namespace {

// One value of the table: the first holds without the picture flag, the second with it.
struct Cell {
    // The int constructor lets plain numbers stand in rows where both variants are equal.
    int noPic;
    int withPic;
    constexpr Cell() : noPic(0), withPic(0) {}
    constexpr Cell(int v) : noPic(v), withPic(v) {}
    constexpr Cell(int a, int b) : noPic(a), withPic(b) {}
    // For example, HALF(false) is 5500 and HALF(true) is 4750.
    int operator()(bool pic) const { return pic ? withPic : noPic; }
};

// One row of the layout table over the eight geometry groups:
// 0 | 1 | 2,8 | 3,9 | 4,10 | 5,11 | 6,7,12,13 | 14,15
using Row = std::array<Cell, 8>;

// With a picture, a spanning box at left 820 ends at 820 + 10320 = 11140, just before the
// pictures' left edge of 11160.
constexpr int W = 14250, N = 10320; // boxes spanning the window: wide and narrow form
constexpr Cell SPAN{W, N};
constexpr Cell HALF{5500, 4750};
constexpr Cell RIGHT{7405, 6405};
constexpr Cell RLETTER{6590, 5790};
constexpr Cell WORKED{11135, 10320};
// Hidden without a picture and shown with one.
constexpr Cell HIDDEN_SHOWN{0, 1};

// clang-format off
constexpr Row pic1Left   {{11160, 11160, 11160, 11160,   820,     0, 11160, 11160}};
// Groups 4 and 5 (codes 4, 10, 5, 11) give the first picture most of the window, at 10200 by 7650
// and 12000 by 9000.
constexpr Row pic1Width  {{ 4200,  4200,  4200,  4200, 10200, 12000,  4200,  4200}};
constexpr Row pic1Top    {{  780,   780,   780,   780,  1170,   600,   880,   780}};
constexpr Row pic1Height {{ 3150,  3150,  3150,  3150,  7650,  9000,  3150,  3150}};
constexpr Row pic1On     {{HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN,
                           HIDDEN_SHOWN, HIDDEN_SHOWN}};

constexpr Row pic2Left   {{11160, 11160, 11160, 11160, 11160, 11160, 11160, 11160}};
constexpr Row pic2Width  {{ 4200,  4200,  4200,  4200,  4200,  4200,  4200,  4200}};
constexpr Row pic2Top    {{ 5060,  5060,  5060,  5060,  5060,  5060,  5160,  5060}};
constexpr Row pic2Height {{ 3150,  3150,  3150,  3150,  3150,  3150,  3150,  3150}};
// The second picture is never shown in groups 4 and 5.
constexpr Row pic2On     {{HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN, HIDDEN_SHOWN, 0, 0, HIDDEN_SHOWN, HIDDEN_SHOWN}};

// geoRtb 1..7: the question text, options A..E, the worked answer.
constexpr Row rtbLeft[8] = {
    {},
    {{  820,   820,   820,   820,   820,   820,   820,   820}},
    {{  820,   820,   820,   820, 11160, 12060,   820,   820}},
    {{  820,   820,   820, RIGHT, 11160, 12060, RIGHT,   820}},
    {{  820,   820,   820,   820, 11160, 12060,   820,   820}},
    {{  820,   820,   820, RIGHT, 11160, 12060, RIGHT,   820}},
    {{  820,   820,   820,   820, 11160, 12060,   820,   820}},
    {{  820,   820,   820,   820,   820,   820,   820,   820}},
};
// Index 0 is an empty row because geoRtb[0] is unused; index 7, the worked answer, is 11135 wide
// without a picture and 10320 with one.
constexpr Row rtbWidth[8] = {
    {},
    {{  SPAN,   SPAN,   SPAN,   SPAN, 10320, 11135,   SPAN,   SPAN}},
    {{  SPAN,   SPAN,   SPAN,   HALF,  4150,  3250,   HALF,   SPAN}},
    {{  SPAN,   SPAN,   SPAN,   HALF,  4150,  3250,   HALF,   SPAN}},
    {{  SPAN,   SPAN,   SPAN,   HALF,  4150,  3250,   HALF,   SPAN}},
    {{  SPAN,   SPAN,   SPAN,   HALF,  4150,  3250,   HALF,   SPAN}},
    {{  SPAN,   SPAN,   SPAN,   4750,  4150,  3250,   4750,   SPAN}},
    {{WORKED, WORKED, WORKED, WORKED, 10320, 11135, WORKED, WORKED}},
};
// In groups 4 and 5 the options sit in a right-hand column at left 11160 or 12060, stacked from
// top 1400 in steps of 1600.
constexpr Row rtbTop[8] = {
    {},
    {{  600,   600,   600,   600,   600,   600,   700,   600}},
    {{ 3950,  4800,  3950,  3950,  1400,  1400,  4050,  3950}},
    {{ 4700,  5900,  4700,  3950,  3000,  3000,  4050,  4700}},
    {{ 5450,  5450,  5450,  5820,  4600,  4600,  5920,  5450}},
    {{ 6200,  6200,  6200,  5820,  6200,  6200,  5920,  6200}},
    {{ 7700,  6950,  6950,  6950,  7800,  7800,  7050,  6950}},
    {{ 8500,  7000,  7700,  7700,  8840,  9600,  7800,  5525}},
};
// Heights of 1850 in groups 3 and 6 give the two-column option boxes room for two lines, where the
// single-column groups use 750.
constexpr Row rtbHeight[8] = {
    {},
    {{ 7080,  3850,  3350,  3350,  8220,  8600,  3350,  4850}},
    {{  750,   750,   750,  1850,  1100,  1100,  1850,   750}},
    {{  750,   750,   750,  1850,  1100,  1100,  1850,   750}},
    {{  750,   750,   750,  1850,  1100,  1100,  1850,   750}},
    {{  750,   750,   750,  1850,  1100,  1100,  1850,   750}},
    {{  750,   750,   750,   750,  1100,  1100,   750,   750}},
    {{ 1550,  3050,  2350,  2350,  1210,   680,  2250,  4525}},
};
// {1, 0} shows the question text of group 5 only without a picture; index 6 is option E.
constexpr Row rtbOn[8] = {
    {},
    {{    1,     1,     1,     1,     1, {1, 0},    1,     1}},
    {{    0,     1,     1,     1,     1,     1,     1,     0}},
    {{    0,     1,     1,     1,     1,     1,     1,     0}},
    {{    0,     0,     1,     1,     1,     1,     1,     0}},
    {{    0,     0,     1,     1,     1,     1,     1,     0}},
    {{    1,     0,     1,     0,     0,     0,     0,     0}},
    {{    1,     1,     1,     1,     1,     1,     1,     1}},
};

// Letters A..E (index 0 unused).
constexpr Row labLeft[6] = {
    {},
    {{  120,     120,   120,     120, 11160, 12060,     120,   120}},
    {{  120,     120,   120, RLETTER, 11160, 12060, RLETTER,   120}},
    {{  120,     120,   120,     120, 11160, 12060,     120,   120}},
    {{  120,     120,   120, RLETTER, 11160, 12060, RLETTER,   120}},
    {{  120,     120,   120,     120, 11160, 12060,     120,   120}},
};
// Index 0 is unused, matching geoLabTop; the letter tops follow the tops of rows 2..6 of rtbTop.
constexpr Row labTop[6] = {
    {},
    {{ 3950,  4800,  3950,  3950,   900,   900,  4050,  3950}},
    {{ 4700,  5900,  4700,  3950,  2500,  2500,  4050,  4700}},
    {{ 5450,  5420,  5450,  5820,  4100,  4100,  5920,  5450}},
    {{ 6200,  6170,  6200,  5820,  5700,  5700,  5920,  6200}},
    {{ 7700,  6920,  6950,  6280,  7300,  7300,  6380,  6950}},
};

constexpr Row huiDaTop    {{ 8180,  8180,  8180,  8180,  8180,  8180,  8280,  8180}};
constexpr Row huiDaLeft   {{ 3120,  3120,  3120,  3120,  3120,  3120,  3120,  3120}};
// The answer field shows only for codes 14 and 15.
constexpr Row huiDaOn     {{    0,     0,     0,     0,     0,     0,     0,     1}};
constexpr Row butHuiDaTop {{ 8180,  8180,  8180,  8180,  7500,  7500,  8280,  8180}};
constexpr Row butHuiDaLeft{{ 6320,  6320,  6320,  6320, 12300, 12600,  6320,  6320}};
constexpr Row myDaAnTop   {{ 8830,  8830,  8830,  8830,  8980,  8830,  8930,  8830}};
constexpr Row myDaAnLeft  {{12060, 12060, 12060, 12060, 11280, 12060, 12060, 12060}};
// Both answer displays are hidden only in group 0, which is code 0.
constexpr Row myDaAnOn    {{    0,     1,     1,     1,     1,     1,     1,     1}};
constexpr Row daAnTop     {{ 9230,  9230,  9230,  9230,  8980,  9230,  9330,  9230}};
constexpr Row daAnLeft    {{12060, 12060, 12060, 12060, 12240, 12060, 12060, 12060}};
constexpr Row daAnOn      {{    0,     1,     1,     1,     1,     1,     1,     1}};
constexpr Row tiShiTop    {{ 3960,  3960,  3960,  3960,  7460,  7460,  4060,  3960}};
constexpr Row tiShiLeft   {{11160, 11160, 11160, 11160, 11160, 12010, 11160, 11160}};
constexpr Row tiShiWidth  {{ 4080,  4080,  4080,  4080,  4080,  3250,  4080,  4080}};
// clang-format on

int groupOf(int code)
{
    // Only 0..15 arrive here after the clamp in layoutFor, so the default case stands for 14 and
    // 15.
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 8: return 2;
    case 3:
    case 9: return 3;
    case 4:
    case 10: return 4;
    case 5:
    case 11: return 5;
    case 6:
    case 7:
    case 12:
    case 13: return 6;
    default: return 7; // 14, 15
    }
}

} // namespace

GeShiLayout layoutFor(int natureCode, bool hasPicture)
{
    // An out-of-range code such as -1 or 16 is laid out as code 2, which is group 2.
    const int code = (natureCode < 0 || natureCode > 15) ? 2 : natureCode;
    const int g = groupOf(code);
    const bool p = hasPicture;
    GeShiLayout r;

    // Worked case: code 9 with a picture is group 3, so option A gets left 820 and width 4750, and
    // option B gets RIGHT 6405 and width 4750, ending at 11155 before the picture.
    r.geoPic1 = {pic1Left[g](p), pic1Width[g](p), pic1Top[g](p), pic1Height[g](p), pic1On[g](p) != 0};
    r.geoPic2 = {pic2Left[g](p), pic2Width[g](p), pic2Top[g](p), pic2Height[g](p), pic2On[g](p) != 0};
    // geoRtb[0] keeps its default of zero size and hidden.
    for (int i = 1; i <= 7; ++i)
        r.geoRtb[i] = {rtbLeft[i][g](p), rtbWidth[i][g](p), rtbTop[i][g](p), rtbHeight[i][g](p), rtbOn[i][g](p) != 0};
    for (int i = 1; i <= 5; ++i) {
        r.geoLabLeft[i] = labLeft[i][g](p);
        r.geoLabTop[i] = labTop[i][g](p);
    }
    r.geoHuiDaTop = huiDaTop[g](p);
    r.geoHuiDaLeft = huiDaLeft[g](p);
    r.geoHuiDaOn = huiDaOn[g](p) != 0;
    // A single answer is submitted by its first mark; several marks or a typed answer need the button.
    r.geoButHuiDaTop = butHuiDaTop[g](p);
    r.geoButHuiDaLeft = butHuiDaLeft[g](p);
    // Visibility comes from the code rather than a table: codes 8..15 show the button and 0..7
    // hide it, though its position is still filled in.
    r.geoButHuiDaOn = code >= 8;
    r.geoMyDaAnTop = myDaAnTop[g](p);
    r.geoMyDaAnLeft = myDaAnLeft[g](p);
    r.geoMyDaAnOn = myDaAnOn[g](p) != 0;
    r.geoDaAnTop = daAnTop[g](p);
    r.geoDaAnLeft = daAnLeft[g](p);
    r.geoDaAnOn = daAnOn[g](p) != 0;
    r.geoTiShiTop = tiShiTop[g](p);
    r.geoTiShiLeft = tiShiLeft[g](p);
    r.geoTiShiWidth = tiShiWidth[g](p);
    // The tip box is visible for every code.
    r.geoTiShiOn = true;
    return r;
}

// Replaces the whole of GeShiRec, so no value from an earlier layout survives.
void SetTiXingGeShi(int natureCode, bool hasPicture)
{
    GeShiRec = layoutFor(natureCode, hasPicture);
}

} // namespace VdqGeShi
