// Papers and questions between a local database and the real central server: upload, download into a second
// local database, the level checks of the administration and the price of a download.
#include "../core/CentralTestEnv.h"
#include "../core/SilentRelay.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "authoring/FrmUserGL.h"
#include "core/FrmLogin.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/db/LocalDb.h"
#include "exchange/ExchangeCommands.h"
#include "exchange/FrameXinXi.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "exchange/VdqMyShangXia.h"
#include "exchange/VdqSqlKuExchange.h"
#include "widgets/parts/DataGrid.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace VdqMain;

namespace {
const QString SamplePaper = QStringLiteral("单机用户202612010900");
const QString Password = QStringLiteral("Pw4test");
} // namespace

class TestPaperTransfer : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    QString tag; // makes this run's user numbers unique on the shared server

    QString user(const char *prefix) const { return QString::fromLatin1(prefix) + tag; }

    // The sample paper and its 30 questions, made the user's own under IDs of this run.
    QString ownSample(TestSupport::LocalFixture &local, const QString &owner)
    {
        const QString paper = owner + QStringLiteral("202612140900");
        [&] {
            QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "试卷号" = ?, "用户号" = ?,
"发表号" = replace("发表号", '单机用户', ?) where "试卷号" = ?)"),
                               {paper, owner, owner, SamplePaper}));
            QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "编号" = ?, "用户号" = ? where "编号" = ?)"),
                               {paper, owner, SamplePaper}));
        }();
        return paper;
    }
    bool logIn(const QString &number)
    {
        CnnSql1 = CnnSql2 = CnnSql = env.client();
        return VdqUsbUser::DengLuYcUser(number, Password) == VdqUsbUser::DengLuResult::LoggedIn;
    }
    QVariant central(const QString &sql, const QVariantList &values = {}) { return env.superValue(sql, values); }
    // The program's calls go through the relay from now on.
    void callThrough(const SilentRelay &relay)
    {
        CentralTarget t = CentralTarget::parse(env.client());
        t.port = relay.port();
        CnnSql1 = CnnSql2 = CnnSql = t.toConnectionString();
    }
    // Puts a remote paper far ahead in the list's order, so that it is among the 300 rows the window shows whatever
    // other tests keep on the shared server.
    bool ahead(const QString &paper) const
    {
        return env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "排序" = -900000000 WHERE "编号" = ?)"), {paper});
    }
    static bool selectPaper(DataGrid *grid, const QString &paperId)
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->text(r, 1) == paperId) {
                grid->setCurrentRow(r);
                return true;
            }
        return false;
    }

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void uploadThenDownloadIntoASecondDatabase();
    void uploadRefusals();
    void administrationByLevel_data();
    void administrationByLevel();
    void pricedDownloadChargesOnTheServer();
    void priceChangedSinceTheListIsAskedAgain();
    void unreachableServerIsSaidInChinese();
    void questionsOnlyThroughTheDownload();
    void windowButtonsByLevel_data();
    void windowButtonsByLevel();
    void windowAdministration();
    void reDownloadAsksFirst();
    void launcherCommands();
    void failedDownloadLeavesNothingLocal();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void administratorReuploadsAPricedPaper();
    void partWayTheWholeUploadIsUndone_data();
    void partWayTheWholeUploadIsUndone();
    void questionGoneLocallyPartWay();
    void slowUploadLandsWhole_data();
    void slowUploadLandsWhole();
    void unansweredApplyIsAskedAfter_data();
    void unansweredApplyIsAskedAfter();
    void pricedDownloadWhoseQuestionsGetNoAnswer_data();
    void pricedDownloadWhoseQuestionsGetNoAnswer();
    void administrationWithoutAnAnswer_data();
    void administrationWithoutAnAnswer();
    void screenshots();
};

void TestPaperTransfer::initTestCase()
{
    if (!env.available())
        return;
    tag = QString::number(QRandomGenerator::global()->bounded(10000, 99999));
    for (auto [prefix, level] : {std::pair{"U", 1}, {"O", 1}, {"L6", 6}, {"L7", 7}, {"L8", 8}, {"L9", 9}})
        QVERIFY(env.makeAccount(user(prefix), Password, level));
}

// The papers of a test go when it ends, so that they never push other tests' papers out of the remote list.
void TestPaperTransfer::cleanup()
{
    if (!env.available() || tag.isEmpty())
        return;
    for (const char *p : {"U", "O", "L6", "L7", "L8", "L9"}) {
        const QString u = user(p);
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" LIKE ? || '%')"), {u});
        env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" LIKE ? || '%')"), {u});
        env.superExec(QStringLiteral(R"(DELETE FROM "下载记录" WHERE "用户号" = ?)"), {u});
    }
}

void TestPaperTransfer::cleanupTestCase()
{
    if (!env.available() || tag.isEmpty())
        return;
    for (const char *p : {"U", "O", "L6", "L7", "L8", "L9"})
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {user(p)});
}

