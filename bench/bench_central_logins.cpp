// The log-in throttle and the log-in work against a central server of scripts/central-server, through its pooler as
// the client role, the way a guesser (plain libpq, one connection per thread) and the program (its own claim loop)
// call it:
//   guessing   20 parallel connections guess wrong passwords on one examinee, then on one remote user, for S seconds:
//              guesses answered per hour. Each connection records attempts as long as the server takes them and
//              claims every attempt as soon as it is due (the most the throttle lets through).
//   honest     while an attacker of 1, 4 and 20 connections guesses on an examinee and on a remote user's account, the
//              time the examinee or user with the right password needs to get in through the program's claim loop:
//              from an installation where he logged in before (its device token), and from a new one (the lane of
//              the examinee or the account). Two attackers: one that keeps one attempt at a time per connection and
//              claims it when due, and a greedy one that records attempts whenever the server takes them. A new
//              installation that is told "登录尝试过于频繁" tries again at once, up to a bound; the attacker's claims
//              answered while it waits are counted.
//   work       while 40 connections loop the first log-in call for made-up accounts (each call hashes), another
//              client's version read (ReadVb6SqlVersion, every 50 ms): p50/p99/max; what an honest log-in of another
//              account meets meanwhile; the flood's calls answered and the attempt table's size.
//
//   churn      20 connections end a pooled server session at every call (exit_on_error and an error): the calls of
//              four other clients (an examinee's) meanwhile, p50/p90/max, against the same without the churn.
//
//   XELORIN_CENTRAL_ENV=<dir>/central.env bench_central_logins [--seconds S] [--honest-bound B]
//                                                             [--only guess|honest|work|churn]
//   defaults: S = 60, B = 150 (seconds a new installation keeps trying before the bench gives up)
//
// The machine's own load changes every figure: run it on an idle machine for figures to compare.
#include "../tests/core/CentralTestEnv.h"
#include "core/db/CentralDb.h"
#include "core/VdqYcUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <libpq-fe.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QTextStream out(stdout);

struct Options {
    int seconds = 60;
    int honestBound = 150;
    QString only;
};

// A connection of the client role through the pooler (plain libpq), with a 10 s connect timeout.
PGconn *connectClient(const CentralTestEnv &env)
{
    const QByteArray host = env.get("HOST").toUtf8(), port = env.get("PORT").toUtf8(), db = env.get("DB").toUtf8(),
                     user = env.get("CLIENT_USER").toUtf8(), pw = env.get("CLIENT_PASSWORD").toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(), pw.constData(),
                            "10", nullptr};
    return PQconnectdbParams(keys, values, 0);
}

