#pragma once
#include <QString>
#include <QStringList>

// Replaces the five classification list tables of the local database with the server's copies. The lists in
// memory are not reloaded: they change at the next start of the program.
namespace VdqTongBu {

// The list tables in the order of synchronisation; no other table name is ever used.
const QStringList &ListTables();

// All five tables, in order. Each table is replaced in one local transaction: a table whose copy fails or whose
// server copy has no row keeps its old rows, and the tables after it are not touched. True when all five were
// copied with at least one row each.
bool TongBuWuLieBiao();

// Deletes every row of one local list table; false on any error (or a name that is not a list table).
bool QingKongBenDiBiao(const QString &table);

// Inserts every row of the server's copy of the table into the local table, in one transaction; the number of
// rows, or -1 on any error (a Null value, a duplicate key, more than 32767 rows), in which case nothing was
// inserted.
int FuZhiYuanChengBiao(const QString &table);

} // namespace VdqTongBu
