/*
 * Prepares and runs the exchange of papers and questions with the central server. Before an
 * upload, AskUploadRoom measures the local paper's bytes and asks the server for room,
 * UploadTooLarge checks lengths and totals locally, and UploadRefusals asks which rows the server
 * would refuse, while the *Text functions turn these answers into messages. ShangChuanShiJuan
 * sends the paper row and receives the token kept in Upload, which ShangChuanShiTiPi,
 * ShangChuanTiJiao, ShangChuanChaXun and ShangChuanQuXiao pass back to name the same upload.
 * XiaZaiShiJuan and XiaZaiShiTi fetch a paper and its questions, the latter in the column order of
 * QuestionColumns that PaperDownload::WriteLocal also binds in.
 */
#include "VdqMyShangXia.h"

#include "VdqSqlKuExchange.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"
#include "core/VdqYcUser.h"
#include "core/db/CentralDb.h"
#include "core/db/LocalDb.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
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
    // A value that does not convert to an integer or lies outside [lo, hi] clears `good` and gives
    // 0; the default range is that of int, and 信誉度 read with 0–255 fails at 256.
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
// A value DbValue cannot read as a date-time clears *ok; a valid one is rewritten in
// DbValue::dateTime's form.
QVariant stamp(const QVariant &v, bool *ok)
{
    if (DbValue::isNull(v))
        return QVariant();
    const QDateTime dt = DbValue::toDateTime(v, QDateTime());
    if (!dt.isValid())
        *ok = false;
    return DbValue::dateTime(dt);
}
// Pictures go as byte arrays, with Null kept as Null.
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
// firstTooLong matches entries to values by position, so each array's order is the order its
// valueAt must follow; UploadTooLarge selects the question columns in QuestionLimits' order, 发表号
// first.
constexpr Limit PaperLimits[] = {{"编号", 20}, {"名称", 50},   {"用户号", 8}, {"父关联", 20},
                                 {"位置", 20}, {"阶段", 20},   {"类别", 20},  {"性质", 20},
                                 {"难度", 20}, {"备注", 2000}, {"位关联", 20}};
constexpr Limit QuestionLimits[] = {
    {"发表号", 40},    {"用户号", 8},     {"问题", 262144}, {"选A", 65536},   {"选B", 65536},   {"选C", 65536},
    {"选D", 65536},    {"选E", 65536},    {"答案", 255},    {"解答", 262144}, {"问TXT", 250},   {"位置", 50},
    {"阶段", 50},      {"类别", 50},      {"性质", 50},     {"难度", 50},     {"试卷号", 20},   {"近关联", 20},
    {"图片", 24},      {"图片2", 24}};

// The first value of the row longer than its limit: the message naming `what` and the field; empty when all fit.
QString firstTooLong(const std::function<QVariant(int)> &valueAt, const std::function<QString()> &what,
                     const Limit *limits, int count)
{
    for (int i = 0; i < count; ++i) {
        const QVariant v = valueAt(i);
        if (v.isNull())
            continue;
        // A text has no more characters than UTF-16 units: only a longer one is counted.
        const QString t = v.toString();
        // Example: a text of 30 UTF-16 units against a limit of 20 is converted to UCS-4; if it
        // holds 12 surrogate pairs it has 18 characters and fits.
        const qsizetype n = t.size() <= limits[i].chars ? t.size() : t.toUcs4().size();
        if (n > limits[i].chars)
            return what() + QStringLiteral("的【") + col(limits[i].column) +
                   QStringLiteral("】超出了服务器允许的长度（最多 %1 个字符，现有 %2 个），无法上传此试卷集。\r\n\r\n"
                                  "请先修改后再上传。")
                       .arg(limits[i].chars)
                       .arg(n);
    }
    return QString();
}
// The bytes the server counts of a local row against the bounds of one upload and of its staging area: the texts as
// UTF-8, and the pictures (an SQL expression over the row).
QString countedBytes(std::initializer_list<const char *> columns)
{
    QStringList counted;
    for (const char *c : columns)
        counted << QStringLiteral(R"(coalesce(length(cast("%1" as blob)), 0))").arg(col(c));
    return counted.join(QStringLiteral(" + "));
}
// The same for a picture column: the size of a stored picture (a blob) is read without its bytes.
QString pictureBytes(const char *column)
{
    return QStringLiteral(
               R"(coalesce(case when typeof("%1") = 'blob' then length("%1") else length(cast("%1" as blob)) end, 0))")
        .arg(col(column));
}
// The 20 text columns sent with a question plus both stored pictures; summed over a paper in
// AskUploadRoom and selected last, per row, in UploadTooLarge.
QString QuestionBytes()
{
    return countedBytes({"发表号", "用户号", "位置", "阶段",  "类别", "性质", "难度", "试卷号", "近关联", "问题",
                         "问TXT",  "图片",   "选A",  "选B",   "选C",  "选D",  "选E",  "答案",   "图片2",  "解答"}) +
           QStringLiteral(" + ") + pictureBytes("位图") + QStringLiteral(" + ") + pictureBytes("位图2");
}
QString PaperBytes()
{
    return countedBytes({"编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质", "难度", "位关联", "备注"});
}

