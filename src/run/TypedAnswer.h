// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A typed answer against the forms a question accepts («Ответ: 42» lines): the one rule
// for the run, the check and the review.

#include <QString>
#include <QStringList>

namespace TypedAnswer {

// The longest answer the field takes.
constexpr int MaxLength = 100;

// The form two answers are compared in: trimmed, blanks inside as one, case folded; a
// number (sign, digits, a decimal comma or point) by its value: "-0,50" and "-.5" are the
// same, "042" is "42".
QString normalized(const QString &text);
// Whether typed matches one of accepted.
bool matches(const QString &typed, const QStringList &accepted);
// What a pupil typed as a record keeps it: at most MaxLength characters, control
// characters as U+FFFD.
QString kept(const QString &typed);

} // namespace TypedAnswer
