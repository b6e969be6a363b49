#pragma once
#include <QString>
#include <QStringList>

// Creating the data folder of a new installation: the local database from the schema and seed
// statements built into the program, and the help file.
namespace LocalSetup {

// The central connection strings a new installation starts with (the try-out server on this machine).
QString defaultPrimaryConnection();
QString defaultBackupConnection();
QString defaultPrivateServerPassword();

// Splits a script into statements at the semicolons that end them (outside quotes and comments).
QStringList splitStatements(const QString &script);

// Creates the database file with the schema, the seed and (when withSample) the sample paper; the file must
// not exist yet. False with an error text on failure (a half-made file is removed).
bool createDatabase(const QString &file, bool withSample, QString *error);

// True when the database file can be read and holds every table and column of the program's schema. A file that
// another program holds is waited for `timeoutSecs` at most; `inUse` then receives the reason in the user's words
// (empty when the file is not held, only damaged or incomplete).
bool hasFullStructure(const QString &file, QString *inUse = nullptr, int timeoutSecs = 15);

// Makes the data folder ready: the folder, the database when missing, the help file when missing.
bool prepareDataFolder(const QString &folder, QString *error);

}  // namespace LocalSetup
