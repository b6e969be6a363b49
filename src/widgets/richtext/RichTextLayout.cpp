#include "widgets/richtext/RichTextLayout.h"

#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/TextBoundaries.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>

namespace {

// A width for lines that are not wrapped.
constexpr qreal Unbounded = 1e7;
// Paragraphs longer than this keep their analysis (items, shapes) once laid out, so painting them does not make it
// again; shorter ones make it again cheaply.
constexpr qsizetype CachedLength = 2048;

struct BlockGeometry : QTextBlockUserData {
    qreal height = 0; // without the paragraph's own top and bottom margins
    qreal right = 0;  // where its widest line ends
    qreal width = -1; // the width it was laid out for
};

BlockGeometry *geometry(const QTextBlock &block)
{
    return dynamic_cast<BlockGeometry *>(block.userData());
}

// Characters that hang at a line's end in Qt's line breaking (breakable blanks) rather than taking room in it.
bool hangs(QChar c)
{
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

bool isHangulLetter(QChar c)
{
    return c.script() == QChar::Script_Hangul && !c.isMark() && !c.isSpace() && !c.isPunct();
}

// A run of raised or lowered characters (a baseline offset) and how far its characters reach above and below
// the baseline, in pixels.
struct Shifted {
    int start, end;
    qreal above, below;
};

// In the order of the block's text. Each format is looked at once (most are neither raised nor lowered), each font
// measured once.
std::vector<Shifted> shiftedRuns(const QTextBlock &block, const QFont &base)
{
    std::vector<Shifted> out;
    RtfFormat::FormatMemo seen;                    // 0: neither raised nor lowered, else 1 + its place in `reaches`
    std::vector<std::pair<qreal, qreal>> reaches;  // above and below the baseline
    QHash<QFont, std::pair<qreal, qreal>> metrics; // ascent and descent
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int index = f.charFormatIndex();
        int state = seen.find(index);
        if (state < 0) {
            const QTextCharFormat format = f.charFormat();
            const qreal percent = format.baselineOffset();
            state = 0;
            if (percent != 0 && format.verticalAlignment() == QTextCharFormat::AlignNormal) {
                const QFont font = format.font().resolve(base);
                auto m = metrics.constFind(font);
                if (m == metrics.cend()) {
                    const QFontMetricsF fm(font);
                    m = metrics.insert(font, {fm.ascent(), fm.descent()});
                }
                // Qt draws the characters the offset's percentage of their font's height above the baseline.
                const qreal raise = percent / 100.0 * (m->first + m->second);
                reaches.push_back({raise + m->first, m->second - raise});
                state = int(reaches.size());
            }
            seen.keep(index, state);
        }
        if (state == 0)
            continue;
        const std::pair<qreal, qreal> &reach = reaches[size_t(state - 1)];
        const int start = f.position() - block.position();
        out.push_back({start, start + f.length(), reach.first, reach.second});
    }
    return out;
}

} // namespace

// A paragraph whose lines are being made, and where its line loop stands.
struct RichTextLayout::Open {
    int block = -1;
    int fragment = -1; // the block's own, which a change of the blocks before it leaves as it is
    qreal top = 0;
    qreal y = 0;
    qreal right = 0;
    std::size_t token = 0;
    bool firstLine = true;
    bool wraps = false;
    std::vector<std::pair<int, int>> tokens;
    std::vector<Shifted> shifted;
    std::size_t shiftedAt = 0; // the first run that does not end before the line being made
    QTextOption option;
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    Qt::LayoutDirection dir = Qt::LeftToRight;
    qreal left = 0;
    qreal available = 0;
    qreal textIndent = 0;
    // The input method's preedit and formats the paragraph was opened with: Qt's layout that takes others is laid out
    // anew, and so is one whose text changed, which lets go of the lines made (at least one once it is open). Inside an
    // edit block, such as the box's own around the input method or a key over a selection, the document tells of
    // either only when the block ends, and lines made meanwhile in the cleared layout crashed the box.
    QString preedit;
    int preeditAt = 0;
    QList<QTextLayout::FormatRange> formats;
    bool holds(const QTextBlock &b) const
    {
        const QTextLayout *tl = b.layout();
        return b.fragmentIndex() == fragment && tl->lineCount() > 0 && tl->preeditAreaText() == preedit &&
               tl->preeditAreaPosition() == preeditAt && tl->formats() == formats;
    }
};

RichTextLayout::RichTextLayout(QTextDocument *doc) : QAbstractTextDocumentLayout(doc)
{
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &RichTextLayout::slice);
}

