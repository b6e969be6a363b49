#pragma once
#include <QDialog>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

struct ClassList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The remote account's settings and figures. The user changes the exam length and the five classification
// codes (picked by name; 阶段 and 类别 with a tree navigator); everything else is shown read-only. However the
// window ends, the account is reloaded from the server and mirrored into the local user table (Form_Unload).
class FrmYcUser2 : public QDialog {
    Q_OBJECT
public:
    explicit FrmYcUser2(QWidget *parent = nullptr);

    bool loaded() const { return loadedOk; }
    // Whether the password window should open now that this one is closed.
    bool passwordWanted() const { return password; }

    void Form_Load();
    void ShowDropTexts();
    void ComboDrop_Click(int index);
    void cmdUpdate_Click();
    void cmdRefresh_Click();
    void CmdXiuGaiMM_Click();
    // Reloads the account into UserRec and mirrors it; runs once, at the end of the window.
    void Form_Unload();

    void SetWeiZhiDrop(const QString &name);
    void SetJieDuanDrop(const QString &name);
    void SetLeiBieDrop(const QString &name);
    void SetXingZhiDrop(const QString &name);
    void SetNanDuDrop(const QString &name);

    // The entries of a tree-navigated list around a name: the parent, the entry, its children, its siblings;
    // or, for an empty name, the top entries.
    static QStringList TreeEntries(const ClassList &list, const QString &name);
    // The normalised whole number of a typed count; false with the error's description when there is none.
    static bool NormaliseCount(const QString &typed, int &value, QString *error);

    static QString SaveFailedPrefix(); // "出错了！ - "

    // Boxes by column index (0 to 35; 2 is unused, 1 is the check box).
    QVector<QLineEdit *> txtFields;
    QCheckBox *chkFields1 = nullptr;
    QComboBox *ComboDrop[6] = {}; // 1 to 5
    QLineEdit *TextDrop[6] = {};  // 1 to 5
    QLabel *LabBiaoTi = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdRefresh = nullptr, *CmdXiuGaiMM = nullptr;

    static const QStringList &Columns(); // by index; empty at 2

protected:
    void done(int result) override;

private:
    void setDrop(int n, const QString &name);
    void bind();
    // After a save without an answer: whether the server holds the settings as saved (said either way); false also
    // when it could not be asked (said, with the check).
    bool savedAfterNoAnswer(int minutes);

    QVariantMap row;
    bool loadedOk = false;
    bool password = false;
    bool unloaded = false;
};
