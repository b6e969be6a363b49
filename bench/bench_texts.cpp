// Question texts that are hard to show: a letter with many combining marks, blanks that offer no break, a long
// token (a URL, a long number) among ordinary words.
//
//   bench_texts
//
// Every text is shown in a child process of its own, in a box 420 pixels wide as a question window shows it (read
// only), and again in an editing box of the same width, where one more character is then typed at its end. A row
// gives the time from setting the text until the box has laid out its first screen and painted (the rest follows
// on the event loop, and is laid out before the lines are counted), the time the typed character took, the peak of the
// child's resident memory (VmHWM, which also holds what Qt itself takes: the first row shows that for a short text),
// the lines laid out and the ordinary words (up to 128 characters between break opportunities) broken across lines. The
// bounds are 0.5 s and 150 MB. "processor" is the processor time of the showing, which on an idle machine is what the
// clock shows; on a busy one the clock also counts other work. Below each row, "Qt's own layout": the same characters
// set as plain text in a read-only QTextEdit 420 pixels wide (Qt's document layout, which wraps at word boundaries and
// never breaks a grapheme cluster), as the box showed such texts before it had a layout of its own; given at most 60 s.
#include "widgets/richtext/RichTextBox.h"
#include "widgets/richtext/RichTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTextLayout>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Case {
    const char *name;
    QString text;
    bool rtf;
};

// RTF as the editor writes it: paragraph breaks as \par, characters beyond ASCII as \uN.
QString asRtf(const QString &text)
{
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\f0\\fs24 ");
    for (QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\par ");
        else if (c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}')
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(c.unicode() > 32767 ? int(c.unicode()) - 65536 : int(c.unicode()));
    }
    return out + u'}';
}