RichTextLayout::~RichTextLayout() = default;

std::vector<std::pair<int, int>> RichTextLayout::longTokens(QStringView text)
{
    std::vector<std::pair<int, int>> out;
    if (text.size() <= LongToken)
        return out;
    // Qt's layout breaks Korean at blanks only, as it breaks Latin: its Hangul letters break as Latin letters do.
    QString tailored;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isHangulLetter(text[i])) {
            if (tailored.isEmpty())
                tailored = text.toString();
            tailored[i] = u'a';
        }
    }
    const QStringView breakText = tailored.isEmpty() ? text : QStringView(tailored);
    qsizetype last = 0;
    TextBoundaries::forEach(QTextBoundaryFinder::Line, breakText, [&](qsizetype at) {
        qsizetype end = at;
        while (end > last && hangs(text[end - 1]))
            --end;
        if (end - last > LongToken)
            out.emplace_back(int(last), int(end));
        last = at;
    });
    return out;
}

void RichTextLayout::setCursorWidth(int width)
{
    cursorWidth_ = std::max(0, width);
    emit update();
}

void RichTextLayout::release()
{
    if (held_ > 0 && --held_ == 0 && dirty_) {
        dirty_ = false;
        layoutFrom(document()->begin(), document()->lastBlock(), true);
    }
}

qreal RichTextLayout::textWidth() const
{
    return document()->pageSize().width();
}

bool RichTextLayout::laidOut(const QTextBlock &block) const
{
    const BlockGeometry *g = geometry(block);
    return g && g->width == width_ && block.layout()->lineCount() > 0 &&
           !(open_ && open_->block == block.blockNumber());
}

int RichTextLayout::linesEnd(const QTextBlock &block) const
{
    if (!open_ || open_->block != block.blockNumber())
        return block.length();
    if (!open_->holds(block))
        return 0; // laid out anew when asked for
    const QTextLayout *tl = block.layout();
    const QTextLine last = tl->lineAt(tl->lineCount() - 1);
    return last.textStart() + last.textLength();
}

int RichTextLayout::lastShown() const
{
    if (next_ < 0)
        return document()->blockCount() - 1;
    return open_ && open_->block == next_ ? next_ : next_ - 1;
}

void RichTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    if (held_ > 0) {
        dirty_ = true;
        open_.reset();
        given_.reset();
        return;
    }
    QTextDocument *doc = document();
    const bool everything = from == 0 && charsAdded >= doc->characterCount();
    if (resizing_ > 0 && everything && charsRemoved == 0) {
        // The box's width was set (the document reports it as a change of everything): the paragraph being laid
        // out keeps its analysis; the same width again changes nothing.
        if (textWidth() == width_)
            return;
        given_ = std::move(open_);
        layoutFrom(doc->begin(), doc->lastBlock(), true);
        return;
    }
    given_.reset();
    open_.reset();
    if (textWidth() != width_ || everything) {
        layoutFrom(doc->begin(), doc->lastBlock(), true);
        return;
    }
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    layoutFrom(first.isValid() ? first : doc->begin(), last, false);
}

void RichTextLayout::layoutFrom(const QTextBlock &first, const QTextBlock &last, bool whole)
{
    QTextDocument *doc = document();
    open_.reset();
    int mustNumber = -1;
    int start = 0;
    if (textWidth() != width_ || whole) {
        width_ = textWidth();
        relayUntil_ = INT_MAX;
        right_ = 0;
    } else {
        start = first.blockNumber();
        const int lastNumber = last.blockNumber();
        if (next_ >= 0 && start >= next_) { // in the part this pass has not reached: it lays it out there
            relayUntil_ = std::max(relayUntil_, lastNumber);
            slices_.start();
            return;
        }
        if (start > 0 && !laidOut(first.previous()))
            start = 0;
        relayUntil_ = next_ >= 0 ? std::max(relayUntil_, lastNumber) : lastNumber;
        mustNumber = lastNumber;
    }
    const QTextBlock b = doc->findBlockByNumber(start);
    qreal top = doc->documentMargin();
    if (const QTextBlock before = b.previous(); before.isValid()) {
        top = before.layout()->position().y() + geometry(before)->height +
              std::max(before.blockFormat().bottomMargin(), b.blockFormat().topMargin());
    } else {
        top += b.blockFormat().topMargin();
    }
    next_ = start;
    nextTop_ = top;
    run(mustNumber, top + screen_, QDeadlineTimer(QDeadlineTimer::Forever), top);
}

