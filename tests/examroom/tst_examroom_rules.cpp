// The exam room's rules on the central server, tried as a client would from a session of its own: the exam's
// time by the server's clock, the validity of a log-in, an answer racing the hand-in, a hand-in whose set lost a
// question, the organiser's results and "generate all", an organiser's calls beside an examinee who holds his rows,
// and the size of every argument.
#include "ExamRoomTestKit.h"
#include "core/db/CentralDb.h"
#include "core/VdqYcUser.h"
#include "examroom/FrmKsKaoSheng.h"
#include "examroom/FrmKsLeibie.h"
#include "widgets/parts/DataGrid.h"

#include <QComboBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace VdqMain;

class TestExamRoomRules : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    // Logs the examinee in as the log-in window does (password proved, log-in recorded); his exam token.
    QString logIn(const QString &examinee)
    {
        if (!VdqSqlKu::DuKaoShengJiLu(examinee, kit->category, kit->password(examinee)))
            return QString();
        if (!ExamRoom::recordLogIn(QStringLiteral("张三"), QStringLiteral("部门"), QStringLiteral("1234567")))
            return QString();
        return ExamRoom::Session.token;
    }
    qint64 key(const QString &examinee, int order) const
    {
        return kit->setValue(examinee, order, QStringLiteral("主键")).toLongLong();
    }
    QString rightAnswer(const QString &examinee, int order) const
    {
        return kit->setValue(examinee, order, QStringLiteral("正确答案")).toString();
    }
    // One answer through a client session of its own: "stored", "not stored" (no row), or the SQLSTATE of a
    // refusal.
    QString answerState(const QString &token, qint64 rowKey, const QString &value)
    {
        CentralDb db(kit->env.client());
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT * FROM "KsHuiDa"(?, ?, ?))"), {token, rowKey, value}, &ok);
        if (!ok)
            return db.sqlState();
        return q.next() ? QStringLiteral("stored") : QStringLiteral("not stored");
    }
    bool answer(const QString &token, qint64 rowKey, const QString &value)
    {
        return answerState(token, rowKey, value) == QLatin1String("stored");
    }
    // Moves the examinee's running clock back by that many seconds, as the superuser.
    bool clockBack(const QString &examinee, int seconds)
    {
        return kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - make_interval(secs => ?)
WHERE "考类" = ? AND "考试人" = ?)"),
                        {seconds, kit->category, examinee});
    }
    // The organiser's rescore of an examinee: his percentage.
    float rescore(const QString &examinee)
    {
        const QString report = VdqSqlKu::PingFenKaoSheng(examinee, kit->category, true);
        return report.isEmpty() ? -1 : kit->examineeValue(examinee, QStringLiteral("百分分")).toFloat();
    }

