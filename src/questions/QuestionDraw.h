// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which questions of a bank a run shows, and in which order its variants appear.

#include "questions/QuestionModel.h"

#include <QRandomGenerator>

#include <array>
#include <vector>

namespace QuestionDraw {

// A seed no other computer or run is likely to share.
quint32 freshSeed();

// count questions of a file numbered from 1: min(pick, count) of them in a random order, each
// once. The same seed gives the same draw. Memory grows with the draw, not with count.
std::vector<qint64> draw(qint64 count, qint64 pick, quint32 seed);

// Box k shows the question's variant order[k] (from 0, in the file's order).
using Order = std::array<int, QuestionModel::MaxVariants>;
// Each box its own variant.
constexpr Order fileOrder()
{
    return {0, 1, 2, 3, 4, 5};
}
static_assert(QuestionModel::MaxVariants == 6, "fileOrder() names every box");

// Orders of a run's variants: for a question of n variants (at most MaxVariants), the
// first n boxes shuffled; boxes past n keep their own place.
class Shuffler {
public:
    explicit Shuffler(quint32 seed);
    Order next(int n);

private:
    QRandomGenerator m_random;
};

} // namespace QuestionDraw
