/*
 * Runs the examinee log-in dialog as a fixed sequence of steps. Choosing a category fills the
 * examinee list. Choosing an examinee reads that examinee's row from the central database into
 * ExamRec. Command提取 has the server prove the typed password. Command登录 checks the personal
 * fields, rereads the row through the exam session and records the log-in, then closes with
 * startExam set. Each step enables the controls of the next and disables and clears those after
 * it, and ExamRec and ExamRoom::Session carry its result forward. Organiser buttons are enabled at
 * load from ExamRoom::isOrganiser and checked again on each click.
 */
#include "FrmKsDengLu.h"
#include "ExamRoomDb.h"
#include "core/CallOutcome.h"
#include "core/db/CentralDb.h"
#include "core/FrmHelp.h"
#include "core/FrmVdqSQL.h"
#include "core/TextRules.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/PasswordBox.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/Twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace VdqMain;

namespace {
// What an examinee is told when the server did not let him in: the validity of his exam passed (his password was
// right), too many attempts, or otherwise the window's own text. (After a failure the remote-error message has
// been shown already.)
QString refusal(ExamRoom::Proof proof, const QString &otherwise)
{
    // Command提取_Click reaches this only with proofs other than Proved, Failed and Cancelled, while
    // after the reread in Command登录_Click a Failed proof also falls through to the caller's own
    // text.
    switch (proof) {
    case ExamRoom::Proof::ValidityPassed: return ExamRoom::validityPassedText();
    case ExamRoom::Proof::Throttled: return VdqUsbUser::ThrottledText();
    default: return otherwise;
    }
}

// Geometry is given in twips, the unit every position in this file uses, and each of the four
// values goes through twipsToPx separately.
void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

// Caption of the log-in button before any proof; Command提取_Click replaces it with one of three
// captions chosen from the examinee's state.
QString designCaption()
{
    return QStringLiteral("顺序输入并核对信息后    进入远程考试界面");
}

// A stored value shown in the window: Null, empty or not above a blank becomes empty.
QString shown(const QVariant &v)
{
    const QString s = v.toString();
    // A Null column becomes an empty string here, which Command提取_Click then finds too short and
    // opens for typing.
    return TextRules::greaterThanBlank(s) ? s : QString();
}
} // namespace

FrmKsDengLu::FrmKsDengLu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKsDengLu"));
    setWindowTitle(QStringLiteral("Xelorin -- 远程考试登录"));
    buildControls();
    // Form_Load must come after buildControls because it fills the category combo and enables the
    // organiser buttons created there.
    Form_Load();
}

