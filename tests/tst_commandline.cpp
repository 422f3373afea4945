// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// The action's name as a row states it.
QString actionName(CommandLine::Action a)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when an action is added. The new name is then needed in the rows too.
    switch (a) {
    case CommandLine::Run: return QStringLiteral("run");
    case CommandLine::Check: return QStringLiteral("check");
    case CommandLine::Report: return QStringLiteral("report");
    case CommandLine::ReportBrowser: return QStringLiteral("report browser");
    case CommandLine::Help: return QStringLiteral("help");
    case CommandLine::Version: return QStringLiteral("version");
    case CommandLine::UsageError: return QStringLiteral("usage error");
    }
    // Reached only with a value outside the cases above. No row expects an empty action, so the
    // comparison would fail and show it.
    return QString();
}

// Resolves the name against the current folder of the test, which is also the folder of the
// parser, since both run in one process. The file need not exist.
QString absolute(const char *name)
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(name));
}

} // namespace

// Three tables call the parser directly in this process and compare the fields of its result. The
// fourth starts the built program, since exit statuses, the choice between standard output and
// standard error, and a start without a display can be seen only from outside.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file");  // "" for the default
        QTest::addColumn<QString>("intro"); // "<bundled>" when --intro is not given
        QTest::addColumn<QString>("text");  // a part of the text to print
        // A marker for an option that was not given. It has to differ from an empty string, which
        // stands for --intro given with an empty value.
        const QString bundled = QStringLiteral("<bundled>");
        QTest::newRow("nothing: QWST.txt and the bundled clip") << QStringList{} << "run"
                                                                << "" << bundled << "";
        QTest::newRow("a file is made absolute")
            << QStringList{QStringLiteral("lesson.txt")} << "run" << absolute("lesson.txt")
            << bundled << "";
        QTest::newRow("--intro FILE")
            << QStringList{QStringLiteral("--intro"), QStringLiteral("/c/clip.wmv")} << "run"
            << ""
            << "/c/clip.wmv"
            << "";
        QTest::newRow("--intro=FILE")
            << QStringList{QStringLiteral("--intro=/c/clip.wmv"), QStringLiteral("q.txt")} << "run"
            << absolute("q.txt") << "/c/clip.wmv"
            << "";
        // The result holds an empty clip name here, not a missing one, so the expected intro is ""
        // and not the marker.
        QTest::newRow("an empty --intro plays none")
            << QStringList{QStringLiteral("--intro=")} << "run"
            << ""
            << ""
            << "";
        QTest::newRow("--check without FILE") << QStringList{QStringLiteral("--check")} << "check"
                                              << "" << bundled << "";
        QTest::newRow("--check FILE")
            << QStringList{QStringLiteral("--check"), QStringLiteral("q.txt")} << "check"
            << absolute("q.txt") << bundled << "";
        // After the bare -- an argument is a file name even when it starts with dashes. The action
        // therefore stays «run», and --check is made absolute like any other name.
        QTest::newRow("a file named like an option after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("--check")} << "run"
            << absolute("--check") << bundled << "";
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << "help"
                                << "" << bundled << "ormivar --check [FILE]";
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << "help"
                            << "" << bundled << "Exit status 2";
        QTest::newRow("--help names the teacher's guide")
            << QStringList{QStringLiteral("--help")} << "help"
            << "" << bundled << "The teacher's guide (in Russian): ";
        // The line feed belongs to the expected text, so the version must end its line. The row
        // for -v asks only for the beginning.
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << "version"
                                   << "" << bundled << "ormivar " ORMIVAR_VERSION "\n";
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << "version"
                            << "" << bundled << "ormivar ";
        // Both -platform and its value have to be passed over. If only the option were,
        // «offscreen» would be taken for the question file and q.txt would be one argument too
        // many.
        QTest::newRow("Qt's -platform is left to Qt")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("q.txt")}
            << "run" << absolute("q.txt") << bundled << "";
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--bogus")} << "usage error"
            << "" << bundled
            << "ormivar: unknown option: --bogus\nTry 'ormivar --help' for more information.\n";
        // The message names the option without its value: --bogus=1 is reported as --bogus.
        QTest::newRow("an unknown option with a value")
            << QStringList{QStringLiteral("--bogus=1")} << "usage error"
            << "" << bundled << "unknown option: --bogus\n";
        QTest::newRow("an unknown single-dash option")
            << QStringList{QStringLiteral("-x")} << "usage error"
            << "" << bundled << "unknown option: -x\n";
        QTest::newRow("--intro without its value")
            << QStringList{QStringLiteral("--intro")} << "usage error"
            << "" << bundled << "the option --intro needs a FILE\n";
        QTest::newRow("a value for a plain option")
            << QStringList{QStringLiteral("--check=q.txt")} << "usage error"
            << "" << bundled << "the option --check takes no value\n";
        // One file may follow --check, so «a» is accepted and «b» is the first argument too many.
        QTest::newRow("--check with two files names the second")
            << QStringList{QStringLiteral("--check"), QStringLiteral("a"), QStringLiteral("b")}
            << "usage error"
            << "" << bundled << "ormivar: unexpected argument: b\n";
        // Of two surplus arguments the message names the first, «b», and not the last.
        QTest::newRow("three files name the second")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
            << "usage error"
            << "" << bundled << "unexpected argument: b\n";
        // The bad option wins although --help comes before it, so the parser may not settle on
        // help before it has looked at the remaining arguments.
        QTest::newRow("--help with a bad option is a usage error")
            << QStringList{QStringLiteral("--help"), QStringLiteral("--bogus")} << "usage error"
            << "" << bundled << "unknown option: --bogus";
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QString, file);
        QFETCH(QString, intro);
        QFETCH(QString, text);
        // The program's name goes first, as in argv, and the rows list only what follows it.
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        QCOMPARE(c.questionPath, file);
        // The check names the file as typed.
        QCOMPARE(c.questionFile.isEmpty(), file.isEmpty());
        // The typed name must be the tail of the absolute path: q.txt in /home gives /home/q.txt,
        // which ends in «/q.txt». This fits rows whose file is a plain relative name; one with
        // «..» in it would need another check.
        if (!file.isEmpty())
            QVERIFY2(file.endsWith(QLatin1Char('/') + c.questionFile), qPrintable(c.questionFile));
        // Turns an option that was not given into the marker, while an empty clip name stays
        // empty, so the two cases remain distinct in the comparison.
        QCOMPARE(c.introClip.value_or(QStringLiteral("<bundled>")), intro);
        // An empty expected text is contained in any text, so this line alone would let an
        // unwanted message through. The next check closes that gap by asking for no text at all.
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
        if (text.isEmpty())
            QCOMPARE(c.text, QString());
    }

    // The journal's and the report's options: made absolute, and refused where they do not fit.
    void resultsAndReport_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        // The order must match the list built in resultsAndReport(), or a value would be compared
        // with the wrong field.
        QTest::addColumn<QStringList>("dirs"); // results, report, csv, html
        QTest::addColumn<QString>("text");
        // A null string, which Qt compares as equal to an empty one, so a field matches whether it
        // was left alone or set to "".
        const QString none;
        QTest::newRow("--results DIR with a file")
            << QStringList{QStringLiteral("--results"), QStringLiteral("res"),
                           QStringLiteral("q.txt")}
            << "run" << QStringList{absolute("res"), none, none, none} << "";
        // Mixes the two ways to give a value, after «=» and as the next argument. Only a.csv is
        // relative and gets the current folder put before it.
        QTest::newRow("--report with both outputs")
            << QStringList{QStringLiteral("--report=/r"), QStringLiteral("--csv"),
                           QStringLiteral("a.csv"), QStringLiteral("--html"),
                           QStringLiteral("/p.html")}
            << "report"
            << QStringList{none, QStringLiteral("/r"), absolute("a.csv"), QStringLiteral("/p.html")}
            << "";
        QTest::newRow("--report-browser")
            << QStringList{QStringLiteral("--report-browser")} << "report browser"
            << QStringList{none, none, none, none} << "";
        QTest::newRow("--results without DIR")
            << QStringList{QStringLiteral("--results")} << "usage error"
            << QStringList{none, none, none, none} << "the option --results needs a DIR\n";
        // An empty value is refused here, unlike the empty --intro, which is a valid choice. The
        // message is the same kind as for a value left out.
        QTest::newRow("an empty --report")
            << QStringList{QStringLiteral("--report=")} << "usage error"
            << QStringList{none, none, none, none} << "the option --report needs a DIR\n";
        // The file name is well formed but has no report to go with. The list is still all empty:
        // a usage error must not hand back the paths it has read.
        QTest::newRow("--csv without --report")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("a.csv")} << "usage error"
            << QStringList{none, none, none, none} << "go with --report";
        // Here too the folder /r was given properly, and the result must not carry it once the
        // line is refused.
        QTest::newRow("--report with a question file")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("q.txt")}
            << "usage error" << QStringList{none, none, none, none} << "take no question file";
        QTest::newRow("--html without FILE")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("--html")}
            << "usage error" << QStringList{none, none, none, none}
            << "the option --html needs a FILE";
        QTest::newRow("a value for --report-browser")
            << QStringList{QStringLiteral("--report-browser=x")} << "usage error"
            << QStringList{none, none, none, none} << "takes no value";
    }
    void resultsAndReport()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QStringList, dirs);
        QFETCH(QString, text);
        // The list of expected paths is changed on Windows before it is compared, which is why it
        // is fetched as a variable and not a constant.
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
#ifdef Q_OS_WIN
        // An absolute path there starts with the current drive.
        for (QString &d : dirs)
            if (d.startsWith(QLatin1Char('/')))
                d = QFileInfo(d).absoluteFilePath();
