#include "FrmVdqSQL.h"

#include "db/CentralDb.h"
#include "db/PgDriver.h"
#include "Settings.h"
#include "VdqMain.h"
#include "VdqSqlKu.h"
#include "widgets/parts/PasswordBox.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
const char *const ExampleStatements[12] = {
    "更新：update table1 set field1=value1,field2=value2 where (范围)",
    "删除：delete from table1 where (范围)",
    "插入：insert into table1(field1,field2) values(value1,value2)",
    "总数：select count as totalcount from table1",
    "求和：select sum(field1) as sumvalue from table1",
    "平均：select avg(field1) as avgvalue from table1",
    "选择：select * from table1 where (范围)",
    "查找：select * from table1 where field1 like ’%value1%’ ---like的语法很精妙，查资料!",
    "排序：select * from table1 order by field1,field2 [desc]",
    "随机：select top 200 * form BM order by newid()",
    "update Biao set ZD1=replace(ZD1,'123','abc') where (ZD2='678')",
    "update Biao set RQ='2011-12-20' where (RQ2>'2012-1-16')",
};

bool mayRun()
{
    return UserRec.用户号 == Settings::get().firstPrivilegedUser && UserRec.信誉度 == 9;
}
} // namespace

QString FrmVdqSQL::ConsoleRole()
{
    return QStringLiteral("qrx_console");
}

FrmVdqSQL::FrmVdqSQL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmVdqSQL"));
    setWindowTitle(QStringLiteral("Vdq 数据库管理"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(18, 14, 18, 14);

    auto *title = new QLabel(QStringLiteral("管理员专用页面"), this);
    title->setObjectName(QStringLiteral("Label2"));
    QFont f = title->font();
    f.setPointSize(14);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    root->addWidget(title);

    TextVdq = new QPlainTextEdit(this);
    TextVdq->setObjectName(QStringLiteral("TextVdq"));
    TextVdq->setPlainText(
        QStringLiteral("update 总题库 set 得分数=1 where (性质='1' and 试卷号='单机用户202612010900')"));
    TextVdq->setMinimumHeight(90);
    root->addWidget(TextVdq);

    auto *row = new QHBoxLayout;
    TextMm = new QLineEdit(this);
    TextMm->setObjectName(QStringLiteral("TextMm"));
    maskWithStars(TextMm);
    TextMm->setMaximumWidth(160);
    row->addWidget(TextMm);
    CommandVdq = new QPushButton(QStringLiteral("执 行 SQL 命 令"), this);
    CommandVdq->setObjectName(QStringLiteral("CommandVdq"));
    connect(CommandVdq, &QPushButton::clicked, this, &FrmVdqSQL::CommandVdq_Click);
    row->addWidget(CommandVdq);
    Command取消 = new QPushButton(QStringLiteral("取 消"), this);
    Command取消->setObjectName(QStringLiteral("Command取消"));
    Command取消->setToolTip(QStringLiteral("Esc -- 中止正在执行的命令语句"));
    Command取消->setCursor(Qt::ArrowCursor);
    Command取消->setAutoDefault(false);
    Command取消->hide();
    connect(Command取消, &QPushButton::clicked, this, &FrmVdqSQL::Command取消_Click);
    row->addWidget(Command取消);
    row->addSpacing(20);
    auto *tables = new QLabel(QStringLiteral("表名"), this);
    tables->setObjectName(QStringLiteral("Label1"));
    row->addWidget(tables);
    Combo表 = new QComboBox(this);
    Combo表->setObjectName(QStringLiteral("Combo表"));
    Combo表->addItems({QStringLiteral("试卷库"), QStringLiteral("总题库"), QStringLiteral("考题库"),
                       QStringLiteral("考生表"), QStringLiteral("考类表"), QStringLiteral("用户表")});
    row->addWidget(Combo表);
    row->addStretch();
    root->addLayout(row);

    auto *examples = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        auto *t = new QLineEdit(QString::fromUtf8(ExampleStatements[i]), this);
        t->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        t->setReadOnly(true);
        t->setCursorPosition(0); // a long example shows its beginning
        examples->addWidget(t, i / 2, i % 2);
    }
    root->addLayout(examples);
    resize(900, 420);

    Form_Load();
}

void FrmVdqSQL::Form_Load()
{
    const bool admin = UserRec.用户号 == Settings::get().firstPrivilegedUser && UserRec.信誉度 >= 9;
    CommandVdq->setEnabled(admin);
    CommandVdq->setHidden(!admin);
    unsetCursor();
}

