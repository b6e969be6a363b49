#pragma once
#include <QColor>
#include <QString>
#include <array>

// The answer string and the judging rule of the whole system: the study window, the mock exam and the exam
// room build and judge answers with these functions.
namespace Judge {

// Natures 14 (fill-in) and 15 (worked answer) are answered by typing, every other nature by marking options.
bool isTypedNature(int nature);

// The marked option letters in A to E order, without separators; empty when nothing is marked.
QString markedLetters(const std::array<bool, 5> &marks);

// The typed answer as it is judged: blanks, tabs, commas and apostrophes removed, full-width digits, signs and
// points made half-width.
QString typedAnswer(const QString &typed);

// The answer string of a question of the given nature.
QString answerString(int nature, const std::array<bool, 5> &marks, const QString &typed);

// Correct when the answer equals the stored answer exactly, code unit by code unit, case included; the study
// window compares with the stored answer trimmed of surrounding blanks (U+0020 only).
bool isCorrect(const QString &answer, const QString &storedAnswer, bool trimStored);

// What the study window shows on an option after a wrong answer.
enum class MarkShown { None, Right, Wrong }; // hidden, "√", "Χ"

struct Verdict {
    QString answer; // the answer string
    bool correct = false;
    std::array<MarkShown, 5> marks{}; // the marks as they stand after judging
    QString feedback;                 // the feedback button's text
    QColor colour;                    // the feedback button's colour
};

// The study window's judging of one answer.
Verdict judgeStudy(int nature, const std::array<bool, 5> &marks, const QString &typed, const QString &storedAnswer);

// Texts and colours of the feedback after judging.
QString correctFeedback();
QString wrongFeedback(const QString &storedAnswer); // shows the stored answer as it stands
QColor correctColour();
QColor wrongColour();

// How many marks submit a question of this nature by themselves (0: only the submit button does).
int autoSubmitCount(int nature);
bool autoSubmits(int nature, int markedCount);

} // namespace Judge
