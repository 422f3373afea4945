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

// Points exactly, in sixtieths: a box's worth/5 or worth/6 and a deduction's N/c and N/w
// for c, w up to six stay whole.
struct Points {
    static constexpr qint64 Unit = 60;
    qint64 sixtieths = 0;
    static Points whole(qint64 n) { return {n * Unit}; }
    qint64 floor() const
    {
        return sixtieths >= 0 ? sixtieths / Unit : -((-sixtieths + Unit - 1) / Unit);
    }
    // Sixtieths above floor(), 0..59.
    int fraction() const { return int(sixtieths - floor() * Unit); }
    bool isWhole() const { return sixtieths % Unit == 0; }
    Points operator+(Points o) const { return {sixtieths + o.sixtieths}; }
    bool operator==(Points o) const { return sixtieths == o.sixtieths; }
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
