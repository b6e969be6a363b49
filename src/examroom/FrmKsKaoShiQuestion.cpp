// The exam window's question display, pictures and answering.
#include "ExamRoomDb.h"
#include "FrmKsKaoShi.h"
#include "FrmKsKaoShiShared.h"
#include "core/LocalDb.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "study/Judge.h"
#include "study/PicturePanel.h"
#include "study/QuestionView.h"
#include "widgets/ClickLabel.h"
#include "widgets/PictureHost.h"
#include "widgets/Prompter.h"
#include "widgets/RichTextBox.h"
#include "widgets/Services.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace VdqMain;
using namespace FrmKsKaoShiShared;
using namespace QuestionView;

namespace {
// A bound number as the label's format shows it; empty for a missing value.
QString number(const QVariant &v, int decimals)
{
    if (DbValue::isNull(v))
        return QString();
    return QString::number(v.toDouble(), 'f', decimals);
}
} // namespace

// ---- Display ----

void FrmKsKaoShi::bindRow()
{
    // Index 0 is a placeholder so that texts[i] lines up with RichTextBox_[i]: box 1 gets the
    // question and boxes 2 to 6 get options A to E.
    const int texts[7] = {0, C问题, C选A, C选B, C选C, C选D, C选E};
    for (int i = 1; i <= 6; ++i)
        RichTextBox_[i]->setTextRtf(text(texts[i]));
    // txtFields 3 to 7 take five consecutive columns starting at C位置, so field i reads column C位置
    // + i - 3.
    for (int i = 3; i <= 7; ++i)
        txtFields[i]->setText(text(C位置 + i - 3));
    // With no current position, the numeric labels read from this row of ColumnCount null values,
    // so number() leaves each of them empty instead of indexing rows.
    const QVector<QVariant> none(ColumnCount);
    const QVector<QVariant> &r = position() >= 1 ? rows[pos] : none;
    lblLabels[0]->setText(text(C用户号));
    // number() formats with a fixed count of decimals: 2.456 with decimals 2 shows "2.46", and
    // with decimals 0 it shows "2".
    lblLabels[1]->setText(number(r[C表情号], 0));
    lblLabels[2]->setText(number(r[C信誉度], 0));
    lblLabels[8]->setText(text(C主键));
    lblLabels[9]->setText(text(C发表号));
    lblLabels[10]->setText(text(C试卷号));
    lblLabels[11]->setText(number(r[C顺序号], 0));
    lblLabels[12]->setText(text(C标记人));
    lblLabels[13]->setText(text(C考类));
    lblLabels[14]->setText(text(C考试回答));
    lblLabels[15]->setText(text(C考试人));
    lblLabels[16]->setText(number(r[C考试得分], 2));
    lblLabels[17]->setText(text(C图片));
    lblLabels[18]->setText(text(C答案));
    // Only the date part of the answer time is shown here; ButHuiDa_Click later overwrites this
    // label with a full date and time after a save.
    lblLabels[19]->setText(
        DbValue::isNull(r[C考试时间]) ? QString() : r[C考试时间].toDateTime().toString(QStringLiteral("yyyy-M-d")));
    lblLabels[20]->setText(text(C图片2));
    lblLabels[21]->setText(number(r[C虚拟金], 0));
    lblLabels[22]->setText(number(r[C得分数], 1));
}

int FrmKsKaoShi::currentNature() const
{
    return natureOf(position() >= 1 ? DbValue::text(rows[pos][C性质]) : QString());
}

