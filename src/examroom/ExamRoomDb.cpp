/*
 * Runs the exam room's calls on the central PostgreSQL database through CentralDb. Organiser calls
 * put the remote account from organiser() ahead of their own arguments to server functions, while
 * examinee calls pass the session token held in Session. Each call opens its own CentralDb, runs
 * its statement and turns a failure into a message, an error text or an Outcome. Two file-level
 * flags link calls: sessionEndedShown lets a window skip its own message after ended() showed one,
 * and examSessionGone, set once the server no longer knows the token, stays until readExaminee
 * opens a new session.
 */
#include "ExamRoomDb.h"
#include "core/db/CentralDb.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqSqlKu.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "study/MockExamRules.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QApplication>
#include <QFile>
#include <QSqlRecord>

using namespace VdqMain;

namespace {

void remoteError()
{
    // Shows the shared YcErrMsg over whatever window is active; the overload taking a CentralDb
    // comes here unless the remote session had ended.
    Services::prompter().inform(QApplication::activeWindow(), YcErrMsg);
}

// An empty text binds as an empty text, not as Null.
QVariant text(const QString &s)
{
    // A null QString would reach the driver as a Null value and so as a null parameter; the empty
    // literal makes the server see an empty text instead.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}



// Set by ended() once it has shown the session-ended notice; cleared by every organiser() and
// read-and-cleared by takeSessionEnded().
bool sessionEndedShown = false;
// While set, askExam, askLogIns and examSessionEnded answer without a call; readExaminee clears it
// when a new session opens.
bool examSessionGone = false; // the examinee's exam session was found ended (until the next log-in)

// An organiser's call refused because the remote session has ended: the user is told and the remote log-in ends
// (VdqUsbUser::SessionEnded); the window then adds no message of its own (ExamRoom::takeSessionEnded).
bool ended(const CentralDb &db)
{
    // Only an ended remote session counts; any other failure returns false and leaves the flag as
    // organiser() set it.
    if (!VdqUsbUser::SessionEndedOn(db))
        return false;
    VdqUsbUser::SessionEnded(QApplication::activeWindow());
    sessionEndedShown = true;
    return true;
}

// The remote account of an organiser's call; a new call forgets that an earlier one found the session ended.
QVariantList organiser()
{
    sessionEndedShown = false;
    // These two values lead every organiser call, so KsGlPingFen(?, ?, ?, ?), for example, takes
    // exactly two more arguments after them.
    return {text(UserRec.用户号), text(UserRec.密码)};
}

// The failure of an organiser's call: the server's reason, unless the session had ended; a server that could not be
// reached is said so in Chinese first.
void note(QString *error, const CentralDb &db)
{
    // error may be null, and then only the session-ended check runs; ended() is evaluated first,
    // so its notice appears either way.
    if (!ended(db) && error)
        *error = VdqSqlKu::CentralUnreachable(db) ? VdqSqlKu::CentralFailureText(db) : db.errorText();
}

// The failure of a shared procedure that reports with the remote-error message.
void remoteError(const CentralDb &db)
{
    if (!ended(db))
        remoteError();
}

bool readScore(QSqlQuery &q, ExamRoom::Score &s)
{
    // Only the first row is read; false leaves s untouched when the function returned none.
    if (!q.next())
        return false;
    int i = 0;
    // Each call reads the next column, so the assignments below must keep the function's column
    // order: five totals at 0..4, then twelve counts at 5..16.
    auto n = [&q, &i] { return q.value(i++); };
    s.总题数 = n().toInt();
    s.总对数 = n().toInt();
    s.总题分 = n().toFloat();
    s.得分 = n().toFloat();
    s.百分分 = n().toFloat();
    for (int *f : {&s.知识题数, &s.知识对数, &s.判断题数, &s.判断对数, &s.单选题数, &s.单选对数, &s.多选题数,
                   &s.多选对数, &s.填空题数, &s.填空对数, &s.解答题数, &s.解答对数})
        *f = n().toInt();
    return true;
}

// A time of day as the server's timestamps hold it (no time zone): bound as text and cast on the server.
QString stamp(const QDateTime &t)
{
    // Seconds are kept while milliseconds and zone are dropped, giving the text the ::timestamp
    // casts in the queries expect.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate dateOf(const QVariant &v)
{
    // A null column becomes TextRules::unsetDate() rather than an invalid QDate.
    return v.isNull() ? TextRules::unsetDate() : v.toDateTime().date();
}

// A failed call of the examinee's: refused by the server, never sent (no connection could be made), or sent without
// an answer (the connection lost under it, or no answer in time), whose outcome only the server can tell.
ExamRoom::Outcome failureOf(const CentralDb &db)
{
    // Order matters: with a connection made, these two states mean the statement may have run, and
    // they are tested before the broader "08" prefix below, which would otherwise call them
    // NotSent.
    const QString state = db.sqlState();
    if (db.ok() && (state == QLatin1String("08006") || state == QLatin1String("57014")))
        return ExamRoom::Outcome::Unknown;
    // No connection, or a state starting with 08 or 28, means the statement never ran; any other
    // state is a refusal by the server.
    if (!db.ok() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("28")))
        return ExamRoom::Outcome::NotSent;
    return ExamRoom::Outcome::Refused;
}

// The outcome of an organiser's write for a caller that asked for it: Done, or what failureOf tells (Refused when the
// server answered without a result).
void noteOutcome(ExamRoom::Outcome *outcome, bool ok, const CentralDb &db)
{
    if (!outcome)
        return;
    if (ok)
        *outcome = ExamRoom::Outcome::Done;
    else if (db.ok() && db.sqlState().isEmpty())
        *outcome = ExamRoom::Outcome::Refused;
    else
        *outcome = failureOf(db);
}

} // namespace

namespace ExamRoom {

QString validityPassedText()
{
    return QStringLiteral("本次考试已超过有效日期，请联系监考人员或管理员！");
}

QString reportText(const QString &examinee, const QString &category, const Score &s)
{
    using MockExamRules::singleText;
    // Full-width spaces pad the fields, and brk leaves a blank line between report lines (CRLF
    // twice).
    const QString gap2 = QStringLiteral("　　"), gap3 = QStringLiteral("　　　"), gap5 = QStringLiteral("　　　　　");
    const QString brk = QStringLiteral("\r\n\r\n");
    // Right over total, e.g. pair(7, 10) gives 7/10.
    auto pair = [](int right, int all) { return QString::number(right) + u'/' + QString::number(all); };
    return QStringLiteral("[考生]：") + examinee + gap5 + QStringLiteral("[考类]：") + category + brk +
           QStringLiteral("总题数：") + QString::number(s.总题数) + gap2 + QStringLiteral("总对数：") +
           QString::number(s.总对数) + gap2 + QStringLiteral("总题分：") + singleText(s.总题分) + gap2 +
           QStringLiteral("考生综合得分：") + singleText(s.得分) + brk + QStringLiteral("知识题：") +
           pair(s.知识对数, s.知识题数) + gap3 + QStringLiteral("判断题：") + pair(s.判断对数, s.判断题数) + gap3 +
           QStringLiteral("单选题：") + pair(s.单选对数, s.单选题数) + brk + QStringLiteral("多选题：") +
           pair(s.多选对数, s.多选题数) + gap3 + QStringLiteral("填空题：") + pair(s.填空对数, s.填空题数) + gap3 +
           QStringLiteral("解答题：") + pair(s.解答对数, s.解答题数) + brk +
           QStringLiteral("折算为百分制后，[实际得分] = ") + singleText(s.百分分) + QStringLiteral(" 分。");
}

int clampSetSize(qint64 stored)
{
    // Caps the stored size at 120 and replaces anything under 30 with 100: 150 gives 120, 20 gives
    // 100, 50 stays 50; after clamping the int cast is always in range.
    qint64 n = stored;
    if (n > 120)
        n = 120;
    if (n < 30)
        n = 100;
    return int(n);
}

float percent(float earned, float total)
{
    // A zero total gives 0 rather than a division by zero.
    if (total == 0)
        return 0;
    const float p = earned / total * 100.0f;
    // Rounds through two-decimal text: 17 of 23 gives 73.913…, printed as 73.91 and read back, so
    // the value kept is the two-decimal figure.
    return QString::number(double(p), 'f', 2).toFloat();
}

Scoring scoreExaminee(const QString &examinee, const QString &category, Score *s)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // Four parameters: the two organiser values, then examinee and category.
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsGlPingFen\"(?, ?, ?, ?)"),
                   organiser() << text(examinee) << text(category), &ok);
    if (!ok) {
        // Called only for its notice; Scoring has no session-ended case of its own.
        ended(db);
        // Unknown only when the call may have reached the server; every other failure is Failed.
        return failureOf(db) == Outcome::Unknown ? Scoring::Unknown : Scoring::Failed;
    }
    Score read;
    // No row means the server had nothing to score for this examinee and category.
    if (!readScore(q, read))
        return Scoring::NoSet;
    // Column 17 comes right after the seventeen score columns readScore took; when true the result
    // is Busy and s is left unchanged.
    if (q.value(17).toBool())
        return Scoring::Busy;
    if (s)
        *s = read;
    return Scoring::Scored;
}

