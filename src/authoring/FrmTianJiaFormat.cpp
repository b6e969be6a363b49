// The question editor: the rich-text tools of Frame8 (formatting buttons, special characters, character lists)
// and the format target they act on.
#include "FrmTianJia.h"
#include "QuestionRules.h"
#include "widgets/parts/Prompter.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/Twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

// One entry per special-character button: name becomes the object name, ch is both the caption and
// the inserted text, and tip is the tooltip.
struct CharButton {
    const char *name;
    char16_t ch;
    const char *tip;
};

// clang-format off
const CharButton CharButtons[] = {
    {"Comman11", u'∞', "插入特殊字符--无穷大"},
    {"Comman12", u'∝', "插入特殊字符--成正比例"},
    {"Comman13", u'∽', "插入特殊字符--几何图形相似"},
    {"Comman14", u'≌', "插入特殊字符--完全相等"},
    {"Comman15", u'≈', "插入特殊字符--约等于"},
    {"Comman16", u'≠', "插入特殊字符--不等于"},
    {"Comman17", u'≥', "插入特殊字符--大于等于"},
    {"Comman18", u'≤', "插入特殊字符--小于等于"},
    {"Comman19", u'≡', "插入特殊字符--恒等于"},
    {"Comman20", u'±', "插入特殊字符--正负号"},
    {"Comman21", u'÷', "在插入特殊字符--除以"},
    {"Comman22", u'‰', "插入特殊字符--千分号"},
    {"Comman23", u'→', "右箭头"},
    {"Comman24", u'←', "左箭头"},
    {"Comman25", u'√', "根号下"},
    {"Comman26", u'⊥', "垂直"},
    {"Comman27", u'∩', "交集"},
    {"Comman28", u'∪', "并集"},
    {"Comman29", u'∥', "平行"},
    {"Comman30", u'∠', "角度"},
    {"Comman31", u'℃', "摄氏度"},
    {"Comman32", u'∮', "曲线积分"},
    {"Comman33", u'※', "分节符号"},
    {"Comman34", u'§', "分节符号"},
    {"Comman35", u'∫', "积分符号"},
    {"Comman41", u'α', "阿尔法：角度；系数"},
    {"Comman42", u'β', "贝塔：角度；系数\n；磁通系数"},
    {"Comman43", u'γ', "伽马：角度；电导系数"},
    {"Comman44", u'δ', "德尔塔（小写）：变动；密度；屈光度\n"},
    {"Comman45", u'Δ', "德尔塔（大写）：变动；密度；屈光度\n"},
    {"Comman46", u'ε', "艾普西隆：对数之基数\n"},
    {"Comman47", u'ζ', "截塔：系数；方位角；阻抗；相对粘度；原子序数\n"},
    {"Comman48", u'η', "艾塔：磁滞系数；效率"},
    {"Comman51", u'θ', "西塔：温度；相位角\n"},
    {"Comman52", u'λ', "兰布达（小写）：波长；体积"},
    {"Comman53", u'Λ', "兰布达（大写字母）"},
    {"Comman54", u'μ', "缪：磁导系数；微（千分之一）；放大因数"},
    {"Comman55", u'ν', "纽：磁阻系数"},
    {"Comman56", u'ξ', "克西：\n第14个希腊字母"},
    {"Comman57", u'Ξ', "克西\n：（大写字母）"},
    {"Comman58", u'ρ', "肉（小写）\n：电阻系数"},
    {"Comman61", u'π', "派（3.1415926535897932）\n：圆周常数；圆周率"},
    {"Comman62", u'∈', "特殊符号--寒武纪地质时代符号"},
    {"Comman63", u'σ', "西格马：表面密度；跨导（小写）"},
    {"Comman64", u'Σ', "西格马：数学总和（大写）；表面密度"},
    {"Comman65", u'τ', "套：时间常数"},
    {"Comman66", u'φ', "Fai（小写）--磁通；角\n"},
    {"Comman67", u'Φ', "Fai（大写）--直径；磁通"},
    {"Comman68", u'χ', "西\n：第22个希腊字母"},
    {"Comman71", u'ψ', "普西（小写）：角速；介质电通量（静电力线）；角\n"},
    {"Comman72", u'Ψ', "普西（大写）：角速；介质电通量（静电力线）；角\n"},
    {"Comman73", u'ω', "欧米伽（小写）：角速；角"},
    {"Comman74", u'Ω', "欧米伽（大写）：欧姆；角；商标"},
};
// clang-format on

