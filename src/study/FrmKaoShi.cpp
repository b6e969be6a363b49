#include "FrmKaoShi.h"
#include "Judge.h"
#include "MockExam.h"
#include "MockExamRules.h"
#include "PicturePanel.h"
#include "QuestionView.h"
#include "core/TextRules.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/ClickLabel.h"
#include "widgets/PictureHost.h"
#include "widgets/Prompter.h"
#include "widgets/RichTextBox.h"
#include "widgets/Services.h"
#include "widgets/WindowKeys.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace VdqMain;
using namespace MockExamRules;
using namespace QuestionView;
using WindowPlacement::moveTw;
using WindowPlacement::placeTw;

namespace {
// Columns of the window's record set, in the order of its statement.
// clang-format off
enum Col {
    C主键, C考类, C发表号, C考试人, C考试回答, C考试得分, C考试时间, C标记人, C附加, C用户号, C表情号, C信誉度, C位置,
    C阶段, C类别, C性质, C难度, C试卷号, C问题, C选A, C选B, C选C, C选D, C选E, C图片, C答案, C解答, C图片2, C虚拟金,
    C答对数, C答题数, C得分数, ColumnCount
};
// clang-format on

QString recordSetSql()
{
    return QStringLiteral(
        "Select \"考题库\".\"主键\", \"考题库\".\"考类\", \"总题库\".\"发表号\", \"考题库\".\"考试人\", "
        "\"考题库\".\"考试回答\", \"考题库\".\"考试得分\", \"考题库\".\"考试时间\", \"考题库\".\"标记人\", "
        "\"考题库\".\"附加\", \"总题库\".\"用户号\", \"总题库\".\"表情号\", \"总题库\".\"信誉度\", "
        "\"总题库\".\"位置\", "
        "\"总题库\".\"阶段\", \"总题库\".\"类别\", \"总题库\".\"性质\", \"总题库\".\"难度\", \"总题库\".\"试卷号\", "
        "\"总题库\".\"问题\", \"总题库\".\"选A\", \"总题库\".\"选B\", \"总题库\".\"选C\", \"总题库\".\"选D\", "
        "\"总题库\".\"选E\", \"总题库\".\"图片\", \"总题库\".\"答案\", \"总题库\".\"解答\", \"总题库\".\"图片2\", "
        "\"总题库\".\"虚拟金\", \"总题库\".\"答对数\", \"总题库\".\"答题数\", \"总题库\".\"得分数\" "
        "From \"考题库\" Left Join \"总题库\" On \"考题库\".\"发表号\" = \"总题库\".\"发表号\" "
        "Where \"考题库\".\"考试人\" = ? Order By Abs(\"总题库\".\"性质\"), \"考题库\".\"主键\" Asc Limit 120");
}

// The labels bound to a column, by their index in lblLabels.
const QMap<int, int> BoundLabels = {{0, C用户号},  {1, C表情号},  {2, C信誉度},    {8, C主键},    {9, C发表号},
                                    {10, C试卷号}, {12, C得分数}, {14, C考试回答}, {15, C考试人}, {17, C图片},
                                    {18, C答案},   {20, C图片2},  {21, C虚拟金}};

// The client area of the window, in twips.
constexpr int FormWidth = 15270;
constexpr int FormHeight = 11025;
constexpr int BottomRow = 10590;
// The feedback button's top and the two answer labels (the layout table leaves them to the window).
constexpr int TiShiTop = 7300;

// In the question area, whose origin is the layout table's.
void placeQ(QWidget *w, int left, int top, int width, int height)
{
    placeTw(w, left, top + FrmKaoShi::QuestionTop, width, height);
}
void moveQ(QWidget *w, int left, int top)
{
    moveTw(w, left, top + FrmKaoShi::QuestionTop);
}

// An empty text is stored as an empty text, not as Null (a null QString binds as Null).
QVariant textValue(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

FrmKaoShi::FrmKaoShi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKaoShi"));
    setCursor(Qt::BusyCursor); // Form_Initialize
    buildControls();
    qApp->installEventFilter(this);
    Form_Load();
}

FrmKaoShi::~FrmKaoShi()
{
    qApp->removeEventFilter(this);
}

bool FrmKaoShi::examMode() const
{
    return dcBut提交->isEnabled();
}

bool FrmKaoShi::clockRunning() const
{
    return MyTimer->isActive();
}

QString FrmKaoShi::currentId() const
{
    return columnText(C发表号);
}

// ---- Controls ----

void FrmKaoShi::buildControls()
{
    setFixedSize(twipsToPx(FormWidth), twipsToPx(FormHeight));
    QFont small = font();
    small.setPointSize(9);
    QFont letterFont = font();
    letterFont.setPointSize(12);
    letterFont.setBold(true);

    auto label = [this](const QString &name, const QString &caption, bool restores) {
        auto *l = new ClickLabel(caption, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        if (restores)
            connect(l, &ClickLabel::clicked, this, &FrmKaoShi::RestoreTuAndFocus);
        return l;
    };
    auto button = [this](const QString &name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };

    buildGrid();

    // The clock, below the leave button.
    auto *labFen = label(QStringLiteral("LabFen"), QStringLiteral("时间："), true);
    labFen->setFont(small);
    placeTw(labFen, 13800, 780, 600, 330);
    labTime1 = label(QStringLiteral("labTime1"), QString(), true);
    labTime2 = label(QStringLiteral("labTime2"), QString(), true);
    auto *slash = label(QStringLiteral("LabXieXian"), QStringLiteral("/"), true);
    for (QLabel *l : {static_cast<QLabel *>(labTime1), static_cast<QLabel *>(labTime2), static_cast<QLabel *>(slash)}) {
        l->setToolTip(QStringLiteral("还剩余分钟数/测试总分钟数"));
        l->setFont(small);
    }
    labTime1->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    labTime1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(labTime1, 14350, 780, 380, 330);
    placeTw(slash, 14760, 780, 120, 330);
    placeTw(labTime2, 14890, 780, 380, 330);

    // The row under the grid: the names of the five codes, the points, the legend.
    const QMap<int, QString> captions = {{3, QStringLiteral("位置:")},
                                         {4, QStringLiteral("阶段:")},
                                         {5, QStringLiteral("类别:")},
                                         {6, QStringLiteral("性质:")},
                                         {7, QStringLiteral("难度:")}};
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 17, 18, 20, 21}) {
        auto *l = label(QStringLiteral("lblLabels(%1)").arg(i), captions.value(i), false);
        connect(l, &ClickLabel::clicked, this, [this, i] { lblLabels_Click(i); });
        lblLabels.insert(i, l);
    }
    for (int i : {0, 1, 2, 8, 9, 10, 15, 17, 18, 20, 21})
        lblLabels[i]->hide();
    for (int i = 3; i <= 7; ++i) {
        placeQ(lblLabels[i], 820 + (i - 3) * 1500, 0, 1450, 280);
        lblLabels[i]->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    }
    auto *benTi = label(QStringLiteral("Label本题"), QStringLiteral("该题："), true);
    auto *fen = label(QStringLiteral("Label分数"), QStringLiteral("分"), true);
    for (QLabel *l : {static_cast<QLabel *>(benTi), static_cast<QLabel *>(lblLabels[12]), static_cast<QLabel *>(fen)})
        l->setToolTip(QStringLiteral("本题的分数"));
    placeQ(benTi, 8400, 0, 650, 280);
    lblLabels[12]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[12]->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    placeQ(lblLabels[12], 9000, 0, 500, 280);
    placeQ(fen, 9550, 0, 300, 280);
    auto *ts1 = label(QStringLiteral("LabelTs1"), QStringLiteral("图例:"), true);
    ts1->setFont(small);
    placeQ(ts1, 9950, 0, 500, 280);
    for (int i = 0; i < 6; ++i) {
        auto *b = button(QStringLiteral("dcButColor(%1)").arg(i), QString(), QString());
        b->setStyleSheet(gridButtonStyle(colour(i)));
        b->setFocusPolicy(Qt::NoFocus);
        placeQ(b, 10450 + i * 800, 40, 210, 200);
        dcButColor[i] = b;
        auto *t = label(QStringLiteral("LabTuLi(%1)").arg(i), legendText(i), false);
        t->setFont(small);
        placeQ(t, 10700 + i * 800, 0, 560, 280);
    }
    dcButColor[5]->setEnabled(false);

