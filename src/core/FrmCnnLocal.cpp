/*
 * A modal dialog where the user enters the address of a private exam server or chooses the default
 * internet server. The constructor builds the widgets, and Form_Load fills them from BanBenRec. On
 * save, the private option builds a connection string from the trimmed address and the settings,
 * then tests it. On success it writes that string to CnnSql1, CnnSql2 and CnnSql and stores the
 * address. A failed test or the default option decrypts the defaults back into those same globals.
 */
#include "FrmCnnLocal.h"

#include "db/CentralDb.h"
#include "Settings.h"
#include "TextRules.h"
#include "VdqBanBen.h"
#include "VdqJiaMiStr.h"
#include "VdqMain.h"
#include "VdqSqlKu.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// Each text label wraps and gets an object name, so the long sentences fit the dialog's width.
QLabel *fixedLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}
} // namespace

FrmCnnLocal::FrmCnnLocal(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmCnnLocal"));
    setWindowTitle(QStringLiteral(" Xelorin  ---  设置专用服务器的网络地址"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(10);

    auto *title = fixedLabel(this, QStringLiteral("Lab标题"), QStringLiteral("设置正规考试或下载时所用的网络地址"));
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);

    root->addWidget(fixedLabel(this, QStringLiteral("Label0"), QStringLiteral("在此输入服务器的网络地址：")));
    TextFwq = new QLineEdit(this);
    TextFwq->setObjectName(QStringLiteral("TextFwq"));
    root->addWidget(TextFwq);

    auto *options = new QHBoxLayout;
    OptionFwq[0] = new QRadioButton(QStringLiteral("采用考试专用服务器"), this);
    OptionFwq[1] = new QRadioButton(QStringLiteral("使用互联网默认服务器"), this);
    for (int i = 0; i < 2; ++i) {
        OptionFwq[i]->setObjectName(QStringLiteral("OptionFwq_%1").arg(i));
        options->addWidget(OptionFwq[i]);
        // Each lambda captures its index, so both buttons share one slot.
        connect(OptionFwq[i], &QRadioButton::clicked, this, [this, i] { OptionFwq_Click(i); });
    }
    options->addStretch();
    root->addLayout(options);

    root->addWidget(fixedLabel(this, QStringLiteral("Label1"),
                               QStringLiteral("为提高网络运行速度，正式考试时，一般采用局域网架设考试专用服务器。")));
    root->addWidget(fixedLabel(this, QStringLiteral("Label2"),
                               QStringLiteral("从监考老师处获知专用服务器的网络地址，测试后，自动存入本地数据库。")));
    root->addWidget(fixedLabel(this, QStringLiteral("Label3"),
                               QStringLiteral("请注意：每次重新启动程序后，自动采用默认值，需人工再次指定此地址。")));

    LabelRead = new ClickLabel(this);
    LabelRead->setObjectName(QStringLiteral("LabelRead"));
    LabelRead->setCursor(Qt::PointingHandCursor);
    LabelRead->setStyleSheet(QStringLiteral("color: #1f4e8c; text-decoration: underline;"));
    LabelRead->setWordWrap(true);
    connect(LabelRead, &ClickLabel::clicked, this, &FrmCnnLocal::LabelRead_Click);
    root->addWidget(LabelRead);

    dcButSave = new QPushButton(QStringLiteral("按指定网址测试成功后，存储参数以备下次调用"), this);
    dcButSave->setObjectName(QStringLiteral("dcButSave"));
    dcButSave->setMinimumHeight(34);
    connect(dcButSave, &QPushButton::clicked, this, &FrmCnnLocal::dcButSave_Click);
    root->addWidget(dcButSave);

    // Runs last because it writes to TextFwq, OptionFwq and LabelRead, which must exist by then.
    Form_Load();
}

void FrmCnnLocal::Form_Load()
{
    // 原版说明 holds the address that dcButSave_Click saved after its last successful test.
    TextFwq->setText(BanBenRec.原版说明);
    TextFwq->setEnabled(true);
    // setChecked does not emit clicked, so OptionFwq_Click does not run and the field stays
    // editable.
    OptionFwq[0]->setChecked(true);
    LabelRead->setText(BanBenRec.备注);
}

void FrmCnnLocal::OptionFwq_Click(int index)
{
    // Switching back to option 0 puts the saved address in the field; any typed but unsaved text
    // is lost.
    if (index == 1) {
        TextFwq->setText(QStringLiteral("使用互联网默认服务器网址"));
        TextFwq->setEnabled(false);
    } else if (index == 0) {
        TextFwq->setText(BanBenRec.原版说明);
        TextFwq->setEnabled(true);
    }
}

void FrmCnnLocal::LabelRead_Click()
{
    OpenUrl(BanBenRec.链接域名);
}

QString FrmCnnLocal::PrivateConnectionString(const QString &address)
{
    // An address that fails isValidHost yields an empty string, which the test receives unchanged.
    if (!CentralTarget::isValidHost(address))
        return QString();
    const ProgramSettings &s = Settings::get();
    CentralTarget t;
    t.host = address;
    t.instance = s.sqlInstanceName;
    t.port = s.privateServerPort;
    t.database = QStringLiteral("QrxTiKu100");
    t.user = QStringLiteral("qrx");
    // The password comes from JieMiStr applied to BanBenRec.新版说明 with the settings' connectionKey.
    t.password = VdqJiaMiStr::JieMiStr(BanBenRec.新版说明, s.connectionKey);
    return t.toConnectionString();
}

void FrmCnnLocal::RestoreDefaultConnections()
{
    const int key = Settings::get().connectionKey;
    CnnSql1 = VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, key);
    CnnSql2 = VdqJiaMiStr::JieMiStr(BanBenRec.Sql串地址, key);
    // CnnSql follows CnnSql1, so a private string set earlier is replaced in all three globals.
    CnnSql = CnnSql1;
}

