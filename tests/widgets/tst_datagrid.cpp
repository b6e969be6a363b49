// The grid helper: read-only by default, one column of whole numbers editable on request, edits reported after
// the editor has closed.
#include "widgets/DataGrid.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestDataGrid : public QObject {
    Q_OBJECT

    struct Fixture {
        DataGrid grid;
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
            grid.setCurrentRow(row);
            grid.edit(grid.model()->index(row, column));
            auto *editor = grid.viewport()->findChild<QLineEdit *>();
            if (!grid.isEditing() || !editor)
                return false;
            editor->setText(text);
            QTest::keyClick(editor, Qt::Key_Return);
            return QTest::qWaitFor([&] { return !grid.isEditing(); });
        }
    };

private slots:
    void readOnlyUnlessAColumnIsMadeEditable()
    {
        Fixture f;
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!(f.flags(0, 0) & Qt::ItemIsEditable));
        QVERIFY(!f.type(0, 0, QStringLiteral("9")));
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
        f.grid.setColumns({QStringLiteral("排序")});
        f.grid.setRows({{1}});
        QVERIFY(!f.grid.isColumnEditable(0));
        QCOMPARE(f.grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void editThroughTheLineEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored"); // invalid = refused, the cell keeps 7
        QTest::newRow("number") << "42" << QVariant(42);
        QTest::newRow("blanks and sign") << " -3 " << QVariant(-3);
        QTest::newRow("plus sign") << "+12" << QVariant(12);
        QTest::newRow("32-bit limit") << "2147483647" << QVariant(2147483647);
        QTest::newRow("letters") << "abc" << QVariant();
        QTest::newRow("fraction") << "1.5" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("too large") << "2147483648" << QVariant();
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
            QCOMPARE(edited[0], (QVariantList{1, 0, QVariant(7)}));
            QVERIFY(refused.isEmpty());
        } else {
            QCOMPARE(f.grid.value(1, 0), QVariant(7));
            QCOMPARE(refused.size(), 1);
            QCOMPARE(refused[0], (QVariantList{1, 0, typed}));
            QVERIFY(edited.isEmpty());
        }
        QCOMPARE(f.grid.value(0, 0), QVariant(5));
    }

    void unchangedOrProgramValuesAreNotReported()
    {
        Fixture f;
        f.grid.setIntegerColumnEditable(QStringLiteral("排序"), true);
        QSignalSpy edited(&f.grid, &DataGrid::cellEdited);
        QSignalSpy refused(&f.grid, &DataGrid::editRefused);
        QVERIFY(f.type(0, 0, QStringLiteral(" 5")));
        f.grid.setValue(0, 0, 11);
        QCOMPARE(f.grid.text(0, 0), QStringLiteral("11"));
        QVERIFY(edited.isEmpty());
        QVERIFY(refused.isEmpty());
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