// A size for the user: whole kilobytes below a megabyte, else megabytes with one decimal where it matters.
QString sizeText(qint64 bytes)
{
    constexpr qint64 mega = 1024 * 1024;
    if (bytes < mega)
        return QStringLiteral("%1K").arg((bytes + 1023) / 1024);
    if (bytes < 10 * mega)
        return QStringLiteral("%1M").arg(double(bytes) / double(mega), 0, 'f', 1);
    return QStringLiteral("%1M").arg((bytes + mega / 2) / mega);
}
} // namespace

// Returns 0 with `room` filled, -2 on any local or central failure, or
// VdqUsbUser::SessionEndedResult when the central call failed because the session ended.
int AskUploadRoom(const QString &paperId, UploadRoom &room)
{
    room = UploadRoom();
    qint64 bytes = 0, rows = 0;
    {
        LocalDb local;
        bool ok = false;
        QSqlQuery q =
            local.run(QStringLiteral(R"(select count(*), coalesce(sum(%1), 0) from "总题库" where "试卷号" = ?)")
                          .arg(QuestionBytes()),
                      {paperId}, &ok);
        if (!ok || !q.next())
            return -2;
        rows = q.value(0).toLongLong();
        bytes = q.value(1).toLongLong();
        q = local.run(QStringLiteral(R"(select %1 from "试卷库" where "编号" = ?)").arg(PaperBytes()), {paperId}, &ok);
        // A paper without a local row fails with -2; a paper without questions still counts its
        // own row, so rows is at least 1.
        if (!ok || !q.next())
            return -2;
        bytes += q.value(0).toLongLong();
        ++rows;
    }
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -2;
    bool ok = false;
    QSqlQuery q = central.run(
        QStringLiteral(R"(SELECT "需要", "剩余", "限额", "分钟", "繁忙" FROM "ShangChuan_EDu"(?, ?, ?, ?))"),
        {UserRec.用户号, UserRec.密码, bytes, int(qMin<qint64>(rows, INT_MAX))}, &ok);
    if (!ok)
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -2;
    if (!q.next())
        return -2;
    room.needed = q.value(0).toLongLong();
    room.remaining = q.value(1).toLongLong();
    room.hourly = q.value(2).toLongLong();
    room.minutes = q.value(3).toInt();
    room.busy = q.value(4).toBool();
    return 0;
}

// `refused` is a result the server already gave for this upload: BusyResult always gives the busy
// text, and HourlyBoundResult skips both the busy and the fits checks and goes to the hourly
// texts. Empty when nothing stops the upload.
QString UploadRoomText(const UploadRoom &room, const QString &closing, int refused)
{
    const QString end = QStringLiteral("\r\n\r\n") + closing;
    if (refused == BusyResult || (refused != HourlyBoundResult && room.busy))
        return QStringLiteral("服务器正忙，暂时不能接收上传的试卷集，请稍后再试。") + end;
    if (refused != HourlyBoundResult && room.needed <= room.remaining)
        return QString();
    // No hourly room is left at all; after this, a paper bigger than the whole hourly allowance
    // must be split, and a smaller one must wait room.minutes, shown as at least 1.
    if (room.hourly <= 0)
        return QStringLiteral("你在一小时内上传的内容已达到服务器允许的数量，请稍后再上传此试卷集。") + end;
    if (room.needed > room.hourly)
        return QStringLiteral("此试卷集的试题和图片共有 %1，超过了服务器允许每个用户每小时上传的 %2，无法上传此试卷集。"
                              "\r\n\r\n请把试题分到几个试卷集中，再分别上传。")
                   .arg(sizeText(room.needed), sizeText(room.hourly)) +
               end;
    return QStringLiteral("服务器允许每个用户每小时上传 %1，你在这一小时内还可以上传 %2，此试卷集有 %3。"
                          "请 %4 分钟后再上传此试卷集。")
               .arg(sizeText(room.hourly), sizeText(room.remaining), sizeText(room.needed))
               .arg(qMax(room.minutes, 1)) +
           end;
}