void RichTextLayout::run(int mustNumber, qreal bottom, QDeadlineTimer deadline, qreal changedTop)
{
    QTextDocument *doc = document();
    int number = next_ - 1;
    for (QTextBlock b = doc->findBlockByNumber(next_); b.isValid(); b = b.next()) {
        ++number;
        if (number > mustNumber && (nextTop_ > bottom || deadline.hasExpired()) && !(open_ && open_->block == number)) {
            next_ = number;
            break;
        }
        qreal height;
        if (number <= relayUntil_ || !laidOut(b)) {
            if (!open_ || open_->block != number || editing_ > 0 || !open_->holds(b))
                openBlock(b, nextTop_);
            const bool all = number <= mustNumber;
            if (!makeLines(all ? qInf() : bottom, all ? QDeadlineTimer(QDeadlineTimer::Forever) : deadline)) {
                next_ = number;
                break;
            }
            height = geometry(b)->height;
        } else {
            QTextLayout *tl = b.layout();
            tl->setPosition(QPointF(tl->position().x(), nextTop_));
            height = geometry(b)->height;
        }
        right_ = std::max(right_, geometry(b)->right);
        if (const QTextBlock following = b.next(); following.isValid()) {
            nextTop_ += height + std::max(b.blockFormat().bottomMargin(), following.blockFormat().topMargin());
        } else {
            nextTop_ += height + b.blockFormat().bottomMargin();
            next_ = -1;
            relayUntil_ = -1;
        }
    }
    if (next_ >= 0)
        slices_.start();
    finish(changedTop);
}

void RichTextLayout::slice()
{
    if (held_ > 0 || next_ < 0)
        return;
    const QTextBlock b = document()->findBlockByNumber(next_);
    const qreal top = open_ && open_->block == next_ ? open_->top : nextTop_;
    run(-1, qInf(), QDeadlineTimer(SliceMs), b.isValid() ? top : 0);
}

void RichTextLayout::completeNow()
{
    if (held_ == 0 && next_ >= 0) {
        const qreal top = open_ && open_->block == next_ ? open_->top : nextTop_;
        run(-1, qInf(), QDeadlineTimer(QDeadlineTimer::Forever), top);
    }
}

qreal RichTextLayout::lineTop(int position)
{
    const QTextBlock b = document()->findBlock(position);
    if (!b.isValid() || held_ > 0)
        return 0;
    const auto top = [this] { return open_ && open_->block == next_ ? open_->top : nextTop_; };
    if (next_ >= 0 && (b.blockNumber() > lastShown() || position - b.position() > linesEnd(b)))
        run(b.blockNumber(), -qInf(), QDeadlineTimer(QDeadlineTimer::Forever), top());
    const QTextLayout *tl = b.layout();
    const QTextLine line = tl->lineForTextPosition(position - b.position());
    const qreal y = tl->position().y() + (line.isValid() ? line.y() : 0);
    if (next_ >= 0 && nextTop_ < y + screen_)
        run(-1, y + screen_, QDeadlineTimer(QDeadlineTimer::Forever), top());
    return y;
}

void RichTextLayout::finish(qreal changedTop)
{
    QTextDocument *doc = document();
    const int shown = lastShown();
    const qreal margin = doc->documentMargin();
    // While a pass goes on, the widest line it has made; at its end, the widest of all.
    if (next_ < 0) {
        right_ = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (const BlockGeometry *g = geometry(b))
                right_ = std::max(right_, g->right);
        }
    }
    const qreal right = right_;
    qreal bottom = margin;
    if (shown >= 0) {
        const QTextBlock last = doc->findBlockByNumber(shown);
        if (const BlockGeometry *g = geometry(last))
            bottom = last.layout()->position().y() + g->height + last.blockFormat().bottomMargin() + margin;
    }
    const QSizeF size(std::max(textWidth(), right + margin), bottom);
    emit update(QRectF(0, changedTop, Unbounded, Unbounded));
    if (size != size_) {
        size_ = size;
        // What the box does about a new size (a scroll bar shown or hidden) changes its width, never the text.
        setResizing(true);
        emit documentSizeChanged(size_);
        setResizing(false);
    }
}

