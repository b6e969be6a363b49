#pragma once
#include "widgets/parts/Services.h"

#include <functional>

// "Is there an Internet connection?": true when the system has a route to the outside
// (a default route over an interface that is up), not merely when some interface is up; or when the
// server check installed by the application answers (a server in the local network needs no route out).
class RealOnlineProbe : public OnlineProbe {
public:
    bool isOnline() override;
    // Asked only when there is no route to the outside; empty = none.
    static void setServerCheck(std::function<bool()> check);
    // Parsers of the kernel's routing tables, for tests.
    static bool hasDefaultRouteV4(const QByteArray &procNetRoute);
    static bool hasDefaultRouteV6(const QByteArray &procNetIpv6Route);
};
