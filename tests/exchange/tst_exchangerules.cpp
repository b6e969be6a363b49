// The exchange's rules on the real central server, tried as the client role would, from windows driven by clicks
// and from a second session: sizes of uploaded fields, the charge of a download, downloads, uploads, recounts and
// audits that nothing another user holds can make wait, and remote actions after the session has ended.
#include "../core/CentralTestEnv.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/db/LocalDb.h"
#include "exchange/AccountCommands.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/FrameXinXi.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "exchange/PaperDownload.h"
#include "exchange/VdqMyShangXia.h"
#include "exchange/VdqSqlKuExchange.h"

#include <QLabel>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

using namespace VdqMain;

namespace {
const QString Password = QStringLiteral("Pw4test");
const QString UploadBroken = QStringLiteral("出现网络连接错误或未知错误！中断上传操作！");
constexpr int PictureLimit = 307200;

// The arguments of "ShangChuan_ShiTi" after user number and token, as the client sends a small question.
QVariantList questionArguments(const QString &id, const QString &paper)
{
    return {id,   QStringLiteral("x"), 0,    4,    QStringLiteral("2026-12-14 09:00:00"),
            QStringLiteral("2026-12-14 09:00:00"), QString(), QString(), QString(), QStringLiteral("2"), QString(),
            paper, 0,    QString(), QStringLiteral("{\\rtf1 q}"), QStringLiteral("q"), QString(), QVariant(),
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QString(),
            QStringLiteral("A"), QString(), QVariant(), QString(), 30, 0, 1.0};
}
} // namespace

class TestExchangeRules : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    QString tag; // makes this run's user numbers and papers unique on the shared server

    QString user(const char *prefix) const { return QString::fromLatin1(prefix) + tag; }
    QString newPaper(const char *kind) const
    {
        return user("A") + QString::fromLatin1(kind) + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    }
    bool logIn(const QString &number)
    {
        CnnSql1 = CnnSql2 = CnnSql = env.client();
        return VdqUsbUser::DengLuYcUser(number, Password) == VdqUsbUser::DengLuResult::LoggedIn;
    }
    // A remote paper of `count` questions (every third with a picture) at the head of the remote list.
    bool makeRemotePaper(const QString &paper, int count, int price, const QString &owner = QString())
    {
        const QString by = owner.isEmpty() ? user("A") : owner;
        return env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "名称", "总题数", "信誉度",
"虚拟金", "排序", "审核日期") VALUES (?, ?, '规则试卷', ?, 9, ?, -900000000, '2026-12-10'))"),
                             {paper, by, count, price}) &&
               env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "答案", "性质",
"图片", "位图") SELECT ? || lpad(g::text, 3, '0'), ?, ?, 'B', '2', CASE WHEN g % 3 = 0 THEN 'png' END,
CASE WHEN g % 3 = 0 THEN '\x89504e47'::bytea END FROM generate_series(1, ?) AS g)"),
                             {paper, paper, by, count});
    }
    double balance(const QString &who) const
    {
        return env.superValue(QStringLiteral(R"(SELECT "虚拟金" FROM "用户表" WHERE "用户号" = ?)"), {who}).toDouble();
    }
    // The client role's own session for a user, as a second program (or a hostile client) holds it.
    QString token(const QString &who) const
    {
        return env.sessionToken(who, Password);
    }
    // The calls of an upload as the client role makes them, on a connection of its own: the paper row (which opens
    // the caller's upload: its result, and the upload token in `upload`), a question into the upload (the arguments
    // of "ShangChuan_ShiTi" after user number and token, without the upload token), and the apply (its result, and
    // the refused question and reason in `refused`). -99 when the call fails.
    static QVariantList paperArguments(const QString &id, const QString &owner)
    {
        return QVariantList{id,        QStringLiteral("规则试卷"),
                            owner,     QString(),
                            QString(), QString(),
                            QString(), QString(),
                            QString(), QString(),
                            QString(), 30,
                            0,         0,
                            30,        0,
                            0,         0,
                            30,        0,
                            false,     4,
                            0,         1LL,
                            0LL};
    }
    static int sendPaper(CentralDb &db, const QString &caller, const QString &session, const QString &paper,
                         const QString &owner, QString *upload)
    {
        QVariantList values{caller, session};
        values += paperArguments(paper, owner);
        QStringList marks(values.size(), QStringLiteral("?"));
        bool ok = false;
        QSqlQuery q =
            db.run(QStringLiteral(R"(SELECT "结果", "上传令牌" FROM "ShangChuan_ShiJuan"(%1))").arg(marks.join(u',')),
                   values, &ok);
        if (!ok || !q.next())
            return -99;
        if (upload)
            *upload = q.value(1).toString();
        return q.value(0).toInt();
    }
    static int sendQuestion(CentralDb &db, const QString &caller, const QString &session, const QVariantList &rest,
                            const QVariant &upload)
    {
        QVariantList values{caller, session};
        values += rest;
        values << upload;
        QStringList marks(values.size(), QStringLiteral("?"));
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "ShangChuan_ShiTi"(%1))").arg(marks.join(u',')), values, &ok);
        return ok && q.next() ? q.value(0).toInt() : -99;
    }
    static int applyUpload(CentralDb &db, const QString &caller, const QString &session, const QVariant &upload,
                           QString *refused = nullptr)
    {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "结果", "发表号", "原因" FROM "ShangChuan_TiJiao"(?, ?, ?))"),
                             {caller, session, upload}, &ok);
        if (!ok || !q.next())
            return -99;
        if (refused)
            *refused = q.value(1).toString() + u' ' + q.value(2).toString();
        return q.value(0).toInt();
    }

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void oversizedArguments_data();
    void oversizedArguments();
    void oversizedPictureInTheUploadWindow();
    void downloadCharges_data();
    void downloadCharges();
    void concurrentFirstDownloadsChargeOnce();
    void downloadKeepsAnotherAuthorsLocalQuestion();
    void nothingHeldMakesOthersWait_data();
    void nothingHeldMakesOthersWait();
    void paperStateWaitsForACommandRunning();
    void idsInAnotherUsersScheme_data();
    void idsInAnotherUsersScheme();
    void questionsOnlyAsTheirAuthor_data();
    void questionsOnlyAsTheirAuthor();
    void uploadCheckAgreesWithTheUpload();
    void refusalsOfALargePaper();
    void uploadBelongsToItsUser();
    void applyChecksTheRowsAsTheyThenStand();
    void applyRecountsThePapersItTakesFrom();
    void endedSession_data();
    void endedSession();
};

void TestExchangeRules::initTestCase()
{
    if (!env.available())
        return;
    tag = QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    for (auto [prefix, level] : {std::pair{"A", 6}, {"B", 6}, {"C", 6}, {"E", 7}, {"P", 8}})
        QVERIFY(env.makeAccount(user(prefix), Password, level));
}

// The papers of a test go when it ends: the remote list that the windows show holds the first 300 papers of the
// shared server, and papers left behind would push other tests' papers out of it.
void TestExchangeRules::cleanup()
{
    if (!env.available() || tag.isEmpty())
        return;
    for (const char *p : {"A", "B", "C", "E", "P"}) {
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" LIKE ? || '%')"), {user(p)});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" LIKE ? || '%')"), {user(p)});
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "用户号" = ?)"), {user(p)});
    }
}

void TestExchangeRules::cleanupTestCase()
{
    if (!env.available() || tag.isEmpty())
        return;
    for (const char *p : {"A", "B", "C", "E", "P"})
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {user(p)});
}

