#pragma once
#include "widgets/pictures/PictureCheck.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Tells the real type of a picture or movie file from its content, whatever its name says:
// "jpg", "gif", "png", "bmp" or "swf", empty when the content is none of these. For a picture
// it also reads the size in pixels from the file's header; no decoder is run.
class ImgInfo {
public:
    ImgInfo() = default;
    explicit ImgInfo(const QString &fileName) : m_fileName(fileName) {}

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString fileName() const { return m_fileName; }

    // Reads the file; false when it cannot be opened or when it is a picture whose structure does not
    // hold together (PictureCheck). An unknown content still reads as true with an empty type.
    bool read();

    QString type() const { return m_type; }
    QSize size() const { return m_size; } // invalid for a movie or an unknown or damaged file
    // What the structure check found of a picture (for one that could not be read: why, and for one too large
    // the size that would do).
    const PictureCheck::Shape &check() const { return m_check; }

    // The type of a file that begins with these bytes (at least the first 32 are needed).
    static QString typeOfContent(const QByteArray &head);

private:
    QString m_fileName;
    QString m_type;
    QSize m_size;
    PictureCheck::Shape m_check;
};
