#include "widgets/pictures/PngReader.h"
#include "widgets/pictures/BoxScaler.h"

#include <QSysInfo>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace PngReader {
namespace {

struct Source {
    const uchar *data;
    size_t size;
    size_t at;
    png_uint_32 rows = 0;    // the rows the header declares, once read
    size_t afterRows = 8192; // what may still be read once the rows are complete
    bool complete = false;   // every row was read, and libpng asked for more than that
};

void readData(png_structp png, png_bytep out, size_t length)
{
    auto *s = static_cast<Source *>(png_get_io_ptr(png));
    // Once the rows the header declares are complete, libpng inflates what is left of the image data to find the end
    // of its stream and checks the chunk: a few bytes in a sound file, but data that goes on may inflate to hundreds
    // of megabytes from a small file. Beyond a few kilobytes it is not read (what follows the rows is ignored, as the
    // check ignores it).
    if (s->rows > 0 && (png_get_current_pass_number(png) > 6 || png_get_current_row_number(png) >= s->rows)) {
        if (length > s->afterRows) {
            s->complete = true;
            png_error(png, "the rows are complete");
        }
        s->afterRows -= length;
    }
    if (length > s->size - s->at)
        png_error(png, "read past the end of the data");
    std::memcpy(out, s->data + s->at, length);
    s->at += length;
}

void ignoreWarning(png_structp, png_const_charp) {}

// An error ends the read through the jump set for it, without a word on the console.
[[noreturn]] void quietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The rows come as ARGB32 (libpng orders the bytes); a picture with transparency is premultiplied in place.
void premultiply(uchar *row, int width)
{
    auto *p = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x)
        p[x] = qPremultiply(p[x]);
}

// Everything that must outlive a longjmp out of libpng lives here, built before the jump point.
struct Work {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uchar> row;            // one row as libpng gives it
    std::vector<QRgb> converted;       // a row of an interlaced picture held packed, as ARGB32
    std::unique_ptr<uchar[]> evenRows; // an interlaced picture's rows of even number
    std::unique_ptr<BoxScaler> scaler;
    ~Work()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Known chunks that do not change the pixels shown; libpng skips them unread (a compressed text or colour
// profile would otherwise be inflated).
const png_byte Ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
                           "sTER\0tEXt\0tIME\0zTXt\0";

// Reads the next row into `row`; false on an error. The last row's read may end in readData's refusal to go on (the
// row is whole by then, libpng having put it in place before it looks for the end of the data), which is no error.
// Once rows are read, libpng is called for nothing else: its error jump is set here for each row.
bool readRow(png_structp png, png_bytep row, const Source &source)
{
    if (setjmp(png_jmpbuf(png)))
        return source.complete;
    png_read_row(png, row, nullptr);
    return true;
}

// Reads the seven passes of an interlaced picture with rows of `stride` bytes, handing every row on in order.
// The first six passes fill only the rows of even number, which are held; the seventh brings the odd rows whole and
// in order, so each is handed on as it comes, after the even row above it. Half the picture is held, once, and
// never cleared before libpng fills it.
template <typename Hand>
bool readPasses(Work &w, const Source &source, png_uint_32 height, size_t stride, int passes, Hand handOn)
{
    const size_t evenCount = (size_t(height) + 1) / 2;
    w.evenRows = std::make_unique_for_overwrite<uchar[]>(stride * evenCount);
    w.row.resize(stride);
    const auto even = [&](png_uint_32 y) { return w.evenRows.get() + size_t(y / 2) * stride; };
    for (int pass = 0; pass < passes; ++pass) {
        const bool last = pass == passes - 1;
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!readRow(w.png, y % 2 ? w.row.data() : even(y), source))
                return false;
            if (last && y % 2) {
                handOn(even(y - 1));
                handOn(w.row.data());
            }
        }
    }
    if (height % 2)
        handOn(even(height - 1));
    return true;
}

