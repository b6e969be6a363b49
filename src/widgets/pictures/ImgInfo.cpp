#include "widgets/pictures/ImgInfo.h"

#include "widgets/pictures/PictureCheck.h"

#include <QFile>

namespace {
quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}
} // namespace

QString ImgInfo::typeOfContent(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // Flash movies: uncompressed, zlib- or LZMA-compressed, followed by a version byte.
    if (head.size() >= 8 && (head.startsWith("FWS") || head.startsWith("CWS") || head.startsWith("ZWS")))
        return QStringLiteral("swf");
    // "BM" alone is too weak (plain text may start with it): the header size of the bitmap
    // must be one of the known ones as well.
    if (head.size() >= 26 && head.startsWith("BM") && PictureCheck::isBmpHeaderSize(le32(head, 14)))
        return QStringLiteral("bmp");
    return {};
}

bool ImgInfo::read()
{
    m_type.clear();
    m_size = QSize();
    m_check = PictureCheck::Shape();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString type = typeOfContent(file.peek(32));
    if (type.isEmpty() || type == QLatin1String("swf")) {
        m_type = type;
        return true;
    }
    // The size comes from the structure check, which reads the headers without a decoder; a picture that
    // fails it cannot be read.
    m_check = PictureCheck::inspect(file.readAll());
    if (!m_check.sound())
        return false;
    m_type = type;
    m_size = m_check.size;
    return true;
}
