// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Scoring.h"

namespace Scoring {

Outcome::Points points(Rules::Scoring scoring, const std::array<bool, 4> &ticked,
                       const std::array<bool, 4> &keyed, int variants)
{
    int matches = 0, correct = 0, wrong = 0, rightTicks = 0, wrongTicks = 0;
    for (int k = 0; k < 4; ++k) {
        matches += ticked[size_t(k)] == keyed[size_t(k)];
        if (k >= variants)
            continue;
        (keyed[size_t(k)] ? correct : wrong) += 1;
        if (ticked[size_t(k)])
            (keyed[size_t(k)] ? rightTicks : wrongTicks) += 1;
    }
    switch (scoring) {
    case Rules::Scoring::PerQuestion: return Outcome::Points::whole(matches == 4 ? 4 : 0);
    case Rules::Scoring::Deduction: {
        // 4/c = 48/c twelfths.
        qint64 t = 0;
        if (correct > 0)
            t += qint64(rightTicks) * 48 / correct;
        if (wrong > 0)
            t -= qint64(wrongTicks) * 48 / wrong;
        return {qMax<qint64>(t, 0)};
    }
    case Rules::Scoring::PerVariant: break;
    }
    return Outcome::Points::whole(matches);
}

Outcome::Points typed(bool right)
{
    return Outcome::Points::whole(right ? Outcome::PointsPerQuestion : 0);
}

} // namespace Scoring
