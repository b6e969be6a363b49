/*
 * Writes one downloaded paper row and its question rows into the local database inside a single
 * transaction opened by LocalDb::begin, so any failure goes through the fail lambda and rolls
 * everything back. The paper row is updated in place when its number already exists locally;
 * otherwise it is inserted with a sort value of 0. Each question is looked up by its number with
 * one prepared statement, and replaces() decides whether an existing local row may be overwritten
 * or must be kept. Values pass through localValue so Booleans and dates take their local form, and
 * Counts and the afterQuestion callback follow progress row by row.
 */
#include "PaperDownload.h"
#include "VdqMyShangXia.h"

#include "core/db/LocalDb.h"
#include "core/TextRules.h"
#include "widgets/pictures/PictureHost.h"

#include <QSqlError>
#include <QSqlQuery>

namespace PaperDownload {

namespace {
// Column names are written as UTF-8 literals; this turns each into a QString for record lookups
// and SQL text.
QString col(const char *name)
{
    return QString::fromUtf8(name);
}

// The 25 paper columns copied from the downloaded record, in the order used for both the update's
// assignments and the insert's value list; each must be present in `paper` or the write fails.
const char *const PaperColumns[] = {"编号",     "名称",     "用户号",   "父关联",   "位置",     "阶段",     "类别",
                                    "性质",     "难度",     "位关联",   "备注",     "总题数",   "知识题数", "判断题数",
                                    "单选题数", "多选题数", "填空题数", "解答题数", "未审题数", "图片题数", "修改否",
                                    "信誉度",   "虚拟金",   "审核员",   "审核日期"};

// A central value as the local database stores it: Booleans as 0/1, dates as text.
QVariant localValue(const QVariant &v)
{
    // A Null stays an invalid QVariant so the column is bound as SQL NULL rather than converted to
    // 0 or an empty text.
    if (v.isNull())
        return QVariant();
    // Only Bool, QDateTime and QDate are rewritten, through DbValue's formats; every other type,
    // texts and numbers included, is bound unchanged.
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QDateTime: return DbValue::dateTime(v.toDateTime());
    case QMetaType::QDate: return DbValue::date(v.toDate());
    default: return v;
    }
}

bool pictureTypeOk(const QVariant &type)
{
    const QString t = type.toString();
    // When TextRules::greaterThanBlank is false for the type, no picture is named and the check
    // passes; otherwise the trimmed text is judged, so " png " is checked as "png".
    return !TextRules::greaterThanBlank(t) || PictureHost::isAllowedPictureType(TextRules::trim(t));
}

// Whether a downloaded question may replace the local row with its number: only a question of the same author
// (which may have moved to another paper). Every installation has its own built-in user "单机用户", so a row of his
// is replaced only by the same paper's copy of it.
bool replaces(const QString &localAuthor, const QString &localPaper, const QSqlRecord &downloaded)
{
    const QString author = downloaded.value(col("用户号")).toString();
    if (localAuthor != author)
        return false;
    // For any other author the paper does not matter, so a question that moved between papers
    // still replaces its local copy: local author A on paper P1 against downloaded A on P2
    // replaces, while 单机用户 on P1 against 单机用户 on P2 is kept.
    return author != QStringLiteral("单机用户") || localPaper == downloaded.value(col("试卷号")).toString();
}

// Quotes each column name as an SQL identifier and joins them, e.g. {a, b} gives "a", "b".
QString quotedList(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << u'"' + n + u'"';
    return q.join(u", ");
}
} // namespace

QString KeptQuestionsMessage(int kept)
{
    return QStringLiteral("本机已有%1道其他作者的试题与下载的试题编号相同，已保留本机的试题，这些试题没有下载。").arg(kept);
}

