#pragma once
#include <QHash>
#include <QMap>
#include <QWidget>
#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class ClickLabel;

// The launcher: the main window of the run, from which every other window opens modally.
class FrmLogin : public QWidget {
    Q_OBJECT
public:
    explicit FrmLogin(QWidget *parent = nullptr);
    ~FrmLogin() override;

    void Form_Load();
    // Refreshes title, user, credit, network state and the network buttons.
    void Form_Activate();
    void Form_Unload();
    void Lab标题_Click();

    void dcBut试卷管理_Click();
    void dcBut录入试题_Click();
    void dcBut顺序学习_Click();
    void dcBut难点学习_Click();
    void dcBut随机学习_Click();
    void dcBut模拟测试_Click();
    void dcBut帮助_Click();
    void dcBut设置_Click();
    void dcBut注册_Click();
    void dcBut软件更新_Click();
    void dcBut联机服务_Click();
    void dcBut服务器_Click();
    void dcBut上传试题_Click();
    void dcBut下载试题_Click();
    void dcBut在线考试_Click();

    // Opens a window modally and refreshes the launcher when it has closed.
    int openModal(QDialog *dialog);
    QPushButton *button(const QString &name) const { return buttons.value(name); }

    // The commands that the areas above the core provide (the study windows, ...), by button name; filled at
    // start-up before the launcher is used. A button whose command is not registered does nothing.
    static inline QHash<QString, std::function<void(FrmLogin &)>> commands;
    void runCommand(const QString &buttonName);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startRemoteLogIn();
    bool noNetworkMessage();
    void setNetworkButtons(bool enabled);
    void setBusy(bool busy);

    ClickLabel *Lab标题 = nullptr;
    QLabel *Lab版本 = nullptr;
    QLabel *LabUser = nullptr;
    QLabel *LabXYD = nullptr;
    QLabel *LabNet = nullptr;
    QMap<QString, QPushButton *> buttons;
    bool firstShow = true;
};
