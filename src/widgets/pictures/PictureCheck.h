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
// memory a picture may need in its decoder: an animated GIF whose frames restore the previous picture keeps a
// copy of the frame besides the picture. (A PNG is read row by row at 8 bits a sample, whatever its depth.)
constexpr int DecoderLimitMB = 72;
// The samples a PNG's decoder must inflate and unfilter, in bytes as stored (a pixel of 16-bit RGBA is 8 bytes), an
// interlaced one counted a quarter more for its seven passes: time, not memory, bounds them. 16-bit RGBA of
// 4000 x 4000 (128 MB) took about a second; 16-bit RGB of that size (96 MB) passes, as every picture of 8 bits does.
constexpr qint64 MaxPngSampleBytes = 96LL << 20;
// A progressive JPEG, or one whose scans each hold some of its components, keeps the coefficients of the whole
// picture (2 bytes a sample) however small it is shown.
constexpr qint64 MaxJpegCoefficientBytes = 48LL << 20;
// A progressive JPEG decodes the whole picture once per scan; ordinary files have about ten.
constexpr int MaxJpegScans = 100;

// Why bytes were refused.
enum class Refusal {
    None,        // passed
    NoPicture,   // none of the four formats
    Damaged,     // a length that runs past the data, or a structure no decoder should be given
    TooLarge,    // sound, but beyond a bound of its size (`Shape::limit` tells which)
    Unsupported, // a kind of its format that the decoder here does not read: a JPEG of 12 bits a sample, lossless
                 // or hierarchical, or whose components it cannot put together
};

// The bound a picture too large passed beyond.
enum class Limit {
    None,
    Pixels,             // a side or the number of pixels
    ProgressiveJpeg,    // the coefficients a progressive JPEG keeps
    ComponentScanJpeg,  // the coefficients a JPEG whose first scan lacks components keeps
    GifRestoringFrames, // an animation's picture and the copy its restoring frames need
    DeepPng,            // the samples of a PNG of 16 bits a sample
};

struct Shape {
    QByteArray format; // the decoder's name: "png", "jpeg", "gif" or "bmp"; empty when refused
    QSize size;        // the size the picture declares (also for a picture refused as too large)
    Refusal refusal = Refusal::NoPicture;
    Limit limit = Limit::None;
    QSize largestSound; // too large: the largest size of the same proportions and kind that would pass
    // A JPEG whose decoder keeps every coefficient of the picture (progressive, or a first scan lacking components):
    // each decode, at whatever scale, costs what the whole picture's coefficients do.
    bool keepsCoefficients = false;
    bool sound() const { return refusal == Refusal::None; }
};

// The sizes of a bitmap's information header that the bitmap formats define.
bool isBmpHeaderSize(quint32 size);

// The format and declared size of picture bytes that passed; for bytes that are no picture of the four formats,
// whose structure is inconsistent, or whose declared size is beyond the bounds, a shape that tells why.
Shape inspect(const QByteArray &bytes);

} // namespace PictureCheck
