-- Functions and grants of the exam room (after grants.sql, which revokes everything first).
--
-- Who may do what:
--   * Everybody (role qrx) reads the categories and the examinee list without passwords (grants.sql).
--   * An examinee proves the password handed out by the invigilator with "KsDengLu", which always returns a
--     fresh exam token; the token opens an exam session only when the password was right, and counts only from
--     the transaction after the one that issued it, so the outcome is learnt by using the token afterwards
--     (the same scheme as "YcDengLu": cancelling or rolling back an attempt teaches nothing, failures slow
--     down further attempts). Every read of the examinee's row and set, every answer, minute and hand-in goes
--     through that token and touches only that examinee's rows.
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

-- Failed examinee log-ins per category and examinee, for the growing delay.
CREATE TABLE IF NOT EXISTS "考场失败" (
    "键"       text PRIMARY KEY,
    "次数"     integer NOT NULL DEFAULT 0,
    "最后时间" timestamp(0) NOT NULL DEFAULT localtimestamp(0)
);

-- The whole number at the start of a nature code (blanks and a sign allowed), 0 when there is none.
CREATE OR REPLACE FUNCTION xelorin_ks_nature(p text)
RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(substring(coalesce(p, '') FROM '^ *([+-]?[0-9]{1,9})')::integer, 0);
$$;

-- The type group of a nature code: 1 知识, 2 判断, 3 单选, 4 多选, 5 填空, 6 解答, 0 none.
CREATE OR REPLACE FUNCTION xelorin_ks_group(p_nature integer)
RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN p_nature = 0 THEN 1 WHEN p_nature = 1 THEN 2 WHEN p_nature BETWEEN 2 AND 7 THEN 3
                WHEN p_nature BETWEEN 8 AND 13 THEN 4 WHEN p_nature = 14 THEN 5 WHEN p_nature = 15 THEN 6
                ELSE 0 END;
$$;

-- True for an authenticated organiser: the first (or, unless p_first_only, the second) privileged user number
-- at level 8 or more.
CREATE OR REPLACE FUNCTION xelorin_ks_organiser(p_user text, p_token text, p_first_only boolean)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(xelorin_caller_level(p_user, p_token) >= 8, false)
       AND (p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '首特权用户')
            OR (NOT p_first_only AND p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '次特权用户')));
$$;

-- Refuses a caller who is not an authenticated organiser (either privileged user number at level 8 or more).
CREATE OR REPLACE FUNCTION xelorin_ks_require_organiser(p_user text, p_token text)
RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT xelorin_ks_organiser(p_user, p_token, false) THEN
        RAISE EXCEPTION 'not allowed' USING ERRCODE = '42501';
    END IF;
END
$$;

