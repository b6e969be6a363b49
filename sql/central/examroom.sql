-- Functions and grants of the examroom features (after grants.sql, which revokes everything first).
SET ROLE qrx_owner;
RESET ROLE;
