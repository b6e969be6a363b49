-- The roles of the central database.
--   qrx_owner   owns the tables and the functions; cannot log in.
--   qrx         the client's login (the Uid of the connection strings). It may read what every user may read
--               and call the functions of the remote features; it writes no table directly and reads no
--               password. Its password is public: it lies scrambled in every installation's seed.
--   qrx_console the administrator SQL console's login; its password is the console's access code.
SELECT format('CREATE ROLE %I NOLOGIN', 'qrx_owner')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qrx_owner') \gexec
SELECT format('CREATE ROLE %I LOGIN', 'qrx')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qrx') \gexec
SELECT format('CREATE ROLE %I LOGIN', 'qrx_console')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qrx_console') \gexec

ALTER ROLE qrx_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE;
ALTER ROLE qrx LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;
ALTER ROLE qrx_console LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;

-- Passwords are set when given (an upgrade may leave them as they are).
SELECT (:'client_password' <> '') AS xelorin_set_client, (:'console_password' <> '') AS xelorin_set_console \gset
\if :xelorin_set_client
ALTER ROLE qrx PASSWORD :'client_password';
\endif
\if :xelorin_set_console
ALTER ROLE qrx_console PASSWORD :'console_password';
\endif

-- Every session of the two logins starts with its bounds and settings from here: the client sends no start-up
-- options (a pooler would refuse or drop them, or set them again around every transaction). A statement stops after
-- 15 s (the console's after 60 s), a transaction left idle after 2 s (the program never leaves one open between two
-- calls), and temporary files (sorts, hashes spilled to disk) are bounded; a category's
-- condition runs inside the caller's session, so the caller's bound holds for it as well. temp_file_limit is a
-- superuser's setting, which no session of these logins, nor any function they call, can raise; the others a
-- session may change for itself, which is why clients reach the server only through the pooler (its
-- query_timeout and idle_transaction_timeout, and a reset after every transaction; scripts/central-server).
-- Settings a login gave itself go first (ALTER ROLE ... SET; see xelorin_guard.session_guard, pooler.sql).
-- The log keeps nothing of the two logins' sessions: what they send is anybody's, and an error repeats it (its
-- statement, a value that does not convert, a message raised in a DO block), so one client could fill the disk
-- with it. Both are a superuser's settings, which no session of theirs can lift.
SELECT format('ALTER ROLE %I IN DATABASE %I RESET ALL', r.rolname, d.datname)
  FROM pg_catalog.pg_db_role_setting AS s JOIN pg_catalog.pg_roles AS r ON r.oid = s.setrole
  JOIN pg_catalog.pg_database AS d ON d.oid = s.setdatabase
 WHERE r.rolname IN ('qrx', 'qrx_console') \gexec
ALTER ROLE qrx RESET ALL;
ALTER ROLE qrx_console RESET ALL;
ALTER ROLE qrx SET log_min_messages = 'panic';
ALTER ROLE qrx SET log_min_error_statement = 'panic';
ALTER ROLE qrx_console SET log_min_messages = 'panic';
ALTER ROLE qrx_console SET log_min_error_statement = 'panic';
ALTER ROLE qrx SET statement_timeout = '15s';
ALTER ROLE qrx SET idle_in_transaction_session_timeout = '2s';
ALTER ROLE qrx SET temp_file_limit = '256MB';
ALTER ROLE qrx SET DateStyle = 'ISO, MDY';
ALTER ROLE qrx SET application_name = 'xelorin';
ALTER ROLE qrx_console SET statement_timeout = '60s';
ALTER ROLE qrx_console SET idle_in_transaction_session_timeout = '2s';
ALTER ROLE qrx_console SET temp_file_limit = '256MB';
ALTER ROLE qrx_console SET DateStyle = 'ISO, MDY';
ALTER ROLE qrx_console SET application_name = 'xelorin';

-- Connections. Anybody can log in as the client role, so it must not be able to take every connection: it may use
-- all but 15 of those the server admits besides its superusers' reserved ones; the console may use 10 of the 15,
-- other administrator logins the rest. Run the installer again (upgrade=yes) after changing max_connections.
SELECT format('ALTER ROLE qrx CONNECTION LIMIT %s',
              greatest(current_setting('max_connections')::integer
                       - current_setting('superuser_reserved_connections')::integer - 15, 1)) \gexec
ALTER ROLE qrx_console CONNECTION LIMIT 10;

-- The two logins have no business in the cluster's other databases, where nothing of this installer applies:
-- its standard databases are closed to everybody but superusers (scripts/central-server also admits the two
-- logins to this database only, in pg_hba.conf).
SELECT format('REVOKE CONNECT ON DATABASE %I FROM PUBLIC', d.datname)
  FROM pg_database AS d WHERE d.datname IN ('postgres', 'template1') AND d.datname <> current_database() \gexec

-- Nobody but the owner creates objects; temporary tables are not needed by any client.
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE, CREATE ON SCHEMA public TO qrx_owner;
SELECT format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database()) \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO qrx, qrx_console', current_database()) \gexec

CREATE SCHEMA IF NOT EXISTS xelorin_crypto;
REVOKE ALL ON SCHEMA xelorin_crypto FROM PUBLIC;
GRANT USAGE ON SCHEMA xelorin_crypto TO qrx_owner;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA xelorin_crypto;
