/*
 * Supplies the launcher's handlers for the paper-list and settings buttons and registers them in
 * FrmLogin::commands under their button names. Each handler builds its window on the launcher and
 * runs it through the launcher's openModal, returning once it closes.
 */
#include "AuthoringCommands.h"
#include "FrmShiJuanBiao.h"
#include "FrmUserGL.h"
#include "PaperStats.h"
#include "core/FrmLogin.h"

namespace AuthoringCommands {

void openPaperList(FrmLogin &launcher)
{
    launcher.setCursor(Qt::BusyCursor);
    VdqLocal::UpdateAllPaperCounts(); // a paper that cannot be recounted is listed with its old counts
    launcher.unsetCursor();
    FrmShiJuanBiao list(&launcher);
    launcher.openModal(&list);
}

void openSettings(FrmLogin &launcher)
{
    FrmUserGL settings(&launcher);
    launcher.openModal(&settings);
}

} // namespace AuthoringCommands

void registerAuthoringCommands()
{
    FrmLogin::commands.insert(QStringLiteral("dcBut试卷管理"), &AuthoringCommands::openPaperList);
    FrmLogin::commands.insert(QStringLiteral("dcBut设置"), &AuthoringCommands::openSettings);
}
