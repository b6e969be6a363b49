#pragma once
#include "widgets/parts/DataGrid.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <span>

// Pieces that the list and account windows build alike: their headings, the grid's columns, the button panel
// under the grid, and the grid's rows read from a query.
namespace WindowParts {

struct GridColumn {
    const char *name;
    const char *caption;
    int widthTwips;
};

inline void setColumns(DataGrid *grid, std::span<const GridColumn> columns)
{
    QStringList names, captions;
    for (const GridColumn &c : columns) {
        names << QString::fromUtf8(c.name);
        captions << QString::fromUtf8(c.caption);
    }
    grid->setColumns(names, captions);
    for (int i = 0; i < int(columns.size()); ++i)
        grid->setColumnWidthTwips(i, columns[i].widthTwips);
}

// The first `columns` values of every row the query still has.
inline QVector<QVector<QVariant>> readRows(QSqlQuery &q, int columns)
{
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> r;
        for (int i = 0; i < columns; ++i)
            r << q.value(i);
        rows << r;
    }
    return rows;
}

// A bold, centred heading in `points` on the given font, coloured by the style sheet.
inline void makeHeading(QLabel *label, QFont font, int points, const QString &styleSheet)
{
    font.setPointSize(points);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(styleSheet);
    label->setAlignment(Qt::AlignCenter);
}

inline QLabel *namedLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

// A button of the panel under a grid: never the default button, so Enter does not press it.
inline QPushButton *panelButton(QWidget *panel, QHBoxLayout *row, const char *name, const char *caption,
                                const char *tip = nullptr)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), panel);
    b->setObjectName(QString::fromUtf8(name));
    if (tip)
        b->setToolTip(QString::fromUtf8(tip));
    b->setAutoDefault(false);
    b->setMinimumHeight(30);
    row->addWidget(b);
    return b;
}

// A window's unload may be reached more than once (directly and through done()); the first time the busy
// cursors go. False when the window was unloaded already.
inline bool unloadOnce(QWidget *window, bool &unloaded)
{
    if (unloaded)
        return false;
    unloaded = true;
    window->unsetCursor();
    QApplication::restoreOverrideCursor();
    return true;
}

} // namespace WindowParts
