// Prepares a data folder: creates the local database with the seed data when it is missing,
// and installs the help file.
#include "core/LocalSetup.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: xelorin-mkdb <data folder>\n";
        return 2;
    }
    Settings::load(args.at(1));
    QString error;
    if (!LocalSetup::prepareDataFolder(args.at(1), &error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}
