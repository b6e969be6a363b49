#include "widgets/richtext/RtfFormat.h"

#include "widgets/richtext/TextBoundaries.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace RtfFormat {

int charOffsetTwips(const QTextCharFormat &format, qreal defaultPointSize)
{
    if (format.hasProperty(CharOffsetProperty))
        return format.intProperty(CharOffsetProperty);
    const qreal pt = format.fontPointSize() > 0 ? format.fontPointSize() : defaultPointSize;
    const int third = int(std::nearbyint(pt * 20.0 / 3.0));
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript: return third;
    case QTextCharFormat::AlignSubScript: return -third;
    default: return 0;
    }
}

void setCharOffsetTwips(QTextCharFormat &format, int twips, qreal pointSize)
{
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    if (twips == 0) {
        // A merge must be able to clear an offset, so 0 is stored rather than removed.
        format.setProperty(CharOffsetProperty, 0);
        format.setProperty(QTextFormat::TextBaselineOffset, 0.0);
        return;
    }
    format.setProperty(CharOffsetProperty, twips);
    refreshOffset(format, pointSize);
}

void refreshOffset(QTextCharFormat &format, qreal pointSize)
{
    if (!format.hasProperty(CharOffsetProperty))
        return;
    const int twips = format.intProperty(CharOffsetProperty);
    if (pointSize <= 0)
        pointSize = 12;
    // Qt's AlignSuperScript would shrink the glyphs a second time; a baseline offset moves them only.
    // Qt takes the offset in percent of the font height, which is about 1.15 times the point size.
    format.setProperty(QTextFormat::TextBaselineOffset, twips / 20.0 / (pointSize * 1.15) * 100.0);
}

std::vector<std::pair<int, QString>> hiddenTexts(const QTextBlock &block)
{
    std::vector<std::pair<int, QString>> out;
    FormatMemo seen; // 0: without hidden text, else 1 + its place in `texts`
    std::vector<QString> texts;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int index = f.charFormatIndex();
        int state = seen.find(index);
        if (state < 0) {
            QString text = f.charFormat().stringProperty(HiddenTextProperty);
            state = 0;
            if (!text.isEmpty()) {
                texts.push_back(std::move(text));
                state = int(texts.size());
            }
            seen.keep(index, state);
        }
        if (state == 0)
            continue;
        const QString &hidden = texts[size_t(state - 1)];
        const QString t = f.text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
                ++i; // after the whole code point
            out.emplace_back(f.position() - block.position() + int(i) + 1, hidden);
        }
    }
    return out;
}

QString plainText(const QTextDocument *doc)
{
    return plainText(doc, 0, doc->characterCount());
}

QString plainText(const QTextDocument *doc, int from, int to)
{
    QString out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const QString t = b.text();
        const auto hidden = hiddenTexts(b);
        auto h = hidden.begin();
        const int start = std::max(0, from - b.position());
        const int end = std::min<int>(int(t.size()), to - b.position());
        while (h != hidden.end() && h->first <= start)
            ++h;
        for (int i = start; i < end; ++i) {
            if (t[i] == QChar::LineSeparator)
                out += QLatin1String("\r\n");
            else
                out += t[i];
            if (h != hidden.end() && h->first == i + 1) {
                const QString &text = (h++)->second;
                // The isolates hidden where the range ends stand after it, unless nothing follows them.
                const bool last = i + 1 == t.size() && !b.next().isValid();
                out += b.position() + i + 1 == to && !last ? QStringView(text).left(carrierPartLength(text))
                                                           : QStringView(text);
            }
        }
        if (b.position() + t.size() < to && b.next().isValid())
            out += QLatin1String("\r\n"); // the paragraph break
    }
    return out;
}

qsizetype carrierPartLength(const QString &hidden)
{
    const qsizetype isolates = hidden.indexOf(FirstStrongIsolate);
    return isolates < 0 ? hidden.size() : isolates;
}

QTextCharFormat ownFormat(QTextCharFormat format)
{
    for (const int property : {HiddenTextProperty, HiddenFormatsProperty, BreakAsLineProperty}) {
        if (format.hasProperty(property)) // a format without it stays shared
            format.clearProperty(property);
    }
    return format;
}

