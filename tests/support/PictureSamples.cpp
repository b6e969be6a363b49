/*
 * Builds PNG, GIF, JPEG and BMP files byte by byte in memory for tests, including ones whose
 * headers or streams carry unusual values. PNG and GIF files are put together by hand from endian
 * helpers, the CRC in pngChunk and an LZW coder. The JPEG samples start from a small picture
 * written by QImageWriter, then have their frame, scan or Exif segments patched in place through
 * findSegment. pngInflatingBeyondItsRows uses its own deflate writer, BitWriter with
 * zerosDeflated, to make a zlib stream of an exact inflated size. Each function returns a complete
 * file and shares no state with the others.
 */
#include "PictureSamples.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <algorithm>

namespace PictureSamples {
namespace {

// Low byte first: le16(0x1234) gives 0x34 then 0x12. Only the low 16 bits of v count.
QByteArray le16(int v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
// High byte first: be16(0x1234) gives 0x12 then 0x34.
QByteArray be16(int v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}
// Two big-endian halves, high half first, so be32(0x01020304) gives 01 02 03 04.
QByteArray be32(quint32 v)
{
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}

// Each value is cut to its low 8 bits, so callers can pass channels straight from qRed and the
// like.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

// The reflected CRC-32 carried by PNG chunks, computed bit by bit with no lookup table: it starts
// at all ones, shifts each byte in from its low bit and inverts at the end. The mask 0 - (c & 1)
// is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only then.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFF;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// The position of the first segment with this marker, or -1.
qsizetype findSegment(const QByteArray &jpeg, uchar marker)
{
    // Starts just past the two-byte start-of-image marker. Each step skips the marker and the
    // segment's length field, which counts its own two bytes: a segment at 2 with length 16 puts
    // the next one at 20. The walk stops at the first byte that is not 0xFF, such as entropy-coded
    // data, or when fewer than four bytes remain.
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        if (uchar(jpeg[pos + 1]) == marker)
            return pos;
        pos += 2 + (uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]));
    }
    return -1;
}

} // namespace

// The CRC covers the type and the data but not the length. A negative length writes the data's
// true size; any other value is written as given, so a chunk can claim a length that differs from
// what follows it.
QByteArray pngChunk(const char *type, const QByteArray &data, qint64 length)
{
    const QByteArray body = type + data;
    return be32(quint32(length < 0 ? data.size() : length)) + body + be32(crc32(body));
}

// An animated GIF whose frames all cover the whole screen at the origin. Even and odd frames carry
// different LZW data, so consecutive frames differ.
QByteArray gifRestoringPrevious(const QSize &size, int frames)
{
    QByteArray g = "GIF89a" + le16(size.width()) + le16(size.height()) + QByteArray::fromHex("800000") +
                   QByteArray::fromHex("000000ffffff");
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
    for (int i = 0; i < frames; ++i) {
        g += QByteArray::fromHex("21f9040c0a000000"); // disposal 3: restore the previous picture
        g += QByteArray::fromHex("2c00000000") + le16(size.width()) + le16(size.height()) + '\0';
        g += QByteArray::fromHex(i % 2 ? "02024c0100" : "0202440100"); // LZW: clear, one index, end
    }
    g += ';';
    return g;
}

// Writes a plain 16x16 picture with QImageWriter, then overwrites the height and width in its
// start-of-frame segment, so the header claims `size` while the coded data stays that of 16x16.
// Offsets are counted from the frame's marker: height at 5, width at 7, the first component's
// sampling at 11. Returns an empty array when no frame segment of the expected kind is found.
QByteArray jpeg(const QSize &size, bool progressive, bool fullColour, int orientation)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(small);
    const qsizetype sof = findSegment(bytes, progressive ? 0xC2 : 0xC0);
    if (sof < 0)
        return {};
    bytes.replace(sof + 5, 2, be16(size.height()));
    bytes.replace(sof + 7, 2, be16(size.width()));
    if (fullColour)
        bytes[sof + 11] = 0x11; // the first component's sampling: one block per unit, as the others
    // Orientation 1 adds no Exif segment at all.
    return orientation != 1 ? jpegOriented(bytes, orientation) : bytes;
}

