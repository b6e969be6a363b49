#include "widgets/pictures/PictureHost.h"
#include "widgets/pictures/BoxScaler.h"
#include "widgets/pictures/ImgInfo.h"
#include "widgets/pictures/JpegReader.h"
#include "widgets/pictures/PictureCheck.h"
#include "widgets/pictures/PngReader.h"
#include "widgets/parts/Twips.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace {
// Larger files are not pictures a question carries; refusing them keeps a damaged row from
// filling the memory.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

const QString &flashText()
{
    static const QString t = QStringLiteral("Flash 动画无法在此播放");
    return t;
}
const QString &unreadableText()
{
    static const QString t = QStringLiteral("无法显示图片");
    return t;
}

QRect fitted(const QSize &picture, const QRect &area)
{
    QSize s = picture;
    s.scale(area.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), s);
    r.moveCenter(area.center());
    return r;
}
} // namespace

PictureHost::PictureHost(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        nextFrame();
        update();
    });
}

PictureHost::~PictureHost()
{
    stopFrames();
}

bool PictureHost::isAllowedPictureType(const QString &type)
{
    static const char *const allowed[] = {"jpg", "jpeg", "gif", "png", "bmp", "swf"};
    const QString t = type.toLower();
    for (const char *a : allowed)
        if (t == QLatin1String(a))
            return true;
    return false;
}

void PictureHost::stopFrames()
{
    m_frameTimer.stop();
    m_frames.reset();
    m_frameBuffer.reset();
    m_lastFrame = false;
}

void PictureHost::clear()
{
    stopFrames();
    m_state = State::Empty;
    m_path.clear();
    m_type.clear();
    m_bytes.clear();
    m_format.clear();
    m_size = QSize();
    m_turned = false;
    m_transformation = 0;
    m_keepsCoefficients = false;
    m_image = QImage();
    m_scaled = QImage();
    m_decodes = 0;
    m_decodeFailed = false;
    update();
}

bool PictureHost::loadFile(const QString &path)
{
    clear();
    if (path.isEmpty())
        return false;
    m_path = path;
    m_state = State::Unreadable;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes) {
        update();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    m_type = ImgInfo::typeOfContent(bytes.left(32));
    if (m_type == QLatin1String("swf")) {
        m_state = State::FlashPlaceholder; // a movie is never played
        update();
        return false;
    }

    // A picture whose structure does not hold together never reaches a decoder.
    const PictureCheck::Shape shape = PictureCheck::inspect(bytes);
    if (!shape.sound()) {
        update();
        return false;
    }

    // Decided by the content, never by the file name: the stored type may not match the bytes. The size is the one
    // the check validated (a GIF's decoder may name its first frame's instead), turned as the file says.
    m_bytes = bytes;
    m_format = shape.format;
    if (shape.format == "jpeg") {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, shape.format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
        m_transformation = int(reader.transformation());
        m_turned = m_transformation & QImageIOHandler::TransformationRotate90;
        m_keepsCoefficients = shape.keepsCoefficients;
    }
    m_size = m_turned ? shape.size.transposed() : shape.size;

    if (shape.format == "gif" && openFrames()) {
        m_state = State::Animation;
        update();
        return true;
    }
    stopFrames(); // one frame: a still picture

    if (decodeFor(fitted(m_size, rect()).size())) {
        m_state = State::Picture;
        if (m_type.isEmpty())
            m_type = QString::fromLatin1(shape.format == "jpeg" ? "jpg" : shape.format);
    } else {
        m_bytes.clear();
    }
    update();
    return m_state == State::Picture;
}

QSize PictureHost::decodedSize(const QSize &shown) const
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

