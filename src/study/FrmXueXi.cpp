/*
 * A study window that shows the questions of the study statement one at a time, judges each answer
 * as soon as it is given and counts it in the question's row. Form_Load reads the ordered keys
 * (发表号) once, and loadRow fetches each question's columns on first use into the rows cache by
 * position. Every move goes through navigate, which changes pos, refreshes the position labels and
 * calls ShowCurrentQuestion. ShowCurrentQuestion lays the controls out from VdqGeShi's layout and
 * keeps a copy of it in geo, which ButHuiDa_Click and RestorePic read later. Keys reach
 * Form_KeyDown through an application-wide event filter.
 */
#include "FrmXueXi.h"
#include "Judge.h"
#include "PicturePanel.h"
#include "QuestionView.h"
#include "StudyQuery.h"
#include "core/TextRules.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>

using namespace VdqMain;
using namespace QuestionView;
using WindowPlacement::moveTw;
using WindowPlacement::placeTw;

namespace {
// Columns of the study statement (StudyQuery::StudyColumns), by position.
// clang-format off
enum Col {
    // loadRow copies columns 0..ColumnCount-1 by position, so this order must match
    // StudyQuery::StudyColumns or every value shifts. C位置..C难度 must stay consecutive:
    // ShowCurrentQuestion reads C位置 + i - 3 for i = 3..7, which gives C位置, C阶段, C类别, C性质, C难度.
    C用户号, C表情号, C信誉度, C位置, C阶段, C类别, C性质, C难度, C排序, C发表号, C试卷号, C问题, C选A, C选B, C选C,
    C选D, C选E, C图片, C答案, C解答, C图片2, C虚拟金, C答对数, C答题数, C得分数, ColumnCount
};
// clang-format on

// The labels bound to a column, by their index in lblLabels.
const QMap<int, int> BoundLabels = {{0, C用户号},  {1, C表情号},  {2, C信誉度},  {8, C排序},    {9, C发表号},
                                    {10, C试卷号}, {12, C答对数}, {13, C答题数}, {14, C得分数}, {17, C图片},
                                    {18, C答案},   {20, C图片2},  {21, C虚拟金}};

// The client area of the window, in twips.
constexpr int FormWidth = 15270;
// Used only by setFixedSize in buildControls; every placement below is in twips inside this area.
constexpr int FormHeight = 11025;
} // namespace

FrmXueXi::FrmXueXi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmXueXi"));
    setWindowTitle(QStringLiteral("学习栏目"));
    setCursor(Qt::BusyCursor);
    buildControls();
    // The filter is installed on the whole application so the window sees keys before its controls
    // do; the destructor removes it again.
    qApp->installEventFilter(this);
    WindowSurface::onClick(this, [this] { FocusNextButton(); }); // Form_Click
    // Runs before the window is shown; a failure has already been reported to the user, and the
    // result is kept for loaded().
    loadedOk = Form_Load();
}

FrmXueXi::~FrmXueXi()
{
    qApp->removeEventFilter(this);
}