void TestPaperTransfer::uploadThenDownloadIntoASecondDatabase()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture first;
    QVERIFY2(first.ok(), qPrintable(first.error));
    const QString owner = user("U");
    const QString paper = ownSample(first, owner);
    const QString firstFile = MdbFile;
    QVERIFY(first.exec(QStringLiteral(R"(update "试卷库" set "上传数" = 4 where "编号" = ?)"), {paper}));
    QVERIFY(logIn(owner));

    // A first upload: no question asked, the paper created and its 30 questions sent.
    {
        FrmShiJuanUp up;
        QVERIFY(selectPaper(up.grid(), paper));
        up.Com上传数据_Click();
        QVERIFY2(doubles.prompter.shown.isEmpty(), qPrintable(doubles.prompter.lastText()));
        FrameXinXi *f = up.frame();
        QVERIFY(!f->isHidden());
        QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 1"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi2")), QStringLiteral("成功新修改试卷数为： 0"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 30"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("上传试题出错数为： 0"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
        QCOMPARE(f->progressLeftTwips(), 240);
        const int withPictures =
            first
                .value(QStringLiteral(
                           R"(select count(*) from "总题库" where "试卷号" = ? and ("图片" > ' ' or "图片2" > ' '))"),
                       {paper})
                .toInt();
        QVERIFY(withPictures > 0);
        QCOMPARE(f->text(QStringLiteral("LabXinXi5")),
                 QStringLiteral("更新带图片的试题数为：") + FrameXinXi::count(withPictures));
    }
    // The local count was raised before the server was called; the server recounted the paper.
    QCOMPARE(first.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 5);
    QCOMPARE(central(QStringLiteral(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 30);
    QCOMPARE(central(QStringLiteral(R"(SELECT "用户号" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toString(), owner);
    // The credit rule on the server: the sample's level 1 becomes 5.
    QCOMPARE(central(QStringLiteral(R"(SELECT min("信誉度") || '-' || max("信誉度") FROM "总题库" WHERE "试卷号" = ?)"),
                     {paper})
                 .toString(),
             QStringLiteral("5-5"));
    const QString pictured =
        first
            .value(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ? and "图片" > ' ' limit 1)"),
                   {paper})
            .toString();
    const QByteArray localBytes =
        first.value(QStringLiteral(R"(select "位图" from "总题库" where "发表号" = ?)"), {pictured}).toByteArray();
    QVERIFY(!localBytes.isEmpty());
    QCOMPARE(central(QStringLiteral(R"(SELECT "位图" FROM "总题库" WHERE "发表号" = ?)"), {pictured}).toByteArray(),
             localBytes);

    // A second upload asks twice and updates the paper and every question.
    {
        FrmShiJuanUp up;
        QVERIFY(selectPaper(up.grid(), paper));
        up.Com上传数据_Click();
        QCOMPARE(doubles.prompter.shown.size(), 2);
        QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("是否上传该试卷的所有试题？"));
        QCOMPARE(doubles.prompter.shown[1].title, QStringLiteral("****** 再次确认：是否上传该试卷的所有试题？ ******"));
        QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi2")), QStringLiteral("成功新修改试卷数为： 1"));
        QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi4")), QStringLiteral("新修改试题数为： 30"));
    }
    QCOMPARE(central(QStringLiteral(R"(SELECT "上传数" FROM "总题库" WHERE "发表号" = ?)"), {pictured}).toInt(), 2);
    doubles.prompter.clear();

    // Download by another user into a second local database: the paper and its questions land whole.
    TestSupport::LocalFixture second(false);
    QVERIFY(second.ok());
    const QString other = user("O");
    QVERIFY(logIn(other));
    QVERIFY(ahead(paper));
    {
        FrmXiaZaiSJ down;
        QVERIFY(selectPaper(down.grid(), paper));
        down.Com下载数据_Click();
        QVERIFY2(doubles.prompter.shown.isEmpty(), qPrintable(doubles.prompter.lastText()));
        FrameXinXi *f = down.frame();
        QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新下载试卷数为：1"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新下载试题数为： 30"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("下载试题出错数为： 0"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
        QCOMPARE(f->progressLeftTwips(), 240);
    }
    QCOMPARE(second.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt(), 30);
    QCOMPARE(second.value(QStringLiteral(R"(select "排序" || '/' || "用户号" from "试卷库" where "编号" = ?)"), {paper})
                 .toString(),
             QStringLiteral("0/") + owner);
    QCOMPARE(
        second.value(QStringLiteral(R"(select "位图" from "总题库" where "发表号" = ?)"), {pictured}).toByteArray(),
        localBytes);
    // Texts and answers came across unchanged; the answer statistics start again.
    LocalDb firstDb(firstFile);
    QSqlQuery q = firstDb.run(
        QStringLiteral(R"(select "发表号", "答案", "问题", "解答" from "总题库" where "试卷号" = ?)"), {paper});
    int compared = 0;
    while (q.next()) {
        const QString sql = QStringLiteral(R"(select "答案" = ? and "问题" = ? and "解答" is ? and "答题数" = 0 and
"答对数" = 0 and "随机数" = 0 from "总题库" where "发表号" = ?)");
        QVERIFY2(second.value(sql, {q.value(1), q.value(2), q.value(3), q.value(0)}).toInt() == 1,
                 qPrintable(q.value(0).toString()));
        ++compared;
    }
    QCOMPARE(compared, 30);
    QCOMPARE(central(QStringLiteral(R"(SELECT "下载数" FROM "试卷下载数" WHERE "试卷号" = ?)"), {paper}).toInt(), 1);
}

void TestPaperTransfer::uploadRefusals()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("L6");
    const QString paper = ownSample(local, owner);
    QVERIFY(logIn(owner));

    // 20 questions or fewer.
    VdqMyShangXia::Upload upload;
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 20 where "编号" = ?)"), {paper}));
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 0);
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 30 where "编号" = ?)"), {paper}));
    // Another user's paper, for a user who is neither privileged nor level 8.
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "用户号" = ? where "编号" = ?)"), {user("O"), paper}));
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 1);
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "用户号" = ? where "编号" = ?)"), {owner, paper}));
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 3);

    // A picture type outside the fixed list is refused; the credit rule caps an ordinary user's level at 7.
    const QString q1 = owner + QStringLiteral("20261201J001");
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "图片" = 'exe' where "发表号" = ?)"), {q1}));
    int pictures = -1;
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(q1, pictures, upload), VdqMyShangXia::RefusedResult);
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "图片" = '', "信誉度" = 9 where "发表号" = ?)"), {q1}));
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(q1, pictures, upload), 1);
    VdqMyShangXia::UploadOutcome outcome;
    QCOMPARE(VdqMyShangXia::ShangChuanTiJiao(upload, outcome), 3);
    QCOMPARE(outcome.created, 1);
    QCOMPARE(central(QStringLiteral(R"(SELECT "信誉度" FROM "总题库" WHERE "发表号" = ?)"), {q1}).toInt(), 7);
    // The local price and level do not make the new paper priced or fixed; it counts the question it holds.
    QCOMPARE(central(QStringLiteral(R"(SELECT "虚拟金" || '/' || "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper})
                 .toString(),
             QStringLiteral("0/1"));

    // A paper fixed by an administrator while an upload of it is sent: the upload is refused when it is applied,
    // and nothing of it changes on the server; a new upload is refused at once and nothing can be sent into it.
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 2);
    const QString q2 = owner + QStringLiteral("20261201J002");
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(q2, pictures, upload), 1);
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "信誉度" = 8 WHERE "编号" = ?)"), {paper}));
    QCOMPARE(VdqMyShangXia::ShangChuanTiJiao(upload, outcome), 1);
    QCOMPARE(outcome.refusal.reason, QStringLiteral("fixed"));
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 1);
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(paper, upload), 1);
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(q1, pictures, upload), VdqMyShangXia::GoneResult);
    FrmShiJuanUp up;
    QVERIFY(selectPaper(up.grid(), paper));
    up.Com上传数据_Click();
    QVERIFY(doubles.prompter.lastText().startsWith(QStringLiteral(
        "选定的【远程试卷集】已经管理员审核固化了，你无法上传新的试题了。\r\n\r\n如需重新上传,请联系管理员--")));
    QVERIFY(up.frame()->isHidden());
}

void TestPaperTransfer::administrationByLevel_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("paperLevel"); // the paper's 信誉度 afterwards
    QTest::addColumn<int>("questionLevel");
    QTest::newRow("audit below 7") << "L6"
                                   << "audit" << 0 << -1 << 5 << 5;
    QTest::newRow("audit at 7") << "L7"
                                << "audit" << 0 << 1 << 7 << 7;
    QTest::newRow("reverse audit at 7") << "L7"
                                        << "reverse" << 0 << 1 << 4 << 5;
    QTest::newRow("credit at 7") << "L7"
                                 << "credit" << 3 << -1 << 5 << 5;
    QTest::newRow("credit at 8 is 8") << "L8"
                                      << "credit" << 3 << 1 << 8 << 8;
    QTest::newRow("credit at 9 capped") << "L9"
                                        << "credit" << 12 << 1 << 9 << 9;
    QTest::newRow("credit at 9 floored") << "L9"
                                         << "credit" << -1 << 1 << 0 << 0;
    QTest::newRow("price at 8") << "L8"
                                << "price" << 3 << -1 << 5 << 5;
    QTest::newRow("price at 9") << "L9"
                                << "price" << 3 << 1 << 9 << 5;
    QTest::newRow("delete at 8") << "L8"
                                 << "delete" << 0 << -1 << 5 << 5;
    QTest::newRow("delete at 9") << "L9"
                                 << "delete" << 0 << 1 << -1 << -1;
}

void TestPaperTransfer::administrationByLevel()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, who);
    QFETCH(QString, action);
    QFETCH(int, value);
    QFETCH(int, result);
    QFETCH(int, paperLevel);
    QFETCH(int, questionLevel);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local;
    const QString owner = user("U");
    // A fresh remote paper of 30 questions at level 5 for every row.
    const QString paper =
        owner + QStringLiteral("A") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数", "信誉度", "未审题数")
VALUES (?, ?, 30, 5, 30))"),
                          {paper, owner}));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "信誉度", "答案")
SELECT ? || g::text, ?, ?, 5, 'A' FROM generate_series(1, 3) AS g)"),
                          {paper, paper, owner}));
    QVERIFY(logIn(user(who.toLatin1().constData())));
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 11, 12));
    int r = -9;
    if (action == QLatin1String("audit"))
        r = VdqSqlKu::ShenHeShiJuan(paper, when);
    else if (action == QLatin1String("reverse"))
        r = VdqSqlKu::FanXiangShenHe(paper, when);
    else if (action == QLatin1String("credit"))
        r = VdqSqlKu::SheZhiXinYuDu(paper, value, when);
    else if (action == QLatin1String("price"))
        r = VdqSqlKu::SheZhiXuNiJin(paper, value);
    else
        r = VdqSqlKu::ShanChuShiJuan(paper);
    QCOMPARE(r, result);
    const QVariant pl = central(QStringLiteral(R"(SELECT "信誉度" FROM "试卷库" WHERE "编号" = ?)"), {paper});
    QCOMPARE(pl.isNull() ? -1 : pl.toInt(), paperLevel);
    const QVariant ql = central(QStringLiteral(R"(SELECT max("信誉度") FROM "总题库" WHERE "试卷号" = ?)"), {paper});
    QCOMPARE(ql.isNull() ? -1 : ql.toInt(), questionLevel);
    if (result == 1 && action == QLatin1String("audit"))
        QCOMPARE(central(QStringLiteral(R"(SELECT "审核员" || ' ' || "审核日期"::text FROM "试卷库" WHERE "编号" = ?)"),
                         {paper})
                     .toString(),
                 user("L7") + QStringLiteral(" 2026-12-14 10:11:12"));
    if (result == 1 && action == QLatin1String("price"))
        QCOMPARE(central(QStringLiteral(R"(SELECT "虚拟金" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 3);
}

void TestPaperTransfer::pricedDownloadChargesOnTheServer()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString owner = user("U");
    const QString buyer = user("L6");
    const QString paper =
        owner + QStringLiteral("P") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(
        env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "名称", "总题数", "信誉度", "虚拟金")
VALUES (?, ?, '收费试卷', 2, 9, 5))"),
                      {paper, owner}) &&
        ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "答案", "性质")
