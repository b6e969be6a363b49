-- Functions and grants of the account features (after grants.sql, which revokes everything first).
-- Every function authenticates the caller by user number and session token and works on the caller's own
-- row, except the password change of a privileged user, whose privilege the server checks from its own rows.
SET ROLE qrx_owner;

-- True for an authenticated caller who is the first or the second privileged user at level 8 or above.
CREATE OR REPLACE FUNCTION xelorin_caller_sets_passwords(p_user text, p_token text)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(xelorin_caller_level(p_user, p_token) >= 8, false)
       AND p_user IN (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" IN ('首特权用户', '次特权用户'));
$$;

-- Whether the caller is the first privileged user at level 9 (the version window's maintenance tools); an ended
-- session raises XS001.
CREATE OR REPLACE FUNCTION "YcShouTeQuan"(p_user text, p_token text)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    RETURN xelorin_caller_is_first_admin(p_user, p_token);
END
$$;

-- The settings and figures of the caller's own account (the remote settings window); an ended session raises
-- XS001.
DROP FUNCTION IF EXISTS "YcUserPeiZhi"(text, text);
CREATE FUNCTION "YcUserPeiZhi"(p_user text, p_token text)
RETURNS TABLE ("用户号" text, "远程否" boolean, "身份" text, "位置" text, "阶段" text, "类别" text, "性质" text,
               "难度" text, "权限级" smallint, "信誉度" smallint, "权力8" smallint, "资金数" double precision,
               "虚拟金" double precision, "积分数" double precision, "下载数" integer, "上传数" integer,
               "垃圾数" integer, "审核数" integer, "过期日期" date, "加入日期" date, "修改日期" date,
               "登录日期" date, "考题数" integer, "考试分钟" integer, "知识题数" integer, "判断题数" integer,
               "单选题数" integer, "多选题数" integer, "填空题数" integer, "解答题数" integer, "总题数" integer,
               "已用分钟" integer, "总题号" text, "考题号" text, "试卷号" text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    RETURN QUERY
    SELECT u."用户号"::text, u."远程否", u."身份", u."位置", u."阶段", u."类别", u."性质", u."难度", u."权限级",
           u."信誉度", u."权力8", u."资金数", u."虚拟金", u."积分数", u."下载数", u."上传数", u."垃圾数", u."审核数",
           u."过期日期", u."加入日期", u."修改日期", u."登录日期", u."考题数", u."考试分钟", u."知识题数",
           u."判断题数", u."单选题数", u."多选题数", u."填空题数", u."解答题数", u."总题数", u."已用分钟",
           u."总题号", u."考题号", u."试卷号"
      FROM "用户表" AS u
     WHERE u."用户号" = p_user AND xelorin_session_level(p_user, p_token) IS NOT NULL
     LIMIT 1;
END
$$;

-- Writes the personal details of the caller's own row (the remote account window). The entry limits of the
-- window hold here too, checked before anything else. Result 1 written; an ended session raises XS001.
CREATE OR REPLACE FUNCTION "XiuGaiYcUser1"(p_user text, p_token text, p_weiguanlian text, p_xingming text,
                                          p_xingbie boolean, p_nianfen integer, p_shenfenzheng text,
                                          p_hangye text, p_zhiwu text, p_youjian text, p_qq text, p_dianhua text,
                                          p_shouji text, p_youbian text, p_dizhi text, p_kaihuhang text,
                                          p_zhanghao text, p_shuoming text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64)
       OR xelorin_too_long(p_weiguanlian, 20) OR xelorin_too_long(p_xingming, 20)
       OR xelorin_too_long(p_shenfenzheng, 20) OR xelorin_too_long(p_hangye, 10) OR xelorin_too_long(p_zhiwu, 10)
       OR xelorin_too_long(p_youjian, 50) OR xelorin_too_long(p_qq, 20) OR xelorin_too_long(p_dianhua, 20)
       OR xelorin_too_long(p_shouji, 20) OR xelorin_too_long(p_youbian, 10) OR xelorin_too_long(p_dizhi, 100)
       OR xelorin_too_long(p_kaihuhang, 50) OR xelorin_too_long(p_zhanghao, 20) OR xelorin_too_long(p_shuoming, 255)
       OR p_nianfen NOT BETWEEN 0 AND 9999 THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    UPDATE "用户表" AS u
       SET "位关联" = coalesce(p_weiguanlian, ''), "姓名" = coalesce(p_xingming, ''),
           "性别" = coalesce(p_xingbie, true), "年份" = coalesce(p_nianfen, 0),
           "身份证" = coalesce(p_shenfenzheng, ''), "行业" = coalesce(p_hangye, ''), "职务" = coalesce(p_zhiwu, ''),
           "邮件" = coalesce(p_youjian, ''), "QQ号" = coalesce(p_qq, ''), "电话" = coalesce(p_dianhua, ''),
           "手机" = coalesce(p_shouji, ''), "邮编" = coalesce(p_youbian, ''), "地址" = coalesce(p_dizhi, ''),
           "开户行" = coalesce(p_kaihuhang, ''), "账号" = coalesce(p_zhanghao, ''), "说明" = coalesce(p_shuoming, '')
     WHERE u."用户号" = p_user;
    RETURN 1;
END
$$;

-- Writes the exam length and the five classification codes of the caller's own row (the remote settings
-- window); the figures of the account are the server's. Result 1 written; an ended session raises XS001.
CREATE OR REPLACE FUNCTION "XiuGaiYcUser2"(p_user text, p_token text, p_kaoshifenzhong integer, p_weizhi text,
                                          p_jieduan text, p_leibie text, p_xingzhi text, p_nandu text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) OR xelorin_too_long(p_weizhi, 50)
       OR xelorin_too_long(p_jieduan, 50) OR xelorin_too_long(p_leibie, 50) OR xelorin_too_long(p_xingzhi, 50)
       OR xelorin_too_long(p_nandu, 50) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF p_kaoshifenzhong NOT BETWEEN 0 AND 9999 THEN
        RAISE EXCEPTION '输入的内容超出了允许的范围' USING ERRCODE = '22003';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    UPDATE "用户表" AS u
       SET "考试分钟" = coalesce(p_kaoshifenzhong, 0), "位置" = coalesce(p_weizhi, ''),
           "阶段" = coalesce(p_jieduan, ''), "类别" = coalesce(p_leibie, ''), "性质" = coalesce(p_xingzhi, ''),
           "难度" = coalesce(p_nandu, '')
     WHERE u."用户号" = p_user;
    RETURN 1;
END
$$;

-- Changes the password of an account. The caller is authenticated by its session; an ordinary caller changes
-- only its own password and must give the old one, which is checked against the stored hash; the first or the
-- second privileged user at level 8 or above may change without it any account whose level is not above his.
-- Passwords arrive as typed (the new one already cleaned) and only a bcrypt hash is stored. A change ends every
-- session of the old password from the next transaction on (the account's 会话代 moves on), whatever holds their
-- rows.
-- Results ("结果", "令牌"):
--   -1  not authenticated, or the new password is not 5 to 12 characters;
--    1  an ordinary caller named another account (nor does it tell whether that account exists), or a
--       privileged caller named an account of a higher level than his;
--    0  (privileged caller) no such account;    2  (privileged caller) changed;
--    3  (ordinary caller, own account) the change was recorded as an attempt, like a log-in's first call: the
--       answer is an attempt token, which "DengLuLingQu" turns into a session token (from the next transaction
--       on), with the new password in place and every other session ended, only when the old password was right.
--       No token: nothing was recorded (no free place in the lane of the caller's session, or the log-in work
--       busy); the caller tries again after "等待毫秒". The change ends the account's device tokens too.
DROP FUNCTION IF EXISTS "XiuGaiYcUserMM"(text, text, text, text, text);
CREATE FUNCTION "XiuGaiYcUserMM"(p_user text, p_token text, p_target text, p_old text, p_new text)
RETURNS TABLE ("结果" integer, "令牌" text, "等待毫秒" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_generation integer;
    v_found boolean;
    v_target_level integer;
BEGIN
    IF xelorin_too_long(p_user, 64) OR xelorin_too_long(p_token, 64) OR xelorin_too_long(p_target, 64)
       OR xelorin_too_long(p_old, 64) OR xelorin_too_long(p_new, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    IF xelorin_caller_level(p_user, p_token) IS NULL
       OR length(coalesce(p_new, '')) NOT BETWEEN 5 AND 12 THEN
        RETURN QUERY SELECT -1, NULL::text, 0;
        RETURN;
    END IF;

    IF xelorin_caller_sets_passwords(p_user, p_token) THEN
        SELECT true, u."信誉度" INTO v_found, v_target_level FROM "用户表" AS u WHERE u."用户号" = p_target;
        IF NOT coalesce(v_found, false) THEN
            RETURN QUERY SELECT 0, NULL::text, 0;
            RETURN;
        END IF;
        -- An administrator does not take over an account of a higher level than his own.
        IF v_target_level > xelorin_caller_level(p_user, p_token) THEN
            RETURN QUERY SELECT 1, NULL::text, 0;
            RETURN;
        END IF;
        -- (held before the new password is hashed, so that "GaiMi_ZhuangTai", asked after a change without an answer,
        -- waits for a change still running)
        PERFORM 1 FROM "用户表" AS u WHERE u."用户号" = p_target FOR NO KEY UPDATE;
        UPDATE "用户表" AS u
           SET "密码" = xelorin_crypto.crypt(p_new, xelorin_crypto.gen_salt('bf', 8)), "会话代" = u."会话代" + 1,
               "改密事务" = pg_current_xact_id()
         WHERE u."用户号" = p_target
        RETURNING u."会话代" INTO v_generation;
        DELETE FROM "登录设备" AS d WHERE d."用户号" = p_target;
        -- His own session goes on when he changes his own password.
        IF p_target = p_user THEN
            UPDATE "登录会话" AS s SET "会话代" = v_generation
             WHERE s."令牌哈希" = xelorin_crypto.digest(p_token, 'sha256');
        END IF;
        RETURN QUERY SELECT 2, NULL::text, 0;
        RETURN;
    END IF;

    IF p_target IS DISTINCT FROM p_user THEN
        RETURN QUERY SELECT 1, NULL::text, 0;
        RETURN;
    END IF;

    -- The holder of a live session has a lane of his own (his session), apart from the guesses of everybody else.
    -- The same hashing work, right or wrong: the old password with the account's salt, the new one with a fresh
    -- salt. Nothing is compared here.
    RETURN QUERY
    SELECT 3, m.token, m.wait_ms
      FROM xelorin_attempt_make('yc:' || p_user || chr(3)
                                || encode(substr(xelorin_crypto.digest(p_token, 'sha256'), 1, 12), 'hex'),
                                'm', p_user, NULL, NULL, p_old,
                                xelorin_attempt_salt(p_old, (SELECT u."密码" FROM "用户表" AS u
                                                              WHERE u."用户号" = p_user)),
                                p_new) AS m;
END
$$;

-- The second call of a log-in, a password change of one's own and an examinee log-in: claims the attempt recorded
-- by "YcDengLu", "XiuGaiYcUserMM" or "KsDengLu" in an earlier, committed transaction, once, with the attempt token.
-- Only here is the guess compared; the claim answers
--   ("状态" 1, "令牌", "设备令牌") right: the session token (a remote session, or an exam session for an examinee),
--                        which counts from the next transaction on; a password change has put the new password in
--                        place; also a device token for the installation (functions.sql), which a later log-in of
--                        the account or the examinee there shows;
--   ("状态" 0)           wrong, or no such attempt to claim (a wrong token, not committed, made in this
--                        transaction, claimed already, or not claimed within 30 s of its place's time);
--   ("状态" 2, "等待毫秒") not yet: the attempt's place in its lane comes that much later (see functions.sql), or the
--                        account row is held by another transaction; claim again then;
--   ("状态" 3)           an examinee's password was right but his exam's validity (有效日) has passed.
DROP FUNCTION IF EXISTS "DengLuLingQu"(text);
CREATE FUNCTION "DengLuLingQu"(p_attempt text)
RETURNS TABLE ("状态" integer, "等待毫秒" integer, "令牌" text, "设备令牌" text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    a record;
    v_due timestamptz;
    v_wait float8;
    v_hash text;
    v_generation integer;
    v_password text;
    v_valid boolean;
    v_state integer := 0;
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
    v_device text;
BEGIN
    IF xelorin_too_long(p_attempt, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT t.* INTO a FROM "登录尝试" AS t
     WHERE t."尝试哈希" = xelorin_crypto.digest(coalesce(p_attempt, ''), 'sha256') AND NOT t."已领"
       AND t."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
       FOR UPDATE;
    IF NOT FOUND THEN
        RETURN QUERY SELECT 0, 0, NULL::text, NULL::text;
        RETURN;
    END IF;
    v_due := xelorin_attempt_due(a."槽", a."时间");
    IF clock_timestamp() > v_due + xelorin_attempt_window() * interval '5 seconds' THEN
        RETURN QUERY SELECT 0, 0, NULL::text, NULL::text;
        RETURN;
    END IF;
    v_wait := extract(epoch FROM v_due - clock_timestamp());
    IF v_wait > 0 THEN
        RETURN QUERY SELECT 2, greatest(ceil(v_wait * 1000)::integer, 1), NULL::text, NULL::text;
        RETURN;
    END IF;

    IF a."种类" = 'k' THEN
        -- The row must still be valid (有效日 on or after the server's clock), as the log-in window reads it. The
        -- examinee's rows are found first and the guess compared with each (as a rule one) in turn: a condition on the
        -- hash in the query could be tried on every row of the table.
        FOR v_password, v_valid IN
            SELECT k."密码", k."有效日" >= clock_timestamp()::timestamp(0) FROM "考生表" AS k
             WHERE k."考类" = a."考类" AND k."考试人" = a."考试人"
             ORDER BY 2 DESC LOOP
            IF xelorin_crypto.crypt(v_password, a."验证") = a."验证" THEN
                v_state := CASE WHEN v_valid THEN 1 ELSE 3 END;
                EXIT;
            END IF;
        END LOOP;
        IF v_state = 1 THEN
            DELETE FROM "考场会话" AS s
             WHERE s."令牌哈希" IN (SELECT x."令牌哈希" FROM "考场会话" AS x
                                    WHERE x."到期时间" <= clock_timestamp()::timestamp
                                    LIMIT 100 FOR UPDATE SKIP LOCKED);
            INSERT INTO "考场会话" ("令牌哈希", "考类", "考试人", "密码", "发放时间", "到期时间", "发放事务")
            VALUES (xelorin_crypto.digest(v_token, 'sha256'), a."考类", a."考试人", v_password, localtimestamp(0),
                    localtimestamp(0) + interval '12 hours', pg_current_xact_id());
            v_device := xelorin_ks_device_issue(a."考类", a."考试人", nullif(split_part(a."键", chr(2), 2), '')::bigint);
        END IF;
    ELSE
        -- A password change holds the account row (another transaction holding it: claim again a little later);
        -- a log-in only reads it.
        BEGIN
            IF a."种类" = 'm' THEN
                SELECT u."密码", u."会话代" INTO v_hash, v_generation FROM "用户表" AS u
                 WHERE u."用户号" = a."用户号" FOR NO KEY UPDATE NOWAIT;
            ELSE
                SELECT u."密码", u."会话代" INTO v_hash, v_generation FROM "用户表" AS u WHERE u."用户号" = a."用户号";
            END IF;
        EXCEPTION WHEN lock_not_available THEN
            RETURN QUERY SELECT 2, 250, NULL::text, NULL::text;
            RETURN;
        END;
        IF v_hash LIKE '$2_$%' AND a."验证" = v_hash THEN
            v_state := 1;
            PERFORM xelorin_sessions_tidy();
            IF a."种类" = 'm' THEN
                -- The old sessions end with the commit; their rows go with the next log-ins.
                v_generation := v_generation + 1;
                UPDATE "用户表" AS u SET "密码" = a."新密码", "会话代" = v_generation, "改密事务" = pg_current_xact_id()
                 WHERE u."用户号" = a."用户号";
            END IF;
            PERFORM xelorin_session_open(a."用户号", v_generation, v_token);
            -- The installation's device token: a new one in place of the one the log-in showed; a password change
            -- ends all the account's others.
            v_device := xelorin_device_issue(a."用户号", nullif(split_part(a."键", chr(2), 2), '')::bigint,
                                             a."种类" = 'm');
        END IF;
    END IF;
    UPDATE "登录尝试" AS t SET "已领" = true, "成功" = (v_state = 1), "新密码" = NULL
     WHERE t."尝试哈希" = a."尝试哈希";
    RETURN QUERY SELECT v_state, 0, CASE WHEN v_state = 1 THEN v_token END, v_device;
END
$$;

-- For a window whose write of the caller's own account row ("XiuGaiYcUser1", "XiuGaiYcUser2") got no answer: returns
-- once no write still running holds that row, so that the window's read after it ("ReadYcUser", "YcUserPeiZhi") tells
-- what the server holds. The lock that waits is given back at once (its block is undone). An ended session raises
-- XS001.
CREATE OR REPLACE FUNCTION "YcUser_DengDai"(p_user text, p_token text)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    PERFORM xelorin_session_level(p_user, p_token);
    BEGIN
        PERFORM 1 FROM "用户表" AS u WHERE u."用户号" = p_user FOR SHARE;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN true;
END
$$;

-- The password of an account as a privileged caller's change leaves it, for the password window whose change got no
-- answer: "可改" whether the caller changes passwords without the old one (the first or second privileged user at
-- level 8 or above), and for such a caller the account's "会话代", which every change of its password moves on (Null
-- for no such account, or one above the caller's level). The window reads it before the change and again after a
-- change without an answer. Read once a change still running on the account has ended (its lock is given back at
-- once), so the answer holds. Nothing of a password is told. An ended session raises XS001.
DROP FUNCTION IF EXISTS "GaiMi_ZhuangTai"(text, text, text);
CREATE FUNCTION "GaiMi_ZhuangTai"(p_user text, p_token text, p_target text)
RETURNS TABLE ("可改" boolean, "会话代" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
BEGIN
    IF xelorin_too_long(p_target, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF NOT xelorin_caller_sets_passwords(p_user, p_token) THEN
        RETURN QUERY SELECT false, NULL::integer;
        RETURN;
    END IF;
    BEGIN
        PERFORM 1 FROM "用户表" AS u WHERE u."用户号" = p_target FOR SHARE;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN QUERY SELECT true, (SELECT u."会话代" FROM "用户表" AS u
                                WHERE u."用户号" = p_target AND u."信誉度" <= v_level);
END
$$;

-- What became of the claim of a change of one's own password ("DengLuLingQu") whose answer was lost, asked with the
-- attempt token the change answered: 1 the password was changed (the new session that the claim answered is lost with
-- it: the caller logs in again), 0 the old password was wrong, 2 the attempt was never claimed, and can no longer be:
-- it is claimed now, as wrong, without comparing anything, so that the answer holds for good. A claim still running
-- on the attempt is waited for. The answer is the one the claim gave its caller (or will never give): the question
-- compares nothing. No row (0) for any other token.
DROP FUNCTION IF EXISTS "GaiMi_ChaXun"(text);
CREATE FUNCTION "GaiMi_ChaXun"(p_attempt text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    a record;
BEGIN
    IF xelorin_too_long(p_attempt, 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT t."尝试哈希", t."已领", t."成功" INTO a FROM "登录尝试" AS t
     WHERE t."尝试哈希" = xelorin_crypto.digest(coalesce(p_attempt, ''), 'sha256') AND t."种类" = 'm'
       FOR UPDATE;
    IF NOT FOUND THEN
        RETURN 0;
    END IF;
    IF a."已领" THEN
        RETURN CASE WHEN a."成功" THEN 1 ELSE 0 END;
    END IF;
    UPDATE "登录尝试" AS t SET "已领" = true, "成功" = false, "新密码" = NULL WHERE t."尝试哈希" = a."尝试哈希";
    RETURN 2;
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION "YcShouTeQuan"(text, text), "YcUserPeiZhi"(text, text),
    "XiuGaiYcUser1"(text, text, text, text, boolean, integer, text, text, text, text, text, text, text, text, text,
                    text, text, text),
    "XiuGaiYcUser2"(text, text, integer, text, text, text, text, text),
    "XiuGaiYcUserMM"(text, text, text, text, text), "DengLuLingQu"(text), "YcDengLu"(text, text, text),
    "KsDengLu"(text, text, text, text), "YcUser_DengDai"(text, text), "GaiMi_ZhuangTai"(text, text, text),
    "GaiMi_ChaXun"(text) TO qrx;

-- The pooler starts every server session with it, the console's and its own look-up login's among them.
GRANT EXECUTE ON FUNCTION xelorin_session_start() TO qrx, qrx_console, qrx_pooler;

-- The turns of the log-in work (functions.sql): session advisory locks that the log-in functions take and give back
-- within one call.
GRANT EXECUTE ON FUNCTION pg_catalog.pg_try_advisory_lock(integer, integer),
    pg_catalog.pg_advisory_lock(integer, integer), pg_catalog.pg_advisory_unlock(integer, integer),
    pg_catalog.pg_advisory_unlock_all() TO qrx_owner;
