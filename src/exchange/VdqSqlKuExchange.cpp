/*
 * Carries the paper administration calls and two reads of the server's paper row to the central
 * database. Each call opens its own connection on VdqMain::CnnSql and runs one statement.
 * SessionCall and ShiJuanZhuangTai pass UserRec.用户号 and the token in UserRec.密码 ahead of their
 * arguments, so the server can check the session itself. When a statement fails, the code first
 * asks VdqUsbUser::SessionEndedOn whether the session ended, and only otherwise reports a plain
 * failure.
 */
#include "VdqSqlKuExchange.h"

#include "core/db/CentralDb.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"

#include <QSqlError>
#include <QSqlQuery>

using VdqMain::UserRec;

namespace VdqSqlKu {

int SessionCall(const char *function, const QVariantList &arguments)
{
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -1;
    QVariantList values{UserRec.用户号, UserRec.密码};
    values += arguments;
    // One placeholder per value, the two session values included: two arguments make four values
    // and the marks "?, ?, ?, ?".
    QString marks = QStringLiteral("?");
    for (int i = 1; i < values.size(); ++i)
        marks += QStringLiteral(", ?");
    bool ok = false;
    QSqlQuery q =
        central.run(QStringLiteral(R"(SELECT "%1"(%2))").arg(QString::fromUtf8(function), marks), values, &ok);
    // A failed statement returns SessionEndedResult only when the connection reports an ended
    // session; any other failure returns -1.
    if (!ok)
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -1;
    // A row-less or null answer counts as failure, not as 0 rows changed.
    if (!q.next() || q.value(0).isNull())
        return -1;
    return q.value(0).toInt();
}

namespace {
QVariant stamp(const QDateTime &dt)
{
    // The time goes to the server as text in this fixed form, not as a date value.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

int DuShiJuanXinYu(const QString &paperId)
{
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -2;
    bool ok = false;
    QSqlQuery q = central.run(QStringLiteral(R"(SELECT "用户号", "信誉度" FROM "试卷库" WHERE "编号" = ? LIMIT 1)"),
                              {paperId}, &ok);
    if (!ok)
        return -2;
    // No row means the server has no such paper (-1). A row with a null 信誉度 counts as failure
    // (-2), so that a missing value never reads as 0.
    if (!q.next())
        return -1;
    if (q.value(1).isNull())
        return -2;
    return q.value(1).toInt();
}

int ShenHeShiJuan(const QString &paperId, const QDateTime &when)
{
    return SessionCall("ShenHe_ShiJuan", {paperId, stamp(when)});
}
int FanXiangShenHe(const QString &paperId, const QDateTime &when)
{
    return SessionCall("FanXiang_ShiJuan", {paperId, stamp(when)});
}
int SheZhiXinYuDu(const QString &paperId, int value, const QDateTime &when)
{
    return SessionCall("SheZhi_XinYuDu", {paperId, value, stamp(when)});
}
int SheZhiXuNiJin(const QString &paperId, int price)
{
    return SessionCall("SheZhi_XuNiJin", {paperId, price});
}
int ShanChuShiJuan(const QString &paperId)
{
    return SessionCall("ShanChu_ShiJuan", {paperId});
}

int ShiJuanZhuangTai(const QString &paperId, PaperState &state)
{
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -1;
    bool ok = false;
    QSqlQuery q = central.run(QStringLiteral(R"(SELECT "信誉度", "虚拟金", "未审题数", "审核员", "审核日期", "排序"
FROM "ShiJuan_ZhuangTai"(?, ?, ?))"),
                              {UserRec.用户号, UserRec.密码, paperId}, &ok);
    if (!ok)
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -1;
    // An empty result is the server saying it has no such paper (0) only when the query reports no
    // error; otherwise it is a failure.
    if (!q.next())
        return q.lastError().isValid() ? -1 : 0;
    state.level = q.value(0).toInt();
    state.price = q.value(1).toInt();
    state.unreviewed = q.value(2).toInt();
    state.reviewer = q.value(3).toString();
    state.reviewed = q.value(4).toDateTime();
    state.order = q.value(5).toInt();
    return 1;
}

} // namespace VdqSqlKu
