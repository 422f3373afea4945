// SPDX-License-Identifier: GPL-3.0-or-later
// A pupil's computer in miniature for the journal tests: saves records as a run does,
// as another user or killed at a chosen step.
#include "results/Journal.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <unistd.h>

namespace {

const char *said(Journal::Saved saved)
{
    switch (saved) {
    case Journal::Saved::Delivered: return "delivered";
    case Journal::Saved::Waiting: return "waiting";
    case Journal::Saved::Lost: return "lost";
    }
    return "?";
}

// A run as the window makes it, begun and ended; prints where its record went.
int run(const QStringList &args)
{
    Journal::Run run(args[2], args[3]);
    run.record.name = QStringLiteral("Probe %1").arg(::getpid());
    run.record.klass = QStringLiteral("10А");
    run.begin(args[4]);
    run.end(Outcome::Ending::Exit, QString(), [](Journal::Saved saved) {
        std::printf("%s\n", said(saved));
        std::fflush(stdout);
    });
    run.flush();
    return 0;
}

} // namespace

// journal_probe RESULTS WAITING STARTED(ISO) SAVES [KILL-STEP]
// Saves SAVES versions of one record (points 1, 2, ...) and prints "NAME delivered|waiting|lost"
// after each; with KILL-STEP the last save dies before that step, as a switched-off PC would.
// journal_probe --run RESULTS WAITING QUESTIONS
// One run of QUESTIONS as the window's journal writes it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--run"))
        return run(args);
    if (args.size() < 5)
        return 2;
    const QDateTime started = QDateTime::fromString(args[3], Qt::ISODate);
    const int saves = args[4].toInt();
    const int killAt = args.size() > 5 ? args[5].toInt() : -1;
    const QString name = Journal::uniqueName(started);
    Journal::Writer writer(args[1], args[2], name);
    Journal::Record r;
    r.name = QStringLiteral("Probe %1").arg(::getpid());
    r.klass = QStringLiteral("10А");
    r.started = started;
    r.sha256 = QString(64, QLatin1Char('0'));
    r.questionCount = r.maximum = 100;
    for (int i = 1; i <= saves; ++i) {
        if (i == saves && killAt >= 0)
            Journal::setFaultHook([killAt](Journal::Step s, const QString &) {
                if (int(s) == killAt)
                    ::_exit(9);
                return 0;
            });
        r.points = i;
        std::printf("%s %s\n", qPrintable(name), said(writer.save(r)));
        std::fflush(stdout);
    }
    // What a pupil could see of the folder.
    std::printf("list %s\n",
                QDir(args[1]).entryList(QDir::Files | QDir::Hidden).isEmpty() ? "empty" : "shown");
    return 0;
}
