#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the question editor that need no window: the answers a nature allows, the stored forms of a
// question's values, and the steps of the superscript and subscript buttons.
namespace QuestionRules {

// The nature number of a 性质 text: the number at its start, rounded half to even, 0 when there is none;
// kept within the 16-bit range.
int natureOf(const QString &text);

// The answers offered for a nature (in list order); empty for 14, 15 and codes outside 0..15.
QStringList answerItems(int nature);
// The answer box after the repair of its nature: the same text when it is allowed, else the nature's
// replacement ("E", "A" or "AB"). Natures 14, 15 and codes outside 0..15 keep any text.
QString repairAnswer(int nature, const QString &answer);
// The answer as it is stored: "E" for a knowledge item, the number normaliser for 14 and 15, else trimmed and
// in upper case.
QString storedAnswer(int nature, const QString &answer);

// The stem's plain text as 问TXT: blanks removed at both ends, cut to 250 characters.
QString stemText(const QString &plain);

// A typed whole number as the editor stores it (排序, 答题秒数): the number normalisers, rounded half to even,
// clamped to lo..hi. Without a number (the normaliser gives no text) the error is "类型不匹配"; a value beyond
// a 32-bit integer is "溢出".
struct WholeNumber {
    bool ok = false;
    int value = 0;
    QString error;
};
WholeNumber typedWholeNumber(const QString &text, int lo, int hi);

// 排序 of a question added after the one shown at a position: ten times the number at the start of the
// position text; nullopt when that does not fit a 32-bit integer.
std::optional<int> sortAfterPosition(const QString &positionText);

// The default score of a nature as a decimal text; "0" outside 0..15.
QString defaultScoreText(int nature);

// The superscript and subscript buttons: the new size and offset from the selection's size and offset
// (nullopt = the selection has no single value).
struct SizeOffset {
    int size = 0;
    int offset = 0;
    bool operator==(const SizeOffset &) const = default;
};
SizeOffset superscriptStep(std::optional<double> size, std::optional<int> offset);
SizeOffset subscriptStep(std::optional<double> size, std::optional<int> offset);

} // namespace QuestionRules
