/*
 * Lists every local paper in a grid and acts on the selected row. It reads 试卷库, with the names of
 * its position, stage and category codes, into the grid once at construction and again on refresh.
 * The selected row's 编号 drives four actions: deleting the paper with its questions in one
 * transaction, saving it as the user's default, opening FrmShiJuan on it, or opening FrmShiJuan
 * with no paper at all. FrmShiJuan is handed its work through the shared globals CanShiJuanID and
 * CanCaoZuo, which must be set before it is constructed.
 */
#include "FrmShiJuanBiao.h"
#include "FrmShiJuan.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"
#include "widgets/parts/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
using WindowParts::GridColumn;
// Each entry is a field, a caption and a width. The order must match the select list of ListSql,
// because readRows reads 17 values per row by position, and IdColumn, NameColumn and CountColumn
// count in this same order.
const GridColumn Columns[] = {
    {"排序", "排序", 600},         {"编号", "编号", 2500},        {"名称", "试卷名称", 3200},
    {"用户号", "用户", 1000},      {"位置", "位置", 900},         {"阶段", "阶段", 800},
    {"类别", "类别", 1200},        {"难度", "难度", 600},         {"知识题数", "知识题数", 900},
    {"判断题数", "判断题数", 900}, {"单选题数", "单选题数", 900}, {"多选题数", "多选题数", 900},
    {"填空题数", "填空题数", 900}, {"解答题数", "解答题数", 900}, {"总题数", "总计题数", 900},
    {"未审题数", "未审题数", 900}, {"信誉度", "信誉", 600},
};
// Column 1 holds the paper's 编号, the key used for deletion, for the default paper and for the
// paper window.
constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
// Column 14 is 总题数; cmdDelete_Click reads it to decide how many confirmations to ask for.
constexpr int CountColumn = 14;

// The left joins keep papers whose codes match no list row; such a row's name cells come back null
// rather than the paper being dropped.
const char *const ListSql =
    "select \"试卷库\".\"排序\", \"试卷库\".\"编号\", \"试卷库\".\"名称\", \"试卷库\".\"用户号\", "
    "\"列位置\".\"名称\", \"列阶段\".\"名称\", \"列类别\".\"名称\", \"试卷库\".\"难度\", "
    "\"试卷库\".\"知识题数\", \"试卷库\".\"判断题数\", \"试卷库\".\"单选题数\", \"试卷库\".\"多选题数\", "
    "\"试卷库\".\"填空题数\", \"试卷库\".\"解答题数\", \"试卷库\".\"总题数\", \"试卷库\".\"未审题数\", "
    "\"试卷库\".\"信誉度\" "
    "from \"试卷库\" left join \"列类别\" on \"试卷库\".\"类别\" = \"列类别\".\"编号\" "
    "left join \"列阶段\" on \"试卷库\".\"阶段\" = \"列阶段\".\"编号\" "
    "left join \"列位置\" on \"试卷库\".\"位置\" = \"列位置\".\"编号\" "
    "order by \"试卷库\".\"排序\"";

const QString NoPaper = QStringLiteral("你没有选择试卷，请选择试卷后再操作！");
} // namespace

