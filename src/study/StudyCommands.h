#pragma once
#include <QString>

class FrmLogin;

// The launcher's three study buttons and its mock-test button.
namespace StudyCommands {

// The window title's description of the current user's selection: the default paper's name, or the stage and
// category names, or the whole bank.
QString SelectionDescription();

// One study button: builds XueXiSql and XueXiBiaoTi for the mode ("顺序", "难点" or "随机"), checks that the
// selection finds a question and opens the study window modally; without a question the user is sent to the
// settings.
void start(FrmLogin &launcher, const QString &mode);

// The mock-test button: continues the kept set after asking, or draws a new one from the user's selection, and
// opens the mock-exam window modally; without a question the user is sent to the settings.
void startMockExam(FrmLogin &launcher);

} // namespace StudyCommands

// Hands the study buttons and the mock-test button to the launcher. Called once at start-up (and by tests) before the launcher is used.
void registerStudyCommands();
