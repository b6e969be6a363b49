/*
 * Backs a row-selecting table view with a model of QVariant rows, named columns and captions, and
 * turns selection changes and mouse presses into one selChange signal per user choice. The grid
 * sets the quiet flag around its own resets and row moves so that onSelectionChanged ignores them,
 * and counts each reported choice in selChanges. A press compares that count before and after to
 * tell whether the selection handler already reported it. Edits arrive through the model's
 * setData, are queued by noteEdit and are emitted by reportEdits once no editor is open. Columns
 * grow to fit their values, and one elastic column takes the leftover width.
 */
#include "widgets/parts/DataGrid.h"
#include "widgets/parts/Twips.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>

namespace {
// A whole number as typed: blanks around it, an optional sign, decimal digits, within 32 bits.
bool parseWholeNumber(const QString &typed, int *value)
{
    // Only ASCII digits with an optional sign and surrounding spaces match: " -12 " captures
    // "-12", while "1.5", "1e3", a tab or an empty text fail.
    static const QRegularExpression form(QStringLiteral("^ *([+-]?[0-9]+) *$"));
    const QRegularExpressionMatch m = form.match(typed);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // Reading as 64-bit lets the range test catch a value just past int, such as 2147483648,
    // instead of wrapping; digits too many even for 64 bits make ok false.
    const qlonglong n = m.captured(1).toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return false;
    *value = int(n);
    return true;
}
} // namespace

namespace {
// Columns first..last (inclusive) grow to their caption and values, up to the width of a date and time.
void fitColumns(QTableView *view, int first, int last)
{
    QAbstractItemModel *model = view->model();
    const QFontMetrics fm(view->font());
    // Each measured text gets this padding on top, derived from the style's focus-frame margin on
    // both sides.
    const int padding = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
    // The cap is the width of a date-and-time-shaped text in the view's font; no column is widened
    // past it, so long texts stay cut.
    const int widest = fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + padding;
    for (int c = first; c <= last; ++c) {
        // Starting from the header's size hint makes the caption fit; the row scan stops as soon
        // as the cap is reached, sparing a full pass over long tables.
        int need = view->horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < model->rowCount() && need < widest; ++r)
            need = std::max(need, fm.horizontalAdvance(model->data(model->index(r, c)).toString()) + padding);
        need = std::min(need, widest);
        // Only widening: a column already wider than its need, such as one set by
        // setColumnWidthTwips, keeps its width.
        if (need > view->columnWidth(c))
            view->setColumnWidth(c, need);
    }
}
} // namespace

void fitColumnsToValues(QTableView *view)
{
    // With no columns, last is -1 and nothing is fitted.
    fitColumns(view, 0, view->model()->columnCount() - 1);
}

// Rows are vectors of QVariant that may be shorter than the column count; every reader checks the
// row's own length. DataGrid reads these members directly.
class DataGridModel : public QAbstractTableModel {
public:
    explicit DataGridModel(DataGrid *grid) : QAbstractTableModel(grid), grid(grid) {}

    // A flat table: a valid parent asks for children, and there are none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(names.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Display, tooltip and edit roles all get the same text, so the editor opens on the shown
        // value and a cut-off value can be read whole in the tooltip.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole))
            return {};
        return cellText(index.row(), index.column());
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && grid->isColumnEditable(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // An edit of a read-only column or of a cell beyond a short row fails without being
        // reported as refused.
        if (role != Qt::EditRole || !index.isValid() || !grid->isColumnEditable(index.column()) ||
            index.row() >= rows.size() || index.column() >= rows[index.row()].size())
            return false;
        const QString typed = value.toString();
        int n = 0;
        // Text that is not a whole number leaves the cell as it was and is queued as a refused
        // edit.
        if (!parseWholeNumber(typed, &n)) {
            grid->noteEdit({index.row(), index.column(), {}, typed, true});
            return false;
        }
        QVariant &cell = rows[index.row()][index.column()];
        // Comparing text means typing "+7" or "007" into a cell holding 7 changes and reports
        // nothing; a null cell always counts as changed.
        if (!cell.isNull() && cell.toString() == QString::number(n))
            return true; // unchanged: nothing to report
        const QVariant old = cell;
        // The cell now holds an int, whatever type was loaded; dataChanged comes before the edit
        // is noted, so a handler of cellEdited reads the new value.
        cell = n;
        emit dataChanged(index, index);
        grid->noteEdit({index.row(), index.column(), old, {}, false});
        return true;
    }

