#include "widgets/richtext/RtfReader.h"

#include "widgets/richtext/RtfFormat.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// A negative code page, so no \ansicpg value (only 1..99999 are taken) can equal it. It marks
// fonts whose bytes go through SymbolMap instead of a decoder.
constexpr int SymbolCodePage = -2;
// Entries kept from the font table and the colour table; later new entries are dropped.
constexpr int MaxFonts = 4096;
constexpr int MaxColors = 4096;
// Counts undecoded bytes and decoded characters of a font name together.
constexpr int MaxFontNameLength = 256;
constexpr int MaxFs = int(RtfReader::MaxPointSize * 2);

// The Symbol font's code page (0x20..0xFF) in Unicode; 0 = same code.
const char16_t SymbolMap[256] = {
    // 0x00..0x1F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x20..0x3F
    0, 0, 0x2200, 0, 0x2203, 0, 0, 0x220B, 0, 0, 0x2217, 0, 0, 0x2212, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0,
    // 0x40..0x5F
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0, 0x2234,
    0, 0x22A5, 0,
    // 0x60..0x7F
    0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0, 0, 0,
    0x223C, 0,
    // 0x80..0x9F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0..0xBF
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0..0xDF
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0..0xFF
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x232A, 0x222B, 0x2320, 0, 0x2321,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The control words the parser acts on. Unknown is every other word, which controlWord ignores
// except as the first word of a starred group. Several RTF words share one value (\sect, \page and
// \row act as \par).
enum class Kw {
    Unknown,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    FontTable,
    ColorTable,
    SkipDest,
    F,
    FCharset,
    Fs,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Up,
    Dn,
    OffsetTwips,
    Super,
    Sub,
    NoSuperSub,
    Cf,
    Bg,
    Plain,
    Hidden,
    Par,
    Line,
    Tab,
    Cell,
    Pard,
    Ql,
    Qc,
    Qr,
    Qj,
    Emdash,
    Endash,
    Bullet,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    Emspace,
    Enspace,
    Qmspace,
    Zwj,
    Zwnj,
    U,
    Uc,
    Bin,
    Red,
    Green,
    Blue
};

// Built on first use as a function-local static. The string_view keys point at string literals, so
// they stay valid for the program's life. A word longer than 32 letters is looked up as an empty
// view and so maps to Unknown.
const std::unordered_map<std::string_view, Kw> &keywords()
{
    static const std::unordered_map<std::string_view, Kw> table = [] {
        std::unordered_map<std::string_view, Kw> t = {{"ansi", Kw::Ansi},
                                                      {"mac", Kw::Mac},
                                                      {"pc", Kw::Pc},
                                                      {"pca", Kw::Pca},
                                                      {"ansicpg", Kw::AnsiCpg},
                                                      {"deff", Kw::Deff},
                                                      {"fonttbl", Kw::FontTable},
                                                      {"colortbl", Kw::ColorTable},
                                                      {"f", Kw::F},
                                                      {"fcharset", Kw::FCharset},
                                                      {"fs", Kw::Fs},
                                                      {"b", Kw::B},
                                                      {"i", Kw::I},
                                                      {"ulnone", Kw::UlNone},
                                                      {"strike", Kw::Strike},
                                                      {"striked", Kw::Strike},
                                                      {"up", Kw::Up},
                                                      {"dn", Kw::Dn},
                                                      {"xloffset", Kw::OffsetTwips},
                                                      {"super", Kw::Super},
                                                      {"sub", Kw::Sub},
                                                      {"nosupersub", Kw::NoSuperSub},
                                                      {"cf", Kw::Cf},
                                                      {"cb", Kw::Bg},
                                                      {"highlight", Kw::Bg},
                                                      {"chcbpat", Kw::Bg},
                                                      {"plain", Kw::Plain},
                                                      {"v", Kw::Hidden},
                                                      {"par", Kw::Par},
                                                      {"sect", Kw::Par},
                                                      {"page", Kw::Par},
                                                      {"row", Kw::Par},
                                                      {"line", Kw::Line},
                                                      {"tab", Kw::Tab},
                                                      {"cell", Kw::Cell},
                                                      {"pard", Kw::Pard},
                                                      {"ql", Kw::Ql},
                                                      {"qc", Kw::Qc},
                                                      {"qr", Kw::Qr},
                                                      {"qj", Kw::Qj},
                                                      {"qd", Kw::Qj},
                                                      {"emdash", Kw::Emdash},
                                                      {"endash", Kw::Endash},
                                                      {"bullet", Kw::Bullet},
                                                      {"lquote", Kw::Lquote},
                                                      {"rquote", Kw::Rquote},
                                                      {"ldblquote", Kw::Ldblquote},
                                                      {"rdblquote", Kw::Rdblquote},
                                                      {"emspace", Kw::Emspace},
                                                      {"enspace", Kw::Enspace},
                                                      {"qmspace", Kw::Qmspace},
                                                      {"zwj", Kw::Zwj},
                                                      {"zwnj", Kw::Zwnj},
                                                      {"u", Kw::U},
                                                      {"uc", Kw::Uc},
                                                      {"bin", Kw::Bin},
                                                      {"red", Kw::Red},
                                                      {"green", Kw::Green},
                                                      {"blue", Kw::Blue}};
        // Every underline style maps to Kw::Ul, because the format has only on and off for
        // underline.
        for (const char *u : {"ul", "uld", "uldb", "ulw", "uldash", "uldashd", "uldashdd", "ulth", "ulwave", "ulhwave",
                              "ulldash", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave"})
            t.emplace(u, Kw::Ul);
        // Destinations whose content is not text of the document.
        for (const char *d : {"pict",
                              "info",
                              "stylesheet",
                              "object",
                              "header",
                              "headerl",
                              "headerr",
                              "headerf",
                              "footer",
                              "footerl",
                              "footerr",
                              "footerf",
                              "footnote",
                              "annotation",
                              "fldinst",
                              "themedata",
                              "colorschememapping",
                              "latentstyles",
                              "datastore",
                              "xmlnstbl",
                              "listtable",
                              "listoverridetable",
                              "rsidtbl",
                              "generator",
                              "filetbl",
                              "revtbl",
                              "pgdsctbl",
                              "nonshppict",
                              "shp",
                              "shpinst",
                              "bkmkstart",
                              "bkmkend",
                              "xe",
                              "tc",
                              "txe",
                              "template",
                              "author",
                              "operator",
                              "title",
                              "subject",
                              "keywords",
                              "comment",
                              "doccomm",
                              "company",
                              "category",
                              "manager",
                              "hlinkbase",
                              "userprops",
                              "docvar",
                              "objdata",
                              "objclass",
                              "objname",
                              "sp",
                              "sn",
                              "sv",
                              "panose",
                              "falt",
                              "fontemb",
                              "fontfile",
                              "ftnsep",
                              "ftnsepc",
                              "ftncn",
                              "aftnsep",
                              "aftnsepc",
                              "aftncn",
                              "atnid",
                              "atnauthor",
                              "atrfstart",
                              "atrfend",
                              "atndate",
                              "atnref",
                              "listpicture",
                              "mmathPr",
                              "printim",
                              "revtim",
                              "creatim",
                              "buptim",
                              "pnseclvl",
                              "wgrffmtfilter",
                              "passwordhash",
                              "background",
                              "pgptbl",
                              "protusertbl",
                              "blipuid",
                              "leveltext",
                              "levelnumbers",
                              "fldtype",
                              "formfield",
                              "datafield",
                              "picprop",
                              "private"})
            t.emplace(d, Kw::SkipDest);
        return t;
    }();
    return table;
}

// Where the current group's content goes: into the document, nowhere, into font names, or into
// colour entries.
enum class Dest : quint8 { Text, Skip, FontTable, ColorTable };

// A group's character properties in RTF units. Equal properties share one QTextCharFormat through
// formats_. cf and bg are colour table indices; toFormat ignores a bg of 0, but uses a cf of 0
// when entry 0 is a valid colour.
struct CharProps {
    int font = -1; // -1: the default font (\deff)
    int fs = 24;   // half-points
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    int offset = 0;   // twips, positive = up
    qint8 script = 0; // \super = 1, \sub = -1
    int cf = 0, bg = 0;
    bool operator==(const CharProps &) const = default;
};

// QHash finds this through the key type's namespace. A collision costs only extra comparisons,
// because QHash still compares keys with operator==.
size_t qHash(const CharProps &p, size_t seed = 0)
{
    // The fields packed into two words, then mixed: the table's place comes from the hash's low bits.
    const quint64 flags = quint64(p.bold) | quint64(p.italic) << 1 | quint64(p.underline) << 2 |
                          quint64(p.strike) << 3 | quint64(p.hidden) << 4 | quint64(quint8(p.script)) << 5;
    // a packs the font, size and flags; b packs the offset and both colour indices. Fields may
    // overlap through XOR, which only weakens spreading.
    const quint64 a = quint64(quint32(p.font)) << 32 ^ quint32(p.fs) ^ flags << 13;
    const quint64 b = quint64(quint32(p.offset)) << 32 ^ quint64(quint32(p.cf)) << 12 ^ quint32(p.bg);
    quint64 h = a * 0x9E3779B97F4A7C15ULL ^ b ^ seed;
    // Shifts and multiplies move bits from the high half into the low bits that pick the bucket.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return size_t(h ^ h >> 33);
}

struct State {
    CharProps chr;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
    Dest dest = Dest::Text;
};

struct FontEntry {
    QString name;
    // 1 matches no case of codePageOfCharset, so a font without \fcharset uses the document's ANSI
    // code page.
    int charset = 1;
};

// Maps an \fcharset value to a code page. Charset 2 gives SymbolCodePage, and any value not listed
// (1 included) gives the document's ANSI code page. Example: charset 204 gives 1251; charset 1
// under \ansicpg1250 gives 1250.
int codePageOfCharset(int charset, int ansiCp)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return SymbolCodePage;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254:
    case 255: return 437;
    default: return ansiCp;
    }
}

// Tries names in order, because which codec names a QStringDecoder accepts depends on the Qt
// build. Stateless means no partial character is kept between decode calls, so each flush must
// hold whole characters. When no name works, the result is an invalid decoder, and decode() then
// falls back to Latin-1. Example: 1251 tries "windows-1251", then "cp1251".
QStringDecoder makeDecoder(int cp)
{
    const auto stateless = QStringConverter::Flag::Stateless;
    auto tryNames = [&](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            QStringDecoder d(n, stateless);
            if (d.isValid())
                return d;
        }
        return QStringDecoder();
    };
    switch (cp) {
    case 936:
    case 20936: return tryNames({"GBK", "windows-936", "GB18030"});
    case 54936: return tryNames({"GB18030"});
    case 950: return tryNames({"Big5", "windows-950"});
    case 932: return tryNames({"Shift_JIS", "windows-31j"});
    case 949: return tryNames({"windows-949", "EUC-KR"});
    case 10000: return tryNames({"macintosh"});
    case 437: return tryNames({"IBM437", "cp437"});
    case 850: return tryNames({"IBM850", "cp850"});
    case 65001: return tryNames({"UTF-8"});
    default: break;
    }
    const QByteArray name = "windows-" + QByteArray::number(cp);
    QStringDecoder d(name.constData(), stateless);
    if (d.isValid())
        return d;
    const QByteArray cpName = "cp" + QByteArray::number(cp);
    return QStringDecoder(cpName.constData(), stateless);
}

