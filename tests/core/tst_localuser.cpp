// Loading the current user from the local user table, with its defaults and clamps.
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/VdqUsbUser.h"

#include <QTest>

using namespace VdqMain;

// ReadLocalUser copies one 用户表 row into the global UserRec and points PaperRec at that user's 试卷号;
// the tests check both globals after each call.
class TestLocalUser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clamps_data();
    void clamps();
    void rowWithOnlyTheMirroredColumns();
    void missingRowKeepsThePreviousUser();
    void unconvertibleValueStopsTheCopy_data();
    void unconvertibleValueStopsTheCopy();
    void blankPaperMeansNone();

private:
    std::unique_ptr<TestSupport::LocalFixture> fx;
};

void TestLocalUser::init()
{
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error));
}

// Expected value after one stored value is loaded: 信誉度 9 becomes 6 when local but stays 9 when
// YcDengLu is true, 6 stays 6, and NULL gives 1; 考题数 29 becomes 100 while 30 is kept, and NULL or
// empty text gives 120; 考试分钟 0 or NULL gives 60; a NULL 排序 gives 99 and a NULL 背景色 gives 1.
void TestLocalUser::clamps_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<int>("expected");
    QTest::newRow("level 9 local") << "信誉度" << QVariant(9) << false << 6;
    QTest::newRow("level 9 remote") << "信誉度" << QVariant(9) << true << 9;
    QTest::newRow("level 6 local") << "信誉度" << QVariant(6) << false << 6;
    QTest::newRow("level null") << "信誉度" << QVariant() << false << 1;
    QTest::newRow("questions 29") << "考题数" << QVariant(29) << false << 100;
    QTest::newRow("questions 30") << "考题数" << QVariant(30) << false << 30;
    QTest::newRow("questions null") << "考题数" << QVariant() << false << 120;
    QTest::newRow("questions empty text") << "考题数" << QVariant(QString()) << false << 120;
    QTest::newRow("minutes 0") << "考试分钟" << QVariant(0) << false << 60;
    QTest::newRow("minutes null") << "考试分钟" << QVariant() << false << 60;
    QTest::newRow("minutes 45") << "考试分钟" << QVariant(45) << false << 45;
    QTest::newRow("order null") << "排序" << QVariant() << false << 99;
    QTest::newRow("colour null") << "背景色" << QVariant() << false << 1;
    // 已用分钟 rounds half to even: 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("half to even 2.5") << "已用分钟" << QVariant(2.5) << false << 2;
    QTest::newRow("half to even 3.5") << "已用分钟" << QVariant(3.5) << false << 4;
}

void TestLocalUser::clamps()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(bool, remote);
    QFETCH(int, expected);
    QVERIFY(fx->exec(QStringLiteral("update \"用户表\" set \"%1\" = ? where \"用户号\" = '单机用户'").arg(column),
                     {stored}));
    // YcDengLu is set only around the read and put back to false, so later rows and tests load as
    // local.
    YcDengLu = remote;
    QVERIFY(VdqUsbUser::ReadLocalUser(QStringLiteral("单机用户")));
    YcDengLu = false;
    // Maps each column name to its loaded field, so one comparison serves every row.
    const QHash<QString, int> got = {{QStringLiteral("信誉度"), UserRec.信誉度}, {QStringLiteral("考题数"), UserRec.考题数},
                                     {QStringLiteral("考试分钟"), UserRec.考试分钟}, {QStringLiteral("排序"), UserRec.排序},
                                     {QStringLiteral("背景色"), UserRec.背景色}, {QStringLiteral("已用分钟"), UserRec.已用分钟}};
    QCOMPARE(got.value(column), expected);
}