    void changeValue(int row, int column, const QVariant &value)
    {
        // Writes without noting an edit, which is why setValue emits neither cellEdited nor
        // editRefused; cells outside the row's length are ignored.
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
            return;
        rows[row][column] = value;
        emit dataChanged(index(row, column), index(row, column));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return QString(); // the row selector shows no number
        if (section < 0 || section >= names.size())
            return {};
        // An empty or missing caption falls back to the name, so setColumns with names alone shows
        // the names.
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
        // A full reset makes the view drop its selection, which is why setRows marks the current
        // row again afterwards.
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }

    void resetColumns(const QStringList &n, const QStringList &c)
    {
        beginResetModel();
        names = n;
        captions = c;
        // The old rows are dropped with the old columns, since their positions would no longer
        // match.
        rows.clear();
        endResetModel();
    }

    void changeCaption(int column, const QString &caption)
    {
        // Padding up to the column count makes any index that setCaption has checked against the
        // names valid here.
        while (captions.size() < names.size())
            captions << QString();
        captions[column] = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }

    DataGrid *grid;
    QStringList names, captions;
    QVector<QVector<QVariant>> rows;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), model_(new DataGridModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only until setIntegerColumnEditable enables a column.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(true);
    verticalHeader()->setFixedWidth(18);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    // Every selection change, by the user or by the code, reaches onSelectionChanged; the quiet
    // flag tells them apart.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DataGrid::onSelectionChanged);
    // The row selector selects its row on the press (the view's own connection runs first); a press on the chosen
    // row's selector changes nothing there, so the grid reports it itself.
    verticalHeader()->viewport()->installEventFilter(this);
    // eventFilter has stored selChanges as the press began; a press the filter did not record
    // leaves -1 and reports nothing, and resetting to -1 keeps one press from counting twice.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        if (headerPressChanges >= 0)
            pressedOn(row, headerPressChanges);
        headerPressChanges = -1;
    });
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Records the count at the start of a left press on the row selector, before the header
    // handles it, so pressedOn can tell whether a choice was counted in between.
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        headerPressChanges = selChanges;
    return QTableView::eventFilter(watched, event);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    // Taken before the view handles the press, which may select a row and so run
    // onSelectionChanged; a press on empty space gives row -1 and reports nothing.
    const int before = selChanges;
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        pressedOn(indexAt(event->position().toPoint()).row(), before);
}

void DataGrid::pressedOn(int row, int changesBefore)
{
    // The row marked when the rows were loaded (or kept by a Ctrl+click) was never chosen by the user: a click on it
    // chooses it as a click on any other row does.
    if (row >= 0 && row == current && selChanges == changesBefore && isEnabled()) {
        ++selChanges;
        emit selChange();
    }
}

void DataGrid::setColumns(const QStringList &names, const QStringList &captions)
{
    // Editability and queued edits refer to positions of the old columns, so they are dropped;
    // quiet keeps the reset from being reported.
    quiet = true;
    model_->resetColumns(names, captions);
    editableColumns.clear();
    pendingEdits.clear();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    current = -1;
    quiet = false;
}

QStringList DataGrid::columnNames() const
{
    return model_->names;
}

int DataGrid::columnIndex(const QString &name) const
{
    // An unknown name gives -1; with duplicate names the first wins.
    return int(model_->names.indexOf(name));
}

void DataGrid::setCaption(int column, const QString &caption)
{
    if (column >= 0 && column < model_->names.size())
        model_->changeCaption(column, caption);
}

