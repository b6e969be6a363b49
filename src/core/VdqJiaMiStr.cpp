#include "core/VdqJiaMiStr.h"

#include "core/TextRules.h"
#include "core/VbRandom.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace VdqJiaMiStr {

namespace {

const QString kApostropheMarker = QStringLiteral(u"\u0436\u039ED\u222Ey\u0436");
const QString kQuoteMarker = QStringLiteral(u"\u0436\u039ES\u222Ey\u0436");

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Strict reading of what is left of a typed number: sign, digits with at most one point, optional
// exponent "e" with sign and at least one digit. A trailing sign or a bare "e" is not a number.
bool parseNumber(const QString &t, double &out)
{
    std::string text;
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < t.size() ? t.at(k).unicode() : u'\0'; };
    if (at(i) == u'+' || at(i) == u'-') {
        if (at(i) == u'-')
            text += '-';
        ++i;
    }
    bool digits = false;
    for (; isDigit(at(i)); ++i, digits = true)
        text += char(at(i));
    if (at(i) == u'.') {
        text += '.';
        for (++i; isDigit(at(i)); ++i, digits = true)
            text += char(at(i));
    }
    if (!digits)
        return false;
    if (at(i) == u'e') {
        text += 'e';
        ++i;
        if (at(i) == u'+' || at(i) == u'-')
            text += char(at(i++));
        if (!isDigit(at(i)))
            return false;
        for (; isDigit(at(i)); ++i)
            text += char(at(i));
    }
    if (i != t.size())
        return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Out of range covers both overflow (no number) and underflow (zero): either way the text is "0".
    if (ec != std::errc() || ptr != text.data() + text.size())
        return false;
    out = v;
    return true;
}

// The general number format, as %.15G writes it: up to 15 significant digits, no trailing zeros; plain
// digits for 1E-04 <= |v| < 1E+15, exponent form with at least two exponent digits otherwise ("1E+15",
// "1E-05", "-2.5E+20").
QString generalNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0"); // also for -0
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, ptr - buf).toUpper();
}

QString xorWithGenerator(const QString &text, int key)
{
    const qint64 k = std::llabs(qint64(key));
    VbRandom::reseedNegative(-static_cast<float>(k));
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        VbRandom::next();
        // floor(u * 70) with u = s / 2^24, exactly.
        const unsigned m = 30 + ((70u * VbRandom::state()) >> 24);
        out.append(QChar(char16_t(c.unicode() ^ m)));
    }
    return out;
}

} // namespace

QString CleanCodeStr(const QString &s)
{
    if (TextRules::sortsBelowBlank(s))
        return QString();
    QString t = s;
    t.remove(QChar(0x3000)).remove(QChar(0x20)).remove(QChar(0x27));
    if (TextRules::sortsBelowBlank(t))
        return QString();
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (isDigit(u) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u > 256)
            out.append(c);
    }
    return out;
}

QString HalfWidthNumStr(const QString &s)
{
    if (TextRules::sortsBelowBlank(s))
        return QString();
    QString t = s;
    t.remove(QChar(0x3000))
        .remove(QChar(0x20))
        .remove(QChar(0x09))
        .remove(QChar(0xFF0C))
        .remove(QChar(0x2C))
        .remove(QChar(0x27))
        .replace(QChar(0x2015), QChar(u'-'))
        .replace(QChar(0xFF0B), QChar(u'+'))
        .replace(QChar(0x00B7), QChar(u'.'))
        .replace(QChar(0xFF0E), QChar(u'.'));
    for (char16_t d = 0; d < 10; ++d)
        t.replace(QChar(char16_t(0xFF10 + d)), QChar(char16_t(u'0' + d)));
    return t;
}

QString NumPrefixStr(const QString &s)
{
    QString t = TextRules::trim(s.toLower());
    if (TextRules::sortsBelowBlank(t))
        return QStringLiteral("0");
    int digits = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (isDigit(c)) {
            ++digits;
        } else if (c != u'.' && c != u'+' && c != u'-' && c != u'e') {
            if (digits == 0)
                return QString();
            t.truncate(i);
            break;
        }
    }
    double v = 0;
    if (!parseNumber(t, v))
        return QStringLiteral("0");
    const QString r = TextRules::trim(generalNumber(v));
    return r.isEmpty() ? QStringLiteral("0") : r;
}

QString JiaMiStr(const QString &text, int key)
{
    QString r = xorWithGenerator(text, key);
    r.replace(QChar(0x27), kApostropheMarker);
    r.replace(QChar(0x22), kQuoteMarker);
    return r;
}

QString JieMiStr(const QString &text, int key)
{
    QString t = text;
    t.replace(kApostropheMarker, QStringLiteral("'"));
    t.replace(kQuoteMarker, QStringLiteral("\""));
    return xorWithGenerator(t, key);
}

} // namespace VdqJiaMiStr
