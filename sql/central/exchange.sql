-- Functions and grants of the exchange features (after grants.sql, which revokes everything first).
-- Papers and questions reach the central tables only through these functions. Each first refuses an argument
-- longer than the client itself ever sends (SQLSTATE 22001: the rich-text boxes' lengths as their writer can
-- express them, the editor's picture limit, the table columns), then authenticates the caller by user number and
-- session token (an ended session raises XS001) and takes level and privileges from the server's rows.
SET ROLE qrx_owner;

-- Who downloaded which paper, and when. A download's charge and this row are written together; the paper's
-- questions are handed out only against a row written by an earlier, committed transaction, so a caller who
-- rolls the download back (or drops the connection before its commit) has neither paid nor got the questions.
-- The row makes every later download of the same user a re-download, whatever the client says. Its 次数 counts
-- the user's downloads of the paper: the paper's download count is their sum, so that no download waits on a row
-- that other users' downloads share.
CREATE TABLE IF NOT EXISTS "下载记录" (
    "用户号"   varchar(8) NOT NULL,
    "试卷号"   varchar(20) NOT NULL,
    "下载时间" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "扣减数"   integer NOT NULL DEFAULT 0,
    "发放事务" xid8 NOT NULL DEFAULT '0',
    "次数"     integer NOT NULL DEFAULT 1,
    PRIMARY KEY ("用户号", "试卷号")
);
ALTER TABLE "下载记录" ADD COLUMN IF NOT EXISTS "次数" integer NOT NULL DEFAULT 1;
CREATE INDEX IF NOT EXISTS "下载记录_试卷号" ON "下载记录" ("试卷号");

-- Uploads being sent. An upload is sent in short calls, each a transaction of its own, into a staging area that
-- belongs to the caller's upload, and a last call applies the staged paper and all its questions in one
-- transaction ("ShangChuan_TiJiao"), so that no central transaction spans the calls of an upload however long the
-- sending takes. The upload token (24 random bytes as hex; only its SHA-256 is kept) is made by the server when
-- the paper row is sent and bound to the caller's user number: only a call with that user's live session and the
-- token reads, adds to, applies or discards the upload. One open upload per user: a new one replaces the old and
-- its staged rows. An upload left alone for an hour is void, and the next upload (of anybody) tidies it away.
-- Bounds per upload: 10,000 questions and 256 MiB of staged text and pictures (xelorin_upload_bounds). Nothing
-- here is logged: after a crash of the server the uploads being sent are gone and are sent again. The client role
-- has no right on either table.
CREATE UNLOGGED TABLE IF NOT EXISTS "上传批次" (
    "批次号"   bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    "令牌哈希" bytea NOT NULL UNIQUE,
    "上传人"   varchar(8) NOT NULL UNIQUE,
    "最近时间" timestamptz NOT NULL DEFAULT clock_timestamp(),  -- the last call that used the upload
    "题数"     integer NOT NULL DEFAULT 0,                      -- staged questions
    "字节数"   bigint NOT NULL DEFAULT 0,                       -- their text and picture bytes
    -- the paper row as sent
    "编号"     varchar(20) NOT NULL,
    "名称"     varchar(50) NOT NULL DEFAULT '',
    "用户号"   varchar(8) NOT NULL DEFAULT '',
    "父关联"   varchar(20) NOT NULL DEFAULT '',
    "位置"     varchar(20) NOT NULL DEFAULT '',
    "阶段"     varchar(20) NOT NULL DEFAULT '',
    "类别"     varchar(20) NOT NULL DEFAULT '',
    "性质"     varchar(20) NOT NULL DEFAULT '',
    "难度"     varchar(20) NOT NULL DEFAULT '',
    "位关联"   varchar(20) NOT NULL DEFAULT '',
    "备注"     varchar(2000) NOT NULL DEFAULT '',
    "修改否"   boolean NOT NULL DEFAULT false,
    "信誉度"   integer,
    "虚拟金"   integer,
    "上传数"   bigint
);
CREATE UNLOGGED TABLE IF NOT EXISTS "上传暂存" (
    "批次号"   bigint NOT NULL REFERENCES "上传批次" ("批次号") ON DELETE CASCADE,
    "发表号"   varchar(40) NOT NULL,
    "序号"     integer NOT NULL,  -- the order in which the questions came
    "字节数"   integer NOT NULL,
    "用户号"   varchar(8) NOT NULL DEFAULT '',
    "表情号"   integer NOT NULL DEFAULT 0,
    "信誉度"   integer,           -- as sent; the level rule is applied with the caller's level at apply time
    "发表日期" timestamp(0),
    "修改日期" timestamp(0),
    "位置"     text NOT NULL DEFAULT '',
    "阶段"     text NOT NULL DEFAULT '',
    "类别"     text NOT NULL DEFAULT '',
    "性质"     text NOT NULL DEFAULT '',
    "难度"     text NOT NULL DEFAULT '',
    "试卷号"   varchar(20) NOT NULL,
    "排序"     integer NOT NULL DEFAULT 0,
    "近关联"   varchar(20),
    "问题"     text,
    "问TXT"    varchar(250),
    "图片"     text,
    "位图"     bytea,
    "选A"      text,
    "选B"      text,
    "选C"      text,
    "选D"      text,
    "选E"      text,
    "答案"     text,
    "图片2"    text,
    "位图2"    bytea,
    "解答"     text,
    "答题秒数" integer NOT NULL DEFAULT 30,
    "修改数"   integer NOT NULL DEFAULT 0,
    "得分数"   real NOT NULL DEFAULT 1,
    PRIMARY KEY ("批次号", "发表号")
);
-- Uploads applied, kept a day: the window whose last call of an upload got no answer asks the server whether it was
-- applied ("ShangChuan_ChaXun"). Written in the apply's own transaction, so it is there exactly when the upload is;
-- logged like the papers it speaks of. Each apply removes a few rows older than a day.
CREATE TABLE IF NOT EXISTS "上传结果" (
    "令牌哈希" bytea PRIMARY KEY,
    "上传人"   varchar(8) NOT NULL,
    "时间"     timestamptz NOT NULL DEFAULT clock_timestamp(),
    "结果"     integer NOT NULL,   -- 3 the paper was created, 2 updated
    "新上传"   integer NOT NULL,
    "新修改"   integer NOT NULL,
    "总题数"   integer
);
CREATE INDEX IF NOT EXISTS "上传结果_时间" ON "上传结果" ("时间");
-- Pictures are compressed already: kept out of line as they are. (No index on 上传批次.最近时间: the table holds a
-- row per user at most, and the update of an upload's counts at every question stays a HOT update.)
ALTER TABLE "上传暂存" ALTER COLUMN "位图" SET STORAGE EXTERNAL, ALTER COLUMN "位图2" SET STORAGE EXTERNAL;

-- What each user wrote into the staging area in the current hour (xelorin_staging_admit): bytes written, not bytes
-- held, so a question sent again counts again and a new upload starts no new count. A window starts at the first
-- write after the last one ended. Lost with the staging area in a crash, which empties that area as well.
CREATE UNLOGGED TABLE IF NOT EXISTS "上传流量" (
    "用户号"   varchar(8) PRIMARY KEY,
    "窗口开始" timestamptz NOT NULL,
    "字节数"   bigint NOT NULL DEFAULT 0
);
-- Space given back promptly: a deleted or replaced staged row leaves dead space in the table files that only a
-- vacuum makes reusable (a file never shrinks by itself), so the autovacuum takes these tables up after a few
-- hundred dead rows rather than a fifth of the table, without pausing; the script's sentinel tidies them as well
-- (xelorin_staging_tidy). Room left on every page keeps the update of a staged row, an upload's counts and a
-- user's count in place (HOT), reusing the page's own dead space.
ALTER TABLE "上传暂存" SET (fillfactor = 70, autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 200,
                           autovacuum_vacuum_cost_delay = 0, toast.autovacuum_vacuum_scale_factor = 0,
                           toast.autovacuum_vacuum_threshold = 200, toast.autovacuum_vacuum_cost_delay = 0);
ALTER TABLE "上传批次" SET (fillfactor = 50, autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 200,
                           autovacuum_vacuum_cost_delay = 0);
ALTER TABLE "上传流量" SET (fillfactor = 50, autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 200,
                           autovacuum_vacuum_cost_delay = 0);

-- The download count of each paper that was downloaded (the remote paper list shows it).
CREATE OR REPLACE VIEW "试卷下载数" AS
SELECT d."试卷号", sum(d."次数")::integer AS "下载数" FROM "下载记录" AS d GROUP BY d."试卷号";

-- Sizes of what the client sends ("xelorin_too_long", SQLSTATE 22001): the table columns; the longest rich text that
-- the writer makes of a box's maximum length (500 characters for a question or worked answer, 100 for an option;
-- each character may carry its own font, size, colours and offset); the question editor's picture limit (300 KB).
-- The check that an earlier installer made for this file goes.
DROP FUNCTION IF EXISTS xelorin_refuse_oversize(boolean, text);

-- Either privileged user number (from the server's settings) or a level of 8 or more.
CREATE OR REPLACE FUNCTION xelorin_caller_is_privileged(p_user text, p_level integer)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce(p_level >= 8, false)
        OR EXISTS (SELECT 1 FROM "服务器设置" AS s
                    WHERE s."名称" IN ('首特权用户', '次特权用户') AND s."值" = p_user);
$$;

-- The user number that an identifier of the program's own form begins with (the owner's number followed by the date
-- and time: 12 digits for a paper, or 8 digits, an hour letter and 3 digits for a question); NULL for an identifier of
-- another form.
CREATE OR REPLACE FUNCTION xelorin_id_prefix(p_id text)
RETURNS text
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN length(p_id) >= 12 AND right(p_id, 12) ~ '^[0-9]{8}([0-9]{4}|[A-NP-Y][0-9]{3})$'
                THEN left(p_id, length(p_id) - 12) END;
$$;

-- True when an identifier of the program's own form carries another number than p_owner. Such identifiers are
-- predictable, so nobody may take one in another user's scheme first (the owner's own upload would then be refused).
CREATE OR REPLACE FUNCTION xelorin_foreign_id(p_id text, p_owner text)
RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT coalesce(xelorin_id_prefix(p_id) IS DISTINCT FROM coalesce(p_owner, ''), false)
       AND xelorin_id_prefix(p_id) IS NOT NULL;
