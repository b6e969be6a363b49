/*
 * Lays out a document's paragraphs one under another, each through its own QTextLayout, and keeps
 * each paragraph's result (height, right edge, width laid out for) as block user data.
 * documentChanged lays out again only the paragraphs an edit touched and moves those after them,
 * unless the page width changed, which lays out everything; finish then recomputes the document
 * size and asks for a repaint from the first changed top. draw, hitTest and the bounding rects
 * read the stored positions, find a paragraph by binary search over tops, and give nothing while
 * hold() is in effect.
 */
#include "RichTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>

namespace {

// A width for lines that are not wrapped.
constexpr qreal Unbounded = 1e7;

// Per-block result stored with setUserData, so the document owns and deletes it.
struct BlockGeometry : QTextBlockUserData {
    qreal height = 0; // without the paragraph's own top and bottom margins
    qreal right = 0;  // where its widest line ends
    // Stays -1 until laid out, so laidOut fails for a new block; compared with width_, so a width
    // change makes every block stale.
    qreal width = -1; // the width it was laid out for
};

BlockGeometry *geometry(const QTextBlock &block)
{
    // Null for a block never laid out here or carrying another kind of user data.
    return dynamic_cast<BlockGeometry *>(block.userData());
}

// Characters that hang at a line's end in Qt's line breaking (breakable blanks) rather than taking room in it.
bool hangs(QChar c)
{
    // A plain space hangs; a no-break space has the NoBreak decomposition tag and so counts as
    // text.
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

bool isHangulLetter(QChar c)
{
    // Letters only: Hangul marks, spaces and punctuation keep their own break rules in longTokens.
    return c.script() == QChar::Script_Hangul && !c.isMark() && !c.isSpace() && !c.isPunct();
}

// A run of raised or lowered characters (a baseline offset) and how far its characters reach above and below
// the baseline, in pixels.
struct Shifted {
    int start, end;
    qreal above, below;
};

// Runs are fragment ranges relative to the block start; fragments with no offset, or marked
// superscript or subscript instead, are skipped. Example: a 33% offset in a font with ascent 12
// and descent 4 raises by 5.28, so above is 17.28 and below -1.28.
std::vector<Shifted> shiftedRuns(const QTextBlock &block, const QFont &base)
{
    std::vector<Shifted> out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        const qreal percent = format.baselineOffset();
        if (percent == 0 || format.verticalAlignment() != QTextCharFormat::AlignNormal)
            continue;
        // The fragment's font is resolved against the document font so its unset properties take
        // the document's values.
        const QFontMetricsF metrics(format.font().resolve(base));
        // Qt draws the characters the offset's percentage of their font's height above the baseline.
        const qreal raise = percent / 100.0 * (metrics.ascent() + metrics.descent());
        const int start = f.position() - block.position();
        // below goes negative when the raise exceeds the descent; layoutBlock takes the larger of
        // it and the line's descent, so such a run never shrinks a line.
        out.push_back({start, start + f.length(), raise + metrics.ascent(), metrics.descent() - raise});
    }
    return out;
}

} // namespace

RichTextLayout::RichTextLayout(QTextDocument *doc) : QAbstractTextDocumentLayout(doc) {}

// Text no longer than LongToken cannot hold a long token, so the break search is skipped. The
// Hangul copy is made only at the first Hangul letter and keeps the same length, so boundaries
// found in it index the original text. Example: 130 letters, a space, then "ab": the boundary at
// 131 is trimmed to 130, and 130 > 128 keeps [0,130); the next, at 133, spans 2.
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
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, breakText.data(), breakText.size());
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        qsizetype end = at;
        // The trim stops at last, so a stretch of blanks alone gives an empty range.
        while (end > last && hangs(text[end - 1]))
            --end;
        if (end - last > LongToken)
            out.emplace_back(int(last), int(end));
        // The next token starts after the previous boundary's hanging blanks.
        last = at;
    }
    return out;
}

