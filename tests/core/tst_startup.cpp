// Start-up on a local database: the built-in user, the version record, the lists, the connection strings,
// and the refusals (damaged database, second copy).
#include "TestSupport.h"
#include "core/LocalSetup.h"
#include "core/Settings.h"
#include "core/VdqBanBen.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqTouMingF.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace VdqMain;

// Each private slot is a Qt Test case run by QTest::qExec in main, and a slot ending in _data
// supplies rows to the slot of the same name. The cases share process-wide globals of VdqMain
// (UserRec, PaperRec, CnnSql, AppLuJing, MdbFile and others), so those that start up build their
// own TestSupport::Doubles and LocalFixture first.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void loadsTheSeedBank();
    void countsEveryStart();
    void missingOrDamagedDatabaseEndsWithMessage_data();
    void missingOrDamagedDatabaseEndsWithMessage();
    void databaseHeldByAnotherProgramIsNamed();
    void missingUserRowKeepsResetValues();
    void emptyListsHaveOneEmptyEntry();
    void dataFolderGetsOneSlash_data();
    void dataFolderGetsOneSlash();
    void secondCopyIsRefusedUntilTheFirstEnds();
    void openUrlOpensOnlyWebAddressesAndTheHelpFile();
    void transparentStyleShowsTheWindowBehind();
    void settingsFileKeepsWholeValues();
    void qtOwnTextsAreChinese();
};

void TestStartup::loadsTheSeedBank()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error));
    QVERIFY(StartUp());
    // The prompter double collects every message StartUp shows, so an empty list means start-up
    // raised none.
    QVERIFY(d.prompter.shown.isEmpty());
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));
    QCOMPARE(UserRec.信誉度, 1);
    QVERIFY(!UserRec.试卷号.isEmpty());
    // The paper record is loaded from the user row's 试卷号, so the two numbers must match after a
    // clean start.
    QCOMPARE(PaperRec.编号, UserRec.试卷号);  // the default paper came along
    QVERIFY(PaperRec.总题数 >= 25);
    QCOMPARE(BanBenRec.软件ID, QStringLiteral("QrxTiKu100"));
    // Both connection strings come from LocalSetup's defaults, and the active CnnSql starts out as
    // the primary one.
    QCOMPARE(CnnSql1, LocalSetup::defaultPrimaryConnection());
    QCOMPARE(CnnSql2, LocalSetup::defaultBackupConnection());
    QCOMPARE(CnnSql, CnnSql1);
    // SqlNow must equal the double's clock, so start-up takes the current time from the clock
    // double.
    QCOMPARE(SqlNow, d.clock.current);
    QCOMPARE(versionText(), QStringLiteral("7.10"));
    // The text form keeps two decimals ("7.10") while BanBenHao holds the float 7.1.
    QCOMPARE(BanBenHao, 7.1f);
    // XingZhi is expected to hold 16 entries with IDs running from "0" to "15".
    QCOMPARE(VdqLieBiao5ID::XingZhi.count(), 16);
    QCOMPARE(VdqLieBiao5ID::XingZhi.ID.first(), QStringLiteral("0"));
    QCOMPARE(VdqLieBiao5ID::XingZhi.ID.last(), QStringLiteral("15"));
    QVERIFY(VdqLieBiao5ID::WeiZhi.count() >= 1);
    QVERIFY(YcErrMsg.contains(QStringLiteral("\r\n\r\n请检查网络线路。")));
}

void TestStartup::countsEveryStart()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    QVERIFY(fx.ok());
    // The count is read before any start, so the check depends only on the difference and not on
    // the seed's value.
    const int before = fx.value(QStringLiteral("select \"本机计数\" from \"版本表\"")).toInt();
    QVERIFY(StartUp());
    QVERIFY(StartUp());
    // Each successful StartUp must raise 本机计数 by one both in 版本表 and in BanBenRec, so two starts
    // give before + 2.
    QCOMPARE(fx.value(QStringLiteral("select \"本机计数\" from \"版本表\"")).toInt(), before + 2);
    QCOMPARE(BanBenRec.本机计数, before + 2);
}