// Every function refuses an argument longer than the client ever sends before doing any work (even before it looks
// at the session); the same call in a live session with the longest value the client sends goes through.
void TestExchangeRules::oversizedArguments_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("argument"); // index after user number and token; -1 the token itself
    QTest::addColumn<QVariant>("longest");
    QTest::addColumn<QVariant>("tooLong");
    const QString rtf = QStringLiteral("{\\rtf1 ") + QString(262144 - 8, u'x') + u'}';
    QTest::newRow("question text") << "ShangChuan_ShiTi" << 14 << QVariant(rtf) << QVariant(rtf + u'x');
    QTest::newRow("worked answer") << "ShangChuan_ShiTi" << 26 << QVariant(rtf) << QVariant(rtf + u'x');
    QTest::newRow("option") << "ShangChuan_ShiTi" << 18 << QVariant(QString(65536, u'o'))
                            << QVariant(QString(65537, u'o'));
    QTest::newRow("picture") << "ShangChuan_ShiTi" << 17 << QVariant(QByteArray(PictureLimit, 'p'))
                             << QVariant(QByteArray(PictureLimit + 1, 'p'));
    QTest::newRow("second picture") << "ShangChuan_ShiTi" << 25 << QVariant(QByteArray(PictureLimit, 'p'))
                                    << QVariant(QByteArray(5'000'000, 'p'));
    QTest::newRow("question number") << "ShangChuan_ShiTi" << 0 << QVariant() << QVariant(QString(41, u'9'));
    QTest::newRow("plain question text") << "ShangChuan_ShiTi" << 15 << QVariant(QString(250, u'问'))
                                         << QVariant(QString(251, u'问'));
    QTest::newRow("token") << "ShangChuan_ShiTi" << -1 << QVariant() << QVariant(QString(1'000'000, u'a'));
    QTest::newRow("upload token") << "ShangChuan_ShiTi" << 30 << QVariant(QString(48, u'a'))
                                  << QVariant(QString(1'000'000, u'a'));
    QTest::newRow("apply") << "ShangChuan_TiJiao" << 0 << QVariant(QString(48, u'a'))
                           << QVariant(QString(1'000'000, u'a'));
    QTest::newRow("discard") << "ShangChuan_QuXiao" << 0 << QVariant(QString(48, u'a')) << QVariant(QString(65, u'a'));
    QTest::newRow("paper name") << "ShangChuan_ShiJuan" << 1 << QVariant(QString(50, u'名'))
                                << QVariant(QString(51, u'名'));
    QTest::newRow("paper remark") << "ShangChuan_ShiJuan" << 9 << QVariant(QString(2000, u'注'))
                                  << QVariant(QString(1'000'000, u'注'));
    QTest::newRow("download") << "XiaZai_ShiJuan" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("questions") << "XiaZai_ShiTi" << 0 << QVariant() << QVariant(QString(1'000'000, u'1'));
    QTest::newRow("charge") << "XiaZai_KouJian" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("recount") << "TongJi_ShiJuan" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("audit") << "ShenHe_ShiJuan" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("reverse audit") << "FanXiang_ShiJuan" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("credit") << "SheZhi_XinYuDu" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("price") << "SheZhi_XuNiJin" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("delete") << "ShanChu_ShiJuan" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("paper state") << "ShiJuan_ZhuangTai" << 0 << QVariant() << QVariant(QString(21, u'1'));
    QTest::newRow("order") << "SheZhi_PaiXu" << 0 << QVariant() << QVariant(QString(21, u'1'));
}

void TestExchangeRules::oversizedArguments()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, function);
    QFETCH(int, argument);
    QFETCH(QVariant, longest);
    QFETCH(QVariant, tooLong);
    const QString owner = user("A");
    const QString session = token(owner);
    QVERIFY(!session.isEmpty());
    const QString paper = newPaper("S");
    QVERIFY(makeRemotePaper(paper, 21, 0));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));

    QVariantList rest;
    if (function == QLatin1String("ShangChuan_ShiTi")) {
        rest = questionArguments(paper + QStringLiteral("Z01"), paper);
        rest << QVariant(); // no upload
    } else if (function == QLatin1String("ShangChuan_ShiJuan")) {
        rest = paperArguments(paper, owner);
    } else {
        rest = {paper};
        if (function == QLatin1String("ShenHe_ShiJuan") || function == QLatin1String("FanXiang_ShiJuan"))
            rest << QStringLiteral("2026-12-14 09:00:00");
        else if (function == QLatin1String("SheZhi_XinYuDu"))
            rest << 4 << QStringLiteral("2026-12-14 09:00:00");
        else if (function == QLatin1String("SheZhi_XuNiJin") || function == QLatin1String("SheZhi_PaiXu"))
            rest << 0;
        else if (function == QLatin1String("XiaZai_ShiJuan"))
            rest << 0;
    }
    auto call = [&](const QVariant &value, const QString &token, QString *error) {
        QVariantList values{owner, token};
        values += rest;
        if (argument < 0)
            values[1] = value;
        else
            values[2 + argument] = value;
        QString marks = QStringLiteral("?");
        for (int i = 1; i < values.size(); ++i)
            marks += QStringLiteral(", ?");
        CentralDb db(env.client());
        bool ok = false;
        db.run(QStringLiteral(R"(SELECT * FROM "%1"(%2))").arg(function, marks), values, &ok);
        *error = db.sqlState() + u' ' + db.errorText();
        return ok;
    };
    QString error;
    QVERIFY2(!call(tooLong, QStringLiteral("0123456789abcdef"), &error), qPrintable(function));
    QVERIFY2(error.startsWith(QLatin1String("22001 ")), qPrintable(error));
    QVERIFY2(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "发表号" = ?)"),
                            {paper + QStringLiteral("Z01")})
                     .toInt() == 0,
             "nothing was stored");
    if (longest.isValid())
        QVERIFY2(call(longest, session, &error), qPrintable(error));
}

// A question whose picture is larger than the editor lets anyone load: the upload names the question and the picture
// with the editor's size advice and sends nothing; the server refuses such a question for its size (told apart from a
// failure); once the picture is mended, the upload goes through whole.
void TestExchangeRules::oversizedPictureInTheUploadWindow()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("C");
    const QString paper = owner + QStringLiteral("202612140901");
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "试卷号" = ?, "用户号" = ?,
"发表号" = replace("发表号", '单机用户', ?) where "试卷号" = '单机用户202612010900')"),
                       {paper, owner, owner}));
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "编号" = ?, "用户号" = ? where "编号" = '单机用户202612010900')"),
                       {paper, owner}));
    const QString big =
        local.value(QStringLiteral(R"(select max("发表号") from "总题库" where "试卷号" = ?)"), {paper}).toString();
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "图片" = 'jpg', "位图" = ? where "发表号" = ?)"),
                       {QByteArray(PictureLimit + 1, 'j'), big}));
    QVERIFY(logIn(owner));

    FrmShiJuanUp up;
    up.show();
    QVERIFY(QTest::qWaitForWindowExposed(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QCOMPARE(boxes.shown.size(), 1);
    const QString text = boxes.lastText();
    QVERIFY2(text.startsWith(QStringLiteral("试题《") + big + QStringLiteral("》的第 1 幅图片有 301K，大于服务器允许的300K")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("图片文件不要大于300K，宽高比最好4:3附近，宽度像素应在1600点以下。")));
    QVERIFY(!text.contains(UploadBroken));
    auto onServer = [&](const char *sql) { return env.superValue(QString::fromUtf8(sql), {paper}).toInt(); };
    QCOMPARE(onServer(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)"), 0);
    QCOMPARE(onServer(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), 0);

    // The server's own rule, for a client that sends the picture anyway: a refusal for size.
    VdqMyShangXia::Upload upload;
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 3);
    int pictures = 0;
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(big, pictures, upload), VdqMyShangXia::TooLongResult);
    VdqMyShangXia::ShangChuanQuXiao(upload);
    QCOMPARE(onServer(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), 0);

    // The picture the editor allows goes through, and with it the whole paper.
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "位图" = ? where "发表号" = ?)"),
                       {QByteArray(PictureLimit, 'j'), big}));
    boxes.clear();
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
    QCOMPARE(onServer(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), 30);
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT octet_length("位图") FROM "总题库" WHERE "发表号" = ?)"), {big})
                 .toInt(),
             PictureLimit);
}

