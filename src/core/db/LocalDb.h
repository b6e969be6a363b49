#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// One connection to the local database file, opened for one piece of work and released at the end.
// A missing file is never created: the connection then fails.
class LocalDb {
public:
    explicit LocalDb(int timeoutSecs = 15);  // the file of the global state
    explicit LocalDb(const QString &file, int timeoutSecs = 15);
    ~LocalDb();
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    bool ok() const { return opened; }
    QSqlDatabase &db() { return database; }
    // The last failure in the user's words: what went wrong with which file, the engine's own text only as a
    // detail after it.
    QString errorText() const { return error; }
    // The last failure was the file being held by another connection or program (busy or locked).
    bool inUse() const { return heldElsewhere; }

    // Prepares the statement, binds the values in order to its "?" and runs it; ok = success.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
    // Runs a statement and reports only success.
    bool exec(const QString &sql, const QVariantList &values = {});

    bool begin();
    bool commit();
    void rollback();

    // The text of errorText() for a failure of the engine on the file.
    static QString describe(const QString &file, const QSqlError &failure);
    // A window's message about what failed, followed by the reason (an errorText()) when there is one.
    static QString withReason(const QString &message, const QString &reason)
    {
        return reason.isEmpty() ? message : message + QStringLiteral("\r\n\r\n") + reason;
    }

private:
    void fail(const QSqlError &failure)
    {
        error = describe(file, failure);
        const int code = failure.nativeErrorCode().toInt() & 0xff;
        heldElsewhere = code == 5 || code == 6; // SQLITE_BUSY, SQLITE_LOCKED
    }
    QString file;
    QString name;
    QSqlDatabase database;
    bool opened = false;
    bool heldElsewhere = false;
    QString error;
};

// Values as the local database stores them.
namespace DbValue {
QVariant date(const QDate &d);          // "yyyy-MM-dd", Null for an invalid date
QVariant dateTime(const QDateTime &dt); // "yyyy-MM-dd HH:mm:ss"
// A stored date, or def when the column is Null or unreadable.
QDate toDate(const QVariant &v, const QDate &def);
QDateTime toDateTime(const QVariant &v, const QDateTime &def);
// The copy rules of the global records: a text is taken when it is not empty, a number or date when not Null.
QString text(const QVariant &v, const QString &def = QString());
bool isNull(const QVariant &v);
}  // namespace DbValue

// Copies the columns of one row into a global record by the copy rules: a text when it is not empty, a number
// or date when it is not Null (an empty text counts as Null); otherwise the field's default. A missing column
// or a value that does not convert to the field's type throws RowReader::Error, so the caller stops at the
// first bad field and keeps what it copied before.
class RowReader {
public:
    struct Error {};
    explicit RowReader(QSqlRecord row) : record(std::move(row)) {}
    QString text(const char *column, const QString &def = QString()) const;
    // A whole number of the range lo..hi (the field's type), rounded half to even.
    int whole(const char *column, int def, qint64 lo = -2147483648LL, qint64 hi = 2147483647LL) const;
    int byte(const char *column, int def) const { return whole(column, def, 0, 255); }
    double number(const char *column, double def) const;
    float single(const char *column, float def) const;  // a single-precision number
    QDate date(const char *column, const QDate &def) const;
    bool flag(const char *column) const;  // true only for a stored true

private:
    QVariant value(const char *column) const;
    QSqlRecord record;
};