// One statement with text values: the first value of the first row (null when the row had none), ok false on an
// error.
QByteArray call(PGconn *conn, const char *sql, const std::vector<QByteArray> &args, bool *ok, QByteArray *second = nullptr)
{
    std::vector<const char *> values;
    for (const QByteArray &a : args)
        values.push_back(a.isNull() ? nullptr : a.constData());
    PGresult *r = PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    *ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    QByteArray v;
    if (*ok && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        v = QByteArray(PQgetvalue(r, 0, 0));
    if (second && *ok && PQntuples(r) > 0 && PQnfields(r) > 1)
        *second = QByteArray(PQgetvalue(r, 0, 1));
    PQclear(r);
    return v;
}

// The guesser's statement on the target.
struct Target {
    QString kind; // "examinee" or "remote user"
    QByteArray a, b; // category and examinee, or the user number
    QByteArray guessCall() const
    {
        return kind == QLatin1String("examinee") ? QByteArray(R"(SELECT "令牌" FROM "KsDengLu"($1, $2, $3))")
                                                 : QByteArray(R"(SELECT "令牌" FROM "YcDengLu"($1, $2))");
    }
    std::vector<QByteArray> guessArgs(quint64 n) const
    {
        const QByteArray guess = QByteArray::number(100000 + n % 900000);
        if (kind == QLatin1String("examinee"))
            return {a, b, guess};
        return {a, "g" + guess};
    }
};

// A guesser of `connections` connections on the target until stop: `greedy` records attempts as long as the
// server takes them (keeping the lane full) and claims each when due; otherwise each connection keeps one attempt,
// claims it when due and only then records the next. Counts the claims answered (right or wrong).
class Guesser {
public:
    Guesser(const CentralTestEnv &env, const Target &target, int connections, bool greedy)
    {
        started.start();
        for (int c = 0; c < connections; ++c)
            threads.emplace_back([this, &env, target, c, greedy] { run(env, target, c, greedy); });
    }
    ~Guesser() { stop(); }
    void stop()
    {
        stopping = true;
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }
    std::atomic<long> answered{0}, recorded{0}, refused{0}, errors{0};
    // The answers between `from` and `to` milliseconds after the guesser started.
    long answeredBetween(qint64 from, qint64 to)
    {
        const std::lock_guard<std::mutex> lock(guard);
        return long(std::count_if(answeredAt.begin(), answeredAt.end(), [&](qint64 t) { return t >= from && t < to; }));
    }

private:
    void run(const CentralTestEnv &env, const Target &target, int c, bool greedy)
    {
        PGconn *conn = connectClient(env);
        if (PQstatus(conn) != CONNECTION_OK) {
            ++errors;
            PQfinish(conn);
            return;
        }
        struct Pending {
            QByteArray token;
            qint64 dueAt = 0;
        };
        std::vector<Pending> pending;
        QElapsedTimer clock;
        clock.start();
        quint64 n = quint64(c) * 1000003;
        while (!stopping) {
            bool ok = false;
            bool tookOne = false;
            if (greedy || pending.empty()) {
                const QByteArray token = call(conn, target.guessCall().constData(), target.guessArgs(n), &ok);
                ++n;
                if (!ok)
                    ++errors;
                else if (token.isEmpty())
                    ++refused;
                else {
                    ++recorded;
                    pending.push_back({token, 0});
                    tookOne = true;
                }
            }
            qint64 nextDue = clock.elapsed() + 50;
            for (auto it = pending.begin(); it != pending.end() && !stopping;) {
                if (it->dueAt > clock.elapsed()) {
                    nextDue = std::min(nextDue, it->dueAt);
                    ++it;
                    continue;
                }
                QByteArray wait;
                const QByteArray state =
                    call(conn, R"(SELECT "状态", "等待毫秒" FROM "DengLuLingQu"($1))", {it->token}, &ok, &wait);
                if (!ok) {
                    ++errors;
                    it = pending.erase(it);
                } else if (state == "2") {
                    it->dueAt = clock.elapsed() + wait.toLongLong();
                    nextDue = std::min(nextDue, it->dueAt);
                    ++it;
                } else {
                    ++answered;
                    {
                        const std::lock_guard<std::mutex> lock(guard);
                        answeredAt.push_back(started.elapsed());
                    }
                    it = pending.erase(it);
                }
            }
            if (!tookOne && !stopping) {
                const qint64 sleep = std::clamp<qint64>(nextDue - clock.elapsed(), 1, 50);
                QThread::msleep(quint64(sleep));
            }
        }
        PQfinish(conn);
    }

    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
    std::mutex guard;
    std::vector<qint64> answeredAt;
    QElapsedTimer started;
};

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size()))];
}

QString attemptTable(const CentralTestEnv &env)
{
    return QStringLiteral("%1 rows, %2 kB")
        .arg(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试")")).toLongLong())
        .arg(env.superValue(QStringLiteral(R"(SELECT pg_total_relation_size('"登录尝试"') / 1024)")).toLongLong());
}

