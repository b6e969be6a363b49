// A fuzz run over picture files: generated PNG, JPEG, GIF and BMP files of many kinds and damaged copies of them go
// through the structure check and the picture host, each with a bound on time and working memory.
//
//   bench_picture_fuzz [cases, default 3000] [seed, default 1] [log file]
//
// Kinds: PNG of 1 to 16 bits, every colour type, interlaced or not, with random rows and filters, and PNG whose data
// goes on beyond its rows (inflating to up to 300 MB); JPEG baseline, progressive, grey and CMYK (with the Adobe
// marker), of random and of large declared sizes, and with a frame rewritten (its process, precision, sampling,
// quantization table or component count, which the decoder may not take); GIF stills and
// animations with frames of odd sizes and places (beyond the screen, 1 x 1, 0 x 0), every disposal, transparency,
// interlacing, local colour tables and zero delays; BMP of 1, 8, 24 and 32 bits, run-length coded, top-down, with
// the larger headers. Half the cases are one of these damaged: bits flipped, bytes set, cut short, a piece repeated
// or a size field overwritten.
//
// Each case is loaded into a host at the question's picture place of a window, painted, enlarged to the full area
// and zoomed to the largest step, in a child process that runs a batch of cases and reports for each its state,
// time and resident peak (reset before each case). A crash or a case that runs past 20 s ends the child; the case
// is counted and the run goes on with the next. For small sound pictures the PNG reader is also compared with Qt's
// own decoder. The summary gives per kind the cases, what became of them, the slowest and the largest, and every
// case beyond 1 s or 150 MB.
#include "PictureSamples.h"
#include "widgets/pictures/PictureCheck.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/pictures/PngReader.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr double BoundMs = 1000;
constexpr double BoundMb = 150;

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
QByteArray le16(int v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
QByteArray le32(quint32 v)
{
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}
quint32 be32At(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8 |
           uchar(b[at + 3]);
}
quint16 be16At(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) << 8 | uchar(b[at + 1]));
}

struct Case {
    QString kind;
    QByteArray bytes;
};

class Maker {
public:
    explicit Maker(quint32 seed) : r(seed) {}

