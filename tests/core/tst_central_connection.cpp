// Central connection strings, the version procedure and the switch to the backup string.
#include "CentralTestEnv.h"
#include "TestSupport.h"
#include "core/db/CentralDb.h"
#include "core/VdqMain.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"

#include <QTcpServer>
#include <QTest>

using namespace VdqMain;

// Slots that begin with REQUIRE_CENTRAL(env) use the server that env describes. The others need
// only parsing, loopback sockets or strings that cannot connect. Several of them set the VdqMain
// globals (CnnSql, CnnSql1, CnnSql2, SqlVerApp, SqlVerSql, SqlNow) before they assert on them.
class TestCentralConnection : public QObject {
    Q_OBJECT
    CentralTestEnv env;

private slots:
    void parsesConnectionStrings_data();
    void parsesConnectionStrings();
    void refusesWhatIsNotAnAddress_data();
    void refusesWhatIsNotAnAddress();
    void writtenStringsReadBack();
    void timeoutsAreApplied();
    void oddPasswordsReachTheServerIntact();
    void versionProcedureSetsVersionsAndServerClock();
    void failedTestResetsTheVersionGlobals();
    void wrongClientPasswordFails();
    void switchesToTheBackupString();
    void bothStringsFailingShowMessageAThenB();
    void equalStringsFailWithMessageB();
    void serverAnswersByTcp();
};

// Each row gives a connection string and the fields that parse must return. An empty sslMode means
// no TLS key was set.
void TestCentralConnection::parsesConnectionStrings_data()
{
    QTest::addColumn<QString>("cnn");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sslMode");
    QTest::newRow("seed") << "Server=127.0.0.1,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;"
                          << "127.0.0.1" << 3873 << "qrx"
                          << "qrx-public-3873"
                          << "";
    // The instance after the backslash is cut off the host. Keys such as Provider and Max Pool
    // Size do not make the parse fail.
    QTest::newRow("instance, provider and pool ignored")
        << "Provider=sqloledb;Server=exam.school.lan\\QRX,4000;database=QrxTiKu100;Uid=qrx;Pwd=p;Max Pool Size=512"
        << "exam.school.lan" << 4000 << "qrx"
        << "p"
        << "";
    // With no ",port" after the server, parse falls back to port 3873.
    QTest::newRow("no port") << "Server=localhost;Database=QrxTiKu100;User ID=qrx;Password=p"
                             << "localhost" << 3873 << "qrx"
                             << "p"
                             << "";
    // The brackets are stripped from an IPv6 host, and an empty Pwd is read as an empty password.
    QTest::newRow("ipv6 in brackets") << "Server=[::1],5433;Database=d;Uid=u;Pwd="
                                      << "::1" << 5433 << "u"
                                      << ""
                                      << "";
    // Inside braces, "}}" stands for one "}", and ";" and "=" stay literal, so {a;b}}c=d} gives
    // a;b}c=d.
    QTest::newRow("braced password") << "Server=h;Database=d;Uid=u;Pwd={a;b}}c=d};"
                                     << "h" << 3873 << "u"
                                     << "a;b}c=d"
                                     << "";
    // Inside double quotes a doubled quote is one quote. The blank between the closing quote and
    // ";" is allowed.
    QTest::newRow("double-quoted password") << "Server=h;Database=d;Uid=u;Pwd=\"a;b=\"\"c\" ;"
                                            << "h" << 3873 << "u"
                                            << "a;b=\"c"
                                            << "";
    // A quoted value keeps the blanks at its ends.
    QTest::newRow("single-quoted, blanks kept") << "Server=h;Database=d;Uid=u;Password=' a b ';Max Pool Size=512"
                                                << "h" << 3873 << "u"
                                                << " a b "
                                                << "";
    // Unquoted values lose their outer blanks but keep inner blanks and any "=" after the first.
    // The Server value is trimmed the same way.
    QTest::newRow("unquoted, blanks trimmed, = kept") << "Server= h ;Database=d;Uid=u;Pwd= a=b c "
                                                      << "h" << 3873 << "u"
                                                      << "a=b c"
                                                      << "";
    // Encrypt=yes maps to sslMode "require", while the SslMode key passes its value through
    // unchanged.
    QTest::newRow("tls by Encrypt") << "Server=h;Database=d;Uid=u;Pwd=p;Encrypt=yes"
                                    << "h" << 3873 << "u"
                                    << "p"
                                    << "require";
    QTest::newRow("tls by SslMode") << "Server=h;Database=d;Uid=u;Pwd=p;SslMode=verify-full"
                                    << "h" << 3873 << "u"
                                    << "p"
                                    << "verify-full";
}

