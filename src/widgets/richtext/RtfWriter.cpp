#include "widgets/richtext/RtfWriter.h"

#include "widgets/richtext/RtfFormat.h"

#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

namespace {

// Fonts whose text is Chinese: their table entry carries the GB2312 character set as Windows writes it.
bool isChineseFont(const QString &name)
{
    // Any character at or above 0x80 makes the name count, whatever its script.
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return true;
    }
    // Otherwise a Latin name counts when it begins with one of these prefixes, compared without
    // case: "simsun-extb" matches "SimSun".
    static const char *const known[] = {"SimSun",        "NSimSun",         "SimHei",   "KaiTi",
                                        "FangSong",      "Microsoft YaHei", "DengXian", "WenQuanYi",
                                        "Noto Sans CJK", "Noto Serif CJK",  "AR PL",    "Source Han"};
    for (const char *k : known) {
        if (name.startsWith(QLatin1String(k), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// One Writer is built for each write, so its tables start empty and number only what this document
// uses.
class Writer {
public:
    // The encoder is stateless, so each encode call stands alone. Its error flag is cleared by
    // resetState after every use.
    explicit Writer(const QTextDocument *doc) : doc_(doc), gbk_("GBK", QStringConverter::Flag::Stateless) {}
    QByteArray run();

private:
    void writeBlock(const QTextBlock &block);
    void writeProps(const QTextCharFormat &f);
    void writeText(QStringView text, bool breakAsLine = false);
    void writeChar(QChar c, QByteArray &out);
    void writeFontName(const QString &name, bool chinese, QByteArray &out);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);

    const QTextDocument *doc_;
    QStringEncoder gbk_;
    // Families in the order of first use. The index of a family in this list is its \fN number.
    QStringList fonts_;
    // RGB values without alpha. Entry i is written as \cf or \highlight i + 1, because the table's
    // first entry is the empty one written as " ;".
    QList<QRgb> colors_;
    // The paragraphs are collected here first, because the header can only be written once they
    // are done.
    QByteArray body_;
};

QByteArray Writer::run()
{
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next())
        writeBlock(b);
    // The table holds the fonts the text uses (every run names its own), so that a text in as many fonts as a
    // reader takes reads back whole.
    if (fonts_.isEmpty())
        fonts_.append(doc_->defaultFont().family());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\uc2\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i) {
        const bool chinese = isChineseFont(fonts_[i]);
        // \fcharset134 marks a GB2312 entry, and 0 marks a plain one.
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + (chinese ? "134 " : "0 ");
        writeFontName(fonts_[i], chinese, out);
        out += ";}";
    }
    out += '}';
    // The colour table is written only when a run used a colour. Its leading ";" is entry 0, so
    // indices start at 1.
    if (!colors_.isEmpty()) {
        out += "{\\colortbl ;";
        for (QRgb c : colors_) {
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
                   QByteArray::number(qBlue(c)) + ';';
        }
        out += '}';
    }
    out += "\r\n\\viewkind4\\uc2";
    out += body_;
    out += "}\r\n";
    return out;
}

// \pard resets the paragraph properties, so no alignment carries over from the paragraph before.
// Centre is tested first. A block with only AlignLeft writes no alignment word.
void Writer::writeBlock(const QTextBlock &block)
{
    body_ += "\\pard";
    const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        body_ += "\\qc";
    else if (align & (Qt::AlignRight))
        body_ += "\\qr";
    else if (align & Qt::AlignJustify)
        body_ += "\\qj";
    // A length of 1 holds only the block's separator, so the paragraph is empty. Its group carries
    // the mark's format so that the line keeps its height.
    if (block.length() <= 1) {
        // An empty paragraph keeps the format of its mark (its line height).
        body_ += '{';
        writeProps(block.charFormat());
        body_ += "\\par}\r\n";
        return;
    }
    // Each fragment becomes its own group, "{props text}", so no format leaks into the next run.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid())
            continue;
        const QTextCharFormat format = frag.charFormat();
        const bool breakAsLine = format.boolProperty(RtfFormat::BreakAsLineProperty);
        body_ += '{';
        writeProps(format);
        // The space ends the last control word, so text starting with a letter or a digit is not
        // read as part of it.
        body_ += ' ';
        const QString hidden = format.stringProperty(RtfFormat::HiddenTextProperty);
        if (hidden.isEmpty()) {
            writeText(frag.text(), breakAsLine);
        } else {
            // Text the box does not show follows each character that keeps it, each run in its own format.
            const RtfFormat::HiddenRuns runs = format.hasProperty(RtfFormat::HiddenFormatsProperty)
                                                   ? RtfFormat::hiddenRuns(format)
                                                   : RtfFormat::HiddenRuns{};
            // A hidden run whose format equals this one is written inside the fragment's group
            // without opening another.
            const QTextCharFormat own = runs.isEmpty() ? QTextCharFormat() : RtfFormat::ownFormat(format);
            const QString t = frag.text();
            for (qsizetype i = 0; i < t.size(); ++i) {
                // A surrogate pair is kept together, so hidden text follows the whole character.
                // For "a😀" the output is a, hidden, the pair, hidden.
                const qsizetype n = t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate() ? 2 : 1;
                writeText(QStringView(t).mid(i, n), breakAsLine);
                i += n - 1;
                if (runs.isEmpty()) {
                    // With no per-run formats, the whole hidden string is written in the
                    // fragment's own format.
                    writeText(hidden);
                    continue;
                }
                // at walks through hidden, and each run takes the next r.length characters of it.
                qsizetype at = 0;
                for (const RtfFormat::HiddenRun &r : runs) {
                    const QStringView text = QStringView(hidden).mid(at, r.length);
                    at += r.length;
                    if (r.format == own) {
                        writeText(text);
                        continue;
                    }
                    // A run in a different format closes the fragment's group and writes itself in
                    // a group of its own. It then reopens a group in the fragment's format, so the
                    // visible text that follows keeps its format. The '}' after the loop closes
                    // that last reopened group.
                    body_ += "}{";
                    writeProps(r.format);
                    body_ += ' ';
                    writeText(text);
                    body_ += "}{";
                    writeProps(format);
                    body_ += ' ';
                }
            }
        }
        body_ += '}';
    }
    body_ += "\\par\r\n";
}

