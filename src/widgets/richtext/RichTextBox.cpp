#include "widgets/richtext/RichTextBox.h"

#include "widgets/richtext/RichTextLayout.h"
#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"
#include "widgets/richtext/RtfWriter.h"
#include "widgets/richtext/TextBoundaries.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char *const RtfMimeTypes[] = {"text/rtf", "application/rtf", "text/richtext"};

// Plain characters of a block's first `upTo` characters: a line separator counts two (CR LF), and hidden text
// counts where it follows its carrier; at `upTo` itself, as the end of a selection, only the carrier's part of it
// (the isolates hidden there stand after the selection: RtfFormat::carrierPartLength).
int plainCount(const QTextBlock &block, const QString &t, int upTo, bool asEnd = false)
{
    int n = upTo;
    for (int i = 0; i < upTo && i < t.size(); ++i) {
        if (t[i] == QChar::LineSeparator)
            ++n;
    }
    for (const auto &[after, hidden] : RtfFormat::hiddenTexts(block)) {
        if (after < upTo || (after == upTo && !asEnd))
            n += int(hidden.size());
        else if (after == upTo)
            n += int(RtfFormat::carrierPartLength(hidden));
    }
    return n;
}

// Plain length: every paragraph break and line separator counts two (CR LF).
int plainLengthOf(const QTextDocument *doc)
{
    int total = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        total += plainCount(b, t, int(t.size()));
        if (b.next().isValid())
            total += 2;
    }
    return total;
}

int docToPlain(const QTextDocument *doc, int docPos, bool asEnd = false)
{
    int acc = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const int len = int(t.size());
        // A selection that reaches the end of the text takes what is hidden there: nothing follows it.
        if (docPos <= b.position() + len || !b.next().isValid())
            return acc + plainCount(b, t, std::clamp(docPos - b.position(), 0, len),
                                    asEnd && (docPos < b.position() + len || b.next().isValid()));
        acc += plainCount(b, t, len) + 2;
    }
    return acc;
}

int plainToDoc(const QTextDocument *doc, int plainPos)
{
    int acc = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const int len = int(t.size());
        const int plainLen = plainCount(b, t, len);
        if (plainPos <= acc + plainLen || !b.next().isValid()) {
            const auto hidden = RtfFormat::hiddenTexts(b);
            auto h = hidden.begin();
            int k = 0;
            int p = acc;
            while (h != hidden.end() && h->first <= 0)
                p += int((h++)->second.size());
            while (p < plainPos && k < len) {
                p += t[k] == QChar::LineSeparator ? 2 : 1;
                ++k;
                while (h != hidden.end() && h->first <= k)
                    p += int((h++)->second.size());
            }
            return b.position() + k;
        }
        if (plainPos < acc + plainLen + 2)
            return b.position() + len; // between CR and LF: the end of the paragraph
        acc += plainLen + 2;
    }
    return 0;
}

// The longest head of a plain text (LF = paragraph break, two characters) that fits in the budget.
QString cutPlain(const QString &text, int budget)
{
    int used = 0;
    int i = 0;
    for (; i < text.size(); ++i) {
        const int w = text[i] == u'\n' ? 2 : 1;
        if (used + w > budget)
            break;
        if (text[i].isHighSurrogate() && (i + 1 >= text.size() || used + 2 > budget))
            break;
        used += w;
        if (text[i].isHighSurrogate()) {
            ++i;
            ++used;
        }
    }
    return text.left(i);
}

