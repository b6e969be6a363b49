// Upload and download of a generated paper (1,000 questions, every tenth with a 100 KB picture) through the
// client's own windows and transfer procedures, against a central server started with scripts/central-server:
//
//   XELORIN_CENTRAL_ENV=<dir>/central.env bench_exchange [questions] [runs]      (default 1000 and 3)
//       [--link-ms 20]                 the round trip of the slow link (0: none)
//   bench_exchange --parallel 20 --questions 400    that many uploads at once, one program each
//   bench_exchange --repeat 10 --questions 400      that many uploads in a row by one program
//
// Each runs directly and over a link with latency (DelayRelay: the round trip given, loopback's bandwidth). Beside
// each, its floor measured in the same run and over the same link: for the download the same rows read with one
// server statement and written into SQLite in one transaction; for the upload the rows read from SQLite and sent in
// multi-row inserts (as few as the bound of one call allows) in one transaction. Prints the medians, the ratios and
// the server's transactions and connections per question (every statement of the client runs in a transaction of
// its own, so the transactions count the round trips that do work; the pooler's reset after each adds one). Also
// the last call of an upload on its own (the apply of the paper with all its questions in one transaction), for the
// same number of questions with every tenth a picture of 300 KB.
//
// --parallel and --repeat time every call of each upload as the upload window makes them (the check before
// sending, the paper row, the calls that send the questions, the apply): each upload's whole time, its slowest call
// and its apply. Their papers have every tenth question with a picture of 100 KB.
#include "../tests/core/CentralTestEnv.h"
#include "BenchTimer.h"
#include "DelayRelay.h"
#include "TestSupport.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/db/LocalDb.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "exchange/VdqMyShangXia.h"
#include "widgets/parts/DataGrid.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <algorithm>

using namespace VdqMain;

namespace {
const QString Password = QStringLiteral("Bench4pw");

QString rtf(int i, const char *what)
{
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
                          "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 %1 %2 \\u35797?\\u39064? \\b bold\\b0 "
                          "and some more text to give the question a usual length\\par\n}")
        .arg(QString::fromLatin1(what))
        .arg(i);
}

// The paper and its questions in the local database, as the editor would have left them.
// Every tenth question has a picture of `pictureBytes`; the questions were made on the `day` of December 2026.
bool makeLocalPaper(const QString &paper, const QString &owner, int count, QString *error, int pictureBytes = 100 * 1024,
                    int day = 1)
{
    LocalDb db;
    if (!db.ok() || !db.begin()) {
        *error = db.errorText();
        return false;
    }
    if (!db.exec(QStringLiteral(R"(insert into "试卷库" ("排序", "编号", "名称", "用户号", "父关联", "位置", "阶段",
"类别", "性质", "难度", "位关联", "备注", "总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数",
"解答题数", "未审题数", "图片题数", "修改否", "信誉度", "虚拟金", "上传数", "下载数", "审核日期")
values (0, ?, '基准试卷', ?, '', '', '', '', '2', '', '', '', ?, 0, 0, ?, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, '2010-01-01'))"),
                 {paper, owner, count, count})) {
        *error = db.errorText();
        return false;
    }
    QByteArray picture(pictureBytes, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(QRandomGenerator::global()->bounded(256));
    // Question numbers as the editor makes them: the author's number and the time, one ten-second slot each.
    const QDateTime created(QDate(2026, 12, day), QTime(8, 0));
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral(R"(insert into "总题库" ("发表号", "用户号", "试卷号", "排序", "表情号", "信誉度",
"发表日期", "修改日期", "位置", "阶段", "类别", "性质", "难度", "问题", "问TXT", "图片", "位图", "选A", "选B", "选C",
"选D", "选E", "答案", "解答", "答题秒数", "得分数", "答题数", "答对数", "审核日期", "随机数")
values (?, ?, ?, ?, 0, 1, '2026-12-01 08:00:00', '2026-12-01 08:00:00', '', '', '', '2', '', ?, ?, ?, ?, ?, ?, ?, ?,
'', 'C', ?, 30, 1, 0, 0, '2010-01-01', 0))"));
    for (int i = 1; i <= count; ++i) {
        const bool pictured = i % 10 == 0;
        for (const QVariant &v :
             QVariantList{VdqLieBiao5ID::questionIdAt(owner, created.addSecs(10 * i)), owner, paper, i,
                          rtf(i, "question"), QStringLiteral("question %1").arg(i),
                          pictured ? QStringLiteral("jpg") : QString(), pictured ? QVariant(picture) : QVariant(),
                          rtf(i, "A"), rtf(i, "B"), rtf(i, "C"), rtf(i, "D"), rtf(i, "worked answer")})
            q.addBindValue(v);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    if (!db.commit()) {
        *error = db.errorText();
        return false;
    }
    return true;
}