SELECT ? || g::text, ?, ?, 'B', '2' FROM generate_series(1, 2) AS g)"),
                          {paper, paper, owner}));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 4 WHERE "用户号" = ?)"), {buyer}));
    QVERIFY(logIn(buyer));
    auto balance = [&] {
        return central(QStringLiteral(R"(SELECT "虚拟金" FROM "用户表" WHERE "用户号" = ?)"), {buyer}).toDouble();
    };
    auto refused = [&](int xzCs) {
        QSqlRecord row;
        return VdqMyShangXia::XiaZaiShiJuan(paper, xzCs, row) && row.value(QStringLiteral("编号")).toString().isEmpty();
    };

    // Too few points: the window refuses before anything is written, and so does the server.
    {
        FrmXiaZaiSJ down;
        QVERIFY(selectPaper(down.grid(), paper));
        down.Com下载数据_Click();
        QCOMPARE(doubles.prompter.shown.size(), 1);
        QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("你的虚拟金为：4 个 U 币"));
        QVERIFY(down.frame()->isHidden());
    }
    QVERIFY(refused(0));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 7 WHERE "用户号" = ?)"), {buyer}));

    // Enough points: the price question names 5, the server charges 5 and the questions land.
    doubles.prompter.clear();
    {
        FrmXiaZaiSJ down;
        QVERIFY(selectPaper(down.grid(), paper));
        down.Com下载数据_Click();
        QCOMPARE(doubles.prompter.shown.size(), 1);
        QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("是否下载U币试卷？"));
        QVERIFY(doubles.prompter.shown[0].text.startsWith(QStringLiteral("下载该试卷将扣减你5个 U 币！")));
        QCOMPARE(down.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 2"));
    }
    QCOMPARE(balance(), 2.0);
    QCOMPARE(local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt(), 2);
    QCOMPARE(local.value(QStringLiteral(R"(select "虚拟金" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 5);
    // A genuine re-download costs 1, and needs a balance of that charge, not of the price.
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 0.5 WHERE "用户号" = ?)"), {buyer}));
    QVERIFY(refused(1));
    QCOMPARE(balance(), 0.5);
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 1 WHERE "用户号" = ?)"), {buyer}));
    QSqlRecord row;
    QVERIFY(VdqMyShangXia::XiaZaiShiJuan(paper, 1, row));
    QCOMPARE(row.value(QStringLiteral("编号")).toString(), paper);
    QCOMPARE(balance(), 0.0);
}

// The user is charged only what the window named: a paper priced after the list was read is refused by the server
// for the charge named (nothing), and the window asks again with the charge now.
void TestPaperTransfer::priceChangedSinceTheListIsAskedAgain()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString owner = user("U");
    const QString buyer = user("L6");
    const QString paper =
        owner + QStringLiteral("Q") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "名称", "总题数", "虚拟金")
VALUES (?, ?, '后来收费', 1, 0))"),
                          {paper, owner}) &&
            ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "答案") VALUES (?, ?, 'A'))"),
                          {paper + QStringLiteral("1"), paper}));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 7 WHERE "用户号" = ?)"), {buyer}));
    QVERIFY(logIn(buyer));
    auto balance = [&] {
        return central(QStringLiteral(R"(SELECT "虚拟金" FROM "用户表" WHERE "用户号" = ?)"), {buyer}).toDouble();
    };
    auto localRows = [&] {
        return local.value(QStringLiteral(R"(select count(*) from "试卷库" where "编号" = ?)"), {paper}).toInt();
    };
    FrmXiaZaiSJ down;
    QVERIFY(TestSupport::showActive(&down));
    QVERIFY(selectPaper(down.grid(), paper));
    QCOMPARE(down.grid()->currentText(18), QStringLiteral("0"));
    // Priced after the list was read.
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "试卷库" SET "虚拟金" = 5 WHERE "编号" = ?)"), {paper}));

    // The server, asked as a client with another charge than its own, refuses and tells the charge now.
    for (int named : {0, 4, 9}) {
        QSqlRecord row;
        QVERIFY(VdqMyShangXia::XiaZaiShiJuan(paper, 0, row, nullptr, named));
        QVERIFY(row.value(QStringLiteral("编号")).toString().isEmpty());
        QCOMPARE(row.value(QStringLiteral("虚拟金")).toInt(), 5);
    }
    QCOMPARE(balance(), 7.0);

    // The window asks with the new charge (a real box); No takes nothing.
    RealBoxes boxes;
    boxes.answers = {QMessageBox::No};
    QTest::mouseClick(down.findChild<QPushButton *>(QStringLiteral("Com下载数据")), Qt::LeftButton);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("是否下载U币试卷？"));
    QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("下载该试卷将扣减你5个 U 币！")));
    QCOMPARE(balance(), 7.0);
    QCOMPARE(localRows(), 0);

    // Yes: charged exactly what was named.
    boxes.clear();
    QTest::mouseClick(down.findChild<QPushButton *>(QStringLiteral("Com下载数据")), Qt::LeftButton);
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("下载该试卷将扣减你5个 U 币！")));
    QCOMPARE(balance(), 2.0);
    QCOMPARE(localRows(), 1);
}

// A server that cannot be reached: the list's load, refresh and filter say so in Chinese first, the driver's own text
// only as a detail.
void TestPaperTransfer::unreachableServerIsSaidInChinese()
{
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(StartUp());
    CnnSql1 = CnnSql2 = CnnSql = CentralTestEnv::dead();
    UserRec.用户号 = QStringLiteral("Nobody1");
    auto said = [&](const QString &first) {
        const QString text = doubles.prompter.lastText();
        return text.startsWith(first + QStringLiteral("无法连接远程数据库服务器")) &&
               text.contains(QStringLiteral("\r\n\r\n详细信息：")) && text.contains(QStringLiteral("127.0.0.1"));
    };
    FrmXiaZaiSJ w;
    QVERIFY2(said(QStringLiteral("读取远程试卷列表时出现错误。\r\n\r\n")), qPrintable(doubles.prompter.lastText()));
    QVERIFY(TestSupport::showActive(&w));
    doubles.prompter.clear();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdRefresh")), Qt::LeftButton);
    QVERIFY2(said(QString()), qPrintable(doubles.prompter.lastText()));
    doubles.prompter.clear();
    auto *filter = w.findChild<QComboBox *>(QStringLiteral("ComboDrop"));
    QVERIFY(filter && filter->count() > 1);
    QVERIFY(TestSupport::pickItem(filter, filter->itemText(1)));
    QVERIFY2(said(QString()), qPrintable(doubles.prompter.lastText()));
}

void TestPaperTransfer::questionsOnlyThroughTheDownload()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local(false);
    const QString owner = user("U");
    const QString paper =
        owner + QStringLiteral("Q") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数") VALUES (?, ?, 1))"),
                          {paper, owner}));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "答案") VALUES (?, ?, 'C'))"),
                          {paper + QStringLiteral("x"), paper}));
    // The client role reads the bank's bookkeeping, not its texts, answers and pictures.
    CentralDb db(env.client());
    QVERIFY(db.ok());
    QVERIFY(db.execDirect(QStringLiteral(R"(SELECT "发表号", "试卷号", "性质" FROM "总题库" LIMIT 1)")));
    for (const char *c : {"答案", "问题", "选A", "解答", "位图", "位图2"}) {
        QVERIFY(!db.execDirect(QStringLiteral(R"(SELECT "%1" FROM "总题库" LIMIT 1)").arg(QString::fromUtf8(c))));
        QVERIFY2(db.errorText().contains(QLatin1String("permission denied")), qPrintable(db.errorText()));
    }
    // Before the download, and inside the transaction of the download itself, the questions are not handed out.
    QVERIFY(logIn(user("O")));
    QVector<QSqlRecord> rows;
    QVERIFY(!VdqMyShangXia::XiaZaiShiTi(paper, rows));
    {
        CentralDb tx(env.client());
        QVERIFY(tx.begin());
        bool ok = false;
        QSqlQuery q = tx.run(QStringLiteral(R"(SELECT "编号" FROM "XiaZai_ShiJuan"(?, ?, ?, 0))"),
                             {UserRec.用户号, UserRec.密码, paper}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toString(), paper);
        q.finish();
        tx.run(QStringLiteral(R"(SELECT "答案" FROM "XiaZai_ShiTi"(?, ?, ?))"), {UserRec.用户号, UserRec.密码, paper},
               &ok);
        QVERIFY(!ok);
        tx.rollback();
    }
    QVERIFY(!VdqMyShangXia::XiaZaiShiTi(paper, rows));
    QSqlRecord row;
    QVERIFY(VdqMyShangXia::XiaZaiShiJuan(paper, 0, row));
    QVERIFY(VdqMyShangXia::XiaZaiShiTi(paper, rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("答案")).toString(), QStringLiteral("C"));
}

