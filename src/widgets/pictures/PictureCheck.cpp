#include "widgets/pictures/PictureCheck.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

namespace PictureCheck {
namespace {

// Bounds-checked reading of the bytes; every read that would leave the data fails.
class Bytes {
public:
    explicit Bytes(const QByteArray &b) : p_(reinterpret_cast<const uchar *>(b.constData())), n_(b.size()) {}
    qint64 size() const { return n_; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= n_ && count <= n_ - at; }
    uchar u8(qint64 at) const { return p_[at]; }
    quint32 be16(qint64 at) const { return quint32(p_[at]) << 8 | p_[at + 1]; }
    quint32 le16(qint64 at) const { return quint32(p_[at + 1]) << 8 | p_[at]; }
    quint32 be32(qint64 at) const { return be16(at) << 16 | be16(at + 2); }
    quint32 le32(qint64 at) const { return le16(at + 2) << 16 | le16(at); }
    bool holds(qint64 at, const char *s, qint64 len) const
    {
        return has(at, len) && std::memcmp(p_ + at, s, size_t(len)) == 0;
    }
    bool startsWith(const char *s, qint64 len) const { return holds(0, s, len); }
    // The next position from `at` holding `value`, or size() when there is none.
    qint64 find(uchar value, qint64 at) const
    {
        if (at >= n_)
            return n_;
        const void *hit = std::memchr(p_ + at, value, size_t(n_ - at));
        return hit ? static_cast<const uchar *>(hit) - p_ : n_;
    }

private:
    const uchar *p_;
    qint64 n_;
};

bool withinBounds(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

constexpr qint64 DecoderBytes = qint64(DecoderLimitMB) << 20;

Shape refused(Refusal why)
{
    Shape s;
    s.refusal = why;
    return s;
}

// What a decoder must hold besides the bounds on the pixels, at a size of the picture.
using Fits = std::function<bool(qint64 width, qint64 height)>;

// A picture whose structure holds together: it passes when it fits at its own size; otherwise the largest size of
// its proportions that would fit is reported with it.
Shape sized(const char *format, qint64 width, qint64 height, Limit limit = Limit::None, const Fits &fits = {})
{
    if (width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return refused(Refusal::Damaged);
    const auto passes = [&](qint64 w, qint64 h) { return withinBounds(w, h) && (!fits || fits(w, h)); };
    Shape s;
    s.size = QSize(int(width), int(height));
    if (passes(width, height)) {
        s.format = format;
        s.refusal = Refusal::None;
        return s;
    }
    s.refusal = Refusal::TooLarge;
    s.limit = withinBounds(width, height) ? limit : Limit::Pixels;
    // The longer side decides; the other follows it in proportion, at least one pixel.
    const bool wide = width >= height;
    const qint64 longSide = wide ? width : height, shortSide = wide ? height : width;
    const auto at = [&](qint64 l) {
        const qint64 other = std::max<qint64>(1, shortSide * l / longSide);
        return wide ? QSize(int(l), int(other)) : QSize(int(other), int(l));
    };
    qint64 lo = 0, hi = std::min<qint64>(longSide, MaxSide); // passes(at(lo)) unless lo is 0
    while (lo < hi) {
        const qint64 mid = (lo + hi + 1) / 2;
        const QSize m = at(mid);
        if (passes(m.width(), m.height()))
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0)
        s.largestSound = at(lo);
    return s;
}

// Chunks: length (big endian, at most 2^31 - 1), type, data, CRC. The first is IHDR with the size. The pixels are
// read row by row at 8 bits a sample (PngReader), so a PNG needs no more memory than its size's bounds; the time
// its samples take is bounded besides.
Shape checkPng(const Bytes &b)
{
    qint64 pos = 8;
    if (!b.has(pos, 8 + 13 + 4) || b.be32(pos) != 13 || !b.holds(pos + 4, "IHDR", 4))
        return refused(Refusal::Damaged);
    const qint64 width = b.be32(pos + 8);
    const qint64 height = b.be32(pos + 12);
    const int depth = b.u8(pos + 16), colourType = b.u8(pos + 17);
    const bool interlaced = b.u8(pos + 20) != 0;
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    while (pos < b.size()) {
        if (!b.has(pos, 8))
            return refused(Refusal::Damaged);
        const qint64 length = b.be32(pos);
        if (length > 0x7FFFFFFF || !b.has(pos + 8, length + 4))
            return refused(Refusal::Damaged);
        const bool end = b.holds(pos + 4, "IEND", 4);
        pos += 12 + length;
        if (end)
            break;
    }
    if (depth != 16) // 8 bits or less: at most 4 bytes a pixel, within the bound at any size that passes
        return sized("png", width, height);
    return sized("png", width, height, Limit::DeepPng, [=](qint64 w, qint64 h) {
        const qint64 bytes = (w * channels * depth + 7) / 8 * h;
        return (interlaced ? bytes + bytes / 4 : bytes) <= MaxPngSampleBytes;
    });
}

bool isStartOfFrame(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The sampling factors of a frame's components, horizontal and vertical.
struct Sampling {
    int count = 0;
    uchar h[256] = {};
    uchar v[256] = {};
};

// The coefficients of every component: 64 of 2 bytes for each block of 8 x 8 samples. A decoder keeps them all
// for a progressive picture and for one whose first scan holds fewer components than the frame, however small
// the picture is shown.
qint64 coefficientBytes(const Sampling &s, qint64 width, qint64 height)
{
    int hMax = 1, vMax = 1;
    for (int i = 0; i < s.count; ++i) {
        hMax = std::max<int>(hMax, s.h[i]);
        vMax = std::max<int>(vMax, s.v[i]);
    }
    qint64 bytes = 0;
    for (int i = 0; i < s.count; ++i) {
        const qint64 h = std::max<int>(1, s.h[i]);
        const qint64 v = std::max<int>(1, s.v[i]);
        bytes += (width * h / hMax + 7) / 8 * ((height * v / vMax + 7) / 8) * 128;
    }
    return bytes;
}

bool isProgressive(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The processes libjpeg reads: baseline, extended sequential and progressive, with Huffman or arithmetic coding. It
// refuses lossless and hierarchical frames (and the reserved marker 0xC8).
bool isDecodedProcess(uchar marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

// What libjpeg refuses in a frame it reads, besides the process (its read_header and start_decompress stop with an
// error, whatever the entropy-coded data): samples other than 8 bits, a component count it has no colour space for
// (the host asks for RGB), sampling factors outside 1 to 4 or not a whole fraction of the largest, a scan that names
// no component of the frame or whose blocks in a unit pass 10, and a quantization table a scan needs but no segment
// defined. A frame that holds together by its lengths but breaks these rules is no picture this program can show.
struct JpegFrame {
    bool seen = false;
    int precision = 0;
    int count = 0;
    uchar id[256] = {};
    uchar table[256] = {}; // quantization table of each component
    bool latched[256] = {};
};

bool frameReadable(const JpegFrame &f, const Sampling &s)
{
    if (f.precision != 8 || (f.count != 1 && f.count != 3 && f.count != 4))
        return false;
    int hMax = 1, vMax = 1;
    for (int i = 0; i < f.count; ++i) {
        if (s.h[i] < 1 || s.h[i] > 4 || s.v[i] < 1 || s.v[i] > 4)
            return false;
        hMax = std::max<int>(hMax, s.h[i]);
        vMax = std::max<int>(vMax, s.v[i]);
    }
    for (int i = 0; i < f.count; ++i)
        if (hMax % s.h[i] != 0 || vMax % s.v[i] != 0)
            return false;
    return true;
}

// Segments: marker, length (big endian, counting itself), data. After a start of scan the entropy-coded
// data runs to the next marker that is neither a stuffed zero nor a restart.
Shape checkJpeg(const Bytes &b)
{
    qint64 pos = 2;
    qint64 width = 0, height = 0;
    int scans = 0;
    Sampling sampling;
    JpegFrame frame;
    bool quantDefined[4] = {};
    bool readable = true;
    bool progressive = false;
    bool componentScans = false; // the first scan lacks components: the decoder keeps every coefficient
    while (pos < b.size()) {
        pos = b.find(0xFF, pos); // a decoder skips stray bytes between segments as well
        while (pos < b.size() && b.u8(pos) == 0xFF)
            ++pos;
        if (pos >= b.size())
            break;
        const uchar marker = b.u8(pos++);
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length (a zero after 0xFF is no marker at all)
        if (!b.has(pos, 2))
            return refused(Refusal::Damaged);
        const qint64 length = b.be16(pos);
        if (length < 2 || !b.has(pos, length))
            return refused(Refusal::Damaged);
        if (marker == 0xC8 || isStartOfFrame(marker)) {
            // A second frame, or a scan before the frame, is an error to the decoder.
            if (frame.seen || scans > 0)
                return refused(Refusal::Damaged);
            if (length < 8 || marker == 0xC8)
                return refused(marker == 0xC8 ? Refusal::Unsupported : Refusal::Damaged);
            height = b.be16(pos + 3);
            width = b.be16(pos + 5);
            sampling.count = b.u8(pos + 7);
            if (width == 0 || height == 0 || length != 8 + 3 * sampling.count)
                return refused(Refusal::Damaged);
            frame.seen = true;
            frame.precision = b.u8(pos + 2);
            frame.count = sampling.count;
            for (int i = 0; i < sampling.count; ++i) {
                frame.id[i] = b.u8(pos + 8 + 3 * i);
                sampling.h[i] = b.u8(pos + 9 + 3 * i) >> 4;
                sampling.v[i] = b.u8(pos + 9 + 3 * i) & 15;
                frame.table[i] = b.u8(pos + 10 + 3 * i);
            }
            progressive = isProgressive(marker);
            readable = isDecodedProcess(marker) && frameReadable(frame, sampling);
        }
        if (marker == 0xDB) {
            // Tables of 64 values of 1 or 2 bytes, each after a byte with its precision and number.
            qint64 at = pos + 2;
            while (at < pos + length) {
                const int pq = b.u8(at) >> 4, tq = b.u8(at) & 15;
                if (tq > 3 || pq > 1)
                    return refused(Refusal::Damaged);
                quantDefined[tq] = true;
                at += 1 + (pq ? 128 : 64);
            }
            if (at != pos + length)
                return refused(Refusal::Damaged);
        }
        if (marker == 0xDA) {
            if (!frame.seen || length < 3)
                return refused(Refusal::Damaged);
            const int n = b.u8(pos + 2);
            if (n < 1 || n > 4 || length != 6 + 2 * n)
                return refused(Refusal::Damaged);
            int blocks = 0;
            bool inScan[256] = {};
            for (int k = 0; k < n; ++k) {
                // As the decoder matches them: the first component of the frame with the id not yet in the scan.
                const uchar id = b.u8(pos + 3 + 2 * k);
                int i = 0;
                while (i < frame.count && (frame.id[i] != id || inScan[i]))
                    ++i;
                if (i == frame.count)
                    return refused(Refusal::Damaged);
                inScan[i] = true;
                blocks += sampling.h[i] * sampling.v[i];
                // The decoder takes a component's quantization table at its first scan.
                if (!frame.latched[i] && (frame.table[i] > 3 || !quantDefined[frame.table[i]]))
                    readable = false;
                frame.latched[i] = true;
            }
            if (n > 1 && blocks > 10)
                readable = false;
            if (progressive) {
                // A progressive scan is a band of coefficients: DC alone, or AC of one component; each later
                // pass of a band refines it by one bit.
                const int ss = b.u8(pos + 3 + 2 * n), se = b.u8(pos + 4 + 2 * n);
                const int ah = b.u8(pos + 5 + 2 * n) >> 4, al = b.u8(pos + 5 + 2 * n) & 15;
                if ((ss == 0 ? se != 0 : se < ss || se > 63 || n != 1) || (ah != 0 && al != ah - 1) || al > 13)
                    readable = false;
            }
            if (scans == 0 && n < sampling.count)
                componentScans = true;
        }
        pos += length;
        if (marker == 0xDA) {
            if (++scans > MaxJpegScans)
                return refused(Refusal::Damaged);
            for (;;) {
                pos = b.find(0xFF, pos);
                if (!b.has(pos, 2))
                    break;
                const uchar next = b.u8(pos + 1);
                if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                    pos += next == 0xFF ? 1 : 2;
                    continue;
                }
                break;
            }
        }
    }
    if (scans == 0)
        return refused(Refusal::Damaged); // no image: the decoder finds none
    if (!readable)
        return refused(Refusal::Unsupported);
    if (!progressive && !componentScans)
        return sized("jpeg", width, height);
    Shape s =
        sized("jpeg", width, height, progressive ? Limit::ProgressiveJpeg : Limit::ComponentScanJpeg,
              [&sampling](qint64 w, qint64 h) { return coefficientBytes(sampling, w, h) <= MaxJpegCoefficientBytes; });
    s.keepsCoefficients = true;
    return s;
}

// Sub-blocks: a size byte and that many bytes, up to a size of 0.
bool skipSubBlocks(const Bytes &b, qint64 &pos)
{
    for (;;) {
        if (!b.has(pos, 1))
            return false;
        const qint64 size = b.u8(pos++);
        if (size == 0)
            return true;
        if (!b.has(pos, size))
            return false;
        pos += size;
    }
}

qint64 colourTableBytes(uchar flags)
{
    return (flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0;
}

// Header, logical screen, colour tables, then extensions and images made of sub-blocks, up to the trailer.
Shape checkGif(const Bytes &b)
{
    if (!b.has(6, 7))
        return refused(Refusal::Damaged);
    qint64 width = b.le16(6);
    qint64 height = b.le16(8);
    qint64 pos = 13 + colourTableBytes(b.u8(10));
    bool restoring = false;    // the next frame restores the picture it covered when it ends
    qint64 restoredPixels = 0; // the largest such frame, which the decoder keeps a copy of
    while (b.has(pos, 1)) {
        const uchar block = b.u8(pos++);
        if (block == 0x3B)
            break;
        if (block == 0x21) {
            if (b.has(pos, 3) && b.u8(pos) == 0xF9 && b.u8(pos + 1) >= 1)
                restoring = (b.u8(pos + 2) >> 2 & 7) == 3;
            ++pos; // label
            if (!skipSubBlocks(b, pos))
                return refused(Refusal::Damaged);
        } else if (block == 0x2C) {
            if (!b.has(pos, 9))
                return refused(Refusal::Damaged);
            // A frame reaching beyond the logical screen enlarges the picture.
            width = std::max(width, qint64(b.le16(pos)) + b.le16(pos + 4));
            height = std::max(height, qint64(b.le16(pos + 2)) + b.le16(pos + 6));
            if (restoring)
                restoredPixels = std::max(restoredPixels, qint64(b.le16(pos + 4)) * b.le16(pos + 6));
            restoring = false;
            pos += 9 + colourTableBytes(b.u8(pos + 8));
            ++pos; // LZW code size
            if (!skipSubBlocks(b, pos))
                return refused(Refusal::Damaged);
        } else {
            break; // not a block: the decoder stops here as well
        }
    }
    if (pos > b.size())
        return refused(Refusal::Damaged);
    if (restoredPixels == 0)
        return sized("gif", width, height);
    // The restored frame shrinks with the picture.
    const double share = double(restoredPixels) / double(std::max<qint64>(1, width * height));
    return sized("gif", width, height, Limit::GifRestoringFrames,
                 [share](qint64 w, qint64 h) { return (qint64(share * double(w * h)) + w * h) * 4 <= DecoderBytes; });
}

// File header (14 bytes), information header of a known size, colour table, pixels.
Shape checkBmp(const Bytes &b)
{
    if (!b.has(0, 26))
        return refused(Refusal::Damaged);
    const qint64 offBits = b.le32(10);
    const qint64 headerSize = b.le32(14);
    if (!isBmpHeaderSize(quint32(headerSize)) || !b.has(14, headerSize) || offBits > b.size())
        return refused(Refusal::Damaged);
    const bool core = headerSize == 12;
    qint64 width, height, bits;
    quint32 compression = 0, colours = 0, imageSize = 0;
    if (core) {
        width = b.le16(18);
        height = b.le16(20);
        bits = b.le16(24);
    } else {
        width = qint32(b.le32(18));
        height = qint32(b.le32(22));
        bits = b.le16(28);
        if (headerSize >= 40) {
            compression = b.le32(30);
            imageSize = b.le32(34);
            colours = b.le32(46);
        }
    }
    height = height < 0 ? -height : height; // negative: rows stored top down
    if (width < 1 || height < 1)
        return refused(Refusal::Damaged);
    if (!withinBounds(width, height))
        return sized("bmp", width, height); // refused as too large before its rows are looked for
    // Colour masks of a 40-byte header follow it; the colour table follows them.
    qint64 tableAt = 14 + headerSize;
    if (headerSize == 40 && compression == 3)
        tableAt += 12;
    else if (headerSize == 40 && compression == 6)
        tableAt += 16;
    const qint64 entries = colours ? colours : (bits <= 8 ? qint64(1) << bits : 0);
    if (!b.has(tableAt, entries * (core ? 3 : 4)))
        return refused(Refusal::Damaged);
    const qint64 pixelsAt = std::max(offBits, tableAt + entries * (core ? 3 : 4));
    if (compression == 0 || compression == 3 || compression == 6) {
        const qint64 rowBits = width * bits;
        const qint64 stride = (rowBits + 31) / 32 * 4;
        if (!b.has(pixelsAt, stride * (height - 1) + (rowBits + 7) / 8)) // the last row may lack its padding
            return refused(Refusal::Damaged);
    } else if (!b.has(pixelsAt, imageSize)) {
        return refused(Refusal::Damaged);
    }
    return sized("bmp", width, height);
}

} // namespace

bool isBmpHeaderSize(quint32 size)
{
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
    }
}

Shape inspect(const QByteArray &bytes)
{
    static std::once_flag limited;
    std::call_once(limited, [] { QImageReader::setAllocationLimit(DecoderLimitMB); });

    const Bytes b(bytes);
    if (b.startsWith("\x89PNG\r\n\x1A\n", 8))
        return checkPng(b);
    if (b.startsWith("\xFF\xD8", 2))
        return checkJpeg(b);
    if (b.startsWith("GIF87a", 6) || b.startsWith("GIF89a", 6))
        return checkGif(b);
    if (b.startsWith("BM", 2))
        return checkBmp(b);
    return refused(Refusal::NoPicture);
}

} // namespace PictureCheck
