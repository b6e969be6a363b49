// The local side of the paper exchange, without a central server: what the transfer engine reads and writes
// locally before and after the server, the upload window's checks, and the download's one-unit local write.
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/VdqMain.h"
#include "exchange/FrameXinXi.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/PaperDownload.h"
#include "exchange/VdqMyShangXia.h"
#include "widgets/parts/DataGrid.h"

#include <QPushButton>
#include <QSqlField>
#include <QTest>

using namespace VdqMain;

namespace {
// Sample paper the local fixture ships with; it belongs to the built-in user, and its first
// question is 单机用户20261201J001, which later tests take over or upload.
const QString Sample = QStringLiteral("单机用户202612010900");
// Connection string to port 1 on the loopback address. Tests that set CnnSql to it run the
// transfer code against a server that does not answer, so only the local side is exercised.
const QString DeadServer = QStringLiteral("Server=127.0.0.1,1;Database=QrxTiKu100;Uid=qrx;Pwd=x;");

// Builds a QSqlRecord from name/value pairs, giving each field the meta type of its value. Fields
// come out in list order, and each is typed as the value it holds.
QSqlRecord record(const QList<std::pair<QString, QVariant>> &fields)
{
    QSqlRecord r;
    for (const auto &[name, value] : fields) {
        r.append(QSqlField(name, value.metaType()));
        r.setValue(name, value);
    }
    return r;
}

// Paper row with every text column "x" except 编号, and every count column set to `total`. The fixed
// 修改否, 虚拟金 and 审核日期 values are what downloadLandsWholeOrNotAtAll reads back after the write.
QSqlRecord paperRow(const QString &id, int total)
{
    QList<std::pair<QString, QVariant>> f;
    for (const char *c : {"编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质", "难度", "位关联", "备注"})
        f.append({QString::fromUtf8(c), QString::fromUtf8(c) == QStringLiteral("编号") ? id : QStringLiteral("x")});
    for (const char *c :
         {"总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数", "解答题数", "未审题数", "图片题数"})
        f.append({QString::fromUtf8(c), total});
    f.append({QStringLiteral("修改否"), true});
    f.append({QStringLiteral("信誉度"), 7});
    f.append({QStringLiteral("虚拟金"), 3});
    f.append({QStringLiteral("审核员"), QStringLiteral("Hwo")});
    f.append({QStringLiteral("审核日期"), QDateTime(QDate(2026, 12, 10), QTime(8, 0))});
    return record(f);
}

// Question row over VdqMyShangXia::QuestionColumns(). Every column gets a default by name, so the
// row matches whatever column list the exchange code uses.
QSqlRecord questionRow(const QString &paper, const QString &id, const QString &type1, const QString &type2)
{
    QList<std::pair<QString, QVariant>> f;
    for (const QString &c : VdqMyShangXia::QuestionColumns()) {
        // Default "t" also fills 用户号, so every built question has author "t". This is why the
        // take-over case sets the local author to 't' first.
        QVariant v = QStringLiteral("t");
        if (c == QStringLiteral("发表号"))
            v = id;
        else if (c == QStringLiteral("试卷号"))
            v = paper;
        else if (c == QStringLiteral("图片"))
            v = type1;
        else if (c == QStringLiteral("图片2"))
            v = type2;
        else if (c == QStringLiteral("位图") || c == QStringLiteral("位图2"))
            v = QByteArray("\x89PNG\0bytes", 10);
        else if (c.endsWith(QStringLiteral("数")) || c == QStringLiteral("信誉度") || c == QStringLiteral("排序") ||
                 c == QStringLiteral("表情号") || c == QStringLiteral("虚拟金") || c == QStringLiteral("评价分"))
            v = 9;
        else if (c.endsWith(QStringLiteral("日期")))
            v = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        // Columns ending in 数 (answer counts, 上传数) get 9. The download test then shows which
        // counters the local write clears and which it keeps.
        f.append({c, v});
    }
    return record(f);
}
} // namespace

