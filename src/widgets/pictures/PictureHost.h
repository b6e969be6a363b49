#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>

class QBuffer;
class QImageReader;

// Shows a question's picture file in a rectangle: a JPEG, PNG, BMP or GIF (animated) picture,
// recognised by its content, scaled to fit while keeping its proportions. A picture is held decoded at no more
// than MaxDecodedPixels, so that a large picture costs the memory of the screen rather than its own: a JPEG at
// the size first shown and, when a larger size is shown, once more at the largest scale of eighths within the
// bound (a progressive one, whose every decode costs its whole coefficients, at that scale at once); any other
// still picture once, at its own size or the bound, since its decoder reads the whole picture whatever the size asked;
// an animation's frames at the size shown, its last frame like a still picture. Each size shown is made from what
// is held; a larger one is enlarged as it is painted. A Flash movie is never run: a grey placeholder names the
// file instead; a file that cannot be decoded shows a placeholder as well. The windows place the host in twips like
// every other control and take its receiving the focus (a click on it) as "the picture was clicked".
class PictureHost : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Picture, Animation, FlashPlaceholder, Unreadable };
    static constexpr qint64 MaxDecodedPixels = 2048 * 2048;

    explicit PictureHost(QWidget *parent = nullptr);
    ~PictureHost() override;

    // Shows the file (its content is read at once, so the file may be replaced afterwards);
    // false when nothing could be shown (the placeholder is shown instead). An empty name empties the
    // host, as an empty Movie does.
    bool loadFile(const QString &path);
    void setMovie(const QString &path) { loadFile(path); }
    QString movie() const { return m_path; }
    void clear(); // back to empty: nothing shown, no file

    State state() const { return m_state; }
    QString contentType() const { return m_type; } // "jpg", "png", "gif", "bmp", "swf" or empty
    QSize pictureSize() const;                     // the picture's own size in pixels
    QString placeholderText() const;               // the placeholder's message, empty when none
    // How often the still picture was decoded since it was loaded (every size shown is made from what is held).
    int decodeCount() const { return m_decodes; }

    // Position and size in twips (15 twips = 1 pixel); the values set are kept exactly, so a
    // window reads back the twips it placed even where the pixels round.
    void setGeometryTwips(int left, int top, int width, int height);
    QRect geometryTwips() const { return m_twips; }
    int leftTwips() const { return m_twips.x(); }
    int topTwips() const { return m_twips.y(); }
    int widthTwips() const { return m_twips.width(); }
    int heightTwips() const { return m_twips.height(); }

    // The picture types allowed to name a temporary picture file (compared in lower case).
    static bool isAllowedPictureType(const QString &type);

signals:
    void focusReceived(); // the host got the keyboard focus, normally by a click on it
    void focusLost();
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stopFrames();
    // The size to decode at for a picture shown in `shown` pixels (an invalid size: the picture's own), within
    // MaxDecodedPixels.
    QSize decodedSize(const QSize &shown) const;
    // Decodes the still picture for that size unless what is held serves; false (the picture kept) on failure.
    bool decodeFor(const QSize &shown);
    QImage decode(const QSize &size) const;
    // The animation: opens its reader at the first frame, and shows the next frame (from the first again while
    // it loops); false when no frame could be read.
    bool openFrames();
    bool nextFrame();
    void paintPlaceholder(QPainter &p, const QString &text);

    State m_state = State::Empty;
    QString m_path;
    QString m_type;
    QByteArray m_bytes; // the picture's file, decoded again at another size or for the next frame
    QByteArray m_format;
    QSize m_size;                     // the picture's own size, upright
    bool m_turned = false;            // the file's orientation turns it a quarter
    int m_transformation = 0;         // a JPEG's orientation (QImageIOHandler::Transformations), applied after decoding
    bool m_keepsCoefficients = false; // a JPEG whose every decode costs the whole picture's coefficients
    QImage m_image;                   // the still picture or the current frame as held, premultiplied ARGB32
    QImage m_scaled;                  // m_image reduced to the size shown
    // The animation's frames, read one after the other from m_bytes.
    std::unique_ptr<QBuffer> m_frameBuffer;
    std::unique_ptr<QImageReader> m_frames;
    QTimer m_frameTimer;
    int m_playsLeft = 0;    // plays after the current one; -1 for ever
    int m_frameDelay = 100; // milliseconds the current frame is shown
    int m_decodes = 0;
    bool m_decodeFailed = false;
    int m_frameCount = 0;
    int m_frameIndex = -1; // the frame shown, in the current play
    bool m_lastFrame = false;
    QRect m_twips;
};
