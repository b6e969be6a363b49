#include "widgets/pictures/JpegReader.h"
#include "widgets/pictures/BoxScaler.h"
#include "widgets/pictures/PictureCheck.h"

#include <QSysInfo>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace JpegReader {
namespace {

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// Everything that must outlive a longjmp out of libjpeg lives here, built before the jump point.
struct Work {
    jpeg_decompress_struct info{};
    Errors errors{};
    bool created = false;
    std::vector<JSAMPLE> row;    // one row as libjpeg gives it
    std::vector<QRgb> converted; // a row of a CMYK picture as ARGB32
    std::unique_ptr<BoxScaler> scaler;
    ~Work()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

bool decode(Work &w, const QByteArray &bytes, QSize size)
{
    if (setjmp(w.errors.jump))
        return false;
    jpeg_create_decompress(&w.info);
    w.created = true;
    // The coefficients a progressive picture keeps are bounded by the check; this only stops a file that lies.
    w.info.mem->max_memory_to_use = long(PictureCheck::DecoderLimitMB) << 20;
    jpeg_mem_src(&w.info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    if (jpeg_read_header(&w.info, TRUE) != JPEG_HEADER_OK)
        return false;
    const QSize own(int(w.info.image_width), int(w.info.image_height));
    if (own.isEmpty())
        return false;
    const QSize target = size.expandedTo(QSize(1, 1)).boundedTo(own);
    int eighths = 1;
    while (eighths < 8) {
        const QSize s = scaledSize(own, eighths);
        if (s.width() >= target.width() && s.height() >= target.height())
            break;
        ++eighths;
    }
    w.info.scale_num = unsigned(eighths);
    w.info.scale_denom = 8;
    const bool cmyk = w.info.jpeg_color_space == JCS_CMYK || w.info.jpeg_color_space == JCS_YCCK;
    w.info.out_color_space = cmyk                                            ? JCS_CMYK
                             : QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA
                                                                             : JCS_EXT_ARGB;
    if (!jpeg_start_decompress(&w.info))
        return false;
    const int width = int(w.info.output_width), height = int(w.info.output_height);
    if (width < 1 || height < 1 || w.info.output_components != 4)
        return false;
    w.scaler = std::make_unique<BoxScaler>(QSize(width, height), target);
    if (!w.scaler->start())
        return false;
    w.row.resize(size_t(width) * 4);
    if (cmyk)
        w.converted.resize(size_t(width));
    JSAMPROW rows[1] = {w.row.data()};
    while (w.info.output_scanline < w.info.output_height) {
        if (jpeg_read_scanlines(&w.info, rows, 1) != 1)
            return false;
        if (cmyk) {
            // Adobe's files, the common ones, store the inks inverted, as Qt's reader takes them too.
            const JSAMPLE *in = w.row.data();
            for (int x = 0; x < width; ++x, in += 4) {
                const int k = in[3];
                w.converted[size_t(x)] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
            w.scaler->addRow(w.converted.data());
        } else {
            w.scaler->addRow(reinterpret_cast<const QRgb *>(w.row.data())); // opaque: already premultiplied
        }
    }
    jpeg_abort_decompress(&w.info); // what follows the pixels is not needed
    return true;
}

} // namespace

QSize scaledSize(QSize size, int eighths)
{
    // libjpeg rounds the scaled sides up.
    return QSize(int((qint64(size.width()) * eighths + 7) / 8), int((qint64(size.height()) * eighths + 7) / 8));
}

QSize largestScaled(QSize size, qint64 pixels)
{
    for (int eighths = 8; eighths > 1; --eighths) {
        const QSize s = scaledSize(size, eighths);
        if (qint64(s.width()) * s.height() <= pixels)
            return s;
    }
    return scaledSize(size, 1);
}

QImage read(const QByteArray &bytes, QSize size)
{
    Work w;
    w.info.err = jpeg_std_error(&w.errors.manager);
    w.errors.manager.error_exit = errorExit;
    w.errors.manager.output_message = quiet;
    try {
        if (!decode(w, bytes, size))
            return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
    return w.scaler->take();
}

} // namespace JpegReader
