#include "PictureSamples.h"
#include "widgets/ImgInfo.h"
#include "widgets/PictureCheck.h"
#include "widgets/PictureHost.h"
#include "widgets/Twips.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <sys/resource.h>

namespace {

// A GIF of 1 x 1 pixel with one frame per palette index given (0 black, 1 white), looping.
QByteArray makeGif(const QList<int> &frames)
{
    QByteArray g = QByteArray("GIF89a") +
                   QByteArray::fromHex("01000100"
                                       "80"
                                       "00"
                                       "00") +
                   QByteArray::fromHex("000000ffffff");
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
         QByteArray::fromHex("03010000"
                             "00");
    for (int index : frames) {
        g += QByteArray::fromHex("21f904000a000000"); // 10/100 s per frame
        g += QByteArray::fromHex("2c0000000001000100"
                                 "00");
        g += QByteArray::fromHex(index ? "02024c0100" : "0202440100"); // LZW: clear, index, end
    }
    g += ';';
    return g;
}

QByteArray imageBytes(const QSize &size, const char *format, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray swfHeader(const char *signature)
{
    // Signature, version, file length (little endian), then the rest of the movie.
    return QByteArray(signature) +
           QByteArray::fromHex("0a"
                               "40000000"
                               "78000fa000000bb800") +
           QByteArray(48, '\0');
}

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
QByteArray le16(quint32 v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
QByteArray le32(quint32 v)
{
    return le16(v) + le16(v >> 16);
}

using PictureSamples::pngChunk;

QByteArray pngHeader(quint32 width, quint32 height)
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(width) + be32(height) + QByteArray::fromHex("0802000000"));
}
const QByteArray PngPixels = pngChunk("IDAT", QByteArray::fromHex("789c63f8cfc0000003010100")); // one red pixel

QByteArray jpegFrame(quint32 width, quint32 height)
{
    return QByteArray::fromHex("ffc0000b08") + char(height >> 8) + char(height) + char(width >> 8) + char(width) +
           QByteArray::fromHex("01011100");
}
const QByteArray JpegScan = QByteArray::fromHex("ffda0008010100003f00") + '\x55';

// GIF header with a logical screen and no colour table.
QByteArray gifScreen(quint32 width, quint32 height, quint8 flags = 0)
{
    return QByteArray("GIF89a") + le16(width) + le16(height) + char(flags) + QByteArray(2, '\0');
}
QByteArray gifFrame(quint32 left, quint32 width)
{
    return QByteArray(1, '\x2C') + le16(left) + le16(0) + le16(width) + le16(1) + QByteArray(1, '\0');
}

// A bitmap with a 40-byte header; the pixel data follows the given colour count.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bits, quint32 colours = 0)
{
    return QByteArray("BM") + le32(0) + le32(0) + le32(54) + le32(40) + le32(quint32(width)) + le32(quint32(height)) +
           le16(1) + le16(bits) + le32(0) + le32(0) + le32(0) + le32(0) + le32(colours) + le32(0);
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestPictureHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The stored type of a question may not match its bytes: the content decides.
    void showsPicturesByContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png stored as jpg") << imageBytes({40, 30}, "PNG") << "MyTempTu01.jpg"
                                           << "png" << QSize(40, 30);
        QTest::newRow("jpeg stored as gif") << imageBytes({64, 48}, "JPG") << "MyTempTu01.gif"
                                            << "jpg" << QSize(64, 48);
        QTest::newRow("bmp stored as png") << imageBytes({17, 9}, "BMP") << "MyTempTu02.png"
                                           << "bmp" << QSize(17, 9);
        QTest::newRow("one-frame gif") << makeGif({1}) << "still.jpg"
                                       << "gif" << QSize(1, 1);
        QTest::newRow("no extension") << imageBytes({5, 5}, "PNG") << "noext"
                                      << "png" << QSize(5, 5);
    }
    void showsPicturesByContent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        PictureHost host;
        const QString path = write(fileName, bytes);
        QVERIFY(host.loadFile(path));
        QCOMPARE(host.state(), PictureHost::State::Picture);
        QCOMPARE(host.contentType(), type);
        QCOMPARE(host.pictureSize(), size);
        QCOMPARE(host.movie(), path);
        QVERIFY(host.placeholderText().isEmpty());
    }

    void animatedGifRuns()
    {
        PictureHost host;
        QVERIFY(host.loadFile(write("anim.gif", makeGif({0, 1, 0}))));
        QCOMPARE(host.state(), PictureHost::State::Animation);
        QCOMPARE(host.contentType(), QStringLiteral("gif"));
        QCOMPARE(host.pictureSize(), QSize(1, 1));
        // The frames change while the host is shown.
        host.resize(20, 20);
        host.show();
        QSet<QRgb> seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen.insert(host.grab().toImage().pixel(10, 10)), seen.size() >= 2), 3000);
    }

    // The content is read at once: the temporary file is rewritten for the next question.
    void fileMayBeReplacedAfterLoading()
    {
        PictureHost host;
        const QString path = write("MyTempTu01.png", imageBytes({30, 20}, "PNG"));
        QVERIFY(host.loadFile(path));
        QVERIFY(QFile::remove(path));
        host.resize(60, 40);
        QCOMPARE(host.grab().toImage().pixelColor(30, 20), QColor(Qt::red));
    }

    // A Flash movie is never run, whatever its name: the host shows the grey placeholder.
    void flashMovieShowsPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("FWS") << swfHeader("FWS") << "MyTempTu01.swf";
        QTest::newRow("CWS") << swfHeader("CWS") << "MyTempTu02.swf";
        QTest::newRow("ZWS") << swfHeader("ZWS") << "movie.swf";
        QTest::newRow("movie stored as jpg") << swfHeader("CWS") << "MyTempTu01.jpg";
    }
    void flashMovieShowsPlaceholder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        PictureHost host;
        QVERIFY(!host.loadFile(write(fileName, bytes)));
        QCOMPARE(host.state(), PictureHost::State::FlashPlaceholder);
        QCOMPARE(host.contentType(), QStringLiteral("swf"));
        QCOMPARE(host.placeholderText(), QStringLiteral("Flash 动画无法在此播放"));
        QVERIFY(!host.pictureSize().isValid());
        host.resize(280, 210);
        QCOMPARE(host.grab().toImage().pixelColor(5, 5), QColor(0xC8, 0xC8, 0xC8));
    }

    void undecodableFileShowsPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QByteArray png = imageBytes({40, 30}, "PNG");
        QTest::newRow("text") << QByteArray("not a picture at all") << "x.jpg";
        QTest::newRow("empty") << QByteArray() << "x.png";
        QTest::newRow("truncated png") << png.left(40) << "x.png";
        QTest::newRow("png signature only") << png.left(8) << "x.png";
        QTest::newRow("gif header only") << QByteArray("GIF89a") << "x.gif";
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>") << "x.png";
        QTest::newRow("xpm") << QByteArray("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")
                             << "x.bmp";
    }
    void undecodableFileShowsPlaceholder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        PictureHost host;
        QVERIFY(!host.loadFile(write(fileName, bytes)));
        QCOMPARE(host.state(), PictureHost::State::Unreadable);
        QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
        host.resize(100, 80);
        QCOMPARE(host.grab().toImage().pixelColor(3, 3), QColor(0xC8, 0xC8, 0xC8));
    }

    // A picture whose lengths run past its data, or whose declared size is beyond the bounds, reaches no
    // decoder: the host shows the placeholder, the editor's picture information cannot read it, and the
    // memory stays at an ordinary picture's (a PNG chunk that claims 2 GB makes the decoder allocate them).
    void inconsistentPictureIsNeverDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray pngEnd = pngChunk("IEND", {});
        const QByteArray text = pngChunk("tEXt", QByteArray("Comment\0x", 9), 0x7FFFFFF0);
        QTest::newRow("png chunk past the end, before the pixels") << pngHeader(1, 1) + text + PngPixels + pngEnd;
        QTest::newRow("png chunk past the end, after the pixels") << pngHeader(1, 1) + PngPixels + text + pngEnd;
        QTest::newRow("png cut inside a chunk header") << pngHeader(1, 1) + PngPixels.left(6);
        QTest::newRow("png wider than the bound") << pngHeader(10001, 1) + PngPixels + pngEnd;
        QTest::newRow("png more pixels than the bound") << pngHeader(5000, 5000) + PngPixels + pngEnd;

        const QByteArray soi = QByteArray::fromHex("ffd8"), eoi = QByteArray::fromHex("ffd9");
        QTest::newRow("jpeg segment past the end") << soi + QByteArray::fromHex("ffe0ffff4a464946") + eoi;
        QTest::newRow("jpeg frame beyond the bound") << soi + jpegFrame(65535, 65535) + JpegScan + eoi;
        QTest::newRow("jpeg scans beyond the bound")
            << soi + jpegFrame(8, 8) + JpegScan.repeated(PictureCheck::MaxJpegScans + 1) + eoi;

        const QByteArray frame = gifFrame(0, 1) + '\x02';
        QTest::newRow("gif sub-block past the end") << gifScreen(1, 1) + frame + "\xFF\x01\x02\x03";
        QTest::newRow("gif colour table past the end") << gifScreen(1, 1, 0x87) + QByteArray(30, '\0') + ';';
        QTest::newRow("gif screen beyond the bound") << gifScreen(65535, 65535) + frame + "\x02\x44\x01\0;";
        QTest::newRow("gif frame beyond the bound") << gifScreen(1, 1) + gifFrame(60000, 10) + "\x02\x02\x44\x01\0;";

        QTest::newRow("bmp header past the end") << bmpHeader(1, 1, 24).left(14) + le32(124) + QByteArray(12, '\0');
        QTest::newRow("bmp pixels past the end") << bmpHeader(100, 100, 24) + QByteArray(10, '\x7f');
        QTest::newRow("bmp size beyond the bound") << bmpHeader(20000, -20000, 24) + QByteArray(16, '\0');
        QTest::newRow("bmp colour table past the end") << bmpHeader(1, 1, 8, 0x10000000) + QByteArray(8, '\0');
    }
    void inconsistentPictureIsNeverDecoded()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("MyTempTu01.png"), bytes);
        const long before = peakMegabytes();
        PictureHost host;
        QVERIFY(!host.loadFile(path));
        QCOMPARE(host.state(), PictureHost::State::Unreadable);
        QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
        host.resize(100, 80);
        QCOMPARE(host.grab().toImage().pixelColor(3, 3), QColor(0xC8, 0xC8, 0xC8));
        ImgInfo info(path);
        QVERIFY(!info.read());
        QVERIFY(peakMegabytes() - before < 64);
        QCOMPARE(QImageReader::allocationLimit(), PictureCheck::DecoderLimitMB);
    }

    // The bounds take a picture of 10000 pixels a side and of 16 million pixels in all.
    void declaredSizeBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sound");
        const QByteArray end = PngPixels + pngChunk("IEND", {});
        QTest::newRow("png 10000 x 1600") << pngHeader(10000, 1600) + end << true;
        QTest::newRow("png 1 x 10000") << pngHeader(1, 10000) + end << true;
        QTest::newRow("png 1 x 10001") << pngHeader(1, 10001) + end << false;
        QTest::newRow("png 4001 x 4000") << pngHeader(4001, 4000) + end << false;
        QTest::newRow("png 0 x 1") << pngHeader(0, 1) + end << false;
        QTest::newRow("bmp 10000 x -1600") << bmpHeader(10000, -1600, 1) + QByteArray(8 + 1252 * 1600, '\0') << true;
        QTest::newRow("jpeg with 100 scans")
            << QByteArray::fromHex("ffd8") + jpegFrame(8, 8) + JpegScan.repeated(PictureCheck::MaxJpegScans) +
                   QByteArray::fromHex("ffd9")
            << true;
    }
    void declaredSizeBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sound);
        QCOMPARE(PictureCheck::inspect(bytes).sound(), sound);
    }

    // Pictures of a few hundred bytes that decode to many megabytes. What passes the check is shown (decoded at
    // the size shown); what the decoder could not hold within its bound is refused by the check itself.
    void largePicturesWithinTheWorkingMemory_data()
    {
        using namespace PictureSamples;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        QTest::addColumn<QSize>("size");
        const int shown = int(PictureHost::State::Picture);
        const int refused = int(PictureHost::State::Unreadable);
        QTest::newRow("PNG of 16 bits, 2900 x 2900") << png16({2900, 2900}) << shown << QSize(2900, 2900);
        QTest::newRow("PNG of 16 bits, 4000 x 4000") << png16({4000, 4000}) << shown << QSize(4000, 4000);
        QTest::newRow("JPEG turned by its Exif header") << jpeg({4000, 2000}, false, false, 6) << shown
                                                        << QSize(2000, 4000);
        QTest::newRow("JPEG, baseline 4000 x 4000") << jpeg({4000, 4000}, false) << shown << QSize(4000, 4000);
        QTest::newRow("JPEG, progressive 4:2:0 4000 x 4000") << jpeg({4000, 4000}, true) << shown
                                                             << QSize(4000, 4000);
        QTest::newRow("JPEG, progressive 4:4:4 2800 x 2800") << jpeg({2800, 2800}, true, true) << shown
                                                             << QSize(2800, 2800);
        QTest::newRow("JPEG, progressive 4:4:4 4000 x 4000") << jpeg({4000, 4000}, true, true) << refused << QSize();
        QTest::newRow("JPEG, one component a scan, 2800 x 2800") << jpegScanPerComponent({2800, 2800}) << shown
                                                                << QSize(2800, 2800);
        QTest::newRow("JPEG, one component a scan, 4000 x 4000") << jpegScanPerComponent({4000, 4000}) << refused
                                                                << QSize();
        QTest::newRow("GIF restoring frames, 2000 x 2000") << gifRestoringPrevious({2000, 2000}, 2)
                                                           << int(PictureHost::State::Animation) << QSize(2000, 2000);
        QTest::newRow("GIF restoring frames, 4000 x 4000") << gifRestoringPrevious({4000, 4000}, 2) << refused
                                                           << QSize();
    }
    void largePicturesWithinTheWorkingMemory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QFETCH(QSize, size);
        const QString path = write(QStringLiteral("MyTempTu01.jpg"), bytes);
        QCOMPARE(PictureCheck::inspect(bytes).sound(), state != int(PictureHost::State::Unreadable));
        QWidget window;
        window.resize(1020, 765);
        PictureHost host(&window);
        host.setGeometryTwips(11160, 880, 4200, 3150);
        window.show();
        QCOMPARE(host.loadFile(path), state != int(PictureHost::State::Unreadable));
        QCOMPARE(int(host.state()), state);
        QCOMPARE(host.pictureSize(), size);
        // Shown in its place, enlarged to the full area and zoomed to the largest step: a picture every time.
        const bool placeholder = state == int(PictureHost::State::Unreadable);
        for (const QRect &twips : {QRect(11160, 880, 4200, 3150), QRect(0, -240, 15300, 11475),
                                   QRect(-15200, -11640, 45700, 34275)}) {
            host.setGeometryTwips(twips.x(), twips.y(), twips.width(), twips.height());
            const QImage painted = host.grab(QRect(host.width() / 2 - 5, host.height() / 2 - 5, 10, 10)).toImage();
            QCOMPARE(painted.pixelColor(5, 5) == QColor(0xC8, 0xC8, 0xC8), placeholder);
        }
        ImgInfo info(path);
        QCOMPARE(info.read(), !placeholder);
    }

    void missingFileShowsPlaceholder()
    {
        PictureHost host;
        QVERIFY(!host.loadFile(m_dir.filePath("gone.jpg")));
        QCOMPARE(host.state(), PictureHost::State::Unreadable);
        QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
    }

    void clearResetsToEmpty()
    {
        PictureHost host;
        QVERIFY(host.loadFile(write("anim2.gif", makeGif({0, 1}))));
        host.clear();
        QCOMPARE(host.state(), PictureHost::State::Empty);
        QVERIFY(host.movie().isEmpty());
        QVERIFY(host.contentType().isEmpty());
        QVERIFY(!host.pictureSize().isValid());
        host.loadFile(write("x.swf", swfHeader("FWS")));
        host.clear();
        QVERIFY(host.placeholderText().isEmpty());
        // An empty Movie empties the host rather than showing the "cannot show" placeholder.
        host.loadFile(write("y.swf", swfHeader("FWS")));
        host.setMovie(QString());
        QCOMPARE(host.state(), PictureHost::State::Empty);
        QVERIFY(host.placeholderText().isEmpty());
    }

    // Scaled into the rectangle with its proportions kept: a wide picture leaves bands above and below,
    // a small one is enlarged to fill the width.
    void scalesKeepingAspectRatio_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("host");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        QTest::newRow("shrunk, wide") << QSize(400, 200) << QSize(100, 100) << QPoint(50, 30) << QPoint(50, 20);
        QTest::newRow("enlarged, wide") << QSize(20, 10) << QSize(200, 200) << QPoint(2, 60) << QPoint(100, 40);
        QTest::newRow("enlarged, tall") << QSize(10, 40) << QSize(300, 200) << QPoint(150, 100) << QPoint(120, 100);
    }
    void scalesKeepingAspectRatio()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, host);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        PictureHost h;
        QVERIFY(h.loadFile(write("scale.png", imageBytes(picture, "PNG"))));
        h.resize(host);
        const QImage shot = h.grab().toImage();
        QCOMPARE(shot.pixelColor(inside), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(outside), QColor(Qt::white));
    }

    void twipsConversion_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("px");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("7 rounds down") << 7 << 0;
        QTest::newRow("8 rounds up") << 8 << 1;
        QTest::newRow("880") << 880 << 59;
        QTest::newRow("full height") << 11475 << 765;
        QTest::newRow("full width") << 15300 << 1020;
        QTest::newRow("-7") << -7 << 0;
        QTest::newRow("-8") << -8 << -1;
        QTest::newRow("-240") << -240 << -16;
        QTest::newRow("zoom left -3040") << -3040 << -203;
    }
    void twipsConversion()
    {
        QFETCH(int, twips);
        QFETCH(int, px);
        QCOMPARE(twipsToPx(twips), px);
        QCOMPARE(twipsToPx(-twips), -px);
        QCOMPARE(twipsToPx(pxToTwips(px)), px);
    }

    // The window reads back the twips it set (its zoom steps depend on them), the widget sits at the pixels.
    void geometryInTwips()
    {
        QWidget window;
        PictureHost host(&window);
        host.setGeometryTwips(11160, 880, 4200, 3150);
        QCOMPARE(host.geometry(), QRect(744, 59, 280, 210));
        QCOMPARE(host.geometryTwips(), QRect(11160, 880, 4200, 3150));
        host.setGeometryTwips(-3040, -2280, 21380, 16035);
        QCOMPARE(host.widthTwips(), 21380);
        QCOMPARE(host.heightTwips(), 16035);
        QCOMPARE(host.leftTwips(), -3040);
        QCOMPARE(host.topTwips(), -2280);
        QCOMPARE(host.geometry(), QRect(-203, -152, 1425, 1069));
    }

    // A click gives the host the focus, which the windows take as the click on the picture; clicking
    // it again while it holds the focus is no new focus; another control taking the focus is reported.
    void clickTakesFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *host = new PictureHost;
        auto *button = new QPushButton(QStringLiteral("下一题"));
        host->setMinimumSize(100, 80);
        layout->addWidget(host);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();

        QSignalSpy got(host, &PictureHost::focusReceived);
        QSignalSpy lost(host, &PictureHost::focusLost);
        QSignalSpy clicked(host, &PictureHost::clicked);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(got.count(), 1);
        QVERIFY(host->hasFocus());
        QCOMPARE(clicked.count(), 1);

        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(got.count(), 1);
        QCOMPARE(clicked.count(), 2);

        button->setFocus(Qt::OtherFocusReason);
        QCOMPARE(lost.count(), 1);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(got.count(), 2);
    }

    void allowedPictureTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("allowed");
        for (const char *t : {"jpg", "jpeg", "gif", "png", "bmp", "swf", "JPG", "Png", "SWF", "JpEg"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("peg") << QStringLiteral("peg") << false;
        QTest::newRow("trailing blank") << QStringLiteral("jpg ") << false;
        QTest::newRow("leading dot") << QStringLiteral(".jpg") << false;
        QTest::newRow("path") << QStringLiteral("/../x") << false;
        QTest::newRow("path after type") << QStringLiteral("jpg/../../evil") << false;
        QTest::newRow("exe") << QStringLiteral("exe") << false;
        QTest::newRow("svg") << QStringLiteral("svg") << false;
        QTest::newRow("full-width JPG") << QStringLiteral("ＪＰＧ") << false;
        QTest::newRow("nul inside") << QStringLiteral("jp") + QChar(0) + QStringLiteral("g") << false;
    }
    void allowedPictureTypes()
    {
        QFETCH(QString, type);
        QFETCH(bool, allowed);
        QCOMPARE(PictureHost::isAllowedPictureType(type), allowed);
    }

    void imgInfoReportsRealType_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png as jpg") << imageBytes({40, 30}, "PNG") << "a.JPG"
                                    << "png" << QSize(40, 30);
        QTest::newRow("jpeg") << imageBytes({64, 48}, "JPG") << "b.jpg"
                              << "jpg" << QSize(64, 48);
        QTest::newRow("bmp as jpg") << imageBytes({17, 9}, "BMP") << "c.jpg"
                                    << "bmp" << QSize(17, 9);
        QTest::newRow("gif") << makeGif({0, 1}) << "d.gif"
                             << "gif" << QSize(1, 1);
        QTest::newRow("swf") << swfHeader("FWS") << "e.swf"
                             << "swf" << QSize();
        QTest::newRow("compressed swf as gif") << swfHeader("CWS") << "f.gif"
                                               << "swf" << QSize();
        QTest::newRow("text") << QByteArray("hello, world") << "g.png"
                              << "" << QSize();
        QTest::newRow("text beginning BM") << QByteArray("BMW owners club newsletter, volume 4") << "h.bmp"
                                           << "" << QSize();
        QTest::newRow("empty") << QByteArray() << "i.png"
                               << "" << QSize();
    }
    void imgInfoReportsRealType()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        ImgInfo info;
        info.setFileName(write(fileName, bytes));
        QVERIFY(info.read());
        QCOMPARE(info.type(), type);
        QCOMPARE(info.size(), size);
    }

    void imgInfoMissingFile()
    {
        ImgInfo info(m_dir.filePath("nothing-here.png"));
        QVERIFY(!info.read());
        QVERIFY(info.type().isEmpty());
    }
};

QTEST_MAIN(TestPictureHost)
#include "tst_picturehost.moc"
