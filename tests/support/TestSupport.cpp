/*
 * Helpers for widget tests: they swap the program's service seams for doubles, build a throwaway
 * local database in a temporary data folder, and drive real Qt widgets as a user would, with modal
 * boxes, clicks, keys, drop-down lists and grids. ModalWatch is the core of the real-box helpers:
 * pressKeyWithRealBoxes and closeRealBox install a MessageBoxPrompter, make a watch that polls
 * every 10 ms for a new modal widget, then trigger the action, so the watch acts inside the box's
 * own event loop. The previous prompter is put back only after the triggering call returns, so
 * these helpers must be called synchronously. WhileBusy polls in the same way, waiting for the
 * busy cursor. The rich-text helpers build RTF and compare how a used box shows a text with how a
 * fresh box shows it.
 */
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/LocalSetup.h"
#include "core/Settings.h"
#include "core/VdqMain.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>

namespace TestSupport {

QString dataDir()
{
    // The source tree's root comes from the XELORIN_SOURCE_DIR environment variable, decoded in
    // the local 8-bit encoding and read again on each call.
    return QDir(QString::fromLocal8Bit(qgetenv("XELORIN_SOURCE_DIR"))).filePath(QStringLiteral("tests/data"));
}

Doubles::Doubles()
{
    // Each seam is pointed at a member of this object and replaces whatever was installed, so the
    // most recently made Doubles serves all six seams.
    Services::setPrompter(&prompter);
    Services::setClock(&clock);
    Services::setOnlineProbe(&probe);
    Services::setUrlOpener(&opener);
    Services::setFileChooser(&chooser);
    Services::setModalRunner(&runner);
}

// Only the seams still served by this object go back to the real ones, so a newer Doubles stays in place.
Doubles::~Doubles()
{
    // Addresses are compared rather than types, so two Doubles alive at once each undo only their
    // own seams, whichever is destroyed first.
    if (&Services::prompter() == &prompter)
        Services::setPrompter(nullptr);
    if (&Services::clock() == &clock)
        Services::setClock(nullptr);
    if (&Services::onlineProbe() == &probe)
        Services::setOnlineProbe(nullptr);
    if (&Services::urlOpener() == &opener)
        Services::setUrlOpener(nullptr);
    if (&Services::fileChooser() == &chooser)
        Services::setFileChooser(nullptr);
    if (&Services::modalRunner() == &runner)
        Services::setModalRunner(nullptr);
}

LocalFixture::LocalFixture(bool withSample)
{
    // Settings are reset first, so they are defaults even when the temporary folder cannot be
    // made.
    Settings::mutableSettings() = ProgramSettings();
    // Without a folder, ready stays false, so ok() is false and the global data folder is left as
    // it was.
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    VdqMain::SetDataFolder(dir.path());
    QDir().mkpath(VdqMain::TkPicDir);
    QDir().mkpath(VdqMain::KsPicDir);
    // ready is whatever createDatabase reports; on failure it fills error through the pointer.
    ready = LocalSetup::createDatabase(VdqMain::MdbFile, withSample, &error);
    // The global records are cleared even when the database could not be made, so nothing from an
    // earlier test leaks into this one.
    VdqMain::ResetUserRec();
    VdqMain::ResetPaperRec();
    VdqMain::ResetExamRoomRec();
    VdqMain::BanBenRec = BanBenRecord();
    VdqMain::YcDengLu = false;
}

// The global folder is read rather than dir.path(), so the result follows whichever fixture set
// the data folder last.
QString LocalFixture::folder() const { return VdqMain::AppLuJing; }

bool LocalFixture::makeReadOnly()
{
    QFile f(VdqMain::MdbFile);
    // In SQLite's header the byte at offset 18 is the file format write version, and a value above
    // 2 makes SQLite open the file read-only. Any failed step ends the call with false, possibly
    // after that byte is written.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(18) || f.write("\x03", 1) != 1 || !f.seek(24))
        return false;
    // A new change counter, so that connections still open read the header again.
    QByteArray counter = f.read(4);
    if (counter.size() != 4 || !f.seek(24))
        return false;
    // The change counter at offset 24 is big-endian, so its last byte is its low byte: 00 00 00 05
    // becomes 00 00 00 06.
    counter[3] = char(counter[3] + 1);
    return f.write(counter) == 4;
}

bool LocalFixture::exec(const QString &sql, const QVariantList &values)
{
    // A new LocalDb is made for each statement and dropped when the call returns.
    LocalDb db;
    return db.exec(sql, values);
}

QVariant LocalFixture::value(const QString &sql, const QVariantList &values)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(sql, values, &ok);
    // An invalid QVariant stands both for a failed statement and for one with no rows, so a test
    // cannot tell these apart here.
    return ok && q.next() ? q.value(0) : QVariant();
}

