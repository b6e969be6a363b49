#pragma once
#include "ClassList.h"

#include <QString>

// The five classification lists in memory and their look-ups.
namespace VdqLieBiao5ID {
inline ClassList WeiZhi, JieDuan, LeiBie, XingZhi, NanDu;

// Index of the entry whose ID equals the code exactly, or whose trimmed name equals the trimmed name; -1 if none.
int findId(const ClassList &list, const QString &code);
int findName(const ClassList &list, const QString &name);

int FindPositionId(const QString &code);
int FindPositionName(const QString &name);
int FindStageId(const QString &code);
int FindStageName(const QString &name);
int FindCategoryId(const QString &code);
int FindCategoryName(const QString &name);
int FindNatureId(const QString &code);
int FindNatureName(const QString &name);
int FindDifficultyId(const QString &code);
int FindDifficultyName(const QString &name);

// The name shown for a stored code: the entry's name, or empty text when the code is not in the list.
QString nameOf(const ClassList &list, const QString &code);
}  // namespace VdqLieBiao5ID
