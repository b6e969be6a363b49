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
--     one claimed already or of one not claimed in time, or with a wrong token finds nothing.
--
-- The throttle. Attempts are counted per lane: the account (or examinee) for everybody, and a lane of its own for
-- an installation that shows the device token of an earlier log-in of the account ("登录设备") or of the examinee
-- ("考生设备"), and for the holder of a live session who changes his own password. Each attempt takes a place in its
-- lane when it is recorded, in the same transaction: a 5-second step of the server's clock (xelorin_attempt_cell), or,
-- within 15 minutes of a success in the lane, one of 4 places due at once. A place belongs to one attempt, committed
-- or not (a unique index), so however many connections and transactions guess on one lane, at most one attempt is
-- due in each 5-second step, about 720 an hour, and a place another transaction holds is passed over after a short
-- wait. An attempt is claimed from the start of its step ("not yet" before, with the time left: the client waits on
-- its own side, nothing sleeps or holds a lock on the server) and up to 30 s after (xelorin_attempt_window).
--
-- Who holds a place. Behind the one public login the server cannot tell one client from another: a place belongs to
-- an attempt token, and anybody may make as many as he likes. So a lane holds at most one place ahead of the current
-- step: an attempt takes the current step's place when it is free, else the first free step ahead (up to 2 minutes,
-- xelorin_attempt_horizon) only while no unclaimed attempt of the lane waits for a later step. A guesser, however
-- many connections he has, is at most one step ahead of a newcomer: a new place opens at every step, when the one
-- ahead becomes due, and whoever asks first then takes it. When the lane has no free place the attempt call records
-- nothing and answers no token but the time until the next place opens (xelorin_attempt_wait), so that the program
-- asks again right then; likewise, when the log-in work is busy (below), it asks again a little later.
--
-- The log-in work. Hashing a guess costs a few milliseconds of a processor on purpose; at most
-- xelorin_login_workers() hashings run at once (session advisory locks held only while a hashing runs), the others
-- wait their turn for at most a second, so that a flood of log-in calls leaves the server's other work its share.

-- The 5-second step of the server's clock a moment falls in.
CREATE OR REPLACE FUNCTION xelorin_attempt_cell(p_at timestamptz)
RETURNS bigint
LANGUAGE sql STABLE
AS $$
    SELECT floor(extract(epoch FROM p_at) / 5)::bigint;
$$;

-- How many steps ahead an attempt may be placed (2 minutes), and how many steps after its own it may be claimed
-- (30 s).
CREATE OR REPLACE FUNCTION xelorin_attempt_horizon()
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    SELECT 24;
$$;
CREATE OR REPLACE FUNCTION xelorin_attempt_window()
RETURNS integer
LANGUAGE sql IMMUTABLE
AS $$
    SELECT 6;
$$;

-- The moment from which an attempt may be claimed.
CREATE OR REPLACE FUNCTION xelorin_attempt_due(p_slot bigint, p_made timestamptz)
RETURNS timestamptz
LANGUAGE sql STABLE
AS $$
    SELECT CASE WHEN p_slot IS NULL OR p_slot < 0 THEN p_made ELSE greatest(p_made, to_timestamp(p_slot * 5)) END;
$$;

-- The places of a lane due at once after its last success within 15 minutes (none without one): negative numbers
-- made of that success's moment, so that each success gives its own few places.
CREATE OR REPLACE FUNCTION xelorin_attempt_free_places(p_key text)
RETURNS SETOF bigint
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT -(floor(extract(epoch FROM s.at) * 1000)::bigint * 8 + i)
      FROM (SELECT max(a."时间") AS at FROM "登录尝试" AS a
             WHERE a."键" = p_key AND a."成功" AND a."时间" > clock_timestamp() - interval '15 minutes') AS s,
           generate_series(1, 4) AS i
     WHERE s.at IS NOT NULL
     ORDER BY i;
$$;

-- The places of a lane an attempt may take now, in order, as far as this transaction sees them free: the places due at
-- once after a success, the current step's, and the first free step ahead unless an unclaimed attempt of the lane
-- already waits for a later step (one place ahead at most, see above).
CREATE OR REPLACE FUNCTION xelorin_attempt_places(p_key text)
RETURNS SETOF bigint
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    WITH now_cell AS (SELECT xelorin_attempt_cell(clock_timestamp()) AS c)
    SELECT p FROM (SELECT f AS p, 0 AS o FROM xelorin_attempt_free_places(p_key) AS f
                   UNION ALL
                   SELECT n.c, 1 FROM now_cell AS n
                   UNION ALL
                   SELECT min(g), 2 FROM now_cell AS n, generate_series(n.c + 1, n.c + xelorin_attempt_horizon()) AS g
                    WHERE NOT EXISTS (SELECT 1 FROM "登录尝试" AS a WHERE a."键" = p_key AND a."槽" = g)
                      AND NOT EXISTS (SELECT 1 FROM "登录尝试" AS a
                                       WHERE a."键" = p_key AND a."槽" > n.c AND NOT a."已领")) AS c
     WHERE c.p IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM "登录尝试" AS a WHERE a."键" = p_key AND a."槽" = c.p)
     ORDER BY c.o, CASE WHEN c.o = 0 THEN -c.p ELSE c.p END;
