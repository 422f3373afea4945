// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppErrors.h"
#include "CommandLine.h"
#include "Console.h"
#include "Listeners.h"
#include "QuestionCheck.h"
#include "RunRecorder.h"
#include "Settings.h"
#include "Translations.h"
#include "Unit1.h"
#include "Unit2.h"
#include "teacher/Report.h"
#include "teacher/ReportBrowser.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Read before the application object: without a display it would abort.
    const QStringList arguments = programArguments(argc, argv);
    // In the locale's language: a core application of its own holds the catalogues while
    // the line is read and takes them with it, so the window and --check's report stay
    // the same in any locale.
    const CommandLine command = [&] {
        QCoreApplication language(argc, argv);
        Translations::install(QLocale());
        return parseCommandLine(arguments);
    }();
    switch (command.action) {
    case CommandLine::Help:
    case CommandLine::Version: Console::print(stdout, command.text); return 0;
    case CommandLine::UsageError:
        Console::print(stderr, command.text);
        return CommandLine::UsageErrorStatus;
    case CommandLine::Check:
        // A check takes the test on a window nobody sees.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        break;
    case CommandLine::Report: {
        QCoreApplication app(argc, argv);
        Console::Output out(stdout), err(stderr);
        return Report::run({command.reportDir, command.csvFile, command.htmlFile}, out, err);
    }
    case CommandLine::ReportBrowser:
    case CommandLine::Run: break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setApplicationVersion(QStringLiteral(ORMIVAR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The lab's settings files first, the command line over them.
    const Settings settings = Settings::load();
    const QString results = command.resultsDir.isEmpty() ? settings.results : command.resultsDir;
    if (command.action == CommandLine::ReportBrowser)
        return Report::openInBrowser(results);
    // The report names the file as the teacher typed it.
    if (command.action == CommandLine::Check)
        return runCheck(!command.questionFile.isEmpty() ? command.questionFile
                        : !settings.questions.isEmpty()
                            ? settings.questions
                            : QString::fromLatin1(TForm1::DefaultQuestionFile));

    try {
        TForm1 Form1(command.introClip.value_or(TForm1::BundledIntro()));
        if (!command.questionPath.isEmpty())
            Form1.QuestionFileName = command.questionPath;
        else if (!settings.questions.isEmpty())
            Form1.QuestionFileName = settings.questions;
        // Gone before the window: its last records reach the disk while the window stands.
        std::unique_ptr<RunRecorder> recorder;
        if (!results.isEmpty()) {
            recorder = std::make_unique<RunRecorder>(results, QString());
            Listeners::journal(Form1, *recorder);
        }
        Form1.Pick = command.pick > 0 ? command.pick : settings.pick;
        Form1.ShuffleVariants = command.shuffleVariants || settings.shuffleVariants;
        Review::Log reviewed;
        Listeners::review(
            Form1, reviewed,
            Review::modeFromName(command.review.isEmpty() ? settings.review : command.review));
        TForm2 Form2;
        Form1.show();
        return app.exec();
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
