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
    // Ends a statement that is running (its button, Esc, or closing the window).
    void Command取消_Click();

    // The login role of the console on the central database.
    static QString ConsoleRole();
    // Said after a statement was cancelled once it had been sent: its outcome is unknown.
    static QString CancelledText();
    // A statement sent that got no answer: what it did cannot be asked of the server (it is any statement).
    static QString UnansweredText();

    bool running() const { return run != nullptr; }

    QPlainTextEdit *TextVdq = nullptr;
    QLineEdit *TextMm = nullptr;
    QPushButton *CommandVdq = nullptr;
    QPushButton *Command取消 = nullptr; // shown while a statement runs
    QComboBox *Combo表 = nullptr;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Run {
        bool cancelled = false;
        bool closed = false; // the window was closed while it ran
    };
    Run *run = nullptr; // the statement running, if any
};
