#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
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
    QString errorText() const { return error; }

    // Prepares the statement, binds the values in order to its "?" and runs it; ok = success.
    QSqlQuery run(const QString &sql, const QVariantList &values = {}, bool *ok = nullptr);
    // Runs a statement and reports only success.
    bool exec(const QString &sql, const QVariantList &values = {});

    bool begin();
    bool commit();
    void rollback();

private:
    QString name;
    QSqlDatabase database;
    bool opened = false;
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
