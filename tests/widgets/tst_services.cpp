/*
 * Tests the service seams. IPv4 and IPv6 route tables are parsed to decide whether a usable
 * default route exists. The scripted prompter double records every box it shows, a PDF window
 * printer writes a file, and Windows-style file filters are converted to Qt's form. Route tables
 * are given as byte arrays in the kernel's /proc/net/route and ipv6_route layout, so no network is
 * touched. cleanup runs after every test function and restores the real services, so a double
 * installed by one case never reaches the next.
 */
#include "widgets/parts/OnlineProbeReal.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/ServiceDoubles.h"
#include "widgets/parts/Services.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
// The header line of the IPv4 table, which the parser must skip.
const QByteArray RouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT          \n";

// Builds one IPv6 route line: destination, prefix length, a zero source with length 00, a fixed
// next hop, metric, reference and use counts, flags and interface, all in hex.
QByteArray v6(const char *dest, const char *len, const char *flags, const char *iface)
{
    return QByteArray(dest) + ' ' + len + " 00000000000000000000000000000000 00 fe800000000000000000000000000001 " +
           "00000400 00000001 00000000 " + flags + "     " + iface + '\n';
}
// Thirty-two zero hex digits, the destination :: that a default route has with length 00.
const char *const Zero32 = "00000000000000000000000000000000";
} // namespace