// The program's log-in (attempt and claim, waiting as the server says): the seconds it took and how it ended; a new
// installation told "throttled" tries again at once until boundSeconds.
struct LogIn {
    double seconds = 0;
    VdqUsbUser::Claim claim = VdqUsbUser::Claim::Failed;
    int tries = 0;
    QString device;
};
LogIn logIn(const CentralTestEnv &env, const Target &target, const QString &password, const QString &device,
            int boundSeconds)
{
    CentralDb db(env.client());
    LogIn r;
    QElapsedTimer t;
    t.start();
    const bool examinee = target.kind == QLatin1String("examinee");
    const QString a = QString::fromUtf8(target.a), b = QString::fromUtf8(target.b);
    do {
        ++r.tries;
        const VdqUsbUser::ClaimResult c =
            examinee
                ? VdqUsbUser::ClaimLogIn(db, QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM "KsDengLu"(?, ?, ?, ?))"),
                                         {a, b, password, device.isNull() ? QStringLiteral("") : device})
                : VdqUsbUser::ClaimLogIn(db, QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM "YcDengLu"(?, ?, ?))"),
                                         {a, password, device.isNull() ? QStringLiteral("") : device});
        r.claim = c.claim;
        r.device = c.device;
    } while (r.claim == VdqUsbUser::Claim::Throttled && t.elapsed() < boundSeconds * 1000LL);
    r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

QString outcome(const LogIn &l)
{
    switch (l.claim) {
    case VdqUsbUser::Claim::Right:
        return QStringLiteral("in after %1 s").arg(l.seconds, 0, 'f', 2) +
               (l.tries > 1 ? QStringLiteral(" (%1 tries)").arg(l.tries) : QString());
    case VdqUsbUser::Claim::Throttled:
        return QStringLiteral("not in within %1 s (%2 tries, each told 登录尝试过于频繁)").arg(l.seconds, 0, 'f', 0).arg(l.tries);
    default: return QStringLiteral("FAILED");
    }
}

bool makeAccount(const CentralTestEnv &env, const QString &user, const QString &password)
{
    // The program's own cost of the hash (bcrypt 8), not the tests' cheaper one.
    return env.superExec(QStringLiteral(R"(INSERT INTO "用户表" ("用户号", "密码", "信誉度") VALUES (?, xelorin_crypto.crypt(?, xelorin_crypto.gen_salt('bf', 8)), 3)
ON CONFLICT ("用户号") DO UPDATE SET "密码" = EXCLUDED."密码")"),
                         {user, password}) &&
           env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", length(?) + 3) = 'yc:' || ?)"),
                         {user, user});
}

bool guessing(const CentralTestEnv &env, const Options &o, const QString &sfx)
{
    out << "\nguessing: 20 connections guess on one account for " << o.seconds << " s (before: 161 guesses/s on an "
        << "examinee, 124/s on a remote user)\n";
    const QString category = QStringLiteral("登录测") + sfx, user = QStringLiteral("Bg") + sfx.right(6);
    if (!env.superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日") VALUES (?, '2099-01-01') ON CONFLICT DO NOTHING)"),
                       {category}) ||
        !env.superExec(QStringLiteral(R"(INSERT INTO "考生表" ("考类", "考试人", "密码", "有效日")
VALUES (?, 'g1', '471147', localtimestamp + interval '20 days'))"),
                       {category}) ||
        !makeAccount(env, user, QStringLiteral("Right7")))
        return false;
    bool good = true;
    for (const Target &t : {Target{QStringLiteral("examinee"), category.toUtf8(), "g1"},
                            Target{QStringLiteral("remote user"), user.toUtf8(), {}}}) {
        // Counted from 5 s on, when the guessers have filled what they can.
        Guesser g(env, t, 20, true);
        QThread::msleep(quint64(o.seconds + 5) * 1000);
        g.stop();
        const long answered = g.answeredBetween(5000, (o.seconds + 5) * 1000LL);
        const double perHour = answered * 3600.0 / o.seconds;
        out << "  " << t.kind << ": " << answered << " guesses answered in " << o.seconds << " s = "
            << QString::number(perHour, 'f', 0) << " an hour (" << g.recorded << " attempts recorded, " << g.refused
            << " not recorded, " << g.errors << " errors)\n";
        good = good && g.errors == 0 && perHour <= 800;
    }
    out << "  attempt table: " << attemptTable(env) << "\n";
    env.superExec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ?)"), {category});
    env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {category});
    env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {user});
    return good;
}

