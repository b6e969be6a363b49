-- The local question bank (SQLite). Dates are ISO text "yyyy-MM-dd", date and time "yyyy-MM-dd HH:mm:ss";
-- yes/no columns hold 0 or 1. The unset date is 2010-01-01.

CREATE TABLE "用户表" (
    "用户号"   TEXT PRIMARY KEY NOT NULL,
    "密码"     TEXT,
    "信誉度"   INTEGER,
    "位关联"   TEXT,
    "过期日期" TEXT,
    "位置"     TEXT,
    "阶段"     TEXT,
    "类别"     TEXT,
    "性质"     TEXT,
    "难度"     TEXT,
    "排序"     INTEGER,
    "考题数"   INTEGER,
    "考试分钟" INTEGER,
    "已用分钟" INTEGER,
    "背景色"   INTEGER,
    "试卷号"   TEXT,
    "总题号"   TEXT,
    "考题号"   TEXT
);

CREATE TABLE "版本表" (
    "软件ID"   TEXT PRIMARY KEY NOT NULL,
    "软件名称" TEXT,
    "英文名称" TEXT,
    "软件显示" TEXT,
    "英文显示" TEXT,
    "版权人"   TEXT,
    "下载次数" INTEGER,
    "新版号"   REAL,
    "新版日期" TEXT,
    "新版说明" TEXT,
    "原版号"   REAL,
    "原版日期" TEXT,
    "原版说明" TEXT,
    "SQL数据库" TEXT,
    "SQL串地址" TEXT,
    "链接域名" TEXT,
    "链接页面" TEXT,
    "升级地址" TEXT,
    "备注"     TEXT,
    "本机分钟" INTEGER,
    "本机计数" INTEGER,
    "初用人"   TEXT,
    "初用日期" TEXT,
    "前次人"   TEXT,
    "前次日期" TEXT,
    "本次人"   TEXT,
    "本次日期" TEXT
);