// Inserts an APP1 segment right after the start-of-image marker, ahead of every segment the writer
// made. The TIFF header points to a directory at offset 8 with one entry, whose value field holds
// the orientation and two zero bytes, then a zero next-directory offset.
QByteArray jpegOriented(QByteArray jpeg, int orientation)
{
    // Exif: a little-endian TIFF header and one directory entry, the orientation.
    const QByteArray tiff = QByteArray("II*\0", 4) + QByteArray::fromHex("08000000") + le16(1) +
                            QByteArray::fromHex("1201030001000000") + le16(orientation) + le16(0) + QByteArray(4, '\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes plus the body.
    jpeg.insert(2, QByteArray::fromHex("ffe1") + be16(int(body.size()) + 2) + body);
    return jpeg;
}

// Stores the picture as 8-bit RGBA in the seven interlace passes, each pass given as {x start, y
// start, x step, y step}, with every row led by a zero filter byte. For a 4x4 picture the second
// pass (x from 4) and the third (y from 4) are skipped, and the last pass holds rows 1 and 3 with
// all four pixels each.
QByteArray pngInterlaced(const QImage &picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto &p : pass) {
        if (p[0] >= rgba.width() || p[1] >= rgba.height())
            continue; // an empty pass has no rows at all
        for (int y = p[1]; y < rgba.height(); y += p[3]) {
            raw += '\0'; // filter: none
            for (int x = p[0]; x < rgba.width(); x += p[2])
                raw += QByteArray(reinterpret_cast<const char *>(rgba.constScanLine(y)) + 4 * x, 4);
        }
    }
    const QByteArray header =
        be32(quint32(rgba.width())) + be32(quint32(rgba.height())) + char(8) + char(6) + QByteArray(2, '\0') + char(1);
    // qCompress puts a four-byte length before the zlib stream, so mid(4) leaves just the stream
    // for IDAT.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(raw, 9).mid(4)) +
           pngChunk("IEND", {});
}

// Starts from a baseline full-colour JPEG and rewrites its scan header to name only the first
// component. The replaced span starts at the length field and runs for `length` bytes, which is
// the whole header after its marker; the coded data after it stays as the writer produced it.
QByteArray jpegScanPerComponent(const QSize &size)
{
    QByteArray bytes = jpeg(size, false, true);
    const qsizetype sos = findSegment(bytes, 0xDA);
    if (sos < 0)
        return {};
    const int length = uchar(bytes[sos + 2]) << 8 | uchar(bytes[sos + 3]);
    // Length, one component (the first, tables 0/0), spectral selection 0..63, no approximation.
    bytes.replace(sos + 2, length,
                  QByteArray::fromHex("000801010000"
                                      "3f00"));
    return bytes;
}

// A 16x16 baseline full-colour JPEG whose frame marker byte and precision are overwritten. The
// first component's sampling and table bytes are replaced only for arguments of zero or more; a
// negative one keeps the writer's value.
QByteArray jpegFrameVariant(int marker, int precision, int sampling, int table)
{
    QByteArray bytes = jpeg(QSize(16, 16), false, true);
    const qsizetype sof = findSegment(bytes, 0xC0);
    if (sof < 0)
        return {};
    bytes[sof + 1] = char(marker);
    bytes[sof + 4] = char(precision);
    if (sampling >= 0)
        bytes[sof + 11] = char(sampling);
    if (table >= 0)
        bytes[sof + 12] = char(table);
    return bytes;
}

