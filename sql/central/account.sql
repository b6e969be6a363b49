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
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT xelorin_session_level(p_user, p_token) >= 9 AND xelorin_caller_is_first_admin(p_user, p_token);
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
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT u."用户号"::text, u."远程否", u."身份", u."位置", u."阶段", u."类别", u."性质", u."难度", u."权限级",
           u."信誉度", u."权力8", u."资金数", u."虚拟金", u."积分数", u."下载数", u."上传数", u."垃圾数", u."审核数",
           u."过期日期", u."加入日期", u."修改日期", u."登录日期", u."考题数", u."考试分钟", u."知识题数",
           u."判断题数", u."单选题数", u."多选题数", u."填空题数", u."解答题数", u."总题数", u."已用分钟",
           u."总题号", u."考题号", u."试卷号"
      FROM "用户表" AS u
     WHERE u."用户号" = p_user AND xelorin_session_level(p_user, p_token) IS NOT NULL
     LIMIT 1;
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
    IF length(p_weiguanlian) > 20 OR length(p_xingming) > 20 OR length(p_shenfenzheng) > 20
       OR length(p_hangye) > 10 OR length(p_zhiwu) > 10 OR length(p_youjian) > 50 OR length(p_qq) > 20
       OR length(p_dianhua) > 20 OR length(p_shouji) > 20 OR length(p_youbian) > 10 OR length(p_dizhi) > 100
       OR length(p_kaihuhang) > 50 OR length(p_zhanghao) > 20 OR length(p_shuoming) > 255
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
    IF p_kaoshifenzhong NOT BETWEEN 0 AND 9999 OR length(p_weizhi) > 50 OR length(p_jieduan) > 50
       OR length(p_leibie) > 50 OR length(p_xingzhi) > 50 OR length(p_nandu) > 50 THEN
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
-- Passwords arrive as typed (the new one already cleaned) and only a bcrypt hash is stored.
-- Results ("结果", "令牌"):
--   -1  not authenticated, or the new password is not 5 to 12 characters;
--    1  an ordinary caller named another account (nor does it tell whether that account exists), or a
--       privileged caller named an account of a higher level than his;
--    0  (privileged caller) no such account;    2  (privileged caller) changed;
--    3  (ordinary caller, own account) the change was tried. Like the log-in, the answer is a fresh token that
--       opens a session, from the next transaction on, only when the old password was right and the new one is
--       in place; then every other session of the account has ended. The caller learns the outcome only by using
--       the token after this transaction has committed together with its count of failures, so rolling back a
--       wrong guess, or a right one, teaches nothing; each guess waits as the log-in does.
DROP FUNCTION IF EXISTS "XiuGaiYcUserMM"(text, text, text, text, text);
CREATE FUNCTION "XiuGaiYcUserMM"(p_user text, p_token text, p_target text, p_old text, p_new text)
RETURNS TABLE ("结果" integer, "令牌" text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_key text := left(coalesce(p_target, ''), 64);
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
    v_hash text;
    v_found boolean;
    v_target_level integer;
    v_ok boolean := false;
    v_failures integer;
BEGIN
    IF xelorin_caller_level(p_user, p_token) IS NULL
       OR length(coalesce(p_new, '')) NOT BETWEEN 5 AND 12 THEN
        RETURN QUERY SELECT -1, NULL::text;
        RETURN;
    END IF;

    IF xelorin_caller_sets_passwords(p_user, p_token) THEN
        SELECT true, u."信誉度" INTO v_found, v_target_level FROM "用户表" AS u WHERE u."用户号" = p_target;
        IF NOT coalesce(v_found, false) THEN
            RETURN QUERY SELECT 0, NULL::text;
            RETURN;
        END IF;
        -- An administrator does not take over an account of a higher level than his own.
        IF v_target_level > xelorin_caller_level(p_user, p_token) THEN
            RETURN QUERY SELECT 1, NULL::text;
            RETURN;
        END IF;
        UPDATE "用户表" AS u SET "密码" = xelorin_crypto.crypt(p_new, xelorin_crypto.gen_salt('bf', 8))
         WHERE u."用户号" = p_target;
        DELETE FROM "登录会话" AS s
         WHERE s."用户号" = p_target
           AND (p_target <> p_user OR s."令牌哈希" <> xelorin_crypto.digest(coalesce(p_token, ''), 'sha256'));
        RETURN QUERY SELECT 2, NULL::text;
        RETURN;
    END IF;

    IF p_target IS DISTINCT FROM p_user THEN
        RETURN QUERY SELECT 1, NULL::text;
        RETURN;
    END IF;

    -- Attempts for one account take turns with its log-ins and wait as they do.
    PERFORM pg_advisory_xact_lock(hashtextextended('xelorin-login:' || v_key, 0));
    SELECT CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 0 ELSE f."次数" END
      INTO v_failures
      FROM "登录失败" AS f WHERE f."用户号" = v_key;
    PERFORM pg_sleep(0.3 + CASE WHEN coalesce(v_failures, 0) > 0
                                THEN least(0.25 * power(2, least(v_failures, 8) - 1), 5) ELSE 0 END);
    SELECT u."密码" INTO v_hash FROM "用户表" AS u WHERE u."用户号" = p_target;
    IF v_hash LIKE '$2_$%' AND coalesce(p_old, '') <> '' THEN
        v_ok := xelorin_crypto.crypt(p_old, v_hash) = v_hash;
    ELSE
        PERFORM xelorin_crypto.crypt(coalesce(p_old, ''), '$2a$08$Xelorin.dummy.salt.abc');
    END IF;

    IF v_ok THEN
        UPDATE "用户表" AS u SET "密码" = xelorin_crypto.crypt(p_new, xelorin_crypto.gen_salt('bf', 8))
         WHERE u."用户号" = p_target;
        DELETE FROM "登录失败" AS f WHERE f."用户号" = v_key;
        DELETE FROM "登录会话" AS s WHERE s."用户号" = p_target;
        INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间", "发放事务")
        VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_target, localtimestamp(0),
                localtimestamp(0) + interval '12 hours', pg_current_xact_id());
    ELSE
        -- the same hashing work as a change, so that the time taken does not tell the outcome either
        PERFORM xelorin_crypto.crypt(p_new, xelorin_crypto.gen_salt('bf', 8));
        INSERT INTO "登录失败" AS f ("用户号", "次数", "最后时间")
        VALUES (v_key, 1, localtimestamp(0))
        ON CONFLICT ("用户号") DO UPDATE
            SET "次数" = CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 1
                              ELSE f."次数" + 1 END,
                "最后时间" = localtimestamp(0);
    END IF;
    RETURN QUERY SELECT 3, v_token;
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION "YcShouTeQuan"(text, text), "YcUserPeiZhi"(text, text),
    "XiuGaiYcUser1"(text, text, text, text, boolean, integer, text, text, text, text, text, text, text, text, text,
                    text, text, text),
    "XiuGaiYcUser2"(text, text, integer, text, text, text, text, text),
    "XiuGaiYcUserMM"(text, text, text, text, text) TO qrx;
