#include "FrmKsKaoShi.h"
#include "ExamRoomDb.h"
#include "FrmKsKaoShiShared.h"
#include "core/CentralDb.h"
#include "core/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "study/Judge.h"
#include "study/MockExamRules.h"
#include "study/PicturePanel.h"
#include "study/QuestionView.h"
#include "widgets/ClickLabel.h"
#include "widgets/PictureHost.h"
#include "widgets/Prompter.h"
#include "widgets/RichTextBox.h"
#include "widgets/Services.h"
#include "widgets/Twips.h"
#include "widgets/WindowKeys.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace VdqMain;
using namespace FrmKsKaoShiShared;
using namespace MockExamRules;
using namespace QuestionView;
using WindowPlacement::placeTw;

namespace {
// The exam room's own palette for the legend's colours: its "answered" is lighter than the mock exam's.
QColor paletteColour(int index)
{
    static const QColor palette[6] = {QColor(72, 155, 255), QColor(255, 192, 255), QColor(0, 0, 255),
                                      QColor(0, 255, 0),    QColor(255, 0, 0),     QColor(128, 128, 128)};
    return index >= 0 && index < 6 ? palette[index] : palette[0];
}

constexpr int FormWidth = 15270, FormHeight = 11025;
constexpr int BottomRow = 10590;

QString exitCaption()
{
    return QStringLiteral("退出");
}

// Equal as the server compares: a missing value equals nothing.
bool sameAnswer(const QVariant &answer, const QVariant &right)
{
    return !DbValue::isNull(answer) && !answer.isNull() && !right.isNull() &&
           TextRules::compare(answer.toString(), right.toString()) == 0;
}
} // namespace

FrmKsKaoShi::FrmKsKaoShi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKsKaoShi"));
    setCursor(Qt::BusyCursor); // Form_Initialize
    buildControls();
    qApp->installEventFilter(this);
    Form_Load();
}

FrmKsKaoShi::~FrmKsKaoShi()
{
    qApp->removeEventFilter(this);
}

bool FrmKsKaoShi::examOpen() const
{
    return dcBut提交->isEnabled();
}

QVariant FrmKsKaoShi::column(const QString &name) const
{
    for (int c = 0; c < ColumnCount; ++c)
        if (name == QString::fromUtf8(ColumnNames[c]))
            return position() >= 1 ? rows[pos][c] : QVariant();
    return QVariant();
}

QString FrmKsKaoShi::text(int col) const
{
    return position() >= 1 ? DbValue::text(rows[pos][col]) : QString();
}

// ---- Controls ----

