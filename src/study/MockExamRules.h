#pragma once
#include <QColor>
#include <QString>
#include <QVariant>

// The mock exam's grid palette, its scoring and the texts that go with them.
namespace MockExamRules {

// The six colours of the grid and its legend.
enum GridColour { Unanswered = 0, Answered = 1, Marked = 2, Right = 3, Wrong = 4, NoQuestion = 5 };
QColor colour(int index);
QString legendText(int index);

constexpr int GridSize = 120; // grid buttons 1..120; button 121 is the leave button

// The record set's points as stored: an empty (Null) value counts as 0.
double storedPoints(const QVariant &value);
// The same in single precision, as the hand-in adds them up.
float points(const QVariant &value);

// A single-precision number as the system writes it: up to seven significant digits, no trailing zeros.
QString singleText(float value);

// The hand-in: the sums over the set and the result message.
struct Score {
    float score = 0; // points earned
    float total = 0; // points of the set; 100 when they add up to 0 or less
    float percent() const { return score / total * 100.0f; }
};
void addQuestion(Score &s, const QVariant &questionPoints, const QVariant &earned);
void finish(Score &s);
QString resultMessage(const Score &s);
QString resultTitle(); // "考试成绩"

} // namespace MockExamRules
