// The 排序 column of the remote paper window against the real central server: a level-9 user edits it in the grid
// and the server row follows; below level 9 the column is locked and the server refuses the write. An edit whose
// answer is lost is told as the server holds it.
#include "../core/CentralTestEnv.h"
#include "../core/SilentRelay.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "widgets/parts/DataGrid.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

using namespace VdqMain;

namespace {
const QString Password = QStringLiteral("Pw4test");
const QString Refused = QStringLiteral("你的权限不足于进行此操作！");
const QString SetError = QStringLiteral("设置当前试卷集时出现错误，请将详细情况通知管理员！");
} // namespace

class TestRemoteSort : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    QString tag;   // makes this run's user numbers and paper unique on the shared server
    QString paper; // a paper far ahead in the list's order, so it is among the 300 rows shown
    int startOrder = 0;

    QString user(const char *prefix) const { return QString::fromLatin1(prefix) + tag; }
    bool logIn(const QString &number)
    {
        CnnSql1 = CnnSql2 = CnnSql = env.client();
        return VdqUsbUser::DengLuYcUser(number, Password) == VdqUsbUser::DengLuResult::LoggedIn;
    }
    int serverOrder() const
    {
        return env.superValue(QStringLiteral(R"(SELECT "排序" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt();
    }
    int paperRow(const DataGrid *grid) const
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->text(r, 1) == paper)
                return r;
        return -1;
    }
    // Types into the paper's 排序 cell through the grid's line edit and commits with Return; false when the cell
    // does not open.
    bool typeOrder(FrmXiaZaiSJ &w, const QString &text)
    {
        DataGrid *grid = w.grid();
        const int row = paperRow(grid);
        if (row < 0)
            return false;
        grid->setCurrentRow(row);
        grid->edit(grid->model()->index(row, 0));
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        if (!grid->isEditing() || !editor)
            return false;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        return QTest::qWaitFor([grid] { return !grid->isEditing(); });
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void levelNineWritesTheOrder();
    void belowLevelNineTheColumnIsLockedAndTheServerRefuses();
    void aRefusalPutsTheOldValueBack();
    void anEditWithoutAnAnswerSaysWhatTheServerHolds_data();
    void anEditWithoutAnAnswerSaysWhatTheServerHolds();
};

void TestRemoteSort::initTestCase()
{
    if (!env.available())
        return;
    tag = QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    for (auto [prefix, level] : {std::pair{"S8", 8}, {"S9", 9}})
        QVERIFY(env.makeAccount(user(prefix), Password, level));
    paper = user("S9") + QStringLiteral("PX");
    startOrder = -2000000000 + QRandomGenerator::global()->bounded(1000000);
    QVERIFY(
        env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("排序", "编号", "用户号", "名称") VALUES (?, ?, ?, ?))"),
                      {startOrder, paper, user("S9"), QStringLiteral("排序测试")}));
}

void TestRemoteSort::cleanupTestCase()
{
    if (!env.available() || tag.isEmpty())
        return;
    env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper});
    for (const char *p : {"S8", "S9"})
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {user(p)});
}

void TestRemoteSort::levelNineWritesTheOrder()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(logIn(user("S9")));
    FrmXiaZaiSJ w;
    w.show();
    QVERIFY(w.grid()->isColumnEditable(0));
    QVERIFY(!w.grid()->isColumnEditable(1));

    QVERIFY(typeOrder(w, QStringLiteral("17")));
    QCOMPARE(serverOrder(), 17);
    QCOMPARE(w.grid()->text(paperRow(w.grid()), 0), QStringLiteral("17"));
    QVERIFY(doubles.prompter.shown.isEmpty());

    // Not a number: the setting error, nothing written.
    QVERIFY(typeOrder(w, QStringLiteral("abc")));
    QCOMPARE(doubles.prompter.lastText(), SetError);
    QCOMPARE(serverOrder(), 17);
    QCOMPARE(w.grid()->text(paperRow(w.grid()), 0), QStringLiteral("17"));

    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "排序" = ? WHERE "编号" = ?)"), {startOrder, paper}));
}

