// scripts/central-server: run from a copy of the repository in a folder closed to other users (as a clone under
// /root is to the postgres user), started twice, refused on a port in use, stopped twice, leaving nothing.
#include "CentralTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Run {
    int code = -1;
    QString err;
};

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

QMap<QString, QString> readEnv(const QString &file)
{
    QMap<QString, QString> vars;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                vars.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    return vars;
}
} // namespace

class TestCentralScript : public QObject {
    Q_OBJECT
    QTemporaryDir repo; // mode 0700: closed to every other user
    QString script;

    Run central(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("XELORIN_CENTRAL_DIR"));
        e.remove(QStringLiteral("XELORIN_CENTRAL_PORT"));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(repo.path());
        p.start(QStringLiteral("bash"), QStringList{script} + args);
        Run r;
        // Generous: on a busy machine a start of the server and its pooler takes minutes.
        if (!p.waitForFinished(300000))
            return r;
        r.err = QString::fromUtf8(p.readAllStandardError());
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

private slots:
    void initTestCase()
    {
        const QString source = qEnvironmentVariable("XELORIN_SOURCE_DIR");
        if (source.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
            QSKIP("needs XELORIN_SOURCE_DIR and PostgreSQL 15");
        QVERIFY(repo.isValid());
        const QDir src(source);
        for (const QString &sub :
             {QStringLiteral("scripts"), QStringLiteral("sql/central"), QStringLiteral("sql/local")})
            QVERIFY(QDir(repo.path()).mkpath(sub));
        QStringList files = {QStringLiteral("scripts/central-server")};
        for (const QString &sub : {QStringLiteral("sql/central"), QStringLiteral("sql/local")})
            for (const QString &f : QDir(src.filePath(sub)).entryList({QStringLiteral("*.sql")}, QDir::Files))
                files << sub + QLatin1Char('/') + f;
        for (const QString &f : files)
            QVERIFY2(QFile::copy(src.filePath(f), QDir(repo.path()).filePath(f)), qPrintable(f));
        script = QDir(repo.path()).filePath(QStringLiteral("scripts/central-server"));
    }

    void startsTwiceRefusesATakenPortAndStopsClean()
    {
        const int port = freePort();
        QVERIFY(port > 0);
        const QString dir = QStringLiteral("/tmp/xelorin-script-test-%1").arg(QCoreApplication::applicationPid());
        const QString other = dir + QStringLiteral("-other");
        const QString portText = QString::number(port);

        const int serverPort = freePort();
        QVERIFY(serverPort > 0 && serverPort != port);
        Run r = central({QStringLiteral("start"), QStringLiteral("--port"), portText, QStringLiteral("--server-port"),
                         QString::number(serverPort), QStringLiteral("--dir"), dir, QStringLiteral("--quiet")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto first = readEnv(dir + QStringLiteral("/central.env"));
        QCOMPARE(first.value(QStringLiteral("XELORIN_CENTRAL_PORT")), portText);
        QCOMPARE(first.value(QStringLiteral("XELORIN_CENTRAL_SERVER_PORT")), QString::number(serverPort));
        {
            CentralTarget t;
            t.host = QStringLiteral("127.0.0.1");
            t.port = port;
            t.database = first.value(QStringLiteral("XELORIN_CENTRAL_DB"));
            t.user = first.value(QStringLiteral("XELORIN_CENTRAL_CLIENT_USER"));
            t.password = first.value(QStringLiteral("XELORIN_CENTRAL_CLIENT_PASSWORD"));
            CentralDb db(t);
            QVERIFY2(db.exec(QStringLiteral(R"(SELECT * FROM "ReadVb6SqlVersion"())")), qPrintable(db.errorText()));
        }

        // A second start finds it running and changes nothing.
        r = central({QStringLiteral("start"), QStringLiteral("--port"), portText, QStringLiteral("--dir"), dir,
                     QStringLiteral("--quiet")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readEnv(dir + QStringLiteral("/central.env")), first);

        // The port is taken: a clear refusal, and the new folder is not left behind.
        r = central({QStringLiteral("start"), QStringLiteral("--port"), portText, QStringLiteral("--dir"), other});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("already in use")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(other));

        for (int i = 0; i < 2; ++i) {
            r = central({QStringLiteral("stop"), QStringLiteral("--port"), portText, QStringLiteral("--dir"), dir});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(dir));
        }
        QTcpServer after, afterServer;
        QVERIFY2(after.listen(QHostAddress::LocalHost, quint16(port)), "the pooler still holds the port");
        QVERIFY2(afterServer.listen(QHostAddress::LocalHost, quint16(serverPort)), "the server still holds the port");
    }

    // Another program on the pooler's port or on the server's: refused before anything is made.
    void foreignListenerIsNamed_data()
    {
        QTest::addColumn<bool>("onServerPort");
        QTest::newRow("pooler's port") << false;
        QTest::newRow("server's port") << true;
    }

    void foreignListenerIsNamed()
    {
        QFETCH(bool, onServerPort);
        QTcpServer foreign;
        QVERIFY(foreign.listen(QHostAddress::LocalHost));
        const QString taken = QString::number(foreign.serverPort());
        const QString free = QString::number(freePort());
        const QString dir =
            QStringLiteral("/tmp/xelorin-script-test-%1-foreign").arg(QCoreApplication::applicationPid());
        const Run r = central({QStringLiteral("start"), QStringLiteral("--port"), onServerPort ? free : taken,
                               QStringLiteral("--server-port"), onServerPort ? taken : free, QStringLiteral("--dir"),
                               dir});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("already in use")), qPrintable(r.err));
        QVERIFY2(r.err.contains(taken), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(dir));
    }

    void refusesAFolderThatIsNotItsOwn()
    {
        QTemporaryDir someone;
        QFile mine(someone.filePath(QStringLiteral("notes.txt")));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();
        const QFile::Permissions before = QFileInfo(someone.path()).permissions();
        const uint owner = QFileInfo(someone.path()).ownerId();
        const Run r = central({QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()),
                               QStringLiteral("--dir"), someone.path()});
        QCOMPARE(r.code, 1);
        QVERIFY(QFileInfo::exists(mine.fileName()));
        QCOMPARE(QFileInfo(someone.path()).permissions(), before);
        QCOMPARE(QFileInfo(someone.path()).ownerId(), owner);
    }
};

QTEST_MAIN(TestCentralScript)
#include "tst_central_script.moc"
