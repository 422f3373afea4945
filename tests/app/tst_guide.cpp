// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's guide cannot drift from the program: every file it quotes is the example
// file, every command it shows is run on the examples and prints what the guide says.
//
// In docs/guide.ru.md a marker comment stands before each checked block:
//   <!-- example: file PATH -->    the block is the file's text
//   <!-- example: run in DIR[ as SHOWN][, rows in any order] -->
//       the block is a terminal: "$ ormivar ARGS" lines run in DIR, each followed by what
//       it prints, "$ echo $?" by its exit status. SHOWN stands for DIR in the commands and
//       in what they print; "rows in any order" for a report of a folder, whose files come
//       in the file system's order.
#include "app/Settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// EXAMPLES_DIR is a string literal set by the build. The paths in the guide's markers are taken
// relative to its parent, and the ".." stays in the text until QDir::cleanPath removes it.
const QString Source = QStringLiteral(EXAMPLES_DIR "/..");

struct Example {
    QString marker; // what follows "example:"
    QStringList block;
};

// Carriage returns are dropped so that a checkout with CRLF line ends compares equal. An
// unreadable file ends the whole test run, since a helper that returns a value cannot use QVERIFY.
QString read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r'));
}

// A marker counts only when it fills its line, and the code fence must open on the very next line.
// Text outside marked blocks is ignored.
QList<Example> examples()
{
    static const QRegularExpression marker(QStringLiteral("^<!-- example: (.*) -->$"));
    const QStringList lines =
        read(Source + QStringLiteral("/docs/guide.ru.md")).split(QLatin1Char('\n'));
    QList<Example> found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = marker.match(lines[i]);
        if (!m.hasMatch())
            continue;
        Example e{m.captured(1), {}};
        if (i + 1 >= lines.size() || !lines[i + 1].startsWith(QStringLiteral("```")))
            qFatal("guide: no code block after the marker on line %d", int(i + 1));
        for (i += 2; i < lines.size() && lines[i] != QStringLiteral("```"); ++i)
            e.block << lines[i];
        found << e;
    }
    return found;
}

// An empty dir means that the marker was not a well-formed "run in"; an empty shown means that
// paths are compared as they are.
struct Run {
    QString dir, shown;
    bool anyOrder = false;
};

Run runOf(const QString &marker)
{
    // Neither DIR nor SHOWN may hold a space. "run in a as b, rows in any order" gives a, b and
    // true: the greedy second group first takes "b," and then gives the comma back so that the
    // last group can match.
    static const QRegularExpression form(
        QStringLiteral("^run in (\\S+)(?: as (\\S+))?(, rows in any order)?$"));
    const auto m = form.match(marker);
    if (!m.hasMatch())
        return {};
    // The path is cleaned because runOne() searches the output for this exact text; a leftover
    // ".." could keep it from matching.
    return {QDir::cleanPath(Source + QLatin1Char('/') + m.captured(1)), m.captured(2),
            m.hasCaptured(3)};
}