class TestTransferLocal : public QObject {
    Q_OBJECT
private slots:
    void progressStep_data();
    void progressStep();
    void paperUploadLocalSide();
    void questionUploadLocalSide();
    void uploadWindowChecks();
    void uploadListFollowsTheRights();
    void downloadLandsWholeOrNotAtAll();
    void downloadKeepsLocalQuestionsOfOtherAuthors();
};

// Each row fits 3800 divided by the question count, rounded half to even, with zero questions
// giving 0. For example, 16 gives 237.5 → 238, 304 gives 12.5 → 12, and 7600 gives 0.5 → 0.
void TestTransferLocal::progressStep_data()
{
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("step");
    QTest::newRow("1") << 1 << 3800;
    QTest::newRow("16 half to even") << 16 << 238;
    QTest::newRow("21") << 21 << 181;
    QTest::newRow("100") << 100 << 38;
    QTest::newRow("120") << 120 << 32;
    QTest::newRow("304") << 304 << 12;
    QTest::newRow("2534") << 2534 << 1;
    QTest::newRow("7600 rounds to 0") << 7600 << 0;
    QTest::newRow("none") << 0 << 0;
}

void TestTransferLocal::progressStep()
{
    QFETCH(int, questions);
    QFETCH(int, step);
    QCOMPARE(FrameXinXi::progressStep(questions), step);
}

// Checks the transfer engine's local checks and bookkeeping for a paper upload. Every call returns
// -2 here, but only a row whose values can all be sent has its local 上传数 raised.
void TestTransferLocal::paperUploadLocalSide()
{
    TestSupport::LocalFixture local;
    QVERIFY2(local.ok(), qPrintable(local.error));
    CnnSql = DeadServer;
    VdqMyShangXia::Upload upload;
    // Reads the sample's 上传数, the count that shows whether the local side got past its checks.
    auto uploads = [&] {
        return local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {Sample}).toInt();
    };
    // No local row: nothing is written and the server is not contacted.
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(QStringLiteral("NoSuchPaper"), upload), -2);
    // A value that cannot be sent: the local row stays as it was.
    QVERIFY(
        local.exec(QStringLiteral(R"(update "试卷库" set "上传数" = 4, "备注" = null where "编号" = ?)"), {Sample}));
    // A null 备注 is refused before any send, so 上传数 stays at the 4 just written.
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(Sample, upload), -2);
    QCOMPARE(uploads(), 4);
    QVERIFY(
        local.exec(QStringLiteral(R"(update "试卷库" set "备注" = '', "虚拟金" = 256 where "编号" = ?)"), {Sample}));
    // 虚拟金 of 256 is refused locally in the same way, while 255 below passes.
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(Sample, upload), -2);
    QCOMPARE(uploads(), 4);
    // The server does not answer: the count is raised all the same (an empty 备注 is a value).
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "虚拟金" = 255 where "编号" = ?)"), {Sample}));
    // All values sendable: 上传数 goes from 4 to 5 even though the dead server makes the call fail.
    QCOMPARE(VdqMyShangXia::ShangChuanShiJuan(Sample, upload), -2);
    QCOMPARE(uploads(), 5);
}

void TestTransferLocal::questionUploadLocalSide()
{
    // A question upload clears the caller's picture count on every path, whether the question is
    // missing (-1) or the server is unreachable (-2).
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    CnnSql = DeadServer;
    int pictures = 7;
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(QStringLiteral("NoSuchQuestion"), pictures, VdqMyShangXia::Upload()), -1);
    QCOMPARE(pictures, 0);
    pictures = 7;
    QCOMPARE(VdqMyShangXia::ShangChuanShiTi(QStringLiteral("单机用户20261201J001"), pictures, VdqMyShangXia::Upload()),
             -2);
    QCOMPARE(pictures, 0);
}

