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
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Read before the application object: without a display it would abort.
    const QStringList arguments = programArguments(argc, argv);
    // In the locale's language: a core application of its own holds the catalogues while
    // the line is read and takes them with it, so the window and --check's report stay
    // the same in any locale. The settings are read there too: an option for a locked key
    // is a usage error in that language.
    CommandLine command;
    const Settings settings = [&] {
        QCoreApplication language(argc, argv);
        Translations::install(QLocale());
        command = parseCommandLine(arguments);
        const bool read = command.action == CommandLine::Run ||
                          command.action == CommandLine::Check ||
                          command.action == CommandLine::ReportBrowser;
        if (!read)
            return Settings();
        const Settings files = Settings::load();
        return files.error.isEmpty() ? withCommandLine(command, files) : files;
    }();
    for (const QString &warning : settings.warnings)
        Console::print(stderr, warning);
    if (!settings.error.isEmpty())
        Console::print(stderr, settings.error +
                                   QStringLiteral("ormivar: в файле настроек ошибка, программа не "
                                                  "запущена\n"));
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
        return Report::run({command.reportDir, command.csvFile, command.htmlFile, command.attempts},
                           out, err);
    }
    case CommandLine::ReportBrowser:
    case CommandLine::Run: break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setApplicationVersion(QStringLiteral(ORMIVAR_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // A teacher must see it, also when the menu started the program.
    if (!settings.error.isEmpty()) {
        const QString platform = QGuiApplication::platformName();
        if (command.action != CommandLine::Check && platform != QLatin1String("offscreen") &&
            platform != QLatin1String("minimal"))
            QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(),
                        QStringLiteral("В файле настроек ошибка, тест не запущен. Позовите "
                                       "учителя.\n\n%1")
                            .arg(settings.error.trimmed()))
                .exec();
        return CommandLine::UsageErrorStatus;
    }
    const QString results = settings.results;
    if (command.action == CommandLine::ReportBrowser)
        return Report::openInBrowser(results);
    // The report names the file as the teacher typed it.
    if (command.action == CommandLine::Check)
        return runCheck(!command.questionFile.isEmpty() ? command.questionFile
                        : !settings.questions.isEmpty()
                            ? settings.questions
                            : QString::fromLatin1(TForm1::DefaultQuestionFile),
                        stdout, {settings.rules, settings.lockedRules()});

    try {
        TForm1 Form1(command.introClip.value_or(TForm1::BundledIntro()));
        if (!settings.questions.isEmpty())
            Form1.QuestionFileName = settings.questions;
        // Gone before the window: its last records reach the disk while the window stands.
        std::unique_ptr<RunRecorder> recorder;
        if (!results.isEmpty()) {
            recorder = std::make_unique<RunRecorder>(results, QString());
            recorder->setSettings(settings.inForce(), settings.lockedNames());
            Listeners::journal(Form1, *recorder);
        }
        Form1.LabRules = settings.rules;
        Form1.LabLocked = settings.lockedRules();
        Form1.ShowRules();
        Form1.Pick = settings.pick;
        Form1.ShuffleVariants = settings.shuffleVariants;
        Review::Log reviewed;
        Listeners::review(Form1, reviewed, Review::modeFromName(settings.review));
        TForm2 Form2;
        Form1.show();
        return app.exec();
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
