#include "PgResult.h"
#include "DbStatement.h"
#include "PgDriver.h"

#include <QDateTime>
#include <QSqlField>
#include <QTimeZone>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <limits>
#include <type_traits>
#include <vector>

namespace {
// Type OIDs of the built-in types the client reads or sends.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
};

QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case BoolOid: return QMetaType::fromType<bool>();
    case Int8Oid: return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid: return QMetaType::fromType<int>();
    case NumericOid:
    case Float4Oid:
    case Float8Oid: return QMetaType::fromType<double>();
    case DateOid: return QMetaType::fromType<QDate>();
    case TimeOid:
    case TimeTzOid: return QMetaType::fromType<QTime>();
    case TimestampOid:
    case TimestampTzOid: return QMetaType::fromType<QDateTime>();
    case ByteaOid: return QMetaType::fromType<QByteArray>();
    default: return QMetaType::fromType<QString>();
    }
}

// As Qt's SQL classes count it: a null string, byte array or date, an invalid time or date and time are Null.
bool isNullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return !v.toTime().isValid();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    default: return false;
    }
}

// The shortest text that reads back as the same number (a float as a float: 7.1f is "7.1").
template <typename Number> QByteArray numberText(Number d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    return QByteArray(buffer, end - buffer);
}

// "YYYY-MM-DD" as the server writes a date in ISO style: four digits of year or more. A year before Christ (bc)
// is Qt's negative year: neither calendar has a year 0, so 1 BC is -1.
QDate dateOf(QStringView s, bool bc)
{
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    if (dash < 4 || s.size() != dash + 6 || s.at(dash + 3) != QLatin1Char('-'))
        return QDate();
    bool ok = false;
    const int year = s.left(dash).toInt(&ok);
    if (!ok || year < 1 || !s.at(0).isDigit())
        return QDate();
    bool okMonth = false, okDay = false;
    const int month = s.mid(dash + 1, 2).toInt(&okMonth);
    const int day = s.mid(dash + 4, 2).toInt(&okDay);
    if (!okMonth || !okDay)
        return QDate();
    return QDate(bc ? -year : year, month, day);
}

// "HH:MM:SS[.ffffff]" as the server writes it in ISO style; a fraction finer than a millisecond is cut (QTime holds
// milliseconds).
QTime timeOf(QStringView s)
{
    if (s.size() < 8)
        return QTime();
    const QTime whole = QTime::fromString(s.left(8).toString(), QStringLiteral("HH:mm:ss"));
    if (!whole.isValid() || s.size() == 8 || s.at(8) != QLatin1Char('.'))
        return whole;
    QStringView fraction = s.mid(9);
    qsizetype digits = 0;
    while (digits < fraction.size() && fraction.at(digits).isDigit())
        ++digits;
    const QString ms = (fraction.left(qMin<qsizetype>(digits, 3)).toString() + QStringLiteral("000")).left(3);
    return whole.addMSecs(ms.toInt());
}

// The offset at the end of a time with time zone ("+08", "-03:30", "+05:45:10"), in seconds; sets *at to where it
// begins, or leaves it alone when there is none. False for an offset that is no offset (more than three parts, a
// part that is no number of at most two digits, or a day or more).
bool zoneOffset(QStringView s, qsizetype *at, int *offset)
{
    *offset = 0;
    const qsizetype sign = std::max(s.lastIndexOf(QLatin1Char('+')), s.lastIndexOf(QLatin1Char('-')));
    if (sign < 8)
        return true;
    const QList<QStringView> parts = s.mid(sign + 1).split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    int seconds = 0, unit = 3600;
    for (const QStringView p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || p.size() > 2 || n < 0)
            return false;
        seconds += n * unit;
        unit /= 60;
    }
    if (seconds >= 24 * 3600)
        return false;
    *at = sign;
    *offset = s.at(sign) == QLatin1Char('-') ? -seconds : seconds;
    return true;
}

// A date as the server reads it in ISO style, whatever the year: "0044-03-15 BC" for Qt's year -44, "10000-01-01";
// `time` (a blank and a time of day) goes between the date and the era.
QByteArray dateText(const QDate &date, const QByteArray &time)
{
    const int year = date.year();
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year < 0 ? -year : year, date.month(), date.day());
    return QByteArray(buffer, n) + time + (year < 0 ? " BC" : "");
}

