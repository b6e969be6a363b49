/*
 * Exercises the picture host widget, the picture check, the PNG and JPEG readers, the picture
 * information reader and the twips conversion through Qt Test data-driven slots. Helpers at the
 * top build small files byte by byte, many with headers whose sizes or lengths disagree with their
 * data, and encode flat images through Qt. Each test writes its bytes into a temporary directory,
 * often under a name whose extension contradicts the content. It then loads the file and checks
 * the resulting state, type, size and the pixels grabbed from the widget, where grey C8C8C8 marks
 * a placeholder and white the background. The memory tests read the process's resident figures
 * from getrusage and Linux's proc files and compare readings taken before and after loading.
 */
#include "PictureSamples.h"
#include "widgets/pictures/ImgInfo.h"
#include "widgets/pictures/PictureCheck.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Twips.h"

#include "widgets/pictures/JpegReader.h"
#include "widgets/pictures/PngReader.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <malloc.h>
#include <sys/resource.h>

namespace {

// A GIF of 1 x 1 pixel with one frame per palette index given (0 black, 1 white), looping.
QByteArray makeGif(const QList<int> &frames)
{
    // The screen header and its colour table are written once, before any frame; an empty frame
    // list still yields a file holding only the header, the loop extension and the trailer.
    QByteArray g = QByteArray("GIF89a") +
                   QByteArray::fromHex("01000100"
                                       "80"
                                       "00"
                                       "00") +
                   QByteArray::fromHex("000000ffffff");
    // Appended once, after the colour table and before the first frame, so the extension applies
    // to the whole animation.
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" +
         QByteArray::fromHex("03010000"
                             "00");
    // Each frame is three pieces in a fixed order: the delay extension, the descriptor of the
    // single pixel, then its compressed data. Frames {0, 1, 0} thus give black, white, black.
    for (int index : frames) {
        g += QByteArray::fromHex("21f904000a000000"); // 10/100 s per frame
        g += QByteArray::fromHex("2c0000000001000100"
                                 "00");
        g += QByteArray::fromHex(index ? "02024c0100" : "0202440100"); // LZW: clear, index, end
    }
    // The trailer byte closes the stream after the last frame.
    g += ';';
    return g;
}

// Encodes a flat image of the given size and colour in the named Qt format, entirely in memory. If
// Qt cannot write the format, save fails and the returned array is empty. Tests rely on the
// default red to tell picture pixels from the host's white background and grey placeholder.
QByteArray imageBytes(const QSize &size, const char *format, QColor colour = Qt::red)
{
    // RGB32 carries no alpha, so every encoded sample is opaque whatever the format.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Only the signature varies between callers; the host and the information reader must classify all
// of them as Flash from the content, whatever the file is named.
QByteArray swfHeader(const char *signature)
{
    // Signature, version, file length (little endian), then the rest of the movie.
    return QByteArray(signature) +
           QByteArray::fromHex("0a"
                               "40000000"
                               "78000fa000000bb800") +
           QByteArray(48, '\0');
}

// Most significant byte first, as PNG stores lengths and dimensions: be32(0x01020304) gives the
// bytes 01 02 03 04. Each char() cast keeps the low 8 bits of its shift.
QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
// Least significant byte first, as GIF and BMP fields are stored: le16(0x1234) gives 34 12. Bits
// above 16 are dropped, so le16(65536) gives 00 00.
QByteArray le16(quint32 v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
// Two little-endian halves, low half first: le32(54) gives 36 00 00 00.
QByteArray le32(quint32 v)
{
    return le16(v) + le16(v >> 16);
}

using PictureSamples::pngChunk;

// Width and height go into the header unchecked, so a test can declare sizes far beyond the pixel
// data that follows; the chunk framing comes from pngChunk.
QByteArray pngHeader(quint32 width, quint32 height)
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(width) + be32(height) + QByteArray::fromHex("0802000000"));
}
// Shared by many rows: a header may declare 10000 x 1600 and still be followed by this single
// pixel, since the check judges the declared size alone.
const QByteArray PngPixels = pngChunk("IDAT", QByteArray::fromHex("789c63f8cfc0000003010100")); // one red pixel

// Height precedes width in the frame header, each as two big-endian bytes, so values above 65535
// lose their high bits.
QByteArray jpegFrame(quint32 width, quint32 height)
{
    // The quantization table its component names, then the frame.
    return QByteArray::fromHex("ffdb004300") + QByteArray(64, '\x01') + QByteArray::fromHex("ffc0000b08") +
           char(height >> 8) + char(height) + char(width >> 8) + char(width) + QByteArray::fromHex("01011100");
}
// A start-of-scan segment and one byte of entropy data; repeated to build files with as many scans
// as a row needs.
const QByteArray JpegScan = QByteArray::fromHex("ffda0008010100003f00") + '\x55';

// GIF header with a logical screen and no colour table.
QByteArray gifScreen(quint32 width, quint32 height, quint8 flags = 0)
{
    // Width and height take two little-endian bytes each. The flags default to zero, which
    // declares no global colour table, and two zero bytes follow them.
    return QByteArray("GIF89a") + le16(width) + le16(height) + char(flags) + QByteArray(2, '\0');
}
QByteArray gifFrame(quint32 left, quint32 width)
{
    // 0x2C opens a GIF image descriptor. The frame sits at the given left, at top 0, with the
    // given width and one row, and the zero packed byte means no local colour table.
    return QByteArray(1, '\x2C') + le16(left) + le16(0) + le16(width) + le16(1) + QByteArray(1, '\0');
}

// A bitmap with a 40-byte header; the pixel data follows the given colour count.
QByteArray bmpHeader(qint32 width, qint32 height, quint16 bits, quint32 colours = 0)
{
    // Fourteen bytes of file header whose pixel offset is 54 (14 + 40), then the 40-byte info
    // header. Width and height are written as their two's-complement bits, so a negative height
    // declares a top-down bitmap.
    return QByteArray("BM") + le32(0) + le32(0) + le32(54) + le32(40) + le32(quint32(width)) + le32(quint32(height)) +
           le16(1) + le16(bits) + le32(0) + le32(0) + le32(0) + le32(0) + le32(colours) + le32(0);
}

long peakMegabytes()
{
    // ru_maxrss is in kilobytes on Linux and is the peak over the process's whole life, so it only
    // grows. Callers subtract two readings to see whether a step raised it.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The resident peak from now on (the kernel's high-water mark restarts), and its value in megabytes.
void restartPeak()
{
    // Returns freed heap pages to the system first, so the baseline taken afterwards is not
    // inflated by memory that earlier tests released.
    malloc_trim(0);
    // Writing 5 to clear_refs resets the kernel's VmHWM high-water mark to the current resident
    // size. If the file cannot be opened, the peak is left as it was and later readings include
    // earlier tests.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
// Reads VmHWM, given in kilobytes: a line "VmHWM:   51200 kB" gives 51200 / 1024 = 50. Returns -1
// if the file cannot be read or has no such line.
long residentPeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}
// Same parsing applied to VmRSS, the current resident size rather than its peak; it serves as the
// baseline against which the restarted peak is measured.
long residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

// The question picture's places as the windows use them, in twips: its rectangle, the full area, the zoom steps.
const QList<QRect> ShownPlaces = {{11160, 880, 4200, 3150},      {0, -240, 15300, 11475},
                                  {-3040, -2280, 21380, 16035},  {-7600, -5700, 30500, 22875},
                                  {-10640, -7980, 36580, 27435}, {-15200, -11400, 45700, 34275},
                                  {11160, 880, 4200, 3150}};

} // namespace

// Every test creates its own host or reader and works on files in m_dir. The directory and
// everything written into it are removed when the test object is destroyed at the end of the run.
class TestPictureHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Truncates, so rows that reuse one name overwrite the previous row's file. A failure to write
    // aborts the whole run through qFatal instead of failing a single row.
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
    // Every later test writes into m_dir, so an unusable directory is caught once, before any of
    // them runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The stored type of a question may not match its bytes: the content decides.
    void showsPicturesByContent_data()
    {
        // In every row but the one without an extension, the file's extension and the expected
        // type disagree on purpose.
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
        // A single frame gives the still Picture state, not Animation, even though the file
        // carries the loop extension.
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
        // movie() hands back the path exactly as given, even though the content, not the path,
        // decided the type.
        QCOMPARE(host.movie(), path);
        QVERIFY(host.placeholderText().isEmpty());
    }

