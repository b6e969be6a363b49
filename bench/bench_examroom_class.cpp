// A class in the remote exam room against a central server of scripts/central-server: N simulated examinees, each
// a process of its own going through the client's own exam-room calls (log-in, recorded log-in, reading the set,
// answers, the minute counter, hand-in with the server's scoring, reading the set again), then the organiser scores
// and ranks the category. Two runs:
//   paced    the examinees log in over the first 10 s, then one answer every 5-20 s per examinee, the minute
//            counter once a minute, everyone hands in within the same second, then the organiser scores and ranks
//            the category;
//   flat-out everybody logs in at once and answers back to back, then all hand in within the same second.
// After the hand-in an examinee's program stays open for a few seconds (report and review), as a real one does, so
// that no connection closes while the class hands in.
// Reported: answers per second, median/p95/p99 latency per call (also without the log-in, which waits on purpose),
// the exam phase (every call between the log-in and the hand-in second) and the common hand-in (the hand-in and
// the set read again after it, timed from the examinee's own hand-in moment) apart, errors by kind, the server's CPU
// (its processes' time from /proc), and the loss check (every acknowledged answer stored, every hand-in percentage
// equal to an independent rescore and to the organiser's). Also "generate all" for the class against its floor:
// one INSERT ... SELECT writing the same rows (numbered alike).
// The stall run: while 400 connections stall in log-in (a start-up packet, and no answer to the password
// challenge), 340 clients sit idle and 40 clients guess examinee passwords back to back, a new client's call, the
// console and the superuser each connect and are answered; their worst time over 10 tries each.
//
// Two paced runs with an event: PostgreSQL restarts halfway through the exam (a fast shutdown and a start, without
// pausing the pool, as an operator's pg_ctl or a service manager does), reported with its failed calls and when they
// fell; and the hand-in on fresh server sessions (the pooler's RECONNECT replaces every server session of the client
// role --fresh-before seconds before the hand-in second, as after a restart of the pooler or of the server).
// The idlers' run: 100 connections loop BEGIN; SELECT 1; 9 s idle; COMMIT while an honest client calls once a
// second; its times and failures.
//
//   XELORIN_CENTRAL_ENV=<dir>/central.env bench_examroom_class [--examinees N] [--minutes M] [--flat-seconds S]
//                  [--questions Q] [--fresh-before S] [--repeat R]
//                  [--only paced|flat|class|restart|fresh|generate|stall|idlers]
//   defaults: 300 examinees, paced runs of 2 minutes, a flat-out run of 20 s, sets of 100 questions, sessions
//   renewed 10 s before the hand-in. --repeat R runs the paced and the flat-out run (or the one --only names) R
//   times on the same server, each with new sets (--only class: those two runs only), and compares the last
//   repetition with the first: what a server keeps from one class to the next (its sessions' cached plans, dead
//   rows, statistics) must not slow the next.
//
// Every examinee process keeps its own central connection (the client's), through the pooler where the server
// has one (XELORIN_CENTRAL_PORT), as the program does, and its own data folder (its device token). What each
// process would otherwise do once on its own at its first call (binding the libraries' symbols: the program runs
// itself again with LD_BIND_NOW; setting up the hashing library of the password exchange; tidying the free memory
// it shares with the others) is done before the class is forked: 300 or 600 processes doing it in the same second
// compete for the processors and delay their own log-ins, a cost of the simulation, not of the client. The program runs as root or as the server's owner so that
// it can read the server's CPU time.
#include "../tests/core/CentralTestEnv.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/db/CentralDb.h"
#include "examroom/ExamRoomDb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <libpq-fe.h>
#include <malloc.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace VdqMain;

