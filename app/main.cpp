#include "core/VdqMain.h"
#include "examroom/ExamRoomCommands.h"
#include "exchange/AccountCommands.h"
#include "exchange/ExchangeCommands.h"
#include "authoring/AuthoringCommands.h"
#include "authoring/EditorCommands.h"
#include "study/StudyCommands.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    registerStudyCommands();
    registerAuthoringCommands();
    registerEditorCommands();
    registerAccountCommands();
    registerExchangeCommands();
    registerExamRoomCommands();
    return VdqMain::Main(app);
}
