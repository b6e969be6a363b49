#pragma once
#include "widgets/pictures/PictureCheck.h"

#include <QByteArray>
#include <QString>

// Picture bytes between files and the question rows of 总题库.
namespace VdqModImage {
constexpr qint64 MaxFileBytes = 20971520;  // 20 MB; one byte more is refused
constexpr qint64 MinFileBytes = 10;
// The largest picture a question may carry (the editor's limit; the central server takes no larger one).
constexpr qint64 MaxPictureBytes = 307200;
// The editor's advice on a picture's size.
inline QString PictureSizeAdvice()
{
    return QStringLiteral("图片文件不要大于300K，宽高比最好4:3附近，宽度像素应在1600点以下。");
}

// The editor's message for a picture it cannot show for its size (PictureCheck refused it as too large): the size
// it has, why where its kind lowers the bound, and the size that would do.
QString PictureTooLargeText(const PictureCheck::Shape &shape);

bool DuWenJianZiJie(const QString &fileName, QByteArray &bytes);
bool DuWenJianLiu(const QString &fileName, QByteArray &stream);
bool CunTuPianZiJie(const QString &questionId, const QString &fileName, int slot);
bool CunTuPianLiu(const QString &questionId, const QString &fileName, int slot);
bool QingKongTuPian(const QString &questionId, int slot);
bool QuTuPianDaoWenJian(const QString &questionId, const QString &fileName, int slot);
}  // namespace VdqModImage
