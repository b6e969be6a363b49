#pragma once
#include <QString>

namespace VdqMyNet {
// "Is there a network connection?": a route to the outside, or the central server in use answers.
// Asks the online probe of the seams (tests replace it).
bool IsOnline();
// Whether the server of a connection string accepts a TCP connection within the time given.
bool ServerAnswers(const QString &connectionString, int msecs = 1500);
// Lets the real online probe ask whether the server of CnnSql answers; done by IsOnline and start-up.
void InstallServerCheck();
} // namespace VdqMyNet
