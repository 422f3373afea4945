// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one answered question is worth under the teacher's scoring.

#include "questions/QuestionModel.h"
#include "questions/Rules.h"
#include "run/Outcome.h"

#include <array>

namespace Scoring {

// A question's boxes, one for each variant it may have; those past its variants are empty.
using Boxes = std::array<bool, QuestionModel::MaxVariants>;

// The boxes a question of n variants is scored over: four at least, as a question of two or
// three always was (its missing boxes rightly empty), else one for each variant.
constexpr int scoredBoxes(int variants)
{
    return variants > 4 ? variants : 4;
}

// How a question with boxes is asked: the boxes shown (the others are rightly empty),
// whether one variant only may be chosen, and what the question is worth.
struct Form {
    int variants = 4;
    bool single = false;
    int worth = int(Outcome::PointsPerQuestion);
};

// ticked and keyed box by box. Several answers score by the teacher's scoring, in
// proportion to the worth; one answer is right or not, whatever the scoring.
Outcome::Points points(Rules::Scoring scoring, const Boxes &ticked, const Boxes &keyed,
                       const Form &form);
Outcome::Points points(Rules::Scoring scoring, const Boxes &ticked, const Boxes &keyed,
                       int variants);
// A typed answer is right or not, whatever the scoring: all of a question's points or none.
Outcome::Points typed(bool right, int worth = int(Outcome::PointsPerQuestion));

} // namespace Scoring
