// SPDX-License-Identifier: GPL-3.0-or-later
// Which file's value a start takes: system-wide, the user's, or none.
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The temporary folder belongs to the object and outlives a single row, so sources() has to empty
// it each time. fairTest() uses a folder of its own.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // name: "sys1" (first of XDG_CONFIG_DIRS), "sys2" or "user".
    void put(const QString &name, const QByteArray &ini) const
    {
        // Opening a file for writing does not create its folders, so both levels are made first.
        QDir().mkpath(tmp.filePath(name + QStringLiteral("/ormivar")));
        QFile f(tmp.filePath(name + QStringLiteral("/ormivar/ormivar.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
    }

private Q_SLOTS:
    // The file columns go from the weakest source to the strongest: sys2, sys1, user. An empty
    // entry means that the file does not exist, and an empty expectation that the key was set
    // nowhere.
    void sources_data()
    {
        QTest::addColumn<QByteArray>("sys2");
        QTest::addColumn<QByteArray>("sys1");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("questions");
        QTest::addColumn<QString>("results");
        QTest::newRow("no files") << QByteArray() << QByteArray() << QByteArray() << QString()
                                  << QString();
        QTest::newRow("lab file only")
            << QByteArray() << QByteArray("questions=/srv/t/QWST.txt\nresults=/srv/r\n")
            << QByteArray() << QStringLiteral("/srv/t/QWST.txt") << QStringLiteral("/srv/r");
        QTest::newRow("user overrides one key")
            << QByteArray() << QByteArray("questions=/srv/t/QWST.txt\nresults=/srv/r\n")
            << QByteArray("results=/home/me/r\n") << QStringLiteral("/srv/t/QWST.txt")
            << QStringLiteral("/home/me/r");
        // Files are merged key by key: results comes from sys1, while questions, which sys1 lacks,
        // still comes from sys2.
        QTest::newRow("first config dir wins over the later")
            << QByteArray("results=/later\nquestions=/q\n") << QByteArray("results=/first\n")
            << QByteArray() << QStringLiteral("/q") << QStringLiteral("/first");
        QTest::newRow("empty value keeps the earlier")
            << QByteArray() << QByteArray("results=/srv/r\n") << QByteArray("results=\n")
            << QString() << QStringLiteral("/srv/r");
        // The @ stands for the temporary folder and is filled in by sources(). A relative path
        // counts from the folder of the file that names it, here sys1/ormivar, not from the
        // current directory.
        QTest::newRow("relative to the file's folder")
            << QByteArray() << QByteArray("questions=tests/QWST.txt\n") << QByteArray()
            << QStringLiteral("@sys1/ormivar/tests/QWST.txt") << QString();
        QTest::newRow("Cyrillic path")
            << QByteArray() << QByteArray() << QByteArray("results=/srv/Результаты\n") << QString()
            << QStringLiteral("/srv/Результаты");
    }
    void sources()
    {
#ifdef Q_OS_WIN
        QSKIP("the XDG config dirs are Linux's; windowsPlaces() has Windows' own");
#endif
        QFETCH(QByteArray, sys2);
        QFETCH(QByteArray, sys1);
        QFETCH(QByteArray, user);
        QFETCH(QString, questions);
        QFETCH(QString, results);
        // Files of the previous row would otherwise be read in a row that leaves them out. This
        // removes the folder itself too, so it is made again.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        const QByteArray files[] = {sys1, sys2, user};
        const char *names[] = {"sys1", "sys2", "user"};
        for (int i = 0; i < 3; ++i)
            if (!files[i].isEmpty())
                put(QString::fromLatin1(names[i]), files[i]);
        // Both variables must be set before load(), which would otherwise look in the real
        // configuration of whoever runs the tests. In the colon-separated list the first folder
        // has priority, so sys1 comes before sys2.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("user"))));
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(tmp.filePath(QStringLiteral("sys1")) + QLatin1Char(':') +
                                  tmp.filePath(QStringLiteral("sys2"))));
        const Settings s = Settings::load();
        QCOMPARE(s.questions,
                 questions.replace(QStringLiteral("@"), tmp.path() + QLatin1Char('/')));
        QCOMPARE(s.results, results);
    }

    // The fair-test keys: off without them, a later file over an earlier one, and a value
    // that is not one of theirs leaves the earlier file's.
    void fairTest_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("taken"); // pick|shuffle|review
        QTest::newRow("none") << QByteArray() << QByteArray() << "0|0|";
        QTest::newRow("the lab's") << QByteArray("pick=20\nshuffle_variants=true\nreview=marks\n")
                                   << QByteArray() << "20|1|marks";
        // A review of off is a real value that clears the lab's marks, unlike an empty value,
        // which keeps the earlier one.
        QTest::newRow("the user's over the lab's")
            << QByteArray("pick=20\nshuffle_variants=true\nreview=marks\n")
            << QByteArray("pick=5\nshuffle_variants=false\nreview=off\n") << "5|0|";
        // Each key is judged by itself: -3 and all are both refused, so 20 and answers remain.
        // Neither file sets shuffle_variants, which stays 0.
        QTest::newRow("wrong values keep the lab's")
            << QByteArray("pick=20\nreview=answers\n") << QByteArray("pick=-3\nreview=all\n")
            << "20|0|answers";
    }
    void fairTest()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, user);
        QFETCH(QString, taken);
        QTemporaryDir d;
        QStringList files;
        // The order matters, since fromFiles() lets later files override earlier ones: the lab's
        // comes first, then the user's. Each file is closed at the end of its pass, before the
        // settings are read.
        for (auto [name, bytes] : {std::pair{"lab.conf", lab}, std::pair{"user.conf", user}}) {
            const QString path = d.filePath(QString::fromLatin1(name));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            files << path;
        }
        const Settings s = Settings::fromFiles(files);
        // Joins the three values into one string, so that a failure shows them all at once; with
        // nothing set it reads 0|0| and ends in an empty review.
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(s.pick).arg(int(s.shuffleVariants)).arg(s.review),
                 taken);
    }

#ifdef Q_OS_WIN
    // The lab's file in the machine's program data first, so that the user's roaming
    // application data overrides it (and a lock there holds); Windows names both folders
    // in the environment too.
    void windowsPlaces()
    {
        // An unset variable gives a null string instead of a path starting at the root.
        // Backslashes are turned into slashes so that the strings can be compared directly.
        const auto place = [](const char *variable) {
            const QString dir = qEnvironmentVariable(variable);
            return dir.isEmpty()
                       ? QString()
                       : QDir::fromNativeSeparators(dir) + QStringLiteral("/ormivar/ormivar.conf");
        };
        const QStringList expected = {place("ProgramData"), place("APPDATA")};
        // If either variable is missing, the test stops here with a clear cause before the lists
        // are compared.
        QVERIFY(!expected.contains(QString()));
        QCOMPARE(Settings::files(), expected);
    }
#endif

    // The example a lab copies reads as the README says.
    void labExample()
    {
#ifdef Q_OS_WIN
        QSKIP("the example is a Linux lab's file: its /mnt paths take the drive there");
#endif
        // EXAMPLES_DIR has to be a string literal, as it is joined to the file name at compile
        // time. The paths in the example are absolute, so they must come back unchanged.
        const Settings s = Settings::fromFiles({QStringLiteral(EXAMPLES_DIR "/ormivar.conf")});
        QCOMPARE(s.questions, QStringLiteral("/mnt/school/informatika/QWST.txt"));
        QCOMPARE(s.results, QStringLiteral("/mnt/school/results"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
