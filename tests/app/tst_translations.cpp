// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "base/Translations.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The Latin words of a text once what stays Latin in any language is taken out: the
// file name QWST.txt, the program's name, option names, placeholders and the word Qt.
QString latinLeft(QString text)
{
    static const QRegularExpression kept(QStringLiteral(
        R"(QWST\.txt|\bormivar\b|--?[a-z][a-z-]*|\b[A-Z]{2,}\b|\bQt\b|\bmarks\b|\banswers\b|\bexact\b|\bforgiving\b|\bstandard\b|\bcontrast\b|\bauto\b|\boff\b|\blocal\b|\blan\b|)"
        // The other testing systems' formats, by their names.
        R"(\bMoodle\b|\bAiken\b|\.xml\b|)"
        // The class server's address and fingerprint, as the teacher's program prints them.
        R"(\bhttps://|\bSHA256\b|)"
        // The archive's database, by its name, and its address.
        R"(\bPostgreSQL\b|\bpostgresql://|)"
        // The guide's file, named by its path.
        R"(\S*guide\.ru\.pdf)"));
    text.remove(kept);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    QStringList words;
    for (auto it = latin.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words.join(QLatin1Char(' '));
}

// The program's name goes first, as in argv, because parseCommandLine() expects it there. The
// split is at blanks, so an argument given this way cannot contain one.
QStringList line(const char *args)
{
    return QStringList{QStringLiteral("ormivar")} +
           QString::fromUtf8(args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Checks the language of the program's texts at two levels: inside this process, by installing a
// locale and building the text again, and from outside, by running the real program with chosen
// variables. An installed language holds for the whole process, so a test must install its own
// before it builds any text, and cleanup() goes back to English afterwards.
class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each data row, failed ones included, so a row that stops halfway in
    // Russian does not colour the next.
    void cleanup() { Translations::install(QLocale::c()); }

    // Qt's own words follow the program's language, and a later locale replaces an
    // earlier one; a language the program lacks gets English throughout.
    void qtWords_data()
    {
        QTest::addColumn<QString>("locale");
        // What install() should return: true when the program has a catalogue for the language. It
        // is false for English too, since the texts in the source are English and need none.
        QTest::addColumn<bool>("ownCatalogue");
        QTest::addColumn<QStringList>("words");
        const QStringList russian{QStringLiteral("Использование:"), QStringLiteral("Параметры:"),
                                  QStringLiteral("Вывод справки по параметрам командной строки."),
                                  QStringLiteral("Показать сведения о версии.")};
        const QStringList english{QStringLiteral("Usage:"), QStringLiteral("Options:"),
                                  QStringLiteral("Displays help on commandline options."),
                                  QStringLiteral("Displays version information.")};
        QTest::newRow("Russian") << "ru" << true << russian;
        // The catalogue is chosen by language, so a territory other than Russia still gets
        // Russian.
        QTest::newRow("Russian of Ukraine") << "ru_UA" << true << russian;
        QTest::newRow("English") << "en_US" << false << english;
        QTest::newRow("German falls back to English") << "de_DE" << false << english;
        QTest::newRow("C locale") << "C" << false << english;
    }
    void qtWords()
    {
        QFETCH(QString, locale);
        QFETCH(bool, ownCatalogue);
        QFETCH(QStringList, words);
        // Russian first, so that each English row shows it was replaced.
        Translations::install(QLocale(QStringLiteral("ru")));
        // The return value and the visible words are checked separately: install() could report
        // false and still leave the Russian from the line above in place.
        QCOMPARE(Translations::install(QLocale(locale)), ownCatalogue);
        // The parser is built after install() because Qt fetches the descriptions of the help and
        // version options when they are added; one built earlier would keep the former language.
        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addVersionOption();
        const QString help = parser.helpText();
        for (const QString &w : words)
            QVERIFY2(help.contains(w), qPrintable(help));
    }

    // Every text the command line prints has its Russian, and English stays as written.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("help") << line("--help") << "Использование: ormivar [--intro <FILE>]"
                              << "Usage: ormivar [--intro <FILE>]";
        QTest::newRow("unknown option") << line("--bogus") << "неизвестный параметр: --bogus"
                                        << "unknown option: --bogus";
        QTest::newRow("missing FILE") << line("--intro") << "для параметра --intro нужно указать"
                                      << "the option --intro needs a FILE";
        // --check is known but stands alone; a value attached with = must be refused, not dropped
        // or taken for the file.
        QTest::newRow("value for a plain option")
            << line("--check=q.txt") << "параметр --check не принимает значения"
            << "the option --check takes no value";
        // The first name is accepted as the file and the second is one too many. Both are
        // Cyrillic, so the message quoting one still passes the search for leftover Latin words.
        QTest::newRow("second file") << line("урок1 урок2") << "лишний аргумент: урок2"
                                     << "unexpected argument: урок2";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        QVERIFY(Translations::install(QLocale(QStringLiteral("ru_RU"))));
        // The text is composed while parsing, so the same arguments are parsed once under each
        // language; a result kept from the first pass would stay Russian.
        const QString ru = parseCommandLine(args).text;
        QVERIFY2(ru.contains(russian), qPrintable(ru));
        // The fragment above proves one phrase; this goes over the whole text, so one untranslated
        // option description in the long help is enough to fail.
        QVERIFY2(latinLeft(ru).isEmpty(), qPrintable(latinLeft(ru)));
        QVERIFY(!Translations::install(QLocale(QStringLiteral("en_GB"))));
        const QString en = parseCommandLine(args).text;
        QVERIFY2(en.contains(english), qPrintable(en));
    }

    // Every description of the options and arguments starts in one column, wrapped lines
    // too, within 80 characters, in each language.
    void helpColumn_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en_GB";
        QTest::newRow("Russian") << "ru_RU";
    }
    void helpColumn()
    {
        QFETCH(QString, locale);
        Translations::install(QLocale(locale));
        const QStringList lines = parseCommandLine(line("--help")).text.split(QLatin1Char('\n'));
        // A name, then two blanks or more, then its description.
        static const QRegularExpression entry(QStringLiteral("^  (\\S+(?: \\S+)*)  +\\S"));
        // Equal columns collapse into one entry, so the set ends with a single member exactly when
        // all the descriptions line up.
        QSet<qsizetype> columns;
        QStringList names;
        bool inList = false;
        for (const QString &l : lines) {
            // A line that starts at the margin and ends in a colon is a heading and opens a list.
            // Text before the first heading, such as the usage line, is passed over and not
            // measured.
            if (l.endsWith(QLatin1Char(':')) && !l.startsWith(QLatin1Char(' '))) {
                inList = true;
                continue;
            }
            // A blank line closes the list. Lines outside a list leave inList false and are
            // skipped until the next heading.
            if (!inList || l.isEmpty()) {
                inList = inList && !l.isEmpty();
                continue;
            }
            // The size is in UTF-16 units, one for each Latin or Cyrillic letter, so both
            // languages are held to the same visible width; counting UTF-8 bytes would charge
            // Cyrillic double.
            QVERIFY2(l.size() <= 80, qPrintable(l));
            // A wrapped line starts with blanks up to the column; an entry with its name.
            if (l.startsWith(QStringLiteral("   "))) {
                // The difference is the number of leading blanks: 26 blanks before 40 characters
                // give 66 - 40 = 26. A trailing blank would be counted as well and show up as a
                // second column.
                columns << l.size() - QStringView(l).trimmed().size();
                continue;
            }
            const QRegularExpressionMatch m = entry.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            names << m.captured(1);
            // The match ends just after the first character of the description, so one less is its
            // column from 0. In "  FILE  Play" the P stands at 8 and the match ends at 9.
            columns << m.capturedEnd() - 1;
        }
        // Guards the loop itself: if headings or entries were no longer recognised, few lines
        // would be measured and the column check would mean little. FILE is an argument and the
        // others are options, so both lists must have been read.
        for (const char *name : {"--shuffle-variants", "--report-browser", "FILE", "-h, --help"})
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(names.join(u'|')));
        QCOMPARE(columns.size(), 1);
    }

    // The real program as a teacher starts it. The C library need not know the locale:
    // Qt reads the variables itself.
    void process_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // Help and reports belong on standard output with status 0, usage errors on standard error
        // with status 2. A text on the wrong stream fails, since only the named one is searched.
        QTest::addColumn<bool>("onStderr");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("allRussian");
        const QStringList ru{QStringLiteral("LANG=ru_RU.UTF-8")};
        const QStringList en{QStringLiteral("LANG=en_US.UTF-8")};
        const QStringList help{QStringLiteral("--help")};
        const QStringList russianHelp{QStringLiteral("Использование: ormivar"),
                                      QStringLiteral("Параметры:"), QStringLiteral("Аргументы:"),
                                      QStringLiteral("--check"), QStringLiteral("--intro")};
        QTest::newRow("help in Russian") << ru << help << 0 << false << russianHelp << true;
        // LANGUAGE alone has to bring Russian while LANG names no language at all.
        QTest::newRow("help in Russian by LANGUAGE")
            << QStringList{QStringLiteral("LANG=C.UTF-8"), QStringLiteral("LANGUAGE=ru")} << help
            << 0 << false << russianHelp << true;
        // LC_MESSAGES is the more specific variable for messages, so it must win over an English
        // LANG.
        QTest::newRow("help in Russian by LC_MESSAGES")
            << QStringList{QStringLiteral("LANG=en_US.UTF-8"),
                           QStringLiteral("LC_MESSAGES=ru_RU.UTF-8")}
            << help << 0 << false << russianHelp << true;
        QTest::newRow("help in English")
            << en << help << 0 << false
            << QStringList{QStringLiteral("Usage: ormivar"), QStringLiteral("Options:"),
                           QStringLiteral("Play FILE as the intro clip")}
            << false;
        QTest::newRow("help in the C locale")
            << QStringList{QStringLiteral("LANG=C")} << help << 0 << false
            << QStringList{QStringLiteral("Usage: ormivar"), QStringLiteral("Options:")} << false;
        QTest::newRow("unknown option in Russian")
            << ru << QStringList{QStringLiteral("--nosuch")} << 2 << true
            << QStringList{QStringLiteral("ormivar: неизвестный параметр: --nosuch")} << true;
        QTest::newRow("missing FILE in Russian")
            << ru << QStringList{QStringLiteral("--intro")} << 2 << true
            << QStringList{QStringLiteral("для параметра --intro нужно указать FILE")} << true;
        QTest::newRow("unknown option in English")
            << en << QStringList{QStringLiteral("--nosuch")} << 2 << true
            << QStringList{QStringLiteral("unknown option: --nosuch")} << false;
        const QStringList check{QStringLiteral("--check"),
                                QStringLiteral(EXAMPLES_DIR "/QWST.txt")};
        // These words are expected in Russian under both languages: the report on a question file
        // does not follow the interface language, so the two rows below differ only in LANG.
        const QStringList report{QStringLiteral("Кодировка:"), QStringLiteral("Вопросов:")};
        QTest::newRow("check report in English") << en << check << 0 << false << report << false;
        QTest::newRow("check report in Russian") << ru << check << 0 << false << report << false;
    }
    void process()
    {
#ifdef Q_OS_WIN
        QSKIP("on Windows the language is the user's setting, not LANG");
#endif
        QFETCH(QStringList, env);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(bool, onStderr);
        QFETCH(QStringList, words);
        QFETCH(bool, allRussian);
        // Starts from the real environment so that the program still finds its libraries and
        // whatever else it needs; only the language variables are replaced.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // All four are cleared first, or a value on the machine running the test would leak into a
        // row that does not set it. LC_ALL matters most, as it would outrank the LANG and
        // LC_MESSAGES given below.
        for (const char *var : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            e.remove(QString::fromLatin1(var));
        // The name is what stands before the first =, and the value is all the rest, further =
        // signs included.
        for (const QString &v : env)
            e.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        // The limit is 20 seconds. The wait also returns false when the program could not be
        // started, so a wrong path fails here and not in the text checks.
        QVERIFY(p.waitForFinished(20000));
        // Comes before the status check because the exit code means something only after a normal
        // exit; a crash must not pass for a status.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Both streams go into the failure message, since an unexpected status is often explained
        // on the stream the row does not look at.
        QVERIFY2(p.exitCode() == status, qPrintable(out + err));
        const QString &text = onStderr ? err : out;
        for (const QString &w : words)
            QVERIFY2(text.contains(w), qPrintable(text));
        if (allRussian)
            QVERIFY2(latinLeft(text).isEmpty(), qPrintable(latinLeft(text)));
    }
};

// The guiless main supplies the QCoreApplication on which translations are installed; without an
// application object there would be nothing to install them on.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
