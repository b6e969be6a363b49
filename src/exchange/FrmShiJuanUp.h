#pragma once
#include <QDialog>

class DataGrid;
class FrameXinXi;
class QLabel;
class QPushButton;
class QWidget;

// The upload window: the local papers the user may upload, and the upload of one of them with all its questions
// to the central database, with counters and a moving progress line.
class FrmShiJuanUp : public QDialog {
    Q_OBJECT
public:
    explicit FrmShiJuanUp(QWidget *parent = nullptr);
    ~FrmShiJuanUp() override;

    DataGrid *grid() const { return grdDataGrid; }
    FrameXinXi *frame() const { return FrameXinXi_; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void LabelCom_Click();
    void Com上传数据_Click();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool readList(QString *error);
    void upload();
    void sessionEnded();
    void refuse(const QString &text, const QString &title = QString());
    QString tooLongMessage(const QString &paperId, const QString &questionId);
    QString refusedMidway(const QString &paperId, const QString &questionId);
    QString noRoomMidway(const QString &paperId, int refused, const QString &closing);

    DataGrid *grdDataGrid = nullptr;
    QWidget *picButtons = nullptr;
    QPushButton *Com上传数据 = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr;
    FrameXinXi *FrameXinXi_ = nullptr;
    bool unloaded = false;
};
