#pragma once
// Driving the exchange windows as a user does: real message boxes that open and are answered by a click, clicks
// on the real buttons and grid rows.
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Installs the real message boxes and answers each one as it opens: records its title and text, then clicks the
// next scripted button (the box's default button when the script is empty).
class RealBoxes : public QObject {
public:
    struct Shown {
        QString title, text;
    };
    QVector<Shown> shown;
    QVector<QMessageBox::StandardButton> answers;

    RealBoxes()
    {
        Services::setPrompter(&real);
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, &RealBoxes::poll);
        timer.start();
    }
    ~RealBoxes() override
    {
        if (&Services::prompter() == &real)
            Services::setPrompter(nullptr);
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    QStringList texts() const
    {
        QStringList t;
        for (const Shown &s : shown)
            t << s.text;
        return t;
    }
    void clear()
    {
        shown.clear();
        answers.clear();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == answered || !box->isVisible())
            return;
        answered = box;
        shown.append({box->windowTitle(), box->text()});
        QAbstractButton *button = answers.isEmpty() ? box->defaultButton() : box->button(answers.takeFirst());
        if (!button)
            button = box->buttons().value(0);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    MessageBoxPrompter real;
    QTimer timer;
    QPointer<QMessageBox> answered;
};

namespace ExchangeKit {

// Clicks the named push button of a shown window.
inline bool click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QPushButton *>(QString::fromUtf8(name));
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Clicks the row of the grid whose column 1 holds the text (the paper number); false when there is none.
inline bool clickRow(DataGrid *grid, const QString &id)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->text(r, 1) != id)
            continue;
        const QModelIndex index = grid->model()->index(r, 1);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        if (grid->currentRow() != r)
            qWarning("clicked row %d of %d at %d,%d, current row %d", r, grid->rowCount(),
                     grid->visualRect(index).center().x(), grid->visualRect(index).center().y(), grid->currentRow());
        return grid->currentRow() == r;
    }
    return false;
}

} // namespace ExchangeKit