// Returns the first problem as a message, or empty. With onlyQuestion set, only that question's
// lengths and pictures are checked; otherwise the paper row comes first, then each question in
// upload order, then the question count and total bytes against MaxUploadQuestions and
// MaxUploadBytes.
QString UploadTooLarge(const QString &paperId, const QString &onlyQuestion)
{
    LocalDb local;
    bool ok = false;
    QSqlQuery q = local.run(QStringLiteral(R"(select * from "试卷库" where "编号" = ?)"), {paperId}, &ok);
    // A failed or empty paper query skips the paper's own check without an error; the questions
    // are checked either way.
    if (ok && onlyQuestion.isEmpty() && q.next()) {
        const QSqlRecord r = q.record();
        const QString found = firstTooLong([&](int i) { return r.value(col(PaperLimits[i].column)); },
                                           [&] { return QStringLiteral("试卷《") + paperId + QStringLiteral("》"); },
                                           PaperLimits, int(std::size(PaperLimits)));
        if (!found.isEmpty())
            return found;
    }
    // The checked columns and the pictures' sizes, not the pictures themselves.
    QStringList columns;
    for (const Limit &l : QuestionLimits)
        columns << QLatin1Char('"') + col(l.column) + QLatin1Char('"');
    columns << pictureBytes("位图") << pictureBytes("位图2");
    columns << QuestionBytes();
    const QString select = QStringLiteral(R"(select %1 from "总题库" where )").arg(columns.join(u", "));
    q = onlyQuestion.isEmpty()
            ? local.run(select + QStringLiteral(R"("试卷号" = ? order by "排序", "发表号")"), {paperId}, &ok)
            : local.run(select + QStringLiteral(R"("发表号" = ?)"), {onlyQuestion}, &ok);
    // The 20 limited columns come first, so the two picture sizes sit at 20 and 21 and the row's
    // counted bytes at 22.
    const int pictureSizes = int(std::size(QuestionLimits));
    qint64 questions = 0, bytes = 0;
    while (ok && q.next()) {
        ++questions;
        bytes += q.value(pictureSizes + 2).toLongLong();
        // The columns come in the order of QuestionLimits, the question's number first.
        auto what = [&] { return QStringLiteral("试题《") + q.value(0).toString() + QStringLiteral("》"); };
        const QString found =
            firstTooLong([&](int i) { return q.value(i); }, what, QuestionLimits, int(std::size(QuestionLimits)));
        if (!found.isEmpty())
            return found;
        for (int slot = 1; slot <= 2; ++slot) {
            const qint64 size = q.value(pictureSizes + slot - 1).toLongLong();
            // The reported kilobytes are rounded up, e.g. 307,201 bytes shows as 301K.
            if (size > VdqModImage::MaxPictureBytes)
                return what() +
                       QStringLiteral("的第 %1 幅图片有 %2K，大于服务器允许的300K，无法上传此试卷集。\r\n\r\n")
                           .arg(slot)
                           .arg((size + 1023) / 1024) +
                       VdqModImage::PictureSizeAdvice();
        }
    }
    if (!onlyQuestion.isEmpty())
        return QString();
    const QString split = QStringLiteral("，无法上传此试卷集。\r\n\r\n请把试题分到几个试卷集中，再分别上传。");
    if (questions > MaxUploadQuestions)
        return QStringLiteral("此试卷集有 %1 道试题，超过了服务器一次上传允许的 %2 道")
                   .arg(questions)
                   .arg(MaxUploadQuestions) +
               split;
    // Total megabytes are rounded up, e.g. 5,242,881 bytes shows as 6M.
    if (bytes > MaxUploadBytes)
        return QStringLiteral("此试卷集的试题和图片共有 %1M，超过了服务器一次上传允许的 %2M")
                   .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024))
                   .arg(MaxUploadBytes / (1024 * 1024)) +
               split;
    return QString();
}