bool WriteLocal(const QSqlRecord &paper, const QVector<QSqlRecord> &questions, Counts &counts,
                const std::function<void(int, const Counts &)> &afterQuestion, QString *error)
{
    // A failed open or begin returns before any rollback is needed; every later failure goes
    // through fail, which rolls back the open transaction.
    LocalDb db;
    if (!db.ok() || !db.begin()) {
        *error = db.errorText();
        return false;
    }
    // An empty reason means the failure came from a LocalDb call, so its own error text is
    // reported; a given reason (a missing field, a picture type, a query's error) replaces it.
    auto fail = [&](const QString &why) {
        *error = why.isEmpty() ? db.errorText() : why;
        db.rollback();
        return false;
    };

    QStringList names;
    QVariantList values;
    // Every paper column is checked before anything is written, so a record missing any of them
    // fails with nothing changed.
    for (const char *c : PaperColumns) {
        const int i = paper.indexOf(col(c));
        if (i < 0)
            return fail(QStringLiteral("missing field %1").arg(col(c)));
        names << col(c);
        values << localValue(paper.value(i));
    }
    const QString paperId = paper.value(col("编号")).toString();
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(select 1 from "试卷库" where "编号" = ? limit 1)"), {paperId}, &ok);
    if (!ok)
        return fail(QString());
    // Whether a row came back decides update versus insert; finish releases the select before the
    // write on the same connection.
    counts.paperExisted = q.next();
    q.finish();
    if (counts.paperExisted) {
        QStringList sets;
        for (const QString &n : names)
            sets << u'"' + n + QStringLiteral("\" = ?");
        ok = db.exec(QStringLiteral(R"(update "试卷库" set %1 where "编号" = ?)").arg(sets.join(u", ")),
                     values + QVariantList{paperId});
    } else {
        // The insert lists 排序 first with the literal 0, so marks starts with "0" and gains one ",
        // ?" per column: 25 columns give 0 followed by 25 placeholders.
        QString marks = QStringLiteral("0");
        for (int i = 0; i < names.size(); ++i)
            marks += QStringLiteral(", ?");
        ok = db.exec(QStringLiteral(R"(insert into "试卷库" ("排序", %1) values (%2))").arg(quotedList(names), marks),
                     values);
    }
    if (!ok)
        return fail(QString());

    const QStringList &columns = VdqMyShangXia::QuestionColumns();
    // The local table takes the 42 downloaded columns plus 随机数, which is bound last as 0.0; both
    // statements therefore have 43 values, and the update binds the question number once more for
    // its WHERE.
    const QStringList localColumns = columns + QStringList{col("随机数")};
    QStringList sets;
    for (const QString &n : localColumns)
        sets << u'"' + n + QStringLiteral("\" = ?");
    QString marks = QStringLiteral("?");
    for (int i = 1; i < localColumns.size(); ++i)
        marks += QStringLiteral(", ?");
    // Three statements prepared once for all the questions.
    QSqlQuery exists(db.db()), insert(db.db()), update(db.db());
    if (!exists.prepare(QStringLiteral(R"(select "用户号", "试卷号" from "总题库" where "发表号" = ? limit 1)")) ||
        !insert.prepare(QStringLiteral(R"(insert into "总题库" (%1) values (%2))").arg(quotedList(localColumns), marks)) ||
        !update.prepare(QStringLiteral(R"(update "总题库" set %1 where "发表号" = ?)").arg(sets.join(u", "))))
        return fail(QString());
    // 答题数 and 答对数 are bound as 0 whatever the download holds and are never looked up in the row,
    // so their absence does not fail the write.
    QVector<bool> zeroed; // the user's own counts start at 0
    for (const QString &c : columns)
        zeroed << (c == col("答题数") || c == col("答对数"));

    // Where each column stands in a row: the rows of one query share their fields, so a place found once is only
    // checked for the next row.
    QVector<int> places(columns.size(), -1);
    // A cached index is reused only while it is in range and still names the same field; otherwise
    // it is looked up again, and -1 comes back when the row lacks the column.
    auto place = [&](const QSqlRecord &row, int k) {
        int &i = places[k];
        if (i < 0 || i >= row.count() || row.fieldName(i) != columns[k])
            i = row.indexOf(columns[k]);
        return i;
    };
    const int picture = int(columns.indexOf(col("图片"))), picture2 = int(columns.indexOf(col("图片2"))),
              idColumn = int(columns.indexOf(col("发表号")));
    // A negative column index yields an invalid QVariant, which reads as an empty text.
    auto value = [&](const QSqlRecord &row, int k) { return k < 0 ? QVariant() : row.value(place(row, k)); };
    // 1-based position in `questions`, reported for kept rows as well as written ones.
    int position = 0;
    for (const QSqlRecord &row : questions) {
        ++position;
        // Both picture types are checked before the row's number is looked up, so one bad type
        // rolls back the whole download, rows already written included.
        if (!pictureTypeOk(value(row, picture)) || !pictureTypeOk(value(row, picture2)))
            return fail(QStringLiteral("picture type"));
        const QString id = value(row, idColumn).toString();
        exists.addBindValue(id);
        if (!exists.exec())
            return fail(exists.lastError().text());
        const bool found = exists.next();
        // With no local row the question is always written; the local author and paper are read
        // only when a row was found.
        const bool mayReplace = !found || replaces(exists.value(0).toString(), exists.value(1).toString(), row);
        exists.finish();
        // A kept row still reaches afterQuestion, so the callback sees every position once.
        if (!mayReplace) {
            ++counts.keptQuestions;
            if (afterQuestion)
                afterQuestion(position, counts);
            continue;
        }
        // An existing number, already allowed by replaces, is updated in place; a new one is
        // inserted.
        QSqlQuery &write = found ? update : insert;
        for (int k = 0; k < columns.size(); ++k) {
            if (zeroed[k]) {
                write.addBindValue(0);
                continue;
            }
            const int i = place(row, k);
            // Any missing column other than the two zeroed counts fails the whole download.
            if (i < 0)
                return fail(QStringLiteral("missing field %1").arg(columns[k]));
            write.addBindValue(localValue(row.value(i)));
        }
        write.addBindValue(0.0); // 随机数
        if (found) {
            write.addBindValue(id);
            // Counts are raised before exec, so after a failed write they include the row that
            // failed.
            ++counts.changedQuestions;
        } else {
            ++counts.newQuestions;
        }
        if (!write.exec())
            return fail(write.lastError().text());
        // Pictures are counted by non-blank type texts: a row with both 图片 and 图片2 adds 2 to
        // pictures and 1 to pictureQuestions.
        const bool first = TextRules::greaterThanBlank(value(row, picture).toString());
        const bool second = TextRules::greaterThanBlank(value(row, picture2).toString());
        counts.pictures += int(first) + int(second);
        if (first || second)
            ++counts.pictureQuestions;
        if (afterQuestion)
            afterQuestion(position, counts);
    }
    if (!db.commit())
        return fail(QString());
    return true;
}

} // namespace PaperDownload