FrmShiJuanBiao::FrmShiJuanBiao(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmShiJuanBiao"));
    setWindowTitle(QStringLiteral("采用列表形式显示全部【本地试卷集】"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 8);
    auto *heading = new QLabel(QStringLiteral("管 理 【 本 地 试 卷 集 】"), this);
    heading->setObjectName(QStringLiteral("LabBiaoTi"));
    WindowParts::makeHeading(heading, font(), 16, QStringLiteral("color: #1f4e8c;"));
    root->addWidget(heading);
    auto *hint =
        new QLabel(QStringLiteral("点击最左侧边栏，选定表格中的一个【试卷集】； 此后，再点击表格下部的【命令按钮】"
                                  "进行相关操作。"),
                   this);
    hint->setObjectName(QStringLiteral("LabTiShi"));
    hint->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    hint->setWordWrap(true);
    root->addWidget(hint);

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    WindowParts::setColumns(grdDataGrid, Columns);
    // The name column takes whatever width the fixed columns leave.
    grdDataGrid->setElasticColumn(NameColumn);
    connect(grdDataGrid, &DataGrid::selChange, this, &FrmShiJuanBiao::grdDataGrid_SelChange);
    // The grid takes the height that the heading and the button panel leave.
    root->addWidget(grdDataGrid, 1);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    auto *row = new QHBoxLayout(picButtons);
    row->setContentsMargins(0, 4, 0, 0);
    auto button = [this, row](const char *name, const char *caption, const char *tip) {
        return WindowParts::panelButton(picButtons, row, name, caption, tip);
    };
    cmdDelete = button("cmdDelete", "删除(&D)", "删除当前记录");
    Com添加试卷 = button("Com添加试卷", "添加新试卷", nullptr);
    Com单卷格式 = button("Com单卷格式", "转换为单记录格式", nullptr);
    Com设置默认 = button("Com设置默认", "设置为默认试卷", nullptr);
    Com查看数据 = button("Com查看数据", "管理单套试卷", nullptr);
    cmdClose = button("cmdClose", "关闭(&C)", nullptr);
    cmdRefresh = button("cmdRefresh", "刷新(&R)", nullptr);
    root->addWidget(picButtons);
    // These three wait for the grid's first selection change; adding a paper and setting the
    // default are offered from the start.
    cmdDelete->setEnabled(false);
    Com单卷格式->setEnabled(false);
    Com查看数据->setEnabled(false);

    connect(cmdDelete, &QPushButton::clicked, this, &FrmShiJuanBiao::cmdDelete_Click);
    connect(Com添加试卷, &QPushButton::clicked, this, &FrmShiJuanBiao::Com添加试卷_Click);
    connect(Com单卷格式, &QPushButton::clicked, this, &FrmShiJuanBiao::Com单卷格式_Click);
    connect(Com设置默认, &QPushButton::clicked, this, &FrmShiJuanBiao::Com设置默认_Click);
    connect(Com查看数据, &QPushButton::clicked, this, &FrmShiJuanBiao::Com查看数据_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmShiJuanBiao::cmdClose_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmShiJuanBiao::cmdRefresh_Click);

    WindowPlacement::resizeWithinScreen(this, 1280, 620);
    // Runs last, because readList fills grdDataGrid, which must exist by then.
    Form_Load();
}

FrmShiJuanBiao::~FrmShiJuanBiao() = default;

bool FrmShiJuanBiao::readList(QString *error)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(QString::fromUtf8(ListSql), {}, &ok);
    if (!ok) {
        *error = db.errorText();
        return false;
    }
    // On a failed query this line is never reached, so the grid keeps the rows it already had.
    grdDataGrid->setRows(WindowParts::readRows(q, int(std::size(Columns))));
    return true;
}

void FrmShiJuanBiao::Form_Load()
{
    setCursor(Qt::BusyCursor);
    QString error;
    if (!readList(&error))
        Services::prompter().inform(this, LocalDb::withReason(QStringLiteral("读取试卷库时出现错误。"), error));
    unsetCursor();
}

void FrmShiJuanBiao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmShiJuanBiao::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, false);
}

void FrmShiJuanBiao::done(int result)
{
    // Unload runs before QDialog::done, so CanShiJuanID is cleared on every way out, including the
    // handlers that call done themselves.
    Form_Unload();
    QDialog::done(result);
}

void FrmShiJuanBiao::Form_Unload()
{
    // CanShiJuanID is cleared only when unloadOnce returns true, with unloaded as its state.
    if (WindowParts::unloadOnce(this, unloaded))
        CanShiJuanID.clear();
}

void FrmShiJuanBiao::grdDataGrid_SelChange()
{
    // Nothing in this class disables them again, not even after a refresh or a deletion.
    cmdDelete->setEnabled(true);
    Com单卷格式->setEnabled(true);
    Com查看数据->setEnabled(true);
}

void FrmShiJuanBiao::cmdDelete_Click()
{
    if (grdDataGrid->currentRow() < 0) {
        Services::prompter().inform(this, NoPaper);
        return;
    }
    // For example, a 总题数 of "12" gives n = 12, which asks two questions and names 12 questions in
    // the first. A count of "0" asks only once.
    const qint64 n = TextRules::roundHalfEven(TextRules::val(grdDataGrid->currentText(CountColumn)));
    if (n < 1) {
        if (!Services::prompter().ask(this, QStringLiteral("真的要删除当前试卷吗？--删除之后将无法恢复数据！"),
                                      QStringLiteral("请谨慎操作")))
            return;
    } else {
        if (!Services::prompter().ask(this,
                                      QStringLiteral("确定要删除当前试卷及其关联的") + QString::number(n) +
                                          QStringLiteral("道试题吗？"),
                                      QStringLiteral("请谨慎操作")))
            return;
        if (!Services::prompter().ask(this, QStringLiteral("再次确定要删除当前试卷集吗？--删除之后将无法恢复数据！"),
                                      QStringLiteral("再次谨慎确定")))
            return;
    }
    DeletePaperLocal(grdDataGrid->currentText(IdColumn));
}