// The box keeps no pictures (its RTF has none): pasted ones are left out before anything lays them out or
// loads them.
void dropPictures(QTextDocument *doc)
{
    std::vector<std::pair<int, int>> pictures;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                pictures.emplace_back(it.fragment().position(), it.fragment().length());
        }
    }
    for (auto p = pictures.rbegin(); p != pictures.rend(); ++p) {
        QTextCursor c(doc);
        c.setPosition(p->first);
        c.setPosition(p->first + p->second, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

// Plain text as the box takes it (every path alike, so that what is shown is what a save writes).
QString normalizeBreaks(QString text)
{
    return RtfFormat::acceptedPlainText(std::move(text));
}

// What a document of the box takes from the one it follows (each setting set where it differs: a document lays
// itself out again for every one).
void takeSettings(QTextDocument *doc, const QTextDocument *from)
{
    if (doc->defaultFont() != from->defaultFont())
        doc->setDefaultFont(from->defaultFont());
    if (doc->documentMargin() != from->documentMargin())
        doc->setDocumentMargin(from->documentMargin());
    if (doc->indentWidth() != from->indentWidth())
        doc->setIndentWidth(from->indentWidth());
    if (doc->useDesignMetrics() != from->useDesignMetrics())
        doc->setUseDesignMetrics(from->useDesignMetrics());
    if (doc->defaultCursorMoveStyle() != from->defaultCursorMoveStyle())
        doc->setDefaultCursorMoveStyle(from->defaultCursorMoveStyle());
    if (doc->pageSize() != from->pageSize())
        doc->setPageSize(from->pageSize());
}

// The character before document position `at` in its paragraph (a surrogate pair whole), selected; a null cursor at
// the paragraph's start.
QTextCursor characterBefore(QTextDocument *doc, int at)
{
    const QTextBlock b = doc->findBlock(at);
    if (!b.isValid() || at <= b.position())
        return {};
    const int from =
        at - 1 > b.position() && doc->characterAt(at - 1).isLowSurrogate() && doc->characterAt(at - 2).isHighSurrogate()
            ? at - 2
            : at - 1;
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(at, QTextCursor::KeepAnchor);
    return c;
}

// The box's own edit blocks, which the layout is told of (RichTextLayout::setEditing).
class Editing {
public:
    explicit Editing(RichTextLayout *layout) : layout_(layout) { layout_->setEditing(true); }
    ~Editing() { layout_->setEditing(false); }
    Editing(const Editing &) = delete;
    Editing &operator=(const Editing &) = delete;

private:
    RichTextLayout *layout_;
};

} // namespace

// The isolates hidden after a carrier stand between it and the character after it (RtfFormat::carrierPartLength):
// an edit that removes the carrier (Delete, a word deleted, typing, the input method, a cut, a paste or a drop over
// a selection that ends with it) but not the character after it leaves them there, after what the edit put in
// place; only an edit that removes both takes them. For each gap (a document position) given, what stands there is
// noted before the edit, and put back after it as hidden text of the character before (or as text, bounded again,
// where a paragraph begins). The caret then stands before them where the edit leaves it there
// (isolatesAfterCaret): the gap of the caret given then, what the next edit puts in goes before them too, so that
// text typed key by key, by the input method after its preedit, or pasted on, goes before them as a whole. The edit
// and what this puts back are one step of the undo history: Group makes the edit one step whatever it removes (a
// paste and the bounds it meets, a key that removes: Qt's Delete makes no edit block of its own), GroupWhereKept only
// where something is kept or a cluster joined (typing, which Qt joins to what was typed before it), and Join joins
// what is put back to the step of Qt's own edit (a drop). Typing on before isolates that typing left after the caret
// joins that step, as Qt joins what is typed. Within one at work, a second only groups, and notes only the cluster
// below.
// Text put in where the caret stands after the isolates hidden on the character before it, or where a selection
// begins after them (an edit that `PutsIn` or `Types` text): what of it joins that character's cluster (marks) goes
// before them, as the character's own hidden marks do (joinCluster), and the rest after them.
class RichTextBox::KeepHidden {
public:
    enum Step { Group, GroupWhereKept, Join };
    enum Input { Other, PutsIn, Types };
    KeepHidden(RichTextBox *box, std::initializer_list<int> gaps, Step step, Input input = Other)
        : KeepHidden(box, std::vector<int>(gaps), step, input)
    {
    }
    KeepHidden(RichTextBox *box, const std::vector<int> &gaps, Step step, Input input = Other)
        : box_(box), typing_(input == Types), editing_(box->layout_)
    {
        bool typesOn = false;
        if (!box->keeping_) {
            box->keeping_ = true;
            active_ = true;
            const QTextCursor c = box->textCursor();
            caret_ = c.position();
            anchor_ = c.anchor();
            const int afterCaret = box->isolatesAfterCaret();
            std::vector<int> noted;
            for (const int gap : gaps) {
                if (std::find(noted.begin(), noted.end(), gap) != noted.end())
                    continue;
                noted.push_back(gap);
                note(gap, gap >= 0 && gap == afterCaret);
            }
            typesOn = typing_ && box->afterCaret_.typed &&
                      std::any_of(kept_.begin(), kept_.end(), [](const Kept &k) { return k.afterCaret; });
        }
        if (input != Other)
            noteCluster();
        if (step == Group || (step == GroupWhereKept && (!kept_.empty() || cluster_))) {
            group_ = QTextCursor(box->document());
            if (typesOn)
                group_.joinPreviousEditBlock();
            else
                group_.beginEditBlock();
        }
    }
    // Without a group, what is put back joins the step of the edit (Qt's own, such as a drop's or a key's).
    ~KeepHidden()
    {
        joinCluster();
        if (active_) {
            // Those after the caret first: they stood before what any other gap keeps.
            std::vector<Kept *> back;
            for (Kept &k : kept_) {
                if (k.afterCaret ? leftAfterCaret(k) : carrierRemoved(k) && followingKept(k))
                    back.push_back(&k);
            }
            std::stable_partition(back.begin(), back.end(), [](const Kept *k) { return k->afterCaret; });
            if (!back.empty()) {
                QTextCursor join(doc());
                if (group_.isNull())
                    join.joinPreviousEditBlock();
                bool bound = false;
                for (Kept *k : back) {
                    if (k->fromCarrier)
                        takeFromCarrier(*k);
                    put(k->following.position(), *k);
                    bound = bound || k->asText;
                }
                if (bound) {
                    RtfFormat::boundClusters(doc(), MaxClusterCodePoints);
                    RtfFormat::boundIsolates(doc(), MaxIsolateRead);
                }
                if (group_.isNull())
                    join.endEditBlock();
            }
            leaveCaret(!back.empty());
        }
        if (!group_.isNull())
            group_.endEditBlock(); // where the document tells of the caret moved by the edit
        if (active_)
            box_->keeping_ = false;
    }
    KeepHidden(const KeepHidden &) = delete;
    KeepHidden &operator=(const KeepHidden &) = delete;

    // What has been put in after the carrier noted (noteCluster) and joins its cluster, up to the cluster's end, goes
    // before its isolates: they go from the carrier to that end. Once; before the bounds meet what was put in (a cut
    // of the cluster's marks then takes them after those marks), else when the edit is done.
    void joinCluster()
    {
        if (!cluster_ || cluster_->done)
            return;
        Cluster &k = *cluster_;
        k.done = true;
        const int from = k.carrierStart.position();
        const int to = k.carrierEnd.position();
        const int end = k.putEnd.position();
        if (end <= to || textAt(from, to) != k.carrier)
            return;
        QTextCursor carrier(doc());
        carrier.setPosition(from);
        carrier.setPosition(to, QTextCursor::KeepAnchor);
        QTextCharFormat f = carrier.charFormat();
        if (f.stringProperty(RtfFormat::HiddenTextProperty) != k.hidden)
            return;
        const QTextBlock b = doc()->findBlock(from);
        const int base = std::max(b.position(), from - int(TextBoundaries::Context));
        const int last = std::min(end, b.position() + b.length() - 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, b.text().mid(base - b.position(), last - base));
        finder.setPosition(to - base);
        if (finder.isAtBoundary())
            return; // what was put in begins a cluster of its own
        const qsizetype next = finder.toNextBoundary();
        const int clusterEnd = next < 0 ? last : base + int(next);
        const RtfFormat::HiddenRuns isolateRuns = RtfFormat::midRuns(RtfFormat::hiddenRuns(f), k.own);
        const QString isolates = k.hidden.mid(k.own);
        RtfFormat::removeHidden(f, k.own, isolates.size());
        carrier.setCharFormat(f);
        QTextCursor lastOfCluster = characterBefore(doc(), clusterEnd);
        QTextCharFormat g = lastOfCluster.charFormat();
        RtfFormat::HiddenRuns runs = RtfFormat::hiddenRuns(g);
        RtfFormat::appendRuns(runs, isolateRuns);
        RtfFormat::setHidden(g, g.stringProperty(RtfFormat::HiddenTextProperty) + isolates, runs);
        lastOfCluster.setCharFormat(g);
    }

private:
    // The character before where text is put in, whose isolates it may put text before.
    struct Cluster {
        QTextCursor carrierStart, carrierEnd; // the end stays before what is put in
        QTextCursor putEnd;                   // moves past what is put in
        QString carrier, hidden;
        qsizetype own = 0; // where the isolates begin in `hidden`
        bool done = false;
    };
    void noteCluster()
    {
        const QTextCursor c = box_->textCursor();
        const int at = c.selectionStart();
        if (!c.hasSelection() && at == box_->isolatesAfterCaret())
            return; // the caret stands before them: all that is put in goes before them
        const QTextCursor carrier = characterBefore(doc(), at);
        if (carrier.isNull())
            return;
        const QString hidden = carrier.charFormat().stringProperty(RtfFormat::HiddenTextProperty);
        const qsizetype own = RtfFormat::carrierPartLength(hidden);
        if (own == hidden.size())
            return;
        Cluster k;
        k.carrierStart = QTextCursor(doc());
        k.carrierStart.setPosition(carrier.selectionStart());
        k.carrierEnd = QTextCursor(doc());
        k.carrierEnd.setPosition(at);
        k.carrierEnd.setKeepPositionOnInsert(true);
        k.putEnd = QTextCursor(doc());
        k.putEnd.setPosition(at);
        k.carrier = textAt(carrier.selectionStart(), at);
        k.hidden = hidden;
        k.own = own;
        cluster_ = std::move(k);
    }

    struct Kept {
        QTextCursor carrierStart, carrierEnd; // the carrier; the end stays before text put in after it
        QTextCursor following, followingEnd;  // the character after the gap; the start moves past text put at it
        QString carrier, followingText, hidden, isolates;
        RtfFormat::HiddenRuns isolateRuns; // the formats of `isolates`
        bool atEnd = false;                // the gap ends the text
        QTextCharFormat format;            // the carrier's, without its hidden text
        bool asText = false;
        bool afterCaret = false;   // the isolates stood after the caret: `isolates` are the last of the hidden text
        bool fromCarrier = false;  // they go from the carrier, which stays, to after what was put in after it
        qsizetype hiddenFrom = -1; // after the edit, where they begin in the hidden text before `following`, if there
    };
    QTextDocument *doc() const { return box_->document(); }
    QString textAt(int from, int to) const
    {
        QString t;
        for (int i = from; i < to; ++i)
            t += doc()->characterAt(i);
        return t;
    }
    void note(int gap, bool afterCaret)
    {
        if (gap < 0)
            return;
        const QTextBlock b = doc()->findBlock(gap);
        if (!b.isValid() || gap <= b.position())
            return;
        int from = gap - 1;
        if (doc()->characterAt(from).isLowSurrogate() && from - 1 >= b.position() &&
            doc()->characterAt(from - 1).isHighSurrogate())
            --from;
        QTextCursor c(doc());
        c.setPosition(from);
        c.setPosition(gap, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        const QString hidden = f.stringProperty(RtfFormat::HiddenTextProperty);
        const qsizetype own =
            afterCaret ? hidden.size() - box_->afterCaret_.length : RtfFormat::carrierPartLength(hidden);
        if (own == hidden.size())
            return;
        Kept k;
        k.carrier = textAt(from, gap);
        k.hidden = hidden;
        k.isolates = hidden.mid(own);
        k.isolateRuns = RtfFormat::midRuns(RtfFormat::hiddenRuns(f), own);
        k.afterCaret = afterCaret;
        f.clearProperty(RtfFormat::HiddenTextProperty);
        f.clearProperty(RtfFormat::HiddenFormatsProperty);
        k.format = f;
        const int blockEnd = b.position() + b.length() - 1;
        int followingLength = 1;
        if (gap < blockEnd && doc()->characterAt(gap).isHighSurrogate() && gap + 1 < blockEnd &&
            doc()->characterAt(gap + 1).isLowSurrogate())
            followingLength = 2;
        k.followingText = textAt(gap, gap + followingLength);
        k.atEnd = gap == blockEnd && !b.next().isValid();
        if (k.atEnd && box_->textCursor().hasSelection())
            return; // a selection that reaches the end of the text takes what is hidden there
        k.carrierStart = QTextCursor(doc());
        k.carrierStart.setPosition(from);
        k.carrierEnd = QTextCursor(doc());
        k.carrierEnd.setPosition(gap);
        k.carrierEnd.setKeepPositionOnInsert(true);
        k.following = QTextCursor(doc());
        k.following.setPosition(gap);
        if (!k.atEnd) {
            k.followingEnd = QTextCursor(doc());
            k.followingEnd.setPosition(gap + followingLength);
        }
        kept_.push_back(std::move(k));
    }
    QTextCursor carrierOf(const Kept &k) const
    {
        QTextCursor c(doc());
        c.setPosition(k.carrierStart.position());
        c.setPosition(k.carrierEnd.position(), QTextCursor::KeepAnchor);
        return c;
    }
    bool carrierTextKept(const Kept &k) const
    {
        const int from = k.carrierStart.position();
        const int to = k.carrierEnd.position();
        return to - from == k.carrier.size() && textAt(from, to) == k.carrier;
    }
    bool carrierRemoved(const Kept &k) const
    {
        if (!carrierTextKept(k))
            return true;
        return carrierOf(k).charFormat().stringProperty(RtfFormat::HiddenTextProperty) != k.hidden;
    }
    // Isolates that stood after the caret go on standing before the character after them: put back where the edit
    // took their carrier, moved after what it put in after their carrier (the bounds may have hidden some of that on
    // the carrier too, after them), left where nothing came between (Backspace may have taken what stood before them).
    bool leftAfterCaret(Kept &k)
    {
        if (!carrierTextKept(k))
            return true;
        const QString hidden = carrierOf(k).charFormat().stringProperty(RtfFormat::HiddenTextProperty);
        if (hidden.startsWith(k.hidden) &&
            (k.following.position() != k.carrierEnd.position() || hidden.size() > k.hidden.size())) {
            k.fromCarrier = true;
            return true;
        }
        if (k.following.position() == k.carrierEnd.position() && hidden.endsWith(k.isolates))
            k.hiddenFrom = hidden.size() - k.isolates.size();
        return false;
    }
    void takeFromCarrier(const Kept &k)
    {
        QTextCursor c = carrierOf(k);
        QTextCharFormat f = c.charFormat();
        RtfFormat::removeHidden(f, k.hidden.size() - k.isolates.size(), k.isolates.size());
        c.setCharFormat(f);
    }
    // The caret stands before the isolates put back hidden where it is (the text after it follows them), and before
    // those left after it there (and what the bounds hid after them); anywhere else, or moved, it stands after what is
    // hidden before it.
    void leaveCaret(bool changed)
    {
        const QTextCursor c = box_->textCursor();
        qsizetype from = -1;
        for (const Kept &k : kept_) {
            if (k.hiddenFrom >= 0 && !c.hasSelection() && k.following.position() == c.position())
                from = from < 0 ? k.hiddenFrom : std::min(from, k.hiddenFrom);
        }
        const QString hidden =
            from < 0 ? QString()
                     : characterBefore(doc(), c.position()).charFormat().stringProperty(RtfFormat::HiddenTextProperty);
        if (from >= 0 && from < hidden.size()) {
            const bool typed = typing_ || (!changed && box_->afterCaret_.typed);
            box_->afterCaret_ = {c.position(), hidden, hidden.size() - from, typed};
        } else if (changed || c.position() != caret_ || c.anchor() != anchor_) {
            box_->afterCaret_ = {};
        }
    }
    bool followingKept(const Kept &k) const
    {
        if (k.atEnd)
            return true;
        const int from = k.following.position();
        const int to = k.followingEnd.position();
        return to - from == k.followingText.size() && textAt(from, to) == k.followingText;
    }
    void put(int at, Kept &k)
    {
        const QTextBlock b = doc()->findBlock(at);
        QTextCursor c(doc());
        if (at > b.position()) {
            int from = at - 1;
            if (doc()->characterAt(from).isLowSurrogate() && from - 1 >= b.position() &&
                doc()->characterAt(from - 1).isHighSurrogate())
                --from;
            c.setPosition(from);
            c.setPosition(at, QTextCursor::KeepAnchor);
            QTextCharFormat f = c.charFormat();
            RtfFormat::HiddenRuns runs = RtfFormat::hiddenRuns(f);
            RtfFormat::appendRuns(runs, k.isolateRuns);
            const QString hidden = f.stringProperty(RtfFormat::HiddenTextProperty);
            RtfFormat::setHidden(f, hidden + k.isolates, runs);
            c.setCharFormat(f);
            k.hiddenFrom = hidden.size();
            return;
        }
        c.setPosition(at);
        QTextCursor caret = box_->textCursor();
        const bool caretBefore = !caret.hasSelection() && caret.position() == at;
        qsizetype from = 0;
        for (const RtfFormat::HiddenRun &r : k.isolateRuns) {
            QTextCharFormat f = r.format;
            if (k.format.hasProperty(RtfFormat::BreakAsLineProperty))
                f.setProperty(RtfFormat::BreakAsLineProperty, true);
            c.insertText(k.isolates.mid(from, r.length), f);
            from += r.length;
        }
        if (caretBefore) { // the caret stays before them, as where they are hidden
            caret.setPosition(at);
            box_->setTextCursor(caret);
        }
        k.asText = true;
    }

    RichTextBox *box_;
    bool typing_;
    Editing editing_;
    bool active_ = false;
    int caret_ = -1, anchor_ = -1; // the caret's before the edit
    std::vector<Kept> kept_;
    std::optional<Cluster> cluster_;
    QTextCursor group_;
};

qreal RichTextBox::shownSizeBound(qsizetype characters)
{
    constexpr qreal PointCharacters = 4'000'000 / 2;
    const qreal points = PointCharacters / qreal(std::max<qsizetype>(characters, 1));
    // In half points, the step of RTF's sizes and of the sizes shown in the default family beyond the bound of
    // fonts (RtfFormat::boundFonts): a run shown at the bound then shows at it in that family too.
    return std::clamp(std::floor(points * 2) / 2, 1.0, MaxShownPointSize);
}

void RichTextBox::boundFonts()
{
    RtfFormat::boundClusters(document(), MaxClusterCodePoints);
    RtfFormat::boundIsolates(document(), MaxIsolateRead);
    boundParagraphsAndFonts();
}

void RichTextBox::boundParagraphsAndFonts()
{
    boundParagraphsAndFonts(document(), shownSizeBound(document()->characterCount()));
}

void RichTextBox::boundParagraphsAndFonts(QTextDocument *doc, qreal shownCap)
{
    RtfFormat::boundParagraphs(doc, MaxParagraphs);
    RtfFormat::capPointSizes(doc, shownCap);
    RtfFormat::boundFonts(doc, MaxFonts);
}

// The reader shows the sizes within the bound as it makes the runs (capping them afterwards cost as much again as
// reading a text whose format changes every character or two). The bound is that of the text shown: what the bounds
// of clusters and isolates keep as hidden text does not count. They keep the same whatever the sizes, so a text they
// cut is read once more with the bound of what they leave, where that bound differs.
void RichTextBox::readRtf(const QString &rtf)
{
    dropRest();
    if (RtfReader::manyFormats(rtf, StepwiseFormatWords)) {
        readHeadFirst(rtf);
        return;
    }
    qsizetype hidden = 0;
    for (;;) {
        RtfReader::read(rtf, document(), MaxShownPointSize, MaxFonts, MaxParagraphs,
                        [hidden](qsizetype characters) { return shownSizeBound(characters - hidden); });
        const int read = document()->characterCount();
        RtfFormat::boundClusters(document(), MaxClusterCodePoints);
        RtfFormat::boundIsolates(document(), MaxIsolateRead);
        const qsizetype cut = read - document()->characterCount();
        if (cut == hidden || shownSizeBound(read - hidden) == shownSizeBound(read - cut))
            break;
        hidden = cut;
    }
    boundParagraphsAndFonts();
}

// What the box is given is bounded before anything lays it out.
class RichTextBox::LayoutHold {
public:
    explicit LayoutHold(RichTextLayout *layout) : layout_(layout) { layout_->hold(); }
    ~LayoutHold() { layout_->release(); }
    LayoutHold(const LayoutHold &) = delete;
    LayoutHold &operator=(const LayoutHold &) = delete;

private:
    RichTextLayout *layout_;
};

// The rest of a text read in steps: the whole text, read into a document of its own.
struct RichTextBox::Rest {
    QString rtf;
    std::unique_ptr<QTextDocument> doc;
    std::unique_ptr<RtfReader::Reading> reading; // ends before the document goes
    qsizetype hidden = 0;                        // what the bounds of clusters and isolates keep as hidden text
    bool bounded = false;                        // its paragraphs, sizes and fonts too
    RichTextLayout *layout = nullptr;            // the document's own, once it has laid out its first screen
};

RichTextBox::~RichTextBox() = default;

// The head: about as many characters as the view can show (a character at least half a size wide, a line at least a
// size high, at the size shown or 9 points where that is smaller), and at least a few thousand.
void RichTextBox::readHeadFirst(const QString &rtf)
{
    auto rest = std::make_unique<Rest>();
    rest->rtf = rtf;
    rest->doc = std::make_unique<QTextDocument>();
    takeSettings(rest->doc.get(), document());
    rest->doc->setDefaultTextOption(document()->defaultTextOption());
    startReading(*rest);
    const qreal cap = rest->reading->shownCap();
    const qreal px = std::min<qreal>(cap, 9) * logicalDpiY() / 72.0;
    const QSize view = viewport()->size();
    const qsizetype head =
        std::clamp<qsizetype>(qsizetype(2 * qreal(view.width()) * view.height() / (px * px)), 4'096, 32'768);
    rest->reading->readHead(document(), head);
    RtfFormat::boundClusters(document(), MaxClusterCodePoints);
    RtfFormat::boundIsolates(document(), MaxIsolateRead);
    boundParagraphsAndFonts(document(), cap);
    rest_ = std::move(rest);
    restTimer_.start(0, this);
}

void RichTextBox::startReading(Rest &rest)
{
    rest.reading.reset();
    const qsizetype hidden = rest.hidden;
    rest.reading = std::make_unique<RtfReader::Reading>(
        rest.rtf, rest.doc.get(), MaxShownPointSize, MaxFonts, MaxParagraphs,
        [hidden](qsizetype characters) { return shownSizeBound(characters - hidden); });
}

// As readRtf reads a text, in steps: the text, then the bounds of its clusters and isolates (read again where what
// they keep hidden changes the size bound), then those of its paragraphs, sizes and fonts; then its first screen is
// laid out, and the rest takes the head's place.
bool RichTextBox::readRest(QDeadlineTimer deadline)
{
    Rest &r = *rest_;
    if (r.reading) {
        if (!r.reading->readOn(deadline))
            return false;
        r.reading.reset();
        QTextDocument *doc = r.doc.get();
        const int read = doc->characterCount();
        RtfFormat::boundClusters(doc, MaxClusterCodePoints);
        RtfFormat::boundIsolates(doc, MaxIsolateRead);
        const qsizetype cut = read - doc->characterCount();
        if (cut != r.hidden && shownSizeBound(read - r.hidden) != shownSizeBound(read - cut)) {
            r.hidden = cut;
            startReading(r);
        }
        return false;
    }
    if (!r.bounded) {
        boundParagraphsAndFonts(r.doc.get(), shownSizeBound(r.doc->characterCount()));
        r.bounded = true;
        return false;
    }
    if (!r.layout) {
        takeSettings(r.doc.get(), document());
        r.layout = new RichTextLayout(r.doc.get());
        r.layout->setCaret([this] { return textCursor().position(); });
        r.layout->setScreenHeight(viewport()->height());
        r.doc->setDocumentLayout(r.layout);
        return false;
    }
    adoptRest();
    return true;
}

// The whole text takes the head's place. Laid out alike, the head's lines stay where they were, and the view with
// them.
void RichTextBox::adoptRest()
{
    const std::unique_ptr<Rest> rest = std::move(rest_); // whatever this calls back meets the whole text
    restTimer_.stop();
    QTextDocument *doc = rest->doc.release();
    doc->setParent(document()->parent()); // the box's own: it goes with the box, or with the next text's
    doc->setUndoRedoEnabled(document()->isUndoRedoEnabled());
    RichTextLayout *layout = rest->layout;
    layout->setScreenHeight(viewport()->height());
    takeSettings(doc, document()); // as they are now: the box may have changed its font or width meanwhile
    layout_ = layout;
    connect(doc, &QTextDocument::contentsChange, this, [this] { viewTopValue_ = -1; });
    // Qt's setDocument sets the page size and the text options again, reported as changes of everything: at the
    // same width, the layout keeps what it has laid out, as for a resize to the same width.
    layout->setResizing(true);
    setDocument(doc);
    layout->setResizing(false);
    viewTopValue_ = -1;
}

void RichTextBox::readRestNow() const
{
    auto *self = const_cast<RichTextBox *>(this);
    while (self->rest_ && !self->readRest(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
}

void RichTextBox::dropRest()
{
    restTimer_.stop();
    rest_.reset();
}

void RichTextBox::timerEvent(QTimerEvent *e)
{
    if (e->timerId() != restTimer_.timerId()) {
        QTextEdit::timerEvent(e);
        return;
    }
    if (!rest_ || readRest(QDeadlineTimer(RichTextLayout::SliceMs)))
        restTimer_.stop();
}

// Qt's menu acts after this returns (it pops up), and its Cut and Delete would remove the selection without the box,
// the isolates hidden after it with it: they go through the box, as their keys do. Its Paste goes through
// insertFromMimeData, as Ctrl+V does, at the caret the right button left where it stood.
void RichTextBox::contextMenuEvent(QContextMenuEvent *e)
{
    readRestNow();
    QMenu *menu =
        createStandardContextMenu(e->pos() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &[name, cut] : {std::pair{"edit-cut", true}, std::pair{"edit-delete", false}}) {
        QAction *qts = menu->findChild<QAction *>(QLatin1String(name));
        if (!qts)
            continue;
        auto *own = new QAction(qts->icon(), qts->text(), menu);
        own->setObjectName(qts->objectName());
        own->setEnabled(qts->isEnabled());
        connect(own, &QAction::triggered, this, [this, cut = cut] { removeSelection(cut); });
        menu->insertAction(qts, own);
        delete qts;
    }
    menu->popup(e->globalPos());
}

void RichTextBox::removeSelection(bool cut)
{
    readRestNow();
    QTextCursor c = textCursor();
    if (isReadOnly() || !c.hasSelection())
        return;
    KeepHidden keep(this, {c.selectionEnd()}, KeepHidden::Group);
    if (cut) {
        QTextEdit::cut();
    } else {
        c.removeSelectedText();
        setTextCursor(c);
    }
}

void RichTextBox::dragEnterEvent(QDragEnterEvent *e)
{
    readRestNow();
    QTextEdit::dragEnterEvent(e);
}

// A drop moved from the box's own selection removes it. What is dropped goes where the mouse puts it, after what is
// hidden before it, as a click puts the caret.
void RichTextBox::dropEvent(QDropEvent *e)
{
    readRestNow();
    afterCaret_ = {};
    const QTextCursor c = textCursor();
    KeepHidden keep(this, {!isReadOnly() && c.hasSelection() ? c.selectionEnd() : -1}, KeepHidden::Join);
    QTextEdit::dropEvent(e);
}

RichTextBox::RichTextBox(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    setTabChangesFocus(false);
    layout_ = new RichTextLayout(document());
    layout_->setCaret([this] { return textCursor().position(); });
    document()->setDocumentLayout(layout_);
    connect(document(), &QTextDocument::contentsChange, this, [this] { viewTopValue_ = -1; });
    // The caret moved other than by an edit: it stands after what is hidden before it.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!keeping_)
            afterCaret_ = {};
    });
}

// The caret stays at the start while a text is read into the box: left to follow the text to its end, it would
// make the box lay out the whole text at once when it is moved back (to repaint where it was).
void RichTextBox::caretAtStart(bool whileReading)
{
    QTextCursor c(document());
    c.setKeepPositionOnInsert(whileReading);
    setTextCursor(c);
}

QString RichTextBox::textRtf() const
{
    readRestNow();
    return RtfWriter::writeString(document());
}

void RichTextBox::setTextRtf(const QString &rtf)
{
    dropRest(); // before anything the box does calls back
    if (RtfReader::looksLikeRtf(rtf)) {
        {
            LayoutHold hold(layout_);
            caretAtStart(true);
            readRtf(rtf);
        }
        caretAtStart(false);
    } else {
        setText(rtf);
    }
}

QString RichTextBox::text() const
{
    readRestNow();
    return RtfFormat::plainText(document());
}

void RichTextBox::setText(const QString &text)
{
    dropRest();
    LayoutHold hold(layout_);
    const QString t = normalizeBreaks(text);
    const qsizetype shown = RtfFormat::boundedParagraphsEnd(t, MaxParagraphs);
    // Qt sets a plain text in the format at the caret: cleared first, the text takes the defaults, whatever the box
    // held before.
    document()->clear();
    setPlainText(shown < t.size() ? t.left(shown) : t);
    RtfFormat::appendBoundedParagraphs(document(), t, shown);
    boundFonts();
}

bool RichTextBox::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (RtfReader::looksLikeRtf(data)) {
        // A cut-off file is not shown in part: it is read aside first.
        QTextDocument whole;
        whole.setDefaultFont(document()->defaultFont());
        if (!RtfReader::read(data, &whole, MaxShownPointSize, MaxFonts, MaxParagraphs))
            return false;
        dropRest();
        {
            LayoutHold hold(layout_);
            caretAtStart(true);
            readRtf(QString::fromLatin1(data));
        }
        caretAtStart(false);
        return true;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError()) {
        QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
        text = gb.isValid() ? QString(gb.decode(data)) : QString::fromLatin1(data);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    setText(text);
    return true;
}

int RichTextBox::plainLength() const
{
    readRestNow();
    return plainLengthOf(document());
}

int RichTextBox::toPlain(int docPos) const
{
    return docToPlain(document(), docPos);
}

int RichTextBox::toPlainEnd(int docPos) const
{
    return docToPlain(document(), docPos, true);
}

int RichTextBox::toDoc(int plainPos) const
{
    return plainToDoc(document(), plainPos);
}

// The caret before isolates hidden on the character before it stands before them.
int RichTextBox::selStart() const
{
    readRestNow();
    const int start = toPlain(textCursor().selectionStart());
    return isolatesAfterCaret() >= 0 ? start - int(afterCaret_.length) : start;
}

// A position among the isolates hidden on a character puts the caret before those after it; one inside the character
// or its cluster's hidden marks, before them all.
void RichTextBox::setSelStart(int start)
{
    readRestNow();
    afterCaret_ = {};
    const int plain = std::clamp(start, 0, plainLength());
    const int at = toDoc(plain);
    QTextCursor c = textCursor();
    c.setPosition(at);
    setTextCursor(c);
    const QTextCursor carrier = characterBefore(document(), at);
    if (carrier.isNull())
        return;
    const QString hidden = carrier.charFormat().stringProperty(RtfFormat::HiddenTextProperty);
    const qsizetype after =
        std::min<qsizetype>(toPlain(at) - plain, hidden.size() - RtfFormat::carrierPartLength(hidden));
    if (after > 0)
        afterCaret_ = {at, hidden, after, false};
}

int RichTextBox::selLength() const
{
    readRestNow();
    return selectionPlainLength();
}

// From selStart; a selection begins after the isolates a caret stands before (see the class's note), and where it
// would end among them, none is made and the caret stays.
void RichTextBox::setSelLength(int length)
{
    readRestNow();
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    const int end = toDoc(int(std::min<qint64>(qint64(selStart()) + std::max(0, length), plainLength())));
    if (end == start && !c.hasSelection())
        return;
    afterCaret_ = {};
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

int RichTextBox::selectionPlainLength() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return 0;
    return toPlainEnd(c.selectionEnd()) - toPlain(c.selectionStart());
}

QString RichTextBox::selText() const
{
    readRestNow();
    const QTextCursor c = textCursor();
    return RtfFormat::plainText(document(), c.selectionStart(), c.selectionEnd());
}

int RichTextBox::room() const
{
    if (maxLength_ <= 0)
        return INT_MAX;
    return std::max(0, maxLength_ - (plainLength() - selectionPlainLength()));
}

void RichTextBox::setSelText(const QString &text)
{
    readRestNow();
    QString t = normalizeBreaks(text);
    const int r = room();
    if (r != INT_MAX)
        t = cutPlain(t, r);
    QTextCursor c = textCursor();
    LayoutHold hold(layout_);
    KeepHidden keep(this, {c.hasSelection() ? c.selectionEnd() : isolatesAfterCaret()}, KeepHidden::Group,
                    KeepHidden::PutsIn);
    c.insertText(t, typingFormat(c));
    keep.joinCluster();
    RtfFormat::boundClusters(document(), MaxClusterCodePoints);
    RtfFormat::boundIsolates(document(), MaxIsolateRead);
    setTextCursor(c);
}

// The format of text typed or inserted at the cursor: never the hidden text of the character before it, nor its
// being a paragraph break.
QTextCharFormat RichTextBox::typingFormat(const QTextCursor &c)
{
    return RtfFormat::ownFormat(c.charFormat());
}

// Before a key or the input method types: the selection goes first, and the text typed next takes the format of
// the character before the caret as Qt gives it (that of the selection's end), never the hidden text of a carrier or
// the kind of a paragraph break shown as a line break. (Qt's input method replaced a selection in the format of the
// character before it, hidden text and all, for every character it committed.)
void RichTextBox::typeWithoutHiddenText()
{
    QTextCursor c = textCursor();
    const QTextCharFormat typed = typingFormat(c);
    if (c.hasSelection()) {
        c.removeSelectedText();
        setTextCursor(c);
        setCurrentCharFormat(typed);
        return;
    }
    if (c.charFormat().hasProperty(RtfFormat::HiddenTextProperty) ||
        c.charFormat().hasProperty(RtfFormat::BreakAsLineProperty))
        setCurrentCharFormat(typed);
}

std::vector<int> RichTextBox::gapsOfKey(QKeyEvent *e, bool types) const
{
    QTextCursor c = textCursor();
    const bool removes = types || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
                         e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste) ||
                         e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteStartOfWord) ||
                         e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine);
    if (!removes)
        return {};
    if (c.hasSelection())
        return {c.selectionEnd()};
    // The isolates left after the caret first: they stand before what the key may take after it.
    std::vector<int> gaps;
    if (const int at = isolatesAfterCaret(); at >= 0)
        gaps.push_back(at);
    if (e->matches(QKeySequence::DeleteStartOfWord)) {
        gaps.push_back(c.position());
    } else if (e->matches(QKeySequence::Delete)) {
        c.movePosition(QTextCursor::NextCharacter);
        gaps.push_back(c.position());
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        c.movePosition(QTextCursor::NextWord);
        gaps.push_back(c.position());
    } else if (e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine)) {
        const QTextBlock b = c.block();
        gaps.push_back(b.position() + b.length() - 1);
        gaps.push_back(b.position() + b.length());
    }
    return gaps;
}

