/*
 * Edits the questions of 总题库 one row at a time. Form_Load opens the rows of a single question
 * (CanFaBiaoHao), of the default paper, or of the current user. Each bound text box maps to a
 * column through Boxes, and the seven rich text boxes hold the question, options A to E and the
 * worked answer. Every move follows one order: storeBoundValues writes changed boxes into the
 * current row, the record set moves, moveComplete refills the boxes, and ShowQuestion lays the row
 * out. Rows are written to the database only by saveRow or deleteCurrent. shownText and
 * laidOutText record what each box held, so that only real changes are stored.
 */
#include "FrmTianJia.h"
#include "QuestionRules.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Prompter.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowKeys.h"
#include "widgets/parts/WindowPlacement.h"
#include "widgets/parts/WindowSurface.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace VdqMain;
using RS = TianJiaRecordSet;
using WindowPlacement::placeTw;

namespace {

// The client area of the window, in twips.
constexpr int FormWidth = 18600;
// 18600 by 11040 twips gives the fixed size that buildControls sets; ButtonTop places the bottom
// command row.
constexpr int FormHeight = 11040;
constexpr int ButtonTop = 10440;

// The bound text boxes: index, column, designed state (hidden, disabled, locked) and input limit.
struct BoxDesign {
    // index is the key into txtFields; column is the record set column the box shows and stores.
    int index;
    // Boxes numbered 19, 20, 21 and 23 are neither listed here nor created, so index and column
    // run independently.
    int column;
    bool hidden, disabled, locked;
    // A limit of 0 leaves the box's maximum length unchanged.
    int limit;
};
// clang-format off
const BoxDesign Boxes[] = {
    {0, RS::C用户号, false, true, true, 0},     {1, RS::C表情号, false, true, true, 0},
    {2, RS::C信誉度, false, true, true, 0},     {3, RS::C发表日期, false, true, true, 0},
    {4, RS::C修改日期, false, true, true, 0},   {5, RS::C发表号, false, true, false, 0},
    {6, RS::C排序, false, true, false, 10},     {7, RS::C位置, true, true, true, 0},
    {8, RS::C阶段, true, true, true, 0},        {9, RS::C类别, true, true, true, 0},
    {10, RS::C性质, true, true, true, 0},       {11, RS::C难度, true, true, true, 0},
    {12, RS::C试卷号, false, true, true, 20},   {13, RS::C近关联, true, true, true, 255},
    {14, RS::C答案, false, true, false, 20},    {15, RS::C图片, false, false, true, 24},
    {16, RS::C上传数, false, true, true, 0},    {17, RS::C下载数, false, true, true, 0},
    {18, RS::C问TXT, true, true, true, 255},    {22, RS::C图片2, false, false, true, 24},
    {24, RS::C答题秒数, false, false, true, 3}, {25, RS::C修改数, false, true, true, 0},
    {26, RS::C答题数, false, true, true, 0},    {27, RS::C答对数, false, true, true, 0},
    {28, RS::C得分数, false, false, true, 0},   {29, RS::C报错人, true, true, true, 20},
    {30, RS::C报错信息, true, true, true, 20},  {31, RS::C审核员, true, true, true, 0},
    {32, RS::C审核日期, true, true, true, 0},   {33, RS::C虚拟金, false, false, true, 0},
    {34, RS::C评金员, true, true, true, 0},
};
// clang-format on

QString noCurrentRecord()
{
    return QStringLiteral("没有当前记录：已到达记录集的开头或末尾，或者当前记录已被删除。");
}

} // namespace

FrmTianJia::FrmTianJia(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTianJia"));
    setWindowTitle(QStringLiteral("试题管理 --- 修改或录入新试题"));
    buildControls();
    qApp->installEventFilter(this);
    WindowSurface::onClick(this, [this] { Form_Click(); });
    Form_Load();
}

FrmTianJia::~FrmTianJia()
{
    qApp->removeEventFilter(this);
    if (!unloaded)
        Form_Unload();
}

