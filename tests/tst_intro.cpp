/*
 * Checks the intro window from its construction on a clip to the moment its Start button can be
 * used. Most tests build a TForm1 on the bundled clip, show it, and then either call its timer
 * handler by hand or let the event loop play the video. The results are read from the geometry and
 * state of the widgets and from the pixels of grabbed images. Clips that cannot be played must
 * make the constructor throw, and the built program is also run as a separate process to see how
 * that failure ends it.
 */
#include "Harness.h"
#include "MediaPlayer.h"
#include "VideoSurface.h"

#include <QMediaPlayer>
#include <QProcess>

namespace {

// How many pixels of a region are clearly lit.
int litPixels(const QImage &img, const QRect &r)
{
    // QRect::bottom() and right() are the last row and column inside the region, hence the <= in
    // the loops. Each comparison adds 0 or 1. The region must lie within the image.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(img.pixel(x, y)) > 80;
    return n;
}

// The mean brightness (0 to 255) of a region of an image.
double brightness(const QImage &img, const QRect &r)
{
    // The sum is divided by the area, so the region must not be empty: 0 / 0 would give NaN, and
    // every comparison with that is false.
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qGray(img.pixel(x, y));
    return sum / (r.width() * r.height());
}

} // namespace

class TestIntro : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other tests and skips them if it fails, so a missing clip
    // is reported once, with its path, and not as a failure of each form.
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(TForm1::BundledIntro()), qPrintable(TForm1::BundledIntro()));
    }

    // Ticks 11 and 12 stand on either side of the change. Ticks 13 and 100 show that it happens
    // once: the width stays 688 and does not grow with each further tick.
    void ticks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("surface");
        QTest::newRow("at start") << 0 << 640 << true;
        QTest::newRow("tick 11") << 11 << 640 << true;
        QTest::newRow("tick 12") << 12 << 688 << false;
        QTest::newRow("tick 13") << 13 << 688 << false;
        QTest::newRow("tick 100") << 100 << 688 << false;
    }
    void ticks()
    {
        QFETCH(int, ticks);
        QFETCH(int, width);
        QFETCH(bool, surface);
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // Taken after show(), when the window has its place, so that the later comparison sees
        // only a move caused by the ticks.
        const int left = form.x();
        for (int i = 0; i < ticks; ++i)
            form.Timer2Timer();
        QCOMPARE(form.width(), width);
        QCOMPARE(form.height(), 446);
        QCOMPARE(form.x(), left); // it grows to the right
        QCOMPARE(form.OleContainer1->isVisible(), surface);
        // The button is enabled exactly when the surface is gone; the two must change on the same
        // tick.
        QCOMPARE(form.Button4->isEnabled(), !surface);
        QVERIFY(!form.OleContainer1->isEnabled());
        // The surface reaches from y = -8 to 502 and is 644 wide, so it covers the whole 640 by
        // 446 window while it shows.
        QCOMPARE(form.OleContainer1->geometry(), QRect(0, -8, 644, 511));
    }

    // While the surface shows, a click on Start reaches nothing.
    void surfaceTakesNoInput()
    {
        QStringList boxes;
        // Messages are collected here in place of being shown, so a box cannot block the test and
        // its text can be compared.
        AppErrors::setPresenter([&](const QString &, const QString &t) { boxes << t; });
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // Three ways to press the button are tried: a click at its place in the form, a key sent
        // to the form, and a key sent to the button itself.
        QTest::mouseClick(&form, Qt::LeftButton, {}, form.Button4->geometry().center());
        QTest::keyClick(&form, Qt::Key_Space);
        QTest::keyClick(form.Button4, Qt::Key_Space);
        QVERIFY(form.Label26->isVisible());
        QCOMPARE(boxes, QStringList());
        // Twelve ticks are the point at which the surface goes and the button becomes enabled, as
        // in the ticks() table.
        for (int i = 0; i < 12; ++i)
            form.Timer2Timer();
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(boxes, QStringList{QStringLiteral("File not found.")}); // Start was pressed
        // The presenter holds a reference to the local list of boxes, so it must not outlive this
        // function.
        AppErrors::resetPresenter();
    }

    void playsIntoTheSurface()
    {
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // The QTRY macros keep the event loop running while they wait, up to ten seconds each, and
        // go on as soon as the condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(form.OleContainer1->HasFrame(), 10000);
        // Let the title come up.
        QTRY_VERIFY_WITH_TIMEOUT(form.MediaPlayer1->Player()->position() > 1500, 10000);
        const QImage shot = form.OleContainer1->grab().toImage();
        QCOMPARE(shot.size(), QSize(644, 511));
        // The picture starts at (2, 2) inside the surface. The strip is 20 rows high and begins 30
        // rows above the bottom of the picture, leaving 10 rows below it.
        const QRect strip(2, 2 + VideoSurface::PictureHeight - 30, VideoSurface::PictureWidth, 20);
        QVERIFY2(brightness(shot, strip) > 150,
                 qPrintable(QString::number(brightness(shot, strip))));
        // This stops 60 rows short of the bottom, so the bright strip measured above cannot add to
        // the lit pixels.
        const QRect above(2, 2, VideoSurface::PictureWidth, VideoSurface::PictureHeight - 60);
        // The still is black there; the clip's title is not.
        QVERIFY2(litPixels(shot, above) > 500, qPrintable(QString::number(litPixels(shot, above))));
        QCOMPARE(form.MediaPlayer1->ErrorText(), QString());
    }

    // The window is narrowed; the frame draws the same lines, the right one now outside.
    void paintWhileNarrow()
    {
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // The surface would cover the form's own painting in the grab.
        form.OleContainer1->hide();
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.width(), 640);
        QCOMPARE(shot.pixelColor(1, 200), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(300, 1), QColor(Qt::red));
        // This is the background colour close to the right edge. A frame fitted to the current
        // width of 640 would not pass the check for the right reason, so the inner pixel must stay
        // unpainted by it.
        QCOMPARE(shot.pixelColor(637, 200), QColor(0, 223, 223));
    }

    void unplayableClips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "Cannot find the file";
        QTest::newRow("a folder") << "folder"
                                  << "Cannot open the file";
        QTest::newRow("not a media file") << "text"
                                          << "";
        QTest::newRow("empty file") << "empty"
                                    << "";
    }
    void unplayableClips()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.wmv"));
        // A folder takes the clip's own name, a missing clip gets nothing at all, and the other
        // kinds get a real file, filled only for "text".
        if (kind == QLatin1String("folder"))
            QDir(dir.path()).mkdir(QStringLiteral("clip.wmv"));
        else if (kind != QLatin1String("missing")) {
            // The file is closed at the end of this block, so its content is on disk before the
            // form opens it.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            if (kind == QLatin1String("text"))
                f.write(fixture(QStringLiteral("two-questions-lf.txt")));
        }
        // The constructor itself must throw; reaching QFAIL means that a form was built on a clip
        // it cannot play.
        try {
            TForm1 form(path);
            QFAIL("the form was built");
        } catch (const EMCIDeviceError &e) {
            // The message is compared by its beginning only, which leaves room for details after
            // it.
            QVERIFY(!e.message().isEmpty());
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
            QVERIFY(AppErrors::startupText(e).startsWith(
                QStringLiteral("Exception EMCIDeviceError in module ")));
        }
    }

    // The real program: the box, then exit status 1, before the welcome screen.
    void startupFailsWithStatusOne()
    {
        QProcess p;
        p.setProgram(QStringLiteral(ORMIVAR_EXE));
        p.setArguments({QStringLiteral("--intro"), QStringLiteral("/nonexistent/Trevisk.wmv")});
        p.start();
        QVERIFY(p.waitForFinished(20000));
        // Status 1 counts only after a normal exit; a crash would be reported as CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Application Error: Exception EMCIDeviceError")),
                 qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("/nonexistent/Trevisk.wmv")));
    }

    void failedPlayIsOnlyRecorded()
    {
        // No clip was opened, so Play() has nothing to play. It must return without throwing and
        // leave the reason in ErrorText().
        TMediaPlayer player;
        player.Play();
        QVERIFY(!player.ErrorText().isEmpty());
    }
};

QTEST_MAIN(TestIntro)
#include "tst_intro.moc"