Asked askExam(ExamTime *state)
{
    // Without a session, or once one was found gone, Ended is answered locally with no call.
    if (examSessionGone || Session.token.isEmpty())
        return Asked::Ended;
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"考毕否\", \"已用分钟\", \"考试分钟\" FROM \"KsDuKaoSheng\"(?)"),
                   {Session.token}, &ok);
    // A failed call leaves the session as it was; only an answered call with no row ends it.
    if (!ok)
        return Asked::Unreachable;
    if (!q.next()) {
        examSessionGone = true;
        // Clearing the token makes later examinee calls answer Ended at once.
        Session = ExamSession();
        return Asked::Ended;
    }
    if (state) {
        state->handedIn = q.value(0).toBool();
        state->usedMinutes = q.value(1).toInt();
        state->allowedMinutes = q.value(2).toInt();
        // Derived from whole minutes, e.g. 7 used minutes give 420 seconds.
        state->usedSeconds = qint64(state->usedMinutes) * 60;
    }
    return Asked::Told;
}

Asked askLogIns(int *count, QString *name)
{
    if (examSessionGone || Session.token.isEmpty())
        return Asked::Ended;
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"登录次数\", \"姓名\" FROM \"KsDuKaoSheng\"(?)"), {Session.token}, &ok);
    if (!ok)
        return Asked::Unreachable;
    // A row found fills count and name, both written without a null check; no row ends the session
    // as in askExam.
    if (!q.next()) {
        examSessionGone = true;
        Session = ExamSession();
        return Asked::Ended;
    }
    *count = q.value(0).toInt();
    *name = q.value(1).toString();
    return Asked::Told;
}

