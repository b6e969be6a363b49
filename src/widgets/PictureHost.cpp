/*
 * Shows one picture file in a widget. loadFile reads the file, classifies it by its content and
 * has PictureCheck verify its structure before any decoder runs. A GIF with several frames plays
 * through a QMovie over its own copy of the bytes; any other accepted picture keeps its bytes and
 * is decoded at the size shown. m_state selects what paintEvent draws: white when empty, a grey
 * placeholder with a text and the file name for Flash or unreadable files, or the frame or image
 * fitted and centred. Showing, hiding and resizing start, pause and rescale the movie, and mouse
 * and focus events become the clicked, focusReceived and focusLost signals.
 */
#include "PictureHost.h"
#include "ImgInfo.h"
#include "PictureCheck.h"
#include "Twips.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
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

// Scales the picture to the area keeping its aspect and centres it: 800×600 in a 400×400 area at
// the origin gives a 400×300 rect at (0,50).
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
}

PictureHost::~PictureHost()
{
    stopMovie();
}

// Compared case-insensitively, so "JPG" passes; "swf" is accepted as a type although it is only
// ever shown as a placeholder.
bool PictureHost::isAllowedPictureType(const QString &type)
{
    static const char *const allowed[] = {"jpg", "jpeg", "gif", "png", "bmp", "swf"};
    const QString t = type.toLower();
    for (const char *a : allowed)
        if (t == QLatin1String(a))
            return true;
    return false;
}

// The movie goes first because it reads from the buffer, and the buffer before the bytes it wraps.
void PictureHost::stopMovie()
{
    if (m_movie) {
        m_movie->stop();
        delete m_movie;
        m_movie = nullptr;
    }
    delete m_movieBuffer;
    m_movieBuffer = nullptr;
    m_movieData.clear();
}

void PictureHost::clear()
{
    stopMovie();
    m_state = State::Empty;
    m_path.clear();
    m_type.clear();
    m_bytes.clear();
    m_format.clear();
    m_size = QSize();
    m_turned = false;
    m_image = QImage();
    m_scaled = QPixmap();
    update();
}

bool PictureHost::loadFile(const QString &path)
{
    // Clearing first means a failed load never leaves the previous picture on screen.
    clear();
    if (path.isEmpty())
        return false;
    m_path = path;
    // Set before any check, so each early failure below shows the placeholder with this file's
    // name.
    m_state = State::Unreadable;

    QFile file(path);
    // An oversized file is refused before any byte is read into memory.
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

    // Decided by the content, never by the file name: the stored type may not match the bytes.
    m_bytes = bytes;
    m_format = shape.format;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, shape.format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
        // With a quarter turn the stored sides swap: a file stored 4000×3000 gets m_size
        // 3000×4000, the size as shown.
        m_turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // When the reader cannot tell the size, the size PictureCheck found declared in the
        // headers is used.
        const QSize stored = reader.size().isValid() ? reader.size() : shape.size;
        m_size = m_turned ? stored.transposed() : stored;
    }

    if (shape.format == "gif") {
        m_movieData = bytes;
        // The buffer wraps the member m_movieData, which stays alive as long as the movie reading
        // it.
        m_movieBuffer = new QBuffer(&m_movieData);
        m_movieBuffer->open(QIODevice::ReadOnly);
        m_movie = new QMovie(m_movieBuffer, "gif");
        m_movie->setCacheMode(QMovie::CacheNone);
        m_movie->setScaledSize(decodedSize(size()));
        // Only a GIF with more than one frame whose first frame decodes is animated; any other GIF
        // is handled below as a still picture.
        if (m_movie->isValid() && m_movie->frameCount() > 1 && m_movie->jumpToFrame(0) &&
            !m_movie->currentImage().isNull()) {
            connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            m_state = State::Animation;
            // A hidden widget waits for showEvent to start the movie.
            if (isVisible())
                m_movie->start();
            update();
            return true;
        }
        stopMovie(); // one frame: a still picture
    }

    if (decodeFor(size())) {
        m_state = State::Picture;
        // An empty type means ImgInfo knew no signature for the bytes; the decoder's format names
        // them, with "jpeg" written as "jpg".
        if (m_type.isEmpty())
            m_type = QString::fromLatin1(shape.format == "jpeg" ? "jpg" : shape.format);
    }
    update();
    return m_state == State::Picture;
}