-- The examinee of a live exam session: category, examinee and the password proved, still the row's password.
CREATE OR REPLACE FUNCTION xelorin_ks_session(p_token text)
RETURNS TABLE ("考类" text, "考试人" text, "密码" text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT s."考类", s."考试人", s."密码"
      FROM "考场会话" AS s
     WHERE s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
       AND s."到期时间" > localtimestamp
       AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
       AND EXISTS (SELECT 1 FROM "考生表" AS k
                    WHERE k."考类" = s."考类" AND k."考试人" = s."考试人" AND k."密码" = s."密码")
     LIMIT 1;
$$;

-- An examinee's exam is finished once handed in or once the minutes are used up; only then may the examinee
-- see the answer keys, the worked answers and the points earned, and from then on no answer is taken.
CREATE OR REPLACE FUNCTION xelorin_ks_finished(p_category text, p_examinee text)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(bool_or(k."考毕否" OR k."已用分钟" >= k."考试分钟"), false)
      FROM "考生表" AS k
     WHERE k."考类" = p_category AND k."考试人" = p_examinee;
$$;

RESET ROLE;

-- The one place where a category's condition runs: as qrx_condition, which reads 总题库 only. The condition
-- is the tail after FROM (a WHERE clause, optionally an ORDER BY clause), as the organiser wrote it.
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

SET ROLE qrx_owner;

-- ---- The examinee's side ----

-- Examinee log-in with the password handed out. Always returns a fresh token; it opens an exam session only when
-- the password is the examinee's, which the caller learns by using it in a later statement.
CREATE OR REPLACE FUNCTION "KsDengLu"(p_category text, p_examinee text, p_password text)
RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_key text := left(coalesce(p_category, ''), 200) || chr(1) || left(coalesce(p_examinee, ''), 200);
    v_failures integer;
    v_ok boolean;
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended('xelorin-exam:' || v_key, 0));
    SELECT CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 0 ELSE f."次数" END
      INTO v_failures FROM "考场失败" AS f WHERE f."键" = v_key;
    IF coalesce(v_failures, 0) > 0 THEN
        PERFORM pg_sleep(least(0.25 * power(2, least(v_failures, 8) - 1), 5));
    END IF;
    v_ok := EXISTS (SELECT 1 FROM "考生表" AS k
                     WHERE k."考类" = p_category AND k."考试人" = p_examinee AND k."密码" = coalesce(p_password, ''));
    IF v_ok THEN
        DELETE FROM "考场失败" AS f WHERE f."键" = v_key;
        DELETE FROM "考场会话" AS s WHERE s."到期时间" <= localtimestamp;
        INSERT INTO "考场会话" ("令牌哈希", "考类", "考试人", "密码", "发放时间", "到期时间", "发放事务")
        VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_category, p_examinee, coalesce(p_password, ''),
                localtimestamp(0), localtimestamp(0) + interval '12 hours', pg_current_xact_id());
    ELSE
        INSERT INTO "考场失败" AS f ("键", "次数", "最后时间") VALUES (v_key, 1, localtimestamp(0))
        ON CONFLICT ("键") DO UPDATE
            SET "次数" = CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 1 ELSE f."次数" + 1 END,
                "最后时间" = localtimestamp(0);
    END IF;
    RETURN v_token;
END
$$;

