// The central call path: statements numbered and sent with their values out of line, values read back with
// their types, and the kept connection (reused by every call and window, opened again after the server closed
// it or restarted, its transactions kept to their handle). Runs against a server of its own, which it restarts.
#include "CentralTestEnv.h"
#include "OwnCentralServer.h"
#include "TestSupport.h"
#include "core/FrmYcDengLu.h"
#include "core/db/PgResult.h"
#include "core/VdqMain.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"
#include "examroom/FrmKsDengLu.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <cmath>
#include <libpq-fe.h>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace VdqMain;

class TestCentralKept : public QObject {
    Q_OBJECT
    OwnCentralServer server{"kept"};
    const CentralTestEnv &env() const { return server.env; }

private slots:
    void initTestCase();
    void init();
    void placeholdersAreNumberedOutsideQuotes_data();
    void placeholdersAreNumberedOutsideQuotes();
    void placeholdersReadAsTheServerReadsThem();
    void valuesOfAnyTextAreDefined_data();
    void valuesOfAnyTextAreDefined();
    void valuesTravelAndReturnWithTheirTypes_data();
    void valuesTravelAndReturnWithTheirTypes();
    void datesAndTimesTravelFaithfully_data();
    void datesAndTimesTravelFaithfully();
    void aPasswordNeverStandsInTheStatementText();
    void twoWindowsInARowUseOneConnection();
    void aCallAfterTheServerClosedTheConnectionWorks();
    void keptConnectionSurvivesAServerRestart();
    void aTransactionStaysWithItsHandle();
};

void TestCentralKept::initTestCase()
{
    if (qEnvironmentVariable("XELORIN_SOURCE_DIR").isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
        QSKIP("needs XELORIN_SOURCE_DIR and PostgreSQL 15");
    QVERIFY(server.start());
}

void TestCentralKept::init()
{
    CnnSql1 = CnnSql2 = CnnSql = env().client();
}

void TestCentralKept::placeholdersAreNumberedOutsideQuotes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<int>("count");
    QTest::newRow("plain") << "SELECT * FROM \"f\"(?, ?::text)"
                           << "SELECT * FROM \"f\"($1, $2::text)" << 2;
    QTest::newRow("literal, quote doubled") << "SELECT 'it''s ?', ?"
                                            << "SELECT 'it''s ?', $1" << 1;
    QTest::newRow("escaped literal") << "SELECT E'\\'?', ?"
                                     << "SELECT E'\\'?', $1" << 1;
    QTest::newRow("quoted name") << "SELECT \"a?\"\"b\" FROM t WHERE \"列\" = ?"
                                 << "SELECT \"a?\"\"b\" FROM t WHERE \"列\" = $1" << 1;
    QTest::newRow("dollar quotes") << "SELECT $$?$$, $q$ ' ? $q$, ?"
                                   << "SELECT $$?$$, $q$ ' ? $q$, $1" << 1;
    QTest::newRow("comments") << "SELECT ? -- ?'\n, /* ? /* ? */ ? */ ?"
                              << "SELECT $1 -- ?'\n, /* ? /* ? */ ? */ $2" << 2;
    QTest::newRow("no quote in a name") << "SELECT x$y$ ?, $1"
                                        << "SELECT x$y$ $1, $1" << 1;
    // As the server's scanner reads it: a quoted text goes on in a quote after blanks with a line break, in the
    // same mode; a "--" comment ends at a carriage return as well.
    QTest::newRow("escape text continued over a line") << "SELECT E'a'\n'\\'?', ?"
                                                       << "SELECT E'a'\n'\\'?', $1" << 1;
    QTest::newRow("continued after a carriage return and a comment") << "SELECT e'a' -- c\r  '\\'?', ?"
                                                                     << "SELECT e'a' -- c\r  '\\'?', $1" << 1;
    QTest::newRow("plain text continued keeps no escapes") << "SELECT 'a'\n'\\', ?"
                                                           << "SELECT 'a'\n'\\', $1" << 1;
    QTest::newRow("no line break, no continuation") << "SELECT E'a' '\\', ?"
                                                    << "SELECT E'a' '\\', $1" << 1;
    QTest::newRow("a block comment is no continuation") << "SELECT E'a' /* */\n'\\', ?"
                                                        << "SELECT E'a' /* */\n'\\', $1" << 1;
    QTest::newRow("comment ended by a carriage return") << "SELECT ? -- ?\r, ?"
                                                        << "SELECT $1 -- ?\r, $2" << 2;
    QTest::newRow("unterminated quote") << "SELECT ?, 'a?"
                                        << "SELECT $1, 'a?" << 1;
    // A placeholder is a token of its own: a letter, digit, "_" or "$" beside it never joins it.
    QTest::newRow("digit after") << "SELECT ?2, ?"
                                 << "SELECT $1 2, $2" << 2;
    QTest::newRow("letter after, letter before") << "SELECT ?a, b?"
                                                 << "SELECT $1 a, b $2" << 2;
    QTest::newRow("two in a row") << "SELECT ??"
                                  << "SELECT $1 $2" << 2;
    QTest::newRow("dollar before") << "SELECT $?"
                                   << "SELECT $ $1" << 1;
}

