#pragma once

class FrmLogin;
class QWidget;

// The launcher's question-entry button and the edit buttons of the study and mock-exam windows.
namespace EditorCommands {

// Opens the question editor modally on CanFaBiaoHao (empty: the default paper's or the user's own questions);
// when the editor was closed by its paper button, the paper window follows on CanShiJuanID.
void openEditor(QWidget *parent);

// The launcher's 试题管理 with a default paper: loads the paper and opens the editor on its questions.
void start(FrmLogin &launcher);

} // namespace EditorCommands

// Hands the editor to the launcher (dcBut录入试题) and to the study and mock-exam windows. Called once at
// start-up (and by tests) before the launcher is used.
void registerEditorCommands();
