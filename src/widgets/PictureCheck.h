#pragma once
#include <QByteArray>
#include <QSize>

// Picture bytes come from other people's papers, so their structure is checked before any decoder sees them.
// A picture passes when its chunks, segments, blocks and headers (PNG, JPEG, GIF, BMP) stay inside the data and
// the size it declares stays within the bounds below; anything else is not decoded at all. A decoder given
// a lying length may allocate gigabytes and take seconds before it fails; this check costs one pass over the
// headers and never allocates.
namespace PictureCheck {

// The largest picture shown: 10000 pixels a side and 16 million pixels in all (64 MB decoded). Pictures
// of a question are advised to be 1600 pixels wide at most.
constexpr int MaxSide = 10000;
constexpr qint64 MaxPixels = 16'000'000;
// QImageReader's allocation limit in megabytes, set for the whole process by the first check, and the working
// memory a picture may need in its decoder: a PNG of 16 bits a sample takes 8 bytes a pixel, an animated GIF
// whose frames restore the previous picture keeps a copy of the frame besides the picture.
constexpr int DecoderLimitMB = 72;
// A progressive JPEG, or one whose scans each hold some of its components, keeps the coefficients of the whole
// picture (2 bytes a sample) however small it is shown.
constexpr qint64 MaxJpegCoefficientBytes = 48LL << 20;
// A progressive JPEG decodes the whole picture once per scan; ordinary files have about ten.
constexpr int MaxJpegScans = 100;

struct Shape {
    QByteArray format; // the decoder's name: "png", "jpeg", "gif" or "bmp"; empty when refused
    QSize size;        // the size the picture declares
    bool sound() const { return !format.isEmpty(); }
};

// The sizes of a bitmap's information header that the bitmap formats define.
bool isBmpHeaderSize(quint32 size);

// The format and declared size of picture bytes that passed; an empty shape for bytes that are no picture
// of the four formats, whose structure is inconsistent, or whose declared size is beyond the bounds.
Shape inspect(const QByteArray &bytes);

} // namespace PictureCheck