struct FormatButton {
    // One entry per formatting button. The handler member pointer is connected straight to the
    // button's clicked signal.
    const char *name;
    const char *caption;
    const char *tip;
    void (FrmTianJia::*handler)();
};

// The order of this table, followed by CharButtons, sets each button's grid cell. The 16 format
// buttons fill the first two rows of eight.
const FormatButton FormatButtons[] = {
    {"Comman01", "↑", "上标 -- 选中文本的RTF格式", &FrmTianJia::Comman01_Click},
    {"Comman02", "⊕", "字体居中 -- 选中文本的RTF格式", &FrmTianJia::Comman02_Click},
    {"Comman03", "↓", "下标 -- 选中文本的RTF格式", &FrmTianJia::Comman03_Click},
    {"Comman04", "特", "特大字号28 -- 选中文本的RTF格式", &FrmTianJia::Comman04_Click},
    {"Comman05", "大", "大字号24 -- 选中文本的RTF格式", &FrmTianJia::Comman05_Click},
    {"Comman06", "常", "常规字号20 -- 选中文本的RTF格式", &FrmTianJia::Comman06_Click},
    {"Comman06b", "中", "中等字号17 -- 选中文本的RTF格式", &FrmTianJia::Comman06b_Click},
    {"Comman06a", "小", "小字号14 -- 选中文本的RTF格式", &FrmTianJia::Comman06a_Click},
    {"Comman07", "__", "下划线 -- RTF格式按钮", &FrmTianJia::Comman07_Click},
    {"Comman08", "B", "粗体 -- RTF格式按钮", &FrmTianJia::Comman08_Click},
    {"Comman09", "I", "斜体 -- RTF格式按钮", &FrmTianJia::Comman09_Click},
    {"Comman10", "红", "红色--RTF格式按钮", &FrmTianJia::Comman10_Click},
    {"Command10a", "绿", "绿色--RTF格式按钮", &FrmTianJia::Command10a_Click},
    {"Command10b", "蓝", "蓝色--RTF格式按钮", &FrmTianJia::Command10b_Click},
    {"Command10c", "紫", "紫色--RTF格式按钮", &FrmTianJia::Command10c_Click},
    {"Command10d", "黑", "黑色--RTF格式按钮", &FrmTianJia::Command10d_Click},
};

// Both ends are included, so 0x2160..0x216B gives 12 items. If from is greater than to, the list
// is empty.
QStringList rangeItems(char16_t from, char16_t to)
{
    QStringList items;
    for (char16_t c = from; c <= to; ++c)
        items << QString(QChar(c));
    return items;
}

// This is the font that the size buttons, the reset button and every insertion apply to the
// selection.
QString timesNewRoman()
{
    return QStringLiteral("Times New Roman");
}

} // namespace

