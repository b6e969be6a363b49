// The grid helper: read-only by default, one column of whole numbers editable on request, edits reported after
// the editor has closed.
#include "TestSupport.h"
#include "widgets/parts/DataGrid.h"

#include <QHeaderView>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Each test makes its own grid, so no state carries over between tests.
class TestDataGrid : public QObject {
    Q_OBJECT

    struct Fixture {
        DataGrid grid;
        // The first column holds the whole numbers 5 and 7 and the second holds codes. The grid is
        // shown so that editors and clicks work.
        Fixture()
        {
            grid.setColumns({QStringLiteral("排序"), QStringLiteral("编号")});
            grid.setRows({{5, QStringLiteral("P1")}, {7, QStringLiteral("P2")}});
            grid.resize(300, 200);
            grid.show();
        }
        Qt::ItemFlags flags(int row, int column) const { return grid.model()->flags(grid.model()->index(row, column)); }
        // Opens the cell's line edit as the user would and commits the typed text with Return.
        bool type(int row, int column, const QString &text)
        {
            // edit() opens an editor only on a cell whose flags allow it, so a locked cell makes
            // this return false.
            grid.setCurrentRow(row);
            grid.edit(grid.model()->index(row, column));
            // The line edit is looked up as a child of the viewport, where the view places its
            // editors.
            auto *editor = grid.viewport()->findChild<QLineEdit *>();
            if (!grid.isEditing() || !editor)
                return false;
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
            // True only once the editor has closed after Return, within qWaitFor's default time.
            return QTest::qWaitFor([&] { return !grid.isEditing(); });
        }
    };

private slots:
    void readOnlyUnlessAColumnIsMadeEditable()
    {
        Fixture f;
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(f.flags(0, 0) & Qt::ItemIsEditable));
        // With the column locked no editor opens, so the typing fails.
        QVERIFY(!f.type(0, 0, QStringLiteral("9")));
        // An unknown caption is refused with false.
        QVERIFY(!f.grid.setIntegerColumnEditable(QStringLiteral("没有"), true));

        QVERIFY(f.grid.setIntegerColumnEditable(QStringLiteral("排序"), true));
        QVERIFY(f.flags(1, 0) & Qt::ItemIsEditable);
        QVERIFY(!(f.flags(1, 1) & Qt::ItemIsEditable));
        QVERIFY(!f.type(1, 1, QStringLiteral("9"))); // the other column stays locked
        QCOMPARE(f.grid.text(1, 1), QStringLiteral("P2"));

