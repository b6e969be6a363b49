// Every box that takes a password or an access code shows what is typed as "*".
#include "TestSupport.h"
#include "core/FrmVdqSQL.h"
#include "core/FrmYcDengLu.h"
#include "core/VdqMain.h"
#include "examroom/FrmKsDengLu.h"
#include "exchange/FrmYcUserMM.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using WindowMaker = std::function<QWidget *()>;
// Declaring the factory type as a metatype lets QTest data columns carry it, since addColumn and
// QFETCH both need it.
Q_DECLARE_METATYPE(WindowMaker)

class TestPasswordBoxes : public QObject {
    Q_OBJECT
private slots:
    void typedCharactersShowAsStars_data();
    void typedCharactersShowAsStars();
};

// Each row pairs a window factory with the object name of one line edit. The three FrmYcUserMM
// rows each build a fresh window, so every row checks just one box.
void TestPasswordBoxes::typedCharactersShowAsStars_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<QString>("box");
    auto row = [](const char *name, WindowMaker make, const char *box) {
        // The name is read as UTF-8 because one object name holds non-Latin characters.
        QTest::newRow(name) << make << QString::fromUtf8(box);
    };
    row(
        "SQL console access code", [] { return new FrmVdqSQL; }, "TextMm");
    row(
        "exam-room log-in", [] { return new FrmKsDengLu; }, "Text密码");
    row(
        "remote log-in", [] { return new FrmYcDengLu; }, "TextMm");
    row(
        "old password", [] { return new FrmYcUserMM; }, "TextMiMa");
    row(
        "new password", [] { return new FrmYcUserMM; }, "TextNew1");
    row(
        "new password again", [] { return new FrmYcUserMM; }, "TextNew2");
}

void TestPasswordBoxes::typedCharactersShowAsStars()
{
    QFETCH(WindowMaker, make);
    QFETCH(QString, box);
    TestSupport::Doubles doubles; // no central server: the windows that read one report it and stay
    // Clearing it means no connection string from an earlier row is left when the window is built.
    VdqMain::CnnSql.clear();
    // The window is deleted when the row ends, even if a check fails early.
    std::unique_ptr<QWidget> window(make());
    window->show();
    // Waiting for exposure lets the click and keys reach a mapped widget.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *edit = window->findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setEnabled(true); // the exam-room box opens once an examinee is chosen
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("ab9z"));
    // text() must hold the real characters while displayText() shows one "*" for each of the four
    // typed. Together the two checks show masking rather than lost input.
    QCOMPARE(edit->text(), QStringLiteral("ab9z"));
    QCOMPARE(edit->displayText(), QStringLiteral("****"));
}

QTEST_MAIN(TestPasswordBoxes)
#include "tst_passwordboxes.moc"
