#pragma once
#include <array>

// The default scores by nature code and the layout of a question by nature code and picture flag.

struct GeShiPos {
    int Left = 0;
    int Width = 0;
    int Top = 0;
    int Height = 0;
    bool Visible = false;
};

struct GeShiLayout {
    GeShiPos geoPic1, geoPic2;
    std::array<GeShiPos, 8> geoRtb{};  // 1 question text, 2..6 options A..E, 7 worked answer (index 0 unused)
    std::array<int, 6> geoLabLeft{};   // 1..5 letters A..E (index 0 unused)
    std::array<int, 6> geoLabTop{};
    int geoHuiDaTop = 0, geoHuiDaLeft = 0;
    bool geoHuiDaOn = false;
    int geoButHuiDaTop = 0, geoButHuiDaLeft = 0;
    bool geoButHuiDaOn = false;
    int geoMyDaAnTop = 0, geoMyDaAnLeft = 0;
    bool geoMyDaAnOn = false;
    int geoDaAnTop = 0, geoDaAnLeft = 0;
    bool geoDaAnOn = false;
    int geoTiShiTop = 0, geoTiShiLeft = 0, geoTiShiWidth = 0;
    bool geoTiShiOn = false;
};

namespace VdqGeShi {
extern std::array<float, 16> TiXingFen;  // default score by nature code
extern GeShiLayout GeShiRec;             // the layout last prepared

bool InitTiXingFen();
void SetTiXingGeShi(int natureCode, bool hasPicture);
// The same layout as a value, without touching GeShiRec.
GeShiLayout layoutFor(int natureCode, bool hasPicture);
}  // namespace VdqGeShi
