// The small record procedures of the local database, the version record and the list look-ups.
#include "TestSupport.h"
#include "core/VdqBanBen.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "core/db/LocalDb.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <ctime>

using namespace VdqMain;

namespace {
// Ids of a paper and a question that the tests expect to find in the fixture's database;
// paperRecord and answerStatistics fail if either row is absent.
const QString PaperId = QStringLiteral("单机用户202612010900");
const QString QuestionId = QStringLiteral("单机用户20261201J001");
}  // namespace

// QTest runs init before every test function, so each one gets a new LocalFixture; later functions
// still expect the paper rows that paperList deletes, so they rely on each fixture starting from
// the same data. Several tests preset a field of a VdqMain global, such as PaperRec.编号, before a
// call, so a stale value shows whether the call rewrote it.
class TestLocalRecords : public QObject {
    Q_OBJECT
private slots:
    void init();
    void paperRecord();
    void paperRecordDefaults_data();
    void paperRecordDefaults();
    void paperOwnerAndReviewDate();
    void paperList();
    void countQuery();
    void answerStatistics();
    void userWrites();
    void versionRecord();
    void unconvertibleValuesFail_data();
    void unconvertibleValuesFail();
    void listLookups();
    void storedDatesReadAsTheParserReadsThem();

private:
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

// When ok() is false, QVERIFY2 ends the current test function and reports the fixture's own error
// text.
void TestLocalRecords::init()
{
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
}

void TestLocalRecords::paperRecord()
{
    // The id is padded with blanks on both sides and still loads, and 编号 comes back unpadded; a
    // leading tab, by contrast, makes the load fail in paperRecordDefaults.
    QVERIFY(VdqLocal::LoadPaperRec(QStringLiteral("  ") + PaperId + QStringLiteral(" ")));
    QCOMPARE(PaperRec.编号, PaperId);
    QVERIFY(!PaperRec.名称.isEmpty());
    // 总题数 must equal a live count of the 总题库 rows carrying this 试卷号, so the record's figure is
    // checked against the questions actually stored.
    QCOMPARE(PaperRec.总题数, fx->value(QStringLiteral("select count(*) from \"总题库\" where \"试卷号\" = ?"), {PaperId}).toInt());
    QCOMPARE(PaperRec.审核日期, QDate(2010, 1, 1));
}

void TestLocalRecords::paperRecordDefaults_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty") << QString();
    QTest::newRow("blank") << QStringLiteral("   ");
    QTest::newRow("control char") << QStringLiteral("\t") + PaperId;
    QTest::newRow("unknown") << QStringLiteral("nope");
}

// 编号 is set to "stale" first, so the test shows that a failed load resets the record instead of
// keeping the old value: the id ends empty, both dates are 2010-01-01 and 修改否 is false.
void TestLocalRecords::paperRecordDefaults()
{
    QFETCH(QString, id);
    PaperRec.编号 = QStringLiteral("stale");
    QVERIFY(!VdqLocal::LoadPaperRec(id));
    QVERIFY(PaperRec.编号.isEmpty());
    QCOMPARE(PaperRec.新建日期, QDate(2010, 1, 1));
    QCOMPARE(PaperRec.审核日期, QDate(2010, 1, 1));
    QVERIFY(!PaperRec.修改否);
}

// GetPaperReviewDate answers 2000-01-01 both for a NULL 审核日期 and for an unknown paper, a different
// fallback from the 2010-01-01 that LoadPaperRec leaves in PaperRec.
void TestLocalRecords::paperOwnerAndReviewDate()
{
    QCOMPARE(VdqLocal::GetPaperOwner(PaperId), QStringLiteral("单机用户"));
    QVERIFY(VdqLocal::GetPaperOwner(QStringLiteral("nope")).isEmpty());
    // There is no where clause, so every paper row loses its review date.
    QVERIFY(fx->exec(QStringLiteral("update \"试卷库\" set \"审核日期\" = NULL")));
    QCOMPARE(VdqLocal::GetPaperReviewDate(PaperId), QDate(2000, 1, 1));
    QCOMPARE(VdqLocal::GetPaperReviewDate(QStringLiteral("nope")), QDate(2000, 1, 1));
    QVERIFY(fx->exec(QStringLiteral("update \"试卷库\" set \"审核日期\" = '2025-03-04'")));
    QCOMPARE(VdqLocal::GetPaperReviewDate(PaperId), QDate(2025, 3, 4));
}

