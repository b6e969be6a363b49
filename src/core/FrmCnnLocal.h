#pragma once
#include <QDialog>

class ClickLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The private-server window: a typed server address (tested, then used for the rest of the run and stored
// for next time) or back to the default servers.
class FrmCnnLocal : public QDialog {
    Q_OBJECT
public:
    explicit FrmCnnLocal(QWidget *parent = nullptr);

    void Form_Load();
    void OptionFwq_Click(int index);
    void LabelRead_Click();
    void dcButSave_Click();

    // The connection string of a private server at the address; empty when the address is not a host name
    // or an IP address (nothing typed may add keys to the string).
    static QString PrivateConnectionString(const QString &address);
    // CnnSql1, CnnSql2 and CnnSql back to the default servers of the version record.
    static void RestoreDefaultConnections();

    QLineEdit *TextFwq = nullptr;
    QRadioButton *OptionFwq[2] = {nullptr, nullptr};
    ClickLabel *LabelRead = nullptr;
    QPushButton *dcButSave = nullptr;
};
