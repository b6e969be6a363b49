#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// What the local and the central connection do alike with Qt's SQL classes.

// Prepares the statement, binds the values in order to its "?" and runs it.
inline bool bindAndExec(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Closes a named connection and lets Qt forget it; no copy of the handle may be left when it is removed.
inline void releaseConnection(QSqlDatabase &database, const QString &name)
{
    if (database.isValid())
        database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}
