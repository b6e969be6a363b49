// Upload and download of a generated paper (1,000 questions, every tenth with a 100 KB picture) through the
// client's own windows and transfer procedures, against a central server started with scripts/central-server:
//
//   XELORIN_CENTRAL_ENV=<dir>/central.env bench_exchange [questions] [runs]      (default 1000 and 3)
//
// Beside each, its floor measured in the same run: for the download the same rows read with one server statement
// and written into SQLite in one transaction; for the upload the rows read from SQLite and sent in multi-row inserts
// (as few as the bound of one call allows) in one transaction. Prints the medians, the ratios and the server's
// transactions and connections per question (every statement of the client runs in a transaction of its own, so the
// transactions count the round trips that do work; the pooler's reset after each adds one). Also the last call of an
// upload on its own (the apply of the paper with all its questions in one transaction), for the same number of
// questions with every tenth a picture of 300 KB.
#include "../tests/core/CentralTestEnv.h"
#include "BenchTimer.h"
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "exchange/VdqMyShangXia.h"
#include "widgets/DataGrid.h"

#include <QApplication>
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
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? qMax(21, atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    CentralTestEnv env;
    if (!env.available()) {
        out << "no central server: start one with scripts/central-server and set XELORIN_CENTRAL_ENV\n";
        return 1;
    }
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
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    auto dropRemote = [&] {
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper});
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "试卷号" = ?)"), {paper});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper});
    };
    auto report = [&](const char *what, double ms, double floorMs, const ServerCounts &before,
                      const ServerCounts &after, int times) {
        out << what << ": " << QString::number(ms, 'f', 0) << " ms (floor " << QString::number(floorMs, 'f', 0)
            << " ms, ratio " << QString::number(ms / floorMs, 'f', 2) << "); per question "
            << QString::number(double(after.transactions - before.transactions) / times / count, 'f', 3)
            << " server transactions, " << QString::number(double(after.sessions - before.sessions) / times / count, 'f', 3)
            << " connections\n";
    };

    // Upload through the upload window, a new remote paper every run.
    if (VdqUsbUser::DengLuYcUser(owner, Password) != VdqUsbUser::DengLuResult::LoggedIn) {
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
    const QString floorPaper = u'F' + paper.mid(1);
    const QVector<double> uploadFloor = [&] {
        QVector<double> t;
        const QStringList columns = {
            QStringLiteral("发表号"), QStringLiteral("用户号"), QStringLiteral("试卷号"), QStringLiteral("排序"),
            QStringLiteral("信誉度"), QStringLiteral("发表日期"), QStringLiteral("修改日期"), QStringLiteral("性质"),
            QStringLiteral("问题"), QStringLiteral("问TXT"), QStringLiteral("图片"), QStringLiteral("位图"),
            QStringLiteral("选A"), QStringLiteral("选B"), QStringLiteral("选C"), QStringLiteral("选D"),
            QStringLiteral("选E"), QStringLiteral("答案"), QStringLiteral("解答"), QStringLiteral("答题秒数"),
            QStringLiteral("得分数")};
        QStringList quoted;
        for (const QString &c : columns)
            quoted << u'"' + c + u'"';
        for (int r = 0; r < runs; ++r) {
            env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {floorPaper});
            t << timeMs([&] {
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
                // In one transaction, as few multi-row inserts as the bound of one call (4 MiB) allows.
                QString marks = QStringLiteral("(?");
                for (int i = 1; i < columns.size(); ++i)
                    marks += QStringLiteral(", ?");
                marks += u')';
                CentralDb db(env.super());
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
                    if (bytes + row > 3 * 1024 * 1024)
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
        return t;
    }();
    report("upload", median(upload), median(uploadFloor), before, after, runs);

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
        for (const QString &id : std::as_const(applyIds)) {
            int pictures = 0;
            sent = sent && VdqMyShangXia::ShangChuanShiTi(id, pictures, staged) == 1;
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
    if (VdqUsbUser::DengLuYcUser(buyer, Password) != VdqUsbUser::DengLuResult::LoggedIn) {
        out << "log-in failed\n";
        return 1;
    }
    auto dropLocal = [&] {
        LocalDb db;
        db.exec(QStringLiteral(R"(delete from "总题库" where "试卷号" = ?)"), {paper});
        db.exec(QStringLiteral(R"(delete from "试卷库" where "编号" = ?)"), {paper});
    };
    QVector<double> download;
    before = serverCounts(env);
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
    after = serverCounts(env);
    // Its floor: one server statement for the rows, written into SQLite in one transaction.
    const QStringList &columns = VdqMyShangXia::QuestionColumns();
    QStringList quoted;
    for (const QString &c : columns)
        quoted << u'"' + c + u'"';
    QVector<double> downloadFloor;
    for (int r = 0; r < runs; ++r) {
        dropLocal();
        downloadFloor << timeMs([&] {
            CentralDb central(env.super());
            QSqlQuery rows = central.run(
                QStringLiteral(R"(SELECT %1 FROM "总题库" WHERE "试卷号" = ?)").arg(quoted.join(u',')), {paper});
            LocalDb db;
            db.begin();
            QSqlQuery insert(db.db());
            QString marks = QStringLiteral("?");
            for (int i = 0; i < columns.size(); ++i)
                marks += QStringLiteral(", ?");
            insert.prepare(QStringLiteral(R"(insert into "总题库" (%1, "随机数") values (%2))")
                               .arg(quoted.join(u','), marks));
            while (rows.next()) {
                for (int i = 0; i < columns.size(); ++i) {
                    const QVariant v = rows.value(i);
                    insert.addBindValue(v.metaType().id() == QMetaType::QDateTime
                                            ? QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                            : v);
                }
                insert.addBindValue(0);
                insert.exec();
            }
            db.commit();
        });
    }
    report("download", median(download), median(downloadFloor), before, after, runs);

    dropRemote();
    for (const QString &u : {owner, buyer}) {
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "用户号" = ?)"), {u});
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {u});
    }
    return 0;
}
