// Generated question texts over the Unicode classes that are hard to lay out, each shown in a rich-text box 420
// pixels wide (read only, as a question window shows it) through the box's two paths: set as plain text and set as
// RTF. Each showing is held to the bounds of a stored question (0.5 s from setting the text until the box has laid
// out its first screen and painted; 150 MB of resident memory until the whole text is laid out), and to what the
// box promises: the plain text it gives back and the RTF it writes hold what it was given (less the characters no
// path takes). The rest of a long text is laid out in slices on the event loop: the longest one is shown too, and
// held to the same 0.5 s.
//
//   bench_textfuzz [inputs per class, default 30] [seed, default 1]
//
// A line per class gives the inputs run, the slowest showing and the highest peak; every input outside a bound or
// promise is printed with its class, length and seed, so that it can be made again (--one class seed rtf). Times
// are processor times of the showing thread, which on an idle machine are what the clock shows; on a busy one the
// clock also counts other work.
#include "widgets/RichTextBox.h"
#include "widgets/RichTextLayout.h"
#include "widgets/RtfFormat.h"
#include "widgets/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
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

// As a writer puts it: paragraph breaks as \par, every other character beyond ASCII as \uN.
QString asRtf(const QString &text)
{
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\f0\\fs24 ");
    for (QChar c : RtfFormat::acceptedPlainText(text)) {
        if (c == u'\n')
            out += QStringLiteral("\\par ");
        else if (c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}')
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(c.unicode() > 32767 ? int(c.unicode()) - 65536 : int(c.unicode()));
    }
    return out + QStringLiteral("\\par}"); // every paragraph ends with \par, the last one too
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

struct Outcome {
    double ms;  // by the clock
    double cpu; // processor time
    double mb;
    double slice; // processor time of the longest slice after the showing
    QString problem;
};

Outcome show(const QString &text, bool rtf)
{
    resetPeak();
    RichTextBox box;
    box.setDisplayMode(true);
    box.resize(420, 472);
    box.show();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    if (rtf)
        box.setTextRtf(asRtf(text));
    else
        box.setText(text);
    box.document()->documentLayout()->documentSize();
    box.grab();
    Outcome o{t.nsecsElapsed() / 1e6, cpuMs() - cpu, 0, 0, QString()};
    // The rest, as the event loop lays it out.
    const auto *layout = qobject_cast<const RichTextLayout *>(box.document()->documentLayout());
    while (layout && !layout->complete()) {
        const double before = cpuMs();
        QCoreApplication::processEvents();
        o.slice = std::max(o.slice, cpuMs() - before);
    }
    box.grab();
    o.mb = residentKb("VmHWM:") / 1024.0;
    // What the box gives back: the text less what no path takes, paragraph breaks as CR LF.
    QString expected = RtfFormat::acceptedPlainText(text);
    expected.replace(u'\n', QLatin1String("\r\n"));
    expected.replace(QChar::LineSeparator, QLatin1String("\r\n"));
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
    if (box.text() != expected)
        o.problem = differs(box.text(), "the plain text");
    else if (rtfToPlainText(box.textRtf()) != expected)
        o.problem = differs(rtfToPlainText(box.textRtf()), "the RTF written");
    else if (o.cpu > BoundMs)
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
    if (argc == 5 && QByteArray(argv[1]) == "--one") { // class index, input seed, 0 plain / 1 RTF
        QRandomGenerator r(quint32(atoi(argv[3])));
        const QString text = generate(classes().at(size_t(atoi(argv[2]))), r);
        if (qEnvironmentVariableIsSet("FUZZ_DUMP")) {
            QFile dump(qEnvironmentVariable("FUZZ_DUMP"));
            if (dump.open(QIODevice::WriteOnly))
                dump.write(text.toUtf8());
        }
        const Outcome o = show(text, atoi(argv[4]) != 0);
        std::printf("%lld characters: %.1f ms (processor %.1f ms), %.0f MB, longest slice %.1f ms %s\n",
                    static_cast<long long>(text.size()), o.ms, o.cpu, o.mb, o.slice, qPrintable(o.problem));
        return 0;
    }
    const int perClass = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const quint32 seed = argc > 2 ? quint32(atoi(argv[2])) : 1;
    std::printf("%d inputs per class, seed %u, each shown as plain text and as RTF; bounds %.0f ms, %.0f MB\n",
                perClass, seed, BoundMs, BoundMb);
    std::printf("%-30s %7s %11s %11s %10s %9s\n", "class", "inputs", "slowest", "slice", "peak", "problems");
    std::printf("(slowest: processor time of one showing; slice: of the longest slice after one)\n");
    int total = 0;
    int problems = 0;
    const std::vector<UnicodeClass> all = classes();
    for (size_t k = 0; k < all.size(); ++k) {
        double slowest = 0;
        double longestSlice = 0;
        double peak = 0;
        int found = 0;
        for (int i = 0; i < perClass; ++i) {
            const quint32 inputSeed = seed * 100'003u + quint32(k) * 1'009u + quint32(i);
            QRandomGenerator r(inputSeed);
            const QString text = generate(all[k], r);
            for (const bool rtf : {false, true}) {
                const Outcome o = show(text, rtf);
                ++total;
                slowest = std::max(slowest, o.cpu);
                longestSlice = std::max(longestSlice, o.slice);
                peak = std::max(peak, o.mb);
                if (!o.problem.isEmpty()) {
                    ++found;
                    std::printf("  %s: %lld characters, input seed %u, %s: %s (%.1f ms, processor %.1f ms, %.0f MB)\n",
                                all[k].name, static_cast<long long>(text.size()), inputSeed, rtf ? "RTF" : "plain text",
                                qPrintable(o.problem), o.ms, o.cpu, o.mb);
                }
            }
        }
        problems += found;
        std::printf("%-30s %7d %8.1f ms %8.1f ms %7.0f MB %9d\n", all[k].name, perClass * 2, slowest, longestSlice,
                    peak, found);
        std::fflush(stdout);
    }
    std::printf("%d showings, %d outside a bound or promise\n", total, problems);
    return problems == 0 ? 0 : 1;
}
