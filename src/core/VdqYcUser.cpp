#include "VdqYcUser.h"

#include "db/CentralDb.h"
#include "db/LocalDb.h"
#include "VdqJiaMiStr.h"
#include "VdqLocal.h"
#include "VdqMain.h"
#include "VdqUsbUser.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QSqlRecord>
#include <QThread>

using VdqMain::UserRec;

namespace VdqUsbUser {

namespace {
// A field of the account row; a Null or a value that does not convert stops the load.
class RowReader {
public:
    explicit RowReader(const QSqlRecord &r) : record(r) {}
    bool good = true;

    QVariant value(const char *column)
    {
        const QVariant v = record.value(QString::fromUtf8(column));
        if (v.isNull())
            good = false;
        return v;
    }
    void text(const char *c, QString &out)
    {
        const QVariant v = value(c);
        if (good)
            out = v.toString();
    }
    void whole(const char *c, int &out, qint64 lo = INT_MIN, qint64 hi = INT_MAX)
    {
        const QVariant v = value(c);
        if (!good)
            return;
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < lo || n > hi)
            good = false;
        else
            out = int(n);
    }
    void byte(const char *c, int &out) { whole(c, out, 0, 255); }
    void number(const char *c, double &out)
    {
        const QVariant v = value(c);
        if (!good)
            return;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok)
            out = d;
        else
            good = false;
    }
    void flag(const char *c, bool &out)
    {
        const QVariant v = value(c);
        if (good)
            out = v.toBool();
    }
    void date(const char *c, QDate &out)
    {
        const QVariant v = value(c);
        if (!good)
            return;
        const QDate d = v.toDate();
        if (d.isValid())
            out = d;
        else
            good = false;
    }

private:
    QSqlRecord record;
};
} // namespace

bool ReadYcUserOn(CentralDb &db, const QString &userNumber, const QString &token)
{
    bool ok = false;
    QSqlQuery q =
        db.run(QStringLiteral(
                   R"(SELECT "用户号", "信誉度", "位关联", "过期日期", "身份", "远程否", "权限级", "权力8", "资金数",
"虚拟金", "积分数", "下载数", "上传数", "垃圾数", "审核数", "知识题数", "判断题数", "单选题数", "多选题数", "填空题数",
"解答题数", "总题数", "姓名", "性别", "年份", "身份证", "行业", "职务", "邮件", "QQ号", "电话", "手机", "邮编", "地址",
"开户行", "账号", "说明", "加入日期", "修改日期", "登录日期" FROM "ReadYcUser"(?, ?))"),
               {userNumber, token}, &ok);
    if (!ok || !q.next())
        return false;
    // Field by field in the order of the account row; a failing field leaves the later ones as they were.
    RowReader r(q.record());
    UserRecord &u = UserRec;
    r.text("用户号", u.用户号);
    r.byte("信誉度", u.信誉度);
    r.text("位关联", u.位关联);
    r.date("过期日期", u.过期日期);
    r.text("身份", u.身份);
    r.flag("远程否", u.远程否);
    r.byte("权限级", u.权限级);
    r.byte("权力8", u.权力8);
    r.number("资金数", u.资金数);
    r.number("虚拟金", u.虚拟金);
    r.number("积分数", u.积分数);
    r.whole("下载数", u.下载数);
    r.whole("上传数", u.上传数);
    r.whole("垃圾数", u.垃圾数);
    r.whole("审核数", u.审核数);
    r.whole("知识题数", u.知识题数);
    r.whole("判断题数", u.判断题数);
    r.whole("单选题数", u.单选题数);
    r.whole("多选题数", u.多选题数);
    r.whole("填空题数", u.填空题数);
    r.whole("解答题数", u.解答题数);
    r.whole("总题数", u.总题数);
    r.text("姓名", u.姓名);
    r.flag("性别", u.性别);
    r.whole("年份", u.年份);
    r.text("身份证", u.身份证);
    r.text("行业", u.行业);
    r.text("职务", u.职务);
    r.text("邮件", u.邮件);
    r.text("QQ号", u.QQ号);
    r.text("电话", u.电话);
    r.text("手机", u.手机);
    r.text("邮编", u.邮编);
    r.text("地址", u.地址);
    r.text("开户行", u.开户行);
    r.text("账号", u.账号);
    r.text("说明", u.说明);
    r.date("加入日期", u.加入日期);
    r.date("修改日期", u.修改日期);
    r.date("登录日期", u.登录日期);
    return r.good;
}

