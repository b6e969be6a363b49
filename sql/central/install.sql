-- Installs the central database: roles, tables, functions and grants, and the settings the functions run under.
-- Run as a superuser, connected to the (already created) database, with psql:
--   psql -v ON_ERROR_STOP=1 --single-transaction -f install.sql \
--        -v client_password=... -v console_password=... -v upgrade=no [-v pooler_password=...]
-- Every statement is idempotent. On a database whose tables already hold rows the installer stops unless
-- upgrade=yes, and even then it only adds what is missing and replaces functions and grants; it never
-- drops a table or a column.
\set QUIET on
SET client_min_messages = warning;
-- A client that keeps a transaction open holds its table locks: an upgrade gives up rather than queue every other
-- statement behind its own wait.
SET lock_timeout = '10s';
SELECT set_config('xelorin.upgrade', :'upgrade', false);
\ir guard.sql
\ir roles.sql
\ir pooler.sql
-- An upgrade changes the tables (columns, indexes, storage, grants) and views that the clients read, which takes
-- each of them wholly, and a request that waits for a client's transaction holds up every call behind it. So it
-- takes them all first, waiting a second at a time: a session of the two logins whose transaction has lasted longer
-- than a second by then (no call of the program's does; a client that keeps a transaction open would stop the upgrade
-- for good) is ended. The calls that come meanwhile wait for the upgrade, a second or so, and go on.
DO $$
DECLARE
    v_tables text;
BEGIN
    SELECT string_agg(c.oid::regclass::text, ', ') INTO v_tables FROM pg_catalog.pg_class AS c
     WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm');
    IF v_tables IS NULL THEN
        RETURN;
    END IF;
    FOR i IN 1..30 LOOP
        BEGIN
            PERFORM pg_catalog.set_config('lock_timeout', '1s', true);
            EXECUTE 'LOCK TABLE ' || v_tables || ' IN ACCESS EXCLUSIVE MODE';
            PERFORM pg_catalog.set_config('lock_timeout', '10s', true);
            RETURN;
        EXCEPTION WHEN lock_not_available THEN
            PERFORM pg_catalog.pg_terminate_backend(a.pid) FROM pg_catalog.pg_stat_activity AS a
             WHERE a.usename IN ('qrx', 'qrx_console') AND a.datname = current_database()
               AND a.xact_start < now() - interval '1 second';
        END;
    END LOOP;
    RAISE EXCEPTION 'the tables stay in use: try the upgrade again later';
END
$$;
\ir tables.sql
\ir functions.sql
\ir grants.sql
\ir examroom.sql
\ir exchange.sql
\ir account.sql
\ir settings.sql