// Backspace after a carrier takes the last code point of its hidden text, which is what comes before the caret (but
// for isolates left after the caret, which stand after it): the key would otherwise take the carrier and, unseen, all
// it keeps. As a format change of the carrier, it undoes.
bool RichTextBox::backspaceHiddenText()
{
    const QTextCursor c = textCursor();
    const int at = c.position();
    if (c.hasSelection() || at <= c.block().position())
        return false;
    QTextCursor carrier = characterBefore(document(), at);
    QTextCharFormat f = carrier.charFormat();
    const QString hidden = f.stringProperty(RtfFormat::HiddenTextProperty);
    // Isolates left after the caret stand after it: what stands before it is the hidden text before them.
    const qsizetype beforeCaret = hidden.size() - (isolatesAfterCaret() == at ? afterCaret_.length : 0);
    if (beforeCaret == 0)
        return false;
    const qsizetype cut =
        beforeCaret >= 2 && hidden[beforeCaret - 1].isLowSurrogate() && hidden[beforeCaret - 2].isHighSurrogate() ? 2
                                                                                                                  : 1;
    RtfFormat::removeHidden(f, beforeCaret - cut, cut);
    carrier.setCharFormat(f);
    return true;
}

int RichTextBox::isolatesAfterCaret() const
{
    const QTextCursor c = textCursor();
    if (afterCaret_.at < 0 || c.hasSelection() || c.position() != afterCaret_.at)
        return -1;
    const QTextCursor carrier = characterBefore(document(), afterCaret_.at);
    if (carrier.isNull())
        return -1;
    const QString hidden = carrier.charFormat().stringProperty(RtfFormat::HiddenTextProperty);
    return hidden == afterCaret_.hidden && afterCaret_.length <= hidden.size() ? afterCaret_.at : -1;
}

