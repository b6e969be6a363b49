// scripts/central-server: run from a copy of the repository in a folder closed to other users (as a clone under
// /root is to the postgres user), started twice, refused on a port in use, stopped twice, leaving nothing; a kept
// server keeps its data and its console code through every kind of restart, and a restart of PostgreSQL through
// the script costs the clients no call; every start loads the server's role guard, or fails.
#include "CentralTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <signal.h>
#include <unistd.h>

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

    // A central server of the test's own on two free ports, started with the extra arguments.
    struct Own {
        QString dir, port, serverPort;
        QStringList where() const { return {QStringLiteral("--port"), port, QStringLiteral("--dir"), dir}; }
        CentralTestEnv env() const { return CentralTestEnv(dir + QStringLiteral("/central.env")); }
    };
    Own own(const QString &name)
    {
        Own o;
        o.dir = QStringLiteral("/tmp/xelorin-script-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(name);
        QTcpServer a, b;
        if (a.listen(QHostAddress::LocalHost) && b.listen(QHostAddress::LocalHost)) {
            o.port = QString::number(a.serverPort());
            o.serverPort = QString::number(b.serverPort());
        }
        return o;
    }

    Run central(const QStringList &args, const QString &compiler = QString())
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("XELORIN_CENTRAL_DIR"));
        e.remove(QStringLiteral("XELORIN_CENTRAL_PORT"));
        if (!compiler.isEmpty())
            e.insert(QStringLiteral("CC"), compiler);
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
             {QStringLiteral("scripts"), QStringLiteral("sql/central/roleguard"), QStringLiteral("sql/local")})
            QVERIFY(QDir(repo.path()).mkpath(sub));
        QStringList files = {QStringLiteral("scripts/central-server"),
                             QStringLiteral("sql/central/roleguard/roleguard.c")};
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
            t.user = first.value(QStringLiteral("XELORIN_CENTRAL_CONSOLE_USER"));
            t.password = first.value(QStringLiteral("XELORIN_CENTRAL_CONSOLE_CODE"));
            CentralDb console(t);
            QVERIFY2(console.exec(QStringLiteral("SELECT 1")), qPrintable(console.errorText()));
        }
        // Every server session the pooler opened (the pool's warm-up on each: the client role's, the console's and
        // the pooler's own log-in look-up) went without an error.
        const CentralTestEnv started(dir + QStringLiteral("/central.env"));
        const QString settled = QStringLiteral(
            "SELECT count(DISTINCT usename) = 3 AND bool_and(state = 'idle') FROM pg_stat_activity "
            "WHERE usename IN ('qrx', 'qrx_console', 'qrx_pooler')");
        QTRY_VERIFY_WITH_TIMEOUT(started.superValue(settled).toBool(), 60000);
        {
            QFile log(dir + QStringLiteral("/pooler/pgbouncer.log"));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(log.readAll());
            QVERIFY2(!text.contains(QLatin1String("ERROR")), qPrintable(text.right(2000)));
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

    // The console's code is long and random unless the operator gives one; the folder keeps it, and a kept
    // database is never seeded again: a password or a level changed on the server stays through a start with the
    // server still running (only the pooler stopped), a restart of PostgreSQL and a stop and start of both. A restart
    // through the script pauses the pool around it: a client calling all the while meets no failed call, and the
    // server keeps its memory bound, its sentinel and its role guard.
    void keepsItsDataAndCodeAcrossRestarts()
    {
        const Own o = own(QStringLiteral("kept"));
        QVERIFY(!o.port.isEmpty());
        Run r = central(QStringList{QStringLiteral("start"), QStringLiteral("--server-port"), o.serverPort,
                                    QStringLiteral("--quiet")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        auto stop = qScopeGuard([&] { central(QStringList{QStringLiteral("stop")} + o.where()); });
        CentralTestEnv env = o.env();
        const QString code = env.get("CONSOLE_CODE");
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{24,}$")).match(code).hasMatch(), qPrintable(code));
        auto consoleGetsIn = [&](const QString &c) {
            CentralDb db(env.connectionString(env.get("CONSOLE_USER"), c));
            return db.exec(QStringLiteral("SELECT 1"));
        };
        QVERIFY(consoleGetsIn(code));
        QVERIFY(!consoleGetsIn(QStringLiteral("Mkp417")));
        // The client role may not change its own role (the server's role guard is loaded): empty when refused.
        auto roleChanged = [&](const char *after) {
            CentralDb db(o.env().client());
            if (db.exec(QStringLiteral("ALTER ROLE qrx SET work_mem = '64kB'")))
                return QStringLiteral("%1: the change was made").arg(QLatin1String(after));
            if (db.errorText().contains(QLatin1String("permission denied to change settings of role qrx")))
                return QString();
            return QStringLiteral("%1: %2").arg(QLatin1String(after), db.errorText());
        };
        QString guard = roleChanged("first start");
        QVERIFY2(guard.isEmpty(), qPrintable(guard));

        const QString user = env.get("USER");
        QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "信誉度" = 8,
"密码" = xelorin_crypto.crypt('changed-in-the-program', xelorin_crypto.gen_salt('bf', 4)) WHERE "用户号" = ?)"),
                              {user}));
        const QString hash =
            env.superValue(QStringLiteral(R"(SELECT "密码" FROM "用户表" WHERE "用户号" = ?)"), {user}).toString();
        auto unchanged = [&](const char *after) {
            const CentralTestEnv now = o.env();
            const QString level =
                now.superValue(QStringLiteral(R"(SELECT "信誉度" FROM "用户表" WHERE "用户号" = ?)"), {user}).toString();
            const QString h =
                now.superValue(QStringLiteral(R"(SELECT "密码" FROM "用户表" WHERE "用户号" = ?)"), {user}).toString();
            if (level != QLatin1String("8") || h != hash)
                return QStringLiteral("%1: level %2, password %3").arg(QLatin1String(after), level,
                                                                         h == hash ? "kept" : "reset");
            return QString();
        };

        // The pooler alone stops (through its admin console), and start runs with PostgreSQL still running.
        r = central(QStringList{QStringLiteral("pooler")} + o.where() + QStringList{QStringLiteral("SHUTDOWN")});
        QTRY_VERIFY_WITH_TIMEOUT(central(QStringList{QStringLiteral("status")} + o.where()).code == 3, 20000);
        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString changed = unchanged("start with the server running");
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        QCOMPARE(o.env().get("CONSOLE_CODE"), code);

        // A restart of PostgreSQL while a client calls.
        std::atomic<bool> calling{true};
        std::atomic<int> answered{0}, failed{0};
        QString failure;
        QThread *client = QThread::create([&] {
            CentralDb db(o.env().client());
            while (calling) {
                if (db.exec(QStringLiteral(R"(SELECT * FROM "ReadVb6SqlVersion"())")))
                    ++answered;
                else if (++failed == 1)
                    failure = db.errorText();
                QThread::msleep(20);
            }
        });
        client->start();
        QTRY_VERIFY_WITH_TIMEOUT(answered > 0, 20000);
        const QString before = o.env().superValue(QStringLiteral("SELECT pg_postmaster_start_time()::text")).toString();
        r = central(QStringList{QStringLiteral("restart")} + o.where());
        const int afterRestart = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered > afterRestart + 5, 20000);
        calling = false;
        client->wait();
        delete client;
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1 failed calls: %2").arg(failed).arg(failure)));
        QVERIFY(o.env().superValue(QStringLiteral("SELECT pg_postmaster_start_time()::text")).toString() != before);
        QFile pidFile(o.dir + QStringLiteral("/data/postmaster.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        QFile limits(QStringLiteral("/proc/%1/limits").arg(QString::fromLatin1(pidFile.readLine()).trimmed()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString addressSpace = QString::fromLatin1(limits.readAll())
                                         .split(u'\n')
                                         .filter(QStringLiteral("Max address space"))
                                         .value(0);
        QVERIFY2(!addressSpace.contains(QLatin1String("unlimited")), qPrintable(addressSpace));
        QFile sentinel(o.dir + QStringLiteral("/sentinel.pid"));
        QVERIFY(sentinel.open(QIODevice::ReadOnly));
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(sentinel.readAll()).trimmed()));
        changed = unchanged("restart");
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        guard = roleChanged("restart");
        QVERIFY2(guard.isEmpty(), qPrintable(guard));

        // Both stop and start again on the kept folder, once with a code of the operator's.
        r = central(QStringList{QStringLiteral("stop"), QStringLiteral("--keep")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet"), QStringLiteral("--console-code"),
                                QStringLiteral("operators-own-code-0123456789")} +
                    o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        changed = unchanged("stop and start");
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        guard = roleChanged("stop and start");
        QVERIFY2(guard.isEmpty(), qPrintable(guard));
        env = o.env();
        QCOMPARE(env.get("CONSOLE_CODE"), QStringLiteral("operators-own-code-0123456789"));
        QVERIFY(consoleGetsIn(QStringLiteral("operators-own-code-0123456789")));
        QVERIFY(!consoleGetsIn(code));
    }

    // A folder named alone is reached on its own ports, and no command tells of a success it did not have: a restart
    // that cannot pause the pool restarts nothing, one with PostgreSQL down says to start it, and a start after the
    // pooler was killed (its pid file left behind) brings up a pooler that admits a client.
    void folderCommandsFindItsPortsAndNeverPretend()
    {
        const Own o = own(QStringLiteral("folder"));
        QVERIFY(!o.port.isEmpty());
        Run r = central(QStringList{QStringLiteral("start"), QStringLiteral("--server-port"), o.serverPort,
                                    QStringLiteral("--quiet")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        auto stop = qScopeGuard([&] { central(QStringList{QStringLiteral("stop")} + o.where()); });
        const QStringList byFolder{QStringLiteral("--dir"), o.dir};
        auto startTime = [&] {
            return o.env().superValue(QStringLiteral("SELECT pg_postmaster_start_time()::text")).toString();
        };
        auto clientGetsIn = [&] {
            CentralDb db(o.env().client());
            return db.exec(QStringLiteral(R"(SELECT * FROM "ReadVb6SqlVersion"())"));
        };

        QCOMPARE(central(QStringList{QStringLiteral("status")} + byFolder).code, 0);
        QString before = startTime();
        r = central(QStringList{QStringLiteral("restart")} + byFolder);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(startTime() != before);
        QVERIFY(clientGetsIn());

        QFile pid(o.dir + QStringLiteral("/pooler/pgbouncer.pid"));
        QVERIFY(pid.open(QIODevice::ReadOnly));
        QVERIFY(::kill(pid.readAll().trimmed().toInt(), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!clientGetsIn(), 10000);
        QCOMPARE(central(QStringList{QStringLiteral("status")} + byFolder).code, 3);
        before = startTime();
        r = central(QStringList{QStringLiteral("restart")} + byFolder);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QLatin1String("not restarted")) && r.err.contains(QLatin1String("start")),
                 qPrintable(r.err));
        QCOMPARE(startTime(), before);
        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + byFolder);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(clientGetsIn());

        QProcess pgCtl;
        QStringList ctl{QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl"), QStringLiteral("-D"),
                        o.dir + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("fast"),
                        QStringLiteral("-w"), QStringLiteral("stop")};
        QString program = ctl.takeFirst();
        if (::getuid() == 0) {
            ctl = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + ctl;
            program = QStringLiteral("runuser");
        }
        pgCtl.setWorkingDirectory(QStringLiteral("/"));
        pgCtl.start(program, ctl);
        QVERIFY(pgCtl.waitForFinished(60000) && pgCtl.exitCode() == 0);
        r = central(QStringList{QStringLiteral("restart")} + byFolder);
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QLatin1String("PostgreSQL does not run")) && r.err.contains(QLatin1String("start")),
                 qPrintable(r.err));
        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + byFolder);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QTRY_VERIFY_WITH_TIMEOUT(clientGetsIn(), 20000);
    }

    // A server that could not load its role guard would let any login change its own role: start fails and says
    // why, when the guard cannot be built (a first start leaves nothing behind) and when the server cannot load it
    // (a kept folder's server is stopped again).
    void startFailsWithoutItsRoleGuard()
    {
        const Own o = own(QStringLiteral("unguarded"));
        QVERIFY(!o.port.isEmpty());
        auto stop = qScopeGuard([&] { central(QStringList{QStringLiteral("stop")} + o.where()); });
        Run r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + o.where(),
                        QStringLiteral("false"));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("role guard")) && r.err.contains(QLatin1String("could not be built")),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(o.dir));

        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = central(QStringList{QStringLiteral("stop"), QStringLiteral("--keep")} + o.where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile module(o.dir + QStringLiteral("/roleguard.so"));
        QVERIFY(module.open(QIODevice::WriteOnly | QIODevice::Truncate));
        module.write("not a library");
        module.close();
        r = central(QStringList{QStringLiteral("start"), QStringLiteral("--quiet")} + o.where());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("could not load library")) && r.err.contains(module.fileName()),
                 qPrintable(r.err));
        QCOMPARE(central(QStringList{QStringLiteral("status")} + o.where()).code, 3);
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
