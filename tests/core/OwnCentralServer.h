#pragma once
// A throwaway central server of a test's own (scripts/central-server on two free ports and a folder of its own),
// for tests that restart the server or change what the whole server does.
#include "CentralTestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QThread>
#include <unistd.h>

class OwnCentralServer {
public:
    explicit OwnCentralServer(const char *name) : name(QString::fromLatin1(name)) {}
    ~OwnCentralServer()
    {
        if (port)
            script({QStringLiteral("stop")});
    }
    bool start()
    {
        if (!port) {
            QTcpServer probe, serverProbe; // two free ports: the pooler's and the server's
            if (!probe.listen(QHostAddress::LocalHost) || !serverProbe.listen(QHostAddress::LocalHost))
                return false;
            port = probe.serverPort();
            serverPort = serverProbe.serverPort();
            dir = QStringLiteral("/tmp/xelorin-%1-test-%2").arg(name).arg(QCoreApplication::applicationPid());
        }
        if (!script({QStringLiteral("start"), QStringLiteral("--quiet")}))
            return false;
        env = CentralTestEnv(dir + QStringLiteral("/central.env"));
        return env.available();
    }
    // Stops the server and keeps its data for the next start.
    bool stop() { return script({QStringLiteral("stop"), QStringLiteral("--keep")}); }

    // This process's connections to the pooler, by local port: the program's own connections, whatever number of
    // server sessions the pool keeps behind them.
    QList<int> poolerConnections() const
    {
        QSet<QByteArray> sockets;
        for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = QByteArray("/proc/self/fd/") + fd.toLatin1();
            const ssize_t n = readlink(path.constData(), target, sizeof target - 1);
            const QByteArray t(target, n > 0 ? int(n) : 0);
            if (t.startsWith("socket:["))
                sockets.insert(t.mid(8, t.size() - 9));
        }
        QList<int> ports;
        QFile tcp(QStringLiteral("/proc/self/net/tcp"));
        if (!tcp.open(QIODevice::ReadOnly))
            return ports;
        for (const QByteArray &line : tcp.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // sl local remote state ... inode (the tenth field); established (01) to the pooler's port
            if (f.size() > 9 && f[3] == "01" && f[2].split(':').value(1).toInt(nullptr, 16) == port &&
                sockets.contains(f[9]))
                ports << f[1].split(':').value(1).toInt(nullptr, 16);
        }
        std::sort(ports.begin(), ports.end());
        return ports;
    }

    // The client sessions on the server, by backend pid.
    QList<int> clientBackends() const
    {
        CentralDb db(env.super());
        QSqlQuery q = db.run(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ? ORDER BY pid"),
                             {env.get("CLIENT_USER")});
        QList<int> pids;
        while (q.next())
            pids << q.value(0).toInt();
        return pids;
    }

    // Waits until the pool holds every session it keeps for the client role and each has run its start (the
    // pooler's first statement on it: a session waiting for it has run no statement yet). A session ended before
    // its start is over counts as a failed log-in to the pooler, which then refuses calls at once until a new
    // session has started.
    bool waitForFullPool(int ms) const
    {
        QFile ini(dir + QStringLiteral("/pooler/pgbouncer.ini"));
        if (!ini.open(QIODevice::ReadOnly))
            return false;
        int size = 0;
        for (const QByteArray &line : ini.readAll().split('\n'))
            if (line.startsWith("min_pool_size"))
                size = line.mid(line.indexOf('=') + 1).trimmed().toInt();
        if (size <= 0)
            return false;
        QDeadlineTimer deadline(ms);
        while (true) {
            const QVariant ready = env.superValue(
                QStringLiteral("SELECT count(*) = ? AND count(*) FILTER (WHERE state <> 'idle' OR query = '') = 0 "
                               "FROM pg_stat_activity WHERE usename = ?"),
                {size, env.get("CLIENT_USER")});
            if (ready.toBool())
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
    }

    CentralTestEnv env{QString()};
    int port = 0, serverPort = 0;
    QString dir;
    const QString name;

private:
    bool script(QStringList args) const
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("XELORIN_CENTRAL_DIR"));
        e.remove(QStringLiteral("XELORIN_CENTRAL_PORT"));
        p.setProcessEnvironment(e);
        args = QStringList{qEnvironmentVariable("XELORIN_SOURCE_DIR") + QStringLiteral("/scripts/central-server")} +
               args + QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--dir"), dir};
        if (args.at(1) == QLatin1String("start"))
            args << QStringLiteral("--server-port") << QString::number(serverPort);
        p.start(QStringLiteral("bash"), args);
        // Generous: on a busy machine a start of the server and its pooler takes minutes.
        if (!p.waitForFinished(300000))
            return false;
        if (p.exitCode() != 0)
            qWarning() << p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};
