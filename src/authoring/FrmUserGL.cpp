/*
 * Runs the user settings dialog: it reads the current user's row of 用户表 into the map stored, shows
 * it in line edits keyed by index, and writes the edited columns back with one update when the
 * update button is pressed. Construction builds the controls and then loads, so the paper list,
 * the five code lists and the row are all read before the window shows. The paper combo and code
 * lists put the chosen paper id or code into bound boxes, and those boxes are what the update
 * reads. Each close through done runs the unload step once, which reloads the current user. Two
 * maintenance buttons reset answer counts and hand the built-in user's papers and questions to the
 * current user.
 */
#include "FrmUserGL.h"
#include "FrmShiJuan.h"
#include "PaperStats.h"
#include "core/ListPicker.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqBanBen.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "core/VdqUsbUser.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// The built-in user number: the handover button is never enabled for this user, and its papers and
// questions are counted to decide whether to enable it.
const QString SingleUser = QStringLiteral("单机用户");

// A line edit's index in txtFields, the 用户表 column it shows, and its typing limit in characters.
struct Box {
    int index;
    const char *column;
    int limit;
};
// The boxes bound to the row.
const Box Boxes[] = {{0, "用户号", 8}, {2, "位关联", 20}, {3, "位置", 20},    {4, "阶段", 20},   {5, "类别", 20},
                     {6, "性质", 20},  {7, "难度", 20},   {11, "信誉度", 20}, {28, "试卷号", 20}};

// The columns openRow selects, in select order; stored keys their values by these names, which
// showStored, selectNumber and cmdUpdate look up as text.
const char *const RowColumns[] = {"用户号",   "密码",     "信誉度", "位关联", "过期日期", "位置",
                                  "阶段",     "类别",     "性质",   "难度",   "排序",     "考题数",
                                  "考试分钟", "已用分钟", "背景色", "试卷号", "总题号",   "考题号"};

// A value that DbValue::isNull reports as Null shows as an empty text.
QString asText(const QVariant &v)
{
    return DbValue::isNull(v) ? QString() : v.toString();
}
} // namespace

// Controls come first because Form_Load fills and reads the widgets that buildControls creates.
FrmUserGL::FrmUserGL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUserGL"));
    setWindowTitle(QStringLiteral("设置用户本地数据库中的基础参数"));
    buildControls();
    Form_Load();
}

FrmUserGL::~FrmUserGL() = default;

