/*
 * Manages examinees for one category at a time: the grid shows ExamRoom::examineeRows for
 * gridCategory, and reload re-reads it while keeping the selected row. The buttons add an
 * examinee, generate or delete question sets for the current row's examinee or its whole category,
 * delete an examinee, and score and rank a category. Most of them take the category from the
 * grid's current row, not from the combo. When a server action ends with Outcome::Unknown, the
 * examinees' states are read back through askExaminees and compared with the grid values
 * (shownSets) and the first question keys read beforehand (firstQuestions) to tell the user what
 * took effect. Most actions end with cmdRefresh_Click.
 */
#include "FrmKsKaoSheng.h"
#include "ExamRoomDb.h"
#include "core/CallOutcome.h"
#include "core/db/CentralDb.h"
#include "core/VdqJiaMiStr.h"
#include "core/VdqMain.h"
#include "core/VdqSqlKu.h"
#include "core/VdqYcUser.h"
#include "widgets/parts/DataGrid.h"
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
// Converts twips to pixels field by field, the same as the log-in window.
void placeTw(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}
// The note added to a completion message when examinees were left as they were because another connection held
// their rows (the server never waits on them).
QString busyNote(int busy, const QString &what)
{
    if (busy <= 0)
        return QString();
    return QStringLiteral("\r\n\r\n其中 ") + QString::number(busy) +
           QStringLiteral(" 名考生的记录正被另一个连接占用（其考试程序可能仍在使用），") + what;
}
QString faceStyle(int r, int g, int b)
{
    // The given colour becomes the button background, and disabled buttons get grey text.
    return QStringLiteral("QPushButton { background-color: rgb(%1, %2, %3); border: 1px solid #707070; "
                          "padding: 2px 6px; } QPushButton:disabled { color: #909090; }")
        .arg(r)
        .arg(g)
        .arg(b);
}
// Height in twips of the bottom strip holding the counter and the buttons; resizeEvent subtracts
// it from the grid.
constexpr int StripHeight = 480;
// Grid column indexes read by shownSets; the examinee and category are also read from columns 2
// and 1 as literals.
constexpr int KeyColumn = 0, CategoryColumn = 1, PasswordColumn = 3, MadeColumn = 7;

QString shownTime(const QDateTime &t)
{
    // Months, days and hours carry no leading zero; the grid and the state comparisons both use
    // this format, so equal times give equal text.
    return t.toString(QStringLiteral("yyyy-M-d H:mm:ss"));
}

// The grid shows dates with their time of day and flags as the check the table holds.
QVector<QVector<QVariant>> shown(QVector<QVector<QVariant>> rows)
{
    for (QVector<QVariant> &r : rows) {
        for (QVariant &v : r) {
            if (v.typeId() == QMetaType::QDateTime)
                v = shownTime(v.toDateTime());
            else if (v.typeId() == QMetaType::Bool)
                v = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        }
    }
    return rows;
}
} // namespace

FrmKsKaoSheng::FrmKsKaoSheng(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmKsKaoSheng"));
    setWindowTitle(QStringLiteral("《Xelorin》-- 设置考生表信息"));
    buildControls();
    Form_Load();
}

