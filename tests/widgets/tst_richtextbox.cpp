#include "TestSupport.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/richtext/RichTextLayout.h"
#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>
#include <limits>
#include <set>
#include <tuple>

namespace {

// A box with "0123456789" in 18-point Times New Roman, as the editor's "常" button leaves it.
void fill(RichTextBox &box, const QString &text = QStringLiteral("0123456789"))
{
    box.setText(text);
    box.setSelStart(0);
    box.setSelLength(box.plainLength());
    box.setSelFontName(QStringLiteral("Times New Roman"));
    box.setSelFontSize(18);
    box.setSelStart(0);
}

void select(RichTextBox &box, int start, int length)
{
    box.setSelStart(start);
    box.setSelLength(length);
}

void paste(RichTextBox &box, QMimeData *data)
{
    QApplication::clipboard()->setMimeData(data);
    box.paste();
}

// The largest size the box lays out, in points.
qreal largestSize(const QTextDocument *doc)
{
    auto size = [doc](const QTextCharFormat &f) {
        if (f.hasProperty(QTextFormat::FontPixelSize))
            return f.intProperty(QTextFormat::FontPixelSize) * 0.75;
        return f.fontPointSize() > 0 ? f.fontPointSize() : doc->defaultFont().pointSizeF();
    };
    qreal largest = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        largest = std::max(largest, size(b.charFormat()));
        for (auto it = b.begin(); !it.atEnd(); ++it)
            largest = std::max(largest, size(it.fragment().charFormat()));
    }
    return largest;
}

QString rtfOf(const QString &body)
{
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1 Arial;}}") +
           body + u'}';
}

// The font of a run as the text holds it.
struct RunFont {
    QString family;
    qreal size;
    bool bold, italic;
    bool operator==(const RunFont &) const = default;
    bool operator<(const RunFont &o) const
    {
        return std::tie(family, size, bold, italic) < std::tie(o.family, o.size, o.bold, o.italic);
    }
};

RunFont runFont(const QTextCharFormat &f, const QTextDocument *doc, bool held)
{
    return {held ? RtfFormat::heldFamily(f, doc) : RtfFormat::fontFamily(f, doc),
            held ? RtfFormat::heldPointSize(f, doc) : RtfFormat::pointSize(f, doc), f.fontWeight() >= QFont::DemiBold,
            f.fontItalic()};
}

// The font of every character, as RTF holds it (read without any bound) or as a box shows it.
std::vector<RunFont> fontsOf(const QTextDocument *doc, bool held)
{
    std::vector<RunFont> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const RunFont f = runFont(it.fragment().charFormat(), doc, held);
            for (int i = 0; i < it.fragment().length(); ++i)
                out.push_back(f);
        }
    }
    return out;
}

std::vector<RunFont> heldFonts(const QString &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    return fontsOf(&doc, false);
}

std::vector<RunFont> shownRuns(const QTextDocument *doc)
{
    return fontsOf(doc, false);
}

std::set<RunFont> shownFonts(const QTextDocument *doc)
{
    const auto runs = fontsOf(doc, false);
    return {runs.begin(), runs.end()};
}

// Whether every run is shown at the size it holds, or at `bound` where it holds more (the bound of fonts changes
// the family only).
bool sizesShownAsHeld(const QTextDocument *doc, qreal bound = std::numeric_limits<qreal>::infinity())
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (RtfFormat::pointSize(f, doc) != std::min(RtfFormat::heldPointSize(f, doc), bound))
                return false;
        }
    }
    return true;
}

// A text of two characters in each of `fonts` fonts: families x sizes x styles, none of them the box's default.
QString manyFonts(int fonts)
{
    QString table = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    const int families = std::max(1, (fonts + 19) / 20);
    for (int f = 0; f < families; ++f)
        table += QStringLiteral("{\\f%1 Family %1;}").arg(f);
    table += u'}';
    QString body;
    for (int i = 0; i < fonts; ++i) {
        const int style = i % 4;
        const int size = 21 + (i / 4) % 5 * 3; // 10.5 to 22.5 points
        body += QStringLiteral("{\\f%1\\fs%2%3%4 %5}")
                    .arg(i / 20)
                    .arg(size)
                    .arg(style & 1 ? QStringLiteral("\\b") : QString(), style & 2 ? QStringLiteral("\\i") : QString())
                    .arg(QChar(u'a' + i % 26), 2, QChar(u'a' + i % 26));
    }
    return table + body + u'}';
}

// Gives a box the text by either of its paths: as plain text, or as the RTF another box writes of it.
void setByPath(RichTextBox &box, const QString &text, bool rtf)
{
    if (rtf) {
        RichTextBox writer;
        writer.setText(text);
        box.setTextRtf(writer.textRtf());
    } else {
        box.setText(text);
    }
}

// A text of `paragraphs` paragraphs: short lines of Latin and Chinese letters and a surrogate pair, some empty.
QString paragraphsText(int paragraphs)
{
    QString text;
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            text += u'\n';
        if (i % 7 != 3)
            text += QStringLiteral("第%1行 line%2").arg(i).arg(i % 5 ? QString() : QString::fromUtf8("\U0001D7D9"));
    }
    return text;
}

// What a box shows: each paragraph's formats, and each run's text and format.
std::vector<std::pair<QString, QTextFormat>> shownFormats(const QTextDocument *doc)
{
    std::vector<std::pair<QString, QTextFormat>> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        out.emplace_back(QString(), b.blockFormat());
        out.emplace_back(QString(), b.charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.emplace_back(it.fragment().text(), it.fragment().charFormat());
    }
    return out;
}

// Drops what the clipboard holds where the caret is shown at the plain position `at` (the caret goes to the nearest
// place a click there gives): the plain position dropped at, or -1 (with `what` saying why).
int dropClipboard(RichTextBox &box, int at, QString &what)
{
    box.setSelStart(at);
    box.ensureCursorVisible();
    if (!box.viewport()->rect().contains(box.cursorRect().center())) {
        what += QStringLiteral(" (not in view at once)");
        const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
        (void)QTest::qWaitFor([layout] { return layout->complete(); }, 120'000);
        box.ensureCursorVisible();
    }
    const QPoint point = box.cursorRect().center();
    if (!box.viewport()->rect().contains(point)) {
        what += QStringLiteral(": the caret is not in view");
        return -1;
    }
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, point);
    const int dropped = box.selStart();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    // The drag enters where it is dropped (Qt sends a drop only to the widget that took the drag).
    QDragEnterEvent enter(point, Qt::CopyAction, copied, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, copied, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &move);
    QDropEvent drop(point, Qt::CopyAction, copied, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.viewport(), &drop);
    if (!drop.isAccepted()) {
        what += QStringLiteral(": the drop was refused");
        return -1;
    }
    return dropped;
}

// Chooses an action of the box's context menu (by Qt's name of it: "edit-cut", "edit-paste", ...) as the user does: the
// right button clicked where the caret is shown opens the menu, and a click on the action chooses it. False (with
// `what` saying why) when the menu does not open, or the action is not there to be chosen.
bool chooseFromMenu(RichTextBox &box, const char *action, QString &what)
{
    box.ensureCursorVisible();
    const QPoint point = box.cursorRect().center();
    if (!box.viewport()->rect().contains(point)) {
        what += QStringLiteral(": the caret is not in view");
        return false;
    }
    QTest::mouseClick(box.window()->windowHandle(), Qt::RightButton, {}, box.viewport()->mapTo(box.window(), point));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !QTest::qWaitForWindowExposed(menu)) {
        what += QStringLiteral(": no menu opened");
        return false;
    }
    QAction *chosen = menu->findChild<QAction *>(QLatin1String(action));
    if (!chosen || !chosen->isEnabled() || !menu->actions().contains(chosen)) {
        what += QStringLiteral(": the menu offers no %1").arg(QLatin1String(action));
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    if (QApplication::activePopupWidget()) {
        what += QStringLiteral(": the menu stayed open");
        return false;
    }
    return true;
}

// Edits as the user makes them, each modelled on the plain text: the box must hold the model after each.
class EditScript {
public:
    EditScript(RichTextBox &box, quint32 seed, int from) : box_(box), rng_(seed), from_(from)
    {
        model_ = box.text();
        history_.push_back(model_);
    }
    const QString &model() const { return model_; }
    // One random edit; false (with `what` saying which) when the box no longer holds the model.
    bool step(QString &what);

private:
    // A position in the plain text that is not inside a paragraph break or a surrogate pair.
    int position()
    {
        const int n = int(model_.size());
        const int from = std::min(from_, n);
        int p = rng_.bounded(8) ? from + rng_.bounded(n - from + 1) : rng_.bounded(n + 1);
        if (p > 0 && p < n && ((model_[p - 1] == u'\r' && model_[p] == u'\n') || model_[p].isLowSurrogate()))
            --p;
        return p;
    }
    // The length of the character after (forward) or before `p` as a key deletes it.
    int unit(int p, bool forward) const
    {
        const QStringView m(model_);
        if (forward) {
            if (p >= m.size())
                return 0;
            return m.mid(p, 2) == u"\r\n" || m[p].isHighSurrogate() ? 2 : 1;
        }
        if (p <= 0)
            return 0;
        return (p >= 2 && m.mid(p - 2, 2) == u"\r\n") || m[p - 1].isLowSurrogate() ? 2 : 1;
    }
    void select(int start, int end)
    {
        box_.setSelStart(start);
        box_.setSelLength(end - start);
    }
    // Replaces [start, end) of the model; the selection goes first as an edit of its own where the box makes it so.
    void replace(int start, int end, const QString &with)
    {
        if (end > start) {
            model_.remove(start, end - start);
            history_.push_back(model_);
        }
        model_.insert(start, with);
        history_.push_back(model_);
    }
    void key(const QKeySequence::StandardKey k)
    {
        const QKeyCombination c = QKeySequence::keyBindings(k).first()[0];
        QTest::keyClick(&box_, c.key(), c.keyboardModifiers());
    }

    RichTextBox &box_;
    QRandomGenerator rng_;
    int from_; // most edits fall after this plain position
    QString model_;
    QString clipboard_;
    std::vector<QString> history_;
};

bool EditScript::step(QString &what)
{
    int a = position();
    int b = position();
    if (a > b)
        std::swap(a, b);
    if (b - a > 400)
        b = a;
    switch (rng_.bounded(11)) {
    case 0: // Backspace at the caret
        what = QStringLiteral("Backspace at %1").arg(b);
        box_.setSelStart(b);
        QTest::keyClick(&box_, Qt::Key_Backspace);
        replace(b - unit(b, false), b, QString());
        break;
    case 1: // Delete at the caret
        what = QStringLiteral("Delete at %1").arg(a);
        box_.setSelStart(a);
        QTest::keyClick(&box_, Qt::Key_Delete);
        replace(a, a + unit(a, true), QString());
        break;
    case 2: // typing over a selection
        what = QStringLiteral("typing over %1..%2").arg(a).arg(b);
        select(a, b);
        QTest::keyClicks(&box_, QStringLiteral("xy"));
        replace(a, b, QStringLiteral("xy"));
        break;
    case 3: // Enter
        what = QStringLiteral("Enter over %1..%2").arg(a).arg(b);
        select(a, b);
        QTest::keyClick(&box_, Qt::Key_Return);
        replace(a, b, QStringLiteral("\r\n"));
        break;
    case 4: // cut
        what = QStringLiteral("cut %1..%2").arg(a).arg(b);
        select(a, b);
        key(QKeySequence::Cut);
        if (b > a)
            clipboard_ = model_.mid(a, b - a);
        replace(a, b, QString());
        break;
    case 5: // copy, then paste over a selection
        what = QStringLiteral("copy %1..%2").arg(a).arg(b);
        select(a, b);
        key(QKeySequence::Copy);
        if (b > a)
            clipboard_ = model_.mid(a, b - a);
        break;
    case 6:
        what = QStringLiteral("paste over %1..%2").arg(a).arg(b);
        if (clipboard_.isEmpty())
            return true;
        select(a, b);
        key(QKeySequence::Paste);
        replace(a, b, clipboard_);
        break;
    case 7: { // drop of what was copied, where the caret is shown
        what = QStringLiteral("drop at %1").arg(a);
        if (clipboard_.isEmpty())
            return true;
        const int dropped = dropClipboard(box_, a, what);
        if (dropped < 0)
            return false;
        replace(dropped, dropped, clipboard_);
        break;
    }
    case 8: { // the input method's commit over a selection, or over a range after the caret that it replaces
        what = QStringLiteral("input method over %1..%2").arg(a).arg(b);
        select(a, b);
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("中文"));
        QTextCursor c = box_.textCursor();
        if (c.hasSelection() && rng_.bounded(2)) {
            const int length = c.selectionEnd() - c.selectionStart();
            c.setPosition(c.selectionStart());
            box_.setTextCursor(c);
            if (box_.selStart() == a) { // (not a place within hidden text, which the caret alone cannot take)
                what = QStringLiteral("input method replacing %1..%2").arg(a).arg(b);
                ime.setCommitString(QStringLiteral("中文"), 0, length);
            } else {
                select(a, b);
            }
        }
        QApplication::sendEvent(&box_, &ime);
        replace(a, b, QStringLiteral("中文"));
        break;
    }
    case 9: // a format change
        what = QStringLiteral("format of %1..%2").arg(a).arg(b);
        select(a, b);
        box_.setSelBold(true);
        box_.setSelFontSize(14);
        box_.setSelColor(Qt::red);
        break;
    default: { // undo, then redo
        what = QStringLiteral("undo and redo");
        if (!box_.document()->isUndoAvailable())
            return true; // a redo would repeat what was undone before
        key(QKeySequence::Undo);
        const QString undone = box_.text();
        if (std::find(history_.begin(), history_.end(), undone) == history_.end()) {
            what += QStringLiteral(": the undo gave no earlier state");
            return false;
        }
        key(QKeySequence::Redo);
        if (rng_.bounded(2)) {
            key(QKeySequence::Undo);
            model_ = undone;
            history_.push_back(model_);
        }
        break;
    }
    }
    const QString t = box_.text();
    if (t != model_) {
        int i = 0;
        while (i < t.size() && i < model_.size() && t[i] == model_[i])
            ++i;
        what += QStringLiteral(" [differs at %1: box \"%2\" model \"%3\" clip \"%4\"]")
                    .arg(i)
                    .arg(t.mid(std::max(0, i - 20), 60).toHtmlEscaped(), model_.mid(std::max(0, i - 20), 60),
                         clipboard_.left(60));
        what.replace(QLatin1String("\r\n"), QLatin1String("|"));
    }
    return t == model_;
}

// A letter of a script that shows as boxes here (no installed font has it), or a null character.
QChar boxedLetter()
{
    // Devanagari, Bengali, Tamil, Telugu, Kannada, Malayalam, Gujarati, Gurmukhi, Oriya, Sinhala, Khmer, Syriac,
    // Thaana, N'Ko
    for (const char16_t c : {0x0915, 0x0995, 0x0B95, 0x0C15, 0x0C95, 0x0D15, 0x0A95, 0x0A15, 0x0B15, 0x0D9A, 0x1780,
                             0x0710, 0x0780, 0x07CA}) {
        if (RtfFormat::shownAsBoxes(QChar(c).script()))
            return QChar(c);
    }
    return QChar();
}

