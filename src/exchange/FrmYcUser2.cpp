/*
 * Shows a remote account's settings row in a modal dialog and saves back only the exam length and
 * the five classification codes. Form_Load reads the row from the server into row, bind copies it
 * into boxes indexed like the Cols table (Columns() gives box i's column), and ShowDropTexts turns
 * the codes in boxes 4 to 8 into names through five combo pickers, which rewrite those codes via
 * setDrop. cmdUpdate_Click normalises the counts 24 to 31, sends the minutes and codes, and after
 * a lost answer asks the server what it holds. Every close passes through done, which runs
 * Form_Unload once the dialog has ended.
 */
#include "FrmYcUser2.h"
#include "FrmYcUser1.h"

#include "AccountCommands.h"
#include "core/CallOutcome.h"
#include "core/db/CentralDb.h"
#include "core/ListPicker.h"
#include "core/TextRules.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// Each entry pairs the column read from the row with the caption for its label; the caption may
// differ from the column, for instance by a trailing colon or a prefix.
struct Column {
    const char *column;
    const char *label;
};
// By control index; index 2 has no control.
const Column Cols[36] = {{"用户号", "用户号"},       {"远程否", "远程"},         {"", ""},
                         {"身份", "身份"},           {"位置", "位置:"},          {"阶段", "阶段:"},
                         {"类别", "类别:"},          {"性质", "性质:"},          {"难度", "难度:"},
                         {"权限级", "权限级"},       {"信誉度", "信誉度"},       {"权力8", "权力8:"},
                         {"资金数", "资金数"},       {"虚拟金", "虚拟金"},       {"积分数", "积分数"},
                         {"下载数", "下载数"},       {"上传数", "上传数:"},      {"垃圾数", "垃圾数:"},
                         {"审核数", "审核数:"},      {"过期日期", "过期日期"},   {"加入日期", "加入日期"},
                         {"修改日期", "修改日期"},   {"登录日期", "登录日期"},   {"考题数", "使用数:"},
                         {"考试分钟", "考试分钟"},   {"知识题数", "Tj知识题数"}, {"判断题数", "Tj判断题数"},
                         {"单选题数", "Tj单选题数"}, {"多选题数", "Tj多选题数"}, {"填空题数", "Tj填空题数"},
                         {"解答题数", "Tj解答题数"}, {"总题数", "Tj总题数"},     {"已用分钟", "已用分钟"},
                         {"总题号", "总题号:"},      {"考题号", "考题号:"},      {"试卷号", "试卷号:"}};

// Boxes 19 to 22 hold dates, which bind formats as year/month/day without leading zeros instead of
// using the variant's own text.
bool isDate(int i)
{
    return i >= 19 && i <= 22;
}
// True only for 24: indices 4 to 8 are ruled out explicitly and every other index falls to the
// equality test, so the exam length is the one box the user types in, while the codes change only
// through the pickers.
bool isEditable(int i)
{
    return i >= 4 && i <= 8 ? false : i == 24;
}
} // namespace

const QStringList &FrmYcUser2::Columns()
{
    // Built once on first use from Cols in table order, so c[i] names the column of box i.
    static const QStringList c = [] {
        QStringList l;
        for (const Column &col : Cols)
            l << QString::fromUtf8(col.column);
        return l;
    }();
    return c;
}

QString FrmYcUser2::SaveFailedPrefix()
{
    return QStringLiteral("出错了！ - ");
}

