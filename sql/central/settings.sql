-- The settings every function of the server runs under (after every file that makes functions).
--
-- A session may change its own settings (SET LOCAL, PGTZ and PGDATESTYLE, which the pooler passes on), and the
-- functions are called from the client's session. What a rule compares or converts must not follow them: the clock
-- as a time without zone follows TimeZone (an exam's minutes, the end of a session, a validity, the download window),
-- a date or interval read from or written as text follows DateStyle and IntervalStyle, a number, bytes or an array
-- written as text follow extra_float_digits, bytea_output and array_nulls, a literal of a function's text
-- follows standard_conforming_strings, "= NULL" follows transform_null_equals, a name follows search_path.
-- So every function of the schemas made here that a client's login may call (the client role, directly or as one of
-- PUBLIC, and the pooler's login) gets these settings fixed for its run, the time zone being the server's own: the
-- database's setting if it has one, else the one of the server's configuration file (not the installing session's).
-- Run the installer again (upgrade=yes) after changing the server's time zone.
--
-- A function's SET clauses are applied and undone at every call, nested calls included (about half a microsecond
-- each, the search path several: an answer ran all nine five times over). The settings of a call hold for the
-- functions it calls, so the helpers that only the server's own functions may call (and the console, the
-- administrator's login, which writes every table directly anyway) fix their search path only: they run under the
-- settings of the function that called them.
--
-- Left out, because nothing of the server uses what they change: lc_monetary, lc_numeric and lc_time (to_char,
-- money), timezone_abbreviations (a zone named inside a text read as a time). A client's seed of random() (setseed,
-- SET seed) is not a setting a function could fix: the draw of the exam room reseeds (examroom.sql).
--
-- Immutable SQL functions without settings of their own are left as they are: they depend on their arguments only,
-- and the planner inlines them into the statements of the functions that call them (a SET clause would make every
-- row a function call). So are the stable set-returning SQL helpers without settings or SECURITY DEFINER (the exam
-- session's look-up): the planner inlines them too, and their statement then runs inside the caller's, under its
-- settings and rights. The client role may call none of them directly. (The server has no procedures: one with a
-- SET clause could not commit.)
DO $$
DECLARE
    f record;
    v_zone text;
BEGIN
    v_zone := coalesce(
        (SELECT substring(c FROM '^[^=]*=(.*)$')
           FROM pg_catalog.pg_db_role_setting AS s CROSS JOIN LATERAL unnest(s.setconfig) AS c
          WHERE s.setdatabase = (SELECT d.oid FROM pg_catalog.pg_database AS d WHERE d.datname = current_database())
            AND s.setrole = 0 AND lower(c) LIKE 'timezone=%'
          LIMIT 1),
        (SELECT fs.setting FROM pg_catalog.pg_file_settings AS fs
          WHERE fs.name = 'timezone' AND fs.applied AND fs.error IS NULL
          ORDER BY fs.seqno DESC LIMIT 1),
        (SELECT ps.boot_val FROM pg_catalog.pg_settings AS ps WHERE ps.name = 'TimeZone'));
    FOR f IN SELECT p.oid::regprocedure AS sig,
                    NOT EXISTS (SELECT 1 FROM unnest(p.proconfig) AS c WHERE c LIKE 'search\_path=%') AS no_path,
                    has_function_privilege('qrx', p.oid, 'EXECUTE')
                    OR has_function_privilege('qrx_pooler', p.oid, 'EXECUTE') AS entry,
                    -- a stable set-returning SQL helper without settings of its own, which the planner inlines
                    p.provolatile = 's' AND p.proretset AND NOT p.prosecdef AND p.proconfig IS NULL
                    AND p.prolang = (SELECT l.oid FROM pg_catalog.pg_language AS l WHERE l.lanname = 'sql') AS inlined
               FROM pg_catalog.pg_proc AS p
              WHERE p.pronamespace IN (SELECT n.oid FROM pg_catalog.pg_namespace AS n
                                        WHERE n.nspname IN ('public', 'xelorin_pooler'))
                AND p.prokind = 'f'
                -- not a function of an extension
                AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend AS d
                                 WHERE d.classid = 'pg_catalog.pg_proc'::regclass AND d.objid = p.oid
                                   AND d.deptype = 'e')
                AND NOT (p.provolatile = 'i' AND p.prolang = (SELECT l.oid FROM pg_catalog.pg_language AS l
                                                               WHERE l.lanname = 'sql')
                         AND p.proconfig IS NULL) LOOP
        IF NOT f.entry THEN
            IF f.no_path AND NOT f.inlined THEN
                EXECUTE format('ALTER FUNCTION %s SET search_path = pg_catalog, public, pg_temp', f.sig);
            END IF;
            CONTINUE;
        END IF;
        EXECUTE format('ALTER FUNCTION %s SET TimeZone = %L SET DateStyle = %L SET IntervalStyle = %L'
                       ' SET extra_float_digits = 1 SET bytea_output = %L SET array_nulls = on'
                       ' SET standard_conforming_strings = on SET transform_null_equals = off%s',
                       f.sig, v_zone, 'ISO, MDY', 'postgres', 'hex',
                       CASE WHEN f.no_path THEN ' SET search_path = pg_catalog, public, pg_temp' ELSE '' END);
    END LOOP;
END
$$;
