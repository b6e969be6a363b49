// The user settings window driven headless: what it shows, saving and cancelling, the default paper, the
// display title, the two maintenance commands and the launcher's settings button.
#include "TestSupport.h"
#include "authoring/AuthoringCommands.h"
#include "authoring/FrmShiJuan.h"
#include "authoring/FrmUserGL.h"
#include "core/FrmLogin.h"
#include "core/VdqMain.h"
#include "core/VdqUsbUser.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VdqMain;

namespace {
// ID of the fixture's sample paper, the built-in user's default paper at the start of each test.
const QString Sample = QStringLiteral("单机用户202612010900");
} // namespace

// Each test builds FrmUserGL on the fixture and reads its controls by object name; UserRec holds
// the current user and is reloaded from 用户表 on save and on every way out, which many checks rely
// on.
class TestUserSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheUsersRow();
    void handOverButtonOffered_data();
    void handOverButtonOffered();
    void titleButtonForPrivilegedUsersOnly_data();
    void titleButtonForPrivilegedUsersOnly();
    void savesThePendingEdits();
    void examSizeBelowThirty();
    void defaultPaperNoLongerThere();
    void codeNotInItsList();
    void numberNotInItsList();
    void cancelRestoresTheBoundBoxesOnly();
    void clearAndViewTheDefaultPaper();
    void failedSaveReportsTheReason();
    void displayTitle_data();
    void displayTitle();
    void resetAnswerStatistics();
    void readOnlyDatabaseIsNamed_data();
    void readOnlyDatabaseIsNamed();
    void handOverToTheCurrentUser();
    void everyWayOutReloadsTheUser();
    void launcherSettingsButton();

