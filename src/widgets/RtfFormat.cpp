/*
 * Keeps a character shift in exact twips in a user property and derives from it, with the font
 * size, the percent baseline offset Qt draws with; also exports plain text, falls back for size
 * and family, and caps font sizes over a document. capPointSizes gathers the too-large ranges
 * first and reformats them afterwards in one edit block with undo turned off.
 */
#include "RtfFormat.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <vector>

namespace RtfFormat {

int charOffsetTwips(const QTextCharFormat &format, qreal defaultPointSize)
{
    if (format.hasProperty(CharOffsetProperty))
        return format.intProperty(CharOffsetProperty);
    // A size of 0 or unset falls back to the default. Example: 12 pt gives 80 twips up for
    // superscript, -80 for subscript.
    const qreal pt = format.fontPointSize() > 0 ? format.fontPointSize() : defaultPointSize;
    const int third = int(std::nearbyint(pt * 20.0 / 3.0));
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript: return third;
    case QTextCharFormat::AlignSubScript: return -third;
    default: return 0;
    }
}

void setCharOffsetTwips(QTextCharFormat &format, int twips, qreal pointSize)
{
    // Qt's superscript or subscript marking is dropped so the glyphs keep their size and only the
    // baseline offset moves them.
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    if (twips == 0) {
        // A merge must be able to clear an offset, so 0 is stored rather than removed.
        format.setProperty(CharOffsetProperty, 0);
        format.setProperty(QTextFormat::TextBaselineOffset, 0.0);
        return;
    }
    format.setProperty(CharOffsetProperty, twips);
    refreshOffset(format, pointSize);
}

void refreshOffset(QTextCharFormat &format, qreal pointSize)
{
    if (!format.hasProperty(CharOffsetProperty))
        return;
    const int twips = format.intProperty(CharOffsetProperty);
    // A missing size counts as 12 points. Example: 80 twips at 12 pt is 4 pt over 13.8, about 29%.
    if (pointSize <= 0)
        pointSize = 12;
    // Qt's AlignSuperScript would shrink the glyphs a second time; a baseline offset moves them only.
    // Qt takes the offset in percent of the font height, which is about 1.15 times the point size.
    format.setProperty(QTextFormat::TextBaselineOffset, twips / 20.0 / (pointSize * 1.15) * 100.0);
}

QString plainText(const QTextDocument *doc)
{
    QString out;
    // Each paragraph break becomes two characters, hence one extra per block.
    out.reserve(doc->characterCount() + doc->blockCount());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // No CR LF follows the last paragraph.
        if (b != doc->begin())
            out += QLatin1String("\r\n");
        const QString t = b.text();
        for (QChar c : t) {
            if (c == QChar::LineSeparator)
                out += QLatin1String("\r\n");
            else
                out += c;
        }
    }
    return out;
}

qreal pointSize(const QTextCharFormat &format, const QTextDocument *doc)
{
    if (format.fontPointSize() > 0)
        return format.fontPointSize();
    // The default font may have no point size (pointSizeF gives -1 for a pixel-sized font), hence
    // the 12-point fallback.
    const qreal pt = doc ? doc->defaultFont().pointSizeF() : -1;
    return pt > 0 ? pt : 12.0;
}

namespace {
qreal shownPointSize(const QTextCharFormat &format, const QTextDocument *doc)
{
    // A pixel size wins over a point size and counts at 96 dots per inch: 32 px is 24 pt.
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    return pointSize(format, doc);
}

QTextCharFormat capped(QTextCharFormat format, qreal cap)
{
    // The pixel size is removed so the capped point size takes effect; the offset is recomputed
    // for the new size so its twips stay the same.
    format.clearProperty(QTextFormat::FontPixelSize);
    format.setFontPointSize(cap);
    refreshOffset(format, cap);
    return format;
}
} // namespace

void capPointSizes(QTextDocument *doc, qreal cap)
{
    struct Piece {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    std::vector<QTextBlock> blocks; // an empty line takes its height from the block's own format
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Ranges are collected before any change because reformatting alters the fragments being
        // walked; formatting never moves positions, so the stored ones stay valid.
        if (shownPointSize(b.charFormat(), doc) > cap)
            blocks.push_back(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (shownPointSize(f.charFormat(), doc) > cap)
                pieces.push_back({f.position(), f.position() + f.length(), f.charFormat()});
        }
    }
    if (pieces.empty() && blocks.empty())
        return;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor all(doc);
    // One edit block groups all the changes into a single edit.
    all.beginEditBlock();
    for (const QTextBlock &b : blocks)
        QTextCursor(b).setBlockCharFormat(capped(b.charFormat(), cap));
    for (const Piece &p : pieces) {
        QTextCursor c(doc);
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        c.setCharFormat(capped(p.format, cap));
    }
    all.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

QString fontFamily(const QTextCharFormat &format, const QTextDocument *doc)
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    // A list whose first entry is empty counts as none.
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString single = format.property(QTextFormat::FontFamily).toString();  // formats made by older code
    if (!single.isEmpty())
        return single;
    // Empty without a document.
    return doc ? doc->defaultFont().family() : QString();
}

} // namespace RtfFormat