// Takes the single-component-scan JPEG and rebuilds its frame header for `components` components
// with ids from 1 up. The five bytes copied from offset 4 are the precision, height and width; the
// new length 8 + 3n is 17 for three components. The scan header still names only component 1.
QByteArray jpegComponents(int components)
{
    QByteArray bytes = jpegScanPerComponent(QSize(16, 16));
    const qsizetype sof = findSegment(bytes, 0xC0);
    if (sof < 0)
        return {};
    const int length = uchar(bytes[sof + 2]) << 8 | uchar(bytes[sof + 3]);
    // Length, precision, height, width, the count, then each component: its id, one block a unit, table 0.
    QByteArray frame = be16(8 + 3 * components) + bytes.mid(sof + 4, 5) + char(components);
    for (int i = 0; i < components; ++i)
        frame += QByteArray(1, char(i + 1)) + QByteArray::fromHex("1100");
    bytes.replace(sof + 2, length, frame);
    return bytes;
}

QByteArray png16(const QSize &size)
{
    // 16-bit RGB, not interlaced, in opaque black.
    return png(size, 16, 2, false, 0xFF000000);
}

// A picture of one colour in any depth and colour type, its rows filtered with none or, when paeth
// is set, with Paeth. Colour types 2, 4 and 6 have 3, 2 and 4 channels; any other value has one.
// Grey takes the colour's red; a palette picture uses index 0 and gets one-entry PLTE and tRNS
// chunks made from the colour.
QByteArray png(const QSize &size, int depth, int colourType, bool interlaced, QRgb colour, bool paeth)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const int bitsPerPixel = channels * depth;
    // One pixel's samples; below 8 bits the grey level or index is repeated across the byte.
    QByteArray pixel;
    const QList<int> samples = colourType == 3   ? QList<int>{0}
                               : colourType == 0 ? QList<int>{qRed(colour)}
                               : colourType == 4 ? QList<int>{qRed(colour), qAlpha(colour)}
                               : colourType == 2
                                   ? QList<int>{qRed(colour), qGreen(colour), qBlue(colour)}
                                   : QList<int>{qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour)};
    for (int v : samples) {
        // At 16 bits a sample v becomes v * 257, which maps 0..255 onto 0..65535: 255 gives 65535.
        if (depth == 16)
            pixel += be16(v * 257);
        else
            pixel += char(v);
    }
    const auto row = [&](qint64 width) {
        QByteArray r(1, '\0'); // filter: none
        if (depth >= 8) {
            r += pixel.repeated(width);
        } else {
            // Below 8 bits the level is the top depth bits of red (0 for a palette), packed 8 /
            // depth times into a byte: depth 2 with red 200 gives level 3 and byte 0xFF. A row has
            // (width * bits + 7) / 8 such bytes, so width 5 at depth 2 takes 2.
            const int level = (colourType == 3 ? 0 : qRed(colour)) >> (8 - depth);
            uchar byte = 0;
            for (int i = 0; i < 8 / depth; ++i)
                byte = uchar(byte << depth | level);
            r += QByteArray((width * bitsPerPixel + 7) / 8, char(byte));
        }
        return r;
    };
    // The rows of a picture of width x height; with Paeth only the first pixel (or byte, below 8 bits) differs from
    // what the filter predicts from its neighbours, all of the one colour.
    const auto block = [&](qint64 width, qint64 height) {
        const QByteArray plain = row(width);
        if (!paeth)
            return plain.repeated(height);
        // On the first row Paeth predicts each byte from its left neighbour, since the row above
        // counts as zero, so only the first pixel's bytes are stored and the rest are zeros. Every
        // later row is predicted exactly from above, so it is all zeros after its filter byte 4.
        // For 8-bit RGB of width 3 the first row is 04, r, g, b and six zeros.
        const qint64 first = depth >= 8 ? pixel.size() : 1;
        QByteArray zeros(plain.size(), '\0');
        zeros[0] = '\4';
        return zeros.left(1) + plain.mid(1, first) + zeros.mid(1 + first) + zeros.repeated(height - 1);
    };
    QByteArray raw;
    if (!interlaced) {
        raw = block(size.width(), size.height());
    } else {
        static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : pass) {
            // The pass's size rounded up: in the second pass (x from 4, step 8) width 5 gives (5 -
            // 4 + 7) / 8 = 1 and width 3 gives 0. A pass with no columns or rows writes nothing,
            // not even filter bytes.
            const qint64 w = (size.width() - p[0] + p[2] - 1) / p[2];
            const qint64 h = (size.height() - p[1] + p[3] - 1) / p[3];
            if (w > 0 && h > 0)
                raw += block(w, h);
        }
    }
    const QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height())) + char(depth) +
                              char(colourType) + QByteArray(2, '\0') + char(interlaced ? 1 : 0);
    QByteArray out = QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header);
    if (colourType == 3)
        out += pngChunk("PLTE", bytes({qRed(colour), qGreen(colour), qBlue(colour)})) +
               pngChunk("tRNS", QByteArray(1, char(qAlpha(colour))));
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length before the zlib stream
    return out + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// Writes the given samples, row-major with `channels` values per pixel, instead of a single