void FrmKsDengLu::buildControls()
{
    // The window size and every placement below share the same twips scale, so the layout keeps
    // its proportions whatever twipsToPx gives.
    setFixedSize(twipsToPx(9600), twipsToPx(6600));
    // Every label gets the same 330-twip height; callers that need another height place the label
    // again afterwards.
    auto label = [this](const QString &name, const QString &text, int left, int top, int width) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        placeTw(l, left, top, width, 330);
        return l;
    };
    auto button = [this](const QString &name, const QString &text, const QString &tip = QString()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    };

    QLabel *top = label(QStringLiteral("LabelTop"), QStringLiteral("远程考试 -- 用户登录系统"), 0, 200, 9600);
    QFont big = font();
    big.setPointSize(18);
    big.setBold(true);
    top->setFont(big);
    top->setAlignment(Qt::AlignCenter);
    top->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
    // This placement overrides the one label() made, because the 18-point bold heading needs 600
    // twips instead of 330.
    placeTw(top, 0, 150, 9600, 600);

    const char *fieldLabels[] = {"考试类别：", "考生编号：", "登录密码：", "真实姓名：", "所在部门：", "你的电话："};
    const char *hints[] = {"1、首先，下拉选择考试类别",   "2、其次，下拉选择考生编号",   "3、请输入监考人员提供的密码",
                           "4、仔细核对，如为空必须输入", "5、辅助标记，如为空必须输入", "6、以上三项信息不能为空"};
    for (int i = 0; i < 6; ++i) {
        // Rows are 520 twips apart starting at 1000, so row i = 2 (the password) sits at 2040 and
        // row 5 at 3600; labels are set 40 twips lower to line their text up with the fields.
        const int y = 1000 + i * 520;
        label(QStringLiteral("Label0%1").arg(i + 1), QString::fromUtf8(fieldLabels[i]), 600, y + 40, 1300);
        QLabel *h = label(QStringLiteral("Label1%1").arg(i + 1), QString::fromUtf8(hints[i]), 5400, y + 40, 3900);
        h->setStyleSheet(QStringLiteral("color: #606060;"));
    }
    Combo考类 = new QComboBox(this);
    Combo考类->setObjectName(QStringLiteral("Combo考类"));
    Combo考试人 = new QComboBox(this);
    Combo考试人->setObjectName(QStringLiteral("Combo考试人"));
    Text密码 = new QLineEdit(this);
    Text密码->setObjectName(QStringLiteral("Text密码"));
    maskWithStars(Text密码);
    Text姓名 = new QLineEdit(this);
    Text姓名->setObjectName(QStringLiteral("Text姓名"));
    Text部门 = new QLineEdit(this);
    Text部门->setObjectName(QStringLiteral("Text部门"));
    Text电话 = new QLineEdit(this);
    Text电话->setObjectName(QStringLiteral("Text电话"));
    QWidget *fields[] = {Combo考类, Combo考试人, Text密码, Text姓名, Text部门, Text电话};
    // The password field (i == 2) is 1900 wide instead of 3300, ending at 3800, so Command提取 fits
    // on the same row at left 3900, top 2040.
    for (int i = 0; i < 6; ++i)
        placeTw(fields[i], 1900, 1000 + i * 520, i == 2 ? 1900 : 3300, 400);
    Command提取 = button(QStringLiteral("Command提取"), QStringLiteral("提取用户信息"));
    placeTw(Command提取, 3900, 2040, 1300, 400);

    Command登录 = button(QStringLiteral("Command登录"), designCaption());
    QFont bold = font();
    bold.setBold(true);
    Command登录->setFont(bold);
    placeTw(Command登录, 600, 4200, 8400, 560);

    LabDengDai = label(QStringLiteral("LabDengDai"), QString(), 600, 720, 8400);
    placeTw(LabDengDai, 600, 720, 8400, 280); // below the heading, above the first row
    LabDengDai->setAlignment(Qt::AlignCenter);
    LabDengDai->setStyleSheet(QStringLiteral("color: #b04000;"));
    // Stays hidden here; it is handed to VdqUsbUser::LogInCountdown during both server waits.
    LabDengDai->hide();

    label(QStringLiteral("Label21"), QStringLiteral("注意事项："), 600, 4950, 1300);
    label(QStringLiteral("Label22"), QStringLiteral("考试前必须由监考人员处领取考生编号及密码"), 1900, 4950, 5500);
    label(QStringLiteral("Label23"), QStringLiteral("强烈要求你输入并核对身份信息"), 1900, 5280, 5500);

    dcBut管理 = button(QStringLiteral("dcBut管理"), QStringLiteral("远程管理"));
    dcBut考类 = button(QStringLiteral("dcBut考类"), QStringLiteral("类别设置"));
    dcBut考生 = button(QStringLiteral("dcBut考生"), QStringLiteral("考生设置"));
    dcBu查询 = button(QStringLiteral("dcBu查询"), QStringLiteral("查 询"));
    dcBut帮助 = button(QStringLiteral("dcBut帮助"), QStringLiteral("帮 助"), QStringLiteral("欢迎来此了解相关帮助"));
    dcBut退出 = button(QStringLiteral("dcBut退出"), QStringLiteral("退 出"), QStringLiteral("退出 远程考试。"));
    QPushButton *row[] = {dcBut管理, dcBut考类, dcBut考生, dcBu查询, dcBut帮助, dcBut退出};
    // Six buttons 1420 twips apart from 600: the last starts at 600 + 5 × 1420 = 7700 and ends at
    // 9000, inside the 9600-wide window.
    for (int i = 0; i < 6; ++i)
        placeTw(row[i], 600 + i * 1420, 5850, 1300, 450);

    // QComboBox::activated is emitted only when the user picks an item, so the clear, addItems and
    // setCurrentIndex(-1) calls elsewhere never trigger these handlers.
    connect(Combo考类, &QComboBox::activated, this, [this](int) { Combo考类_Click(); });
    connect(Combo考试人, &QComboBox::activated, this, [this](int) { Combo考试人_Click(); });
    connect(Command提取, &QPushButton::clicked, this, &FrmKsDengLu::Command提取_Click);
    connect(Command登录, &QPushButton::clicked, this, &FrmKsDengLu::Command登录_Click);
    connect(dcBut管理, &QPushButton::clicked, this, &FrmKsDengLu::dcBut管理_Click);
    connect(dcBut考类, &QPushButton::clicked, this, &FrmKsDengLu::dcBut考类_Click);
    connect(dcBut考生, &QPushButton::clicked, this, &FrmKsDengLu::dcBut考生_Click);
    connect(dcBu查询, &QPushButton::clicked, this, &FrmKsDengLu::dcBu查询_Click);
    connect(dcBut帮助, &QPushButton::clicked, this, &FrmKsDengLu::dcBut帮助_Click);
    connect(dcBut退出, &QPushButton::clicked, this, &FrmKsDengLu::dcBut退出_Click);

    // At the start only the category combo, the log-in button, help and exit are enabled; the
    // log-in button refuses on its own checks until a password is proved.
    Combo考试人->setEnabled(false);
    Text密码->setEnabled(false);
    Command提取->setEnabled(false);
    for (QLineEdit *t : {Text姓名, Text部门, Text电话})
        t->setEnabled(false);
    for (QPushButton *b : {dcBut管理, dcBut考类, dcBut考生, dcBu查询})
        b->setEnabled(false);
}