void FrmKsKaoSheng::buildControls()
{
    // The window can be resized; resizeEvent fits the grid and the button strip to it.
    resize(twipsToPx(15270), twipsToPx(9600));
    auto button = [this](QWidget *parent, const QString &name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    auto *labelKaoLei = new QLabel(QStringLiteral("考试类别："), this);
    labelKaoLei->setObjectName(QStringLiteral("LabelKaoLei"));
    placeTw(labelKaoLei, 120, 150, 1100, 330);
    Combo考类 = new QComboBox(this);
    Combo考类->setObjectName(QStringLiteral("Combo考类"));
    placeTw(Combo考类, 1220, 100, 3000, 400);
    auto *labelKaoSheng = new QLabel(QStringLiteral("考试人ID："), this);
    labelKaoSheng->setObjectName(QStringLiteral("LabelKaoSheng"));
    placeTw(labelKaoSheng, 4500, 150, 1100, 330);
    Text考生 = new QLineEdit(this);
    Text考生->setObjectName(QStringLiteral("Text考生"));
    Text考生->setToolTip(QStringLiteral("请输入[新考生ID]"));
    placeTw(Text考生, 5600, 100, 2200, 400);
    Command添加考生 = button(this, QStringLiteral("Command添加考生"), QStringLiteral("添加新考生"));
    placeTw(Command添加考生, 7950, 100, 1500, 400);
    dcButPrint = button(this, QStringLiteral("dcButPrint"), QStringLiteral("打印此页"));
    dcButPrint->setStyleSheet(faceStyle(0, 255, 0));
    placeTw(dcButPrint, 13500, 100, 1500, 400);

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    grdDataGrid->setColumns(ExamRoom::examineeColumns());
    // One width in twips for each of the 18 grid columns, applied by index.
    const int widths[] = {700,  1800, 1100, 1000, 1100, 1300, 1400, 2500, 2500,
                          2500, 800,  800,  800,  900,  900,  900,  800,  800};
    for (int c = 0; c < 18; ++c)
        grdDataGrid->setColumnWidthTwips(c, widths[c]);
    // Each change of the selection updates the record counter.
    connect(grdDataGrid, &DataGrid::selChange, this, &FrmKsKaoSheng::datPrimaryRS_MoveComplete);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    TextJiLu = new QLineEdit(QStringLiteral(" 记录 N"), picButtons);
    TextJiLu->setObjectName(QStringLiteral("TextJiLu"));
    TextJiLu->setReadOnly(true);
    placeTw(TextJiLu, 60, 45, 1850, 375);
    Command成绩 = button(picButtons, QStringLiteral("Command成绩"), QStringLiteral("整理该类成绩排名"));
    Command成绩->setStyleSheet(faceStyle(255, 192, 192));
    Command删除 = button(picButtons, QStringLiteral("Command删除"), QStringLiteral("删除该类的所有试题"));
    Command删除->setStyleSheet(faceStyle(255, 128, 255));
    Command整理 = button(picButtons, QStringLiteral("Command整理"), QStringLiteral("生成该类下所有的试题"));
    Command整理->setStyleSheet(faceStyle(192, 192, 255));
    Command考生 = button(picButtons, QStringLiteral("Command考生"), QStringLiteral("生成该类下单人试题"));
    Command考生->setStyleSheet(faceStyle(192, 255, 255));
    cmdRefresh = button(picButtons, QStringLiteral("cmdRefresh"), QStringLiteral("刷新(&R)"));
    cmdDelete = button(picButtons, QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"));
    cmdUpdate = button(picButtons, QStringLiteral("cmdUpdate"), QStringLiteral("更新(&U)"));
    cmdClose = button(picButtons, QStringLiteral("cmdClose"), QStringLiteral("关闭(&C)"));
    cmdClose->setStyleSheet(faceStyle(255, 192, 192));
    cmdAdd = button(picButtons, QStringLiteral("cmdAdd"), QStringLiteral("添加(&A)"));
    cmdAdd->hide();
    // Buttons run left to right from 2000: four wide ones every 2210 twips, then four narrow ones
    // every 1040, so cmdClose starts at 2000 + 4 × 2210 + 3 × 1040 = 13960.
    int x = 2000;
    for (QPushButton *b : {Command成绩, Command删除, Command整理, Command考生}) {
        placeTw(b, x, 30, 2150, 400);
        x += 2210;
    }
    for (QPushButton *b : {cmdRefresh, cmdDelete, cmdUpdate, cmdClose}) {
        placeTw(b, x, 30, 990, 400);
        x += 1040;
    }

    connect(Combo考类, &QComboBox::activated, this, [this](int) { Combo考类_Click(); });
    connect(Command添加考生, &QPushButton::clicked, this, &FrmKsKaoSheng::Command添加考生_Click);
    connect(dcButPrint, &QPushButton::clicked, this, &FrmKsKaoSheng::dcButPrint_Click);
    connect(Command成绩, &QPushButton::clicked, this, &FrmKsKaoSheng::Command成绩_Click);
    connect(Command删除, &QPushButton::clicked, this, &FrmKsKaoSheng::Command删除_Click);
    connect(Command整理, &QPushButton::clicked, this, &FrmKsKaoSheng::Command整理_Click);
    connect(Command考生, &QPushButton::clicked, this, &FrmKsKaoSheng::Command考生_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmKsKaoSheng::cmdRefresh_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &FrmKsKaoSheng::cmdDelete_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &FrmKsKaoSheng::cmdUpdate_Click);
    connect(cmdClose, &QPushButton::clicked, this, &FrmKsKaoSheng::cmdClose_Click);
    // Lays out the grid and the strip for the initial size; the null event tells resizeEvent to
    // skip the base class.
    resizeEvent(nullptr);
}

void FrmKsKaoSheng::resizeEvent(QResizeEvent *event)
{
    if (event)
        QDialog::resizeEvent(event);
    // The grid starts 600 twips down and stops 530 twips above the strip: at a 9600-twip height it
    // is 9600 − 530 − 480 − 600 = 7990 high.
    const int h = pxToTwips(height()) - 530 - StripHeight - 600;
    const int w = pxToTwips(width()) - 100;
    // When the window is too small for a positive size, the grid keeps its last geometry while the
    // strip still moves to the bottom.
    if (h > 0 && w > 0)
        placeTw(grdDataGrid, 50, 600, w, h);
    placeTw(picButtons, 0, pxToTwips(height()) - StripHeight, pxToTwips(width()), StripHeight);
}

void FrmKsKaoSheng::Form_Load()
{
    setCursor(Qt::BusyCursor);
    // loaded stays false while the combo is filled; Combo考类_Click does nothing until it is true.
    loaded = false;
    FillKaoLeiCombo();
    loaded = true;
    const bool allowed = ExamRoom::isOrganiser(false);
    // Without organiser rights every action button is disabled and the grid is hidden, so the
    // window shows an empty page; cmdClose, dcButPrint and the combo stay usable.
    if (!allowed) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("用户身份不允许执行此远程操作，已锁定各项按钮！"));
        for (QPushButton *b : {Command添加考生, cmdAdd, cmdDelete, cmdRefresh, cmdUpdate, Command考生, Command删除,
                               Command整理, Command成绩})
            b->setEnabled(false);
        grdDataGrid->setEnabled(false);
        grdDataGrid->hide();
        setWindowTitle(QStringLiteral("没有操作数据的权限，显示空白页！"));
        return;
    }
    QString error;
    // The first load uses gridCategory, which is still empty until a category is chosen.
    if (!reload(&error)) {
        unsetCursor();
        ExamRoom::informFailure(this, YcErrMsg);
    }
    unsetCursor();
}

