#pragma once
#include <QByteArray>
#include <QString>

// Picture bytes between files and the question rows of 总题库.
namespace VdqModImage {
constexpr qint64 MaxFileBytes = 20971520;  // 20 MB; one byte more is refused
constexpr qint64 MinFileBytes = 10;

bool DuWenJianZiJie(const QString &fileName, QByteArray &bytes);
bool DuWenJianLiu(const QString &fileName, QByteArray &stream);
bool CunTuPianZiJie(const QString &questionId, const QString &fileName, int slot);
bool CunTuPianLiu(const QString &questionId, const QString &fileName, int slot);
bool QingKongTuPian(const QString &questionId, int slot);
bool QuTuPianDaoWenJian(const QString &questionId, const QString &fileName, int slot);
}  // namespace VdqModImage
