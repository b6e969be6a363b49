#pragma once
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class QBuffer;
class QMovie;

// Shows a question's picture file in a rectangle: a JPEG, PNG, BMP or GIF (animated) picture,
// recognised by its content, scaled to fit while keeping its proportions. A picture is decoded at the size it
// is shown (at most MaxDecodedPixels; larger sizes are enlarged from that), again when the host is resized,
// so that a large picture costs the memory of the screen rather than its own. A Flash movie is never
// run: a grey placeholder names the file instead; a file that cannot be decoded shows a
// placeholder as well. The windows place the host in twips like every other control and take
// its receiving the focus (a click on it) as "the picture was clicked".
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
    void stopMovie();
    // The size to decode at for a picture shown in `shown` pixels.
    QSize decodedSize(const QSize &shown) const;
    // Decodes the still picture for that size unless it already is; false (the picture kept) on failure.
    bool decodeFor(const QSize &shown);
    void paintPlaceholder(QPainter &p, const QString &text);

    State m_state = State::Empty;
    QString m_path;
    QString m_type;
    QByteArray m_bytes;     // the still picture's file, decoded again at another size
    QByteArray m_format;
    QSize m_size;           // the picture's own size, upright
    bool m_turned = false;  // the file's orientation turns it a quarter
    QImage m_image;         // the still picture at the size decoded
    QByteArray m_movieData; // the GIF's bytes, read by m_movie through m_movieBuffer
    QBuffer *m_movieBuffer = nullptr;
    QMovie *m_movie = nullptr;
    QPixmap m_scaled; // m_image scaled for the current size
    QRect m_twips;
};