void FrmTianJia::buildControls()
{
    setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    setFixedSize(twipsToPx(FormWidth), twipsToPx(FormHeight));

    auto button = [this](const QString &name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };

    // The five classification lists along the top: a drop-down with a locked name box over its text area.
    const char *listCaptions[6] = {"", "位置:", "阶段:", "类别：", "性质:", "难度:"};
    // Slot 0 of these arrays is unused, so n can run from 1 to 5, matching the ComboDrop and
    // TextDrop indices.
    const int listLeft[6] = {0, 840, 4440, 7320, 10560, 13440};
    const int nameWidth[6] = {0, 2415, 1695, 2055, 1575, 1455};
    for (int n = 1; n <= 5; ++n) {
        auto *caption = new QLabel(QString::fromUtf8(listCaptions[n]), this);
        caption->setObjectName(QStringLiteral("LabDrop%1").arg(n));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The caption ends 40 twips before its list. For example, the position list at 840 gets a
        // caption from 80 to 800.
        placeTw(caption, listLeft[n] - 760, 240, 720, 350);
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("ComboDrop(%1)").arg(n));
        // The combo is 240 twips wider than the name box laid over it. Its drop arrow stays
        // exposed and clickable, while raise() keeps the read-only name on top of the text area.
        placeTw(combo, listLeft[n], 240, nameWidth[n] + 240, 330);
        ComboDrop[n] = combo;
        connect(combo, &QComboBox::activated, this, [this, n] { ComboDrop_Click(n); });
        auto *name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("TextDrop%1").arg(n));
        name->setReadOnly(true);
        name->setToolTip(QStringLiteral("请点击下拉列表，输入相关数据"));
        placeTw(name, listLeft[n], 240, nameWidth[n], 350);
        name->raise();
        TextDrop[n] = name;
    }

    // Question, options A..E, worked answer.
    const int maxLength[8] = {0, 500, 100, 100, 100, 100, 100, 500};
    for (int n = 1; n <= 7; ++n) {
        auto *r = new RichTextBox(this);
        r->setObjectName(QStringLiteral("RichTextBox%1").arg(n));
        // The question and the worked answer take 500 characters; each option takes 100.
        r->setMaxLength(maxLength[n]);
        r->hide();
        RichTextBox_[n] = r;
    }
    QFont letterFont = font();
    letterFont.setPointSize(11);
    letterFont.setBold(true);
    for (int i = 16; i <= 20; ++i) {
        // i from 16 to 20 gives the labels 选A to 选E, since u'A' + 0 through 4 are A through E.
        auto *l = new ClickLabel(QStringLiteral("选") + QChar(u'A' + i - 16), this);
        l->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        l->setFont(letterFont);
        l->resize(twipsToPx(680), twipsToPx(400));
        l->hide();
        lblLabels.insert(i, l);
    }

    buildFormatFrame();
    buildFieldPanel();

    // Commands along the bottom.
    cmdAdd = button(QStringLiteral("cmdAdd"), QStringLiteral("添加(&A)"), QStringLiteral("转入添加新记录状态"));
    cmdEdit = button(QStringLiteral("cmdEdit"), QStringLiteral("编辑(&E)"), QStringLiteral("转入修改状态"));
    cmdUpdate =
        button(QStringLiteral("cmdUpdate"), QStringLiteral("更新(&U)"), QStringLiteral("修改后，点此写入数据库。"));
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("取消(&C)"), QStringLiteral("撤销修改"));
    cmdDelete =
        button(QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"), QStringLiteral("彻底删除数据，无法恢复"));
    cmdFirst = button(QStringLiteral("cmdFirst"), QStringLiteral("第一题"), QString());
    cmdPrevious = button(QStringLiteral("cmdPrevious"), QStringLiteral("上一题 PageUp"), QString());
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("下一题 PageDown"), QString());
    cmdLast = button(QStringLiteral("cmdLast"), QStringLiteral("最末题"), QString());
    cmdRefresh = button(QStringLiteral("cmdRefresh"), QStringLiteral("Go(&G)"), QStringLiteral("跳转到"));
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("关闭(&C)"), QStringLiteral("ESC 退出"));
    ComManSetup =
        button(QStringLiteral("ComManSetup"), QStringLiteral("设置试卷"), QStringLiteral("设置试卷号、行业类别等参数"));
    placeTw(cmdAdd, 120, ButtonTop, 1100, 480);
    placeTw(cmdEdit, 1300, ButtonTop, 1100, 480);
    // cmdEdit and cmdUpdate share a place, as do cmdDelete and cmdCancel. SetButtons shows only
    // one of each pair, so the pairs never overlap on screen.
    placeTw(cmdUpdate, 1300, ButtonTop, 1100, 480);
    placeTw(cmdDelete, 2480, ButtonTop, 1100, 480);
    placeTw(cmdCancel, 2480, ButtonTop, 1100, 480);
    placeTw(cmdFirst, 3900, ButtonTop, 1050, 480);
    placeTw(cmdPrevious, 5030, ButtonTop, 1650, 480);
    placeTw(cmdNext, 6760, ButtonTop, 1650, 480);
    placeTw(cmdLast, 8490, ButtonTop, 1050, 480);
    LabZong = new QLabel(QStringLiteral("总："), this);
    LabZong->setObjectName(QStringLiteral("LabZong"));
    LabZong->setToolTip(QStringLiteral("总题数"));
    LabZong->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(LabZong, 9640, ButtonTop, 480, 480);
    // LabJiLu shows the total row count; cmdRefresh_Click reads its text back as the upper bound
    // for a jump.
    LabJiLu = new QLabel(QStringLiteral("0000"), this);
    LabJiLu->setObjectName(QStringLiteral("LabJiLu"));
    LabJiLu->setToolTip(QStringLiteral("总题数"));
    placeTw(LabJiLu, 10140, ButtonTop, 700, 480);
    TextJiLu = new QLineEdit(this);
    TextJiLu->setObjectName(QStringLiteral("TextJiLu"));
    TextJiLu->setToolTip(QStringLiteral("当前位置"));
    TextJiLu->setAlignment(Qt::AlignCenter);
    TextJiLu->setMaxLength(20);
    placeTw(TextJiLu, 10860, ButtonTop + 30, 800, 420);
    placeTw(cmdRefresh, 11740, ButtonTop, 900, 480);
    CheckPic = new QCheckBox(QStringLiteral("--可插入图片"), this);
    CheckPic->setObjectName(QStringLiteral("CheckPic"));
    placeTw(CheckPic, 12800, ButtonTop, 1700, 480);
    placeTw(ComManSetup, 14600, ButtonTop, 1200, 480);
    placeTw(cmdClose, 17280, ButtonTop, 1200, 480);
    cmdUpdate->hide();
    cmdCancel->hide();

    // Hidden at start. While it is shown, Esc presses it before the close button.
    dcButTu00 =
        button(QStringLiteral("dcButTu00"), QStringLiteral("原图"), QStringLiteral("Esc键 -- 恢复图片默认大小"));
    placeTw(dcButTu00, 13900, 9760, 1150, 480);
    dcButTu00->hide();

    connect(cmdAdd, &QPushButton::clicked, this, &FrmTianJia::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &FrmTianJia::cmdEdit_Click);
    // A lambda, because cmdUpdate_Click returns bool and the clicked signal ignores the result.
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &FrmTianJia::cmdCancel_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmTianJia::cmdDelete_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmTianJia::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmTianJia::cmdClose_Click);
    connect(cmdFirst, &QPushButton::clicked, this, &FrmTianJia::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &FrmTianJia::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &FrmTianJia::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmTianJia::cmdLast_Click);
    connect(ComManSetup, &QPushButton::clicked, this, &FrmTianJia::ComManSetup_Click);
    connect(CheckPic, &QCheckBox::clicked, this, &FrmTianJia::CheckPic_Click);
    connect(dcButTu00, &QPushButton::clicked, this, &FrmTianJia::dcButTu00_Click);
}

