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

-- Newest program version, newest base-database version and the server's clock; also the connection test.
CREATE OR REPLACE FUNCTION "ReadVb6SqlVersion"()
RETURNS TABLE ("verVb6" real, "verSql" real, "SqlNow" timestamp(0))
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(v."程序版号", 0)::real, coalesce(v."新版号", 0)::real, localtimestamp(0)
      FROM (SELECT 1) AS one
      LEFT JOIN "版本表" AS v ON v."软件ID" = 'QrxTiKu100';
$$;

-- The level of an authenticated caller, or Null when the user number and token do not form a live session.
-- A session counts only from the transaction after the one that opened it (see "YcDengLu").
CREATE OR REPLACE FUNCTION xelorin_caller_level(p_user text, p_token text)
RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT u."信誉度"::integer
      FROM "登录会话" AS s
      JOIN "用户表" AS u ON u."用户号" = s."用户号"
     WHERE s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
       AND s."用户号" = p_user
       AND s."到期时间" > localtimestamp
       AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned();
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
    IF length(p_user) > 8 OR octet_length(p_token) > 128 THEN
        RAISE EXCEPTION USING ERRCODE = '22001', MESSAGE = 'user number or session token too long';
    END IF;
    v_level := xelorin_caller_level(p_user, p_token);
    IF v_level IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'XS001', MESSAGE = '远程用户的登录已失效，请重新登录。';
    END IF;
    RETURN v_level;
END
$$;

-- True for an authenticated caller who is the first privileged user at level 9.
CREATE OR REPLACE FUNCTION xelorin_caller_is_first_admin(p_user text, p_token text)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(xelorin_caller_level(p_user, p_token) >= 9, false)
       AND p_user = (SELECT s."值" FROM "服务器设置" AS s WHERE s."名称" = '首特权用户');
$$;

-- Remote log-in with the password the user typed, compared with the stored salted hash. The result is always a
-- fresh token; it opens a session only when the password was right, which the caller learns by using it
-- ("ReadYcUser") in a later transaction, that is after this one has committed together with its count of
-- failures. Cancelling the call, letting it time out or rolling it back therefore teaches nothing. Calls for
-- one user number take turns, and after recent failures each waits (0.25 s doubling up to 5 s) before the
-- password is checked, so that neither timing nor parallel calls get around the delay. A success or
-- 15 quiet minutes reset the count.
DROP FUNCTION IF EXISTS "YcDengLu"(text, text);
CREATE FUNCTION "YcDengLu"(p_user text, p_password text)
RETURNS text
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_key text := left(coalesce(p_user, ''), 64);
    v_hash text;
    v_ok boolean := false;
    v_failures integer;
    v_token text := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended('xelorin-login:' || v_key, 0));
    SELECT CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 0 ELSE f."次数" END
      INTO v_failures
      FROM "登录失败" AS f WHERE f."用户号" = v_key;
    IF coalesce(v_failures, 0) > 0 THEN
        PERFORM pg_sleep(least(0.25 * power(2, least(v_failures, 8) - 1), 5));
    END IF;

    SELECT u."密码" INTO v_hash FROM "用户表" AS u WHERE u."用户号" = p_user;
    IF v_hash LIKE '$2_$%' AND coalesce(p_password, '') <> '' THEN
        v_ok := xelorin_crypto.crypt(p_password, v_hash) = v_hash;
    ELSE
        -- the same work for an unknown user number, so that timing does not tell which numbers exist
        PERFORM xelorin_crypto.crypt(coalesce(p_password, ''), '$2a$08$Xelorin.dummy.salt.abc');
    END IF;

    IF v_ok THEN
        DELETE FROM "登录失败" AS f WHERE f."用户号" = v_key;
        DELETE FROM "登录会话" AS s WHERE s."到期时间" <= localtimestamp;
        DELETE FROM "登录会话" AS s
         WHERE s."用户号" = p_user
           AND s."令牌哈希" NOT IN (SELECT k."令牌哈希" FROM "登录会话" AS k WHERE k."用户号" = p_user
                                    ORDER BY k."发放时间" DESC LIMIT 4);
        INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间", "发放事务")
        VALUES (xelorin_crypto.digest(v_token, 'sha256'), p_user, localtimestamp(0),
                localtimestamp(0) + interval '12 hours', pg_current_xact_id());
        UPDATE "用户表" AS u SET "登录日期" = CURRENT_DATE WHERE u."用户号" = p_user;
    ELSE
        INSERT INTO "登录失败" AS f ("用户号", "次数", "最后时间")
        VALUES (v_key, 1, localtimestamp(0))
        ON CONFLICT ("用户号") DO UPDATE
            SET "次数" = CASE WHEN f."最后时间" < localtimestamp - interval '15 minutes' THEN 1
                              ELSE f."次数" + 1 END,
                "最后时间" = localtimestamp(0);
    END IF;
    RETURN v_token;
END
$$;

-- Ends a session (one opened by an earlier transaction, as everywhere).
CREATE OR REPLACE FUNCTION "YcDengChu"(p_user text, p_token text)
RETURNS integer
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    WITH gone AS (
        DELETE FROM "登录会话" AS s
         WHERE s."用户号" = p_user AND s."令牌哈希" = xelorin_crypto.digest(coalesce(p_token, ''), 'sha256')
           AND s."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()
        RETURNING 1)
    SELECT count(*)::integer FROM gone;
$$;

-- The caller's own account row, without the password; no row unless the session is live.
CREATE OR REPLACE FUNCTION "ReadYcUser"(p_user text, p_token text)
RETURNS SETOF "用户帐户"
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT a.* FROM "用户帐户" AS a
     WHERE a."用户号" = p_user AND xelorin_caller_level(p_user, p_token) IS NOT NULL
     LIMIT 1;
$$;

-- Upload of the shared connection data (scrambled texts as UTF-16LE bytes) and remark into the central version row; only the first privileged
-- user at level 9. Result 1 written, 0 no central row, -1 refused; an ended session raises XS001.
CREATE OR REPLACE FUNCTION "ShangChuan_BanBen"(p_user text, p_token text, p_xinbanshuoming bytea,
                                              p_sqlshujuku bytea, p_sqlchuandizhi bytea, p_beizhu text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_session_level(p_user, p_token) < 9
       OR NOT xelorin_caller_is_first_admin(p_user, p_token) THEN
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