// The program's words for one command, as a teacher's terminal shows them.
QStringList runOne(const Run &run, const QStringList &args, int *status)
{
    // Static, so all commands of one test run share this home and it is removed at exit. What one
    // command saves there, a later one can find.
    static QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The machine's own settings and folders must not show through.
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                            "XDG_RUNTIME_DIR", "HOME"})
        env.insert(QString::fromLatin1(var), home.path());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(run.dir);
    p.start(QStringLiteral(ORMIVAR_EXE), args);
    // waitForFinished() is also false when the program could not be started, so a missing
    // executable ends here as well as a crash or a run of over a minute.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        qFatal("ormivar %s did not finish", qPrintable(args.join(QLatin1Char(' '))));
    *status = p.exitCode();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The reverse of the replacement blocks() makes in the arguments: the program works with the
    // real folder, the guide shows the short name.
    if (!run.shown.isEmpty())
        out.replace(run.dir, run.shown);
    // The final newline leaves one empty element: "a\nb\n" splits into a, b and "". Only that one
    // is removed, so blank lines printed before it still count, and empty output becomes an empty
    // list.
    QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QStringList>("block");
        const QList<Example> all = examples();
        // Without a lower bound, markers that no longer match the pattern would simply yield fewer
        // rows and the test would still pass.
        QVERIFY2(all.size() >= 5, "the guide has lost its checked examples");
        for (const Example &e : all) {
            // Several blocks may run in the same folder, so the first command is added to tell
            // their rows apart. value(0) gives an empty string for an empty block.
            const QString first = e.block.value(0);
            QTest::newRow(qPrintable(e.marker.startsWith(QStringLiteral("run"))
                                         ? e.marker + QStringLiteral(": ") + first
                                         : e.marker))
                << e.marker << e.block;
        }
    }
    void blocks()
    {
        QFETCH(QString, marker);
        QFETCH(QStringList, block);
        if (marker.startsWith(QStringLiteral("file "))) {
            QStringList file =
                read(Source + QLatin1Char('/') + marker.mid(5)).split(QLatin1Char('\n'));
            // The newline at the end of the file gives an empty last element, which the block, cut
            // off at its fence, does not have.
            if (file.last().isEmpty())
                file.removeLast();
            QCOMPARE(block, file);
            return;
        }
        const Run run = runOf(marker);
        QVERIFY2(!run.dir.isEmpty() && QFileInfo(run.dir).isDir(), qPrintable(marker));
        // Kept across the loop so that "$ echo $?" sees the exit status of the command before it;
        // -1 stands until one has run.
        int status = -1;
        // No increment here: each pass consumes one command line and then its output, up to the
        // next line that starts with "$ ".
        for (qsizetype i = 0; i < block.size();) {
            const QString command = block[i++];
            QVERIFY2(command.startsWith(QStringLiteral("$ ")), qPrintable(command));
            QStringList expected;
            while (i < block.size() && !block[i].startsWith(QStringLiteral("$ ")))
                expected << block[i++];
            if (command == QStringLiteral("$ echo $?")) {
                QCOMPARE(expected, QStringList{QString::number(status)});
                continue;
            }
            // No shell is involved: words are split at spaces only, so quotes and wildcards in the
            // guide would reach the program as typed. The program's name is taken off because
            // runOne() supplies the executable.
            QStringList args = command.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QCOMPARE(args.takeFirst(), QStringLiteral("ormivar"));
            if (!run.shown.isEmpty())
                args.replaceInStrings(run.shown, run.dir);
            QStringList printed = runOne(run, args, &status);
            // Sorting both sides frees only the order; a missing, extra or repeated row still
            // fails.
            if (run.anyOrder) {
                printed.sort();
                expected.sort();
            }
            // Both texts go into a single arg() call, so a "%2" inside the first is not taken for
            // a place to fill.
            QVERIFY2(printed == expected,
                     qPrintable(QStringLiteral("the guide shows:\n%1\nthe program prints:\n%2")
                                    .arg(expected.join(QLatin1Char('\n')),
                                         printed.join(QLatin1Char('\n')))));
        }
    }

    // Every file in examples/guide/ is in the guide, quoted or run on.
    void everyExampleShown()
    {
        const QString root = Source + QStringLiteral("/examples/guide");
        QStringList shown;
        for (const Example &e : examples()) {
            if (e.marker.startsWith(QStringLiteral("file "))) {
                shown << QDir::cleanPath(Source + QLatin1Char('/') + e.marker.mid(5));
                continue;
            }
            const Run run = runOf(e.marker);
            for (const QString &line : e.block)
                if (line.startsWith(QStringLiteral("$ ormivar ")))
                    for (QString word : line.split(QLatin1Char(' '))) {
                        // Every word of the command is turned into a path, options too. "--check"
                        // becomes a path in run.dir that matches no example, while a file or
                        // folder name becomes the path looked for below.
                        if (!run.shown.isEmpty())
                            word.replace(run.shown, run.dir);
                        shown << QDir::cleanPath(QDir(run.dir).absoluteFilePath(word));
                    }
        }
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        // An empty or absent folder must fail here, or the loop would have nothing to check and
        // the test would pass.
        QVERIFY(it.hasNext());
        while (it.hasNext()) {
            const QString file = QDir::cleanPath(it.next());
            const bool inShownFolder =
                std::any_of(shown.cbegin(), shown.cend(), [&](const QString &s) {
                    // The added slash keeps a folder from covering a neighbour with a longer name:
                    // "/g/a" covers "/g/a/x.txt" but not "/g/ab.txt".
                    return file.startsWith(s + QLatin1Char('/'));
                });
            QVERIFY2(shown.contains(file) || inShownFolder, qPrintable(file));
        }
    }

    // The lab's file gives the settings the guide says it does.
    // What the guide's lock section says of its lab file: a pupil's own file and a pupil's
    // command line change nothing it locks.
    void labLock_data()
    {
        QTest::addColumn<QByteArray>("pupilFile");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("said"); // on stderr
        // Status 1: the lab's results folder, /mnt/school/results, is not there.
        QTest::newRow("the pupil's own file")
            << QByteArray("review=answers\npick=1\n")
            << QStringList{QStringLiteral("--check"), QStringLiteral("урок.txt")} << 1
            << QStringList{QStringLiteral("review"), QStringLiteral("pick")};
        QTest::newRow("--review answers typed")
            << QByteArray() << QStringList{QStringLiteral("--review"), QStringLiteral("answers")}
            << 2 << QStringList{QStringLiteral("--review")};
        QTest::newRow("--pick 1 typed")
            << QByteArray() << QStringList{QStringLiteral("--pick"), QStringLiteral("1")} << 2
            << QStringList{QStringLiteral("--pick")};
    }
    void labLock()
    {
        QFETCH(QByteArray, pupilFile);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, said);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("lab/ormivar"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("pupil/ormivar"))));
        QVERIFY(QFile::copy(Source + QStringLiteral("/examples/guide/ormivar.conf"),
                            tmp.filePath(QStringLiteral("lab/ormivar/ormivar.conf"))));
        QFile own(tmp.filePath(QStringLiteral("pupil/ormivar/ormivar.conf")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write(pupilFile);
        own.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), tmp.filePath(QStringLiteral("lab")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("pupil")));
        for (const char *var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
            env.insert(QString::fromLatin1(var), tmp.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Source + QStringLiteral("/examples/guide"));
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), status);
        for (const QString &word : said)
            QVERIFY2(err.contains(word), qPrintable(err));
    }

    void labSettings()
    {
        // Reads the guide's lab file in this process, without the program or the environment, so a
        // failure here points to the file or its parsing.
        const Settings s =
            Settings::fromFiles({Source + QStringLiteral("/examples/guide/ormivar.conf")});
        QCOMPARE(s.questions, QStringLiteral("/mnt/school/informatika/банк.txt"));
        QCOMPARE(s.results, QStringLiteral("/mnt/school/results"));
        // QCOMPARE needs both sides to have the same type, hence the explicit qint64.
        QCOMPARE(s.pick, qint64(20));
        QCOMPARE(s.shuffleVariants, true);
        QCOMPARE(s.review, QStringLiteral("marks"));
    }

    // The server's settings with an archive, as the guide's administrator part shows them.
    void archiveSettings()
    {
        const Settings s =
            Settings::fromFiles({Source + QStringLiteral("/examples/guide/archive.conf")});
        QCOMPARE(s.error, QString());
        QCOMPARE(s.results, QStringLiteral("/home/teacher/Результаты"));
        QCOMPARE(s.archive, QStringLiteral("postgresql://teacher@db.school.local/ormivar"));
    }
};

// No GUI application is needed here, because the program under test runs as a child process with
// its own platform setting.
QTEST_GUILESS_MAIN(TestGuide)
#include "tst_guide.moc"
