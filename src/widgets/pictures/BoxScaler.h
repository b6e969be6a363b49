#pragma once
#include <QImage>
#include <QSize>
#include <vector>

// Makes a smaller copy of a picture from its rows, one after the other, without holding the picture itself:
// every pixel of the copy is the mean of the block of pixels it stands for (colours weighted by their opacity).
// A decoder that delivers rows can so give a picture at the size shown for the memory of that size and a row.
class BoxScaler {
public:
    // `target` is clamped to 1 .. `source` on each side.
    BoxScaler(QSize source, QSize target);

    QSize targetSize() const { return m_target; }
    // False when the copy could not be allocated (it stays null).
    bool start();
    // The next row of the source, `source.width()` pixels of premultiplied ARGB32 (fewer than 2^24 of them).
    void addRow(const QRgb *row);
    // The copy in premultiplied ARGB32 once every row was added; null otherwise.
    QImage take();

    // A copy of `image` (any format) reduced to `target`, read in bands of rows so that no converted copy of the
    // whole picture is made; `image` itself when it has that size already, converted.
    static QImage reduce(const QImage &image, QSize target);

private:
    void flush();

    QSize m_source;
    QSize m_target;
    QImage m_out;
    std::vector<int> m_firstColumn;  // the first source column of each target column, and the end after the last
    std::vector<double> m_perColumn; // one over the source columns in each target column
    std::vector<quint64> m_sum;      // four channel sums per target column of the row being gathered
    int m_row = 0;                   // source rows added
    int m_outRow = 0;                // the target row being gathered
    int m_rowsGathered = 0;
};