void TestPaperTransfer::windowButtonsByLevel_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("enabled"); // audit, reverse, credit, number, price, delete
    QTest::newRow("6") << "L6"
                       << "000000";
    QTest::newRow("7") << "L7"
                       << "110000";
    QTest::newRow("8") << "L8"
                       << "111100";
    QTest::newRow("9") << "L9"
                       << "111111";
}

void TestPaperTransfer::windowButtonsByLevel()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, who);
    QFETCH(QString, enabled);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    QVERIFY(logIn(user(who.toLatin1().constData())));
    // The level the window uses is read again from the server when it opens.
    UserRec.信誉度 = 9;
    FrmXiaZaiSJ w;
    QString got;
    for (const char *name : {"Com审核试卷", "Com反向审核", "Com设置信誉度", "Combo数字", "Com设置虚拟金", "cmdDelete"})
        got += w.findChild<QWidget *>(QString::fromUtf8(name))->isEnabled() ? u'1' : u'0';
    QCOMPARE(got, enabled);
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("Com下载数据"))->isEnabled());
    QVERIFY(w.frame()->isHidden());
}

void TestPaperTransfer::windowAdministration()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString paper =
        user("U") + QStringLiteral("W") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(
        QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数", "信誉度") VALUES (?, ?, 2, 5))"),
        {paper, user("U")}) &&
        ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "信誉度", "性质")
SELECT ? || g::text, ?, 5, '1' FROM generate_series(1, 2) AS g)"),
                          {paper, paper}));
    QVERIFY(logIn(user("L8")));
    SqlNow = QDateTime(QDate(2026, 12, 13), QTime(7, 6, 5));
    FrmXiaZaiSJ w;
    auto *number = w.findChild<QComboBox *>(QStringLiteral("Combo数字"));
    QVERIFY(selectPaper(w.grid(), paper));
    // Level 8 always writes 8, stamped with the server date.
    number->setEditText(QStringLiteral("3"));
    w.Com设置信誉度_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功修改远程数据库中的试卷集。"));
    QCOMPARE(
        central(QStringLiteral(R"(SELECT "信誉度" || ' ' || "审核日期"::text FROM "试卷库" WHERE "编号" = ?)"), {paper})
            .toString(),
        QStringLiteral("8 2026-12-13 07:06:05"));
    QCOMPARE(central(QStringLiteral(R"(SELECT min("信誉度") FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 8);
    number->setEditText(QStringLiteral("abc"));
    QVERIFY(selectPaper(w.grid(), paper));
    w.Com设置信誉度_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("设置当前试卷集时出现错误，请将详细情况通知管理员！"));
    // The audit shows the server's recount; the price and delete are refused below level 9 and disabled.
    QVERIFY(selectPaper(w.grid(), paper));
    w.Com审核试卷_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功审核远程数据库中的当前试卷集。--- 2"));
    w.Com设置虚拟金_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("你的权限不足于进行此操作！"));
    w.cmdDelete_Click();
    QCOMPARE(doubles.prompter.shown.last().title, QStringLiteral("取消删除操作"));
    QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("cmdDelete"))->isEnabled());
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 1);

    // Level 9 deletes after two confirmations naming the count.
    QVERIFY(logIn(user("L9")));
    FrmXiaZaiSJ nine;
    QVERIFY(selectPaper(nine.grid(), paper));
    doubles.prompter.clear();
    nine.cmdDelete_Click();
    QCOMPARE(doubles.prompter.shown.size(), 3);
    QCOMPARE(doubles.prompter.shown[0].text, QStringLiteral("确定要删除远程数据库中的当前试卷及其关联的2道试题吗？"));
    QCOMPARE(doubles.prompter.shown[1].title, QStringLiteral("再次确定"));
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("已成功删除远程数据库中的当前试卷集。"));
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 0);
    QVERIFY(!selectPaper(nine.grid(), paper));
}

void TestPaperTransfer::reDownloadAsksFirst()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString paper =
        user("U") + QStringLiteral("R") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数", "审核日期")
VALUES (?, ?, 1, '2026-12-10 09:00'))"),
                          {paper, user("U")}) &&
            ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "答案") VALUES (?, ?, 'A'))"),
                          {paper + QStringLiteral("1"), paper}));
    QVERIFY(logIn(user("O")));
    FrmXiaZaiSJ w;
    QVERIFY(selectPaper(w.grid(), paper));
    w.Com下载数据_Click();
    QVERIFY(doubles.prompter.shown.isEmpty());
    // Present with the same review date: both questions; No to the first ends without a change.
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "答案" = 'local' where "试卷号" = ?)"), {paper}));
    doubles.prompter.answers = {PromptAnswer::No};
    w.Com下载数据_Click();
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("是否下载该试卷的【原有版本】？"));
    // An older local review date: only the second question, then the copy overwrites the local answer.
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "审核日期" = '2026-12-09' where "编号" = ?)"), {paper}));
    doubles.prompter.clear();
    w.Com下载数据_Click();
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("是否下载该试卷的所有试题？"));
    QCOMPARE(w.frame()->text(QStringLiteral("LabXinXi2")), QStringLiteral("成功新修改试卷数为：1"));
    QCOMPARE(w.frame()->text(QStringLiteral("LabXinXi4")), QStringLiteral("新修改试题数为： 1"));
    QCOMPARE(local.value(QStringLiteral(R"(select "答案" from "总题库" where "试卷号" = ?)"), {paper}).toString(),
             QStringLiteral("A"));
}

void TestPaperTransfer::launcherCommands()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local;
    registerExchangeCommands();
    FrmLogin launcher;
    QVERIFY(logIn(user("L7")));
    // Level 7 without a paper of his own: nothing to upload, even though the sample paper exists.
    launcher.dcBut上传试题_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("本地[试卷库]中没有你可上传的试卷，请进行其它操作！"));
    QVERIFY(doubles.runner.openedNames.isEmpty());
    QVERIFY(logIn(user("L8")));
    launcher.dcBut上传试题_Click();
    launcher.dcBut下载试题_Click();
    QCOMPARE(doubles.runner.openedNames, (QStringList{QStringLiteral("FrmShiJuanUp"), QStringLiteral("FrmXiaZaiSJ")}));
    // No network: the first message and no window.
    doubles.probe.online = false;
    doubles.prompter.clear();
    launcher.dcBut下载试题_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("无法连接网络，请查看电脑的网络连接是否正常？"));
    QCOMPARE(doubles.runner.openedNames.size(), 2);
}

void TestPaperTransfer::failedDownloadLeavesNothingLocal()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local(false);
    const QString paper =
        user("U") + QStringLiteral("F") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数") VALUES (?, ?, 10))"),
                          {paper, user("U")}) &&
            ahead(paper));
    // The fourth of ten questions carries a picture type that must never name a local file.
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "排序", "图片")
SELECT ? || lpad(g::text, 2, '0'), ?, g, CASE WHEN g = 4 THEN '../x' ELSE '' END FROM generate_series(1, 10) AS g)"),
                          {paper, paper}));
    QVERIFY(logIn(user("O")));
    FrmXiaZaiSJ w;
    QVERIFY(selectPaper(w.grid(), paper));
    FrameXinXi *f = w.frame();
    // A price cell that does not convert fails before the report is reset: the paper lines keep their texts.
    const int row = w.grid()->currentRow();
    const QVariant price = w.grid()->value(row, 18);
    w.grid()->setValue(row, 18, QStringLiteral("abc"));
    f->setText(QStringLiteral("LabXinXi1"), QStringLiteral("成功新下载试卷数为：1"));
    w.Com下载数据_Click();
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("程序运行错误，有可能是断线了或远程数据库没有启用，请仔细检查网络状态！"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新下载试卷数为：1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("下载试题出错数为： 1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 0"));
    QVERIFY(f->isHidden());
    w.grid()->setValue(row, 18, price);

    doubles.prompter.clear();
    w.Com下载数据_Click();
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("程序运行错误，有可能是断线了或远程数据库没有启用，请仔细检查网络状态！"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新下载试卷数为：0"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("下载试题出错数为： 1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新下载试题数为： 0"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 10"));
    QCOMPARE(local.value(QStringLiteral(R"(select count(*) from "试卷库" where "编号" = ?)"), {paper}).toInt(), 0);
    QCOMPARE(local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt(), 0);
}