// Every text the server could send converts to a defined value: a number or offset out of range gives an
// invalid value, never a wrapped or undefined one.
void TestCentralKept::valuesOfAnyTextAreDefined_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QVariant>("expected"); // an invalid QVariant: no value (or an invalid date and time)
    const int low = QSql::LowPrecisionDouble, i32 = QSql::LowPrecisionInt32, i64 = QSql::LowPrecisionInt64;
    const uint int4 = 23, int8 = 20, numeric = 1700, timestamptz = 1184, boolean = 16;
    QTest::newRow("int4") << QByteArray("-42") << int4 << low << QVariant(-42);
    QTest::newRow("int4 out of range") << QByteArray("2147483648") << int4 << low << QVariant();
    QTest::newRow("int8 out of range") << QByteArray("9223372036854775808") << int8 << low << QVariant();
    QTest::newRow("numeric as int64") << QByteArray("-9223372036854775808") << numeric << i64
                                      << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("numeric above int64") << QByteArray("9223372036854775808") << numeric << i64 << QVariant();
    QTest::newRow("numeric far above int64") << QByteArray("1e30") << numeric << i64 << QVariant();
    QTest::newRow("numeric as int32, cut") << QByteArray("2147483647.9") << numeric << i32 << QVariant(2147483647);
    QTest::newRow("numeric above int32") << QByteArray("3000000000") << numeric << i32 << QVariant();
    QTest::newRow("NaN as int32") << QByteArray("NaN") << numeric << i32 << QVariant();
    QTest::newRow("empty bool") << QByteArray() << boolean << low << QVariant(false);
    const QDate day(2026, 1, 2);
    QTest::newRow("offset hours") << QByteArray("2026-01-02 10:11:12+08") << timestamptz << low
                                  << QVariant(QDateTime(day, QTime(2, 11, 12), Qt::UTC).toLocalTime());
    QTest::newRow("offset minutes") << QByteArray("2026-01-02 10:11:12.5-03:30") << timestamptz << low
                                    << QVariant(QDateTime(day, QTime(13, 41, 12, 500), Qt::UTC).toLocalTime());
    QTest::newRow("offset seconds") << QByteArray("2026-01-02 10:11:12+05:45:10") << timestamptz << low
                                    << QVariant(QDateTime(day, QTime(4, 26, 2), Qt::UTC).toLocalTime());
    QTest::newRow("offset of six digits") << QByteArray("2026-01-02 10:11:12+999999") << timestamptz << low
                                          << QVariant();
    QTest::newRow("offset of a day") << QByteArray("2026-01-02 10:11:12+24") << timestamptz << low << QVariant();
    QTest::newRow("offset of four parts") << QByteArray("2026-01-02 10:11:12+1:2:3:4") << timestamptz << low
                                          << QVariant();
    QTest::newRow("offset not a number") << QByteArray("2026-01-02 10:11:12+x") << timestamptz << low << QVariant();
    const uint date = 1082, time = 1083;
    QTest::newRow("microseconds cut") << QByteArray("10:11:12.345678") << time << low
                                      << QVariant(QTime(10, 11, 12, 345));
    QTest::newRow("BC with an offset") << QByteArray("0044-03-15 10:11:12+00:53:28 BC") << timestamptz << low
                                       << QVariant(QDateTime(QDate(-44, 3, 15), QTime(9, 17, 44), Qt::UTC));
    QTest::newRow("no year 0") << QByteArray("0000-01-01") << date << low << QVariant();
    QTest::newRow("month 13") << QByteArray("2026-13-01") << date << low << QVariant();
    QTest::newRow("year of three digits") << QByteArray("202-01-01") << date << low << QVariant();
}

