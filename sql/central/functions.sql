-- The functions of the central database. Every function that reads private rows or writes is SECURITY
-- DEFINER with a fixed search_path; it authenticates the caller (user number and the session token issued by
-- "YcDengLu") and takes level and privileges from the server's own rows, never from its arguments.
SET ROLE qrx_owner;

INSERT INTO "服务器设置" ("名称", "值") VALUES ('首特权用户', 'Hwo'), ('次特权用户', 'Ulf')
    ON CONFLICT ("名称") DO NOTHING;

-- The account columns that may leave the server: everything but 密码.
CREATE OR REPLACE VIEW "用户帐户" AS
SELECT "用户号", "信誉度", "位关联", "过期日期", "身份", "远程否", "权限级", "权力8", "资金数", "虚拟金", "积分数",
       "下载数", "上传数", "垃圾数", "审核数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数",
       "解答题数", "总题数", "姓名", "性别", "年份", "身份证", "行业", "职务", "邮件", "QQ号", "电话", "手机",
       "邮编", "地址", "开户行", "账号", "说明", "加入日期", "修改日期", "登录日期"
  FROM "用户表";

-- True when a text argument is longer than p_max characters. The bytes are looked at first, so that a huge value
-- costs nothing. Every function the client role calls checks its text and byte arguments this way before any other
-- work and refuses an oversized one with SQLSTATE 22001.
CREATE OR REPLACE FUNCTION xelorin_too_long(p_value text, p_max integer)
RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT pg_catalog.octet_length(p_value) > 4 * p_max OR pg_catalog.length(p_value) > p_max;
$$;

-- Newest program version, newest base-database version and the server's clock; also the connection test.
CREATE OR REPLACE FUNCTION "ReadVb6SqlVersion"()
RETURNS TABLE ("verVb6" real, "verSql" real, "SqlNow" timestamp(0))
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(v."程序版号", 0)::real, coalesce(v."新版号", 0)::real, localtimestamp(0)
      FROM (SELECT 1) AS one
      LEFT JOIN "版本表" AS v ON v."软件ID" = 'QrxTiKu100';
$$;

-- The newer sessions of an account's password that count in this transaction; a session with five of them has
-- been replaced (at most five sessions per account).
CREATE OR REPLACE FUNCTION xelorin_newer_sessions(p_user text, p_generation integer, p_issued xid8)
RETURNS bigint
LANGUAGE sql STABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT count(*) FROM "登录会话" AS k
     WHERE k."用户号" = p_user AND k."会话代" = p_generation AND k."发放事务" > p_issued
       AND k."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned() AND k."到期时间" > localtimestamp;
$$;

-- The level of an authenticated caller, or Null when the user number and token do not form a live session.
-- What a log-in or a password change does to the sessions counts only from the transaction after its own: a
-- session opened by this transaction does not count yet, nor does a password change of this transaction end the
-- old sessions or a sixth session replace the oldest one yet. Nothing a caller does inside one transaction can
-- therefore show it whether the log-in or change it just tried was right.
CREATE OR REPLACE FUNCTION xelorin_caller_level(p_user text, p_token text)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    RETURN (SELECT u."信誉度"::integer
              FROM "登录会话" AS s
              JOIN "用户表" AS u ON u."用户号" = s."用户号"
             WHERE s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
               AND s."用户号" = p_user
               AND s."到期时间" > localtimestamp
               AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
               AND s."会话代" = CASE WHEN u."改密事务" = pg_current_xact_id_if_assigned() THEN u."会话代" - 1
                                     ELSE u."会话代" END
               AND xelorin_newer_sessions(s."用户号", s."会话代", s."发放事务") < 5);
END
$$;

-- The level of the caller, for the functions of the remote features: a user number and token that form no live
-- session (it ran out after 12 hours, or later log-ins elsewhere ended it) raise SQLSTATE XS001, which the client
-- tells apart from a refusal of rights and answers by ending its remote log-in. A user number or token longer
-- than any the server issues is refused before anything is looked up.
CREATE OR REPLACE FUNCTION xelorin_session_level(p_user text, p_token text)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
BEGIN
    IF xelorin_too_long(p_user, 8) OR octet_length(p_token) > 128 THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_caller_level(p_user, p_token);
    IF v_level IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'XS001', MESSAGE = '远程用户的登录已失效，请重新登录。';
    END IF;
    RETURN v_level;
END
$$;

-- True for an authenticated caller who is the first privileged user at level 9; an ended session raises XS001.
CREATE OR REPLACE FUNCTION xelorin_caller_is_first_admin(p_user text, p_token text)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    RETURN xelorin_session_level(p_user, p_token) >= 9
       AND p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '首特权用户');
END
$$;