void FrmKsKaoShi::buildControls()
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
            connect(l, &ClickLabel::clicked, this, &FrmKsKaoShi::RestoreTuAndFocus);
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

    auto *labFen = label(QStringLiteral("LabFen"), QStringLiteral("分钟："), true);
    labTime1 = label(QStringLiteral("labTime1"), QString(), true);
    labTime2 = label(QStringLiteral("labTime2"), QString(), true);
    auto *slash = label(QStringLiteral("LabXieXian"), QStringLiteral("/"), true);
    for (QLabel *l : {static_cast<QLabel *>(labFen), static_cast<QLabel *>(labTime1), static_cast<QLabel *>(labTime2),
                      static_cast<QLabel *>(slash)}) {
        l->setToolTip(QStringLiteral("还剩余分钟数/测试总分钟数"));
        l->setFont(small);
    }
    labTime1->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    labTime1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(labFen, 13700, 780, 700, 330);
    placeTw(labTime1, 14350, 780, 380, 330);
    placeTw(slash, 14760, 780, 120, 330);
    placeTw(labTime2, 14890, 780, 380, 330);

    const QMap<int, QString> captions = {{3, QStringLiteral("位置:")},
                                         {4, QStringLiteral("阶段:")},
                                         {5, QStringLiteral("类别:")},
                                         {6, QStringLiteral("性质:")},
                                         {7, QStringLiteral("难度:")}};
    for (int i = 0; i <= 22; ++i) {
        auto *l = label(QStringLiteral("lblLabels(%1)").arg(i), captions.value(i), false);
        connect(l, &ClickLabel::clicked, this, [this, i] { lblLabels_Click(i); });
        lblLabels.insert(i, l);
        if (i != 3 && i != 4 && i != 5 && i != 6 && i != 7 && i != 11 && i != 14 && i != 18 && i != 22)
            l->hide();
    }
    for (int i = 3; i <= 7; ++i) {
        placeQ(lblLabels[i], 820 + (i - 3) * 1500, 0, 1450, 280);
        lblLabels[i]->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    }
    auto *benTi = label(QStringLiteral("Label本题"), QStringLiteral("该题："), true);
    auto *fen = label(QStringLiteral("Label分数"), QStringLiteral("分"), true);
    placeQ(benTi, 8000, 0, 650, 280);
    lblLabels[22]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[22]->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    placeQ(lblLabels[22], 8600, 0, 500, 280);
    placeQ(fen, 9150, 0, 300, 280);
    auto *ts1 = label(QStringLiteral("LabelTs1"), QStringLiteral("图例:"), true);
    ts1->setFont(small);
    placeQ(ts1, 9700, 0, 500, 280);
    const char *samples[] = {"6", "16", "26", "36", "46", "106"};
    for (int i = 0; i < 6; ++i) {
        auto *b = button(QStringLiteral("dcButColor(%1)").arg(i), QString::fromUtf8(samples[i]), QString());
        b->setStyleSheet(gridButtonStyle(paletteColour(i)));
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = small;
        f.setPointSize(7);
        b->setFont(f);
        placeQ(b, 10230 + i * 840, 20, 260, 240);
        dcButColor[i] = b;
        auto *t = label(QStringLiteral("LabTuLi(%1)").arg(i), legendText(i), false);
        t->setFont(small);
        placeQ(t, 10510 + i * 840, 0, 560, 280);
    }

    auto *wenHao = label(QStringLiteral("LabWenHao"), QStringLiteral("?"), true);
    wenHao->setToolTip(QStringLiteral("提问？"));
    QFont big = font();
    big.setPointSize(22);
    big.setBold(true);
    wenHao->setFont(big);
    wenHao->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    placeQ(wenHao, 120, 320, 650, 650);

    for (int i = 1; i <= 6; ++i) {
        auto *r = RichTextBox_[i] = makeTextBox(this, i);
        r->setToolTip(QString()); // the exam window's boxes carry no tool tip
        if (i >= 2)
            connect(r, &RichTextBox::clicked, this, [this, i] { optionClicked(i - 2); });
        else
            connect(r, &RichTextBox::clicked, this, &FrmKsKaoShi::RestoreTuAndFocus);
    }
    for (int i = 0; i < 5; ++i) {
        Lab[i] = makeOptionLetter(this, i, letterFont);
        connect(Lab[i], &ClickLabel::clicked, this, [this, i] { optionClicked(i); });
        LabOk[i] = new ClickLabel(rightMark(), this);
        styleMark(LabOk[i], i, letterFont);
        connect(LabOk[i], &ClickLabel::clicked, this, [this, i] { markClicked(i); });
    }

    TextHuiDa = makeAnswerBox(this);
    ButHuiDa = button(QStringLiteral("ButHuiDa"), QStringLiteral(" 回  答 "), QStringLiteral("提交答案"));
    ButHuiDa->resize(twipsToPx(1500), twipsToPx(450));
    ButHuiDa->hide();
    connect(ButHuiDa, &QPushButton::clicked, this, &FrmKsKaoShi::ButHuiDa_Click);
    Com提示 = button(QStringLiteral("Com提示"), QString(), QString());
    Com提示->hide();
    setFeedbackColour(Judge::correctColour());
    connect(Com提示, &QPushButton::clicked, this, &FrmKsKaoShi::Com提示_Click);

    auto *labelHuiDa = label(QStringLiteral("LabelHuiDa"), QStringLiteral("回答："), true);
    for (QLabel *l : {static_cast<QLabel *>(labelHuiDa), static_cast<QLabel *>(lblLabels[14])})
        l->setToolTip(QStringLiteral("考生回答的内容"));
    placeQ(labelHuiDa, 12060, 8200, 700, 330);
    placeQ(lblLabels[14], 12760, 8200, 2450, 330);
    lblLabels[14]->setStyleSheet(QStringLiteral("color: #1f4e8c; font-weight: bold;"));
    LabMyDaAn = label(QStringLiteral("LabMyDaAn"), QStringLiteral("答案："), true);
    placeQ(LabMyDaAn, 12060, 8560, 700, 330);
    LabMyDaAn->hide();
    placeQ(lblLabels[18], 12760, 8560, 2450, 330);
    lblLabels[18]->setStyleSheet(QStringLiteral("color: #d01010; font-weight: bold;"));
    lblLabels[18]->hide();

    makeCodeFields(this, txtFields);

    cmdFirst = button(QStringLiteral("cmdFirst"), QStringLiteral("第一题"), QString());
    cmdPrevious = button(QStringLiteral("cmdPrevious"), QStringLiteral("上一题"), QString());
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("下一题"), QStringLiteral("下一题 PageDown"));
    cmdLast = button(QStringLiteral("cmdLast"), QStringLiteral("最末题"), QString());
    cmdNext->setDefault(true);
    placeTw(cmdFirst, 120, BottomRow, 900, 400);
    placeTw(cmdPrevious, 1080, BottomRow, 1000, 400);
    placeTw(cmdNext, 2140, BottomRow, 1000, 400);
    placeTw(cmdLast, 3200, BottomRow, 900, 400);
    lblLabels[11]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[11]->setStyleSheet(QStringLiteral("color: #8b1a1a; font-weight: bold;"));
    placeTw(lblLabels[11], 4150, BottomRow, 550, 400);
    CmdBiaoJi =
        button(QStringLiteral("CmdBiaoJi"), QStringLiteral("临时标记"), QStringLiteral("给本题做标记，以便下次再检查"));
    placeTw(CmdBiaoJi, 4800, BottomRow, 1100, 400);
    for (int i : {9, 10, 0})
        lblLabels[i]->setFont(small);
    placeTw(lblLabels[9], 6000, BottomRow - 20, 2900, 220);
    placeTw(lblLabels[10], 6000, BottomRow + 210, 2900, 220);
    placeTw(lblLabels[0], 8950, BottomRow - 20, 1500, 220);
    dcButton成绩 = button(QStringLiteral("dcButton成绩"), QStringLiteral("查看考试成绩"), QString());
    placeTw(dcButton成绩, 10500, BottomRow, 1450, 400);
    dcButton成绩->hide();
    dcBut提交 = button(QStringLiteral("dcBut提交"), QStringLiteral("提交 试卷"), QString());
    dcBut提交->setStyleSheet(gridButtonStyle(QColor(255, 128, 128), true));
    placeTw(dcBut提交, 12050, BottomRow, 1400, 400);
    connect(cmdFirst, &QPushButton::clicked, this, &FrmKsKaoShi::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &FrmKsKaoShi::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &FrmKsKaoShi::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmKsKaoShi::cmdLast_Click);
    connect(CmdBiaoJi, &QPushButton::clicked, this, &FrmKsKaoShi::CmdBiaoJi_Click);
    connect(dcButton成绩, &QPushButton::clicked, this, &FrmKsKaoShi::dcButton成绩_Click);
    connect(dcBut提交, &QPushButton::clicked, this, &FrmKsKaoShi::dcBut提交_Click);

    dcButTuDa =
        button(QStringLiteral("dcButTuDa"), PicturePanel::captionNotZoomed(), QStringLiteral("逐级循环 -- 放大图片"));
    dcButTu00 =
        button(QStringLiteral("dcButTu00"), QStringLiteral("原图"), QStringLiteral("Esc键 -- 恢复图片默认大小"));
    placeTw(dcButTuDa, 13800, 90, 660, 420);
    placeTw(dcButTu00, 14520, 90, 660, 420);
    dcButTuDa->hide();
    dcButTu00->hide();
    connect(dcButTuDa, &QPushButton::clicked, this, &FrmKsKaoShi::dcButTuDa_Click);
    connect(dcButTu00, &QPushButton::clicked, this, &FrmKsKaoShi::dcButTu00_Click);

    MyTimer = new QTimer(this);
    MyTimer->setObjectName(QStringLiteral("MyTimer"));
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &FrmKsKaoShi::MyTimer_Timer);
}

