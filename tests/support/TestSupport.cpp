#include "TestSupport.h"
#include "core/LocalDb.h"
#include "core/LocalSetup.h"
#include "core/Settings.h"
#include "core/VdqMain.h"
#include "widgets/Services.h"

#include <QDir>

namespace TestSupport {

QString dataDir()
{
    return QDir(QString::fromLocal8Bit(qgetenv("XELORIN_SOURCE_DIR"))).filePath(QStringLiteral("tests/data"));
}

Doubles::Doubles()
{
    Services::setPrompter(&prompter);
    Services::setClock(&clock);
    Services::setOnlineProbe(&probe);
    Services::setUrlOpener(&opener);
    Services::setFileChooser(&chooser);
    Services::setModalRunner(&runner);
}

// Only the seams still served by this object go back to the real ones, so a newer Doubles stays in place.
Doubles::~Doubles()
{
    if (&Services::prompter() == &prompter)
        Services::setPrompter(nullptr);
    if (&Services::clock() == &clock)
        Services::setClock(nullptr);
    if (&Services::onlineProbe() == &probe)
        Services::setOnlineProbe(nullptr);
    if (&Services::urlOpener() == &opener)
        Services::setUrlOpener(nullptr);
    if (&Services::fileChooser() == &chooser)
        Services::setFileChooser(nullptr);
    if (&Services::modalRunner() == &runner)
        Services::setModalRunner(nullptr);
}

LocalFixture::LocalFixture(bool withSample)
{
    Settings::mutableSettings() = ProgramSettings();
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    VdqMain::SetDataFolder(dir.path());
    QDir().mkpath(VdqMain::TkPicDir);
    QDir().mkpath(VdqMain::KsPicDir);
    ready = LocalSetup::createDatabase(VdqMain::MdbFile, withSample, &error);
    VdqMain::ResetUserRec();
    VdqMain::ResetPaperRec();
    VdqMain::ResetExamRoomRec();
    VdqMain::BanBenRec = BanBenRecord();
    VdqMain::YcDengLu = false;
}

QString LocalFixture::folder() const { return VdqMain::AppLuJing; }

bool LocalFixture::exec(const QString &sql, const QVariantList &values)
{
    LocalDb db;
    return db.exec(sql, values);
}

QVariant LocalFixture::value(const QString &sql, const QVariantList &values)
{
    LocalDb db;
    bool ok = false;
    QSqlQuery q = db.run(sql, values, &ok);
    return ok && q.next() ? q.value(0) : QVariant();
}

}  // namespace TestSupport
