// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/MenuStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The action's name as a row states it.
QString actionName(CommandLine::Action a)
{
    switch (a) {
    case CommandLine::Run: return QStringLiteral("run");
    case CommandLine::Check: return QStringLiteral("check");
    case CommandLine::CheckLab: return QStringLiteral("check lab");
    case CommandLine::Report: return QStringLiteral("report");
    case CommandLine::ReportBrowser: return QStringLiteral("report browser");
    case CommandLine::Import: return QStringLiteral("import");
    case CommandLine::Export: return QStringLiteral("export");
    case CommandLine::Serve: return QStringLiteral("serve");
    case CommandLine::Edit: return QStringLiteral("edit");
    case CommandLine::ArchiveInit: return QStringLiteral("archive init");
    case CommandLine::ArchiveImport: return QStringLiteral("archive import");
    case CommandLine::Help: return QStringLiteral("help");
    case CommandLine::Version: return QStringLiteral("version");
    case CommandLine::UsageError: return QStringLiteral("usage error");
    }
    return QString();
}

// Resolves the name against the test's current folder, as a row expects the parser to do. The file
// need not exist, and the name must be Latin-1: "--check" simply becomes that name inside the
// folder.
QString absolute(const char *name)
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(name));
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The menu's start in the home folder: a test there, else the installed sample, else
    // the words that say where a test goes; --from-menu read as a switch.
    void menuStart_data()
    {
        QTest::addColumn<bool>("here");   // QWST.txt in the folder
        QTest::addColumn<bool>("sample"); // the installed sample
        QTest::addColumn<QString>("opened");
        QTest::newRow("a test in the home folder") << true << true << "home/QWST.txt";
        QTest::newRow("a fresh install: the sample") << false << true << "share/QWST.txt";
        QTest::newRow("neither: nothing to open") << false << false << "";
    }
    void menuStart()
    {
        QFETCH(bool, here);
        QFETCH(bool, sample);
        QFETCH(QString, opened);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("home"))));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("share"))));
        for (auto [make, name] : {std::pair{here, "home/QWST.txt"}, {sample, "share/QWST.txt"}}) {
            QFile f(tmp.filePath(QLatin1String(name)));
            QVERIFY(!make || f.open(QIODevice::WriteOnly));
        }
        const QString home = tmp.filePath(QStringLiteral("home"));
        QCOMPARE(MenuStart::questionFile(home, tmp.filePath(QStringLiteral("share/QWST.txt"))),
                 opened.isEmpty() ? QString() : tmp.filePath(opened));
        QVERIFY(MenuStart::missingHint(home).contains(QStringLiteral("«%1»").arg(
            QDir::toNativeSeparators(home + QStringLiteral("/QWST.txt")))));
        const CommandLine c = parseCommandLine(
            {QStringLiteral("ormivar"), QStringLiteral("--from-menu"), QStringLiteral("a.txt")});
        QCOMPARE(c.action, CommandLine::Run);
        QVERIFY(c.fromMenu);
        QCOMPARE(c.questionFile, QStringLiteral("a.txt"));
        QCOMPARE(
            parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--from-menu=x")}).action,
            CommandLine::UsageError);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file");  // "" for the default
        QTest::addColumn<QString>("intro"); // "<bundled>" when --intro is not given
        QTest::addColumn<QString>("text");  // a part of the text to print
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
        QTest::newRow("--check-lab") << QStringList{QStringLiteral("--check-lab")} << "check lab"
                                     << "" << bundled << "";
        QTest::newRow("--check-lab takes no file")
            << QStringList{QStringLiteral("--check-lab"), QStringLiteral("q.txt")} << "usage error"
            << "" << bundled << "--check-lab takes no file and no other option";
        QTest::newRow("--check-lab takes no setting of the pupil's")
            << QStringList{QStringLiteral("--check-lab"), QStringLiteral("--results=/tmp/r")}
            << "usage error"
            << "" << bundled << "--check-lab takes no file and no other option";
        QTest::newRow("--check-lab and --check")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--check-lab")}
            << "usage error"
            << "" << bundled << "--check-lab takes no file and no other option";
        QTest::newRow("--help names --check-lab") << QStringList{QStringLiteral("--help")} << "help"
                                                  << "" << bundled << "ormivar --check-lab\n";
        QTest::newRow("--edit without FILE: a new test")
            << QStringList{QStringLiteral("--edit")} << "edit"
            << "" << bundled << "";
        QTest::newRow("--edit FILE")
            << QStringList{QStringLiteral("--edit"), QStringLiteral("q.txt")} << "edit"
            << absolute("q.txt") << bundled << "";
        QTest::newRow("--edit with --check is a usage error")
            << QStringList{QStringLiteral("--edit"), QStringLiteral("--check")} << "usage error"
            << "" << bundled << "--edit takes a question file and no other option";
        QTest::newRow("--help names --edit") << QStringList{QStringLiteral("--help")} << "help"
                                             << "" << bundled << "ormivar --edit [FILE]";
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
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << "version"
                                   << "" << bundled << "ormivar " ORMIVAR_VERSION "\n";
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << "version"
                            << "" << bundled << "ormivar ";
        QTest::newRow("Qt's -platform is left to Qt")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("q.txt")}
            << "run" << absolute("q.txt") << bundled << "";
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--bogus")} << "usage error"
            << "" << bundled
            << "ormivar: unknown option: --bogus\nTry 'ormivar --help' for more information.\n";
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
        const QString exchange = QStringLiteral(
            "--import and --export take one file each, with -o <FILE> and no other option");
        QTest::newRow("--import BANK -o FILE")
            << QStringList{QStringLiteral("--import"), QStringLiteral("bank.xml"),
                           QStringLiteral("-o"), QStringLiteral("QWST.txt")}
            << "import"
            << "" << bundled << "";
        QTest::newRow("--export FILE -o BANK")
            << QStringList{QStringLiteral("--export"), QStringLiteral("QWST.txt"),
                           QStringLiteral("-o"), QStringLiteral("bank.gift")}
            << "export"
            << "" << bundled << "";
        QTest::newRow("--import without -o")
            << QStringList{QStringLiteral("--import"), QStringLiteral("bank.xml")} << "usage error"
            << "" << bundled << exchange;
        QTest::newRow("--import and --export together")
            << QStringList{QStringLiteral("--import"), QStringLiteral("a"),
                           QStringLiteral("--export"), QStringLiteral("b"),
                           QStringLiteral("-o"),       QStringLiteral("c")}
            << "usage error"
            << "" << bundled << exchange;
        QTest::newRow("--import with --check")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--import"),
                           QStringLiteral("a"), QStringLiteral("-o"), QStringLiteral("c")}
            << "usage error"
            << "" << bundled << exchange;
        QTest::newRow("-o without its value")
            << QStringList{QStringLiteral("--import"), QStringLiteral("a"), QStringLiteral("-o")}
            << "usage error"
            << "" << bundled << "the option -o needs a FILE\n";
        QTest::newRow("--check with two files names the second")
            << QStringList{QStringLiteral("--check"), QStringLiteral("a"), QStringLiteral("b")}
            << "usage error"
            << "" << bundled << "ormivar: unexpected argument: b\n";
        QTest::newRow("three files name the second")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
            << "usage error"
            << "" << bundled << "unexpected argument: b\n";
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
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        QCOMPARE(c.questionPath, file);
        // The check names the file as typed.
        QCOMPARE(c.questionFile.isEmpty(), file.isEmpty());
        if (!file.isEmpty())
            QVERIFY2(file.endsWith(QLatin1Char('/') + c.questionFile), qPrintable(c.questionFile));
        QCOMPARE(c.introClip.value_or(QStringLiteral("<bundled>")), intro);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
        if (text.isEmpty())
            QCOMPARE(c.text, QString());
    }

    // The journal's and the report's options: made absolute, and refused where they do not fit.
    void resultsAndReport_data()
    {
        // The four paths in dirs stand in the order in which resultsAndReport() lists the fields;
        // changing one order means changing the other.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("dirs"); // results, report, csv, html
        QTest::addColumn<QString>("text");
        // A null string compares equal to an empty one, so it fits a field that was never set as
        // well as one that was cleared.
        const QString none;
        // The FILE is there to show that --results goes with a run; its path is not compared in
        // this table.
        QTest::newRow("--results DIR with a file")
            << QStringList{QStringLiteral("--results"), QStringLiteral("res"),
                           QStringLiteral("q.txt")}
            << "run" << QStringList{absolute("res"), none, none, none} << "";
        // Mixes both ways to give a value, and relative with absolute paths: a.csv gets the
        // current folder in front, while /r and /p.html stay as they are.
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
        // An empty value counts as a missing one and gets the same message. This differs from
        // --intro, where an empty value has a meaning.
        QTest::newRow("an empty --report")
            << QStringList{QStringLiteral("--report=")} << "usage error"
            << QStringList{none, none, none, none} << "the option --report needs a DIR\n";
        QTest::newRow("--csv without --report")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("a.csv")} << "usage error"
            << QStringList{none, none, none, none} << "go with --report";
        // The folder was read correctly before the FILE turned up, yet reportDir is expected
        // empty: a refused line leaves no half of itself behind.
        QTest::newRow("--report with a question file")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("q.txt")}
            << "usage error" << QStringList{none, none, none, none} << "take no question file";
        // The folder is complete here, so the complaint has to be about --html and not about
        // --report.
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
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
#ifdef Q_OS_WIN
        // An absolute path there starts with the current drive.
        for (QString &d : dirs)
            if (d.startsWith(QLatin1Char('/')))
                d = QFileInfo(d).absoluteFilePath();