// Walks the upload window's refusals in the order it checks them: the built-in user, then the
// question count, then the network.
void TestTransferLocal::uploadWindowChecks()
{
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    CnnSql = DeadServer;
    // The built-in user is refused first, and the button stays disabled.
    {
        FrmShiJuanUp up;
        auto *b = up.findChild<QPushButton *>(QStringLiteral("Com上传数据"));
        QVERIFY(b->isEnabled());
        up.Com上传数据_Click();
        QCOMPARE(doubles.prompter.lastText(),
                 QStringLiteral("【单机用户】不能进行上传操作，请更换其他用户身份登录后，再执行此操作！"));
        QVERIFY(!b->isEnabled());
    }
    // A paper of exactly 20 questions is refused; 21 passes on to the network test.
    UserRec.用户号 = QStringLiteral("单机用户x");
    UserRec.信誉度 = 8;
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 20 where "编号" = ?)"), {Sample}));
    {
        FrmShiJuanUp up;
        QCOMPARE(up.grid()->rowCount(), 1);
        doubles.prompter.clear();
        up.Com上传数据_Click();
        QCOMPARE(doubles.prompter.shown.size(), 1);
        QCOMPARE(doubles.prompter.shown[0].title, QStringLiteral("取消上传操作"));
        QCOMPARE(doubles.prompter.lastText(),
                 QStringLiteral("请注意，试题数超过20时，才能上传此试卷集！--请录入多道试题后再来！"));
    }
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "总题数" = 21 where "编号" = ?)"), {Sample}));
    // The probe reports offline, so the window disables its button when it loads, and a click only
    // tells the user the network is missing.
    doubles.probe.online = false;
    {
        FrmShiJuanUp up;
        auto *b = up.findChild<QPushButton *>(QStringLiteral("Com上传数据"));
        QVERIFY(!b->isEnabled()); // offline when the window loaded
        doubles.prompter.clear();
        up.Com上传数据_Click();
        QCOMPARE(doubles.prompter.lastText(), QStringLiteral("当前【无网络连接】，请检查后再执行此操作！"));
        QVERIFY(up.frame()->isHidden());
    }
    // None of the three refusals reached the transfer engine, so the sample's 上传数 is still the
    // fixture's 0.
    QCOMPARE(local.value(QStringLiteral(R"(select "上传数" from "试卷库" where "编号" = ?)"), {Sample}).toInt(), 0);
}

// The window's list follows the user's level: a level-7 user sees only his own papers, while the
// users below see the sample.
void TestTransferLocal::uploadListFollowsTheRights()
{
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    CnnSql = DeadServer;
    UserRec.用户号 = QStringLiteral("Abc");
    UserRec.信誉度 = 7;
    FrmShiJuanUp own;
    // setRows injects the other user's paper directly, so the click reaches the owner check that
    // runs at upload time.
    QCOMPARE(own.grid()->rowCount(), 0); // the sample belongs to 单机用户
    // Another user's paper is refused by the owner test even if it were selected.
    own.grid()->setRows(
        {{0, Sample, QStringLiteral("x"), QStringLiteral("单机用户"), {}, {}, {}, {}, 0, 0, 0, 0, 0, 0, 30, 0, 1}});
    own.Com上传数据_Click();
    QCOMPARE(doubles.prompter.lastText(), QStringLiteral("请注意，按权限只能上传自己的试卷，【不能上传他人的试卷】！"));
    for (auto [number, level] : {std::pair{"Hwo", 1}, {"Ulf", 1}, {"Abc", 8}}) {
        UserRec.用户号 = QString::fromLatin1(number);
        UserRec.信誉度 = level;
        FrmShiJuanUp all;
        QCOMPARE(all.grid()->rowCount(), 1);
        QCOMPARE(all.grid()->text(0, 1), Sample);
        // Column 14 shows the paper's total of 30 questions.
        QCOMPARE(all.grid()->text(0, 14), QStringLiteral("30"));
    }
}

