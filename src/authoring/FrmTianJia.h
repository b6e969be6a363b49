#pragma once
#include "FrmTianJiaRecordSet.h"
#include "core/db/LocalDb.h"
#include "core/VdqGeShi.h"

#include <QColor>
#include <QDialog>
#include <QMap>
#include <array>
#include <functional>
#include <memory>

class ClickLabel;
class PictureHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RichTextBox;

// The question editor: one 总题库 row at a time from a record set of its own (the question named by
// CanFaBiaoHao, else the default paper's questions, else the user's own), with add, edit, save, cancel,
// delete, navigation, the nature layout, classification lists, pictures and the rich-text tools.
//
// The bound text boxes txtFields(N) show the current row; what is typed or set in them goes into the row when
// the window moves to another row or saves. The rich texts are read from the row by ShowQuestion and written
// into it by the save.
class FrmTianJia : public QDialog {
    Q_OBJECT
public:
    explicit FrmTianJia(QWidget *parent = nullptr);
    ~FrmTianJia() override;

    // ComManSetup closed the window so that its opener shows the paper window on CanShiJuanID.
    bool paperWindowRequested() const { return paperWanted; }

    // ---- Opening, navigation and saving ----
    void Form_Load();
    void Form_Activate();
    void Form_Click();
    // The window sees every key first; true when the key was used.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    void Form_Unload();
    void cmdAdd_Click();
    void cmdEdit_Click();
    // The save; true when the row was written (the picture handlers go on only then).
    bool cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void CheckPic_Click();
    void ComboDaAn_Click();
    void Combo答题秒数_Click();
    void Combo得分数_Click();
    void Combo虚拟金_Click();
    void ComManSetup_Click();
    void SetButtons(bool b);

    // ---- Nature, options and answer list ----
    void LayoutByXingZhi();
    void FillDaAnList(int nature);
    bool NewRecordDefaults(const QString &id);
    bool NewRecordCopyDefaults(const QString &id);

    // ---- Display and classification ----
    void ShowQuestion();
    void FillDropLists();
    void ShowClassNames();
    void SetWeiZhiCode(const QString &name);
    void SetJieDuanCode(const QString &name);
    void SetLeiBieCode(const QString &name);
    void SetXingZhiCode(const QString &name);
    void SetNanDuCode(const QString &name);
    void ComboDrop_Click(int index);

    // ---- Pictures and movies ----
    void CreateFlashControls(int mode);
    void CreateFlashControl1(int mode);
    void CreateFlashControl2(int mode);
    void ExtractTuFile(const QString &id, const QString &file, int which);
    void ShowTu1Full() { showTuFull(1); }
    void ShowTu2Full() { showTuFull(2); }
    void ShowTu1Normal() { showTuNormal(1); }
    void ShowTu2Normal() { showTuNormal(2); }
    void ComUpLoad1_Click() { loadPicture(1); }
    void ComUpLoad2_Click() { loadPicture(2); }
    void lblLabels_Click(int index);
    void txtFields_Click(int index);
    void dcButTu00_Click();

    // ---- Rich-text formatting and special characters ----
    void RichTextBox_GotFocus(int n);
    void RichTextBox_LostFocus(int n);
    void txtFields_LostFocus();
    void Comman01_Click(); // superscript step
    void Comman02_Click(); // back to normal
    void Comman03_Click(); // subscript step
    void Comman04_Click() { sizeButton(25); }
    void Comman05_Click() { sizeButton(21); }
    void Comman06_Click() { sizeButton(18); }
    void Comman06b_Click() { sizeButton(16); }
    void Comman06a_Click() { sizeButton(14); }
    void Comman07_Click(); // underline
    void Comman08_Click(); // bold
    void Comman09_Click(); // italic
    void Comman10_Click() { colourButton(QColor(255, 0, 0)); }
    void Command10a_Click() { colourButton(QColor(0, 255, 0)); }
    void Command10b_Click() { colourButton(QColor(0, 0, 255)); }
    void Command10c_Click() { colourButton(QColor(255, 0, 255)); }
    void Command10d_Click() { colourButton(QColor(0, 0, 0)); }
    // A special-character button or list item: T into the format target (checkRoom false only for "Ξ").
    void InsertSpecial(const QString &t, bool checkRoom = true);
    void Combo符号_Click();
    void Combo序号_Click();
    void Combo拼音_Click();

