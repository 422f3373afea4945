// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SafeText.h"

#include <QList>

#include <algorithm>

namespace SafeText {

bool unseen(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format: return true;
    default: return false;
    }
}

QString plain(QString text)
{
    // By characters, not UTF-16 units: a format character beyond 16 bits (a tag) is one.
    const auto replaced = [](char32_t c) {
        const QChar::Category k = QChar::category(c);
        return k == QChar::Other_Control || k == QChar::Other_Format ||
               k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
    };
    const QList<uint> all = text.toUcs4();
    if (std::none_of(all.begin(), all.end(), replaced))
        return text;
    QString out;
    out.reserve(text.size());
    for (const char32_t c : all)
        out += replaced(c) ? QString(QChar(QChar::ReplacementCharacter)) : QString::fromUcs4(&c, 1);
    return out;
}

QString terminal(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(0x2421);
        else if (c != U' ' && unseen(c))
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString page(const QString &text)
{
    return plain(text).toHtmlEscaped();
}

QString csv(const QString &text)
{
    QString s = plain(text);
    if (!s.isEmpty() && QStringLiteral("=+-@").contains(s.front()))
        s.prepend(QLatin1Char('\''));
    static const QString quoted = QStringLiteral(",;\"'");
    if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return quoted.contains(c); }))
        s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
            QLatin1Char('"');
    return s;
}

} // namespace SafeText