    int pick(int lo, int hi) { return int(r.bounded(lo, hi + 1)); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    // Mostly small, now and then large.
    int side() { return chance(90) ? pick(1, 300) : chance(70) ? pick(300, 2500) : pick(2500, 4500); }

    QByteArray randomBytes(qsizetype n)
    {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(r.bounded(256));
        return b;
    }

    Case png()
    {
        static const int types[] = {0, 2, 3, 4, 6};
        const int type = types[pick(0, 4)];
        QList<int> depths = type == 0   ? QList<int>{1, 2, 4, 8, 16}
                            : type == 3 ? QList<int>{1, 2, 4, 8}
                                        : QList<int>{8, 16};
        const int depth = depths[pick(0, int(depths.size()) - 1)];
        const bool interlaced = chance(30);
        if (chance(10)) { // rows of zeros, and zeros after them inflating to up to 300 MB (a file of 300 KB)
            const QByteArray bytes =
                PictureSamples::pngInflatingBeyondItsRows(QSize(side(), side()), pick(0, 300) << 20, interlaced);
            return {QStringLiteral("PNG inflating beyond its rows%1").arg(interlaced ? ", interlaced" : ""), bytes};
        }
        QSize size(side(), side());
        const bool noise = qint64(size.width()) * size.height() <= 90000;
        QString kind =
            QStringLiteral("PNG type %1, %2 bits%3").arg(type).arg(depth).arg(interlaced ? ", interlaced" : "");
        if (!noise) // large pictures of one colour, as the samples make them
            return {kind, PictureSamples::png(size, depth, type, interlaced, r.generate() | 0x40000000)};
        // Random rows under random filters: every byte is valid pixel data.
        const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const auto rowBytes = [&](qint64 w) { return (w * channels * depth + 7) / 8; };
        QByteArray raw;
        const auto rows = [&](qint64 w, qint64 h) {
            for (qint64 y = 0; y < h && w > 0; ++y)
                raw += char(pick(0, 4)) + (chance(50) ? randomBytes(rowBytes(w)) : QByteArray(rowBytes(w), char(y)));
        };
        if (!interlaced) {
            rows(size.width(), size.height());
        } else {
            static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
            for (const auto &p : pass)
                rows((size.width() - p[0] + p[2] - 1) / p[2], (size.height() - p[1] + p[3] - 1) / p[3]);
        }
        QByteArray out =
            QByteArray("\x89PNG\r\n\x1A\n", 8) +
            PictureSamples::pngChunk("IHDR", be32(quint32(size.width())) + be32(quint32(size.height())) + char(depth) +
                                                 char(type) + QByteArray(2, '\0') + char(interlaced ? 1 : 0));
        if (type == 3)
            out += PictureSamples::pngChunk("PLTE", randomBytes(3 * pick(1, 256)));
        if (chance(30))
            out += PictureSamples::pngChunk("tRNS", randomBytes(type == 3 ? pick(1, 256) : type == 2 ? 6 : 2));
        if (chance(20))
            out += PictureSamples::pngChunk("tEXt", "Comment\0" + randomBytes(pick(0, 100)));
        const QByteArray z = qCompress(raw, pick(0, 9)).mid(4);
        // The data in one or several IDAT chunks.
        for (qsizetype at = 0, step = chance(50) ? z.size() : std::max<qsizetype>(1, z.size() / pick(2, 9));
             at < z.size(); at += step)
            out += PictureSamples::pngChunk("IDAT", z.mid(at, step));
        return {kind, out + PictureSamples::pngChunk("IEND", {})};
    }

    Case jpeg()
    {
        const int mode = pick(0, 4);
        if (mode == 4) { // a frame of a kind or with values the decoder may not take
            static const int markers[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7,
                                          0xC8, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF};
            if (chance(15))
                return {QStringLiteral("JPEG frame rewritten"), PictureSamples::jpegComponents(pick(1, 6))};
            return {QStringLiteral("JPEG frame rewritten"),
                    PictureSamples::jpegFrameVariant(markers[pick(0, 13)], chance(60) ? 8 : pick(0, 16),
                                                     chance(50) ? -1 : pick(0, 0x55), chance(80) ? -1 : pick(0, 5))};
        }
        if (mode == 3)
            return {QStringLiteral("JPEG CMYK"), cmykJpeg(QSize(pick(1, 400), pick(1, 400)))};
        if (mode == 2) { // a small file declaring a large size
            const bool progressive = chance(50);
            const QSize s(pick(1000, 9000), pick(1000, 9000));
            return {QStringLiteral("JPEG declared large%1").arg(progressive ? ", progressive" : ""),
                    chance(25) ? PictureSamples::jpegScanPerComponent(s)
                               : PictureSamples::jpeg(s, progressive, chance(50), chance(20) ? 6 : 1)};
        }
        const bool grey = chance(25), progressive = chance(40);
        QImage image(side() % 800 + 1, side() % 800 + 1, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, grey ? uint((x ^ y) & 0xFF) : qRgb(x & 255, y & 255, (x * y) & 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(pick(1, 100));
        writer.setProgressiveScanWrite(progressive);
        writer.write(image);
        return {QStringLiteral("JPEG %1%2").arg(grey ? "grey" : "colour", progressive ? ", progressive" : ""), bytes};
    }

    // A baseline JPEG of four components (CMYK, as Adobe writes it), each block only its DC value: the standard
    // luminance tables, a difference of zero everywhere but in the first block.
    QByteArray cmykJpeg(const QSize &size)
    {
        QByteArray q = QByteArray::fromHex("ffdb0043") + char(0) + QByteArray(64, char(pick(1, 50)));
        const QByteArray dcTable = QByteArray::fromHex("ffc4001f00"
                                                       "00010501010101010100000000000000"
                                                       "000102030405060708090a0b");
        const QByteArray acTable =
            QByteArray::fromHex("ffc400b510"
                                "0002010303020403050504040000017d") +
            QByteArray::fromHex("01020300041105122131410613516107227114328191a1082342b1c11552d1f0"
                                "2433627282090a161718191a25262728292a3435363738393a434445464748494a"
                                "535455565758595a636465666768696a737475767778797a838485868788898a"
                                "92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7"
                                "c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa");
        QByteArray sof = QByteArray::fromHex("ffc00014") + char(8) + char(size.height() >> 8) + char(size.height()) +
                         char(size.width() >> 8) + char(size.width()) + char(4);
        for (int c = 1; c <= 4; ++c)
            sof += QByteArray(1, char(c)) + char(0x11) + char(0);
        QByteArray sos = QByteArray::fromHex("ffda000e04");
        for (int c = 1; c <= 4; ++c)
            sos += QByteArray(1, char(c)) + char(0x00);
        sos += QByteArray::fromHex("003f00");
        // Each block: DC category 0 ("00"), AC end of block ("1010"); six bits a block.
        const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8) * 4;
        QByteArray scan;
        quint32 acc = 0;
        int bits = 0;
        for (qint64 i = 0; i < blocks; ++i) {
            acc = acc << 6 | 0x0A;
            bits += 6;
            while (bits >= 8) {
                const char byte = char(acc >> (bits - 8));
                scan += byte;
                if (uchar(byte) == 0xFF)
                    scan += '\0';
                bits -= 8;
            }
        }
        if (bits > 0)
            scan += char((acc << (8 - bits)) | ((1 << (8 - bits)) - 1));
        const QByteArray adobe =
            QByteArray::fromHex("ffee000e") + "Adobe" + QByteArray::fromHex("006400000000") + char(chance(50) ? 2 : 0);
        return QByteArray::fromHex("ffd8") + adobe + q + sof + dcTable + acTable + sos + scan +
               QByteArray::fromHex("ffd9");
    }

    Case gif()
    {
        const QSize screen(side(), side());
        const int frames = chance(40) ? 1 : pick(2, 6);
        QList<QRgb> global;
        if (chance(85))
            for (int i = 0, n = 1 << pick(1, 8); i < n; ++i)
                global << (r.generate() | 0xFF000000);
        QList<PictureSamples::GifFrame> list;
        for (int i = 0; i < frames; ++i) {
            PictureSamples::GifFrame f;
            const int odd = pick(0, 9);
            QSize s = odd == 0 ? QSize(0, 0) : odd == 1 ? QSize(1, 1) : odd < 5 ? screen : QSize(side(), side());
            if (qint64(s.width()) * s.height() > 600000) // the frames with all their pixels stay small
                s = QSize(std::min(s.width(), 700), std::min(s.height(), 700));
            f.indexes = QImage(s, QImage::Format_Indexed8);
            const int colours = std::max<int>(2, global.isEmpty() || chance(20) ? 1 << pick(1, 8) : int(global.size()));
            QList<QRgb> table;
            for (int c = 0; c < colours; ++c)
                table << (r.generate() | 0xFF000000);
            f.indexes.setColorTable(table);
            for (int y = 0; y < s.height(); ++y) {
                uchar *line = f.indexes.scanLine(y);
                const bool flat = chance(70);
                for (int x = 0; x < s.width(); ++x)
                    line[x] = uchar(flat ? (y / 7) % colours : pick(0, colours - 1));
            }
            f.at = chance(80) ? QPoint(pick(0, screen.width() / 2), pick(0, screen.height() / 2))
                              : QPoint(pick(0, 65535 - std::max(1, s.width())), pick(0, 40));
            f.delay = chance(30) ? 0 : pick(1, 50);
            f.disposal = pick(0, 3);
            f.transparent = chance(40) ? pick(0, colours - 1) : -1;
            f.interlaced = chance(25);
            f.localTable = global.isEmpty() || chance(20);
            list << f;
        }
        return {QStringLiteral("GIF %1").arg(frames == 1 ? "still" : "animated"),
                PictureSamples::gif(screen, global, list, frames > 1 ? pick(-1, 3) : -1, pick(0, 3))};
    }

    Case bmp()
    {
        const int mode = pick(0, 5);
        if (mode == 0)
            return {QStringLiteral("BMP RLE8"), PictureSamples::bmpRle8(QSize(side(), side()), r.generate())};
        QImage::Format format = mode == 1   ? QImage::Format_Mono
                                : mode == 2 ? QImage::Format_Indexed8
                                : mode == 3 ? QImage::Format_RGB32
                                            : QImage::Format_ARGB32;
        QImage image(side() % 500 + 1, side() % 500 + 1, format);
        if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
            QList<QRgb> table;
            for (int i = 0; i < (format == QImage::Format_Mono ? 2 : 256); ++i)
                table << (r.generate() | 0xFF000000);
            image.setColorTable(table);
        }
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
                line[i] = uchar(r.generate());
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        QString kind = QStringLiteral("BMP %1 bits").arg(uchar(bytes[28]));
        if (mode == 5 && bytes.size() > 30) { // rows stored top down
            bytes.replace(22, 4, le32(quint32(-qint32(image.height()))));
            kind += QStringLiteral(", top down");
        }
        if (chance(20) && bytes.size() > 54) { // a larger header: the 40 bytes, then masks and colour space zeros
            const quint32 header = chance(50) ? 108 : 124;
            bytes.insert(54, QByteArray(int(header - 40), '\0'));
            bytes.replace(14, 4, le32(header));
            bytes.replace(10, 4, le32(quint32(uchar(bytes[10]) | uchar(bytes[11]) << 8) + header - 40));
            kind += QStringLiteral(", header %1").arg(header);
        }
        return {kind, bytes};
    }

    // A damaged copy.
    QByteArray damage(QByteArray b, QString *how)
    {
        if (b.isEmpty())
            return b;
        switch (pick(0, 5)) {
        case 0:
            *how = QStringLiteral("bits flipped");
            for (int i = pick(1, 8); i > 0; --i)
                b[pick(0, int(b.size()) - 1)] ^= char(1 << pick(0, 7));
            break;
        case 1: {
            *how = QStringLiteral("bytes set");
            static const char values[] = {0, '\xFF', '\x7F', '\x80', 1};
            for (int i = pick(1, 4); i > 0; --i)
                b[pick(0, int(b.size()) - 1)] = values[pick(0, 4)];
            break;
        }
        case 2:
            *how = QStringLiteral("cut short");
            b.truncate(pick(0, int(b.size()) - 1));
            break;
        case 3: {
            *how = QStringLiteral("a piece repeated");
            const int at = pick(0, int(b.size()) - 1), n = pick(1, std::min(64, int(b.size()) - at));
            b.insert(pick(0, int(b.size())), b.mid(at, n).repeated(pick(1, 50)));
            break;
        }
        case 4: // a size field: PNG IHDR, GIF screen, BMP header, or any 4 bytes near the start
            *how = QStringLiteral("size overwritten");
            b.replace(pick(6, std::min(30, int(b.size()))), 2, le16(pick(0, 65535)));
            break;
        default:
            *how = QStringLiteral("bytes inserted");
            b.insert(pick(0, int(b.size())), randomBytes(pick(1, 200)));
            break;
        }
        return b;
    }

    Case next()
    {
        Case c;
        switch (pick(0, 3)) {
        case 0: c = png(); break;
        case 1: c = jpeg(); break;
        case 2: c = gif(); break;
        default: c = bmp(); break;
        }
        if (chance(50)) {
            QString how;
            c.bytes = damage(c.bytes, &how);
            c.kind = c.kind.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" damaged: ") + how;
        }
        return c;
    }

private:
    QRandomGenerator r;
};

