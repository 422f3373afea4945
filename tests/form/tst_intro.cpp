// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Speech.h"
#include "form/VideoSurface.h"
#include "media/FrameConvert.h"
#include "media/MediaPlayer.h"
#include "media/MediaStack.h"
#include "support/Harness.h"

#include <QAccessible>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QProcess>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {

// How many pixels of a region are clearly lit.
int litPixels(const QImage &img, const QRect &r)
{
    int n = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. A
    // region starting at y = 2 with height 20 covers rows 2 to 21. It must lie within the image,
    // as pixel() has no meaningful value outside it.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(img.pixel(x, y)) > 80;
    return n;
}

// The mean brightness (0 to 255) of a region of an image.
double brightness(const QImage &img, const QRect &r)
{
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += qGray(img.pixel(x, y));
    // The divisor equals the number of pixels visited, so the region must not be empty. The sum is
    // a double, so the mean keeps its fraction.
    return sum / (r.width() * r.height());
}

#ifndef Q_OS_WIN
// Whether the process has a shared library whose file name starts with name.
bool libraryLoaded(const QByteArray &name)
{
    // On Linux this file lists what is mapped into the running process, with the path of each
    // mapped library.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties the match to the start of a path component, and the open end lets any suffix
    // follow: "libjack" finds "/libjack.so.0" but not "/mylibjack.so".
    return maps.readAll().contains("/" + name);
}
#endif

} // namespace

