#pragma once
#include "ExamRoomDb.h"

#include <QDialog>
#include <QHash>
#include <QPair>

class DataGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The organiser's examinee table: the examinees of every or of one category, with adding, generating one or
// all question sets, deleting a category's sets, deleting an examinee, scoring and ranking, and printing. The
// rows (passwords included) come from the server only for the privileged organiser, who is checked there again.
class FrmKsKaoSheng : public QDialog {
    Q_OBJECT
public:
    explicit FrmKsKaoSheng(QWidget *parent = nullptr);

    void Form_Load();
    void Combo考类_Click();
    void Command添加考生_Click();
    void dcButPrint_Click();
    void Command成绩_Click();
    void Command考生_Click();
    void Command删除_Click();
    void Command整理_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdUpdate_Click() {} // the grid is read-only: nothing is ever pending
    void cmdClose_Click();
    void datPrimaryRS_MoveComplete();

    QComboBox *Combo考类 = nullptr;
    QLineEdit *Text考生 = nullptr;
    QLineEdit *TextJiLu = nullptr;
    DataGrid *grdDataGrid = nullptr;
    QPushButton *Command添加考生 = nullptr, *dcButPrint = nullptr, *Command成绩 = nullptr, *Command删除 = nullptr;
    QPushButton *Command整理 = nullptr, *Command考生 = nullptr, *cmdClose = nullptr, *cmdRefresh = nullptr;
    QPushButton *cmdDelete = nullptr, *cmdUpdate = nullptr, *cmdAdd = nullptr;
    QWidget *picButtons = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void FillKaoLeiCombo();
    void ShowKaoLeiExaminees(const QString &category);
    bool reload(QString *error);
    bool confirm(const QString &text, const QString &title = QString());
    bool categoryExaminees(const QString &category, QStringList &out);
    // The grid's 设置日 and 密码 of the category's rows by key: what the window showed before a command.
    QHash<int, QPair<QString, QString>> shownSets(const QString &category) const;
    // The first question key of each examinee's set as the server holds it before a command that makes sets (a set
    // made again within the second its day counts has new keys); empty when the server could not be asked.
    static QHash<int, qint64> firstQuestions(const QString &category, const QString &examinee);
    // After a command without an answer: what the server holds of the category's examinees (of one examinee when
    // examinee is not empty); false when it could not be asked, which has been said with the check.
    bool askExaminees(const QString &doing, const QString &category, const QString &examinee, const QString &check,
                      QVector<ExamRoom::ExamineeState> &rows);
    QString gridCategory; // the rows shown: empty = every examinee
    bool loaded = false;
};
