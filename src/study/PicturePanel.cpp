/*
 * Supplies fixed twip geometry, zoom steps, tool tips and temporary picture file names for the
 * question windows' picture hosts.
 */
#include "PicturePanel.h"
#include "widgets/pictures/PictureHost.h"

namespace PicturePanel {

QRect fullArea()
{
    return QRect(0, -240, 15300, 11475);
}

bool isEnlarged(bool visible, int heightTwips)
{
    return visible && heightTwips >= 11475;
}

ZoomStep nextZoom(int level)
{
    switch (level) {
    case 2: return {5, QStringLiteral("X 4")};
    case 5: return {7, QStringLiteral("X 6")};
    case 7: return {10, QStringLiteral("X 9")};
    default: return {2, QStringLiteral("X 2")};
    }
}

QRect zoomedRect(int level)
{
    // Each level adds 1520 twips on the left and right and 1140 above and below; level 2 gives
    // -3040, -2280, 21380 by 16035.
    return QRect(-(level * 1520), -(level * 1140), 15300 + 2 * level * 1520, 11475 + 2 * level * 1140);
}

QString tipInLayout()
{
    return QStringLiteral("点击图片 -- 全图放大并置前显示！");
}
QString tipZoomed()
{
    return QStringLiteral("点中图片，恢复全图显示！");
}
QString captionNotZoomed()
{
    return QStringLiteral("大图");
}

QString tempFileName(const QString &tempBase, const QString &typeText)
{
    // A type text of "image/jpg" gives "jpg"; a text shorter than three characters is taken whole.
    const QString type = typeText.right(3);
    if (!PictureHost::isAllowedPictureType(type))
        return QString();
    return tempBase + u'.' + type;
}

} // namespace PicturePanel
