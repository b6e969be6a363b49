#pragma once
#include <QString>

// The version record: the row 软件ID = "QrxTiKu100" of 版本表.
namespace VdqBanBen {
inline const QString SoftwareId = QStringLiteral("QrxTiKu100");

int AddBenJiJiShu();
bool ReadBanBen();
bool WriteBanBen();
bool ClearBanBenBenJi();
bool SaveZhuanYongFwq(const QString &address);
bool SaveSoftXianShi(const QString &title);
// With the central database.
bool XiaZaiBanBen();
bool ShangChuanBanBen();
}  // namespace VdqBanBen