// The price once per user and paper; every later download 1, whatever this data folder holds or the client claims, and
// a balance that covers the charge (not the price) is enough;
// the question names what the server takes, and a download is never refused after that question.
void TestExchangeRules::downloadCharges_data()
{
    QTest::addColumn<bool>("presentLocally"); // the window sends XzCs = 1 after asking
    QTest::addColumn<QString>("before");      // what happened on the server before: "", "cut", "downloaded"
    QTest::addColumn<int>("named");           // the charge the question names
    QTest::addColumn<double>("points");       // the user's balance when he downloads
    QTest::newRow("first download") << false << "" << 5 << 20.0;
    QTest::newRow("claimed re-download without a record") << true << "" << 5 << 20.0;
    QTest::newRow("retry after the questions never arrived") << false << "cut" << 1 << 20.0;
    QTest::newRow("retry with less than the price") << false << "cut" << 1 << 1.0;
    QTest::newRow("again after a download") << true << "downloaded" << 1 << 20.0;
    QTest::newRow("again into another data folder") << false << "downloaded" << 1 << 20.0;
}

void TestExchangeRules::downloadCharges()
{
    REQUIRE_CENTRAL(env);
    QFETCH(bool, presentLocally);
    QFETCH(QString, before);
    QFETCH(int, named);
    QFETCH(double, points);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local(false);
    QVERIFY(local.ok());
    const QString buyer = user("B");
    const QString paper = newPaper("P");
    QVERIFY(makeRemotePaper(paper, 12, 5));
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "用户号" = ?)"), {buyer}));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 20 WHERE "用户号" = ?)"), {buyer}));
    if (!before.isEmpty()) {
        // The charge committed on the server; for "cut" the connection ended before any question was read.
        CentralDb db(env.client());
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "编号" FROM "XiaZai_ShiJuan"(?, ?, ?, 0))"),
                             {buyer, token(buyer), paper}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toString(), paper);
        q.finish();
        QCOMPARE(balance(buyer), 15.0);
        if (before == QLatin1String("downloaded")) {
            q = db.run(QStringLiteral(R"(SELECT count(*) FROM "XiaZai_ShiTi"(?, ?, ?))"), {buyer, token(buyer), paper},
                       &ok);
            QVERIFY(ok && q.next());
            QCOMPARE(q.value(0).toInt(), 12);
        }
    }
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = ? WHERE "用户号" = ?)"), {points, buyer}));
    if (presentLocally)
        QVERIFY(local.exec(QStringLiteral(R"(insert into "试卷库" ("编号", "名称", "用户号", "审核日期")
values (?, '旧的', ?, '2026-01-01'))"),
                           {paper, user("A")}));
    QVERIFY(logIn(buyer));

    FrmXiaZaiSJ w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(ExchangeKit::clickRow(w.grid(), paper));
    QVERIFY(ExchangeKit::click(&w, "Com下载数据"));
    const QString question = QStringLiteral("下载该试卷将扣减你") + QString::number(named) +
                             QStringLiteral("个 U 币！\r\n\r\n点击【是】将继续下载；点击【否】将取消本次操作。");
    QVERIFY2(boxes.texts().contains(question), qPrintable(boxes.texts().join(u'|')));
    QCOMPARE(boxes.shown.last().title, QStringLiteral("是否下载U币试卷？"));
    QCOMPARE(w.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 12"));
    QCOMPARE(balance(buyer), points - named);
    QCOMPARE(local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt(), 12);
}

// A paper on the server names a question that this computer holds by another author: the download leaves the local
// question as it is, takes the others and says how many it left out.
void TestExchangeRules::downloadKeepsAnotherAuthorsLocalQuestion()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local(false);
    QVERIFY(local.ok());
    const QString paper = newPaper("K");
    QVERIFY(makeRemotePaper(paper, 3, 0));
    const QString taken = paper + QStringLiteral("002");
    QVERIFY(local.exec(QStringLiteral(R"(insert into "总题库" ("发表号", "用户号", "试卷号", "问TXT")
values (?, 'Carol', 'Carol202612010800', 'mine'))"),
                       {taken}));
    QVERIFY(logIn(user("B")));

    FrmXiaZaiSJ w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(ExchangeKit::clickRow(w.grid(), paper));
    QVERIFY(ExchangeKit::click(&w, "Com下载数据"));
    QVERIFY2(boxes.texts().contains(PaperDownload::KeptQuestionsMessage(1)), qPrintable(boxes.texts().join(u'|')));
    QCOMPARE(local.value(QStringLiteral(R"(select "用户号" || '/' || "试卷号" || '/' || "问TXT" from "总题库"
where "发表号" = ?)"),
                         {taken})
                 .toString(),
             QStringLiteral("Carol/Carol202612010800/mine"));
    QCOMPARE(local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt(), 2);
}

// Two first downloads of one user at the same time (a second program, a hostile client): the price is taken once.
void TestExchangeRules::concurrentFirstDownloadsChargeOnce()
{
    REQUIRE_CENTRAL(env);
    const QString buyer = user("B");
    const QString paper = newPaper("D");
    QVERIFY(makeRemotePaper(paper, 3, 5));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 20 WHERE "用户号" = ?)"), {buyer}));
    const QString session = token(buyer);
    const QString sql = QStringLiteral(R"(SELECT "编号" FROM "XiaZai_ShiJuan"(?, ?, ?, 0))");

    CentralDb first(env.client());
    QVERIFY(first.begin());
    bool ok = false;
    // The server session of the first call's transaction (the pooler gives it to this client until it ends).
    QSqlQuery q = first.run(QStringLiteral("SELECT pg_backend_pid()"), {}, &ok);
    QVERIFY(ok && q.next());
    const int firstPid = q.value(0).toInt();
    q.finish();
    q = first.run(sql, {buyer, session, paper}, &ok);
    QVERIFY(ok && q.next());
    q.finish();
    QString secondId;
    QThread *second = QThread::create([&] {
        CentralDb db(env.client());
        bool good = false;
        QSqlQuery r = db.run(sql, {buyer, session, paper}, &good);
        if (good && r.next())
            secondId = r.value(0).toString();
    });
    second->start();
    // The second call waits for the first one's transaction.
    QTRY_VERIFY_WITH_TIMEOUT(
        env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"),
                       {firstPid})
                .toInt() == 1,
        10000);
    QVERIFY(first.commit());
    QVERIFY(second->wait(20000));
    delete second;
    QCOMPARE(secondId, paper);
    QCOMPARE(balance(buyer), 15.0);
}

// Nothing a client keeps open makes another user wait. A download (the paper, then its questions) goes through while
// others hold the paper in open transactions of their own; the owner's upload (the paper and a question), his
// recount and an auditor's audit go through while another user idles in a transaction after calling the exchange
// functions on the paper or a question that is not his (the refused calls hold nothing).
void TestExchangeRules::nothingHeldMakesOthersWait_data()
{
    QTest::addColumn<QString>("held");   // the function the holder called in the transaction it keeps open
    QTest::addColumn<bool>("byOwner");   // the holder is the paper's owner (else another user)
    QTest::addColumn<QString>("action"); // what must not wait: download, upload, recount, audit
    QTest::newRow("download / the owner's upload of the paper") << "ShangChuan_ShiJuan" << true << "download";
    QTest::newRow("download / the owner's recount") << "TongJi_ShiJuan" << true << "download";
    const std::pair<const char *, const char *> held[] = {{"XiaZai_ShiJuan", "download"},
                                                          {"ShangChuan_ShiJuan", "upload of the paper"},
                                                          {"TongJi_ShiJuan", "recount"},
                                                          {"ShangChuan_ShiTi", "upload of a question"},
                                                          {"ShiJuan_ZhuangTai", "question after the paper"}};
    for (const char *action : {"download", "upload", "recount", "audit"})
        for (auto [function, what] : held)
            QTest::addRow("%s / another user's %s", action, what) << function << false << action;
}