// The right-hand column under the tools: the two picture slots and the row's values.
void FrmTianJia::buildFieldPanel()
{
    constexpr int left = 15368;
    constexpr int width = 3120;
    QFont small = font();
    small.setPointSize(9);

    auto box = [this](int index, QWidget *parent) {
        auto *t = new QLineEdit(parent);
        t->setObjectName(QStringLiteral("txtFields(%1)").arg(index));
        txtFields.insert(index, t);
        return t;
    };
    auto caption = [this, &small](const QString &text, int index) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("LabField(%1)").arg(index));
        l->setFont(small);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    // Picture slots: frame, label that clears, type box that clears, load button.
    const int frameTop[3] = {0, 4940, 5520};
    for (int slot = 1; slot <= 2; ++slot) {
        auto *frame = new QGroupBox(this);
        frame->setObjectName(QStringLiteral("FrameTu%1").arg(slot));
        placeTw(frame, left, frameTop[slot], width, 560);
        // Slot 1 binds box 15 (C图片) and slot 2 binds box 22 (C图片2).
        const int index = slot == 1 ? 15 : 22;
        auto *label = new ClickLabel(slot == 1 ? QStringLiteral("提问图") : QStringLiteral("解答图"), frame);
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
        placeTw(label, 90, 100, 720, 360);
        lblLabels.insert(index, label);
        connect(label, &ClickLabel::clicked, this, [this, index] { lblLabels_Click(index); });
        QLineEdit *type = box(index, frame);
        placeTw(type, 840, 100, 700, 360);
        auto *load = new QPushButton(QStringLiteral("加载图片"), frame);
        load->setObjectName(QStringLiteral("ComUpLoad%1").arg(slot));
        load->setAutoDefault(false);
        placeTw(load, 1700, 70, 1320, 420);
        if (slot == 1) {
            FrameTu1 = frame;
            ComUpLoad1 = load;
            connect(load, &QPushButton::clicked, this, &FrmTianJia::ComUpLoad1_Click);
        } else {
            FrameTu2 = frame;
            ComUpLoad2 = load;
            connect(load, &QPushButton::clicked, this, &FrmTianJia::ComUpLoad2_Click);
        }
    }

    auto combo = [this](const QString &name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        c->hide();
        return c;
    };
    // Answer seconds top out at 210, the same upper bound saveRow enforces on box 24.
    QStringList seconds;
    for (int s : {5, 10, 15, 20, 30, 45, 60, 75, 90, 120, 150, 180, 210})
        seconds << QString::number(s);
    QStringList scores = {QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2"),
                          QStringLiteral("2.5"), QStringLiteral("3"), QStringLiteral("4"),   QStringLiteral("5")};
    for (int s = 6; s <= 25; ++s)
        scores << QString::number(s);
    QStringList price;
    for (int s : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20})
        price << QString::number(s);
    ComboDaAn = new QComboBox(this);
    ComboDaAn->setObjectName(QStringLiteral("ComboDaAn"));
    ComboDaAn->setToolTip(QStringLiteral("如为[填空题]，可手工录入答案。"));
    Combo得分数 = combo(QStringLiteral("Combo得分数"), scores);
    Combo答题秒数 = combo(QStringLiteral("Combo答题秒数"), seconds);
    Combo虚拟金 = combo(QStringLiteral("Combo虚拟金"), price);
    connect(ComboDaAn, &QComboBox::activated, this, &FrmTianJia::ComboDaAn_Click);
    connect(Combo得分数, &QComboBox::activated, this, &FrmTianJia::Combo得分数_Click);
    connect(Combo答题秒数, &QComboBox::activated, this, &FrmTianJia::Combo答题秒数_Click);
    connect(Combo虚拟金, &QComboBox::activated, this, &FrmTianJia::Combo虚拟金_Click);

    // Rows of the panel; each cell is a caption and its box, a list where one sets the box.
    struct Cell {
        const char *caption;
        int index;
        int captionWidth, boxWidth;
        QComboBox *list = nullptr;
    };
    const QVector<QVector<Cell>> rows = {
        {{"答案", 14, 840, 1080, ComboDaAn}},
        {{"得分数", 28, 840, 1080, Combo得分数}},
        {{"答题秒数", 24, 840, 1080, Combo答题秒数}},
        {{"虚拟金", 33, 840, 1080, Combo虚拟金}},
        {{"发表号", 5, 840, 2280}},
        {{"试卷号", 12, 840, 2280}},
        {{"用户号", 0, 600, 1160}, {"排序", 6, 480, 880}},
        {{"发表", 3, 360, 1180}, {"修改", 4, 420, 1160}},
        {{"信誉度", 2, 560, 480}, {"表情号", 1, 560, 480}, {"修改数", 25, 560, 480}},
        {{"答题数", 26, 560, 480}, {"答对数", 27, 560, 480}, {"上传数", 16, 560, 480}},
        {{"下载数", 17, 560, 480}},
    };
    // Rows are 338 twips apart, so the eleventh row starts at 6180 + 10 × 338 = 9560, above the
    // restore button at 9760.
    int top = 6180;
    for (const QVector<Cell> &row : rows) {
        int x = left;
        for (const Cell &c : row) {
            placeTw(caption(QString::fromUtf8(c.caption), c.index), x, top, c.captionWidth - 30, 300);
            placeTw(box(c.index, this), x + c.captionWidth, top, c.boxWidth, 300);
            x += c.captionWidth + c.boxWidth;
            if (c.list) {
                // A list fills the rest of the panel width after its box. For 答案, the box ends at
                // left + 1920 and the list starts at left + 1980, 1140 twips wide.
                placeTw(c.list, x + 60, top, width - (x + 60 - left), 300);
                x = left + width;
            }
        }
        top += 338;
    }
    // The boxes that are never shown.
    for (int index : {7, 8, 9, 10, 11, 13, 18, 29, 30, 31, 32, 34})
        box(index, this);
    // By this point each index in Boxes has been created by a row, a picture slot or the hidden
    // loop, so value() finds a box for every entry.
    for (const BoxDesign &b : Boxes) {
        QLineEdit *t = txtFields.value(b.index);
        t->setFont(small);
        t->setHidden(b.hidden);
        t->setEnabled(!b.disabled);
        t->setReadOnly(b.locked);
        if (b.limit > 0)
            t->setMaxLength(b.limit);
    }
    // Values that cannot be changed here stay readable.
    setStyleSheet(QStringLiteral("QLineEdit:disabled { color: #4a4a4a; background: #f0f0f0; }"));
    // A pick list always shows its box's value, whoever set the box (a shown row, a new row's defaults, a nature's
    // score), and no item when the list does not offer that value.
    const std::pair<QComboBox *, int> lists[] = {{Combo得分数, 28}, {Combo答题秒数, 24}, {Combo虚拟金, 33}};
    for (const auto &[list, index] : lists) {
        // findText gives -1 for text the list does not offer, and setCurrentIndex(-1) clears the
        // selection. For example, "30" in box 24 selects 30, while "25" shows no item.
        auto follow = [list](const QString &text) { list->setCurrentIndex(list->findText(text)); };
        connect(txtFields[index], &QLineEdit::textChanged, list, follow);
        follow(txtFields[index]->text());
    }
}

