/*
 * Builds the widgets the study and mock-exam windows share. Each gets the object name the windows
 * look it up by, is sized in twips converted to pixels, and mostly stays hidden until a question
 * is shown. The header templates then hide, place and read these widgets for each question.
 * Pictures travel from the database to a temporary file and into a PictureHost, and
 * hideZoomButtons resets the window's zoom level together with the zoom buttons. makeGrid and
 * colourGridButton serve only the exam grid, whose button indices reach the window through one
 * callback.
 */
#include "QuestionView.h"
#include "MockExamRules.h"
#include "PicturePanel.h"
#include "core/ListPicker.h"
#include "core/Settings.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "core/VdqModImage.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/parts/Prompter.h"
#include "widgets/parts/Services.h"
#include "widgets/parts/WindowPlacement.h"

#include <QColor>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace QuestionView {

QString optionLetter(int i)
{
    return QString(QChar(u'A' + i));
}

QString rightMark()
{
    return QStringLiteral("√");
}

QString wrongMark()
{
    return QStringLiteral("Χ");
}

int natureOf(const QString &code)
{
    // The code's numeric value is rounded by TextRules::roundHalfEven and clamped to -1..16, so
    // "99" gives 16 and "-5" gives -1.
    return int(std::clamp<qint64>(TextRules::roundHalfEven(TextRules::val(code)), -1, 16));
}

bool showsIdentifiers()
{
    using VdqMain::UserRec;
    const ProgramSettings &s = Settings::get();
    // The two privileged user numbers come from the program settings; any other user needs a 信誉度
    // of 8 or more.
    return UserRec.用户号 == s.firstPrivilegedUser || UserRec.用户号 == s.secondPrivilegedUser || UserRec.信誉度 >= 8;
}

QString className(int list, const QString &code)
{
    return ListPicker::nameOf(ListPicker::list(list), code);
}

ClickLabel *makeLabel(QWidget *window, const QString &name, const QString &caption)
{
    auto *l = new ClickLabel(caption, window);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    // Plain text keeps a caption containing "<" from being read as rich text.
    return l;
}

QString codeCaption(int index)
{
    static const char *captions[] = {"位置:", "阶段:", "类别:", "性质:", "难度:"};
    // Index 3 maps to the first caption and index 7 to the last.
    return index >= 3 && index <= 7 ? QString::fromUtf8(captions[index - 3]) : QString();
}

void styleQuestionMark(QLabel *mark)
{
    QFont big = mark->font();
    big.setPointSize(22);
    big.setBold(true);
    mark->setFont(big);
    mark->setStyleSheet(QStringLiteral("color: #1f4e8c;"));
}

void makeZoomButtons(QWidget *window, QPushButton *&tuDa, QPushButton *&tu00)
{
    tuDa = new QPushButton(PicturePanel::captionNotZoomed(), window);
    tuDa->setObjectName(QStringLiteral("dcButTuDa"));
    tuDa->setToolTip(QStringLiteral("逐级循环 -- 放大图片"));
    tu00 = new QPushButton(QStringLiteral("原图"), window);
    tu00->setObjectName(QStringLiteral("dcButTu00"));
    tu00->setToolTip(QStringLiteral("Esc键 -- 恢复图片默认大小"));
    tuDa->hide();
    tu00->hide();
}

RichTextBox *makeTextBox(QWidget *window, int n)
{
    auto *r = new RichTextBox(window);
    r->setObjectName(QStringLiteral("RichTextBox%1").arg(n));
    // Box 1 is the question, box 7 the worked answer, and boxes 2..6 the clickable options.
    r->setToolTip(n == 1   ? QStringLiteral("问题？")
                  : n == 7 ? QStringLiteral("正确解答")
                           : QStringLiteral("点击选择此条目"));
    r->setDisplayMode(true);
    r->hide();
    return r;
}