    // The question mark beside the question text.
    auto *wenHao = label(QStringLiteral("LabWenHao"), QStringLiteral("?"), true);
    wenHao->setToolTip(QStringLiteral("提问？"));
    QFont big = font();
    big.setPointSize(22);
    big.setBold(true);
    wenHao->setFont(big);
    wenHao->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    placeQ(wenHao, 120, 320, 650, 650);

    // Question and options.
    for (int i = 1; i <= 6; ++i) {
        auto *r = RichTextBox_[i] = makeTextBox(this, i);
        if (i >= 2)
            connect(r, &RichTextBox::clicked, this, [this, i] { optionClicked(i - 2); });
        else
            connect(r, &RichTextBox::clicked, this, &FrmKaoShi::RestoreTuAndFocus);
    }
    for (int i = 0; i < 5; ++i) {
        Lab[i] = makeOptionLetter(this, i, letterFont);
        connect(Lab[i], &ClickLabel::clicked, this, [this, i] { optionClicked(i); });
        // A click on a visible mark takes it away.
        LabOk[i] = new ClickLabel(rightMark(), this);
        styleMark(LabOk[i], i, letterFont);
        connect(LabOk[i], &ClickLabel::clicked, this, [this, i] { markClicked(i); });
    }

    // Answering, the feedback and the two answers.
    TextHuiDa = makeAnswerBox(this);
    ButHuiDa = button(QStringLiteral("ButHuiDa"), QStringLiteral(" 回  答 "), QStringLiteral("提交答案"));
    ButHuiDa->resize(twipsToPx(1500), twipsToPx(450));
    ButHuiDa->hide();
    connect(ButHuiDa, &QPushButton::clicked, this, &FrmKaoShi::ButHuiDa_Click);
    Com提示 = button(QStringLiteral("Com提示"), QString(), QString());
    Com提示->hide();
    setFeedbackColour(Judge::correctColour());
    connect(Com提示, &QPushButton::clicked, this, &FrmKaoShi::Com提示_Click);

