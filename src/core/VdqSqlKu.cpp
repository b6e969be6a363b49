/*
 * Connects to the central database and reads its version and clock into VdqMain's globals.
 * DuYuanChengBanBen does the read; LianJieYuanCheng tries the current connection string, then the
 * backup, and switches to the backup for the rest of the run. Other helpers classify central
 * failures by SQLSTATE and build the messages the user sees.
 */
#include "VdqSqlKu.h"

#include "db/CentralDb.h"
#include "TextRules.h"
#include "VdqMain.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QApplication>

namespace VdqSqlKu {

namespace {
const QString kSecondSentence =
    QStringLiteral("如在局域网内部，可安装【微软局域网及互联网数据补丁SQLNCLI.MSI】后再试！");
}

QString BothStringsFailedMessage()
{
    return QStringLiteral("两个【远程数据库连接串】都无法使用? 远程服务器无法应答！ ") + QStringLiteral("\r\n\r\n") +
           kSecondSentence;
}

QString BackupStringFailedMessage()
{
    return QStringLiteral("备用【远程数据库连接串】也无法使用? 远程服务器无法应答！") + QStringLiteral("\r\n\r\n") +
           kSecondSentence;
}

bool DuYuanChengBanBen(const QString &connectionString)
{
    using namespace VdqMain;
    CentralDb db(connectionString);
    // A connection that failed to open skips the query but still resets the globals below.
    bool ok = db.ok();
    if (ok) {
        QSqlQuery q =
            db.run(QStringLiteral(R"(SELECT "verVb6", "verSql", "SqlNow" FROM "ReadVb6SqlVersion"())"), {}, &ok);
        ok = ok && q.next();
        if (ok) {
            bool a = false, b = false;
            const float app = q.value(0).toFloat(&a);
            const float sql = q.value(1).toFloat(&b);
            const QDateTime now = q.value(2).toDateTime();
            // All three values must be valid; one bad value rejects the whole row.
            ok = a && b && now.isValid();
            if (ok) {
                SqlVerApp = app;
                SqlVerSql = sql;
                SqlNow = now;
            }
        }
    }
    // On any failure the versions become 0 and the server time becomes the unset date at midnight,
    // so stale values never survive.
    if (!ok) {
        SqlVerApp = 0;
        SqlVerSql = 0;
        SqlNow = QDateTime(TextRules::unsetDate(), QTime(0, 0));
    }
    return ok;
}

bool CeShiLianJieChuan(const QString &connectionString)
{
    return DuYuanChengBanBen(connectionString);
}

bool CentralUnreachable(const CentralDb &db)
{
    // SQLSTATE class 08 is a connection exception; a connection that never opened counts the same.
    return !db.ok() || db.sqlState().startsWith(QLatin1String("08"));
}

bool LastCallUnanswered()
{
    const QString state = CentralDb::lastCallState();
    // 57014 marks a statement cancelled before it finished, reported in CentralFailureText as a
    // timeout.
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57014");
}

QString CentralFailureText(const CentralDb &db)
{
    const QString state = db.sqlState();
    QString what;
    if (CentralUnreachable(db))
        what = QStringLiteral("无法连接远程数据库服务器：可能网络出现问题，或服务器没有启动、忙碌无应答。");
    else if (state == QLatin1String("57014"))
        what = QStringLiteral("远程数据库服务器没有在规定的时间内完成操作，请稍后再试。");
    else if (state.startsWith(QLatin1String("28")))
        what = QStringLiteral("远程数据库服务器拒绝了登录。");
    else
        what = QStringLiteral("远程数据库服务器拒绝或未能完成此操作。");
    const QString detail = db.errorText().trimmed();
    return detail.isEmpty() ? what : what + QStringLiteral("\r\n\r\n详细信息：") + detail;
}

bool LianJieYuanCheng()
{
    using namespace VdqMain;
    if (DuYuanChengBanBen(CnnSql))
        return true;
    // Only a distinct backup string is tried; an identical one would only repeat the failed
    // attempt.
    if (CnnSql2 != CnnSql) {
        // The switch lasts for the rest of the run, also when the backup fails too.
        CnnSql = CnnSql2;
        if (DuYuanChengBanBen(CnnSql))
            return true;
        Services::prompter().inform(QApplication::activeWindow(), BothStringsFailedMessage());
        return false;
    }
    // Reached when the string in use already equals the backup.
    Services::prompter().inform(QApplication::activeWindow(), BackupStringFailedMessage());
    return false;
}

} // namespace VdqSqlKu
