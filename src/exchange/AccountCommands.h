#pragma once
#include <QString>
#include <QVariantMap>

#include "core/VdqYcUser.h"

class FrmLogin;

// The remote account's operations on the server. Each is authenticated with the current session
// (UserRec.用户号 and the token in UserRec.密码) and works on the caller's own row; the server decides.
namespace VdqUsbUser {

// Changes the password of an account on the server. The passwords are those the user typed (the new one
// cleaned with CleanCodeStr); the server compares the old one with its stored hash and keeps only a hash of the
// new one. An ordinary user changes only his own password and must give the old one; the first or the second
// privileged user at level 8 or above (as the server knows him) changes without it any account whose level is not
// above his own.
// 2 changed, 1 old password wrong or not allowed, 0 no such account, -1 failure (no connection, a new password the
// server refuses), SessionEndedResult when the session has ended, ThrottledResult when the attempts on the
// account kept it from being tried in time, CancelledResult when the user ended the wait (cancelled).
// A change of the own password with the old one ends every session of the account and opens a new one, whose
// token newToken receives (empty otherwise); the caller keeps it in place of the old one. The account's device
// tokens end too; this installation keeps the new one the change gave it.
// attempt receives the attempt token of an own change once its claim has been sent: after a claim without an answer
// the server tells with it what became of the change (AccountRemote::claimOutcome).
int XiuGaiYcUserMM(const QString &userNumber, const QString &oldPassword, const QString &newPassword,
                   QString *newToken = nullptr, const WaitCancelled &cancelled = {}, QString *attempt = nullptr);

} // namespace VdqUsbUser

namespace AccountRemote {

// Each of these is false on failure with the server's description in error; sessionEnded tells that it failed
// because the session has ended.

// The personal details of the caller's account (the remote account window): 用户号, 位关联, 姓名, 性别, 年份,
// 身份证, 行业, 职务, 邮件, QQ号, 电话, 手机, 邮编, 地址, 开户行, 账号, 说明 by column name.
bool readDetails(QVariantMap &row, QString *error = nullptr, bool *sessionEnded = nullptr);
// Writes the editable details back.
bool writeDetails(const QVariantMap &row, QString *error = nullptr, bool *sessionEnded = nullptr);

// The settings and figures of the caller's account (the remote settings window), 35 columns by name.
bool readSettings(QVariantMap &row, QString *error = nullptr, bool *sessionEnded = nullptr);
// Writes the exam length and the five classification codes.
bool writeSettings(int examMinutes, const QString &position, const QString &stage, const QString &category,
                   const QString &nature, const QString &difficulty, QString *error = nullptr,
                   bool *sessionEnded = nullptr);

// Whether the server confirms the current user as the first privileged user at level 9.
bool confirmsFirstAdministrator(bool *sessionEnded = nullptr);

// After a write of the account windows without an answer: the caller's own row as the server holds it, its details
// (readDetails) or its settings (readSettings), read once no write still running holds it ("YcUser_DengDai"). False
// when the server could not be asked.
bool readAfterNoAnswer(bool settings, QVariantMap &row, bool *sessionEnded = nullptr);

// The password of an account as a privileged change leaves it ("GaiMi_ZhuangTai"), read once a change still running
// on it has ended: privileged receives whether the caller changes passwords without the old one, generation for such
// a caller the account's password generation, which every change moves on (-1 for no such account, or one above his
// level, and for any other caller). Read before a change and again after one without an answer.
bool passwordState(const QString &userNumber, bool *privileged, int *generation, bool *sessionEnded = nullptr);
// What became of an own password change whose claim got no answer, asked with its attempt token ("GaiMi_ChaXun"):
// 1 changed (the new session is lost with the answer), 0 the old password was wrong, 2 not changed (the attempt was
// never claimed, and now never will be); -1 when the server could not be asked.
int claimOutcome(const QString &attempt);

} // namespace AccountRemote

namespace AccountCommands {
// The launcher's remote-account button while logged in: the account window, then the settings window, then,
// when asked for, the password window.
void editAccount(FrmLogin &launcher);
// The launcher's version button: the version window.
void showVersion(FrmLogin &launcher);
} // namespace AccountCommands

// Hands the remote-account and version buttons to the launcher. Called once at start-up (and by tests).
void registerAccountCommands();