namespace {

QTextStream out(stdout);

struct Options {
    int examinees = 300;
    int pacedMinutes = 2;
    int flatSeconds = 20;
    int questions = 100;
    int freshBefore = 10; // seconds before the hand-in second at which the fresh-sessions run renews them
    int repeat = 1;       // the paced and flat-out runs, again and again on the same server
    QString only;
};

// What a class run gives the summary of the repetitions.
struct Figures {
    double answersPerSecond = 0, handInP99 = 0;
};

// The run's names and what the examinee processes need.
struct Class {
    QString sfx, paper, category, organiserToken;
    QStringList examinees;
    QHash<QString, QString> passwords;
    QHash<QString, QPair<QString, float>> keys; // 发表号 -> (答案, 得分数)
    QString dataDirectory;
};

// Runs the work in a process of its own and waits for it; its exit code. The work's process never returns here:
// no connection of one process is ever used by another.
int inProcess(const std::function<int()> &work)
{
    out.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        const int code = work();
        out.flush();
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// How long an examinee's program stays open after the hand-in moment (report and review).
constexpr qint64 StayAfterHandIn = 5000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// CPU seconds of the server: the postmaster, its live children and the children it has reaped.
double serverCpuSeconds(const QString &dataDirectory)
{
    QFile pidFile(dataDirectory + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    const QString postmaster = QString::fromLatin1(pidFile.readLine()).trimmed();
    const double tick = double(sysconf(_SC_CLK_TCK));
    auto fields = [](const QString &pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        const QString s = QString::fromLatin1(f.readAll());
        return s.mid(s.lastIndexOf(u')') + 2).split(u' ');
    };
    // after the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14)
    QStringList p = fields(postmaster);
    if (p.size() < 15)
        return -1;
    double total = (p[11].toDouble() + p[12].toDouble() + p[13].toDouble() + p[14].toDouble()) / tick;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!entry.front().isDigit() || entry == postmaster)
            continue;
        const QStringList c = fields(entry);
        if (c.size() > 12 && c[1] == postmaster)
            total += (c[11].toDouble() + c[12].toDouble()) / tick;
    }
    return total;
}

void setUpClient(const CentralTestEnv &env)
{
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    YcErrMsg = QStringLiteral("无法打开远程数据库！可能网络出现问题或远程服务器忙碌无应答？");
}

void logInOrganiser(const Class &c)
{
    UserRec.用户号 = QStringLiteral("Hwo");
    UserRec.密码 = c.organiserToken;
    UserRec.信誉度 = 9;
    YcDengLu = true;
}

// The bank, the category, the examinees and the organiser's session, as the superuser. The session is the account's
// newest, of its current generation: sessions left by earlier log-ins or a password change do not end it.
bool makeClass(const CentralTestEnv &env, const Options &o, Class &c)
{
    CentralDb db(env.super());
    const QString tokenSql =
        QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间", "会话代", "发放事务")
SELECT xelorin_crypto.digest(?, 'sha256'), 'Hwo', '2099-01-01', localtimestamp + interval '6 hours', u."会话代",
       pg_current_xact_id()
  FROM "用户表" AS u WHERE u."用户号" = 'Hwo')");
    // Natures 1 to 13 with one-letter or two-letter keys; points 1 or 2; 60 s each (the exam outlasts the run).
    const QString bankSql = QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "用户号", "试卷号", "性质", "答案",
"得分数", "答题秒数", "问题", "选A", "选B", "选C", "选D")
SELECT ? || lpad(i::text, 4, '0'), 'Hwo', ?, (1 + i % 13)::text,
       CASE WHEN 1 + i % 13 >= 8 THEN 'AB' ELSE chr(65 + i % 4) END, 1 + i % 2, 60, '问题' || i, 'A', 'B', 'C', 'D'
  FROM generate_series(1, ?) AS i)");
    const QString examineeSql = QStringLiteral(R"(INSERT INTO "考生表" ("考类", "考试人")
SELECT ?, 'k' || lpad(i::text, 4, '0') FROM generate_series(1, ?) AS i)");
    if (!db.exec(tokenSql, {c.organiserToken}) ||
        !db.exec(bankSql, {c.paper + u'-', c.paper, o.questions + o.questions / 2}) ||
        !db.exec(
            QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日", "总题数", "条件串")
VALUES (?, localtimestamp + interval '30 days', ?, ?))"),
            {c.category, o.questions, QStringLiteral("WHERE \"试卷号\" = '%1' ORDER BY \"发表号\"").arg(c.paper)}) ||
        !db.exec(examineeSql, {c.category, o.examinees})) {
        out << "setting up the class: " << db.errorText() << "\n";
        return false;
    }
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("SELECT current_setting('data_directory')"), {}, &ok);
    if (ok && q.next())
        c.dataDirectory = q.value(0).toString();
    return true;
}

void removeClass(const CentralTestEnv &env, const Class &c)
{
    CentralDb db(env.super());
    db.exec(QStringLiteral(R"(DELETE FROM "考题库" WHERE "考类" = ? OR "考类" = ? || '-floor')"),
            {c.category, c.category});
    db.exec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ?)"), {c.category});
    db.exec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {c.category});
    db.exec(QStringLiteral(R"(DELETE FROM "考场会话" WHERE "考类" = ?)"), {c.category});
    db.exec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", ?) = 'ks:' || ? || chr(1))"),
            {c.category.size() + 4, c.category});
    db.exec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {c.paper});
    db.exec(QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
            {c.organiserToken});
}

// The passwords and the keys of the class, read by the superuser into a file the examinee processes share.
bool readSecrets(const CentralTestEnv &env, const Class &c, const QString &file)
{
    bool ok = false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&f);
    {
        CentralDb db(env.super());
        QSqlQuery q =
            db.run(QStringLiteral(R"(SELECT "考试人", "密码" FROM "考生表" WHERE "考类" = ?)"), {c.category}, &ok);
        while (ok && q.next())
            s << "pw\t" << q.value(0).toString() << '\t' << q.value(1).toString() << '\n';
    }
    CentralDb db(env.super());
    QSqlQuery q =
        db.run(QStringLiteral(R"(SELECT "发表号", "答案", "得分数" FROM "总题库" WHERE "试卷号" = ?)"), {c.paper}, &ok);
    while (ok && q.next())
        s << "key\t" << q.value(0).toString() << '\t' << q.value(1).toString() << '\t' << q.value(2).toDouble() << '\n';
    return ok;
}

void loadSecrets(const QString &file, Class &c)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QStringList p = QString::fromUtf8(line).split(u'\t');
        if (p.size() == 3 && p[0] == QStringLiteral("pw"))
            c.passwords[p[1]] = p[2];
        else if (p.size() == 4 && p[0] == QStringLiteral("key"))
            c.keys[p[1]] = {p[2], p[3].toFloat()};
    }
}