private:
    // Looks a control up by object name below w; a missing name is logged and nullptr returned, so
    // the log names the control that was not found.
    template <typename T = QWidget> T *child(QWidget &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    QLineEdit *box(FrmUserGL &w, int i) { return child<QLineEdit>(w, QStringLiteral("txtFields(%1)").arg(i)); }
    QComboBox *combo(FrmUserGL &w, const QString &name) { return child<QComboBox>(w, name); }
    void choose(QWidget &w, const QString &name, const QString &text);
    bool becomeUser(const QString &user);
    QVariant userValue(const char *column, const QString &user = QStringLiteral("单机用户"));
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestUserSettings::init()
{
    // Fresh doubles and a fresh fixture for every test function, followed by StartUp, which leaves
    // the built-in user current.
    doubles = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
    QVERIFY(StartUp());
    // The hand-over globals start empty because this window sets CanShiJuanID when it opens the
    // paper window.
    CanShiJuanID.clear();
    CanCaoZuo.clear();
}

void TestUserSettings::cleanup()
{
    // FrmLogin::commands is shared by every launcher; clearing it keeps the commands registered in
    // launcherSettingsButton out of later tests.
    FrmLogin::commands.clear();
    fx.reset();
    doubles.reset();
}

void TestUserSettings::choose(QWidget &w, const QString &name, const QString &text)
{
    auto *c = child<QComboBox>(w, name);
    const int i = c->findText(text, Qt::MatchExactly);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated; emitting it runs the window's pick handler as
    // a user's choice would.
    emit c->activated(i);
}

// A local row for the user (as the network exchange leaves it) and the user made current.
bool TestUserSettings::becomeUser(const QString &user)
{
    // insert or ignore leaves an existing row untouched, so the built-in user keeps the fixture's
    // values, while a new user gets credit 5, exam size 100 and 90 minutes.
    if (!fx->exec("insert or ignore into \"用户表\" (\"用户号\", \"信誉度\", \"考题数\", \"考试分钟\") values (?, 5, "
                  "100, 90)",
                  {user}))
        return false;
    UserRec.用户号 = user;
    // ReadLocalUser fills UserRec from that row; its result is returned so a failed read fails the
    // calling QVERIFY.
    return VdqUsbUser::ReadLocalUser(user);
}

QVariant TestUserSettings::userValue(const char *column, const QString &user)
{
    // Column names cannot be bound, so the column is formatted into the quoted identifier while
    // the user ID is bound.
    return fx->value(
        QStringLiteral("select \"%1\" from \"用户表\" where \"用户号\" = ?").arg(QString::fromUtf8(column)), {user});
}

void TestUserSettings::showsTheUsersRow()
{
    // Codes and numbers are written to the row, then UserRec is reloaded from it so the window
    // shows them.
    QVERIFY(fx->exec("update \"用户表\" set \"位置\" = '4403', \"阶段\" = '2', \"类别\" = '0102', \"性质\" = '9', "
                     "\"难度\" = '5', \"位关联\" = '某单位', \"考题数\" = 45, \"考试分钟\" = 150"));
    QVERIFY(VdqUsbUser::ReadLocalUser("单机用户"));
    FrmUserGL w;
    QCOMPARE(w.windowTitle(), QStringLiteral("设置用户本地数据库中的基础参数"));
    QCOMPARE(child<QLabel>(w, "Lab标题")->text(), QStringLiteral("用户 - 设置本地基础参数"));
    QCOMPARE(box(w, 0)->text(), QStringLiteral("单机用户"));
    QCOMPARE(box(w, 11)->text(), QStringLiteral("1"));
    QCOMPARE(box(w, 2)->text(), QStringLiteral("某单位"));
    QCOMPARE(box(w, 28)->text(), Sample);
    QVERIFY(!box(w, 0)->isEnabled() && !box(w, 28)->isEnabled() && box(w, 2)->isEnabled());
    // Item 1 of the paper list is the sample, the current default; item 0, made of full-width
    // spaces, stands for no paper.
    QCOMPARE(combo(w, "ComboShiJuan")->currentIndex(), 1);
    QCOMPARE(combo(w, "ComboShiJuan")->currentText(), QStringLiteral("计算机与常识综合练习（示例试卷）"));
    QCOMPARE(combo(w, "ComboShiJuan")->itemText(0), QStringLiteral("　 　 　 　 　 　 "));
    const QStringList names = {"深圳", "中级", "程序设计", "多选题（四选）", "很难"};
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(child<QLineEdit>(w, QStringLiteral("TextDrop%1").arg(k))->text(), names[k - 1]);
        // Every name list begins with an empty item and has no selection.
        QCOMPARE(combo(w, QStringLiteral("ComboDrop(%1)").arg(k))->itemText(0), QString());
        QCOMPARE(combo(w, QStringLiteral("ComboDrop(%1)").arg(k))->currentIndex(), -1);
    }
    // 22 exam sizes and 28 durations, the last duration being the stored 150.
    QCOMPARE(combo(w, "ComboDrop(6)")->count(), 22);
    QCOMPARE(combo(w, "ComboDrop(7)")->count(), 28);
    QCOMPARE(combo(w, "ComboDrop(7)")->itemText(27), QStringLiteral("150"));
    QCOMPARE(combo(w, "ComboDrop(6)")->currentText(), QStringLiteral("45"));
    QCOMPARE(combo(w, "ComboDrop(7)")->currentText(), QStringLiteral("150"));
    // Opening the window loads the default paper into PaperRec.
    QCOMPARE(PaperRec.编号, Sample);
    const QList<QPair<QString, QString>> captions = {{"cmdUpdate", "保存更新(&U)"},
                                                     {"cmdCancel", "取消修改(&C)"},
                                                     {"cmdClose", "关闭此窗体"},
                                                     {"CommanDR", "查看 -- 当前选定试卷"},
                                                     {"CommanQK", "清空 -- 当前选定试卷"},
                                                     {"ComSoftName", "将{单位关联}设置为本软件的【显示标题名】"},
                                                     {"dcBut初始化答题数", "答题记录全部清零"},
                                                     {"dcBut单机试题", "把单机试题远程化"}};
    for (const auto &[name, caption] : captions)
        QCOMPARE(child<QPushButton>(w, name)->text(), caption);
    QCOMPARE(child(w, "cmdClose")->toolTip(), QStringLiteral("不保存信息--退出"));
    QCOMPARE(child(w, "dcBut单机试题")->toolTip(),
             QStringLiteral("把[单机用户]创建的试卷和试题，归属给[远程用户]，以后可上传了。"));
}

void TestUserSettings::handOverButtonOffered_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("papers");
    QTest::addColumn<bool>("questions");
    QTest::addColumn<bool>("offered");
    QTest::newRow("built-in user") << QStringLiteral("单机用户") << true << true << false;
    QTest::newRow("papers and questions") << QStringLiteral("Kim") << true << true << true;
    QTest::newRow("questions only") << QStringLiteral("Kim") << false << true << true;
    QTest::newRow("papers only") << QStringLiteral("Kim") << true << false << true;
    QTest::newRow("nothing") << QStringLiteral("Kim") << false << false << false;
}