// Writes one paper and its questions as one unit through PaperDownload::WriteLocal, checks the
// counts it reports, then writes the same paper again.
void TestTransferLocal::downloadLandsWholeOrNotAtAll()
{
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QString paper = QStringLiteral("Abc202612100800");
    QVector<QSqlRecord> questions;
    // Question 2 carries a jpg and a gif; the others have " " or no second type, which the picture
    // counts below treat as no picture.
    for (int i = 1; i <= 5; ++i)
        questions << questionRow(paper, paper + QString::number(i),
                                 i == 2 ? QStringLiteral("jpg") : QStringLiteral(" "),
                                 i == 2 ? QStringLiteral("gif") : QString());
    // The sample's first question already exists locally under another paper, by the same author: it is taken over.
    QVERIFY(local.exec(QStringLiteral(R"(update "总题库" set "用户号" = 't' where "发表号" = '单机用户20261201J001')")));
    // Already local under the sample paper with author 't', the same author questionRow gives, so
    // the download changes it instead of keeping it.
    questions << questionRow(paper, QStringLiteral("单机用户20261201J001"), QString(), QStringLiteral("png"));

    // A picture type outside the fixed list at the fourth question: nothing of the paper lands.
    QVector<QSqlRecord> bad = questions;
    // The bad type sits at index 3, so three new questions are counted before the refusal. The
    // assertions below show none of them, nor the paper row, stays.
    bad[3] = questionRow(paper, paper + QStringLiteral("4"), QStringLiteral("exe"), QString());
    PaperDownload::Counts counts;
    QString error;
    QVERIFY(!PaperDownload::WriteLocal(paperRow(paper, 6), bad, counts, {}, &error));
    QCOMPARE(counts.newQuestions, 3);
    auto count = [&](const char *sql) { return local.value(QString::fromUtf8(sql), {paper}).toInt(); };
    QCOMPARE(count(R"(select count(*) from "试卷库" where "编号" = ?)"), 0);
    QCOMPARE(count(R"(select count(*) from "总题库" where "试卷号" = ?)"), 0);

    // The progress callback receives each question's position, so its last value should equal the
    // six questions written.
    int calls = 0;
    counts = PaperDownload::Counts();
    QVERIFY2(PaperDownload::WriteLocal(
                 paperRow(paper, 6), questions, counts,
                 [&](int position, const PaperDownload::Counts &) { calls = position; }, &error),
             qPrintable(error));
    QCOMPARE(calls, 6);
    QVERIFY(!counts.paperExisted);
    QCOMPARE(counts.newQuestions, 5);
    QCOMPARE(counts.changedQuestions, 1);
    // Two questions carry pictures: number 2 with jpg and gif, and the taken-over one with png,
    // for three pictures in all.
    QCOMPARE(counts.pictureQuestions, 2);
    QCOMPARE(counts.pictures, 3);
    QCOMPARE(count(R"(select count(*) from "总题库" where "试卷号" = ?)"), 6);
    QCOMPARE(local
                 .value(QStringLiteral(R"(select "排序" || '/' || "修改否" || '/' || "虚拟金" || '/' || "审核日期"
from "试卷库" where "编号" = ?)"),
                        {paper})
                 .toString(),
             QStringLiteral("0/1/3/2026-12-10 08:00:00"));
    // The answer counters the rows brought as 9 are cleared, while 上传数 below keeps its downloaded
    // 9.
    QCOMPARE(count(R"(select sum("答题数" + "答对数" + "随机数") from "总题库" where "试卷号" = ?)"), 0);
    QCOMPARE(count(R"(select min("上传数") from "总题库" where "试卷号" = ?)"), 9);
    QCOMPARE(
        local.value(QStringLiteral(R"(select "位图" from "总题库" where "发表号" = ?)"), {paper + QStringLiteral("2")})
            .toByteArray(),
        QByteArray("\x89PNG\0bytes", 10));

    // Again: the paper row is updated and keeps its 排序.
    QVERIFY(local.exec(QStringLiteral(R"(update "试卷库" set "排序" = 12 where "编号" = ?)"), {paper}));
    // The second write finds the paper row and updates it. All six questions now count as changed,
    // and the local 排序 of 12 survives.
    counts = PaperDownload::Counts();
    QVERIFY(PaperDownload::WriteLocal(paperRow(paper, 6), questions, counts, {}, &error));
    QVERIFY(counts.paperExisted);
    QCOMPARE(counts.changedQuestions, 6);
    QCOMPARE(count(R"(select "排序" from "试卷库" where "编号" = ?)"), 12);
}

