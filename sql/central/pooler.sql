-- The connection pooler's login. The pooler checks the passwords of the client role and the console itself, with
-- the server's own SCRAM verifiers, which it reads at each log-in through xelorin_pooler.lookup (so a new password
-- or salt needs nothing on the pooler's side). Only a superuser may read pg_authid: the function belongs to the
-- superuser who installs, answers for the two logins the pooler serves and nobody else, and only qrx_pooler may
-- call it. Its password is given as pooler_password (scripts/central-server makes a new one at every start).
SELECT format('CREATE ROLE %I LOGIN', 'qrx_pooler')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qrx_pooler') \gexec
-- No connection limit of its own: the pooler bounds its sessions by its pool, and a limit below the pool would
-- make the pooler refuse every log-in for a while once a burst of log-ins met it.
ALTER ROLE qrx_pooler LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT CONNECTION LIMIT -1;
\if :{?pooler_password}
ALTER ROLE qrx_pooler PASSWORD :'pooler_password';
\endif
ALTER ROLE qrx_pooler SET statement_timeout = '5s';

CREATE SCHEMA IF NOT EXISTS xelorin_pooler;
REVOKE ALL ON SCHEMA xelorin_pooler FROM PUBLIC;
GRANT USAGE ON SCHEMA xelorin_pooler TO qrx_pooler;
-- The verifiers the pooler checks the two logins' passwords with: those the installer gave, kept where only a
-- superuser reaches them. Any role may change its own password, and the client role's is public: had the pooler read
-- pg_authid, a client that set a password of his own would have locked every installation out. The server admits the
-- two logins only over the folder's socket, from the pooler (pg_hba.conf), and asks them for no password there, so a
-- password a login gives itself changes nothing.
CREATE TABLE IF NOT EXISTS xelorin_pooler.verifier (rolname name PRIMARY KEY, passwd text NOT NULL);
REVOKE ALL ON xelorin_pooler.verifier FROM PUBLIC;
INSERT INTO xelorin_pooler.verifier AS v (rolname, passwd)
SELECT a.rolname, a.rolpassword FROM pg_catalog.pg_authid AS a
 WHERE a.rolpassword IS NOT NULL
   AND ((a.rolname = 'qrx' AND :'xelorin_set_client') OR (a.rolname = 'qrx_console' AND :'xelorin_set_console')
        OR (a.rolname IN ('qrx', 'qrx_console')
            AND NOT EXISTS (SELECT 1 FROM xelorin_pooler.verifier AS o WHERE o.rolname = a.rolname)))
ON CONFLICT (rolname) DO UPDATE SET passwd = EXCLUDED.passwd;

-- The settings the two logins start their sessions with (roles.sql), as the installer left them. Any role may give
-- itself settings of its own for its later sessions (ALTER ROLE ... SET), which PostgreSQL cannot forbid: one
-- client could have made every later session of the client role read-only, or its statements' bound a
-- millisecond. So every server session the pooler opens first runs session_guard (its connect_query,
-- scripts/central-server): where a login's settings are not these, it puts these back, and the session itself, which
-- began with the others, takes the right values for now and ends after its first client's transaction, when the
-- pooler's reset runs session_check (the settings it began with would come back at the reset). The script's
-- sentinel runs the repair every 2 s as well, for a session that died before it could run it.
CREATE TABLE IF NOT EXISTS xelorin_pooler.login_settings (rolname name PRIMARY KEY, config text[]);
REVOKE ALL ON xelorin_pooler.login_settings FROM PUBLIC;
INSERT INTO xelorin_pooler.login_settings AS k (rolname, config)
SELECT r.rolname, s.setconfig FROM pg_catalog.pg_roles AS r
  LEFT JOIN pg_catalog.pg_db_role_setting AS s ON s.setrole = r.oid AND s.setdatabase = 0
 WHERE r.rolname IN ('qrx', 'qrx_console')
