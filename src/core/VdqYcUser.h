#pragma once
#include "CallOutcome.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class CentralDb;
class QAbstractButton;
class QLabel;
class QWidget;

// The remote account: log-in, the account row of the central 用户表 and its local mirror.
//
// A remote account proves itself once, at log-in, with the password the user types; the server answers with
// a session token, which from then on stands in the account's 密码 field of UserRec (and of its local mirror)
// and authenticates every call of the remote features. The password itself is never kept.
namespace VdqUsbUser {

enum class DengLuResult { LoggedIn, Refused, Throttled, Failed, Cancelled };

// A log-in is two calls on the server: the attempt records the guess and answers an attempt token (none while the
// server could not record it: no free place in the account's lane, or the log-in work busy; it then answers the time
// until it opens one), and a later call claims that attempt, which is when the server compares the password; the
// claim answers "not yet", with the time left, until the attempt's place in its lane has come.
enum class Claim { Right, Wrong, ValidityPassed, Throttled, Failed, Cancelled };
struct ClaimResult {
    Claim claim = Claim::Failed;
    QString token;  // the session token (Right)
    QString device; // a remote account's device token for this installation (Right)
};
// Ends a log-in's wait on this side when it answers true (the user cancelled).
using WaitCancelled = std::function<bool()>;
// Runs attempt (which sends the first call and gives its attempt token, empty when none was recorded, and then the
// server's milliseconds until it opens a place; false on a failed call) and claims its token on db, waiting on this
// side as long as the server says while it records nothing or answers "not yet" (a LogInCountdown shows that time).
// Meanwhile the window's events are processed: with cancelled given, all of them (a LogInWait lets only the window's
// ways out through), else none of the user's input. Throttled: the server's time is further off than the client
// waits (about 2.5 minutes in all). Cancelled: cancelled answered true.
ClaimResult ClaimLogIn(CentralDb &db, const std::function<bool(QString *attemptToken, int *waitMs)> &attempt,
                       const WaitCancelled &cancelled = {});
// The same with the attempt a statement that answers the attempt token (Null when none was recorded) and the
// milliseconds to wait then.
ClaimResult ClaimLogIn(CentralDb &db, const QString &attemptStatement, const QVariantList &values,
                       const WaitCancelled &cancelled = {});
// "登录尝试过于频繁，请稍后再试。"
QString ThrottledText();

// While a window's log-in waits for its turn (ClaimLogIn), the window stays painted and shows the hourglass its
// handler set, and the user can end the wait: mouse and key input reaches only the given cancel buttons, Esc and the
// window's close box, which do what they always do (the window closes), and the wait ends once the window is hidden
// or a cancel button was clicked. Input meant for anything else in the window is dropped, so nothing starts twice;
// another window (the message box that reports a call that failed during the wait) takes its input as always.
class LogInWait : public QObject {
public:
    LogInWait(QWidget *window, const QList<QAbstractButton *> &cancelButtons);
    ~LogInWait() override;
    WaitCancelled cancelled() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window;
    QList<QPointer<QAbstractButton>> buttons;
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

// While a log-in waits for its turn longer than a second, the window's label counts the server's time down
// ("登录尝试较多，请等待 N 秒……"); it is hidden again when the wait ends. One at a time (the windows are modal).
class LogInCountdown {
public:
    explicit LogInCountdown(QLabel *label);
    ~LogInCountdown();
    LogInCountdown(const LogInCountdown &) = delete;
    LogInCountdown &operator=(const LogInCountdown &) = delete;
};
QString CountdownText(int seconds);

// A device token that an earlier log-in of the account gave this installation (null when none): a log-in that shows
// it has a lane of its own on the server, apart from anybody else's guesses on the account. Kept in the file
// "xelorin.device" of the data folder, one line per account.
QString DeviceToken(const QString &userNumber);
void KeepDeviceToken(const QString &userNumber, const QString &token);
// The key under which an examinee's device token is kept in the same file (no user number looks like it).
QString ExamineeDeviceKey(const QString &category, const QString &examinee);

// Logs the account in on CnnSql: checks user number and typed password on the server, fills UserRec as
// ReadYcUser does, mirrors it with SaveYcUserToLocal, reloads the local settings and default paper and sets
// YcDengLu, and keeps the device token the server gave this installation. Refused (wrong number or password),
// Throttled (the account's attempts kept it from being tried in time: ThrottledText), Failed (no connection, a row
// that does not convert) and Cancelled (the user ended the wait) leave UserRec, PaperRec and YcDengLu as they were.
DengLuResult DengLuYcUser(const QString &userNumber, const QString &typedPassword, const WaitCancelled &cancelled = {});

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
// The result of such an operation whose wait the user ended.
inline constexpr int CancelledResult = -5;

// What a remote action does when the server answered SessionEndedState: tells the user that the log-in has run
// out and ends the remote log-in (EndRemoteLogIn below). The action changes nothing else: no local counter, no
// further call.
void SessionEnded(QWidget *parent);
// Ends the remote log-in on this computer: YcDengLu becomes false (the launcher shows "( 本地 )" at its next
// refresh), the dead token leaves UserRec.密码 and the local mirror row, and the level falls back to at most 6,
// as the local user load keeps it without a remote log-in. The local study settings and paper stay.
void EndRemoteLogIn();
// After a call without an answer, when the server could not be asked what it holds either (why, as
// CallOutcome::whyNotAsked tells it): says that the outcome of `doing` is not known, with the check the user can
// make; an ended session also ends the remote log-in.
void TellNotAsked(QWidget *parent, const QString &doing, CallOutcome::NotAsked why, const QString &check);

// Same as ReadYcUser on an open connection with an explicit token.
bool ReadYcUserOn(CentralDb &db, const QString &userNumber, const QString &token);
} // namespace VdqUsbUser
