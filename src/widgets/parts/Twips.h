#pragma once

// The layout tables give positions and sizes in twips; the screen works in pixels at 96 dpi,
// where 15 twips make one pixel. Every conversion goes through these two helpers.
constexpr int TwipsPerPixel = 15;

// Rounds to the nearest pixel, halves away from zero, the same for negative positions.
inline constexpr int twipsToPx(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

inline constexpr int pxToTwips(int px)
{
    return px * TwipsPerPixel;
}
