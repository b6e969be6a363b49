#pragma once
#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QSizeF>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextBlock;
class QTextLayout;

// The layout of a rich-text box's document: its paragraphs one under another, each broken into lines by Qt's
// QTextLayout, line by line.
//
// Qt's own line breaking walks the rest of a word for every line it breaks, which takes time with the square of a
// word's length (one word of 262,144 characters: tens of seconds). Here a line that begins inside a long token (a
// stretch of more than LongToken characters between two break opportunities, a URL or a long number) is broken
// anywhere, and every other line at word boundaries: only the long token is broken, in time linear in the text.
// Only the display changes: the text, its copy, its save and the caret see the text as it is.
//
// A line holding raised or lowered characters (a baseline offset) is made as tall as they reach, so that a
// superscript on a first line is not cut off at the top.
//
// A text given whole (set, loaded, or the box's width changed) is laid out at once only as far as the first
// screen reaches, a paragraph as far as its lines do; the rest follows in slices of at most SliceMs on the event
// loop, the document's size growing as they go. So a showing never waits for the whole of a long text. A block
// asked for (the caret moved to it, a find) is laid out at once up to it. Edits lay out the paragraphs they
// change at once, as before, and the rest in slices. When the first screen makes a scroll bar appear, the
// paragraph being laid out keeps its analysis and is only broken into lines again at the new width. A new width
// keeps the box's view on the text it showed at its top (lineTop).
class RichTextLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)
public:
    // A token longer than this would be broken in any box; longer ones make Qt's line breaking slow.
    static constexpr int LongToken = 128;
    // The longest the layout holds the event loop after the first screen.
    static constexpr int SliceMs = 20;

    explicit RichTextLayout(QTextDocument *doc);
    ~RichTextLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    int cursorWidth() const { return cursorWidth_; }
    void setCursorWidth(int width);

    // While held, changes of the document are not laid out (the box bounds what it was given first); the last
    // release lays out the whole document.
    void hold() { ++held_; }
    void release();

    // The height laid out at once (the box's visible height).
    void setScreenHeight(qreal height) { screen_ = std::max<qreal>(height, 1); }
    // While the box is resized, a change of the whole document is a new width, its text and formats unchanged.
    void setResizing(bool on) { resizing_ += on ? 1 : -1; }
    bool resizing() const { return resizing_ > 0; }
    // The top of the line that holds a position: its block is laid out at once (whole), and a screen below it.
    qreal lineTop(int position);
    // Where the caret is: its block is laid out at once when asked for.
    void setCaret(std::function<int()> position) { caret_ = std::move(position); }
    // While the box edits inside an edit block of its own, the document tells of the changes only when the block ends:
    // meanwhile a paragraph whose lines are being made is opened anew where it is reached, never gone on with.
    void setEditing(bool on) { editing_ += on ? 1 : -1; }
    // True once every paragraph is laid out at the current width.
    bool complete() const { return next_ < 0 && held_ == 0; }
    // Lays out the rest at once.
    void completeNow();

    // The long tokens of a paragraph's text, as [start, end) positions; blanks that hang at a line's end are not
    // counted.
    static std::vector<std::pair<int, int>> longTokens(QStringView text);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Open;
    // Lays out from `first` on; every block up to `last` again. `whole`: the whole text is new or has a new width.
    void layoutFrom(const QTextBlock &first, const QTextBlock &last, bool whole);
    // Goes on from next_: every block up to `mustNumber` whole, then until a block's top passes `bottom` or the
    // deadline passes (a paragraph may then stop after a line). Then reports the size.
    void run(int mustNumber, qreal bottom, QDeadlineTimer deadline, qreal changedTop);
    void slice();
    // Starts laying out a paragraph with its top at `top`: open_ holds it until its last line is made.
    void openBlock(const QTextBlock &block, qreal top);
    // Makes lines of the open paragraph until its last one (true) or until a line's bottom passes `bottom` or the
    // deadline passes (false).
    bool makeLines(qreal bottom, QDeadlineTimer deadline);
    qreal textWidth() const;
    bool laidOut(const QTextBlock &block) const;
    // Where the lines made for a block end (before its end while they are being made).
    int linesEnd(const QTextBlock &block) const;
    // The last block laid out in this pass (in part, for a paragraph still open).
    int lastShown() const;
    QTextBlock blockAt(qreal y) const;
    void finish(qreal changedTop);

    int held_ = 0;
    bool dirty_ = false;
    int cursorWidth_ = 1;
    qreal width_ = -1; // the width the blocks were laid out for
    QSizeF size_;
    qreal screen_ = 1000;
    int next_ = -1;              // the first block this pass has not laid out yet; -1 when it is done
    qreal nextTop_ = 0;          // its top
    qreal right_ = 0;            // where the widest line made in this pass ends
    int relayUntil_ = -1;        // blocks up to this one are laid out again in this pass, even when laid out before
    std::unique_ptr<Open> open_; // the paragraph whose lines are being made
    std::function<int()> caret_;
    int resizing_ = 0;
    int editing_ = 0;
    std::unique_ptr<Open> given_; // a paragraph left open at a width given up, as it was left
    QTimer slices_;
};
