#pragma once
#include <QDialog>

class ClickLabel;
class QLabel;
class QPushButton;

// The version window: the local program and base-database versions beside the newest ones the server announces,
// advice, two web links, the update of the common parameters (the five lists and the version record) and, for
// the first privileged user at level 9, the maintenance tools.
class FrmFar : public QDialog {
    Q_OBJECT
public:
    explicit FrmFar(QWidget *parent = nullptr);

    void Form_Load();
    void dcButUpdate_Click();
    void dcButWwwPell_Click();
    void dcButSouSuo_Click();
    void LabelRead3_Click();
    void dcButTest0_Click();
    void dcButTest1_Click();
    void dcButTest2_Click();
    void dcButTest3_Click();
    void dcButTest4_Click();
    void dcButTest5_Click();
    void dcButTest6_Click();
    void dcBut初始化版本表_Click();

    static QString FormatVersion(float v); // "0.000"
    static QString DesignedRead1();
    static QString DesignedRead2();

    QLabel *Lab标题 = nullptr;
    QLabel *LabPrgVer = nullptr, *LabFarPrgVer = nullptr, *LabSqlVer = nullptr, *LabFarSqlVer = nullptr;
    QLabel *LabelRead1 = nullptr, *LabelRead2 = nullptr;
    ClickLabel *LabelRead3 = nullptr;
    QPushButton *dcButWwwPell = nullptr, *dcButSouSuo = nullptr, *dcButUpdate = nullptr;
    QPushButton *dcButTest[7] = {};
    QPushButton *dcBut初始化版本表 = nullptr;

private:
    void testString(const QString &connectionString);
    // The tools that change a version row check the privilege again, here and on the server.
    bool toolAllowed();
};
