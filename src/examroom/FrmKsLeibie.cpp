/*
 * Edits, in a grid, the exam categories the server holds. The constructor lays out the grid and a
 * button strip below it, connects the grid's signals, and then calls Form_Load, which fills the
 * grid only for an organiser. Three members tie the methods together. keys holds one entry per
 * grid row: the stored key, or empty for a row never saved. dirty holds the rows edited since they
 * were last saved. filling, while set, makes the itemChanged and currentCellChanged handlers
 * ignore changes the code makes itself. Saves and deletes that get no answer ask the server for
 * the row's state before telling the user anything.
 */
#include "FrmKsLeibie.h"
#include "ExamRoomDb.h"
#include "core/CallOutcome.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/Twips.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

using namespace VdqMain;

namespace {
// Sets a widget's geometry from twips, converted by twipsToPx. Every layout number in this dialog
// is in twips.
void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}
// Height of the button strip in twips. resizeEvent puts the strip at the bottom and gives the grid
// the rest, less 30.
constexpr int StripHeight = 400;
// Grid column indexes. NoteColumn is the server's 说明, the 10th column. NoteAgainColumn is the copy
// appended after the server's columns, and saveRow sends only the columns before it.
constexpr int KeyColumn = 1, ConditionColumn = 5, NoteColumn = 9, NoteAgainColumn = 23;

// Shows a date-time as yyyy-MM-dd HH:mm:ss and a boolean as true or false. Anything else goes
// through QVariant::toString, so a null value shows as an empty cell.
QString cellText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}
} // namespace

FrmKsLeibie::FrmKsLeibie(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKsLeibie"));
    setWindowTitle(QStringLiteral(" Xelorin -- 考试类别远程设置页"));
    resize(twipsToPx(15270), twipsToPx(10725));
    grdDataGrid = new QTableWidget(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    // The server's column names plus one more 说明, the mirror of column 9 that the itemChanged
    // handler keeps equal to it.
    QStringList headers = ExamRoom::categoryColumns();
    headers << QStringLiteral("说明");
    grdDataGrid->setColumnCount(int(headers.size()));
    grdDataGrid->setHorizontalHeaderLabels(headers);
    grdDataGrid->setSelectionBehavior(QAbstractItemView::SelectItems);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    // Each button is 400 twips high at the top of the strip. autoDefault is off on all of them, so
    // pressing Enter in the dialog presses none.
    auto button = [this](const QString &name, const QString &text, int left, int width) {
        auto *b = new QPushButton(text, picButtons);
        b->setObjectName(name);
        b->setAutoDefault(false);
        placeTw(b, left, 0, width, 400);
        return b;
    };
    // The buttons start 1154 twips apart and are 1095 wide, leaving 59-twip gaps: 59, 1213, 2367,
    // 3521, 4675.
    cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("添加(&A)"), 59, 1095);
    cmdUpdate = button(QStringLiteral("cmdUpdate"), QStringLiteral("更新(&U)"), 1213, 1095);
    cmdDelete = button(QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"), 2367, 1095);
    cmdRefresh = button(QStringLiteral("cmdRefresh"), QStringLiteral("刷新(&R)"), 3521, 1095);
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("关闭(&C)"), 4675, 1095);
    TextJiLu = new QLineEdit(QStringLiteral(" 记录 N"), picButtons);
    TextJiLu->setObjectName(QStringLiteral("TextJiLu"));
    TextJiLu->setReadOnly(true);
    placeTw(TextJiLu, 6240, 12, 2895, 375);
    Command测试 = button(QStringLiteral("Command测试"), QStringLiteral("测 试 连 接 串 正 确 否"), 10560, 3735);

    connect(cmdAdd, &QPushButton::clicked, this, &FrmKsLeibie::cmdAdd_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &FrmKsLeibie::cmdUpdate_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmKsLeibie::cmdDelete_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmKsLeibie::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmKsLeibie::cmdClose_Click);
    connect(Command测试, &QPushButton::clicked, this, &FrmKsLeibie::Command测试_Click);
    // Setting the mirror 说明 cell fires itemChanged again, and the filling flag makes that nested
    // call return at once. The row is then marked dirty once. If the edited row is the last one
    // and has no stored key, it is the new-row line, so a fresh empty line is appended to keep one
    // to type into.
    connect(grdDataGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (filling)
            return;
        filling = true;
        // The two 说明 columns are one value.
        if (item->column() == NoteColumn || item->column() == NoteAgainColumn) {
            const int other = item->column() == NoteColumn ? NoteAgainColumn : NoteColumn;
            if (QTableWidgetItem *o = grdDataGrid->item(item->row(), other))
                o->setText(item->text());
        }
        filling = false;
        dirty.insert(item->row());
        if (item->row() == grdDataGrid->rowCount() - 1 && keys.value(item->row()).isEmpty())
            addNewRowLine();
    });
    // A changed row is written when the cursor leaves it.
    connect(grdDataGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (!filling && previousRow >= 0 && previousRow != row && dirty.contains(previousRow))
            saveRow(previousRow);
        datPrimaryRS_MoveComplete();
    });
    // Runs after the connections are made. In fill, setCurrentCell(0, 0) arrives with previousRow
    // -1, so nothing is saved, but the record label is set.
    Form_Load();
}