// What the PNG reader must show for a small PNG: Qt's decoder's picture, once the file says plainly what the reader
// (libpng under it) reads in it. On the files of this run Qt departs from that reading in three classes, and there
// the file is first rewritten, so that these classes are still compared, with the reading they must give:
// - An index beyond the palette is a file error: libpng shows it opaque black, Qt the first entry (white in a 1-bit
//   picture). The palette is padded with black to the depth's size, so that Qt shows black too; a transparency chunk
//   longer than the file's palette, which libpng ignores, is dropped so that the padding does not make it valid.
// - A grey or RGB transparent colour with a sample beyond the depth's largest value matches no pixel (a file error
//   too, it equals no sample): Qt ignores it in a grey picture but matches an 8-bit RGB one by its low byte. The chunk
//   is dropped.
// - A 16-bit RGB picture with a transparent colour is misread by Qt: it takes the rows as four samples a pixel where
//   the file has three, so its pixels come out shifted and wrong. Qt reads the file without the chunk, at 16 bits, and
//   the pixels whose samples equal the key at 16 bits are cleared.
// One class is left as a difference: damage that lies more than 8 KB beyond the data of the rows, which the reader
// never reads (it stops once the rows are complete), where Qt's decoder reads on and fails ("only ours reads it").
QImage soundReading(const QByteArray &bytes)
{
    QByteArray plain = bytes.left(8);
    int depth = 0, type = -1, entries = -1;
    QByteArray key16;
    for (qsizetype at = 8; at < bytes.size();) {
        const qint64 length = at + 8 <= bytes.size() ? qint64(be32At(bytes, at)) : -1;
        if (length < 0 || at + 12 + length > bytes.size()) {
            plain += bytes.mid(at);
            break;
        }
        const QByteArray name = bytes.mid(at + 4, 4), data = bytes.mid(at + 8, length),
                         chunk = bytes.mid(at, 12 + length);
        at += 12 + length;
        const bool intact = PictureSamples::pngChunk(name.constData(), data) == chunk;
        if (intact && name == "IHDR" && data.size() == 13) {
            depth = uchar(data[8]);
            type = uchar(data[9]);
        } else if (intact && name == "PLTE" && type == 3 && depth >= 1 && depth <= 8 && !data.isEmpty() &&
                   data.size() % 3 == 0 && data.size() <= 768) {
            entries = std::min<int>(int(data.size() / 3), 1 << depth);
            plain += PictureSamples::pngChunk("PLTE",
                                              data.left(3 * entries) + QByteArray(3 * ((1 << depth) - entries), '\0'));
            continue;
        } else if (intact && name == "tRNS") {
            const int top = depth >= 16 ? 0xFFFF : (1 << depth) - 1;
            const auto sample = [&](int i) { return 2 * i + 1 < data.size() ? int(be16At(data, 2 * i)) : 0; };
            if (type == 3 && data.size() > entries)
                continue;
            if ((type == 0 && sample(0) > top) || (type == 2 && std::max({sample(0), sample(1), sample(2)}) > top))
                continue;
            if (type == 2 && depth == 16 && data.size() == 6) {
                key16 = data;
                continue;
            }
        }
        plain += chunk;
    }
    const QImage read = QImage::fromData(plain, "png");
    QImage image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!key16.isEmpty() && !read.isNull()) {
        const QRgba64 key = QRgba64::fromRgba64(be16At(key16, 0), be16At(key16, 2), be16At(key16, 4), 0xFFFF);
        for (int y = 0; y < read.height(); ++y)
            for (int x = 0; x < read.width(); ++x)
                if (read.pixelColor(x, y).rgba64() == key)
                    image.setPixel(x, y, 0);
    }
    return image;
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// In the child: each case file of the folder from `first` on; a line per case.
int runCases(const QString &folder, int first, int count)
{
    QWidget window;
    window.resize(1020, 765);
    window.show();
    for (int i = first; i < first + count; ++i) {
        const QString path = QDir(folder).filePath(QString::number(i));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            break;
        const QByteArray bytes = f.readAll();
        f.close();
        QApplication::processEvents();
        resetPeak();
        QElapsedTimer t;
        t.start();
        const PictureCheck::Shape shape = PictureCheck::inspect(bytes);
        const char *state = "no picture";
        if (shape.refusal == PictureCheck::Refusal::Damaged)
            state = "damaged";
        else if (shape.refusal == PictureCheck::Refusal::Unsupported)
            state = "unsupported";
        else if (shape.refusal == PictureCheck::Refusal::TooLarge)
            state = "too large";
        QString differs;
        {
            PictureHost host(&window);
            host.setGeometryTwips(11160, 880, 4200, 3150);
            host.show();
            host.loadFile(path);
            for (const QRect &s :
                 {QRect(11160, 880, 4200, 3150), QRect(0, -240, 15300, 11475), QRect(-15200, -11400, 45700, 34275)}) {
                host.setGeometryTwips(s.x(), s.y(), s.width(), s.height());
                window.grab();
                QApplication::processEvents();
            }
            if (shape.sound())
                state = host.state() == PictureHost::State::Picture     ? "shown"
                        : host.state() == PictureHost::State::Animation ? "animated"
                                                                        : "undecodable";
        }
        const double ms = t.nsecsElapsed() / 1e6;
        const long peak = peakKb();
        // The PNG reader against Qt's decoder, for small pictures.
        if (shape.format == "png" && qint64(shape.size.width()) * shape.size.height() <= 250000) {
            const QImage qt = soundReading(bytes);
            const QImage ours = PngReader::read(bytes, shape.size);
            if (qt.isNull() != ours.isNull())
                differs = qt.isNull() ? QStringLiteral("only ours reads it") : QStringLiteral("only Qt reads it");
            else if (!qt.isNull() && qt.size() != ours.size())
                differs = QStringLiteral("sizes differ");
            else if (!qt.isNull()) {
                // Qt premultiplies 16-bit samples before rounding them to 8 bits, the reader after: one step apart.
                int most = 0;
                for (int y = 0; y < qt.height(); ++y)
                    for (int x = 0; x < qt.width(); ++x)
                        for (int shift : {0, 8, 16, 24})
                            most = std::max(most, std::abs(int(qt.pixel(x, y) >> shift & 0xFF) -
                                                           int(ours.pixel(x, y) >> shift & 0xFF)));
                if (most > 1)
                    differs = QStringLiteral("pixels differ by up to %1").arg(most);
            }
        }
        std::printf("%d\t%s\t%.1f\t%.1f\t%s\n", i, state, ms, peak / 1024.0, qPrintable(differs));
        std::fflush(stdout);
    }
    return 0;
}