void RichTextLayout::setCursorWidth(int width)
{
    // A negative width is taken as 0; the update without a rectangle repaints everything.
    cursorWidth_ = std::max(0, width);
    emit update();
}

void RichTextLayout::release()
{
    // Extra releases are ignored; only the last one lays out, and only when documentChanged came
    // while held, then from the first to the last block, so every block is redone.
    if (held_ > 0 && --held_ == 0 && dirty_) {
        dirty_ = false;
        layoutFrom(document()->begin(), document()->lastBlock());
    }
}

qreal RichTextLayout::textWidth() const
{
    // A negative page width turns wrapping off in layoutBlock.
    return document()->pageSize().width();
}

bool RichTextLayout::laidOut(const QTextBlock &block) const
{
    const BlockGeometry *g = geometry(block);
    // A block counts as laid out only for the current width_ and with lines in its layout;
    // otherwise layoutFrom redoes it even past the changed range.
    return g && g->width == width_ && block.layout()->lineCount() > 0;
}

void RichTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (held_ > 0) {
        // Only the need is recorded; release lays out the whole document later.
        dirty_ = true;
        return;
    }
    QTextDocument *doc = document();
    // A new page width invalidates every line break.
    if (textWidth() != width_) {
        layoutFrom(doc->begin(), doc->lastBlock());
        return;
    }
    const QTextBlock first = doc->findBlock(from);
    // Removed characters are gone, so the range ends at the block holding the inserted text's end;
    // past the document's end it is the last block.
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    layoutFrom(first.isValid() ? first : doc->begin(), last);
}

void RichTextLayout::layoutFrom(const QTextBlock &first, const QTextBlock &last)
{
    QTextDocument *doc = document();
    QTextBlock b = first;
    // width_ is updated before any block is laid out so layoutBlock stamps each block with the new
    // width.
    const bool whole = textWidth() != width_;
    if (whole)
        width_ = textWidth();
    // Without a laid-out previous block the starting top cannot be derived, so the pass starts
    // over from the first block.
    if (whole || (b.previous().isValid() && !laidOut(b.previous())))
        b = doc->begin();
    qreal top = doc->documentMargin();
    // Blocks are spaced by the larger of the bottom margin above and the top margin below.
    // Example: previous block at 40 with height 20 and bottom margin 6, this top margin 10: top is
    // 70.
    if (const QTextBlock before = b.previous(); before.isValid()) {
        top = before.layout()->position().y() + geometry(before)->height +
              std::max(before.blockFormat().bottomMargin(), b.blockFormat().topMargin());
    } else {
        top += b.blockFormat().topMargin();
    }
    const qreal changedTop = top;
    const int lastNumber = whole ? INT_MAX : last.blockNumber();
    for (; b.isValid(); b = b.next()) {
        qreal height;
        // After the changed range, laid-out blocks keep their lines and only move to the new top;
        // a block not laid out is laid out.
        if (b.blockNumber() <= lastNumber || !laidOut(b)) {
            height = layoutBlock(b, top);
        } else {
            QTextLayout *tl = b.layout();
            tl->setPosition(QPointF(tl->position().x(), top));
            height = geometry(b)->height;
        }
        if (const QTextBlock next = b.next(); next.isValid())
            top += height + std::max(b.blockFormat().bottomMargin(), next.blockFormat().topMargin());
        else
            top += height + b.blockFormat().bottomMargin();
    }
    finish(changedTop);
}

// The document width is the larger of the page width and the widest line end plus the margin, e.g.
// page 300, right 420, margin 4: 424. The height ends after the last block's bottom margin and the
// document margin. documentSizeChanged is emitted only on a real change; the repaint covers
// everything from changedTop down.
void RichTextLayout::finish(qreal changedTop)
{
    QTextDocument *doc = document();
    const QTextBlock last = doc->lastBlock();
    const qreal margin = doc->documentMargin();
    qreal right = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (const BlockGeometry *g = geometry(b))
            right = std::max(right, g->right);
    }
    qreal bottom = margin;
    if (last.isValid() && geometry(last))
        bottom = last.layout()->position().y() + geometry(last)->height + last.blockFormat().bottomMargin() + margin;
    const QSizeF size(std::max(textWidth(), right + margin), bottom);
    if (size != size_) {
        size_ = size;
        emit documentSizeChanged(size_);
    }
    emit update(QRectF(0, changedTop, Unbounded, Unbounded));
}