void FrmUserGL::buildControls()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 10, 16, 12);
    root->setSpacing(8);

    auto *heading = new QLabel(QStringLiteral("用户 - 设置本地基础参数"), this);
    heading->setObjectName(QStringLiteral("Lab标题"));
    QFont headFont = font();
    headFont.setPointSize(15);
    headFont.setBold(true);
    heading->setFont(headFont);
    heading->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    heading->setAlignment(Qt::AlignCenter);
    root->addWidget(heading);

    // Only the Boxes entries are created, so txtFields holds exactly nine indexes and fieldText
    // returns "" for any other.
    for (const Box &b : Boxes) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("txtFields(%1)").arg(b.index));
        e->setMaxLength(b.limit);
        txtFields.insert(b.index, e);
    }
    // User number, 信誉度 and the default paper id are display only; the paper id changes only
    // through ComboShiJuan or the clear button.
    txtFields[0]->setEnabled(false);
    txtFields[11]->setEnabled(false);
    txtFields[28]->setEnabled(false);
    txtFields[28]->setToolTip(QStringLiteral("默认试卷编号"));
    // Boxes 3 to 7 hold the five codes out of sight; the user sees names in TextDrop and picks
    // them with ComboDrop 1 to 5.
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->hide();

    auto label = [this](const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        return l;
    };
    auto button = [this](const char *name, const char *caption, const char *tip) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        b->setAutoDefault(false);
        return b;
    };

    // ComboDrop and TextDrop are indexed from 1, so slot 0 of each array stays null; activated
    // fires on a user's choice, not on setCurrentIndex from the code.
    for (int k = 1; k <= 7; ++k) {
        ComboDrop[k] = new QComboBox(this);
        ComboDrop[k]->setObjectName(QStringLiteral("ComboDrop(%1)").arg(k));
        ComboDrop[k]->setMinimumWidth(160);
        connect(ComboDrop[k], &QComboBox::activated, this, [this, k] { ComboDrop_Click(k); });
    }
    for (int k = 1; k <= 5; ++k) {
        TextDrop[k] = new QLineEdit(this);
        TextDrop[k]->setObjectName(QStringLiteral("TextDrop%1").arg(k));
        TextDrop[k]->setReadOnly(true);
        TextDrop[k]->setToolTip(QStringLiteral("请点击下拉列表，输入相关数据"));
    }
    // Question counts 15, 20, ..., 120 (22 items) and minutes 15 to 150 (28 items); a stored
    // number off this step, such as 33, matches no item.
    for (int n = 15; n <= 120; n += 5)
        ComboDrop[6]->addItem(QString::number(n));
    for (int n = 15; n <= 150; n += 5)
        ComboDrop[7]->addItem(QString::number(n));
    ComboShiJuan = new QComboBox(this);
    ComboShiJuan->setObjectName(QStringLiteral("ComboShiJuan"));
    ComboShiJuan->setToolTip(QStringLiteral("下拉选择，设定默认试卷"));
    ComboShiJuan->setMinimumWidth(300);
    connect(ComboShiJuan, &QComboBox::activated, this, &FrmUserGL::ComboShiJuan_Click);

    // The user.
    auto *who = new QGridLayout;
    who->addWidget(label("当前用户名:"), 0, 0, Qt::AlignRight);
    who->addWidget(txtFields[0], 0, 1);
    who->addWidget(label("信誉度:"), 0, 2, Qt::AlignRight);
    who->addWidget(txtFields[11], 0, 3);
    who->addWidget(label("单位关联:"), 1, 0, Qt::AlignRight);
    who->addWidget(txtFields[2], 1, 1, 1, 3);
    ComSoftName = button("ComSoftName", "将{单位关联}设置为本软件的【显示标题名】", nullptr);
    who->addWidget(ComSoftName, 1, 4);
    who->setColumnStretch(1, 1);
    who->setColumnStretch(3, 1);
    root->addLayout(who);

    // The settings that decide what is studied: in the red frame.
    auto *important = new QFrame(this);
    important->setObjectName(QStringLiteral("FrameImportant"));
    important->setStyleSheet(QStringLiteral("#FrameImportant { border: 2px solid #d01010; }"));
    auto *ig = new QGridLayout(important);
    ig->setContentsMargins(10, 8, 10, 8);
    ig->addWidget(label("默认试卷"), 0, 0, Qt::AlignRight);
    ig->addWidget(txtFields[28], 0, 1);
    ig->addWidget(ComboShiJuan, 0, 2);
    CommanDR = button("CommanDR", "查看 -- 当前选定试卷", nullptr);
    CommanQK = button("CommanQK", "清空 -- 当前选定试卷", nullptr);
    auto *paperButtons = new QHBoxLayout;
    paperButtons->addWidget(CommanDR);
    paperButtons->addWidget(CommanQK);
    paperButtons->addStretch();
    ig->addLayout(paperButtons, 1, 1, 1, 2);
    const char *importantLabels[] = {"地理位置", "学习阶段", "行业类别"};
    // Frame rows 2 to 4 hold lists 1 to 3, each a read-only name next to its combo.
    for (int k = 1; k <= 3; ++k) {
        ig->addWidget(label(importantLabels[k - 1]), k + 1, 0, Qt::AlignRight);
        ig->addWidget(TextDrop[k], k + 1, 1);
        ig->addWidget(ComboDrop[k], k + 1, 2);
    }
    ig->setColumnStretch(1, 1);
    ig->setColumnStretch(2, 1);
    root->addWidget(important);

    auto *note1 =
        new QLabel(QStringLiteral("　　选定默认试卷后，只进行该试卷集的学习测试；如默认试卷为空，则按{地理位置}、"
                                  "{学习阶段}及{行业类别}参数设置学习范围。"),
                   this);
    auto *note2 =
        new QLabel(QStringLiteral("　　[红色方框]内参数是本机重要信息，将决定你的试卷集合、地理位置、学习阶段及"
                                  "行业类别等选择条件。"),
                   this);
    note1->setObjectName(QStringLiteral("Label1"));
    note2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {note1, note2}) {
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
        root->addWidget(l);
    }

    // Defaults of new questions and of the mock exam.
    auto *defaults = new QGroupBox(this);
    auto *dg = new QGridLayout(defaults);
    dg->addWidget(label("默认题型:"), 0, 0, Qt::AlignRight);
    dg->addWidget(TextDrop[4], 0, 1);
    dg->addWidget(ComboDrop[4], 0, 2);
    dg->addWidget(label("默认试题难度:"), 1, 0, Qt::AlignRight);
    dg->addWidget(TextDrop[5], 1, 1);
    dg->addWidget(ComboDrop[5], 1, 2);
    dg->addWidget(label("测试题总数:"), 0, 3, Qt::AlignRight);
    dg->addWidget(ComboDrop[6], 0, 4);
    dg->addWidget(label("单机测试分钟数:"), 1, 3, Qt::AlignRight);
    dg->addWidget(ComboDrop[7], 1, 4);
    ComboDrop[6]->setMinimumWidth(90);
    ComboDrop[7]->setMinimumWidth(90);
    auto *note3 = new QLabel(QStringLiteral("这些数据将影响试题录入时的默认参数或单机模拟测试的时间及题数"), this);
    note3->setObjectName(QStringLiteral("Label3"));
    dg->addWidget(note3, 2, 0, 1, 5);
    dg->setColumnStretch(1, 1);
    root->addWidget(defaults);

    root->addStretch(1);
    auto *cmds = new QHBoxLayout;
    cmdUpdate = button("cmdUpdate", "保存更新(&U)", "修改数据");
    cmdCancel = button("cmdCancel", "取消修改(&C)", "取消修改");
    cmdClose = button("cmdClose", "关闭此窗体", "不保存信息--退出");
    for (QPushButton *b : {cmdUpdate, cmdCancel, cmdClose}) {
        b->setMinimumWidth(110);
        cmds->addWidget(b);
    }
    cmds->addStretch();
    dcBut初始化答题数 = button("dcBut初始化答题数", "答题记录全部清零", nullptr);
    dcBut单机试题 =
        button("dcBut单机试题", "把单机试题远程化", "把[单机用户]创建的试卷和试题，归属给[远程用户]，以后可上传了。");
    cmds->addWidget(dcBut初始化答题数);
    cmds->addWidget(dcBut单机试题);
    root->addLayout(cmds);

    connect(cmdUpdate, &QPushButton::clicked, this, &FrmUserGL::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmUserGL::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmUserGL::cmdClose_Click);
    connect(CommanDR, &QPushButton::clicked, this, &FrmUserGL::CommanDR_Click);
    connect(CommanQK, &QPushButton::clicked, this, &FrmUserGL::CommanQK_Click);
    connect(ComSoftName, &QPushButton::clicked, this, &FrmUserGL::ComSoftName_Click);
    connect(dcBut初始化答题数, &QPushButton::clicked, this, &FrmUserGL::dcBut初始化答题数_Click);
    connect(dcBut单机试题, &QPushButton::clicked, this, &FrmUserGL::dcBut单机试题_Click);

    resize(860, 540);
}