void FrmXueXi::buildControls()
{
    setFixedSize(twipsToPx(FormWidth), twipsToPx(FormHeight));
    QFont small = font();
    small.setPointSize(9);

    auto label = [this](const QString &name, const QString &caption) {
        ClickLabel *l = makeLabel(this, name, caption);
        connect(l, &ClickLabel::clicked, this, &FrmXueXi::FocusNextButton);
        return l;
    };
    auto button = [this](const QString &name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        return b;
    };

    // The question mark, the score and its labels.
    auto *wenHao = label(QStringLiteral("LabWenHao"), QStringLiteral("？"));
    styleQuestionMark(wenHao);
    placeTw(wenHao, 120, 620, 650, 650);

    // lblLabels: bound to the row, or showing the names of the codes and the position.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 20, 21}) {
        auto *l = label(QStringLiteral("lblLabels(%1)").arg(i), codeCaption(i));
        lblLabels.insert(i, l);
    }
    // Bound to columns that are only read by code (pictures, order, virtual money) and never
    // displayed.
    for (int i : {1, 2, 8, 17, 20, 21})
        lblLabels[i]->hide();
    // 0, 9 and 10 are shown again per question when showsIdentifiers() allows it; 18, the stored
    // answer, appears only after answering.
    for (int i : {0, 9, 10, 18})
        lblLabels[i]->hide();
    // Five class captions in one row, 1750 twips apart: i = 3 starts at 120 and i = 7 at 120 + 4 *
    // 1750 = 7120. ShowCurrentQuestion fills them with the class names.
    for (int i = 3; i <= 7; ++i) {
        placeTw(lblLabels[i], 120 + (i - 3) * 1750, 80, 1700, 300);
        lblLabels[i]->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    }
    placeTw(label(QStringLiteral("Label本题"), QStringLiteral("本题：")), 9000, 80, 700, 300);
    lblLabels[14]->setToolTip(QStringLiteral("此题的分数"));
    lblLabels[14]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(lblLabels[14], 9650, 80, 550, 300);
    placeTw(label(QStringLiteral("Label分数"), QStringLiteral("分")), 10250, 80, 300, 300);
    for (int i : {12, 13}) {
        lblLabels[i]->setToolTip(QStringLiteral("答对数/总答题数"));
        lblLabels[i]->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    }
    lblLabels[12]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTw(lblLabels[12], 10800, 80, 700, 300);
    placeTw(label(QStringLiteral("LabXieXian"), QStringLiteral("/")), 11560, 80, 150, 300);
    placeTw(lblLabels[13], 11760, 80, 700, 300);
    // The identifiers of the question, for the privileged users.
    for (int i : {9, 10, 0})
        lblLabels[i]->setFont(small);
    placeTw(lblLabels[9], 120, 360, 3300, 240);
    placeTw(lblLabels[10], 3500, 360, 3300, 240);
    placeTw(lblLabels[0], 6900, 360, 2200, 240);

    // Question, options and worked answer.
    for (int i = 1; i <= 7; ++i) {
        // Box 1 is the question, 2..6 are options A..E and 7 is the worked answer. A click on box
        // i marks option i - 2, so box 2 marks A; the question and the answer only move the focus.
        auto *r = RichTextBox_[i] = makeTextBox(this, i);
        if (i >= 2 && i <= 6)
            connect(r, &RichTextBox::clicked, this, [this, i] { markOption(i - 2); });
        else
            connect(r, &RichTextBox::clicked, this, &FrmXueXi::FocusNextButton);
    }
    for (int i = 0; i < 5; ++i) {
        Lab[i] = makeOptionLetter(this, i);
        connect(Lab[i], &ClickLabel::clicked, this, [this, i] { markOption(i); });
        // The mark lets the clicks through to its letter.
        LabOk[i] = new QLabel(rightMark(), this);
        styleMark(LabOk[i], i);
        LabOk[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Answering.
    TextHuiDa = makeAnswerBox(this);
    ButHuiDa = button(QStringLiteral("ButHuiDa"), QStringLiteral(" 回  答 "), QStringLiteral("提交答案"));
    ButHuiDa->resize(twipsToPx(1500), twipsToPx(450));
    ButHuiDa->hide();
    connect(ButHuiDa, &QPushButton::clicked, this, &FrmXueXi::ButHuiDa_Click);
    Com提示 = button(QStringLiteral("Com提示"), QString(), QString());
    Com提示->resize(twipsToPx(4080), twipsToPx(780));
    Com提示->hide();
    // Sets the starting colour of the feedback button before any answer has been judged.
    setFeedbackColour(Judge::correctColour());
    connect(Com提示, &QPushButton::clicked, this, &FrmXueXi::Com提示_Click);
    LabMyDaAn = label(QStringLiteral("LabMyDaAn"), QStringLiteral("答案:"));
    LabMyDaAn->resize(twipsToPx(1200), twipsToPx(360));
    LabMyDaAn->hide();
    lblLabels[18]->resize(twipsToPx(3100), twipsToPx(360));
    lblLabels[18]->setStyleSheet(QStringLiteral("color: #d01010; font-weight: bold;"));

    makeCodeFields(this, txtFields);

    // Navigation.
    cmdFirst = button(QStringLiteral("cmdFirst"), QStringLiteral("第一题"), QString());
    cmdPrevious = button(QStringLiteral("cmdPrevious"), QStringLiteral("上一题 PageUp"), QString());
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("下一题 PageDown"), QString());
    cmdLast = button(QStringLiteral("cmdLast"), QStringLiteral("最末题"), QString());
    placeTw(cmdFirst, 120, 10380, 1200, 480);
    placeTw(cmdPrevious, 1400, 10380, 1750, 480);
    placeTw(cmdNext, 3230, 10380, 1750, 480);
    placeTw(cmdLast, 5060, 10380, 1200, 480);
    lblLabels[11]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[11]->setStyleSheet(QStringLiteral("color: #8b1a1a; font-weight: bold;"));
    placeTw(lblLabels[11], 6350, 10380, 700, 480);
    placeTw(label(QStringLiteral("Label总"), QStringLiteral("总：")), 7150, 10380, 450, 480);
    LabJiLu = label(QStringLiteral("LabJiLu"), QString());
    LabJiLu->setToolTip(QStringLiteral("总题数"));
    placeTw(LabJiLu, 7600, 10380, 800, 480);
    TextJiLu = new QLineEdit(this);
    TextJiLu->setObjectName(QStringLiteral("TextJiLu"));
    TextJiLu->setToolTip(QStringLiteral("当前位置"));
    placeTw(TextJiLu, 8450, 10410, 900, 420);
    cmdRefresh = button(QStringLiteral("cmdRefresh"), QStringLiteral("Go(&G)"), QStringLiteral("跳转到"));
    placeTw(cmdRefresh, 9400, 10380, 1000, 480);
    dcButEdit = button(QStringLiteral("dcButEdit"), QStringLiteral("修改此题 "), QString());
    placeTw(dcButEdit, 10700, 10380, 1500, 480);
    dcButEdit->hide();
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("关闭(&C)"), QStringLiteral("Esc 关闭窗体"));
    placeTw(cmdClose, 13900, 10380, 1250, 480);
    connect(cmdFirst, &QPushButton::clicked, this, &FrmXueXi::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &FrmXueXi::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &FrmXueXi::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmXueXi::cmdLast_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmXueXi::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmXueXi::cmdClose_Click);
    connect(dcButEdit, &QPushButton::clicked, this, &FrmXueXi::dcButEdit_Click);

    // Zoom buttons: over an enlarged picture.
    makeZoomButtons(this, dcButTuDa, dcButTu00);
    placeTw(dcButTuDa, 12600, 9700, 1150, 480);
    placeTw(dcButTu00, 13900, 9700, 1150, 480);
    connect(dcButTuDa, &QPushButton::clicked, this, &FrmXueXi::dcButTuDa_Click);
    connect(dcButTu00, &QPushButton::clicked, this, &FrmXueXi::dcButTu00_Click);
}