void TestUserSettings::handOverButtonOffered()
{
    QFETCH(QString, user);
    QFETCH(bool, papers);
    QFETCH(bool, questions);
    QFETCH(bool, offered);
    // A false column moves every row of that table to another owner, so the button is enabled only
    // for a user other than the built-in one, and only while either table still has rows to take
    // over.
    if (!papers)
        QVERIFY(fx->exec("update \"试卷库\" set \"用户号\" = 'Other'"));
    if (!questions)
        QVERIFY(fx->exec("update \"总题库\" set \"用户号\" = 'Other'"));
    QVERIFY(becomeUser(user));
    FrmUserGL w;
    QCOMPARE(child(w, "dcBut单机试题")->isEnabled(), offered);
}

void TestUserSettings::titleButtonForPrivilegedUsersOnly_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("visible");
    // Two user IDs see the title button; the lower-case spelling of the first is refused, so the
    // match is case-sensitive, and the built-in user never sees it.
    QTest::newRow("first") << QStringLiteral("Hwo") << true;
    QTest::newRow("second") << QStringLiteral("Ulf") << true;
    QTest::newRow("other") << QStringLiteral("hwo") << false;
    QTest::newRow("built-in") << QStringLiteral("单机用户") << false;
}

void TestUserSettings::titleButtonForPrivilegedUsersOnly()
{
    QFETCH(QString, user);
    QFETCH(bool, visible);
    QVERIFY(becomeUser(user));
    FrmUserGL w;
    QCOMPARE(!child(w, "ComSoftName")->isHidden(), visible);
}

void TestUserSettings::savesThePendingEdits()
{
    FrmUserGL w;
    box(w, 2)->setText(QStringLiteral("新单位"));
    // Each pick changes only the window: 上海 gives code 31, 几何 0302, 中等 3, and the blank paper item
    // empties box 28.
    choose(w, "ComboDrop(1)", "上海");
    choose(w, "ComboDrop(3)", "几何");
    choose(w, "ComboDrop(5)", "中等");
    choose(w, "ComboDrop(7)", "90");
    choose(w, "ComboShiJuan", QStringLiteral("　 　 　 　 　 　 "));
    QCOMPARE(box(w, 28)->text(), QString());
    // Nothing is written before the save.
    QCOMPARE(userValue("位置").toString(), QString());
    // One save writes all pending values; 考题数 keeps the row's 120 since its list was not touched,
    // and the unset 阶段 is stored as an empty text.
    w.cmdUpdate_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已完成【更新】！保存了以上的参数值。"));
    QCOMPARE(doubles->prompter.shown.last().title, programTitle());
    const QList<QPair<const char *, QString>> expected = {{"位关联", "新单位"}, {"位置", "31"}, {"阶段", ""},
                                                          {"类别", "0302"},     {"难度", "3"},  {"考题数", "120"},
                                                          {"考试分钟", "90"},   {"试卷号", ""}, {"密码", ""}};
    for (const auto &[column, value] : expected)
        QCOMPARE(userValue(column).toString(), value);
    // The empty codes are empty texts, not Null.
    QVERIFY(!userValue("阶段").isNull());
    // After the save UserRec is reloaded, and the cleared default paper also empties PaperRec.
    QCOMPARE(UserRec.位置, QStringLiteral("31"));
    QCOMPARE(UserRec.考试分钟, 90);
    QVERIFY(UserRec.试卷号.isEmpty());
    QVERIFY(PaperRec.编号.isEmpty());
}

void TestUserSettings::examSizeBelowThirty()
{
    {
        // The window is destroyed at the end of the block, before the row is read.
        FrmUserGL w;
        choose(w, "ComboDrop(6)", "20");
        w.cmdUpdate_Click();
    }
    QCOMPARE(userValue("考题数").toInt(), 20);
    // The row holds 20, while UserRec.考题数 reads 100 after the save; a new window shows the stored
    // 20.
    QCOMPARE(UserRec.考题数, 100);
    FrmUserGL again;
    QCOMPARE(combo(again, "ComboDrop(6)")->currentText(), QStringLiteral("20"));
}