bool examSessionEnded()
{
    if (examSessionGone)
        return true;
    // After a call that got no answer, asking the server now would wait as long again: it cannot be asked.
    if (Session.token.isEmpty() || VdqSqlKu::LastCallUnanswered())
        return false;
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT 1 FROM \"KsDuKaoSheng\"(?)"), {Session.token}, &ok);
    // Unreachable and a row found both count as not ended; only an answered call with no row ends
    // the session.
    if (!ok || q.next())
        return false;
    examSessionGone = true;
    Session = ExamSession();
    return true;
}

QString busyText()
{
    return QStringLiteral("该考生的记录正被另一个连接占用（其考试程序可能仍在使用），此次未能处理，请稍后再试。");
}

QString examSessionEndedMessage()
{
    return QStringLiteral(
        "你的考试会话已结束：管理员重新生成或删除了你的考题。\r\n\r\n请关闭考试窗口，重新登录后再考试。");
}

bool takeSessionEnded()
{
    // Read and cleared in one step, so each shown notice suppresses at most one later message.
    const bool shown = sessionEndedShown;
    sessionEndedShown = false;
    return shown;
}

void informFailure(QWidget *window, const QString &text)
{
    // The window's own message is dropped only when ended() has already told the user since the
    // last organiser call.
    if (!takeSessionEnded())
        Services::prompter().inform(window, text);
}

bool isOrganiser(bool firstOnly)
{
    const ProgramSettings &s = Settings::get();
    // Below a 信誉度 of 8 nobody is an organiser, whatever the account; firstOnly then admits only
    // firstPrivilegedUser.
    if (UserRec.信誉度 < 8)
        return false;
    return UserRec.用户号 == s.firstPrivilegedUser || (!firstOnly && UserRec.用户号 == s.secondPrivilegedUser);
}

QStringList examineeColumns()
{
    // examineeRows copies this many columns by position, so the order must match what KsGlKaoSheng
    // returns.
    return {QStringLiteral("主键"),     QStringLiteral("考类"),     QStringLiteral("考试人"),
            QStringLiteral("密码"),     QStringLiteral("姓名"),     QStringLiteral("部门"),
            QStringLiteral("电话"),     QStringLiteral("设置日"),   QStringLiteral("考试日"),
            QStringLiteral("有效日"),   QStringLiteral("考毕否"),   QStringLiteral("百分分"),
            QStringLiteral("总题分"),   QStringLiteral("考试分钟"), QStringLiteral("已用分钟"),
            QStringLiteral("考类排名"), QStringLiteral("总题数"),   QStringLiteral("总对数")};
}

bool examineeRows(const QString &category, QVector<QVector<QVariant>> &rows, QString *error)
{
    rows.clear();
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok) {
        QVariantList v = organiser();
        // An empty category goes as a typed null QString variant, which the driver sends as a null
        // parameter, not as an empty text.
        v << (category.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(category));
        q = db.run(QStringLiteral("SELECT * FROM \"KsGlKaoSheng\"(?, ?, ?)"), v, &ok);
    }
    if (!ok) {
        note(error, db);
        return false;
    }
    // Each row gets one value per name in examineeColumns, 18 in all.
    const int n = int(examineeColumns().size());
    while (q.next()) {
        QVector<QVariant> r(n);
        for (int c = 0; c < n; ++c)
            r[c] = q.value(c);
        rows << r;
    }
    return true;
}

