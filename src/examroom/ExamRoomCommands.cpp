/*
 * Registers the exam room with the launcher. A command keyed by the online-exam button runs the
 * examinee log-in modally, then the exam window if it was asked for. It also sets the hooks that
 * the log-in window uses to open its category and examinee lists.
 */
#include "ExamRoomCommands.h"
#include "FrmKsDengLu.h"
#include "FrmKsKaoSheng.h"
#include "FrmKsKaoShi.h"
#include "FrmKsLeibie.h"
#include "core/FrmLogin.h"
#include "widgets/parts/Services.h"

namespace {
void openExamRoom(FrmLogin &launcher)
{
    bool startExam = false;
    {
        // Only examRequested() leaves this block; the log-in window itself is destroyed at the
        // closing brace.
        FrmKsDengLu login(&launcher);
        launcher.openModal(&login);
        startExam = login.examRequested();
    }
    // The log-in window is gone before the exam window opens; ExamRec and the exam session carry the examinee.
    if (startExam) {
        // The busy cursor stays through the exam window's construction and its whole modal run,
        // and is reset only once it closes.
        launcher.setCursor(Qt::BusyCursor);
        FrmKsKaoShi exam(&launcher);
        launcher.openModal(&exam);
        launcher.unsetCursor();
    }
}
} // namespace

void registerExamRoomCommands()
{
    // Each hook builds its window on the caller's parent, runs it modally through
    // Services::modalRunner and destroys it on return.
    FrmKsDengLu::openCategories = [](QWidget *parent) {
        FrmKsLeibie w(parent);
        Services::modalRunner().exec(&w);
    };
    FrmKsDengLu::openExaminees = [](QWidget *parent) {
        FrmKsKaoSheng w(parent);
        Services::modalRunner().exec(&w);
    };
    FrmLogin::commands.insert(QStringLiteral("dcBut在线考试"), &openExamRoom);
}