std::vector<Case> cases()
{
    if (qEnvironmentVariableIsSet("BENCH_TEXT_FILE")) { // one text of a file (UTF-8), as plain text and as RTF
        QFile f(qEnvironmentVariable("BENCH_TEXT_FILE"));
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        return {{"the file, plain text", text, false}, {"the file, RTF", text, true}};
    }
    const QString words = QStringLiteral("This is a rather ordinary sentence. ").repeated(8);
    std::vector<Case> out;
    out.push_back({"a short text (what Qt itself takes)", words, true});
    for (const int n : {20'000, 100'000, 262'000})
        out.push_back({"letter + U+0301 combining marks", u'a' + QString(n, QChar(0x301)), true});
    for (const int n : {50'000, 100'000, 200'000})
        out.push_back(
            {"abc + U+2007 figure spaces + \" x\"", QStringLiteral("abc") + QString(n, QChar(0x2007)) + " x", true});
    out.push_back(
        {"abc + U+00A0 no-break spaces + \" x\"", QStringLiteral("abc") + QString(200'000, QChar(0xA0)) + " x", true});
    out.push_back({"abc + U+202F narrow no-break + \" x\"",
                   QStringLiteral("abc") + QString(200'000, QChar(0x202F)) + " x", true});
    out.push_back({"words + 200-character URL + words",
                   words + QStringLiteral("https://example.com/") + QString(180, u'q') + u' ' + words, true});
    for (const int n : {20'000, 262'144})
        out.push_back({"words + one long number + words", words + QString(n, u'7') + u' ' + words, true});
    out.push_back(
        {"words + one long number + words, plain text", words + QString(262'144, u'7') + u' ' + words, false});
    struct Many {
        const char *line, *plain, *rtf;
    };
    for (const Many &m :
         {Many{"\n", "empty paragraphs, plain text", "empty paragraphs, RTF"},
          Many{"a\n", "\"a\" paragraphs, plain text", "\"a\" paragraphs, RTF"},
          Many{"\n\nab\n", "empty and \"ab\" paragraphs, plain text", "empty and \"ab\" paragraphs, RTF"}}) {
        const QString text = QString::fromLatin1(m.line).repeated(262'142 / qsizetype(qstrlen(m.line)));
        out.push_back({m.plain, text, false});
        out.push_back({m.rtf, text, true});
    }
    return out;
}

// Processor time of this thread in milliseconds: on a busy machine the clock also counts the time other work
// held the processor.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The break opportunities of a text: at[i] when a line may end before character i.
std::vector<bool> breakOpportunities(const QString &t)
{
    std::vector<bool> at(size_t(t.size()) + 1);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, t);
    for (qsizetype i = breaks.toNextBoundary(); i >= 0; i = breaks.toNextBoundary())
        at[size_t(i)] = true;
    at[0] = true;
    return at;
}

// Lines, and positions where a line ends inside a word of at most 128 characters (blanks after it not counted).
std::pair<int, int> linesAndBrokenWords(const QTextDocument *doc)
{
    int lines = 0;
    int broken = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const std::vector<bool> at = breakOpportunities(t);
        const QTextLayout *tl = b.layout();
        lines += tl->lineCount();
        for (int i = 0; i + 1 < tl->lineCount(); ++i) {
            const int end = tl->lineAt(i).textStart() + tl->lineAt(i).textLength();
            if (at[size_t(end)])
                continue;
            int before = end;
            while (!at[size_t(before)] && end - before <= 128)
                --before;
            int after = end;
            while (!at[size_t(after)] && after - before <= 128 + 1)
                ++after;
            while (after > before && t[after - 1].isSpace())
                --after;
            if (end < after && after - before <= 128)
                ++broken;
        }
    }
    return {lines, broken};
}

int showOne(int index)
{
    const Case c = cases().at(size_t(index));
    const QString given = c.rtf ? asRtf(c.text) : c.text;
    auto set = [&](RichTextBox &box) {
        if (c.rtf)
            box.setTextRtf(given);
        else
            box.setText(given);
    };
    QElapsedTimer t;
    RichTextBox shown;
    shown.setDisplayMode(true);
    shown.resize(420, 472);
    shown.show();
    t.start();
    const double cpu = cpuMs();
    set(shown);
    shown.document()->documentLayout()->documentSize();
    shown.grab();
    const double showMs = t.nsecsElapsed() / 1e6;
    const double showCpu = cpuMs() - cpu;
    // The rest of the text, as the event loop lays it out, before its lines are counted.
    const auto *layout = qobject_cast<const RichTextLayout *>(shown.document()->documentLayout());
    while (layout && !layout->complete())
        QCoreApplication::processEvents();
    const auto [lines, broken] = linesAndBrokenWords(shown.document());

    RichTextBox editor;
    editor.resize(420, 472);
    editor.show();
    t.start();
    set(editor);
    editor.document()->documentLayout()->documentSize();
    editor.grab();
    const double editMs = t.nsecsElapsed() / 1e6;
    editor.moveCursor(QTextCursor::End);
    t.start();
    QTest::keyClick(&editor, Qt::Key_Z);
    editor.document()->documentLayout()->documentSize();
    editor.grab();
    const double typeMs = t.nsecsElapsed() / 1e6;
    std::printf("%9.1f ms %9.1f ms %9.1f ms %9.1f ms %7.0f MB %7d %7d\n", showMs, showCpu, editMs, typeMs,
                peakKb() / 1024.0, lines, broken);
    return 0;
}

// The same characters in Qt's own layout: a read-only QTextEdit showing them as plain text.
int showInQt(int index)
{
    const Case c = cases().at(size_t(index));
    QTextEdit shown;
    shown.setReadOnly(true);
    shown.resize(420, 472);
    shown.show();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    shown.setPlainText(c.text);
    shown.document()->documentLayout()->documentSize();
    shown.grab();
    const double showMs = t.nsecsElapsed() / 1e6;
    const double showCpu = cpuMs() - cpu;
    const auto [lines, broken] = linesAndBrokenWords(shown.document());
    std::printf("%9.1f ms %9.1f ms %12s %12s %7.0f MB %7d %7d\n", showMs, showCpu, "", "", peakKb() / 1024.0, lines,
                broken);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    if (argc == 3 && QByteArray(argv[1]) == "--case")
        return showOne(atoi(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "--qt")
        return showInQt(atoi(argv[2]));
    std::printf("%-44s %8s %12s %12s %12s %12s %10s %7s %7s\n", "text", "chars", "shown", "processor", "in editor",
                "typed", "peak", "lines", "broken");
    const std::vector<Case> all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), QString::number(i)});
        if (!child.waitForFinished(600'000)) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray line = child.readAllStandardOutput().trimmed();
        std::printf("%-44s %8lld   %s\n", all[i].name, static_cast<long long>(all[i].text.size()),
                    line.isEmpty() ? "did not finish within 10 minutes" : line.constData());
        QProcess qt;
        qt.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qt"), QString::number(i)});
        if (!qt.waitForFinished(60'000)) {
            qt.kill();
            qt.waitForFinished();
        }
        const QByteArray before = qt.readAllStandardOutput().trimmed();
        std::printf("%-44s %8s   %s\n", "  Qt's own layout", "",
                    before.isEmpty() ? "did not finish within 60 s" : before.constData());
        std::fflush(stdout);
    }
    return 0;
}
