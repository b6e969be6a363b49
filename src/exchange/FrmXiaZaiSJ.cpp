/*
 * Lists up to 300 papers from the central database, optionally narrowed to one category, and acts
 * on the selected one. It can download the paper with its questions into the local database.
 * Depending on the user's level (UserRec.信誉度), it can also change the paper's 排序, audit or
 * reverse-audit it, set its level or price, or delete it. readList is the one reader behind
 * loading, the category combo and refresh, and every server command ends in reportOutcome with a
 * Command describing its texts and what the server should hold afterwards. When a call got no
 * answer, askAfterNoAnswer reads the paper's state back and tests it with the command's predicate
 * before telling the user anything. download settles the user, the network, the charge and the
 * paper, then writes paper and questions locally while the FrameXinXi frame shows counters and a
 * moving progress line.
 */
#include "FrmXiaZaiSJ.h"

#include "FrameXinXi.h"
#include "PaperDownload.h"
#include "ReportLines.h"
#include "VdqMyShangXia.h"
#include "VdqSqlKuExchange.h"

#include "core/CallOutcome.h"
#include "core/db/CentralDb.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"
#include "widgets/parts/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
using WindowParts::GridColumn;
// Each entry gives a field name, a header and a width. The order must match the SELECT in
// readList, because rows are read by position and the index constants below point into this array.
const GridColumn Columns[] = {
    {"排序", "排序", 500},         {"编号", "编号", 2300},         {"名称", " 试 卷 名 称", 2800},
    {"用户号", " 用 户 号", 900},  {"位置", "位置", 800},          {"阶段", " 阶 段", 800},
    {"类别", " 类 别", 1100},      {"难度", "难度", 500},          {"下载数", " 下载数", 700},
    {"知识题数", "知识题数", 800}, {"判断题数", "判断题数", 800},  {"单选题数", "单选题数", 800},
    {"多选题数", "多选题数", 800}, {"填空题数", "填空题数", 800},  {"解答题数", "解答题数", 800},
    {"总题数", "总题数", 700},     {"未审题数", "未审题数", 800},  {"信誉度", "信誉", 500},
    {"虚拟金", "U币", 500},        {"审核日期", "审核日期", 1100},
};
// Positions in Columns: 15 is 总题数, 18 is 虚拟金 (shown as U币) and 19 is 审核日期. They are used to read
// the current row's text for delete, download and the server commands.
constexpr int OrderColumn = 0;
constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
constexpr int CountColumn = 15;
constexpr int PriceColumn = 18;
constexpr int ReviewColumn = 19;

// Message texts shared by several commands, as failure, success or not-done text in their Command.
const QString AuditError = QStringLiteral("审核当前试卷集时出现错误，请将详细情况通知管理员！");
const QString SetError = QStringLiteral("设置当前试卷集时出现错误，请将详细情况通知管理员！");
const QString SetDone = QStringLiteral("已成功修改远程数据库中的试卷集。");
const QString NotChanged = QStringLiteral("当前试卷集没有被修改，远程数据库中的数据没有改变。");
const QString DeleteError = QStringLiteral("删除当前试卷集时出现错误，请将详细情况通知管理员！");
const QString LowForAudit = QStringLiteral("你的权限不足于审核试卷集！");
const QString LowLevel = QStringLiteral("你的权限不足于进行此操作！");
// Shown by download's failure path, with the charge text added once the server has handed out the
// paper.
const QString FailurePath = QStringLiteral("程序运行错误，有可能是断线了或远程数据库没有启用，请仔细检查网络状态！");

// The level that gates every command here. Form_Load and the commands compare it with 7, 8 and 9,
// and Form_Initialize refreshes it from the server before any of them run.
int level()
{
    return UserRec.信誉度;
}
} // namespace

