// Replacing the five local list tables with the server's copies. Each test gets list tables of its own on the
// shared server: a schema and a login whose search path finds them before the shared tables.
#include "../core/CentralTestEnv.h"
#include "TestSupport.h"
#include "core/db/LocalDb.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqLocal.h"
#include "core/VdqMain.h"
#include "exchange/ListSync.h"

#include <QRandomGenerator>
#include <QTest>

using namespace VdqMain;

namespace {
// Private list tables on the server, removed again when the object goes.
class PrivateLists {
    // DDL cannot be prepared: it runs as typed (the names are the test's own).
    bool ddl(const QString &sql) const
    {
        // Each statement opens its own connection with the environment's super credentials; a
        // failure is only logged as a warning and returned, so callers chain the results with &&.
        CentralDb db(env.super());
        const bool ok = db.execDirect(sql);
        if (!ok)
            qWarning() << db.errorText();
        return ok;
    }

public:
    explicit PrivateLists(const CentralTestEnv &e) : env(e)
    {
        // A random 64-bit number in hex makes the role and schema names unique to this object, so
        // tests sharing the server never meet each other's tables; the same suffix also goes into
        // the password.
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 16);
        name = QStringLiteral("tst_ls_") + suffix;
        password = QStringLiteral("pw") + suffix;
        // The && chain stops at the first failing statement and leaves ready false, which every
        // test checks before going on. The role's search_path is set to the private schema, so the
        // program's unqualified table names resolve to these copies.
        ready = ddl(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name, password)) &&
                ddl(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(env.get("DB"), name)) &&
                ddl(QStringLiteral("CREATE SCHEMA %1").arg(name)) &&
                ddl(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %1").arg(name)) &&
                ddl(QStringLiteral("ALTER ROLE %1 SET search_path = %1").arg(name));
        // LIKE ... INCLUDING ALL copies each shared list table's columns, defaults and constraints
        // but none of its rows, so the private tables start empty.
        for (const QString &t : VdqTongBu::ListTables())
            ready =
                ready && ddl(QStringLiteral("CREATE TABLE %1.\"%2\" (LIKE public.\"%2\" INCLUDING ALL)").arg(name, t));
        // A score column where only 列性质 should be read from.
        ready = ready && ddl(QStringLiteral("ALTER TABLE %1.\"列难度\" ADD COLUMN \"得分\" real").arg(name)) &&
                ddl(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %1").arg(name));
    }
    // Teardown runs even when setup failed part-way, and IF EXISTS lets it pass over objects never
    // made. The schema and its tables go first and CONNECT is revoked before DROP ROLE, because
    // PostgreSQL will not drop a role that still holds privileges.
    ~PrivateLists()
    {
        // client_min_messages = warning keeps the NOTICE lines that CASCADE prints for each
        // dropped table out of the test output.
        ddl(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
        ddl(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(env.get("DB"), name));
        ddl(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
    }
    // Tests put this login into CnnSql, so the sync reads the private tables instead of the shared
    // ones.
    QString connection() const { return env.connectionString(name, password); }
    // Writes one row with fixed bookkeeping values (排序 7, 用户号 Hwo, counts 1, 2 and 3, 用否 false)
    // that replacesAllFiveTables checks after the copy. Passing a null QVariant as english gives
    // the row aNullValueLeavesThatTableAsItWas needs.
    bool add(const QString &table, const QString &code, const QString &name_,
             const QVariant &english = QStringLiteral("en"), const QString &parent = QStringLiteral(""),
             double score = 0)
    {
        // The score is written only for 列性质. For the other tables %3 and %4 expand to empty
        // strings and the value list drops the score, so five placeholders still meet five values.
        const bool nature = table == QStringLiteral("列性质");
        return env.superExec(
            QStringLiteral(
                "INSERT INTO %1.\"%2\" (\"排序\", \"编号\", \"名称\", \"英文名\", \"用户号\", \"父关联\", "
                "\"父计数\", \"平计数\", \"子计数\", \"释义\", \"用否\"%3) VALUES (?, ?, ?, ?, 'Hwo', ?, 1, 2, "
                "3, '释义', false%4)")
                .arg(name, table, nature ? QStringLiteral(", \"得分\"") : QString(),
                     nature ? QStringLiteral(", ?") : QString()),
            nature ? QVariantList{7, code, name_, english, parent, score}
                   : QVariantList{7, code, name_, english, parent});
    }
    // Each list table gets codes S1 up to S<rows>, names made of the table name plus the index,
    // and score i + 0.5. It stops at the first failed insert. With rows 3, row S2 of 列性质 becomes
    // 列性质2 with score 2.5.
    bool fillAll(int rows)
    {
        for (const QString &t : VdqTongBu::ListTables())
            for (int i = 1; i <= rows; ++i)
                if (!add(t, QStringLiteral("S%1").arg(i), t + QString::number(i), QStringLiteral("en"),
                         QStringLiteral(""), i + 0.5))
                    return false;
        return true;
    }
    bool ready = false;

private:
    // Held by reference: the environment must outlive this object, because the destructor still
    // runs statements through it.
    const CentralTestEnv &env;
    QString name, password;
};

QStringList localCodes(TestSupport::LocalFixture &local, const QString &table)
{
    LocalDb db;
    // Sorting by 编号 makes the comparisons with lists such as S1, S2, S3 independent of insert
    // order.
    QSqlQuery q = db.run(QStringLiteral("select \"编号\" from \"%1\" order by \"编号\"").arg(table));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}
} // namespace

class TestListSync : public QObject {
    Q_OBJECT
    CentralTestEnv env;

private slots:
    void replacesAllFiveTables();
    void stopsAtTheFirstTableWithoutRows();
    void aNullValueLeavesThatTableAsItWas();
    void singleTableOperations();
    void noServerChangesNothing();
};

void TestListSync::replacesAllFiveTables()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY2(local.ok(), qPrintable(local.error));
    VdqLocal::LoadAllLists(MdbFile);
    // Taken after LoadAllLists, so the final comparison shows that the sync rewrites the local
    // tables without reloading the lists in memory.
    const QStringList positionsInMemory = VdqLieBiao5ID::WeiZhi.ID;
    PrivateLists server(env);
    QVERIFY(server.ready);
    QVERIFY(server.fillAll(3));
    CnnSql = server.connection();

    QVERIFY(VdqTongBu::TongBuWuLieBiao());
    for (const QString &t : VdqTongBu::ListTables())
        QCOMPARE(localCodes(local, t), (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));
    // Every column arrives with its value and type.
    LocalDb db;
    QSqlQuery q = db.run(QStringLiteral(R"(select "排序", "名称", "英文名", "用户号", "父关联", "父计数", "平计数",
"子计数", "释义", "用否", "得分" from "列性质" where "编号" = 'S2')"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 7);
    QCOMPARE(q.value(1).toString(), QStringLiteral("列性质2"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("en"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Hwo"));
    // The three counts are folded into one number, 1*100 + 2*10 + 3 = 123, so a single comparison
    // checks all three columns and their order.
    QCOMPARE(q.value(5).toInt() * 100 + q.value(6).toInt() * 10 + q.value(7).toInt(), 123);
    QCOMPARE(q.value(8).toString(), QStringLiteral("释义"));
    QCOMPARE(q.value(9).toInt(), 0);
    // 2.5 is the score fillAll gives row 2 (2 + 0.5).
    QCOMPARE(q.value(10).toDouble(), 2.5);
    // The lists in memory change only at the next start.
    QCOMPARE(VdqLieBiao5ID::WeiZhi.ID, positionsInMemory);
}

void TestListSync::stopsAtTheFirstTableWithoutRows()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QStringList stagesBefore = localCodes(local, QStringLiteral("列阶段"));
    const QStringList naturesBefore = localCodes(local, QStringLiteral("列性质"));
    // The local fixture must already hold stages; an empty table left unchanged would prove
    // nothing.
    QVERIFY(!stagesBefore.isEmpty());
    PrivateLists server(env);
    QVERIFY(server.ready);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(server.add(QStringLiteral("列位置"), QStringLiteral("P%1").arg(i), QStringLiteral("位置%1").arg(i)));
    QVERIFY(server.add(QStringLiteral("列类别"), QStringLiteral("C1"), QStringLiteral("类别")));
    CnnSql = server.connection();

    // 列阶段 has no server rows, so the sync fails. The checks below expect 列位置 to come before it in
    // the sync order, already replaced, and 列类别 and 列性质 after it, untouched.
    QVERIFY(!VdqTongBu::TongBuWuLieBiao());
    QCOMPARE(localCodes(local, QStringLiteral("列位置")).size(), 3);
    // The empty server table does not empty the local one, and the tables after it are not touched.
    QCOMPARE(localCodes(local, QStringLiteral("列阶段")), stagesBefore);
    QVERIFY(!localCodes(local, QStringLiteral("列类别")).contains(QStringLiteral("C1")));
    QCOMPARE(localCodes(local, QStringLiteral("列性质")), naturesBefore);
}

void TestListSync::aNullValueLeavesThatTableAsItWas()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QStringList stagesBefore = localCodes(local, QStringLiteral("列阶段"));
    PrivateLists server(env);
    QVERIFY(server.ready);
    QVERIFY(server.fillAll(2));
    // This row has a null 英文名. It joins 列阶段's two fillAll rows on the server, so the copy of that
    // table is expected to fail.
    QVERIFY(server.add(QStringLiteral("列阶段"), QStringLiteral("N1"), QStringLiteral("无英文名"), QVariant()));
    CnnSql = server.connection();

    QVERIFY(!VdqTongBu::TongBuWuLieBiao());
    QCOMPARE(localCodes(local, QStringLiteral("列位置")), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    QCOMPARE(localCodes(local, QStringLiteral("列阶段")), stagesBefore);
    // Copying 列阶段 on its own returns -1 and also leaves its local rows as they were.
    QCOMPARE(VdqTongBu::FuZhiYuanChengBiao(QStringLiteral("列阶段")), -1);
    QCOMPARE(localCodes(local, QStringLiteral("列阶段")), stagesBefore);
}

void TestListSync::singleTableOperations()
{
    REQUIRE_CENTRAL(env);
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    PrivateLists server(env);
    QVERIFY(server.ready);
    QVERIFY(server.fillAll(2));
    CnnSql = server.connection();

    // The table has to be emptied first, because a copy into a table that still holds the same
    // codes is refused, as the second copy below shows.
    QVERIFY(VdqTongBu::QingKongBenDiBiao(QStringLiteral("列难度")));
    QVERIFY(localCodes(local, QStringLiteral("列难度")).isEmpty());
    // The return value is the number of rows copied, here the two rows fillAll wrote, or -1 on
    // failure.
    QCOMPARE(VdqTongBu::FuZhiYuanChengBiao(QStringLiteral("列难度")), 2);
    QCOMPARE(localCodes(local, QStringLiteral("列难度")).size(), 2);
    // A second copy meets its own keys: nothing of it is stored.
    QCOMPARE(VdqTongBu::FuZhiYuanChengBiao(QStringLiteral("列难度")), -1);
    QCOMPARE(localCodes(local, QStringLiteral("列难度")).size(), 2);
    // Only the five list tables are ever named.
    QVERIFY(!VdqTongBu::QingKongBenDiBiao(QStringLiteral("用户表")));
    QCOMPARE(VdqTongBu::FuZhiYuanChengBiao(QStringLiteral("试卷库")), -1);
    QVERIFY(local.value(QStringLiteral(R"(select count(*) from "用户表")")).toInt() > 0);
}

void TestListSync::noServerChangesNothing()
{
    TestSupport::LocalFixture local;
    QVERIFY(local.ok());
    const QStringList before = localCodes(local, QStringLiteral("列位置"));
    // The test has no REQUIRE_CENTRAL because it needs no server, only a connection string the
    // sync cannot open.
    CnnSql = CentralTestEnv::dead();
    QVERIFY(!VdqTongBu::TongBuWuLieBiao());
    QCOMPARE(localCodes(local, QStringLiteral("列位置")), before);
}

QTEST_MAIN(TestListSync)
#include "tst_listsync.moc"
