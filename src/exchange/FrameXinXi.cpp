/*
 * Builds the boxed message frame of the transfer windows: a title, eight report lines and a
 * clickable hide label, placed in twips through twipsToPx. Captions arrive in declaration order
 * while the lines stack in display order, so the two tables are joined through a name-to-caption
 * map. Callers reach lines by object name; setProgressLeftTwips slides the progress line and
 * progressStep gives its distance per question.
 */
#include "FrameXinXi.h"

#include "core/TextRules.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/parts/Twips.h"

#include <QLabel>

namespace {
// One report line: its object name, its top in twips, whether it is the bold title, and its text
// colour.
struct Line {
    const char *name;
    int top;
    bool bold;
    const char *color;
};
// Top to bottom; the order of the designer captions passed in is LabXinXi, LabXinXi1 .. LabXinXi8.
const Line Lines[] = {
    {"LabXinXi", 240, true, "#0000c0"},    {"LabXinXi1", 960, false, "#000080"},  {"LabXinXi2", 1440, false, "#000080"},
    {"LabXinXi3", 1920, false, "#000000"}, {"LabXinXi4", 2400, false, "#000000"}, {"LabXinXi7", 2880, false, "#000000"},
    {"LabXinXi8", 3360, false, "#400000"}, {"LabXinXi5", 3840, false, "#000080"}, {"LabXinXi6", 4320, false, "#000080"},
};
// Must match the order of the constructor's captions argument, not the display order of Lines,
// where LabXinXi7 and LabXinXi8 stand above LabXinXi5.
const char *const CaptionOrder[] = {"LabXinXi",  "LabXinXi1", "LabXinXi2", "LabXinXi3", "LabXinXi4",
                                    "LabXinXi5", "LabXinXi6", "LabXinXi7", "LabXinXi8"};
} // namespace

FrameXinXi::FrameXinXi(QWidget *parent, const QStringList &captions) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameXinXi"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#FrameXinXi { background-color: rgb(255, 192, 255); }"));
    setGeometry(twipsToPx(4320), twipsToPx(2760), twipsToPx(5655), twipsToPx(5775));

    QMap<QString, QString> caption;
    // Extra captions are ignored; a line whose caption is missing gets empty text from
    // caption.value.
    for (int i = 0; i < int(std::size(CaptionOrder)) && i < captions.size(); ++i)
        caption.insert(QString::fromUtf8(CaptionOrder[i]), captions[i]);

    for (const Line &l : Lines) {
        const QString name = QString::fromUtf8(l.name);
        auto *label = new QLabel(caption.value(name), this);
        label->setObjectName(name);
        QFont f = font();
        f.setPointSizeF(l.bold ? 18 : 15.75);
        f.setBold(l.bold);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QString::fromUtf8(l.color)));
        // Only the title is 5175 twips wide, the same width as the hide label; the other lines are
        // 5295.
        const bool wide = name == QStringLiteral("LabXinXi");
        label->setGeometry(twipsToPx(DesignedLeft), twipsToPx(l.top), twipsToPx(wide ? 5175 : 5295), twipsToPx(495));
        lines.insert(name, label);
    }
    LabelCom = new ClickLabel(QStringLiteral("隐 藏 该 消 息 框"), this);
    LabelCom->setObjectName(QStringLiteral("LabelCom"));
    QFont f = font();
    f.setPointSizeF(18);
    f.setBold(true);
    LabelCom->setFont(f);
    LabelCom->setAlignment(Qt::AlignCenter);
    LabelCom->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); background: transparent;"));
    LabelCom->setGeometry(twipsToPx(DesignedLeft), twipsToPx(5040), twipsToPx(5175), twipsToPx(495));
    LabelCom->setCursor(Qt::PointingHandCursor);
    // Starts hidden; callers show it themselves.
    hide();
}

QString FrameXinXi::text(const QString &name) const
{
    const QLabel *l = lines.value(name);
    // An unknown name gives an empty string, just as setText ignores one.
    return l ? l->text() : QString();
}

void FrameXinXi::setText(const QString &name, const QString &text)
{
    if (QLabel *l = lines.value(name))
        l->setText(text);
}

void FrameXinXi::setProgressLeftTwips(int twips)
{
    // Only the x position changes; the line keeps its top.
    progressLeft = twips;
    if (QLabel *l = lines.value(QStringLiteral("LabXinXi8")))
        l->move(twipsToPx(twips), l->y());
}

int FrameXinXi::progressStep(int questions)
{
    if (questions <= 0)
        return 0;
    // For example 7 questions give 3800 / 7 ≈ 542.86, so 543 twips per step; zero or negative
    // counts return 0 before any division.
    return int(TextRules::roundHalfEven(3800.0 / questions));
}
