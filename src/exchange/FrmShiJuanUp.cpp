#include "FrmShiJuanUp.h"
#include "FrameXinXi.h"
#include "ReportLines.h"
#include "VdqMyShangXia.h"
#include "VdqSqlKuExchange.h"

#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"
#include "core/db/LocalDb.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"
#include "widgets/parts/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace VdqMain;

namespace {
using WindowParts::GridColumn;
const GridColumn Columns[] = {
    {"排序", "排序", 600},         {"编号", "编号", 2500},        {"名称", "试卷名称", 3000},
    {"用户号", "用户", 1000},      {"位置", "位置", 900},         {"阶段", "阶段", 800},
    {"类别", "类别", 1200},        {"难度", "难度", 600},         {"知识题数", "知识题数", 900},
    {"判断题数", "判断题数", 900}, {"单选题数", "单选题数", 900}, {"多选题数", "多选题数", 900},
    {"填空题数", "填空题数", 900}, {"解答题数", "解答题数", 900}, {"总题数", "总计题数", 900},
    {"未审题数", "未审题数", 900}, {"信誉度", "信誉", 600},
};
constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
constexpr int OwnerColumn = 3;
constexpr int CountColumn = 14;

const QString CancelTitle = QStringLiteral("取消上传操作");
const QString BreakTitle = QStringLiteral("中断上传操作");
const QString BreakText = QStringLiteral("出现网络连接错误或未知错误！中断上传操作！");
const QString TooFew = QStringLiteral("请注意，试题数超过20时，才能上传此试卷集！--请录入多道试题后再来！");
const QString NothingSent = QStringLiteral("本次没有上传任何内容。");
const QString Undone = QStringLiteral("已撤销本次上传，服务器上的数据没有改变。");
const QString NoAnswerApplied = QStringLiteral(
    "上传的最后一步没有收到服务器的回答。向服务器查询的结果是：此试卷集和它的试题已经全部上传到服务器。");
const QString NoAnswerNotApplied = QStringLiteral(
    "上传的最后一步没有收到服务器的回答。向服务器查询的结果是：服务器没有接收本次上传，服务器上的数据没有改变。"
    "\r\n\r\n请重新上传此试卷集。");
// What holds whatever became of an upload whose outcome is not known: an apply takes the paper with every question
// sent, or nothing; a question goes by its number, so nothing is ever held twice; each question sent replaces the
// server's row, and the server keeps the questions this computer no longer holds. (The paper's count on the server
// says nothing of it: an edit leaves it as it was, and a question deleted here stays on the server.)
const QString SendAgain = QStringLiteral(
    "服务器对一次上传总是全部接收或全部不接收，不会只接收一部分；试题按编号上传，重新上传不会产生重复的试题"
    "（如提示该试卷已存在，请点击【是】）。上传完成后，服务器上的此试卷集含有本机此试卷集的全部试题，内容与本机相同。");
const QString NoAnswerUnknown =
    QStringLiteral(
        "上传的最后一步没有收到服务器的回答，现在也无法连接服务器，所以不能确定本次上传是否已被服务器接收。\r\n\r\n"
        "请在网络恢复后重新上传此试卷集。") +
    SendAgain;
// The follow-up question met an ended log-in: what the other calls say of it, and what holds.
const QString NoAnswerLoggedOut =
    QStringLiteral(
        "\r\n\r\n上传的最后一步没有收到服务器的回答，而远程登录已经失效，无法向服务器查询本次上传是否已被服务器接收。"
        "\r\n\r\n请重新登录远程用户后，重新上传此试卷集。") +
    SendAgain;
const QString Gone = QStringLiteral("服务器上的本次上传已经失效（你又开始了另一次上传，或本次上传停顿超过了一小时），"
                                    "已撤销本次上传，服务器上的数据没有改变。请重新上传此试卷集。");

bool privileged()
{
    const ProgramSettings &s = Settings::get();
    return UserRec.用户号 == s.firstPrivilegedUser || UserRec.用户号 == s.secondPrivilegedUser || UserRec.信誉度 >= 8;
}
} // namespace