FrmXiaZaiSJ::FrmXiaZaiSJ(QWidget *parent) : QDialog(parent)
{
    // Runs first, so that Form_Load at the end of construction enables buttons by the level the
    // server holds.
    Form_Initialize();
    setObjectName(QStringLiteral("FrmXiaZaiSJ"));
    setWindowTitle(QStringLiteral("采用列表形式显示【远程试卷集】"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    LabBiaoTi = new QLabel(QStringLiteral("下 载 或 管 理 【 远 程 试 卷 集 】"), this);
    LabBiaoTi->setObjectName(QStringLiteral("LabBiaoTi"));
    WindowParts::makeHeading(LabBiaoTi, font(), 16, QStringLiteral("color: #1f4e8c;"));
    root->addWidget(LabBiaoTi);

    auto *hintRow = new QHBoxLayout;
    LabTiShi = new QLabel(QStringLiteral("选择表格中的一个【试卷集】 -- 点击下部的【命令按钮】进行相关操作。 "), this);
    LabTiShi->setObjectName(QStringLiteral("LabTiShi"));
    LabTiShi->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    hintRow->addWidget(LabTiShi, 1);
    ComboDrop = new QComboBox(this);
    ComboDrop->setObjectName(QStringLiteral("ComboDrop"));
    ComboDrop->setEditable(false);
    ComboDrop->setMinimumWidth(220);
    hintRow->addWidget(ComboDrop);
    root->addLayout(hintRow);

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    WindowParts::setColumns(grdDataGrid, Columns);
    grdDataGrid->setElasticColumn(NameColumn);
    root->addWidget(grdDataGrid, 1);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    auto *row = new QHBoxLayout(picButtons);
    row->setContentsMargins(0, 4, 0, 0);
    // Creates each command button on the picButtons row through the shared helper, with an
    // optional tooltip.
    auto button = [this, row](const char *name, const char *caption, const char *tip = nullptr) {
        return WindowParts::panelButton(picButtons, row, name, caption, tip);
    };
    Com下载数据 = button("Com下载数据", "下载此试卷中的试题");
    Com下载数据->setMinimumWidth(200);
    Com审核试卷 = button("Com审核试卷", "审核试卷");
    Com反向审核 = button("Com反向审核", "审核报错");
    Com设置信誉度 = button("Com设置信誉度", "设置信誉度");
    Com设置虚拟金 = button("Com设置虚拟金", "设置虚拟金");
    // Editable, so any text can be typed besides 0 to 9. comboNumber parses it, and non-numbers
    // make the level and price commands fail without a call.
    Combo数字 = new QComboBox(picButtons);
    Combo数字->setObjectName(QStringLiteral("Combo数字"));
    Combo数字->setEditable(true);
    for (int i = 0; i <= 9; ++i)
        Combo数字->addItem(QString::number(i));
    Combo数字->setEditText(QStringLiteral("0"));
    Combo数字->setFixedWidth(60);
    row->addWidget(Combo数字);
    cmdDelete = button("cmdDelete", "删除(&D)", "删除当前记录");
    cmdRefresh = button("cmdRefresh", "刷新(&R)");
    cmdClose = button("cmdClose", "关闭(&C)");
    root->addWidget(picButtons);

    // The frame's title and report lines; download replaces the lines with its own labels through
    // setReportLines before showing the frame.
    FrameXinXi_ = new FrameXinXi(this, {QStringLiteral("显示试卷的下载信息"), QStringLiteral("成功新下载试卷数为： "),
                                        QStringLiteral("成功新修改试卷数为："), QStringLiteral("新下载试题数为："),
                                        QStringLiteral("新修改试题数为："), QStringLiteral("更新带图片的试题数为："),
                                        QStringLiteral("更新试题中图片总数为： "),
                                        QStringLiteral("下载试题出错数为： "), QStringLiteral("正处理的顺序号： ")});

    // activated fires only on a user's choice, so the clear and addItem calls in Form_Load do not
    // trigger an extra list read.
    connect(ComboDrop, qOverload<int>(&QComboBox::activated), this, &FrmXiaZaiSJ::ComboDrop_Click);
    connect(grdDataGrid, &DataGrid::selChange, this, &FrmXiaZaiSJ::grdDataGrid_SelChange);
    connect(grdDataGrid, &DataGrid::cellEdited, this, &FrmXiaZaiSJ::grdDataGrid_AfterColUpdate);
    connect(grdDataGrid, &DataGrid::editRefused, this, &FrmXiaZaiSJ::grdDataGrid_Error);
    connect(Com下载数据, &QPushButton::clicked, this, &FrmXiaZaiSJ::Com下载数据_Click);
    connect(Com审核试卷, &QPushButton::clicked, this, &FrmXiaZaiSJ::Com审核试卷_Click);
    connect(Com反向审核, &QPushButton::clicked, this, &FrmXiaZaiSJ::Com反向审核_Click);
    connect(Com设置信誉度, &QPushButton::clicked, this, &FrmXiaZaiSJ::Com设置信誉度_Click);
    connect(Com设置虚拟金, &QPushButton::clicked, this, &FrmXiaZaiSJ::Com设置虚拟金_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmXiaZaiSJ::cmdDelete_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmXiaZaiSJ::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmXiaZaiSJ::cmdClose_Click);
    // Clicking the frame's label only hides the report frame; the counters stay until the next
    // download.
    connect(FrameXinXi_->LabelCom, &ClickLabel::clicked, this, &FrmXiaZaiSJ::LabelCom_Click);

    WindowPlacement::resizeWithinScreen(this, 1320, 660);
    // Called last, because it fills the combo and grid and enables buttons that must already
    // exist.
    Form_Load();
}

FrmXiaZaiSJ::~FrmXiaZaiSJ() = default;

void FrmXiaZaiSJ::Form_Initialize()
{
    // The level and the U 币 balance that this window uses come fresh from the server.
    if (VdqUsbUser::ReadYcUser(UserRec.用户号))
        VdqUsbUser::SaveYcUserToLocal(UserRec.用户号);
}

// Fills the grid from the central database and returns false with a readable reason when the
// connection or the query fails. On failure the grid keeps its old rows. The LEFT JOINs turn the
// 位置, 阶段 and 类别 codes into names while still listing papers whose codes match nothing, and a paper
// with no download row shows 0.
bool FrmXiaZaiSJ::readList(QString *error)
{
    QString sql = QStringLiteral(
        R"(SELECT p."排序", p."编号", p."名称", p."用户号", w."名称", j."名称", l."名称", p."难度", coalesce(c."下载数", 0),
p."知识题数", p."判断题数", p."单选题数", p."多选题数", p."填空题数", p."解答题数", p."总题数", p."未审题数",
p."信誉度", p."虚拟金", p."审核日期", p."图片题数"
FROM "试卷库" AS p LEFT JOIN "列类别" AS l ON p."类别" = l."编号"
LEFT JOIN "列阶段" AS j ON p."阶段" = j."编号"
LEFT JOIN "列位置" AS w ON p."位置" = w."编号"
LEFT JOIN "试卷下载数" AS c ON c."试卷号" = p."编号")");
    // Bound values for the placeholders; empty when all categories are listed.
    QVariantList values;
    if (!category.isEmpty()) {
        // The category and every category whose code begins with its code; the code is a value, never a pattern.
        sql += QStringLiteral(R"( WHERE starts_with(p."类别", ?))");
        values << category;
    }
    // Papers of one 排序 come in the order of their numbers, so the same 300 are listed every time.
    sql += QStringLiteral(R"( ORDER BY p."排序", p."编号" LIMIT 300)");
    // The query runs only on a good connection. Both a failed connection and a failed query report
    // through CentralFailureText.
    CentralDb central(CnnSql);
    bool ok = central.ok();
    QSqlQuery q;
    if (ok)
        q = central.run(sql, values, &ok);
    if (!ok) {
        *error = VdqSqlKu::CentralFailureText(central);
        return false;
    }
    // readRows is given the grid's column count, 20, while the SELECT yields 21 values.
    QVector<QVector<QVariant>> rows = WindowParts::readRows(q, int(std::size(Columns)));
    // Review dates become yyyy-M-d text. download parses the same format back from this column, so
    // the two must stay alike.
    for (QVector<QVariant> &r : rows) {
        QVariant &v = r[ReviewColumn];
        if (!v.isNull())
            v = v.toDateTime().toString(QStringLiteral("yyyy-M-d"));
    }
    grdDataGrid->setRows(std::move(rows));
    return true;
}

void FrmXiaZaiSJ::Form_Load()
{
    setCursor(Qt::BusyCursor);
    ComboDrop->clear();
    // Index 0 is a blank entry meaning all categories; ComboDrop_Click maps index k to
    // LeiBie.ID[k-1].
    ComboDrop->addItem(QStringLiteral("   "));
    for (const QString &name : VdqLieBiao5ID::LeiBie.Name)
        ComboDrop->addItem(name);
    // Loading always starts from the full list, whatever category was picked before.
    category.clear();
    QString error;
    // Load wraps the reason in a heading; combo and refresh show the bare reason.
    if (!readList(&error))
        Services::prompter().inform(this, LocalDb::withReason(QStringLiteral("读取远程试卷列表时出现错误。"), error));
    // Download needs a network at load time; download checks again when clicked.
    Com下载数据->setEnabled(VdqMyNet::IsOnline());
    const int lv = level();
    // Audit and reverse audit need level 7, setting a level needs 8, and price, delete and 排序
    // editing need 9.
    Com审核试卷->setEnabled(lv >= 7);
    Com反向审核->setEnabled(lv >= 7);
    Com设置信誉度->setEnabled(lv >= 8);
    Combo数字->setEnabled(lv >= 8);
    Com设置虚拟金->setEnabled(lv >= 9);
    cmdDelete->setEnabled(lv >= 9);
    // Edits of 排序 are sent to the server by grdDataGrid_AfterColUpdate.
    grdDataGrid->setIntegerColumnEditable(QString::fromUtf8(Columns[OrderColumn].name), lv >= 9);
    unsetCursor();
}

void FrmXiaZaiSJ::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, not only the first, so placement is checked each time.
    Form_Activate();
}

void FrmXiaZaiSJ::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, false);
}

