/*
 * Builds the launcher window: a clickable title, version and user rows, three group boxes of
 * buttons created from the ButtonSpec tables, and a block of tips. Each button's object name is
 * its key in the buttons map. Both setNetworkButtons and the click handlers find buttons through
 * that key. A click either opens a core dialog through openModal, which refreshes the window
 * through Form_Activate once the dialog closes, or calls runCommand, which looks up a function
 * registered under the button name in the static commands table. Network commands first check
 * IsOnline and LianJieYuanCheng under a busy cursor. YcDengLu decides whether the remote log-in
 * window or the registered command runs.
 */
#include "FrmLogin.h"
#include "FrmCnnLocal.h"
#include "FrmHelp.h"
#include "FrmYcDengLu.h"
#include "VdqMyNet.h"
#include "VdqSqlKu.h"
#include "Settings.h"
#include "TextRules.h"
#include "VdqLocal.h"
#include "VdqMain.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// One launcher button. The name is both its object name and its key in the buttons map and the
// commands table; handler is the member connected to its clicked signal.
struct ButtonSpec {
    const char *name;
    const char *caption;
    const char *toolTip;
    void (FrmLogin::*handler)();
};

const ButtonSpec StudyButtons[] = {
    {"dcBut顺序学习", "顺序学习", "根据系统设置，顺序地出题进行学习", &FrmLogin::dcBut顺序学习_Click},
    {"dcBut难点学习", "难点学习", "根据回答情况，按答错的次数（难度）排序", &FrmLogin::dcBut难点学习_Click},
    {"dcBut随机学习", "随机学习", "根据系统设置，电脑随机地出题", &FrmLogin::dcBut随机学习_Click},
    {"dcBut模拟测试", "模拟测试", "在本机上，进行自我模拟测试。", &FrmLogin::dcBut模拟测试_Click},
};
const ButtonSpec LocalButtons[] = {
    {"dcBut试卷管理", "设定试卷", "管理本地的试卷名册", &FrmLogin::dcBut试卷管理_Click},
    {"dcBut录入试题", "试题管理", "多谢您支持，录入、修改试题与大家分享", &FrmLogin::dcBut录入试题_Click},
    {"dcBut设置", "本机参数设置", "设置本机用户的基本参数", &FrmLogin::dcBut设置_Click},
    {"dcBut帮助", "帮 助", "欢迎来此了解相关帮助", &FrmLogin::dcBut帮助_Click},
};
// setNetworkButtons walks this table, so all seven of these buttons are enabled or disabled
// together by the online state.
const ButtonSpec NetworkButtons[] = {
    {"dcBut注册", "远程用户登录", "连接到互联网数据库，进行用户远程管理。", &FrmLogin::dcBut注册_Click},
    {"dcBut上传试题", "上传试卷", "连接网络上的服务器，上传相关试卷。", &FrmLogin::dcBut上传试题_Click},
    {"dcBut下载试题", "下载试卷", "连接网络上的服务器，下载相关试试卷。", &FrmLogin::dcBut下载试题_Click},
    {"dcBut在线考试", "在线考试", "连接网络上的服务器，进行在线考试。", &FrmLogin::dcBut在线考试_Click},
    {"dcBut软件更新", "最新版本", "查看软件的版本，了解、升级程序及数据库。", &FrmLogin::dcBut软件更新_Click},
    {"dcBut联机服务", "访问官网", "访问【Xelorin】官方网站，了解、下载相关信息。", &FrmLogin::dcBut联机服务_Click},
    {"dcBut服务器", "指定服务器", "指定专用服务器的网络地址。", &FrmLogin::dcBut服务器_Click},
};

QLabel *fixedLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}
}  // namespace

