// The bounds of the server's upload staging area, tried as the client role from sessions of its own through the
// pooler: what one user writes into it within an hour (a question sent again counts again, a new upload starts no
// new count, other users go on), the size of the whole area (past it every upload is refused as "busy"), the space
// of applied, discarded and void uploads coming back, and the upload window naming each refusal. Runs against a
// server of its own: the bounds are settings of the whole server, lowered here.
#include "../core/OwnCentralServer.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "exchange/FrameXinXi.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/VdqMyShangXia.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace VdqMain;

namespace {
const QString Password = QStringLiteral("Pw4test");
const QString Day = QStringLiteral("20261215");
const char *Hourly = "上传小时限额";
const char *Area = "上传暂存上限";
constexpr int Picture = 16 * 1024;

// A question of `author` in his own scheme, number n, with two pictures of 16 KB (random, so that nothing compresses
// them, and new at every call): the arguments of "ShangChuan_ShiTi" after user number and token.
QVariantList question(const QString &author, const QString &paper, int n)
{
    auto picture = [] {
        QByteArray b(Picture, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), Picture / 4);
        return b;
    };
    return {author + Day + QStringLiteral("K%1").arg(n, 3, 10, QLatin1Char('0')),
            author,
            0,
            4,
            QStringLiteral("2026-12-15 09:00:00"),
            QStringLiteral("2026-12-15 09:00:00"),
            QString(),
            QString(),
            QString(),
            QStringLiteral("2"),
            QString(),
            paper,
            0,
            QString(),
            QStringLiteral("{\\rtf1 q}"),
            QStringLiteral("q"),
            QStringLiteral("jpg"),
            picture(),
            QStringLiteral("a"),
            QStringLiteral("b"),
            QStringLiteral("c"),
            QStringLiteral("d"),
            QString(),
            QStringLiteral("A"),
            QStringLiteral("png"),
            picture(),
            QString(),
            30,
            0,
            1.0};
}

// The first value of a call as the client role makes it; -99 when the call fails. `second` takes the second value.
int call(CentralDb &db, const char *function, const QVariantList &values, const char *columns = nullptr,
         QString *second = nullptr)
{
    const QStringList marks(values.size(), QStringLiteral("?"));
    const QString select = columns ? QString::fromUtf8(columns) : QStringLiteral("*");
    bool ok = false;
    QSqlQuery q =
        db.run(QStringLiteral(R"(SELECT %1 FROM "%2"(%3))").arg(select, QString::fromUtf8(function), marks.join(u',')),
               values, &ok);
    if (!ok || !q.next())
        return -99;
    if (second)
        *second = q.value(1).toString();
    return q.value(0).toInt();
}
} // namespace

class TestStagingBounds : public QObject {
    Q_OBJECT
    OwnCentralServer server{"staging"};
    const CentralTestEnv &env() const { return server.env; }

    // The user numbers of the tests (level 6, as the accounts that uploaded).
    static QString user(int n) { return QStringLiteral("Sb%1").arg(1000 + n); }
    static QString paperOf(const QString &owner, int n)
    {
        return owner + Day + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    }