class TestIntro : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other tests and runs none of them if it fails, so a clip
    // that is not there is reported once, with its path.
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(TForm1::BundledIntro()), qPrintable(TForm1::BundledIntro()));
    }

    void ticks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("surface");
        // The surface goes with the clip, and the player with its pipeline and sinks.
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
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        const int left = form.x();
        for (int i = 0; i < ticks; ++i)
            form.Timer2Timer();
        QCOMPARE(form.width(), width);
        QCOMPARE(form.height(), 446);
        QCOMPARE(form.x(), left); // it grows to the right
        // Centred at its full width: the welcome screen in the middle of the screen.
        const QRect screen = form.screen()->geometry();
        QCOMPARE(form.x() - screen.x(), (screen.width() - 688) / 2);
        QCOMPARE(form.y() - screen.y(), (screen.height() - 446) / 2);
        // Then Start has the focus, and the reader is told the welcome.
        QCOMPARE(form.focusWidget() == form.Button4, !surface);
        QCOMPARE(form.Announcer->said().startsWith(QStringLiteral("Добро пожаловать в Ормивар! "
                                                                  "Данная программа")),
                 !surface);
        QCOMPARE(form.OleContainer1->isVisible(), surface);
        QCOMPARE(form.Button4->isEnabled(), !surface);
        QVERIFY(!form.OleContainer1->isEnabled());
        QCOMPARE(form.OleContainer1->geometry(), QRect(0, -8, 644, 511));
        // A screen reader is told only of what the pupil can see.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
        QStringList read;
        for (int i = 0; i < window->childCount(); ++i)
            read << window->child(i)->object()->objectName();
        if (surface)
            QCOMPARE(read, QStringList{QStringLiteral("OleContainer1")});
        else
            QVERIFY(read.contains(QStringLiteral("Label26")) &&
                    read.contains(QStringLiteral("Button4")));
        QCOMPARE(form.MediaPlayer1->Player() != nullptr, surface);
        QCOMPARE(form.findChildren<QMediaPlayer *>().size(), surface ? 1 : 0);
        QCOMPARE(form.findChildren<QAudioOutput *>().size(), surface ? 1 : 0);
        QCOMPARE(form.findChildren<QVideoSink *>().size(), surface ? 1 : 0);
    }

    // Once released the player is gone for good: a late Play only records it.
    void playAfterTheIntro()
    {
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        for (int i = 0; i < 12; ++i)
            form.Timer2Timer();
        // The call must return normally; its failure shows in ErrorText, and no new player may be
        // created for it.
        form.MediaPlayer1->Play();
        QVERIFY(!form.MediaPlayer1->ErrorText().isEmpty());
        QCOMPARE(form.MediaPlayer1->Player(), nullptr);
    }

    // The clip's libraries stay loaded for the lesson, but their pages go back to
    // the system, and the program goes on as before.
    void pagesGoBackAfterTheIntro()
    {
        Harness h; // for its folder and its box recorder
        // One question with four answers, of which only the first is marked with a plus. The steps
        // at the end tick CheckBox1 and expect 4 in Label14.
        h.write("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // Waiting for a frame makes sure the decoding libraries are loaded and in use; otherwise
        // there would be little to give back.
        QTRY_VERIFY(form.OleContainer1->HasFrame());
        for (int i = 0; i < 12; ++i)
            form.Timer2Timer();
        // Handles events left over from the ticks now, so that their effect on memory does not
        // fall between the two readings.
        QCoreApplication::processEvents();
        const qint64 before = procStatus("VmRSS:");
        MediaStack::ReleaseLibraryPages();
        const qint64 after = procStatus("VmRSS:");
        qInfo("resident %lld kB -> %lld kB", before, after);
        // The figures are in kB, so the drop must exceed 4 MB. A Sanitized build only prints them.
        if (!Sanitized)
            QVERIFY2(before - after > 4 * 1024, qPrintable(QString::number(before - after)));
        // With Timer1 stopped, only the calls below drive the lesson. They also show that code
        // still runs after its pages were released, since the system reads them in again on
        // demand.
        form.Timer1->stop();
        form.Button4->click();
        form.CheckBox1->click();
        form.Button1Click();
        QCOMPARE(form.Label14->text(), QStringLiteral("4"));
        QCOMPARE(h.boxes, QStringList());
    }

    // While the surface shows, a click on Start reaches nothing.
    void surfaceTakesNoInput()
    {
        QStringList boxes;
        AppErrors::setPresenter([&](const QString &, const QString &t) { boxes << t; });
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // Three attempts at Start: the mouse at its place in the window, the space key on the
        // window, and the space key on the button itself. Button4 stays disabled until tick 12, so
        // even the last has no effect.
        QTest::mouseClick(&form, Qt::LeftButton, {}, form.Button4->geometry().center());
        QTest::keyClick(&form, Qt::Key_Space);
        QTest::keyClick(form.Button4, Qt::Key_Space);
        QVERIFY(form.Label26->isVisible());
        QCOMPARE(boxes, QStringList());
        for (int i = 0; i < 12; ++i)
            form.Timer2Timer();
        // The same button now answers. This shows that the earlier silence came from the surface
        // and the disabled state, not from a click that could never work.
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(boxes, QStringList{QStringLiteral("File not found.")}); // Start was pressed
        AppErrors::resetPresenter();
    }

    void playsIntoTheSurface()
    {
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.OleContainer1->HasFrame(), 10000);
        // Let the title come up.
        QTRY_VERIFY_WITH_TIMEOUT(form.MediaPlayer1->Player()->position() > 1500, 10000);
        const QImage shot = form.OleContainer1->grab().toImage();
        QCOMPARE(shot.size(), QSize(644, 511));
        // The picture starts 2 pixels in from the surface's corner. The strip is 20 rows high,
        // begins 30 rows above the picture's lower edge and so leaves 10 rows under it.
        const QRect strip(2, 2 + VideoSurface::PictureHeight - 30, VideoSurface::PictureWidth, 20);
        QVERIFY2(brightness(shot, strip) > 150,
                 qPrintable(QString::number(brightness(shot, strip))));
        // This region ends 30 rows above the strip, so the bright strip cannot add to the count of
        // lit pixels.
        const QRect above(2, 2, VideoSurface::PictureWidth, VideoSurface::PictureHeight - 60);
        // The still is black there; the clip's title is not.
        QVERIFY2(litPixels(shot, above) > 500, qPrintable(QString::number(litPixels(shot, above))));
        QCOMPARE(form.MediaPlayer1->ErrorText(), QString());
    }

    // The window is narrowed; the frame draws the same lines, the right one now outside.
    void paintWhileNarrow()
    {
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // The surface would cover the frame lines, so it is hidden by hand. No tick has run, which
        // keeps the window at 640.
        form.OleContainer1->hide();
        const QImage shot = form.grab().toImage();
        QCOMPARE(shot.width(), 640);
        QCOMPARE(shot.pixelColor(1, 200), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(300, 1), QColor(Qt::red));
        // Column 637 is three pixels from the right edge of the 640-wide window. A right line
        // drawn to fit the narrow window would show red here; background is expected instead.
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
        // The folder takes the clip's own name, so the path exists but cannot be opened as a file.
        // In the "missing" row nothing is created at all.
        if (kind == QLatin1String("folder"))
            QDir(dir.path()).mkdir(QStringLiteral("clip.wmv"));
        else if (kind != QLatin1String("missing")) {
            // The file object goes out of scope at the end of this block, which closes and flushes
            // it before the form opens the path.
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            if (kind == QLatin1String("text"))
                f.write(fixture(QStringLiteral("two-questions-lf.txt")));
        }
        // The constructor itself has to throw. If it returns, QFAIL ends the test; an exception of
        // another type is not caught here.
        try {
            TForm1 form(path);
            QFAIL("the form was built");
        } catch (const EMCIDeviceError &e) {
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
        // A program that went on to its welcome screen would wait for input and run into this time
        // limit.
        QVERIFY(p.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Application Error: Exception EMCIDeviceError")),
                 qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("/nonexistent/Trevisk.wmv")));
    }

    // GStreamer without parts Qt's player builds on: the box and status 1, never a
    // crash (without the playback plugin) or a wait for nothing.
    void missingPlugins_data()
    {
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QString>("named");
        QTest::newRow("no playback plugin")
            << QStringList{QStringLiteral("libgstplayback.so")} << "playbin, uridecodebin";
        QTest::newRow("no video converter")
            << QStringList{QStringLiteral("libgstvideoconvertscale.so")}
            << "videoconvert, videoscale";
        QTest::newRow("no core elements")
            << QStringList{QStringLiteral("libgstcoreelements.so")} << "input-selector, queue";
        // The asterisk is a marker, not a file name: no plugin is linked and the folder stays
        // empty. The expected names are compared as one text, so their order matters too.
        QTest::newRow("no plugins at all")
            << QStringList{QStringLiteral("*")}
            << "playbin, uridecodebin, input-selector, queue, videoconvert, videoscale";
    }
    void missingPlugins()
    {
#ifdef Q_OS_WIN
        QSKIP("GStreamer's plugins; Windows plays through Media Foundation");
#else
        QFETCH(QStringList, leftOut);
        QFETCH(QString, named);
        QTemporaryDir dir;
        QDir plugins(dir.filePath(QStringLiteral("plugins")));
        QVERIFY(plugins.mkpath(QStringLiteral(".")));
        if (leftOut != QStringList{QStringLiteral("*")}) {
            const QDir system(QStringLiteral(GST_PLUGINS_DIR));
            const QStringList all = system.entryList({QStringLiteral("*.so")}, QDir::Files);
            // Guards the setup: a wrong system folder would yield few or no plugins, and the rows
            // would then fail for another reason than the plugin left out.
            QVERIFY(all.size() > 10);
            // A plugin that is not installed under this name could not be left out, and the row
            // would test a complete set.
            for (const QString &name : leftOut)
                QVERIFY2(all.contains(name), qPrintable(name));
            for (const QString &name : all)
                if (!leftOut.contains(name))
                    QVERIFY(QFile::link(system.filePath(name), plugins.filePath(name)));
        }
        // The child gets a changed copy of the environment; this process keeps its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), plugins.path());
        env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), QString());
        // GStreamer caches what it finds in a registry file. A new one per row forces a fresh scan
        // of the linked folder and leaves the user's cache alone.
        env.insert(QStringLiteral("GST_REGISTRY_1_0"), dir.filePath(QStringLiteral("registry")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ORMIVAR_EXE), {QStringLiteral("--intro"), TForm1::BundledIntro()});
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 1, qPrintable(QString::number(p.exitCode()) + err));
        QVERIFY2(err.contains(QStringLiteral("Application Error: Exception EMCIDeviceError")),
                 qPrintable(err));
        // The full stop closes the list, so extra names fail as well: "input-selector, queue."
        // does not match a message that goes on with ", videoconvert".
        QVERIFY2(err.contains(
                     QStringLiteral("GStreamer elements needed to play the clip are missing: ") +
                     named + QLatin1Char('.')),
                 qPrintable(err));
