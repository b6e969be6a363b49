/*
 * Keeps the one row of 版本表 whose 软件ID is SoftwareId in the local database in step with the
 * in-memory BanBenRec. Each function opens its own LocalDb. It gives false or -1 when the row is
 * missing or a statement fails, and it changes BanBenRec only after its own database step has
 * succeeded. ReadBanBen fills BanBenRec from the row and WriteBanBen writes the record back whole.
 * The others change the use counter or a few columns, first in the row and then in memory.
 */
#include "VdqBanBen.h"
#include "db/LocalDb.h"
#include "TextRules.h"
#include "VdqMain.h"

#include <QSqlRecord>

using VdqMain::BanBenRec;

namespace {
// This is appended to every statement here, so SoftwareId is the last bound value in each argument
// list.
const QString RowCondition = QStringLiteral(" where \"软件ID\" = ?");

// A null value gives def and succeeds; otherwise the conversion itself must succeed, so "12.5"
// gives 12.5 and "abc" gives false.
bool number(const QVariant &v, double def, double &out)
{
    if (DbValue::isNull(v)) {
        out = def;
        return true;
    }
    bool ok = false;
    out = v.toDouble(&ok);
    return ok;
}

bool wholeNumber(const QVariant &v, int def, int &out)
{
    double d = 0;
    // The range is checked on the unrounded value: 2147483647.4 passes and rounds to 2147483647,
    // while 2147483647.5 is refused.
    if (!number(v, def, d) || d < -2147483648.0 || d > 2147483647.0)
        return false;
    // Rounds half to even, so 2.5 gives 2 and 3.5 gives 4.
    out = int(TextRules::roundHalfEven(d));
    return true;
}
}  // namespace

namespace VdqBanBen {

// Returns the new count, 0 when the row is missing, and -1 when a statement fails or the stored
// value is unusable. For example, a stored 41 is written back as 42, copied to BanBenRec and
// returned.
int AddBenJiJiShu()
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select \"本机计数\" from \"版本表\"") + RowCondition, {SoftwareId}, &ok);
    if (!ok)
        return -1;
    if (!q.next())
        return 0;
    const QVariant stored = q.value(0);
    // Releases the select's result before the update runs on the same connection.
    q.finish();
    int count = 0;
    // A null count is refused here instead of taking wholeNumber's default of 0; 2147483647 is
    // refused because the increment would overflow int.
    if (DbValue::isNull(stored) || !wholeNumber(stored, 0, count) || count == 2147483647)
        return -1;
    ++count;
    if (!db.exec(QStringLiteral("update \"版本表\" set \"本机计数\" = ?") + RowCondition, {count, SoftwareId}))
        return -1;
    BanBenRec.本机计数 = count;
    return count;
}

bool ReadBanBen()
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("select * from \"版本表\"") + RowCondition, {SoftwareId}, &ok);
    if (!ok || !q.next())
        return false;
    // A RowReader::Error from any column ends the read with false, and the columns assigned before
    // it stay in BanBenRec.
    const RowReader r(q.record());
    const QDate unset = TextRules::unsetDate();
    BanBenRecord &b = BanBenRec;
    // The key comes from the constant, not from the row.
    b.软件ID = SoftwareId;
    try {
        b.软件名称 = r.text("软件名称");
        b.英文名称 = r.text("英文名称");
        b.版权人 = r.text("版权人");
        b.下载次数 = r.whole("下载次数", 0);
        b.新版号 = r.single("新版号", 1);
        b.新版日期 = r.date("新版日期", unset);
        b.新版说明 = r.text("新版说明");
        b.原版号 = r.single("原版号", 1);
        b.原版日期 = r.date("原版日期", unset);
        b.原版说明 = r.text("原版说明");
        b.SQL数据库 = r.text("SQL数据库");
        b.Sql串地址 = r.text("SQL串地址");
        b.链接域名 = r.text("链接域名");
        b.链接页面 = r.text("链接页面");
        b.升级地址 = r.text("升级地址");
        b.备注 = r.text("备注");
        b.本机分钟 = r.whole("本机分钟", 0);
        b.本机计数 = r.whole("本机计数", 0);
        b.软件显示 = r.text("软件显示");
        b.英文显示 = r.text("英文显示");
        b.初用人 = r.text("初用人", QStringLiteral("单机用户"));
        b.初用日期 = r.date("初用日期", unset);
        b.前次人 = r.text("前次人");
        b.前次日期 = r.date("前次日期", unset);
        b.本次人 = r.text("本次人");
        b.本次日期 = r.date("本次日期", unset);
    } catch (const RowReader::Error &) {
        return false;
    }
    return true;
}

