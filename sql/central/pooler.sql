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
CREATE OR REPLACE FUNCTION xelorin_pooler.lookup(p_user text, OUT usename name, OUT passwd text)
RETURNS SETOF record
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.rolname, a.rolpassword FROM pg_catalog.pg_authid AS a
     WHERE a.rolname = p_user AND a.rolname IN ('qrx', 'qrx_console') AND a.rolcanlogin
       AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now());
$$;
REVOKE ALL ON FUNCTION xelorin_pooler.lookup(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xelorin_pooler.lookup(text) TO qrx_pooler;
SELECT format('GRANT CONNECT ON DATABASE %I TO qrx_pooler', current_database()) \gexec