$$;

-- The milliseconds until a lane that has no free place now opens one, as far as this transaction sees it: when the
-- unclaimed attempt ahead becomes due, or when the first free step comes within the horizon; a short while when a
-- place is held by a transaction not yet committed.
CREATE OR REPLACE FUNCTION xelorin_attempt_wait(p_key text)
RETURNS integer
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    WITH n AS (SELECT clock_timestamp() AS t, xelorin_attempt_cell(clock_timestamp()) AS c),
    opens AS (
        SELECT to_timestamp(max(a."槽") * 5) AS at FROM "登录尝试" AS a, n
         WHERE a."键" = p_key AND a."槽" > n.c AND NOT a."已领"
        UNION ALL
        SELECT to_timestamp((min(f.x) - xelorin_attempt_horizon()) * 5)
          FROM n, LATERAL (SELECT n.c + 1 AS x
                           UNION ALL
                           SELECT a."槽" + 1 FROM "登录尝试" AS a WHERE a."键" = p_key AND a."槽" > n.c) AS f
         WHERE NOT EXISTS (SELECT 1 FROM "登录尝试" AS b WHERE b."键" = p_key AND b."槽" = f.x))
    SELECT coalesce(nullif(greatest(ceil(extract(epoch FROM max(o.at) - min(n.t)) * 1000), 0), 0)::integer, 250)
      FROM opens AS o, n;
$$;

-- True when the lane has no free place (as far as this transaction sees): the attempt is not worth its hashing.
CREATE OR REPLACE FUNCTION xelorin_attempt_busy(p_key text)
RETURNS boolean
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT NOT EXISTS (SELECT 1 FROM xelorin_attempt_places(p_key));
$$;

-- How many hashings of log-in work may run at once: the server setting 登录并发 (1 to 64), or 4.
CREATE OR REPLACE FUNCTION xelorin_login_workers()
RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce((SELECT least(greatest(s."值"::integer, 1), 64) FROM "服务器设置" AS s
                      WHERE s."名称" = '登录并发' AND s."值" ~ '^[0-9]{1,4}$'), 4);
$$;