FrmLogin::FrmLogin(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral(" Xelorin"));
    // Without delete-on-close, closing the launcher hides it and the object survives.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(12);

    Lab标题 = new ClickLabel(this);
    Lab标题->setObjectName(QStringLiteral("Lab标题"));
    Lab标题->setToolTip(QStringLiteral("远程访问互联网，了解下载最新版本"));
    Lab标题->setAlignment(Qt::AlignCenter);
    Lab标题->setCursor(Qt::PointingHandCursor);
    QFont titleFont = font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    Lab标题->setFont(titleFont);
    Lab标题->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    connect(Lab标题, &ClickLabel::clicked, this, &FrmLogin::Lab标题_Click);
    root->addWidget(Lab标题);

    Lab版本 = new QLabel(this);
    Lab版本->setObjectName(QStringLiteral("Lab版本"));
    Lab版本->setToolTip(QStringLiteral("有关版本的说明"));
    Lab版本->setAlignment(Qt::AlignRight);
    root->addWidget(Lab版本);

    auto *userRow = new QHBoxLayout;
    userRow->addWidget(fixedLabel(this, "Lab用户", "用 户 名 ："));
    LabUser = new QLabel(this);
    LabUser->setObjectName(QStringLiteral("LabUser"));
    LabUser->setStyleSheet(QStringLiteral("font-weight: bold; color: #8b1a1a;"));
    userRow->addWidget(LabUser);
    userRow->addSpacing(30);
    userRow->addWidget(fixedLabel(this, "Lab信誉", "信 誉 度 ："));
    LabXYD = new QLabel(this);
    LabXYD->setObjectName(QStringLiteral("LabXYD"));
    LabXYD->setStyleSheet(QStringLiteral("font-weight: bold; color: #8b1a1a;"));
    userRow->addWidget(LabXYD);
    userRow->addSpacing(30);
    LabNet = new QLabel(this);
    LabNet->setObjectName(QStringLiteral("LabNet"));
    userRow->addWidget(LabNet);
    userRow->addStretch();
    root->addLayout(userRow);

    auto *groups = new QHBoxLayout;
    groups->setSpacing(14);
    auto addGroup = [&](const QString &title, const ButtonSpec *specs, int n) {
        auto *box = new QGroupBox(title, this);
        auto *col = new QVBoxLayout(box);
        col->setSpacing(8);
        for (int i = 0; i < n; ++i) {
            auto *b = new QPushButton(QString::fromUtf8(specs[i].caption), box);
            b->setObjectName(QString::fromUtf8(specs[i].name));
            b->setToolTip(QString::fromUtf8(specs[i].toolTip));
            b->setMinimumHeight(34);
            // Each button is connected to the member pointer taken from its table entry, so adding
            // a row to a table is enough to add a button.
            connect(b, &QPushButton::clicked, this, specs[i].handler);
            // The names are unique across the three tables, so no insert replaces an earlier
            // button in the map.
            buttons.insert(b->objectName(), b);
            col->addWidget(b);
        }
        col->addStretch();
        groups->addWidget(box, 1);
    };
    // The counts passed here (4, 4, 7) must match the lengths of the three tables.
    addGroup(QStringLiteral("学习与测试"), StudyButtons, 4);
    addGroup(QStringLiteral("试卷与试题"), LocalButtons, 4);
    addGroup(QStringLiteral("网络服务"), NetworkButtons, 7);
    root->addLayout(groups, 1);

    auto *tips = new QVBoxLayout;
    tips->setSpacing(2);
    auto *tip = fixedLabel(this, "Lab010", "提示：");
    tip->setStyleSheet(QStringLiteral("font-weight: bold;"));
    tips->addWidget(tip);
    tips->addWidget(fixedLabel(this, "Lab020", "默认为单机用户，可管理、学习、测试本地数据库中的各类试题。"));
    tips->addWidget(fixedLabel(this, "Lab021", "一般应先设置试卷（也可按专业类型），再进行学习或模拟测试。"));
    root->addLayout(tips);

    resize(760, 520);
    // Form_Load runs from the constructor, so the title, version and network buttons are set
    // before the first show.
    Form_Load();
}

FrmLogin::~FrmLogin() = default;

void FrmLogin::setNetworkButtons(bool enabled)
{
    // Every name in NetworkButtons was inserted by the constructor, so this lookup finds a button
    // for each of them.
    for (const ButtonSpec &s : NetworkButtons)
        buttons.value(QString::fromUtf8(s.name))->setEnabled(enabled);
}