int addExaminee(const QString &category, const QString &examinee, QString *error, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlTianJia\"(?, ?, ?, ?)"),
                   organiser() << text(category) << text(examinee), &ok);
    // An answered call with no row counts as failed; noteOutcome then gives Refused, since the
    // server raised no state.
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return -1;
    }
    // The server's integer from the first column; -1 is kept here to mean failure.
    return q.value(0).toInt();
}

bool deleteExaminee(int key, QString *error, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // The integer key binds as a number, not through text().
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlShanChuKaoSheng\"(?, ?, ?)"), organiser() << key, &ok);
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return false;
    }
    return q.value(0).toBool();
}

bool resetCategory(const QString &category, int *busy, QString *error, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlShanChuKaoLei\"(?, ?, ?)"), organiser() << text(category), &ok);
    // A null first column also fails the call, and with no SQLSTATE it reports as Refused.
    ok = ok && q.next() && !q.value(0).isNull();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return false;
    }
    // busy receives the server's count from the same column that decided success.
    if (busy)
        *busy = q.value(0).toInt();
    return true;
}

bool loginCategories(const QDateTime &now, QStringList &out)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // Runs without the organiser account and appends to out without clearing it; the C collation
    // makes both the > ' ' filter and the descending order compare by byte value.
    if (ok)
        q = db.run(
            QStringLiteral(
                "SELECT \"考类\" FROM \"考类表\" WHERE \"考类\" > ' ' COLLATE \"C\" AND \"有效日\" > ?::timestamp "
                "ORDER BY \"考类\" COLLATE \"C\" DESC"),
            {stamp(now)}, &ok);
    while (ok && q.next())
        out << q.value(0).toString();
    return ok;
}

bool loginExaminees(const QString &category, const QDateTime &now, QStringList &out)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // Only examinees whose validity date is after now are listed; now goes as text through stamp()
    // and is cast on the server.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"考试人\" FROM \"考生表\" WHERE \"考类\" = ? AND \"有效日\" > ?::timestamp "
                                  "ORDER BY \"考试人\" COLLATE \"C\""),
                   {text(category), stamp(now)}, &ok);
    while (ok && q.next())
        out << q.value(0).toString();
    return ok;
}

bool generateCategory(const QString &category, int setSize, int *examinees, int *questions, QString *error,
                      Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsGlShengChengKaoLei\"(?, ?, ?, ?)"),
                   organiser() << text(category) << setSize, &ok);
    // On success both out-pointers are written without a null check.
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return false;
    }
    *examinees = q.value(0).toInt();
    *questions = q.value(1).toInt();
    return true;
}

bool recordLogIn(const QString &name, const QString &department, const QString &phone, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // Each detail is cut to its first 20 characters before sending.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsJiLuDengLu\"(?, ?, ?, ?)"),
                   {text(Session.token), text(name.left(20)), text(department.left(20)), text(phone.left(20))}, &ok);
    // Success needs a result of at least 1; a smaller one, with no SQLSTATE, makes the outcome
    // Refused.
    ok = ok && q.next() && q.value(0).toInt() >= 1;
    noteOutcome(outcome, ok, db);
    return ok;
}

bool saveAnswer(qint64 key, const QString &answer, float *earned, QDateTime *time, bool *timeUp)
{
    if (earned)
        *earned = 0; // the server does not tell the points of an open exam
    // Any outcome but Done, Unknown included, reads as false here.
    return giveAnswer(key, answer, time, timeUp) == Outcome::Done;
}

Outcome giveAnswer(qint64 key, const QString &answer, QDateTime *time, bool *timeUp, bool *handedIn)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // The session token names the examinee; key binds as a 64-bit number.
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsHuiDa\"(?, ?, ?)"), {text(Session.token), key, text(answer)}, &ok);
    // Both flags come only from a failed call's SQLSTATE, compared with TimeUpState and
    // HandedInState; after success they read false.
    if (timeUp)
        *timeUp = !ok && db.sqlState() == QLatin1String(TimeUpState);
    if (handedIn)
        *handedIn = !ok && db.sqlState() == QLatin1String(HandedInState);
    if (!ok)
        return failureOf(db);
    // An answered call without a row is a refusal.
    if (!q.next())
        return Outcome::Refused;
    // Only the second column is read: the server's time for the answer.
    if (time)
        *time = q.value(1).toDateTime();
    return Outcome::Done;
}