private slots:
    void init()
    {
        // Two questions of 60 s: two minutes allowed.
        QVERIFY(startExamRoomTest(local, kit, {{"1", "A", 1, 60}, {"4", "C", 2, 60}}));
        doubles.prompter.clear();
    }
    void cleanup()
    {
        kit.reset();
        local.reset();
    }

    // The server's clock decides, not the minutes the client reports: the clock is moved back as the superuser.
    void answersByTheServersClock_data()
    {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("handedIn");
        QTest::addColumn<QString>("told"); // what the answer gets
        QTest::newRow("just logged in") << 0 << false << "stored";
        QTest::newRow("one minute left") << 1 << false << "stored";
        QTest::newRow("minutes spent") << 2 << false << ExamRoom::TimeUpState;
        QTest::newRow("three hours later") << 180 << false << ExamRoom::TimeUpState;
        // Handed in is no time-out, whatever the clock says: it is refused as handed in.
        QTest::newRow("handed in") << 0 << true << ExamRoom::HandedInState;
        QTest::newRow("handed in, minutes spent") << 2 << true << ExamRoom::HandedInState;
    }
    void answersByTheServersClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(int, minutesAgo);
        QFETCH(bool, handedIn);
        QFETCH(QString, told);
        const bool taken = told == QLatin1String("stored");
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("c1")).isEmpty());
        QCOMPARE(kit->examineeValue(QStringLiteral("c1"), QStringLiteral("考试分钟")).toInt(), 2);
        const QString token = logIn(QStringLiteral("c1"));
        QVERIFY(!token.isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - make_interval(mins => ?)
WHERE "考类" = ? AND "考试人" = 'c1')"),
                         {minutesAgo, kit->category}));
        // The client claims no minute used at all.
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("c1"), kit->category, 0));
        if (handedIn)
            QVERIFY(VdqSqlKu::JieShuKaoShi(QStringLiteral("c1"), kit->category, 0));
        // A refusal for the time says so with its own SQLSTATE, which the window tells apart from every other one.
        QCOMPARE(answerState(token, key(QStringLiteral("c1"), 1), QStringLiteral("A")), told);
        QCOMPARE(kit->setValue(QStringLiteral("c1"), 1, QStringLiteral("考试回答")).isNull(), !taken);
        // The row the client reads at log-in carries the server's count.
        QCOMPARE(kit->examineeValue(QStringLiteral("c1"), QStringLiteral("已用分钟")).toInt(), qMin(minutesAgo, 2));
        QVERIFY(VdqSqlKu::DuKaoShengJiLu(QStringLiteral("c1"), kit->category, kit->password(QStringLiteral("c1"))));
        QCOMPARE(ExamRec.已用分钟, qMin(minutesAgo, 2));
    }

    // An answer on a stopped clock (the seal, or a client that skipped the recorded log-in) starts it while minutes
    // are left, and is refused for the time when none are: the stored minutes count, as the running clock does.
    void answerOnAStoppedClock_data()
    {
        QTest::addColumn<int>("usedMinutes"); // stored, of 2 allowed
        QTest::addColumn<QString>("told");
        QTest::newRow("none used") << 0 << "stored";
        QTest::newRow("one left") << 1 << "stored";
        QTest::newRow("all used") << 2 << ExamRoom::TimeUpState;
    }
    void answerOnAStoppedClock()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(int, usedMinutes);
        QFETCH(QString, told);
        const bool taken = told == QLatin1String("stored");
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s1")).isEmpty());
        const QString token = logIn(QStringLiteral("s1"));
        QVERIFY(!token.isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = NULL, "已用分钟" = ?
WHERE "考类" = ? AND "考试人" = 's1')"),
                         {usedMinutes, kit->category}));
        QCOMPARE(answerState(token, key(QStringLiteral("s1"), 1), QStringLiteral("A")), told);
        QCOMPARE(kit->setValue(QStringLiteral("s1"), 1, QStringLiteral("考试回答")).isNull(), !taken);
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("计时起点")).isNull(), !taken);
    }

    // The minute save answers the exam's time as the server counts it: the client's minutes only raise the count,
    // the server's clock is the floor, and the seconds are the server's clock, up to the minutes allowed.
    void minuteSaveAnswersTheServersCount_data()
    {
        QTest::addColumn<int>("secondsAgo"); // the clock moved back
        QTest::addColumn<int>("reported");   // the minutes the client says
        QTest::addColumn<int>("minutes");    // the server's count after the save
        QTest::addColumn<int>("seconds");    // and in seconds (the clock may run on by one)
        QTest::newRow("just logged in") << 0 << 0 << 0 << 0;
        QTest::newRow("a minute and a half, client behind") << 90 << 0 << 1 << 90;
        QTest::newRow("a minute and a half, client says one") << 90 << 1 << 1 << 90;
        QTest::newRow("client ahead raises the count") << 30 << 1 << 1 << 60;
        QTest::newRow("time up by the clock") << 125 << 1 << 2 << 120;
        QTest::newRow("three hours later") << 10800 << 0 << 2 << 120;
        QTest::newRow("client claims more than allowed") << 0 << 9 << 9 << 540;
    }
    void minuteSaveAnswersTheServersCount()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(int, secondsAgo);
        QFETCH(int, reported);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("m1")).isEmpty());
        const QString token = logIn(QStringLiteral("m1"));
        QVERIFY(!token.isEmpty());
        QVERIFY(clockBack(QStringLiteral("m1"), secondsAgo));
        CentralDb db(kit->env.client());
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT * FROM "KsCunFenZhong"(?, ?))"), {token, reported}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toInt(), minutes);
        QCOMPARE(q.value(1).toInt(), 2);
        QVERIFY2(q.value(2).toLongLong() >= seconds && q.value(2).toLongLong() <= seconds + 1,
                 qPrintable(q.value(2).toString()));
        QVERIFY(!q.next());
        QCOMPARE(kit->examineeValue(QStringLiteral("m1"), QStringLiteral("已用分钟")).toInt(), minutes);
        // The program's call brings the same count back.
        ExamRoom::ExamTime t;
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("m1"), kit->category, 0, false, &t));
        QCOMPARE(t.usedMinutes, minutes);
        QCOMPARE(t.allowedMinutes, 2);
        QCOMPARE(t.isUp(), minutes >= 2);
        // Without a live session nothing is told.
        q = db.run(QStringLiteral(R"(SELECT * FROM "KsCunFenZhong"(?, ?))"), {token + u'x', 1}, &ok);
        QVERIFY(ok && !q.next());
    }

    // The seal stops the clock and ends the exam session; the next log-in goes on from the minutes used.
    void sealStopsTheClockUntilTheNextLogIn()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s1")).isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 10 WHERE "考类" = ?)"), {kit->category}));
        const QString token = logIn(QStringLiteral("s1"));
        QVERIFY(!token.isEmpty());
        // A begun minute counts whole, whatever the client says.
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("s1"), kit->category, 0, true));
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("已用分钟")).toInt(), 1);
        QVERIFY(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("计时起点")).isNull());
        QVERIFY(!answer(token, key(QStringLiteral("s1"), 1), QStringLiteral("A")));
        const QString again = logIn(QStringLiteral("s1"));
        QVERIFY(!again.isEmpty());
        QCOMPARE(ExamRec.已用分钟, 1);
        QVERIFY(answer(again, key(QStringLiteral("s1"), 1), QStringLiteral("A")));
        // A session issued without the recorded log-in runs the clock all the same.
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("s1"), kit->category, 0, true));
        QVERIFY(VdqSqlKu::DuKaoShengJiLu(QStringLiteral("s1"), kit->category, kit->password(QStringLiteral("s1"))));
        QVERIFY(answer(ExamRoom::Session.token, key(QStringLiteral("s1"), 2), QStringLiteral("C")));
        QVERIFY(!kit->examineeValue(QStringLiteral("s1"), QStringLiteral("计时起点")).isNull());
    }

    void logInOnlyWhileValid_data()
    {
        QTest::addColumn<QString>("validity");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("a day ahead") << QStringLiteral("1 day") << true;
        QTest::newRow("a minute ahead") << QStringLiteral("1 minute") << true;
        QTest::newRow("a second ago") << QStringLiteral("-1 second") << false;
        QTest::newRow("after a category reset") << QStringLiteral("reset") << false;
    }
    void logInOnlyWhileValid()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, validity);
        QFETCH(bool, admitted);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("v1")).isEmpty());
        if (validity == QStringLiteral("reset"))
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = '2010-01-01' WHERE "考类" = ?)"),
                             {kit->category}));
        else
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "有效日" = localtimestamp(0) + ?::interval
WHERE "考类" = ?)"),
                             {validity, kit->category}));
        QCOMPARE(VdqSqlKu::DuKaoShengJiLu(QStringLiteral("v1"), kit->category, kit->password(QStringLiteral("v1"))),
                 admitted);
        QCOMPARE(ExamRoom::recordLogIn(QStringLiteral("张三"), QStringLiteral("部门"), QStringLiteral("1234567")),
                 admitted);
    }

    // An answer and the hand-in of one examinee at the same moment: whichever comes second waits for the first,
    // and the hand-in's percentage is what a rescore gives.
    void answerAndHandInTakeTurns_data()
    {
        QTest::addColumn<bool>("answerFirst");
        QTest::newRow("answer first") << true;
        QTest::newRow("hand-in first") << false;
    }
    void answerAndHandInTakeTurns()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(bool, answerFirst);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("h1")).isEmpty());
        const QString token = logIn(QStringLiteral("h1"));
        QVERIFY(!token.isEmpty());
        const qint64 row = key(QStringLiteral("h1"), 1);
        const QString right = rightAnswer(QStringLiteral("h1"), 1);
        const QString answerCall = QStringLiteral(R"(SELECT count(*) FROM "KsHuiDa"(?, ?, ?))");
        const QString handInCall = QStringLiteral(R"(SELECT count(*) FROM "KsJieShu"(?, 0, 0))");
        const QString connection = kit->env.client();

        // The first call's transaction stays open while the second is sent from another session.
        CentralDb first(connection);
        QVERIFY(first.begin());
        bool ok = false;
        QSqlQuery q = answerFirst ? first.run(answerCall, {token, row, right}, &ok)
                                  : first.run(handInCall, {token}, &ok);
        QVERIFY(ok && q.next());
        QVariant second;
        std::thread other([&] {
            CentralDb db(connection);
            bool good = false;
            QSqlQuery r = answerFirst ? db.run(handInCall, {token}, &good) : db.run(answerCall, {token, row, right}, &good);
            if (good && r.next())
                second = r.value(0);
            else if (!good)
                second = db.sqlState();
        });
        QTest::qWait(400);
        const bool waited = second.isNull(); // the second call still waits for the first
        const bool committed = first.commit();
        other.join();
        QVERIFY(waited);
        QVERIFY(committed);
        QVERIFY(!second.isNull());

        QCOMPARE(kit->examineeValue(QStringLiteral("h1"), QStringLiteral("考毕否")).toBool(), true);
        const float handedIn = kit->examineeValue(QStringLiteral("h1"), QStringLiteral("百分分")).toFloat();
        QCOMPARE(kit->setValue(QStringLiteral("h1"), 1, QStringLiteral("考试回答")).isNull(), !answerFirst);
        // the late answer is refused as handed in
        QCOMPARE(second.toString() == QLatin1String(ExamRoom::HandedInState), !answerFirst);
        QCOMPARE(rescore(QStringLiteral("h1")), handedIn);
        QCOMPARE(handedIn > 0, answerFirst);
    }

    // The bank changed during the exam: one question left it, another is worth more than when it was answered.
    // The hand-in scores what exists against the bank as it stands, and its report is the examinee's own scoring.
    void handInWithAQuestionGoneFromTheBank()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("b1")).isEmpty());
        QVERIFY(!logIn(QStringLiteral("b1")).isEmpty());
        QVERIFY(ExamRoom::saveAnswer(key(QStringLiteral("b1"), 1), rightAnswer(QStringLiteral("b1"), 1), nullptr,
                                     nullptr));
        QVERIFY(kit->sql(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"),
                         {kit->setValue(QStringLiteral("b1"), 2, QStringLiteral("发表号"))}));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "得分数" = 3 WHERE "发表号" = ?)"),
                         {kit->setValue(QStringLiteral("b1"), 1, QStringLiteral("发表号"))}));
        ExamRec.已用分钟 = 1;
        QString handedIn;
        QVERIFY(VdqSqlKu::JieShuKaoShi(QStringLiteral("b1"), kit->category, 0, &handedIn));
        QVERIFY2(handedIn.contains(QStringLiteral("总题数：2　　总对数：1　　总题分：3　　考生综合得分：3")),
                 qPrintable(handedIn));
        QVERIFY(handedIn.endsWith(QStringLiteral("[实际得分] = 100 分。")));
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("b1"), kit->category), handedIn);
        QCOMPARE(kit->setValue(QStringLiteral("b1"), 1, QStringLiteral("考试得分")).toFloat(), 3.0f);
        QCOMPARE(kit->examineeValue(QStringLiteral("b1"), QStringLiteral("考毕否")).toBool(), true);
        QCOMPARE(kit->examineeValue(QStringLiteral("b1"), QStringLiteral("已用分钟")).toInt(), 1);
        QCOMPARE(rescore(QStringLiteral("b1")), 100.0f);
    }

    // The report of a handed-in exam is the result its scoring stored: a key changed in the bank afterwards does not
    // change it, until the organiser scores the category again, whose result the report then gives.
    void reportIsWhatTheScoringStored()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("r1")).isEmpty());
        QVERIFY(!logIn(QStringLiteral("r1")).isEmpty());
        QVERIFY(
            ExamRoom::saveAnswer(key(QStringLiteral("r1"), 1), rightAnswer(QStringLiteral("r1"), 1), nullptr, nullptr));
        QString handedIn;
        QVERIFY(VdqSqlKu::JieShuKaoShi(QStringLiteral("r1"), kit->category, 0, &handedIn));
        QVERIFY2(handedIn.contains(QStringLiteral("总对数：1　　总题分：3　　考生综合得分：1")), qPrintable(handedIn));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "答案" = 'X' WHERE "发表号" = ?)"),
                         {kit->setValue(QStringLiteral("r1"), 1, QStringLiteral("发表号"))}));
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("r1"), kit->category), handedIn);
        QCOMPARE(rescore(QStringLiteral("r1")), 0.0f);
        const QString after = VdqSqlKu::PingFenKaoSheng(QStringLiteral("r1"), kit->category);
        QVERIFY2(after.contains(QStringLiteral("总对数：0　　总题分：3　　考生综合得分：0")), qPrintable(after));
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("r1"), kit->category, true), after);
    }

    // 整理该类成绩排名 scores every examinee with the organiser's rights, also the one whose exam this program
    // still holds a session of; an examinee without a set is passed over and left unranked.
    void categoryResultsScoreEveryExaminee_data()
    {
        QTest::addColumn<bool>("withoutSet");
        QTest::newRow("exam window just closed") << false;
        QTest::newRow("an examinee without a set") << true;
    }
    void categoryResultsScoreEveryExaminee()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(bool, withoutSet);
        // w2 first, so that a tie would rank him ahead.
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("w2")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("w1")).isEmpty());
        if (withoutSet)
            QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("w3")), 0);
        QVERIFY(!logIn(QStringLiteral("w1")).isEmpty());
        for (int i = 1; i <= 2; ++i)
            QVERIFY(ExamRoom::saveAnswer(key(QStringLiteral("w1"), i), rightAnswer(QStringLiteral("w1"), i), nullptr,
                                         nullptr));
        // The exam window closed without a hand-in; this program still holds w1's exam session.
        QVERIFY(ExamRoom::Session.holds(QStringLiteral("w1"), kit->category));

        FrmKsKaoSheng w;
        w.show();
        w.Combo考类->setCurrentIndex(w.Combo考类->findText(kit->category));
        w.Combo考类_Click();
        w.grdDataGrid->setCurrentRow(0);
        QTest::mouseClick(w.Command成绩, Qt::LeftButton);
        QCOMPARE(doubles.prompter.shown.size(), 1);
        QCOMPARE(doubles.prompter.lastText(),
                 QStringLiteral("已顺利完成：[") + kit->category + QStringLiteral("]考类下所有考生的成绩整理任务。"));
        QCOMPARE(kit->examineeValue(QStringLiteral("w1"), QStringLiteral("百分分")).toFloat(), 100.0f);
        QCOMPARE(kit->examineeValue(QStringLiteral("w1"), QStringLiteral("考类排名")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("w2"), QStringLiteral("考类排名")).toInt(), 2);
        if (withoutSet) {
            QCOMPARE(kit->examineeValue(QStringLiteral("w3"), QStringLiteral("考类排名")).toInt(), 3);
            QCOMPARE(ExamRoom::scoreExaminee(QStringLiteral("w3"), kit->category), ExamRoom::Scoring::NoSet);
        }
    }

    // The table shows, and the ranking's tie-break uses, the minutes by the server's clock: an examinee whose time
    // ran out while his window was closed has used all his minutes, whatever the row last stored.
    void minutesAreTheServersCount()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("m1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("m2")).isEmpty());
        // Neither answered anything. m1 stored 5 minutes but his clock has run for 100; m2 used 30.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 60, "已用分钟" = 5,
"计时起点" = localtimestamp - interval '100 minutes' WHERE "考类" = ? AND "考试人" = 'm1')"),
                         {kit->category}));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 60, "已用分钟" = 30