ON CONFLICT (rolname) DO UPDATE SET config = EXCLUDED.config;
-- The server sessions that began with such settings: each ends at the pooler's next reset.
-- (When marked: a session's guard forgets only a mark older than the session, left by an ended one of that number.)
CREATE TABLE IF NOT EXISTS xelorin_pooler.ending_sessions (pid integer PRIMARY KEY);
ALTER TABLE xelorin_pooler.ending_sessions
    ADD COLUMN IF NOT EXISTS marked timestamptz NOT NULL DEFAULT pg_catalog.clock_timestamp();
REVOKE ALL ON xelorin_pooler.ending_sessions FROM PUBLIC;

-- The repair, as the installing superuser: the installer's settings back, any other gone; the caller's session
-- takes now the values it would have begun with, and the sessions that began with them are marked to end at the
-- pooler's next reset.
CREATE OR REPLACE FUNCTION xelorin_pooler.login_settings_repair()
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
    SET plpgsql.variable_conflict = 'error' SET plpgsql.extra_errors = 'none' SET plpgsql.extra_warnings = 'none'
AS $$
DECLARE
    k record;
    c record;
    v_mine oid := (SELECT r.oid FROM pg_catalog.pg_roles AS r WHERE r.rolname = session_user);
    v_value text;
    v_lock_timeout text := current_setting('lock_timeout');
BEGIN
    -- The values this session began with that the installer did not give: each as it would be without them (the
    -- installer's, else the database's, else the configuration file's, else the server's default).
    FOR c IN SELECT split_part(e, '=', 1) AS name, l.config
               FROM pg_catalog.pg_db_role_setting AS s CROSS JOIN LATERAL unnest(s.setconfig) AS e
               LEFT JOIN xelorin_pooler.login_settings AS l ON l.rolname = session_user
              WHERE s.setrole = v_mine
                AND s.setdatabase IN (0, (SELECT d.oid FROM pg_catalog.pg_database AS d
                                           WHERE d.datname = current_database()))
                AND e <> ALL (coalesce(l.config, '{}')) LOOP
        v_value := coalesce(
            (SELECT substr(e, length(c.name) + 2) FROM unnest(c.config) AS e
              WHERE lower(split_part(e, '=', 1)) = lower(c.name) LIMIT 1),
            (SELECT substr(e, length(c.name) + 2)
               FROM pg_catalog.pg_db_role_setting AS s CROSS JOIN LATERAL unnest(s.setconfig) AS e
              WHERE s.setrole = 0 AND s.setdatabase = (SELECT d.oid FROM pg_catalog.pg_database AS d
                                                        WHERE d.datname = current_database())
                AND lower(split_part(e, '=', 1)) = lower(c.name) LIMIT 1),
            (SELECT f.setting FROM pg_catalog.pg_file_settings AS f
              WHERE lower(f.name) = lower(c.name) AND f.applied AND f.error IS NULL ORDER BY f.seqno DESC LIMIT 1),
            (SELECT p.boot_val FROM pg_catalog.pg_settings AS p WHERE lower(p.name) = lower(c.name)));
        BEGIN
            PERFORM pg_catalog.set_config(c.name, coalesce(v_value, ''), false);
        EXCEPTION WHEN OTHERS THEN
            NULL; -- a name the server does not take for a session: the session ends at the reset all the same
        END;
    END LOOP;
    -- The row may be held by another transaction (an administrator's change of the logins kept open; the logins
    -- themselves may not change a role, see roleguard): the repair does not wait for it, which would hold up every
    -- new session and the sentinel, and the settings are put back at a later repair (the sentinel's, every 2 s),
    -- while the young sessions end all the same (below).
    PERFORM pg_catalog.set_config('lock_timeout', '200ms', true);
    FOR k IN SELECT l.rolname, l.config, r.oid AS role FROM xelorin_pooler.login_settings AS l
               JOIN pg_catalog.pg_roles AS r ON r.rolname = l.rolname LOOP
        BEGIN
            DELETE FROM pg_catalog.pg_db_role_setting AS s WHERE s.setrole = k.role;
            IF k.config IS NOT NULL THEN
                INSERT INTO pg_catalog.pg_db_role_setting (setdatabase, setrole, setconfig) VALUES (0, k.role, k.config);
            END IF;
        EXCEPTION WHEN lock_not_available THEN
            NULL;
        END;
    END LOOP;
    PERFORM pg_catalog.set_config('lock_timeout', v_lock_timeout, true);
    -- Every session of the two logins that may have begun with those settings: the sentinel finds them within 2 s
    -- of their commit, so they are younger than a few seconds (a session's guard may have found the settings put
    -- back already by another, or stopped before it ran).
    INSERT INTO xelorin_pooler.ending_sessions (pid)
    SELECT a.pid FROM pg_catalog.pg_stat_activity AS a JOIN xelorin_pooler.login_settings AS l ON l.rolname = a.usename
     WHERE a.backend_start > now() - interval '5 seconds'
    ON CONFLICT (pid) DO UPDATE SET marked = EXCLUDED.marked;
    RETURN true;
END
$$;
REVOKE ALL ON FUNCTION xelorin_pooler.login_settings_repair() FROM PUBLIC;

-- What the pooler runs on the two logins' sessions: a schema of their own, since they run at every new server
-- session and every reset and must stay cheap (the functions the clients call run under fixed settings,
-- settings.sql; these read only the catalog and a table that is empty unless a login changed its settings).
CREATE SCHEMA IF NOT EXISTS xelorin_guard;
REVOKE ALL ON SCHEMA xelorin_guard FROM PUBLIC;
GRANT USAGE ON SCHEMA xelorin_guard TO qrx, qrx_console, qrx_pooler;
-- At a session's start: true when a login's settings differed from the installer's, which it has put back. (A
-- session of a process number an ended one had is not that one.)
-- It never fails: the pooler sends its connect query as one string, and an error would skip the rest of it, the
-- COMMIT too, and hand the session to a client inside a failed transaction. Should the repair fail, this session
-- serves one transaction and ends at the reset.
CREATE OR REPLACE FUNCTION xelorin_guard.session_guard()
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- A mark made since this session began stays: the repair of another session (or the sentinel's) found the
    -- settings changed while this one began, and may have put them back before this guard looks at them.
    DELETE FROM xelorin_pooler.ending_sessions AS e
     WHERE e.pid = pg_catalog.pg_backend_pid()
       AND e.marked < (SELECT a.backend_start FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) AS a);
    IF EXISTS (SELECT 1 FROM xelorin_pooler.login_settings AS l JOIN pg_catalog.pg_roles AS r ON r.rolname = l.rolname
                WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_db_role_setting AS s
                               WHERE s.setrole = r.oid
                                 AND (s.setdatabase <> 0 OR s.setconfig IS DISTINCT FROM l.config))
                   OR (l.config IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_db_role_setting AS s
                                                             WHERE s.setrole = r.oid AND s.setdatabase = 0))) THEN
        BEGIN
            RETURN xelorin_pooler.login_settings_repair();
        EXCEPTION WHEN OTHERS OR query_canceled THEN
            INSERT INTO xelorin_pooler.ending_sessions (pid) VALUES (pg_catalog.pg_backend_pid())
            ON CONFLICT (pid) DO UPDATE SET marked = EXCLUDED.marked;
            RETURN true;
        END;
    END IF;
    RETURN false;
