#pragma once
#include <QDialog>
#include <QSet>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The organiser's exam categories: an editable grid over 考类表 (说明 shows twice, as the 10th and the last
// column), a row written to the server when the cursor leaves it or on the update button, deletion of a row, and
// the test that counts the bank questions a row's condition selects. Only the two privileged users at level 8 or
// more work here (the log-in window opens it for the first only); the server checks it again for every write and
// every count.
class FrmKsLeibie : public QDialog {
    Q_OBJECT
public:
    explicit FrmKsLeibie(QWidget *parent = nullptr);

    void Form_Load();
    void Form_Activate();
    void datPrimaryRS_MoveComplete();
    void cmdAdd_Click();
    void cmdUpdate_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void Command测试_Click();

    QTableWidget *grdDataGrid = nullptr;
    QWidget *picButtons = nullptr;
    QLineEdit *TextJiLu = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdUpdate = nullptr, *cmdDelete = nullptr, *cmdRefresh = nullptr;
    QPushButton *cmdClose = nullptr, *Command测试 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fill();
    void addNewRowLine();
    // Writes a changed row; false after its failure was told.
    bool saveRow(int row);
    // Takes a deleted row out of the grid.
    void removeRow(int row);
    // Shows the server's values of a row (after a save without an answer that the server holds).
    void showServerRow(int row, const QString &key);
    int lastRow() const; // the last stored row (the new-row line excluded), -1 when none
    QStringList keys;    // the stored key of each grid row; empty for the new-row line and unsaved rows
    QSet<int> dirty;
    bool filling = false;
};
