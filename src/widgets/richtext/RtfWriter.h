#pragma once
#include <QByteArray>
#include <QString>

class QTextDocument;

// Writes a QTextDocument as RTF that RtfReader reads back with the same text and character formats and that
// other RTF readers take: 7-bit only, characters beyond ASCII as \uN with a GBK fallback for readers
// without Unicode.
class RtfWriter {
public:
    static QByteArray write(const QTextDocument *doc);
    // The same RTF as text, for the text columns that store question texts.
    static QString writeString(const QTextDocument *doc);
};