void TestCentralKept::valuesOfAnyTextAreDefined()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, type);
    QFETCH(int, policy);
    QFETCH(QVariant, expected);
    const QVariant got = PgResult::valueOf(text.constData(), int(text.size()), type,
                                           QSql::NumericalPrecisionPolicy(policy));
    if (!expected.isValid()) {
        const bool none = !got.isValid() || (got.typeId() == QMetaType::QDateTime && !got.toDateTime().isValid()) ||
                          (got.typeId() == QMetaType::QDate && !got.toDate().isValid()) ||
                          (got.typeId() == QMetaType::Double && std::isnan(got.toDouble()));
        QVERIFY2(none, qPrintable(got.toString()));
    } else {
        QCOMPARE(got, expected);
    }
}

void TestCentralKept::placeholdersAreNumberedOutsideQuotes()
{
    QFETCH(QString, sql);
    QFETCH(int, count);
    int found = -1;
    QTEST(QString::fromUtf8(PgResult::numberPlaceholders(sql, &found)), "numbered");
    QCOMPARE(found, count);
}

// Statements with "?" in every neighbourhood (beside letters, digits, "_", "$", other "?" and operators, among
// texts, quoted names, dollar quotes and comments that hold "?"), with twelve and more values: the server reads the
// driver's numbering as it reads the same statement written by hand with a blank on each side of every placeholder:
// the same outcome (or error), the same columns, the same values.
void TestCentralKept::placeholdersReadAsTheServerReadsThem()
{
    // "@" is a placeholder; every "?" is one of the statement's own characters. The first items run, the others
    // are errors (of syntax, of a name, of a type) that the server must find alike in both forms.
    const QStringList items = {
        QStringLiteral("'<'||@"),        QStringLiteral("'<' || @ || '>'"),
        QStringLiteral("'<'||@a"),       QStringLiteral("'<'||@_b"),
        QStringLiteral("'<'||@中"),      QStringLiteral("'<'||@::text"),
        QStringLiteral("'<'||@||@"),     QStringLiteral("upper(@)"),
        QStringLiteral("upper(@)x"),     QStringLiteral("@::int+1"),
        QStringLiteral("1+@::int"),      QStringLiteral("2*@::int y2"),
        QStringLiteral("'?'"),           QStringLiteral("'a''?'"),
        QStringLiteral("E'\\'?'"),       QStringLiteral("$$?$$"),
        QStringLiteral("$q$?$q$||@"),    QStringLiteral("'?' \"?\""),
        QStringLiteral("'<'||@ \"x?\""), QStringLiteral("/* ? */'<'||@"),
        QStringLiteral("'<'||@ -- ?\n"), QStringLiteral("e'?'"),
        QStringLiteral("U&'?'"),         QStringLiteral("'a'\n'?'"),
        QStringLiteral("(@)::text"),     QStringLiteral("ARRAY[@,@]::text"),
        QStringLiteral("@::text>'?'"),
    };
    const QStringList failing = {
        QStringLiteral("'<'||@2"), QStringLiteral("'<'||@$"), QStringLiteral("'<'||@@"),   QStringLiteral("x@"),
        QStringLiteral("E@"),      QStringLiteral("$@"),      QStringLiteral("@ IS NULL"),
    };
    struct Outcome {
        QString state;       // empty: it ran
        QStringList columns; // names and values
    };
    const QByteArray host = env().get("HOST").toUtf8(), port = env().get("PORT").toUtf8(),
                     db = env().get("DB").toUtf8(), user = env().get("CLIENT_USER").toUtf8(),
                     password = env().get("CLIENT_PASSWORD").toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char *values[] = {host.constData(), port.constData(),     db.constData(),
                            user.constData(), password.constData(), nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    const auto closeConn = qScopeGuard([conn] { PQfinish(conn); });
    QVERIFY(PQstatus(conn) == CONNECTION_OK);
    auto run = [conn](const QByteArray &text, const std::vector<QByteArray> &bound) {
        std::vector<const char *> v;
        for (const QByteArray &b : bound)
            v.push_back(b.constData());
        PGresult *r = PQexecParams(conn, text.constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
        Outcome o;
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            o.state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        } else {
            for (int c = 0; c < PQnfields(r); ++c)
                o.columns << QString::fromUtf8(PQfname(r, c)) << QString::fromUtf8(PQgetvalue(r, 0, c));
        }
        PQclear(r);
        return o;
    };

    QRandomGenerator random(20261215);
    int ran = 0;
    for (int round = 0; round < 400; ++round) {
        QStringList chosen;
        const int n = 3 + int(random.bounded(8));
        for (int i = 0; i < n; ++i)
            chosen << items.at(int(random.bounded(int(items.size()))));
        if (round % 4 == 3)
            chosen.insert(int(random.bounded(int(chosen.size()) + 1)),
                          failing.at(int(random.bounded(int(failing.size())))));
        if (round == 0) // the case in point: the first placeholder beside a digit, twelve values
            chosen = QStringList{QStringLiteral("'<'||@2")} + QStringList(11, QStringLiteral("'<'||@"));
        const QString statement = QStringLiteral("SELECT ") + chosen.join(QStringLiteral(", "));
        QString asTyped, byHand;
        int placeholders = 0;
        for (const QChar c : statement) {
            if (c == u'@') {
                ++placeholders;
                asTyped += u'?';
                byHand += QStringLiteral(" $%1 ").arg(placeholders);
            } else {
                asTyped += c;
                byHand += c;
            }
        }
        std::vector<QByteArray> bound;
        for (int i = 1; i <= placeholders; ++i)
            bound.push_back(QByteArray::number(100 + i));
        int counted = -1;
        const QByteArray numbered = PgResult::numberPlaceholders(asTyped, &counted);
        QVERIFY2(counted == placeholders, qPrintable(asTyped));
        const Outcome driver = run(numbered, bound), hand = run(byHand.toUtf8(), bound);
        ran += driver.state.isEmpty() ? 1 : 0;
        QVERIFY2(driver.state == hand.state && driver.columns == hand.columns,
                 qPrintable(QStringLiteral("%1\n  numbered: %2 -> %3 %4\n  by hand:  %5 -> %6 %7")
                                .arg(asTyped, QString::fromUtf8(numbered), driver.state, driver.columns.join(u'|'),
                                     byHand, hand.state, hand.columns.join(u'|'))));
    }
    QVERIFY2(ran >= 250, qPrintable(QString::number(ran))); // most statements run and their rows are compared
}

// Dates and times as the client role sends and reads them: before Christ, past the year 9999, at the ends of the
// server's ranges, with offsets of minutes and seconds. The server finds what was sent equal to the value written as
// its own text, and reading that text gives the value back. Values no Qt type holds (the end of a day, 24:00:00,
// and the infinite dates) are read as the server's text and sent back as such.
void TestCentralKept::datesAndTimesTravelFaithfully_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text"); // the same value as the server writes it
    QTest::newRow("44 BC") << "date" << QVariant(QDate(-44, 3, 15)) << "0044-03-15 BC";
    QTest::newRow("1 BC") << "date" << QVariant(QDate(-1, 12, 31)) << "0001-12-31 BC";
    QTest::newRow("first date") << "date" << QVariant(QDate(-4713, 11, 24)) << "4713-11-24 BC";
    QTest::newRow("1 AD") << "date" << QVariant(QDate(1, 1, 1)) << "0001-01-01";
    QTest::newRow("year 10000") << "date" << QVariant(QDate(10000, 1, 1)) << "10000-01-01";
    QTest::newRow("last date") << "date" << QVariant(QDate(5874897, 12, 31)) << "5874897-12-31";
    QTest::newRow("timestamp BC") << "timestamp" << QVariant(QDateTime(QDate(-44, 3, 15), QTime(10, 11, 12, 345)))
                                  << "0044-03-15 10:11:12.345 BC";
    QTest::newRow("last timestamp") << "timestamp" << QVariant(QDateTime(QDate(294276, 12, 31), QTime(23, 59, 59, 999)))
                                    << "294276-12-31 23:59:59.999";
    QTest::newRow("timestamptz BC") << "timestamptz"
                                    << QVariant(QDateTime(QDate(-44, 3, 15), QTime(10, 11, 12), Qt::UTC))
                                    << "0044-03-15 10:11:12+00 BC";
    QTest::newRow("offset of minutes") << "timestamptz"
                                       << QVariant(QDateTime(QDate(2026, 1, 2), QTime(10, 11, 12), Qt::OffsetFromUTC,
                                                             5 * 3600 + 45 * 60))
                                       << "2026-01-02 10:11:12+05:45";
    QTest::newRow("offset of seconds, west")
        << "timestamptz"
        << QVariant(QDateTime(QDate(2026, 1, 2), QTime(10, 11, 12), Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60 + 10)))
        << "2026-01-02 10:11:12-03:30:10";
    QTest::newRow("time") << "time" << QVariant(QTime(23, 59, 58, 7)) << "23:59:58.007";
    QTest::newRow("end of day") << "time" << QVariant(QStringLiteral("24:00:00")) << "24:00:00";
    QTest::newRow("end of day with zone") << "timetz" << QVariant(QStringLiteral("24:00:00+05")) << "24:00:00+05";
    QTest::newRow("infinite date") << "date" << QVariant(QStringLiteral("infinity")) << "infinity";
    QTest::newRow("infinite past") << "timestamptz" << QVariant(QStringLiteral("-infinity")) << "-infinity";
}

