// Working memory of the picture host for pictures that are small as files and large once decoded.
//
//   bench_pictures
//
// Every picture is shown in a child process of its own, as a window shows it: in a host of the full area
// (15300 x 11475 twips), painted, then zoomed to the largest step (ZoomLevel 10) and painted again. The child
// reports the peak of its resident memory (VmHWM), which also holds what Qt itself takes; a first row shows
// that for a picture of one pixel. The bound is about 150 MB in all.
#include "PictureSamples.h"
#include "widgets/PictureHost.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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
        {"PNG 1 x 1 (what Qt itself takes)", [] { return encoded({1, 1}, "PNG"); }},
        {"PNG 1600 x 1200", [] { return encoded({1600, 1200}, "PNG"); }},
        {"PNG 4000 x 4000", [] { return encoded({4000, 4000}, "PNG"); }},
        {"JPEG 4000 x 4000, baseline", [] { return jpeg({4000, 4000}, false); }},
        {"JPEG 4000 x 4000, Exif turned", [] { return jpeg({4000, 4000}, false, false, 6); }},
        {"JPEG 4000 x 4000, progressive 4:2:0", [] { return jpeg({4000, 4000}, true); }},
        {"JPEG 4000 x 4000, progressive 4:4:4", [] { return jpeg({4000, 4000}, true, true); }},
        {"JPEG 2800 x 2800, progressive 4:4:4", [] { return jpeg({2800, 2800}, true, true); }},
        {"JPEG 4000 x 4000, one component a scan", [] { return jpegScanPerComponent({4000, 4000}); }},
        {"JPEG 2800 x 2800, one component a scan", [] { return jpegScanPerComponent({2800, 2800}); }},
        {"PNG 2900 x 2900, 16 bits a sample", [] { return png16({2900, 2900}); }},
        {"PNG 4000 x 4000, 16 bits a sample", [] { return png16({4000, 4000}); }},
        {"GIF 4000 x 4000, 2 frames restoring the previous", [] { return gifRestoringPrevious({4000, 4000}, 2); }},
        {"GIF 2000 x 2000, 2 frames restoring the previous", [] { return gifRestoringPrevious({2000, 2000}, 2); }},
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

const char *stateName(PictureHost::State s)
{
    switch (s) {
    case PictureHost::State::Picture: return "shown";
    case PictureHost::State::Animation: return "animated";
    case PictureHost::State::Unreadable: return "refused";
    default: return "other";
    }
}

// In the child: load, paint at the full area and at the largest zoom; one line of results.
int showOne(const QString &path)
{
    QWidget window;
    window.resize(1020, 765);
    PictureHost host(&window);
    host.setGeometryTwips(0, -240, 15300, 11475);
    window.show();
    QElapsedTimer t;
    t.start();
    host.loadFile(path);
    const double loadMs = t.nsecsElapsed() / 1e6;
    t.start();
    window.grab(); // the window paints the part of the host it shows, as on the screen
    QApplication::processEvents();
    const double paintMs = t.nsecsElapsed() / 1e6;
    const long afterFull = peakKb();
    host.setGeometryTwips(-15200, -11640, 45700, 34275);
    t.start();
    window.grab();
    QApplication::processEvents();
    const double zoomMs = t.nsecsElapsed() / 1e6;
    std::printf("%-9s %6.0f MB %6.0f MB %8.1f ms %8.1f ms %8.1f ms\n", stateName(host.state()), afterFull / 1024.0,
                peakKb() / 1024.0, loadMs, paintMs, zoomMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]) == "--show") {
        QApplication app(argc, argv);
        return showOne(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-52s %8s  %-9s %9s %9s %11s %11s %11s\n", "picture", "file", "state", "peak", "zoomed", "load",
                "paint", "zoom paint");
    for (const Sample &s : samples()) {
        const QByteArray bytes = s.make();
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 1;
        f.close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show"), path});
        child.waitForFinished(-1);
        std::printf("%-52s %6.1f KB  %s", s.name, bytes.size() / 1024.0,
                    child.readAllStandardOutput().constData());
        std::fflush(stdout);
    }
    return 0;
}