    bool setLimit(const char *name, qint64 bytes) const
    {
        return env().superExec(QStringLiteral(R"(INSERT INTO "服务器设置" ("名称", "值") VALUES (?, ?)
ON CONFLICT ("名称") DO UPDATE SET "值" = EXCLUDED."值")"),
                               {QString::fromUtf8(name), QString::number(bytes)});
    }
    qint64 superNumber(const char *sql, const QVariantList &values = {}) const
    {
        return env().superValue(QString::fromUtf8(sql), values).toLongLong();
    }
    qint64 stagingSize() const { return superNumber("SELECT xelorin_staging_size()"); }
    qint64 counted(const QString &who) const
    {
        return superNumber(R"(SELECT coalesce((SELECT "字节数" FROM "上传流量" WHERE "用户号" = ?), 0))", {who});
    }
    QString token(const QString &who) const { return env().sessionToken(who, Password); }
    // VACUUM of the staging tables once no other transaction holds a snapshot older than now (an autovacuum's
    // ANALYZE, the sentinel's upkeep, a warm-up: on a busy machine these last long enough to keep the rows a
    // vacuum should free), so that what the vacuum leaves is what the server's rules leave, not the machine's pace.
    bool vacuumed() const
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && superNumber(R"(SELECT count(*) FROM pg_stat_activity
                               WHERE backend_xmin IS NOT NULL AND pid <> pg_backend_pid()
                                 AND datname = current_database())") > 0)
            QThread::msleep(50);
        return env().superExec(QStringLiteral(R"(VACUUM "上传暂存", "上传批次", "上传流量")"));
    }

    // Opens an upload of a paper of 30 questions: the paper call's result, the upload token in `upload`.
    static int sendPaper(CentralDb &db, const QString &who, const QString &session, const QString &paper,
                         QString *upload)
    {
        QVariantList values{who, session, paper, QStringLiteral("界限试卷"), who};
        for (int i = 0; i < 8; ++i)
            values << QString();
        values << 30 << 0 << 0 << 30 << 0 << 0 << 0 << 30 << 0 << false << 4 << 0 << 1LL << 0LL;
        return call(db, "ShangChuan_ShiJuan", values, R"("结果", "上传令牌")", upload);
    }
    static int sendQuestion(CentralDb &db, const QString &who, const QString &session, const QVariantList &rest,
                            const QString &upload)
    {
        return call(db, "ShangChuan_ShiTi", QVariantList{who, session} + rest + QVariantList{upload});
    }

private slots:
    void initTestCase();
    void init();
    void resendsStayWithinTheBounds();
    void deadSpaceIsReused();
    void upkeepIsTheServersOwn_data();
    void upkeepIsTheServersOwn();
    void windowNamesTheBounds_data();
    void windowNamesTheBounds();
};

void TestStagingBounds::initTestCase()
{
    QVERIFY(server.start());
    for (int n = 1; n <= 5; ++n)
        QVERIFY(env().makeAccount(user(n), Password, 6));
}

// Every test starts with the bounds as installed and an empty staging area.
void TestStagingBounds::init()
{
    QVERIFY(env().superExec(QStringLiteral(R"(DELETE FROM "服务器设置" WHERE "名称" IN (?, ?))"),
                            {QString::fromUtf8(Hourly), QString::fromUtf8(Area)}));
    QVERIFY(env().superExec(QStringLiteral(R"(DELETE FROM "上传流量")")));
    QVERIFY(env().superExec(QStringLiteral(R"(DELETE FROM "上传批次")")));
}

