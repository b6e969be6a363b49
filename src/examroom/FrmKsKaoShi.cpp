#include "FrmKsKaoShi.h"
#include "ExamRoomDb.h"
#include "core/db/CentralDb.h"
#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqSqlKu.h"
#include "core/VdqMain.h"
#include "study/Judge.h"
#include "study/MockExamRules.h"
#include "study/QuestionView.h"
#include "study/PicturePanel.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Prompter.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/Twips.h"
#include "widgets/parts/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace VdqMain;
using namespace MockExamRules;

namespace {
// The columns of the set, in the order of the server's "KsKaoTi".
// clang-format off
enum Col {
    C主键, C考类, C顺序号, C考试人, C考试回答, C考试得分, C考试时间, C标记人, C附加, C发表号, C用户号, C表情号, C信誉度,
    C位置, C阶段, C类别, C性质, C难度, C试卷号, C问题, C答题秒数, C选A, C选B, C选C, C选D, C选E, C图片, C答案, C解答,
    C图片2, C虚拟金, C答对数, C答题数, C得分数, ColumnCount
};
constexpr const char *ColumnNames[ColumnCount] = {
    "主键", "考类", "顺序号", "考试人", "考试回答", "考试得分", "考试时间", "标记人", "附加", "发表号", "用户号", "表情号",
    "信誉度", "位置", "阶段", "类别", "性质", "难度", "试卷号", "问题", "答题秒数", "选A", "选B", "选C", "选D", "选E",
    "图片", "答案", "解答", "图片2", "虚拟金", "答对数", "答题数", "得分数"};
// clang-format on

ExamWindow::Design roomDesign()
{
    // The exam room's palette: its "answered" is lighter than the mock exam's.
    return {
        .clockCaption = QStringLiteral("分钟："),
        .clockCaptionPlace = QRect(13700, 780, 700, 330),
        .clockCaptionTip = true,
        .labels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
        .scoreLabel = 22,
        .scoreTip = QString(),
        .scoreLeft = 8000,
        .legendLeft = 9700,
        .legendButton = QRect(10230, 20, 260, 240),
        .legendStep = 840,
        .legendTextOffset = 280,
        .legendSamples = true,
        .palette = {QColor(72, 155, 255), QColor(255, 192, 255), QColor(0, 0, 255), QColor(0, 255, 0),
                    QColor(255, 0, 0), QColor(128, 128, 128)},
        .textTips = false,
        .previousCaption = QStringLiteral("上一题"),
        .previousWidth = 1000,
        .markCaption = QStringLiteral("临时标记"),
        .positionTip = QString(),
        .idTip = QString(),
        .handInLeft = 12050,
        .handInColour = QColor(255, 128, 128),
        .zoomPlace = QRect(13800, 90, 660, 420),
        .zoomStep = 720,
        .feedbackTop = 7320,
        .feedbackHeight = 960,
        .answersTop = 8360, // below the verdict button, which is taller here
        .correctTip = QString(),
        .hostTop = 580,
        .nextIsDefault = true,
        .handInQuestion = QStringLiteral("请确认是否【提交所有答案】，完成本次远程考试？"),
        .sealQuestion = QStringLiteral("请确认，是否要封卷，有时间再来考试？"),
        .reanswerQuestion = QStringLiteral("你将清空当前答案，重新回答此题吗？"),
    };
}

// Equal as the server compares: a missing value equals nothing.
bool sameAnswer(const QVariant &answer, const QVariant &right)
{
    return !DbValue::isNull(answer) && !answer.isNull() && !right.isNull() &&
           TextRules::compare(answer.toString(), right.toString()) == 0;
}

// A bound number as the label's format shows it; empty for a missing value.
QString number(const QVariant &v, int decimals)
{
    if (DbValue::isNull(v))
        return QString();
    return QString::number(v.toDouble(), 'f', decimals);
}
} // namespace

FrmKsKaoShi::FrmKsKaoShi(QWidget *parent) : ExamWindow(roomDesign(), parent)
{
    setObjectName(QStringLiteral("FrmKsKaoShi"));
    dcButton成绩 = makeButton(QStringLiteral("dcButton成绩"), QStringLiteral("查看考试成绩"), QString());
    WindowPlacement::placeTw(dcButton成绩, 10500, 10590, 1450, 400);
    dcButton成绩->hide();
    connect(dcButton成绩, &QPushButton::clicked, this, &FrmKsKaoShi::dcButton成绩_Click);
    Form_Load();
}