// Arrangements of one question of the user's own paper that the server would refuse, and how each is told.
void TestPaperTransfer::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<QString>("told"); // the beginning of the message after the question's number
    QTest::newRow("written before logging in") << "builtin" << "是【单机用户】录入的试题，无法上传此试卷集。";
    QTest::newRow("another author's question") << "author" << "的作者是【O";
    QTest::newRow("another author's question on the server") << "server" << "的作者是【O";
    QTest::newRow("a number in another user's scheme") << "scheme" << "的编号是按用户【O";
    QTest::newRow("a picture type that is not taken") << "picture" << "的图片类型《exe》不是可以上传的类型";
}

// Before anything is sent, the window asks the server what it would refuse and names the question and the reason:
// nothing reaches the server and the local upload count stays. Once the cause is gone (for a question written before
// logging in: through the settings window's hand-over, which the message names), the whole paper goes up.
void TestPaperTransfer::refusedBeforeAnythingIsSent()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, arrange);
    QFETCH(QString, told);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U"), other = user("O");
    const QString paper = ownSample(local, owner);
    const QString question =
        local.value(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ? order by "排序", "发表号" limit 1 offset 3)"),
                    {paper})
            .toString();
    QString refused = question;
    const QString theirs = QString(question).replace(owner, other);
    auto set = [&](const char *sql, const QVariantList &values) {
        QVERIFY(local.exec(QString::fromUtf8(sql), values));
    };
    if (arrange == QLatin1String("builtin")) {
        refused = QString(question).replace(owner, QStringLiteral("单机用户"));
        set(R"(update "总题库" set "用户号" = '单机用户', "发表号" = ? where "发表号" = ?)", {refused, question});
    } else if (arrange == QLatin1String("author")) {
        set(R"(update "总题库" set "用户号" = ? where "发表号" = ?)", {other, question});
    } else if (arrange == QLatin1String("server")) {
        const QString theirPaper = other + QStringLiteral("202612140900");
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数", "信誉度") VALUES (?, ?, 21, 5))"),
                              {theirPaper, other}));
        QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号") VALUES (?, ?, ?))"),
                              {theirs, theirPaper, other}));
        refused = theirs;
        set(R"(update "总题库" set "用户号" = ?, "发表号" = ? where "发表号" = ?)", {other, theirs, question});
    } else if (arrange == QLatin1String("scheme")) {
        refused = theirs;
        set(R"(update "总题库" set "发表号" = ? where "发表号" = ?)", {theirs, question});
    } else {
        set(R"(update "总题库" set "图片" = 'exe' where "发表号" = ?)", {question});
    }
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "上传数" = 4 where "编号" = ?)"), {paper}));
    QVERIFY(logIn(owner));

    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("取消上传操作"));
    const QString text = boxes.lastText();
    QVERIFY2(text.startsWith(QStringLiteral("试题《") + refused + QStringLiteral("》") + told), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("本次没有上传任何内容。")), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("【本机参数设置】")) && text.contains(QStringLiteral("【把单机试题远程化】")),
             arrange == QLatin1String("builtin"));
    QVERIFY(up.frame()->isHidden());
    auto onServer = [&](const char *sql) { return central(QString::fromUtf8(sql), {paper}).toInt(); };
    QCOMPARE(onServer(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)"), 0);
    QCOMPARE(onServer(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), 0);
    QCOMPARE(local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 4);

    // The remedy: the hand-over of the settings window for the built-in user's question, else the question mended.
    if (arrange == QLatin1String("builtin")) {
        FrmUserGL settings;
        QVERIFY(TestSupport::showActive(&settings));
        boxes.clear();
        QVERIFY(ExchangeKit::click(&settings, "dcBut单机试题"));
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].title, QStringLiteral("单机试题远程化"));
        QVERIFY(ExchangeKit::click(&settings, "cmdClose"));
        QVERIFY(TestSupport::showActive(&up));
        QVERIFY(ExchangeKit::click(&up, "cmdRefresh"));
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    } else if (arrange == QLatin1String("picture")) {
        set(R"(update "总题库" set "图片" = '' where "发表号" = ?)", {question});
    } else {
        set(R"(update "总题库" set "用户号" = ?, "发表号" = ? where "发表号" = ?)", {owner, question, refused});
    }
    boxes.clear();
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
    QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 1"));
    QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 30"));
    QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
    QCOMPARE(onServer(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), 30);
    QCOMPARE(central(QStringLiteral(R"(SELECT string_agg(DISTINCT "用户号", ',') FROM "总题库" WHERE "试卷号" = ?)"), {paper})
                 .toString(),
             owner);
    QCOMPARE(onServer(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), 30);
    QCOMPARE(local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 5);
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {theirs});
}

// The administrator uploads a priced paper (level 9) that was deleted on the server: it goes up with all its questions
// and keeps its level and price; a second upload is refused as fixed on the server, before anything is sent.
void TestPaperTransfer::administratorReuploadsAPricedPaper()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U");
    const QString paper = ownSample(local, owner);
    // As a download of the priced paper left it.
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "信誉度" = 9, "虚拟金" = 5 where "编号" = ?)"), {paper}));
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "信誉度" = 9 where "试卷号" = ?)"), {paper}));
    QVERIFY(logIn(user("L9")));

    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
    FrameXinXi *f = up.frame();
    QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 30"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("上传试题出错数为： 0"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
    QCOMPARE(f->progressLeftTwips(), 240);
    QCOMPARE(central(QStringLiteral(R"(SELECT "信誉度" || '/' || "虚拟金" || '/' || "总题数" || '/' || "用户号" FROM "试卷库"
WHERE "编号" = ?)"),
                     {paper})
                 .toString(),
             QStringLiteral("9/5/30/") + owner);
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ? AND "信誉度" = 9)"), {paper}).toInt(),
             30);

    boxes.clear();
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(boxes.lastText().startsWith(QStringLiteral("选定的【远程试卷集】已经管理员审核固化了")));
}

// A refusal the server returns part-way (another upload took a number after the check) or a session that ends
// part-way undoes the whole upload: the server keeps nothing of it, the message says what happened (never a network
// fault), and the frame counts nothing.
void TestPaperTransfer::partWayTheWholeUploadIsUndone_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("at");    // the progress position at which it happens; 0: once all is sent, before the apply
    QTest::addColumn<int>("taken"); // the position of the question whose number is taken
    QTest::addColumn<int>("shown"); // the position the progress line shows at the end
    // The questions go in one call: a number taken before it is refused there, and the line names that question.
    QTest::newRow("another upload takes a number") << "taken" << 18 << 18 << 18;
    QTest::newRow("another upload takes a number read already") << "taken" << 18 << 5 << 5;
    QTest::newRow("another upload takes a number sent already") << "taken" << 0 << 5 << 30;
    QTest::newRow("the session ends") << "ended" << 3 << 0 << 30;
}

void TestPaperTransfer::partWayTheWholeUploadIsUndone()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, event);
    QFETCH(int, at);
    QFETCH(int, taken);
    QFETCH(int, shown);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U"), other = user("O");
    const QString paper = ownSample(local, owner);
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "上传数" = 4 where "编号" = ?)"), {paper}));
    // The questions in the order the upload sends them.
    QStringList order;
    {
        LocalDb db;
        QSqlQuery q = db.run(QStringLiteral(R"(select "发表号", "信誉度" from "总题库" where "试卷号" = ?)"), {paper});
        while (q.next())
            order << q.value(0).toString();
    }
    QCOMPARE(order.size(), 30);
    const QString number = order[qMax(taken, 1) - 1];
    const QString theirPaper = other + QStringLiteral("202612140901");
    QVERIFY(logIn(owner));

    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    // While the progress line shows the position, just before that question is sent.
    bool happened = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString position = QStringLiteral("进度： %1/30").arg(at);
        if (happened || (at > 0 && up.frame()->text(QStringLiteral("LabXinXi8")) != position))
            return;
        if (at == 0 && central(QStringLiteral(R"(SELECT count(*) FROM "上传暂存" AS s JOIN "上传批次" AS b
ON b."批次号" = s."批次号" WHERE b."上传人" = ?)"),
                               {owner})
                               .toInt() != 30)
            return;
        happened = true;
        if (event == QLatin1String("taken")) {
            QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数") VALUES (?, ?, 21))"),
                                  {theirPaper, other}));
            QVERIFY(
                env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号") VALUES (?, ?, ?))"),
                              {number, theirPaper, other}));
        } else {
            QVERIFY(env.superExec(
                QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                {UserRec.密码}));
        }
    });
    watch.start();
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    watch.stop();
    QVERIFY(happened);
    QCOMPARE(boxes.shown.size(), 1);
    const QString text = boxes.lastText();
    if (event == QLatin1String("taken")) {
        QCOMPARE(boxes.shown[0].title, QStringLiteral("中断上传操作"));
        QVERIFY2(text.startsWith(QStringLiteral("试题《") + number + QStringLiteral("》的作者是【") + other),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("已撤销本次上传，服务器上的数据没有改变。")), qPrintable(text));
    } else {
        QCOMPARE(text, VdqUsbUser::SessionEndedText());
    }
    FrameXinXi *f = up.frame();
    QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 0"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 0"));
    // A number taken before the question was sent stops the upload at that question; one taken after it was sent,
    // when the upload is applied.
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("进度： %1/30").arg(shown));
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 0);
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 0);
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "发表号" = ANY(?::text[]))"),
                     {QStringLiteral("{") + order.join(u',') + u'}'})
                 .toInt(),
             event == QLatin1String("taken") ? 1 : 0);
    // The local count was raised when the paper was sent, whatever came after.
    QCOMPARE(local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {paper}).toInt(), 5);
    env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {number});
    env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {theirPaper});
}