void FrmKsKaoSheng::FillKaoLeiCombo()
{
    // Lists the categories greater than a blank under the C collation, in byte order; a failed
    // read leaves the combo with whatever rows arrived and shows no message.
    Combo考类->clear();
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(
            QStringLiteral(
                "SELECT \"考类\" FROM \"考类表\" WHERE \"考类\" > ' ' COLLATE \"C\" ORDER BY \"考类\" COLLATE \"C\""),
            {}, &ok);
    while (ok && q.next())
        Combo考类->addItem(q.value(0).toString());
    Combo考类->setCurrentIndex(-1);
}

bool FrmKsKaoSheng::reload(QString *error)
{
    QVector<QVector<QVariant>> rows;
    // The grid is set even when the read fails, with whatever rows came back.
    const bool ok = ExamRoom::examineeRows(gridCategory, rows, error);
    const int keep = grdDataGrid->currentRow();
    grdDataGrid->setRows(shown(rows));
    // The previous selection index is clamped to the new row count: row 9 chosen before a reload
    // that gives 5 rows selects row 4.
    if (keep >= 0 && !rows.isEmpty())
        grdDataGrid->setCurrentRow(std::min(keep, int(rows.size()) - 1));
    datPrimaryRS_MoveComplete();
    return ok;
}

void FrmKsKaoSheng::ShowKaoLeiExaminees(const QString &category)
{
    // Setting gridCategory makes every later reload and refresh show this category.
    gridCategory = category;
    QVector<QVector<QVariant>> rows;
    QString error;
    if (!ExamRoom::examineeRows(gridCategory, rows, &error))
        ExamRoom::informFailure(this, YcErrMsg);
    grdDataGrid->setRows(shown(rows));
    datPrimaryRS_MoveComplete();
}

void FrmKsKaoSheng::Combo考类_Click()
{
    // An empty combo text is ignored, and so is any activation before Form_Load has finished.
    if (loaded && !Combo考类->currentText().isEmpty())
        ShowKaoLeiExaminees(Combo考类->currentText());
}

void FrmKsKaoSheng::datPrimaryRS_MoveComplete()
{
    const int row = grdDataGrid->currentRow();
    // The counter is 1-based; no current row (−1) shows the not-located text.
    TextJiLu->setText(row >= 0 ? QStringLiteral("第 ") + QString::number(row + 1) + QStringLiteral(" 条记录")
                               : QStringLiteral("记录未定位！"));
}

bool FrmKsKaoSheng::confirm(const QString &text, const QString &title)
{
    PromptRequest r;
    r.text = text;
    r.title = title;
    r.buttons = PromptButtons::YesNo;
    r.defaultButton = PromptAnswer::Yes;
    // Yes is the default button, and only a Yes answer returns true.
    return Services::prompter().prompt(this, r) == PromptAnswer::Yes;
}