void FrmKsDengLu::Form_Load()
{
    setCursor(Qt::BusyCursor);
    // The three organiser buttons follow isOrganiser(false), while the category button also needs
    // isOrganiser(true), the same test dcBut考类_Click repeats.
    const bool organiser = ExamRoom::isOrganiser(false);
    dcBut管理->setEnabled(organiser);
    dcBut考生->setEnabled(organiser);
    dcBu查询->setEnabled(organiser);
    dcBut考类->setEnabled(organiser && ExamRoom::isOrganiser(true));
    Combo考类->clear();
    QStringList categories;
    // The combo gets whatever categories came back even on failure, and index -1 leaves none
    // chosen, so the examinee's own pick starts Combo考类_Click.
    const bool ok = ExamRoom::loginCategories(SqlNow, categories);
    Combo考类->addItems(categories);
    Combo考类->setCurrentIndex(-1);
    // The busy cursor is dropped before the prompt so the message box is not shown under it.
    unsetCursor();
    if (!ok)
        Services::prompter().inform(this, YcErrMsg);
}

// Returns the entry to its state before an examinee choice while leaving the category combo
// usable, and is used after a failed database read.
void FrmKsDengLu::disableEntry()
{
    Combo考试人->setEnabled(false);
    Command提取->setEnabled(false);
    Command登录->setEnabled(false);
    Text密码->setEnabled(false);
    Text密码->clear();
    clearPersonal(false);
}

// Empties the three personal fields; every caller before a proof passes false so they cannot be
// edited until Command提取_Click decides which need completing.
void FrmKsDengLu::clearPersonal(bool enabled)
{
    for (QLineEdit *t : {Text姓名, Text部门, Text电话}) {
        t->setEnabled(enabled);
        t->clear();
    }
}

void FrmKsDengLu::Combo考类_Click()
{
    setCursor(Qt::BusyCursor);
    const QString category = Combo考类->currentText();
    QStringList examinees;
    // The examinee list is filled with whatever came back even when the read failed; disableEntry
    // below then locks everything after the category.
    const bool ok = ExamRoom::loginExaminees(category, SqlNow, examinees);
    Combo考试人->clear();
    Combo考试人->addItems(examinees);
    Combo考试人->setCurrentIndex(-1);
    if (!ok) {
        unsetCursor();
        Services::prompter().inform(this, YcErrMsg);
        disableEntry();
        return;
    }
    // A new category sends the examinee back to the examinee choice: the password, the proof
    // button, the personal fields and the log-in button are cleared or disabled again.
    Combo考试人->setEnabled(true);
    Text密码->setEnabled(false);
    Text密码->clear();
    Command提取->setEnabled(false);
    clearPersonal(false);
    Command登录->setEnabled(false);
    Combo考试人->setFocus();
    unsetCursor();
}