// colour; samples past the end of the list read as 0. PLTE and tRNS are written only when
// non-empty, so the caller decides whether a palette picture gets them.
QByteArray pngOfSamples(const QSize &size, int depth, int colourType, const QList<int> &samples,
                        const QByteArray &palette, const QByteArray &transparency, bool interlaced)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto row = [&](int y, int x0, int step) {
        QByteArray r(1, '\0'); // filter: none
        int bits = 0, acc = 0;
        for (int x = x0; x < size.width(); x += step)
            for (int c = 0; c < channels; ++c) {
                const int v = samples.value((qsizetype(y) * size.width() + x) * channels + c);
                if (depth == 16) {
                    r += be16(v);
                } else {
                    // Below 16 bits each sample is masked to depth bits and packed from the high
                    // end of the byte. A row's leftover bits go to the top of a last byte: depth 1
                    // with samples 1, 0, 1 gives 0b10100000.
                    acc = acc << depth | (v & ((1 << depth) - 1));
                    bits += depth;
                    if (bits == 8) {
                        r += char(acc);
                        acc = bits = 0;
                    }
                }
            }
        if (bits > 0)
            r += char(acc << (8 - bits));
        return r;
    };
    QByteArray raw;
    if (!interlaced) {
        for (int y = 0; y < size.height(); ++y)
            raw += row(y, 0, 1);
    } else {
        static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        // A pass is skipped when its first column is past the width; when its first row is past
        // the height the inner loop simply writes no rows.
        for (const auto &p : pass)
            if (p[0] < size.width())
                for (int y = p[1]; y < size.height(); y += p[3])
                    raw += row(y, p[0], p[2]);
    }
    const QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height())) + char(depth) +
                              char(colourType) + QByteArray(2, '\0') + char(interlaced ? 1 : 0);
    QByteArray out = QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header);
    if (!palette.isEmpty())
        out += pngChunk("PLTE", palette);
    if (!transparency.isEmpty())
        out += pngChunk("tRNS", transparency);
    return out + pngChunk("IDAT", qCompress(raw, 9).mid(4)) + pngChunk("IEND", {});
}

// The first frame has size `first` and the rest `frame`, all at the origin with the same LZW data,
// so the image data does not grow with the frame size. The loop extension appears only with more
// than one frame.
QByteArray gifSmallFrames(const QSize &screen, const QSize &first, const QSize &frame, int frames)
{
    // Two colours, red and blue; the background is red.
    QByteArray g = "GIF89a" + le16(screen.width()) + le16(screen.height()) + QByteArray::fromHex("800000") +
                   QByteArray::fromHex("ff00000000ff");
    if (frames > 1)
        g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
    for (int i = 0; i < frames; ++i) {
        const QSize s = i == 0 ? first : frame;
        g += QByteArray::fromHex("21f904040a000000"); // kept in place, 10/100 s
        g += QByteArray::fromHex("2c00000000") + le16(s.width()) + le16(s.height()) + '\0';
        g += QByteArray::fromHex("02024c0100"); // LZW: clear, index 1, end
    }
    g += ';';
    return g;
}

// A single image covering the whole screen, with a global colour table and no extensions.
QByteArray gifStill(const QSize &size)
{
    return "GIF89a" + le16(size.width()) + le16(size.height()) + QByteArray::fromHex("800000") +
           QByteArray::fromHex("2080c0ffffff") + QByteArray::fromHex("2c00000000") + le16(size.width()) +
           le16(size.height()) + '\0' + QByteArray::fromHex("0202440100") + ';';
}

