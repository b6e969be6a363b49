#include "FrmYcUserMM.h"

#include "AccountCommands.h"
#include "core/CallOutcome.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/VdqSqlKu.h"
#include "widgets/parts/PasswordBox.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// Characters, not code units: a Chinese character counts as one.
qsizetype characters(const QString &s)
{
    return s.toUcs4().size();
}

using WindowParts::namedLabel;

QLineEdit *edit(QWidget *parent, const char *name, bool masked)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    if (masked)
        maskWithStars(e);
    return e;
}
} // namespace

QString FrmYcUserMM::NumberLengthMessage()
{
    return QStringLiteral("要求用户名由3-8位汉字、数字或字母组成，请重新输入。");
}
QString FrmYcUserMM::OldPasswordMessage()
{
    return QStringLiteral("必须输入原始密码！要求密码由5-12位字符组成，严格区分大小写。");
}
QString FrmYcUserMM::MismatchMessage()
{
    return QStringLiteral("两次输入的新密码不同，请重新输入密码！");
}
QString FrmYcUserMM::NewPasswordMessage()
{
    return QStringLiteral("必须输入新密码！要求新密码由5-12位汉字、数字或字母组成，严格区分大小写。");
}
QString FrmYcUserMM::ChangedMessage()
{
    return QStringLiteral("远程用户已经存在，您成功修改了用户的远程登陆密码。");
}
QString FrmYcUserMM::WrongOldMessage()
{
    return QStringLiteral("远程用户已经存在，但原始密码错误，未能完成修改？");
}
QString FrmYcUserMM::NoAccountMessage()
{
    return QStringLiteral("出错了！远程用户不存在了，你输入了错误的用户名！");
}
QString FrmYcUserMM::NotChangedMessage()
{
    return QStringLiteral("远程用户的登陆密码没有修改，可以再修改一次。");
}

FrmYcUserMM::FrmYcUserMM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYcUserMM"));
    setWindowTitle(QStringLiteral("修改远程用户的登陆密码："));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 18, 28, 18);
    root->setSpacing(12);
    LabTop = namedLabel(this, "LabTop", QStringLiteral("修 改 登 陆 密 码"));
    WindowParts::makeHeading(LabTop, LabTop->font(), 15, QStringLiteral("color: rgb(0, 0, 160);"));
    root->addWidget(LabTop);

    auto *grid = new QGridLayout;
    TextUser = edit(this, "TextUser", false);
    TextMiMa = edit(this, "TextMiMa", true);
    TextNew1 = edit(this, "TextNew1", true);
    TextNew2 = edit(this, "TextNew2", true);
    grid->addWidget(namedLabel(this, "Label1", QStringLiteral("用户号")), 0, 0);
    grid->addWidget(TextUser, 0, 1);
    grid->addWidget(namedLabel(this, "Label2", QStringLiteral("旧密码")), 1, 0);
    grid->addWidget(TextMiMa, 1, 1);
    grid->addWidget(namedLabel(this, "Label3", QStringLiteral("新密码")), 2, 0);
    grid->addWidget(TextNew1, 2, 1);
    grid->addWidget(namedLabel(this, "Label5", QStringLiteral("5 - 12 位字符")), 2, 2);
    grid->addWidget(namedLabel(this, "Label4", QStringLiteral("新密码")), 3, 0);
    grid->addWidget(TextNew2, 3, 1);
    grid->addWidget(namedLabel(this, "Label6", QStringLiteral("5 - 12 位字符")), 3, 2);
    root->addLayout(grid);

    CmdXiuGaiMM = new QPushButton(QStringLiteral("修 改 我 的 密 码"), this);
    CmdXiuGaiMM->setObjectName(QStringLiteral("CmdXiuGaiMM"));
    CmdXiuGaiMM->setMinimumHeight(34);
    root->addWidget(CmdXiuGaiMM);
    connect(CmdXiuGaiMM, &QPushButton::clicked, this, &FrmYcUserMM::CmdXiuGaiMM_Click);

    Form_Load();
}

void FrmYcUserMM::Form_Load()
{
    const ProgramSettings &s = Settings::get();
    const bool privileged =
        (UserRec.用户号 == s.firstPrivilegedUser || UserRec.用户号 == s.secondPrivilegedUser) && UserRec.信誉度 >= 8;
    TextUser->setEnabled(privileged);
    TextUser->setReadOnly(!privileged);
    TextUser->setText(UserRec.用户号);
    unsetCursor();
}