-- The log-in work of an attempt: the guess hashed with p_salt and, for a password change, the new password hashed
-- with a fresh salt; Null when no turn came within a second (nothing done). A turn is one of the session advisory
-- locks (1480936809, 1..n), taken at once where one is free, else waited for (in order of arrival) on one chosen at
-- random; it is given back before the function returns, whatever happens, so nothing outlives the call (a lock
-- left by a call that was cut off is given back by this session's next log-in).
CREATE OR REPLACE FUNCTION xelorin_login_hash(p_guess text, p_salt text, p_new text)
RETURNS text[]
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp SET lock_timeout = '1s'
AS $$
DECLARE
    v_workers integer := xelorin_login_workers();
    v_first integer := get_byte(xelorin_crypto.gen_random_bytes(1), 0) % v_workers;
    v_turn integer;
    v_hashes text[];
BEGIN
    PERFORM pg_advisory_unlock_all();
    FOR i IN 0 .. v_workers - 1 LOOP
        IF pg_try_advisory_lock(1480936809, (v_first + i) % v_workers + 1) THEN
            v_turn := (v_first + i) % v_workers + 1;
            EXIT;
        END IF;
    END LOOP;
    IF v_turn IS NULL THEN
        BEGIN
            PERFORM pg_advisory_lock(1480936809, v_first + 1);
            v_turn := v_first + 1;
        EXCEPTION WHEN lock_not_available THEN
            RETURN NULL;
        END;
    END IF;
    BEGIN
        v_hashes := ARRAY[xelorin_crypto.crypt(coalesce(p_guess, ''), p_salt),
                          CASE WHEN p_new IS NOT NULL THEN xelorin_crypto.crypt(p_new, xelorin_crypto.gen_salt('bf', 8)) END];
    EXCEPTION WHEN query_canceled OR OTHERS THEN
        PERFORM pg_advisory_unlock(1480936809, v_turn);
        RAISE;
    END;
    PERFORM pg_advisory_unlock(1480936809, v_turn);
    RETURN v_hashes;
END
$$;

-- The salt a guess is hashed with: the account's own, or a dummy salt of the same cost when there is no account
-- or no password (the hash then matches nothing).
DROP FUNCTION IF EXISTS xelorin_attempt_check(text, text);
CREATE OR REPLACE FUNCTION xelorin_attempt_salt(p_guess text, p_hash text)
RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN p_hash LIKE '$2_$%' AND coalesce(p_guess, '') <> '' THEN p_hash
                ELSE '$2a$08$Xelorin.dummy.salt.abc' END;
$$;

-- Removes attempts that can no longer be claimed nor count: past their claiming time, except a lane's successes and
-- the places due at once after them, which count for 15 minutes (those another transaction holds excepted: nobody
-- waits). A few hundred at a time, so that every attempt clears more than it adds.
CREATE OR REPLACE FUNCTION xelorin_attempts_tidy()
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    DELETE FROM "登录尝试" AS a
     WHERE a.ctid = ANY (ARRAY(
            SELECT o.ctid FROM "登录尝试" AS o
             WHERE o."槽" < xelorin_attempt_cell(clock_timestamp()) - xelorin_attempt_window() - 1
               AND ((o."槽" >= 0 AND NOT o."成功") OR o."时间" < clock_timestamp() - interval '15 minutes')
             LIMIT 200 FOR UPDATE SKIP LOCKED)
          || ARRAY(
            SELECT o.ctid FROM "登录尝试" AS o
             WHERE o."槽" IS NULL AND o."时间" < clock_timestamp() - interval '15 minutes'
             LIMIT 100 FOR UPDATE SKIP LOCKED));
$$;

-- Puts an attempt in a place of its lane: false when the place is taken (by a committed attempt, or by one that
-- another transaction has not finished within 50 ms).
CREATE OR REPLACE FUNCTION xelorin_attempt_put(p_key text, p_slot bigint, p_hash bytea, p_kind "char", p_user text,
                                               p_category text, p_examinee text, p_check text, p_new text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp SET lock_timeout = '50ms'
AS $$
BEGIN
    INSERT INTO "登录尝试" ("键", "槽", "时间", "成功", "尝试哈希", "种类", "发放事务", "用户号", "考类", "考试人", "验证",
                            "新密码")
    VALUES (p_key, p_slot, clock_timestamp(), false, p_hash, p_kind, pg_current_xact_id(), p_user, p_category,
            p_examinee, p_check, p_new)
    ON CONFLICT ("键", "槽") DO NOTHING;
    RETURN FOUND;
EXCEPTION WHEN lock_not_available THEN
    RETURN false;
END
$$;

-- Records an attempt in lane p_key: hashes the guess with p_salt (and a new password with a fresh salt), puts it
-- in the lane's first free place and answers its token; when nothing was recorded (no free place, or no turn for the
-- log-in work) no token, and the milliseconds after which the caller asks again (the next place's opening).
DROP FUNCTION IF EXISTS xelorin_attempt_make(text, "char", text, text, text, text, text, text);
CREATE FUNCTION xelorin_attempt_make(p_key text, p_kind "char", p_user text, p_category text, p_examinee text,
                                     p_guess text, p_salt text, p_new text, OUT token text, OUT wait_ms integer)
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
    v_hashes text[];
    v_slot bigint;
BEGIN
    wait_ms := 0;
    IF xelorin_attempt_busy(p_key) THEN
        wait_ms := xelorin_attempt_wait(p_key);
        RETURN;
    END IF;
    v_hashes := xelorin_login_hash(p_guess, p_salt, p_new);
    IF v_hashes IS NULL THEN
        wait_ms := 500;
        RETURN;
    END IF;
    PERFORM xelorin_attempts_tidy();
    FOR v_slot IN SELECT * FROM xelorin_attempt_places(p_key) LOOP
        IF xelorin_attempt_put(p_key, v_slot, xelorin_crypto.digest(v_token, 'sha256'), p_kind, p_user, p_category,
                               p_examinee, v_hashes[1], v_hashes[2]) THEN
            token := v_token;
            RETURN;
        END IF;
    END LOOP;
    wait_ms := xelorin_attempt_wait(p_key);
END
$$;

DROP FUNCTION IF EXISTS xelorin_attempt_failures(text, timestamptz);
DROP FUNCTION IF EXISTS xelorin_attempt_failures(text);
DROP FUNCTION IF EXISTS xelorin_attempt_delay(integer);
DROP FUNCTION IF EXISTS xelorin_attempt_pending();
DROP FUNCTION IF EXISTS xelorin_attempt_begin(text);
DROP FUNCTION IF EXISTS xelorin_attempt_end(text, boolean, timestamptz);

-- A device token for an account that has just logged in (or changed its password) on an installation: the token,
-- of which only the SHA-256 is kept. It replaces the token the log-in showed (p_replaced, the device's number) and,
-- after a password change (p_all), every token of the account; an account keeps its 10 newest.
CREATE OR REPLACE FUNCTION xelorin_device_issue(p_user text, p_replaced bigint, p_all boolean)
RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
BEGIN
    DELETE FROM "登录设备" AS d
     WHERE d."用户号" = p_user
       AND (p_all OR d."编号" = p_replaced
            OR d."编号" NOT IN (SELECT x."编号" FROM "登录设备" AS x WHERE x."用户号" = p_user
                                 ORDER BY x."发放时间" DESC LIMIT 9));
    INSERT INTO "登录设备" ("令牌哈希", "用户号") VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_user);
    RETURN v_token;
END
$$;

-- The same for an examinee who has just proved his password on an installation: replaces the token the log-in showed;
-- an examinee keeps his 10 newest, for 30 days.
CREATE OR REPLACE FUNCTION xelorin_ks_device_issue(p_category text, p_examinee text, p_replaced bigint)
RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
BEGIN
    DELETE FROM "考生设备" AS d
     WHERE d."考类" = p_category AND d."考试人" = p_examinee
       AND (d."编号" = p_replaced OR d."发放时间" < clock_timestamp() - interval '30 days'
            OR d."编号" NOT IN (SELECT x."编号" FROM "考生设备" AS x
                                 WHERE x."考类" = p_category AND x."考试人" = p_examinee
                                 ORDER BY x."发放时间" DESC LIMIT 9));
    INSERT INTO "考生设备" ("令牌哈希", "考类", "考试人")
    VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_category, p_examinee);
    RETURN v_token;
END
$$;

-- The lane of a remote account's attempt: the account's, or the device's own when the attempt shows a device token
-- of the account issued within a year. (A user number with a control character, which no account has, gets a lane
-- apart, so that it cannot name another account's device lane.)
CREATE OR REPLACE FUNCTION xelorin_attempt_lane(p_user text, p_device text)
RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN p_user ~ '[[:cntrl:]]' THEN 'yc?' || encode(xelorin_crypto.digest(p_user, 'sha256'), 'hex')
                ELSE 'yc:' || coalesce(p_user, '') END
           || coalesce((SELECT chr(2) || d."编号" FROM "登录设备" AS d
                         WHERE d."令牌哈希" = xelorin_crypto.digest(coalesce(p_device, ''), 'sha256')
                           AND d."用户号" = p_user AND d."发放时间" > clock_timestamp() - interval '1 year'), '');
$$;

-- The lane of an examinee's attempt: category and examinee, or the device's own when the attempt shows a device token
-- of the examinee issued within 30 days. (A category or examinee number with a control character gets a lane apart,
-- so that it cannot name another examinee's lane.)
CREATE OR REPLACE FUNCTION xelorin_ks_attempt_lane(p_category text, p_examinee text, p_device text)
RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN p_category ~ '[[:cntrl:]]' OR p_examinee ~ '[[:cntrl:]]'
                THEN 'ks?' || encode(xelorin_crypto.digest(p_category || chr(1) || p_examinee, 'sha256'), 'hex')
                ELSE 'ks:' || p_category || chr(1) || p_examinee END
           || coalesce((SELECT chr(2) || d."编号" FROM "考生设备" AS d
                         WHERE d."令牌哈希" = xelorin_crypto.digest(coalesce(p_device, ''), 'sha256')
                           AND d."考类" = p_category AND d."考试人" = p_examinee
                           AND d."发放时间" > clock_timestamp() - interval '30 days'), '');
$$;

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

-- Remote log-in, first call: records the attempt with the password the user typed (see above) and answers the
-- attempt token, which "DengLuLingQu" turns into a session token when the password was right. A device token that
-- an earlier log-in of the account gave this installation puts the attempt in the device's own lane. No token when
-- nothing was recorded (no free place in the lane, or the log-in work busy), with the milliseconds after which to
-- ask again.
DROP FUNCTION IF EXISTS "YcDengLu"(text, text);
DROP FUNCTION IF EXISTS "YcDengLu"(text, text, text);
CREATE FUNCTION "YcDengLu"(p_user text, p_password text, p_device text)
RETURNS TABLE ("令牌" text, "等待毫秒" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_password, 64) OR xelorin_too_long(p_device, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    RETURN QUERY
    SELECT m.token, m.wait_ms
      FROM xelorin_attempt_make(xelorin_attempt_lane(p_user, p_device), 'y', p_user, NULL, NULL, p_password,
                                xelorin_attempt_salt(p_password, (SELECT u."密码" FROM "用户表" AS u
                                                                   WHERE u."用户号" = p_user)),
                                NULL) AS m;
END
$$;

-- The same without a device token (the account's own lane).
CREATE FUNCTION "YcDengLu"(p_user text, p_password text)
RETURNS TABLE ("令牌" text, "等待毫秒" integer)
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT * FROM "YcDengLu"(p_user, p_password, NULL);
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

-- Sessions die young: more than 10 of the server sessions started within the last 10 s (since the server did) are
-- gone. A client can end the session it runs on at will (exit_on_error and an error), and PostgreSQL cannot forbid
-- that; the pooler opens one new session of a pool at a time, and every call waits behind the sessions thrown away.
CREATE OR REPLACE FUNCTION xelorin_sessions_dying()
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT count(*) > 10 FROM "会话开始" AS s
     WHERE s."开始" >= greatest(clock_timestamp() - interval '10 seconds', pg_postmaster_start_time())
       AND NOT EXISTS (SELECT 1 FROM pg_stat_get_activity(NULL) AS a WHERE a.pid = s."进程");
$$;

-- How long a log-in through the pooler waits for its turn (seconds; 0 while no session dies young): three times what a
-- new server session took of late from its process's start to the pooler's first statement, at least 0.1 s and at
-- most 0.2 s. A client that ends its session at will loses its connection with it and must log in again before it can
-- end the next, so log-ins one at a time at this pace end sessions more slowly than the pooler opens new ones (one at a
-- time, each about that long): the calls of clients already connected find an idle session, or wait for one new
-- session at most, not behind every killer's. The pace follows the machine (a loaded one takes 150 ms to start a
-- session rather than 30); its bound keeps a new log-in's wait among 20 killers' at 4 s, below the pooler's log-in
-- timeout (5 s: more killers make honest log-ins fail meanwhile, not calls). Called by the pooler's look-up
-- (xelorin_pooler.lookup, pooler.sql).
CREATE OR REPLACE FUNCTION xelorin_login_pause()
RETURNS double precision
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN NOT xelorin_sessions_dying() THEN 0
                ELSE least(0.2, greatest(0.1, 3 * coalesce(
                         (SELECT extract(epoch FROM avg(s."开启用时"))::double precision FROM "会话开始" AS s
                           WHERE s."开始" >= clock_timestamp() - interval '10 seconds'), 0.2)))
           END;
$$;

-- What the pooler runs on every server session it opens, before its first client (its connect_query): the warm-up
-- (xelorin_warm, examroom.sql), so that a class's hand-in never meets a cold session. While sessions die young
-- (xelorin_sessions_dying), a new session is handed out cold at once rather than after a warm-up that the next
-- session's killer throws away. A pool's filling (at the start, after a restart) ends no session and is warmed as
-- before. A session is counted once, by its process, however often it calls this.
CREATE OR REPLACE FUNCTION xelorin_session_start()
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    INSERT INTO "会话开始" AS s ("进程", "开始", "开启用时")
    VALUES (pg_backend_pid(), clock_timestamp(), xelorin_pooler.session_age())
    ON CONFLICT ("进程") DO UPDATE SET "开始" = EXCLUDED."开始", "开启用时" = EXCLUDED."开启用时"
     WHERE s."开始" < pg_postmaster_start_time();
    DELETE FROM "会话开始" AS s
     WHERE s.ctid = ANY (ARRAY(SELECT o.ctid FROM "会话开始" AS o
                                WHERE o."开始" < clock_timestamp() - interval '10 seconds'
                                LIMIT 20 FOR UPDATE SKIP LOCKED));
    IF NOT xelorin_sessions_dying() THEN
        PERFORM xelorin_warm();
    END IF;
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

-- For the version window whose upload got no answer: returns true once no upload still running holds the central
-- version row (the lock that waits is given back at once), so that the row read then tells what the server holds;
-- false for any caller but the first privileged user at level 9. An ended session raises XS001.
CREATE OR REPLACE FUNCTION "BanBen_DengDai"(p_user text, p_token text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT xelorin_caller_is_first_admin(p_user, p_token) THEN
        RETURN false;
    END IF;
    BEGIN
        PERFORM 1 FROM "版本表" AS v WHERE v."软件ID" = 'QrxTiKu100' FOR SHARE;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN true;
END
$$;

RESET ROLE;
