/*
 * Answers whether the program is online, through the online probe from Services, after giving the
 * real probe a check that tries a TCP connection to the current central server.
 */
#include "VdqMyNet.h"

#include "db/CentralDb.h"
#include "VdqMain.h"
#include "widgets/parts/OnlineProbeReal.h"
#include "widgets/parts/Services.h"

#include <QTcpSocket>

namespace VdqMyNet {

bool ServerAnswers(const QString &connectionString, int msecs)
{
    const CentralTarget t = CentralTarget::parse(connectionString);
    // A connection string without a usable host and port fails without touching the network.
    if (!t.usable())
        return false;
    QTcpSocket socket;
    socket.connectToHost(t.host, quint16(t.port));
    const bool up = socket.waitForConnected(msecs);
    socket.abort();
    return up;
}

void InstallServerCheck()
{
    // The check is installed once per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // CnnSql is read at each check, so after a switch to the backup string the backup server is
    // tried.
    RealOnlineProbe::setServerCheck([] { return ServerAnswers(VdqMain::CnnSql); });
}

bool IsOnline()
{
    InstallServerCheck();
    return Services::onlineProbe().isOnline();
}

} // namespace VdqMyNet
