/*
 * Runs start-up and holds the small helpers the rest of the program needs from it. Main sets the
 * application name, translation and font. It then picks the data folder, loads settings, takes the
 * single-instance lock, creates the picture folders and calls StartUp. StartUp checks the local
 * database file, reads the local user and the version record, unscrambles the two central
 * connection strings and loads the classification lists. The launcher window then runs the event
 * loop, and FrmLoginMain points at it only while that loop runs.
 */
#include "VdqMain.h"
#include "FrmHelp.h"
#include "FrmLogin.h"
#include "LocalSetup.h"
#include "Settings.h"
#include "TextRules.h"
#include "VdqBanBen.h"
#include "VdqGeShi.h"
#include "VdqJiaMiStr.h"
#include "VdqLocal.h"
#include "VdqUsbUser.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

namespace VdqMain {

QString versionText()
{
    // Minor and revision are joined without a dot: 7, 1 and 0 give "7.10", which StartUp reads as
    // the number 7.1.
    return QStringLiteral("%1.%2%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

void ResetUserRec()
{
    UserRec = UserRecord();
    UserRec.用户号 = QStringLiteral("单机用户");
    UserRec.密码 = Settings::get().defaultUserPassword;
    UserRec.过期日期 = TextRules::unsetDate();
    // All four dates start as the unset date rather than as an invalid QDate.
    UserRec.加入日期 = UserRec.修改日期 = UserRec.登录日期 = TextRules::unsetDate();
}

void ResetPaperRec()
{
    PaperRec = PaperRecord();
    PaperRec.新建日期 = PaperRec.修改日期 = PaperRec.审核日期 = TextRules::unsetDate();
}

void ResetExamRoomRec()
{
    ExamRec = ExamRecord();
    ExamRec.设置日 = ExamRec.考试日 = ExamRec.有效日 = TextRules::unsetDate();
}

void SetDataFolder(const QString &folder)
{
    // Backslashes become slashes and a trailing slash is added: "C:\data" becomes "C:/data/", and
    // TkPicDir becomes "C:/data/TkPicS/".
    QString f = TextRules::trim(QDir::fromNativeSeparators(folder));
    if (!f.endsWith(u'/'))
        f += u'/';
    AppLuJing = f;
    TkPicDir = AppLuJing + QStringLiteral("TkPicS/");
    KsPicDir = AppLuJing + QStringLiteral("KsPicS/");
    TempTu01 = TkPicDir + QStringLiteral("MyTempTu01");
    TempTu02 = TkPicDir + QStringLiteral("MyTempTu02");
    MdbFile = AppLuJing + QStringLiteral("QrxTiKu100.mdb");
    CnnLocal = MdbFile;
}

QString ChooseDataFolder()
{
    // An environment variable, when set and non-empty, overrides the folder chosen below.
    const QString fromEnv = QString::fromLocal8Bit(qgetenv("XELORIN_DATA_DIR"));
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QFileInfo exeInfo(exeDir);
    if (exeInfo.isWritable())
        return exeDir;
    // The per-user location includes the application name, so Main sets that name before calling
    // this.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void OpenUrl(const QString &address)
{
    const QString a = TextRules::trim(address);
    if (a.isEmpty())
        return;
    // Strict parsing refuses malformed addresses; only http or https with a host goes to the
    // desktop opener.
    const QUrl url(a, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && url.isValid() && !url.host().isEmpty()) {
        Services::urlOpener().open(a);
        return;
    }
    // The help file by its known path; no other local file, since the addresses come from the version record,
    // which the central server can rewrite.
    const QString helpFile = QDir::cleanPath(AppLuJing + FrmHelp::helpFileName());
    const QFileInfo doc(a);
    // The path must be absolute and an existing file, and it must equal the help file after both
    // paths are cleaned; AppLuJing must be set.
    if (!AppLuJing.isEmpty() && doc.isAbsolute() && doc.isFile() &&
        QDir::cleanPath(doc.absoluteFilePath()) == helpFile)
        Services::urlOpener().open(QUrl::fromLocalFile(helpFile).toString());
}

QString DamagedDatabaseMessage()
{
    return QStringLiteral("程序目录下的数据库文件已损坏或缺少安装环境?\r\n请检查《") + QDir::toNativeSeparators(MdbFile) +
           QStringLiteral("》文件，或重新安装此软件！");
}

QString SecondCopyMessage() { return QStringLiteral("Xelorin软件已经运行：不要同时运行多个副本！"); }

bool StartUp()
{
    // The local clock stands in for the server time until a central version record is read.
    SqlNow = Services::clock().now();
    YcErrMsg = QStringLiteral("无法打开远程数据库！可能网络出现问题或远程服务器忙碌无应答？\r\n\r\n"
                              "请检查网络线路。如线路连接良好，可稍后再试；如总不能连接，请联系管理员。");
    VdqGeShi::InitTiXingFen();
    ResetExamRoomRec();
    ResetUserRec();
    YcDengLu = false;
    UserRec.用户号 = QStringLiteral("单机用户");
    // A file that lacks a table or column of the program fails here, before anything reads or writes it. A file that
    // another program holds is not damaged: after a short wait, that is what the user is told.
    QString inUse;
    // A non-empty inUse means another program holds the file, and that text replaces the
    // damaged-file message.
    if (!LocalSetup::hasFullStructure(MdbFile, &inUse, StartUpWaitSecs)) {
        Services::prompter().inform(nullptr, inUse.isEmpty() ? DamagedDatabaseMessage() : inUse);
        return false;
    }
    VdqUsbUser::ReadLocalUser(QStringLiteral("单机用户"));
    VdqBanBen::AddBenJiJiShu();
    if (!VdqBanBen::ReadBanBen()) {
        Services::prompter().inform(nullptr, DamagedDatabaseMessage());
        return false;
    }
    // BanBenHao comes from the compiled version numbers, not from the version record.
    BanBenHao = versionText().toFloat();
    CnnSql1Show = Settings::get().cnnSql1Show;
    CnnSql2Show = Settings::get().cnnSql2Show;
    const int key = Settings::get().connectionKey;
    // Both connection strings are stored scrambled in the version record and are unscrambled with
    // the key from the settings.
    CnnSql1 = VdqJiaMiStr::JieMiStr(BanBenRec.SQL数据库, key);
    CnnSql2 = VdqJiaMiStr::JieMiStr(BanBenRec.Sql串地址, key);
    // Start-up always begins on the first connection string; LianJieYuanCheng may switch to the
    // second.
    CnnSql = CnnSql1;
    VdqLocal::LoadAllLists(MdbFile);
    return true;
}

bool LoadQtTranslation(QCoreApplication &app)
{
    // Parented to the application, so an installed translator lives as long as the application.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

int Main(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Xelorin"));
    // A missing translation is ignored; Qt's texts stay in their default language.
    LoadQtTranslation(app);
    app.setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    SetDataFolder(ChooseDataFolder());
    // Settings are read from the data folder, so the folder must be chosen first.
    Settings::load(AppLuJing);
    // The folder must exist before the lock file can be created in it.
    QDir().mkpath(AppLuJing);
    SingleInstance instance(AppLuJing + QStringLiteral("xelorin.lock"));
    if (!instance.tryLock()) {
        // A lock held by a running copy gets the second-copy message; any other failure is
        // reported as an unwritable data folder.
        Services::prompter().inform(nullptr, instance.heldElsewhere()
                                                 ? SecondCopyMessage()
                                                 : QStringLiteral("无法在数据目录中写入文件，请检查《") +
                                                       QDir::toNativeSeparators(AppLuJing) + QStringLiteral("》的权限！"));
        return 1;
    }
    // The picture folders are made only after the lock is taken.
    QDir().mkpath(TkPicDir);
    QDir().mkpath(KsPicDir);

    if (!StartUp())
        return 1;
    FrmLogin launcher;
    FrmLoginMain = &launcher;
    launcher.show();
    const int rc = app.exec();
    // Cleared after the loop, because launcher is a local object destroyed when Main returns.
    FrmLoginMain = nullptr;
    return rc;
}

}  // namespace VdqMain
