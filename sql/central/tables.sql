-- The central tables. Names are the system's own. Columns that the client reads into its records are NOT NULL
-- with a default wherever a Null would make the read fail. The unset date is 2010-01-01.
SET ROLE qrx_owner;

-- Accounts. 密码 holds a salted hash (bcrypt) of the password as the user types it; nothing returns it.
CREATE TABLE IF NOT EXISTS "用户表" (
    "用户号"   varchar(8) PRIMARY KEY,
    "密码"     text,
    "信誉度"   smallint NOT NULL DEFAULT 1 CHECK ("信誉度" BETWEEN 0 AND 255),
    "位关联"   text NOT NULL DEFAULT '',
    "过期日期" date NOT NULL DEFAULT '2010-01-01',
    "位置"     text NOT NULL DEFAULT '',
    "阶段"     text NOT NULL DEFAULT '',
    "类别"     text NOT NULL DEFAULT '',
    "性质"     text NOT NULL DEFAULT '',
    "难度"     text NOT NULL DEFAULT '',
    "考题数"   integer NOT NULL DEFAULT 120,
    "考试分钟" integer NOT NULL DEFAULT 60,
    "已用分钟" integer NOT NULL DEFAULT 0,
    "试卷号"   text NOT NULL DEFAULT '',
    "总题号"   text NOT NULL DEFAULT '',
    "考题号"   text NOT NULL DEFAULT '',
    "身份"     text NOT NULL DEFAULT '',
    "远程否"   boolean NOT NULL DEFAULT true,
    "权限级"   smallint NOT NULL DEFAULT 0 CHECK ("权限级" BETWEEN 0 AND 255),
    "权力8"    smallint NOT NULL DEFAULT 0 CHECK ("权力8" BETWEEN 0 AND 255),
    "资金数"   double precision NOT NULL DEFAULT 0,
    "虚拟金"   double precision NOT NULL DEFAULT 0,
    "积分数"   double precision NOT NULL DEFAULT 0,
    "下载数"   integer NOT NULL DEFAULT 0,
    "上传数"   integer NOT NULL DEFAULT 0,
    "垃圾数"   integer NOT NULL DEFAULT 0,
    "审核数"   integer NOT NULL DEFAULT 0,
    "知识题数" integer NOT NULL DEFAULT 0,
    "判断题数" integer NOT NULL DEFAULT 0,
    "单选题数" integer NOT NULL DEFAULT 0,
    "多选题数" integer NOT NULL DEFAULT 0,
    "填空题数" integer NOT NULL DEFAULT 0,
    "解答题数" integer NOT NULL DEFAULT 0,
    "总题数"   integer NOT NULL DEFAULT 0,
    "姓名"     text NOT NULL DEFAULT '',
    "性别"     boolean NOT NULL DEFAULT true,
    "年份"     integer NOT NULL DEFAULT 0,
    "身份证"   text NOT NULL DEFAULT '',
    "行业"     text NOT NULL DEFAULT '',
    "职务"     text NOT NULL DEFAULT '',
    "邮件"     text NOT NULL DEFAULT '',
    "QQ号"     text NOT NULL DEFAULT '',
    "电话"     text NOT NULL DEFAULT '',
    "手机"     text NOT NULL DEFAULT '',
    "邮编"     text NOT NULL DEFAULT '',
    "地址"     text NOT NULL DEFAULT '',
    "开户行"   text NOT NULL DEFAULT '',
    "账号"     text NOT NULL DEFAULT '',
    "说明"     text NOT NULL DEFAULT '',
    "加入日期" date NOT NULL DEFAULT CURRENT_DATE,
    "修改日期" date NOT NULL DEFAULT CURRENT_DATE,
    "登录日期" date NOT NULL DEFAULT '2010-01-01',
    "会话代"   integer NOT NULL DEFAULT 0,   -- raised by a password change: the sessions of the old password end,
    "改密事务" xid8 NOT NULL DEFAULT '0'     -- from the transaction after this one on
);
ALTER TABLE "用户表" ADD COLUMN IF NOT EXISTS "会话代" integer NOT NULL DEFAULT 0;
ALTER TABLE "用户表" ADD COLUMN IF NOT EXISTS "改密事务" xid8 NOT NULL DEFAULT '0';

