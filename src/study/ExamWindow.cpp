/*
 * Shows a loaded question set one question at a time, both for an exam in progress and for the
 * review after it. A grid of 120 buttons jumps to any question, and button 121 seals the exam or
 * leaves. Exam mode is not stored anywhere: it is read from whether the hand-in button is enabled,
 * and greyWholeGrid ends it by disabling that button. `pos` is the zero-based row in `rows`, while
 * moveTo takes one-based positions. ShowQuestion rebinds the row, replaces the picture host and
 * lays out the controls from the VdqGeShi layout. A one-second timer calls minutePassed every 60
 * ticks, and keys from the whole application reach the window through eventFilter.
 */
#include "ExamWindow.h"
#include "Judge.h"
#include "MockExamRules.h"
#include "PicturePanel.h"
#include "QuestionView.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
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
#include <QTimer>

using namespace MockExamRules;
using namespace QuestionView;
using WindowPlacement::moveTw;
using WindowPlacement::placeTw;

namespace {
// The client area of the window, in twips, and the row of buttons at its bottom.
constexpr int FormWidth = 15270;
constexpr int FormHeight = 11025;
constexpr int BottomRow = 10590;

// In the question area, whose origin is the layout table's.
void placeQ(QWidget *w, int left, int top, int width, int height)
{
    // The question area's tops are relative to ExamWindow::QuestionTop: a control placed at top 0
    // lands at QuestionTop in window twips.
    placeTw(w, left, top + ExamWindow::QuestionTop, width, height);
}
void placeQ(QWidget *w, const QRect &r)
{
    placeQ(w, r.x(), r.y(), r.width(), r.height());
}
void moveQ(QWidget *w, int left, int top)
{
    moveTw(w, left, top + ExamWindow::QuestionTop);
}

QString exitCaption()
{
    // The same text sets and tests the leave button's caption, so dcButton1_Click can tell "leave"
    // from "seal" by comparing captions.
    return QStringLiteral("退出");
}
} // namespace

ExamWindow::ExamWindow(const Design &d, QWidget *parent) : QDialog(parent), design(d)
{
    // The busy cursor stays until ShowQuestion or a click handler clears it.
    setCursor(Qt::BusyCursor); // Form_Initialize
    buildControls();
    // The controls must exist before the Enter frame is made, since it may take cmdNext as the
    // default button (design.nextIsDefault); otherwise it gets no default.
    enterFrame = WindowKeys::EnterFrame(this, design.nextIsDefault ? cmdNext : nullptr);
    enterFrame.place();
    // Installed on the whole application, so key events reach eventFilter whichever widget has the
    // focus; the destructor removes it again.
    qApp->installEventFilter(this);
    WindowSurface::onClick(this, [this] { RestoreTuAndFocus(); }); // Form_Click
}

ExamWindow::~ExamWindow()
{
    qApp->removeEventFilter(this);
}

bool ExamWindow::examMode() const
{
    // Exam mode is the hand-in button's enabled state; anything that disables that button ends
    // answering, marking and the clock.
    return dcBut提交->isEnabled();
}

bool ExamWindow::clockRunning() const
{
    return MyTimer->isActive();
}

// ---- Controls ----

QPushButton *ExamWindow::makeButton(const QString &name, const QString &caption, const QString &tip)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Enter on a focused button clicks it, and the default frame goes with the focus (enterFrame).
    return b;
}