// If parse reports the string unusable, its error text is printed. QTEST then compares each field
// with the same-named column of the row.
void TestCentralConnection::parsesConnectionStrings()
{
    QFETCH(QString, cnn);
    const CentralTarget t = CentralTarget::parse(cnn);
    QVERIFY2(t.usable(), qPrintable(t.error));
    QTEST(t.host, "host");
    QTEST(t.port, "port");
    QTEST(t.user, "user");
    QTEST(t.password, "password");
    QTEST(t.sslMode, "sslMode");
}

// Every row must be refused both by parse and by a CentralDb built from the same string.
void TestCentralConnection::refusesWhatIsNotAnAddress_data()
{
    QTest::addColumn<QString>("cnn");
    // A socket folder, an injected key, options of the driver: none may reach the connection.
    QTest::newRow("socket folder") << "Server=/tmp;Database=d;Uid=u;Pwd=p";
    QTest::newRow("spaces") << "Server=h host=evil;Database=d;Uid=u;Pwd=p";
    QTest::newRow("quote") << "Server=h';Database=d;Uid=u;Pwd=p";
    // 99999 is beyond the 16-bit port range.
    QTest::newRow("bad port") << "Server=h,99999;Database=d;Uid=u;Pwd=p";
    // A dotted form with only three numbers is not accepted as an IPv4 address.
    QTest::newRow("not ipv4") << "Server=1.2.3;Database=d;Uid=u;Pwd=p";
    QTest::newRow("no server") << "Database=d;Uid=u;Pwd=p";
    QTest::newRow("no database") << "Server=h;Uid=u;Pwd=p";
    QTest::newRow("open brace") << "Server=h;Database=d;Uid=u;Pwd={p";
    // The quote is never closed, so the rest of the string, including the second Server key, must
    // not be taken as the password.
    QTest::newRow("open quote") << "Server=h;Database=d;Uid=u;Pwd=\"p;Server=evil";
    // Only blanks may follow a closing quote before the ";".
    QTest::newRow("text after quote") << "Server=h;Database=d;Uid=u;Pwd='p'x";
    // A quoted Server value cannot carry a second key into the address.
    QTest::newRow("quoted server with a key") << "Server='h;Database=x';Database=d;Uid=u;Pwd=p";
    QTest::newRow("bad tls") << "Server=h;Database=d;Uid=u;Pwd=p;SslMode=sometimes";
    // A part with no "=" fails the whole string instead of being skipped.
    QTest::newRow("garbage part") << "Server=h;Database=d;Uid=u;Pwd=p;oops";
}

// The check runs at both levels, so CentralDb cannot accept a string that parse refuses.
void TestCentralConnection::refusesWhatIsNotAnAddress()
{
    QFETCH(QString, cnn);
    QVERIFY(!CentralTarget::parse(cnn).usable());
    CentralDb db(cnn);
    QVERIFY(!db.ok());
}

// toConnectionString must quote each password so that parse returns it unchanged. The samples hold
// braces, quotes, ";", "=" and blanks at the ends. An IPv6 host and an instance name must also
// come back as written.
void TestCentralConnection::writtenStringsReadBack()
{
    CentralTarget t;
    t.host = QStringLiteral("::1");
    t.instance = QStringLiteral("QRX");
    t.port = 4000;
    t.database = QStringLiteral("QrxTiKu100");
    t.user = QStringLiteral("qrx");
    for (const QString &password :
         {QStringLiteral(" {x;y=z} "), QStringLiteral("\"quoted\""), QStringLiteral("'a;b'"), QStringLiteral("p}")}) {
        t.password = password;
        const CentralTarget back = CentralTarget::parse(t.toConnectionString());
        QVERIFY2(back.usable(), qPrintable(back.error));
        QCOMPARE(back.host, t.host);
        QCOMPARE(back.instance, t.instance);
        QCOMPARE(back.port, t.port);
        QCOMPARE(back.password, t.password);
    }
}

