/*
 * Looks up entries of the five in-memory classification lists and makes new question and paper IDs
 * from the injectable clock. findId and findName scan one list from the front and return the first
 * matching index, or -1; the Find… wrappers only choose which global list to scan. IDs come from a
 * single clock reading, so a question ID and its parts always describe the same instant.
 */
#include "VdqLieBiao5ID.h"
#include "TextRules.h"
#include "widgets/parts/Services.h"

namespace VdqLieBiao5ID {

int findId(const ClassList &list, const QString &code)
{
    // Linear scan; with duplicate IDs the lowest index wins.
    for (int i = 0; i < list.count(); ++i)
        if (TextRules::compare(list.ID[i], code) == 0)
            return i;
    return -1;
}

int findName(const ClassList &list, const QString &name)
{
    // Both sides are trimmed, so a name typed with surrounding spaces still finds its entry.
    const QString wanted = TextRules::trim(name);
    for (int i = 0; i < list.count(); ++i)
        if (TextRules::compare(TextRules::trim(list.Name[i]), wanted) == 0)
            return i;
    return -1;
}

int FindPositionId(const QString &code) { return findId(WeiZhi, code); }
int FindPositionName(const QString &name) { return findName(WeiZhi, name); }
int FindStageId(const QString &code) { return findId(JieDuan, code); }
int FindStageName(const QString &name) { return findName(JieDuan, name); }
int FindCategoryId(const QString &code) { return findId(LeiBie, code); }
int FindCategoryName(const QString &name) { return findName(LeiBie, name); }
int FindNatureId(const QString &code) { return findId(XingZhi, code); }
int FindNatureName(const QString &name) { return findName(XingZhi, name); }
int FindDifficultyId(const QString &code) { return findId(NanDu, code); }
int FindDifficultyName(const QString &name) { return findName(NanDu, name); }

QString questionIdAt(const QString &prefix, const QDateTime &when)
{
    // 24 letters for hours 0 to 23; hour 14, for example, takes index 14, which is 'P' because O
    // is skipped.
    static const char HourLetters[] = "ABCDEFGHIJKLMNPQRSTUVWXY";  // no O
    const QString digits = when.toString(QStringLiteral("yyyyMMddHHmmss"));
    const int hour = when.time().hour();
    // Characters 10 to 12 of the digits are the minutes and the tens digit of the seconds: at
    // 14:37:52 the ID ends in "P375".
    return prefix + digits.left(8) + QLatin1Char(HourLetters[hour]) + digits.mid(10, 3);
}

QString NewQuestionId(const QString &prefix) { return questionIdAt(prefix, Services::clock().now()); }

QString NewPaperId(const QString &prefix)
{
    return prefix + Services::clock().now().toString(QStringLiteral("yyyyMMddHHmm"));
}

QString nameOf(const ClassList &list, const QString &code)
{
    const int i = findId(list, code);
    // An unknown code gives an empty name rather than an index error.
    return i < 0 ? QString() : list.Name[i];
}

}  // namespace VdqLieBiao5ID
