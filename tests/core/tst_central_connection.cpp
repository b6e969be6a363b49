// Central connection strings, the version procedure and the switch to the backup string.
#include "CentralTestEnv.h"
#include "TestSupport.h"
#include "core/CentralDb.h"
#include "core/VdqMain.h"
#include "core/VdqMyNet.h"
#include "core/VdqSqlKu.h"

#include <QTcpServer>
#include <QTest>

using namespace VdqMain;

class TestCentralConnection : public QObject {
    Q_OBJECT
    CentralTestEnv env;

private slots:
    void parsesConnectionStrings_data();
    void parsesConnectionStrings();
    void refusesWhatIsNotAnAddress_data();
    void refusesWhatIsNotAnAddress();
    void writtenStringsReadBack();
    void versionProcedureSetsVersionsAndServerClock();
    void failedTestResetsTheVersionGlobals();
    void wrongClientPasswordFails();
    void switchesToTheBackupString();
    void bothStringsFailingShowMessageAThenB();
    void equalStringsFailWithMessageB();
    void serverAnswersByTcp();
};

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
    QTest::newRow("instance, provider and pool ignored")
        << "Provider=sqloledb;Server=exam.school.lan\\QRX,4000;database=QrxTiKu100;Uid=qrx;Pwd=p;Max Pool Size=512"
        << "exam.school.lan" << 4000 << "qrx"
        << "p"
        << "";
    QTest::newRow("no port") << "Server=localhost;Database=QrxTiKu100;User ID=qrx;Password=p"
                             << "localhost" << 3873 << "qrx"
                             << "p"
                             << "";
    QTest::newRow("ipv6 in brackets") << "Server=[::1],5433;Database=d;Uid=u;Pwd="
                                      << "::1" << 5433 << "u"
                                      << ""
                                      << "";
    QTest::newRow("braced password") << "Server=h;Database=d;Uid=u;Pwd={a;b}}c=d};"
                                     << "h" << 3873 << "u"
                                     << "a;b}c=d"
                                     << "";
    QTest::newRow("tls by Encrypt") << "Server=h;Database=d;Uid=u;Pwd=p;Encrypt=yes"
                                    << "h" << 3873 << "u"
                                    << "p"
                                    << "require";
    QTest::newRow("tls by SslMode") << "Server=h;Database=d;Uid=u;Pwd=p;SslMode=verify-full"
                                    << "h" << 3873 << "u"
                                    << "p"
                                    << "verify-full";
}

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

void TestCentralConnection::refusesWhatIsNotAnAddress_data()
{
    QTest::addColumn<QString>("cnn");
    // A socket folder, an injected key, options of the driver: none may reach the connection.
    QTest::newRow("socket folder") << "Server=/tmp;Database=d;Uid=u;Pwd=p";
    QTest::newRow("spaces") << "Server=h host=evil;Database=d;Uid=u;Pwd=p";
    QTest::newRow("quote") << "Server=h';Database=d;Uid=u;Pwd=p";
    QTest::newRow("bad port") << "Server=h,99999;Database=d;Uid=u;Pwd=p";
    QTest::newRow("not ipv4") << "Server=1.2.3;Database=d;Uid=u;Pwd=p";
    QTest::newRow("no server") << "Database=d;Uid=u;Pwd=p";
    QTest::newRow("no database") << "Server=h;Uid=u;Pwd=p";
    QTest::newRow("open brace") << "Server=h;Database=d;Uid=u;Pwd={p";
    QTest::newRow("bad tls") << "Server=h;Database=d;Uid=u;Pwd=p;SslMode=sometimes";
    QTest::newRow("garbage part") << "Server=h;Database=d;Uid=u;Pwd=p;oops";
}

void TestCentralConnection::refusesWhatIsNotAnAddress()
{
    QFETCH(QString, cnn);
    QVERIFY(!CentralTarget::parse(cnn).usable());
    CentralDb db(cnn);
    QVERIFY(!db.ok());
}