void ExamWindow::buildControls()
{
    // The form's twip sizes are converted once; every control below is placed in twips as well.
    setFixedSize(twipsToPx(FormWidth), twipsToPx(FormHeight));
    QFont small = font();
    small.setPointSize(9);

    // With `restores`, a click on the label brings an enlarged picture back to normal and returns
    // the focus to the next button.
    auto label = [this](const QString &name, const QString &caption, bool restores) {
        ClickLabel *l = makeLabel(this, name, caption);
        if (restores)
            connect(l, &ClickLabel::clicked, this, &ExamWindow::RestoreTuAndFocus);
        return l;
    };

    // Buttons 1 to 120 are questions and button 121 is the leave button; every click arrives at
    // dcButton1_Click with its index.
    makeGrid(this, dcButton1, QStringLiteral("封卷 再考"), [this](int k) { dcButton1_Click(k); });
    // Every slot starts as unanswered; colourGridAtLoad later greys the slots beyond the set.
    for (int k = 1; k <= 120; ++k)
        setGridColour(k, Unanswered);

    // The clock, below the leave button.
    const QString clockTip = QStringLiteral("还剩余分钟数/测试总分钟数");
    auto *labFen = label(QStringLiteral("LabFen"), design.clockCaption, true);
    labTime1 = label(QStringLiteral("labTime1"), QString(), true);
    labTime2 = label(QStringLiteral("labTime2"), QString(), true);
    auto *slash = label(QStringLiteral("LabXieXian"), QStringLiteral("/"), true);
    for (QLabel *l : {static_cast<QLabel *>(labFen), labTime1, labTime2, static_cast<QLabel *>(slash)}) {
        l->setToolTip(clockTip);
        l->setFont(small);
    }
    // Without design.clockCaptionTip only the caption loses the tip; the time labels keep it.
    if (!design.clockCaptionTip)
        labFen->setToolTip(QString());
    labTime1->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    labTime1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QRect &fenPlace = design.clockCaptionPlace;
    placeTw(labFen, fenPlace.x(), fenPlace.y(), fenPlace.width(), fenPlace.height());
    placeTw(labTime1, 14350, 780, 380, 330);
    placeTw(slash, 14760, 780, 120, 330);
    placeTw(labTime2, 14890, 780, 380, 330);

    // The row under the grid: the names of the five codes, the points, the legend.
    for (int i : design.labels) {
        auto *l = label(QStringLiteral("lblLabels(%1)").arg(i), codeCaption(i), false);
        connect(l, &ClickLabel::clicked, this, [this, i] { lblLabels_Click(i); });
        lblLabels.insert(i, l);
        // Only the five code names (3 to 7), the position (11), the saved answer (14) and the
        // score label start visible. The others are still made, because ShowQuestion reads values
        // from them, such as the picture names in 17 and 20.
        const bool shown = (i >= 3 && i <= 7) || i == 11 || i == 14 || i == design.scoreLabel;
        l->setVisible(shown);
    }
    for (int i = 3; i <= 7; ++i) {
        // The five code names sit 1500 twips apart: for example, label 5 is placed at 820 + 2 ×
        // 1500 = 3820.
        placeQ(lblLabels[i], 820 + (i - 3) * 1500, 0, 1450, 280);
        lblLabels[i]->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    }
    auto *benTi = label(QStringLiteral("Label本题"), QStringLiteral("该题："), true);
    auto *fen = label(QStringLiteral("Label分数"), QStringLiteral("分"), true);
    // The score label is one of design.labels made in the loop above, so it must be listed there.
    QLabel *score = lblLabels[design.scoreLabel];
    for (QLabel *l : {static_cast<QLabel *>(benTi), score, static_cast<QLabel *>(fen)})
        l->setToolTip(design.scoreTip);
    placeQ(benTi, design.scoreLeft, 0, 650, 280);
    score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    score->setStyleSheet(QStringLiteral("color: #8b1a1a;"));
    placeQ(score, design.scoreLeft + 600, 0, 500, 280);
    placeQ(fen, design.scoreLeft + 1150, 0, 300, 280);
    auto *ts1 = label(QStringLiteral("LabelTs1"), QStringLiteral("图例:"), true);
    ts1->setFont(small);
    placeQ(ts1, design.legendLeft, 0, 500, 280);
    // The legend's sample numbers show only with design.legendSamples; each legend button takes
    // palette colour i.
    const char *samples[] = {"6", "16", "26", "36", "46", "106"};
    for (int i = 0; i < 6; ++i) {
        auto *b = makeButton(QStringLiteral("dcButColor(%1)").arg(i),
                             design.legendSamples ? QString::fromUtf8(samples[i]) : QString(), QString());
        b->setStyleSheet(gridButtonStyle(design.palette[i]));
        b->setFocusPolicy(Qt::NoFocus);
        if (design.legendSamples) {
            QFont f = small;
            f.setPointSize(7);
            b->setFont(f);
        }
        // Legend buttons step right by design.legendStep: button 2 is two steps from the first,
        // and its text follows it at design.legendTextOffset.
        placeQ(b, design.legendButton.translated(i * design.legendStep, 0));
        dcButColor[i] = b;
        auto *t = label(QStringLiteral("LabTuLi(%1)").arg(i), legendText(i), false);
        t->setFont(small);
        placeQ(t, design.legendButton.x() + design.legendTextOffset + i * design.legendStep, 0, 560, 280);
    }

    // The question mark beside the question text.
    auto *wenHao = label(QStringLiteral("LabWenHao"), QStringLiteral("?"), true);
    wenHao->setToolTip(QStringLiteral("提问？"));
    styleQuestionMark(wenHao);
    placeQ(wenHao, 120, 320, 650, 650);

    // Question and options.
    for (int i = 1; i <= 6; ++i) {
        // Box 1 holds the question and boxes 2 to 6 hold the options, so box i toggles option i −
        // 2; for example, box 4 toggles option 2.
        auto *r = RichTextBox_[i] = makeTextBox(this, i);
        if (!design.textTips)
            r->setToolTip(QString());
        if (i >= 2)
            connect(r, &RichTextBox::clicked, this, [this, i] { optionClicked(i - 2); });
        else
            connect(r, &RichTextBox::clicked, this, &ExamWindow::RestoreTuAndFocus);
    }
    for (int i = 0; i < 5; ++i) {
        Lab[i] = makeOptionLetter(this, i);
        connect(Lab[i], &ClickLabel::clicked, this, [this, i] { optionClicked(i); });
        // A click on a visible mark takes it away.
        LabOk[i] = new ClickLabel(rightMark(), this);
        styleMark(LabOk[i], i);
        connect(LabOk[i], &ClickLabel::clicked, this, [this, i] { markClicked(i); });
    }

    // Answering, the verdict and the two answers.
    TextHuiDa = makeAnswerBox(this);
    ButHuiDa = makeButton(QStringLiteral("ButHuiDa"), QStringLiteral(" 回  答 "), QStringLiteral("提交答案"));
    // The answer button is only sized here; ShowQuestion moves it to each question's layout
    // position.
    ButHuiDa->resize(twipsToPx(1500), twipsToPx(450));
    ButHuiDa->hide();
    connect(ButHuiDa, &QPushButton::clicked, this, &ExamWindow::ButHuiDa_Click);
    Com提示 = makeButton(QStringLiteral("Com提示"), QString(), QString());
    Com提示->hide();
    // The feedback colour starts as the "correct" colour until the review sets it for each
    // question.
    setFeedbackColour(Judge::correctColour());
    connect(Com提示, &QPushButton::clicked, this, &ExamWindow::Com提示_Click);

    auto *labelHuiDa = label(QStringLiteral("LabelHuiDa"), QStringLiteral("回答："), true);
    for (QLabel *l : {static_cast<QLabel *>(labelHuiDa), static_cast<QLabel *>(lblLabels[14])})
        l->setToolTip(QStringLiteral("考生回答的内容"));
    placeQ(labelHuiDa, 12060, design.answersTop, 700, 330);
    placeQ(lblLabels[14], 12760, design.answersTop, 2450, 330);
    lblLabels[14]->setStyleSheet(QStringLiteral("color: #1f4e8c; font-weight: bold;"));
    LabMyDaAn = label(QStringLiteral("LabMyDaAn"), QStringLiteral("答案："), true);
    LabMyDaAn->setToolTip(design.correctTip);
    placeQ(LabMyDaAn, 12060, design.answersTop + 360, 700, 330);
    LabMyDaAn->hide();
    // Label 18 holds the right answer and shows only in the review.
    placeQ(lblLabels[18], 12760, design.answersTop + 360, 2450, 330);
    lblLabels[18]->setStyleSheet(QStringLiteral("color: #d01010; font-weight: bold;"));
    lblLabels[18]->hide();

    makeCodeFields(this, txtFields);

    // The bottom row: navigation, the position, the mark button, the identifiers and the hand-in.
    cmdFirst = makeButton(QStringLiteral("cmdFirst"), QStringLiteral("第一题"), QString());
    cmdPrevious = makeButton(QStringLiteral("cmdPrevious"), design.previousCaption, QString());
    cmdNext = makeButton(QStringLiteral("cmdNext"), QStringLiteral("下一题"), QStringLiteral("下一题 PageDown"));
    cmdLast = makeButton(QStringLiteral("cmdLast"), QStringLiteral("最末题"), QString());
    int left = 120;
    // Places the bottom row from left to right, moving `left` on by the width plus the gap:
    // cmdFirst at 120 makes cmdPrevious start at 120 + 900 + 60 = 1080.
    auto next = [&left](QWidget *w, int width, int gap, int top = BottomRow, int height = 400) {
        placeTw(w, left, top, width, height);
        left += width + gap;
    };
    next(cmdFirst, 900, 60);
    next(cmdPrevious, design.previousWidth, 60);
    next(cmdNext, 1000, 60);
    next(cmdLast, 900, 50);
    lblLabels[11]->setToolTip(design.positionTip);
    lblLabels[11]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabels[11]->setStyleSheet(QStringLiteral("color: #8b1a1a; font-weight: bold;"));
    next(lblLabels[11], 550, 100);
    CmdBiaoJi =
        makeButton(QStringLiteral("CmdBiaoJi"), design.markCaption, QStringLiteral("给本题做标记，以便下次再检查"));
    next(CmdBiaoJi, 1100, 100);
    for (int i : {9, 10, 0})
        lblLabels[i]->setFont(small);
    lblLabels[9]->setToolTip(design.idTip);
    // Label 10 goes at the current `left` without moving it on, so labels 9 and 10 share one
    // column, one above the other.
    placeTw(lblLabels[10], left, BottomRow + 210, 2900, 220);
    next(lblLabels[9], 2900, 50, BottomRow - 20, 220);
    next(lblLabels[0], 1500, 0, BottomRow - 20, 220);
    dcBut提交 = makeButton(QStringLiteral("dcBut提交"), QStringLiteral("提交 试卷"), QString());
    // Without a valid design.handInColour the hand-in button keeps the default button look.
    if (design.handInColour.isValid())
        dcBut提交->setStyleSheet(gridButtonStyle(design.handInColour, true));
    placeTw(dcBut提交, design.handInLeft, BottomRow, 1400, 400);
    connect(cmdFirst, &QPushButton::clicked, this, &ExamWindow::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &ExamWindow::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &ExamWindow::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &ExamWindow::cmdLast_Click);
    connect(CmdBiaoJi, &QPushButton::clicked, this, &ExamWindow::CmdBiaoJi_Click);
    connect(dcBut提交, &QPushButton::clicked, this, &ExamWindow::dcBut提交_Click);

    // Zoom buttons: over an enlarged picture.
    makeZoomButtons(this, dcButTuDa, dcButTu00);
    const QRect &z = design.zoomPlace;
    for (QPushButton *b : {dcButTuDa, dcButTu00}) {
        // The restore button sits design.zoomStep to the right of the zoom button; both take
        // zoomPlace's size.
        placeTw(b, z.x() + (b == dcButTu00 ? design.zoomStep : 0), z.y(), z.width(), z.height());
    }
    connect(dcButTuDa, &QPushButton::clicked, this, &ExamWindow::dcButTuDa_Click);
    connect(dcButTu00, &QPushButton::clicked, this, &ExamWindow::dcButTu00_Click);

    MyTimer = new QTimer(this);
    MyTimer->setObjectName(QStringLiteral("MyTimer"));
    // Ticks every second; MyTimer_Timer turns 60 ticks into a minute.
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &ExamWindow::MyTimer_Timer);
}

