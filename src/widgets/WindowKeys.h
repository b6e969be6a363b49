#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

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

// The copy of a key press that handleOnce is passing on; no window handles it again.
inline QEvent *passingOn = nullptr;

// A window's key preview, for its application-wide filter: `handle` (bool(const QKeyEvent &)) runs once for every
// key press of `window`, at its first stop, before the focused control sees the key. Unless `handle` used the key
// up (returned true), the key then goes to the control and on to its parents as it would have.
//
// The rest of the key's way is gone through here, at once: the action may open a modal box, which takes the focus
// and gives it back only when it closes, and a key that went on up from the control afterwards would meet the
// window's filter again as if it were a new key (a second action for one press). True when the filter has dealt
// with the event (the filter then returns true).
template <class Handle> bool handleOnce(QWidget *window, QObject *watched, QEvent *event, Handle &&handle)
{
    if (event == passingOn)
        return false;
    QKeyEvent *key = firstStop(window, watched, event);
    if (!key)
        return false;
    const QPointer<QObject> receiver(watched);
    if (!handle(static_cast<const QKeyEvent &>(*key)) && receiver) {
        const std::unique_ptr<QEvent> copy(key->clone());
        QEvent *outer = std::exchange(passingOn, copy.get());
        QCoreApplication::sendEvent(receiver, copy.get());
        passingOn = outer;
    }
    key->accept(); // its way ends here
    return true;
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
