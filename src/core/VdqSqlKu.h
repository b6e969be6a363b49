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
// The failure was the connection (it could not be made or was lost), not a refusal by the server.
bool CentralUnreachable(const CentralDb &db);

QString BothStringsFailedMessage();  // A
QString BackupStringFailedMessage(); // B
} // namespace VdqSqlKu
