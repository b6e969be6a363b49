/*
 * Opens the paper upload and download windows from the launcher's buttons, but only after checking
 * that the Internet and the central database can be reached. Each opener sets a busy cursor and
 * clears it on every path before a message or a window appears. Upload also requires at least one
 * local paper the user may upload, and it recounts all papers before its window lists them.
 */
#include "ExchangeCommands.h"
#include "FrmShiJuanUp.h"
#include "FrmXiaZaiSJ.h"

#include "authoring/PaperStats.h"
#include "core/FrmLogin.h"
#include "core/Settings.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

using namespace VdqMain;

namespace ExchangeCommands {

namespace {
// The Internet and the central database; false (message shown) when either is missing.
bool remoteReady(FrmLogin &launcher)
{
    if (!VdqMyNet::IsOnline()) {
        launcher.unsetCursor();
        Services::prompter().inform(&launcher, QStringLiteral("无法连接网络，请查看电脑的网络连接是否正常？"));
        return false;
    }
    if (!VdqSqlKu::LianJieYuanCheng()) {
        launcher.unsetCursor();
        Services::prompter().inform(&launcher, YcErrMsg);
        return false;
    }
    return true;
}
} // namespace

void openUpload(FrmLogin &launcher)
{
    launcher.setCursor(Qt::BusyCursor);
    if (!remoteReady(launcher))
        return;
    const ProgramSettings &s = Settings::get();
    // The two privileged users named in Settings, or anyone with 信誉度 8 or more, may upload any
    // local paper; everyone else may upload only their own.
    const bool all =
        UserRec.用户号 == s.firstPrivilegedUser || UserRec.用户号 == s.secondPrivilegedUser || UserRec.信誉度 >= 8;
    const BoundQuery count =
        all ? BoundQuery{QStringLiteral(R"(select "编号" from "试卷库")"), {}}
            : BoundQuery{QStringLiteral(R"(select "编号" from "试卷库" where "用户号" = ?)"), {UserRec.用户号}};
    // Fewer than one counted row stops here with a message, before any recount.
    if (VdqLocal::CountQuery(count) < 1) {
        launcher.unsetCursor();
        Services::prompter().inform(&launcher, QStringLiteral("本地[试卷库]中没有你可上传的试卷，请进行其它操作！"));
        return;
    }
    VdqLocal::UpdateAllPaperCounts(); // a paper that cannot be recounted is listed with its old counts
    launcher.unsetCursor();
    FrmShiJuanUp window(&launcher);
    launcher.openModal(&window);
}

void openDownload(FrmLogin &launcher)
{
    launcher.setCursor(Qt::BusyCursor);
    if (!remoteReady(launcher))
        return;
    // The window is built while the busy cursor is still shown, and the cursor is cleared only
    // before it opens.
    FrmXiaZaiSJ window(&launcher);
    launcher.unsetCursor();
    launcher.openModal(&window);
}

} // namespace ExchangeCommands

void registerExchangeCommands()
{
    FrmLogin::commands.insert(QStringLiteral("dcBut上传试题"), &ExchangeCommands::openUpload);
    FrmLogin::commands.insert(QStringLiteral("dcBut下载试题"), &ExchangeCommands::openDownload);
}