void TestExchangeRules::nothingHeldMakesOthersWait()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, held);
    QFETCH(bool, byOwner);
    QFETCH(QString, action);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(local.ok());
    const QString owner = user("A");
    const QString paper = newPaper("H");
    const QString question = paper + QStringLiteral("001");
    QVERIFY(makeRemotePaper(paper, 21, 0));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));

    // The holder's call, in a transaction it keeps open. Another user's question goes into a paper of his own, so
    // that only the rights on the question itself refuse it.
    CentralDb holder(env.client());
    const QString holderUser = byOwner ? owner : user("C");
    const QString holderToken = token(holderUser);
    QVERIFY(holder.begin());
    bool ok = false;
    QSqlQuery q;
    QString answer;
    if (held == QLatin1String("XiaZai_ShiJuan")) {
        q = holder.run(QStringLiteral(R"(SELECT "编号" FROM "XiaZai_ShiJuan"(?, ?, ?, 0))"),
                       {holderUser, holderToken, paper}, &ok);
        answer = paper;
    } else if (held == QLatin1String("TongJi_ShiJuan")) {
        q = holder.run(QStringLiteral(R"(SELECT "TongJi_ShiJuan"(?, ?, ?))"), {holderUser, holderToken, paper}, &ok);
        answer = byOwner ? QStringLiteral("21") : QStringLiteral("-1");
    } else if (held == QLatin1String("ShiJuan_ZhuangTai")) {
        q = holder.run(QStringLiteral(R"(SELECT "信誉度" FROM "ShiJuan_ZhuangTai"(?, ?, ?))"),
                       {holderUser, holderToken, paper}, &ok);
        answer = QStringLiteral("4");
    } else if (held == QLatin1String("ShangChuan_ShiJuan")) {
        q = holder.run(
            QStringLiteral(R"(SELECT "结果" FROM "ShangChuan_ShiJuan"(?, ?, ?, '新名称', ?, '', '', '', '', '',
'', '', '', 21, 0, 0, 21, 0, 0, 0, 21, 0, false, 4, 0, 2, 0))"),
            {holderUser, holderToken, paper, owner}, &ok);
        answer = byOwner ? QStringLiteral("2") : QStringLiteral("1");
    } else {
        // Into the holder's own upload of his own paper.
        const QString own =
            user("C") + QStringLiteral("Q") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        QVERIFY(makeRemotePaper(own, 21, 0, holderUser));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {own}));
        QString upload;
        QCOMPARE(sendPaper(holder, holderUser, holderToken, own, holderUser, &upload), 2);
        QVariantList values{holderUser, holderToken};
        values += questionArguments(question, own);
        values << upload;
        QStringList marks(values.size(), QStringLiteral("?"));
        q = holder.run(QStringLiteral(R"(SELECT "ShangChuan_ShiTi"(%1))").arg(marks.join(QStringLiteral(", "))), values,
                       &ok);
        answer = QStringLiteral("-2");
    }
    QVERIFY2(ok && q.next(), qPrintable(holder.errorText()));
    QCOMPARE(q.value(0).toString(), answer);
    q.finish();

    // The other user's action through the client's own calls, in a connection of its own.
    if (action == QLatin1String("download")) {
        QVERIFY(logIn(user("B")));
        QSqlRecord row;
        QVERIFY(VdqMyShangXia::XiaZaiShiJuan(paper, 0, row));
        QCOMPARE(row.value(QStringLiteral("编号")).toString(), paper);
        QVector<QSqlRecord> questions;
        QVERIFY(VdqMyShangXia::XiaZaiShiTi(paper, questions));
        QCOMPARE(questions.size(), 21);
    } else if (action == QLatin1String("upload")) {
        QVERIFY(local.exec(QStringLiteral(R"(insert into "试卷库" ("编号", "名称", "用户号", "父关联", "位置", "阶段",
"类别", "性质", "难度", "位关联", "备注", "总题数") values (?, '规则试卷', ?, '', '', '', '', '', '', '', '', 21))"),
                           {paper, owner}));
        QVERIFY(local.exec(QStringLiteral(R"(insert into "总题库" ("发表号", "用户号", "试卷号", "性质", "问题", "答案")
values (?, ?, ?, '2', '{\rtf1 q}', 'B'))"),
                           {question, owner, paper}));
        QVERIFY(logIn(owner));
        VdqMyShangXia::Upload upload;
        QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 2);
        int pictures = 0;
        QCOMPARE(VdqMyShangXia::ShangChuanShiTi(question, pictures, upload), 0);
        VdqMyShangXia::UploadOutcome outcome;
        QCOMPARE(VdqMyShangXia::ShangChuanTiJiao(upload, outcome), 2);
        QCOMPARE(outcome.updated, 1);
    } else if (action == QLatin1String("recount")) {
        QVERIFY(logIn(owner));
        QCOMPARE(VdqMyShangXia::TongJiShiJuan(paper), 21);
    } else {
        QVERIFY(logIn(user("E")));
        QCOMPARE(VdqSqlKu::ShenHeShiJuan(paper, QDateTime(QDate(2026, 12, 14), QTime(9, 0))), 1);
    }
    holder.rollback();
}

// The question a window asks after a command without an answer: while the command still runs on the paper (here an
// audit whose transaction is open), the answer waits for it and gives the row as the command left it.
void TestExchangeRules::paperStateWaitsForACommandRunning()
{
    REQUIRE_CENTRAL(env);
    const QString paper = newPaper("Z");
    QVERIFY(makeRemotePaper(paper, 3, 0));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));
    const QString auditor = user("E");
    CentralDb command(env.client());
    QVERIFY(command.begin());
    bool ok = false;
    QSqlQuery q = command.run(QStringLiteral("SELECT pg_backend_pid()"), {}, &ok);
    QVERIFY(ok && q.next());
    const int commandPid = q.value(0).toInt();
    q.finish();
    q = command.run(QStringLiteral(R"(SELECT "ShenHe_ShiJuan"(?, ?, ?, '2026-12-14 09:00:00'))"),
                    {auditor, token(auditor), paper}, &ok);
    QVERIFY(ok && q.next());
    q.finish();
    const QString asker = user("B");
    const QString askerToken = token(asker);
    QString seen;
    QThread *ask = QThread::create([&] {
        CentralDb db(env.client());
        bool good = false;
        QSqlQuery r = db.run(QStringLiteral(R"(SELECT "信誉度", "审核员" FROM "ShiJuan_ZhuangTai"(?, ?, ?))"),
                             {asker, askerToken, paper}, &good);
        if (good && r.next())
            seen = r.value(0).toString() + u'/' + r.value(1).toString();
    });
    ask->start();
    QTRY_VERIFY_WITH_TIMEOUT(
        env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"),
                       {commandPid})
                .toInt() == 1,
        10000);
    QVERIFY(command.commit());
    QVERIFY(ask->wait(20000));
    delete ask;
    QCOMPARE(seen, QStringLiteral("7/") + auditor);
}

// Paper and question numbers are the owner's user number and the time, so anybody can foresee them. Taking one in
// another user's scheme first is refused (the owner's own upload would then be refused); the owner's upload of it
// afterwards goes through, and a number in the caller's own scheme is taken as before.
void TestExchangeRules::idsInAnotherUsersScheme_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("prefix"); // whose scheme the number is in
    QTest::addColumn<bool>("taken");
    QTest::newRow("paper of another user") << "paper" << "B" << false;
    QTest::newRow("paper of the caller") << "paper" << "A" << true;
    QTest::newRow("question of another user") << "question" << "B" << false;
    QTest::newRow("question of the built-in user") << "question" << "单机用户" << false;
    QTest::newRow("question of the caller") << "question" << "A" << true;
}

