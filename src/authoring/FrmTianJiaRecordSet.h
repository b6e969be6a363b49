#pragma once
#include <QBitArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class LocalDb;

// The question editor's record set: a static snapshot of 总题库 rows (the columns below, no picture bytes)
// with a current row, rows added in memory and changes held until they are written in one batch.
class TianJiaRecordSet {
public:
    // clang-format off
    enum Col {
        C用户号, C表情号, C信誉度, C发表日期, C修改日期, C位置, C阶段, C类别, C性质, C难度, C试卷号, C排序, C发表号,
        C近关联, C问题, C问TXT, C图片, C选A, C选B, C选C, C选D, C选E, C答案, C图片2, C解答, C答题秒数, C修改数,
        C答题数, C答对数, C得分数, C上传数, C下载数, C评价数, C评价分, C报错人, C报错信息, C审核员, C审核日期,
        C评金员, C虚拟金, ColumnCount
    };
    // clang-format on
    static const QStringList &columnNames();
    static bool isNumeric(int col);

    // Reads the rows of "select <columns> from 总题库 " + tail (its values bound); false with the error text.
    bool open(LocalDb &db, const QString &tail, const QVariantList &values, QString *error);
    // Reads the rows again by the same statement; rows added or changed in memory are dropped.
    bool requery(LocalDb &db, QString *error);

    int count() const { return int(rows.size()); }
    int position() const { return pos; } // 0-based; -1 before the first row, count() after the last
    bool bof() const { return pos < 0 || rows.isEmpty(); }
    bool eof() const { return pos >= count() || rows.isEmpty(); }
    bool hasCurrent() const { return pos >= 0 && pos < count(); }
    bool empty() const { return rows.isEmpty(); }

    void moveFirst() { pos = rows.isEmpty() ? -1 : 0; }
    void moveLast() { pos = count() - 1; }
    void moveNext()
    {
        if (pos < count())
            ++pos;
    }
    void movePrevious()
    {
        if (pos >= 0)
            --pos;
    }
    bool moveTo(int index); // false when there is no such row

    QVariant value(int col) const;
    QString text(int col) const; // "" for Null
    // Changes a column of the current row in memory; numeric columns take an empty text as Null.
    void setValue(int col, const QVariant &v);
    void setText(int col, const QString &s);

    // Appends an empty row and makes it current.
    void addNew();
    bool currentIsNew() const;
    // Drops the changes of the current row; an added row disappears (the position then stands after the end).
    void cancelCurrent();
    bool hasPendingChanges() const;

    // A further statement of the same transaction (the picture bytes that go with a row's picture type). When
    // it changes no row and noRowError is set, the transaction fails with that text.
    struct Statement {
        QString sql;
        QVariantList values;
        QString noRowError;
    };
    // Writes every added and changed row, then the extra statements, in one transaction; on failure nothing is
    // written and the rows in memory keep their changes.
    bool updateBatch(LocalDb &db, const QVector<Statement> &extra, QString *error);
    // Deletes the current row from the database at once and from the set; the position stays on its index.
    bool deleteCurrent(LocalDb &db, QString *error);

    // A row's key, and the row with that key (-1 when it is not in the set).
    QString keyAt(int index) const;
    int indexOfKey(const QString &key) const;

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;
        QBitArray changed;
        bool isNew = false;
    };
    QString tail_;
    QVariantList tailValues_;
    QVector<Row> rows;
    int pos = -1;
};