bool ReadYcUser(const QString &userNumber)
{
    CentralDb db(VdqMain::CnnSql);
    return db.ok() && ReadYcUserOn(db, userNumber, UserRec.密码);
}

bool SaveYcUserToLocal(const QString &userNumber)
{
    LocalDb db;
    if (!db.ok() || !db.begin())
        return false;
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(select 1 from "用户表" where "用户号" = ?)"), {userNumber}, &ok);
    const bool exists = ok && q.next();
    q.finish();
    const QVariantList values = {userNumber, UserRec.密码, UserRec.信誉度, UserRec.位关联,
                                 DbValue::date(UserRec.过期日期)};
    if (ok) {
        if (exists)
            ok = db.exec(QStringLiteral(R"(update "用户表" set "用户号" = ?, "密码" = ?, "信誉度" = ?, "位关联" = ?,
"过期日期" = ? where "用户号" = ?)"),
                         values + QVariantList{userNumber});
        else
            ok = db.exec(QStringLiteral(R"(insert into "用户表" ("用户号", "密码", "信誉度", "位关联", "过期日期")
values (?, ?, ?, ?, ?))"),
                         values);
    }
    if (!ok || !db.commit()) {
        db.rollback();
        return false;
    }
    return true;
}

QString SessionEndedText()
{
    return QStringLiteral("远程用户的登录已失效，请重新登录。");
}

bool SessionEndedOn(const CentralDb &db)
{
    return db.sqlState() == QLatin1String(SessionEndedState);
}

void SessionEnded(QWidget *parent)
{
    EndRemoteLogIn();
    Services::prompter().inform(parent, SessionEndedText());
}

void TellNotAsked(QWidget *parent, const QString &doing, CallOutcome::NotAsked why, const QString &check)
{
    if (why == CallOutcome::NotAsked::SessionEnded)
        EndRemoteLogIn();
    Services::prompter().inform(parent, CallOutcome::notAskedText(doing, why, check));
}

void EndRemoteLogIn()
{
    VdqMain::YcDengLu = false;
    if (!UserRec.密码.isEmpty() && UserRec.用户号 != QStringLiteral("单机用户")) {
        UserRec.密码.clear();
        VdqLocal::SetUserPassword(UserRec.用户号, QString());
    }
    if (UserRec.信誉度 > 6)
        UserRec.信誉度 = 6;
}

QString ThrottledText()
{
    return QStringLiteral("登录尝试过于频繁，请稍后再试。");
}

namespace {
QPointer<QLabel> countdownLabel;

// Shows the seconds left of the server's time on the waiting window's countdown (none: hidden).
void showCountdown(qint64 msLeft)
{
    if (!countdownLabel)
        return;
    if (msLeft < 0) {
        // Painted at once: the call that follows a wait holds the window until it is answered (up to its timeout).
        const bool shown = countdownLabel->isVisible();
        countdownLabel->hide();
        if (QWidget *window = countdownLabel->parentWidget(); shown && window)
            window->repaint(countdownLabel->geometry());
        return;
    }
    countdownLabel->setText(CountdownText(int((msLeft + 999) / 1000)));
    countdownLabel->show();
}

// Waits on this side for ms. With cancelled, every event is processed (the window's LogInWait lets only its ways
// out through) and false is answered as soon as cancelled() does; without, the user's input waits. A wait of a second
// or more is counted down on the window's label.
bool waitFor(qint64 ms, const WaitCancelled &cancelled)
{
    const QDeadlineTimer until(qMax<qint64>(ms, 0));
    const bool counted = ms >= 1000;
    const auto flags = cancelled ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    for (;;) {
        if (counted)
            showCountdown(until.remainingTime());
        QCoreApplication::processEvents(flags, 20);
        if (cancelled && cancelled())
            return false;
        if (until.hasExpired()) {
            if (counted)
                showCountdown(-1);
            return true;
        }
        QThread::msleep(quint64(qBound<qint64>(qint64(1), until.remainingTime(), qint64(20))));
    }
}

// Hides the countdown when a log-in's wait ends, however it ends.
struct CountdownEnd {
    ~CountdownEnd() { showCountdown(-1); }
};
} // namespace