namespace {
// The LZW code stream of a GIF image's indexes, in sub-blocks after the minimum code size.
QByteArray lzw(const QImage &indexes, bool interlaced, int minCode)
{
    // Rows are listed in the order the image stores them: when interlaced, every eighth row from
    // 0, every eighth from 4, every fourth from 2, then every second from 1.
    QList<int> rows;
    if (interlaced) {
        for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < indexes.height(); y += step)
                rows << y;
    } else {
        for (int y = 0; y < indexes.height(); ++y)
            rows << y;
    }
    QByteArray out;
    quint32 acc = 0;
    // Codes are packed low bit first into acc and flushed a byte at a time. With minCode 2, clear
    // is 4, end is 5, the first new code is 6, and codes start 3 bits wide.
    int bits = 0, codeSize = minCode + 1;
    const int clear = 1 << minCode, end = clear + 1;
    int next = end + 1;
    QHash<quint32, int> dict;
    const auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += codeSize;
        for (; bits >= 8; bits -= 8, acc >>= 8)
            out += char(acc & 0xFF);
    };
    put(clear);
    int w = -1;
    for (int y : rows) {
        const uchar *line = indexes.constScanLine(y);
        for (int x = 0; x < indexes.width(); ++x) {
            // Indexes are masked to minCode bits so that none reaches the clear code.
            const int k = line[x] & ((1 << minCode) - 1);
            if (w < 0) {
                w = k;
                continue;
            }
            // The key joins the prefix code, shifted by 8, and the next index; codes stay below
            // 4096 and indexes below 256, so keys never collide.
            const quint32 key = quint32(w) << 8 | quint32(k);
            const auto it = dict.constFind(key);
            if (it != dict.constEnd()) {
                w = *it;
                continue;
            }
            put(w);
            if (next < 4096) {
                dict.insert(key, next++);
                // The width grows once the next free code passes the current range: at 3 bits,
                // adding code 8 makes next 9 and the codes 4 bits wide. Once code 4095 has been
                // handed out, a clear code resets the table and the width instead.
                if (next > (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            } else {
                put(clear);
                dict.clear();
                next = end + 1;
                codeSize = minCode + 1;
            }
            w = k;
        }
    }
    // An empty picture leaves w at -1, so only the clear and end codes are written.
    if (w >= 0)
        put(w);
    put(end);
    if (bits > 0)
        out += char(acc & 0xFF);
    // The minimum code size comes first, then sub-blocks of up to 255 bytes each led by its
    // length, then a zero-length block ending the data.
    QByteArray blocks(1, char(minCode));
    for (qsizetype i = 0; i < out.size(); i += 255) {
        const QByteArray chunk = out.mid(i, 255);
        blocks += char(chunk.size()) + chunk;
    }
    return blocks + '\0';
}

// The table padded to a power of two, at least 2 entries, and the size field of the flags.
QByteArray colourTable(const QList<QRgb> &table, int *sizeField)
{
    // field is the smallest value with 2 << field at least the entry count: 3 entries give field 1
    // and 4 entries, while 1 or 0 entries give field 0 and 2 entries. Padding entries are black.
    int field = 0;
    while ((2 << field) < table.size())
        ++field;
    *sizeField = field;
    QByteArray b;
    for (int i = 0; i < (2 << field); ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        b += char(qRed(c));
        b += char(qGreen(c));
        b += char(qBlue(c));
    }
    return b;
}
} // namespace

