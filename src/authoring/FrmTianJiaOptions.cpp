// The question editor: the nature layout, the answer list and the defaults of a new question.
#include "FrmTianJia.h"
#include "QuestionRules.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace VdqMain;

namespace {
QString followUpText()
{
    // Written into option E when the nature is 0.
    return QStringLiteral("以上知识已学会了，点击此处显示附加信息。");
}
QString trueText()
{
    // Written into option A for nature 1, with falseText in option B.
    return QStringLiteral(" 正确 -- Yes");
}
QString falseText()
{
    return QStringLiteral(" 错误 -- No");
}

void placeTw(QWidget *w, const GeShiPos &g)
{
    // All four values of a layout position are twips and are converted one by one.
    w->setGeometry(twipsToPx(g.Left), twipsToPx(g.Top), twipsToPx(g.Width), twipsToPx(g.Height));
}
} // namespace

void FrmTianJia::LayoutByXingZhi()
{
    // The picture test here uses greaterThanTwoBlanks, while ShowQuestion's hasPic test uses
    // greaterThanBlank.
    const bool usePic = CheckPic->isChecked() || TextRules::greaterThanTwoBlanks(txtFields[15]->text()) ||
                        TextRules::greaterThanTwoBlanks(txtFields[22]->text());
    const int nature = currentNatureFromBox();
    VdqGeShi::SetTiXingGeShi(nature, usePic);
    geo = VdqGeShi::GeShiRec;
    // The answer list is rebuilt from the new nature before any option text changes below.
    FillDaAnList(nature);

    // The picture slots: the frame shows when the slot holds a picture or the layout has room for one.
    struct Slot {
        QLineEdit *type;
        const GeShiPos &pos;
        QGroupBox *frame;
        PictureHost *host;
        // Only the slot-1 host is raised to the front when it holds a picture.
        bool toFront;
    };
    const Slot pictureSlots[2] = {{txtFields[15], geo.geoPic1, FrameTu1, ShockwaveFlash1, true},
                                  {txtFields[22], geo.geoPic2, FrameTu2, ShockwaveFlash2, false}};
    for (const Slot &s : pictureSlots) {
        const bool stored = TextRules::greaterThanBlank(s.type->text());
        // The frame shows when a picture is stored or the layout reserves room. The host itself
        // shows only when a picture is stored.
        if (stored || s.pos.Visible) {
            s.frame->show();
            s.host->setGeometryTwips(s.pos.Left, s.pos.Top, s.pos.Width, s.pos.Height);
            if (stored) {
                s.host->show();
                if (s.toFront)
                    s.host->raise();
            } else {
                s.host->hide();
            }
        } else {
            s.frame->hide();
            s.host->hide();
        }
    }

    for (int k = 1; k <= 7; ++k) {
        placeTw(RichTextBox_[k], geo.geoRtb[k]);
        // Each box's visibility follows the Visible flag of its layout position.
        RichTextBox_[k]->setVisible(geo.geoRtb[k].Visible);
    }
    for (int i = 1; i <= 5; ++i) {
        QLabel *letter = lblLabels[15 + i];
        letter->move(twipsToPx(geo.geoLabLeft[i]), twipsToPx(geo.geoLabTop[i]));
        // Letter i belongs to option box i + 1. For example, lblLabels[16] (A) shows exactly when
        // RichTextBox_[2] does.
        letter->setVisible(geo.geoRtb[i + 1].Visible);
    }

    // The option texts that the nature fixes.
    RichTextBox *const *opt = &RichTextBox_[2]; // opt[0..4] = A..E
    // Indices here count from A = 0, so empty(2, 4) clears options C, D and E.
    auto empty = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            opt[i]->setText(QString());
    };
    // Only the named options are unlocked, and E is locked when asked. Lock states of other
    // options are left as they were.
    auto lockUnused = [&](int usedFrom, int usedTo, bool lockE) {
        for (int i = usedFrom; i <= usedTo; ++i)
            opt[i]->setLocked(false);
        if (lockE)
            opt[4]->setLocked(true);
    };
    // Nature 0 clears A to D, fills E with the follow-up text, fixes the answer to "E" with its
    // field disabled, and unlocks only E.
    if (nature == 0) {
        empty(0, 3);
        opt[4]->setText(followUpText());
        txtFields[14]->setText(QStringLiteral("E"));
        txtFields[14]->setEnabled(false);
        lockUnused(4, 4, false);
    } else if (nature == 1) {
        if (IsAdding || NatureChanged) {
            opt[0]->setText(trueText());
            opt[1]->setText(falseText());
        }
        // Even on a stored row, the true/false texts are rewritten whenever option A or B passes
        // atMostBackspace.
        if (TextRules::atMostBackspace(opt[0]->text()) || TextRules::atMostBackspace(opt[1]->text())) {
            opt[0]->setText(trueText());
            opt[1]->setText(falseText());
        }
        empty(2, 4);
        lockUnused(0, 1, false);
    } else if (nature == 2 || nature == 8) {
        lockUnused(0, 4, false);
    } else if ((nature >= 3 && nature <= 7) || (nature >= 9 && nature <= 13)) {
        empty(4, 4);
        lockUnused(0, 3, true);
    } else if (nature == 14 || nature == 15) {
        // Natures 14 and 15 clear every option but change no locks. Any other nature leaves the
        // texts as they are.
        empty(0, 4);
    }

    if (NatureChanged)
        txtFields[28]->setText(QuestionRules::defaultScoreText(nature));
}