HiddenRuns hiddenRuns(const QTextCharFormat &carrier)
{
    if (carrier.hasProperty(HiddenFormatsProperty))
        return carrier.property(HiddenFormatsProperty).value<HiddenRuns>();
    const qsizetype length = carrier.stringProperty(HiddenTextProperty).size();
    if (length == 0)
        return {};
    return {HiddenRun{length, ownFormat(carrier)}};
}

void setHidden(QTextCharFormat &carrier, const QString &text, const HiddenRuns &runs)
{
    if (text.isEmpty()) {
        carrier.clearProperty(HiddenTextProperty);
        carrier.clearProperty(HiddenFormatsProperty);
        return;
    }
    carrier.setProperty(HiddenTextProperty, text);
    const QTextCharFormat own = ownFormat(carrier);
    if (std::all_of(runs.cbegin(), runs.cend(), [&own](const HiddenRun &r) { return r.format == own; }))
        carrier.clearProperty(HiddenFormatsProperty);
    else
        carrier.setProperty(HiddenFormatsProperty, QVariant::fromValue(runs));
}

void removeHidden(QTextCharFormat &carrier, qsizetype from, qsizetype length)
{
    const QString hidden = carrier.stringProperty(HiddenTextProperty);
    const HiddenRuns runs = hiddenRuns(carrier);
    HiddenRuns left = midRuns(runs, 0, from);
    appendRuns(left, midRuns(runs, from + length));
    setHidden(carrier, hidden.left(from) + hidden.mid(from + length), left);
}

void appendRun(HiddenRuns &runs, qsizetype length, const QTextCharFormat &format)
{
    if (length <= 0)
        return;
    if (!runs.isEmpty() && runs.back().format == format)
        runs.back().length += length;
    else
        runs.append(HiddenRun{length, format});
}

void appendRuns(HiddenRuns &runs, const HiddenRuns &more)
{
    for (const HiddenRun &r : more)
        appendRun(runs, r.length, r.format);
}

HiddenRuns midRuns(const HiddenRuns &runs, qsizetype from, qsizetype length)
{
    HiddenRuns out;
    qsizetype at = 0;
    for (const HiddenRun &r : runs) {
        const qsizetype start = std::max(from, at);
        const qsizetype end = length < 0 ? at + r.length : std::min(at + r.length, from + length);
        appendRun(out, end - start, r.format);
        at += r.length;
    }
    return out;
}