// A modal widget already open when the watch is made is remembered in before and ignored. The
// deadline starts with the full timeout.
ModalWatch::ModalWatch(std::function<void(QWidget *)> act, int timeoutMs)
    : act(std::move(act)), before(QApplication::activeModalWidget()), timeoutMs(timeoutMs), deadline(timeoutMs)
{
    timer.setInterval(10);
    // The timer fires in whatever event loop is running, including a modal window's exec() loop,
    // which is how act gets to run while the window is open.
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start();
}

void ModalWatch::poll()
{
    QWidget *w = QApplication::activeModalWidget();
    // With no new visible modal widget, polling goes on until the deadline and then stops quietly,
    // leaving shownTitle null so that seen() is false.
    if (!w || w == before || !w->isVisible()) {
        if (deadline.hasExpired())
            timer.stop();
        return;
    }
    // The first sighting of a window restarts the deadline. With the 30 s default, a window that
    // appears after 29 s still gets 30 s more to become active.
    if (w != coming) {
        coming = w;
        deadline.setRemainingTime(timeoutMs); // as long again for its activation
    }
    active = QApplication::activeWindow() == w;
    // The watch waits for activation unless time has run out, and then acts anyway with active
    // left false.
    if (!active && !deadline.hasExpired())
        return;
    // The timer is stopped before act runs, so an event loop that act spins cannot re-enter poll
    // and act a second time.
    timer.stop();
    shownTitle = w->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(w))
        shownText = box->text();
    act(w);
    // A window that `act` left open would hold the test in its event loop forever.
    auto *dialog = qobject_cast<QDialog *>(w);
    // Only a QDialog can be rejected; any other modal widget that act leaves open is not touched.
    if (dialog && dialog->isVisible()) {
        leftOpen = true;
        dialog->reject();
    }
}

QString pressKeyWithRealBoxes(Qt::Key key, bool *boxTookFocus, int timeoutMs)
{
    // The current prompter is held by reference and put back after the key click returns.
    Prompter &before = Services::prompter();
    MessageBoxPrompter real;
    Services::setPrompter(&real);
    *boxTookFocus = false;
    // The watch is made before the key is sent, so a box that the key opens counts as new.
    ModalWatch watch([boxTookFocus](QWidget *box) {
        QWidget *focus = QApplication::focusWidget();
        *boxTookFocus = focus && focus->window() == box;
        QTest::keyClick(*boxTookFocus ? focus : box, Qt::Key_Return);
    }, timeoutMs);
    // keyClick is synchronous: a box opened by the key runs its event loop inside this call, the
    // watch closes it there, and only then does the call return.
    QTest::keyClick(QApplication::focusWidget(), key);
    Services::setPrompter(&before);
    return watch.shownText;
}

WhileBusy::WhileBusy(QWidget *window_, std::function<void()> act_, int timeoutMs)
    : window(window_), act(std::move(act_)), left(timeoutMs / 20)
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // The QPointer becomes null when the window is destroyed, which ends the watch without
        // acting.
        if (--left < 0 || !window) {
            timer.stop();
        } else if (window->cursor().shape() == Qt::BusyCursor) {
            timer.stop();
            sawBusy = true;
            act();
        }
    });
    timer.start();
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    // The result is false when the window is not active within 30 s.
    return QTest::qWaitForWindowActive(window, 30000);
}

