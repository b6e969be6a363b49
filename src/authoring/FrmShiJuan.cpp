/*
 * A dialog that browses and edits the rows of the table "试卷库", held in memory in rows.
 * openRecordSet loads every paper, or only the one CanShiJuanID names. Each Row keeps its fetched
 * stored values beside the edited values. showRow copies the current row into the boxes through
 * the Boxes table, and boxEdited copies each typed change back as text. Leaving a row first checks
 * that its changed non-text columns convert (rowCanBeLeft), and Update writes every pending row in
 * one transaction through writePending and toColumnValue. The five hidden code boxes 4 to 8 are
 * set through ListPicker from the five combos.
 */
#include "FrmShiJuan.h"
#include "FrmUserGL.h"
#include "core/ListPicker.h"
#include "core/TextRules.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

using namespace VdqMain;

namespace {
// How a column's value is shown and parsed back: Text is kept as typed, Whole must fit a 32-bit
// integer, Byte must fit 0..255, Flag is a true/false value and Date is a day.
enum class Kind { Text, Whole, Byte, Flag, Date };

struct Column {
    const char *name;
    Kind kind;
};

// The columns of the record set, in the order they are fetched.
const Column Columns[] = {
    {"排序", Kind::Whole},     {"编号", Kind::Text},      {"名称", Kind::Text},      {"用户号", Kind::Text},
    {"父关联", Kind::Text},    {"位置", Kind::Text},      {"阶段", Kind::Text},      {"类别", Kind::Text},
    {"性质", Kind::Text},      {"难度", Kind::Text},      {"位关联", Kind::Text},    {"总题数", Kind::Whole},
    {"知识题数", Kind::Whole}, {"判断题数", Kind::Whole}, {"单选题数", Kind::Whole}, {"多选题数", Kind::Whole},
    {"填空题数", Kind::Whole}, {"解答题数", Kind::Whole}, {"未审题数", Kind::Whole}, {"图片题数", Kind::Whole},
    {"修改否", Kind::Flag},    {"信誉度", Kind::Byte},    {"虚拟金", Kind::Byte},    {"上传数", Kind::Whole},
    {"下载数", Kind::Whole},   {"审核员", Kind::Text},    {"审核日期", Kind::Date},  {"备注", Kind::Text},
};
// Every Row's stored and values vectors have exactly this many entries, indexed like Columns.
constexpr int ColumnCount = int(std::size(Columns));

// One box of the window: column is the index of the value it shows, and limit is its typing length
// (showRow widens it for a longer stored text). Box i is the widget named txtFields(i).
struct Box {
    int column; // index into Columns
    int limit;
    const char *label;
    const char *toolTip;
};

// txtFields(0) .. txtFields(24).
const Box Boxes[] = {
    {0, 10, "试卷个性排序:", "在下拉列表中的顺序"},
    {1, 20, "试卷编号:", "自动生成试卷编号"},
    {2, 50, "试卷名称:", "必须输入，以此关联试题集合"},
    {3, 8, "用户号:", "自动生成"},
    {5, 20, nullptr, nullptr},
    {6, 20, nullptr, nullptr},
    {7, 20, nullptr, nullptr},
    {8, 20, nullptr, nullptr},
    {9, 20, nullptr, nullptr},
    {10, 20, "单位关联:", "请输入 -- 单位名称"},
    {11, 10, "总题数:", nullptr},
    {12, 10, "知识题数:", nullptr},
    {13, 10, "判断题数:", nullptr},
    {14, 10, "单选题数:", nullptr},
    {15, 10, "多选题数:", nullptr},
    {16, 10, "填空题:", nullptr},
    {17, 10, "解答题数:", nullptr},
    {27, 2000, "备 注:", "简短说明"},
    {18, 10, "未审题数:", nullptr},
    {21, 10, "信誉度:", nullptr},
    {22, 10, "虚拟金:", nullptr},
    {25, 8, "审核员:", nullptr},
    {26, 20, "审核日期:", nullptr},
    {20, 8, "记录标记:", nullptr},
    {4, 20, nullptr, nullptr},
};
// List k (1 to 5) keeps its code in box 3 + k; for example, list 1 uses box 4, which shows column
// 5, 位置. Box 24 shows column 4 and is hidden too.
constexpr int BoxCount = int(std::size(Boxes));
// The remark is the only box shown in a QPlainTextEdit (remarkBox). txtFields has no entry for it,
// so code must reach it through fieldText or remarkBox.
constexpr int RemarkBox = 17;

// Returns the bare column name; the SQL builders add the double quotes themselves.
QString col(int c)
{
    return QString::fromUtf8(Columns[c].name);
}

// Gives the text a box shows and the form in which change detection compares values. Null shows as
// empty. A Flag that is not already text shows as True or False. A whole double below 1e15 shows
// as an integer, e.g. 12.0 as "12", so a fetched 12.0 and a typed "12" compare equal.
QString displayText(const QVariant &v, Kind kind)
{
    if (DbValue::isNull(v))
        return {};
    if (kind == Kind::Flag && v.typeId() != QMetaType::QString)
        return v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return v.toString();
}

// The decimal text of a number as the system writes it back into a box.
QString decimalText(double v)
{
    // A whole value is written as an integer (7.0 gives "7"). Any other value gets up to 15
    // significant digits, e.g. 2.5 gives "2.5".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// A box's text as the column's value; false with the reason when the column cannot take it.
bool toColumnValue(const QString &text, const Column &c, QVariant *out, QString *why)
{
    // Non-text columns parse the trimmed text. A Text column takes the text untrimmed and never
    // fails.
    const QString t = text.trimmed();
    const QString name = QString::fromUtf8(c.name);
    if (c.kind == Kind::Text) {
        *out = text.isNull() ? QStringLiteral("") : text; // a null text would be stored as Null
        return true;
    }
    // A cleared number, flag or date box stores Null.
    if (t.isEmpty()) {
        *out = QVariant();
        return true;
    }
    switch (c.kind) {
    case Kind::Whole:
    case Kind::Byte: {
        bool ok = false;
        // Numbers parse as doubles, so "3.5" or "1e3" are accepted, and are then rounded by
        // TextRules::roundHalfEven before the range check. For example, 300 in a Byte column is
        // reported as an overflow.
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            *why = QStringLiteral("字段“%1”：类型不匹配（%2）").arg(name, text);
            return false;
        }
        const qint64 n = TextRules::roundHalfEven(d);
        const qint64 lo = c.kind == Kind::Byte ? 0 : -2147483648LL, hi = c.kind == Kind::Byte ? 255 : 2147483647LL;
        if (n < lo || n > hi) {
            *why = QStringLiteral("字段“%1”：数值溢出（%2）").arg(name, text);
            return false;
        }
        *out = n;
        return true;
    }
    case Kind::Flag:
        // Accepts True or False in any letter case, as well as -1, 1 and 0; any other text, such
        // as "yes", is a type mismatch.
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("-1") || t == u'1')
            *out = 1;
        else if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0 || t == u'0')
            *out = 0;
        else {
            *why = QStringLiteral("字段“%1”：类型不匹配（%2）").arg(name, text);
            return false;
        }
        return true;
    case Kind::Date: {
        // Tries the first ten characters as an ISO date, which also accepts a text with a time
        // after the date. It then tries the whole text as year-month-day with unpadded month and
        // day.
        QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
        if (!d.isValid()) {
            *why = QStringLiteral("字段“%1”：不是日期（%2）").arg(name, text);
            return false;
        }
        *out = DbValue::date(d);
        return true;
    }
    case Kind::Text: break;
    }
    // Reached only by a Text column, which has already returned above.
    return false;
}