namespace {

// The changes of a bound, as one edit. A document with an undo history (a box the user has edited) keeps it: the
// changes join the edit block of the edit that called the bound, a paste's or a key's, and are undone with it. A
// document without one (a text just read or set) takes them outside the history, which would otherwise hold them
// (a text of many runs: as much again as the text); turning its undo off and on again clears nothing there.
struct BoundEdit {
    explicit BoundEdit(QTextDocument *doc)
        : doc(doc), outside(doc->isUndoRedoEnabled() && !doc->isUndoAvailable() && !doc->isRedoAvailable())
    {
        if (outside)
            doc->setUndoRedoEnabled(false);
        cursor = QTextCursor(doc);
        cursor.beginEditBlock();
    }
    ~BoundEdit()
    {
        cursor.endEditBlock();
        if (outside)
            doc->setUndoRedoEnabled(true);
    }
    BoundEdit(const BoundEdit &) = delete;
    BoundEdit &operator=(const BoundEdit &) = delete;
    QTextDocument *doc;
    bool outside;
    QTextCursor cursor;
};

// Characters of a block's text left out of what is shown, with the hidden text of their own in its place; the
// carrier is the shown character before them.
struct Cut {
    int carrier, keep, end; // the carrier's first position, the end of what is shown and of what is cut
    QString rest;           // what is cut, with hidden text of its own in its place
    HiddenRuns runs;        // the formats of `rest`: none where all is in the carrier's format
};

// The formats of a block's characters, asked for from its start on.
class FormatsAlong {
public:
    explicit FormatsAlong(const QTextBlock &block) : it_(block.begin()), base_(block.position()) { load(); }
    // Goes on to the fragment that holds the block's character at `at`; false past the block's end.
    bool moveTo(qsizetype at)
    {
        while (!it_.atEnd() && end_ <= at) {
            ++it_;
            load();
        }
        return !it_.atEnd();
    }
    // The fragment's end in the block, its format index and the fragment.
    qsizetype end() const { return end_; }
    int formatIndex() const { return index_; }
    QTextFragment fragment() const { return it_.fragment(); }

private:
    void load()
    {
        if (it_.atEnd())
            return;
        const QTextFragment f = it_.fragment();
        end_ = f.position() + f.length() - base_;
        index_ = f.charFormatIndex();
    }
    QTextBlock::iterator it_;
    int base_;
    qsizetype end_ = 0;
    int index_ = -1;
};

// The formats of what a cut takes, from the carrier's on: none while all is in the carrier's format (most cuts: a
// comparison of format indexes), else runs that cover it.
class CutFormats {
public:
    CutFormats(FormatsAlong &formats, qsizetype carrier) : formats_(formats)
    {
        if (formats.moveTo(carrier)) {
            carrier_ = formats.fragment();
            carrierIndex_ = formats.formatIndex();
        }
    }
    // The characters [from, to) of the block.
    void add(qsizetype from, qsizetype to)
    {
        while (from < to && formats_.moveTo(from)) {
            const qsizetype end = std::min(to, formats_.end());
            if (!own_ && formats_.formatIndex() == carrierIndex_) {
                same_ += end - from;
            } else {
                spill();
                appendRun(runs_, end - from, ownFormat(formats_.fragment().charFormat()));
            }
            from = end;
        }
    }
    // The hidden text of the block's character at `at`.
    void addHiddenOf(qsizetype at)
    {
        spill();
        if (formats_.moveTo(at))
            appendRuns(runs_, hiddenRuns(formats_.fragment().charFormat()));
    }
    // Empty where all is in the carrier's format.
    HiddenRuns take() { return std::move(runs_); }

private:
    void spill()
    {
        if (own_)
            return;
        own_ = true;
        appendRun(runs_, same_, ownFormat(carrier_.charFormat()));
    }
    FormatsAlong &formats_;
    QTextFragment carrier_;
    int carrierIndex_ = -1;
    qsizetype same_ = 0; // what is in the carrier's format so far
    bool own_ = false;   // the runs are kept
    HiddenRuns runs_;
};

// What is cut from [keep, end) of a block's text `t`, whose hidden texts are `hidden` (from `h` on), with the formats
// of what is cut in `formats`.
QString cutText(const QString &t, const std::vector<std::pair<int, QString>> &hidden,
                std::vector<std::pair<int, QString>>::const_iterator &h, qsizetype keep, qsizetype end,
                CutFormats &formats)
{
    while (h != hidden.end() && h->first <= keep)
        ++h;
    QString rest;
    qsizetype from = keep;
    for (; h != hidden.end() && h->first <= end; ++h) {
        rest += QStringView(t).mid(from, h->first - from);
        formats.add(from, h->first);
        rest += h->second;
        formats.addHiddenOf(h->first - 1);
        from = h->first;
    }
    rest += QStringView(t).mid(from, end - from);
    formats.add(from, end);
    return rest;
}

void applyCuts(QTextDocument *doc, const std::vector<Cut> &cuts)
{
    if (cuts.empty())
        return;
    BoundEdit edit(doc);
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        QTextCursor c(doc);
        c.setPosition(cut->carrier);
        c.setPosition(cut->keep, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        if (cut->runs.isEmpty() && !f.hasProperty(HiddenFormatsProperty)) { // all in the carrier's format
            f.setProperty(HiddenTextProperty, f.stringProperty(HiddenTextProperty) + cut->rest);
        } else {
            HiddenRuns runs = hiddenRuns(f);
            appendRuns(runs, cut->runs.isEmpty() ? HiddenRuns{HiddenRun{cut->rest.size(), ownFormat(f)}} : cut->runs);
            setHidden(f, f.stringProperty(HiddenTextProperty) + cut->rest, runs);
        }
        c.setCharFormat(f);
        c.setPosition(cut->keep);
        c.setPosition(cut->end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

} // namespace

void boundClusters(QTextDocument *doc, int maxCodePoints)
{
    std::vector<Cut> cuts;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        if (t.size() <= maxCodePoints)
            continue;
        const auto hidden = hiddenTexts(b);
        auto h = hidden.cbegin();
        FormatsAlong formats(b);
        qsizetype last = 0;
        TextBoundaries::forEach(QTextBoundaryFinder::Grapheme, t, [&](qsizetype at) {
            const qsizetype from = std::exchange(last, at);
            if (at - from <= maxCodePoints)
                return;
            qsizetype keep = from;
            qsizetype carrier = from;
            for (int points = 0; keep < at && points < maxCodePoints; ++points) {
                carrier = keep;
                keep += t[keep].isHighSurrogate() && keep + 1 < at && t[keep + 1].isLowSurrogate() ? 2 : 1;
            }
            if (keep == at)
                return;
            CutFormats cutFormats(formats, carrier);
            const QString rest = cutText(t, hidden, h, keep, at, cutFormats);
            cuts.push_back({b.position() + int(carrier), b.position() + int(keep), b.position() + int(at), rest,
                            cutFormats.take()});
        });
    }
    applyCuts(doc, cuts);
}

namespace {

// How far Qt's bidi analysis reads after a first-strong isolate at `at` to find its direction: up to the first
// strong character outside further isolates, or the end (it does not stop at the isolate's end). At most `limit`.
qsizetype isolateScan(const QString &t, qsizetype at, qsizetype limit)
{
    int level = 0;
    qsizetype i = at + 1;
    while (i < t.size() && i - at <= limit) {
        char32_t c = t[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < t.size() && t[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(t[i], t[i + 1]), ++i;
        ++i;
        switch (QChar::direction(c)) {
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI: ++level; break;
        case QChar::DirPDI:
            if (level > 0)
                --level;
            break;
        case QChar::DirL:
        case QChar::DirR:
        case QChar::DirAL:
            if (level == 0)
                return i - at;
            break;
        default: break;
        }
    }
    return i - at;
}

} // namespace

void boundIsolates(QTextDocument *doc, qsizetype maxRead)
{
    std::vector<Cut> cuts;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        if (!t.contains(FirstStrongIsolate))
            continue;
        const auto hidden = hiddenTexts(b);
        auto h = hidden.cbegin();
        FormatsAlong formats(b);
        qsizetype read = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] != FirstStrongIsolate)
                continue;
            if (read <= maxRead || i == 0) {
                read += isolateScan(t, i, maxRead - read + 1);
                continue;
            }
            qsizetype end = i + 1;
            while (end < t.size() && t[end] == FirstStrongIsolate)
                ++end;
            const qsizetype carrier = i >= 2 && t[i - 1].isLowSurrogate() && t[i - 2].isHighSurrogate() ? i - 2 : i - 1;
            CutFormats cutFormats(formats, carrier);
            const QString rest = cutText(t, hidden, h, i, end, cutFormats);
            cuts.push_back(
                {b.position() + int(carrier), b.position() + int(i), b.position() + int(end), rest, cutFormats.take()});
            i = end - 1;
        }
    }
    applyCuts(doc, cuts);
}