-- Sessions of logged-in accounts: only a hash of the token is kept. A session counts while its 会话代 is the
-- account's and fewer than five newer sessions of the account count. No foreign key: its check would lock the
-- account row whenever a log-in succeeds, and another session could notice that lock; a session of an account
-- that is gone matches no account and expires.
CREATE TABLE IF NOT EXISTS "登录会话" (
    "令牌哈希" bytea PRIMARY KEY,
    "用户号"   varchar(8) NOT NULL,
    "发放时间" timestamp(0) NOT NULL DEFAULT localtimestamp,
    "到期时间" timestamp(0) NOT NULL,
    "发放事务" xid8 NOT NULL DEFAULT '0',  -- the transaction that opened the session
    "会话代"   integer NOT NULL DEFAULT 0
);
ALTER TABLE "登录会话" ADD COLUMN IF NOT EXISTS "发放事务" xid8 NOT NULL DEFAULT '0';
ALTER TABLE "登录会话" ADD COLUMN IF NOT EXISTS "会话代" integer NOT NULL DEFAULT 0;
ALTER TABLE "登录会话" DROP CONSTRAINT IF EXISTS "登录会话_用户号_fkey";
CREATE INDEX IF NOT EXISTS "登录会话_用户号" ON "登录会话" ("用户号");
CREATE INDEX IF NOT EXISTS "登录会话_到期时间" ON "登录会话" ("到期时间");

