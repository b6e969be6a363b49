// The mock exam on a generated bank of 100,000 questions in 500 papers: drawing a set of 120 questions from the
// whole bank (the reshuffle of every selected row included) and from one paper, and opening the exam window on
// the drawn set.
//
//   bench_mockexam [questions] [papers]      (defaults 100000 500)
#include "BankGenerator.h"
#include "BenchTimer.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "study/FrmKaoShi.h"
#include "study/MockExam.h"
#include "study/StudyQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Set before the application object is made, so the windows below open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::Doubles doubles;
    const int questions = argc > 1 ? atoi(argv[1]) : 100000;
    const int papers = argc > 2 ? atoi(argv[2]) : 500;
    QTextStream out(stdout);

    QTemporaryDir dir;
    BankShape shape;
    shape.questions = questions;
    shape.papers = papers;
    QString error;
    // The bank is written into the temporary folder that then becomes the data folder, and is
    // removed with it when the program ends.
    if (!GenerateBank(dir.filePath(QStringLiteral("QrxTiKu100.mdb")), shape, &error)) {
        out << "generated bank: " << error << "\n";
        return 1;
    }
    VdqMain::SetDataFolder(dir.path());
    QDir().mkpath(VdqMain::TkPicDir);
    if (!VdqMain::StartUp()) {
        out << "start-up failed\n";
        return 1;
    }
    out << "bank: " << questions << " questions in " << papers << " papers\n";
    const int runs = 5;
    // The start-up's paper is kept: an empty paper number draws from the whole bank, this one from
    // one paper.
    const QString paper = VdqMain::UserRec.试卷号;

    out << "\ndrawing a set of 120 (median of " << runs << "):\n";
    for (bool wholeBank : {true, false}) {
        VdqMain::UserRec.试卷号 = wholeBank ? QString() : paper;
        const BoundQuery where = StudyQuery::BuildUserWhere();
        bool ok = true;
        // ok is combined with every run's result, so a single failed draw among the five marks the
        // line failed.
        const double ms = medianMs(runs, [&] { ok = VdqLocal::GenerateMockExam(where, 120) && ok; });
        // The reshuffle is timed on its own with the same condition, to show its share of the
        // draw.
        const double shuffle = medianMs(runs, [&] { StudyQuery::ShuffleQuestions(where); });
        out << "  " << (wholeBank ? "whole bank " : "one paper  ") << QString::number(ms, 'f', 1).rightJustified(8)
            << " ms" << (ok ? "" : "   (failed)") << "   of which the reshuffle alone "
            << QString::number(shuffle, 'f', 1) << " ms\n";
    }

    VdqMain::UserRec.试卷号.clear();
    // The set is drawn once from the whole bank, so the window opens on 120 questions.
    VdqLocal::GenerateMockExam(StudyQuery::BuildUserWhere(), 120);
    int rows = 0;
    // Each run builds and destroys a window; rows keeps the last one's count.
    const double open = medianMs(runs, [&] {
        FrmKaoShi w;
        rows = w.rowCount();
    });
    out << "\nopening the exam window on the set: " << QString::number(open, 'f', 1) << " ms (" << rows
        << " questions)\n";
    {
        FrmKaoShi w;
        const int moves = 240;
        QElapsedTimer t;
        t.start();
        for (int i = 1; i <= moves; ++i)
            w.dcButton1_Click((i % 120) + 1);
        out << "grid jump (mean of " << moves << "): " << QString::number(t.nsecsElapsed() / 1e6 / moves, 'f', 2)
            << " ms\n";
    }
    return 0;
}