void TestCentralKept::datesAndTimesTravelFaithfully()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    CentralDb db(env().client());
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("SELECT ?::%1 IS NOT DISTINCT FROM ?::%1, ?::%1::text").arg(type),
                         {value, text, value}, &ok);
    QVERIFY2(ok && q.next(), qPrintable(db.errorText()));
    QVERIFY2(q.value(0).toBool(), qPrintable(q.value(1).toString()));
    q = db.run(QStringLiteral("SELECT ?::%1").arg(type), {text}, &ok);
    QVERIFY2(ok && q.next(), qPrintable(db.errorText()));
    const QVariant got = q.value(0);
    QCOMPARE(got.metaType(), value.metaType());
    QCOMPARE(got, value);
}

void TestCentralKept::valuesTravelAndReturnWithTheirTypes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("expected");
    const QString text = QStringLiteral("中文 'a' \"b\" \\c $1 ?");
    QTest::newRow("text") << QVariant(text) << "text" << QVariant(text);
    QTest::newRow("empty text") << QVariant(QString(u""_qs)) << "text" << QVariant(QString(u""_qs));
    QTest::newRow("null text") << QVariant(QString()) << "text" << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("bytes") << QVariant(QByteArray("\0\xff'\\x", 5)) << "bytea" << QVariant(QByteArray("\0\xff'\\x", 5));
    QTest::newRow("null bytes") << QVariant(QByteArray()) << "bytea" << QVariant(QMetaType::fromType<QByteArray>());
    QTest::newRow("smallint") << QVariant(-7) << "smallint" << QVariant(-7);
    QTest::newRow("bigint") << QVariant(qlonglong(-5000000000)) << "bigint" << QVariant(qlonglong(-5000000000));
    QTest::newRow("float into numeric") << QVariant(7.1f) << "numeric" << QVariant(7.1);
    QTest::newRow("real") << QVariant(7.1f) << "real" << QVariant(7.1);
    QTest::newRow("double") << QVariant(0.1) << "double precision" << QVariant(0.1);
    QTest::newRow("boolean") << QVariant(true) << "boolean" << QVariant(true);
    QTest::newRow("null boolean") << QVariant(QMetaType::fromType<bool>()) << "boolean"
                                  << QVariant(QMetaType::fromType<bool>());
    QTest::newRow("date") << QVariant(QDate(2026, 2, 28)) << "date" << QVariant(QDate(2026, 2, 28));
    QTest::newRow("null date") << QVariant(QDate()) << "date" << QVariant(QMetaType::fromType<QDate>());
    const QDateTime local(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    QTest::newRow("timestamp") << QVariant(local) << "timestamp" << QVariant(local);
    QTest::newRow("time") << QVariant(QTime(23, 59, 58, 7)) << "time" << QVariant(QTime(23, 59, 58, 7));
}

