#pragma once
#include <QString>
#include <QVariantList>

#include <functional>

class CentralDb;
class QWidget;

// The remote account: log-in, the account row of the central 用户表 and its local mirror.
//
// A remote account proves itself once, at log-in, with the password the user types; the server answers with
// a session token, which from then on stands in the account's 密码 field of UserRec (and of its local mirror)
// and authenticates every call of the remote features. The password itself is never kept.
namespace VdqUsbUser {

enum class DengLuResult { LoggedIn, Refused, Throttled, Failed };

// A log-in is two calls on the server: the attempt records the guess and answers an attempt token (none while too
// many attempts of the same account wait), and a later call claims that attempt, which is when the server compares
// the password; the claim answers "not yet" until the delay after earlier failures has passed.
enum class Claim { Right, Wrong, ValidityPassed, Throttled, Failed };
struct ClaimResult {
    Claim claim = Claim::Failed;
    QString token; // the session token (Right)
};
// Runs attempt (which sends the first call and gives its attempt token, empty when none was recorded; false on a
// failed call) and claims its token on db, waiting on this side while the server says "not yet" (at most about 8 s
// in all, with the window's events painted meanwhile, no input taken). Throttled: no attempt could be recorded or
// claimed within that time.
ClaimResult ClaimLogIn(CentralDb &db, const std::function<bool(QString *attemptToken)> &attempt);
// The same with the attempt a statement whose one value is the attempt token (Null when none was recorded).
ClaimResult ClaimLogIn(CentralDb &db, const QString &attemptStatement, const QVariantList &values);
// "登录尝试过于频繁，请稍后再试。"
QString ThrottledText();

// Logs the account in on CnnSql: checks user number and typed password on the server, fills UserRec as
// ReadYcUser does, mirrors it with SaveYcUserToLocal, reloads the local settings and default paper and sets
// YcDengLu. Refused (wrong number or password), Throttled (too many attempts on the account kept it from being
// tried in time: ThrottledText) and Failed (no connection, a row that does not convert) leave UserRec, PaperRec
// and YcDengLu as they were.
DengLuResult DengLuYcUser(const QString &userNumber, const QString &typedPassword);

// Loads the account row of the user number into UserRec (all account fields but 密码, which keeps the session
// token); authenticated with the current session. True when the row was found and every field converted.
bool ReadYcUser(const QString &userNumber);
// Writes UserRec.用户号, 密码, 信誉度, 位关联 and 过期日期 into the local 用户表 row of the user number, adding
// the row when it is missing; one transaction.
bool SaveYcUserToLocal(const QString &userNumber);

// The SQLSTATE with which the server answers a call whose user number and token form no live session any more
// (the session ran out after 12 hours, or later log-ins elsewhere ended it); a refusal of rights is not this.
inline constexpr char SessionEndedState[] = "XS001";
QString SessionEndedText(); // "远程用户的登录已失效，请重新登录。"
// True when the last statement on db failed because the session has ended.
bool SessionEndedOn(const CentralDb &db);
// The result of an operation that counts or answers with a small code (the transfer procedures, the
// administration of remote papers) when the session has ended.
inline constexpr int SessionEndedResult = -3;
// The result of such an operation that was a log-in attempt and could not be tried in time (ThrottledText).
inline constexpr int ThrottledResult = -4;

// What a remote action does when the server answered SessionEndedState: tells the user that the log-in has run
// out and ends the remote log-in (EndRemoteLogIn below). The action changes nothing else: no local counter, no
// further call.
void SessionEnded(QWidget *parent);
// Ends the remote log-in on this computer: YcDengLu becomes false (the launcher shows "( 本地 )" at its next
// refresh), the dead token leaves UserRec.密码 and the local mirror row, and the level falls back to at most 6,
// as the local user load keeps it without a remote log-in. The local study settings and paper stay.
void EndRemoteLogIn();

// Same as ReadYcUser on an open connection with an explicit token.
bool ReadYcUserOn(CentralDb &db, const QString &userNumber, const QString &token);
} // namespace VdqUsbUser