int RichTextBox::selectionCarrierEnd() const
{
    const QTextCursor c = textCursor();
    const int end = c.selectionEnd();
    if (!c.hasSelection() || end >= document()->characterCount() - 1)
        return -1; // a selection that reaches the end of the text takes what is hidden there
    const QTextBlock b = document()->findBlock(end);
    if (end <= b.position())
        return -1;
    const int from = end - 1 > b.position() && document()->characterAt(end - 1).isLowSurrogate() &&
                             document()->characterAt(end - 2).isHighSurrogate()
                         ? end - 2
                         : end - 1;
    QTextCursor last(document());
    last.setPosition(from);
    last.setPosition(end, QTextCursor::KeepAnchor);
    const QString hidden = last.charFormat().stringProperty(RtfFormat::HiddenTextProperty);
    return RtfFormat::carrierPartLength(hidden) < hidden.size() ? from : -1;
}

// The selection properties are those of the text it covers, hidden text included: the marks hidden on each character
// and the isolates hidden after it, but those after its last character where they stand after it.
template <typename T> std::optional<T> RichTextBox::selValue(const std::function<T(const QTextCharFormat &)> &get) const
{
    readRestNow();
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return get(currentCharFormat());
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    const int carrierEnd = selectionCarrierEnd();
    std::optional<T> value;
    const auto take = [&value, &get](const QTextCharFormat &f) {
        const T v = get(f);
        if (!value)
            value = v;
        return *value == v;
    };
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() <= start || f.position() >= end)
                continue;
            const QTextCharFormat format = f.charFormat();
            if (!take(format))
                return std::nullopt;
            if (!format.hasProperty(RtfFormat::HiddenFormatsProperty))
                continue;
            RtfFormat::HiddenRuns runs = RtfFormat::hiddenRuns(format);
            if (std::max(start, f.position()) == carrierEnd) // only the selection's last character
                runs = RtfFormat::midRuns(
                    runs, 0, RtfFormat::carrierPartLength(format.stringProperty(RtfFormat::HiddenTextProperty)));
            for (const RtfFormat::HiddenRun &r : runs) {
                if (!take(r.format))
                    return std::nullopt;
            }
        }
    }
    if (!value)
        return get(c.charFormat()); // only paragraph breaks are selected
    return value;
}

