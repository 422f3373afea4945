// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ServerTime.h"

namespace ServerTime {

Countdown follow(qint64 total, qint64 left, bool clocked, qint64 now)
{
    // The bar holds at most the budget; a server never gives more.
    const qint64 kept = qBound<qint64>(0, left, qMax<qint64>(total, 0));
    Countdown c;
    c.timeLeft = qMax<qint64>(kept, 1);
    if (clocked)
        c.from = now - (total - kept) * 1000;
    return c;
}

} // namespace ServerTime