void ExamWindow::setGridColour(int k, int c)
{
    // Indexes outside 1 to 120 are ignored, and the leave button (121) is never coloured here. A
    // colour outside 0 to 5 is stored as given but painted with palette colour 0.
    if (k < 1 || k > 120)
        return;
    colours[k] = c;
    colourGridButton(dcButton1[k], c, design.palette[c >= 0 && c < 6 ? c : 0]);
}

void ExamWindow::setLeaveCaption(bool exit)
{
    dcButton1[121]->setText(exit ? exitCaption() : QStringLiteral("封卷 再考"));
}

void ExamWindow::greyGridFrom(int first)
{
    // Greys and disables every slot from `first` to 120; a `first` above 120 changes nothing.
    for (int k = first; k <= 120; ++k) {
        dcButton1[k]->setEnabled(false);
        setGridColour(k, NoQuestion);
    }
}

void ExamWindow::colourGridAtLoad(int answerCol, int markerCol, int keyCol)
{
    // With 30 questions, slots 31 to 120 are greyed. Sets longer than 120 show only their first
    // 120 questions in the grid.
    greyGridFrom(count() + 1);
    const bool exam = examMode();
    for (int k = 1; k <= std::min(count(), 120); ++k) {
        const QVector<QVariant> &r = rows[k - 1];
        // In exam mode a question that is both answered and marked shows as marked, because the
        // marker colour is set second. In review each question shows right or wrong.
        if (exam) {
            if (TextRules::greaterThanBlank(DbValue::text(r[answerCol])))
                setGridColour(k, Answered);
            if (TextRules::greaterThanBlank(DbValue::text(r[markerCol])))
                setGridColour(k, Marked);
        } else {
            setGridColour(k, rightAtLoad(r[answerCol], r[keyCol]) ? Right : Wrong);
        }
    }
}