// A character's format as a save writes it: family, size, bold, italic, underline, strike, colour, highlight, and a
// shift in twips or a superscript or subscript mark. A paragraph break has none (an empty family).
struct WrittenFormat {
    QString family;
    qreal size = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    qint64 color = -1, highlight = -1; // -1: none
    int offset = 0;
    int alignment = QTextCharFormat::AlignNormal;
    bool operator==(const WrittenFormat &) const = default;
    QString toString() const
    {
        return QStringLiteral("%1 %2pt%3%4%5%6 colour %7 highlight %8 offset %9 alignment %10")
            .arg(family)
            .arg(size)
            .arg(bold ? " bold" : "", italic ? " italic" : "", underline ? " underline" : "", strike ? " strike" : "")
            .arg(color, 0, 16)
            .arg(highlight, 0, 16)
            .arg(offset)
            .arg(alignment);
    }
};

WrittenFormat writtenFormat(const QTextCharFormat &f, const QTextDocument *doc)
{
    WrittenFormat w;
    w.family = RtfFormat::heldFamily(f, doc);
    w.size = RtfFormat::heldPointSize(f, doc);
    w.bold = f.fontWeight() >= QFont::DemiBold;
    w.italic = f.fontItalic();
    w.underline = f.fontUnderline();
    w.strike = f.fontStrikeOut();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        w.color = f.foreground().color().rgb() & 0xFFFFFF;
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        w.highlight = f.background().color().rgb() & 0xFFFFFF;
    w.offset = f.intProperty(RtfFormat::CharOffsetProperty);
    w.alignment = f.verticalAlignment();
    return w;
}

// A text with the format of each of its characters, as a save holds it: the plain text (paragraph breaks CR LF) of an
// RTF text read without any bound, and a format for each of its characters.
struct FormattedText {
    QString text;
    std::vector<WrittenFormat> formats;
    bool operator==(const FormattedText &) const = default;
    FormattedText mid(int from, int length) const
    {
        return {text.mid(from, length), {formats.begin() + from, formats.begin() + from + length}};
    }
    void replace(int from, int length, const FormattedText &with)
    {
        text.replace(from, length, with.text);
        formats.erase(formats.begin() + from, formats.begin() + from + length);
        formats.insert(formats.begin() + from, with.formats.begin(), with.formats.end());
    }
    // Where it differs from `o` first, or an empty text where it does not.
    QString difference(const FormattedText &o) const
    {
        if (text != o.text) {
            qsizetype i = 0;
            while (i < text.size() && i < o.text.size() && text[i] == o.text[i])
                ++i;
            return QStringLiteral("the text differs at %1 of %2 / %3").arg(i).arg(text.size()).arg(o.text.size());
        }
        for (size_t i = 0; i < formats.size(); ++i) {
            if (!(formats[i] == o.formats[i]))
                return QStringLiteral("character %1 (U+%2): %3 / %4")
                    .arg(i)
                    .arg(text[qsizetype(i)].unicode(), 4, 16, QLatin1Char('0'))
                    .arg(formats[i].toString(), o.formats[i].toString());
        }
        return QString();
    }
};

FormattedText formattedText(const QString &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    FormattedText out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin()) {
            out.text += QLatin1String("\r\n");
            out.formats.resize(out.formats.size() + 2);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const WrittenFormat f = writtenFormat(it.fragment().charFormat(), &doc);
            out.text += it.fragment().text();
            out.formats.insert(out.formats.end(), size_t(it.fragment().length()), f);
        }
    }
    return out;
}

// The control words of formats that differ from plain 12-point Arial in one property each, every one a save writes.
const QStringList &formatWords()
{
    static const QStringList words = {QString(),
                                      QStringLiteral("\\f1"),
                                      QStringLiteral("\\fs40"),
                                      QStringLiteral("\\b"),
                                      QStringLiteral("\\i"),
                                      QStringLiteral("\\ul"),
                                      QStringLiteral("\\strike"),
                                      QStringLiteral("\\cf1"),
                                      QStringLiteral("\\highlight2"),
                                      QStringLiteral("\\up6"),
                                      QStringLiteral("\\dn4"),
                                      QStringLiteral("\\super"),
                                      QStringLiteral("\\sub"),
                                      QStringLiteral("\\up4\\xloffset35")};
    return words;
}

// A text as RTF, each code point in the format of formatWords() that `format` gives for its index among the code
// points.
QString rtfInFormats(const QString &text, const std::function<int(int)> &format)
{
    QString out = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                                 "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue200;}");
    int point = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++point) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out += QStringLiteral("{\\f0\\fs24") + formatWords()[format(point) % formatWords().size()] + u' ';
        for (const QChar c : QStringView(text).mid(i, n))
            out += c.unicode() < 0x80 ? QString(c) : QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        out += u'}';
        i += n - 1;
    }
    return out + u'}';
}

// Texts whose hidden characters the box does not show: a letter's marks past the cluster bound, isolates past the
// isolate bound, a long emoji sequence.
std::vector<std::pair<const char *, QString>> textsWithHiddenCharacters()
{
    const QChar fsi(0x2068), pdi(0x2069);
    QString marks;
    for (int i = 0; i < 60; ++i)
        marks += QChar(0x300 + i % 0x70);
    return {
        {"Latin, a letter with 60 marks", QStringLiteral("word a") + marks + QStringLiteral(" end")},
        {"Devanagari, 30 conjuncts in one cluster", QStringLiteral("\u0928\u092E \u0915") +
                                                        QStringLiteral("\u094D\u0937").repeated(30) +
                                                        QStringLiteral(" \u0964")},
        {"Hebrew, isolated numbers", QStringLiteral("\u05E9\u05DC\u05D5\u05DD ") +
                                         (fsi + QStringLiteral("12") + pdi + u' ').repeated(1500) +
                                         QStringLiteral("\u05E1\u05D5\u05E3")},
        {"Arabic, isolates left open in pairs", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 ") +
                                                    (QString(2, fsi) + QStringLiteral("1 ")).repeated(1200) +
                                                    QStringLiteral("\u0627")},
        {"an emoji sequence", QStringLiteral("ok ") + QString::fromUtf8("\U0001F468\u200D").repeated(30) +
                                  QString::fromUtf8("\U0001F467\U0001F3FB") + QStringLiteral(" ok")},
    };
}

// Edits as the user makes them, each modelled on the text and the format of every character as a save writes them:
// after each, a save must hold the model. The box's selection says what an edit covers (where hidden text lies between
// plain positions, the selection goes past it, as the box shows it); an edit changes what it covers, and text typed
// takes the format the box gives it.
class FormatEditScript {
public:
    FormatEditScript(RichTextBox &box, const FormattedText &given, quint32 seed) : box_(box), rng_(seed), model_(given)
    {
        history_.push_back(model_);
    }
    const FormattedText &model() const { return model_; }
    // One random edit; false (with `what` saying which and how) when a save no longer holds the model.
    bool step(QString &what);

private:
    FormattedText saved() const { return formattedText(box_.textRtf()); }
    // Selects about [a, b) of the plain text; gives what the box selected.
    std::pair<int, int> select(int a, int b)
    {
        box_.setSelStart(a);
        box_.setSelLength(b - a);
        return {box_.selStart(), box_.selStart() + box_.selLength()};
    }
    void key(const QKeySequence::StandardKey k)
    {
        const QKeyCombination c = QKeySequence::keyBindings(k).first()[0];
        QTest::keyClick(&box_, c.key(), c.keyboardModifiers());
    }
    // Replaces [from, to) of the model; the selection goes first as an edit of its own where the box makes it so.
    void replace(int from, int to, const FormattedText &with)
    {
        if (to > from && !with.text.isEmpty()) {
            model_.replace(from, to - from, {});
            history_.push_back(model_);
            to = from;
        }
        model_.replace(from, to - from, with);
    }
    // Replaces [from, to) of the model with text the box formats as it types (taken from the save).
    void typed(int from, int to, const QString &text)
    {
        FormattedText now = saved().mid(from, int(text.size()));
        now.text = text; // where the save differs, the model stays the judge of the text
        replace(from, to, now);
    }
    void change(int from, int to, const std::function<void(WrittenFormat &)> &how)
    {
        for (int i = from; i < to; ++i) {
            if (!model_.formats[size_t(i)].family.isEmpty())
                how(model_.formats[size_t(i)]);
        }
    }

    RichTextBox &box_;
    QRandomGenerator rng_;
    FormattedText model_;
    FormattedText clipboard_;
    std::vector<FormattedText> history_;
};

bool FormatEditScript::step(QString &what)
{
    const int n = int(model_.text.size());
    int a = rng_.bounded(n + 1);
    int b = std::min(n, a + int(rng_.bounded(rng_.bounded(8) ? 12 : 80)));
    const auto unitBefore = [this](int p) {
        const QStringView m(model_.text);
        if (p <= 0)
            return 0;
        return (p >= 2 && m.mid(p - 2, 2) == u"\r\n") || m[p - 1].isLowSurrogate() ? 2 : 1;
    };
    switch (rng_.bounded(11)) {
    case 0: { // Backspace at the caret: the code point before it, hidden or not
        box_.setSelStart(b);
        b = box_.selStart();
        what = QStringLiteral("Backspace at %1").arg(b);
        QTest::keyClick(&box_, Qt::Key_Backspace);
        model_.replace(b - unitBefore(b), unitBefore(b), {});
        break;
    }
    case 1: { // Delete at the caret: the character after it (after the isolates the caret may stand before)
        box_.setSelStart(a);
        a = box_.selStart();
        QTextCursor next = box_.textCursor();
        next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        box_.setTextCursor(next);
        const int from = box_.selStart();
        const int length = box_.selLength();
        what = QStringLiteral("Delete at %1 (%2 at %3)").arg(a).arg(length).arg(from);
        if (from + length >= n)
            return true; // the isolates hidden at the end of the text stay after a Delete, a selection takes them
        box_.setSelStart(a);
        QTest::keyClick(&box_, Qt::Key_Delete);
        model_.replace(from, length, {});
        break;
    }
    case 2: { // typing over a selection, key by key, a key taken back and typing on; the program goes on from the caret
        std::tie(a, b) = select(a, b);
        what = QStringLiteral("typing over %1..%2").arg(a).arg(b);
        QTest::keyClicks(&box_, QStringLiteral("xyw"));
        typed(a, b, QStringLiteral("xyw"));
        history_.push_back(model_);
        QTest::keyClick(&box_, Qt::Key_Backspace);
        model_.replace(a + 2, 1, {});
        history_.push_back(model_);
        QTest::keyClicks(&box_, QStringLiteral("z"));
        typed(a + 2, a + 2, QStringLiteral("z"));
        if (box_.selStart() != a + 3) {
            what += QStringLiteral(" [the caret is at %1]").arg(box_.selStart());
            return false;
        }
        if (rng_.bounded(2)) {
            history_.push_back(model_);
            box_.setSelLength(int(rng_.bounded(4)));
            const int from = box_.selStart();
            const int to = from + box_.selLength();
            what += QStringLiteral(", setSelText over %1..%2").arg(from).arg(to);
            if (from < a + 3 || to < from) {
                what += QStringLiteral(" [selected before the caret]");
                return false;
            }
            box_.setSelText(QStringLiteral("q"));
            typed(from, to, QStringLiteral("q"));
        }
        break;
    }
    case 3: { // Enter
        std::tie(a, b) = select(a, b);
        what = QStringLiteral("Enter over %1..%2").arg(a).arg(b);
        QTest::keyClick(&box_, Qt::Key_Return);
        replace(a, b, {QStringLiteral("\r\n"), {{}, {}}});
        break;
    }
    case 4: { // cut by Ctrl+X or the context menu, or the menu's Delete
        std::tie(a, b) = select(a, b);
        const int by = rng_.bounded(3);
        const char *const ways[] = {"cut", "cut from the menu", "Delete from the menu"};
        what = QStringLiteral("%1 %2..%3").arg(QLatin1String(ways[by])).arg(a).arg(b);
        if (by == 0)
            key(QKeySequence::Cut);
        else if (b > a && !chooseFromMenu(box_, by == 1 ? "edit-cut" : "edit-delete", what))
            return false;
        if (b > a && by < 2)
            clipboard_ = model_.mid(a, b - a);
        model_.replace(a, b - a, {});
        break;
    }
    case 5: // copy
        std::tie(a, b) = select(a, b);
        what = QStringLiteral("copy %1..%2").arg(a).arg(b);
        key(QKeySequence::Copy);
        if (b > a)
            clipboard_ = model_.mid(a, b - a);
        break;
    case 6: { // paste over a selection by Ctrl+V or the context menu
        if (clipboard_.text.isEmpty())
            return true;
        std::tie(a, b) = select(a, b);
        const bool byMenu = rng_.bounded(2);
        what = QStringLiteral("paste%1 over %2..%3").arg(byMenu ? " from the menu" : "").arg(a).arg(b);
        if (!byMenu)
            key(QKeySequence::Paste);
        else if (!chooseFromMenu(box_, "edit-paste", what))
            return false;
        replace(a, b, clipboard_);
        break;
    }
    case 7: { // a drop of what was copied
        if (clipboard_.text.isEmpty())
            return true;
        what = QStringLiteral("drop at %1").arg(a);
        if (dropClipboard(box_, a, what) < 0)
            return false;
        // Where a right-to-left line wraps, the point of the caret at a line's edge may stand for the position at the
        // other edge: what was copied may go in at any place that gives the text saved, each character in its format.
        const FormattedText now = saved();
        qsizetype same = 0;
        while (same < model_.text.size() && same < now.text.size() && model_.text[same] == now.text[same])
            ++same;
        qsizetype tail = 0;
        while (tail < model_.text.size() && tail < now.text.size() &&
               model_.text[model_.text.size() - 1 - tail] == now.text[now.text.size() - 1 - tail])
            ++tail;
        int dropped = int(same);
        for (int p = int(std::max<qsizetype>(0, now.text.size() - tail - clipboard_.text.size())); p <= same; ++p) {
            FormattedText m = model_;
            m.replace(p, 0, clipboard_);
            if (m == now) {
                dropped = p;
                break;
            }
        }
        what += QStringLiteral(" (dropped at %1)").arg(dropped);
        model_.replace(dropped, 0, clipboard_);
        break;
    }
    case 8: { // the input method's commit, after its preedit
        std::tie(a, b) = select(a, b);
        what = QStringLiteral("input method over %1..%2").arg(a).arg(b);
        QInputMethodEvent preedit(QStringLiteral("zhong"), {});
        QApplication::sendEvent(&box_, &preedit);
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("中文"));
        QApplication::sendEvent(&box_, &ime);
        typed(a, b, QStringLiteral("中文"));
        break;
    }
    case 9: { // a format change of a selection
        std::tie(a, b) = select(a, b);
        const int which = rng_.bounded(7);
        what = QStringLiteral("format %1 of %2..%3").arg(which).arg(a).arg(b);
        switch (which) {
        case 0:
            box_.setSelBold(true);
            change(a, b, [](WrittenFormat &f) { f.bold = true; });
            break;
        case 1:
            box_.setSelItalic(false);
            change(a, b, [](WrittenFormat &f) { f.italic = false; });
            break;
        case 2:
            box_.setSelUnderline(true);
            change(a, b, [](WrittenFormat &f) { f.underline = true; });
            break;
        case 3:
            box_.setSelFontSize(16);
            change(a, b, [](WrittenFormat &f) { f.size = 16; });
            break;
        case 4:
            box_.setSelColor(QColor(0, 128, 0));
            change(a, b, [](WrittenFormat &f) { f.color = 0x008000; });
            break;
        case 5:
            box_.setSelFontName(QStringLiteral("Courier New"));
            change(a, b, [](WrittenFormat &f) { f.family = QStringLiteral("Courier New"); });
            break;
        default:
            box_.setSelCharOffset(-60);
            change(a, b, [](WrittenFormat &f) {
                f.offset = -60;
                f.alignment = QTextCharFormat::AlignNormal;
            });
            break;
        }
        break;
    }
    default: { // undo, then redo
        what = QStringLiteral("undo and redo");
        if (!box_.document()->isUndoAvailable())
            return true;
        const bool byMenu = rng_.bounded(2);
        if (byMenu)
            what += QStringLiteral(" from the menu");
        const auto step = [&](QKeySequence::StandardKey k, const char *action) {
            if (!byMenu)
                key(k);
            return byMenu ? chooseFromMenu(box_, action, what) : true;
        };
        if (!step(QKeySequence::Undo, "edit-undo"))
            return false;
        const FormattedText undone = saved();
        if (std::find(history_.begin(), history_.end(), undone) == history_.end()) {
            what += QStringLiteral(": the undo gave no earlier state");
            return false;
        }
        if (!step(QKeySequence::Redo, "edit-redo"))
            return false;
        if (rng_.bounded(2)) {
            if (!step(QKeySequence::Undo, "edit-undo"))
                return false;
            model_ = undone;
        }
        break;
    }
    }
    history_.push_back(model_);
    const QString difference = saved().difference(model_);
    if (!difference.isEmpty())
        what += QStringLiteral(" [the save: %1]").arg(difference);
    else if (box_.text() != model_.text)
        what += QStringLiteral(" [the plain text differs]");
    else
        return true;
    return false;
}

} // namespace

