-- Who may do what. The client role reads the shared tables and calls the functions below; it has no
-- INSERT, UPDATE or DELETE on any table and no access to 用户表, the sessions or the exam sets.
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, qrx, qrx_console;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, qrx, qrx_console;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC, qrx, qrx_console;
ALTER DEFAULT PRIVILEGES FOR ROLE qrx_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- What the server offers every role, closed to the logins here (the client's is public): the activity of other
-- sessions (statement texts, addresses, process numbers, locks held, who blocks whom), the statistics that count
-- connections, log-ins, transactions and rows written (per database, table, index, sequence and function, also
-- those of the running transaction), signals to other backends, sleeping and advisory locks, with which one
-- client could read another's secrets, tell how many are connected or how often they log in, cut it off or hold
-- it up. The server's own functions that need some of them run as their owner.
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc AS p
              WHERE p.pronamespace = 'pg_catalog'::regnamespace
                AND (p.proname IN ('pg_lock_status', 'pg_blocking_pids', 'pg_safe_snapshot_blocking_pids',
                                   'pg_terminate_backend', 'pg_cancel_backend',
                                   'pg_sleep', 'pg_sleep_for', 'pg_sleep_until')
                     OR p.proname LIKE 'pg\_stat\_%'
                     OR p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%'
                     -- How busy the server is and which transactions are open: the log's positions, the
                     -- transaction counter, snapshots and the status of any transaction, who waits for whom,
                     -- prepared transactions, replication slots, the notification queue, and the sizes of tables
                     -- (the attempts and sessions grow with every log-in).
                     OR p.proname LIKE 'pg\_current\_%' OR p.proname LIKE 'pg\_last\_%'
                     OR p.proname LIKE 'txid\_%' OR p.proname LIKE 'pg\_xact\_%' OR p.proname LIKE '%snapshot%'
                     -- the transaction counter and the log's positions again, in the control file's view of
                     -- them, the members of another's row locks, and a message written to the log (which also
                     -- says where the log stands, and writes as much as it is given)
                     OR p.proname LIKE 'pg\_control\_%'
                     OR p.proname IN ('pg_get_multixact_members', 'pg_logical_emit_message')
                     OR p.proname IN ('pg_isolation_test_session_is_blocked',
                                      'pg_prepared_xact', 'pg_get_replication_slots',
                                      'pg_notification_queue_usage', 'pg_relation_size', 'pg_total_relation_size',
                                      'pg_table_size', 'pg_indexes_size', 'pg_database_size', 'pg_tablespace_size')
                     OR (p.proname IN ('age', 'mxid_age') AND p.proargtypes[0] = 'xid'::regtype)) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END
$$;
DO $$
DECLARE
    v regclass;
BEGIN
    FOR v IN SELECT c.oid::regclass FROM pg_catalog.pg_class AS c
              WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind = 'v'
                AND (c.relname LIKE 'pg\_stat\_%' OR c.relname LIKE 'pg\_statio\_%'
                     OR c.relname IN ('pg_locks', 'pg_prepared_xacts', 'pg_replication_slots')) LOOP
        EXECUTE format('REVOKE SELECT ON %s FROM PUBLIC', v);
    END LOOP;
END
$$;
-- The same sizes as the catalog keeps them for the planner (pages, rows and visible pages of each table), and the
-- transaction counter as a vacuum leaves it there (the frozen horizons of each table and of the database): every
-- other column stays readable. The rows of the roles' settings are not read by anybody but the installer and the
-- guard: a login's own change, read back in its transaction, would tell the counter exactly.
DO $$
DECLARE
    v_columns text;
BEGIN
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_columns
      FROM pg_catalog.pg_attribute AS a
     WHERE a.attrelid = 'pg_catalog.pg_class'::regclass AND a.attnum > 0 AND NOT a.attisdropped
       AND a.attname NOT IN ('relpages', 'reltuples', 'relallvisible', 'relfrozenxid', 'relminmxid');
    REVOKE SELECT ON pg_catalog.pg_class FROM PUBLIC;
    EXECUTE format('GRANT SELECT (%s) ON pg_catalog.pg_class TO PUBLIC', v_columns);
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO v_columns
      FROM pg_catalog.pg_attribute AS a
     WHERE a.attrelid = 'pg_catalog.pg_database'::regclass AND a.attnum > 0 AND NOT a.attisdropped
       AND a.attname NOT IN ('datfrozenxid', 'datminmxid');
    REVOKE SELECT ON pg_catalog.pg_database FROM PUBLIC;
    EXECUTE format('GRANT SELECT (%s) ON pg_catalog.pg_database TO PUBLIC', v_columns);
    REVOKE SELECT ON pg_catalog.pg_db_role_setting FROM PUBLIC;
END
$$;
-- (An earlier log-in throttle slept and counted advisory locks; a server installed then gave its owner these.)
REVOKE EXECUTE ON FUNCTION pg_catalog.pg_sleep(double precision), pg_catalog.pg_try_advisory_xact_lock_shared(bigint),
    pg_catalog.pg_lock_status() FROM qrx_owner;
REVOKE SELECT ON pg_catalog.pg_locks FROM qrx_owner;
GRANT EXECUTE ON FUNCTION pg_catalog.pg_advisory_xact_lock(bigint) TO qrx_owner;
-- The server's functions tell the transaction that recorded a row (log-in attempts, sessions, hand-ins) from the
-- caller's own.
GRANT EXECUTE ON FUNCTION pg_catalog.pg_current_xact_id(), pg_catalog.pg_current_xact_id_if_assigned() TO qrx_owner;
-- The start of a server session tells which sessions of the last seconds are gone (xelorin_session_start).
GRANT EXECUTE ON FUNCTION pg_catalog.pg_stat_get_activity(integer) TO qrx_owner;
-- The bound of the uploads' staging area is its size on disk (xelorin_staging_size).
GRANT EXECUTE ON FUNCTION pg_catalog.pg_total_relation_size(regclass) TO qrx_owner;

GRANT USAGE ON SCHEMA public TO qrx, qrx_console;
GRANT SELECT ON "版本表", "试卷库", "总题库", "考类表", "列位置", "列阶段", "列类别", "列性质", "列难度" TO qrx;
-- The examinee list without the examinees' passwords and results: the results (百分分, the right answers) of an
-- exam that a client hands in inside a transaction of its own would tell the keys before the hand-in is committed;
-- an examinee reads his own through "KsDuKaoSheng", the organiser everybody's through "KsGlKaoSheng".
GRANT SELECT ("主键", "考类", "考试人", "姓名", "部门", "电话", "设置日", "考试日", "有效日", "考毕否",
              "总题分", "登录次数", "考试分钟", "已用分钟", "考类排名", "知识题数", "判断题数", "单选题数",
              "多选题数", "填空题数", "解答题数", "总题数") ON "考生表" TO qrx;

GRANT EXECUTE ON FUNCTION "ReadVb6SqlVersion"(), "YcDengLu"(text, text), "YcDengChu"(text, text),
    "ReadYcUser"(text, text), "ShangChuan_BanBen"(text, text, bytea, bytea, bytea, text), "BanBen_DengDai"(text, text)
    TO qrx;

-- The console runs what the administrator types: data statements on every table, no DDL.
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO qrx_console;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO qrx_console;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO qrx_console;
GRANT USAGE ON SCHEMA xelorin_crypto TO qrx_console;
ALTER DEFAULT PRIVILEGES FOR ROLE qrx_owner IN SCHEMA public
    GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO qrx_console;
