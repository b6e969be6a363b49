-- Functions and grants of the exchange features (after grants.sql, which revokes everything first).
SET ROLE qrx_owner;
RESET ROLE;
