-- Data of a new central database, loaded by scripts/central-server after install.sql.
-- The local seed and sample (sql/local/seed.sql, sample.sql) are first loaded into temporary tables of the
-- local layout (they shadow the central tables for this session only); the statements below copy the lists,
-- the version row, the sample paper and its questions from there into the central tables, converting types.
-- Existing rows are kept. Variables: sample_user, sample_password, admin_user, admin_password.

INSERT INTO public."列位置" ("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否")
SELECT coalesce(t."排序", 0), t."编号", t."名称", t."英文名", t."用户号", t."父关联", coalesce(t."父计数", 0),
       coalesce(t."平计数", 0), coalesce(t."子计数", 0), t."释义", coalesce(t."用否", 1) <> 0
  FROM pg_temp."列位置" AS t ON CONFLICT ("编号") DO NOTHING;
INSERT INTO public."列阶段" ("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否")
SELECT coalesce(t."排序", 0), t."编号", t."名称", t."英文名", t."用户号", t."父关联", coalesce(t."父计数", 0),
       coalesce(t."平计数", 0), coalesce(t."子计数", 0), t."释义", coalesce(t."用否", 1) <> 0
  FROM pg_temp."列阶段" AS t ON CONFLICT ("编号") DO NOTHING;
INSERT INTO public."列类别" ("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否")
SELECT coalesce(t."排序", 0), t."编号", t."名称", t."英文名", t."用户号", t."父关联", coalesce(t."父计数", 0),
       coalesce(t."平计数", 0), coalesce(t."子计数", 0), t."释义", coalesce(t."用否", 1) <> 0
  FROM pg_temp."列类别" AS t ON CONFLICT ("编号") DO NOTHING;
INSERT INTO public."列难度" ("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否")
SELECT coalesce(t."排序", 0), t."编号", t."名称", t."英文名", t."用户号", t."父关联", coalesce(t."父计数", 0),
       coalesce(t."平计数", 0), coalesce(t."子计数", 0), t."释义", coalesce(t."用否", 1) <> 0
  FROM pg_temp."列难度" AS t ON CONFLICT ("编号") DO NOTHING;
INSERT INTO public."列性质" ("排序", "编号", "名称", "英文名", "用户号", "父关联", "父计数", "平计数", "子计数", "释义", "用否", "得分")
SELECT coalesce(t."排序", 0), t."编号", t."名称", t."英文名", t."用户号", t."父关联", coalesce(t."父计数", 0),
       coalesce(t."平计数", 0), coalesce(t."子计数", 0), t."释义", coalesce(t."用否", 1) <> 0, coalesce(t."得分", 0)
  FROM pg_temp."列性质" AS t ON CONFLICT ("编号") DO NOTHING;