QByteArray gif(const QSize &screen, const QList<QRgb> &table, const QList<GifFrame> &frames, int loops, int background)
{
    int field = 0;
    const QByteArray global = table.isEmpty() ? QByteArray() : colourTable(table, &field);
    // With a global table the flags byte sets the table flag and uses field both as the colour
    // resolution and as the table size.
    QByteArray g = "GIF89a" + le16(screen.width()) + le16(screen.height()) +
                   char(global.isEmpty() ? 0 : 0x80 | field << 4 | field) + char(background) + '\0' + global;
    // A negative loops writes no loop extension; otherwise the count is stored as given.
    if (loops >= 0)
        g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301") + le16(loops) + '\0';
    for (const GifFrame &f : frames) {
        // Each frame gets a graphic control extension: disposal in bits 2 to 4, the transparency
        // flag when transparent is 0 or more, the delay, and the transparent index, 0 when there
        // is none.
        g += QByteArray::fromHex("21f904") + char((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0)) +
             le16(f.delay) + char(std::max(f.transparent, 0)) + '\0';
        int localField = 0;
        const QByteArray local = f.localTable ? colourTable(f.indexes.colorTable(), &localField) : QByteArray();
        g += char(0x2C) + le16(f.at.x()) + le16(f.at.y()) + le16(f.indexes.width()) + le16(f.indexes.height()) +
             char((local.isEmpty() ? 0 : 0x80 | localField) | (f.interlaced ? 0x40 : 0)) + local;
        // The minimum code size is at least 2 and grows until 1 << minCode covers the entries of
        // the table in use: 5 entries give 3.
        const int entries = f.localTable ? int(f.indexes.colorTable().size()) : int(table.size());
        int minCode = 2;
        while ((1 << minCode) < entries)
            ++minCode;
        g += lzw(f.indexes, f.interlaced, minCode);
    }
    return g + ';';
}

// Each frame is a two-colour checkerboard of 500-pixel squares whose colours swap from one frame
// to the next. One frame gets no loop extension; several loop with a count of 0.
QByteArray gifSquares(const QSize &size, int frames)
{
    QList<GifFrame> list;
    for (int i = 0; i < frames; ++i) {
        GifFrame f;
        f.indexes = QImage(size, QImage::Format_Indexed8);
        f.indexes.setColorTable({0xFF2080C0, 0xFFFFFFFF});
        for (int y = 0; y < size.height(); ++y) {
            uchar *line = f.indexes.scanLine(y);
            for (int x = 0; x < size.width(); ++x)
                line[x] = uchar((x / 500 + y / 500 + i) & 1);
        }
        list << f;
    }
    return gif(size, {0xFF2080C0, 0xFFFFFFFF}, list, frames > 1 ? 0 : -1);
}

// An 8-bit BMP compressed with RLE8, every pixel being index 0 of a one-entry table holding the
// colour. Each row is runs of at most 255 pixels, so width 600 gives runs of 255, 255 and 90, then
// the end-of-row pair.
QByteArray bmpRle8(const QSize &size, QRgb colour)
{
    QByteArray rows;
    for (int y = 0; y < size.height(); ++y) {
        for (int left = size.width(); left > 0; left -= 255)
            rows += char(std::min(left, 255)) + QByteArray(1, '\0');
        rows += QByteArray(2, '\0'); // end of the row
    }
    rows += QByteArray::fromHex("0001"); // end of the bitmap
    const QByteArray table = bytes({qBlue(colour), qGreen(colour), qRed(colour), 0});
    // The pixel data starts after the 14-byte file header, the 40-byte info header and the one
    // 4-byte table entry.
    const int offset = 14 + 40 + 4;
    const auto le32 = [](quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); };
    // After the bit count come compression 1 (RLE8), the size of the run data, both resolutions,
    // one colour used and zero important colours. The table entry is stored blue, green, red, then
    // a zero byte.
    return "BM" + le32(quint32(offset + rows.size())) + le32(0) + le32(offset) + le32(40) + le32(size.width()) +
           le32(size.height()) + le16(1) + le16(8) + le32(1) + le32(quint32(rows.size())) + le32(2835) + le32(2835) +
           le32(1) + le32(0) + table + rows;
}