// Lines are laid out from y 0 relative to the layout, which is then placed at (document margin,
// top); the geometry is recorded last.
qreal RichTextLayout::layoutBlock(const QTextBlock &block, qreal top)
{
    QTextDocument *doc = document();
    QTextLayout *tl = block.layout();
    const QTextBlockFormat bf = block.blockFormat();
    const Qt::LayoutDirection dir = block.textDirection();

    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(dir);
    option.setTabs(bf.tabPositions());
    Qt::Alignment align = option.alignment();
    // A block's own alignment wins over the document default; visualAlignment turns leading and
    // trailing into left and right for the direction.
    if (bf.hasProperty(QTextFormat::BlockAlignment))
        align = bf.alignment();
    option.setAlignment(QStyle::visualAlignment(dir, align));
    const QTextOption::WrapMode wrap = option.wrapMode();
    const bool wraps =
        textWidth() >= 0 && !bf.nonBreakableLines() && wrap != QTextOption::NoWrap && wrap != QTextOption::ManualWrap;
    // Unwrapped text uses ManualWrap, breaking only at explicit line separators, across the
    // Unbounded width.
    if (!wraps)
        option.setWrapMode(QTextOption::ManualWrap);

    const qreal margin = doc->documentMargin();
    const qreal left = bf.leftMargin() + bf.indent() * doc->indentWidth();
    // Example: page 300, margin 4, left margin 20: 300 - 8 - 20 = 272 pixels; never below 0.
    const qreal available = wraps ? std::max<qreal>(0, textWidth() - 2 * margin - left - bf.rightMargin()) : Unbounded;

    QString text = block.text();
    const QString preedit = tl->preeditAreaText();
    // The layout's positions count the preedit text, so it is inserted here too for the token
    // positions to match them.
    if (!preedit.isEmpty())
        text.insert(std::clamp<qsizetype>(tl->preeditAreaPosition(), 0, text.size()), preedit);
    const std::vector<std::pair<int, int>> tokens = wraps ? longTokens(text) : std::vector<std::pair<int, int>>();
    const std::vector<Shifted> shifted = shiftedRuns(block, doc->defaultFont());

    tl->setTextOption(option);
    tl->beginLayout();
    qreal y = 0;
    qreal right = 0;
    std::size_t token = 0;
    bool firstLine = true;
    for (;;) {
        QTextLine line = tl->createLine();
        if (!line.isValid())
            break;
        // Line height then includes the font's leading.
        line.setLeadingIncluded(true);
        qreal x = left;
        qreal width = available;
        if (firstLine) {
            // Text indent moves the first line's start only for left-to-right text but shortens
            // that line in both directions.
            if (dir == Qt::LeftToRight)
                x += bf.textIndent();
            width -= bf.textIndent();
            firstLine = false;
        }
        width = std::max<qreal>(width, 0);
        const int from = line.textStart();
        // Tokens are in text order; those ending at or before this line's start are passed for
        // good.
        while (token < tokens.size() && tokens[token].second <= from)
            ++token;
        if (token < tokens.size() && tokens[token].first <= from) {
            // Inside a long token: broken anywhere; a line that runs past its end is broken again at words.
            option.setWrapMode(QTextOption::WrapAnywhere);
            // setLineWidth lays the line out with the option in force at that moment, which is why
            // the wrap mode is switched around it and restored for the lines after.
            tl->setTextOption(option);
            line.setLineWidth(width);
            option.setWrapMode(wrap);
            tl->setTextOption(option);
            if (from + line.textLength() > tokens[token].second)
                line.setLineWidth(width);
        } else {
            line.setLineWidth(width);
        }
        // Raised and lowered characters make their line taller where they reach beyond it.
        qreal above = line.ascent();
        qreal below = line.descent();
        const int end = from + line.textLength();
        for (const Shifted &s : shifted) {
            if (s.start < end && s.end > from) {
                above = std::max(above, s.above);
                below = std::max(below, s.below);
            }
        }
        // Example: ascent 12, descent 4, height 16 and a run reaching 17.28 above: up is 5.28, the
        // line sits 5.28 lower and the next starts 21.28 further down.
        const qreal up = above - line.ascent();
        line.setPosition(QPointF(x, y + up));
        y += up + line.height() + (below - line.descent());
        right = std::max(right, x + line.naturalTextWidth());
    }
    tl->endLayout();
    // Lines are placed relative to the layout, whose position carries the document margin and the
    // top.
    tl->setPosition(QPointF(margin, top));

    BlockGeometry *g = geometry(block);
    if (!g) {
        g = new BlockGeometry;
        // A copy is made because setUserData is not const.
        QTextBlock(block).setUserData(g);
    }
    g->height = y;
    g->right = margin + right;
    // Marks the block laid out for this width, as laidOut checks.
    g->width = width_;
    return y;
}