// "generate all" through the organiser's call, beside the floor: one INSERT ... SELECT of the same rows.
int generateAll(const CentralTestEnv &env, const Options &o, const Class &c, const QString &secrets)
{
    TestSupport::Doubles doubles;
    setUpClient(env);
    logInOrganiser(c);
    QVector<double> generate, floor;
    for (int run = 0; run < 3; ++run) {
        // Both are timed on a table without the dead rows of the run before.
        auto clean = [&env] {
            CentralDb db(env.super());
            db.execDirect(QStringLiteral(R"(VACUUM "考题库")"));
        };
        {
            CentralDb db(env.super());
            db.exec(QStringLiteral(R"(DELETE FROM "考题库" WHERE "考类" = ?)"), {c.category});
        }
        clean();
        int examinees = 0, questions = 0;
        const int size = VdqSqlKu::DuKaoLeiTiShu(c.category);
        QElapsedTimer t;
        t.start();
        const bool ok = ExamRoom::generateCategory(c.category, size, &examinees, &questions);
        generate << t.nsecsElapsed() / 1e6;
        if (!ok || questions != o.examinees * o.questions) {
            out << "generate all failed: " << examinees << " examinees, " << questions << " questions\n";
            return 1;
        }
        clean();
        CentralDb db(env.super());
        t.restart();
        db.begin();
        db.exec(QStringLiteral(R"(INSERT INTO "考题库" ("考类", "考试人", "顺序号", "发表号", "性质", "正确答案",
"答题秒数", "得分数")
SELECT ? || '-floor', k."考试人",
       row_number() OVER (PARTITION BY k."考试人" ORDER BY q."得分数", q."性质"::integer, q."发表号"),
       q."发表号", q."性质", q."答案", q."答题秒数", q."得分数"
  FROM "考生表" AS k CROSS JOIN (SELECT * FROM "总题库" WHERE "试卷号" = ? ORDER BY "发表号" LIMIT ?) AS q
 WHERE k."考类" = ?)"),
                {c.category, c.paper, o.questions, c.category});
        db.commit();
        floor << t.nsecsElapsed() / 1e6;
        db.exec(QStringLiteral(R"(DELETE FROM "考题库" WHERE "考类" = ? || '-floor')"), {c.category});
    }
    int examinees = 0, questions = 0;
    {
        CentralDb db(env.super());
        db.execDirect(QStringLiteral(R"(VACUUM "考题库")"));
    }
    QElapsedTimer t;
    t.start();
    ExamRoom::generateCategory(c.category, o.questions, &examinees, &questions);
    const double again = t.nsecsElapsed() / 1e6;
    std::sort(generate.begin(), generate.end());
    std::sort(floor.begin(), floor.end());
    out << "\n\"generate all\": " << o.examinees << " examinees x " << o.questions << " questions ("
        << o.examinees * o.questions << " rows), median of 3\n"
        << "  generate all (new sets)      " << QString::number(generate[1], 'f', 1).rightJustified(8) << " ms\n"
        << "  floor: one INSERT ... SELECT " << QString::number(floor[1], 'f', 1).rightJustified(8) << " ms\n"
        << "  ratio                        " << QString::number(generate[1] / floor[1], 'f', 2).rightJustified(8)
        << "\n  generate all again (replacing every set) " << QString::number(again, 'f', 1) << " ms\n";
    return readSecrets(env, c, secrets) ? 0 : 1;
}

// One examinee: log-in, recorded log-in, the set, answers (paced or back to back) and the minute counter until
// the hand-in second, hand-in at the examinee's moment in it (with its report) and reading the set again. Writes
// what it measured and every acknowledged answer to its file.
int examinee(const CentralTestEnv &env, const Class &c, const QString &number, bool paced, qint64 startAt,
             qint64 handInAt, const QString &file)
{
    TestSupport::Doubles doubles;
    setUpClient(env);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream s(&f);
    QRandomGenerator rng{quint32(getpid())};
    auto timed = [&s](const char *kind, const std::function<bool()> &call) {
        QElapsedTimer t;
        t.start();
        const bool ok = call();
        s << "lat\t" << kind << '\t' << t.nsecsElapsed() / 1e6 << '\n';
        if (!ok)
            s << "err\t" << kind << '\t' << nowMs() << '\n';
        return ok;
    };
    // A paced class arrives over the first ten seconds; flat out, everybody logs in at once.
    const qint64 logInAt = paced ? startAt + rng.bounded(10000) : startAt;
    while (nowMs() < logInAt)
        QThread::msleep(std::min<qint64>(50, logInAt - nowMs()));
    if (!timed("log-in", [&] { return VdqSqlKu::DuKaoShengJiLu(number, c.category, c.passwords.value(number)); }))
        return 0;
    timed("recorded log-in", [&] {
        return ExamRoom::recordLogIn(QStringLiteral("考生"), QStringLiteral("部门"), QStringLiteral("1234567"));
    });
    QVector<qint64> keys;
    auto readSet = [&] {
        CentralDb db(CnnSql);
        bool ok = db.ok();
        QSqlQuery q;
        if (ok)
            q = db.run(QStringLiteral(R"(SELECT "主键", "发表号" FROM "KsKaoTi"(?, ?))"),
                       {ExamRoom::Session.token, ExamRec.总题数}, &ok);
        keys.clear();
        while (ok && q.next())
            keys << q.value(0).toLongLong();
        return ok && !keys.isEmpty();
    };
    if (!timed("reading the set", readSet))
        return 0;
    const QStringList choices = {"A", "B", "C", "D", "AB"};
    // The class hands in within one second, as the clocks of the examinees' programs run out: each at a moment of
    // his own in it.
    const qint64 ownHandIn = handInAt + rng.bounded(1000);
    const qint64 loggedIn = nowMs();
    qint64 nextAnswer = paced ? loggedIn + rng.bounded(5000, 20001) : loggedIn;
    qint64 nextMinute = loggedIn + 60000;
    // Answering ends with the hand-in second; the examinee hands in at his moment in it. (Nobody wakes at the start
    // of that second: 300 processes woken in the same millisecond would queue for the processors.)
    while (true) {
        const qint64 now = nowMs();
        if (now >= ownHandIn)
            break;
        if (now < handInAt && now >= nextMinute) {
            ++ExamRec.已用分钟;
            timed("minutes", [&] { return VdqSqlKu::CunYiYongFenZhong(number, c.category, ExamRec.已用分钟); });
            nextMinute += 60000;
            continue;
        }
        if (now < handInAt && now >= nextAnswer) {
            const qint64 key = keys[int(rng.bounded(keys.size()))];
            const QString value = choices[int(rng.bounded(choices.size()))];
            if (timed("answer", [&] { return ExamRoom::saveAnswer(key, value, nullptr, nullptr); }))
                s << "ack\t" << key << '\t' << value << '\n';
            nextAnswer = paced ? nowMs() + rng.bounded(5000, 20001) : nowMs();
            continue;
        }
        qint64 wake = ownHandIn;
        for (const qint64 next : {nextAnswer, nextMinute})
            if (next < handInAt)
                wake = std::min(wake, next);
        QThread::msleep(std::max<qint64>(wake - now, 0));
    }
    // The window's hand-in: finish (the server scores and gives the report), then read the set again. The time from
    // the examinee's hand-in moment includes the wait of a client that did not get the processor at once.
    QString report;
    if (timed("hand-in", [&] { return VdqSqlKu::JieShuKaoShi(number, c.category, 0, &report) && !report.isEmpty(); })) {
        timed("reading the set again", readSet);
        s << "handedin\t" << nowMs() - ownHandIn << '\n';
    }
    // The window stays open with the report and the review: the connection is kept while the class hands in. The
    // program waits for its user meanwhile, as an idle window does: one sleep. (600 processes waking ten times a
    // second took a core or more from the server in the hand-in second.)
    s.flush();
    const qint64 closeAt = ownHandIn + StayAfterHandIn;
    while (nowMs() < closeAt)
        QThread::msleep(std::max<qint64>(closeAt - nowMs(), 1));
    return 0;
}

