#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include "core/VdqYcUser.h"

class QWidget;

// The exam room's operations on the central database. The server does the work in its own functions
// (sql/central/examroom.sql): the organiser's operations send the remote account (UserRec.用户号 and its session
// token in UserRec.密码) and the server checks the privileged user number and the level; the examinee's operations
// send the exam token that the server issued when the examinee proved his password.
namespace ExamRoom {

// The exam session of the examinee who logged in last: issued by VdqSqlKu::DuKaoShengJiLu.
struct ExamSession {
    QString token;
    QString category;
    QString examinee;
    bool holds(const QString &examinee_, const QString &category_) const
    {
        return !token.isEmpty() && examinee == examinee_ && category == category_;
    }
};
inline ExamSession Session;

// The result of scoring one examinee's set.
struct Score {
    int 总题数 = 0, 总对数 = 0;
    float 总题分 = 0, 得分 = 0, 百分分 = 0;
    int 知识题数 = 0, 知识对数 = 0, 判断题数 = 0, 判断对数 = 0, 单选题数 = 0, 单选对数 = 0;
    int 多选题数 = 0, 多选对数 = 0, 填空题数 = 0, 填空对数 = 0, 解答题数 = 0, 解答对数 = 0;
};

// The organiser's scoring of one examinee (with the organiser's rights, never through an exam session): Scored
// (s receives it), NoSet (the examinee has no question set, which cannot be scored), Busy (another connection holds
// the examinee's row: nothing was scored, try again later) or Failed (refused, the remote session ended, or the server
// could not be asked; no message but the ended session's), or Unknown (sent without an answer: scored or not, which
// scoring again tells, since it writes only what changes).
enum class Scoring { Scored, NoSet, Busy, Failed, Unknown };

// What the organiser is told when another connection holds an examinee's row (the organiser's calls never wait on
// it: the examinee is left as he was).
QString busyText();
Scoring scoreExaminee(const QString &examinee, const QString &category, Score *s = nullptr);

// The five-line report of a scoring.
QString reportText(const QString &examinee, const QString &category, const Score &s);

// The set size of a category's 总题数: above 120 gives 120, then below 30 gives 100.
int clampSetSize(qint64 stored);

// The percentage rounded to two decimals as the system stores it ("0.00" read back); 0 when total is 0.
float percent(float earned, float total);

// One row of the examinee table as the organiser sees it (passwords included), in grid order.
QStringList examineeColumns();
// The rows of the examinee table (all when category is empty); false after a failure (no message).
bool examineeRows(const QString &category, QVector<QVector<QVariant>> &rows, QString *error = nullptr);

// What became of a call that writes (the examinee's or the organiser's): Done; Refused by the server (answered,
// nothing written); NotSent (no connection could be made: the server never saw it); Unknown (sent, and the connection
// was lost or the server did not answer in time: it may have been done or not, and only the server can tell).
enum class Outcome { Done, Refused, NotSent, Unknown };

// The organiser's writes below give, with outcome, what became of a failed call (Outcome: Refused, NotSent, or Unknown
// when it was sent and got no answer, so that the window asks the server what it holds: examineeStates, categoryState).

// Adds an examinee number to a category: 0 added, 1 already there, 2 there more than once, -1 failure.
int addExaminee(const QString &category, const QString &examinee, QString *error = nullptr, Outcome *outcome = nullptr);
// Deletes the examinee row of that key with its question set; false after a failure (no message).
bool deleteExaminee(int key, QString *error = nullptr, Outcome *outcome = nullptr);
// Deletes every set of a category and clears its examinees' results; false after a failure (no message). busy
// receives the examinees left as they were because another connection held their rows.
bool resetCategory(const QString &category, int *busy = nullptr, QString *error = nullptr, Outcome *outcome = nullptr);

// An examinee row as the server holds it after the organiser's commands: its key, the day its set was made, its
// password, the questions its set holds now and the first of their keys (a set made again has new keys).
struct ExamineeState {
    int key = 0;
    QString examinee;
    QDateTime made;
    QString password;
    int questions = 0;
    qint64 firstQuestion = 0; // 0: no set
};
// What the server holds of the examinees of a category (of one examinee when examinee is not empty), read once an
// organiser's command still running on them has ended ("KsGlZhuangTai"): asked after a command without an answer. False
// when the server could not be asked (no message; sessionEnded: the remote log-in has ended).
bool examineeStates(const QString &category, const QString &examinee, QVector<ExamineeState> &rows,
                    bool *sessionEnded = nullptr);

// The categories offered at log-in: 考类 above a blank and 有效日 later than the given time, descending.
bool loginCategories(const QDateTime &now, QStringList &out);
// The examinees of a category offered at log-in (有效日 later than the time), ascending.
bool loginExaminees(const QString &category, const QDateTime &now, QStringList &out);

// Generates the sets of every examinee of a category in one transaction ("generate all"): the examinee rows and
// the questions generated; false after a failure or when the category has no usable condition (no message).
bool generateCategory(const QString &category, int setSize, int *examinees, int *questions, QString *error = nullptr,
                      Outcome *outcome = nullptr);

// Writes the personal data of the examinee of the current session and counts the log-in; false on failure and
// when the session has ended (a new set was generated meanwhile). outcome as the organiser's writes (Outcome, below).
bool recordLogIn(const QString &name, const QString &department, const QString &phone, Outcome *outcome = nullptr);

// giveAnswer (below) as true when the answer was written: time receives what was stored, earned 0 (the server does
// not tell the points of an open exam), timeUp whether the exam's minutes are used up (SQLSTATE XS002).
bool saveAnswer(qint64 key, const QString &answer, float *earned, QDateTime *time, bool *timeUp = nullptr);
inline constexpr char TimeUpState[] = "XS002";
// The server's refusal of an answer to an exam that is handed in.
inline constexpr char HandedInState[] = "XS003";

// One answer of the current session's examinee (no message): Done, or why not. timeUp and handedIn receive the
// server's reason for a refusal (XS002, XS003); time receives what was stored.
Outcome giveAnswer(qint64 key, const QString &answer, QDateTime *time, bool *timeUp = nullptr,
                   bool *handedIn = nullptr);
// The hand-in of the current session's examinee (no message): Done (committed; report receives the report of the
// finished exam, empty when that second call failed), Refused (no live session, or the server failed it), NotSent
// or Unknown.
Outcome handIn(float percentage, int minutes, QString *report);

// The exam's time as the server counts it, which the minute save brings back.
struct ExamTime {
    int usedMinutes = 0;    // 已用分钟 (the whole minutes of usedSeconds)
    int allowedMinutes = 0; // 考试分钟
    qint64 usedSeconds = 0;
    bool handedIn = false;  // 考毕否: the exam is handed in (its clock stands still)
    bool isUp() const { return usedMinutes >= allowedMinutes; }
};

// The exam of the current session as the server holds it, read through the session (no message): Told (state
// receives it), Ended (the session no longer lives: see examSessionEnded) or Unreachable. Asked after a call whose
// outcome is unknown, before the window says anything.
enum class Asked { Told, Ended, Unreachable };
Asked askExam(ExamTime *state);
// The log-ins the server holds for the examinee of the current session, and the name it holds (after a record of the
// log-in without an answer), read through the session as askExam reads.
Asked askLogIns(int *count, QString *name);

// Category rows (the category window): the 23 columns of 考类表 in grid order.
QStringList categoryColumns();
bool categoryRows(QVector<QVector<QVariant>> &rows, QString *error = nullptr);
// Writes one category row (oldKey empty = a new row); false with the server's reason.
bool saveCategory(const QString &oldKey, const QVector<QVariant> &row, QString *error = nullptr,
                  Outcome *outcome = nullptr);
bool deleteCategory(const QString &key, QString *error = nullptr, Outcome *outcome = nullptr);
// What the server holds of a category row ("KsGlKaoLeiChaXun"), once a save or delete still running on it has ended:
// 0 no row of the key, 1 the row holds the values of row (as saveCategory writes them), 2 it holds others (row null:
// the row is there); -1 when the server could not be asked (no message; sessionEnded: the remote log-in has ended).
int categoryState(const QString &key, const QVector<QVariant> *row, bool *sessionEnded = nullptr);

// Proves an examinee's password to the server and, when right, reads his row into ExamRec (找到否 true) and keeps
// the exam session. ValidityPassed: the password was right but the exam's validity (有效日) has passed.
// Throttled: the examinee's attempts kept it from being tried in time. Cancelled: the user ended the wait (see
// VdqUsbUser::LogInWait). Failed: the server could not be asked (the remote-error message has been shown).
enum class Proof { Proved, Refused, ValidityPassed, Throttled, Failed, Cancelled };
// "本次考试已超过有效日期，请联系监考人员或管理员！"
QString validityPassedText();
Proof proveExaminee(const QString &examinee, const QString &category, const QString &password,
                    const VdqUsbUser::WaitCancelled &cancelled = {});
// Reads the examinee's row again with the exam session that proving his password opened (his row's password must
// still be the one proved); without such a session, or when it has ended, proves the password again.
Proof rereadExaminee(const QString &examinee, const QString &category, const QString &password,
                     const VdqUsbUser::WaitCancelled &cancelled = {});

// After a failed call of the examinee's: true when his exam session is no longer live on the server (the organiser
// generated a new set or deleted the category's sets meanwhile, which ends it), so that he must log in again; the
// session is then forgotten, and every later call answers true until the next log-in. False when the session lives
// or the server could not be asked.
bool examSessionEnded();
// What the examinee is told then.
QString examSessionEndedMessage();

// The organiser test of the windows: either privileged user number (or only the first) at level 8 or more.
bool isOrganiser(bool firstOnly);

// True once after an organiser's call was refused because the remote session has ended: the user has been told
// ("远程用户的登录已失效，请重新登录。") and the remote log-in has ended, so the window adds no message of its own.
bool takeSessionEnded();
// A failed organiser call's message, shown unless the call found the session ended (the user was told that).
void informFailure(QWidget *window, const QString &text);

} // namespace ExamRoom

