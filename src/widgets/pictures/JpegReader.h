#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

// Decodes a JPEG picture at a size no larger than its own with libjpeg's scaled inverse DCT: at the smallest scale
// of eighths that gives at least the size asked, its rows straight into a BoxScaler, so the picture is never held
// at its own size and no second scaling pass follows (Qt's reader decodes at the scale above and smooth-scales the
// whole result again, which cost more than the decode itself). The file's orientation is not applied.
namespace JpegReader {

// The size the decoder gives at a scale of `eighths` / 8 (1 to 8) of a picture of `size`.
QSize scaledSize(QSize size, int eighths);
// The largest size of a picture of `size` that the decoder gives at a scale of eighths with at most `pixels`
// pixels: what a host holds to show every size without a further decode.
QSize largestScaled(QSize size, qint64 pixels);

// The picture at `size` (clamped to 1 .. its own size), premultiplied ARGB32; null when the bytes are no JPEG
// whose pixels can be read.
QImage read(const QByteArray &bytes, QSize size);

} // namespace JpegReader