void TestRemoteSort::belowLevelNineTheColumnIsLockedAndTheServerRefuses()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(logIn(user("S8")));
    {
        FrmXiaZaiSJ w;
        w.show();
        QVERIFY(paperRow(w.grid()) >= 0);
        QVERIFY(!w.grid()->isColumnEditable(0));
        QVERIFY(!typeOrder(w, QStringLiteral("3")));
    }
    // The server decides by its own rows, whatever the client does; a wrong token opens no session at all.
    for (const auto &[token, refusal] : {std::pair{UserRec.密码, Refused},
                                         {QStringLiteral("not-a-token"), QStringLiteral("远程用户的登录已失效，请重新登录。")}}) {
        CentralDb central(CnnSql);
        QVERIFY(central.ok());
        bool ok = true;
        central.run(QStringLiteral(R"(SELECT "SheZhi_PaiXu"(?, ?, ?, ?))"), {user("S8"), token, paper, 3}, &ok);
        QVERIFY(!ok);
        QVERIFY2(central.errorText().contains(refusal), qPrintable(central.errorText()));
    }
    QCOMPARE(serverOrder(), startOrder);
}

void TestRemoteSort::aRefusalPutsTheOldValueBack()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(logIn(user("S9")));
    FrmXiaZaiSJ w;
    w.show();
    // The level drops on the server while the window is open: the server's words are shown.
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "信誉度" = 8 WHERE "用户号" = ?)"), {user("S9")}));
    QVERIFY(typeOrder(w, QStringLiteral("23")));
    QCOMPARE(doubles.prompter.lastText(), Refused);
    QCOMPARE(w.grid()->text(paperRow(w.grid()), 0), QString::number(startOrder));
    QCOMPARE(serverOrder(), startOrder);
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "信誉度" = 9 WHERE "用户号" = ?)"), {user("S9")}));
}

// The write of an edit reaches the server and is done there while its answer is cut ("done"), never reaches it and
// waits the command timeout ("lost"), or is done while the server goes with its answer ("gone"). The window asks the
// server before it says anything and shows the paper's 排序 as the server holds it; only when it cannot ask, that the
// outcome is not known, with the value it showed before.
void TestRemoteSort::anEditWithoutAnAnswerSaysWhatTheServerHolds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("held"); // the server holds the new 排序 in the end
    const QString lost = QStringLiteral("修改当前试卷集的排序时没有收到服务器的回答。");
    QTest::newRow("done") << "done" << lost + QStringLiteral("向服务器查询的结果是：已成功修改远程数据库中的试卷集。")
                          << true;
    QTest::newRow("not done") << "lost"
                              << lost +
                                     QStringLiteral("向服务器查询的结果是：当前试卷集没有被修改，远程数据库中的数据没有"
                                                    "改变。")
                              << false;
    QTest::newRow("server gone") << "gone"
                                 << lost +
                                        QStringLiteral("现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n"
                                                       "请在网络恢复后，点击【刷新】：列表中此试卷集的【排序】不是 %1，"
                                                       "说明没有修改，请重新修改。")
                                 << true;
}

void TestRemoteSort::anEditWithoutAnAnswerSaysWhatTheServerHolds()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(bool, held);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(logIn(user("S9")));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    CentralTarget t = CentralTarget::parse(env.client());
    t.port = relay.port();
    CnnSql1 = CnnSql2 = CnnSql = t.toConnectionString();
    FrmXiaZaiSJ w;
    QVERIFY(TestSupport::showActive(&w));
    DataGrid *grid = w.grid();
    const int row = paperRow(grid);
    QVERIFY(row >= 0);
    const QString typed = QString::number(startOrder + 1);
    told = told.arg(typed);

    // The cell chosen with the mouse and typed into, as the user edits it.
    TestSupport::clickCell(grid, row, 0);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && grid->isEditing());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, typed);
    if (fault == QLatin1String("lost"))
        relay.swallowOn("SheZhi_PaiXu");
    else
        relay.cutAfter("SheZhi_PaiXu", fault == QLatin1String("gone"));
    RealBoxes boxes;
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), 60000);
    QVERIFY(fault == QLatin1String("lost") ? relay.swallowed() : relay.cut());
    QCOMPARE(boxes.texts(), QStringList{told});
    QTRY_COMPARE_WITH_TIMEOUT(serverOrder(), held ? startOrder + 1 : startOrder, 10000);
    // The list: the server's value once asked, the value shown before while it cannot be asked.
    const int shownRow = paperRow(grid);
    QVERIFY(shownRow >= 0);
    QCOMPARE(grid->text(shownRow, 0), QString::number(fault == QLatin1String("done") ? startOrder + 1 : startOrder));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "排序" = ? WHERE "编号" = ?)"), {startOrder, paper}));
}

QTEST_MAIN(TestRemoteSort)
#include "tst_remotesort.moc"
