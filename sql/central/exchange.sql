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
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT least(CASE WHEN coalesce(p_sent, 0) >= 4 THEN coalesce(p_sent, 0) ELSE greatest(coalesce(p_sent, 0), 0) + 4 END,
                 CASE WHEN p_caller_level >= 8 THEN 9 ELSE 7 END)::smallint;
$$;

-- A picture type that may later name a local file: empty (no picture) or one of the fixed list.
CREATE OR REPLACE FUNCTION xelorin_picture_type_ok(p_type text)
RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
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
CREATE OR REPLACE FUNCTION xelorin_question_refusal(p_user text, p_level integer, p_priv boolean, p_id text,
                                                    p_author text, p_picture text, p_picture2 text,
                                                    p_found boolean, p_old_author text, p_old_paper text,
                                                    p_old_owner text, p_old_level integer,
                                                    OUT reason text, OUT detail text)
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    IF NOT xelorin_picture_type_ok(p_picture) OR NOT xelorin_picture_type_ok(p_picture2) THEN
        reason := 'picture';
        detail := CASE WHEN xelorin_picture_type_ok(p_picture) THEN p_picture2 ELSE p_picture END;
    ELSIF p_author = '单机用户' OR (NOT p_found AND xelorin_id_prefix(p_id) = '单机用户') THEN
        reason := 'builtin';
    ELSIF p_found THEN
        IF NOT p_priv AND (coalesce(p_author, '') <> p_old_author
                           OR NOT (p_old_author = p_user OR coalesce(p_old_owner = p_user, false))) THEN
            reason := 'author';
            detail := p_old_author;
        ELSIF coalesce(p_old_level, 0) >= 8 AND p_level < 8 THEN
            reason := 'fixed';
            detail := p_old_paper;
        END IF;
    ELSIF NOT p_priv AND coalesce(p_author, '') <> p_user THEN
        reason := 'author';
        detail := p_author;
    ELSIF xelorin_foreign_id(p_id, CASE WHEN p_priv THEN p_author ELSE p_user END) THEN
        reason := 'scheme';
        detail := xelorin_id_prefix(p_id);
    END IF;
END
$$;

-- Upload of one paper row. 3 created, 2 updated, 1 refused (xelorin_paper_refusal), 0 refused (20 questions or
-- fewer). The server keeps its own audit state, price and download count of an existing paper; a new paper gets the
-- upload level rule and no price (unless a level-9 user uploads it).
-- The right is checked on the row as read, without a lock, so that a refused caller holds nothing; the update then
-- locks the row only for a caller who may change it, and checks the right again on the row as it stands. A paper that
-- another upload creates meanwhile is taken as an existing one.
CREATE OR REPLACE FUNCTION "ShangChuan_ShiJuan"(
    "My用户号" text, "My密码" text, "SJ编号" text, "SJ名称" text, "SJ用户号" text, "SJ父关联" text,
    "SJ位置" text, "SJ阶段" text, "SJ类别" text, "SJ性质" text, "SJ难度" text, "SJ备注" text, "SJ位关联" text,
    "SJ总题数" integer, "SJ知识题数" integer, "SJ判断题数" integer, "SJ单选题数" integer, "SJ多选题数" integer,
    "SJ填空题数" integer, "SJ解答题数" integer, "SJ未审题数" integer, "SJ图片题数" integer, "SJ修改否" boolean,
    "SJ信誉度" integer, "SJ虚拟金" integer, "SJ上传数" bigint, "SJ下载数" bigint)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    v_level integer;
    v_priv boolean;
    v_owner text;
    v_credit integer;
    v_found boolean;