void ExamWindow::greyWholeGrid()
{
    // Ends the exam for this window: no grid slot answers a click, the leave button becomes "退出",
    // the hand-in button is disabled (so examMode turns false) and the clock stops.
    greyGridFrom(1);
    setLeaveCaption(true);
    dcBut提交->setEnabled(false);
    MyTimer->stop();
}

void ExamWindow::setClockLabels(qint64 minutes, qint64 used)
{
    // Shows the remaining and the total minutes: 90 minutes with 25 used shows "65" / "90".
    labTime1->setText(QString::number(minutes - used));
    labTime2->setText(QString::number(minutes));
}

// ---- The current row ----

QVariant ExamWindow::value(int col) const
{
    // Before any question is shown, every column reads as a null value.
    return position() >= 1 ? rows[pos][col] : QVariant();
}

QString ExamWindow::text(int col) const
{
    return DbValue::text(value(col));
}

int ExamWindow::currentNature() const
{
    // The question's nature is read from field 6 as bindRow filled it for the current row.
    return natureOf(txtFields[6]->text());
}

QString ExamWindow::answerShown() const
{
    // A typed-answer nature gives the normalised typed text, cut to 20 characters; any other
    // nature gives the letters of the marks that now show.
    return Judge::isTypedNature(currentNature()) ? Judge::typedAnswer(TextHuiDa->text()).left(20)
                                                 : Judge::markedLetters(marksShown(LabOk));
}