        QVERIFY(f.grid.setIntegerColumnEditable(QStringLiteral("排序"), false));
        QVERIFY(!(f.flags(1, 0) & Qt::ItemIsEditable));
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);

        // New columns start read-only again.
        QVERIFY(f.grid.setIntegerColumnEditable(QStringLiteral("排序"), true));
        // Replacing the columns drops the editable column, even though its caption comes back.
        f.grid.setColumns({QStringLiteral("排序")});
        f.grid.setRows({{1}});
        QVERIFY(!f.grid.isColumnEditable(0));
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void editThroughTheLineEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid = refused, the cell keeps 7
        // Row 1 holds 7 before each edit.
        QTest::newRow("number") << "42" << QVariant(42);
        // Blanks around the text are trimmed, and a minus sign is accepted.
        QTest::newRow("blanks and sign") << " -3 " << QVariant(-3);
        QTest::newRow("plus sign") << "+12" << QVariant(12);
        // INT_MAX, the largest 32-bit value, is still accepted.
        QTest::newRow("32-bit limit") << "2147483647" << QVariant(2147483647);
        QTest::newRow("letters") << "abc" << QVariant();
        QTest::newRow("fraction") << "1.5" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        // One past INT_MAX does not fit in 32 bits and is refused.
        QTest::newRow("too large") << "2147483648" << QVariant();
        // A full-width digit is refused, although Unicode counts it as a digit.
        QTest::newRow("full-width digit") << "５" << QVariant();
    }

    void editThroughTheLineEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        Fixture f;
        f.grid.setIntegerColumnEditable(QStringLiteral("排序"), true);
        QSignalSpy edited(&f.grid, &DataGrid::cellEdited);
        QSignalSpy refused(&f.grid, &DataGrid::editRefused);
        // Handlers run once the editor is gone, so they may show a message or reload the rows.
        bool editorOpenInHandler = false;
        auto check = [&] { editorOpenInHandler |= f.grid.isEditing(); };
        connect(&f.grid, &DataGrid::cellEdited, this, check);
        connect(&f.grid, &DataGrid::editRefused, this, check);

        QVERIFY(f.type(1, 0, typed));
        QVERIFY(!editorOpenInHandler);
        if (stored.isValid()) {
            QCOMPARE(f.grid.value(1, 0), stored);
            QCOMPARE(edited.size(), 1);
            // cellEdited carries the row, the column and the old value 7; the new value is read
            // back from the grid.
            QCOMPARE(edited[0], (QVariantList{1, 0, QVariant(7)}));
            QVERIFY(refused.isEmpty());
        } else {
            QCOMPARE(f.grid.value(1, 0), QVariant(7));
            QCOMPARE(refused.size(), 1);
            // editRefused carries the text exactly as typed, blanks included.
            QCOMPARE(refused[0], (QVariantList{1, 0, typed}));
            QVERIFY(edited.isEmpty());
        }
        // Row 0 keeps its 5 whatever was typed in row 1.
        QCOMPARE(f.grid.value(0, 0), QVariant(5));
    }

    void unchangedOrProgramValuesAreNotReported()
    {
        Fixture f;
        f.grid.setIntegerColumnEditable(QStringLiteral("排序"), true);
        QSignalSpy edited(&f.grid, &DataGrid::cellEdited);
        QSignalSpy refused(&f.grid, &DataGrid::editRefused);
        // " 5" reads as 5, the value already stored, so no edit is reported.
        QVERIFY(f.type(0, 0, QStringLiteral(" 5")));
        // Values set by the program are shown but never reported as edits.
        f.grid.setValue(0, 0, 11);
        QCOMPARE(f.grid.text(0, 0), QStringLiteral("11"));
        QVERIFY(edited.isEmpty());
        QVERIFY(refused.isEmpty());
    }

    // The row the commands act on is the row shown as chosen, whoever moved it; only the user's moves report
    // a selection change.
    void chosenRowIsTheCurrentRow()
    {
        Fixture f;
        f.grid.setRows({{1, QStringLiteral("P1")}, {2, QStringLiteral("P2")}, {3, QStringLiteral("P3")}});
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QSignalSpy changed(&f.grid, &DataGrid::selChange);
        // After setRows the first row is current.
        QCOMPARE(TestSupport::chosenRow(&f.grid), 0);
        f.grid.setCurrentRow(2);
        QCOMPARE(TestSupport::chosenRow(&f.grid), 2);
        // Moving the row from code emits no selChange.
        QVERIFY(changed.isEmpty());

        TestSupport::clickCell(&f.grid, 1, 1);
        QCOMPARE(f.grid.currentRow(), 1);
        QCOMPARE(TestSupport::chosenRow(&f.grid), 1);
        QCOMPARE(changed.size(), 1);
        // A Control-click on the chosen row would toggle it off in a plain view, but the grid
        // keeps it chosen.
        TestSupport::clickCell(&f.grid, 1, 1, Qt::ControlModifier); // would deselect the row
        QCOMPARE(f.grid.currentRow(), 1);
        QCOMPARE(TestSupport::chosenRow(&f.grid), 1);
        QTest::keyClick(f.grid.viewport(), Qt::Key_Down);
        QCOMPARE(f.grid.currentRow(), 2);
        QCOMPARE(TestSupport::chosenRow(&f.grid), 2);

        f.grid.setRows({{4, QStringLiteral("P4")}, {5, QStringLiteral("P5")}});
        // Loading new rows makes the first row current again; loading none leaves no row current.
        QCOMPARE(f.grid.currentRow(), 0);
        QCOMPARE(TestSupport::chosenRow(&f.grid), 0);
        f.grid.setRows({});
        QCOMPARE(f.grid.currentRow(), -1);
        QCOMPARE(TestSupport::chosenRow(&f.grid), -1);
    }

    // Captions, dates, numbers and codes show whole; a long name is cut at the width of a date with its time.
    void shortValuesShowWhole()
    {
        DataGrid grid;
        grid.setColumns(
            {QStringLiteral("名称"), QStringLiteral("审核日期"), QStringLiteral("设置日"), QStringLiteral("知识题数")});
        // 500 twips is about 33 pixels at 15 twips a pixel, narrower than the headers, so the grid
        // must widen the columns.
        for (int c = 0; c < 4; ++c)
            grid.setColumnWidthTwips(c, 500);
        for (int c = 0; c < 4; ++c)
            QVERIFY(grid.columnWidth(c) >= grid.horizontalHeader()->sectionSizeHint(c));
        const QString longName(60, QChar(u'名'));
        grid.setRows({{longName, QStringLiteral("2026-12-14"), QStringLiteral("2026-12-14 10:20:00"), 12}});
        const QFontMetrics fm(grid.font());
        QVERIFY(grid.columnWidth(1) > fm.horizontalAdvance(QStringLiteral("2026-12-14")));
        QVERIFY(grid.columnWidth(2) > fm.horizontalAdvance(QStringLiteral("2026-12-14 10:20:00")));
        // The long name is cut, and it is never shown wider than the date-and-time column.
        QVERIFY(grid.columnWidth(0) < fm.horizontalAdvance(longName));
        QVERIFY(grid.columnWidth(0) <= grid.columnWidth(2));
        // Never narrower than designed.
        grid.setColumnWidthTwips(3, 3000);
        grid.setRows({});
        // With no rows, the column shows at its designed width: 3000 twips at 15 twips a pixel is
        // 200 pixels.
        QCOMPARE(grid.columnWidth(3), 200);
    }

    // The elastic column takes what the others leave, so the grid shows every column, down to a few words.
    void elasticColumnTakesTheRest()
    {
        DataGrid grid;
        grid.setColumns({QStringLiteral("排序"), QStringLiteral("名称"), QStringLiteral("信誉")});
        // The two fixed columns get 1500 twips, 100 pixels each at 15 twips a pixel.
        grid.setColumnWidthTwips(0, 1500);
        grid.setColumnWidthTwips(2, 1500);
        grid.setElasticColumn(1);
        grid.resize(600, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto total = [&] { return grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2); };
        // The widths add up exactly to the viewport, so nothing is left blank and there is no
        // scroll bar.
        QCOMPARE(total(), grid.viewport()->width());
        grid.resize(900, 200);
        // The widths are adjusted through events after a resize, hence the retrying compare.
        QTRY_COMPARE(total(), grid.viewport()->width());
        grid.resize(260, 200);
        // At 260 pixels the elastic column still keeps its header's width, so the total exceeds
        // the viewport.
        QTRY_VERIFY(grid.columnWidth(1) > grid.horizontalHeader()->sectionSizeHint(1));
        QVERIFY(total() > grid.viewport()->width()); // too narrow: the grid scrolls sideways
    }
};

// QTEST_MAIN makes a QApplication, which widgets need before any grid can be made.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