Outcome handIn(float percentage, int minutes, QString *report)
{
    // No session means nothing to hand in, so no call is made.
    if (Session.token.isEmpty())
        return Outcome::Refused;
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // The percentage binds as a double.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsJieShu\"(?, ?, ?)"), {Session.token, double(percentage), minutes}, &ok);
    if (!ok)
        return failureOf(db);
    // A false or missing result is a refusal, and then no report is asked for.
    if (!q.next() || !q.value(0).toBool())
        return Outcome::Refused;
    // The server gives the scoring only once the hand-in is committed: the hand-in's call has, and the report is
    // asked for in the next one.
    if (report) {
        Score s;
        // A failed report still leaves the outcome Done; report is then an empty QString.
        q = db.run(QStringLiteral("SELECT * FROM \"KsPingFen\"(?)"), {Session.token}, &ok);
        *report = ok && readScore(q, s) ? reportText(Session.examinee, Session.category, s) : QString();
    }
    return Outcome::Done;
}

QStringList categoryColumns()
{
    // categoryRows selects these names in this order, and categoryArray sends a row back in the
    // same order.
    return {
        QStringLiteral("单位"),     QStringLiteral("考类"),     QStringLiteral("有效日"),   QStringLiteral("总题数"),
        QStringLiteral("选择串"),   QStringLiteral("条件串"),   QStringLiteral("排序串"),   QStringLiteral("设置日"),
        QStringLiteral("现用否"),   QStringLiteral("说明"),     QStringLiteral("知识题分"), QStringLiteral("判断题分"),
        QStringLiteral("单选题分"), QStringLiteral("多选题分"), QStringLiteral("多选半分"), QStringLiteral("填空题分"),
        QStringLiteral("解答题分"), QStringLiteral("知识题数"), QStringLiteral("判断题数"), QStringLiteral("单选题数"),
        QStringLiteral("多选题数"), QStringLiteral("填空题数"), QStringLiteral("解答题数")};
}

bool categoryRows(QVector<QVector<QVariant>> &rows, QString *error)
{
    rows.clear();
    QStringList cols;
    // Each name is double-quoted so the server takes the identifier exactly as written.
    for (const QString &c : categoryColumns())
        cols << u'"' + c + u'"';
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // No values are bound: the statement has no placeholders.
    if (ok)
        q = db.run(QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM \"考类表\" ORDER BY \"考类\" COLLATE \"C\""),
                   {}, &ok);
    if (!ok) {
        note(error, db);
        return false;
    }
    while (q.next()) {
        QVector<QVariant> r(cols.size());
        for (int c = 0; c < cols.size(); ++c)
            r[c] = q.value(c);
        rows << r;
    }
    return true;
}

namespace {
// A category row as the text array the server's functions take, in its PostgreSQL literal: every element quoted,
// quotes and backslashes escaped.
QString categoryArray(const QVector<QVariant> &row)
{
    QStringList quoted;
    for (const QVariant &v : row) {
        QString s;
        // Dates and times get fixed ISO-style text; every other value uses QVariant::toString, so
        // a null one becomes "" rather than NULL.
        if (v.typeId() == QMetaType::QDateTime)
            s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (v.typeId() == QMetaType::QDate)
            s = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            s = v.toString();
        // Backslashes are doubled before quotes are escaped, so the backslash added before a quote
        // is not doubled again: a"b becomes "a\"b", and a\b becomes "a\\b".
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        quoted << u'"' + s + u'"';
    }
    // E.g. the values A and 5 give {"A","5"}.
    return u'{' + quoted.join(u',') + u'}';
}
} // namespace

bool saveCategory(const QString &oldKey, const QVector<QVariant> &row, QString *error, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // An empty oldKey is sent as a null parameter; the array text is cast to text[] on the server.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlKaoLeiBaoCun\"(?, ?, ?, ?::text[])"),
                   organiser() << (oldKey.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(oldKey))
                               << categoryArray(row),
                   &ok);
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return false;
    }
    return q.value(0).toBool();
}

bool deleteCategory(const QString &key, QString *error, Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlKaoLeiShanChu\"(?, ?, ?)"), organiser() << text(key), &ok);
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    if (!ok) {
        note(error, db);
        return false;
    }
    return q.value(0).toBool();
}

int categoryState(const QString &key, const QVector<QVariant> *row, bool *sessionEnded)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // row is optional: without it the fourth parameter is a null text.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlKaoLeiChaXun\"(?, ?, ?, ?::text[])"),
                   organiser() << text(key)
                               << (row ? QVariant(categoryArray(*row)) : QVariant(QMetaType(QMetaType::QString))),
                   &ok);
    // True only for a failed call whose cause is the ended remote session; ended() is not called,
    // so no notice is shown here.
    if (sessionEnded)
        *sessionEnded = !ok && VdqUsbUser::SessionEndedOn(db);
    // -1 covers a failed call, no row and a null result alike.
    if (!ok || !q.next() || q.value(0).isNull())
        return -1;
    return q.value(0).toInt();
}

