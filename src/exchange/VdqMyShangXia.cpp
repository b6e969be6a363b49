#include "VdqMyShangXia.h"

#include "core/db/CentralDb.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"
#include "core/VdqYcUser.h"
#include "VdqSqlKuExchange.h"

#include <QSqlQuery>

using VdqMain::UserRec;

namespace VdqMyShangXia {

namespace {
QString col(const char *name)
{
    return QString::fromUtf8(name);
}

// A local value read for sending: Null (or an empty text, which SQLite may hold in any column) fails.
struct Reader {
    QSqlRecord r;
    bool good = true;
    QVariant raw(const char *c)
    {
        const QVariant v = r.value(col(c));
        if (DbValue::isNull(v))
            good = false;
        return v;
    }
    QString text(const char *c)
    {
        const QVariant v = r.value(col(c));
        if (v.isNull()) // an empty text is a value here
            good = false;
        return v.toString();
    }
    qint64 whole(const char *c, qint64 lo = INT_MIN, qint64 hi = INT_MAX)
    {
        const QVariant v = raw(c);
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok || n < lo || n > hi) {
            good = false;
            return 0;
        }
        return n;
    }
};

// A local question value as the server's function takes it: Null stays Null, dates as "yyyy-MM-dd HH:mm:ss".
QVariant number(const QVariant &v, bool *ok)
{
    if (DbValue::isNull(v))
        return QVariant();
    bool good = false;
    const qlonglong n = v.toLongLong(&good);
    if (!good || n < INT_MIN || n > INT_MAX)
        *ok = false;
    return QVariant(n);
}
QVariant real(const QVariant &v, bool *ok)
{
    if (DbValue::isNull(v))
        return QVariant();
    bool good = false;
    const double d = v.toDouble(&good);
    if (!good)
        *ok = false;
    return QVariant(d);
}
QVariant stamp(const QVariant &v, bool *ok)
{
    if (DbValue::isNull(v))
        return QVariant();
    const QDateTime dt = DbValue::toDateTime(v, QDateTime());
    if (!dt.isValid())
        *ok = false;
    return DbValue::dateTime(dt);
}
QVariant bytes(const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    return QVariant(v.toByteArray());
}
QVariant text(const QVariant &v)
{
    return v.isNull() ? QVariant() : QVariant(v.toString());
}
// The longest values the server's upload functions take, in characters (their xelorin_too_long checks).
struct Limit {
    const char *column;
    int chars;
};
constexpr Limit PaperLimits[] = {{"编号", 20}, {"名称", 50},   {"用户号", 8}, {"父关联", 20},
                                 {"位置", 20}, {"阶段", 20},   {"类别", 20},  {"性质", 20},
                                 {"难度", 20}, {"备注", 2000}, {"位关联", 20}};
constexpr Limit QuestionLimits[] = {
    {"发表号", 40},    {"用户号", 8},     {"问题", 262144}, {"选A", 65536},   {"选B", 65536},   {"选C", 65536},
    {"选D", 65536},    {"选E", 65536},    {"答案", 255},    {"解答", 262144}, {"问TXT", 250},   {"位置", 50},
    {"阶段", 50},      {"类别", 50},      {"性质", 50},     {"难度", 50},     {"试卷号", 20},   {"近关联", 20},
    {"图片", 24},      {"图片2", 24}};

// The first value of the row longer than its limit: the message naming `what` and the field; empty when all fit.
QString firstTooLong(const QSqlRecord &r, const QString &what, const Limit *limits, int count)
{
    for (int i = 0; i < count; ++i) {
        const QVariant v = r.value(col(limits[i].column));
        const qsizetype n = v.isNull() ? 0 : v.toString().toUcs4().size();
        if (n > limits[i].chars)
            return what + QStringLiteral("的【") + col(limits[i].column) +
                   QStringLiteral("】超出了服务器允许的长度（最多 %1 个字符，现有 %2 个），无法上传此试卷集。\r\n\r\n"
                                  "请先修改后再上传。")
                       .arg(limits[i].chars)
                       .arg(n);
    }
    return QString();
}
} // namespace

