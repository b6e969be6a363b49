-- The functions of the central database. Every function that reads private rows or writes is SECURITY
-- DEFINER with a fixed search_path; it authenticates the caller (user number and the session token issued when a
-- log-in of "YcDengLu" is claimed with "DengLuLingQu") and takes level and privileges from the server's own rows,
-- never from its arguments.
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
       AND k."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
       AND k."到期时间" > clock_timestamp()::timestamp;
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
               AND s."到期时间" > clock_timestamp()::timestamp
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

-- ---- Log-in attempts, shared by "YcDengLu", "XiuGaiYcUserMM" and "KsDengLu" ----
--
-- A caller must not learn whether a guess was right before the guess has been committed and counted, whatever it
-- does with transactions, savepoints, statistics or the clock. So a log-in is two calls:
--   * the attempt records the guess and nothing else: one row of "登录尝试" holding the guess hashed with the
--     account's own salt (a dummy salt for an unknown account, a fresh one for an examinee), the same row and the
--     same work whether the guess is right or wrong; the password is not compared, so the outcome does not exist
--     yet. The caller gets an attempt token (24 random bytes as hex; the server keeps only its SHA-256);
--   * a later transaction claims the attempt with that token ("DengLuLingQu"), once: only then is the guess
--     compared and a session opened. A claim in the attempt's own transaction, of an attempt not committed, of
--     one claimed already or older than 15 minutes, or with a wrong token finds nothing.
-- The delay: an attempt may be claimed 0.25 s after the attempt for each failure counted before it, doubling up to
-- 5 s; failures are the attempts of the key (claimed or not, right or wrong) since the last successful claim within
-- 15 minutes. An earlier claim is answered "not yet" with the time left, and the client waits on its own side:
-- nothing sleeps or holds a lock on the server, so no delay holds a server session. At most
-- xelorin_attempt_pending() attempts of one key may wait at once; past that an attempt is not recorded (the
-- caller gets no token and tries again a little later), which bounds the guesses on one key however many
-- connections a caller opens.

-- The failures counted for an attempt of a key made at p_before: the attempts of the key before it since the last
-- success within the 15 minutes before it (at most 20).
DROP FUNCTION IF EXISTS xelorin_attempt_failures(text);
CREATE OR REPLACE FUNCTION xelorin_attempt_failures(p_key text, p_before timestamptz DEFAULT 'infinity')
RETURNS integer
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT count(*)::integer
      FROM (SELECT 1 FROM "登录尝试" AS a
             WHERE a."键" = p_key AND a."时间" < p_before AND NOT a."成功"
               AND a."时间" > greatest(least(p_before, clock_timestamp()) - interval '15 minutes',
                                      coalesce((SELECT max(b."时间") FROM "登录尝试" AS b
                                                 WHERE b."键" = p_key AND b."成功" AND b."时间" < p_before),
                                               '-infinity'))
             LIMIT 20) AS f;
$$;

-- The delay after n failures: none, then 0.25 s doubling up to 5 s.
CREATE OR REPLACE FUNCTION xelorin_attempt_delay(n integer)
RETURNS interval
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN n < 1 THEN interval '0' ELSE least(0.25 * power(2, least(n, 8) - 1), 5) * interval '1 second' END;
$$;

-- How many attempts of one key may wait to be claimed at once (made within the longest delay and not claimed).
CREATE OR REPLACE FUNCTION xelorin_attempt_pending()
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    SELECT 64;
$$;

-- True when the key has as many unclaimed attempts within the longest delay as may wait at once.
CREATE OR REPLACE FUNCTION xelorin_attempt_busy(p_key text)
RETURNS boolean
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT count(*) >= xelorin_attempt_pending()
      FROM (SELECT 1 FROM "登录尝试" AS a
             WHERE a."键" = p_key AND NOT a."已领" AND a."时间" > clock_timestamp() - interval '5 seconds'
             LIMIT xelorin_attempt_pending()) AS p;
$$;

