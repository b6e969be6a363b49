// The study window on a generated bank of 100,000 questions in 500 papers: opening it on the whole bank in
// each of the launcher's orders, moving to the next question, and the random order's shuffle of every row
// beside a bare SQLite update of the same rows in one transaction (the floor). For scale, the time to read
// every row of the study statement, which the window never does.
//
//   bench_study [questions] [papers]      (defaults 100000 500)
#include "BankGenerator.h"
#include "BenchTimer.h"
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/VdqMain.h"
#include "study/FrmXueXi.h"
#include "study/StudyQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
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
    QElapsedTimer gen;
    gen.start();
    if (!GenerateBank(dir.filePath(QStringLiteral("QrxTiKu100.mdb")), shape, &error)) {
        out << "generated bank: " << error << "\n";
        return 1;
    }
    out << "bank: " << questions << " questions in " << papers << " papers, generated in " << gen.elapsed() << " ms\n";
    VdqMain::SetDataFolder(dir.path());
    QDir().mkpath(VdqMain::TkPicDir);
    if (!VdqMain::StartUp()) {
        out << "start-up failed\n";
        return 1;
    }
    VdqMain::UserRec.试卷号.clear(); // the whole bank
    const int runs = 5;

    out << "\nopening the study window on the whole bank (median of " << runs << "):\n";
    for (const char *mode : {"顺序", "难点", "随机"}) {
        VdqMain::XueXiSql = StudyQuery::BuildStudyQuery(QString::fromUtf8(mode));
        int rows = 0;
        const double ms = medianMs(runs, [&] {
            FrmXueXi w;
            rows = w.recordCount();
        });
        out << "  " << QString::fromUtf8(mode).leftJustified(4) << QString::number(ms, 'f', 1).rightJustified(9)
            << " ms   (" << rows << " questions)\n";
    }

    VdqMain::XueXiSql = StudyQuery::BuildStudyQuery(QStringLiteral("顺序"));
    {
        FrmXueXi w;
        const int moves = 500;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < moves; ++i)
            w.cmdNext_Click();
        out << "\nnext question (mean of " << moves << " moves, every " << shape.pictureEvery
            << "th with a picture): " << QString::number(t.nsecsElapsed() / 1e6 / moves, 'f', 2) << " ms\n";
    }
    {
        const BoundQuery all = VdqMain::XueXiSql;
        const double ms = medianMs(3, [&] {
            LocalDb db;
            QSqlQuery q = db.run(all.sql, all.values);
            qint64 bytes = 0;
            while (q.next())
                for (int c = 0; c < 25; ++c)
                    bytes += q.value(c).toString().size();
        });
        out << "for scale, reading every row of the study statement: " << QString::number(ms, 'f', 1)
            << " ms (not done by the window)\n";
    }

    out << "\nshuffle of all " << questions << " rows (median of " << runs << "):\n";
    // The two alternate, so that both meet the same state of the disk cache.
    int renumbered = 0;
    QVector<double> shuffles, floors;
    for (int i = 0; i < runs; ++i) {
        shuffles << timeMs([&] { renumbered = StudyQuery::ShuffleQuestions({}); });
        floors << timeMs([&] {
            LocalDb db;
            db.begin();
            db.exec(QStringLiteral("update \"总题库\" set \"随机数\" = (random() & 16777215) / 16777216.0"));
            db.commit();
        });
    }
    const double shuffle = median(shuffles);
    const double floor = median(floors);
    out << "  ShuffleQuestions      " << QString::number(shuffle, 'f', 1).rightJustified(8) << " ms   (" << renumbered
        << " rows)\n";
    out << "  bare SQLite update    " << QString::number(floor, 'f', 1).rightJustified(8)
        << " ms   (one statement, one transaction: the floor)\n";
    out << "  ratio                 " << QString::number(shuffle / floor, 'f', 2).rightJustified(8) << "\n";
    return 0;
}