// An offset from UTC as "+05:45", "-03:30:10".
QByteArray offsetText(int seconds)
{
    const char sign = seconds < 0 ? '-' : '+';
    seconds = std::abs(seconds);
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", sign, seconds / 3600, seconds / 60 % 60);
    if (seconds % 60)
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n), ":%02d", seconds % 60);
    return QByteArray(buffer, n);
}

// A whole number of the server's text, or an invalid value when it is none or out of range.
template <typename Whole> QVariant wholeOf(const char *val, int length)
{
    bool ok = false;
    const QByteArray text = QByteArray::fromRawData(val, length);
    Whole n;
    if constexpr (std::is_same_v<Whole, int>)
        n = text.toInt(&ok);
    else
        n = text.toLongLong(&ok);
    return ok ? QVariant::fromValue(n) : QVariant();
}

// A double cut to a whole number, or an invalid value when it has none in the type's range (NaN, infinities).
template <typename Whole> QVariant truncated(double d)
{
    // Both bounds are powers of two, exact as doubles; the range is [min, max + 1).
    constexpr double low = double(std::numeric_limits<Whole>::min());
    constexpr double high = -low;
    return d >= low && d < high ? QVariant::fromValue(Whole(d)) : QVariant();
}

} // namespace

QVariant PgResult::valueOf(const char *val, int length, unsigned type, QSql::NumericalPrecisionPolicy policy)
{
    switch (type) {
    case BoolOid: return QVariant(length > 0 && val[0] == 't');
    case Int8Oid: return wholeOf<qlonglong>(val, length);
    case Int2Oid:
    case Int4Oid: return wholeOf<int>(val, length);
    case NumericOid:
    case Float4Oid:
    case Float8Oid: {
        if (type == NumericOid && policy == QSql::HighPrecision)
            return QVariant(QString::fromLatin1(val, length));
        const QByteArray text = QByteArray::fromRawData(val, length);
        bool ok = false;
        double d = text.toDouble(&ok);
        if (!ok) {
            if (text.compare("NaN", Qt::CaseInsensitive) == 0)
                d = qQNaN();
            else if (text.compare("Infinity", Qt::CaseInsensitive) == 0)
                d = qInf();
            else if (text.compare("-Infinity", Qt::CaseInsensitive) == 0)
                d = -qInf();
            else
                return QVariant();
        }
        if (type == NumericOid && policy == QSql::LowPrecisionInt64)
            return truncated<qlonglong>(d);
        if (type == NumericOid && policy == QSql::LowPrecisionInt32)
            return truncated<int>(d);
        return QVariant(d);
    }
    case DateOid:
    case TimeOid:
    case TimeTzOid:
    case TimestampOid:
    case TimestampTzOid: {
        // ISO style: "2026-01-02", "10:11:12[.345678][+08]", "2026-01-02 10:11:12[.345678][+08[:00]]", each followed
        // by " BC" before Christ. A time without zone is the server's wall clock, read as local time; one with a zone
        // is converted to local time (a time of day alone keeps its wall clock and loses its zone).
        QString s = QString::fromLatin1(val, length);
        // No Qt value holds these: the end of a day (a time of 24:00:00) and the infinite dates. They are read as the
        // server's text, which the driver sends back as it is, so a row read and written keeps them.
        if (s.startsWith(QLatin1String("24:")) || s == QLatin1String("infinity") || s == QLatin1String("-infinity"))
            return QVariant(s);
        if (type == TimeOid || type == TimeTzOid)
            return QVariant(timeOf(s));
        const bool bc = s.endsWith(QLatin1String(" BC"));
        if (bc)
            s.chop(3);
        const qsizetype blank = s.indexOf(QLatin1Char(' '));
        const QDate date = dateOf(QStringView(s).left(blank < 0 ? s.size() : blank), bc);
        if (type == DateOid)
            return QVariant(date);
        if (blank < 0)
            return QVariant(QDateTime());
        QStringView rest = QStringView(s).mid(blank + 1);
        if (type == TimestampTzOid) {
            qsizetype at = rest.size();
            int offset = 0;
            if (!zoneOffset(rest, &at, &offset))
                return QVariant(QDateTime());
            const QDateTime utc(date, timeOf(rest.left(at)), Qt::UTC);
            return QVariant(utc.isValid() ? utc.addSecs(-offset).toLocalTime() : QDateTime());
        }
        return QVariant(QDateTime(date, timeOf(rest)));
    }
    case ByteaOid: {
        size_t n = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(val), &n);
        QByteArray b(reinterpret_cast<const char *>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return QVariant(b);
    }
    default: return QVariant(QString::fromUtf8(val, length));
    }
}

