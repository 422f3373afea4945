// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher/Signs.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Signs {

// Finds pairs of runs whose shared wrong answers are unlikely under independent answering, and
// tells when a run was too quick. Copying takes two passes: count() tallies the answers of all
// runs, then group() turns the tallies into chances on its first call and queues each group as a
// table. compareWaiting() works through the queue on several threads, with atLeast() giving the
// chances, and pairs() finishes the queue and hands over the result. Every count() must therefore
// come before the first group(), as copying() does it.
double atLeast(const QVector<double> &p, int k)
{
    // A negative k would wrap to a huge size_t below and give 0 instead of 1.
    if (k <= 0)
        return 1;
    // dist[j]: the chance of exactly j successes so far.
    std::vector<double> dist(size_t(p.size()) + 1, 0.0);
    dist[0] = 1;
    for (int i = 0; i < p.size(); ++i) {
        // Going downward leaves dist[j - 1] as it was before this trial. For p = {0.5, 0.5} dist
        // goes from 1, 0, 0 to 0.5, 0.5, 0 and then 0.25, 0.5, 0.25, so k = 1 gives 0.75.
        for (int j = i + 1; j >= 1; --j)
            dist[size_t(j)] = dist[size_t(j)] * (1 - p[i]) + dist[size_t(j - 1)] * p[i];
        dist[0] *= 1 - p[i];
    }
    double tail = 0;
    for (size_t j = size_t(k); j < dist.size(); ++j)
        tail += dist[j];
    // Rounding can carry the sum slightly above 1.
    return std::min(1.0, tail);
}

QVector<Pair> copying(const QVector<Run> &runs, int minSame, double threshold)
{
    return copying(
        int(runs.size()), [&](int i) { return runs[i].group; },
        [&](int i, const std::function<void(const Answer &)> &add) {
            for (const Answer &a : runs[i].answers)
                add(a);
        },
        minSame, threshold);
}

QVector<Pair>
copying(int count, const std::function<int(int)> &groupOf,
        const std::function<void(int, const std::function<void(const Answer &)> &)> &answers,
        int minSame, double threshold)
{
    // How often each wrong answer was given, by question.
    QHash<qint32, QHash<int, qint64>> wrong;
    QHash<qint32, qint64> answered;
    qint64 top = 0;
    for (int i = 0; i < count; ++i)
        answers(i, [&](const Answer &a) {
            ++answered[a.number];
            if (!a.right)
                ++wrong[a.number][a.ticks];
            top = std::max(top, qint64(a.number));
        });
    QHash<qint32, double> shared;
    for (auto it = wrong.cbegin(); it != wrong.cend(); ++it) {
        const double n = double(answered.value(it.key()));
        double s = 0;
        for (qint64 c : it.value())
            s += (double(c) / n) * (double(c) / n);
        shared[it.key()] = s;
    }
    // Each run as one cell per question: -1 not answered, -2 right, else the ticks.
    const size_t width = size_t(std::min<qint64>(top, 100000));
    // Two bytes a cell: a term's runs are held at once.
    std::vector<qint16> cells(size_t(count) * width, -1);
    std::vector<int> wrongCount(size_t(count), 0);
    std::vector<double> chanceOf(width, 0.0);
    for (size_t q = 0; q < width; ++q)
        chanceOf[q] = shared.value(qint32(q) + 1);
    QMap<int, QVector<int>> byGroup;
    for (int i = 0; i < count; ++i) {
        answers(i, [&](const Answer &a) {
            if (a.number >= 1 && size_t(a.number) <= width) {
                cells[size_t(i) * width + size_t(a.number - 1)] = a.right ? -2 : a.ticks;
                wrongCount[size_t(i)] += !a.right;
            }
        });
        byGroup[groupOf(i)] << i;
    }
    const std::vector<QVector<int>> groups(byGroup.cbegin(), byGroup.cend());
    std::vector<QVector<Pair>> found(groups.size());
    auto compare = [&](const QVector<int> &g, QVector<Pair> &out,
                       QHash<QPair<QByteArray, int>, double> &tails) {
        QVector<double> chances;
        QByteArray common(qsizetype((width + 7) / 8), '\0');
        // So many pairs are compared in a large class that some would look unlikely by
        // chance alone: the bound is for the group's pairs together.
        const double pairs = qMax(1.0, double(g.size()) * double(g.size() - 1) / 2);
        for (int x = 0; x < g.size(); ++x) {
            if (wrongCount[size_t(g[x])] < minSame)
                continue;
            const qint16 *a = &cells[size_t(g[x]) * width];
            for (int y = x + 1; y < g.size(); ++y) {
                if (wrongCount[size_t(g[y])] < minSame)
                    continue;
                const qint16 *b = &cells[size_t(g[y]) * width];
                int same = 0;
                for (size_t q = 0; q < width; ++q)
                    same += (a[q] >= 0) & (a[q] == b[q]);
                if (same < minSame)
                    continue;
                Pair p;
                p.a = g[x];
                p.b = g[y];
                p.same = same;
                common.fill('\0');
                for (size_t q = 0; q < width; ++q)
                    if (a[q] != -1 && b[q] != -1) {
                        ++p.common;
                        common[qsizetype(q / 8)] = char(common[qsizetype(q / 8)] | (1 << (q % 8)));
                    }
                // Runs that answered the same questions share one chance for each count: a
                // class that answered every question needs it once, not once a pair.
                auto known = tails.constFind({common, p.same});
                if (known == tails.cend()) {
                    chances.clear();
                    for (size_t q = 0; q < width; ++q)
                        if (common[qsizetype(q / 8)] & (1 << (q % 8)))
                            chances << chanceOf[q];
                    if (tails.size() >= 4096)
                        tails.clear();
                    known = tails.insert({common, p.same}, atLeast(chances, p.same));
                }
                p.chance = *known;
                if (p.chance * pairs < threshold)
                    out << p;
            }
        }
    };
    // The groups are compared on several threads, their pairs kept in the groups' order.
    std::atomic<size_t> next{0};
    auto work = [&] {
        QHash<QPair<QByteArray, int>, double> tails;
        for (size_t i; (i = next++) < groups.size();)
            compare(groups[i], found[i], tails);
    };
    const int threads = qBound(1, QThread::idealThreadCount(), 8);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && size_t(t) < groups.size() && count > 256; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &h : helpers)
        h.join();
    QVector<Pair> out;
    for (const QVector<Pair> &f : found)
        out += f;
    std::sort(out.begin(), out.end(),
              [](const Pair &l, const Pair &r) { return l.chance < r.chance; });
    return out;
}

// Ten answers in 19 seconds are too fast, in 20 they are not. Negative seconds, which stand for a
// run without an end, never count.
bool tooFast(qint64 seconds, qint64 answered)
{
    return answered >= 3 && seconds >= 0 && double(seconds) < FastSecondsPerQuestion * answered;
}

} // namespace Signs