#endif
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QStringList{c.resultsDir, c.reportDir, c.csvFile, c.htmlFile}), dirs);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
    }

    // The report's further files and choices: made absolute, and only with --report.
    void reportOptions_data()
    {
        // The table turns the six fields into strings so that one list comparison covers them, the
        // yes-or-no field as "0" or "1".
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("taken"); // questions, key, pdf, xlsx, separator, sheets
        QTest::addColumn<QString>("text");
        // What a refused line has to leave: five empty strings and sheets off. The "0" is needed
        // because the flag is compared as a number and not as an empty string.
        const QStringList unset{QString(), QString(), QString(),
                                QString(), QString(), QStringLiteral("0")};
        // The separator and the flag are compared as they are; of the four files, the three
        // relative ones get the current folder in front and /k.txt does not change.
        QTest::newRow("all of them")
            << QStringList{QStringLiteral("--report"),
                           QStringLiteral("/r"),
                           QStringLiteral("--questions"),
                           QStringLiteral("q.txt"),
                           QStringLiteral("--key=/k.txt"),
                           QStringLiteral("--pdf"),
                           QStringLiteral("s.pdf"),
                           QStringLiteral("--xlsx"),
                           QStringLiteral("r.xlsx"),
                           QStringLiteral("--csv-separator"),
                           QStringLiteral(";"),
                           QStringLiteral("--sheets")}
            << "report"
            << QStringList{absolute("q.txt"),  QStringLiteral("/k.txt"), absolute("s.pdf"),
                           absolute("r.xlsx"), QStringLiteral(";"),      QStringLiteral("1")}
            << "";
        QTest::newRow("--key without --report")
            << QStringList{QStringLiteral("--key"), QStringLiteral("k.txt")} << "usage error"
            << unset << "--key goes with --report";
        // --sheets takes no value, so q.txt is read as the FILE of a run, and a run has no sheets
        // to make.
        QTest::newRow("--sheets with a run")
            << QStringList{QStringLiteral("--sheets"), QStringLiteral("q.txt")} << "usage error"
            << unset << "--sheets goes with --report";
        // The message repeats the refused character, and the separator is cleared like the other
        // fields.
        QTest::newRow("a separator that is not one")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("--csv-separator"), QStringLiteral("|")}
            << "usage error" << unset << "--csv-separator takes ',' or ';', not '|'";
        QTest::newRow("--pdf without FILE")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("--pdf")}
            << "usage error" << unset << "the option --pdf needs a FILE";
    }
    void reportOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QStringList, taken);
        QFETCH(QString, text);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
