// The installer of the central schema: idempotent on an empty database, refuses one that holds data unless
// told to upgrade, and an upgrade keeps the data.
#include "CentralTestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestCentralInstaller : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    // The process id keeps concurrent runs on separate databases; initTestCase creates this
    // database and cleanupTestCase drops it.
    const QString database = QStringLiteral("xelorin_installer_%1").arg(QCoreApplication::applicationPid());
    // Entries here are laid over the system environment for the next install only, overriding any
    // variable of the same name.
    QMap<QString, QString> installEnv; // the installing session's own environment, besides the password

    QString psql() const
    {
        const QString fixed = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
        // The fixed path wins when it exists, else PATH is searched; an empty result makes
        // initTestCase skip the whole test case.
        return QFileInfo::exists(fixed) ? fixed : QStandardPaths::findExecutable(QStringLiteral("psql"));
    }

    // Runs install.sql on the test database; the roles keep the passwords the server already has.
    int install(const QString &upgrade, QString *output = nullptr)
    {
        const QString script = QDir(qEnvironmentVariable("XELORIN_SOURCE_DIR")).filePath("sql/central/install.sql");
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The superuser's password goes through the environment so psql never prompts and blocks
        // until the timeout.
        e.insert(QStringLiteral("PGPASSWORD"), env.get("SUPER_PASSWORD"));
        for (auto it = installEnv.cbegin(); it != installEnv.cend(); ++it)
            e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
        // Merged channels let the captured output hold the script's error messages as well as its
        // normal output.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -X ignores any psqlrc so local settings cannot alter the session; ON_ERROR_STOP with
        // --single-transaction makes any failing statement roll back the whole script and return a
        // nonzero exit code.
        p.start(psql(), {QStringLiteral("-X"),
                         QStringLiteral("-q"),
                         QStringLiteral("-v"),
                         QStringLiteral("ON_ERROR_STOP=1"),
                         QStringLiteral("--single-transaction"),
                         QStringLiteral("-h"),
                         env.get("HOST"),
                         QStringLiteral("-p"),
                         QString::number(env.serverPort()),
                         QStringLiteral("-U"),
                         env.get("SUPER_USER"),
                         QStringLiteral("-d"),
                         database,
                         QStringLiteral("-f"),
                         script,
                         QStringLiteral("-v"),
                         QStringLiteral("upgrade=") + upgrade,
                         QStringLiteral("-v"),
                         QStringLiteral("client_password=") + env.get("CLIENT_PASSWORD"),
                         QStringLiteral("-v"),
                         QStringLiteral("console_password=") + env.get("CONSOLE_CODE")});
        // A hang past 60 seconds or a crash both give -1, so 0 means only a normal, successful
        // run; after a timeout the output is left untouched.
        if (!p.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString onTestDatabase() const
    {
        // The result only points at the test database if the connection string contains exactly
        // "Database=" plus the configured DB name; otherwise it is returned unchanged.
        return env.connectionString(env.get("SUPER_USER"), env.get("SUPER_PASSWORD"))
            .replace(QStringLiteral("Database=") + env.get("DB"), QStringLiteral("Database=") + database);
    }

private slots:
    void initTestCase()
    {
        // Without a server this returns before creating anything, and cleanupTestCase likewise
        // drops nothing.
        if (!env.available())
            return;
        if (psql().isEmpty())
            QSKIP("psql not found");
        CentralDb db(env.super());
        QVERIFY2(db.execDirect(QStringLiteral("CREATE DATABASE %1").arg(database)), qPrintable(db.errorText()));
    }

    void cleanupTestCase()
    {
        if (!env.available())
            return;
        CentralDb db(env.super());
        // WITH (FORCE) ends connections still open to the database so the drop is not refused; its
        // result is not checked.
        db.execDirect(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
    }

    void installsTwiceOnAnEmptyDatabaseAndGuardsData()
    {
        REQUIRE_CENTRAL(env);
        QString out;
        // Both runs on an empty database must succeed, so a repeated install is harmless.
        QVERIFY2(install(QStringLiteral("no"), &out) == 0, qPrintable(out));
        QVERIFY2(install(QStringLiteral("no"), &out) == 0, qPrintable(out));

        {
            CentralDb db(onTestDatabase());
            QVERIFY2(db.exec(QStringLiteral(R"(INSERT INTO "试卷库" ("编号", "名称") VALUES ('P1', '保留的试卷'))")),
                     qPrintable(db.errorText()));
        }
        // Once a row exists, upgrade=no must fail and its message must point the user at
        // upgrade=yes.
        QVERIFY(install(QStringLiteral("no"), &out) != 0);
        QVERIFY2(out.contains(QLatin1String("upgrade=yes")), qPrintable(out));
        // The upgrade must succeed and, as the query below checks, keep the inserted row and its
        // name.
        QVERIFY2(install(QStringLiteral("yes"), &out) == 0, qPrintable(out));

        CentralDb db(onTestDatabase());
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "名称" FROM "试卷库" WHERE "编号" = 'P1')"), {}, &ok);
        QVERIFY(ok && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("保留的试卷"));
    }

    // The functions run under the server's own time zone (the database's setting, else the configuration file's),
    // never the one of the session that installs, and an upgrade keeps them so.
    void fixesTheServersTimeZone_data()
    {
        QTest::addColumn<QString>("databaseZone");
        // An empty zone resets the database setting, so the configuration file's zone applies.
        QTest::newRow("the configuration file's") << QString();
        QTest::newRow("the database's") << QStringLiteral("Asia/Tokyo");
    }
    void fixesTheServersTimeZone()
    {
        REQUIRE_CENTRAL(env);
        QFETCH(QString, databaseZone);
        {
            CentralDb super(env.super());
            QVERIFY(super.execDirect(databaseZone.isEmpty()
                                         ? QStringLiteral("ALTER DATABASE %1 RESET TimeZone").arg(database)
                                         : QStringLiteral("ALTER DATABASE %1 SET TimeZone = '%2'").arg(database, databaseZone)));
        }
        // The installing session gets a zone and date style unlike the server's; the functions
        // must not pick these up.
        installEnv = {{QStringLiteral("PGTZ"), QStringLiteral("Pacific/Kiritimati")},
                      {QStringLiteral("PGDATESTYLE"), QStringLiteral("German")}};
        QString out;
        const int installed = install(QStringLiteral("yes"), &out);
        // Cleared before any check can fail, so a failing row leaves no override for the next
        // install.
        installEnv.clear();
        QVERIFY2(installed == 0, qPrintable(out));
        CentralDb db(onTestDatabase());
        bool ok = false;
        // Column 0 is the configuration file's last applied timezone; columns 1 and 2 are the
        // stored settings of the two functions.
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT (SELECT f.setting FROM pg_file_settings AS f
WHERE f.name = 'timezone' AND f.applied ORDER BY f.seqno DESC LIMIT 1),
(SELECT p.proconfig::text FROM pg_proc AS p WHERE p.oid = '"KsKaoTi"(text, integer)'::regprocedure),
(SELECT p.proconfig::text FROM pg_proc AS p WHERE p.oid = '"DengLuLingQu"(text)'::regprocedure))"),
                             {}, &ok);
        QVERIFY(ok && q.next());
        // With the database setting present it is the expected zone; otherwise the configuration
        // file's value is.
        const QString zone = databaseZone.isEmpty() ? q.value(0).toString() : databaseZone;
        // The expected zone must differ from the session's, or the checks below could pass without
        // proving anything.
        QVERIFY(!zone.isEmpty() && zone != QLatin1String("Pacific/Kiritimati"));
        for (int i = 1; i <= 2; ++i) {
            QVERIFY2(q.value(i).toString().contains(QStringLiteral("TimeZone=") + zone), qPrintable(q.value(i).toString()));
            // The German date style of the session must not leak into the functions either.
            QVERIFY2(q.value(i).toString().contains(QLatin1String("DateStyle=ISO, MDY")), qPrintable(q.value(i).toString()));
        }
    }
};

QTEST_MAIN(TestCentralInstaller)
#include "tst_central_installer.moc"