class TestServices : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Services::resetToReal(); }

    // Connected means a route to the outside, not merely an interface that is up.
    void ipv4RouteTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("online");
        // Flags 0003 combine up (1) and gateway (2); destination 00000000 with mask 00000000 is
        // the default route.
        QTest::newRow("default route up")
            << RouteHeader + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
            << true;
        // The last line has no trailing newline and must still be parsed.
        QTest::newRow("default route after others")
            << RouteHeader + "wlan0\t0010A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                             "wlan0\t00000000\t0110A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0"
            << true;
        QTest::newRow("only loopback") << RouteHeader + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
                                       << false;
        // A default route on lo does not count.
        QTest::newRow("default over loopback")
            << RouteHeader + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
            << false;
        QTest::newRow("no default route")
            << RouteHeader + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
            << false;
        // Flags 0002 lack the up bit.
        QTest::newRow("default route down")
            << RouteHeader + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
            << false;
        // Flags 0201 carry 0x200, the reject flag, on interface *.
        QTest::newRow("unreachable default route")
            << RouteHeader + "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
            << false;
        QTest::newRow("header only") << RouteHeader << false;
        QTest::newRow("unreadable") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\n\n  \t\nxx yy\n") << false;
    }
    void ipv4RouteTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, online);
        QCOMPARE(RealOnlineProbe::hasDefaultRouteV4(table), online);
    }

    void ipv6RouteTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("online");
        const QByteArray linkLocal = v6("fe800000000000000000000000000000", "40", "00000001", "eth0");
        const QByteArray loopback = v6("00000000000000000000000000000001", "80", "80200001", "lo");
        // The kernel keeps an unreachable default route on lo when there is no real one.
        const QByteArray unreachable = v6(Zero32, "00", "00200200", "lo");
        QTest::newRow("default route up") << v6(Zero32, "00", "00000003", "eth0") + linkLocal + loopback << true;
        QTest::newRow("only loopback") << loopback + unreachable << false;
        QTest::newRow("no default route") << linkLocal + loopback + unreachable << false;
        // 00200201 carries the same 0x200 bit as the IPv4 reject row and must not count.
        QTest::newRow("rejecting default route") << v6(Zero32, "00", "00200201", "eth0") << false;
        QTest::newRow("default route down") << v6(Zero32, "00", "00000002", "eth0") << false;
        // Length 40 is hex for 64, so this :: route is not ::/0.
        QTest::newRow("prefix ::/0 needs length 0") << v6(Zero32, "40", "00000003", "eth0") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void ipv6RouteTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, online);
        QCOMPARE(RealOnlineProbe::hasDefaultRouteV6(table), online);
    }

    // ScriptedPrompter hands out its answers in order and records each box in shown; once the
    // answers run out, ask returns the box's default button.
    void scriptedPrompterAnswersAndRecords()
    {
        ScriptedPrompter p;
        p.answers = {PromptAnswer::No, PromptAnswer::Yes};
        // The scripted No wins over the default Yes.
        QVERIFY(!p.ask(nullptr, QStringLiteral("确实要清空数据库中的当前图片吗？ ")));
        QVERIFY(p.ask(nullptr, QStringLiteral("请确认"), QStringLiteral("真的要交卷吗？")));
        // With the script used up every box takes its default button.
        QVERIFY(!p.ask(nullptr, QStringLiteral("第三问"), QString(), PromptAnswer::No));
        QVERIFY(p.ask(nullptr, QStringLiteral("第四问")));
        p.inform(nullptr, QStringLiteral("图片文件不要大于300K"), QStringLiteral("图片说明"));

        // Four asks and one inform make five records.
        QCOMPARE(p.shown.size(), 5);
        QCOMPARE(p.shown[0].text, QStringLiteral("确实要清空数据库中的当前图片吗？ "));
        QCOMPARE(p.shown[0].title, QStringLiteral("Xelorin")); // no title: the program's title
        QCOMPARE(p.shown[0].buttons, PromptButtons::YesNo);
        QCOMPARE(p.shown[0].defaultButton, PromptAnswer::Yes);
        // With two strings the second is the title.
        QCOMPARE(p.shown[1].title, QStringLiteral("真的要交卷吗？"));
        QCOMPARE(p.shown[2].defaultButton, PromptAnswer::No);
        QCOMPARE(p.shown[4].buttons, PromptButtons::Ok);
        QCOMPARE(p.shown[4].title, QStringLiteral("图片说明"));
        QCOMPARE(p.lastText(), QStringLiteral("图片文件不要大于300K"));
        // Both scripted answers were used.
        QVERIFY(p.answers.isEmpty());
        p.clear();
        QVERIFY(p.shown.isEmpty());
        QVERIFY(p.lastText().isEmpty());
    }

    // Prints a window holding one label into a temporary PDF, and checks for the header, the end
    // marker and more than 500 bytes.
    void pdfPrinterWritesPdf()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("考试成绩：98 分")));
        window.resize(640, 480);

        PdfWindowPrinter printer(dir.filePath("window.pdf"));
        // cleanup restores the real printer after this test.
        Services::setWindowPrinter(&printer);
        QCOMPARE(Services::windowPrinter().print(&window), PrintResult::Printed);
        QCOMPARE(printer.printed, 1);
        QFile pdf(printer.pdfPath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.contains("%%EOF"));
        QVERIFY(bytes.size() > 500);

        // A PDF that cannot be written is no print.
        PdfWindowPrinter nowhere(dir.filePath("missing-folder/window.pdf"));
        QCOMPARE(nowhere.print(&window), PrintResult::Failed);
        QCOMPARE(nowhere.printed, 0);
    }

    // Windows filters alternate description|patterns and separate patterns with ;. Qt's form puts
    // the patterns in parentheses, separated by spaces, and joins entries with ;;.
    void windowsFileFilterInQtForm_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("the editor's picture filter")
            << QStringLiteral("图片文件( .jpg .swf .png .gif)|*.jpg;*.swf;*.png;*.gif")
            << QStringLiteral("图片文件( .jpg .swf .png .gif) (*.jpg *.swf *.png *.gif)");
        QTest::newRow("two entries") << QStringLiteral("RTF|*.rtf|所有文件|*.*")
                                     << QStringLiteral("RTF (*.rtf);;所有文件 (*.*)");
        // A filter already in Qt's form comes back unchanged.
        QTest::newRow("already Qt's form")
            << QStringLiteral("Images (*.png *.jpg);;All (*)") << QStringLiteral("Images (*.png *.jpg);;All (*)");
        QTest::newRow("empty") << QString() << QString();
    }
    void windowsFileFilterInQtForm()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(Services::qtFileFilter(filter), qt);
    }

    // A double installed stays in use until it is removed; removing it brings back the real one.
    void doublesReplaceTheRealSeams()
    {
        // Three doubles are installed and used once each, then removed two ways:
        // setUrlOpener(nullptr) for one seam and resetToReal for all.
        RecordingUrlOpener opener;
        FakeClock clock;
        FakeOnlineProbe probe;
        probe.online = false;
        Services::setUrlOpener(&opener);
        Services::setClock(&clock);
        Services::setOnlineProbe(&probe);
        QVERIFY(Services::urlOpener().open(QStringLiteral("https://example.org/")));
        QCOMPARE(opener.opened, QStringList{QStringLiteral("https://example.org/")});
        // FakeClock reports its current field.
        QCOMPARE(Services::clock().now(), clock.current);
        QVERIFY(!Services::onlineProbe().isOnline());
        // The probe counts calls, so one isOnline gives 1.
        QCOMPARE(probe.calls, 1);

        Services::setUrlOpener(nullptr);
        // Passing nullptr brings back another opener rather than leaving none.
        QVERIFY(&Services::urlOpener() != &opener);
        Services::resetToReal();
        QVERIFY(&Services::clock() != &clock);
        QVERIFY(&Services::onlineProbe() != &probe);
    }
};

QTEST_MAIN(TestServices)
#include "tst_services.moc"