// The blank entry that FillComboDrop puts ahead of the names of lists 1 and 4.
QString blankChoice()
{
    return QString();
}
} // namespace

// The filter is installed on the whole application, so keys typed in any child widget reach
// eventFilter. Form_Load runs here, before the window is shown, so the window may already be in
// add mode when it first appears.
FrmShiJuan::FrmShiJuan(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmShiJuan"));
    setWindowTitle(QStringLiteral("管理试卷集"));
    buildControls();
    qApp->installEventFilter(this);
    Form_Load();
}

FrmShiJuan::~FrmShiJuan()
{
    // shownCount is kept in step by showEvent and hideEvent.
    qApp->removeEventFilter(this);
    // A window destroyed while shown gets no hide event of its own.
    if (counted)
        --shownCount;
}

void FrmShiJuan::buildControls()
{
    // Display-only boxes look so.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #f0f0f0; }"));
    // Every box is created before the group grids index txtFields, so the creation loop below must
    // stay ahead of the layout code.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 10);
    root->setSpacing(8);

    Lab标题 = new QLabel(QStringLiteral("管理试卷集信息 --- 【添加或修改】"), this);
    Lab标题->setObjectName(QStringLiteral("Lab标题"));
    QFont headFont = font();
    headFont.setPointSize(15);
    headFont.setBold(true);
    Lab标题->setFont(headFont);
    Lab标题->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    Lab标题->setAlignment(Qt::AlignCenter);
    root->addWidget(Lab标题);

    // Each box routes every text change to boxEdited, including changes made by setText in code.
    // showRow suppresses these through syncing.
    auto makeBox = [this](int i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("txtFields(%1)").arg(i));
        if (Boxes[i].toolTip)
            e->setToolTip(QString::fromUtf8(Boxes[i].toolTip));
        txtFields.insert(i, e);
        connect(e, &QLineEdit::textChanged, this, [this, i] { boxEdited(i); });
        return e;
    };
    auto makeLabel = [this](int i) {
        auto *l = new QLabel(QString::fromUtf8(Boxes[i].label), this);
        l->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        return l;
    };
    // The remark is skipped here because it is the QPlainTextEdit created below under the same
    // object name, txtFields(17).
    for (int i = 0; i < BoxCount; ++i) {
        if (i == RemarkBox)
            continue;
        makeBox(i);
    }
    remarkBox = new QPlainTextEdit(this);
    remarkBox->setObjectName(QStringLiteral("txtFields(17)"));
    remarkBox->setToolTip(QStringLiteral("简短说明"));
    remarkBox->setFixedHeight(70);
    connect(remarkBox, &QPlainTextEdit::textChanged, this, [this] { boxEdited(RemarkBox); });

    // The paper itself.
    auto *paper = new QGroupBox(QStringLiteral("试卷"), this);
    auto *pg = new QGridLayout(paper);
    pg->setHorizontalSpacing(8);
    int r = 0;
    // The rows of the paper group, in order: number, name, sort key, user number and unit.
    for (int i : {1, 2, 0, 3, 9}) {
        pg->addWidget(makeLabel(i), r, 0, Qt::AlignRight);
        pg->addWidget(txtFields[i], r, 1, 1, 2);
        ++r;
    }
    // TextDrop[k] shows the chosen name and is read only. The chosen code goes into hidden box 3 +
    // k; the arrays are used at indexes 1 to 5.
    const char *dropLabels[] = {"地理位置:", "学习阶段:", "行业类别:", "题型性质:", "试题难度:"};
    for (int k = 1; k <= 5; ++k) {
        auto *l = new QLabel(QString::fromUtf8(dropLabels[k - 1]), this);
        l->setObjectName(QStringLiteral("LabDrop%1").arg(k));
        TextDrop[k] = new QLineEdit(this);
        TextDrop[k]->setObjectName(QStringLiteral("TextDrop%1").arg(k));
        TextDrop[k]->setReadOnly(true);
        TextDrop[k]->setToolTip(QStringLiteral("点击下拉列表，输入相关信息。"));
        ComboDrop[k] = new QComboBox(this);
        ComboDrop[k]->setObjectName(QStringLiteral("ComboDrop(%1)").arg(k));
        ComboDrop[k]->setMinimumWidth(150);
        // activated fires only on a user's choice, not on setCurrentIndex, so FillComboDrop's
        // reset to -1 picks nothing.
        connect(ComboDrop[k], &QComboBox::activated, this, [this, k] { ComboDrop_Click(k); });
        pg->addWidget(l, r, 0, Qt::AlignRight);
        pg->addWidget(TextDrop[k], r, 1);
        pg->addWidget(ComboDrop[k], r, 2);
        ++r;
    }
    // The hidden boxes still carry the codes into the row through boxEdited.
    for (int i = 4; i <= 8; ++i)
        txtFields[i]->hide();
    txtFields[24]->hide();
    pg->setColumnStretch(1, 1);

    // The counts and the review, display only.
    auto *counts = new QGroupBox(QStringLiteral("统计与审核"), this);
    auto *cg = new QGridLayout(counts);
    r = 0;
    // Count and review boxes are display only; box 23 is the record flag, column 20.
    for (int i : {10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23}) {
        cg->addWidget(makeLabel(i), r, 0, Qt::AlignRight);
        txtFields[i]->setReadOnly(true);
        txtFields[i]->setMaximumWidth(150);
        cg->addWidget(txtFields[i], r, 1);
        ++r;
    }
    // The number and user boxes are filled by cmdAdd_Click and are never typed into.
    for (int i : {1, 3})
        txtFields[i]->setReadOnly(true);

    auto *body = new QHBoxLayout;
    body->addWidget(paper, 3);
    body->addWidget(counts, 2);
    root->addLayout(body);

    auto *remarkRow = new QHBoxLayout;
    remarkRow->addWidget(makeLabel(RemarkBox), 0, Qt::AlignTop);
    remarkRow->addWidget(remarkBox, 1);
    root->addLayout(remarkRow);

    auto *note = new QLabel(
        QStringLiteral("位置、阶段、类别、性质、难度这五个参数，将影响试卷和试题的归类，应仔细选择修改。"), this);
    note->setObjectName(QStringLiteral("Label1"));
    note->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    note->setWordWrap(true);
    root->addWidget(note);

    // autoDefault is off for every button, so Enter never presses whichever button last had the
    // focus; eventFilter swallows Enter in the boxes as well.
    auto button = [this](const char *name, const char *caption, const char *tip) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        b->setAutoDefault(false);
        return b;
    };

    // Moving and jumping.
    auto *nav = new QHBoxLayout;
    cmdFirst = button("cmdFirst", "", "首记录");
    cmdPrevious = button("cmdPrevious", "", "上一记录");
    cmdNext = button("cmdNext", "", "下一记录");
    cmdLast = button("cmdLast", "", "末记录");
    cmdFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdPrevious->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    cmdNext->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    cmdLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    TextJiLu = new QLineEdit(this);
    TextJiLu->setObjectName(QStringLiteral("TextJiLu"));
    TextJiLu->setToolTip(QStringLiteral("当前位置"));
    TextJiLu->setMaximumWidth(60);
    TextJiLu->setAlignment(Qt::AlignCenter);
    auto *labZong = new QLabel(QStringLiteral("总："), this);
    labZong->setObjectName(QStringLiteral("LabZong"));
    LabJiLu = new QLabel(this);
    LabJiLu->setObjectName(QStringLiteral("LabJiLu"));
    LabJiLu->setToolTip(QStringLiteral("总记录数"));
    LabJiLu->setMinimumWidth(40);
    cmdRefresh = button("cmdRefresh", "Go(&G)", "跳转到");
    nav->addWidget(cmdFirst);
    nav->addWidget(cmdPrevious);
    nav->addWidget(TextJiLu);
    nav->addWidget(labZong);
    nav->addWidget(LabJiLu);
    nav->addWidget(cmdRefresh);
    nav->addWidget(cmdNext);
    nav->addWidget(cmdLast);
    nav->addStretch();
    Com默认ID = button("Com默认ID", "设置该试卷为 {默认试卷}", "输入试题时，以此关联试题集合");
    nav->addWidget(Com默认ID);
    root->addLayout(nav);

    auto *cmds = new QHBoxLayout;
    cmdAdd = button("cmdAdd", "添加(&A)", "添加新记录");
    cmdEdit = button("cmdEdit", "编辑(&E)", "编辑当前记录");
    cmdUpdate = button("cmdUpdate", "更新(&U)", "修改后，点此写入数据库。");
    cmdCancel = button("cmdCancel", "取消(&C)", "取消修改");
    cmdClose = button("cmdClose", "关闭(&C)", "Esc  关闭窗体");
    for (QPushButton *b : {cmdAdd, cmdEdit, cmdUpdate, cmdCancel, cmdClose}) {
        b->setMinimumWidth(90);
        cmds->addWidget(b);
    }
    cmds->addStretch();
    Com试题归一 = button("Com试题归一", "将该试卷内所有试题的【位置、阶段、类别、性质、难度】等参数归一化",
                         "输入试题时，以此关联试题集合");
    cmds->addWidget(Com试题归一);
    root->addLayout(cmds);
    // Update and Cancel appear only in add or edit mode; SetEditMode shows them and hides the
    // browsing buttons.
    cmdUpdate->hide();
    cmdCancel->hide();

    connect(cmdAdd, &QPushButton::clicked, this, &FrmShiJuan::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &FrmShiJuan::cmdEdit_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &FrmShiJuan::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmShiJuan::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmShiJuan::cmdClose_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmShiJuan::cmdRefresh_Click);
    connect(cmdFirst, &QPushButton::clicked, this, &FrmShiJuan::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &FrmShiJuan::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &FrmShiJuan::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmShiJuan::cmdLast_Click);
    connect(Com默认ID, &QPushButton::clicked, this, &FrmShiJuan::Com默认ID_Click);
    connect(Com试题归一, &QPushButton::clicked, this, &FrmShiJuan::Com试题归一_Click);

    resize(880, 640);
}