-- The shared version row. The three connection values are the system's scrambled texts (connection key of the
-- built-in settings) stored as UTF-16LE bytes, because a scrambled text may hold U+0000:
--   SQL数据库 = "Server=127.0.0.1,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;"
--   SQL串地址 = "Server=localhost,3873;Database=QrxTiKu100;Uid=qrx;Pwd=qrx-public-3873;"
--   新版说明  = "qrx-public-3873" (the password of a private server's client role)
INSERT INTO public."版本表" ("软件ID", "软件名称", "英文名称", "版权人", "下载次数", "新版号", "新版日期", "新版说明",
                            "SQL数据库", "SQL串地址", "链接域名", "链接页面", "升级地址", "备注", "程序版号")
SELECT t."软件ID", t."软件名称", t."英文名称", t."版权人", coalesce(t."下载次数", 0), coalesce(t."新版号", 1),
       coalesce(t."新版日期", '2010-01-01')::date,
       '\x50002d002300110056003b007d004e0044002a007b0018007c007c006700'::bytea,
       '\x72003a0029004a0043003c0036049e0353002e227900360413001f007e0078001b006a007b007a0002006d001d00590005001b007400020026006a0045003e00200053007b000b001e0012002400370040001a004e00120017000500150037002f003700600044003e004c001e006b003e004000190025002a002c0015005a00520028003c0036049e0353002e22790036045f00780000005a00760061001000'::bytea,
       '\x72003a0029004a0043003c0036049e0353002e22790036044e0042002a00370047002c00240036049e0344002e227900360447006d001d00590005001b007400020026006a0045003e00200053007b000b001e0012002400370040001a004e00120017000500150037002f003700600044003e004c001e006b003e004000190025002a002c0015005a00520028003c0036049e0353002e22790036045f00780000005a00760061001000'::bytea,
       t."链接域名", t."链接页面", t."升级地址", t."备注", 7.1
  FROM pg_temp."版本表" AS t WHERE t."软件ID" = 'QrxTiKu100'
    ON CONFLICT ("软件ID") DO NOTHING;

-- The sample paper and its questions.
INSERT INTO public."试卷库" ("排序", "编号", "名称", "用户号", "父关联", "位置", "阶段", "类别", "性质", "难度", "位关联",
                            "备注", "总题数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数", "解答题数",
                            "未审题数", "图片题数", "修改否", "信誉度", "虚拟金", "上传数", "下载数", "新建日期",
                            "修改日期", "审核员", "审核日期")
SELECT coalesce(t."排序", 0), t."编号", coalesce(t."名称", ''), coalesce(t."用户号", ''), coalesce(t."父关联", ''),
       coalesce(t."位置", ''), coalesce(t."阶段", ''), coalesce(t."类别", ''), coalesce(t."性质", ''),
       coalesce(t."难度", ''), coalesce(t."位关联", ''), coalesce(t."备注", ''), coalesce(t."总题数", 0),
       coalesce(t."知识题数", 0), coalesce(t."判断题数", 0), coalesce(t."单选题数", 0), coalesce(t."多选题数", 0),
       coalesce(t."填空题数", 0), coalesce(t."解答题数", 0), coalesce(t."未审题数", 0), coalesce(t."图片题数", 0),
       coalesce(t."修改否", 0) <> 0, coalesce(t."信誉度", 0), coalesce(t."虚拟金", 0), coalesce(t."上传数", 0),
       coalesce(t."下载数", 0), coalesce(nullif(t."新建日期", ''), '2010-01-01')::timestamp,
       coalesce(nullif(t."修改日期", ''), '2010-01-01')::timestamp, coalesce(t."审核员", ''),
       coalesce(nullif(t."审核日期", ''), '2010-01-01')::timestamp
  FROM pg_temp."试卷库" AS t ON CONFLICT ("编号") DO NOTHING;

INSERT INTO public."总题库" ("发表号", "用户号", "试卷号", "排序", "表情号", "信誉度", "发表日期", "修改日期", "位置", "阶段",
                            "类别", "性质", "难度", "问题", "问TXT", "图片", "位图", "选A", "选B", "选C", "选D", "选E",
                            "答案", "图片2", "位图2", "解答", "近关联", "答题秒数", "得分数", "修改数", "答题数",
                            "答对数", "上传数", "下载数", "评价数", "评价分", "报错人", "报错信息", "审核员", "审核日期",
                            "评金员", "虚拟金")
SELECT t."发表号", coalesce(t."用户号", ''), coalesce(t."试卷号", ''), coalesce(t."排序", 0), coalesce(t."表情号", 0),
       coalesce(t."信誉度", 0), coalesce(nullif(t."发表日期", ''), '2010-01-01')::timestamp,
       coalesce(nullif(t."修改日期", ''), '2010-01-01')::timestamp, coalesce(t."位置", ''), coalesce(t."阶段", ''),
       coalesce(t."类别", ''), coalesce(t."性质", ''), coalesce(t."难度", ''), t."问题", left(t."问TXT", 250),
       t."图片", t."位图", t."选A", t."选B", t."选C", t."选D", t."选E", t."答案", t."图片2", t."位图2", t."解答",
       left(t."近关联", 20), coalesce(t."答题秒数", 30), coalesce(t."得分数", 1), coalesce(t."修改数", 0),
       coalesce(t."答题数", 0), coalesce(t."答对数", 0), coalesce(t."上传数", 0), coalesce(t."下载数", 0),
       coalesce(t."评价数", 0), coalesce(t."评价分", 0), t."报错人", t."报错信息", t."审核员",
       coalesce(nullif(t."审核日期", ''), '2010-01-01')::timestamp, t."评金员", coalesce(t."虚拟金", 0)
  FROM pg_temp."总题库" AS t ON CONFLICT ("发表号") DO NOTHING;

-- The sample remote account and the administrator account; the passwords are those printed by the script.
INSERT INTO public."用户表" ("用户号", "密码", "信誉度", "身份", "远程否", "姓名", "位关联", "过期日期", "加入日期",
                            "修改日期", "虚拟金")
VALUES (:'sample_user', xelorin_crypto.crypt(:'sample_password', xelorin_crypto.gen_salt('bf', 8)), 6, '注册用户', true,
        '示例用户', 'Xelorin 示例单位', '2036-12-31', CURRENT_DATE, CURRENT_DATE, 100),
       (:'admin_user', xelorin_crypto.crypt(:'admin_password', xelorin_crypto.gen_salt('bf', 8)), 9, '管理员', true,
        '系统管理员', 'Xelorin 开发组', '2036-12-31', CURRENT_DATE, CURRENT_DATE, 1000)
    ON CONFLICT ("用户号") DO UPDATE SET "密码" = EXCLUDED."密码", "信誉度" = EXCLUDED."信誉度";