MergedParagraphs::MergedParagraphs(const QTextBlock &block) : emptyLine_(block.length() <= 1)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        add(it.fragment().text(), it.fragment().charFormat());
}

void MergedParagraphs::append(QStringView text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    if (!runs_.empty() && runs_.back().format == format)
        runs_.back().text += text;
    else
        runs_.push_back({text.toString(), format});
}

// The text takes the property of the breaks between its paragraphs, so that a run of one format stays one run with
// them (a run for each break would cost the layout an item and a format range each); a line break of its own
// (U+2028 without the property) stays one.
void MergedParagraphs::add(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    emptyLine_ = false;
    QTextCharFormat tail = format;
    tail.setProperty(BreakAsLineProperty, true);
    QTextCharFormat line = format;
    line.clearProperty(BreakAsLineProperty);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar::LineSeparator); at >= 0;
         from = at + 1, at = text.indexOf(QChar::LineSeparator, from)) {
        append(QStringView(text).mid(from, at - from), tail);
        append(QStringView(text).mid(at, 1), line);
    }
    append(QStringView(text).mid(from), tail);
}

void MergedParagraphs::addBreak(const QTextCharFormat &emptyLineFormat)
{
    // An empty line is as high as its break; after text, the break changes no font of the line.
    QTextCharFormat f = emptyLine_ || runs_.empty() ? emptyLineFormat : runs_.back().format;
    f.clearProperty(HiddenTextProperty);
    f.clearProperty(HiddenFormatsProperty);
    f.setProperty(BreakAsLineProperty, true);
    append(QString(QChar::LineSeparator), f);
    emptyLine_ = true;
}

