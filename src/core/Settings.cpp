#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
ProgramSettings &current()
{
    static ProgramSettings s;
    return s;
}
}  // namespace

namespace Settings {
const ProgramSettings &get() { return current(); }
ProgramSettings &mutableSettings() { return current(); }

void load(const QString &dataFolder)
{
    ProgramSettings s;
    const QString path = QDir(dataFolder).filePath(QStringLiteral("xelorin.ini"));
    if (QFileInfo::exists(path)) {
        QSettings ini(path, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("settings"));
        auto text = [&](const char *key, QString &field) { field = ini.value(QLatin1String(key), field).toString(); };
        auto number = [&](const char *key, int &field) {
            bool ok = false;
            const int v = ini.value(QLatin1String(key), field).toInt(&ok);
            if (ok)
                field = v;
        };
        text("defaultUserPassword", s.defaultUserPassword);
        number("passwordKey", s.passwordKey);
        number("connectionKey", s.connectionKey);
        text("firstPrivilegedUser", s.firstPrivilegedUser);
        text("secondPrivilegedUser", s.secondPrivilegedUser);
        text("webSearchAddress", s.webSearchAddress);
        text("cnnSql1Show", s.cnnSql1Show);
        text("cnnSql2Show", s.cnnSql2Show);
        text("sqlInstanceName", s.sqlInstanceName);
        number("privateServerPort", s.privateServerPort);
    }
    current() = s;
}
}  // namespace Settings
