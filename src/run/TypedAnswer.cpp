// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/TypedAnswer.h"

#include "questions/Decimal.h"
#include "questions/QuestionGrammar.h"

namespace TypedAnswer {

namespace {

// What a word processor puts in place of the keyboard's characters, and ё.
QChar plain(QChar c)
{
    switch (c.unicode()) {
    case 0x0451: return QChar(0x0435); // ё
    case 0x0401: return QChar(0x0415); // Ё
    case 0x00AB:                       // «
    case 0x00BB:                       // »
    case 0x201C:                       // “
    case 0x201D:                       // ”
    case 0x201E:                       // „
    case 0x201F:                       // ‟
    case 0x2033:                       // ″
        return QLatin1Char('"');
    case 0x2018: // ‘
    case 0x2019: // ’
    case 0x201A: // ‚
    case 0x201B: // ‛
    case 0x2032: // ′
        return QLatin1Char('\'');
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // –
    case 0x2014: // —
    case 0x2015: // horizontal bar
    case 0x2212: // minus
        return QLatin1Char('-');
    default: return c;
    }
}

QString forgiven(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        c = plain(c);
    s = s.simplified();
    // "нечет" as the teacher quoted it: the quotes are not the answer.
    for (const QChar q : {QLatin1Char('"'), QLatin1Char('\'')})
        if (s.size() >= 2 && s.front() == q && s.back() == q && s.count(q) == 2)
            s = s.mid(1, s.size() - 2).simplified();
    return s;
}

} // namespace

std::optional<Reading> parseReading(const QString &name)
{
    for (const Reading r : {Reading::Exact, Reading::Forgiving})
        if (name.compare(readingName(r), Qt::CaseInsensitive) == 0)
            return r;
    return std::nullopt;
}

QString readingName(Reading reading)
{
    return reading == Reading::Forgiving ? QStringLiteral("forgiving") : QStringLiteral("exact");
}

QString normalized(const QString &text, Reading reading)
{
    const QString simple = reading == Reading::Forgiving ? forgiven(text) : text.simplified();
    if (const QString n = Decimal::canonical(simple); !n.isEmpty())
        return n;
    return simple.toCaseFolded();
}

bool matches(const QString &typed, const QStringList &accepted, Reading reading)
{
    const QString t = normalized(typed, reading);
    if (t.isEmpty())
        return false;
    // A typed number is canonical by now; anything else is never within a span.
    const bool typedNumber = !Decimal::canonical(t).isEmpty();
    for (const QString &a : accepted) {
        if (const QuestionGrammar::NumberSpan n = QuestionGrammar::numberSpan(a); n.present) {
            if (typedNumber && n.error.isEmpty() && Decimal::compare(n.low, t) <= 0 &&
                Decimal::compare(t, n.high) <= 0)
                return true;
        } else if (normalized(a, reading) == t) {
            return true;
        }
    }
    return false;
}

QString hardToType(const QString &accepted)
{
    QString found;
    for (const QChar c : accepted)
        if (plain(c) != c && c != QChar(0x2212) && !found.contains(c))
            found += c;
    return found;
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
