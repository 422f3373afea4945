// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TypedAnswer.h"

namespace TypedAnswer {

namespace {

// "-0012,500" as "-12.5"; nothing when s is not a plain decimal number.
QString number(const QString &s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() &&
        (s[i] == QLatin1Char('-') || s[i] == QChar(0x2212) || s[i] == QLatin1Char('+'))) {
        negative = s[i] != QLatin1Char('+');
        ++i;
    }
    QString whole, fraction;
    bool point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        // A second point, an inner blank or a letter ends in the last branch, so "1.2.3" and "1
        // 000" are compared as text.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            (point ? fraction : whole) += c;
        else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point)
            point = true;
        else
            return {};
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return {};
    // Stops at one digit, so "000" becomes "0" and not an empty string.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // ".5" has no digits before the point; the nought added here makes it equal to "0,5".
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString value = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // Minus nought is nought.
    if (negative && value != QLatin1String("0"))
        value.prepend(QLatin1Char('-'));
    return value;
}

} // namespace

QString normalized(const QString &text)
{
    // Blanks go first, because number() refuses them even at the ends.
    const QString simple = text.simplified();
    if (const QString n = number(simple); !n.isEmpty())
        return n;
    return simple.toCaseFolded();
}

bool matches(const QString &typed, const QStringList &accepted)
{
    const QString t = normalized(typed);
    // A blank answer matches nothing, even if an accepted form is blank itself.
    if (t.isEmpty())
        return false;
    for (const QString &a : accepted)
        if (normalized(a) == t)
            return true;
    return false;
}

QString kept(const QString &typed)
{
    // The cut comes first; the replacement below is one for one, so the length stays within
    // MaxLength.
    QString s = typed.left(MaxLength);
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return s;
}

} // namespace TypedAnswer