QString DataGrid::caption(int column) const
{
    // Read through headerData, so an empty caption yields the column name.
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DataGrid::setColumnWidthTwips(int column, int twips)
{
    setColumnWidth(column, twipsToPx(twips));
    // A column's need depends only on its own caption and values: the others keep theirs.
    fitColumns(this, column, column);
}

void DataGrid::setRows(QVector<QVector<QVariant>> rows)
{
    // Row 0 becomes current without selChange; queued edits belonged to the old rows. With no
    // rows, current stays -1.
    quiet = true;
    model_->resetRows(std::move(rows));
    pendingEdits.clear();
    current = -1;
    if (model_->rowCount() > 0)
        setCurrentRow(0);
    fitColumnsToValues(this);
    // After fitting, because the elastic width is what the other columns' final widths leave.
    fitElasticColumn();
    quiet = false;
}

void DataGrid::setElasticColumn(int column)
{
    elastic = column;
    fitElasticColumn();
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitElasticColumn();
}

// A 600-pixel viewport with visible others summing 450 gives the elastic column 150, or its least
// width if that is more; hidden columns take no share.
void DataGrid::fitElasticColumn()
{
    if (elastic < 0 || elastic >= model_->columnCount())
        return;
    int others = 0;
    for (int c = 0; c < model_->columnCount(); ++c)
        if (c != elastic && !isColumnHidden(c))
            others += columnWidth(c);
    // The least width is the caption's hint plus four full-width characters, so a few words still
    // show.
    const int least = horizontalHeader()->sectionSizeHint(elastic) + 4 * fontMetrics().horizontalAdvance(u'字');
    setColumnWidth(elastic, std::max(viewport()->width() - others, least));
}

int DataGrid::rowCount() const
{
    return model_->rowCount();
}

QVariant DataGrid::value(int row, int column) const
{
    if (row < 0 || row >= model_->rows.size() || column < 0 || column >= model_->rows[row].size())
        return {};
    // The raw stored value, null as loaded, unlike text.
    return model_->rows[row][column];
}

QString DataGrid::text(int row, int column) const
{
    return model_->cellText(row, column);
}

void DataGrid::setCurrentRow(int row)
{
    // A row out of range is ignored, so -1 cannot clear the current row.
    if (row < 0 || row >= rowCount())
        return;
    // Saving and restoring quiet keeps a call from inside a quiet section, such as setRows, quiet
    // after it returns.
    const bool wasQuiet = quiet;
    quiet = true;
    current = row;
    // The row the commands act on is always the row shown as chosen.
    selectionModel()->setCurrentIndex(model_->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
    if (rows.isEmpty()) {
        // A Ctrl+click on the chosen row would leave the commands acting on a row that is not shown as chosen.
        setCurrentRow(current);
        return;
    }
    // Each user choice is counted, so pressedOn can see the press was already reported.
    current = rows.first().row();
    ++selChanges;
    emit selChange();
}

bool DataGrid::setIntegerColumnEditable(const QString &name, bool editable)
{
    const int column = columnIndex(name);
    if (column < 0)
        return false;
    // Editability is kept by column position, not by name.
    if (editable)
        editableColumns.insert(column);
    else
        editableColumns.remove(column);
    // The row stays the unit of selection; an editable cell opens on a double click, F2 or typing.
    setEditTriggers(editableColumns.isEmpty() ? QAbstractItemView::NoEditTriggers
                                              : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                    QAbstractItemView::AnyKeyPressed);
    return true;
}

void DataGrid::setValue(int row, int column, const QVariant &value)
{
    model_->changeValue(row, column, value);
}

void DataGrid::noteEdit(Edit edit)
{
    pendingEdits.append(std::move(edit));
    // With no editor open the edit is reported at once; otherwise it waits for closeEditor.
    if (state() != QAbstractItemView::EditingState)
        reportEdits();
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The base closes the editor and leaves the editing state first, so handlers of the reported
    // edits run with no editor open.
    QTableView::closeEditor(editor, hint);
    reportEdits();
}

void DataGrid::reportEdits()
{
    // Edits are reported in the order made; a handler that calls setRows clears the rest of the
    // queue and ends the loop.
    while (!pendingEdits.isEmpty()) {
        const Edit e = pendingEdits.takeFirst();
        if (e.refused)
            emit editRefused(e.row, e.column, e.refusedText);
        else
            emit cellEdited(e.row, e.column, e.oldValue);
    }
}