void ExamWindow::ShowQuestion()
{
    if (position() < 1)
        return;
    setCursor(Qt::BusyCursor);
    // The row must be bound first, because every label and field read below comes from it.
    bindRow();
    // Mode 2 makes a new picture host for every question, so nothing of the last picture stays.
    CreateFlashControl(2);
    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    hideQuestion(RichTextBox_, Lab, LabOk, {TextHuiDa, ButHuiDa, LabMyDaAn, lblLabels[18], Com提示});
    // The mark button's caption carries the question's position.
    CmdBiaoJi->setText(QStringLiteral("标记 ") + lblLabels[11]->text());

    const int nature = currentNature();
    const QString pic1 = lblLabels[17]->text();
    // Either picture slot (labels 17 and 20) makes the layout keep room for a picture, although
    // only picture 1 is shown.
    const bool hasPic = TextRules::greaterThanBlank(pic1) || TextRules::greaterThanBlank(lblLabels[20]->text());
    VdqGeShi::SetTiXingGeShi(nature, hasPic);
    // The window keeps its own copy of the layout for this question; ShowTuNormal and the answer
    // controls read it later.
    geo = VdqGeShi::GeShiRec;

    for (int i = 3; i <= 7; ++i)
        lblLabels[i]->setText(className(i - 2, txtFields[i]->text()));

    // Picture 1 only: these windows have no second host.
    ShockwaveFlash1->hide();
    if (showsPicture(pic1)) {
        // Picture 1 of the question named by label 9 is extracted into host slot 1 before the host
        // shows it.
        ExtractTuFile(lblLabels[9]->text(), pictureFile(pic1), 1);
        ShockwaveFlash1->show();
        ShowTuNormal();
    } else {
        ShockwaveFlash1->lower();
    }

    for (int i = 1; i <= 6; ++i) {
        const GeShiPos &g = geo.geoRtb[i];
        // Every layout top is lifted by Shift, the same offset the options, the picture and the
        // answer controls use.
        placeQ(RichTextBox_[i], g.Left, g.Top - Shift, g.Width, g.Height);
        RichTextBox_[i]->setVisible(g.Visible);
    }
    placeOptions(geo, Lab, LabOk, QuestionTop - Shift);

    TextHuiDa->clear();
    moveQ(TextHuiDa, geo.geoHuiDaLeft, geo.geoHuiDaTop);
    moveQ(ButHuiDa, geo.geoButHuiDaLeft, geo.geoButHuiDaTop);
    placeQ(Com提示, geo.geoTiShiLeft, design.feedbackTop, geo.geoTiShiWidth, design.feedbackHeight);

    // Runs after placement, so that options the nature leaves empty end up hidden whatever the
    // layout said.
    hideEmptyOptions(nature, Lab, RichTextBox_);

    const QString saved = lblLabels[14]->text();
    const QString right = lblLabels[18]->text();
    if (examMode()) {
        LabMyDaAn->hide();
        lblLabels[18]->hide();
        TextHuiDa->setVisible(geo.geoHuiDaOn);
        ButHuiDa->setVisible(geo.geoButHuiDaOn);
        Com提示->hide();
        CmdBiaoJi->show();
        cmdNext->show();
        // A question answered before shows the answer, without a verdict.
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
        // In review an exact match with the right answer (label 18) is praised; any other answer
        // shows the right one. Both texts end with the hint that a click goes on.
        if (TextRules::compare(saved, right) == 0) {
            Com提示->setText(QStringLiteral("OK - 你真棒！\r\n=>　下一题"));
            setFeedbackColour(Judge::correctColour());
        } else {
            Com提示->setText(QStringLiteral("答案为 [ ") + right + QStringLiteral(" ]\r\n=>　下一题"));
            setFeedbackColour(Judge::wrongColour());
        }
        // For choice questions, every right option gets the right mark, whether chosen or not; a
        // chosen option that is not right gets the wrong mark.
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

    showOwnControls();
    for (int i : {0, 9, 10})
        lblLabels[i]->setVisible(showsIdentifiers());

    unsetCursor();
    FocusNextButton();
}

void ExamWindow::setFeedbackColour(const QColor &c)
{
    feedback = c;
    Com提示->setStyleSheet(feedbackStyle(c));
}

// ---- Navigation ----

void ExamWindow::beep()
{
    // Each beep is counted in `beeps` as well as sounded.
    ++beeps;
    QApplication::beep();
}

void ExamWindow::moveTo(int p)
{
    // Takes a one-based position: moveTo(1) shows rows[0].
    pos = p - 1;
    ShowQuestion();
}

void ExamWindow::cmdFirst_Click()
{
    if (count() >= 1)
        moveTo(1);
}

void ExamWindow::cmdLast_Click()
{
    if (count() >= 1)
        moveTo(count());
}

void ExamWindow::cmdNext_Click()
{
    // Passing the last question wraps round: with 10 questions and pos 9, pos becomes 10, which
    // reaches the count, so the user is told and question 1 shows.
    if (pos < count())
        ++pos;
    if (pos >= count() && count() >= 1) {
        beep();
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("已经到达了数据库尾部！将自动跳转到第一题。"));
        pos = 0;
    }
    if (position() >= 1)
        moveTo(position());
}