void TestCentralConnection::writtenStringsReadBack()
{
    CentralTarget t;
    t.host = QStringLiteral("::1");
    t.instance = QStringLiteral("QRX");
    t.port = 4000;
    t.database = QStringLiteral("QrxTiKu100");
    t.user = QStringLiteral("qrx");
    t.password = QStringLiteral(" {x;y=z} ");
    const CentralTarget back = CentralTarget::parse(t.toConnectionString());
    QVERIFY2(back.usable(), qPrintable(back.error));
    QCOMPARE(back.host, t.host);
    QCOMPARE(back.instance, t.instance);
    QCOMPARE(back.port, t.port);
    QCOMPARE(back.password, t.password);
}

void TestCentralConnection::versionProcedureSetsVersionsAndServerClock()
{
    REQUIRE_CENTRAL(env);
    SqlVerApp = SqlVerSql = 0;
    SqlNow = QDateTime();
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(env.client()));
    QCOMPARE(SqlVerApp, 7.1f);
    QCOMPARE(SqlVerSql, 1.0f);
    // The server runs on this machine: its clock is ours.
    QVERIFY2(qAbs(SqlNow.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(SqlNow.toString(Qt::ISODate)));
    QVERIFY(VdqSqlKu::CeShiLianJieChuan(env.client(QStringLiteral("localhost"))));
}

void TestCentralConnection::failedTestResetsTheVersionGlobals()
{
    REQUIRE_CENTRAL(env);
    QVERIFY(VdqSqlKu::DuYuanChengBanBen(env.client()));
    QVERIFY(!VdqSqlKu::CeShiLianJieChuan(CentralTestEnv::dead()));
    QCOMPARE(SqlVerApp, 0.0f);
    QCOMPARE(SqlVerSql, 0.0f);
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
}

void TestCentralConnection::wrongClientPasswordFails()
{
    REQUIRE_CENTRAL(env);
    QVERIFY(!VdqSqlKu::DuYuanChengBanBen(env.connectionString(env.get("CLIENT_USER"), QStringLiteral("wrong"))));
    // A login the server knows but that may not call the procedure (no such role here: refused alike).
    QVERIFY(!VdqSqlKu::DuYuanChengBanBen(env.connectionString(QStringLiteral("nobody"), QStringLiteral("x"))));
}

void TestCentralConnection::switchesToTheBackupString()
{
    REQUIRE_CENTRAL(env);
    TestSupport::Doubles doubles;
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

void TestCentralConnection::bothStringsFailingShowMessageAThenB()
{
    TestSupport::Doubles doubles;
    CnnSql1 = CnnSql = CentralTestEnv::dead();
    CnnSql2 = QStringLiteral("Server=127.0.0.1,2;Database=QrxTiKu100;Uid=qrx;Pwd=x;");
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(CnnSql, CnnSql2);
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("两个【远程数据库连接串】都无法使用? 远程服务器无法应答！ \r\n\r\n"
                            "如在局域网内部，可安装【微软局域网及互联网数据补丁SQLNCLI.MSI】后再试！"));
    QCOMPARE(doubles.prompter.shown.last().title, programTitle());
    QCOMPARE(doubles.prompter.shown.last().buttons, PromptButtons::Ok);

    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 2);
    QCOMPARE(doubles.prompter.lastText(),
             QStringLiteral("备用【远程数据库连接串】也无法使用? 远程服务器无法应答！\r\n\r\n"
                            "如在局域网内部，可安装【微软局域网及互联网数据补丁SQLNCLI.MSI】后再试！"));
    QCOMPARE(SqlNow, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
}

void TestCentralConnection::equalStringsFailWithMessageB()
{
    TestSupport::Doubles doubles;
    CnnSql1 = CnnSql2 = CnnSql = CentralTestEnv::dead();
    QVERIFY(!VdqSqlKu::LianJieYuanCheng());
    QCOMPARE(doubles.prompter.shown.size(), 1);
    QVERIFY(doubles.prompter.lastText().startsWith(QStringLiteral("备用【远程数据库连接串】也无法使用?")));
}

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

QTEST_MAIN(TestCentralConnection)
#include "tst_central_connection.moc"