// Binary search for the last block whose top is at or above y, relying on tops increasing in block
// order; rounding mid up lets lo = mid end the loop. A y above the first block gives block 0.
QTextBlock RichTextLayout::blockAt(qreal y) const
{
    const QTextDocument *doc = document();
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).layout()->position().y() <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

// Nothing is drawn while held. Painting starts at the block under the clip's top and stops at a
// block below the clip or not yet laid out; layouts are drawn at (0,0) because their positions are
// already document coordinates.
void RichTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (held_ > 0)
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, Unbounded, Unbounded);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    for (QTextBlock b = blockAt(clip.top()); b.isValid(); b = b.next()) {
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
            // Selections are clipped to this block; an empty range is still kept for a full-width
            // selection whose cursor is in this block.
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
        if (cursor >= start && cursor < start + length)
            tl->drawCursor(painter, QPointF(0, 0), cursor - start, cursorWidth_);
        else if (cursor < -1 && !tl->preeditAreaText().isEmpty())
            tl->drawCursor(painter, QPointF(0, 0), tl->preeditAreaPosition() - (cursor + 2), cursorWidth_);
    }
    painter->restore();
}

int RichTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    // -1 while held or where no laid-out block is found; a block without lines answers its start.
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
    // A point below the last line lands on the last line.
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
    // Positions after the preedit text drop its length; ones inside it fall to its start. Example:
    // preedit of 3 at 5: 9 gives 6, 6 gives 5.
    if (preedit > 0 && at >= tl->preeditAreaPosition())
        at = std::max(tl->preeditAreaPosition(), at - preedit);
    // Capped at the block's last position, its separator.
    return b.position() + std::min(at, b.length() - 1);
}

QSizeF RichTextLayout::documentSize() const
{
    return size_;
}

QRectF RichTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    // A null or root frame covers the whole document.
    if (!frame || frame == document()->rootFrame())
        return QRectF(QPointF(0, 0), size_);
    const QTextBlock first = document()->findBlock(frame->firstPosition());
    const QTextBlock last = document()->findBlock(frame->lastPosition());
    // Other frames span from their first block's rectangle to their last block's.
    return blockBoundingRect(first).united(blockBoundingRect(last));
}

QRectF RichTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    const BlockGeometry *g = block.isValid() ? geometry(block) : nullptr;
    // Empty while held or before the block is laid out; the width runs from the block's left to
    // its widest line's end.
    if (held_ > 0 || !g)
        return QRectF();
    const QTextLayout *tl = block.layout();
    return QRectF(tl->position(), QSizeF(std::max<qreal>(g->right - tl->position().x(), 0), g->height));
}