void FrmXiaZaiSJ::done(int result)
{
    // Unload runs before the dialog closes; unloadOnce and the unloaded flag keep it to one run
    // whichever path closes the window.
    Form_Unload();
    QDialog::done(result);
}

void FrmXiaZaiSJ::Form_Unload()
{
    WindowParts::unloadOnce(this, unloaded);
}

void FrmXiaZaiSJ::ComboDrop_Click()
{
    setCursor(Qt::BusyCursor);
    const int k = ComboDrop->currentIndex();
    // The bounds test turns a stale index into no filter. For example, index 3 selects
    // LeiBie.ID[2], and index 0 the full list.
    category = k >= 1 && k - 1 < VdqLieBiao5ID::LeiBie.count() ? VdqLieBiao5ID::LeiBie.ID[k - 1] : QString();
    QString error;
    if (!readList(&error))
        Services::prompter().inform(this, error);
    unsetCursor();
}

// Re-evaluates the level-9 buttons, which refusedBelow may have disabled; below level 9 they stay
// off.
void FrmXiaZaiSJ::grdDataGrid_SelChange()
{
    const bool nine = level() >= 9;
    cmdDelete->setEnabled(nine);
    Com设置虚拟金->setEnabled(nine);
}

// A changed 排序 goes to the server at once; a refusal (the server's own words) or a failure puts the old value
// back in the grid.
void FrmXiaZaiSJ::grdDataGrid_AfterColUpdate(int row, int column, const QVariant &oldValue)
{
    // Only 排序 is written back; edits to other columns are ignored here.
    if (column != OrderColumn)
        return;
    setCursor(Qt::BusyCursor);
    QString error;
    const QString paperId = grdDataGrid->text(row, IdColumn);
    const int order = grdDataGrid->value(row, column).toInt();
    const int written = writeOrder(paperId, order, &error);
    // Whether the call got an answer matters only for -1, the one result where the write may have
    // happened unseen.
    const bool unanswered = written == -1 && VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    // A positive row count keeps the new value. Zero (paper gone) falls through, restores the old
    // value and shows SetError.
    if (written > 0)
        return;
    // A write without an answer may have been done: the list then shows the paper as the server holds it (while the
    // server cannot be asked, the value it held last).
    if (unanswered) {
        const QString check =
            QStringLiteral("点击【刷新】：列表中此试卷集的【排序】不是 %1，说明没有修改，请重新修改。").arg(order);
        // The check counts the edit done only when exactly one paper is found with the new 排序.
        // When the server cannot be asked (false), the grid goes back to the old value; otherwise
        // askAfterNoAnswer has already re-read the list.
        if (!askAfterNoAnswer(
                {paperId,
                 true,
                 SetError,
                 SetDone,
                 QStringLiteral("修改当前试卷集的排序"),
                 NotChanged,
                 check,
                 [order](int found, const VdqSqlKu::PaperState &s) { return found == 1 && s.order == order; },
                 {}}))
            grdDataGrid->setValue(row, column, oldValue);
        return;
    }
    // Restored before the session-end path as well, so the grid never shows a value the server
    // refused.
    grdDataGrid->setValue(row, column, oldValue);
    if (written == VdqUsbUser::SessionEndedResult)
        return sessionEnded();
    // A -1 carrying the server's own message shows that message; other failures, including 0, show
    // SetError.
    Services::prompter().inform(this, written < 0 && !error.isEmpty() ? error : SetError);
}

void FrmXiaZaiSJ::grdDataGrid_Error(int, int, const QString &)
{
    Services::prompter().inform(this, SetError);
}