// One account sending the same staged question again and again, with two fresh pictures each time, writes no more
// into the staging area than its bound of the hour: from the first refusal on, every call is refused with the code
// of that bound, and the area grows by no more than what was admitted. A new upload of the same user starts no new
// count; another user goes on. Past the bound of the whole area every user is refused as "busy", and once the
// uploads are applied, discarded or void the sentinel gives the space back and uploads are taken again.
void TestStagingBounds::resendsStayWithinTheBounds()
{
    const qint64 hourly = 3 * 1024 * 1024;
    QVERIFY(setLimit(Hourly, hourly));
    QVERIFY(setLimit(Area, qint64(256) * 1024 * 1024));
    const QString a = user(1), b = user(2), c = user(3);
    const QString sa = token(a), sb = token(b), sc = token(c);
    QVERIFY(!sa.isEmpty() && !sb.isEmpty() && !sc.isEmpty());
    CentralDb ca(env().client()), cb(env().client()), cc(env().client());
    const qint64 before = stagingSize();

    QString upload;
    QCOMPARE(sendPaper(ca, a, sa, paperOf(a, 1), &upload), 3);
    QVector<int> results;
    for (int i = 0; i < 2000; ++i)
        results << sendQuestion(ca, a, sa, question(a, paperOf(a, 1), 1), upload);
    const qsizetype admitted = results.indexOf(-5);
    QVERIFY2(admitted > 10, qPrintable(QString::number(admitted)));
    for (qsizetype i = 0; i < results.size(); ++i)
        QCOMPARE(results[i], i < admitted ? 1 : -5);
    const qint64 perCall = 2 * Picture + 1024;
    QVERIFY(counted(a) <= hourly);
    QVERIFY2(counted(a) > hourly - 2 * perCall, qPrintable(QString::number(counted(a))));
    QVERIFY2(admitted * perCall <= hourly, qPrintable(QString::number(admitted)));
    // The area holds what was admitted (the pictures as they are, with their pages' own overhead) and no more.
    const qint64 grown = stagingSize() - before;
    QVERIFY2(grown < hourly + hourly / 4, qPrintable(QString::number(grown)));

    // A new upload of the same user counts on: the bound leaves room for its paper row, not for a question.
    const qint64 count = counted(a);
    QCOMPARE(sendPaper(ca, a, sa, paperOf(a, 2), &upload), 3);
    QCOMPARE(sendQuestion(ca, a, sa, question(a, paperOf(a, 2), 2), upload), -5);
    QVERIFY(counted(a) > count);

    // Another user is not held by the first one's bound.
    QString theirs;
    QCOMPARE(sendPaper(cb, b, sb, paperOf(b, 1), &theirs), 3);
    QCOMPARE(sendQuestion(cb, b, sb, question(b, paperOf(b, 1), 1), theirs), 1);

    // The whole area: once its size would pass the bound, every user's write is refused as busy (not the hour's
    // refusal: these users are far below it), and the area stays within the bound. (The space the first user's
    // replaced rows left is used again first.)
    QVERIFY(setLimit(Hourly, qint64(64) * 1024 * 1024));
    // (The third user opens his upload now: how much room the last admitted write leaves depends on how the files
    // grew, and may be less than a paper row.)
    QString ours;
    QCOMPARE(sendPaper(cc, c, sc, paperOf(c, 1), &ours), 3);
    // (A first vacuum gives the tables their free-space maps now, so that they do not grow the area later.)
    QVERIFY(vacuumed());
    const qint64 area = stagingSize() + 200 * 1024;
    QVERIFY(setLimit(Area, area));
    int busy = 0;
    for (int n = 2; n < 600 && busy == 0; ++n) {
        const int r = sendQuestion(cb, b, sb, question(b, paperOf(b, 1), n), theirs);
        if (r != 1)
            busy = r;
    }
    QCOMPARE(busy, -6);
    QVERIFY(counted(b) < qint64(32) * 1024 * 1024);
    bool ok = false;
    QSqlQuery q =
        cc.run(QStringLiteral(R"(SELECT "繁忙" FROM "ShangChuan_EDu"(?, ?, ?, ?))"), {c, sc, 2 * Picture, 2}, &ok);
    QVERIFY(ok && q.next());
    QVERIFY(q.value(0).toBool());
    q.finish();
    QCOMPARE(sendQuestion(cc, c, sc, question(c, paperOf(c, 1), 1), ours), -6);
    // (A write is admitted on the files' size before it and its own bytes; the files grow by whole pages, so the
    // last admitted write may take the area past its bound by the few pages it started.)
    QVERIFY2(stagingSize() <= area + 4 * 8192, qPrintable(QString::number(stagingSize() - area)));

    // The space comes back: one upload discarded, the other left alone for an hour; the sentinel deletes the void one
    // and, the area being empty, gives its files back. Then uploads are taken again.
    QCOMPARE(call(cb, "ShangChuan_QuXiao", {b, sb, theirs}), 1);
    QCOMPARE(call(cc, "ShangChuan_QuXiao", {c, sc, ours}), 1);
    QVERIFY(
        env().superExec(QStringLiteral(R"(UPDATE "上传批次" SET "最近时间" = '2000-01-01' WHERE "上传人" = ?)"), {a}));
    const qint64 mega = 1024 * 1024;
    QVERIFY2(stagingSize() > mega, qPrintable(QString::number(stagingSize())));
    QDeadlineTimer deadline(60000);
    // (The sentinel may give the files back before it deletes the void upload, or after: wait for both.)
    while (!deadline.hasExpired() && (stagingSize() > mega || superNumber(R"(SELECT count(*) FROM "上传批次")") > 0))
        QThread::msleep(250);
    QCOMPARE(superNumber(R"(SELECT count(*) FROM "上传批次")"), 0);
    QVERIFY2(stagingSize() <= mega, qPrintable(QString::number(stagingSize())));
    QCOMPARE(sendPaper(cc, c, sc, paperOf(c, 1), &upload), 3);
    QCOMPARE(sendQuestion(cc, c, sc, question(c, paperOf(c, 1), 1), upload), 1);
}