std::optional<QString> RichTextBox::selFontName() const
{
    return selValue<QString>([this](const QTextCharFormat &f) { return RtfFormat::heldFamily(f, document()); });
}

std::optional<double> RichTextBox::selFontSize() const
{
    return selValue<double>([this](const QTextCharFormat &f) { return RtfFormat::heldPointSize(f, document()); });
}

std::optional<int> RichTextBox::selCharOffset() const
{
    return selValue<int>([this](const QTextCharFormat &f) {
        return RtfFormat::charOffsetTwips(f, RtfFormat::heldPointSize(f, document()));
    });
}

std::optional<bool> RichTextBox::selBold() const
{
    return selValue<bool>([](const QTextCharFormat &f) { return f.fontWeight() >= QFont::DemiBold; });
}

std::optional<bool> RichTextBox::selItalic() const
{
    return selValue<bool>([](const QTextCharFormat &f) { return f.fontItalic(); });
}

std::optional<bool> RichTextBox::selUnderline() const
{
    return selValue<bool>([](const QTextCharFormat &f) { return f.fontUnderline(); });
}

std::optional<QColor> RichTextBox::selColor() const
{
    const QRgb plain = palette().color(QPalette::Text).rgb();
    const auto rgb = selValue<QRgb>([plain](const QTextCharFormat &f) {
        const QBrush b = f.foreground();
        return b.style() == Qt::NoBrush ? plain : b.color().rgb();
    });
    if (!rgb)
        return std::nullopt;
    return QColor::fromRgb(*rgb);
}