void FrmKsLeibie::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // For a window 10725 twips high, the grid gets 10725 - 30 - 400 = 10295 twips and the strip
    // starts at 10325.
    const int h = pxToTwips(height()) - 30 - StripHeight;
    const int w = pxToTwips(width()) - 100;
    // When the window is too small to leave a positive size, the grid keeps its last geometry, but
    // the strip is still placed across the full width.
    if (h > 0 && w > 0)
        placeTw(grdDataGrid, 0, 0, w, h);
    placeTw(picButtons, 0, pxToTwips(height()) - StripHeight, pxToTwips(width()), StripHeight);
}

void FrmKsLeibie::Form_Load()
{
    setCursor(Qt::BusyCursor);
    const bool allowed = ExamRoom::isOrganiser(false);
    if (allowed)
        fill();
    // Without the right, every button except Close is disabled, and the grid is disabled and
    // hidden, so nothing can be read or written.
    if (!allowed) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("用户身份不允许执行此远程操作，已锁定各项按钮！"));
        for (QPushButton *b : {cmdAdd, cmdDelete, cmdRefresh, cmdUpdate, Command测试})
            b->setEnabled(false);
        grdDataGrid->setEnabled(false);
        grdDataGrid->hide();
        setWindowTitle(QStringLiteral("没有操作数据的权限，显示空白页！"));
    }
    unsetCursor();
}

// Replaces the whole grid with the server's rows. After an error message it goes on with whatever
// rows holds.
void FrmKsLeibie::fill()
{
    QVector<QVector<QVariant>> rows;
    QString error;
    if (!ExamRoom::categoryRows(rows, &error)) {
        unsetCursor();
        Services::prompter().inform(this, YcErrMsg);
    }
    // Held while rows are inserted, so the inserts mark nothing dirty and save nothing.
    filling = true;
    grdDataGrid->setRowCount(0);
    keys.clear();
    dirty.clear();
    for (const QVector<QVariant> &r : rows) {
        const int row = grdDataGrid->rowCount();
        grdDataGrid->insertRow(row);
        for (int c = 0; c < r.size(); ++c)
            grdDataGrid->setItem(row, c, new QTableWidgetItem(cellText(r[c])));
        // Each row's 说明 is copied into the mirror column, and its key is recorded so keys stays
        // parallel to the grid rows.
        grdDataGrid->setItem(row, NoteAgainColumn, new QTableWidgetItem(cellText(r[NoteColumn])));
        keys << r[KeyColumn].toString();
    }
    filling = false;
    addNewRowLine();
    fitColumnsToValues(grdDataGrid);
    // With no stored rows, no cell is made current and the new-row line just waits to be typed
    // into.
    if (!rows.isEmpty())
        grdDataGrid->setCurrentCell(0, 0);
}

void FrmKsLeibie::addNewRowLine()
{
    // filling is saved and restored, not cleared, because this is called both inside fill, where
    // it is set, and from the itemChanged handler, where it is not.
    const bool was = filling;
    filling = true;
    const int row = grdDataGrid->rowCount();
    grdDataGrid->insertRow(row);
    for (int c = 0; c < grdDataGrid->columnCount(); ++c)
        grdDataGrid->setItem(row, c, new QTableWidgetItem());
    grdDataGrid->setVerticalHeaderItem(row, new QTableWidgetItem(QStringLiteral("*")));
    // The empty key marks this row as never stored.
    keys << QString();
    filling = was;
}

// Example: keys ["A", "B", ""] with dirty empty gives 1. Once the new-row line at 2 is edited it
// gives 2.
int FrmKsLeibie::lastRow() const
{
    int last = -1;
    for (int r = 0; r < keys.size(); ++r)
        if (!keys[r].isEmpty() || dirty.contains(r))
            last = r;
    return last;
}

