// The paper counts and the hand-over of the built-in user's papers and questions.
#include "TestSupport.h"
#include "authoring/PaperStats.h"
#include "core/VdqMain.h"

#include <QTest>

using namespace VdqMain;

namespace {
// 编号 of the fixture's sample paper, which belongs to 单机用户.
const QString Sample = QStringLiteral("单机用户202612010900");
const QString SingleUser = QStringLiteral("单机用户");
} // namespace

// Every slot gets a new fixture. Papers and questions are added straight into the tables, then the
// VdqLocal functions under test are called.
class TestPaperStats : public QObject {
    Q_OBJECT
private slots:
    void init();
    void countsByNatureReviewAndPicture();
    void paperWithoutQuestionsGetsZeros();
    void recountOfAllStopsAtTheFirstFailure();
    void countsOfAUser();
    void handOverRenamesEverythingOfTheBuiltInUser();
    void everyOccurrenceIsReplaced();
    void secondHandOverFindsNothing();
    void takenIdentifierLeavesEverythingAsItWas();

private:
    // Fills all nine counts with n, 7 by default, so a recount shows by changing them. The paper's
    // name is its ID and its owner is Kim.
    bool addPaper(const QString &id, int counts = 7);
    bool addQuestion(const QString &id, const QString &paper, const QVariant &nature, const QVariant &credit,
                     const QVariant &pic1, const QVariant &pic2);
    QVariantList counts(const QString &paper);
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestPaperStats::init()
{
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
}

bool TestPaperStats::addPaper(const QString &id, int n)
{
    return fx->exec(
        QStringLiteral("insert into \"试卷库\" (\"编号\", \"名称\", \"用户号\", \"知识题数\", \"判断题数\", "
                       "\"单选题数\", \"多选题数\", \"填空题数\", \"解答题数\", \"总题数\", \"未审题数\", "
                       "\"图片题数\") values (?, ?, 'Kim', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, id, n, n, n, n, n, n, n, n, n});
}

// The question belongs to Kim. Nature, credit and pictures are QVariants, so both null and empty
// strings can be stored.
bool TestPaperStats::addQuestion(const QString &id, const QString &paper, const QVariant &nature,
                                 const QVariant &credit, const QVariant &pic1, const QVariant &pic2)
{
    return fx->exec(QStringLiteral("insert into \"总题库\" (\"发表号\", \"用户号\", \"试卷号\", \"性质\", \"信誉度\", "
                                   "\"图片\", \"图片2\") values (?, 'Kim', ?, ?, ?, ?, ?)"),
                    {id, paper, nature, credit, pic1, pic2});
}

// 知识, 判断, 单选, 多选, 填空, 解答, 总, 未审, 图片
QVariantList TestPaperStats::counts(const QString &paper)
{
    QVariantList r;
    for (const char *c :
         {"知识题数", "判断题数", "单选题数", "多选题数", "填空题数", "解答题数", "总题数", "未审题数", "图片题数"})
        r << fx->value(QStringLiteral("select \"%1\" from \"试卷库\" where \"编号\" = ?").arg(QString::fromUtf8(c)),
                       {paper})
                 .toInt();
    return r;
}

void TestPaperStats::countsByNatureReviewAndPicture()
{
    QVERIFY(addPaper("P"));
    const QVariant null;
    // A worked answer, unreviewed, with a second picture only.
    QVERIFY(addQuestion("q1", "P", "15", 3, "", "gif"));
    // Natures outside the groups count only in the total.
    QVERIFY(addQuestion("q2", "P", "16", 5, null, null));
    QVERIFY(addQuestion("q3", "P", "", 5, "", ""));
    QVERIFY(addQuestion("q4", "P", null, 5, null, null));
    QVERIFY(addQuestion("q5", "P", "8", 9, "jpg", null));
    QVERIFY(addQuestion("q6", "P", "13", 4, null, null));
    QVERIFY(addQuestion("q7", "P", "7", null, null, null));
    QVERIFY(addQuestion("q8", "P", "0", 5, null, null));
    QVERIFY(addQuestion("q9", "P", "1", 5, null, null));
    QVERIFY(addQuestion("q10", "P", "14", 5, null, null));
    QVERIFY(addQuestion("other", "Q", "1", 0, "jpg", null)); // another paper's question
    QVERIFY(VdqLocal::UpdatePaperCounts("P"));
    // Ten questions of P in total, with 'other' left out. 图片题数 is 2: q1 counts by its second
    // picture and q5 by its first, while q3's empty strings count as none.
    QCOMPARE(counts("P"), (QVariantList{1, 1, 1, 2, 1, 1, 10, 2, 2}));
}

void TestPaperStats::paperWithoutQuestionsGetsZeros()
{
    QVERIFY(addPaper("P"));
    QVERIFY(VdqLocal::UpdatePaperCounts("P"));
    // All nine counts become 0.
    QCOMPARE(counts("P"), QVariantList(9, 0));
}

void TestPaperStats::recountOfAllStopsAtTheFirstFailure()
{
    // Also spoils the sample's total, which the first recount must set back to 30.
    QVERIFY(fx->exec("update \"试卷库\" set \"总题数\" = 7"));
    for (const char *id : {"A", "B", "C"}) {
        QVERIFY(addPaper(id));
        QVERIFY(addQuestion(QStringLiteral("q") + id, id, "1", 5, QVariant(), QVariant()));
    }
    QVERIFY(VdqLocal::UpdateAllPaperCounts());
    // Nature "1" counts as 判断.
    QCOMPARE(counts("B"), (QVariantList{0, 1, 0, 0, 0, 0, 1, 0, 0}));
    QCOMPARE(counts(Sample)[6].toInt(), 30);

    QVERIFY(fx->exec("update \"试卷库\" set \"总题数\" = 7"));
    // Only the update of B's row is refused.
    QVERIFY(fx->exec("create trigger refuse before update on \"试卷库\" when old.\"编号\" = 'B' "
                     "begin select raise(abort, 'refused'); end"));
    // The recount reports failure.
    QVERIFY(!VdqLocal::UpdateAllPaperCounts());
    // The papers are read in key order here: A before B, C and the sample after it.
    QCOMPARE(counts("A")[6].toInt(), 1);
    // B keeps 7. A's recount, done before B, stays in place, while C and the sample are never
    // reached.
    QCOMPARE(counts("B")[6].toInt(), 7);
    QCOMPARE(counts("C")[6].toInt(), 7);
    QCOMPARE(counts(Sample)[6].toInt(), 7);
}

void TestPaperStats::countsOfAUser()
{
    // The sample is 单机用户's only paper, with 30 questions.
    QCOMPARE(VdqLocal::CountUserPapers(SingleUser), 1);
    QCOMPARE(VdqLocal::CountUserQuestions(SingleUser), 30);
    QCOMPARE(VdqLocal::CountUserPapers("Kim"), 0);
    QVERIFY(fx->exec("drop table \"总题库\""));
    // A query that fails gives -1, not 0.
    QCOMPARE(VdqLocal::CountUserQuestions(SingleUser), -1);
}

void TestPaperStats::handOverRenamesEverythingOfTheBuiltInUser()
{
    // A mock-exam row that points to one of 单机用户's questions.
    QVERIFY(fx->exec("insert into \"考题库\" (\"考试人\", \"发表号\") values ('单机用户', '单机用户20261201J001')"));
    QVERIFY(addPaper("KimOwn"));
    const VdqLocal::HandOverResult r = VdqLocal::HandOverSingleUserData("Kim");
    QVERIFY(r.done);
    QVERIFY(r.papersAdopted);
    QVERIFY(r.questionsAdopted);
    // The sample's ID is renamed along with the 30 questions that point to it, and the 30 question
    // IDs get Kim's prefix. For example, 单机用户202612010900 becomes Kim202612010900.
    QCOMPARE(r.paperIdsRenamed, 1);
    QCOMPARE(r.paperRefsRenamed, 30);
    QCOMPARE(r.questionIdsRenamed, 30);
    QCOMPARE(
        fx->value("select count(*) from \"试卷库\" where \"编号\" = 'Kim202612010900' and \"用户号\" = 'Kim'").toInt(),
        1);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"用户号\" = 'Kim' and \"试卷号\" = 'Kim202612010900' "
                       "and \"发表号\" like 'Kim20261201%'")
                 .toInt(),
             30);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"发表号\" like '%单机用户%'").toInt(), 0);
    // Neither the users' default papers nor the mock-exam rows follow.
    QCOMPARE(fx->value("select \"试卷号\" from \"用户表\" where \"用户号\" = '单机用户'").toString(), Sample);
    QCOMPARE(fx->value("select \"发表号\" from \"考题库\"").toString(), QStringLiteral("单机用户20261201J001"));
}