QImage PictureHost::decode(const QSize &size) const
{
    if (m_format == "png")
        return PngReader::read(m_bytes, size);
    if (m_format == "jpeg") {
        QImage image = JpegReader::read(m_bytes, m_turned ? size.transposed() : size); // the file's size, unturned
        // As Qt's readers turn a picture: mirrored first, then turned a quarter to the right.
        const auto t = QImageIOHandler::Transformations(m_transformation);
        if (image.isNull() || t == QImageIOHandler::TransformationNone)
            return image;
        image = std::move(image).mirrored(t & QImageIOHandler::TransformationMirror,
                                          t & QImageIOHandler::TransformationFlip);
        if (t & QImageIOHandler::TransformationRotate90)
            image = image.transformed(QTransform().rotate(90));
        return image;
    }
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_format);
    reader.setAutoDetectImageFormat(false);
    // GIF and BMP: the decoder gives the whole picture, which is reduced to what is held at once.
    QImage image;
    if (!reader.read(&image))
        return {};
    QSize held = image.size();
    if (qint64(held.width()) * held.height() > MaxDecodedPixels)
        held.scale(size, Qt::KeepAspectRatio);
    return BoxScaler::reduce(image, held);
}

bool PictureHost::decodeFor(const QSize &shown)
{
    // A JPEG decodes scaled at little cost: first at the size shown, then, when a larger size is shown, at the
    // largest scale within the bound, where no scaling pass follows. A progressive one pays for its whole
    // coefficients at every scale, so it is decoded at that largest scale at once. Any other decoder reads the
    // whole picture whatever the size asked, so the largest is held at once.
    QSize want = decodedSize(QSize());
    if (m_format == "jpeg") {
        want = JpegReader::largestScaled(m_turned ? m_size.transposed() : m_size, MaxDecodedPixels);
        if (m_turned)
            want.transpose();
        const QSize now = decodedSize(shown);
        if (!m_image.isNull() &&
            (m_image.size() == want || (m_image.width() >= now.width() && m_image.height() >= now.height())))
            return true;
        if (m_image.isNull() && !m_keepsCoefficients)
            want = now;
    } else if (!m_image.isNull()) {
        return true;
    }
    if (m_decodeFailed)
        return false; // tried once: painting does not try again
    ++m_decodes;
    QImage image = decode(want);
    if (image.isNull()) {
        m_decodeFailed = true;
        return false;
    }
    m_image = std::move(image);
    m_scaled = QImage();
    return true;
}

bool PictureHost::openFrames()
{
    stopFrames();
    m_frameBuffer = std::make_unique<QBuffer>(&m_bytes);
    m_frameBuffer->open(QIODevice::ReadOnly);
    m_frames = std::make_unique<QImageReader>(m_frameBuffer.get(), m_format);
    m_frames->setAutoDetectImageFormat(false);
    m_frameCount = m_frames->imageCount();
    if (m_frameCount < 2)
        return false;
    m_frameIndex = -1;
    m_playsLeft = m_frames->loopCount() < 0 ? -1 : m_frames->loopCount();
    m_image = QImage();
    m_scaled = QImage();
    return nextFrame();
}

bool PictureHost::nextFrame()
{
    if (!m_frames)
        return false;
    if (m_frameIndex + 1 >= m_frameCount || !m_frames->canRead()) {
        if (m_playsLeft == 0)
            return false;
        if (m_playsLeft > 0)
            --m_playsLeft;
        m_frames.reset();
        m_frameBuffer->seek(0);
        m_frames = std::make_unique<QImageReader>(m_frameBuffer.get(), m_format);
        m_frames->setAutoDetectImageFormat(false);
        m_frameIndex = -1;
    }
    QImage frame;
    if (!m_frames->read(&frame) || frame.isNull()) {
        m_lastFrame = true;
        return false;
    }
    ++m_frameIndex;
    // The decoder composes every frame on the whole picture. While frames follow, each is held at the size shown
    // (a resize shows the next at its new size); the last one stays, held like a still picture. Nothing is asked
    // of the reader while the frame is held: it would decode ahead into the picture the frame shares, copying it.
    m_lastFrame = m_frameIndex + 1 >= m_frameCount && m_playsLeft == 0;
    QSize held = frame.size();
    const QSize bound = decodedSize(m_lastFrame ? QSize() : fitted(m_size, rect()).size());
    if (held.width() > bound.width() || held.height() > bound.height())
        held.scale(bound, Qt::KeepAspectRatio);
    if (qint64(held.width()) * held.height() > MaxDecodedPixels)
        held.scale(decodedSize(QSize()), Qt::KeepAspectRatio);
    QImage image = BoxScaler::reduce(frame, held);
    frame = QImage();
    if (image.isNull()) {
        m_lastFrame = true;
        return false;
    }
    m_image = std::move(image);
    m_scaled = QImage();
    // A delay of up to 10 ms is taken as 100 ms, as browsers do: such files are not meant to run flat out.
    m_frameDelay = m_frames->nextImageDelay() <= 10 ? 100 : m_frames->nextImageDelay();
    if (!m_lastFrame && isVisible())
        m_frameTimer.start(m_frameDelay);
    return true;
}