FrmYcUser2::FrmYcUser2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYcUser2"));
    setWindowTitle(QStringLiteral("远程用户"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(18, 12, 18, 12);
    LabBiaoTi = new QLabel(QStringLiteral("修改远程用户的相关配置信息"), this);
    LabBiaoTi->setObjectName(QStringLiteral("LabBiaoTi"));
    WindowParts::makeHeading(LabBiaoTi, LabBiaoTi->font(), 15, QStringLiteral("color: rgb(0, 0, 160);"));
    root->addWidget(LabBiaoTi);

    // Entries 1 and 2 stay null because the loop below skips them; bind tests for null before
    // writing.
    txtFields.resize(36);
    auto makeLabel = [this](int i) {
        auto *l = new QLabel(QString::fromUtf8(Cols[i].label), this);
        l->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        // Labels of the hidden code boxes and of the counts 24 to 31 keep the default colour;
        // every other label is drawn grey.
        const bool plain = (i >= 4 && i <= 8) || (i >= 24 && i <= 31);
        if (!plain)
            l->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64);"));
        return l;
    };
    for (int i = 0; i < 36; ++i) {
        if (i == 1 || i == 2)
            continue;
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("txtFields(%1)").arg(i));
        e->setEnabled(isEditable(i));
        if (i >= 24 && i <= 31)
            e->setMaxLength(4);
        // The code boxes are never typed in or seen: setDrop writes the code of the picked name
        // into them, and cmdUpdate_Click and savedAfterNoAnswer read them back.
        if (i >= 4 && i <= 8) {
            e->setReadOnly(true);
            e->setHidden(true);
        }
        txtFields[i] = e;
    }
    // Index 1 is a check box instead of a line edit, kept read-only by being disabled.
    chkFields1 = new QCheckBox(this);
    chkFields1->setObjectName(QStringLiteral("chkFields(1)"));
    chkFields1->setEnabled(false);

    // The account.
    auto *account = new QGroupBox(QStringLiteral("账户"), this);
    auto *ga = new QGridLayout(account);
    ga->addWidget(makeLabel(0), 0, 0);
    ga->addWidget(txtFields[0], 0, 1);
    ga->addWidget(makeLabel(3), 0, 2);
    ga->addWidget(txtFields[3], 0, 3);
    auto *remote = new QHBoxLayout;
    remote->addWidget(makeLabel(1));
    remote->addWidget(chkFields1);
    ga->addLayout(remote, 0, 4);
    for (int i = 9; i <= 22; ++i) {
        // Three label and box pairs per row, starting at row 1; for example i = 13 gives k = 4,
        // row 2, columns 2 and 3.
        const int k = i - 9, r = 1 + k / 3, c = (k % 3) * 2;
        ga->addWidget(makeLabel(i), r, c);
        ga->addWidget(txtFields[i], r, c + 1);
    }
    root->addWidget(account);

    // The study settings: the five lists, the exam length and the counts.
    auto *settings = new QGroupBox(QStringLiteral("设置"), this);
    auto *gs = new QGridLayout(settings);
    for (int n = 1; n <= 5; ++n) {
        // Picker n drives the hidden code box n + 3, so picker 1 pairs with box 4 and picker 5
        // with box 8.
        const int code = n + 3;
        ComboDrop[n] = new QComboBox(this);
        ComboDrop[n]->setObjectName(QStringLiteral("ComboDrop(%1)").arg(n));
        ComboDrop[n]->setFixedWidth(22);
        TextDrop[n] = new QLineEdit(this);
        TextDrop[n]->setObjectName(QStringLiteral("TextDrop%1").arg(n));
        TextDrop[n]->setReadOnly(true);
        TextDrop[n]->setToolTip(QStringLiteral("请点击下拉列表，输入相关数据"));
        auto *pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(TextDrop[n]);
        pair->addWidget(ComboDrop[n]);
        pair->addWidget(txtFields[code]);
        gs->addWidget(makeLabel(code), n - 1, 0);
        gs->addLayout(pair, n - 1, 1);
        // activated fires only on a user's choice, so the clear and refill done inside setDrop
        // does not call back into ComboDrop_Click.
        connect(ComboDrop[n], &QComboBox::activated, this, [this, n](int) { ComboDrop_Click(n); });
    }
    for (int i = 23; i <= 35; ++i) {
        // Two pairs per row to the right of the pickers, from column 2; for example i = 26 gives k
        // = 3, row 1, columns 4 and 5.
        const int k = i - 23, r = k / 2, c = 2 + (k % 2) * 2;
        gs->addWidget(makeLabel(i), r, c);
        gs->addWidget(txtFields[i], r, c + 1);
    }
    root->addWidget(settings);

    auto *buttons = new QHBoxLayout;
    CmdXiuGaiMM = new QPushButton(QStringLiteral("修改我的登陆密码"), this);
    CmdXiuGaiMM->setObjectName(QStringLiteral("CmdXiuGaiMM"));
    cmdRefresh = new QPushButton(QStringLiteral("放弃修改 → 退出 (&C)"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdUpdate = new QPushButton(QStringLiteral("保存更新 → 退出 (&U)"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    buttons->addWidget(CmdXiuGaiMM);
    buttons->addStretch();
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdUpdate);
    root->addLayout(buttons);

    connect(cmdUpdate, &QPushButton::clicked, this, &FrmYcUser2::cmdUpdate_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmYcUser2::cmdRefresh_Click);
    connect(CmdXiuGaiMM, &QPushButton::clicked, this, &FrmYcUser2::CmdXiuGaiMM_Click);

    // Called last, once every box exists, since bind and ShowDropTexts write into them.
    Form_Load();
}

void FrmYcUser2::Form_Load()
{
    setCursor(Qt::BusyCursor);
    bool ended = false;
    // readSettings fills row, and ended reports that the remote session is over, which is handled
    // before the result; loaded() exposes loadedOk so the opener can tell a failed read, which
    // leaves every box empty.
    loadedOk = AccountRemote::readSettings(row, nullptr, &ended);
    unsetCursor();
    if (ended) {
        VdqUsbUser::SessionEnded(this);
        return;
    }
    if (!loadedOk) {
        Services::prompter().inform(this, YcErrMsg);
        return;
    }
    // bind must run first: ShowDropTexts looks up names from the codes bind puts into boxes 4 to
    // 8.
    bind();
    ShowDropTexts();
}

void FrmYcUser2::bind()
{
    const QStringList &c = Columns();
    // Index 1 goes to the check box; the loop below skips it and index 2 because their txtFields
    // entries are null.
    chkFields1->setChecked(row.value(c[1]).toBool());
    for (int i = 0; i < 36; ++i) {
        if (!txtFields[i])
            continue;
        const QVariant v = row.value(c[i]);
        QString text;
        // A Null value leaves the box empty instead of showing the variant's text.
        if (!v.isNull())
            text = isDate(i) ? v.toDate().toString(QStringLiteral("yyyy/M/d")) : v.toString();
        // The limit of four characters is for typing: a longer figure from the server is shown whole.
        if (i >= 24 && i <= 31)
            txtFields[i]->setMaxLength(qMax(4, int(text.size())));
        txtFields[i]->setText(text);
    }
}

void FrmYcUser2::ShowDropTexts()
{
    // Each code becomes its name, then setDrop rebuilds the picker around that name and writes the
    // name's code back into the box.
    for (int n = 1; n <= 5; ++n)
        setDrop(n, ListPicker::nameOf(ListPicker::list(n), txtFields[n + 3]->text()));
}

QStringList FrmYcUser2::TreeEntries(const ClassList &list, const QString &name)
{
    QStringList out;
    // A blank-like name lists only the entries whose own parent field is also blank-like, that is,
    // the top level.
    if (TextRules::sortsBelowBlank(name)) {
        for (int i = 0; i < list.count(); ++i)
            if (TextRules::sortsBelowBlank(list.Fu[i]))
                out << list.Name[i];
        return out;
    }
    // Otherwise the order is parent, entry, children, siblings: with A at the top, B and C under A
    // and D under B, the name of B gives A, B, D, C.
    const int at = VdqLieBiao5ID::findName(list, name);
    const QString current = at >= 0 ? list.ID[at] : QString();
    const QString parent = at >= 0 ? list.Fu[at] : QString();
    // The parent is added only when it is set and its id is found in the list.
    if (TextRules::greaterThanBlank(parent)) {
        const int p = list.ID.indexOf(parent);
        if (p >= 0)
            out << list.Name[p];
    }
    out << name;
    for (int i = 0; i < list.count(); ++i)
        if (list.Fu[i] == current)
            out << list.Name[i];
    for (int i = 0; i < list.count(); ++i)
        if (list.Fu[i] == parent && list.Name[i] != name)
            out << list.Name[i];
    return out;
}

void FrmYcUser2::setDrop(int n, const QString &name)
{
    const ClassList &list = ListPicker::list(n);
    QComboBox *combo = ComboDrop[n];
    combo->clear();
    // Lists 1 to 3 start with an empty item, so the user can choose no value.
    if (n <= 3)
        combo->addItem(QString());
    // Lists 2 and 3 show only the neighbourhood of the current name; lists 1, 4 and 5 show every
    // name.
    if (n == 2 || n == 3)
        combo->addItems(TreeEntries(list, name));
    else
        combo->addItems(list.Name);
    TextDrop[n]->setText(name);
    // The code is derived from the name here, so after any pick box n + 3 holds the code that will
    // be saved.
    txtFields[n + 3]->setText(ListPicker::codeOf(list, name));
}

void FrmYcUser2::SetWeiZhiDrop(const QString &name)
{
    setDrop(1, name);
}
void FrmYcUser2::SetJieDuanDrop(const QString &name)
{
    setDrop(2, name);
}
void FrmYcUser2::SetLeiBieDrop(const QString &name)
{
    setDrop(3, name);
}
void FrmYcUser2::SetXingZhiDrop(const QString &name)
{
    setDrop(4, name);
}
void FrmYcUser2::SetNanDuDrop(const QString &name)
{
    setDrop(5, name);
}

void FrmYcUser2::ComboDrop_Click(int index)
{
    // Picking an entry makes it the current name, so in lists 2 and 3 choosing a child or the
    // parent moves the tree view there.
    if (index >= 1 && index <= 5)
        setDrop(index, ComboDrop[index]->currentText());
}

bool FrmYcUser2::NormaliseCount(const QString &typed, int &value, QString *error)
{
    // Full-width digits are made half-width first, then only the leading number is kept; no
    // leading number is reported as a type mismatch.
    const QString number = VdqJiaMiStr::NumPrefixStr(VdqJiaMiStr::HalfWidthNumStr(typed));
    if (number.isEmpty()) {
        if (error)
            *error = QStringLiteral("类型不匹配");
        return false;
    }
    // Rounds half to even, so 2.5 gives 2 and 3.5 gives 4; a value beyond int is refused, and a
    // negative one becomes 0, so -3 is saved as 0.
    const qint64 n = TextRules::roundHalfEven(TextRules::val(number));
    if (n > INT_MAX || n < INT_MIN) {
        if (error)
            *error = QStringLiteral("溢出");
        return false;
    }
    value = n < 0 ? 0 : int(n);
    return true;
}

void FrmYcUser2::cmdUpdate_Click()
{
    setCursor(Qt::BusyCursor);
    QString error;
    int minutes = 0;
    // Checks boxes 24 to 31 in order and stops at the first that fails, reporting its error after
    // the save-failed prefix; each passing box is rewritten with its normalised figure.
    for (int i = 24; i <= 31; ++i) {
        int v = 0;
        if (!NormaliseCount(txtFields[i]->text(), v, &error)) {
            unsetCursor();
            Services::prompter().inform(this, SaveFailedPrefix() + error);
            return;
        }
        txtFields[i]->setText(QString::number(v));
        if (i == 24)
            minutes = v;
    }
    // Only the exam length and the five codes are the user's to change; the figures are the server's.
    bool ended = false;
    if (!AccountRemote::writeSettings(minutes, txtFields[4]->text(), txtFields[5]->text(), txtFields[6]->text(),
                                      txtFields[7]->text(), txtFields[8]->text(), &error, &ended)) {
        unsetCursor();
        // A session that has ended closes the window through reject, so Form_Unload still runs.
        if (ended) {
            VdqUsbUser::SessionEnded(this);
            reject();
            return;
        }
        // An answered failure is reported and leaves the window open for another try; only a call
        // that got no answer is checked against the server.
        if (!VdqSqlKu::LastCallUnanswered()) {
            Services::prompter().inform(this, SaveFailedPrefix() + error);
            return;
        }
        // False means the settings are not known to be saved and the window stays open; true falls
        // through to accept as if the save had been answered.
        if (!savedAfterNoAnswer(minutes))
            return;
    }
    unsetCursor();
    accept();
}

bool FrmYcUser2::savedAfterNoAnswer(int minutes)
{
    const QStringList &c = Columns();
    // The check compares what the server holds: column 24 against minutes and each code column 4
    // to 8 against its box; the lambda captures by reference and is used only during this call.
    return FrmYcUser1::SavedAfterNoAnswer(this, true, QStringLiteral("配置信息"), [&](const QVariantMap &held) {
        bool same = held.value(c[24]).toInt() == minutes;
        for (int i = 4; i <= 8; ++i)
            same = same && held.value(c[i]).toString() == txtFields[i]->text();
        return same;
    });
}

void FrmYcUser2::cmdRefresh_Click()
{
    reject();
}

void FrmYcUser2::CmdXiuGaiMM_Click()
{
    // Closes the window and leaves the wish in password for the opener to read through
    // passwordWanted.
    password = true;
    reject();
}

void FrmYcUser2::done(int result)
{
    // Overriding done catches accept, reject and the close box alike; Form_Unload runs after the
    // base class has ended the dialog.
    QDialog::done(result);
    Form_Unload();
}

void FrmYcUser2::Form_Unload()
{
    // done may run more than once, so the flag limits the reload to one.
    if (unloaded)
        return;
    unloaded = true;
    unsetCursor();
    CentralDb db(CnnSql);
    // The failure is told against the parent, since this window has already closed.
    if (!db.ok()) {
        Services::prompter().inform(parentWidget(), YcErrMsg);
        return;
    }
    // The local copy is written only when the account was read from the server.
    if (VdqUsbUser::ReadYcUserOn(db, UserRec.用户号, UserRec.密码))
        VdqUsbUser::SaveYcUserToLocal(UserRec.用户号);
}