// A format change of a selection applies to the hidden text it covers as it would to the same text shown: to the
// marks hidden on each character it covers and to the isolates hidden after it, but not to those hidden after its last
// character where they stand after it (selectionCarrierEnd), which keep the format they had. Hidden text outside the
// selection keeps its format, and the change and what it does to hidden text are one step of the undo history.
void RichTextBox::mergeFormat(const std::function<void(QTextCharFormat &, const QTextCharFormat &)> &change,
                              bool eachFragment)
{
    readRestNow();
    QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        QTextCharFormat delta;
        change(delta, currentCharFormat());
        mergeCurrentCharFormat(delta);
        return;
    }
    struct Piece {
        int start, end;
        QTextCharFormat format;
    };
    const auto piecesOfSelection = [this, &c] {
        std::vector<Piece> pieces;
        const int start = c.selectionStart();
        const int end = c.selectionEnd();
        for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int s = std::max(start, f.position());
                const int e = std::min(end, f.position() + f.length());
                if (s < e)
                    pieces.push_back({s, e, f.charFormat()});
            }
        }
        return pieces;
    };
    const auto changed = [&change](QTextCharFormat format) {
        QTextCharFormat delta;
        change(delta, format);
        format.merge(delta);
        return format;
    };
    const int carrierEnd = selectionCarrierEnd();
    QTextCharFormat carrierBefore;
    if (carrierEnd >= 0) {
        QTextCursor last(document());
        last.setPosition(carrierEnd);
        last.setPosition(c.selectionEnd(), QTextCursor::KeepAnchor);
        carrierBefore = last.charFormat();
    }
    Editing editing(layout_);
    c.beginEditBlock();
    if (eachFragment) {
        for (const Piece &p : piecesOfSelection()) {
            QTextCursor r(document());
            r.setPosition(p.start);
            r.setPosition(p.end, QTextCursor::KeepAnchor);
            QTextCharFormat delta;
            change(delta, p.format);
            r.mergeCharFormat(delta);
        }
    } else {
        QTextCharFormat delta;
        change(delta, QTextCharFormat());
        mergeCurrentCharFormat(delta);
    }
    // The hidden text: where its formats are its own, each run changed as its format is; the isolates after the
    // selection as they were.
    std::vector<Piece> hidden;
    for (const Piece &p : piecesOfSelection()) {
        const bool last = carrierEnd >= p.start && carrierEnd < p.end;
        if (p.format.hasProperty(RtfFormat::HiddenFormatsProperty) && (!last || carrierEnd > p.start)) {
            RtfFormat::HiddenRuns runs;
            for (const RtfFormat::HiddenRun &r : RtfFormat::hiddenRuns(p.format))
                RtfFormat::appendRun(runs, r.length, changed(r.format));
            QTextCharFormat f = p.format;
            RtfFormat::setHidden(f, f.stringProperty(RtfFormat::HiddenTextProperty), runs);
            hidden.push_back({p.start, last ? carrierEnd : p.end, f});
        }
        if (last) {
            const QString text = carrierBefore.stringProperty(RtfFormat::HiddenTextProperty);
            const qsizetype own = RtfFormat::carrierPartLength(text);
            const RtfFormat::HiddenRuns before = RtfFormat::hiddenRuns(carrierBefore);
            RtfFormat::HiddenRuns runs;
            for (const RtfFormat::HiddenRun &r : RtfFormat::midRuns(before, 0, own))
                RtfFormat::appendRun(runs, r.length, changed(r.format));
            RtfFormat::appendRuns(runs, RtfFormat::midRuns(before, own));
            QTextCharFormat f = p.format;
            RtfFormat::setHidden(f, text, runs);
            hidden.push_back({carrierEnd, p.end, f});
        }
    }
    for (const Piece &p : hidden) {
        QTextCursor r(document());
        r.setPosition(p.start);
        r.setPosition(p.end, QTextCursor::KeepAnchor);
        r.setCharFormat(p.format);
    }
    c.endEditBlock();
}

