#pragma once
#include "core/db/LocalDb.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The paper window: adds papers, edits a paper's name, sort key, organisation, remark and five codes, steps
// through the papers, makes one the current user's default and normalises the codes of its questions.
//
// Opened on CanShiJuanID (blank: all papers) with the action CanCaoZuo ("添加": start adding); both are
// cleared when the window unloads. The rows are read once when the window opens; the boxes are bound to the
// current row, and every change made in them stays pending in its row until the update button writes all
// pending rows at once.
class FrmShiJuan : public QDialog {
    Q_OBJECT
public:
    explicit FrmShiJuan(QWidget *parent = nullptr);
    ~FrmShiJuan() override;

    // True while a paper window is shown.
    static bool isShown() { return shownCount > 0; }

    int recordCount() const { return int(rows.size()); }
    int position() const { return pos + 1; } // 1-based; 0 when the record set is empty
    bool adding() const { return addFlag; }
    bool editing() const { return editFlag; }
    int beepCount() const { return beeps; }
    QString fieldText(int box) const; // the text of txtFields(box)

    void Form_Load();
    void Form_Unload();
    // The window sees every key before its controls.
    void Form_KeyDown(int key, Qt::KeyboardModifiers shift);
    void adoPrimaryRS_MoveComplete();
    void ComboDrop_Click(int index);
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void cmdRefresh_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void Com默认ID_Click();
    void Com试题归一_Click();

    void FillComboDrop();
    void ShowListNames();
    void SetButtons();
    void SetEditMode(bool browsing);
    void PickPosition(const QString &name);
    void PickStage(const QString &name);
    void PickCategory(const QString &name);
    void PickNature(const QString &name);
    void PickDifficulty(const QString &name);

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row {
        QVector<QVariant> stored; // as read (or as last written)
        QVector<QVariant> values; // with the pending changes
        bool isNew = false;
        QSet<int> shownOnly; // columns changed by showing the codes' names, not by the user
    };

    void buildControls();
    void openRecordSet();
    bool rowCanBeLeft();
    void moveTo(int index);
    void showRow();
    void boxEdited(int box);
    void pick(int list, const QString &name);
    bool writePending(QString *error);
    void beep();

    std::unique_ptr<LocalDb> db;
    QVector<Row> rows;
    int pos = -1;
    int bookmark = -1; // the row shown before an add began; -1 while none was remembered
    bool editFlag = false;
    bool addFlag = false;
    bool syncing = false;
    bool showingNames = false;
    bool unloaded = false;
    bool counted = false; // counted in shownCount
    int beeps = 0;
    static inline int shownCount = 0;

    QMap<int, QLineEdit *> txtFields;
    QPlainTextEdit *remarkBox = nullptr; // txtFields(17), several lines
    std::array<QLineEdit *, 6> TextDrop{};
    std::array<QComboBox *, 6> ComboDrop{};
    QLabel *Lab标题 = nullptr;
    QLabel *LabJiLu = nullptr;
    QLineEdit *TextJiLu = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdEdit = nullptr, *cmdUpdate = nullptr, *cmdCancel = nullptr;
    QPushButton *cmdClose = nullptr, *cmdRefresh = nullptr;
    QPushButton *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdLast = nullptr;
    QPushButton *Com默认ID = nullptr, *Com试题归一 = nullptr;
};
