#pragma once
#include "study/ExamWindow.h"

// The remote exam window: the set of the examinee in ExamRec (the central 考题库 rows joined to the bank), read
// through the exam token of the log-in, one question at a time, with the numbered grid, the minute timer that
// saves the used minutes on the server, sealing, hand-in with the server's scoring, and review.
//
// The enabled state of the hand-in button is the mode: open (answers are taken) or finished (review). Every
// answer goes to the server at once; a question answered since the set was read is read again before it shows.
class FrmKsKaoShi : public ExamWindow {
    Q_OBJECT
public:
    explicit FrmKsKaoShi(QWidget *parent = nullptr);
    ~FrmKsKaoShi() override;

    int QuestionCount() const { return count(); }
    bool examOpen() const { return examMode(); }
    int answeredFlag(int k) const { return k >= 1 && k <= 120 ? AnsweredFlags[k] : 0; }
    int readCount() const { return reads; }
    QVariant column(const QString &name) const; // the current row's value of a column of the set

    // Frame (opening, grid, navigation, timer, hand-in).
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

protected:
    bool clockHeld() const override { return inMinuteStep || handingIn; }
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

    std::array<int, 121> AnsweredFlags{};
    int reads = 0;
    bool inMinuteStep = false;
    bool handingIn = false; // the timer keeps firing inside the hand-in's message boxes
    bool endedTold = false; // the examinee was told that his exam session has ended
    QPushButton *dcButton成绩 = nullptr;
};