QString FrmUserGL::fieldText(int box) const
{
    const QLineEdit *e = txtFields.value(box);
    return e ? e->text() : QString();
}

// Opens a fresh LocalDb kept in db for cmdUpdate. False when the query fails or no row has the
// user's number; stored is filled only after a row is read.
bool FrmUserGL::openRow()
{
    db = std::make_unique<LocalDb>();
    QStringList names;
    for (const char *c : RowColumns)
        names << u'"' + QString::fromUtf8(c) + u'"';
    bool ok = false;
    QSqlQuery q = db->run(QStringLiteral("select %1 from \"用户表\" where \"用户号\" = ?").arg(names.join(u',')),
                          {UserRec.用户号}, &ok);
    if (!ok || !q.next())
        return false;
    // q.value(i) is in RowColumns order because the select lists the columns in that order.
    for (int i = 0; i < int(std::size(RowColumns)); ++i)
        stored.insert(QString::fromUtf8(RowColumns[i]), q.value(i));
    return true;
}

// Every Box is rewritten from stored; a column absent from stored gives an empty box. The cursor
// goes to 0 so a long text shows from its start.
void FrmUserGL::showStored()
{
    for (const Box &b : Boxes) {
        const QString t = asText(stored.value(QString::fromUtf8(b.column)));
        // A stored text longer than the limit is shown whole; the limit is for typing.
        txtFields[b.index]->setMaxLength(std::max<int>(b.limit, int(t.size())));
        txtFields[b.index]->setText(t);
        txtFields[b.index]->setCursorPosition(0);
    }
}

