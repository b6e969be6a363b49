#pragma once
#include <QString>

namespace VdqUsbUser {
// Loads the current user from the local 用户表 and brings the current paper up to date.
bool ReadLocalUser(const QString &userNumber);
}
