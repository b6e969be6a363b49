/*
 * Builds the messages a window shows after a central call got no answer. whyNotAsked picks the
 * reason from the session flag first and then from this thread's last call; notAskedText words
 * that reason. Every text opens with lost(), which names the action.
 */
#include "CallOutcome.h"

#include "VdqSqlKu.h"
#include "VdqYcUser.h"

namespace CallOutcome {

namespace {
QString lost(const QString &doing)
{
    return doing + QStringLiteral("时没有收到服务器的回答。");
}
} // namespace

NotAsked whyNotAsked(bool sessionEnded)
{
    if (sessionEnded)
        return NotAsked::SessionEnded;
    return VdqSqlKu::LastCallUnanswered() ? NotAsked::Unreachable : NotAsked::Failed;
}

QString toldText(const QString &doing, const QString &held)
{
    return lost(doing) + QStringLiteral("向服务器查询的结果是：") + held;
}

QString notAskedText(const QString &doing, NotAsked why, const QString &check)
{
    switch (why) {
    case NotAsked::SessionEnded:
        return VdqUsbUser::SessionEndedText() + QStringLiteral("\r\n\r\n") + lost(doing) +
               QStringLiteral("远程登录已经失效，无法向服务器查询此操作是否已经完成。\r\n\r\n请重新登录远程用户后，") +
               check;
    case NotAsked::Unreachable:
        return lost(doing) +
               QStringLiteral("现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n请在网络恢复后，") + check;
    // Failed falls through to the final return, as any other value would.
    case NotAsked::Failed: break;
    }
    return lost(doing) + QStringLiteral("向服务器查询时也出现了错误，所以不能确定此操作是否已经完成。\r\n\r\n请稍后") +
           check;
}

} // namespace CallOutcome
