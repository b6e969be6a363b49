#include "PictureSamples.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace PictureSamples {
namespace {

QByteArray le16(int v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
QByteArray be16(int v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}
QByteArray be32(quint32 v)
{
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}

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
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        if (uchar(jpeg[pos + 1]) == marker)
            return pos;
        pos += 2 + (uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]));
    }
    return -1;
}

} // namespace

QByteArray pngChunk(const char *type, const QByteArray &data, qint64 length)
{
    const QByteArray body = type + data;
    return be32(quint32(length < 0 ? data.size() : length)) + body + be32(crc32(body));
}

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
    if (orientation != 1) {
        // Exif: a little-endian TIFF header and one directory entry, the orientation.
        const QByteArray tiff = QByteArray("II*\0", 4) + QByteArray::fromHex("08000000") + le16(1) +
                                QByteArray::fromHex("1201030001000000") + le16(orientation) + le16(0) +
                                QByteArray(4, '\0');
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
        bytes.insert(2, QByteArray::fromHex("ffe1") + be16(int(body.size()) + 2) + body);
    }
    return bytes;
}

QByteArray jpegScanPerComponent(const QSize &size)
{
    QByteArray bytes = jpeg(size, false, true);
    const qsizetype sos = findSegment(bytes, 0xDA);
    if (sos < 0)
        return {};
    const int length = uchar(bytes[sos + 2]) << 8 | uchar(bytes[sos + 3]);
    // Length, one component (the first, tables 0/0), spectral selection 0..63, no approximation.
    bytes.replace(sos + 2, length, QByteArray::fromHex("000801010000" "3f00"));
    return bytes;
}

QByteArray png16(const QSize &size)
{
    const QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height())) +
                              QByteArray::fromHex("1002000000"); // 16 bits, RGB
    // Every row: filter 0 and black samples, all zero bytes.
    const QByteArray raw(qsizetype(size.height()) * (1 + qsizetype(size.width()) * 6), '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

} // namespace PictureSamples
