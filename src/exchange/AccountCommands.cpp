/*
 * Runs the remote account's operations against the central database and hands the launcher its
 * account and version buttons. Each call opens its own CentralDb on VdqMain::CnnSql. The readers
 * and writers pass the session's UserRec.用户号 and UserRec.密码 first and share the helpers failed,
 * readRow and callWriter, which fill the optional error and sessionEnded outputs. XiuGaiYcUserMM
 * records an own password change as an attempt and completes it through ClaimLogIn. editAccount
 * chains the details, settings and password windows, and each step depends on what the window
 * before it asked for.
 */
#include "AccountCommands.h"

#include "FrmFar.h"
#include "FrmYcUser1.h"
#include "FrmYcUser2.h"
#include "FrmYcUserMM.h"
#include "core/db/CentralDb.h"
#include "core/FrmLogin.h"
#include "core/VdqMain.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"

#include <QSqlRecord>

using VdqMain::UserRec;

namespace VdqUsbUser {

int XiuGaiYcUserMM(const QString &userNumber, const QString &oldPassword, const QString &newPassword, QString *newToken,
                   const WaitCancelled &cancelled, QString *attempt)
{
    // Cleared first, so an early return leaves both outputs empty.
    if (newToken)
        newToken->clear();
    if (attempt)
        attempt->clear();
    CentralDb db(VdqMain::CnnSql);
    if (!db.ok())
        return -1;
    int r = -1;
    bool sessionEnded = false;
    // A change of one's own password with the old one is recorded as an attempt (result 3) and claimed like a
    // log-in: only the claim, after the attempt has committed, compares the old password and makes the change.
    const ClaimResult claim = ClaimLogIn(
        db,
        [&](QString *attemptToken, int *waitMs) {
            bool ok = false;
            QSqlQuery q =
                db.run(QStringLiteral(R"(SELECT "结果", "令牌", "等待毫秒" FROM "XiuGaiYcUserMM"(?, ?, ?, ?, ?))"),
                       {UserRec.用户号, UserRec.密码, userNumber, oldPassword, newPassword}, &ok);
            // The session check applies only when the query failed, and it is read before r.
            sessionEnded = !ok && SessionEndedOn(db);
            if (!ok || !q.next())
                return false;
            r = q.value(0).toInt();
            *attemptToken = q.value(1).toString();
            *waitMs = q.value(2).toInt();
            if (attempt)
                *attempt = *attemptToken;
            // r keeps the server's result for the checks after the claim. Only result 3, a
            // recorded attempt, goes on to the claim.
            return r == 3;
        },
        cancelled);
    // Checked before r, because a failed query leaves r at -1.
    if (sessionEnded)
        return SessionEndedResult;
    if (r != 3)
        return r >= 0 && r <= 2 ? r : -1;
    switch (claim.claim) {
    case Claim::Right:
        if (newToken)
            *newToken = claim.token;
        // The change ended the account's device tokens, so the one the claim returned is kept for
        // this installation.
        KeepDeviceToken(userNumber, claim.device);
        return 2;
    case Claim::Wrong:
    case Claim::ValidityPassed: return 1;
    case Claim::Throttled: return ThrottledResult;
    case Claim::Failed: return -1;
    case Claim::Cancelled: return CancelledResult;
    }
    // Reached only by a claim value none of the cases handle.
    return -1;
}

} // namespace VdqUsbUser

namespace AccountRemote {

namespace {
// readDetails selects these columns in this order, each one double-quoted.
const char *const DetailColumns[] = {"用户号", "位关联", "姓名", "性别", "年份", "身份证", "行业", "职务", "邮件",
                                     "QQ号",   "电话",   "手机", "邮编", "地址", "开户行", "账号", "说明"};

// Notes a failed call: the server's description (a server that cannot be reached said so first), and whether the
// session had ended.
bool failed(const CentralDb &db, QString *error, bool *sessionEnded)
{
    if (error)
        *error = VdqSqlKu::CentralUnreachable(db) ? VdqSqlKu::CentralFailureText(db) : db.errorText();
    if (sessionEnded)
        *sessionEnded = VdqUsbUser::SessionEndedOn(db);
    return false;
}

// A reader that answers no row has found no live session: the account's own row is there while it has one.
bool readRow(const QString &sql, QVariantMap &row, QString *error, bool *sessionEnded)
{
    // Reset so that a true result never leaves an earlier true behind.
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb db(VdqMain::CnnSql);
    if (!db.ok())
        return failed(db, error, sessionEnded);
    bool ok = false;
    QSqlQuery q = db.run(sql, {UserRec.用户号, UserRec.密码}, &ok);
    if (!ok)
        return failed(db, error, sessionEnded);
    if (!q.next()) {
        if (error)
            *error = VdqUsbUser::SessionEndedText();
        if (sessionEnded)
            *sessionEnded = true;
        return false;
    }
    // row is cleared only on success, so a failed read leaves the caller's map as it was. It then
    // receives every selected column by field name.
    const QSqlRecord r = q.record();
    row.clear();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), r.value(i));
    return true;
}

bool callWriter(const QString &sql, const QVariantList &values, QString *error, bool *sessionEnded)
{
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb db(VdqMain::CnnSql);
    // When the connection is not up, the query is skipped and failed reports why.
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(sql, values, &ok);
    if (!ok)
        return failed(db, error, sessionEnded);
    if (!q.next() || q.value(0).toInt() != 1) {
        if (error)
            *error = db.errorText();
        return false;
    }
    return true;
}
} // namespace