// The loss check: every acknowledged answer (the last one per question) is what the set holds, and every
// hand-in percentage equals an independent rescore from the bank's keys.
struct Check {
    int acknowledged = 0, lost = 0, handedIn = 0, percentWrong = 0;
};

Check lossCheck(const CentralTestEnv &env, const Class &c, const QHash<qint64, QString> &acked,
                QHash<QString, float> *handInPercent)
{
    Check k;
    CentralDb db(env.super());
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(SELECT t."主键", t."考试人", t."发表号", t."考试回答"
FROM "考题库" AS t WHERE t."考类" = ?)"),
                         {c.category}, &ok);
    QHash<QString, QPair<float, float>> score; // examinee -> (earned, total)
    while (ok && q.next()) {
        const qint64 key = q.value(0).toLongLong();
        const QString examinee = q.value(1).toString();
        const QPair<QString, float> bank = c.keys.value(q.value(2).toString());
        const QString stored = q.value(3).toString();
        if (acked.contains(key)) {
            ++k.acknowledged;
            if (q.value(3).isNull() || stored != acked[key])
                ++k.lost;
        }
        QPair<float, float> &e = score[examinee];
        e.second += bank.second;
        if (!q.value(3).isNull() && stored == bank.first)
            e.first += bank.second;
    }
    CentralDb db2(env.super());
    q = db2.run(QStringLiteral(R"(SELECT "考试人", "百分分", "考毕否" FROM "考生表" WHERE "考类" = ?)"), {c.category},
                &ok);
    while (ok && q.next()) {
        if (!q.value(2).toBool())
            continue;
        ++k.handedIn;
        const QPair<float, float> e = score.value(q.value(0).toString());
        const float expected = ExamRoom::percent(e.first, e.second);
        handInPercent->insert(q.value(0).toString(), q.value(1).toFloat());
        if (q.value(1).toFloat() != expected)
            ++k.percentWrong;
    }
    return k;
}

// The organiser scores every examinee and ranks the category, as the examinee table's results button does; the
// number of percentages that differ from the hand-in's.
int organiserResults(const CentralTestEnv &env, const Class &c, const QHash<QString, float> &handInPercent)
{
    TestSupport::Doubles doubles;
    setUpClient(env);
    logInOrganiser(c);
    QElapsedTimer t;
    t.start();
    QVector<QVector<QVariant>> rows;
    if (!ExamRoom::examineeRows(c.category, rows))
        return 1;
    int refused = 0;
    for (const QVector<QVariant> &r : rows)
        if (VdqSqlKu::PingFenKaoSheng(r[2].toString(), c.category, true).isEmpty())
            ++refused;
    const bool ranked = VdqSqlKu::PaiMingKaoLei(c.category);
    const double ms = t.nsecsElapsed() / 1e6;
    int differ = 0;
    CentralDb db(env.super());
    bool ok = false;
    QSqlQuery q =
        db.run(QStringLiteral(R"(SELECT "考试人", "百分分" FROM "考生表" WHERE "考类" = ?)"), {c.category}, &ok);
    while (ok && q.next())
        if (handInPercent.contains(q.value(0).toString()) &&
            handInPercent[q.value(0).toString()] != q.value(1).toFloat())
            ++differ;
    out << "  organiser: scored and ranked " << rows.size() << " examinees in " << QString::number(ms, 'f', 0)
        << " ms (" << refused << " refused, ranking " << (ranked ? "done" : "FAILED") << "); " << differ
        << " percentages differ from the hand-in's\n";
    return refused || !ranked || differ ? 1 : 0;
}

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(std::ceil(p * v.size())) - 1)];
}

