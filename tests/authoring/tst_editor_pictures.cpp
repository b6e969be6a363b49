// The question editor's pictures: loading a file into either slot, the checks on the way, clearing a slot,
// and enlarging and restoring a picture host.
#include "EditorTestKit.h"
#include "PictureSamples.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace VdqMain;
using namespace EditorTestKit;

class TestEditorPictures : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadsByRealType();
    void movieStoredWithoutLookingInside();
    void refusedFiles_data();
    void refusedFiles();
    void sizeLimit();
    void pictureTooLargeToShow_data();
    void pictureTooLargeToShow();
    void cancelledOrMissingFileDoesNothing();
    void refusedSaveStoresNoBytes();
    void inconsistentPictureKeptAndReplaceable();
    void jpegThisProgramCannotReadIsRefused();
    void clearingASlot();
    void enlargeAndRestore();
    void clickedPictureStaysEnlarged();
    void onlyTheWindowsOwnSurfaceIsTheWindow();

private:
    // A picture file of the given format, padded with zero bytes to the given size when one is given.
    QString makeFile(const QString &name, const char *format, qint64 size = 0)
    {
        QByteArray bytes;
        if (format) {
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, format);
        }
        if (size > bytes.size())
            bytes.append(QByteArray(size - bytes.size(), '\0'));
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void choose(const QString &path) { bank->doubles.chooser.answers = {path}; }
    // A file of these bytes, chosen in the next file dialog.
    QString chooseBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        choose(path);
        return path;
    }

    std::unique_ptr<Bank> bank;
    QTemporaryDir files;
};

void TestEditorPictures::init()
{
    bank = std::make_unique<Bank>();
    QVERIFY(bank->ready);
}

void TestEditorPictures::cleanup()
{
    bank.reset();
}

void TestEditorPictures::loadsByRealType()
{
    const QString id = sampleId("J010");
    const QString file = makeFile(QStringLiteral("photo.JPG"), "PNG");
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    choose(file);
    w.ComUpLoad1_Click();
    QVERIFY2(bank->doubles.prompter.shown.isEmpty(), qPrintable(bank->doubles.prompter.lastText()));
    QCOMPARE(field(w, 15), QStringLiteral("png"));
    QCOMPARE(bank->column(id, "图片").toString(), QStringLiteral("png"));
    QCOMPARE(bank->column(id, "位图").toByteArray(), bytesOf(file));
    QVERIFY(QFile::exists(TempTu01 + QStringLiteral(".png")));
    QCOMPARE(w.host(1)->state(), PictureHost::State::Picture);
    QVERIFY(!w.host(1)->isHidden());
    // The host stands at the picture rectangle of the layout computed when the question was shown.
    const GeShiPos &g = w.layout().geoPic1;
    QCOMPARE(w.host(1)->geometryTwips(), QRect(g.Left, g.Top, g.Width, g.Height));
    // The answer picture goes into slot 2.
    // Qt writes no GIF: the smallest one by hand.
    const QString gif = files.filePath(QStringLiteral("answer.gif"));
    QFile gifFile(gif);
    QVERIFY(gifFile.open(QIODevice::WriteOnly));
    gifFile.write(
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b"));
    gifFile.close();
    choose(gif);
    w.ComUpLoad2_Click();
    QCOMPARE(bank->column(id, "图片2").toString(), QStringLiteral("gif"));
    QCOMPARE(bank->column(id, "位图2").toByteArray(), bytesOf(gif));
    QCOMPARE(bank->column(id, "图片").toString(), QStringLiteral("png"));
}

void TestEditorPictures::movieStoredWithoutLookingInside()
{
    const QString id = sampleId("J010");
    const QString path = files.filePath(QStringLiteral("clip.swf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("FWS\x08") + QByteArray(200, 'x'));
    f.close();
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    choose(path);
    w.ComUpLoad1_Click();
    QCOMPARE(bank->column(id, "图片").toString(), QStringLiteral("swf"));
    QCOMPARE(w.host(1)->state(), PictureHost::State::FlashPlaceholder);
}

void TestEditorPictures::refusedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("slot");
    QTest::newRow("jpeg") << "photo.jpeg"
                          << "JPEG" << 1;
    QTest::newRow("bmp by name") << "photo.bmp"
                                 << "BMP" << 1;
    QTest::newRow("bmp named jpg") << "photo.jpg"
                                   << "BMP" << 1;
    QTest::newRow("text named png, slot 2") << "notes.png"
                                            << "" << 2;
}

void TestEditorPictures::refusedFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(int, slot);
    const QString id = sampleId("J010");
    const QString file = format.isEmpty() ? makeFile(name, nullptr, 500) : makeFile(name, qPrintable(format));
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    choose(file);
    slot == 2 ? w.ComUpLoad2_Click() : w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.lastText(),
             slot == 2 ? QStringLiteral("文件类型有误，系统仅可上传 .gif .jpg .png .swf 型图型文件！")
                       : QStringLiteral("文件类型有误，系统仅可上传 .jpg .gif .png .swf 型图型文件！"));
    QVERIFY(bank->column(id, slot == 2 ? "位图2" : "位图").isNull());
    QCOMPARE(field(w, slot == 2 ? 22 : 15), QString());
}