void MergedParagraphs::replace(QTextDocument *doc, const QTextBlock &block) const
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    const QTextCharFormat blockCharFormat = block.charFormat();
    BoundEdit edit(doc);
    QTextCursor &c = edit.cursor;
    c.setPosition(block.position());
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setBlockFormat(blockFormat);
    c.setBlockCharFormat(blockCharFormat);
    for (const Run &r : runs_)
        c.insertText(r.text, r.format);
}

void boundParagraphs(QTextDocument *doc, int maxParagraphs)
{
    if (doc->blockCount() <= maxParagraphs)
        return;
    const QTextBlock last = doc->findBlockByNumber(std::max(1, maxParagraphs) - 1);
    MergedParagraphs merged(last);
    for (QTextBlock b = last.next(); b.isValid(); b = b.next()) {
        merged.addBreak(b.previous().charFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            merged.add(it.fragment().text(), it.fragment().charFormat());
    }
    merged.replace(doc, last);
}

qsizetype boundedParagraphsEnd(const QString &text, int maxParagraphs)
{
    qsizetype start = 0;
    for (int n = 1; n < std::max(1, maxParagraphs) && start >= 0; ++n) {
        start = text.indexOf(u'\n', start);
        if (start >= 0)
            ++start;
    }
    return start < 0 ? text.size() : start;
}

void appendBoundedParagraphs(QTextDocument *doc, const QString &text, qsizetype from)
{
    if (from >= text.size())
        return;
    const QTextBlock last = doc->lastBlock();
    MergedParagraphs merged(last);
    const QTextCharFormat format = last.charFormat();
    for (qsizetype at = text.indexOf(u'\n', from);; at = text.indexOf(u'\n', from)) {
        merged.add(text.mid(from, (at < 0 ? text.size() : at) - from), format);
        if (at < 0)
            break;
        merged.addBreak(format);
        from = at + 1;
    }
    merged.replace(doc, last);
}

QString acceptedPlainText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x2029), u'\n');
    text.removeIf([](QChar c) { return c != u'\n' && isUnwanted(c.unicode()); });
    return text;
}

