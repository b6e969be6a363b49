#include "core/TextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace TextRules {

int compare(const QString &a, const QString &b)
{
    // Plain UTF-16 code-unit order: a surrogate (U+D800..) sorts below U+FFFF, unlike code-point order.
    const qsizetype n = std::min(a.size(), b.size());
    const ushort *pa = a.utf16();
    const ushort *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool sortsBelowBlank(const QString &s)
{
    return compare(s, QStringLiteral(" ")) < 0;
}
bool greaterThanEmpty(const QString &s)
{
    return !s.isEmpty();
}
bool greaterThanBlank(const QString &s)
{
    return compare(s, QStringLiteral(" ")) > 0;
}
bool atMostBlank(const QString &s)
{
    return compare(s, QStringLiteral(" ")) <= 0;
}
bool atLeastTwoBlanks(const QString &s)
{
    return compare(s, QStringLiteral("  ")) >= 0;
}
bool greaterThanTwoBlanks(const QString &s)
{
    return compare(s, QStringLiteral("  ")) > 0;
}
bool lessThanZeroChar(const QString &s)
{
    return compare(s, QStringLiteral("0")) < 0;
}
bool atMostBackspace(const QString &s)
{
    return compare(s, QString(QChar(0x08))) <= 0;
}

QString ltrim(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).unicode() == 0x20)
        ++i;
    return s.mid(i);
}

QString rtrim(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).unicode() == 0x20)
        --n;
    return s.left(n);
}

QString trim(const QString &s)
{
    return rtrim(ltrim(s));
}

qint64 roundHalfEven(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

namespace {

bool isStripped(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The characters of s from position i on that Val looks at, with blanks, tabs and line feeds dropped.
class ValCursor {
public:
    ValCursor(const QString &s, qsizetype i) : m_s(s), m_i(i) { skip(); }
    char16_t peek() const { return m_i < m_s.size() ? m_s.at(m_i).unicode() : u'\0'; }
    void advance()
    {
        ++m_i;
        skip();
    }

private:
    void skip()
    {
        while (m_i < m_s.size() && isStripped(m_s.at(m_i).unicode()))
            ++m_i;
    }
    const QString &m_s;
    qsizetype m_i;
};

int digitValue(char16_t c, int radix)
{
    int d = -1;
    if (c >= u'0' && c <= u'9')
        d = c - u'0';
    else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
    return d < radix ? d : -1;
}

// &H and &O numbers: a value that fits in 16 bits is a 16-bit integer (so &HFFFF is -1), otherwise a
// 32-bit one; a value beyond 32 bits is not a number.
double radixValue(ValCursor &c, int radix)
{
    std::uint64_t v = 0;
    bool any = false;
    for (int d; (d = digitValue(c.peek(), radix)) >= 0; c.advance()) {
        v = v * radix + d;
        any = true;
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    if (!any)
        return 0;
    if (v <= 0xFFFF)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

} // namespace

double val(const QString &s)
{
    ValCursor c(s, 0);
    if (c.peek() == u'&') {
        c.advance();
        const char16_t p = c.peek();
        if (p == u'h' || p == u'H') {
            c.advance();
            return radixValue(c, 16);
        }
        if (p == u'o' || p == u'O') {
            c.advance();
            return radixValue(c, 8);
        }
        return radixValue(c, 8); // "&17" is octal as well
    }

    std::string text;
    if (c.peek() == u'+' || c.peek() == u'-') {
        if (c.peek() == u'-')
            text += '-';
        c.advance();
    }
    bool digits = false;
    for (; c.peek() >= u'0' && c.peek() <= u'9'; c.advance()) {
        text += char(c.peek());
        digits = true;
    }
    if (c.peek() == u'.') {
        text += '.';
        c.advance();
        for (; c.peek() >= u'0' && c.peek() <= u'9'; c.advance()) {
            text += char(c.peek());
            digits = true;
        }
    }
    if (!digits)
        return 0;
    const char16_t e = c.peek();
    if (e == u'e' || e == u'E' || e == u'd' || e == u'D') {
        // An exponent without digits is ignored, as in "1E" or "1E+".
        std::string exp = "e";
        c.advance();
        if (c.peek() == u'+' || c.peek() == u'-') {
            exp += char(c.peek());
            c.advance();
        }
        bool expDigits = false;
        for (; c.peek() >= u'0' && c.peek() <= u'9'; c.advance()) {
            exp += char(c.peek());
            expDigits = true;
        }
        if (expDigits)
            text += exp;
    }
    // from_chars ignores the process locale (the application runs under the user's, where strtod might
    // expect a decimal comma).
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc())
        return 0; // too large or too small for a double: not a usable number
    return v;
}

} // namespace TextRules
