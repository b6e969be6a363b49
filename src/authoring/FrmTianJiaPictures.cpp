// The question editor: loading, clearing, showing and enlarging the question picture and the answer picture.
#include "FrmTianJia.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"
#include "study/QuestionView.h"
#include "widgets/pictures/ImgInfo.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Prompter.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

using namespace VdqMain;

namespace {
// The enlarged geometry. dcButTu00_Click compares a host's geometry with it to tell whether that
// host is enlarged.
const QRect FullRect(0, 0, 15300, 11475); // left, top, width, height in twips

QString typeMessage(int slot)
{
    // The two messages differ only in the order of the listed types.
    return slot == 2 ? QStringLiteral("文件类型有误，系统仅可上传 .gif .jpg .png .swf 型图型文件！")
                     : QStringLiteral("文件类型有误，系统仅可上传 .jpg .gif .png .swf 型图型文件！");
}

// The types the editor stores, and the only ones that may name its temporary file.
bool storableType(const QString &type)
{
    // The comparison is exact and lowercase. loadPicture lowercases the type before it calls this.
    return type == QStringLiteral("jpg") || type == QStringLiteral("gif") || type == QStringLiteral("png") ||
           type == QStringLiteral("swf");
}

QString tipNormal()
{
    return QStringLiteral("点击此处 -- 控件置前并放大显示！");
}
} // namespace

PictureHost *FrmTianJia::createHost(int which)
{
    auto *h = new PictureHost(this);
    h->setObjectName(QStringLiteral("ShockwaveFlash%1").arg(which));
    // Default spot before any layout: host 1 is at top 880 twips and any other host at 5160.
    h->setGeometryTwips(11160, which == 1 ? 880 : 5160, 4200, 3150);
    h->hide();
    h->lower();
    // Focus in enlarges the host and focus out restores it. Both lambdas capture the slot number,
    // not the host pointer.
    connect(h, &PictureHost::focusReceived, this, [this, which] { showTuFull(which); });
    connect(h, &PictureHost::focusLost, this, [this, which] { showTuNormal(which); });
    return h;
}

void FrmTianJia::CreateFlashControl1(int mode)
{
    // Mode 0 only creates a host when none exists. Any mode of 1 or more disconnects, deletes and
    // recreates it.
    if (mode >= 1 && ShockwaveFlash1) {
        disconnect(ShockwaveFlash1, nullptr, this, nullptr);
        delete ShockwaveFlash1;
        ShockwaveFlash1 = nullptr;
    }
    if (!ShockwaveFlash1)
        ShockwaveFlash1 = createHost(1);
}

void FrmTianJia::CreateFlashControl2(int mode)
{
    if (mode >= 1 && ShockwaveFlash2) {
        disconnect(ShockwaveFlash2, nullptr, this, nullptr);
        delete ShockwaveFlash2;
        ShockwaveFlash2 = nullptr;
    }
    if (!ShockwaveFlash2)
        ShockwaveFlash2 = createHost(2);
}

void FrmTianJia::CreateFlashControls(int mode)
{
    CreateFlashControl1(mode);
    CreateFlashControl2(mode);
}

void FrmTianJia::ExtractTuFile(const QString &id, const QString &file, int which)
{
    // Any value of which other than 2 loads into host 1.
    QuestionView::loadPicture(this, host(which == 2 ? 2 : 1), id, file, which);
}