void TestExchangeRules::idsInAnotherUsersScheme()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, kind);
    QFETCH(QString, prefix);
    QFETCH(bool, taken);
    const QString owner = prefix == QStringLiteral("单机用户") ? prefix : user(prefix.toLatin1().constData());
    // An upload of the paper by the caller: its answer to the paper row, then, where the server took it, to the
    // question sent into it and to the apply, which keeps the numbers (the first refusal ends the upload).
    auto upload = [&](const QString &caller, const QString &paper, const QString &paperOwner,
                      const QVariantList &question) {
        CentralDb db(env.client());
        const QString session = token(caller);
        QString open;
        const int paperAnswer = sendPaper(db, caller, session, paper, paperOwner, &open);
        if (paperAnswer != 2 && paperAnswer != 3)
            return paperAnswer;
        int answer = paperAnswer;
        if (!question.isEmpty()) {
            answer = sendQuestion(db, caller, session, question, open);
            if (answer != 0 && answer != 1)
                return answer;
        }
        const int applied = applyUpload(db, caller, session, open);
        return applied == 2 || applied == 3 ? answer : applied;
    };
    const QString stamp = QStringLiteral("2026121%1").arg(QRandomGenerator::global()->bounded(10));
    if (kind == QLatin1String("paper")) {
        const QString id = owner + stamp + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000, 9999));
        QCOMPARE(upload(user("A"), id, user("A"), {}), taken ? 3 : 1);
        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)"), {id}).toInt(),
                 taken ? 1 : 0);
        if (!taken)
            QCOMPARE(upload(owner, id, owner, {}), 3);
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {id});
        return;
    }
    const QString paperA = newPaper("I"), paperB = user("B") + QStringLiteral("I") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(makeRemotePaper(paperA, 21, 0));
    QVERIFY(makeRemotePaper(paperB, 21, 0, user("B")));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" IN (?, ?))"), {paperA, paperB}));
    const QString id = owner + stamp + QStringLiteral("K%1").arg(QRandomGenerator::global()->bounded(100, 999));
    QVariantList arguments = questionArguments(id, paperA);
    arguments[1] = owner; // the author the upload names
    QCOMPARE(upload(user("A"), paperA, user("A"), arguments), taken ? 1 : -2);
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "发表号" = ?)"), {id}).toInt(),
             taken ? 1 : 0);
    if (!taken && owner == user("B")) {
        QVariantList own = questionArguments(id, paperB);
        own[1] = owner;
        QCOMPARE(upload(owner, paperB, owner, own), 1);
    }
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {id});
}

// Below the privileged levels a caller writes questions only as their author: a new question carries the caller's
// own number, and an upload of an existing one does not change its author. The privileged upload others' papers with
// their authors as before.
void TestExchangeRules::questionsOnlyAsTheirAuthor_data()
{
    QTest::addColumn<QString>("caller");  // A: level 6, E: level 7, P: level 8
    QTest::addColumn<bool>("existing");   // the question is on the server already, by its author below
    QTest::addColumn<QString>("author");  // the author the upload names: "self", a user prefix, or a number as it stands
    QTest::addColumn<int>("result");
    QTest::newRow("new, as the caller") << "A" << false << "self" << 1;
    QTest::newRow("new, as the first privileged user") << "A" << false << "Hwo" << -2;
    QTest::newRow("new, as the built-in user") << "A" << false << "单机用户" << -2;
    QTest::newRow("new, as another user") << "A" << false << "B" << -2;
    QTest::newRow("new at level 7, as the first privileged user") << "E" << false << "Hwo" << -2;
    QTest::newRow("own, updated as the caller") << "A" << true << "self" << 0;
    QTest::newRow("own, updated as the first privileged user") << "A" << true << "Hwo" << -2;
    QTest::newRow("own, updated as the built-in user") << "A" << true << "单机用户" << -2;
    QTest::newRow("own, updated as another user") << "A" << true << "B" << -2;
    QTest::newRow("administrator, new as another user") << "P" << false << "B" << 1;
    QTest::newRow("administrator, another's updated as its author") << "P" << true << "B" << 0;
}

void TestExchangeRules::questionsOnlyAsTheirAuthor()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, caller);
    QFETCH(bool, existing);
    QFETCH(QString, author);
    QFETCH(int, result);
    const QString who = user(caller.toLatin1().constData());
    const QString named = author == QLatin1String("self")   ? who
                          : author.size() == 1              ? user(author.toLatin1().constData())
                                                            : author;
    // The question is the caller's own, in his own scheme, unless an administrator uploads another's.
    const QString by = caller == QLatin1String("P") ? named : who;
    const QString paper = who + QStringLiteral("Q") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(makeRemotePaper(paper, 21, 0, who));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));
    const QString id = by + QStringLiteral("2026%1K%2")
                                .arg(QRandomGenerator::global()->bounded(1000, 9999))
                                .arg(QRandomGenerator::global()->bounded(100, 999));
    if (existing)
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "答案", "性质")
VALUES (?, ?, ?, 'A', '2'))"),
                              {id, paper, by}));
    const QString session = token(who);
    QVERIFY(!session.isEmpty());
    QVariantList rest = questionArguments(id, paper);
    rest[1] = named;
    CentralDb db(env.client());
    QString upload;
    QCOMPARE(sendPaper(db, who, session, paper, who, &upload), 2);
    QCOMPARE(sendQuestion(db, who, session, rest, upload), result);
    if (result >= 0)
        QCOMPARE(applyUpload(db, who, session, upload), 2);
    // The server's row names its true author (or there is none).
    const QVariant stored = env.superValue(QStringLiteral(R"(SELECT "用户号" FROM "总题库" WHERE "发表号" = ?)"), {id});
    if (result >= 0)
        QCOMPARE(stored.toString(), named);
    else if (existing)
        QCOMPARE(stored.toString(), by);
    else
        QVERIFY(!stored.isValid());
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {id});
}

// What the upload window asks before anything is sent ("ShangChuan_JianCha") is what the upload itself would
// refuse: over generated questions (authors, numbers in the schemes of the caller, of another user and of the built-in
// user, rows already on the server in the caller's, another's and a fixed paper, picture types), for an ordinary
// caller and an administrator, the check names a reason exactly when "ShangChuan_ShiTi" answers -2.
void TestExchangeRules::uploadCheckAgreesWithTheUpload()
{
    REQUIRE_CENTRAL(env);
    const QString other = user("B");
    const QString otherPaper = other + QStringLiteral("J") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(makeRemotePaper(otherPaper, 21, 0, other));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {otherPaper}));
    int checked = 0, refused = 0;
    QSet<QString> reasons;
    for (const char *caller : {"A", "P"}) {
        const QString who = user(caller);
        const QString session = token(who);
        QVERIFY(!session.isEmpty());
        const QString paper = who + QStringLiteral("J") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        const QString fixedPaper = who + QStringLiteral("X") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        QVERIFY(makeRemotePaper(paper, 21, 0, who) && makeRemotePaper(fixedPaper, 21, 0, who));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 8 WHERE "编号" = ?)"), {fixedPaper}));
        const QString day = QStringLiteral("2026%1").arg(QRandomGenerator::global()->bounded(1000, 9999));
        int serial = 100;
        QString upload;
        {
            CentralDb db(env.client());
            QCOMPARE(sendPaper(db, who, session, paper, who, &upload), 2);
        }
        for (const QString &author : {who, other, QStringLiteral("单机用户")})
            for (const QString &scheme : {who, other, QStringLiteral("单机用户")})
                for (const char *state : {"new", "own", "other's", "other's in mine", "fixed"})
                    for (const char *picture : {"png", "exe"}) {
                        const QString id = scheme + day + QStringLiteral("K") + QString::number(++serial);
                        const QString st = QString::fromLatin1(state);
                        if (st != QLatin1String("new")) {
                            const QString where = st == QLatin1String("own")         ? paper
                                                  : st == QLatin1String("other's")   ? otherPaper
                                                  : st == QLatin1String("fixed")     ? fixedPaper
                                                                                     : paper;
                            const QString whose = st.startsWith(QLatin1String("other's")) ? other : who;
                            QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号")
VALUES (?, ?, ?))"),
                                                  {id, where, whose}));
                        }
                        const QString list = QStringLiteral(R"([{"id":"%1","author":"%2","picture":"%3"}])")
                                                 .arg(id, author, QString::fromLatin1(picture));
                        CentralDb db(env.client());
                        bool ok = false;
                        QSqlQuery q = db.run(
                            QStringLiteral(R"(SELECT "发表号", "原因" FROM "ShangChuan_JianCha"(?, ?, ?, ?, ?))"),
                            {who, session, paper, who, list}, &ok);
                        QVERIFY2(ok, qPrintable(db.errorText()));
                        QString reason;
                        while (q.next())
                            if (q.value(0).toString() == id)
                                reason = q.value(1).toString();
                        q.finish();
                        QVERIFY(db.begin());
                        QVariantList rest = questionArguments(id, paper);
                        rest[1] = author;
                        rest[16] = QString::fromLatin1(picture);
                        const int answer = sendQuestion(db, who, session, rest, upload);
                        QVERIFY2(answer != -99, qPrintable(db.errorText()));
                        // What the server takes into the upload, it also applies.
                        if (answer >= 0)
                            QCOMPARE(applyUpload(db, who, session, upload), 2);
                        db.rollback();
                        const QString what = QStringLiteral("%1 uploads %2 by %3 (%4, %5): check '%6', upload %7")
                                                 .arg(QString::fromLatin1(caller), id, author, st,
                                                      QString::fromLatin1(picture), reason)
                                                 .arg(answer);
                        QVERIFY2(reason.isEmpty() == (answer >= 0), qPrintable(what));
                        ++checked;
                        if (!reason.isEmpty()) {
                            ++refused;
                            reasons.insert(reason);
                        }
                        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {id});
                    }
    }
    // Both outcomes and every reason of a question occur among the cases.
    QVERIFY(refused > 0 && refused < checked);
    QCOMPARE(reasons, (QSet<QString>{QStringLiteral("picture"), QStringLiteral("builtin"), QStringLiteral("author"),
                                     QStringLiteral("scheme"), QStringLiteral("fixed")}));
}