// An interlaced picture of 8 bits a sample or less is held as its samples, one byte each (a palette index or grey
// level a byte, 2 to 4 bytes a pixel with colours), and made ARGB32 row by row as the rows are handed on.
bool decodeInterlaced(Work &w, const Source &source, png_uint_32 width, png_uint_32 height, int depth, int colourType,
                      QSize size)
{
    png_set_packing(w.png);
    const int passes = png_set_interlace_handling(w.png);
    png_read_update_info(w.png, w.info);
    const int channels = png_get_channels(w.png, w.info);
    if (png_get_rowbytes(w.png, w.info) != size_t(width) * size_t(channels))
        return false;

    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool trans = png_get_tRNS(w.png, w.info, &transAlpha, &transCount, &transColour) != 0;
    QRgb table[256];
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(w.png, w.info, &palette, &entries);
        for (int i = 0; i < 256; ++i)
            table[i] = i < entries ? qPremultiply(qRgba(palette[i].red, palette[i].green, palette[i].blue,
                                                        trans && i < transCount ? transAlpha[i] : 255))
                                   : 0xFF000000;
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        const int top = (1 << depth) - 1;
        for (int v = 0; v < 256; ++v) {
            const int g = v <= top ? v * 255 / top : 255;
            table[v] = trans && transColour && transColour->gray == v ? 0 : qRgb(g, g, g);
        }
    }

    w.scaler = std::make_unique<BoxScaler>(QSize{int(width), int(height)}, size);
    if (!w.scaler->start())
        return false;
    const size_t stride = size_t(width) * size_t(channels);
    w.converted.resize(width);
    QRgb *out = w.converted.data();
    return readPasses(w, source, height, stride, passes, [&](const uchar *in) {
        switch (channels) {
        case 1:
            for (png_uint_32 x = 0; x < width; ++x)
                out[x] = table[in[x]];
            break;
        case 2:
            for (png_uint_32 x = 0; x < width; ++x, in += 2)
                out[x] = qPremultiply(qRgba(in[0], in[0], in[0], in[1]));
            break;
        case 3:
            for (png_uint_32 x = 0; x < width; ++x, in += 3)
                out[x] = trans && transColour && transColour->red == in[0] && transColour->green == in[1] &&
                                 transColour->blue == in[2]
                             ? 0
                             : qRgb(in[0], in[1], in[2]);
            break;
        default:
            for (png_uint_32 x = 0; x < width; ++x, in += 4)
                out[x] = qPremultiply(qRgba(in[0], in[1], in[2], in[3]));
            break;
        }
        w.scaler->addRow(out);
    });
}

// Whether a grey or RGB picture has a transparent colour that its pixels can match: a key sample beyond the largest
// value of the file's depth equals no pixel, so the picture is opaque (libpng would compare only the key's low bits).
bool keyMatchesSamples(const Work &w, int depth, int colourType)
{
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(w.png, w.info, nullptr, nullptr, &colour) || !colour)
        return false;
    const int top = (1 << depth) - 1;
    if (colourType == PNG_COLOR_TYPE_GRAY)
        return colour->gray <= top;
    if (colourType == PNG_COLOR_TYPE_RGB)
        return colour->red <= top && colour->green <= top && colour->blue <= top;
    return false;
}

bool decode(Work &w, Source &source, QSize size)
{
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_set_read_fn(w.png, &source, readData);
    png_set_keep_unknown_chunks(w.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(w.png, PNG_HANDLE_CHUNK_NEVER, Ignored, int(sizeof Ignored / 5));
    png_read_info(w.png, w.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(w.png, w.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF)
        return false;
    source.rows = height;
    if (interlace != PNG_INTERLACE_NONE && depth <= 8)
        return decodeInterlaced(w, source, width, height, depth, colourType, size);

    // Every kind of PNG to 8-bit samples in the order of ARGB32 in memory.
    const bool key = keyMatchesSamples(w, depth, colourType);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) ||
                       (colourType == PNG_COLOR_TYPE_PALETTE ? png_get_valid(w.png, w.info, PNG_INFO_tRNS) != 0 : key);
    if (colourType == PNG_COLOR_TYPE_PALETTE || key)
        png_set_expand(w.png); // palette to RGB, grey below 8 bits to 8, a transparent colour to alpha (matched at
                               // the file's depth, 16-bit samples before they are rounded)
    else
        png_set_expand_gray_1_2_4_to_8(w.png);
    png_set_scale_16(w.png);
    if (!(colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(w.png);
    if (!alpha)
        png_set_add_alpha(w.png, 0xFF,
                          QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(w.png); // B, G, R, A
    else
        png_set_swap_alpha(w.png); // A, R, G, B
    const int passes = png_set_interlace_handling(w.png);
    png_read_update_info(w.png, w.info);
    if (png_get_rowbytes(w.png, w.info) != size_t(width) * 4)
        return false;

    w.scaler = std::make_unique<BoxScaler>(QSize{int(width), int(height)}, size);
    if (!w.scaler->start())
        return false;
    if (passes <= 1) {
        w.row.resize(size_t(width) * 4);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!readRow(w.png, w.row.data(), source))
                return false;
            if (alpha)
                premultiply(w.row.data(), int(width));
            w.scaler->addRow(reinterpret_cast<const QRgb *>(w.row.data()));
        }
    } else {
        return readPasses(w, source, height, size_t(width) * 4, passes, [&](uchar *row) {
            if (alpha)
                premultiply(row, int(width));
            w.scaler->addRow(reinterpret_cast<const QRgb *>(row));
        });
    }
    return true;
}

} // namespace

QImage read(const QByteArray &bytes, QSize size)
{
    Source source{reinterpret_cast<const uchar *>(bytes.constData()), size_t(bytes.size()), 0};
    Work w;
    w.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
    if (!w.png)
        return {};
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        return {};
    try {
        if (!decode(w, source, size))
            return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
    return w.scaler->take();
}

} // namespace PngReader