bool FrmKsKaoSheng::categoryExaminees(const QString &category, QStringList &out)
{
    CentralDb db(CnnSql);
    bool ok = db.ok();
    QSqlQuery q;
    if (ok)
        q = db.run(QStringLiteral("SELECT \"考试人\", \"总题数\" FROM \"考生表\" WHERE \"考类\" = ? "
                                  "ORDER BY \"考试人\" COLLATE \"C\", \"主键\""),
                   {category}, &ok);
    // Appends only the examinee column, in the query's order (examinee under the C collation, then
    // 主键); a failed read leaves what had been appended and returns false.
    while (ok && q.next())
        out << q.value(0).toString();
    return ok;
}

QHash<int, QPair<QString, QString>> FrmKsKaoSheng::shownSets(const QString &category) const
{
    QHash<int, QPair<QString, QString>> sets;
    // Rows of other categories are skipped, so the map is empty when the grid shows another
    // category; the callers then treat every server row as changed.
    for (int r = 0; r < grdDataGrid->rowCount(); ++r)
        if (grdDataGrid->text(r, CategoryColumn) == category)
            sets.insert(grdDataGrid->text(r, KeyColumn).toInt(),
                        {grdDataGrid->text(r, MadeColumn), grdDataGrid->text(r, PasswordColumn)});
    return sets;
}

QHash<int, qint64> FrmKsKaoSheng::firstQuestions(const QString &category, const QString &examinee)
{
    QHash<int, qint64> first;
    QVector<ExamRoom::ExamineeState> rows;
    // A failed read gives an empty map, and firstBefore.value(key, default) then counts the first
    // question as unchanged.
    if (ExamRoom::examineeStates(category, examinee, rows))
        for (const ExamRoom::ExamineeState &r : rows)
            first.insert(r.key, r.firstQuestion);
    return first;
}

bool FrmKsKaoSheng::askExaminees(const QString &doing, const QString &category, const QString &examinee,
                                 const QString &check, QVector<ExamRoom::ExamineeState> &rows)
{
    setCursor(Qt::BusyCursor);
    bool sessionEnded = false;
    // sessionEnded lets whyNotAsked name an ended session as the reason, and when nothing could be
    // asked TellNotAsked shows the given check hint.
    const bool asked = ExamRoom::examineeStates(category, examinee, rows, &sessionEnded);
    const CallOutcome::NotAsked why = CallOutcome::whyNotAsked(sessionEnded);
    unsetCursor();
    if (!asked)
        VdqUsbUser::TellNotAsked(this, doing, why, check);
    return asked;
}

void FrmKsKaoSheng::Command添加考生_Click()
{
    const QString category = Combo考类->currentText();
    // The cleaned examinee ID is written back so the field shows what was sent.
    const QString examinee = VdqJiaMiStr::CleanCodeStr(Text考生->text());
    Text考生->setText(examinee);
    if (category.isEmpty()) {
        Services::prompter().inform(this, QStringLiteral("考类不能为空！"));
        return;
    }
    if (examinee.isEmpty()) {
        Services::prompter().inform(this, QStringLiteral("考生不能为空！"));
        return;
    }
    const QString added = QStringLiteral("已经顺利添加该考生ID号！");
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    // Codes 0, 1 and 2 are definite answers (added, already there, duplicates); any other code
    // falls through to the outcome.
    switch (ExamRoom::addExaminee(category, examinee, nullptr, &outcome)) {
    case 0: Services::prompter().inform(this, added); return;
    case 1: Services::prompter().inform(this, QStringLiteral("该考生已经存在，不用重复添加！")); return;
    case 2: Services::prompter().inform(this, QStringLiteral("有多个重复考生记录，错误！")); return;
    default: break;
    }
    if (outcome != ExamRoom::Outcome::Unknown) {
        ExamRoom::informFailure(this, YcErrMsg);
        return;
    }
    // The examinee may have been added: the server's rows say.
    const QString doing = QStringLiteral("添加考生[ ") + examinee + QStringLiteral(" ]");
    QVector<ExamRoom::ExamineeState> rows;
    if (!askExaminees(doing, category, examinee,
                      QStringLiteral("点击【刷新】：列表中有此考生，说明已经添加；没有，可以再添加一次。"), rows))
        return;
    // Reading back by category and examinee, any returned row means the examinee exists on the
    // server.
    Services::prompter().inform(
        this, CallOutcome::toldText(doing, rows.isEmpty() ? QStringLiteral("该考生ID号没有添加。") : added));
    cmdRefresh_Click();
}

