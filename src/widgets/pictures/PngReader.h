#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

// Decodes a PNG picture at a size no larger than its own, whatever its depth, colour type or interlacing:
// samples of 16 bits are rounded to 8 as they are read, and the rows of a picture stored row after row go
// straight into a BoxScaler, so only the size asked for is ever held (an interlaced picture, whose rows arrive
// in seven passes, holds its rows of even number: a byte a sample up to 8 bits, 4 bytes a pixel above; the odd rows
// of the last pass go straight on). Qt's own reader holds a 16-bit
// picture whole at 8 bytes a pixel, and a palette, grey or interlaced one whole before scaling it.
namespace PngReader {

// The picture at `size` (clamped to 1 .. its own size), premultiplied ARGB32; null when the bytes are no PNG
// that can be read to the end of its pixels.
QImage read(const QByteArray &bytes, QSize size);

} // namespace PngReader