-- ---- The log-in throttle, shared by "YcDengLu", "XiuGaiYcUserMM" and "KsDengLu" ----
--
-- A caller must not learn whether a guess was right before the guess has been counted and committed, and no caller
-- can hold anything another user's log-in waits for:
--   * one attempt per transaction, made in a read-committed transaction that has changed nothing yet: a second
--     probe in the same transaction (a savepoint included) is refused, and the counts read are the newest;
--   * the answer is a token that works only from the next transaction on, so the outcome is learnt only after the
--     commit that also stores the attempt; a rollback leaves nothing to learn;
--   * attempts are rows that are only ever inserted; the delay counts the failures since the last success within
--     15 minutes, plus the attempts of other transactions that are still open (each holds a shared advisory lock
--     on the key's marker while it lasts, and nobody ever takes that lock exclusively, so nobody waits on it);
--   * a right and a wrong guess lock nothing that the other would not, and every attempt takes at least the same
--     time from the password check to its answer, so neither a second session nor a clock tells them apart.
-- There is deliberately no lock that makes attempts take turns: a queue would let a caller with many connections
-- keep the real user waiting for as long as it likes. Taking the marker before counting gives every attempt a
-- count that includes every attempt that began before it, which is all that turns would give.

-- The failures counted for a key: those since the last success within the last 15 minutes (at most 20).
CREATE OR REPLACE FUNCTION xelorin_attempt_failures(p_key text)
RETURNS integer
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT count(*)::integer
      FROM (SELECT 1 FROM "登录尝试" AS a
             WHERE a."键" = p_key AND NOT a."成功"
               AND a."时间" > greatest(clock_timestamp() - interval '15 minutes',
                                      coalesce((SELECT max(b."时间") FROM "登录尝试" AS b
                                                 WHERE b."键" = p_key AND b."成功"), '-infinity'))
             LIMIT 20) AS f;
$$;

-- Starts an attempt for a key: refuses a transaction that has changed something already, is not read committed or
-- is read only; marks the attempt as open; waits 0.25 s doubling up to 5 s after failures (committed ones and open
-- attempts of others alike). Returns the time the password check may start.
CREATE OR REPLACE FUNCTION xelorin_attempt_begin(p_key text)
RETURNS timestamptz
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_marker bigint := hashtextextended('xelorin-attempt:' || p_key, 0);
    v_open integer;
    n integer;
BEGIN
    IF pg_current_xact_id_if_assigned() IS NOT NULL
       OR current_setting('transaction_isolation') <> 'read committed'
       OR current_setting('transaction_read_only')::boolean THEN
        RAISE EXCEPTION 'a log-in attempt must be the first change of its own read-committed transaction'
            USING ERRCODE = '25001';
    END IF;
    -- Shared, and tried rather than waited for: this lock never holds anybody up.
    PERFORM pg_try_advisory_xact_lock_shared(v_marker);
    SELECT count(*) INTO v_open
      FROM pg_locks AS l
     WHERE l.locktype = 'advisory' AND l.granted AND l.pid <> pg_backend_pid()
       AND l.database = (SELECT d.oid FROM pg_database AS d WHERE d.datname = current_database())
       AND l.classid = ((v_marker >> 32) & 4294967295)::oid AND l.objid = (v_marker & 4294967295)::oid
       AND l.objsubid = 1;
    n := xelorin_attempt_failures(p_key) + v_open;
    IF n > 0 THEN
        PERFORM pg_sleep(least(0.25 * power(2, least(n, 8) - 1), 5));
    END IF;
    RETURN clock_timestamp();
END
$$;

-- Ends an attempt: stores it (its outcome included), clears attempts too old to count (never waiting for one), and
-- answers no sooner than 0.2 s after the check began, so that the work a success adds cannot be timed.
CREATE OR REPLACE FUNCTION xelorin_attempt_end(p_key text, p_ok boolean, p_check_began timestamptz)
RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    INSERT INTO "登录尝试" ("键", "时间", "成功") VALUES (p_key, clock_timestamp(), p_ok);
    DELETE FROM "登录尝试" AS a
     WHERE a.ctid = ANY (ARRAY(SELECT o.ctid FROM "登录尝试" AS o
                                WHERE o."时间" < clock_timestamp() - interval '15 minutes'
                                LIMIT 100 FOR UPDATE SKIP LOCKED));
    PERFORM pg_sleep(greatest(0.2 - extract(epoch FROM clock_timestamp() - p_check_began)::float8, 0));
END
$$;

-- Removes expired sessions that no other transaction holds (a log-in never waits for one).
CREATE OR REPLACE FUNCTION xelorin_sessions_tidy()
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    DELETE FROM "登录会话" AS s
     WHERE s."令牌哈希" IN (SELECT x."令牌哈希" FROM "登录会话" AS x WHERE x."到期时间" <= localtimestamp
                             LIMIT 100 FOR UPDATE SKIP LOCKED);
$$;

-- Remote log-in with the password the user typed, compared with the stored salted hash. The result is always a
-- fresh token; it opens a session only when the password was right, which the caller learns by using it
-- ("ReadYcUser") in a later transaction, that is after this one has committed together with the attempt. The
-- throttle above applies. An unknown user number costs the same hashing work as a known one.
DROP FUNCTION IF EXISTS "YcDengLu"(text, text);
CREATE FUNCTION "YcDengLu"(p_user text, p_password text)
RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_key text;
    v_check_began timestamptz;
    v_hash text;
    v_generation integer;
    v_ok boolean := false;
    v_token text;
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_password, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_key := 'yc:' || coalesce(p_user, '');
    v_check_began := xelorin_attempt_begin(v_key);
    v_token := encode(xelorin_crypto.gen_random_bytes(24), 'hex');

    SELECT u."密码", u."会话代" INTO v_hash, v_generation FROM "用户表" AS u WHERE u."用户号" = p_user;
    IF v_hash LIKE '$2_$%' AND coalesce(p_password, '') <> '' THEN
        v_ok := xelorin_crypto.crypt(p_password, v_hash) = v_hash;
    ELSE
        PERFORM xelorin_crypto.crypt(coalesce(p_password, ''), '$2a$08$Xelorin.dummy.salt.abc');
    END IF;

    PERFORM xelorin_sessions_tidy();
    IF v_ok THEN
        -- Sessions of the account that no longer count (an old password, five newer sessions) go, those another
        -- transaction holds excepted. The new one replaces the oldest of five only from the next transaction on
        -- ("xelorin_caller_level").
        DELETE FROM "登录会话" AS s
         WHERE s."令牌哈希" IN (
                SELECT x."令牌哈希" FROM "登录会话" AS x
                 WHERE x."用户号" = p_user
                   AND (x."会话代" <> v_generation OR xelorin_newer_sessions(x."用户号", x."会话代", x."发放事务") >= 5)
                   FOR UPDATE SKIP LOCKED);
        -- The session locks nothing (no foreign key): no other session can tell a right guess by a wait. The
        -- log-in date is written when the session is first used ("ReadYcUser").
        INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间", "发放事务", "会话代")
        VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_user, localtimestamp(0),
                localtimestamp(0) + interval '12 hours', pg_current_xact_id(), v_generation);
    END IF;
    PERFORM xelorin_attempt_end(v_key, v_ok, v_check_began);
    RETURN v_token;