void TestPaperStats::everyOccurrenceIsReplaced()
{
    // The first ID begins with the built-in user and holds it twice, and it is owned by Kim. The
    // second holds it only after its first character, and it is owned by 单机用户.
    QVERIFY(fx->exec("insert into \"试卷库\" (\"编号\", \"用户号\") values ('单机用户-x-单机用户', 'Kim'), "
                     "('a单机用户', '单机用户')"));
    // Two IDs are renamed: the sample and '单机用户-x-单机用户', with every occurrence replaced.
    QCOMPARE(VdqLocal::RenameSingleUserPaperIds("Ann"), 2);
    QCOMPARE(fx->value("select count(*) from \"试卷库\" where \"编号\" in ('Ann-x-Ann', 'Ann202612010900')").toInt(),
             2);
    // Only identifiers that begin with the built-in user's number are rewritten.
    QCOMPARE(fx->value("select count(*) from \"试卷库\" where \"编号\" = 'a单机用户'").toInt(), 1);
    QVERIFY(VdqLocal::AdoptSingleUserPapers("Ann"));
    // Adopting changes owners, not IDs: the sample and 'a单机用户' now belong to Ann.
    QCOMPARE(VdqLocal::CountUserPapers("Ann"), 2);
}

void TestPaperStats::secondHandOverFindsNothing()
{
    QVERIFY(VdqLocal::HandOverSingleUserData("Kim").done);
    const VdqLocal::HandOverResult r = VdqLocal::HandOverSingleUserData("Kim");
    // A second hand-over still succeeds, but it renames nothing: the counts are 0, not -1.
    QVERIFY(r.done && r.papersAdopted && r.questionsAdopted);
    QCOMPARE(r.paperIdsRenamed, 0);
    QCOMPARE(r.paperRefsRenamed, 0);
    QCOMPARE(r.questionIdsRenamed, 0);
    // Each step alone also finds nothing left to do.
    QVERIFY(VdqLocal::AdoptSingleUserQuestions("Kim"));
    QCOMPARE(VdqLocal::RenameSingleUserQuestionIds("Kim"), 0);
    QCOMPARE(VdqLocal::RenameSingleUserPaperRefs("Kim"), 0);
}

