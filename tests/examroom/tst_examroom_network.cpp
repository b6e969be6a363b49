// The exam window when the network or the server fails under it: what it says is what the server holds. An answer
// that never reached the server is said to be unsaved; one sent without a reply is looked up on the server first
// (taken when the server holds it, unknown only while the server cannot be reached); a refusal by the server keeps
// the window's own message. A hand-in the server holds (its reply lost, or made from another computer) ends the exam
// in the window; a forced hand-in is said to be done only when the server holds it, and comes within seconds of the
// server being back. The minute's save waits once; calls that wait and a message box left open take nothing from the
// exam's time, which stays the server's. The organiser's ranking says it is done only when the server did it. The
// server is reached through a relay to the pooler that the test breaks.
#include "../core/SilentRelay.h"
#include "../exchange/ExchangeTestKit.h"
#include "ExamRoomTestKit.h"
#include "core/VdqSqlKu.h"
#include "examroom/FrmKsKaoSheng.h"
#include "examroom/FrmKsLeibie.h"
#include "examroom/FrmKsKaoShi.h"
#include "widgets/parts/DataGrid.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>

using namespace VdqMain;

namespace {
// The real message boxes, each closed by a click on its default button once it has been open as long as `holdMs`
// says for its text; records the text and when (on `since`) each one opened.
class HeldBoxes : public QObject {
public:
    struct Shown {
        QString text;
        qint64 at;
    };
    QVector<Shown> shown;
    std::function<int(const QString &)> holdMs = [](const QString &) { return 0; };
    std::function<void(const QString &)> closing = [](const QString &) {};
    QElapsedTimer since;

    HeldBoxes()
    {
        since.start();
        Services::setPrompter(&real);
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &HeldBoxes::poll);
        timer.start();
    }
    ~HeldBoxes() override
    {
        if (&Services::prompter() == &real)
            Services::setPrompter(nullptr);
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown &s : shown)
            t << s.text;
        return t;
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != current) {
            current = box;
            shown.append({box->text(), since.elapsed()});
        }
        if (since.elapsed() - shown.last().at < holdMs(box->text()))
            return;
        closing(box->text());
        current = nullptr;
        QTest::mouseClick(box->defaultButton() ? box->defaultButton() : box->buttons().value(0), Qt::LeftButton);
    }

    MessageBoxPrompter real;
    QTimer timer;
    QPointer<QMessageBox> current;
};
} // namespace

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
    // A three-minute exam whose server clock has run `secondsAgo` seconds, through the relay.
    bool sitDownTimed(const QString &examinee, int secondsAgo)
    {
        return kit->addQuestions({{"4", "C", 1, 60}, {"4", "A", 1, 60}}) && kit->addCategory() &&
               sitDown(examinee) &&
               kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "考试分钟" = 3 WHERE "考类" = ? AND "考试人" = ?)"),
                        {kit->category, examinee}) &&
               ExamRoom::recordLogIn(QStringLiteral("张三"), QString(), QString()) &&
               kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - make_interval(secs => ?)
