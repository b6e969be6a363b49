#pragma once
#include <QByteArray>
#include <QString>
#include <climits>
#include <functional>

class QTextDocument;

// Reads RTF into a QTextDocument: what a Windows rich-text control writes (also with \ansicpg936 and GBK
// bytes in \'hh escapes) and what word processors write. Pictures, objects, style sheets and every other
// destination it does not know are skipped. Malformed input never fails: the reader keeps the text it
// could make out, in linear time, with bounded nesting.
class RtfReader {
public:
    static constexpr int MaxDepth = 512;
    static constexpr qreal MaxPointSize = 1638; // the largest size a Windows rich-text control takes

    // The largest size shown for a document of that many characters (QTextDocument::characterCount).
    using SizeBound = std::function<qreal(qsizetype characters)>;

    // Replaces the document's content. Undo history of the document is cleared. Larger font sizes than
    // maxPointSize are put into the document as maxPointSize; where given, sizes above shownSizeBound of the
    // document's length are shown at that bound, holding their own as RtfFormat::capPointSizes does. Text in fonts
    // beyond the first maxFonts distinct ones (family, size shown, bold, italic) as in RtfFormat::boundFonts. True
    // when the text is whole (its outermost group closes); a cut-off text is read as far as it goes all the same.
    // Paragraphs beyond maxParagraphs (0: no bound) are shown within the last one, as RtfFormat::boundParagraphs
    // shows them.
    static bool read(const QByteArray &rtf, QTextDocument *doc, qreal maxPointSize = MaxPointSize,
                     int maxFonts = INT_MAX, int maxParagraphs = 0, const SizeBound &shownSizeBound = {});
    // RTF kept as text (as the database stores it): characters up to U+00FF stand for bytes, any other
    // character is taken as literal text.
    static bool read(const QString &rtf, QTextDocument *doc, qreal maxPointSize = MaxPointSize, int maxFonts = INT_MAX,
                     int maxParagraphs = 0, const SizeBound &shownSizeBound = {});

    // True when the data begins (after blanks) with "{\rtf".
    static bool looksLikeRtf(const QByteArray &data);
    static bool looksLikeRtf(const QString &text);
};

// The plain text of an RTF text, paragraphs joined by CR LF.
QString rtfToPlainText(const QByteArray &rtf);
QString rtfToPlainText(const QString &rtf);