// ---- Bound boxes and moves ----

void FrmTianJia::showBoundValues()
{
    // Both maps take the freshly shown text, so the next store sees no change until a box is
    // edited.
    for (const BoxDesign &b : Boxes) {
        const QString t = rs.text(b.column);
        txtFields[b.index]->setText(t);
        shownText[b.index] = t;
        laidOutText[b.index] = t;
    }
}

// saving = true compares against shownText, the text as read. Values that layout code put into
// boxes after keepLaidOutValues are then written too. saving = false compares against laidOutText,
// so a move stores only the user's own edits. For example, with box 6 read as "5" and typed as
// "7", both modes store "7".
void FrmTianJia::storeBoundValues(bool saving)
{
    // With no current row (before the first row or after the last) nothing can be written, so
    // edits are dropped.
    if (!rs.hasCurrent())
        return;
    for (const BoxDesign &b : Boxes) {
        const QString t = txtFields[b.index]->text();
        if (t != (saving ? shownText : laidOutText).value(b.index)) {
            rs.setText(b.column, t);
            shownText[b.index] = t;
            laidOutText[b.index] = t;
        }
    }
}

void FrmTianJia::keepLaidOutValues()
{
    // Takes whatever the layout has just put into the boxes as the new baseline for
    // storeBoundValues(false).
    for (const BoxDesign &b : Boxes)
        laidOutText[b.index] = txtFields[b.index]->text();
}

