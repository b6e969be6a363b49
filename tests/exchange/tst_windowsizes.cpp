// Every window on a screen of 1280 x 1024 pixels: whole on the screen with the frame the desktop adds, every
// control inside the window, and no grid column narrower than its caption.
#include "TestSupport.h"
#include "authoring/FrmShiJuan.h"
#include "authoring/FrmShiJuanBiao.h"
#include "authoring/FrmTianJia.h"
#include "authoring/FrmUserGL.h"
#include "core/FrmCnnLocal.h"
#include "core/FrmHelp.h"
#include "core/FrmLogin.h"
#include "core/FrmVdqSQL.h"
#include "core/FrmYcDengLu.h"
#include "core/VdqMain.h"
#include "examroom/FrmKsDengLu.h"
#include "examroom/FrmKsKaoSheng.h"
#include "examroom/FrmKsLeibie.h"
#include "exchange/FrmFar.h"
#include "exchange/FrmShiJuanUp.h"
#include "exchange/FrmXiaZaiSJ.h"
#include "exchange/FrmYcUser1.h"
#include "exchange/FrmYcUser2.h"
#include "exchange/FrmYcUserMM.h"
#include "study/FrmXueXi.h"
#include "study/StudyQuery.h"

#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace VdqMain;
using WindowMaker = std::function<QWidget *()>;
// Lets a std::function that builds a window go into a QTest data column.
Q_DECLARE_METATYPE(WindowMaker)

namespace {
// What a desktop adds around a window: borders and a title bar.
constexpr int FrameWidth = 16, FrameHeight = 48;
} // namespace

// Each data row builds one window; the one test shows it and checks its size, its controls and its
// grid columns.
class TestWindowSizes : public QObject {
    Q_OBJECT
private slots:
    void wholeOnTheScreen_data();
    void wholeOnTheScreen();
};

void TestWindowSizes::wholeOnTheScreen_data()
{
    QTest::addColumn<WindowMaker>("make");
    auto row = [](const char *name, WindowMaker make) { QTest::newRow(name) << make; };
    row("launcher", [] { return new FrmLogin; });
    row("paper list", [] { return new FrmShiJuanBiao; });
    row("paper window", [] { return new FrmShiJuan; });
    row("question editor", [] { return new FrmTianJia; });
    row("user settings", [] { return new FrmUserGL; });
    // XueXiSql is set from the study query builder before FrmXueXi is made.
    row("study window", [] {
        XueXiSql = StudyQuery::BuildStudyQuery(QStringLiteral("顺序"));
        return new FrmXueXi;
    });
    row("help", [] { return new FrmHelp; });
    row("private server", [] { return new FrmCnnLocal; });
    row("SQL console", [] { return new FrmVdqSQL; });
    row("remote log-in", [] { return new FrmYcDengLu; });
    row("upload", [] { return new FrmShiJuanUp; });
    row("download", [] { return new FrmXiaZaiSJ; });
    row("remote account", [] { return new FrmYcUser1; });
    row("remote settings", [] { return new FrmYcUser2; });
    row("remote password", [] { return new FrmYcUserMM; });
    row("version", [] { return new FrmFar; });
    row("exam-room log-in", [] { return new FrmKsDengLu; });
    row("exam categories", [] { return new FrmKsLeibie; });
    row("examinees", [] { return new FrmKsKaoSheng; });
}

// Each row gets fresh doubles and a fresh local fixture, and the window is deleted at the end of
// the row. The screen size checked first is the one main configures.
void TestWindowSizes::wholeOnTheScreen()
{
    QFETCH(WindowMaker, make);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1280, 1024));
    TestSupport::Doubles doubles;
    TestSupport::LocalFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error));
    QVERIFY(StartUp());
    CnnSql = CnnSql1 = CnnSql2 = QString(); // no central server: the remote windows report it and open empty
    UserRec.信誉度 = 9;                     // every control that a level shows
    std::unique_ptr<QWidget> window(make());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The window plus the desktop frame must fit: 1264 x 976 is the largest that passes.
    QVERIFY2(window->width() + FrameWidth <= 1280 && window->height() + FrameHeight <= 1024,
             qPrintable(QStringLiteral("%1 x %2").arg(window->width()).arg(window->height())));
    const QRect inside = window->rect();
    for (QWidget *c : window->findChildren<QWidget *>()) {
        // Child windows, hidden controls, unnamed widgets and Qt's own "qt_" internals are not
        // checked.
        if (c->isWindow() || !c->isVisibleTo(window.get()) || c->objectName().isEmpty() ||
            c->objectName().startsWith(u"qt_"))
            continue;
        // The control's rectangle in the window's coordinates must lie wholly within the window's
        // rectangle.
        const QRect r(c->mapTo(window.get(), QPoint(0, 0)), c->size());
        QVERIFY2(inside.contains(r), qPrintable(c->objectName()));
    }
    // Each column must be at least as wide as its header wants for the caption; a failure names
    // the caption.
    for (QTableView *grid : window->findChildren<QTableView *>()) {
        for (int col = 0; col < grid->model()->columnCount(); ++col)
            QVERIFY2(grid->columnWidth(col) >= grid->horizontalHeader()->sectionSizeHint(col),
                     qPrintable(grid->model()->headerData(col, Qt::Horizontal).toString()));
    }
}

// The screen file is written before QApplication exists, because the platform reads its options
// when the application is constructed. Only the offscreen platform gets the file; a fixed font
// keeps the sizes independent of the machine's default.
int main(int argc, char **argv)
{
    // The platform without a display gets a screen of 1280 x 1024.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (f.open(QIODevice::WriteOnly))
        f.write(
            R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    f.close();
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));
    TestWindowSizes t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_windowsizes.moc"