bool FrmXueXi::Form_Load()
{
    setCursor(Qt::BusyCursor);
    // With 0, only missing hosts are created, so the first call builds both picture hosts.
    CreateFlashHosts(0);
    setWindowTitle(XueXiBiaoTi);
    db = std::make_unique<LocalDb>();
    bool ok = db->ok();
    QString why = db->errorText();
    if (ok) {
        const BoundQuery q = StudyQuery::KeyQueryOf(XueXiSql);
        // Fetches only the keys, in the statement's order; the columns of each question are read
        // later by loadRow.
        QSqlQuery rs = db->run(q.sql, q.values, &ok);
        if (ok) {
            while (rs.next())
                keys << rs.value(0).toString();
        } else {
            why = db->errorText();
        }
    }
    // An empty set counts as a failure, so a loaded window always has at least one key and pos 0
    // is valid.
    if (ok && keys.isEmpty()) {
        ok = false;
        why = QStringLiteral("没有可学习的试题。");
    }
    if (ok)
        ok = loadRow(0, &why);
    if (!ok) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("打开学习记录时出现错误：") + why);
        return false;
    }
    LabJiLu->setText(QString::number(keys.size()));
    pos = 0;
    updatePosition();
    ShowCurrentQuestion();
    unsetCursor();
    return true;
}