class TestRichTextBox : public QObject {
    Q_OBJECT
private slots:
    void plainTextJoinsParagraphsWithCrLf();
    void selectionCountsCrLfAsTwoCharacters();
    void rtfRoundTripThroughTheBox();
    void notRtfIsTakenAsPlainText();
    void mixedSelectionHasNoSingleValue_data();
    void mixedSelectionHasNoSingleValue();
    void settersActOnSelectionOnly();
    void emptySelectionSetsTheTypingFormat();
    void offsetSurvivesSizeChangeAndRtf();
    void wholeTextSelectionBeyondTheEndIsClamped();
    void maxLengthRefusesTyping();
    void maxLengthCutsOrRefusesPasting();
    void maxLengthCutsSetSelText();
    void displayModeIsTransparentReadOnlyAndReportsClicks();
    void lockedIsReadOnlyButSelectable();
    void loadFile();
    void hugeSizesShownWithinTheBound_data();
    void hugeSizesShownWithinTheBound();
    void sizesTheEditorMakesAreKept();
    void manyRunsShownWithinTheLengthBound_data();
    void manyRunsShownWithinTheLengthBound();
    void pastedOrZoomedTextStaysWithinTheBound();
    void onlyTheLongTokenIsBroken_data();
    void onlyTheLongTokenIsBroken();
    void typingKeepsWordsWhole();
    void raisedCharactersFitTheirLine();
    void plainTextTakesWhatASaveWrites();
    void fontsBeyondTheBoundAreShownInTheDefaults();
    void aSaveKeepsEveryFont_data();
    void aSaveKeepsEveryFont();
    void whatShowsAsBoxes_data();
    void whatShowsAsBoxes();
    void runsShownAsBoxesTakeNoFontOfTheirOwn();
    void longClustersAreShownInPart_data();
    void longClustersAreShownInPart();
    void typingAfterAClusterShownInPart();
    void backspaceAfterAClusterShownInPart();
    void longTextIsShownBeforeItIsLaidOut_data();
    void longTextIsShownBeforeItIsLaidOut();
    void isolatesAreShownWithinABound_data();
    void isolatesAreShownWithinABound();
    void manyParagraphsAreShownWithinABound_data();
    void manyParagraphsAreShownWithinABound();
    void editsBeyondTheParagraphBoundChangeOnlyWhatTheyTouch();
    void aTextShowsTheSameWhateverTheBoxHeld_data();
    void aTextShowsTheSameWhateverTheBoxHeld();
    void breaksBeyondTheBoundSaveAsRead();
    void manyRunsAreShownHeadFirst_data();
    void manyRunsAreShownHeadFirst();
    void aTextSetWhileTheRestIsReadReplacesIt();
    void theViewStaysWhereItWasWhenTheRestArrives();
    void enterOnAnEmptyLineAddsAParagraph_data();
    void enterOnAnEmptyLineAddsAParagraph();
    void editsKeepTheIsolatesTheBoxDoesNotShow_data();
    void editsKeepTheIsolatesTheBoxDoesNotShow();
    void aPasteTheBoundsMeetIsOneUndoStep();
    void deletingAClusterInSeveralFormatsIsOneUndoStep_data();
    void deletingAClusterInSeveralFormatsIsOneUndoStep();
    void theInputMethodTakesWhatAPasteTakes();
    void aWidthThatStopsTheViewAtTheEndAndBackKeepsTheView();
    void hiddenCharactersSaveInTheirOwnFormats_data();
    void hiddenCharactersSaveInTheirOwnFormats();
    void editsKeepTheFormatsOfHiddenCharacters_data();
    void editsKeepTheFormatsOfHiddenCharacters();
    void selectionPropertiesAndFormatsMeetHiddenMarks();
    void whatIsPutInOverACarrierGoesBeforeItsIsolates_data();
    void whatIsPutInOverACarrierGoesBeforeItsIsolates();
    void editsInAParagraphBeingLaidOut_data();
    void editsInAParagraphBeingLaidOut();
};

void TestRichTextBox::plainTextJoinsParagraphsWithCrLf()
{
    RichTextBox box;
    box.setText(QStringLiteral("一\r\n二\nthree\rfour"));
    QCOMPARE(box.text(), QStringLiteral("一\r\n二\r\nthree\r\nfour"));
    QCOMPARE(box.plainLength(), int(box.text().size()));
    box.setText(QString());
    QCOMPARE(box.text(), QString());
    QCOMPARE(box.plainLength(), 0);
}

void TestRichTextBox::selectionCountsCrLfAsTwoCharacters()
{
    RichTextBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    box.setSelStart(4);
    QCOMPARE(box.selStart(), 4);
    box.setSelLength(2);
    QCOMPARE(box.selText(), QStringLiteral("cd"));
    select(box, 1, 3);
    QCOMPARE(box.selText(), QStringLiteral("b\r\n"));
    QCOMPARE(box.selLength(), 3);
    // Between CR and LF counts as the end of the first paragraph.
    box.setSelStart(3);
    QCOMPARE(box.selStart(), 2);
    box.setSelStart(100);
    QCOMPARE(box.selStart(), 6);
    QCOMPARE(box.selLength(), 0);
    box.setSelStart(-5);
    QCOMPARE(box.selStart(), 0);
}

void TestRichTextBox::rtfRoundTripThroughTheBox()
{
    RichTextBox box;
    fill(box, QStringLiteral("水H2O"));
    select(box, 0, 1);
    box.setSelBold(true);
    box.setSelColor(QColor(255, 0, 0));
    box.setSelFontName(QStringLiteral("宋体"));
    select(box, 2, 1);
    box.setSelFontSize(11);
    box.setSelCharOffset(-33);
    select(box, 3, 1);
    box.setSelItalic(true);
    box.setSelUnderline(true);
    const QString rtf = box.textRtf();
    QVERIFY(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg936")));

    RichTextBox other;
    other.setTextRtf(rtf);
    QCOMPARE(other.text(), QStringLiteral("水H2O"));
    select(other, 0, 1);
    QCOMPARE(other.selBold(), true);
    QCOMPARE(other.selColor(), QColor(255, 0, 0));
    QCOMPARE(other.selFontName(), QStringLiteral("宋体"));
    QCOMPARE(other.selFontSize(), 18.0);
    select(other, 2, 1);
    QCOMPARE(other.selFontSize(), 11.0);
    QCOMPARE(other.selCharOffset(), -33);
    QCOMPARE(other.selFontName(), QStringLiteral("Times New Roman"));
    select(other, 3, 1);
    QCOMPARE(other.selItalic(), true);
    QCOMPARE(other.selUnderline(), true);
    QCOMPARE(other.selBold(), false);
    QCOMPARE(other.selCharOffset(), 0);
    QCOMPARE(other.textRtf(), rtf);
}

void TestRichTextBox::notRtfIsTakenAsPlainText()
{
    RichTextBox box;
    box.setTextRtf(QStringLiteral("新试题--"));
    QCOMPARE(box.text(), QStringLiteral("新试题--"));
    box.setTextRtf(QString());
    QCOMPARE(box.text(), QString());
}

void TestRichTextBox::mixedSelectionHasNoSingleValue_data()
{
    QTest::addColumn<QString>("property");
    for (const char *p : {"bold", "italic", "underline", "size", "name", "offset", "color"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestRichTextBox::mixedSelectionHasNoSingleValue()
{
    QFETCH(QString, property);
    RichTextBox box;
    fill(box);
    select(box, 2, 3);
    if (property == "bold")
        box.setSelBold(true);
    else if (property == "italic")
        box.setSelItalic(true);
    else if (property == "underline")
        box.setSelUnderline(true);
    else if (property == "size")
        box.setSelFontSize(11);
    else if (property == "name")
        box.setSelFontName(QStringLiteral("宋体"));
    else if (property == "offset")
        box.setSelCharOffset(88);
    else if (property == "color")
        box.setSelColor(QColor(0, 0, 255));

    auto has = [&](bool single) {
        const bool b = box.selBold().has_value(), i = box.selItalic().has_value(), u = box.selUnderline().has_value(),
                   s = box.selFontSize().has_value(), n = box.selFontName().has_value(),
                   o = box.selCharOffset().has_value(), c = box.selColor().has_value();
        const QMap<QString, bool> values{{"bold", b}, {"italic", i}, {"underline", u}, {"size", s},
                                         {"name", n}, {"offset", o}, {"color", c}};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const bool expected = it.key() == property ? single : true;
            QVERIFY2(it.value() == expected, qPrintable(it.key()));
        }
    };
    select(box, 0, 4); // half inside the changed part
    has(false);
    select(box, 2, 3); // exactly the changed part
    has(true);
    select(box, 5, 5); // outside
    has(true);
    select(box, 1, 2); // across the edge again
    has(false);
}

void TestRichTextBox::settersActOnSelectionOnly()
{
    RichTextBox box;
    fill(box);
    select(box, 0, 5);
    box.setSelBold(true);
    QCOMPARE(box.selBold(), true);
    // The editor's toggle: mixed counts as off, so a press makes the whole selection bold ...
    select(box, 3, 4);
    QCOMPARE(box.selBold(), std::nullopt);
    box.setSelBold(!box.selBold().value_or(false));
    QCOMPARE(box.selBold(), true);
    // ... and a second press makes it normal, leaving the rest as it was.
    box.setSelBold(!box.selBold().value_or(false));
    QCOMPARE(box.selBold(), false);
    select(box, 0, 3);
    QCOMPARE(box.selBold(), true);
    select(box, 7, 3);
    QCOMPARE(box.selBold(), false);
}

void TestRichTextBox::emptySelectionSetsTheTypingFormat()
{
    RichTextBox box;
    fill(box, QStringLiteral("ab"));
    box.setSelStart(2);
    box.setSelColor(QColor(0, 255, 0));
    box.setSelFontSize(25);
    box.setSelCharOffset(88);
    QCOMPARE(box.selColor(), QColor(0, 255, 0));
    QTest::keyClicks(&box, QStringLiteral("c"));
    select(box, 2, 1);
    QCOMPARE(box.selColor(), QColor(0, 255, 0));
    QCOMPARE(box.selFontSize(), 25.0);
    QCOMPARE(box.selCharOffset(), 88);
    select(box, 0, 2);
    QCOMPARE(box.selColor(), QColor(0, 0, 0));
    QCOMPARE(box.selFontSize(), 18.0);
}

void TestRichTextBox::offsetSurvivesSizeChangeAndRtf()
{
    RichTextBox box;
    fill(box, QStringLiteral("x2"));
    select(box, 1, 1);
    // The superscript step of the editor: size first, then the offset.
    box.setSelFontSize(11);
    box.setSelCharOffset(88);
    QCOMPARE(box.selCharOffset(), 88);
    box.setSelFontSize(25); // a size button keeps the offset
    QCOMPARE(box.selCharOffset(), 88);
    QCOMPARE(box.selFontSize(), 25.0);
    RichTextBox other;
    other.setTextRtf(box.textRtf());
    select(other, 1, 1);
    QCOMPARE(other.selCharOffset(), 88);
    QCOMPARE(other.selFontSize(), 25.0);
    box.setSelCharOffset(0);
    QCOMPARE(box.selCharOffset(), 0);
    select(box, 0, 2);
    QCOMPARE(box.selCharOffset(), 0); // no longer mixed
    // Refused sizes change nothing.
    box.setSelFontSize(0);
    box.setSelFontSize(5000);
    select(box, 0, 1);
    QCOMPARE(box.selFontSize(), 18.0);
}

void TestRichTextBox::wholeTextSelectionBeyondTheEndIsClamped()
{
    // The special-character insertion selects from 0 with the maximum length and sets the font name.
    RichTextBox box;
    box.setMaxLength(100);
    fill(box, QStringLiteral("ab\r\ncd"));
    select(box, 0, 1);
    box.setSelFontName(QStringLiteral("宋体"));
    box.setSelFontSize(25);
    box.setSelStart(6);
    box.setSelText(QStringLiteral("∞"));
    select(box, 0, box.maxLength());
    QCOMPARE(box.selLength(), 7);
    box.setSelFontName(QStringLiteral("Times New Roman"));
    QCOMPARE(box.selFontName(), QStringLiteral("Times New Roman"));
    QCOMPARE(box.selFontSize(), std::nullopt); // sizes stay
    box.setSelStart(box.maxLength());
    QCOMPARE(box.selStart(), 7);
    QCOMPARE(box.text(), QStringLiteral("ab\r\ncd∞"));
}

void TestRichTextBox::maxLengthRefusesTyping()
{
    RichTextBox box;
    box.setMaxLength(5);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("abcdefg"));
    QCOMPARE(box.text(), QStringLiteral("abcde"));
    // A selected character may be replaced when the box is full.
    select(box, 1, 1);
    QTest::keyClicks(&box, QStringLiteral("XY"));
    QCOMPARE(box.text(), QStringLiteral("aXcde"));
    // Enter adds CR LF: refused with one character left.
    select(box, 4, 1);
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.plainLength(), 4);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("aXcd"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("aXc\r\n"));
    QTest::keyClicks(&box, QStringLiteral("z"));
    QCOMPARE(box.plainLength(), 5);
    // Chinese input through the input method is cut the same way.
    box.setText(QStringLiteral("一二三"));
    box.setSelStart(3);
    QInputMethodEvent ime;
    ime.setCommitString(QStringLiteral("四五六"));
    QApplication::sendEvent(&box, &ime);
    QCOMPARE(box.text(), QStringLiteral("一二三四五"));
}

void TestRichTextBox::maxLengthCutsOrRefusesPasting()
{
    RichTextBox box;
    box.setMaxLength(5);
    box.setText(QStringLiteral("abc"));
    box.setSelStart(3);
    auto *plain = new QMimeData;
    plain->setText(QStringLiteral("123456"));
    paste(box, plain);
    QCOMPARE(box.text(), QStringLiteral("abc12"));
    // Full: refused.
    auto *more = new QMimeData;
    more->setText(QStringLiteral("x"));
    paste(box, more);
    QCOMPARE(box.text(), QStringLiteral("abc12"));
    // Rich text is cut with its formats; a line break does not fit in one character.
    box.setText(QStringLiteral("abc"));
    box.setSelStart(3);
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<b>B</b>\u4e2d<br>tail"));
    paste(box, html);
    QCOMPARE(box.text(), QStringLiteral("abcB中"));
    select(box, 3, 1);
    QCOMPARE(box.selBold(), true);
    // RTF from another program.
    box.setText(QString());
    auto *rtf = new QMimeData;
    rtf->setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1\\ansi\\ansicpg936 {\\i \\'d6\\'d0\\'ce\\'c4}abcdef}"));
    paste(box, rtf);
    QCOMPARE(box.text(), QStringLiteral("中文abc"));
    select(box, 0, 2);
    QCOMPARE(box.selItalic(), true);
    // Copying gives RTF that pastes back with its formats.
    select(box, 0, 3);
    box.copy();
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));
    RichTextBox other;
    other.paste();
    QCOMPARE(other.text(), QStringLiteral("中文a"));
    select(other, 0, 1);
    QCOMPARE(other.selItalic(), true);
}

