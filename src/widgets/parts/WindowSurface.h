#pragma once
#include <QObject>
#include <functional>

class QWidget;

// A click on a window's own surface (its Form_Click): the left button pressed and released where the window shows
// no control. A control that lets the mouse through to the window (a label, a frame, a disabled box) passes its
// press and release on; they are that control's, not the window's.
namespace WindowSurface {

// From now on `clicked` runs for every click on the surface of `window`.
void onClick(QWidget *window, std::function<void()> clicked);

} // namespace WindowSurface
