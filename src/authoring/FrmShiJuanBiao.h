#pragma once
#include <QDialog>

class DataGrid;
class QLabel;
class QPushButton;
class QWidget;

// The paper list: every local paper in a grid, from which a paper is deleted with its questions, made the
// current user's default, or opened in the paper window (to add, to manage one, or to page through all).
class FrmShiJuanBiao : public QDialog {
    Q_OBJECT
public:
    explicit FrmShiJuanBiao(QWidget *parent = nullptr);
    ~FrmShiJuanBiao() override;

    DataGrid *grid() const { return grdDataGrid; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void grdDataGrid_SelChange();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void Com添加试卷_Click();
    void Com设置默认_Click();
    void Com查看数据_Click();
    void Com单卷格式_Click();

    // Deletes the paper, its questions and the mock-exam sets of all users; false (message shown) on failure.
    bool DeletePaperLocal(const QString &paperId);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool readList(QString *error);
    void openPaperWindow(bool stayOpen);

    DataGrid *grdDataGrid = nullptr;
    QWidget *picButtons = nullptr;
    QPushButton *cmdDelete = nullptr, *Com添加试卷 = nullptr, *Com单卷格式 = nullptr, *Com设置默认 = nullptr;
    QPushButton *Com查看数据 = nullptr, *cmdClose = nullptr, *cmdRefresh = nullptr;
    bool unloaded = false;
};
