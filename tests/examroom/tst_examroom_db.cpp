// The exam room's operations on the central server: set size, generation, the examinee's password and token,
// answers, minutes and hand-in, scoring with its report, ranking, and the limits of the rights.
#include "ExamRoomTestKit.h"
#include "core/db/CentralDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace VdqMain;

class TestExamRoomDb : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;

    // Proves the password as the log-in does; true when the server opened the exam session.
    bool logInExaminee(const QString &examinee, const QString &password)
    {
        return VdqSqlKu::DuKaoShengJiLu(examinee, kit->category, password);
    }

private slots:
    void init()
    {
        QVERIFY(startExamRoomTest(local, kit));
        doubles.prompter.clear();
    }
    void cleanup()
    {
        kit.reset();
        local.reset();
    }

    void setSizeIsClamped_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("size");
        QTest::newRow("150") << qint64(150) << 120;
        QTest::newRow("120") << qint64(120) << 120;
        QTest::newRow("30") << qint64(30) << 30;
        QTest::newRow("29") << qint64(29) << 100;
        QTest::newRow("0") << qint64(0) << 100;
        QTest::newRow("negative") << qint64(-7) << 100;
    }
    void setSizeIsClamped()
    {
        QFETCH(qint64, stored);
        QFETCH(int, size);
        QCOMPARE(ExamRoom::clampSetSize(stored), size);
    }

    void setSizeOfTheServer()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addCategory(150));
        QCOMPARE(VdqSqlKu::DuKaoLeiTiShu(kit->category), 120);
        QCOMPARE(VdqSqlKu::DuKaoLeiTiShu(QStringLiteral("没有这个考类") + kit->sfx), 100);
        QVERIFY(doubles.prompter.shown.isEmpty());
    }

    void reportHasFiveLines()
    {
        ExamRoom::Score s;
        s.总题数 = 4;
        s.总对数 = 3;
        s.总题分 = 4.5f;
        s.得分 = 2.5f;
        s.百分分 = 55.56f;
        s.知识题数 = s.知识对数 = s.判断题数 = s.判断对数 = s.单选题数 = s.单选对数 = s.多选题数 = 1;
        const QString r = ExamRoom::reportText(QStringLiteral("k1"), QStringLiteral("类"), s);
        QCOMPARE(r, QStringLiteral("[考生]：k1　　　　　[考类]：类\r\n\r\n"
                                   "总题数：4　　总对数：3　　总题分：4.5　　考生综合得分：2.5\r\n\r\n"
                                   "知识题：1/1　　　判断题：1/1　　　单选题：1/1\r\n\r\n"
                                   "多选题：0/1　　　填空题：0/0　　　解答题：0/0\r\n\r\n"
                                   "折算为百分制后，[实际得分] = 55.56 分。"));
        QCOMPARE(ExamRoom::percent(0, 0), 0.0f);
        QCOMPARE(ExamRoom::percent(2.5f, 4.5f), 55.56f);
    }

    // Cheapest first, then by nature; counts, points, minutes (a half to the even neighbour) and the reset row.
    void generationBuildsTheSetAndResetsTheRow()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions(
            {{"9", "AB", 2, 90}, {"1", "A", 1, 90}, {"0", "A", 1, 90}, {"15", "x", 5, 90}, {"3", "C", 1, 90}}));
        QVERIFY(kit->addCategory());
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("e1")), 0);
        QCOMPARE(kit->examineeValue(QStringLiteral("e1"), QStringLiteral("考试日")).toDate(), QDate(2000, 1, 1));
        QCOMPARE(kit->examineeValue(QStringLiteral("e1"), QStringLiteral("考试分钟")).toInt(), 90);
        QCOMPARE(kit->examineeValue(QStringLiteral("e1"), QStringLiteral("总题数")).toInt(), 100);
        QCOMPARE(kit->examineeValue(QStringLiteral("e1"), QStringLiteral("考类排名")).toInt(), 990000);

        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e1"), kit->category, 50), 5);
        QStringList natures;
        for (int i = 1; i <= 5; ++i)
            natures << kit->setValue(QStringLiteral("e1"), i, QStringLiteral("性质")).toString();
        QCOMPARE(natures, QStringList({"0", "1", "3", "9", "15"}));
        auto v = [this](const char *c) { return kit->examineeValue(QStringLiteral("e1"), QString::fromUtf8(c)); };
        QCOMPARE(v("总题数").toInt(), 5);
        QCOMPARE(v("知识题数").toInt(), 1);
        QCOMPARE(v("判断题数").toInt(), 1);
        QCOMPARE(v("单选题数").toInt(), 1);
        QCOMPARE(v("多选题数").toInt(), 1);
        QCOMPARE(v("解答题数").toInt(), 1);
        QCOMPARE(v("总题分").toDouble(), 10.0);
        QCOMPARE(v("考试分钟").toInt(), 8); // 450 s = 7.5 minutes
        QCOMPARE(v("考试日").toDate(), QDate(2010, 1, 1));
        QCOMPARE(v("有效日").toDateTime().date(), SqlNow.date().addDays(20));
        QCOMPARE(v("考类排名").toInt(), 990000);
        const QString password = v("密码").toString();
        QVERIFY(!password.isEmpty() && password.size() <= 7);
        QVERIFY(password.toInt() >= 0 && password.toInt() <= 1000000);
        QCOMPARE(QString::number(password.toInt()), password);

        // Three questions of 90 s: 4.5 minutes round to the even 4.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = ? WHERE "考类" = ?)"),
                         {kit->condition().replace(QStringLiteral("ORDER BY"),
                                                   QStringLiteral("AND \"性质\" IN ('0', '1', '3') ORDER BY")),
                          kit->category}));
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e1"), kit->category, 50), 3);
        QCOMPARE(v("考试分钟").toInt(), 4);
        QCOMPARE(kit->setRows(QStringLiteral("e1")), 3);
    }

    void generationWithoutQuestionsOrCondition()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 30}}));
        QVERIFY(kit->addCategory());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("e2")).isEmpty());
        QCOMPARE(kit->setRows(QStringLiteral("e2")), 1);

        // No question selected: the old set goes and the row is reset all the same.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = 'WHERE false' WHERE "考类" = ?)"),
                         {kit->category}));
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e2"), kit->category, 50), 0);
        QCOMPARE(kit->setRows(QStringLiteral("e2")), 0);
        QCOMPARE(kit->examineeValue(QStringLiteral("e2"), QStringLiteral("总题数")).toInt(), 0);
        QCOMPARE(kit->examineeValue(QStringLiteral("e2"), QStringLiteral("考试分钟")).toInt(), 0);

        // A condition that begins with a line break counts as empty: refused with the remote-error message.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考类表" SET "条件串" = ? WHERE "考类" = ?)"),
                         {QStringLiteral("\r\n") + kit->condition(), kit->category}));
        doubles.prompter.clear();
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e2"), kit->category, 50), -1);
        QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
    }

    // The organiser's condition runs with the rights to read 总题库 only.
    void conditionCannotReachAnythingElse_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("passwords") << R"(WHERE "发表号" IN (SELECT "密码" FROM "考生表"))";
        QTest::newRow("sessions") << R"(WHERE EXISTS (SELECT 1 FROM "登录会话"))";
        QTest::newRow("second statement") << R"(WHERE true; DELETE FROM "考类表")";
        QTest::newRow("comment out the limit") << R"(WHERE true; DELETE FROM "考类表" --)";
        QTest::newRow("union with users") << R"(WHERE false UNION SELECT "用户号", '', '', 0, 0 FROM "用户表")";
        QTest::newRow("lock rows") << R"(WHERE true FOR UPDATE)";
        QTest::newRow("crypto") << R"(WHERE xelorin_crypto.digest('a', 'sha256') IS NOT NULL)";
        QTest::newRow("server function") << R"(WHERE "KsGlTongJi"('Hwo', '', 'WHERE true') > 0)";
        QTest::newRow("large object") << R"(WHERE lo_from_bytea(0, '\x41'::bytea) > 0)";
    }
    void conditionCannotReachAnythingElse()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, condition);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 30}}));
        QVERIFY(kit->addCategory(50, condition));
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("e3")), 0);
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e3"), kit->category, 50), -1);
        QCOMPARE(VdqSqlKu::TongJiYuanChengTiShu(condition), -1);
        QCOMPARE(kit->setRows(QStringLiteral("e3")), 0);
        QVERIFY(
            kit->env.superValue(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {kit->category})
                .toInt() == 1);
        QCOMPARE(VdqSqlKu::TongJiYuanChengTiShu(kit->condition()), 1);
    }

    void onlyTheOrganiserWorksOnTheServer()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 30}}));
        QVERIFY(kit->addCategory());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("e4")).isEmpty());
        // A level-9 account that is neither privileged user number, claiming to be the organiser.
        QVERIFY(kit->logInOrganiser(QStringLiteral("Ksn") + kit->sfx.right(4), 9));
        UserRec.用户号 = QStringLiteral("Hwo"); // the token belongs to another account
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e4"), kit->category, 50), -1);
        QVector<QVector<QVariant>> rows;
        QVERIFY(!ExamRoom::examineeRows(kit->category, rows));
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("e5")), -1);
        QVERIFY(!ExamRoom::resetCategory(kit->category));
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("e4"), kit->category), QString());
        QCOMPARE(kit->setRows(QStringLiteral("e4")), 1);

        // The client role reads neither the sets, the passwords nor the condition's function.
        CentralDb db(kit->env.client());
        for (const char *s : {R"(SELECT * FROM "考题库")", R"(SELECT "密码" FROM "考生表")",
                              R"(SELECT * FROM xelorin_ks_select('WHERE true', 1))", R"(SELECT * FROM "考场会话")",
                              R"(SELECT * FROM xelorin_ks_score('e4', 'x'))"})
            QVERIFY2(!db.execDirect(QString::fromUtf8(s)), s);
    }

    void examineeProvesThePassword()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 30}, {"2", "B", 1, 30}}));
        QVERIFY(kit->addCategory());
        const QString pw = kit->addExamineeWithSet(QStringLiteral("e6"));
        QVERIFY(!pw.isEmpty());
        doubles.prompter.clear();
        QVERIFY(!logInExaminee(QStringLiteral("e6"), pw + u'9'));
        QVERIFY(!logInExaminee(QStringLiteral("e6"), QString()));
        QVERIFY(!ExamRec.找到否);
        QVERIFY(doubles.prompter.shown.isEmpty());
        // Each failure keeps its place in the examinee's lane; an examinee the category does not have records nothing.
        const QString key = QStringLiteral("ks:") + kit->category + QChar(1);
        auto attempts = [&](const QString &examinee) {
            return kit->env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "键" = ?)"), {key + examinee})
                .toInt();
        };
        QCOMPARE(attempts(QStringLiteral("e6")), 2);
        QVERIFY(!logInExaminee(QStringLiteral("e6x"), pw));
        QCOMPARE(attempts(QStringLiteral("e6x")), 0);
        QVERIFY(doubles.prompter.shown.isEmpty());
        // Within the transaction that tried, the outcome cannot be learnt (and a rollback would undo the count).
        {
            CentralDb db(kit->env.client());
            QVERIFY(db.begin());
            bool ok = false;
            QSqlQuery q =
                db.run(QStringLiteral("SELECT \"KsDengLu\"(?, ?, ?)"), {kit->category, QStringLiteral("e6"), pw}, &ok);
            QVERIFY(ok && q.next());
            const QString token = q.value(0).toString();
            q = db.run(QStringLiteral("SELECT * FROM \"KsDuKaoSheng\"(?)"), {token}, &ok);
            QVERIFY(ok);
            QVERIFY(!q.next());
            db.rollback();
        }
        QVERIFY(logInExaminee(QStringLiteral("e6"), pw));
        QVERIFY(ExamRec.找到否);
        QCOMPARE(ExamRec.考试人, QStringLiteral("e6"));
        QCOMPARE(ExamRec.总题数, 2);
        QCOMPARE(ExamRec.密码, pw);
        QCOMPARE(ExamRoom::Session.examinee, QStringLiteral("e6"));
        QCOMPARE(attempts(QStringLiteral("e6")), 3);

        // The log-in is recorded through the token; names are cut to 20 characters.
        QVERIFY(ExamRoom::recordLogIn(QString(25, u'名'), QStringLiteral("部门"), QStringLiteral("1234567")));
        QCOMPARE(kit->examineeValue(QStringLiteral("e6"), QStringLiteral("姓名")).toString(), QString(20, u'名'));
        QCOMPARE(kit->examineeValue(QStringLiteral("e6"), QStringLiteral("登录次数")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("e6"), QStringLiteral("考试日")).toDateTime().date(), SqlNow.date());

        // A new set (new password) ends the session.
        QCOMPARE(VdqSqlKu::ShengChengKaoTi(QStringLiteral("e6"), kit->category, 50), 2);
        QVERIFY(!ExamRoom::recordLogIn(QStringLiteral("张三"), QStringLiteral("部门"), QStringLiteral("1234567")));
        QCOMPARE(kit->examineeValue(QStringLiteral("e6"), QStringLiteral("登录次数")).toInt(), 0);
        QCOMPARE(kit->examineeValue(QStringLiteral("e6"), QStringLiteral("姓名")).toString(), QString(20, u'名'));
    }

    // Answers are judged and stored by the server, for the examinee's own rows and until the hand-in.
    void answersMinutesAndHandIn()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 60}, {"10", "AB", 2, 60}}));
        QVERIFY(kit->addCategory());
        const QString pwA = kit->addExamineeWithSet(QStringLiteral("a1"));
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("b1")).isEmpty());
        QVERIFY(logInExaminee(QStringLiteral("a1"), pwA));
        const qint64 keyA1 = kit->env
                                 .superValue(QStringLiteral(R"(SELECT "主键" FROM "考题库" WHERE "考类" = ? AND
"考试人" = 'a1' AND "顺序号" = 1)"),
                                             {kit->category})
                                 .toLongLong();
        const qint64 keyB1 = kit->env
                                 .superValue(QStringLiteral(R"(SELECT "主键" FROM "考题库" WHERE "考类" = ? AND
"考试人" = 'b1' AND "顺序号" = 1)"),
                                             {kit->category})
                                 .toLongLong();
        // The server stores the points but does not tell them while the exam is open.
        float earned = -1;
        QVERIFY(ExamRoom::saveAnswer(keyA1, QStringLiteral("A"), &earned, nullptr));
        QCOMPARE(earned, 0.0f);
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试得分")).toFloat(), 1.0f);
        QVERIFY(ExamRoom::saveAnswer(keyA1, QStringLiteral("a"), &earned, nullptr));
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试得分")).toFloat(), 0.0f);
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试回答")).toString(), QStringLiteral("a"));
        // Another examinee's row is out of reach.
        QVERIFY(!ExamRoom::saveAnswer(keyB1, QStringLiteral("A"), &earned, nullptr));
        QVERIFY(kit->setValue(QStringLiteral("b1"), 1, QStringLiteral("考试回答")).isNull());

        // Minutes only grow.
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("a1"), kit->category, 3));
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("a1"), kit->category, 1));
        QCOMPARE(kit->examineeValue(QStringLiteral("a1"), QStringLiteral("已用分钟")).toInt(), 3);

        // The percentage handed in is the server's own, not the one the client claims ("a" against "A": 0).
        ExamRec.已用分钟 = 4;
        QVERIFY(VdqSqlKu::JieShuKaoShi(QStringLiteral("a1"), kit->category, 12.5f));
        QCOMPARE(kit->examineeValue(QStringLiteral("a1"), QStringLiteral("考毕否")).toBool(), true);
        QCOMPARE(kit->examineeValue(QStringLiteral("a1"), QStringLiteral("百分分")).toFloat(), 0.0f);
        QCOMPARE(kit->examineeValue(QStringLiteral("a1"), QStringLiteral("已用分钟")).toInt(), 4);
        // Handed in: no more answers.
        QVERIFY(!ExamRoom::saveAnswer(keyA1, QStringLiteral("A"), &earned, nullptr));
        QCOMPARE(kit->setValue(QStringLiteral("a1"), 1, QStringLiteral("考试回答")).toString(), QStringLiteral("a"));
    }

    // The set as the examinee reads it: in the order of 顺序号 and then of the row's key (rows of one 顺序号 included),
    // no more rows than asked for, each with the bank columns of its own question, and a question that has left the
    // bank with its row and no bank columns.
    void setReadInOrderWithItsQuestions()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"2", "A"}, {"2", "B"}, {"3", "C"}, {"3", "D"}, {"4", "AB"}}));
        QVERIFY(kit->addCategory());
        const QString pw = kit->addExamineeWithSet(QStringLiteral("r1"));
        QVERIFY(!pw.isEmpty());
        QCOMPARE(kit->setRows(QStringLiteral("r1")), 5);
        // 顺序号 1, 1, 0, 1, 0 for the rows in the order of their keys; the set's second question leaves the bank.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" AS t SET "顺序号" = (ARRAY[1, 1, 0, 1, 0])[r.n]
  FROM (SELECT "主键", row_number() OVER (ORDER BY "主键") AS n FROM "考题库" WHERE "考类" = ? AND "考试人" = 'r1') AS r
 WHERE t."主键" = r."主键")"),
                         {kit->category}));
        const QString gone = kit->env
                                 .superValue(QStringLiteral(R"(SELECT "发表号" FROM "考题库" WHERE "考类" = ?
   AND "考试人" = 'r1' ORDER BY "主键" OFFSET 1 LIMIT 1)"),
                                             {kit->category})
                                 .toString();
        QVERIFY(kit->sql(QStringLiteral(R"(DELETE FROM "总题库" WHERE "发表号" = ?)"), {gone}));
        const QStringList expected =
            kit->env
                .superValue(QStringLiteral(R"(SELECT string_agg(t."主键" || ':' || coalesce(q."问题", '-'), ' '
                                                 ORDER BY t."顺序号", t."主键")
  FROM (SELECT * FROM "考题库" WHERE "考类" = ? AND "考试人" = 'r1' ORDER BY "顺序号", "主键" LIMIT 4) AS t
  LEFT JOIN "总题库" AS q ON q."发表号" = t."发表号")"),
                            {kit->category})
                .toString()
                .split(u' ');
        QCOMPARE(expected.size(), 4);
        QVERIFY(logInExaminee(QStringLiteral("r1"), pw));
        CentralDb db(kit->env.client());
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "主键", "问题", "发表号" FROM "KsKaoTi"(?, 4))"),
                             {ExamRoom::Session.token}, &ok);
        QVERIFY(ok);
        QStringList read;
        while (q.next()) {
            read << q.value(0).toString() + u':' + (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
            QCOMPARE(q.value(2).isNull(), q.value(1).isNull());
        }
        QCOMPARE(read, expected);
        QVERIFY(read.join(u' ').contains(QStringLiteral(":-")));
    }

    // The keys, worked answers and points of the examinee's own set reach his token only once the exam is
    // finished (handed in, or the minutes used up); until then neither answering nor his own scoring tells them.
    void keysOnlyAfterTheExam()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"2", "B", 1, 60}, {"14", "42", 2, 60}}));
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "解答" = 'worked' WHERE "试卷号" = ?)"), {kit->paper}));
        QVERIFY(kit->addCategory());
        const QString pwK = kit->addExamineeWithSet(QStringLiteral("k1"));
        const QString pwM = kit->addExamineeWithSet(QStringLiteral("m1"));
        QVERIFY(!pwK.isEmpty() && !pwM.isEmpty());

        CentralDb db(kit->env.client());
        QVERIFY(db.ok());
        // Every row of the set as the client role reads it: key, 考试得分, 答案, 解答.
        auto read = [&db](const QString &token) {
            bool ok = false;
            QSqlQuery q = db.run(QStringLiteral(R"(SELECT "主键", "考试得分", "答案", "解答" FROM "KsKaoTi"(?, 200))"),
                                 {token}, &ok);
            QVector<QVector<QVariant>> rows;
            while (ok && q.next())
                rows.append({q.value(0), q.value(1), q.value(2), q.value(3)});
            return rows;
        };
        auto run = [&db](const QString &statement, const QVariantList &values) {
            bool ok = false;
            QSqlQuery q = db.run(statement, values, &ok);
            return ok && q.next() ? QVariantList{q.value(0), q.value(1)} : QVariantList{};
        };

        QVERIFY(logInExaminee(QStringLiteral("k1"), pwK));
        const QString token = ExamRoom::Session.token;
        QVector<QVector<QVariant>> rows = read(token);
        QCOMPARE(rows.size(), 2);
        const qint64 key1 = rows[0][0].toLongLong();
        // A right answer: stored, but its points do not come back.
        const QVariantList told =
            run(QStringLiteral(R"(SELECT * FROM "KsHuiDa"(?, ?, ?))"), {token, key1, QStringLiteral("B")});
        QCOMPARE(told.size(), 2);
        QVERIFY(told[0].isNull());
        QCOMPARE(kit->setValue(QStringLiteral("k1"), 1, QStringLiteral("考试得分")).toFloat(), 1.0f);
        for (const QVector<QVariant> &r : read(token))
            QVERIFY(r[1].isNull() && r[2].isNull() && r[3].isNull());
        // Nor does his own scoring count the right answers of an open exam.
        QVERIFY(run(QStringLiteral(R"(SELECT "总对数", "得分" FROM "KsPingFen"(?))"), {token}).isEmpty());
        QVERIFY(VdqSqlKu::PingFenKaoSheng(QStringLiteral("k1"), kit->category).isEmpty());
        QCOMPARE(kit->examineeValue(QStringLiteral("k1"), QStringLiteral("总对数")).toInt(), 0);

        // Handed in: the keys, the worked answers and the points are his to see.
        QVERIFY(VdqSqlKu::JieShuKaoShi(QStringLiteral("k1"), kit->category, 0));
        rows = read(token);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][1].toFloat(), 1.0f);
        QCOMPARE(rows[0][2].toString(), QStringLiteral("B"));
        QCOMPARE(rows[1][2].toString(), QStringLiteral("42"));
        QCOMPARE(rows[0][3].toString(), QStringLiteral("worked"));
        QVERIFY(!VdqSqlKu::PingFenKaoSheng(QStringLiteral("k1"), kit->category).isEmpty());

        // Minutes used up without a hand-in: the keys show, and from then on no answer is taken.
        QVERIFY(logInExaminee(QStringLiteral("m1"), pwM));
        const QString tokenM = ExamRoom::Session.token;
        QVERIFY(read(tokenM)[0][2].isNull());
        const int allowed = kit->examineeValue(QStringLiteral("m1"), QStringLiteral("考试分钟")).toInt();
        QVERIFY(VdqSqlKu::CunYiYongFenZhong(QStringLiteral("m1"), kit->category, allowed));
        rows = read(tokenM);
        QCOMPARE(rows[0][2].toString(), QStringLiteral("B"));
        QVERIFY(run(QStringLiteral(R"(SELECT * FROM "KsHuiDa"(?, ?, ?))"),
                    {tokenM, rows[1][0].toLongLong(), QStringLiteral("42")})
                    .isEmpty());
        QVERIFY(kit->setValue(QStringLiteral("m1"), 2, QStringLiteral("考试回答")).isNull());
    }

    // The bank's pictures leave the server only for a question of the examinee's own set, through the exam token.
    void picturesOnlyForTheOwnSet()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"1", "A", 1, 30, "png"}}));
        QVERIFY(kit->addCategory());
        const QString pwA = kit->addExamineeWithSet(QStringLiteral("t1"));
        QVERIFY(!pwA.isEmpty());
        // A question added later is in the set of an examinee generated afterwards only.
        QVERIFY(kit->addQuestions({{"1", "B", 1, 30, "png"}}));
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("t2")).isEmpty());
        const QString own = kit->questionIds[0], other = kit->questionIds[1];
        const QByteArray picture =
            kit->env.superValue(QStringLiteral(R"(SELECT "位图" FROM "总题库" WHERE "发表号" = ?)"), {own})
                .toByteArray();
        QVERIFY(!picture.isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "图片2" = 'png', "位图2" = ? WHERE "发表号" = ?)"),
                         {picture + "2", own}));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tu.png"));
        auto bytes = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Without an exam session nothing is handed out.
        ExamRoom::Session = {};
        QVERIFY(!VdqSqlKu::XiaZaiTuPianDaoWenJian(own, file, 1));
        QVERIFY(!QFile::exists(file));

        QVERIFY(logInExaminee(QStringLiteral("t1"), pwA));
        QVERIFY(VdqSqlKu::XiaZaiTuPianDaoWenJian(own, file, 1));
        QCOMPARE(bytes(), picture);
        QVERIFY(VdqSqlKu::XiaZaiTuPianDaoWenJian(own, file, 2));
        QCOMPARE(bytes(), picture + "2");
        // Another examinee's question: refused, and the file of the last picture is not left behind.
        QVERIFY(!VdqSqlKu::XiaZaiTuPianDaoWenJian(other, file, 1));
        QVERIFY(!QFile::exists(file));

        // The client role cannot read the pictures (nor their types) of the bank directly.
        CentralDb db(kit->env.client());
        QVERIFY(db.ok());
        QVERIFY(db.execDirect(QStringLiteral(R"(SELECT "发表号", "性质" FROM "总题库" LIMIT 1)")));
        for (const char *c : {"位图", "位图2", "图片", "图片2"}) {
            QVERIFY2(!db.execDirect(QStringLiteral(R"(SELECT "%1" FROM "总题库" LIMIT 1)").arg(QString::fromUtf8(c))),
                     c);
            QVERIFY2(db.errorText().contains(QLatin1String("permission denied")), qPrintable(db.errorText()));
        }
    }

    void scoringAgainstTheBank()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions(
            {{"0", "A", 0.5, 30}, {"1", "B", 1, 30}, {"3", "C", 1, 30}, {"9", "AB", 2, 30}, {"16", "D", 0, 30}}));
        QVERIFY(kit->addCategory());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s1")).isEmpty());
        // Answers as stored by the exam window: 1..3 right, the multiple choice in lower case, nature 16 right.
        const QStringList answers = {"A", "B", "C", "ab", "D"};
        for (int i = 1; i <= 5; ++i) {
            const QString nature = kit->setValue(QStringLiteral("s1"), i, QStringLiteral("性质")).toString();
            const int k = QStringList({"0", "16", "1", "3", "9"}).indexOf(nature); // order of the set
            QVERIFY(k >= 0);
            const QString a = QStringList({"A", "D", "B", "C", "ab"})[k];
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试回答" = ? WHERE "考类" = ? AND "考试人" = 's1'
AND "顺序号" = ?)"),
                             {a, kit->category, i}));
        }
        Q_UNUSED(answers);
        const QString report = VdqSqlKu::PingFenKaoSheng(QStringLiteral("s1"), kit->category);
        QVERIFY2(report.contains(QStringLiteral("总题数：5　　总对数：4　　总题分：4.5　　考生综合得分：2.5")),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("知识题：1/1　　　判断题：1/1　　　单选题：1/1")));
        QVERIFY(report.contains(QStringLiteral("多选题：0/1　　　填空题：0/0　　　解答题：0/0")));
        QVERIFY(report.endsWith(QStringLiteral("[实际得分] = 55.56 分。")));
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("百分分")).toFloat(), 55.56f);
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("总对数")).toInt(), 4);
        // Scoring again changes nothing.
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("s1"), kit->category), report);

        // A key corrected in the bank counts, and the set's copy follows it.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "总题库" SET "答案" = 'ab' WHERE "试卷号" = ? AND "性质" = '9')"),
                         {kit->paper}));
        QVERIFY(VdqSqlKu::PingFenKaoSheng(QStringLiteral("s1"), kit->category).contains(QStringLiteral("多选题：1/1")));

        // A question gone from the bank: what exists is scored; the question stays in the set but adds nothing.
        QVERIFY(kit->sql(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ? AND "性质" = '0')"), {kit->paper}));
        const QString rest = VdqSqlKu::PingFenKaoSheng(QStringLiteral("s1"), kit->category);
        QVERIFY2(rest.contains(QStringLiteral("总题数：5　　总对数：4　　总题分：4　　考生综合得分：4")), qPrintable(rest));
        QVERIFY(rest.contains(QStringLiteral("知识题：0/0")));
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("百分分")).toFloat(), 100.0f);

        // A set without rows cannot be scored: nothing is written.
        QVERIFY(kit->sql(QStringLiteral(R"(DELETE FROM "考题库" WHERE "考类" = ?)"), {kit->category}));
        QCOMPARE(VdqSqlKu::PingFenKaoSheng(QStringLiteral("s1"), kit->category), QString());
        QCOMPARE(kit->examineeValue(QStringLiteral("s1"), QStringLiteral("总题数")).toInt(), 5);
    }

    // The percentage is the single's own value with two decimals: 50 of 101 points is 49.50, not 49.51 (which a
    // cut to six digits first would give).
    void percentIsRoundedOnce()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"2", "A", 50, 30}, {"2", "B", 51, 30}}));
        QVERIFY(kit->addCategory());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("s2")).isEmpty());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试回答" = 'A' WHERE "考类" = ? AND "考试人" = 's2'
