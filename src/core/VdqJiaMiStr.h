#pragma once
#include <QString>

// Text normalisers and the reversible scrambling of short strings.
namespace VdqJiaMiStr {
QString CleanCodeStr(const QString &s);
QString HalfWidthNumStr(const QString &s);
QString NumPrefixStr(const QString &s);
QString JiaMiStr(const QString &text, int key);
QString JieMiStr(const QString &text, int key);
}  // namespace VdqJiaMiStr
