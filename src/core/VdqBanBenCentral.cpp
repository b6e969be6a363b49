// The two copies of the version record between the central and the local database.
#include "db/CentralDb.h"
#include "db/LocalDb.h"
#include "VdqBanBen.h"
#include "VdqMain.h"
#include "VdqYcUser.h"

#include <QSqlRecord>

using VdqMain::BanBenRec;

namespace VdqBanBen {

namespace {
// The 13 shared values of the central row, read and checked as a whole before anything is written.
struct SharedValues {
    QString 软件名称, 英文名称, 版权人;
    int 下载次数 = 0;
    // Passed on as double when written to the local row.
    float 新版号 = 0;
    QDate 新版日期;
    QString 新版说明, SQL数据库, SQL串地址, 链接域名, 链接页面, 升级地址, 备注;
};

// A null column fails the whole download, while an empty text is accepted.
bool readText(const QSqlRecord &r, const char *column, QString &out)
{
    const QVariant v = r.value(QString::fromUtf8(column));
    if (v.isNull())
        return false;
    out = v.toString();
    return true;
}

// These columns are held as bytes centrally and turned into text with CentralBytes::toText, the
// reverse of the fromText used on upload.
bool readScrambled(const QSqlRecord &r, const char *column, QString &out)
{
    const QVariant v = r.value(QString::fromUtf8(column));
    if (v.isNull())
        return false;
    out = CentralBytes::toText(v.toByteArray());
    return true;
}

// True only when the row exists and all 13 values are present and convertible. On false, s may be
// partly filled, which is why callers write nothing then.
bool readCentral(CentralDb &db, SharedValues &s)
{
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(SELECT "软件名称", "英文名称", "版权人", "下载次数", "新版号", "新版日期",
"新版说明", "SQL数据库", "SQL串地址", "链接域名", "链接页面", "升级地址", "备注" FROM "版本表" WHERE "软件ID" = ?)"),
                         {SoftwareId}, &ok);
    if (!ok || !q.next())
        return false;
    const QSqlRecord r = q.record();
    const QVariant count = r.value(QStringLiteral("下载次数"));
    const QVariant version = r.value(QStringLiteral("新版号"));
    const QVariant date = r.value(QStringLiteral("新版日期"));
    // The count, version and date must each be present before any conversion is tried.
    if (count.isNull() || version.isNull() || date.isNull())
        return false;
    bool a = false, b = false;
    const qlonglong c = count.toLongLong(&a);
    s.新版号 = version.toFloat(&b);
    s.新版日期 = date.toDate();
    // The count is read as 64-bit, so a value such as 3000000000 is refused instead of wrapping
    // when narrowed to int.
    if (!a || !b || c < INT_MIN || c > INT_MAX || !s.新版日期.isValid())
        return false;
    s.下载次数 = int(c);
    // The && chain stops at the first null column.
    return readText(r, "软件名称", s.软件名称) && readText(r, "英文名称", s.英文名称) &&
           readText(r, "版权人", s.版权人) && readScrambled(r, "新版说明", s.新版说明) &&
           readScrambled(r, "SQL数据库", s.SQL数据库) && readScrambled(r, "SQL串地址", s.SQL串地址) &&
           readText(r, "链接域名", s.链接域名) && readText(r, "链接页面", s.链接页面) &&
           readText(r, "升级地址", s.升级地址) && readText(r, "备注", s.备注);
}
} // namespace