void TestUserSettings::defaultPaperNoLongerThere()
{
    // A default ID without a paper selects the blank item and empties box 28 and PaperRec, and
    // saving writes the empty ID.
    QVERIFY(fx->exec("update \"用户表\" set \"试卷号\" = 'gone'"));
    UserRec.试卷号 = "gone";
    FrmUserGL w;
    QCOMPARE(combo(w, "ComboShiJuan")->currentIndex(), 0);
    QCOMPARE(box(w, 28)->text(), QString());
    QVERIFY(PaperRec.编号.isEmpty());
    w.cmdUpdate_Click();
    QCOMPARE(userValue("试卷号").toString(), QString());
}

void TestUserSettings::codeNotInItsList()
{
    // 99 is a row that is not in use; 7 a difficulty that is not in use either.
    QVERIFY(fx->exec("update \"用户表\" set \"位置\" = '99', \"阶段\" = '2', \"难度\" = '7'"));
    FrmUserGL w;
    // 位置 99 shows no name and an empty code box, while 阶段 2 shows 中级 and code 2.
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QString());
    QCOMPARE(box(w, 3)->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "TextDrop2")->text(), QStringLiteral("中级"));
    QCOMPARE(box(w, 4)->text(), QStringLiteral("2"));
    // The empty first item clears a code.
    choose(w, "ComboDrop(2)", QString());
    QCOMPARE(box(w, 4)->text(), QString());
    // The save writes empty texts for 位置 and 阶段, and also for 难度 7, which was never touched.
    w.cmdUpdate_Click();
    QCOMPARE(userValue("位置").toString(), QString());
    QCOMPARE(userValue("阶段").toString(), QString());
    QCOMPARE(userValue("难度").toString(), QString());
}

void TestUserSettings::numberNotInItsList()
{
    QVERIFY(fx->exec("update \"用户表\" set \"考题数\" = 33, \"考试分钟\" = NULL"));
    FrmUserGL w;
    QCOMPARE(combo(w, "ComboDrop(6)")->currentIndex(), -1);
    QCOMPARE(combo(w, "ComboDrop(7)")->currentIndex(), -1);
    // With no selection the save keeps 33 and the Null minutes, and still reports success.
    w.cmdUpdate_Click();
    // A list without a selection keeps the stored number.
    QCOMPARE(userValue("考题数").toInt(), 33);
    QVERIFY(userValue("考试分钟").isNull());
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已完成【更新】！保存了以上的参数值。"));
}

void TestUserSettings::cancelRestoresTheBoundBoxesOnly()
{
    FrmUserGL w;
    box(w, 2)->setText("临时");
    choose(w, "ComboDrop(1)", "北京");
    choose(w, "ComboShiJuan", QStringLiteral("　 　 　 　 　 　 "));
    choose(w, "ComboDrop(6)", "50");
    // Cancel refills only the txtFields boxes from the row: boxes 2 and 3 empty and box 28 the
    // sample again, while the name box, the paper list and the exam size keep their picks, and no
    // prompt is shown.
    w.cmdCancel_Click();
    QCOMPARE(box(w, 2)->text(), QString());
    QCOMPARE(box(w, 3)->text(), QString());
    QCOMPARE(box(w, 28)->text(), Sample);
    QCOMPARE(child<QLineEdit>(w, "TextDrop1")->text(), QStringLiteral("北京"));
    QCOMPARE(combo(w, "ComboShiJuan")->currentIndex(), 0);
    QCOMPARE(combo(w, "ComboDrop(6)")->currentText(), QStringLiteral("50"));
    QVERIFY(doubles->prompter.shown.isEmpty());
}

void TestUserSettings::clearAndViewTheDefaultPaper()
{
    // A second paper, so the list has something other than the sample to pick.
    QVERIFY(fx->exec("insert into \"试卷库\" (\"排序\", \"编号\", \"名称\") values (5, 'B2', '第二套')"));
    QString opened;
    // The runner double records CanShiJuanID at the moment the paper window would run.
    doubles->runner.script = [&](QDialog *d) {
        if (qobject_cast<FrmShiJuan *>(d))
            opened = CanShiJuanID;
        return 0;
    };
    {
        FrmUserGL w;
        CanShiJuanID = "x";
        // Clearing empties the hand-over ID and box 28 but does not write the row.
        w.CommanQK_Click();
        QVERIFY(CanShiJuanID.isEmpty());
        QCOMPARE(box(w, 28)->text(), QString());
        QCOMPARE(userValue("试卷号").toString(), Sample);
        // Nothing to view.
        w.CommanDR_Click();
        QVERIFY(doubles->runner.openedNames.isEmpty());
    }
    FrmUserGL w;
    box(w, 2)->setText("不保存");
    choose(w, "ComboShiJuan", "第二套");
    // Viewing hands the picked B2 to the paper window through CanShiJuanID.
    w.CommanDR_Click();
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmShiJuan"});
    QCOMPARE(opened, QStringLiteral("B2"));
    // The unsaved pick and edits are dropped.
    QCOMPARE(userValue("试卷号").toString(), Sample);
    QCOMPARE(userValue("位关联").toString(), QString());
}