QSize PictureHost::pictureSize() const
{
    if (m_state == State::Animation || m_state == State::Picture)
        return m_size;
    return {};
}

QString PictureHost::placeholderText() const
{
    switch (m_state) {
    case State::FlashPlaceholder: return flashText();
    case State::Unreadable: return unreadableText();
    default: return {};
    }
}

void PictureHost::setGeometryTwips(int left, int top, int width, int height)
{
    m_twips = QRect(left, top, width, height);
    setGeometry(twipsToPx(left), twipsToPx(top), qMax(0, twipsToPx(width)), qMax(0, twipsToPx(height)));
}

void PictureHost::paintPlaceholder(QPainter &p, const QString &text)
{
    const QRect r = rect();
    p.fillRect(r, QColor(0xC8, 0xC8, 0xC8));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r.adjusted(0, 0, -1, -1));

    QFont f = font();
    f.setPixelSize(qBound(12, r.height() / 12, 40));
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x30));
    const QRect area = r.adjusted(6, 6, -6, -6);
    const QString name = QFileInfo(m_path).fileName();
    if (name.isEmpty()) {
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    QRect upper = area;
    upper.setBottom(area.center().y());
    p.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text);
    f.setPixelSize(qMax(10, f.pixelSize() * 2 / 3));
    p.setFont(f);
    QRect lower = area;
    lower.setTop(area.center().y() + 4);
    p.drawText(lower, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, name);
}

void PictureHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    switch (m_state) {
    case State::FlashPlaceholder:
    case State::Unreadable: paintPlaceholder(p, placeholderText()); return;
    case State::Empty: p.fillRect(rect(), Qt::white); return;
    case State::Animation:
    case State::Picture: {
        p.fillRect(rect(), Qt::white);
        const QRect target = fitted(m_size, rect());
        if (target.isEmpty() || (m_state == State::Picture && !decodeFor(target.size()) && m_image.isNull()))
            return; // on failure the picture decoded before is shown
        if (m_image.isNull())
            return;
        if (m_image.size() == target.size()) {
            p.drawImage(target.topLeft(), m_image);
        } else if (target.width() * 2 < m_image.width() || target.height() * 2 < m_image.height()) {
            // Much smaller than held: a reduced copy, every pixel of the held picture counted.
            if (m_scaled.size() != target.size())
                m_scaled = m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            p.drawImage(target.topLeft(), m_scaled);
        } else {
            // Near the held size or larger: scaled as it is painted, only where the window shows it, no copy made.
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, m_image);
        }
        return;
    }
    }
}

void PictureHost::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

// The release ends the click on the picture: it is the picture's, not the window's behind it.
void PictureHost::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// Switching to another window and back is no click on the picture.
void PictureHost::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit focusReceived();
}

void PictureHost::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit focusLost();
}

void PictureHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frames && m_state == State::Animation && !m_lastFrame && !m_frameTimer.isActive())
        m_frameTimer.start(m_frameDelay);
}

void PictureHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void PictureHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frameTimer.stop(); // no frame is decoded for a picture nobody sees
}