void FrmKsKaoSheng::Command考生_Click()
{
    setCursor(Qt::BusyCursor);
    if (!confirm(
            QStringLiteral("确定要生成[单个考生+该考类]的试题集吗？这将删除以前的远程考试数据，生成新的试题集。"))) {
        unsetCursor();
        return;
    }
    // Category, examinee and key come from the grid's current row, not from the combo.
    const QString category = grdDataGrid->currentText(1);
    const QString examinee = grdDataGrid->currentText(2);
    const int key = grdDataGrid->currentText(KeyColumn).toInt();
    // The shown set and first question keys are captured before generation; they are the baseline
    // for deciding, after a lost reply, whether a new set exists.
    const QPair<QString, QString> before = shownSets(category).value(key);
    const QHash<int, qint64> firstBefore = firstQuestions(category, examinee);
    auto done = [](int count) {
        return QStringLiteral("已成功生成该考生的 ") + QString::number(count) + QStringLiteral(" 道试题！");
    };
    const int size = VdqSqlKu::DuKaoLeiTiShu(category);
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    const int count = VdqSqlKu::ShengChengKaoTi(examinee, category, size, &outcome);
    unsetCursor();
    // A count of zero or more is a definite success; a negative count with an outcome other than
    // Unknown returns without a message from this method.
    if (count >= 0) {
        Services::prompter().inform(this, done(count));
        cmdRefresh_Click();
        return;
    }
    if (outcome != ExamRoom::Outcome::Unknown)
        return;
    // A new set comes with a new password, the day it was made and new question keys: the row as the window showed
    // it before and the keys read before say whether the server holds one.
    const QString doing = QStringLiteral("生成考生[ ") + examinee + QStringLiteral(" ]的试题集");
    QVector<ExamRoom::ExamineeState> rows;
    if (!askExaminees(doing, category, examinee,
                      QStringLiteral("点击【刷新】：列表中此考生的【设置日】是刚才的时间，说明已经生成；否则没有生成，"
                                     "可以再生成一次。"),
                      rows))
        return;
    const ExamRoom::ExamineeState *now = nullptr;
    for (const ExamRoom::ExamineeState &r : rows)
        if (r.key == key)
            now = &r;
    // The set counts as new when the row exists and its made time, password or first question key
    // differ from before; for example, a changed password alone is enough.
    const bool made = now && (shownTime(now->made) != before.first || now->password != before.second ||
                              now->firstQuestion != firstBefore.value(key, now->firstQuestion));
    Services::prompter().inform(
        this, CallOutcome::toldText(doing, made ? done(now->questions)
                                                : QStringLiteral("该考生的试题集没有重新生成，仍是原来的试题集。")));
    cmdRefresh_Click();
}