$$;

-- The level an uploaded question (or a new paper) carries on the server: 4 is added to a level below 4; only an
-- administrator (level 8 or more) can bring a level of 8 or 9, which the server reserves for fixed and priced
-- papers; nothing goes above 9.
CREATE OR REPLACE FUNCTION xelorin_upload_level(p_sent integer, p_caller_level integer)
RETURNS smallint
LANGUAGE sql IMMUTABLE
AS $$
    SELECT least(CASE WHEN coalesce(p_sent, 0) >= 4 THEN coalesce(p_sent, 0) ELSE greatest(coalesce(p_sent, 0), 0) + 4 END,
                 CASE WHEN p_caller_level >= 8 THEN 9 ELSE 7 END)::smallint;
$$;

-- A picture type that may later name a local file: empty (no picture) or one of the fixed list.
CREATE OR REPLACE FUNCTION xelorin_picture_type_ok(p_type text)
RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT p_type IS NULL OR btrim(p_type) = ''
        OR lower(btrim(p_type)) IN ('jpg', 'jpeg', 'gif', 'png', 'bmp', 'swf');
$$;

-- Why the server refuses a paper row of an upload, or a NULL reason when it takes it (the row as read before: found,
-- owner and level). Reasons: 'owner' an existing paper of another user for a caller who is not privileged, or a new
-- paper whose owner is not the caller (detail: that owner); 'fixed' an existing paper that an administrator fixed
-- (level 8 or more); 'builtin' a new paper of the built-in user "单机用户" or in its scheme: every installation has its
-- own built-in user, whose items belong to no remote account until it hands them over; 'scheme' a new number in
-- another user's scheme (detail: that user number).
CREATE OR REPLACE FUNCTION xelorin_paper_refusal(p_user text, p_priv boolean, p_id text, p_owner text,
                                                 p_found boolean, p_old_owner text, p_old_level integer,
                                                 OUT reason text, OUT detail text)
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF p_found THEN
        IF NOT (p_old_owner = p_user OR p_priv) THEN
            reason := 'owner';
            detail := p_old_owner;
        ELSIF p_old_level >= 8 THEN
            reason := 'fixed';
        END IF;
    ELSIF p_owner = '单机用户' OR xelorin_id_prefix(p_id) = '单机用户' THEN
        reason := 'builtin';
    ELSIF NOT (p_owner = p_user OR p_priv) THEN
        reason := 'owner';
        detail := p_owner;
    ELSIF xelorin_foreign_id(p_id, p_owner) THEN
        reason := 'scheme';
        detail := xelorin_id_prefix(p_id);
    END IF;
END
$$;

-- Why the server refuses a question of an upload, or a NULL reason when it takes it (the paper it goes into is
-- checked apart; the question's row as read before: found, author, paper, and that paper's owner and level).
-- Reasons: 'picture' a picture type outside the fixed list (detail: the type); 'builtin' a question of the built-in
-- user (its author, or a new number in its scheme); 'author' for a caller who is not privileged, a new question of
-- another author or an existing one whose author he is not and whose paper is not his, or an upload that would
-- change its author (detail: the author); 'fixed' an existing question of a paper fixed by an administrator, for a
-- caller below level 8 (detail: that paper); 'scheme' a new number in another user's scheme (detail: that number).
-- Below the privileged levels a caller thus writes questions only as their author.
-- An immutable SQL function of one row, so that the planner inlines it into the statements that check every
-- question of an upload (a PL/pgSQL function there would be a call per question); the reason is worked out once a
-- row (OFFSET 0: else the planner would copy its expression into every place that names it). An earlier installer's
-- function of the same arguments returned one record instead of a set: replaced.
DROP FUNCTION IF EXISTS xelorin_question_refusal(text, integer, boolean, text, text, text, text, boolean, text, text,
                                                 text, integer);
CREATE FUNCTION xelorin_question_refusal(p_user text, p_level integer, p_priv boolean, p_id text,
                                         p_author text, p_picture text, p_picture2 text,
                                         p_found boolean, p_old_author text, p_old_paper text,
                                         p_old_owner text, p_old_level integer)
RETURNS TABLE (reason text, detail text)
LANGUAGE sql IMMUTABLE
AS $$
    SELECT x.reason,
           CASE x.reason
               WHEN 'picture' THEN CASE WHEN xelorin_picture_type_ok(p_picture) THEN p_picture2 ELSE p_picture END
               WHEN 'author' THEN CASE WHEN p_found THEN p_old_author ELSE p_author END
               WHEN 'fixed' THEN p_old_paper
               WHEN 'scheme' THEN xelorin_id_prefix(p_id)
           END
      FROM (SELECT CASE
                       WHEN NOT xelorin_picture_type_ok(p_picture) OR NOT xelorin_picture_type_ok(p_picture2)
                           THEN 'picture'
                       WHEN p_author = '单机用户' OR (NOT p_found AND xelorin_id_prefix(p_id) = '单机用户') THEN 'builtin'
                       WHEN p_found THEN
                           CASE WHEN NOT p_priv
                                     AND (coalesce(p_author, '') <> p_old_author
                                          OR NOT (p_old_author = p_user OR coalesce(p_old_owner = p_user, false)))
                                    THEN 'author'
                                WHEN coalesce(p_old_level, 0) >= 8 AND p_level < 8 THEN 'fixed'
                           END
                       WHEN NOT p_priv AND coalesce(p_author, '') <> p_user THEN 'author'
                       WHEN xelorin_foreign_id(p_id, CASE WHEN p_priv THEN p_author ELSE p_user END) THEN 'scheme'
                   END AS reason
            OFFSET 0) AS x;
$$;

-- The bounds of one upload: the questions it may stage and the bytes of their texts and pictures. The upload window
-- checks a paper against them before it sends anything (VdqMyShangXia::UploadTooLarge).
CREATE OR REPLACE FUNCTION xelorin_upload_bounds(OUT questions integer, OUT bytes bigint)
LANGUAGE sql IMMUTABLE
AS $$
    SELECT 10000, 268435456::bigint;
$$;

-- The bounds of the staging area, server settings in 服务器设置 (a whole number of bytes): 上传小时限额 what one user
-- may write into it within an hour (512 MiB unless set: two uploads of the largest size an hour, far more than anybody
-- types), 上传暂存上限 the size of its tables on disk with their out-of-line values and indexes (2 GiB unless set).
CREATE OR REPLACE FUNCTION xelorin_staging_limits(OUT hourly bigint, OUT area bigint)
LANGUAGE sql STABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT coalesce((SELECT s."值"::bigint FROM "服务器设置" AS s
                      WHERE s."名称" = '上传小时限额' AND s."值" ~ '^[0-9]{1,18}$'), 536870912),
           coalesce((SELECT s."值"::bigint FROM "服务器设置" AS s
                      WHERE s."名称" = '上传暂存上限' AND s."值" ~ '^[0-9]{1,18}$'), 2147483648);
$$;

-- The size of the staging area on disk, dead space included (what the disk holds): a few look-ups of file sizes.
CREATE OR REPLACE FUNCTION xelorin_staging_size()
RETURNS bigint
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT pg_total_relation_size('"上传暂存"'::regclass) + pg_total_relation_size('"上传批次"'::regclass)
         + pg_total_relation_size('"上传流量"'::regclass);
$$;

-- Admits a write into the staging area by p_user of p_bytes (texts and pictures as sent) in p_rows rows, each row
-- counted with 1 KiB more for the space a row and its index entries take beside its values; or refuses it. 0
-- admitted, and counted in the user's hour (上传流量); -5 the user's writes of this hour would pass 上传小时限额; -6 the
-- staging area has no room (its size and this write would pass 上传暂存上限): the server is busy. Every function that
-- writes staged rows calls it once a call, with all it is about to write, after its own checks and right before it
-- writes, and returns a refusal as it stands, writing nothing. The user's count row stays locked until the caller's
-- transaction ends: one user's writes take turns, other users' never wait on it.
CREATE OR REPLACE FUNCTION xelorin_staging_admit(p_user text, p_bytes bigint, p_rows integer DEFAULT 1)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_bytes bigint := greatest(coalesce(p_bytes, 0), 0) + 1024 * greatest(coalesce(p_rows, 1), 1);
    v_limits record;
    v_now timestamptz := clock_timestamp();
    v_start timestamptz;
    v_used bigint;
BEGIN
    v_limits := xelorin_staging_limits();
    INSERT INTO "上传流量" AS t ("用户号", "窗口开始", "字节数") VALUES (p_user, v_now, 0)
    ON CONFLICT ON CONSTRAINT "上传流量_pkey" DO NOTHING;
    SELECT t."窗口开始", t."字节数" INTO v_start, v_used FROM "上传流量" AS t WHERE t."用户号" = p_user
       FOR NO KEY UPDATE;
    IF v_start <= v_now - interval '1 hour' THEN
        v_start := v_now;
        v_used := 0;
    END IF;
    IF v_used + v_bytes > v_limits.hourly THEN
        RETURN -5;
    END IF;
    IF xelorin_staging_size() + v_bytes > v_limits.area THEN
        RETURN -6;
    END IF;
    UPDATE "上传流量" AS t SET "窗口开始" = v_start, "字节数" = v_used + v_bytes WHERE t."用户号" = p_user;
    RETURN 0;
END
$$;

