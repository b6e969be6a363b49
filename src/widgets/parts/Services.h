#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class QDialog;
class QWidget;
class Prompter;

// The clock of the system; tests set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only runs forward, for spans of time: setting the computer's time does not move
    // it. A test clock's spans follow its now().
    virtual qint64 monotonicMs() const { return now().toMSecsSinceEpoch(); }
};

// "Is there an Internet connection?"
class OnlineProbe {
public:
    virtual ~OnlineProbe() = default;
    virtual bool isOnline() = 0;
};

// Hands a web address or a document to the desktop.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString &address) = 0;
};

// The file dialog for opening a file; empty result = cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QString chooseOpenFile(QWidget *parent, const QString &title, const QString &dir,
                                   const QString &filter) = 0;
};

// Prints a window as it is shown on the screen. A print dialog that the user cancels is no failure.
enum class PrintResult { Printed, Cancelled, Failed };
class WindowPrinter {
public:
    virtual ~WindowPrinter() = default;
    virtual PrintResult print(QWidget *window) = 0;
};

// Opens a window modally; tests replace it to drive the window without an event loop.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int exec(QDialog *dialog) = 0;
};

// The seams in use. Each pointer is never null: the real implementations are installed at first use,
// tests install their doubles with the setters (ownership stays with the caller).
namespace Services {
Prompter &prompter();
Clock &clock();
OnlineProbe &onlineProbe();
UrlOpener &urlOpener();
FileChooser &fileChooser();
WindowPrinter &windowPrinter();
ModalRunner &modalRunner();

void setPrompter(Prompter *p);
void setClock(Clock *c);
void setOnlineProbe(OnlineProbe *p);
void setUrlOpener(UrlOpener *o);
void setFileChooser(FileChooser *f);
void setWindowPrinter(WindowPrinter *w);
void setModalRunner(ModalRunner *m);
void resetToReal();  // back to the real implementations

// A file filter in the Windows form ("图片文件|*.jpg;*.png|...") in Qt's form ("图片文件 (*.jpg *.png);;...");
// a filter already in Qt's form comes back unchanged.
QString qtFileFilter(const QString &filter);
}  // namespace Services
