/*
 * Builds the version dialog and fills it from the VdqMain globals: the local program version
 * BanBenHao against the remote SqlVerApp, and the local base-database version in BanBenRec against
 * the remote SqlVerSql. Form_Load, run at the end of the constructor, sets the advice texts and
 * decides which buttons are enabled from those comparisons. The update button checks the network
 * and the remote connection, asks, then synchronises the five lists and the version record before
 * rereading it and refreshing the connection strings. The test and version-table tools are shown
 * only to the first privileged user at level 9, and the ones that change a version row ask the
 * server again through toolAllowed.
 */
#include "FrmFar.h"

#include "AccountCommands.h"
#include "ListSync.h"
#include "core/CallOutcome.h"
#include "core/Settings.h"
#include "core/VdqBanBen.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>

using namespace VdqMain;

namespace {
// Windows line break used between the paragraphs of the message texts built here.
const QString CrLf = QStringLiteral("\r\n");

using WindowParts::namedLabel;

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// Both conditions must hold: the configured first privileged user with a credit level of exactly
// 9; any other user, even one at level 9, fails.
bool isFirstAdministrator()
{
    return UserRec.用户号 == Settings::get().firstPrivilegedUser && UserRec.信誉度 == 9;
}

// Fixed English words, shown as the result of the maintenance tools.
QString trueFalse(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

// Three decimals, so 2.5 shows as "2.500" and 0 as "0.000".
QString FrmFar::FormatVersion(float v)
{
    return QString::number(double(v), 'f', 3);
}

QString FrmFar::DesignedRead1()
{
    return QStringLiteral("下载新程序包后，卸载本机Xelorin程序，再安装最新的程序包。当程序版本前面数字相同时，"
                          "可选择保留原数据库，否则必须覆盖旧数据库。");
}

QString FrmFar::DesignedRead2()
{
    return QStringLiteral("安装最新程序软件包后，再升级本地的基础数据库。");
}

FrmFar::FrmFar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmFar"));
    setWindowTitle(QStringLiteral("Xelorin  ---  远程连接服务器  ---  更新本地程序软件及基础参数数据库"));
    setModal(true);
    setMinimumWidth(720);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(10);

    Lab标题 = namedLabel(this, "Lab标题", QStringLiteral("Xelorin程序及基础数据库 远程更新"));
    WindowParts::makeHeading(Lab标题, Lab标题->font(), 16, QStringLiteral("color: rgb(0, 0, 160);"));
    root->addWidget(Lab标题);

    auto *shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setFrameShape(QFrame::Box);
    auto *grid = new QGridLayout(shape1);
    grid->setHorizontalSpacing(16);
    LabPrgVer = namedLabel(shape1, "LabPrgVer", QString());
    LabFarPrgVer = namedLabel(shape1, "LabFarPrgVer", QString());
    LabSqlVer = namedLabel(shape1, "LabSqlVer", QString());
    LabFarSqlVer = namedLabel(shape1, "LabFarSqlVer", QString());
    for (QLabel *v : {LabPrgVer, LabFarPrgVer, LabSqlVer, LabFarSqlVer}) {
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        v->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    }
    grid->addWidget(namedLabel(shape1, "LabelAA", QStringLiteral("本地程序代码版本：")), 0, 0);
    grid->addWidget(LabPrgVer, 0, 1);
    grid->addWidget(namedLabel(shape1, "LabelBB", QStringLiteral("远程最新程序版本：")), 0, 2);
    grid->addWidget(LabFarPrgVer, 0, 3);
    LabelRead1 = namedLabel(shape1, "LabelRead1", DesignedRead1());
    LabelRead1->setWordWrap(true);
    grid->addWidget(LabelRead1, 1, 0, 1, 4);
    grid->addWidget(namedLabel(shape1, "LabelCC", QStringLiteral("本地基础数据库版本：")), 2, 0);
    grid->addWidget(LabSqlVer, 2, 1);
    grid->addWidget(namedLabel(shape1, "LabelDD", QStringLiteral("远程基础数据库版本：")), 2, 2);
    grid->addWidget(LabFarSqlVer, 2, 3);
    LabelRead2 = namedLabel(shape1, "LabelRead2", DesignedRead2());
    LabelRead2->setWordWrap(true);
    grid->addWidget(LabelRead2, 3, 0, 1, 4);
    root->addWidget(shape1);

    LabelRead3 = new ClickLabel(this);
    LabelRead3->setObjectName(QStringLiteral("LabelRead3"));
    LabelRead3->setWordWrap(true);
    LabelRead3->setCursor(Qt::PointingHandCursor);
    LabelRead3->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    root->addWidget(LabelRead3);

    auto *shape2 = new QFrame(this);
    shape2->setObjectName(QStringLiteral("Shape2"));
    shape2->setFrameShape(QFrame::Box);
    auto *row = new QHBoxLayout(shape2);
    dcButWwwPell = button(shape2, "dcButWwwPell", QStringLiteral("访问官网 - 下载新软件"));
    dcButSouSuo = button(shape2, "dcButSouSuo", QStringLiteral("去百度 - 搜索最新软件"));
    dcButUpdate = button(shape2, "dcButUpdate", QStringLiteral("升级 本地基础数据库"));
    row->addWidget(dcButWwwPell);
    row->addWidget(dcButSouSuo);
    row->addWidget(dcButUpdate);
    root->addWidget(shape2);

    auto *tools = new QHBoxLayout;
    const char *const names[7] = {"dcButTest0", "dcButTest1", "dcButTest2", "dcButTest3",
                                  "dcButTest4", "dcButTest5", "dcButTest6"};
    const char *const captions[7] = {"测试Cnn0", "测试Cnn1", "测试Cnn2", "测试Cnn3",
                                     "当前连接", "写入四参", "上传四参"};
    // Names, captions and handlers are matched by index, so an entry added to one array must go at
    // the same place in the other two.
    void (FrmFar::*const handlers[7])() = {
        &FrmFar::dcButTest0_Click, &FrmFar::dcButTest1_Click, &FrmFar::dcButTest2_Click, &FrmFar::dcButTest3_Click,
        &FrmFar::dcButTest4_Click, &FrmFar::dcButTest5_Click, &FrmFar::dcButTest6_Click};
    for (int i = 0; i < 7; ++i) {
        dcButTest[i] = button(this, names[i], QString::fromUtf8(captions[i]));
        // Hidden here; Form_Load shows them only for the first administrator.
        dcButTest[i]->setHidden(true);
        tools->addWidget(dcButTest[i]);
        connect(dcButTest[i], &QPushButton::clicked, this, handlers[i]);
    }
    root->addLayout(tools);
    dcBut初始化版本表 = button(this, "dcBut初始化版本表", QStringLiteral("管理员 --- 初始化版本表"));
    dcBut初始化版本表->setToolTip(QStringLiteral("管理员专用---初始化版本表"));
    dcBut初始化版本表->setHidden(true);
    root->addWidget(dcBut初始化版本表);
    root->addStretch();

    connect(dcButUpdate, &QPushButton::clicked, this, &FrmFar::dcButUpdate_Click);
    connect(dcButWwwPell, &QPushButton::clicked, this, &FrmFar::dcButWwwPell_Click);
    connect(dcButSouSuo, &QPushButton::clicked, this, &FrmFar::dcButSouSuo_Click);
    connect(LabelRead3, &ClickLabel::clicked, this, &FrmFar::LabelRead3_Click);
    connect(dcBut初始化版本表, &QPushButton::clicked, this, &FrmFar::dcBut初始化版本表_Click);

    // Runs last because it writes to the labels and buttons created above.
    Form_Load();
}

void FrmFar::Form_Load()
{
    LabPrgVer->setText(FormatVersion(BanBenHao));
    // The remote program version shown comes from SqlVerApp and the remote database version from
    // SqlVerSql; a 0 in either is treated below as a server that could not be reached.
    LabFarPrgVer->setText(FormatVersion(SqlVerApp));
    LabSqlVer->setText(FormatVersion(BanBenRec.新版号));
    LabFarSqlVer->setText(FormatVersion(SqlVerSql));
    LabelRead3->setText(BanBenRec.备注);

    dcButSouSuo->setEnabled(true);
    // A newer remote program enables the website button; an equal or older one disables it, with a
    // message saying which.
    if (SqlVerApp > BanBenHao) {
        dcButWwwPell->setEnabled(true);
    } else if (SqlVerApp == BanBenHao) {
        dcButWwwPell->setEnabled(false);
        LabelRead1->setText(QStringLiteral("本地主程序已是最新的版本了， OK！"));
    } else {
        dcButWwwPell->setEnabled(false);
        LabelRead1->setText(QStringLiteral("请留意：本地主程序版本比远程的还要新！！！"));
    }

    // The whole-number part marks the database format: a different one is not upgraded in place.
    if (SqlVerApp != BanBenHao) {
        dcButUpdate->setEnabled(false);
        LabelRead2->setText(QStringLiteral("无法升级本地基础数据库。请先升级主程序文件，再升级本地数据库！"));
    } else if (SqlVerSql > BanBenRec.新版号) {
        // Same whole-number part: local 2.300 and remote 2.450 both floor to 2, so the update is
        // allowed; a remote 3.010 floors to 3 and is refused.
        if (std::floor(SqlVerSql) == std::floor(BanBenRec.新版号)) {
            dcButUpdate->setEnabled(true);
            LabelRead2->setText(QStringLiteral("远程数据库中有较新版本了，可以升级本地基础参数数据库。"));
        } else {
            dcButUpdate->setEnabled(false);
            LabelRead2->setText(QStringLiteral("无法升级：因本地数据库版本与远程版本相差太大了！数据库格式不同？") +
                                CrLf +
                                QStringLiteral("请先升级主程序文件，必须覆盖旧的数据库文件后，再来升级本地数据库！"));
        }
    } else {
        dcButUpdate->setEnabled(false);
        LabelRead2->setText(QStringLiteral("本地基础数据库已经是最新的版本了，OK！"));
    }

    // These checks come after the comparisons so their texts and button states win; with SqlVerApp
    // at 0 and a nonzero local version, the update button was already disabled above.
    if (SqlVerApp == 0) {
        LabelRead1->setText(QStringLiteral("未能连接远程服务器，无法获知主程序的最新版本！"));
        dcButWwwPell->setEnabled(true);
        dcButSouSuo->setEnabled(true);
    }
    if (SqlVerSql == 0) {
        LabelRead2->setText(QStringLiteral("未能连接远程服务器，无法升级本地基础参数数据库！"));
        dcButUpdate->setEnabled(false);
    }

    // The tools are hidden again for any other user, so a later Form_Load cannot leave them
    // visible.
    const bool tools = isFirstAdministrator();
    for (QPushButton *b : dcButTest)
        b->setHidden(!tools);
    dcBut初始化版本表->setHidden(!tools);
    unsetCursor();
}

void FrmFar::dcButUpdate_Click()
{
    setCursor(Qt::BusyCursor);
    // Restores the cursor on every return below, including the early ones.
    auto done = qScopeGuard([this] { unsetCursor(); });
    Prompter &p = Services::prompter();
    if (!VdqMyNet::IsOnline()) {
        p.inform(this, QStringLiteral("请检查网络连接是否正常？等网络恢复正常后再操作！"));
        return;
    }
    if (!VdqSqlKu::LianJieYuanCheng()) {
        p.inform(this, YcErrMsg);
        return;
    }
    PromptRequest ask;
    ask.title = QStringLiteral("同步公用参数？");
    ask.text = QStringLiteral(" 是否要连接远程服务器，来同步本地的基础参数数据库？") + CrLf + CrLf +
               QStringLiteral(" 参数同步后，如本地试卷运行出错，需删除此试卷后重新下载。") + CrLf + CrLf +
               QStringLiteral(" 这需花费几分钟时间，请耐心等待，期间不要操作或中断程序！");
    ask.buttons = PromptButtons::YesNo;
    ask.defaultButton = PromptAnswer::Yes;
    ask.icon = PromptIcon::Question;
    // Any answer but Yes stops before anything is synchronised.
    if (p.prompt(this, ask) != PromptAnswer::Yes)
        return;
    // The five lists are synchronised before the version record; a failure in either stops the
    // rest, so the version record is never downloaded after failed lists.
    if (!VdqTongBu::TongBuWuLieBiao()) {
        p.inform(this, QStringLiteral("进行【同步五个列表参数】过程中出现错误？") + CrLf + CrLf +
                           QStringLiteral("-- 请过会儿再进行该项操作？"));
        return;
    }
    if (!VdqBanBen::XiaZaiBanBen()) {
        p.inform(this, QStringLiteral("进行【同步版本参数】过程中出现错误？") + CrLf + CrLf +
                           QStringLiteral("-- 请过会儿再进行该项操作？"));
        return;
    }
    p.inform(this,
             QStringLiteral("已顺利完成【同步公用参数】任务！（包括五个列表及版本表数据）") + CrLf + CrLf +
                 QStringLiteral("如本地某试卷运行出错，需删除此试卷后，重新下载此试卷。"),
             QStringLiteral("提示："));
    // Rereads the version record just downloaded, decrypts both connection strings with the
    // configured key and makes the first one current; if the read fails the labels keep their old
    // values.
    if (VdqBanBen::ReadBanBen()) {
        const int key = Settings::get().connectionKey;
        CnnSql1 = VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, key);
        CnnSql2 = VdqJiaMiStr::JieMiStr(BanBenRec.Sql串地址, key);
        CnnSql = CnnSql1;
        LabSqlVer->setText(FormatVersion(BanBenRec.新版号));
        // The button stays enabled only while the server still announces a newer database than the
        // one now stored.
        if (SqlVerSql <= BanBenRec.新版号) {
            dcButUpdate->setEnabled(false);
            LabelRead2->setText(QStringLiteral("OK OK OK !"));
        }
    }
}