void TestCentralKept::valuesTravelAndReturnWithTheirTypes()
{
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);
    CentralDb db(env().client());
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral("SELECT ?::%1").arg(type), {value}, &ok);
    QVERIFY2(ok && q.next(), qPrintable(db.errorText()));
    const QVariant got = q.value(0);
    QCOMPARE(got.metaType(), expected.metaType());
    QCOMPARE(got.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(got, expected);
}

// A second session of the server reads the statement text of a log-in while it waits on a lock: the text holds
// $1 and $2, never the password.
void TestCentralKept::aPasswordNeverStandsInTheStatementText()
{
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    const QString number = QStringLiteral("Tkp");
    const QString password = QStringLiteral("Kept") + QString::number(QCoreApplication::applicationPid());
    QVERIFY(env().makeAccount(number, password, 3));

    QSemaphore locked;
    bool holding = false;
    QString seen;
    std::thread other([&] {
        CentralDb holder(env().super());
        holding = holder.begin() && holder.exec(QStringLiteral(R"(LOCK TABLE "用户表" IN ACCESS EXCLUSIVE MODE)"));
        locked.release();
        // Read by a session outside that transaction: within one, the activity view keeps its first reading.
        CentralDb watcher(env().super());
        const QDeadlineTimer deadline(10000);
        while (holding && seen.isEmpty() && !deadline.hasExpired()) {
            QSqlQuery q = watcher.run(QStringLiteral("SELECT query FROM pg_stat_activity WHERE usename = ? AND "
                                                     "wait_event_type = 'Lock'"),
                                      {env().get("CLIENT_USER")});
            if (q.next())
                seen = q.value(0).toString();
            else
                QThread::msleep(5);
        }
        holder.commit();
    });
    locked.acquire();
    const auto result = VdqUsbUser::DengLuYcUser(number, password);
    other.join();
    QVERIFY(holding);
    QCOMPARE(result, VdqUsbUser::DengLuResult::LoggedIn);
    QVERIFY2(seen.contains(QLatin1String(R"("YcDengLu"($1, $2, $3))")), qPrintable(seen));
    QVERIFY2(!seen.contains(password) && !seen.contains(number), qPrintable(seen));
}