    // ---- State, for the windows and tests that look at it ----
    bool IsEditing = false;
    bool IsAdding = false;
    bool NatureChanged = false;
    RichTextBox *FormatTarget = nullptr;
    QString captionText() const { return caption; }
    const TianJiaRecordSet &records() const { return rs; }
    int beepCount() const { return beeps; }
    QLineEdit *field(int index) const { return txtFields.value(index); }
    RichTextBox *richBox(int n) const { return RichTextBox_[n]; }
    PictureHost *host(int which) const { return which == 2 ? ShockwaveFlash2 : ShockwaveFlash1; }
    const GeShiLayout &layout() const { return geo; }
    QString keptId() const { return newId; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    // The save, with statements that must be written in its transaction.
    bool saveRow(const QVector<TianJiaRecordSet::Statement> &extra);
    void buildFormatFrame();
    void buildFieldPanel();
    // Bound boxes: the row's values into the boxes, and what the boxes hold back into the row. A move keeps
    // only what changed after the row was shown; a save also keeps what showing it repaired.
    void showBoundValues();
    void storeBoundValues(bool saving);
    void keepLaidOutValues();
    void moveComplete();
    // Moves with the pending box values kept in the row; then ShowQuestion.
    void navigate(const std::function<void()> &move);
    void reportError(const QString &description);
    void beep();
    int currentNatureFromBox() const;
    void setCodeFromName(int list, const QString &name);
    void applyRights();
    void showTuFull(int which);
    void showTuNormal(int which);
    void loadPicture(int slot);
    void clearPicture(int slot);
    PictureHost *createHost(int which);
    void sizeButton(int points);
    void colourButton(const QColor &c);

    std::unique_ptr<LocalDb> db;
    TianJiaRecordSet rs;
    QString caption;
    QString returnKey;              // ReturnBookmark: the key of the row current when an add started
    QString newId;                  // the ID kept by the last add
    QMap<int, QString> shownText;   // the text each bound box got from the row
    QMap<int, QString> laidOutText; // the same once ShowQuestion had laid the row out (answer repaired)
    GeShiLayout geo;
    bool paperWanted = false;
    bool unloaded = false;
    int beeps = 0;

    QMap<int, QLineEdit *> txtFields;
    QMap<int, QLabel *> lblLabels;
    std::array<RichTextBox *, 8> RichTextBox_{};
    std::array<QComboBox *, 6> ComboDrop{};
    std::array<QLineEdit *, 6> TextDrop{};
    QComboBox *ComboDaAn = nullptr;
    QComboBox *Combo答题秒数 = nullptr;
    QComboBox *Combo得分数 = nullptr;
    QComboBox *Combo虚拟金 = nullptr;
    QComboBox *Combo符号 = nullptr;
    QComboBox *Combo序号 = nullptr;
    QComboBox *Combo拼音 = nullptr;
    QCheckBox *CheckPic = nullptr;
    QGroupBox *FrameTu1 = nullptr;
    QGroupBox *FrameTu2 = nullptr;
    QGroupBox *Frame8 = nullptr;
    QPushButton *ComUpLoad1 = nullptr, *ComUpLoad2 = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdEdit = nullptr, *cmdUpdate = nullptr, *cmdCancel = nullptr;
    QPushButton *cmdDelete = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *ComManSetup = nullptr, *dcButTu00 = nullptr;
    QLineEdit *TextJiLu = nullptr;
    QLabel *LabZong = nullptr, *LabJiLu = nullptr;
    PictureHost *ShockwaveFlash1 = nullptr;
    PictureHost *ShockwaveFlash2 = nullptr;
};