FrmShiJuanUp::FrmShiJuanUp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmShiJuanUp"));
    setWindowTitle(
        QStringLiteral("上传【本地试卷集】   ---  如果某试卷的{信誉}标记 > 4，表示曾经上传过该试卷，可再次远程更新。"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    auto *heading = new QLabel(QStringLiteral("上 传 选 中 的 本 地 试 卷 集"), this);
    heading->setObjectName(QStringLiteral("LabBiaoTi"));
    WindowParts::makeHeading(heading, font(), 16, QStringLiteral("color: #1f4e8c;"));
    root->addWidget(heading);

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    WindowParts::setColumns(grdDataGrid, Columns);
    grdDataGrid->setElasticColumn(NameColumn);
    root->addWidget(grdDataGrid, 1);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    auto *row = new QHBoxLayout(picButtons);
    row->setContentsMargins(0, 4, 0, 0);
    auto button = [this, row](const char *name, const char *caption) {
        return WindowParts::panelButton(picButtons, row, name, caption);
    };
    Com上传数据 = button("Com上传数据", "上 传 此 试 卷 集 中 的 试 题");
    Com上传数据->setStyleSheet(QStringLiteral("background-color: rgb(192, 255, 192);"));
    Com上传数据->setMinimumWidth(320);
    cmdRefresh = button("cmdRefresh", "刷新(&R)");
    cmdClose = button("cmdClose", "关闭(&C)");
    root->addWidget(picButtons);

    FrameXinXi_ = new FrameXinXi(this, {QStringLiteral("显示试卷的上传信息"), QStringLiteral("成功新上传试卷数为： "),
                                        QStringLiteral("成功新修改试卷数为："), QStringLiteral("新上传试题数为："),
                                        QStringLiteral("新修改试题数为："), QStringLiteral("更新带图片的试题数为："),
                                        QStringLiteral("更新试题中图片总数为： "),
                                        QStringLiteral("上传试题出错数为： "), QStringLiteral("正处理的顺序号： ")});

    connect(Com上传数据, &QPushButton::clicked, this, &FrmShiJuanUp::Com上传数据_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmShiJuanUp::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmShiJuanUp::cmdClose_Click);
    connect(FrameXinXi_->LabelCom, &ClickLabel::clicked, this, &FrmShiJuanUp::LabelCom_Click);

    WindowPlacement::resizeWithinScreen(this, 1280, 640);
    Form_Load();
}

FrmShiJuanUp::~FrmShiJuanUp() = default;

bool FrmShiJuanUp::readList(QString *error)
{
    // Other users' papers are listed only for the privileged users and administrators.
    const bool all = privileged();
    QString sql = QStringLiteral(
        R"(select "试卷库"."排序", "试卷库"."编号", "试卷库"."名称", "试卷库"."用户号", "列位置"."名称",
"列阶段"."名称", "列类别"."名称", "试卷库"."难度", "试卷库"."知识题数", "试卷库"."判断题数", "试卷库"."单选题数",
"试卷库"."多选题数", "试卷库"."填空题数", "试卷库"."解答题数", "试卷库"."总题数", "试卷库"."未审题数",
"试卷库"."信誉度", "试卷库"."图片题数"
from "试卷库" left join "列类别" on "试卷库"."类别" = "列类别"."编号"
left join "列阶段" on "试卷库"."阶段" = "列阶段"."编号"
left join "列位置" on "试卷库"."位置" = "列位置"."编号")");
    QVariantList values;
    if (!all) {
        sql += QStringLiteral(R"( where "试卷库"."用户号" = ?)");
        values << UserRec.用户号;
    }
    sql += QStringLiteral(R"( order by "试卷库"."排序")");
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(sql, values, &ok);
    if (!ok) {
        *error = db.errorText();
        return false;
    }
    grdDataGrid->setRows(WindowParts::readRows(q, int(std::size(Columns))));
    return true;
}

void FrmShiJuanUp::Form_Load()
{
    setCursor(Qt::BusyCursor);
    QString error;
    if (!readList(&error))
        Services::prompter().inform(this, QStringLiteral("读取本地试卷列表时出现错误：") + error);
    Com上传数据->setEnabled(VdqMyNet::IsOnline());
    unsetCursor();
}

void FrmShiJuanUp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmShiJuanUp::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, false);
}

void FrmShiJuanUp::done(int result)
{
    Form_Unload();
    QDialog::done(result);
}

void FrmShiJuanUp::Form_Unload()
{
    WindowParts::unloadOnce(this, unloaded);
}

