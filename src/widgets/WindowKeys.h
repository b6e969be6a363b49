#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// Keys of the record windows, which see every key before their controls through an application-wide filter.
namespace WindowKeys {

// The key press to handle in `window`'s filter, or null. A key that the focused control leaves is passed on
// to its parents and reaches the filter again at each of them: it is handled once, at its first stop.
inline QKeyEvent *firstStop(const QWidget *window, QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(watched);
    if (w != window && !window->isAncestorOf(w))
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    const bool ours = focus && (focus == window || window->isAncestorOf(focus));
    if (ours ? w != focus : w != window)
        return nullptr;
    return static_cast<QKeyEvent *>(event);
}

// For a window without a default button: Enter (and, with `escapeToo`, Esc) is used up rather than pressing
// whichever button had the focus last. True when the key was used up.
inline bool swallowEnter(QKeyEvent *event, bool escapeToo = false)
{
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && !(escapeToo && key == Qt::Key_Escape))
        return false;
    event->accept();
    return true;
}

// Home and End go to the first and the last record, PageUp and PageDown to the previous and the next one, or
// with Ctrl alone to the first and the last. True when the key was one of them.
template <class Window> bool navigate(Window *w, int key, Qt::KeyboardModifiers shift)
{
    const bool ctrlAlone = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_End: w->cmdLast_Click(); return true;
    case Qt::Key_Home: w->cmdFirst_Click(); return true;
    case Qt::Key_PageUp: ctrlAlone ? w->cmdFirst_Click() : w->cmdPrevious_Click(); return true;
    case Qt::Key_PageDown: ctrlAlone ? w->cmdLast_Click() : w->cmdNext_Click(); return true;
    default: return false;
    }
}

} // namespace WindowKeys
