/*
 * Moves picture bytes between files and the 位图 and 位图2 columns of the question rows in 总题库. Files
 * are size-checked by checkAndRead before any database write. Stores and clears first confirm that
 * the question row exists, finish that select and only then run the update on the same connection.
 * Reading a picture out requires exactly one matching row and replaces the target file only
 * through an atomic save. Slot 2 selects 位图2.
 */
#include "VdqModImage.h"
#include "db/LocalDb.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Passed to LocalDb for every picture query in this file.
constexpr int PictureTimeout = 20;

// Any slot other than 2, including 1 and 3, means 位图.
QString bytesColumn(int slot) { return slot == 2 ? QStringLiteral("位图2") : QStringLiteral("位图"); }

// The size checks of a file to be stored, with their messages.
bool checkAndRead(const QString &fileName, QByteArray &out)
{
    const QFileInfo info(fileName);
    // A missing name, missing file or directory fails without a message.
    if (fileName.isEmpty() || !info.exists() || !info.isFile())
        return false;
    const QString title = QStringLiteral("限制使用：");
    // Exactly MaxFileBytes is allowed; one byte more is refused with a message.
    if (info.size() > VdqModImage::MaxFileBytes) {
        Services::prompter().inform(nullptr, fileName + QStringLiteral(" 此文件大于20M，已限制使用此文件！"), title);
        return false;
    }
    if (info.size() < VdqModImage::MinFileBytes) {
        Services::prompter().inform(nullptr, fileName + QStringLiteral(" 此文件太小了，可能无数据，已限制使用此文件！"),
                                    title);
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    // Fails when the file changed size between the check and the read.
    return out.size() == info.size();
}

bool store(const QString &questionId, const QString &fileName, int slot)
{
    LocalDb db(PictureTimeout);
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select 1 from \"总题库\" where \"发表号\" = ? limit 1"), {questionId}, &ok);
    if (!ok)
        return false;
    // A question must already be saved before a picture can be attached; a missing row gets a
    // message.
    if (!q.next()) {
        Services::prompter().inform(nullptr, QStringLiteral("数据库中没有 [") + questionId +
                                                 QStringLiteral("] 当前ID记录？必须先添加并保存记录，之后再保存图片数据！"));
        return false;
    }
    // The select is finished so the update runs on the same connection without an open result.
    q.finish();
    QByteArray bytes;
    if (!checkAndRead(fileName, bytes))
        return false;
    return db.exec(QStringLiteral("update \"总题库\" set \"%1\" = ? where \"发表号\" = ?").arg(bytesColumn(slot)),
                   {bytes, questionId});
}
}  // namespace

namespace VdqModImage {

QString PictureTooLargeText(const PictureCheck::Shape &shape)
{
    using PictureCheck::Limit;
    const auto points = [](const QSize &s) { return QStringLiteral("宽%1点、高%2点").arg(s.width()).arg(s.height()); };
    QString kind = QStringLiteral("图片");
    QString otherwise;
    // Only these kinds name a cause and a format to save as; other limits use the plain word for a
    // picture.
    switch (shape.limit) {
    case Limit::ProgressiveJpeg:
        kind = QStringLiteral("渐进式JPEG图片");
        otherwise = QStringLiteral("，或存为普通JPEG");
        break;
    case Limit::ComponentScanJpeg:
        kind = QStringLiteral("分量分次扫描的JPEG图片");
        otherwise = QStringLiteral("，或存为普通JPEG");
        break;
    case Limit::GifRestoringFrames: kind = QStringLiteral("GIF动画"); break;
    case Limit::DeepPng:
        kind = QStringLiteral("16位PNG图片");
        otherwise = QStringLiteral("，或存为8位PNG");
        break;
    default: break;
    }
    QString text = kind + QStringLiteral("像素太大（") + points(shape.size) + QStringLiteral("），系统无法显示！");
    // A size suggestion appears only when PictureCheck gave a valid largest size it can show.
    if (shape.largestSound.isValid())
        text += QStringLiteral("请缩小到") + points(shape.largestSound) + QStringLiteral("以内") + otherwise +
                QStringLiteral("再加载，");
    return text + QStringLiteral("宽度像素应在1600点以下。");
}

// On a size mismatch, bytes keeps what was read although the result is false.
bool DuWenJianZiJie(const QString &fileName, QByteArray &bytes) { return checkAndRead(fileName, bytes); }

bool DuWenJianLiu(const QString &fileName, QByteArray &stream)
{
    if (checkAndRead(fileName, stream))
        return true;
    // Unlike DuWenJianZiJie, a failure always leaves the stream empty.
    stream.clear();
    return false;
}

bool CunTuPianZiJie(const QString &questionId, const QString &fileName, int slot)
{
    return store(questionId, fileName, slot);
}

// The same store as CunTuPianZiJie.
bool CunTuPianLiu(const QString &questionId, const QString &fileName, int slot)
{
    return store(questionId, fileName, slot);
}

bool QingKongTuPian(const QString &questionId, int slot)
{
    QString set;
    // Slot 3 clears both columns; any slot outside 1 to 3 makes the call fail.
    switch (slot) {
    case 1: set = QStringLiteral("\"位图\" = NULL"); break;
    case 2: set = QStringLiteral("\"位图2\" = NULL"); break;
    case 3: set = QStringLiteral("\"位图\" = NULL, \"位图2\" = NULL"); break;
    default: break;
    }
    LocalDb db(PictureTimeout);
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select 1 from \"总题库\" where \"发表号\" = ? limit 1"), {questionId}, &ok);
    // The slot is judged only after the existence check, so an unknown slot still runs that query
    // first.
    if (!ok || !q.next() || set.isEmpty())
        return false;
    q.finish();
    return db.exec(QStringLiteral("update \"总题库\" set %1 where \"发表号\" = ?").arg(set), {questionId});
}

bool QuTuPianDaoWenJian(const QString &questionId, const QString &fileName, int slot)
{
    QByteArray bytes;
    int rows = 0;
    {
        LocalDb db(PictureTimeout);
        bool ok = false;
        // Limit 2 is enough to tell one row from duplicates.
        QSqlQuery q = db.run(QStringLiteral("select \"%1\" from \"总题库\" where \"发表号\" = ? limit 2")
                                 .arg(bytesColumn(slot)),
                             {questionId}, &ok);
        if (!ok)
            return false;
        while (q.next()) {
            ++rows;
            bytes = q.value(0).toByteArray();
        }
    }
    // With no matching row or with duplicates, an existing target file is removed so no stale
    // picture remains.
    if (rows != 1) {
        if (QFileInfo::exists(fileName))
            QFile::remove(fileName);
        return false;
    }
    // An empty or null column leaves any existing file untouched.
    if (bytes.isEmpty())
        return false;
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    // QSaveFile replaces the target only when the commit succeeds.
    return out.commit();
}

}  // namespace VdqModImage