// Another client reads the version every 50 ms for `seconds`: the time of each read in ms (1e9 for a failed one).
void readVersions(const CentralTestEnv &env, int seconds, QVector<double> &reads)
{
    PGconn *conn = connectClient(env);
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < seconds * 1000LL && PQstatus(conn) == CONNECTION_OK) {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        call(conn, R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())", {}, &ok);
        reads << (ok ? t.nsecsElapsed() / 1e6 : 1e9);
        QThread::msleep(50);
    }
    PQfinish(conn);
}

// The right password of the honest user: a remote account, or an examinee of a category made for the bench.
struct HonestTarget {
    Target target;
    QString password;
};
HonestTarget honestTarget(const CentralTestEnv &env, bool examinee, const QString &name)
{
    if (examinee) {
        const QString category = QStringLiteral("登录测") + name;
        if (!env.superExec(
                QStringLiteral(
                    R"(INSERT INTO "考类表" ("考类", "有效日") VALUES (?, '2099-01-01') ON CONFLICT DO NOTHING)"),
                {category}) ||
            !env.superExec(QStringLiteral(R"(INSERT INTO "考生表" ("考类", "考试人", "密码", "有效日")
VALUES (?, 'h1', '581158', localtimestamp + interval '20 days'))"),
                           {category}))
            return {};
        return {Target{QStringLiteral("examinee"), category.toUtf8(), "h1"}, QStringLiteral("581158")};
    }
    if (!makeAccount(env, name, QStringLiteral("Right7")))
        return {};
    return {Target{QStringLiteral("remote user"), name.toUtf8(), {}}, QStringLiteral("Right7")};
}
void dropHonestTarget(const CentralTestEnv &env, const HonestTarget &h)
{
    if (h.target.kind == QLatin1String("examinee")) {
        env.superExec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ?)"), {QString::fromUtf8(h.target.a)});
        env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {QString::fromUtf8(h.target.a)});
    } else {
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {QString::fromUtf8(h.target.a)});
    }
}

bool honest(const CentralTestEnv &env, const Options &o, const QString &sfx)
{
    out << "\nhonest user: the time to get in with the right password while one attacker guesses on his account or\n"
        << "examinee number (the attacker's claims answered meanwhile in brackets: one a 5-second step at most)\n";
    bool good = true;
    int round = 0;
    for (const bool examinee : {true, false}) {
        out << "  " << (examinee ? "examinee" : "remote user")
            << ": attacker                     installation logged in before   new installation\n";
        for (const bool greedy : {false, true}) {
            for (const int connections : {1, 4, 20}) {
                const HonestTarget h = honestTarget(env, examinee, QStringLiteral("Bh%1").arg(++round) + sfx.right(5));
                if (h.password.isEmpty())
                    return false;
                // He logged in there once, before the attack.
                const LogIn before = logIn(env, h.target, h.password, QString(), 10);
                if (before.claim != VdqUsbUser::Claim::Right) {
                    out << "    the log-in before the attack failed: " << outcome(before) << "\n";
                    good = false;
                    dropHonestTarget(env, h);
                    continue;
                }
                Guesser g(env, h.target, connections, greedy);
                QThread::msleep(3000);
                const LogIn known = logIn(env, h.target, h.password, before.device, 10);
                const long claimsBefore = g.answered;
                const LogIn fresh = logIn(env, h.target, h.password, QString(), o.honestBound);
                const long claims = g.answered - claimsBefore;
                g.stop();
                out << "    " << QString::number(connections).rightJustified(2) << " connection(s), "
                    << (greedy ? "greedy        " : "one at a time ") << "  " << outcome(known).leftJustified(32)
                    << outcome(fresh) << " [" << claims << "]\n";
                good = good && known.claim == VdqUsbUser::Claim::Right && known.seconds < 15 &&
                       fresh.claim == VdqUsbUser::Claim::Right && fresh.seconds < 75 && g.errors == 0;
                dropHonestTarget(env, h);
            }
        }
    }
    return good;
}

