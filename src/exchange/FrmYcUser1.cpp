/*
 * Shows and edits the personal details of the user's own remote account row, with one labelled box
 * per column. The constructor builds a grid of seventeen boxes and calls Form_Load, which reads
 * the row from the server, after which bind copies it into the boxes by column index. On saving,
 * collect copies the boxes back into the same row map before writeDetails sends it. When a save
 * gets no answer, SavedAfterNoAnswer reads the server's row again and compares it, telling the
 * user whether the save took effect. Both buttons set next, which tells the caller whether the
 * settings window should follow.
 */
#include "FrmYcUser1.h"

#include "AccountCommands.h"
#include "core/CallOutcome.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "core/VdqSqlKu.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VdqMain;

namespace {
// One entry per box: the label text and the maximum length given to a line edit (0 for the check
// box, whose limit is never read).
struct Field {
    const char *label;
    int limit;
};
// Label and entry limit by index; index 3 is the check box.
const Field Fields[17] = {{"用户号:", 8},  {"单位全称", 20}, {"姓名:", 20}, {"是否男性", 0}, {"出生年份", 4},
                          {"身份证:", 20}, {"行业:", 10},    {"职务:", 10}, {"邮件:", 50},   {"QQ号:", 20},
                          {"电话:", 20},   {"手机:", 20},    {"邮编:", 10}, {"地址:", 100},  {"开户行:", 50},
                          {"账号:", 20},   {"说明:", 255}};
} // namespace

// Column names in the same index order as Fields and the boxes; bind, collect and the comparison
// after an unanswered save all pair index i of this list with box i, so the two lists must keep
// the same order and length.
const QStringList &FrmYcUser1::Columns()
{
    static const QStringList c = {QStringLiteral("用户号"), QStringLiteral("位关联"), QStringLiteral("姓名"),
                                  QStringLiteral("性别"),   QStringLiteral("年份"),   QStringLiteral("身份证"),
                                  QStringLiteral("行业"),   QStringLiteral("职务"),   QStringLiteral("邮件"),
                                  QStringLiteral("QQ号"),   QStringLiteral("电话"),   QStringLiteral("手机"),
                                  QStringLiteral("邮编"),   QStringLiteral("地址"),   QStringLiteral("开户行"),
                                  QStringLiteral("账号"),   QStringLiteral("说明")};
    return c;
}

QString FrmYcUser1::LoadFailedMessage()
{
    return QStringLiteral("连接数据库时出现错误，请检查网络状况！将直接关闭要打开的窗体！");
}

QString FrmYcUser1::SaveFailedPrefix()
{
    return QStringLiteral("数据更新出现错误，可能网络已断开连接？  --  ");
}

