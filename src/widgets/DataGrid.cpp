/*
 * Shows caller-supplied rows in a read-only table. DataGridModel holds the column names, the
 * captions and the rows as plain values, and DataGrid is the QTableView over it. DataGrid keeps
 * its own current row index, which the window's commands read. The quiet flag stops selChange
 * while columns or rows are replaced and while setCurrentRow moves the current index, so the
 * signal comes only from the user's selection. setRows puts the current row on the first row
 * without selecting it.
 */
#include "DataGrid.h"
#include "Twips.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>

// Rows may be shorter than the column list; a cell past a row's end reads as empty text.
class DataGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(names.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip holds the same text as the cell, so a cut-off cell can be read in full on
        // hover.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return cellText(index.row(), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return QString(); // the row selector shows no number
        if (section < 0 || section >= names.size())
            return {};
        // A missing or empty caption falls back to the name: with names {"A","B"} and captions
        // {"x"} the headers read "x" and "B".
        return captions.value(section).isEmpty() ? names.value(section) : captions.value(section);
    }

    QString cellText(int row, int column) const
    {
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
            return {};
        const QVariant &v = rows[row][column];
        return v.isNull() ? QString() : v.toString();
    }

    void resetRows(QVector<QVector<QVariant>> r)
    {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }

    // The rows are dropped with the old columns, because they would no longer line up with the new
    // names.
    void resetColumns(const QStringList &n, const QStringList &c)
    {
        beginResetModel();
        names = n;
        captions = c;
        rows.clear();
        endResetModel();
    }

    // Pads captions up to the column count so any column can take a caption; the caller keeps
    // column in range.
    void changeCaption(int column, const QString &caption)
    {
        while (captions.size() < names.size())
            captions << QString();
        captions[column] = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }

    QStringList names, captions;
    QVector<QVector<QVariant>> rows;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new DataGridModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(true);
    // The vertical header acts only as an 18-pixel row selector; headerData gives it no number.
    verticalHeader()->setFixedWidth(18);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    // Connected after setModel, because setModel installs the selection model that is watched
    // here.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DataGrid::onSelectionChanged);
}

void DataGrid::setColumns(const QStringList &names, const QStringList &captions)
{
    // The reset clears the selection; quiet keeps that from being reported as the user's choice.
    quiet = true;
    model_->resetColumns(names, captions);
    current = -1;
    quiet = false;
}

QStringList DataGrid::columnNames() const
{
    return model_->names;
}

int DataGrid::columnIndex(const QString &name) const
{
    return int(model_->names.indexOf(name));
}

void DataGrid::setCaption(int column, const QString &caption)
{
    if (column >= 0 && column < model_->names.size())
        model_->changeCaption(column, caption);
}

QString DataGrid::caption(int column) const
{
    // Reads through headerData, so an empty caption reports the column name, as the header shows
    // it.
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DataGrid::setColumnWidthTwips(int column, int twips)
{
    setColumnWidth(column, twipsToPx(twips));
}

void DataGrid::setRows(QVector<QVector<QVariant>> rows)
{
    quiet = true;
    model_->resetRows(std::move(rows));
    current = -1;
    // setCurrentRow moves only the current index (NoUpdate), so no row is highlighted and no
    // selChange follows.
    if (model_->rowCount() > 0)
        setCurrentRow(0);
    quiet = false;
}

int DataGrid::rowCount() const
{
    return model_->rowCount();
}

QVariant DataGrid::value(int row, int column) const
{
    if (row < 0 || row >= model_->rows.size() || column < 0 || column >= model_->rows[row].size())
        return {};
    return model_->rows[row][column];
}

QString DataGrid::text(int row, int column) const
{
    return model_->cellText(row, column);
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The caller's flag is restored rather than cleared, so inside setRows quiet stays on until
    // setRows ends.
    const bool wasQuiet = quiet;
    quiet = true;
    current = row;
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    quiet = wasQuiet;
}

QString DataGrid::currentText(int column) const
{
    return text(current, column);
}

void DataGrid::onSelectionChanged()
{
    if (quiet)
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // When the selection becomes empty, current keeps its last row, yet selChange is still
    // emitted.
    if (!rows.isEmpty())
        current = rows.first().row();
    emit selChange();
}