bool FrmKsLeibie::saveRow(int row)
{
    QVector<QVariant> values;
    // Sends columns 0 to 22 as text, the mirror column excluded. keys.value(row) is the stored
    // key, empty for a row never saved, while key is whatever is now typed in the key column.
    for (int c = 0; c < NoteAgainColumn; ++c) {
        const QTableWidgetItem *it = grdDataGrid->item(row, c);
        values << (it ? it->text() : QString());
    }
    const QString notSaved = QStringLiteral("没有写入任何记录。");
    const QString key = values[KeyColumn].toString();
    QString error;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    if (!ExamRoom::saveCategory(keys.value(row), values, &error, &outcome)) {
        // A definite failure is told, and the row stays dirty to be saved again.
        if (outcome != ExamRoom::Outcome::Unknown) {
            ExamRoom::informFailure(this, error.isEmpty() ? notSaved : error);
            return false;
        }
        // The row may have been written: the server compares what it holds under the key with what was sent. A row
        // not written keeps the edits, to be saved again.
        const QString doing = QStringLiteral("保存[ ") + key + QStringLiteral(" ]考类记录");
        setCursor(Qt::BusyCursor);
        bool sessionEnded = false;
        // Given the sent values, state 1 is told as saved, any other non-negative state as not
        // saved, and a negative state means the server could not be asked.
        const int state = ExamRoom::categoryState(key, &values, &sessionEnded);
        const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(sessionEnded);
        unsetCursor();
        if (state < 0) {
            VdqUsbUser::TellNotAsked(this, doing, why,
                                     QStringLiteral("重新打开此窗口：此考类记录显示的内容就是服务器保存的内容。"));
            return false;
        }
        Services::prompter().inform(
            this, CallOutcome::toldText(doing, state == 1 ? QStringLiteral("该考类记录已经保存。") : notSaved));
        if (state != 1)
            return false;
        // Replaces what was typed with what the server holds under the key.
        showServerRow(row, key);
    }
    // The typed key becomes the row's stored key, so later saves and deletes use it.
    keys[row] = key;
    dirty.remove(row);
    return true;
}

// Rereads every row and rewrites the grid row whose key matches. If the read fails or no row
// matches, the typed values stay.
void FrmKsLeibie::showServerRow(int row, const QString &key)
{
    QVector<QVector<QVariant>> rows;
    if (!ExamRoom::categoryRows(rows))
        return;
    for (const QVector<QVariant> &r : rows) {
        if (r[KeyColumn].toString() != key)
            continue;
        const bool was = filling;
        // Held so the rewrite marks nothing dirty.
        filling = true;
        for (int c = 0; c < r.size(); ++c)
            grdDataGrid->item(row, c)->setText(cellText(r[c]));
        grdDataGrid->item(row, NoteAgainColumn)->setText(cellText(r[NoteColumn]));
        filling = was;
    }
}

void FrmKsLeibie::datPrimaryRS_MoveComplete()
{
    const int row = grdDataGrid->currentRow();
    // The label is 1-based, so current row 0 shows 第 1 条记录.
    TextJiLu->setText(row >= 0 ? QStringLiteral("第 ") + QString::number(row + 1) + QStringLiteral(" 条记录")
                               : QStringLiteral("未知记录位置"));
}

void FrmKsLeibie::cmdAdd_Click()
{
    grdDataGrid->setFocus();
    // The last grid row is always the new-row line, because fill and editing the line both append
    // one. Moving there saves the dirty row the cursor leaves.
    grdDataGrid->setCurrentCell(grdDataGrid->rowCount() - 1, KeyColumn);
}

void FrmKsLeibie::cmdUpdate_Click()
{
    // Copied because saveRow removes rows from dirty. Saving stops at the first failure and leaves
    // the remaining rows dirty. QSet has no order, so neither do the saves.
    const QList<int> rows(dirty.begin(), dirty.end());
    for (int r : rows)
        if (!saveRow(r))
            return;
}

