// Generated question texts over the classes that are hard to lay out: the hard Unicode classes, scripts whose line
// breaks come from a dictionary (long runs without blanks are ordinary there), and texts whose format changes every
// character or few. Each is shown in a rich-text box 420 pixels wide through the box's paths: in a display box (read
// only, as a question window shows it) and in an editing box (as the editor shows it), each set as plain text and as
// RTF (a formatted text as RTF only). Each showing is held to the bounds of a stored question (0.5 s from setting the
// text until the box has laid out its first screen and painted; 150 MB of resident memory until the whole text is
// laid out), and to what the box promises: the plain text it gives back and the RTF it writes hold what it was given
// (less the characters no path takes), a formatted text every character's format too. The rest of a long text is
// laid out in slices on the event loop: the longest one is shown too, and held to the same 0.5 s.
//
//   bench_textfuzz [inputs per class, default 30] [seed, default 1] [first letters of the classes to run]
//
// A line per class gives the showings run, the slowest showing and the highest peak; every showing outside a bound
// or promise is printed with its class, length and seed, so that it can be made again (--one class seed path, the
// path 0 display plain text, 1 display RTF, 2 editing plain text, 3 editing RTF). Times are processor times of the
// showing thread, which on an idle machine are what the clock shows; on a busy one the clock also counts other work.
#include "widgets/richtext/RichTextBox.h"
#include "widgets/richtext/RichTextLayout.h"
#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <tuple>
#include <vector>