void Writer::writeProps(const QTextCharFormat &f)
{
    // What the text holds, whatever a bound of the box shows.
    body_ += "\\f" + QByteArray::number(fontIndex(RtfFormat::heldFamily(f, doc_)));
    const qreal pt = RtfFormat::heldPointSize(f, doc_);
    // \fs counts half-points: 10.5 pt gives \fs21. A size that rounds to 0, such as 0.2 pt, is
    // written as \fs1.
    body_ += "\\fs" + QByteArray::number(std::max(1, int(std::nearbyint(pt * 2))));
    // Bold from DemiBold (600) upwards.
    if (f.fontWeight() >= QFont::DemiBold)
        body_ += "\\b";
    if (f.fontItalic())
        body_ += "\\i";
    if (f.fontUnderline())
        body_ += "\\ul";
    if (f.fontStrikeOut())
        body_ += "\\strike";
    // Only a brush set on the run is written. A run without one keeps the reader's default colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        body_ += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        body_ += "\\highlight" + QByteArray::number(colorIndex(f.background().color()));
    if (f.hasProperty(RtfFormat::CharOffsetProperty)) {
        const int twips = f.intProperty(RtfFormat::CharOffsetProperty);
        // \up and \dn count half-points (10 twips); the exact twips follow in a word other readers ignore.
        const int halfPoints = int(std::nearbyint(std::abs(twips) / 10.0));
        if (twips > 0)
            body_ += "\\up" + QByteArray::number(halfPoints);
        else if (twips < 0)
            body_ += "\\dn" + QByteArray::number(halfPoints);
        if (twips != 0 && twips % 10 != 0)
            body_ += "\\xloffset" + QByteArray::number(twips);
    } else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
        body_ += "\\super";
    } else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        body_ += "\\sub";
    }
}