QString FrmShiJuan::fieldText(int box) const
{
    if (box == RemarkBox) {
        // The remark keeps the system's CR LF line breaks (and any no-break space) as typed; the box's own
        // plain text would turn every line break of the stored remark into a lone LF.
        QString t = remarkBox->document()->toRawText();
        return t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    }
    // Any other box index without a widget gives a null QString.
    const QLineEdit *e = txtFields.value(box);
    return e ? e->text() : QString();
}

// ---- Record set and binding ----

void FrmShiJuan::openRecordSet()
{
    // Discards all rows and pending edits. Every column is fetched in Columns order, so q.value(c)
    // lines up with Columns[c]. With no paper named, all papers are ordered by 排序; otherwise only
    // the row whose 编号 equals CanShiJuanID is fetched.
    rows.clear();
    pos = -1;
    QStringList names;
    for (const Column &c : Columns)
        names << u'"' + QString::fromUtf8(c.name) + u'"';
    QString sql = QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from \"试卷库\"");
    QVariantList values;
    if (TextRules::atMostBlank(CanShiJuanID))
        sql += QStringLiteral(" order by \"排序\"");
    else {
        sql += QStringLiteral(" where \"编号\" = ?");
        values << CanShiJuanID;
    }
    // A new LocalDb replaces the previous one, so writePending later uses the connection that read
    // these rows.
    db = std::make_unique<LocalDb>();
    bool ok = false;
    QSqlQuery q = db->run(sql, values, &ok);
    if (!ok) {
        // The window shows an empty record set; the reason is worth telling.
        Services::prompter().inform(this,
                                    LocalDb::withReason(QStringLiteral("读取试卷库时出现错误。"), db->errorText()));
        return;
    }
    while (q.next()) {
        Row row;
        for (int c = 0; c < ColumnCount; ++c)
            row.stored << q.value(c);
        // values starts equal to stored; a column counts as changed only when displayText of the
        // two differs.
        row.values = row.stored;
        rows << row;
    }
}