void FrmTianJia::loadPicture(int slot)
{
    // Slot 2 keeps its type in field 22, and every other slot keeps it in field 15.
    QLineEdit *typeBox = txtFields[slot == 2 ? 22 : 15];
    const QString id = txtFields[5]->text();
    // Nothing is chosen or saved until the row has an id that passes the lessThanZeroChar test.
    if (TextRules::lessThanZeroChar(id)) {
        Services::prompter().inform(this, QStringLiteral("试题的发表ID号不能为空！请修改ID号！"));
        return;
    }
    // The file dialog starts in D:/ when that folder exists, otherwise in the home folder.
    const QString folder = QDir(QStringLiteral("D:/")).exists() ? QStringLiteral("D:/") : QDir::homePath();
    const QString f = Services::fileChooser().chooseOpenFile(
        this, QString(), folder, QStringLiteral("图片文件( .jpg .swf .png .gif)|*.jpg;*.swf;*.png;*.gif"));
    if (f.isEmpty())
        return;
    const QFileInfo info(f);
    if (!info.exists() || !info.isFile())
        return;
    if (info.size() > VdqModImage::MaxPictureBytes) {
        Services::prompter().inform(this, VdqModImage::PictureSizeAdvice(), QStringLiteral("图片说明"));
        return;
    }
    // The type starts as the last three characters, lowercased. "photo.jpeg" gives "peg", which
    // storableType rejects. "swf" skips the header read.
    QString type = f.right(3).toLower();
    if (type == QStringLiteral("jpg") || type == QStringLiteral("gif") || type == QStringLiteral("png")) {
        ImgInfo ImageInfA;
        ImageInfA.setFileName(f);
        if (!ImageInfA.read()) {
            // A real picture too large to be shown is told so, with the size that would do, not that its type is
            // wrong.
            if (ImageInfA.check().refusal == PictureCheck::Refusal::TooLarge)
                Services::prompter().inform(this, VdqModImage::PictureTooLargeText(ImageInfA.check()),
                                            QStringLiteral("图片说明"));
            else
                Services::prompter().inform(this, typeMessage(slot), QStringLiteral("文件类型有误？"));
            return;
        }
        // For jpg, gif and png files, the type ImgInfo reports replaces the extension. A file's
        // content, not its name, then decides the stored type and the temporary file name.
        type = ImageInfA.type().toLower();
    }
    // Only a type of the fixed list may name the temporary file.
    if (!storableType(type)) {
        Services::prompter().inform(this, typeMessage(slot));
        return;
    }
    const QString temp = (slot == 2 ? TempTu02 : TempTu01) + u'.' + type;

    // The bytes and the type are written together, in the save's transaction.
    QByteArray bytes;
    // Slot 2 reads the file with DuWenJianLiu and slot 1 with DuWenJianZiJie.
    const bool read = slot == 2 ? VdqModImage::DuWenJianLiu(f, bytes) : VdqModImage::DuWenJianZiJie(f, bytes);
    if (!read) {
        Services::prompter().inform(this, QStringLiteral("无法将当前图片文件存入数据库！或你取消了存储操作？"));
        return;
    }
    const QString before = typeBox->text();
    // The type box is set before saveRow so that the type goes into the same save as the picture
    // bytes. On failure the previous text comes back.
    typeBox->setText(type);
    const TianJiaRecordSet::Statement store{
        slot == 2 ? QStringLiteral("update \"总题库\" set \"位图2\" = ? where \"发表号\" = ?")
                  : QStringLiteral("update \"总题库\" set \"位图\" = ? where \"发表号\" = ?"),
        {bytes, id},
        QStringLiteral("数据库中没有 [") + id +
            QStringLiteral("] 当前ID记录？必须先添加并保存记录，之后再保存图片数据！")};
    if (!saveRow({store})) {
        typeBox->setText(before);
        return;
    }

    // Mode 2 replaces the slot's host with a fresh one before the new picture loads into it.
    if (slot == 2)
        CreateFlashControl2(2);
    else
        CreateFlashControl1(2);
    const GeShiPos &g = slot == 2 ? geo.geoPic2 : geo.geoPic1;
    host(slot)->setGeometryTwips(g.Left, g.Top, g.Width, g.Height);
    ExtractTuFile(id, temp, slot);
}

void FrmTianJia::lblLabels_Click(int index)
{
    // Only label indices 15 and 22 clear a picture. Any other index does nothing.
    if (index == 15)
        clearPicture(1);
    else if (index == 22)
        clearPicture(2);
}

void FrmTianJia::txtFields_Click(int index)
{
    // Clicking a type field acts like clicking the label with the same index.
    lblLabels_Click(index);
}

void FrmTianJia::clearPicture(int slot)
{
    QLineEdit *typeBox = txtFields[slot == 2 ? 22 : 15];
    // A type that fails greaterThanBlank means no picture, and it returns without asking.
    if (!TextRules::greaterThanBlank(typeBox->text()))
        return;
    if (!Services::prompter().ask(this, QStringLiteral("确实要清空数据库中的当前图片吗？ \r\n\r\n"
                                                       "  是 -- 清空图片；否 -- 不清空！")))
        return;
    const QString before = typeBox->text();
    typeBox->clear();
    const TianJiaRecordSet::Statement clear{
        slot == 2 ? QStringLiteral("update \"总题库\" set \"位图2\" = NULL where \"发表号\" = ?")
                  : QStringLiteral("update \"总题库\" set \"位图\" = NULL where \"发表号\" = ?"),
        {txtFields[5]->text()},
        QString()};
    if (!saveRow({clear})) {
        typeBox->setText(before);
        return;
    }
    PictureHost *h = host(slot);
    // The host is hidden, emptied and sent behind the other controls only after the save succeeds.
    h->hide();
    h->clear();
    h->lower();
}

void FrmTianJia::showTuFull(int which)
{
    PictureHost *h = host(which);
    // The host is enlarged to FullRect, loses its tooltip, and dcButTu00 appears above it.
    h->setGeometryTwips(FullRect.x(), FullRect.y(), FullRect.width(), FullRect.height());
    h->setToolTip(QString());
    h->raise();
    dcButTu00->show();
    dcButTu00->raise();
}

void FrmTianJia::showTuNormal(int which)
{
    PictureHost *h = host(which);
    const GeShiPos &g = which == 2 ? geo.geoPic2 : geo.geoPic1;
    h->setGeometryTwips(g.Left, g.Top, g.Width, g.Height);
    h->setToolTip(tipNormal());
    // The host goes back to its layout position, gets its tooltip again, and the explanation box
    // is raised above it.
    RichTextBox_[7]->raise();
}

void FrmTianJia::dcButTu00_Click()
{
    // Moving focus to TextJiLu sends the enlarged host its focus-out, which restores it through
    // showTuNormal.
    if (TextJiLu->isEnabled())
        TextJiLu->setFocus();
    // Without a window that has the keyboard focus no focus-out arrives: restore an enlarged host here.
    for (int which : {1, 2}) {
        PictureHost *h = host(which);
        if (h->geometryTwips() == FullRect && !h->hasFocus())
            showTuNormal(which);
    }
    dcButTu00->hide();
}
