/*
 * Builds the help dialog: a large bold centred heading, a locked rich-text box that takes all
 * spare height, and a centred row of two link buttons. The constructor wires the buttons and then
 * runs Form_Load. Form_Load first shows the missing-file message. It replaces the message only
 * when the help file in the program folder opens, its first bytes look like RTF, and the box loads
 * it. One button opens the version record's link domain; the other opens the web search address
 * from the settings.
 */
#include "FrmHelp.h"
#include "Settings.h"
#include "VdqMain.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/richtext/RtfReader.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

FrmHelp::FrmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHelp"));
    setWindowTitle(QStringLiteral("帮助文件"));
    resize(820, 600);

    LabelTop = new QLabel(QStringLiteral("《Xelorin》--- 开放的学习与培训平台"), this);
    LabelTop->setObjectName(QStringLiteral("LabelTop"));
    QFont headFont = LabelTop->font();
    // The heading is 1.5 times the inherited size; for example, 9 pt becomes 13.5 pt.
    headFont.setPointSizeF(headFont.pointSizeF() * 1.5);
    headFont.setBold(true);
    LabelTop->setFont(headFont);
    LabelTop->setAlignment(Qt::AlignCenter);
    LabelTop->setStyleSheet(QStringLiteral("color: #1f4e8c; padding: 6px;"));

    RichTextBox1 = new RichTextBox(this);
    RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
    RichTextBox1->setLocked(true); // the program only reads the help file; copying is allowed
    QFont textFont = RichTextBox1->font();
    textFont.setPointSizeF(textFont.pointSizeF() * 1.15);
    RichTextBox1->setFont(textFont);
    RichTextBox1->document()->setDocumentMargin(12);

    dcButton1 = new QPushButton(QStringLiteral("访问首页"), this);
    dcButton1->setObjectName(QStringLiteral("dcButton1"));
    dcButton2 = new QPushButton(QStringLiteral("百度新版本"), this);
    dcButton2->setObjectName(QStringLiteral("dcButton2"));
    // Auto-default is off on both buttons, so pressing Enter in the dialog does not open a browser
    // through whichever button has focus.
    for (QPushButton *b : {dcButton1, dcButton2}) {
        b->setMinimumSize(120, 32);
        b->setAutoDefault(false);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(dcButton1);
    buttons->addSpacing(24);
    buttons->addWidget(dcButton2);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelTop);
    // Stretch factor 1 gives the text box all the height the window gains when it is resized.
    layout->addWidget(RichTextBox1, 1);
    layout->addLayout(buttons);

    connect(dcButton1, &QPushButton::clicked, this, &FrmHelp::dcButton1_Click);
    connect(dcButton2, &QPushButton::clicked, this, &FrmHelp::dcButton2_Click);

    Form_Load();
}

QString FrmHelp::missingFileText()
{
    return QStringLiteral(
        "\r\n  程序目录下缺少《帮助文件.RTF》，无法打开帮助文件!\r\n\r\n  请重新安装该软件，或拷入《帮助文件.RTF》。");
}

void FrmHelp::Form_Load()
{
    // The message is set first, so every path below that does not load the file leaves it in
    // place.
    RichTextBox1->setText(missingFileText());
    // Only a rich-text document replaces the message: a missing, unreadable or other file leaves it,
    // and nothing else is reported.
    const QString path = VdqMain::AppLuJing + helpFileName();
    QFile file(path);
    // peek reads up to 64 bytes without moving the read position. The file is closed again before
    // the box loads the same path.
    if (file.open(QIODevice::ReadOnly) && RtfReader::looksLikeRtf(file.peek(64))) {
        file.close();
        // If the load fails after the RTF check passed, the missing-file message is put back.
        if (!RichTextBox1->loadFile(path))
            RichTextBox1->setText(missingFileText());
    }
    // Moves the cursor to the start, so the text opens at its top.
    RichTextBox1->moveCursor(QTextCursor::Start);
}

void FrmHelp::dcButton1_Click()
{
    VdqMain::OpenUrl(VdqMain::BanBenRec.链接域名);
}

void FrmHelp::dcButton2_Click()
{
    VdqMain::OpenUrl(Settings::get().webSearchAddress);
}
