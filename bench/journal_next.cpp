// SPDX-License-Identifier: GPL-3.0-or-later
// What the journal adds to a Next press: the same long run with and without a results folder,
// pressed in turns so that the disk's mood falls on both alike.
#include "Questions.h"
#include "app/Listeners.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "results/RunRecorder.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Opens two windows on the same generated question file, hooks a recorder to one of them, and
// times Button1Click on each in alternation. Both are taken through their opening steps first, the
// recorded one with its two fields filled in, so only the presses are timed. The medians come out
// in microseconds, the plain window's first.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppErrors::setPresenter(
        [](const QString &, const QString &text) { qFatal("%s", qPrintable(text)); });
    const int presses = argc > 1 ? std::atoi(argv[1]) : 300;
    // A second argument picks the disk to be measured; without it the folder lands in the system's
    // temporary place, which may be held in memory.
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    const QString file = tmp.filePath(QStringLiteral("QWST.txt"));
    // Ten spare questions: 300 presses meet a file of 310, so the last timed press still has a
    // question to go to.
    writeQuestions(file, presses + 10);
    QDir().mkpath(tmp.filePath(QStringLiteral("results")));

    TForm1 plain, journaled;
    for (TForm1 *f : {&plain, &journaled}) {
        f->Timer1->stop();
        f->QuestionFileName = file;
    }
    RunRecorder recorder(tmp.filePath(QStringLiteral("results")),
                         tmp.filePath(QStringLiteral("waiting")));
    Listeners::journal(journaled, recorder);
    plain.Button4Click();
    journaled.Button4Click();
    journaled.Edit1->setText(QStringLiteral("Бенчмарк"));
    journaled.Edit2->setText(QStringLiteral("11А"));
    journaled.Button5Click();

    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    for (int i = 0; i < presses; ++i) {
        for (TForm1 *f : {&plain, &journaled}) {
            const auto t0 = Clock::now();
            f->Button1Click();
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            (f == &plain ? a : b).push_back(us);
        }
    }
    // Sorts its own copy; an even count takes the upper of the middle pair, so 300 presses give
    // v[150].
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%.1f %.1f\n", median(a), median(b));
    return 0;
}
