#pragma once
#include "widgets/parts/Twips.h"

#include <QScreen>
#include <QWidget>

// Placing controls by the twips of the layout tables, and the windows' rules for small screens.
namespace WindowPlacement {

inline void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

inline void moveTw(QWidget *w, int left, int top)
{
    w->move(twipsToPx(left), twipsToPx(top));
}

// Gives a window its designed size, or less where the screen is smaller: with the frame that the desktop adds
// (borders and title bar), the window stays whole on the screen, so every control can be reached.
inline void resizeWithinScreen(QWidget *window, int width, int height)
{
    constexpr int FrameWidth = 16, FrameHeight = 48;
    QSize size(width, height);
    if (const QScreen *s = window->screen()) {
        const QRect free = s->availableGeometry();
        size = size.boundedTo(QSize(free.width() - FrameWidth, free.height() - FrameHeight));
    }
    window->resize(size);
}

// A tall window moves to the top of a screen at most 11520 twips (768 pixels) high; with `aboveTop` it moves
// 360 twips further up on one at most 10800 twips (720 pixels) high, so that its bottom row stays on the screen.
inline void fitSmallScreen(QWidget *window, bool aboveTop)
{
    const QScreen *s = window->screen();
    if (!s)
        return;
    const int screenTwips = s->geometry().height() * TwipsPerPixel;
    if (screenTwips <= 11520)
        window->move(window->x(), 0);
    if (aboveTop && screenTwips <= 10800)
        window->move(window->x(), twipsToPx(-360));
}

} // namespace WindowPlacement