struct Tally {
    int cases = 0;
    QMap<QString, int> states;
    double slowest = 0;
    double largest = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--run")
        return runCases(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));

    const int total = argc > 1 ? atoi(argv[1]) : 3000;
    const quint32 seed = argc > 2 ? quint32(atoi(argv[2])) : 1;
    QFile log(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc > 3)
        log.open(QIODevice::WriteOnly | QIODevice::Truncate);

    QTemporaryDir dir;
    Maker maker(seed);
    QStringList kinds;
    qint64 bytesTotal = 0;
    for (int i = 0; i < total; ++i) {
        const Case c = maker.next();
        kinds << c.kind;
        bytesTotal += c.bytes.size();
        QFile f(dir.filePath(QString::number(i)));
        if (!f.open(QIODevice::WriteOnly) || f.write(c.bytes) != c.bytes.size())
            return 1;
    }
    std::printf("%d cases (seed %u), %.1f MB of files, the largest %s\n", total, seed, bytesTotal / 1048576.0,
                "below 300 KB as a question's picture is");

    QMap<QString, Tally> byKind;
    QStringList beyond, crashes, differences;
    constexpr int Batch = 100;
    int nextCase = 0;
    QElapsedTimer run;
    run.start();
    while (nextCase < total) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--run"), dir.path(), QString::number(nextCase),
                     QString::number(std::min(Batch, total - nextCase))});
        int expected = nextCase;
        QByteArray pending;
        QElapsedTimer sinceLine;
        sinceLine.start();
        bool ended = false;
        while (!ended) {
            ended = child.waitForFinished(200);
            pending += child.readAllStandardOutput();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
                const QList<QByteArray> f = pending.left(nl).split('\t');
                pending.remove(0, nl + 1);
                if (f.size() < 5)
                    continue;
                const int i = f[0].toInt();
                const QString state = QString::fromLatin1(f[1]);
                const double ms = f[2].toDouble(), mb = f[3].toDouble();
                Tally &t =
                    byKind[kinds[i].section(QStringLiteral(", "), 0, 0).section(QStringLiteral(" damaged"), 0, 0) +
                           (kinds[i].contains(QStringLiteral("damaged")) ? QStringLiteral(" (damaged)") : "")];
                ++t.cases;
                ++t.states[state];
                t.slowest = std::max(t.slowest, ms);
                t.largest = std::max(t.largest, mb);
                const QString line = QStringLiteral("%1 %2: %3, %4 ms, %5 MB")
                                         .arg(i)
                                         .arg(kinds[i], state)
                                         .arg(ms, 0, 'f', 0)
                                         .arg(mb, 0, 'f', 0);
                if (ms > BoundMs || mb > BoundMb)
                    beyond << line;
                if (!f[4].isEmpty())
                    differences << line + QStringLiteral(": ") + QString::fromLatin1(f[4]);
                if (log.isOpen())
                    log.write((line + QLatin1Char('\n')).toUtf8());
                expected = i + 1;
                sinceLine.start();
            }
            if (!ended && sinceLine.elapsed() > 20000) {
                child.kill();
                child.waitForFinished();
                crashes << QStringLiteral("%1 %2: no end after 20 s").arg(expected).arg(kinds[expected]);
                ended = true;
                expected = expected + 1;
            }
        }
        if (child.exitStatus() == QProcess::CrashExit && expected < total &&
            (crashes.isEmpty() || !crashes.last().startsWith(QString::number(expected - 1) + QLatin1Char(' ')))) {
            crashes << QStringLiteral("%1 %2: the process crashed").arg(expected).arg(kinds[expected]);
            ++expected;
        }
        nextCase = std::max(expected, nextCase + 1);
    }
    std::printf("ran in %.0f s\n\n%-34s %6s  %-58s %9s %9s\n", run.elapsed() / 1000.0, "kind", "cases", "states",
                "slowest", "largest");
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
        QStringList states;
        for (auto s = it->states.cbegin(); s != it->states.cend(); ++s)
            states << QStringLiteral("%1 %2").arg(s.value()).arg(s.key());
        std::printf("%-34s %6d  %-58s %6.0f ms %6.0f MB\n", qPrintable(it.key()), it->cases,
                    qPrintable(states.join(QStringLiteral(", "))), it->slowest, it->largest);
    }
    std::printf("\nbeyond %.0f ms or %.0f MB: %lld\n", BoundMs, BoundMb, qint64(beyond.size()));
    for (const QString &b : beyond)
        std::printf("  %s\n", qPrintable(b));
    std::printf("crashes and hangs: %lld\n", qint64(crashes.size()));
    for (const QString &c : crashes)
        std::printf("  %s\n", qPrintable(c));
    std::printf("PNG reader against Qt's decoder, where they differ: %lld\n", qint64(differences.size()));
    for (const QString &d : differences)
        std::printf("  %s\n", qPrintable(d));
    return 0;
}