namespace {
// Questions asked about in one call: as many as fit well inside the server's bound on the list (262144 characters).
constexpr int RefusalBatch = 2000;
// Both bounds apply: a batch closes at RefusalBatch questions or when the next one would take the
// JSON text past this many characters, whichever comes first.
constexpr qsizetype RefusalBatchChars = 200000;

// The admin contact from Settings is appended wherever this text is used.
const QString FixedOnServer = QStringLiteral("选定的【远程试卷集】已经管理员审核固化了，你无法上传新的试题了。\r\n\r\n"
                                             "如需重新上传,请联系管理员--");

QString builtinRemedy()
{
    return QStringLiteral(
        "\r\n\r\n【单机用户】是未登录时的本机用户，服务器只接收远程用户的试卷和试题。请回到启始界面，点击"
        "【本机参数设置】，在设置窗口中点击【把单机试题远程化】，把[单机用户]创建的试卷和试题"
        "归属给你，然后再上传此试卷集。");
}
} // namespace

// Sends each question's number, author and picture types as compact JSON objects, batched with the
// paper's number and local owner, and collects every refusal the server returns. 0 when answered
// (refusals may be empty), TooLongResult for SQLSTATE 22001, SessionEndedResult for an ended
// session, else -2.
int UploadRefusals(const QString &paperId, QVector<UploadRefusal> &refusals, const QString &onlyQuestion)
{
    refusals.clear();
    QString owner;
    QStringList questions; // each as a JSON object
    {
        LocalDb local;
        if (!local.ok())
            return -2;
        bool ok = false;
        QSqlQuery q = local.run(QStringLiteral(R"(select "用户号" from "试卷库" where "编号" = ?)"), {paperId}, &ok);
        if (!ok)
            return -2;
        // A paper missing locally leaves owner empty and is still asked about.
        if (q.next())
            owner = q.value(0).toString();
        const QString select = QStringLiteral(R"(select "发表号", "用户号", "图片", "图片2" from "总题库" where )");
        q = onlyQuestion.isEmpty()
                ? local.run(select + QStringLiteral(R"("试卷号" = ? order by "排序", "发表号")"), {paperId}, &ok)
                : local.run(select + QStringLiteral(R"("发表号" = ?)"), {onlyQuestion}, &ok);
        if (!ok)
            return -2;
        // Null columns become JSON null, so the server can tell a missing value from an empty
        // text.
        auto json = [](const QVariant &v) { return v.isNull() ? QJsonValue() : QJsonValue(v.toString()); };
        while (q.next())
            questions << QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), json(q.value(0))},
                                                                     {QStringLiteral("author"), json(q.value(1))},
                                                                     {QStringLiteral("picture"), json(q.value(2))},
                                                                     {QStringLiteral("picture2"), json(q.value(3))}})
                                               .toJson(QJsonDocument::Compact));
        // An error while stepping ends the loop early like a last row would, so it is checked
        // after the loop.
        if (q.lastError().isValid())
            return -2;
    }
    CentralDb central(VdqMain::CnnSql);
    if (!central.ok())
        return -2;
    // The paper's own refusal comes with every batch; it is taken once.
    // Asked at least once (a paper without questions still has its own answer).
    qsizetype next = 0;
    do {
        const qsizetype from = next;
        QString batch = QStringLiteral("[");
        // The first question of a batch is always taken, even past the bound, so each pass
        // advances; each later one needs its text plus two characters to fit: with 150,000
        // characters in the batch, a 60,000-character question waits for the next call.
        for (; next < questions.size() && next - from < RefusalBatch &&
               (next == from || batch.size() + questions[next].size() + 2 <= RefusalBatchChars);
             ++next)
            batch += (next == from ? QString() : QStringLiteral(",")) + questions[next];
        batch += u']';
        bool ok = false;
        QSqlQuery q =
            central.run(QStringLiteral(R"(SELECT "发表号", "原因", "说明" FROM "ShangChuan_JianCha"(?, ?, ?, ?, ?))"),
                        {UserRec.用户号, UserRec.密码, paperId, owner, batch}, &ok);
        if (!ok) {
            if (VdqUsbUser::SessionEndedOn(central))
                return VdqUsbUser::SessionEndedResult;
            // SQLSTATE 22001 (string data, right truncation) is reported as TooLongResult.
            return central.sqlState() == QLatin1String("22001") ? TooLongResult : -2;
        }
        while (q.next()) {
            const QString id = q.value(0).toString();
            if (id.isEmpty() && from > 0)
                continue;
            refusals.append({id, q.value(1).toString(), q.value(2).toString()});
        }
        if (q.lastError().isValid())
            return -2;
    } while (next < questions.size());
    return 0;
}

