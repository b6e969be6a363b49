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
}

PictureHost::~PictureHost()
{
    stopMovie();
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
    m_image = QImage();
    m_scaled = QPixmap();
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

    if (shape.format == "gif") {
        m_movieData = bytes;
        m_movieBuffer = new QBuffer(&m_movieData);
        m_movieBuffer->open(QIODevice::ReadOnly);
        m_movie = new QMovie(m_movieBuffer, "gif");
        m_movie->setCacheMode(QMovie::CacheNone);
        if (m_movie->isValid() && m_movie->jumpToFrame(0) && !m_movie->currentImage().isNull()) {
            if (m_movie->frameCount() > 1) {
                connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
                m_state = State::Animation;
                if (isVisible())
                    m_movie->start();
                update();
                return true;
            }
            m_image = m_movie->currentImage();
        }
        stopMovie();
        if (!m_image.isNull()) {
            m_state = State::Picture;
            update();
            return true;
        }
    }

    // Decided by the content, never by the file name: the stored type may not match the bytes.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, shape.format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    QImage image;
    if (reader.read(&image) && !image.isNull()) {
        m_image = image;
        m_state = State::Picture;
        if (m_type.isEmpty())
            m_type = QString::fromLatin1(shape.format == "jpeg" ? "jpg" : shape.format);
    }
    update();
    return m_state == State::Picture;
}

QSize PictureHost::pictureSize() const
{
    if (m_state == State::Animation && m_movie)
        return m_movie->currentImage().size();
    if (m_state == State::Picture)
        return m_image.size();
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
    case State::Animation: {
        p.fillRect(rect(), Qt::white);
        const QImage frame = m_movie ? m_movie->currentImage() : QImage();
        if (!frame.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(fitted(frame.size(), rect()), frame);
        }
        return;
    }
    case State::Picture: {
        p.fillRect(rect(), Qt::white);
        const QRect target = fitted(m_image.size(), rect());
        if (target.isEmpty())
            return;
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
    if (m_movie && m_state == State::Animation)
        m_movie->start();
}

void PictureHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_movie && m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}
