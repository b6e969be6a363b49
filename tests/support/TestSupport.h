#pragma once
#include "widgets/Prompter.h"
#include "widgets/ServiceDoubles.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// Shared fixtures of the tests.
namespace TestSupport {

// The folder with test data files (tests/data) of the source tree.
QString dataDir();

// The test doubles of every seam, installed while the object lives.
struct Doubles {
    Doubles();
    ~Doubles();
    ScriptedPrompter prompter;
    FakeClock clock;
    FakeOnlineProbe probe;
    RecordingUrlOpener opener;
    ScriptedFileChooser chooser;
    RecordingModalRunner runner;
};

// A data folder of its own with a new local database (seed data, and the sample paper unless told
// otherwise), made the data folder of the global state. The global records are reset.
class LocalFixture {
public:
    explicit LocalFixture(bool withSample = true);
    bool ok() const { return ready; }
    QString folder() const;  // ends with "/"
    QString error;
    // Runs one statement on the fixture's database (for arranging and checking rows).
    bool exec(const QString &sql, const QVariantList &values = {});
    QVariant value(const QString &sql, const QVariantList &values = {});

private:
    QTemporaryDir dir;
    bool ready = false;
};

}  // namespace TestSupport