void TestRichTextBox::maxLengthCutsSetSelText()
{
    RichTextBox box;
    box.setMaxLength(100);
    box.setText(QString(99, QChar(u'x')));
    box.setSelStart(99);
    box.setSelText(QStringLiteral("∞"));
    QCOMPARE(box.plainLength(), 100);
    box.setSelText(QStringLiteral("Ξ")); // a full box takes nothing more
    QCOMPARE(box.plainLength(), 100);
    QVERIFY(box.text().endsWith(QStringLiteral("x∞")));
    // Text set from code is not cut (a stored text may be longer than the box's limit).
    box.setText(QString(150, QChar(u'y')));
    QCOMPARE(box.plainLength(), 150);
}

void TestRichTextBox::displayModeIsTransparentReadOnlyAndReportsClicks()
{
    QWidget window;
    window.resize(300, 200);
    auto *box = new RichTextBox(&window);
    box->setGeometry(10, 10, 200, 100);
    box->setTextRtf(QStringLiteral("{\\rtf1 A option}"));
    box->setDisplayMode(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->frameShape(), QFrame::NoFrame);
    QVERIFY(!box->viewport()->autoFillBackground());
    QCOMPARE(box->palette().color(QPalette::Base).alpha(), 0);
    QSignalSpy clicks(box, &RichTextBox::clicked);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QCOMPARE(clicks.count(), 1);
    QTest::keyClicks(box, QStringLiteral("typed"));
    QCOMPARE(box->text(), QStringLiteral("A option"));
    QVERIFY(!box->textCursor().hasSelection());
    // Back to editing.
    box->setDisplayMode(false);
    QVERIFY(!box->isReadOnly());
    QVERIFY(box->viewport()->autoFillBackground());
    QVERIFY(box->palette().color(QPalette::Base).alpha() > 0);
}

void TestRichTextBox::lockedIsReadOnlyButSelectable()
{
    RichTextBox box;
    box.setText(QStringLiteral("locked text"));
    box.setLocked(true);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("locked text"));
    QVERIFY(box.textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(box.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // The editor's tools still act through the selection properties.
    select(box, 0, 6);
    box.setSelBold(true);
    QCOMPARE(box.selBold(), true);
    box.setLocked(false);
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("x text"));
}

void TestRichTextBox::loadFile()
{
    QTemporaryDir dir;
    RichTextBox box;
    box.setText(QStringLiteral("  缺少文件"));
    QVERIFY(!box.loadFile(dir.filePath(QStringLiteral("帮助文件.RTF"))));
    QCOMPARE(box.text(), QStringLiteral("  缺少文件"));

    QVERIFY(box.loadFile(QDir(TestSupport::dataDir()).filePath(QStringLiteral("rtf/richedit_gbk.rtf"))));
    QVERIFY(box.text().startsWith(QStringLiteral("下列关于水的说法")));

    const QString gbkFile = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(gbkFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringEncoder("GB18030").encode(QStringLiteral("第一行\r\n第二行")));
    f.close();
    QVERIFY(box.loadFile(gbkFile));
    QCOMPARE(box.text(), QStringLiteral("第一行\r\n第二行"));

    const QString utf8File = dir.filePath(QStringLiteral("utf8.txt"));
    QFile u(utf8File);
    QVERIFY(u.open(QIODevice::WriteOnly));
    u.write(QStringLiteral("\uFEFF统一码").toUtf8());
    u.close();
    QVERIFY(box.loadFile(utf8File));
    QCOMPARE(box.text(), QStringLiteral("统一码"));
}

// Qt never finishes laying out a text taller than about 8 million pixels, and a different size costs it a font
// each: a stored text of a few kilobytes in 1638-point characters froze the window that showed it.
void TestRichTextBox::hugeSizesShownWithinTheBound_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<qreal>("bound");
    const QString latin = rtfOf(QStringLiteral("\\f1\\fs3276 ") + QStringLiteral("W ").repeated(4000));
    QString chinese = QStringLiteral("\\f0\\fs3276 ");
    for (int i = 0; i < 3000; ++i)
        chinese += QChar(0x4E00 + i * 7 % 20000);
    QString sizes;
    for (int i = 0; i < 3000; ++i)
        sizes += QStringLiteral("\\fs%1 Wq%2 ").arg(200 + i).arg(i % 100, 2, 10, QLatin1Char('0'));
    const QString manyCharacters = rtfOf(QStringLiteral("\\f1\\fs144 ") + QString(100000, u'W'));
    QTest::newRow("8 KB of W at 1638 pt, question box") << latin << true << 10320 << 72.0;
    QTest::newRow("8 KB of W at 1638 pt, option box") << latin << true << 3250 << 72.0;
    QTest::newRow("8 KB of W at 1638 pt, editor") << latin << false << 10320 << 72.0;
    QTest::newRow("3000 Chinese characters at 1638 pt, question box") << rtfOf(chinese) << true << 10320 << 72.0;
    QTest::newRow("3000 Chinese characters at 1638 pt, editor") << rtfOf(chinese) << false << 3250 << 72.0;
    QTest::newRow("3000 pieces in 3000 sizes, question box") << rtfOf(sizes) << true << 10320 << 72.0;
    QTest::newRow("100000 characters at 72 pt, option box") << manyCharacters << true << 3250 << 20.0;
}

void TestRichTextBox::hugeSizesShownWithinTheBound()
{
    QFETCH(QString, rtf);
    QFETCH(bool, display);
    QFETCH(int, widthTwips);
    QFETCH(qreal, bound);
    RichTextBox box;
    box.setDisplayMode(display);
    box.resize(widthTwips / 15, 750 / 15);
    box.setTextRtf(rtf);
    // Checked before anything lays the text out: without the bound the layout would not end.
    QVERIFY2(largestSize(box.document()) <= bound, qPrintable(QString::number(largestSize(box.document()))));
    QCOMPARE(box.text(), rtfToPlainText(rtf));
    box.show();
    const qreal height = box.document()->documentLayout()->documentSize().height();
    QVERIFY2(height > 0 && height < 4'000'000, qPrintable(QString::number(height)));
}

// A long text is shown no larger than its length allows, however often its format changes, and every run keeps the
// size it holds: the bound is exactly that of the characters shown (what the cluster bound keeps hidden does not
// count), in the paragraphs beyond the ones shown too.
void TestRichTextBox::manyRunsShownWithinTheLengthBound_data()
{
    QTest::addColumn<QString>("rtf");
    QString runs = QStringLiteral("\\f1 ");
    for (int i = 0; runs.size() < 1'000'000; ++i)
        runs += QStringLiteral("\\fs%1%2 %3")
                    .arg(20 + 2 * (i % 16))
                    .arg(i % 3 ? "\\b0" : "\\b")
                    .arg(QString(1 + i % 3, QChar(u'a' + i % 26)));
    QString paragraphs = QStringLiteral("\\f0 ");
    for (int i = 0; i < 20'000; ++i)
        paragraphs += QStringLiteral("\\fs%1 %2\\fs%3 %4\\par ")
                          .arg(20 + 2 * (i % 16))
                          .arg(QStringLiteral("\\u20013?\\u25991?"))
                          .arg(50 - i % 8)
                          .arg(QStringLiteral("ab"));
    QTest::newRow("a size every one to three characters") << rtfOf(runs);
    QTest::newRow("the same after a cluster the box hides")
        << rtfOf(runs + QStringLiteral("e") + QStringLiteral("\\u769?").repeated(30'000));
    QTest::newRow("20000 short paragraphs in many sizes") << rtfOf(paragraphs);
    // Runs of a script shown as boxes (in the default family, whatever their font) among Latin ones.
    if (const QChar k = boxedLetter(); !k.isNull()) {
        QString mixed = QStringLiteral("\\f1 ");
        for (int i = 0; mixed.size() < 1'000'000; ++i)
            mixed += QStringLiteral("\\fs%1%2 %3")
                         .arg(20 + 2 * (i % 16))
                         .arg(i % 3 ? "\\b0" : "\\b")
                         .arg(i % 2 ? QStringLiteral("\\u%1?\\u%1?").arg(k.unicode()) : QStringLiteral("ab"));
        QTest::newRow("runs shown as boxes among Latin ones") << rtfOf(mixed);
    }
}

void TestRichTextBox::manyRunsShownWithinTheLengthBound()
{
    QFETCH(QString, rtf);
    const auto sizesOf = [](const QString &text) {
        QTextDocument doc;
        RtfReader::read(text, &doc);
        std::vector<qreal> out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it)
                out.insert(out.end(), it.fragment().length(), RtfFormat::pointSize(it.fragment().charFormat(), &doc));
            out.push_back(-1); // a paragraph break
        }
        return out;
    };
    RichTextBox box;
    box.setTextRtf(rtf);
    const qreal headLargest = largestSize(box.document()); // what is shown at once, where the rest follows
    QCOMPARE(box.text(), rtfToPlainText(rtf));
    const qreal bound = RichTextBox::shownSizeBound(box.document()->characterCount());
    QVERIFY(bound < 72);
    QVERIFY(headLargest <= bound);
    QCOMPARE(largestSize(box.document()), bound);
    // Each run shows at the size it holds, or at the bound where it holds more: in its own font or in the default
    // family, whatever its script.
    QVERIFY(sizesShownAsHeld(box.document(), bound));
    QVERIFY(sizesOf(box.textRtf()) == sizesOf(rtf));
}

// Nothing the editor makes is changed: its buttons set 14 to 25 points, its superscript and subscript steps
// 10 points and more, never more than the size they start from. A larger size is shown as the bound and kept.
void TestRichTextBox::sizesTheEditorMakesAreKept()
{
    RichTextBox box;
    box.setTextRtf(rtfOf(QStringLiteral("\\f1\\fs20 a\\fs28 b\\fs32 c\\fs36 d\\fs42 e\\fs50 f\\fs144 g\\fs146 h")));
    const double held[] = {10, 14, 16, 18, 21, 25, 72, 73};
    for (int i = 0; i < 8; ++i) {
        select(box, i, 1);
        QCOMPARE(box.selFontSize(), held[i]);
    }
    QCOMPARE(largestSize(box.document()), 72.0);
    // A save writes what the text holds, not what the bound shows.
    const QString written = box.textRtf();
    QVERIFY(written.contains(QStringLiteral("\\fs50 ")));
    QVERIFY(written.contains(QStringLiteral("\\fs144 ")));
    QVERIFY(written.contains(QStringLiteral("\\fs146 ")));
    select(box, 0, 1);
    box.setSelFontSize(100);
    QCOMPARE(box.selFontSize(), 100.0);
    QCOMPARE(largestSize(box.document()), 72.0);
    box.setSelFontSize(25);
    box.setSelFontSize(1639); // refused, as the platform does
    QCOMPARE(box.selFontSize(), 25.0);
}

void TestRichTextBox::pastedOrZoomedTextStaysWithinTheBound()
{
    RichTextBox box;
    box.resize(300, 100);
    box.show();
    auto *html = new QMimeData;
    html->setHtml(QStringLiteral("<span style=\"font-size:500pt\">big</span><span style=\"font-size:900px\">px</span>"
                                 "<img src=\"x.png\" width=\"10\" height=\"9000000\">"));
    paste(box, html);
    QCOMPARE(box.text(), QStringLiteral("bigpx")); // the box keeps no pictures
    QCOMPARE(largestSize(box.document()), 72.0);
    QVERIFY(box.document()->documentLayout()->documentSize().height() < 1000);

    // Ctrl and the wheel do not enlarge a text that is only shown.
    RichTextBox shown;
    shown.resize(300, 100);
    shown.setDisplayMode(true);
    shown.setText(QStringLiteral("plain"));
    shown.show();
    const qreal before = largestSize(shown.document());
    for (int i = 0; i < 100; ++i) {
        QWheelEvent wheel(QPointF(10, 10), shown.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.viewport(), &wheel);
    }
    QCOMPARE(largestSize(shown.document()), before);
}

// Where the box breaks its lines: positions inside a stretch between two break opportunities (a word) that is
// no longer than `longest` characters, blanks after it not counted, and not wider than the line. Qt's line breaking
// takes time with the square of a word's length, so a long token (a URL, a long number) is broken anywhere; every
// other word stays whole.
QList<int> brokenWords(const RichTextBox &box, int longest = 128)
{
    QList<int> broken;
    const QTextDocument *doc = box.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        std::vector<bool> at(size_t(t.size()) + 1);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, t);
        for (qsizetype i = breaks.toNextBoundary(); i >= 0; i = breaks.toNextBoundary())
            at[size_t(i)] = true;
        at[0] = true;
        QTextLayout *tl = b.layout();
        for (int i = 0; i + 1 < tl->lineCount(); ++i) {
            const int end = tl->lineAt(i).textStart() + tl->lineAt(i).textLength();
            if (at[size_t(end)])
                continue;
            int before = end;
            while (!at[size_t(before)] && end - before <= longest)
                --before;
            int after = end;
            while (!at[size_t(after)] && after - before <= longest + 1)
                ++after;
            while (after > before && t[after - 1].isSpace() && t[after - 1].decompositionTag() != QChar::NoBreak)
                --after;
            if (end >= after || after - before > longest)
                continue; // among the blanks after a word, or in a long token
            // A word wider than the line is broken where it must.
            const QFontMetricsF metrics(b.begin().fragment().charFormat().font().resolve(doc->defaultFont()));
            if (metrics.horizontalAdvance(t.mid(before, after - before)) <= tl->lineAt(i).width())
                broken << b.position() + end;
        }
    }
    return broken;
}

// Waits until the box has laid out the whole of its text on the event loop.
bool laidOut(const RichTextBox &box)
{
    const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
    return layout && QTest::qWaitFor([layout] { return layout->complete(); }, 120'000);
}

// Characters of the text that lines have been made for, a paragraph's end counted where its paragraph has lines.
int charactersInLines(const RichTextBox &box)
{
    int n = 0;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i)
            n += tl->lineAt(i).textLength();
        if (tl->lineCount() > 0)
            ++n;
    }
    return n;
}

// The number of lines the box lays its text out in.
int lineCount(const RichTextBox &box)
{
    int n = 0;
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        n += b.layout()->lineCount();
    return n;
}