void FrmShiJuan::showRow()
{
    // While syncing is set, the texts being shown are not copied back into the row. With pos at
    // -1, every box is cleared.
    syncing = true;
    for (int i = 0; i < BoxCount; ++i) {
        const Column &c = Columns[Boxes[i].column];
        const QString t = pos >= 0 ? displayText(rows[pos].values[Boxes[i].column], c.kind) : QString();
        if (i == RemarkBox) {
            remarkBox->setPlainText(t);
            continue;
        }
        // A stored text longer than the box's limit is shown whole; the limit is for typing.
        txtFields[i]->setMaxLength(std::max<int>(Boxes[i].limit, int(t.size())));
        txtFields[i]->setText(t);
        // Puts the cursor at 0 so the start of a long text stays visible.
        txtFields[i]->setCursorPosition(0);
    }
    syncing = false;
}

void FrmShiJuan::boxEdited(int box)
{
    // Ignores changes made while a row is being shown, and any change when there is no row.
    if (syncing || pos < 0)
        return;
    QString t = fieldText(box);
    // Cuts the remark back to its 2000-character limit after typing or pasting. For example, a
    // paste that makes 2005 characters keeps 2000, or 1999 if the 2000th is the CR of a CR LF
    // pair. The rewrite runs under syncing so that it does not re-enter here.
    if (box == RemarkBox && t.size() > Boxes[box].limit) {
        t.truncate(Boxes[box].limit);
        if (t.endsWith(u'\r'))
            t.chop(1); // never half a line break
        syncing = true;
        remarkBox->setPlainText(t);
        remarkBox->moveCursor(QTextCursor::End);
        syncing = false;
    }
    Row &row = rows[pos];
    const int c = Boxes[box].column;
    // The box text is kept as text; it is converted to the column's type only when the row is left
    // or saved.
    row.values[c] = t;
    // ShowListNames sets showingNames while it picks codes; a code changed then is marked
    // shownOnly, so moveTo can restore it.
    if (showingNames)
        row.shownOnly.insert(c);
    else
        row.shownOnly.remove(c);
}

