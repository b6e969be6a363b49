-- Refuses to touch a database that holds data unless the caller asked for an upgrade.
DO $$
DECLARE
    t text;
    n bigint;
BEGIN
    IF current_setting('xelorin.upgrade', true) = 'yes' THEN
        RETURN;
    END IF;
    FOREACH t IN ARRAY ARRAY['用户表', '版本表', '试卷库', '总题库', '考题库', '考生表', '考类表',
                             '列位置', '列阶段', '列类别', '列性质', '列难度'] LOOP
        IF to_regclass(format('public.%I', t)) IS NOT NULL THEN
            EXECUTE format('SELECT count(*) FROM public.%I', t) INTO n;
            IF n > 0 THEN
                RAISE EXCEPTION 'table % holds % rows: run the installer with upgrade=yes to upgrade this database', t, n;
            END IF;
        END IF;
    END LOOP;
END
$$;
