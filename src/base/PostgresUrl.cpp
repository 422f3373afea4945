// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/PostgresUrl.h"

#include <QByteArray>
#include <QList>

#include <cctype>

namespace {

// libpq's %XX decoding: false on an escape it refuses (short, not hexadecimal, or %00).
bool decode(const QByteArray &in, QByteArray *out)
{
    out->clear();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->append(in[i]);
            continue;
        }
        if (i + 2 >= in.size() || !std::isxdigit(uchar(in[i + 1])) ||
            !std::isxdigit(uchar(in[i + 2])))
            return false;
        const int c = in.mid(i + 1, 2).toInt(nullptr, 16);
        if (c == 0)
            return false;
        out->append(char(c));
        i += 2;
    }
    return true;
}

} // namespace

namespace PostgresUrl {

bool hasPassword(const QString &url)
{
    const QByteArray u = url.toUtf8();
    const qsizetype scheme = u.indexOf("://");
    if (scheme < 0)
        return false;
    const QByteArray rest = u.mid(scheme + 3);
    // As libpq reads it: the user part ends at the first '@' before any '/', the password
    // after its first ':'.
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '@' && rest[end] != '/')
        ++end;
    qsizetype after = 0;
    if (end < rest.size() && rest[end] == '@') {
        const qsizetype colon = rest.left(end).indexOf(':');
        if (colon >= 0 && colon + 1 < end)
            return true;
        after = end + 1;
    }
    const qsizetype query = rest.indexOf('?', after);
    if (query < 0)
        return false;
    for (const QByteArray &pair : rest.mid(query + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key, value;
        if (eq < 0)
            continue;
        if (!decode(pair.left(eq), &key) || !decode(pair.mid(eq + 1), &value))
            return true;
        if (key == "password" && !value.isEmpty())
            return true;
    }
    return false;
}

} // namespace PostgresUrl