QList<QWidget *> tabChain(QWidget *window)
{
    QList<QWidget *> chain;
    // The walk starts after the window and stops when the focus chain wraps back to it; widgets of
    // other windows in the chain and those without the Tab bit in their policy are skipped.
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    return chain;
}

QStringList framedButtons(QWidget *window)
{
    QStringList framed;
    // The default property is what draws the frame; buttons whose top-level window is a different
    // one are left out.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->window() == window && b->isVisible() && b->isDefault())
            framed << b->objectName();
    return framed;
}

QStringList buttonsEnterPresses(QWidget *window)
{
    QStringList pressed;
    QList<QPointer<QPushButton>> held;
    QList<QMetaObject::Connection> watches;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->window() != window)
            continue;
        // The button is the connection's context, so the lambda cannot outlive it. pressed and
        // held are captured by reference, which is sound only because every connection is removed
        // before the function returns.
        watches << QObject::connect(b, &QAbstractButton::pressed, b, [b, &pressed, &held] {
            pressed << b->objectName();
            held << b;
            // Blocking right after pressed() also silences released(), so a test sees which button
            // took Enter without that button's action changing the window.
            b->blockSignals(true); // no clicked(): the button's action does not run
        });
    }
    // Return is sent to the QWindow, so Qt routes it to the focused control as a real key would be
    // routed.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    // QPointer skips any button destroyed in the meantime.
    for (const QPointer<QPushButton> &b : held)
        if (b)
            b->blockSignals(false);
    for (const QMetaObject::Connection &c : watches)
        QObject::disconnect(c);
    return pressed;
}

QString frameAgainstEnter(QWidget *window)
{
    const QStringList framed = framedButtons(window);
    const QStringList pressed = buttonsEnterPresses(window);
    // Frame and Enter agree only when both lists are empty, or when the one framed button is the
    // one pressed. Two framed buttons are reported even when Enter presses both.
    if (framed.size() <= 1 && framed == pressed)
        return QString();
    return QStringLiteral("framed [%1], Enter presses [%2]").arg(framed.join(QLatin1Char(',')), pressed.join(QLatin1Char(',')));
}

bool clickWhere(QWidget *window, QWidget *target, QPoint at)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    // (-1, -1) is the marker for the centre of target.
    if (at == QPoint(-1, -1))
        at = target->rect().center();
    // The point is mapped into window coordinates and sent to the QWindow, so the click goes to
    // whatever widget lies on top there, which may not be target.
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, target->mapTo(window, at));
    return true;
}

QAbstractButton *buttonByText(QWidget *window, const QString &text)
{
    // "(&X)" is removed whole and any other "&" alone, so "是(&Y)" reads "是" and "&Yes" reads
    // "Yes".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    // The first visible match in findChildren order is returned.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->isVisible() && QString(b->text()).remove(mnemonic) == text)
            return b;
    }
    return nullptr;
}

bool clickButton(QWidget *window, const QString &text)
{
    QAbstractButton *b = buttonByText(window, text);
    if (!b)
        return false;
    // Unlike clickWhere, the click goes straight to the button widget, even if something covers
    // it.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

int chosenRow(const QAbstractItemView *grid)
{
    QSet<int> rows;
    // Selected indexes come one per cell, so rows are collected in a set: cells in rows {2, 2}
    // give 2, cells in rows {1, 2} give -2.
    for (const QModelIndex &i : grid->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    if (rows.isEmpty())
        return -1;
    return rows.size() == 1 ? *rows.begin() : -2;
}

void clickCell(QAbstractItemView *grid, int row, int column, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = grid->model()->index(row, column);
    // The cell is scrolled into view first, so that its visual rectangle lies inside the viewport
    // that receives the click.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(index).center());
}

bool pickItem(QComboBox *combo, const QString &text)
{
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i < 0)
        return false;
    // F4 opens the combo's popup list; the wait below gives up after qWaitFor's default time.
    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView *list = combo->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }))
        return false;
    // Using the combo's model column and root index finds the same item that findText matched.
    const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    // True only once the popup has closed after the click.
    return QTest::qWaitFor([list] { return !list->isVisible(); });
}