bool FrmShiJuan::rowCanBeLeft()
{
    // A box's text goes into its row when the row is left, as a value of the column: a text the column cannot
    // take (letters in the sort key) stops the move here, instead of failing every later save of the window.
    if (pos < 0 || pos >= rows.size())
        return true;
    const Row &row = rows[pos];
    // Only non-text columns whose shown text differs from the fetched one are tried, and the
    // converted value is discarded. For example, "abc" in 排序 stops the move with a type mismatch,
    // while "12.5" passes.
    for (int c = 0; c < ColumnCount; ++c) {
        if (Columns[c].kind == Kind::Text)
            continue;
        const QString now = displayText(row.values[c], Columns[c].kind);
        if (now == displayText(row.stored[c], Columns[c].kind))
            continue;
        QVariant ignored;
        QString why;
        if (!toColumnValue(now, Columns[c], &ignored, &why)) {
            Services::prompter().inform(this, why);
            return false;
        }
    }
    return true;
}

void FrmShiJuan::moveTo(int index)
{
    // A code that showing the row cleared (it is not in its list) is not a change of a row the user leaves
    // without having touched it; the update writes every pending row, and must not empty codes merely seen.
    if (pos >= 0 && pos < rows.size()) {
        Row &left = rows[pos];
        for (int c : std::as_const(left.shownOnly))
            left.values[c] = left.stored[c];
        left.shownOnly.clear();
    }
    // Clamps the target: with 5 rows, index 7 goes to 4 and -1 goes to 0; an empty row set gives
    // -1.
    pos = rows.isEmpty() ? -1 : std::clamp(index, 0, int(rows.size()) - 1);
    showRow();
    adoPrimaryRS_MoveComplete();
}

void FrmShiJuan::adoPrimaryRS_MoveComplete()
{
    // The position box is one-based.
    TextJiLu->setText(pos >= 0 ? QString::number(pos + 1) : QString());
    // The total counts the rows the window holds, a paper being added among them, so that the position shown never
    // lies beyond it and Go reaches every row.
    LabJiLu->setText(QString::number(rows.size()));
}

// ---- Load and unload ----

