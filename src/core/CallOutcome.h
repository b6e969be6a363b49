#pragma once
#include <QString>

// What a window says after a central call that may have changed the server and got no answer
// (VdqSqlKu::LastCallUnanswered): it asks the server what it holds first and says what the server holds, done (the
// command's own success text) or not done; only while the server cannot be asked does it say that the outcome is not
// known, and how the user checks it. The wording of those messages, the same in every window.
namespace CallOutcome {

// Why the server could not be asked: it did not answer either (or could not be reached), the question failed, or the
// remote log-in has ended.
enum class NotAsked { Unreachable, Failed, SessionEnded };
// The reason of a question that failed, by this thread's last call (sessionEnded: the question found it ended).
NotAsked whyNotAsked(bool sessionEnded = false);

// "<doing>时没有收到服务器的回答。向服务器查询的结果是：<held>"
QString toldText(const QString &doing, const QString &held);
// That the outcome is not known, why, and the check (which follows "请在网络恢复后，", "请稍后" or
// "请重新登录远程用户后，": "点击【刷新】：…"); for an ended log-in the ended-session text comes first.
QString notAskedText(const QString &doing, NotAsked why, const QString &check);

} // namespace CallOutcome