void TestUserSettings::failedSaveReportsTheReason()
{
    FrmUserGL w;
    // The row is deleted under the open window, so the save fails; the message names the user, and
    // UserRec keeps the 77 set here.
    QVERIFY(fx->exec("delete from \"用户表\""));
    UserRec.考题数 = 77;
    w.cmdUpdate_Click();
    QVERIFY(doubles->prompter.lastText().contains(QStringLiteral("单机用户")));
    QVERIFY(doubles->prompter.lastText() != QStringLiteral("已完成【更新】！保存了以上的参数值。"));
    QCOMPARE(UserRec.考题数, 77); // not reloaded
}

void TestUserSettings::displayTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");
    // The trimmed length is counted in characters: 7 is refused, 8 and 20 are stored, 7 with
    // blanks around it is refused, and 21 is refused.
    QTest::newRow("7") << QStringLiteral("1234567") << false;
    QTest::newRow("8") << QStringLiteral("12345678") << true;
    QTest::newRow("20") << QStringLiteral("一二三四五六七八九十一二三四五六七八九十") << true;
    QTest::newRow("7 with blanks") << QStringLiteral("   1234567    ") << false;
    QTest::newRow("21 stored") << QStringLiteral("123456789012345678901") << false;
}

void TestUserSettings::displayTitle()
{
    QFETCH(QString, text);
    QFETCH(bool, stored);
    // One of the two users offered the title button, with a fresh row.
    QVERIFY(becomeUser("Hwo"));
    QVERIFY(fx->exec("update \"用户表\" set \"位关联\" = ? where \"用户号\" = 'Hwo'", {text}));
    const QString before = BanBenRec.软件显示;
    FrmUserGL w;
    QCOMPARE(box(w, 2)->text(), text);
    w.ComSoftName_Click();
    // The stored title is the trimmed 位关联.
    const QString title = text.trimmed();
    if (stored) {
        QCOMPARE(doubles->prompter.lastText(),
                 QStringLiteral("已成功设置【软件标题名】，可回到软件{启始界面}查看显示效果！"));
        QCOMPARE(BanBenRec.软件显示, title);
        QCOMPARE(fx->value("select \"软件显示\" from \"版本表\"").toString(), title);
    } else {
        QCOMPARE(doubles->prompter.lastText(),
                 QStringLiteral("要设置【软件标题名】，要求{单位关联}的长度必须在 8-20 之间！"));
        QCOMPARE(BanBenRec.软件显示, before);
        QCOMPARE(fx->value("select \"软件显示\" from \"版本表\"").toString(), before);
    }
}

void TestUserSettings::resetAnswerStatistics()
{
    // Three answers on each of the 30 questions give a sum of 90.
    QVERIFY(fx->exec("update \"总题库\" set \"答题数\" = 3, \"答对数\" = 1"));
    FrmUserGL w;
    // No leaves the sum at 90; the second press, with no answer queued, resets both counts to
    // zero.
    doubles->prompter.answers = {PromptAnswer::No};
    w.dcBut初始化答题数_Click();
    QCOMPARE(fx->value("select sum(\"答题数\") from \"总题库\"").toInt(), 90);
    const PromptRequest ask = doubles->prompter.shown.first();
    QCOMPARE(ask.text, QStringLiteral("要【初始化答题信息】吗？---即清空[难点学习]记录。\r\n\r\n"
                                      "点击【是】将本地所有试题的答题数、答对数重置为零！"));
    QCOMPARE(ask.title, programTitle());
    QCOMPARE(ask.buttons, PromptButtons::YesNo);
    w.dcBut初始化答题数_Click();
    QCOMPARE(fx->value("select sum(\"答题数\") + sum(\"答对数\") from \"总题库\"").toInt(), 0);
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("已完成【初始化答题信息】，已将答题数、答对数重置为零！"));
}

