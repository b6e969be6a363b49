/*
 * Reduces a picture by box averaging, one source row at a time. start builds, for each target
 * column, the range of source columns it covers and one over its width. addRow adds each row's
 * channels into per-column sums until the row mapping moves on to another target row; flush then
 * writes the block means and clears the sums. take gives the result only after every source row
 * has arrived, and reduce feeds a whole QImage through this path.
 */
#include "widgets/pictures/BoxScaler.h"

#include <QList>
#include <algorithm>

// Both sides are at least 1 and the target never exceeds the source, so each target pixel covers
// one source pixel or more.
BoxScaler::BoxScaler(QSize source, QSize target)
    : m_source(source.expandedTo(QSize(1, 1))), m_target(target.expandedTo(QSize(1, 1)).boundedTo(m_source))
{
}

bool BoxScaler::start()
{
    m_out = QImage(m_target, QImage::Format_ARGB32_Premultiplied);
    if (m_out.isNull())
        return false;
    const int sw = m_source.width(), tw = m_target.width();
    // Source column x goes to target column x * tw / sw, which never skips one since tw <= sw.
    m_firstColumn.assign(size_t(tw) + 1, sw);
    // Walking down from the last column leaves each slot holding its lowest source column: for sw
    // = 5 and tw = 2 the columns map to 0,0,0,1,1 and the table becomes 0, 3, 5, so the widths are
    // 3 and 2.
    for (int x = sw - 1; x >= 0; --x)
        m_firstColumn[size_t(qint64(x) * tw / sw)] = x;
    m_perColumn.resize(size_t(tw));
    for (int x = 0; x < tw; ++x)
        m_perColumn[size_t(x)] = 1.0 / (m_firstColumn[size_t(x) + 1] - m_firstColumn[size_t(x)]);
    m_sum.assign(size_t(tw) * 4, 0);
    m_row = m_outRow = m_rowsGathered = 0;
    return true;
}

void BoxScaler::addRow(const QRgb *row)
{
    // Rows after the last one, or after a failed start, are dropped.
    if (m_out.isNull() || m_row >= m_source.height())
        return;
    if (m_target == m_source) {
        std::copy(row, row + m_source.width(), reinterpret_cast<QRgb *>(m_out.scanLine(m_row++)));
        return;
    }
    // Rows map like columns: with 5 source and 2 target rows, rows 0 to 2 gather into target row 0
    // and rows 3 and 4 into row 1, which is flushed when row 3 arrives.
    const int outRow = int(qint64(m_row) * m_target.height() / m_source.height());
    if (outRow != m_outRow)
        flush();
    m_outRow = outRow;
    // A target column's source pixels are summed in registers first: a row of one source width stays within 32 bits.
    quint64 *s = m_sum.data();
    const int *first = m_firstColumn.data();
    for (int tx = 0, tw = m_target.width(); tx < tw; ++tx, s += 4) {
        // A channel adds at most 255 per pixel, so fewer than 2^24 pixels fit in 32 bits.
        quint32 a = 0, r = 0, g = 0, b = 0;
        for (int x = first[tx], end = first[tx + 1]; x < end; ++x) {
            const QRgb p = row[x];
            a += p >> 24;
            r += p >> 16 & 0xFF;
            g += p >> 8 & 0xFF;
            b += p & 0xFF;
        }
        s[0] += a;
        s[1] += r;
        s[2] += g;
        s[3] += b;
    }
    ++m_rowsGathered;
    // No later row comes to flush the last target row.
    if (++m_row == m_source.height())
        flush();
}

void BoxScaler::flush()
{
    if (m_rowsGathered == 0)
        return;
    auto *out = reinterpret_cast<QRgb *>(m_out.scanLine(m_outRow));
    quint64 *s = m_sum.data();
    const double perRow = 1.0 / m_rowsGathered;
    for (int x = 0, n = m_target.width(); x < n; ++x, s += 4) {
        const double f = m_perColumn[size_t(x)] * perRow; // one over the pixels of the block
        // The sum times one over the block's columns and rows, rounded to the nearest value;
        // averaging premultiplied values weights colours by their opacity.
        const auto mean = [f](quint64 v) { return std::min(255, int(double(qint64(v)) * f + 0.5)); };
        out[x] = qRgba(mean(s[1]), mean(s[2]), mean(s[3]), mean(s[0]));
        s[0] = s[1] = s[2] = s[3] = 0;
    }
    m_rowsGathered = 0;
}

QImage BoxScaler::take()
{
    // A partly fed copy is never handed out.
    if (m_row < m_source.height())
        return {};
    return std::move(m_out);
}

QImage BoxScaler::reduce(const QImage &image, QSize target)
{
    if (image.isNull())
        return {};
    if (target.expandedTo(QSize(1, 1)).boundedTo(image.size()) == image.size())
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BoxScaler scaler(image.size(), target);
    if (!scaler.start())
        return {};
    // Rows of the common formats are read in place; others are converted a band at a time.
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < image.height(); ++y)
            scaler.addRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)));
        return scaler.take();
    }
    if (format == QImage::Format_ARGB32 || format == QImage::Format_Indexed8) {
        // The palette is premultiplied once; for ARGB32 it is empty and unused.
        QList<QRgb> table = image.colorTable();
        for (QRgb &c : table)
            c = qPremultiply(c);
        std::vector<QRgb> row(size_t(image.width()));
        for (int y = 0; y < image.height(); ++y) {
            if (format == QImage::Format_ARGB32) {
                const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[size_t(x)] = qPremultiply(in[x]);
            } else {
                const uchar *in = image.constScanLine(y);
                for (int x = 0; x < image.width(); ++x)
                    row[size_t(x)] = in[x] < table.size() ? table[in[x]] : 0xFF000000;
            }
            scaler.addRow(row.data());
        }
        return scaler.take();
    }
    // Only 32 converted rows exist at a time, not a converted copy of the whole picture.
    constexpr int Band = 32;
    for (int y = 0; y < image.height(); y += Band) {
        const int rows = std::min(Band, image.height() - y);
        QImage band = image.copy(0, y, image.width(), rows);
        if (band.format() != QImage::Format_ARGB32_Premultiplied)
            band = std::move(band).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (band.isNull())
            return {};
        for (int r = 0; r < rows; ++r)
            scaler.addRow(reinterpret_cast<const QRgb *>(band.constScanLine(r)));
    }
    return scaler.take();
}
