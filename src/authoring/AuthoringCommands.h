#pragma once

class FrmLogin;

// The launcher's buttons of the paper list and the user settings.
namespace AuthoringCommands {

// 设定试卷: recounts every paper, then shows the paper list.
void openPaperList(FrmLogin &launcher);
// 本机参数设置, and where the launcher or a study button sends the user to the settings.
void openSettings(FrmLogin &launcher);

} // namespace AuthoringCommands

// Hands the two buttons to the launcher. Called once at start-up (and by tests) before the launcher is used.
void registerAuthoringCommands();
