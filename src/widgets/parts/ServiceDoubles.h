#pragma once
#include "widgets/parts/Services.h"

#include <QDialog>
#include <QStringList>
#include <QVector>
#include <functional>

// Test doubles of the seams in Services.h.

class FakeClock : public Clock {
public:
    QDateTime current = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0));
    QDateTime now() const override { return current; }
    void advanceSecs(qint64 s) { current = current.addSecs(s); }
};

class FakeOnlineProbe : public OnlineProbe {
public:
    bool online = true;
    int calls = 0;
    bool isOnline() override { ++calls; return online; }
};

class RecordingUrlOpener : public UrlOpener {
public:
    QStringList opened;
    bool open(const QString &address) override { opened << address; return true; }
};

class ScriptedFileChooser : public FileChooser {
public:
    QStringList answers;  // consumed front to back; empty list = cancelled
    QString chooseOpenFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// Prints to a PDF file instead of a printer.
class PdfWindowPrinter : public WindowPrinter {
public:
    explicit PdfWindowPrinter(QString path) : pdfPath(std::move(path)) {}
    QString pdfPath;
    int printed = 0;
    PrintResult print(QWidget *window) override;
};

// Records the windows opened modally and runs a script on each instead of an event loop.
// The script sees the dialog shown (not yet closed) and returns its result code.
class RecordingModalRunner : public ModalRunner {
public:
    QStringList openedNames;  // objectName of every dialog, in order
    std::function<int(QDialog *)> script;
    int exec(QDialog *dialog) override
    {
        openedNames << dialog->objectName();
        if (!script)
            return QDialog::Rejected;
        dialog->show();
        int r = script(dialog);
        dialog->close();
        return r;
    }
};
