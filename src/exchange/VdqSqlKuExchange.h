#pragma once
#include <QDateTime>
#include <QString>

// The exchange's share of the central database's shared procedures: the remote credit of a paper, and the
// administration of remote papers. Each administration call runs on the server, which checks the caller's session
// and level itself; it returns the number of paper rows changed (0 or 1), -1 when refused or failed, or
// VdqUsbUser::SessionEndedResult when the session has ended.
namespace VdqSqlKu {

// A server function of the caller's session, called with the user number, the token and the arguments: its
// whole-number answer; -1 on failure or without an answer, VdqUsbUser::SessionEndedResult when the session ended.
int SessionCall(const char *function, const QVariantList &arguments);

// 信誉度 of the server's paper row; -1 when there is none, -2 on any failure.
int DuShiJuanXinYu(const QString &paperId);

int ShenHeShiJuan(const QString &paperId, const QDateTime &when);            // audit, level 7
int FanXiangShenHe(const QString &paperId, const QDateTime &when);           // reverse audit, level 7
int SheZhiXinYuDu(const QString &paperId, int value, const QDateTime &when); // credit, level 8
int SheZhiXuNiJin(const QString &paperId, int price);                        // price, level 9
int ShanChuShiJuan(const QString &paperId);                                  // delete with questions, level 9

// The server's paper row as the administration leaves it, read once any command still running on the paper has
// ended: what a window tells after a command that got no answer.
struct PaperState {
    int level = 0; // 信誉度
    int price = 0; // 虚拟金
    int unreviewed = 0;
    QString reviewer;
    QDateTime reviewed;
    int order = 0; // 排序
};
// 1 with the row in `state`, 0 when the server has no such paper, -1 on failure or without an answer,
// VdqUsbUser::SessionEndedResult when the session ended.
int ShiJuanZhuangTai(const QString &paperId, PaperState &state);

} // namespace VdqSqlKu