void FrmCnnLocal::dcButSave_Click()
{
    // Each branch restores the cursor before its message box, so the busy cursor never stays up
    // behind a message.
    setCursor(Qt::BusyCursor);
    Prompter &p = Services::prompter();
    if (OptionFwq[0]->isChecked()) {
        const QString address = TextRules::trim(TextFwq->text());
        // The trimmed address is written back, so the field shows exactly what is tested and
        // saved.
        TextFwq->setText(address);
        // An address that is not a host name or an IP address gives no string: the test fails as on a dead server.
        const QString cnn = PrivateConnectionString(address);
        if (!VdqSqlKu::CeShiLianJieChuan(cnn)) {
            unsetCursor();
            p.inform(this, QStringLiteral("专用网络连接出现异常，无法登陆专用服务器？请修改网络地址！"),
                     QStringLiteral("Error!"));
            // A failed test leaves the dialog open and puts the default strings back.
            RestoreDefaultConnections();
            return;
        }
        unsetCursor();
        p.inform(this,
                 QStringLiteral("专用网络连接正常，专用服务器运行正常，已存储该网址。") + QStringLiteral("\r\n\r\n") +
                     QStringLiteral("请进行其他网络操作......"),
                 QStringLiteral("OK.OK.OK"));
        // All three connection globals take the tested string, and the address is kept both in
        // memory and in the saved record.
        CnnSql1 = CnnSql2 = CnnSql = cnn;
        BanBenRec.原版说明 = address;
        VdqBanBen::SaveZhuanYongFwq(address);
        accept();
        return;
    }
    // The default option restores the decrypted strings before connecting. If that connection
    // fails, the dialog stays open.
    RestoreDefaultConnections();
    const bool ok = VdqSqlKu::LianJieYuanCheng();
    unsetCursor();
    if (!ok) {
        p.inform(this, QStringLiteral("默认网络连接出现异常，无法登陆互联网默认服务器？"), QStringLiteral("Error!"));
        return;
    }
    p.inform(this,
             QStringLiteral("默认网络连接正常，互联网默认服务器运行正常！") + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("请进行其他网络操作......"),
             QStringLiteral("OK.OK.OK"));
    accept();
}