    auto *labelHuiDa = label(QStringLiteral("LabelHuiDa"), QStringLiteral("回答："), true);
    for (QLabel *l : {static_cast<QLabel *>(labelHuiDa), static_cast<QLabel *>(lblLabels[14])})
        l->setToolTip(QStringLiteral("考生回答的内容"));
    placeQ(labelHuiDa, 12060, 8200, 700, 330);
    placeQ(lblLabels[14], 12760, 8200, 2450, 330);
    lblLabels[14]->setStyleSheet(QStringLiteral("color: #1f4e8c; font-weight: bold;"));
    LabMyDaAn = label(QStringLiteral("LabMyDaAn"), QStringLiteral("答案："), true);
    LabMyDaAn->setToolTip(QStringLiteral("正确答案"));
    placeQ(LabMyDaAn, 12060, 8560, 700, 330);
    LabMyDaAn->hide();
    placeQ(lblLabels[18], 12760, 8560, 2450, 330);
    lblLabels[18]->setStyleSheet(QStringLiteral("color: #d01010; font-weight: bold;"));

    makeCodeFields(this, txtFields);

    // The bottom row: navigation, the mark button, the identifiers, edit and hand-in.
    cmdFirst = button(QStringLiteral("cmdFirst"), QStringLiteral("第一题"), QString());
    cmdPrevious = button(QStringLiteral("cmdPrevious"), QStringLiteral("上一题 PageUp"), QString());
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("下一题"), QStringLiteral("下一题 PageDown"));
    cmdLast = button(QStringLiteral("cmdLast"), QStringLiteral("最末题"), QString());
    placeTw(cmdFirst, 120, BottomRow, 900, 400);
    placeTw(cmdPrevious, 1080, BottomRow, 1450, 400);
    placeTw(cmdNext, 2590, BottomRow, 1000, 400);
    placeTw(cmdLast, 3650, BottomRow, 900, 400);
    lblLabels[11]->setToolTip(QStringLiteral("顺序号"));
    lblLabels[11]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[11]->setStyleSheet(QStringLiteral("color: #8b1a1a; font-weight: bold;"));
    placeTw(lblLabels[11], 4600, BottomRow, 550, 400);
    CmdBiaoJi = button(QStringLiteral("CmdBiaoJi"), QString(), QStringLiteral("给本题做标记，以便下次再检查"));
    placeTw(CmdBiaoJi, 5250, BottomRow, 1100, 400);
    for (int i : {9, 10, 0})
        lblLabels[i]->setFont(small);
    lblLabels[9]->setToolTip(QStringLiteral("试题号"));
    placeTw(lblLabels[9], 6450, BottomRow - 20, 2900, 220);
    placeTw(lblLabels[10], 6450, BottomRow + 210, 2900, 220);
    placeTw(lblLabels[0], 9400, BottomRow - 20, 1500, 220);
    dcButEdit = button(QStringLiteral("dcButEdit"), QStringLiteral("修改"), QString());
    placeTw(dcButEdit, 11000, BottomRow, 900, 400);
    dcButEdit->hide();
    dcBut提交 = button(QStringLiteral("dcBut提交"), QStringLiteral("提交 试卷"), QString());
    placeTw(dcBut提交, 12000, BottomRow, 1400, 400);
    connect(cmdFirst, &QPushButton::clicked, this, &FrmKaoShi::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &FrmKaoShi::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &FrmKaoShi::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmKaoShi::cmdLast_Click);
    connect(CmdBiaoJi, &QPushButton::clicked, this, &FrmKaoShi::CmdBiaoJi_Click);
    connect(dcButEdit, &QPushButton::clicked, this, &FrmKaoShi::dcButEdit_Click);
    connect(dcBut提交, &QPushButton::clicked, this, &FrmKaoShi::dcBut提交_Click);

    // Zoom buttons: over an enlarged picture.
    dcButTuDa =
        button(QStringLiteral("dcButTuDa"), PicturePanel::captionNotZoomed(), QStringLiteral("逐级循环 -- 放大图片"));
    dcButTu00 = button(QStringLiteral("dcButTu00"), QStringLiteral("原图"), QStringLiteral("恢复图片默认大小"));
    placeTw(dcButTuDa, 13500, BottomRow, 850, 400);
    placeTw(dcButTu00, 14400, BottomRow, 850, 400);
    dcButTuDa->hide();
    dcButTu00->hide();
    connect(dcButTuDa, &QPushButton::clicked, this, &FrmKaoShi::dcButTuDa_Click);
    connect(dcButTu00, &QPushButton::clicked, this, &FrmKaoShi::dcButTu00_Click);

    MyTimer = new QTimer(this);
    MyTimer->setObjectName(QStringLiteral("MyTimer"));
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &FrmKaoShi::MyTimer_Timer);
}

