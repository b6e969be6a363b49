// The exam window when the network or the server fails under it: an answer that does not reach the server (the
// connection refused, lost, or without an answer in time) is said to be unsaved, in the words of a network failure,
// and the question stays as stored, while a refusal by the server keeps the window's own message; the minute's save
// waits once. The server is reached through a relay to the pooler that the test breaks.
#include "../core/SilentRelay.h"
#include "../exchange/ExchangeTestKit.h"
#include "ExamRoomTestKit.h"
#include "core/VdqSqlKu.h"
#include "examroom/FrmKsKaoShi.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using namespace VdqMain;

class TestExamRoomNetwork : public QObject {
    Q_OBJECT
    TestSupport::Doubles doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    std::unique_ptr<ExamRoomKit> kit;
    std::unique_ptr<SilentRelay> relay;

    // Generates the examinee's set and logs him in through the relay, as the log-in window does.
    bool sitDown(const QString &examinee)
    {
        const QString pw = kit->addExamineeWithSet(examinee);
        if (pw.isEmpty())
            return false;
        relay = std::make_unique<SilentRelay>(kit->env.get("PORT").toInt());
        CentralTarget t = CentralTarget::parse(kit->env.client());
        t.port = relay->port();
        CnnSql1 = CnnSql2 = CnnSql = t.toConnectionString();
        UserRec.用户号 = QStringLiteral("单机用户");
        UserRec.信誉度 = 7;
        return relay->ok() && VdqSqlKu::DuKaoShengJiLu(examinee, kit->category, pw);
    }
    QWidget *widget(QWidget &w, const QString &name) { return w.findChild<QWidget *>(name); }
    QString answerOf(const QString &examinee, int order)
    {
        return kit->setValue(examinee, order, QStringLiteral("考试回答")).toString();
    }

private slots:
    void init()
    {
        local = std::make_unique<TestSupport::LocalFixture>(false);
        kit = std::make_unique<ExamRoomKit>();
        if (kit->available())
            QVERIFY(kit->setUp());
        doubles.prompter.clear();
    }
    void cleanup()
    {
        Services::setPrompter(&doubles.prompter);
        relay.reset();
        kit.reset();
        local.reset();
    }

    void anAnswerThatDoesNotArriveIsSaidUnsaved_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("connection lost") << "lost";
        QTest::newRow("no answer") << "silent";
    }
    void anAnswerThatDoesNotArriveIsSaidUnsaved()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, failure);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("w1")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QCOMPARE(w.position(), 1);

        if (failure == QLatin1String("refused"))
            relay->refuse();
        else if (failure == QLatin1String("lost"))
            relay->dropOnRequest(true);
        else
            relay->freeze();
        RealBoxes boxes;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        const qint64 waited = clock.elapsed();
        QCOMPARE(boxes.texts(), QStringList{FrmKsKaoShi::AnswerNotSavedText()});
        QCOMPARE(boxes.shown.first().title, programTitle());
        if (failure == QLatin1String("silent"))
            QVERIFY2(waited >= 14000 && waited < 60000, qPrintable(QString::number(waited)));
        // Nothing stored, nothing shown as answered: the question stays, without the mark the server never got.
        QVERIFY(answerOf(QStringLiteral("w1"), 1).isEmpty());
        QCOMPARE(w.position(), 1);
        QCOMPARE(w.gridColour(1), 0);
        QCOMPARE(w.answeredFlag(1), 0);
        QVERIFY(widget(w, QStringLiteral("LabCok"))->isHidden());
        QVERIFY(w.isVisible());

        // The network back: the same click stores the answer and goes on.
        if (failure == QLatin1String("refused"))
            CnnSql = kit->env.client();
        relay->dropOnRequest(false);
        relay->thaw();
        boxes.clear();
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        QCOMPARE(answerOf(QStringLiteral("w1"), 1), QStringLiteral("C"));
        QCOMPARE(w.gridColour(1), 1);
        QCOMPARE(w.position(), 2);

        // A refusal by the server (the exam handed in from another computer) keeps the window's own message.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考毕否" = true WHERE "考类" = ? AND "考试人" = 'w1')"),
                         {kit->category}));
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabA"))));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("考试过程中，因多次修改同一道试题的数据，现需要重新提取远程数据！")});
        QCOMPARE(boxes.shown.first().title, QStringLiteral("重新提取数据"));
        QVERIFY(answerOf(QStringLiteral("w1"), 2).isEmpty());
        QCOMPARE(w.position(), 2);
    }

    // The once-a-minute save meets a silent server: it waits the command timeout once, the examinee gets the
    // remote-error message once, and the minute goes with the next save that arrives.
    void theMinuteSaveWaitsOnce()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("w3")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        relay->freeze();
        RealBoxes boxes;
        for (int i = 0; i < 59; ++i)
            w.MyTimer_Timer();
        QElapsedTimer clock;
        clock.start();
        w.MyTimer_Timer();
        const qint64 waited = clock.elapsed();
        // One wait of 15 s, never a second one to ask whether the session lives.
        QVERIFY2(waited >= 14000 && waited < 28000, qPrintable(QString::number(waited)));
        QCOMPARE(boxes.texts(), QStringList{YcErrMsg});
        QCOMPARE(ExamRec.已用分钟, 1);
        QVERIFY(w.examOpen());

        relay->thaw();
        boxes.clear();
        for (int i = 0; i < 60; ++i)
            w.MyTimer_Timer();
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        QCOMPARE(kit->examineeValue(QStringLiteral("w3"), QStringLiteral("已用分钟")).toInt(), 2);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QString::number(ExamRec.考试分钟 - 2));
    }
};

QTEST_MAIN(TestExamRoomNetwork)
#include "tst_examroom_network.moc"
