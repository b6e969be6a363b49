// Time and working memory of the picture host for pictures that are small as files and large once decoded,
// shown the way the previous host showed them and the way the host shows them now.
//
//   bench_pictures [filter]
//
// Every picture is shown in a child process of its own, as a window shows it: in a host at the question's picture
// rectangle (4200 x 3150 twips) of a window 1020 x 765 pixels large, then enlarged to the full area (15300 x 11475),
// zoomed through the four steps (X 2 to X 9) and put back. For each step the child reports the time the window
// took to paint it and the peak of its resident memory during it (VmHWM, reset before each step), which also holds
// what Qt itself takes: a first row shows that for a picture of one pixel. The bound is 150 MB and 1 s.
//
// "before" is the host as it was: a still picture decoded again for every size shown (a GIF, BMP or PNG whose
// decoder cannot scale decodes the whole picture each time), a PNG of 16 bits decoded whole at 8 bytes a pixel
// (and refused by the check beyond 72 MB so counted), a GIF sized by its decoder, every size made as a copy.
// "after" is PictureHost. An argument shows only the pictures whose name holds it.
#include "PictureSamples.h"
#include "widgets/pictures/PictureCheck.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Twips.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

// The host as it was before pictures were held once decoded (its picture and animation paths, unchanged).
class PreviousHost : public QWidget {
public:
    static constexpr qint64 MaxDecodedPixels = 2048 * 2048;
    explicit PreviousHost(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    ~PreviousHost() override { stopMovie(); }
    PictureHost::State state() const { return m_state; }

    bool loadFile(const QString &path)
    {
        m_state = PictureHost::State::Unreadable;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        const PictureCheck::Shape shape = PictureCheck::inspect(bytes);
        // The check then took 8 bytes a pixel for a PNG of 16 bits a sample.
        const bool deep = shape.format == "png" && bytes.size() > 24 && uchar(bytes[24]) == 16;
        if (!shape.sound() || (deep && qint64(shape.size.width()) * shape.size.height() * 8 >
                                           (qint64(PictureCheck::DecoderLimitMB) << 20)))
            return false;
        m_bytes = bytes;
        m_format = shape.format;
        {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, shape.format);
            reader.setAutoDetectImageFormat(false);
            reader.setAutoTransform(true);
            m_turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
            const QSize stored = reader.size().isValid() ? reader.size() : shape.size;
            m_size = m_turned ? stored.transposed() : stored;
        }
        if (shape.format == "gif") {
            m_movieData = bytes;
            m_movieBuffer = new QBuffer(&m_movieData);
            m_movieBuffer->open(QIODevice::ReadOnly);
            m_movie = new QMovie(m_movieBuffer, "gif");
            m_movie->setCacheMode(QMovie::CacheNone);
            m_movie->setScaledSize(decodedSize(size()));
            if (m_movie->isValid() && m_movie->frameCount() > 1 && m_movie->jumpToFrame(0) &&
                !m_movie->currentImage().isNull()) {
                connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
                m_state = PictureHost::State::Animation;
                m_movie->start();
                return true;
            }
            stopMovie();
        }
        if (decodeFor(size()))
            m_state = PictureHost::State::Picture;
        return m_state == PictureHost::State::Picture;
    }

    void setGeometryTwips(int left, int top, int width, int height)
    {
        setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (m_state == PictureHost::State::Animation) {
            const QPixmap frame = m_movie->currentPixmap();
            if (!frame.isNull()) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawPixmap(fitted(m_size, rect()), frame);
            }
            return;
        }
        if (m_state != PictureHost::State::Picture)
            return;
        const QRect target = fitted(m_size, rect());
        if (target.isEmpty())
            return;
        decodeFor(target.size());
        if (m_image.size() == target.size()) {
            p.drawImage(target.topLeft(), m_image);
            return;
        }
        if (m_scaled.size() != target.size())
            m_scaled =
                QPixmap::fromImage(m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(target.topLeft(), m_scaled);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (m_movie && m_state == PictureHost::State::Animation)
            m_movie->setScaledSize(decodedSize(fitted(m_size, rect()).size()));
    }

private:
    static QRect fitted(const QSize &picture, const QRect &area)
    {
        QSize s = picture;
        s.scale(area.size(), Qt::KeepAspectRatio);
        QRect r(QPoint(0, 0), s);
        r.moveCenter(area.center());
        return r;
    }
    QSize decodedSize(const QSize &shown) const
    {
        QSize s = m_size;
        if (shown.width() > 0 && shown.height() > 0 && (s.width() > shown.width() || s.height() > shown.height()))
            s.scale(shown, Qt::KeepAspectRatio);
        const qint64 pixels = qint64(s.width()) * s.height();
        if (pixels > MaxDecodedPixels) {
            const double f = std::sqrt(double(MaxDecodedPixels) / double(pixels));
            s = QSize(int(s.width() * f), int(s.height() * f));
        }
        return s.expandedTo(QSize(1, 1));
    }
    bool decodeFor(const QSize &shown)
    {
        const QSize want = decodedSize(shown);
        if (!m_image.isNull() && m_image.size() == want)
            return true;
        QBuffer buffer;
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, m_format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
        if (want != m_size)
            reader.setScaledSize(m_turned ? want.transposed() : want);
        QImage image;
        if (!reader.read(&image) || image.isNull())
            return false;
        m_image = image;
        m_scaled = QPixmap();
        return true;
    }
    void stopMovie()
    {
        delete m_movie;
        m_movie = nullptr;
        delete m_movieBuffer;
        m_movieBuffer = nullptr;
    }