QString UploadTooLarge(const QString &paperId, const QString &onlyQuestion)
{
    LocalDb local;
    bool ok = false;
    QSqlQuery q = local.run(QStringLiteral(R"(select * from "试卷库" where "编号" = ?)"), {paperId}, &ok);
    if (ok && onlyQuestion.isEmpty() && q.next()) {
        const QString found = firstTooLong(q.record(), QStringLiteral("试卷《") + paperId + QStringLiteral("》"),
                                           PaperLimits, int(std::size(PaperLimits)));
        if (!found.isEmpty())
            return found;
    }
    // The checked columns and the pictures' sizes, not the pictures themselves.
    QStringList columns;
    for (const Limit &l : QuestionLimits)
        columns << QLatin1Char('"') + col(l.column) + QLatin1Char('"');
    columns << QStringLiteral(R"(length("位图"))") << QStringLiteral(R"(length("位图2"))");
    const QString select = QStringLiteral(R"(select %1 from "总题库" where )").arg(columns.join(u", "));
    q = onlyQuestion.isEmpty()
            ? local.run(select + QStringLiteral(R"("试卷号" = ? order by "排序", "发表号")"), {paperId}, &ok)
            : local.run(select + QStringLiteral(R"("发表号" = ?)"), {onlyQuestion}, &ok);
    const int pictureSizes = int(std::size(QuestionLimits));
    while (ok && q.next()) {
        const QSqlRecord r = q.record();
        const QString what = QStringLiteral("试题《") + r.value(col("发表号")).toString() + QStringLiteral("》");
        const QString found = firstTooLong(r, what, QuestionLimits, int(std::size(QuestionLimits)));
        if (!found.isEmpty())
            return found;
        for (int slot = 1; slot <= 2; ++slot) {
            const qint64 size = q.value(pictureSizes + slot - 1).toLongLong();
            if (size > VdqModImage::MaxPictureBytes)
                return what + QStringLiteral("的第 %1 幅图片有 %2K，大于服务器允许的300K，无法上传此试卷集。\r\n\r\n")
                                  .arg(slot)
                                  .arg((size + 1023) / 1024) +
                       VdqModImage::PictureSizeAdvice();
        }
    }
    return QString();
}

const QStringList &QuestionColumns()
{
    static const QStringList columns = {
        col("用户号"), col("表情号"), col("信誉度"),   col("发表日期"), col("修改日期"), col("位置"),   col("阶段"),
        col("类别"),   col("性质"),   col("难度"),     col("排序"),     col("发表号"),   col("试卷号"), col("近关联"),
        col("问题"),   col("问TXT"),  col("图片"),     col("位图"),     col("选A"),      col("选B"),    col("选C"),
        col("选D"),    col("选E"),    col("答案"),     col("图片2"),    col("位图2"),    col("解答"),   col("答题秒数"),
        col("修改数"), col("答题数"), col("答对数"),   col("得分数"),   col("上传数"),   col("下载数"), col("评价数"),
        col("评价分"), col("报错人"), col("报错信息"), col("审核员"),   col("审核日期"), col("评金员"), col("虚拟金")};
    return columns;
}

int ShangChuanShiJuan(const QString &paperId)
{
    QVariantList values{UserRec.用户号, UserRec.密码};
    LocalDb local;
    {
        if (!local.ok() || !local.begin())
            return -2;
        bool ok = false;
        QSqlQuery q = local.run(QStringLiteral(R"(select "编号", "名称", "用户号", "父关联", "位置", "阶段", "类别",
"性质", "难度", "位关联", "备注", "总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数", "解答题数",
"未审题数", "图片题数", "修改否", "信誉度", "虚拟金", "上传数", "下载数" from "试卷库" where "编号" = ?)"),
                                {paperId}, &ok);
        if (!ok || !q.next())
            return -2;
        Reader r{q.record()};
        // The binding order of the procedure: 备注 before 位关联.
        for (const char *c :
             {"编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质", "难度", "备注", "位关联"})
            values << r.text(c);
        for (const char *c :
             {"总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数", "解答题数", "未审题数", "图片题数"})
            values << r.whole(c);
        values << (r.whole("修改否") != 0);
        values << r.whole("信誉度", 0, 255);
        values << r.whole("虚拟金", 0, 255);
        const qint64 uploads = r.whole("上传数") + 1;
        const qint64 downloads = r.whole("下载数");
        q.finish();
        if (!r.good || uploads > INT_MAX) {
            local.rollback();
            return -2;
        }
        values << uploads << downloads;
        // The local count is raised before the server is contacted, whatever the server answers; only an ended
        // session takes it back.
        if (!local.exec(QStringLiteral(R"(update "试卷库" set "上传数" = ? where "编号" = ?)"), {uploads, paperId})) {
            local.rollback();
            return -2;
        }
    }
    int result = -2;
    bool ended = false;
    {
        CentralDb central(VdqMain::CnnSql);
        QString marks = QStringLiteral("?");
        for (int i = 1; i < values.size(); ++i)
            marks += QStringLiteral(", ?");
        bool ok = central.ok();
        QSqlQuery q;
        if (ok)
            q = central.run(QStringLiteral(R"(SELECT "ShangChuan_ShiJuan"(%1))").arg(marks), values, &ok);
        ended = !ok && VdqUsbUser::SessionEndedOn(central);
        if (!ok && central.sqlState() == QLatin1String("22001"))
            result = TooLongResult;
        bool isInt = false;
        if (ok && q.next()) {
            const int answer = q.value(0).toInt(&isInt);
            if (isInt)
                result = answer;
        }
    }
    if (ended) {
        local.rollback();
        return VdqUsbUser::SessionEndedResult;
    }
    return local.commit() ? result : -2;
}