PgResult::PgResult(const PgDriver *driver) : QSqlResult(driver) {}

PgResult::~PgResult()
{
    clearResult();
}

PGconn *PgResult::connection() const
{
    const auto *d = static_cast<const PgDriver *>(driver());
    return d ? d->connection() : nullptr;
}

void PgResult::clearResult()
{
    if (result)
        PQclear(result);
    result = nullptr;
    rows = 0;
}

// The statement is read as the server's scanner reads it (standard_conforming_strings on):
// - 'text' (also N'', B'', X'', U&''), the quote doubled inside; E'text' also takes backslash escapes;
// - a quoted text goes on in a next quote that follows after blanks holding a line break (and "--" comments), in
//   the same mode: E'a' <newline> '\'?' is one text;
// - "name", the quote doubled inside;
// - $$text$$ and $tag$text$tag$ (a "$" inside a name or before a digit opens none);
// - -- comments up to a line feed or a carriage return; /* comments */, nested.
// A "?" outside them becomes $n, a blank put beside it where a letter, digit, "_" or "$" would join it to its
// neighbour.
QByteArray PgResult::numberPlaceholders(const QString &sql, int *count)
{
    const qsizetype len = sql.size();
    auto at = [&](qsizetype i) { return i < len ? sql.at(i) : QChar(); };
    auto identifierChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() > 127;
    };
    auto newline = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    // The end of a "--" comment that begins at i: its line break, or the end of the text.
    auto commentEnd = [&](qsizetype i) {
        while (i < len && !newline(sql.at(i)))
            ++i;
        return i;
    };
    // Where a quoted text that goes on after `from` continues (its next opening quote), or -1.
    auto continuation = [&](qsizetype j) -> qsizetype {
        bool lineBreak = false;
        while (j < len) {
            const QChar c = sql.at(j);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f')) {
                ++j;
            } else if (newline(c)) {
                lineBreak = true;
                ++j;
            } else if (c == QLatin1Char('-') && at(j + 1) == QLatin1Char('-')) {
                j = commentEnd(j);
            } else {
                break;
            }
        }
        return lineBreak && at(j) == QLatin1Char('\'') ? j : -1;
    };
    QString out;
    out.reserve(len + 16);
    int n = 0;
    qsizetype i = 0;
    while (i < len) {
        const QChar c = sql.at(i);
        qsizetype end = -1; // where a quoted or commented span ends
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const bool escapes = c == QLatin1Char('\'') && i > 0 &&
                                 (at(i - 1) == QLatin1Char('E') || at(i - 1) == QLatin1Char('e')) &&
                                 (i < 2 || !identifierChar(at(i - 2)));
            qsizetype j = i + 1;
            while (j < len) {
                if (escapes && sql.at(j) == QLatin1Char('\\')) {
                    j += 2;
                } else if (sql.at(j) == c) {
                    if (at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    const qsizetype next = c == QLatin1Char('\'') ? continuation(j + 1) : -1;
                    if (next < 0)
                        break;
                    j = next + 1;
                } else {
                    ++j;
                }
            }
            end = qMin(j + 1, len);
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            end = qMin(commentEnd(i) + 1, len);
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            int depth = 0;
            qsizetype j = i;
            while (j < len) {
                if (sql.at(j) == QLatin1Char('/') && at(j + 1) == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == QLatin1Char('*') && at(j + 1) == QLatin1Char('/')) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            end = qMin(j, len);
        } else if (c == QLatin1Char('$') && (i == 0 || !identifierChar(at(i - 1)))) {
            // $$...$$ or $tag$...$tag$; "$1" is no quote.
            qsizetype j = i + 1;
            while (j < len && (sql.at(j).isLetter() || sql.at(j) == QLatin1Char('_') || sql.at(j).unicode() > 127 ||
                               (j > i + 1 && sql.at(j).isDigit())))
                ++j;
            if (at(j) == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                end = close < 0 ? len : close + tag.size();
            }
        }
        if (end > i) {
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('?')) {
            // A token of its own: "?2" is no $12 and "a?" no name a$1, whatever stands around it.
            if (!out.isEmpty() && identifierChar(out.back()))
                out += QLatin1Char(' ');
            out += QLatin1Char('$') + QString::number(++n);
            ++i;
            if (i < len && identifierChar(sql.at(i)))
                out += QLatin1Char(' ');
        } else {
            out += c;
            ++i;
        }
    }
    *count = n;
    return out.toUtf8();
}