void TestRichTextBox::onlyTheLongTokenIsBroken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtf");
    const QString words = QStringLiteral("This is a rather ordinary sentence. ").repeated(6);
    const QString url = QStringLiteral("https://example.com/") + QString(180, u'q');
    QTest::newRow("a URL of 200 among words") << words + url + u' ' + words << false;
    QTest::newRow("a URL of 200 among words, RTF") << words + url + u' ' + words << true;
    for (const int length : {129, 1000, 20'000, 262'144})
        QTest::newRow(qPrintable(QStringLiteral("a number of %1 among words").arg(length)))
            << words + QString(length, u'7') + u' ' + words << false;
    QTest::newRow("one word of 100000") << QString(100000, u'x') << true;
    QTest::newRow("punctuation without a break") << words + QString(300, u'.') + words << true;
    QTest::newRow("no-break spaces") << words + QStringLiteral("abc") + QString(5000, QChar(0x2007)) + " x " + words
                                     << false;
    QTest::newRow("narrow no-break spaces")
        << QStringLiteral("abc") + QString(5000, QChar(0x202F)) + " x " + words << true;
    QTest::newRow("blanks after a word") << words + QStringLiteral("abc") + QString(5000, u' ') + words << false;
    QTest::newRow("words of 128") << (QString(128, u'y') + u' ').repeated(50) << false;
    QString chinese;
    for (int i = 0; i < 3000; ++i)
        chinese += QChar(0x4E00 + i % 500);
    QTest::newRow("3000 Chinese characters") << chinese << true;
    QTest::newRow("long token in a later paragraph")
        << words + QStringLiteral("\r\n") + QString(200, u'z') + u' ' + words << false;
}

void TestRichTextBox::onlyTheLongTokenIsBroken()
{
    QFETCH(QString, text);
    QFETCH(bool, rtf);
    for (const bool display : {true, false}) {
        RichTextBox box;
        box.setDisplayMode(display);
        box.resize(3250 / 15, 100);
        box.show();
        if (rtf)
            box.setTextRtf(rtfOf(QStringLiteral("\\f1 ") + text));
        else
            box.setText(text);
        QVERIFY(laidOut(box));
        const QList<int> broken = brokenWords(box);
        QVERIFY2(
            broken.isEmpty(),
            qPrintable(QStringLiteral("%1 words broken, the first at %2").arg(broken.size()).arg(broken.value(0))));
        const QSizeF size = box.document()->documentLayout()->documentSize();
        QVERIFY(size.height() > 0);
        QVERIFY2(size.width() <= box.viewport()->width() + 1, qPrintable(QString::number(size.width())));
        // Only the display changes.
        QCOMPARE(box.text(), text);
        QCOMPARE(rtfToPlainText(box.textRtf()), text);
        if (!display) {
            box.selectAll();
            box.copy();
            QCOMPARE(QApplication::clipboard()->text(), text);
        }
    }
}

// The lines follow the text as it is typed: words stay whole while a long token is typed and after it.
void TestRichTextBox::typingKeepsWordsWhole()
{
    RichTextBox box;
    box.resize(220, 100);
    box.show();
    box.setText(QStringLiteral("start of a rather ordinary sentence "));
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QString(300, u'k'));
    QVERIFY(lineCount(box) >= 5);
    QTest::keyClicks(&box, QStringLiteral(" and more ordinary words after the token"));
    QVERIFY(brokenWords(box).isEmpty());
    // A blank typed into the token splits it into words of their own.
    box.setSelStart(36 + 150);
    QTest::keyClick(&box, Qt::Key_Space);
    QVERIFY2(brokenWords(box, 0).size() <= 2, qPrintable(QString::number(brokenWords(box, 0).size())));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QVERIFY(brokenWords(box).isEmpty());
    QCOMPARE(box.text(), QStringLiteral("start of a rather ordinary sentence ") + QString(300, u'k') +
                             QStringLiteral(" and more ordinary words after the token"));
}

// Raised characters on a first line are shown whole: the line is as tall as they reach, and a raised line does
// not reach into the line above it.
void TestRichTextBox::raisedCharactersFitTheirLine()
{
    for (const int twips : {88, 138, 260}) {
        RichTextBox box;
        box.resize(300, 200);
        box.show();
        box.setTextRtf(rtfOf(QStringLiteral("\\f1\\fs24 x{\\fs20\\up%1 2} y\\line x{\\fs20\\up%1 2}").arg(twips / 10)));
        const QTextBlock b = box.document()->begin();
        QTextLayout *tl = b.layout();
        QCOMPARE(tl->lineCount(), 2);
        QTextCharFormat raised;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == QStringLiteral("2"))
                raised = it.fragment().charFormat();
        }
        QVERIFY(raised.baselineOffset() > 0);
        const QFontMetricsF m(raised.font().resolve(box.document()->defaultFont()));
        const qreal reach = raised.baselineOffset() / 100 * (m.ascent() + m.descent()) + m.ascent();
        const QTextLine first = tl->lineAt(0);
        const QTextLine second = tl->lineAt(1);
        QVERIFY2(first.y() + first.ascent() - reach >= -0.5, qPrintable(QString::number(first.y())));
        QVERIFY(second.y() + second.ascent() - reach >= first.y() + first.height() - 0.5);
        // The box paints the raised character below its top edge.
        const QImage image = box.viewport()->grab().toImage();
        bool inked = false;
        for (int x = 0; x < image.width(); ++x)
            inked = inked || image.pixelColor(x, 0).lightness() < 128;
        QVERIFY(!inked);
    }
}

// Text set as plain text takes the same characters as the RTF reader: what is shown is what a save writes.
void TestRichTextBox::plainTextTakesWhatASaveWrites()
{
    const QString given = QStringLiteral("a") + QChar(0) + QChar(1) + QChar(0x0B) + QChar(0x1B) + QChar(0xFFFC) +
                          QChar(0xFDD0) + QStringLiteral("b\tc") + QChar(0x2029) + QStringLiteral("d\re\r\nf");
    const QString shown = QStringLiteral("ab\tc\r\nd\r\ne\r\nf");
    RichTextBox box;
    box.setTextRtf(given); // not RTF: set as plain text
    QCOMPARE(box.text(), shown);
    RichTextBox saved;
    saved.setTextRtf(box.textRtf());
    QCOMPARE(saved.text(), shown);
    box.setText(QString());
    box.setSelText(given);
    QCOMPARE(box.text(), shown);
    box.setText(QString());
    auto *data = new QMimeData;
    data->setText(given);
    paste(box, data);
    QCOMPARE(box.text(), shown);
}

// Every distinct font costs the layout a font of its own (4096 fonts used once took seconds): fonts beyond the
// bound are shown in the default family at their own size; the text keeps them, and a save writes them as they were
// read.
void TestRichTextBox::fontsBeyondTheBoundAreShownInTheDefaults()
{
    QString table = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    QString body;
    QString plain;
    for (int i = 0; i < 4096; ++i) {
        table += QStringLiteral("{\\f%1 Face %1;}").arg(i);
        body += QStringLiteral("\\f%1\\fs%2 w%1 ").arg(i).arg(20 + i % 7 * 2);
        plain += QStringLiteral("w%1 ").arg(i);
    }
    const QString rtf = table + u'}' + body + u'}';
    RichTextBox box;
    box.setTextRtf(rtf);
    QCOMPARE(box.text(), plain);
    // The default family adds a font for each of the 7 sizes.
    QVERIFY2(shownFonts(box.document()).size() <= size_t(RichTextBox::MaxFonts) + 7,
             qPrintable(QString::number(shownFonts(box.document()).size())));
    QVERIFY(sizesShownAsHeld(box.document()));
    select(box, 0, 2);
    QCOMPARE(box.selFontName(), QStringLiteral("Face 0"));
    QCOMPARE(box.selFontSize(), 10.0);
    const int w4000 = 10 * 3 + 90 * 4 + 900 * 5 + 3000 * 6;
    select(box, w4000, 2);
    QCOMPARE(box.selText(), QStringLiteral("w4"));
    QCOMPARE(box.selFontName(), QStringLiteral("Face 4000"));
    QCOMPARE(box.selFontSize(), 13.0);
    QCOMPARE(RtfFormat::fontFamily(box.textCursor().charFormat(), box.document()),
             box.document()->defaultFont().family());
    QCOMPARE(heldFonts(box.textRtf()), heldFonts(rtf));

    // Pasted rich text is bounded the same way.
    RichTextBox editor;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), rtf.toLatin1());
    paste(editor, data);
    QCOMPARE(editor.text(), plain);
    QVERIFY(shownFonts(editor.document()).size() <= size_t(RichTextBox::MaxFonts) + 7);
    QVERIFY(sizesShownAsHeld(editor.document()));
    QCOMPARE(heldFonts(editor.textRtf()), heldFonts(rtf));

    RichTextBox htmlEditor;
    QString html;
    for (int i = 0; i < 1000; ++i)
        html += QStringLiteral("<span style=\"font-family:'Face %1'; font-size:12pt\">h%1 </span>").arg(i);
    auto *htmlData = new QMimeData;
    htmlData->setHtml(html);
    paste(htmlEditor, htmlData);
    QVERIFY(htmlEditor.text().startsWith(QStringLiteral("h0 h1 ")));
    QVERIFY(shownFonts(htmlEditor.document()).size() <= size_t(RichTextBox::MaxFonts) + 1);
    QVERIFY(sizesShownAsHeld(htmlEditor.document()));
}

// Texts in 1 to 80 fonts (families x sizes x styles): a text within the bound is shown in all its fonts, and a
// save without edits writes every run's family, size, bold and italic as read; an edit changes only its run.
void TestRichTextBox::aSaveKeepsEveryFont_data()
{
    QTest::addColumn<int>("fonts");
    for (const int n : {1, 63, 64, 65, 80})
        QTest::newRow(qPrintable(QStringLiteral("%1 fonts").arg(n))) << n;
}

void TestRichTextBox::aSaveKeepsEveryFont()
{
    QFETCH(int, fonts);
    const QString rtf = manyFonts(fonts);
    RichTextBox box;
    box.setTextRtf(rtf);
    const auto read = heldFonts(rtf);
    QCOMPARE(int(std::set<RunFont>(read.begin(), read.end()).size()), fonts);
    QCOMPARE(heldFonts(box.textRtf()), read);
    // Beyond the bound, the default family in the run's size and style takes the place of further fonts.
    if (fonts <= RichTextBox::MaxFonts)
        QCOMPARE(shownRuns(box.document()), read);
    else
        QVERIFY(shownFonts(box.document()).size() <= size_t(RichTextBox::MaxFonts) + 5 * 4);
    QVERIFY(sizesShownAsHeld(box.document()));

    // An edit of the last run: that run changes, every other keeps its font.
    const int last = box.plainLength() - 2;
    select(box, last, 2);
    box.setSelFontName(QStringLiteral("Times New Roman"));
    box.setSelFontSize(14);
    auto expected = read;
    for (auto f = expected.end() - 2; f != expected.end(); ++f) {
        f->family = QStringLiteral("Times New Roman");
        f->size = 14;
    }
    QCOMPARE(heldFonts(box.textRtf()), expected);
}

// A run shows as boxes whatever its font where its letters are all of scripts shown as boxes and its spaces,
// punctuation and marks join such a letter (K: a letter shown as boxes; the script of the paragraph's letter before
// the run, and after it).
void TestRichTextBox::whatShowsAsBoxes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("run");
    QTest::addColumn<bool>("boxes");
    QTest::addColumn<QString>("after");
    QTest::newRow("letters") << ""
                             << "KK" << true << "K";
    QTest::newRow("spaces at the paragraph's start join the letter after") << ""
                                                                           << " KK " << true << "K";
    QTest::newRow("spaces after a Latin letter join it") << "a"
                                                         << " KK" << false << "K";
    QTest::newRow("spaces after the letters join them") << "a"
                                                        << "KK " << true << "K";
    QTest::newRow("only spaces, after a letter shown as boxes") << "K"
                                                                << "  " << true << "K";
    QTest::newRow("only spaces, at the paragraph's start") << ""
                                                           << "  " << false << "";
    QTest::newRow("a Latin letter among them") << "K"
                                               << "Ka" << false << "a";
    QTest::newRow("digits and a mark") << "K"
                                       << "1K\u0301" << true << "K";
    QTest::newRow("an emoji before the letter") << ""
                                                << "\U0001F600K" << true << "K";
    QTest::newRow("Latin") << ""
                           << "abc" << false << "a";
}

void TestRichTextBox::whatShowsAsBoxes()
{
    const QChar k = boxedLetter();
    if (k.isNull())
        QSKIP("every script that needs a font of its own has one here");
    QFETCH(QString, before);
    QFETCH(QString, run);
    QFETCH(bool, boxes);
    QFETCH(QString, after);
    const auto script = [k](const QString &s) {
        return s.isEmpty() ? QChar::Script_Common : s == QStringLiteral("K") ? k.script() : QChar::Script_Latin;
    };
    QChar::Script last = script(before);
    QCOMPARE(RtfFormat::onlyBoxes(QString(run).replace(u'K', k), last), boxes);
    QCOMPARE(last, script(after));
}

// Where no installed font has a script, the layout looks for it in every installed family for each font that shows
// it (a text of a few hundred fonts took most of a second). Its runs are shown in the default family at their own
// size, alike to the eye, and take no place among the fonts the box shows; the text keeps their families.
void TestRichTextBox::runsShownAsBoxesTakeNoFontOfTheirOwn()
{
    const QChar k = boxedLetter();
    if (k.isNull())
        QSKIP("every script that needs a font of its own has one here");
    const QString letters = QString(2, k);
    QString table = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    QString body;
    QString plain;
    for (int i = 0; i < 102; ++i)
        table += QStringLiteral("{\\f%1 Face %1;}").arg(i);
    for (int i = 0; i < 100; ++i) {
        body += QStringLiteral("\\f%1\\fs%2 \\u%3?\\u%3? ").arg(i).arg(20 + i % 5 * 2).arg(int(k.unicode()));
        plain += letters + u' ';
    }
    body += QStringLiteral("\\f100\\fs24 latin \\f101 mixed \\u%1?").arg(int(k.unicode()));
    plain += QStringLiteral("latin mixed ") + k;
    const QString rtf = table + u'}' + body + u'}';

    RichTextBox box;
    box.setTextRtf(rtf);
    QCOMPARE(box.text(), plain);
    std::set<QString> families;
    for (const RunFont &f : shownFonts(box.document()))
        families.insert(f.family);
    const QString defaults = box.document()->defaultFont().family();
    QCOMPARE(families, (std::set<QString>{defaults, QStringLiteral("Face 100"), QStringLiteral("Face 101")}));
    QVERIFY(sizesShownAsHeld(box.document()));
    select(box, 3 * 7, 2);
    QCOMPARE(box.selText(), letters);
    QCOMPARE(box.selFontName(), QStringLiteral("Face 7"));
    QCOMPARE(box.selFontSize(), 12.0);
    QCOMPARE(heldFonts(box.textRtf()), heldFonts(rtf));

    // Pasted text is shown the same way.
    RichTextBox editor;
    QString html;
    for (int i = 0; i < 100; ++i)
        html += QStringLiteral("<span style=\"font-family:'Face %1'; font-size:12pt\">%2 </span>").arg(i).arg(letters);
    auto *data = new QMimeData;
    data->setHtml(html + QStringLiteral("<span style=\"font-family:'Face 100'\">latin</span>"));
    paste(editor, data);
    families.clear();
    for (const RunFont &f : shownFonts(editor.document()))
        families.insert(f.family);
    QCOMPARE(families, (std::set<QString>{defaults, QStringLiteral("Face 100")}));
    select(editor, 3 * 42, 2);
    QCOMPARE(editor.selFontName(), QStringLiteral("Face 42"));
}

