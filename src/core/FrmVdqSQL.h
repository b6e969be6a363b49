#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The administrator SQL console: runs one typed statement on the central database. It connects with the
// console's own role; the access code typed into TextMm is that role's password, checked by the server.
class FrmVdqSQL : public QDialog {
    Q_OBJECT
public:
    explicit FrmVdqSQL(QWidget *parent = nullptr);

    void Form_Load();
    void CommandVdq_Click();

    // The login role of the console on the central database.
    static QString ConsoleRole();

    QPlainTextEdit *TextVdq = nullptr;
    QLineEdit *TextMm = nullptr;
    QPushButton *CommandVdq = nullptr;
    QComboBox *Combo表 = nullptr;
};