// Restarts PostgreSQL as an operator's pg_ctl or a service manager would, without pausing the pool: as the owner of
// the data folder, with the postmaster's own address-space limit, its log where scripts/central-server keeps it.
// True when the server runs again.
bool restartServer(const QString &dataDirectory)
{
    QFile pidFile(dataDirectory + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const pid_t postmaster = pid_t(QString::fromLatin1(pidFile.readLine()).trimmed().toInt());
    rlimit addressSpace{RLIM_INFINITY, RLIM_INFINITY};
    prlimit(postmaster, RLIMIT_AS, nullptr, &addressSpace);
    struct stat owner {};
    if (stat(dataDirectory.toLocal8Bit().constData(), &owner) != 0)
        return false;
    const QByteArray bin = qEnvironmentVariableIsSet("XELORIN_PGBIN") ? qgetenv("XELORIN_PGBIN")
                                                                      : QByteArray("/usr/lib/postgresql/15/bin");
    const QByteArray pgCtl = bin + "/pg_ctl", data = dataDirectory.toLocal8Bit(),
                     log = QFileInfo(dataDirectory).absolutePath().toLocal8Bit() + "/server.log";
    out.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0 || chdir("/") != 0 || setgid(owner.st_gid) != 0 ||
            setuid(owner.st_uid) != 0)
            _exit(1);
        execl(pgCtl.constData(), "pg_ctl", "restart", "-D", data.constData(), "-m", "fast", "-w", "-t", "60", "-l",
              log.constData(), static_cast<char *>(nullptr));
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A command of the pooler's admin console, over the pooler's socket as the account the pooler runs as (the owner
// of the data folder), as the script's "pooler" command does. True when the pooler answered.
bool poolerCommand(const QString &dataDirectory, const CentralTestEnv &env, const char *command)
{
    struct stat owner {};
    if (stat(dataDirectory.toLocal8Bit().constData(), &owner) != 0)
        return false;
    const QByteArray socketDir = QFileInfo(dataDirectory).absolutePath().toLocal8Bit() + "/pooler",
                     port = env.get("PORT").toLatin1();
    return inProcess([&] {
               if (setgid(owner.st_gid) != 0 || setuid(owner.st_uid) != 0)
                   return 1;
               const char *keys[] = {"host", "port", "dbname", "user", nullptr};
               const char *values[] = {socketDir.constData(), port.constData(), "pgbouncer", "pgbouncer", nullptr};
               PGconn *conn = PQconnectdbParams(keys, values, 0);
               PGresult *r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, command) : nullptr;
               const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
               if (!ok)
                   out << "  pooler: " << QString::fromUtf8(PQerrorMessage(conn)).trimmed() << "\n";
               PQclear(r);
               PQfinish(conn);
               return ok ? 0 : 1;
           }) == 0;
}

// What happens to the server during a run.
enum class Event {
    None,
    Restart, // PostgreSQL restarts (fast shutdown, no pause of the pool) in the middle of the exam
    Fresh,   // every server session of the client role is replaced some seconds before the hand-in
};

bool run(const CentralTestEnv &env, const Options &o, const Class &c, bool paced, Event event = Event::None,
         Figures *figures = nullptr)
{
    const int seconds = paced ? o.pacedMinutes * 60 : o.flatSeconds;
    out << "\n"
        << (paced ? "paced" : "flat-out") << " run"
        << (event == Event::Restart ? " with a restart of PostgreSQL halfway through the exam"
            : event == Event::Fresh ? " with the hand-in on fresh server sessions"
                                    : "")
        << ": " << o.examinees << " examinees, " << seconds
        << " s of answering, then everyone hands in within the same second\n";
    // The examinees' own files (what each was told) in memory where the machine has it: their programs run on
    // computers of their own, and 300 files written on the server's disk in the hand-in second would add their
    // writes to the server's commits on the same disk.
    QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/xelorin-class-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/xelorin-class-XXXXXX"));
    // Every examinee process is made before the start and waits for the start moment on a pipe: forking a process
    // of this size takes tens of milliseconds while the others run, so a class forked on the go would start over
    // several seconds.
    int go[2];
    if (pipe(go) != 0) {
        out << "  no pipe for the start\n";
        return false;
    }
    // The free memory's lists are tidied here once, not by each examinee process on its first allocation (which
    // would write, and so copy, pages this process shares with all of them).
    malloc_trim(0);
    QVector<pid_t> children;
    for (int i = 0; i < o.examinees; ++i) {
        const QString number = c.examinees[i];
        const QString file = dir.filePath(number);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(go[1]);
            // Each examinee's program keeps its own data folder (its device token among them), as on its own computer.
            const QString own = dir.filePath(number + QStringLiteral(".d"));
            if (!QDir().mkpath(own))
                _exit(1);
            AppLuJing = own + QLatin1Char('/');
            qint64 start = 0;
            if (::read(go[0], &start, sizeof start) != qint64(sizeof start))
                _exit(1);
            _exit(examinee(env, c, number, paced, start, start + seconds * 1000LL, file));
        }
        children << pid;
    }
    ::close(go[0]);
    const double cpu0 = serverCpuSeconds(c.dataDirectory);
    // The examinees log in within the first seconds; answering time is counted from the start.
    const qint64 startAt = nowMs() + 1000;
    for (int i = 0; i < children.size(); ++i)
        if (::write(go[1], &startAt, sizeof startAt) != qint64(sizeof startAt))
            break;
    ::close(go[1]);
    qint64 eventAt = 0, eventDone = 0;
    if (event != Event::None) {
        eventAt = event == Event::Restart ? startAt + seconds * 500LL : startAt + (seconds - o.freshBefore) * 1000LL;
        while (nowMs() < eventAt)
            QThread::msleep(std::min<qint64>(100, eventAt - nowMs()));
        eventAt = nowMs();
        const bool done =
            event == Event::Restart ? restartServer(c.dataDirectory) : poolerCommand(c.dataDirectory, env, "RECONNECT");
        eventDone = nowMs();
        if (!done)
            out << "  the " << (event == Event::Restart ? "restart" : "renewal of the sessions") << " FAILED\n";
    }
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    const qint64 endedAt = nowMs();
    const double cpu1 = serverCpuSeconds(c.dataDirectory);

    QMap<QString, QVector<double>> latency;
    QMap<QString, int> errors;
    QVector<qint64> errorTimes;
    std::vector<std::pair<qint64, QString>> errorWho;
    QHash<qint64, QString> acked;
    int answers = 0, handedIn = 0;
    QVector<double> sinceMoment;
    for (const QString &number : c.examinees.mid(0, o.examinees)) {
        QFile f(dir.filePath(number));
        if (!f.open(QIODevice::ReadOnly)) {
            errors[QStringLiteral("no report")]++;
            continue;
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QStringList p = QString::fromUtf8(line).split(u'\t');
            if (p[0] == QStringLiteral("lat") && p.size() == 3)
                latency[p[1]] << p[2].toDouble();
            else if (p[0] == QStringLiteral("err") && p.size() == 3) {
                errors[p[1]]++;
                errorTimes << p[2].toLongLong();
                errorWho.push_back({p[2].toLongLong(), number});
            } else if (p[0] == QStringLiteral("ack") && p.size() == 3) {
                acked[p[1].toLongLong()] = p[2];
                ++answers;
            } else if (p[0] == QStringLiteral("handedin") && p.size() == 2) {
                ++handedIn;
                sinceMoment << p[1].toDouble();
            }
        }
    }
    out << "  answers acknowledged: " << answers << ", " << QString::number(answers / double(seconds), 'f', 1)
        << " answers/s; hand-ins " << handedIn << "/" << o.examinees << "; whole run "
        << QString::number((endedAt - startAt) / 1000.0, 'f', 1) << " s\n";
    out << "  latency per call (ms)      calls   median      p95      p99\n";
    auto line = [](const QString &name, const QVector<double> &v) {
        out << "    " << name.leftJustified(20) << QString::number(v.size()).rightJustified(8)
            << QString::number(percentile(v, 0.5), 'f', 1).rightJustified(9)
            << QString::number(percentile(v, 0.95), 'f', 1).rightJustified(9)
            << QString::number(percentile(v, 0.99), 'f', 1).rightJustified(9) << "\n";
    };
    QVector<double> all, allButLogIn, examPhase, handIn;
    for (auto it = latency.cbegin(); it != latency.cend(); ++it) {
        all += it.value();
        if (it.key() != QStringLiteral("log-in"))
            allButLogIn += it.value();
        if (it.key() == QStringLiteral("hand-in") || it.key() == QStringLiteral("reading the set again"))
            handIn += it.value();
        else if (it.key() != QStringLiteral("log-in"))
            examPhase += it.value();
        line(it.key(), it.value());
    }
    line(QStringLiteral("every call"), all);
    // The log-in waits at least 0.2 s on purpose (the log-in throttle hides the outcome from a clock).
    line(QStringLiteral("every call but log-in"), allButLogIn);
    line(QStringLiteral("exam phase"), examPhase);
    line(QStringLiteral("hand-in calls"), handIn);
    if (figures)
        *figures = {answers / double(seconds), percentile(latency.value(QStringLiteral("hand-in")), 0.99)};
    out << "  common hand-in, from the examinee's hand-in moment to the set read again (ms): median "
        << QString::number(percentile(sinceMoment, 0.5), 'f', 1) << ", p95 "
        << QString::number(percentile(sinceMoment, 0.95), 'f', 1) << ", p99 "
        << QString::number(percentile(sinceMoment, 0.99), 'f', 1) << "\n";
    out << "  errors:";
    if (errors.isEmpty())
        out << " none";
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        out << " " << it.key() << " " << it.value() << ";";
    std::sort(errorTimes.begin(), errorTimes.end());
    if (event == Event::Restart) {
        // The calls that failed from a second before the restart on.
        QSet<QString> affected;
        for (const auto &[at, number] : errorWho)
            if (at >= eventAt - 1000)
                affected.insert(number);
        const auto from = std::lower_bound(errorTimes.cbegin(), errorTimes.cend(), eventAt - 1000);
        out << "\n  restart: PostgreSQL stopped and started again in "
            << QString::number((eventDone - eventAt) / 1000.0, 'f', 1) << " s; " << (errorTimes.cend() - from)
            << " calls failed from then on, by " << affected.size() << " examinees";
        if (from != errorTimes.cend())
            out << ", from " << QString::number((*from - eventAt) / 1000.0, 'f', 1) << " s to "
                << QString::number((errorTimes.last() - eventAt) / 1000.0, 'f', 1) << " s after the restart began";
    } else if (event == Event::Fresh) {
        out << "\n  every server session of the client role renewed " << o.freshBefore
            << " s before the hand-in second";
    }
    if (event == Event::Restart)
        out << "\n  server CPU: not counted (the restart ends the processes it was counted on)\n";
    else
        out << "\n  server CPU: " << QString::number(cpu1 - cpu0, 'f', 1) << " s in "
            << QString::number((endedAt - startAt) / 1000.0, 'f', 1) << " s ("
            << QString::number((cpu1 - cpu0) / ((endedAt - startAt) / 1000.0), 'f', 2) << " cores)\n";

    const int checked = inProcess([&] {
        QHash<QString, float> handInPercent;
        const Check k = lossCheck(env, c, acked, &handInPercent);
        out << "  loss check: " << k.acknowledged << " questions answered, " << k.lost
            << " not holding their last acknowledged answer; " << k.handedIn << " hand-ins, " << k.percentWrong
            << " percentages unlike an independent rescore\n";
        const int organiser = organiserResults(env, c, handInPercent);
        return k.lost == 0 && k.percentWrong == 0 && k.handedIn == o.examinees && organiser == 0 ? 0 : 1;
    });
    // A restart may fail the calls made while the server is away, and no others.
    const bool errorsExpected = event == Event::Restart && !errorTimes.isEmpty() &&
                                errorTimes.first() >= eventAt - 1000 && errorTimes.last() <= eventDone + 5000;
    // (errorTimes is sorted above)
    return (errors.isEmpty() || errorsExpected) && checked == 0 && handedIn == o.examinees;
}