void FrmKsKaoShi::buildGrid()
{
    makeGrid(this, dcButton1, QStringLiteral("封卷 再考"), [this](int k) { dcButton1_Click(k); });
    for (int k = 1; k <= 120; ++k)
        setGridColour(k, Unanswered);
}

void FrmKsKaoShi::setGridColour(int k, int c)
{
    if (k < 1 || k > 120)
        return;
    colours[k] = c;
    colourGridButton(dcButton1[k], c, paletteColour(c));
}

void FrmKsKaoShi::setLeaveCaption(bool exit)
{
    dcButton1[121]->setText(exit ? exitCaption() : QStringLiteral("封卷 再考"));
}

// ---- Opening ----

void FrmKsKaoShi::ClearAnsweredFlags()
{
    AnsweredFlags.fill(0);
}

bool FrmKsKaoShi::readSet()
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT * FROM \"KsKaoTi\"(?, ?)"), {ExamRoom::Session.token, ExamRec.总题数}, &ok);
    if (!ok)
        return false;
    QVector<QVector<QVariant>> fresh;
    while (q.next()) {
        QVector<QVariant> r(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            r[c] = q.value(c);
        fresh << r;
    }
    rows = fresh;
    ++reads;
    ClearAnsweredFlags();
    return true;
}

void FrmKsKaoShi::Form_Load()
{
    setCursor(Qt::BusyCursor);
    setWindowFlag(Qt::WindowStaysOnTopHint); // SetTopMost
    TimerTicks = 0;
    ClearAnsweredFlags();
    CreateFlashControl(0);

    const bool finished = ExamRec.考毕否 || ExamRec.已用分钟 >= ExamRec.考试分钟;
    dcBut提交->setEnabled(!finished);
    CmdBiaoJi->setEnabled(!finished);
    dcButton成绩->setVisible(finished);
    setLeaveCaption(finished);
    setWindowTitle(programTitle() + QStringLiteral(" -- 考生：") + ExamRec.考试人 + QStringLiteral(" == ") +
                   ExamRec.姓名);

    if (!ExamRec.找到否) {
        dcBut提交->setEnabled(false);
        setLeaveCaption(true);
        for (QWidget *w : {cmdPrevious, cmdFirst, cmdNext, cmdLast, CmdBiaoJi, ButHuiDa})
            w->setEnabled(false);
        unsetCursor();
        return;
    }
    if (!readSet()) {
        unsetCursor();
        Services::prompter().inform(this, YcErrMsg);
        MyTimer->start();
        return;
    }
    if (QuestionCount() < 1) {
        unsetCursor();
        Services::prompter().inform(
            this, QStringLiteral("此考生的远程【考题库】中无相关试题，请通知管理员，重新设置考生数据！"));
        noQuestions();
        return;
    }
    for (int k = QuestionCount() + 1; k <= 120; ++k) {
        dcButton1[k]->setEnabled(false);
        setGridColour(k, NoQuestion);
    }
    const bool open = examOpen();
    for (int k = 1; k <= std::min(QuestionCount(), 120); ++k) {
        const QVector<QVariant> &r = rows[k - 1];
        if (open) {
            if (TextRules::greaterThanBlank(DbValue::text(r[C考试回答])))
                setGridColour(k, Answered);
            if (TextRules::greaterThanBlank(DbValue::text(r[C标记人])))
                setGridColour(k, Marked);
        } else {
            // An empty answer or an empty key counts as unequal here.
            const bool right = !DbValue::text(r[C考试回答]).isEmpty() && !DbValue::text(r[C答案]).isEmpty() &&
                               sameAnswer(r[C考试回答], r[C答案]);
            setGridColour(k, right ? Right : Wrong);
        }
    }
    pos = 0;
    setClockLabels();
    ShowQuestion();
    MyTimer->start();
    unsetCursor();
}

