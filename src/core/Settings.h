#pragma once
#include <QString>

// The program's built-in settings, in one place. Each has a built-in default; the file xelorin.ini in the
// data folder may override any of them ([settings] group, the key names below).
struct ProgramSettings {
    QString defaultUserPassword = QStringLiteral("580914");  // built-in user's password (defaultUserPassword)
    int passwordKey = 24719;                                 // scrambler key of user passwords (passwordKey)
    int connectionKey = 31862;                               // scrambler key of the connection data (connectionKey)
    QString firstPrivilegedUser = QStringLiteral("Hwo");     // firstPrivilegedUser
    QString secondPrivilegedUser = QStringLiteral("Ulf");    // secondPrivilegedUser
    // The web search opened by the launcher's title and the help window (webSearchAddress).
    QString webSearchAddress = QStringLiteral("https://www.baidu.com/s?wd=Xelorin%20%E4%B8%8B%E8%BD%BD");
    // Display forms of the two default central servers (cnnSql1Show, cnnSql2Show).
    QString cnnSql1Show = QStringLiteral("Server=127.0.0.1,3873;Database=QrxTiKu100;Uid=qrx;Pwd=*******;");
    QString cnnSql2Show = QStringLiteral("Server=localhost,3873;Database=QrxTiKu100;Uid=qrx;Pwd=*******;");
    // The instance name of a private server's connection (sqlInstanceName); empty = none.
    QString sqlInstanceName;
    int privateServerPort = 3873;  // privateServerPort
    // Who to ask when the upload refuses a paper fixed on the server (adminContact).
    QString adminContact = QStringLiteral("系统管理员（Xelorin 官方网站“联系我们”）");
};

namespace Settings {
const ProgramSettings &get();
// Loads the settings: the built-in defaults, then xelorin.ini in the given folder when it exists.
void load(const QString &dataFolder);
// Tests set values directly.
ProgramSettings &mutableSettings();
}  // namespace Settings