// A question deleted locally while the upload runs is counted as an error and the rest goes up; its message comes at
// once, while nothing of the upload is on the server yet, and may wait longer than a transaction may stay idle (no
// transaction of the upload is open meanwhile); the server's paper counts the questions it holds.
void TestPaperTransfer::questionGoneLocallyPartWay()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
    MessageBoxPrompter boxes;
    Services::setPrompter(&boxes);
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U");
    const QString paper = ownSample(local, owner);
    QStringList order;
    {
        LocalDb db;
        QSqlQuery q = db.run(QStringLiteral(R"(select "发表号", "信誉度" from "总题库" where "试卷号" = ?)"), {paper});
        while (q.next())
            order << q.value(0).toString();
    }
    QCOMPARE(order.size(), 30);
    QVERIFY(logIn(owner));
    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    bool deleted = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!deleted && up.frame()->text(QStringLiteral("LabXinXi8")) == QStringLiteral("进度： 7/30"))
            deleted = local.exec(QStringLiteral(R"(delete from "总题库" where "发表号" = ?)"), {order[6]});
    });
    watch.start();
    int heldWhenTold = -1;
    TestSupport::ModalWatch told([&](QWidget *box) {
        heldWhenTold = central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt();
        QTest::qWait(2500); // the user reads the message
        QTest::keyClick(box, Qt::Key_Return);
    }, 60000);
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    watch.stop();
    Services::setPrompter(nullptr);
    QVERIFY(deleted);
    QCOMPARE(told.shownText, QStringLiteral("上传单个试题时，本地无此试题，可能已被别人删除了！ -- ") + order[6]);
    QCOMPARE(heldWhenTold, 0);
    FrameXinXi *f = up.frame();
    QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 29"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi7")), QStringLiteral("上传试题出错数为： 1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
    QCOMPARE(central(QStringLiteral(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 29);
}

// Sending a paper takes as long as the paper and the link make it. A slow link (here a pause after every question,
// each shorter than a transaction may stay idle) that makes the sending outlast the longest transaction the server
// lets the client keep (25 s), or one pause longer than a transaction may stay idle, still lands the whole paper.
void TestPaperTransfer::slowUploadLandsWhole_data()
{
    QTest::addColumn<int>("gapMs");   // after every question
    QTest::addColumn<int>("pauseAt"); // one longer pause before this question
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("sending outlasts the longest transaction") << 700 << 0 << 0;
    QTest::newRow("a pause beyond the idle bound") << 0 << 12 << 3000;
}

void TestPaperTransfer::slowUploadLandsWhole()
{
    REQUIRE_CENTRAL(env);
    QFETCH(int, gapMs);
    QFETCH(int, pauseAt);
    QFETCH(int, pauseMs);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U");
    const QString paper = ownSample(local, owner);
    // Ten questions more, copies under numbers of their own: 40.
    const QStringList columns =
        local.value(QStringLiteral(R"(select group_concat('"' || name || '"', ',') from pragma_table_info('总题库'))"))
            .toString()
            .split(u',');
    QStringList copied = columns;
    copied[columns.indexOf(QStringLiteral(R"("发表号")"))] = QStringLiteral("?");
    for (int i = 0; i < 10; ++i) {
        const QString from = local
                                 .value(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ? order by
"发表号" limit 1 offset ?)"),
                                        {paper, i})
                                 .toString();
        QVERIFY(local.exec(
            QStringLiteral(R"(insert into "总题库" (%1) select %2 from "总题库" where "发表号" = ?)")
                .arg(columns.join(u','), copied.join(u',')),
            {VdqLieBiao5ID::questionIdAt(owner, QDateTime(QDate(2026, 12, 2), QTime(8, 0)).addSecs(10 * i)), from}));
    }
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 40 where "编号" = ?)"), {paper}));
    QVERIFY(logIn(owner));

    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    // Each time the progress line names the next question, before it is sent.
    QString seen;
    QTimer link;
    link.setInterval(0);
    connect(&link, &QTimer::timeout, this, [&] {
        const QString position = up.frame()->text(QStringLiteral("LabXinXi8"));
        if (!position.startsWith(QStringLiteral("进度：")) || position == seen)
            return;
        seen = position;
        QThread::msleep(gapMs);
        if (position == QStringLiteral("进度： %1/40").arg(pauseAt))
            QThread::msleep(pauseMs);
    });
    QElapsedTimer took;
    took.start();
    link.start();
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    link.stop();
    QVERIFY(took.elapsed() > (gapMs > 0 ? 25000 : pauseMs));
    QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
    FrameXinXi *f = up.frame();
    QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 1"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 40"));
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 40"));
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 40);
    QCOMPARE(central(QStringLiteral(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 40);
}

// The last call of an upload gets no answer. The window says nothing before it has asked the server what it holds:
// with the server reachable again, that the paper and its questions are uploaded, with the counts. While the server
// cannot be reached (the apply reached it, or never did: a re-upload of an edited paper), that the outcome is not
// known, with no counter claiming either, and advice that holds whatever became of the upload: following it leaves
// the server with every question of this computer as it stands here, each once. A log-in that lapsed meanwhile is
// said as every call says it, and ends the remote log-in here.
void TestPaperTransfer::unansweredApplyIsAskedAfter_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("server reachable afterwards") << "reachable";
    QTest::newRow("server unreachable afterwards") << "unreachable";
    QTest::newRow("edited re-upload never reaching the server") << "edited";
    QTest::newRow("log-in lapsed before the question") << "lapsed";
}