void TestEditorPictures::sizeLimit()
{
    const QString id = sampleId("J010");
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    choose(makeFile(QStringLiteral("big.png"), "PNG", 307201));
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.shown.size(), 1);
    QCOMPARE(bank->doubles.prompter.shown[0].title, QStringLiteral("图片说明"));
    QCOMPARE(bank->doubles.prompter.lastText(),
             QStringLiteral("图片文件不要大于300K，宽高比最好4:3附近，宽度像素应在1600点以下。"));
    QVERIFY(bank->column(id, "位图").isNull());
    choose(makeFile(QStringLiteral("edge.png"), "PNG", 307200));
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.shown.size(), 1);
    QCOMPARE(bank->column(id, "位图").toByteArray().size(), 307200);
}

void TestEditorPictures::pictureTooLargeToShow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("progressive JPEG 3000 x 3000")
        << PictureSamples::jpeg({3000, 3000}, true, true) << "photo.jpg"
        << QStringLiteral("渐进式JPEG图片像素太大（宽3000点、高3000点），系统无法显示！请缩小到宽2896点、高2896点以内，"
                          "或存为普通JPEG再加载，宽度像素应在1600点以下。");
    QTest::newRow("PNG of 16 bits, 4100 x 4100")
        << PictureSamples::png({4100, 4100}, 16, 0) << "scan.png"
        << QStringLiteral("图片像素太大（宽4100点、高4100点），系统无法显示！请缩小到宽4000点、高4000点以内再加载，"
                          "宽度像素应在1600点以下。");
    QTest::newRow("PNG of 16 bits RGBA, 4000 x 4000")
        << PictureSamples::png({4000, 4000}, 16, 6) << "scan.png"
        << QStringLiteral("16位PNG图片像素太大（宽4000点、高4000点），系统无法显示！请缩小到宽3547点、高3547点以内，"
                          "或存为8位PNG再加载，宽度像素应在1600点以下。");
    QTest::newRow("GIF animation restoring its frames")
        << PictureSamples::gifRestoringPrevious({4000, 3000}, 2) << "moving.gif"
        << QStringLiteral("GIF动画像素太大（宽4000点、高3000点），系统无法显示！请缩小到宽3547点、高2660点以内再加载，"
                          "宽度像素应在1600点以下。");
}

// A real picture refused for its size is told so, with the size that would do, in the real message box that the
// click on the load button opens; the picture stored before stays.
void TestEditorPictures::pictureTooLargeToShow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QVERIFY(bytes.size() <= 307200);
    const QString id = sampleId("J014"); // with pictures, so the load buttons are shown
    const QByteArray stored = bank->column(id, "位图").toByteArray();
    const QString path = files.filePath(name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    FrmTianJia w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(jumpTo(w, id));
    choose(path);
    MessageBoxPrompter real;
    Services::setPrompter(&real);
    TestSupport::ModalWatch box([](QWidget *b) { QTest::keyClick(b, Qt::Key_Return); });
    const bool clicked = TestSupport::clickWhere(&w, child<QPushButton>(w, "ComUpLoad1"));
    Services::setPrompter(&bank->doubles.prompter);
    QVERIFY(clicked);
    QVERIFY(box.seen());
    QVERIFY(!box.leftOpen);
    QCOMPARE(box.shownTitle, QStringLiteral("图片说明"));
    QCOMPARE(box.shownText, text);
    QCOMPARE(bank->column(id, "位图").toByteArray(), stored);
    QCOMPARE(field(w, 15), QStringLiteral("png"));
}

void TestEditorPictures::cancelledOrMissingFileDoesNothing()
{
    FrmTianJia w;
    bank->doubles.chooser.answers.clear();
    w.ComUpLoad1_Click();
    choose(files.filePath(QStringLiteral("gone.png")));
    w.ComUpLoad1_Click();
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
    // Without a question ID nothing is chosen at all.
    w.field(5)->clear();
    choose(makeFile(QStringLiteral("a.png"), "PNG"));
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.lastText(), QStringLiteral("试题的发表ID号不能为空！请修改ID号！"));
    QCOMPARE(bank->doubles.chooser.answers.size(), 1);
}

