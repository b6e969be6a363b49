/*
 * Builds the modal remote log-in dialog: a user number of at most 8 characters, a masked password
 * of at most 50, a hidden waiting label, and log-in and cancel buttons. A log-in click checks that
 * both fields are filled. It then calls VdqUsbUser::DengLuYcUser while a LogInWait and a
 * LogInCountdown are alive for the call. Afterwards it clears the password and maps each of the
 * five results to accepting the dialog, a message, or returning.
 */
#include "FrmYcDengLu.h"

#include "VdqMain.h"
#include "VdqYcUser.h"
#include "widgets/parts/PasswordBox.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmYcDengLu::FrmYcDengLu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYcDengLu"));
    setWindowTitle(QStringLiteral(" Xelorin  ---  远程用户登录"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("登录互联网服务器上的远程用户"), this);
    title->setObjectName(QStringLiteral("Lab标题"));
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    title->setAlignment(Qt::AlignCenter);
    root->addWidget(title);

    auto *form = new QFormLayout;
    TextYhh = new QLineEdit(this);
    TextYhh->setObjectName(QStringLiteral("TextYhh"));
    TextYhh->setMaxLength(8);
    TextYhh->setToolTip(QStringLiteral("在服务器上注册的远程用户号"));
    TextMm = new QLineEdit(this);
    TextMm->setObjectName(QStringLiteral("TextMm"));
    maskWithStars(TextMm);
    TextMm->setMaxLength(50);
    auto *lab1 = new QLabel(QStringLiteral("远程用户号："), this);
    lab1->setObjectName(QStringLiteral("Label1"));
    auto *lab2 = new QLabel(QStringLiteral("密　　码："), this);
    lab2->setObjectName(QStringLiteral("Label2"));
    form->addRow(lab1, TextYhh);
    form->addRow(lab2, TextMm);
    root->addLayout(form);

    auto *hint = new QLabel(QStringLiteral("登录后可上传、下载试卷，管理远程用户的资料；\r\n"
                                           "密码只用于本次登录，不会存入本机。"),
                            this);
    hint->setObjectName(QStringLiteral("Label3"));
    hint->setStyleSheet(QStringLiteral("color: #555555;"));
    root->addWidget(hint);

    LabDengDai = new QLabel(this);
    LabDengDai->setObjectName(QStringLiteral("LabDengDai"));
    LabDengDai->setStyleSheet(QStringLiteral("color: #b04000;"));
    LabDengDai->setAlignment(Qt::AlignCenter);
    // Stays hidden until needed; it is handed to the LogInCountdown during a log-in.
    LabDengDai->hide();
    root->addWidget(LabDengDai);

    auto *row = new QHBoxLayout;
    row->addStretch();
    dcBut登录 = new QPushButton(QStringLiteral("登 录"), this);
    dcBut登录->setObjectName(QStringLiteral("dcBut登录"));
    dcBut登录->setToolTip(QStringLiteral("在服务器上验证用户号及密码"));
    // As the default button, log-in is pressed by Enter in either field.
    dcBut登录->setDefault(true);
    dcBut取消 = new QPushButton(QStringLiteral("取 消"), this);
    dcBut取消->setObjectName(QStringLiteral("dcBut取消"));
    row->addWidget(dcBut登录);
    row->addWidget(dcBut取消);
    root->addLayout(row);

    connect(dcBut登录, &QPushButton::clicked, this, &FrmYcDengLu::dcBut登录_Click);
    connect(dcBut取消, &QPushButton::clicked, this, &FrmYcDengLu::dcBut取消_Click);
}

QString FrmYcDengLu::RefusedMessage()
{
    return QStringLiteral("远程用户号或密码不正确，请重新输入！");
}

QString FrmYcDengLu::EmptyNumberMessage()
{
    return QStringLiteral("请输入远程用户号及密码！");
}

void FrmYcDengLu::dcBut登录_Click()
{
    // The user number is trimmed, so a number made only of blanks counts as empty. The password is
    // not trimmed, so a password made only of spaces passes this check.
    if (TextYhh->text().trimmed().isEmpty() || TextMm->text().isEmpty()) {
        Services::prompter().inform(this, EmptyNumberMessage());
        return;
    }
    setCursor(Qt::BusyCursor);
    // The server may let the log-in wait its turn; 取消 (and Esc, the close box) ends the wait and the window.
    VdqUsbUser::DengLuResult result;
    {
        // The wait and the countdown exist only inside this block, so both end before the cursor
        // is restored. The cancel button is passed to the wait, and its cancelled() state goes
        // into the log-in call.
        VdqUsbUser::LogInWait wait(this, {dcBut取消});
        const VdqUsbUser::LogInCountdown countdown(LabDengDai);
        // The user number is passed untrimmed, exactly as typed.
        result = VdqUsbUser::DengLuYcUser(TextYhh->text(), TextMm->text(), wait.cancelled());
    }
    unsetCursor();
    // The typed password is not kept beyond this attempt.
    TextMm->clear();
    switch (result) {
    case VdqUsbUser::DengLuResult::Cancelled: return;
    // accept makes the opener's exec return Accepted, and openModal then refreshes the launcher.
    case VdqUsbUser::DengLuResult::LoggedIn: accept(); return;
    case VdqUsbUser::DengLuResult::Refused:
        Services::prompter().inform(this, RefusedMessage());
        // After a refusal, focus returns to the now empty password field, so the user can retype
        // at once.
        TextMm->setFocus();
        return;
    // Both Throttled and Failed show a message and leave the dialog open for another attempt.
    case VdqUsbUser::DengLuResult::Throttled: Services::prompter().inform(this, VdqUsbUser::ThrottledText()); return;
    case VdqUsbUser::DengLuResult::Failed: Services::prompter().inform(this, VdqMain::YcErrMsg); return;
    }
}

void FrmYcDengLu::dcBut取消_Click()
{
    reject();
}