void TestStartup::missingOrDamagedDatabaseEndsWithMessage_data()
{
    // Damage 0 removes the file, 1 overwrites it with plain text, 2 empties 版本表, and 3 runs the
    // row's statement to drop a table or column.
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("statement"); // for damage 3: what the file lost
    QTest::newRow("file missing") << 0 << QString();
    QTest::newRow("not a database") << 1 << QString();
    QTest::newRow("version row missing") << 2 << QString();
    QTest::newRow("question bank missing") << 3 << QStringLiteral("drop table \"总题库\"");
    QTest::newRow("user table missing") << 3 << QStringLiteral("drop table \"用户表\"");
    QTest::newRow("paper table missing") << 3 << QStringLiteral("drop table \"试卷库\"");
    QTest::newRow("mock-exam table missing") << 3 << QStringLiteral("drop table \"考题库\"");
    QTest::newRow("list table missing") << 3 << QStringLiteral("drop table \"列难度\"");
    QTest::newRow("column missing") << 3 << QStringLiteral("alter table \"总题库\" drop column \"答案\"");
    QTest::newRow("list column missing") << 3 << QStringLiteral("alter table \"列性质\" drop column \"得分\"");
}

void TestStartup::missingOrDamagedDatabaseEndsWithMessage()
{
    QFETCH(int, damage);
    QFETCH(QString, statement);
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    QVERIFY(fx.ok());
    // The counter is read before the damage so that case 3 can prove nothing was written.
    const int starts = fx.value(QStringLiteral("select \"本机计数\" from \"版本表\"")).toInt();
    if (damage == 3) {
        QVERIFY(fx.exec(statement));
    } else if (damage == 0) {
        QVERIFY(QFile::remove(MdbFile));
    } else if (damage == 1) {
        QFile f(MdbFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("this is not a database file at all, just text");
    } else {
        QVERIFY(fx.exec(QStringLiteral("delete from \"版本表\"")));
    }
    // Every kind of damage must make StartUp fail with exactly one prompt, titled Xelorin. The
    // prompt names MdbFile in native separators between 《 and 》.
    QVERIFY(!StartUp());
    QCOMPARE(d.prompter.shown.size(), 1);
    QCOMPARE(d.prompter.shown[0].title, QStringLiteral("Xelorin"));
    QVERIFY(d.prompter.lastText().startsWith(QStringLiteral("程序目录下的数据库文件已损坏或缺少安装环境?\r\n请检查《")));
    QVERIFY(d.prompter.lastText().contains(QDir::toNativeSeparators(MdbFile)));
    QVERIFY(d.prompter.lastText().endsWith(QStringLiteral("》文件，或重新安装此软件！")));
    // A failed start must not leave a new empty database behind at the removed path.
    if (damage == 0)
        QVERIFY(!QFile::exists(MdbFile));  // never created by a failed start
    if (damage == 3)                       // found before anything was written
        QCOMPARE(fx.value(QStringLiteral("select \"本机计数\" from \"版本表\"")).toInt(), starts);
}

// A database file that another program holds is not damaged: after a short wait start-up says the file is in use,
// not that it is damaged and the program must be installed again.
void TestStartup::databaseHeldByAnotherProgramIsNamed()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error));
    const QString holderName = QStringLiteral("holder");
    {
        // A second connection under its own name opens the same file. Exclusive locking mode plus
        // an exclusive transaction keeps other connections out until the rollback.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
        holder.setDatabaseName(MdbFile);
        QVERIFY(holder.open());
        QSqlQuery q(holder);
        QVERIFY(q.exec(QStringLiteral("pragma locking_mode = exclusive")));
        QVERIFY(q.exec(QStringLiteral("begin exclusive")));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!StartUp());
        // Start-up must give up in under ten seconds, and the elapsed milliseconds are printed if
        // it does not.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(d.prompter.shown.size(), 1);
        const QString text = d.prompter.lastText();
        QVERIFY2(text.startsWith(QStringLiteral("本地数据库文件《") + QDir::toNativeSeparators(MdbFile) +
                                 QStringLiteral("》正被其他程序使用，请稍后再试。")),
                 qPrintable(text));
        // The message must not contain 重新安装, the advice of the damaged-database text.
        QVERIFY(!text.contains(QStringLiteral("重新安装")));
        QVERIFY(q.exec(QStringLiteral("rollback")));
        holder.close();
    }
    // removeDatabase comes after the block, so that holder and q, which still use the connection,
    // are destroyed first.
    QSqlDatabase::removeDatabase(holderName);
    // Released: the next start goes on.
    d.prompter.clear();
    QVERIFY(StartUp());
    QVERIFY(d.prompter.shown.isEmpty());
}

