#pragma once
#include <QAbstractTextDocumentLayout>
#include <QSizeF>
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
class RichTextLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)
public:
    // A token longer than this would be broken in any box; longer ones make Qt's line breaking slow.
    static constexpr int LongToken = 128;

    explicit RichTextLayout(QTextDocument *doc);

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

    // The long tokens of a paragraph's text, as [start, end) positions; blanks that hang at a line's end are not
    // counted.
    static std::vector<std::pair<int, int>> longTokens(QStringView text);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layoutFrom(const QTextBlock &first, const QTextBlock &last);
    // Lays out one paragraph with its top at `top`; the height it takes.
    qreal layoutBlock(const QTextBlock &block, qreal top);
    qreal textWidth() const;
    bool laidOut(const QTextBlock &block) const;
    QTextBlock blockAt(qreal y) const;
    void finish(qreal changedTop);

    int held_ = 0;
    bool dirty_ = false;
    int cursorWidth_ = 1;
    qreal width_ = -1; // the width the blocks were laid out for
    QSizeF size_;
};