// The exam room's share of the central procedures.
namespace VdqSqlKu {

// The number of 总题库 rows a category condition selects; -1 after the remote-error message.
int TongJiYuanChengTiShu(const QString &condition);
// The set size of a category (30..120, or 100); never reports.
int DuKaoLeiTiShu(const QString &category);
// The condition of a category; empty when there is none, and after the remote-error message.
QString DuKaoLeiTiaoJian(const QString &category);
// Deletes an examinee's set; false after the remote-error message (or ExamRoom::busyText() when another connection
// holds the examinee's row). With outcome given, a call sent without an answer (Unknown) shows no message: the caller
// asks the server what it holds.
bool ShanChuKaoTi(const QString &examinee, const QString &category, ExamRoom::Outcome *outcome = nullptr);
// Generates an examinee's set: the number of questions, -1 after the remote-error message (or ExamRoom::busyText()
// when another connection holds the examinee's row). With outcome given, as ShanChuKaoTi.
int ShengChengKaoTi(const QString &examinee, const QString &category, int setSize,
                    ExamRoom::Outcome *outcome = nullptr);
// Proves the examinee's password to the server and reads his row into ExamRec (找到否 true). False without a
// message when the password or the row is not right; false after the remote-error message on a failure.
bool DuKaoShengJiLu(const QString &examinee, const QString &category, const QString &password);
// Saves the minutes used; false after the remote-error message (none when quiet). The save raises the server's
// count only; told receives the exam's time as the server counts it after the save. The seal (sealing) also stops the
// server's clock and ends the exam session until the next log-in (and tells nothing).
bool CunYiYongFenZhong(const QString &examinee, const QString &category, int minutes, bool sealing = false,
                       ExamRoom::ExamTime *told = nullptr, bool quiet = false);
// Hand-in: finished and ExamRec.已用分钟; the server scores the set in the same transaction and stores its own
// percentage (the one passed is not trusted). report receives the report of the finished exam, the one
// PingFenKaoSheng gives, asked for after the hand-in is committed (empty when that call failed). False after the
// remote-error message.
bool JieShuKaoShi(const QString &examinee, const QString &category, float percentage, QString *report = nullptr);
// Ranks a category; false after the remote-error message (a category without examinees included). skipped receives
// the examinees the ranking left unplaced because another connection held their rows. With outcome given, a call
// that did not reach the server or got no answer (NotSent, Unknown: the ranking may have been done) shows no message:
// the caller tells.
bool PaiMingKaoLei(const QString &category, QStringList *skipped = nullptr, ExamRoom::Outcome *outcome = nullptr);
// Scores an examinee's set and returns the report; empty on failure, never a message. The examinee of the
// current exam session scores his own set once it is finished; anybody else, and the organiser's windows always
// (asOrganiser), score with the organiser's rights.
QString PingFenKaoSheng(const QString &examinee, const QString &category, bool asOrganiser = false);
// Writes picture 1 (or 2 for slot 2) of a question of the current exam session's set into a file; false when there
// is none, and for a question outside the set.
bool XiaZaiTuPianDaoWenJian(const QString &questionNo, const QString &filePath, int slot);

} // namespace VdqSqlKu