void ExamWindow::cmdPrevious_Click()
{
    // Going back from the first question beeps and stays on the first; unlike cmdNext it does not
    // wrap.
    if (pos >= 0)
        --pos;
    if (pos < 0 && count() >= 1) {
        beep();
        pos = 0;
    }
    if (position() >= 1)
        moveTo(position());
}

void ExamWindow::Com提示_Click()
{
    // In review the feedback button reads "下一题", so a click on it goes on to the next question.
    cmdNext_Click();
}

// ---- Grid and leave button ----

void ExamWindow::dcButton1_Click(int index)
{
    if (index >= 1 && index <= 120) {
        // A slot past the end of the set moves nowhere, but still restores the picture and the
        // focus.
        if (index <= count()) {
            setCursor(Qt::BusyCursor);
            moveTo(index);
            unsetCursor();
        }
        RestoreTuAndFocus();
        return;
    }
    if (index != 121)
        return;
    // Once the leave button says "退出" it closes at once; before that it asks whether to seal the
    // exam.
    if (dcButton1[121]->text() == exitCaption()) {
        close();
        return;
    }
    PromptRequest r;
    r.text = design.sealQuestion;
    r.title = QStringLiteral("封卷");
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = PromptAnswer::Yes;
    if (Services::prompter().prompt(this, r) == PromptAnswer::Yes)
        seal();
    else
        RestoreTuAndFocus();
}