#endif
        // Compared as one list, so a path that lands in the wrong field fails just as a missing
        // one does.
        QCOMPARE((QStringList{c.resultsDir, c.reportDir, c.csvFile, c.htmlFile}), dirs);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
    }

    // The fair-test options: each off unless given, refused with a wrong value or with the
    // teacher's tools.
    void fairTest_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        // The number, the switch as 0 or 1 and the kind, joined by bars. With no options given
        // this is «0|0|», where the last part is empty.
        QTest::addColumn<QString>("taken"); // pick|shuffle|review as read
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "run"
                              << "0|0|"
                              << "";
        QTest::newRow("all three")
            << QStringList{QStringLiteral("--pick"), QStringLiteral("5"),
                           QStringLiteral("--shuffle-variants"), QStringLiteral("--review=answers"),
                           QStringLiteral("q.txt")}
            << "run"
            << "5|1|answers"
            << "";
        QTest::newRow("--review marks")
            << QStringList{QStringLiteral("--review"), QStringLiteral("marks")} << "run"
            << "0|0|marks"
            << "";
        // The number is still read and kept, so the expected string has 3 in it while the action
        // is «check».
        QTest::newRow("--check checks the whole file, whatever --pick says")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--pick=3")} << "check"
            << "3|0|"
            << "";
        // Zero is also the value that means the option was not given, so it cannot be accepted as
        // a number of questions.
        QTest::newRow("--pick 0") << QStringList{QStringLiteral("--pick"), QStringLiteral("0")}
                                  << "usage error"
                                  << "0|0|"
                                  << "not '0'";
        QTest::newRow("--pick of words")
            << QStringList{QStringLiteral("--pick=five")} << "usage error"
            << "0|0|"
            << "not 'five'";
        QTest::newRow("--pick without NUM")
            << QStringList{QStringLiteral("--pick")} << "usage error"
            << "0|0|"
            << "the option --pick needs a NUM";
        QTest::newRow("--review of another kind")
            << QStringList{QStringLiteral("--review=all")} << "usage error"
            << "0|0|"
            << "not 'all'";
        QTest::newRow("--review without its kind")
            << QStringList{QStringLiteral("--review")} << "usage error"
            << "0|0|"
            << "needs 'marks' or 'answers'";
        QTest::newRow("a value for --shuffle-variants")
            << QStringList{QStringLiteral("--shuffle-variants=yes")} << "usage error"
            << "0|0|"
            << "takes no value";
        // The option is valid by itself and is refused only because of --report, so the message
        // speaks of the combination.
        QTest::newRow("with --report")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("--shuffle-variants")}
            << "usage error"
            << "0|1|"
            << "go with a run";
    }
    void fairTest()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QString, taken);
        QFETCH(QString, text);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        // After a usage error the options are not compared, so what the rows for refused lines
        // state in this column has no effect. Such a row is judged by its action and its message.
        if (c.action != CommandLine::UsageError)
            QCOMPARE(
                QStringLiteral("%1|%2|%3").arg(c.pick).arg(int(c.shuffleVariants)).arg(c.review),
                taken);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
    }

    // The real program, with no display at all: the command line is read first.
    void withoutDisplay_data()
    {
        // Standard output and standard error have a column each, so a message sent to the wrong
        // one fails the row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--bogus") << QStringList{QStringLiteral("--bogus")} << 2 << ""
                                 << "ormivar: unknown option: --bogus\nTry 'ormivar --help'";
        QTest::newRow("--intro without its value")
            << QStringList{QStringLiteral("--intro")} << 2 << ""
            << "the option --intro needs a FILE";
        QTest::newRow("--check a b")
            << QStringList{QStringLiteral("--check"), QStringLiteral("a"), QStringLiteral("b")} << 2
            << ""
            << "unexpected argument: b";
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << "Usage: ormivar [--intro <FILE>] [FILE]"
                                << "";
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << 0 << "ormivar " ORMIVAR_VERSION << "";
        // The command line itself is valid here, so the status is 1 and not the 2 of a usage
        // error.
        QTest::newRow("--report of a missing folder")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/nonexistent/r")} << 1 << ""
            << "/nonexistent/r";
        // The complaint is part of the check's report and so is expected on standard output. The
        // name appears without the folder it was resolved against.
        QTest::newRow("--check of a missing file, named as typed")
            << QStringList{QStringLiteral("--check"), QStringLiteral("nothing.txt")} << 1
            << "nothing.txt: ошибка: "
            << "";
        // The name passes through the process arguments, the parser and the output, and a wrong
        // encoding at one of these steps would change it.
        QTest::newRow("a Cyrillic file name arrives as typed")
            << QStringList{QStringLiteral("--check"), QStringLiteral("нет-урока.txt")} << 1
            << "нет-урока.txt: ошибка: "
            << "";
    }
    void withoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the first three names Qt has no display to find and no platform chosen for it.
        // The other three go because they would override the LANG set below and could bring back
        // translated messages.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        // The English texts, whatever the machine's language.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // On Windows the console's ormivar.com answers as the window program does.
        QStringList programs{QStringLiteral(ORMIVAR_EXE)};