void FrmTianJia::moveComplete()
{
    // TextJiLu is 1-based, so the first row shows 1. It keeps its old text when there is no
    // current row.
    if (rs.hasCurrent())
        TextJiLu->setText(QString::number(rs.position() + 1));
    showBoundValues();
}

void FrmTianJia::navigate(const std::function<void()> &move)
{
    // The current row must take its edits before the move, or they would be lost when moveComplete
    // refills the boxes.
    storeBoundValues(false);
    move();
    moveComplete();
    ShowQuestion();
}

void FrmTianJia::reportError(const QString &description)
{
    unsetCursor();
    Services::prompter().inform(this, description);
}

void FrmTianJia::beep()
{
    ++beeps;
    QApplication::beep();
}

int FrmTianJia::currentNatureFromBox() const
{
    // Box 10 is bound to C性质, the nature code that decides the layout and how the answer is
    // stored.
    return QuestionRules::natureOf(txtFields[10]->text());
}

// ---- Opening ----

void FrmTianJia::Form_Load()
{
    setCursor(Qt::BusyCursor);
    // Keeps the horizontal position and moves the window to the top edge, since the window is
    // 11040 twips tall.
    move(x(), 0);
    CreateFlashControls(0);
    VdqGeShi::InitTiXingFen();
    NatureChanged = false;
    IsAdding = false;
    FormatTarget = RichTextBox_[1];

    db = std::make_unique<LocalDb>();
    QString tail;
    QVariantList values;
    // Three modes by priority: a given question id shows that one question, with adding and
    // stepping disabled; a default paper shows its questions by 排序 then 发表号; otherwise the user's
    // own questions in the same order.
    if (TextRules::greaterThanBlank(CanFaBiaoHao)) {
        caption = QStringLiteral("管理【单条试题记录】  ......  ");
        setWindowTitle(caption);
        tail = QStringLiteral("where ( \"发表号\" = ? )");
        values = {CanFaBiaoHao};
        cmdAdd->hide();
        cmdAdd->setEnabled(false);
        for (QPushButton *b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
            b->setEnabled(false);
    } else if (TextRules::greaterThanBlank(UserRec.试卷号)) {
        VdqLocal::LoadPaperRec(UserRec.试卷号);
        caption = QStringLiteral("管理【默认试卷集】中的相关试题  ......  ");
        setWindowTitle(caption + QStringLiteral("《") + PaperRec.名称 + QStringLiteral("》"));
        tail = QStringLiteral("where ( \"试卷号\" = ? ) Order by \"排序\",\"发表号\"");
        values = {UserRec.试卷号};
        cmdAdd->show();
    } else {
        caption = QStringLiteral("管理【本用户】自己的有关试题  ......  ");
        setWindowTitle(caption);
        tail = QStringLiteral("where ( \"用户号\" = ? ) Order by \"排序\",\"发表号\"");
        values = {UserRec.用户号};
        cmdAdd->show();
    }

    QString why;
    // The LocalDb error is reported only when the connection itself failed; otherwise the reason
    // comes from the record set.
    if (!db->ok() || !rs.open(*db, tail, values, &why)) {
        // Without its rows the window offers nothing but closing.
        reportError(QStringLiteral("打开题库时出现错误：") + (db->ok() ? why : db->errorText()));
        // Close stays enabled, so the window can still be left.
        for (QPushButton *b : {cmdAdd, cmdEdit, cmdDelete, cmdRefresh, cmdFirst, cmdPrevious, cmdNext, cmdLast,
                               ComUpLoad1, ComUpLoad2, ComManSetup})
            b->setEnabled(false);
        LabJiLu->setText(QStringLiteral("0"));
        unsetCursor();
        return;
    }
    // The lists must be filled before the first row is shown, since showing a row fills the
    // classification names from them.
    FillDropLists();

    if (rs.empty()) {
        LabJiLu->setText(QStringLiteral("0"));
        showBoundValues();
        // An empty set goes straight to adding. cmdAdd_Click may still refuse, for example when no
        // default paper is set.
        cmdAdd_Click();
    } else {
        LabJiLu->setText(QString::number(rs.count()));
        rs.moveFirst();
        moveComplete();
        ShowQuestion();
    }
    // Only users with 信誉度 of at least 9 see and use the price list. Combo虚拟金_Click checks the same
    // bound again.
    const bool pricing = UserRec.信誉度 >= 9;
    Combo虚拟金->setVisible(pricing);
    Combo虚拟金->setEnabled(pricing);
    unsetCursor();
}

void FrmTianJia::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, false);
}

