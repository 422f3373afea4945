// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one answered question is worth under the teacher's scoring.

#include "questions/Rules.h"
#include "run/Outcome.h"

#include <array>

namespace Scoring {

// ticked and keyed box by box; variants: the boxes shown (the others are rightly empty).
Outcome::Points points(Rules::Scoring scoring, const std::array<bool, 4> &ticked,
                       const std::array<bool, 4> &keyed, int variants);
// A typed answer is right or not, whatever the scoring: all of a question's points or none.
Outcome::Points typed(bool right);

} // namespace Scoring
