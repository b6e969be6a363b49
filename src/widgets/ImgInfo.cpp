#include "ImgInfo.h"

#include <QFile>
#include <QImageReader>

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
    if (head.size() >= 26 && head.startsWith("BM")) {
        switch (le32(head, 14)) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124: return QStringLiteral("bmp");
        default: break;
        }
    }
    return {};
}

bool ImgInfo::read()
{
    m_type.clear();
    m_size = QSize();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_type = typeOfContent(file.peek(32));
    if (m_type.isEmpty() || m_type == QLatin1String("swf"))
        return true;
    // The header is enough for the size; the format is given so that the name is never consulted.
    static const char *const formats[][2] = {{"jpg", "jpeg"}, {"png", "png"}, {"gif", "gif"}, {"bmp", "bmp"}};
    QByteArray format;
    for (const auto &f : formats)
        if (m_type == QLatin1String(f[0]))
            format = f[1];
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    const QSize s = reader.size();
    if (s.isValid() && !s.isEmpty())
        m_size = s;
    return true;
}