void FrmTianJia::buildFormatFrame()
{
    Frame8 = new QGroupBox(QStringLiteral("编辑Rich文本"), this);
    Frame8->setObjectName(QStringLiteral("Frame8"));
    QFont frameFont = font();
    frameFont.setPointSize(12);
    Frame8->setFont(frameFont);
    // The frame's geometry is given in twips and converted with twipsToPx, like the rest of the
    // form.
    Frame8->setGeometry(twipsToPx(15368), twipsToPx(720), twipsToPx(3120), twipsToPx(4155));

    QFont buttonFont = font();
    buttonFont.setPointSize(10);
    constexpr int columns = 8;
    constexpr int cellW = 25, cellH = 23, originX = 4, originY = 24;
    int cell = 0;
    auto place = [&](QPushButton *b) {
        // Cells fill row by row, eight per row. For example, cell 9 lands at x = 4 + 1·25 = 29 and
        // y = 24 + 1·23 = 47. Each button is one pixel smaller than its cell, which leaves a gap.
        b->setGeometry(originX + (cell % columns) * cellW, originY + (cell / columns) * cellH, cellW - 1, cellH - 1);
        ++cell;
    };
    auto makeButton = [&](const char *name, const QString &caption, const QString &tip) {
        auto *b = new QPushButton(caption, Frame8);
        b->setObjectName(QString::fromUtf8(name));
        b->setToolTip(tip);
        b->setFont(buttonFont);
        // Turning auto-default off keeps a focused button from becoming the dialog default that
        // Enter would press.
        b->setAutoDefault(false);
        place(b);
        return b;
    };
    for (const FormatButton &f : FormatButtons) {
        QPushButton *b = makeButton(f.name, QString::fromUtf8(f.caption), QString::fromUtf8(f.tip));
        connect(b, &QPushButton::clicked, this, f.handler);
    }
    QFont bold = buttonFont;
    bold.setBold(true);
    // findChild looks the button up by the name given in FormatButtons. Renaming "Comman08" or
    // "Comman09" in that table would make this lookup return null.
    Frame8->findChild<QPushButton *>(QStringLiteral("Comman08"))->setFont(bold);
    QFont italic = buttonFont;
    italic.setItalic(true);
    Frame8->findChild<QPushButton *>(QStringLiteral("Comman09"))->setFont(italic);

    for (const CharButton &c : CharButtons) {
        const QString t(QChar(c.ch));
        QPushButton *b = makeButton(c.name, t, QString::fromUtf8(c.tip));
        // Ξ is the only character inserted without the length check in InsertSpecial.
        const bool checkRoom = c.ch != u'Ξ';
        // The text is captured by value, so each button inserts its own character after the loop
        // has ended.
        connect(b, &QPushButton::clicked, this, [this, t, checkRoom] { InsertSpecial(t, checkRoom); });
    }

    // The three character lists under the buttons.
    const int listTop = originY + ((cell + columns - 1) / columns) * cellH + 4;
    // listTop rounds the used cells up to whole rows. The 69 buttons (16 + 53) need 9 rows, which
    // gives 24 + 9·23 + 4 = 235 pixels.
    auto list = [&](const char *name, const char *tip, const QStringList &items, const QString &family, int x, int w) {
        auto *c = new QComboBox(Frame8);
        c->setObjectName(QString::fromUtf8(name));
        c->setToolTip(QString::fromUtf8(tip));
        c->addItems(items);
        QFont f(family);
        f.setPointSizeF(10.5);
        c->setFont(f);
        c->setGeometry(x, listTop, w, 24);
        return c;
    };
    // Each space-separated entry becomes one item in the symbol list.
    const QStringList symbols =
        QStringLiteral("° ′ ″ ℃ ℉ ㏒ ㏑ № ∵ ∴ … ─ │ ┼ ⊥ ∠ ∥ ≦ ≧ ≒ ～ ∟ ⊿ ♀ ♂ ↑ ↓ ← → ↖ ↗ ↙ ↘ ∣ ／ ＼ "
                       "≮ ≯ ⌒ ○ ⊙ ⊕ ● ◎ △ ▲ ☆ ★ ◇ ◆ □ ■ ▽ ▼")
            .split(u' ');
    // Three consecutive code-point ranges of 12, 10 and 10 characters make a 32-item list.
    const QStringList numbers = rangeItems(0x2160, 0x216B) + rangeItems(0x2460, 0x2469) + rangeItems(0x3220, 0x3229);
    const QStringList pinyin =
        QString::fromUtf16(u"ā á ǎ à ō ó ǒ ò ē é ě è ī í ǐ ì ū ú ǔ ù ǖ ǘ ǚ ǜ ü ê ɑ \u1E3F ń ň ǹ ɡ").split(u' ');
    Combo符号 = list("Combo符号", "图形符号", symbols, QStringLiteral("Arial"), 4, 64);
    Combo序号 = list("Combo序号", "数学序号", numbers, QStringLiteral("Arial"), 72, 64);
    Combo拼音 = list("Combo拼音", "拼音字母", pinyin, timesNewRoman(), 140, 64);
    // activated fires whenever the user picks an item, even the one already selected, so the same
    // symbol can be inserted twice in a row.
    connect(Combo符号, &QComboBox::activated, this, &FrmTianJia::Combo符号_Click);
    connect(Combo序号, &QComboBox::activated, this, &FrmTianJia::Combo序号_Click);
    connect(Combo拼音, &QComboBox::activated, this, &FrmTianJia::Combo拼音_Click);
}

