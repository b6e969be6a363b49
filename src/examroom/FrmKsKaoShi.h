#pragma once
#include "study/ExamWindow.h"

namespace ExamRoom {
struct ExamTime;
}

// The remote exam window: the set of the examinee in ExamRec (the central 考题库 rows joined to the bank), read
// through the exam token of the log-in, one question at a time, with the numbered grid, the minute timer that
// saves the used minutes on the server, sealing, hand-in with the server's scoring, and review.
//
// The enabled state of the hand-in button is the mode: open (answers are taken) or finished (review). Every
// answer goes to the server at once; a question answered since the set was read is read again before it shows.
//
// The exam's time is the server's: the window runs the server's count (taken when the window opens and back from
// every minute save) on the clock, so a call that waits or a message box that stays open loses none of it; the
// timer only looks at the clock once a second.
class FrmKsKaoShi : public ExamWindow {
    Q_OBJECT
public:
    explicit FrmKsKaoShi(QWidget *parent = nullptr);
    ~FrmKsKaoShi() override;

    int QuestionCount() const { return count(); }
    bool examOpen() const { return examMode(); }
    int answeredFlag(int k) const { return k >= 1 && k <= 120 ? AnsweredFlags[k] : 0; }
    int readCount() const { return reads; }
    // The seconds of the exam used: the server's count at the last save, run on by the clock since.
    qint64 usedSeconds() const;
    QVariant column(const QString &name) const; // the current row's value of a column of the set

    // Frame (opening, grid, navigation, timer, hand-in).
    void MyTimer_Timer() override;
    int GoToQuestion(int pos);
    void HandIn() override;
    void ClearAnsweredFlags();
    void Form_Activate() override;

    // Pictures.
    void ExtractTuFile(const QString &questionNo, const QString &filePath, int flag) override;

    // Answering and marking.
    void ButHuiDa_Click() override;
    void CmdBiaoJi_Click() override;
    void dcButton成绩_Click();
    // What the examinee is told when an answer did not reach the server (the network or the server failed).
    static QString AnswerNotSavedText();
    // What the examinee is told when an answer comes after the exam's time is used up (before the hand-in).
    static QString TimeUpText();
    // An answer was sent and no reply came, and the server could not be asked what it holds for the question.
    static QString AnswerUnknownText();
    // An answer came after the exam was handed in (from this window or from another computer).
    static QString HandedInText();
    // The minute save found the exam handed in (from another computer, or by a hand-in whose reply was lost).
    static QString FoundHandedInText();
    // A hand-in was sent and no reply came, and the server could not be asked whether it holds it.
    static QString HandInUnknownText();
    // The server holds the hand-in, but its report could not be read.
    static QString ReportMissingText();
    // While the server's time is up (or a hand-in waits for the server) and a save fails, the save is tried again
    // this often, not only at the next minute.
    static constexpr int RetryMs = 3000;

protected:
    void minutePassed() override;
    void bindRow() override;
    bool showsPicture(const QString &type) const override;
    QString pictureFile(const QString &type) override;
    void moveTo(int p) override;
    void seal() override;
    bool rightAtLoad(const QVariant &answer, const QVariant &key) const override;

private:
    void Form_Load();
    void noQuestions();
    bool readSet();
    // After a failed call: when the exam session has ended on the server, the examinee is told once that he must
    // log in again, and the window closes. False when the session lives (the caller reports the failure).
    bool sessionEnded();
    // The window's count becomes the server's.
    void takeServerTime(const ExamRoom::ExamTime &t);
    void startClock(qint64 usedSecs);
    // The labels and ExamRec.已用分钟 follow the count.
    void showClock(qint64 usedSecs);
    // An answer came after the time was used up: the examinee is told so, and the exam is handed in.
    void answerAfterTimeUp();
    // The marks of the current question as the server holds them.
    void showStoredMarks();
    // An answer was sent without a reply: the set is read again and the question shows what the server holds.
    void answerWithoutReply(int p, const QString &answer);
    // The answer the server holds for position p is shown as taken: the grid, the flag, the next question.
    void answerTaken(int p, const QString &answer, const QDateTime &when);
    // The server holds the exam as handed in: the set is read again with its keys, the grid shows right and wrong,
    // the report shows (lead before it) and the window is in the finished mode.
    void finishFromServer(const QString &lead, QString report);
    // The grid's right and wrong colours (and ExamRec.百分分) from a set read with its keys.
    void colourResults();
    // A hand-in that was not done: the exam stays open at p0 (after message, when not empty).
    void handInNotDone(int p0, const QString &message, bool retrySoon);

    std::array<int, 121> AnsweredFlags{};
    int reads = 0;
    qint64 clockSecs = 0;   // the server's count of seconds used ...
    qint64 clockMs = 0;     // ... at this reading of the monotonic clock
    qint64 stepMinute = 0;  // the minute of the count at the last minute step: the next one comes after it
    int stepDepth = 0;      // minute steps under way (the timer keeps firing inside a step's message box)
    bool handingIn = false; // the timer keeps firing inside the hand-in's message boxes
    qint64 retryMs = -1;    // the monotonic time of a save tried again before the next minute (-1: none due)
    bool retrying = false;  // the step under way is such a save (its failure shows no message)
    bool handInWanted = false; // a hand-in whose outcome was not known: the next save that arrives finishes it
    bool endedTold = false; // the examinee was told that his exam session has ended
    QPushButton *dcButton成绩 = nullptr;
};
