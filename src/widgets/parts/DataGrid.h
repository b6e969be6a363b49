#pragma once
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

class DataGridModel;

// Widens every column of `view` that is narrower than its caption or one of its values, as far as the width of
// a date with its time of day: dates, numbers and codes show whole, long texts stay cut at the column's edge.
// A column never becomes narrower than it is.
void fitColumnsToValues(QTableView *view);

// A grid over rows loaded by the caller: named columns with captions, a row selector at the left edge, whole rows
// selected one at a time, and a current row that the commands of a window act on, always shown as the chosen row.
// Read-only unless a column of whole numbers is made editable; an edit of such a column is reported once its editor
// has closed.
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
    // The column (a long name) that takes the width the other columns leave, so that the grid shows every column
    // without scrolling sideways while that column still shows a few words.
    void setElasticColumn(int column);

    // Replaces the rows; the current row becomes the first (or none), as a freshly opened record set stands.
    // Columns too narrow for their caption or a value grow (fitColumnsToValues).
    void setRows(QVector<QVector<QVariant>> rows);
    int rowCount() const;
    QVariant value(int row, int column) const;
    QString text(int row, int column) const; // Null reads as empty text

    int currentRow() const { return current; } // -1 when the grid has no row
    void setCurrentRow(int row);               // moves the current row and its highlight, without selChange
    QString currentText(int column) const;     // empty when there is no current row

    // Lets the user type whole numbers (32-bit) into the named column; false when there is no such column.
    // Replacing the columns makes every column read-only again.
    bool setIntegerColumnEditable(const QString &name, bool editable);
    bool isColumnEditable(int column) const { return editableColumns.contains(column); }
    bool isEditing() const { return state() == QAbstractItemView::EditingState; } // a cell's editor is open
    // Sets a cell as the program does: no cellEdited, no editRefused.
    void setValue(int row, int column, const QVariant &value);

signals:
    // The user selected a row (a click on the row selector or a cell, or a key). A click on the row already shown as
    // chosen chooses it again and reports it too, so that the commands follow the row whatever marked it.
    void selChange();
    // The user changed a cell of an editable column; the grid already holds the new value.
    void cellEdited(int row, int column, const QVariant &oldValue);
    // The user typed something that is not a whole number; the cell kept its value.
    void editRefused(int row, int column, const QString &text);

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class DataGridModel;
    struct Edit {
        int row, column;
        QVariant oldValue;
        QString refusedText;
        bool refused;
    };
    void onSelectionChanged();
    // After a press on `row`: a press that left the chosen row as it was reports it chosen again.
    void pressedOn(int row, int changesBefore);
    void fitElasticColumn();
    void noteEdit(Edit edit);
    void reportEdits();

    DataGridModel *model_ = nullptr;
    int current = -1;
    int elastic = -1;
    bool quiet = false;
    int selChanges = 0;            // selChange signals so far
    int headerPressChanges = -1;   // selChanges when the row selector was pressed, until the press is handled
    QSet<int> editableColumns;
    // Edits made through an open editor wait until it has closed, so that a handler may show a message or
    // reload the rows without pulling the editor away from under the view.
    QVector<Edit> pendingEdits;
};