void TestStartup::missingUserRowKeepsResetValues()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    // With no user row, start-up still succeeds and the records keep their reset values. Those are
    // the built-in name, the password from Settings, level 1, 120 questions, 60 minutes, and an
    // empty paper dated 2010-01-01.
    QVERIFY(fx.exec(QStringLiteral("delete from \"用户表\"")));
    QVERIFY(StartUp());
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));
    QCOMPARE(UserRec.密码, Settings::get().defaultUserPassword);
    QCOMPARE(UserRec.信誉度, 1);
    QCOMPARE(UserRec.考题数, 120);
    QCOMPARE(UserRec.考试分钟, 60);
    QVERIFY(PaperRec.编号.isEmpty());
    QCOMPARE(PaperRec.审核日期, QDate(2010, 1, 1));
}

void TestStartup::emptyListsHaveOneEmptyEntry()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    for (const char *t : {"列位置", "列阶段", "列类别", "列性质", "列难度"})
        QVERIFY(fx.exec(QStringLiteral("update \"%1\" set \"用否\" = 0").arg(QString::fromUtf8(t))));
    QVERIFY(StartUp());
    for (const ClassList *l : {&VdqLieBiao5ID::WeiZhi, &VdqLieBiao5ID::JieDuan, &VdqLieBiao5ID::LeiBie,
                               &VdqLieBiao5ID::XingZhi, &VdqLieBiao5ID::NanDu}) {
        // An empty list still holds one entry whose ID, Name and Fu are all empty.
        QCOMPARE(l->count(), 1);
        QVERIFY(l->ID[0].isEmpty() && l->Name[0].isEmpty() && l->Fu[0].isEmpty());
    }
    // An empty ID and a lone blank name both resolve to index 0, the empty entry.
    QCOMPARE(VdqLieBiao5ID::FindNatureId(QString()), 0);
    QCOMPARE(VdqLieBiao5ID::FindNatureName(QStringLiteral(" ")), 0);
}

void TestStartup::dataFolderGetsOneSlash_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The folder is trimmed and then ends in exactly one slash, so "/" stays "/" and "  /opt/x  "
    // becomes "/opt/x/".
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("plain") << "/opt/xelorin" << "/opt/xelorin/";
    QTest::newRow("trailing slash") << "/opt/xelorin/" << "/opt/xelorin/";
    QTest::newRow("blanks around") << "  /opt/x  " << "/opt/x/";
}

void TestStartup::dataFolderGetsOneSlash()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    SetDataFolder(folder);
    QCOMPARE(AppLuJing, expected);
    // Every derived path hangs off AppLuJing, so for "/opt/xelorin" MdbFile becomes
    // "/opt/xelorin/QrxTiKu100.mdb" and KsPicDir becomes "/opt/xelorin/KsPicS/".
    QCOMPARE(MdbFile, expected + QStringLiteral("QrxTiKu100.mdb"));
    QCOMPARE(TempTu01, expected + QStringLiteral("TkPicS/MyTempTu01"));
    QCOMPARE(KsPicDir, expected + QStringLiteral("KsPicS/"));
}

void TestStartup::secondCopyIsRefusedUntilTheFirstEnds()
{
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(QStringLiteral("xelorin.lock"));
    {
        SingleInstance first(lockPath);
        QVERIFY(first.tryLock());
        // A second process sees the lock held.
        QProcess other;
        // The test binary is started again in its --try-lock mode (see main), and exit code 3
        // means the child found the lock taken.
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--try-lock"), lockPath});
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 3);
        QVERIFY(!SingleInstance(lockPath).tryLock());
        SingleInstance second(lockPath);
        second.tryLock();
        // heldElsewhere tells a lock held by another owner apart from other failures of tryLock.
        QVERIFY(second.heldElsewhere());
    }
    // A lock left behind by a process that was killed is taken over.
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), lockPath});
    // The --hold-lock child writes a line only after it holds the lock, so waiting for output
    // guarantees the lock is taken before the check.
    QVERIFY(holder.waitForReadyRead(20000));
    SingleInstance meanwhile(lockPath);
    QVERIFY(!meanwhile.tryLock());
    // The child is killed without running its own cleanup, yet once it has ended the lock must be
    // free to take.
    holder.kill();
    QVERIFY(holder.waitForFinished(20000));
    SingleInstance again(lockPath);
    QVERIFY(again.tryLock());
    // A folder where no lock file can be made is not taken for a second copy.
    SingleInstance nowhere(dir.filePath(QStringLiteral("missing/folder/xelorin.lock")));
    QVERIFY(!nowhere.tryLock());
    // When no lock file can be created, tryLock fails but heldElsewhere stays false, so this is
    // not reported as a second copy.
    QVERIFY(!nowhere.heldElsewhere());
}