void FrmTianJia::FillDaAnList(int nature)
{
    // The list is always cleared. For a nature outside 0..15 it stays empty and its enabled state
    // is not touched.
    ComboDaAn->clear();
    if (nature >= 0 && nature <= 13) {
        ComboDaAn->addItems(QuestionRules::answerItems(nature));
        const QString answer = txtFields[14]->text();
        // QuestionRules::repairAnswer may rewrite the stored answer to fit the nature. The field
        // is written only when the repair changed it.
        const QString repaired = QuestionRules::repairAnswer(nature, answer);
        if (repaired != answer)
            txtFields[14]->setText(repaired);
        // The list shows the row's answer where it offers it; choosing still copies the item.
        ComboDaAn->setCurrentIndex(ComboDaAn->findText(TextRules::trim(repaired)));
        ComboDaAn->setEnabled(true);
        txtFields[14]->setEnabled(false);
    } else if (nature == 14 || nature == 15) {
        ComboDaAn->setEnabled(false);
        // For natures 14 and 15 the answer is typed into the field, and the list stays disabled
        // and empty.
        txtFields[14]->setEnabled(true);
    }
}

namespace {
QString today()
{
    // The date comes from the Services clock, formatted yyyy-MM-dd.
    return Services::clock().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

bool FrmTianJia::NewRecordDefaults(const QString &id)
{
    // Fields 0 to 5 come from the user record and the new id. Field 1 gets 权限级 plus 100 (a level
    // of 3 gives 103), and field 2 gets 信誉度 capped at 6.
    txtFields[0]->setText(UserRec.用户号);
    txtFields[1]->setText(QString::number(UserRec.权限级 + 100));
    txtFields[2]->setText(QString::number(std::min(UserRec.信誉度, 6)));
    txtFields[3]->setText(today());
    txtFields[4]->setText(today());
    txtFields[5]->setText(id);
    txtFields[6]->setText(QStringLiteral("10"));
    // The five classification codes come from the paper record into fields 7 to 11. ShowClassNames
    // then shows their names.
    const QString codes[5] = {PaperRec.位置, PaperRec.阶段, PaperRec.类别, PaperRec.性质, PaperRec.难度};
    for (int i = 0; i < 5; ++i)
        txtFields[7 + i]->setText(codes[i]);
    ShowClassNames();
    txtFields[12]->setText(UserRec.试卷号);
    for (int i : {13, 14, 15, 18, 22})
        txtFields[i]->clear();
    txtFields[16]->setText(QStringLiteral("0"));
    txtFields[17]->setText(QStringLiteral("0"));
    ShockwaveFlash1->hide();
    ShockwaveFlash2->hide();
    RichTextBox_[1]->setText(QStringLiteral("新试题--"));
    for (int n = 2; n <= 7; ++n)
        RichTextBox_[n]->setTextRtf(QString());
    txtFields[24]->setText(QStringLiteral("30"));
    for (int i : {25, 26, 27})
        txtFields[i]->setText(QStringLiteral("0"));
    const bool editor = UserRec.信誉度 >= 1;
    Combo得分数->setVisible(editor);
    Combo答题秒数->setVisible(editor);
    txtFields[6]->setEnabled(editor);
    const int nature = currentNatureFromBox();
    // A nature outside 0..15 returns false after most fields have already been written. Only the
    // score and the fields after it are skipped.
    if (nature < 0 || nature > 15)
        return false;
    txtFields[28]->setText(QuestionRules::defaultScoreText(nature));
    for (int i : {29, 30, 31, 34})
        txtFields[i]->clear();
    txtFields[32]->setText(TextRules::unsetDate().toString(Qt::ISODate));
    txtFields[33]->setText(QStringLiteral("0"));
    return true;
}

// Unlike NewRecordDefaults, this keeps the copied row's classification codes, option texts B to
// explanation and answer time. Their shown names are not refreshed here.
bool FrmTianJia::NewRecordCopyDefaults(const QString &id)
{
    txtFields[0]->setText(UserRec.用户号);
    txtFields[1]->setText(QString::number(UserRec.权限级 + 100));
    txtFields[2]->setText(QString::number(std::min(UserRec.信誉度, 6)));
    txtFields[3]->setText(today());
    txtFields[4]->setText(today());
    txtFields[5]->setText(id);
    const std::optional<int> sort = QuestionRules::sortAfterPosition(TextJiLu->text());
    // When no sort position can be derived from TextJiLu's text, it returns false with fields 0 to
    // 5 already rewritten.
    if (!sort)
        return false;
    txtFields[6]->setText(QString::number(*sort));
    txtFields[12]->setText(UserRec.试卷号);
    for (int i : {13, 14, 15, 18, 22})
        txtFields[i]->clear();
    txtFields[16]->setText(QStringLiteral("0"));
    txtFields[17]->setText(QStringLiteral("0"));
    ShockwaveFlash1->hide();
    ShockwaveFlash2->hide();
    RichTextBox_[1]->setText(QStringLiteral("新试题--"));
    for (int i : {25, 26, 27})
        txtFields[i]->setText(QStringLiteral("0"));
    const bool editor = UserRec.信誉度 >= 1;
    Combo得分数->setVisible(editor);
    Combo答题秒数->setVisible(editor);
    txtFields[6]->setEnabled(editor);
    for (int i : {29, 30, 31, 34})
        txtFields[i]->clear();
    txtFields[32]->setText(TextRules::unsetDate().toString(Qt::ISODate));
    txtFields[33]->setText(QStringLiteral("0"));
    return true;
}