// An empty questionId marks the paper's own refusal, any other the named question's; the reason
// code picks the text and `detail` fills in the user or paper it names, with unknown codes falling
// back to a general refusal. Every text but the paper's "fixed" one ends with `closing` and, when
// others is positive, the count of further refused questions.
QString UploadRefusalText(const UploadRefusal &r, int others, const QString &closing)
{
    const QString &why = r.reason;
    const QString end = QStringLiteral("，无法上传此试卷集。") + closing;
    QString text;
    if (r.questionId.isEmpty()) {
        const QString paper = QStringLiteral("试卷集");
        if (why == QLatin1String("fixed"))
            return FixedOnServer + Settings::get().adminContact + QStringLiteral("！");
        if (why == QLatin1String("builtin"))
            text = QStringLiteral("此试卷集是【单机用户】创建的试卷") + end + builtinRemedy();
        else if (why == QLatin1String("owner"))
            text = QStringLiteral("服务器上的同编号试卷集属于用户【") + r.detail +
                   QStringLiteral("】，你无权修改此试卷") + end;
        else if (why == QLatin1String("scheme"))
            text = QStringLiteral("此试卷集的编号是按用户【") + r.detail +
                   QStringLiteral("】的用户号编排的，服务器只接收按所有者本人的用户号编排的新试卷") + end;
        else
            text = QStringLiteral("服务器拒绝接收此") + paper + end;
    } else {
        const QString question = QStringLiteral("试题《") + r.questionId + QStringLiteral("》");
        if (why == QLatin1String("builtin"))
            text = question + QStringLiteral("是【单机用户】录入的试题") + end + builtinRemedy();
        else if (why == QLatin1String("author"))
            text = question + QStringLiteral("的作者是【") + r.detail +
                   QStringLiteral("】，不是你。按权限只能以自己的身份上传试题，【不能上传他人的试题】") + end;
        else if (why == QLatin1String("scheme"))
            text = question + QStringLiteral("的编号是按用户【") + r.detail +
                   QStringLiteral("】的用户号编排的，服务器只接收按作者本人的用户号编排的新试题") + end;
        else if (why == QLatin1String("fixed"))
            text = question + QStringLiteral("在服务器上属于已经管理员审核固化的试卷集《") + r.detail +
                   QStringLiteral("》，你无法修改它") + end + QStringLiteral("\r\n\r\n如需重新上传,请联系管理员--") +
                   Settings::get().adminContact + QStringLiteral("！");
        else if (why == QLatin1String("picture"))
            text = question + QStringLiteral("的图片类型《") + r.detail +
                   QStringLiteral("》不是可以上传的类型（jpg、jpeg、gif、png、bmp、swf）") + end;
        else
            text = QStringLiteral("服务器拒绝接收") + question + end;
    }
    if (others > 0)
        text += QStringLiteral("\r\n\r\n此试卷集中另有 %1 道试题也不能上传。").arg(others);
    return text;
}

// The 42 question columns, in the order XiaZaiShiTi selects them and PaperDownload::WriteLocal
// binds them; built once on first use and returned by reference.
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

// Within a local transaction the paper's 上传数 is raised, ShangChuan_ShiJuan is called with the
// paper's values, and the change is committed unless the session ended. The server's answer is
// returned with -5 mapped to HourlyBoundResult and -6 to BusyResult; 2 and 3 count only with a
// token, kept in upload.token for the later calls.
int ShangChuanShiJuan(const QString &paperId, Upload &upload)
{
    upload = Upload{paperId, QString()};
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
        // 修改否 goes as a Boolean: any nonzero value is true.
        values << (r.whole("修改否") != 0);
        values << r.whole("信誉度", 0, 255);
        values << r.whole("虚拟金", 0, 255);
        // 上传数 is sent already raised by one, the same value written locally.
        const qint64 uploads = r.whole("上传数") + 1;
        const qint64 downloads = r.whole("下载数");
        q.finish();
        // Any Null or out-of-range value, or an upload count past int, rolls back and returns -2
        // before anything is sent.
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
    // result stays -2 when the call fails other than with 22001 or the answer's first column is
    // not an integer.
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
            q = central.run(QStringLiteral(R"(SELECT "结果", "上传令牌" FROM "ShangChuan_ShiJuan"(%1))").arg(marks),
                            values, &ok);
        ended = !ok && VdqUsbUser::SessionEndedOn(central);
        if (!ok && central.sqlState() == QLatin1String("22001"))
            result = TooLongResult;
        bool isInt = false;
        if (ok && q.next()) {
            const int answer = q.value(0).toInt(&isInt);
            if (isInt)
                result = answer == -5 ? HourlyBoundResult : answer == -6 ? BusyResult : answer;
            upload.token = q.value(1).toString();
            if ((result == 2 || result == 3) && upload.token.isEmpty())
                result = -2;
        }
    }
    if (ended) {
        local.rollback();
        return VdqUsbUser::SessionEndedResult;
    }
    // A failed commit turns any result into -2.
    return local.commit() ? result : -2;
}

