#include "core/VdqMain.h"
#include "authoring/AuthoringCommands.h"
#include "study/StudyCommands.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    registerStudyCommands();
    registerAuthoringCommands();
    return VdqMain::Main(app);
}