// A connection of its own (plain libpq, not the thread's kept connection), with a 10 s connect timeout.
PGconn *connectRaw(const CentralTestEnv &env, const QString &user, const QString &password, int port)
{
    const QByteArray host = env.get("HOST").toUtf8(), p = QByteArray::number(port), db = env.get("DB").toUtf8(),
                     u = user.toUtf8(), pw = password.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", nullptr};
    const char *values[] = {host.constData(), p.constData(), db.constData(), u.constData(),
                            pw.constData(),   "10",          nullptr};
    return PQconnectdbParams(keys, values, 0);
}

// A connection that sends its start-up packet and never answers the password challenge; its socket, or -1.
int stalledLogIn(const CentralTestEnv &env)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(env.get("PORT").toInt()));
    inet_pton(AF_INET, env.get("HOST").toLatin1().constData(), &a.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    QByteArray body("\x00\x03\x00\x00", 4);
    for (const QByteArray &part :
         {QByteArray("user"), env.get("CLIENT_USER").toUtf8(), QByteArray("database"), env.get("DB").toUtf8()})
        body += part + '\0';
    body += '\0';
    const quint32 n = htonl(quint32(body.size() + 4));
    const QByteArray packet = QByteArray(reinterpret_cast<const char *>(&n), 4) + body;
    if (::send(fd, packet.constData(), size_t(packet.size()), 0) != packet.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

// The stall run: see the top of the file. True when every try was answered within a second.
bool stallRun(const CentralTestEnv &env, const Class &c)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const int port = env.get("PORT").toInt();
    const int serverPort = env.serverPort();
    out << "\nstall run: 400 stalled log-ins, 340 idle clients, 40 clients guessing examinee passwords\n";
    std::vector<int> stalled;
    for (int i = 0; i < 400; ++i)
        if (const int fd = stalledLogIn(env); fd >= 0)
            stalled.push_back(fd);
    std::vector<PGconn *> idle;
    int idleFailed = 0;
    for (int i = 0; i < 340; ++i) {
        idle.push_back(connectRaw(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port));
        if (PQstatus(idle.back()) != CONNECTION_OK)
            ++idleFailed;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0}, guessFailures{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < 40; ++g)
        guessers.emplace_back([&, g] {
            PGconn *conn = connectRaw(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port);
            const QByteArray category = c.category.toUtf8(), examinee = c.examinees.value(g % 4).toUtf8();
            while (!stop && PQstatus(conn) == CONNECTION_OK) {
                const QByteArray guess = QByteArray::number(1000000 + (g * 7919 + guesses) % 9000000);
                const char *values[] = {category.constData(), examinee.constData(), guess.constData()};
                PGresult *r =
                    PQexecParams(conn, "SELECT \"KsDengLu\"($1, $2, $3)", 3, nullptr, values, nullptr, nullptr, 0);
                if (PQresultStatus(r) != PGRES_TUPLES_OK)
                    ++guessFailures;
                ++guesses;
                PQclear(r);
            }
            PQfinish(conn);
        });
    QThread::msleep(2000);
    struct Who {
        QString name, user, password;
        int port;
    };
    const Who who[] = {{QStringLiteral("new client's call"), env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port},
                       {QStringLiteral("console"), env.get("CONSOLE_USER"), env.get("CONSOLE_CODE"), port},
                       {QStringLiteral("superuser"), env.get("SUPER_USER"), env.get("SUPER_PASSWORD"), serverPort}};
    bool good = stalled.size() == 400 && idleFailed == 0;
    const qint64 began = nowMs();
    const int guessesBefore = guesses;
    out << "  " << stalled.size() << " stalled, " << idle.size() - idleFailed << " idle clients connected\n"
        << "  answered within (ms)              median    worst  failures\n";
    for (const Who &w : who) {
        QVector<double> ms;
        int failed = 0;
        QString why;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            PGconn *conn = connectRaw(env, w.user, w.password, w.port);
            PGresult *r = PQstatus(conn) == CONNECTION_OK
                              ? PQexec(conn, "SELECT \"verSql\" FROM \"ReadVb6SqlVersion\"()")
                              : nullptr;
            const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
            ms << t.nsecsElapsed() / 1e6;
            if (!ok) {
                ++failed;
                why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            }
            PQclear(r);
            PQfinish(conn);
            QThread::msleep(300);
        }
        out << "    " << w.name.leftJustified(30) << QString::number(percentile(ms, 0.5), 'f', 1).rightJustified(9)
            << QString::number(percentile(ms, 1.0), 'f', 1).rightJustified(9)
            << QString::number(failed).rightJustified(10) << (why.isEmpty() ? QString() : QStringLiteral("  ") + why)
            << "\n";
        good = good && failed == 0 && percentile(ms, 1.0) < 1000;
    }
    const double seconds = (nowMs() - began) / 1000.0;
    out << "  guesses meanwhile: " << QString::number((guesses - guessesBefore) / seconds, 'f', 1) << "/s ("
        << guessFailures << " refused or failed in all)\n";
    stop = true;
    for (auto &t : guessers)
        t.join();
    for (PGconn *conn : idle)
        PQfinish(conn);
    for (int fd : stalled)
        close(fd);
    return good;
}

