#pragma once
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The transfer engine between the local and the central database. Papers and questions reach the central
// tables only through the server's functions, which authenticate the caller with UserRec.用户号 and the session
// token in UserRec.密码. No operation shows a message: the windows tell the user. When the server answers that the
// session has ended, an operation says so (VdqUsbUser::SessionEndedResult, or its sessionEnded flag) and changes
// nothing on this computer; the window then runs VdqUsbUser::SessionEnded.
namespace VdqMyShangXia {

// A call the server refused because a value is longer than it takes (SQLSTATE 22001). (Apart from
// VdqUsbUser::SessionEndedResult and ThrottledResult.)
constexpr int TooLongResult = -5;
// A question the server answered with its refusal (-2): the rights, a number or picture type it does not take.
constexpr int RefusedResult = -6;

// What the server would refuse of an upload: the paper (questionId empty) or a question, with the server's reason
// ("owner", "fixed", "builtin", "scheme", "author", "picture") and the user number, paper or picture type it names.
struct UploadRefusal {
    QString questionId;
    QString reason;
    QString detail;
};

// Asks the server, before anything is sent, what it would refuse of the local paper and its questions (or of the one
// question given): the refusals in `refusals`, the paper first, then the questions in the paper's order. 0 when
// asked (the list may be empty), -2 on failure, VdqUsbUser::SessionEndedResult, or TooLongResult.
int UploadRefusals(const QString &paperId, QVector<UploadRefusal> &refusals, const QString &onlyQuestion = QString());

// The message that names what is refused and why, with the remedy where there is one; `others` more questions are
// refused beside it; `closing` says what became of the upload.
QString UploadRefusalText(const UploadRefusal &refusal, int others, const QString &closing);

// Checks the local paper row and the rows of its questions (or only the question given) against the sizes the
// server takes, and the whole paper against the bounds of one upload, before anything is sent: empty when everything
// fits, otherwise the message that names the paper or question and the field (a picture with the editor's size
// advice), or the bound.
QString UploadTooLarge(const QString &paperId, const QString &onlyQuestion = QString());

// An upload is sent in short calls, each a transaction of its own on the server, into a staging area that belongs
// to this user's upload, and applied by a last call in one transaction: the paper with all its questions and the
// recount, or nothing. No central transaction spans the calls, however long the sending takes. The server's upload
// token, made when the paper row is sent, stands for the upload; only this user's session can add to, apply or
// discard it. A newer upload of the same user replaces it; one left alone for an hour is void.
struct Upload {
    QString paperId;
    QString token; // empty until the server took the paper row
};

// The server no longer has the upload open: replaced by a newer upload of the same user, applied already, or left
// alone for an hour. Nothing of it reached the paper and question tables.
constexpr int GoneResult = -7;
// The upload would pass the server's bounds of one upload (below).
constexpr int BoundResult = -8;
// The bounds of one upload on the server: its questions, and the bytes of their texts and pictures as sent.
constexpr int MaxUploadQuestions = 10000;
constexpr qint64 MaxUploadBytes = qint64(256) * 1024 * 1024;
// The bounds of the server's staging area refused a write: the user has written as much into it as the server takes
// from one user within an hour (HourlyBoundResult), or the area is full (BusyResult: the server is busy, the user
// tries again later). Nothing was written.
constexpr int HourlyBoundResult = -9;
constexpr int BusyResult = -10;

// The room the server has for an upload now: the bytes the upload would count against the bounds of the staging
// area (`needed`), what the user may still write this hour (`remaining`, of `hourly`), the minutes until the user's
// hour ends, and whether the area is too full to take it (`busy`).
struct UploadRoom {
    qint64 needed = 0;
    qint64 remaining = 0;
    qint64 hourly = 0;
    int minutes = 0;
    bool busy = false;
};
// Asks the server, before anything is sent, for its room for the local paper and its questions. 0 with `room`
// filled, -2 on failure, VdqUsbUser::SessionEndedResult.
int AskUploadRoom(const QString &paperId, UploadRoom &room);
// The message for an upload that the server has no room for: busy, or past the user's bound of the hour (with the
// sizes and the minutes to wait); `refused` (HourlyBoundResult or BusyResult) names the server's refusal where it
// refused a call, whatever `room` says now. Empty when neither refused nor out of room. `closing` says what became of
// the upload.
QString UploadRoomText(const UploadRoom &room, const QString &closing, int refused = 0);

// Sends one local paper row to the server after raising its local 上传数 by 1, and opens the upload (`upload`). 3 the
// server has no paper of that number (it is created when the upload is applied), 2 the user may change the
// existing one, 1 refused (no right, or the paper is fixed on the server), 0 refused (20 questions or fewer), -2
// failure (no local row, a value that cannot be sent, no connection, the call failed), TooLongResult (a value too
// long for the server), HourlyBoundResult, BusyResult; any other value the server returns is passed on. An ended
// session leaves the local 上传数 as it was.
int ShangChuanShiJuan(const QString &paperId, Upload &upload);

// Downloads one remote paper row: the server checks the right, charges the points and records the download.
// True with the row in `row` (a refusal row has an 编号 that sorts below "0"); false on failure, `row` unchanged.
// `charge` is the charge named to the user (-1: none named): the server refuses a download whose charge is another,
// with a refusal row whose 虚拟金 holds the charge now.
bool XiaZaiShiJuan(const QString &paperId, int xzCs, QSqlRecord &row, bool *sessionEnded = nullptr, int charge = -1);

// The points the server will charge the current user for downloading the paper now: 0 without a price, 1 for a
// re-download the server knows of (or of the user's own paper), else the price; -1 on failure or without the paper.
int XiaZaiKouJian(const QString &paperId);

// The server recounts a remote paper; its question count, or -1 on failure or refusal.
int TongJiShiJuan(const QString &paperId);

// Sends one local question into the upload. 1 the server has no question of that number, 0 it has (created or
// updated when the upload is applied), -1 not in the local database (the server is not contacted), -2 failure,
// RefusedResult the server's refusal, TooLongResult a value too long for the server, GoneResult, BoundResult,
// HourlyBoundResult, BusyResult.
// `pictures` becomes the number of picture slots that hold a picture type.
int ShangChuanShiTi(const QString &questionId, int &pictures, const Upload &upload);

// A question of the upload as the server answered it: 1 or 0 as ShangChuanShiTi, -1 not in the local database (not
// sent), RefusedResult or BoundResult (the server staged nothing of the call from it on).
struct SentQuestion {
    QString id;
    int result = -2;
    int pictures = 0; // picture slots that hold a picture type
};
// What one call that sends questions carries at most: their values in bytes (the pooler drops a call above 4 MiB and
// 64 KiB with the statement and the protocol's own bytes, which stay far below the margin; a question larger than
// this goes alone), and questions.
constexpr qint64 MaxBatchBytes = qint64(3840) * 1024;
constexpr int MaxBatchQuestions = 1000;

// Sends the local questions ids[from], ids[from + 1], ... into the upload in one call, as many as fit its bounds, in
// their order; `reading(i)` is called before ids[i] is read. `sent` gets an entry for each question read and
// answered, in order: a question missing locally is not sent and goes on with the next; a question the server did
// not stage is the last entry. 0 when the server answered (at least one entry), -2 failure, TooLongResult,
// GoneResult or VdqUsbUser::SessionEndedResult: then `sent` is empty and nothing of the call counts.
int ShangChuanShiTiPi(const QStringList &ids, qsizetype from, const Upload &upload, QVector<SentQuestion> &sent,
                      const std::function<void(qsizetype)> &reading = {});

// What the last call of an upload answered.
struct UploadOutcome {
    UploadRefusal refusal; // what the server refused (questionId empty: the paper)
    int created = 0;       // questions created and updated on the server
    int updated = 0;
    int total = 0; // the server's paper now counts that many questions
};

// Applies the upload on the server in one transaction: the paper and every question sent into it, with the rules
// checked again on the rows as they then stand, and the recount. 3 the paper was created, 2 updated (with the
// counts in `outcome`); 1 the paper was refused, RefusedResult a question was refused (what and why in
// `outcome.refusal`; the upload is discarded); GoneResult; VdqUsbUser::SessionEndedResult; -2 failure (a call that
// got no answer may or may not have been applied, whole).
int ShangChuanTiJiao(const Upload &upload, UploadOutcome &outcome);

// Discards the upload on the server, when it can; an upload that is not discarded is void after an hour.
void ShangChuanQuXiao(const Upload &upload);

// Asks the server what became of an upload whose apply got no answer (waiting for an apply still running there); the
// answer holds for good: 3 or 2 it was applied (the counts in `outcome`), 0 it was still open and is discarded now,
// GoneResult it was not applied and is not open, VdqUsbUser::SessionEndedResult, -2 no answer (the outcome stays
// unknown).
int ShangChuanChaXun(const Upload &upload, UploadOutcome &outcome);

// The 42 question columns of a downloaded paper's questions, in the server's order; handed out only after the
// download of the paper (XiaZaiShiJuan) was committed. False on failure or refusal.
bool XiaZaiShiTi(const QString &paperId, QVector<QSqlRecord> &rows, bool *sessionEnded = nullptr);

// The 42 question columns, in the order the download reads and writes them.
const QStringList &QuestionColumns();

} // namespace VdqMyShangXia
