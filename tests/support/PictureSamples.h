#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRgb>
#include <QSize>

// Pictures that are small as files but large, or costly, once decoded; made here so that tests and benchmarks
// need no picture files.
namespace PictureSamples {

// A PNG chunk that claims `length` bytes of data (by default the data's own) whatever it holds; its CRC is
// right for what it holds.
QByteArray pngChunk(const char *type, const QByteArray &data, qint64 length = -1);

// An animated GIF whose frames cover the whole screen and restore the previous picture when they end; the
// pixels are left out (the decoder fills them in), so the file is about a hundred bytes.
QByteArray gifRestoringPrevious(const QSize &size, int frames);

// A JPEG that declares the size, with the scans of a picture of 16 x 16 pixels (the decoder fills in the rest):
// progressive or baseline, with full colour resolution or halved colour (4:2:0), and with an orientation
// (1 = upright, 6 = turned a quarter to the right) in its Exif header.
QByteArray jpeg(const QSize &size, bool progressive, bool fullColour = false, int orientation = 1);

// The JPEG with an Exif header that gives its orientation (1 to 8, as cameras write it).
QByteArray jpegOriented(QByteArray jpeg, int orientation);

// A PNG of the picture, 8-bit RGBA, interlaced (Adam7), rows unfiltered.
QByteArray pngInterlaced(const QImage &picture);

// A baseline JPEG as jpeg() makes it (full colour resolution) whose first scan holds one component only, as a
// file that sends each component in a scan of its own does.
QByteArray jpegScanPerComponent(const QSize &size);

// A PNG of 16 bits a sample (RGB, a black picture), a few tens of kilobytes for millions of pixels.
QByteArray png16(const QSize &size);

// A PNG of one colour, a few tens of kilobytes for millions of pixels: `depth` bits a sample (1, 2, 4, 8 or 16 as
// the colour type allows), the colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA), stored row after
// row or interlaced (Adam7). Grey takes the colour's red; a palette holds the colour alone. With `paeth` every row is
// stored with the Paeth filter, the costliest to undo, as encoders choose it for photographs.
QByteArray png(const QSize &size, int depth, int colourType, bool interlaced = false, QRgb colour = 0xFF2080C0,
               bool paeth = false);

// A PNG of the given samples, unfiltered, stored row after row or interlaced (Adam7): `samples` holds each pixel's
// samples (a grey level or palette index, or its channels in the file's order) at `depth` bits, pixel after pixel
// from the top left. The palette (RGB triples) and the transparency chunk's data are written when not empty.
QByteArray pngOfSamples(const QSize &size, int depth, int colourType, const QList<int> &samples,
                        const QByteArray &palette = {}, const QByteArray &transparency = {}, bool interlaced = false);

// A GIF whose logical screen is `screen`, shown in the background colour (red), with `frames` frames of `frame`
// at the top left corner (blue), the first of them `first` large; one frame makes a still picture.
QByteArray gifSmallFrames(const QSize &screen, const QSize &first, const QSize &frame, int frames);

// A still GIF of one frame covering the whole screen, its pixels left out (the decoder fills them in).
QByteArray gifStill(const QSize &size);

// A frame of a GIF: palette indexes (Format_Indexed8, its colour table used as the frame's own when `localTable`),
// placed at `at` on the screen.
struct GifFrame {
    QImage indexes;
    QPoint at;
    int delay = 10;       // hundredths of a second
    int disposal = 1;     // 0 none, 1 kept, 2 background, 3 the previous picture restored
    int transparent = -1; // the transparent index, none when negative
    bool interlaced = false;
    bool localTable = false;
};
// A GIF with its pixels compressed as a GIF encoder does (LZW): the logical screen, the global colour table (none
// when empty), the frames, and the loop count of the application extension (none when negative; 0 for ever).
QByteArray gif(const QSize &screen, const QList<QRgb> &table, const QList<GifFrame> &frames, int loops = -1,
               int background = 0);
// A still GIF of two colours in squares of 500 pixels, its pixels all stored (about 60 KB for 4000 x 4000).
QByteArray gifSquares(const QSize &size, int frames = 1);

// A bitmap of 8 bits a pixel compressed as runs (RLE8): one colour in runs of 255, a few bytes a row.
QByteArray bmpRle8(const QSize &size, QRgb colour = 0xFF2080C0);

// A baseline JPEG of 16 x 16 pixels as jpeg() makes it (full colour resolution), its frame rewritten: the
// start-of-frame `marker` (0xC0 to 0xCF), `precision` bits a sample, and the first component's sampling factors
// (`sampling` as the frame stores them, the horizontal one in the high four bits) and quantization table; -1 keeps
// what the writer put.
QByteArray jpegFrameVariant(int marker, int precision, int sampling = -1, int table = -1);
// That JPEG with `components` components in its frame (each of one block a unit, table 0), its one scan holding
// the first.
QByteArray jpegComponents(int components);

// A PNG of black grey pixels whose image data goes on after its rows with `extra` more bytes, all zeros, each 258 of
// them two bits of the compressed stream: a small file whose data inflates far beyond the rows its header declares
// (300 KB of file for 300 MB). Stored row after row or interlaced (the zeros fill the passes as well).
QByteArray pngInflatingBeyondItsRows(const QSize &size, qint64 extra, bool interlaced = false);

} // namespace PictureSamples
