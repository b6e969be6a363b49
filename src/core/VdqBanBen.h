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
// After an upload without an answer: 1 when the central row holds the four values of the local row, 0 when it holds
// others, -1 when the server could not be asked (VdqUsbUser::SessionEndedResult: the log-in has ended); read once an
// upload still running has ended ("BanBen_DengDai").
int ShangChuanBanBenZhuangTai();
}  // namespace VdqBanBen