// Only shrinks: 4000×3000 shown in 400×400 becomes 400×300, and a smaller picture keeps its size.
// Above MaxDecodedPixels both sides are multiplied by sqrt(limit / pixels), keeping the aspect.
// The result is at least 1×1, even for a picture with no valid size.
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

bool PictureHost::decodeFor(const QSize &shown)
{
    const QSize want = decodedSize(shown);
    // Repaints at an unchanged size reuse the decoded image instead of reading the file again.
    if (!m_image.isNull() && m_image.size() == want)
        return true;
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // At the picture's own size no scaling is requested, so the decoder reads it natively.
    if (want != m_size)
        reader.setScaledSize(m_turned ? want.transposed() : want); // the scaled size is the file's, before turning
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return false;
    m_image = image;
    // Drops the pixmap cached from the previous image, so it is never drawn for the new one.
    m_scaled = QPixmap();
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
    // The twips rectangle is kept as given; negative sizes become zero pixels.
    setGeometry(twipsToPx(left), twipsToPx(top), qMax(0, twipsToPx(width)), qMax(0, twipsToPx(height)));
}

void PictureHost::paintPlaceholder(QPainter &p, const QString &text)
{
    const QRect r = rect();
    p.fillRect(r, QColor(0xC8, 0xC8, 0xC8));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r.adjusted(0, 0, -1, -1));

    QFont f = font();
    // The text size follows the height: 240 pixels high gives 20-pixel text and a 13-pixel file
    // name (two thirds, at least 10).
    f.setPixelSize(qBound(12, r.height() / 12, 40));
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x30));
    const QRect area = r.adjusted(6, 6, -6, -6);
    const QString name = QFileInfo(m_path).fileName();
    // Without a file name the text fills the centre; otherwise it sits above the middle and the
    // name below it, wrapped anywhere because names have no spaces.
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
    case State::Animation: {
        p.fillRect(rect(), Qt::white);
        // The movie decodes its frames at the size shown (resizeEvent); its pixmap is drawn as it is.
        const QPixmap frame = m_movie ? m_movie->currentPixmap() : QPixmap();
        if (!frame.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(fitted(m_size, rect()), frame);
        }
        return;
    }
    case State::Picture: {
        p.fillRect(rect(), Qt::white);
        const QRect target = fitted(m_size, rect());
        if (target.isEmpty())
            return;
        decodeFor(target.size()); // on failure the picture decoded before is enlarged
        // A decode at exactly the target size is drawn 1:1; otherwise the scaled copy is cached by
        // size, so repaints at one size scale only once.
        if (m_image.size() == target.size()) {
            p.drawImage(target.topLeft(), m_image);
            return;
        }
        if (m_scaled.size() != target.size())
            m_scaled =
                QPixmap::fromImage(m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(target.topLeft(), m_scaled);
        return;
    }
    }
}

void PictureHost::mousePressEvent(QMouseEvent *event)
{
    // The press is accepted so it does not pass on to the parent, and clicked comes before
    // focusReceived on the first click.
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
    // Restarts the animation that hideEvent paused, or starts one loaded while hidden.
    if (m_movie && m_state == State::Animation)
        m_movie->start();
}

void PictureHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_movie && m_state == State::Animation)
        m_movie->setScaledSize(decodedSize(fitted(m_size, rect()).size()));
}

void PictureHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only a running movie is paused, so a hidden widget never keeps decoding frames.
    if (m_movie && m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}
