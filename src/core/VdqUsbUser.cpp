#include "VdqUsbUser.h"
#include "LocalDb.h"
#include "TextRules.h"
#include "VdqLocal.h"
#include "VdqMain.h"

#include <QSqlRecord>
#include <stdexcept>

namespace {
using namespace VdqMain;

struct ConversionError : std::runtime_error {
    ConversionError() : std::runtime_error("conversion") {}
};

// A stored number as a whole number of the field's range, rounded half to even; Null gives def.
int whole(const QVariant &v, int def, qint64 lo, qint64 hi)
{
    if (DbValue::isNull(v))
        return def;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw ConversionError();
    const qint64 n = TextRules::roundHalfEven(d);
    if (n < lo || n > hi)
        throw ConversionError();
    return int(n);
}

constexpr qint64 Int32Min = -2147483648LL, Int32Max = 2147483647LL;
}  // namespace

namespace VdqUsbUser {

bool ReadLocalUser(const QString &userNumber)
{
    bool found = false;
    {
        LocalDb db;
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral("select * from \"用户表\" where \"用户号\" = ?"), {userNumber}, &ok);
        if (!ok)
            return false;
        if (q.next()) {
            const QSqlRecord r = q.record();
            auto col = [&](const char *name) { return r.value(QString::fromUtf8(name)); };
            try {
                UserRec.用户号 = DbValue::text(col("用户号"), QStringLiteral("单机用户"));
                UserRec.密码 = DbValue::text(col("密码"));
                UserRec.信誉度 = whole(col("信誉度"), 1, 0, 255);
                if (UserRec.信誉度 > 6 && !YcDengLu)
                    UserRec.信誉度 = 6;
                UserRec.位关联 = DbValue::text(col("位关联"));
                UserRec.过期日期 = DbValue::toDate(col("过期日期"), TextRules::unsetDate());
                UserRec.位置 = DbValue::text(col("位置"));
                UserRec.阶段 = DbValue::text(col("阶段"));
                UserRec.类别 = DbValue::text(col("类别"));
                UserRec.性质 = DbValue::text(col("性质"));
                UserRec.难度 = DbValue::text(col("难度"));
                UserRec.排序 = whole(col("排序"), 99, Int32Min, Int32Max);
                UserRec.考题数 = whole(col("考题数"), 120, Int32Min, Int32Max);
                if (UserRec.考题数 < 30)
                    UserRec.考题数 = 100;
                UserRec.考试分钟 = whole(col("考试分钟"), 60, Int32Min, Int32Max);
                if (UserRec.考试分钟 < 30)
                    UserRec.考试分钟 = 60;
                UserRec.已用分钟 = whole(col("已用分钟"), 0, Int32Min, Int32Max);
                UserRec.试卷号 = DbValue::text(col("试卷号"));
                UserRec.总题号 = DbValue::text(col("总题号"));
                UserRec.考题号 = DbValue::text(col("考题号"));
                UserRec.背景色 = whole(col("背景色"), 1, 0, 255);
            } catch (const ConversionError &) {
                return false;
            }
            found = true;
        }
    }
    if (TextRules::greaterThanBlank(UserRec.试卷号))
        VdqLocal::LoadPaperRec(UserRec.试卷号);
    else
        ResetPaperRec();
    return found;
}

}  // namespace VdqUsbUser