// ---- Format target ----

void FrmTianJia::RichTextBox_GotFocus(int)
{
    // Any box gaining focus shows the tool frame. Nothing here hides it again.
    Frame8->show();
}

void FrmTianJia::RichTextBox_LostFocus(int n)
{
    // The target is set when a box loses focus. Clicking a Frame8 button takes the focus, so the
    // buttons act on the box just left. An index outside 1..7 keeps the old target.
    if (n >= 1 && n <= 7)
        FormatTarget = RichTextBox_[n];
}

void FrmTianJia::txtFields_LostFocus()
{
    // Leaving any plain field makes the question box the format target again.
    FormatTarget = RichTextBox_[1];
}

// ---- Formatting buttons ----

void FrmTianJia::Comman01_Click()
{
    RichTextBox *b = FormatTarget;
    // QuestionRules::superscriptStep derives the new size and offset from the current ones, so
    // each click moves the selection one step further.
    const QuestionRules::SizeOffset s = QuestionRules::superscriptStep(b->selFontSize(), b->selCharOffset());
    b->setSelFontSize(s.size);
    b->setSelCharOffset(s.offset);
}

void FrmTianJia::Comman03_Click()
{
    RichTextBox *b = FormatTarget;
    const QuestionRules::SizeOffset s = QuestionRules::subscriptStep(b->selFontSize(), b->selCharOffset());
    b->setSelFontSize(s.size);
    b->setSelCharOffset(s.offset);
}

void FrmTianJia::Comman02_Click()
{
    // Fixed size 18, zero offset and Times New Roman. This undoes any superscript or subscript
    // steps.
    FormatTarget->setSelFontSize(18);
    FormatTarget->setSelCharOffset(0);
    FormatTarget->setSelFontName(timesNewRoman());
}

void FrmTianJia::sizeButton(int points)
{
    // The font is set before the size, and both apply only to the current selection.
    FormatTarget->setSelFontName(timesNewRoman());
    FormatTarget->setSelFontSize(points);
}

void FrmTianJia::Comman07_Click()
{
    // An empty optional (a mixed selection) or false both give true. Only a selection that is
    // underlined throughout is turned off.
    FormatTarget->setSelUnderline(FormatTarget->selUnderline() != std::optional<bool>(true));
}

void FrmTianJia::Comman08_Click()
{
    FormatTarget->setSelBold(FormatTarget->selBold() != std::optional<bool>(true));
}

void FrmTianJia::Comman09_Click()
{
    FormatTarget->setSelItalic(FormatTarget->selItalic() != std::optional<bool>(true));
}

void FrmTianJia::colourButton(const QColor &c)
{
    // Only the selection changes colour; text typed afterwards is not affected here.
    FormatTarget->setSelColor(c);
}

// ---- Special characters ----

void FrmTianJia::InsertSpecial(const QString &t, bool checkRoom)
{
    // Used by the character buttons and the three lists. It inserts at the target's selection,
    // then puts the whole text of the box into Times New Roman.
    RichTextBox *b = FormatTarget;
    const int max = b->maxLength();
    // The check compares the current length with maxLength. A box already at its limit refuses
    // even a one-character insertion, while a box one short of it accepts.
    if (checkRoom && b->text().size() >= max) {
        Services::prompter().inform(this, QStringLiteral("插入的字符，将超出输入控件的最大长度限制！"));
        return;
    }
    b->setSelText(t);
    // Selecting from 0 with length max covers the whole text. The font change therefore reaches
    // every character, not only the new one.
    b->setSelStart(0);
    b->setSelLength(max);
    b->setSelFontName(timesNewRoman());
    // Moving the selection start to max collapses the whole-text selection, so later typing does
    // not replace it.
    b->setSelStart(max);
    // Focus goes back to the box, so the next button click fires LostFocus again and keeps this
    // box as the target.
    b->setFocus();
}

void FrmTianJia::Combo符号_Click()
{
    // The chosen list item is inserted in the same way as a character button's text.
    InsertSpecial(Combo符号->currentText());
}

void FrmTianJia::Combo序号_Click()
{
    InsertSpecial(Combo序号->currentText());
}

void FrmTianJia::Combo拼音_Click()
{
    InsertSpecial(Combo拼音->currentText());
}