QString closeRealBox(const std::function<void()> &trigger, bool byClick, bool *closed, int timeoutMs)
{
    Prompter &before = Services::prompter();
    MessageBoxPrompter real;
    Services::setPrompter(&real);
    ModalWatch watch(
        [byClick](QWidget *box) {
            if (byClick) {
                // The first QPushButton found is clicked at its centre, through the box's window.
                const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
                if (!buttons.isEmpty())
                    clickWhere(box, buttons.first());
            } else {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Return);
            }
        },
        timeoutMs);
    trigger();
    Services::setPrompter(&before);
    *closed = watch.seen() && !watch.leftOpen;
    return watch.shownText;
}

const QString FormattedRtf =
    QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}{\\f1 Times New Roman;}}"
                   "{\\colortbl;\\red255\\green0\\blue0;}\\qc\\f1\\fs50\\b\\cf1 E=mc{\\up8 2}}");

QString manyRunsRtf(int runs, int paragraphs)
{
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0 SimSun;}{\\f1 Times New Roman;}"
                                 "{\\f2 Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;"
                                 "\\red0\\green0\\blue255;}");
    static const char *const shifts[] = {"", "", "\\up6", "\\dn4"};
    for (int i = 0; i < runs; ++i) {
        // A break comes every runs / paragraphs + 1 runs: with 30000 runs and 3 paragraphs, after
        // runs 10001 and 20002, which gives three paragraphs. max() keeps a zero count from
        // dividing by zero.
        if (i > 0 && i % (runs / std::max(paragraphs, 1) + 1) == 0)
            out += QStringLiteral("\\par ");
        // Sizes cycle through 20 to 32 half points, colours through the table's four entries (0
        // being the default colour), bold every fifth run, and the shifts raise or lower one run
        // in four.
        out += QStringLiteral("\\plain\\f%1\\fs%2\\cf%3%4%5 ")
                   .arg(i % 3)
                   .arg(20 + 2 * (i % 7))
                   .arg(i % 4)
                   .arg(i % 5 == 0 ? "\\b" : "")
                   .arg(QLatin1String(shifts[i % 4]));
        out += i % 2 ? QStringLiteral("\\u%1?").arg(0x4E00 + i % 5000) : QString(QChar(u'a' + i % 26));
        // Every third run gets a second letter, so the lengths of runs vary.
        if (i % 3 == 0)
            out += QChar(u'a' + i % 23);
    }
    return out + QStringLiteral("\\par}");
}

QString unlikeANewBox(const RichTextBox *box, const QString &text)
{
    // The fresh box gets the same font, because the saved RTF and the shown formats depend on the
    // box's font.
    RichTextBox fresh;
    fresh.setFont(box->font());
    fresh.setTextRtf(text);
    // The saved RTF is compared first; the walk through the shown formats happens only when both
    // boxes save the same text.
    if (box->textRtf() != fresh.textRtf())
        return QStringLiteral("saved as %1, a new box saves %2").arg(box->textRtf(), fresh.textRtf());
    QTextBlock b = box->document()->begin();
    // Blocks and their fragments are walked in lockstep, driven by the fresh box.
    for (QTextBlock f = fresh.document()->begin(); f.isValid(); f = f.next(), b = b.next()) {
        // An invalid block means the used box shows fewer paragraphs than the fresh one.
        if (!b.isValid() || b.blockFormat() != f.blockFormat() || b.charFormat() != f.charFormat())
            return QStringLiteral("paragraph %1 is shown in another format").arg(f.blockNumber());
        auto it = b.begin();
        for (auto g = f.begin(); !g.atEnd(); ++g, ++it) {
            if (it.atEnd() || it.fragment().text() != g.fragment().text() ||
                it.fragment().charFormat() != g.fragment().charFormat())
                return QStringLiteral("\"%1\" is shown in another format").arg(g.fragment().text());
        }
    }
    return QString();
}

}  // namespace TestSupport