// The longest grapheme cluster the box lays out, in code points.
int longestCluster(const QTextDocument *doc)
{
    int longest = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, t);
        qsizetype last = 0;
        for (qsizetype at = clusters.toNextBoundary(); at >= 0; last = at, at = clusters.toNextBoundary())
            longest = std::max(longest, int(QStringView(t).mid(last, at - last).toUcs4().size()));
    }
    return longest;
}

// Qt never breaks a grapheme cluster and shapes it in time with the square of its length: the box shows at most
// 32 code points of one, and keeps the rest for the text, its copy and its save.
void TestRichTextBox::longClustersAreShownInPart_data()
{
    QTest::addColumn<QString>("text");
    const QString words = QStringLiteral("an ordinary sentence ");
    QTest::newRow("100000 acute accents on one letter") << words + u'a' + QString(100000, QChar(0x301)) + u' ' + words;
    QTest::newRow("33 marks, then 31 marks") << u'x' + QString(33, QChar(0x301)) + u'y' + QString(31, QChar(0x302));
    QTest::newRow("marks of every kind")
        << u'e' + QString::fromUtf8("\u0300\u0483\u0591\u0610\u093C\u20D0\u302A").repeated(2000);
    QTest::newRow("joiners") << u'a' + QString::fromUtf8("\u200D\u200C").repeated(5000) + u'b';
    QTest::newRow("variation selectors") << QString::fromUtf8("\u2764") + QString(5000, QChar(0xFE0F)) + u'!';
    QTest::newRow("an emoji chain") << QString::fromUtf8("\U0001F468\u200D").repeated(3000) +
                                           QString::fromUtf8("\U0001F467");
    QTest::newRow("skin tones and tags") << QString::fromUtf8("\U0001F44D") +
                                                QString::fromUtf8("\U0001F3FB\U000E0067").repeated(3000);
    QTest::newRow("Hangul jamo") << QString(20000, QChar(0x1100)) + QString(3, QChar(0x1161));
    QTest::newRow("many short clusters") << (u'a' + QString(32, QChar(0x301)) + u' ').repeated(7000);
}

void TestRichTextBox::longClustersAreShownInPart()
{
    QFETCH(QString, text);
    for (const bool rtf : {false, true}) {
        RichTextBox box;
        box.resize(420, 200);
        box.show();
        setByPath(box, text, rtf);
        QVERIFY2(longestCluster(box.document()) <= RichTextBox::MaxClusterCodePoints,
                 qPrintable(QString::number(longestCluster(box.document()))));
        QCOMPARE(box.text(), text);
        QCOMPARE(box.plainLength(), int(text.size()));
        QCOMPARE(rtfToPlainText(box.textRtf()), text);
        box.selectAll();
        QCOMPARE(box.selText(), text);
        box.copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
        // Pasted back, it is shown in part again and kept whole.
        RichTextBox other;
        other.paste();
        QCOMPARE(other.text(), text);
        QVERIFY(longestCluster(other.document()) <= RichTextBox::MaxClusterCodePoints);
    }
}

// Text typed after a cluster shown in part, or in place of it, takes no part of its hidden marks.
void TestRichTextBox::typingAfterAClusterShownInPart()
{
    const QString cluster = u'a' + QString(40, QChar(0x301));
    RichTextBox box;
    box.resize(420, 200);
    box.show();
    box.setText(cluster);
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, QStringLiteral("bc"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("d"));
    QCOMPARE(box.text(), cluster + QStringLiteral("bc\r\nd"));
    QCOMPARE(rtfToPlainText(box.textRtf()), box.text());
    // Typed over the whole text: the cluster goes with its marks.
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("x"));
    box.setText(cluster);
    box.moveCursor(QTextCursor::End);
    box.setSelText(QStringLiteral("yz"));
    QCOMPARE(box.text(), cluster + QStringLiteral("yz"));
    QCOMPARE(rtfToPlainText(box.textRtf()), box.text());
}

// Backspace after a cluster shown in part takes one mark at a time, the hidden ones first (as a box showing every
// mark would), never the marks it does not show at once; undo brings them back.
void TestRichTextBox::backspaceAfterAClusterShownInPart()
{
    const QString text = QStringLiteral("xa") + QString(40, QChar(0x301)) + u'y';
    RichTextBox box;
    box.show();
    box.setText(text);
    QString model = text;
    for (int i = 0; i < 12; ++i) {
        box.setSelStart(int(model.size()) - 1);
        QTest::keyClick(&box, Qt::Key_Backspace);
        model.remove(model.size() - 2, 1);
        QCOMPARE(box.text(), model);
        QCOMPARE(rtfToPlainText(box.textRtf()), model);
    }
    while (box.document()->isUndoAvailable())
        box.undo();
    QCOMPARE(box.text(), text);
}