void FrmFar::dcButWwwPell_Click()
{
    OpenUrl(BanBenRec.升级地址);
}
void FrmFar::dcButSouSuo_Click()
{
    OpenUrl(Settings::get().webSearchAddress);
}
void FrmFar::LabelRead3_Click()
{
    OpenUrl(BanBenRec.链接域名);
}

void FrmFar::testString(const QString &connectionString)
{
    setCursor(Qt::BusyCursor);
    const bool ok = VdqSqlKu::CeShiLianJieChuan(connectionString);
    // The cursor is restored before the message box, which shows only the first 30 characters of
    // the tested string and the outcome.
    unsetCursor();
    Services::prompter().inform(this, connectionString.left(30) + CrLf + CrLf +
                                          (ok ? QStringLiteral("OK OK OK OK") : QStringLiteral("Error  Error")));
}

void FrmFar::dcButTest0_Click()
{
    testString(CnnSql1);
}
void FrmFar::dcButTest1_Click()
{
    testString(CnnSql2);
}
void FrmFar::dcButTest2_Click()
{
    testString(CnnSql1Show);
}
void FrmFar::dcButTest3_Click()
{
    testString(CnnSql2Show);
}
void FrmFar::dcButTest4_Click()
{
    // Replaces the link text of LabelRead3 until the next Form_Load; a click still opens
    // BanBenRec.链接域名, not what is shown.
    LabelRead3->setText(QStringLiteral("前导字串为：") + CnnSql.left(30));
}