    void animatedGifRuns()
    {
        PictureHost host;
        // Three frames alternating black and white give the Animation state, unlike the
        // single-frame GIF above.
        QVERIFY(host.loadFile(write("anim.gif", makeGif({0, 1, 0}))));
        QCOMPARE(host.state(), PictureHost::State::Animation);
        QCOMPARE(host.contentType(), QStringLiteral("gif"));
        QCOMPARE(host.pictureSize(), QSize(1, 1));
        // The frames change while the host is shown.
        host.resize(20, 20);
        host.show();
        QSet<QRgb> seen;
        // Each retry grabs the widget, records the colour at its centre, and passes once two
        // distinct colours have been seen, which shows the frames advance. The comma expression
        // runs the insert before the size check. The check fails after 3000 ms if the shown frame
        // never changes.
        QTRY_VERIFY_WITH_TIMEOUT((seen.insert(host.grab().toImage().pixel(10, 10)), seen.size() >= 2), 3000);
    }

    // The content is read at once: the temporary file is rewritten for the next question.
    void fileMayBeReplacedAfterLoading()
    {
        PictureHost host;
        const QString path = write("MyTempTu01.png", imageBytes({30, 20}, "PNG"));
        QVERIFY(host.loadFile(path));
        // The file is removed before the widget is sized and painted, so the red pixel can only
        // come from what loadFile already read.
        QVERIFY(QFile::remove(path));
        // Twice the picture's sides, so the scaled picture fills the host exactly and its centre
        // pixel is red.
        host.resize(60, 40);
        QCOMPARE(host.grab().toImage().pixelColor(30, 20), QColor(Qt::red));
    }