END
$$;
-- At the pooler's reset after each transaction: ends a session marked by the repair. (The pooler ignores an error
-- of its reset, and takes a session that ends while it starts it for a failed log-in, which would make it refuse
-- every client for a while; one that ends at a reset it replaces as any other.)
-- (PL/pgSQL keeps its plan for the session; an SQL function would plan its statement at every reset.)
CREATE OR REPLACE FUNCTION xelorin_guard.session_check()
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM pg_catalog.pg_terminate_backend(e.pid) FROM xelorin_pooler.ending_sessions AS e
     WHERE e.pid = pg_catalog.pg_backend_pid();
END
$$;
REVOKE ALL ON FUNCTION xelorin_guard.session_guard(), xelorin_guard.session_check() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xelorin_guard.session_guard(), xelorin_guard.session_check() TO qrx, qrx_console, qrx_pooler;

-- Each log-in through the pooler passes here. While sessions die young (a client ending its server session at will,
-- which costs it a new log-in each time) the log-ins go one at a time at the pace of xelorin_login_pause
-- (functions.sql), so that the pooler opens sessions faster than they are ended and the calls of the clients already
-- connected do not wait behind the killers'. A log-in that waits longer than the login's statement bound or the
-- pooler's log-in timeout (5 s each) is refused, and the program tries again at its next call.
CREATE OR REPLACE FUNCTION xelorin_pooler.lookup(p_user text, OUT usename name, OUT passwd text)
RETURNS SETOF record
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    v_pause double precision;
BEGIN
    v_pause := public.xelorin_login_pause();
    IF v_pause > 0 THEN
        PERFORM pg_advisory_xact_lock(1480936810, 0);   -- held to the end of the look-up's own transaction
        PERFORM pg_sleep(v_pause);
    END IF;
    RETURN QUERY
    SELECT a.rolname, v.passwd FROM pg_catalog.pg_authid AS a JOIN xelorin_pooler.verifier AS v USING (rolname)
     WHERE a.rolname = p_user AND a.rolname IN ('qrx', 'qrx_console') AND a.rolcanlogin
       AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now());
END
$$;
REVOKE ALL ON FUNCTION xelorin_pooler.lookup(text) FROM PUBLIC;
-- How long ago the caller's own server process started (a function of the table owner's cannot see the start of a
-- session of the client role): what a new session cost before the pooler's first statement (xelorin_session_start).
CREATE OR REPLACE FUNCTION xelorin_pooler.session_age()
RETURNS interval
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT clock_timestamp() - a.backend_start FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) AS a;
$$;
REVOKE ALL ON FUNCTION xelorin_pooler.session_age() FROM PUBLIC;
GRANT USAGE ON SCHEMA xelorin_pooler TO qrx_owner;
GRANT EXECUTE ON FUNCTION xelorin_pooler.session_age() TO qrx_owner;
GRANT EXECUTE ON FUNCTION xelorin_pooler.lookup(text) TO qrx_pooler;
SELECT format('GRANT CONNECT ON DATABASE %I TO qrx_pooler', current_database()) \gexec