ClickLabel *makeOptionLetter(QWidget *window, int i)
{
    auto *l = new ClickLabel(optionLetter(i) + u':', window);
    l->setObjectName(QStringLiteral("Lab") + optionLetter(i));
    QFont letterFont = window->font();
    letterFont.setPointSize(12);
    letterFont.setBold(true);
    l->setFont(letterFont);
    l->resize(twipsToPx(680), twipsToPx(400));
    l->hide();
    return l;
}

void styleMark(QLabel *mark, int i)
{
    mark->setObjectName(QStringLiteral("Lab%1ok").arg(optionLetter(i)));
    QFont markFont = mark->parentWidget()->font();
    markFont.setPointSize(15);
    markFont.setBold(true);
    mark->setFont(markFont);
    mark->setStyleSheet(QStringLiteral("color: #d01010; background: transparent;"));
    mark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mark->resize(twipsToPx(620), twipsToPx(400));
    mark->hide();
}

QLineEdit *makeAnswerBox(QWidget *window)
{
    auto *t = new QLineEdit(window);
    t->setObjectName(QStringLiteral("TextHuiDa"));
    t->setToolTip(QStringLiteral("请输入答案"));
    t->resize(twipsToPx(2900), twipsToPx(450));
    t->hide();
    return t;
}

void makeCodeFields(QWidget *window, QMap<int, QLineEdit *> &fields)
{
    for (int i = 3; i <= 7; ++i) {
        auto *t = new QLineEdit(window);
        t->setObjectName(QStringLiteral("txtFields(%1)").arg(i));
        t->setReadOnly(true);
        t->hide();
        fields.insert(i, t);
    }
}

QString feedbackStyle(const QColor &c)
{
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid #7a7a7a; "
                          "border-radius: 4px; padding: 2px 8px; }"
                          "QPushButton:focus { border: 2px solid #3a6ea5; }")
        .arg(c.name());
}

PictureHost *makePictureHost(QWidget *window, int n, int top, const std::function<void()> &picked)
{
    auto *h = new PictureHost(window);
    h->setObjectName(QStringLiteral("ShockwaveFlash%1").arg(n));
    h->setGeometryTwips(11160, top, 4200, 3150);
    h->hide();
    // The host sits below the other widgets until loadPicture or placeHost raises it.
    h->lower();
    QObject::connect(h, &PictureHost::focusReceived, window, picked);
    // A click counts only while the host has the focus; a click on an unfocused host runs picked
    // through focusReceived instead.
    QObject::connect(h, &PictureHost::clicked, window, [h, picked] {
        if (h->hasFocus())
            picked();
    });
    return h;
}

void loadPicture(QWidget *window, PictureHost *h, const QString &faBiaoHao, const QString &fileName, int which)
{
    // An empty file name fails at once. An existing file must be removed first, and a failed
    // removal skips extraction and reports the failure. Any value of which other than 2 extracts
    // picture 1.
    bool ok = !fileName.isEmpty();
    if (ok && QFile::exists(fileName))
        ok = QFile::remove(fileName);
    if (ok)
        ok = VdqModImage::QuTuPianDaoWenJian(faBiaoHao, fileName, which == 2 ? 2 : 1);
    if (!ok) {
        Services::prompter().inform(window, QStringLiteral("从数据库中提取图片文件时出现错误：") + faBiaoHao);
        return;
    }
    // The host is shown and raised only after a successful extraction.
    h->loadFile(fileName);
    h->show();
    h->raise();
}

void placeHost(PictureHost *h, const QRect &twips, const QString &tip)
{
    h->setGeometryTwips(twips.x(), twips.y(), twips.width(), twips.height());
    h->setToolTip(tip);
    h->raise();
}

