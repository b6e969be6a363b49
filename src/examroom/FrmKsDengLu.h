#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The door of the remote exam room: the examinee picks a category and his number, proves the password handed
// out by the invigilator, completes name, department and telephone and starts the exam; the organiser's buttons
// open the SQL console, the category and examinee windows.
//
// The password is checked by the server (the examinee list carries no passwords); once proved, the typed text
// stands in ExamRec.密码 and the exam token in ExamRoom::Session.
class FrmKsDengLu : public QDialog {
    Q_OBJECT
public:
    explicit FrmKsDengLu(QWidget *parent = nullptr);

    void Form_Load();
    void Combo考类_Click();
    void Combo考试人_Click();
    void Command提取_Click();
    void Command登录_Click();
    void dcBut管理_Click();
    void dcBut考类_Click();
    void dcBut考生_Click();
    void dcBu查询_Click() {}
    void dcBut帮助_Click();
    void dcBut退出_Click();

    // True after a successful log-in: the opener shows the exam window once this window has gone.
    bool examRequested() const { return startExam; }

    // The windows the organiser's buttons open (set by the exam room's command registration).
    static inline std::function<void(QWidget *parent)> openCategories;
    static inline std::function<void(QWidget *parent)> openExaminees;

    QComboBox *Combo考类 = nullptr;
    QComboBox *Combo考试人 = nullptr;
    QLineEdit *Text密码 = nullptr;
    QLineEdit *Text姓名 = nullptr;
    QLineEdit *Text部门 = nullptr;
    QLineEdit *Text电话 = nullptr;
    QPushButton *Command提取 = nullptr;
    QPushButton *Command登录 = nullptr;
    QPushButton *dcBut管理 = nullptr;
    QPushButton *dcBut考类 = nullptr;
    QPushButton *dcBut考生 = nullptr;
    QPushButton *dcBu查询 = nullptr;
    QPushButton *dcBut帮助 = nullptr;
    QPushButton *dcBut退出 = nullptr;
    QLabel *LabDengDai = nullptr; // the server's waiting time while the password check waits its turn

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void disableEntry();
    void clearPersonal(bool enabled);
    // After a record of the log-in without an answer: whether the server holds it (said either way, or that it cannot
    // be asked).
    bool loggedInAfterNoAnswer(int before);
    bool startExam = false;
};
