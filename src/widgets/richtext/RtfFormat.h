#pragma once
#include <QTextCharFormat>
#include <array>
#include <utility>
#include <vector>

class QTextBlock;

class QTextDocument;

// What the rich-text box and the RTF reader and writer agree on beyond Qt's own character formats.
namespace RtfFormat {

// The vertical shift of characters in twips (positive = up). Qt has no absolute offset, so the exact value
// is kept here and the drawing uses a baseline offset in percent of the font size.
constexpr int CharOffsetProperty = QTextFormat::UserProperty + 1;

// What a bound of the box shows otherwise: the family (text) and the size in points that the text holds where the
// box shows it in another font. Set only where shown and held differ; the writer and the selection properties
// take these, so that a bound changes what the layout costs, never what a save stores.
constexpr int HeldFamilyProperty = QTextFormat::UserProperty + 2;
constexpr int HeldSizeProperty = QTextFormat::UserProperty + 3;

// Characters of the text that the box does not show, kept on the character they follow (the carrier); see
// boundClusters. The writer and the plain text put them back after their carrier, the writer in their own formats
// (HiddenFormatsProperty).
constexpr int HiddenTextProperty = QTextFormat::UserProperty + 4;
// Hidden text has two parts: first the rest of the carrier's cluster (the marks boundClusters leaves out), which
// goes with the carrier, then, from the first first-strong isolate (U+2068) on, the isolates boundIsolates leaves
// out, which stand between the carrier and the character after it: a selection that ends at the carrier ends
// before them, and an edit that removes the carrier but not that character leaves them where they stood. The
// length of the first part.
qsizetype carrierPartLength(const QString &hidden);
// The formats of hidden text where they are not all the carrier's own (ownFormat): runs that cover the text in order,
// each in the format it was read or put in with, so that a save writes it so. Without this property the hidden text is
// in the carrier's format and follows it (the common case costs nothing more).
constexpr int HiddenFormatsProperty = QTextFormat::UserProperty + 6;
struct HiddenRun {
    qsizetype length = 0;
    QTextCharFormat format; // an own format (ownFormat)
    bool operator==(const HiddenRun &o) const { return length == o.length && format == o.format; }
};
using HiddenRuns = QList<HiddenRun>;
// A character's format as its hidden text keeps it: without the hidden text and its formats, and without the mark of
// a paragraph break shown as a line break (which hidden text never holds).
QTextCharFormat ownFormat(QTextCharFormat format);
// The runs of a carrier's hidden text (none without hidden text).
HiddenRuns hiddenRuns(const QTextCharFormat &carrier);
// Gives the carrier the hidden text `text` (none when empty) in `runs`, which cover it; the formats are kept only
// where a run differs from the carrier's own format.
void setHidden(QTextCharFormat &carrier, const QString &text, const HiddenRuns &runs);
// Adds `length` characters in `format` (an own format) to runs, joined to the last run where it has that format.
void appendRun(HiddenRuns &runs, qsizetype length, const QTextCharFormat &format);
void appendRuns(HiddenRuns &runs, const HiddenRuns &more);
// The runs of the characters [from, from + length) of the text they cover (to its end where length < 0).
HiddenRuns midRuns(const HiddenRuns &runs, qsizetype from, qsizetype length = -1);
// Takes the characters [from, from + length) out of the carrier's hidden text, with their runs.
void removeHidden(QTextCharFormat &carrier, qsizetype from, qsizetype length);

// A line separator (U+2028) with this property is a paragraph break the box shows as a line break (see
// boundParagraphs): the writer writes it as a paragraph break, the plain text as one (CR LF), and the user sees,
// selects and deletes it as one character. The text between such breaks carries it too (it means nothing there), so
// that it stays in runs of one format.
constexpr int BreakAsLineProperty = QTextFormat::UserProperty + 5;

// The offset of a format in twips: the exact value when set, else a third of the size for text that is
// only marked superscript or subscript (as pasted HTML is), else 0.
int charOffsetTwips(const QTextCharFormat &format, qreal defaultPointSize);

// Sets the offset (0 removes it) and the drawing shift that goes with the format's size.
void setCharOffsetTwips(QTextCharFormat &format, int twips, qreal pointSize);

// After a size change: recomputes the drawing shift of an offset format.
void refreshOffset(QTextCharFormat &format, qreal pointSize);

// Characters that would make structure of their own in a QTextDocument (breaks, frame and object marks) or that
// no writer means as text: every path that puts text into a box leaves them out, so that what is shown is what
// a save writes.
inline bool isUnwanted(char16_t c)
{
    return (c < 0x20 && c != '\t') || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC;
}
// Plain text as a box takes it: CR LF, CR and U+2029 become LF (a paragraph break), other unwanted characters
// are left out.
QString acceptedPlainText(QString text);
// Leaves the unwanted characters out of a document's text.
void dropUnwanted(QTextDocument *doc);

// The plain text: paragraphs joined by CR LF (a line separator inside a paragraph counts the same), hidden text
// at its place; of the document positions [from, to) where given (the isolates hidden at `from` and at `to` left
// out: see carrierPartLength).
QString plainText(const QTextDocument *doc);
QString plainText(const QTextDocument *doc, int from, int to);

// The hidden text of a block: for each carrier, the position in the block after which its text follows, and the
// text.
std::vector<std::pair<int, QString>> hiddenTexts(const QTextBlock &block);

// What a pass over a paragraph's runs found of each of their formats, by the document's format index, so that each
// format is looked at once: a paragraph whose format changes every character or few holds tens of thousands of runs
// in a few thousand formats. A paragraph of a few formats (most) needs no table.
class FormatMemo {
public:
    // What was kept for the format, or -1.
    int find(int index) const
    {
        for (int i = 0; i < fewCount_; ++i) {
            if (few_[size_t(i)].first == index)
                return few_[size_t(i)].second;
        }
        return index >= 0 && size_t(index) < many_.size() ? many_[size_t(index)] : -1;
    }
    // `value` >= 0.
    void keep(int index, int value)
    {
        if (index < 0)
            return;
        if (fewCount_ < int(few_.size())) {
            few_[size_t(fewCount_++)] = {index, value};
            return;
        }
        if (size_t(index) >= many_.size())
            many_.resize(size_t(index) + 1, -1);
        many_[size_t(index)] = value;
    }

private:
    std::array<std::pair<int, int>, 8> few_{};
    int fewCount_ = 0;
    std::vector<int> many_;
};

// A grapheme cluster (a letter and its marks, an emoji sequence) is never broken, and Qt's shaping takes time with
// the square of its length (100,000 marks on one letter: seconds). As text shapers do, the box shows at most
// `maxCodePoints` code points of a cluster; the rest is kept as hidden text of the last one shown. Does nothing
// when no cluster is longer. Like every bound here, it changes a document with an undo history as an edit, which
// joins the edit block of the one that called it (a paste: one step), and one without (a text just read or set)
// outside the undo history.
void boundClusters(QTextDocument *doc, int maxCodePoints);

// Qt keeps a layout of its own for every paragraph of a document (about 600 bytes, a few microseconds to make, also
// for an empty one): 262,000 short paragraphs take 150 MB and more than a second. The box shows the first
// `maxParagraphs` paragraphs as they are; the paragraphs after them are shown within the last one, each break as a
// line break (U+2028 with BreakAsLineProperty, in the format of the empty line it ends, else of the character before
// it), so that what the text holds stays visible and is edited as it is seen. Characters and their formats stay;
// the alignment of those paragraphs is the last shown paragraph's. Does nothing when the text has no more
// paragraphs.
void boundParagraphs(QTextDocument *doc, int maxParagraphs);
// A paragraph's text and the paragraphs after it as boundParagraphs shows them: runs of one format, each paragraph
// break a line break.
class MergedParagraphs {
public:
    explicit MergedParagraphs(const QTextBlock &block); // the block's text
    void add(const QString &text, const QTextCharFormat &format);
    // A paragraph break; `emptyLineFormat` is the format of the paragraph it ends where that is empty.
    void addBreak(const QTextCharFormat &emptyLineFormat);
    // Puts the runs in place of the document's text from the start of `block` on.
    void replace(QTextDocument *doc, const QTextBlock &block) const;

private:
    struct Run {
        QString text;
        QTextCharFormat format;
    };
    void append(QStringView text, const QTextCharFormat &format);
    std::vector<Run> runs_;
    bool emptyLine_ = true; // the paragraph since the last break has no text yet
};
// A plain text (LF = paragraph break) as boundParagraphs would leave it, without making the paragraphs first: the
// text before boundedParagraphsEnd is set as it is, then appendBoundedParagraphs adds the rest to the last paragraph.
qsizetype boundedParagraphsEnd(const QString &text, int maxParagraphs);
void appendBoundedParagraphs(QTextDocument *doc, const QString &text, qsizetype from);

// A first-strong isolate (U+2068) takes its direction from the first strong character after it, and Qt's bidi
// analysis looks for it beyond the isolate's end, up to the paragraph's end, for each one: a paragraph of many of
// them with few strong characters costs time with the square of its length. The box shows the isolates of a
// paragraph as long as what the analysis reads for them stays within `maxRead` characters (in ordinary text it
// reads a word or two for each); the rest are kept as hidden text of the character before them. Does nothing
// when none is left out.
constexpr QChar FirstStrongIsolate = QChar(0x2068);
void boundIsolates(QTextDocument *doc, qsizetype maxRead);

// Point size of a format, or the document's default when the format has none.
qreal pointSize(const QTextCharFormat &format, const QTextDocument *doc);

// Shows every font size above `cap` points as `cap` (text without a size of its own counts with the document's
// default, a size in pixels at 96 dots per inch); the size the text holds is kept, and shifted characters keep
// their offset in twips. Does nothing when no size is above it.
void capPointSizes(QTextDocument *doc, qreal cap);

// Every distinct font (family, size, weight, slant) costs Qt's layout a font of its own, an unknown family a
// search among the system's fonts. Text in fonts beyond the first `maxFonts` distinct ones of its runs (and
// empty lines) is shown in the document's default family at the size it holds, to the half point (within the size
// bound, that family adds a few hundred fonts at most); the family the text holds is kept. Does nothing when the
// text has no more fonts.
// Runs whose letters show as boxes whatever their font (shownAsBoxes) are shown in the default family too, and
// take no place among the first `maxFonts`.
void boundFonts(QTextDocument *doc, int maxFonts);

// Whether the letters of a script show as boxes here: the layout shapes the script only with a font whose
// OpenType tables name it, and no installed font supports it.
bool shownAsBoxes(QChar::Script script);
bool anyShownAsBoxes();
// Whether every character of a run of a paragraph shows as a box, whatever the run's font: it holds no letter of a
// script other than those shown as boxes, and its neutral characters (spaces, punctuation, marks) join a script
// shown as boxes, as the layout gives them the script of the letter before them in the paragraph (`last`, neutral
// where there is none) or, at the paragraph's start, of the one after. `last` becomes the script of the run's last
// letter.
bool onlyBoxes(QStringView run, QChar::Script &last);

// First family of a format, or the document's default.
QString fontFamily(const QTextCharFormat &format, const QTextDocument *doc);

// The family and size the text holds: the held ones where a bound shows others, else the shown ones.
QString heldFamily(const QTextCharFormat &format, const QTextDocument *doc);
qreal heldPointSize(const QTextCharFormat &format, const QTextDocument *doc);
// Before a bound changes the family or size shown: keeps what the text holds in the held properties.
void keepHeld(QTextCharFormat &format, const QTextDocument *doc);
// An edit of the family or size: shown and held alike (the shown size no larger than `shownCap`).
void setFamily(QTextCharFormat &format, const QString &family);
void setPointSize(QTextCharFormat &format, qreal points, qreal shownCap);

} // namespace RtfFormat

Q_DECLARE_METATYPE(RtfFormat::HiddenRun)