void TestPaperStats::takenIdentifierLeavesEverythingAsItWas()
{
    // A question ID that the rewrite would produce is already taken: the last step fails.
    QVERIFY(addQuestion("Kim20261201J001", "elsewhere", "1", 5, QVariant(), QVariant()));
    const VdqLocal::HandOverResult r = VdqLocal::HandOverSingleUserData("Kim");
    // Nothing is adopted, and the renames report -1 in place of a count.
    QVERIFY(!r.done);
    QVERIFY(!r.papersAdopted && !r.questionsAdopted);
    QCOMPARE(r.paperIdsRenamed, -1);
    QCOMPARE(r.paperRefsRenamed, -1);
    // The whole hand-over is undone: the papers, the questions and the sample's ID are back as
    // before.
    QCOMPARE(VdqLocal::CountUserPapers(SingleUser), 1);
    QCOMPARE(VdqLocal::CountUserQuestions(SingleUser), 30);
    QCOMPARE(fx->value("select count(*) from \"试卷库\" where \"编号\" = ?", {Sample}).toInt(), 1);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"试卷号\" = ?", {Sample}).toInt(), 30);
    // Alone, the renaming of the question IDs fails without rewriting any of them.
    QCOMPARE(VdqLocal::RenameSingleUserQuestionIds("Kim"), -1);
    QCOMPARE(fx->value("select count(*) from \"总题库\" where \"发表号\" like '单机用户%'").toInt(), 30);
}

QTEST_MAIN(TestPaperStats)
#include "tst_paperstats.moc"
