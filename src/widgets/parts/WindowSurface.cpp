/*
 * Turns a press and release of the left button on a window's bare surface into one call of the
 * given callback. onClick installs a filter parented to the window, so it is deleted with the
 * window. The filter remembers whether the press landed on the surface and calls back only when
 * the release does too; every event still goes on.
 */
#include "widgets/parts/WindowSurface.h"

#include <QMouseEvent>
#include <QWidget>
#include <utility>

namespace {
class SurfaceFilter : public QObject {
public:
    SurfaceFilter(QWidget *window, std::function<void()> clicked)
        : QObject(window), window(window), clicked(std::move(clicked))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window)
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            pressed = onSurface(static_cast<QMouseEvent *>(event));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Cleared on each release, so a release with no surface press before it never calls
            // clicked.
            const bool started = std::exchange(pressed, false);
            if (started && onSurface(static_cast<QMouseEvent *>(event)))
                clicked();
        }
        return false;
    }

private:
    // The events a child lets through reach the window too, at the child's place.
    bool onSurface(const QMouseEvent *event) const
    {
        const QPoint at = event->position().toPoint();
        return event->button() == Qt::LeftButton && window->rect().contains(at) && !window->childAt(at);
    }

    QWidget *window;
    std::function<void()> clicked;
    bool pressed = false;
};
} // namespace

namespace WindowSurface {

void onClick(QWidget *window, std::function<void()> clicked)
{
    window->installEventFilter(new SurfaceFilter(window, std::move(clicked)));
}

} // namespace WindowSurface