void FrmKsKaoShi::ShowQuestion()
{
    // With no current question there is nothing to bind, so the display keeps what it showed
    // before.
    if (position() < 1)
        return;
    setCursor(Qt::BusyCursor);
    bindRow();
    CreateFlashControl(2);
    hideZoomButtons(dcButTuDa, dcButTu00, TuZoom);
    hideQuestion(RichTextBox_, Lab, LabOk, {TextHuiDa, ButHuiDa, LabMyDaAn, lblLabels[18], Com提示});
    // The mark button's caption carries the question's sequence number, which bindRow has just put
    // in lblLabels[11].
    CmdBiaoJi->setText(QStringLiteral("标记 ") + lblLabels[11]->text());

    const int nature = currentNature();
    // The layout for the question's nature also depends on whether either picture column holds
    // text; geo keeps that layout for the placement below and for the later answer-box checks.
    const bool hasPicture = TextRules::greaterThanBlank(text(C图片)) || TextRules::greaterThanBlank(text(C图片2));
    VdqGeShi::SetTiXingGeShi(nature, hasPicture);
    geo = VdqGeShi::GeShiRec;

    // Each of labels 3 to 7 shows the class name for txtFields[i], using level i - 2 (1 to 5).
    for (int i = 3; i <= 7; ++i)
        lblLabels[i]->setText(className(i - 2, txtFields[i]->text()));

    const QString type = lblLabels[17]->text();
    // Label 17 holds the picture type, which chooses the temporary file's name; the picture is
    // fetched by the number in label 9.
    if (TextRules::greaterThanBlank(type)) {
        if (!QDir(KsPicDir).exists())
            QDir().mkpath(KsPicDir);
        ExtractTuFile(lblLabels[9]->text(), PicturePanel::tempFileName(KsPicDir + QStringLiteral("MyTempTu"), type), 1);
        ShockwaveFlash1->show();
        ShowTuNormal();
    } else {
        ShockwaveFlash1->hide();
        ShockwaveFlash1->lower();
    }

    for (int i = 1; i <= 6; ++i) {
        const GeShiPos &g = geo.geoRtb[i];
        placeQ(RichTextBox_[i], g.Left, g.Top - Shift, g.Width, g.Height);
        RichTextBox_[i]->setVisible(g.Visible);
    }
    placeOptions(geo, Lab, LabOk, QuestionTop - Shift);
    TextHuiDa->clear();
    moveQ(TextHuiDa, geo.geoHuiDaLeft, geo.geoHuiDaTop);
    moveQ(ButHuiDa, geo.geoButHuiDaLeft, geo.geoButHuiDaTop);
    placeQ(Com提示, geo.geoTiShiLeft, 7320, geo.geoTiShiWidth, 960);

    hideEmptyOptions(nature, Lab, RichTextBox_);

    const QString saved = lblLabels[14]->text();
    const QString right = lblLabels[18]->text();
    if (examOpen()) {
        LabMyDaAn->hide();
        lblLabels[18]->hide();
        TextHuiDa->clear();
        TextHuiDa->setVisible(geo.geoHuiDaOn);
        ButHuiDa->setVisible(geo.geoButHuiDaOn);
        Com提示->hide();
        CmdBiaoJi->show();
        cmdNext->show();
        // A saved answer is shown again: natures 14 and above as typed text, others as the shown
        // marks of the letters it contains.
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
        // Review mode compares the saved answer with the key, so an empty answer only counts as
        // right against an empty key.
        if (TextRules::compare(saved, right) == 0) {
            Com提示->setText(QStringLiteral("OK - 你真棒！\r\n=>　下一题"));
            setFeedbackColour(Judge::correctColour());
        } else {
            Com提示->setText(QStringLiteral("答案为 [ ") + right + QStringLiteral(" ]\r\n=>　下一题"));
            setFeedbackColour(Judge::wrongColour());
        }
        // For choice natures, each option in the key gets the right mark, and an option chosen but
        // not in the key gets the wrong mark.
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

    for (int i : {0, 9, 10})
        lblLabels[i]->setVisible(showsIdentifiers());
    unsetCursor();
    FocusNextButton();
}

void FrmKsKaoShi::setFeedbackColour(const QColor &c)
{
    feedback = c;
    Com提示->setStyleSheet(feedbackStyle(c));
}

// ---- Pictures and focus ----

void FrmKsKaoShi::CreateFlashControl(int mode)
{
    // Mode 1 or above drops the current host; deleteLater defers the deletion, so pending events
    // can still reach the old widget.
    if (ShockwaveFlash1 && mode >= 1) {
        ShockwaveFlash1->hide();
        ShockwaveFlash1->deleteLater();
        ShockwaveFlash1 = nullptr;
    }
    // Mode 0 keeps an existing host and creates one only when none exists.
    if (ShockwaveFlash1)
        return;
    ShockwaveFlash1 = makePictureHost(this, 1, 580, [this] { ShockwaveFlash1_GotFocus(); });
}

void FrmKsKaoShi::ExtractTuFile(const QString &questionNo, const QString &filePath, int /*flag*/)
{
    bool ok = !filePath.isEmpty();
    // An old file at the path is removed first; if that removal fails, nothing is downloaded and
    // the error box is shown.
    if (ok && QFile::exists(filePath))
        ok = QFile::remove(filePath);
    ok = ok && VdqSqlKu::XiaZaiTuPianDaoWenJian(questionNo, filePath, 1);
    if (!ok) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("从数据库中提取图片文件时出现错误：") + questionNo);
        return;
    }
    // The host is only loaded when the download succeeded, so on failure the previous picture
    // stays.
    ShockwaveFlash1->loadFile(filePath);
    ShockwaveFlash1->show();
    ShockwaveFlash1->raise();
}