void FrmVdqSQL::CommandVdq_Click()
{
    if (!mayRun())
        return;
    const QString statement = TextVdq->toPlainText();
    Prompter &p = Services::prompter();
    if (!p.ask(this, QStringLiteral("真的要执行此命令语句吗？"), QStringLiteral("请确认操作！")))
        return;
    // The code is the console role's password: the server checks it, the program keeps no copy.
    const QString code = TextMm->text();
    if (code.isEmpty())
        return;
    CentralTarget target = CentralTarget::parse(CnnSql);
    if (!target.usable()) {
        p.inform(this, QStringLiteral("查询错误: ") + target.error);
        return;
    }
    target.user = ConsoleRole();
    target.password = code;

    // While the statement runs the window stays painted and the user can only end it: the hourglass, the other
    // controls disabled, 取消 (or Esc, or closing the window) gives the call up. The connection is then dropped, so
    // the server ends the statement and undoes its transaction.
    Run current;
    run = &current;
    QList<QWidget *> disabled;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w != Command取消 && w->isEnabled() && w->parentWidget() == this) {
            w->setEnabled(false);
            disabled << w;
        }
    }
    Command取消->show();
    Command取消->setFocus();
    setCursor(Qt::BusyCursor);
    enum class Outcome { Done, Refused, Failed, CancelledBeforeSending, Cancelled, Unanswered } outcome;
    QString failure;
    {
        PgCallWait wait([&current] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return !current.cancelled;
        });
        // Its statements may run 60 s, the console login's own bound on the server; the client waits a little
        // longer, so that the server's own answer comes first while the server is there.
        CentralDb db(target, 65);
        if (!db.ok()) {
            // A wrong access code runs nothing and shows nothing.
            outcome = current.cancelled           ? Outcome::CancelledBeforeSending
                      : db.authenticationFailed() ? Outcome::Refused
                                                  : Outcome::Failed;
            failure = VdqSqlKu::CentralFailureText(db);
        } else if (!db.execDirect(statement)) {
            // (a connection lost under the statement, or no answer in time: it was sent, and may have run)
            outcome = current.cancelled                         ? Outcome::Cancelled
                      : db.sqlState() == QLatin1String("08006") ? Outcome::Unanswered
                                                                : Outcome::Failed;
            // The server's own description of a statement it refused; a server that cannot be reached is said so
            // first.
            failure = outcome != Outcome::Unanswered && VdqSqlKu::CentralUnreachable(db)
                          ? VdqSqlKu::CentralFailureText(db)
                          : db.errorText();
        } else {
            outcome = Outcome::Done;
        }
    }
    run = nullptr;
    unsetCursor();
    Command取消->hide();
    for (QWidget *w : std::as_const(disabled))
        w->setEnabled(true);
    if (current.closed)
        return; // nothing more to say
    switch (outcome) {
    case Outcome::Done: p.inform(this, QStringLiteral("顺利完成该操作命令。"), QStringLiteral("请确认操作！")); break;
    case Outcome::Failed: p.inform(this, QStringLiteral("查询错误: ") + failure); break;
    case Outcome::Cancelled: p.inform(this, CancelledText()); break;
    case Outcome::Unanswered: p.inform(this, UnansweredText() + QStringLiteral("\r\n\r\n详细信息：") + failure); break;
    case Outcome::Refused:
    case Outcome::CancelledBeforeSending: break;
    }
}

void FrmVdqSQL::Command取消_Click()
{
    if (run)
        run->cancelled = true;
}

QString FrmVdqSQL::CancelledText()
{
    return QStringLiteral("已取消。与服务器的连接已断开，这条命令语句可能已经执行，也可能没有执行，请查询核对。");
}

QString FrmVdqSQL::UnansweredText()
{
    return QStringLiteral(
        "没有收到服务器的回答，与服务器的连接已断开。这条命令语句可能已经执行，也可能没有执行，请查询核对。");
}

void FrmVdqSQL::keyPressEvent(QKeyEvent *event)
{
    // Esc ends a statement that runs; the window stays.
    if (run && event->key() == Qt::Key_Escape) {
        Command取消_Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmVdqSQL::reject()
{
    if (run)
        run->closed = true;
    Command取消_Click();
    QDialog::reject();
}
