#pragma once
#include <QDate>
#include <QString>

// The emptiness tests, trimming, rounding and number reading that the whole system shares.
// Every comparison is by UTF-16 code unit, never by locale.
namespace TextRules {

// Code-unit comparison of two texts (<0, 0, >0).
int compare(const QString &a, const QString &b);

// The blank tests the system uses; they are not interchangeable.
bool sortsBelowBlank(const QString &s);      // s < " " : empty, or starts with a control character
bool greaterThanEmpty(const QString &s);     // s > ""  : not empty
bool greaterThanBlank(const QString &s);     // s > " "
bool atMostBlank(const QString &s);          // s <= " "
bool atLeastTwoBlanks(const QString &s);     // s >= "  "
bool greaterThanTwoBlanks(const QString &s); // s > "  "
bool lessThanZeroChar(const QString &s);     // s < "0"
bool atMostBackspace(const QString &s);      // s <= "\x08"

// Trims U+0020 only (QString::trimmed would also strip tabs, line breaks and U+3000).
QString trim(const QString &s);
QString ltrim(const QString &s);
QString rtrim(const QString &s);

// Half to even, as the system rounds every number to a whole number.
qint64 roundHalfEven(double v);

// The numeric prefix of a text, as BASIC's Val reads it: leading blanks, tabs and line feeds skipped,
// blanks inside the number ignored, optional sign, digits, one point, exponent E/D; &H and &O prefixes.
// Anything that is not a number gives 0.
double val(const QString &s);

// The unset date of the system.
inline QDate unsetDate() { return QDate(2010, 1, 1); }

}  // namespace TextRules
