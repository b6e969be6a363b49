#include "core/VdqMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return VdqMain::Main(app);
}