void FrmTianJia::Form_Click()
{
    if (!RichTextBox_[1]->isHidden())
        RichTextBox_[1]->setFocus();
    else
        cmdNext->setFocus();
}

void FrmTianJia::Form_Unload()
{
    unloaded = true;
    // Clearing the single-question id stops the next opening of this window from being held to
    // that one question.
    CanFaBiaoHao.clear();
    unsetCursor();
}

// b = true is browsing: add and stepping work, and edit, delete, close and go are shown. false is
// editing: only update and cancel are shown, and adding and stepping are off.
void FrmTianJia::SetButtons(bool b)
{
    cmdAdd->setEnabled(b);
    for (QPushButton *w : {cmdEdit, cmdDelete, cmdClose, cmdRefresh})
        w->setVisible(b);
    cmdUpdate->setVisible(!b);
    cmdCancel->setVisible(!b);
    for (QPushButton *w : {cmdNext, cmdFirst, cmdLast, cmdPrevious, ComUpLoad1, ComUpLoad2})
        w->setEnabled(b);
}

// ---- Add, edit, cancel, save, delete ----

void FrmTianJia::cmdAdd_Click()
{
    // A visible update button means an add or edit is already in progress.
    if (!cmdUpdate->isHidden()) {
        Services::prompter().inform(this, QStringLiteral("请脱离编辑状态后，再添加试题！"));
        return;
    }
    // Questions belong to a paper, so adding waits until UserRec.试卷号 passes
    // TextRules::atLeastTwoBlanks.
    if (!TextRules::atLeastTwoBlanks(UserRec.试卷号)) {
        Services::prompter().inform(this,
                                    QStringLiteral("添加{试题}前，必须设置{默认试卷}，{试题}必须归属于{试卷}。\r\n\r\n"
                                                   "------ 强烈建议您，设置{默认试卷}，之后再添加{试题}！"),
                                    QStringLiteral("没有设置{默认试卷}！"));
        return;
    }
    const QString id = VdqLieBiao5ID::NewQuestionId(UserRec.用户号);
    newId = id;
    // An id already present in 总题库 stops the add. The message asks the user to wait before
    // publishing again.
    if (VdqLocal::RecordExists(QStringLiteral("总题库"), QStringLiteral("发表号"), id)) {
        Services::prompter().inform(this,
                                    QStringLiteral("为保障录入质量，每十秒钟只能发表一道试题，请过一会儿再发表！"));
        return;
    }
    if (rs.empty()) {
        rs.addNew();
        showBoundValues();
        // A row added to an empty set starts at 30 answer seconds and gets its classification and
        // layout from NewRecordDefaults and LayoutByXingZhi.
        txtFields[24]->setText(QStringLiteral("30"));
        IsAdding = true;
        SetButtons(false);
        NewRecordDefaults(id);
        LayoutByXingZhi();
        return;
    }
    // The current row keeps its edits, and its key lets cancel return to it.
    storeBoundValues(false);
    returnKey = rs.keyAt(rs.position());
    // The new row starts with the current row's position, stage, category, nature, difficulty,
    // answer seconds and score, so a run of similar questions needs no re-picking.
    const int kept[] = {7, 8, 9, 10, 11, 24, 28};
    QMap<int, QString> copied;
    for (int i : kept)
        copied[i] = txtFields[i]->text();
    rs.addNew();
    showBoundValues();
    for (int i : kept)
        txtFields[i]->setText(copied[i]);
    IsAdding = true;
    SetButtons(false);
    NewRecordCopyDefaults(id);
}

void FrmTianJia::cmdEdit_Click()
{
    IsEditing = true;
    SetButtons(false);
}

void FrmTianJia::cmdCancel_Click()
{
    txtFields[5]->setEnabled(false);
    SetButtons(true);
    IsEditing = false;
    IsAdding = false;
    rs.cancelCurrent();
    // An empty key, or a key that requery no longer finds, falls back to the first row.
    const int back = returnKey.isEmpty() ? -1 : rs.indexOfKey(returnKey);
    if (back >= 0)
        rs.moveTo(back);
    else
        rs.moveFirst();
    moveComplete();
    ShowQuestion();
}

bool FrmTianJia::cmdUpdate_Click()
{
    return saveRow({});
}

