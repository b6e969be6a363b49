#pragma once
#include <QString>

class FrmLogin;

// The launcher's three study buttons.
namespace StudyCommands {

// The window title's description of the current user's selection: the default paper's name, or the stage and
// category names, or the whole bank.
QString SelectionDescription();

// One study button: builds XueXiSql and XueXiBiaoTi for the mode ("顺序", "难点" or "随机"), checks that the
// selection finds a question and opens the study window modally; without a question the user is sent to the
// settings.
void start(FrmLogin &launcher, const QString &mode);

} // namespace StudyCommands

// Hands the study buttons to the launcher. Called once at start-up (and by tests) before the launcher is used.
void registerStudyCommands();