// Entry 0 of ShiJuanID and ShiJuanName is a placeholder with an empty id that stays even when the
// table is empty, and the return of LoadPaperList counts only the entries after it: 3 entries give
// 2, and 1 entry gives 0.
void TestLocalRecords::paperList()
{
    // Adds a row whose id is a single blank and whose name is empty, next to the fixture's paper.
    QVERIFY(fx->exec(QStringLiteral("insert into \"试卷库\" (\"编号\", \"名称\") values (' ', '')")));
    QCOMPARE(VdqLocal::LoadPaperList(), 2);
    QCOMPARE(ShiJuanID.size(), 3);
    QVERIFY(ShiJuanID[0].isEmpty());
    QCOMPARE(ShiJuanName[0], QStringLiteral("　 　 　 　 　 　 "));
    QVERIFY(ShiJuanID.contains(PaperId));
    QVERIFY(ShiJuanID.contains(QStringLiteral("------")));
    QCOMPARE(ShiJuanName.count(QStringLiteral("------")), 1);

    QVERIFY(fx->exec(QStringLiteral("delete from \"试卷库\"")));
    QCOMPARE(VdqLocal::LoadPaperList(), 0);
    QCOMPARE(ShiJuanID.size(), 1);
}

// CountQuery takes a statement with its bound values and returns how many rows it yields; -1 marks
// a statement that cannot run, which keeps it apart from 0, a valid empty result.
void TestLocalRecords::countQuery()
{
    const int all = fx->value(QStringLiteral("select count(*) from \"总题库\"")).toInt();
    QCOMPARE(VdqLocal::CountQuery({QStringLiteral("select \"发表号\" from \"总题库\""), {}}), all);
    QCOMPARE(VdqLocal::CountQuery({QStringLiteral("select \"发表号\" from \"总题库\" where \"性质\" = ?"),
                                   {QStringLiteral("nope")}}),
             0);
    // A value that looks like SQL stays a value.
    QCOMPARE(VdqLocal::CountQuery({QStringLiteral("select \"发表号\" from \"总题库\" where \"试卷号\" = ?"),
                                   {QStringLiteral("x' or '1'='1")}}),
             0);
    // Broken syntax and an unknown table both give -1.
    QCOMPARE(VdqLocal::CountQuery({QStringLiteral("select nonsense from"), {}}), -1);
    QCOMPARE(VdqLocal::CountQuery({QStringLiteral("select 1 from \"没有此表\""), {}}), -1);
}