void hideEmptyOptions(int nature, const std::array<ClickLabel *, 5> &letters, std::span<RichTextBox *const> boxes)
{
    // Only natures 2..13 drop options, and only C, D and E; option i lives in box i + 2, so boxes
    // must hold at least seven entries.
    if (nature < 2 || nature > 13)
        return;
    for (int i = 2; i <= 4; ++i) {
        if (TextRules::atMostBackspace(boxes[i + 2]->text())) {
            letters[i]->hide();
            boxes[i + 2]->hide();
        }
    }
}

void hideZoomButtons(QPushButton *tuDa, QPushButton *tu00, int &zoomLevel)
{
    tuDa->hide();
    tu00->hide();
    // Zeroing the level and restoring the caption makes the next zoom press start again at
    // nextZoom(0), level 2.
    zoomLevel = 0;
    tuDa->setText(PicturePanel::captionNotZoomed());
}

void showZoomButtons(QPushButton *tuDa, QPushButton *tu00)
{
    for (QPushButton *b : {tuDa, tu00}) {
        b->show();
        b->raise();
    }
}

void makeGrid(QWidget *window, std::array<QPushButton *, 122> &grid, const QString &leaveCaption,
              const std::function<void(int)> &clicked)
{
    constexpr int GridLeft = 60, GridTop = 45, GridStep = 455, GridRowStep = 300;
    QFont gridFont = window->font();
    gridFont.setPointSize(8);
    for (int k = 1; k <= 120; ++k) {
        auto *b = new QPushButton(QString::number(k), window);
        b->setObjectName(QStringLiteral("dcButton1(%1)").arg(k));
        b->setFont(gridFont);
        // Button 31 lands in row 1, column 0, at 60, 345 twips; button 30 lands in row 0, column
        // 29, at 13255, 45; each is 440 by 285 twips.
        const int row = (k - 1) / 30, col = (k - 1) % 30;
        WindowPlacement::placeTw(b, GridLeft + col * GridStep, GridTop + row * GridRowStep, GridStep - 15,
                                 GridRowStep - 15);
        // k is captured by value, so each button reports its own index.
        QObject::connect(b, &QPushButton::clicked, window, [clicked, k] { clicked(k); });
        grid[k] = b;
    }
    auto *leave = new QPushButton(leaveCaption, window);
    leave->setObjectName(QStringLiteral("dcButton1(121)"));
    leave->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(0, 128, 128); color: white; "
                                        "border: 1px solid #204040; padding: 0px; font-weight: bold; }"
                                        "QPushButton:focus { border: 2px solid #202020; }"));
    // The leave button starts 60 twips right of column 29's slot, at 13770, and at 660 twips high
    // spans more than two grid rows.
    WindowPlacement::placeTw(leave, GridLeft + 30 * GridStep + 60, GridTop, 1000, 660);
    QObject::connect(leave, &QPushButton::clicked, window, [clicked] { clicked(121); });
    grid[121] = leave;
}

QString gridButtonStyle(const QColor &c, bool bold)
{
    // Without bold, the %2 slot is filled with an empty text.
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid #6a6a6a; padding: 0px; %2 }"
                          "QPushButton:focus { border: 2px solid #202020; }")
        .arg(c.name(), bold ? QStringLiteral("font-weight: bold;") : QString());
}

void colourGridButton(QPushButton *b, int legend, const QColor &face)
{
    using namespace MockExamRules;
    // Unanswered and no-question buttons keep normal weight; Marked and Wrong faces also get white
    // text.
    const bool bold = legend != Unanswered && legend != NoQuestion;
    b->setStyleSheet(gridButtonStyle(face, bold) + (legend == Marked || legend == Wrong
                                                        ? QStringLiteral("QPushButton { color: white; }")
                                                        : QString()));
}

void focusNext(QPushButton *next, QPushButton *feedback)
{
    // When both buttons are hidden or disabled, the focus stays where it is.
    if (!next->isHidden() && next->isEnabled())
        next->setFocus();
    else if (!feedback->isHidden() && feedback->isEnabled())
        feedback->setFocus();
}

} // namespace QuestionView