bool examineeStates(const QString &category, const QString &examinee, QVector<ExamineeState> &rows, bool *sessionEnded)
{
    rows.clear();
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // An empty examinee is sent as a null parameter.
    if (ok)
        q = db.run(QStringLiteral("SELECT \"主键\", \"考试人\", \"设置日\", \"密码\", \"题数\", \"首题\" FROM "
                                  "\"KsGlZhuangTai\"(?, ?, ?, ?)"),
                   organiser() << text(category)
                               << (examinee.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(examinee)),
                   &ok);
    if (sessionEnded)
        *sessionEnded = !ok && VdqUsbUser::SessionEndedOn(db);
    if (!ok)
        return false;
    // Columns map by position onto ExamineeState as int, string, date-time, string, int and 64-bit
    // integer.
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toDateTime(), q.value(3).toString(),
                     q.value(4).toInt(), q.value(5).toLongLong()});
    return true;
}

} // namespace ExamRoom

namespace VdqSqlKu {

int TongJiYuanChengTiShu(const QString &condition)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlTongJi\"(?, ?, ?)"), organiser() << text(condition), &ok);
    // No row counts as failure too; remoteError(db) shows the message unless the session had
    // ended.
    if (!ok || !q.next()) {
        remoteError(db);
        return -1;
    }
    return q.value(0).toInt();
}

int DuKaoLeiTiShu(const QString &category)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"考类\", \"总题数\" FROM \"考类表\" WHERE \"考类\" = ? LIMIT 1"),
                   {text(category)}, &ok);
    // Any failure, a missing row or a null count gives 100 with no message; a stored count goes
    // through clampSetSize.
    if (!ok || !q.next() || q.value(1).isNull())
        return 100;
    return ExamRoom::clampSetSize(q.value(1).toLongLong());
}

QString DuKaoLeiTiaoJian(const QString &category)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"条件串\" FROM \"考类表\" WHERE \"考类\" = ? LIMIT 1"), {text(category)},
                   &ok);
    // A failed call shows the remote error, a missing category returns empty silently, and a null
    // 条件串 shows the error again; all three return an empty QString.
    if (!ok) {
        remoteError();
        return QString();
    }
    if (!q.next())
        return QString();
    if (q.value(0).isNull()) {
        remoteError();
        return QString();
    }
    return q.value(0).toString();
}

bool ShanChuKaoTi(const QString &examinee, const QString &category, ExamRoom::Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlShanChuKaoTi\"(?, ?, ?, ?)"),
                   organiser() << text(examinee) << text(category), &ok);
    ok = ok && q.next();
    noteOutcome(outcome, ok, db);
    // An answered false gets the busy text instead of the remote error, and the outcome is forced
    // to Refused.
    if (ok && !q.value(0).toBool()) {
        if (outcome)
            *outcome = ExamRoom::Outcome::Refused;
        Services::prompter().inform(QApplication::activeWindow(), ExamRoom::busyText());
        return false;
    }
    if (!ok) {
        // An Unknown outcome suppresses the remote-error message; without an outcome pointer every
        // failure shows it, unless the session had ended.
        if (!outcome || *outcome != ExamRoom::Outcome::Unknown)
            remoteError(db);
        return false;
    }
    return true;
}

int ShengChengKaoTi(const QString &examinee, const QString &category, int setSize, ExamRoom::Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"KsGlShengCheng\"(?, ?, ?, ?, ?)"),
                   organiser() << text(examinee) << text(category) << setSize, &ok);
    ok = ok && q.next();
    // Done only for a result of 0 or more; a negative result with no SQLSTATE becomes Refused.
    noteOutcome(outcome, ok && q.value(0).toInt() >= 0, db);
    // -2 gets the busy text; every other negative result shows the remote error below.
    if (ok && q.value(0).toInt() == -2) {
        Services::prompter().inform(QApplication::activeWindow(), ExamRoom::busyText());
        return -1;
    }
    if (!ok || q.value(0).toInt() < 0) {
        if (!outcome || *outcome != ExamRoom::Outcome::Unknown)
            remoteError(db);
        return -1;
    }
    return q.value(0).toInt();
}

bool DuKaoShengJiLu(const QString &examinee, const QString &category, const QString &password)
{
    // True only for Proved; refused, expired, throttled, cancelled and failed log-ins all read
    // false.
    return ExamRoom::proveExaminee(examinee, category, password) == ExamRoom::Proof::Proved;
}

} // namespace VdqSqlKu