void TestPaperTransfer::unansweredApplyIsAskedAfter()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, after);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString owner = user("U");
    const QString paper = ownSample(local, owner);
    QVERIFY(logIn(owner));
    FrmShiJuanUp up;
    QVERIFY(TestSupport::showActive(&up));
    FrameXinXi *f = up.frame();
    const QString edited = QStringLiteral("{\\rtf1 本机修改后的题目}");
    QString editedId;
    if (after == QLatin1String("edited")) {
        // On the server already; then one question edited and one deleted here.
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
        QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        editedId =
            local.value(QStringLiteral(R"(select min("发表号") from "总题库" where "试卷号" = ?)"), {paper}).toString();
        QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "问题" = ? where "发表号" = ?)"), {edited, editedId}));
        QVERIFY(local.exec(QStringLiteral(R"(delete from "总题库" where "发表号" = (select max("发表号") from "总题库"
where "试卷号" = ?))"),
                           {paper}));
        QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 29 where "编号" = ?)"), {paper}));
        QVERIFY(ExchangeKit::click(&up, "cmdRefresh"));
        boxes.answers = {QMessageBox::Yes, QMessageBox::Yes};
    }
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    callThrough(relay);
    if (after != QLatin1String("edited"))
        relay.cutAfter("ShangChuan_TiJiao", after == QLatin1String("unreachable"));
    // Once every question is sent, before the last call: the pooler's machine goes (edited), or the log-in ends.
    const QString allSent = after == QLatin1String("edited") ? QStringLiteral("新修改试题数为： 29")
                                                             : QStringLiteral("新上传试题数为： 30");
    bool struck = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (struck ||
            f->text(QString::fromLatin1(after == QLatin1String("edited") ? "LabXinXi4" : "LabXinXi3")) != allSent)
            return;
        struck = true;
        if (after == QLatin1String("edited"))
            relay.dropOnRequest(true);
        else if (after == QLatin1String("lapsed"))
            env.superExec(
                QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                {UserRec.密码});
    });
    watch.start();
    QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    watch.stop();
    QVERIFY(struck);
    QVERIFY(relay.cut() || after == QLatin1String("edited"));
    const QString text = boxes.lastText();
    auto countersUnknown = [&] {
        for (const char *label : {"LabXinXi1", "LabXinXi2", "LabXinXi3", "LabXinXi4", "LabXinXi5", "LabXinXi6"})
            QVERIFY2(f->text(QString::fromLatin1(label)).endsWith(QStringLiteral(" 未知")),
                     qPrintable(f->text(QString::fromLatin1(label))));
    };
    // The advice, whatever the server holds: upload again; no count is held up as a proof.
    auto adviceHolds = [&] {
        QVERIFY2(text.contains(QStringLiteral("重新上传此试卷集")) &&
                     text.contains(QStringLiteral("不会产生重复的试题")) &&
                     text.contains(QStringLiteral("含有本机此试卷集的全部试题，内容与本机相同")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("题数")), qPrintable(text));
    };
    if (after == QLatin1String("reachable")) {
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(text.contains(QStringLiteral("此试卷集和它的试题已经全部上传到服务器")), qPrintable(text));
        QCOMPARE(f->text(QStringLiteral("LabXinXi1")), QStringLiteral("成功新上传试卷数为： 1"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi3")), QStringLiteral("新上传试题数为： 30"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi4")), QStringLiteral("新修改试题数为： 0"));
        QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
    } else if (after == QLatin1String("lapsed")) {
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(text.startsWith(QStringLiteral("远程用户的登录已失效，请重新登录。")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("无法连接服务器")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("请重新登录远程用户后，重新上传此试卷集。")), qPrintable(text));
        adviceHolds();
        countersUnknown();
        QVERIFY(!YcDengLu);
        QVERIFY(UserRec.密码.isEmpty());
        return;
    } else {
        QCOMPARE(boxes.shown.size(), after == QLatin1String("edited") ? 3 : 1);
        QVERIFY2(text.contains(QStringLiteral("不能确定本次上传是否已被服务器接收")), qPrintable(text));
        adviceHolds();
        countersUnknown();
    }
    // What the server holds in the end: the apply went on without its client, or never came.
    QDeadlineTimer applied(20000);
    while (central(QStringLiteral(R"(SELECT count(*) FROM "上传批次" WHERE "上传人" = ?)"), {owner}).toInt() > 0 &&
           !applied.hasExpired() && after != QLatin1String("edited"))
        QTest::qWait(100);
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 30);
    if (after == QLatin1String("reachable"))
        return;
    // The advice followed: the paper uploaded again (it is on the server: both questions answered Yes).
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    boxes.clear();
    boxes.answers = {QMessageBox::Yes, QMessageBox::Yes};
    QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(f->text(QStringLiteral("LabXinXi2")), QStringLiteral("成功新修改试卷数为： 1"));
    const int here =
        local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt();
    QCOMPARE(f->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： %1").arg(here));
    // Every question of this computer is on the server, once, as it stands here; the server keeps the one deleted here.
    QCOMPARE(central(QStringLiteral(R"(SELECT count(*) FROM "总题库" WHERE "试卷号" = ?)"), {paper}).toInt(), 30);
    QCOMPARE(central(QStringLiteral(R"(SELECT "总题数" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 30);
    if (!editedId.isEmpty())
        QCOMPARE(central(QStringLiteral(R"(SELECT "问题" FROM "总题库" WHERE "发表号" = ?)"), {editedId}).toString(),
                 edited);
}

// A priced paper (5 U 币, the user holds 9) whose questions' call gets no answer after the server charged for it: the
// window says that the server holds the download and the charge, asked again where it can be; the retry costs what
// the server charges a re-download (1), and neither the window nor the server holds it against the price.
void TestPaperTransfer::pricedDownloadWhoseQuestionsGetNoAnswer_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("server reachable afterwards") << true;
    QTest::newRow("server unreachable afterwards") << false;
}

void TestPaperTransfer::pricedDownloadWhoseQuestionsGetNoAnswer()
{
    REQUIRE_CENTRAL(env);
    QFETCH(bool, reachable);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local(false);
    const QString owner = user("U"), buyer = user("L6");
    const QString paper =
        owner + QStringLiteral("N") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(
        env.superExec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "名称", "总题数", "信誉度", "虚拟金")
VALUES (?, ?, '收费试卷', 2, 9, 5))"),
                      {paper, owner}) &&
        ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号", "答案", "性质")
SELECT ? || g::text, ?, ?, 'B', '2' FROM generate_series(1, 2) AS g)"),
                          {paper, paper, owner}));
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "虚拟金" = 9 WHERE "用户号" = ?)"), {buyer}));
    auto balance = [&] {
        return central(QStringLiteral(R"(SELECT "虚拟金" FROM "用户表" WHERE "用户号" = ?)"), {buyer}).toDouble();
    };
    auto questionsHere = [&] {
        return local.value(QStringLiteral(R"(select count(*) from "总题库" where "试卷号" = ?)"), {paper}).toInt();
    };
    QVERIFY(logIn(buyer));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    callThrough(relay);
    relay.cutAfter("XiaZai_ShiTi", !reachable);
    FrmXiaZaiSJ w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(ExchangeKit::clickRow(w.grid(), paper));
    boxes.answers = {QMessageBox::Yes};
    QVERIFY(ExchangeKit::click(&w, "Com下载数据"));
    QVERIFY(relay.cut());
    QCOMPARE(boxes.shown.size(), 2);
    QVERIFY(boxes.shown[0].text.startsWith(QStringLiteral("下载该试卷将扣减你5个 U 币！")));
    const QString text = boxes.lastText();
    QVERIFY2(text.startsWith(QStringLiteral("程序运行错误，有可能是断线了或远程数据库没有启用，请仔细检查网络状态！")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("服务器已经记录了你对此试卷集的这次下载")), qPrintable(text));
    if (reachable)
        QVERIFY2(text.contains(QStringLiteral("你现在的虚拟金为：4 个 U 币；再次下载此试卷集将扣减你1个 U 币。")),
                 qPrintable(text));
    else
        QVERIFY2(text.contains(QStringLiteral("并已扣减了U币")) && text.contains(QStringLiteral("至多扣减你1个 U 币")),
                 qPrintable(text));
    QCOMPARE(balance(), 4.0);
    QCOMPARE(questionsHere(), 0);

    // The retry: 4 U 币 cover the charge of 1, though not the price.
    CnnSql1 = CnnSql2 = CnnSql = env.client();
    boxes.clear();
    boxes.answers = {QMessageBox::Yes};
    QVERIFY(ExchangeKit::click(&w, "Com下载数据"));
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("是否下载U币试卷？"));
    QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("下载该试卷将扣减你1个 U 币！")),
             qPrintable(boxes.lastText()));
    QCOMPARE(w.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 2"));
    QCOMPARE(questionsHere(), 2);
    QCOMPARE(balance(), 3.0);
}

// A command on a remote paper that reaches the server and is done there while its answer is lost (the pooler goes
// with it). With the server reachable, the window says what the server holds and lists the paper as it is now; while
// it cannot be reached, that the outcome is not known, with a check that the list will answer truly.
void TestPaperTransfer::administrationWithoutAnAnswer_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("told");  // what the window says after asking the server (reachable), or the check
    QTest::addColumn<QString>("level"); // the list's 信誉 afterwards ("" when the paper is gone)
    QTest::newRow("delete") << "cmdDelete" << true << "已成功删除远程数据库中的当前试卷集。"
                            << "";
    QTest::newRow("audit") << "Com审核试卷" << true << "已成功审核远程数据库中的当前试卷集。--- 2"
                           << "7";
    QTest::newRow("reverse audit") << "Com反向审核" << true << "已成功反向审核远程数据库中的当前试卷集。"
                                   << "4";
    QTest::newRow("credit") << "Com设置信誉度" << true << "已成功修改远程数据库中的试卷集。"
                            << "3";
    QTest::newRow("price") << "Com设置虚拟金" << true << "已成功修改远程数据库中的试卷集。"
                           << "9";
    QTest::newRow("delete, server gone") << "cmdDelete" << false << "列表中仍有此试卷集，说明没有删除"
                                         << "";
    QTest::newRow("audit, server gone") << "Com审核试卷" << false << "【信誉】不是 7，说明没有完成"
                                        << "7";
}

void TestPaperTransfer::administrationWithoutAnAnswer()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, command);
    QFETCH(bool, reachable);
    QFETCH(QString, told);
    QFETCH(QString, level);
    TestSupport::Doubles doubles;
    RealBoxes boxes;
    TestSupport::LocalFixture local(false);
    // The credit is stamped with the server's date, which the program reads when it starts.
    SqlNow = QDateTime(QDate(2026, 12, 13), QTime(7, 6, 5));
    const QString paper =
        user("U") + QStringLiteral("M") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    QVERIFY(env.superExec(
                QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "用户号", "总题数", "信誉度") VALUES (?, ?, 2, 5))"),
                {paper, user("U")}) &&
            ahead(paper));
    QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "信誉度", "性质")