void TestEditorPictures::refusedSaveStoresNoBytes()
{
    // The picture's bytes and its type go into the row together: a save that is refused stores neither.
    const QString id = sampleId("J010");
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    w.richBox(1)->setText(QString());
    choose(makeFile(QStringLiteral("a.png"), "PNG"));
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.lastText(), QStringLiteral("必须输入问题的相关内容！"));
    QVERIFY(bank->column(id, "位图").isNull());
    QCOMPARE(bank->column(id, "图片").toString(), QString());
    QCOMPARE(field(w, 15), QString());

    // A write that fails in the database leaves both as they were as well.
    w.cmdFirst_Click();
    QVERIFY(bank->fx.exec("create trigger refuse before update of \"图片\" on \"总题库\" begin "
                          "select raise(abort, 'refused'); end"));
    choose(makeFile(QStringLiteral("b.png"), "PNG"));
    w.ComUpLoad1_Click();
    QVERIFY(bank->doubles.prompter.lastText().contains(QStringLiteral("refused")));
    QVERIFY(bank->column(sampleId("J001"), "位图").isNull());
}

void TestEditorPictures::inconsistentPictureKeptAndReplaceable()
{
    // A PNG of one pixel whose text chunk claims 2 GB: shown as the placeholder, never decoded.
    const QByteArray lying = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000100000001080200000090775"
                                                 "3de7ffffff074455874436f6d6d656e740078000000000000000049454e44ae"
                                                 "426082");
    const QString id = sampleId("J010");
    QVERIFY(bank->fx.exec(QStringLiteral("update \"总题库\" set \"图片\" = 'png', \"位图\" = ? where \"发表号\" = ?"),
                          {lying, id}));
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    QCOMPARE(w.host(1)->state(), PictureHost::State::Unreadable);
    QVERIFY(!w.host(1)->isHidden());
    QVERIFY(bank->doubles.prompter.shown.isEmpty());
    QCOMPARE(bank->column(id, "位图").toByteArray(), lying);

    // Such a file is refused when loaded, as one the picture information cannot read; the row keeps its bytes.
    chooseBytes(QStringLiteral("bad.png"), lying);
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.shown.size(), 1);
    QCOMPARE(bank->doubles.prompter.shown[0].title, QStringLiteral("文件类型有误？"));
    QCOMPARE(bank->column(id, "位图").toByteArray(), lying);

    // A sound picture replaces it.
    const QString good = makeFile(QStringLiteral("good.png"), "PNG");
    choose(good);
    w.ComUpLoad1_Click();
    QCOMPARE(bank->doubles.prompter.shown.size(), 1);
    QCOMPARE(bank->column(id, "位图").toByteArray(), bytesOf(good));
    QCOMPARE(w.host(1)->state(), PictureHost::State::Picture);
}

// A JPEG of 12 bits a sample, or a lossless one, passes for a JPEG by its headers but no decoder here reads it: the
// load refuses it as a file its picture information cannot read, and nothing is stored.
void TestEditorPictures::jpegThisProgramCannotReadIsRefused()
{
    const QString id = sampleId("J010");
    FrmTianJia w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(jumpTo(w, id));
    for (const QByteArray &bytes :
         {PictureSamples::jpegFrameVariant(0xC1, 12), PictureSamples::jpegFrameVariant(0xC3, 8)}) {
        chooseBytes(QStringLiteral("photo.jpg"), bytes);
        bank->doubles.prompter.clear();
        QTest::mouseClick(child(w, "ComUpLoad1"), Qt::LeftButton);
        QCOMPARE(bank->doubles.prompter.shown.size(), 1);
        QCOMPARE(bank->doubles.prompter.shown[0].title, QStringLiteral("文件类型有误？"));
        QCOMPARE(bank->doubles.prompter.lastText(),
                 QStringLiteral("文件类型有误，系统仅可上传 .jpg .gif .png .swf 型图型文件！"));
        QVERIFY(bank->column(id, "位图").isNull());
        QCOMPARE(field(w, 15), QString());
    }
}

