#pragma once
#include <QString>

class CentralDb;

// The connection test of the central database and the switch to the backup connection string.
namespace VdqSqlKu {
// Runs the version procedure on the connection string and stores its answers in SqlVerApp, SqlVerSql and
// SqlNow; on any failure they become 0, 0 and 2010-1-1. No message.
bool DuYuanChengBanBen(const QString &connectionString);
// The same test, for the version window and the private-server window.
bool CeShiLianJieChuan(const QString &connectionString);
// Makes sure the central database answers on CnnSql, switching once to CnnSql2 when they differ; shows
// message A or B when no string works.
bool LianJieYuanCheng();

// A failed central call in the user's words: what went wrong (the server could not be reached, did not answer in
// time, refused the log-in, or refused the statement) first, the driver's or server's own text only as a detail.
QString CentralFailureText(const CentralDb &db);
// The failure was the connection (it could not be made or was lost, or the server did not answer in time), not a
// refusal by the server.
bool CentralUnreachable(const CentralDb &db);
// This thread's last central call failed without an answer: the server could not be reached, the connection was lost,
// or no answer came in time (the client's bound, or the server's own bound on a statement, which undoes it). For a
// caller that has only a shared procedure's false to go by; asked right after that procedure.
bool LastCallUnanswered();

QString BothStringsFailedMessage();  // A
QString BackupStringFailedMessage(); // B
} // namespace VdqSqlKu
