#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Changes the password of a remote account on the server. An ordinary user changes his own password with the
// old one; the first or the second privileged user at level 8 or above may name any account. The window stays
// open after each attempt.
class FrmYcUserMM : public QDialog {
    Q_OBJECT
public:
    explicit FrmYcUserMM(QWidget *parent = nullptr);

    void Form_Load();
    void CmdXiuGaiMM_Click();

    QLabel *LabTop = nullptr;
    QLineEdit *TextUser = nullptr, *TextMiMa = nullptr, *TextNew1 = nullptr, *TextNew2 = nullptr;
    QPushButton *CmdXiuGaiMM = nullptr;

    static QString NumberLengthMessage();
    static QString OldPasswordMessage();
    static QString MismatchMessage();
    static QString NewPasswordMessage();
    static QString ChangedMessage();
    static QString WrongOldMessage();
    static QString NoAccountMessage();
    static QString NotChangedMessage();

private:
    // After a change without an answer: says what the server holds of the password (see CmdXiuGaiMM_Click).
    void askAfterNoAnswer(const QString &number, const QString &attempt, bool privilegedBefore, int generationBefore);
};