#ifdef ORMIVAR_CONSOLE_EXE
        // Built in only where the macro is defined; each row then runs against both programs and
        // must give the same result.
        programs << QStringLiteral(ORMIVAR_CONSOLE_EXE);
#endif
        for (const QString &program : programs) {
            // A new process object for each program, so no output or status is carried over from
            // the one before.
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, args);
            // False is returned after 20 seconds and also when the program could not be started,
            // so the message names the program.
            QVERIFY2(p.waitForFinished(20000), qPrintable(program));
#ifdef Q_OS_WIN
            // The reports are UTF-8 whatever the code page; the C run-time ends lines in CR LF.
            const auto text = [](const QByteArray &bytes) {
                // The rows write line ends as a bare line feed, so the carriage returns have to go
                // before a text of two lines can match.
                return QString::fromUtf8(bytes).remove(QLatin1Char('\r'));
            };
#else
            const auto text = [](const QByteArray &bytes) { return QString::fromLocal8Bit(bytes); };
#endif
            const QString stdoutText = text(p.readAllStandardOutput());
            const QString stderrText = text(p.readAllStandardError());
            // Comes before the exit code because that code means nothing after a crash.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            // Written as a condition and not a comparison so that a failure can show the standard
            // error text next to the code, which usually tells why the status differs.
            QVERIFY2(p.exitCode() == status,
                     qPrintable(QString::number(p.exitCode()) + stderrText));
            QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
            QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
            // An empty expected output matches any text above, so this is the check that a usage
            // error really leaves standard output empty.
            if (status == 2)
                QCOMPARE(stdoutText, QString());
        }
    }
};

// Creates an application object without a GUI, so the test itself needs no display. The parser is
// called directly, and the programs run as separate processes.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