void dropUnwanted(QTextDocument *doc)
{
    std::vector<int> at;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (isUnwanted(t[i].unicode()))
                at.push_back(b.position() + int(i));
        }
    }
    for (auto p = at.rbegin(); p != at.rend(); ++p) {
        QTextCursor c(doc);
        c.setPosition(*p);
        c.setPosition(*p + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

qreal pointSize(const QTextCharFormat &format, const QTextDocument *doc)
{
    if (format.fontPointSize() > 0)
        return format.fontPointSize();
    const qreal pt = doc ? doc->defaultFont().pointSizeF() : -1;
    return pt > 0 ? pt : 12.0;
}

namespace {
qreal shownPointSize(const QTextCharFormat &format, const QTextDocument *doc)
{
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    return pointSize(format, doc);
}

struct Piece {
    int start, end;
    QTextCharFormat format;
    bool merge = false; // the format is merged into what the text has, rather than set
};

// Sets the formats of empty lines' blocks and of pieces of text in one edit, outside the undo history.
void applyFormats(QTextDocument *doc, const std::vector<std::pair<QTextBlock, QTextCharFormat>> &blocks,
                  const std::vector<Piece> &pieces)
{
    if (pieces.empty() && blocks.empty())
        return;
    BoundEdit edit(doc);
    for (const auto &[b, format] : blocks)
        QTextCursor(b).setBlockCharFormat(format);
    for (const Piece &p : pieces) {
        QTextCursor c(doc);
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        if (p.merge)
            c.mergeCharFormat(p.format);
        else
            c.setCharFormat(p.format);
    }
}

QTextCharFormat capped(QTextCharFormat format, qreal cap, const QTextDocument *doc)
{
    keepHeld(format, doc);
    format.clearProperty(QTextFormat::FontPixelSize);
    format.setFontPointSize(cap);
    refreshOffset(format, cap);
    return format;
}
} // namespace

void capPointSizes(QTextDocument *doc, qreal cap)
{
    // A paragraph's format is that of the paragraph break before it (the first one's is kept apart), so the text of
    // a paragraph and the break after it are one stretch of positions. What capping adds to a format (the size
    // held, the size shown, the offset's shift) is merged into it, and stretches that follow each other and take
    // the same addition are capped in one range: a text of many paragraphs costs a change or a few.
    std::vector<std::pair<QTextBlock, QTextCharFormat>> blocks;
    std::vector<Piece> pieces;
    // Whether a format is above the bound, by its index: a text whose format changes every character or two holds a
    // fragment for each run, in far fewer formats.
    QHash<int, bool> above;
    const QList<QTextFormat> formats = doc->allFormats();
    const auto isAbove = [&](int formatIndex) {
        auto known = above.constFind(formatIndex);
        if (known == above.cend())
            known = above.insert(formatIndex, shownPointSize(formats.at(formatIndex).toCharFormat(), doc) > cap);
        return *known;
    };
    const auto add = [&](int start, int end, int formatIndex) {
        const QTextCharFormat format = formats.at(formatIndex).toCharFormat();
        if (format.hasProperty(QTextFormat::FontPixelSize)) { // a merge cannot take the size in pixels away
            pieces.push_back({start, end, capped(format, cap, doc)});
            return;
        }
        QTextCharFormat whole = capped(format, cap, doc);
        QTextCharFormat added;
        for (const int property : {int(HeldFamilyProperty), int(HeldSizeProperty), int(QTextFormat::FontPointSize),
                                   int(QTextFormat::TextBaselineOffset)}) {
            if (whole.hasProperty(property) && whole.property(property) != format.property(property))
                added.setProperty(property, whole.property(property));
        }
        if (!pieces.empty() && pieces.back().merge && pieces.back().end == start && pieces.back().format == added)
            pieces.back().end = end;
        else
            pieces.push_back({start, end, added, true});
    };
    const QTextBlock first = doc->begin();
    if (shownPointSize(first.charFormat(), doc) > cap)
        blocks.emplace_back(first, capped(first.charFormat(), cap, doc));
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first && isAbove(b.charFormatIndex()))
            add(b.position() - 1, b.position(), b.charFormatIndex());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (isAbove(f.charFormatIndex()))
                add(f.position(), f.position() + f.length(), f.charFormatIndex());
        }
    }
    applyFormats(doc, blocks, pieces);
}

