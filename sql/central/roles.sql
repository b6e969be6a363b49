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

-- A runaway statement must not hold the server: the client sets its own 15-second timeout as well.
ALTER ROLE qrx SET statement_timeout = '20s';
ALTER ROLE qrx_console SET statement_timeout = '60s';
ALTER ROLE qrx_console SET idle_in_transaction_session_timeout = '60s';

-- Nobody but the owner creates objects; temporary tables are not needed by any client.
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE, CREATE ON SCHEMA public TO qrx_owner;
SELECT format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database()) \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO qrx, qrx_console', current_database()) \gexec

CREATE SCHEMA IF NOT EXISTS xelorin_crypto;
REVOKE ALL ON SCHEMA xelorin_crypto FROM PUBLIC;
GRANT USAGE ON SCHEMA xelorin_crypto TO qrx_owner;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA xelorin_crypto;
