/*
 * Loads the current user's row from the local 用户表 into UserRec, raising a few study settings that
 * fall below their floors. It then loads the paper named by the user's 试卷号, or resets the current
 * paper when that is blank.
 */
#include "VdqUsbUser.h"
#include "db/LocalDb.h"
#include "TextRules.h"
#include "VdqLocal.h"
#include "VdqMain.h"

using namespace VdqMain;

namespace VdqUsbUser {

bool ReadLocalUser(const QString &userNumber)
{
    bool found = false;
    {
        // The connection and its query end with this block, so they are closed before the paper
        // step runs.
        LocalDb db;
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral("select * from \"用户表\" where \"用户号\" = ?"), {userNumber}, &ok);
        if (!ok)
            return false;
        if (q.next()) {
            const RowReader r(q.record());
            try {
                UserRec.用户号 = r.text("用户号", QStringLiteral("单机用户"));
                UserRec.密码 = r.text("密码");
                UserRec.信誉度 = r.byte("信誉度", 1);
                // Without a remote log-in the level is held at 6 or below, as EndRemoteLogIn also
                // keeps it; a stored 9 becomes 6.
                if (UserRec.信誉度 > 6 && !YcDengLu)
                    UserRec.信誉度 = 6;
                UserRec.位关联 = r.text("位关联");
                UserRec.过期日期 = r.date("过期日期", TextRules::unsetDate());
                UserRec.位置 = r.text("位置");
                UserRec.阶段 = r.text("阶段");
                UserRec.类别 = r.text("类别");
                UserRec.性质 = r.text("性质");
                UserRec.难度 = r.text("难度");
                UserRec.排序 = r.whole("排序", 99);
                UserRec.考题数 = r.whole("考题数", 120);
                // A stored 20 becomes 100, not 30; 30 itself is kept.
                if (UserRec.考题数 < 30)
                    UserRec.考题数 = 100;
                UserRec.考试分钟 = r.whole("考试分钟", 60);
                if (UserRec.考试分钟 < 30)
                    UserRec.考试分钟 = 60;
                UserRec.已用分钟 = r.whole("已用分钟", 0);
                UserRec.试卷号 = r.text("试卷号");
                UserRec.总题号 = r.text("总题号");
                UserRec.考题号 = r.text("考题号");
                UserRec.背景色 = r.byte("背景色", 1);
            } catch (const RowReader::Error &) {
                // A field that fails to convert ends the load here, leaving the earlier fields
                // already written and the paper untouched.
                return false;
            }
            found = true;
        }
    }
    // This also runs when no row matched, so the paper then follows the 试卷号 that UserRec already
    // held.
    if (TextRules::greaterThanBlank(UserRec.试卷号))
        VdqLocal::LoadPaperRec(UserRec.试卷号);
    else
        ResetPaperRec();
    return found;
}

}  // namespace VdqUsbUser
