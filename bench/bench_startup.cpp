// Time from start-up to the launcher shown, on the seed bank and on a generated bank of 100,000 questions
// in 500 papers. Start-up reads the built-in user, the version record, the lists and the default paper only,
// so both figures should be alike.
//
//   bench_startup [questions] [papers]      (defaults 100000 500)
#include "BankGenerator.h"
#include "BenchTimer.h"
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/LocalSetup.h"
#include "core/VdqMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
double medianStartupMs(const QString &folder, int runs)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i) {
        VdqMain::SetDataFolder(folder);
        QElapsedTimer t;
        t.start();
        if (!VdqMain::StartUp())
            return -1;
        FrmLogin launcher; // closed after the time is taken
        launcher.show();
        QCoreApplication::processEvents();
        times << t.nsecsElapsed() / 1e6;
    }
    return median(times);
}
}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::Doubles doubles;
    const int questions = argc > 1 ? atoi(argv[1]) : 100000;
    const int papers = argc > 2 ? atoi(argv[2]) : 500;
    QTextStream out(stdout);

    QTemporaryDir seedDir, bigDir;
    QString error;
    if (!LocalSetup::createDatabase(seedDir.filePath(QStringLiteral("QrxTiKu100.mdb")), true, &error)) {
        out << "seed bank: " << error << "\n";
        return 1;
    }
    QElapsedTimer gen;
    gen.start();
    BankShape shape;
    shape.questions = questions;
    shape.papers = papers;
    if (!GenerateBank(bigDir.filePath(QStringLiteral("QrxTiKu100.mdb")), shape, &error)) {
        out << "generated bank: " << error << "\n";
        return 1;
    }
    out << "generated " << questions << " questions in " << papers << " papers in " << gen.elapsed() << " ms\n";

    const int runs = 15;
    const double seed = medianStartupMs(seedDir.path(), runs);
    const double big = medianStartupMs(bigDir.path(), runs);
    out << "start-up to launcher shown, median of " << runs << " runs:\n";
    out << "  seed bank (30 questions):        " << QString::number(seed, 'f', 2) << " ms\n";
    out << "  generated bank (" << questions << " questions): " << QString::number(big, 'f', 2) << " ms\n";
    out << "  ratio generated/seed:            " << QString::number(big / seed, 'f', 2) << "\n";
    return 0;
}