void FrmKsKaoSheng::Command整理_Click()
{
    setCursor(Qt::BusyCursor);
    if (!confirm(QStringLiteral(
            "确定要生成[该考试类别下所有考生]的试题集吗？这将删除以前的远程考试数据，生成新的试题集。"))) {
        unsetCursor();
        return;
    }
    const QString failure = QStringLiteral("处理远程数据库时出现错误，可能远程连接线路已断开？");
    const QString category = grdDataGrid->currentText(1);
    // A category whose DuKaoLeiTiaoJian is empty gets the same connection-failure text, and
    // nothing is generated.
    if (category.isEmpty() || VdqSqlKu::DuKaoLeiTiaoJian(category).isEmpty()) {
        unsetCursor();
        Services::prompter().inform(this, failure);
        return;
    }
    const int size = VdqSqlKu::DuKaoLeiTiShu(category);
    const QString none = QStringLiteral("该考类中无考生记录，无法完成处理？？？");
    auto done = [](qsizetype examinees, int total) {
        return QStringLiteral("已成功生成 ") + QString::number(examinees) + QStringLiteral(" 个考生的共 ") +
               QString::number(total) + QStringLiteral(" 道试题！");
    };
    // The shown sets and the first question keys for the whole category (empty examinee) are
    // captured before the single generation call.
    const QHash<int, QPair<QString, QString>> before = shownSets(category);
    const QHash<int, qint64> firstBefore = firstQuestions(category, QString());
    // Every set of the category is generated by the server in one transaction: a failure leaves the old sets.
    int examinees = 0, total = 0;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    const bool generated = ExamRoom::generateCategory(category, size, &examinees, &total, nullptr, &outcome);
    unsetCursor();
    if (!generated && outcome == ExamRoom::Outcome::Unknown) {
        // The generation is one transaction: one examinee with a new set (the day it was made or new question keys,
        // or a row the window did not show) means all but those another connection held have one.
        const QString doing = QStringLiteral("生成[") + category + QStringLiteral("]考类的试题集");
        QVector<ExamRoom::ExamineeState> rows;
        if (!askExaminees(
                doing, category, QString(),
                QStringLiteral("点击【刷新】：列表中此考类考生的【设置日】是刚才的时间，说明已经生成；否则没有"
                               "生成，可以再生成一次。"),
                rows))
            return;
        int made = 0, questions = 0;
        for (const ExamRoom::ExamineeState &r : rows) {
            // A row the grid did not show, or one with a changed made time, password or first
            // question key, counts as newly generated, and its question count is summed.
            const auto shownBefore = before.constFind(r.key);
            if (shownBefore == before.constEnd() || shownTime(r.made) != shownBefore->first ||
                r.password != shownBefore->second || r.firstQuestion != firstBefore.value(r.key, r.firstQuestion)) {
                ++made;
                questions += r.questions;
            }
        }
        const qsizetype busy = rows.size() - made;
        // No rows gives the no-examinee text, and no changed row says the old sets remain.
        Services::prompter().inform(
            this, CallOutcome::toldText(doing, rows.isEmpty() ? none
                                               : made > 0
                                                   ? done(rows.size(), questions - int(busy))
                                                   : QStringLiteral("该考类的试题集没有重新生成，仍是原来的试题集。")));
        cmdRefresh_Click();
        return;
    }
    if (!generated) {
        ExamRoom::informFailure(this, failure);
        return;
    }
    // A generation the server did covering no examinees reports the no-examinee text and skips the
    // refresh.
    if (examinees == 0) {
        Services::prompter().inform(this, none);
        return;
    }
    Services::prompter().inform(this, done(examinees, total));
    cmdRefresh_Click();
}

void FrmKsKaoSheng::Command删除_Click()
{
    setCursor(Qt::BusyCursor);
    if (!confirm(QStringLiteral("真的要删除[此考类下所有考生]的试题集吗？这将删除以前的远程考试数据。"))) {
        unsetCursor();
        return;
    }
    const QString category = grdDataGrid->currentText(1);
    // The made times shown before deletion tell a row cleared by this call apart from one that was
    // already in the unset state.
    const QHash<int, QPair<QString, QString>> before = shownSets(category);
    auto done = [](int busy) {
        return QStringLiteral("已成功删除[此考类下所有考生]的试题集！ 数据自动刷新。") +
               busyNote(busy, QStringLiteral("其试题集未删除，请稍后再删除一次。"));
    };
    int busy = 0;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    const bool ok = ExamRoom::resetCategory(category, &busy, nullptr, &outcome);
    unsetCursor();
    if (!ok && outcome == ExamRoom::Outcome::Unknown) {
        // A deleted set leaves its examinee's row with no questions and the unset day 2010-1-1; the deletion is one
        // transaction, so one row that came to that state means all but those another connection held did.
        const QString doing = QStringLiteral("删除[") + category + QStringLiteral("]考类的试题集");
        QVector<ExamRoom::ExamineeState> rows;
        if (!askExaminees(doing, category, QString(),
                          QStringLiteral("点击【刷新】：列表中此考类考生的【设置日】都是 2010-1-1，说明已经删除；否则"
                                         "可以再删除一次。"),
                          rows))
            return;
        int left = 0, cleared = 0;
        for (const ExamRoom::ExamineeState &r : rows) {
            // A row with questions or a made day other than 2010-1-1 still has its set; a row in
            // the unset state counts as cleared only if the grid showed a different time before.
            if (r.questions > 0 || r.made.date() != QDate(2010, 1, 1))
                ++left;
            else if (shownTime(r.made) != before.value(r.key).first)
                ++cleared;
        }
        // Reported as done when no row is left or at least one was cleared, with the left rows
        // given as the busy count.
        Services::prompter().inform(
            this, CallOutcome::toldText(doing, left == 0 || cleared > 0
                                                   ? done(left)
                                                   : QStringLiteral("[此考类下所有考生]的试题集没有删除。")));
        cmdRefresh_Click();
        return;
    }
    if (!ok) {
        ExamRoom::informFailure(this, QStringLiteral("删除【考题库】数据时出现错误，可能远程连接线路已断开？"));
        return;
    }
    Services::prompter().inform(this, done(busy));
    cmdRefresh_Click();
}

