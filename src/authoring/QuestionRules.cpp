/*
 * Maps a nature number, read from the start of a 性质 text, to the answers that nature allows, and
 * turns typed answers, numbers and positions into the forms the editor stores. answerItems feeds
 * repairAnswer for natures 8..13, and both use singles and letterSets. Rounding is half to even
 * throughout. The superscript and subscript steps share reducedSize and then cap the offset. No
 * function keeps state.
 */
#include "QuestionRules.h"
#include "core/TextRules.h"
#include "core/VdqGeShi.h"
#include "core/VdqJiaMiStr.h"

#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace QuestionRules {

namespace {

// Every set of distinct letters of the given ones, alphabetical within a set, by size and then in
// alphabetical order: A, B, ..., AB, AC, ..., the whole set.
QStringList letterSets(const QString &letters)
{
    // For "ABC" the result is A, B, C, AB, AC, BC, ABC: 2^n-1 sets, so "ABCDE" gives 31 and "ABCD"
    // gives 15.
    QStringList sets;
    const int n = int(letters.size());
    for (int size = 1; size <= n; ++size) {
        // Masks in the order of the combinations of this size: walk the index vectors lexicographically.
        QVector<int> idx(size);
        for (int i = 0; i < size; ++i)
            idx[i] = i;
        while (true) {
            QString s;
            for (int i : idx)
                s += letters[i];
            sets << s;
            // Finds the rightmost index that can still move; index k can reach at most n-size+k
            // (for n=3, size=2: [0,1] → [0,2] → [1,2], then k drops below 0 and this size ends).
            int k = size - 1;
            while (k >= 0 && idx[k] == n - size + k)
                --k;
            if (k < 0)
                break;
            ++idx[k];
            // Indices after the moved one restart as consecutive values, which keeps each set
            // alphabetical.
            for (int j = k + 1; j < size; ++j)
                idx[j] = idx[j - 1] + 1;
        }
    }
    return sets;
}

QString singles(int nature)
{
    // Nature 2 offers five single letters; natures 3..7 offer four.
    return nature == 2 ? QStringLiteral("ABCDE") : QStringLiteral("ABCD");
}

} // namespace

int natureOf(const QString &text)
{
    const double v = TextRules::val(text);
    // A non-finite value reads as nature 0.
    if (!std::isfinite(v))
        return 0;
    // Clamped to the 16-bit range before rounding: 40000 gives 32767, 2.5 gives 2 and 3.5 gives 4.
    const qint64 n = TextRules::roundHalfEven(std::clamp(v, -32768.0, 32767.0));
    return int(n);
}

QStringList answerItems(int nature)
{
    if (nature == 0)
        return {QStringLiteral("E")};
    if (nature == 1)
        return {QStringLiteral("A"), QStringLiteral("B")};
    if (nature >= 2 && nature <= 7) {
        QStringList items;
        for (QChar c : singles(nature))
            items << QString(c);
        return items;
    }
    if (nature == 8)
        return letterSets(QStringLiteral("ABCDE"));
    if (nature >= 9 && nature <= 13)
        return letterSets(QStringLiteral("ABCD"));
    return {};
}

QString repairAnswer(int nature, const QString &answer)
{
    if (nature == 0)
        return QStringLiteral("E");
    // Nature 1 compares the untrimmed text, so " A" is replaced by "A".
    if (nature == 1)
        return answer == QStringLiteral("A") || answer == QStringLiteral("B") ? answer : QStringLiteral("A");
    // The check uses the trimmed text but returns the untrimmed answer when it is allowed;
    // storedAnswer trims it. The comparison is case-sensitive, so "a" becomes "A".
    const QString t = TextRules::trim(answer);
    if (nature >= 2 && nature <= 7)
        return t.size() == 1 && singles(nature).contains(t[0]) ? answer : QStringLiteral("A");
    // A set must match the list exactly: "BA" is not listed and becomes "AB"; only nature 8
    // accepts sets containing E.
    if (nature >= 8 && nature <= 13)
        return answerItems(nature).contains(t) ? answer : QStringLiteral("AB");
    return answer;
}

QString storedAnswer(int nature, const QString &answer)
{
    // A knowledge item has one answer; a copied row's emptied box must not store anything else.
    if (nature == 0)
        return QStringLiteral("E");
    // Natures 14 and 15 go through HalfWidthNumStr and are not upper-cased.
    if (nature == 14 || nature == 15)
        return VdqJiaMiStr::HalfWidthNumStr(answer);
    return TextRules::trim(answer).toUpper();
}

QString stemText(const QString &plain)
{
    // left counts UTF-16 units, not characters.
    return TextRules::trim(plain).left(250);
}

WholeNumber typedWholeNumber(const QString &text, int lo, int hi)
{
    WholeNumber r;
    const QString number = VdqJiaMiStr::NumPrefixStr(VdqJiaMiStr::HalfWidthNumStr(text));
    if (number.isEmpty()) {
        r.error = QStringLiteral("类型不匹配");
        return r;
    }
    bool ok = false;
    const double d = number.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        r.error = QStringLiteral("类型不匹配");
        return r;
    }
    // The ±.5 bounds accept exactly the values that round into int: 2147483647.5 would round to
    // 2147483648 and is rejected, while -2147483648.5 rounds to -2147483648 and passes.
    if (d >= 2147483647.5 || d < -2147483648.5) {
        r.error = QStringLiteral("溢出");
        return r;
    }
    const qint64 n = TextRules::roundHalfEven(d);
    r.ok = true;
    // Clamping comes after the overflow test, so 500 with hi = 300 gives 300 and no error.
    r.value = int(std::clamp<qint64>(n, lo, hi));
    return r;
}

std::optional<int> sortAfterPosition(const QString &positionText)
{
    // "3" gives 30; "1.25" gives 12.5, which rounds half to even to 12.
    const double d = TextRules::val(positionText) * 10.0;
    if (!std::isfinite(d) || d >= 2147483647.5 || d < -2147483648.5)
        return std::nullopt;
    return int(TextRules::roundHalfEven(d));
}

QString defaultScoreText(int nature)
{
    if (nature < 0 || nature > 15)
        return QStringLiteral("0");
    // The 0..15 guard keeps the index inside TiXingFen; QString::number's default format writes
    // 2.0 as "2".
    return QString::number(double(VdqGeShi::TiXingFen[nature]));
}

namespace {
int reducedSize(std::optional<double> size)
{
    // A size of 24 gives 15; 12 gives 7.5 → 8, which is raised to 10; no single size gives 0 → 10.
    int s = size ? int(TextRules::roundHalfEven(*size / 1.6)) : 0;
    return s < 10 ? 10 : s;
}
} // namespace

SizeOffset superscriptStep(std::optional<double> size, std::optional<int> offset)
{
    SizeOffset r;
    r.size = reducedSize(size);
    const int old = offset.value_or(0);
    // From size 24 and no offset: size 15, offset 120. Pressed again: size 10, offset 50 + 120 =
    // 170. Later presses stop at 260.
    r.offset = old > 0 ? r.size * 5 + old : r.size * 8;
    if (r.offset > 260)
        r.offset = 260;
    return r;
}

SizeOffset subscriptStep(std::optional<double> size, std::optional<int> offset)
{
    SizeOffset r;
    r.size = reducedSize(size);
    const int old = offset.value_or(0);
    // From size 24: offset -45, then -75, then capped at -90.
    r.offset = old < 0 ? old - 30 : r.size * -3;
    if (r.offset < -90)
        r.offset = -90;
    return r;
}

} // namespace QuestionRules