namespace {
// Writes bits into a deflate stream, first bit lowest; Huffman codes go in from their first bit.
class BitWriter {
public:
    // code writes the highest bit first, as deflate stores Huffman codes; value writes the lowest
    // first, as it stores header fields and extra bits.
    void code(quint32 bits, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            put(bits >> i & 1);
    }
    void value(quint32 bits, int length)
    {
        for (int i = 0; i < length; ++i)
            put(bits >> i & 1);
    }
    QByteArray take()
    {
        // A partly filled byte is written with its unused high bits zero.
        if (used)
            out += char(current);
        return out;
    }

private:
    // Bits fill each byte from its low end; after eight the byte is appended and a new one begins.
    void put(quint32 bit)
    {
        current |= uchar(bit << used);
        if (++used == 8) {
            out += char(current);
            current = 0;
            used = 0;
        }
    }
    QByteArray out;
    uchar current = 0;
    // The count of bits already in current, 0 to 7.
    int used = 0;
};

// `count` zero bytes (at least one) in a zlib stream of one block with its own codes: a literal zero, then copies of
// 258 bytes from one byte back, two bits each.
QByteArray zerosDeflated(qint64 count)
{
    BitWriter w;
    w.value(1, 1); // the last block
    w.value(2, 2); // its codes of its own
    // 29 declares 286 literal and length code lengths, for symbols 0 to 285.
    w.value(286 - 257, 5);
    w.value(0, 5);      // one distance code
    w.value(18 - 4, 4); // code lengths of the code-length alphabet, in its order, up to the one of symbol 1
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    // Symbol 18 gets code length 1 and symbols 1 and 2 get 2, all others 0, which yields the
    // canonical codes named below.
    for (int symbol : order)
        w.value(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
    // Code lengths: symbol 18 "0", symbol 1 "10", symbol 2 "11" (with 18's 7 extra bits: zeros less 11).
    const auto length = [&w](int l) { w.code(l == 1 ? 2 : 3, 2); };
    const auto zeros = [&w](int n) {
        w.code(0, 1);
        w.value(quint32(n - 11), 7);
    };
    // Symbol 0 gets length 2, 255 zeros cover symbols 1 to 255, symbol 256 gets 2, 28 zeros cover
    // 257 to 284, symbol 285 gets 1, and the single distance code gets 1. Each run of zeros uses
    // symbol 18, which takes 11 to 138.
    length(2); // the literal 0
    zeros(138);
    zeros(117); // up to 255
    length(2);  // the end of the block, 256
    zeros(28);  // up to 284
    length(1);  // the length 258, 285
    length(1);  // the distance 1
    // Literal 0 "10", length 258 "0", end "11"; distance 1 "0".
    w.code(2, 2);
    // One literal zero starts the data; each copy of 258 from one byte back adds 258 zeros, and
    // what is left below 258 goes as literals. Count 600 gives one literal, two copies and 83 more
    // literals. A count of 0 or less still writes the one literal.
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        w.code(0, 1);
        w.code(0, 1);
    }
    for (; left > 0; --left)
        w.code(2, 2);
    w.code(3, 2);
    // Adler-32 of zeros: 1, and the count.
    const quint32 adler = quint32(count % 65521) << 16 | 1;
    // The zlib header comes before the deflate data and the big-endian checksum after it.
    return QByteArray::fromHex("789c") + w.take() + be32(adler);
}
} // namespace

// A PNG whose IDAT inflates to `extra` zero bytes beyond what its rows need. rows is one filter
// byte plus one byte per pixel for each row: 4x3 gives 15, so extra 10 inflates to 25 zeros, all
// read as filter none and pixel value 0.
QByteArray pngInflatingBeyondItsRows(const QSize &size, qint64 extra, bool interlaced)
{
    // The rows stored plainly; an interlaced picture's passes take fewer bytes, the rest is beyond them as well.
    const qint64 rows = (qint64(size.width()) + 1) * size.height();
    return QByteArray("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(quint32(size.width())) + be32(quint32(size.height())) +
                                QByteArray::fromHex("08000000") + char(interlaced ? 1 : 0)) +
           pngChunk("IDAT", zerosDeflated(rows + extra)) + pngChunk("IEND", {});
}

} // namespace PictureSamples