QSqlError PgResult::errorOf(PGconn *conn, const PGresult *r, QSqlError::ErrorType type)
{
    QString message = r ? QString::fromUtf8(PQresultErrorMessage(r)) : QString();
    QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    if (message.isEmpty())
        message = conn ? QString::fromUtf8(PQerrorMessage(conn)) : PgDriver::lostConnectionText();
    if (state.isEmpty() && (!conn || PQstatus(conn) != CONNECTION_OK)) {
        // The connection went during the call: whatever libpq or the pooler said, it is a lost connection, and
        // the call's outcome is unknown (a write may have happened or not).
        state = QStringLiteral("08006");
        message = PgDriver::lostConnectionText() + QStringLiteral(" (") + message.trimmed() + QLatin1Char(')');
    }
    return QSqlError(QStringLiteral("Unable to run the statement"), message, type, state);
}

bool PgResult::savePrepare(const QString &query)
{
    // Qt's own placeholder rewriting is not wanted: exec() numbers the "?" itself.
    clear();
    clearResult();
    given.reset();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    setQuery(query);
    return prepare(query);
}

bool PgResult::prepareAndExec(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    // The query's result is this driver's (CentralDb opens only PgDriver connections); it is not shared.
    auto *own = dynamic_cast<PgResult *>(const_cast<QSqlResult *>(query.result()));
    if (!own)
        return bindAndExec(query, sql, values);
    own->given = values;
    const bool done = query.exec();
    own->given.reset();
    return done;
}

bool PgResult::prepare(const QString &)
{
    return true;
}

bool PgResult::take(PGresult *r)
{
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
        setLastError(errorOf(connection(), r, QSqlError::StatementError));
        if (r)
            PQclear(r);
        return false;
    }
    result = r;
    rows = status == PGRES_TUPLES_OK ? PQntuples(r) : 0;
    setSelect(status == PGRES_TUPLES_OK);
    setActive(true);
    return true;
}

bool PgResult::call(const std::function<int(PGconn *)> &send)
{
    auto *d = const_cast<PgDriver *>(static_cast<const PgDriver *>(driver()));
    QSqlError error;
    PGresult *r = d->exchange(send, QSqlError::StatementError, &error);
    if (!r) {
        setLastError(error);
        return false;
    }
    return take(r);
}

PGconn *PgResult::startCall()
{
    clearResult();
    setActive(false);
    setSelect(false);
    setAt(QSql::BeforeFirstRow);
    PGconn *conn = connection();
    if (!conn)
        setLastError(errorOf(nullptr, nullptr, QSqlError::ConnectionError));
    return conn;
}

