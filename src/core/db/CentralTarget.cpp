/*
 * Turns a "Key=Value;" connection string into a CentralTarget and writes one back. splitPairs cuts
 * the text into lower-cased keys with their unquoted values. parse maps the known keys onto the
 * target's fields, splits the server value into host, instance and port, and checks the host with
 * isValidHost. toConnectionString writes the fields back, passing each value through braced so
 * that parse reads it the same way. The first problem found stops parsing and is left in the
 * target's error, with only the fields read up to then filled in.
 */
#include "CentralTarget.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

namespace {
// Splits "Key=Value;..." into pairs; keys are lower-cased with blanks removed ("User ID" -> "userid").
QList<QPair<QString, QString>> splitPairs(const QString &s, QString *error)
{
    QList<QPair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Each pass reads one part starting at i and leaves i just past its ";" (or past the end), so
    // an empty string or a trailing ";" adds no pair and no error.
    while (i < n) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        // A ";" before the next "=", or no "=" left at all, means this part holds no setting; in
        // "; ;Uid=a" the blank parts are skipped, while "abc;Uid=a" is refused.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=": blanks are harmless, anything else is not a setting.
            const QString part = s.mid(i, semi < 0 ? n - i : semi - i).trimmed();
            if (!part.isEmpty()) {
                *error = QStringLiteral("无法识别的连接串内容：%1").arg(part);
                return {};
            }
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        // Only spaces are removed from the key, so a key holding a tab stays unknown and parse
        // ignores it.
        QString key = s.mid(i, eq - i).toLower();
        key.remove(QLatin1Char(' '));
        qsizetype j = eq + 1;
        while (j < n && s.at(j) == QLatin1Char(' '))
            ++j;
        QString value;
        const QChar open = j < n ? s.at(j) : QChar();
        // The quoted form reads up to the matching close, taking a doubled close as one character:
        // "Pwd={a}}b}" gives the value "a}b".
        if (open == QLatin1Char('{') || open == QLatin1Char('"') || open == QLatin1Char('\'')) {
            // {a;b} with "}}" for a brace inside; "a;b" or 'a;b' with the quote doubled inside.
            const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
            ++j;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == close) {
                    if (j + 1 < n && s.at(j + 1) == close) {
                        value += close;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += s.at(j++);
            }
            if (!closed) {
                *error = QStringLiteral("连接串中的引号或大括号没有闭合。");
                return {};
            }
            while (j < n && s.at(j) == QLatin1Char(' '))
                ++j;
            // After the close only blanks may come before ";" or the end, so "Pwd='a'b" is refused
            // rather than cut.
            if (j < n && s.at(j) != QLatin1Char(';')) {
                *error = QStringLiteral("连接串中引号或大括号后有多余的内容。");
                return {};
            }
        } else {
            // An unquoted value runs to the next ";" and is trimmed; j stops on that ";" (or at
            // the end) so that i = j + 1 steps past it.
            const qsizetype end = s.indexOf(QLatin1Char(';'), j);
            value = s.mid(j, end < 0 ? n - j : end - j).trimmed();
            j = end < 0 ? n : end;
        }
        // A repeated key is kept each time; parse reads the pairs in order, so the last value
        // wins.
        pairs.append({key, value});
        i = j + 1;
    }
    return pairs;
}

// Returns v unchanged when parse would read it back unchanged: it does not start with a blank or
// quote, does not end with a blank, and holds no ";", "{", "}" or "=". Otherwise "a;b" becomes
// "{a;b}" and "x}y" becomes "{x}}y}". An empty value stays empty and parses back as empty.
QString braced(const QString &v)
{
    // A value that starts with a quote would read as quoted: it is braced like one with ";" or "=".
    static const QRegularExpression plain(QStringLiteral("^[^;{}=\\s\"'](?:[^;{}=]*[^;{}=\\s])?$"));
    if (v.isEmpty() || plain.match(v).hasMatch())
        return v;
    QString out = v;
    out.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + out + QLatin1Char('}');
}
} // namespace

bool CentralTarget::isValidHost(const QString &host)
{
    // 253 characters is the longest DNS name; the cap also bounds the text handed to the address
    // parser.
    if (host.isEmpty() || host.size() > 253)
        return false;
    QString h = host;
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    // A colon makes the text an IPv6 literal or nothing: the character check shuts out a "%" zone
    // or other text, and QHostAddress must accept the text and report IPv6.
    if (h.contains(QLatin1Char(':'))) {
        // Only a literal IPv6 address may hold colons; no zone suffix, no embedded text.
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        QHostAddress a;
        return v6.match(h).hasMatch() && a.setAddress(h) && a.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Text of digits and dots must be a full dotted quad with exactly three dots, so "10.1" is
    // refused here and never reaches the name rule.
    static const QRegularExpression v4(QStringLiteral("^[0-9.]+$"));
    if (v4.match(h).hasMatch()) {
        QHostAddress a;
        return h.count(QLatin1Char('.')) == 3 && a.setAddress(h) && a.protocol() == QAbstractSocket::IPv4Protocol;
    }
    // DNS labels: 1 to 63 letters, digits or hyphens, not starting or ending with a hyphen.
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)*\\.?$"));
    // A trailing dot is accepted, and the lookahead keeps the whole name within 1 to 253
    // characters.
    return name.match(h).hasMatch();
}

