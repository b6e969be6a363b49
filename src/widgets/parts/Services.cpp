/*
 * Keeps one process-wide registry of service seams, each pointing at a real implementation by
 * default, which tests swap for doubles and restore. Accessors dereference the current pointer on
 * every call, so a swap reaches all later callers; a null passed to a setter restores the real
 * service. The real services wrap the system clock, desktop URL opening, the file dialog, a print
 * dialog that renders a window onto the page, and a plain modal exec. qtFileFilter turns a
 * pipe-separated filter into Qt's form.
 */
#include "widgets/parts/Services.h"
#include "widgets/parts/OnlineProbeReal.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/ServiceDoubles.h"

#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

namespace {

class SystemClock : public Clock {
public:
    // The monotonic time counts from when this clock is built, on the registry's first use.
    SystemClock() { started.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return started.elapsed(); }

private:
    QElapsedTimer started;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QString &address) override
    {
        // fromUserInput accepts text without a scheme, such as a bare host name; an invalid result
        // is refused before the desktop is asked.
        QUrl url = QUrl::fromUserInput(address);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
};

class DialogFileChooser : public FileChooser {
public:
    QString chooseOpenFile(QWidget *parent, const QString &title, const QString &dir,
                           const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, title, dir, Services::qtFileFilter(filter));
    }
};

// Renders the window into the printer's page, scaled to fit, as it looks on the screen. False when the
// printer (or the PDF file) cannot be opened.
bool renderToPrinter(QWidget *window, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    QSize size = window->size();
    // A 1000x500 window on a 4000x2000 page scales to 4000x2000, giving a scale of 4.
    size.scale(page.size(), Qt::KeepAspectRatio);
    // qMax keeps a zero-width window from dividing by zero.
    const double scale = double(size.width()) / qMax(1, window->width());
    painter.scale(scale, scale);
    window->render(&painter);
    return painter.end();
}

class DialogWindowPrinter : public WindowPrinter {
public:
    PrintResult print(QWidget *window) override
    {
        QPrinter printer(QPrinter::HighResolution);
        // Set before the dialog opens, so the dialog shows landscape as chosen.
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&printer, window);
        if (dialog.exec() != QDialog::Accepted)
            return PrintResult::Cancelled;
        return renderToPrinter(window, printer) ? PrintResult::Printed : PrintResult::Failed;
    }
};

class ExecModalRunner : public ModalRunner {
public:
    int exec(QDialog *dialog) override { return dialog->exec(); }
};

// The real services are members, so the default pointers stay valid for the whole process; a
// double is held by raw pointer and must outlive its use or be replaced first.
struct Registry {
    MessageBoxPrompter realPrompter;
    SystemClock realClock;
    RealOnlineProbe realProbe;
    DesktopUrlOpener realOpener;
    DialogFileChooser realChooser;
    DialogWindowPrinter realPrinter;
    ExecModalRunner realRunner;

    Prompter *prompter = &realPrompter;
    Clock *clock = &realClock;
    OnlineProbe *probe = &realProbe;
    UrlOpener *opener = &realOpener;
    FileChooser *chooser = &realChooser;
    WindowPrinter *printer = &realPrinter;
    ModalRunner *runner = &realRunner;
};

Registry &reg()
{
    static Registry r;
    return r;
}

}  // namespace

PrintResult PdfWindowPrinter::print(QWidget *window)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!renderToPrinter(window, printer))
        return PrintResult::Failed;
    // Counts only renders that succeeded.
    ++printed;
    return PrintResult::Printed;
}

namespace Services {
Prompter &prompter() { return *reg().prompter; }
Clock &clock() { return *reg().clock; }
OnlineProbe &onlineProbe() { return *reg().probe; }
UrlOpener &urlOpener() { return *reg().opener; }
FileChooser &fileChooser() { return *reg().chooser; }
WindowPrinter &windowPrinter() { return *reg().printer; }
ModalRunner &modalRunner() { return *reg().runner; }

// Each setter treats null as the real service.
void setPrompter(Prompter *p) { reg().prompter = p ? p : &reg().realPrompter; }
void setClock(Clock *c) { reg().clock = c ? c : &reg().realClock; }
void setOnlineProbe(OnlineProbe *p) { reg().probe = p ? p : &reg().realProbe; }
void setUrlOpener(UrlOpener *o) { reg().opener = o ? o : &reg().realOpener; }
void setFileChooser(FileChooser *f) { reg().chooser = f ? f : &reg().realChooser; }
void setWindowPrinter(WindowPrinter *w) { reg().printer = w ? w : &reg().realPrinter; }
void setModalRunner(ModalRunner *m) { reg().runner = m ? m : &reg().realRunner; }

QString qtFileFilter(const QString &filter)
{
    // A filter without a pipe is taken to be in Qt's form already.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    // Qt would take the whole Windows filter for one pattern and list no file at all.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts pair a description with its patterns; an unpaired trailing part is dropped. "Text
    // files|*.txt;*.log|All|*.*" gives "Text files (*.txt *.log);;All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

void resetToReal()
{
    Registry &r = reg();
    r.prompter = &r.realPrompter;
    r.clock = &r.realClock;
    r.probe = &r.realProbe;
    r.opener = &r.realOpener;
    r.chooser = &r.realChooser;
    r.printer = &r.realPrinter;
    r.runner = &r.realRunner;
}
}  // namespace Services