// The check before an upload asks about a large paper in parts (here more questions than one call takes): every
// refused question is named once, in the paper's order, wherever it lies, and the paper itself is named at most once.
// A paper without local questions, or one question that is not there, is asked about once and ends.
void TestExchangeRules::refusalsOfALargePaper()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(local.ok());
    const QString owner = user("A");
    const QString paper = owner + QStringLiteral("2026121%1%2")
                                      .arg(QRandomGenerator::global()->bounded(10))
                                      .arg(QRandomGenerator::global()->bounded(1000, 9999));
    QVERIFY(local.exec(QStringLiteral(R"(insert into "试卷库" ("编号", "名称", "用户号", "总题数") values (?, '大试卷', ?, 2100))"),
                       {paper, owner}));
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
    QStringList ids;
    {
        LocalDb db;
        QVERIFY(db.begin());
        for (int i = 0; i < 2100; ++i) {
            ids << VdqLieBiao5ID::questionIdAt(owner, start.addSecs(10 * i));
            QVERIFY(db.exec(QStringLiteral(R"(insert into "总题库" ("发表号", "用户号", "试卷号", "排序", "图片")
values (?, ?, ?, ?, ?))"),
                            {ids[i], i == 2061 ? QStringLiteral("单机用户") : owner, paper, i,
                             i == 19 ? QStringLiteral("exe") : QString()}));
        }
        QVERIFY(db.commit());
    }
    QVERIFY(logIn(owner));
    QVector<VdqMyShangXia::UploadRefusal> refusals;
    QCOMPARE(VdqMyShangXia::UploadRefusals(paper, refusals), 0);
    QStringList got;
    for (const auto &r : refusals)
        got << r.questionId + u' ' + r.reason;
    QCOMPARE(got, (QStringList{ids[19] + QStringLiteral(" picture"), ids[2061] + QStringLiteral(" builtin")}));
    // Nothing to ask about but the paper.
    const QString empty = owner + QStringLiteral("202612310800");
    QVERIFY(local.exec(QStringLiteral(R"(insert into "试卷库" ("编号", "名称", "用户号", "总题数") values (?, '空试卷', ?, 21))"),
                       {empty, owner}));
    QCOMPARE(VdqMyShangXia::UploadRefusals(empty, refusals), 0);
    QVERIFY(refusals.isEmpty());
    QCOMPARE(VdqMyShangXia::UploadRefusals(paper, refusals, owner + QStringLiteral("20261231235959")), 0);
    QVERIFY(refusals.isEmpty());
    // Another user's paper number: the paper is named once, before its questions.
    const QString foreign = user("B") + paper.mid(owner.size());
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "编号" = ? where "编号" = ?)"), {foreign, paper}));
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "试卷号" = ? where "试卷号" = ?)"), {foreign, paper}));
    QCOMPARE(VdqMyShangXia::UploadRefusals(foreign, refusals), 0);
    QCOMPARE(refusals.size(), 3);
    QCOMPARE(refusals[0].questionId, QString());
    QCOMPARE(refusals[0].reason, QStringLiteral("scheme"));
    QCOMPARE(refusals[0].detail, user("B"));
}