// A stored 30 selects item "30"; 33 or Null selects nothing (-1), which cmdUpdate reads as "keep
// the stored number".
void FrmUserGL::selectNumber(QComboBox *box, const QVariant &value)
{
    const QString t = asText(value);
    box->setCurrentIndex(t.isEmpty() ? -1 : box->findText(t, Qt::MatchExactly));
}

void FrmUserGL::Form_Load()
{
    setCursor(Qt::BusyCursor);
    papersAtLoad = VdqLocal::CountUserPapers(SingleUser);
    questionsAtLoad = VdqLocal::CountUserQuestions(SingleUser);
    // Needs a user other than the built-in one and at least one paper or question owned by it; a
    // failed count is -1, which alone does not enable the button.
    dcBut单机试题->setEnabled(UserRec.用户号 != SingleUser && (papersAtLoad >= 1 || questionsAtLoad >= 1));

    VdqLocal::LoadPaperList();
    ComboShiJuan->clear();
    // Items 0 to ShiJuanCount, so ShiJuanCount + 1 in all; the combo index is the index into
    // ShiJuanName and ShiJuanID.
    for (int k = 0; k <= ShiJuanCount; ++k)
        ComboShiJuan->addItem(ShiJuanName.value(k));

    rowOpen = openRow();
    // Without a row, saving and cancelling are disabled, since there is nothing to write to or
    // restore from; box 0 still shows the user number.
    if (!rowOpen) {
        // Nothing to save into: the window shows what it can and says why.
        const QString why = db ? db->errorText() : QString();
        Services::prompter().inform(
            this, LocalDb::withReason(QStringLiteral("无法读取当前用户[%1]的本地数据！").arg(UserRec.用户号), why));
        txtFields[0]->setText(UserRec.用户号);
        cmdUpdate->setEnabled(false);
        cmdCancel->setEnabled(false);
    } else {
        showStored();
    }

    // The stored id is matched against items 1 to ShiJuanCount; a blank id or no match selects
    // item 0. ComboShiJuan_Click then writes that item's id into box 28, so an id not in the list
    // is replaced in the box and reaches the row only if the user saves.
    int item = 0;
    const QString paper = fieldText(28);
    if (TextRules::greaterThanBlank(paper)) {
        for (int k = 1; k <= ShiJuanCount; ++k) {
            if (ShiJuanID.value(k) == paper) {
                item = k;
                break;
            }
        }
    }
    ComboShiJuan->setCurrentIndex(item);
    ComboShiJuan_Click();

    // Reads the paper by the id as it stands after that rewrite.
    VdqLocal::LoadPaperRec(fieldText(28));
    // Runs after showStored, so the codes turned into names are the stored ones in boxes 3 to 7.
    ShowListNames();

    const ProgramSettings &s = Settings::get();
    // The title button shows only for the two privileged users named in the program settings.
    ComSoftName->setVisible(UserRec.用户号 == s.firstPrivilegedUser || UserRec.用户号 == s.secondPrivilegedUser);

    selectNumber(ComboDrop[6], stored.value(QStringLiteral("考题数")));
    selectNumber(ComboDrop[7], stored.value(QStringLiteral("考试分钟")));
    unsetCursor();
}

// Every close through done, cmdClose and CommanDR included, unloads before the dialog result is
// set.
void FrmUserGL::done(int result)
{
    Form_Unload();
    QDialog::done(result);
}

void FrmUserGL::Form_Unload()
{
    // The flag keeps the reload to one run even if done is called again.
    if (unloaded)
        return;
    unloaded = true;
    // Reloads the current user by number whether or not anything was saved.
    VdqUsbUser::ReadLocalUser(UserRec.用户号);
    unsetCursor();
    // Qt pops one application override cursor here; with none set it does nothing.
    QApplication::restoreOverrideCursor();
}

void FrmUserGL::keyPressEvent(QKeyEvent *event)
{
    // No default button: Enter in a box must not press whichever button had the focus last.
    if (!WindowKeys::swallowEnter(event))
        QDialog::keyPressEvent(event);
}

// ---- The lists ----

void FrmUserGL::FillDropLists()
{
    // Each list gets its ListPicker items plus a blank entry and is then left with no selection.
    const QString blank;
    for (int k = 1; k <= 5; ++k) {
        ListPicker::fill(ComboDrop[k], ListPicker::list(k), &blank);
        ComboDrop[k]->setCurrentIndex(-1);
    }
}

