// The exam window when the network or the server fails under it: an answer that does not reach the server (the
// connection refused, lost, or without an answer in time) is said to be unsaved, in the words of a network failure,
// and the question stays as stored, while a refusal by the server keeps the window's own message; the minute's save
// waits once; calls that wait and a message box left open take nothing from the exam's time, which stays the
// server's. The server is reached through a relay to the pooler that the test breaks.
#include "../core/SilentRelay.h"
#include "../exchange/ExchangeTestKit.h"
#include "ExamRoomTestKit.h"
#include "core/VdqSqlKu.h"
#include "examroom/FrmKsKaoShi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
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
        Services::setClock(&doubles.clock);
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

        // 1. An answer waits 15 s.
        relay->freeze();
        QVERIFY(TestSupport::clickWhere(&w, widget(w, QStringLiteral("LabC"))));
        QCOMPARE(boxes.texts(), QStringList{FrmKsKaoShi::AnswerNotSavedText()});
        // 2. The next minute's save waits 15 s, and its message box stays open 50 s; 3. once it is closed, the save
        // of the minute that passed meanwhile waits 15 s too.
        QTRY_COMPARE_WITH_TIMEOUT(failedSaves, 2, 150000);
        QCOMPARE(boxes.texts(), (QStringList{FrmKsKaoShi::AnswerNotSavedText(), YcErrMsg, YcErrMsg}));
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
