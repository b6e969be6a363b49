#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The remote log-in: asks for the remote user number and password and logs the account in on the server.
// Accepted when the account is logged in (UserRec, PaperRec and YcDengLu then describe it); a refused or
// failed log-in shows its message and leaves the user as he was.
class FrmYcDengLu : public QDialog {
    Q_OBJECT
public:
    explicit FrmYcDengLu(QWidget *parent = nullptr);

    void dcBut登录_Click();
    void dcBut取消_Click();

    static QString RefusedMessage();
    static QString EmptyNumberMessage();

    QLineEdit *TextYhh = nullptr; // the remote user number
    QLineEdit *TextMm = nullptr;  // the password, shown as "*"
    QPushButton *dcBut登录 = nullptr;
    QPushButton *dcBut取消 = nullptr;
    QLabel *LabDengDai = nullptr; // the server's waiting time while the log-in waits its turn
};