void FrmKsDengLu::Combo考试人_Click()
{
    setCursor(Qt::BusyCursor);
    // Dropping the previous record and session here means a proof made for one examinee can never
    // satisfy the Session.holds check in Command登录_Click for another.
    ResetExamRoomRec();
    ExamRoom::Session = {};
    // The list carries no passwords: the server checks the password when the examinee proves it.
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    // The row must match both examinee and category and have a 有效日 not earlier than SqlNow, which
    // is sent as text and cast to a timestamp on the server; LIMIT 1 takes one row if several
    // match.
    if (ok)
        q = db.run(
            QStringLiteral("SELECT \"考类\", \"考试人\", \"姓名\", \"部门\", \"电话\", \"考毕否\", \"登录次数\", "
                           "\"考试分钟\", \"已用分钟\" FROM \"考生表\" WHERE \"考试人\" = ? AND \"考类\" = ? "
                           "AND \"有效日\" >= ?::timestamp LIMIT 1"),
            {Combo考试人->currentText(), Combo考类->currentText(),
             SqlNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            &ok);
    if (!ok) {
        unsetCursor();
        Services::prompter().inform(this, YcErrMsg);
        disableEntry();
        return;
    }
    // No valid row was found (for example, it expired after the list was filled): the name and
    // department fields show a not-found message, and the steps after stay locked.
    if (!q.next()) {
        Text密码->setEnabled(false);
        Text密码->clear();
        Command提取->setEnabled(false);
        clearPersonal(false);
        Text姓名->setText(QStringLiteral("无此用户"));
        Text部门->setText(QStringLiteral("出错了！"));
        Command登录->setEnabled(false);
        unsetCursor();
        return;
    }
    // Columns are read in the order of the SELECT list; the text columns go through shown() so
    // Nulls become empty strings.
    ExamRec.考类 = shown(q.value(0));
    ExamRec.考试人 = shown(q.value(1));
    ExamRec.姓名 = shown(q.value(2));
    ExamRec.部门 = shown(q.value(3));
    ExamRec.电话 = shown(q.value(4));
    ExamRec.考毕否 = q.value(5).toBool();
    ExamRec.登录次数 = q.value(6).toInt();
    ExamRec.考试分钟 = q.value(7).toInt();
    ExamRec.已用分钟 = q.value(8).toInt();
    Text密码->setEnabled(true);
    Text密码->clear();
    Command提取->setEnabled(true);
    clearPersonal(false);
    Command登录->setEnabled(false);
    Text密码->setFocus();
    unsetCursor();
}

void FrmKsDengLu::Command提取_Click()
{
    // The cleaned password is written back so the field holds exactly the text that is proved here
    // and compared again in Command登录_Click.
    const QString typed = VdqJiaMiStr::CleanCodeStr(Text密码->text());
    Text密码->setText(typed);
    if (ExamRec.考试人.isEmpty() && ExamRec.考类.isEmpty()) {
        Services::prompter().inform(this, QStringLiteral("密码输入错误，请重新输入！"));
        return;
    }
    setCursor(Qt::BusyCursor);
    // The server proves the password; the examinee's stored row stays as the choice read it. The proof may wait its
    // turn on the server: 退出 (and Esc, the close box) ends the wait and the window.
    const ExamRecord kept = ExamRec;
    ExamRoom::Proof proof;
    {
        // The braces make the wait and the countdown end, through their destructors, before the
        // cursor is restored and any message is shown.
        VdqUsbUser::LogInWait wait(this, {dcBut退出});
        const VdqUsbUser::LogInCountdown countdown(LabDengDai);
        proof = ExamRoom::proveExaminee(kept.考试人, kept.考类, typed, wait.cancelled());
    }
    // Restores the row the examinee choice read, so any change made to ExamRec during the proof
    // does not reach the fields below.
    ExamRec = kept;
    unsetCursor();
    if (proof == ExamRoom::Proof::Failed || proof == ExamRoom::Proof::Cancelled)
        return; // the remote-error message has been shown, or the window has closed
    if (proof != ExamRoom::Proof::Proved) {
        Services::prompter().inform(this, refusal(proof, QStringLiteral("密码输入错误，请重新输入！")));
        return;
    }
    // The proved text is kept in ExamRec.密码; Command登录_Click compares the field against it, so
    // editing the password after the proof makes the log-in fail.
    ExamRec.密码 = typed;
    Text姓名->setText(ExamRec.姓名);
    Text部门->setText(ExamRec.部门);
    Text电话->setText(ExamRec.电话);
    // Only fields too short are opened for completing, using the same limits Command登录_Click
    // enforces: a stored telephone of 5 characters is opened, while one of 8 stays locked.
    Text姓名->setEnabled(ExamRec.姓名.size() < 2);
    Text部门->setEnabled(ExamRec.部门.size() < 2);
    Text电话->setEnabled(ExamRec.电话.size() < 7);
    // Focus goes to the first field the examinee must complete, in the order name, department,
    // telephone.
    for (QLineEdit *t : {Text姓名, Text部门, Text电话}) {
        if (t->isEnabled()) {
            t->setFocus();
            break;
        }
    }
    Command提取->setEnabled(false);
    Command登录->setEnabled(true);
    // A finished exam leads to the results, a row with no log-ins yet to a first start, and any
    // other row to a continued exam.
    if (ExamRec.考毕否) {
        Command登录->setText(QStringLiteral("已完成了远程考试 --- 查看考试成绩"));
        Command登录->setToolTip(QStringLiteral("成绩查询"));
    } else if (ExamRec.登录次数 < 1) {
        Command登录->setText(QStringLiteral("输入并仔细核对信息后   开始远程考试"));
        Command登录->setToolTip(QStringLiteral("首次考试"));
    } else {
        Command登录->setText(QStringLiteral("上次考试因故中断，继续完成远程考试"));
        Command登录->setToolTip(QStringLiteral("继续考试"));
    }
}

void FrmKsDengLu::Command登录_Click()
{
    setCursor(Qt::BusyCursor);
    // Only the opened fields are trimmed and cut to 20 characters; locked ones keep the stored
    // values.
    for (QLineEdit *t : {Text姓名, Text部门, Text电话}) {
        if (t->isEnabled())
            t->setText(TextRules::trim(t->text()).left(20));
    }
    QString failure;
    // The checks run in order and the first failure is reported: exact password, name of at least
    // 2, department of at least 2, telephone of at least 7, and finally a session proved for this
    // examinee and category.
    if (Text密码->text() != ExamRec.密码)
        failure = QStringLiteral("[密码]输入错误，请重新输入！");
    else if (Text姓名->text().size() < 2)
        failure = QStringLiteral("[姓名]输入错误！要求输入2-20位真实姓名。");
    else if (Text部门->text().size() < 2)
        failure = QStringLiteral("[部门]输入错误！要求输入2-20位部门简称。");
    else if (Text电话->text().size() < 7)
        failure = QStringLiteral("你的[电话号码]不能短于7位，请重新输入！");
    // Nothing proved yet (no examinee chosen, or his password not checked): nothing is sent.
    else if (!ExamRoom::Session.holds(ExamRec.考试人, ExamRec.考类))
        failure = QStringLiteral("[密码]输入错误，请重新输入！");
    if (!failure.isEmpty()) {
        unsetCursor();
        Services::prompter().inform(this, failure);
        return;
    }
    // The row is read again through the exam session the password check opened (a new proof only when that has
    // ended meanwhile).
    ExamRoom::Proof proof;
    {
        VdqUsbUser::LogInWait wait(this, {dcBut退出});
        const VdqUsbUser::LogInCountdown countdown(LabDengDai);
        // The reread uses the proved password, which lets the session be proved again if it ended
        // between the two clicks.
        proof = ExamRoom::rereadExaminee(ExamRec.考试人, ExamRec.考类, ExamRec.密码, wait.cancelled());
    }
    if (proof == ExamRoom::Proof::Cancelled) {
        unsetCursor();
        return;
    }
    // Any proof other than Proved or Cancelled is refused here, and a Failed proof gets this
    // caller's own text through refusal().
    if (proof != ExamRoom::Proof::Proved) {
        unsetCursor();
        Services::prompter().inform(this, refusal(proof, QStringLiteral("没能读取考生信息，请联系监考人员或管理员！")));
        return;
    }
    // The log-in count is taken before recordLogIn so loggedInAfterNoAnswer can compare the
    // server's count with it.
    const int logIns = ExamRec.登录次数;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    if (!ExamRoom::recordLogIn(Text姓名->text(), Text部门->text(), Text电话->text(), &outcome)) {
        unsetCursor();
        // A definite failure is shown and stops the log-in; only Outcome::Unknown (no answer) asks
        // the server whether the log-in was recorded.
        if (outcome != ExamRoom::Outcome::Unknown) {
            Services::prompter().inform(this, YcErrMsg);
            return;
        }
        if (!loggedInAfterNoAnswer(logIns))
            return;
    }
    // startExam is set before close() so examRequested() already returns true when the opener
    // looks after the window has gone.
    startExam = true;
    close();
}

// The log-in is recorded when the server counts one more than the row read just before it, under the name sent.
// Recording it again does the exam no harm, which is the advice while the server cannot be asked.
bool FrmKsDengLu::loggedInAfterNoAnswer(int before)
{
    const QString doing = QStringLiteral("记录你的这次登录");
    setCursor(Qt::BusyCursor);
    int count = 0;
    QString name;
    const ExamRoom::Asked asked = ExamRoom::askLogIns(&count, &name);
    // The reason is taken right after askLogIns, before any prompt, so it describes that call.
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked();
    unsetCursor();
    // An ended session cannot be continued, so the examinee is sent back to the invigilator for a
    // new password.
    if (asked == ExamRoom::Asked::Ended) {
        Services::prompter().inform(this, QStringLiteral("你的考试会话已结束：管理员重新生成或删除了你的考题。\r\n\r\n"
                                                         "请向监考人员索取新的密码，重新登录后再考试。"));
        return false;
    }
    if (asked != ExamRoom::Asked::Told) {
        Services::prompter().inform(
            this, CallOutcome::notAskedText(
                      doing, why, QStringLiteral("再点击开始考试的按钮：无论这次登录是否已经记录，都可以继续考试。")));
        return false;
    }
    // For example, with before = 2 the server answering 3 under the same name counts as recorded,
    // while 2, or 3 under another name, asks the examinee to click again.
    const bool recorded = count > before && name == Text姓名->text();
    Services::prompter().inform(this,
                                CallOutcome::toldText(doing, recorded ? QStringLiteral("已经记录了你的这次登录。")
                                                                      : QStringLiteral("你的这次登录没有记录，请再点击"
                                                                                       "开始考试的按钮。")));
    return recorded;
}

void FrmKsDengLu::dcBut管理_Click()
{
    // The rights are checked again on the click, independently of the button's enabled state set
    // at load.
    if (!ExamRoom::isOrganiser(true)) {
        Services::prompter().inform(this, QStringLiteral("你权力不足！"));
        return;
    }
    FrmVdqSQL console;
    Services::modalRunner().exec(&console);
}

void FrmKsDengLu::dcBut考类_Click()
{
    if (!ExamRoom::isOrganiser(true)) {
        Services::prompter().inform(this, QStringLiteral("你权力不足！无法操作此栏目。"));
        return;
    }
    // The std::function may be empty, and in that case the click does nothing.
    if (openCategories)
        openCategories(this);
}

void FrmKsDengLu::dcBut考生_Click()
{
    if (!ExamRoom::isOrganiser(false)) {
        Services::prompter().inform(this, QStringLiteral("你权力不足！无法操作此栏目。"));
        return;
    }
    if (openExaminees)
        openExaminees(this);
}

void FrmKsDengLu::dcBut帮助_Click()
{
    // The help window is modal and lives on the stack until exec returns.
    FrmHelp help;
    Services::modalRunner().exec(&help);
}

void FrmKsDengLu::dcBut退出_Click()
{
    // Ends the dialog through closeEvent; during a server wait this button is the one LogInWait
    // watches.
    close();
}

void FrmKsDengLu::closeEvent(QCloseEvent *event)
{
    // A close can arrive while a step shows the busy cursor (for example, 退出 during a wait), so
    // the cursor is restored before the dialog closes.
    unsetCursor();
    QDialog::closeEvent(event);
}
