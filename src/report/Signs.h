// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What in a class's runs deserves a second look: two runs with improbably many identical
// wrong answers, and runs answered faster than anyone reads. Worded for the teacher as
// «стоит посмотреть», never as a verdict.

#include <QHash>
#include <QVector>

#include <functional>
#include <utility>
#include <vector>

namespace Signs {

// One run's answers: for each question answered, its number in the file, the variants of
// the file ticked (bit v for variant v) and whether it was wholly right.
struct Answer {
    qint32 number = 0; // eight bytes in all: a class day's runs are held at once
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
// and, through add, each of its answers (asked twice a run: in order, then group by group).
QVector<Pair>
copying(int count, const std::function<int(int)> &group,
        const std::function<void(int, const std::function<void(const Answer &)> &add)> &answers,
        int minSame = 3, double threshold = 0.01);

// The same told in two passes, for runs too many to hold: first every run's answers, in
// order; then each group's runs, the groups in order, each run with the index it is to be
// known by. A group is compared once it is told, on several threads when many are waiting.
class Copying {
public:
    explicit Copying(int minSame = 3, double threshold = 0.01);
    ~Copying();
    void count(const QVector<Answer> &answers);
    void group(std::vector<std::pair<int, QVector<Answer>>> &&runs);
    // Every pair found, the least likely first.
    QVector<Pair> pairs();

private:
    struct Group;
    void compareWaiting();
    int m_minSame;
    double m_threshold;
    bool m_counted = false;
    // How often each wrong answer was given, by question; then the chance of sharing one.
    QHash<qint32, QHash<int, qint64>> m_wrong;
    QHash<qint32, qint64> m_answered;
    qint64 m_top = 0;
    size_t m_width = 0;
    std::vector<double> m_chanceOf;
    std::vector<Group> m_waiting;
    size_t m_waitingRuns = 0;
    QVector<Pair> m_found;
};

// Seconds per answered question below which a run is called too fast.
constexpr double FastSecondsPerQuestion = 2.0;
bool tooFast(qint64 seconds, qint64 answered);

} // namespace Signs