// The staging area of the uploads, tried as a hostile client would, as the client role through the pooler from
// sessions of its own: only the caller's own open upload takes questions and is applied, once; another user's
// upload token, a forged one, or the token of an upload that was applied, replaced by a newer upload of the same
// user or left alone for an hour takes nothing and applies nothing; the bounds of one upload hold; the client role
// cannot reach the staging tables themselves. Nothing reaches the paper and question tables before the apply.
void TestExchangeRules::uploadBelongsToItsUser()
{
    REQUIRE_CENTRAL(env);
    const QString a = user("A"), b = user("B");
    const QString sa = token(a), sb = token(b);
    QVERIFY(!sa.isEmpty() && !sb.isEmpty());
    CentralDb ca(env.client());
    CentralDb cb(env.client());
    const QString day = QStringLiteral("2026%1").arg(QRandomGenerator::global()->bounded(1000, 9999));
    const QString paper = a + day + QString::number(QRandomGenerator::global()->bounded(1000, 9999));
    auto question = [&](int n, const QString &author = QString(), int picture = 0) {
        const QString by = author.isEmpty() ? a : author;
        QVariantList rest = questionArguments(by + day + QStringLiteral("K%1").arg(n), paper);
        rest[1] = by;
        if (picture > 0) {
            rest[16] = QStringLiteral("jpg");
            rest[17] = QByteArray(picture, 'p');
        }
        return rest;
    };
    auto onServer = [&](const char *sql, const QVariantList &values) {
        return env.superValue(QString::fromUtf8(sql), values).toInt();
    };
    auto questionsOnServer = [&] {
        return onServer(R"(SELECT count(*) FROM "总题库" WHERE "发表号" LIKE ? || '%')", {a + day});
    };
    auto staged = [&] {
        return onServer(R"(SELECT count(*) FROM "上传暂存" AS s JOIN "上传批次" AS b ON b."批次号" = s."批次号"
WHERE b."上传人" = ?)",
                        {a});
    };

    QString upload;
    QCOMPARE(sendPaper(ca, a, sa, paper, a, &upload), 3);
    QCOMPARE(upload.size(), 48);
    QCOMPARE(sendQuestion(ca, a, sa, question(101), upload), 1);
    QCOMPARE(sendQuestion(ca, a, sa, question(102), upload), 1);
    QCOMPARE(staged(), 2);

    // Another user with the owner's upload token, and a forged token: nothing is taken, applied or discarded.
    QCOMPARE(sendQuestion(cb, b, sb, question(103, b), upload), -3);
    QCOMPARE(applyUpload(cb, b, sb, upload), -3);
    bool ok = false;
    QSqlQuery q = cb.run(QStringLiteral(R"(SELECT "ShangChuan_QuXiao"(?, ?, ?))"), {b, sb, upload}, &ok);
    QVERIFY(ok && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    q.finish();
    QString forged = upload;
    forged[5] = forged[5] == u'0' ? u'1' : u'0';
    QCOMPARE(sendQuestion(ca, a, sa, question(104), forged), -3);
    QCOMPARE(applyUpload(ca, a, sa, forged), -3);
    QCOMPARE(applyUpload(ca, a, sa, QVariant()), -3);
    QCOMPARE(staged(), 2);
    QCOMPARE(onServer(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)", {paper}), 0);
    QCOMPARE(questionsOnServer(), 0);

    // The staging tables themselves are closed to the client role.
    for (const char *sql :
         {R"(SELECT count(*) FROM "上传批次")", R"(SELECT "问题" FROM "上传暂存")",
          R"(INSERT INTO "上传暂存" ("批次号", "发表号", "序号", "字节数", "试卷号") VALUES (1, 'x', 1, 1, 'x'))",
          R"(UPDATE "上传批次" SET "题数" = 0)", R"(DELETE FROM "上传暂存")"}) {
        QVERIFY2(!ca.exec(QString::fromUtf8(sql)), sql);
        QCOMPARE(ca.sqlState(), QStringLiteral("42501"));
    }

    // The owner applies: the paper and its two questions, once; nothing goes into an applied upload.
    QCOMPARE(applyUpload(ca, a, sa, upload), 3);
    QCOMPARE(questionsOnServer(), 2);
    const char *paperRow = R"(SELECT "总题数" * 100 + "上传数" FROM "试卷库" WHERE "编号" = ?)";
    QCOMPARE(onServer(paperRow, {paper}), 201);
    QCOMPARE(applyUpload(ca, a, sa, upload), -3);
    QCOMPARE(sendQuestion(ca, a, sa, question(105), upload), -3);
    QCOMPARE(questionsOnServer(), 2);
    QCOMPARE(onServer(paperRow, {paper}), 201);
    QCOMPARE(staged(), 0);

    // One open upload per user: a newer upload replaces the older one, whose questions go.
    QString first, second;
    QCOMPARE(sendPaper(ca, a, sa, paper, a, &first), 2);
    QCOMPARE(sendQuestion(ca, a, sa, question(106), first), 1);
    QCOMPARE(sendPaper(ca, a, sa, paper, a, &second), 2);
    QCOMPARE(staged(), 0);
    QCOMPARE(sendQuestion(ca, a, sa, question(107), first), -3);
    QCOMPARE(applyUpload(ca, a, sa, first), -3);

    // The bounds of one upload: its questions, and the bytes of their texts and pictures. The upload's own counts
    // follow what is staged (a question sent again replaces its row); the fixture raises them near the bounds.
    QCOMPARE(sendQuestion(ca, a, sa, question(108), second), 1);
    QCOMPARE(sendQuestion(ca, a, sa, question(109, QString(), 300000), second), 1);
    QCOMPARE(sendQuestion(ca, a, sa, question(109, QString(), 300000), second), 1);
    const char *counts = R"(SELECT b."题数" || '/' || b."字节数" || '/' || (SELECT sum(s."字节数") FROM "上传暂存" AS s
WHERE s."批次号" = b."批次号") FROM "上传批次" AS b WHERE b."上传人" = ?)";
    const QStringList staging = env.superValue(QString::fromUtf8(counts), {a}).toString().split(u'/');
    QCOMPARE(staging.size(), 3);
    QCOMPARE(staging[0], QStringLiteral("2"));
    QCOMPARE(staging[1], staging[2]);
    QVERIFY2(staging[1].toInt() > 300000 && staging[1].toInt() < 301000, qPrintable(staging[1]));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "上传批次" SET "题数" = 9999 WHERE "上传人" = ?)"), {a}));
    QCOMPARE(sendQuestion(ca, a, sa, question(110), second), 1);
    QCOMPARE(sendQuestion(ca, a, sa, question(111), second), -4);
    QCOMPARE(sendQuestion(ca, a, sa, question(108), second), 1);
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "上传批次" SET "字节数" = 268435456 - 200000 WHERE "上传人" = ?)"),
                          {a}));
    QCOMPARE(sendQuestion(ca, a, sa, question(109, QString(), 300000), second), 1);
    QCOMPARE(sendQuestion(ca, a, sa, question(108, QString(), 300000), second), -4);
    QCOMPARE(questionsOnServer(), 2);

    // An upload left alone for an hour is void, and the next upload of anybody tidies it away.
    QVERIFY(
        env.superExec(QStringLiteral(R"(UPDATE "上传批次" SET "最近时间" = '2000-01-01' WHERE "上传人" = ?)"), {a}));
    QCOMPARE(sendQuestion(ca, a, sa, question(112), second), -3);
    QCOMPARE(applyUpload(ca, a, sa, second), -3);
    QString theirs;
    QCOMPARE(sendPaper(cb, b, sb, b + day + QStringLiteral("0001"), b, &theirs), 3);
    QCOMPARE(onServer(R"(SELECT count(*) FROM "上传批次" WHERE "上传人" = ?)", {a}), 0);
    q = cb.run(QStringLiteral(R"(SELECT "ShangChuan_QuXiao"(?, ?, ?))"), {b, sb, theirs}, &ok);
    QVERIFY(ok && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    q.finish();
    QCOMPARE(onServer(R"(SELECT count(*) FROM "上传批次" WHERE "上传人" = ?)", {b}), 0);
    QCOMPARE(questionsOnServer(), 2);
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" LIKE ? || '%')"), {a + day});
}

// The apply checks the rules again on the rows as they then stand. Over generated questions taken into an upload while
// the server had none of their numbers, then put on the server by others before the apply (into the caller's paper,
// another user's, another author's in the caller's paper, a paper an administrator fixed), for an ordinary caller and
// an administrator: the apply refuses exactly when the check before an upload ("ShangChuan_JianCha") would, naming the
// same question and reason.
void TestExchangeRules::applyChecksTheRowsAsTheyThenStand()
{
    REQUIRE_CENTRAL(env);
    const QString other = user("B");
    const QString otherPaper =
        other + QStringLiteral("T") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(makeRemotePaper(otherPaper, 21, 0, other));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {otherPaper}));
    int applied = 0, refused = 0;
    QSet<QString> reasons;
    for (const char *caller : {"A", "P"}) {
        const QString who = user(caller);
        const QString session = token(who);
        QVERIFY(!session.isEmpty());
        const QString paper =
            who + QStringLiteral("T") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        const QString fixedPaper =
            who + QStringLiteral("F") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        QVERIFY(makeRemotePaper(paper, 21, 0, who) && makeRemotePaper(fixedPaper, 21, 0, who));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 4 WHERE "编号" = ?)"), {paper}));
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 8 WHERE "编号" = ?)"), {fixedPaper}));
        CentralDb db(env.client());
        QString upload;
        QCOMPARE(sendPaper(db, who, session, paper, who, &upload), 2);
        const QString day = QStringLiteral("2026%1").arg(QRandomGenerator::global()->bounded(1000, 9999));
        int serial = 100;
        for (const QString &author : {who, other})
            for (const QString &scheme : {who, other})
                for (const char *state : {"own", "other's", "other's in mine", "fixed"}) {
                    const QString id = scheme + day + QStringLiteral("K") + QString::number(++serial);
                    const QString st = QString::fromLatin1(state);
                    QVariantList rest = questionArguments(id, paper);
                    rest[1] = author;
                    QVERIFY(db.begin());
                    const int sent = sendQuestion(db, who, session, rest, upload);
                    QVERIFY2(sent != -99, qPrintable(db.errorText()));
                    if (sent < 0) { // refused when sent (uploadCheckAgreesWithTheUpload)
                        db.rollback();
                        continue;
                    }
                    const QString where = st == QLatin1String("own")       ? paper
                                          : st == QLatin1String("other's") ? otherPaper
                                          : st == QLatin1String("fixed")   ? fixedPaper
                                                                           : paper;
                    const QString whose = st.startsWith(QLatin1String("other's")) ? other : who;
                    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号")
VALUES (?, ?, ?))"),
                                          {id, where, whose}));
                    QString reason;
                    {
                        CentralDb check(env.client());
                        bool ok = false;
                        QSqlQuery q = check.run(
                            QStringLiteral(R"(SELECT "发表号", "原因" FROM "ShangChuan_JianCha"(?, ?, ?, ?, ?))"),
                            {who, session, paper, who,
                             QStringLiteral(R"([{"id":"%1","author":"%2"}])").arg(id, author)},
                            &ok);
                        QVERIFY2(ok, qPrintable(check.errorText()));
                        while (q.next())
                            if (q.value(0).toString() == id)
                                reason = q.value(1).toString();
                    }
                    QString named;
                    const int answer = applyUpload(db, who, session, upload, &named);
                    const QString what = QStringLiteral("%1 applies %2 by %3, since put %4: check '%5', apply %6 %7")
                                             .arg(QString::fromLatin1(caller), id, author, st, reason)
                                             .arg(answer)
                                             .arg(named);
                    if (reason.isEmpty()) {
                        QVERIFY2(answer == 2, qPrintable(what));
                        ++applied;
                    } else {
                        QVERIFY2(answer == -2 && named == id + u' ' + reason, qPrintable(what));
                        ++refused;
                        reasons.insert(reason);
                        // Nothing of the upload was applied.
                        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT "用户号" || '/' || "试卷号" FROM "总题库"
WHERE "发表号" = ?)"),
                                                {id})
                                     .toString(),
                                 whose + u'/' + where);
                    }
                    db.rollback();
                    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {id});
                }
    }
    QVERIFY(applied > 0 && refused > 0);
    QCOMPARE(reasons, (QSet<QString>{QStringLiteral("author"), QStringLiteral("fixed")}));
}

