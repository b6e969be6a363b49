#include "core/VdqMain.h"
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
    return VdqMain::Main(app);
}