-- Every log-in attempt (remote log-in, own password change, examinee log-in), one row each. An attempt only
-- records the guess, hashed ("验证": crypt of the guess with the account's own salt, or a fresh one), never
-- compares it; its outcome is computed once, when the caller claims it in a later transaction with the attempt
-- token (only its SHA-256 is kept), and then 已领 and 成功 are written. 键 names the attempt's lane (functions.sql):
-- 'yc:' and the user number, or 'ks:' and the category, chr(1) and the examinee number, with a device's or a
-- session's mark after chr(2) or chr(3) for a lane of its own.
-- 槽 is the attempt's place in its lane: a 5-second step of the server's clock (at or after the one it was made in),
-- or, right after a success, one of the few places due at once (negative numbers). The unique index on (键, 槽)
-- gives each place to one attempt, committed or not, so no number of parallel transactions puts two attempts of a
-- lane in one step.
CREATE TABLE IF NOT EXISTS "登录尝试" (
    "键"   text NOT NULL,
    "时间" timestamptz NOT NULL DEFAULT clock_timestamp(),
    "成功" boolean NOT NULL
);
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "尝试哈希" bytea;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "种类" "char";       -- 'y' log-in, 'm' password change, 'k' examinee
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "发放事务" xid8;     -- the transaction that recorded it
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "用户号" text;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "考类" text;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "考试人" text;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "验证" text;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "新密码" text;       -- password change: hash of the new password
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "已领" boolean NOT NULL DEFAULT false;
ALTER TABLE "登录尝试" ADD COLUMN IF NOT EXISTS "槽" bigint;
CREATE UNIQUE INDEX IF NOT EXISTS "登录尝试_槽" ON "登录尝试" ("键", "槽");
CREATE INDEX IF NOT EXISTS "登录尝试_过期" ON "登录尝试" ("槽");
CREATE INDEX IF NOT EXISTS "登录尝试_成功" ON "登录尝试" ("键", "时间") WHERE "成功";
CREATE UNIQUE INDEX IF NOT EXISTS "登录尝试_尝试哈希" ON "登录尝试" ("尝试哈希");
-- Attempts recorded before the places existed go after 15 minutes, as they did.
CREATE INDEX IF NOT EXISTS "登录尝试_无槽" ON "登录尝试" ("时间") WHERE "槽" IS NULL;
DROP INDEX IF EXISTS "登录尝试_键";
DROP INDEX IF EXISTS "登录尝试_时间";

-- Installations where a remote account logged in: a successful log-in hands the program a device token (only its
-- SHA-256 is kept here), and a later log-in of the same account that shows it has a lane of its own, apart from
-- the guesses of everybody else. At most 10 per account; a password change ends those of the account.
CREATE TABLE IF NOT EXISTS "登录设备" (
    "令牌哈希" bytea PRIMARY KEY,
    "用户号"   varchar(8) NOT NULL,
    "编号"     bigint GENERATED ALWAYS AS IDENTITY,
    "发放时间" timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS "登录设备_用户号" ON "登录设备" ("用户号", "发放时间");

-- The same for examinees: an installation where an examinee proved his password holds a token (only its SHA-256 is
-- kept here) whose later log-ins of the examinee have a lane of their own. At most 10 per examinee, for 30 days.
CREATE TABLE IF NOT EXISTS "考生设备" (
    "令牌哈希" bytea PRIMARY KEY,
    "考类"     text NOT NULL,
    "考试人"   text NOT NULL,
    "编号"     bigint GENERATED ALWAYS AS IDENTITY,
    "发放时间" timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS "考生设备_考生" ON "考生设备" ("考类", "考试人", "发放时间");

-- The server sessions of the last seconds, by process, and how long each took from its process's start to the
-- pooler's first statement on it (the warm-up of a new session and the pace of log-ins look at them:
-- xelorin_session_start, xelorin_login_pause).
CREATE TABLE IF NOT EXISTS "会话开始" (
    "进程" integer PRIMARY KEY,
    "开始" timestamptz NOT NULL
);
ALTER TABLE "会话开始" ADD COLUMN IF NOT EXISTS "开启用时" interval;
CREATE INDEX IF NOT EXISTS "会话开始_开始" ON "会话开始" ("开始");

-- Settings of the server itself (the privileged user numbers the server's rules use).
CREATE TABLE IF NOT EXISTS "服务器设置" (
    "名称" text PRIMARY KEY,
    "值"   text NOT NULL
);

-- The version record shared by all installations (row 软件ID = 'QrxTiKu100').
CREATE TABLE IF NOT EXISTS "版本表" (
    "软件ID"    text PRIMARY KEY,
    "软件名称"  text,
    "英文名称"  text,
    "版权人"    text,
    "下载次数"  integer,
    "新版号"    real,
    "新版日期"  date,
    "新版说明"  bytea,  -- scrambled texts as UTF-16LE bytes (they may hold U+0000)
    "SQL数据库" bytea,
    "SQL串地址" bytea,
    "链接域名"  text,
    "链接页面"  text,
    "升级地址"  text,
    "备注"      text,
    "程序版号"  real NOT NULL DEFAULT 0  -- the newest program version, announced by ReadVb6SqlVersion
);

-- The five classification lists (master copies); 得分 in 列性质 only.
CREATE TABLE IF NOT EXISTS "列位置" (
    "排序" integer NOT NULL DEFAULT 0, "编号" text PRIMARY KEY, "名称" text, "英文名" text, "用户号" text,
    "父关联" text, "父计数" integer NOT NULL DEFAULT 0, "平计数" integer NOT NULL DEFAULT 0,
    "子计数" integer NOT NULL DEFAULT 0, "释义" text, "用否" boolean NOT NULL DEFAULT true
);
CREATE TABLE IF NOT EXISTS "列阶段" (LIKE "列位置" INCLUDING ALL);
CREATE TABLE IF NOT EXISTS "列类别" (LIKE "列位置" INCLUDING ALL);
CREATE TABLE IF NOT EXISTS "列性质" (LIKE "列位置" INCLUDING ALL,
                                    "得分" real NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "列难度" (LIKE "列位置" INCLUDING ALL);

-- Papers.
CREATE TABLE IF NOT EXISTS "试卷库" (
    "排序"     integer NOT NULL DEFAULT 0,
    "编号"     varchar(20) PRIMARY KEY,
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
    "总题数"   integer NOT NULL DEFAULT 0,
    "知识题数" integer NOT NULL DEFAULT 0,
    "判断题数" integer NOT NULL DEFAULT 0,
    "单选题数" integer NOT NULL DEFAULT 0,
    "多选题数" integer NOT NULL DEFAULT 0,
    "填空题数" integer NOT NULL DEFAULT 0,
    "解答题数" integer NOT NULL DEFAULT 0,
    "未审题数" integer NOT NULL DEFAULT 0,
    "图片题数" integer NOT NULL DEFAULT 0,
    "修改否"   boolean NOT NULL DEFAULT false,
    "信誉度"   smallint NOT NULL DEFAULT 0 CHECK ("信誉度" BETWEEN 0 AND 255),
    "虚拟金"   smallint NOT NULL DEFAULT 0 CHECK ("虚拟金" BETWEEN 0 AND 255),
    "上传数"   integer NOT NULL DEFAULT 0,
    "下载数"   integer NOT NULL DEFAULT 0,
    "新建日期" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "修改日期" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "审核员"   varchar(8) NOT NULL DEFAULT '',
    "审核日期" timestamp(0) NOT NULL DEFAULT '2010-01-01'
);
CREATE INDEX IF NOT EXISTS "试卷库_用户号" ON "试卷库" ("用户号");
CREATE INDEX IF NOT EXISTS "试卷库_类别" ON "试卷库" ("类别");

-- Questions: the local columns without 随机数.
CREATE TABLE IF NOT EXISTS "总题库" (
    "发表号"   varchar(40) PRIMARY KEY,
    "用户号"   varchar(8) NOT NULL DEFAULT '',
    "试卷号"   varchar(20) NOT NULL DEFAULT '',
    "排序"     integer NOT NULL DEFAULT 0,
    "表情号"   integer NOT NULL DEFAULT 0,
    "信誉度"   smallint NOT NULL DEFAULT 0,
    "发表日期" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "修改日期" timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "位置"     text NOT NULL DEFAULT '',
    "阶段"     text NOT NULL DEFAULT '',
    "类别"     text NOT NULL DEFAULT '',
    "性质"     text NOT NULL DEFAULT '',
    "难度"     text NOT NULL DEFAULT '',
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
    "近关联"   varchar(20),
    "答题秒数" integer NOT NULL DEFAULT 30,
    "得分数"   real NOT NULL DEFAULT 1,
    "修改数"   integer NOT NULL DEFAULT 0,
    "答题数"   integer NOT NULL DEFAULT 0,
    "答对数"   integer NOT NULL DEFAULT 0,
    "上传数"   integer NOT NULL DEFAULT 0,
    "下载数"   integer NOT NULL DEFAULT 0,
    "评价数"   integer NOT NULL DEFAULT 0,
    "评价分"   real NOT NULL DEFAULT 0,
    "报错人"   text,
    "报错信息" text,
    "审核员"   text,
    "审核日期" timestamp(0) NOT NULL DEFAULT '2010-01-01',
    "评金员"   text,
    "虚拟金"   integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "总题库_试卷号" ON "总题库" ("试卷号", "排序", "发表号");
CREATE INDEX IF NOT EXISTS "总题库_用户号" ON "总题库" ("用户号");

-- The exam room: categories, examinees and their generated question sets.
CREATE TABLE IF NOT EXISTS "考类表" (
    "单位"     text NOT NULL DEFAULT '',
    "考类"     text PRIMARY KEY,
    "有效日"   timestamp(0) NOT NULL DEFAULT '2010-01-01',
    "总题数"   integer NOT NULL DEFAULT 100,
    "选择串"   text NOT NULL DEFAULT '',
    "条件串"   text NOT NULL DEFAULT '',
    "排序串"   text NOT NULL DEFAULT '',
    "设置日"   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "现用否"   boolean NOT NULL DEFAULT true,
    "说明"     text NOT NULL DEFAULT '',
    "知识题分" real NOT NULL DEFAULT 0,
    "判断题分" real NOT NULL DEFAULT 0,
    "单选题分" real NOT NULL DEFAULT 0,
    "多选题分" real NOT NULL DEFAULT 0,
    "多选半分" real NOT NULL DEFAULT 0,
    "填空题分" real NOT NULL DEFAULT 0,
    "解答题分" real NOT NULL DEFAULT 0,
    "知识题数" integer NOT NULL DEFAULT 0,
    "判断题数" integer NOT NULL DEFAULT 0,
    "单选题数" integer NOT NULL DEFAULT 0,
    "多选题数" integer NOT NULL DEFAULT 0,
    "填空题数" integer NOT NULL DEFAULT 0,
    "解答题数" integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS "考生表" (
    "主键"     integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    "考类"     text NOT NULL,
    "考试人"   text NOT NULL,
    "密码"     text NOT NULL DEFAULT '',
    "姓名"     varchar(20) NOT NULL DEFAULT '',
    "部门"     varchar(20) NOT NULL DEFAULT '',
    "电话"     varchar(20) NOT NULL DEFAULT '',
    "设置日"   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    "考试日"   timestamp(0) NOT NULL DEFAULT '2000-01-01',
    "有效日"   timestamp(0) NOT NULL DEFAULT localtimestamp(0) + interval '20 days',
    "考毕否"   boolean NOT NULL DEFAULT false,
    "百分分"   real NOT NULL DEFAULT 0,
    "总题分"   real NOT NULL DEFAULT 0,
    "登录次数" integer NOT NULL DEFAULT 0,
    "考试分钟" integer NOT NULL DEFAULT 90,
    "已用分钟" integer NOT NULL DEFAULT 0,
    "考类排名" integer NOT NULL DEFAULT 990000,
    "知识题数" integer NOT NULL DEFAULT 0,
    "判断题数" integer NOT NULL DEFAULT 0,
    "单选题数" integer NOT NULL DEFAULT 0,
    "多选题数" integer NOT NULL DEFAULT 0,
    "填空题数" integer NOT NULL DEFAULT 0,
    "解答题数" integer NOT NULL DEFAULT 0,
    "总题数"   integer NOT NULL DEFAULT 100,
    "知识对数" integer NOT NULL DEFAULT 0,
    "判断对数" integer NOT NULL DEFAULT 0,
    "单选对数" integer NOT NULL DEFAULT 0,
    "多选对数" integer NOT NULL DEFAULT 0,
    "填空对数" integer NOT NULL DEFAULT 0,
    "解答对数" integer NOT NULL DEFAULT 0,
    "总对数"   integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "考生表_考类_考试人" ON "考生表" ("考类", "考试人");

CREATE TABLE IF NOT EXISTS "考题库" (
    "主键"     bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    "顺序号"   integer NOT NULL DEFAULT 0,
    "考类"     text NOT NULL DEFAULT '',
    "考试人"   text NOT NULL DEFAULT '',
    "发表号"   varchar(40) NOT NULL DEFAULT '',
    "性质"     text NOT NULL DEFAULT '',
    "正确答案" text NOT NULL DEFAULT '',
    "答题秒数" integer NOT NULL DEFAULT 0,
    "得分数"   real NOT NULL DEFAULT 0,
    "考试回答" text,
    "考试得分" real NOT NULL DEFAULT 0,
    "考试时间" timestamp(0),
    "标记人"   text,
    "附加"     text
);
CREATE INDEX IF NOT EXISTS "考题库_考类_考试人" ON "考题库" ("考类", "考试人", "顺序号");

RESET ROLE;