BEGIN
    IF xelorin_too_long("SJ编号", 20) OR xelorin_too_long("SJ名称", 50) OR xelorin_too_long("SJ用户号", 8)
       OR xelorin_too_long("SJ父关联", 20) OR xelorin_too_long("SJ位置", 20) OR xelorin_too_long("SJ阶段", 20)
       OR xelorin_too_long("SJ类别", 20) OR xelorin_too_long("SJ性质", 20) OR xelorin_too_long("SJ难度", 20)
       OR xelorin_too_long("SJ备注", 2000) OR xelorin_too_long("SJ位关联", 20) THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level("My用户号", "My密码");
    IF coalesce("SJ总题数", 0) <= 20 THEN
        RETURN 0;
    END IF;
    v_priv := xelorin_caller_is_privileged("My用户号", v_level);
    FOR attempt IN 1..2 LOOP
        SELECT p."用户号", p."信誉度" INTO v_owner, v_credit FROM "试卷库" AS p WHERE p."编号" = "SJ编号";
        v_found := FOUND;
        IF (xelorin_paper_refusal("My用户号", v_priv, "SJ编号", "SJ用户号", v_found, v_owner, v_credit)).reason
           IS NOT NULL THEN
            RETURN 1;
        END IF;
        IF v_found THEN
            UPDATE "试卷库" AS p
               SET "名称" = coalesce("SJ名称", ''), "父关联" = coalesce("SJ父关联", ''), "位置" = coalesce("SJ位置", ''),
                   "阶段" = coalesce("SJ阶段", ''), "类别" = coalesce("SJ类别", ''), "性质" = coalesce("SJ性质", ''),
                   "难度" = coalesce("SJ难度", ''), "备注" = coalesce("SJ备注", ''), "位关联" = coalesce("SJ位关联", ''),
                   "总题数" = "SJ总题数", "知识题数" = coalesce("SJ知识题数", 0), "判断题数" = coalesce("SJ判断题数", 0),
                   "单选题数" = coalesce("SJ单选题数", 0), "多选题数" = coalesce("SJ多选题数", 0),
                   "填空题数" = coalesce("SJ填空题数", 0), "解答题数" = coalesce("SJ解答题数", 0),
                   "未审题数" = coalesce("SJ未审题数", 0), "图片题数" = coalesce("SJ图片题数", 0),
                   "修改否" = coalesce("SJ修改否", false), "上传数" = p."上传数" + 1, "修改日期" = localtimestamp(0)
             WHERE p."编号" = "SJ编号" AND (p."用户号" = "My用户号" OR v_priv) AND p."信誉度" < 8;
            -- Nothing updated: since the read, the paper was fixed, given to someone else or deleted.
            RETURN CASE WHEN FOUND THEN 2 ELSE 1 END;
        END IF;
        INSERT INTO "试卷库" ("排序", "编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质", "难度",
                             "位关联", "备注", "总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数",
                             "解答题数", "未审题数", "图片题数", "修改否", "信誉度", "虚拟金", "上传数", "下载数")
        VALUES (0, "SJ编号", coalesce("SJ名称", ''), "SJ用户号", coalesce("SJ父关联", ''), coalesce("SJ位置", ''),
                coalesce("SJ阶段", ''), coalesce("SJ类别", ''), coalesce("SJ性质", ''), coalesce("SJ难度", ''),
                coalesce("SJ位关联", ''), coalesce("SJ备注", ''), "SJ总题数", coalesce("SJ知识题数", 0),
                coalesce("SJ判断题数", 0), coalesce("SJ单选题数", 0), coalesce("SJ多选题数", 0),
                coalesce("SJ填空题数", 0), coalesce("SJ解答题数", 0), coalesce("SJ未审题数", 0),
                coalesce("SJ图片题数", 0), coalesce("SJ修改否", false), xelorin_upload_level("SJ信誉度", v_level),
                CASE WHEN v_level >= 9 THEN least(greatest(coalesce("SJ虚拟金", 0), 0), 255) ELSE 0 END,
                greatest(coalesce("SJ上传数", 1), 1), 0)
        ON CONFLICT ("编号") DO NOTHING;
        IF FOUND THEN
            RETURN 3;
        END IF;
    END LOOP;
    RETURN 1;
END
$$;

