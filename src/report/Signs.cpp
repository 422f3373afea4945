// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Signs.h"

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

double atLeast(const QVector<double> &p, int k)
{
    if (k <= 0)
        return 1;
    // dist[j]: the chance of exactly j successes so far.
    std::vector<double> dist(size_t(p.size()) + 1, 0.0);
    dist[0] = 1;
    for (int i = 0; i < p.size(); ++i) {
        for (int j = i + 1; j >= 1; --j)
            dist[size_t(j)] = dist[size_t(j)] * (1 - p[i]) + dist[size_t(j - 1)] * p[i];
        dist[0] *= 1 - p[i];
    }
    double tail = 0;
    for (size_t j = size_t(k); j < dist.size(); ++j)
        tail += dist[j];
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
    Copying c(minSame, threshold);
    auto answersOf = [&](int i) {
        QVector<Answer> all;
        answers(i, [&](const Answer &a) { all << a; });
        return all;
    };
    for (int i = 0; i < count; ++i)
        c.count(answersOf(i));
    QMap<int, QVector<int>> byGroup;
    for (int i = 0; i < count; ++i)
        byGroup[groupOf(i)] << i;
    for (const QVector<int> &g : std::as_const(byGroup)) {
        std::vector<std::pair<int, QVector<Answer>>> runs;
        for (int i : g)
            runs.emplace_back(i, answersOf(i));
        c.group(std::move(runs));
    }
    return c.pairs();
}

// A group's runs as one cell per question: -1 not answered, -2 right, else the ticks.
struct Copying::Group {
    std::vector<int> index;
    std::vector<qint16> cells; // two bytes a cell
    std::vector<int> wrongCount;
    QVector<Pair> found;
};

Copying::Copying(int minSame, double threshold) : m_minSame(minSame), m_threshold(threshold) {}
Copying::~Copying() = default;

void Copying::count(const QVector<Answer> &answers)
{
    for (const Answer &a : answers) {
        ++m_answered[a.number];
        if (!a.right)
            ++m_wrong[a.number][a.ticks];
        m_top = std::max(m_top, qint64(a.number));
    }
}

void Copying::group(std::vector<std::pair<int, QVector<Answer>>> &&runs)
{
    if (!m_counted) {
        m_counted = true;
        QHash<qint32, double> shared;
        for (auto it = m_wrong.cbegin(); it != m_wrong.cend(); ++it) {
            const double n = double(m_answered.value(it.key()));
            double s = 0;
            for (qint64 c : it.value())
                s += (double(c) / n) * (double(c) / n);
            shared[it.key()] = s;
        }
        m_width = size_t(std::min<qint64>(m_top, 100000));
        m_chanceOf.assign(m_width, 0.0);
        for (size_t q = 0; q < m_width; ++q)
            m_chanceOf[q] = shared.value(qint32(q) + 1);
    }
    Group g;
    g.cells.assign(runs.size() * m_width, -1);
    g.wrongCount.assign(runs.size(), 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        g.index.push_back(runs[i].first);
        for (const Answer &a : runs[i].second)
            if (a.number >= 1 && size_t(a.number) <= m_width) {
                g.cells[i * m_width + size_t(a.number - 1)] = a.right ? -2 : a.ticks;
                g.wrongCount[i] += !a.right;
            }
    }
    m_waitingRuns += runs.size();
    m_waiting.push_back(std::move(g));
    if (m_waitingRuns >= 4096)
        compareWaiting();
}

void Copying::compareWaiting()
{
    const size_t width = m_width;
    auto compare = [&](Group &g, QHash<QPair<QByteArray, int>, double> &tails) {
        QVector<double> chances;
        QByteArray common(qsizetype((width + 7) / 8), '\0');
        const int size = int(g.index.size());
        // So many pairs are compared in a large class that some would look unlikely by
        // chance alone: the bound is for the group's pairs together.
        const double pairs = qMax(1.0, double(size) * double(size - 1) / 2);
        for (int x = 0; x < size; ++x) {
            if (g.wrongCount[size_t(x)] < m_minSame)
                continue;
            const qint16 *a = &g.cells[size_t(x) * width];
            for (int y = x + 1; y < size; ++y) {
                if (g.wrongCount[size_t(y)] < m_minSame)
                    continue;
                const qint16 *b = &g.cells[size_t(y) * width];
                int same = 0;
                for (size_t q = 0; q < width; ++q)
                    same += (a[q] >= 0) & (a[q] == b[q]);
                if (same < m_minSame)
                    continue;
                Pair p;
                p.a = g.index[size_t(x)];
                p.b = g.index[size_t(y)];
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
                            chances << m_chanceOf[q];
                    if (tails.size() >= 4096)
                        tails.clear();
                    known = tails.insert({common, p.same}, atLeast(chances, p.same));
                }
                p.chance = *known;
                if (p.chance * pairs < m_threshold)
                    g.found << p;
            }
        }
    };
    // The groups are compared on several threads, their pairs kept in the groups' order.
    std::atomic<size_t> next{0};
    auto work = [&] {
        QHash<QPair<QByteArray, int>, double> tails;
        for (size_t i; (i = next++) < m_waiting.size();)
            compare(m_waiting[i], tails);
    };
    const int threads = qBound(1, QThread::idealThreadCount(), 8);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && size_t(t) < m_waiting.size() && m_waitingRuns > 256; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &h : helpers)
        h.join();
    for (const Group &g : m_waiting)
        m_found += g.found;
    m_waiting.clear();
    m_waitingRuns = 0;
}

QVector<Pair> Copying::pairs()
{
    compareWaiting();
    QVector<Pair> out = std::move(m_found);
    m_found.clear();
    std::sort(out.begin(), out.end(),
              [](const Pair &l, const Pair &r) { return l.chance < r.chance; });
    return out;
}

bool tooFast(qint64 seconds, qint64 answered)
{
    return answered >= 3 && seconds >= 0 && double(seconds) < FastSecondsPerQuestion * answered;
}

} // namespace Signs