void FrmKaoShi::buildGrid()
{
    makeGrid(this, dcButton1, QStringLiteral("封卷 再考"), [this](int k) { dcButton1_Click(k); });
    for (int k = 1; k <= 120; ++k)
        setGridColour(k, Unanswered);
}

void FrmKaoShi::setGridColour(int k, int c)
{
    if (k < 1 || k > 120)
        return;
    colours[k] = c;
    colourGridButton(dcButton1[k], c, colour(c));
}

// ---- Opening ----

void FrmKaoShi::Form_Load()
{
    setCursor(Qt::BusyCursor);
    TickCount = 0;
    CreateFlashControl(0);

    const bool exam = TextRules::greaterThanBlank(UserRec.考题号);
    dcBut提交->setEnabled(exam);
    CmdBiaoJi->setVisible(exam);
    if (!exam)
        dcButton1[121]->setText(QStringLiteral("退出"));

    if (TextRules::greaterThanBlank(UserRec.试卷号))
        setWindowTitle(programTitle() + QStringLiteral(" --- 当前试卷集 ：《 ") + PaperRec.名称 +
                       QStringLiteral(" 》"));
    else
        setWindowTitle(programTitle() + QStringLiteral(" --- 根据用户自定义的选择条件进行模拟测试"));

    db = std::make_unique<LocalDb>();
    bool ok = db->ok();
    if (ok) {
        QSqlQuery rs = db->run(recordSetSql(), {UserRec.用户号}, &ok);
        while (ok && rs.next()) {
            QVector<QVariant> row(ColumnCount);
            for (int c = 0; c < ColumnCount; ++c)
                row[c] = rs.value(c);
            rows << row;
        }
    }
    if (!ok) {
        // The set cannot be read: said so, and the window stays inert like one without questions.
        rows.clear();
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("打开模拟考题时出现错误：") + db->errorText());
    }
    RowCount = int(rows.size());

    if (RowCount >= 1) {
        colourGridAtLoad();
        pos = 0;
        updatePosition();
        setClockLabels();
        ShowQuestion();
        MyTimer->start();
        unsetCursor();
        return;
    }
    if (ok) {
        unsetCursor();
        Services::prompter().inform(this,
                                    QStringLiteral("根据您设置的条件，【考题库】中无相关试题，请重新设置测试条件！"));
    }
    makeInert();
    unsetCursor();
}

void FrmKaoShi::makeInert()
{
    for (int k = 1; k <= 120; ++k) {
        dcButton1[k]->setEnabled(false);
        setGridColour(k, NoQuestion);
    }
    dcButton1[121]->setText(QStringLiteral("退出"));
    dcBut提交->setEnabled(false);
    for (QWidget *w : {cmdPrevious, cmdFirst, cmdNext, cmdLast, CmdBiaoJi})
        w->hide();
    ButHuiDa->setEnabled(false);
    dcButEdit->setEnabled(false);
    MyTimer->stop();
}

void FrmKaoShi::colourGridAtLoad()
{
    for (int k = RowCount + 1; k <= 120; ++k) {
        dcButton1[k]->setEnabled(false);
        setGridColour(k, NoQuestion);
    }
    const bool exam = examMode();
    for (int k = 1; k <= RowCount; ++k) {
        const QVector<QVariant> &r = rows[k - 1];
        const QString answer = DbValue::text(r[C考试回答]);
        if (exam) {
            if (TextRules::greaterThanBlank(answer))
                setGridColour(k, Answered);
            if (TextRules::greaterThanBlank(DbValue::text(r[C标记人])))
                setGridColour(k, Marked);
        } else {
            // A missing value equals nothing, as in a comparison with Null.
            const bool right = !DbValue::isNull(r[C考试回答]) && !DbValue::isNull(r[C答案]) &&
                               TextRules::compare(answer, r[C答案].toString()) == 0;
            setGridColour(k, right ? Right : Wrong);
        }
    }
}