void TestLocalRecords::answerStatistics()
{
    // Reads the two counters of one question; a NULL column comes back as a null QVariant, which
    // the NULL check further down depends on.
    auto counts = [&](const QString &id) {
        return QPair<QVariant, QVariant>(
            fx->value(QStringLiteral("select \"答题数\" from \"总题库\" where \"发表号\" = ?"), {id}),
            fx->value(QStringLiteral("select \"答对数\" from \"总题库\" where \"发表号\" = ?"), {id}));
    };
    // From the fixture's counters, one right answer and one wrong answer are expected to give 答题数
    // 2 and 答对数 1: each call adds to 答题数, and only a right answer adds to 答对数.
    QVERIFY(VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库"), QuestionId, true));
    QVERIFY(VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库"), QuestionId, false));
    QCOMPARE(counts(QuestionId).first.toInt(), 2);
    QCOMPARE(counts(QuestionId).second.toInt(), 1);
    // An unknown question returns false, and so does a table name that carries extra statement
    // text.
    QVERIFY(!VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库"), QStringLiteral("nope"), true));
    QVERIFY(!VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库; drop table x"), QuestionId, true));

    QVERIFY(fx->exec(QStringLiteral("update \"总题库\" set \"答题数\" = NULL where \"发表号\" = ?"), {QuestionId}));
    // The call still returns true even though the NULL counter is not increased.
    QVERIFY(VdqLocal::RecordAnswer(MdbFile, QStringLiteral("总题库"), QuestionId, true));
    QVERIFY(counts(QuestionId).first.isNull());  // an empty count stays empty

    // ResetAnswerStats sets both counters to 0 in every row, NULL ones included, as the is null
    // clause checks; on an empty table it returns false.
    QVERIFY(VdqLocal::ResetAnswerStats(QStringLiteral("总题库")));
    QCOMPARE(fx->value(QStringLiteral("select count(*) from \"总题库\" where \"答题数\" <> 0 or \"答对数\" <> 0 "
                                      "or \"答题数\" is null"))
                 .toInt(),
             0);
    QVERIFY(fx->exec(QStringLiteral("delete from \"总题库\"")));
    QVERIFY(!VdqLocal::ResetAnswerStats(QStringLiteral("总题库")));

    // RecordExists looks the value up in the named table and column; the paper row is still
    // present because only 总题库 was emptied.
    QVERIFY(VdqLocal::RecordExists(QStringLiteral("试卷库"), QStringLiteral("编号"), PaperId));
    QVERIFY(!VdqLocal::RecordExists(QStringLiteral("试卷库"), QStringLiteral("编号"), QStringLiteral("nope")));
}

// SetUserPassword and SaveUserDefaultPaper return false for an unknown user; the password reads
// back as exactly the text that was passed.
void TestLocalRecords::userWrites()
{
    QVERIFY(VdqLocal::SetUserPassword(QStringLiteral("单机用户"), QStringLiteral("abc")));
    QCOMPARE(fx->value(QStringLiteral("select \"密码\" from \"用户表\"")).toString(), QStringLiteral("abc"));
    QVERIFY(!VdqLocal::SetUserPassword(QStringLiteral("nobody"), QStringLiteral("abc")));
    QVERIFY(!VdqLocal::SaveUserDefaultPaper(MdbFile, QStringLiteral("nobody"), PaperId));
    QVERIFY(VdqLocal::SaveUserDefaultPaper(MdbFile, QStringLiteral("单机用户"), QStringLiteral("P2")));
    QCOMPARE(fx->value(QStringLiteral("select \"试卷号\" from \"用户表\"")).toString(), QStringLiteral("P2"));
    // SaveUsedMinutes takes no user argument and writes for UserRec.用户号, so that field must be set
    // first.
    UserRec.用户号 = QStringLiteral("单机用户");
    QVERIFY(VdqLocal::SaveUsedMinutes(17));
    QCOMPARE(fx->value(QStringLiteral("select \"已用分钟\" from \"用户表\"")).toInt(), 17);
}

void TestLocalRecords::versionRecord()
{
    // ReadBanBen loads the version row into BanBenRec; each later read picks up what the Save
    // calls wrote.
    QVERIFY(VdqBanBen::ReadBanBen());
    QCOMPARE(BanBenRec.初用人, QStringLiteral("单机用户"));
    QVERIFY(VdqBanBen::SaveSoftXianShi(QStringLiteral("新标题")));
    QVERIFY(VdqBanBen::SaveZhuanYongFwq(QStringLiteral("10.1.2.3")));
    // With 新版号 NULL and 初用人 empty, the next read gives 新版号 1.0 and still leaves 单机用户 in 初用人.
    QVERIFY(fx->exec(QStringLiteral("update \"版本表\" set \"新版号\" = NULL, \"初用人\" = ''")));
    QVERIFY(VdqBanBen::ReadBanBen());
    QCOMPARE(BanBenRec.软件显示, QStringLiteral("新标题"));
    // The text passed to SaveZhuanYongFwq is read back from 原版说明.
    QCOMPARE(BanBenRec.原版说明, QStringLiteral("10.1.2.3"));
    QCOMPARE(BanBenRec.新版号, 1.0f);
    QCOMPARE(BanBenRec.初用人, QStringLiteral("单机用户"));

    // ClearBanBenBenJi empties 初用人 both in BanBenRec and in the table.
    QVERIFY(VdqBanBen::ClearBanBenBenJi());
    QVERIFY(BanBenRec.初用人.isEmpty());
    QVERIFY(fx->value(QStringLiteral("select \"初用人\" from \"版本表\"")).toString().isEmpty());

    BanBenRec.备注 = QStringLiteral("备注二");
    BanBenRec.新版号 = 2.5f;
    // WriteBanBen stores the in-memory fields; 2.5 compares exactly after the round trip because a
    // float can hold it exactly.
    QVERIFY(VdqBanBen::WriteBanBen());
    QCOMPARE(fx->value(QStringLiteral("select \"备注\" from \"版本表\"")).toString(), QStringLiteral("备注二"));
    QCOMPARE(fx->value(QStringLiteral("select \"新版号\" from \"版本表\"")).toDouble(), 2.5);

    // With no version row, SaveSoftXianShi fails and leaves BanBenRec.软件显示 at its earlier value,
    // AddBenJiJiShu returns 0, and ReadBanBen fails.
    QVERIFY(fx->exec(QStringLiteral("delete from \"版本表\"")));
    QVERIFY(!VdqBanBen::SaveSoftXianShi(QStringLiteral("再改")));
    QCOMPARE(BanBenRec.软件显示, QStringLiteral("新标题"));
    QCOMPARE(VdqBanBen::AddBenJiJiShu(), 0);
    QVERIFY(!VdqBanBen::ReadBanBen());
}

void TestLocalRecords::unconvertibleValuesFail_data()
{
    // Each row names a table, a column and a value that the field cannot take: text in date or
    // number columns, 2026-13-45 as an impossible date, 300 for 信誉度, and 1e300, which is beyond
    // the largest float of about 3.4e38.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("paper review date") << "试卷库" << "审核日期" << QVariant(QStringLiteral("最近"));
    QTest::newRow("paper level 300") << "试卷库" << "信誉度" << QVariant(300);
    QTest::newRow("paper count not a number") << "试卷库" << "总题数" << QVariant(QStringLiteral("很多"));
    QTest::newRow("version date") << "版本表" << "新版日期" << QVariant(QStringLiteral("2026-13-45"));
    QTest::newRow("version number too large") << "版本表" << "新版号" << QVariant(1e300);
    QTest::newRow("version starts not a number") << "版本表" << "本机计数" << QVariant(QStringLiteral("x"));
}

// A stored value that does not convert to its field makes the load fail (the version record's failure ends
// start-up with the damaged-database message); the fields read before it keep their new values.
void TestLocalRecords::unconvertibleValuesFail()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    // Table and column are formatted into the SQL text, because only values can be bound; with no
    // where clause, every row of the table gets the bad value.
    QVERIFY(fx->exec(QStringLiteral("update \"%1\" set \"%2\" = ?").arg(table, column), {stored}));
    if (table == QStringLiteral("试卷库")) {
        QVERIFY(!VdqLocal::LoadPaperRec(PaperId));
        // 编号 is read before the failing column, so it already holds the new id.
        QCOMPARE(PaperRec.编号, PaperId);
    } else {
        QVERIFY(!VdqBanBen::ReadBanBen());
        // 英文名称 is likewise read before the failing columns and keeps the stored text.
        QCOMPARE(BanBenRec.英文名称, QStringLiteral("Xelorin"));
    }
}

void TestLocalRecords::listLookups()
{
    using namespace VdqLieBiao5ID;
    // Replaces the difficulty list with five rows in mixed 排序 order: one not in use (用否 0), one
    // name with blanks around it, a second row with that same name, and one NULL name.
    QVERIFY(fx->exec(QStringLiteral("delete from \"列难度\"")));
    QVERIFY(fx->exec(QStringLiteral("insert into \"列难度\" (\"排序\", \"编号\", \"名称\", \"用否\") values "
                                    "(3, 'B', ' 中等 ', 1), (1, 'A', '容易', 1), (2, 'X', '停用', 0), "
                                    "(4, 'C', '中等', 1), (5, 'D', NULL, 1)")));
    // The lookups use the lists loaded here, so the load has to follow the inserts.
    VdqLocal::LoadAllLists(MdbFile);
    // Only rows in use are kept, ordered by 排序: A(1), B(3), C(4), D(5); X is left out.
    QCOMPARE(NanDu.ID, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    // FindDifficultyId compares ids exactly and returns the list index, so C gives 2 and
    // lower-case c gives -1.
    QCOMPARE(FindDifficultyId(QStringLiteral("C")), 2);
    QCOMPARE(FindDifficultyId(QStringLiteral("c")), -1);
    QCOMPARE(FindDifficultyId(QStringLiteral("X")), -1);  // not in use
    QCOMPARE(FindDifficultyId(QString()), -1);
    QCOMPARE(FindDifficultyName(QStringLiteral("中等")), 1);  // trimmed, lower 排序 first
    QCOMPARE(FindDifficultyName(QStringLiteral("  容易")), 0);
    QCOMPARE(FindDifficultyName(QStringLiteral("　容易")), -1);  // a full-width space is not a blank
    // The NULL name of D becomes an empty string at index 3.
    QCOMPARE(NanDu.Name[3], QString());
    // nameOf maps an id to its name and gives an empty string for an unknown id.
    QCOMPARE(nameOf(NanDu, QStringLiteral("A")), QStringLiteral("容易"));
    QCOMPARE(nameOf(NanDu, QStringLiteral("Z")), QString());
}

// A stored date and time is read without Qt's format parser where it has the stored form; whatever the text, the
// value is the one the parser gives: generated texts of the stored form with digits in and out of range, leap days,
// and wall clocks that a change to summer time skips, in zones with and without one.
void TestLocalRecords::storedDatesReadAsTheParserReadsThem()
{
    // TZ is saved so it can be restored at the end; isNull tells an unset variable apart from one
    // set to an empty value.
    const QByteArray zone = qgetenv("TZ");
    // The reference reading tries the fixed stored format first, then an ISO date and time, then a
    // valid ISO date in the first 10 characters taken at midnight; otherwise the value is invalid.
    auto parsed = [](const QString &s) {
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid() && QDate::fromString(s.left(10), Qt::ISODate).isValid())
            dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
        return dt;
    };
    // A fixed seed gives the same 3000 generated texts on every run.
    QRandomGenerator r(7);
    // Hand-picked texts: 29 February in a leap year and in a non-leap year, a spring-forward and a
    // fall-back wall clock, year 0000, hour 24, unpadded fields, a T separator, a date alone and
    // full-width digits.
    QStringList texts{QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("2023-02-29 12:00:00"),
                      QStringLiteral("2024-03-31 02:30:00"), QStringLiteral("2024-10-27 02:30:00"),
                      QStringLiteral("0000-01-01 00:00:00"), QStringLiteral("9999-12-31 24:00:00"),
                      QStringLiteral("2024-1-5 3:04:05"),    QStringLiteral("2024-01-05T03:04:05"),
                      QStringLiteral("2024-01-05"),          QStringLiteral("２０２４-01-05 03:04:05")};
    for (int i = 0; i < 3000; ++i) {
        // Three times in four (bounded(4) not 0), a field takes a value from 0 to likely;
        // otherwise it takes any value with that many digits. A month from field(2, 12) is thus
        // usually 00 to 12 but sometimes up to 99, and rightJustified pads 5 to 05.
        auto field = [&](int digits, int likely) {
            const int n = r.bounded(4) ? r.bounded(likely + 1) : r.bounded(int(std::pow(10, digits)));
            return QString::number(n).rightJustified(digits, u'0');
        };
        texts << QStringLiteral("%1-%2-%3 %4:%5:%6")
                     .arg(field(4, 2100), field(2, 12), field(2, 31), field(2, 23), field(2, 59), field(2, 59));
    }
    for (const char *tz : {"UTC", "Europe/Berlin", "America/Santiago"}) {
        // tzset makes the C library read the new TZ before any conversion is done in that zone.
        qputenv("TZ", tz);
        tzset();
        for (const QString &s : std::as_const(texts)) {
            // Both the value and its validity must match, for every text in every zone.
            const QDateTime want = parsed(s), got = DbValue::toDateTime(s, QDateTime());
            QVERIFY2(got == want && got.isValid() == want.isValid(),
                     qPrintable(QStringLiteral("%1 in %2: %3, the parser %4")
                                    .arg(s, QLatin1String(tz), got.toString(Qt::ISODate), want.toString(Qt::ISODate))));
        }
    }
    // Restores TZ as it was, removing it if it had not been set.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

QTEST_GUILESS_MAIN(TestLocalRecords)
#include "tst_localrecords.moc"