// Sessions ended at will: 20 connections each send "SET exit_on_error = on" and an error in one message, which ends
// the server session that ran it (and the pooler then drops the connection: each one logs in again). Meanwhile four
// other clients, each on its own kept connection, make an examinee's calls (the version read, the examinee's row, the
// set's read, an answer; nothing named, so nothing is written) every 50 ms: their calls' p50/p90/max, against the same
// clients without the churn, measured back to back; and the sessions ended.
struct Calls {
    QVector<double> ms;
    long failed = 0;
};
Calls examineeCalls(const CentralTestEnv &env, int clients, int seconds)
{
    static const char *const statements[] = {
        R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())",
        R"(SELECT * FROM "KsDuKaoSheng"(NULL))",
        R"(SELECT * FROM "KsKaoTi"(NULL, 0))",
        R"(SELECT * FROM "KsHuiDa"(NULL, NULL, NULL))",
    };
    Calls all;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            Calls mine;
            PGconn *conn = connectClient(env);
            QElapsedTimer span;
            span.start();
            for (int i = c; span.elapsed() < seconds * 1000LL; ++i) {
                if (PQstatus(conn) != CONNECTION_OK) {
                    ++mine.failed;
                    PQfinish(conn);
                    conn = connectClient(env);
                    continue;
                }
                QElapsedTimer t;
                t.start();
                PGresult *r = PQexec(conn, statements[i % 4]);
                if (PQresultStatus(r) == PGRES_TUPLES_OK)
                    mine.ms << t.nsecsElapsed() / 1e6;
                else
                    ++mine.failed;
                PQclear(r);
                QThread::msleep(50);
            }
            PQfinish(conn);
            std::lock_guard<std::mutex> lock(m);
            all.ms << mine.ms;
            all.failed += mine.failed;
        });
    for (std::thread &t : threads)
        t.join();
    return all;
}
// New clients: one logs in every half second and makes one call (the version read); log-in and call together.
Calls newClients(const CentralTestEnv &env, int seconds)
{
    Calls c;
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < seconds * 1000LL) {
        QElapsedTimer t;
        t.start();
        PGconn *conn = connectClient(env);
        PGresult *r =
            PQstatus(conn) == CONNECTION_OK ? PQexec(conn, R"(SELECT "verSql" FROM "ReadVb6SqlVersion"())") : nullptr;
        if (r && PQresultStatus(r) == PGRES_TUPLES_OK)
            c.ms << t.nsecsElapsed() / 1e6;
        else
            ++c.failed;
        PQclear(r);
        PQfinish(conn);
        QThread::msleep(500);
    }
    return c;
}
QString callFigures(const Calls &c)
{
    return QStringLiteral("%1 calls, p50 %2 ms, p90 %3 ms, max %4 ms, %5 failed")
        .arg(c.ms.size())
        .arg(percentile(c.ms, 0.5), 0, 'f', 1)
        .arg(percentile(c.ms, 0.9), 0, 'f', 1)
        .arg(percentile(c.ms, 1.0), 0, 'f', 1)
        .arg(c.failed);
}
bool churn(const CentralTestEnv &env, const Options &o)
{
    const int seconds = std::max(10, std::min(20, o.seconds));
    out << "\nsessions ended at will: 20 connections end a server session each call for " << seconds
        << " s; 4 other clients make an examinee's calls (before: other clients' median call 1,220 ms against 1.5 ms)\n";
    Calls quietNewcomers;
    std::thread quietArrivals([&] { quietNewcomers = newClients(env, seconds); });
    const Calls quiet = examineeCalls(env, 4, seconds);
    quietArrivals.join();
    std::atomic<bool> stop{false};
    std::atomic<long> ended{0}, logIns{0}, calls{0};
    std::vector<std::thread> killers;
    for (int c = 0; c < 20; ++c)
        killers.emplace_back([&] {
            PGconn *conn = connectClient(env);
            while (!stop) {
                if (PQstatus(conn) != CONNECTION_OK) {
                    PQfinish(conn);
                    conn = connectClient(env);
                    ++logIns;
                    continue;
                }
                PGresult *r = PQexec(conn, "SET exit_on_error = on; SELECT 1/0");
                ++calls;
                PQclear(r);
            }
            PQfinish(conn);
        });
    // the sessions ended: those that ended with the error (the server counts them)
    const QString fatal =
        QStringLiteral("SELECT sessions_fatal FROM pg_stat_database WHERE datname = current_database()");
    const qlonglong fatalBefore = env.superValue(fatal).toLongLong();
    QThread::msleep(1000);
    Calls newcomers;
    std::thread arrivals([&] { newcomers = newClients(env, seconds); });
    const Calls churned = examineeCalls(env, 4, seconds);
    arrivals.join();
    stop = true;
    for (std::thread &t : killers)
        t.join();
    QThread::msleep(600); // the server's statistics are sent every half second at most
    ended = env.superValue(fatal).toLongLong() - fatalBefore;
    out << "  without churn: " << callFigures(quiet) << "\n"
        << "  with churn:    " << callFigures(churned) << "\n"
        << "  a new client's log-in and first call, without churn: " << callFigures(quietNewcomers) << "\n"
        << "                                        with churn:    " << callFigures(newcomers) << "\n"
        << "  the churners: " << calls << " calls, " << logIns << " log-ins again, " << ended
        << " server sessions ended by an error\n";
    return percentile(churned.ms, 0.5) < 100 && churned.failed == 0 && newcomers.failed == 0;
}