// The idlers' run: 100 connections of the client role loop BEGIN; SELECT 1; 9 s idle; COMMIT (connecting again when
// the pooler cuts them off) while an honest client makes 45 calls of the version procedure, one a second, through
// the program's own kept connection. True when every honest call was answered.
bool idlersRun(const CentralTestEnv &env)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const int port = env.get("PORT").toInt();
    out << "\nidlers' run: 100 connections loop BEGIN; SELECT 1; 9 s idle; COMMIT, beside an honest client's calls\n";
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0}, committed{0}, cut{0}, refused{0};
    std::vector<std::thread> idlers;
    for (int i = 0; i < 100; ++i)
        idlers.emplace_back([&] {
            while (!stop) {
                PGconn *conn = connectRaw(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), port);
                if (PQstatus(conn) != CONNECTION_OK) {
                    ++refused;
                    PQfinish(conn);
                    QThread::msleep(100);
                    continue;
                }
                while (!stop && PQstatus(conn) == CONNECTION_OK) {
                    ++cycles;
                    PQclear(PQexec(conn, "BEGIN"));
                    PQclear(PQexec(conn, "SELECT 1"));
                    for (int t = 0; t < 90 && !stop; ++t)
                        QThread::msleep(100);
                    PGresult *r = PQexec(conn, "COMMIT");
                    (PQresultStatus(r) == PGRES_COMMAND_OK ? committed : cut)++;
                    PQclear(r);
                }
                PQfinish(conn);
            }
        });
    QThread::msleep(3000);
    // The honest client runs in a process of its own and writes each call's time and error to a file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("honest"));
    inProcess([&] {
        TestSupport::Doubles doubles;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QTextStream s(&f);
        CentralDb db(env.client());
        for (int i = 0; i < 45; ++i) {
            const qint64 next = nowMs() + 1000;
            QElapsedTimer t;
            t.start();
            const bool ok = db.exec(QStringLiteral(R"(SELECT * FROM "ReadVb6SqlVersion"())"));
            s << t.nsecsElapsed() / 1e6 << '\t' << (ok ? QString() : db.errorText().simplified().left(100)) << '\n';
            s.flush();
            while (nowMs() < next)
                QThread::msleep(std::min<qint64>(50, next - nowMs()));
        }
        return 0;
    });
    QVector<double> ms;
    QMap<QString, int> failures;
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QStringList p = QString::fromUtf8(line).split(u'\t');
        if (p.size() != 2)
            continue;
        ms << p[0].toDouble();
        if (!p[1].isEmpty())
            failures[p[1]]++;
    }
    out << "  honest client: " << ms.size() << " calls, median " << QString::number(percentile(ms, 0.5), 'f', 1)
        << " ms, p95 " << QString::number(percentile(ms, 0.95), 'f', 1) << " ms, worst "
        << QString::number(percentile(ms, 1.0), 'f', 1) << " ms; failed:";
    if (failures.isEmpty())
        out << " none";
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        out << " " << it.value() << " x \"" << it.key() << "\";";
    out << "\n";
    stop = true;
    for (auto &t : idlers)
        t.join();
    out << "  idlers: " << cycles << " transactions begun, " << committed << " committed, " << cut
        << " cut off by the pooler; " << refused << " connections refused\n";
    return ms.size() == 45 && failures.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    // The set-up the examinee processes share (see the top): symbols bound at the start, the hashing library set up.
    // (Each examinee still opens its own connection, with its own password exchange.)
    if (qgetenv("LD_BIND_NOW").isEmpty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            setenv("LD_BIND_NOW", "1", 1);
            execv(self, argv);
        }
    }
    PQfreemem(PQencryptPasswordConn(nullptr, "warm", "warm", "scram-sha-256"));
    QCoreApplication app(argc, argv);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == QStringLiteral("--examinees"))
            o.examinees = value.toInt();
        else if (flag == QStringLiteral("--minutes"))
            o.pacedMinutes = value.toInt();
        else if (flag == QStringLiteral("--flat-seconds"))
            o.flatSeconds = value.toInt();
        else if (flag == QStringLiteral("--questions"))
            o.questions = value.toInt();
        else if (flag == QStringLiteral("--fresh-before"))
            o.freshBefore = value.toInt();
        else if (flag == QStringLiteral("--only"))
            o.only = value;
        else if (flag == QStringLiteral("--repeat"))
            o.repeat = std::max(1, value.toInt());
    }
    const CentralTestEnv env;
    if (!env.available()) {
        out << "set XELORIN_CENTRAL_ENV to the central.env of a server started with scripts/central-server\n";
        return 2;
    }
    // (the connection string's checks, compiled once here for every examinee process; no connection is opened)
    CentralTarget::parse(env.client());
    Class c;
    c.sfx = QString::number(QCoreApplication::applicationPid());
    c.paper = QStringLiteral("KsBench") + c.sfx;
    c.category = QStringLiteral("班级") + c.sfx;
    c.organiserToken = QStringLiteral("bench-organiser-") + c.sfx;
    for (int i = 1; i <= o.examinees; ++i)
        c.examinees << QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
    QTemporaryDir dir;
    const QString secrets = dir.filePath(QStringLiteral("secrets"));
    const QString dataDir = dir.filePath(QStringLiteral("data"));

    // This process never opens a central connection: each piece of work runs in a process of its own.
    if (inProcess([&] {
            if (!makeClass(env, o, c))
                return 1;
            QFile f(dataDir);
            f.open(QIODevice::WriteOnly);
            f.write(c.dataDirectory.toUtf8());
            return 0;
        }) != 0)
        return 1;
    {
        QFile f(dataDir);
        f.open(QIODevice::ReadOnly);
        c.dataDirectory = QString::fromUtf8(f.readAll());
    }
    out << "class " << c.category << ": " << o.examinees << " examinees, sets of " << o.questions << " questions\n";
    bool good = inProcess([&] { return generateAll(env, o, c, secrets); }) == 0;
    loadSecrets(secrets, c);
    // Every run after the first gets new sets and passwords.
    bool used = false;
    QMap<QString, QVector<Figures>> repetitions;
    auto classRun = [&](const char *name, bool paced, Event event) {
        const bool sequence = o.only == QStringLiteral("class") && event == Event::None;
        if (!o.only.isEmpty() && o.only != QLatin1String(name) && !sequence)
            return;
        bool ready = true;
        if (used) {
            ready = inProcess([&] { return generateAll(env, o, c, secrets); }) == 0;
            c.passwords.clear();
            loadSecrets(secrets, c);
        }
        used = true;
        Figures f;
        good = ready && run(env, o, c, paced, event, &f) && good;
        repetitions[QString::fromLatin1(name)] << f;
    };
    // (the repetitions go on after a run with errors: they are reported, and the comparison is the point)
    for (int r = 1; r <= o.repeat && (good || o.repeat > 1); ++r) {
        if (o.repeat > 1)
            out << "\n=== repetition " << r << " of " << o.repeat << " ===\n";
        classRun("paced", true, Event::None);
        if (good || o.repeat > 1)
            classRun("flat", false, Event::None);
    }
    if (o.repeat > 1) {
        out << "\nrepetitions on one server (answers/s, hand-in p99 ms):\n";
        for (auto it = repetitions.cbegin(); it != repetitions.cend(); ++it) {
            out << "  " << it.key().leftJustified(6);
            for (const Figures &f : it.value())
                out << "  " << QString::number(f.answersPerSecond, 'f', 1) << " / "
                    << QString::number(f.handInP99, 'f', 1);
            if (it.value().size() > 1 && it.value().last().answersPerSecond > 0)
                out << "   first/last answers/s "
                    << QString::number(it.value().first().answersPerSecond / it.value().last().answersPerSecond, 'f',
                                       2);
            out << "\n";
        }
    }
    classRun("restart", true, Event::Restart);
    classRun("fresh", true, Event::Fresh);
    if (o.only.isEmpty() || o.only == QStringLiteral("stall"))
        good = inProcess([&] { return stallRun(env, c) ? 0 : 1; }) == 0 && good;
    if (o.only.isEmpty() || o.only == QStringLiteral("idlers"))
        good = inProcess([&] { return idlersRun(env) ? 0 : 1; }) == 0 && good;
    inProcess([&] {
        removeClass(env, c);
        return 0;
    });
    out << "\n" << (good ? "no error, nothing lost" : "ERRORS or losses: see above") << "\n";
    return good ? 0 : 1;
}
