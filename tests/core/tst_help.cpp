/*
 * Tests the help window: its fixed captions, what its rich-text box shows for a missing,
 * unreadable, malformed or valid help file, and which addresses its two buttons hand to the URL
 * opener. initTestCase points VdqMain::AppLuJing at a temporary directory, so helpPath() names a
 * file the tests can write and delete without touching an installed copy. Before each test, init
 * deletes that file, empties the recording opener and installs it in Services; cleanup puts the
 * real services back. Each test writes the file before building its FrmHelp and reads the box
 * right after construction, so the box must be filled by the time the constructor returns.
 */
#include "core/FrmHelp.h"
#include "core/Settings.h"
#include "core/VdqMain.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/ServiceDoubles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

class TestHelp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordingUrlOpener m_opener;

    // The path is built by plain concatenation, so AppLuJing must end in a separator; initTestCase
    // adds the trailing slash.
    QString helpPath() const { return VdqMain::AppLuJing + QStringLiteral("帮助文件.RTF"); }
    void writeHelp(const QByteArray &bytes)
    {
        QFile f(helpPath());
        // QVERIFY only leaves this helper on failure, so the test is marked failed but the caller
        // goes on, and a failed open later shows up as the missing-file message.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        VdqMain::AppLuJing = m_dir.path() + QLatin1Char('/');
    }
    void init()
    {
        // Deleting any leftover file makes every test start from the missing-file case unless it
        // writes a file itself.
        QFile::remove(helpPath());
        m_opener.opened.clear();
        Services::setUrlOpener(&m_opener);
    }
    void cleanup() { Services::resetToReal(); }

    void windowAndControls()
    {
        FrmHelp w;
        QCOMPARE(w.objectName(), QStringLiteral("FrmHelp"));
        QCOMPARE(w.windowTitle(), QStringLiteral("帮助文件"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("LabelTop"))->text(),
                 QStringLiteral("《Xelorin》--- 开放的学习与培训平台"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("dcButton1"))->text(), QStringLiteral("访问首页"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("dcButton2"))->text(), QStringLiteral("百度新版本"));
        QVERIFY(w.findChild<RichTextBox *>(QStringLiteral("RichTextBox1")));
    }

    void missingFileShowsMessage()
    {
        FrmHelp w;
        const QString expected = QStringLiteral("\r\n  程序目录下缺少《帮助文件.RTF》，无法打开帮助文件!\r\n\r\n"
                                                "  请重新安装该软件，或拷入《帮助文件.RTF》。");
        QCOMPARE(w.RichTextBox1->text(), expected);
        QVERIFY(w.RichTextBox1->text().startsWith(QStringLiteral("\r\n"))); // begins with an empty line
        // Three line breaks give four blocks: an empty one, the first sentence, another empty one
        // and the second sentence.
        QCOMPARE(w.RichTextBox1->document()->blockCount(), 4);
        QVERIFY(w.RichTextBox1->document()->firstBlock().text().isEmpty());
    }

    // Only rich text replaces the message.
    void fileThatIsNotRichTextKeepsMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain text") << QByteArray("这不是帮助文件 plain help text\r\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("binary") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
        QTest::newRow("html") << QByteArray("<html><body><h1>帮助</h1></body></html>");
        QTest::newRow("brace only") << QByteArray("{\\rt");
        // Truncated rich text with unclosed groups must also be rejected, rather than shown as far
        // as it parsed.
        QTest::newRow("rich text cut off") << QByteArray("{\\rtf1\\ansi{\\b Help}\\par first part\\par sec");
        QTest::newRow("rich text cut off in a group")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Help\\par{\\i more");
    }
    void fileThatIsNotRichTextKeepsMessage()
    {
        QFETCH(QByteArray, bytes);
        writeHelp(bytes);
        FrmHelp w;
        QCOMPARE(w.RichTextBox1->text(), FrmHelp::missingFileText());
    }

    void unreadableFileKeepsMessage()
    {
        QVERIFY(QDir().mkpath(helpPath())); // a folder under the file's name cannot be read
        FrmHelp w;
        QCOMPARE(w.RichTextBox1->text(), FrmHelp::missingFileText());
        // Removing the folder matters, because QFile::remove in init cannot delete a directory,
        // and it would then block writeHelp in later tests.
        QVERIFY(QDir().rmdir(helpPath()));
    }

    void richTextFileIsShown()
    {
        // GBK bytes as a Chinese Windows writes them, and \u escapes.
        writeHelp("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                  "{\\colortbl ;\\red31\\green78\\blue140;}"
                  "\\f0\\fs24{\\b\\cf1\\fs32 \\'b0\\'ef\\'d6\\'fa}\\par "
                  "\\u39034?\\u24207?\\u23398?\\u20064? F12\\par}");
        FrmHelp w;
        QCOMPARE(w.RichTextBox1->text(), QStringLiteral("帮助\r\n顺序学习 F12"));
        const QTextCharFormat heading = w.RichTextBox1->document()->firstBlock().begin().fragment().charFormat();
        QCOMPARE(heading.fontWeight(), int(QFont::Bold));
        // The colour comes from \cf1, the first real entry of the colour table after its empty
        // default slot.
        QCOMPARE(heading.foreground().color(), QColor(31, 78, 140));
        QCOMPARE(w.RichTextBox1->textCursor().position(), 0); // shown from the top
    }

    // The help file that the setup installs reads as the help text.
    void shippedHelpFileReads()
    {
        const QString shipped = qEnvironmentVariable("XELORIN_SOURCE_DIR") + QStringLiteral("/resources/帮助文件.RTF");
        QFile source(shipped);
        // This test runs only when XELORIN_SOURCE_DIR leads to the resource; otherwise it is
        // skipped, not failed.
        if (!source.open(QIODevice::ReadOnly))
            QSKIP("the source tree is not known");
        const QByteArray bytes = source.readAll();
        for (char c : bytes)
            QVERIFY2(uchar(c) < 0x80, "the help file is 7-bit RTF");
        writeHelp(bytes);
        FrmHelp w;
        const QString text = w.RichTextBox1->text();
        QVERIFY(!text.contains(QStringLiteral("程序目录下缺少")));
        for (const char *topic :
             {"顺序学习", "难点学习", "随机学习", "反馈按钮", "F12", "模拟测试", "设定试卷", "试题管理", "本机参数设置",
              "远程用户登录", "上传试卷", "下载试卷", "在线考试", "指定服务器", "最新版本", "单机试题远程化",
              "类别设置", "条件串", "WHERE \"试卷号\"", "考生设置", "生成该类下所有的试题", "整理该类成绩排名",
              "打印此页", "提取用户信息", "提交 试卷", "封卷 再考"})
            QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
        QVERIFY(!text.contains(QLatin1Char('\\'))); // no control word leaked into the text
        QVERIFY(!text.contains(QLatin1Char('?')));  // every \u escape consumed its fallback character
    }

    void buttonsOpenTheAddresses()
    {
        VdqMain::BanBenRec.链接域名 = QStringLiteral("http://www.xelorin.example/");
        Settings::mutableSettings().webSearchAddress = QStringLiteral("https://search.example/s?wd=Xelorin");
        FrmHelp w;
        QTest::mouseClick(w.dcButton1, Qt::LeftButton);
        QTest::mouseClick(w.dcButton2, Qt::LeftButton);
        QCOMPARE(m_opener.opened.size(), 2);
        // The addresses are compared as QUrl rather than as strings, so the opener may be handed
        // an equivalent spelling of each address.
        QCOMPARE(QUrl(m_opener.opened[0]), QUrl(QStringLiteral("http://www.xelorin.example/")));
        QCOMPARE(QUrl(m_opener.opened[1]), QUrl(QStringLiteral("https://search.example/s?wd=Xelorin")));
    }

    void emptyHomePageOpensNothing()
    {
        VdqMain::BanBenRec.链接域名.clear();
        FrmHelp w;
        // This calls the slot directly; with an empty home-page field, the button hands nothing to
        // the opener.
        w.dcButton1_Click();
        QVERIFY(m_opener.opened.isEmpty());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