SELECT ? || g::text, ?, 5, '1' FROM generate_series(1, 2) AS g)"),
                          {paper, paper}));
    QVERIFY(logIn(user("L9")));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    callThrough(relay);
    FrmXiaZaiSJ w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(ExchangeKit::clickRow(w.grid(), paper));
    // The value for credit and price, typed into the box.
    auto *number = w.findChild<QComboBox *>(QStringLiteral("Combo数字"));
    QTest::mouseDClick(number->lineEdit(), Qt::LeftButton);
    QTest::keyClick(number->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(number->lineEdit(), QStringLiteral("3"));
    QCOMPARE(number->currentText(), QStringLiteral("3"));
    QVERIFY(ExchangeKit::clickRow(w.grid(), paper));
    const char *marker = command == QStringLiteral("cmdDelete")       ? "ShanChu_ShiJuan"
                         : command == QStringLiteral("Com审核试卷")   ? "ShenHe_ShiJuan"
                         : command == QStringLiteral("Com反向审核")   ? "FanXiang_ShiJuan"
                         : command == QStringLiteral("Com设置信誉度") ? "SheZhi_XinYuDu"
                                                                      : "SheZhi_XuNiJin";
    relay.cutAfter(marker, !reachable);
    boxes.answers = {QMessageBox::Yes, QMessageBox::Yes};
    QVERIFY(ExchangeKit::click(&w, command.toUtf8().constData()));
    QVERIFY2(relay.cut(), qPrintable(boxes.texts().join(u'|')));
    const QString text = boxes.lastText();
    QVERIFY2(!text.contains(QStringLiteral("出现错误")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("时没有收到服务器的回答。")), qPrintable(text));
    // Done on the server, whatever the window was told (where the window could not ask, done a moment later).
    auto held = [&] {
        const QVariant v = central(QStringLiteral(R"(SELECT "信誉度" FROM "试卷库" WHERE "编号" = ?)"), {paper});
        return v.isNull() ? QString() : v.toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(held(), level, 10000);
    if (command == QStringLiteral("Com设置虚拟金"))
        QCOMPARE(central(QStringLiteral(R"(SELECT "虚拟金" FROM "试卷库" WHERE "编号" = ?)"), {paper}).toInt(), 3);
    int row = -1;
    for (int r = 0; r < w.grid()->rowCount(); ++r)
        if (w.grid()->text(r, 1) == paper)
            row = r;
    if (reachable) {
        QVERIFY2(text.endsWith(QStringLiteral("向服务器查询的结果是：") + told), qPrintable(text));
        // The list shows the paper as the server holds it.
        QCOMPARE(row < 0, level.isEmpty());
        if (row >= 0)
            QCOMPARE(w.grid()->text(row, 17), level);
    } else {
        QVERIFY2(text.contains(QStringLiteral("现在也无法连接服务器，所以不能确定此操作是否已经完成。")) &&
                     text.contains(told),
                 qPrintable(text));
    }
}

// With XELORIN_SCREENSHOT_DIR set (run under xvfb-run for real fonts and windows), the screen is saved: the upload
// window refusing a paper with a question written before logging in, with its message box; the administrator's
// re-upload of a priced paper deleted on the server, finished; an upload part-way, and the same upload refused
// because another user took the number of a question read already; an upload whose last call got no answer, after
// the window asked the server.
void TestPaperTransfer::screenshots()
{
    REQUIRE_CENTRAL(env);
    const QString dir = QString::fromLocal8Bit(qgetenv("XELORIN_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        QSKIP("XELORIN_SCREENSHOT_DIR not set");
    QDir().mkpath(dir);
    // As the program starts: its font and Qt's own Chinese texts.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    VdqMain::LoadQtTranslation(*qApp);
    auto screen = [&](const char *name) {
        QTest::qWait(100);
        return QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(QString::fromUtf8(name)));
    };
    TestSupport::Doubles doubles;
    MessageBoxPrompter boxes;
    Services::setPrompter(&boxes);
    {
        TestSupport::LocalFixture local;
        QVERIFY(local.ok());
        const QString owner = user("U");
        const QString paper = ownSample(local, owner);
        QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "用户号" = '单机用户', "发表号" = replace("发表号", ?, '单机用户')
where "发表号" = (select max("发表号") from "总题库" where "试卷号" = ?))"),
                           {owner, paper}));
        QVERIFY(logIn(owner));
        FrmShiJuanUp up;
        up.move(0, 0);
        QVERIFY(TestSupport::showActive(&up));
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
        bool saved = false;
        TestSupport::ModalWatch watch([&](QWidget *box) {
            box->move((1280 - box->width()) / 2, 260);
            saved = screen("upload-1-refused-builtin-question.png");
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
        QVERIFY(watch.seen() && saved);
    }
    {
        TestSupport::LocalFixture local;
        QVERIFY(local.ok());
        const QString paper = ownSample(local, user("U"));
        QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "信誉度" = 9, "虚拟金" = 5 where "编号" = ?)"), {paper}));
        QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "信誉度" = 9 where "试卷号" = ?)"), {paper}));
        QVERIFY(logIn(user("L9")));
        FrmShiJuanUp up;
        up.move(0, 0);
        QVERIFY(TestSupport::showActive(&up));
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
        QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
        QCOMPARE(up.frame()->text(QStringLiteral("LabXinXi8")), QStringLiteral("完成处理的总题数为： 30"));
        QVERIFY(screen("upload-2-administrator-reupload-finished.png"));
    }
    {
        // Part-way, the frame's counters and progress line; then another user takes the number of a question sent
        // already, and the upload is refused when it is applied, with the question and the reason.
        TestSupport::LocalFixture local;
        QVERIFY(local.ok());
        const QString owner = user("U"), other = user("O");
        const QString paper = ownSample(local, owner);
        const QString taken =
            local.value(QStringLiteral(R"(select "发表号" from "总题库" where "试卷号" = ? order by "排序", "发表号" limit 1
offset 4)"),
                        {paper})
                .toString();
        // The same paper the administrator fixed above: gone from the server again, so that its owner uploads it.
        QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper}));
        QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper}));
        QVERIFY(logIn(owner));
        FrmShiJuanUp up;
        up.move(0, 0);
        QVERIFY(TestSupport::showActive(&up));
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
        bool shot = false;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (shot || up.frame()->text(QStringLiteral("LabXinXi8")) != QStringLiteral("进度： 20/30"))
                return;
            shot = true;
            QVERIFY(screen("upload-3-part-way.png"));
            QVERIFY(env.superExec(QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "试卷号", "用户号") VALUES (?, ?, ?))"),
                                  {taken, other + QStringLiteral("202612140902"), other}));
        });
        bool saved = false;
        TestSupport::ModalWatch refused([&](QWidget *box) {
            box->move((1280 - box->width()) / 2, 260);
            saved = screen("upload-4-refused-when-applied.png");
            QTest::keyClick(box, Qt::Key_Return);
        });
        watch.start();
        QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
        watch.stop();
        QVERIFY(shot && refused.seen() && saved);
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {taken});
    }
    {
        // The last call got no answer, the server is reachable again: what the server said it holds.
        TestSupport::LocalFixture local;
        QVERIFY(local.ok());
        const QString owner = user("U");
        const QString paper = ownSample(local, owner);
        QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper}));
        QVERIFY(env.superExec(QStringLiteral(R"(DELETE FROM "试卷库" WHERE "编号" = ?)"), {paper}));
        QVERIFY(logIn(owner));
        SilentRelay relay(env.get("PORT").toInt());
        callThrough(relay);
        relay.cutAfter("ShangChuan_TiJiao", false);
        FrmShiJuanUp up;
        up.move(0, 0);
        QVERIFY(TestSupport::showActive(&up));
        QVERIFY(ExchangeKit::clickRow(up.grid(), paper));
        bool saved = false;
        TestSupport::ModalWatch told([&](QWidget *box) {
            box->move((1280 - box->width()) / 2, 660); // below the counters
            saved = screen("upload-5-no-answer-server-asked.png");
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(ExchangeKit::click(&up, "Com上传数据"));
        QVERIFY(relay.cut() && told.seen() && saved);
    }
    Services::setPrompter(nullptr);
}

QTEST_MAIN(TestPaperTransfer)
#include "tst_papertransfer.moc"
