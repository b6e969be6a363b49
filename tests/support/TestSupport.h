#pragma once
#include "widgets/parts/Prompter.h"
#include "widgets/parts/ServiceDoubles.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantList>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class RichTextBox;

// Shared fixtures of the tests.
namespace TestSupport {

// The folder with test data files (tests/data) of the source tree.
QString dataDir();

// The test doubles of every seam, installed while the object lives.
struct Doubles {
    Doubles();
    ~Doubles();
    ScriptedPrompter prompter;
    FakeClock clock;
    FakeOnlineProbe probe;
    RecordingUrlOpener opener;
    ScriptedFileChooser chooser;
    RecordingModalRunner runner;
};

// A data folder of its own with a new local database (seed data, and the sample paper unless told
// otherwise), made the data folder of the global state. The global records are reset.
class LocalFixture {
public:
    explicit LocalFixture(bool withSample = true);
    bool ok() const { return ready; }
    QString folder() const; // ends with "/"
    QString error;
    // Runs one statement on the fixture's database (for arranging and checking rows).
    bool exec(const QString &sql, const QVariantList &values = {});
    QVariant value(const QString &sql, const QVariantList &values = {});
    // Marks the database file as one that SQLite may read but not write (its format's write version), as a
    // read-only file is for a user without the right to write it: every later write fails with SQLITE_READONLY,
    // also on connections already open.
    bool makeReadOnly();

private:
    QTemporaryDir dir;
    bool ready = false;
};

// Real modal windows (message boxes, file and print dialogs) opened by a command under test: `act` runs once on
// the next window that becomes the active modal widget after the watch was made, inside that window's own event
// loop, and should close it (with a click or a key, say); a window it leaves open is rejected.
//
// `act` runs once the window is there to be used, as a user would meet it: shown and the active window, so that
// its control has the keyboard focus. The window system activates a window some time after it is shown, and on a
// busy machine the watch may see it shown long before. The watch waits `timeoutMs` for the window to come and as
// long again for its activation; a window never activated is acted on all the same (`active` tells).
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget *)> act, int timeoutMs = 30000);
    bool seen() const { return !shownTitle.isNull(); }
    QString shownTitle;    // the window's title once seen
    QString shownText;     // a message box's text
    bool active = false;   // the window was the active window when `act` ran
    bool leftOpen = false; // `act` did not close the window, so the watch rejected it

private:
    void poll();
    std::function<void(QWidget *)> act;
    QPointer<QWidget> before;
    QPointer<QWidget> coming; // shown, not yet active
    QTimer timer;
    int timeoutMs;
    QDeadlineTimer deadline;
};

// Acts once on a window while one of its handlers waits with the hourglass (Qt::BusyCursor) and keeps it painted: a
// timer fires only while events are processed, so a handler that blocks is not interrupted, one that waits is.
// `sawBusy` tells whether that moment came within `timeoutMs`.
class WhileBusy {
public:
    WhileBusy(QWidget *window, std::function<void()> act, int timeoutMs = 60000);
    bool sawBusy = false;

private:
    QPointer<QWidget> window;
    std::function<void()> act;
    QTimer timer;
    int left;
};

// A key press on the focused control with the real message boxes: a box that the key's action opens takes the
// focus and is closed with Enter, as a user closes it. The box's text (empty when none opened); `boxTookFocus`
// tells whether the box held the focus when Enter was pressed; a box that opens later than `timeoutMs` is not waited
// for.
QString pressKeyWithRealBoxes(Qt::Key key, bool *boxTookFocus, int timeoutMs = 10000);

// Shows the window and waits (generously) until it is the active window, so that its controls take the keyboard
// focus.
bool showActive(QWidget *window);

// Every control of `window` that takes the focus by Tab, shown and enabled, in tab order from the window.
QList<QWidget *> tabChain(QWidget *window);

// The shown buttons of `window` that carry the default frame, by name.
QStringList framedButtons(QWidget *window);

// The buttons of `window` that take Enter now, by name. Enter goes the way the window system sends it: to the
// window, and in it to the focused control, whether the window is active or not (without a window manager nothing
// gives a window its activation back when a message box closes, and keys still reach it). The buttons' actions are
// held back (their signals are blocked from the press on), so the window stays as it was.
QStringList buttonsEnterPresses(QWidget *window);

// Where the default frame of `window` and Enter disagree: empty when the one framed button is the one that Enter
// presses, or no button is framed and Enter presses none; otherwise what is framed and what Enter presses.
QString frameAgainstEnter(QWidget *window);

// A mouse press and release at the centre of `target` (or at the point of it given) as the window sees it: the
// click reaches whatever control lies on top there. False when the window has no window-system handle.
bool clickWhere(QWidget *window, QWidget *target, QPoint at = QPoint(-1, -1));

// The button of `window` whose text, without its mnemonic ("&Y", "(&Y)"), is `text`; null when there is none.
QAbstractButton *buttonByText(QWidget *window, const QString &text);
// A mouse click in the middle of the button of `window` that reads `text`; false when there is none.
bool clickButton(QWidget *window, const QString &text);

// Grids as the user sees them: the row shown as chosen (the one selected row; -1 with none, -2 with several),
// and a mouse click on a cell.
int chosenRow(const QAbstractItemView *grid);
void clickCell(QAbstractItemView *grid, int row, int column, Qt::KeyboardModifiers modifiers = {});

// Picks the item with the text from a drop-down list as the user does: opens its list (F4) and clicks the item.
// False when the list does not offer the text.
bool pickItem(QComboBox *combo, const QString &text);

// Runs `trigger` with the real message boxes; the first box it opens is closed as a user closes it: a mouse click on
// its button (`byClick`), or Enter on the control that has its focus. The box's text (empty when none opened within
// `timeoutMs`); `closed` tells whether the click or the key closed it (a box left open is rejected by the watch).
QString closeRealBox(const std::function<void()> &trigger, bool byClick, bool *closed, int timeoutMs = 60000);

// A question text in the formats the editor makes: another family, a large size, bold, red, raised, centred.
extern const QString FormattedRtf;
// A text whose format changes every character or two (colour, size, bold, family, raised), in `paragraphs`
// paragraphs of Chinese and Latin letters: with 30,000 runs, more than a box reads at once (it shows the head first).
QString manyRunsRtf(int runs = 30'000, int paragraphs = 3);
// How a box that held other texts shows or saves `text` otherwise than a new box of its font: empty when alike.
QString unlikeANewBox(const RichTextBox *box, const QString &text);

}  // namespace TestSupport