void FrmKsKaoShi::noQuestions()
{
    for (int k = 1; k <= 120; ++k) {
        dcButton1[k]->setEnabled(false);
        setGridColour(k, NoQuestion);
    }
    dcBut提交->setEnabled(false);
    setLeaveCaption(true);
    for (QWidget *w : {cmdPrevious, cmdFirst, cmdNext, cmdLast, CmdBiaoJi, ButHuiDa})
        w->setEnabled(false);
    MyTimer->stop();
}

void FrmKsKaoShi::setClockLabels()
{
    labTime1->setText(QString::number(qint64(ExamRec.考试分钟) - ExamRec.已用分钟));
    labTime2->setText(QString::number(ExamRec.考试分钟));
}

// ---- Grid and navigation ----

void FrmKsKaoShi::dcButton1_Click(int index)
{
    if (index == 121) {
        if (dcButton1[121]->text() == exitCaption()) {
            close();
            return;
        }
        PromptRequest r;
        r.text = QStringLiteral("请确认，是否要封卷，有时间再来考试？");
        r.title = QStringLiteral("封卷");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        if (Services::prompter().prompt(this, r) == PromptAnswer::Yes) {
            ++ExamRec.已用分钟;
            VdqSqlKu::CunYiYongFenZhong(ExamRec.考试人, ExamRec.考类, ExamRec.已用分钟, true);
            unsetCursor();
            close();
            return;
        }
        unsetCursor();
        RestoreTuAndFocus();
        return;
    }
    if (index >= 1 && index <= 120 && index <= QuestionCount()) {
        setCursor(Qt::BusyCursor);
        if (AnsweredFlags[index] >= 1) {
            GoToQuestion(index);
        } else {
            pos = index - 1;
            ShowQuestion();
        }
        unsetCursor();
        RestoreTuAndFocus();
    }
}