void FrmShiJuanUp::cmdRefresh_Click()
{
    FrameXinXi_->hide();
    QString error;
    if (!readList(&error))
        Services::prompter().inform(this, error);
}

void FrmShiJuanUp::cmdClose_Click()
{
    close();
}

void FrmShiJuanUp::LabelCom_Click()
{
    FrameXinXi_->hide();
}

void FrmShiJuanUp::refuse(const QString &text, const QString &title)
{
    unsetCursor();
    Services::prompter().inform(this, text, title);
}

void FrmShiJuanUp::Com上传数据_Click()
{
    setCursor(Qt::BusyCursor);
    upload();
    unsetCursor();
}

void FrmShiJuanUp::upload()
{
    if (UserRec.用户号 == QStringLiteral("单机用户")) {
        Com上传数据->setEnabled(false);
        return refuse(QStringLiteral("【单机用户】不能进行上传操作，请更换其他用户身份登录后，再执行此操作！"));
    }
    // Reading the current row fails when the list is empty.
    if (grdDataGrid->currentRow() < 0)
        return refuse(QStringLiteral("程序运行错误，有可能是无试卷可选或远程数据库没有启用，有疑问请通知【程序员】！"));
    if (grdDataGrid->currentText(OwnerColumn) != UserRec.用户号 && !privileged())
        return refuse(QStringLiteral("请注意，按权限只能上传自己的试卷，【不能上传他人的试卷】！"), CancelTitle);
    if (TextRules::val(grdDataGrid->currentText(CountColumn)) <= 20)
        return refuse(TooFew, CancelTitle);
    if (!VdqMyNet::IsOnline()) {
        Com上传数据->setEnabled(false);
        return refuse(QStringLiteral("当前【无网络连接】，请检查后再执行此操作！"));
    }
    if (!VdqSqlKu::LianJieYuanCheng()) {
        Com上传数据->setEnabled(false);
        return refuse(YcErrMsg);
    }
    const QString paperId = grdDataGrid->currentText(IdColumn);
    if (paperId.isEmpty())
        return refuse(QStringLiteral("你没有选择试卷，请选择【单个试卷】后再操作！"));
    // Nothing is sent of a paper that the server would refuse part-way: every field is checked against its sizes.
    const QString tooLarge = VdqMyShangXia::UploadTooLarge(paperId);
    if (!tooLarge.isEmpty())
        return refuse(tooLarge, CancelTitle);

    const int credit = VdqSqlKu::DuShiJuanXinYu(paperId);
    if (credit >= 8)
        return refuse(QStringLiteral("选定的【远程试卷集】已经管理员审核固化了，你无法上传新的试题了。\r\n\r\n"
                                     "如需重新上传,请联系管理员--") +
                      Settings::get().adminContact + QStringLiteral("！"));
    // Nothing is sent of a paper that the server would refuse part-way: the server says first what it would refuse.
    QVector<VdqMyShangXia::UploadRefusal> refusals;
    const int asked = VdqMyShangXia::UploadRefusals(paperId, refusals);
    if (asked == VdqUsbUser::SessionEndedResult)
        return sessionEnded();
    if (asked == VdqMyShangXia::TooLongResult)
        return refuse(tooLongMessage(paperId, QString()), CancelTitle);
    if (asked != 0)
        return refuse(BreakText, BreakTitle);
    if (!refusals.isEmpty()) {
        const int questions = int(
            std::count_if(refusals.cbegin(), refusals.cend(), [](const auto &r) { return !r.questionId.isEmpty(); }));
        const int others = refusals.first().questionId.isEmpty() ? questions : questions - 1;
        return refuse(VdqMyShangXia::UploadRefusalText(refusals.first(), others, NothingSent), CancelTitle);
    }
    // Nor of a paper for which the server's staging area has no room now.
    VdqMyShangXia::UploadRoom room;
    const int roomAsked = VdqMyShangXia::AskUploadRoom(paperId, room);
    if (roomAsked == VdqUsbUser::SessionEndedResult)
        return sessionEnded();
    if (roomAsked != 0)
        return refuse(BreakText, BreakTitle);
    const QString noRoom = VdqMyShangXia::UploadRoomText(room, NothingSent);
    if (!noRoom.isEmpty())
        return refuse(noRoom, CancelTitle);
    if (credit >= 0) {
        const QString text =
            QStringLiteral("在远程数据库中，该试卷已存在，如选择【是】按钮，将重新上传此试卷集（合并两地"
                           "试卷集）！\r\n\r\n点击【否】，将取消本次操作，不修改任何信息。");
        unsetCursor();
        if (!Services::prompter().ask(this, text, QStringLiteral("是否上传该试卷的所有试题？")))
            return;
        if (!Services::prompter().ask(this, text, QStringLiteral("****** 再次确认：是否上传该试卷的所有试题？ ******")))
            return;
        setCursor(Qt::BusyCursor);
    }

    FrameXinXi &f = *FrameXinXi_;
    const QString t1 = QStringLiteral("成功新上传试卷数为："), t2 = QStringLiteral("成功新修改试卷数为："),
                  t3 = QStringLiteral("新上传试题数为："), t4 = QStringLiteral("新修改试题数为："),
                  t5 = QStringLiteral("更新带图片的试题数为："), t6 = QStringLiteral("更新试题中图片总数为："),
                  t7 = QStringLiteral("上传试题出错数为："), t8 = QStringLiteral("进度：");
    setReportLines(f, {t1, t2, t3, t4, t5, t6, t7, t8});
    f.show();
    f.raise();

    // The paper and its questions go into this user's upload on the server, each call a transaction of its own;
    // the last call applies all of it, with the recount, in one transaction. Until then nothing of it is in the
    // server's papers and questions, so an upload that stops part-way changes nothing there.
    VdqMyShangXia::Upload upload;
    const QString zero = QStringLiteral(" 0"), one = QStringLiteral(" 1"), wrong = QStringLiteral(" 错误");
    const int r = VdqMyShangXia::ShangChuanShiJuan(paperId, upload);
    if (r == VdqUsbUser::SessionEndedResult)
        return sessionEnded();
    switch (r) {
    case 3:
        f.setText(QStringLiteral("LabXinXi1"), t1 + one);
        f.setText(QStringLiteral("LabXinXi2"), t2 + zero);
        break;
    case 2:
        f.setText(QStringLiteral("LabXinXi1"), t1 + zero);
        f.setText(QStringLiteral("LabXinXi2"), t2 + one);
        break;
    case 0:
    case 1:
        f.setText(QStringLiteral("LabXinXi1"), t1 + zero);
        f.setText(QStringLiteral("LabXinXi2"), t2 + zero);
        return refuse(r == 0 ? TooFew : QStringLiteral("你无权修改此试卷！中断操作！"), CancelTitle);
    case VdqMyShangXia::HourlyBoundResult:
    case VdqMyShangXia::BusyResult:
        f.setText(QStringLiteral("LabXinXi1"), t1 + zero);
        f.setText(QStringLiteral("LabXinXi2"), t2 + zero);
        return refuse(noRoomMidway(paperId, r, NothingSent), CancelTitle);
    default:
        f.setText(QStringLiteral("LabXinXi1"), t1 + wrong);
        f.setText(QStringLiteral("LabXinXi2"), t2 + wrong);
        return refuse(r == VdqMyShangXia::TooLongResult ? tooLongMessage(paperId, QString()) : BreakText, BreakTitle);
    }

    QStringList ids;
    {
        LocalDb db;
        bool ok = false;
        QSqlQuery q =
            db.run(QStringLiteral(R"(select "发表号", "信誉度" from "总题库" where "试卷号" = ?)"), {paperId}, &ok);
        if (!ok) {
            VdqMyShangXia::ShangChuanQuXiao(upload);
            return refuse(
                QStringLiteral("程序运行错误，有可能是无试卷可选或远程数据库没有启用，有疑问请通知【程序员】！"));
        }
        while (q.next())
            ids << q.value(0).toString();
    }
    const int n = int(ids.size());
    int created = 0, updated = 0, withPictures = 0, pictureCount = 0, errors = 0;
    auto showCounters = [&] {
        f.setText(QStringLiteral("LabXinXi3"), t3 + FrameXinXi::count(created));
        f.setText(QStringLiteral("LabXinXi4"), t4 + FrameXinXi::count(updated));
        f.setText(QStringLiteral("LabXinXi7"), t7 + FrameXinXi::count(errors));
        f.setText(QStringLiteral("LabXinXi5"), t5 + FrameXinXi::count(withPictures));
        f.setText(QStringLiteral("LabXinXi6"), t6 + FrameXinXi::count(pictureCount));
    };
    // The upload stopped before it was applied: nothing of it is on the server, and nothing is counted.
    auto undone = [&] {
        created = updated = withPictures = pictureCount = 0;
        f.setText(QStringLiteral("LabXinXi1"), t1 + zero);
        f.setText(QStringLiteral("LabXinXi2"), t2 + zero);
        showCounters();
    };
    // A refusal: the server, which answered, discards the upload at once. (After a failed call the upload is left to
    // be replaced by the next one or voided: another call could wait as long again for a server that does not answer.)
    auto stop = [&](const QString &text, bool answered = true) {
        if (answered)
            VdqMyShangXia::ShangChuanQuXiao(upload);
        undone();
        refuse(text, BreakTitle);
    };
    auto applied = [&](int a, const VdqMyShangXia::UploadOutcome &outcome) {
        created = outcome.created;
        updated = outcome.updated;
        f.setText(QStringLiteral("LabXinXi1"), t1 + (a == 3 ? one : zero));
        f.setText(QStringLiteral("LabXinXi2"), t2 + (a == 2 ? one : zero));
    };
    auto finished = [&] {
        showCounters();
        f.setText(QStringLiteral("LabXinXi8"), QStringLiteral("完成处理的总题数为：") + FrameXinXi::count(n));
        f.setProgressLeftTwips(FrameXinXi::DesignedLeft);
    };
    // The last call got no answer: the window says nothing before the server has said what it holds.
    auto unanswered = [&]() -> bool {
        VdqMyShangXia::UploadOutcome outcome;
        const int held = VdqMyShangXia::ShangChuanChaXun(upload, outcome);
        if (held == 3 || held == 2) {
            applied(held, outcome);
            finished();
            refuse(NoAnswerApplied, BreakTitle);
            return false;
        }
        if (held == 0 || held == VdqMyShangXia::GoneResult) {
            undone();
            refuse(NoAnswerNotApplied, BreakTitle);
            return false;
        }
        // Neither known nor nothing: no counter claims either.
        const QString unknown = QStringLiteral(" 未知");
        const bool loggedOut = held == VdqUsbUser::SessionEndedResult;
        for (const auto &[label, text] : {std::pair{"LabXinXi1", t1},
                                          {"LabXinXi2", t2},
                                          {"LabXinXi3", t3},
                                          {"LabXinXi4", t4},
                                          {"LabXinXi5", t5},
                                          {"LabXinXi6", t6}})
            f.setText(QString::fromLatin1(label), text + unknown);
        if (loggedOut) {
            VdqUsbUser::EndRemoteLogIn();
            refuse(VdqUsbUser::SessionEndedText() + NoAnswerLoggedOut, BreakTitle);
        } else {
            refuse(NoAnswerUnknown, BreakTitle);
        }
        return false;
    };
    // The last call: the paper with every question sent, or nothing, and what the server refused.
    auto apply = [&]() -> bool {
        VdqMyShangXia::UploadOutcome outcome;
        const int a = VdqMyShangXia::ShangChuanTiJiao(upload, outcome);
        switch (a) {
        case 3:
        case 2: applied(a, outcome); return true;
        case 1:
        case VdqMyShangXia::RefusedResult:
            undone();
            refuse(VdqMyShangXia::UploadRefusalText(outcome.refusal, 0, Undone), BreakTitle);
            return false;
        case VdqMyShangXia::GoneResult:
            undone();
            refuse(Gone, BreakTitle);
            return false;
        case VdqUsbUser::SessionEndedResult:
            undone();
            sessionEnded();
            return false;
        default: return unanswered();
        }
    };
    if (n < 1) {
        showCounters();
        f.setText(QStringLiteral("LabXinXi8"), QStringLiteral("没有试题可以上传！"));
        apply();
        return;
    }
    const int step = FrameXinXi::progressStep(n);
    auto showPosition = [&](qsizetype i) {
        f.setText(QStringLiteral("LabXinXi8"), t8 + FrameXinXi::count(int(i + 1)) + u'/' + QString::number(n));
    };
    // Many questions go in one call, as many as its bounds take; the progress line names each question as it is read.
    qsizetype shown = 0;
    auto reading = [&](qsizetype i) {
        if (i < shown)
            return; // read again for the next call: shown already
        shown = i + 1;
        showPosition(i);
        f.setProgressLeftTwips(f.progressLeftTwips() + step);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    for (qsizetype next = 0; next < n;) {
        showCounters();
        QVector<VdqMyShangXia::SentQuestion> sent;
        const int k = VdqMyShangXia::ShangChuanShiTiPi(ids, next, upload, sent, reading);
        if (k == VdqMyShangXia::TooLongResult)
            return stop(tooLongMessage(paperId, QString()));
        if (k == VdqMyShangXia::GoneResult) {
            undone();
            return refuse(Gone, BreakTitle);
        }
        if (k == VdqUsbUser::SessionEndedResult) {
            undone();
            return sessionEnded();
        }
        if (k != 0)
            return stop(BreakText, false);
        for (const VdqMyShangXia::SentQuestion &s : std::as_const(sent)) {
            const qsizetype at = next++;
            if (s.result == 1) {
                ++created;
            } else if (s.result == 0) {
                ++updated;
            } else if (s.result == -1) {
                // Told before anything more is sent: no transaction of the upload is open on the server meanwhile.
                ++errors;
                showCounters();
                unsetCursor();
                Services::prompter().inform(
                    this, QStringLiteral("上传单个试题时，本地无此试题，可能已被别人删除了！ -- ") + s.id);
                setCursor(Qt::BusyCursor);
                continue;
            } else {
                // The refused question is the one the progress line names.
                showPosition(at);
                if (s.result == VdqMyShangXia::RefusedResult)
                    return stop(refusedMidway(paperId, s.id));
                if (s.result == VdqMyShangXia::HourlyBoundResult || s.result == VdqMyShangXia::BusyResult)
                    return stop(noRoomMidway(paperId, s.result, Undone));
                const QString bound = VdqMyShangXia::UploadTooLarge(paperId);
                return stop((bound.isEmpty()
                                 ? QStringLiteral("此试卷集超过了服务器一次上传允许的大小，无法上传此试卷集。")
                                 : bound) +
                            QStringLiteral("\r\n\r\n") + Undone);
            }
            if (s.pictures > 0) {
                ++withPictures;
                pictureCount += s.pictures;
            }
        }
    }
    // Everything is sent: the counters say so before the last call.
    showCounters();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!apply())
        return;
    finished();
}