void TestCentralKept::twoWindowsInARowUseOneConnection()
{
    TestSupport::LocalFixture local;
    TestSupport::Doubles doubles;
    QVERIFY(env().makeAccount(QStringLiteral("Tkw"), QStringLiteral("Win1pw"), 3));
    const QString category = QStringLiteral("保持连接");
    QVERIFY(
        env().superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日") VALUES (?, localtimestamp + interval
'1 day') ON CONFLICT DO NOTHING)"),
                        {category}));
    SqlNow = QDateTime::currentDateTime();

    QList<int> afterFirst;
    {
        FrmYcDengLu logIn;
        logIn.show();
        logIn.TextYhh->setText(QStringLiteral("Tkw"));
        logIn.TextMm->setText(QStringLiteral("Win1pw"));
        QTest::mouseClick(logIn.dcBut登录, Qt::LeftButton);
        QCOMPARE(logIn.result(), int(QDialog::Accepted));
        afterFirst = server.poolerConnections();
    }
    QCOMPARE(afterFirst.size(), 1);
    {
        FrmKsDengLu examRoom;
        examRoom.show();
        QVERIFY(examRoom.Combo考类->findText(category) >= 0);
    }
    QCOMPARE(server.poolerConnections(), afterFirst);
    QVERIFY(doubles.prompter.shown.isEmpty());
}