void RichTextBox::setSelFontName(const QString &name)
{
    if (name.isEmpty())
        return;
    mergeFormat([&name](QTextCharFormat &delta, const QTextCharFormat &) { RtfFormat::setFamily(delta, name); }, false);
}

void RichTextBox::setSelFontSize(double points)
{
    readRestNow();
    if (!(points >= 1.0 && points <= RtfReader::MaxPointSize))
        return;
    const qreal shownCap = shownSizeBound(document()->characterCount());
    mergeFormat(
        [points, shownCap](QTextCharFormat &delta, const QTextCharFormat &old) {
            RtfFormat::setPointSize(delta, points, shownCap);
            if (old.hasProperty(RtfFormat::CharOffsetProperty)) {
                delta.setProperty(RtfFormat::CharOffsetProperty, old.intProperty(RtfFormat::CharOffsetProperty));
                RtfFormat::refreshOffset(delta, delta.fontPointSize());
            }
        },
        true);
}

void RichTextBox::setSelCharOffset(int twips)
{
    twips = std::clamp(twips, -32760, 32760);
    mergeFormat(
        [this, twips](QTextCharFormat &delta, const QTextCharFormat &old) {
            RtfFormat::setCharOffsetTwips(delta, twips, RtfFormat::pointSize(old, document()));
        },
        true);
}

void RichTextBox::setSelBold(bool on)
{
    mergeFormat([on](QTextCharFormat &delta,
                     const QTextCharFormat &) { delta.setFontWeight(on ? QFont::Bold : QFont::Normal); },
                false);
}

void RichTextBox::setSelItalic(bool on)
{
    mergeFormat([on](QTextCharFormat &delta, const QTextCharFormat &) { delta.setFontItalic(on); }, false);
}

void RichTextBox::setSelUnderline(bool on)
{
    mergeFormat([on](QTextCharFormat &delta, const QTextCharFormat &) { delta.setFontUnderline(on); }, false);
}

void RichTextBox::setSelColor(const QColor &color)
{
    if (!color.isValid())
        return;
    mergeFormat([&color](QTextCharFormat &delta, const QTextCharFormat &) { delta.setForeground(color); }, false);
}

void RichTextBox::setDisplayMode(bool on)
{
    if (on == displayMode_)
        return;
    displayMode_ = on;
    setFrameShape(on ? QFrame::NoFrame : QFrame::StyledPanel);
    viewport()->setAutoFillBackground(!on);
    QPalette p = palette();
    p.setBrush(QPalette::Base, on ? QBrush(Qt::transparent) : QApplication::palette(this).base());
    setPalette(p);
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (on) {
        QTextCursor c = textCursor();
        c.clearSelection();
        setTextCursor(c);
    }
    applyInteraction();
}

void RichTextBox::setLocked(bool on)
{
    locked_ = on;
    applyInteraction();
}

void RichTextBox::applyInteraction()
{
    if (displayMode_) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setCursor(Qt::ArrowCursor);
    } else if (locked_) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setCursor(Qt::IBeamCursor);
    } else {
        setReadOnly(false);
        setTextInteractionFlags(Qt::TextEditorInteraction);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setCursor(Qt::IBeamCursor);
    }
}

void RichTextBox::keyPressEvent(QKeyEvent *e)
{
    readRestNow();
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    // Ctrl+Y redoes, as on the users' own platform; Qt binds only Ctrl+Shift+Z here.
    if (e->key() == Qt::Key_Y && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        redo();
        e->accept();
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    int adds = 0;
    if (enter) {
        adds = 2;
    } else if (e->key() == Qt::Key_Tab && !tabChangesFocus()) {
        adds = 1;
    } else if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const QString t = e->text();
        bool printable = true;
        for (QChar ch : t)
            printable = printable && ch.unicode() >= 0x20 && ch.unicode() != 0x7F;
        if (printable)
            adds = int(t.size());
    }
    if (adds > 0 && adds > room()) {
        QApplication::beep();
        e->accept();
        return;
    }
    // A key that removes text is one step of the undo history: Qt's Delete of a cluster whose characters differ in
    // format made a step of each run, which undo gave back one at a time. Typing groups only where it must, as Qt joins
    // what is typed.
    const std::vector<int> gaps = gapsOfKey(e, adds > 0);
    const bool group = adds > 0 ? textCursor().hasSelection() : !gaps.empty();
    KeepHidden keep(this, gaps, group ? KeepHidden::Group : KeepHidden::GroupWhereKept,
                    adds > 0 && !enter ? KeepHidden::Types : KeepHidden::Other);
    if (adds > 0)
        typeWithoutHiddenText();
    if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier) && backspaceHiddenText()) {
        ensureCursorVisible();
        e->accept();
        return;
    }
    if (enter) {
        // Always a new paragraph, in the format of the one it splits. (Qt's Enter on an empty paragraph of a format of
        // its own, such as the alignment every paragraph read from RTF has, only gave it the default format.) Shift
        // with it: a soft line break would be a separate kind of break in the plain text; a paragraph serves the same.
        QTextCursor c = textCursor();
        c.insertBlock(c.blockFormat(), typingFormat(c));
        setTextCursor(c);
        ensureCursorVisible();
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// The input method's commit takes what every other path takes (RtfFormat::isUnwanted; CR, CR LF and U+2029 a
// paragraph break) and replaces a selection as a key does. A range it replaces (beside the caret, as when a word is
// converted again) is replaced as a selection is, so that what is hidden on it stays.
void RichTextBox::inputMethodEvent(QInputMethodEvent *e)
{
    readRestNow();
    if (isReadOnly()) {
        QTextEdit::inputMethodEvent(e);
        return;
    }
    if (e->replacementLength() > 0 && !textCursor().hasSelection()) {
        QTextCursor range = textCursor();
        const int end = document()->characterCount() - 1;
        const int from = std::clamp(range.position() + e->replacementStart(), 0, end);
        range.setPosition(from);
        range.setPosition(std::min(from + e->replacementLength(), end), QTextCursor::KeepAnchor);
        setTextCursor(range);
        if (e->commitString().isEmpty() && e->preeditString().isEmpty()) {
            removeSelection(false);
        } else {
            QInputMethodEvent taken(e->preeditString(), e->attributes());
            taken.setCommitString(e->commitString());
            inputMethodEvent(&taken);
        }
        e->accept();
        return;
    }
    const bool input = !e->commitString().isEmpty() || !e->preeditString().isEmpty() || e->replacementLength() > 0;
    const QTextCursor c = textCursor();
    const int gap = !input ? -1 : c.hasSelection() ? c.selectionEnd() : isolatesAfterCaret();
    KeepHidden keep(this, {gap}, input && c.hasSelection() ? KeepHidden::Group : KeepHidden::GroupWhereKept,
                    e->commitString().isEmpty() ? KeepHidden::Other : KeepHidden::Types);
    if (input)
        typeWithoutHiddenText();
    QString commit = normalizeBreaks(e->commitString());
    if (maxLength_ > 0 && !commit.isEmpty()) {
        const QString cut = cutPlain(commit, room());
        if (cut.isEmpty())
            QApplication::beep();
        commit = cut;
    }
    if (commit != e->commitString()) {
        QInputMethodEvent taken(e->preeditString(), e->attributes());
        taken.setCommitString(commit, e->replacementStart(), e->replacementLength());
        QTextEdit::inputMethodEvent(&taken);
        e->accept();
        return;
    }
    QTextEdit::inputMethodEvent(e);
}

void RichTextBox::mousePressEvent(QMouseEvent *e)
{
    if (!displayMode_)
        readRestNow(); // a click places the caret or starts a selection or a drag in the whole text
    pressed_ = e->button() == Qt::LeftButton;
    // A click places the caret after what is hidden before it; the right button, which opens the menu, leaves it where
    // it stands.
    if (e->button() != Qt::RightButton)
        afterCaret_ = {};
    QTextEdit::mousePressEvent(e);
}

// Qt enlarges a read-only text with Ctrl and the wheel, past any bound; the box only scrolls.
void RichTextBox::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier)
        QAbstractScrollArea::wheelEvent(e);
    else
        QTextEdit::wheelEvent(e);
}