WHERE "考类" = ? AND "考试人" = ?)"),
                        {secondsAgo, kit->category, examinee});
    }
    double serverSeconds(const QString &examinee)
    {
        return kit->env
            .superValue(QStringLiteral(R"(SELECT extract(epoch FROM clock_timestamp()::timestamp - "计时起点")
FROM "考生表" WHERE "考类" = ? AND "考试人" = ?)"),
                        {kit->category, examinee})
            .toDouble();
    }
    bool handedIn(const QString &examinee) { return kit->examineeValue(examinee, QStringLiteral("考毕否")).toBool(); }
    QString answerOf(const QString &examinee, int order)
    {
        return kit->setValue(examinee, order, QStringLiteral("考试回答")).toString();
    }

    // The program's calls go through a relay to the pooler from now on.
    bool throughRelay()
    {
        relay = std::make_unique<SilentRelay>(kit->env.get("PORT").toInt());
        CentralTarget target = CentralTarget::parse(kit->env.client());
        target.port = relay->port();
        CnnSql1 = CnnSql2 = CnnSql = target.toConnectionString();
        return relay->ok();
    }
    // The call that carries the marker loses its answer: done on the server with the answer cut ("done"), never
    // reaching it, so that it waits the command timeout ("lost"), or done with the server gone with its answer
    // ("gone": nothing can be asked afterwards).
    void breakCall(const QString &fault, const QByteArray &marker)
    {
        if (fault == QLatin1String("lost"))
            relay->swallowOn(marker);
        else
            relay->cutAfter(marker, fault == QLatin1String("gone"));
    }
    void checkBroken(const QString &fault)
    {
        QVERIFY(fault == QLatin1String("lost") ? relay->swallowed() : relay->cut());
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
        Services::setClock(&doubles.clock);
        relay.reset();
        kit.reset();
        local.reset();
    }

    // Refused: the answer never left; lost or silent: it was sent (the relay drops or holds it) and the server
    // cannot be asked afterwards either, so its outcome is unknown and the question is read again before it shows.
    void anAnswerThatDoesNotArriveIsSaidUnsaved_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("known");
        QTest::newRow("connection refused") << "refused" << true;
        QTest::newRow("connection lost") << "lost" << false;
        QTest::newRow("no answer") << "silent" << false;
    }
    void anAnswerThatDoesNotArriveIsSaidUnsaved()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, failure);
        QFETCH(bool, known);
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
        QCOMPARE(boxes.texts(),
                 QStringList{known ? FrmKsKaoShi::AnswerNotSavedText() : FrmKsKaoShi::AnswerUnknownText()});
        QCOMPARE(boxes.shown.first().title, programTitle());
        if (failure == QLatin1String("silent"))
            QVERIFY2(waited >= 14000 && waited < 60000, qPrintable(QString::number(waited)));
        // Nothing stored, nothing shown as answered: the question stays, without the mark the server never got (read
        // again before it shows, when the outcome is unknown).
        QVERIFY(answerOf(QStringLiteral("w1"), 1).isEmpty());
        QCOMPARE(w.position(), 1);
        QCOMPARE(w.gridColour(1), 0);
        QCOMPARE(w.answeredFlag(1), known ? 0 : 1);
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

        // A refusal by the server keeps the window's own message (the question left the examinee's set).
        const qint64 second = kit->setValue(QStringLiteral("w1"), 2, QStringLiteral("主键")).toLongLong();
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试人" = 'w1x' WHERE "主键" = ?)"), {second}));
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabA"))));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("考试过程中，因多次修改同一道试题的数据，现需要重新提取远程数据！")});
        QCOMPARE(boxes.shown.first().title, QStringLiteral("重新提取数据"));
        QVERIFY(w.examOpen());
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" SET "考试人" = 'w1' WHERE "主键" = ?)"), {second}));
    }

    // An answer that reached the server whose reply was lost: the window asks the server what it holds before it
    // says anything. Held: taken as any answer, without a word. Server gone as well: the outcome is unknown, and the
    // question shows what the server holds once it can be read again.
    void anAnswerWhoseReplyIsLostShowsWhatTheServerHolds_data()
    {
        QTest::addColumn<bool>("serverGone");
        QTest::newRow("server there") << false;
        QTest::newRow("server gone with the reply") << true;
    }
    void anAnswerWhoseReplyIsLostShowsWhatTheServerHolds()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(bool, serverGone);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("w2")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        relay->cutAfter("KsHuiDa", serverGone);
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        QVERIFY(relay->cut());
        // The server goes on with the call it was sent, on a busy machine after the window has spoken.
        QTRY_COMPARE_WITH_TIMEOUT(answerOf(QStringLiteral("w2"), 1), QStringLiteral("C"), 15000);
        if (!serverGone) {
            QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
            QCOMPARE(w.gridColour(1), 1);
            QCOMPARE(w.position(), 2);
            return;
        }
        QCOMPARE(boxes.texts(), QStringList{FrmKsKaoShi::AnswerUnknownText()});
        QCOMPARE(w.position(), 1);
        QCOMPARE(w.answeredFlag(1), 1);
        // The server back: the question is read again and shows the answer the server holds.
        CnnSql = kit->env.client();
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("cmdNext"))));
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("dcButton1(1)"))));
        QVERIFY2(boxes.shown.size() == 1, qPrintable(boxes.lastText()));
        QCOMPARE(w.position(), 1);
        QVERIFY(!widget(w, QStringLiteral("LabCok"))->isHidden());
        QCOMPARE(w.gridColour(1), 1);
    }

    // The server holds the exam as handed in while the window has it open: the hand-in's report or its own reply
    // lost, or a hand-in from another computer with the same session, found by the minute's save or by an answer.
    // The window ends the exam as the server holds it: the report, right and wrong in the grid, no clock, no answer.
    void aHandInTheServerHoldsEndsTheExam_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("lead"); // what the examinee is told before the report
        QTest::newRow("report's reply lost") << "KsPingFen" << QString();
        QTest::newRow("hand-in's reply lost") << "KsJieShu" << QString();
        QTest::newRow("elsewhere, found by the minute") << "minute" << FrmKsKaoShi::FoundHandedInText();
        QTest::newRow("elsewhere, found by an answer") << "answer" << FrmKsKaoShi::HandedInText();
    }
    void aHandInTheServerHoldsEndsTheExam()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, road);
        QFETCH(QString, lead);
        const QString e = QStringLiteral("w4");
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(e));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        auto *labTime1 = w.findChild<QLabel *>(QStringLiteral("labTime1"));
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC")))); // right; question 2 stays unanswered
        QCOMPARE(w.position(), 2);
        if (road.startsWith(QLatin1String("Ks"))) {
            relay->cutAfter(road.toLatin1(), false);
            boxes.answers = {QMessageBox::Yes};
            QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("dcBut提交"))));
            QVERIFY(relay->cut());
        } else {
            CentralDb other(kit->env.client());
            bool ok = false;
            QSqlQuery q = other.run(QStringLiteral(R"(SELECT "KsJieShu"(?, 0, 0))"), {ExamRoom::Session.token}, &ok);
            QVERIFY(ok && q.next() && q.value(0).toBool());
            if (road == QLatin1String("minute")) {
                doubles.clock.advanceSecs(60);
                w.MyTimer_Timer();
            } else {
                QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabA"))));
                QVERIFY(answerOf(e, 2).isEmpty());
            }
        }
        QVERIFY(handedIn(e));
        const QString report = boxes.lastText();
        QVERIFY2(report.startsWith(lead + (lead.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) +
                                   QStringLiteral("[考生]：") + e),
                 qPrintable(boxes.texts().join(u'|')));
        QCOMPARE(boxes.shown.size(), road.startsWith(QLatin1String("Ks")) ? 2 : 1); // the question, the report
        QVERIFY(!w.examOpen());
        QCOMPARE(w.gridColour(1), 3);
        QCOMPARE(w.gridColour(2), 4);
        QVERIFY(!widget(w, QStringLiteral("dcButton成绩"))->isHidden());
        // No clock runs: a minute later the window shows the same and saves nothing.
        const QString left = labTime1->text();
        doubles.clock.advanceSecs(60);
        w.MyTimer_Timer();
        QCOMPARE(labTime1->text(), left);
        QCOMPARE(boxes.shown.size(), road.startsWith(QLatin1String("Ks")) ? 2 : 1);
    }

    // The time limit passes while the server is silent: the window hands in within seconds of the server being back,
    // not at the next minute. Real time: a three-minute exam whose clock has run 150 s.
    void theLimitPassingInAnOutageHandsInOnceTheServerIsBack()
    {
        REQUIRE_CENTRAL(kit->env);
        Services::setClock(nullptr);
        const QString e = QStringLiteral("w7");
        QVERIFY(sitDownTimed(e, 150));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QElapsedTimer t;
        t.start();
        const qint64 limitAt = qint64((180 - serverSeconds(e)) * 1000);
        HeldBoxes boxes;
        QTest::qWait(int(limitAt - 4000));
        relay->freeze();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.texts().contains(YcErrMsg), 40000);
        QVERIFY(w.examOpen());
        relay->thaw();
        const qint64 backAt = t.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(!w.examOpen(), 90000);
        QVERIFY2(t.elapsed() - backAt <= 5000, qPrintable(QStringLiteral("%1 / %2").arg(t.elapsed()).arg(backAt)));
        QVERIFY(handedIn(e));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.last().text, QStringLiteral("考试时间已用完，已完成强制交卷！"), 5000);
    }

    // The forced hand-in's call is swallowed (the pooler paused for it): the window asks the server, says the hand-in
    // failed, and hands in again within seconds; "done" is said only once the server holds it.
    void aForcedHandInIsSaidDoneOnlyWhenTheServerHoldsIt()
    {
        REQUIRE_CENTRAL(kit->env);
        Services::setClock(nullptr);
        const QString e = QStringLiteral("w8");
        QVERIFY(sitDownTimed(e, 200)); // the time is up when the window opens
        relay->swallowOn("KsJieShu");
        HeldBoxes boxes;
        QStringList heldWhenDone;
        boxes.closing = [&](const QString &text) {
            if (text == QStringLiteral("考试时间已用完，已完成强制交卷！"))
                heldWhenDone << (handedIn(e) ? QStringLiteral("held") : QStringLiteral("not held"));
        };
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QTRY_VERIFY_WITH_TIMEOUT(!w.examOpen(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(heldWhenDone, QStringList{QStringLiteral("held")}, 10000);
        QVERIFY(relay->swallowed());
        QCOMPARE(boxes.texts().value(0), QStringLiteral("网络出错误了！"));
        QVERIFY(boxes.texts().value(1).startsWith(QStringLiteral("[考生]：") + e));
        QCOMPARE(boxes.shown.size(), 3);
        QCOMPARE(w.gridColour(1), 4);
    }

    // The organiser's results: the ranking's reply lost (the server there again, or gone), or an examinee's row held
    // by another connection. The completion is said only when the server ranked every examinee; otherwise the window
    // says what is not known, or whom the ranking did not reach.
    void theRankingSaysDoneOnlyWhenTheServerDidIt_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("reply lost, server there") << "lost";
        QTest::newRow("reply lost, server gone") << "gone";
        QTest::newRow("a row held elsewhere") << "held";
    }
    void theRankingSaysDoneOnlyWhenTheServerDidIt()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, fault);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}}));
        QVERIFY(kit->addCategory());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("r1")).isEmpty());
        QVERIFY(!kit->addExamineeWithSet(QStringLiteral("r2")).isEmpty());
        relay = std::make_unique<SilentRelay>(kit->env.get("PORT").toInt());
        CentralTarget target = CentralTarget::parse(kit->env.client());
        target.port = relay->port();
        CnnSql1 = CnnSql2 = CnnSql = target.toConnectionString();
        FrmKsKaoSheng w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::pickItem(w.Combo考类, kit->category));
        w.grdDataGrid->setCurrentRow(0);
        CentralDb holder(kit->env.super());
        if (fault == QLatin1String("held")) {
            QVERIFY(holder.begin());
            QVERIFY(holder.exec(QStringLiteral(R"(SELECT 1 FROM "考生表" WHERE "考类" = ? AND "考试人" = 'r1' FOR UPDATE)"),
                                {kit->category}));
        } else {
            relay->cutAfter("KsGlPaiMing", fault == QLatin1String("gone"));
        }
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, w.Command成绩));
        holder.rollback();
        const int r1 = kit->examineeValue(QStringLiteral("r1"), QStringLiteral("考类排名")).toInt();
        const int r2 = kit->examineeValue(QStringLiteral("r2"), QStringLiteral("考类排名")).toInt();
        const QString done =
            QStringLiteral("已顺利完成：[") + kit->category + QStringLiteral("]考类下所有考生的成绩整理任务。");
        if (fault == QLatin1String("lost")) {
            QCOMPARE(boxes.texts(), QStringList{done});
            QVERIFY(r1 != 990000 && r2 != 990000);
        } else if (fault == QLatin1String("gone")) {
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY2(boxes.lastText().contains(QStringLiteral("无法确认[") + kit->category + QStringLiteral("]考类的排名")),
                     qPrintable(boxes.lastText()));
        } else {
            QCOMPARE(boxes.texts().size(), 1);
            QVERIFY2(boxes.lastText().contains(QStringLiteral("考生 r1 的记录正被另一个连接占用")),
                     qPrintable(boxes.lastText()));
            QCOMPARE(r1, 990000);
            QCOMPARE(r2, 2); // placed among every committed row
        }
    }

    // The organiser's commands on examinees whose answer is lost. The window asks the server before it says anything,
    // says what the server holds in the command's own words (done or not done), and lists the examinees as the server
    // holds them; only when the server cannot be asked, that the outcome is not known and how to check it.
    void examineeCommandsSayWhatTheServerHolds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told"); // the last message ("%1" the category)
        QTest::addColumn<bool>("held");    // the server holds the command done in the end
        const QString asked = QStringLiteral("时没有收到服务器的回答。向服务器查询的结果是：");
        const QString gone = QStringLiteral("时没有收到服务器的回答。现在也无法连接服务器，所以不能确定此操作是否已经"
                                            "完成。\r\n\r\n请在网络恢复后，");
        const QString add = QStringLiteral("添加考生[ n1 ]");
        QTest::newRow("add, done") << "Command添加考生" << QByteArray("KsGlTianJia") << "done"
                                   << add + asked + QStringLiteral("已经顺利添加该考生ID号！") << true;
        QTest::newRow("add, not done") << "Command添加考生" << QByteArray("KsGlTianJia") << "lost"
                                       << add + asked + QStringLiteral("该考生ID号没有添加。") << false;
        QTest::newRow("add, server gone")
            << "Command添加考生" << QByteArray("KsGlTianJia") << "gone"
            << add + gone + QStringLiteral("点击【刷新】：列表中有此考生，说明已经添加；没有，可以再添加一次。")
            << true;
        const QString one = QStringLiteral("生成考生[ e1 ]的试题集");
        QTest::newRow("one set, done") << "Command考生" << QByteArray("\"KsGlShengCheng\"(") << "done"
                                       << one + asked + QStringLiteral("已成功生成该考生的 3 道试题！") << true;
        QTest::newRow("one set, not done")
            << "Command考生" << QByteArray("\"KsGlShengCheng\"(") << "lost"
            << one + asked + QStringLiteral("该考生的试题集没有重新生成，仍是原来的试题集。") << false;
        QTest::newRow("one set, server gone")
            << "Command考生" << QByteArray("\"KsGlShengCheng\"(") << "gone"
            << one + gone +
                   QStringLiteral("点击【刷新】：列表中此考生的【设置日】是刚才的时间，说明已经生成；否则没有生成，"
                                  "可以再生成一次。")
            << true;
        const QString all = QStringLiteral("生成[%1]考类的试题集");
        QTest::newRow("all sets, done") << "Command整理" << QByteArray("KsGlShengChengKaoLei") << "done"
                                        << all + asked + QStringLiteral("已成功生成 2 个考生的共 6 道试题！") << true;
        QTest::newRow("all sets, not done")
            << "Command整理" << QByteArray("KsGlShengChengKaoLei") << "lost"
            << all + asked + QStringLiteral("该考类的试题集没有重新生成，仍是原来的试题集。") << false;
        const QString reset = QStringLiteral("删除[%1]考类的试题集");
        QTest::newRow("category's sets, done")
            << "Command删除" << QByteArray("KsGlShanChuKaoLei") << "done"
            << reset + asked + QStringLiteral("已成功删除[此考类下所有考生]的试题集！ 数据自动刷新。") << true;
        QTest::newRow("category's sets, not done")
            << "Command删除" << QByteArray("KsGlShanChuKaoLei") << "lost"
            << reset + asked + QStringLiteral("[此考类下所有考生]的试题集没有删除。") << false;
        const QString set = QStringLiteral("删除此人的考类试题集");
        QTest::newRow("examinee's set, done") << "cmdDelete" << QByteArray("KsGlShanChuKaoTi") << "done"
                                              << set + asked + QStringLiteral("已成功删除此人的考类试题集！") << true;
        QTest::newRow("examinee's set, not done")
            << "cmdDelete" << QByteArray("KsGlShanChuKaoTi") << "lost"
            << set + asked + QStringLiteral("此人的考类试题集没有删除。") << false;
        const QString row = QStringLiteral("删除考生[ e1 ]");
        QTest::newRow("examinee's row, done") << "cmdDelete" << QByteArray("KsGlShanChuKaoSheng") << "done"
                                              << row + asked + QStringLiteral("该考生已经从此考类中删除。") << true;
        QTest::newRow("examinee's row, not done")
            << "cmdDelete" << QByteArray("KsGlShanChuKaoSheng") << "lost"
            << row + asked + QStringLiteral("该考生没有从此考类中删除。") << false;
        // A scoring whose answer is lost is asked for again: it writes only what changes.
        const QString scored = QStringLiteral("已顺利完成：[%1]考类下所有考生的成绩整理任务。");
        QTest::newRow("scores, done") << "Command成绩" << QByteArray("KsGlPingFen") << "done" << scored << true;
        QTest::newRow("scores, not done") << "Command成绩" << QByteArray("KsGlPingFen") << "lost" << scored << true;
        QTest::newRow("scores, server gone")
            << "Command成绩" << QByteArray("KsGlPingFen") << "gone"
            << QStringLiteral("网络连接出现故障（远程服务器没有应答），无法确认[%1]考类考生 e1 的成绩是否已经整理。"
                              "\r\n\r\n请检查网络后再整理一次。")
            << true;
    }
    void examineeCommandsSayWhatTheServerHolds()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, button);
        QFETCH(QByteArray, marker);
        QFETCH(QString, fault);
        QFETCH(QString, told);
        QFETCH(bool, held);
        told = told.arg(kit->category);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 600}, {"4", "A", 1, 600}, {"4", "B", 1, 600}}));
        QVERIFY(kit->addCategory());
        const QStringList examinees{QStringLiteral("e1"), QStringLiteral("e2")};
        QStringList passwords;
        for (const QString &e : examinees)
            passwords << kit->addExamineeWithSet(e);
        QVERIFY(!passwords.contains(QString()));
        // e1 answered everything right, so that his scoring changes his row.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考题库" AS t SET "考试回答" = q."答案" FROM "总题库" AS q