// The server refused a question although its check before the upload passed it (another upload or an administrator
// changed the server's rows meanwhile): what the server now says of it.
QString FrmShiJuanUp::refusedMidway(const QString &paperId, const QString &questionId)
{
    QVector<VdqMyShangXia::UploadRefusal> refusals;
    VdqMyShangXia::UploadRefusal refusal{questionId, QString(), QString()};
    if (VdqMyShangXia::UploadRefusals(paperId, refusals, questionId) == 0) {
        for (const auto &r : std::as_const(refusals))
            if (r.questionId == questionId) {
                refusal = r;
                break;
            }
    }
    return VdqMyShangXia::UploadRefusalText(refusal, 0, Undone);
}

// The server's staging area refused a call (HourlyBoundResult or BusyResult): what the server now says of its room.
QString FrmShiJuanUp::noRoomMidway(const QString &paperId, int refused, const QString &closing)
{
    VdqMyShangXia::UploadRoom room;
    if (VdqMyShangXia::AskUploadRoom(paperId, room) != 0)
        room = VdqMyShangXia::UploadRoom();
    return VdqMyShangXia::UploadRoomText(room, closing, refused);
}

// The server refused a value as too long: the same message as the check before the upload, or, where the local rows
// pass that check, what was refused.
QString FrmShiJuanUp::tooLongMessage(const QString &paperId, const QString &questionId)
{
    const QString found = VdqMyShangXia::UploadTooLarge(paperId, questionId);
    if (!found.isEmpty())
        return found;
    const QString refused = QStringLiteral("》的内容超出了服务器允许的长度，服务器拒绝接收，已中断上传操作。");
    if (questionId.isEmpty())
        return QStringLiteral("试卷《") + paperId + refused;
    return QStringLiteral("试题《") + questionId + refused + QStringLiteral("\r\n\r\n") + VdqModImage::PictureSizeAdvice();
}

void FrmShiJuanUp::sessionEnded()
{
    unsetCursor();
    VdqUsbUser::SessionEnded(this);
}