void TestLocalUser::rowWithOnlyTheMirroredColumns()
{
    // The row fills only a few columns, and the rest take defaults: empty texts, 排序 99, 考题数 120,
    // 考试分钟 60, 已用分钟 0, 背景色 1, and no paper in PaperRec.
    QVERIFY(fx->exec(QStringLiteral("insert into \"用户表\" (\"用户号\", \"密码\", \"信誉度\", \"位关联\", \"过期日期\") "
                                    "values ('u1', 'pw', 3, '某单位', '2030-06-30')")));
    QVERIFY(VdqUsbUser::ReadLocalUser(QStringLiteral("u1")));
    QCOMPARE(UserRec.用户号, QStringLiteral("u1"));
    QCOMPARE(UserRec.信誉度, 3);
    QCOMPARE(UserRec.过期日期, QDate(2030, 6, 30));
    QVERIFY(UserRec.位置.isEmpty() && UserRec.试卷号.isEmpty() && UserRec.考题号.isEmpty() && UserRec.总题号.isEmpty());
    QCOMPARE(UserRec.排序, 99);
    QCOMPARE(UserRec.考题数, 120);
    QCOMPARE(UserRec.考试分钟, 60);
    QCOMPARE(UserRec.已用分钟, 0);
    QCOMPARE(UserRec.背景色, 1);
    QVERIFY(PaperRec.编号.isEmpty());
}

void TestLocalUser::missingRowKeepsThePreviousUser()
{
    QVERIFY(VdqUsbUser::ReadLocalUser(QStringLiteral("单机用户")));
    const QString paper = UserRec.试卷号;
    QVERIFY(!paper.isEmpty());
    // Reading a user that has no row returns false and changes neither UserRec nor PaperRec.
    QVERIFY(!VdqUsbUser::ReadLocalUser(QStringLiteral("nobody")));
    QCOMPARE(UserRec.用户号, QStringLiteral("单机用户"));
    QCOMPARE(PaperRec.编号, paper);  // follows the unchanged user's paper
}

void TestLocalUser::unconvertibleValueStopsTheCopy_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    // Values each field refuses: 300 and -1 for 信誉度, 256 for 背景色, and text in the date and number
    // columns.
    QTest::newRow("level 300") << "信誉度" << QVariant(300);
    QTest::newRow("level -1") << "信誉度" << QVariant(-1);
    QTest::newRow("expiry not a date") << "过期日期" << QVariant(QStringLiteral("soon"));
    QTest::newRow("questions not a number") << "考题数" << QVariant(QStringLiteral("many"));
    QTest::newRow("colour 256") << "背景色" << QVariant(256);
}

// A value that does not convert ends the load with false; what was copied before it stays, and the current
// paper is left alone.
void TestLocalUser::unconvertibleValueStopsTheCopy()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    // u2 gets paper P9, so a full load would move PaperRec; loading 单机用户 first gives a known paper
    // to compare against.
    QVERIFY(fx->exec(QStringLiteral("insert into \"用户表\" (\"用户号\", \"密码\", \"试卷号\") values ('u2', 'pw2', 'P9')")));
    QVERIFY(fx->exec(QStringLiteral("update \"用户表\" set \"%1\" = ? where \"用户号\" = 'u2'").arg(column), {stored}));
    QVERIFY(VdqUsbUser::ReadLocalUser(QStringLiteral("单机用户")));
    const QString paper = PaperRec.编号;
    QVERIFY(!VdqUsbUser::ReadLocalUser(QStringLiteral("u2")));
    // 用户号 and 密码 are copied before the failing column and keep u2's values.
    QCOMPARE(UserRec.用户号, QStringLiteral("u2"));
    QCOMPARE(UserRec.密码, QStringLiteral("pw2"));
    QCOMPARE(PaperRec.编号, paper);
}

void TestLocalUser::blankPaperMeansNone()
{
    // A blank 试卷号 counts as no paper: the preset stale id is cleared rather than kept.
    QVERIFY(fx->exec(QStringLiteral("update \"用户表\" set \"试卷号\" = ' '")));
    PaperRec.编号 = QStringLiteral("stale");
    QVERIFY(VdqUsbUser::ReadLocalUser(QStringLiteral("单机用户")));
    QVERIFY(PaperRec.编号.isEmpty());
}

QTEST_GUILESS_MAIN(TestLocalUser)
#include "tst_localuser.moc"