void FrmKaoShi::setClockLabels()
{
    labTime1->setText(QString::number(qint64(UserRec.考试分钟) - UserRec.已用分钟));
    labTime2->setText(QString::number(UserRec.考试分钟));
}

// ---- The current row ----

QVariant FrmKaoShi::column(int col) const
{
    return pos >= 0 && pos < RowCount ? rows[pos][col] : QVariant();
}

QString FrmKaoShi::columnText(int col) const
{
    return DbValue::text(column(col));
}

int FrmKaoShi::currentNature() const
{
    return natureOf(txtFields[6]->text());
}

void FrmKaoShi::updatePosition()
{
    lblLabels[11]->setText(position() >= 1 ? QString::number(position()) : QString());
}

void FrmKaoShi::ShowQuestion()
{
    if (position() < 1)
        return;
    setCursor(Qt::BusyCursor);
    CreateFlashControl(2);

    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    hideQuestion(RichTextBox_, Lab, LabOk, {TextHuiDa, ButHuiDa, LabMyDaAn, lblLabels[18], Com提示});

    // The bound controls follow the row.
    for (auto it = BoundLabels.begin(); it != BoundLabels.end(); ++it)
        lblLabels[it.key()]->setText(columnText(it.value()));
    const QVariant score = column(C得分数);
    lblLabels[12]->setText(DbValue::isNull(score) ? QString() : singleText(points(score)));
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->setText(columnText(C位置 + i - 3));
    CmdBiaoJi->setText(QStringLiteral("标记 ") + lblLabels[11]->text());

    const int texts[7] = {0, C问题, C选A, C选B, C选C, C选D, C选E};
    for (int i = 1; i <= 6; ++i)
        RichTextBox_[i]->setTextRtf(columnText(texts[i]));

    const int nature = currentNature();
    const QString pic1 = lblLabels[17]->text();
    const bool hasPic = TextRules::greaterThanBlank(pic1) || TextRules::greaterThanBlank(lblLabels[20]->text());
    VdqGeShi::SetTiXingGeShi(nature, hasPic);
    geo = VdqGeShi::GeShiRec;

    for (int i = 3; i <= 7; ++i)
        lblLabels[i]->setText(className(i - 2, txtFields[i]->text()));

    // Picture 1 only: this window has no second host.
    ShockwaveFlash1->hide();
    if (TextRules::greaterThanTwoBlanks(pic1) && geo.geoPic1.Visible) {
        ExtractTuFile(lblLabels[9]->text(), PicturePanel::tempFileName(TempTu01, pic1), 1);
        ShockwaveFlash1->show();
        ShowTuNormal();
    } else {
        ShockwaveFlash1->lower();
    }

    for (int i = 1; i <= 6; ++i) {
        const GeShiPos &g = geo.geoRtb[i];
        placeQ(RichTextBox_[i], g.Left, g.Top - ExamShift, g.Width, g.Height);
        RichTextBox_[i]->setVisible(g.Visible);
    }
    placeOptions(geo, Lab, LabOk, QuestionTop - ExamShift);

    TextHuiDa->clear();
    moveQ(TextHuiDa, geo.geoHuiDaLeft, geo.geoHuiDaTop);
    moveQ(ButHuiDa, geo.geoButHuiDaLeft, geo.geoButHuiDaTop);
    placeQ(Com提示, geo.geoTiShiLeft, TiShiTop, geo.geoTiShiWidth, 780);

    hideEmptyOptions(nature, Lab, RichTextBox_);

    const QString saved = lblLabels[14]->text();
    const QString right = lblLabels[18]->text();
    if (examMode()) {
        LabMyDaAn->hide();
        lblLabels[18]->hide();
        TextHuiDa->clear();
        TextHuiDa->setVisible(geo.geoHuiDaOn);
        ButHuiDa->setVisible(geo.geoButHuiDaOn);
        Com提示->hide();
        CmdBiaoJi->show();
        cmdNext->show();
        // A question answered before shows the user's own answer, without a verdict.
        if (TextRules::greaterThanBlank(saved)) {
            if (nature >= 14) {
                TextHuiDa->setText(saved);
            } else {
                for (int i = 0; i < 5; ++i)
                    LabOk[i]->setVisible(saved.contains(optionLetter(i)));
            }
        }
    } else {
        TextHuiDa->hide();
        ButHuiDa->hide();
        CmdBiaoJi->hide();
        cmdNext->hide();
        Com提示->show();
        LabMyDaAn->show();
        lblLabels[18]->show();
        if (TextRules::compare(saved, right) == 0) {
            Com提示->setText(QStringLiteral("OK - 你真棒！\r\n=>　下一题"));
            setFeedbackColour(Judge::correctColour());
        } else {
            Com提示->setText(QStringLiteral("答案为 [ ") + right + QStringLiteral(" ]\r\n=>　下一题"));
            setFeedbackColour(Judge::wrongColour());
        }
        if (nature < 14) {
            for (int i = 0; i < 5; ++i) {
                if (right.contains(optionLetter(i))) {
                    LabOk[i]->setText(rightMark());
                    LabOk[i]->show();
                } else if (saved.contains(optionLetter(i))) {
                    LabOk[i]->setText(wrongMark());
                    LabOk[i]->show();
                }
            }
        }
    }

    dcButEdit->setVisible(editButtonAllowed());
    for (int i : {0, 9, 10})
        lblLabels[i]->setVisible(showsIdentifiers());

    unsetCursor();
    FocusNextButton();
}

