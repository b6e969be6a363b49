#pragma once
#include <QByteArray>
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

// A baseline JPEG as jpeg() makes it (full colour resolution) whose first scan holds one component only, as a
// file that sends each component in a scan of its own does.
QByteArray jpegScanPerComponent(const QSize &size);

// A PNG of 16 bits a sample (RGB, a black picture), a few tens of kilobytes for millions of pixels.
QByteArray png16(const QSize &size);

} // namespace PictureSamples
