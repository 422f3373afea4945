// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/ServerTime.h"

namespace ServerTime {

Countdown follow(qint64 total, qint64 left, bool clocked, qint64 now)
{
    const qint64 kept = qMax<qint64>(0, left);
    Countdown c;
    c.total = qMax(total, kept);
    c.timeLeft = qMax<qint64>(kept, 1);
    if (clocked)
        c.from = now - (c.total - kept) * 1000;
    return c;
}

} // namespace ServerTime
