// Reads of the version procedure through the client's own call (VdqSqlKu::DuYuanChengBanBen), one after the
// other on one connection string, against a central server started with scripts/central-server:
//
//   XELORIN_CENTRAL_ENV=<dir>/central.env bench_central_calls [reads]      (default 200)
//
// Prints the total, the mean, the median and the 95th percentile per read.
#include "../tests/core/CentralTestEnv.h"
#include "BenchTimer.h"
#include "core/VdqSqlKu.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int reads = argc > 1 ? qMax(1, atoi(argv[1])) : 200;
    CentralTestEnv env;
    if (!env.available()) {
        out << "no central server: start one with scripts/central-server and set XELORIN_CENTRAL_ENV\n";
        return 1;
    }
    const QString cnn = env.client();
    QVector<double> times;
    times.reserve(reads);
    int failed = 0;
    const double total = timeMs([&] {
        for (int i = 0; i < reads; ++i)
            times << timeMs([&] { failed += VdqSqlKu::DuYuanChengBanBen(cnn) ? 0 : 1; });
    });
    std::sort(times.begin(), times.end());

    out << reads << " version reads: " << QString::number(total, 'f', 1) << " ms in all, mean "
        << QString::number(total / reads, 'f', 3) << " ms, median " << QString::number(median(times), 'f', 3)
        << " ms, p95 " << QString::number(times[int(times.size() * 0.95)], 'f', 3) << " ms; " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}
