// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decimal numbers as the question file and the pupil write them, compared and added
// digit by digit: exact, whatever their length, so 3,5 + 0,1 is 3,6 and never 3,6000…01.

#include <QString>

namespace Decimal {

// "-0012,500" as "-12.5", "+,5" as "0.5"; empty when s is not a plain decimal number
// (a sign, digits, one decimal comma or point, nothing else).
QString canonical(const QString &s);
// Of two canonical numbers: negative, 0 or positive as a is less, equal or greater.
int compare(const QString &a, const QString &b);
// a + b and a - b of two canonical numbers, canonical.
QString add(const QString &a, const QString &b);
QString subtract(const QString &a, const QString &b);
// a / 2 of a canonical number, canonical (exact: one more digit at most).
QString half(const QString &a);
// Whether a canonical number is below nought.
inline bool negative(const QString &a)
{
    return a.startsWith(QLatin1Char('-'));
}

} // namespace Decimal
