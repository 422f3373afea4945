// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "run/ReviewLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// text from column start on, wrapped at 80 with later lines indented as far.
QString wrapped(const QString &text, int start)
{
    // The column where output stops: with column at 69 a word of 10 still fits, 69 + 1 + 10 = 80,
    // while at 70 it moves to the next line.
    constexpr int Width = 80;
    QString out;
    int column = start;
    // Splitting folds runs of blanks into one. A line break inside the text would not be noticed
    // by the column count, so the texts passed in should have none.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // column > start means that the line already has a word. Without that test a word wider
        // than the room left would first put out an empty line; as it is, such a word stands whole
        // on its own line.
        if (column > start && column + 1 + word.size() > Width) {
            out += QLatin1Char('\n') + QString(start, QLatin1Char(' '));
            column = start;
        } else if (column > start) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += int(word.size());
    }
    return out + QLatin1Char('\n');
}

// The teacher's guide for print: beside the program in the build tree, in the
// documentation folder once installed (the program's own folder on Windows).
QString guidePath()
{
    // applicationDirPath() relies on the application object, so the help text can be built only
    // after that object exists.
    const QDir exe(QCoreApplication::applicationDirPath());
    const QString built = exe.filePath(QStringLiteral("docs/guide.ru.pdf"));
    const QString installed = exe.filePath(QStringLiteral(ORMIVAR_GUIDE_FROM_BIN "/guide.ru.pdf"));
    // Only the build tree's copy is looked for. The installed path is the fallback and is printed
    // whether or not a file is there; cleanPath() folds any ".." left from joining the macro's
    // relative folder.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo::exists(built) ? built : installed));
}