void TestEditorPictures::clearingASlot()
{
    const QString id = sampleId("J014"); // both pictures
    FrmTianJia w;
    QVERIFY(jumpTo(w, id));
    auto &p = bank->doubles.prompter;
    p.clear();
    p.answers = {PromptAnswer::No};
    w.lblLabels_Click(22);
    QCOMPARE(p.lastText(), QStringLiteral("确实要清空数据库中的当前图片吗？ \r\n\r\n  是 -- 清空图片；否 -- 不清空！"));
    QCOMPARE(p.shown.last().buttons, PromptButtons::YesNo);
    QCOMPARE(bank->column(id, "图片2").toString(), QStringLiteral("png"));

    p.answers = {PromptAnswer::Yes};
    w.txtFields_Click(22);
    QCOMPARE(bank->column(id, "图片2").toString(), QString());
    QVERIFY(bank->column(id, "位图2").isNull());
    QVERIFY(w.host(2)->isHidden());
    QCOMPARE(w.host(2)->state(), PictureHost::State::Empty);
    QCOMPARE(bank->column(id, "图片").toString(), QStringLiteral("png"));
    QVERIFY(!bank->column(id, "位图").isNull());

    // An empty slot asks nothing.
    p.clear();
    w.lblLabels_Click(22);
    w.lblLabels_Click(16);
    QVERIFY(p.shown.isEmpty());
}

void TestEditorPictures::enlargeAndRestore()
{
    FrmTianJia w;
    QVERIFY(jumpTo(w, sampleId("J014")));
    PictureHost *h = w.host(1);
    QVERIFY(h->toolTip().isEmpty());
    emit h->focusReceived();
    QCOMPARE(h->geometryTwips(), QRect(0, 0, 15300, 11475));
    QVERIFY(shown(w, "dcButTu00"));
    w.dcButTu00_Click();
    const GeShiPos &g = w.layout().geoPic1;
    QCOMPARE(h->geometryTwips(), QRect(g.Left, g.Top, g.Width, g.Height));
    QCOMPARE(h->toolTip(), QStringLiteral("点击此处 -- 控件置前并放大显示！"));
    QVERIFY(!shown(w, "dcButTu00"));
    // Esc restores as well.
    emit h->focusReceived();
    QVERIFY(w.Form_KeyDown(Qt::Key_Escape, Qt::NoModifier));
    QCOMPARE(h->geometryTwips(), QRect(g.Left, g.Top, g.Width, g.Height));
}

// The press and the release on the picture, as a user clicks it.
void TestEditorPictures::clickedPictureStaysEnlarged()
{
    FrmTianJia w;
    QVERIFY(TestSupport::showActive(&w));
    QVERIFY(jumpTo(w, sampleId("J014")));
    PictureHost *h = w.host(2);
    const QRect full(0, 0, 15300, 11475);
    QTest::mouseClick(h, Qt::LeftButton);
    QCOMPARE(h->geometryTwips(), full);
    QTest::mouseClick(h, Qt::LeftButton);
    QCOMPARE(h->geometryTwips(), full);
    auto *restore = child<QPushButton>(w, "dcButTu00");
    QVERIFY(TestSupport::clickWhere(&w, restore)); // on top of the picture
    const GeShiPos &g = w.layout().geoPic2;
    QCOMPARE(h->geometryTwips(), QRect(g.Left, g.Top, g.Width, g.Height));
    QVERIFY(restore->isHidden());
}

// A click counts as a click on the window (which puts the focus on the question text) only on the window's own
// surface, never on a label, a frame or a disabled box that lets the mouse through.
void TestEditorPictures::onlyTheWindowsOwnSurfaceIsTheWindow()
{
    FrmTianJia w;
    QVERIFY(TestSupport::showActive(&w));
    auto *next = child<QPushButton>(w, "cmdNext");
    QWidget *question = w.richBox(1);
    QWidget *frame = child(w, "FrameTu1");
    QWidget *id = w.field(5);
    QVERIFY(jumpTo(w, sampleId("J014"))); // a question with pictures shows their frames
    QVERIFY(frame->isVisible());
    QVERIFY(!id->isEnabled());
    const QList<QPair<QWidget *, QPoint>> through = {
        {child(w, "LabZong"), QPoint(-1, -1)}, {frame, QPoint(3, frame->height() / 2)}, {id, QPoint(-1, -1)}};
    for (const auto &[target, at] : through) {
        next->setFocus();
        QVERIFY(TestSupport::clickWhere(&w, target, at));
        QVERIFY2(QApplication::focusWidget() == next, qPrintable(target->objectName()));
    }
    QPoint bare;
    for (int y = w.height() - 5; y > 0 && bare.isNull(); y -= 5)
        for (int x = 5; x < w.width() && bare.isNull(); x += 5)
            if (!w.childAt(x, y))
                bare = QPoint(x, y);
    QVERIFY(!bare.isNull());
    next->setFocus();
    QVERIFY(TestSupport::clickWhere(&w, &w, bare));
    QCOMPARE(QApplication::focusWidget(), question);
}

QTEST_MAIN(TestEditorPictures)
#include "tst_editor_pictures.moc"
