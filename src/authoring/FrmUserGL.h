#pragma once
#include "core/db/LocalDb.h"

#include <QDialog>
#include <QMap>
#include <QVariant>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The user settings window: the current user's row of the local 用户表 (default paper, the five default
// codes, the mock exam's size and length) and two maintenance commands. Edits stay pending until the update
// button writes them; every way out of the window reloads the current user.
class FrmUserGL : public QDialog {
    Q_OBJECT
public:
    explicit FrmUserGL(QWidget *parent = nullptr);
    ~FrmUserGL() override;

    // The built-in user's papers and questions counted at load.
    int singleUserPapers() const { return papersAtLoad; }
    int singleUserQuestions() const { return questionsAtLoad; }
    QString fieldText(int box) const; // the text of txtFields(box)

    void Form_Load();
    void Form_Unload();
    void ComboDrop_Click(int index);
    void ComboShiJuan_Click();
    void CommanDR_Click();
    void CommanQK_Click();
    void ComSoftName_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void dcBut初始化答题数_Click();
    void dcBut单机试题_Click();

    void ShowListNames();
    void FillDropLists();
    void SetWeiZhi(const QString &name);
    void SetJieDuan(const QString &name);
    void SetLeiBie(const QString &name);
    void SetXingZhi(const QString &name);
    void SetNanDu(const QString &name);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    bool openRow();
    void showStored();
    void setList(int list, const QString &name);
    void selectNumber(QComboBox *box, const QVariant &value);

    std::unique_ptr<LocalDb> db;
    bool rowOpen = false;
    QMap<QString, QVariant> stored; // the row as read or last written
    int papersAtLoad = 0, questionsAtLoad = 0;
    bool unloaded = false;

    QMap<int, QLineEdit *> txtFields;
    std::array<QLineEdit *, 6> TextDrop{};
    std::array<QComboBox *, 8> ComboDrop{};
    QComboBox *ComboShiJuan = nullptr;
    QPushButton *cmdUpdate = nullptr, *cmdCancel = nullptr, *cmdClose = nullptr;
    QPushButton *CommanDR = nullptr, *CommanQK = nullptr, *ComSoftName = nullptr;
    QPushButton *dcBut初始化答题数 = nullptr, *dcBut单机试题 = nullptr;
};