// A question sent again replaces its staged row; once a vacuum (the sentinel's, or the autovacuum's) has passed,
// the space the replaced rows left is used again: the area hardly grows with further sends of the same question.
void TestStagingBounds::deadSpaceIsReused()
{
    const QString d = user(4);
    const QString sd = token(d);
    QVERIFY(!sd.isEmpty());
    CentralDb cd(env().client());
    QString upload;
    QCOMPARE(sendPaper(cd, d, sd, paperOf(d, 1), &upload), 3);
    auto sendAndVacuum = [&] {
        for (int i = 0; i < 60; ++i)
            QCOMPARE(sendQuestion(cd, d, sd, question(d, paperOf(d, 1), 1), upload), 1);
        QVERIFY(vacuumed());
    };
    sendAndVacuum();
    const qint64 first = stagingSize();
    sendAndVacuum();
    sendAndVacuum();
    // The two rounds wrote 4 MB; they may take a little more room than one round left (a row's new pictures are
    // written before its old ones are dead, and free space is found page by page), not their own.
    const qint64 round = 60 * (2 * Picture + 1024);
    QVERIFY2(stagingSize() - first < round / 2, qPrintable(QString::number(stagingSize() - first)));
    QCOMPARE(call(cd, "ShangChuan_QuXiao", {d, sd, upload}), 1);
}

// The upkeep of the staging area and its bounds are the server's: the client role can neither run the upkeep nor
// change a count, a setting or the tables' files.
void TestStagingBounds::upkeepIsTheServersOwn_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("upkeep") << QStringLiteral("SELECT xelorin_staging_tidy()");
    QTest::newRow("admit less") << QStringLiteral("SELECT xelorin_staging_admit('Sb1005', -100000000)");
    QTest::newRow("truncate") << QStringLiteral(R"(TRUNCATE "上传暂存")");
    QTest::newRow("count") << QStringLiteral(R"(UPDATE "上传流量" SET "字节数" = 0)");
    QTest::newRow("counts") << QStringLiteral(R"(DELETE FROM "上传流量")");
    QTest::newRow("new setting") << QStringLiteral(
        R"(INSERT INTO "服务器设置" VALUES ('上传小时限额', '99999999999'))");
    QTest::newRow("setting") << QStringLiteral(R"(UPDATE "服务器设置" SET "值" = '99999999999')");
}

void TestStagingBounds::upkeepIsTheServersOwn()
{
    QFETCH(QString, sql);
    CentralDb client(env().client());
    QVERIFY(!client.exec(sql));
    QCOMPARE(client.sqlState(), QStringLiteral("42501"));
    // A vacuum of the client role passes over tables it does not own.
    const char *files = R"(SELECT pg_relation_filenode('"上传暂存"') + pg_relation_filenode('"上传批次"'))";
    const qint64 before = superNumber(files);
    client.exec(QStringLiteral(R"(VACUUM FULL "上传暂存", "上传批次")"));
    QCOMPARE(superNumber(files), before);
}

