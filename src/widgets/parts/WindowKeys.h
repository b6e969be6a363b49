#pragma once
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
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

// Enter and the default frame of a window whose focused button takes Enter. Enter presses the window's focused
// push button, or else the window's own default button (`own`; none when null), and the default frame sits on
// that button: also while another window (a message box) is active and after it closed, until the window is
// active again, since keys that reach the window meanwhile go to its focused control. (No window manager gives a
// window its activation back when a message box closes; with one, that comes a moment later.)
//
// Qt's dialog keeps a frame of its own for auto-default buttons: a focused one takes the frame, and when the focus
// leaves it, also for another window, the frame goes to the dialog's main default, which the dialog chooses itself
// when it is first shown if it has none (the next button after the focused one in the tab order): the frame then
// stayed on that button while Enter went to the focused one. So the window's buttons are made plain here (a plain
// button takes Enter while it is the default) and the frame is placed from the window's focus instead: on every
// change of the focus in the window, before every key press it gets, and by the window's focus procedure.
class EnterFrame {
public:
    EnterFrame() = default;
    explicit EnterFrame(QDialog *window, QPushButton *own = nullptr) : window(window), own(own) {}

    // The button that Enter presses now; null when Enter presses none.
    QPushButton *target() const
    {
        if (!window)
            return nullptr;
        auto *focused = qobject_cast<QPushButton *>(window->focusWidget());
        if (focused && focused->isEnabled())
            return focused;
        return own && own->isVisible() ? own.data() : nullptr; // the dialog presses a shown default only
    }

    // Puts the frame on target() and on no other button; buttons made since the last time are made plain.
    void place()
    {
        if (!window)
            return;
        QPushButton *t = target();
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->window() != window)
                continue;
            if (b->autoDefault())
                b->setAutoDefault(false);
            if (b != t && b->isDefault())
                b->setDefault(false);
        }
        if (t && !t->isDefault())
            t->setDefault(true);
    }

    // For the window's application-wide filter, before it handles the event: places the frame when the focus
    // moves in the window or a key press reaches it. Uses nothing up.
    void watch(QObject *watched, QEvent *event)
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyPress:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window)
                place();
            break;
        default: break;
        }
    }

private:
    QDialog *window = nullptr;
    QPointer<QPushButton> own;
};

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