WHERE q."发表号" = t."发表号" AND t."考类" = ? AND t."考试人" = 'e1')"),
                         {kit->category}));
        QVERIFY(throughRelay());
        FrmKsKaoSheng w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::pickItem(w.Combo考类, kit->category));
        auto rowOf = [&w](const QString &examinee) {
            for (int r = 0; r < w.grdDataGrid->rowCount(); ++r)
                if (w.grdDataGrid->text(r, 2) == examinee)
                    return r;
            return -1;
        };
        TestSupport::clickCell(w.grdDataGrid, rowOf(QStringLiteral("e1")), 2);
        QCOMPARE(w.grdDataGrid->currentText(2), QStringLiteral("e1"));
        if (button == QStringLiteral("Command添加考生")) {
            QVERIFY(TestSupport::clickWhere(&w, w.Text考生));
            QTest::keyClicks(w.Text考生, QStringLiteral("n1"));
        }

        breakCall(fault, marker);
        RealBoxes boxes;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(TestSupport::clickWhere(&w, w.findChild<QPushButton *>(button)));
        checkBroken(fault);
        QVERIFY2(boxes.lastText() == told, qPrintable(boxes.texts().join(u'|')));
        if (fault == QLatin1String("lost"))
            QVERIFY2(clock.elapsed() >= 14000, qPrintable(QString::number(clock.elapsed())));

        // The server holds what the window said (where it could not ask, done a moment later).
        auto holds = [&] {
            if (button == QStringLiteral("Command添加考生"))
                return !kit->examineeValue(QStringLiteral("n1"), QStringLiteral("考试人")).isNull();
            if (button == QStringLiteral("Command考生"))
                return kit->password(QStringLiteral("e1")) != passwords[0];
            if (button == QStringLiteral("Command整理"))
                return kit->password(QStringLiteral("e1")) != passwords[0] &&
                       kit->password(QStringLiteral("e2")) != passwords[1];
            if (button == QStringLiteral("Command删除"))
                return kit->setRows(QStringLiteral("e1")) == 0 && kit->setRows(QStringLiteral("e2")) == 0;
            if (button == QStringLiteral("Command成绩"))
                return kit->examineeValue(QStringLiteral("e1"), QStringLiteral("百分分")).toFloat() == 100.0f;
            // (the examinee's row goes with the second call, after his set)
            return kit->examineeValue(QStringLiteral("e1"), QStringLiteral("考试人")).isNull();
        };
        QTRY_COMPARE_WITH_TIMEOUT(holds(), held, 10000);
        if (button == QLatin1String("cmdDelete") && marker == "KsGlShanChuKaoSheng")
            QCOMPARE(kit->setRows(QStringLiteral("e1")), 0); // the set went with its own call
        if (fault == QLatin1String("gone"))
            return;
        // The list shows the examinees as the server holds them.
        for (const QString &e : examinees + QStringList{QStringLiteral("n1")}) {
            const QString password = kit->password(e);
            const int r = rowOf(e);
            QCOMPARE(r >= 0, !kit->examineeValue(e, QStringLiteral("考试人")).isNull());
            if (r >= 0)
                QCOMPARE(w.grdDataGrid->text(r, 3), password);
        }
    }

    // The category window's save and delete whose answer is lost: the window says what the server holds under the
    // key; a save the server holds shows the row as the server holds it, one it does not keeps the edits to be saved
    // again.
    void categoryWritesSayWhatTheServerHolds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told"); // the last message ("%1" the category)
        QTest::addColumn<bool>("held");
        const QString asked = QStringLiteral("时没有收到服务器的回答。向服务器查询的结果是：");
        const QString save = QStringLiteral("保存[ %1 ]考类记录");
        QTest::newRow("save, done") << "cmdUpdate" << QByteArray("KsGlKaoLeiBaoCun") << "done"
                                    << save + asked + QStringLiteral("该考类记录已经保存。") << true;
        QTest::newRow("save, not done") << "cmdUpdate" << QByteArray("KsGlKaoLeiBaoCun") << "lost"
                                        << save + asked + QStringLiteral("没有写入任何记录。") << false;
        QTest::newRow("save, server gone")
            << "cmdUpdate" << QByteArray("KsGlKaoLeiBaoCun") << "gone"
            << save + QStringLiteral(
                          "时没有收到服务器的回答。现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n"
                          "请在网络恢复后，重新打开此窗口：此考类记录显示的内容就是服务器保存的内容。")
            << true;
        const QString drop = QStringLiteral("删除[ %1 ]考类记录");
        QTest::newRow("delete, done") << "cmdDelete" << QByteArray("KsGlKaoLeiShanChu") << "done"
                                      << drop + asked + QStringLiteral("该考类记录已经删除。") << true;
        QTest::newRow("delete, not done") << "cmdDelete" << QByteArray("KsGlKaoLeiShanChu") << "lost"
                                          << drop + asked + QStringLiteral("没有删除任何记录。") << false;
    }
    void categoryWritesSayWhatTheServerHolds()
    {
        REQUIRE_CENTRAL(kit->env);
        QFETCH(QString, button);
        QFETCH(QByteArray, marker);
        QFETCH(QString, fault);
        QFETCH(QString, told);
        QFETCH(bool, held);
        told = told.arg(kit->category);
        QVERIFY(kit->addCategory());
        QVERIFY(throughRelay());
        FrmKsLeibie w;
        QVERIFY(TestSupport::showActive(&w));
        QTableWidget *g = w.grdDataGrid;
        int row = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 1) && g->item(r, 1)->text() == kit->category)
                row = r;
        QVERIFY(row >= 0);
        constexpr int NoteColumn = 9, ValidColumn = 2;
        const QString note = QStringLiteral("note 2");
        if (button == QLatin1String("cmdUpdate")) {
            // The note typed into its cell, as the user edits it.
            g->scrollToItem(g->item(row, NoteColumn));
            const QRect cell = g->visualItemRect(g->item(row, NoteColumn));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(g->currentColumn(), NoteColumn);
            QTest::keyClick(g, Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, note);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(g->item(row, NoteColumn)->text(), note); // (the delegate commits in a queued call)
        } else {
            TestSupport::clickCell(g, row, 1);
        }
        breakCall(fault, marker);
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, w.findChild<QPushButton *>(button)));
        checkBroken(fault);
        QVERIFY2(boxes.lastText() == told, qPrintable(boxes.texts().join(u'|')));
        auto holds = [&] {
            const QVariant n =
                kit->env.superValue(QStringLiteral(R"(SELECT "说明" FROM "考类表" WHERE "考类" = ?)"), {kit->category});
            return button == QLatin1String("cmdUpdate") ? n.toString() == note : n.isNull();
        };
        QTRY_COMPARE_WITH_TIMEOUT(holds(), held, 10000);
        if (fault == QLatin1String("gone"))
            return;
        if (button == QLatin1String("cmdDelete")) {
            // The grid lists the row only while the server holds it.
            bool listed = false;
            for (int r = 0; r < g->rowCount(); ++r)
                listed = listed || (g->item(r, 1) && g->item(r, 1)->text() == kit->category);
            QCOMPARE(listed, !held);
            return;
        }
        QCOMPARE(g->item(row, NoteColumn)->text(), note);
        if (held) {
            // The row as the server holds it.
            QCOMPARE(
                g->item(row, ValidColumn)->text(),
                kit->env
                    .superValue(QStringLiteral(R"(SELECT "有效日" FROM "考类表" WHERE "考类" = ?)"), {kit->category})
                    .toDateTime()
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            return;
        }
        // The edit is kept, and the next update saves it.
        boxes.clear();
        QVERIFY(TestSupport::clickWhere(&w, w.cmdUpdate));
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        QVERIFY(holds());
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
        doubles.clock.advanceSecs(60);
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
        doubles.clock.advanceSecs(60);
        w.MyTimer_Timer();
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.lastText()));
        QCOMPARE(kit->examineeValue(QStringLiteral("w3"), QStringLiteral("已用分钟")).toInt(), 2);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QString::number(ExamRec.考试分钟 - 2));
    }

    // Three calls that wait 15 s for a silent server and a failed minute save's message box left open 50 s: the
    // minutes shown are still the server's, and the window hands in within seconds of the server's limit. Real time
    // (the server's clock is real): a three-minute exam begun half a minute before the window opens.
    void theExamsTimeStaysTheServersThroughOutages()
    {
        REQUIRE_CENTRAL(kit->env);
        Services::setClock(nullptr);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 60}, {"4", "A", 1, 60}, {"4", "B", 1, 60}}));
        QVERIFY(kit->addCategory());
        const QString e = QStringLiteral("w5");
        QVERIFY(sitDown(e));
        QVERIFY(ExamRoom::recordLogIn(QStringLiteral("张三"), QString(), QString())); // the clock starts
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - interval '30 seconds'
WHERE "考类" = ? AND "考试人" = ?)"),
                         {kit->category, e}));
        // The server's own count, read as the superuser: seconds used and minutes left.
        auto serverSeconds = [&] {
            return kit->env
                .superValue(QStringLiteral(R"(SELECT extract(epoch FROM clock_timestamp()::timestamp - "计时起点")
FROM "考生表" WHERE "考类" = ? AND "考试人" = ?)"),
                            {kit->category, e})
                .toDouble();
        };
        auto serverMinutesLeft = [&] { return 3 - std::min(3, int(serverSeconds() / 60)); };

        // The first failed minute save's box stays open 50 s; the network comes back while the second one is open.
        HeldBoxes boxes;
        int failedSaves = 0;
        boxes.holdMs = [&failedSaves](const QString &text) { return text == YcErrMsg && failedSaves == 0 ? 50000 : 0; };
        boxes.closing = [&](const QString &text) {
            if (text == YcErrMsg && ++failedSaves == 2)
                relay->thaw();
        };
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        auto *labTime1 = w.findChild<QLabel *>(QStringLiteral("labTime1"));
        QCOMPARE(labTime1->text(), QStringLiteral("3"));
        QVERIFY(std::abs(w.usedSeconds() - serverSeconds()) < 2); // the window took the server's seconds

        // 1. An answer waits 15 s, and so does the read that would tell what the server holds.
        relay->freeze();
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        QCOMPARE(boxes.texts().value(0), FrmKsKaoShi::AnswerUnknownText());
        // 2. The next minute's save waits 15 s, and its message box stays open 50 s; 3. once it is closed, the save
        // of the minute that passed meanwhile waits 15 s too.
        QTRY_COMPARE_WITH_TIMEOUT(failedSaves, 2, 150000);
        QCOMPARE(boxes.texts(), (QStringList{FrmKsKaoShi::AnswerUnknownText(), YcErrMsg, YcErrMsg}));
        QVERIFY2(boxes.shown[2].at - boxes.shown[1].at >= 63000, qPrintable(QString::number(boxes.shown[2].at)));
        QVERIFY(w.examOpen());

        // The minutes shown are the server's (within a minute; by the seconds, within two).
        QTest::qWait(1100);
        const double used = serverSeconds();
        QVERIFY2(std::abs(w.usedSeconds() - used) < 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(w.usedSeconds()).arg(used)));
        const int serverLeft = serverMinutesLeft();
        QVERIFY2(std::abs(labTime1->text().toInt() - serverLeft) <= 1,
                 qPrintable(labTime1->text() + u'/' + QString::number(serverLeft)));
        const QString shots = qEnvironmentVariable("XELORIN_SHOTS_DIR");
        if (!shots.isEmpty()) {
            // The window as the examinee sees it, with the server's count under it.
            const QPixmap window = w.grab();
            QImage shot(window.width(), window.height() + 44, QImage::Format_RGB32);
            shot.fill(Qt::white);
            QPainter p(&shot);
            p.drawPixmap(0, 0, window);
            QFont f = w.font();
            f.setPointSize(12);
            p.setFont(f);
            p.drawText(
                QRect(10, window.height(), window.width() - 20, 44), Qt::AlignVCenter,
                QStringLiteral("断网三次（每次等待 15 秒）、出错提示框停留 50 秒之后——服务器：考试 3 分钟，已用 %1 秒，"
                               "剩余 %2 分钟；窗口显示剩余 %3 分钟。")
                    .arg(int(used))
                    .arg(serverLeft)
                    .arg(labTime1->text()));
            p.end();
            QVERIFY(QDir().mkpath(shots));
            QVERIFY(shot.save(QDir(shots).filePath(QStringLiteral("clock-after-outages.png"))));
        }

        // The server's limit, on the test's clock; the window hands in within seconds of it, by itself.
        const qint64 limitAt = boxes.since.elapsed() + qint64((180 - serverSeconds()) * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.examOpen(), 90000);
        const QString report = QStringLiteral("[考生]：") + e;
        qint64 handedInAt = -1;
        for (const HeldBoxes::Shown &s : boxes.shown)
            if (s.text.startsWith(report))
                handedInAt = s.at;
        QVERIFY2(handedInAt >= limitAt - 1000 && handedInAt <= limitAt + 5000,
                 qPrintable(QStringLiteral("%1 / %2").arg(handedInAt).arg(limitAt)));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.last().text, QStringLiteral("考试时间已用完，已完成强制交卷！"), 5000);
        QCOMPARE(kit->examineeValue(e, QStringLiteral("考毕否")).toBool(), true);
        QCOMPARE(kit->examineeValue(e, QStringLiteral("已用分钟")).toInt(), 3);
        QCOMPARE(labTime1->text(), QStringLiteral("0"));
    }

    // An answer after the time is up: the server refuses it for that reason, and the window says so and hands in,
    // without a word of edits or of the network.
    void anAnswerAfterTheTimeIsUpHandsIn()
    {
        REQUIRE_CENTRAL(kit->env);
        QVERIFY(kit->addQuestions({{"4", "C", 1, 60}, {"4", "A", 1, 60}}));
        QVERIFY(kit->addCategory());
        QVERIFY(sitDown(QStringLiteral("w6")));
        FrmKsKaoShi w;
        QVERIFY(TestSupport::showActive(&w));
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        QCOMPARE(answerOf(QStringLiteral("w6"), 1), QStringLiteral("C"));
        // The server's clock runs out before the window's first minute.
        QVERIFY(kit->sql(QStringLiteral(R"(UPDATE "考生表" SET "计时起点" = "计时起点" - interval '3 minutes'
WHERE "考类" = ? AND "考试人" = 'w6')"),
                         {kit->category}));
        RealBoxes boxes;
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabB"))));
        QCOMPARE(boxes.texts().value(0), FrmKsKaoShi::TimeUpText());
        QVERIFY2(boxes.texts().value(1).startsWith(QStringLiteral("[考生]：w6")), qPrintable(boxes.texts().join(u'|')));
        QCOMPARE(boxes.shown.size(), 2);
        QVERIFY(!w.examOpen());
        QVERIFY(answerOf(QStringLiteral("w6"), 2).isEmpty());
        QCOMPARE(kit->examineeValue(QStringLiteral("w6"), QStringLiteral("考毕否")).toBool(), true);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labTime1"))->text(), QStringLiteral("0"));
        QCOMPARE(w.gridColour(1), 3);
        QCOMPARE(w.gridColour(2), 4);
    }
};

QTEST_MAIN(TestExamRoomNetwork)
#include "tst_examroom_network.moc"
