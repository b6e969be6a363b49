/*
 * Loads the signed-in user's mock exam: up to 120 rows of their exam questions, each joined with
 * its entry in the main question bank. It then shows them through ExamWindow's grid, question area
 * and navigation. Answers and marks are written to the local database first and copied into the
 * in-memory rows only once the write succeeds, so the rows keep matching what is stored. Hand-in
 * scores the rows from memory, colours the grid right or wrong, clears the stored exam state and
 * switches to review. The clock's minutes are saved as they pass, and running out of time forces a
 * hand-in. The constructor runs Form_Load last, after the edit button exists.
 */
#include "FrmKaoShi.h"
#include "Judge.h"
#include "MockExam.h"
#include "MockExamRules.h"
#include "PicturePanel.h"
#include "QuestionView.h"
#include "core/TextRules.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowPlacement.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace VdqMain;
using namespace MockExamRules;
using namespace QuestionView;

namespace {
// Columns of the window's record set, in the order of its statement.
// clang-format off
enum Col {
    // The order must match the columns of recordSetSql one for one, since rows are filled by
    // index; ColumnCount (32) sizes each row. C位置 through C难度 must stay adjacent, because bindRow
    // reaches them as C位置 + 0..4.
    C主键, C考类, C发表号, C考试人, C考试回答, C考试得分, C考试时间, C标记人, C附加, C用户号, C表情号, C信誉度, C位置,
    C阶段, C类别, C性质, C难度, C试卷号, C问题, C选A, C选B, C选C, C选D, C选E, C图片, C答案, C解答, C图片2, C虚拟金,
    C答对数, C答题数, C得分数, ColumnCount
};
// clang-format on

QString recordSetSql()
{
    // The left join keeps exam rows that have no bank entry; their bank columns, 发表号 included,
    // come back Null, and writeAnswer then skips the bank counters. The limit of 120 matches the
    // grid's 120 question buttons.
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
const QMap<int, int> BoundLabels = {{0, C用户号}, {1, C表情号},  {2, C信誉度},    {8, C主键},
                                    {9, C发表号}, {10, C试卷号}, {14, C考试回答}, {15, C考试人},
                                    {17, C图片},  {18, C答案},   {20, C图片2},    {21, C虚拟金}};

// All places are in twips, and every row of the question area is measured from
// ExamWindow::QuestionTop.
ExamWindow::Design mockDesign()
{
    return {
        .clockCaption = QStringLiteral("时间："),
        .clockCaptionPlace = QRect(13800, 780, 600, 330),
        .clockCaptionTip = false,
        .labels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 17, 18, 20, 21},
        .scoreLabel = 12,
        .scoreTip = QStringLiteral("本题的分数"),
        .scoreLeft = 8400,
        .legendLeft = 9950,
        .legendButton = QRect(10450, 40, 210, 200),
        .legendStep = 800,
        .legendTextOffset = 250,
        .legendSamples = false,
        .palette = {colour(0), colour(1), colour(2), colour(3), colour(4), colour(5)},
        .textTips = true,
        .previousCaption = QStringLiteral("上一题 PageUp"),
        .previousWidth = 1450,
        .markCaption = QString(),
        .positionTip = QStringLiteral("顺序号"),
        .idTip = QStringLiteral("试题号"),
        .handInLeft = 12000,
        .handInColour = QColor(),
        .zoomPlace = QRect(13500, 10590, 850, 400),
        .zoomStep = 900,
        .feedbackTop = 7300,
        .feedbackHeight = 780,
        .answersTop = 8200,
        .correctTip = QStringLiteral("正确答案"),
        .hostTop = 580 + ExamWindow::QuestionTop,
        .nextIsDefault = false,
        .handInQuestion = QStringLiteral("请确认是否【提交所有答案】，完成本次模拟测试？"),
        .sealQuestion = QStringLiteral("请确认，是否要封卷，有时间再测试？"),
        .reanswerQuestion = QStringLiteral("你要重新回答此题吗？"),
    };
}

// An empty text is stored as an empty text, not as Null (a null QString binds as Null).
QVariant textValue(const QString &s)
{
    // An empty but non-null QString is passed through unchanged; only the null one is replaced.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

} // namespace

FrmKaoShi::FrmKaoShi(QWidget *parent) : ExamWindow(mockDesign(), parent)
{
    setObjectName(QStringLiteral("FrmKaoShi"));
    // The edit button sits to the left of the zoom buttons, which start at 13500. It stays hidden
    // until showOwnControls decides whether it applies.
    dcButEdit = makeButton(QStringLiteral("dcButEdit"), QStringLiteral("修改"), QString());
    WindowPlacement::placeTw(dcButEdit, 11000, 10590, 900, 400);
    dcButEdit->hide();
    dcButColor[5]->setEnabled(false);
    connect(dcButEdit, &QPushButton::clicked, this, &FrmKaoShi::dcButEdit_Click);
    // This must come after dcButEdit is made, because makeInert and showOwnControls both use it.
    Form_Load();
}

FrmKaoShi::~FrmKaoShi() = default;

QString FrmKaoShi::currentId() const
{
    return text(C发表号);
}

// ---- Opening ----

void FrmKaoShi::Form_Load()
{
    setCursor(Qt::BusyCursor);
    CreateFlashControl(0);

    // A non-blank 考题号 means an exam is open. The hand-in button's enabled state set here is the
    // mode that examMode reports from then on.
    const bool exam = TextRules::greaterThanBlank(UserRec.考题号);
    dcBut提交->setEnabled(exam);
    CmdBiaoJi->setVisible(exam);
    if (!exam)
        setLeaveCaption(true);

    if (TextRules::greaterThanBlank(UserRec.试卷号))
        setWindowTitle(programTitle() + QStringLiteral(" --- 当前试卷集 ：《 ") + PaperRec.名称 +
                       QStringLiteral(" 》"));
    else
        setWindowTitle(programTitle() + QStringLiteral(" --- 根据用户自定义的选择条件进行模拟测试"));

    db = std::make_unique<LocalDb>();
    bool ok = db->ok();
    if (ok) {
        // The one parameter is the user's id, matched against 考试人.
        QSqlQuery rs = db->run(recordSetSql(), {UserRec.用户号}, &ok);
        while (ok && rs.next()) {
            QVector<QVariant> row(ColumnCount);
            for (int c = 0; c < ColumnCount; ++c)
                row[c] = rs.value(c);
            rows << row;
        }
    }
    // On a read error the partial rows are dropped. Because ok is false, the "no questions"
    // message below is skipped, and the window goes straight to makeInert.
    if (!ok) {
        // The set cannot be read: said so, and the window stays inert like one without questions.
        rows.clear();
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("打开模拟考题时出现错误：") + db->errorText());
    }

