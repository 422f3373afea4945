// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a run ends and what it is worth: the rules every part of the program shares,
// written once.

#include <QString>

#include <optional>

namespace Outcome {

enum class Ending { Unfinished, Finished, Time, Exit, FileError };

// The record's word: "unfinished", "finished", "time", "exit", "file_error".
QString recordName(Ending ending);
std::optional<Ending> fromRecordName(const QString &name);
// What the teacher's report says: «завершён», «время вышло»…
QString teacherWord(Ending ending);
// Whether a run that ended so has a grade: it went to the end, or the time ran out.
bool graded(Ending ending);

// The maximum of a run: one point per variant box.
constexpr qint64 PointsPerQuestion = 4;
// The school grade for points out of maximum: above 90 % a 5, above 70 % a 4, above
// 50 % a 3, else a 2; a bound belongs to the lower grade. No maximum gives a 2.
int grade(qint64 points, qint64 maximum);

} // namespace Outcome
