// Reading a large RTF document against Qt's own HTML import of the same content, in the same run; then
// showing texts with huge font sizes in a question's rich-text box.
//
//   bench_rtf [megabytes of RTF, default 2] [repetitions, default 5]
//
// The RTF is written the way a Chinese Windows rich-text control writes it (\ansicpg936, GBK bytes in \'hh
// escapes, \fcharset134 font names, \up/\dn offsets); the HTML carries the same text and formats.
//
// The huge-size texts, one long word and a text of many fonts are shown in a display box as wide as a question
// and in an editing box as narrow as an option (10320 and 3250 twips); the time runs from setting the text
// until the box has laid out the whole text and painted.
#include "widgets/richtext/RichTextBox.h"
#include "widgets/richtext/RtfFormat.h"
#include "widgets/richtext/RtfReader.h"
#include "widgets/richtext/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray gbkEscaped(const QString &text)
{
    static QStringEncoder enc("GBK");
    const QByteArray bytes = enc.encode(text);
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() * 4);
    for (char b : bytes) {
        const uchar u = uchar(b);
        if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

struct Documents {
    QByteArray rtf;
    QString html;
};

Documents build(qsizetype targetBytes)
{
    const QStringList sentences = {
        QStringLiteral("下列关于化学反应速率的说法中，正确的是"),
        QStringLiteral("在标准状况下，二氧化碳的摩尔体积约为"),
        QStringLiteral("某学生用托盘天平称量药品时，若指针偏向左边"),
        QStringLiteral("根据欧姆定律，导体两端的电压一定时，电流与电阻成反比"),
        QStringLiteral("函数的定义域是使解析式有意义的自变量的取值集合"),
    };
    Documents d;
    d.rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 " +
            gbkEscaped(QStringLiteral("宋体")) +
            ";}{\\f1\\fnil\\fcharset0 Times New Roman;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0"
            "\\blue255;}\r\n\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs36 ";
    d.html = QStringLiteral("<html><body>");
    int n = 0;
    while (d.rtf.size() < targetBytes) {
        const QString &s = sentences[n % sentences.size()];
        const QString number = QString::number(n);
        // RTF: Chinese text, a bold red mark, a formula with a superscript and a subscript, an italic word.
        d.rtf += "\\f0\\fs36 " + gbkEscaped(s) + "\\cf1\\b " + gbkEscaped(QStringLiteral("（　）")) +
                 "\\cf0\\b0\\f1  x\\up9\\fs22 2\\up0\\fs36 +H\\dn6\\fs22 2\\dn0\\fs36 O \\i item" + number.toLatin1() +
                 "\\i0\\f0 " + gbkEscaped(QStringLiteral("。答案")) + "\\cf2\\ul A\\ulnone\\cf0\\par\r\n";
        d.html += QStringLiteral(
                      "<p style=\"white-space:pre-wrap\"><span style=\"font-family:'宋体'; font-size:18pt\">%1</span>"
                      "<span style=\"font-family:'宋体'; font-size:18pt; font-weight:700; "
                      "color:#ff0000\">（　）</span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:18pt\"> x</span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:11pt; "
                      "vertical-align:super\">2</span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:18pt\">+H</span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:11pt; "
                      "vertical-align:sub\">2</span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:18pt\">O </span>"
                      "<span style=\"font-family:'Times New Roman'; font-size:18pt; "
                      "font-style:italic\">item%2</span>"
                      "<span style=\"font-family:'宋体'; font-size:18pt\">。答案</span>"
                      "<span style=\"font-family:'宋体'; font-size:18pt; color:#0000ff; "
                      "text-decoration:underline\">A</span></p>\n")
                      .arg(s, number);
        ++n;
    }
    d.rtf += "}\r\n";
    d.html += QStringLiteral("</body></html>");
    return d;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct HugeText {
    QByteArray name;
    QString rtf;
};

std::vector<HugeText> hugeTexts()
{
    const QString head = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fcharset134 SimSun;}{\\f1 "
                                        "Arial;}}{\\colortbl;\\red200\\green0\\blue0;}");
    QString chinese = head + QStringLiteral("\\f0\\fs3276 ");
    for (int i = 0; i < 3000; ++i)
        chinese += QChar(0x4E00 + i * 7 % 20000);
    QString sizes = head + QStringLiteral("\\f1");
    for (int i = 0; i < 3000; ++i)
        sizes += QStringLiteral("\\fs%1\\cf1 Wq%2\\cf0  ").arg(200 + i).arg(i % 100, 2, 10, QLatin1Char('0'));
    return {{"8 KB, \"W \" 4000 times at 1638 pt",
             head + QStringLiteral("\\f1\\fs3276 ") + QStringLiteral("W ").repeated(4000) + u'}'},
            {"6 KB, 3000 Chinese characters at 1638 pt", chinese + u'}'},
            {"62 KB, 3000 pieces in 3000 sizes", sizes + u'}'}};
}

// Texts that are hard to lay out for other reasons than their sizes: one long word (as RTF and as plain
// text, which takes the box's plain path) and a font table whose every font is used once.
std::vector<HugeText> hardTexts()
{
    std::vector<HugeText> out;
    const QString head = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ");
    for (const int length : {50'000, 100'000, 262'144}) {
        out.push_back({QByteArray::number(length) + " characters in one word, RTF", head + QString(length, u'a') + u'}'});
        out.push_back({QByteArray::number(length) + " characters in one word, plain text", QString(length, u'a')});
    }
    QString fonts = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl");
    QString body;
    for (int i = 0; i < 4096; ++i) {
        fonts += QStringLiteral("{\\f%1 Font Number %1;}").arg(i);
        body += QStringLiteral("\\f%1 w%1 ").arg(i);
    }
    out.push_back({"4096 fonts, each used once", fonts + u'}' + body + u'}'});
    QString sizes = fonts + u'}';
    for (int i = 0; i < 64 * 140; ++i)
        sizes += QStringLiteral("\\f%1\\fs%2 w ").arg(i % 64).arg(4 + i / 64);
    out.push_back({"64 fonts in 140 sizes each", sizes + u'}'});
    QString words = head;
    while (words.size() < 262'144)
        words += QString(256, u'a') + u' ';
    out.push_back({"262,144 characters in words of 256", words + u'}'});
    words = head;
    while (words.size() < 262'144)
        words += QString(128, u'a') + u' ';
    out.push_back({"262,144 characters in words of 128", words + u'}'});
    return out;
}

// Milliseconds from setting the text until the box has laid it out and painted; the laid-out height in pixels.
// A text that is not RTF is set as plain text.
std::pair<double, double> show(const QString &rtf, bool display, int widthTwips)
{
    RichTextBox box;
    box.setDisplayMode(display);
    box.resize(widthTwips / 15, 7080 / 15);
    box.show();
    QElapsedTimer t;
    t.start();
    if (RtfReader::looksLikeRtf(rtf))
        box.setTextRtf(rtf);
    else
        box.setText(rtf);
    const double height = box.document()->documentLayout()->documentSize().height();
    box.grab();
    return {t.nsecsElapsed() / 1e6, height};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    const double megabytes = argc > 1 ? std::max(0.1, atof(argv[1])) : 2.0;
    const int reps = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    const Documents d = build(qsizetype(megabytes * 1024 * 1024));
    std::printf("RTF %.2f MB, HTML %.2f MB (UTF-8), %d repetitions\n", d.rtf.size() / 1048576.0,
                d.html.toUtf8().size() / 1048576.0, reps);

    std::vector<double> rtfTimes, htmlTimes, writeTimes;
    QString rtfPlain, htmlPlain;
    for (int r = 0; r < reps; ++r) {
        QElapsedTimer t;
        {
            QTextDocument doc;
            t.start();
            RtfReader::read(d.rtf, &doc);
            rtfTimes.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            const QByteArray written = RtfWriter::write(&doc);
            writeTimes.push_back(t.nsecsElapsed() / 1e6);
            if (r == 0)
                rtfPlain = doc.toPlainText();
        }
        {
            QTextDocument doc;
            t.start();
            doc.setHtml(d.html);
            htmlTimes.push_back(t.nsecsElapsed() / 1e6);
            if (r == 0)
                htmlPlain = doc.toPlainText();
        }
    }
    if (rtfPlain != htmlPlain) {
        qsizetype i = 0;
        while (i < rtfPlain.size() && i < htmlPlain.size() && rtfPlain[i] == htmlPlain[i])
            ++i;
        std::printf("texts differ at %lld: RTF \"%s\" HTML \"%s\"\n", static_cast<long long>(i),
                    qPrintable(rtfPlain.mid(i, 20)), qPrintable(htmlPlain.mid(i, 20)));
    }
    const double rtfMs = median(rtfTimes);
    const double htmlMs = median(htmlTimes);
    std::printf("same text from both: %s (%lld characters)\n", rtfPlain == htmlPlain ? "yes" : "NO",
                static_cast<long long>(rtfPlain.size()));
    std::printf("RtfReader::read          median %9.1f ms\n", rtfMs);
    std::printf("QTextDocument::setHtml   median %9.1f ms\n", htmlMs);
    std::printf("ratio RTF / HTML               %9.2f\n", rtfMs / htmlMs);
    std::printf("RtfWriter::write         median %9.1f ms\n", median(writeTimes));

    // The first showing pays for a font per size; later ones find them in Qt's font cache.
    std::printf("\nHard texts in a rich-text box (largest size shown %.0f pt), first and median of %d:\n",
                RichTextBox::MaxShownPointSize, reps);
    std::vector<HugeText> texts = hugeTexts();
    for (HugeText &h : hardTexts())
        texts.push_back(std::move(h));
    for (const HugeText &h : texts) {
        std::printf("%s (%lld characters)\n", h.name.constData(), static_cast<long long>(h.rtf.size()));
        for (const bool display : {true, false}) {
            const int width = display ? 10320 : 3250;
            std::vector<double> times;
            double height = 0;
            for (int r = 0; r < reps; ++r) {
                const auto [ms, h2] = show(h.rtf, display, width);
                times.push_back(ms);
                height = h2;
            }
            std::printf("  %-28s %9.1f ms, %9.1f ms, laid out %8.0f px high\n",
                        display ? "display box, question width" : "editing box, option width", times.front(),
                        median(times), height);
        }
    }
    return 0;
}
