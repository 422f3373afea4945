// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Harness.h"

#include <QElapsedTimer>
#include <QThreadPool>

namespace {

qsizetype openFiles()
{
    // Qt's pool threads (image conversions while painting) come and go with their
    // own descriptors; they are not the program's to count.
    QThreadPool::globalInstance()->waitForDone();
    return openHandles();
}

} // namespace

// A whole school day and more in one sitting: every run gives the same result,
// and nothing piles up from one pupil to the next.
class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manyRunsOfTheSampleTest()
    {
        // Under ASan freed memory waits in quarantine, so resident memory says nothing
        // there; LeakSanitizer checks that build at exit instead.
        const int warmUp = 200;
        const int runs = Sanitized ? 1000 : 10000;
        // The sample's size and the points for ticking nothing (half the maximum).
        const int sampleQuestions = 28;
        const QString nothingTicked = QStringLiteral("56");
        Harness h;
        QFile sample(QStringLiteral(EXAMPLES_DIR "/QWST.txt"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        h.write(sample.readAll());

        QElapsedTimer clock;
        clock.start();
        // Pressed as a click does, through the window's error handler.
        h.form->Button4->click();
        qint64 fdsAfterWarmUp = 0, rssAfterWarmUp = 0;
        for (int run = 1; run <= runs; ++run) {
            int questions = 0;
            while (h.form->Button1->isVisible() && questions <= sampleQuestions) {
                h.form->Button1->click();
                ++questions;
            }
            if (questions != sampleQuestions || h.text(QStringLiteral("Label14")) != nothingTicked)
                QFAIL(qPrintable(QStringLiteral("run %1: %2 questions, %3 points")
                                     .arg(run)
                                     .arg(questions)
                                     .arg(h.text(QStringLiteral("Label14")))));
            h.form->Button2->click();
            // What the event loop does between a pupil's clicks.
            QCoreApplication::processEvents();
            if (run == warmUp) {
                fdsAfterWarmUp = openFiles();
                rssAfterWarmUp = procStatus("VmRSS:");
            }
        }
        const qint64 fds = openFiles();
        const qint64 rss = procStatus("VmRSS:");
        qInfo("%d runs in %lld ms; open files %lld -> %lld; resident %lld kB -> %lld kB", runs,
              clock.elapsed(), fdsAfterWarmUp, fds, rssAfterWarmUp, rss);

        QCOMPARE(h.boxes, QStringList());
        QCOMPARE(fds, fdsAfterWarmUp);
        if (!Sanitized)
            QVERIFY2(rss - rssAfterWarmUp < 2 * 1024,
                     qPrintable(QStringLiteral("%1 kB more").arg(rss - rssAfterWarmUp)));
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