// Writes every field of BanBenRec over the row, leaving BanBenRec itself unchanged; the select
// makes a missing row give false before any update is tried.
bool WriteBanBen()
{
    LocalDb db;
    const BanBenRecord &b = BanBenRec;
    bool ok = false;
    QSqlQuery exists = db.run(QStringLiteral("select 1 from \"版本表\"") + RowCondition, {SoftwareId}, &ok);
    if (!ok || !exists.next())
        return false;
    exists.finish();
    // The 26 values must follow the order of the placeholders; floats go as double and dates
    // through DbValue::date, with SoftwareId last for the where clause.
    return db.exec(
        QStringLiteral("update \"版本表\" set \"软件名称\" = ?, \"英文名称\" = ?, \"版权人\" = ?, \"下载次数\" = ?, "
                       "\"新版号\" = ?, \"新版日期\" = ?, \"新版说明\" = ?, \"原版号\" = ?, \"原版日期\" = ?, "
                       "\"原版说明\" = ?, \"SQL数据库\" = ?, \"SQL串地址\" = ?, \"链接域名\" = ?, \"链接页面\" = ?, "
                       "\"升级地址\" = ?, \"备注\" = ?, \"本机分钟\" = ?, \"本机计数\" = ?, \"软件显示\" = ?, "
                       "\"英文显示\" = ?, \"初用人\" = ?, \"初用日期\" = ?, \"前次人\" = ?, \"前次日期\" = ?, "
                       "\"本次人\" = ?, \"本次日期\" = ?") +
            RowCondition,
        {b.软件名称, b.英文名称, b.版权人, b.下载次数, double(b.新版号), DbValue::date(b.新版日期), b.新版说明,
         double(b.原版号), DbValue::date(b.原版日期), b.原版说明, b.SQL数据库, b.Sql串地址, b.链接域名, b.链接页面,
         b.升级地址, b.备注, b.本机分钟, b.本机计数, b.软件显示, b.英文显示, b.初用人, DbValue::date(b.初用日期),
         b.前次人, DbValue::date(b.前次日期), b.本次人, DbValue::date(b.本次日期), SoftwareId});
}

// Resets this machine's use columns (the three user names, the three dates, minutes and count) and
// 原版说明, first in the row and then in BanBenRec; the dates go back to TextRules::unsetDate.
bool ClearBanBenBenJi()
{
    LocalDb db;
    bool ok = false;
    QSqlQuery exists = db.run(QStringLiteral("select 1 from \"版本表\"") + RowCondition, {SoftwareId}, &ok);
    if (!ok || !exists.next())
        return false;
    exists.finish();
    const QVariant unset = DbValue::date(TextRules::unsetDate());
    if (!db.exec(QStringLiteral("update \"版本表\" set \"原版说明\" = '', \"初用人\" = '', \"前次人\" = '', "
                                "\"本次人\" = '', \"本机分钟\" = 0, \"本机计数\" = 0, \"初用日期\" = ?, "
                                "\"前次日期\" = ?, \"本次日期\" = ?") +
                     RowCondition,
                 {unset, unset, unset, SoftwareId}))
        return false;
    BanBenRec.原版说明.clear();
    BanBenRec.初用人.clear();
    BanBenRec.前次人.clear();
    BanBenRec.本次人.clear();
    BanBenRec.本机分钟 = 0;
    BanBenRec.本机计数 = 0;
    BanBenRec.初用日期 = BanBenRec.前次日期 = BanBenRec.本次日期 = TextRules::unsetDate();
    return true;
}

namespace {
// Writes one text column of the row; false without the row.
bool saveText(const QString &column, const QString &value)
{
    LocalDb db;
    bool ok = false;
    // The column name is spliced into the statement text, so only the fixed names used by the two
    // callers below are passed.
    QSqlQuery q = db.run(QStringLiteral("update \"版本表\" set \"%1\" = ?").arg(column) + RowCondition,
                         {value, SoftwareId}, &ok);
    // There is no separate existence check: a missing row shows as zero affected rows and gives
    // false.
    return ok && q.numRowsAffected() > 0;
}
}  // namespace

// Stores the address in column 原版说明, the same column ClearBanBenBenJi empties; BanBenRec follows
// only when the row was written.
bool SaveZhuanYongFwq(const QString &address)
{
    if (!saveText(QStringLiteral("原版说明"), address))
        return false;
    BanBenRec.原版说明 = address;
    return true;
}

// Stores the title in 软件显示; BanBenRec changes only after a row was written.
bool SaveSoftXianShi(const QString &title)
{
    if (!saveText(QStringLiteral("软件显示"), title))
        return false;
    BanBenRec.软件显示 = title;
    return true;
}

}  // namespace VdqBanBen