// The layout lays out at once what the box shows; the rest follows on the event loop. A new width keeps the text
// that was at the top of the view there (the caret stays where it was): the same text over several new widths, as
// long as the view is not moved and the text not changed in between.
void RichTextBox::resizeEvent(QResizeEvent *e)
{
    QScrollBar *bar = verticalScrollBar();
    int top = -1;
    qreal into = 0;
    if (!layout_->resizing()) {
        if (viewTopValue_ >= 0 && bar->value() == viewTopValue_) {
            // Left alone since the last new width: the same text, as far into its line as then (the view may have
            // stopped short of it, at the end of the text or of what was laid out).
            top = viewTop_;
            into = viewInto_;
        } else if (bar->value() > 0) {
            top = layout_->hitTest(QPointF(0, bar->value()), Qt::FuzzyHit);
            into = bar->value() - layout_->lineTop(top);
        }
    }
    layout_->setScreenHeight(viewport()->height());
    layout_->setResizing(true);
    QTextEdit::resizeEvent(e);
    layout_->setResizing(false);
    if (top >= 0) {
        bar->setValue(int(std::lround(layout_->lineTop(top) + into)));
        viewTop_ = top;
        viewInto_ = into;
        viewTopValue_ = bar->value();
    }
}

void RichTextBox::mouseReleaseEvent(QMouseEvent *e)
{
    QTextEdit::mouseReleaseEvent(e);
    const bool click =
        pressed_ && e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}

bool RichTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    for (const char *type : RtfMimeTypes) {
        if (source->hasFormat(QLatin1String(type)))
            return true;
    }
    return QTextEdit::canInsertFromMimeData(source);
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    readRestNow();
    if (isReadOnly() || !source)
        return;
    const int r = room();
    if (r <= 0) {
        QApplication::beep();
        return;
    }
    QTextDocumentFragment fragment;
    bool rich = false;
    if (acceptRichText()) {
        for (const char *type : RtfMimeTypes) {
            if (source->hasFormat(QLatin1String(type))) {
                QTextDocument tmp;
                tmp.setUndoRedoEnabled(false);
                tmp.setDefaultFont(document()->defaultFont());
                RtfReader::read(source->data(QLatin1String(type)), &tmp, MaxShownPointSize, MaxFonts);
                fragment = QTextDocumentFragment(&tmp);
                rich = true;
                break;
            }
        }
        if (!rich && source->hasHtml()) {
            fragment = QTextDocumentFragment::fromHtml(source->html());
            rich = true;
        }
    }
    QTextCursor c = textCursor();
    // The paste and the bounds it meets are one step of the undo history.
    KeepHidden keep(this, {c.hasSelection() ? c.selectionEnd() : isolatesAfterCaret()}, KeepHidden::Group,
                    KeepHidden::PutsIn);
    if (rich) {
        QTextDocument tmp;
        tmp.setUndoRedoEnabled(false);
        tmp.setDefaultFont(document()->defaultFont());
        QTextCursor(&tmp).insertFragment(fragment);
        dropPictures(&tmp);
        RtfFormat::dropUnwanted(&tmp);
        RtfFormat::boundClusters(&tmp, MaxClusterCodePoints);
        RtfFormat::boundIsolates(&tmp, MaxIsolateRead);
        RtfFormat::capPointSizes(&tmp, shownSizeBound(document()->characterCount() + tmp.characterCount()));
        RtfFormat::boundFonts(&tmp, MaxFonts); // before anything lays it out; the whole text again below
        fragment = QTextDocumentFragment(&tmp);
        if (r != INT_MAX && plainLengthOf(&tmp) > r) {
            QTextCursor head(&tmp);
            head.setPosition(plainToDoc(&tmp, r), QTextCursor::KeepAnchor);
            fragment = head.selection();
        }
        LayoutHold hold(layout_);
        c.insertFragment(fragment);
        keep.joinCluster();
        RtfFormat::boundClusters(document(), MaxClusterCodePoints); // it may have joined a cluster before it
        RtfFormat::boundIsolates(document(), MaxIsolateRead);
        RtfFormat::boundFonts(document(), MaxFonts);
    } else if (source->hasText()) {
        QString t = normalizeBreaks(source->text());
        if (r != INT_MAX)
            t = cutPlain(t, r);
        LayoutHold hold(layout_);
        c.insertText(t, typingFormat(c));
        keep.joinCluster();
        RtfFormat::boundClusters(document(), MaxClusterCodePoints);
        RtfFormat::boundIsolates(document(), MaxIsolateRead);
    } else {
        return;
    }
    setTextCursor(c);
    ensureCursorVisible();
}

QMimeData *RichTextBox::createMimeDataFromSelection() const
{
    readRestNow();
    // Qt's own mime data lists a fixed set of formats, so its content is copied into a plain one.
    std::unique_ptr<QMimeData> base(QTextEdit::createMimeDataFromSelection());
    auto *data = new QMimeData;
    if (base) {
        for (const QString &format : base->formats())
            data->setData(format, base->data(format));
    }
    const QTextCursor c = textCursor();
    if (c.hasSelection()) {
        QTextDocument tmp;
        tmp.setUndoRedoEnabled(false);
        tmp.setDefaultFont(document()->defaultFont());
        QTextCursor(&tmp).insertFragment(c.selection());
        // The isolates hidden after the last character stand after the selection, unless it reaches the end.
        const int end = tmp.characterCount() - 1;
        if (end > 0 && c.selectionEnd() < document()->characterCount() - 1) {
            QTextCursor last(&tmp);
            last.setPosition(end - (end >= 2 && tmp.characterAt(end - 1).isLowSurrogate() ? 2 : 1));
            last.setPosition(end, QTextCursor::KeepAnchor);
            QTextCharFormat f = last.charFormat();
            const QString hidden = f.stringProperty(RtfFormat::HiddenTextProperty);
            const qsizetype own = RtfFormat::carrierPartLength(hidden);
            if (own < hidden.size()) {
                RtfFormat::setHidden(f, hidden.left(own), RtfFormat::midRuns(RtfFormat::hiddenRuns(f), 0, own));
                last.setCharFormat(f);
            }
        }
        data->setData(QStringLiteral("text/rtf"), RtfWriter::write(&tmp));
        data->setText(selText());
    }
    return data;
}
