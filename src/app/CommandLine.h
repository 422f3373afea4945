// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line, read before anything needs a screen: what to run, on which files.

#include <QDate>
#include <QString>
#include <QStringList>

#include "app/Settings.h"
#include "report/Report.h"

#include <optional>

struct CommandLine {
    enum Action {
        Run,
        Check,
        CheckLab,
        Report,
        ReportBrowser,
        Import,
        Export,
        Serve,
        Edit,
        ArchiveInit,
        ArchiveImport,
        Help,
        Version,
        UsageError
    };
    // A usage error ends the program with this status.
    static constexpr int UsageErrorStatus = 2;

    Action action = Run;
    // FILE as typed, for the check's report; empty for the default, QWST.txt in
    // the current folder.
    QString questionFile;
    // FILE made absolute, so that a run reads the same file whatever the folder.
    QString questionPath;
    // --from-menu: the desktop menu's start, in the home folder (app/MenuStart.h).
    bool fromMenu = false;
    // Unset: the bundled clip; an empty --intro plays none.
    std::optional<QString> introClip;
    // --results DIR made absolute; empty when not given (a settings file may give one).
    QString resultsDir;
    // --pick N (0: not given), --shuffle-variants or --no-shuffle-variants (unset: neither),
    // --review marks|answers|off (empty: not given).
    qint64 pick = 0;
    std::optional<bool> shuffleVariants;
    QString review;
    // Every key of the option table the line gave (given[] says which), FILE and --results
    // among them, read as a settings file's value is.
    Settings options;
    // Report (and ArchiveImport): the folder read, and the spreadsheet and page to write (empty:
    // none).
    QString reportDir, csvFile, htmlFile;
    // --questions, --key, --pdf, --xlsx FILE (absolute; empty: none), --csv-separator, --sheets.
    QString questionsFile, keyFile, pdfFile, xlsxFile;
    QString csvSeparator;
    bool sheets = false;
    // Import and Export: the bank read and the file written (-o), as typed.
    QString exchangeFrom, exchangeTo;
    // Serve: --serve FILE, as typed and absolute; the results folder is resultsDir or the
    // settings' one.
    QString serveFile, servePath;
    // ArchiveInit, and Report over the archive (--report --archive URL, no folder): the URL as
    // typed, and which runs the report takes (--from, --to DATE, --class, --test).
    QString archiveUrl;
    QDate archiveFrom, archiveTo;
    QString archiveClass, archiveTest;
    // --attempts: which of a pupil's attempts count in the report.
    Report::Attempts attempts = Report::Attempts::All;
    // Help and Version: the text for stdout. UsageError: what was wrong and a
    // hint, for stderr.
    QString text;
};

// The words of the command line, the program first, as typed. On Windows they come
// from the wide command line: main()'s argv holds only what the ANSI code page can
// spell, and a Cyrillic file name would arrive as question marks.
QStringList programArguments(int argc, char *argv[]);

// arguments as programArguments() gives them. Qt's own options (such as
// -platform NAME) are left for the application object.
CommandLine parseCommandLine(const QStringList &arguments);

// The settings in force for command: a run's options over the files' values. An option that
// would change a key a lab's file locked turns command into the usage error naming the key.
Settings withCommandLine(CommandLine &command, Settings settings);