// A negative `charge` is sent as a typed integer Null, any other as its value. True with the first
// answer row in `row`; false on failure or an empty answer, and *sessionEnded, when given, is set
// only when the call failed because the session ended.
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

// The result is whatever VdqSqlKu::SessionCall returns for this server function.
int XiaZaiKouJian(const QString &paperId)
{
    return VdqSqlKu::SessionCall("XiaZai_KouJian", {paperId});
}

int TongJiShiJuan(const QString &paperId)
{
    return VdqSqlKu::SessionCall("TongJi_ShiJuan", {paperId});
}

namespace {
// The 30 values of a local question as the server's xelorin_upload_question takes them; `weight` becomes their bytes
// in a call.
QVariantList questionValues(const std::function<QVariant(const char *)> &v, bool *ok, qint64 *weight)
{
    // Bound positionally into ROW(...)::xelorin_upload_question, so this order, not
    // QuestionColumns' (试卷号 here precedes 排序), must match the type; 发表号 is always sent as text, a
    // Null one as empty.
    const QVariantList values{v("发表号").toString(),
                              text(v("用户号")),
                              number(v("表情号"), ok),
                              number(v("信誉度"), ok),
                              stamp(v("发表日期"), ok),
                              stamp(v("修改日期"), ok),
                              text(v("位置")),
                              text(v("阶段")),
                              text(v("类别")),
                              text(v("性质")),
                              text(v("难度")),
                              text(v("试卷号")),
                              number(v("排序"), ok),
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
                              number(v("答题秒数"), ok),
                              number(v("修改数"), ok),
                              real(v("得分数"), ok)};
    // Each value also costs its length, type and format in the protocol, and its placeholder in the statement.
    qint64 n = 0;
    for (const QVariant &value : values)
        n += 16 + (value.isNull()                            ? 0
                   : value.typeId() == QMetaType::QByteArray ? value.toByteArray().size()
                                                             : value.toString().toUtf8().size());
    *weight = n;
    return values;
}

// Values are found by name in the result record, so this column order need not match
// questionValues'.
const QString QuestionSelect = QStringLiteral(R"(select "用户号", "表情号", "信誉度", "发表日期", "修改日期", "位置",
"阶段", "类别", "性质", "难度", "试卷号", "排序", "发表号", "近关联", "问题", "问TXT", "图片", "位图", "选A", "选B",
"选C", "选D", "选E", "答案", "图片2", "位图2", "解答", "答题秒数", "修改数", "答题数", "答对数", "得分数", "上传数",
"下载数" from "总题库" where "发表号" = ? limit 1)");
} // namespace

