/*
 * Builds a new local database from SQL scripts compiled in as Qt resources, and checks existing
 * files against the same schema. splitStatements cuts a script into statements, and runScript runs
 * them one by one, stopping at the first failure. createDatabase runs the schema, the seed and
 * optionally the sample in one transaction, then stores the scrambled default connection data, and
 * removes the file on any failure. hasFullStructure compares a file with a reference schema built
 * once in memory.
 */
#include "LocalSetup.h"
#include "db/LocalDb.h"
#include "Settings.h"
#include "VdqJiaMiStr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

// The setup scripts live in the static core library; their resource must be registered by hand.
static void initSetupResources() { Q_INIT_RESOURCE(localdata); }

namespace LocalSetup {

QString defaultPrimaryConnection()
{
    return QStringLiteral("Server=127.0.0.1,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;");
}
QString defaultBackupConnection()
{
    return QStringLiteral("Server=localhost,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;");
}
QString defaultPrivateServerPassword() { return QStringLiteral("qrx-public-3873"); }

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString current;
    // A -- starts a comment only outside quotes, and a quote of the other kind inside quoting is
    // plain text.
    bool inQuote = false, inIdent = false, inComment = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (inComment) {
            if (c == u'\n')
                inComment = false;
            continue;
        }
        if (!inQuote && !inIdent && c == u'-' && i + 1 < script.size() && script.at(i + 1) == u'-') {
            inComment = true;
            continue;
        }
        if (c == u'\'' && !inIdent)
            inQuote = !inQuote;  // a doubled quote toggles twice
        else if (c == u'"' && !inQuote)
            inIdent = !inIdent;
        // Example: "insert into t values('a;b'); select 1" gives two statements and keeps the
        // quoted semicolon; ending semicolons are dropped and blank pieces are skipped.
        if (c == u';' && !inQuote && !inIdent) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

namespace {
QString readResource(const QString &name)
{
    // Registration runs before each read, so the ':/setup/' paths resolve whichever function is
    // called first.
    initSetupResources();
    QFile f(QStringLiteral(":/setup/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool runScript(LocalDb &db, const QString &name, QString *error)
{
    const QString script = readResource(name);
    // A missing resource reads as empty text and is reported here as a missing script.
    if (script.isEmpty()) {
        *error = QStringLiteral("缺少安装脚本 %1").arg(name);
        return false;
    }
    for (const QString &statement : splitStatements(script)) {
        // The message names the script, the database error and the first 200 characters of the
        // failing statement.
        if (!db.exec(statement)) {
            *error = QStringLiteral("%1: %2\n%3").arg(name, db.errorText(), statement.left(200));
            return false;
        }
    }
    return true;
}
}  // namespace

bool createDatabase(const QString &file, bool withSample, QString *error)
{
    QString dummy;
    // When no error pointer is given, messages go to a local string so the code below can always
    // write *error.
    if (!error)
        error = &dummy;
    if (QFileInfo::exists(file)) {
        *error = QStringLiteral("文件已存在：%1").arg(file);
        return false;
    }
    {
        // An empty file is created first because LocalDb refuses a path that is not an existing
        // file.
        QFile touch(file);
        if (!touch.open(QIODevice::WriteOnly)) {
            *error = touch.errorString();
            return false;
        }
    }
    bool good = false;
    {
        LocalDb db(file);
        // The && chain stops at the first failing step, which leaves its message in error;
        // sample.sql runs only when withSample is set.
        good = db.ok() && db.begin() && runScript(db, QStringLiteral("schema.sql"), error) &&
               runScript(db, QStringLiteral("seed.sql"), error) &&
               (!withSample || runScript(db, QStringLiteral("sample.sql"), error));
        if (good) {
            // The three default strings are scrambled with the configured connection key before
            // they are written into the version row.
            const int key = Settings::get().connectionKey;
            good = db.exec(QStringLiteral("update \"版本表\" set \"SQL数据库\" = ?, \"SQL串地址\" = ?, \"新版说明\" = ? "
                                          "where \"软件ID\" = 'QrxTiKu100'"),
                           {VdqJiaMiStr::JiaMiStr(defaultPrimaryConnection(), key),
                            VdqJiaMiStr::JiaMiStr(defaultBackupConnection(), key),
                            VdqJiaMiStr::JiaMiStr(defaultPrivateServerPassword(), key)});
            if (!good)
                *error = db.errorText();
        }
        if (good)
            good = db.commit();
        else if (db.ok())
            db.rollback();
        // A database error text fills error only where no step has written one.
        if (!good && error->isEmpty())
            *error = db.errorText();
    }
    // The LocalDb block has already closed here, so the half-made file can be removed.
    if (!good)
        QFile::remove(file);
    return good;
}

namespace {
// The tables of the program's schema with their columns, read once from a database made in memory.
const QVector<QPair<QString, QStringList>> &schemaTables()
{
    // The lambda runs once, on the first call; statements that fail in the memory database are
    // ignored.
    static const QVector<QPair<QString, QStringList>> tables = [] {
        QVector<QPair<QString, QStringList>> out;
        const QString name = QStringLiteral("schema-reference");
        {
            QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            memory.setDatabaseName(QStringLiteral(":memory:"));
            if (memory.open()) {
                for (const QString &statement : splitStatements(readResource(QStringLiteral("schema.sql"))))
                    QSqlQuery(memory).exec(statement);
                QSqlQuery t(memory);
                t.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name not like "
                                      "'sqlite%' order by rowid"));
                while (t.next()) {
                    QStringList columns;
                    QSqlQuery c(memory);
                    c.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
                    c.addBindValue(t.value(0));
                    c.exec();
                    while (c.next())
                        columns << c.value(0).toString();
                    out.append({t.value(0).toString(), columns});
                }
            }
        }
        // Runs after the inner block, so no QSqlDatabase copy still uses the connection name.
        QSqlDatabase::removeDatabase(name);
        return out;
    }();
    return tables;
}
} // namespace

bool hasFullStructure(const QString &file, QString *inUse, int timeoutSecs)
{
    LocalDb db(file, timeoutSecs);
    // held fills inUse only when the connection reports the file as held; a damaged file leaves
    // inUse unchanged and still gives false.
    auto held = [&db, inUse] {
        if (inUse && db.inUse())
            *inUse = db.errorText();
        return false;
    };
    if (!db.ok())
        return held();
    for (const auto &[table, columns] : schemaTables()) {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral("select name from pragma_table_info(?)"), {table}, &ok);
        if (!ok)
            return held();
        QSet<QString> present;
        while (q.next())
            present.insert(q.value(0).toString());
        if (present.isEmpty())
            return false;
        for (const QString &column : columns) {
            if (!present.contains(column))
                return false;
        }
    }
    // A reference schema with no tables counts as not full.
    return !schemaTables().isEmpty();
}

bool prepareDataFolder(const QString &folder, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")) || !dir.mkpath(QStringLiteral("TkPicS")) ||
        !dir.mkpath(QStringLiteral("KsPicS"))) {
        *error = QStringLiteral("无法建立数据目录 %1").arg(folder);
        return false;
    }
    const QString mdb = dir.filePath(QStringLiteral("QrxTiKu100.mdb"));
    // An existing database is kept as it is; only a missing one is created, with the sample paper.
    if (!QFileInfo::exists(mdb) && !createDatabase(mdb, true, error))
        return false;
    const QString help = dir.filePath(QStringLiteral("帮助文件.RTF"));
    if (!QFileInfo::exists(help)) {
        initSetupResources();
        QFile::copy(QStringLiteral(":/setup/help.rtf"), help);
        // Sets owner write access on the copy, since a file copied out of a resource is read-only.
        QFile::setPermissions(help, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

}  // namespace LocalSetup
