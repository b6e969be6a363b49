#pragma once
#include "core/LocalDb.h"
#include "core/VdqGeShi.h"

#include <QColor>
#include <QDialog>
#include <QMap>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

class ClickLabel;
class PictureHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class RichTextBox;

// The mock-exam window: the current user's set of 考题库 (at most 120 questions, grouped by nature), one
// question at a time, with the numbered grid, the clock, hand-in and review.
//
// Exam mode (UserRec.考题号 set): answers and marks are saved at once, never judged on the screen; the clock
// stores the used minutes and hands in at the end. Review mode (after the hand-in): every question shows its
// verdict. The enabled state of the hand-in button is the mode.
//
// The rows are read when the window opens (as a static record set would be) and written back one row at a time.
class FrmKaoShi : public QDialog {
    Q_OBJECT
public:
    explicit FrmKaoShi(QWidget *parent = nullptr);
    ~FrmKaoShi() override;

    // Where the layout table's origin lies in the window, in twips: the question area starts below the grid.
    static constexpr int QuestionTop = 1290;
    // The question area is placed this much higher than the layout table gives (more room below the grid).
    static constexpr int ExamShift = 300;

    int rowCount() const { return RowCount; }
    int position() const { return pos >= 0 && pos < RowCount ? pos + 1 : 0; } // absolute position, 0 = none
    bool examMode() const;
    int tickCount() const { return TickCount; }
    bool clockRunning() const;
    int gridColour(int k) const { return k >= 1 && k <= 120 ? colours[k] : -1; }
    QString currentId() const;
    int beepCount() const { return beeps; }
    QColor feedbackColour() const { return feedback; }
    bool editRequested() const { return editWanted; }
    int zoomLevel() const { return ZoomLevel; }
    PictureHost *host() const { return ShockwaveFlash1; }
    const GeShiLayout &layout() const { return geo; }

    // Opens the question editor on CanFaBiaoHao; set by the area that provides the editor. While it is not set
    // the edit button stays hidden.
    static inline std::function<void(QWidget *parent)> openQuestionEditor;

    void ShowQuestion();
    void cmdFirst_Click();
    void cmdLast_Click();
    void cmdNext_Click();
    void cmdPrevious_Click();
    void Com提示_Click();

    // Answering and marking.
    void optionClicked(int option); // the letter or the text of option 0..4 (A..E)
    void markClicked(int option);   // the visible mark of option 0..4
    void LabA_Click() { optionClicked(0); }
    void LabB_Click() { optionClicked(1); }
    void LabC_Click() { optionClicked(2); }
    void LabD_Click() { optionClicked(3); }
    void LabE_Click() { optionClicked(4); }
    void CheckAutoSubmit();
    void ButHuiDa_Click();
    void lblLabels_Click(int index);
    void CmdBiaoJi_Click();
    void dcButEdit_Click();
    void dcBut提交_Click();
    void HandIn();

    // The grid (1..120) and the leave button (121).
    void dcButton1_Click(int index);

    // Pictures and focus.
    void CreateFlashControl(int which);
    void ExtractTuFile(const QString &faBiaoHao, const QString &fileName, int which);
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
    void Form_Activate();

public slots:
    // The clock: once a second while the window is open.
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
    void makeInert();
    void colourGridAtLoad();
    void setGridColour(int k, int colour);
    void setClockLabels();
    QVariant column(int col) const;
    QString columnText(int col) const;
    int currentNature() const;
    void updatePosition();
    void beep();
    void setFeedbackColour(const QColor &c);
    bool editButtonAllowed() const;
    bool writeAnswer(const QString &answer, bool right, double earned);

    std::unique_ptr<LocalDb> db;
    QVector<QVector<QVariant>> rows;
    int RowCount = 0;
    int pos = -1; // 0-based; -1 before the first, RowCount after the last
    int TickCount = 0;
    int ZoomLevel = 0;
    int beeps = 0;
    bool editWanted = false;
    QColor feedback;
    GeShiLayout geo;
    std::array<int, 121> colours{};

    std::array<QPushButton *, 122> dcButton1{}; // 1..121
    std::array<QPushButton *, 6> dcButColor{};
    std::array<RichTextBox *, 7> RichTextBox_{}; // 1..6
    std::array<ClickLabel *, 5> Lab{};           // LabA..LabE
    std::array<ClickLabel *, 5> LabOk{};         // LabAok..LabEok
    QLineEdit *TextHuiDa = nullptr;
    QPushButton *ButHuiDa = nullptr;
    QPushButton *Com提示 = nullptr;
    ClickLabel *LabMyDaAn = nullptr;
    QMap<int, QLineEdit *> txtFields;
    QMap<int, ClickLabel *> lblLabels;
    QLabel *labTime1 = nullptr, *labTime2 = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *CmdBiaoJi = nullptr, *dcBut提交 = nullptr, *dcButEdit = nullptr;
    QPushButton *dcButTuDa = nullptr, *dcButTu00 = nullptr;
    PictureHost *ShockwaveFlash1 = nullptr;
    QTimer *MyTimer = nullptr;
};