void FrmLogin::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmLogin::Form_Load()
{
    setWindowTitle(QStringLiteral(" Xelorin　----　") + BanBenRec.软件名称 + QStringLiteral(" （") + BanBenRec.英文名称 +
                   QStringLiteral("） "));
    Lab标题->setText(BanBenRec.软件显示);
    // Form_Load resets the launcher to a local user; a remote log-in sets YcDengLu again.
    YcDengLu = false;
    Lab版本->setText(versionText());
    // Start-up never contacts the central server: the route test alone (the server check that IsOnline adds
    // is installed by the first refresh).
    setNetworkButtons(Services::onlineProbe().isOnline());
    unsetCursor();
}

void FrmLogin::Form_Activate()
{
    // If TextRules::atMostBlank holds for the paper number or the paper name, the software title
    // is shown. Otherwise a name of up to 20 characters is shown whole, and a longer one is cut to
    // 19 characters plus "..". For example, a 25-character name shows as 21 characters.
    if (TextRules::atMostBlank(PaperRec.编号) || TextRules::atMostBlank(PaperRec.名称))
        Lab标题->setText(BanBenRec.软件显示);
    else if (PaperRec.名称.size() <= 20)
        Lab标题->setText(PaperRec.名称);
    else
        Lab标题->setText(PaperRec.名称.left(19) + QStringLiteral(".."));
    LabUser->setText(UserRec.用户号);
    LabXYD->setText(QString::number(UserRec.信誉度));
    // Unlike Form_Load, this uses IsOnline, so later refreshes go through its full check.
    setNetworkButtons(VdqMyNet::IsOnline());
    // YcDengLu switches both the network label and the caption of the remote-user button.
    if (YcDengLu) {
        LabNet->setText(QStringLiteral("( 远程 )"));
        buttons.value(QStringLiteral("dcBut注册"))->setText(QStringLiteral("编辑远程用户"));
    } else {
        LabNet->setText(QStringLiteral("( 本地 )"));
        buttons.value(QStringLiteral("dcBut注册"))->setText(QStringLiteral("远程用户登录"));
    }
}

void FrmLogin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show refreshes the window here; later refreshes come from openModal when a
    // dialog closes.
    if (firstShow) {
        firstShow = false;
        Form_Activate();
    }
}

void FrmLogin::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void FrmLogin::Form_Unload()
{
    // The private-server window is modal and owned by its opener; nothing else stays loaded.
}

// Runs the dialog through Services::modalRunner and then calls Form_Activate, so that changes made
// in the dialog to the user, paper or log-in state show. The result of exec is returned unchanged.
int FrmLogin::openModal(QDialog *dialog)
{
    unsetCursor();
    const int result = Services::modalRunner().exec(dialog);
    Form_Activate();
    return result;
}

void FrmLogin::Lab标题_Click() { OpenUrl(Settings::get().webSearchAddress); }

// The windows of these commands live in the areas above the core; they are reached through runCommand.
void FrmLogin::dcBut试卷管理_Click() { runCommand(QStringLiteral("dcBut试卷管理")); }
// Editing questions needs a default paper. When TextRules::atLeastTwoBlanks holds for UserRec.试卷号,
// CanFaBiaoHao is cleared, that paper record is loaded, and the registered command runs. Otherwise
// the user is told to set a default paper, and the settings command runs instead.
void FrmLogin::dcBut录入试题_Click()
{
    if (TextRules::atLeastTwoBlanks(UserRec.试卷号)) {
        CanFaBiaoHao.clear();
        VdqLocal::LoadPaperRec(UserRec.试卷号);
        runCommand(QStringLiteral("dcBut录入试题"));
        unsetCursor();
        return;
    }
    Services::prompter().inform(this,
                                QStringLiteral("管理试题前，必须设置{默认试卷}，试题必须归属于试卷。\r\n\r\n"
                                               "---- 强烈建议您，设置{默认试卷}，之后再{管理试题}！"),
                                QStringLiteral("没有设置{默认试卷}！"));
    unsetCursor();
    dcBut设置_Click();
}
void FrmLogin::runCommand(const QString &buttonName)
{
    // An unregistered name yields an empty std::function, which is skipped, so the button does
    // nothing.
    const auto command = commands.value(buttonName);
    if (command)
        command(*this);
}

