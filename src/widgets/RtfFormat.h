#pragma once
#include <QTextCharFormat>

class QTextDocument;

// What the rich-text box and the RTF reader and writer agree on beyond Qt's own character formats.
namespace RtfFormat {

// The vertical shift of characters in twips (positive = up). Qt has no absolute offset, so the exact value
// is kept here and the drawing uses a baseline offset in percent of the font size.
constexpr int CharOffsetProperty = QTextFormat::UserProperty + 1;

// The offset of a format in twips: the exact value when set, else a third of the size for text that is
// only marked superscript or subscript (as pasted HTML is), else 0.
int charOffsetTwips(const QTextCharFormat &format, qreal defaultPointSize);

// Sets the offset (0 removes it) and the drawing shift that goes with the format's size.
void setCharOffsetTwips(QTextCharFormat &format, int twips, qreal pointSize);

// After a size change: recomputes the drawing shift of an offset format.
void refreshOffset(QTextCharFormat &format, qreal pointSize);

// The plain text: paragraphs joined by CR LF (a line separator inside a paragraph counts the same).
QString plainText(const QTextDocument *doc);

// Point size of a format, or the document's default when the format has none.
qreal pointSize(const QTextCharFormat &format, const QTextDocument *doc);

// Lowers every font size above `cap` points to `cap` (text without a size of its own counts with the
// document's default, a size in pixels at 96 dots per inch); shifted characters keep their offset in twips.
// Does nothing when no size is above it; otherwise the document's undo history is cleared.
void capPointSizes(QTextDocument *doc, qreal cap);

// Every distinct font (family, size, weight, slant) costs Qt's layout a font of its own, an unknown family a
// search among the system's fonts. Text in fonts beyond the first `maxFonts` distinct ones takes the document's
// default family, and, where that is still a new font, its default size (shifted characters keep their offset
// in twips). Does nothing when the text has no more fonts; otherwise the document's undo history is cleared.
void boundFonts(QTextDocument *doc, int maxFonts);

// First family of a format, or the document's default.
QString fontFamily(const QTextCharFormat &format, const QTextDocument *doc);

} // namespace RtfFormat
