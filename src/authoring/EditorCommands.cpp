/*
 * Opens the question editor and, when the editor asks for it, the paper window afterwards.
 * registerEditorCommands hands this to the launcher's question-entry button and to the edit
 * buttons of the study and mock-exam windows. Both dialogs run through the launcher's openModal
 * when the parent is the launcher, and through Services::modalRunner otherwise.
 */
#include "EditorCommands.h"
#include "FrmShiJuan.h"
#include "FrmTianJia.h"
#include "core/FrmLogin.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "study/FrmKaoShi.h"
#include "study/FrmXueXi.h"
#include "widgets/parts/Services.h"

using namespace VdqMain;

namespace EditorCommands {

namespace {
int runModal(QWidget *parent, QDialog *dialog)
{
    // Only a parent that is the launcher itself goes through openModal; any other parent,
    // including a study window, uses the shared modal runner.
    if (auto *launcher = qobject_cast<FrmLogin *>(parent))
        return launcher->openModal(dialog);
    return Services::modalRunner().exec(dialog);
}
} // namespace

void openEditor(QWidget *parent)
{
    bool paperWanted = false;
    {
        FrmTianJia editor(parent);
        runModal(parent, &editor);
        paperWanted = editor.paperWindowRequested();
    }
    // The editor is gone (with its connection) before the paper window opens.
    if (paperWanted) {
        FrmShiJuan paper(parent);
        runModal(parent, &paper);
    }
}

void start(FrmLogin &launcher)
{
    // CanFaBiaoHao is emptied first, so the editor works from the paper loaded here for
    // UserRec.试卷号.
    CanFaBiaoHao.clear();
    VdqLocal::LoadPaperRec(UserRec.试卷号);
    openEditor(&launcher);
    launcher.unsetCursor();
}

} // namespace EditorCommands

void registerEditorCommands()
{
    FrmLogin::commands.insert(QStringLiteral("dcBut录入试题"),
                              [](FrmLogin &launcher) { EditorCommands::start(launcher); });
    FrmXueXi::openQuestionEditor = [](QWidget *parent) { EditorCommands::openEditor(parent); };
    FrmKaoShi::openQuestionEditor = [](QWidget *parent) { EditorCommands::openEditor(parent); };
}