// A paragraph break the box shows as a line break (breakAsLine) is written as the paragraph break it is.
void Writer::writeText(QStringView text, bool breakAsLine)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\t': body_ += "\\tab "; break;
        case 0x00A0: body_ += "\\~"; break;
        case 0x00AD: body_ += "\\-"; break;
        case 0x2011: body_ += "\\_"; break;
        // U+2028 is a line break inside a block. With breakAsLine it stands for a paragraph break.
        case 0x2028: body_ += breakAsLine ? "\\par\r\n" : "\\line "; break;
        case 0xFFFC: break; // an object (picture) has no text
        default:
            // Control characters below 0x20, other than tab, are dropped.
            if (c.unicode() >= 0x20)
                writeChar(c, body_);
            break;
        }
    }
}

// One character, 7-bit: \uN followed by two fallback characters (\uc2), GBK bytes where GBK has them.
void Writer::writeChar(QChar c, QByteArray &out)
{
    const char16_t u = c.unicode();
    if (u < 0x80) {
        if (u == '\\' || u == '{' || u == '}')
            out += '\\';
        out += char(u);
        return;
    }
    out += "\\u" + QByteArray::number(u > 32767 ? int(u) - 65536 : int(u));
    QByteArray fallback;
    if (!c.isSurrogate() && gbk_.isValid()) {
        fallback = gbk_.encode(QStringView(&u, 1));
        // A character GBK cannot encode sets the error flag. resetState clears it before the next
        // use.
        if (gbk_.hasError())
            fallback.clear();
        gbk_.resetState();
    }
    if (fallback.size() == 2) {
        static const char hex[] = "0123456789abcdef";
        for (char b : fallback) {
            out += "\\'";
            out += hex[uchar(b) >> 4];
            out += hex[uchar(b) & 15];
        }
    } else {
        out += "??";
    }
}

// As a Chinese Windows writes it: the GBK bytes of the name (宋体 = \'cb\'ce\'cc\'e5).
void Writer::writeFontName(const QString &name, bool chinese, QByteArray &out)
{
    QString clean = name;
    // ';' ends a table entry, so it and control characters are removed from the name.
    clean.removeIf([](QChar c) { return c == u';' || c.unicode() < 0x20; });
    QByteArray bytes;
    if (chinese && gbk_.isValid()) {
        bytes = gbk_.encode(clean);
        if (gbk_.hasError())
            bytes.clear();
        gbk_.resetState();
    }
    if (bytes.isEmpty()) {
        for (QChar c : clean)
            writeChar(c, out);
        return;
    }
    static const char hex[] = "0123456789abcdef";
    for (char b : bytes) {
        const uchar u = uchar(b);
        // Bytes below 0x80 in the GBK output stay literal and are escaped only if RTF treats them
        // as special.
        if (u >= 0x80) {
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            if (u == '\\' || u == '{' || u == '}')
                out += '\\';
            out += char(u);
        }
    }
}

int Writer::fontIndex(const QString &family)
{
    // The lookup is exact and case-sensitive, and its cost grows linearly with the number of fonts
    // in the table.
    int i = int(fonts_.indexOf(family));
    if (i < 0) {
        fonts_.append(family);
        i = int(fonts_.size()) - 1;
    }
    return i;
}

int Writer::colorIndex(const QColor &c)
{
    // Alpha is masked off, so colours that differ only in alpha share one entry.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    int i = int(colors_.indexOf(rgb));
    if (i < 0) {
        colors_.append(rgb);
        i = int(colors_.size()) - 1;
    }
    return i + 1;
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument *doc)
{
    return Writer(doc).run();
}

QString RtfWriter::writeString(const QTextDocument *doc)
{
    // The output is 7-bit, so Latin-1 maps each byte to the character of the same value. This is
    // the text form in which characters up to U+00FF stand for bytes.
    return QString::fromLatin1(write(doc));
}
