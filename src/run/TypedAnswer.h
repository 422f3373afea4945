// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A typed answer against the forms a question accepts («Ответ: 42» lines): the one rule
// for the run, the check and the review.

#include <QString>
#include <QStringList>

#include <optional>

namespace TypedAnswer {

// The longest answer the field takes.
constexpr int MaxLength = 100;

// Exact: as the comparison always was. Forgiving (a lab's setting): also as a teacher reads
// them, ё as е, typographic quotes and dashes as the keyboard's, and quotes around the whole
// answer left out: «нечёт», “нечет” and "нечет" are all нечет.
enum class Reading { Exact, Forgiving };
// "exact" or "forgiving", in any case; nothing for another word.
std::optional<Reading> parseReading(const QString &name);
QString readingName(Reading reading);

// The form two answers are compared in: trimmed, blanks inside as one, case folded; a
// number (sign, digits, a decimal comma or point) by its value: "-0,50" and "-.5" are the
// same, "042" is "42".
QString normalized(const QString &text, Reading reading = Reading::Exact);
// Whether typed matches one of accepted; a form «число 3,5 ± 0,1» or «число 10..20»
// (QuestionGrammar::numberSpan) takes any typed number within it, its bounds included.
bool matches(const QString &typed, const QStringList &accepted, Reading reading = Reading::Exact);
// The characters of an accepted form a pupil's keyboard makes hard to type (ё, typographic
// quotes and dashes), each once and in order; empty when there are none.
QString hardToType(const QString &accepted);
// What a pupil typed as a record keeps it: at most MaxLength characters, control
// characters as U+FFFD.
QString kept(const QString &typed);

} // namespace TypedAnswer