void RichTextLayout::openBlock(const QTextBlock &block, qreal top)
{
    QTextDocument *doc = document();
    QTextLayout *tl = block.layout();
    // The paragraph left open at a width given up: its analysis, long tokens and raised runs hold; only its lines are
    // made again.
    const std::unique_ptr<Open> given =
        given_ && given_->block == block.blockNumber() && editing_ == 0 && given_->holds(block) ? std::move(given_)
                                                                                                : nullptr;
    auto o = std::make_unique<Open>();
    o->block = block.blockNumber();
    o->fragment = block.fragmentIndex();
    o->top = top;
    const QTextBlockFormat bf = block.blockFormat();
    o->dir = block.textDirection();

    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(o->dir);
    option.setTabs(bf.tabPositions());
    Qt::Alignment align = option.alignment();
    if (bf.hasProperty(QTextFormat::BlockAlignment))
        align = bf.alignment();
    option.setAlignment(QStyle::visualAlignment(o->dir, align));
    o->wrap = option.wrapMode();
    const bool wraps = textWidth() >= 0 && !bf.nonBreakableLines() && o->wrap != QTextOption::NoWrap &&
                       o->wrap != QTextOption::ManualWrap;
    if (!wraps)
        option.setWrapMode(QTextOption::ManualWrap);
    o->option = option;

    const qreal margin = doc->documentMargin();
    o->left = bf.leftMargin() + bf.indent() * doc->indentWidth();
    o->available = wraps ? std::max<qreal>(0, textWidth() - 2 * margin - o->left - bf.rightMargin()) : Unbounded;
    o->textIndent = bf.textIndent();

    QString text = block.text();
    o->preedit = tl->preeditAreaText();
    o->preeditAt = tl->preeditAreaPosition();
    o->formats = tl->formats();
    if (!o->preedit.isEmpty())
        text.insert(std::clamp<qsizetype>(o->preeditAt, 0, text.size()), o->preedit);
    o->wraps = wraps;
    if (wraps)
        o->tokens = given && given->wraps ? std::move(given->tokens) : longTokens(text);
    o->shifted = given ? std::move(given->shifted) : shiftedRuns(block, doc->defaultFont());

    tl->setTextOption(option);
    // Painting a paragraph would let go of its analysis, which its next lines need.
    tl->setCacheEnabled(true);
    if (given)
        tl->clearLayout(); // the paragraph is still being laid out: its analysis holds
    else
        tl->beginLayout();
    tl->setPosition(QPointF(margin, top));
    open_ = std::move(o);
}

bool RichTextLayout::makeLines(qreal bottom, QDeadlineTimer deadline)
{
    Open &o = *open_;
    const QTextBlock block = document()->findBlockByNumber(o.block);
    QTextLayout *tl = block.layout();
    QTextOption option = o.option;
    bool done = false;
    for (;;) {
        QTextLine line = tl->createLine();
        if (!line.isValid()) {
            done = true;
            break;
        }
        line.setLeadingIncluded(true);
        qreal x = o.left;
        qreal width = o.available;
        if (o.firstLine) {
            if (o.dir == Qt::LeftToRight)
                x += o.textIndent;
            width -= o.textIndent;
            o.firstLine = false;
        }
        width = std::max<qreal>(width, 0);
        const int from = line.textStart();
        while (o.token < o.tokens.size() && o.tokens[o.token].second <= from)
            ++o.token;
        if (o.token < o.tokens.size() && o.tokens[o.token].first <= from) {
            // Inside a long token: broken anywhere; a line that runs past its end is broken again at words.
            option.setWrapMode(QTextOption::WrapAnywhere);
            tl->setTextOption(option);
            line.setLineWidth(width);
            option.setWrapMode(o.option.wrapMode());
            tl->setTextOption(option);
            if (from + line.textLength() > o.tokens[o.token].second)
                line.setLineWidth(width);
        } else {
            line.setLineWidth(width);
        }
        // Raised and lowered characters make their line taller where they reach beyond it.
        qreal above = line.ascent();
        qreal below = line.descent();
        const int end = from + line.textLength();
        // The runs are in the text's order and the lines follow it: the runs before this line are passed for good.
        while (o.shiftedAt < o.shifted.size() && o.shifted[o.shiftedAt].end <= from)
            ++o.shiftedAt;
        for (std::size_t k = o.shiftedAt; k < o.shifted.size() && o.shifted[k].start < end; ++k) {
            above = std::max(above, o.shifted[k].above);
            below = std::max(below, o.shifted[k].below);
        }
        const qreal up = above - line.ascent();
        line.setPosition(QPointF(x, o.y + up));
        o.y += up + line.height() + (below - line.descent());
        o.right = std::max(o.right, x + line.naturalTextWidth());
        if (o.top + o.y > bottom || deadline.hasExpired())
            break;
    }
    if (done) {
        tl->setCacheEnabled(tl->text().size() > CachedLength);
        tl->endLayout();
    }

    BlockGeometry *g = geometry(block);
    if (!g) {
        g = new BlockGeometry;
        QTextBlock(block).setUserData(g);
    }
    g->height = o.y;
    g->right = document()->documentMargin() + o.right;
    g->width = width_;
    if (done)
        open_.reset();
    return done;
}