// Rows changed (0 when the paper is gone), -1 with the server's message in error, or SessionEndedResult.
int FrmXiaZaiSJ::writeOrder(const QString &paperId, int order, QString *error)
{
    CentralDb central(CnnSql);
    bool ok = central.ok();
    QSqlQuery q;
    // The server function checks the user's id and password itself; all four values are bound,
    // never pasted into the SQL.
    if (ok)
        q = central.run(QStringLiteral(R"(SELECT "SheZhi_PaiXu"(?, ?, ?, ?))"),
                        {UserRec.用户号, UserRec.密码, paperId, order}, &ok);
    // Session end is tested first, so a lapsed log-in is not reported as an unreachable server.
    if (!ok && VdqUsbUser::SessionEndedOn(central))
        return VdqUsbUser::SessionEndedResult;
    if (!ok && VdqSqlKu::CentralUnreachable(central)) {
        *error = VdqSqlKu::CentralFailureText(central);
        return -1;
    }
    if (!ok) {
        // The server's text is "SEVERITY:  message" followed by lines of context.
        QString text = central.errorText().section(u'\n', 0, 0);
        const qsizetype colon = text.indexOf(QStringLiteral(":  "));
        *error = colon >= 0 ? text.mid(colon + 3).trimmed() : text.trimmed();
        return -1;
    }
    // A call with no result row counts as zero rows changed.
    return q.next() ? q.value(0).toInt() : 0;
}

void FrmXiaZaiSJ::cmdRefresh_Click()
{
    QString error;
    // Refresh keeps the chosen category, since readList reads the category member.
    if (!readList(&error))
        Services::prompter().inform(this, error);
}

void FrmXiaZaiSJ::cmdClose_Click()
{
    // The shared CanShiJuanID is cleared on this close path only.
    CanShiJuanID.clear();
    close();
}

void FrmXiaZaiSJ::LabelCom_Click()
{
    // Only the report frame is hidden; the window stays open.
    FrameXinXi_->hide();
}

// True when the user's level is below `least`: the refusal is shown and the command's button disabled.
bool FrmXiaZaiSJ::refusedBelow(int least, QPushButton *button, const QString &text, const QString &title)
{
    if (level() >= least)
        return false;
    Services::prompter().inform(this, text, title);
    // The button stays disabled until a selection change re-evaluates the level.
    button->setEnabled(false);
    return true;
}

void FrmXiaZaiSJ::sessionEnded()
{
    // The busy cursor is reset first, because SessionEnded takes over the window.
    unsetCursor();
    VdqUsbUser::SessionEnded(this);
}

// The end of a command on the server: its failure or its success told, and after a success the list read again. A
// call that got no answer may have been done: the server is asked first (askAfterNoAnswer).
void FrmXiaZaiSJ::reportOutcome(int result, const Command &command)
{
    // Session end comes first, even for a negative result whose call got no answer.
    if (result == VdqUsbUser::SessionEndedResult)
        return sessionEnded();
    // Only a negative result that also got no answer is checked with the server; a negative
    // answered result is a plain failure.
    if (result < 0 && command.unanswered) {
        askAfterNoAnswer(command);
        return;
    }
    if (result < 0) {
        Services::prompter().inform(this, command.failure);
        return;
    }
    Services::prompter().inform(this, command.success);
    // After a success the list is read again so it shows the server's new state.
    cmdRefresh_Click();
}

// Says what the server holds of the paper after a command without an answer, and shows the list as the server holds
// it; only while the server cannot be asked, that the outcome is not known and how to check it. False then.
bool FrmXiaZaiSJ::askAfterNoAnswer(const Command &command)
{
    setCursor(Qt::BusyCursor);
    VdqSqlKu::PaperState state;
    // found is 1 when the paper exists and 0 when it is gone; a negative value means the server
    // could not be asked, with SessionEndedResult meaning the log-in lapsed.
    const int found = VdqSqlKu::ShiJuanZhuangTai(command.paperId, state);
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(found == VdqUsbUser::SessionEndedResult);
    unsetCursor();
    Prompter &prompter = Services::prompter();
    if (found < 0) {
        // A lapsed log-in is ended here as well, then the user is told the outcome is unknown and
        // how to check it.
        if (why == CallOutcome::NotAsked::SessionEnded)
            VdqUsbUser::EndRemoteLogIn();
        prompter.inform(this, CallOutcome::notAskedText(command.doing, why, command.check));
        return false;
    }
    // The message is notDone when the predicate fails. Otherwise it is doneText() when given,
    // computed now, or else the plain success text.
    const bool done = command.holds(found, state);
    prompter.inform(this, CallOutcome::toldText(command.doing, !done              ? command.notDone
                                                               : command.doneText ? command.doneText()
                                                                                  : command.success));
    cmdRefresh_Click();
    return true;
}

