// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting on a socket, a process or a timer with the event loop running.

#include <QElapsedTimer>
#include <QTest>

// Until cond or the bound; the caller then checks cond itself.
template <class F> void waitFor(F cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(5);
}