void TestCentralConnection::timeoutsAreApplied()
{
    // A peer that accepts the connection and never answers: the connect timeout ends the wait.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // The second constructor argument is 1 here. The expected error text names a timeout.
    CentralDb mute(QStringLiteral("Server=127.0.0.1,%1;Database=d;Uid=u;Pwd=p;").arg(silent.serverPort()), 1);
    QVERIFY(!mute.ok());
    QVERIFY2(mute.errorText().contains(QLatin1String("timeout")), qPrintable(mute.errorText()));

    REQUIRE_CENTRAL(env);
    CentralDb db(env.client());
    QVERIFY(db.ok());
    // Built without that argument, the connection carries connect_timeout=15.
    QVERIFY(db.db().connectOptions().contains(QLatin1String("connect_timeout=15")));
    // The statement bounds and the date style are the logins' own (the client sends no start-up options).
    QSqlQuery q = db.run(QStringLiteral("SELECT current_setting('statement_timeout'), current_setting('DateStyle'), "
                                        "current_setting('application_name')"));
    QVERIFY(q.next());
    // These values come from the login's settings on the server: 15s for the client login and 1min
    // for the console login checked below.
    QCOMPARE(q.value(0).toString(), QStringLiteral("15s"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("ISO, MDY"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("xelorin"));
    CentralDb console(env.connectionString(env.get("CONSOLE_USER"), env.get("CONSOLE_CODE")));
    q = console.run(QStringLiteral("SELECT current_setting('statement_timeout')"));
    QVERIFY2(q.next(), qPrintable(console.errorText()));
    QCOMPARE(q.value(0).toString(), QStringLiteral("1min"));
}

// Quotes, backslashes, ";", "=" and blanks in a password: written into a string, read back and handed to the
// driver, they still log in, and nothing in them becomes a setting of the connection.
void TestCentralConnection::oddPasswordsReachTheServerIntact()
{
    REQUIRE_CENTRAL(env);
    // The process id in the role name keeps concurrent runs from creating the same role.
    const QString role = QStringLiteral("xelorin_odd_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral(" a'b\\c;d=e\"f} host=/tmp ");
    {
        CentralDb super(env.super());
        bool ok = false;
        QSqlQuery q = super.run(QStringLiteral("SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', ?::text, ?::text)"),
                                {role, password}, &ok);
        QVERIFY(ok && q.next());
        QVERIFY2(super.execDirect(q.value(0).toString()), qPrintable(super.errorText()));
    }
    const QString cnn = env.connectionString(role, password);
    CentralDb db(cnn);
    // Results are captured before any assertion. A failing QVERIFY returns at once, and the role
    // must be dropped first.
    const bool opened = db.ok();
    QSqlQuery q = db.run(QStringLiteral("SELECT current_user, inet_server_port()"));
    const bool answered = q.next();
    const QString user = answered ? q.value(0).toString() : QString();
    const int port = answered ? q.value(1).toInt() : 0;
    // The blanks at the ends belong to the password.
    const bool trimmedRefused = !CentralDb(env.connectionString(role, password.trimmed())).ok();
    CentralDb(env.super()).execDirect(QStringLiteral("DROP ROLE %1").arg(role));
    QVERIFY2(opened, qPrintable(db.errorText() + QLatin1Char(' ') + cnn));
    QCOMPARE(user, role);
    QCOMPARE(port, env.get("SERVER_PORT").toInt()); // a login the pooler does not serve goes to the server
    QVERIFY(trimmedRefused);
}

void TestCentralConnection::versionProcedureSetsVersionsAndServerClock()
{
    REQUIRE_CENTRAL(env);
    // The globals are cleared first, so the comparisons show that DuYuanChengBanBen set them.
    SqlVerApp = SqlVerSql = 0;
    SqlNow = QDateTime();
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(env.client()));
    QCOMPARE(SqlVerApp, 7.1f);
    QCOMPARE(SqlVerSql, 1.0f);
    // The server runs on this machine: its clock is ours.
    QVERIFY2(qAbs(SqlNow.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(SqlNow.toString(Qt::ISODate)));
    // CeShiLianJieChuan must also accept the client string with the host written as localhost.
    QVERIFY(VdqSqlKu::CeShiLianJieChuan(env.client(QStringLiteral("localhost"))));
}

void TestCentralConnection::failedTestResetsTheVersionGlobals()
{
    REQUIRE_CENTRAL(env);
    // A successful call first fills the globals with real values. The failing test must then reset
    // the versions to 0 and SqlNow to 2010-01-01 00:00.
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(env.client()));
    QVERIFY(!VdqSqlKu::CeShiLianJieChuan(CentralTestEnv::dead()));
    QCOMPARE(SqlVerApp, 0.0f);
    QCOMPARE(SqlVerSql, 0.0f);
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
}

void TestCentralConnection::wrongClientPasswordFails()
{
    REQUIRE_CENTRAL(env);
    // A known user with a wrong password is refused.
    QVERIFY(!VdqSqlKu::DuYuanChengBanBen(env.connectionString(env.get("CLIENT_USER"), QStringLiteral("wrong"))));
    // A login the server knows but that may not call the procedure (no such role here: refused alike).
    QVERIFY(!VdqSqlKu::DuYuanChengBanBen(env.connectionString(QStringLiteral("nobody"), QStringLiteral("x"))));
}

void TestCentralConnection::switchesToTheBackupString()
{
    REQUIRE_CENTRAL(env);
    // doubles.prompter records each message instead of showing it, so a test can count messages
    // and read their text, title and buttons.
    TestSupport::Doubles doubles;
    // CnnSql starts on the dead primary. LianJieYuanCheng must move it to CnnSql2 without any
    // message and read the versions from there.
    CnnSql1 = CnnSql = CentralTestEnv::dead();
    CnnSql2 = env.client();
    QVERIFY(VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(CnnSql, CnnSql2);
    QVERIFY(doubles.prompter.shown.isEmpty());
    QCOMPARE(SqlVerApp, 7.1f);
    // Later calls use the backup first and stay on it.
    QVERIFY(VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(CnnSql, CnnSql2);
}

// No server is needed, because both strings must fail.
void TestCentralConnection::bothStringsFailingShowMessageAThenB()
{
    TestSupport::Doubles doubles;
    CnnSql1 = CnnSql = CentralTestEnv::dead();
    // Port 2 on loopback makes the backup differ from dead(), so the first failure takes the
    // two-strings path.
    CnnSql2 = QStringLiteral("Server=127.0.0.1,2;Database=QrxTiKu100;Uid=qrx;Pwd=x;");
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(CnnSql, CnnSql2);
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("两个【远程数据库连接串】都无法使用? 远程服务器无法应答！ \r\n\r\n"
                            "如在局域网内部，可安装【微软局域网及互联网数据补丁SQLNCLI.MSI】后再试！"));
    QCOMPARE(doubles.prompter.shown.last().title, programTitle());
    QCOMPARE(doubles.prompter.shown.last().buttons, PromptButtons::Ok);

    // The second call starts from the backup already held in CnnSql, and only message B appears.
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 2);
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("备用【远程数据库连接串】也无法使用? 远程服务器无法应答！\r\n\r\n"
                            "如在局域网内部，可安装【微软局域网及互联网数据补丁SQLNCLI.MSI】后再试！"));
    // After the failures SqlNow holds the reset value 2010-01-01 00:00.
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
}

void TestCentralConnection::equalStringsFailWithMessageB()
{
    TestSupport::Doubles doubles;
    // When all three strings are equal, message A is skipped and message B is shown exactly once.
    CnnSql1 = CnnSql2 = CnnSql = CentralTestEnv::dead();
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QVERIFY(doubles.prompter.lastText().startsWith(QStringLiteral("备用【远程数据库连接串】也无法使用?")));
}

// ServerAnswers reports a TCP answer from the address in the string. It is true while the listener
// is open and false once it is closed. It is also false for a socket folder, which parse refuses.
void TestCentralConnection::serverAnswersByTcp()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString up = QStringLiteral("Server=127.0.0.1,%1;Database=d;Uid=u;Pwd=p;").arg(listener.serverPort());
    QVERIFY(VdqMyNet::ServerAnswers(up));
    listener.close();
    QVERIFY(!VdqMyNet::ServerAnswers(up));
    QVERIFY(!VdqMyNet::ServerAnswers(QStringLiteral("Server=/tmp;Database=d;Uid=u;Pwd=p;")));
}

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCentralConnection)
#include "tst_central_connection.moc"
