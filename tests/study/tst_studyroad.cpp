// A newcomer's road: the launcher's 顺序学习 opens the study window on the sample paper, a question with
// pictures is answered and judged, the counters are written. With XELORIN_SCREENSHOT_DIR set the window is
// saved as pictures before and after each answer (run under xvfb-run for real fonts).
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/VdqMain.h"
#include "study/FrmXueXi.h"
#include "study/StudyCommands.h"
#include "widgets/pictures/PictureHost.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace VdqMain;

// Holds a single walk from the launcher into the study window; shots is the screenshot folder, and
// it stays empty when no pictures are wanted.
class TestStudyRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sequentialStudyFromTheLauncher();

private:
    void save(QWidget *w, const QString &name);
    QString shots;
};

void TestStudyRoad::initTestCase()
{
    // The application font is set before any window exists, so every window in the walk, and every
    // saved picture, uses it.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    // An unset variable gives an empty string, which turns save into a no-op for the whole run.
    shots = QString::fromLocal8Bit(qgetenv("XELORIN_SCREENSHOT_DIR"));
    if (!shots.isEmpty())
        QDir().mkpath(shots);
}

void TestStudyRoad::save(QWidget *w, const QString &name)
{
    if (shots.isEmpty())
        return;
    // For example, the name "study-1-first-question" is written as study-1-first-question.png in
    // that folder; a failed write fails the test.
    QVERIFY(w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png"))));
}

void TestStudyRoad::sequentialStudyFromTheLauncher()
{
    // doubles records the dialogs the launcher opens (runner.openedNames) and the messages shown
    // (prompter.shown); runner.script is handed each opened dialog.
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error));
    // Both steps run before the launcher's button is clicked below, which is what opens FrmXueXi.
    QVERIFY(StartUp());
    registerStudyCommands();
    FrmLogin launcher;
    launcher.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launcher));
    save(&launcher, QStringLiteral("study-0-launcher"));

    const QString base = QStringLiteral("单机用户20261201J0");
    bool walked = false;
    // The script runs while the study window is open. Each early return of 0 leaves walked false,
    // so QVERIFY(walked) below fails on any broken step.
    doubles.runner.script = [&](QDialog *d) {
        auto *w = qobject_cast<FrmXueXi *>(d);
        if (!w || !QTest::qWaitForWindowExposed(w))
            return 0;
        // jump types a 1-based position into the jump box, presses Go, and waits 50 ms.
        auto jump = [&](int position) {
            w->findChild<QLineEdit *>(QStringLiteral("TextJiLu"))->setText(QString::number(position));
            w->findChild<QPushButton *>(QStringLiteral("cmdRefresh"))->click();
            QTest::qWait(50);
        };
        // mark clicks the option label whose object name is given, such as "LabB".
        auto mark = [&](const char *letter) {
            QTest::mouseClick(w->findChild<QLabel *>(QString::fromUtf8(letter)), Qt::LeftButton);
            QTest::qWait(50);
        };
        save(w, QStringLiteral("study-1-first-question"));

        jump(10); // nature 3 with a question picture and an answer picture, answer A
        // Position 10 in the sequential order must hold question 14; otherwise the walk stops
        // here.
        if (w->currentId() != base + "14")
            return 0;
        save(w, QStringLiteral("study-2-picture-before-answer"));
        mark("LabB");
        save(w, QStringLiteral("study-3-picture-after-wrong-answer"));
        // Calling the focus handler directly enlarges picture 2; dcButTu00_Click then restores it
        // before the next jump.
        w->ShockwaveFlash2_GotFocus();
        QTest::qWait(50);
        save(w, QStringLiteral("study-4-answer-picture-enlarged"));
        w->dcButTu00_Click();

        jump(14); // nature 4: the large picture on the left, answer C
        save(w, QStringLiteral("study-5-large-picture-before-answer"));
        mark("LabC");
        save(w, QStringLiteral("study-6-large-picture-after-right-answer"));

        // A, B and C are marked on an AC question. A nature-9 question is judged only by the
        // answer button, so it is clicked next and the answer is judged wrong.
        jump(21); // nature 9, answer AC
        mark("LabA");
        mark("LabB");
        mark("LabC");
        w->findChild<QPushButton *>(QStringLiteral("ButHuiDa"))->click();
        QTest::qWait(50);
        save(w, QStringLiteral("study-7-multiple-choice-wrong"));

        jump(26); // fill-in, answer 1024
        // An input-method commit puts full-width digits into the answer box. The check on question
        // 42 below expects them to be judged equal to 1024.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("１０２４"));
        QApplication::sendEvent(w->findChild<QLineEdit *>(QStringLiteral("TextHuiDa")), &typed);
        save(w, QStringLiteral("study-8-fill-in-typed"));
        w->findChild<QPushButton *>(QStringLiteral("ButHuiDa"))->click();
        QTest::qWait(50);
        save(w, QStringLiteral("study-9-fill-in-right"));
        walked = true;
        return 0;
    };
    // The script has run by the time click returns, which is why walked and the counters can be
    // checked right after it.
    launcher.button(QStringLiteral("dcBut顺序学习"))->click();
    QCOMPARE(doubles.runner.openedNames, QStringList{QStringLiteral("FrmXueXi")});
    QVERIFY(walked);
    QVERIFY(doubles.prompter.shown.isEmpty());
    // Each row is read as answered/right. Question 14 was answered once, wrongly (B); question 22,
    // at position 14, was answered once, rightly (C); question 42 was answered once, rightly.
    QCOMPARE(fx.value("select \"答题数\" || '/' || \"答对数\" from \"总题库\" where \"发表号\" = ?", {base + "14"})
                 .toString(),
             QStringLiteral("1/0"));
    QCOMPARE(fx.value("select \"答题数\" || '/' || \"答对数\" from \"总题库\" where \"发表号\" = ?", {base + "22"})
                 .toString(),
             QStringLiteral("1/1"));
    QCOMPARE(fx.value("select \"答题数\" || '/' || \"答对数\" from \"总题库\" where \"发表号\" = ?", {base + "42"})
                 .toString(),
             QStringLiteral("1/1"));
}

QTEST_MAIN(TestStudyRoad)
#include "tst_studyroad.moc"