bool readDetails(QVariantMap &row, QString *error, bool *sessionEnded)
{
    QStringList names;
    for (const char *c : DetailColumns)
        names << u'"' + QString::fromUtf8(c) + u'"';
    return readRow(QStringLiteral(R"(SELECT %1 FROM "ReadYcUser"(?, ?))").arg(names.join(QStringLiteral(", "))), row,
                   error, sessionEnded);
}

bool writeDetails(const QVariantMap &row, QString *error, bool *sessionEnded)
{
    // Sends 18 values: the session pair, then 16 details in the order of the writer's parameters.
    // 性别 goes as a boolean and 年份 as an integer, so a missing key sends an empty string, false or
    // 0. The row's own 用户号 is not sent.
    auto t = [&](const char *c) { return row.value(QString::fromUtf8(c)).toString(); };
    return callWriter(QStringLiteral(R"(SELECT "XiuGaiYcUser1"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
                      {UserRec.用户号, UserRec.密码, t("位关联"), t("姓名"), row.value(QStringLiteral("性别")).toBool(),
                       row.value(QStringLiteral("年份")).toInt(), t("身份证"), t("行业"), t("职务"), t("邮件"),
                       t("QQ号"), t("电话"), t("手机"), t("邮编"), t("地址"), t("开户行"), t("账号"), t("说明")},
                      error, sessionEnded);
}

bool readSettings(QVariantMap &row, QString *error, bool *sessionEnded)
{
    // Takes every column the server's function returns, whatever their number.
    return readRow(QStringLiteral(R"(SELECT * FROM "YcUserPeiZhi"(?, ?))"), row, error, sessionEnded);
}

bool writeSettings(int examMinutes, const QString &position, const QString &stage, const QString &category,
                   const QString &nature, const QString &difficulty, QString *error, bool *sessionEnded)
{
    return callWriter(QStringLiteral(R"(SELECT "XiuGaiYcUser2"(?, ?, ?, ?, ?, ?, ?, ?))"),
                      {UserRec.用户号, UserRec.密码, examMinutes, position, stage, category, nature, difficulty},
                      error, sessionEnded);
}

bool confirmsFirstAdministrator(bool *sessionEnded)
{
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb db(VdqMain::CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral(R"(SELECT "YcShouTeQuan"(?, ?))"), {UserRec.用户号, UserRec.密码}, &ok);
    // A failure and a refusal both give false; only sessionEnded tells them apart.
    if (!ok)
        return failed(db, nullptr, sessionEnded);
    return q.next() && q.value(0).toBool();
}

bool readAfterNoAnswer(bool settings, QVariantMap &row, bool *sessionEnded)
{
    if (sessionEnded)
        *sessionEnded = false;
    {
        // Its own scope destroys this connection before the reader below opens a new one. Only the
        // call's success is used, not its value.
        CentralDb db(VdqMain::CnnSql);
        bool ok = db.ok();
        QSqlQuery q;
        if (ok)
            q = db.run(QStringLiteral(R"(SELECT "YcUser_DengDai"(?, ?))"), {UserRec.用户号, UserRec.密码}, &ok);
        if (!ok)
            return failed(db, nullptr, sessionEnded);
    }
    return settings ? readSettings(row, nullptr, sessionEnded) : readDetails(row, nullptr, sessionEnded);
}

bool passwordState(const QString &userNumber, bool *privileged, int *generation, bool *sessionEnded)
{
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb db(VdqMain::CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral(R"(SELECT "可改", "会话代" FROM "GaiMi_ZhuangTai"(?, ?, ?))"),
                   {UserRec.用户号, UserRec.密码, userNumber}, &ok);
    if (!ok)
        return failed(db, nullptr, sessionEnded);
    // No row gives false with sessionEnded left false.
    if (!q.next())
        return false;
    *privileged = q.value(0).toBool();
    *generation = q.value(1).isNull() ? -1 : q.value(1).toInt();
    return true;
}

int claimOutcome(const QString &attempt)
{
    CentralDb db(VdqMain::CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral(R"(SELECT "GaiMi_ChaXun"(?))"), {attempt}, &ok);
    if (!ok || !q.next() || q.value(0).isNull())
        return -1;
    return q.value(0).toInt();
}

} // namespace AccountRemote

namespace AccountCommands {

void editAccount(FrmLogin &launcher)
{
    bool next = false;
    {
        // Each window lives in its own block, so it is destroyed before the next one opens.
        // nextWanted is read even when the window was never shown.
        FrmYcUser1 details(&launcher);
        if (details.loaded())
            launcher.openModal(&details);
        else
            launcher.Form_Activate(); // the refusal may have ended the remote log-in
        next = details.nextWanted();
    }
    if (!next)
        return;
    bool passwordWanted = false;
    {
        FrmYcUser2 settings(&launcher);
        if (settings.loaded())
            launcher.openModal(&settings);
        settings.Form_Unload(); // reloads and mirrors the account, however the window ended
        passwordWanted = settings.passwordWanted();
    }
    // Opened only when the settings window asked for it, whether or not that window was shown.
    if (passwordWanted) {
        FrmYcUserMM password(&launcher);
        launcher.openModal(&password);
    }
}

void showVersion(FrmLogin &launcher)
{
    FrmFar window(&launcher);
    launcher.openModal(&window);
}

} // namespace AccountCommands

void registerAccountCommands()
{
    // The keys are the object names of the launcher's buttons.
    FrmLogin::commands.insert(QStringLiteral("dcBut注册"), &AccountCommands::editAccount);
    FrmLogin::commands.insert(QStringLiteral("dcBut软件更新"), &AccountCommands::showVersion);
}
