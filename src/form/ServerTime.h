// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The served run's countdown follows the class server's: the seconds it says are left take
// the place of the pupil's own, up or down, so that a restart's credited downtime shows and
// a pupil's clock never outlasts the server's deadline.

#include <QtGlobal>

#include <optional>

namespace ServerTime {

struct Countdown {
    // The whole budget: more than the test's when the teacher gave extra minutes.
    qint64 total = 0;
    qint64 timeLeft = 0;
    // Where on the pupil's clock the countdown of the whole budget would have started.
    std::optional<qint64> from;
};

// The countdown of a run of total seconds after the server said left seconds at now (on
// the pupil's clock); from unset when the ticks are a test's. With nothing left, one second
// shows, so that the next tick ends the run as a tick always does. More than the budget is
// the teacher's extra time: the budget grows to it.
Countdown follow(qint64 total, qint64 left, bool clocked, qint64 now);

} // namespace ServerTime