CentralTarget CentralTarget::parse(const QString &connectionString)
{
    CentralTarget t;
    QString error;
    const auto pairs = splitPairs(connectionString, &error);
    if (!error.isEmpty()) {
        t.error = error;
        return t;
    }
    static const QSet<QString> serverKeys = {QStringLiteral("server"), QStringLiteral("datasource"),
                                             QStringLiteral("address"), QStringLiteral("addr"),
                                             QStringLiteral("networkaddress")};
    static const QSet<QString> sslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                           QStringLiteral("prefer"),    QStringLiteral("require"),
                                           QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    QString server;
    bool haveServer = false;
    // SslMode and Encrypt set the same field, so whichever comes later in the string decides the
    // mode.
    for (const auto &[key, value] : pairs) {
        if (serverKeys.contains(key)) {
            server = value;
            haveServer = true;
        } else if (key == QLatin1String("database") || key == QLatin1String("initialcatalog")) {
            t.database = value;
        } else if (key == QLatin1String("uid") || key == QLatin1String("userid") || key == QLatin1String("user")) {
            t.user = value;
        } else if (key == QLatin1String("pwd") || key == QLatin1String("password")) {
            t.password = value;
        } else if (key == QLatin1String("sslmode")) {
            const QString m = value.toLower();
            if (!sslModes.contains(m)) {
                t.error = QStringLiteral("无效的加密方式：%1").arg(value);
                return t;
            }
            t.sslMode = m;
        } else if (key == QLatin1String("encrypt")) {
            const QString m = value.toLower();
            if (m == QLatin1String("strict"))
                t.sslMode = QStringLiteral("verify-full");
            else if (m == QLatin1String("yes") || m == QLatin1String("true") || m == QLatin1String("mandatory"))
                t.sslMode = QStringLiteral("require");
            else if (m == QLatin1String("no") || m == QLatin1String("false") || m == QLatin1String("optional"))
                t.sslMode = QStringLiteral("prefer");
            else {
                t.error = QStringLiteral("无效的加密方式：%1").arg(value);
                return t;
            }
        }
        // Every other key (Provider, Max Pool Size, ...) means nothing to PostgreSQL.
    }
    // A Server key with an empty value is refused in the same way as a missing one.
    if (!haveServer || server.isEmpty()) {
        t.error = QStringLiteral("连接串中没有服务器地址。");
        return t;
    }
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4);
    // The port follows the last comma: "host\inst,5433" gives port 5433 and leaves "host\inst".
    // Without a comma the target keeps its default port.
    const qsizetype comma = server.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        bool ok = false;
        const int port = server.mid(comma + 1).trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            t.error = QStringLiteral("无效的端口：%1").arg(server.mid(comma + 1));
            return t;
        }
        t.port = port;
        server = server.left(comma).trimmed();
    }
    // Everything after the first backslash becomes the instance, which only toConnectionString
    // writes back.
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        t.instance = server.mid(slash + 1);
        server = server.left(slash);
    }
    // Brackets are removed so that host holds a bare IPv6 address; toConnectionString adds them
    // again.
    if (server.startsWith(QLatin1Char('[')) && server.endsWith(QLatin1Char(']')))
        server = server.mid(1, server.size() - 2);
    if (!isValidHost(server)) {
        t.error = QStringLiteral("无效的服务器地址：%1").arg(server);
        return t;
    }
    t.host = server;
    // The host and port stay filled in even when this error is set, but usable() is false.
    if (t.database.isEmpty() || t.user.isEmpty())
        t.error = QStringLiteral("连接串中缺少数据库名或用户名。");
    return t;
}

QString CentralTarget::toConnectionString() const
{
    QString server = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (!instance.isEmpty())
        server += QLatin1Char('\\') + instance;
    // The port is always written, so the output names it explicitly even when it is the default.
    server += QLatin1Char(',') + QString::number(port);
    QString s = QStringLiteral("Server=%1;Database=%2;Uid=%3;Pwd=%4;")
                    .arg(braced(server), braced(database), braced(user), braced(password));
    // The key is only written for a mode that is set, and parse reads it back under "sslmode".
    if (!sslMode.isEmpty())
        s += QStringLiteral("SslMode=%1;").arg(sslMode);
    return s;
}
