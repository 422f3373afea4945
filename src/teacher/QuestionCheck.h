// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "questions/Rules.h"
#include "run/Outcome.h"

#include <array>

#include <cstdio>

// A teacher's check of a question file before a lesson: the problems a run
// would trip over, and whether a run goes through to the results.
struct CheckProblem {
    qint64 line = 0; // 0 for the file as a whole
    bool warning = false;
    QString text;
};

// What a run scores on its own, without a pupil's thought.
struct GuessScore {
    qint64 points = -1; // -1 when the run did not reach the results
    Outcome::Points exact;
    int grade = 0;
};

struct CheckReport {
    QList<CheckProblem> problems;
    bool opened = false;
    qint64 questions = 0;
    // What the questions are worth together: 4 each unless «Баллы:» says otherwise.
    qint64 maximum = 0;
    // The file's encoding as the teacher's editor calls it.
    QString encoding;
    bool byteOrderMark = false;
    // Decided by taking the test on a real, unseen window.
    bool runGoesThrough = false;
    QString runError;
    // The kinds besides the ticked question, and each picture as a run shows it:
    // "строка 11: graf1.svg, SVG 300×140 точек, на экране 297×139".
    qint64 typedQuestions = 0, pictureQuestions = 0, codeQuestions = 0;
    // Typed questions with a form «число 3,5 ± 0,1» or «число 10..20».
    qint64 numberSpanQuestions = 0;
    QStringList pictures;
    GuessScore nothingTicked;
    GuessScore everythingTicked;
    // The teacher's rules in force: the file's lines over the lab's, which names those it
    // gave itself.
    Rules::Set rules;
    std::array<bool, Rules::RuleCount> fromFile{};

    int errors() const;
    // The problems' warnings and those of guessing.
    int warnings() const;
    // What a pupil who does not think would get, when it passes.
    QStringList guessWarnings() const;
    // 1 whenever an error is reported, even if a run would go through.
    int exitStatus() const { return errors() > 0 || !runGoesThrough ? 1 : 0; }
};

// The lab's rules and those it locked, as the settings give them.
struct LabRules {
    Rules::Set rules;
    std::array<bool, Rules::RuleCount> locked{};
};

CheckReport checkQuestionFile(const QString &path, const LabRules &lab = {});
// The report as printed: one problem a line, "FILE:LINE: ошибка: ...", then a summary.
QString formatReport(const QString &path, const CheckReport &report);
// --check: checks path (as typed), prints the report to out; the exit status,
// non-zero also when the report could not be written.
// resultsDir: the lab's results folder, if any; one that is not there is an error.
int runCheck(const QString &path, std::FILE *out = stdout, const LabRules &lab = {},
             const QString &resultsDir = QString());
