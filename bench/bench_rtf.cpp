// Reading a large RTF document against Qt's own HTML import of the same content, in the same run.
//
//   bench_rtf [megabytes of RTF, default 2] [repetitions, default 5]
//
// The RTF is written the way a Chinese Windows rich-text control writes it (\ansicpg936, GBK bytes in \'hh
// escapes, \fcharset134 font names, \up/\dn offsets); the HTML carries the same text and formats.
#include "widgets/RtfFormat.h"
#include "widgets/RtfReader.h"
#include "widgets/RtfWriter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
    return 0;
}