void TestCentralKept::aCallAfterTheServerClosedTheConnectionWorks()
{
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(CnnSql));
    // Every session the pool keeps for the client role is ended by the server, once the pool has opened them all
    // (generous: on a busy machine the pool fills slowly).
    QVERIFY(server.waitForFullPool(120000));
    const QList<int> before = server.clientBackends();
    QVERIFY(!before.isEmpty());
    for (const int pid : before)
        QVERIFY(env().superValue(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
    auto outlived = [&] {
        QList<int> both;
        for (const int pid : server.clientBackends())
            if (before.contains(pid))
                both << pid;
        return both;
    };
    QDeadlineTimer gone(5000);
    while (!outlived().isEmpty() && !gone.hasExpired())
        QThread::msleep(10);
    QVERIFY(outlived().isEmpty());

    SqlVerApp = 0;
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(CnnSql));
    QCOMPARE(SqlVerApp, 7.1f);
    QVERIFY(!server.clientBackends().isEmpty());
    QVERIFY(outlived().isEmpty());
}

// The server goes away under a kept connection: one call fails with its message, and once the server is back
// the next call works on a new session.
void TestCentralKept::keptConnectionSurvivesAServerRestart()
{
    TestSupport::Doubles doubles;
    QVERIFY(VdqSqlKu::LianJieYuanCheng());
    const QList<int> before = server.clientBackends();
    QVERIFY(!before.isEmpty());

    QVERIFY(server.stop());
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.lastText(), VdqSqlKu::BackupStringFailedMessage());
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));

    QVERIFY(server.start());
    QVERIFY(VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(SqlVerApp, 7.1f);
    const QList<int> after = server.clientBackends();
    QVERIFY(!after.isEmpty());
    for (const int pid : after)
        QVERIFY(!before.contains(pid));
}

// A window's transaction and a shared procedure on the same connection string: the procedure's work is its own
// and stays when the window's transaction is undone, and the window's handle, going away without commit, leaves
// the kept connection outside any transaction.
void TestCentralKept::aTransactionStaysWithItsHandle()
{
    const QString super = env().super();
    auto visible = [&](const QString &category) {
        CentralDb reader(env().client()); // another login: another session
        QSqlQuery q = reader.run(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" = ?)"), {category});
        return q.next() && q.value(0).toInt() == 1;
    };
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString inWindow = QStringLiteral("窗口") + tag, shared = QStringLiteral("共用") + tag,
                  later = QStringLiteral("之后") + tag;
    {
        CentralDb window(super);
        QVERIFY(window.begin());
        QVERIFY(window.exec(QStringLiteral(R"(INSERT INTO "考类表" ("考类") VALUES (?))"), {inWindow}));
        QVERIFY(env().superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类") VALUES (?))"), {shared}));
        QVERIFY(visible(shared));
        QVERIFY(!visible(inWindow));
        bool ok = false;
        QSqlQuery q = window.run(QStringLiteral(R"(SELECT count(*) FROM "考类表" WHERE "考类" IN (?, ?))"),
                                 {inWindow, shared}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }
    QVERIFY(!visible(inWindow));
    QVERIFY(visible(shared));
    // Committed at once: the kept connection is in no transaction any more.
    QVERIFY(env().superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类") VALUES (?))"), {later}));
    QVERIFY(visible(later));
}

QTEST_MAIN(TestCentralKept)
#include "tst_central_kept.moc"
