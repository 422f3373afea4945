// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What in a class's runs deserves a second look: two runs with improbably many identical
// wrong answers, and runs answered faster than anyone reads. Worded for the teacher as
// «стоит посмотреть», never as a verdict.

#include <QVector>

#include <functional>
#include <utility>

namespace Signs {

// One run's answers: for each question answered, its number in the file, the variants of
// the file ticked (bit v for variant v) and whether it was wholly right.
struct Answer {
    qint32 number = 0; // eight bytes in all: a term's runs are held at once
    quint8 ticks = 0;
    bool right = false;
};
struct Run {
    int group = 0; // runs are compared only within a group: one class on one day
    QVector<Answer> answers;
};

struct Pair {
    int a = 0, b = 0;  // indices into the runs
    int same = 0;      // questions both got wrong with the same ticks
    int common = 0;    // questions both answered
    double chance = 1; // of at least that many under independent answering
};

// P(X >= k) for X the number of successes of independent trials with chances p.
double atLeast(const QVector<double> &p, int k);

// The pairs with at least minSame identical wrong answers whose chance, times the number of
// pairs in their group, is below threshold. The chance of two runs sharing a wrong answer to a
// question is the sum of the squared shares of each wrong answer among all the runs given.
QVector<Pair> copying(const QVector<Run> &runs, int minSame = 3, double threshold = 0.01);
// The same of count runs told one at a time, so that they need not be copied: run i's group
// and, through add, each of its answers (asked twice a run, in the same order).
QVector<Pair>
copying(int count, const std::function<int(int)> &group,
        const std::function<void(int, const std::function<void(const Answer &)> &add)> &answers,
        int minSame = 3, double threshold = 0.01);

// Seconds per answered question below which a run is called too fast.
constexpr double FastSecondsPerQuestion = 2.0;
bool tooFast(qint64 seconds, qint64 answered);

} // namespace Signs