namespace ExamRoom {

namespace {
// Reads the row of the examinee of an exam session into ExamRec (找到否 true) and keeps the session. Refused: no row
// (the session has ended, or the row's password is no longer the one it was opened with). Failed: after the
// remote-error message.
Proof readExaminee(CentralDb &db, const QString &token, const QString &password)
{
    bool ok = false;
    // A failed call shows the remote error here, so callers add no message for Failed.
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM \"KsDuKaoSheng\"(?)"), {token}, &ok);
    if (!ok) {
        remoteError();
        return Proof::Failed;
    }
    if (!q.next())
        return Proof::Refused;
    // Columns are read by name, so their order in KsDuKaoSheng does not matter; a missing name
    // gives an invalid value, read as 0, false or empty.
    const QSqlRecord r = q.record();
    auto v = [&r](const char *name) { return r.value(QString::fromUtf8(name)); };
    ExamRec.考类 = v("考类").toString();
    ExamRec.考试人 = v("考试人").toString();
    // ExamRec keeps the password the caller gave; no column is read for it.
    ExamRec.密码 = password;
    ExamRec.姓名 = v("姓名").toString();
    ExamRec.部门 = v("部门").toString();
    ExamRec.电话 = v("电话").toString();
    ExamRec.设置日 = dateOf(v("设置日"));
    ExamRec.考试日 = dateOf(v("考试日"));
    ExamRec.有效日 = dateOf(v("有效日"));
    ExamRec.考毕否 = v("考毕否").toBool();
    ExamRec.百分分 = v("百分分").toFloat();
    ExamRec.总题分 = v("总题分").toFloat();
    ExamRec.登录次数 = v("登录次数").toInt();
    ExamRec.考试分钟 = v("考试分钟").toInt();
    ExamRec.已用分钟 = v("已用分钟").toInt();
    ExamRec.考类排名 = v("考类排名").toInt();
    ExamRec.知识题数 = v("知识题数").toInt();
    ExamRec.知识对数 = v("知识对数").toInt();
    ExamRec.判断题数 = v("判断题数").toInt();
    ExamRec.判断对数 = v("判断对数").toInt();
    ExamRec.单选题数 = v("单选题数").toInt();
    ExamRec.单选对数 = v("单选对数").toInt();
    ExamRec.多选题数 = v("多选题数").toInt();
    ExamRec.多选对数 = v("多选对数").toInt();
    ExamRec.填空题数 = v("填空题数").toInt();
    ExamRec.填空对数 = v("填空对数").toInt();
    ExamRec.解答题数 = v("解答题数").toInt();
    ExamRec.解答对数 = v("解答对数").toInt();
    ExamRec.总题数 = v("总题数").toInt();
    ExamRec.总对数 = v("总对数").toInt();
    ExamRec.找到否 = true;
    // The session is replaced and examSessionGone cleared only here, so a refused or failed read
    // keeps the earlier state.
    Session = {token, ExamRec.考类, ExamRec.考试人};
    examSessionGone = false;
    return Proof::Proved;
}
} // namespace

Proof proveExaminee(const QString &examinee, const QString &category, const QString &password,
                    const VdqUsbUser::WaitCancelled &cancelled)
{
    // Cleared first, so any result but Proved leaves ExamRec marked not found.
    ExamRec.找到否 = false;
    CentralDb db(CnnSql);
    bool ok = db.ok();
    VdqUsbUser::ClaimResult claim;
    if (ok) {
        // The attempt is recorded and committed first; only its claim, in a later statement, compares the password.
        // The device token of the examinee's earlier log-in here puts the attempt in a lane of its own.
        const QString deviceKey = VdqUsbUser::ExamineeDeviceKey(category, examinee);
        claim = VdqUsbUser::ClaimLogIn(
            db, QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM "KsDengLu"(?, ?, ?, ?))"),
            {text(category), text(examinee), text(password), text(VdqUsbUser::DeviceToken(deviceKey))}, cancelled);
        ok = claim.claim != VdqUsbUser::Claim::Failed;
        // The device token is stored only after a Right claim.
        if (claim.claim == VdqUsbUser::Claim::Right)
            VdqUsbUser::KeepDeviceToken(deviceKey, claim.device);
    }
    // Wrong, ValidityPassed, Throttled and Cancelled map to their Proof with no message; the other
    // claims go on below.
    switch (claim.claim) {
    case VdqUsbUser::Claim::Wrong: return Proof::Refused;
    case VdqUsbUser::Claim::ValidityPassed: return Proof::ValidityPassed;
    case VdqUsbUser::Claim::Throttled: return Proof::Throttled;
    case VdqUsbUser::Claim::Cancelled: return Proof::Cancelled;
    default: break;
    }
    // A failed connection or claim shows the remote error once, here.
    if (!ok) {
        remoteError();
        return Proof::Failed;
    }
    // The claim's token, not the password, opens the examinee's row.
    return readExaminee(db, claim.token, password);
}

Proof rereadExaminee(const QString &examinee, const QString &category, const QString &password,
                     const VdqUsbUser::WaitCancelled &cancelled)
{
    ExamRec.找到否 = false;
    // A session already held for this examinee and category is reread by its token, with no new
    // log-in attempt.
    if (Session.holds(examinee, category)) {
        CentralDb db(CnnSql);
        if (!db.ok()) {
            remoteError();
            return Proof::Failed;
        }
        const Proof read = readExaminee(db, Session.token, password);
        // Only Refused (session gone or password changed) falls through to a full log-in; Proved
        // and Failed return as they are.
        if (read != Proof::Refused)
            return read;
    }
    return proveExaminee(examinee, category, password, cancelled);
}

} // namespace ExamRoom