QString CountdownText(int seconds)
{
    return QStringLiteral("登录尝试较多，请等待 %1 秒……").arg(seconds);
}

LogInCountdown::LogInCountdown(QLabel *label)
{
    countdownLabel = label;
    if (label)
        label->hide();
}

LogInCountdown::~LogInCountdown()
{
    if (countdownLabel)
        countdownLabel->hide();
    countdownLabel = nullptr;
}

ClaimResult ClaimLogIn(CentralDb &db, const std::function<bool(QString *attemptToken, int *waitMs)> &attempt,
                       const WaitCancelled &cancelled)
{
    const CountdownEnd hideAtEnd;
    // The whole log-in: an attempt's place lies at most 2 minutes ahead and may be claimed for 30 s after its time.
    const QDeadlineTimer deadline(150000);
    // The server records nothing while its lane has no free place (the next one opens within a step, unless the lane
    // is full for 2 minutes) or while the log-in work is busy: asked again when it says a place opens, as long as the
    // place's own lead still fits (a step, or 2 minutes behind a full lane).
    QString attemptToken;
    for (;;) {
        if (cancelled && cancelled())
            return {Claim::Cancelled, {}, {}};
        attemptToken.clear();
        int wait = 0;
        if (!attempt(&attemptToken, &wait))
            return {};
        if (!attemptToken.isEmpty())
            break;
        if (wait + (wait > 10000 ? 120000 : 5000) > deadline.remainingTime())
            return {Claim::Throttled, {}, {}};
        // A millisecond after the place opens, so as to be there when it does.
        if (!waitFor(qMax(wait, 0) + 1, cancelled))
            return {Claim::Cancelled, {}, {}};
    }
    for (;;) {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "状态", "等待毫秒", "令牌", "设备令牌" FROM "DengLuLingQu"(?))"),
                             {attemptToken}, &ok);
        if (!ok || !q.next())
            return {};
        const int state = q.value(0).toInt();
        const int wait = q.value(1).toInt();
        const QString token = q.value(2).toString();
        const QString device = q.value(3).toString();
        q.finish();
        switch (state) {
        case 1: return token.isEmpty() ? ClaimResult{} : ClaimResult{Claim::Right, token, device};
        case 0: return {Claim::Wrong, {}, {}};
        case 3: return {Claim::ValidityPassed, {}, {}};
        case 2:
            if (wait > deadline.remainingTime())
                return {Claim::Throttled, {}, {}};
            if (!waitFor(wait, cancelled))
                return {Claim::Cancelled, {}, {}};
            break;
        default: return {};
        }
    }
}

ClaimResult ClaimLogIn(CentralDb &db, const QString &attemptStatement, const QVariantList &values,
                       const WaitCancelled &cancelled)
{
    return ClaimLogIn(
        db,
        [&](QString *attemptToken, int *waitMs) {
            bool ok = false;
            QSqlQuery q = db.run(attemptStatement, values, &ok);
            if (!ok || !q.next())
                return false;
            *attemptToken = q.value(0).toString();
            *waitMs = q.value(1).toInt();
            return true;
        },
        cancelled);
}

LogInWait::LogInWait(QWidget *window_, const QList<QAbstractButton *> &cancelButtons) : window(window_)
{
    for (QAbstractButton *b : cancelButtons) {
        buttons << b;
        connect(b, &QAbstractButton::clicked, this, [e = ended] { *e = true; });
    }
    qApp->installEventFilter(this);
}

LogInWait::~LogInWait()
{
    qApp->removeEventFilter(this);
}

WaitCancelled LogInWait::cancelled() const
{
    return [e = ended] { return *e; };
}

