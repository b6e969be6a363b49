/*
 * Keeps the one ProgramSettings instance in a function-local static and refills it from
 * xelorin.ini. load starts from the defaults, overwrites only the keys present in the file, then
 * replaces the shared instance in one assignment. get and mutableSettings both return that same
 * object.
 */
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {
ProgramSettings &current()
{
    static ProgramSettings s;
    return s;
}

// The [settings] group of xelorin.ini: "key=value" lines whose value is the rest of the line without the blanks
// around it (and without a pair of double quotes around it), so that connection strings keep their commas and
// semicolons. Lines beginning with ";" or "#" are comments.
QHash<QString, QString> readSettingsGroup(const QString &path)
{
    QHash<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte order mark is dropped so that it does not become part of the first header or
    // key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inGroup = false;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Keys are taken only between an exact [settings] header and the next header.
            inGroup = line == QStringLiteral("[settings]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no '=' and lines with an empty key.
        if (!inGroup || eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // Example: key = "a;b" gives a;b, while a lone quote character is kept.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        out.insert(line.left(eq).trimmed(), value);
    }
    return out;
}
}  // namespace

namespace Settings {
const ProgramSettings &get() { return current(); }
ProgramSettings &mutableSettings() { return current(); }

void load(const QString &dataFolder)
{
    ProgramSettings s;
    const QHash<QString, QString> ini = readSettingsGroup(QDir(dataFolder).filePath(QStringLiteral("xelorin.ini")));
    auto text = [&](const char *key, QString &field) {
        const auto it = ini.constFind(QLatin1String(key));
        if (it != ini.constEnd())
            field = *it;
    };
    auto number = [&](const char *key, int &field) {
        bool ok = false;
        // A value that is not a whole number, or a missing key read as empty text, fails toInt and
        // keeps the default.
        const int v = ini.value(QLatin1String(key)).toInt(&ok);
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
    text("adminContact", s.adminContact);
    // Keys absent from the file return to their built-in defaults, including values changed
    // through mutableSettings.
    current() = s;
}
}  // namespace Settings
