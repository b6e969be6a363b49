#pragma once
#include <QDialog>
#include <QVariantMap>
#include <QVector>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The remote account's personal details (name, identity card, addresses, telephone and bank data) of the
// current user's own row on the server. Both buttons close the window and lead on to the settings window.
class FrmYcUser1 : public QDialog {
    Q_OBJECT
public:
    explicit FrmYcUser1(QWidget *parent = nullptr);

    bool loaded() const { return loadedOk; }
    // Whether the settings window should open now that this one is closed.
    bool nextWanted() const { return next; }

    void Form_Load();
    void Comb年份_Click();
    void cmdRefresh_Click();
    void cmdUpdate_Click();

    static QString LoadFailedMessage();
    static QString SaveFailedPrefix();

    // Edit boxes by the index of the column order (0 用户号 ... 16 说明); index 3 is the check box, 16 a
    // several-line box.
    QVector<QLineEdit *> txtFields;
    QCheckBox *chkFields3 = nullptr;
    QPlainTextEdit *txtFields16 = nullptr;
    QComboBox *Comb年份 = nullptr;
    QLabel *LabBiaoTi = nullptr, *Label1 = nullptr;
    QPushButton *cmdRefresh = nullptr, *cmdUpdate = nullptr;

    static const QStringList &Columns();

    // After a save of one of the account windows without an answer (what: "真实信息" or "配置信息", settings: the
    // settings window's columns): asks the server, says whether it holds the values as saved (asSaved compares) and
    // returns that; when the server cannot be asked, says so with the check and returns false (an ended session also
    // ends the remote log-in and closes the window).
    static bool SavedAfterNoAnswer(QDialog *window, bool settings, const QString &what,
                                   const std::function<bool(const QVariantMap &held)> &asSaved);

private:
    void bind();
    void collect();
    // After a save without an answer: whether the server holds the details as saved (said either way); false also
    // when it could not be asked (said, with the check).
    bool savedAfterNoAnswer();

    QVariantMap row; // the account row as loaded, with the edits of the boxes on saving
    bool loadedOk = false;
    bool next = false;
};