FrmKsKaoShi::~FrmKsKaoShi() = default;

QVariant FrmKsKaoShi::column(const QString &name) const
{
    for (int c = 0; c < ColumnCount; ++c)
        if (name == QString::fromUtf8(ColumnNames[c]))
            return value(c);
    return QVariant();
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
    // The server hands out no set without a live exam session.
    if (fresh.isEmpty() && !rows.isEmpty() && ExamRoom::examSessionEnded())
        return false;
    rows = fresh;
    ++reads;
    ClearAnsweredFlags();
    return true;
}

void FrmKsKaoShi::Form_Load()
{
    setCursor(Qt::BusyCursor);
    setWindowFlag(Qt::WindowStaysOnTopHint); // SetTopMost
    ClearAnsweredFlags();
    startClock(qint64(ExamRec.已用分钟) * 60);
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
    if (count() < 1) {
        unsetCursor();
        Services::prompter().inform(
            this, QStringLiteral("此考生的远程【考题库】中无相关试题，请通知管理员，重新设置考生数据！"));
        noQuestions();
        return;
    }
    colourGridAtLoad(C考试回答, C标记人, C答案);
    pos = 0;
    setClockLabels(ExamRec.考试分钟, ExamRec.已用分钟);
    if (examMode()) {
        // The row read at log-in holds whole minutes; the server's clock may be well into the next one.
        ExamRoom::ExamTime told;
        if (VdqSqlKu::CunYiYongFenZhong(ExamRec.考试人, ExamRec.考类, ExamRec.已用分钟, false, &told)) {
            takeServerTime(told);
            if (told.isUp())
                stepMinute = -1; // the first second hands in
        }
    }
    ShowQuestion();
    MyTimer->start();
    unsetCursor();
}

// An empty answer or an empty key counts as unequal here.
bool FrmKsKaoShi::rightAtLoad(const QVariant &answer, const QVariant &key) const
{
    return !DbValue::text(answer).isEmpty() && !DbValue::text(key).isEmpty() && sameAnswer(answer, key);
}

void FrmKsKaoShi::noQuestions()
{
    greyWholeGrid();
    for (QWidget *w : {cmdPrevious, cmdFirst, cmdNext, cmdLast, CmdBiaoJi, ButHuiDa})
        w->setEnabled(false);
}

// ---- Display ----

void FrmKsKaoShi::bindRow()
{
    const int texts[7] = {0, C问题, C选A, C选B, C选C, C选D, C选E};
    for (int i = 1; i <= 6; ++i)
        RichTextBox_[i]->setTextRtf(text(texts[i]));
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->setText(text(C位置 + i - 3));
    lblLabels[0]->setText(text(C用户号));
    lblLabels[1]->setText(number(value(C表情号), 0));
    lblLabels[2]->setText(number(value(C信誉度), 0));
    lblLabels[8]->setText(text(C主键));
    lblLabels[9]->setText(text(C发表号));
    lblLabels[10]->setText(text(C试卷号));
    lblLabels[11]->setText(number(value(C顺序号), 0));
    lblLabels[12]->setText(text(C标记人));
    lblLabels[13]->setText(text(C考类));
    lblLabels[14]->setText(text(C考试回答));
    lblLabels[15]->setText(text(C考试人));
    lblLabels[16]->setText(number(value(C考试得分), 2));
    lblLabels[17]->setText(text(C图片));
    lblLabels[18]->setText(text(C答案));
    const QVariant when = value(C考试时间);
    lblLabels[19]->setText(DbValue::isNull(when) ? QString() : when.toDateTime().toString(QStringLiteral("yyyy-M-d")));
    lblLabels[20]->setText(text(C图片2));
    lblLabels[21]->setText(number(value(C虚拟金), 0));
    lblLabels[22]->setText(number(value(C得分数), 1));
}

bool FrmKsKaoShi::showsPicture(const QString &type) const
{
    return TextRules::greaterThanBlank(type);
}

QString FrmKsKaoShi::pictureFile(const QString &type)
{
    if (!QDir(KsPicDir).exists())
        QDir().mkpath(KsPicDir);
    return PicturePanel::tempFileName(KsPicDir + QStringLiteral("MyTempTu"), type);
}

