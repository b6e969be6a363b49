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
\ir tables.sql
\ir functions.sql
\ir grants.sql
\ir examroom.sql
\ir exchange.sql
\ir account.sql
\ir settings.sql