int FrmKsKaoShi::GoToQuestion(int p)
{
    setCursor(Qt::BusyCursor);
    if (p < 1 || p > QuestionCount())
        return -1;
    if (p <= 120 && AnsweredFlags[p] > 0) {
        if (!readSet()) {
            unsetCursor();
            Services::prompter().inform(this, YcErrMsg);
            return -2;
        }
        if (p > QuestionCount()) {
            unsetCursor();
            return -1;
        }
        pos = p - 1;
        ShowQuestion();
        return p;
    }
    ShowQuestion();
    return 0;
}

void FrmKsKaoShi::beep()
{
    ++beeps;
    QApplication::beep();
}

void FrmKsKaoShi::cmdFirst_Click()
{
    setCursor(Qt::BusyCursor);
    pos = QuestionCount() > 0 ? 0 : -1;
    GoToQuestion(1);
    unsetCursor();
}

void FrmKsKaoShi::cmdLast_Click()
{
    setCursor(Qt::BusyCursor);
    pos = QuestionCount() - 1;
    GoToQuestion(QuestionCount());
    unsetCursor();
}

void FrmKsKaoShi::cmdNext_Click()
{
    setCursor(Qt::BusyCursor);
    if (pos < QuestionCount())
        ++pos;
    if (pos >= QuestionCount() && QuestionCount() >= 1) {
        beep();
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        pos = 0;
    }
    GoToQuestion(position());
    unsetCursor();
}

void FrmKsKaoShi::cmdPrevious_Click()
{
    setCursor(Qt::BusyCursor);
    if (pos >= 0)
        --pos;
    if (pos < 0 && QuestionCount() >= 1) {
        beep();
        pos = 0;
    }
    GoToQuestion(position());
    unsetCursor();
}

void FrmKsKaoShi::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (QuestionCount() >= 1)
        WindowKeys::navigate(this, key, shift);
}

// ---- Timer, sealing and hand-in ----

