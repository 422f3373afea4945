// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/QuestionDraw.h"

#include <QRandomGenerator>

#include <algorithm>
#include <unordered_map>

namespace QuestionDraw {

quint32 freshSeed()
{
    return QRandomGenerator::system()->generate();
}

std::vector<qint64> draw(qint64 count, qint64 pick, quint32 seed)
{
    const qint64 k = qBound<qint64>(0, pick, qMax<qint64>(count, 0));
    QRandomGenerator random(seed);
    // Fisher-Yates over 1..count, keeping only the places it has moved.
    std::unordered_map<qint64, qint64> moved;
    const auto at = [&](qint64 i) {
        const auto it = moved.find(i);
        return it == moved.end() ? i : it->second;
    };
    std::vector<qint64> drawn;
    drawn.reserve(size_t(k));
    for (qint64 i = 0; i < k; ++i) {
        const qint64 j = i + qint64(random.bounded(quint64(count - i)));
        const qint64 picked = at(j);
        moved[j] = at(i);
        drawn.push_back(picked + 1);
    }
    return drawn;
}

// Its own stream, apart from the draw's, so that one does not shift the other.
Shuffler::Shuffler(quint32 seed) : m_random(seed ^ 0x9E3779B9u) {}

Order Shuffler::next(int n)
{
    Order order = fileOrder();
    for (int i = qMin(n, QuestionModel::MaxVariants) - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(m_random.bounded(i + 1))]);
    return order;
}

} // namespace QuestionDraw