bool FrmTianJia::saveRow(const QVector<TianJiaRecordSet::Statement> &extra)
{
    // Box 5 is disabled again whether or not the save goes on.
    txtFields[5]->setEnabled(false);
    // Checks run in this order, and each failure leaves the row unsaved and the window still in
    // edit mode.
    if (UserRec.信誉度 == 0) {
        Services::prompter().inform(this, QStringLiteral("由于你的{信誉度}等级较低，不能修改当前记录！"));
        return false;
    }
    // Sort must be a whole number from 0 to 999999 and answer seconds one from 0 to 210. The
    // checked value replaces the typed text, so the box holds exactly what is stored.
    const QuestionRules::WholeNumber sort = QuestionRules::typedWholeNumber(txtFields[6]->text(), 0, 999999);
    if (!sort.ok) {
        reportError(sort.error);
        return false;
    }
    txtFields[6]->setText(QString::number(sort.value));
    const QuestionRules::WholeNumber secs = QuestionRules::typedWholeNumber(txtFields[24]->text(), 0, 210);
    if (!secs.ok) {
        reportError(secs.error);
        return false;
    }
    txtFields[24]->setText(QString::number(secs.value));
    const QString q = TextRules::trim(RichTextBox_[1]->text());
    if (q.isEmpty()) {
        Services::prompter().inform(this, QStringLiteral("必须输入问题的相关内容！"));
        return false;
    }
    // Box 18 takes the stem text derived from the question, for the C问TXT column.
    txtFields[18]->setText(QuestionRules::stemText(q));
    // The paper id must not sort below blank (TextRules::sortsBelowBlank), because a question
    // cannot move to a paper after it is entered.
    if (TextRules::sortsBelowBlank(txtFields[12]->text())) {
        Services::prompter().inform(
            this,
            QStringLiteral("输入试题前，强烈建议设置【默认试卷号】，这是重要的归属参数。输入试题后将无法修改此参数。"),
            QStringLiteral("设置【默认试卷】"));
        return false;
    }
    if (!rs.hasCurrent()) {
        reportError(noCurrentRecord());
        return false;
    }
    const int textColumns[8] = {0, RS::C问题, RS::C选A, RS::C选B, RS::C选C, RS::C选D, RS::C选E, RS::C解答};
    // Rich text is stored as RTF straight into its columns; only the plain boxes go through
    // storeBoundValues.
    for (int n = 1; n <= 7; ++n)
        rs.setText(textColumns[n], RichTextBox_[n]->textRtf());
    const int nature = currentNatureFromBox();
    // The answer is rewritten in the form its nature needs before it is stored.
    txtFields[14]->setText(QuestionRules::storedAnswer(nature, txtFields[14]->text()));
    // Each save stamps today's date as the modified date, in yyyy-MM-dd form.
    txtFields[4]->setText(Services::clock().now().date().toString(QStringLiteral("yyyy-MM-dd")));
    // saving = true, so changes that layout code made since the row was shown are written as well.
    storeBoundValues(true);

    QString why;
    if (!rs.updateBatch(*db, extra, &why)) {
        reportError(LocalDb::withReason(QStringLiteral("保存试题时出现错误，试题未被保存。"), why));
        return false;
    }
    if (IsAdding) {
        // After an add the rows are read again and the last row is shown, with the new count in
        // LabJiLu.
        if (!rs.requery(*db, &why)) {
            reportError(why);
            return false;
        }
        LabJiLu->setText(QString::number(rs.count()));
        rs.moveLast();
        moveComplete();
    }
    const bool added = IsAdding;
    IsEditing = false;
    IsAdding = false;
    // An edit keeps the row already on screen; only an add needs the new row laid out.
    if (added)
        ShowQuestion();
    SetButtons(true);
    return true;
}

void FrmTianJia::cmdDelete_Click()
{
    const QString owner = txtFields[0]->text();
    const ProgramSettings &s = Settings::get();
    // Deleting needs one of these: 信誉度 of at least 8, being the question's owner (box 0), or being
    // one of the two privileged users from the settings.
    if (UserRec.信誉度 < 8 && owner != UserRec.用户号 && UserRec.用户号 != s.firstPrivilegedUser &&
        UserRec.用户号 != s.secondPrivilegedUser) {
        Services::prompter().inform(this, QStringLiteral("你不能删除这道试题，这是他人创建的！"));
        return;
    }
    if (Services::prompter().ask(this, QStringLiteral("真的要删除这道试题吗？---删除后将无法恢复！"),
                                 QStringLiteral("请谨慎操作"))) {
        QString why;
        if (!rs.deleteCurrent(*db, &why)) {
            reportError(LocalDb::withReason(QStringLiteral("删除试题时出现错误，试题未被删除。"), why));
        } else {
            // Deleting the last row leaves the set past its end, so the view steps back to the new
            // last row.
            if (rs.eof())
                rs.moveLast();
            moveComplete();
            ShowQuestion();
        }
    }
    IsAdding = false;
}

void FrmTianJia::cmdRefresh_Click()
{
    // LabJiLu holds the total as text, which sets the upper bound for the jump.
    const qint64 total = TextRules::roundHalfEven(TextRules::val(LabJiLu->text()));
    const QString t = TextRules::trim(TextJiLu->text());
    // A blank entry resets the box to 1 without moving.
    if (TextRules::atMostBlank(t)) {
        TextJiLu->setText(QStringLiteral("1"));
    } else {
        // Clamping before rounding keeps the number inside qint64. For example, with 40 rows, "55"
        // becomes 40 and moves to index 39, while "0" becomes 1. With no rows, n falls to 0 and
        // moveTo(-1) fails with the no-current-record message.
        qint64 n = TextRules::roundHalfEven(std::clamp(TextRules::val(t), -1e15, 1e15));
        if (n < 1)
            n = 1;
        if (n > total)
            n = total;
        TextJiLu->setText(QString::number(n));
        storeBoundValues(false);
        if (!rs.moveTo(int(n) - 1)) {
            reportError(noCurrentRecord());
        } else {
            moveComplete();
            ShowQuestion();
        }
    }
    IsAdding = false;
}