// A write that the database refuses names what failed and the file, in Chinese; the engine's words come last.
void TestUserSettings::readOnlyDatabaseIsNamed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("what");
    QTest::newRow("save") << "cmdUpdate"
                          << "保存本地基础参数时出现错误，参数未被保存。";
    QTest::newRow("reset statistics") << "dcBut初始化答题数"
                                      << "【初始化答题信息】时出现错误，答题数、答对数未被修改！";
}

void TestUserSettings::readOnlyDatabaseIsNamed()
{
    QFETCH(QString, button);
    QFETCH(QString, what);
    QVERIFY(fx->exec("update \"总题库\" set \"答题数\" = 3"));
    FrmUserGL w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A pending pick of 20, so the save has something to write.
    choose(w, "ComboDrop(6)", "20");
    // The file becomes read-only after the window has loaded its data.
    QVERIFY(fx->makeReadOnly());
    doubles->prompter.clear();
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    const QString shown = doubles->prompter.lastText();
    // The message opens with the action's own text, a blank line and the file name in native
    // separators, and ends with SQLite's error text.
    QVERIFY2(shown.startsWith(what + QStringLiteral("\r\n\r\n本地数据库文件《") + QDir::toNativeSeparators(MdbFile) +
                              QStringLiteral("》是只读的，无法写入。")),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("详细信息：attempt to write a readonly database")), qPrintable(shown));
    // Neither write took effect: the sum stays 90 and 考题数 stays 120.
    QCOMPARE(fx->value("select sum(\"答题数\") from \"总题库\"").toInt(), 90);
    QCOMPARE(userValue("考题数").toInt(), 120);
}

void TestUserSettings::handOverToTheCurrentUser()
{
    {
        // The built-in user is never asked.
        FrmUserGL w;
        w.dcBut单机试题_Click();
        QVERIFY(doubles->prompter.shown.isEmpty());
    }
    QVERIFY(becomeUser("Kim"));
    FrmUserGL w;
    // No to the question: one prompt, and no question is handed over.
    doubles->prompter.answers = {PromptAnswer::No};
    w.dcBut单机试题_Click();
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QCOMPARE(doubles->prompter.shown[0].title, QStringLiteral("单机试题远程化"));
    QCOMPARE(doubles->prompter.shown[0].text,
             QStringLiteral("要把本地[单机用户]的所有试题，都划归给远程用户[Kim]吗？"));
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"用户号\" = 'Kim'").toInt(), 0);

    doubles->prompter.clear();
    // With no answer queued the hand-over runs: the built-in user's one paper and 30 questions go
    // to the current user, and the questions' paper ID takes the user's ID in place of the
    // built-in user's name.
    w.dcBut单机试题_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("单机用户的试卷数为：1 个；　　试题数为：30 个\r\n\r\n"
                                                          "变远程试卷：1 个 True ；　　变远程试题：30 个 True"));
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"用户号\" = 'Kim' and \"试卷号\" = 'Kim202612010900'")
                 .toInt(),
             30);
    // Pressed again in the same opening: nothing left to hand over.
    QVERIFY(child(w, "dcBut单机试题")->isEnabled());
    // The button stays enabled, and a second press reports zero papers and questions.
    w.dcBut单机试题_Click();
    QCOMPARE(doubles->prompter.lastText(), QStringLiteral("单机用户的试卷数为：0 个；　　试题数为：0 个\r\n\r\n"
                                                          "变远程试卷：0 个 True ；　　变远程试题：0 个 True"));
}

void TestUserSettings::everyWayOutReloadsTheUser()
{
    {
        FrmUserGL w;
        // The row is changed under the open window; Close reloads UserRec from it.
        QVERIFY(fx->exec("update \"用户表\" set \"考试分钟\" = 45"));
        w.cmdClose_Click();
        QCOMPARE(UserRec.考试分钟, 45);
    }
    {
        FrmUserGL w;
        w.show();
        QVERIFY(fx->exec("update \"用户表\" set \"考试分钟\" = 50"));
        // close() runs the same reload as the Close button.
        w.close(); // the window's close box
        QCOMPARE(UserRec.考试分钟, 50);
    }
}

void TestUserSettings::launcherSettingsButton()
{
    // Registers the authoring commands in FrmLogin::commands, which cleanup empties again.
    registerAuthoringCommands();
    FrmLogin launcher;
    // The launcher's settings command opens FrmUserGL through the runner double.
    launcher.runCommand("dcBut设置");
    QCOMPARE(doubles->runner.openedNames, QStringList{"FrmUserGL"});
}

QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