void FrmShiJuan::Form_Load()
{
    // With a paper named, the window shows only that paper: Add is hidden and the move buttons are
    // disabled. An empty result starts adding at once, so an empty table opens on a new row.
    // CanCaoZuo "添加" also opens in add mode.
    setCursor(Qt::BusyCursor);
    if (!TextRules::atMostBlank(CanShiJuanID)) {
        Lab标题->setText(QStringLiteral("管理 -- 单个试卷集的相关信息"));
        cmdAdd->hide();
        cmdAdd->setEnabled(false);
        for (QPushButton *b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
            b->setEnabled(false);
    } else {
        cmdAdd->show();
    }
    openRecordSet();
    if (rows.isEmpty()) {
        LabJiLu->setText(QStringLiteral("0"));
        cmdAdd_Click();
    } else {
        moveTo(0);
        ShowListNames();
    }
    SetButtons();
    if (CanCaoZuo == QStringLiteral("添加"))
        cmdAdd_Click();
    unsetCursor();
}

void FrmShiJuan::done(int result)
{
    // Every close, whether by button, Esc or Com默认ID, passes through done, so Form_Unload runs
    // before the dialog ends.
    Form_Unload();
    QDialog::done(result);
}

void FrmShiJuan::Form_Unload()
{
    // unloaded keeps a second call from clearing the globals again.
    if (unloaded)
        return;
    unloaded = true;
    unsetCursor();
    QApplication::restoreOverrideCursor();
    // Clears the paper and the operation, so the next window opened starts on all papers in browse
    // mode.
    CanShiJuanID.clear();
    CanCaoZuo.clear();
}

void FrmShiJuan::showEvent(QShowEvent *event)
{
    // counted keeps repeated shows from raising the count more than once.
    if (!counted) {
        counted = true;
        ++shownCount;
    }
    QDialog::showEvent(event);
}

void FrmShiJuan::hideEvent(QHideEvent *event)
{
    if (counted) {
        counted = false;
        --shownCount;
    }
    QDialog::hideEvent(event);
}

// ---- The lists ----

void FrmShiJuan::FillComboDrop()
{
    // Lists 1 and 4 get the blank choice ahead of their names. Index -1 leaves no choice selected
    // until ShowListNames picks one.
    const QString blank = blankChoice();
    for (int k = 1; k <= 5; ++k) {
        ListPicker::fill(ComboDrop[k], ListPicker::list(k), k == 1 || k == 4 ? &blank : nullptr);
        ComboDrop[k]->setCurrentIndex(-1);
    }
}

void FrmShiJuan::ShowListNames()
{
    // For each list k, maps the code in box 3 + k to its name and picks that name. A box the pick
    // rewrites is marked shownOnly, because showingNames is set.
    FillComboDrop();
    showingNames = true;
    for (int k = 1; k <= 5; ++k)
        pick(k, ListPicker::nameOf(ListPicker::list(k), fieldText(3 + k)));
    showingNames = false;
}

void FrmShiJuan::pick(int list, const QString &name)
{
    // ListPicker::pick fills both the shown name TextDrop[list] and the code box 3 + list.
    ListPicker::pick(ListPicker::list(list), name, TextDrop[list], txtFields[3 + list]);
}

void FrmShiJuan::PickPosition(const QString &name)
{
    pick(1, name);
}
void FrmShiJuan::PickStage(const QString &name)
{
    pick(2, name);
}
void FrmShiJuan::PickCategory(const QString &name)
{
    pick(3, name);
}
void FrmShiJuan::PickNature(const QString &name)
{
    pick(4, name);
}
void FrmShiJuan::PickDifficulty(const QString &name)
{
    pick(5, name);
}

void FrmShiJuan::ComboDrop_Click(int index)
{
    // Ignores an index outside 1..5 and an activation that leaves no current item.
    if (index < 1 || index > 5 || ComboDrop[index]->currentIndex() < 0)
        return;
    pick(index, ComboDrop[index]->currentText());
}

// ---- Modes ----

void FrmShiJuan::SetEditMode(bool browsing)
{
    // browsing true shows the browsing buttons. false leaves only Update and Cancel, with moves
    // disabled so that a row being added or edited cannot be left. Close is hidden then, which
    // eventFilter checks for Esc.
    cmdAdd->setEnabled(browsing);
    cmdEdit->setVisible(browsing);
    cmdClose->setVisible(browsing);
    cmdRefresh->setVisible(browsing);
    cmdUpdate->setVisible(!browsing);
    cmdCancel->setVisible(!browsing);
    for (QPushButton *b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        b->setEnabled(browsing);
    Com默认ID->setEnabled(browsing);
    Com试题归一->setVisible(browsing);
}

void FrmShiJuan::SetButtons()
{
    // A 信誉度 of 0 or less disables editing, adding and the editable boxes and combos. Add is
    // visible only when all papers are listed.
    const bool may = UserRec.信誉度 > 0;
    cmdAdd->setVisible(may && TextRules::atMostBlank(CanShiJuanID));
    for (QPushButton *b : {cmdEdit, cmdUpdate, cmdCancel})
        b->setEnabled(may);
    txtFields[2]->setEnabled(may);
    txtFields[9]->setEnabled(may);
    remarkBox->setEnabled(may);
    for (int k = 1; k <= 5; ++k)
        ComboDrop[k]->setEnabled(may);
}

// ---- Record commands ----

void FrmShiJuan::cmdAdd_Click()
{
    // A visible Update button means the window is already adding or editing.
    if (!cmdUpdate->isHidden()) {
        Services::prompter().inform(this, QStringLiteral("请脱离编辑状态后，再添加试卷！"));
        return;
    }
    if (!rowCanBeLeft())
        return;
    // bookmark is the row that Cancel returns to.
    if (pos >= 0)
        bookmark = pos;
    Row row;
    // A new row starts all Null, so writePending inserts only the columns that were given text.
    row.stored = QVector<QVariant>(ColumnCount);
    row.values = row.stored;
    row.isNew = true;
    rows << row;
    moveTo(int(rows.size()) - 1);
    addFlag = true;
    SetEditMode(false);

    // These boxes are filled after moveTo, so boxEdited writes them into the new row's values.
    txtFields[1]->setText(VdqLieBiao5ID::NewPaperId(UserRec.用户号));
    txtFields[3]->setText(UserRec.用户号);
    const QString codes[] = {UserRec.位置, UserRec.阶段, UserRec.类别, UserRec.性质, UserRec.难度};
    for (int k = 0; k < 5; ++k)
        txtFields[4 + k]->setText(codes[k]);
    const int counts[] = {UserRec.总题数,   UserRec.知识题数, UserRec.判断题数, UserRec.单选题数,
                          UserRec.多选题数, UserRec.填空题数, UserRec.解答题数};
    for (int k = 0; k < 7; ++k)
        txtFields[10 + k]->setText(QString::number(counts[k]));
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::cmdEdit_Click()
{
    // The current row already takes typed text whenever pos >= 0; edit mode only swaps the buttons
    // and blocks moves.
    editFlag = true;
    SetEditMode(false);
    SetButtons();
}

bool FrmShiJuan::writePending(QString *error)
{
    // Collects the writes for every row, not only the current one. An existing row writes only the
    // columns whose shown text changed, and a new row writes every non-empty column. Any
    // conversion failure returns before the database is touched.
    struct Write {
        int row;
        QVector<QVariant> converted;
        QList<int> changed;
    };
    QVector<Write> writes;
    for (int r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        Write w{r, row.stored, {}};
        for (int c = 0; c < ColumnCount; ++c) {
            const QString now = displayText(row.values[c], Columns[c].kind);
            if (!row.isNew && now == displayText(row.stored[c], Columns[c].kind))
                continue;
            if (row.isNew && now.isEmpty())
                continue; // the table's default
            QVariant v;
            if (!toColumnValue(now, Columns[c], &v, error))
                return false;
            w.converted[c] = v;
            w.changed << c;
        }
        if (row.isNew || !w.changed.isEmpty())
            writes << w;
    }
    if (writes.isEmpty())
        return true;
    // Without a connection the error is empty.
    if (!db || !db->begin()) {
        *error = db ? db->errorText() : QString();
        return false;
    }
    for (const Write &w : writes) {
        const Row &row = rows[w.row];
        QStringList names;
        QVariantList values;
        // Columns are written in index order. For example, changes to 排序 and 名称 give: update "试卷库"
        // set "排序" = ?, "名称" = ? where "编号" = ?, keyed by the fetched 编号 in stored[1].
        for (int c : w.changed) {
            names << u'"' + col(c) + u'"';
            values << w.converted[c];
        }
        bool ok = false;
        if (row.isNew) {
            QStringList marks(names.size(), QStringLiteral("?"));
            db->run(QStringLiteral("insert into \"试卷库\" (%1) values (%2)")
                        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    values, &ok);
        } else {
            values << row.stored[1];
            QSqlQuery q = db->run(QStringLiteral("update \"试卷库\" set %1 = ? where \"编号\" = ?")
                                      .arg(names.join(QStringLiteral(" = ?, "))),
                                  values, &ok);
            // No affected row means that 编号 is no longer in the table. The whole transaction is
            // rolled back, so no row is written.
            if (ok && q.numRowsAffected() < 1) {
                db->rollback();
                *error = QStringLiteral("找不到要更新的行：试卷“%1”已不在数据库中。").arg(row.stored[1].toString());
                return false;
            }
        }
        if (!ok) {
            *error = db->errorText();
            db->rollback();
            return false;
        }
    }
    if (!db->commit()) {
        *error = db->errorText();
        return false;
    }
    // Only after the commit do the rows in memory take the converted values as stored. A failure
    // anywhere therefore leaves every edit pending for another try.
    for (const Write &w : writes) {
        Row &row = rows[w.row];
        for (int c : w.changed)
            row.values[c] = w.converted[c];
        row.stored = row.values;
        row.isNew = false;
        row.shownOnly.clear();
    }
    return true;
}

void FrmShiJuan::cmdUpdate_Click()
{
    // The name must pass TextRules::sortsBelowBlank's test after trimming before anything is
    // written.
    const QString name = TextRules::trim(fieldText(2));
    if (TextRules::sortsBelowBlank(name)) {
        Services::prompter().inform(this, QStringLiteral("必须输入试卷的名称！"));
        return;
    }
    // These rewrites go through boxEdited into the row, so the normalised texts are the ones
    // writePending converts.
    txtFields[2]->setText(name);
    txtFields[9]->setText(TextRules::trim(fieldText(9)));
    txtFields[0]->setText(decimalText(TextRules::val(fieldText(0))));
    for (int i : {10, 11, 12, 13, 14, 15, 16, 18, 19, 20})
        txtFields[i]->setText(VdqJiaMiStr::HalfWidthNumStr(VdqJiaMiStr::NumPrefixStr(fieldText(i))));

    QString error;
    if (!writePending(&error)) {
        Services::prompter().inform(
            this, QStringLiteral("每分钟内只能发表一条数据，请过一会儿再发表！  -------------------  ") + error);
        // A new paper that failed to save gets a fresh number from NewPaperId.
        if (pos >= 0 && rows[pos].isNew)
            txtFields[1]->setText(VdqLieBiao5ID::NewPaperId(UserRec.用户号));
        return;
    }
    // After adding, the window stays on the new row, which is last; otherwise the current row is
    // shown again with its converted values.
    if (addFlag)
        moveTo(int(rows.size()) - 1);
    else
        showRow();
    addFlag = false;
    editFlag = false;
    SetEditMode(true);
    SetButtons();
}

void FrmShiJuan::cmdCancel_Click()
{
    SetEditMode(true);
    addFlag = false;
    editFlag = false;
    if (pos >= 0) {
        // A new row is dropped. An existing row gets back its fetched values, which also undoes
        // any codes that were only shown.
        if (rows[pos].isNew)
            rows.remove(pos);
        else {
            rows[pos].values = rows[pos].stored;
            rows[pos].shownOnly.clear();
        }
    }
    // bookmark is set only by cmdAdd_Click; without it, the window returns to the first row.
    moveTo(bookmark >= 0 ? bookmark : 0);
    SetButtons();
}

void FrmShiJuan::cmdClose_Click()
{
    done(QDialog::Rejected);
}

// ---- Moving ----

void FrmShiJuan::beep()
{
    // beeps counts the times a move ran past either end of the rows.
    ++beeps;
    QApplication::beep();
}

void FrmShiJuan::cmdRefresh_Click()
{
    // n is the row count that adoPrimaryRS_MoveComplete wrote into LabJiLu.
    const int n = LabJiLu->text().toInt();
    // An empty position box is set to 1 without moving.
    if (TextRules::trim(TextJiLu->text()).isEmpty()) {
        TextJiLu->setText(QStringLiteral("1"));
        SetButtons();
        return;
    }
    if (!rowCanBeLeft())
        return;
    // The typed position is rounded and clamped to 1..n; for example, 7 with 5 rows goes to row 5,
    // and 2.5 goes to row 2.
    qint64 k = TextRules::roundHalfEven(TextRules::val(TextJiLu->text()));
    if (k < 1)
        k = 1;
    if (k > n)
        k = n;
    TextJiLu->setText(QString::number(k));
    moveTo(int(k) - 1);
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::cmdFirst_Click()
{
    if (!rowCanBeLeft())
        return;
    // Each move checks rowCanBeLeft first and calls ShowListNames after moveTo, so the combos show
    // the new row's codes.
    moveTo(0);
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::cmdLast_Click()
{
    if (!rowCanBeLeft())
        return;
    moveTo(int(rows.size()) - 1);
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::cmdNext_Click()
{
    if (!rowCanBeLeft())
        return;
    // Next on the last row beeps and stays there, because moveTo clamps.
    if (!rows.isEmpty() && pos >= int(rows.size()) - 1)
        beep();
    moveTo(pos + 1);
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::cmdPrevious_Click()
{
    if (!rowCanBeLeft())
        return;
    // Previous on the first row beeps and stays there.
    if (!rows.isEmpty() && pos <= 0)
        beep();
    moveTo(pos - 1);
    ShowListNames();
    SetButtons();
}

void FrmShiJuan::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Navigation keys act only while browsing.
    if (!editFlag && !addFlag)
        WindowKeys::navigate(this, key, shift);
}

bool FrmShiJuan::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key. Esc is always swallowed and closes the window only while
    // the close button is shown and enabled. Enter is swallowed everywhere except in buttons and
    // the remark box. Other keys go to Form_KeyDown and pass on.
    const auto keyDown = [this, watched](const QKeyEvent &k) {
        switch (k.key()) {
        case Qt::Key_Escape:
            // Esc is the close button's key; while a paper is being added or edited the button is hidden.
            if (!cmdClose->isHidden() && cmdClose->isEnabled())
                cmdClose_Click();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // No default button: Enter in a box must not press whichever button had the focus last.
            return qobject_cast<QPushButton *>(watched) == nullptr &&
                   qobject_cast<QPlainTextEdit *>(watched) == nullptr;
        default: break;
        }
        Form_KeyDown(k.key(), k.modifiers());
        return false;
    };
    return WindowKeys::handleOnce(this, watched, event, keyDown) || QDialog::eventFilter(watched, event);
}

// ---- Paper commands ----

void FrmShiJuan::Com试题归一_Click()
{
    // Requires a 信誉度 of at least 6.
    if (UserRec.信誉度 < 6) {
        Services::prompter().inform(this, QStringLiteral("权力不足！无法操作。"));
        return;
    }
    QString codes[5];
    for (int k = 0; k < 5; ++k)
        codes[k] = TextRules::trim(fieldText(4 + k));
    const char *names[] = {"位置", "阶段", "类别", "性质", "难度"};
    // 位置 is always set, to an empty text when its box is blank; each of the other four is set only
    // when its box holds a code. For example, with only 阶段 given: set "位置" = ?, "阶段" = ?.
    QStringList sets{QStringLiteral("\"位置\" = ?")};
    // An empty text, not Null: the questions' 位置 becomes empty.
    QVariantList values{TextRules::greaterThanBlank(codes[0]) ? codes[0] : QStringLiteral("")};
    for (int k = 1; k < 5; ++k) {
        if (!TextRules::greaterThanBlank(codes[k]))
            continue;
        sets << QStringLiteral("\"%1\" = ?").arg(QString::fromUtf8(names[k]));
        values << codes[k];
    }
    const QString title = QStringLiteral("是否将五参数归一化？");
    // The user must confirm twice before any question changes.
    if (!Services::prompter().ask(
            this,
            QStringLiteral("确定要将该试卷内所有试题的【位置、阶段、类别、性质、难度】等参数归一化吗？\r\n\r\n"
                           "【归一化】也就是将所有试题的五参数设置为试卷的五参数，请慎重选择，无法回撤此操作！"),
            title))
        return;
    if (!Services::prompter().ask(this, QStringLiteral("再次回答：是否要将该试卷内所有试题的五参数归一化？"), title))
        return;
    // Updates the 总题库 rows whose 试卷号 is box 1's number, using the codes now in the boxes, even
    // when those codes have not been saved.
    values << fieldText(1);
    LocalDb normalise;
    if (!normalise.exec(
            QStringLiteral("update \"总题库\" set %1 where \"试卷号\" = ?").arg(sets.join(QStringLiteral(", "))),
            values)) {
        Services::prompter().inform(
            this,
            LocalDb::withReason(QStringLiteral("[五参数归一化]时出现错误，试题未被修改。"), normalise.errorText()));
        return;
    }
    Services::prompter().inform(this, QStringLiteral("已完成[五参数归一化]。"));
}

void FrmShiJuan::Com默认ID_Click()
{
    const QString id = fieldText(1);
    QString why;
    // Saves box 1's number as the user's default paper, then updates UserRec and loads that paper.
    if (!VdqLocal::SaveUserDefaultPaper(MdbFile, UserRec.用户号, id, &why)) {
        Services::prompter().inform(this,
                                    LocalDb::withReason(QStringLiteral("[设置默认试卷]时出错了，请联系程序员！"), why));
        return;
    }
    UserRec.试卷号 = id;
    VdqLocal::LoadPaperRec(id);
    // The opener is taken before done, and the settings window then opens on it after this window
    // has closed.
    QWidget *opener = parentWidget();
    done(QDialog::Rejected);
    FrmUserGL settings(opener);
    Services::modalRunner().exec(&settings);
}