bool LogInWait::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Destroy:
        if (watched == window)
            *ended = true;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: {
        for (const QPointer<QAbstractButton> &b : buttons)
            if (b && watched == b)
                return false;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
            event->type() == QEvent::ShortcutOverride) {
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                return false;
        }
        // Anything else the user aims at the waiting window (or a list it popped up) is dropped: the window system's
        // event reaches the window first and is handed on to the widget under it, where it is looked at. Any other
        // window, such as a message box that tells how the wait ended, takes its input as always.
        const auto *target = qobject_cast<QWidget *>(watched);
        return target && (target->window() == window || target->window()->windowType() == Qt::Popup);
    }
    default: return false;
    }
}

QString DeviceToken(const QString &userNumber)
{
    QFile f(VdqMain::AppLuJing + QStringLiteral("xelorin.device"));
    if (userNumber.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split('\t');
        if (parts.size() == 2 && QString::fromUtf8(parts[0]) == userNumber)
            return QString::fromLatin1(parts[1]);
    }
    return QString();
}

QString ExamineeDeviceKey(const QString &category, const QString &examinee)
{
    // A user number holds no ':' (CleanCodeStr), and base64 no tab or line break.
    return QStringLiteral("ks:") + QString::fromLatin1((category + QChar(1) + examinee).toUtf8().toBase64());
}

void KeepDeviceToken(const QString &userNumber, const QString &token)
{
    if (userNumber.isEmpty() || token.isEmpty() || userNumber.contains(u'\t') || userNumber.contains(u'\n'))
        return;
    const QString path = VdqMain::AppLuJing + QStringLiteral("xelorin.device");
    QByteArrayList lines;
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : old.readAll().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('\t');
            if (parts.size() == 2 && QString::fromUtf8(parts[0]) != userNumber)
                lines << line.trimmed();
        }
    }
    // The newest accounts of this installation; an old token costs nothing but its line.
    while (lines.size() >= 50)
        lines.removeFirst();
    lines << userNumber.toUtf8() + '\t' + token.toLatin1();
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(lines.join('\n') + '\n');
        f.commit();
    }
}

DengLuResult DengLuYcUser(const QString &userNumber, const QString &typedPassword, const WaitCancelled &cancelled)
{
    const QString number = VdqJiaMiStr::CleanCodeStr(userNumber);
    const QString password = VdqJiaMiStr::CleanCodeStr(typedPassword);
    if (number.isEmpty() || password.isEmpty())
        return DengLuResult::Refused;

    const UserRecord before = UserRec;
    const PaperRecord paperBefore = VdqMain::PaperRec;
    const bool loggedInBefore = VdqMain::YcDengLu;
    auto restore = [&] {
        UserRec = before;
        VdqMain::PaperRec = paperBefore;
        VdqMain::YcDengLu = loggedInBefore;
    };

    QString token;
    {
        CentralDb db(VdqMain::CnnSql);
        if (!db.ok())
            return DengLuResult::Failed;
        // Each statement commits on its own: the attempt is recorded and counted before it is claimed, and only
        // the claim compares the password.
        // The device token of an earlier log-in here puts the attempt in a lane of its own.
        const ClaimResult claim =
            ClaimLogIn(db, QStringLiteral(R"(SELECT "令牌", "等待毫秒" FROM "YcDengLu"(?, ?, ?))"),
                       {number, password, DeviceToken(number)}, cancelled);
        switch (claim.claim) {
        case Claim::Right: break;
        case Claim::Wrong:
        case Claim::ValidityPassed: return DengLuResult::Refused;
        case Claim::Throttled: return DengLuResult::Throttled;
        case Claim::Failed: return DengLuResult::Failed;
        case Claim::Cancelled: return DengLuResult::Cancelled;
        }
        token = claim.token;
        KeepDeviceToken(number, claim.device);
        if (!ReadYcUserOn(db, number, token)) {
            restore();
            return DengLuResult::Failed;
        }
    }
    UserRec.用户号 = number;
    UserRec.密码 = token;
    if (!SaveYcUserToLocal(number)) {
        restore();
        return DengLuResult::Failed;
    }
    VdqMain::YcDengLu = true;
    // The local study settings and the default paper of this account; the account fields stay as loaded.
    ReadLocalUser(number);
    return DengLuResult::LoggedIn;
}

} // namespace VdqUsbUser
