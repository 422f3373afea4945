// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's budget against the wall clock: a one-question test (20 s) started
// PHASE milliseconds after the window, so that the click falls between two ticks
// of a timer that has run since start-up. Prints how long after the click the
// results came, less the stated budget.

#include "BenchApp.h"
#include "Questions.h"
#include "form/Unit1.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const int phase = argc == 2 ? std::atoi(argv[1]) : -1;
    if (phase < 0) {
        std::fprintf(stderr, "usage: %s PHASE_MS\n", argv[0]);
        return 2;
    }
    BenchApp app(argv[0]);
    QTemporaryDir dir;
    if (!enterQuestionFolder(dir, 1))
        return 1;

    TForm1 form;
    form.show();
    using Clock = std::chrono::steady_clock;
    Clock::time_point clicked;
    double late = 0;
    QTimer::singleShot(phase, Qt::PreciseTimer, &form, [&] {
        clicked = Clock::now();
        form.Button4->click();
        const qint64 budget = form.TotalTime;
        // The run says when the time has ended it.
        QObject::connect(&form, &TForm1::runEnded, &form, [&, budget](const RunEvents::Ended &e) {
            if (e.ending == Outcome::Ending::Time && clicked != Clock::time_point()) {
                late = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count() -
                       1000.0 * double(budget);
                // Once the tick's handler has finished, as the pupil would see it.
                QTimer::singleShot(0, &form, [] { QCoreApplication::quit(); });
            }
        });
    });
    app.exec();
    if (!app.NoBoxes())
        return 1;
    std::printf("%.3f\n", late);
    return 0;
}