-- Room for an upload, asked before it is sent, with the bytes it would write (texts and pictures as sent, the paper
-- row's texts included) in p_rows rows (the paper row and the questions): "需要" what the upload would count as
-- xelorin_staging_admit counts it, "剩余" what the caller may still write this hour, "限额" the hourly bound, "分钟"
-- the minutes until the caller's hour ends (0 without one), "繁忙" true when the staging area has no room for the
-- upload now. Nothing is written.
CREATE OR REPLACE FUNCTION "ShangChuan_EDu"(p_user text, p_token text, p_bytes bigint, p_rows integer)
RETURNS TABLE ("需要" bigint, "剩余" bigint, "限额" bigint, "分钟" integer, "繁忙" boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_needed bigint := greatest(coalesce(p_bytes, 0), 0) + 1024 * greatest(coalesce(p_rows, 1), 1);
    v_limits record;
    v_start timestamptz;
    v_used bigint;
BEGIN
    PERFORM xelorin_session_level(p_user, p_token);
    v_limits := xelorin_staging_limits();
    SELECT t."窗口开始", t."字节数" INTO v_start, v_used FROM "上传流量" AS t
     WHERE t."用户号" = p_user AND t."窗口开始" > clock_timestamp() - interval '1 hour';
    RETURN QUERY
    SELECT v_needed, greatest(v_limits.hourly - coalesce(v_used, 0), 0), v_limits.hourly,
           coalesce(ceil(extract(epoch FROM v_start + interval '1 hour' - clock_timestamp()) / 60)::integer, 0),
           xelorin_staging_size() + v_needed > v_limits.area;
END
$$;

-- Upkeep of the staging area, run by the server's administrator (the script's sentinel, every 10 s), never by the
-- client role: deletes the uploads left alone for an hour and the counts of hours that have ended, and gives the
-- files of "上传暂存" back to the system when it holds no staged question and they have grown past 1 MiB (TRUNCATE,
-- only when no call is using the table at that moment: nothing waits on it). Answers what to run next, outside a transaction: 'vacuum' (VACUUM of the
-- three tables, which makes their dead space reusable), 'full' (VACUUM FULL of "上传暂存" and "上传批次": the area is
-- past half its bound with three quarters of it dead or free, so the files are written anew with only the rows still
-- staged; at most 64 MiB of them, written in a moment, while the calls of the uploads wait), or '' when the files
-- were just emptied.
CREATE OR REPLACE FUNCTION xelorin_staging_tidy()
RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_size bigint;
    v_held bigint;
BEGIN
    DELETE FROM "上传批次" AS b
     WHERE b."批次号" IN (SELECT o."批次号" FROM "上传批次" AS o
                          WHERE o."最近时间" < clock_timestamp() - interval '1 hour' FOR UPDATE SKIP LOCKED);
    DELETE FROM "上传流量" AS t
     WHERE t."用户号" IN (SELECT o."用户号" FROM "上传流量" AS o
                          WHERE o."窗口开始" < clock_timestamp() - interval '1 hour' FOR UPDATE SKIP LOCKED);
    BEGIN
        LOCK TABLE "上传暂存" IN ACCESS EXCLUSIVE MODE NOWAIT;
        IF NOT EXISTS (SELECT 1 FROM "上传暂存") AND pg_total_relation_size('"上传暂存"'::regclass) > 1048576 THEN
            TRUNCATE "上传暂存";
            RETURN '';
        END IF;
    EXCEPTION WHEN lock_not_available THEN
        NULL; -- in use: tried again at the next round
    END;
    v_size := xelorin_staging_size();
    SELECT coalesce(sum(b."字节数"), 0) INTO v_held FROM "上传批次" AS b;
    IF v_size > (xelorin_staging_limits()).area / 2 AND v_held < least(v_size / 4, 67108864) THEN
        RETURN 'full';
    END IF;
    RETURN 'vacuum';
END
$$;

-- The caller's open upload of this token (locked as asked), or nothing: a token of another user, one replaced by a
-- newer upload of the same user, applied, discarded, left alone for an hour, or forged finds nothing.
CREATE OR REPLACE FUNCTION xelorin_open_upload(p_user text, p_upload text)
RETURNS bigint
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT b."批次号" FROM "上传批次" AS b
     WHERE b."令牌哈希" = xelorin_crypto.digest(coalesce(p_upload, ''), 'sha256') AND b."上传人" = p_user
       AND b."最近时间" > clock_timestamp() - interval '1 hour'
       FOR NO KEY UPDATE;
$$;

-- Upload of the paper row: opens the caller's upload (replacing an open one) and stages the row in it. "结果" 3 the
-- server has no paper of that number (it would be created), 2 the caller may change the existing one, 1 refused
-- (xelorin_paper_refusal), 0 refused (20 questions or fewer), -5 or -6 refused by the bounds of the staging area
-- (xelorin_staging_admit); with 3 or 2 the upload token. Nothing outside the
-- staging area is written: the paper changes only when the upload is applied, where its rules are checked again.
-- An earlier installer's function of the same arguments wrote the paper at once and answered a number; it goes.
DO $$
BEGIN
    IF (SELECT p.prorettype FROM pg_catalog.pg_proc AS p
         WHERE p.oid = to_regprocedure('"ShangChuan_ShiJuan"(text, text, text, text, text, text, text, text, text, text,
                                       text, text, text, integer, integer, integer, integer, integer, integer, integer,
                                       integer, integer, boolean, integer, integer, bigint, bigint)'))
       = 'integer'::regtype THEN
        DROP FUNCTION "ShangChuan_ShiJuan"(text, text, text, text, text, text, text, text, text, text, text, text,
                                           text, integer, integer, integer, integer, integer, integer, integer,
                                           integer, integer, boolean, integer, integer, bigint, bigint);
    END IF;
END
$$;
CREATE OR REPLACE FUNCTION "ShangChuan_ShiJuan"(
    "My用户号" text, "My密码" text, "SJ编号" text, "SJ名称" text, "SJ用户号" text, "SJ父关联" text,
    "SJ位置" text, "SJ阶段" text, "SJ类别" text, "SJ性质" text, "SJ难度" text, "SJ备注" text, "SJ位关联" text,
    "SJ总题数" integer, "SJ知识题数" integer, "SJ判断题数" integer, "SJ单选题数" integer, "SJ多选题数" integer,
    "SJ填空题数" integer, "SJ解答题数" integer, "SJ未审题数" integer, "SJ图片题数" integer, "SJ修改否" boolean,
    "SJ信誉度" integer, "SJ虚拟金" integer, "SJ上传数" bigint, "SJ下载数" bigint)
RETURNS TABLE ("结果" integer, "上传令牌" text)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_priv boolean;
    v_owner text;
    v_credit integer;
    v_found boolean;
    v_token text;
    v_batch bigint;
    v_admitted integer;
BEGIN
    IF xelorin_too_long("SJ编号", 20) OR xelorin_too_long("SJ名称", 50) OR xelorin_too_long("SJ用户号", 8)
       OR xelorin_too_long("SJ父关联", 20) OR xelorin_too_long("SJ位置", 20) OR xelorin_too_long("SJ阶段", 20)
       OR xelorin_too_long("SJ类别", 20) OR xelorin_too_long("SJ性质", 20) OR xelorin_too_long("SJ难度", 20)
       OR xelorin_too_long("SJ备注", 2000) OR xelorin_too_long("SJ位关联", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level("My用户号", "My密码");
    IF coalesce("SJ总题数", 0) <= 20 THEN
        RETURN QUERY SELECT 0, NULL::text;
        RETURN;
    END IF;
    v_priv := xelorin_caller_is_privileged("My用户号", v_level);
    SELECT p."用户号", p."信誉度" INTO v_owner, v_credit FROM "试卷库" AS p WHERE p."编号" = "SJ编号";
    v_found := FOUND;
    IF "SJ编号" IS NULL OR (xelorin_paper_refusal("My用户号", v_priv, "SJ编号", "SJ用户号", v_found, v_owner,
                                                  v_credit)).reason IS NOT NULL THEN
        RETURN QUERY SELECT 1, NULL::text;
        RETURN;
    END IF;
    -- Uploads left alone for an hour go, a few at a time, skipping any that a call is using.
    DELETE FROM "上传批次" AS b
     WHERE b."批次号" IN (SELECT o."批次号" FROM "上传批次" AS o
                          WHERE o."最近时间" < clock_timestamp() - interval '1 hour'
                          ORDER BY o."最近时间" LIMIT 4 FOR UPDATE SKIP LOCKED);
    v_admitted := xelorin_staging_admit("My用户号", octet_length(concat("SJ编号", "SJ名称", "SJ用户号", "SJ父关联",
                                                                      "SJ位置", "SJ阶段", "SJ类别", "SJ性质", "SJ难度",
                                                                      "SJ位关联", "SJ备注")));
    IF v_admitted <> 0 THEN
        RETURN QUERY SELECT v_admitted, NULL::text;
        RETURN;
    END IF;
    v_token := encode(xelorin_crypto.gen_random_bytes(24), 'hex');
    INSERT INTO "上传批次" AS b ("令牌哈希", "上传人", "最近时间", "题数", "字节数", "编号", "名称", "用户号", "父关联",
                                "位置", "阶段", "类别", "性质", "难度", "位关联", "备注", "修改否", "信誉度", "虚拟金",
                                "上传数")
    VALUES (xelorin_crypto.digest(v_token, 'sha256'), "My用户号", clock_timestamp(), 0, 0, "SJ编号",
            coalesce("SJ名称", ''), coalesce("SJ用户号", ''), coalesce("SJ父关联", ''), coalesce("SJ位置", ''),
            coalesce("SJ阶段", ''), coalesce("SJ类别", ''), coalesce("SJ性质", ''), coalesce("SJ难度", ''),
            coalesce("SJ位关联", ''), coalesce("SJ备注", ''), coalesce("SJ修改否", false), "SJ信誉度", "SJ虚拟金",
            "SJ上传数")
    ON CONFLICT ON CONSTRAINT "上传批次_上传人_key" DO UPDATE
        SET "令牌哈希" = EXCLUDED."令牌哈希", "最近时间" = EXCLUDED."最近时间", "题数" = 0, "字节数" = 0,
            "编号" = EXCLUDED."编号", "名称" = EXCLUDED."名称", "用户号" = EXCLUDED."用户号",
            "父关联" = EXCLUDED."父关联", "位置" = EXCLUDED."位置", "阶段" = EXCLUDED."阶段", "类别" = EXCLUDED."类别",
            "性质" = EXCLUDED."性质", "难度" = EXCLUDED."难度", "位关联" = EXCLUDED."位关联", "备注" = EXCLUDED."备注",
            "修改否" = EXCLUDED."修改否", "信誉度" = EXCLUDED."信誉度", "虚拟金" = EXCLUDED."虚拟金",
            "上传数" = EXCLUDED."上传数"
    RETURNING b."批次号" INTO v_batch;
    -- The replaced upload's questions.
    DELETE FROM "上传暂存" AS s WHERE s."批次号" = v_batch;
    RETURN QUERY SELECT CASE WHEN v_found THEN 2 ELSE 3 END, v_token;
END
$$;

-- A question row as an upload sends it (the arguments of "ShangChuan_ShiTi" after user number and token; the
-- calls that send many questions at once take an array of them).
DO $$
BEGIN
    IF to_regtype('xelorin_upload_question') IS NULL THEN
        CREATE TYPE xelorin_upload_question AS (
            "发表号" text, "用户号" text, "表情号" integer, "信誉度" integer, "发表日期" timestamp,
            "修改日期" timestamp, "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text, "试卷号" text,
            "排序" integer, "近关联" text, "问题" text, "问TXT" text, "图片" text, "位图" bytea, "选A" text,
            "选B" text, "选C" text, "选D" text, "选E" text, "答案" text, "图片2" text, "位图2" bytea, "解答" text,
            "答题秒数" integer, "修改数" integer, "得分数" real);
    END IF;
END
$$;

-- A value of the question longer than the client sends (the columns, the rich texts' and the editor's picture
-- limits).
CREATE OR REPLACE FUNCTION xelorin_question_too_long(q xelorin_upload_question)
RETURNS boolean
LANGUAGE sql IMMUTABLE
AS $$
    SELECT xelorin_too_long(q."发表号", 40) OR xelorin_too_long(q."用户号", 8) OR xelorin_too_long(q."位置", 50)
        OR xelorin_too_long(q."阶段", 50) OR xelorin_too_long(q."类别", 50) OR xelorin_too_long(q."性质", 50)
        OR xelorin_too_long(q."难度", 50) OR xelorin_too_long(q."试卷号", 20) OR xelorin_too_long(q."近关联", 20)
        OR xelorin_too_long(q."问TXT", 250) OR xelorin_too_long(q."答案", 255) OR xelorin_too_long(q."图片", 24)
        OR xelorin_too_long(q."图片2", 24) OR xelorin_too_long(q."问题", 262144)
        OR xelorin_too_long(q."解答", 262144) OR xelorin_too_long(q."选A", 65536)
        OR xelorin_too_long(q."选B", 65536) OR xelorin_too_long(q."选C", 65536) OR xelorin_too_long(q."选D", 65536)
        OR xelorin_too_long(q."选E", 65536) OR coalesce(octet_length(q."位图") > 307200, false)
        OR coalesce(octet_length(q."位图2") > 307200, false);
$$;

-- Stages questions into the open upload p_batch (its paper p_paper; p_count questions and p_bytes bytes staged so
-- far), in their order: the one place where questions enter the staging area. A row for each question staged
-- ("序号" its place in p_questions, from 1; "结果" 1 the server has no question of that number: it would be
-- created, 0 it has: it would be updated), ending with the first that is not staged: -2 refused (it goes into
-- another paper than the upload's, or xelorin_question_refusal names a reason, on the rows as they stand now) or -4
-- the upload would pass its bounds (xelorin_upload_bounds); nothing from that one on is staged. When the bounds of
-- the staging area (xelorin_staging_admit) refuse what the call would write, one row: 1 and -5 (the caller's hour)
-- or -6 (the area), and nothing is staged. The same number sent
-- again (in a later call) replaces the staged row; a number twice in one call fails the call. Sizes are checked
-- before (xelorin_question_too_long). The counts of the upload after it in "题数" and "字节数" of every row; the
-- caller writes them into 上传批次.
CREATE OR REPLACE FUNCTION xelorin_stage_questions(p_batch bigint, p_paper text, p_user text, p_level integer,
                                                   p_priv boolean, p_count integer, p_bytes bigint,
                                                   p_questions xelorin_upload_question[])
RETURNS TABLE ("序号" integer, "结果" integer, "题数" integer, "字节数" bigint)
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_result integer[];
    v_questions bigint[];
    v_bytes bigint[];
    v_size integer[];
    v_stop integer;
    v_last integer;
    v_admitted integer;
BEGIN
    -- Each question as it would be staged, with the upload's counts after it, in one pass over the rows it reads.
    SELECT array_agg(x.result ORDER BY x.n), array_agg(x.questions ORDER BY x.n), array_agg(x.bytes ORDER BY x.n),
           array_agg(x.size ORDER BY x.n)
      INTO v_result, v_questions, v_bytes, v_size
      FROM (SELECT e.ordinality AS n,
                   CASE WHEN e."发表号" IS NULL OR e."试卷号" IS DISTINCT FROM p_paper OR r.reason IS NOT NULL THEN -2
                        WHEN t."发表号" IS NOT NULL THEN 0 ELSE 1 END AS result,
                   p_count + sum(CASE WHEN s."发表号" IS NULL THEN 1 ELSE 0 END) OVER w AS questions,
                   p_bytes + sum(z.size - coalesce(s."字节数", 0)) OVER w AS bytes,
                   z.size
              FROM unnest(p_questions) WITH ORDINALITY AS e
             CROSS JOIN LATERAL (SELECT
                       coalesce(octet_length(e."发表号"), 0) + coalesce(octet_length(e."用户号"), 0)
                     + coalesce(octet_length(e."位置"), 0) + coalesce(octet_length(e."阶段"), 0)
                     + coalesce(octet_length(e."类别"), 0) + coalesce(octet_length(e."性质"), 0)
                     + coalesce(octet_length(e."难度"), 0) + coalesce(octet_length(e."试卷号"), 0)
                     + coalesce(octet_length(e."近关联"), 0) + coalesce(octet_length(e."问题"), 0)
                     + coalesce(octet_length(e."问TXT"), 0) + coalesce(octet_length(e."图片"), 0)
                     + coalesce(octet_length(e."位图"), 0) + coalesce(octet_length(e."选A"), 0)
                     + coalesce(octet_length(e."选B"), 0) + coalesce(octet_length(e."选C"), 0)
                     + coalesce(octet_length(e."选D"), 0) + coalesce(octet_length(e."选E"), 0)
                     + coalesce(octet_length(e."答案"), 0) + coalesce(octet_length(e."图片2"), 0)
                     + coalesce(octet_length(e."位图2"), 0) + coalesce(octet_length(e."解答"), 0) AS size) AS z
              LEFT JOIN "总题库" AS t ON t."发表号" = e."发表号"
              LEFT JOIN "试卷库" AS p ON p."编号" = t."试卷号"
              LEFT JOIN "上传暂存" AS s ON s."批次号" = p_batch AND s."发表号" = e."发表号"
             CROSS JOIN LATERAL xelorin_question_refusal(p_user, p_level, p_priv, e."发表号", e."用户号", e."图片",
                                                         e."图片2", t."发表号" IS NOT NULL, t."用户号", t."试卷号",
                                                         p."用户号", p."信誉度") AS r
            WINDOW w AS (ORDER BY e.ordinality)) AS x;
    -- The first question not staged: refused, or past the bounds.
    FOR i IN 1 .. coalesce(cardinality(v_result), 0) LOOP
        IF v_result[i] = -2 OR v_questions[i] > (xelorin_upload_bounds()).questions
           OR v_bytes[i] > (xelorin_upload_bounds()).bytes THEN
            v_stop := i;
            EXIT;
        END IF;
    END LOOP;
    v_last := coalesce(v_stop - 1, coalesce(cardinality(v_result), 0));
    -- What the call would write, admitted or refused whole by the bounds of the staging area (-5 the caller's hour,
    -- -6 the area): then nothing of it is staged.
    IF v_last > 0 THEN
        v_admitted := xelorin_staging_admit(p_user, (SELECT sum(v_size[i]) FROM generate_series(1, v_last) AS i),
                                            v_last);
        IF v_admitted <> 0 THEN
            "序号" := 1;
            "结果" := v_admitted;
            "题数" := p_count;
            "字节数" := p_bytes;
            RETURN NEXT;
            RETURN;
        END IF;
    END IF;
    INSERT INTO "上传暂存" AS s ("批次号", "发表号", "序号", "字节数", "用户号", "表情号", "信誉度", "发表日期",
                                "修改日期", "位置", "阶段", "类别", "性质", "难度", "试卷号", "排序", "近关联", "问题",
                                "问TXT", "图片", "位图", "选A", "选B", "选C", "选D", "选E", "答案", "图片2", "位图2",
                                "解答", "答题秒数", "修改数", "得分数")
    SELECT p_batch, e."发表号", v_questions[e.ordinality::integer], v_size[e.ordinality::integer],
           coalesce(e."用户号", ''), coalesce(e."表情号", 0), e."信誉度", e."发表日期", e."修改日期", coalesce(e."位置", ''),
           coalesce(e."阶段", ''), coalesce(e."类别", ''), coalesce(e."性质", ''), coalesce(e."难度", ''),
           e."试卷号", coalesce(e."排序", 0), e."近关联", e."问题", e."问TXT", e."图片", e."位图", e."选A", e."选B",
           e."选C", e."选D", e."选E", e."答案", e."图片2", e."位图2", e."解答", coalesce(e."答题秒数", 30),
           coalesce(e."修改数", 0), coalesce(e."得分数", 1)
      FROM unnest(p_questions) WITH ORDINALITY AS e
     WHERE e.ordinality <= v_last
    ON CONFLICT ON CONSTRAINT "上传暂存_pkey" DO UPDATE
        SET "字节数" = EXCLUDED."字节数", "用户号" = EXCLUDED."用户号", "表情号" = EXCLUDED."表情号",
            "信誉度" = EXCLUDED."信誉度", "发表日期" = EXCLUDED."发表日期", "修改日期" = EXCLUDED."修改日期",
            "位置" = EXCLUDED."位置", "阶段" = EXCLUDED."阶段", "类别" = EXCLUDED."类别", "性质" = EXCLUDED."性质",
            "难度" = EXCLUDED."难度", "排序" = EXCLUDED."排序", "近关联" = EXCLUDED."近关联",
            "问题" = EXCLUDED."问题", "问TXT" = EXCLUDED."问TXT", "图片" = EXCLUDED."图片", "位图" = EXCLUDED."位图",
            "选A" = EXCLUDED."选A", "选B" = EXCLUDED."选B", "选C" = EXCLUDED."选C", "选D" = EXCLUDED."选D",
            "选E" = EXCLUDED."选E", "答案" = EXCLUDED."答案", "图片2" = EXCLUDED."图片2", "位图2" = EXCLUDED."位图2",
            "解答" = EXCLUDED."解答", "答题秒数" = EXCLUDED."答题秒数", "修改数" = EXCLUDED."修改数",
            "得分数" = EXCLUDED."得分数";
    FOR i IN 1 .. coalesce(v_stop, v_last) LOOP
        "序号" := i;
        "结果" := CASE WHEN i = v_stop AND v_result[i] <> -2 THEN -4 ELSE v_result[i] END;
        "题数" := CASE WHEN v_last > 0 THEN v_questions[v_last] ELSE p_count END;
        "字节数" := CASE WHEN v_last > 0 THEN v_bytes[v_last] ELSE p_bytes END;
        RETURN NEXT;
    END LOOP;
END
$$;

-- Upload of one question row into the caller's upload ("上传令牌", the last argument): "结果" of
-- xelorin_stage_questions, or -3 no open upload of the caller with that token (see xelorin_open_upload). Nothing
-- outside the staging area is written. An earlier installer's function without the upload token wrote the question
-- at once; it goes.
DROP FUNCTION IF EXISTS "ShangChuan_ShiTi"(text, text, text, text, integer, integer, timestamp, timestamp, text, text,
                                           text, text, text, text, integer, text, text, text, text, bytea, text, text,
                                           text, text, text, text, text, bytea, text, integer, integer, real);
CREATE OR REPLACE FUNCTION "ShangChuan_ShiTi"(
    p_user text, p_token text, "发表号" text, "用户号" text, "表情号" integer, "信誉度" integer,
    "发表日期" timestamp, "修改日期" timestamp, "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text,
    "试卷号" text, "排序" integer, "近关联" text, "问题" text, "问TXT" text, "图片" text, "位图" bytea,
    "选A" text, "选B" text, "选C" text, "选D" text, "选E" text, "答案" text, "图片2" text, "位图2" bytea,
    "解答" text, "答题秒数" integer, "修改数" integer, "得分数" real, "上传令牌" text DEFAULT NULL)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    r record;
BEGIN
    IF xelorin_too_long("上传令牌", 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    SELECT * INTO r FROM "ShangChuan_ShiTiPi"(p_user, p_token, "上传令牌", ARRAY[ROW(
        "发表号", "用户号", "表情号", "信誉度", "发表日期", "修改日期", "位置", "阶段", "类别", "性质", "难度", "试卷号",
        "排序", "近关联", "问题", "问TXT", "图片", "位图", "选A", "选B", "选C", "选D", "选E", "答案", "图片2", "位图2",
        "解答", "答题秒数", "修改数", "得分数")::xelorin_upload_question]);
    RETURN r."结果";
END
$$;

-- Upload of many question rows into the caller's upload ("上传令牌") in one call, in their order: a row for each
-- question staged ("序号" its place in the array, from 1; "结果" of xelorin_stage_questions), ending at the first
-- that is not staged (refused, -2, or past the bounds, -4: the rest of the array is not looked at); one row (0, -3)
-- when the caller has no open upload with that token. Nothing outside the staging area is written. At most 2000
-- questions a call (22001 above: the client sends far fewer, as many as fit its bound of one call in bytes).
CREATE OR REPLACE FUNCTION "ShangChuan_ShiTiPi"(p_user text, p_token text, "上传令牌" text,
                                                p_questions xelorin_upload_question[])
RETURNS TABLE ("序号" integer, "结果" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_priv boolean;
    v_batch bigint;
    v_paper text;
    v_count integer;
    v_bytes bigint;
    s record;
BEGIN
    -- (unnest in a select list hands the questions on one by one; in FROM it would copy all of them first)
    IF xelorin_too_long("上传令牌", 64) OR coalesce(cardinality(p_questions), 0) > 2000
       OR EXISTS (SELECT 1 FROM (SELECT unnest(p_questions) AS q) AS u WHERE xelorin_question_too_long(u.q)) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    v_batch := xelorin_open_upload(p_user, "上传令牌");
    IF v_batch IS NULL THEN
        RETURN QUERY SELECT 0, -3;
        RETURN;
    END IF;
    v_priv := xelorin_caller_is_privileged(p_user, v_level);
    SELECT b."编号", b."题数", b."字节数" INTO v_paper, v_count, v_bytes FROM "上传批次" AS b
     WHERE b."批次号" = v_batch;
    FOR s IN SELECT * FROM xelorin_stage_questions(v_batch, v_paper, p_user, v_level, v_priv, v_count, v_bytes,
                                                   p_questions) LOOP
        "序号" := s."序号";
        "结果" := s."结果";
        v_count := s."题数";
        v_bytes := s."字节数";
        RETURN NEXT;
    END LOOP;
    -- One update of the upload's row a call, not one a question.
    IF coalesce(cardinality(p_questions), 0) > 0 THEN
        UPDATE "上传批次" AS b SET "题数" = v_count, "字节数" = v_bytes, "最近时间" = clock_timestamp()
         WHERE b."批次号" = v_batch;
    END IF;
END
$$;
-- What the upload functions would refuse of an upload, asked before anything is sent: the paper (a row whose 发表号
-- is empty) and each question of the list, with the reason and detail of xelorin_paper_refusal and
-- xelorin_question_refusal, in the list's order. The list is a JSON array of objects with the keys "id", "author",
-- "picture" and "picture2", as the questions would be sent. Nothing is written.
CREATE OR REPLACE FUNCTION "ShangChuan_JianCha"(p_user text, p_token text, "SJ编号" text, "SJ用户号" text,
                                                p_questions text)
RETURNS TABLE ("发表号" text, "原因" text, "说明" text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_priv boolean;
    v_owner text;
    v_credit integer;
    v_found boolean;
BEGIN
    IF xelorin_too_long("SJ编号", 20) OR xelorin_too_long("SJ用户号", 8) OR xelorin_too_long(p_questions, 262144) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    v_priv := xelorin_caller_is_privileged(p_user, v_level);
    SELECT p."用户号", p."信誉度" INTO v_owner, v_credit FROM "试卷库" AS p WHERE p."编号" = "SJ编号";
    v_found := FOUND;
    RETURN QUERY
    SELECT ''::text, r.reason, r.detail
      FROM xelorin_paper_refusal(p_user, v_priv, "SJ编号", "SJ用户号", v_found, v_owner, v_credit) AS r
     WHERE r.reason IS NOT NULL;
    RETURN QUERY
    SELECT e.item ->> 'id', r.reason, r.detail
      FROM json_array_elements(p_questions::json) WITH ORDINALITY AS e(item, n)
      LEFT JOIN "总题库" AS q ON q."发表号" = e.item ->> 'id'
      LEFT JOIN "试卷库" AS p ON p."编号" = q."试卷号"
     CROSS JOIN LATERAL xelorin_question_refusal(p_user, v_level, v_priv, e.item ->> 'id', e.item ->> 'author',
                                                 e.item ->> 'picture', e.item ->> 'picture2', q."发表号" IS NOT NULL,
                                                 q."用户号", q."试卷号", p."用户号", p."信誉度") AS r
     WHERE r.reason IS NOT NULL
     ORDER BY e.n;
END
$$;

-- What the server refuses of a staged upload, on the rows as they stand: the paper (发表号 empty) or the first
-- refused question in the order they came, with the reason and detail of xelorin_paper_refusal and
-- xelorin_question_refusal; no row when it takes all of it.
CREATE OR REPLACE FUNCTION xelorin_upload_refusal(p_batch bigint, p_user text, p_level integer, p_priv boolean)
RETURNS TABLE ("发表号" text, reason text, detail text)
LANGUAGE sql STABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT x.id, x.reason, x.detail
      FROM (SELECT ''::text AS id, r.reason, r.detail, 0 AS n
              FROM "上传批次" AS b
              LEFT JOIN "试卷库" AS p ON p."编号" = b."编号"
             CROSS JOIN LATERAL xelorin_paper_refusal(p_user, p_priv, b."编号", b."用户号", p."编号" IS NOT NULL,
                                                      p."用户号", p."信誉度") AS r
             WHERE b."批次号" = p_batch
            UNION ALL
            SELECT s."发表号"::text, r.reason, r.detail, s."序号"
              FROM "上传暂存" AS s
              LEFT JOIN "总题库" AS q ON q."发表号" = s."发表号"
              LEFT JOIN "试卷库" AS p ON p."编号" = q."试卷号"
             CROSS JOIN LATERAL xelorin_question_refusal(p_user, p_level, p_priv, s."发表号", s."用户号", s."图片",
                                                         s."图片2", q."发表号" IS NOT NULL, q."用户号", q."试卷号",
                                                         p."用户号", p."信誉度") AS r
             WHERE s."批次号" = p_batch) AS x
     WHERE x.reason IS NOT NULL
     ORDER BY x.n
     LIMIT 1;
$$;

-- Recounts a paper from the questions the server holds; the number of questions (Null without the paper).
CREATE OR REPLACE FUNCTION xelorin_recount_paper(p_paper text)
RETURNS integer
LANGUAGE sql VOLATILE SET search_path = pg_catalog, public, pg_temp
AS $$
    WITH c AS (
        SELECT count(*)::integer AS total,
               count(*) FILTER (WHERE q."性质" = '0')::integer AS k0,
               count(*) FILTER (WHERE q."性质" = '1')::integer AS k1,
               count(*) FILTER (WHERE q."性质" IN ('2', '3', '4', '5', '6', '7'))::integer AS k2,
               count(*) FILTER (WHERE q."性质" IN ('8', '9', '10', '11', '12', '13'))::integer AS k3,
               count(*) FILTER (WHERE q."性质" = '14')::integer AS k4,
               count(*) FILTER (WHERE q."性质" = '15')::integer AS k5,
               count(*) FILTER (WHERE q."信誉度" < 5)::integer AS unreviewed,
               count(*) FILTER (WHERE q."图片" > ' ' OR q."图片2" > ' ')::integer AS pictures
          FROM "总题库" AS q WHERE q."试卷号" = p_paper)
    UPDATE "试卷库" AS p
       SET "总题数" = c.total, "知识题数" = c.k0, "判断题数" = c.k1, "单选题数" = c.k2, "多选题数" = c.k3,
           "填空题数" = c.k4, "解答题数" = c.k5, "未审题数" = c.unreviewed, "图片题数" = c.pictures
      FROM c
     WHERE p."编号" = p_paper
    RETURNING c.total;
$$;

-- Applies the caller's upload ("上传令牌"): the paper and all its staged questions and the recount, in this one
-- transaction, or nothing. The rules are checked again on the rows as they then stand: first without a lock (a
-- refused upload holds nothing), then once the paper and the existing questions are locked, in one order. A
-- question another upload creates meanwhile makes it check and write once more. "结果": 3 the paper was created, 2
-- updated, with the questions created ("新上传") and updated ("新修改") and the paper's recount ("总题数"); 1 the
-- paper is refused, -2 a question ("发表号"), with the reason and detail; -3 no open upload of the caller with that
-- token (a second apply, a token of another user or forged). An upload refused here is discarded; an applied one
-- is gone.
CREATE OR REPLACE FUNCTION "ShangChuan_TiJiao"(p_user text, p_token text, "上传令牌" text)
RETURNS TABLE ("结果" integer, "发表号" text, "原因" text, "说明" text, "新上传" integer, "新修改" integer,
               "总题数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_priv boolean;
    v_batch bigint;
    b "上传批次"%ROWTYPE;
    r record;
    v_found boolean;
    v_staged integer;
    v_created integer;
    v_updated integer;
    v_total integer;
    v_left text[];
BEGIN
    IF xelorin_too_long("上传令牌", 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    v_batch := xelorin_open_upload(p_user, "上传令牌");
    IF v_batch IS NULL THEN
        RETURN QUERY SELECT -3, NULL::text, NULL::text, NULL::text, 0, 0, NULL::integer;
        RETURN;
    END IF;
    v_priv := xelorin_caller_is_privileged(p_user, v_level);
    SELECT * INTO b FROM "上传批次" AS x WHERE x."批次号" = v_batch;
    SELECT count(*)::integer INTO v_staged FROM "上传暂存" AS s WHERE s."批次号" = v_batch;
    FOR attempt IN 1..3 LOOP
        SELECT * INTO r FROM xelorin_upload_refusal(v_batch, p_user, v_level, v_priv);
        IF FOUND THEN
            DELETE FROM "上传批次" AS x WHERE x."批次号" = v_batch;
            RETURN QUERY SELECT CASE WHEN r."发表号" = '' THEN 1 ELSE -2 END, nullif(r."发表号", ''), r.reason,
                                r.detail, 0, 0, NULL::integer;
            RETURN;
        END IF;
        BEGIN
            PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = b."编号" FOR NO KEY UPDATE;
            v_found := FOUND;
            PERFORM 1 FROM "总题库" AS q
              JOIN "上传暂存" AS s ON s."发表号" = q."发表号" AND s."批次号" = v_batch
             ORDER BY q."发表号" FOR NO KEY UPDATE OF q;
            IF EXISTS (SELECT 1 FROM xelorin_upload_refusal(v_batch, p_user, v_level, v_priv)) THEN
                RAISE EXCEPTION USING ERRCODE = 'XU001'; -- changed before the locks: checked again
            END IF;
            -- The other papers the upload takes questions from (read once the questions are locked): recounted too.
            v_left := ARRAY(SELECT DISTINCT q."试卷号"::text FROM "总题库" AS q
                              JOIN "上传暂存" AS s ON s."发表号" = q."发表号" AND s."批次号" = v_batch
                             WHERE q."试卷号" IS DISTINCT FROM b."编号" AND q."试卷号" IS NOT NULL
                             ORDER BY 1);
            IF v_found THEN
                UPDATE "试卷库" AS p
                   SET "名称" = b."名称", "父关联" = b."父关联", "位置" = b."位置", "阶段" = b."阶段",
                       "类别" = b."类别", "性质" = b."性质", "难度" = b."难度", "备注" = b."备注",
                       "位关联" = b."位关联", "修改否" = b."修改否", "上传数" = p."上传数" + 1,
                       "修改日期" = localtimestamp(0)
                 WHERE p."编号" = b."编号";
            ELSE
                INSERT INTO "试卷库" ("排序", "编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质",
                                     "难度", "位关联", "备注", "修改否", "信誉度", "虚拟金", "上传数", "下载数")
                VALUES (0, b."编号", b."名称", b."用户号", b."父关联", b."位置", b."阶段", b."类别", b."性质",
                        b."难度", b."位关联", b."备注", b."修改否", xelorin_upload_level(b."信誉度", v_level),
                        CASE WHEN v_level >= 9 THEN least(greatest(coalesce(b."虚拟金", 0), 0), 255) ELSE 0 END,
                        least(greatest(coalesce(b."上传数", 1), 1), 2147483647), 0)
                ON CONFLICT ON CONSTRAINT "试卷库_pkey" DO NOTHING;
                IF NOT FOUND THEN
                    RAISE EXCEPTION USING ERRCODE = 'XU001'; -- created meanwhile: taken as an existing paper
                END IF;
            END IF;
            UPDATE "总题库" AS q
               SET "用户号" = s."用户号", "表情号" = s."表情号", "信誉度" = xelorin_upload_level(s."信誉度", v_level),
                   "发表日期" = coalesce(s."发表日期", q."发表日期"),
                   "修改日期" = coalesce(s."修改日期", localtimestamp(0)), "位置" = s."位置", "阶段" = s."阶段",
                   "类别" = s."类别", "性质" = s."性质", "难度" = s."难度", "试卷号" = s."试卷号", "排序" = s."排序",
                   "近关联" = s."近关联", "问题" = s."问题", "问TXT" = s."问TXT", "图片" = s."图片",
                   "位图" = s."位图", "选A" = s."选A", "选B" = s."选B", "选C" = s."选C", "选D" = s."选D",
                   "选E" = s."选E", "答案" = s."答案", "图片2" = s."图片2", "位图2" = s."位图2", "解答" = s."解答",
                   "答题秒数" = s."答题秒数", "修改数" = s."修改数", "得分数" = s."得分数",
                   "上传数" = q."上传数" + 1
              FROM "上传暂存" AS s
             WHERE s."批次号" = v_batch AND q."发表号" = s."发表号";
            GET DIAGNOSTICS v_updated = ROW_COUNT;
            INSERT INTO "总题库" ("发表号", "用户号", "表情号", "信誉度", "发表日期", "修改日期", "位置", "阶段",
                                 "类别", "性质", "难度", "试卷号", "排序", "近关联", "问题", "问TXT", "图片", "位图",
                                 "选A", "选B", "选C", "选D", "选E", "答案", "图片2", "位图2", "解答", "答题秒数",
                                 "修改数", "得分数", "上传数", "下载数")
            SELECT s."发表号", s."用户号", s."表情号", xelorin_upload_level(s."信誉度", v_level),
                   coalesce(s."发表日期", localtimestamp(0)), coalesce(s."修改日期", localtimestamp(0)), s."位置",
                   s."阶段", s."类别", s."性质", s."难度", s."试卷号", s."排序", s."近关联", s."问题", s."问TXT",
                   s."图片", s."位图", s."选A", s."选B", s."选C", s."选D", s."选E", s."答案", s."图片2", s."位图2",
                   s."解答", s."答题秒数", s."修改数", s."得分数", 1, 0
              FROM "上传暂存" AS s
             WHERE s."批次号" = v_batch
               AND NOT EXISTS (SELECT 1 FROM "总题库" AS q WHERE q."发表号" = s."发表号")
             ORDER BY s."发表号"
            ON CONFLICT ON CONSTRAINT "总题库_pkey" DO NOTHING;
            GET DIAGNOSTICS v_created = ROW_COUNT;
            IF v_created + v_updated <> v_staged THEN
                RAISE EXCEPTION USING ERRCODE = 'XU001'; -- a number taken meanwhile
            END IF;
            v_total := xelorin_recount_paper(b."编号");
            PERFORM xelorin_recount_paper(o) FROM unnest(v_left) AS o ORDER BY o;
            DELETE FROM "上传批次" AS x WHERE x."批次号" = v_batch;
            DELETE FROM "上传结果" AS x
             WHERE x."令牌哈希" IN (SELECT o."令牌哈希" FROM "上传结果" AS o
                                   WHERE o."时间" < clock_timestamp() - interval '1 day'
                                   ORDER BY o."时间" LIMIT 4 FOR UPDATE SKIP LOCKED);
            INSERT INTO "上传结果" ("令牌哈希", "上传人", "结果", "新上传", "新修改", "总题数")
            VALUES (b."令牌哈希", p_user, CASE WHEN v_found THEN 2 ELSE 3 END, v_created, v_updated, v_total);
            RETURN QUERY SELECT CASE WHEN v_found THEN 2 ELSE 3 END, NULL::text, NULL::text, NULL::text, v_created,
                                v_updated, v_total;
            RETURN;
        EXCEPTION WHEN SQLSTATE 'XU001' THEN
            NULL; -- undone to the start of the block; checked and written again on the rows as they now stand
        END;
    END LOOP;
    -- Rows of the upload kept changing under it.
    DELETE FROM "上传批次" AS x WHERE x."批次号" = v_batch;
    RETURN QUERY SELECT -2, NULL::text, NULL::text, NULL::text, 0, 0, NULL::integer;
END
$$;

-- Discards the caller's open upload of this token; 1 when there was one, else 0.
CREATE OR REPLACE FUNCTION "ShangChuan_QuXiao"(p_user text, p_token text, "上传令牌" text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_batch bigint;
BEGIN
    IF xelorin_too_long("上传令牌", 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    v_batch := xelorin_open_upload(p_user, "上传令牌");
    DELETE FROM "上传批次" AS x WHERE x."批次号" = v_batch;
    RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
END
$$;

-- What became of the caller's upload of this token, for a window whose last call got no answer; the answer holds for
-- good. "结果" 3 or 2: it was applied (the paper created or updated), with the questions created ("新上传") and
-- updated ("新修改") and the paper's count then ("总题数"); 0 it was still open and is discarded now, so that nothing
-- of it is ever applied; -3 it was not applied and is not open (refused, discarded, replaced, left alone for an hour,
-- or never the caller's). A call still working on the upload (its apply) is waited for.
CREATE OR REPLACE FUNCTION "ShangChuan_ChaXun"(p_user text, p_token text, "上传令牌" text)
RETURNS TABLE ("结果" integer, "新上传" integer, "新修改" integer, "总题数" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_hash bytea;
BEGIN
    IF xelorin_too_long("上传令牌", 64) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    v_hash := xelorin_crypto.digest(coalesce("上传令牌", ''), 'sha256');
    -- An apply still running holds the upload's row until it ends: the delete waits for it, and finds the row gone
    -- when it was applied.
    DELETE FROM "上传批次" AS b WHERE b."令牌哈希" = v_hash AND b."上传人" = p_user;
    IF FOUND THEN
        RETURN QUERY SELECT 0, 0, 0, NULL::integer;
        RETURN;
    END IF;
    RETURN QUERY SELECT r."结果", r."新上传", r."新修改", r."总题数" FROM "上传结果" AS r
                  WHERE r."令牌哈希" = v_hash AND r."上传人" = p_user;
    IF NOT FOUND THEN
        RETURN QUERY SELECT -3, 0, 0, NULL::integer;
    END IF;
END
$$;

-- Recounts a paper from its questions; the number of questions, or -1 (no right, no paper).
-- The paper's owner, a privileged user or an auditor (level 7) may recount. The right is checked before the paper
-- is locked; recounts of one paper then take turns, each counting after the one before it has finished.
CREATE OR REPLACE FUNCTION "TongJi_ShiJuan"(p_user text, p_token text, "SjId" text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_owner text;
    v_may boolean;
    v_total integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    v_may := v_level >= 7 OR xelorin_caller_is_privileged(p_user, v_level);
    SELECT p."用户号" INTO v_owner FROM "试卷库" AS p WHERE p."编号" = "SjId";
    IF NOT FOUND OR NOT (v_owner = p_user OR v_may) THEN
        RETURN -1;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" AND (p."用户号" = p_user OR v_may) FOR NO KEY UPDATE;
    IF NOT FOUND THEN
        RETURN -1;
    END IF;
    v_total := xelorin_recount_paper("SjId");
    RETURN v_total;
END
$$;

-- The charge of a download of a paper by a user, by the server's own records: nothing for a paper without a price;
-- 1 (the re-download price) when the server holds a download of it by the user or it is the user's own paper;
-- otherwise its price.
CREATE OR REPLACE FUNCTION xelorin_download_charge(p_user text, p_paper text, p_owner text, p_price integer)
RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT CASE WHEN coalesce(p_price, 0) <= 0 THEN 0
                WHEN p_owner = p_user OR EXISTS (SELECT 1 FROM "下载记录" AS d
                                                  WHERE d."用户号" = p_user AND d."试卷号" = p_paper) THEN 1
                ELSE p_price END;
$$;

-- What a download of the paper by the caller would be charged now (above); -1 when there is no such paper. The
-- download window names this charge in its question.
CREATE OR REPLACE FUNCTION "XiaZai_KouJian"(p_user text, p_token text, "SjId" text)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_owner text;
    v_price integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    SELECT p."用户号", p."虚拟金" INTO v_owner, v_price FROM "试卷库" AS p WHERE p."编号" = "SjId";
    IF NOT FOUND THEN
        RETURN -1;
    END IF;
    RETURN xelorin_download_charge(p_user, "SjId", v_owner, v_price);
END
$$;

-- Download of a paper: checks the caller, charges the points, records the download and returns the paper row. A
-- refusal (no such paper, a balance below the charge) is one row whose 编号 is empty. The charge is the server's
-- own, whatever XzCs claims: the price once per user and paper, 1 for every later download (the retry after a
-- download whose questions never arrived included); a balance below that charge refuses it. "KouJian" is the
-- charge the client named to the user: a download whose charge is another (the paper was priced, or its price
-- changed, since the client asked) is refused with a row whose 编号 is empty and whose 虚拟金 is the charge now, so
-- that nobody is charged more than he agreed to. Downloads of one user take turns on that user's own row; two of
-- them for the same paper at once charge once. Nothing that another user holds makes a download wait: the paper
-- row is only read, and its download count is the sum of the records.
DROP FUNCTION IF EXISTS "XiaZai_ShiJuan"(text, text, text, integer);
CREATE OR REPLACE FUNCTION "XiaZai_ShiJuan"("MyUser" text, "MyMiMa" text, "SjId" text, "XzCs" integer,
                                            "KouJian" integer DEFAULT NULL)
RETURNS TABLE ("编号" text, "名称" text, "用户号" text, "父关联" text, "位置" text, "阶段" text, "类别" text,
               "性质" text, "难度" text, "位关联" text, "备注" text, "总题数" integer, "知识题数" integer,
               "判断题数" integer, "单选题数" integer, "多选题数" integer, "填空题数" integer, "解答题数" integer,
               "未审题数" integer, "图片题数" integer, "修改否" boolean, "信誉度" integer, "虚拟金" integer,
               "审核员" text, "审核日期" timestamp)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_owner text;
    v_price integer;
    v_balance double precision;
    v_known_before boolean;
    v_known boolean;
    v_charge integer;
    v_asked integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level("MyUser", "MyMiMa");
    SELECT p."用户号", p."虚拟金" INTO v_owner, v_price FROM "试卷库" AS p WHERE p."编号" = "SjId";
    IF FOUND THEN
        v_known_before := EXISTS (SELECT 1 FROM "下载记录" AS d WHERE d."用户号" = "MyUser" AND d."试卷号" = "SjId");
        -- The caller's own row: this user's downloads take turns here, and only they.
        SELECT u."虚拟金" INTO v_balance FROM "用户表" AS u WHERE u."用户号" = "MyUser" FOR NO KEY UPDATE;
        v_known := EXISTS (SELECT 1 FROM "下载记录" AS d WHERE d."用户号" = "MyUser" AND d."试卷号" = "SjId");
        v_charge := xelorin_download_charge("MyUser", "SjId", v_owner, v_price);
        IF v_known AND NOT v_known_before THEN
            -- The same user's download of this paper committed while this one waited: that one was charged.
            v_charge := 0;
        ELSIF "KouJian" IS NOT NULL AND v_charge IS DISTINCT FROM "KouJian" THEN
            -- Not the charge the user agreed to: refused with the charge now, for the client to ask again.
            v_owner := NULL;
            v_asked := v_charge;
        ELSIF v_charge > 0 AND coalesce(v_balance, -1) < v_charge THEN
            v_owner := NULL;
        END IF;
    END IF;
    IF v_owner IS NULL THEN
        RETURN QUERY SELECT ''::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text, NULL::text,
            NULL::text, NULL::text, NULL::text, NULL::text, NULL::integer, NULL::integer, NULL::integer,
            NULL::integer, NULL::integer, NULL::integer, NULL::integer, NULL::integer, NULL::integer, NULL::boolean,
            NULL::integer, v_asked, NULL::text, NULL::timestamp;
        RETURN;
    END IF;
    UPDATE "用户表" AS u SET "虚拟金" = u."虚拟金" - v_charge, "下载数" = u."下载数" + 1
     WHERE u."用户号" = "MyUser";
    INSERT INTO "下载记录" AS d ("用户号", "试卷号", "下载时间", "扣减数", "发放事务")
    VALUES ("MyUser", "SjId", localtimestamp(0), v_charge, pg_current_xact_id())
    ON CONFLICT ON CONSTRAINT "下载记录_pkey" DO UPDATE
        SET "下载时间" = EXCLUDED."下载时间", "扣减数" = EXCLUDED."扣减数", "发放事务" = EXCLUDED."发放事务",
            "次数" = d."次数" + 1;
    RETURN QUERY
    SELECT p."编号"::text, p."名称"::text, p."用户号"::text, p."父关联"::text, p."位置"::text, p."阶段"::text,
           p."类别"::text, p."性质"::text, p."难度"::text, p."位关联"::text, p."备注"::text, p."总题数",
           p."知识题数", p."判断题数", p."单选题数", p."多选题数", p."填空题数", p."解答题数", p."未审题数",
           p."图片题数", p."修改否", p."信誉度"::integer, p."虚拟金"::integer, p."审核员"::text, p."审核日期"::timestamp
      FROM "试卷库" AS p WHERE p."编号" = "SjId";
END
$$;

-- The questions of a paper, for a caller whose download of it ("XiaZai_ShiJuan") was committed by an earlier
-- transaction within the last day. Anything else raises an error (an ended session XS001, no such download 42501):
-- the client's download then fails as a whole.
CREATE OR REPLACE FUNCTION "XiaZai_ShiTi"("MyUser" text, "MyMiMa" text, "SjId" text)
RETURNS TABLE ("用户号" text, "表情号" integer, "信誉度" integer, "发表日期" timestamp, "修改日期" timestamp,
               "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text, "排序" integer, "发表号" text,
               "试卷号" text, "近关联" text, "问题" text, "问TXT" text, "图片" text, "位图" bytea, "选A" text,
               "选B" text, "选C" text, "选D" text, "选E" text, "答案" text, "图片2" text, "位图2" bytea,
               "解答" text, "答题秒数" integer, "修改数" integer, "答题数" integer, "答对数" integer,
               "得分数" real, "上传数" integer, "下载数" integer, "评价数" integer, "评价分" real, "报错人" text,
               "报错信息" text, "审核员" text, "审核日期" timestamp, "评金员" text, "虚拟金" integer)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level("MyUser", "MyMiMa");
    IF NOT EXISTS (SELECT 1 FROM "下载记录" AS d
                       WHERE d."用户号" = "MyUser" AND d."试卷号" = "SjId"
                         AND d."下载时间" > clock_timestamp()::timestamp - interval '1 day'
                         AND d."发放事务" IS DISTINCT FROM pg_current_xact_id_if_assigned()) THEN
        RAISE EXCEPTION 'permission denied for the questions of paper %', "SjId" USING ERRCODE = '42501';
    END IF;
    RETURN QUERY
    SELECT q."用户号"::text, q."表情号", q."信誉度"::integer, q."发表日期"::timestamp, q."修改日期"::timestamp,
           q."位置", q."阶段", q."类别", q."性质", q."难度", q."排序", q."发表号"::text, q."试卷号"::text,
           q."近关联"::text, q."问题", q."问TXT"::text, q."图片", q."位图", q."选A", q."选B", q."选C", q."选D",
           q."选E", q."答案", q."图片2", q."位图2", q."解答", q."答题秒数", q."修改数", q."答题数", q."答对数",
           q."得分数", q."上传数", q."下载数", q."评价数", q."评价分", q."报错人", q."报错信息", q."审核员",
           q."审核日期"::timestamp, q."评金员", q."虚拟金"
      FROM "总题库" AS q WHERE q."试卷号" = "SjId";
END
$$;

-- Administration of a remote paper. Each returns the number of paper rows changed (0 or 1), or -1 when the
-- caller's level is below the one the action needs; an ended session raises XS001. Each locks the paper row before
-- it changes anything, so that "ShiJuan_ZhuangTai" (below), asked by a window whose command got no answer, reads the
-- row only after a command still running on it has ended.

-- Audit (level 7): the paper and its questions get level 7, the reviewer and the date.
CREATE OR REPLACE FUNCTION "ShenHe_ShiJuan"(p_user text, p_token text, "SjId" text, p_date timestamp)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 7 THEN
        RETURN -1;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR NO KEY UPDATE;
    UPDATE "总题库" AS q SET "信誉度" = 7, "审核日期" = p_date, "审核员" = p_user WHERE q."试卷号" = "SjId";
    UPDATE "试卷库" AS p SET "未审题数" = 0, "信誉度" = 7, "审核日期" = p_date, "审核员" = p_user
     WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

-- Reverse audit (level 7): the paper only gets level 4.
CREATE OR REPLACE FUNCTION "FanXiang_ShiJuan"(p_user text, p_token text, "SjId" text, p_date timestamp)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 7 THEN
        RETURN -1;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR NO KEY UPDATE;
    UPDATE "试卷库" AS p SET "未审题数" = 0, "信誉度" = 4, "审核日期" = p_date, "审核员" = p_user
     WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

-- Credit (level 8): the value 0..9 for level 9, always 8 for level 8, on the paper and its questions.
CREATE OR REPLACE FUNCTION "SheZhi_XinYuDu"(p_user text, p_token text, "SjId" text, p_value integer,
                                            p_date timestamp)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_value integer := least(greatest(coalesce(p_value, 0), 0), 9);
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 8 THEN
        RETURN -1;
    END IF;
    IF v_level = 8 THEN
        v_value := 8;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR NO KEY UPDATE;
    UPDATE "试卷库" AS p SET "信誉度" = v_value, "审核日期" = p_date, "审核员" = p_user WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    UPDATE "总题库" AS q SET "信誉度" = v_value, "审核日期" = p_date, "审核员" = p_user WHERE q."试卷号" = "SjId";
    RETURN v_rows;
END
$$;

-- Price (level 9): 0..9 U 币; the paper gets level 9; its questions are not touched.
CREATE OR REPLACE FUNCTION "SheZhi_XuNiJin"(p_user text, p_token text, "SjId" text, p_price integer)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 9 THEN
        RETURN -1;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR NO KEY UPDATE;
    UPDATE "试卷库" AS p SET "未审题数" = 0, "信誉度" = 9, "虚拟金" = least(greatest(coalesce(p_price, 0), 0), 9)
     WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

-- Delete (level 9): the paper with its questions and its download records, all or nothing.
CREATE OR REPLACE FUNCTION "ShanChu_ShiJuan"(p_user text, p_token text, "SjId" text)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 9 THEN
        RETURN -1;
    END IF;
    PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR UPDATE;
    DELETE FROM "总题库" AS q WHERE q."试卷号" = "SjId";
    DELETE FROM "下载记录" AS d WHERE d."试卷号" = "SjId";
    DELETE FROM "试卷库" AS p WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

-- The paper's row as the administration leaves it, for a window whose command got no answer: read after any
-- command still running on the paper has ended (the commands lock the row first; the place in the list, "SheZhi_PaiXu",
-- is its update's own lock), so the answer holds. The lock that waits for such a command is given back at once (its
-- block is undone), so a caller that keeps its transaction open holds nothing. No row: there is no such paper. An
-- ended session raises XS001.
DROP FUNCTION IF EXISTS "ShiJuan_ZhuangTai"(text, text, text);
CREATE FUNCTION "ShiJuan_ZhuangTai"(p_user text, p_token text, "SjId" text)
RETURNS TABLE ("信誉度" integer, "虚拟金" integer, "未审题数" integer, "审核员" text, "审核日期" timestamp,
               "排序" integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    PERFORM xelorin_session_level(p_user, p_token);
    BEGIN
        PERFORM 1 FROM "试卷库" AS p WHERE p."编号" = "SjId" FOR SHARE;
        RAISE EXCEPTION USING ERRCODE = 'XU002';
    EXCEPTION WHEN SQLSTATE 'XU002' THEN
        NULL;
    END;
    RETURN QUERY SELECT p."信誉度"::integer, p."虚拟金"::integer, p."未审题数"::integer, p."审核员"::text,
                        p."审核日期"::timestamp, p."排序"::integer
                   FROM "试卷库" AS p WHERE p."编号" = "SjId";
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION
    "ShangChuan_ShiJuan"(text, text, text, text, text, text, text, text, text, text, text, text, text, integer,
                         integer, integer, integer, integer, integer, integer, integer, integer, boolean, integer,
                         integer, bigint, bigint),
    "ShangChuan_ShiTi"(text, text, text, text, integer, integer, timestamp, timestamp, text, text, text, text, text,
                       text, integer, text, text, text, text, bytea, text, text, text, text, text, text, text, bytea,
                       text, integer, integer, real, text),
    "ShangChuan_JianCha"(text, text, text, text, text),
    "ShangChuan_EDu"(text, text, bigint, integer),
    "ShangChuan_TiJiao"(text, text, text),
    "ShangChuan_ShiTiPi"(text, text, text, xelorin_upload_question[]),
    "ShangChuan_QuXiao"(text, text, text),
    "ShangChuan_ChaXun"(text, text, text),
    "TongJi_ShiJuan"(text, text, text),
    "XiaZai_KouJian"(text, text, text),
    "XiaZai_ShiJuan"(text, text, text, integer, integer),
    "XiaZai_ShiTi"(text, text, text),
    "ShenHe_ShiJuan"(text, text, text, timestamp),
    "FanXiang_ShiJuan"(text, text, text, timestamp),
    "SheZhi_XinYuDu"(text, text, text, integer, timestamp),
    "SheZhi_XuNiJin"(text, text, text, integer),
    "ShanChu_ShiJuan"(text, text, text),
    "ShiJuan_ZhuangTai"(text, text, text)
TO qrx;

-- The texts and answers of the questions leave the server only through the download above: the client role
-- reads the bank's bookkeeping columns, not the question texts, options, answers, worked answers or pictures
-- (the exam room fetches a picture of an examinee's own question through "KsTuPian"). (Revoking the table privilege also removes earlier column grants.)
REVOKE SELECT ON "总题库" FROM qrx;
GRANT SELECT ("发表号", "用户号", "试卷号", "排序", "表情号", "信誉度", "发表日期", "修改日期", "位置", "阶段",
              "类别", "性质", "难度", "答题秒数", "得分数", "修改数", "答题数",
              "答对数", "上传数", "下载数", "评价数", "评价分", "审核员", "审核日期", "虚拟金")
    ON "总题库" TO qrx;

GRANT SELECT ON "试卷下载数" TO qrx;

-- The staging area of the uploads is reached only through the upload functions, and kept by the administrator.
REVOKE ALL ON "上传批次", "上传暂存", "上传流量", "上传结果" FROM PUBLIC, qrx;
REVOKE ALL ON FUNCTION xelorin_staging_admit(text, bigint, integer), xelorin_staging_tidy() FROM PUBLIC, qrx;

-- Place of a paper in the remote list (level 9). A refusal raises an error whose text the client shows; the
-- result is the number of rows changed (0 when the paper is gone); an ended session raises XS001.
SET ROLE qrx_owner;

CREATE OR REPLACE FUNCTION "SheZhi_PaiXu"(p_user text, p_token text, "SjId" text, p_order integer)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_rows integer;
BEGIN
    IF xelorin_too_long("SjId", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    IF v_level < 9 THEN
        RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = '你的权限不足于进行此操作！';
    END IF;
    UPDATE "试卷库" AS p SET "排序" = p_order WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION "SheZhi_PaiXu"(text, text, text, integer) TO qrx;
