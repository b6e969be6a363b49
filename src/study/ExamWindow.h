#pragma once
#include "core/VdqGeShi.h"
#include "widgets/parts/WindowKeys.h"

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QRect>
#include <QVariant>
#include <QVector>
#include <array>
#include <functional>

class ClickLabel;
class PictureHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class RichTextBox;

// What the two exam windows, the mock exam (FrmKaoShi) and the exam room (FrmKsKaoShi), have alike: the grid of
// question buttons with its legend, leave button and clock labels; the question area with its letters and marks,
// answer box, verdict and the saved and correct answers; the bottom row of navigation, mark and hand-in buttons;
// picture 1 with its zoom buttons; showing a question for answering or for review; navigation, keys and the
// clicks that put the picture back. Each window adds where its questions come from, its clock and its hand-in.
//
// The questions are rows read when the window opens; the enabled state of the hand-in button is the mode
// (enabled: the exam is open; disabled: review).
class ExamWindow : public QDialog {
    Q_OBJECT
public:
    // Where the layout table's origin lies in the window, in twips (below the grid), and how much higher than the
    // table says the question texts, letters, marks and picture stand.
    static constexpr int QuestionTop = 1290;
    static constexpr int Shift = 300;

    // Where the two windows' designs differ. Places are in twips; row 0 of the question area is the row under
    // the grid.
    struct Design {
        QString clockCaption; // LabFen
        QRect clockCaptionPlace;
        bool clockCaptionTip; // LabFen carries the clock's tool tip too
        QVector<int> labels;  // the elements of lblLabels
        int scoreLabel;       // the element bound to 得分数
        QString scoreTip;     // of Label本题, the score and Label分数
        int scoreLeft;        // Label本题; the score and Label分数 follow it
        int legendLeft;       // LabelTs1
        QRect legendButton;   // dcButColor(0) in row 0; the others follow
        int legendStep;       // from one legend button to the next
        int legendTextOffset; // LabTuLi(i) right of dcButColor(i)
        bool legendSamples;   // the legend buttons carry sample numbers
        std::array<QColor, 6> palette;
        bool textTips;           // the question and option boxes carry their tool tips
        QString previousCaption; // cmdPrevious; the bottom row follows its width
        int previousWidth;
        QString markCaption; // CmdBiaoJi before a question is shown
        QString positionTip; // lblLabels(11)
        QString idTip;       // lblLabels(9)
        int handInLeft;      // dcBut提交
        QColor handInColour; // none when invalid
        QRect zoomPlace;     // dcButTuDa; dcButTu00 follows
        int zoomStep;
        int feedbackTop; // Com提示, whose left and width come from the layout table
        int feedbackHeight;
        int answersTop;           // LabelHuiDa and the saved answer; LabMyDaAn and the correct answer under them
        QString correctTip;       // LabMyDaAn
        int hostTop;              // where the picture host is made, before it is placed
        bool nextIsDefault;       // Enter presses cmdNext
        QString handInQuestion;   // asked by dcBut提交
        QString sealQuestion;     // asked by the leave button in an open exam
        QString reanswerQuestion; // asked by a click on the saved answer
    };

    ~ExamWindow() override;

    int position() const { return pos >= 0 && pos < count() ? pos + 1 : 0; } // 1-based, 0 = none
    bool examMode() const;
    bool clockRunning() const;
    int gridColour(int k) const { return k >= 1 && k <= 120 ? colours[k] : -1; }
    int beepCount() const { return beeps; }
    int zoomLevel() const { return ZoomLevel; }
    QColor feedbackColour() const { return feedback; }
    PictureHost *host() const { return ShockwaveFlash1; }
    const GeShiLayout &layout() const { return geo; }

    void ShowQuestion();
    void cmdFirst_Click();
    void cmdLast_Click();
    void cmdNext_Click();
    void cmdPrevious_Click();
    void Com提示_Click();
    // The grid (1..120) and the leave button (121).
    void dcButton1_Click(int index);

    // Answering and marking.
    void optionClicked(int option); // the letter or the text of option 0..4 (A..E)
    void markClicked(int option);   // the visible mark of option 0..4
    void CheckAutoSubmit();
    virtual void ButHuiDa_Click() = 0;
    virtual void CmdBiaoJi_Click() = 0;
    void lblLabels_Click(int index);
    void dcBut提交_Click();
    virtual void HandIn() = 0;