namespace {
// Comparison is to the second, so sub-second parts of the written time and the stored time cannot
// make a done command look undone.
QString stampText(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
// The server's row carries the level, the reviewer and the stamp the command wrote.
auto stamped(int level, const QDateTime &when)
{
    // Besides the level and stamp, the reviewer must be the current user.
    return [level, when](int found, const VdqSqlKu::PaperState &s) {
        return found == 1 && s.level == level && s.reviewer == UserRec.用户号 &&
               stampText(s.reviewed) == stampText(when);
    };
}
QString levelCheck(int level, const QString &what)
{
    // For example, levelCheck(7, "审核") tells the user to refresh and redo the audit if 信誉 is not
    // 7.
    return QStringLiteral("点击【刷新】：列表中此试卷集的【信誉】不是 %1，说明没有完成，请重新%2。")
        .arg(level)
        .arg(what);
}
} // namespace

void FrmXiaZaiSJ::Com审核试卷_Click()
{
    // Without a current row, no call is made and the result stays -1, so the user sees AuditError.
    if (refusedBelow(7, Com审核试卷, LowForAudit))
        return;
    setCursor(Qt::BusyCursor);
    const QString paperId = grdDataGrid->currentText(IdColumn);
    const QDateTime now = Services::clock().now();
    const bool called = grdDataGrid->currentRow() >= 0;
    int result = called ? VdqSqlKu::ShenHeShiJuan(paperId, now) : -1;
    const bool unanswered = called && VdqSqlKu::LastCallUnanswered();
    // After a successful audit the paper's counts are recomputed, and the count is added to the
    // success text. A lapsed session here overrides the result.
    const int r = result >= 0 ? VdqMyShangXia::TongJiShiJuan(paperId) : 0;
    if (r == VdqUsbUser::SessionEndedResult)
        result = r;
    unsetCursor();
    const QString done = QStringLiteral("已成功审核远程数据库中的当前试卷集。--- ");
    // The Command fields run paperId, unanswered, failure, success, doing, notDone, check, holds
    // and doneText. An audit is counted done when the paper holds level 7 with this user and
    // stamp. After a call with no answer, doneText recounts, because r was never computed.
    reportOutcome(result, {paperId, unanswered, AuditError, done + QString::number(r), QStringLiteral("审核当前试卷集"),
                           QStringLiteral("当前试卷集没有被审核，远程数据库中的数据没有改变。"),
                           levelCheck(7, QStringLiteral("审核")), stamped(7, now),
                           [paperId, done] { return done + QString::number(VdqMyShangXia::TongJiShiJuan(paperId)); }});
}

void FrmXiaZaiSJ::Com反向审核_Click()
{
    if (refusedBelow(7, Com反向审核, LowForAudit))
        return;
    setCursor(Qt::BusyCursor);
    const QString paperId = grdDataGrid->currentText(IdColumn);
    const QDateTime now = Services::clock().now();
    const bool called = grdDataGrid->currentRow() >= 0;
    const int result = called ? VdqSqlKu::FanXiangShenHe(paperId, now) : -1;
    const bool unanswered = called && VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    // A reverse audit is counted done when the paper holds level 4 with this user and stamp.
    reportOutcome(result, {paperId,
                           unanswered,
                           AuditError,
                           QStringLiteral("已成功反向审核远程数据库中的当前试卷集。"),
                           QStringLiteral("反向审核当前试卷集"),
                           NotChanged,
                           levelCheck(4, QStringLiteral("操作")),
                           stamped(4, now),
                           {}});
}

// The text of Combo数字 as a 16-bit whole number (halves to even); false when it is not a number.
bool FrmXiaZaiSJ::comboNumber(int *value) const
{
    bool ok = false;
    const double d = TextRules::trim(Combo数字->currentText()).toDouble(&ok);
    // Bounds are checked before rounding and again after. For example, "32767.5" rounds to even
    // 32768 and is rejected, while "-32768.5" rounds to -32768 and is kept.
    if (!ok || d < -32768.5 || d > 32767.5)
        return false;
    const qint64 n = TextRules::roundHalfEven(d);
    if (n < -32768 || n > 32767)
        return false;
    *value = int(n);
    return true;
}

void FrmXiaZaiSJ::Com设置信誉度_Click()
{
    if (refusedBelow(8, Com设置信誉度, LowLevel))
        return;
    setCursor(Qt::BusyCursor);
    int v = 0;
    int result = -1;
    const QString paperId = grdDataGrid->currentText(IdColumn);
    // The same time is passed to the server and to the stamp check, so a call with no answer can
    // be recognised by it.
    const QDateTime when = SqlNow;
    const bool called = grdDataGrid->currentRow() >= 0 && comboNumber(&v);
    if (called) {
        // For example, a typed 12 becomes 9, and a level-8 user always writes 8 whatever was
        // typed.
        v = std::clamp(v, 0, 9);
        if (level() == 8)
            v = 8;
        result = VdqSqlKu::SheZhiXinYuDu(paperId, v, when);
    }
    const bool unanswered = called && VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    reportOutcome(result, {paperId,
                           unanswered,
                           SetError,
                           SetDone,
                           QStringLiteral("设置当前试卷集"),
                           NotChanged,
                           levelCheck(v, QStringLiteral("设置")),
                           stamped(v, when),
                           {}});
}

void FrmXiaZaiSJ::Com设置虚拟金_Click()
{
    if (refusedBelow(9, Com设置虚拟金, LowLevel))
        return;
    setCursor(Qt::BusyCursor);
    int p = 0;
    int result = -1;
    const QString paperId = grdDataGrid->currentText(IdColumn);
    const bool called = grdDataGrid->currentRow() >= 0 && comboNumber(&p);
    // Clamped even when not called, so the check text never names a value outside 0 to 9; for
    // example, -5 becomes 0.
    p = std::clamp(p, 0, 9);
    if (called)
        result = VdqSqlKu::SheZhiXuNiJin(paperId, p);
    const bool unanswered = called && VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    reportOutcome(
        result,
        {paperId,
         unanswered,
         SetError,
         SetDone,
         QStringLiteral("设置当前试卷集"),
         NotChanged,
         QStringLiteral("点击【刷新】：列表中此试卷集的【U币】不是 %1 或【信誉】不是 9，说明没有完成，请重新设置。")
             .arg(p),
         [p](int found, const VdqSqlKu::PaperState &s) {
             // The price command counts as done only when the paper also holds level 9 and no
             // unreviewed questions.
             return found == 1 && s.level == 9 && s.price == p && s.unreviewed == 0;
         },
         {}});
}

void FrmXiaZaiSJ::cmdDelete_Click()
{
    if (refusedBelow(9, cmdDelete, QStringLiteral("你无权删除此【试卷集】！"), QStringLiteral("取消删除操作")))
        return;
    const QString countText = grdDataGrid->currentText(CountColumn);
    // Without a row or a question count, nothing is asked and DeleteError is shown.
    if (grdDataGrid->currentRow() < 0 || TextRules::trim(countText).isEmpty()) {
        Services::prompter().inform(this, DeleteError);
        return;
    }
    // For example, "0.4" rounds to 0 and gets a single question, while "12" names 12 questions and
    // asks twice.
    const qint64 n = TextRules::roundHalfEven(TextRules::val(countText));
    Prompter &ask = Services::prompter();
    const QString careful = QStringLiteral("请谨慎操作");
    if (n < 1) {
        if (!ask.ask(this, QStringLiteral("真的要删除远程数据库中的当前试卷吗？"), careful))
            return;
    } else {
        if (!ask.ask(this,
                     QStringLiteral("确定要删除远程数据库中的当前试卷及其关联的") + QString::number(n) +
                         QStringLiteral("道试题吗？"),
                     careful))
            return;
        if (!ask.ask(this, QStringLiteral("再次确定要删除远程数据库中的当前试卷集吗？--删除之后将无法恢复数据！"),
                     QStringLiteral("再次确定")))
            return;
    }
    // Reached only after every confirmation; declining any of them returns without a call.
    DeletePaperRemote(grdDataGrid->currentText(IdColumn));
}

void FrmXiaZaiSJ::DeletePaperRemote(const QString &paperId)
{
    setCursor(Qt::BusyCursor);
    const int result = VdqSqlKu::ShanChuShiJuan(paperId);
    const bool unanswered = VdqSqlKu::LastCallUnanswered();
    unsetCursor();
    reportOutcome(result, {paperId,
                           unanswered,
                           DeleteError,
                           QStringLiteral("已成功删除远程数据库中的当前试卷集。"),
                           QStringLiteral("删除当前试卷集"),
                           QStringLiteral("远程数据库中的当前试卷集没有被删除。"),
                           QStringLiteral("点击【刷新】：列表中仍有此试卷集，说明没有删除，可以再次删除。"),
                           [](int found, const VdqSqlKu::PaperState &) { return found == 0; },
                           {}});
}

void FrmXiaZaiSJ::Com下载数据_Click()
{
    setCursor(Qt::BusyCursor);
    // download's own early exits also reset the cursor; this reset covers the paths that return
    // without one.
    download();
    unsetCursor();
}

void FrmXiaZaiSJ::download()
{
    Prompter &prompter = Services::prompter();
    // Returns void, so early exits can write return end(...) to reset the cursor and tell the user
    // in one step.
    auto end = [this](const QString &text, const QString &title = QString()) {
        unsetCursor();
        Services::prompter().inform(this, text, title);
    };
    if (UserRec.用户号 == QStringLiteral("单机用户"))
        return end(QStringLiteral("【单机用户】不能进行下载试卷集的操作，请更换其他用户身份登录后再操作！"));
    if (!VdqMyNet::IsOnline())
        return end(QStringLiteral("当前无任何网络连接，请检查后再执行此操作！"));
    // A failed remote connection disables the download button until the window loads again, and
    // shows the connection's message.
    if (!VdqSqlKu::LianJieYuanCheng()) {
        Com下载数据->setEnabled(false);
        return end(YcErrMsg);
    }

    FrameXinXi &f = *FrameXinXi_;
    const QString t1 = QStringLiteral("成功新下载试卷数为："), t2 = QStringLiteral("成功新修改试卷数为："),
                  t3 = QStringLiteral("新下载试题数为："), t4 = QStringLiteral("新修改试题数为："),
                  t5 = QStringLiteral("更新带图片的试题数为："), t6 = QStringLiteral("更新试题中图片总数为："),
                  t7 = QStringLiteral("下载试题出错数为："), t8 = QStringLiteral("进度：");
    PaperDownload::Counts counts;
    int errors = 0;
    int questionCount = 0;
    // Writes the closing counters, with LabXinXi8 changed to the total processed. It moves the
    // progress line back to its designed start and resets the cursor; it is used on success and on
    // failure.
    auto finalReport = [&] {
        f.setText(QStringLiteral("LabXinXi3"), t3 + FrameXinXi::count(counts.newQuestions));
        f.setText(QStringLiteral("LabXinXi4"), t4 + FrameXinXi::count(counts.changedQuestions));
        f.setText(QStringLiteral("LabXinXi8"),
                  QStringLiteral("完成处理的总题数为：") + FrameXinXi::count(questionCount));
        f.setProgressLeftTwips(FrameXinXi::DesignedLeft);
        f.setText(QStringLiteral("LabXinXi5"), t5 + FrameXinXi::count(counts.pictureQuestions));
        f.setText(QStringLiteral("LabXinXi6"), t6 + FrameXinXi::count(counts.pictures));
        f.setText(QStringLiteral("LabXinXi7"), t7 + FrameXinXi::count(errors));
        unsetCursor();
    };
    bool paperStep = false; // the paper reached the local side's step (the report frame is shown)
    QString paperId;
    // The charge named to the user, which the server holds the download to: nothing for a paper the list shows
    // without a price.
    int named = 0;
    // After the server handed out the paper it holds the download, and has charged for it, whatever becomes of the
    // questions here: what it holds, asked again where it can be.
    auto chargeHeld = [&]() -> QString {
        // No charge was named, so there is nothing to add about U币.
        if (named <= 0)
            return QString();
        const bool read = VdqUsbUser::ReadYcUser(UserRec.用户号);
        if (read)
            VdqUsbUser::SaveYcUserToLocal(UserRec.用户号);
        // again is the charge for a repeat download, or -1 when the user record could not be read.
        const int again = read ? VdqMyShangXia::XiaZaiKouJian(paperId) : -1;
        if (again >= 0)
            return QStringLiteral(
                       "\r\n\r\n服务器已经记录了你对此试卷集的这次下载，U币已经扣减：你现在的虚拟金为：%1 个 U 币；"
                       "再次下载此试卷集将扣减你%2个 U 币。")
                .arg(QString::number(UserRec.虚拟金, 'g', 15))
                .arg(again);
        return QStringLiteral(
            "\r\n\r\n服务器已经记录了你对此试卷集的这次下载，并已扣减了U币；现在无法向服务器查询你的虚拟金。"
            "再次下载此试卷集至多扣减你1个 U 币。");
    };
    // The paper's call got no answer: it may have been done, and charged, or not; the balance the server holds now
    // against the one read before the call says which.
    auto chargeAfterNoAnswer = [&](double before) -> QString {
        if (named <= 0)
            return QString();
        if (!VdqUsbUser::ReadYcUser(UserRec.用户号))
            return QStringLiteral("\r\n\r\n现在无法向服务器查询：服务器可能已经接收了这次下载并扣减了你%1个 U 币；"
                                  "如已扣减，再次下载此试卷集至多扣减你1个 U 币。")
                .arg(named);
        VdqUsbUser::SaveYcUserToLocal(UserRec.用户号);
        QString text =
            QStringLiteral("\r\n\r\n向服务器查询的结果是：你现在的虚拟金为：%1 个 U 币（下载前为：%2 个 U 币）。")
                .arg(QString::number(UserRec.虚拟金, 'g', 15), QString::number(before, 'g', 15));
        // For example, 10 before and 7 now means the server charged; 10 before and 10 now means it
        // did not.
        if (UserRec.虚拟金 >= before)
            return text + QStringLiteral("服务器没有扣减你的U币。");
        const int again = VdqMyShangXia::XiaZaiKouJian(paperId);
        return text + (again >= 0
                           ? QStringLiteral("服务器已经记录了这次下载并扣减了U币，再次下载此试卷集将扣减你%1个 U 币。")
                                 .arg(again)
                           : QStringLiteral("服务器已经记录了这次下载并扣减了U币。"));
    };
    // A failure of a step that does not handle it itself: nothing of the paper has landed locally. The two paper
    // lines keep what they showed until the paper's step was reached.
    auto failure = [&] {
        unsetCursor();
        prompter.inform(this, paperStep ? FailurePath + chargeHeld() : FailurePath);
        // The report then shows one error and zeroed counts, matching that nothing landed locally.
        errors = 1;
        counts = PaperDownload::Counts();
        if (paperStep) {
            f.setText(QStringLiteral("LabXinXi1"), t1 + QStringLiteral("0"));
            f.setText(QStringLiteral("LabXinXi2"), t2 + QStringLiteral("0"));
        }
        finalReport();
    };

    // No row, a price that is not a number or an unreadable review date all fail before any server
    // call, so paperStep is still false and only FailurePath is shown.
    if (grdDataGrid->currentRow() < 0)
        return failure();
    paperId = grdDataGrid->currentText(IdColumn);
    bool numeric = false;
    const double priceValue = TextRules::trim(grdDataGrid->currentText(PriceColumn)).toDouble(&numeric);
    if (!numeric)
        return failure();
    // The list's price, rounded and capped at 255; only whether it is above 0 is used. For
    // example, "3.5" gives 4.
    const int price = int(std::min<qint64>(TextRules::roundHalfEven(priceValue), 255));
    const QDate remoteReview =
        QDate::fromString(TextRules::trim(grdDataGrid->currentText(ReviewColumn)), QStringLiteral("yyyy-M-d"));
    if (!remoteReview.isValid())
        return failure();
    // Checked after the price and date, so a row with an unreadable date goes to failure instead.
    if (TextRules::compare(paperId, QStringLiteral("  ")) < 0)
        return end(QStringLiteral("你没有选择试卷，请选择【单个试卷】后再进行操作！"));

    // Passed to XiaZaiShiJuan: 0 for a paper not held locally, 1 once the user agreed to overwrite
    // the local copy.
    int xzCs = 0;
    if (TextRules::greaterThanBlank(VdqLocal::GetPaperOwner(paperId))) {
        unsetCursor();
        // When the local copy is as new as the remote one, an extra warning comes first. The
        // overwrite question that follows is asked for every locally held paper.
        if (VdqLocal::GetPaperReviewDate(paperId) >= remoteReview) {
            PromptRequest r;
            r.title = QStringLiteral("是否下载该试卷的【原有版本】？");
            r.text = QStringLiteral("本地数据库中的【试卷版本】高于或等于远程数据库，点击【是】将重新下载此试卷集，"
                                    "覆盖原有数据！\r\n\r\n程序员建议您：点击【否】，将取消本次操作，不下载任何信息。");
            r.buttons = PromptButtons::YesNo;
            r.defaultButton = PromptAnswer::Yes;
            if (prompter.prompt(this, r) != PromptAnswer::Yes)
                return;
        }
        PromptRequest r;
        r.title = QStringLiteral("是否下载该试卷的所有试题？");
        r.text = QStringLiteral("在本地数据库中，该试卷已存在，如选择【是】按钮，将重新下载此试卷集，覆盖原有数据！"
                                "\r\n\r\n点击【否】，将取消本次操作，不下载任何信息。");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        if (prompter.prompt(this, r) != PromptAnswer::Yes)
            return;
        xzCs = 1;
        setCursor(Qt::BusyCursor);
    }

    const QString lowBalance = QStringLiteral("由于虚拟金不足，无法下载此试题集，已取消当前操作！\r\n\r\n"
                                              "要增加虚拟金，你必须编辑并上传试题集，管理员审核后给予U币！");
    // The balance read again from the server covers the charge.
    auto balanceCovers = [](int charge) {
        // The balance is read from the server before the comparison; if that read fails, the last
        // known balance is compared.
        if (VdqUsbUser::ReadYcUser(UserRec.用户号))
            VdqUsbUser::SaveYcUserToLocal(UserRec.用户号);
        return UserRec.虚拟金 >= charge;
    };
    auto balanceTitle = [] {
        return QStringLiteral("你的虚拟金为：") + QString::number(UserRec.虚拟金, 'g', 15) + QStringLiteral(" 个 U 币");
    };
    // The price question names the charge; false when the user declines.
    auto agreeTo = [&](int charge) {
        unsetCursor();
        PromptRequest r;
        r.title = QStringLiteral("是否下载U币试卷？");
        r.text = QStringLiteral("下载该试卷将扣减你") + QString::number(charge) +
                 QStringLiteral("个 U 币！\r\n\r\n点击【是】将继续下载；点击【否】将取消本次操作。");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        if (prompter.prompt(this, r) != PromptAnswer::Yes)
            return false;
        setCursor(Qt::BusyCursor);
        return true;
    };
    // Only a paper listed with a price asks the server for its charge. A named charge of 0 asks
    // nothing more and downloads as free.
    if (price > 0) {
        // The charge is the server's, by its own record of the user's downloads, whatever this data folder holds:
        // the balance is held against it, as the server holds it, and the question names what will be taken.
        named = VdqMyShangXia::XiaZaiKouJian(paperId);
        if (named == VdqUsbUser::SessionEndedResult)
            return sessionEnded();
        if (named < 0)
            return end(QStringLiteral("你没能下载此试卷集，出现未知错误或网络连接出现问题！"));
        if (named > 0 && !balanceCovers(named))
            return end(lowBalance, balanceTitle());
        if (named > 0 && !agreeTo(named))
            return;
    }

    // The frame's lines are set before the frame is shown, at 849.
    setReportLines(f, {t1, t2, t3, t4, t5, t6, t7, t8});

    QSqlRecord paper;
    bool ended = false;
    int idField = -1;
    // A price set or changed since the list was read: the server refuses the charge named, tells the charge now, and
    // the user is asked again (a few times at most, should the price keep changing).
    for (int asked = 0;; ++asked) {
        // Read before each call, so a call with no answer can be judged by whether the balance
        // dropped since.
        const double before = UserRec.虚拟金;
        if (!VdqMyShangXia::XiaZaiShiJuan(paperId, xzCs, paper, &ended, named)) {
            if (ended)
                return sessionEnded();
            const bool unanswered = VdqSqlKu::LastCallUnanswered();
            return end(QStringLiteral("你没能下载此试卷集，出现未知错误或网络连接出现问题！") +
                       (unanswered ? chargeAfterNoAnswer(before) : QString()));
        }
        idField = paper.indexOf(QStringLiteral("编号"));
        if (idField < 0)
            return failure();
        const QVariant now = paper.value(QStringLiteral("虚拟金"));
        // A refusal comes back as a record whose 编号 orders below "0", with the current charge in
        // 虚拟金. The loop makes at most four calls, for asked 0 to 3; a refusal still standing after
        // that ends at 847.
        const bool refused = TextRules::compare(paper.value(idField).toString(), QStringLiteral("0")) < 0;
        if (!refused || now.isNull() || asked >= 3)
            break;
        named = now.toInt();
        // The new charge is checked against the balance re-read from the server; a charge of 0
        // passes without a question.
        if (!balanceCovers(named))
            return end(lowBalance, balanceTitle());
        if (named > 0 && !agreeTo(named))
            return;
    }
    if (TextRules::compare(paper.value(idField).toString(), QStringLiteral("0")) < 0)
        return end(QStringLiteral("你没能下载此试卷集，出现未知错误或你的权限不足！"));
    // The report frame appears only once the server handed out the paper. paperStep makes later
    // failures tell the user about the charge.
    f.show();
    f.raise();
    paperStep = true;

    // The questions come in one query; then the paper and all of them are written locally as one unit.
    QVector<QSqlRecord> questions;
    // A paper with no questions skips the question query, and questionCount stays 0.
    const int total = paper.value(QStringLiteral("总题数")).toInt();
    if (total > 0) {
        // A failure without a session end falls into failure(); a lapsed session ends the log-in
        // and says whether U币 were taken.
        if (!VdqMyShangXia::XiaZaiShiTi(paperId, questions, &ended)) {
            if (!ended)
                return failure();
            // The log-in lapsed after the server charged for the paper: said with the ended log-in.
            unsetCursor();
            VdqUsbUser::EndRemoteLogIn();
            prompter.inform(
                this, VdqUsbUser::SessionEndedText() +
                          (named > 0 ? QStringLiteral(
                                           "\r\n\r\n此试卷集的试题没有下载。服务器已经记录了你对此试卷集的"
                                           "这次下载，并已扣减了U币；重新登录后再次下载此试卷集至多扣减你1个 U 币。")
                                     : QStringLiteral("\r\n\r\n此试卷集的试题没有下载。")));
            return;
        }
        questionCount = int(questions.size());
    }
    // The progress line moves by step for each question from its current left edge. For example,
    // question 10 places it at left + 10 * step.
    const int step = FrameXinXi::progressStep(questionCount);
    const int left = f.progressLeftTwips();
    // The report follows the questions written, shown some thirty times a second and for the last one: shown for
    // each, a thousand questions spent more time on their report than on their writing.
    QElapsedTimer shown;
    auto progress = [&](int position, const PaperDownload::Counts &c) {
        // The first call always shows, since the timer is not yet started, and so does the last
        // question; otherwise at most one update per 33 ms.
        if (position < questionCount && shown.isValid() && shown.elapsed() < 33)
            return;
        shown.start();
        f.setText(QStringLiteral("LabXinXi1"), t1 + (c.paperExisted ? QStringLiteral("0") : QStringLiteral("1")));
        f.setText(QStringLiteral("LabXinXi2"), t2 + (c.paperExisted ? QStringLiteral("1") : QStringLiteral("0")));
        f.setText(QStringLiteral("LabXinXi3"), t3 + FrameXinXi::count(c.newQuestions));
        f.setText(QStringLiteral("LabXinXi4"), t4 + FrameXinXi::count(c.changedQuestions));
        f.setText(QStringLiteral("LabXinXi8"),
                  t8 + FrameXinXi::count(position) + u'/' + QString::number(questionCount));
        f.setProgressLeftTwips(left + position * step);
        f.setText(QStringLiteral("LabXinXi5"), t5 + FrameXinXi::count(c.pictureQuestions));
        f.setText(QStringLiteral("LabXinXi6"), t6 + FrameXinXi::count(c.pictures));
        f.setText(QStringLiteral("LabXinXi7"), t7 + FrameXinXi::count(errors));
        // Repaints the frame during the write without accepting clicks or key presses.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QString error;
    // A failed write leaves nothing locally, so the failure path zeroes the counters.
    if (!PaperDownload::WriteLocal(paper, questions, counts, progress, &error))
        return failure();
    // An existing paper counts as modified and a new one as downloaded, so exactly one of the two
    // lines shows 1.
    f.setText(QStringLiteral("LabXinXi1"), t1 + (counts.paperExisted ? QStringLiteral("0") : QStringLiteral("1")));
    f.setText(QStringLiteral("LabXinXi2"), t2 + (counts.paperExisted ? QStringLiteral("1") : QStringLiteral("0")));
    finalReport();
    // Questions the local write kept rather than replaced are reported separately after the
    // counters.
    if (counts.keptQuestions > 0)
        prompter.inform(this, PaperDownload::KeptQuestionsMessage(counts.keptQuestions));
}
