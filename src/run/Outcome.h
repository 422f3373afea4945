// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a run ends and what it is worth: the rules every part of the program shares,
// written once.

#include "questions/Rules.h"

#include <QString>

#include <optional>

namespace Outcome {

// LessonEnded: the teacher stopped the class server with the run still open.
enum class Ending { Unfinished, Finished, Time, Exit, FileError, LessonEnded };

// The record's word: "unfinished", "finished", "time", "exit", "file_error", "lesson_ended".
QString recordName(Ending ending);
std::optional<Ending> fromRecordName(const QString &name);
// The ending of that number in the enum, for a value read back from the report's own files.
std::optional<Ending> fromIndex(int index);
// What the teacher's report says: «завершён», «время вышло»…
QString teacherWord(Ending ending);
// Whether a run that ended so has a grade: it went to the end, the time ran out, or the
// teacher ended the lesson (its time, too, was over).
bool graded(Ending ending);

// The maximum of a run: one point per variant box.
constexpr qint64 PointsPerQuestion = 4;
// The school grade for points out of maximum: above 90 % a 5, above 70 % a 4, above
// 50 % a 3, else a 2; a bound belongs to the lower grade. No maximum gives a 2.
int grade(qint64 points, qint64 maximum);

// Points exactly, in twelfths: a deduction's 4/c and 4/w for c, w up to 4 stay whole.
struct Points {
    qint64 twelfths = 0;
    static Points whole(qint64 n) { return {n * 12}; }
    qint64 floor() const { return twelfths >= 0 ? twelfths / 12 : -((-twelfths + 11) / 12); }
    // Twelfths above floor(), 0..11.
    int fraction() const { return int(twelfths - floor() * 12); }
    bool isWhole() const { return twelfths % 12 == 0; }
    Points operator+(Points o) const { return {twelfths + o.twelfths}; }
    bool operator==(Points o) const { return twelfths == o.twelfths; }
    // As a Russian teacher writes it: "37", "37,5", "12,33".
    QString shown() const;
    // For the record: "75/2", "37/3"; a whole number as itself.
    QString exact() const;
    static std::optional<Points> fromExact(const QString &text);
};
// The grade for points out of maximum on scale: above five % a 5, above four % a 4, above
// three % a 3, else a 2; a bound belongs to the lower grade. No maximum gives a 2.
int grade(Points points, qint64 maximum, const Rules::Scale &scale);

} // namespace Outcome