    // Picture 1 and the focus.
    void CreateFlashControl(int mode);
    virtual void ExtractTuFile(const QString &faBiaoHao, const QString &fileName, int which) = 0;
    void ShowTuNormal();
    void ShowTuFull();
    void ZoomTu();
    void RestoreTuAndFocus();
    void ShockwaveFlash1_GotFocus();
    void dcButTuDa_Click();
    void dcButTu00_Click();
    void FocusNextButton();

    // The window sees every key before its controls; the keys are not used up.
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    virtual void Form_Activate() = 0;

    // The seconds counted towards the exam's next minute.
    int tickCount() const { return ticks; }

public slots:
    // The clock: once a second while the window is open; here every 60th second of the exam is a minute passed (a
    // window whose time is kept elsewhere counts its own way).
    virtual void MyTimer_Timer();

protected:
    ExamWindow(const Design &design, QWidget *parent);

    // True while the clock must neither count nor start another minute (the window's own minute step runs).
    virtual bool clockHeld() const { return false; }
    // A minute of the exam passed.
    virtual void minutePassed() = 0;

    int count() const { return int(rows.size()); }
    QVariant value(int col) const; // of the current row; invalid when there is none
    QString text(int col) const;
    int currentNature() const;
    // The answer the marks or the typed text give, as it is saved.
    QString answerShown() const;

    // The bound controls take the current row's values.
    virtual void bindRow() = 0;
    // Whether picture 1 of the type given is shown, and the file it is shown from.
    virtual bool showsPicture(const QString &type) const = 0;
    virtual QString pictureFile(const QString &type) = 0;
    // What a window shows beside the question (after the mode's controls).
    virtual void showOwnControls() {}
    // Shows the question at the 1-based position p (within the set).
    virtual void moveTo(int p);
    // The leave button's Yes in an open exam.
    virtual void seal();
    // Whether a question handed in counts as right when the window opens in review.
    virtual bool rightAtLoad(const QVariant &answer, const QVariant &key) const = 0;

    // Grid buttons count()+1 .. 120 grey and disabled, the others coloured from their rows.
    void colourGridAtLoad(int answerCol, int markerCol, int keyCol);
    // Every grid button grey and disabled, the leave button "退出", no hand-in, the clock stopped.
    void greyWholeGrid();
    void setGridColour(int k, int colour);
    void setLeaveCaption(bool exit);
    void setClockLabels(qint64 minutes, qint64 used);
    void beep();
    void setFeedbackColour(const QColor &c);
    QPushButton *makeButton(const QString &name, const QString &caption, const QString &tip);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QVector<QVector<QVariant>> rows;
    int pos = -1; // 0-based; -1 before the first row, count() after the last

    std::array<QPushButton *, 122> dcButton1{}; // 1..121
    std::array<QPushButton *, 6> dcButColor{};
    std::array<RichTextBox *, 7> RichTextBox_{}; // 1..6
    std::array<ClickLabel *, 5> Lab{};           // LabA..LabE
    std::array<ClickLabel *, 5> LabOk{};         // LabAok..LabEok
    QMap<int, QLineEdit *> txtFields;
    QMap<int, ClickLabel *> lblLabels;
    QLineEdit *TextHuiDa = nullptr;
    QPushButton *ButHuiDa = nullptr, *Com提示 = nullptr, *CmdBiaoJi = nullptr, *dcBut提交 = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *dcButTuDa = nullptr, *dcButTu00 = nullptr;
    ClickLabel *LabMyDaAn = nullptr;
    QLabel *labTime1 = nullptr, *labTime2 = nullptr;
    PictureHost *ShockwaveFlash1 = nullptr;
    QTimer *MyTimer = nullptr;

private:
    void buildControls();
    // Grid buttons first..120 hold no question: greyed and disabled.
    void greyGridFrom(int first);

    Design design;
    WindowKeys::EnterFrame enterFrame; // the focused button takes Enter, or else cmdNext where it is the default
    int ZoomLevel = 0;
    int beeps = 0;
    QColor feedback;
    GeShiLayout geo;
    std::array<int, 121> colours{};
    int ticks = 0;
};