void FrmTianJia::cmdClose_Click()
{
    close();
}

void FrmTianJia::cmdFirst_Click()
{
    navigate([this] { rs.moveFirst(); });
    IsAdding = false;
}

void FrmTianJia::cmdLast_Click()
{
    navigate([this] { rs.moveLast(); });
    IsAdding = false;
}

void FrmTianJia::cmdNext_Click()
{
    navigate([this] {
        if (!rs.eof())
            rs.moveNext();
        // Stepping past the last row beeps and stays on the last one. On an empty set nothing
        // moves and nothing beeps.
        if (rs.eof() && !rs.empty()) {
            beep();
            rs.moveLast();
        }
    });
    IsAdding = false;
}

void FrmTianJia::cmdPrevious_Click()
{
    navigate([this] {
        if (!rs.bof())
            rs.movePrevious();
        // The same guard at the first row: a beep, and the first row stays shown.
        if (rs.bof() && !rs.empty()) {
            beep();
            rs.moveFirst();
        }
    });
    IsAdding = false;
}

// ---- Small handlers ----

void FrmTianJia::CheckPic_Click()
{
    CheckPic->setText(CheckPic->isChecked() ? QStringLiteral("--可插入图片") : QStringLiteral("不使用图片"));
    LayoutByXingZhi();
}

void FrmTianJia::ComboDaAn_Click()
{
    txtFields[14]->setText(ComboDaAn->currentText());
}

void FrmTianJia::Combo答题秒数_Click()
{
    txtFields[24]->setText(Combo答题秒数->currentText());
}

void FrmTianJia::Combo得分数_Click()
{
    txtFields[28]->setText(Combo得分数->currentText());
}

void FrmTianJia::Combo虚拟金_Click()
{
    // The box changes only for users allowed to price questions, even if the list was somehow
    // used.
    if (UserRec.信誉度 >= 9)
        txtFields[33]->setText(Combo虚拟金->currentText());
}

void FrmTianJia::ComManSetup_Click()
{
    // Hands the question's paper to the paper window through CanShiJuanID, and marks in
    // paperWanted that the window closed for that reason.
    CanShiJuanID = txtFields[12]->text();
    paperWanted = true;
    close();
}

// ---- Keys and window events ----

bool FrmTianJia::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Esc is always consumed here, even when neither button is offered.
    if (key == Qt::Key_Escape) {
        // The restore button's promise first; else Esc is the close button's key while it is offered.
        if (!dcButTu00->isHidden()) {
            dcButTu00_Click();
            return true;
        }
        if (!cmdClose->isHidden())
            cmdClose_Click();
        return true;
    }
    // While adding or editing, every other key goes to the controls, so page keys cannot leave an
    // unsaved row.
    if (IsEditing || IsAdding)
        return false;
    return WindowKeys::navigate(this, key, shift);
}

bool FrmTianJia::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the whole application, so non-widget objects pass straight
    // through.
    if (!watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto *w = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        // handleOnce routes each key press to Form_KeyDown before the focused control sees it.
        return WindowKeys::handleOnce(this, watched, event,
                                      [this](const QKeyEvent &k) { return Form_KeyDown(k.key(), k.modifiers()); });
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        for (int n = 1; n <= 7; ++n) {
            if (w == RichTextBox_[n]) {
                if (event->type() == QEvent::FocusIn)
                    RichTextBox_GotFocus(n);
                else
                    RichTextBox_LostFocus(n);
                return false;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            auto *box = qobject_cast<QLineEdit *>(w);
            // Leaving any bound box triggers the same handler; other line edits are ignored.
            if (box && txtFields.key(box, -1) >= 0)
                txtFields_LostFocus();
        }
        return false;
    case QEvent::MouseButtonRelease:
        // Clicks on the two picture-type boxes act as a click handler, since QLineEdit offers no
        // clicked signal.
        if (w == txtFields.value(15))
            txtFields_Click(15);
        else if (w == txtFields.value(22))
            txtFields_Click(22);
        return false;
    default: return false;
    }
}

void FrmTianJia::keyPressEvent(QKeyEvent *event)
{
    // No default button: Enter in a text box presses nothing; Esc is handled by Form_KeyDown.
    if (!WindowKeys::swallowEnter(event, true))
        QDialog::keyPressEvent(event);
}

void FrmTianJia::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmTianJia::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // Close and destruction both reach Form_Unload, and the unloaded flag lets it run only once.
    if (!unloaded)
        Form_Unload();
}