void FrmLogin::dcBut顺序学习_Click() { runCommand(QStringLiteral("dcBut顺序学习")); }
void FrmLogin::dcBut难点学习_Click() { runCommand(QStringLiteral("dcBut难点学习")); }
void FrmLogin::dcBut随机学习_Click() { runCommand(QStringLiteral("dcBut随机学习")); }
void FrmLogin::dcBut模拟测试_Click() { runCommand(QStringLiteral("dcBut模拟测试")); }
void FrmLogin::dcBut帮助_Click()
{
    unsetCursor();
    // The dialog lives on the stack, so it is destroyed as soon as openModal returns.
    FrmHelp help(this);
    openModal(&help);
}
void FrmLogin::dcBut设置_Click() { runCommand(QStringLiteral("dcBut设置")); }
void FrmLogin::startRemoteLogIn()
{
    FrmYcDengLu logIn(this);
    openModal(&logIn);
}

// Always returns false; the callers here ignore the value.
bool FrmLogin::noNetworkMessage()
{
    Services::prompter().inform(this, QStringLiteral("无法连接网络，请查看电脑的网络连接是否正常？"));
    return false;
}

// Checks in order that the computer is online and that the remote connection opens. If either
// check fails, the busy cursor is cleared and the user is told why. Only then does YcDengLu choose
// between the remote account command and the log-in window.
void FrmLogin::dcBut注册_Click()
{
    setBusy(true);
    if (!VdqMyNet::IsOnline()) {
        noNetworkMessage();
        setBusy(false);
        return;
    }
    if (!VdqSqlKu::LianJieYuanCheng()) {
        setBusy(false);
        Services::prompter().inform(this, YcErrMsg);
        return;
    }
    setBusy(false);
    if (YcDengLu)
        runCommand(QStringLiteral("dcBut注册"));  // the remote account window
    else
        startRemoteLogIn();
}
// When offline, the remote version numbers are set to 0 and the server time to
// TextRules::unsetDate at midnight. When online, the result of LianJieYuanCheng is ignored. The
// version command runs in both cases.
void FrmLogin::dcBut软件更新_Click()
{
    setBusy(true);
    if (!VdqMyNet::IsOnline()) {
        SqlVerApp = 0;
        SqlVerSql = 0;
        SqlNow = QDateTime(TextRules::unsetDate(), QTime(0, 0));
    } else {
        VdqSqlKu::LianJieYuanCheng();
    }
    setBusy(false);
    runCommand(QStringLiteral("dcBut软件更新"));  // the version window
}
void FrmLogin::dcBut联机服务_Click() { OpenUrl(BanBenRec.链接域名); }
void FrmLogin::dcBut服务器_Click()
{
    FrmCnnLocal server(this);
    openModal(&server);
}
// Without a remote log-in, this only opens the log-in window; the user must click again afterwards
// to upload.
void FrmLogin::dcBut上传试题_Click()
{
    if (!YcDengLu) {
        startRemoteLogIn();
        return;
    }
    runCommand(QStringLiteral("dcBut上传试题"));
}

void FrmLogin::dcBut下载试题_Click()
{
    if (!YcDengLu) {
        startRemoteLogIn();
        return;
    }
    runCommand(QStringLiteral("dcBut下载试题"));
}
// Follows the same checks as dcBut注册_Click.
void FrmLogin::dcBut在线考试_Click()
{
    setBusy(true);
    if (!VdqMyNet::IsOnline()) {
        noNetworkMessage();
        setBusy(false);
        return;
    }
    if (!VdqSqlKu::LianJieYuanCheng()) {
        // Stays disabled until the next refresh finds the computer online.
        button(QStringLiteral("dcBut在线考试"))->setEnabled(false);
        setBusy(false);
        Services::prompter().inform(this, YcErrMsg);
        return;
    }
    setBusy(false);
    runCommand(QStringLiteral("dcBut在线考试"));  // the examinee log-in of the exam room
}