void FrmKsKaoSheng::cmdDelete_Click()
{
    const QString category = grdDataGrid->currentText(1);
    const QString examinee = grdDataGrid->currentText(2);
    const int key = grdDataGrid->currentText(0).toInt();
    if (!confirm(QStringLiteral("确信要删除你选中的[ ") + examinee +
                     QStringLiteral(" ]考生在该考类下的信息及相关试题集吗？"),
                 QStringLiteral("请谨慎操作！"))) {
        // Declining the prompt still refreshes the grid.
        cmdRefresh_Click();
        return;
    }
    const QString setGone = QStringLiteral("已成功删除此人的考类试题集！");
    const QString check = QStringLiteral("点击【刷新】：列表中没有此考生，说明已经删除；否则可以再删除一次。");
    // After a call without an answer, the examinee's row as the server holds it (null when gone); false when the
    // server could not be asked (said).
    auto ask = [&](const QString &doing, const ExamRoom::ExamineeState **now, QVector<ExamRoom::ExamineeState> &rows) {
        if (!askExaminees(doing, category, examinee, check, rows))
            return false;
        *now = nullptr;
        for (const ExamRoom::ExamineeState &r : rows)
            if (r.key == key)
                *now = &r;
        return true;
    };
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    // Deletion is two steps, the examinee's question set and then the examinee's row; the second
    // runs only once the set is known to be gone.
    if (VdqSqlKu::ShanChuKaoTi(examinee, category, &outcome)) {
        Services::prompter().inform(this, setGone);
    } else if (outcome == ExamRoom::Outcome::Unknown) {
        const QString doing = QStringLiteral("删除此人的考类试题集");
        QVector<ExamRoom::ExamineeState> rows;
        const ExamRoom::ExamineeState *now = nullptr;
        if (!ask(doing, &now, rows))
            return;
        // No row, or a row with zero questions, means the set is gone, and deletion goes on to the
        // examinee row.
        const bool gone = !now || now->questions == 0;
        Services::prompter().inform(
            this, CallOutcome::toldText(doing, gone ? setGone : QStringLiteral("此人的考类试题集没有删除。")));
        if (!gone)
            return cmdRefresh_Click();
    } else {
        // When the session has ended, the method returns without a message or a refresh.
        if (ExamRoom::takeSessionEnded())
            return;
        Services::prompter().inform(this, QStringLiteral("删除此人的考类试题集时，出现错误！"));
        return cmdRefresh_Click();
    }
    QString error;
    // Whatever the result, the method ends with a refresh; a definite failure shows its error text
    // only when there is one.
    if (!ExamRoom::deleteExaminee(key, &error, &outcome)) {
        if (outcome == ExamRoom::Outcome::Unknown) {
            const QString doing = QStringLiteral("删除考生[ ") + examinee + QStringLiteral(" ]");
            QVector<ExamRoom::ExamineeState> rows;
            const ExamRoom::ExamineeState *now = nullptr;
            if (ask(doing, &now, rows))
                Services::prompter().inform(
                    this, CallOutcome::toldText(doing, !now ? QStringLiteral("该考生已经从此考类中删除。")
                                                            : QStringLiteral("该考生没有从此考类中删除。")));
        } else if (!error.isEmpty()) {
            Services::prompter().inform(this, error);
        }
    }
    cmdRefresh_Click();
}