-- Records an attempt and returns its token. Attempts too old to count or to be claimed go (those another
-- transaction holds excepted: nobody waits).
CREATE OR REPLACE FUNCTION xelorin_attempt_record(p_key text, p_kind "char", p_user text, p_category text,
                                                  p_examinee text, p_check text, p_new text)
RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
BEGIN
    DELETE FROM "登录尝试" AS a
     WHERE a.ctid = ANY (ARRAY(SELECT o.ctid FROM "登录尝试" AS o
                                WHERE o."时间" < clock_timestamp() - interval '15 minutes'
                                LIMIT 100 FOR UPDATE SKIP LOCKED));
    INSERT INTO "登录尝试" ("键", "时间", "成功", "尝试哈希", "种类", "发放事务", "用户号", "考类", "考试人", "验证",
                            "新密码")
    VALUES (p_key, clock_timestamp(), false, xelorin_crypto.digest(v_token, 'sha256'), p_kind, pg_current_xact_id(),
            p_user, p_category, p_examinee, p_check, p_new);
    RETURN v_token;
END
$$;

-- The guess hashed with the account's own salt, or with a dummy salt of the same cost when there is no account or
-- no password (the hash then matches nothing).
CREATE OR REPLACE FUNCTION xelorin_attempt_check(p_guess text, p_hash text)
RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT xelorin_crypto.crypt(coalesce(p_guess, ''),
                                CASE WHEN p_hash LIKE '$2_$%' AND coalesce(p_guess, '') <> '' THEN p_hash
                                     ELSE '$2a$08$Xelorin.dummy.salt.abc' END);
$$;

DROP FUNCTION IF EXISTS xelorin_attempt_begin(text);
DROP FUNCTION IF EXISTS xelorin_attempt_end(text, boolean, timestamptz);

-- Removes expired sessions that no other transaction holds (a log-in never waits for one).
CREATE OR REPLACE FUNCTION xelorin_sessions_tidy()
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    DELETE FROM "登录会话" AS s
     WHERE s."令牌哈希" IN (SELECT x."令牌哈希" FROM "登录会话" AS x WHERE x."到期时间" <= clock_timestamp()::timestamp
                             LIMIT 100 FOR UPDATE SKIP LOCKED);
$$;

-- Opens a session of an account for the token of a claimed log-in (or password change): sessions of the account
-- that no longer count (an old password, five newer sessions) go, those another transaction holds excepted; the
-- new one counts from the next transaction on and replaces the oldest of five then ("xelorin_caller_level"). The
-- session locks nothing (no foreign key). The log-in date is written when the session is first used ("ReadYcUser").
CREATE OR REPLACE FUNCTION xelorin_session_open(p_user text, p_generation integer, p_token text)
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    DELETE FROM "登录会话" AS s
     WHERE s."令牌哈希" IN (
            SELECT x."令牌哈希" FROM "登录会话" AS x
             WHERE x."用户号" = p_user
               AND (x."会话代" <> p_generation OR xelorin_newer_sessions(x."用户号", x."会话代", x."发放事务") >= 5)
               FOR UPDATE SKIP LOCKED);
    INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间", "发放事务", "会话代")
    VALUES (xelorin_crypto.digest(p_token, 'sha256'), p_user, localtimestamp(0),
            localtimestamp(0) + interval '12 hours', pg_current_xact_id(), p_generation);
$$;

-- Remote log-in, first call: records the attempt with the password the user typed (see above) and returns the
-- attempt token, which "DengLuLingQu" turns into a session token when the password was right. Null when too many
-- attempts of the account wait to be claimed (nothing was recorded; try again a little later).
DROP FUNCTION IF EXISTS "YcDengLu"(text, text);
CREATE FUNCTION "YcDengLu"(p_user text, p_password text)
RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_key text;
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_password, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_key := 'yc:' || coalesce(p_user, '');
    IF xelorin_attempt_busy(v_key) THEN
        RETURN NULL;
    END IF;
    RETURN xelorin_attempt_record(v_key, 'y', p_user, NULL, NULL,
                                  xelorin_attempt_check(p_password, (SELECT u."密码" FROM "用户表" AS u
                                                                      WHERE u."用户号" = p_user)),
                                  NULL);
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