    PictureHost::State m_state = PictureHost::State::Empty;
    QByteArray m_bytes, m_format, m_movieData;
    QSize m_size;
    bool m_turned = false;
    QImage m_image;
    QPixmap m_scaled;
    QBuffer *m_movieBuffer = nullptr;
    QMovie *m_movie = nullptr;
};

struct Sample {
    const char *name;
    std::function<QByteArray()> make;
};

QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

std::vector<Sample> samples()
{
    using namespace PictureSamples;
    return {
        {"PNG 1 x 1 (what Qt itself takes)",
         [] {
             return encoded({1, 1}, "PNG");
         }},
        {"PNG 1600 x 1200",
         [] {
             return encoded({1600, 1200}, "PNG");
         }},
        {"PNG 4000 x 4000",
         [] {
             return encoded({4000, 4000}, "PNG");
         }},
        {"PNG 2900 x 2900 RGBA, 16 bits a sample",
         [] {
             return png({2900, 2900}, 16, 6);
         }},
        {"PNG 3000 x 3000 RGBA, 16 bits a sample",
         [] {
             return png({3000, 3000}, 16, 6);
         }},
        {"PNG 2900 x 2900 RGB, 16 bits a sample",
         [] {
             return png({2900, 2900}, 16, 2);
         }},
        {"PNG 4000 x 4000 RGBA, 16 bits a sample",
         [] {
             return png({4000, 4000}, 16, 6);
         }},
        {"PNG 4000 x 4000 grey, 16 bits a sample",
         [] {
             return png({4000, 4000}, 16, 0);
         }},
        {"PNG 4000 x 4000 RGBA, interlaced",
         [] {
             return png({4000, 4000}, 8, 6, true);
         }},
        {"PNG 4000 x 4000 RGBA 16 bits, interlaced",
         [] {
             return png({4000, 4000}, 16, 6, true);
         }},
        {"PNG 4000 x 4000 RGBA 16 bits, Paeth",
         [] {
             return png({4000, 4000}, 16, 6, false, 0x802080C0, true);
         }},
        {"PNG 4000 x 4000 RGBA 16 bits, Paeth, interlaced",
         [] {
             return png({4000, 4000}, 16, 6, true, 0x802080C0, true);
         }},
        {"PNG 4000 x 4000, palette",
         [] {
             return png({4000, 4000}, 8, 3);
         }},
        {"PNG 10000 x 1600 grey, 1 bit",
         [] {
             return png({10000, 1600}, 1, 0);
         }},
        {"PNG 1600 x 1200 grey, its data inflating to 300 MB (a file of 300 KB)",
         [] {
             return pngInflatingBeyondItsRows({1600, 1200}, 300LL << 20);
         }},
        {"PNG 1600 x 1200 grey, its data inflating to 2 GB (a file of 2 MB)",
         [] {
             return pngInflatingBeyondItsRows({1600, 1200}, 2000LL << 20);
         }},
        {"JPEG 4000 x 4000, baseline",
         [] {
             return jpeg({4000, 4000}, false);
         }},
        {"JPEG 4000 x 4000, Exif turned",
         [] {
             return jpeg({4000, 4000}, false, false, 6);
         }},
        {"JPEG 4000 x 4000, progressive 4:2:0",
         [] {
             return jpeg({4000, 4000}, true);
         }},
        {"JPEG 4000 x 4000, progressive 4:4:4",
         [] {
             return jpeg({4000, 4000}, true, true);
         }},
        {"JPEG 2800 x 2800, progressive 4:4:4",
         [] {
             return jpeg({2800, 2800}, true, true);
         }},
        {"JPEG 4000 x 4000, one component a scan",
         [] {
             return jpegScanPerComponent({4000, 4000});
         }},
        {"JPEG 2800 x 2800, one component a scan",
         [] {
             return jpegScanPerComponent({2800, 2800});
         }},
        {"GIF 4000 x 4000, still",
         [] {
             return gifSquares({4000, 4000});
         }},
        {"GIF 4000 x 4000, 3 frames",
         [] {
             return gifSquares({4000, 4000}, 3);
         }},
        {"GIF 4000 x 4000, 3 frames, transparent",
         [] {
             QByteArray g = gifSquares({4000, 4000}, 3);
             for (qsizetype at = g.indexOf("\x21\xF9\x04"); at >= 0; at = g.indexOf("\x21\xF9\x04", at + 1))
                 g[at + 3] = char(g[at + 3] | 1); // index 0 transparent
             return g;
         }},
        {"GIF 4000 x 4000, 1 x 1 frames",
         [] {
             return gifSmallFrames({4000, 4000}, {1, 1}, {1, 1}, 3);
         }},
        {"GIF 4000 x 4000, first frame 0 x 0",
         [] {
             return gifSmallFrames({4000, 4000}, {0, 0}, {1, 1}, 3);
         }},
        {"GIF 4000 x 4000, 2 frames restoring the previous",
         [] {
             return gifRestoringPrevious({4000, 4000}, 2);
         }},
        {"GIF 2000 x 2000, 2 frames restoring the previous",
         [] {
             return gifRestoringPrevious({2000, 2000}, 2);
         }},
        {"BMP 4000 x 4000, RLE8",
         [] {
             return bmpRle8({4000, 4000});
         }},
    };
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The peak from here on: what was freed goes back to the system, and the kernel's high-water mark restarts.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const char *stateName(PictureHost::State s)
{
    switch (s) {
    case PictureHost::State::Picture: return "shown";
    case PictureHost::State::Animation: return "animated";
    case PictureHost::State::Unreadable: return "refused";
    default: return "other";
    }
}

// In the child: show, then every step; one line of results.
template <typename Host> int showOne(const QString &path)
{
    QWidget window;
    window.resize(1020, 765);
    Host host(&window);
    host.setGeometryTwips(11160, 880, 4200, 3150);
    window.show();
    QApplication::processEvents();
    resetPeak();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    host.loadFile(path);
    window.grab(); // the window paints the part of the host it shows, as on the screen
    QApplication::processEvents();
    const double showMs = t.nsecsElapsed() / 1e6;
    const double showCpu = cpuMs() - cpu;
    long peak = peakKb();
    std::printf("%-8s %6.0f ms %6.0f ms cpu %5.0f MB |", stateName(host.state()), showMs, showCpu, peak / 1024.0);
    static const QRect steps[] = {{0, -240, 15300, 11475},        {-3040, -2280, 21380, 16035},
                                  {-7600, -5700, 30500, 22875},   {-10640, -7980, 36580, 27435},
                                  {-15200, -11400, 45700, 34275}, {11160, 880, 4200, 3150}};
    for (const QRect &s : steps) {
        resetPeak();
        t.start();
        host.setGeometryTwips(s.x(), s.y(), s.width(), s.height());
        window.grab();
        QApplication::processEvents();
        const long stepPeak = peakKb();
        peak = std::max(peak, stepPeak);
        std::printf(" %5.0f ms %4.0f MB", t.nsecsElapsed() / 1e6, stepPeak / 1024.0);
    }
    std::printf(" | %4.0f MB\n", peak / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--show") {
        const QString path = QString::fromLocal8Bit(argv[3]);
        return QByteArray(argv[2]) == "before" ? showOne<PreviousHost>(path) : showOne<PictureHost>(path);
    }
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir dir;
    std::printf("%-42s %8s %-7s %-8s %9s %13s %8s | %-15s %-15s %-15s %-15s %-15s %-15s | %s\n", "picture", "file", "",
                "state", "show", "", "peak", "full area", "X 2", "X 4", "X 6", "X 9", "back", "peak");
    for (const Sample &s : samples()) {
        if (!filter.isEmpty() && !QString::fromLatin1(s.name).contains(filter))
            continue;
        const QByteArray bytes = s.make();
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 1;
        f.close();
        for (const char *mode : {"before", "after"}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--show"), QString::fromLatin1(mode), path});
            child.waitForFinished(-1);
            std::printf("%-42s %6.1f KB %-7s %s", mode[0] == 'b' ? s.name : "", bytes.size() / 1024.0, mode,
                        child.readAllStandardOutput().constData());
            std::fflush(stdout);
        }
    }
    return 0;
}
