// SPDX-License-Identifier: GPL-3.0-or-later
// A lab's full screen: the window in the middle of a background of its colour, closed as the
// window is, and each time the pupil switches away during a run counted in the record.
#include "form/FullScreen.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "support/Harness.h"

#include <QPushButton>

namespace {

struct Journaled : Harness {
    QString results = dir.filePath(QStringLiteral("results"));
    QString waiting = dir.filePath(QStringLiteral("waiting"));
    explicit Journaled(bool fullscreen)
    {
        QDir().mkpath(results);
        write(fixture(QStringLiteral("two-questions-lf.txt")));
        form->CountSwitches = fullscreen;
        useJournal(results, waiting);
    }
    Journal::Record only() const
    {
        flushJournal();
        const auto all = records(results);
        if (all.size() != 1)
            qFatal("expected one record, found %d", int(all.size()));
        return all.first();
    }
};

} // namespace

class TestFullScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window's place on a background: its middle, at the window's full width.
    void placement_data()
    {
        QTest::addColumn<QSize>("background");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(616, 317);
        QTest::newRow("1920x1080 at scale 2") << QSize(960, 540) << QPoint(136, 47);
        QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(168, 161);
        QTest::newRow("the window's own size") << QSize(688, 446) << QPoint(0, 0);
    }
    void placement()
    {
        QFETCH(QSize, background);
        QFETCH(QPoint, place);
        QCOMPARE(FullScreen::placeOf(background, QSize(688, 446)), place);
        Harness h;
        {
            FullScreen screen(h.form.get());
            screen.resize(background);
            screen.show();
            QCOMPARE(h.form->parentWidget(), &screen);
            QCOMPARE(h.form->pos(), place);
            QVERIFY(h.form->isVisible());
            // The window's own colour all round it, above the other windows.
            QCOMPARE(screen.palette().color(QPalette::Window), QColor(0, 223, 223));
            QVERIFY(screen.windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(screen.windowFlags() & Qt::FramelessWindowHint);
            QVERIFY(h.form->CountSwitches);
            const QImage shot = screen.grab().toImage();
            // The background round the window, and the window's red frame on it.
            if (place.x() > 2)
                QCOMPARE(shot.pixelColor(2, 2), QColor(0, 223, 223));
            QCOMPARE(shot.pixelColor(place.x() + 1, place.y() + 200), QColor(Qt::red));
        }
        // Given back as a window of its own.
        QVERIFY(h.form->isWindow());
    }

    // Exit closes the background with the window; the window manager's close of the
    // background asks the window, which in a lab's run asks the pupil.
    void closing_data()
    {
        QTest::addColumn<bool>("lab");
        QTest::addColumn<bool>("leave"); // the pupil's answer to «Закончить тест?»
        QTest::addColumn<bool>("closed");
        QTest::newRow("no lab: closes") << false << false << true;
        QTest::newRow("a lab's run, the pupil stays") << true << false << false;
        QTest::newRow("a lab's run, the pupil leaves") << true << true << true;
    }
    void closing()
    {
        QFETCH(bool, lab);
        QFETCH(bool, leave);
        QFETCH(bool, closed);
        Journaled h(true);
        if (!lab)
            h.form->AskForPupil = false;
        int asked = 0;
        h.form->ConfirmLeave = [&] {
            ++asked;
            return leave;
        };
        FullScreen screen(h.form.get());
        screen.resize(1024, 768);
        screen.show();
        h.start();
        if (lab)
            h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QVERIFY(h.form->Button1->isVisible());
        QCOMPARE(screen.close(), closed);
        QCOMPARE(screen.isVisible(), !closed);
        QCOMPARE(h.form->isVisible(), !closed);
        QCOMPARE(asked, lab ? 1 : 0);
        if (closed)
            return;
        // Exit, said yes to, takes the background with it.
        h.form->ConfirmLeave = [] { return true; };
        h.form->Button3->click();
        QVERIFY(!screen.isVisible());
    }

    // Switching away is counted during a run only, and the record says how many times; a
    // window not on the full screen counts nothing and writes nothing new.
    void counted_data()
    {
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<int>("before"); // switches before Start
        QTest::addColumn<int>("during");
        QTest::addColumn<int>("after");       // after the grade
        QTest::addColumn<qint64>("recorded"); // -1: no field
        QTest::newRow("never") << true << 0 << 0 << 0 << qint64(0);
        QTest::newRow("twice during the run") << true << 0 << 2 << 0 << qint64(2);
        QTest::newRow("before Start and after the grade") << true << 3 << 1 << 4 << qint64(1);
        QTest::newRow("not on the full screen") << false << 1 << 2 << 1 << qint64(-1);
    }
    void counted()
    {
        QFETCH(bool, fullscreen);
        QFETCH(int, before);
        QFETCH(int, during);
        QFETCH(int, after);
        QFETCH(qint64, recorded);
        Journaled h(fullscreen);
        QList<qint64> said;
        connect(h.form.get(), &TForm1::switchedAway, this, [&](qint64 n) { said << n; });
        for (int i = 0; i < before; ++i)
            h.form->SwitchedAway();
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        for (int i = 0; i < during; ++i)
            h.form->SwitchedAway();
        h.next();
        h.next();
        QVERIFY(h.form->Button2->isVisible());
        for (int i = 0; i < after; ++i)
            h.form->SwitchedAway();
        const Journal::Record r = h.only();
        QCOMPARE(r.endedBy, Outcome::Ending::Finished);
        QCOMPARE(r.switchedAway.value_or(-1), recorded);
        QCOMPARE(Journal::Record::fromJson(r.toJson())->switchedAway.value_or(-1), recorded);
        QCOMPARE(r.toJson().contains("switched_away"), fullscreen);
        QCOMPARE(said.size(), fullscreen ? during : 0);
    }
};

QTEST_MAIN(TestFullScreen)
#include "tst_fullscreen.moc"
