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

    std::array<int, 121> AnsweredFlags{};
    int reads = 0;
    qint64 clockSecs = 0;   // the server's count of seconds used ...
    qint64 clockMs = 0;     // ... at this reading of the monotonic clock
    qint64 stepMinute = 0;  // the minute of the count at the last minute step: the next one comes after it
    int stepDepth = 0;      // minute steps under way (the timer keeps firing inside a step's message box)
    bool handingIn = false; // the timer keeps firing inside the hand-in's message boxes
    bool endedTold = false; // the examinee was told that his exam session has ended
    QPushButton *dcButton成绩 = nullptr;
};
