/*
 * Turns a question's marks or typed text into one answer string and judges it against the stored
 * answer. For the study window, it packs the outcome into a Verdict. judgeStudy runs answerString,
 * then isCorrect with the stored answer trimmed, then sets the marks, the feedback text and the
 * colour. autoSubmitCount and autoSubmits separately decide, from the nature and the number of
 * marks, whether marking alone submits a question.
 */
#include "Judge.h"
#include "core/TextRules.h"
#include "core/VdqJiaMiStr.h"

namespace Judge {

bool isTypedNature(int nature)
{
    return nature == 14 || nature == 15;
}

QString markedLetters(const std::array<bool, 5> &marks)
{
    QString s;
    // Letters are appended in index order, so marks {true, false, true, false, false} give "AC".
    for (int i = 0; i < 5; ++i)
        if (marks[i])
            s += QChar(u'A' + i);
    return s;
}

QString typedAnswer(const QString &typed)
{
    return VdqJiaMiStr::HalfWidthNumStr(typed);
}

QString answerString(int nature, const std::array<bool, 5> &marks, const QString &typed)
{
    return isTypedNature(nature) ? typedAnswer(typed) : markedLetters(marks);
}

bool isCorrect(const QString &answer, const QString &storedAnswer, bool trimStored)
{
    const QString right = trimStored ? TextRules::trim(storedAnswer) : storedAnswer;
    return TextRules::compare(answer, right) == 0;
}

Verdict judgeStudy(int nature, const std::array<bool, 5> &marks, const QString &typed, const QString &storedAnswer)
{
    Verdict v;
    v.answer = answerString(nature, marks, typed);
    v.correct = isCorrect(v.answer, storedAnswer, true);
    for (int i = 0; i < 5; ++i)
        v.marks[i] = marks[i] ? MarkShown::Right : MarkShown::None;
    if (v.correct) {
        v.feedback = correctFeedback();
        v.colour = correctColour();
        return v;
    }
    // Only the marking natures below 14 get the full key shown. With stored "BD" and A and B
    // marked, A becomes Wrong, B and D Right, and C and E stay None.
    if (nature < 14) {
        // The stored answer as it stands names the right options; a marked option outside it is wrong.
        for (int i = 0; i < 5; ++i) {
            if (storedAnswer.contains(QChar(u'A' + i)))
                v.marks[i] = MarkShown::Right;
            else if (marks[i])
                v.marks[i] = MarkShown::Wrong;
        }
    }
    v.feedback = wrongFeedback(storedAnswer);
    v.colour = wrongColour();
    return v;
}

QString correctFeedback()
{
    return QStringLiteral("OK - 你真棒！　\r\n=>　下一题");
}

QString wrongFeedback(const QString &storedAnswer)
{
    return QStringLiteral("应为 < ") + storedAnswer + QStringLiteral(" >\r\n=>　下一题");
}

QColor correctColour()
{
    return QColor(192, 255, 192);
}
QColor wrongColour()
{
    return QColor(255, 192, 192);
}

int autoSubmitCount(int nature)
{
    if (nature >= 0 && nature <= 7)
        return 1;
    if (nature == 8)
        return 5;
    if (nature >= 9 && nature <= 13)
        return 4;
    return 0;
}

bool autoSubmits(int nature, int markedCount)
{
    const int n = autoSubmitCount(nature);
    if (n == 0)
        return false;
    // Nature 8 needs all five marks, natures 9..13 need four or more, and natures 0..7 need
    // exactly one; for example, nature 10 with three marks gives false.
    return n == 1 ? markedCount == 1 : markedCount >= n;
}

} // namespace Judge