bool FrmKaoShi::editButtonAllowed() const
{
    if (!openQuestionEditor)
        return false;
    return lblLabels[0]->text() == UserRec.用户号 || showsIdentifiers();
}

void FrmKaoShi::setFeedbackColour(const QColor &c)
{
    feedback = c;
    Com提示->setStyleSheet(feedbackStyle(c));
}

// ---- Navigation ----

void FrmKaoShi::beep()
{
    ++beeps;
    QApplication::beep();
}

void FrmKaoShi::cmdFirst_Click()
{
    pos = RowCount > 0 ? 0 : -1;
    updatePosition();
    ShowQuestion();
}

void FrmKaoShi::cmdLast_Click()
{
    pos = RowCount - 1;
    updatePosition();
    ShowQuestion();
}

void FrmKaoShi::cmdNext_Click()
{
    if (pos < RowCount)
        ++pos;
    updatePosition();
    if (pos >= RowCount && RowCount >= 1) {
        beep();
        Services::prompter().inform(this, QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        pos = 0;
        updatePosition();
    }
    ShowQuestion();
}

void FrmKaoShi::cmdPrevious_Click()
{
    if (pos >= 0)
        --pos;
    if (pos < 0 && RowCount >= 1) {
        beep();
        pos = 0;
    }
    updatePosition();
    ShowQuestion();
}

void FrmKaoShi::Com提示_Click()
{
    cmdNext_Click();
}

// ---- Answering, marking, hand-in ----

void FrmKaoShi::optionClicked(int option)
{
    if (Com提示->isHidden()) {
        LabOk[option]->setVisible(LabOk[option]->isHidden());
        CheckAutoSubmit();
    }
    RestoreTuAndFocus();
}

void FrmKaoShi::markClicked(int option)
{
    if (Com提示->isHidden() && !LabOk[option]->isHidden())
        LabOk[option]->hide();
    RestoreTuAndFocus();
}

void FrmKaoShi::CheckAutoSubmit()
{
    setCursor(Qt::BusyCursor);
    int count = 0;
    for (ClickLabel *m : LabOk)
        count += m->isHidden() ? 0 : 1;
    if (Judge::autoSubmits(currentNature(), count))
        ButHuiDa_Click();
    unsetCursor();
}

bool FrmKaoShi::writeAnswer(const QString &answer, bool right, double earned)
{
    const QDateTime now = Services::clock().now();
    if (!db->begin())
        return false;
    bool ok = db->exec(QStringLiteral("Update \"考题库\" Set \"考试回答\" = ?, \"标记人\" = ?, \"考试得分\" = ?, "
                                      "\"考试时间\" = ? Where \"主键\" = ?"),
                       {textValue(answer), textValue(QString()), earned, DbValue::dateTime(now), column(C主键)});
    if (ok && !DbValue::isNull(column(C发表号)))
        ok = db->exec(QStringLiteral("Update \"总题库\" Set \"答题数\" = Coalesce(\"答题数\", 0) + 1, "
                                     "\"答对数\" = Coalesce(\"答对数\", 0) + ? Where \"发表号\" = ?"),
                      {right ? 1 : 0, column(C发表号)});
    if (!ok) {
        db->rollback();
        return false;
    }
    if (!db->commit())
        return false;
    QVector<QVariant> &r = rows[pos];
    r[C考试回答] = textValue(answer);
    r[C标记人] = textValue(QString());
    r[C考试得分] = earned;
    r[C考试时间] = DbValue::dateTime(now);
    if (!DbValue::isNull(r[C发表号])) {
        r[C答题数] = r[C答题数].toLongLong() + 1;
        if (right)
            r[C答对数] = r[C答对数].toLongLong() + 1;
    }
    return true;
}

void FrmKaoShi::ButHuiDa_Click()
{
    // Only an exam in progress takes answers (the time-out may have handed in while a box was open).
    if (!examMode() || position() < 1) {
        FocusNextButton();
        return;
    }
    if (UserRec.用户号 != lblLabels[15]->text()) {
        Services::prompter().inform(this, QStringLiteral("你不能回答{其它用户}保存的测试题！"));
        FocusNextButton();
        return;
    }
    const int nature = currentNature();
    const QString answer = Judge::isTypedNature(nature) ? Judge::typedAnswer(TextHuiDa->text()).left(20)
                                                        : Judge::markedLetters(marksShown(LabOk));
    const bool right = Judge::isCorrect(answer, lblLabels[18]->text(), false);
    // The question's points as stored (not rounded to single precision).
    const double earned = right ? storedPoints(column(C得分数)) : 0.0;
    if (!writeAnswer(answer, right, earned)) {
        Services::prompter().inform(this, QStringLiteral("保存答案时出现错误：") + db->errorText());
        FocusNextButton();
        return;
    }
    lblLabels[14]->setText(answer);
    setGridColour(position(), Answered);
    cmdNext_Click();
    FocusNextButton();
}

void FrmKaoShi::lblLabels_Click(int index)
{
    if (index == 14 && TextRules::greaterThanBlank(lblLabels[14]->text()) && examMode()) {
        const bool again = Services::prompter().ask(this, QStringLiteral("你要重新回答此题吗？"), QString(),
                                                    PromptAnswer::Yes, PromptIcon::None);
        // The exam may have been handed in while the question was open.
        if (again && examMode()) {
            TextHuiDa->setVisible(geo.geoHuiDaOn);
            ButHuiDa->setVisible(geo.geoButHuiDaOn);
        }
    }
    FocusNextButton();
}

void FrmKaoShi::CmdBiaoJi_Click()
{
    if (examMode() && position() >= 1) {
        const bool ok = db->exec(QStringLiteral("Update \"考题库\" Set \"标记人\" = ? Where \"主键\" = ?"),
                                 {UserRec.用户号, column(C主键)});
        if (ok) {
            rows[pos][C标记人] = UserRec.用户号;
            setGridColour(position(), Marked);
        } else {
            Services::prompter().inform(this, QStringLiteral("保存标记时出现错误：") + db->errorText());
        }
    }
    FocusNextButton();
}

void FrmKaoShi::dcButEdit_Click()
{
    CanFaBiaoHao = lblLabels[9]->text();
    editWanted = true;
    close();
}

void FrmKaoShi::dcBut提交_Click()
{
    if (examMode()) {
        PromptRequest r;
        r.text = QStringLiteral("请确认是否【提交所有答案】，完成本次模拟测试？");
        r.title = QStringLiteral("真的要交卷吗？");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        if (Services::prompter().prompt(this, r) == PromptAnswer::Yes)
            HandIn(); // does nothing when the clock handed in meanwhile
    }
    FocusNextButton();
}

void FrmKaoShi::HandIn()
{
    // The rows are in memory, so the set is scored even while no row is current: Next past the last question
    // leaves none while its end message is open, and the clock can time out inside that message.
    if (RowCount < 1 || !examMode())
        return;
    dcBut提交->setEnabled(false);
    CmdBiaoJi->hide();
    dcButton1[121]->setText(QStringLiteral("退出"));

    Score s;
    for (int k = 1; k <= RowCount; ++k) {
        const QVector<QVariant> &r = rows[k - 1];
        addQuestion(s, r[C得分数], r[C考试得分]);
        const QString answer = DbValue::text(r[C考试回答]);
        const bool right = TextRules::greaterThanBlank(answer) && !DbValue::isNull(r[C答案]) &&
                           TextRules::compare(answer, r[C答案].toString()) == 0;
        setGridColour(k, right ? Right : Wrong);
    }
    pos = RowCount - 1;
    updatePosition();
    finish(s);
    Services::prompter().inform(this, resultMessage(s), resultTitle());
    if (!VdqLocal::SetExamState(QString()))
        Services::prompter().inform(this, QStringLiteral("保存交卷状态时出现错误，下次打开时本次考试仍将继续！"));
    ShowQuestion();
}

// ---- Grid, leave button and clock ----

void FrmKaoShi::dcButton1_Click(int index)
{
    if (index >= 1 && index <= 120) {
        if (position() >= 1 && index <= RowCount) {
            pos = index - 1;
            updatePosition();
            ShowQuestion();
        }
        FocusNextButton();
        return;
    }
    if (index != 121)
        return;
    if (dcButton1[121]->text() == QStringLiteral("退出")) {
        close();
        return;
    }
    PromptRequest r;
    r.text = QStringLiteral("请确认，是否要封卷，有时间再测试？");
    r.title = QStringLiteral("封卷");
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = PromptAnswer::Yes;
    if (Services::prompter().prompt(this, r) == PromptAnswer::Yes)
        close();
    else
        FocusNextButton();
}

void FrmKaoShi::MyTimer_Timer()
{
    if (!examMode())
        return;
    if (++TickCount < 60)
        return;
    TickCount = 0;
    ++UserRec.已用分钟;
    VdqLocal::SaveUsedMinutes(UserRec.已用分钟); // a minute not stored is written with the next one
    setClockLabels();
    if (UserRec.已用分钟 >= UserRec.考试分钟) {
        HandIn();
        MyTimer->stop();
        Services::prompter().inform(this, QStringLiteral("考试时间已用完，已完成强制交卷！"));
    }
}

// ---- Pictures and focus ----

void FrmKaoShi::CreateFlashControl(int which)
{
    if (which >= 1 && ShockwaveFlash1) {
        delete ShockwaveFlash1;
        ShockwaveFlash1 = nullptr;
    }
    if (!ShockwaveFlash1)
        ShockwaveFlash1 = makePictureHost(this, 1, 580 + QuestionTop, [this] { ShockwaveFlash1_GotFocus(); });
}

void FrmKaoShi::ExtractTuFile(const QString &faBiaoHao, const QString &fileName, int /*which*/)
{
    loadPicture(this, ShockwaveFlash1, faBiaoHao, fileName, 1);
}

void FrmKaoShi::ShowTuNormal()
{
    const GeShiPos &g = geo.geoPic1;
    placeHost(ShockwaveFlash1, QRect(g.Left, g.Top - ExamShift + QuestionTop, g.Width, g.Height),
              PicturePanel::tipInLayout());
    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    FocusNextButton();
}

void FrmKaoShi::ShowTuFull()
{
    placeHost(ShockwaveFlash1, PicturePanel::fullArea(), QString());
    showZoomButtons(dcButTuDa, dcButTu00);
    ZoomLevel = 0;
    dcButTuDa->setText(PicturePanel::captionNotZoomed());
    FocusNextButton();
}

void FrmKaoShi::ZoomTu()
{
    placeHost(ShockwaveFlash1, PicturePanel::zoomedRect(ZoomLevel), PicturePanel::tipZoomed());
    showZoomButtons(dcButTuDa, dcButTu00);
    FocusNextButton();
}

void FrmKaoShi::ShockwaveFlash1_GotFocus()
{
    ShowTuFull();
    unsetCursor();
}

void FrmKaoShi::dcButTuDa_Click()
{
    const PicturePanel::ZoomStep step = PicturePanel::nextZoom(ZoomLevel);
    ZoomLevel = step.level;
    dcButTuDa->setText(step.caption);
    ZoomTu();
    unsetCursor();
}

void FrmKaoShi::dcButTu00_Click()
{
    ShowTuNormal();
    unsetCursor();
}

void FrmKaoShi::RestoreTuAndFocus()
{
    if (!ShockwaveFlash1->isHidden())
        ShowTuNormal();
    FocusNextButton();
}

void FrmKaoShi::FocusNextButton()
{
    focusNext(cmdNext, Com提示);
}

// ---- Keys and window events ----

void FrmKaoShi::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (RowCount >= 1) // the inert window of an empty set has nowhere to go
        WindowKeys::navigate(this, key, shift);
}

bool FrmKaoShi::eventFilter(QObject *watched, QEvent *event)
{
    if (const QKeyEvent *k = WindowKeys::firstStop(this, watched, event))
        Form_KeyDown(k->key(), k->modifiers());
    return QDialog::eventFilter(watched, event);
}

void FrmKaoShi::keyPressEvent(QKeyEvent *event)
{
    // No default and no cancel button: Enter presses nothing and Esc does not leave the exam.
    if (!WindowKeys::swallowEnter(event, true))
        QDialog::keyPressEvent(event);
}

void FrmKaoShi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmKaoShi::closeEvent(QCloseEvent *event)
{
    // Form_Unload: nothing is saved or asked; an exam in progress stays as sealing leaves it.
    unsetCursor();
    QDialog::closeEvent(event);
}

void FrmKaoShi::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    RestoreTuAndFocus();
}

void FrmKaoShi::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, true);
}
