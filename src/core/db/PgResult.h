#pragma once
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <functional>
#include <optional>

class PgDriver;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// A statement of PgDriver. prepare() keeps the text; exec() turns its "?" into $1..$n and runs it with the bound
// values out of line in one round trip (PQsendQueryParams, awaited with the driver's bound): bytes as binary bytea,
// Null as a null parameter, other values as text whose type the server takes from the statement. A statement run
// directly (QSqlQuery::exec(text)) goes to the server as typed. Rows are kept whole and read with the value types Qt's
// own PostgreSQL driver gives.
class PgResult : public QSqlResult {
public:
    explicit PgResult(const PgDriver *driver);
    ~PgResult() override;

    // The statement with its "?" outside literals, quoted names, dollar quotes and comments numbered $1, $2, ...,
    // each a token of its own (a blank beside it where a neighbour would join it).
    static QByteArray numberPlaceholders(const QString &sql, int *count);
    // A value of the server's text form (ISO dates) as the type of its column reads it; an invalid value for a text
    // that is none of that type or out of its range; the server's text itself where no Qt value holds it (a time of
    // 24:00:00, an infinite date).
    static QVariant valueOf(const char *val, int length, unsigned type, QSql::NumericalPrecisionPolicy policy);
    // The error of a failed call: the server's message and SQLSTATE, or libpq's when no answer came.
    static QSqlError errorOf(PGconn *conn, const PGresult *result, QSqlError::ErrorType type);
    // Prepares `sql` on `query` and runs it with `values`, handed over whole: Qt's binding keeps a map entry with a
    // name made for each value, which for a call of some thousands of values costs more than the call's own work.
    static bool prepareAndExec(QSqlQuery &query, const QString &sql, const QVariantList &values);

protected:
    bool savePrepare(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    bool reset(const QString &query) override;
    QVariant data(int i) override;
    bool isNull(int i) override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    PGconn *connection() const;
    // Forgets the last result; the connection to run on, or null with the error set.
    PGconn *startCall();
    // Runs the call that `send` starts (PgDriver::exchange) and takes its result.
    bool call(const std::function<int(PGconn *)> &send);
    bool take(PGresult *r);
    void clearResult();

    PGresult *result = nullptr;
    int rows = 0;
    // The values prepareAndExec handed over for the next exec (else Qt's bound values).
    std::optional<QVariantList> given;
};