#ifdef Q_OS_WIN
        // Rows with a leading slash get the current drive here. Those made by absolute() already
        // carry one, and ";", "0" and "1" do not start with a slash, so they stay as they are.
        for (QString &d : taken)
            if (d.startsWith(QLatin1Char('/')))
                d = QFileInfo(d).absoluteFilePath();
#endif
        // The fields must stand in the order of the taken column. The flag goes through
        // QString::number, which gives the "0" or "1" that the rows expect.
        QCOMPARE((QStringList{c.questionsFile, c.keyFile, c.pdfFile, c.xlsxFile, c.csvSeparator,
                              QString::number(c.sheets)}),
                 taken);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
    }

    // The fair-test options: each unset unless given, refused with a wrong value or with the
    // teacher's tools.
    void fairTest_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("taken"); // pick|shuffle|review as read; shuffle "-": unset
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "run"
                              << "0|-|"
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
            << "0|-|marks"
            << "";
        QTest::newRow("--no-shuffle-variants")
            << QStringList{QStringLiteral("--no-shuffle-variants")} << "run"
            << "0|0|"
            << "";
        QTest::newRow("--review off") << QStringList{QStringLiteral("--review=off")} << "run"
                                      << "0|-|off"
                                      << "";
        QTest::newRow("--check checks the whole file, whatever --pick says")
            << QStringList{QStringLiteral("--check"), QStringLiteral("--pick=3")} << "check"
            << "3|-|"
            << "";
        QTest::newRow("--pick 0: all questions, as in a settings file")
            << QStringList{QStringLiteral("--pick"), QStringLiteral("0")} << "run"
            << "0|-|"
            << "";
        QTest::newRow("--pick below 0") << QStringList{QStringLiteral("--pick=-1")} << "usage error"
                                        << ""
                                        << "not '-1'";
        QTest::newRow("--pick of words")
            << QStringList{QStringLiteral("--pick=five")} << "usage error"
            << ""
            << "not 'five'";
        QTest::newRow("--pick without NUM")
            << QStringList{QStringLiteral("--pick")} << "usage error"
            << ""
            << "the option --pick needs a NUM";
        QTest::newRow("--review of another kind")
            << QStringList{QStringLiteral("--review=all")} << "usage error"
            << ""
            << "not 'all'";
        QTest::newRow("--review without its kind")
            << QStringList{QStringLiteral("--review")} << "usage error"
            << ""
            << "needs 'marks' or 'answers'";
        QTest::newRow("a value for --shuffle-variants")
            << QStringList{QStringLiteral("--shuffle-variants=yes")} << "usage error"
            << ""
            << "takes no value";
        QTest::newRow("both shuffle options")
            << QStringList{QStringLiteral("--shuffle-variants"),
                           QStringLiteral("--no-shuffle-variants")}
            << "usage error"
            << ""
            << "cannot be given together";
        QTest::newRow("with --report")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/r"),
                           QStringLiteral("--shuffle-variants")}
            << "usage error"
            << ""
            << "go with a run";
        QTest::newRow("--no-shuffle-variants with --report-browser")
            << QStringList{QStringLiteral("--report-browser"),
                           QStringLiteral("--no-shuffle-variants")}
            << "usage error"
            << ""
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
        if (c.action != CommandLine::UsageError)
            QCOMPARE(QStringLiteral("%1|%2|%3")
                         .arg(c.pick)
                         .arg(c.shuffleVariants ? QString::number(int(*c.shuffleVariants))
                                                : QStringLiteral("-"))
                         .arg(c.review),
                     taken);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
    }

    // The command line over the settings: both ways where the lab left a key open, a usage
    // error naming the key where it locked it, unless the option says what the lock says.
    void overSettings_data()
    {
        QTest::addColumn<QString>("lab"); // key=value|...; a '!' before the key locks it
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("taken"); // pick|shuffle|review in force, or the error
        const QString cheat = QStringLiteral("!pick=20|!shuffle_variants=1|!review=marks");
        const QString open = QStringLiteral("pick=20|shuffle_variants=1|review=marks");
        QTest::newRow("nothing given keeps the lab's") << open << QStringList{} << "20|1|marks";
        QTest::newRow("open keys, turned the other way")
            << open
            << QStringList{QStringLiteral("--pick=5"), QStringLiteral("--no-shuffle-variants"),
                           QStringLiteral("--review=off")}
            << "5|0|";
        QTest::newRow("--pick 0 over an open pick: every question")
            << open << QStringList{QStringLiteral("--pick"), QStringLiteral("0")} << "0|1|marks";
        QTest::newRow("--pick 0 under a lock")
            << cheat << QStringList{QStringLiteral("--pick=0")}
            << "ormivar: --pick: параметр pick закреплён в /lab.conf\n";
        QTest::newRow("open keys, turned on")
            << QString()
            << QStringList{QStringLiteral("--pick=5"), QStringLiteral("--shuffle-variants"),
                           QStringLiteral("--review=answers")}
            << "5|1|answers";
        QTest::newRow("--pick 1 under a lock")
            << cheat << QStringList{QStringLiteral("--pick"), QStringLiteral("1")}
            << "ormivar: --pick: параметр pick закреплён в /lab.conf\n";
        QTest::newRow("--review answers under a lock")
            << cheat << QStringList{QStringLiteral("--review=answers")}
            << "ormivar: --review: параметр review закреплён в /lab.conf\n";
        QTest::newRow("--review off under a lock")
            << cheat << QStringList{QStringLiteral("--review=off")}
            << "--review: параметр review закреплён";
        QTest::newRow("--no-shuffle-variants under a lock")
            << cheat << QStringList{QStringLiteral("--no-shuffle-variants")}
            << "--no-shuffle-variants: параметр shuffle_variants закреплён";
        QTest::newRow("an option that says what the lock says")
            << cheat
            << QStringList{QStringLiteral("--pick=20"), QStringLiteral("--shuffle-variants"),
                           QStringLiteral("--review=marks")}
            << "20|1|marks";
        QTest::newRow("another question file under a lock")
            << QStringLiteral("!questions=/srv/QWST.txt") << QStringList{QStringLiteral("my.txt")}
            << "ormivar: FILE: параметр questions закреплён";
        QTest::newRow("--results under a lock")
            << QStringLiteral("!results=/srv/r")
            << QStringList{QStringLiteral("--results"), QStringLiteral("/tmp/mine")}
            << "ormivar: --results: параметр results закреплён";
        QTest::newRow("--check of another file under a lock runs no test")
            << QStringLiteral("!questions=/srv/QWST.txt")
            << QStringList{QStringLiteral("--check"), QStringLiteral("my.txt")} << "0|0|";
    }
    void overSettings()
    {
        QFETCH(QString, lab);
        QFETCH(QStringList, args);
        QFETCH(QString, taken);
        Settings s;
        for (const QString &pair : lab.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            const bool lock = key.startsWith(QLatin1Char('!'));
            key.remove(QLatin1Char('!'));
            int k = 0;
            while (Settings::keyName(Settings::Key(k)) != key)
                ++k;
            switch (Settings::Key(k)) {
            case Settings::Questions: s.questions = value; break;
            case Settings::Results: s.results = value; break;
            case Settings::Pick: s.pick = value.toLongLong(); break;
            case Settings::ShuffleVariants: s.shuffleVariants = value == QLatin1String("1"); break;
            case Settings::Review: s.review = value; break;
            }
            s.given[size_t(k)] = true;
            s.locked[size_t(k)] = lock;
            s.lockedBy[size_t(k)] = lock ? QStringLiteral("/lab.conf") : QString();
        }
        CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        const Settings in = withCommandLine(c, s);
        // The lab's file as the system writes paths.
        if (c.action == CommandLine::UsageError)
            QVERIFY2(c.text.contains(QDir::toNativeSeparators(taken)), qPrintable(c.text));
        else
            QCOMPARE(
                QStringLiteral("%1|%2|%3").arg(in.pick).arg(int(in.shuffleVariants)).arg(in.review),
                taken);
    }

    // A class server needs its pin, from the command line or the settings; a lab's lock holds.
    void classServer_data()
    {
        QTest::addColumn<QString>("lab"); // server=…|server_pin=…; a '!' locks the key
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("taken"); // server|pin, or the usage error
        const QString pin = QStringLiteral("SHA256:") + QStringLiteral("ab").repeated(32);
        const QString url = QStringLiteral("https://10.0.0.5:8443");
        QTest::newRow("both on the command line")
            << QString()
            << QStringList{QStringLiteral("--server"), url, QStringLiteral("--server-pin"), pin}
            << url + QLatin1Char('|') + pin;
        QTest::newRow("a server without a pin")
            << QString() << QStringList{QStringLiteral("--server"), url}
            << "a class server needs its certificate's pin: server_pin (or --server-pin) is not "
               "set";
        QTest::newRow("the lab's server without a pin")
            << QStringLiteral("server=") + url << QStringList{}
            << "server_pin (or --server-pin) is not set";
        QTest::newRow("the lab's server, the pin typed")
            << QStringLiteral("server=") + url
            << QStringList{QStringLiteral("--server-pin=") +
                           pin.toUpper().replace(QStringLiteral("SHA"), QStringLiteral("sha"))}
            << url + QLatin1Char('|') + pin;
        QTest::newRow("another server under the lab's lock")
            << QStringLiteral("!server=") + url + QStringLiteral("|!server_pin=") + pin
            << QStringList{QStringLiteral("--server=https://10.6.6.6:8443")}
            << "ormivar: --server: параметр server закреплён в /lab.conf";
        QTest::newRow("a pin that is no fingerprint")
            << QString()
            << QStringList{QStringLiteral("--server"), url, QStringLiteral("--server-pin"),
                           QStringLiteral("abc")}
            << "--server-pin takes SHA256: and 64 hexadecimal digits, not 'abc'";
    }
    void classServer()
    {
        QFETCH(QString, lab);
        QFETCH(QStringList, args);
        QFETCH(QString, taken);
        Settings s;
        for (const QString &pair : lab.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            const bool lock = key.startsWith(QLatin1Char('!'));
            key.remove(QLatin1Char('!'));
            const Settings::Key k =
                key == QLatin1String("server") ? Settings::Server : Settings::ServerPin;
            (k == Settings::Server ? s.server : s.serverPin) = value;
            s.given[size_t(k)] = true;
            s.locked[size_t(k)] = lock;
            s.lockedBy[size_t(k)] = lock ? QStringLiteral("/lab.conf") : QString();
        }
        CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        const Settings in =
            c.action == CommandLine::UsageError ? Settings() : withCommandLine(c, s);
        if (c.action == CommandLine::UsageError)
            QVERIFY2(c.text.contains(taken), qPrintable(c.text));
        else
            QCOMPARE(in.server + QLatin1Char('|') + in.serverPin, taken);
    }

    // The real program under settings files: a line it cannot take, a locked option, a
    // pupil's file under the lab's lock.
    void withSettings_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err"); // "@" stands for the settings folder
        const QStringList check{QStringLiteral("--check"),
                                QStringLiteral(EXAMPLES_DIR "/QWST.txt")};
        const QByteArray lock("pick=20\nreview=marks\nlock=all\n");
        QTest::newRow("a line the reader cannot take stops a check")
            << QByteArray() << QByteArray("results=/r\npick=двадцать\n") << "C.UTF-8" << check << 2
            << "@/user/ormivar/ormivar.conf:2: ошибка: pick: ";
        QTest::newRow("and a run, without a box on a screen nobody sees")
            << QByteArray("shuffle_variants=конечно\n") << QByteArray() << "C.UTF-8"
            << QStringList{} << 2 << "@/lab/ormivar/ormivar.conf:1: ошибка: shuffle_variants";
        QTest::newRow("--pick 1 under the lab's lock, in Russian in the C locale")
            << lock << QByteArray() << "C.UTF-8"
            << QStringList{QStringLiteral("--pick"), QStringLiteral("1")} << 2
            << "ormivar: --pick: параметр pick закреплён в @/lab/ormivar/ormivar.conf\n";
        QTest::newRow("--review answers under the lab's lock, in Russian")
            << lock << QByteArray() << "ru_RU.UTF-8"
            << QStringList{QStringLiteral("--review=answers")} << 2
            << "ormivar: --review: параметр review закреплён в @/lab/ormivar/ormivar.conf\n";
        QTest::newRow("a pupil's file under the lab's lock: told, and the check goes on")
            << lock << QByteArray("review=answers\npick=1\n") << "C.UTF-8" << check << 0
            << "@/user/ormivar/ormivar.conf:1: предупреждение: review закреплён в "
               "@/lab/ormivar/ormivar.conf";
    }
    void withSettings()
    {
#ifdef Q_OS_WIN
        QSKIP("the settings files are looked for in the XDG folders here");
#endif
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, user);
        QFETCH(QString, lang);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, err);
        QTemporaryDir tmp;
        for (auto [name, bytes] : {std::pair{"lab", lab}, std::pair{"user", user}}) {
            const QString dir =
                tmp.filePath(QString::fromLatin1(name) + QStringLiteral("/ormivar"));
            QDir().mkpath(dir);
            QFile f(dir + QStringLiteral("/ormivar.conf"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), tmp.filePath(QStringLiteral("lab")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("user")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QVERIFY(p.waitForFinished(20000));
        const QString stderrText = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == status, qPrintable(QString::number(p.exitCode()) + stderrText));
        QVERIFY2(stderrText.contains(err.replace(QLatin1Char('@'), tmp.path())),
                 qPrintable(stderrText));
    }

    // Words that could not be written are not a success: a full disk, a closed pipe.
    void fullOutput_data()
    {
        // The last column is a part of the message on stderr, which still works when stdout does
        // not.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("said");
        QTest::newRow("--help") << "--help"
                                << "C.UTF-8"
                                << "could not be written";
        QTest::newRow("--version") << "--version"
                                   << "C.UTF-8"
                                   << "could not be written";
        QTest::newRow("--help in Russian") << "--help"
                                           << "ru_RU.UTF-8"
                                           << "текст не выведен";
    }
    void fullOutput()
    {
#ifdef Q_OS_WIN
        QSKIP("no full device on Windows");
#else
        QFETCH(QString, option);
        QFETCH(QString, lang);
        QFETCH(QString, said);
        // The device is a feature of Linux: opening it works, but each write fails as if the disk
        // were full.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        QProcess p;
        p.setProcessEnvironment(env);
        // Only stdout goes to the device. stderr keeps its pipe, so the complaint can be read
        // below.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(ORMIVAR_EXE), {option});
        QVERIFY(p.waitForFinished(20000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The status is 1, a failure while working, and not 2, which is for a wrong command line:
        // --help and --version are correct here.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(said), qPrintable(err));
#endif
    }

    // The real program, with no display at all: the command line is read first.
    void withoutDisplay_data()
    {
        // The status tells the kinds of result apart: 0 for success, 1 when the work failed, 2 for
        // a line that cannot be understood.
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
        // The line itself is correct, so this is status 1, with the folder's name on stderr and
        // nothing expected on stdout.
        QTest::newRow("--report of a missing folder")
            << QStringList{QStringLiteral("--report"), QStringLiteral("/nonexistent/r")} << 1 << ""
            << "/nonexistent/r";
        // The findings of a check are its output, so even a missing file is reported on stdout.
        // The name keeps its typed form, although the parser also holds an absolute path.
        QTest::newRow("--check of a missing file, named as typed")
            << QStringList{QStringLiteral("--check"), QStringLiteral("nothing.txt")} << 1
            << "nothing.txt: ошибка: "
            << "";
        // Goes the whole way through the system's argument list and back through the output, so a
        // wrong encoding at either end would spoil the name.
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
        // QT_QPA_PLATFORM goes too, unlike in withSettings: with no display and no offscreen
        // platform to fall back on, these lines must be answered before any window is needed.
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        // The English texts, whatever the machine's language.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // On Windows the console's ormivar.com answers as the window program does.
        QStringList programs{QStringLiteral(ORMIVAR_EXE)};
#ifdef ORMIVAR_CONSOLE_EXE
        programs << QStringLiteral(ORMIVAR_CONSOLE_EXE);
#endif
        for (const QString &program : programs) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(program, args);
            QVERIFY2(p.waitForFinished(20000), qPrintable(program));
#ifdef Q_OS_WIN
            // The reports are UTF-8 whatever the code page; the C run-time ends lines in CR LF.
            const auto text = [](const QByteArray &bytes) {
                return QString::fromUtf8(bytes).remove(QLatin1Char('\r'));
            };
#else
            const auto text = [](const QByteArray &bytes) { return QString::fromLocal8Bit(bytes); };
#endif
            const QString stdoutText = text(p.readAllStandardOutput());
            const QString stderrText = text(p.readAllStandardError());
            // Comes before the status because the exit code of a crashed process has no meaning.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(p.exitCode() == status,
                     qPrintable(QString::number(p.exitCode()) + stderrText));
            QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
            QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
            // The rows for wrong lines leave out empty, and any text contains the empty string.
            // This check makes sure that nothing is printed where a script would read the results.
            if (status == 2)
                QCOMPARE(stdoutText, QString());
        }
    }
    // The class server's line: its FILE, its folder and its own keys, and nothing that
    // belongs to another action.
    void serve_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("port");     // -1: not given
        QTest::addColumn<QString>("text"); // a part of the usage error
        // Splits at every space, which keeps the rows short but means that no argument here can
        // contain one.
        const auto words = [](const char *line) {
            return QString::fromUtf8(line).split(QLatin1Char(' '));
        };
        // The -1 says that no port was given. It is a mark of this table and not a value of the
        // parser.
        QTest::newRow("--serve FILE --results DIR")
            << words("--serve q.txt --results res") << "serve" << -1 << "";
        QTest::newRow("with a port")
            << words("--serve q.txt --results res --port 9443") << "serve" << 9443 << "";
        // 0 is a port like any other for the parser and must be told apart from a port that is
        // absent, so the row expects 0 and not -1.
        QTest::newRow("port 0: any free one")
            << words("--serve q.txt --results res --port 0") << "serve" << 0 << "";
        // Drawing and shuffling belong to the server's work and are accepted, while --review is
        // refused in the last row.
        QTest::newRow("with the teacher's draw and time")
            << words("--serve q.txt --results res --pick 5 --shuffle-variants") << "serve" << -1
            << "";
        // 65535 is the largest port number, so this is the first value past the end.
        QTest::newRow("a port too large") << words("--serve q.txt --port 65536") << "usage error"
                                          << -1 << "--port takes a port number";
        QTest::newRow("a port that is a word")
            << words("--serve q.txt --port https") << "usage error" << -1 << "--port takes";
        QTest::newRow("--port without --serve")
            << words("--port 8443 q.txt") << "usage error" << -1 << "--port goes with --serve";
        QTest::newRow("--serve-page without --serve")
            << words("--serve-page lan") << "usage error" << -1 << "--serve-page goes with";
        QTest::newRow("--serve-page of another word")
            << words("--serve q.txt --serve-page all") << "usage error" << -1
            << "--serve-page takes 'local' or 'lan'";
        QTest::newRow("--serve-attempts negative")
            << words("--serve q.txt --serve-attempts -1") << "usage error" << -1
            << "--serve-attempts needs";
        QTest::newRow("--serve-grace not a time") << words("--serve q.txt --serve-grace soon")
                                                  << "usage error" << -1 << "--serve-grace takes";
        QTest::newRow("--serve without its FILE")
            << words("--serve") << "usage error" << -1 << "the option --serve needs a FILE";
        // --serve has already taken q.txt as its value, so other.txt is left over as the FILE of a
        // run, and the two actions exclude each other.
        QTest::newRow("--serve with a run's FILE too")
            << words("--serve q.txt other.txt") << "usage error" << -1 << "--serve takes";
        QTest::newRow("--serve with --check")
            << words("--serve q.txt --check") << "usage error" << -1 << "--serve takes";
        // No text is asked for: it is enough that the line is refused, whichever of the two
        // options the message speaks for.
        QTest::newRow("--serve with --report")
            << words("--serve q.txt --report res") << "usage error" << -1 << "";
        QTest::newRow("--serve with --review")
            << words("--serve q.txt --review marks") << "usage error" << -1 << "--serve takes";
    }
    void serve()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(int, port);
        QFETCH(QString, text);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
        // A refused line has been judged by its action and message; the fields below have a
        // meaning only for an accepted one.
        if (action != QLatin1String("serve"))
            return;
        QCOMPARE(c.servePath, absolute("q.txt"));
        // Whether the port was given is kept apart from its number, so that port 0 and no port are
        // not mixed up. The number is compared only when it was given.
        QCOMPARE(c.options.given[Settings::ServePort], port >= 0);
        if (port >= 0)
            QCOMPARE(c.options.servePort, port);
        // The server's file is held in servePath alone. A filled questionPath would mean that it
        // had also been taken for a run.
        QCOMPARE(c.questionPath, QString());
    }

    // --init goes with --archive alone.
    void archiveInit_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text"); // a part of the usage error
        const auto words = [](const char *line) {
            return QString::fromUtf8(line).split(QLatin1Char(' '));
        };
        QTest::newRow("--archive URL --init")
            << words("--archive postgresql://t@/school?host=/run/pg&port=5433 --init")
            << "archive init"
            << "";
        QTest::newRow("--init without --archive") << words("--init") << "usage error"
                                                  << "--init takes --archive <URL>";
        QTest::newRow("--init with a question file")
            << words("--archive postgresql://t@db/s --init q.txt") << "usage error"
            << "--init takes";
        QTest::newRow("--init with --serve")
            << words("--archive postgresql://t@db/s --init --serve q.txt") << "usage error"
            << "--init takes";
        QTest::newRow("--init with --results")
            << words("--archive postgresql://t@db/s --init --results r") << "usage error"
            << "--init takes";
        QTest::newRow("--init with an address that is not PostgreSQL's")
            << words("--archive http://db/s --init") << "usage error"
            << "--archive takes a URL";
        QTest::newRow("--archive with a run")
            << words("--archive postgresql://t@db/s q.txt") << "run"
            << "";
        QTest::newRow("--archive with --report")
            << words("--archive postgresql://t@db/s --report r") << "usage error"
            << "";
        QTest::newRow("--archive URL --import-results DIR")
            << words("--archive postgresql://t@db/s --import-results old") << "archive import"
            << "";
        QTest::newRow("--import-results without --archive")
            << words("--import-results old") << "usage error"
            << "--import-results takes --archive <URL>";
        QTest::newRow("--import-results with --init")
            << words("--archive postgresql://t@db/s --import-results old --init") << "usage error"
            << "--import-results takes";
        QTest::newRow("--import-results with --report")
            << words("--archive postgresql://t@db/s --import-results old --report r")
            << "usage error"
            << "--import-results takes";
        QTest::newRow("a password in the URL, not echoed")
            << words("--archive postgresql://t:hunter2@db/s --import-results old") << "usage error"
            << "пароль в адресе архива не принимается";
    }
    void archiveInit()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QString, text);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        QVERIFY2(c.text.contains(text), qPrintable(c.text));
        if (action == QLatin1String("archive init") || action == QLatin1String("archive import"))
            QCOMPARE(c.archiveUrl, args[1]);
        if (action == QLatin1String("archive import"))
            QCOMPARE(c.reportDir, absolute("old"));
        QVERIFY2(!c.text.contains(QLatin1String("hunter2")), qPrintable(c.text));
        if (action == QLatin1String("run"))
            QCOMPARE(c.options.archive, args[1]);
    }

    // The report of the archive: --report with no folder before --archive, and its choices.
    void archiveReport_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("chosen"); // url|from|to|class|test, or a part of the error
        const auto words = [](const char *line) {
            return QString::fromUtf8(line).split(QLatin1Char(' '));
        };
        QTest::newRow("--report --archive URL")
            << words("--report --archive postgresql://t@db/s") << "report"
            << "postgresql://t@db/s||||";
        QTest::newRow("with every choice")
            << words("--report --archive=postgresql://t@db/s --from 2027-01-01 --to 2027-06-30 "
                     "--class 10А --test урок.txt --csv out.csv")
            << "report"
            << "postgresql://t@db/s|2027-01-01|2027-06-30|10А|урок.txt";
        QTest::newRow("a choice with a folder's report")
            << words("--report res --class 10А") << "usage error"
            << "--class goes with --report --archive <URL>";
        QTest::newRow("a choice without a report") << words("--from 2027-01-01") << "usage error"
                                                   << "--from goes with --report";
        QTest::newRow("a day that is no date")
            << words("--report --archive postgresql://t@db/s --to 2027-02-30") << "usage error"
            << "--to takes a date such as 2027-01-31, not '2027-02-30'";
        QTest::newRow("--report alone still needs its folder") << words("--report") << "usage error"
                                                               << "the option --report needs a DIR";
        QTest::newRow("an address that is not PostgreSQL's")
            << words("--report --archive http://db/s") << "usage error"
            << "--archive takes a URL";
    }
    void archiveReport()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        const CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        QCOMPARE(actionName(c.action), action);
        if (action == QLatin1String("usage error")) {
            QVERIFY2(c.text.contains(chosen), qPrintable(c.text));
            return;
        }
        QCOMPARE(c.reportDir, QString());
        QCOMPARE(QStringList({c.archiveUrl, c.archiveFrom.toString(Qt::ISODate),
                              c.archiveTo.toString(Qt::ISODate), c.archiveClass, c.archiveTest})
                     .join(QLatin1Char('|')),
                 chosen);
    }

    // The numbers are written as qint64(...) because a row's value must have exactly the type of
    // its column; a plain 45 would be an int.
    void serveGrace_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("seconds"); // -1: refused
        QTest::newRow("seconds") << "45 s" << qint64(45);
        // Minutes are turned into seconds: 2 × 60 = 120.
        QTest::newRow("minutes") << "2 min" << qint64(120);
        // No grace at all is a proper choice, which is why a refusal is marked with -1 and not
        // with 0.
        QTest::newRow("none") << "0 s" << qint64(0);
        // The limit is ten minutes, 600 s, and 11 min would make 660.
        QTest::newRow("more than ten minutes") << "11 min" << qint64(-1);
        // A bare number is refused and not read as seconds, since it could mean either unit.
        QTest::newRow("no unit") << "30" << qint64(-1);
    }
    void serveGrace()
    {
        QFETCH(QString, value);
        QFETCH(qint64, seconds);
        // The list is written out because the value holds a space: it has to arrive as one
        // argument, "45 s", as a shell would pass it when quoted.
        const CommandLine c =
            parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--serve"),
                              QStringLiteral("q.txt"), QStringLiteral("--serve-grace"), value});
        // One comparison covers both kinds of row: the action must be Serve exactly when the row
        // names a time of 0 or more.
        QCOMPARE(c.action == CommandLine::Serve, seconds >= 0);
        if (seconds >= 0)
            QCOMPARE(c.options.serveGrace, seconds);
    }
};

// Starts the tests with a QCoreApplication, which is enough for QProcess and needs no display. The
// .moc file has to be included below because the class with Q_OBJECT is defined in this source and
// not in a header.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
