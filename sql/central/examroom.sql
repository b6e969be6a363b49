-- Functions and grants of the exam room (after grants.sql, which revokes everything first).
--
-- Who may do what:
--   * Everybody (role qrx) reads the categories and the examinee list without passwords (grants.sql).
--   * An examinee proves the password handed out by the invigilator in two calls, as a remote log-in does:
--     "KsDengLu" records the attempt, and "DengLuLingQu" claims it in a later transaction and only then compares
--     the password and opens an exam session (cancelling or rolling back an attempt teaches nothing, and the
--     examinee's attempts take their turns in a lane of his, one every 5 s). Every read of the examinee's row and set, every answer, minute and hand-in goes
--     through that token and touches only that examinee's rows.
--   * The server keeps the exam's time by its own clock ("计时起点"): it runs from the log-in until the seal or the
--     hand-in, and once the minutes allowed are spent no answer is taken, whatever the client reports.
--   * An answer and the hand-in of one examinee take turns on the examinee's row, so nothing changes the answers
--     after the hand-in. No examinee function locks or waits on another examinee's rows.
--   * Every function refuses a text argument longer than the client ever sends (SQLSTATE 22001) before any work.
--   * The organiser (the first or second privileged user number at level 8 or more, from the server's own rows)
--     keeps categories and examinees, generates, deletes, scores and ranks.
--   * A category's condition 条件串 is SQL written by the organiser. It runs only inside "xelorin_ks_select",
--     owned by the role qrx_condition, which can read 总题库 and nothing else.

SELECT format('CREATE ROLE %I NOLOGIN', 'qrx_condition')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qrx_condition') \gexec
ALTER ROLE qrx_condition NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT;
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM qrx_condition;
GRANT USAGE ON SCHEMA public TO qrx_condition;
GRANT SELECT ON "总题库" TO qrx_condition;
-- Large objects are the one store that every role may create in, even from a read-only query; nothing of the
-- system uses them, so nobody but a superuser creates one (the condition's role included).
REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),
    pg_catalog.lo_from_bytea(oid, bytea) FROM PUBLIC;

SET ROLE qrx_owner;

-- Exam sessions: only a hash of the token is kept, with the password the examinee proved.
CREATE TABLE IF NOT EXISTS "考场会话" (
    "令牌哈希" bytea PRIMARY KEY,
    "考类"     text NOT NULL,
    "考试人"   text NOT NULL,
    "密码"     text NOT NULL,
    "发放时间" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "到期时间" timestamp(0) NOT NULL,
    "发放事务" xid8 NOT NULL DEFAULT '0'
);
CREATE INDEX IF NOT EXISTS "考场会话_考生" ON "考场会话" ("考类", "考试人");

-- The exam's clock: while the exam runs, the moment it would have begun had it run without a break (the log-in
-- less the minutes already used); Null while it does not run (before the log-in, after a seal or the hand-in).
ALTER TABLE "考生表" ADD COLUMN IF NOT EXISTS "计时起点" timestamp;
-- The transaction that last did what can finish the exam (the hand-in, minutes reported or sealed): the keys are
-- given only once that transaction has committed, in a later one ("xelorin_ks_released").
ALTER TABLE "考生表" ADD COLUMN IF NOT EXISTS "结束事务" xid8 NOT NULL DEFAULT '0';
-- The points earned by the last scoring (the report's 考生综合得分), so that the report of a handed-in exam reads what
-- its scoring stored; Null until the row is first scored (rows scored before this column existed are scored again).
ALTER TABLE "考生表" ADD COLUMN IF NOT EXISTS "得分" real;

-- A class rewrites its rows all the time (every answer a set row, every minute and log-in the examinee's row), and
-- classes follow each other on the same server. Room is left on every page so that such a write stays on its page
-- (no index entry is added: the exam's indexed columns never change), and the dead rows of a class and the
-- statistics of the new one are taken care of while it runs, not after a fifth of the table has changed: otherwise
-- each class leaves the next bloated indexes to walk and plans made for the table as it was.
ALTER TABLE "考题库" SET (fillfactor = 70, autovacuum_vacuum_scale_factor = 0.02,
                          autovacuum_vacuum_insert_scale_factor = 0.05, autovacuum_analyze_scale_factor = 0.05);
ALTER TABLE "考生表" SET (fillfactor = 50, autovacuum_vacuum_scale_factor = 0.02,
                          autovacuum_vacuum_insert_scale_factor = 0.05, autovacuum_analyze_scale_factor = 0.05);

-- Sizes are checked with xelorin_too_long (functions.sql); the check an earlier installer made for this file goes.
DROP FUNCTION IF EXISTS xelorin_ks_fit(text, integer);

-- The minutes an examinee has used, given the time since the exam began (Null while it does not run; xelorin_ks_used
-- below counts with it). An immutable SQL function without settings (as the type group below), so that the planner
-- inlines it into a statement that reads the clock, such as the answer's, instead of making a call for each row;
-- p_elapsed appears once, so that an argument that reads the clock is inlined too.
CREATE OR REPLACE FUNCTION xelorin_ks_used_after(p_used integer, p_allowed integer, p_elapsed interval)
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    SELECT greatest(p_used, least(p_allowed, coalesce(floor(extract(epoch FROM p_elapsed) / 60)::integer, p_used)));
$$;

-- The minutes an examinee has used by the server's clock (wall-clock time, so that a transaction held open does
-- not stop it): the stored minutes, or while the exam runs the minutes since it began, up to the minutes allowed.
-- p_round_up counts a begun minute as a whole one (the seal).
-- (The helpers an examinee's every call runs are PL/pgSQL: their plans are kept for the session, where a SQL
-- function with a SET clause is planned again at each call.)
CREATE OR REPLACE FUNCTION xelorin_ks_used(p_used integer, p_allowed integer, p_start timestamp,
                                           p_round_up boolean DEFAULT false)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF p_start IS NULL THEN
        RETURN p_used;
    END IF;
    IF p_round_up THEN
        RETURN greatest(p_used, least(p_allowed,
                                      ceil(extract(epoch FROM clock_timestamp()::timestamp - p_start) / 60)::integer));
    END IF;
    RETURN xelorin_ks_used_after(p_used, p_allowed, clock_timestamp()::timestamp - p_start);
END
$$;

-- The same count in seconds, which the exam window runs its clock from: the stored minutes, or while the exam runs
-- the whole seconds since it began, up to the minutes allowed. Its whole minutes are xelorin_ks_used's count.
CREATE OR REPLACE FUNCTION xelorin_ks_used_secs(p_used integer, p_allowed integer, p_start timestamp)
RETURNS bigint
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_stored bigint := coalesce(p_used, 0)::bigint * 60;
BEGIN
    IF p_start IS NULL THEN
        RETURN v_stored;
    END IF;
    RETURN greatest(v_stored, least(coalesce(p_allowed, 0)::bigint * 60,
                                    floor(extract(epoch FROM clock_timestamp()::timestamp - p_start))::bigint));
END
$$;
REVOKE ALL ON FUNCTION xelorin_ks_used_secs(integer, integer, timestamp) FROM PUBLIC;

-- The whole number at the start of a nature code (blanks and a sign allowed), 0 when there is none. This and the
-- type group below carry no SET clause so that the planner can inline them into the set-based statements (a SET
-- clause makes every row a function call); they use only built-in functions and operators, and only the
-- functions of this file (with their fixed search_path) may call them.
CREATE OR REPLACE FUNCTION xelorin_ks_nature(p text)
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    -- The codes the system writes are read without a pattern match.
    SELECT CASE WHEN p IN ('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11', '12', '13', '14', '15')
                THEN p::integer
                ELSE coalesce(substring(coalesce(p, '') FROM '^ *([+-]?[0-9]{1,9})')::integer, 0) END;
$$;

-- The type group of a nature code: 1 知识, 2 判断, 3 单选, 4 多选, 5 填空, 6 解答, 0 none.
CREATE OR REPLACE FUNCTION xelorin_ks_group(p_nature integer)
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    -- p_nature appears once, so that the planner inlines a call over an expression.
    SELECT CASE p_nature WHEN 0 THEN 1 WHEN 1 THEN 2 WHEN 2 THEN 3 WHEN 3 THEN 3 WHEN 4 THEN 3 WHEN 5 THEN 3
                         WHEN 6 THEN 3 WHEN 7 THEN 3 WHEN 8 THEN 4 WHEN 9 THEN 4 WHEN 10 THEN 4 WHEN 11 THEN 4
                         WHEN 12 THEN 4 WHEN 13 THEN 4 WHEN 14 THEN 5 WHEN 15 THEN 6 ELSE 0 END;
$$;

-- True for an authenticated organiser: the first (or, unless p_first_only, the second) privileged user number
-- at level 8 or more. A user number and token that form no live session raise XS001 (xelorin_session_level), which
-- the client tells apart from a refusal of rights.
CREATE OR REPLACE FUNCTION xelorin_ks_organiser(p_user text, p_token text, p_first_only boolean)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer := xelorin_session_level(p_user, p_token);
BEGIN
    RETURN v_level >= 8
       AND (p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '首特权用户')
            OR (NOT p_first_only AND p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '次特权用户')));
END
$$;

-- Refuses a caller who is not an authenticated organiser (either privileged user number at level 8 or more):
-- SQLSTATE 42501, or XS001 when the caller's session has ended.
CREATE OR REPLACE FUNCTION xelorin_ks_require_organiser(p_user text, p_token text)
RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    -- (xelorin_session_level, the organiser test's first step, refuses an oversized user number or token)
    IF NOT xelorin_ks_organiser(p_user, p_token, false) THEN
        RAISE EXCEPTION 'not allowed' USING ERRCODE = '42501';
    END IF;
END
$$;

-- The examinee of a live exam session: category, examinee and the password proved, still the row's password; one
-- row at most. Every call of an examinee begins with it, so it is a stable SQL function without settings of its own,
-- which the planner inlines into the statement that uses it: the session is read by that statement itself, under
-- the settings and the rights of the calling function (every caller is a function of qrx_owner with its settings
-- fixed; the client role cannot call this), instead of through a call of its own that applies and undoes its
-- settings and collects its row apart (settings.sql leaves it so).
CREATE OR REPLACE FUNCTION xelorin_ks_session(p_token text)
RETURNS TABLE ("考类" text, "考试人" text, "密码" text)
LANGUAGE sql STABLE ROWS 1
AS $$
    SELECT s."考类", s."考试人", s."密码"
      FROM "考场会话" AS s
     WHERE s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
       AND s."到期时间" > clock_timestamp()::timestamp
       AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
       AND EXISTS (SELECT 1 FROM "考生表" AS k
                    WHERE k."考类" = s."考类" AND k."考试人" = s."考试人" AND k."密码" = s."密码")
     LIMIT 1;
$$;

-- An examinee's exam is finished once handed in or once the minutes are used up (by the server's clock); only then
-- may the examinee see the answer keys, the worked answers and the points earned, and from then on no answer is
-- taken.
CREATE OR REPLACE FUNCTION xelorin_ks_finished(p_category text, p_examinee text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    RETURN (SELECT coalesce(bool_or(k."考毕否"
                                    OR xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点") >= k."考试分钟"), false)
              FROM "考生表" AS k
             WHERE k."考类" = p_category AND k."考试人" = p_examinee);
END
$$;

-- The answer keys, the worked answers and the points earned are given only for an exam that is finished by what an
-- earlier transaction committed: a hand-in (or minutes reported) that the caller's own transaction made, and could
-- still roll back, does not open them; nor does a savepoint rolled back.
CREATE OR REPLACE FUNCTION xelorin_ks_released(p_category text, p_examinee text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    RETURN (SELECT coalesce(bool_or((k."考毕否"
                                     OR xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点") >= k."考试分钟")
                                    AND k."结束事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()), false)
              FROM "考生表" AS k
             WHERE k."考类" = p_category AND k."考试人" = p_examinee);
END
$$;

-- Starts the examinee's clock when it does not run and the exam is still open: at the log-in, and at any use of
-- the exam after a seal (a client that skips the recorded log-in does not get an exam without a clock). Touches
-- the row only when the clock was stopped.
CREATE OR REPLACE FUNCTION xelorin_ks_clock_on(p_category text, p_examinee text)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    UPDATE "考生表" AS k
       SET "计时起点" = clock_timestamp()::timestamp - make_interval(mins => greatest(k."已用分钟", 0))
     WHERE k."考类" = p_category AND k."考试人" = p_examinee AND k."计时起点" IS NULL AND NOT k."考毕否"
       AND k."已用分钟" < k."考试分钟";
END
$$;

RESET ROLE;

-- The one place where a category's condition runs: as qrx_condition, which reads 总题库 only. The condition
-- is the tail after FROM (a WHERE clause, optionally an ORDER BY clause), as the organiser wrote it.
DROP FUNCTION IF EXISTS xelorin_ks_select(text, integer, text);
CREATE OR REPLACE FUNCTION xelorin_ks_select(p_condition text, p_limit integer)
RETURNS TABLE ("发表号" text, "性质" text, "答案" text, "答题秒数" integer, "得分数" real)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET statement_timeout = '15s'
AS $$
BEGIN
    -- RETURN QUERY EXECUTE runs exactly one statement: a second one after a semicolon is refused.
    IF p_condition IS NULL THEN
        RAISE EXCEPTION 'no condition';
    END IF;
    RETURN QUERY EXECUTE
        'SELECT "发表号"::text, "性质"::text, "答案"::text, "答题秒数"::integer, "得分数"::real FROM "总题库" '
        || p_condition || E'\n LIMIT ' || CASE WHEN p_limit IS NULL THEN 'ALL' ELSE greatest(p_limit, 0)::text END;
END
$$;
ALTER FUNCTION xelorin_ks_select(text, integer) OWNER TO qrx_condition;
REVOKE ALL ON FUNCTION xelorin_ks_select(text, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xelorin_ks_select(text, integer) TO qrx_owner;

-- The same condition drawn for each of several examinees (generation), in one statement planned once: the rows
-- of each examinee in the order the condition gives them (o). The bank is read through a copy of 总题库 that
-- depends on the examinee, so the condition runs again for each of them and one that draws at random gives each
-- examinee a set of his own.
CREATE OR REPLACE FUNCTION xelorin_ks_draw(p_condition text, p_limit integer, p_examinees text[])
RETURNS TABLE (examinee text, "发表号" text, "性质" text, "答案" text, "答题秒数" integer, "得分数" real, o bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET statement_timeout = '15s'
AS $$
BEGIN
    IF p_condition IS NULL THEN
        RAISE EXCEPTION 'no condition';
    END IF;
    -- One statement, as above; the line break ends a comment that the condition may end with.
    RETURN QUERY EXECUTE
        'SELECT e.examinee, x.* FROM unnest($1) AS e(examinee) CROSS JOIN LATERAL ('
        || 'SELECT y.*, row_number() OVER () FROM ('
        || 'SELECT "发表号"::text, "性质"::text, "答案"::text, "答题秒数"::integer, "得分数"::real '
        || 'FROM (SELECT * FROM "总题库" WHERE e.examinee IS NOT NULL) AS "总题库" '
        || p_condition || E'\n LIMIT ' || CASE WHEN p_limit IS NULL THEN 'ALL' ELSE greatest(p_limit, 0)::text END
        || ') AS y) AS x'
        USING p_examinees;
END
$$;
ALTER FUNCTION xelorin_ks_draw(text, integer, text[]) OWNER TO qrx_condition;
REVOKE ALL ON FUNCTION xelorin_ks_draw(text, integer, text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xelorin_ks_draw(text, integer, text[]) TO qrx_owner;

SET ROLE qrx_owner;

-- ---- The examinee's side ----

-- Examinee log-in with the password handed out, first call: records the attempt (the guess hashed with a fresh
-- salt) and answers the attempt token, which "DengLuLingQu" (account.sql) turns into an exam token when the password
-- is the examinee's and his row is still valid. A device token that an earlier log-in of the examinee gave this
-- installation puts the attempt in the device's own lane. No token when nothing was recorded (no free place in the
-- lane, or the log-in work busy: functions.sql), with the milliseconds after which to ask again. For an examinee the
-- category does not have (the examinee list is public) nothing is recorded, and the token names nothing: its claim
-- answers "wrong".
DROP FUNCTION IF EXISTS "KsDengLu"(text, text, text);
CREATE OR REPLACE FUNCTION "KsDengLu"(p_category text, p_examinee text, p_password text, p_device text)
RETURNS TABLE ("令牌" text, "等待毫秒" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_category, 100) OR xelorin_too_long(p_examinee, 50) OR xelorin_too_long(p_password, 50)
       OR xelorin_too_long(p_device, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM "考生表" AS k WHERE k."考类" = p_category AND k."考试人" = p_examinee) THEN
        RETURN QUERY SELECT encode(xelorin_crypto.gen_random_bytes(24), 'hex'), 0;
        RETURN;
    END IF;
    -- Examinee passwords are short-lived and handed out on paper: the cheapest cost of the hash serves to keep the
    -- guess out of the table in clear.
    RETURN QUERY
    SELECT m.token, m.wait_ms
      FROM xelorin_attempt_make(xelorin_ks_attempt_lane(p_category, p_examinee, p_device), 'k', NULL, p_category,
                                p_examinee, coalesce(p_password, ''), xelorin_crypto.gen_salt('bf', 4), NULL) AS m;
END
$$;

-- The same without a device token (the examinee's own lane).
CREATE FUNCTION "KsDengLu"(p_category text, p_examinee text, p_password text)
RETURNS TABLE ("令牌" text, "等待毫秒" integer)
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT * FROM "KsDengLu"(p_category, p_examinee, p_password, NULL);
$$;

-- The examinee's row (without the password) for a live exam session; no row otherwise. 已用分钟 is the server's
-- count.
CREATE OR REPLACE FUNCTION "KsDuKaoSheng"(p_token text)
RETURNS TABLE ("考类" text, "考试人" text, "姓名" text, "部门" text, "电话" text, "设置日" timestamp,
               "考试日" timestamp, "有效日" timestamp, "考毕否" boolean, "百分分" real, "总题分" real,
               "登录次数" integer, "考试分钟" integer, "已用分钟" integer, "考类排名" integer, "知识题数" integer,
               "知识对数" integer, "判断题数" integer, "判断对数" integer, "单选题数" integer, "单选对数" integer,
               "多选题数" integer, "多选对数" integer, "填空题数" integer, "填空对数" integer, "解答题数" integer,
               "解答对数" integer, "总题数" integer, "总对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    -- The results (百分分, the right answers) are the keys' to keep: 0 until the exam is finished by an earlier
    -- transaction, as in "KsKaoTi".
    RETURN QUERY
    SELECT k."考类", k."考试人", k."姓名"::text, k."部门"::text, k."电话"::text, k."设置日", k."考试日", k."有效日",
           k."考毕否", CASE WHEN r.released THEN k."百分分" ELSE 0 END, k."总题分", k."登录次数", k."考试分钟",
           u.used, k."考类排名", k."知识题数", CASE WHEN r.released THEN k."知识对数" ELSE 0 END, k."判断题数",
           CASE WHEN r.released THEN k."判断对数" ELSE 0 END, k."单选题数",
           CASE WHEN r.released THEN k."单选对数" ELSE 0 END, k."多选题数",
           CASE WHEN r.released THEN k."多选对数" ELSE 0 END, k."填空题数",
           CASE WHEN r.released THEN k."填空对数" ELSE 0 END, k."解答题数",
           CASE WHEN r.released THEN k."解答对数" ELSE 0 END, k."总题数",
           CASE WHEN r.released THEN k."总对数" ELSE 0 END
      FROM "考生表" AS k JOIN xelorin_ks_session(p_token) AS s
        ON k."考类" = s."考类" AND k."考试人" = s."考试人" AND k."密码" = s."密码"
     CROSS JOIN LATERAL (SELECT xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点") AS used) AS u
     CROSS JOIN LATERAL (SELECT (k."考毕否" OR u.used >= k."考试分钟")
                                AND k."结束事务" IS DISTINCT FROM pg_current_xact_id_if_assigned() AS released) AS r
     ORDER BY k."主键"
     LIMIT 1;
END
$$;

-- Records a log-in: name, department and telephone (at most 20 characters), the date of the first log-in and
-- the count; the exam's clock starts. Result: the rows changed (0 without a live session).
CREATE OR REPLACE FUNCTION "KsJiLuDengLu"(p_token text, p_name text, p_department text, p_phone text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
    n integer;
BEGIN
    IF xelorin_too_long(p_token, 128) OR xelorin_too_long(p_name, 20) OR xelorin_too_long(p_department, 20)
       OR xelorin_too_long(p_phone, 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN 0;
    END IF;
    PERFORM xelorin_ks_clock_on(v."考类", v."考试人");
    UPDATE "考生表" AS k
       SET "姓名" = coalesce(p_name, ''), "部门" = coalesce(p_department, ''), "电话" = coalesce(p_phone, ''),
           "考试日" = CASE WHEN k."登录次数" < 1 THEN localtimestamp(0) ELSE k."考试日" END,
           "登录次数" = k."登录次数" + 1
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人" AND k."密码" = v."密码";
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- The examinee's question set joined to the bank, in 顺序号 order, at most p_count rows. While the exam is open
-- the keys (答案, 解答) and the points earned (考试得分) stay Null: the server judges every answer itself, and an
-- examinee who could read them could try options until the points came back. They are given once the exam is
-- finished by an earlier transaction (xelorin_ks_released). Reading the set runs the clock.
CREATE OR REPLACE FUNCTION "KsKaoTi"(p_token text, p_count integer)
RETURNS TABLE ("主键" bigint, "考类" text, "顺序号" integer, "考试人" text, "考试回答" text, "考试得分" real,
               "考试时间" timestamp, "标记人" text, "附加" text, "发表号" text, "用户号" text, "表情号" integer,
               "信誉度" smallint, "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text, "试卷号" text,
               "问题" text, "答题秒数" integer, "选A" text, "选B" text, "选C" text, "选D" text, "选E" text,
               "图片" text, "答案" text, "解答" text, "图片2" text, "虚拟金" integer, "答对数" integer,
               "答题数" integer, "得分数" real)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
    v_finished boolean;
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN;
    END IF;
    PERFORM xelorin_ks_clock_on(v."考类", v."考试人");
    v_finished := xelorin_ks_released(v."考类", v."考试人");
    -- The set is put in order first, and each question then looks up its bank row by the key: the wide bank rows are
    -- neither sorted nor hashed whole for a hundred questions.
    RETURN QUERY
    SELECT t."主键", t."考类", t."顺序号", t."考试人", t."考试回答",
           CASE WHEN v_finished THEN t."考试得分" END, t."考试时间", t."标记人", t."附加",
           q."发表号"::text, q."用户号"::text, q."表情号", q."信誉度", q."位置", q."阶段", q."类别", q."性质", q."难度",
           q."试卷号"::text, q."问题", q."答题秒数", q."选A", q."选B", q."选C", q."选D", q."选E", q."图片",
           CASE WHEN v_finished THEN q."答案" END, CASE WHEN v_finished THEN q."解答" END, q."图片2", q."虚拟金",
           q."答对数", q."答题数", q."得分数"
      FROM (SELECT x."主键", x."考类", x."顺序号", x."考试人", x."考试回答", x."考试得分", x."考试时间", x."标记人",
                   x."附加", x."发表号"
              FROM "考题库" AS x
             WHERE x."考类" = v."考类" AND x."考试人" = v."考试人"
             ORDER BY x."顺序号", x."主键"
             LIMIT greatest(coalesce(p_count, 0), 0)) AS t
      LEFT JOIN LATERAL (SELECT b."发表号", b."用户号", b."表情号", b."信誉度", b."位置", b."阶段", b."类别", b."性质",
                                b."难度", b."试卷号", b."问题", b."答题秒数", b."选A", b."选B", b."选C", b."选D", b."选E",
                                b."图片", b."答案", b."解答", b."图片2", b."虚拟金", b."答对数", b."答题数", b."得分数"
                           FROM "总题库" AS b WHERE b."发表号" = t."发表号" LIMIT 1) AS q ON true
     ORDER BY t."顺序号", t."主键";
END
$$;

-- One answer of the examinee to one question of the set, while the exam is open (not handed in, minutes left by
-- the server's clock). The server judges it against the bank (exactly, case included) and stores the answer, the
-- points earned, the time, and clears the mark. Result: one row with the time (the points stay Null: they would
-- betray the key), or no row when nothing was written. An answer that comes once the minutes allowed are used up
-- (and the exam is not handed in) raises SQLSTATE XS002, so that the window tells the examinee that his time is
-- up and hands in, instead of guessing at the reason; an answer to an exam already handed in (from this window or
-- another computer) raises XS003, so that the window says so and shows the finished exam.
CREATE OR REPLACE FUNCTION "KsHuiDa"(p_token text, p_key bigint, p_answer text)
RETURNS TABLE ("考试得分" real, "考试时间" timestamp)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
    k record;
    v_started boolean := false;
BEGIN
    IF xelorin_too_long(p_token, 128) OR xelorin_too_long(p_answer, 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    LOOP
        -- The class's most frequent call, an answer to an exam whose clock runs, is this one statement: the session,
        -- the examinee's rows read with a share lock together with the state of the exam by the server's clock, and
        -- the write of the answer. Answers take turns with the hand-in on the examinee's row (answers among
        -- themselves do not): a hand-in that committed first is seen in the row read here, one that comes later
        -- waits for this answer.
        RETURN QUERY
        WITH s AS (SELECT x."考类", x."考试人" FROM xelorin_ks_session(p_token) AS x),
        r AS (SELECT bool_and(NOT y."考毕否" AND y."计时起点" IS NOT NULL
                              AND xelorin_ks_used_after(y."已用分钟", y."考试分钟",
                                                        clock_timestamp()::timestamp - y."计时起点") < y."考试分钟") AS open
                FROM (SELECT x."考毕否", x."已用分钟", x."考试分钟", x."计时起点" FROM "考生表" AS x JOIN s
                         ON x."考类" = s."考类" AND x."考试人" = s."考试人" FOR SHARE OF x) AS y)
        UPDATE "考题库" AS t
           SET "考试回答" = coalesce(p_answer, ''), "标记人" = '',
               "考试得分" = coalesce((SELECT CASE WHEN coalesce(p_answer, '') = q."答案" THEN coalesce(q."得分数", 0)
                                                   ELSE 0 END
                                        FROM "总题库" AS q WHERE q."发表号" = t."发表号"), 0),
               "考试时间" = clock_timestamp()::timestamp(0)
          FROM s, r
         WHERE t."主键" = p_key AND t."考类" = s."考类" AND t."考试人" = s."考试人" AND r.open
        RETURNING NULL::real, t."考试时间";
        IF FOUND OR v_started THEN
            RETURN;
        END IF;
        -- Nothing written: no live session, no such question in the set, the exam finished, or its clock stopped.
        SELECT * INTO v FROM xelorin_ks_session(p_token);
        IF NOT FOUND THEN
            RETURN;
        END IF;
        SELECT bool_or(r."考毕否") AS handed_in,
               bool_or(r."考毕否" OR xelorin_ks_used(r."已用分钟", r."考试分钟", r."计时起点") >= r."考试分钟") AS finished,
               bool_or(r."计时起点" IS NULL AND NOT r."考毕否" AND r."已用分钟" < r."考试分钟") AS stopped INTO k
          FROM (SELECT x."考毕否", x."已用分钟", x."考试分钟", x."计时起点" FROM "考生表" AS x
                 WHERE x."考类" = v."考类" AND x."考试人" = v."考试人" FOR SHARE OF x) AS r;
        -- The clock starts when it does not run (after a seal, or without the recorded log-in), and the answer is
        -- tried again.
        IF k.stopped THEN
            PERFORM xelorin_ks_clock_on(v."考类", v."考试人");
            k.finished := xelorin_ks_finished(v."考类", v."考试人");
        END IF;
        IF k.finished THEN
            IF NOT k.handed_in THEN
                RAISE EXCEPTION USING ERRCODE = 'XS002', MESSAGE = '考试时间已用完，不再接受答案。';
            END IF;
            RAISE EXCEPTION USING ERRCODE = 'XS003', MESSAGE = '本次考试已经交卷，不再接受答案。';
        END IF;
        IF NOT coalesce(k.stopped, false) THEN
            RETURN;
        END IF;
        v_started := true;
    END LOOP;
END
$$;

-- The minutes used, as the client counts them; the server's own count is the floor and they only grow. Result: the
-- exam's time as the server counts it after the save (minutes used, minutes allowed, and the seconds used that the
-- window runs its clock from) and whether the exam is handed in (its clock then stands still: the window shows the
-- finished exam instead), one row when the examinee's session is live, none otherwise.
DROP FUNCTION IF EXISTS "KsCunFenZhong"(text, integer);
CREATE FUNCTION "KsCunFenZhong"(p_token text, p_minutes integer)
RETURNS TABLE ("已用分钟" integer, "考试分钟" integer, "已用秒数" bigint, "考毕否" boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN;
    END IF;
    PERFORM xelorin_ks_clock_on(v."考类", v."考试人");
    UPDATE "考生表" AS k
       SET "已用分钟" = greatest(xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点"), coalesce(p_minutes, 0)),
           "结束事务" = pg_current_xact_id()
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人" AND NOT k."考毕否";
    -- One reading of the clock gives both counts, so that they agree.
    RETURN QUERY
    SELECT (c.secs / 60)::integer, k."考试分钟", c.secs, k."考毕否"
      FROM "考生表" AS k
     CROSS JOIN LATERAL (SELECT xelorin_ks_used_secs(k."已用分钟", k."考试分钟", k."计时起点") AS secs) AS c
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人"
     ORDER BY k."主键"
     LIMIT 1;
END
$$;

-- The seal ("封卷 再考"): stores the minutes (a begun minute counts whole), stops the clock and ends the examinee's
-- exam sessions, so that the exam goes on only after a new log-in. True when the session was live.
CREATE OR REPLACE FUNCTION "KsFengJuan"(p_token text, p_minutes integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    UPDATE "考生表" AS k
       SET "已用分钟" = greatest(xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点", true),
                                 coalesce(p_minutes, 0)),
           "计时起点" = NULL, "结束事务" = pg_current_xact_id()
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人" AND NOT k."考毕否";
    DELETE FROM "考场会话" AS s WHERE s."考类" = v."考类" AND s."考试人" = v."考试人";
    RETURN true;
END
$$;

-- Hand-in: finished, scored and the minutes used, in one transaction. The percentage is the server's own scoring of
-- the set (p_percent is not trusted), so that every hand-in is scored. The scoring is not returned: like the keys it
-- is given only once the hand-in is committed, by "KsPingFen" in a later transaction (a hand-in rolled back must
-- teach nothing). True when handed in (now or before), false without a live session. The examinee's row is held
-- against answers meanwhile.
DROP FUNCTION IF EXISTS "KsJieShu"(text, real, integer);
CREATE FUNCTION "KsJieShu"(p_token text, p_percent real, p_minutes integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    PERFORM 1 FROM xelorin_ks_score(v."考试人", v."考类", true, p_minutes);
    RETURN true;
END
$$;

-- Picture 1 (or 2 for slot 2) of a question of the examinee's own set: the client role cannot read the bank's
-- pictures. One row (the bytes, Null when the question has no such picture) when the question is in the set and
-- still in the bank; no row otherwise.
CREATE OR REPLACE FUNCTION "KsTuPian"(p_token text, p_question text, p_slot integer)
RETURNS TABLE ("位图" bytea)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    IF xelorin_too_long(p_token, 128) OR xelorin_too_long(p_question, 40) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN;
    END IF;
    PERFORM xelorin_ks_clock_on(v."考类", v."考试人");
    RETURN QUERY
    SELECT CASE WHEN p_slot = 2 THEN q."位图2" ELSE q."位图" END
      FROM "总题库" AS q
     WHERE q."发表号" = p_question
       AND EXISTS (SELECT 1 FROM "考题库" AS t
                    WHERE t."考类" = v."考类" AND t."考试人" = v."考试人" AND t."发表号" = q."发表号")
     LIMIT 1;
END
$$;

-- ---- Scoring (shared by the examinee's hand-in and the organiser's results) ----

-- Scores one examinee's set against the bank as it stands, writes the set's rows and the examinee's counts, in
-- set-based statements. A question no longer in the bank scores what exists: it stays a question of the set
-- (总题数) but adds no points, is never right and belongs to no group, and its row keeps the copies made when it
-- was generated. An empty set raises an error, so nothing is written. Only rows whose values change are written:
-- as a rule none, since the answers were judged when given, and scoring a finished exam again writes nothing.
-- The examinee's row is held, so that no answer lands in the middle of the scoring (answers take turns with it as
-- with the hand-in). p_hand_in: the same write of the examinee's row finishes the
-- exam with the minutes used (p_minutes, the server's count being the floor).
DROP FUNCTION IF EXISTS xelorin_ks_score(text, text);
CREATE OR REPLACE FUNCTION xelorin_ks_score(p_examinee text, p_category text, p_hand_in boolean,
                                            p_minutes integer)
RETURNS TABLE ("总题数" integer, "总对数" integer, "总题分" real, "得分" real, "百分分" real,
               "知识题数" integer, "知识对数" integer, "判断题数" integer, "判断对数" integer,
               "单选题数" integer, "单选对数" integer, "多选题数" integer, "多选对数" integer,
               "填空题数" integer, "填空对数" integer, "解答题数" integer, "解答对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    a record;
    v_percent real := 0;
BEGIN
    -- (also once handed in: whoever writes an examinee's set rows holds his row first, so that an organiser who
    -- holds the row meets no lock of the examinee's on the set; xelorin_ks_take)
    PERFORM 1 FROM "考生表" AS k WHERE k."考试人" = p_examinee AND k."考类" = p_category FOR UPDATE OF k;
    -- The set's rows are judged once (the CTE is kept whole: referred to in every count, its expressions would be
    -- planned and computed again for each); only rows that change are looked up again to be written.
    WITH s AS MATERIALIZED (
        SELECT t."主键" AS key, t."顺序号" AS ord, q."发表号" IS NOT NULL AS in_bank,
               CASE WHEN q."发表号" IS NULL THEN t."性质" ELSE q."性质" END AS nature,
               CASE WHEN q."发表号" IS NULL THEN t."正确答案" ELSE coalesce(q."答案", '') END AS right_answer,
               CASE WHEN q."发表号" IS NULL THEN t."答题秒数" ELSE coalesce(q."答题秒数", 0) END AS secs,
               CASE WHEN q."发表号" IS NULL THEN t."得分数" ELSE q."得分数" END AS points,
               CASE WHEN q."发表号" IS NULL THEN 0 ELSE xelorin_ks_group(xelorin_ks_nature(q."性质")) END AS g,
               coalesce(t."考试回答" = q."答案", false) AS correct,
               CASE WHEN t."考试回答" = q."答案" THEN q."得分数" ELSE 0 END AS earned,
               t."性质" AS old_nature, t."正确答案" AS old_answer, t."答题秒数" AS old_secs, t."得分数" AS old_points,
               t."考试得分" AS old_earned
          FROM "考题库" AS t LEFT JOIN "总题库" AS q ON q."发表号" = t."发表号"
         WHERE t."考试人" = p_examinee AND t."考类" = p_category),
    u AS (
        UPDATE "考题库" AS t
           SET "性质" = s.nature, "正确答案" = s.right_answer, "答题秒数" = s.secs, "得分数" = s.points,
               "考试得分" = s.earned
          FROM s
         WHERE (s.old_nature, s.old_answer, s.old_secs, s.old_points, s.old_earned)
               IS DISTINCT FROM (s.nature, s.right_answer, s.secs, s.points, s.earned)
           AND t."主键" = s.key)
    SELECT count(*)::integer AS n, count(*) FILTER (WHERE s.correct)::integer AS right_answers,
           -- summed as singles in the order of the set, as the exam window adds them up
           coalesce(sum(s.points ORDER BY s.ord, s.key) FILTER (WHERE s.in_bank), 0)::real AS total,
           coalesce(sum(s.points ORDER BY s.ord, s.key) FILTER (WHERE s.correct), 0)::real AS earned,
           count(*) FILTER (WHERE s.g = 1)::integer AS c1, count(*) FILTER (WHERE s.g = 1 AND s.correct)::integer AS r1,
           count(*) FILTER (WHERE s.g = 2)::integer AS c2, count(*) FILTER (WHERE s.g = 2 AND s.correct)::integer AS r2,
           count(*) FILTER (WHERE s.g = 3)::integer AS c3, count(*) FILTER (WHERE s.g = 3 AND s.correct)::integer AS r3,
           count(*) FILTER (WHERE s.g = 4)::integer AS c4, count(*) FILTER (WHERE s.g = 4 AND s.correct)::integer AS r4,
           count(*) FILTER (WHERE s.g = 5)::integer AS c5, count(*) FILTER (WHERE s.g = 5 AND s.correct)::integer AS r5,
           count(*) FILTER (WHERE s.g = 6)::integer AS c6, count(*) FILTER (WHERE s.g = 6 AND s.correct)::integer AS r6
      INTO a
      FROM s;
    IF a.n = 0 THEN
        RAISE EXCEPTION 'the examinee has no question set';
    END IF;
    IF a.total <> 0 THEN
        -- The single's own value, formatted "0.00" (float4 to numeric would first cut it to six digits).
        v_percent := round(((a.earned / a.total * 100)::real)::float8::numeric, 2)::real;
    END IF;
    UPDATE "考生表" AS k
       SET "总题数" = a.n, "总对数" = a.right_answers, "知识题数" = a.c1, "知识对数" = a.r1, "判断题数" = a.c2,
           "判断对数" = a.r2, "单选题数" = a.c3, "单选对数" = a.r3, "多选题数" = a.c4, "多选对数" = a.r4,
           "填空题数" = a.c5, "填空对数" = a.r5, "解答题数" = a.c6, "解答对数" = a.r6, "百分分" = v_percent,
           "总题分" = a.total, "得分" = a.earned, "考毕否" = k."考毕否" OR p_hand_in,
           "计时起点" = CASE WHEN p_hand_in THEN NULL ELSE k."计时起点" END,
           "结束事务" = CASE WHEN p_hand_in THEN pg_current_xact_id() ELSE k."结束事务" END,
           "已用分钟" = CASE WHEN p_hand_in AND NOT k."考毕否"
                             THEN greatest(xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点"),
                                           coalesce(p_minutes, 0))
                             ELSE k."已用分钟" END
     WHERE k."考试人" = p_examinee AND k."考类" = p_category
       AND ((p_hand_in AND (NOT k."考毕否" OR k."计时起点" IS NOT NULL))
            OR (k."总题数", k."总对数", k."知识题数", k."知识对数", k."判断题数", k."判断对数", k."单选题数",
                k."单选对数", k."多选题数", k."多选对数", k."填空题数", k."填空对数", k."解答题数", k."解答对数",
                k."百分分", k."总题分", k."得分")
               IS DISTINCT FROM (a.n, a.right_answers, a.c1, a.r1, a.c2, a.r2, a.c3, a.r3, a.c4, a.r4, a.c5, a.r5,
                                 a.c6, a.r6, v_percent, a.total, a.earned));
    RETURN QUERY SELECT a.n, a.right_answers, a.total, a.earned, v_percent, a.c1, a.r1, a.c2, a.r2, a.c3, a.r3,
                        a.c4, a.r4, a.c5, a.r5, a.c6, a.r6;
END
$$;

-- The examinee's own scoring (hand-in and the score report).
CREATE OR REPLACE FUNCTION "KsPingFen"(p_token text)
RETURNS TABLE ("总题数" integer, "总对数" integer, "总题分" real, "得分" real, "百分分" real,
               "知识题数" integer, "知识对数" integer, "判断题数" integer, "判断对数" integer,
               "单选题数" integer, "单选对数" integer, "多选题数" integer, "多选对数" integer,
               "填空题数" integer, "填空对数" integer, "解答题数" integer, "解答对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    IF xelorin_too_long(p_token, 128) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no exam session';
    END IF;
    -- The counts of right answers would betray the keys of an open exam, or of one handed in by this transaction.
    IF NOT xelorin_ks_released(v."考类", v."考试人") THEN
        RAISE EXCEPTION 'the exam is still open' USING ERRCODE = '42501';
    END IF;
    -- A handed-in exam was scored by its hand-in (or by the organiser since): its report is what that scoring
    -- stored, read rather than computed again (the class asks for it in the second it hands in).
    RETURN QUERY
    SELECT k."总题数", k."总对数", k."总题分", k."得分", k."百分分", k."知识题数", k."知识对数", k."判断题数",
           k."判断对数", k."单选题数", k."单选对数", k."多选题数", k."多选对数", k."填空题数", k."填空对数",
           k."解答题数", k."解答对数"
      FROM "考生表" AS k
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人" AND k."考毕否" AND k."得分" IS NOT NULL
     ORDER BY k."主键"
     LIMIT 1;
    IF FOUND THEN
        RETURN;
    END IF;
    -- Time ran out without a hand-in (or the row predates the stored points): the set is scored now.
    RETURN QUERY SELECT * FROM xelorin_ks_score(v."考试人", v."考类", false, NULL);
END
$$;

-- ---- The organiser's side ----

-- An examinee's program calls once per transaction, for milliseconds; a client that keeps its transaction busy could
-- hold an examinee's rows for as long as the sentinel lets it (scripts/central-server), longer than an organiser's
-- call may wait. So an organiser's write never waits on an examinee's rows: this takes (FOR UPDATE) the 考生表 rows
-- of the category, or of one examinee, that nobody holds, waits for the held ones for half a second in all (an
-- honest call ends well within it), and answers the examinees of the rows it could not take, which the caller leaves as
-- they are and reports. Every examinee function that writes an examinee's set or sessions holds his 考生表 row
-- first, so the rows taken come with the examinee's set free; the organiser's writes run under a lock_timeout in
-- case one does not.
CREATE OR REPLACE FUNCTION xelorin_ks_take(p_category text, p_examinee text)
RETURNS text[]
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_keys integer[];
    v_key integer;
    v_until timestamptz := clock_timestamp() + interval '0.5 s';
    v_timeout text := current_setting('lock_timeout');
BEGIN
    v_keys := ARRAY(SELECT k."主键" FROM "考生表" AS k
                     WHERE k."考类" = p_category AND (p_examinee IS NULL OR k."考试人" = p_examinee)
                       FOR UPDATE OF k SKIP LOCKED);
    -- The held rows one at a time, each waited for no longer than what is left of the half second.
    FOR v_key IN SELECT k."主键" FROM "考生表" AS k
                  WHERE k."考类" = p_category AND (p_examinee IS NULL OR k."考试人" = p_examinee)
                    AND k."主键" <> ALL (v_keys)
                  ORDER BY k."主键" LOOP
        EXIT WHEN clock_timestamp() >= v_until;
        PERFORM set_config('lock_timeout',
                           greatest(1, ceil(extract(epoch FROM v_until - clock_timestamp()) * 1000))::text || 'ms',
                           true);
        BEGIN
            PERFORM 1 FROM "考生表" AS k WHERE k."主键" = v_key FOR UPDATE OF k;
            v_keys := v_keys || v_key;
        EXCEPTION WHEN lock_not_available OR deadlock_detected THEN
            EXIT;
        END;
    END LOOP;
    PERFORM set_config('lock_timeout', v_timeout, true);
    RETURN ARRAY(SELECT DISTINCT k."考试人" FROM "考生表" AS k
                  WHERE k."考类" = p_category AND (p_examinee IS NULL OR k."考试人" = p_examinee)
                    AND k."主键" <> ALL (v_keys));
END
$$;

-- The examinee table, passwords included: all rows (p_category Null) or one category's. 已用分钟 is the server's
-- count (an exam whose time ran out while its window was closed shows the minutes allowed).
CREATE OR REPLACE FUNCTION "KsGlKaoSheng"(p_user text, p_token text, p_category text)
RETURNS TABLE ("主键" integer, "考类" text, "考试人" text, "密码" text, "姓名" text, "部门" text, "电话" text,
               "设置日" timestamp, "考试日" timestamp, "有效日" timestamp, "考毕否" boolean, "百分分" real,
               "总题分" real, "考试分钟" integer, "已用分钟" integer, "考类排名" integer, "总题数" integer,
               "总对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    RETURN QUERY
        SELECT k."主键", k."考类", k."考试人", k."密码", k."姓名"::text, k."部门"::text, k."电话"::text, k."设置日",
               k."考试日", k."有效日", k."考毕否", k."百分分", k."总题分", k."考试分钟",
               xelorin_ks_used(k."已用分钟", k."考试分钟", k."计时起点"), k."考类排名",
               k."总题数", k."总对数"
          FROM "考生表" AS k
         WHERE p_category IS NULL OR k."考类" = p_category
         ORDER BY CASE WHEN p_category IS NULL THEN k."考类" END, k."考试人", k."主键";
END
$$;

-- Adds an examinee number to a category. Result 0 added, 1 already there, 2 there more than once.
CREATE OR REPLACE FUNCTION "KsGlTianJia"(p_user text, p_token text, p_category text, p_examinee text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    IF xelorin_too_long(p_category, 100) OR xelorin_too_long(p_examinee, 50) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    PERFORM pg_advisory_xact_lock(hashtextextended('xelorin-examinee:' || p_category || chr(1) || p_examinee, 0));
    SELECT count(*) INTO n FROM "考生表" AS k WHERE k."考类" = p_category AND k."考试人" = p_examinee;
    IF n = 1 THEN
        RETURN 1;
    ELSIF n > 1 THEN
        RETURN 2;
    END IF;
    INSERT INTO "考生表" ("考类", "考试人", "密码", "姓名", "部门", "电话", "设置日", "考试日", "有效日", "考毕否",
                         "百分分", "总题分", "登录次数", "考试分钟", "已用分钟", "考类排名", "总题数", "总对数")
    VALUES (p_category, p_examinee, '', '', '', '', localtimestamp(0), '2000-01-01',
            localtimestamp(0) + interval '20 days', false, 0, 0, 0, 90, 0, 990000, 100, 0);
    RETURN 0;
END
$$;

-- Deletes an examinee's question set. True when done; false when another transaction holds the examinee's row
-- (xelorin_ks_take: nothing deleted).
CREATE OR REPLACE FUNCTION "KsGlShanChuKaoTi"(p_user text, p_token text, p_examinee text, p_category text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
BEGIN
    IF xelorin_too_long(p_examinee, 50) OR xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    IF cardinality(xelorin_ks_take(p_category, coalesce(p_examinee, ''))) > 0 THEN
        RETURN false;
    END IF;
    DELETE FROM "考题库" AS t WHERE t."考试人" = p_examinee AND t."考类" = p_category;
    RETURN true;
END
$$;

-- Deletes one examinee row (by its key) together with the examinee's question set. False when there is no such row,
-- or another transaction holds the examinee's row (xelorin_ks_take: nothing deleted).
CREATE OR REPLACE FUNCTION "KsGlShanChuKaoSheng"(p_user text, p_token text, p_key integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v record;
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    SELECT k."考类", k."考试人" INTO v FROM "考生表" AS k WHERE k."主键" = p_key;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    IF cardinality(xelorin_ks_take(v."考类", v."考试人")) > 0 THEN
        RETURN false;
    END IF;
    DELETE FROM "考题库" AS t WHERE t."考试人" = v."考试人" AND t."考类" = v."考类";
    DELETE FROM "考生表" AS k WHERE k."主键" = p_key;
    RETURN true;
END
$$;

-- The time allowed for a set: its seconds / 60, a half to the even neighbour.
CREATE OR REPLACE FUNCTION xelorin_ks_minutes(p_secs bigint)
RETURNS integer
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_minutes numeric := coalesce(p_secs, 0) / 60.0;
    v_whole numeric := floor(v_minutes);
BEGIN
    IF v_minutes - v_whole > 0.5 OR (v_minutes - v_whole = 0.5 AND mod(v_whole, 2) = 1) THEN
        v_whole := v_whole + 1;
    END IF;
    RETURN v_whole::integer;
END
$$;

-- A condition may draw with random(), whose generator belongs to the server session: a client can seed it there
-- (setseed(), SET seed), and it stays seeded for the next client of that session, since the pooler's reset does not
-- touch it. The draw therefore reseeds it from the strong source before it runs and again after it (so that what
-- the next client reads of the generator tells nothing of the draw).
CREATE OR REPLACE FUNCTION xelorin_reseed()
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT setseed(('x' || encode(xelorin_crypto.gen_random_bytes(8), 'hex'))::bit(64)::bigint
                   / 9223372036854775808.0);
$$;

-- Generates question sets from a condition, in set-based statements: of one examinee (p_examinee), or of every
-- examinee of the category (p_examinee Null). Each old set is replaced; the condition runs once for each examinee
-- (a condition that draws at random gives each a set of his own); the rows are numbered cheapest first, then by
-- nature, rows equal in both keeping the order the condition gave them. Each examinee's rows get the counts, the
-- points, the time allowed, a new password and 20 days of validity, and his exam sessions end. An examinee whose row
-- another transaction holds keeps his set and row (xelorin_ks_take). Result: the examinee rows of the category that
-- were set up, the questions generated, and the examinees left as they were.
DROP FUNCTION IF EXISTS xelorin_ks_generate(text, text, text, integer);
CREATE FUNCTION xelorin_ks_generate(p_category text, p_examinee text, p_condition text, p_size integer)
RETURNS TABLE (examinees integer, questions integer, busy integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_busy text[];
BEGIN
    v_busy := xelorin_ks_take(p_category, p_examinee);
    PERFORM xelorin_reseed();
    RETURN QUERY
    WITH e AS (
        SELECT p_examinee AS examinee WHERE p_examinee IS NOT NULL AND p_examinee <> ALL (v_busy)
        UNION
        SELECT k."考试人" FROM "考生表" AS k
         WHERE p_examinee IS NULL AND k."考类" = p_category AND k."考试人" <> ALL (v_busy)),
    -- (written without a join on e, whose size the planner cannot know: one hashed look-up a row)
    old AS (
        DELETE FROM "考题库" AS t
         WHERE t."考类" = p_category AND t."考试人" <> ALL (v_busy)
           AND (t."考试人" = p_examinee
                OR (p_examinee IS NULL
                    AND t."考试人" IN (SELECT k."考试人" FROM "考生表" AS k WHERE k."考类" = p_category)))),
    -- The condition is the organiser's SQL and could close the draw's query and add rows of its own: only what it
    -- gives for the examinees asked, up to the set size each, and only questions of the bank, with the bank's own
    -- values, are kept.
    picked AS (
        SELECT x.examinee, x."发表号", x.o, row_number() OVER (PARTITION BY x.examinee ORDER BY x.o) AS rn
          FROM xelorin_ks_draw(p_condition, p_size, (SELECT array_agg(e.examinee) FROM e)) AS x
         WHERE x.examinee IN (SELECT e.examinee FROM e)),
    drawn AS (
        SELECT p.examinee, b."发表号"::text AS id, b."性质"::text AS nature, coalesce(b."答案"::text, '') AS answer,
               b."答题秒数"::integer AS secs, b."得分数"::real AS points, xelorin_ks_nature(b."性质") AS nature_no, p.o
          FROM picked AS p JOIN "总题库" AS b ON b."发表号" = p."发表号"
         WHERE p_size IS NULL OR p.rn <= greatest(p_size, 0)),
    numbered AS (
        SELECT d.*, xelorin_ks_group(d.nature_no) AS g,
               row_number() OVER (PARTITION BY d.examinee ORDER BY d.points, abs(d.nature_no), d.o) AS ord
          FROM drawn AS d),
    ins AS (
        INSERT INTO "考题库" ("考类", "考试人", "顺序号", "发表号", "性质", "正确答案", "答题秒数", "得分数")
        SELECT p_category, n.examinee, n.ord, n.id, n.nature, n.answer, n.secs, n.points FROM numbered AS n),
    counted AS (
        SELECT n.examinee, count(*)::integer AS n,
               -- summed as singles in the order of the set
               sum(n.points ORDER BY n.ord)::real AS points, sum(n.secs) AS secs,
               count(*) FILTER (WHERE n.g = 1)::integer AS c1, count(*) FILTER (WHERE n.g = 2)::integer AS c2,
               count(*) FILTER (WHERE n.g = 3)::integer AS c3, count(*) FILTER (WHERE n.g = 4)::integer AS c4,
               count(*) FILTER (WHERE n.g = 5)::integer AS c5, count(*) FILTER (WHERE n.g = 6)::integer AS c6
          FROM numbered AS n
         GROUP BY n.examinee),
    a AS (
        SELECT e.examinee, coalesce(c.n, 0) AS n, coalesce(c.points, 0) AS points,
               xelorin_ks_minutes(coalesce(c.secs, 0)) AS minutes, coalesce(c.c1, 0) AS c1, coalesce(c.c2, 0) AS c2,
               coalesce(c.c3, 0) AS c3, coalesce(c.c4, 0) AS c4, coalesce(c.c5, 0) AS c5, coalesce(c.c6, 0) AS c6,
               (('x' || encode(xelorin_crypto.gen_random_bytes(4), 'hex'))::bit(32)::bigint % 1000001)::text
                   AS password
          FROM e LEFT JOIN counted AS c ON c.examinee = e.examinee),
    upd AS (
        UPDATE "考生表" AS k
           SET "总题数" = a.n, "总对数" = 0, "知识题数" = a.c1, "知识对数" = 0, "判断题数" = a.c2, "判断对数" = 0,
               "单选题数" = a.c3, "单选对数" = 0, "多选题数" = a.c4, "多选对数" = 0, "填空题数" = a.c5,
               "填空对数" = 0, "解答题数" = a.c6, "解答对数" = 0, "设置日" = localtimestamp(0),
               "考试日" = '2010-01-01', "有效日" = localtimestamp(0) + interval '20 days', "密码" = a.password,
               "考毕否" = false, "百分分" = 0, "总题分" = a.points, "得分" = 0, "登录次数" = 0,
               "考试分钟" = a.minutes, "已用分钟" = 0, "考类排名" = 990000, "计时起点" = NULL
          FROM a
         WHERE k."考类" = p_category AND k."考试人" = a.examinee
        RETURNING k."主键"),
    -- (a session row that its examinee is deleting himself is left to him: with the new password it opens nothing)
    ended AS (
        DELETE FROM "考场会话" AS s
         WHERE s."令牌哈希" IN (SELECT x."令牌哈希" FROM "考场会话" AS x JOIN e ON x."考试人" = e.examinee
                                WHERE x."考类" = p_category FOR UPDATE OF x SKIP LOCKED))
    SELECT (SELECT count(*)::integer FROM upd), (SELECT coalesce(sum(a.n), 0)::integer FROM a), cardinality(v_busy);
    PERFORM xelorin_reseed();
END
$$;

-- The condition of a category when it can generate sets; Null when the category has none, or one that is empty or
-- begins with a character below the blank.
CREATE OR REPLACE FUNCTION xelorin_ks_condition(p_category text)
RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT l."条件串" FROM "考类表" AS l
     WHERE l."考类" = p_category AND l."条件串" >= ' ' COLLATE "C"
     LIMIT 1;
$$;

-- Generates an examinee's question set from the category's condition (see xelorin_ks_generate). Result: the number
-- of questions; -1 when the category has no usable condition; -2 when another transaction holds the examinee's row
-- (nothing changed). The whole generation is one transaction: a failure leaves the old set and row.
CREATE OR REPLACE FUNCTION "KsGlShengCheng"(p_user text, p_token text, p_examinee text, p_category text,
                                            p_size integer)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v_condition text;
    g record;
BEGIN
    IF xelorin_too_long(p_examinee, 50) OR xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    v_condition := xelorin_ks_condition(p_category);
    IF v_condition IS NULL THEN
        RETURN -1;
    END IF;
    SELECT * INTO g FROM xelorin_ks_generate(p_category, coalesce(p_examinee, ''), v_condition, p_size);
    RETURN CASE WHEN g.busy > 0 THEN -2 ELSE g.questions END;
END
$$;

-- Generates the sets of every examinee of a category ("generate all") as one transaction: a failure leaves every
-- old set and row. Result: the examinee rows of the category and the questions generated; no row when the
-- category has no usable condition. An examinee whose row another transaction holds keeps his set and counts as a
-- failed generation: one of the examinees, and one less in the total (-1 added, as the window's loop adds a failed
-- generation's result).
CREATE OR REPLACE FUNCTION "KsGlShengChengKaoLei"(p_user text, p_token text, p_category text, p_size integer)
RETURNS TABLE ("考生数" integer, "题数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v_condition text;
BEGIN
    IF xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    v_condition := xelorin_ks_condition(p_category);
    IF v_condition IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY SELECT g.examinees + g.busy, g.questions - g.busy
                   FROM xelorin_ks_generate(p_category, NULL, v_condition, p_size) AS g;
END
$$;

-- Deletes every question set of a category and clears its examinees' results, dates and counters
-- (密码, 姓名, 部门, 电话 and 总题数 are kept). One transaction. An examinee whose row another transaction holds keeps
-- his set and row (xelorin_ks_take). Result: the number of such examinees (0 when the whole category was reset).
DROP FUNCTION IF EXISTS "KsGlShanChuKaoLei"(text, text, text);
CREATE FUNCTION "KsGlShanChuKaoLei"(p_user text, p_token text, p_category text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v_busy text[];
BEGIN
    IF xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    v_busy := xelorin_ks_take(p_category, NULL);
    DELETE FROM "考题库" AS t WHERE t."考类" = p_category AND t."考试人" <> ALL (v_busy);
    UPDATE "考生表" AS k
       SET "设置日" = '2010-01-01', "考试日" = '2010-01-01', "有效日" = '2010-01-01', "考毕否" = false,
           "百分分" = 0, "总题分" = 0, "登录次数" = 0, "考试分钟" = 0, "已用分钟" = 0, "考类排名" = 990000,
           "总对数" = 0, "知识题数" = 0, "知识对数" = 0, "判断题数" = 0, "判断对数" = 0, "单选题数" = 0,
           "单选对数" = 0, "多选题数" = 0, "多选对数" = 0, "填空题数" = 0, "填空对数" = 0, "解答题数" = 0,
           "解答对数" = 0, "得分" = 0, "计时起点" = NULL
     WHERE k."考类" = p_category AND k."考试人" <> ALL (v_busy);
    -- (a session row that its examinee is deleting himself is left to him)
    DELETE FROM "考场会话" AS s
     WHERE s."令牌哈希" IN (SELECT x."令牌哈希" FROM "考场会话" AS x
                            WHERE x."考类" = p_category AND x."考试人" <> ALL (v_busy) FOR UPDATE OF x SKIP LOCKED);
    RETURN cardinality(v_busy);
END
$$;

-- The organiser's scoring of one examinee; no row for an examinee without a set. An examinee whose row another
-- transaction holds (xelorin_ks_take) is not scored: one row with 占用 true and the rest Null.
DROP FUNCTION IF EXISTS "KsGlPingFen"(text, text, text, text);
CREATE FUNCTION "KsGlPingFen"(p_user text, p_token text, p_examinee text, p_category text)
RETURNS TABLE ("总题数" integer, "总对数" integer, "总题分" real, "得分" real, "百分分" real,
               "知识题数" integer, "知识对数" integer, "判断题数" integer, "判断对数" integer,
               "单选题数" integer, "单选对数" integer, "多选题数" integer, "多选对数" integer,
               "填空题数" integer, "填空对数" integer, "解答题数" integer, "解答对数" integer, "占用" boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
BEGIN
    IF xelorin_too_long(p_examinee, 50) OR xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    -- An examinee without a set (added after the generation, or after the category's sets were deleted) cannot be
    -- scored: no row, which the caller passes over.
    IF NOT EXISTS (SELECT 1 FROM "考题库" AS t WHERE t."考试人" = p_examinee AND t."考类" = p_category) THEN
        RETURN;
    END IF;
    IF cardinality(xelorin_ks_take(p_category, coalesce(p_examinee, ''))) > 0 THEN
        "占用" := true;
        RETURN NEXT;
        RETURN;
    END IF;
    RETURN QUERY SELECT s.*, false FROM xelorin_ks_score(p_examinee, p_category, false, NULL) AS s;
END
$$;

-- Ranks a category: places 1 .. N by 百分分 descending, then the minutes used by the server's count ascending;
-- every examinee is ranked, one without a set (0 points) like one who has not handed in. A category without
-- examinees is an error. The places are computed over every row as committed; a row another transaction holds
-- keeps its place until the next ranking (xelorin_ks_take), and only places that change are written. Result: the
-- examinees so left as they were (empty when every place was written), so that the organiser is told whom the
-- ranking did not reach.
DROP FUNCTION IF EXISTS "KsGlPaiMing"(text, text, text);
CREATE FUNCTION "KsGlPaiMing"(p_user text, p_token text, p_category text)
RETURNS text[]
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v_busy text[];
BEGIN
    IF xelorin_too_long(p_category, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    IF NOT EXISTS (SELECT 1 FROM "考生表" AS x WHERE x."考类" = p_category) THEN
        RAISE EXCEPTION 'the category has no examinees';
    END IF;
    v_busy := xelorin_ks_take(p_category, NULL);
    UPDATE "考生表" AS k SET "考类排名" = p.place
      FROM (SELECT x."主键",
                   row_number() OVER (ORDER BY x."百分分" DESC,
                                               xelorin_ks_used(x."已用分钟", x."考试分钟", x."计时起点"),
                                               x."主键")::integer AS place
              FROM "考生表" AS x WHERE x."考类" = p_category) AS p
     WHERE k."主键" = p."主键" AND k."考试人" <> ALL (v_busy) AND k."考类排名" IS DISTINCT FROM p.place;
    RETURN ARRAY(SELECT b FROM unnest(v_busy) AS b ORDER BY b COLLATE "C");
END
$$;

-- The number of bank questions a condition selects (the category window's test).
CREATE OR REPLACE FUNCTION "KsGlTongJi"(p_user text, p_token text, p_condition text)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_condition, 10000) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    PERFORM xelorin_reseed();
    RETURN (SELECT count(*) FROM xelorin_ks_select(p_condition, NULL))::integer;
END
$$;

-- Writes one category row (an organiser): p_old_key Null adds a row, otherwise the row of that key is replaced.
CREATE OR REPLACE FUNCTION "KsGlKaoLeiBaoCun"(p_user text, p_token text, p_old_key text, p_row text[])
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    IF xelorin_too_long(p_old_key, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF array_length(p_row, 1) IS DISTINCT FROM 23 THEN
        RAISE EXCEPTION 'a category row has 23 values';
    END IF;
    IF xelorin_too_long(p_row[2], 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF EXISTS (SELECT 1 FROM unnest(p_row) AS x WHERE xelorin_too_long(x, 10000)) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    IF p_old_key IS NULL THEN
        INSERT INTO "考类表" ("考类") VALUES (p_row[2]);
        p_old_key := p_row[2];
    END IF;
    UPDATE "考类表" AS l
       SET "单位" = coalesce(p_row[1], ''), "考类" = p_row[2], "有效日" = coalesce(nullif(p_row[3], ''), '2010-01-01')::timestamp,
           "总题数" = coalesce(nullif(p_row[4], ''), '0')::integer, "选择串" = coalesce(p_row[5], ''),
           "条件串" = coalesce(p_row[6], ''), "排序串" = coalesce(p_row[7], ''),
           "设置日" = coalesce(nullif(p_row[8], ''), '2010-01-01')::timestamp,
           "现用否" = coalesce(nullif(p_row[9], ''), 'true')::boolean, "说明" = coalesce(p_row[10], ''),
           "知识题分" = coalesce(nullif(p_row[11], ''), '0')::real, "判断题分" = coalesce(nullif(p_row[12], ''), '0')::real,
           "单选题分" = coalesce(nullif(p_row[13], ''), '0')::real, "多选题分" = coalesce(nullif(p_row[14], ''), '0')::real,
           "多选半分" = coalesce(nullif(p_row[15], ''), '0')::real, "填空题分" = coalesce(nullif(p_row[16], ''), '0')::real,
           "解答题分" = coalesce(nullif(p_row[17], ''), '0')::real,
           "知识题数" = coalesce(nullif(p_row[18], ''), '0')::integer, "判断题数" = coalesce(nullif(p_row[19], ''), '0')::integer,
           "单选题数" = coalesce(nullif(p_row[20], ''), '0')::integer, "多选题数" = coalesce(nullif(p_row[21], ''), '0')::integer,
           "填空题数" = coalesce(nullif(p_row[22], ''), '0')::integer, "解答题数" = coalesce(nullif(p_row[23], ''), '0')::integer
     WHERE l."考类" = p_old_key;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n = 1;
END
$$;

-- Deletes one category row (an organiser); its examinees and sets stay.
CREATE OR REPLACE FUNCTION "KsGlKaoLeiShanChu"(p_user text, p_token text, p_key text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_key, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    DELETE FROM "考类表" AS l WHERE l."考类" = p_key;
    RETURN FOUND;
END
$$;

-- What the server holds of an organiser's command on examinees, for a window whose command got no answer: the
-- examinee rows of a category (or of one examinee) with their passwords, the day their sets were made and the number
-- of questions each set holds now with the first of their keys (a new set has new keys: one made again within the
-- second that 设置日 counts is told apart from the old one by them). Read once a command still running on them has ended: the organiser's writes hold
-- the examinees' rows (xelorin_ks_take) and an examinee being added his turn ("KsGlTianJia"), which this waits for in
-- a block it undoes, so a caller that keeps its transaction open holds nothing. A row that stays held (an examinee's
-- program, as the writes meet it) is waited for 2 s at most: then SQLSTATE 55P03, and the caller cannot tell yet.
DROP FUNCTION IF EXISTS "KsGlZhuangTai"(text, text, text, text);
CREATE FUNCTION "KsGlZhuangTai"(p_user text, p_token text, p_category text, p_examinee text)
RETURNS TABLE ("主键" integer, "考试人" text, "设置日" timestamp, "密码" text, "题数" integer, "首题" bigint)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
BEGIN
    IF xelorin_too_long(p_category, 100) OR xelorin_too_long(p_examinee, 50) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    BEGIN
        IF p_examinee IS NOT NULL THEN
            PERFORM pg_advisory_xact_lock(hashtextextended('xelorin-examinee:' || p_category || chr(1) || p_examinee,
                                                           0));
        END IF;
        PERFORM 1 FROM "考生表" AS k
         WHERE k."考类" = p_category AND (p_examinee IS NULL OR k."考试人" = p_examinee)
           FOR SHARE OF k;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN QUERY
        SELECT k."主键", k."考试人", k."设置日", k."密码",
               t."题数", t."首题"
          FROM "考生表" AS k
          CROSS JOIN LATERAL (SELECT count(*)::integer AS "题数", min(x."主键")::bigint AS "首题" FROM "考题库" AS x
                               WHERE x."考类" = k."考类" AND x."考试人" = k."考试人") AS t
         WHERE k."考类" = p_category AND (p_examinee IS NULL OR k."考试人" = p_examinee)
         ORDER BY k."考试人" COLLATE "C", k."主键";
END
$$;

-- What the server holds of a category row, for the category window whose save or delete got no answer: 0 when there
-- is no row of the key, 1 when its row holds the values p_row as the save writes them, 2 when it holds others (or
-- p_row is Null: the row is there). The save is run on the row in a block that is undone, and the row compared
-- before and after: the values are converted by the save itself, and nothing changes. Read once a save or delete
-- still running on the row (or an insert of the key) has ended, in that block, so a caller that keeps its
-- transaction open holds nothing. An ended session raises XS001.
CREATE OR REPLACE FUNCTION "KsGlKaoLeiChaXun"(p_user text, p_token text, p_key text, p_row text[])
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
SET lock_timeout = '2s'
AS $$
DECLARE
    v_before "考类表";
    v_after "考类表";
    v_state integer;
BEGIN
    IF xelorin_too_long(p_key, 100) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    BEGIN
        -- (an insert of the key still running is waited for here, a change or a delete of its row by the lock below)
        INSERT INTO "考类表" ("考类") VALUES (p_key) ON CONFLICT DO NOTHING;
        IF FOUND THEN
            v_state := 0;
        ELSE
            SELECT l.* INTO v_before FROM "考类表" AS l WHERE l."考类" = p_key FOR UPDATE;
            IF NOT FOUND THEN
                v_state := 0;
            ELSIF p_row IS NULL OR p_row[2] IS DISTINCT FROM p_key THEN
                v_state := 2;
            ELSE
                BEGIN
                    PERFORM "KsGlKaoLeiBaoCun"(p_user, p_token, p_key, p_row);
                    SELECT l.* INTO v_after FROM "考类表" AS l WHERE l."考类" = p_key;
                    v_state := CASE WHEN v_after IS NOT DISTINCT FROM v_before THEN 1 ELSE 2 END;
                EXCEPTION WHEN data_exception THEN
                    v_state := 2; -- values no save can write
                END;
            END IF;
        END IF;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN v_state;
END
$$;

-- Warms a new server session before the pooler gives it to a client (its connect_query): the examinee's calls are
-- compiled, the tables and indexes they use opened and the scoring planned once, so that the first calls a session
-- serves do not each pay for it. The pool's sessions are opened at its start and after a restart, and the class
-- hands in within one second on all of them at once. Every call names nothing (token, examinee and category are
-- Null), so no row matches: nothing is locked or written, and nothing is told.
CREATE OR REPLACE FUNCTION xelorin_warm()
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM * FROM "KsDuKaoSheng"(NULL);
    PERFORM "KsJiLuDengLu"(NULL, NULL, NULL, NULL);
    PERFORM * FROM "KsKaoTi"(NULL, 0);
    PERFORM * FROM "KsHuiDa"(NULL, NULL, NULL);
    PERFORM "KsCunFenZhong"(NULL, NULL);
    PERFORM "KsJieShu"(NULL, NULL, NULL);
    PERFORM xelorin_ks_clock_on(NULL, NULL);
    PERFORM xelorin_ks_finished(NULL, NULL);
    PERFORM xelorin_ks_released(NULL, NULL);
    BEGIN
        PERFORM * FROM "KsPingFen"(NULL);                            -- no exam session
    EXCEPTION WHEN raise_exception THEN
        NULL;
    END;
    BEGIN
        PERFORM * FROM xelorin_ks_score(NULL, NULL, false, NULL);    -- no question set
    EXCEPTION WHEN raise_exception THEN
        NULL;
    END;
END
$$;

RESET ROLE;

REVOKE ALL ON FUNCTION xelorin_ks_nature(text), xelorin_ks_group(integer), xelorin_ks_organiser(text, text, boolean),
    xelorin_ks_require_organiser(text, text), xelorin_ks_session(text),
    xelorin_ks_score(text, text, boolean, integer),
    xelorin_ks_used(integer, integer, timestamp, boolean), xelorin_ks_used_after(integer, integer, interval),
    xelorin_ks_finished(text, text), xelorin_ks_released(text, text), xelorin_ks_clock_on(text, text),
    xelorin_ks_generate(text, text, text, integer), xelorin_ks_minutes(bigint), xelorin_reseed(),
    xelorin_ks_take(text, text),
    xelorin_ks_condition(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "KsDengLu"(text, text, text), "KsDuKaoSheng"(text), "KsJiLuDengLu"(text, text, text, text),
    "KsKaoTi"(text, integer), "KsTuPian"(text, text, integer), "KsHuiDa"(text, bigint, text), "KsCunFenZhong"(text, integer),
    "KsFengJuan"(text, integer), "KsJieShu"(text, real, integer), "KsPingFen"(text), "KsGlKaoSheng"(text, text, text),
    "KsGlTianJia"(text, text, text, text), "KsGlShanChuKaoTi"(text, text, text, text),
    "KsGlShanChuKaoSheng"(text, text, integer), "KsGlShengCheng"(text, text, text, text, integer),
    "KsGlShengChengKaoLei"(text, text, text, integer),
    "KsGlShanChuKaoLei"(text, text, text), "KsGlPingFen"(text, text, text, text), "KsGlPaiMing"(text, text, text),
    "KsGlTongJi"(text, text, text), "KsGlKaoLeiBaoCun"(text, text, text, text[]), "KsGlKaoLeiShanChu"(text, text, text),
    "KsGlZhuangTai"(text, text, text, text), "KsGlKaoLeiChaXun"(text, text, text, text[]), xelorin_warm()
    TO qrx;
-- The pooler runs the warm-up on every server session it opens, the console's and its own lookup login's among them.
GRANT EXECUTE ON FUNCTION xelorin_warm() TO qrx_console, qrx_pooler;