FrmYcUser1::FrmYcUser1(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmYcUser1"));
    setWindowTitle(QStringLiteral("远程用户"));
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 14, 20, 14);
    LabBiaoTi = new QLabel(QStringLiteral("修改远程用户的真实信息"), this);
    LabBiaoTi->setObjectName(QStringLiteral("LabBiaoTi"));
    WindowParts::makeHeading(LabBiaoTi, LabBiaoTi->font(), 15, QStringLiteral("color: rgb(0, 0, 160);"));
    root->addWidget(LabBiaoTi);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    // Sized to 17 so that boxes can be indexed by column; entries 3 and 16 stay null because those
    // columns use the check box and the plain-text box, so every loop over txtFields must skip
    // them.
    txtFields.resize(17);
    for (int i = 0; i < 17; ++i) {
        auto *lab = new QLabel(QString::fromUtf8(Fields[i].label), this);
        lab->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        QWidget *box = nullptr;
        if (i == 3) {
            chkFields3 = new QCheckBox(this);
            chkFields3->setObjectName(QStringLiteral("chkFields(3)"));
            box = chkFields3;
        } else if (i == 16) {
            txtFields16 = new QPlainTextEdit(this);
            txtFields16->setObjectName(QStringLiteral("txtFields(16)"));
            txtFields16->setFixedHeight(70);
            box = txtFields16;
        } else {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("txtFields(%1)").arg(i));
            e->setMaxLength(Fields[i].limit);
            txtFields[i] = e;
            box = e;
        }
        // Two fields per grid row: row i/2, label column (i%2)*2 and box beside it; for example
        // i=4 gives row 2, columns 0 and 1, and i=7 gives row 3, columns 2 and 3.
        if (i == 4) {
            // The read-only year box with the year list's arrow beside it.
            txtFields[4]->setReadOnly(true);
            Comb年份 = new QComboBox(this);
            Comb年份->setObjectName(QStringLiteral("Comb年份"));
            for (int y = 1949; y <= 2010; ++y)
                Comb年份->addItem(QString::number(y));
            Comb年份->setFixedWidth(22);
            auto *pair = new QHBoxLayout;
            pair->setSpacing(0);
            pair->addWidget(txtFields[4]);
            pair->addWidget(Comb年份);
            const int r = i / 2, c = (i % 2) * 2;
            grid->addWidget(lab, r, c);
            grid->addLayout(pair, r, c + 1);
            continue;
        }
        // The remarks box does not follow the pairing: it goes on row 9 and spans three columns.
        if (i == 16) {
            grid->addWidget(lab, 9, 0);
            grid->addWidget(box, 9, 1, 1, 3);
            continue;
        }
        const int r = i / 2, c = (i % 2) * 2;
        grid->addWidget(lab, r, c);
        grid->addWidget(box, r, c + 1);
    }
    // The user number is the row's key: it is shown but cannot be edited, and collect starts at
    // index 1, so it is never written back.
    txtFields[0]->setEnabled(false);
    txtFields[0]->setReadOnly(true);
    root->addLayout(grid);

    Label1 =
        new QLabel(QStringLiteral("真实信息仅管理员可见，此作为提高用户级别、获得增值服务、领取奖励的依据。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    root->addWidget(Label1);

    auto *buttons = new QHBoxLayout;
    cmdRefresh = new QPushButton(QStringLiteral("不更新 → 下一步 (&C)"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdUpdate = new QPushButton(QStringLiteral("保存更新 → 下一步 (&U)"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    buttons->addStretch();
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdUpdate);
    root->addLayout(buttons);

    connect(cmdRefresh, &QPushButton::clicked, this, &FrmYcUser1::cmdRefresh_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &FrmYcUser1::cmdUpdate_Click);
    connect(Comb年份, &QComboBox::activated, this, [this](int) { Comb年份_Click(); });

    // Loading runs during construction, so loaded() already reports the outcome when the
    // constructor returns.
    Form_Load();
}

void FrmYcUser1::Form_Load()
{
    setCursor(Qt::BusyCursor);
    bool ended = false;
    // readDetails fills row; an ended session is handled before the load result, and on a failed
    // load the boxes stay empty and loadedOk stays false.
    loadedOk = AccountRemote::readDetails(row, nullptr, &ended);
    unsetCursor();
    if (ended) {
        VdqUsbUser::SessionEnded(this);
        return;
    }
    if (!loadedOk) {
        Services::prompter().inform(this, LoadFailedMessage());
        return;
    }
    bind();
}

void FrmYcUser1::bind()
{
    const QStringList &c = Columns();
    for (int i = 0; i < c.size(); ++i) {
        const QVariant v = row.value(c[i]);
        // Column 3 becomes the check state and column 16 plain text; a null value in any other
        // column shows as an empty box.
        if (i == 3)
            chkFields3->setChecked(v.toBool());
        else if (i == 16)
            txtFields16->setPlainText(v.toString());
        else
            txtFields[i]->setText(v.isNull() ? QString() : v.toString());
    }
}

void FrmYcUser1::collect()
{
    const QStringList &c = Columns();
    // Index 4 is skipped because Comb年份_Click writes the year straight into row as a number;
    // choosing 1980 sets the box to "1980" and row["年份"] to 1980.
    for (int i = 1; i < c.size(); ++i) {
        if (i == 3)
            row[c[i]] = chkFields3->isChecked();
        else if (i == 16)
            row[c[i]] = txtFields16->toPlainText();
        else if (i != 4) // the year comes only from the year list
            row[c[i]] = txtFields[i]->text();
    }
}

void FrmYcUser1::Comb年份_Click()
{
    txtFields[4]->setText(Comb年份->currentText());
    row[QStringLiteral("年份")] = txtFields[4]->text().toInt();
}

void FrmYcUser1::cmdRefresh_Click()
{
    next = true;
    accept();
}

void FrmYcUser1::cmdUpdate_Click()
{
    setCursor(Qt::BusyCursor);
    // The boxes must be collected before the write, because writeDetails sends row as it stands.
    collect();
    QString error;
    bool ended = false;
    if (!AccountRemote::writeDetails(row, &error, &ended)) {
        unsetCursor();
        if (ended) {
            VdqUsbUser::SessionEnded(this);
            reject(); // the settings window does not follow
            return;
        }
        // A call that was answered with an error leaves the window open with the message, so the
        // user can try again.
        if (!VdqSqlKu::LastCallUnanswered()) {
            Services::prompter().inform(this, SaveFailedPrefix() + error);
            return;
        }
        if (!savedAfterNoAnswer())
            return;
    }
    // Reached after a successful write, or when the server is found to hold the values as saved.
    // The window is accepted before the connection check, so a failed check is told on the parent
    // and next becomes false.
    accept();
    unsetCursor();
    next = VdqSqlKu::LianJieYuanCheng();
    if (!next)
        Services::prompter().inform(parentWidget(), YcErrMsg);
}

bool FrmYcUser1::savedAfterNoAnswer()
{
    const QStringList &c = Columns();
    // Compares columns 1 to 16 as text; the user number is not compared.
    return SavedAfterNoAnswer(this, false, QStringLiteral("真实信息"), [&](const QVariantMap &held) {
        for (int i = 1; i < c.size(); ++i)
            if (held.value(c[i]).toString() != row.value(c[i]).toString())
                return false;
        return true;
    });
}

// doing names the save in every message. readAfterNoAnswer fills held from the details or the
// settings columns, chosen by settings. When it cannot ask, the user is told why with the way to
// check by reopening, and the result is false. Otherwise asSaved decides both the message and the
// result.
bool FrmYcUser1::SavedAfterNoAnswer(QDialog *window, bool settings, const QString &what,
                                    const std::function<bool(const QVariantMap &held)> &asSaved)
{
    const QString doing = QStringLiteral("保存远程用户的") + what;
    window->setCursor(Qt::BusyCursor);
    QVariantMap held;
    bool ended = false;
    const bool asked = AccountRemote::readAfterNoAnswer(settings, held, &ended);
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(ended);
    window->unsetCursor();
    if (!asked) {
        VdqUsbUser::TellNotAsked(window, doing, why,
                                 QStringLiteral("重新打开【编辑远程用户】：显示的内容就是服务器保存的内容。"));
        // An ended session also closes the window, so the settings window does not open after it.
        if (ended)
            window->reject(); // the settings window does not follow
        return false;
    }
    const bool saved = asSaved(held);
    Services::prompter().inform(
        window, CallOutcome::toldText(doing, QStringLiteral("远程用户的") + what +
                                                 (saved ? QStringLiteral("已经保存。")
                                                        : QStringLiteral("没有保存，可以再保存一次。"))));
    return saved;
}
