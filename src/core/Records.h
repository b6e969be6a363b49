#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// The global records of the system. Field names are the column names of their tables.

// The current user: a row of 用户表.
struct UserRecord {
    QString 用户号;
    QString 密码;
    int 信誉度 = 1;  // byte
    QString 位关联;
    QDate 过期日期;
    QString 位置, 阶段, 类别, 性质, 难度;
    int 排序 = 0;
    int 考题数 = 120;
    int 考试分钟 = 60;
    int 已用分钟 = 0;
    int 背景色 = 0;  // byte
    QString 试卷号;
    QString 考题号;
    QString 总题号;
    // Filled from the central copy only.
    QString 身份;
    bool 远程否 = false;
    int 权限级 = 0;  // byte
    int 权力8 = 0;   // byte
    double 资金数 = 0, 虚拟金 = 0, 积分数 = 0;
    int 下载数 = 0, 上传数 = 0, 垃圾数 = 0, 审核数 = 0;
    int 知识题数 = 0, 判断题数 = 0, 单选题数 = 0, 多选题数 = 0, 填空题数 = 0, 解答题数 = 0, 总题数 = 0;
    QString 姓名;
    bool 性别 = true;
    int 年份 = 0;
    QString 身份证, 行业, 职务, 邮件, QQ号, 电话, 手机, 邮编, 地址, 开户行, 账号, 说明;
    QDate 加入日期, 修改日期, 登录日期;
};

// The current paper: a row of 试卷库.
struct PaperRecord {
    int 排序 = 0;
    QString 编号, 名称, 用户号, 父关联, 位置, 阶段, 类别, 性质, 难度, 位关联, 备注;
    int 总题数 = 0, 知识题数 = 0, 判断题数 = 0, 单选题数 = 0, 多选题数 = 0, 填空题数 = 0, 解答题数 = 0,
        未审题数 = 0, 图片题数 = 0;
    bool 修改否 = false;
    int 信誉度 = 0;  // byte
    int 虚拟金 = 0;  // byte
    int 上传数 = 0, 下载数 = 0;
    QDate 新建日期, 修改日期;
    QString 审核员;
    QDate 审核日期;
};

// The version record of this installation: the row of 版本表.
struct BanBenRecord {
    QString 软件ID, 软件名称, 软件显示, 英文名称, 英文显示, 版权人;
    int 下载次数 = 0;
    float 新版号 = 0;
    QDate 新版日期;
    QString 新版说明;
    float 原版号 = 0;
    QDate 原版日期;
    QString 原版说明;
    QString SQL数据库, Sql串地址, 链接域名, 链接页面, 升级地址, 备注;
    int 本机分钟 = 0, 本机计数 = 0;
    QString 初用人;
    QDate 初用日期;
    QString 前次人;
    QDate 前次日期;
    QString 本次人;
    QDate 本次日期;
};

// The examinee of the remote exam room: a row of 考生表 and whether it was found.
struct ExamRecord {
    bool 找到否 = false;
    QString 考类, 考试人, 密码, 姓名, 部门, 电话;
    QDate 设置日, 考试日, 有效日;
    bool 考毕否 = false;
    float 百分分 = 0, 总题分 = 0;
    int 登录次数 = 0, 考试分钟 = 0, 已用分钟 = 0, 考类排名 = 0;
    int 知识题数 = 0, 判断题数 = 0, 单选题数 = 0, 多选题数 = 0, 填空题数 = 0, 解答题数 = 0, 总题数 = 0;
    int 知识对数 = 0, 判断对数 = 0, 单选对数 = 0, 多选对数 = 0, 填空对数 = 0, 解答对数 = 0, 总对数 = 0;
};
