// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teacher's rules for a test: the time, the scoring and the grade scale, as lines before
// the question file's first "#" ("Время на тест: 10 мин") or as keys of the lab's settings
// file. Read here once for both; an old file has no such lines and keeps the defaults.

#include "questions/TextFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace Rules {

// PerVariant: a point per box that matches (the default; a fifth or a sixth of the question's
// worth for five or six variants). PerQuestion: 4 points only when all match. Deduction: +4/c per ticked correct variant, -4/w per ticked wrong one, never
// below 0 for a question.
enum class Scoring { PerVariant, PerQuestion, Deduction };

// The percentages above which a 3, a 4 and a 5 are given.
struct Scale {
    int three = 50, four = 70, five = 90;
    bool operator==(const Scale &o) const
    {
        return three == o.three && four == o.four && five == o.five;
    }
};

// Unset: 20 s a question, as always. Otherwise the whole test's time, or each question's
// share of one budget for the whole test.
struct Time {
    enum class Per { Default, Test, Question };
    Per per = Per::Default;
    qint64 seconds = 0;
    bool operator==(const Time &o) const { return per == o.per && seconds == o.seconds; }
    // The run's budget for questions questions.
    qint64 total(qint64 questions) const;
};

struct Set {
    Time time;
    Scoring scoring = Scoring::PerVariant;
    Scale grades;
    bool scoreAtTimeout = false; // the question on screen when the time runs out counts
    bool operator==(const Set &o) const
    {
        return time == o.time && scoring == o.scoring && grades == o.grades &&
               scoreAtTimeout == o.scoreAtTimeout;
    }
    bool operator!=(const Set &o) const { return !(*this == o); }
};

// The rules one by one, for what a file gave and a lab locked.
enum Rule { TimeRule, ScoringRule, GradesRule, TimeoutRule };
constexpr int RuleCount = 4;

// A value in a teacher's words into set; the error's text («ожидалось ...») when it cannot.
// The same words serve the question file and the settings file.
QString readTime(const QString &value, Time::Per per, Set &set);
QString readScoring(const QString &value, Set &set);
QString readGrades(const QString &value, Set &set);
QString readTimeout(const QString &value, Set &set);

// The lines before the first "#" of a question file.
struct Head {
    Set set;
    std::array<bool, RuleCount> given{};
    qint64 lines = 0;     // rule lines at the top; the run starts reading after them
    qint64 errorLine = 0; // the first rule line it could not take, 0: none
    QString error;        // what is wrong in it
};
// Rule lines are those that start with a rule's name and a colon; the first other line ends
// the head (the file's "#", or a line the run then refuses as before).
Head readHead(const std::shared_ptr<const FileSnapshot> &snapshot, TextEncoding encoding);
// The same, of the file at path: only the head is read.
Head readHead(const QString &path, TextEncoding encoding);

// file's rules over the lab's, except those the lab locked.
Set merged(const Set &lab, const std::array<bool, RuleCount> &locked, const Head &file);

// Words for the check and the report: "по вариантам", "10 мин на тест", "50 70 90".
QString scoringWord(Scoring scoring);
QString timeWords(const Time &time);
QString gradesWords(const Scale &scale);
// For the record: "per_variant", "per_question", "deduction".
QString scoringName(Scoring scoring);
bool scoringFromName(const QString &name, Scoring &scoring);

} // namespace Rules