struct ServerCounts {
    qint64 transactions = 0, sessions = 0;
};
ServerCounts serverCounts(const CentralTestEnv &env)
{
    // The statistics reach the view shortly after each session's transactions end.
    QThread::msleep(1200);
    CentralDb db(env.super());
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(SELECT xact_commit + xact_rollback, sessions FROM pg_stat_database
WHERE datname = current_database())"),
                         {}, &ok);
    ServerCounts c;
    if (ok && q.next()) {
        c.transactions = q.value(0).toLongLong();
        c.sessions = q.value(1).toLongLong();
    }
    return c;
}

bool selectPaper(DataGrid *grid, const QString &paper)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->text(r, 1) == paper) {
            grid->setCurrentRow(r);
            return true;
        }
    return false;
}

// The calls of one upload as the upload window makes them, each timed.
struct TimedUpload {
    bool ok = false;
    QString error;
    double total = 0, slowest = 0, apply = 0;
    int calls = 0;
    QVector<double> each; // every call's time, in order
};
TimedUpload timedUpload(const QString &paper)
{
    TimedUpload t;
    QElapsedTimer whole;
    whole.start();
    auto call = [&](const std::function<void()> &work) {
        const double ms = timeMs(work);
        t.slowest = std::max(t.slowest, ms);
        ++t.calls;
        t.each << ms;
        return ms;
    };
    QVector<VdqMyShangXia::UploadRefusal> refusals;
    int r = 0;
    call([&] { r = VdqMyShangXia::UploadRefusals(paper, refusals); });
    if (r != 0 || !refusals.isEmpty()) {
        t.error = QStringLiteral("check: %1").arg(r);
        return t;
    }
    VdqMyShangXia::Upload upload;
    call([&] { r = VdqMyShangXia::ShangChuanShiJuan(paper, upload); });
    if (r != 3 && r != 2) {
        t.error = QStringLiteral("paper: %1").arg(r);
        return t;
    }
    QStringList ids;
    {
        LocalDb db;
        QSqlQuery q = db.run(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ?)"), {paper});
        while (q.next())
            ids << q.value(0).toString();
    }
    for (qsizetype next = 0; next < ids.size();) {
        QVector<VdqMyShangXia::SentQuestion> sent;
        call([&] { r = VdqMyShangXia::ShangChuanShiTiPi(ids, next, upload, sent); });
        if (r != 0 || sent.isEmpty() || (sent.last().result != 0 && sent.last().result != 1)) {
            t.error = QStringLiteral("questions: %1").arg(r);
            return t;
        }
        next += sent.size();
    }
    VdqMyShangXia::UploadOutcome outcome;
    t.apply = call([&] { r = VdqMyShangXia::ShangChuanTiJiao(upload, outcome); });
    if ((r != 3 && r != 2) || outcome.created + outcome.updated != ids.size()) {
        t.error = QStringLiteral("apply: %1").arg(r);
        return t;
    }
    t.total = whole.nsecsElapsed() / 1e6;
    t.ok = true;
    return t;
}

// A connection string of the central server's through a relay port.
QString through(const CentralTestEnv &env, const QString &user, const QString &password, int port)
{
    CentralTarget t;
    t.host = QStringLiteral("127.0.0.1");
    t.port = port;
    t.database = env.get("DB");
    t.user = user;
    t.password = password;
    return t.toConnectionString();
}