bool FrmShiJuanBiao::DeletePaperLocal(const QString &paperId)
{
    // The paper, its questions and the mock-exam sets go together or not at all.
    LocalDb db;
    // The && chain stops at the first failing step, and rollback then undoes any statement that
    // already ran. Commit is attempted only when all three succeed.
    bool ok = db.begin() && db.exec(QStringLiteral("delete from \"总题库\" where \"试卷号\" = ?"), {paperId}) &&
              db.exec(QStringLiteral("delete from \"试卷库\" where \"编号\" = ?"), {paperId}) &&
              db.exec(QStringLiteral("delete from \"考题库\" where \"考试人\" > ?"), {QStringLiteral("")});
    if (ok)
        ok = db.commit();
    else
        db.rollback();
    if (!ok) {
        Services::prompter().inform(
            this,
            LocalDb::withReason(QStringLiteral("删除当前试卷时出现错误，请将详细情况通知管理员！"), db.errorText()));
        return false;
    }
    Services::prompter().inform(this, QStringLiteral("已成功删除当前试卷及有关试题！"));
    // Re-reads the list so the deleted paper leaves the grid.
    cmdRefresh_Click();
    return true;
}

void FrmShiJuanBiao::cmdRefresh_Click()
{
    // Unlike Form_Load, a failed read here shows no message.
    QString ignored;
    readList(&ignored);
}

void FrmShiJuanBiao::cmdClose_Click()
{
    CanShiJuanID.clear();
    done(QDialog::Rejected);
}

void FrmShiJuanBiao::openPaperWindow(bool stayOpen)
{
    // When the list is being closed, its own parent becomes the opener, so the paper window does
    // not hang on a finished dialog.
    QWidget *opener = stayOpen ? static_cast<QWidget *>(this) : parentWidget();
    FrmShiJuan window(opener);
    // The window is a local, so it is destroyed as soon as the modal run returns.
    Services::modalRunner().exec(&window);
}

void FrmShiJuanBiao::Com添加试卷_Click()
{
    // done runs first, and its unload clears CanShiJuanID. The values set afterwards are the ones
    // FrmShiJuan reads when it loads.
    done(QDialog::Rejected);
    CanCaoZuo = QStringLiteral("添加");
    CanShiJuanID.clear();
    openPaperWindow(false);
}

void FrmShiJuanBiao::Com单卷格式_Click()
{
    // A blank paper id and no action make the paper window page through all papers.
    done(QDialog::Rejected);
    CanShiJuanID.clear();
    CanCaoZuo.clear();
    openPaperWindow(false);
}

void FrmShiJuanBiao::Com查看数据_Click()
{
    if (grdDataGrid->currentRow() < 0) {
        Services::prompter().inform(this, NoPaper);
        return;
    }
    const QString id = grdDataGrid->currentText(IdColumn);
    // A selected row whose 编号 is blank counts as no selection.
    if (!TextRules::greaterThanBlank(id)) {
        Services::prompter().inform(this, NoPaper);
        return;
    }
    CanShiJuanID = id;
    CanCaoZuo.clear();
    openPaperWindow(true);
}

void FrmShiJuanBiao::Com设置默认_Click()
{
    const QString id = grdDataGrid->currentText(IdColumn);
    if (grdDataGrid->currentRow() < 0 || !TextRules::greaterThanBlank(id)) {
        Services::prompter().inform(this, NoPaper);
        return;
    }
    QString why;
    // UserRec and PaperRec are updated only after the saved default succeeds.
    if (!VdqLocal::SaveUserDefaultPaper(MdbFile, UserRec.用户号, id, &why)) {
        Services::prompter().inform(this,
                                    LocalDb::withReason(QStringLiteral("[设置默认试卷]时出错了，请联系程序员！"), why));
        return;
    }
    UserRec.试卷号 = id;
    VdqLocal::LoadPaperRec(id);
    // The only exit that closes with Accepted.
    done(QDialog::Accepted);
}
