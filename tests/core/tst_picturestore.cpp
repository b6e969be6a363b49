// Picture bytes between files and question rows.
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"

#include <QFile>
#include <QTest>

using namespace VdqMain;

namespace {
// The fixture question whose picture columns the tests fill and clear.
const QString Q = QStringLiteral("单机用户20261201J001");

// Creates or overwrites name in dir with size copies of fill and returns its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 size, char fill = 'x')
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, fill));
    return path;
}
}  // namespace

// Doubles is made before the fixture and records each prompt in prompter.shown, so the tests can
// check which prompts were raised; files lives as long as the test object, so p.bin is rewritten
// by several tests.
class TestPictureStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sizeLimits_data();
    void sizeLimits();
    void storeAndWriteOutIsByteExact();
    void missingQuestion();
    void clearSlots();
    void writeOutFailures();

private:
    std::unique_ptr<TestSupport::Doubles> d;
    std::unique_ptr<TestSupport::LocalFixture> fx;
    QTemporaryDir files;
};

void TestPictureStore::init()
{
    d = std::make_unique<TestSupport::Doubles>();
    fx = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY(fx->ok());
    // Each test starts with both picture columns of Q empty.
    QVERIFY(fx->exec(QStringLiteral("update \"总题库\" set \"位图\" = NULL, \"位图2\" = NULL where \"发表号\" = ?"), {Q}));
}

void TestPictureStore::sizeLimits_data()
{
    // 20971520 bytes is 20 × 1024 × 1024 and is accepted, while one byte more is refused; 10 bytes
    // is accepted and 9 is refused. A refusal raises one prompt whose text is the path followed by
    // the message.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("exactly 20 MB") << qint64(20971520) << true << "";
    QTest::newRow("one byte more") << qint64(20971521) << false << " 此文件大于20M，已限制使用此文件！";
    QTest::newRow("10 bytes") << qint64(10) << true << "";
    QTest::newRow("9 bytes") << qint64(9) << false << " 此文件太小了，可能无数据，已限制使用此文件！";
}

void TestPictureStore::sizeLimits()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    const QString path = writeFile(files, QStringLiteral("p.bin"), size);
    // Slot 1 is the 位图 column, which must stay NULL on refusal.
    QCOMPARE(VdqModImage::CunTuPianZiJie(Q, path, 1), accepted);
    if (accepted) {
        QVERIFY(d->prompter.shown.isEmpty());
        QCOMPARE(fx->value(QStringLiteral("select length(\"位图\") from \"总题库\" where \"发表号\" = ?"), {Q}).toLongLong(),
                 size);
    } else {
        QCOMPARE(d->prompter.shown.size(), 1);
        QCOMPARE(d->prompter.shown[0].title, QStringLiteral("限制使用："));
        QCOMPARE(d->prompter.lastText(), path + message);
        QVERIFY(fx->value(QStringLiteral("select \"位图\" from \"总题库\" where \"发表号\" = ?"), {Q}).isNull());
    }
}

void TestPictureStore::storeAndWriteOutIsByteExact()
{
    QByteArray bytes;
    // i*7%256 runs through all 256 byte values, zero included, since 7 and 256 share no factor;
    // for example, i=37 gives 259%256=3.
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 7 % 256));
    const QString in = files.filePath(QStringLiteral("in.png"));
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(VdqModImage::CunTuPianLiu(Q, in, 2));
    // The picture goes in through CunTuPianLiu to slot 2 and comes out into TempTu02 with a .png
    // suffix, and the bytes must match exactly.
    const QString out = TempTu02 + QStringLiteral(".png");
    QVERIFY(VdqModImage::QuTuPianDaoWenJian(Q, out, 2));
    QFile o(out);
    QVERIFY(o.open(QIODevice::ReadOnly));
    QCOMPARE(o.readAll(), bytes);
    QVERIFY(!VdqModImage::CunTuPianZiJie(Q, files.filePath(QStringLiteral("does-not-exist")), 1));
    QVERIFY(d->prompter.shown.isEmpty());  // a missing file is refused silently
}

void TestPictureStore::missingQuestion()
{
    const QString path = writeFile(files, QStringLiteral("p.bin"), 100);
    // X1 has no row, so the picture is refused with a prompt asking for the record to be saved
    // first.
    QVERIFY(!VdqModImage::CunTuPianZiJie(QStringLiteral("X1"), path, 1));
    QCOMPARE(d->prompter.lastText(),
             QStringLiteral("数据库中没有 [X1] 当前ID记录？必须先添加并保存记录，之后再保存图片数据！"));
}

void TestPictureStore::clearSlots()
{
    const QString path = writeFile(files, QStringLiteral("p.bin"), 100);
    QVERIFY(VdqModImage::CunTuPianZiJie(Q, path, 1));
    QVERIFY(VdqModImage::CunTuPianZiJie(Q, path, 2));
    // Slot 4 is refused and leaves 位图 in place; slot 3 empties both 位图 and 位图2.
    QVERIFY(!VdqModImage::QingKongTuPian(Q, 4));
    QVERIFY(!fx->value(QStringLiteral("select \"位图\" from \"总题库\" where \"发表号\" = ?"), {Q}).isNull());
    QVERIFY(VdqModImage::QingKongTuPian(Q, 3));
    QVERIFY(fx->value(QStringLiteral("select \"位图\" from \"总题库\" where \"发表号\" = ?"), {Q}).isNull());
    QVERIFY(fx->value(QStringLiteral("select \"位图2\" from \"总题库\" where \"发表号\" = ?"), {Q}).isNull());
    QVERIFY(!VdqModImage::QingKongTuPian(QStringLiteral("X1"), 1));
}

void TestPictureStore::writeOutFailures()
{
    // The two failures differ: with an empty column the existing file is kept, but after the call
    // for an unknown question it is gone.
    const QString existing = writeFile(files, QStringLiteral("old.jpg"), 50);
    QVERIFY(!VdqModImage::QuTuPianDaoWenJian(Q, existing, 1));  // empty column: file left in place
    QVERIFY(QFile::exists(existing));
    QVERIFY(!VdqModImage::QuTuPianDaoWenJian(QStringLiteral("X1"), existing, 1));  // no such question
    QVERIFY(!QFile::exists(existing));
}

// QTEST_MAIN creates a GUI application object, unlike the GUILESS variant the other tests use.
QTEST_MAIN(TestPictureStore)
#include "tst_picturestore.moc"
