// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Scoring.h"

namespace Scoring {

Outcome::Points points(Rules::Scoring scoring, const Boxes &ticked, const Boxes &keyed,
                       const Form &form)
{
    const qint64 worth = form.worth, unit = Outcome::Points::Unit;
    const int boxes = scoredBoxes(qBound(0, form.variants, QuestionModel::MaxVariants));
    int matches = 0, correct = 0, wrong = 0, rightTicks = 0, wrongTicks = 0;
    for (int k = 0; k < boxes; ++k) {
        matches += ticked[size_t(k)] == keyed[size_t(k)];
        if (k >= form.variants)
            continue;
        (keyed[size_t(k)] ? correct : wrong) += 1;
        if (ticked[size_t(k)])
            (keyed[size_t(k)] ? rightTicks : wrongTicks) += 1;
    }
    // The one right choice, or nothing: a choice between variants has no part right.
    if (form.single)
        return Outcome::Points::whole(rightTicks == 1 && wrongTicks == 0 ? worth : 0);
    switch (scoring) {
    case Rules::Scoring::PerQuestion: return Outcome::Points::whole(matches == boxes ? worth : 0);
    case Rules::Scoring::Deduction: {
        // worth/c = 60·worth/c sixtieths, whole for c up to 6.
        qint64 t = 0;
        if (correct > 0)
            t += qint64(rightTicks) * unit * worth / correct;
        if (wrong > 0)
            t -= qint64(wrongTicks) * unit * worth / wrong;
        return {qMax<qint64>(t, 0)};
    }
    case Rules::Scoring::PerVariant: break;
    }
    // A box is worth a quarter of the question, or a fifth or a sixth of one of five or six.
    return {qint64(matches) * unit * worth / boxes};
}

Outcome::Points points(Rules::Scoring scoring, const Boxes &ticked, const Boxes &keyed,
                       int variants)
{
    Form form;
    form.variants = variants;
    return points(scoring, ticked, keyed, form);
}

Outcome::Points typed(bool right, int worth)
{
    return Outcome::Points::whole(right ? worth : 0);
}

} // namespace Scoring
