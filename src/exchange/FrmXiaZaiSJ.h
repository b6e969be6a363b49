#pragma once
#include "VdqSqlKuExchange.h"

#include <QDialog>
#include <QVariant>

#include <functional>

class DataGrid;
class FrameXinXi;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// The remote paper window: the papers of the central database (at most 300, filtered by category), their
// download into the local database, and their administration by level (audit, reverse audit, credit, price,
// delete). The server checks every right again.
class FrmXiaZaiSJ : public QDialog {
    Q_OBJECT
public:
    explicit FrmXiaZaiSJ(QWidget *parent = nullptr);
    ~FrmXiaZaiSJ() override;

    DataGrid *grid() const { return grdDataGrid; }
    FrameXinXi *frame() const { return FrameXinXi_; }

    void Form_Initialize();
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void ComboDrop_Click();
    void grdDataGrid_SelChange();
    void grdDataGrid_AfterColUpdate(int row, int column, const QVariant &oldValue);
    void grdDataGrid_Error(int row, int column, const QString &typed);
    void Com下载数据_Click();
    void Com审核试卷_Click();
    void Com反向审核_Click();
    void Com设置信誉度_Click();
    void Com设置虚拟金_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void LabelCom_Click();
    void DeletePaperRemote(const QString &paperId);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool readList(QString *error);
    void download();
    bool comboNumber(int *value) const;
    bool refusedBelow(int least, QPushButton *button, const QString &text, const QString &title = QString());
    // A command on a remote paper, as its end is told.
    struct Command {
        QString paperId;
        bool unanswered = false; // the call got no answer (asked right after it)
        QString failure;         // the command's error message
        QString success;         // told when done
        QString doing;           // names the command in the messages after a call without an answer
        QString notDone;         // told when the server holds the paper as the command did not leave it
        QString check;           // how the user checks while the server cannot be asked
        // Whether the server's row (found: 1, or 0 when the paper is gone) shows the command done.
        std::function<bool(int found, const VdqSqlKu::PaperState &)> holds;
        std::function<QString()> doneText; // when set, the text told when done (after a call without an answer)
    };
    void reportOutcome(int result, const Command &command);
    bool askAfterNoAnswer(const Command &command);
    void sessionEnded();
    static int writeOrder(const QString &paperId, int order, QString *error);

    QLabel *LabBiaoTi = nullptr, *LabTiShi = nullptr;
    QComboBox *ComboDrop = nullptr, *Combo数字 = nullptr;
    DataGrid *grdDataGrid = nullptr;
    QWidget *picButtons = nullptr;
    QPushButton *Com下载数据 = nullptr, *Com审核试卷 = nullptr, *Com反向审核 = nullptr, *Com设置信誉度 = nullptr,
                *Com设置虚拟金 = nullptr, *cmdDelete = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr;
    FrameXinXi *FrameXinXi_ = nullptr;
    QString category; // the filter's category code; empty = all
    bool unloaded = false;
};