// List k's code sits in box 2 + k (list 1 reads box 3, 位置); nameOf turns it into the name that
// setList shows.
void FrmUserGL::ShowListNames()
{
    FillDropLists();
    for (int k = 1; k <= 5; ++k)
        setList(k, ListPicker::nameOf(ListPicker::list(k), fieldText(2 + k)));
}

void FrmUserGL::setList(int list, const QString &name)
{
    // List k pairs with TextDrop[k] and txtFields[2 + k], so only 1 to 5 are valid here.
    ListPicker::pick(ListPicker::list(list), name, TextDrop[list], txtFields[2 + list]);
}

void FrmUserGL::SetWeiZhi(const QString &name)
{
    setList(1, name);
}
void FrmUserGL::SetJieDuan(const QString &name)
{
    setList(2, name);
}
void FrmUserGL::SetLeiBie(const QString &name)
{
    setList(3, name);
}
void FrmUserGL::SetXingZhi(const QString &name)
{
    setList(4, name);
}
void FrmUserGL::SetNanDu(const QString &name)
{
    setList(5, name);
}

void FrmUserGL::ComboDrop_Click(int index)
{
    // ComboDrop 6 and 7 set no box here: cmdUpdate reads their text directly. A combo left with no
    // item is ignored.
    if (index >= 1 && index <= 5 && ComboDrop[index]->currentIndex() >= 0)
        setList(index, ComboDrop[index]->currentText());
}

void FrmUserGL::ComboShiJuan_Click()
{
    const int k = ComboShiJuan->currentIndex();
    // An empty combo (index -1) clears box 28.
    txtFields[28]->setText(k >= 0 ? ShiJuanID.value(k) : QString());
}

// ---- The default paper ----

void FrmUserGL::CommanQK_Click()
{
    // Clears the global paper choice too, then selects item 0 and copies its id into box 28; the
    // row keeps its paper until the update.
    CanShiJuanID.clear();
    ComboShiJuan->setCurrentIndex(0);
    ComboShiJuan_Click();
}

void FrmUserGL::CommanDR_Click()
{
    // Needs a non-blank paper id; it becomes the global choice for FrmShiJuan. This dialog then
    // closes unsaved, so pending edits here are dropped.
    const QString paper = fieldText(28);
    if (!TextRules::greaterThanBlank(paper))
        return;
    CanShiJuanID = paper;
    CanCaoZuo.clear();
    // Taken before done so the paper window opens over this dialog's parent; none opens when
    // FrmShiJuan is already shown.
    QWidget *opener = parentWidget();
    done(QDialog::Rejected);
    if (FrmShiJuan::isShown())
        return;
    FrmShiJuan window(opener);
    Services::modalRunner().exec(&window);
}

// ---- The row ----

void FrmUserGL::cmdUpdate_Click()
{
    // Refuses when the row was never read, as the update would match nothing.
    if (!rowOpen || !db) {
        Services::prompter().inform(this, QStringLiteral("当前用户的本地数据未能读取，无法保存！"));
        return;
    }
    QStringList sets;
    QVariantList values;
    // Each call appends a column and its value together, so sets[i] and values[i] stay paired for
    // the copy into stored.
    auto set = [&](const char *column, const QVariant &v) {
        sets << QStringLiteral("\"%1\" = ?").arg(QString::fromUtf8(column));
        // An empty box writes an empty text, not Null.
        values << (v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral("")) : v);
    };
    set("位关联", fieldText(2));
    // The five codes come from boxes 3 to 7, in the same order as their columns.
    const char *codes[] = {"位置", "阶段", "类别", "性质", "难度"};
    for (int k = 0; k < 5; ++k)
        set(codes[k], fieldText(3 + k));
    // A list without a selection (a stored number that is not among its items) keeps the stored number.
    if (ComboDrop[6]->currentIndex() >= 0)
        set("考题数", ComboDrop[6]->currentText().toInt());
    if (ComboDrop[7]->currentIndex() >= 0)
        set("考试分钟", ComboDrop[7]->currentText().toInt());
    set("试卷号", fieldText(28));
    // Bound to the where clause, so values ends with one more element than sets.
    values << UserRec.用户号;
    bool ok = false;
    QSqlQuery q =
        db->run(QStringLiteral("update \"用户表\" set %1 where \"用户号\" = ?").arg(sets.join(QStringLiteral(", "))),
                values, &ok);
    // A successful statement changing no row means no row has this number any more; the message
    // tells that apart from a database error.
    if (!ok || q.numRowsAffected() < 1) {
        Services::prompter().inform(
            this,
            ok ? QStringLiteral("找不到要更新的行：用户[%1]已不在数据库中。").arg(UserRec.用户号)
               : LocalDb::withReason(QStringLiteral("保存本地基础参数时出现错误，参数未被保存。"), db->errorText()));
        return;
    }
    // The column is the text between the first pair of quotes: "\"试卷号\" = ?" gives 试卷号. Looping
    // over sets.size() leaves out the trailing user number, and stored then holds what was
    // written, for cancel.
    for (int i = 0; i < sets.size(); ++i) {
        const QString column = sets[i].section(u'"', 1, 1);
        stored.insert(column, values[i]);
    }
    // Reloads the user so the saved values take effect.
    VdqUsbUser::ReadLocalUser(UserRec.用户号);
    Services::prompter().inform(this, QStringLiteral("已完成【更新】！保存了以上的参数值。"));
}

