#pragma once
#include "core/VdqGeShi.h"

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QVariant>
#include <QVector>
#include <array>

class ClickLabel;
class PictureHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class RichTextBox;

// The remote exam window: the set of the examinee in ExamRec (the central 考题库 rows joined to the bank), read
// through the exam token of the log-in, one question at a time, with the numbered grid, the minute timer that
// saves the used minutes on the server, sealing, hand-in with the server's scoring, and review.
//
// The enabled state of the hand-in button is the mode: open (answers are taken) or finished (review). Every
// answer goes to the server at once; a question answered since the set was read is read again before it shows.
class FrmKsKaoShi : public QDialog {
    Q_OBJECT
public:
    explicit FrmKsKaoShi(QWidget *parent = nullptr);
    ~FrmKsKaoShi() override;

    // Where the layout table's origin lies in the window, in twips (below the grid), and the shift upwards of the
    // question texts, letters, marks and picture against the layout table.
    static constexpr int QuestionTop = 1290;
    static constexpr int Shift = 300;

    int QuestionCount() const { return int(rows.size()); }
    int position() const { return pos >= 0 && pos < QuestionCount() ? pos + 1 : 0; }
    bool examOpen() const;
    int gridColour(int k) const { return k >= 1 && k <= 120 ? colours[k] : -1; }
    int answeredFlag(int k) const { return k >= 1 && k <= 120 ? AnsweredFlags[k] : 0; }
    int tickCount() const { return TimerTicks; }
    int readCount() const { return reads; }
    int beepCount() const { return beeps; }
    int zoomLevel() const { return TuZoom; }
    QColor feedbackColour() const { return feedback; }
    PictureHost *host() const { return ShockwaveFlash1; }
    const GeShiLayout &layout() const { return geo; }
    QVariant column(const QString &name) const; // the current row's value of a column of the set

    // Frame (opening, grid, navigation, timer, hand-in).
    int GoToQuestion(int pos);
    void HandIn();
    void ClearAnsweredFlags();
    void dcButton1_Click(int index);
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void dcBut提交_Click();
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    void Form_Activate();

    // Display.
    void ShowQuestion();

    // Pictures and focus.
    void CreateFlashControl(int mode);
    void ExtractTuFile(const QString &questionNo, const QString &filePath, int flag);
    void ShowTuNormal();
    void ShowTuFull();
    void ZoomTu();
    void FocusNextButton();
    void RestoreTuAndFocus();
    void ShockwaveFlash1_GotFocus();
    void dcButTuDa_Click();
    void dcButTu00_Click();

    // Answering and marking.
    void optionClicked(int option); // LabA_Click .. LabE_Click and RichTextBox2_Click .. RichTextBox6_Click
    void markClicked(int option);   // LabAok_Click .. LabEok_Click
    void CheckAutoSubmit();
    void ButHuiDa_Click();
    void CmdBiaoJi_Click();
    void lblLabels_Click(int index);
    void Com提示_Click();
    void dcButton成绩_Click();

public slots:
    void MyTimer_Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override; // Form_Click

private:
    void buildControls();
    void buildGrid();
    void Form_Load();
    void noQuestions();
    bool readSet();
    void setGridColour(int k, int colour);
    void setClockLabels();
    void bindRow();
    QString text(int col) const;
    int currentNature() const;
    void beep();
    void setFeedbackColour(const QColor &c);
    void setLeaveCaption(bool exit);

    QVector<QVector<QVariant>> rows;
    int pos = -1; // 0-based; -1 before the first row, QuestionCount() after the last
    std::array<int, 121> AnsweredFlags{};
    std::array<int, 121> colours{};
    int TimerTicks = 0;
    int TuZoom = 0;
    int reads = 0;
    int beeps = 0;
    bool inMinuteStep = false;
    bool handingIn = false; // the timer keeps firing inside the hand-in's message boxes
    QColor feedback;
    GeShiLayout geo;

    std::array<QPushButton *, 122> dcButton1{};
    std::array<QPushButton *, 6> dcButColor{};
    std::array<RichTextBox *, 7> RichTextBox_{};
    std::array<ClickLabel *, 5> Lab{};
    std::array<ClickLabel *, 5> LabOk{};
    QMap<int, QLineEdit *> txtFields;
    QMap<int, ClickLabel *> lblLabels;
    QLineEdit *TextHuiDa = nullptr;
    QPushButton *ButHuiDa = nullptr, *Com提示 = nullptr, *CmdBiaoJi = nullptr, *dcBut提交 = nullptr;
    QPushButton *dcButton成绩 = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *dcButTuDa = nullptr, *dcButTu00 = nullptr;
    ClickLabel *LabMyDaAn = nullptr;
    QLabel *labTime1 = nullptr, *labTime2 = nullptr;
    PictureHost *ShockwaveFlash1 = nullptr;
    QTimer *MyTimer = nullptr;
};