bool PgResult::exec()
{
    PGconn *conn = startCall();
    if (!conn)
        return false;
    int count = 0;
    const QByteArray text = numberPlaceholders(lastQuery(), &count);
    const QList<QVariant> &values = given ? *given : boundValues();
    if (count != values.size()) {
        setLastError(QSqlError(QStringLiteral("Unable to run the statement"),
                               QStringLiteral("语句有 %1 个参数，绑定了 %2 个值。").arg(count).arg(values.size()),
                               QSqlError::StatementError));
        return false;
    }
    qsizetype total = text.size();
    std::vector<QByteArray> texts(static_cast<size_t>(count));
    std::vector<const char *> pointers(static_cast<size_t>(count), nullptr);
    std::vector<Oid> types(size_t(count), 0);
    std::vector<int> lengths(size_t(count), 0);
    std::vector<int> formats(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const QVariant &v = values.at(i);
        if (isNullValue(v))
            continue;
        QByteArray &d = texts[size_t(i)];
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            d = v.toByteArray();
            types[size_t(i)] = ByteaOid;
            formats[size_t(i)] = 1;
            break;
        case QMetaType::Bool: d = v.toBool() ? "true" : "false"; break;
        case QMetaType::Double: d = numberText(v.toDouble()); break;
        case QMetaType::Float: d = numberText(v.toFloat()); break;
        case QMetaType::QDate: d = dateText(v.toDate(), QByteArray()); break;
        case QMetaType::QTime: d = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1(); break;
        case QMetaType::QDateTime: {
            // Local time goes as a wall-clock time; a time with a zone keeps it.
            const QDateTime dt = v.toDateTime();
            QByteArray time = dt.time().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
            if (dt.timeSpec() != Qt::LocalTime)
                time += offsetText(dt.offsetFromUtc());
            d = dateText(dt.date(), ' ' + time);
            break;
        }
        default: {
            const QString s = v.toString();
            if (s.contains(QChar(0))) {
                // Text cannot hold U+0000; cutting the value there would store something else.
                setLastError(QSqlError(QStringLiteral("Unable to run the statement"),
                                       QStringLiteral("第 %1 个值含有字符 U+0000，文本无法保存。").arg(i + 1),
                                       QSqlError::StatementError));
                return false;
            }
            d = s.toUtf8();
            break;
        }
        }
        total += d.size();
        if (total > PgDriver::MaxCallBytes) {
            setLastError(PgDriver::tooLargeError());
            return false;
        }
        pointers[size_t(i)] = d.constData();
        lengths[size_t(i)] = int(d.size());
    }
    if (total > PgDriver::MaxCallBytes) {
        setLastError(PgDriver::tooLargeError());
        return false;
    }
    return call([&](PGconn *c) {
        return PQsendQueryParams(c, text.constData(), count, types.data(), pointers.data(), lengths.data(),
                                 formats.data(), 0);
    });
}

bool PgResult::reset(const QString &query)
{
    PGconn *conn = startCall();
    if (!conn)
        return false;
    const QByteArray text = query.toUtf8();
    if (text.size() > PgDriver::MaxCallBytes) {
        setLastError(PgDriver::tooLargeError());
        return false;
    }
    return call([&](PGconn *c) { return PQsendQuery(c, text.constData()); });
}

QVariant PgResult::data(int i)
{
    if (!result || i < 0 || i >= PQnfields(result) || at() < 0 || at() >= rows)
        return QVariant();
    const Oid type = PQftype(result, i);
    if (PQgetisnull(result, at(), i))
        return QVariant(metaTypeOf(type), nullptr);
    return valueOf(PQgetvalue(result, at(), i), PQgetlength(result, at(), i), type, numericalPrecisionPolicy());
}

bool PgResult::isNull(int i)
{
    return !result || at() < 0 || at() >= rows || PQgetisnull(result, at(), i);
}

bool PgResult::fetch(int i)
{
    if (!isActive() || !isSelect() || i < 0 || i >= rows)
        return false;
    setAt(i);
    return true;
}

bool PgResult::fetchFirst()
{
    return fetch(0);
}

bool PgResult::fetchLast()
{
    return fetch(rows - 1);
}

int PgResult::size()
{
    return isSelect() ? rows : -1;
}

int PgResult::numRowsAffected()
{
    if (!result)
        return -1;
    const char *n = PQcmdTuples(result);
    return n && *n ? atoi(n) : -1;
}

QSqlRecord PgResult::record() const
{
    QSqlRecord r;
    if (!result || !isSelect())
        return r;
    const int n = PQnfields(result);
    for (int i = 0; i < n; ++i)
        r.append(QSqlField(QString::fromUtf8(PQfname(result, i)), metaTypeOf(PQftype(result, i))));
    return r;
}

void PgResult::detachFromResultSet()
{
    clearResult();
}