void FrmKsKaoSheng::Command成绩_Click()
{
    setCursor(Qt::BusyCursor);
    const QString category = grdDataGrid->currentText(1);
    QStringList examinees;
    // An empty current category or a failed examinee read stops the work before any scoring.
    if (category.isEmpty() || !categoryExaminees(category, examinees)) {
        unsetCursor();
        Services::prompter().inform(this, QStringLiteral("程序出错了？"));
        return;
    }
    // Every examinee is scored with the organiser's rights (never through an exam session this program may still
    // hold); the report texts are not shown. An examinee without a set cannot be scored and is passed over (the
    // ranking leaves him unranked); a refusal or a failure stops the work before the ranking and is reported.
    int busy = 0;
    for (const QString &e : examinees) {
        ExamRoom::Scoring scored = ExamRoom::scoreExaminee(e, category);
        // A scoring whose reply was lost is asked for once more: it writes only what changes, so its answer is what
        // the server holds. A second call that gets no answer, or does not reach the server, leaves it unknown.
        if (scored == ExamRoom::Scoring::Unknown) {
            scored = ExamRoom::scoreExaminee(e, category);
            if (scored == ExamRoom::Scoring::Unknown ||
                (scored == ExamRoom::Scoring::Failed && VdqSqlKu::LastCallUnanswered())) {
                unsetCursor();
                Services::prompter().inform(
                    this, QStringLiteral("网络连接出现故障（远程服务器没有应答），无法确认[") + category +
                              QStringLiteral("]考类考生 ") + e +
                              QStringLiteral(" 的成绩是否已经整理。\r\n\r\n请检查网络后再整理一次。"));
                return;
            }
        }
        // Adds one for each examinee another connection held; that examinee is left unscored and
        // the loop goes on.
        busy += scored == ExamRoom::Scoring::Busy;
        // A failure that is not a lost reply stops the loop before the ranking, with silence when
        // the session has ended and an error after a refresh otherwise.
        if (scored == ExamRoom::Scoring::Failed) {
            unsetCursor();
            if (ExamRoom::takeSessionEnded())
                return;
            cmdRefresh_Click();
            Services::prompter().inform(this, QStringLiteral("程序出错了？"));
            return;
        }
    }
    // The ranking writes only places that change, so a ranking whose reply was lost is asked for once more: its
    // answer is what the server holds. The completion is told only for a ranking the server did.
    QStringList skipped;
    ExamRoom::Outcome outcome = ExamRoom::Outcome::Done;
    // skipped receives the examinees the ranking passed over because another connection held their
    // rows.
    bool ranked = VdqSqlKu::PaiMingKaoLei(category, &skipped, &outcome);
    bool unknown = !ranked && outcome == ExamRoom::Outcome::Unknown;
    if (unknown) {
        ranked = VdqSqlKu::PaiMingKaoLei(category, &skipped, &outcome);
        // A second call that did not reach the server leaves the first one's outcome unknown.
        unknown = !ranked && outcome != ExamRoom::Outcome::Refused;
    }
    // When the ranking failed and the session has ended, the method returns without a refresh or a
    // message.
    if (!ranked && ExamRoom::takeSessionEnded()) {
        unsetCursor();
        return;
    }
    // (the table is read again unless the server could not be reached: that would only say so a second time)
    if (ranked || outcome == ExamRoom::Outcome::Refused)
        cmdRefresh_Click();
    unsetCursor();
    if (!ranked) {
        QString text;
        // A reply still unknown, a call never sent and a plain refusal each get their own text,
        // followed by the same advice.
        if (unknown)
            text = QStringLiteral("网络连接出现故障（远程服务器没有应答），无法确认[") + category +
                   QStringLiteral("]考类的排名是否已经完成。");
        else if (outcome == ExamRoom::Outcome::NotSent)
            text = QStringLiteral("无法连接远程数据库，[") + category + QStringLiteral("]考类的考生没有排名。");
        else
            text = QStringLiteral("[") + category + QStringLiteral("]考类的排名没有完成。");
        Services::prompter().inform(this, text + QStringLiteral("\r\n\r\n请检查网络后再整理一次。"));
        return;
    }
    // A ranking that skipped examinees is reported as incomplete, naming them and adding any busy
    // scoring count.
    if (!skipped.isEmpty()) {
        Services::prompter().inform(
            this, QStringLiteral("[") + category + QStringLiteral("]考类的成绩整理没有全部完成：考生 ") +
                      skipped.join(QStringLiteral("、")) +
                      QStringLiteral(" 的记录正被另一个连接占用（其考试程序可能仍在使用），未能排名。") +
                      busyNote(busy, QStringLiteral("其成绩未整理。")) + QStringLiteral("\r\n\r\n请稍后再整理一次。"));
        return;
    }
    Services::prompter().inform(this, QStringLiteral("已顺利完成：[") + category +
                                          QStringLiteral("]考类下所有考生的成绩整理任务。") +
                                          busyNote(busy, QStringLiteral("其成绩未整理，请稍后再整理一次。")));
}

void FrmKsKaoSheng::dcButPrint_Click()
{
    // Only a failed print is reported; other results stay silent.
    if (Services::windowPrinter().print(this) == PrintResult::Failed)
        Services::prompter().inform(this, QStringLiteral("打印当前屏幕时，出现异常！请检查打印机状态？"));
}

void FrmKsKaoSheng::cmdRefresh_Click()
{
    QString error;
    // Reloads gridCategory while keeping the selected row, and shows the read's own error text on
    // failure.
    if (!reload(&error))
        ExamRoom::informFailure(this, error);
}

void FrmKsKaoSheng::cmdClose_Click()
{
    close();
}

void FrmKsKaoSheng::closeEvent(QCloseEvent *event)
{
    // Restores the cursor in case the window closes while an action shows the busy cursor.
    unsetCursor();
    QDialog::closeEvent(event);
}
