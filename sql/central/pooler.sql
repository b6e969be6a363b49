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
    SELECT a.rolname, a.rolpassword FROM pg_catalog.pg_authid AS a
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