// Sends ids from `from` onward in one call, as many as MaxBatchQuestions and MaxBatchBytes allow,
// and fills `sent` with one entry per id read: -1 for an id with no local row (not sent), else the
// server's result. Returns 0 when answered, -2 on failure, or GoneResult, TooLongResult or
// SessionEndedResult; once the central call is made, any failure also clears `sent`.
int ShangChuanShiTiPi(const QStringList &ids, qsizetype from, const Upload &upload, QVector<SentQuestion> &sent,
                      const std::function<void(qsizetype)> &reading)
{
    sent.clear();
    QVariantList values{UserRec.用户号, UserRec.密码, upload.token.isEmpty() ? QVariant() : QVariant(upload.token)};
    QStringList rows;
    QVector<qsizetype> rowEntry; // the entry of `sent` of each row sent
    {
        LocalDb local;
        // One statement for all the call's questions.
        if (!local.ok())
            return -2;
        QSqlQuery q(local.db());
        q.setForwardOnly(true);
        if (!q.prepare(QuestionSelect))
            return -2;
        QSqlRecord names; // the columns' names, taken from the first row
        // Each column's place, found once: by the name the caller passes (its literal).
        QHash<const char *, int> places;
        // `names` is set by the first row found before any lookup; an index found for a literal is
        // reused for every later row.
        auto value = [&](const char *c) {
            auto at = places.constFind(c);
            if (at == places.cend())
                at = places.insert(c, names.indexOf(col(c)));
            return q.value(*at);
        };
        qint64 bytes = 0;
        QString marks = QStringLiteral("ROW(?");
        // Thirty placeholders per row, one for each of questionValues' 30 values.
        for (int i = 1; i < 30; ++i)
            marks += QStringLiteral(", ?");
        marks += QStringLiteral(")::xelorin_upload_question");
        // Only rows actually sent count toward MaxBatchQuestions; ids missing locally do not.
        for (qsizetype i = from; i < ids.size() && rows.size() < MaxBatchQuestions; ++i) {
            q.finish(); // the file is not held while the window shows where it is
            if (reading)
                reading(i);
            q.bindValue(0, ids[i]);
            if (!q.exec())
                return -2;
            if (!q.next()) {
                sent.append({ids[i], -1, 0});
                continue;
            }
            if (names.isEmpty())
                names = q.record();
            bool good = true;
            qint64 size = 0;
            const QVariantList question = questionValues(value, &good, &size);
            if (!good)
                return -2;
            // A question that does not fit waits for the next call; one that fits no call goes alone.
            if (!rows.isEmpty() && bytes + size > MaxBatchBytes)
                break;
            // -2 marks a question sent but not yet answered; the server's answer replaces it.
            SentQuestion s{ids[i], -2, 0};
            if (TextRules::greaterThanBlank(value("图片").toString()))
                s.pictures = 1;
            if (TextRules::greaterThanBlank(value("图片2").toString()))
                ++s.pictures;
            rowEntry << sent.size();
            sent << s;
            values << question;
            rows << marks;
            bytes += size;
        }
        q.finish();
    }
    // Nothing to send: 0 if the ids read were all missing locally, -2 if none were read at all.
    if (rows.isEmpty())
        return sent.isEmpty() ? -2 : 0;
    CentralDb central(VdqMain::CnnSql);
    auto failed = [&](int result) {
        sent.clear();
        return result;
    };
    if (!central.ok())
        return failed(-2);
    bool ok = false;
    QSqlQuery q = central.run(
        QStringLiteral(R"(SELECT "序号", "结果" FROM "ShangChuan_ShiTiPi"(?, ?, ?, ARRAY[%1]))").arg(rows.join(u", ")),
        values, &ok);
    if (!ok) {
        if (central.sqlState() == QLatin1String("22001"))
            return failed(TooLongResult);
        return failed(VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -2);
    }
    qsizetype answered = 0; // rows answered, in order
    while (q.next()) {
        bool isInt = false, isPlace = false;
        const int place = q.value(0).toInt(&isPlace);
        const int result = q.value(1).toInt(&isInt);
        // A -3 numbered 0 as the first answer stands for the whole upload and gives GoneResult.
        if (isInt && result == -3 && place == 0 && answered == 0)
            return failed(GoneResult);
        // Answers must come numbered 1, 2, … in row order and no more than the rows sent; anything
        // else fails the call.
        if (!isInt || !isPlace || place != answered + 1 || answered >= rowEntry.size())
            return failed(-2);
        SentQuestion &s = sent[rowEntry[answered++]];
        switch (result) {
        case 0:
        case 1: s.result = result; break;
        case -2: s.result = RefusedResult; break;
        case -4: s.result = BoundResult; break;
        case -5: s.result = HourlyBoundResult; break;
        case -6: s.result = BusyResult; break;
        default: return failed(-2);
        }
        // Any answer other than 0 or 1 stops the reading: `sent` is cut just after that question,
        // dropping every later entry, missing ids included, and 0 is returned.
        if (result != 0 && result != 1) {
            sent.resize(rowEntry[answered - 1] + 1);
            return 0;
        }
    }
    // Fewer answers than rows fails, since unanswered entries would still hold -2.
    if (q.lastError().isValid() || answered != rowEntry.size())
        return failed(-2);
    return 0;
}