void FrmKsKaoShi::ShowTuNormal()
{
    const GeShiPos &g = geo.geoPic1;
    placeHost(ShockwaveFlash1, QRect(g.Left, g.Top - Shift + QuestionTop, g.Width, g.Height),
              PicturePanel::tipInLayout());
    hideZoomButtons(dcButTuDa, dcButTu00, TuZoom);
    FocusNextButton();
}

void FrmKsKaoShi::ShowTuFull()
{
    placeHost(ShockwaveFlash1, PicturePanel::fullArea(), QString());
    showZoomButtons(dcButTuDa, dcButTu00);
    // Full view starts at zoom level 0, so the next zoom click begins from the first step.
    TuZoom = 0;
    dcButTuDa->setText(PicturePanel::captionNotZoomed());
    FocusNextButton();
}

void FrmKsKaoShi::ZoomTu()
{
    placeHost(ShockwaveFlash1, PicturePanel::zoomedRect(TuZoom), PicturePanel::tipZoomed());
    showZoomButtons(dcButTuDa, dcButTu00);
    FocusNextButton();
}

void FrmKsKaoShi::ShockwaveFlash1_GotFocus()
{
    ShowTuFull();
    unsetCursor();
}

void FrmKsKaoShi::dcButTuDa_Click()
{
    // PicturePanel::nextZoom gives both the next level and the caption for it, which keeps the
    // button text in step with TuZoom.
    const PicturePanel::ZoomStep step = PicturePanel::nextZoom(TuZoom);
    TuZoom = step.level;
    dcButTuDa->setText(step.caption);
    ZoomTu();
    unsetCursor();
}

void FrmKsKaoShi::dcButTu00_Click()
{
    ShowTuNormal();
    unsetCursor();
}

void FrmKsKaoShi::RestoreTuAndFocus()
{
    if (ShockwaveFlash1 && !ShockwaveFlash1->isHidden())
        ShowTuNormal();
    FocusNextButton();
}

void FrmKsKaoShi::FocusNextButton()
{
    focusNext(cmdNext, Com提示);
}

// ---- Answering and marking ----

void FrmKsKaoShi::optionClicked(int option)
{
    // Com提示 is hidden only while the exam is open (ShowQuestion shows it for review), so in review
    // a click changes no mark.
    if (Com提示->isHidden()) {
        // A click toggles the option's mark, and each toggle may then submit on its own.
        LabOk[option]->setVisible(LabOk[option]->isHidden());
        CheckAutoSubmit();
    }
    RestoreTuAndFocus();
}

void FrmKsKaoShi::markClicked(int option)
{
    // Clicking a mark only removes it; marking an option goes through optionClicked.
    if (Com提示->isHidden() && !LabOk[option]->isHidden())
        LabOk[option]->hide();
    RestoreTuAndFocus();
}

void FrmKsKaoShi::CheckAutoSubmit()
{
    setCursor(Qt::BusyCursor);
    int n = 0;
    for (ClickLabel *m : LabOk)
        n += m->isHidden() ? 0 : 1;
    if (Judge::autoSubmits(currentNature(), n))
        ButHuiDa_Click();
    unsetCursor();
}