QString option(const QStringList &args, const char *name, const QString &fallback = QString())
{
    const qsizetype i = args.indexOf(QString::fromLatin1(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// One of the programs of --parallel: its own data folder, user and paper; says READY, uploads at GO, says what it
// took.
int child(const CentralTestEnv &env, const QString &owner, int count)
{
    QTextStream out(stdout);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString paper = owner + QStringLiteral("202612140800");
    QString error;
    if (!local.ok() || !makeLocalPaper(paper, owner, count, &error)) {
        out << "FAILED set-up " << error << Qt::endl;
        return 1;
    }
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    if (VdqUsbUser::DengLuYcUser(owner, Password) != VdqUsbUser::DengLuResult::LoggedIn) {
        out << "FAILED log-in" << Qt::endl;
        return 1;
    }
    out << "READY" << Qt::endl;
    QTextStream in(stdin);
    in.readLine();
    const TimedUpload t = timedUpload(paper);
    if (!t.ok)
        out << "FAILED " << t.error << Qt::endl;
    else
        out << "DONE " << t.total << ' ' << t.slowest << ' ' << t.apply << ' ' << t.calls << Qt::endl;
    return t.ok ? 0 : 1;
}

// --parallel: that many programs upload at once.
int parallel(const CentralTestEnv &env, int programs, int count)
{
    QTextStream out(stdout);
    const QString tag = QString::number(QRandomGenerator::global()->bounded(1000, 9999));
    QStringList owners;
    for (int i = 0; i < programs; ++i) {
        owners << QStringLiteral("P%1%2").arg(tag).arg(i, 2, 10, QLatin1Char('0'));
        if (!env.makeAccount(owners.last(), Password, 6)) {
            out << "set-up failed\n";
            return 1;
        }
    }
    auto dropRemote = [&] {
        for (const QString &o : std::as_const(owners)) {
            env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"),
                          {o + QStringLiteral("202612140800")});
            env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"),
                          {o + QStringLiteral("202612140800")});
        }
    };
    dropRemote();
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString &o : std::as_const(owners)) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--child"), o, QStringLiteral("--questions"), QString::number(count)});
    }
    auto line = [](QProcess &p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(120000))
                return QString();
        return QString::fromUtf8(p.readLine()).trimmed();
    };
    for (auto &c : children)
        if (line(*c) != QLatin1String("READY")) {
            out << "a program did not start: " << c->readAllStandardError() << "\n";
            return 1;
        }
    for (auto &c : children)
        c->write("GO\n");
    QVector<double> totals, slowest, applies;
    int failed = 0;
    for (auto &c : children) {
        const QStringList words = line(*c).split(u' ');
        c->waitForFinished(120000);
        if (words.value(0) != QLatin1String("DONE")) {
            ++failed;
            out << "an upload failed: " << words.join(u' ') << "\n";
            continue;
        }
        totals << words[1].toDouble();
        slowest << words[2].toDouble();
        applies << words[3].toDouble();
    }
    auto most = [](const QVector<double> &v) { return v.isEmpty() ? 0.0 : *std::max_element(v.cbegin(), v.cend()); };
    out << programs << " uploads of " << count << " questions at once: " << totals.size() << " landed, " << failed
        << " failed; each took " << QString::number(median(totals), 'f', 0) << " ms (median), "
        << QString::number(most(totals), 'f', 0) << " ms at most; the slowest call "
        << QString::number(most(slowest), 'f', 0) << " ms (half the timeout: 7500 ms); the apply "
        << QString::number(median(applies), 'f', 0) << " ms (median), " << QString::number(most(applies), 'f', 0)
        << " ms at most\n";
    dropRemote();
    for (const QString &o : std::as_const(owners))
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {o});
    return failed == 0 ? 0 : 1;
}