void FrmUserGL::cmdCancel_Click()
{
    // The bound boxes return to the row as last read or written.
    if (rowOpen)
        showStored();
}

void FrmUserGL::cmdClose_Click()
{
    done(QDialog::Rejected);
}

// ---- Display title and maintenance ----

void FrmUserGL::ComSoftName_Click()
{
    // The trimmed text must be 8 to 20 characters inclusive: 7 is refused, 20 accepted.
    const QString title = TextRules::trim(fieldText(2));
    if (title.size() < 8 || title.size() > 20) {
        Services::prompter().inform(this,
                                    QStringLiteral("要设置【软件标题名】，要求{单位关联}的长度必须在 8-20 之间！"));
        return;
    }
    if (VdqBanBen::SaveSoftXianShi(title))
        Services::prompter().inform(this,
                                    QStringLiteral("已成功设置【软件标题名】，可回到软件{启始界面}查看显示效果！"));
    else
        Services::prompter().inform(this, QStringLiteral("程序代码出现错误，请通知程序员！"));
}

void FrmUserGL::dcBut初始化答题数_Click()
{
    // Answering no changes nothing.
    if (!Services::prompter().ask(this, QStringLiteral("要【初始化答题信息】吗？---即清空[难点学习]记录。\r\n\r\n"
                                                       "点击【是】将本地所有试题的答题数、答对数重置为零！")))
        return;
    // A bank without questions has nothing to reset: only a failure of the database is reported.
    QString why;
    if (!VdqLocal::ResetAnswerStats(QStringLiteral("总题库"), {}, &why) && !why.isEmpty()) {
        Services::prompter().inform(
            this, LocalDb::withReason(QStringLiteral("【初始化答题信息】时出现错误，答题数、答对数未被修改！"), why));
        return;
    }
    // Also reached on a false result with no reason text.
    Services::prompter().inform(this, QStringLiteral("已完成【初始化答题信息】，已将答题数、答对数重置为零！"));
}

void FrmUserGL::dcBut单机试题_Click()
{
    const QString user = UserRec.用户号;
    // The built-in user cannot be handed its own data.
    if (user == SingleUser)
        return;
    if (!Services::prompter().ask(
            this, QStringLiteral("要把本地[单机用户]的所有试题，都划归给远程用户[") + user + QStringLiteral("]吗？"),
            QStringLiteral("单机试题远程化")))
        return;
    // Counted before the handover, so the message shows what the built-in user owned beforehand.
    const int papers = VdqLocal::CountUserPapers(SingleUser);
    const int questions = VdqLocal::CountUserQuestions(SingleUser);
    const VdqLocal::HandOverResult r = VdqLocal::HandOverSingleUserData(user);
    auto word = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    // The figures are the renamed paper ids and the renamed paper references, each with the
    // adopted flag of its table.
    Services::prompter().inform(
        this, QStringLiteral("单机用户的试卷数为：") + QString::number(papers) + QStringLiteral(" 个；　　试题数为：") +
                  QString::number(questions) + QStringLiteral(" 个\r\n\r\n变远程试卷：") +
                  QString::number(r.paperIdsRenamed) + QStringLiteral(" 个 ") + word(r.papersAdopted) +
                  QStringLiteral(" ；　　变远程试题：") + QString::number(r.paperRefsRenamed) + QStringLiteral(" 个 ") +
                  word(r.questionsAdopted));
}