namespace VdqSqlKu {

bool CunYiYongFenZhong(const QString &examinee, const QString &category, int minutes, bool sealing,
                       ExamRoom::ExamTime *told, bool quiet)
{
    // A call is made only for the session's own examinee and category; any other pair takes the
    // failure path.
    bool ok = ExamRoom::Session.holds(examinee, category);
    CentralDb db(CnnSql);
    ok = ok && db.ok();
    QSqlQuery q;
    // Both statements take the session token and the minutes.
    if (ok)
        q = db.run(sealing ? QStringLiteral("SELECT \"KsFengJuan\"(?, ?)")
                           : QStringLiteral("SELECT * FROM \"KsCunFenZhong\"(?, ?)"),
                   {ExamRoom::Session.token, minutes}, &ok);
    // The seal answers true or false; the minute save one row with the server's count, or none.
    if (!ok || !q.next() || (sealing && !q.value(0).toBool())) {
        // The message is skipped when quiet, or when the server reports the session ended;
        // examSessionEnded() may make its own call to find out.
        if (!ExamRoom::examSessionEnded() && !quiet)
            remoteError();
        return false;
    }
    // Four columns fill ExamTime in member order; a seal fills nothing.
    if (told && !sealing)
        *told = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toLongLong(), q.value(3).toBool()};
    return true;
}

bool JieShuKaoShi(const QString &examinee, const QString &category, float percentage, QString *report)
{
    // The minutes sent are ExamRec.已用分钟 as last read, not a figure the caller gives.
    const ExamRoom::Outcome done = ExamRoom::Session.holds(examinee, category)
                                       ? ExamRoom::handIn(percentage, ExamRec.已用分钟, report)
                                       : ExamRoom::Outcome::Refused;
    if (done != ExamRoom::Outcome::Done) {
        if (!ExamRoom::examSessionEnded())
            remoteError();
        return false;
    }
    return true;
}

bool PaiMingKaoLei(const QString &category, QStringList *skipped, ExamRoom::Outcome *outcome)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // unnest turns the returned array into rows of one text column b.
    if (ok)
        q = db.run(QStringLiteral("SELECT b FROM unnest(\"KsGlPaiMing\"(?, ?, ?)) AS b"), organiser() << text(category),
                   &ok);
    // outcome is written whether or not the call succeeded.
    const ExamRoom::Outcome done = ok ? ExamRoom::Outcome::Done : failureOf(db);
    if (outcome)
        *outcome = done;
    if (!ok) {
        // With an outcome pointer, only Refused shows the message and NotSent or Unknown are left
        // to the caller; without one every failure shows it, unless the session ended.
        if (!outcome || done == ExamRoom::Outcome::Refused)
            remoteError(db);
        return false;
    }
    QStringList left;
    while (q.next())
        left << q.value(0).toString();
    if (skipped)
        *skipped = left;
    return true;
}

QString PingFenKaoSheng(const QString &examinee, const QString &category, bool asOrganiser)
{
    ExamRoom::Score s;
    // Organisers, or any pair other than the session's, are scored through KsGlPingFen; a Busy,
    // NoSet or failed scoring gives an empty report.
    if (asOrganiser || !ExamRoom::Session.holds(examinee, category))
        return ExamRoom::scoreExaminee(examinee, category, &s) == ExamRoom::Scoring::Scored
                   ? ExamRoom::reportText(examinee, category, s)
                   : QString();
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // The examinee's own session token asks KsPingFen, with no organiser account.
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsPingFen\"(?)"), {ExamRoom::Session.token}, &ok);
    if (!ok || !readScore(q, s))
        return QString();
    return ExamRoom::reportText(examinee, category, s);
}

bool XiaZaiTuPianDaoWenJian(const QString &questionNo, const QString &filePath, int slot)
{
    // The server hands out a picture only for a question of the current examinee's set.
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // Any slot other than 2 asks for slot 1.
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsTuPian\"(?, ?, ?)"),
                   {text(ExamRoom::Session.token), text(questionNo), slot == 2 ? 2 : 1}, &ok);
    if (!ok)
        return false;
    // No row removes any stale file at filePath; a null picture returns false and leaves the file
    // as it was.
    if (!q.next()) {
        if (QFile::exists(filePath))
            QFile::remove(filePath);
        return false;
    }
    if (q.value(0).isNull())
        return false;
    QFile f(filePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = q.value(0).toByteArray();
    // True only when every byte was written.
    return f.write(bytes) == bytes.size();
}

} // namespace VdqSqlKu