// On 0 `sent` holds the one entry, whose result is returned: -1 when the question is missing
// locally, so no call is made.
int ShangChuanShiTi(const QString &questionId, int &pictures, const Upload &upload)
{
    pictures = 0;
    QVector<SentQuestion> sent;
    const int r = ShangChuanShiTiPi({questionId}, 0, upload, sent);
    if (r != 0)
        return r;
    pictures = sent.first().pictures;
    return sent.first().result;
}

namespace {
// Runs one of the calls that name the user's upload by its token: the answer's first row in `q`, its first column
// (the result) in `result`. 0 when answered, else -2 or VdqUsbUser::SessionEndedResult.
int uploadCall(CentralDb &central, const QString &sql, const Upload &upload, QSqlQuery &q, int &result)
{
    if (!central.ok())
        return -2;
    bool ok = false;
    q = central.run(sql, {UserRec.用户号, UserRec.密码, upload.token.isEmpty() ? QVariant() : QVariant(upload.token)},
                    &ok);
    if (!ok)
        return VdqUsbUser::SessionEndedOn(central) ? VdqUsbUser::SessionEndedResult : -2;
    bool isInt = false;
    // An empty answer or a non-integer first column gives -2.
    if (!q.next() || (result = q.value(0).toInt(&isInt), !isInt))
        return -2;
    return 0;
}
} // namespace

// The refusal and the three counts are read from the first row whatever the result; 1, 2 and 3 are
// returned as they are, -2 becomes RefusedResult, -3 GoneResult, anything else -2.
int ShangChuanTiJiao(const Upload &upload, UploadOutcome &outcome)
{
    outcome = UploadOutcome();
    CentralDb central(VdqMain::CnnSql);
    QSqlQuery q;
    int result = 0;
    const int called =
        uploadCall(central, QStringLiteral(R"(SELECT "结果", "发表号", "原因", "说明", "新上传", "新修改",
"总题数" FROM "ShangChuan_TiJiao"(?, ?, ?))"),
                   upload, q, result);
    if (called != 0)
        return called;
    outcome.refusal = {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    outcome.created = q.value(4).toInt();
    outcome.updated = q.value(5).toInt();
    outcome.total = q.value(6).toInt();
    switch (result) {
    case 1:
    case 2:
    case 3: return result;
    case -2: return RefusedResult;
    case -3: return GoneResult;
    default: return -2;
    }
}

void ShangChuanQuXiao(const Upload &upload)
{
    // Without a token there is nothing to cancel and no connection is made; the call's outcome is
    // not checked.
    if (upload.token.isEmpty())
        return;
    CentralDb central(VdqMain::CnnSql);
    if (central.ok())
        central.exec(QStringLiteral(R"(SELECT "ShangChuan_QuXiao"(?, ?, ?))"),
                     {UserRec.用户号, UserRec.密码, upload.token});
}

int ShangChuanChaXun(const Upload &upload, UploadOutcome &outcome)
{
    outcome = UploadOutcome();
    CentralDb central(VdqMain::CnnSql);
    QSqlQuery q;
    int result = 0;
    const int called = uploadCall(
        central, QStringLiteral(R"(SELECT "结果", "新上传", "新修改", "总题数" FROM "ShangChuan_ChaXun"(?, ?, ?))"),
        upload, q, result);
    if (called != 0)
        return called;
    // The counts are filled only for 2 and 3; 0 is returned as 0, -3 as GoneResult, anything else
    // -2.
    switch (result) {
    case 2:
    case 3:
        outcome.created = q.value(1).toInt();
        outcome.updated = q.value(2).toInt();
        outcome.total = q.value(3).toInt();
        return result;
    case 0: return 0;
    case -3: return GoneResult;
    default: return -2;
    }
}

// Columns are selected by name in QuestionColumns' order; `rows` is replaced only on full success,
// so a failure leaves it as it was.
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
    // Every row has the query's fields: their description is made once, and each row takes its values into a copy.
    QVector<QSqlRecord> got;
    const QSqlRecord shape = q.record();
    while (q.next()) {
        QSqlRecord row = shape;
        for (int i = 0; i < shape.count(); ++i)
            row.setValue(i, q.value(i));
        got << std::move(row);
    }
    if (q.lastError().isValid())
        return false;
    rows = std::move(got);
    return true;
}

} // namespace VdqMyShangXia