END
$$;

-- Ends a session (one opened by an earlier transaction, as everywhere).
CREATE OR REPLACE FUNCTION "YcDengChu"(p_user text, p_token text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    DELETE FROM "登录会话" AS s
     WHERE s."用户号" = p_user AND s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
       AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned();
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- The caller's own account row, without the password; no row unless the session is live. The first use of a
-- session on a later day than the account's log-in date writes that date (unless another transaction holds the
-- row: a read never waits).
CREATE OR REPLACE FUNCTION "ReadYcUser"(p_user text, p_token text)
RETURNS SETOF "用户帐户"
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_date date;
BEGIN
    IF xelorin_caller_level(p_user, p_token) IS NULL THEN
        RETURN;
    END IF;
    SELECT s."发放时间"::date INTO v_date
      FROM "登录会话" AS s WHERE s."令牌哈希" = xelorin_crypto.digest(p_token, 'sha256');
    PERFORM 1 FROM "用户表" AS u WHERE u."用户号" = p_user AND u."登录日期" < v_date
        FOR NO KEY UPDATE SKIP LOCKED;
    IF FOUND THEN
        UPDATE "用户表" AS u SET "登录日期" = v_date WHERE u."用户号" = p_user;
    END IF;
    RETURN QUERY SELECT a.* FROM "用户帐户" AS a WHERE a."用户号" = p_user LIMIT 1;
END
$$;

-- Upload of the shared connection data (scrambled texts as UTF-16LE bytes) and remark into the central version row; only the first privileged
-- user at level 9. Result 1 written, 0 no central row, -1 refused; an ended session raises XS001.
CREATE OR REPLACE FUNCTION "ShangChuan_BanBen"(p_user text, p_token text, p_xinbanshuoming bytea,
                                              p_sqlshujuku bytea, p_sqlchuandizhi bytea, p_beizhu text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF octet_length(p_xinbanshuoming) > 8000 OR octet_length(p_sqlshujuku) > 8000
       OR octet_length(p_sqlchuandizhi) > 8000 OR xelorin_too_long(p_beizhu, 4000) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF NOT xelorin_caller_is_first_admin(p_user, p_token) THEN
        RETURN -1;
    END IF;
    UPDATE "版本表" AS v
       SET "新版说明" = coalesce(p_xinbanshuoming, ''::bytea), "SQL数据库" = coalesce(p_sqlshujuku, ''::bytea),
           "SQL串地址" = coalesce(p_sqlchuandizhi, ''::bytea), "备注" = coalesce(p_beizhu, '')
     WHERE v."软件ID" = 'QrxTiKu100';
    IF NOT FOUND THEN
        RETURN 0;
    END IF;
    RETURN 1;
END
$$;

RESET ROLE;