void TestRichTextBox::longTextIsShownBeforeItIsLaidOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rtf");
    const QString sentence = QStringLiteral("Ordinary words of a long question, and 中文的题目 too. ");
    QString words;
    while (words.size() < 262'144)
        words += sentence;
    words.truncate(262'144);
    QString lines;
    while (lines.size() < 262'144)
        lines += sentence + u'\n';
    lines.truncate(262'144);
    QTest::newRow("one paragraph") << words << false;
    QTest::newRow("one paragraph, RTF") << words << true;
    QTest::newRow("paragraphs") << lines << false;
    QTest::newRow("paragraphs, RTF") << lines << true;
    QTest::newRow("empty paragraphs") << u'x' + QString(100'000, u'\n') + u'y' << true;
}

// A long text is shown as soon as its first screen is laid out, the rest following on the event loop (the scroll
// bar growing as it goes). The caret sent to the end is there at once, with the last line in view, and typing
// there works, before and after the rest is laid out.
void TestRichTextBox::longTextIsShownBeforeItIsLaidOut()
{
    QFETCH(QString, text);
    QFETCH(bool, rtf);
    RichTextBox box;
    box.resize(420, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    setByPath(box, text, rtf);
    QString expected = text;
    expected.replace(u'\n', QLatin1String("\r\n"));
    QCOMPARE(box.text(), expected);
    // Shown: the first screen is laid out, not the whole.
    QVERIFY2(charactersInLines(box) < text.size() / 2, qPrintable(QString::number(charactersInLines(box))));
    QVERIFY(charactersInLines(box) > 0);
    QScrollBar *bar = box.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int firstMaximum = bar->maximum();
    const auto lastLineInView = [&box] {
        const QTextBlock last = box.document()->lastBlock();
        const QTextLayout *tl = last.layout();
        if (tl->lineCount() == 0)
            return false;
        const QTextLine line = tl->lineAt(tl->lineCount() - 1);
        if (line.textStart() + line.textLength() != last.length() - 1)
            return false;
        const qreal bottom = tl->position().y() + line.y() + line.height() - box.verticalScrollBar()->value();
        return bottom > 0 && bottom <= box.viewport()->height() + 1;
    };
    const auto caretInView = [&box] { return box.viewport()->rect().contains(box.cursorRect().center()); };

    // The caret sent to the end at once.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(caretInView());
    QVERIFY(lastLineInView());
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QVERIFY(box.text().endsWith(QStringLiteral("abc")));
    QVERIFY(caretInView());
    QVERIFY(lastLineInView());

    // Laid out whole, from the top again.
    QVERIFY(laidOut(box));
    QVERIFY(bar->maximum() >= firstMaximum);
    QCOMPARE(charactersInLines(box), box.document()->characterCount()); // every shown character, "abc" too
    QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(caretInView());
    QVERIFY(bar->value() < box.viewport()->height());
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("de"));
    QVERIFY(caretInView());
    QVERIFY(lastLineInView());
    QCOMPARE(box.text(), expected + QStringLiteral("abcde"));
    QCOMPARE(rtfToPlainText(box.textRtf()), box.text());
}

void TestRichTextBox::isolatesAreShownWithinABound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bounded");
    const QChar fsi(0x2068);
    const QChar pdi(0x2069);
    QTest::newRow("isolated numbers") << u'a' + (fsi + QStringLiteral("12") + pdi + u' ').repeated(40'000) << true;
    QTest::newRow("isolates left open") << u'a' + (fsi + QStringLiteral("1 ")).repeated(40'000) << true;
    QTest::newRow("a few isolates without a strong character")
        << (fsi + QStringLiteral("12") + pdi).repeated(30) << false;
    QTest::newRow("isolated names among words")
        << (QStringLiteral("name ") + fsi + QStringLiteral("Ali") + pdi + QStringLiteral(" said ")).repeated(20'000)
        << false;
    QTest::newRow("after a surrogate pair") << (QString::fromUtf8("\U0001D7D9") + fsi).repeated(20'000) << true;
}

// A first-strong isolate takes its direction from the text after it, which Qt's bidi analysis reads up to the
// paragraph's end for each one: where that would read too much, isolates are not shown, and kept.
void TestRichTextBox::isolatesAreShownWithinABound()
{
    QFETCH(QString, text);
    QFETCH(bool, bounded);
    for (const bool rtf : {false, true}) {
        RichTextBox box;
        box.resize(420, 200);
        box.show();
        setByPath(box, text, rtf);
        const qsizetype shown = box.document()->toPlainText().count(QChar(0x2068));
        if (bounded)
            QVERIFY2(shown < text.count(QChar(0x2068)) / 10, qPrintable(QString::number(shown)));
        else
            QCOMPARE(shown, text.count(QChar(0x2068)));
        QCOMPARE(box.text(), text);
        QCOMPARE(rtfToPlainText(box.textRtf()), text);
        box.selectAll();
        box.copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
        // Typed after the last character, text takes none of what it keeps.
        box.moveCursor(QTextCursor::End);
        QTest::keyClicks(&box, QStringLiteral("z"));
        QCOMPARE(box.text(), text + u'z');
    }
}

void TestRichTextBox::manyParagraphsAreShownWithinABound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bounded");
    QTest::newRow("empty paragraphs") << QString(262'142, u'\n') << true;
    QTest::newRow("short lines") << QStringLiteral("a\n").repeated(131'071) << true;
    QTest::newRow("empty and short paragraphs")
        << QStringLiteral("\n\n\u4E2D\U0001D7D9\n").repeated(40'000) + QStringLiteral("end") << true;
    QTest::newRow("a long question") << QStringLiteral("A sentence of an ordinary question.\n").repeated(3'000)
                                     << false;
}

// Qt keeps a layout for every paragraph: beyond a bound, paragraphs are shown within the last one, and the text,
// its save and its copy keep every break.
void TestRichTextBox::manyParagraphsAreShownWithinABound()
{
    QFETCH(QString, text);
    QFETCH(bool, bounded);
    QString expected = text;
    expected.replace(u'\n', QLatin1String("\r\n"));
    const int paragraphs = int(text.count(u'\n')) + 1;
    for (const bool rtf : {false, true}) {
        RichTextBox box;
        box.resize(420, 300);
        box.show();
        setByPath(box, text, rtf);
        if (bounded)
            QVERIFY2(box.document()->blockCount() <= 16'384, qPrintable(QString::number(box.document()->blockCount())));
        else
            QCOMPARE(box.document()->blockCount(), paragraphs);
        QCOMPARE(box.text(), expected);
        QCOMPARE(box.plainLength(), int(expected.size()));
        QCOMPARE(rtfToPlainText(box.textRtf()), expected);
        RichTextBox again;
        again.setTextRtf(box.textRtf());
        QCOMPARE(again.text(), expected);
        QCOMPARE(again.textRtf(), box.textRtf());
        box.selectAll();
        box.copy();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        // The caret reaches the end, where typing adds to the text's end.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(box.viewport()->rect().contains(box.cursorRect().center()));
        QCOMPARE(box.selStart(), int(expected.size()));
        QTest::keyClicks(&box, QStringLiteral("z"));
        QCOMPARE(box.text(), expected + u'z');
        QCOMPARE(rtfToPlainText(box.textRtf()), expected + u'z');
    }
}

// Beyond the paragraph bound every break is shown (as a line break) and edited as seen: random edits by keys, the
// input method, cut, paste, drop, undo and redo and format changes, mostly among those breaks, leave the text and its
// save the original with exactly those edits.
void TestRichTextBox::editsBeyondTheParagraphBoundChangeOnlyWhatTheyTouch()
{
    const QString text = paragraphsText(17'000);
    for (const bool rtf : {false, true}) {
        for (quint32 seed = 1; seed <= 3; ++seed) {
            RichTextBox box;
            box.resize(420, 300);
            box.show();
            setByPath(box, text, rtf);
            QVERIFY(box.document()->blockCount() <= RichTextBox::MaxParagraphs);
            // The last few hundred paragraphs shown as paragraphs, and every one after them.
            const int from = int(box.text().indexOf(QStringLiteral("第16200行")));
            EditScript script(box, seed, from);
            for (int i = 0; i < 120; ++i) {
                QString what;
                const bool held = script.step(what);
                QVERIFY2(held, qPrintable(QStringLiteral("%1, seed %2, edit %3: %4")
                                              .arg(rtf ? "RTF" : "plain")
                                              .arg(seed)
                                              .arg(i)
                                              .arg(what)));
            }
            QCOMPARE(rtfToPlainText(box.textRtf()), script.model());
            RichTextBox again;
            again.setTextRtf(box.textRtf());
            QCOMPARE(again.text(), script.model());
            // What the box holds, it shows.
            for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
                QVERIFY(RtfFormat::hiddenTexts(b).empty());
        }
    }
}

// The paragraphs of an RTF text beyond the bound save as they were read: a paragraph break as such, a line break as
// such, an empty line in its size, and every run in its format.
void TestRichTextBox::breaksBeyondTheBoundSaveAsRead()
{
    QString body;
    for (int i = 0; i < 17'000; ++i) {
        switch (i % 4) {
        case 0: body += QStringLiteral("{\\b p%1}\\par ").arg(i); break;
        case 1: body += QStringLiteral("a\\line b\\par "); break;
        case 2: body += QStringLiteral("{\\fs40\\par}"); break;
        default: body += QStringLiteral("{\\f1\\fs18 \\u20013?}\\par "); break;
        }
    }
    const QString rtf = rtfOf(body + QStringLiteral("end"));
    // Paragraph by paragraph, read without a bound: the text with its line breaks, an empty line's size.
    const auto paragraphs = [](const QString &r) {
        QTextDocument doc;
        RtfReader::read(r, &doc);
        std::vector<std::pair<QString, qreal>> out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            out.emplace_back(b.text(), b.length() <= 1 ? RtfFormat::pointSize(b.charFormat(), &doc) : 0);
        return out;
    };
    RichTextBox box;
    box.setTextRtf(rtf);
    QVERIFY(box.document()->blockCount() <= RichTextBox::MaxParagraphs);
    QCOMPARE(box.document()->toPlainText().count(u'\n'), 17'000 + 17'000 / 4);
    const QString saved = box.textRtf();
    QVERIFY(paragraphs(saved) == paragraphs(rtf));
    QCOMPARE(heldFonts(saved), heldFonts(rtf));
    // An empty line beyond the bound is shown in its size.
    const QTextBlock last = box.document()->lastBlock();
    const QString shown = last.text();
    const qsizetype emptyLine = shown.indexOf(QString(2, QChar(QChar::LineSeparator))) + 1;
    QTextCursor c(box.document());
    c.setPosition(last.position() + int(emptyLine) + 1);
    QCOMPARE(c.charFormat().fontPointSize(), 20.0);
}

void TestRichTextBox::aTextShowsTheSameWhateverTheBoxHeld_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("一道普通的题目\nsecond line");
    QTest::newRow("RTF") << rtfOf(QStringLiteral("{\\f1\\fs24 plain}\\par \\qc centred"));
    QTest::newRow("empty") << QString();
}

// The question windows reuse their boxes: a text shows and saves the same whatever the box held before (a formatted
// text, a format set for typing), and text typed into it takes the same format.
void TestRichTextBox::aTextShowsTheSameWhateverTheBoxHeld()
{
    QFETCH(QString, text);
    const QString formatted = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}{\\f1 Arial;}}"
                                             "{\\colortbl;\\red255\\green0\\blue0;}\\qc\\f1\\fs56\\b\\cf1\\up12 big}");
    RichTextBox fresh;
    fresh.setTextRtf(text);
    for (const bool typingFormat : {false, true}) {
        RichTextBox used;
        used.setTextRtf(formatted);
        used.moveCursor(QTextCursor::End);
        if (typingFormat) {
            used.setSelFontName(QStringLiteral("Times New Roman"));
            used.setSelFontSize(25);
            used.setSelCharOffset(-60);
        }
        used.setTextRtf(text);
        QVERIFY(shownFormats(used.document()) == shownFormats(fresh.document()));
        QCOMPARE(used.textRtf(), fresh.textRtf());
        QCOMPARE(used.text(), fresh.text());
        for (RichTextBox *box : {&used, &fresh}) {
            box->show();
            box->moveCursor(QTextCursor::End);
            QTest::keyClicks(box, QStringLiteral("z"));
        }
        QVERIFY(shownFormats(used.document()) == shownFormats(fresh.document()));
        QCOMPARE(used.textRtf(), fresh.textRtf());
        fresh.setTextRtf(text);
    }
}

void TestRichTextBox::manyRunsAreShownHeadFirst_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("a key first") << false << 3;
    QTest::newRow("a click first") << true << 3;
    QTest::newRow("a key first, paragraphs beyond the bound") << false << 20'000;
}

// A text whose format changes every character or two is shown by its head at once; the first key or click reads
// the rest, and every edit after meets the whole text: the save holds the text with exactly the edits made.
void TestRichTextBox::manyRunsAreShownHeadFirst()
{
    QFETCH(bool, byClick);
    QFETCH(int, paragraphs);
    const QString rtf = TestSupport::manyRunsRtf(30'000, paragraphs);
    const QString whole = rtfToPlainText(rtf);
    RichTextBox box;
    box.resize(420, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setTextRtf(rtf);
    QVERIFY(box.readingRest());
    QVERIFY(box.document()->characterCount() < whole.size() / 4);
    QVERIFY(charactersInLines(box) > 0);
    if (byClick) {
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(2, 5));
        QVERIFY(!box.readingRest());
        QCOMPARE(box.textCursor().position(), 0);
        QTest::keyClicks(&box, QStringLiteral("xy"));
        QCOMPARE(box.text(), QStringLiteral("xy") + whole);
    } else {
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(!box.readingRest());
        QTest::keyClicks(&box, QStringLiteral("xy"));
        QCOMPARE(box.text(), whole + QStringLiteral("xy"));
    }
    // Every run as it was read, the two letters typed aside.
    std::vector<RunFont> saved = heldFonts(box.textRtf());
    saved.erase(byClick ? saved.begin() : saved.end() - 2, byClick ? saved.begin() + 2 : saved.end());
    QVERIFY(saved == heldFonts(rtf));
    QVERIFY(box.document()->blockCount() <= RichTextBox::MaxParagraphs);
    EditScript script(box, byClick ? 2 : 1, 0);
    for (int i = 0; i < 30; ++i) {
        QString what;
        QVERIFY2(script.step(what), qPrintable(QStringLiteral("edit %1: %2").arg(i).arg(what)));
    }
    QCOMPARE(rtfToPlainText(box.textRtf()), script.model());
}

// What is read after the head never lands in a box given another text since, nor in one that is gone; read to its
// end on the event loop, it shows and saves as a new box does.
void TestRichTextBox::aTextSetWhileTheRestIsReadReplacesIt()
{
    const QString rtf = TestSupport::manyRunsRtf();
    RichTextBox box;
    box.resize(420, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    for (const QString &next : {TestSupport::FormattedRtf, QStringLiteral("第二题只有普通文字")}) {
        box.setTextRtf(rtf);
        QVERIFY(box.readingRest());
        box.setTextRtf(next);
        QVERIFY(!box.readingRest());
        QTest::qWait(300);
        QCOMPARE(TestSupport::unlikeANewBox(&box, next), QString());
    }
    {
        auto *gone = new RichTextBox;
        gone->setTextRtf(rtf);
        QVERIFY(gone->readingRest());
        delete gone;
        QTest::qWait(50);
    }
    box.setTextRtf(rtf);
    QVERIFY(QTest::qWaitFor([&box] { return !box.readingRest(); }, 60'000));
    QVERIFY(laidOut(box));
    QCOMPARE(TestSupport::unlikeANewBox(&box, rtf), QString());
}

// Scrolled within the head, the view shows the same text when the rest takes its place.
void TestRichTextBox::theViewStaysWhereItWasWhenTheRestArrives()
{
    RichTextBox box;
    box.resize(420, 300);
    box.setDisplayMode(true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setTextRtf(TestSupport::manyRunsRtf(30'000, 1));
    QVERIFY(box.readingRest());
    const QPoint middle = box.viewport()->rect().center();
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(middle, box.viewport()->mapToGlobal(middle), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
    }
    QVERIFY(box.readingRest());
    const int value = box.verticalScrollBar()->value();
    QVERIFY(value > 0);
    const int top = box.cursorForPosition(QPoint(2, 2)).position();
    QVERIFY(QTest::qWaitFor([&box] { return !box.readingRest(); }, 60'000));
    QCOMPARE(box.cursorForPosition(QPoint(2, 2)).position(), top);
    QVERIFY(std::abs(box.verticalScrollBar()->value() - value) <= 2);
}

void TestRichTextBox::enterOnAnEmptyLineAddsAParagraph_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::newRow("read from RTF") << QStringLiteral("{\\rtf1\\ansi a\\par\\par b}");
    QTest::newRow("centred") << QStringLiteral("{\\rtf1\\ansi a\\par\\qc\\par b}");
    RichTextBox writer;
    writer.setText(QStringLiteral("a\n\nb"));
    QTest::newRow("as the box writes it") << writer.textRtf();
}

// Enter on the empty line of a text read from RTF adds a paragraph at once (Qt's Enter on an empty paragraph of a
// format of its own first only cleared that format), and the new line keeps the empty line's format.
void TestRichTextBox::enterOnAnEmptyLineAddsAParagraph()
{
    QFETCH(QString, rtf);
    RichTextBox box;
    box.resize(300, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setTextRtf(rtf);
    const QTextBlock empty = box.document()->findBlockByNumber(1);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.cursorRect(QTextCursor(empty)).center());
    QCOMPARE(box.selStart(), 3);
    const QString saved = box.textRtf();
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.text(), QStringLiteral("a\r\n\r\n\r\nb"));
    QCOMPARE(box.document()->findBlockByNumber(2).blockFormat().alignment(), empty.blockFormat().alignment());
    QCOMPARE(box.document()->findBlockByNumber(2).charFormat(), empty.charFormat());
    QTest::keyClicks(&box, QStringLiteral("c"));
    QCOMPARE(box.text(), QStringLiteral("a\r\n\r\nc\r\nb"));
    box.undo();
    box.undo();
    QCOMPARE(box.textRtf(), saved);
}

void TestRichTextBox::editsKeepTheIsolatesTheBoxDoesNotShow_data()
{
    QTest::addColumn<int>("at"); // where the caret goes: 0 before the first space that carries hidden isolates, 2
                                 // before the "1" after them
    // 0 Delete, 1 a key, 2 cut, 3 the input method, 4 the context menu's Cut, 5 its Delete, each over Shift+Right; 6
    // the input method replacing the character after the caret, 7 the same with nothing in its place
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("with");
    QTest::newRow("Delete before the carrier") << 0 << 0 << 1 << QString();
    QTest::newRow("a key over the carrier") << 0 << 1 << 1 << QStringLiteral("q");
    QTest::newRow("cut of the carrier") << 0 << 2 << 1 << QString();
    QTest::newRow("input method over the carrier") << 0 << 3 << 1 << QStringLiteral("中文");
    QTest::newRow("input method after the isolate") << 2 << 3 << 1 << QStringLiteral("中文");
    QTest::newRow("a key after the isolate") << 2 << 1 << 1 << QStringLiteral("q");
    QTest::newRow("the context menu's Cut of the carrier") << 0 << 4 << 1 << QString();
    QTest::newRow("the context menu's Delete of the carrier") << 0 << 5 << 1 << QString();
    QTest::newRow("the context menu's Cut after the isolate") << 2 << 4 << 1 << QString();
    QTest::newRow("input method replacing the carrier") << 0 << 6 << 1 << QStringLiteral("中文");
    QTest::newRow("input method replacing after the isolate") << 2 << 6 << 1 << QStringLiteral("中文");
    QTest::newRow("input method removing the carrier") << 0 << 7 << 1 << QString();
}

// Isolates the box does not show stand between their carrier and the character after it: an edit of either, by
// any path, leaves them there (the text saved is the original with exactly the edit made), and undo takes the edit
// back whole.
void TestRichTextBox::editsKeepTheIsolatesTheBoxDoesNotShow()
{
    QFETCH(int, at);
    QFETCH(int, edit);
    QFETCH(int, removed);
    QFETCH(QString, with);
    const QChar fsi(0x2068);
    const QString text = u'a' + (fsi + QStringLiteral("1") + QChar(0x2069) + u' ').repeated(3000);
    RichTextBox box;
    box.resize(400, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(text);
    const int shown = int(box.document()->toPlainText().count(fsi));
    QVERIFY(shown < 3000);
    const int carrier = 4 * shown; // the space before the first isolate not shown
    QCOMPARE(text.mid(carrier, 2), QString(u' ' + fsi));
    const int from = carrier + at;
    box.setSelStart(from);
    QCOMPARE(box.selStart(), from);
    if (edit == 0) {
        QTest::keyClick(&box, Qt::Key_Delete);
    } else if (edit >= 6) {
        QInputMethodEvent commit;
        commit.setCommitString(with, 0, removed);
        QApplication::sendEvent(&box, &commit);
    } else {
        QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(box.selText(), text.mid(from, removed));
        QCOMPARE(box.selLength(), removed);
        if (edit == 1) {
            QTest::keyClicks(&box, with);
        } else if (edit == 2 || edit == 4) {
            QApplication::clipboard()->clear();
            QString why;
            if (edit == 2)
                QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
            else
                QVERIFY2(chooseFromMenu(box, "edit-cut", why), qPrintable(why));
            QCOMPARE(QApplication::clipboard()->text(), text.mid(from, removed));
        } else if (edit == 5) {
            QString why;
            QVERIFY2(chooseFromMenu(box, "edit-delete", why), qPrintable(why));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(with);
            QApplication::sendEvent(&box, &commit);
        }
    }
    const QString edited = QString(text).replace(from, removed, with);
    QCOMPARE(box.text(), edited);
    QCOMPARE(rtfToPlainText(box.textRtf()), edited);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), text);
}

// A paste that meets the bound of clusters is one step of the undo history, and the steps before it stay.
void TestRichTextBox::aPasteTheBoundsMeetIsOneUndoStep()
{
    RichTextBox box;
    box.resize(300, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(QStringLiteral("abc"));
    box.setSelStart(3);
    QTest::keyClicks(&box, QStringLiteral("de"));
    const QString cluster = u'e' + QString(40, QChar(0x301));
    QApplication::clipboard()->setText(cluster);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("abcde") + cluster);
    QVERIFY(box.document()->toPlainText().size() < box.text().size()); // the bound met it
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("abcde"));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("abcde") + cluster);
}

void TestRichTextBox::deletingAClusterInSeveralFormatsIsOneUndoStep_data()
{
    QTest::addColumn<int>("at"); // where Delete is pressed
    QTest::addRow("at the cluster's start") << 3;
    QTest::addRow("after two of its marks") << 6;
}

// Delete takes the rest of a cluster whose characters are each in a format of their own (a letter and its marks) as one
// step of the undo history: undo gives it back whole, and redo takes it again.
void TestRichTextBox::deletingAClusterInSeveralFormatsIsOneUndoStep()
{
    QFETCH(int, at);
    const QString text = QStringLiteral("xy à́̂̃̄̅̆̇ z");
    RichTextBox box;
    box.show();
    box.setTextRtf(rtfInFormats(text, [](int i) { return i; }));
    QCOMPARE(box.text(), text);
    box.setSelStart(at);
    QTest::keyClick(&box, Qt::Key_Delete);
    const QString deleted = text.left(at) + text.mid(12);
    QCOMPARE(box.text(), deleted);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), text);
    QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(box.text(), deleted);
}

// The input method's commit leaves out what a paste leaves out, and makes the same paragraph breaks.
void TestRichTextBox::theInputMethodTakesWhatAPasteTakes()
{
    const QString given = QStringLiteral("a\u0007b\uFFFCc\uFDD0d\u2029e\rf\r\ng");
    for (const int maxLength : {0, 500}) {
        RichTextBox pasted, committed;
        for (RichTextBox *box : {&pasted, &committed}) {
            box->setMaxLength(maxLength);
            box->show();
            box->setText(QStringLiteral("xy"));
            box->setSelStart(1);
        }
        QApplication::clipboard()->setText(given);
        QTest::keyClick(&pasted, Qt::Key_V, Qt::ControlModifier);
        QInputMethodEvent commit;
        commit.setCommitString(given);
        QApplication::sendEvent(&committed, &commit);
        QCOMPARE(pasted.text(), QStringLiteral("xabcd\r\ne\r\nf\r\ngy"));
        QCOMPARE(committed.text(), pasted.text());
        QCOMPARE(rtfToPlainText(committed.textRtf()), committed.text());
    }
}

// A new width at which the view stops at the end of the text, and the width before it again: the text that was at the
// top of the view is there again, as it was (the view is left alone in between).
void TestRichTextBox::aWidthThatStopsTheViewAtTheEndAndBackKeepsTheView()
{
    RichTextBox box;
    box.resize(560, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(QStringLiteral("word ").repeated(3000));
    const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
    QVERIFY(QTest::qWaitFor([layout] { return layout->complete(); }, 60'000));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QScrollBar *bar = box.verticalScrollBar();
    QVERIFY(bar->value() > 0);
    const int top = box.cursorForPosition(QPoint(0, 0)).position();
    const int value = bar->value();
    const int caret = box.textCursor().position();
    box.resize(760, 300);
    QVERIFY(QTest::qWaitFor([layout] { return layout->complete(); }, 60'000));
    QCOMPARE(bar->value(), bar->maximum()); // stopped at the end
    box.resize(560, 300);
    QVERIFY(QTest::qWaitFor([layout] { return layout->complete(); }, 60'000));
    QCOMPARE(box.cursorForPosition(QPoint(0, 0)).position(), top);
    QCOMPARE(bar->value(), value);
    QCOMPARE(box.textCursor().position(), caret);
}

void TestRichTextBox::hiddenCharactersSaveInTheirOwnFormats_data()
{
    QTest::addColumn<QString>("rtf");
    for (const auto &[name, text] : textsWithHiddenCharacters()) {
        QTest::addRow("%s, each character in a format of its own", name) << rtfInFormats(text, [](int i) { return i; });
        QTest::addRow("%s, runs of three", name) << rtfInFormats(text, [](int i) { return i / 3; });
    }
}

// Characters the box does not show are saved in the formats they were read with, whatever their carrier's, and a copy
// of the whole text carries them so into another box.
void TestRichTextBox::hiddenCharactersSaveInTheirOwnFormats()
{
    QFETCH(QString, rtf);
    const FormattedText given = formattedText(rtf);
    RichTextBox box;
    box.resize(420, 200);
    box.show();
    box.setTextRtf(rtf);
    QVERIFY(box.document()->characterCount() - 1 < given.text.size()); // some are hidden
    QCOMPARE(box.text(), given.text);
    const QString saved = formattedText(box.textRtf()).difference(given);
    QVERIFY2(saved.isEmpty(), qPrintable(saved));
    box.selectAll();
    box.copy();
    RichTextBox other;
    other.paste();
    const QString pasted = formattedText(other.textRtf()).difference(given);
    QVERIFY2(pasted.isEmpty(), qPrintable(pasted));
}

void TestRichTextBox::editsKeepTheFormatsOfHiddenCharacters_data()
{
    QTest::addColumn<QString>("rtf");
    QTest::addColumn<quint32>("seed");
    for (const auto &[name, text] : textsWithHiddenCharacters()) {
        // A short text many times, so that edits keep meeting hidden characters.
        const QString edited = text.size() < 1000 ? (text + u' ').repeated(12) : text;
        for (const quint32 seed : {1u, 2u})
            QTest::addRow("%s, seed %u", name, seed) << rtfInFormats(edited, [](int i) { return i; }) << seed;
    }
}

// Random edits by keys, the input method, cut, copy, paste, drop, undo and redo (by keys and by the context menu), text
// the program puts in at a length set from the caret, and format changes of a selection leave every character in the
// format it had, hidden or not, but where the edit applies to it: a format change to
// what the selection covers (a letter's hidden marks with it, the isolates hidden after a character when the
// selection goes on past them), a paste in the formats copied.
void TestRichTextBox::editsKeepTheFormatsOfHiddenCharacters()
{
    QFETCH(QString, rtf);
    QFETCH(quint32, seed);
    RichTextBox box;
    box.resize(420, 300);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setTextRtf(rtf);
    FormatEditScript script(box, formattedText(rtf), seed);
    for (int i = 0; i < 60; ++i) {
        QString what;
        const bool held = script.step(what);
        QVERIFY2(held, qPrintable(QStringLiteral("edit %1: %2").arg(i).arg(what)));
    }
    int hidden = 0; // characters still hidden after the edits
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next()) {
        for (const auto &[after, text] : RtfFormat::hiddenTexts(b))
            hidden += int(text.size());
    }
    QVERIFY(hidden > 0);
}

// A selection that covers a letter covers the marks hidden on it: its properties are theirs too, and a format set on
// it is set on them.
void TestRichTextBox::selectionPropertiesAndFormatsMeetHiddenMarks()
{
    // "x" and a letter with 40 marks (\u769 is U+0301), bold but for the last 8, which the box does not show.
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\f0\\fs24\\b xa") +
                        QStringLiteral("\\u769?").repeated(32) + QStringLiteral("}{\\f0\\fs24 ") +
                        QStringLiteral("\\u769?").repeated(8) + QStringLiteral("}}");
    RichTextBox box;
    box.show();
    box.setTextRtf(rtf);
    QCOMPARE(box.document()->characterCount() - 1, 1 + RichTextBox::MaxClusterCodePoints);
    select(box, 0, 1);
    QCOMPARE(box.selBold(), std::optional<bool>(true));
    select(box, 0, box.plainLength());
    QCOMPARE(box.selBold(), std::nullopt);
    select(box, 1, box.plainLength() - 1);
    box.setSelBold(true);
    QCOMPARE(box.selBold(), std::optional<bool>(true));
    const FormattedText saved = formattedText(box.textRtf());
    QVERIFY(std::all_of(saved.formats.begin(), saved.formats.end(), [](const WrittenFormat &f) { return f.bold; }));
    // Undone, the marks are as they were read.
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(formattedText(box.textRtf()) == formattedText(rtf));
}

void TestRichTextBox::whatIsPutInOverACarrierGoesBeforeItsIsolates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marks");    // the carrier's hidden text begins with marks of its cluster
    QTest::addColumn<bool>("isolates"); // it holds isolates
    QTest::addColumn<int>("at");        // 0 over the two clusters up to the carrier, 1 at the caret after its isolates
    // How text goes in: 0 keys, 1 the input method's preedit and commit, 2 its commit, 3 Ctrl+V, 4 setSelText, 5 the
    // context menu's paste.
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("keys"); // "\b" Backspace, "\r" Enter
    QTest::addColumn<int>("thenHow");  // how `more` goes in after `keys` (-1: nothing more)
    QTest::addColumn<QString>("more");
    const QChar fsi(0x2068), pdi(0x2069);
    const QString isolates = (fsi + QStringLiteral("1") + pdi + u' ').repeated(3000);
    const QString cluster = u'e' + QString(40, QChar(0x301));
    const QString marks = QStringLiteral("\u0300\u0302");
    const std::tuple<const char *, QString, bool, bool> texts[] = {
        {"isolates", u'a' + isolates, false, true},
        {"marks and isolates", isolates + cluster + fsi + QStringLiteral("2") + pdi + QStringLiteral(" end"), true,
         true},
        {"marks", QStringLiteral("x ") + cluster + QStringLiteral(" y"), true, false},
    };
    const std::tuple<const char *, int, int, QString, int, QString> edits[] = {
        {"keys", 0, 0, QStringLiteral("abc"), -1, QString()},
        {"keys, one taken back", 0, 0, QStringLiteral("abd\bc"), -1, QString()},
        {"keys across a paragraph break", 0, 0, QStringLiteral("ab\rc"), -1, QString()},
        {"input method after its preedit", 0, 1, QStringLiteral("abc"), -1, QString()},
        {"input method", 0, 2, QStringLiteral("abc"), -1, QString()},
        {"paste", 0, 3, QStringLiteral("abc"), -1, QString()},
        {"setSelText", 0, 4, QStringLiteral("abc"), -1, QString()},
        {"keys, then setSelText", 0, 0, QStringLiteral("ab"), 4, QStringLiteral("cd")},
        {"paste from the context menu", 0, 5, QStringLiteral("abc"), -1, QString()},
        {"keys, then a paste from the context menu", 0, 0, QStringLiteral("ab"), 5, QStringLiteral("cd")},
        {"input method after its preedit, then a paste from the context menu", 0, 1, QStringLiteral("ab"), 5,
         QStringLiteral("c")},
        {"keys, then marks by keys", 0, 0, QStringLiteral("ab"), 0, marks},
        {"a paste, then marks pasted", 0, 3, QStringLiteral("ab"), 3, marks},
        {"keys after the isolates", 1, 0, QStringLiteral("abc"), -1, QString()},
        {"marks by keys after the isolates", 1, 0, marks, -1, QString()},
        {"marks by the input method after the isolates", 1, 2, marks, -1, QString()},
        {"marks pasted after the isolates", 1, 3, marks, -1, QString()},
        {"many marks pasted after the isolates", 1, 3, QString(40, QChar(0x300)), -1, QString()},
        {"marks by setSelText after the isolates", 1, 4, marks, -1, QString()},
        {"marks pasted from the context menu after the isolates", 1, 5, marks, -1, QString()},
        {"a mark and letters pasted after the isolates", 1, 3, QStringLiteral("\u0300bc"), -1, QString()},
    };
    for (const auto &[name, text, marks, isolates] : texts) {
        for (const auto &[edit, at, how, keys, thenHow, more] : edits)
            QTest::addRow("%s, %s", name, edit) << text << marks << isolates << at << how << keys << thenHow << more;
    }
}

// A selection that ends with a carrier ends before the isolates hidden after it (a cluster's hidden marks go with it):
// what is put in its place, however many characters and in however many events, goes before them, and so does what is
// put in next at the caret, which stands before them (selStart says so, and a length set there counts them). Marks put
// in at a caret after them join the carrier's cluster, before them; the rest goes after them. The text saved is the
// original with exactly the edit made, and undo and redo give back the texts before and after it.
void TestRichTextBox::whatIsPutInOverACarrierGoesBeforeItsIsolates()
{
    QFETCH(QString, text);
    QFETCH(bool, marks);
    QFETCH(bool, isolates);
    QFETCH(int, at);
    QFETCH(int, how);
    QFETCH(QString, keys);
    QFETCH(int, thenHow);
    QFETCH(QString, more);
    RichTextBox box;
    box.resize(400, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(text);
    // The plain position after the first carrier of such hidden text, before its isolates (one paragraph), and how
    // many isolates it hides.
    int end = -1;
    int hidden = 0;
    int hiddenBefore = 0;
    for (const auto &[after, carried] : RtfFormat::hiddenTexts(box.document()->begin())) {
        const qsizetype own = RtfFormat::carrierPartLength(carried);
        if ((own > 0) == marks && (own < carried.size()) == isolates) {
            end = after + hiddenBefore + int(own);
            hidden = int(carried.size() - own);
            break;
        }
        hiddenBefore += int(carried.size());
    }
    QVERIFY(end > 0);
    int start = end;
    if (at == 0) {
        box.setSelStart(end);
        QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
        start = box.selStart();
        QCOMPARE(start + box.selLength(), end);
        QCOMPARE(box.selText(), text.mid(start, end - start));
    } else {
        box.setSelStart(end + hidden);
        QCOMPARE(box.selStart(), end + hidden);
    }
    // The text with `with` put in: over the selection, or at the caret after the isolates, the marks it begins with
    // before them. The caret stands after it, before the isolates (`ahead` of them) where it was put in over the
    // selection.
    const auto edited = [&](const QString &with) {
        if (at == 0)
            return text.left(start) + with + text.mid(end);
        qsizetype lead = 0;
        while (lead < with.size() && with[lead].isMark())
            ++lead;
        return text.left(end) + with.left(lead) + text.mid(end, hidden) + with.mid(lead) + text.mid(end + hidden);
    };
    const int ahead = at == 0 ? hidden : 0;
    const auto caretAfter = [&](const QString &with) { return int(at == 0 ? start : end + hidden) + int(with.size()); };
    QStringList states = {text};
    QString typed;
    const auto putIn = [&](int by, const QString &what) {
        if (by == 0) {
            for (const QChar key : what) {
                if (key == u'\b') {
                    QTest::keyClick(&box, Qt::Key_Backspace);
                    typed.chop(1);
                } else if (key == u'\r') {
                    QTest::keyClick(&box, Qt::Key_Return);
                    typed += QStringLiteral("\r\n");
                } else {
                    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(key), Qt::NoModifier);
                    typed += key;
                }
                states << edited(typed);
                QCOMPARE(box.text(), states.last());
                QCOMPARE(box.selStart(), caretAfter(typed));
            }
            return;
        }
        if (by == 1) {
            for (const QString &preedit : {what.left(1), what.left(2)}) {
                QInputMethodEvent e(preedit, {});
                QApplication::sendEvent(&box, &e);
            }
            states << edited(typed);
            QCOMPARE(box.text(), states.last());
        }
        if (by == 1 || by == 2) {
            QInputMethodEvent commit;
            commit.setCommitString(what);
            QApplication::sendEvent(&box, &commit);
        } else if (by == 3) {
            QApplication::clipboard()->setText(what);
            QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        } else if (by == 4) {
            box.setSelText(what);
        } else {
            QApplication::clipboard()->setText(what);
            QString why;
            QVERIFY2(chooseFromMenu(box, "edit-paste", why), qPrintable(why));
        }
        typed += what;
        states << edited(typed);
        QCOMPARE(box.text(), states.last());
        QCOMPARE(box.selStart(), caretAfter(typed));
    };
    putIn(how, keys);
    if (QTest::currentTestFailed())
        return;
    if (thenHow >= 0)
        putIn(thenHow, more);
    if (QTest::currentTestFailed())
        return;
    const QString done = states.last();
    QCOMPARE(box.text(), done);
    QCOMPARE(rtfToPlainText(box.textRtf()), done);
    // A length set at the caret counts the isolates that stand after it (hidden, the selection begins after them).
    const int caret = caretAfter(typed);
    box.setSelLength(ahead + 1);
    QCOMPARE(box.selStart() + box.selLength(), caret + ahead + 1);
    QCOMPARE(box.selText(), done.mid(box.selStart(), box.selLength()));
    for (int i = 0; i < 12 && box.text() != text; ++i) {
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(states.contains(box.text()), qPrintable(QStringLiteral("undo %1").arg(i)));
    }
    QCOMPARE(box.text(), text);
    for (int i = 0; i < 12 && box.text() != done; ++i) {
        QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY2(states.contains(box.text()), qPrintable(QStringLiteral("redo %1").arg(i)));
    }
    QCOMPARE(box.text(), done);
    QCOMPARE(rtfToPlainText(box.textRtf()), done);
}

void TestRichTextBox::editsInAParagraphBeingLaidOut_data()
{
    QTest::addColumn<int>("at");       // the selection's end (plain), in the long paragraph after "x", a break
    QTest::addColumn<int>("length");   // and its length
    QTest::addColumn<int>("edit");     // 0 the input method's preedit and commit, 1 Enter, 2 a key, 3 Delete
    QTest::addColumn<QString>("with"); // what the edit puts in its place
    QTest::addRow("the input method's preedit and commit") << 43 << 1 << 0 << QStringLiteral("中");
    QTest::addRow("Enter") << 43 << 1 << 1 << QStringLiteral("\r\n");
    QTest::addRow("a key") << 43 << 1 << 2 << QStringLiteral("q");
    QTest::addRow("Delete") << 43 << 1 << 3 << QString();
    QTest::addRow("Enter over the break before it") << 5 << 4 << 1 << QStringLiteral("\r\n");
    QTest::addRow("Delete of the break before it") << 5 << 4 << 3 << QString();
}

// An edit of a selection in a paragraph whose lines are still being made (a long text just shown): the edit block the
// box makes around it changes the paragraph before the layout is told, which lays the paragraph out anew (Enter over a
// selection went on making lines in its cleared layout and crashed the box, as the input method's preedit did), and
// what was edited goes in place of the selection.
void TestRichTextBox::editsInAParagraphBeingLaidOut()
{
    QFETCH(int, at);
    QFETCH(int, length);
    QFETCH(int, edit);
    QFETCH(QString, with);
    const QString text = QStringLiteral("x\r\n") + QStringLiteral("word ").repeated(3000);
    RichTextBox box;
    box.resize(400, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(text);
    const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
    QVERIFY(!layout->complete());
    box.setSelStart(at - length);
    box.setSelLength(length);
    QCOMPARE(box.selText(), text.mid(at - length, length));
    if (edit == 0) {
        for (const QString &preedit : {QStringLiteral("z"), QStringLiteral("zh")}) {
            QInputMethodEvent e(preedit, {});
            QApplication::sendEvent(&box, &e);
        }
        QInputMethodEvent commit;
        commit.setCommitString(with);
        QApplication::sendEvent(&box, &commit);
    } else {
        QTest::keyClick(&box, edit == 1 ? Qt::Key_Return : edit == 2 ? Qt::Key_Q : Qt::Key_Delete);
    }
    QCOMPARE(box.text(), QString(text).replace(at - length, length, with));
    QVERIFY(QTest::qWaitFor([layout] { return layout->complete(); }, 60'000));
    QCOMPARE(charactersInLines(box), box.document()->characterCount()); // every character in a line
}
QTEST_MAIN(TestRichTextBox)
#include "tst_richtextbox.moc"