QString helpText()
{
    QString help =
        QCoreApplication::translate("CommandLine", "Usage: ormivar [--intro <FILE>] [FILE]\n"
                                                   "       ormivar --check [FILE]\n"
                                                   "       ormivar --help | --version\n");
    help += QCoreApplication::translate("CommandLine", "       ormivar --edit [FILE]\n");
    help += QCoreApplication::translate(
        "CommandLine", "       ormivar [--intro <FILE>] --results <DIR> [FILE]\n"
                       "       ormivar --report <DIR> [--csv <FILE>] [--html <FILE>]\n"
                       "       ormivar --report-browser\n");
    help += QCoreApplication::translate(
        "CommandLine",
        "       ormivar --report <DIR> [--questions <FILE>] [--key <FILE>] [--sheets]\n"
        "               [--pdf <FILE>] [--xlsx <FILE>] [--csv-separator <SEP>]\n");
    help +=
        QCoreApplication::translate("CommandLine", "       ormivar --import <BANK> -o <FILE>\n"
                                                   "       ormivar --export <FILE> -o <BANK>\n");
    help +=
        QCoreApplication::translate("CommandLine", "       ormivar --serve <FILE> --results <DIR> "
                                                   "[--port <NUM>]\n");
    help += QCoreApplication::translate("CommandLine",
                                        "       ormivar [--pick <NUM>] [--shuffle-variants] "
                                        "[--review marks|answers] [FILE]\n");
    help += QCoreApplication::translate("CommandLine",
                                        "       ormivar --server <URL> --server-pin <PIN>\n");
    help += QCoreApplication::translate("CommandLine", "       ormivar --check-lab\n");
    help += QLatin1Char('\n');
    help += wrapped(QCoreApplication::translate("CommandLine",
                                                "A timed informatics test for grades 10-11. "
                                                "Without FILE it reads QWST.txt in the current "
                                                "folder."),
                    0);
    struct Entry {
        QString name;
        QString text;
    };
    std::vector<Entry> options = {
        {QStringLiteral("--intro <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "Play FILE as the intro clip; an empty FILE plays none.")},
        {QStringLiteral("--check"),
         QCoreApplication::translate("CommandLine",
                                     "Check the question file and print every problem with "
                                     "its line; exit status 0 when it has no errors and a run "
                                     "goes through.")},
        {QStringLiteral("--check-lab"),
         QCoreApplication::translate("CommandLine",
                                     "Check this computer for a lesson: the settings files and "
                                     "their locks, the question file, the results folder or the "
                                     "class server; exit status 0 when it is ready.")},
        {QStringLiteral("--edit"),
         QCoreApplication::translate("CommandLine",
                                     "Open the question file in the test editor; without FILE "
                                     "start a new test.")},
        {QStringLiteral("--report <DIR>"),
         QCoreApplication::translate("CommandLine",
                                     "Print the teacher's report of the records in DIR: "
                                     "the runs of each test and how each question "
                                     "worked.")},
        {QStringLiteral("--csv <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "With --report: also write one row per run to FILE.")},
        {QStringLiteral("--html <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "With --report: also write the report as a web page.")},
        {QStringLiteral("--questions <FILE>"),
         QCoreApplication::translate("CommandLine", "With --report: the test's question file, "
                                                    "to show the questions' and variants' words "
                                                    "(matched by its SHA-256).")},
        {QStringLiteral("--key <FILE>"),
         QCoreApplication::translate("CommandLine", "With --report: score every run again by "
                                                    "this corrected question file; the records "
                                                    "are not changed.")},
        {QStringLiteral("--sheets"),
         QCoreApplication::translate("CommandLine",
                                     "With --html: add each pupil's answer sheet to the page.")},
        {QStringLiteral("--pdf <FILE>"),
         QCoreApplication::translate("CommandLine", "With --report: write every pupil's answer "
                                                    "sheet, one to an A4 page, to FILE.")},
        {QStringLiteral("--xlsx <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "With --report: also write the report as a workbook.")},
        {QStringLiteral("--csv-separator <SEP>"),
         QCoreApplication::translate("CommandLine", "With --csv: separate the fields by SEP, "
                                                    "',' (default) or ';'.")},
        {QStringLiteral("--report --archive <URL>"),
         QCoreApplication::translate("CommandLine",
                                     "The report of the runs in the school's archive, as the "
                                     "report of a folder holding them; with --from and --to "
                                     "<DATE> (YYYY-MM-DD, both included), --class <CLASS> and "
                                     "--test <TEST> (its file's name or SHA-256) only those.")},
        {QStringLiteral("--attempts <WHICH>"),
         QCoreApplication::translate("CommandLine",
                                     "With --report: which of a pupil's attempts at a test count "
                                     "in the tables and the analysis: 'first', 'last', 'best' or "
                                     "'all' (the default; each attempt is numbered).")},
        {QStringLiteral("--import <BANK>"),
         QCoreApplication::translate("CommandLine",
                                     "Convert a question bank in GIFT, Moodle XML or Aiken into a "
                                     "question file; what cannot be converted is listed by line.")},
        {QStringLiteral("--export <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "Convert a question file into GIFT, or Moodle XML for an -o "
                                     "name ending in .xml.")},
        {QStringLiteral("-o <FILE>"),
         QCoreApplication::translate("CommandLine", "With --import or --export: the file to "
                                                    "write; it must not exist yet.")},
        {QStringLiteral("--serve <FILE>"),
         QCoreApplication::translate("CommandLine",
                                     "Serve the test in FILE to the pupils' programs over the "
                                     "school network (HTTPS), scoring on this computer and "
                                     "writing every run into the --results folder; prints the "
                                     "address, the certificate's fingerprint and the lesson "
                                     "code, then serves until stopped.")},
        {QStringLiteral("--init"),
         QCoreApplication::translate("CommandLine",
                                     "With --archive: create the archive's tables in the "
                                     "database, or bring them up to this version; changes "
                                     "nothing when they are.")},
        {QStringLiteral("--import-results <DIR>"),
         QCoreApplication::translate("CommandLine",
                                     "With --archive: load the records of the results folder DIR "
                                     "into the archive; a record already there is stored once, "
                                     "and what is skipped is named.")},
        {QStringLiteral("--report-browser"),
         QCoreApplication::translate("CommandLine",
                                     "Ask for the results folder and open its report "
                                     "in the web browser.")},
        {QStringLiteral("--from-menu"),
         QCoreApplication::translate("CommandLine",
                                     "As the desktop menu starts it: without FILE, QWST.txt "
                                     "here or else the installed sample test; a question file "
                                     "that is not there is named with its path.")},
        {QStringLiteral("-h, --help"),
         QCoreApplication::translate("CommandLine", "Show this help and exit.")},
        {QStringLiteral("-v, --version"),
         QCoreApplication::translate("CommandLine", "Show the version and exit.")},
    };
    // The table's options after --check, in its order.
    std::vector<Entry> table;
    for (const Settings::Option &o : Settings::options()) {
        if (!o.flag)
            continue;
        table.push_back({o.valueName ? QStringLiteral("%1 <%2>").arg(QLatin1String(o.flag),
                                                                     QLatin1String(o.valueName))
                                     : QString::fromLatin1(o.flag),
                         QCoreApplication::translate("CommandLine", o.help)});
        if (o.offFlag)
            table.push_back({QString::fromLatin1(o.offFlag),
                             QCoreApplication::translate("CommandLine", o.offHelp)});
    }
    options.insert(options.begin() + 2, table.begin(), table.end());
    std::vector<Entry> arguments = {
        {QStringLiteral("FILE"),
         QCoreApplication::translate("CommandLine", "The question file (default: QWST.txt).")},
    };
    // Every description starts in one column, two blanks after the longest name.
    int column = 0;
    for (const std::vector<Entry> *list : {&options, &arguments})
        for (const Entry &e : *list)
            column = std::max(column, int(e.name.size()));
    column += 4;
    auto lines = [&](const std::vector<Entry> &list) {
        QString out;
        for (const Entry &e : list)
            out +=
                QStringLiteral("  ") + e.name.leftJustified(column - 2) + wrapped(e.text, column);
        return out;
    };
    help += QLatin1Char('\n');
    help += QCoreApplication::translate("CommandLine", "Options:") + QLatin1Char('\n');
    help += lines(options);
    help += QLatin1Char('\n');
    help += QCoreApplication::translate("CommandLine", "Arguments:") + QLatin1Char('\n');
    help += lines(arguments);
    help += QLatin1Char('\n');
    help +=
        QCoreApplication::translate("CommandLine", "Exit status 2: the command line was wrong.") +
        QLatin1Char('\n');
    help += QLatin1Char('\n') +
            QCoreApplication::translate("CommandLine", "The teacher's guide (in Russian): %1")
                .arg(guidePath()) +
            QLatin1Char('\n');
    return help;
}

// Starts from a fresh CommandLine, so whatever was read before the error is dropped and the caller
// gets only the action and the text to print.
CommandLine usageError(const QString &what)
{
    CommandLine c;
    c.action = CommandLine::UsageError;
    c.text = QCoreApplication::translate(
                 "CommandLine", "ormivar: %1\nTry 'ormivar --help' for more information.\n")
                 .arg(what);
    return c;
}

// An option as typed, without a value given with '='.
QString optionName(const QString &argument)
{
    return argument.section(QLatin1Char('='), 0, 0);
}

// The option's name without its dashes.
QString bareName(const QString &argument)
{
    // Strips any number of dashes and the value: "--pick=5" and "-pick" both give "pick", the form
    // in which the parser and the lists in this file hold names.
    QString name = optionName(argument);
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name;
}

// QApplication reads these itself and takes them out of argv.
QStringList withoutQtOptions(const QStringList &arguments)
{
    // The names stand without dashes, since they are compared with bareName(). Options that take a
    // value are listed apart, as their value has to go with them.
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync"),
                                      QStringLiteral("widgetcount")};
    static const QStringList valued = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("style"),
        QStringLiteral("stylesheet")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Entry 0 is the program's own name. It has to stay, because the parser skips the first
        // entry.
        if (i == 0 || !a.startsWith(QLatin1Char('-')) || a.contains(QLatin1Char('='))) {
            kept << a;
            continue;
        }
        // After "--" nothing is an option any more, so the rest is copied as it is: a question
        // file named "-sync" gets through.
        if (a == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        const QString name = bareName(a);
        if (flags.contains(name))
            continue;
        // The value goes too, or it would be taken for the question file: "-platform offscreen
        // a.txt" leaves "a.txt". Such an option as the last word, with no value, is kept and left
        // to the parser.
        if (valued.contains(name) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        kept << a;
    }
    return kept;
}

// What QCommandLineParser refused, in our words.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments,
                   const QStringList &flags)
{
    // The words between the program's name and "--". With "--" at index 3 this is mid(1, 2),
    // entries 1 and 2; without it indexOf() gives -1, and the negative length takes all the rest.
    const QStringList options = arguments.mid(1, arguments.indexOf(QStringLiteral("--")) - 1);
    if (!parser.unknownOptionNames().isEmpty()) {
        // The parser reports the name without dashes, so the arguments are searched for the word
        // as typed. If none matches, the bare name is shown.
        const QString unknown = parser.unknownOptionNames().first();
        for (const QString &a : options)
            if (a.startsWith(QLatin1Char('-')) && bareName(a) == unknown)
                return QCoreApplication::translate("CommandLine", "unknown option: %1")
                    .arg(optionName(a));
        return QCoreApplication::translate("CommandLine", "unknown option: %1").arg(unknown);
    }
    // A switch given a value, such as "--check=yes". flags holds the names that take none, without
    // their dashes.
    for (const QString &a : options)
        if (a.startsWith(QLatin1Char('-')) && a.contains(QLatin1Char('=')) &&
            flags.contains(bareName(a)))
            return QCoreApplication::translate("CommandLine", "the option %1 takes no value")
                .arg(optionName(a));
    // A value can be missing only from the last option: anywhere else the parser takes the next
    // word for the value. That is why this test and those below look at options.last() alone.
    if (!options.isEmpty() && bareName(options.last()) == QLatin1String("intro"))
        return QCoreApplication::translate("CommandLine", "the option %1 needs a FILE")
            .arg(options.last());
    static const QStringList files{QStringLiteral("csv"),       QStringLiteral("html"),
                                   QStringLiteral("questions"), QStringLiteral("key"),
                                   QStringLiteral("pdf"),       QStringLiteral("xlsx"),
                                   QStringLiteral("import"),    QStringLiteral("export"),
                                   QStringLiteral("o"),         QStringLiteral("serve")};
    if (!options.isEmpty() && files.contains(bareName(options.last())))
        return QCoreApplication::translate("CommandLine", "the option %1 needs a FILE")
            .arg(options.last());
    if (!options.isEmpty() && bareName(options.last()) == QLatin1String("attempts"))
        return QCoreApplication::translate("CommandLine",
                                           "the option %1 needs 'first', 'last', 'best' or 'all'")
            .arg(options.last());
    if (!options.isEmpty() && bareName(options.last()) == QLatin1String("report"))
        return QCoreApplication::translate("CommandLine", "the option %1 needs a DIR")
            .arg(options.last());
    // The table's own wording for a missing value; its text has the place marker for the option as
    // typed.
    for (const Settings::Option &o : Settings::options())
        if (!options.isEmpty() && o.needs &&
            bareName(options.last()) == bareName(QLatin1String(o.flag)))
            return QCoreApplication::translate("CommandLine", o.needs).arg(options.last());
    // Whatever was not recognised above is told in Qt's own words.
    return parser.errorText();
}

} // namespace

CommandLine parseCommandLine(const QStringList &rawArguments)
{
    QStringList arguments = withoutQtOptions(rawArguments);
    // The report of the archive reads no folder: "--report --archive URL".
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--report") &&
            (arguments[i + 1] == QLatin1String("--archive") ||
             arguments[i + 1].startsWith(QLatin1String("--archive="))))
            arguments[i] = QStringLiteral("--report=");
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption check(QStringLiteral("check"));
    const QCommandLineOption checkLab(QStringLiteral("check-lab"));
    const QCommandLineOption fromMenu(QStringLiteral("from-menu"));
    const QCommandLineOption intro(QStringLiteral("intro"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption csv(QStringLiteral("csv"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption html(QStringLiteral("html"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption browser(QStringLiteral("report-browser"));
    const QCommandLineOption attempts(QStringLiteral("attempts"), QString(),
                                      QStringLiteral("WHICH"));
    const QCommandLineOption questions(QStringLiteral("questions"), QString(),
                                       QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("key"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption separator(QStringLiteral("csv-separator"), QString(),
                                       QStringLiteral("SEP"));
    const QCommandLineOption sheets(QStringLiteral("sheets"));
    const QCommandLineOption import(QStringLiteral("import"), QString(), QStringLiteral("BANK"));
    const QCommandLineOption exportTo(QStringLiteral("export"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption serve(QStringLiteral("serve"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption edit(QStringLiteral("edit"));
    const QCommandLineOption init(QStringLiteral("init"));
    const QCommandLineOption importResults(QStringLiteral("import-results"), QString(),
                                           QStringLiteral("DIR"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("DATE"));
    const QCommandLineOption klass(QStringLiteral("class"), QString(), QStringLiteral("CLASS"));
    const QCommandLineOption test(QStringLiteral("test"), QString(), QStringLiteral("TEST"));
    parser.addOptions({help,      version, check,    checkLab,  intro,  report,   csv,
                       html,      browser, attempts, questions, key,    pdf,      xlsx,
                       separator, sheets,  import,   exportTo,  output, serve,    edit,
                       init,      from,    to,       klass,     test,   fromMenu, importResults});
    // The table's options, each with its opposite.
    std::vector<QCommandLineOption> table, tableOff;
    QStringList flags = help.names() + version.names() + check.names() + checkLab.names() +
                        browser.names() + sheets.names() + edit.names() + init.names() +
                        fromMenu.names();
    for (const Settings::Option &o : Settings::options()) {
        // A key without an option of its own gets a name no parser is given.
        const QString name = o.flag ? bareName(QLatin1String(o.flag)) : QLatin1String(o.name);
        table.push_back(o.valueName
                            ? QCommandLineOption(name, QString(), QLatin1String(o.valueName))
                            : QCommandLineOption(name));
        tableOff.push_back(QCommandLineOption(o.offFlag ? bareName(QLatin1String(o.offFlag))
                                                        : name + QStringLiteral("-off")));
        if (o.flag)
            parser.addOption(table.back());
        if (o.flag && !o.valueName)
            flags << name;
        if (o.offFlag) {
            parser.addOption(tableOff.back());
            flags << bareName(QLatin1String(o.offFlag));
        }
    }
    const auto isSet = [&](int key) {
        const Settings::Option &o = Settings::options()[size_t(key)];
        return (o.flag && parser.isSet(table[size_t(key)])) ||
               (o.offFlag && parser.isSet(tableOff[size_t(key)]));
    };
    const QCommandLineOption &results = table[Settings::Results];
    if (!parser.parse(arguments))
        return usageError(parseError(parser, arguments, flags));
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(
            QCoreApplication::translate("CommandLine", "unexpected argument: %1").arg(files[1]));

    CommandLine c;
    if (parser.isSet(help)) {
        c.action = CommandLine::Help;
        c.text = helpText();
        return c;
    }
    if (parser.isSet(version)) {
        c.action = CommandLine::Version;
        c.text = QStringLiteral("ormivar " ORMIVAR_VERSION "\n");
        return c;
    }
    // The PC as the settings make it: nothing on the line may change what is checked.
    if (parser.isSet(checkLab)) {
        const QStringList names = parser.optionNames();
        if (!files.isEmpty() || std::any_of(names.begin(), names.end(), [&](const QString &n) {
                return n != checkLab.names().first();
            }))
            return usageError(QCoreApplication::translate(
                "CommandLine", "--check-lab takes no file and no other option: it checks what "
                               "the settings files give"));
        c.action = CommandLine::CheckLab;
        return c;
    }
    // The editor takes its FILE, if any, and nothing else.
    if (parser.isSet(edit)) {
        bool mixed = false;
        for (const QCommandLineOption *o :
             {&check, &checkLab, &intro, &report, &csv, &html, &browser, &attempts, &questions,
              &key, &pdf, &xlsx, &separator, &sheets, &serve, &import, &exportTo, &output})
            mixed = mixed || parser.isSet(*o);
        for (const Settings::Option &o : Settings::options())
            mixed = mixed || isSet(o.key);
        if (mixed)
            return usageError(QCoreApplication::translate(
                "CommandLine", "--edit takes a question file and no other option"));
        c.action = CommandLine::Edit;
        if (!files.isEmpty()) {
            c.questionFile = files.first();
            c.questionPath = QFileInfo(files.first()).absoluteFilePath();
        }
        return c;
    }
    // A bank in, a bank out: nothing else on the line.
    if (parser.isSet(import) || parser.isSet(exportTo) || parser.isSet(output)) {
        bool mixed = false;
        for (const QCommandLineOption *o :
             {&check, &intro, &report, &csv, &html, &browser, &attempts, &questions, &key, &pdf,
              &xlsx, &separator, &sheets, &serve})
            mixed = mixed || parser.isSet(*o);
        for (const Settings::Option &o : Settings::options())
            mixed = mixed || isSet(o.key);
        if (parser.isSet(import) == parser.isSet(exportTo) || !parser.isSet(output) || mixed ||
            !files.isEmpty())
            return usageError(QCoreApplication::translate(
                "CommandLine", "--import and --export take one file each, with -o <FILE> and "
                               "no other option"));
        const QCommandLineOption &from = parser.isSet(import) ? import : exportTo;
        if (parser.value(from).isEmpty() || parser.value(output).isEmpty())
            return usageError(QCoreApplication::translate("CommandLine",
                                                          "--import, --export and -o need a FILE"));
        c.action = parser.isSet(import) ? CommandLine::Import : CommandLine::Export;
        c.exchangeFrom = parser.value(from);
        c.exchangeTo = parser.value(output);
        return c;
    }
    // The archive's tables, or a folder loaded into it: its URL and nothing else.
    if (parser.isSet(init) || parser.isSet(importResults)) {
        const bool load = parser.isSet(importResults);
        bool mixed = !files.isEmpty() || (load && parser.isSet(init));
        for (const QCommandLineOption *o :
             {&check, &intro, &report, &csv, &html, &browser, &attempts, &questions, &key, &pdf,
              &xlsx, &separator, &sheets, &serve})
            mixed = mixed || parser.isSet(*o);
        for (const Settings::Option &o : Settings::options())
            mixed = mixed || (o.key != Settings::Archive && isSet(o.key));
        if (mixed || !isSet(Settings::Archive) || parser.value(table[Settings::Archive]).isEmpty())
            return usageError(
                load ? QCoreApplication::translate(
                           "CommandLine", "--import-results takes --archive <URL> and no other "
                                          "option")
                     : QCoreApplication::translate(
                           "CommandLine", "--init takes --archive <URL> and no other option"));
        if (load && parser.value(importResults).isEmpty())
            return usageError(QCoreApplication::translate(
                "CommandLine", "the option --import-results needs a DIR"));
        const Settings::Option &archive = Settings::options()[Settings::Archive];
        const QString url = parser.value(table[Settings::Archive]);
        if (const QString why = archive.read(c.options, url, QString(), true); !why.isEmpty())
            return usageError(
                why == Settings::archivePasswordRefused()
                    ? why
                    : QCoreApplication::translate("CommandLine", archive.refused).arg(url));
        c.action = load ? CommandLine::ArchiveImport : CommandLine::ArchiveInit;
        c.archiveUrl = url;
        if (load)
            c.reportDir = QFileInfo(parser.value(importResults)).absoluteFilePath();
        return c;
    }
    // The class server's own keys go with it, and it with no other action.
    for (int k : {Settings::ServePort, Settings::ServeGrace, Settings::ServeAttempts,
                  Settings::ServePage, Settings::ServePerPc, Settings::ServeListen,
                  Settings::ServeRoster, Settings::ServeRosterCodes, Settings::ServeKeepDays})
        if (isSet(k) && !parser.isSet(serve))
            return usageError(
                QCoreApplication::translate("CommandLine", "%1 goes with --serve <FILE>")
                    .arg(QLatin1String(Settings::options()[size_t(k)].flag)));
    if (parser.isSet(serve)) {
        bool mixed = !files.isEmpty() || isSet(Settings::Review);
        for (const QCommandLineOption *o :
             {&check, &intro, &report, &csv, &html, &browser, &attempts, &questions, &key, &pdf,
              &xlsx, &separator, &sheets})
            mixed = mixed || parser.isSet(*o);
        if (mixed)
            return usageError(QCoreApplication::translate(
                "CommandLine", "--serve takes its FILE, --results <DIR> and the test's settings "
                               "only"));
        if (parser.value(serve).isEmpty())
            return usageError(
                QCoreApplication::translate("CommandLine", "the option --serve needs a FILE"));
    }
    // The archive's report: its runs, chosen by day, class and test.
    const bool archiveReport =
        parser.isSet(report) && parser.value(report).isEmpty() && isSet(Settings::Archive);
    for (const QCommandLineOption *o : {&from, &to, &klass, &test})
        if (parser.isSet(*o) && !archiveReport)
            return usageError(QCoreApplication::translate("CommandLine",
                                                          "--%1 goes with --report --archive <URL>")
                                  .arg(o->names().first()));
    for (const QCommandLineOption *o : {&from, &to})
        if (parser.isSet(*o)) {
            const QDate d = QDate::fromString(parser.value(*o), Qt::ISODate);
            if (!d.isValid())
                return usageError(
                    QCoreApplication::translate("CommandLine",
                                                "--%1 takes a date such as 2027-01-31, not '%2'")
                        .arg(o->names().first(), parser.value(*o)));
            (o == &from ? c.archiveFrom : c.archiveTo) = d;
        }
    c.archiveClass = parser.value(klass).trimmed();
    c.archiveTest = parser.value(test).trimmed();
    for (const QCommandLineOption *o : {&questions, &key, &pdf, &xlsx, &separator, &sheets})
        if (parser.isSet(*o) && !parser.isSet(report))
            return usageError(
                QCoreApplication::translate("CommandLine", "--%1 goes with --report <DIR>")
                    .arg(o->names().first()));
    if (parser.isSet(separator) && parser.value(separator) != QLatin1String(",") &&
        parser.value(separator) != QLatin1String(";"))
        return usageError(
            QCoreApplication::translate("CommandLine", "--csv-separator takes ',' or ';', not '%1'")
                .arg(parser.value(separator)));
    // The teacher's tools and a pupil's run do not mix.
    const bool teacher = parser.isSet(report) || parser.isSet(browser);
    if (parser.isSet(attempts)) {
        if (!parser.isSet(report))
            return usageError(
                QCoreApplication::translate("CommandLine", "--attempts goes with --report <DIR>"));
        const std::optional<Report::Attempts> a = Report::attemptsFromName(parser.value(attempts));
        if (!a)
            return usageError(
                QCoreApplication::translate(
                    "CommandLine", "--attempts takes 'first', 'last', 'best' or 'all', not '%1'")
                    .arg(parser.value(attempts)));
        c.attempts = *a;
    }
    if ((parser.isSet(csv) || parser.isSet(html)) && !parser.isSet(report))
        return usageError(
            QCoreApplication::translate("CommandLine", "--csv and --html go with --report <DIR>"));
    if (teacher && (parser.isSet(check) || !files.isEmpty() || parser.isSet(results)))
        return usageError(QCoreApplication::translate(
            "CommandLine", "--report and --report-browser take no question file, --check "
                           "or --results"));
    QStringList runOnly;
    bool pupilOptions = false;
    for (const Settings::Option &o : Settings::options())
        if (o.runOnly && o.flag) {
            runOnly << QLatin1String(o.flag);
            pupilOptions =
                pupilOptions || (isSet(o.key) && !(archiveReport && o.key == Settings::Archive));
        }
    if (pupilOptions && teacher)
        return usageError(QCoreApplication::translate(
            "CommandLine", "--pick, --shuffle-variants and --review go with a run, not with "
                           "--report or --report-browser"));
    for (const Settings::Option &o : Settings::options()) {
        if (!o.offFlag || !parser.isSet(table[size_t(o.key)]) ||
            !parser.isSet(tableOff[size_t(o.key)]))
            continue;
        if (o.key == Settings::ShuffleVariants)
            return usageError(QCoreApplication::translate(
                "CommandLine",
                "--shuffle-variants and --no-shuffle-variants cannot be given together"));
        return usageError(
            QCoreApplication::translate("CommandLine", "%1 and %2 cannot be given together")
                .arg(QLatin1String(o.flag), QLatin1String(o.offFlag)));
    }
    // Each value read as a settings file's is, for the merge.
    for (const Settings::Option &o : Settings::options()) {
        if (!o.flag || !o.refused || !isSet(o.key))
            continue;
        const QString value = parser.value(table[size_t(o.key)]);
        if (const QString why = o.read(c.options, value, QDir::currentPath(), true); !why.isEmpty())
            // A password is not echoed back.
            return usageError(
                why == Settings::archivePasswordRefused()
                    ? why
                    : QCoreApplication::translate("CommandLine", o.refused).arg(value));
        c.options.given[size_t(o.key)] = true;
    }
    for (const Settings::Option &o : Settings::options())
        if (o.offFlag && isSet(o.key)) {
            o.read(c.options,
                   parser.isSet(table[size_t(o.key)]) ? QStringLiteral("on")
                                                      : QStringLiteral("off"),
                   QString(), true);
            c.options.given[size_t(o.key)] = true;
        }
    // The views the callers read as typed.
    if (c.options.given[Settings::Pick])
        c.pick = c.options.pick;
    if (c.options.given[Settings::ShuffleVariants])
        c.shuffleVariants = c.options.shuffleVariants;
    if (c.options.given[Settings::Review])
        c.review = parser.value(table[Settings::Review]);
    if (parser.isSet(report) && parser.isSet(browser))
        return usageError(QCoreApplication::translate(
            "CommandLine", "--report and --report-browser cannot be given together"));
    for (const QCommandLineOption *o :
         {&results, &report, &csv, &html, &questions, &key, &pdf, &xlsx})
        if (parser.isSet(*o) && parser.value(*o).isEmpty() && !(o == &report && archiveReport))
            return usageError(
                QCoreApplication::translate("CommandLine", "the option --%1 needs a %2")
                    .arg(o->names().first(), o->valueName()));
    auto absolute = [&](const QCommandLineOption &o) {
        return parser.isSet(o) ? QFileInfo(parser.value(o)).absoluteFilePath() : QString();
    };
    c.resultsDir = absolute(results);
    c.reportDir = archiveReport ? QString() : absolute(report);
    if (archiveReport)
        c.archiveUrl = c.options.archive;
    c.csvFile = absolute(csv);
    c.htmlFile = absolute(html);
    c.questionsFile = absolute(questions);
    c.keyFile = absolute(key);
    c.pdfFile = absolute(pdf);
    c.xlsxFile = absolute(xlsx);
    c.csvSeparator = parser.value(separator);
    c.sheets = parser.isSet(sheets);
    c.action = parser.isSet(report)    ? CommandLine::Report
               : parser.isSet(serve)   ? CommandLine::Serve
               : parser.isSet(browser) ? CommandLine::ReportBrowser
               : parser.isSet(check)   ? CommandLine::Check
                                       : CommandLine::Run;
    if (!files.isEmpty()) {
        c.questionFile = files.first();
        c.questionPath = QFileInfo(files.first()).absoluteFilePath();
        c.options.questions = c.questionPath;
        c.options.given[Settings::Questions] = true;
    }
    if (!c.resultsDir.isEmpty()) {
        c.options.results = c.resultsDir;
        c.options.given[Settings::Results] = true;
    }
    if (parser.isSet(intro))
        c.introClip = parser.value(intro);
    c.fromMenu = parser.isSet(fromMenu);
    if (parser.isSet(serve)) {
        c.serveFile = parser.value(serve);
        c.servePath = QFileInfo(c.serveFile).absoluteFilePath();
    }
    return c;
}

Settings withCommandLine(CommandLine &command, Settings settings)
{
    if (command.action != CommandLine::Run && command.action != CommandLine::Serve)
        return settings;
    const Settings &given = command.options;
    for (const Settings::Option &o : Settings::options()) {
        const size_t i = size_t(o.key);
        if (!given.given[i])
            continue;
        // An option that agrees with the lock changes nothing: a lab's menu entry may say it.
        if (settings.locked[i]) {
            if (settings.same(given, o.key))
                continue;
            // The switch as typed: on or off.
            Settings on;
            o.read(on, QStringLiteral("on"), QString(), true);
            const char *typed = !o.flag                           ? "FILE"
                                : o.offFlag && !o.same(on, given) ? o.offFlag
                                                                  : o.flag;
            // In Russian in any locale, as the settings' own warnings: the lab's words to a
            // pupil, for whom --help holds nothing more.
            command = CommandLine();
            command.action = CommandLine::UsageError;
            command.text = QStringLiteral("ormivar: %1: параметр %2 закреплён в %3\n")
                               .arg(QLatin1String(typed), Settings::keyName(o.key),
                                    QDir::toNativeSeparators(settings.lockedBy[i]));
            return settings;
        }
        settings.take(given, o.key);
        settings.given[i] = true;
    }
    // Without the pin any server could pass for the teacher's.
    if (command.action == CommandLine::Run && !settings.server.isEmpty() &&
        settings.serverPin.isEmpty())
        command = usageError(
            QCoreApplication::translate("CommandLine",
                                        "a class server needs its certificate's pin: %1 (or %2) "
                                        "is not set")
                .arg(Settings::keyName(Settings::ServerPin), QStringLiteral("--server-pin")));
    return settings;
}

// Returns the words as typed, the program's name first. Qt's own options can still be among them,
// which is why parseCommandLine() starts by taking them out.
QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    // On Windows argv is in the system's code page and can lose letters of a file name, so the
    // Unicode command line is split instead. If that fails the pointer is null and argv is used
    // after all.
    if (wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(words[i]);
        // The words lie in one block that the caller has to free with LocalFree(); by now they
        // have been copied into QStrings.
        LocalFree(words);
        return arguments;
    }
#endif
    // Used on the other systems, and on Windows as the fallback; argv is decoded by the system's
    // 8-bit encoding.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