// An upload may move questions out of other papers of the caller: the apply recounts every paper it took questions
// from, so that each paper's count on the server is the number of questions it holds. Sent as the client role.
void TestExchangeRules::applyRecountsThePapersItTakesFrom()
{
    REQUIRE_CENTRAL(env);
    const QString owner = user("A");
    const QString first = newPaper("S"), second = newPaper("T"), target = newPaper("N");
    for (const auto &[paper, count] : {std::pair{first, 22}, {second, 25}}) {
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "名称", "总题数", "信誉度")
VALUES (?, ?, '来源试卷', ?, 4))"),
                              {paper, owner, count}));
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "答案", "性质")
SELECT ? || lpad(g::text, 3, '0'), ?, ?, 'B', '2' FROM generate_series(1, ?) AS g)"),
                              {paper, paper, owner, count}));
    }
    QStringList ids{first + QStringLiteral("001"), second + QStringLiteral("001"), second + QStringLiteral("002")};
    for (int i = 1; i <= 18; ++i)
        ids << target + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    const QString session = token(owner);
    CentralDb db(env.client());
    QString upload;
    QCOMPARE(sendPaper(db, owner, session, target, owner, &upload), 3);
    for (const QString &id : std::as_const(ids)) {
        QVariantList question = questionArguments(id, target);
        question[1] = owner;
        QCOMPARE(sendQuestion(db, owner, session, question, upload), id.startsWith(target) ? 1 : 0);
    }
    QCOMPARE(applyUpload(db, owner, session, upload), 3);
    for (const auto &[paper, held] : {std::pair{first, 21}, {second, 23}, {target, 21}}) {
        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(),
                 held);
        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(),
                 held);
    }
}

// A remote action whose session has ended (12 hours, or later log-ins elsewhere) says so, changes no local counter
// and ends the remote log-in: the launcher shows "( 本地 )" when the window closes.
void TestExchangeRules::endedSession_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("launcherButton");
    QTest::addColumn<QString>("windowButton"); // empty: the window refuses as it opens
    QTest::newRow("upload") << "E" << "dcBut上传试题"
                            << "Com上传数据";
    QTest::newRow("download") << "E" << "dcBut下载试题"
                              << "Com下载数据";
    QTest::newRow("audit") << "E" << "dcBut下载试题"
                           << "Com审核试卷";
    QTest::newRow("remote account") << "E" << "dcBut注册" << "";
    QTest::newRow("version tool") << "admin" << "dcBut软件更新"
                                  << "dcButTest5";
}

void TestExchangeRules::endedSession()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, who);
    QFETCH(QString, launcherButton);
    QFETCH(QString, windowButton);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    registerExchangeCommands();
    registerAccountCommands();
    FrmLogin launcher;
    const bool admin = who == QLatin1String("admin");
    const QString number = admin ? env.get("ADMIN") : user(who.toLatin1().constData());
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    QVERIFY(VdqUsbUser::DengLuYcUser(number, admin ? env.get("ADMIN_PASSWORD") : Password) ==
            VdqUsbUser::DengLuResult::LoggedIn);
    // The sample paper, made the user's own and at the head of the remote list.
    const QString paper =
        number + QStringLiteral("20") + QString::number(QRandomGenerator::global()->bounded(1000000000, 2000000000));
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "试卷号" = ?, "用户号" = ?,
"发表号" = replace("发表号", '单机用户', ?) where "试卷号" = '单机用户202612010900')"),
                       {paper, number, number}));
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "编号" = ?, "用户号" = ?, "上传数" = 4
where "编号" = '单机用户202612010900')"),
                       {paper, number}));
    if (launcherButton == QStringLiteral("dcBut下载试题"))
        QVERIFY(makeRemotePaper(paper, 21, 0));
    launcher.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launcher));
    auto *net = launcher.findChild<QLabel *>(QStringLiteral("LabNet"));
    QCOMPARE(net->text(), QStringLiteral("( 远程 )"));

    // The session ends on the server (as a sixth log-in elsewhere ends it).
    QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                          {UserRec.密码}));
    const int remoteBefore = env.superValue(QStringLiteral(R"(SELECT count(*) FROM "下载记录" WHERE "用户号" = ?)"),
                                            {number})
                                 .toInt();
    QStringList opened;
    doubles.runner.script = [&](QDialog *window) {
        opened << window->objectName();
        QTest::qWaitForWindowExposed(window);
        auto *grid = window->findChild<DataGrid *>(QStringLiteral("grdDataGrid"));
        // Never a button on a row of another test's paper.
        if (grid && !ExchangeKit::clickRow(grid, paper)) {
            opened << QStringLiteral("no row");
            return 0;
        }
        if (!windowButton.isEmpty() && !ExchangeKit::click(window, windowButton.toUtf8().constData()))
            opened << QStringLiteral("no button");
        return 0;
    };
    QTest::mouseClick(launcher.findChild<QPushButton *>(launcherButton), Qt::LeftButton);

    if (windowButton.isEmpty())
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(u',')));
    else
        QVERIFY2(opened.size() == 1, qPrintable(opened.join(u',')));
    // (The download asks first whether to overwrite the paper this data folder holds.)
    QCOMPARE(boxes.texts().count(VdqUsbUser::SessionEndedText()), 1);
    QCOMPARE(boxes.lastText(), VdqUsbUser::SessionEndedText());
    QVERIFY(!YcDengLu);
    QCOMPARE(net->text(), QStringLiteral("( 本地 )"));
    QVERIFY(UserRec.密码.isEmpty());
    QCOMPARE(local.value(QStringLiteral(R"(select "密码" from "用户表" where "用户号" = ?)"), {number}).toString(),
             QString());
    // No local counter moved, nothing was charged or recorded.
    QCOMPARE(local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 4);
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "下载记录" WHERE "用户号" = ?)"), {number}).toInt(),
             remoteBefore);
}

QTEST_MAIN(TestExchangeRules)
#include "tst_exchangerules.moc"