WHERE "考类" = ? AND "考试人" = 'm2')"),
                         {kit->category}));
        FrmKsKaoSheng w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::pickItem(w.Combo考类, kit->category));
        DataGrid *g = w.grdDataGrid;
        const int minutes = int(ExamRoom::examineeColumns().indexOf(QStringLiteral("已用分钟")));
        auto minutesOf = [g, minutes](const QString &examinee) {
            for (int r = 0; r < g->rowCount(); ++r)
                if (g->text(r, 2) == examinee)
                    return g->text(r, minutes);
            return QString();
        };
        QCOMPARE(minutesOf(QStringLiteral("m1")), QStringLiteral("60"));
        QCOMPARE(minutesOf(QStringLiteral("m2")), QStringLiteral("30"));
        QTest::mouseClick(w.Command成绩, Qt::LeftButton);
        QCOMPARE(kit->examineeValue(QStringLiteral("m2"), QStringLiteral("考类排名")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("m1"), QStringLiteral("考类排名")).toInt(), 2);
    }

    // "Generate all": every examinee's set numbered 1..n cheapest first, then by nature, the rows counted, old
    // sets and sessions gone, each examinee a password of his own; a condition drawn at random per examinee.
    void generateAllNumbersEverySet()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"9", "AB", 2, 90}, {"0", "A", 1, 90}, {"15", "x", 5, 30}}));
        const QStringList examinees = {"a1", "a2", "a3"};
        for (const QString &e : examinees)
            QCOMPARE(ExamRoom::addExaminee(kit->category, e), 0);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("a1")).isEmpty());
        QVERIFY(!logIn(QStringLiteral("a1")).isEmpty());
        const QString oldToken = ExamRoom::Session.token;

        int n = 0, total = 0;
        QVERIFY(ExamRoom::generateCategory(kit->category, 50, &n, &total));
        QCOMPARE(n, 3);
        QCOMPARE(total, 15);
        QSet<QString> passwords;
        for (const QString &e : examinees) {
            QStringList natures;
            for (int i = 1; i <= 5; ++i)
                natures << kit->setValue(e, i, QStringLiteral("性质")).toString();
            // points 1 (natures 0, 1), 2 (4, 9), 5 (15); the condition's order within equal keys
            QCOMPARE(natures, QStringList({"0", "1", "4", "9", "15"}));
            QCOMPARE(kit->setRows(e), 5);
            QCOMPARE(kit->examineeValue(e, QStringLiteral("总题数")).toInt(), 5);
            QCOMPARE(kit->examineeValue(e, QStringLiteral("单选题数")).toInt(), 1);
            QCOMPARE(kit->examineeValue(e, QStringLiteral("总题分")).toDouble(), 11.0);
            QCOMPARE(kit->examineeValue(e, QStringLiteral("考试分钟")).toInt(), 6); // 330 s = 5.5, even 6
            passwords << kit->password(e);
        }
        QCOMPARE(passwords.size(), 3);
        QVERIFY(!answer(oldToken, key(QStringLiteral("a1"), 1), QStringLiteral("A")));

        // Drawn at random: every examinee's draw is his own (20 examinees drawing 2 of 5 would all agree once in
        // 10^19).
        for (int i = 4; i <= 20; ++i)
            QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("a%1").arg(i)), 0);
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = ? WHERE "考类" = ?)"),
                         {QStringLiteral("WHERE \"试卷号\" = '%1' ORDER BY random()").arg(kit->paper), kit->category}));
        QVERIFY(ExamRoom::generateCategory(kit->category, 2, &n, &total));
        QCOMPARE(total, 2 * n);
        QVERIFY(kit->env
                    .superValue(QStringLiteral(R"(SELECT count(DISTINCT s) FROM (SELECT string_agg("发表号", ','
ORDER BY "发表号") AS s FROM "考题库" WHERE "考类" = ? GROUP BY "考试人") AS x)"),
                                {kit->category})
                    .toInt() > 1);
    }

    // The condition is the organiser's SQL: one that closes the draw's query and adds rows of its own (a name that is
    // no examinee of the category, a question that is not in the bank, a question with points of its own, more
    // questions than the set size) adds nothing: every generated row is a question of the bank, with the bank's
    // values, for an examinee of the category, and no set is larger than the size asked. The added rows come from this
    // test's own paper: other tests share the server, and their questions come and go meanwhile.
    void drawConditionAddsNoForeignRows_data()
    {
        QTest::addColumn<QString>("added");
        QTest::newRow("a name that is no examinee")
            << R"('NOT-AN-EXAMINEE', q."发表号"::text, q."性质"::text, q."答案"::text, q."答题秒数", q."得分数", 1::bigint)";
        QTest::newRow("a question not in the bank")
            << R"('d1', 'NO-SUCH-QUESTION', '2', 'A', 30, 1::real, 1::bigint)";
        QTest::newRow("a bank question with points of its own")
            << R"('d1', q."发表号"::text, q."性质"::text, q."答案"::text, 999, 99::real, 0::bigint)";
        QTest::newRow("more questions than the set size")
            << R"('d1', q."发表号"::text, q."性质"::text, q."答案"::text, q."答题秒数", q."得分数", 0::bigint)";
    }

    void drawConditionAddsNoForeignRows()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, added);
        QVERIFY(kit->addQuestions({{"2", "A", 1, 30}, {"4", "B", 2, 30}, {"9", "AB", 3, 30}}));
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("d1")), 0);
        const QString condition =
            QStringLiteral(R"(WHERE "试卷号" = '%1') AS y) AS x UNION ALL SELECT %2 FROM (SELECT * FROM "总题库" WHERE "试卷号" = '%1') AS q,
generate_series(1, 5) AS g, (SELECT 1 FROM (SELECT 1)")
                .arg(kit->paper, added);
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = ? WHERE "考类" = ?)"), {condition, kit->category}));
        int n = 0, total = 0;
        QVERIFY(ExamRoom::generateCategory(kit->category, 4, &n, &total));
        const QString foreign = kit->env
                                    .superValue(QStringLiteral(R"(SELECT count(*) FROM "考题库" AS t
 WHERE t."考类" = ? AND (NOT EXISTS (SELECT 1 FROM "考生表" AS k WHERE k."考类" = t."考类" AND k."考试人" = t."考试人")
        OR NOT EXISTS (SELECT 1 FROM "总题库" AS b WHERE b."发表号" = t."发表号" AND b."得分数" = t."得分数"
                                                       AND b."答题秒数" = t."答题秒数")))"),
                                                {kit->category})
                                    .toString();
        QCOMPARE(foreign, QStringLiteral("0"));
        QVERIFY(kit->setRows(QStringLiteral("d1")) <= 4);
        QCOMPARE(kit->examineeValue(QStringLiteral("d1"), QStringLiteral("总题数")).toInt(), kit->setRows(QStringLiteral("d1")));
        QVERIFY(kit->examineeValue(QStringLiteral("d1"), QStringLiteral("总题分")).toDouble() < 99);
    }

    // An examinee's client that keeps its transaction busy (a statement every half second, under the pooler's idle
    // cut) holds his rows for as long as the sentinel lets it. No organiser's call waits on them: each answers while
    // the hostile transaction is still open, does its work for the other examinee, leaves the held one as he was and
    // says so.
    void organiserDoesNotWaitOnAHeldExaminee_data()
    {
        QTest::addColumn<QString>("call");
        for (const char *call :
             {"ranking", "scoring", "generate one", "generate all", "reset", "delete set", "delete examinee"})
            QTest::newRow(call) << QString::fromLatin1(call);
    }
    void organiserDoesNotWaitOnAHeldExaminee()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, call);
        const QString held = QStringLiteral("y1"), other = QStringLiteral("y2");
        QVERIFY(!kit->addExamineeWithSet(held).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(other).isEmpty());
        const QString heldPassword = kit->password(held), otherPassword = kit->password(other);
        const QString token = logIn(held);
        QVERIFY(!token.isEmpty());
        const qint64 row = key(held, 1);

        // The hostile client, as the client role on a session of its own: an answer and the minutes in one
        // transaction, kept busy until told to stop; then whether that transaction was still open.
        std::atomic<int> stage{0}; // 1 holding, 2 stop, 3 failed
        bool stillOpen = false;
        std::thread hostile([&] {
            CentralDb db(kit->env.client());
            bool ok = db.ok() && db.begin();
            if (ok)
                db.run(QStringLiteral(R"(SELECT count(*) FROM "KsHuiDa"(?, ?, ?))"), {token, row, QStringLiteral("B")},
                       &ok);
            if (ok)
                db.run(QStringLiteral(R"(SELECT "KsCunFenZhong"(?, 0))"), {token}, &ok);
            stage = ok ? 1 : 3;
            while (ok && stage == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                db.run(QStringLiteral("SELECT 1"), {}, &ok);
            }
            stillOpen = ok && db.commit();
        });
        while (stage == 0)
            QTest::qWait(20);
        QCOMPARE(int(stage), 1);

        doubles.prompter.clear();
        bool done = false;
        if (call == QStringLiteral("ranking")) {
            // the held examinee is named, so that the organiser knows the ranking is not complete
            QStringList skipped;
            done = VdqSqlKu::PaiMingKaoLei(kit->category, &skipped) && skipped == QStringList{held} &&
                   kit->examineeValue(other, QStringLiteral("考类排名")).toInt() != 990000 &&
                   kit->examineeValue(held, QStringLiteral("考类排名")).toInt() == 990000;
        } else if (call == QStringLiteral("scoring")) {
            done = ExamRoom::scoreExaminee(held, kit->category) == ExamRoom::Scoring::Busy &&
                   ExamRoom::scoreExaminee(other, kit->category) == ExamRoom::Scoring::Scored;
        } else if (call == QStringLiteral("generate one")) {
            done = VdqSqlKu::ShengChengKaoTi(held, kit->category, 50) == -1 &&
                   doubles.prompter.lastText() == ExamRoom::busyText() &&
                   VdqSqlKu::ShengChengKaoTi(other, kit->category, 50) == 2;
        } else if (call == QStringLiteral("generate all")) {
            int n = 0, total = 0;
            // the held examinee counts as a failed generation: one less in the total
            done = ExamRoom::generateCategory(kit->category, 50, &n, &total) && n == 2 && total == 1;
        } else if (call == QStringLiteral("reset")) {
            int busy = 0;
            done = ExamRoom::resetCategory(kit->category, &busy) && busy == 1 && kit->setRows(other) == 0 &&
                   kit->setRows(held) == 2;
        } else if (call == QStringLiteral("delete set")) {
            done = !VdqSqlKu::ShanChuKaoTi(held, kit->category) &&
                   doubles.prompter.lastText() == ExamRoom::busyText() && kit->setRows(held) == 2 &&
                   VdqSqlKu::ShanChuKaoTi(other, kit->category) && kit->setRows(other) == 0;
        } else if (call == QStringLiteral("delete examinee")) {
            done = !ExamRoom::deleteExaminee(kit->examineeValue(held, QStringLiteral("主键")).toInt()) &&
                   ExamRoom::deleteExaminee(kit->examineeValue(other, QStringLiteral("主键")).toInt()) &&
                   kit->examineeValue(held, QStringLiteral("主键")).isValid() &&
                   !kit->examineeValue(other, QStringLiteral("主键")).isValid();
        }
        stage = 2;
        hostile.join();
        QVERIFY(done);
        QVERIFY(stillOpen); // the organiser's calls answered while the examinee's rows were held
        // The held examinee was left as he was: his set and password, the answer his transaction gave.
        QCOMPARE(kit->password(held), heldPassword);
        QCOMPARE(kit->setValue(held, 1, QStringLiteral("考试回答")).toString(), QStringLiteral("B"));
        if (call.startsWith(QStringLiteral("generate")))
            QVERIFY(kit->password(other) != otherPassword);
    }

    // An organiser whose remote session ended meanwhile (12 hours, or log-ins elsewhere): the button's action says
    // so once and ends the remote log-in, instead of a rights or network message.
    void organiserSessionEnded_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("results") << QStringLiteral("Command成绩") << false;
        QTest::newRow("generate all") << QStringLiteral("Command整理") << true;
        QTest::newRow("generate one") << QStringLiteral("Command考生") << true;
        QTest::newRow("delete the category's sets") << QStringLiteral("Command删除") << true;
        QTest::newRow("refresh") << QStringLiteral("cmdRefresh") << false;
        QTest::newRow("test a condition") << QStringLiteral("Command测试") << false;
    }
    void organiserSessionEnded()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, button);
        QFETCH(bool, confirmed);
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("x1")).isEmpty());
        FrmKsKaoSheng examinees;
        FrmKsLeibie categories;
        QDialog *w = button == QStringLiteral("Command测试") ? static_cast<QDialog *>(&categories) : &examinees;
        w->show();
        examinees.Combo考类->setCurrentIndex(examinees.Combo考类->findText(kit->category));
        examinees.Combo考类_Click();
        examinees.grdDataGrid->setCurrentRow(0);
        for (int r = 0; r < categories.grdDataGrid->rowCount(); ++r)
            if (categories.grdDataGrid->item(r, 1) && categories.grdDataGrid->item(r, 1)->text() == kit->category)
                categories.grdDataGrid->setCurrentCell(r, 5);
        QVERIFY(kit->sql(QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                         {kit->organiserToken}));
        doubles.prompter.clear();
        if (confirmed)
            doubles.prompter.answers = {PromptAnswer::Yes};
        auto *b = w->findChild<QPushButton *>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(doubles.prompter.shown.size(), confirmed ? 2 : 1);
        QCOMPARE(doubles.prompter.lastText(), VdqUsbUser::SessionEndedText());
        QVERIFY(!YcDengLu);
        QVERIFY(UserRec.密码.isEmpty());
        QCOMPARE(kit->setRows(QStringLiteral("x1")), 2);
    }

    // The questions a window asks after an organiser's command without an answer, tried as the client role. Each
    // waits for a command still running on what it reads (here one kept open by another session) and answers what
    // that command left; a caller that keeps its own transaction open after asking holds nothing, so the organiser's
    // next command neither waits nor finds the examinee busy. The category's question changes nothing, whatever it
    // is given; only the organiser may ask.
    void questionsAfterNoAnswerWaitAndHoldNothing_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("command");
        QTest::newRow("examinee, generated") << "KsGlZhuangTai"
                                             << "KsGlShengCheng";
        QTest::newRow("examinee, added") << "KsGlZhuangTai"
                                         << "KsGlTianJia";
        QTest::newRow("category row, saved") << "KsGlKaoLeiChaXun"
                                             << "KsGlKaoLeiBaoCun";
    }
    void questionsAfterNoAnswerWaitAndHoldNothing()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, question);
        QFETCH(QString, command);
        const bool examinees = question == QLatin1String("KsGlZhuangTai");
        const bool adding = command == QLatin1String("KsGlTianJia");
        const QString e = adding ? QStringLiteral("q2") : QStringLiteral("q1");
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("q1")).isEmpty());
        const QString user = UserRec.用户号, token = UserRec.密码;
        // The category row as text, as the client sends it, with the note given (the row's own note when Null).
        const QString row = QStringLiteral(R"(ARRAY[l."单位", l."考类", l."有效日"::text, l."总题数"::text, l."选择串",
l."条件串", l."排序串", l."设置日"::text, l."现用否"::text, coalesce(?, l."说明"), l."知识题分"::text, l."判断题分"::text,
l."单选题分"::text, l."多选题分"::text, l."多选半分"::text, l."填空题分"::text, l."解答题分"::text, l."知识题数"::text,
l."判断题数"::text, l."单选题数"::text, l."多选题数"::text, l."填空题数"::text, l."解答题数"::text])");
        // The command and the question, each one call of the client role on the handle given.
        auto write = [&](CentralDb &db, const QString &note) {
            bool ok = false;
            QSqlQuery q = adding ? db.run(QStringLiteral(R"(SELECT "KsGlTianJia"(?, ?, ?, ?))"),
                                          {user, token, kit->category, e}, &ok)
                          : examinees
                              ? db.run(QStringLiteral(R"(SELECT "KsGlShengCheng"(?, ?, ?, ?, 50))"),
                                       {user, token, e, kit->category}, &ok)
                              : db.run(QStringLiteral(R"(SELECT "KsGlKaoLeiBaoCun"(?, ?, ?, %1) FROM "考类表" AS l
WHERE l."考类" = ?)")
                                           .arg(row),
                                       {user, token, kit->category, note, kit->category}, &ok);
            return ok && q.next() ? q.value(0).toString() : QStringLiteral("failed: ") + db.errorText();
        };
        auto ask = [&](CentralDb &db, const QString &note, const QString &asker, const QString &askerToken) {
            bool ok = false;
            QSqlQuery q = examinees ? db.run(QStringLiteral(R"(SELECT "密码" FROM "KsGlZhuangTai"(?, ?, ?, ?))"),
                                             {asker, askerToken, kit->category, e}, &ok)
                                    : db.run(QStringLiteral(R"(SELECT "KsGlKaoLeiChaXun"(?, ?, ?, %1) FROM "考类表" AS l
WHERE l."考类" = ?)")
                                                 .arg(row),
                                             {asker, askerToken, kit->category, note, kit->category}, &ok);
            if (!ok)
                return db.sqlState();
            return q.next() ? (examinees ? QStringLiteral("password ") : QString()) + q.value(0).toString()
                            : QStringLiteral("none");
        };
        const QString note = QStringLiteral("改过的说明");

        // Another caller than the organiser is refused.
        const QString someone =
            QStringLiteral("Qa") + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        const QString someoneToken = QStringLiteral("kit-") + kit->sfx + QStringLiteral("-someone");
        QVERIFY(kit->env.makeAccount(someone, QStringLiteral("Qpass1"), 9));
        kit->accounts << someone;
        kit->tokens << someoneToken;
        QVERIFY(kit->sql(QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间")
VALUES (xelorin_crypto.digest(?, 'sha256'), ?, '2099-01-01', localtimestamp + interval '1 hour'))"),
                         {someoneToken, someone}));
        {
            CentralDb db(kit->env.client());
            QCOMPARE(ask(db, note, someone, someoneToken), QStringLiteral("42501"));
        }

        // A command kept open by another session: the question waits for it, and answers what it left.
        CentralDb open(kit->env.client());
        QVERIFY(open.begin());
        bool ok = false;
        QSqlQuery pid = open.run(QStringLiteral("SELECT pg_backend_pid()"), {}, &ok);
        QVERIFY(ok && pid.next());
        const int openPid = pid.value(0).toInt();
        pid.finish();
        const QString written = write(open, note);
        QVERIFY2(!written.startsWith(QLatin1String("failed")), qPrintable(written));
        QString seen;
        QThread *asking = QThread::create([&] {
            CentralDb db(kit->env.client());
            seen = ask(db, note, user, token);
        });
        asking->start();
        QTRY_VERIFY_WITH_TIMEOUT(kit->env.superValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ? = "
                                                                    "ANY(pg_blocking_pids(pid))"),
                                                     {openPid})
                                         .toInt() == 1,
                                 10000);
        QVERIFY(open.commit());
        QVERIFY(asking->wait(20000));
        delete asking;
        QCOMPARE(seen, examinees ? QStringLiteral("password ") + kit->password(e) : QStringLiteral("1"));

        // The asker keeps his transaction open: the organiser's next command goes through at once all the same.
        CentralDb asker(kit->env.client());
        QVERIFY(asker.begin());
        QVERIFY(ask(asker, QStringLiteral("另一个说明"), user, token).startsWith(examinees ? "password" : "2"));
        CentralDb next(kit->env.client());
        QVERIFY(next.begin());
        QVERIFY(next.exec(QStringLiteral("SET LOCAL lock_timeout = '1s'")));
        // (generated again: its 2 questions, not the busy answer; added again: there already)
        const QString again = write(next, QStringLiteral("又一个说明"));
        QVERIFY2(again == (adding      ? QStringLiteral("1")
                           : examinees ? QStringLiteral("2")
                                       : QStringLiteral("true")),
                 qPrintable(again));
        QVERIFY(next.commit());
        asker.rollback();
        if (examinees)
            return;
        // The category's question wrote nothing: the row holds the last save's note, and a key without a row is told
        // so and left without one.
        QCOMPARE(kit->env.superValue(QStringLiteral(R"(SELECT "说明" FROM "考类表" WHERE "考类" = ?)"), {kit->category})
                     .toString(),
                 QStringLiteral("又一个说明"));
        CentralDb db(kit->env.client());
        QCOMPARE(ask(db, QStringLiteral("又一个说明"), user, token), QStringLiteral("1"));
        QCOMPARE(ask(db, QStringLiteral("不同"), user, token), QStringLiteral("2"));
        const QString none = kit->category + QStringLiteral("无");
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "KsGlKaoLeiChaXun"(?, ?, ?, NULL))"), {user, token, none}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(
            kit->env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {none}).toInt(),
            0);
    }

    // Every function refuses a text longer than the client sends before it does any work.
    void oversizedArgumentsAreRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("values");
        const QString big(129, u'x');
        const QString t = QStringLiteral("tok");
        QTest::newRow("log-in examinee") << R"(SELECT "令牌" FROM "KsDengLu"(?, ?, ?))" << QVariantList{"c", QString(51, u'x'), "1"};
        QTest::newRow("log-in password") << R"(SELECT "令牌" FROM "KsDengLu"(?, ?, ?))" << QVariantList{"c", "e", QString(51, u'1')};
        QTest::newRow("row token") << R"(SELECT * FROM "KsDuKaoSheng"(?))" << QVariantList{big};
        QTest::newRow("log-in name") << R"(SELECT "KsJiLuDengLu"(?, ?, ?, ?))"
                                     << QVariantList{t, QString(21, u'名'), "d", "1234567"};
        QTest::newRow("set token") << R"(SELECT * FROM "KsKaoTi"(?, 1))" << QVariantList{big};
        QTest::newRow("answer") << R"(SELECT * FROM "KsHuiDa"(?, 1, ?))" << QVariantList{t, QString(21, u'A')};
        QTest::newRow("minutes token") << R"(SELECT "KsCunFenZhong"(?, 1))" << QVariantList{big};
        QTest::newRow("seal token") << R"(SELECT "KsFengJuan"(?, 1))" << QVariantList{big};
        QTest::newRow("hand-in token") << R"(SELECT "KsJieShu"(?, 0, 0))" << QVariantList{big};
        QTest::newRow("score token") << R"(SELECT * FROM "KsPingFen"(?))" << QVariantList{big};
        QTest::newRow("picture question") << R"(SELECT * FROM "KsTuPian"(?, ?, 1))" << QVariantList{t, QString(41, u'q')};
        QTest::newRow("organiser user") << R"(SELECT * FROM "KsGlKaoSheng"(?, ?, ?))" << QVariantList{"123456789", t, "c"};
        QTest::newRow("organiser token") << R"(SELECT "KsGlTianJia"(?, ?, ?, ?))" << QVariantList{"Hwo", big, "c", "e"};
        QTest::newRow("category") << R"(SELECT "KsGlPaiMing"(?, ?, ?))" << QVariantList{"Hwo", t, QString(101, u'类')};
        QTest::newRow("generate examinee") << R"(SELECT "KsGlShengCheng"(?, ?, ?, ?, 50))"
                                           << QVariantList{"Hwo", t, QString(51, u'e'), "c"};
        QTest::newRow("generate all") << R"(SELECT * FROM "KsGlShengChengKaoLei"(?, ?, ?, 50))"
                                      << QVariantList{"Hwo", t, QString(101, u'c')};
        QTest::newRow("condition") << R"(SELECT "KsGlTongJi"(?, ?, ?))" << QVariantList{"Hwo", t, QString(10001, u' ')};
        QTest::newRow("category row") << R"(SELECT "KsGlKaoLeiBaoCun"(?, ?, NULL, ?::text[]))"
                                      << QVariantList{"Hwo", t, u'{' + QStringList(23, QString(10001, u'x')).join(u',') + u'}'};
        QTest::newRow("delete category") << R"(SELECT "KsGlKaoLeiShanChu"(?, ?, ?))" << QVariantList{"Hwo", t, QString(101, u'c')};
        QTest::newRow("score examinee") << R"(SELECT * FROM "KsGlPingFen"(?, ?, ?, ?))"
                                        << QVariantList{"Hwo", t, QString(51, u'e'), "c"};
        QTest::newRow("examinees asked after")
            << R"(SELECT * FROM "KsGlZhuangTai"(?, ?, ?, ?))" << QVariantList{"Hwo", t, "c", QString(51, u'e')};
        QTest::newRow("category asked after")
            << R"(SELECT "KsGlKaoLeiChaXun"(?, ?, ?, NULL))" << QVariantList{"Hwo", t, QString(101, u'c')};
    }
    void oversizedArgumentsAreRefused()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, call);
        QFETCH(QVariantList, values);
        CentralDb db(kit->env.client());
        QVERIFY(db.ok());
        bool ok = true;
        db.run(call, values, &ok);
        QVERIFY(!ok);
        QVERIFY2(db.errorText().contains(QStringLiteral("输入的内容超出了允许的长度")), qPrintable(db.errorText()));
        QCOMPARE(db.sqlState(), QStringLiteral("22001"));
    }
};

QTEST_MAIN(TestExamRoomRules)
#include "tst_examroom_rules.moc"