AND "得分数" = 50)"),
                         {kit->category}));
        const QString report = VdqSqlKu::PingFenKaoSheng(QStringLiteral("s2"), kit->category);
        QVERIFY2(report.endsWith(QStringLiteral("[实际得分] = 49.5 分。")), qPrintable(report));
        QCOMPARE(kit->examineeValue(QStringLiteral("s2"), QStringLiteral("百分分")).toFloat(), 49.5f);
        QCOMPARE(ExamRoom::percent(50, 101), 49.5f);
    }

    void rankingByPercentThenMinutes()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addCategory());
        const struct {
            const char *who;
            double percent;
            int minutes;
        } rows[] = {{"r1", 80, 30}, {"r2", 95, 50}, {"r3", 95, 40}};
        for (const auto &r : rows) {
            QCOMPARE(ExamRoom::addExaminee(kit->category, QString::fromUtf8(r.who)), 0);
            QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "百分分" = ?, "已用分钟" = ? WHERE "考类" = ? AND
"考试人" = ?)"),
                             {r.percent, r.minutes, kit->category, QString::fromUtf8(r.who)}));
            QVERIFY(kit->sql(QStringLiteral(R"(INSERT INTO "考题库" ("考类", "考试人", "顺序号", "发表号")
VALUES (?, ?, 1, 'x'))"),
                             {kit->category, QString::fromUtf8(r.who)}));
        }
        // An examinee without a set (added after the generation) is ranked like one who has not handed in.
        QCOMPARE(ExamRoom::addExaminee(kit->category, QStringLiteral("r4")), 0);
        QVERIFY(VdqSqlKu::PaiMingKaoLei(kit->category));
        QCOMPARE(kit->examineeValue(QStringLiteral("r1"), QStringLiteral("考类排名")).toInt(), 3);
        QCOMPARE(kit->examineeValue(QStringLiteral("r2"), QStringLiteral("考类排名")).toInt(), 2);
        QCOMPARE(kit->examineeValue(QStringLiteral("r3"), QStringLiteral("考类排名")).toInt(), 1);
        QCOMPARE(kit->examineeValue(QStringLiteral("r4"), QStringLiteral("考类排名")).toInt(), 4);

        doubles.prompter.clear();
        QVERIFY(!VdqSqlKu::PaiMingKaoLei(kit->category + QStringLiteral("空")));
        QCOMPARE(doubles.prompter.lastText(), YcErrMsg);
    }
};

QTEST_MAIN(TestExamRoomDb)
#include "tst_examroom_db.moc"
