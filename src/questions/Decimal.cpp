// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/Decimal.h"

#include <algorithm>

namespace Decimal {

namespace {

// A canonical number as a sign and its digits with `scale` digits after the point.
struct Scaled {
    bool negative = false;
    QString digits; // no point, as long as the other operand's
};

qsizetype fractionLength(const QString &a)
{
    const qsizetype p = a.indexOf(QLatin1Char('.'));
    return p < 0 ? 0 : a.size() - p - 1;
}

Scaled scaled(const QString &a, qsizetype scale, qsizetype width)
{
    Scaled s;
    s.negative = negative(a);
    QString body = s.negative ? a.mid(1) : a;
    const qsizetype p = body.indexOf(QLatin1Char('.'));
    QString whole = p < 0 ? body : body.left(p);
    QString fraction = p < 0 ? QString() : body.mid(p + 1);
    fraction += QString(scale - fraction.size(), QLatin1Char('0'));
    s.digits = whole + fraction;
    s.digits.prepend(QString(width - s.digits.size(), QLatin1Char('0')));
    return s;
}

// Digits of equal length, compared as numbers.
int compareDigits(const QString &a, const QString &b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

QString addDigits(const QString &a, const QString &b)
{
    QString out(a.size() + 1, QLatin1Char('0'));
    int carry = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const int d = (a[i].unicode() - u'0') + (b[i].unicode() - u'0') + carry;
        out[i + 1] = QChar(u'0' + d % 10);
        carry = d / 10;
    }
    out[0] = QChar(u'0' + carry);
    return out;
}

// a - b for a >= b.
QString subtractDigits(const QString &a, const QString &b)
{
    QString out(a.size(), QLatin1Char('0'));
    int borrow = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        int d = (a[i].unicode() - u'0') - (b[i].unicode() - u'0') - borrow;
        borrow = d < 0;
        if (d < 0)
            d += 10;
        out[i] = QChar(u'0' + d);
    }
    return out;
}

QString signedSum(const QString &a, const QString &b, bool flipB)
{
    const qsizetype scale = std::max(fractionLength(a), fractionLength(b));
    const qsizetype width = std::max(a.size(), b.size()) + scale;
    const Scaled x = scaled(a, scale, width);
    Scaled y = scaled(b, scale, width);
    if (flipB)
        y.negative = !y.negative;
    bool negative = x.negative;
    QString digits;
    if (x.negative == y.negative) {
        digits = addDigits(x.digits, y.digits);
    } else if (compareDigits(x.digits, y.digits) >= 0) {
        digits = subtractDigits(x.digits, y.digits);
    } else {
        digits = subtractDigits(y.digits, x.digits);
        negative = y.negative;
    }
    QString text = digits.left(digits.size() - scale);
    if (scale > 0)
        text += QLatin1Char('.') + digits.right(scale);
    if (negative)
        text.prepend(QLatin1Char('-'));
    return canonical(text);
}

} // namespace

QString canonical(const QString &s)
{
    qsizetype i = 0;
    bool minus = false;
    if (i < s.size() &&
        (s[i] == QLatin1Char('-') || s[i] == QChar(0x2212) || s[i] == QLatin1Char('+'))) {
        minus = s[i] != QLatin1Char('+');
        ++i;
    }
    QString whole, fraction;
    bool point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            (point ? fraction : whole) += c;
        else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !point)
            point = true;
        else
            return {};
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return {};
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString value = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // Minus nought is nought.
    if (minus && value != QLatin1String("0"))
        value.prepend(QLatin1Char('-'));
    return value;
}

int compare(const QString &a, const QString &b)
{
    if (negative(a) != negative(b))
        return negative(a) ? -1 : 1;
    const qsizetype scale = std::max(fractionLength(a), fractionLength(b));
    const qsizetype width = std::max(a.size(), b.size()) + scale;
    const int c = compareDigits(scaled(a, scale, width).digits, scaled(b, scale, width).digits);
    return negative(a) ? -c : c;
}

QString add(const QString &a, const QString &b)
{
    return signedSum(a, b, false);
}

QString subtract(const QString &a, const QString &b)
{
    return signedSum(a, b, true);
}

QString half(const QString &a)
{
    const qsizetype scale = fractionLength(a) + 1;
    const Scaled x = scaled(a, scale, a.size() + scale);
    QString digits(x.digits.size(), QLatin1Char('0'));
    int rest = 0;
    for (qsizetype i = 0; i < x.digits.size(); ++i) {
        const int d = rest * 10 + (x.digits[i].unicode() - u'0');
        digits[i] = QChar(u'0' + d / 2);
        rest = d % 2;
    }
    QString text = digits.left(digits.size() - scale) + QLatin1Char('.') + digits.right(scale);
    if (x.negative)
        text.prepend(QLatin1Char('-'));
    return canonical(text);
}

} // namespace Decimal