void FrmKsKaoShi::ExtractTuFile(const QString &questionNo, const QString &filePath, int /*flag*/)
{
    bool ok = !filePath.isEmpty();
    if (ok && QFile::exists(filePath))
        ok = QFile::remove(filePath);
    ok = ok && VdqSqlKu::XiaZaiTuPianDaoWenJian(questionNo, filePath, 1);
    if (!ok) {
        unsetCursor();
        if (sessionEnded())
            return;
        Services::prompter().inform(this, QStringLiteral("从数据库中提取图片文件时出现错误：") + questionNo);
        return;
    }
    ShockwaveFlash1->loadFile(filePath);
    ShockwaveFlash1->show();
    ShockwaveFlash1->raise();
}

// ---- Grid, navigation and sealing ----

void FrmKsKaoShi::moveTo(int p)
{
    setCursor(Qt::BusyCursor);
    pos = p - 1;
    GoToQuestion(p);
    unsetCursor();
}

int FrmKsKaoShi::GoToQuestion(int p)
{
    setCursor(Qt::BusyCursor);
    if (p < 1 || p > count())
        return -1;
    if (p <= 120 && AnsweredFlags[p] > 0) {
        if (!readSet()) {
            unsetCursor();
            if (!sessionEnded())
                Services::prompter().inform(this, YcErrMsg);
            return -2;
        }
        // A finished exam read again (after a hand-in whose set could not be read at once) shows right and wrong; an
        // open one shows as answered a question the server holds an answer to (one whose reply was lost).
        if (!examMode())
            colourResults();
        else if (p <= count() && gridColour(p) == Unanswered &&
                 TextRules::greaterThanBlank(DbValue::text(rows[p - 1][C考试回答])))
            setGridColour(p, Answered);
        if (p > count()) {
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

void FrmKsKaoShi::seal()
{
    // The clock may have handed in while the question was open.
    if (!examMode()) {
        close();
        return;
    }
    showClock(usedSeconds());
    ++ExamRec.已用分钟;
    if (!VdqSqlKu::CunYiYongFenZhong(ExamRec.考试人, ExamRec.考类, ExamRec.已用分钟, true) && sessionEnded())
        return;
    unsetCursor();
    close();
}

bool FrmKsKaoShi::sessionEnded()
{
    if (!ExamRoom::examSessionEnded())
        return false;
    if (endedTold)
        return true;
    endedTold = true;
    MyTimer->stop();
    dcBut提交->setEnabled(false);
    unsetCursor();
    Services::prompter().inform(this, ExamRoom::examSessionEndedMessage());
    close();
    return true;
}

// ---- Answering and marking ----

void FrmKsKaoShi::ButHuiDa_Click()
{
    // Only an open exam takes answers (the time limit may have handed in while a box was open).
    if (!examMode() || position() < 1) {
        FocusNextButton();
        return;
    }
    setCursor(Qt::BusyCursor);
    const int p = position();
    if (lblLabels[15]->text() != ExamRec.考试人) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("你不能回答{其它考生}的测试题！"));
        return;
    }
    // The server would refuse it: the count is the server's.
    if (usedSeconds() >= qint64(ExamRec.考试分钟) * 60) {
        unsetCursor();
        answerAfterTimeUp();
        return;
    }
    const QString answer = answerShown();
    QDateTime when;
    bool timeUp = false, handedIn = false;
    const ExamRoom::Outcome sent =
        ExamRoom::giveAnswer(rows[pos][C主键].toLongLong(), answer, &when, &timeUp, &handedIn);
    if (sent == ExamRoom::Outcome::Done) {
        answerTaken(p, answer, when);
        unsetCursor();
        return;
    }
    unsetCursor();
    if (timeUp) {
        startClock(qint64(ExamRec.考试分钟) * 60);
        answerAfterTimeUp();
        return;
    }
    if (handedIn) {
        // Handed in from another computer, or by a hand-in of this window whose reply was lost.
        showStoredMarks();
        finishFromServer(HandedInText(), QString());
        return;
    }
    if (sent == ExamRoom::Outcome::NotSent) {
        // No connection: the server never saw the answer. The question stays, its marks as stored.
        showStoredMarks();
        Services::prompter().inform(this, AnswerNotSavedText());
        return;
    }
    if (sent == ExamRoom::Outcome::Unknown) {
        answerWithoutReply(p, answer);
        return;
    }
    if (sessionEnded())
        return;
    PromptRequest r;
    r.text = QStringLiteral("考试过程中，因多次修改同一道试题的数据，现需要重新提取远程数据！");
    r.title = QStringLiteral("重新提取数据");
    Services::prompter().prompt(this, r);
    GoToQuestion(p);
    unsetCursor();
}

void FrmKsKaoShi::answerTaken(int p, const QString &answer, const QDateTime &when)
{
    QVector<QVariant> &row = rows[pos];
    row[C考试回答] = answer.isNull() ? QStringLiteral("") : answer;
    row[C标记人] = QStringLiteral("");
    // The server keeps the points to itself until the hand-in.
    row[C考试得分] = QVariant();
    row[C考试时间] = when;
    lblLabels[14]->setText(answer);
    lblLabels[16]->clear();
    lblLabels[19]->setText(SqlNow.toString(QStringLiteral("yyyy-M-d H:mm:ss")));
    lblLabels[12]->clear();
    setGridColour(p, Answered);
    if (p <= 120)
        AnsweredFlags[p] = 1;
    cmdNext_Click();
}

void FrmKsKaoShi::answerWithoutReply(int p, const QString &answer)
{
    // The answer may have been stored or not: the server is asked what it holds for the question before the examinee
    // is told anything.
    setCursor(Qt::BusyCursor);
    const qint64 key = rows[pos][C主键].toLongLong();
    const bool read = readSet();
    unsetCursor();
    if (!read) {
        if (sessionEnded())
            return;
        // The server cannot be reached: the question stays with its marks as last read, and shows what the server
        // holds the next time it is shown.
        showStoredMarks();
        if (p <= 120)
            AnsweredFlags[p] = 1;
        Services::prompter().inform(this, AnswerUnknownText());
        return;
    }
    int at = -1;
    for (int i = 0; i < count(); ++i)
        if (rows[i][C主键].toLongLong() == key)
            at = i;
    if (at < 0) {
        ShowQuestion();
        return;
    }
    pos = at;
    const QVariant held = rows[at][C考试回答];
    if (!DbValue::isNull(held) && DbValue::text(held) == (answer.isNull() ? QStringLiteral("") : answer)) {
        // The server holds it: the answer was taken, only its reply was lost.
        setCursor(Qt::BusyCursor);
        answerTaken(at + 1, answer, rows[at][C考试时间].toDateTime());
        unsetCursor();
        return;
    }
    // The server does not hold it: the question shows what it holds.
    ShowQuestion();
    showStoredMarks();
    Services::prompter().inform(this, AnswerNotSavedText());
}

void FrmKsKaoShi::showStoredMarks()
{
    if (position() < 1 || Judge::isTypedNature(currentNature()))
        return;
    const QString stored = DbValue::text(rows[pos][C考试回答]);
    for (int i = 0; i < 5; ++i)
        LabOk[i]->setVisible(stored.contains(QuestionView::optionLetter(i)));
}

void FrmKsKaoShi::answerAfterTimeUp()
{
    showStoredMarks();
    showClock(usedSeconds());
    Services::prompter().inform(this, TimeUpText());
    HandIn(); // not again when the clock handed in while the box was open
}

QString FrmKsKaoShi::TimeUpText()
{
    return QStringLiteral("考试时间已用完，服务器不再接受答案，本题的答案没有保存。\r\n\r\n现在自动交卷。");
}

QString FrmKsKaoShi::AnswerUnknownText()
{
    return QStringLiteral("网络连接出现故障（远程服务器没有应答，之后也无法连接），无法确认本题的答案是否已经保存。\r\n\r\n"
                          "请检查网络，稍后再回到本题：程序会从服务器重新读取本题保存的答案；如答案不对，请重新回答。");
}

QString FrmKsKaoShi::HandedInText()
{
    return QStringLiteral("本次考试已经交卷，服务器不再接受答案，本题的答案没有保存。");
}

QString FrmKsKaoShi::FoundHandedInText()
{
    return QStringLiteral("服务器上本次考试已经交卷，考试结束。");
}

QString FrmKsKaoShi::HandInUnknownText()
{
    return QStringLiteral("网络连接出现故障（远程服务器没有应答，之后也无法连接），无法确认试卷是否已经提交。\r\n\r\n"
                          "请检查网络：程序会继续与服务器联系，确认交卷后显示考试成绩。");
}

QString FrmKsKaoShi::ReportMissingText()
{
    return QStringLiteral("试卷已经提交，但网络出错误了，没能取回考试成绩。\r\n\r\n请稍后点击【查看考试成绩】。");
}

QString FrmKsKaoShi::AnswerNotSavedText()
{
    return QStringLiteral("网络连接出现故障（无法连接远程数据库，或远程服务器没有应答），本题的答案没有保存！\r\n\r\n"
                          "请检查网络，稍后再回答此题。");
}

void FrmKsKaoShi::CmdBiaoJi_Click()
{
    if (!examMode()) {
        CmdBiaoJi->setEnabled(false);
        return;
    }
    setGridColour(std::max(position(), 1), Marked);
    unsetCursor();
}

void FrmKsKaoShi::dcButton成绩_Click()
{
    if (!TextRules::greaterThanBlank(ExamRec.考类) || !TextRules::greaterThanBlank(ExamRec.考试人)) {
        Services::prompter().inform(this, QStringLiteral("[考试人]、[考类]为空，不能查看此考生的考试成绩！"));
        return;
    }
    setCursor(Qt::BusyCursor);
    const QString report = VdqSqlKu::PingFenKaoSheng(ExamRec.考试人, ExamRec.考类);
    unsetCursor();
    if (!TextRules::greaterThanBlank(report) && sessionEnded())
        return;
    Services::prompter().inform(this, TextRules::greaterThanBlank(report) ? report : QStringLiteral("网络出错误了！"));
}

// ---- Timer and hand-in ----

qint64 FrmKsKaoShi::usedSeconds() const
{
    return clockSecs + (Services::clock().monotonicMs() - clockMs) / 1000;
}

void FrmKsKaoShi::startClock(qint64 usedSecs)
{
    clockSecs = usedSecs;
    clockMs = Services::clock().monotonicMs();
    stepMinute = usedSecs / 60;
}

void FrmKsKaoShi::takeServerTime(const ExamRoom::ExamTime &t)
{
    ExamRec.考试分钟 = t.allowedMinutes;
    startClock(t.usedSeconds);
    showClock(t.usedSeconds);
}

void FrmKsKaoShi::showClock(qint64 usedSecs)
{
    ExamRec.已用分钟 = int(std::clamp<qint64>(usedSecs / 60, 0, std::max(ExamRec.考试分钟, 0)));
    setClockLabels(ExamRec.考试分钟, ExamRec.已用分钟);
}

void FrmKsKaoShi::MyTimer_Timer()
{
    if (!examMode())
        return;
    const qint64 used = usedSeconds();
    showClock(used);
    if (handingIn)
        return;
    const bool retryDue = retryMs >= 0 && Services::clock().monotonicMs() >= retryMs;
    if (used / 60 <= stepMinute && !retryDue)
        return;
    // A step's message box holds the next minute's step, which would only add a box; the count needs none of them.
    // At the time limit the step runs all the same, once, to hand in.
    if (stepDepth == 0 || (stepDepth == 1 && used >= qint64(ExamRec.考试分钟) * 60)) {
        retrying = used / 60 <= stepMinute;
        minutePassed();
    }
}

void FrmKsKaoShi::minutePassed()
{
    ++stepDepth;
    const bool quiet = std::exchange(retrying, false);
    retryMs = -1;
    const qint64 used = usedSeconds();
    stepMinute = used / 60;
    showClock(used);
    setCursor(Qt::BusyCursor);
    ExamRoom::ExamTime told;
    if (VdqSqlKu::CunYiYongFenZhong(ExamRec.考试人, ExamRec.考类, ExamRec.已用分钟, false, &told, quiet)) {
        takeServerTime(told);
        if (told.handedIn) {
            // The server's clock stands still: the window shows the finished exam, not a clock.
            if (examMode())
                finishFromServer(FoundHandedInText(), QString());
        } else if (told.isUp() && examMode()) {
            HandIn();
            // Only a hand-in the server holds is said to be done.
            if (!examMode() && !endedTold)
                Services::prompter().inform(this, QStringLiteral("考试时间已用完，已完成强制交卷！"));
        } else if (handInWanted && examMode()) {
            HandIn();
        }
    } else if (!sessionEnded() && examMode() &&
               (used >= qint64(ExamRec.考试分钟) * 60 || handInWanted)) {
        // The server's time may be up (or a hand-in waits): asked again within seconds, not a minute later.
        retryMs = Services::clock().monotonicMs() + RetryMs;
    }
    unsetCursor();
    --stepDepth;
}

void FrmKsKaoShi::colourResults()
{
    float total = 0, score = 0;
    for (int i = 1; i <= count(); ++i) {
        const QVector<QVariant> &r = rows[i - 1];
        // A question no longer in the bank has no points: it adds nothing and counts as wrong.
        const float questionPoints = points(r[C得分数]);
        total += questionPoints;
        const bool answered = TextRules::greaterThanBlank(DbValue::text(r[C考试回答]));
        const bool right = answered && sameAnswer(r[C考试回答], r[C答案]);
        if (right)
            score += questionPoints;
        setGridColour(i, right ? Right : Wrong);
    }
    ExamRec.百分分 = ExamRoom::percent(score, total);
}

void FrmKsKaoShi::finishFromServer(const QString &lead, QString report)
{
    const int p0 = std::max(position(), 1);
    handInWanted = false;
    retryMs = -1;
    // The exam is finished for this window: no answer, mark or hand-in is taken from now on.
    CmdBiaoJi->setEnabled(false);
    dcBut提交->setEnabled(false);
    setLeaveCaption(true);
    dcButton成绩->show();
    setCursor(Qt::BusyCursor);
    // The keys reach the window only once the server holds the exam as finished by a committed hand-in: the set
    // read now holds them and the server's scoring.
    const bool read = readSet();
    if (read)
        colourResults();
    if (!TextRules::greaterThanBlank(report))
        report = VdqSqlKu::PingFenKaoSheng(ExamRec.考试人, ExamRec.考类);
    unsetCursor();
    if (!read && sessionEnded())
        return;
    QString text = TextRules::greaterThanBlank(report) ? report : ReportMissingText();
    if (!lead.isEmpty())
        text = lead + QStringLiteral("\r\n\r\n") + text;
    Services::prompter().inform(this, text);
    if (read) {
        if (p0 <= count()) {
            pos = p0 - 1;
            ShowQuestion();
        }
    } else {
        // Every question is read again (with its keys, and the grid then coloured) before it shows.
        for (int i = 1; i <= std::min(count(), 120); ++i)
            AnsweredFlags[i] = 1;
        GoToQuestion(p0);
    }
    unsetCursor();
}

void FrmKsKaoShi::handInNotDone(int p0, const QString &message, bool retrySoon)
{
    unsetCursor();
    if (!message.isEmpty())
        Services::prompter().inform(this, message);
    dcButton成绩->hide();
    if (retrySoon)
        retryMs = Services::clock().monotonicMs() + RetryMs;
    if (!examMode())
        return; // finished meanwhile (a step inside the message box)
    pos = p0 - 1;
    ShowQuestion();
}

void FrmKsKaoShi::HandIn()
{
    const int p0 = position();
    if (p0 <= 0 || handingIn || !examMode())
        return;
    handingIn = true;
    const struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{handingIn};
    setCursor(Qt::BusyCursor);
    showClock(usedSeconds());
    // The hand-in scores the set on the server and stores its own percentage; its report follows it. The keys reach
    // the window only once the hand-in is committed (finishFromServer reads the set again).
    QString report;
    const ExamRoom::Outcome sent = ExamRoom::handIn(ExamRec.百分分, ExamRec.已用分钟, &report);
    if (sent == ExamRoom::Outcome::Done) {
        finishFromServer(QString(), report);
        return;
    }
    if (sent == ExamRoom::Outcome::Unknown) {
        // The hand-in may have been done: the server is asked before the examinee is told anything.
        ExamRoom::ExamTime held;
        switch (ExamRoom::askExam(&held)) {
        case ExamRoom::Asked::Told:
            if (held.handedIn) {
                finishFromServer(QString(), QString());
                return;
            }
            break; // not handed in: a hand-in that failed
        case ExamRoom::Asked::Ended: sessionEnded(); return;
        case ExamRoom::Asked::Unreachable:
            handInWanted = true;
            handInNotDone(p0, HandInUnknownText(), true);
            return;
        }
    }
    if (sent == ExamRoom::Outcome::Refused && sessionEnded())
        return;
    // Not handed in. Without a connection, the next save that arrives hands in; a failure the server gave waits for
    // the examinee (or, at the time limit, for the next minute).
    const bool network = sent != ExamRoom::Outcome::Refused;
    handInWanted = handInWanted && network;
    handInNotDone(p0, QStringLiteral("网络出错误了！"), network && (handInWanted || usedSeconds() >= qint64(ExamRec.考试分钟) * 60));
}

void FrmKsKaoShi::Form_Activate()
{
    const QScreen *s = screen();
    if (s && s->geometry().height() * TwipsPerPixel <= 11520)
        move(x(), twipsToPx(-60));
}
