#include "core/VdqMain.h"
#include "study/StudyCommands.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    registerStudyCommands();
    return VdqMain::Main(app);
}