void FrmYcUserMM::CmdXiuGaiMM_Click()
{
    setCursor(Qt::BusyCursor);
    auto refuse = [this](const QString &text) {
        Services::prompter().inform(this, text);
        unsetCursor();
    };
    const QString number = TextRules::trim(TextUser->text());
    TextUser->setText(number);
    if (characters(number) < 3 || characters(number) > 8)
        return refuse(NumberLengthMessage());
    const QString oldPassword = TextRules::trim(TextMiMa->text());
    TextMiMa->setText(oldPassword);
    if (characters(oldPassword) < 5 || characters(oldPassword) > 12)
        return refuse(OldPasswordMessage());
    const QString new1 = VdqJiaMiStr::CleanCodeStr(TextNew1->text());
    const QString new2 = VdqJiaMiStr::CleanCodeStr(TextNew2->text());
    TextNew1->setText(new1);
    TextNew2->setText(new2);
    if (new1 != new2)
        return refuse(MismatchMessage());
    if (characters(new1) < 5 || characters(new1) > 12)
        return refuse(NewPasswordMessage());
    if (!VdqSqlKu::LianJieYuanCheng())
        return refuse(YcErrMsg);

    // A change made without the old password (a privileged user's) moves the account's password generation on: read
    // before, it tells after a change without an answer whether the server made it. (A failure here is the change's
    // own to tell.)
    bool privileged = false;
    int generation = -1;
    if (!AccountRemote::passwordState(number, &privileged, &generation))
        generation = -1;

    // The passwords go to the server as typed (over the connection, like the log-in) and are checked and
    // hashed there; neither of them is kept on this computer, where 密码 holds the session token.
    QString token, attempt;
    int result;
    {
        // The change of one's own password may wait its turn on the server: Esc or the close box ends the wait and
        // the window.
        VdqUsbUser::LogInWait wait(this, {});
        result = VdqUsbUser::XiuGaiYcUserMM(number, oldPassword, new1, &token, wait.cancelled(), &attempt);
    }
    if (result == -1 && VdqSqlKu::LastCallUnanswered()) {
        unsetCursor();
        return askAfterNoAnswer(number, attempt, privileged, generation);
    }
    switch (result) {
    case VdqUsbUser::CancelledResult: unsetCursor(); return;
    case 2:
        if (number == UserRec.用户号) {
            // The own change ended the account's sessions and opened a new one: its token takes the old one's
            // place (a privileged user's own change keeps his session and hands back none).
            if (!token.isEmpty()) {
                UserRec.密码 = token;
                VdqLocal::SetUserPassword(number, token);
            }
        } else {
            // Another account's sessions ended on the server: a token of it kept in this computer's user table
            // is of no use any more.
            VdqLocal::SetUserPassword(number, QString());
        }
        return refuse(ChangedMessage());
    case 1: return refuse(WrongOldMessage());
    case 0: return refuse(NoAccountMessage());
    case VdqUsbUser::ThrottledResult: return refuse(VdqUsbUser::ThrottledText());
    case VdqUsbUser::SessionEndedResult:
        unsetCursor();
        VdqUsbUser::SessionEnded(this);
        return;
    default: return refuse(YcErrMsg);
    }
}

// The server is asked what it holds: after a claim of an own change, with its attempt token (the claim's answer, or
// the attempt made void); after the first call, the password generation against the one read before (an ordinary
// caller's first call records an attempt whose token never came: nobody can claim it, and the password stays).
void FrmYcUserMM::askAfterNoAnswer(const QString &number, const QString &attempt, bool privilegedBefore,
                                   int generationBefore)
{
    const QString doing = QStringLiteral("修改远程用户[ ") + number + QStringLiteral(" ]的登陆密码");
    const QString check = QStringLiteral("用新密码登录远程用户[ ") + number +
                          QStringLiteral(" ]：能登录，说明密码已经修改；否则没有修改。");
    Prompter &prompter = Services::prompter();
    setCursor(Qt::BusyCursor);
    if (!attempt.isEmpty()) {
        const int claimed = AccountRemote::claimOutcome(attempt);
        const CallOutcome::NotAsked why = CallOutcome::whyNotAsked();
        unsetCursor();
        switch (claimed) {
        case 1:
            // The old session ended with the change, and the new one was lost with the answer.
            VdqUsbUser::EndRemoteLogIn();
            prompter.inform(
                this, CallOutcome::toldText(doing, ChangedMessage() + QStringLiteral("\r\n\r\n修改后的新登录没有收到，"
                                                                                     "请用新密码重新登录远程用户。")));
            return;
        case 0: prompter.inform(this, CallOutcome::toldText(doing, WrongOldMessage())); return;
        case 2: prompter.inform(this, CallOutcome::toldText(doing, NotChangedMessage())); return;
        default: prompter.inform(this, CallOutcome::notAskedText(doing, why, check)); return;
        }
    }
    bool privileged = false, sessionEnded = false;
    int generation = -1;
    const bool asked = AccountRemote::passwordState(number, &privileged, &generation, &sessionEnded);
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(sessionEnded);
    unsetCursor();
    if (!asked) {
        if (sessionEnded)
            VdqUsbUser::EndRemoteLogIn();
        prompter.inform(this, CallOutcome::notAskedText(doing, why, check));
        return;
    }
    // Only a privileged caller's call changes a password at once, and only of an account not above his level.
    if (privileged && generation >= 0 && (!privilegedBefore || generationBefore < 0)) {
        // (no generation was read before the change: the one now cannot tell)
        prompter.inform(this, CallOutcome::notAskedText(doing, CallOutcome::NotAsked::Failed, check));
        return;
    }
    const bool changed = privileged && generation >= 0 && generation != generationBefore;
    if (changed && number != UserRec.用户号)
        VdqLocal::SetUserPassword(number, QString()); // as after an answered change: its sessions ended
    prompter.inform(this, CallOutcome::toldText(doing, changed ? ChangedMessage() : NotChangedMessage()));
}