void ExamWindow::seal()
{
    // Sealing only closes; closeEvent stops the clock.
    close();
}

// ---- Answering and marking ----

void ExamWindow::optionClicked(int option)
{
    // The feedback button is hidden only while answering, so in review a click on an option
    // changes nothing. Each click toggles the option's mark and may submit the answer at once.
    if (Com提示->isHidden()) {
        LabOk[option]->setVisible(LabOk[option]->isHidden());
        CheckAutoSubmit();
    }
    RestoreTuAndFocus();
}

void ExamWindow::markClicked(int option)
{
    // A click on a mark can only take it away, and only while answering.
    if (Com提示->isHidden() && !LabOk[option]->isHidden())
        LabOk[option]->hide();
    RestoreTuAndFocus();
}

void ExamWindow::CheckAutoSubmit()
{
    setCursor(Qt::BusyCursor);
    // Judge decides from the nature and the number of marks whether the answer is complete enough
    // to submit without the button.
    if (Judge::autoSubmits(currentNature(), marksCount(LabOk)))
        ButHuiDa_Click();
    unsetCursor();
}

void ExamWindow::lblLabels_Click(int index)
{
    // A click on the saved answer in exam mode offers to answer again by showing the input
    // controls; the saved answer stays until a new answer replaces it.
    if (index == 14 && TextRules::greaterThanBlank(lblLabels[14]->text()) && examMode()) {
        const bool again =
            Services::prompter().ask(this, design.reanswerQuestion, QString(), PromptAnswer::Yes, PromptIcon::None);
        // The exam may have been handed in while the question was open.
        if (again && examMode()) {
            TextHuiDa->setVisible(geo.geoHuiDaOn);
            ButHuiDa->setVisible(geo.geoButHuiDaOn);
        }
    }
    RestoreTuAndFocus();
}

void ExamWindow::dcBut提交_Click()
{
    if (examMode()) {
        PromptRequest r;
        r.text = design.handInQuestion;
        r.title = QStringLiteral("真的要交卷吗？");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        // The clock may have handed in while the question was open.
        if (Services::prompter().prompt(this, r) == PromptAnswer::Yes && examMode())
            HandIn();
    }
    FocusNextButton();
}

// ---- Picture 1 and the focus ----

void ExamWindow::CreateFlashControl(int mode)
{
    // Any mode from 1 up replaces an existing host; mode 0 only makes one when there is none.
    // setParent(nullptr) takes the old host out of the window at once, while deleteLater lets the
    // current event finish.
    if (ShockwaveFlash1 && mode >= 1) {
        // The host may be the receiver of the event that brought us here: it goes once that event is done.
        ShockwaveFlash1->hide();
        ShockwaveFlash1->setParent(nullptr);
        ShockwaveFlash1->deleteLater();
        ShockwaveFlash1 = nullptr;
    }
    if (!ShockwaveFlash1)
        ShockwaveFlash1 = makePictureHost(this, 1, design.hostTop, [this] { ShockwaveFlash1_GotFocus(); });
}

