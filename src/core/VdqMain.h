#pragma once
#include "BoundQuery.h"
#include "Records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class QApplication;
class QCoreApplication;
class QWidget;

// The global state through which the windows cooperate, and start-up.
namespace VdqMain {

inline QWidget *FrmLoginMain = nullptr;
inline QString AppLuJing;  // the data folder, always ending in "/"
inline QString TkPicDir, KsPicDir;
inline QString TempTu01, TempTu02;
inline QString MdbFile;
inline QString CnnLocal;  // the local database: the file's path
inline QString CnnSql1, CnnSql2, CnnSql;
inline QString CnnSql1Show, CnnSql2Show;
inline QDateTime SqlNow;
inline float SqlVerApp = 0, SqlVerSql = 0;
inline float BanBenHao = 0;
inline QString YcErrMsg;
inline bool YcDengLu = false;
inline BoundQuery XueXiSql;  // the study statement with its bound values
inline QString XueXiBiaoTi;
inline QString CanShiJuanID, CanCaoZuo, CanFaBiaoHao;

inline UserRecord UserRec;
inline PaperRecord PaperRec;
inline BanBenRecord BanBenRec;
inline ExamRecord ExamRec;

// Default-paper picker.
inline int ShiJuanCount = 0;
inline QStringList ShiJuanID, ShiJuanName;

// Program version.
constexpr int VersionMajor = 7;
constexpr int VersionMinor = 1;
constexpr int VersionRevision = 0;
QString versionText();  // "7.10"

void ResetUserRec();
void ResetPaperRec();
void ResetExamRoomRec();

// Sets the folders, file names and connection string from a data folder (start-up step 4 and 5).
void SetDataFolder(const QString &folder);
// The data folder of this run: $XELORIN_DATA_DIR, else the program's folder when writable,
// else the per-user data folder.
QString ChooseDataFolder();

// Opens an http or https address, or the help file of the data folder, on the desktop.
// Anything else is ignored; failures are never reported.
void OpenUrl(const QString &address);

// Installs Qt's own Simplified Chinese texts (standard buttons, file and print dialogs) from Qt's translation
// folder; false when they are not installed there.
bool LoadQtTranslation(QCoreApplication &app);

// Start-up. Returns the process's exit code (after the event loop when the launcher was shown).
int Main(QApplication &app);

// The start-up steps after the single-instance check, without showing a window; false when the
// version record could not be loaded (message already shown). Used by Main and by tests.
bool StartUp();
// How long start-up waits for a local database file that another program holds before it says so.
inline constexpr int StartUpWaitSecs = 3;

QString DamagedDatabaseMessage();
QString SecondCopyMessage();

}  // namespace VdqMain