// Copies the 13 shared values from the central row into the local row and BanBenRec; this
// machine's own columns are left as they are. Both connections must be open, the local row must
// exist and the central row must read fully before the local transaction begins.
bool XiaZaiBanBen()
{
    CentralDb central(VdqMain::CnnSql);
    LocalDb local;
    if (!central.ok() || !local.ok())
        return false;
    bool ok = false;
    QSqlQuery exists = local.run(QStringLiteral(R"(select 1 from "版本表" where "软件ID" = ?)"), {SoftwareId}, &ok);
    if (!ok || !exists.next())
        return false;
    exists.finish();
    SharedValues s;
    if (!readCentral(central, s))
        return false;

    if (!local.begin())
        return false;
    QSqlQuery u =
        local.run(QStringLiteral(
                      R"(update "版本表" set "软件名称" = ?, "英文名称" = ?, "版权人" = ?, "下载次数" = ?, "新版号" = ?,
"新版日期" = ?, "新版说明" = ?, "SQL数据库" = ?, "SQL串地址" = ?, "链接域名" = ?, "链接页面" = ?, "升级地址" = ?,
"备注" = ? where "软件ID" = ?)"),
                  {s.软件名称, s.英文名称, s.版权人, s.下载次数, double(s.新版号), DbValue::date(s.新版日期),
                   s.新版说明, s.SQL数据库, s.SQL串地址, s.链接域名, s.链接页面, s.升级地址, s.备注, SoftwareId},
                  &ok);
    // Exactly one row must change and the commit must succeed; otherwise the transaction is rolled
    // back and BanBenRec keeps its old values.
    if (!ok || u.numRowsAffected() != 1 || !local.commit()) {
        local.rollback();
        return false;
    }

    // Runs only after the commit, so memory never shows values the database did not keep.
    BanBenRec.软件名称 = s.软件名称;
    BanBenRec.英文名称 = s.英文名称;
    BanBenRec.版权人 = s.版权人;
    BanBenRec.下载次数 = s.下载次数;
    BanBenRec.新版号 = s.新版号;
    BanBenRec.新版日期 = s.新版日期;
    BanBenRec.新版说明 = s.新版说明;
    BanBenRec.SQL数据库 = s.SQL数据库;
    BanBenRec.Sql串地址 = s.SQL串地址;
    BanBenRec.链接域名 = s.链接域名;
    BanBenRec.链接页面 = s.链接页面;
    BanBenRec.升级地址 = s.升级地址;
    BanBenRec.备注 = s.备注;
    return true;
}

namespace {
// The four values of the local row that the upload sends: 新版说明, SQL数据库, SQL串地址, 备注.
bool uploadedValues(QStringList &values)
{
    // Reads the local database rather than BanBenRec, so only saved values are uploaded; a null
    // column becomes an empty text.
    LocalDb local;
    if (!local.ok())
        return false;
    bool ok = false;
    QSqlQuery q = local.run(
        QStringLiteral(R"(select "新版说明", "SQL数据库", "SQL串地址", "备注" from "版本表" where "软件ID" = ?)"),
        {SoftwareId}, &ok);
    if (!ok || !q.next())
        return false;
    values = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return true;
}
} // namespace

// True only when the central function answers 1; a failed call, no row or any other answer gives
// false.
bool ShangChuanBanBen()
{
    QStringList v;
    if (!uploadedValues(v))
        return false;
    // The server accepts the upload only from the logged-in first privileged user at level 9: the session of
    // the current user authenticates the call.
    CentralDb central(VdqMain::CnnSql);
    bool ok = false;
    // Order: user number, password, three values through CentralBytes::fromText, then 备注 as plain
    // text, matching how readCentral reads them back.
    QSqlQuery r = central.run(QStringLiteral(R"(SELECT "ShangChuan_BanBen"(?, ?, ?, ?, ?, ?))"),
                              {VdqMain::UserRec.用户号, VdqMain::UserRec.密码, CentralBytes::fromText(v[0]),
                               CentralBytes::fromText(v[1]), CentralBytes::fromText(v[2]), v[3]},
                              &ok);
    return ok && r.next() && r.value(0).toInt() == 1;
}

int ShangChuanBanBenZhuangTai()
{
    QStringList v;
    if (!uploadedValues(v))
        return -1;
    // The reference is the same four local values the upload sent.
    CentralDb central(VdqMain::CnnSql);
    bool ok = central.ok();
    QSqlQuery q;
    if (ok)
        q = central.run(QStringLiteral(R"(SELECT "BanBen_DengDai"(?, ?))"),
                        {VdqMain::UserRec.用户号, VdqMain::UserRec.密码}, &ok);
    // A failure is split in two: SessionEndedOn gives SessionEndedResult, and anything else gives
    // -1.
    if (!ok)
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -1;
    // No answer or a false answer gives -1 without reading the version row.
    if (!q.next() || !q.value(0).toBool())
        return -1;
    q = central.run(
        QStringLiteral(R"(SELECT "新版说明", "SQL数据库", "SQL串地址", "备注" FROM "版本表" WHERE "软件ID" = ?)"),
        {SoftwareId}, &ok);
    if (!ok)
        return -1;
    // A missing central row counts as not holding the values.
    if (!q.next())
        return 0;
    // The three byte columns are turned back into text before comparing, so each value must come
    // back exactly as the local text.
    const bool held = CentralBytes::toText(q.value(0).toByteArray()) == v[0] &&
                      CentralBytes::toText(q.value(1).toByteArray()) == v[1] &&
                      CentralBytes::toText(q.value(2).toByteArray()) == v[2] && q.value(3).toString() == v[3];
    return held ? 1 : 0;
}

} // namespace VdqBanBen
