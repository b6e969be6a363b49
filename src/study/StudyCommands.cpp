/*
 * Turns the launcher's study buttons and mock-test button into commands. registerStudyCommands
 * binds each button in Modes to start with its mode text, and the mock-test button to
 * startMockExam. start writes the study statement and the window title into the shared XueXiSql
 * and XueXiBiaoTi. It then opens FrmXueXi modally only when that statement finds a row, and
 * otherwise sends the user to the settings. startMockExam keeps the stored mock set when the user
 * agrees, or else draws a new one, and then opens FrmKaoShi. Both commands open the question
 * editor only after their window has been destroyed.
 */
#include "StudyCommands.h"
#include "FrmKaoShi.h"
#include "FrmXueXi.h"
#include "MockExam.h"
#include "StudyQuery.h"
#include "core/FrmLogin.h"
#include "core/TextRules.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

using namespace VdqMain;

namespace StudyCommands {

namespace {
// Ties a launcher button name to the mode text that start receives and to the prefix of the study
// window's title in that mode.
struct Mode {
    const char *button;
    const char *mode;
    const char *titlePrefix;
};
const Mode Modes[] = {
    {"dcBut顺序学习", "顺序", "顺序学习  ---  "},
    {"dcBut难点学习", "难点", "难点学习  ---  "},
    {"dcBut随机学习", "随机", "随机学习  ---  "},
};

// A mode that is not in Modes gets an empty prefix, so the title is then only the selection
// description.
QString titlePrefix(const QString &mode)
{
    for (const Mode &m : Modes)
        if (mode == QString::fromUtf8(m.mode))
            return QString::fromUtf8(m.titlePrefix);
    return QString();
}
} // namespace

QString SelectionDescription()
{
    if (TextRules::greaterThanBlank(UserRec.试卷号)) {
        // LoadPaperRec fills the shared PaperRec, and its name becomes the whole description;
        // stage and category are not consulted.
        VdqLocal::LoadPaperRec(UserRec.试卷号);
        return PaperRec.名称;
    }
    // A code that is no longer in its list cannot be named: that part is left out.
    QStringList parts;
    const bool stageSet = TextRules::greaterThanBlank(UserRec.阶段);
    const bool categorySet = TextRules::greaterThanBlank(UserRec.类别);
    if (stageSet) {
        const int i = VdqLieBiao5ID::FindStageId(UserRec.阶段);
        if (i >= 0)
            parts << QStringLiteral("学习阶段为：[") + VdqLieBiao5ID::JieDuan.Name[i] + u']';
    }
    if (categorySet) {
        const int i = VdqLieBiao5ID::FindCategoryId(UserRec.类别);
        if (i >= 0)
            parts << QStringLiteral("专业类别为：[") + VdqLieBiao5ID::LeiBie.Name[i] + u']';
    }
    // The whole bank is named only when neither code is set; codes that are set but found in
    // neither list give empty text.
    if (!stageSet && !categorySet)
        return QStringLiteral("综合学习本地数据库中的所有试题");
    return parts.join(QStringLiteral(" + "));
}

void start(FrmLogin &launcher, const QString &mode)
{
    launcher.setCursor(Qt::BusyCursor);
    XueXiSql = StudyQuery::BuildStudyQuery(mode);
    // The random order sorts on 随机数, so the selected rows get fresh keys before the study window
    // runs XueXiSql; the shuffle's result is not checked.
    if (mode == QStringLiteral("随机"))
        StudyQuery::ShuffleQuestions(StudyQuery::BuildUserWhere()); // on failure the last numbers stay
    // For example "顺序" with a default paper set gives "顺序学习  ---  " followed by the paper's name.
    XueXiBiaoTi = titlePrefix(mode) + SelectionDescription();
    // An empty selection never opens the window: the user is told, dcBut设置_Click opens the
    // settings, and the command ends.
    if (VdqLocal::CountQuery(XueXiSql) < 1) {
        launcher.unsetCursor();
        Services::prompter().inform(
            &launcher, QStringLiteral("按你当前设定的选择条件，本地数据库中无对应记录，请重新设置你的选择条件！"));
        launcher.dcBut设置_Click();
        launcher.unsetCursor();
        return;
    }
    bool editWanted = false;
    {
        // The window lives in this block so that it is destroyed before the editor opens;
        // editRequested is read while it still exists, even when it never loaded.
        FrmXueXi window(&launcher);
        if (window.loaded())
            launcher.openModal(&window);
        editWanted = window.editRequested();
    }
    // The study window is gone (with its connection) before the editor opens on CanFaBiaoHao.
    if (editWanted && FrmXueXi::openQuestionEditor)
        FrmXueXi::openQuestionEditor(&launcher);
    launcher.unsetCursor();
}

void startMockExam(FrmLogin &launcher)
{
    launcher.setCursor(Qt::BusyCursor);
    // The same statement counts the kept set now and, after a draw, the new set.
    const BoundQuery kept = VdqLocal::MockExamRowsQuery();
    bool open = VdqLocal::CountQuery(kept) > 0;
    if (open) {
        PromptRequest r;
        r.text =
            QStringLiteral("本机数据库中，有上次留下的模拟考题。\r\n\r\n点击【是】，保留原有考题，继续进行模拟考试；"
                           "\r\n\r\n点击【否】，删除原有模拟考题，新建一套模拟考试题。");
        r.title = QStringLiteral("是否--继续上次的模拟考试？");
        r.buttons = PromptButtons::YesNo;
        r.defaultButton = PromptAnswer::Yes;
        // With a kept set, only Yes keeps it; No, like having no kept set at all, leads to a new
        // draw.
        open = Services::prompter().prompt(&launcher, r) == PromptAnswer::Yes;
    }
    if (!open) {
        // The draw replaces the old set in one transaction: when it fails, the old set and its state remain.
        if (!VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), UserRec.考题数)) {
            launcher.unsetCursor();
            Services::prompter().inform(&launcher,
                                        QStringLiteral("新建模拟考题时出现错误，原有的模拟考题没有改变，请稍后再试！"));
            return;
        }
        // A draw that succeeds yet selects nothing sends the user to the settings instead of
        // opening an empty exam.
        const int made = VdqLocal::CountQuery(kept);
        launcher.unsetCursor();
        if (made < 1) {
            Services::prompter().inform(
                &launcher, QStringLiteral("按你设定的用户参数，本地数据库中无对应考试数据，请重新设置你的选择范围！"));
            launcher.dcBut设置_Click();
            launcher.unsetCursor();
            return;
        }
    }
    launcher.unsetCursor();
    bool editWanted = false;
    {
        FrmKaoShi window(&launcher);
        launcher.openModal(&window);
        editWanted = window.editRequested();
    }
    // The exam window is gone (with its connection) before the editor opens on CanFaBiaoHao.
    if (editWanted && FrmKaoShi::openQuestionEditor)
        FrmKaoShi::openQuestionEditor(&launcher);
    launcher.unsetCursor();
}

} // namespace StudyCommands

// Each button's lambda captures its own copy of the mode text; the mock-test button is bound
// straight to startMockExam.
void registerStudyCommands()
{
    for (const StudyCommands::Mode &m : StudyCommands::Modes) {
        const QString mode = QString::fromUtf8(m.mode);
        FrmLogin::commands.insert(QString::fromUtf8(m.button),
                                  [mode](FrmLogin &launcher) { StudyCommands::start(launcher, mode); });
    }
    FrmLogin::commands.insert(QStringLiteral("dcBut模拟测试"), &StudyCommands::startMockExam);
}