-- The examinee's row (without the password) for a live exam session; no row otherwise.
CREATE OR REPLACE FUNCTION "KsDuKaoSheng"(p_token text)
RETURNS TABLE ("考类" text, "考试人" text, "姓名" text, "部门" text, "电话" text, "设置日" timestamp,
               "考试日" timestamp, "有效日" timestamp, "考毕否" boolean, "百分分" real, "总题分" real,
               "登录次数" integer, "考试分钟" integer, "已用分钟" integer, "考类排名" integer, "知识题数" integer,
               "知识对数" integer, "判断题数" integer, "判断对数" integer, "单选题数" integer, "单选对数" integer,
               "多选题数" integer, "多选对数" integer, "填空题数" integer, "填空对数" integer, "解答题数" integer,
               "解答对数" integer, "总题数" integer, "总对数" integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT k."考类", k."考试人", k."姓名"::text, k."部门"::text, k."电话"::text, k."设置日", k."考试日", k."有效日",
           k."考毕否", k."百分分", k."总题分", k."登录次数", k."考试分钟", k."已用分钟", k."考类排名", k."知识题数",
           k."知识对数", k."判断题数", k."判断对数", k."单选题数", k."单选对数", k."多选题数", k."多选对数",
           k."填空题数", k."填空对数", k."解答题数", k."解答对数", k."总题数", k."总对数"
      FROM "考生表" AS k JOIN xelorin_ks_session(p_token) AS s
        ON k."考类" = s."考类" AND k."考试人" = s."考试人" AND k."密码" = s."密码"
     ORDER BY k."主键"
     LIMIT 1;
$$;

-- Records a log-in: name, department and telephone (at most 20 characters), the date of the first log-in and
-- the count. Result: the rows changed (0 without a live session).
CREATE OR REPLACE FUNCTION "KsJiLuDengLu"(p_token text, p_name text, p_department text, p_phone text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    UPDATE "考生表" AS k
       SET "姓名" = left(coalesce(p_name, ''), 20), "部门" = left(coalesce(p_department, ''), 20),
           "电话" = left(coalesce(p_phone, ''), 20),
           "考试日" = CASE WHEN k."登录次数" < 1 THEN localtimestamp(0) ELSE k."考试日" END,
           "登录次数" = k."登录次数" + 1
      FROM xelorin_ks_session(p_token) AS s
     WHERE k."考类" = s."考类" AND k."考试人" = s."考试人" AND k."密码" = s."密码";
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- The examinee's question set joined to the bank, in 顺序号 order, at most p_count rows. While the exam is open
-- the keys (答案, 解答) and the points earned (考试得分) stay Null: the server judges every answer itself, and an
-- examinee who could read them could try options until the points came back.
CREATE OR REPLACE FUNCTION "KsKaoTi"(p_token text, p_count integer)
RETURNS TABLE ("主键" bigint, "考类" text, "顺序号" integer, "考试人" text, "考试回答" text, "考试得分" real,
               "考试时间" timestamp, "标记人" text, "附加" text, "发表号" text, "用户号" text, "表情号" integer,
               "信誉度" smallint, "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text, "试卷号" text,
               "问题" text, "答题秒数" integer, "选A" text, "选B" text, "选C" text, "选D" text, "选E" text,
               "图片" text, "答案" text, "解答" text, "图片2" text, "虚拟金" integer, "答对数" integer,
               "答题数" integer, "得分数" real)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT t."主键", t."考类", t."顺序号", t."考试人", t."考试回答",
           CASE WHEN s.finished THEN t."考试得分" END, t."考试时间", t."标记人", t."附加",
           q."发表号"::text, q."用户号"::text, q."表情号", q."信誉度", q."位置", q."阶段", q."类别", q."性质", q."难度",
           q."试卷号"::text, q."问题", q."答题秒数", q."选A", q."选B", q."选C", q."选D", q."选E", q."图片",
           CASE WHEN s.finished THEN q."答案" END, CASE WHEN s.finished THEN q."解答" END, q."图片2", q."虚拟金",
           q."答对数", q."答题数", q."得分数"
      FROM "考题库" AS t
      JOIN (SELECT x."考类", x."考试人", xelorin_ks_finished(x."考类", x."考试人") AS finished
              FROM xelorin_ks_session(p_token) AS x) AS s
        ON t."考类" = s."考类" AND t."考试人" = s."考试人"
      LEFT JOIN "总题库" AS q ON t."发表号" = q."发表号"
     ORDER BY t."顺序号", t."主键"
     LIMIT greatest(coalesce(p_count, 0), 0);
$$;

-- One answer of the examinee to one question of the set, while the exam is open (not handed in, minutes left).
-- The server judges it against the bank (exactly, case included) and stores the answer, the points earned, the
-- time, and clears the mark. Result: one row with the time (the points stay Null: they would betray the key),
-- or no row when nothing was written.
CREATE OR REPLACE FUNCTION "KsHuiDa"(p_token text, p_key bigint, p_answer text)
RETURNS TABLE ("考试得分" real, "考试时间" timestamp)
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    UPDATE "考题库" AS t
       SET "考试回答" = coalesce(p_answer, ''), "标记人" = '',
           "考试得分" = CASE WHEN coalesce(p_answer, '') = q."答案" THEN coalesce(q."得分数", 0) ELSE 0 END,
           "考试时间" = localtimestamp(0)
      FROM xelorin_ks_session(p_token) AS s, "考题库" AS t2 LEFT JOIN "总题库" AS q ON q."发表号" = t2."发表号"
     WHERE t."主键" = p_key AND t2."主键" = t."主键" AND t."考类" = s."考类" AND t."考试人" = s."考试人"
       AND NOT xelorin_ks_finished(s."考类", s."考试人")
    RETURNING NULL::real, t."考试时间";
$$;

-- The minutes used; they only grow. True when the examinee's session is live.
CREATE OR REPLACE FUNCTION "KsCunFenZhong"(p_token text, p_minutes integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    UPDATE "考生表" AS k SET "已用分钟" = greatest(k."已用分钟", coalesce(p_minutes, 0))
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人";
    RETURN true;
END
$$;

-- Hand-in: finished, the percentage and the minutes used. The percentage is the server's own (points of the
-- questions answered right over all points of the set, a question no longer in the bank adding nothing);
-- p_percent is not trusted.
CREATE OR REPLACE FUNCTION "KsJieShu"(p_token text, p_percent real, p_minutes integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
    v_total real;
    v_earned real;
    v_percent real := 0;
BEGIN
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    SELECT coalesce(sum(coalesce(q."得分数", 0)), 0)::real,
           coalesce(sum(CASE WHEN t."考试回答" > ' ' COLLATE "C" AND t."考试回答" = q."答案"
                             THEN coalesce(q."得分数", 0) ELSE 0 END), 0)::real
      INTO v_total, v_earned
      FROM "考题库" AS t LEFT JOIN "总题库" AS q ON q."发表号" = t."发表号"
     WHERE t."考类" = v."考类" AND t."考试人" = v."考试人";
    IF v_total <> 0 THEN
        v_percent := round(((v_earned / v_total * 100)::real)::float8::numeric, 2)::real;
    END IF;
    UPDATE "考生表" AS k
       SET "考毕否" = true, "百分分" = greatest(least(v_percent, 100), 0),
           "已用分钟" = greatest(k."已用分钟", coalesce(p_minutes, 0))
     WHERE k."考类" = v."考类" AND k."考试人" = v."考试人";
    RETURN true;
END
$$;

-- Picture 1 (or 2 for slot 2) of a question of the examinee's own set: the client role cannot read the bank's
-- pictures. One row (the bytes, Null when the question has no such picture) when the question is in the set and
-- still in the bank; no row otherwise.
CREATE OR REPLACE FUNCTION "KsTuPian"(p_token text, p_question text, p_slot integer)
RETURNS TABLE ("位图" bytea)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN p_slot = 2 THEN q."位图2" ELSE q."位图" END
      FROM "总题库" AS q
     WHERE q."发表号" = p_question
       AND EXISTS (SELECT 1 FROM "考题库" AS t JOIN xelorin_ks_session(p_token) AS s
                       ON t."考类" = s."考类" AND t."考试人" = s."考试人"
                    WHERE t."发表号" = q."发表号")
     LIMIT 1;
$$;

-- ---- Scoring (shared by the examinee's hand-in and the organiser's results) ----

-- Scores one examinee's set against the bank as it stands, writes the set's rows and the examinee's counts.
-- An empty set, a question no longer in the bank or a bank nature without a value raises an error, so nothing
-- is written at all.
CREATE OR REPLACE FUNCTION xelorin_ks_score(p_examinee text, p_category text)
RETURNS TABLE ("总题数" integer, "总对数" integer, "总题分" real, "得分" real, "百分分" real,
               "知识题数" integer, "知识对数" integer, "判断题数" integer, "判断对数" integer,
               "单选题数" integer, "单选对数" integer, "多选题数" integer, "多选对数" integer,
               "填空题数" integer, "填空对数" integer, "解答题数" integer, "解答对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    r record;
    n integer := 0;
    v_right integer := 0;
    v_total real := 0;
    v_earned real := 0;
    v_percent real := 0;
    g integer;
    c integer[] := array[0, 0, 0, 0, 0, 0];
    ok integer[] := array[0, 0, 0, 0, 0, 0];
    v_correct boolean;
BEGIN
    FOR r IN SELECT t."主键" AS key, t."考试回答" AS answer, q."发表号" AS bank_id, q."性质" AS nature,
                    q."答案" AS right_answer, q."答题秒数" AS secs, q."得分数" AS points
               FROM "考题库" AS t LEFT JOIN "总题库" AS q ON q."发表号" = t."发表号"
              WHERE t."考试人" = p_examinee AND t."考类" = p_category
              ORDER BY t."顺序号", t."主键"
                FOR UPDATE OF t LOOP
        IF r.bank_id IS NULL OR r.nature IS NULL OR r.points IS NULL THEN
            RAISE EXCEPTION 'question % of the set is not in the bank', r.key;
        END IF;
        n := n + 1;
        v_total := v_total + r.points;
        g := xelorin_ks_group(xelorin_ks_nature(r.nature));
        IF g > 0 THEN
            c[g] := c[g] + 1;
        END IF;
        v_correct := r.answer IS NOT NULL AND r.right_answer IS NOT NULL AND r.answer = r.right_answer;
        IF v_correct THEN
            IF g > 0 THEN
                ok[g] := ok[g] + 1;
            END IF;
            v_right := v_right + 1;
            v_earned := v_earned + r.points;
        END IF;
        UPDATE "考题库" AS t
           SET "性质" = r.nature, "正确答案" = coalesce(r.right_answer, ''), "答题秒数" = coalesce(r.secs, 0),
               "得分数" = r.points, "考试得分" = CASE WHEN v_correct THEN r.points ELSE 0 END
         WHERE t."主键" = r.key;
    END LOOP;
    IF n = 0 THEN
        RAISE EXCEPTION 'the examinee has no question set';
    END IF;
    IF v_total <> 0 THEN
        -- The single's own value, formatted "0.00" (float4 to numeric would first cut it to six digits).
        v_percent := round(((v_earned / v_total * 100)::real)::float8::numeric, 2)::real;
    END IF;
    UPDATE "考生表" AS k
       SET "总题数" = n, "总对数" = v_right, "知识题数" = c[1], "知识对数" = ok[1], "判断题数" = c[2],
           "判断对数" = ok[2], "单选题数" = c[3], "单选对数" = ok[3], "多选题数" = c[4], "多选对数" = ok[4],
           "填空题数" = c[5], "填空对数" = ok[5], "解答题数" = c[6], "解答对数" = ok[6], "百分分" = v_percent,
           "总题分" = v_total
     WHERE k."考试人" = p_examinee AND k."考类" = p_category;
    RETURN QUERY SELECT n, v_right, v_total, v_earned, v_percent, c[1], ok[1], c[2], ok[2], c[3], ok[3], c[4], ok[4],
                        c[5], ok[5], c[6], ok[6];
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
    SELECT * INTO v FROM xelorin_ks_session(p_token);
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no exam session';
    END IF;
    -- The counts of right answers would betray the keys of an open exam.
    IF NOT xelorin_ks_finished(v."考类", v."考试人") THEN
        RAISE EXCEPTION 'the exam is still open' USING ERRCODE = '42501';
    END IF;
    RETURN QUERY SELECT * FROM xelorin_ks_score(v."考试人", v."考类");
END
$$;

-- ---- The organiser's side ----

-- The examinee table, passwords included: all rows (p_category Null) or one category's.
CREATE OR REPLACE FUNCTION "KsGlKaoSheng"(p_user text, p_token text, p_category text)
RETURNS TABLE ("主键" integer, "考类" text, "考试人" text, "密码" text, "姓名" text, "部门" text, "电话" text,
               "设置日" timestamp, "考试日" timestamp, "有效日" timestamp, "考毕否" boolean, "百分分" real,
               "总题分" real, "考试分钟" integer, "已用分钟" integer, "考类排名" integer, "总题数" integer,
               "总对数" integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    RETURN QUERY
        SELECT k."主键", k."考类", k."考试人", k."密码", k."姓名"::text, k."部门"::text, k."电话"::text, k."设置日",
               k."考试日", k."有效日", k."考毕否", k."百分分", k."总题分", k."考试分钟", k."已用分钟", k."考类排名",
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

-- Deletes an examinee's question set. True when done.
CREATE OR REPLACE FUNCTION "KsGlShanChuKaoTi"(p_user text, p_token text, p_examinee text, p_category text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    DELETE FROM "考题库" AS t WHERE t."考试人" = p_examinee AND t."考类" = p_category;
    RETURN true;
END
$$;

-- Deletes one examinee row (by its key) together with the examinee's question set.
CREATE OR REPLACE FUNCTION "KsGlShanChuKaoSheng"(p_user text, p_token text, p_key integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v record;
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    SELECT k."考类", k."考试人" INTO v FROM "考生表" AS k WHERE k."主键" = p_key;
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    DELETE FROM "考题库" AS t WHERE t."考试人" = v."考试人" AND t."考类" = v."考类";
    DELETE FROM "考生表" AS k WHERE k."主键" = p_key;
    RETURN true;
END
$$;

-- Generates an examinee's question set from the category's condition: the old set is replaced, the rows are
-- numbered cheapest first (then by nature), and the examinee's row gets the counts, the points, the time
-- allowed, a new password and 20 days of validity. Result: the number of questions; -1 when the category has no
-- usable condition. The whole generation is one transaction: a failure leaves the old set and row.
CREATE OR REPLACE FUNCTION "KsGlShengCheng"(p_user text, p_token text, p_examinee text, p_category text,
                                            p_size integer)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_condition text;
    n integer;
    v_points real := 0;
    v_secs integer := 0;
    c integer[] := array[0, 0, 0, 0, 0, 0];
    r record;
    g integer;
    v_minutes numeric;
    v_whole numeric;
    v_password text;
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    SELECT l."条件串" INTO v_condition FROM "考类表" AS l WHERE l."考类" = p_category LIMIT 1;
    IF v_condition IS NULL OR v_condition < ' ' COLLATE "C" THEN
        RETURN -1;
    END IF;
    DELETE FROM "考题库" AS t WHERE t."考试人" = p_examinee AND t."考类" = p_category;
    INSERT INTO "考题库" ("考类", "考试人", "发表号", "性质", "正确答案", "答题秒数", "得分数")
    SELECT p_category, p_examinee, coalesce(x."发表号", ''), coalesce(x."性质", ''), coalesce(x."答案", ''),
           coalesce(x."答题秒数", 0), coalesce(x."得分数", 0)
      FROM xelorin_ks_select(v_condition, p_size) AS x;

    n := 0;
    FOR r IN SELECT t."主键" AS key, t."性质" AS nature, t."答题秒数" AS secs, t."得分数" AS points
               FROM "考题库" AS t WHERE t."考试人" = p_examinee AND t."考类" = p_category
              ORDER BY t."得分数", abs(xelorin_ks_nature(t."性质")), t."主键" LOOP
        n := n + 1;
        UPDATE "考题库" AS t SET "顺序号" = n WHERE t."主键" = r.key;
        v_points := v_points + r.points;
        v_secs := v_secs + r.secs;
        g := xelorin_ks_group(xelorin_ks_nature(r.nature));
        IF g > 0 THEN
            c[g] := c[g] + 1;
        END IF;
    END LOOP;

    -- minutes: total seconds / 60, a half to the even neighbour
    v_minutes := v_secs / 60.0;
    v_whole := floor(v_minutes);
    IF v_minutes - v_whole > 0.5 OR (v_minutes - v_whole = 0.5 AND mod(v_whole, 2) = 1) THEN
        v_whole := v_whole + 1;
    END IF;
    v_password := (('x' || encode(xelorin_crypto.gen_random_bytes(4), 'hex'))::bit(32)::bigint % 1000001)::text;

    UPDATE "考生表" AS k
       SET "总题数" = n, "总对数" = 0, "知识题数" = c[1], "知识对数" = 0, "判断题数" = c[2], "判断对数" = 0,
           "单选题数" = c[3], "单选对数" = 0, "多选题数" = c[4], "多选对数" = 0, "填空题数" = c[5], "填空对数" = 0,
           "解答题数" = c[6], "解答对数" = 0, "设置日" = localtimestamp(0), "考试日" = '2010-01-01',
           "有效日" = localtimestamp(0) + interval '20 days', "密码" = v_password, "考毕否" = false, "百分分" = 0,
           "总题分" = v_points, "登录次数" = 0, "考试分钟" = v_whole::integer, "已用分钟" = 0, "考类排名" = 990000
     WHERE k."考试人" = p_examinee AND k."考类" = p_category;
    DELETE FROM "考场会话" AS s WHERE s."考类" = p_category AND s."考试人" = p_examinee;
    RETURN n;
END
$$;

-- Deletes every question set of a category and clears its examinees' results, dates and counters
-- (密码, 姓名, 部门, 电话 and 总题数 are kept). One transaction.
CREATE OR REPLACE FUNCTION "KsGlShanChuKaoLei"(p_user text, p_token text, p_category text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    DELETE FROM "考题库" AS t WHERE t."考类" = p_category;
    UPDATE "考生表" AS k
       SET "设置日" = '2010-01-01', "考试日" = '2010-01-01', "有效日" = '2010-01-01', "考毕否" = false,
           "百分分" = 0, "总题分" = 0, "登录次数" = 0, "考试分钟" = 0, "已用分钟" = 0, "考类排名" = 990000,
           "总对数" = 0, "知识题数" = 0, "知识对数" = 0, "判断题数" = 0, "判断对数" = 0, "单选题数" = 0,
           "单选对数" = 0, "多选题数" = 0, "多选对数" = 0, "填空题数" = 0, "填空对数" = 0, "解答题数" = 0,
           "解答对数" = 0
     WHERE k."考类" = p_category;
    DELETE FROM "考场会话" AS s WHERE s."考类" = p_category;
    RETURN true;
END
$$;

-- The organiser's scoring of one examinee.
CREATE OR REPLACE FUNCTION "KsGlPingFen"(p_user text, p_token text, p_examinee text, p_category text)
RETURNS TABLE ("总题数" integer, "总对数" integer, "总题分" real, "得分" real, "百分分" real,
               "知识题数" integer, "知识对数" integer, "判断题数" integer, "判断对数" integer,
               "单选题数" integer, "单选对数" integer, "多选题数" integer, "多选对数" integer,
               "填空题数" integer, "填空对数" integer, "解答题数" integer, "解答对数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    RETURN QUERY SELECT * FROM xelorin_ks_score(p_examinee, p_category);
END
$$;

-- Ranks a category: places 1 .. N by 百分分 descending, then 已用分钟 ascending. A category without examinees
-- is an error.
CREATE OR REPLACE FUNCTION "KsGlPaiMing"(p_user text, p_token text, p_category text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    UPDATE "考生表" AS k SET "考类排名" = p.place
      FROM (SELECT x."主键", row_number() OVER (ORDER BY x."百分分" DESC, x."已用分钟", x."主键") AS place
              FROM "考生表" AS x WHERE x."考类" = p_category) AS p
     WHERE k."主键" = p."主键";
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the category has no examinees';
    END IF;
    RETURN true;
END
$$;

-- The number of bank questions a condition selects (the category window's test).
CREATE OR REPLACE FUNCTION "KsGlTongJi"(p_user text, p_token text, p_condition text)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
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
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    IF array_length(p_row, 1) IS DISTINCT FROM 23 THEN
        RAISE EXCEPTION 'a category row has 23 values';
    END IF;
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
    PERFORM xelorin_ks_require_organiser(p_user, p_token);
    DELETE FROM "考类表" AS l WHERE l."考类" = p_key;
    RETURN FOUND;
END
$$;

RESET ROLE;

REVOKE ALL ON FUNCTION xelorin_ks_nature(text), xelorin_ks_group(integer), xelorin_ks_organiser(text, text, boolean),
    xelorin_ks_require_organiser(text, text), xelorin_ks_session(text), xelorin_ks_score(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION "KsDengLu"(text, text, text), "KsDuKaoSheng"(text), "KsJiLuDengLu"(text, text, text, text),
    "KsKaoTi"(text, integer), "KsTuPian"(text, text, integer), "KsHuiDa"(text, bigint, text), "KsCunFenZhong"(text, integer),
    "KsJieShu"(text, real, integer), "KsPingFen"(text), "KsGlKaoSheng"(text, text, text),
    "KsGlTianJia"(text, text, text, text), "KsGlShanChuKaoTi"(text, text, text, text),
    "KsGlShanChuKaoSheng"(text, text, integer), "KsGlShengCheng"(text, text, text, text, integer),
    "KsGlShanChuKaoLei"(text, text, text), "KsGlPingFen"(text, text, text, text), "KsGlPaiMing"(text, text, text),
    "KsGlTongJi"(text, text, text), "KsGlKaoLeiBaoCun"(text, text, text, text[]), "KsGlKaoLeiShanChu"(text, text, text)
    TO qrx;