namespace {

constexpr double BoundMs = 500;
constexpr double BoundMb = 150;
constexpr qsizetype Longest = 262'144;

using Pick = std::function<QString(QRandomGenerator &)>;

// One code point as it is (QString::fromUcs4 would take U+FEFF for a byte order mark and give nothing).
QString fromUcs4(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
    return QString(QChar(char16_t(c)));
}

// One of the given code points.
Pick oneOf(std::vector<char32_t> points)
{
    return [points](QRandomGenerator &r) { return fromUcs4(points[r.bounded(int(points.size()))]); };
}

// A code point of the given range, inclusive.
Pick inRange(char32_t first, char32_t last)
{
    return [first, last](QRandomGenerator &r) { return fromUcs4(first + r.bounded(int(last - first + 1))); };
}

Pick anyOf(std::vector<Pick> picks)
{
    return [picks](QRandomGenerator &r) { return picks[r.bounded(int(picks.size()))](r); };
}

struct UnicodeClass {
    const char *name;
    Pick pick;
};

std::vector<UnicodeClass> classes()
{
    const Pick marks =
        anyOf({inRange(0x300, 0x36F), inRange(0x483, 0x489), inRange(0x591, 0x5BD), inRange(0x610, 0x61A),
               inRange(0x93C, 0x94D), inRange(0x1AB0, 0x1ABE), inRange(0x1DC0, 0x1DFF), inRange(0x20D0, 0x20F0),
               inRange(0xFE20, 0xFE2F), oneOf({0x302A, 0x3099, 0x1D165})});
    const Pick spaces = oneOf({0x20,   0x09,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                               0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x2028, 0x202F, 0x205F, 0x3000, 0xFEFF, 0x180E});
    const Pick joiners = oneOf({0x200D, 0x200C, 0x2060, 0x034F, 0x180B});
    const Pick bidi =
        oneOf({0x200E, 0x200F, 0x061C, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069});
    const Pick emoji = [](QRandomGenerator &r) {
        static const char32_t bases[] = {0x1F600, 0x1F468, 0x1F469, 0x1F44D, 0x2764, 0x1F3F4, 0x1F1E8, 0x1F1F3};
        QString s = fromUcs4(bases[r.bounded(8)]);
        switch (r.bounded(5)) {
        case 0: s += fromUcs4(0x1F3FB + r.bounded(5)); break;   // skin tone
        case 1: s += fromUcs4(0x200D); break;                   // a joiner to the next one
        case 2: s += fromUcs4(0xFE0F); break;                   // presentation
        case 3: s += fromUcs4(0xE0061 + r.bounded(26)); break;  // tag
        default: s += fromUcs4(0x1F1E6 + r.bounded(26)); break; // regional indicator
        }
        return s;
    };
    const Pick surrogates = [](QRandomGenerator &r) {
        switch (r.bounded(3)) {
        case 0: return QString(QChar(char16_t(0xD800 + r.bounded(0x400)))); // lone high
        case 1: return QString(QChar(char16_t(0xDC00 + r.bounded(0x400)))); // lone low
        default: return fromUcs4(0x10000 + r.bounded(0xFFFFF));             // a pair
        }
    };
    const Pick selectors = anyOf({inRange(0xFE00, 0xFE0F), inRange(0xE0100, 0xE01EF)});
    const Pick controls = anyOf({inRange(0x0, 0x1F), oneOf({0x7F, 0x85, 0xFFFC, 0xFDD0, 0xFDD1, 0x2029, 0xFFFE})});
    const Pick hangul =
        anyOf({inRange(0x1100, 0x115F), inRange(0x1160, 0x11A7), inRange(0x11A8, 0x11FF), inRange(0xAC00, 0xD7A3)});
    // Paragraph breaks in every spelling, empty and short paragraphs, short lines.
    const Pick breaks = [](QRandomGenerator &r) {
        static const char *const pieces[] = {"\n", "\r\n", "\r", "\u2029", "a\n", "ab\r\n", " \n", "\t\n", "\u4E2D\n"};
        return QString::fromUtf8(pieces[r.bounded(9)]);
    };
    return {{"combining marks", marks},
            {"spaces of every kind", spaces},
            {"joiners ZWJ, ZWNJ, WJ, CGJ", joiners},
            {"bidi controls", bidi},
            {"emoji sequences", emoji},
            {"lone and paired surrogates", surrogates},
            {"variation selectors", selectors},
            {"control characters", controls},
            {"Hangul jamo and syllables", hangul},
            {"paragraph breaks, short lines", breaks}};
}

// Texts of one class: a letter followed by one long run, runs between ordinary words, or a random mixture.
QString generate(const UnicodeClass &c, QRandomGenerator &r)
{
    static const qsizetype lengths[] = {200, 2'000, 20'000, 100'000, Longest};
    const qsizetype length = lengths[r.bounded(5)];
    const Pick letters = anyOf({inRange('a', 'z'), inRange('0', '9'), inRange(0x4E00, 0x9FA5), oneOf({' ', '.'})});
    QString s;
    switch (r.bounded(3)) {
    case 0: { // one letter, one long run of a single character
        s = letters(r);
        const QString one = c.pick(r);
        while (s.size() + one.size() <= length)
            s += one;
        break;
    }
    case 1: // runs between ordinary words
        while (s.size() < length) {
            s += QStringLiteral("ordinary words ");
            const int run = 1 + r.bounded(r.bounded(2) ? 8 : 600);
            for (int i = 0; i < run && s.size() < length; ++i)
                s += c.pick(r);
            s += u' ';
        }
        break;
    default: // a mixture
        while (s.size() < length)
            s += r.bounded(3) ? c.pick(r) : letters(r);
        break;
    }
    return s.left(length);
}

// A syllable of a script whose line breaks come from a dictionary: a consonant with the signs that may follow it.
struct Script {
    const char *name;
    Pick syllable;
};

std::vector<Script> dictionaryScripts()
{
    const auto maybe = [](const Pick &p) {
        return Pick([p](QRandomGenerator &r) { return r.bounded(2) ? p(r) : QString(); });
    };
    const auto chain = [](std::vector<Pick> parts) {
        return Pick([parts](QRandomGenerator &r) {
            QString s;
            for (const Pick &p : parts)
                s += p(r);
            return s;
        });
    };
    // Thai is broken at the words of a dictionary: words it knows, and now and then a syllable it does not.
    static const QStringList thaiWords =
        QString::fromUtf8("การ ที่ ใน และ ของ เป็น ได้ มี ไม่ จะ ให้ ว่า ความ กับ นี้ คน แล้ว ไป มา อยู่ ทำ ประเทศ "
                          "รัฐบาล โรงเรียน นักเรียน คำถาม คำตอบ ข้อสอบ ภาษา ไทย สวัสดี ครับ วันนี้ อากาศ ดี มาก ผม "
                          "ชอบ กิน ข้าว ผัด หนังสือ เรียน ครู ตอบ ถูก ผิด เลือก ข้อ ต่อไป นี้ ทั้งหมด ยกเว้น")
            .split(u' ');
    const Pick thaiSyllable = chain({maybe(inRange(0xE40, 0xE44)), inRange(0xE01, 0xE2E),
                                     maybe(oneOf({0xE31, 0xE34, 0xE35, 0xE36, 0xE37, 0xE38, 0xE39})),
                                     maybe(inRange(0xE48, 0xE4B)), maybe(oneOf({0xE32, 0xE30, 0xE33}))});
    const Pick thai = [thaiSyllable](QRandomGenerator &r) {
        return r.bounded(8) ? thaiWords[r.bounded(int(thaiWords.size()))] : thaiSyllable(r);
    };
    const Pick lao =
        chain({maybe(inRange(0xEC0, 0xEC4)),
               oneOf({0xE81, 0xE82, 0xE84, 0xE87, 0xE88, 0xE8A, 0xE8D, 0xE94, 0xE95, 0xE96, 0xE97, 0xE99, 0xE9A, 0xE9B,
                      0xE9C, 0xE9D, 0xE9E, 0xE9F, 0xEA1, 0xEA2, 0xEA3, 0xEA5, 0xEA7, 0xEAA, 0xEAB, 0xEAD, 0xEAE}),
               maybe(oneOf({0xEB1, 0xEB4, 0xEB5, 0xEB6, 0xEB7, 0xEB8, 0xEB9})), maybe(inRange(0xEC8, 0xECB)),
               maybe(oneOf({0xEB2, 0xEB0}))});
    const Pick khmer = chain({inRange(0x1780, 0x17A2), maybe(chain({oneOf({0x17D2}), inRange(0x1780, 0x17A2)})),
                              maybe(inRange(0x17B6, 0x17C5)), maybe(oneOf({0x17C6, 0x17C7}))});
    const Pick myanmar =
        chain({inRange(0x1000, 0x1021), maybe(inRange(0x103B, 0x103E)), maybe(inRange(0x102B, 0x1032)),
               maybe(chain({inRange(0x1000, 0x1021), oneOf({0x103A})})), maybe(oneOf({0x1037, 0x1038}))});
    return {{"Thai", thai},
            {"Lao", lao},
            {"Khmer", khmer},
            {"Myanmar", myanmar},
            {"Thai, Lao, Khmer, Myanmar mixed", anyOf({thai, lao, khmer, myanmar})}};
}

// Texts of a dictionary script: one run without blanks, runs of every order of length between ordinary words, or
// sentences (runs of tens to a few thousand characters between blanks, as the script is written).
QString generateScript(const Script &c, QRandomGenerator &r)
{
    static const qsizetype lengths[] = {200, 2'000, 20'000, 100'000, Longest};
    const qsizetype length = lengths[r.bounded(5)];
    QString s;
    const auto run = [&](qsizetype n) {
        for (const qsizetype end = std::min(length, s.size() + n); s.size() < end;)
            s += c.syllable(r);
    };
    switch (r.bounded(3)) {
    case 0: // one run
        run(length);
        break;
    case 1: // runs of 10 to 100,000 characters between ordinary words
        while (s.size() < length) {
            s += r.bounded(2) ? QStringLiteral(" ordinary words ") : QStringLiteral(" 中文，");
            int n = 10;
            for (int k = r.bounded(5); k > 0; --k)
                n *= 10;
            run(n / 2 + r.bounded(n));
        }
        break;
    default: // sentences
        while (s.size() < length) {
            run(20 + r.bounded(r.bounded(4) ? 200 : 4000));
            s += r.bounded(8) ? QStringLiteral(" ") : QStringLiteral("\n");
        }
        break;
    }
    return s.left(length);
}

// Texts whose format changes every character or few: characters of one script, each run of 1 to 8 characters in a
// format of its own (colours and underline; bold, italic and sizes; raised and lowered; or every attribute with
// families, past the box's font bound), as RTF. Lengths as above; the runs count up to the text's length.
struct Formatted {
    const char *name;
    Pick letter;
};

std::vector<Formatted> formattedScripts()
{
    return {{"Latin words", anyOf({inRange('a', 'z'), inRange('a', 'z'), inRange('a', 'z'), oneOf({' '})})},
            {"Chinese", anyOf({inRange(0x4E00, 0x9FA5), inRange(0x4E00, 0x9FA5), oneOf({0xFF0C, 0x3002})})},
            {"Arabic", anyOf({inRange(0x627, 0x64A), inRange(0x627, 0x64A), inRange(0x64B, 0x650), oneOf({' '})})},
            {"Devanagari", anyOf({inRange(0x915, 0x939), inRange(0x93E, 0x94C), oneOf({0x94D, ' '})})},
            {"Thai", dictionaryScripts().front().syllable}};
}

QString rtfEscaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\par ");
        else if (c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}')
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(c.unicode() > 32767 ? int(c.unicode()) - 65536 : int(c.unicode()));
    }
    return out;
}

QString generateFormatted(const Formatted &c, QRandomGenerator &r)
{
    static const qsizetype lengths[] = {200, 2'000, 20'000, 100'000, Longest};
    const qsizetype length = lengths[r.bounded(5)];
    static const char *const families[] = {
        "Arial",        "Times New Roman", "SimSun", "Courier New", "WenQuanYi Zen Hei",
        "DejaVu Serif", "No Such Family",  "Tahoma"};
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0{\\fonttbl");
    for (int f = 0; f < 8; ++f)
        out += QStringLiteral("{\\f%1\\fnil %2;}").arg(f).arg(QLatin1String(families[f]));
    out += QStringLiteral("}{\\colortbl;");
    for (int k = 0; k < 16; ++k)
        out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(k * 16).arg(255 - k * 13).arg(k * 37 % 256);
    out += QStringLiteral("}\\f0\\fs24 ");
    const int kind = r.bounded(4); // 0 colours, 1 bold, italic, sizes, 2 raised and lowered, 3 everything
    const int longest = 1 + r.bounded(2) * r.bounded(8); // runs of 1 or 1 to longest characters
    qsizetype n = 0;
    while (n < length) {
        QString words = QStringLiteral("\\plain");
        if (kind == 0 || kind == 3)
            words += QStringLiteral("\\cf%1%2").arg(1 + r.bounded(16)).arg(r.bounded(2) ? "\\ul" : "");
        if (kind == 1 || kind == 3)
            words += QStringLiteral("\\fs%1%2%3")
                         .arg(20 + 4 * r.bounded(6))
                         .arg(r.bounded(2) ? "\\b" : "", r.bounded(2) ? "\\i" : "");
        if (kind == 2 || kind == 3) {
            static const char *const shifts[] = {"\\up6", "\\dn4", "\\super", "\\sub", ""};
            words += QLatin1String(shifts[r.bounded(5)]);
        }
        if (kind == 3)
            words += QStringLiteral("\\f%1").arg(r.bounded(8));
        QString text;
        for (int k = 1 + r.bounded(longest); k > 0 && n + text.size() < length; --k)
            text += c.letter(r);
        n += text.size();
        out += words + u' ' + rtfEscaped(text);
    }
    return out + QStringLiteral("\\par}");
}

// As a writer puts it: paragraph breaks as \par, every other character beyond ASCII as \uN.
QString asRtf(const QString &text)
{
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\f0\\fs24 ") +
           rtfEscaped(RtfFormat::acceptedPlainText(text)) +
           QStringLiteral("\\par}"); // every paragraph ends with \par, the last one too
}

// Processor time of this thread in milliseconds: on a busy machine the clock also counts the time other work
// held the processor.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long residentKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts a new peak of the resident memory at what the process holds now.
void resetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Every character's format as a reader without bounds takes it from RTF: family, size, bold, italic, underline,
// colour and offset.
using CharFormat = std::tuple<QString, qreal, bool, bool, bool, QRgb, int>;
std::vector<CharFormat> formatsOf(const QString &rtf)
{
    QTextDocument doc;
    RtfReader::read(rtf, &doc);
    std::vector<CharFormat> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const qreal size = RtfFormat::pointSize(f, &doc);
            const CharFormat format{RtfFormat::fontFamily(f, &doc),
                                    size,
                                    f.fontWeight() >= QFont::DemiBold,
                                    f.fontItalic(),
                                    f.fontUnderline(),
                                    f.foreground().style() == Qt::NoBrush ? 0 : f.foreground().color().rgb(),
                                    RtfFormat::charOffsetTwips(f, size)};
            out.insert(out.end(), it.fragment().length(), format);
        }
    }
    return out;
}

struct FuzzClass {
    QString name;
    std::function<QString(QRandomGenerator &)> make; // plain text, or RTF for a formatted class
    bool formatted = false;
};

std::vector<FuzzClass> fuzzClasses()
{
    std::vector<FuzzClass> out;
    for (const UnicodeClass &c : classes())
        out.push_back({QLatin1String(c.name), [c](QRandomGenerator &r) { return generate(c, r); }});
    for (const Script &c : dictionaryScripts()) {
        out.push_back({QStringLiteral("dictionary script: %1").arg(QLatin1String(c.name)),
                       [c](QRandomGenerator &r) { return generateScript(c, r); }});
    }
    for (const Formatted &c : formattedScripts()) {
        out.push_back({QStringLiteral("formats every few: %1").arg(QLatin1String(c.name)),
                       [c](QRandomGenerator &r) { return generateFormatted(c, r); }, true});
    }
    return out;
}

// The paths a text is shown through: a display box or an editing box, set as plain text or as RTF.
enum Path { DisplayPlain, DisplayRtf, EditingPlain, EditingRtf };
const char *const PathNames[] = {"display box, plain text", "display box, RTF", "editing box, plain text",
                                 "editing box, RTF"};
bool isRtf(Path p)
{
    return p == DisplayRtf || p == EditingRtf;
}

struct Outcome {
    double ms;  // by the clock
    double cpu; // processor time
    double mb;
    double slice; // processor time of the longest slice after the showing
    QString problem;
};

// `input`: plain text, or RTF when `formatted`.
Outcome show(const QString &input, bool formatted, Path path)
{
    resetPeak();
    RichTextBox box;
    box.setDisplayMode(path == DisplayPlain || path == DisplayRtf);
    box.resize(420, 472);
    box.show();
    const QString rtf = formatted ? input : isRtf(path) ? asRtf(input) : QString();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    if (isRtf(path))
        box.setTextRtf(rtf);
    else
        box.setText(input);
    box.document()->documentLayout()->documentSize();
    box.grab();
    Outcome o{t.nsecsElapsed() / 1e6, cpuMs() - cpu, 0, 0, QString()};
    // The rest, as the event loop reads and lays it out.
    const auto layoutDone = [&box] {
        const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
        return !layout || layout->complete();
    };
    while (box.readingRest() || !layoutDone()) {
        const double before = cpuMs();
        QCoreApplication::processEvents();
        o.slice = std::max(o.slice, cpuMs() - before);
    }
    box.grab();
    o.mb = residentKb("VmHWM:") / 1024.0;
    // What the box gives back: the text less what no path takes, paragraph breaks as CR LF.
    QString expected;
    if (formatted) {
        expected = rtfToPlainText(rtf);
    } else {
        expected = RtfFormat::acceptedPlainText(input);
        expected.replace(u'\n', QLatin1String("\r\n"));
        expected.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    }
    const auto differs = [&expected](const QString &got, const char *what) {
        qsizetype i = 0;
        while (i < got.size() && i < expected.size() && got[i] == expected[i])
            ++i;
        const auto around = [i](const QString &t) {
            QString out;
            for (qsizetype k = std::max<qsizetype>(0, i - 2); k < std::min(t.size(), i + 3); ++k)
                out += QStringLiteral(" U+%1").arg(t[k].unicode(), 4, 16, QLatin1Char('0'));
            return out;
        };
        return QStringLiteral("%1 differs at %2 (given%3, got%4)")
            .arg(QLatin1String(what))
            .arg(i)
            .arg(around(expected), around(got));
    };
    const QString written = box.textRtf();
    if (box.text() != expected) {
        o.problem = differs(box.text(), "the plain text");
    } else if (rtfToPlainText(written) != expected) {
        o.problem = differs(rtfToPlainText(written), "the RTF written");
    } else if (formatted) {
        const std::vector<CharFormat> given = formatsOf(rtf);
        const std::vector<CharFormat> got = formatsOf(written);
        const auto at = std::mismatch(given.begin(), given.end(), got.begin(), got.end());
        if (at.first != given.end() || at.second != got.end())
            o.problem =
                QStringLiteral("the RTF written differs in the format of character %1").arg(at.first - given.begin());
    }
    if (!o.problem.isEmpty())
        return o;
    if (o.cpu > BoundMs)
        o.problem = QStringLiteral("slower than 0.5 s");
    else if (o.slice > BoundMs)
        o.problem = QStringLiteral("a slice slower than 0.5 s");
    else if (o.mb > BoundMb)
        o.problem = QStringLiteral("above 150 MB");
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    const std::vector<FuzzClass> all = fuzzClasses();
    if (argc == 5 && QByteArray(argv[1]) == "--one") { // class index, input seed, path
        const FuzzClass &c = all.at(size_t(atoi(argv[2])));
        QRandomGenerator r(quint32(atoi(argv[3])));
        const QString input = c.make(r);
        if (qEnvironmentVariableIsSet("FUZZ_DUMP")) {
            QFile dump(qEnvironmentVariable("FUZZ_DUMP"));
            if (dump.open(QIODevice::WriteOnly))
                dump.write(input.toUtf8());
        }
        const Path path = Path(std::clamp(atoi(argv[4]), 0, 3));
        const Outcome o = show(input, c.formatted, path);
        std::printf(
            "%s, %s: %lld characters of input: %.1f ms (processor %.1f ms), %.0f MB, longest slice %.1f ms %s\n",
            qPrintable(c.name), PathNames[path], static_cast<long long>(input.size()), o.ms, o.cpu, o.mb, o.slice,
            qPrintable(o.problem));
        return 0;
    }
    const int perClass = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const quint32 seed = argc > 2 ? quint32(atoi(argv[2])) : 1;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::printf(
        "%d inputs per class, seed %u, each shown in a display box and an editing box, as plain text and as RTF "
        "(a formatted one as RTF); bounds %.0f ms, %.0f MB\n",
        perClass, seed, BoundMs, BoundMb);
    std::printf("%-40s %9s %11s %11s %10s %9s\n", "class", "showings", "slowest", "slice", "peak", "problems");
    std::printf("(slowest: processor time of one showing; slice: of the longest slice after one)\n");
    int total = 0;
    int problems = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        if (!all[k].name.startsWith(only))
            continue;
        double slowest = 0;
        double longestSlice = 0;
        double peak = 0;
        int found = 0;
        int showings = 0;
        for (int i = 0; i < perClass; ++i) {
            const quint32 inputSeed = seed * 100'003u + quint32(k) * 1'009u + quint32(i);
            QRandomGenerator r(inputSeed);
            const QString input = all[k].make(r);
            for (const Path path : {DisplayPlain, DisplayRtf, EditingPlain, EditingRtf}) {
                if (all[k].formatted && !isRtf(path))
                    continue;
                const Outcome o = show(input, all[k].formatted, path);
                ++showings;
                slowest = std::max(slowest, o.cpu);
                longestSlice = std::max(longestSlice, o.slice);
                peak = std::max(peak, o.mb);
                if (!o.problem.isEmpty()) {
                    ++found;
                    std::printf("  %s: %lld characters of input, input seed %u, %s: %s (%.1f ms, processor %.1f ms, "
                                "%.0f MB)\n",
                                qPrintable(all[k].name), static_cast<long long>(input.size()), inputSeed,
                                PathNames[path], qPrintable(o.problem), o.ms, o.cpu, o.mb);
                }
            }
        }
        total += showings;
        problems += found;
        std::printf("%-40s %9d %8.1f ms %8.1f ms %7.0f MB %9d\n", qPrintable(all[k].name), showings, slowest,
                    longestSlice, peak, found);
        std::fflush(stdout);
    }
    std::printf("%d showings, %d outside a bound or promise\n", total, problems);
    return problems == 0 ? 0 : 1;
}