void FrmKsLeibie::cmdDelete_Click()
{
    const int row = grdDataGrid->currentRow();
    // The confirmation shows the key as typed in the grid, but the delete below uses the stored
    // key in keys.
    const QTableWidgetItem *it = row >= 0 ? grdDataGrid->item(row, KeyColumn) : nullptr;
    const QString key = it ? it->text() : QString();
    PromptRequest r;
    r.text = QStringLiteral("确信要删除你选中的[ ") + key + QStringLiteral(" ]考类信息吗？---但不删除考生及试题集");
    r.title = QStringLiteral("请谨慎操作！");
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = PromptAnswer::Yes;
    if (Services::prompter().prompt(this, r) != PromptAnswer::Yes)
        return;
    // A row without a stored key, such as the new-row line or an unsaved row, has nothing on the
    // server to delete.
    if (row < 0 || keys.value(row).isEmpty()) {
        Services::prompter().inform(this, QStringLiteral("没有可删除的当前记录。"));
        return;
    }
    const QString notDeleted = QStringLiteral("没有删除任何记录。");
    QString error;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    if (!ExamRoom::deleteCategory(keys[row], &error, &outcome)) {
        if (outcome != ExamRoom::Outcome::Unknown) {
            ExamRoom::informFailure(this, error.isEmpty() ? notDeleted : error);
            return;
        }
        // The row may have been deleted: the server says whether it still holds one under the key.
        const QString doing = QStringLiteral("删除[ ") + keys[row] + QStringLiteral(" ]考类记录");
        setCursor(Qt::BusyCursor);
        bool sessionEnded = false;
        // With no values passed, state 0 is told as deleted; any other non-negative state means
        // the row is still there.
        const int state = ExamRoom::categoryState(keys[row], nullptr, &sessionEnded);
        const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(sessionEnded);
        unsetCursor();
        if (state < 0) {
            VdqUsbUser::TellNotAsked(this, doing, why,
                                     QStringLiteral("重新打开此窗口：列表中没有此考类记录，说明已经删除。"));
            return;
        }
        Services::prompter().inform(
            this, CallOutcome::toldText(doing, state == 0 ? QStringLiteral("该考类记录已经删除。") : notDeleted));
        if (state != 0)
            return;
    }
    removeRow(row);
}

void FrmKsLeibie::removeRow(int row)
{
    // Held so the current-cell change caused by the removal saves nothing, not even the removed
    // row.
    filling = true;
    grdDataGrid->removeRow(row);
    keys.removeAt(row);
    // Dirty indexes above the removed row move down by one. For example, dirty {2, 5} with row 3
    // removed becomes {2, 4}.
    QSet<int> moved;
    for (int d : dirty)
        if (d != row)
            moved.insert(d > row ? d - 1 : d);
    dirty = moved;
    filling = false;
    const int last = lastRow();
    // The cursor goes to the same index, but no further than the last stored row. With stored rows
    // 0 to 4 and row 4 removed, it goes to min(4, 3) = 3.
    if (last >= 0)
        grdDataGrid->setCurrentCell(std::min(row, last), KeyColumn);
    datPrimaryRS_MoveComplete();
}

void FrmKsLeibie::cmdRefresh_Click()
{
    // Repaints the grid only; nothing is read from the server.
    grdDataGrid->viewport()->update();
}

void FrmKsLeibie::cmdClose_Click()
{
    close();
}

void FrmKsLeibie::Command测试_Click()
{
    setCursor(Qt::BusyCursor);
    const int row = grdDataGrid->currentRow();
    const QTableWidgetItem *it = row >= 0 ? grdDataGrid->item(row, ConditionColumn) : nullptr;
    const QString condition = it ? it->text() : QString();
    // A condition that TextRules::compare puts at or below five spaces is refused before the
    // server is asked.
    if (TextRules::compare(condition, QStringLiteral("     ")) <= 0) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("条件串不能为空，请点击选择记录后，再进行测试！"));
        return;
    }
    const int n = VdqSqlKu::TongJiYuanChengTiShu(condition);
    unsetCursor();
    // A negative count with an ended session returns without a message. Any other count is shown
    // as it is.
    if (n < 0 && ExamRoom::takeSessionEnded())
        return;
    Services::prompter().inform(this, QStringLiteral("本次测试共返回【 ") + QString::number(n) +
                                          QStringLiteral(" 】行记录！"));
}

void FrmKsLeibie::Form_Activate()
{
    const QScreen *s = screen();
    // When the screen's height, converted to twips, is 11520 or less, the dialog moves to the top
    // edge and keeps its x.
    if (s && s->geometry().height() * TwipsPerPixel <= 11520)
        move(x(), 0);
}

void FrmKsLeibie::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmKsLeibie::closeEvent(QCloseEvent *event)
{
    // Clears a busy cursor that a pending operation may have left set.
    unsetCursor();
    QDialog::closeEvent(event);
}