// A crafted paper names local questions of other authors: they stay as they are and the downloaded ones are left
// out; a question of the built-in user (every installation has one of its own) is replaced only by the same paper's
// copy of it.
void TestTransferLocal::downloadKeepsLocalQuestionsOfOtherAuthors()
{
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    // Runs a crafted download whose paper lists another author's local question and the built-in
    // user's question from a different paper.
    const QString paper = QStringLiteral("Abc202612100900");
    // Lowest 发表号 of the built-in user's questions, with its paper, taken from the fixture instead
    // of named.
    const QString builtIn = local.value(QStringLiteral(R"(select min("发表号") from "总题库" where "用户号" = '单机用户')"))
                                .toString();
    const QString builtInPaper =
        local.value(QStringLiteral(R"(select "试卷号" from "总题库" where "发表号" = ?)"), {builtIn}).toString();
    QVERIFY(!builtIn.isEmpty() && !builtInPaper.isEmpty());
    QVERIFY(local.exec(QStringLiteral(R"(insert into "总题库" ("发表号", "用户号", "试卷号", "问TXT")
values ('Carol20261201J001', 'Carol', 'Carol202612010800', 'mine'))")));
    // Carol's local question differs in author ("t" against Carol), and the built-in question
    // comes under a foreign paper. Both are kept, and only the third is new.
    QVector<QSqlRecord> questions{questionRow(paper, QStringLiteral("Carol20261201J001"), QString(), QString()),
                                  questionRow(paper, builtIn, QString(), QString()),
                                  questionRow(paper, paper + QStringLiteral("1"), QString(), QString())};
    // Marks the row as the built-in user's own, so the paper check, not the author check, decides.
    questions[1].setValue(QStringLiteral("用户号"), QStringLiteral("单机用户"));
    PaperDownload::Counts counts;
    QString error;
    QVERIFY2(PaperDownload::WriteLocal(paperRow(paper, 3), questions, counts, {}, &error), qPrintable(error));
    QCOMPARE(counts.keptQuestions, 2);
    QCOMPARE(counts.newQuestions, 1);
    QCOMPARE(counts.changedQuestions, 0);
    auto value = [&](const char *sql, const QString &id) { return local.value(QString::fromUtf8(sql), {id}).toString(); };
    QCOMPARE(value(R"(select "用户号" || '/' || "试卷号" || '/' || "问TXT" from "总题库" where "发表号" = ?)",
                   QStringLiteral("Carol20261201J001")),
             QStringLiteral("Carol/Carol202612010800/mine"));
    QCOMPARE(value(R"(select "试卷号" from "总题库" where "发表号" = ?)", builtIn), builtInPaper);

    // The built-in user's question downloaded with its own paper is replaced.
    questions = {questionRow(builtInPaper, builtIn, QString(), QString())};
    // The same question now arrives with its own paper, so it is replaced, and its 问TXT becomes
    // questionRow's "t".
    questions[0].setValue(QStringLiteral("用户号"), QStringLiteral("单机用户"));
    counts = PaperDownload::Counts();
    QVERIFY2(PaperDownload::WriteLocal(paperRow(builtInPaper, 1), questions, counts, {}, &error), qPrintable(error));
    QCOMPARE(counts.changedQuestions, 1);
    QCOMPARE(counts.keptQuestions, 0);
    QCOMPARE(value(R"(select "问TXT" from "总题库" where "发表号" = ?)", builtIn), QStringLiteral("t"));
}

QTEST_MAIN(TestTransferLocal)
#include "tst_transferlocal.moc"
