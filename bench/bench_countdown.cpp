// SPDX-License-Identifier: GPL-3.0-or-later
// The countdown against the wall clock: a run long enough not to end, left to
// tick for SECONDS real seconds (bench/run.sh keeps every core busy meanwhile).
// Prints the seconds the pupil was shown as gone, the wall clock's, and the
// ticks' phase drift; beside them the same for a bare precise timer in the same
// event loop, the floor of what Qt's timers give under that load.

#include "BenchApp.h"
#include "Questions.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Phase drift: how far the last tick is from where whole seconds after the
// first would put it. Also the worst single tick's distance from that grid.
void report(const char *what, const std::vector<Clock::time_point> &ticks)
{
    if (ticks.size() < 2) {
        std::printf("%s_ticks %zu\n", what, ticks.size());
        return;
    }
    const double span = ms(ticks.back() - ticks.front());
    const double drift = span - 1000.0 * double(ticks.size() - 1);
    double worst = 0;
    for (size_t i = 0; i < ticks.size(); ++i)
        worst = std::max(worst, std::abs(ms(ticks[i] - ticks.front()) - 1000.0 * double(i)));
    std::printf("%s_ticks %zu\n%s_drift_ms %.3f\n%s_worst_ms %.3f\n", what, ticks.size(), what,
                drift, what, worst);
}

} // namespace

int main(int argc, char *argv[])
{
    const int seconds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (seconds < 2) {
        std::fprintf(stderr, "usage: %s SECONDS (at least 2)\n", argv[0]);
        return 2;
    }
    BenchApp app(argv[0]);
    QTemporaryDir dir;
    // 20 seconds a question: enough questions that the time cannot run out.
    if (!enterQuestionFolder(dir, seconds / 20 + 5))
        return 1;

    TForm1 form;
    form.show();
    std::vector<Clock::time_point> formTicks, bareTicks;
    formTicks.reserve(size_t(seconds) + 8);
    bareTicks.reserve(size_t(seconds) + 8);

    Clock::time_point started;
    qint64 shownAtStart = 0;
    // A pupil presses Start at any moment between two ticks: here, half a
    // second after the first one.
    QTimer::singleShot(1500, Qt::PreciseTimer, &form, [&] {
        AppErrors::guard([&] { form.Button4Click(); });
        started = Clock::now();
        shownAtStart = form.Label22->text().toLongLong();
        QObject::connect(form.Timer1, &QTimer::timeout, &form,
                         [&] { formTicks.push_back(Clock::now()); });
        auto *bare = new QTimer(&form);
        bare->setTimerType(Qt::PreciseTimer);
        bare->setInterval(1000);
        QObject::connect(bare, &QTimer::timeout, &form, [&] { bareTicks.push_back(Clock::now()); });
        bare->start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &form, [&] {
            const double wall = ms(Clock::now() - started) / 1000.0;
            const qint64 gone = shownAtStart - form.Label22->text().toLongLong();
            std::printf("wall_s %.3f\nshown_s %lld\n", wall, gone);
            report("form", formTicks);
            report("bare", bareTicks);
            QCoreApplication::quit();
        });
    });
    app.exec();
    if (!app.NoBoxes())
        return 1;
    return formTicks.size() >= 2 ? 0 : 1;
}