namespace {
// The scripts shown as boxes here (shownAsBoxes), found once: the fonts of a running program stay as they are.
struct BoxedScripts {
    std::array<bool, QChar::ScriptCount> boxed{};
    bool any = false;
    bool operator()(QChar::Script script) const { return size_t(script) < boxed.size() && boxed[size_t(script)]; }
};

const BoxedScripts &boxedScripts()
{
    static const BoxedScripts none;
    if (!qGuiApp)
        return none; // no fonts
    static const BoxedScripts scripts = [] {
        struct Shaped {
            QChar::Script script;
            QFontDatabase::WritingSystem system;
        };
        static constexpr Shaped shaped[] = {
            {QChar::Script_Syriac, QFontDatabase::Syriac},         {QChar::Script_Thaana, QFontDatabase::Thaana},
            {QChar::Script_Devanagari, QFontDatabase::Devanagari}, {QChar::Script_Bengali, QFontDatabase::Bengali},
            {QChar::Script_Gurmukhi, QFontDatabase::Gurmukhi},     {QChar::Script_Gujarati, QFontDatabase::Gujarati},
            {QChar::Script_Oriya, QFontDatabase::Oriya},           {QChar::Script_Tamil, QFontDatabase::Tamil},
            {QChar::Script_Telugu, QFontDatabase::Telugu},         {QChar::Script_Kannada, QFontDatabase::Kannada},
            {QChar::Script_Malayalam, QFontDatabase::Malayalam},   {QChar::Script_Sinhala, QFontDatabase::Sinhala},
            {QChar::Script_Khmer, QFontDatabase::Khmer},           {QChar::Script_Nko, QFontDatabase::Nko}};
        BoxedScripts out;
        for (const Shaped &s : shaped) {
            if (QFontDatabase::families(s.system).isEmpty())
                out.any = out.boxed[size_t(s.script)] = true;
        }
        return out;
    }();
    return scripts;
}

bool neutral(QChar::Script script)
{
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// Whether a character may be of a script shown as boxes: the blocks of those scripts (Syriac to Sinhala, Khmer,
// Devanagari Extended) and anything beyond the basic plane.
bool mayBeBoxed(char16_t c)
{
    return (c >= 0x0700 && c <= 0x0DFF) || (c >= 0x1780 && c <= 0x19FF) || (c >= 0xA8E0 && c <= 0xA8FF) ||
           QChar::isSurrogate(c);
}

} // namespace

bool onlyBoxes(QStringView run, QChar::Script &last)
{
    const auto &boxed = boxedScripts();
    if (std::none_of(run.begin(), run.end(), [](QChar c) { return mayBeBoxed(c.unicode()); })) {
        // None of its letters shows as boxes (most text): only the script of its last letter matters.
        for (auto c = run.rbegin(); c != run.rend(); ++c) {
            if (!neutral(c->script())) {
                last = c->script();
                return false;
            }
        }
        return boxed(last);
    }
    const bool leadingJoinsBoxes = neutral(last) || boxed(last);
    bool leading = false, letters = false, others = false;
    for (qsizetype i = 0; i < run.size(); ++i) {
        char32_t c = run[i].unicode();
        if (run[i].isHighSurrogate() && i + 1 < run.size() && run[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(run[i], run[i + 1]);
            ++i;
        }
        const QChar::Script script = QChar::script(c);
        if (neutral(script)) {
            leading = leading || (!letters && !others);
            continue;
        }
        if (boxed(script))
            letters = true;
        else
            others = true;
        last = script;
    }
    return letters ? !others && (!leading || leadingJoinsBoxes) : !others && boxed(last);
}

bool shownAsBoxes(QChar::Script script)
{
    return boxedScripts()(script);
}

bool anyShownAsBoxes()
{
    return boxedScripts().any;
}

void boundFonts(QTextDocument *doc, int maxFonts)
{
    using Key = std::tuple<QString, qreal, bool, bool>;
    const auto keyOf = [doc](const QTextCharFormat &f) {
        return Key{fontFamily(f, doc), shownPointSize(f, doc), f.fontWeight() >= QFont::DemiBold, f.fontItalic()};
    };
    std::set<Key> fonts;
    std::vector<std::pair<QTextBlock, QTextCharFormat>> blocks;
    std::vector<Piece> pieces;
    // The default family at the size the text holds, to the half point (the step of RTF's sizes): within the size
    // bound, that family adds a few hundred fonts at most. Null when the format shows that already.
    const auto inDefaults = [&](const QTextCharFormat &f) -> std::optional<QTextCharFormat> {
        QTextCharFormat g = f;
        keepHeld(g, doc);
        g.clearProperty(QTextFormat::FontFamilies);
        g.clearProperty(QTextFormat::FontFamily);
        const qreal halfPoints = std::nearbyint(g.fontPointSize() * 2);
        if (!g.hasProperty(QTextFormat::FontPixelSize) && halfPoints >= 1 && halfPoints != g.fontPointSize() * 2) {
            g.setFontPointSize(halfPoints / 2);
            refreshOffset(g, halfPoints / 2);
        }
        if (keyOf(g) == keyOf(f))
            return std::nullopt;
        return g;
    };
    // A known font is kept; a new one within the bound is added; beyond it, the default family takes its place.
    const auto fit = [&](const QTextCharFormat &f) -> std::optional<QTextCharFormat> {
        if (fonts.count(keyOf(f)) || (int(fonts.size()) < maxFonts && fonts.insert(keyOf(f)).second))
            return std::nullopt;
        auto g = inDefaults(f);
        fonts.insert(keyOf(g ? *g : f));
        return g;
    };
    // What a format becomes, by its index: a format fits the same each time (once its font is known, or once it was
    // found beyond the bound), and a text whose format changes every character or two holds far fewer formats than
    // fragments. Runs shown as boxes whatever their font take no place among the fonts: the default family shows
    // them alike, without a font of their own (where no installed font has their script, the layout looks for it in
    // every installed family for each font, at the cost of loading each).
    QHash<int, std::optional<QTextCharFormat>> fitted;
    QHash<int, std::optional<QTextCharFormat>> boxes;
    const QList<QTextFormat> formats = doc->allFormats();
    const auto fitIndex = [&](int index) {
        auto known = fitted.constFind(index);
        if (known == fitted.cend())
            known = fitted.insert(index, fit(formats.at(index).toCharFormat()));
        return *known;
    };
    const auto boxesIndex = [&](int index) {
        auto known = boxes.constFind(index);
        if (known == boxes.cend())
            known = boxes.insert(index, inDefaults(formats.at(index).toCharFormat()));
        return *known;
    };
    const bool anyBoxed = anyShownAsBoxes();
    const QString raw = anyBoxed ? doc->toRawText() : QString(); // by the document's positions
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // The format of a paragraph's mark is laid out only where the paragraph is empty (its line height).
        if (b.length() <= 1) {
            if (const auto g = fitIndex(b.charFormatIndex()))
                blocks.emplace_back(b, *g);
        }
        const QStringView text = QStringView(raw).mid(b.position(), anyBoxed ? b.length() - 1 : 0);
        const bool blockBoxed =
            anyBoxed && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return mayBeBoxed(c.unicode()); });
        QChar::Script last = QChar::Script_Common;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool asBoxes = blockBoxed && onlyBoxes(text.mid(f.position() - b.position(), f.length()), last);
            if (const auto g = asBoxes ? boxesIndex(f.charFormatIndex()) : fitIndex(f.charFormatIndex()))
                pieces.push_back({f.position(), f.position() + f.length(), *g});
        }
    }
    applyFormats(doc, blocks, pieces);
}

