#pragma once
#include "core/VdqGeShi.h"
#include "widgets/parts/ClickLabel.h"
#include "widgets/richtext/RichTextBox.h"
#include "widgets/parts/Twips.h"

#include <QLabel>
#include <QMap>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <initializer_list>
#include <span>

class PictureHost;
class QColor;
class QLineEdit;
class QPushButton;

// The parts that the question windows (study and mock exam) build and lay out alike: the question and option
// boxes, the option letters with their marks, the answer box, the five code boxes and the picture hosts.
// The boxes are indexed as the windows index them: 1 the question, 2..6 the options A..E, 7 the worked answer.
namespace QuestionView {

QString optionLetter(int i); // 0..4 -> "A".."E"
QString rightMark();         // "√"
QString wrongMark();         // "Χ" (U+03A7)

// The whole-number value of a 性质 code (0 for a text without a number); values beyond the codes act as -1 or 16 do.
int natureOf(const QString &code);

// The question's identifiers are shown to the privileged users and to users of reputation 8 or more.
bool showsIdentifiers();

// The name of code `code` in classification list 1..5 (位置, 阶段, 类别, 性质, 难度).
QString className(int list, const QString &code);

ClickLabel *makeLabel(QWidget *window, const QString &name, const QString &caption); // plain text
QString codeCaption(int index);       // lblLabels(3..7): "位置:" .. "难度:"; empty for the others
void styleQuestionMark(QLabel *mark); // LabWenHao: large, bold, blue
// The zoom buttons dcButTuDa ("大图") and dcButTu00 ("原图"), hidden until a picture is enlarged.
void makeZoomButtons(QWidget *window, QPushButton *&tuDa, QPushButton *&tu00);
RichTextBox *makeTextBox(QWidget *window, int n);                     // RichTextBox<n>, hidden
ClickLabel *makeOptionLetter(QWidget *window, int i);                 // LabA.., bold, hidden
void styleMark(QLabel *mark, int i);                                  // Lab<letter>ok: lies on its letter, hidden
QLineEdit *makeAnswerBox(QWidget *window);                            // TextHuiDa, hidden
void makeCodeFields(QWidget *window, QMap<int, QLineEdit *> &fields); // txtFields(3..7), read-only, hidden
QString feedbackStyle(const QColor &c);                               // of the feedback button (Com提示)

// A picture host ShockwaveFlash<n> at its default place; `picked` runs when it gets the focus or is clicked
// while it has it (such a click brings no focus event).
PictureHost *makePictureHost(QWidget *window, int n, int top, const std::function<void()> &picked);
// Extracts picture 1 or 2 of the question to the file and shows it in the host; a failure is said in a message.
void loadPicture(QWidget *window, PictureHost *h, const QString &faBiaoHao, const QString &fileName, int which);
void placeHost(PictureHost *h, const QRect &twips, const QString &tip); // placed on top, with its tool tip

// An empty option C, D or E of a choice question is left out.
void hideEmptyOptions(int nature, const std::array<ClickLabel *, 5> &letters, std::span<RichTextBox *const> boxes);

// The zoom buttons are hidden and the zoom level is back to none.
void hideZoomButtons(QPushButton *tuDa, QPushButton *tu00, int &zoomLevel);
// The zoom buttons are shown on top (over an enlarged picture).
void showZoomButtons(QPushButton *tuDa, QPushButton *tu00);

// The exam windows' grid: buttons dcButton1(1) .. dcButton1(120) in four rows of thirty and the leave button
// dcButton1(121) beside them, with the caption given; a click passes the index on.
void makeGrid(QWidget *window, std::array<QPushButton *, 122> &grid, const QString &leaveCaption,
              const std::function<void(int)> &clicked);
// A grid or legend button's face; bold for a button that shows a state.
QString gridButtonStyle(const QColor &c, bool bold = false);
// Grid button in legend colour `legend` (MockExamRules::GridColour) with the face colour of the window's palette.
void colourGridButton(QPushButton *b, int legend, const QColor &face);

// Focus goes to the next button, or to the feedback button where the next button is not offered.
void focusNext(QPushButton *next, QPushButton *feedback);

// Which of the five marks are shown.
template <class Mark> std::array<bool, 5> marksShown(const std::array<Mark *, 5> &marks)
{
    std::array<bool, 5> shown{};
    for (int i = 0; i < 5; ++i)
        shown[i] = !marks[i]->isHidden();
    return shown;
}

// How many of the five marks are shown.
template <class Mark> int marksCount(const std::array<Mark *, 5> &marks)
{
    int n = 0;
    for (const Mark *m : marks)
        n += m->isHidden() ? 0 : 1;
    return n;
}

// Before a question is shown: its boxes, letters and marks are hidden, then the other controls given.
template <class Mark>
void hideQuestion(std::span<RichTextBox *const> boxes, const std::array<ClickLabel *, 5> &letters,
                  const std::array<Mark *, 5> &marks, std::initializer_list<QWidget *> others)
{
    for (std::size_t n = 1; n < boxes.size(); ++n)
        boxes[n]->hide();
    for (int i = 0; i < 5; ++i) {
        letters[i]->hide();
        marks[i]->hide();
    }
    for (QWidget *w : others)
        w->hide();
}

// The letters and marks at the layout's places, moved down by `down` twips; a letter shows where its option
// does, a mark is hidden and set back to the right mark.
template <class Mark>
void placeOptions(const GeShiLayout &geo, const std::array<ClickLabel *, 5> &letters,
                  const std::array<Mark *, 5> &marks, int down)
{
    for (int i = 0; i < 5; ++i) {
        letters[i]->move(twipsToPx(geo.geoLabLeft[i + 1]), twipsToPx(geo.geoLabTop[i + 1] + down));
        marks[i]->move(twipsToPx(geo.geoLabLeft[i + 1]), twipsToPx(geo.geoLabTop[i + 1] + down));
        letters[i]->setVisible(geo.geoRtb[i + 2].Visible);
        marks[i]->setText(rightMark());
        marks[i]->hide();
        marks[i]->raise();
    }
}
} // namespace QuestionView
