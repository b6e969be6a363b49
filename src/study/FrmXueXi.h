#pragma once
#include "core/db/LocalDb.h"
#include "core/VdqGeShi.h"
#include "widgets/parts/WindowKeys.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

class ClickLabel;
class PictureHost;
class QLabel;
class QLineEdit;
class QPushButton;
class RichTextBox;

// The study window: walks through the questions of the study statement (XueXiSql) one at a time, judges each
// answer at once and counts it in the question's row.
//
// The window reads the statement's keys (发表号) in order when it opens and reads one question's columns
// when that question is first shown; a question shown again keeps the values first read, as a snapshot of
// the opening would.
class FrmXueXi : public QDialog {
    Q_OBJECT
public:
    explicit FrmXueXi(QWidget *parent = nullptr);
    ~FrmXueXi() override;

    // Opens the questions of XueXiSql and shows the first; false (message shown) when they cannot be read.
    bool loaded() const { return loadedOk; }
    int recordCount() const { return int(keys.size()); }
    int rowsRead() const { return int(rows.size()); } // questions whose columns have been read
    int position() const { return pos + 1; }          // 1-based
    QString currentId() const;
    // The edit button closed the window to hand the question (CanFaBiaoHao) to the question editor.
    bool editRequested() const { return editWanted; }
    int zoomLevel() const { return ZoomLevel; }
    int beepCount() const { return beeps; }
    QColor feedbackColour() const { return feedback; }
    const GeShiLayout &layout() const { return geo; }
    PictureHost *host(int which) const { return which == 2 ? ShockwaveFlash2 : ShockwaveFlash1; }

    // Opens the question editor on CanFaBiaoHao; set by the area that provides the editor. While it is not set
    // the edit button stays hidden.
    static inline std::function<void(QWidget *parent)> openQuestionEditor;

    // The current question on the screen; false when its row could not be read (lastError tells why).
    bool ShowCurrentQuestion();
    QString lastError() const { return error; }

    void cmdFirst_Click();
    void cmdLast_Click();
    void cmdNext_Click();
    void cmdPrevious_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void Com提示_Click();
    void dcButEdit_Click();

    // Marking: the letter or the text of option 0..4 (A..E) was clicked.
    void markOption(int option);
    void LabA_Click() { markOption(0); }
    void LabB_Click() { markOption(1); }
    void LabC_Click() { markOption(2); }
    void LabD_Click() { markOption(3); }
    void LabE_Click() { markOption(4); }
    void AutoSubmitIfComplete();
    void ButHuiDa_Click();

    // Pictures.
    void CreateFlashHosts(int which);
    void LoadPicFromDb(const QString &faBiaoHao, const QString &fileName, int which);
    void ShockwaveFlash1_GotFocus() { pictureClicked(1); }
    void ShockwaveFlash2_GotFocus() { pictureClicked(2); }
    void EnlargePic(int which);
    void ZoomPic(int which);
    void RestorePic(int which);
    void dcButTuDa_Click();
    void dcButTu00_Click();
    void FocusNextButton();

    // The window sees every key before its controls; true when the key was used up (Esc on an enlarged picture).
    bool Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    void Form_Activate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    bool Form_Load();
    bool loadRow(int index, QString *why);
    QVariant column(int col) const;
    QString columnText(int col) const;
    int currentNature() const;
    void pictureClicked(int which);
    void beep();
    void updatePosition();
    // Runs a navigation step; an error is reported with its own description.
    void navigate(const std::function<void()> &move, bool focusAfter = false);
    void setFeedbackColour(const QColor &c);
    bool editButtonAllowed() const;

    std::unique_ptr<LocalDb> db;
    QStringList keys;
    QHash<int, QVector<QVariant>> rows; // rows read so far, by position
    int pos = 0;                        // 0-based; -1 before the first, keys.size() after the last
    bool loadedOk = false;
    bool editWanted = false;
    QString error;
    GeShiLayout geo;
    int ZoomLevel = 0;
    int beeps = 0;
    QColor feedback;
    WindowKeys::EnterFrame enterFrame{this}; // the focused button takes Enter; the window has no default button

    std::array<RichTextBox *, 8> RichTextBox_{}; // 1..7
    std::array<ClickLabel *, 5> Lab{};           // LabA..LabE
    std::array<QLabel *, 5> LabOk{};             // LabAok..LabEok
    QLineEdit *TextHuiDa = nullptr;
    QPushButton *ButHuiDa = nullptr;
    QPushButton *Com提示 = nullptr;
    ClickLabel *LabMyDaAn = nullptr;
    QMap<int, QLineEdit *> txtFields;
    QMap<int, QLabel *> lblLabels;
    QLabel *LabJiLu = nullptr;
    QLineEdit *TextJiLu = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *cmdRefresh = nullptr, *cmdClose = nullptr, *dcButEdit = nullptr;
    QPushButton *dcButTuDa = nullptr, *dcButTu00 = nullptr;
    PictureHost *ShockwaveFlash1 = nullptr;
    PictureHost *ShockwaveFlash2 = nullptr;
};