#endif
    }

    // Without a sound server the audio sink is tried by rank; JACK's would leave
    // its database in /dev/shm until reboot.
    void soundStaysOffJack()
    {
#ifdef Q_OS_WIN
        QSKIP("JACK is GStreamer's on Linux");
#else
        // The check covers the whole process, so it is made before playing too; a library loaded
        // earlier would make the later check meaningless.
        QVERIFY(!libraryLoaded("libjack"));
        if (underWine())
            QSKIP("Wine's Media Foundation cannot open the clip");
        TForm1 form(TForm1::BundledIntro());
        form.show();
        // A position beyond 500 ms shows that playback is running, by which time the audio sink
        // has been picked.
        QTRY_VERIFY_WITH_TIMEOUT(form.MediaPlayer1->Player()->position() > 500, 10000);
        QVERIFY(!libraryLoaded("libjack"));
        QVERIFY(libraryLoaded("libgstautodetect")); // the sink was chosen
#endif
    }

    // Our own conversion of the decoders' frame layouts: white, black and red
    // pixels in studio-range BT.601 come out as such.
    void frameConversion_data()
    {
        // The format travels through the table as an int and is cast back in the test. The four
        // layouts form two pairs that differ only in the order of U and V.
        QTest::addColumn<int>("format");
        QTest::newRow("YUV420P") << int(QVideoFrameFormat::Format_YUV420P);
        QTest::newRow("YV12") << int(QVideoFrameFormat::Format_YV12);
        QTest::newRow("NV12") << int(QVideoFrameFormat::Format_NV12);
        QTest::newRow("NV21") << int(QVideoFrameFormat::Format_NV21);
    }
    void frameConversion()
    {
        QFETCH(int, format);
        const auto pf = QVideoFrameFormat::PixelFormat(format);
        // Three 2x2 blocks side by side: white, black, red.
        const int yuv[3][3] = {{235, 128, 128}, {16, 128, 128}, {81, 90, 240}};
        // In these 4:2:0 layouts each 2x2 block shares one U and one V. A 6x2 frame thus has three
        // pairs in a single chroma row, so the writes below need no row offset for them.
        QVideoFrame frame(QVideoFrameFormat(QSize(6, 2), pf));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        // Rows are bytesPerLine apart, which may be more than the 6 visible pixels. x / 2 picks
        // the block: columns 0 and 1 are white, 2 and 3 black, 4 and 5 red.
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 6; ++x)
                frame.bits(0)[row * frame.bytesPerLine(0) + x] = uchar(yuv[x / 2][0]);
        for (int b = 0; b < 3; ++b) {
            const uchar u = uchar(yuv[b][1]), v = uchar(yuv[b][2]);
            switch (pf) {
            case QVideoFrameFormat::Format_YUV420P:
                frame.bits(1)[b] = u;
                frame.bits(2)[b] = v;
                break;
            case QVideoFrameFormat::Format_YV12:
                frame.bits(1)[b] = v;
                frame.bits(2)[b] = u;
                break;
            // Here U and V alternate in one plane: block 2 has its pair at bytes 4 and 5. The
            // default branch is NV21, the one layout left in the table, with the pair reversed.
            case QVideoFrameFormat::Format_NV12:
                frame.bits(1)[2 * b] = u;
                frame.bits(1)[2 * b + 1] = v;
                break;
            default:
                frame.bits(1)[2 * b] = v;
                frame.bits(1)[2 * b + 1] = u;
                break;
            }
        }
        // Ends the write access, so that the conversion can map the frame for itself.
        frame.unmap();
        const QImage img = frameToImage(frame);
        QCOMPARE(img.size(), QSize(6, 2));
        // Whole-number YUV values cannot hit the colours exactly. Red (81, 90, 240) works out at
        // about 254, 0, 0 after clamping, so each channel may be off by 3.
        const auto near = [](QRgb got, QRgb want) {
            return qAbs(qRed(got) - qRed(want)) <= 3 && qAbs(qGreen(got) - qGreen(want)) <= 3 &&
                   qAbs(qBlue(got) - qBlue(want)) <= 3;
        };
        QVERIFY(near(img.pixel(1, 1), qRgb(255, 255, 255)));
        QVERIFY(near(img.pixel(2, 0), qRgb(0, 0, 0)));
        // Only red can reveal swapped U and V, because white and black have 128 in both. Swapped,
        // this pixel would come out blue.
        QVERIFY2(near(img.pixel(5, 1), qRgb(255, 0, 0)),
                 qPrintable(QColor(img.pixel(5, 1)).name()));
    }

    // No clip is opened first, so Play has nothing to start. It must leave a text in ErrorText and
    // not throw, as an exception would escape the test.
    void failedPlayIsOnlyRecorded()
    {
        TMediaPlayer player;
        player.Play();
        QVERIFY(!player.ErrorText().isEmpty());
    }
};

// Supplies main with the application object that the windows need. The include after it brings in
// moc's output, required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestIntro)
#include "tst_intro.moc"