void FrmKsKaoShi::MyTimer_Timer()
{
    if (!examOpen() || inMinuteStep || handingIn)
        return;
    if (++TimerTicks < 60)
        return;
    TimerTicks = 0;
    ++ExamRec.已用分钟;
    // Message boxes of this step run their own event loop: the timer must not start another step meanwhile.
    inMinuteStep = true;
    setCursor(Qt::BusyCursor);
    if (VdqSqlKu::CunYiYongFenZhong(ExamRec.考试人, ExamRec.考类, ExamRec.已用分钟)) {
        setClockLabels();
        if (ExamRec.已用分钟 >= ExamRec.考试分钟) {
            HandIn();
            Services::prompter().inform(this, QStringLiteral("考试时间已用完，已完成强制交卷！"));
        }
    }
    unsetCursor();
    inMinuteStep = false;
}

void FrmKsKaoShi::dcBut提交_Click()
{
    PromptRequest r;
    r.text = QStringLiteral("请确认是否【提交所有答案】，完成本次远程考试？");
    r.title = QStringLiteral("真的要交卷吗？");
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = PromptAnswer::Yes;
    // The time limit may have handed in while the question was open.
    if (Services::prompter().prompt(this, r) == PromptAnswer::Yes && examOpen())
        HandIn();
    FocusNextButton();
}

void FrmKsKaoShi::HandIn()
{
    const int p0 = position();
    if (p0 <= 0 || handingIn)
        return;
    handingIn = true;
    const struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{handingIn};
    setCursor(Qt::BusyCursor);
    // The keys reach the window only once the server holds the exam as finished: hand in first, then read the
    // set again and judge it. The server keeps its own percentage; this one is the window's record.
    const bool handedIn = VdqSqlKu::JieShuKaoShi(ExamRec.考试人, ExamRec.考类, ExamRec.百分分);
    if (handedIn && readSet()) {
        float total = 0, score = 0;
        for (int i = 1; i <= QuestionCount(); ++i) {
            const QVector<QVariant> &r = rows[i - 1];
            // A question no longer in the bank has no points: it adds nothing and counts as wrong.
            const float points = MockExamRules::points(r[C得分数]);
            total += points;
            const bool answered = TextRules::greaterThanBlank(DbValue::text(r[C考试回答]));
            const bool right = answered && sameAnswer(r[C考试回答], r[C答案]);
            if (right)
                score += points;
            setGridColour(i, right ? Right : Wrong);
        }
        ExamRec.百分分 = ExamRoom::percent(score, total);
    }
    const QString report = VdqSqlKu::PingFenKaoSheng(ExamRec.考试人, ExamRec.考类);
    if (!TextRules::greaterThanBlank(report)) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("网络出错误了！"));
        dcButton成绩->hide();
        pos = p0 - 1;
        ShowQuestion();
        return;
    }
    unsetCursor();
    Services::prompter().inform(this, report);
    CmdBiaoJi->setEnabled(false);
    dcBut提交->setEnabled(false);
    setLeaveCaption(true);
    dcButton成绩->show();
    if (p0 <= 120)
        AnsweredFlags[p0] = 1;
    GoToQuestion(p0);
    unsetCursor();
}

void FrmKsKaoShi::Form_Activate()
{
    const QScreen *s = screen();
    if (s && s->geometry().height() * TwipsPerPixel <= 11520)
        move(x(), twipsToPx(-60));
}

// ---- Window events ----

bool FrmKsKaoShi::eventFilter(QObject *watched, QEvent *event)
{
    if (const QKeyEvent *k = WindowKeys::firstStop(this, watched, event))
        Form_KeyDown(k->key(), k->modifiers());
    return QDialog::eventFilter(watched, event);
}

void FrmKsKaoShi::keyPressEvent(QKeyEvent *event)
{
    // Esc is the zoom reset button's key while it shows; it never leaves the exam.
    if (event->key() == Qt::Key_Escape) {
        if (!dcButTu00->isHidden())
            dcButTu00_Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmKsKaoShi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmKsKaoShi::closeEvent(QCloseEvent *event)
{
    MyTimer->stop();
    unsetCursor();
    QDialog::closeEvent(event);
}

void FrmKsKaoShi::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    RestoreTuAndFocus();
}