QString fontFamily(const QTextCharFormat &format, const QTextDocument *doc)
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString single = format.property(QTextFormat::FontFamily).toString(); // formats made by older code
    if (!single.isEmpty())
        return single;
    return doc ? doc->defaultFont().family() : QString();
}

QString heldFamily(const QTextCharFormat &format, const QTextDocument *doc)
{
    const QString held = format.stringProperty(HeldFamilyProperty);
    return held.isEmpty() ? fontFamily(format, doc) : held;
}

qreal heldPointSize(const QTextCharFormat &format, const QTextDocument *doc)
{
    const qreal held = format.doubleProperty(HeldSizeProperty);
    return held > 0 ? held : shownPointSize(format, doc);
}

void keepHeld(QTextCharFormat &format, const QTextDocument *doc)
{
    if (!format.hasProperty(HeldFamilyProperty))
        format.setProperty(HeldFamilyProperty, fontFamily(format, doc));
    if (!format.hasProperty(HeldSizeProperty))
        format.setProperty(HeldSizeProperty, shownPointSize(format, doc));
}

void setFamily(QTextCharFormat &format, const QString &family)
{
    format.setFontFamilies({family});
    format.setProperty(HeldFamilyProperty, family);
}

void setPointSize(QTextCharFormat &format, qreal points, qreal shownCap)
{
    format.setFontPointSize(std::min(points, shownCap));
    format.setProperty(HeldSizeProperty, points);
}

} // namespace RtfFormat