void ExamWindow::ShowTuNormal()
{
    const GeShiPos &g = geo.geoPic1;
    // The host is placed in window twips, so the layout top gets Shift taken off and QuestionTop
    // added, as placeQ would.
    placeHost(ShockwaveFlash1, QRect(g.Left, g.Top - Shift + QuestionTop, g.Width, g.Height),
              PicturePanel::tipInLayout());
    hideZoomButtons(dcButTuDa, dcButTu00, ZoomLevel);
    FocusNextButton();
}

void ExamWindow::ShowTuFull()
{
    placeHost(ShockwaveFlash1, PicturePanel::fullArea(), QString());
    showZoomButtons(dcButTuDa, dcButTu00);
    // The full view always starts at zoom level 0, with the matching caption on the zoom button.
    ZoomLevel = 0;
    dcButTuDa->setText(PicturePanel::captionNotZoomed());
    FocusNextButton();
}

void ExamWindow::ZoomTu()
{
    placeHost(ShockwaveFlash1, PicturePanel::zoomedRect(ZoomLevel), PicturePanel::tipZoomed());
    showZoomButtons(dcButTuDa, dcButTu00);
    FocusNextButton();
}

void ExamWindow::ShockwaveFlash1_GotFocus()
{
    // The picture host taking the focus is what enlarges the picture.
    ShowTuFull();
    unsetCursor();
}

void ExamWindow::dcButTuDa_Click()
{
    // PicturePanel supplies both the next level and the caption that goes with it.
    const PicturePanel::ZoomStep step = PicturePanel::nextZoom(ZoomLevel);
    ZoomLevel = step.level;
    dcButTuDa->setText(step.caption);
    ZoomTu();
    unsetCursor();
}

void ExamWindow::dcButTu00_Click()
{
    ShowTuNormal();
    unsetCursor();
}

void ExamWindow::RestoreTuAndFocus()
{
    // The picture goes back to its layout place only when a host shows; the focus always returns.
    if (ShockwaveFlash1 && !ShockwaveFlash1->isHidden())
        ShowTuNormal();
    FocusNextButton();
}

void ExamWindow::FocusNextButton()
{
    // The focus goes to cmdNext while answering and to the feedback button in review, as focusNext
    // picks between the two.
    focusNext(cmdNext, Com提示);
    // Also while the window is not active (a message box has just closed), when no focus event comes.
    enterFrame.place();
}

// ---- Keys and window events ----

void ExamWindow::Form_KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // The key is handled only when the set has at least one question.
    if (count() >= 1) // an empty set has nowhere to go
        WindowKeys::navigate(this, key, shift);
}

bool ExamWindow::eventFilter(QObject *watched, QEvent *event)
{
    const auto keyDown = [this](const QKeyEvent &k) {
        Form_KeyDown(k.key(), k.modifiers());
        return false;
    };
    // The Enter frame sees every event of the application before any key handling, so it can
    // follow the focus.
    enterFrame.watch(watched, event);
    return WindowKeys::handleOnce(this, watched, event, keyDown) || QDialog::eventFilter(watched, event);
}

void ExamWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc is the restore button's key while it shows; it never leaves the exam. Enter presses the default button
    // where there is one.
    if (event->key() == Qt::Key_Escape) {
        // Esc is always consumed, so QDialog's default reject never closes the exam; it only
        // restores an enlarged picture.
        if (!dcButTu00->isHidden())
            dcButTu00_Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExamWindow::showEvent(QShowEvent *event)
{
    enterFrame.place(); // the buttons a window added are plain too before the dialog looks for a default of its own
    QDialog::showEvent(event);
    // Form_Activate runs after the dialog has shown.
    Form_Activate();
}

void ExamWindow::closeEvent(QCloseEvent *event)
{
    // Form_Unload: nothing is saved or asked; an exam still open stays as sealing leaves it.
    MyTimer->stop();
    unsetCursor();
    QDialog::closeEvent(event);
}

void ExamWindow::MyTimer_Timer()
{
    // Ticks count only in exam mode and while the clock is not held; because of the short-circuit,
    // a held clock does not advance `ticks`. The 60th tick passes one minute and starts the count
    // again.
    if (!examMode() || clockHeld() || ++ticks < 60)
        return;
    ticks = 0;
    minutePassed();
}