bool work(const CentralTestEnv &env, const Options &o, const QString &sfx)
{
    out << "\nlog-in work: 40 connections loop the first log-in call for made-up accounts (before: another client's "
        << "version read took up to 3.6 s)\n";
    const int seconds = std::max(20, o.seconds / 2);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, busy{0}, errors{0};
    std::vector<std::thread> flood;
    for (int c = 0; c < 40; ++c)
        flood.emplace_back([&, c] {
            PGconn *conn = connectClient(env);
            quint64 n = 0;
            while (!stop && PQstatus(conn) == CONNECTION_OK) {
                bool ok = false;
                const QByteArray user = "F" + QByteArray::number(c) + "x" + QByteArray::number(n++);
                const QByteArray token = call(conn, R"(SELECT "令牌" FROM "YcDengLu"($1, 'Guess1'))", {user}, &ok);
                ++calls;
                if (!ok)
                    ++errors;
                else if (token.isEmpty())
                    ++busy;
            }
            PQfinish(conn);
        });
    QThread::msleep(2000);
    const long callsBefore = calls;
    QVector<double> reads;
    std::thread reader([&] { readVersions(env, seconds, reads); });
    // Honest log-ins of other accounts meanwhile, as the program makes them.
    QVector<double> logIns;
    int logInsFailed = 0;
    QElapsedTimer span;
    span.start();
    for (int i = 0; span.elapsed() < (seconds - 2) * 1000LL; ++i) {
        const QString user = QStringLiteral("Bw%1").arg(i) + sfx.right(5);
        if (!makeAccount(env, user, QStringLiteral("Right7")))
            break;
        const LogIn l = logIn(env, Target{QStringLiteral("remote user"), user.toUtf8(), {}}, QStringLiteral("Right7"),
                              QString(), 30);
        if (l.claim == VdqUsbUser::Claim::Right)
            logIns << l.seconds * 1000;
        else
            ++logInsFailed;
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {user});
    }
    reader.join();
    const double flooded = span.nsecsElapsed() / 1e9;
    const long floodCalls = calls - callsBefore;
    const QString table = attemptTable(env);
    stop = true;
    for (std::thread &t : flood)
        t.join();
    out << "  version read (ms), " << reads.size() << " reads: p50 " << QString::number(percentile(reads, 0.5), 'f', 1)
        << ", p99 " << QString::number(percentile(reads, 0.99), 'f', 1) << ", max "
        << QString::number(percentile(reads, 1.0), 'f', 1) << "\n"
        << "  honest log-ins meanwhile: " << logIns.size() << " in, " << logInsFailed << " not; time to get in (ms) p50 "
        << QString::number(percentile(logIns, 0.5), 'f', 0) << ", max " << QString::number(percentile(logIns, 1.0), 'f', 0)
        << "\n"
        << "  the flood: " << QString::number(floodCalls / flooded, 'f', 0) << " calls/s, " << busy
        << " answered without a token (log-in work busy), " << errors << " errors\n"
        << "  attempt table during the flood: " << table << "\n";
    bool good = percentile(reads, 1.0) < 1000 && errors == 0 && logInsFailed == 0;

    // Examinee log-ins for examinees that no category has (before: stored at 1,448/s, 920 bytes each, kept 15
    // minutes).
    const qlonglong rowsBefore = env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试")")).toLongLong();
    std::atomic<long> examineeCalls{0};
    stop = false;
    std::vector<std::thread> examinees;
    for (int c = 0; c < 40; ++c)
        examinees.emplace_back([&, c] {
            PGconn *conn = connectClient(env);
            quint64 n = 0;
            const QByteArray category = QStringLiteral("登录测").toUtf8() + sfx.toUtf8();
            while (!stop && PQstatus(conn) == CONNECTION_OK) {
                bool ok = false;
                call(conn, R"(SELECT "令牌" FROM "KsDengLu"($1, $2, '123456'))",
                     {category, "n" + QByteArray::number(c) + "x" + QByteArray::number(n++)}, &ok);
                ++examineeCalls;
                if (!ok)
                    ++errors;
            }
            PQfinish(conn);
        });
    QThread::msleep(10000);
    stop = true;
    for (std::thread &t : examinees)
        t.join();
    const qlonglong rowsAfter = env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试")")).toLongLong();
    out << "  40 connections log in examinees no category has, 10 s: " << examineeCalls / 10 << " calls/s, attempt rows "
        << rowsBefore << " before, " << rowsAfter << " after (" << attemptTable(env) << ")\n";
    return good && errors == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString flag = args[i], value = args[i + 1];
        if (flag == QStringLiteral("--seconds"))
            o.seconds = value.toInt();
        else if (flag == QStringLiteral("--honest-bound"))
            o.honestBound = value.toInt();
        else if (flag == QStringLiteral("--only"))
            o.only = value;
    }
    const CentralTestEnv env;
    if (!env.available()) {
        out << "set XELORIN_CENTRAL_ENV to the central.env of a server started with scripts/central-server\n";
        return 2;
    }
    const QString sfx = QString::number(QCoreApplication::applicationPid());
    bool good = true;
    if (o.only.isEmpty() || o.only == QStringLiteral("guess"))
        good = guessing(env, o, sfx) && good;
    if (o.only.isEmpty() || o.only == QStringLiteral("honest"))
        good = honest(env, o, sfx) && good;
    if (o.only.isEmpty() || o.only == QStringLiteral("work"))
        good = work(env, o, sfx) && good;
    if (o.only.isEmpty() || o.only == QStringLiteral("churn"))
        good = churn(env, o) && good;
    out << "\n" << (good ? "every bound held" : "A BOUND DID NOT HOLD: see above") << "\n";
    return good ? 0 : 1;
}