bool FrmFar::toolAllowed()
{
    setCursor(Qt::BusyCursor);
    bool ended = false;
    // The local check comes first, so the server is asked only for the first administrator; ended
    // reports a session that ended during that call.
    const bool allowed = isFirstAdministrator() && AccountRemote::confirmsFirstAdministrator(&ended);
    unsetCursor();
    // An ended session takes precedence over the refusal message: SessionEnded handles it and the
    // tool does not run.
    if (ended) {
        VdqUsbUser::SessionEnded(this);
        return false;
    }
    if (!allowed)
        Services::prompter().inform(this, QStringLiteral("需要特殊权限！"));
    return allowed;
}

void FrmFar::dcButTest5_Click()
{
    if (!toolAllowed())
        return;
    if (!Services::prompter().ask(this, QStringLiteral("是否将几个参数（程序代码中单独定制）写入本地版本表中？"),
                                  QStringLiteral("程序员：写入本地版本表?")))
        return;
    const bool r = VdqBanBen::WriteBanBen();
    Services::prompter().inform(this, QStringLiteral("已写入本地版本表几个参数： ") + trueFalse(r));
}

void FrmFar::dcButTest6_Click()
{
    if (!toolAllowed())
        return;
    if (!Services::prompter().ask(this, QStringLiteral("是否将本地版本表的几个主要参数，上传同步到服务器？"),
                                  QStringLiteral("程序员：上传版本表的主要信息？")))
        return;
    setCursor(Qt::BusyCursor);
    const bool r = VdqBanBen::ShangChuanBanBen();
    // Only a failed call that got no answer leaves the outcome unknown; a plain success or refusal
    // is reported as True or False at once.
    const bool unanswered = !r && VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    const QString uploaded = QStringLiteral("上传版本表的四个主要信息： ");
    if (!unanswered) {
        Services::prompter().inform(this, uploaded + trueFalse(r));
        return;
    }
    // The upload may have been done: the server's row holding the local row's values says it was.
    const QString doing = QStringLiteral("上传版本表的四个主要信息");
    setCursor(Qt::BusyCursor);
    // Asks the server whether its row now holds this computer's version values: 1 means it does,
    // another value of zero or more means it does not, and a negative one means no answer came or
    // the session ended.
    const int held = VdqBanBen::ShangChuanBanBenZhuangTai();
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(held == VdqUsbUser::SessionEndedResult);
    unsetCursor();
    // Repeating the upload is offered because it sends the local table again and gives the same
    // result whether or not the first one was applied.
    if (held < 0) {
        if (why == CallOutcome::NotAsked::SessionEnded)
            VdqUsbUser::EndRemoteLogIn();
        Services::prompter().inform(
            this,
            CallOutcome::notAskedText(
                doing, why, QStringLiteral("再上传一次：上传的是本机版本表的内容，无论上次是否完成，结果都一样。")));
        return;
    }
    // Reported as told by the server: True only when held is 1.
    Services::prompter().inform(this, CallOutcome::toldText(doing, uploaded + trueFalse(held == 1)));
}

void FrmFar::dcBut初始化版本表_Click()
{
    if (!toolAllowed())
        return;
    // Runs as soon as the tool is allowed, with no confirmation and no result message.
    VdqBanBen::ClearBanBenBenJi();
}