QTextBlock RichTextLayout::blockAt(qreal y) const
{
    const QTextDocument *doc = document();
    int lo = 0;
    int hi = std::max(lastShown(), 0);
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).layout()->position().y() <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

void RichTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (held_ > 0)
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, Unbounded, Unbounded);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    const int shown = lastShown();
    for (QTextBlock b = blockAt(clip.top()); b.isValid() && b.blockNumber() <= shown; b = b.next()) {
        QTextLayout *tl = b.layout();
        const BlockGeometry *g = geometry(b);
        if (!g || tl->position().y() > clip.bottom())
            break;
        if (tl->position().y() + g->height < clip.top())
            continue;
        const int start = b.position();
        const int length = b.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &s : context.selections) {
            const int from = std::max(s.cursor.selectionStart() - start, 0);
            const int to = std::min(s.cursor.selectionEnd() - start, length);
            if (from < to || (s.format.boolProperty(QTextFormat::FullWidthSelection) && s.cursor.block() == b)) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                range.format = s.format;
                selections << range;
            }
        }
        tl->draw(painter, QPointF(0, 0), selections, clip);
        const int cursor = context.cursorPosition;
        // A paragraph whose lines are being made has no caret beyond them yet.
        if (cursor >= start && cursor < start + length && cursor - start <= linesEnd(b))
            tl->drawCursor(painter, QPointF(0, 0), cursor - start, cursorWidth_);
        else if (cursor < -1 && !tl->preeditAreaText().isEmpty())
            tl->drawCursor(painter, QPointF(0, 0), tl->preeditAreaPosition() - (cursor + 2), cursorWidth_);
    }
    painter->restore();
}

int RichTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (held_ > 0)
        return -1;
    const QTextBlock b = blockAt(point.y());
    if (!b.isValid() || !geometry(b))
        return -1;
    const QTextLayout *tl = b.layout();
    if (tl->lineCount() == 0)
        return b.position();
    const QPointF p = point - tl->position();
    int lo = 0;
    int hi = tl->lineCount() - 1;
    while (lo < hi) { // the first line whose bottom is below the point
        const int mid = (lo + hi) / 2;
        const QTextLine l = tl->lineAt(mid);
        if (l.y() + l.height() <= p.y())
            lo = mid + 1;
        else
            hi = mid;
    }
    const QTextLine line = tl->lineAt(lo);
    if (accuracy == Qt::ExactHit && !line.naturalTextRect().contains(p))
        return -1;
    int at = line.xToCursor(p.x());
    const int preedit = int(tl->preeditAreaText().size());
    if (preedit > 0 && at >= tl->preeditAreaPosition())
        at = std::max(tl->preeditAreaPosition(), at - preedit);
    return b.position() + std::min(at, b.length() - 1);
}

QSizeF RichTextLayout::documentSize() const
{
    return size_;
}

QRectF RichTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (!frame || frame == document()->rootFrame())
        return QRectF(QPointF(0, 0), size_);
    const QTextBlock first = document()->findBlock(frame->firstPosition());
    const QTextBlock last = document()->findBlock(frame->lastPosition());
    return blockBoundingRect(first).united(blockBoundingRect(last));
}

QRectF RichTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    // The caret's block (the caret moved there, a find) is laid out at once when asked for; any other is not
    // there yet. (Reporting the size may show a scroll bar and so start again at a new width, once.)
    const auto caretNotThere = [this](const QTextBlock &b) {
        if (!b.isValid() || complete() || !caret_ || !b.contains(caret_()))
            return false;
        return b.blockNumber() > lastShown() || caret_() - b.position() > linesEnd(b);
    };
    for (int i = 0; i < 3 && caretNotThere(block); ++i)
        const_cast<RichTextLayout *>(this)->completeNow();
    const BlockGeometry *g = block.isValid() ? geometry(block) : nullptr;
    if (held_ > 0 || !g)
        return QRectF();
    const QTextLayout *tl = block.layout();
    return QRectF(tl->position(), QSizeF(std::max<qreal>(g->right - tl->position().x(), 0), g->height));
}
