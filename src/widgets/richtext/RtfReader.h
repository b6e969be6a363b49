#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <climits>
#include <functional>
#include <memory>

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
    // document's length are shown at that bound, holding their own as RtfFormat::capPointSizes does. With a bound
    // of fonts, text in fonts beyond the first maxFonts distinct ones (family, size shown, bold, italic), and runs
    // shown as boxes whatever their font, are shown as RtfFormat::boundFonts shows them. True
    // when the text is whole (its outermost group closes); a cut-off text is read as far as it goes all the same.
    // Paragraphs beyond maxParagraphs (0: no bound) are shown within the last one, as RtfFormat::boundParagraphs
    // shows them.
    static bool read(const QByteArray &rtf, QTextDocument *doc, qreal maxPointSize = MaxPointSize,
                     int maxFonts = INT_MAX, int maxParagraphs = 0, const SizeBound &shownSizeBound = {});
    // RTF kept as text (as the database stores it): characters up to U+00FF stand for bytes, any other
    // character is taken as literal text.
    static bool read(const QString &rtf, QTextDocument *doc, qreal maxPointSize = MaxPointSize, int maxFonts = INT_MAX,
                     int maxParagraphs = 0, const SizeBound &shownSizeBound = {});

    // A text read in steps, between which the event loop may run: as read() reads it, into a document that must
    // outlive the reading. The document is cleared at once; its undo history too.
    class Reading {
    public:
        Reading(const QString &rtf, QTextDocument *doc, qreal maxPointSize = MaxPointSize, int maxFonts = INT_MAX,
                int maxParagraphs = 0, const SizeBound &shownSizeBound = {});
        ~Reading();
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;
        // Reads on until the deadline has passed; true once the text is read.
        bool readOn(QDeadlineTimer deadline);
        // Once read: as read() gives it.
        bool complete() const;
        // The largest size shown, in points (the size bound for the whole text's length).
        qreal shownCap() const;
        // Reads about the first `characters` characters of the text into another document, as this reading reads
        // them (the same bounds, the size bound of the whole text).
        void readHead(QTextDocument *doc, qsizetype characters) const;

    private:
        void done();
        struct Private;
        std::unique_ptr<Private> d;
    };

    // More than `words` control words that may change the character format: a text of that many runs at least
    // costs a reading of tens of milliseconds and more.
    static bool manyFormats(const QString &rtf, qsizetype words);

    // True when the data begins (after blanks) with "{\rtf".
    static bool looksLikeRtf(const QByteArray &data);
    static bool looksLikeRtf(const QString &text);
};

// The plain text of an RTF text, paragraphs joined by CR LF.
QString rtfToPlainText(const QByteArray &rtf);
QString rtfToPlainText(const QString &rtf);