-- The five classification lists share one layout; 得分 exists in 列性质 only.
CREATE TABLE "列位置" (
    "排序" INTEGER, "编号" TEXT PRIMARY KEY NOT NULL, "名称" TEXT, "英文名" TEXT, "用户号" TEXT, "父关联" TEXT,
    "父计数" INTEGER, "平计数" INTEGER, "子计数" INTEGER, "释义" TEXT, "用否" INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE "列阶段" (
    "排序" INTEGER, "编号" TEXT PRIMARY KEY NOT NULL, "名称" TEXT, "英文名" TEXT, "用户号" TEXT, "父关联" TEXT,
    "父计数" INTEGER, "平计数" INTEGER, "子计数" INTEGER, "释义" TEXT, "用否" INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE "列类别" (
    "排序" INTEGER, "编号" TEXT PRIMARY KEY NOT NULL, "名称" TEXT, "英文名" TEXT, "用户号" TEXT, "父关联" TEXT,
    "父计数" INTEGER, "平计数" INTEGER, "子计数" INTEGER, "释义" TEXT, "用否" INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE "列性质" (
    "排序" INTEGER, "编号" TEXT PRIMARY KEY NOT NULL, "名称" TEXT, "英文名" TEXT, "用户号" TEXT, "父关联" TEXT,
    "父计数" INTEGER, "平计数" INTEGER, "子计数" INTEGER, "释义" TEXT, "用否" INTEGER NOT NULL DEFAULT 1,
    "得分" REAL
);
CREATE TABLE "列难度" (
    "排序" INTEGER, "编号" TEXT PRIMARY KEY NOT NULL, "名称" TEXT, "英文名" TEXT, "用户号" TEXT, "父关联" TEXT,
    "父计数" INTEGER, "平计数" INTEGER, "子计数" INTEGER, "释义" TEXT, "用否" INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE "总题库" (
    "发表号"   TEXT PRIMARY KEY NOT NULL,
    "用户号"   TEXT,
    "试卷号"   TEXT,
    "排序"     INTEGER DEFAULT 0,
    "表情号"   INTEGER DEFAULT 0,
    "信誉度"   INTEGER DEFAULT 0,
    "发表日期" TEXT,
    "修改日期" TEXT,
    "位置"     TEXT,
    "阶段"     TEXT,
    "类别"     TEXT,
    "性质"     TEXT,
    "难度"     TEXT,
    "问题"     TEXT,
    "问TXT"    TEXT,
    "图片"     TEXT,
    "位图"     BLOB,
    "选A"      TEXT,
    "选B"      TEXT,
    "选C"      TEXT,
    "选D"      TEXT,
    "选E"      TEXT,
    "答案"     TEXT,
    "图片2"    TEXT,
    "位图2"    BLOB,
    "解答"     TEXT,
    "近关联"   TEXT,
    "答题秒数" INTEGER DEFAULT 30,
    "得分数"   REAL DEFAULT 1,
    "修改数"   INTEGER DEFAULT 0,
    "答题数"   INTEGER DEFAULT 0,
    "答对数"   INTEGER DEFAULT 0,
    "上传数"   INTEGER DEFAULT 0,
    "下载数"   INTEGER DEFAULT 0,
    "评价数"   INTEGER DEFAULT 0,
    "评价分"   REAL DEFAULT 0,
    "报错人"   TEXT,
    "报错信息" TEXT,
    "审核员"   TEXT,
    "审核日期" TEXT DEFAULT '2010-01-01',
    "评金员"   TEXT,
    "虚拟金"   INTEGER DEFAULT 0,
    "随机数"   REAL DEFAULT 0
);
CREATE INDEX "总题库_试卷号" ON "总题库" ("试卷号", "排序", "发表号");
CREATE INDEX "总题库_用户号" ON "总题库" ("用户号");

CREATE TABLE "试卷库" (
    "排序"     INTEGER DEFAULT 0,
    "编号"     TEXT PRIMARY KEY NOT NULL,
    "名称"     TEXT,
    "用户号"   TEXT,
    "父关联"   TEXT,
    "位置"     TEXT,
    "阶段"     TEXT,
    "类别"     TEXT,
    "性质"     TEXT,
    "难度"     TEXT,
    "位关联"   TEXT,
    "备注"     TEXT,
    "总题数"   INTEGER DEFAULT 0,
    "知识题数" INTEGER DEFAULT 0,
    "判断题数" INTEGER DEFAULT 0,
    "单选题数" INTEGER DEFAULT 0,
    "多选题数" INTEGER DEFAULT 0,
    "填空题数" INTEGER DEFAULT 0,
    "解答题数" INTEGER DEFAULT 0,
    "未审题数" INTEGER DEFAULT 0,
    "图片题数" INTEGER DEFAULT 0,
    "修改否"   INTEGER DEFAULT 0,
    "信誉度"   INTEGER DEFAULT 0,
    "虚拟金"   INTEGER DEFAULT 0,
    "上传数"   INTEGER DEFAULT 0,
    "下载数"   INTEGER DEFAULT 0,
    "新建日期" TEXT,
    "修改日期" TEXT,
    "审核员"   TEXT,
    "审核日期" TEXT
);
CREATE INDEX "试卷库_用户号" ON "试卷库" ("用户号");

-- The mock-exam question sets of all local users.
CREATE TABLE "考题库" (
    "主键"     INTEGER PRIMARY KEY AUTOINCREMENT,
    "考类"     TEXT,
    "考试人"   TEXT,
    "发表号"   TEXT,
    "性质"     TEXT,
    "正确答案" TEXT,
    "考试回答" TEXT,
    "答题秒数" INTEGER,
    "得分数"   REAL,
    "考试得分" REAL,
    "考试时间" TEXT,
    "标记人"   TEXT,
    "附加"     TEXT
);
CREATE INDEX "考题库_考试人" ON "考题库" ("考试人");