QString FrmXueXi::currentId() const
{
    // pos can be -1 or keys.size() during a navigation step, so out-of-range positions give an
    // empty id.
    return pos >= 0 && pos < keys.size() ? keys[pos] : QString();
}

bool FrmXueXi::loadRow(int index, QString *why)
{
    // A cached row is returned without a query; rows is never cleared, so revisiting a question
    // shows the values first read, not its current counters.
    if (rows.contains(index))
        return true;
    if (index < 0 || index >= keys.size()) {
        *why = QStringLiteral("当前记录不存在。");
        return false;
    }
    bool ok = false;
    QSqlQuery q = db->run(QStringLiteral("select ") + StudyQuery::StudyColumns() +
                              QStringLiteral(" from \"总题库\" where \"发表号\" = ?"),
                          {keys[index]}, &ok);
    if (!ok) {
        *why = db->errorText();
        return false;
    }
    // The key was listed at opening but its row is gone now; the message names the missing 发表号.
    if (!q.next()) {
        *why = QStringLiteral("试题 [%1] 已不在数据库中。").arg(keys[index]);
        return false;
    }
    QVector<QVariant> row(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        row[c] = q.value(c);
    rows.insert(index, row);
    return true;
}

QVariant FrmXueXi::column(int col) const
{
    const auto it = rows.constFind(pos);
    // Gives a null QVariant while the current position has no cached row, so the bound labels show
    // empty text.
    return it == rows.constEnd() ? QVariant() : it->at(col);
}

int FrmXueXi::currentNature() const
{
    return natureOf(txtFields[6]->text());
}

QString FrmXueXi::columnText(int col) const
{
    return DbValue::text(column(col));
}

void FrmXueXi::updatePosition()
{
    // The labels are 1-based; pos 0 shows "1".
    const QString p = QString::number(pos + 1);
    lblLabels[11]->setText(p);
    TextJiLu->setText(p);
}

bool FrmXueXi::ShowCurrentQuestion()
{
    setCursor(Qt::BusyCursor);
    // On failure nothing has been hidden yet, so the previous question stays on screen and error
    // holds the reason for navigate to show.
    if (!loadRow(pos, &error)) {
        unsetCursor();
        return false;
    }
    // Deletes and rebuilds both hosts, so no picture from the previous question remains.
    CreateFlashHosts(2);

    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    // Every question-specific control is hidden first; the steps below show only what the new
    // layout allows.
    hideQuestion(RichTextBox_, Lab, LabOk, {TextHuiDa, ButHuiDa, LabMyDaAn, lblLabels[18], Com提示});

    // The bound controls follow the row.
    for (auto it = BoundLabels.begin(); it != BoundLabels.end(); ++it)
        lblLabels[it.key()]->setText(columnText(it.value()));
    const QVariant score = column(C得分数);
    // One decimal: a score of 3 shows "3.0" and 2.5 shows "2.5"; a null score leaves the label
    // empty.
    lblLabels[14]->setText(DbValue::isNull(score) ? QString() : QString::number(score.toDouble(), 'f', 1));
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->setText(columnText(C位置 + i - 3));

    // Index 0 is a placeholder so that texts[i] lines up with the 1-based RichTextBox_ array.
    const int texts[8] = {0, C问题, C选A, C选B, C选C, C选D, C选E, C解答};
    for (int i = 1; i <= 7; ++i)
        RichTextBox_[i]->setTextRtf(columnText(texts[i]));

    const int nature = currentNature();
    const QString pic1 = lblLabels[17]->text();
    const QString pic2 = lblLabels[20]->text();
    const bool hasPic = TextRules::greaterThanBlank(pic1) || TextRules::greaterThanBlank(pic2);
    // Whether any picture name is non-blank is passed in so that the layout can reserve room for
    // pictures.
    VdqGeShi::SetTiXingGeShi(nature, hasPic);
    // A copy is kept because GeShiRec is shared, and later handlers of this question need the
    // layout that was used here.
    geo = VdqGeShi::GeShiRec;

    // Turns the codes in txtFields 3..7 into names: field 3 goes to className(1, …) and field 7 to
    // className(5, …).
    for (int i = 3; i <= 7; ++i)
        lblLabels[i]->setText(className(i - 2, txtFields[i]->text()));

    const QString id = columnText(C发表号);
    // Picture 1 is loaded only when its name passes greaterThanTwoBlanks and the layout shows it;
    // otherwise its host stays hidden and below the other controls.
    if (TextRules::greaterThanTwoBlanks(pic1) && geo.geoPic1.Visible) {
        LoadPicFromDb(id, PicturePanel::tempFileName(TempTu01, pic1), 1);
        const GeShiPos &g = geo.geoPic1;
        placeHost(ShockwaveFlash1, QRect(g.Left, g.Top, g.Width, g.Height), PicturePanel::tipInLayout());
        ShockwaveFlash1->show();
    } else {
        ShockwaveFlash1->hide();
        ShockwaveFlash1->lower();
    }
    // Picture 2 is loaded and placed now, but it belongs to the answer, so ButHuiDa_Click is what
    // reveals it.
    if (TextRules::greaterThanTwoBlanks(pic2) && geo.geoPic2.Visible) {
        LoadPicFromDb(id, PicturePanel::tempFileName(TempTu02, pic2), 2);
        const GeShiPos &g = geo.geoPic2;
        ShockwaveFlash2->setGeometryTwips(g.Left, g.Top, g.Width, g.Height);
        ShockwaveFlash2->setToolTip(PicturePanel::tipInLayout());
    }
    // Picture 2 belongs to the answer.
    ShockwaveFlash2->hide();
    ShockwaveFlash2->lower();

    for (int i = 1; i <= 6; ++i) {
        const GeShiPos &g = geo.geoRtb[i];
        placeTw(RichTextBox_[i], g.Left, g.Top, g.Width, g.Height);
        RichTextBox_[i]->setVisible(g.Visible);
    }
    // The worked answer box is placed but left hidden; ButHuiDa_Click decides whether it appears.
    const GeShiPos &g7 = geo.geoRtb[7];
    placeTw(RichTextBox_[7], g7.Left, g7.Top, g7.Width, g7.Height);

    placeOptions(geo, Lab, LabOk, 0);

    TextHuiDa->clear();
    moveTw(TextHuiDa, geo.geoHuiDaLeft, geo.geoHuiDaTop);
    TextHuiDa->setVisible(geo.geoHuiDaOn);
    moveTw(ButHuiDa, geo.geoButHuiDaLeft, geo.geoButHuiDaTop);
    ButHuiDa->setVisible(geo.geoButHuiDaOn);
    moveTw(LabMyDaAn, geo.geoMyDaAnLeft, geo.geoMyDaAnTop);
    moveTw(lblLabels[18], geo.geoDaAnLeft, geo.geoDaAnTop);
    placeTw(Com提示, geo.geoTiShiLeft, geo.geoTiShiTop, geo.geoTiShiWidth, 780);

    // Runs after the layout's visibility flags, so options without text are hidden even where the
    // layout would show them.
    hideEmptyOptions(nature, Lab, RichTextBox_);

    dcButEdit->setVisible(editButtonAllowed());
    for (int i : {0, 9, 10})
        lblLabels[i]->setVisible(showsIdentifiers());

    unsetCursor();
    FocusNextButton();
    return true;
}

bool FrmXueXi::editButtonAllowed() const
{
    if (!openQuestionEditor)
        return false;
    // Allowed when the question's user number (label 0) is the current user's or the user's 信誉度 is
    // at least 1, and only when an editor has been registered.
    return lblLabels[0]->text() == UserRec.用户号 || UserRec.信誉度 >= 1;
}

void FrmXueXi::beep()
{
    // Counted so that beepCount() can report how often the ends of the list were hit.
    ++beeps;
    QApplication::beep();
}

void FrmXueXi::navigate(const std::function<void()> &move, bool focusAfter)
{
    // updatePosition runs before the question is loaded, so after a failed load the labels already
    // show the new position while the previous question stays on screen.
    move();
    updatePosition();
    if (!ShowCurrentQuestion()) {
        Services::prompter().inform(this, error);
        return;
    }
    if (focusAfter)
        FocusNextButton();
}

void FrmXueXi::cmdFirst_Click()
{
    navigate([this] { pos = 0; });
}

void FrmXueXi::cmdLast_Click()
{
    // Form_Load guarantees at least one key, so this is never -1 after a successful opening.
    navigate([this] { pos = int(keys.size()) - 1; });
}

void FrmXueXi::cmdNext_Click()
{
    navigate(
        [this] {
            // Moving past the last question wraps around: with 5 keys, pos 4 becomes 5, which
            // triggers the beep and the message and then becomes 0.
            const int n = int(keys.size());
            if (pos < n)
                ++pos;
            if (pos >= n && n > 0) {
                beep();
                Services::prompter().inform(this, QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
                pos = 0;
            }
        },
        true);
}

void FrmXueXi::cmdPrevious_Click()
{
    // Unlike Next, Previous does not wrap: from pos 0 it goes to -1 and is put back to 0 with a
    // beep, but no message.
    navigate([this] {
        if (pos >= 0)
            --pos;
        if (pos < 0 && keys.size() >= 1) {
            beep();
            pos = 0;
        }
    });
}

void FrmXueXi::Com提示_Click()
{
    // After an answer has been judged, a click on the feedback moves on to the next question.
    cmdNext_Click();
}

void FrmXueXi::cmdClose_Click()
{
    close();
}

void FrmXueXi::cmdRefresh_Click()
{
    // The total is read back from the count label; with 120 questions, typing 500 jumps to 120,
    // and anything below 1 jumps to 1.
    const qint64 total = TextRules::roundHalfEven(TextRules::val(LabJiLu->text()));
    const QString s = TextRules::trim(TextJiLu->text());
    // An empty entry restores the current position instead of moving.
    if (TextRules::atMostBlank(s)) {
        TextJiLu->setText(lblLabels[11]->text());
        return;
    }
    qint64 n = TextRules::roundHalfEven(TextRules::val(s));
    if (n < 1)
        n = 1;
    if (n > total)
        n = total;
    TextJiLu->setText(QString::number(n));
    navigate([this, n] { pos = int(n) - 1; });
}

void FrmXueXi::dcButEdit_Click()
{
    // Checks the right again at click time; a user with 信誉度 0 who does not own the question only
    // makes the button disappear.
    if (UserRec.信誉度 == 0 && lblLabels[0]->text() != UserRec.用户号) {
        dcButEdit->hide();
        return;
    }
    // Passes the 发表号 through CanFaBiaoHao and closes; the caller checks editRequested() and opens
    // the editor.
    CanFaBiaoHao = lblLabels[9]->text();
    editWanted = true;
    close();
}

// ---- Marking and judging ----

void FrmXueXi::markOption(int option)
{
    // Marks can be toggled only while the feedback button is hidden, that is, before the question
    // has been judged; after judging, a click only moves the focus.
    if (Com提示->isHidden()) {
        LabOk[option]->setVisible(LabOk[option]->isHidden());
        AutoSubmitIfComplete();
    }
    FocusNextButton();
}

void FrmXueXi::AutoSubmitIfComplete()
{
    // Judge decides from the question's nature and the number of marks set whether the answer is
    // complete enough to be submitted without pressing the button.
    if (Judge::autoSubmits(currentNature(), marksCount(LabOk)))
        ButHuiDa_Click();
}

void FrmXueXi::ButHuiDa_Click()
{
    // Answering reveals picture 2 when it was loaded for this question and the layout shows it.
    if (TextRules::greaterThanTwoBlanks(lblLabels[20]->text()) && geo.geoPic2.Visible) {
        ShockwaveFlash2->show();
        ShockwaveFlash2->raise();
    } else {
        ShockwaveFlash2->hide();
        ShockwaveFlash2->lower();
    }
    TextHuiDa->hide();
    ButHuiDa->hide();
    LabMyDaAn->setVisible(geo.geoMyDaAnOn);
    lblLabels[18]->setVisible(geo.geoDaAnOn);
    Com提示->setVisible(geo.geoTiShiOn);
    // The worked answer is shown only when its text is more than TextRules::atMostBackspace allows
    // and the layout shows the box.
    if (!TextRules::atMostBackspace(RichTextBox_[7]->text()) && geo.geoRtb[7].Visible) {
        RichTextBox_[7]->show();
        RichTextBox_[7]->raise();
    } else {
        RichTextBox_[7]->hide();
        RichTextBox_[7]->lower();
    }

    const int nature = currentNature();
    const QString stored = lblLabels[18]->text();
    // The answer box was hidden above, but its text is still read here; the verdict sets each
    // mark, the feedback text and its colour.
    const Judge::Verdict v = Judge::judgeStudy(nature, marksShown(LabOk), TextHuiDa->text(), stored);
    for (int i = 0; i < 5; ++i) {
        switch (v.marks[i]) {
        case Judge::MarkShown::None: LabOk[i]->hide(); break;
        case Judge::MarkShown::Right:
            LabOk[i]->setText(rightMark());
            LabOk[i]->show();
            break;
        case Judge::MarkShown::Wrong:
            LabOk[i]->setText(wrongMark());
            LabOk[i]->show();
            break;
        }
    }
    Com提示->setText(v.feedback);
    setFeedbackColour(v.colour);
    // A counter that cannot be written leaves the feedback as it is.
    VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库"), lblLabels[9]->text(), v.correct);
    unsetCursor();
    FocusNextButton();
}

void FrmXueXi::setFeedbackColour(const QColor &c)
{
    feedback = c;
    Com提示->setStyleSheet(feedbackStyle(c));
}

// ---- Pictures ----

void FrmXueXi::CreateFlashHosts(int which)
{
    // With which >= 1, both hosts are deleted and rebuilt, whatever the value; with 0, only
    // missing ones are created. Host 1 is given 880 and host 2 is given 5160.
    PictureHost **hosts[2] = {&ShockwaveFlash1, &ShockwaveFlash2};
    for (int i = 0; i < 2; ++i) {
        PictureHost *&h = *hosts[i];
        if (which >= 1 && h) {
            delete h;
            h = nullptr;
        }
        const int n = i + 1;
        if (!h)
            h = makePictureHost(this, n, n == 1 ? 880 : 5160, [this, n] { pictureClicked(n); });
    }
}

void FrmXueXi::LoadPicFromDb(const QString &faBiaoHao, const QString &fileName, int which)
{
    // Any value other than 2 goes to host 1.
    loadPicture(this, host(which == 2 ? 2 : 1), faBiaoHao, fileName, which);
}

void FrmXueXi::pictureClicked(int which)
{
    // A click on a picture always starts at zoom level 0.
    ZoomLevel = 0;
    dcButTuDa->setText(PicturePanel::captionNotZoomed());
    EnlargePic(which);
    unsetCursor();
}

void FrmXueXi::EnlargePic(int which)
{
    // The host fills the full area without a tip; the zoom buttons are then raised above it.
    placeHost(host(which), PicturePanel::fullArea(), QString());
    for (QPushButton *b : {dcButTuDa, dcButTu00}) {
        b->show();
        b->setFocus();
        b->raise();
    }
    ZoomLevel = 0;
    dcButTuDa->setText(PicturePanel::captionNotZoomed());
    FocusNextButton();
}

void FrmXueXi::dcButTuDa_Click()
{
    // The next zoom step is applied to whichever host is currently enlarged; host 1 is checked
    // first.
    const PicturePanel::ZoomStep step = PicturePanel::nextZoom(ZoomLevel);
    ZoomLevel = step.level;
    dcButTuDa->setText(step.caption);
    if (PicturePanel::isEnlarged(!ShockwaveFlash1->isHidden(), ShockwaveFlash1->heightTwips()))
        ZoomPic(1);
    else if (PicturePanel::isEnlarged(!ShockwaveFlash2->isHidden(), ShockwaveFlash2->heightTwips()))
        ZoomPic(2);
    unsetCursor();
}

void FrmXueXi::ZoomPic(int which)
{
    placeHost(host(which), PicturePanel::zoomedRect(ZoomLevel), PicturePanel::tipZoomed());
    for (QPushButton *b : {dcButTuDa, dcButTu00}) {
        b->show();
        b->setFocus();
        b->raise();
    }
    FocusNextButton();
}

void FrmXueXi::dcButTu00_Click()
{
    // Restores each visible host to its place in the layout.
    if (!ShockwaveFlash1->isHidden())
        RestorePic(1);
    if (!ShockwaveFlash2->isHidden())
        RestorePic(2);
    unsetCursor();
}

void FrmXueXi::RestorePic(int which)
{
    const GeShiPos &g = which == 2 ? geo.geoPic2 : geo.geoPic1;
    placeHost(host(which), QRect(g.Left, g.Top, g.Width, g.Height), PicturePanel::tipInLayout());
    // Keeps the worked answer above a restored picture when it is showing.
    if (!RichTextBox_[7]->isHidden())
        RichTextBox_[7]->raise();
    FocusNextButton();
    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    FocusNextButton();
}

void FrmXueXi::FocusNextButton()
{
    focusNext(cmdNext, Com提示);
    // Also while the window is not active (a message box has just closed), when no focus event comes.
    enterFrame.place();
}

// ---- Keys and window events ----

bool FrmXueXi::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // A key used by WindowKeys::navigate still reports false, so it is not marked as used up.
    if (WindowKeys::navigate(this, key, shift))
        return false;
    switch (key) {
    // F12 steps the zoom the same way as the zoom button.
    case Qt::Key_F12: dcButTuDa_Click(); break;
    case Qt::Key_Escape:
        // The restore button's promise: Esc puts an enlarged picture back before it closes the window.
        if (!dcButTu00->isHidden()) {
            dcButTu00_Click();
            return true;
        }
        break;
    default: break;
    }
    return false;
}

bool FrmXueXi::eventFilter(QObject *watched, QEvent *event)
{
    // Every event goes past enterFrame; key presses reach Form_KeyDown through
    // WindowKeys::handleOnce.
    const auto keyDown = [this](const QKeyEvent &k) { return Form_KeyDown(k.key(), k.modifiers()); };
    enterFrame.watch(watched, event);
    return WindowKeys::handleOnce(this, watched, event, keyDown) || QDialog::eventFilter(watched, event);
}

void FrmXueXi::keyPressEvent(QKeyEvent *event)
{
    // The window has no default button: Enter in the answer box or the jump box does nothing, rather than
    // pressing whichever navigation button last had the focus (a focused button takes Enter itself).
    if (!WindowKeys::swallowEnter(event))
        QDialog::keyPressEvent(event);
}

void FrmXueXi::showEvent(QShowEvent *event)
{
    enterFrame.place(); // plain buttons, before the dialog looks for a default of its own
    QDialog::showEvent(event);
    // Fitting to a small screen is repeated each time the window is shown.
    Form_Activate();
}

void FrmXueXi::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, true);
}