void FrmKsKaoShi::ButHuiDa_Click()
{
    // Only an open exam takes answers (the time limit may have handed in while a box was open).
    if (!examOpen() || position() < 1) {
        FocusNextButton();
        return;
    }
    setCursor(Qt::BusyCursor);
    const int p = position();
    // The row's examinee (label 15) must match the logged-in examinee before anything is sent.
    if (lblLabels[15]->text() != ExamRec.考试人) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("你不能回答{其它考生}的测试题！"));
        return;
    }
    const int nature = currentNature();
    // Typed answers are cut to 20 characters; choice answers are the letters of the marks shown.
    const QString answer = Judge::isTypedNature(nature) ? Judge::typedAnswer(TextHuiDa->text()).left(20)
                                                        : Judge::markedLetters(marksShown(LabOk));
    QDateTime when;
    // The row key identifies the answer on the server, which reports back the time it stored in
    // when.
    if (!ExamRoom::saveAnswer(rows[pos][C主键].toLongLong(), answer, nullptr, &when)) {
        unsetCursor();
        PromptRequest r;
        r.text = QStringLiteral("考试过程中，因多次修改同一道试题的数据，现需要重新提取远程数据！");
        r.title = QStringLiteral("重新提取数据");
        Services::prompter().prompt(this, r);
        // After the prompt, the question is read again so that it shows what the server holds.
        GoToQuestion(p);
        unsetCursor();
        return;
    }
    QVector<QVariant> &row = rows[pos];
    // A null answer is stored as an empty string, so the row never holds a null answer after a
    // save.
    row[C考试回答] = answer.isNull() ? QStringLiteral("") : answer;
    row[C标记人] = QStringLiteral("");
    // The server keeps the points to itself until the hand-in.
    row[C考试得分] = QVariant();
    row[C考试时间] = when;
    lblLabels[14]->setText(answer);
    lblLabels[16]->clear();
    lblLabels[19]->setText(SqlNow.toString(QStringLiteral("yyyy-M-d H:mm:ss")));
    lblLabels[12]->clear();
    setGridColour(p, 1); // answered
    // AnsweredFlags has 121 entries, so positions beyond 120 colour the grid but set no flag.
    if (p <= 120)
        AnsweredFlags[p] = 1;
    // A successful answer moves straight on to the next question.
    cmdNext_Click();
    unsetCursor();
}

void FrmKsKaoShi::CmdBiaoJi_Click()
{
    if (!examOpen()) {
        // In review, marking is pointless, so the button is disabled the first time it is pressed.
        CmdBiaoJi->setEnabled(false);
        return;
    }
    // With no current position, the first grid cell is marked.
    setGridColour(std::max(position(), 1), 2); // marked
    unsetCursor();
}

void FrmKsKaoShi::lblLabels_Click(int index)
{
    // Label 14 shows the saved answer; clicking it in an open exam offers to answer the question
    // again.
    if (index == 14 && TextRules::greaterThanBlank(lblLabels[14]->text()) && examOpen()) {
        const bool again = Services::prompter().ask(this, QStringLiteral("你将清空当前答案，重新回答此题吗？"),
                                                    QString(), PromptAnswer::Yes, PromptIcon::None);
        // The exam is checked again after the question box because the timer can hand in while it
        // is open; the saved answer stays until a new one is sent.
        if (again && examOpen()) {
            TextHuiDa->setVisible(geo.geoHuiDaOn);
            ButHuiDa->setVisible(geo.geoButHuiDaOn);
        }
    }
    RestoreTuAndFocus();
}

void FrmKsKaoShi::Com提示_Click()
{
    cmdNext_Click();
}

void FrmKsKaoShi::dcButton成绩_Click()
{
    // Both the examinee and the exam type are needed to ask the server for the score report.
    if (!TextRules::greaterThanBlank(ExamRec.考类) || !TextRules::greaterThanBlank(ExamRec.考试人)) {
        Services::prompter().inform(this, QStringLiteral("[考试人]、[考类]为空，不能查看此考生的考试成绩！"));
        return;
    }
    setCursor(Qt::BusyCursor);
    const QString report = VdqSqlKu::PingFenKaoSheng(ExamRec.考试人, ExamRec.考类);
    unsetCursor();
    // An empty or blank report from PingFenKaoSheng is shown as a network error.
    Services::prompter().inform(this, TextRules::greaterThanBlank(report) ? report : QStringLiteral("网络出错误了！"));
}
