/*
 * Maps legend indices to grid colours and texts, reads stored point values as numbers, and sums a
 * Score over a set for the hand-in message. addQuestion runs once per question, then finish runs,
 * before resultMessage divides by the total.
 */
#include "MockExamRules.h"

#include <cmath>

namespace MockExamRules {

QColor colour(int index)
{
    static const QColor palette[6] = {QColor(72, 155, 255), QColor(255, 128, 255), QColor(0, 0, 255),
                                      QColor(0, 255, 0),    QColor(255, 0, 0),     QColor(128, 128, 128)};
    // An index outside 0..5 gets the first colour; legendText gives an empty text for such an
    // index.
    return index >= 0 && index < 6 ? palette[index] : palette[0];
}

QString legendText(int index)
{
    static const char *texts[6] = {"未答题", "已答题", "标记题", "正确题", "错误题", "无题"};
    return index >= 0 && index < 6 ? QString::fromUtf8(texts[index]) : QString();
}

double storedPoints(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A text that is not a number, or an infinite or NaN value, counts as 0.
    return ok && std::isfinite(d) ? d : 0;
}

float points(const QVariant &value)
{
    return float(storedPoints(value));
}

QString singleText(float value)
{
    QString s = QString::number(double(value), 'g', 7);
    if (s.contains(u'e'))
        s = s.toUpper();
    return s;
}

void addQuestion(Score &s, const QVariant &questionPoints, const QVariant &earned)
{
    s.total += points(questionPoints);
    s.score += points(earned);
}

void finish(Score &s)
{
    if (s.total <= 0)
        s.total = 100;
}

QString resultMessage(const Score &s)
{
    // A score of 45 out of a total of 60 gives "75.00".
    const QString percent = QString::number(double(s.percent()), 'f', 2);
    return QStringLiteral("考试得分：【") + singleText(s.score) + QStringLiteral("分】，总分：【") +
           singleText(s.total) + QStringLiteral("分】。\r\n\r\n----> 折算为百分制的【") + percent +
           QStringLiteral("分】。");
}

QString resultTitle()
{
    return QStringLiteral("考试成绩");
}

} // namespace MockExamRules