bool XiaZaiShiJuan(const QString &paperId, int xzCs, QSqlRecord &row, bool *sessionEnded, int charge)
{
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return false;
    bool ok = false;
    const QVariant named = charge < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(charge);
    QSqlQuery q = central.run(QStringLiteral(R"(SELECT * FROM "XiaZai_ShiJuan"(?, ?, ?, ?, ?))"),
                              {UserRec.用户号, UserRec.密码, paperId, xzCs, named}, &ok);
    if (!ok && sessionEnded)
        *sessionEnded = VdqUsbUser::SessionEndedOn(central);
    if (!ok || !q.next())
        return false;
    row = q.record();
    return true;
}

int XiaZaiKouJian(const QString &paperId)
{
    return VdqSqlKu::SessionCall("XiaZai_KouJian", {paperId});
}

int TongJiShiJuan(const QString &paperId)
{
    return VdqSqlKu::SessionCall("TongJi_ShiJuan", {paperId});
}

int ShangChuanShiTi(const QString &questionId, int &pictures)
{
    pictures = 0;
    QSqlRecord r;
    {
        LocalDb local;
        if (!local.ok())
            return -2;
        bool ok = false;
        QSqlQuery q = local.run(QStringLiteral(R"(select "用户号", "表情号", "信誉度", "发表日期", "修改日期", "位置",
"阶段", "类别", "性质", "难度", "试卷号", "排序", "发表号", "近关联", "问题", "问TXT", "图片", "位图", "选A", "选B",
"选C", "选D", "选E", "答案", "图片2", "位图2", "解答", "答题秒数", "修改数", "答题数", "答对数", "得分数", "上传数",
"下载数" from "总题库" where "发表号" = ? limit 1)"),
                                {questionId}, &ok);
        if (!ok)
            return -2;
        if (!q.next())
            return -1;
        r = q.record();
    }
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -2;
    auto v = [&r](const char *c) { return r.value(col(c)); };
    bool ok = true;
    const QVariantList values{UserRec.用户号,
                              UserRec.密码,
                              questionId,
                              text(v("用户号")),
                              number(v("表情号"), &ok),
                              number(v("信誉度"), &ok),
                              stamp(v("发表日期"), &ok),
                              stamp(v("修改日期"), &ok),
                              text(v("位置")),
                              text(v("阶段")),
                              text(v("类别")),
                              text(v("性质")),
                              text(v("难度")),
                              text(v("试卷号")),
                              number(v("排序"), &ok),
                              text(v("近关联")),
                              text(v("问题")),
                              text(v("问TXT")),
                              text(v("图片")),
                              bytes(v("位图")),
                              text(v("选A")),
                              text(v("选B")),
                              text(v("选C")),
                              text(v("选D")),
                              text(v("选E")),
                              text(v("答案")),
                              text(v("图片2")),
                              bytes(v("位图2")),
                              text(v("解答")),
                              number(v("答题秒数"), &ok),
                              number(v("修改数"), &ok),
                              real(v("得分数"), &ok)};
    if (TextRules::greaterThanBlank(v("图片").toString()))
        pictures = 1;
    if (TextRules::greaterThanBlank(v("图片2").toString()))
        ++pictures;
    if (!ok)
        return -2;
    QString marks = QStringLiteral("?");
    for (int i = 1; i < values.size(); ++i)
        marks += QStringLiteral(", ?");
    QSqlQuery q = central.run(QStringLiteral(R"(SELECT "ShangChuan_ShiTi"(%1))").arg(marks), values, &ok);
    if (!ok) {
        if (central.sqlState() == QLatin1String("22001"))
            return TooLongResult;
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -2;
    }
    if (!q.next())
        return -2;
    const int result = q.value(0).toInt();
    return result == 0 || result == 1 ? result : -2;
}

bool XiaZaiShiTi(const QString &paperId, QVector<QSqlRecord> &rows, bool *sessionEnded)
{
    if (sessionEnded)
        *sessionEnded = false;
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return false;
    QStringList quoted;
    for (const QString &c : QuestionColumns())
        quoted << u'"' + c + u'"';
    bool ok = false;
    QSqlQuery q = central.run(QStringLiteral(R"(SELECT %1 FROM "XiaZai_ShiTi"(?, ?, ?))").arg(quoted.join(u", ")),
                              {UserRec.用户号, UserRec.密码, paperId}, &ok);
    if (!ok) {
        if (sessionEnded)
            *sessionEnded = VdqUsbUser::SessionEndedOn(central);
        return false;
    }
    QVector<QSqlRecord> got;
    while (q.next())
        got << q.record();
    if (q.lastError().isValid())
        return false;
    rows = std::move(got);
    return true;
}

} // namespace VdqMyShangXia
