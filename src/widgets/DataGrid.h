#pragma once
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

class DataGridModel;

// A read-only grid over rows loaded by the caller: named columns with captions, a row selector at the left
// edge, whole rows selected one at a time, and a current row that the commands of a window act on.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    // The columns by name; a caption left empty shows the name.
    void setColumns(const QStringList &names, const QStringList &captions = {});
    QStringList columnNames() const;
    int columnIndex(const QString &name) const; // -1 when there is no such column
    void setCaption(int column, const QString &caption);
    QString caption(int column) const;
    void setColumnWidthTwips(int column, int twips);

    // Replaces the rows; the current row becomes the first (or none), as a freshly opened record set stands.
    void setRows(QVector<QVector<QVariant>> rows);
    int rowCount() const;
    QVariant value(int row, int column) const;
    QString text(int row, int column) const; // Null reads as empty text

    int currentRow() const { return current; } // -1 when the grid has no row
    void setCurrentRow(int row);               // moves the current row without a selection change
    QString currentText(int column) const;     // empty when there is no current row

signals:
    // The user selected another row (a click on the row selector or a cell, or a key).
    void selChange();

private:
    void onSelectionChanged();

    DataGridModel *model_ = nullptr;
    int current = -1;
    bool quiet = false;
};