using RtfFormat::isUnwanted;

// For decoded code-page text, which may hold breaks or control characters that a single char16_t
// never passed through emitChar.
void dropUnwanted(QString &s)
{
    s.removeIf([](QChar c) { return isUnwanted(c.unicode()); });
}

// Lead bytes of the double-byte code pages: the byte after one belongs to the same character.
bool isLeadByte(int cp, uchar b)
{
    // Only double-byte code pages have lead bytes; a single-byte code page gives false, so each
    // byte stands alone.
    switch (cp) {
    case 936:
    case 20936:
    case 54936:
    case 950:
    case 949:
    case 1361: return b >= 0x81 && b <= 0xFE;
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    default: return false;
    }
}

bool isAsciiLetter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}
// -1 for a non-hex digit, which makes parseControl drop a malformed \' escape.
int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Character properties live in st_ and are saved on stack_ per group. Text gathers in runText_
// (and code-page bytes in pending_) until the properties change, and flushRun then inserts it with
// one cached format. A paragraph break is held back in parPending_ until text follows it.
class Parser {
public:
    // Sizes above `maxFs` half-points, and above `shownCap` points, are shown at the bound. Counting, the parser
    // only counts the characters the document would hold (characters()), and makes no document.
    Parser(QStringView in, QTextDocument *doc, int maxFs, qreal shownCap, int maxFonts, int maxParagraphs,
           bool counting = false)
        : in_(in), cursor_(doc), maxParagraphs_(maxParagraphs), maxFs_(maxFs), shownCap_(shownCap), maxFonts_(maxFonts),
          counting_(counting)
    {
    }
    // Reads on; with a deadline, stops at the first token after it has passed and gives false (run reads on from
    // there). True once the text is read.
    bool run(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Reads only the text's first `characters` characters (as a document counts them, about: runs are whole).
    void setHead(qsizetype characters) { head_ = characters; }
    // The outermost group was closed: the text is whole.
    bool complete() const { return complete_; }
    // The characters read so far, as a document counts them (QTextDocument::characterCount).
    qsizetype characters() const { return characters_ + 1; }

private:
    // Input
    void parseControl();
    void controlWord(std::string_view word, bool hasParam, int param);
    void controlSymbol(char16_t c);
    void pushGroup();
    bool popGroup();
    void literal(char16_t c);
    void plainRun();

    // Output to the document
    void emitText(QStringView s);
    // Every single character passes the same filter, whichever way it came (a literal, an escape, a Unicode
    // word or the Symbol font's code page).
    void emitChar(char16_t c)
    {
        if (!isUnwanted(c))
            emitText(QStringView(&c, 1));
    }
    void emitByte(uchar b);
    void emitUnicode(int code);
    void flushPending();
    void appendRun(const CharProps &p, QStringView s);
    void flushRun();
    void beginText();
    void paragraphBreak();
    void finish();
    const QTextCharFormat &toFormat(const CharProps &p, bool boxes = false);
    int codePageOf(int font) const;
    // The last code-page byte (text or font name) was the lead byte of a double-byte character.
    bool wantsTrailByte() const
    {
        // Hidden text buffers no bytes (emitByte returns first), so a stale pendingWantsTrail_
        // must not count while text is hidden.
        return (st_.dest == Dest::Text && pendingWantsTrail_ && !st_.chr.hidden) ||
               (st_.dest == Dest::FontTable && fontWantsTrail_);
    }
    QString decode(int cp, const QByteArray &bytes);

    // Font table
    void fontNameByte(uchar b);
    void fontNameChar(QChar c);
    void flushFontNameBytes();
    void commitFont();
    // Colour table
    void commitColor();

    // The input is only viewed: it must outlive the parser (Reading keeps its own copy). pos_ is
    // the next character to read, and run() resumes from it.
    QStringView in_;
    qsizetype pos_ = 0;
    // On a counting pass it is made on the document but never writes to it.
    QTextCursor cursor_;
    // Beyond maxParagraphs_ (0: no bound), paragraphs are read into the last one as RtfFormat::boundParagraphs
    // shows them, without Qt making them first.
    void newParagraph();
    // paragraphs_ counts the blocks made. Once it reaches maxParagraphs_, tail_ takes the current
    // block, and every later break goes into tail_ as a line break.
    int maxParagraphs_ = 0;
    int paragraphs_ = 1;
    std::optional<RtfFormat::MergedParagraphs> tail_;
    QTextCharFormat breakFormat_; // the pending break's, as an empty line of the tail shows it
    int maxFs_;                   // half-points, the largest size put into the document
    qreal shownCap_;              // points, the largest size shown
    int maxFonts_;
    // The distinct fonts (family, points shown, bold, italic) put into the document so far.
    std::set<std::tuple<QString, qreal, bool, bool>> fontsUsed_;
    bool counting_ = false;
    qsizetype characters_ = 0; // counted so far, without the document's last paragraph mark
    qsizetype head_ = 0;       // 0: the whole text

    // The current group's state. stack_ holds the enclosing groups, at most RtfReader::MaxDepth of
    // them; excessDepth_ counts braces opened beyond that.
    State st_;
    std::vector<State> stack_;
    int excessDepth_ = 0;
    // True from a '{' to the first token after it; a \* seen there sets starred_, and the next
    // control word then turns the group into a skipped destination.
    bool groupStart_ = false;
    bool starred_ = false;
    int ucSkip_ = 0;

    int ansiCp_ = 1252;
    int deff_ = 0;
    // fonts_ maps the font index (\fN) to its entry; colors_ holds the entries in table order.
    // decoders_ holds one decoder per code page, invalid ones included, so a failed lookup is not
    // retried.
    QHash<int, FontEntry> fonts_;
    std::vector<QColor> colors_;
    std::map<int, QStringDecoder> decoders_;

    // The font table entry being read
    bool inFont_ = false;
    // The font table entry being read: fontBytes_ still undecoded, fontName_ decoded so far,
    // fontWantsTrail_ after a lead byte.
    int fontIndex_ = 0;
    int fontCharset_ = 1;
    QByteArray fontBytes_;
    bool fontWantsTrail_ = false;
    QString fontName_;
    // The colour being read
    int red_ = 0, green_ = 0, blue_ = 0;
    // False for an entry with no \red, \green or \blue; commitColor then stores an invalid QColor,
    // and toFormat sets no colour for it.
    bool colorSet_ = false;

    // Text waiting to be written: a run of one format, and code-page bytes not decoded yet (a double-byte
    // character may be split over escapes, groups and runs).
    QString runText_;
    // pendingProps_ are the properties at the first buffered byte, and the decoded text is written
    // in them.
    CharProps runProps_;
    QByteArray pending_;
    int pendingCp_ = 0;
    CharProps pendingProps_;
    bool pendingWantsTrail_ = false;
    // A paragraph break is made only when text follows it (beginText) or another break comes
    // (paragraphBreak). So a final \par adds no empty last paragraph.
    bool parPending_ = false;

    // The format of each run's properties, while the tables it takes from stay as they are: a text whose format
    // changes every character or two uses a few formats over and over, and makes each once (the document's format
    // collection then finds it by its shared data, without hashing and comparing its properties again).
    QHash<CharProps, QTextCharFormat> formats_;
    QHash<CharProps, QTextCharFormat> boxesFormats_; // of runs shown as boxes whatever their font
    // Cached formats depend on deff_, fonts_ and colors_, so each change to these clears them.
    void clearFormats()
    {
        formats_.clear();
        boxesFormats_.clear();
    }
    // Runs whose characters all show as boxes, whatever their font, are shown in the default family, without a font
    // of their own (RtfFormat::onlyBoxes): the script of the paragraph's last letter so far.
    const bool boxesShown_ = maxFonts_ < INT_MAX && RtfFormat::anyShownAsBoxes();
    QChar::Script lastScript_ = QChar::Script_Common;
    bool complete_ = false;
};

// Every 256 steps it asks the deadline whether it has passed, so a timed read costs few timer
// calls. A false return leaves all state as it is, and the next call goes on from pos_. finish()
// runs both at the input's end and when the head is reached.
bool Parser::run(QDeadlineTimer deadline)
{
    const qsizetype n = in_.size();
    const bool timed = !deadline.isForever();
    unsigned steps = 0;
    while (pos_ < n) {
        if (timed && (++steps & 255) == 0 && deadline.hasExpired())
            return false;
        // Counts the run still being gathered, so the text stops at the run where it reaches
        // head_.
        if (head_ > 0 && characters_ + runText_.size() >= head_)
            break;
        const char16_t c = in_[pos_].unicode();
        switch (c) {
        case '{':
            ++pos_;
            ucSkip_ = 0;
            pushGroup();
            break;
        case '}':
            ++pos_;
            ucSkip_ = 0;
            // An unmatched '}' or the outermost group closing ends the reading; the rest of the
            // input is ignored.
            if (!popGroup())
                pos_ = n;
            break;
        case '\\': parseControl(); break;
        case '\r':
        // Raw CR and LF in RTF are not text.
        case '\n': ++pos_; break;
        default:
            if (groupStart_ && starred_) {
                // "{\* text": an ignorable destination without a name
                groupStart_ = starred_ = false;
                st_.dest = Dest::Skip;
            }
            // Only 0x40..0x7E can stand for a trail byte here. \, { and } come escaped and go
            // through controlSymbol.
            if (wantsTrailByte() && ucSkip_ == 0 && c >= 0x40 && c < 0x7F) {
                // Writers put a trail byte that is a printable ASCII character as it stands (\'e9F for 镕).
                ++pos_;
                groupStart_ = false;
                if (st_.dest == Dest::Text)
                    emitByte(uchar(c));
                else
                    fontNameByte(uchar(c));
                break;
            }
            // The fast path needs ASCII in the text destination with nothing to skip and nothing
            // hidden, and a font that is not Symbol, whose ASCII bytes map through SymbolMap.
            // Everything else goes one character at a time.
            if (st_.dest == Dest::Text && ucSkip_ == 0 && c >= 0x20 && c < 0x80 && !st_.chr.hidden &&
                codePageOf(st_.chr.font) != SymbolCodePage) {
                plainRun();
            } else {
                ++pos_;
                if (ucSkip_ > 0)
                    --ucSkip_;
                else
                    literal(c);
            }
            break;
        }
    }
    finish();
    return true;
}

// A stretch of ASCII text in one go.
void Parser::plainRun()
{
    // The caller has ensured the conditions of the fast path. The run ends at the first control
    // character, non-ASCII character, backslash or brace.
    const qsizetype start = pos_;
    const qsizetype n = in_.size();
    while (pos_ < n) {
        const char16_t c = in_[pos_].unicode();
        if (c < 0x20 || c >= 0x80 || c == '\\' || c == '{' || c == '}')
            break;
        ++pos_;
    }
    groupStart_ = false;
    emitText(in_.mid(start, pos_ - start));
}

// One control word, control symbol or \'hh escape, starting at the backslash.
void Parser::parseControl()
{
    const qsizetype n = in_.size();
    ++pos_;
    if (pos_ >= n)
        return;
    const char16_t c = in_[pos_].unicode();
    if (isAsciiLetter(c)) {
        // Room for 32 letters; a longer word is still read to its end but passed on empty, so it
        // means nothing.
        char word[33];
        int len = 0;
        bool tooLong = false;
        while (pos_ < n && isAsciiLetter(in_[pos_].unicode())) {
            if (len < 32)
                word[len++] = char(in_[pos_].unicode());
            else
                tooLong = true;
            ++pos_;
        }
        bool hasParam = false;
        bool negative = false;
        qint64 value = 0;
        // '-' is a sign only before a digit: in "\fs-x" the word has no parameter and '-' is read
        // as text.
        if (pos_ + 1 < n && in_[pos_] == u'-' && isDigit(in_[pos_ + 1].unicode())) {
            negative = true;
            ++pos_;
        }
        while (pos_ < n && isDigit(in_[pos_].unicode())) {
            hasParam = true;
            if (value < 1000000000)
                value = value * 10 + (in_[pos_].unicode() - '0');
            ++pos_;
        }
        // One space after a control word is its delimiter and belongs to it.
        if (pos_ < n && in_[pos_] == u' ')
            ++pos_;
        const int param = int(std::min<qint64>(value, INT_MAX)) * (negative ? -1 : 1);
        const std::string_view w = tooLong ? std::string_view() : std::string_view(word, size_t(len));
        controlWord(w, hasParam, param);
        return;
    }
    ++pos_;
    // \'hh needs two hex digits. Without them, only the backslash and quote are consumed, and what
    // follows is read as text.
    if (c == '\'') {
        if (pos_ + 1 < n) {
            const int hi = hexValue(in_[pos_].unicode());
            const int lo = hexValue(in_[pos_ + 1].unicode());
            if (hi >= 0 && lo >= 0) {
                pos_ += 2;
                groupStart_ = false;
                if (ucSkip_ > 0) {
                    --ucSkip_;
                    return;
                }
                // Example: \'e9 gives byte 0xE9. In the colour table and in skipped groups the
                // byte is dropped.
                const uchar b = uchar(hi * 16 + lo);
                if (st_.dest == Dest::Text)
                    emitByte(b);
                else if (st_.dest == Dest::FontTable)
                    fontNameByte(b);
            }
        }
        return;
    }
    controlSymbol(c);
}

void Parser::controlSymbol(char16_t c)
{
    // \* means something only directly after '{'.
    if (c == '*') {
        if (groupStart_)
            starred_ = true;
        return;
    }
    groupStart_ = false;
    if (ucSkip_ > 0) {
        --ucSkip_;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // An escaped \, { or } may be the trail byte (0x5C, 0x7B or 0x7D) of a double-byte
        // character, which then stays with its lead byte.
        if (wantsTrailByte() && st_.dest == Dest::Text)
            emitByte(uchar(c)); // the trail byte 0x5C, 0x7B or 0x7D of a double-byte character
        else if (wantsTrailByte())
            fontNameByte(uchar(c));
        else if (st_.dest == Dest::Text)
            emitChar(c);
        else if (st_.dest == Dest::FontTable)
            fontNameChar(QChar(c));
        break;
    case '~':
        if (st_.dest == Dest::Text)
            emitChar(0x00A0);
        break;
    case '_':
        if (st_.dest == Dest::Text)
            emitChar(0x2011);
        break;
    case '-':
        if (st_.dest == Dest::Text)
            emitChar(0x00AD); // optional hyphen: Qt shows a soft hyphen only where it breaks the line
        break;
    // A backslash before CR or LF is a paragraph break.
    case '\r':
    case '\n':
        if (st_.dest == Dest::Text)
            paragraphBreak();
        break;
    default: break; // \: \| and the rest carry no text
    }
}

// Control words that are not listed in keywords() arrive as Kw::Unknown and end in the default
// cases.
void Parser::controlWord(std::string_view word, bool hasParam, int param)
{
    const auto &table = keywords();
    const auto it = table.find(word);
    const Kw kw = it == table.end() ? Kw::Unknown : it->second;

    // Binary data is skipped in every destination, whatever else is going on.
    if (kw == Kw::Bin) {
        if (hasParam && param > 0)
            pos_ += std::min<qsizetype>(param, in_.size() - pos_);
        groupStart_ = false;
        return;
    }

    const bool atGroupStart = groupStart_;
    groupStart_ = false;
    // "{\*\word" makes the whole group skipped, whichever word follows the star.
    if (atGroupStart && starred_) {
        starred_ = false;
        st_.dest = Dest::Skip;
        return;
    }
    // Inside a skipped group only braces and \bin matter, until popGroup restores the outer state.
    if (st_.dest == Dest::Skip)
        return;
    if (ucSkip_ > 0) {
        --ucSkip_;
        return;
    }

    switch (kw) {
    case Kw::SkipDest:
        // Buffered bytes are decoded now, so a lead byte before the destination cannot join bytes
        // that follow the group.
        flushPending();
        st_.dest = Dest::Skip;
        return;
    case Kw::FontTable: st_.dest = Dest::FontTable; return;
    // A new colour table starts empty, with no entry half read.
    case Kw::ColorTable:
        st_.dest = Dest::ColorTable;
        colors_.clear();
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
        return;
    case Kw::Ansi: return;
    case Kw::Mac: ansiCp_ = 10000; return;
    case Kw::Pc: ansiCp_ = 437; return;
    case Kw::Pca: ansiCp_ = 850; return;
    case Kw::AnsiCpg:
        // Values outside 1..99999 leave the code page as it was.
        if (hasParam && param > 0 && param < 100000)
            ansiCp_ = param;
        return;
    case Kw::Deff:
        if (hasParam)
            deff_ = param;
        // toFormat resolves font -1 through deff_, so cached formats may now be wrong.
        clearFormats();
        return;
    case Kw::U:
        if (!hasParam)
            return;
        emitUnicode(param);
        ucSkip_ = st_.uc;
        return;
    case Kw::Uc:
        if (hasParam)
            st_.uc = std::clamp(param, 0, 16);
        return;
    default: break;
    }

    // \f starts a new entry, committing the previous one, for tables whose entries end without
    // ';'.
    if (st_.dest == Dest::FontTable) {
        if (kw == Kw::F) {
            commitFont();
            inFont_ = true;
            fontIndex_ = hasParam ? param : 0;
            fontCharset_ = 1;
        } else if (kw == Kw::FCharset && hasParam) {
            fontCharset_ = param;
        }
        return;
    }
    if (st_.dest == Dest::ColorTable) {
        // Components are clamped to 0..255; a word without a parameter gives 0.
        const int v = std::clamp(hasParam ? param : 0, 0, 255);
        if (kw == Kw::Red)
            red_ = v, colorSet_ = true;
        else if (kw == Kw::Green)
            green_ = v, colorSet_ = true;
        else if (kw == Kw::Blue)
            blue_ = v, colorSet_ = true;
        return;
    }

    CharProps &c = st_.chr;
    // Toggle words: "\b" and "\b1" turn bold on, "\b0" turns it off.
    const bool on = !hasParam || param != 0;
    switch (kw) {
    case Kw::F: c.font = hasParam ? param : deff_; break;
    // No, zero or negative parameter gives 24 half-points (12 pt); larger values stop at MaxFs.
    case Kw::Fs: c.fs = (!hasParam || param <= 0) ? 24 : std::min(param, MaxFs); break;
    case Kw::B: c.bold = on; break;
    case Kw::I: c.italic = on; break;
    case Kw::Ul: c.underline = on; break;
    case Kw::UlNone: c.underline = false; break;
    case Kw::Strike: c.strike = on; break;
    // Half-points times 10 are twips; the default 6 half-points gives 60 twips up.
    case Kw::Up: c.offset = std::clamp(hasParam ? param : 6, 0, MaxFs) * 10; break;
    case Kw::Dn: c.offset = -std::clamp(hasParam ? param : 6, 0, MaxFs) * 10; break;
    case Kw::OffsetTwips:
        if (hasParam)
            c.offset = std::clamp(param, -MaxFs * 10, MaxFs * 10);
        break;
    case Kw::Super: c.script = 1; break;
    case Kw::Sub: c.script = -1; break;
    case Kw::NoSuperSub: c.script = 0; break;
    case Kw::Cf: c.cf = std::max(hasParam ? param : 0, 0); break;
    case Kw::Bg: c.bg = std::max(hasParam ? param : 0, 0); break;
    case Kw::Hidden: c.hidden = on; break;
    // Back to CharProps' defaults, the default font (-1) included.
    case Kw::Plain: c = CharProps(); break;
    // \pard resets only the alignment; character properties stay.
    case Kw::Pard: st_.align = Qt::AlignLeft; break;
    case Kw::Ql: st_.align = Qt::AlignLeft; break;
    case Kw::Qc: st_.align = Qt::AlignHCenter; break;
    case Kw::Qr: st_.align = Qt::AlignRight; break;
    case Kw::Qj: st_.align = Qt::AlignJustify; break;
    case Kw::Par: paragraphBreak(); break;
    // \line is a break within the paragraph (U+2028); \cell becomes a tab.
    case Kw::Line: emitChar(QChar::LineSeparator); break;
    case Kw::Tab:
    case Kw::Cell: emitChar('\t'); break;
    case Kw::Emdash: emitChar(0x2014); break;
    case Kw::Endash: emitChar(0x2013); break;
    case Kw::Bullet: emitChar(0x2022); break;
    case Kw::Lquote: emitChar(0x2018); break;
    case Kw::Rquote: emitChar(0x2019); break;
    case Kw::Ldblquote: emitChar(0x201C); break;
    case Kw::Rdblquote: emitChar(0x201D); break;
    case Kw::Emspace: emitChar(0x2003); break;
    case Kw::Enspace: emitChar(0x2002); break;
    case Kw::Qmspace: emitChar(0x2005); break;
    case Kw::Zwj: emitChar(0x200D); break;
    case Kw::Zwnj: emitChar(0x200C); break;
    default: break;
    }
}

void Parser::pushGroup()
{
    // Past MaxDepth no state is saved; the matching '}' only lowers excessDepth_, so the real
    // enclosing group stays open.
    if (stack_.size() >= size_t(RtfReader::MaxDepth))
        ++excessDepth_; // too deep: counted only, so that its closing brace does not end a real group
    else
        stack_.push_back(st_);
    groupStart_ = true;
    starred_ = false;
}

bool Parser::popGroup()
{
    groupStart_ = false;
    starred_ = false;
    if (excessDepth_ > 0) {
        --excessDepth_;
        return true;
    }
    if (stack_.empty())
        return false;
    // Closing a font table group, including each inner "{\f0 ...;}" group, commits the entry being
    // read.
    if (st_.dest == Dest::FontTable)
        commitFont();
    st_ = stack_.back();
    stack_.pop_back();
    // Empty after the pop means the outermost group has closed.
    complete_ = stack_.empty();
    return !complete_; // the outermost group has closed: the document ends here
}

void Parser::literal(char16_t c)
{
    groupStart_ = false;
    switch (st_.dest) {
    case Dest::Text:
        // A literal tab stays text; other control characters are dropped.
        if (c == '\t')
            emitChar('\t');
        else if (c < 0x20)
            return;
        else if (c >= 0x80 && c <= 0xFF)
            emitByte(uchar(c)); // 8-bit text where RTF should have had an escape: a code-page byte
        else if (c < 0x80 && codePageOf(st_.chr.font) == SymbolCodePage)
            emitByte(uchar(c));
        else if (!isUnwanted(c))
            emitChar(c);
        return;
    case Dest::FontTable:
        // ';' ends a font table entry; control characters below 0x20 are dropped from the name.
        if (c == ';')
            commitFont();
        else if (c >= 0x80 && c <= 0xFF)
            fontNameByte(uchar(c));
        else if (c >= 0x20)
            fontNameChar(QChar(c));
        return;
    case Dest::ColorTable:
        if (c == ';')
            commitColor();
        return;
    case Dest::Skip: return;
    }
}

int Parser::codePageOf(int font) const
{
    // Font -1 means \deff. A font not in the table counts as charset 1, which gives the ANSI code
    // page.
    const auto it = fonts_.constFind(font < 0 ? deff_ : font);
    return codePageOfCharset(it == fonts_.cend() ? 1 : it->charset, ansiCp_);
}

QString Parser::decode(int cp, const QByteArray &bytes)
{
    // A decoder is made once per code page and kept, valid or not.
    auto it = decoders_.find(cp);
    if (it == decoders_.end())
        it = decoders_.emplace(cp, makeDecoder(cp)).first;
    // With no decoder for the code page, each byte becomes the Unicode character of the same
    // value.
    if (!it->second.isValid())
        return QString::fromLatin1(bytes);
    return it->second.decode(bytes);
}

void Parser::emitText(QStringView s)
{
    // Hidden text never reaches the document.
    if (st_.chr.hidden || s.isEmpty())
        return;
    // Buffered bytes come before this text, so the order of the input is kept.
    flushPending();
    beginText();
    appendRun(st_.chr, s);
}

void Parser::emitByte(uchar b)
{
    if (st_.chr.hidden)
        return;
    const int cp = codePageOf(st_.chr.font);
    // The Symbol font maps each byte through SymbolMap; an entry of 0 keeps the byte's own value.
    if (cp == SymbolCodePage) {
        const char16_t mapped = SymbolMap[b];
        emitChar(mapped ? mapped : char16_t(b));
        return;
    }
    // A change of code page ends the buffer, since one decode call covers one code page.
    if (!pending_.isEmpty() && cp != pendingCp_)
        flushPending();
    // A new format starts a new run, except for the second byte of a character, which stays with the first.
    if (!pending_.isEmpty() && !pendingWantsTrail_ && !(st_.chr == pendingProps_))
        flushPending();
    if (pending_.isEmpty()) {
        pendingCp_ = cp;
        pendingProps_ = st_.chr;
        pendingWantsTrail_ = false;
    }
    pending_.append(char(b));
    // A byte after a lead byte is its trail and is never a lead itself. Example in code page 932:
    // 0x82 sets the flag, and the next 0xA0 clears it.
    pendingWantsTrail_ = !pendingWantsTrail_ && isLeadByte(cp, b);
}

void Parser::emitUnicode(int code)
{
    // Example: -4064 becomes 61472 (0xF020).
    if (code < 0)
        code += 65536;
    if (code < 0 || code > 0xFFFF)
        return;
    if (st_.dest == Dest::FontTable) {
        fontNameChar(QChar(char16_t(code)));
        return;
    }
    if (st_.dest != Dest::Text)
        return;
    // Word writes Symbol-font characters in the private area U+F020..U+F0FF.
    if (code >= 0xF020 && code <= 0xF0FF && codePageOf(st_.chr.font) == SymbolCodePage) {
        const char16_t mapped = SymbolMap[code & 0xFF];
        emitChar(mapped ? mapped : char16_t(code & 0xFF));
        return;
    }
    // U+2029 becomes a paragraph break instead of being dropped as unwanted.
    if (code == 0x2029)
        paragraphBreak();
    else if (!isUnwanted(char16_t(code)))
        emitChar(char16_t(code));
}

// Decodes the whole buffer in one call and writes it in the properties of its first byte. A lead
// byte left at its end yields whatever the decoder makes of it alone.
void Parser::flushPending()
{
    if (pending_.isEmpty())
        return;
    QString s = decode(pendingCp_, pending_);
    pending_.clear();
    pendingWantsTrail_ = false;
    dropUnwanted(s);
    beginText();
    appendRun(pendingProps_, s);
}

// Text with the same properties joins the current run; other properties end it first.
void Parser::appendRun(const CharProps &p, QStringView s)
{
    if (!runText_.isEmpty() && !(p == runProps_))
        flushRun();
    if (runText_.isEmpty())
        runProps_ = p;
    runText_ += s;
}

// The count grows on counting passes too, which make no document and check no boxes. onlyBoxes
// runs once per run in order, carrying the paragraph's last script in lastScript_.
void Parser::flushRun()
{
    if (runText_.isEmpty())
        return;
    characters_ += runText_.size();
    const bool boxes = !counting_ && boxesShown_ && RtfFormat::onlyBoxes(runText_, lastScript_);
    if (!counting_ && tail_)
        tail_->add(runText_, toFormat(runProps_, boxes));
    else if (!counting_)
        cursor_.insertText(runText_, toFormat(runProps_, boxes));
    // truncate(0) empties the text but keeps its allocation for the next run.
    runText_.truncate(0); // keeps its room for the next run
}

// Makes a held-back paragraph break once text follows it, after the run before it is written.
void Parser::beginText()
{
    if (parPending_) {
        flushRun();
        newParagraph();
        parPending_ = false;
    }
}

// Counts the break as one character, as the document counts a paragraph mark or a line separator.
void Parser::newParagraph()
{
    ++characters_; // a paragraph break, or a line break within the last paragraph shown
    if (counting_)
        return;
    // Reached once: from then on tail_ takes every break, and paragraphs_ no longer grows.
    if (!tail_ && maxParagraphs_ > 0 && paragraphs_ >= maxParagraphs_)
        tail_.emplace(cursor_.block());
    if (tail_) {
        tail_->addBreak(breakFormat_);
        return;
    }
    cursor_.insertBlock();
    ++paragraphs_;
    // The layout gives a neutral character the script of the letter before it within a paragraph
    // only. In the tail everything is one paragraph, so lastScript_ is not reset there.
    lastScript_ = QChar::Script_Common;
}

// A break that is still held back when another comes is made now, as an empty paragraph; this one
// is then held back.
void Parser::paragraphBreak()
{
    flushPending();
    flushRun();
    if (parPending_)
        newParagraph();
    parPending_ = true;
    // A counting pass changes no format.
    if (counting_)
        return;
    // The format an empty line of the tail shows for this break.
    breakFormat_ = toFormat(st_.chr);
    if (tail_)
        return; // the paragraphs of the tail take the last shown one's alignment
    // A paragraph break takes the format of the one before: most have nothing to set.
    QTextBlockFormat bf;
    // Sets the alignment of the paragraph this break ends. insertBlock passes that format on to
    // the next block, which is why it is compared first and set only when it differs.
    bf.setAlignment(st_.align);
    if (cursor_.blockFormat() != bf)
        cursor_.setBlockFormat(bf);
    // Length 1 is the paragraph mark alone. An empty line keeps its character format, so its
    // height follows the size in force.
    if (cursor_.block().length() <= 1) {
        const QTextCharFormat f = toFormat(st_.chr);
        if (cursor_.blockCharFormat() != f)
            cursor_.setBlockCharFormat(f); // an empty line keeps its size
    }
    parPending_ = true;
}

// Writes what is left. The tail, if any, replaces the document's text from its block on. Otherwise
// the last paragraph takes the current alignment, unless a held-back break already set it.
void Parser::finish()
{
    flushPending();
    flushRun();
    if (counting_)
        return;
    if (tail_) {
        tail_->replace(cursor_.document(), cursor_.block());
        return;
    }
    if (!parPending_) {
        QTextBlockFormat bf;
        bf.setAlignment(st_.align);
        cursor_.setBlockFormat(bf);
        if (cursor_.block().length() <= 1)
            cursor_.setBlockCharFormat(toFormat(st_.chr));
    }
}

// A QHash reference stays valid only until the next insert into that hash. Callers use the result
// or copy it before calling toFormat or clearFormats again.
const QTextCharFormat &Parser::toFormat(const CharProps &p, bool boxes)
{
    QHash<CharProps, QTextCharFormat> &made = boxes ? boxesFormats_ : formats_;
    if (const auto known = made.constFind(p); known != made.cend())
        return *known;
    QTextCharFormat f;
    const int font = p.font < 0 ? deff_ : p.font;
    const auto it = fonts_.constFind(font);
    QString family;
    // A Symbol-charset font gets no family: its bytes are already mapped to Unicode.
    if (it != fonts_.cend() && !it->name.isEmpty() && codePageOfCharset(it->charset, ansiCp_) != SymbolCodePage)
        family = it->name;
    const QString heldFamily = family;
    const int fs = std::min(p.fs, maxFs_);
    // The size shown: first capped at maxFs_ half-points, then at shownCap_ points. Example:
    // \fs200 with maxFs_ 144 and shownCap_ 48 gives fs 144 and pt 48, and the held size stays 100.
    const qreal pt = std::min(fs > 0 ? fs / 2.0 : RtfFormat::pointSize(f, cursor_.document()), shownCap_);
    // Beyond the bound, text is shown in the default family at its own size (half-points within the size bound: a
    // few hundred fonts of one family at most); the format keeps the family the text holds.
    // So is a run shown as boxes, and it takes no place among the fonts.
    if (boxes) {
        family.clear();
    } else {
        // A font that is not yet among the first maxFonts_ is shown in the default family. Its key
        // is then stored with an empty family, so all such fonts count as one per size and style.
        if (!fontsUsed_.count({family, pt, p.bold, p.italic}) && int(fontsUsed_.size()) >= maxFonts_)
            family.clear();
        fontsUsed_.insert({family, pt, p.bold, p.italic});
    }
    if (!family.isEmpty())
        f.setFontFamilies({family});
    if (fs > 0)
        f.setFontPointSize(pt);
    // Held properties are set only where the text shows something other than what it holds.
    if (family != heldFamily)
        f.setProperty(RtfFormat::HeldFamilyProperty, heldFamily);
    if (pt != p.fs / 2.0)
        f.setProperty(RtfFormat::HeldSizeProperty, p.fs / 2.0);
    if (p.bold)
        f.setFontWeight(QFont::Bold);
    if (p.italic)
        f.setFontItalic(true);
    if (p.underline)
        f.setFontUnderline(true);
    if (p.strike)
        f.setFontStrikeOut(true);
    // Indices past the table, or entries with an invalid colour, leave the colour unset.
    if (p.cf < int(colors_.size()) && colors_[size_t(p.cf)].isValid())
        f.setForeground(colors_[size_t(p.cf)]);
    if (p.bg > 0 && p.bg < int(colors_.size()) && colors_[size_t(p.bg)].isValid())
        f.setBackground(colors_[size_t(p.bg)]);
    // An exact offset wins over \super and \sub.
    if (p.offset != 0)
        RtfFormat::setCharOffsetTwips(f, p.offset, pt);
    else if (p.script > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (p.script < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return *made.emplace(p, f);
}

void Parser::fontNameByte(uchar b)
{
    // A byte or character outside an \f entry still starts one, with the last index read.
    if (!inFont_)
        inFont_ = true;
    if (fontBytes_.size() + fontName_.size() < MaxFontNameLength)
        fontBytes_.append(char(b));
    // Lead and trail bytes toggle as in emitByte, so an escaped trail byte is never read as a lead
    // byte.
    fontWantsTrail_ = !fontWantsTrail_ && isLeadByte(codePageOfCharset(fontCharset_, ansiCp_), b);
}

void Parser::fontNameChar(QChar c)
{
    if (!inFont_)
        inFont_ = true;
    // Buffered bytes are decoded first, so the name keeps the order of the input.
    flushFontNameBytes();
    if (fontName_.size() < MaxFontNameLength)
        fontName_ += c;
}

void Parser::flushFontNameBytes()
{
    fontWantsTrail_ = false;
    if (fontBytes_.isEmpty())
        return;
    const int cp = codePageOfCharset(fontCharset_, ansiCp_);
    // Symbol-charset font names are decoded as 1252.
    fontName_ += decode(cp == SymbolCodePage ? 1252 : cp, fontBytes_);
    fontBytes_.clear();
}

void Parser::commitFont()
{
    if (!inFont_)
        return;
    flushFontNameBytes();
    QString name = fontName_;
    while (name.startsWith(u' '))
        name.remove(0, 1);
    while (name.endsWith(u' '))
        name.chop(1);
    // Past MaxFonts no new index is added, but an index already present may be replaced. A
    // repeated index keeps the last entry.
    if (fonts_.size() < MaxFonts || fonts_.contains(fontIndex_))
        fonts_.insert(fontIndex_, FontEntry{name, fontCharset_});
    fontName_.clear();
    inFont_ = false;
    clearFormats();
}

void Parser::commitColor()
{
    // Each ';' adds one entry, so indices follow the table's order. Entries past MaxColors are
    // dropped, and indices to them give no colour.
    if (colors_.size() < size_t(MaxColors))
        colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
    red_ = green_ = blue_ = 0;
    colorSet_ = false;
    clearFormats();
}

// Control words of the RTF that may change the character format (all but Unicode escapes and paragraph breaks), at
// most `limit` and one more.
constexpr qsizetype ManyFormatWords = 4096;
// A quick estimate that does not parse. It counts a backslash before a letter, unless the word
// starts with 'u' or "par". The next search starts two characters on, so an escaped backslash
// ("\\\\") cannot start a word. It stops once the count passes limit, so it returns limit + 1 at
// most.
qsizetype formatWords(QStringView in, qsizetype limit = ManyFormatWords)
{
    qsizetype n = 0;
    for (qsizetype at = in.indexOf(u'\\'); at >= 0 && at + 1 < in.size() && n <= limit;
         at = in.indexOf(u'\\', at + 2)) {
        const QStringView word = in.mid(at + 1, 3);
        if (isAsciiLetter(word.front().unicode()) && word.front() != u'u' && !word.startsWith(u"par"))
            ++n;
    }
    return n;
}

// What a reading puts into the document at most.
struct Settings {
    int maxFs;      // half-points
    qreal shownCap; // points
    int maxFonts;
    int maxParagraphs;
};

// Clamps the bounds: maxFs 1..MaxFs half-points, at least one font, and maxParagraphs at least 0
// (0 means no bound).
Settings settingsFor(QStringView in, QTextDocument *doc, qreal maxPointSize, int maxFonts, int maxParagraphs,
                     const RtfReader::SizeBound &shownSizeBound)
{
    Settings s{std::clamp(int(maxPointSize * 2), 1, MaxFs), 0, std::max(1, maxFonts), std::max(0, maxParagraphs)};
    // A size bound that depends on the text's length is found before the text is made where the text changes its
    // format often: capping its runs after cost a change of the document for each, as much again as reading them,
    // where a pass that counts its characters costs little beside making them. A text of few changes is capped after
    // (the box does it, RtfFormat::capPointSizes), as a pass over it would cost more than its few changes. Every
    // character takes at least one character of RTF, so a short text needs neither.
    s.shownCap = s.maxFs / 2.0;
    // in.size() + 1 is the most characters the document can hold: each takes at least one RTF
    // character, plus the last paragraph mark. When the bound for that count is not below the size
    // cap, no counting pass is needed.
    if (shownSizeBound && shownSizeBound(in.size() + 1) < s.shownCap && formatWords(in) > ManyFormatWords) {
        // The counting parser makes no document and checks no boxes; characters() then counts as
        // QTextDocument::characterCount would.
        Parser counter(in, doc, s.maxFs, s.shownCap, s.maxFonts, s.maxParagraphs, true);
        counter.run();
        s.shownCap = std::min(s.shownCap, shownSizeBound(counter.characters()));
    }
    return s;
}

// Skips leading spaces, tabs, CR and LF, then needs "{\rtf" exactly (case matters). Example: "
// {\rtf1" is accepted, "{\RTF1" is not. It works on both QByteArray and QString.
template <typename Text> bool startsWithRtf(const Text &t)
{
    qsizetype i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
        ++i;
    const char head[] = "{\\rtf";
    for (int k = 0; k < 5; ++k, ++i) {
        if (i >= t.size() || t[i] != head[k])
            return false;
    }
    return true;
}

} // namespace

// rtf is the copy the parser's view reads. undo is the document's setting before the reading.
// parser stays set until done(). edit holds the edit block open for the reading.
struct RtfReader::Reading::Private {
    QString rtf;
    QTextDocument *doc;
    Settings settings;
    bool undo;
    std::optional<Parser> parser;
    QTextCursor edit;
    bool complete = false;
};

// settingsFor runs first; a counting pass it makes leaves the document as it is. The reading stays
// out of the undo history, and done() restores the setting that was there before.
RtfReader::Reading::Reading(const QString &rtf, QTextDocument *doc, qreal maxPointSize, int maxFonts, int maxParagraphs,
                            const SizeBound &shownSizeBound)
    : d(new Private{rtf, doc, settingsFor(rtf, doc, maxPointSize, maxFonts, maxParagraphs, shownSizeBound),
                    doc->isUndoRedoEnabled(), std::nullopt, QTextCursor(doc)})
{
    doc->setUndoRedoEnabled(false);
    doc->clear();
    const Settings &s = d->settings;
    d->parser.emplace(d->rtf, doc, s.maxFs, s.shownCap, s.maxFonts, s.maxParagraphs);
    d->edit.beginEditBlock();
}

// A reading dropped before its end still closes the edit block and restores the undo setting,
// leaving what was read so far.
RtfReader::Reading::~Reading()
{
    if (d->parser)
        done();
}

// complete is taken before the parser goes, so complete() still answers after it.
void RtfReader::Reading::done()
{
    d->edit.endEditBlock();
    d->complete = d->parser->complete();
    d->parser.reset();
    d->doc->setUndoRedoEnabled(d->undo);
}

// True once the text is read; false when the deadline passed first, and another call goes on from
// there. After done() it returns true at once.
bool RtfReader::Reading::readOn(QDeadlineTimer deadline)
{
    if (!d->parser)
        return true;
    if (!d->parser->run(deadline))
        return false;
    done();
    return true;
}

bool RtfReader::Reading::complete() const
{
    return d->complete;
}

qreal RtfReader::Reading::shownCap() const
{
    return d->settings.shownCap;
}

// Reads the first `characters` into another document with a parser of its own and the same
// settings; this reading's parser is untouched. At least 1, because a head of 0 means the whole
// text.
void RtfReader::Reading::readHead(QTextDocument *doc, qsizetype characters) const
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    const Settings &s = d->settings;
    Parser p(d->rtf, doc, s.maxFs, s.shownCap, s.maxFonts, s.maxParagraphs);
    p.setHead(std::max<qsizetype>(characters, 1));
    QTextCursor edit(doc);
    edit.beginEditBlock();
    p.run();
    edit.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

// Latin-1 turns each byte into one character up to 0xFF, which literal() then treats as a
// code-page byte.
bool RtfReader::read(const QByteArray &rtf, QTextDocument *doc, qreal maxPointSize, int maxFonts, int maxParagraphs,
                     const SizeBound &shownSizeBound)
{
    return read(QString::fromLatin1(rtf), doc, maxPointSize, maxFonts, maxParagraphs, shownSizeBound);
}

// Reads to the end without a deadline. True only when the outermost group closed.
bool RtfReader::read(const QString &rtf, QTextDocument *doc, qreal maxPointSize, int maxFonts, int maxParagraphs,
                     const SizeBound &shownSizeBound)
{
    Reading reading(rtf, doc, maxPointSize, maxFonts, maxParagraphs, shownSizeBound);
    reading.readOn(QDeadlineTimer(QDeadlineTimer::Forever));
    return reading.complete();
}

// True when the estimate from formatWords goes past `words`.
bool RtfReader::manyFormats(const QString &rtf, qsizetype words)
{
    return formatWords(rtf, words) > words;
}

bool RtfReader::looksLikeRtf(const QByteArray &data)
{
    return startsWithRtf(data);
}

bool RtfReader::looksLikeRtf(const QString &text)
{
    return startsWithRtf(text);
}

// Reads with read's default bounds into a document of its own, then takes that document's plain
// text.
QString rtfToPlainText(const QByteArray &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    return RtfFormat::plainText(&doc);
}

QString rtfToPlainText(const QString &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    return RtfFormat::plainText(&doc);
}