    // pos is set to 0 before ShowQuestion so that a current row exists. The timer starts only when
    // there is at least one question.
    if (count() >= 1) {
        colourGridAtLoad(C考试回答, C标记人, C答案);
        pos = 0;
        setClockLabels(UserRec.考试分钟, UserRec.已用分钟);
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

// Leaves only the leave button and the greyed grid in use.
void FrmKaoShi::makeInert()
{
    greyWholeGrid();
    for (QWidget *w : {cmdPrevious, cmdFirst, cmdNext, cmdLast, CmdBiaoJi})
        w->hide();
    ButHuiDa->setEnabled(false);
    dcButEdit->setEnabled(false);
}

// A missing value equals nothing, as in a comparison with Null.
bool FrmKaoShi::rightAtLoad(const QVariant &answer, const QVariant &key) const
{
    // When either value is Null the question counts as wrong; otherwise the texts are compared
    // with TextRules::compare.
    return !DbValue::isNull(answer) && !DbValue::isNull(key) &&
           TextRules::compare(DbValue::text(answer), key.toString()) == 0;
}

// ---- The current row ----

void FrmKaoShi::bindRow()
{
    for (auto it = BoundLabels.begin(); it != BoundLabels.end(); ++it)
        lblLabels[it.key()]->setText(text(it.value()));
    const QVariant score = value(C得分数);
    // The score is shown in single-precision text. The stored points are used unrounded when an
    // answer is scored.
    lblLabels[12]->setText(DbValue::isNull(score) ? QString() : singleText(points(score)));
    lblLabels[11]->setText(QString::number(position()));
    // txtFields 3..7 take 位置, 阶段, 类别, 性质 and 难度 in turn.
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->setText(text(C位置 + i - 3));
    // Element 0 is unused, because RichTextBox_ is indexed from 1: box 1 holds the question and
    // boxes 2..6 hold options A..E.
    const int texts[7] = {0, C问题, C选A, C选B, C选C, C选D, C选E};
    for (int i = 1; i <= 6; ++i)
        RichTextBox_[i]->setTextRtf(text(texts[i]));
}

bool FrmKaoShi::showsPicture(const QString &type) const
{
    return TextRules::greaterThanTwoBlanks(type) && layout().geoPic1.Visible;
}

QString FrmKaoShi::pictureFile(const QString &type)
{
    return PicturePanel::tempFileName(TempTu01, type);
}

void FrmKaoShi::ExtractTuFile(const QString &faBiaoHao, const QString &fileName, int /*which*/)
{
    loadPicture(this, ShockwaveFlash1, faBiaoHao, fileName, 1);
}

void FrmKaoShi::showOwnControls()
{
    dcButEdit->setVisible(editButtonAllowed());
}

bool FrmKaoShi::editButtonAllowed() const
{
    // Beyond that, the button shows only when the question's 用户号 is the current user's, or when
    // identifiers are shown.
    if (!openQuestionEditor)
        return false;
    return lblLabels[0]->text() == UserRec.用户号 || showsIdentifiers();
}

// ---- Answering, marking, hand-in ----

bool FrmKaoShi::writeAnswer(const QString &answer, bool right, double earned)
{
    // Both updates run in one transaction, and the memory row changes only after commit. On any
    // failure the row keeps its old values and the caller reports db->errorText().
    const QDateTime now = Services::clock().now();
    if (!db->begin())
        return false;
    // Saving an answer also clears 标记人, so an answered question loses its mark.
    bool ok = db->exec(QStringLiteral("Update \"考题库\" Set \"考试回答\" = ?, \"标记人\" = ?, \"考试得分\" = ?, "
                                      "\"考试时间\" = ? Where \"主键\" = ?"),
                       {textValue(answer), textValue(QString()), earned, DbValue::dateTime(now), value(C主键)});
    // The bank counters are updated only when the row has a bank entry. For example, a Null 答题数
    // becomes Coalesce(Null, 0) + 1 = 1; in memory, toLongLong of Null gives 0, so the row also
    // holds 1.
    if (ok && !DbValue::isNull(value(C发表号)))
        ok = db->exec(QStringLiteral("Update \"总题库\" Set \"答题数\" = Coalesce(\"答题数\", 0) + 1, "
                                     "\"答对数\" = Coalesce(\"答对数\", 0) + ? Where \"发表号\" = ?"),
                      {right ? 1 : 0, value(C发表号)});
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
    // lblLabels[15] is bound to 考试人, and lblLabels[18] to the correct answer 答案.
    if (UserRec.用户号 != lblLabels[15]->text()) {
        Services::prompter().inform(this, QStringLiteral("你不能回答{其它用户}保存的测试题！"));
        FocusNextButton();
        return;
    }
    const QString answer = answerShown();
    const bool right = Judge::isCorrect(answer, lblLabels[18]->text(), false);
    // The question's points as stored (not rounded to single precision).
    const double earned = right ? storedPoints(value(C得分数)) : 0.0;
    if (!writeAnswer(answer, right, earned)) {
        Services::prompter().inform(this, QStringLiteral("保存答案时出现错误：") + db->errorText());
        FocusNextButton();
        return;
    }
    lblLabels[14]->setText(answer);
    // The grid is coloured before moving on, because cmdNext_Click changes the position.
    setGridColour(position(), Answered);
    cmdNext_Click();
    FocusNextButton();
}

void FrmKaoShi::CmdBiaoJi_Click()
{
    if (examMode() && position() >= 1) {
        // A single statement, with no transaction. The row and the grid change only if it
        // succeeds.
        const bool ok = db->exec(QStringLiteral("Update \"考题库\" Set \"标记人\" = ? Where \"主键\" = ?"),
                                 {UserRec.用户号, value(C主键)});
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
    // lblLabels[9] holds 发表号. The id and editWanted are set before close, so they are already in
    // place when the window closes.
    CanFaBiaoHao = lblLabels[9]->text();
    editWanted = true;
    close();
}

void FrmKaoShi::HandIn()
{
    // The rows are in memory, so the set is scored even while no row is current: Next past the last question
    // leaves none while its end message is open, and the clock can time out inside that message.
    if (count() < 1 || !examMode())
        return;
    // Disabling the hand-in button ends exam mode first, so any second call returns at the check
    // above.
    dcBut提交->setEnabled(false);
    CmdBiaoJi->hide();
    setLeaveCaption(true);

    Score s;
    for (int k = 1; k <= count(); ++k) {
        const QVector<QVariant> &r = rows[k - 1];
        addQuestion(s, r[C得分数], r[C考试得分]);
        const QString answer = DbValue::text(r[C考试回答]);
        // Unlike rightAtLoad, a blank answer counts as wrong here even when it equals the key.
        const bool right = TextRules::greaterThanBlank(answer) && !DbValue::isNull(r[C答案]) &&
                           TextRules::compare(answer, r[C答案].toString()) == 0;
        setGridColour(k, right ? Right : Wrong);
    }
    // The last row is made current so that ShowQuestion shows the last question in review, even
    // when pos had run past the end.
    pos = count() - 1;
    finish(s);
    Services::prompter().inform(this, resultMessage(s), resultTitle());
    // If the state cannot be cleared, the exam is still open in storage and resumes the next time.
    if (!VdqLocal::SetExamState(QString()))
        Services::prompter().inform(this, QStringLiteral("保存交卷状态时出现错误，下次打开时本次考试仍将继续！"));
    ShowQuestion();
}

// ---- Clock and window ----

void FrmKaoShi::minutePassed()
{
    // For example, with 考试分钟 at 60, the minute that brings 已用分钟 to 60 triggers the forced hand-in.
    // The timer is stopped after HandIn, and the message follows.
    ++UserRec.已用分钟;
    VdqLocal::SaveUsedMinutes(UserRec.已用分钟); // a minute not stored is written with the next one
    setClockLabels(UserRec.考试分钟, UserRec.已用分钟);
    if (UserRec.已用分钟 >= UserRec.考试分钟) {
        HandIn();
        MyTimer->stop();
        Services::prompter().inform(this, QStringLiteral("考试时间已用完，已完成强制交卷！"));
    }
}

void FrmKaoShi::Form_Activate()
{
    WindowPlacement::fitSmallScreen(this, true);
}