    // A Flash movie is never run, whatever its name: the host shows the grey placeholder.
    void flashMovieShowsPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        // Three signatures count as Flash, and the last row gives a movie a picture's name:
        // detection goes by content alone.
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
        // loadFile reports false for Flash. The state still tells it apart from an unreadable
        // file, and contentType still names swf.
        QVERIFY(!host.loadFile(write(fileName, bytes)));
        QCOMPARE(host.state(), PictureHost::State::FlashPlaceholder);
        QCOMPARE(host.contentType(), QStringLiteral("swf"));
        QCOMPARE(host.placeholderText(), QStringLiteral("Flash 动画无法在此播放"));
        QVERIFY(!host.pictureSize().isValid());
        host.resize(280, 210);
        // The placeholder's grey, the same colour checked by every placeholder test below.
        QCOMPARE(host.grab().toImage().pixelColor(5, 5), QColor(0xC8, 0xC8, 0xC8));
    }

    void undecodableFileShowsPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QByteArray png = imageBytes({40, 30}, "PNG");
        // Each row fails in its own way: no signature, no bytes, a PNG cut among its chunks or
        // right after its signature, a GIF with only its version, and SVG or XPM text under a
        // picture's extension.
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
        // Unlike Flash, these rows end in Unreadable with the generic placeholder text.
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
        // A text chunk whose declared length, about 2 GB, far exceeds the nine bytes it carries.
        // It is placed before and after the pixel data, so the check must validate every chunk and
        // not stop at the image data.
        const QByteArray text = pngChunk("tEXt", QByteArray("Comment\0x", 9), 0x7FFFFFF0);
        QTest::newRow("png chunk past the end, before the pixels") << pngHeader(1, 1) + text + PngPixels + pngEnd;
        QTest::newRow("png chunk past the end, after the pixels") << pngHeader(1, 1) + PngPixels + text + pngEnd;
        QTest::newRow("png cut inside a chunk header") << pngHeader(1, 1) + PngPixels.left(6);
        // 10001 is one past the side bound. 5000 x 5000 is 25 million pixels, past the 16 million
        // total, although each side is within bounds.
        QTest::newRow("png wider than the bound") << pngHeader(10001, 1) + PngPixels + pngEnd;
        QTest::newRow("png more pixels than the bound") << pngHeader(5000, 5000) + PngPixels + pngEnd;

        const QByteArray soi = QByteArray::fromHex("ffd8"), eoi = QByteArray::fromHex("ffd9");
        // An APP0 segment whose length field reads 0xFFFF, though only a few bytes follow before
        // the end marker.
        QTest::newRow("jpeg segment past the end") << soi + QByteArray::fromHex("ffe0ffff4a464946") + eoi;
        QTest::newRow("jpeg frame beyond the bound") << soi + jpegFrame(65535, 65535) + JpegScan + eoi;
        // One scan more than the check allows; the declaredSizeBounds row with exactly
        // MaxJpegScans scans passes.
        QTest::newRow("jpeg scans beyond the bound")
            << soi + jpegFrame(8, 8) + JpegScan.repeated(PictureCheck::MaxJpegScans + 1) + eoi;

        // A 1 x 1 frame followed by its code-size byte, shared by the GIF rows below.
        const QByteArray frame = gifFrame(0, 1) + '\x02';
        // A sub-block that announces 255 bytes when only three are present.
        QTest::newRow("gif sub-block past the end") << gifScreen(1, 1) + frame + "\xFF\x01\x02\x03";
        // Flags 0x87 declare a global colour table of 256 entries, 768 bytes, and only 30 bytes
        // follow before the trailer.
        QTest::newRow("gif colour table past the end") << gifScreen(1, 1, 0x87) + QByteArray(30, '\0') + ';';
        QTest::newRow("gif screen beyond the bound") << gifScreen(65535, 65535) + frame + "\x02\x44\x01\0;";
        // The frame starts at column 60000 on a screen one pixel wide.
        QTest::newRow("gif frame beyond the bound") << gifScreen(1, 1) + gifFrame(60000, 10) + "\x02\x02\x44\x01\0;";

        // The 14-byte file header, then an info header that declares 124 bytes of which only 16
        // (its size field and 12 zeros) are present.
        QTest::newRow("bmp header past the end") << bmpHeader(1, 1, 24).left(14) + le32(124) + QByteArray(12, '\0');
        // 100 x 100 at 24 bits needs 300 bytes a row, already a multiple of four, so 30000 bytes
        // in all, and only 10 follow.
        QTest::newRow("bmp pixels past the end") << bmpHeader(100, 100, 24) + QByteArray(10, '\x7f');
        // The negative height makes this 20000 x 20000 top-down, 400 million pixels.
        QTest::newRow("bmp size beyond the bound") << bmpHeader(20000, -20000, 24) + QByteArray(16, '\0');
        // 0x10000000 palette entries of four bytes each would take 1 GB, against the 8 bytes
        // present.
        QTest::newRow("bmp colour table past the end") << bmpHeader(1, 1, 8, 0x10000000) + QByteArray(8, '\0');
    }
    void inconsistentPictureIsNeverDecoded()
    {
        QFETCH(QByteArray, bytes);
        // The same .png name for every row, whatever the kind, so the extension cannot steer the
        // check.
        const QString path = write(QStringLiteral("MyTempTu01.png"), bytes);
        // Taken after the file is written and before loading. A decoder that allocated what a
        // lying length claims would raise the lifetime peak by far more than 64 MB.
        const long before = peakMegabytes();
        PictureHost host;
        QVERIFY(!host.loadFile(path));
        QCOMPARE(host.state(), PictureHost::State::Unreadable);
        QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
        host.resize(100, 80);
        QCOMPARE(host.grab().toImage().pixelColor(3, 3), QColor(0xC8, 0xC8, 0xC8));
        // The editor's information reader must refuse the same bytes the host refused.
        ImgInfo info(path);
        QVERIFY(!info.read());
        QVERIFY(peakMegabytes() - before < 64);
        // After a load, Qt's global decoder allocation limit, which is in megabytes, must equal
        // the check's own, so Qt's readers are bounded as well.
        QCOMPARE(QImageReader::allocationLimit(), PictureCheck::DecoderLimitMB);
    }

    // The bounds take a picture of 10000 pixels a side and of 16 million pixels in all.
    void declaredSizeBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sound");
        const QByteArray end = PngPixels + pngChunk("IEND", {});
        // 10000 x 1600 is exactly 16 million pixels with neither side above 10000, so it passes.
        // 4001 x 4000 is 16,004,000 and fails, and a zero side fails too.
        QTest::newRow("png 10000 x 1600") << pngHeader(10000, 1600) + end << true;
        QTest::newRow("png 1 x 10000") << pngHeader(1, 10000) + end << true;
        QTest::newRow("png 1 x 10001") << pngHeader(1, 10001) + end << false;
        QTest::newRow("png 4001 x 4000") << pngHeader(4001, 4000) + end << false;
        QTest::newRow("png 0 x 1") << pngHeader(0, 1) + end << false;
        // A top-down 1-bit bitmap of 10000 x 1600. Each row of 10000 bits rounds up to 313
        // four-byte words, 1252 bytes, after 8 bytes of a two-entry colour table, so the data is
        // complete.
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
        // Only the check runs here, with no decoding, so the bounds are tested on the headers
        // alone.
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
        // States travel as int, so one column holds shown and refused rows alike and is compared
        // with the host's state cast the same way.
        const int shown = int(PictureHost::State::Picture);
        const int refused = int(PictureHost::State::Unreadable);
        QTest::newRow("PNG of 16 bits, 2900 x 2900") << png16({2900, 2900}) << shown << QSize(2900, 2900);
        QTest::newRow("PNG of 16 bits, 4000 x 4000") << png16({4000, 4000}) << shown << QSize(4000, 4000);
        // Same sides as the row above but RGBA at 16 bits: the check refuses it, though 16 million
        // pixels is within the pixel bound.
        QTest::newRow("PNG of 16 bits RGBA, 4000 x 4000") << png({4000, 4000}, 16, 6) << refused << QSize();
        // Turned by its Exif header, the 4000 x 2000 frame is reported with its sides swapped.
        QTest::newRow("JPEG turned by its Exif header")
            << jpeg({4000, 2000}, false, false, 6) << shown << QSize(2000, 4000);
        QTest::newRow("JPEG, baseline 4000 x 4000") << jpeg({4000, 4000}, false) << shown << QSize(4000, 4000);
        QTest::newRow("JPEG, progressive 4:2:0 4000 x 4000") << jpeg({4000, 4000}, true) << shown << QSize(4000, 4000);
        QTest::newRow("JPEG, progressive 4:4:4 2800 x 2800")
            << jpeg({2800, 2800}, true, true) << shown << QSize(2800, 2800);
        QTest::newRow("JPEG, progressive 4:4:4 4000 x 4000") << jpeg({4000, 4000}, true, true) << refused << QSize();
        QTest::newRow("JPEG, one component a scan, 2800 x 2800")
            << jpegScanPerComponent({2800, 2800}) << shown << QSize(2800, 2800);
        QTest::newRow("JPEG, one component a scan, 4000 x 4000")
            << jpegScanPerComponent({4000, 4000}) << refused << QSize();
        QTest::newRow("GIF restoring frames, 2000 x 2000")
            << gifRestoringPrevious({2000, 2000}, 2) << int(PictureHost::State::Animation) << QSize(2000, 2000);
        QTest::newRow("GIF restoring frames, 4000 x 4000")
            << gifRestoringPrevious({4000, 4000}, 2) << refused << QSize();
    }
    void largePicturesWithinTheWorkingMemory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QFETCH(QSize, size);
        // Named .jpg for every row, GIFs and PNGs included; the content decides.
        const QString path = write(QStringLiteral("MyTempTu01.jpg"), bytes);
        // The check alone must already predict the outcome, and loadFile's result below has to
        // match it.
        QCOMPARE(PictureCheck::inspect(bytes).sound(), state != int(PictureHost::State::Unreadable));
        QWidget window;
        window.resize(1020, 765);
        PictureHost host(&window);
        // The question's usual place, 744, 59, 280 x 210 in pixels at 15 twips a pixel.
        host.setGeometryTwips(11160, 880, 4200, 3150);
        window.show();
        QCOMPARE(host.loadFile(path), state != int(PictureHost::State::Unreadable));
        QCOMPARE(int(host.state()), state);
        QCOMPARE(host.pictureSize(), size);
        // Shown in its place, enlarged to the full area and zoomed to the largest step: a picture every time.
        const bool placeholder = state == int(PictureHost::State::Unreadable);
        // Its place, the full window area and the largest zoom step. A 10 x 10 grab from the
        // host's centre is the placeholder grey exactly when the row was refused.
        for (const QRect &twips :
             {QRect(11160, 880, 4200, 3150), QRect(0, -240, 15300, 11475), QRect(-15200, -11640, 45700, 34275)}) {
            host.setGeometryTwips(twips.x(), twips.y(), twips.width(), twips.height());
            const QImage painted = host.grab(QRect(host.width() / 2 - 5, host.height() / 2 - 5, 10, 10)).toImage();
            QCOMPARE(painted.pixelColor(5, 5) == QColor(0xC8, 0xC8, 0xC8), placeholder);
        }
        // The information reader agrees with the host: it reads what was shown and refuses what
        // was not.
        ImgInfo info(path);
        QCOMPARE(info.read(), !placeholder);
    }

    // Every kind of PNG is read row by row at 8 bits a sample: the colours are Qt's own decoder's, at the size asked
    // and reduced, whatever the depth, colour type or interlacing.
    void pngOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One colour, opaque and at half alpha; the colour types that carry alpha get the half
        // one, so premultiplied results are compared.
        const QRgb opaque = 0xFF2080C0, half = 0x802080C0;
        // Two interlacing modes times (2 depths x 4 colour types + 3 low grey depths + 2 palette
        // depths) make 26 rows, plus the two pattern rows.
        for (bool interlaced : {false, true}) {
            const QByteArray tail = interlaced ? " interlaced" : "";
            for (int depth : {8, 16}) {
                const QByteArray d = " " + QByteArray::number(depth) + " bits" + tail;
                QTest::newRow("grey" + d) << PictureSamples::png({37, 23}, depth, 0, interlaced, opaque);
                QTest::newRow("RGB" + d) << PictureSamples::png({37, 23}, depth, 2, interlaced, opaque);
                QTest::newRow("grey and alpha" + d) << PictureSamples::png({37, 23}, depth, 4, interlaced, half);
                QTest::newRow("RGBA" + d) << PictureSamples::png({37, 23}, depth, 6, interlaced, half);
            }
            for (int depth : {1, 2, 4})
                QTest::newRow("grey " + QByteArray::number(depth) + " bits" + tail)
                    << PictureSamples::png({37, 23}, depth, 0, interlaced, opaque);
            for (int depth : {1, 8})
                QTest::newRow("palette " + QByteArray::number(depth) + " bits" + tail)
                    << PictureSamples::png({37, 23}, depth, 3, interlaced, half);
        }
        // A picture that is not of one colour, reduced: each pixel the mean of its block, as Qt's smooth scaling.
        QImage pattern(64, 48, QImage::Format_ARGB32);
        // At 64 x 48 the channels stay within 0..255: red up to 252, green up to 235, blue up to
        // 189, alpha down to 192, so no value wraps.
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgba(x * 4, y * 5, (x ^ y) * 3, 255 - x));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pattern.save(&buffer, "PNG");
        QTest::newRow("pattern with alpha") << bytes;
        // Interlaced, the rows of the last pass come between those of the others: each must land in its place.
        QTest::newRow("pattern with alpha, interlaced") << PictureSamples::pngInterlaced(pattern);
    }
    void pngOfEveryKind()
    {
        QFETCH(QByteArray, bytes);
        // Qt's own decode, converted to premultiplied ARGB to match PngReader's output, is the
        // reference.
        const QImage qt = QImage::fromData(bytes, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!qt.isNull());
        // At the picture's own size the result must equal Qt's exactly, pixel for pixel.
        QCOMPARE(PngReader::read(bytes, qt.size()), qt);
        // The reductions to 16 x 12, 5 x 3 and 1 x 1 are compared with Qt's smooth scaling,
        // allowing 12 per channel. Shifts 0, 8, 16 and 24 pick blue, green, red and alpha from
        // each ARGB value.
        for (const QSize &size : {QSize(16, 12), QSize(5, 3), QSize(1, 1)}) {
            const QImage ours = PngReader::read(bytes, size);
            const QImage theirs = qt.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QCOMPARE(ours.size(), size);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    for (int shift : {0, 8, 16, 24}) {
                        const int a = int(ours.pixel(x, y) >> shift & 0xFF),
                                  b = int(theirs.pixel(x, y) >> shift & 0xFF);
                        QVERIFY2(std::abs(a - b) <= 12, qPrintable(QStringLiteral("%1,%2: %3 against %4")
                                                                       .arg(x)
                                                                       .arg(y)
                                                                       .arg(ours.pixel(x, y), 8, 16)
                                                                       .arg(theirs.pixel(x, y), 8, 16)));
                    }
        }
    }

    // Transparency as a PNG stores it, row after row or interlaced: a grey or RGB key takes the pixels whose samples
    // equal it at the file's depth (16-bit samples before they are rounded), and a key beyond that depth's values
    // takes none; palette entries past the transparency chunk are opaque, an index past the palette is opaque black,
    // and a transparency chunk longer than the palette is ignored.
    void pngTransparency_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<QList<int>>("samples"); // one row, repeated
        QTest::addColumn<QByteArray>("palette");
        QTest::addColumn<QByteArray>("transparency");
        QTest::addColumn<QList<uint>>("expected"); // premultiplied
        const QByteArray none;
        // Packs each key value as two big-endian bytes, the layout of a PNG transparency key:
        // key({5}) gives 00 05 and key({0x1234}) gives 12 34.
        const auto key = [](std::initializer_list<int> v) {
            QByteArray b;
            for (int s : v)
                b += char(s >> 8) + QByteArray(1, char(s));
            return b;
        };
        const QByteArray redGreen = QByteArray::fromHex("ff000000ff00");
        // Expected values are premultiplied ARGB, so any fully transparent pixel is 0 whatever its
        // colour.
        const uint black = 0xFF000000, white = 0xFFFFFFFF, clear = 0;
        for (bool interlaced : {false, true}) {
            const QByteArray tail = interlaced ? ", interlaced" : "";
            // Appends ", interlaced" to the tag in the second pass; pngTransparency reads that
            // suffix back to decide how to build the file.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(QByteArray(name + tail).constData());
            };
            // At 1 bit the key 1 makes every white pixel transparent. Keys 3 and 256 lie beyond
            // the 1-bit range and match nothing.
            row("grey 1 bit, key 1") << 1 << 0 << QList<int>{0, 1, 0, 1} << none << key({1})
                                     << QList<uint>{black, clear, black, clear};
            row("grey 1 bit, key 3 beyond the depth")
                << 1 << 0 << QList<int>{0, 1, 0, 1} << none << key({3}) << QList<uint>{black, white, black, white};
            row("grey 1 bit, key 256 beyond the depth")
                << 1 << 0 << QList<int>{0, 1, 0, 1} << none << key({256}) << QList<uint>{black, white, black, white};
            // At 2 bits, grey 1 scales to 0x55 (1 x 85) and grey 2 to 0xAA; the key 2 clears only
            // the third pixel.
            row("grey 2 bits, key 2") << 2 << 0 << QList<int>{0, 1, 2, 3} << none << key({2})
                                      << QList<uint>{black, 0xFF555555, clear, white};
            row("grey 2 bits, key 6 beyond the depth") << 2 << 0 << QList<int>{0, 1, 2, 3} << none << key({6})
                                                       << QList<uint>{black, 0xFF555555, 0xFFAAAAAA, white};
            row("grey 4 bits, key 5") << 4 << 0 << QList<int>{5, 15, 0, 5} << none << key({5})
                                      << QList<uint>{clear, white, black, clear};
            row("grey 4 bits, key 21 beyond the depth") << 4 << 0 << QList<int>{5, 15, 0, 5} << none << key({21})
                                                        << QList<uint>{0xFF555555, white, black, 0xFF555555};
            row("grey 8 bits, key 261 beyond the depth")
                << 8 << 0 << QList<int>{5, 255, 0} << none << key({261}) << QList<uint>{0xFF050505, white, black};
            // 0x1235 is not taken by the key, although it rounds to the same 8-bit 0x12 as 0x1234:
            // matching happens before rounding.
            row("grey 16 bits, key matched at 16 bits")
                << 16 << 0 << QList<int>{0x1234, 0x1235, 0, 0xFFFF} << none << key({0x1234})
                << QList<uint>{clear, 0xFF121212, black, white};
            row("RGB 8 bits, key") << 8 << 2 << QList<int>{5, 6, 7, 1, 2, 3} << none << key({5, 6, 7})
                                   << QList<uint>{clear, 0xFF010203};
            row("RGB 8 bits, key beyond the depth") << 8 << 2 << QList<int>{5, 6, 7, 1, 2, 3} << none
                                                    << key({0x105, 6, 7}) << QList<uint>{0xFF050607, 0xFF010203};
            row("RGB 16 bits, key matched at 16 bits")
                << 16 << 2 << QList<int>{0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC, 0, 0, 0} << none
                << key({0x1234, 0x5678, 0x9ABC}) << QList<uint>{clear, 0xFF12569A, black};
            // Palette entry 0 has alpha 0x80, so red 0xFF premultiplies to 0x80 and gives
            // 0x80800000. Entry 1 has no transparency byte and stays opaque. Indexes 2 and 5 lie
            // past the two-entry palette and become opaque black.
            row("palette, shorter transparency, indexes past the palette")
                << 8 << 3 << QList<int>{0, 1, 2, 5} << redGreen << QByteArray("\x80", 1)
                << QList<uint>{0x80800000, 0xFF00FF00, black, black};
            row("palette of 4 bits, indexes past the palette")
                << 4 << 3 << QList<int>{0, 1, 2, 15} << redGreen << QByteArray::fromHex("8040")
                << QList<uint>{0x80800000, 0x40004000, black, black};
            // Three transparency bytes for a two-entry palette: the whole chunk is dropped and
            // both entries are opaque.
            row("palette, transparency longer than the palette")
                << 8 << 3 << QList<int>{0, 1, 2} << redGreen << QByteArray::fromHex("804020")
                << QList<uint>{0xFFFF0000, 0xFF00FF00, black};
        }
    }
    void pngTransparency()
    {
        QFETCH(int, depth);
        QFETCH(int, colourType);
        QFETCH(QList<int>, samples);
        QFETCH(QByteArray, palette);
        QFETCH(QByteArray, transparency);
        QFETCH(QList<uint>, expected);
        // The interlacing comes from the data tag, set by the row helper above, rather than from a
        // column of its own.
        const bool interlaced = QByteArray(QTest::currentDataTag()).endsWith("interlaced");
        // One pixel per expected value, and three identical rows are stored, so the expected row
        // holds for every y.
        const QSize size(int(expected.size()), 3);
        QList<int> all;
        for (int y = 0; y < size.height(); ++y)
            all += samples;
        const QByteArray bytes =
            PictureSamples::pngOfSamples(size, depth, colourType, all, palette, transparency, interlaced);
        const QImage ours = PngReader::read(bytes, size);
        QCOMPARE(ours.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(ours.pixel(x, y) == expected[x], qPrintable(QStringLiteral("%1,%2: %3, not %4")
                                                                         .arg(x)
                                                                         .arg(y)
                                                                         .arg(ours.pixel(x, y), 8, 16)
                                                                         .arg(expected[x], 8, 16)));
    }

    // An interlaced PNG gives, at every size, exactly what the same picture stored row after row gives, whatever
    // its sides (odd, a single row or column, fewer pixels than a pass needs).
    void interlacedPngAsStoredPlainly_data()
    {
        QTest::addColumn<QSize>("sides");
        // Sides chosen so that interlacing passes are partly or wholly empty: odd sides, a single
        // row or column, and 1 x 1.
        for (const QSize &s : {QSize(64, 48), QSize(61, 45), QSize(64, 1), QSize(1, 37), QSize(5, 3), QSize(1, 1)})
            QTest::newRow(qPrintable(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()))) << s;
    }
    void interlacedPngAsStoredPlainly()
    {
        QFETCH(QSize, sides);
        QImage pattern(sides, QImage::Format_ARGB32);
        for (int y = 0; y < pattern.height(); ++y)
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgba(x * 4, y * 5, (x ^ y) * 3, 255 - x));
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        pattern.save(&buffer, "PNG");
        const QByteArray interlaced = PictureSamples::pngInterlaced(pattern);
        // At the native sides and three reductions, the interlaced file must read bit for bit like
        // the plainly stored one; a row landed in the wrong place changes some pixel.
        for (const QSize &size : {sides, QSize(16, 12), QSize(5, 3), QSize(1, 1)}) {
            const QImage expected = PngReader::read(plain, size);
            QVERIFY(!expected.isNull());
            QCOMPARE(PngReader::read(interlaced, size), expected);
        }
    }

    // A PNG of 16 bits a sample, as cameras and scanners make them, is shown in its place, enlarged and zoomed
    // without ever being held whole: Qt's decoder held it at 8 bytes a pixel, and its converted and scaled copies
    // besides (3000 x 3000 RGBA: 72 MB, and 160 MB at the peak).
    void deepPngWithinTheWorkingMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Both sides pass the check's 16-bit RGBA limit, which is 3547 a side for a square, so
        // these files must load.
        QTest::newRow("RGBA 2900 x 2900") << PictureSamples::png({2900, 2900}, 16, 6, false, 0x802080C0);
        QTest::newRow("RGBA 3000 x 3000") << PictureSamples::png({3000, 3000}, 16, 6, false, 0x802080C0);
        QTest::newRow("grey 4000 x 4000") << PictureSamples::png({4000, 4000}, 16, 0, false, 0xFF808080);
        // Interlaced: the rows of even number are held until the last pass brings the odd ones, half the picture.
        QTest::newRow("RGBA interlaced 4000 x 4000") << PictureSamples::png({4000, 4000}, 8, 6, true, 0x802080C0);
        QTest::newRow("RGBA 16 bits interlaced 3000 x 3000")
            << PictureSamples::png({3000, 3000}, 16, 6, true, 0x802080C0);
    }
    void deepPngWithinTheWorkingMemory()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("MyTempTu01.png"), bytes);
        QWidget window;
        window.resize(1020, 765);
        PictureHost host(&window);
        host.setGeometryTwips(11160, 880, 4200, 3150);
        window.show();
        // The peak is restarted and the baseline taken after the window is shown, so only the load
        // and the painting below count.
        restartPeak();
        const long before = residentMegabytes();
        QVERIFY(host.loadFile(path));
        QCOMPARE(host.state(), PictureHost::State::Picture);
        // Walks every place the windows use, up to the largest zoom step and back to the
        // question's own place. Each centre must be picture, neither the placeholder grey nor the
        // white background.
        for (const QRect &place : ShownPlaces) {
            host.setGeometryTwips(place.x(), place.y(), place.width(), place.height());
            const QImage painted = host.grab(QRect(host.width() / 2 - 2, host.height() / 2 - 2, 4, 4)).toImage();
            QVERIFY(painted.pixelColor(2, 2) != QColor(0xC8, 0xC8, 0xC8));
            QVERIFY(painted.pixelColor(2, 2) != QColor(Qt::white));
        }
        // What the host holds (at most 2048 x 2048 pixels twice, 32 MB) and painting, or while an interlaced picture is
        // read its rows of even number (32 MB for 4000 x 4000 RGBA); never the picture whole.
        QVERIFY2(residentPeakMegabytes() - before < 56,
                 qPrintable(QStringLiteral("%1 MB").arg(residentPeakMegabytes() - before)));
    }

    // A GIF, a bitmap or a PNG is decoded once: its decoder reads the whole picture whatever size is asked, so every
    // size shown (its place, the full area, the zoom steps and back) is made from what the first decode gave. A
    // JPEG decodes scaled: at the size first shown, then once more when a larger size is shown; a progressive one,
    // or one whose first scan lacks components, costs its whole coefficients at any scale and is decoded once.
    void everySizeShownFromWhatIsHeld_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("decodes");
        // All rows are 2400 x 1800 and saved under a .gif name whatever they are. decodes counts
        // how many times the host ran a decoder over the whole walk.
        QTest::newRow("GIF") << PictureSamples::gifSquares({2400, 1800}) << 1;
        QTest::newRow("bitmap") << PictureSamples::bmpRle8({2400, 1800}) << 1;
        QTest::newRow("PNG of 16 bits") << PictureSamples::png({2400, 1800}, 16, 2) << 1;
        QTest::newRow("PNG, palette") << PictureSamples::png({2400, 1800}, 8, 3) << 1;
        QTest::newRow("JPEG") << PictureSamples::jpeg({2400, 1800}, false) << 2;
        QTest::newRow("JPEG, progressive") << PictureSamples::jpeg({2400, 1800}, true) << 1;
        QTest::newRow("JPEG, one component a scan") << PictureSamples::jpegScanPerComponent({2400, 1800}) << 1;
    }
    void everySizeShownFromWhatIsHeld()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, decodes);
        QWidget window;
        window.resize(1020, 765);
        PictureHost host(&window);
        host.setGeometryTwips(11160, 880, 4200, 3150);
        window.show();
        QVERIFY(host.loadFile(write(QStringLiteral("MyTempTu01.gif"), bytes)));
        for (const QRect &place : ShownPlaces) {
            host.setGeometryTwips(place.x(), place.y(), place.width(), place.height());
            const QImage painted = host.grab(QRect(host.width() / 2 - 2, host.height() / 2 - 2, 4, 4)).toImage();
            QVERIFY(painted.pixelColor(2, 2) != QColor(0xC8, 0xC8, 0xC8));
        }
        // The count covers the initial load and every geometry change in the walk above.
        QCOMPARE(host.decodeCount(), decodes);
    }

    // A JPEG is read at a scale of eighths and reduced to the size asked: its colours are Qt's own decoder's, for
    // every kind of JPEG, at its own size and reduced.
    void jpegOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Four flat quarters whose channels differ, so that swapped channels or a wrong colour space show.
        QImage quarters(96, 64, QImage::Format_RGB32);
        const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200), qRgb(230, 220, 60)};
        // The boundaries at 48 and 32 split the 96 x 64 image in half each way; the odd-sides row
        // crops it to 93 x 61, leaving the right and bottom quarters smaller.
        for (int y = 0; y < quarters.height(); ++y)
            for (int x = 0; x < quarters.width(); ++x)
                quarters.setPixel(x, y, colours[(y >= 32 ? 2 : 0) + (x >= 48 ? 1 : 0)]);
        const auto encoded = [](const QImage &image, bool progressive) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            // High quality keeps each flat quarter close to its source colour, so the tolerance of
            // 16 below is mostly taken up by the readers.
            writer.setQuality(95);
            writer.setProgressiveScanWrite(progressive);
            writer.write(image);
            return bytes;
        };
        QTest::newRow("baseline") << encoded(quarters, false);
        QTest::newRow("progressive") << encoded(quarters, true);
        // The grey row gives a one-component JPEG.
        QTest::newRow("grey") << encoded(quarters.convertToFormat(QImage::Format_Grayscale8), false);
        QTest::newRow("odd sides") << encoded(quarters.copy(0, 0, 93, 61), false);
    }
    void jpegOfEveryKind()
    {
        QFETCH(QByteArray, bytes);
        const QImage qt = QImage::fromData(bytes, "jpeg").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!qt.isNull());
        // The full size, half of it, and two small sizes whose proportions differ from the
        // picture's, so both results are stretched the same way.
        for (const QSize &size : {qt.size(), QSize(qt.width() / 2, qt.height() / 2), QSize(12, 8), QSize(4, 4)}) {
            const QImage ours = JpegReader::read(bytes, size);
            QCOMPARE(ours.size(), size);
            QCOMPARE(ours.format(), QImage::Format_ARGB32_Premultiplied);
            const QImage theirs = qt.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // The middle of each quarter, away from the edges that the scales blur differently.
            for (const QPointF &at :
                 {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
                // Quarter centres: at 12 x 8 the points are (3,2), (9,2), (3,6) and (9,6).
                const QPoint p(int(at.x() * size.width()), int(at.y() * size.height()));
                const QRgb a = ours.pixel(p), b = theirs.pixel(p);
                for (int shift : {0, 8, 16, 24})
                    QVERIFY2(std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= 16,
                             qPrintable(QStringLiteral("%1 x %2 at %3,%4: %5 against %6")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(p.x())
                                            .arg(p.y())
                                            .arg(a, 8, 16)
                                            .arg(b, 8, 16)));
            }
        }
        // Twenty bytes hold no complete frame, so the reader returns a null image.
        QVERIFY(JpegReader::read(bytes.left(20), {8, 8}).isNull());
    }

    // What the check passes, the decoder reads: over JPEGs of every start-of-frame marker, sample precision, first
    // component's sampling and quantization table, and component count, a picture that passes is decoded, and one
    // refused as of a kind the program cannot read (12 bits a sample, lossless, hierarchical, components it cannot
    // put together) is indeed not; the host shows its placeholder and the picture information cannot read it.
    void jpegPassedIsJpegDecoded()
    {
        QList<QPair<QString, QByteArray>> cases;
        // 0xC0 to 0xCF without 0xC4 and 0xCC leaves 14 frame markers, and three precisions give 42
        // cases. With 36 samplings, 6 tables and 5 component counts, there are 89 cases in all.
        for (int marker = 0xC0; marker <= 0xCF; ++marker) {
            if (marker == 0xC4 || marker == 0xCC)
                continue; // the Huffman and arithmetic table segments, no frames
            for (int precision : {8, 12, 16})
                cases.append({QStringLiteral("marker %1, %2 bits").arg(marker, 0, 16).arg(precision),
                              PictureSamples::jpegFrameVariant(marker, precision)});
        }
        for (int h = 0; h <= 5; ++h)
            for (int v = 0; v <= 5; ++v)
                cases.append({QStringLiteral("sampling %1 x %2").arg(h).arg(v),
                              PictureSamples::jpegFrameVariant(0xC0, 8, h << 4 | v)});
        for (int table = 0; table <= 5; ++table)
            cases.append({QStringLiteral("table %1").arg(table), PictureSamples::jpegFrameVariant(0xC0, 8, -1, table)});
        for (int n = 1; n <= 5; ++n)
            cases.append({QStringLiteral("%1 components").arg(n), PictureSamples::jpegComponents(n)});
        int passed = 0, unsupported = 0;
        // A case refused for any other reason, such as damage, is counted on neither side and only
        // has to be non-empty.
        for (const auto &[name, bytes] : cases) {
            QVERIFY2(!bytes.isEmpty(), qPrintable(name));
            const PictureCheck::Shape shape = PictureCheck::inspect(bytes);
            // Decoding at 16 x 16 is enough to tell whether the reader accepts the frame.
            const bool decoded = !JpegReader::read(bytes, QSize(16, 16)).isNull();
            if (shape.sound()) {
                ++passed;
                QVERIFY2(decoded, qPrintable(name + QStringLiteral(": passed, but not decoded")));
            } else if (shape.refusal == PictureCheck::Refusal::Unsupported) {
                ++unsupported;
                QVERIFY2(!decoded, qPrintable(name + QStringLiteral(": refused, but decoded")));
                const QString path = write(QStringLiteral("MyTempTu01.jpg"), bytes);
                PictureHost host;
                QVERIFY(!host.loadFile(path));
                QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
                QVERIFY(!ImgInfo(path).read());
            }
        }
        // Both sides of the rule were met: the decoded processes, and 12-bit, lossless and hierarchical frames.
        QVERIFY2(passed >= 20 && unsupported >= 40, qPrintable(QStringLiteral("%1 %2").arg(passed).arg(unsupported)));
    }

    // A PNG whose image data inflates far beyond the rows its header declares shows its rows; what follows them is
    // not inflated.
    void pngDataBeyondItsRowsIsIgnored_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<qint64>("extra");
        // 64 << 20 is 67,108,864 bytes of surplus; the first row is the control with none.
        QTest::newRow("1 x 1, nothing beyond") << QSize(1, 1) << false << qint64(0);
        QTest::newRow("1 x 1, 64 MB beyond") << QSize(1, 1) << false << (qint64(64) << 20);
        QTest::newRow("37 x 23, 64 MB beyond") << QSize(37, 23) << false << (qint64(64) << 20);
        QTest::newRow("37 x 23 interlaced, 64 MB beyond") << QSize(37, 23) << true << (qint64(64) << 20);
    }
    void pngDataBeyondItsRowsIsIgnored()
    {
        QFETCH(QSize, size);
        QFETCH(bool, interlaced);
        QFETCH(qint64, extra);
        const QByteArray bytes = PictureSamples::pngInflatingBeyondItsRows(size, extra, interlaced);
        // The surplus does not make the file damaged: the check still passes it.
        QVERIFY(PictureCheck::inspect(bytes).sound());
        const QImage image = PngReader::read(bytes, size);
        QCOMPARE(image.size(), size);
        // The last pixel of the last row is read, so every declared row was inflated before the
        // surplus was left aside.
        QCOMPARE(image.pixel(size.width() - 1, size.height() - 1), qRgb(0, 0, 0));
        PictureHost host;
        host.resize(80, 60);
        QVERIFY(host.loadFile(write(QStringLiteral("MyTempTu01.png"), bytes)));
        QCOMPARE(host.pictureSize(), size);
    }

    // A JPEG's Exif orientation turns and mirrors it as Qt's reader does, whatever size it is shown and held at.
    void jpegOrientationAsStored_data()
    {
        QTest::addColumn<int>("orientation");
        // Exif orientations 1 to 8; those that swap the sides change the reference size below, and
        // the host must report the same.
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
    }
    void jpegOrientationAsStored()
    {
        QFETCH(int, orientation);
        QImage quarters(1600, 1000, QImage::Format_RGB32);
        const QRgb colours[4] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200), qRgb(230, 220, 60)};
        for (int y = 0; y < quarters.height(); ++y)
            for (int x = 0; x < quarters.width(); ++x)
                quarters.setPixel(x, y, colours[(y >= 500 ? 2 : 0) + (x >= 800 ? 1 : 0)]);
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        quarters.save(&buffer, "JPG", 95);
        const QByteArray bytes = PictureSamples::jpegOriented(plain, orientation);
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "jpeg");
        // Qt's reader with automatic transformation is the reference for both the turned size and
        // the colours.
        reader.setAutoTransform(true);
        const QImage expected = reader.read();
        QVERIFY(!expected.isNull());

        QWidget window;
        window.resize(1020, 765);
        PictureHost host(&window);
        host.setGeometryTwips(11160, 880, 4200, 3150);
        window.show();
        QVERIFY(host.loadFile(write(QStringLiteral("MyTempTu01.jpg"), bytes)));
        QCOMPARE(host.pictureSize(), expected.size());
        // Only the question's place and the full area. The fitted rectangle is the reference size
        // scaled into the host with its proportions kept and centred, and its quarter centres are
        // compared with the reference's.
        for (const QRect &place : {ShownPlaces[0], ShownPlaces[1]}) {
            host.setGeometryTwips(place.x(), place.y(), place.width(), place.height());
            QSize fitted = expected.size().scaled(host.size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((host.width() - fitted.width()) / 2, (host.height() - fitted.height()) / 2),
                               fitted);
            const QImage shot = host.grab().toImage();
            for (const QPointF &at :
                 {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
                const QColor got = shot.pixelColor(target.x() + int(at.x() * target.width()),
                                                   target.y() + int(at.y() * target.height()));
                const QColor want =
                    expected.pixelColor(int(at.x() * expected.width()), int(at.y() * expected.height()));
                QVERIFY2(std::abs(got.red() - want.red()) <= 16 && std::abs(got.green() - want.green()) <= 16 &&
                             std::abs(got.blue() - want.blue()) <= 16,
                         qPrintable(QStringLiteral("%1 against %2").arg(got.name(), want.name())));
            }
        }
    }

    // A GIF's size is its logical screen, as the check validated it, though the decoder names another for files
    // whose first frame is far smaller (1 x 1) or empty: the picture keeps its proportions and is drawn.
    void gifSizedByItsScreen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        const int still = int(PictureHost::State::Picture), animated = int(PictureHost::State::Animation);
        using PictureSamples::gifSmallFrames;
        // The logical screen is 3000 x 2100 while the frames are 1 x 1 or 0 x 0. Three frames
        // animate and one does not, yet all four rows take the screen's size.
        QTest::newRow("animation of 1 x 1 frames") << gifSmallFrames({3000, 2100}, {1, 1}, {1, 1}, 3) << animated;
        QTest::newRow("animation, first frame 0 x 0") << gifSmallFrames({3000, 2100}, {0, 0}, {1, 1}, 3) << animated;
        QTest::newRow("still, a frame of 1 x 1") << gifSmallFrames({3000, 2100}, {1, 1}, {1, 1}, 1) << still;
        QTest::newRow("still, a frame of 0 x 0") << gifSmallFrames({3000, 2100}, {0, 0}, {1, 1}, 1) << still;
    }
    void gifSizedByItsScreen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        QWidget window;
        window.resize(400, 400);
        PictureHost host(&window);
        // A 300 x 300 host: 3000 x 2100 fits as 300 x 210, from y 45 to 255, so y 60 and 150 fall
        // inside it and y 40 and 260 outside.
        host.setGeometry(0, 0, 300, 300);
        window.show();
        QVERIFY(host.loadFile(write(QStringLiteral("MyTempTu02.gif"), bytes)));
        QCOMPARE(int(host.state()), state);
        QCOMPARE(host.pictureSize(), QSize(3000, 2100));
        // 300 x 210 in the middle: the screen's background (red) there, white above and below it.
        const QImage shot = host.grab().toImage();
        QCOMPARE(shot.pixelColor(150, 150), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(150, 60), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(150, 40), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(150, 260), QColor(Qt::white));
    }

    // Why the check refused a picture, and for one too large the largest size of its proportions and kind that
    // would pass (what the editor tells the user): that size passes, and a tenth more would not.
    void refusalTellsWhy_data()
    {
        using PictureCheck::Limit;
        using PictureCheck::Refusal;
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QSize>("largest");
        const int tooLarge = int(Refusal::TooLarge);
        // 4100 x 4100 reduces to 4000 x 4000, exactly 16 million pixels. 1 x 20000 is held by the
        // 10000 side bound, and 12000 x 3000 keeps its 4:1 shape at 8000 x 2000, again 16 million.
        QTest::newRow("png 4100 x 4100") << "png" << QSize(4100, 4100) << tooLarge << int(Limit::Pixels)
                                         << QSize(4000, 4000);
        QTest::newRow("png 1 x 20000") << "png" << QSize(1, 20000) << tooLarge << int(Limit::Pixels) << QSize(1, 10000);
        QTest::newRow("png 12000 x 3000")
            << "png" << QSize(12000, 3000) << tooLarge << int(Limit::Pixels) << QSize(8000, 2000);
        // 2896 squared is 8,386,816 pixels; for the restoring GIF, 3072 squared is 9,437,184.
        QTest::newRow("progressive JPEG 3000 x 3000, 4:4:4")
            << "progressive" << QSize(3000, 3000) << tooLarge << int(Limit::ProgressiveJpeg) << QSize(2896, 2896);
        QTest::newRow("JPEG 3000 x 3000, a component a scan")
            << "component scans" << QSize(3000, 3000) << tooLarge << int(Limit::ComponentScanJpeg) << QSize(2896, 2896);
        QTest::newRow("GIF 4000 x 4000 restoring frames")
            << "restoring gif" << QSize(4000, 4000) << tooLarge << int(Limit::GifRestoringFrames) << QSize(3072, 3072);
        QTest::newRow("png cut in a chunk")
            << "cut png" << QSize(40, 30) << int(Refusal::Damaged) << int(Limit::None) << QSize();
        QTest::newRow("png cut and too large")
            << "cut png" << QSize(40000, 30) << int(Refusal::Damaged) << int(Limit::None) << QSize();
        QTest::newRow("text") << "text" << QSize(1, 1) << int(Refusal::NoPicture) << int(Limit::None) << QSize();
        QTest::newRow("PNG of 16 bits 4000 x 4000")
            << "png16" << QSize(4000, 4000) << int(Refusal::None) << int(Limit::None) << QSize();
        // Its samples take the time: 16-bit RGBA beyond 96 MB of them, a quarter more when interlaced.
        QTest::newRow("PNG of 16 bits RGBA 4000 x 4000")
            << "png16 rgba" << QSize(4000, 4000) << tooLarge << int(Limit::DeepPng) << QSize(3547, 3547);
        // 3547 squared is 12,581,209 pixels at 8 bytes each, 100,649,672 bytes, just under 96 MB
        // (100,663,296). Interlaced RGBA gives 3663 x 2747 x 8 x 1.25 = 100,622,610, and
        // interlaced RGB at 6 bytes gives 3663 squared x 7.5, about 100,631,768.
        QTest::newRow("PNG of 16 bits RGBA 4000 x 3000, interlaced")
            << "png16 rgba interlaced" << QSize(4000, 3000) << tooLarge << int(Limit::DeepPng) << QSize(3663, 2747);
        QTest::newRow("PNG of 16 bits RGB 4000 x 4000, interlaced")
            << "png16 interlaced" << QSize(4000, 4000) << tooLarge << int(Limit::DeepPng) << QSize(3663, 3663);
    }
    void refusalTellsWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(int, refusal);
        QFETCH(int, limit);
        QFETCH(QSize, largest);
        // Builds a file of the named kind at any size, so the same kind can be rebuilt at the
        // reported largest size and a tenth above it; an unknown kind gives plain text.
        const auto sample = [&kind](const QSize &s) -> QByteArray {
            using namespace PictureSamples;
            if (kind == QLatin1String("png"))
                return pngHeader(quint32(s.width()), quint32(s.height())) + PngPixels + pngChunk("IEND", {});
            if (kind == QLatin1String("png16"))
                return png16(s);
            if (kind.startsWith(QLatin1String("png16 ")))
                return png(s, 16, kind.contains(QLatin1String("rgba")) ? 6 : 2,
                           kind.endsWith(QLatin1String("interlaced")));
            if (kind == QLatin1String("cut png"))
                return pngHeader(quint32(s.width()), quint32(s.height())) + PngPixels.left(6);
            if (kind == QLatin1String("progressive"))
                return jpeg(s, true, true);
            if (kind == QLatin1String("component scans"))
                return jpegScanPerComponent(s);
            if (kind == QLatin1String("restoring gif"))
                return gifRestoringPrevious(s, 2);
            return "not a picture";
        };
        const PictureCheck::Shape shape = PictureCheck::inspect(sample(size));
        QCOMPARE(int(shape.refusal), refusal);
        QCOMPARE(int(shape.limit), limit);
        QCOMPARE(shape.largestSound, largest);
        // QSize * 1.1 rounds each side, so 4000 x 4000 becomes 4400 x 4400, which must fail. This
        // runs only when a largest size was reported.
        if (shape.largestSound.isValid()) {
            QVERIFY(PictureCheck::inspect(sample(shape.largestSound)).sound());
            QVERIFY(!PictureCheck::inspect(sample(shape.largestSound * 1.1)).sound());
        }
    }

    void missingFileShowsPlaceholder()
    {
        PictureHost host;
        // No file is written: a path that does not exist ends in Unreadable, not Empty.
        QVERIFY(!host.loadFile(m_dir.filePath("gone.jpg")));
        QCOMPARE(host.state(), PictureHost::State::Unreadable);
        QCOMPARE(host.placeholderText(), QStringLiteral("无法显示图片"));
    }

    void clearResetsToEmpty()
    {
        PictureHost host;
        QVERIFY(host.loadFile(write("anim2.gif", makeGif({0, 1}))));
        // Clearing after an animation drops the path, the type and the size together.
        host.clear();
        QCOMPARE(host.state(), PictureHost::State::Empty);
        QVERIFY(host.movie().isEmpty());
        QVERIFY(host.contentType().isEmpty());
        QVERIFY(!host.pictureSize().isValid());
        // The Flash placeholder's text is cleared as well.
        host.loadFile(write("x.swf", swfHeader("FWS")));
        host.clear();
        QVERIFY(host.placeholderText().isEmpty());
        // An empty Movie empties the host rather than showing the "cannot show" placeholder.
        host.loadFile(write("y.swf", swfHeader("FWS")));
        // An empty path leaves the host Empty, unlike a missing file, which shows the placeholder.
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
        // 400 x 200 in 100 x 100 fits as 100 x 50 from y 25 to 75, so y 30 is red and y 20 white.
        // 20 x 10 in 200 x 200 fills 200 x 100 from y 50 to 150. 10 x 40 in 300 x 200 fits as 50 x
        // 200 from x 125 to 175, so x 150 is red and x 120 white.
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
        // 15 twips a pixel, rounded to nearest: 7/15 = 0.47 gives 0, 8/15 = 0.53 gives 1, and
        // 880/15 = 58.7 gives 59.
        QTest::newRow("7 rounds down") << 7 << 0;
        QTest::newRow("8 rounds up") << 8 << 1;
        QTest::newRow("880") << 880 << 59;
        QTest::newRow("full height") << 11475 << 765;
        QTest::newRow("full width") << 15300 << 1020;
        // Negative values round symmetrically: -8 gives -1, and -3040/15 = -202.7 gives -203.
        QTest::newRow("-7") << -7 << 0;
        QTest::newRow("-8") << -8 << -1;
        QTest::newRow("-240") << -240 << -16;
        QTest::newRow("zoom left -3040") << -3040 << -203;
    }
    void twipsConversion()
    {
        QFETCH(int, twips);
        QFETCH(int, px);
        // Each row is checked with both signs and as a round trip: converting the pixels back to
        // twips and then to pixels again returns them.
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
        // 11160/15 = 744, 880/15 rounds to 59, 4200/15 = 280 and 3150/15 = 210.
        QCOMPARE(host.geometry(), QRect(744, 59, 280, 210));
        // The twips read back are those that were set, not the pixels converted back: 880 stays
        // 880, though 59 x 15 is 885.
        QCOMPARE(host.geometryTwips(), QRect(11160, 880, 4200, 3150));
        host.setGeometryTwips(-3040, -2280, 21380, 16035);
        QCOMPARE(host.widthTwips(), 21380);
        QCOMPARE(host.heightTwips(), 16035);
        QCOMPARE(host.leftTwips(), -3040);
        QCOMPARE(host.topTwips(), -2280);
        // 21380/15 = 1425.3 gives 1425, 16035/15 = 1069 and -2280/15 = -152.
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
        // Focus starts on the button, so the first click has to move it to the host.
        button->setFocus();

        QSignalSpy got(host, &PictureHost::focusReceived);
        QSignalSpy lost(host, &PictureHost::focusLost);
        QSignalSpy clicked(host, &PictureHost::clicked);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(got.count(), 1);
        QVERIFY(host->hasFocus());
        QCOMPARE(clicked.count(), 1);

        // A second click while the host holds the focus: clicked grows, focusReceived does not.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(got.count(), 1);
        QCOMPARE(clicked.count(), 2);

        // Moving the focus away emits focusLost once, and the next click counts as a new focus.
        button->setFocus(Qt::OtherFocusReason);
        QCOMPARE(lost.count(), 1);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(got.count(), 2);
    }

    void allowedPictureTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("allowed");
        // The six type names are allowed in any letter case.
        for (const char *t : {"jpg", "jpeg", "gif", "png", "bmp", "swf", "JPG", "Png", "SWF", "JpEg"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("peg") << QStringLiteral("peg") << false;
        // Matching is exact: a trailing blank, a leading dot, path parts, full-width letters or an
        // embedded NUL each make the name unknown.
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
        // Starts with the two letters of the bitmap signature yet is only text; the signature
        // alone does not make a bitmap, and the type comes back empty.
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
        // read() succeeds for the text and empty rows, reporting an empty type and no size, unlike
        // a missing file or the inconsistent pictures above.
        QVERIFY(info.read());
        QCOMPARE(info.type(), type);
        QCOMPARE(info.size(), size);
    }

    void imgInfoMissingFile()
    {
        ImgInfo info(m_dir.filePath("nothing-here.png"));
        // A missing file fails to read and leaves the type empty.
        QVERIFY(!info.read());
        QVERIFY(info.type().isEmpty());
    }
};

// Creates the application object that widget tests need and runs the private slots in order, each
// _data slot feeding the test of the same name.
QTEST_MAIN(TestPictureHost)
#include "tst_picturehost.moc"