// --repeat: one program uploads a paper that many times in a row (the remote paper removed before each).
int repeat(const CentralTestEnv &env, int times, int count)
{
    QTextStream out(stdout);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString owner = QStringLiteral("Br") + QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    const QString paper = owner + QStringLiteral("202612140800");
    QString error;
    if (!local.ok() || !env.makeAccount(owner, Password, 6) || !makeLocalPaper(paper, owner, count, &error)) {
        out << "set-up failed: " << error << "\n";
        return 1;
    }
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    if (VdqUsbUser::DengLuYcUser(owner, Password) != VdqUsbUser::DengLuResult::LoggedIn) {
        out << "log-in failed\n";
        return 1;
    }
    auto dropRemote = [&] {
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper});
    };
    QVector<double> totals;
    QStringList calls;
    out << times << " uploads of " << count << " questions in a row (ms, whole / apply):";
    for (int i = 0; i < times; ++i) {
        dropRemote();
        const TimedUpload t = timedUpload(paper);
        if (!t.ok) {
            out << "\nupload failed: " << t.error << "\n";
            return 1;
        }
        totals << t.total;
        out << ' ' << QString::number(t.total, 'f', 0) << '/' << QString::number(t.apply, 'f', 0);
        QStringList each;
        for (double ms : t.each)
            each << QString::number(ms, 'f', 0);
        calls << each.join(u' ');
    }
    out << "\nthe last took " << QString::number(totals.last() / totals.first(), 'f', 2) << "x the first, the slowest "
        << QString::number(*std::max_element(totals.cbegin(), totals.cend()) / totals.first(), 'f', 2) << "x\n";
    out << "each call of each upload (ms: the check, the paper row, the questions, the apply):\n  "
        << calls.join(QStringLiteral("\n  ")) << "\n";
    dropRemote();
    env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {owner});
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    CentralTestEnv env;
    if (!env.available()) {
        out << "no central server: start one with scripts/central-server and set XELORIN_CENTRAL_ENV\n";
        return 1;
    }
    const int questions = qMax(21, option(args, "--questions", QStringLiteral("400")).toInt());
    if (args.contains(QStringLiteral("--child")))
        return child(env, option(args, "--child"), questions);
    if (args.contains(QStringLiteral("--parallel")))
        return parallel(env, qMax(1, option(args, "--parallel").toInt()), questions);
    if (args.contains(QStringLiteral("--repeat")))
        return repeat(env, qMax(2, option(args, "--repeat").toInt()), questions);
    const int linkMs = option(args, "--link-ms", QStringLiteral("20")).toInt();
    const int count = argc > 1 && !args[1].startsWith(u'-') ? qMax(21, atoi(argv[1])) : 1000;
    const int runs = argc > 2 && !args[2].startsWith(u'-') ? qMax(1, atoi(argv[2])) : 3;
    TestSupport::Doubles doubles; // message boxes are recorded: a benchmark run shows none
    TestSupport::LocalFixture local(false);
    const QString owner = QStringLiteral("Bu") + QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    const QString buyer = QStringLiteral("Bd") + owner.mid(2);
    const QString paper = owner + QStringLiteral("202612140800");
    QString error;
    if (!local.ok() || !env.makeAccount(owner, Password, 6) || !env.makeAccount(buyer, Password, 6) ||
        !makeLocalPaper(paper, owner, count, &error)) {
        out << "set-up failed: " << error << local.error << "\n";
        return 1;
    }
    // The links: direct, and through relays with latency to the pooler (the program's calls) and to the server
    // itself (the floors).
    struct Link {
        const char *name;
        QString client, super;
    };
    std::unique_ptr<DelayRelay> toPooler, toServer;
    QVector<Link> links{{"direct", env.client(), env.super()}};
    if (linkMs > 0) {
        toPooler = std::make_unique<DelayRelay>(env.get("PORT").toInt(), linkMs);
        toServer = std::make_unique<DelayRelay>(env.serverPort(), linkMs);
        if (!toPooler->ok() || !toServer->ok()) {
            out << "no relay\n";
            return 1;
        }
        links << Link{"", through(env, env.get("CLIENT_USER"), env.get("CLIENT_PASSWORD"), toPooler->port()),
                      through(env, env.get("SUPER_USER"), env.get("SUPER_PASSWORD"), toServer->port())};
    }
    const QString linkName = QStringLiteral("over a link of %1 ms round trip").arg(linkMs);
    auto dropRemote = [&] {
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper});
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "试卷号" = ?)"), {paper});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper});
    };
    auto report = [&](const QString &what, double ms, double floorMs, const ServerCounts &before,
                      const ServerCounts &after, int times) {
        out << what << ": " << QString::number(ms, 'f', 0) << " ms (floor " << QString::number(floorMs, 'f', 0)
            << " ms, ratio " << QString::number(ms / floorMs, 'f', 2) << "); per question "
            << QString::number(double(after.transactions - before.transactions) / times / count, 'f', 3)
            << " server transactions, "
            << QString::number(double(after.sessions - before.sessions) / times / count, 'f', 3) << " connections\n";
    };
    auto logIn = [&](const QString &who) {
        return VdqUsbUser::DengLuYcUser(who, Password) == VdqUsbUser::DengLuResult::LoggedIn;
    };

    // Upload through the upload window, a new remote paper every run.
    const QString floorPaper = u'F' + paper.mid(1);
    for (const Link &link : std::as_const(links)) {
        CnnSql1 = CnnSql2 = CnnSql = link.client;
        if (!logIn(owner)) {
            out << "log-in failed\n";
            return 1;
        }
        QVector<double> upload;
        ServerCounts before = serverCounts(env);
        for (int r = 0; r < runs; ++r) {
            dropRemote();
            FrmShiJuanUp up;
            if (!selectPaper(up.grid(), paper)) {
                out << "the paper is not listed\n";
                return 1;
            }
            doubles.prompter.clear();
            upload << timeMs([&] { up.Com上传数据_Click(); });
            if (!doubles.prompter.shown.isEmpty()) {
                out << "upload said: " << doubles.prompter.lastText() << "\n";
                return 1;
            }
        }
        ServerCounts after = serverCounts(env);
        // Its floor: the rows read from SQLite, then multi-row inserts on the server in one transaction.
        QVector<double> uploadFloor;
        const QStringList columns = {QStringLiteral("发表号"),   QStringLiteral("用户号"),   QStringLiteral("试卷号"),
                                     QStringLiteral("排序"),     QStringLiteral("信誉度"),   QStringLiteral("发表日期"),
                                     QStringLiteral("修改日期"), QStringLiteral("性质"),     QStringLiteral("问题"),
                                     QStringLiteral("问TXT"),    QStringLiteral("图片"),     QStringLiteral("位图"),
                                     QStringLiteral("选A"),      QStringLiteral("选B"),      QStringLiteral("选C"),
                                     QStringLiteral("选D"),      QStringLiteral("选E"),      QStringLiteral("答案"),
                                     QStringLiteral("解答"),     QStringLiteral("答题秒数"), QStringLiteral("得分数")};
        QStringList quoted;
        for (const QString &c : columns)
            quoted << u'"' + c + u'"';
        for (int r = 0; r < runs; ++r) {
            env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {floorPaper});
            uploadFloor << timeMs([&] {
                QVariantList values;
                {
                    LocalDb db;
                    QSqlQuery q = db.run(QStringLiteral(R"(select %1 from "总题库" where "试卷号" = ?)")
                                             .arg(quoted.join(u',')),
                                         {paper});
                    while (q.next()) {
                        for (int i = 0; i < columns.size(); ++i) {
                            QVariant v = q.value(i);
                            if (i == 0)
                                v = u'F' + v.toString().mid(1);
                            else if (i == 2)
                                v = floorPaper;
                            values << v;
                        }
                    }
                }
                // In one transaction, as few multi-row inserts as the bound of one call of the upload allows.
                QString marks = QStringLiteral("(?");
                for (int i = 1; i < columns.size(); ++i)
                    marks += QStringLiteral(", ?");
                marks += u')';
                CentralDb db(link.super);
                db.begin();
                QVariantList part;
                QStringList rows;
                qint64 bytes = 0;
                auto send = [&] {
                    if (!rows.isEmpty() &&
                        !db.exec(QStringLiteral(R"(INSERT INTO "总题库" (%1) VALUES %2)")
                                     .arg(quoted.join(u','), rows.join(u',')),
                                 part))
                        out << "floor insert failed: " << db.errorText() << "\n";
                    part.clear();
                    rows.clear();
                    bytes = 0;
                };
                for (int r = 0; r < values.size() / columns.size(); ++r) {
                    qint64 row = 0;
                    for (int i = 0; i < columns.size(); ++i) {
                        const QVariant &v = values[r * columns.size() + i];
                        row += v.metaType().id() == QMetaType::QByteArray ? v.toByteArray().size()
                                                                          : v.toString().toUtf8().size();
                    }
                    if (bytes + row > VdqMyShangXia::MaxBatchBytes)
                        send();
                    for (int i = 0; i < columns.size(); ++i)
                        part << values[r * columns.size() + i];
                    rows << marks;
                    bytes += row;
                }
                send();
                if (!db.commit())
                    out << "floor commit failed: " << db.errorText() << "\n";
            });
        }
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {floorPaper});
        report(QStringLiteral("upload ") + (*link.name ? QString::fromLatin1(link.name) : linkName), median(upload),
               median(uploadFloor), before, after, runs);
    }
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    if (!logIn(owner)) {
        out << "log-in failed\n";
        return 1;
    }

    // The last call of an upload on its own, which applies the paper with all its questions in one transaction and
    // must end well within the server's statement bound: the questions (every tenth with a picture of 300 KB) sent
    // into the upload through the transfer procedures, then the apply timed.
    const QString applyPaper = owner + QStringLiteral("202612150800");
    if (!makeLocalPaper(applyPaper, owner, count, &error, 300 * 1024, 2)) {
        out << "set-up failed: " << error << "\n";
        return 1;
    }
    QStringList applyIds;
    {
        LocalDb db;
        QSqlQuery q = db.run(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ?)"), {applyPaper});
        while (q.next())
            applyIds << q.value(0).toString();
    }
    QVector<double> applied;
    for (int r = 0; r < runs; ++r) {
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {applyPaper});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {applyPaper});
        VdqMyShangXia::Upload staged;
        bool sent = VdqMyShangXia::ShangChuanShiJuan(applyPaper, staged) == 3;
        for (qsizetype next = 0; sent && next < applyIds.size();) {
            QVector<VdqMyShangXia::SentQuestion> answers;
            sent = VdqMyShangXia::ShangChuanShiTiPi(applyIds, next, staged, answers) == 0 && answers.last().result == 1;
            next += answers.size();
        }
        VdqMyShangXia::UploadOutcome outcome;
        int result = 0;
        applied << timeMs([&] { result = VdqMyShangXia::ShangChuanTiJiao(staged, outcome); });
        if (!sent || result != 3 || outcome.created != count) {
            out << "apply failed: " << result << "\n";
            return 1;
        }
    }
    out << "apply of " << count << " questions with " << count / 10 << " pictures of 300 KB: "
        << QString::number(median(applied), 'f', 0) << " ms, slowest "
        << QString::number(*std::max_element(applied.cbegin(), applied.cend()), 'f', 0)
        << " ms (the server's statement bound: 15000 ms)\n";
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {applyPaper});
    env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {applyPaper});

    // Download through the remote paper window into a second data folder, the local rows removed before each run.
    TestSupport::LocalFixture second(false);
    auto dropLocal = [&] {
        LocalDb db;
        db.exec(QStringLiteral(R"(delete from "总题库" where "试卷号" = ?)"), {paper});
        db.exec(QStringLiteral(R"(delete from "试卷库" where "编号" = ?)"), {paper});
    };
    const QStringList &columns = VdqMyShangXia::QuestionColumns();
    QStringList quoted;
    for (const QString &c : columns)
        quoted << u'"' + c + u'"';
    for (const Link &link : std::as_const(links)) {
        CnnSql1 = CnnSql2 = CnnSql = link.client;
        if (!logIn(buyer)) {
            out << "log-in failed\n";
            return 1;
        }
        QVector<double> download;
        const ServerCounts before = serverCounts(env);
        for (int r = 0; r < runs; ++r) {
            dropLocal();
            FrmXiaZaiSJ down;
            if (!selectPaper(down.grid(), paper)) {
                out << "the paper is not in the remote list\n";
                return 1;
            }
            doubles.prompter.clear();
            download << timeMs([&] { down.Com下载数据_Click(); });
            if (!doubles.prompter.shown.isEmpty()) {
                out << "download said: " << doubles.prompter.lastText() << "\n";
                return 1;
            }
        }
        const ServerCounts after = serverCounts(env);
        // Its floor: one server statement for the rows, written into SQLite in one transaction.
        QVector<double> downloadFloor;
        for (int r = 0; r < runs; ++r) {
            dropLocal();
            downloadFloor << timeMs([&] {
                CentralDb central(link.super);
                QSqlQuery rows = central.run(
                    QStringLiteral(R"(SELECT %1 FROM "总题库" WHERE "试卷号" = ?)").arg(quoted.join(u',')), {paper});
                LocalDb db;
                db.begin();
                QSqlQuery insert(db.db());
                QString marks = QStringLiteral("?");
                for (int i = 0; i < columns.size(); ++i)
                    marks += QStringLiteral(", ?");
                insert.prepare(
                    QStringLiteral(R"(insert into "总题库" (%1, "随机数") values (%2))").arg(quoted.join(u','), marks));
                while (rows.next()) {
                    for (int i = 0; i < columns.size(); ++i) {
                        const QVariant v = rows.value(i);
                        insert.addBindValue(
                            v.metaType().id() == QMetaType::QDateTime
                                ? QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                : v);
                    }
                    insert.addBindValue(0);
                    insert.exec();
                }
                db.commit();
            });
        }
        report(QStringLiteral("download ") + (*link.name ? QString::fromLatin1(link.name) : linkName), median(download),
               median(downloadFloor), before, after, runs);
    }

    dropRemote();
    for (const QString &u : {owner, buyer}) {
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "用户号" = ?)"), {u});
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {u});
    }
    return 0;
}
