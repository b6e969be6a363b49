#include "widgets/parts/OnlineProbeReal.h"

#include <QFile>
#include <QList>

namespace {
std::function<bool()> &serverCheck()
{
    static std::function<bool()> check;
    return check;
}

QByteArray readProc(const char *path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();  // proc files report size 0: read to the end
}
}  // namespace

bool RealOnlineProbe::hasDefaultRouteV4(const QByteArray &table)
{
    // Iface Destination Gateway Flags ...; a default route has destination 00000000 and the
    // RTF_UP (0x1) flag; the loopback interface and an unreachable default (RTF_REJECT, 0x200) do not count.
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 4 || f[0] == "lo")
            continue;
        bool ok = false;
        const uint flags = f[3].toUInt(&ok, 16);
        if (ok && f[1] == "00000000" && (flags & 0x1) && !(flags & 0x200))
            return true;
    }
    return false;
}

bool RealOnlineProbe::hasDefaultRouteV6(const QByteArray &table)
{
    // dest dest_len src src_len next_hop metric refcnt use flags iface
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || f[9] == "lo")
            continue;
        bool ok = false;
        const uint flags = f[8].toUInt(&ok, 16);
        if (ok && f[0] == QByteArray(32, '0') && f[1] == "00" && (flags & 0x1) && !(flags & 0x200))
            return true;  // 0x200 = RTF_REJECT: an unreachable default route
    }
    return false;
}

void RealOnlineProbe::setServerCheck(std::function<bool()> check) { serverCheck() = std::move(check); }

bool RealOnlineProbe::isOnline()
{
    if (hasDefaultRouteV4(readProc("/proc/net/route")) || hasDefaultRouteV6(readProc("/proc/net/ipv6_route")))
        return true;
    const auto &check = serverCheck();
    return check && check();
}