void TestStartup::openUrlOpensOnlyWebAddressesAndTheHelpFile()
{
    TestSupport::Doubles d;
    TestSupport::LocalFixture fx;
    QFile help(AppLuJing + QStringLiteral("帮助文件.RTF"));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("{\\rtf1 x}");
    help.close();
    // The refused list covers empty and blank input, a file URL, a script URL, bare paths, a
    // program name, an address without a host and a non-web scheme. It also holds other files of
    // the data folder, including the database.
    const QStringList refused = {QString(), QStringLiteral("   "), QStringLiteral("file:///etc/passwd"),
                                 QStringLiteral("javascript:alert(1)"), QStringLiteral("/etc/passwd"),
                                 QStringLiteral("calc.exe"), QStringLiteral("http://"),
                                 QStringLiteral("ftp://example.org/"),
                                 // other files of the data folder, such as the database itself
                                 MdbFile, AppLuJing + QStringLiteral("xelorin.ini")};
    // The ini file is created so that its refusal cannot rest on the file being absent.
    QFile ini(AppLuJing + QStringLiteral("xelorin.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.close();
    for (const QString &a : refused)
        OpenUrl(a);
    // No refused argument may reach the opener double, and on failure the opened entries are
    // printed joined by commas.
    QVERIFY2(d.opener.opened.isEmpty(), qPrintable(d.opener.opened.join(u',')));
    OpenUrl(QStringLiteral("https://xelorin.example.org/"));
    OpenUrl(QStringLiteral("http://example.org/a?b=1"));
    OpenUrl(AppLuJing + QStringLiteral("帮助文件.RTF"));
    QCOMPARE(d.opener.opened.size(), 3);
    QVERIFY(d.opener.opened[2].startsWith(QStringLiteral("file://")));
}

void TestStartup::transparentStyleShowsTheWindowBehind()
{
    QWidget window;
    window.resize(200, 100);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(200, 30, 30));
    window.setPalette(p);
    // With autofill on, the window paints the palette's red wherever no child covers it.
    window.setAutoFillBackground(true);
    auto *box = new RichTextBox(&window);
    box->setGeometry(10, 10, 180, 80);
    box->setText(QStringLiteral("文字"));
    const QPoint inside(150, 70);  // a point of the box without text
    window.show();
    // Before the style is applied, the box paints its own background over the red at this point.
    QVERIFY(window.grab().toImage().pixelColor(inside) != QColor(200, 30, 30));
    VdqTouMingF::SetWindowTransparentStyle(box);
    // After SetWindowTransparentStyle the window's red shows through the box, and the text must
    // survive the change.
    QCOMPARE(window.grab().toImage().pixelColor(inside), QColor(200, 30, 30));
    QCOMPARE(box->toPlainText(), QStringLiteral("文字"));
    VdqTouMingF::SetWindowTransparentStyle(nullptr);  // no control: nothing happens
}

// Connection strings hold commas and semicolons; a settings file must hand them over whole.
void TestStartup::settingsFileKeepsWholeValues()
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("xelorin.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The value under [other] must be ignored. Only the [settings] section counts, where blanks
    // around = are trimmed and a quoted value loses its quotes.
    ini.write("; site settings\r\n[other]\r\ndefaultUserPassword=wrong\r\n[settings]\r\n"
              "cnnSql1Show = Server=db.example.org\\QRX,3873;Database=QrxTiKu100;Uid=qrx;Pwd=*******;\r\n"
              "defaultUserPassword=\"a,b;c\"\r\n"
              "connectionKey=12345\r\n"
              "passwordKey=not a number\r\n"
              "firstPrivilegedUser=管理员\r\n");
    ini.close();
    Settings::load(dir.path());
    const ProgramSettings s = Settings::get();
    // The loaded values are copied and the global settings reset at once, so later cases start
    // from the defaults.
    Settings::mutableSettings() = ProgramSettings();
    QCOMPARE(s.cnnSql1Show, QStringLiteral("Server=db.example.org\\QRX,3873;Database=QrxTiKu100;Uid=qrx;Pwd=*******;"));
    QCOMPARE(s.defaultUserPassword, QStringLiteral("a,b;c"));
    QCOMPARE(s.connectionKey, 12345);
    // A non-numeric passwordKey keeps the default, and the absent cnnSql2Show does too.
    QCOMPARE(s.passwordKey, ProgramSettings().passwordKey);
    QCOMPARE(s.firstPrivilegedUser, QStringLiteral("管理员"));
    QCOMPARE(s.cnnSql2Show, ProgramSettings().cnnSql2Show);
}

// Standard buttons and Qt's own dialogs speak Chinese, as the messages that name 【是】 and 【否】 expect.
void TestStartup::qtOwnTextsAreChinese()
{
    QVERIFY(LoadQtTranslation(*qApp));
    // The real services replace the doubles, so Qt's own dialogs appear with their standard
    // buttons.
    Services::resetToReal();
    QWidget owner;
    owner.show();

    QStringList seen;
    // press builds one handler per dialog. The handler records each expected button it finds, in
    // order, and then clicks the one named.
    auto press = [&seen](const QStringList &buttons, const QString &click) {
        return [&seen, buttons, click](QWidget *box) {
            for (const QString &b : buttons)
                if (TestSupport::buttonByText(box, b))
                    seen << b;
            TestSupport::clickButton(box, click);
        };
    };
    {
        TestSupport::ModalWatch watch(press({QStringLiteral("是"), QStringLiteral("否")}, QStringLiteral("否")));
        // Clicking 否 makes ask return false.
        QVERIFY(!Services::prompter().ask(&owner, QStringLiteral("是 -- 清空图片；否 -- 不清空！")));
        QVERIFY(watch.seen());
    }
    {
        TestSupport::ModalWatch watch(press({QStringLiteral("确定"), QStringLiteral("取消")}, QStringLiteral("确定")));
        // Clicking 确定 makes prompt answer Ok.
        QCOMPARE(Services::prompter().prompt(&owner, {QStringLiteral("?"), {}, PromptButtons::OkCancel}),
                 PromptAnswer::Ok);
        QVERIFY(watch.seen());
    }
    {
        TestSupport::ModalWatch watch(press({QStringLiteral("打开"), QStringLiteral("取消")}, QStringLiteral("取消")));
        // Clicking 取消 makes the file chooser return an empty path.
        QVERIFY(Services::fileChooser().chooseOpenFile(&owner, QStringLiteral("选择图片"), QDir::tempPath(),
                                                       QStringLiteral("图片文件|*.jpg")).isEmpty());
        QVERIFY(watch.seen());
    }
    // The list must hold every expected label of each of the three dialogs, in order, which shows
    // that all of them were shown in Chinese.
    QCOMPARE(seen, QStringList({QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("确定"),
                                QStringLiteral("取消"), QStringLiteral("打开"), QStringLiteral("取消")}));
}

int main(int argc, char **argv)
{
    // Child mode of the single-instance test: exit 3 when the lock is held elsewhere.
    if (argc == 3 && qstrcmp(argv[1], "--try-lock") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance lock(QString::fromLocal8Bit(argv[2]));
        // The exit code is 0 when the lock is taken and 3 when it is not, which the parent checks.
        return lock.tryLock() ? 0 : 3;
    }
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance lock(QString::fromLocal8Bit(argv[2]));
        // Exit code 4 means the child could not hold the lock.
        if (!lock.tryLock())
            return 4;
        // The line is flushed so that the parent's waitForReadyRead returns as soon as the lock is
        // held.
        fputs("locked\n", stdout);
        fflush(stdout);
        // Sleeping keeps the lock held until the parent kills the process.
        QThread::sleep(60);
        return 0;
    }
    // A full QApplication is needed because several cases show widgets and dialogs.
    QApplication app(argc, argv);
    TestStartup t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_startup.moc"