-- Upload of one question row. 1 created, 0 updated, -2 refused: the paper it goes into is missing, not the caller's
-- (unless he is privileged) or fixed by an administrator (unless he is one, level 8 or more), or the question itself
-- is refused (xelorin_question_refusal). As for the paper, the rights are checked on rows read without a lock, and
-- the update locks the question only for a caller who may change it, and only while it is still where and whose it
-- was when the rights were checked.
CREATE OR REPLACE FUNCTION "ShangChuan_ShiTi"(
    p_user text, p_token text, "发表号" text, "用户号" text, "表情号" integer, "信誉度" integer,
    "发表日期" timestamp, "修改日期" timestamp, "位置" text, "阶段" text, "类别" text, "性质" text, "难度" text,
    "试卷号" text, "排序" integer, "近关联" text, "问题" text, "问TXT" text, "图片" text, "位图" bytea,
    "选A" text, "选B" text, "选C" text, "选D" text, "选E" text, "答案" text, "图片2" text, "位图2" bytea,
    "解答" text, "答题秒数" integer, "修改数" integer, "得分数" real)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    v_level integer;
    v_priv boolean;
    v_owner text;
    v_credit integer;
    v_found boolean;
    v_author text;
    v_paper text;
BEGIN
    IF xelorin_too_long("发表号", 40) OR xelorin_too_long("用户号", 8) OR xelorin_too_long("位置", 50)
       OR xelorin_too_long("阶段", 50) OR xelorin_too_long("类别", 50) OR xelorin_too_long("性质", 50)
       OR xelorin_too_long("难度", 50) OR xelorin_too_long("试卷号", 20) OR xelorin_too_long("近关联", 20)
       OR xelorin_too_long("问TXT", 250) OR xelorin_too_long("答案", 255) OR xelorin_too_long("图片", 24)
       OR xelorin_too_long("图片2", 24) OR xelorin_too_long("问题", 262144) OR xelorin_too_long("解答", 262144)
       OR xelorin_too_long("选A", 65536) OR xelorin_too_long("选B", 65536) OR xelorin_too_long("选C", 65536)
       OR xelorin_too_long("选D", 65536) OR xelorin_too_long("选E", 65536)
       OR octet_length("位图") > 307200 OR octet_length("位图2") > 307200 THEN
        RAISE EXCEPTION '输入的内容超出了允许的长度' USING ERRCODE = '22001';
    END IF;
    v_level := xelorin_session_level(p_user, p_token);
    v_priv := xelorin_caller_is_privileged(p_user, v_level);
    SELECT p."用户号", p."信誉度" INTO v_owner, v_credit FROM "试卷库" AS p WHERE p."编号" = "试卷号";
    IF NOT FOUND OR NOT (v_owner = p_user OR v_priv) OR (v_credit >= 8 AND v_level < 8) THEN
        RETURN -2;
    END IF;
    SELECT q."用户号", q."试卷号" INTO v_author, v_paper FROM "总题库" AS q WHERE q."发表号" = "发表号";
    v_found := FOUND;
    v_owner := NULL;
    v_credit := NULL;
    IF v_found THEN
        SELECT p."用户号", p."信誉度" INTO v_owner, v_credit FROM "试卷库" AS p WHERE p."编号" = v_paper;
    END IF;
    IF (xelorin_question_refusal(p_user, v_level, v_priv, "发表号", "用户号", "图片", "图片2", v_found, v_author,
                                 v_paper, v_owner, v_credit)).reason IS NOT NULL THEN
        RETURN -2;
    END IF;
    IF v_found THEN
        UPDATE "总题库" AS q
           SET "用户号" = coalesce("用户号", ''), "表情号" = coalesce("表情号", 0),
               "信誉度" = xelorin_upload_level("信誉度", v_level),
               "发表日期" = coalesce("发表日期", q."发表日期"), "修改日期" = coalesce("修改日期", localtimestamp(0)),
               "位置" = coalesce("位置", ''), "阶段" = coalesce("阶段", ''), "类别" = coalesce("类别", ''),
               "性质" = coalesce("性质", ''), "难度" = coalesce("难度", ''), "试卷号" = "试卷号",
               "排序" = coalesce("排序", 0), "近关联" = "近关联", "问题" = "问题", "问TXT" = "问TXT",
               "图片" = "图片", "位图" = "位图", "选A" = "选A", "选B" = "选B", "选C" = "选C", "选D" = "选D",
               "选E" = "选E", "答案" = "答案", "图片2" = "图片2", "位图2" = "位图2", "解答" = "解答",
               "答题秒数" = coalesce("答题秒数", 30), "修改数" = coalesce("修改数", 0), "得分数" = coalesce("得分数", 1),
               "上传数" = q."上传数" + 1
         WHERE q."发表号" = "发表号" AND q."用户号" = v_author AND q."试卷号" = v_paper;
        RETURN CASE WHEN FOUND THEN 0 ELSE -2 END;
    END IF;
    INSERT INTO "总题库" ("发表号", "用户号", "表情号", "信誉度", "发表日期", "修改日期", "位置", "阶段", "类别",
                         "性质", "难度", "试卷号", "排序", "近关联", "问题", "问TXT", "图片", "位图", "选A", "选B",
                         "选C", "选D", "选E", "答案", "图片2", "位图2", "解答", "答题秒数", "修改数", "得分数",
                         "上传数", "下载数")
    VALUES ("发表号", coalesce("用户号", ''), coalesce("表情号", 0), xelorin_upload_level("信誉度", v_level),
            coalesce("发表日期", localtimestamp(0)), coalesce("修改日期", localtimestamp(0)), coalesce("位置", ''),
            coalesce("阶段", ''), coalesce("类别", ''), coalesce("性质", ''), coalesce("难度", ''), "试卷号",
            coalesce("排序", 0), "近关联", "问题", "问TXT", "图片", "位图", "选A", "选B", "选C", "选D", "选E",
            "答案", "图片2", "位图2", "解答", coalesce("答题秒数", 30), coalesce("修改数", 0),
            coalesce("得分数", 1), 1, 0)
    ON CONFLICT ON CONSTRAINT "总题库_pkey" DO NOTHING;
    -- Nothing inserted: another upload took the number meanwhile.
    RETURN CASE WHEN FOUND THEN 1 ELSE -2 END;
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
          FROM "总题库" AS q WHERE q."试卷号" = "SjId")
    UPDATE "试卷库" AS p
       SET "总题数" = c.total, "知识题数" = c.k0, "判断题数" = c.k1, "单选题数" = c.k2, "多选题数" = c.k3,
           "填空题数" = c.k4, "解答题数" = c.k5, "未审题数" = c.unreviewed, "图片题数" = c.pictures
      FROM c
     WHERE p."编号" = "SjId"
    RETURNING c.total INTO v_total;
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
-- refusal (no such paper, a balance below the price) is one row whose 编号 is empty. The charge is the server's
-- own, whatever XzCs claims: the price once per user and paper, 1 for every later download (the retry after a
-- download whose questions never arrived included); a balance below the price refuses either. "KouJian" is the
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
        ELSIF v_charge > 0 AND coalesce(v_balance, -1) < v_price THEN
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
-- caller's level is below the one the action needs; an ended session raises XS001.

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
    DELETE FROM "总题库" AS q WHERE q."试卷号" = "SjId";
    DELETE FROM "下载记录" AS d WHERE d."试卷号" = "SjId";
    DELETE FROM "试卷库" AS p WHERE p."编号" = "SjId";
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    RETURN v_rows;
END
$$;

RESET ROLE;

GRANT EXECUTE ON FUNCTION
    "ShangChuan_ShiJuan"(text, text, text, text, text, text, text, text, text, text, text, text, text, integer,
                         integer, integer, integer, integer, integer, integer, integer, integer, boolean, integer,
                         integer, bigint, bigint),
    "ShangChuan_ShiTi"(text, text, text, text, integer, integer, timestamp, timestamp, text, text, text, text, text,
                       text, integer, text, text, text, text, bytea, text, text, text, text, text, text, text, bytea,
                       text, integer, integer, real),
    "ShangChuan_JianCha"(text, text, text, text, text),
    "TongJi_ShiJuan"(text, text, text),
    "XiaZai_KouJian"(text, text, text),
    "XiaZai_ShiJuan"(text, text, text, integer, integer),
    "XiaZai_ShiTi"(text, text, text),
    "ShenHe_ShiJuan"(text, text, text, timestamp),
    "FanXiang_ShiJuan"(text, text, text, timestamp),
    "SheZhi_XinYuDu"(text, text, text, integer, timestamp),
    "SheZhi_XuNiJin"(text, text, text, integer),
    "ShanChu_ShiJuan"(text, text, text)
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