// The upload window names a refusal of the staging area's bounds, asked before anything is sent and met part-way,
// in the user's words and never as a network fault; nothing of the upload stays on the server.
void TestStagingBounds::windowNamesTheBounds_data()
{
    QTest::addColumn<bool>("areaFull"); // else the user's hour
    QTest::addColumn<bool>("midway");   // else before anything is sent
    QTest::addColumn<QString>("text");
    const QString busy = QStringLiteral("服务器正忙，暂时不能接收上传的试卷集，请稍后再试。\r\n\r\n");
    const QString hour = QStringLiteral("服务器允许每个用户每小时上传 100M，你在这一小时内还可以上传 ");
    QTest::newRow("busy before") << true << false << busy + QStringLiteral("本次没有上传任何内容。");
    QTest::newRow("busy midway") << true << true << busy + QStringLiteral("已撤销本次上传，服务器上的数据没有改变。");
    QTest::newRow("hour before") << false << false << hour;
    QTest::newRow("hour midway") << false << true << hour;
}

void TestStagingBounds::windowNamesTheBounds()
{
    QFETCH(bool, areaFull);
    QFETCH(bool, midway);
    QFETCH(QString, text);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user(5);
    const QString paper = paperOf(owner, 9);
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "试卷号" = ?, "用户号" = ?,
"发表号" = replace("发表号", '单机用户', ?) where "试卷号" = '单机用户202612010900')"),
                       {paper, owner, owner}));
    QVERIFY(local.exec(
        QStringLiteral(R"(update "试卷库" set "编号" = ?, "用户号" = ? where "编号" = '单机用户202612010900')"),
        {paper, owner}));
    CnnSql1 = CnnSql2 = CnnSql = env().client();
    QVERIFY(VdqUsbUser::DengLuYcUser(owner, Password) == VdqUsbUser::DengLuResult::LoggedIn);

    const qint64 hourly = qint64(100) * 1024 * 1024;
    QVERIFY(setLimit(Hourly, hourly));
    // The refusal: the area's bound below its size, or the user's count of the hour a little below its bound.
    auto refuse = [&] {
        return areaFull ? setLimit(Area, 1)
                        : env().superExec(QStringLiteral(R"(INSERT INTO "上传流量" VALUES (?, clock_timestamp(), ?)
ON CONFLICT ("用户号") DO UPDATE SET "窗口开始" = EXCLUDED."窗口开始", "字节数" = EXCLUDED."字节数")"),
                                          {owner, hourly - 1000});
    };
    if (!midway)
        QVERIFY(refuse());
    FrmShiJuanUp up;
    up.show();
    QVERIFY(QTest::qWaitForWindowExposed(&up));
    // Part-way: when the third question is about to go (the window lets timers run between two questions).
    bool refused = false;
    QTimer third;
    third.setInterval(0);
    connect(&third, &QTimer::timeout, this, [&] {
        if (midway && !refused && up.frame()->text(QStringLiteral("LabXinXi8")).startsWith(QStringLiteral("进度： 3/")))
            refused = refuse();
    });
    third.start();
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    third.stop();
    QCOMPARE(refused, midway);
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY2(boxes.lastText().startsWith(text), qPrintable(boxes.lastText()));
    QCOMPARE(boxes.shown.last().title, midway ? QStringLiteral("中断上传操作") : QStringLiteral("取消上传操作"));
    if (!areaFull)
        QVERIFY2(boxes.lastText().contains(QStringLiteral("请 60 分钟后再上传此试卷集。")),
                 qPrintable(boxes.lastText()));
    QCOMPARE(superNumber(R"(SELECT count(*) FROM "上传批次" WHERE "上传人" = ?)", {owner}), 0);
    QCOMPARE(superNumber(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)", {paper}), 0);
}

QTEST_MAIN(TestStagingBounds)
#include "tst_stagingbounds.moc"
