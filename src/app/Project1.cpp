// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArchiveImport.h"
#include "app/CommandLine.h"
#include "app/LabCheck.h"
#include "app/Listeners.h"
#include "app/MenuStart.h"
#include "app/Settings.h"
#include "base/Console.h"
#include "base/Translations.h"
#include "editor/EditorWindow.h"
#include "exchange/Exchange.h"
#include "form/AppErrors.h"
#include "form/Contrast.h"
#include "form/Fonts.h"
#include "form/FullScreen.h"
#include "form/Unit1.h"
#include "form/Unit2.h"
#include "net/ServerClient.h"
#include "report/Report.h"
#include "results/RunRecorder.h"
#include "teacher/QuestionCheck.h"
#include "teacher/ReportBrowser.h"
#ifdef ORMIVAR_SERVER
#include "server/Serve.h"
#endif
#ifdef ORMIVAR_ARCHIVE
#include "archive/Archive.h"
#include "archive/Sink.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

#ifdef ORMIVAR_ARCHIVE
// The archive beside the results folder, or null when the settings name none. A URL libpq
// cannot read is said, with *refused set; its password is never shown.
std::unique_ptr<Archive::Sink> archiveFor(const Settings &settings, const QString &results,
                                          bool *refused)
{
    *refused = false;
    if (settings.archive.isEmpty())
        return nullptr;
    QString why;
    if (Archive::describe(settings.archive, &why).isEmpty()) {
        Console::print(stderr, QStringLiteral("ormivar: адрес архива не читается (%1); записи "
                                              "остаются только в папке результатов\n")
                                   .arg(why));
        *refused = true;
        return nullptr;
    }
    return std::make_unique<Archive::Sink>(
        Archive::Sink::Options{settings.archive, QFileInfo(results).absoluteFilePath(), {}});
}
#endif

// The largest step of the scale at which the window fits the primary screen's free area,
// asked of an application of its own: Qt takes its factor once, as the window's starts.
// On the full screen the whole of it is the window's.
double screenScale(int &argc, char **argv, bool fullscreen)
{
    QGuiApplication probe(argc, argv);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    return Settings::fittingScale(fullscreen ? screen->geometry().size()
                                             : screen->availableGeometry().size());
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before the application object: without a display it would abort.
    const QStringList arguments = programArguments(argc, argv);
    // In the locale's language: a core application of its own holds the catalogues while
    // the line is read and takes them with it, so the window and --check's report stay
    // the same in any locale. The settings are read there too: an option for a locked key
    // is a usage error in that language.
    CommandLine command;
    QString unwritten;
    const Settings settings = [&] {
        QCoreApplication language(argc, argv);
        Translations::install(QLocale());
        command = parseCommandLine(arguments);
        unwritten = QCoreApplication::translate("CommandLine",
                                                "ormivar: the text could not be written: %1\n");
        const bool read =
            command.action == CommandLine::Run || command.action == CommandLine::Check ||
            command.action == CommandLine::Serve || command.action == CommandLine::ReportBrowser;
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
    case CommandLine::Version:
        if (Console::print(stdout, command.text))
            return 0;
        // A full disk or a closed pipe: the words did not arrive, and the status says so.
        Console::print(stderr, unwritten.arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    case CommandLine::UsageError:
        Console::print(stderr, command.text);
        return CommandLine::UsageErrorStatus;
    case CommandLine::Check:
        // A check takes the test on a window nobody sees.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        break;
    case CommandLine::CheckLab: {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        LabCheck::Options options;
        options.files = Settings::files();
        options.defaultQuestions =
            QFileInfo(QString::fromLatin1(TForm1::DefaultQuestionFile)).absoluteFilePath();
        return LabCheck::run(options);
    }
    case CommandLine::Report: {
        // The PDF's text is drawn by Qt Gui, on no screen.
        std::unique_ptr<QCoreApplication> app;
        if (!command.pdfFile.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(argc, argv);
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        Console::Output out(stdout), err(stderr);
        Report::Options options{command.reportDir, command.csvFile, command.htmlFile};
        options.questions = command.questionsFile;
        options.key = command.keyFile;
        options.pdf = command.pdfFile;
        options.xlsx = command.xlsxFile;
        options.sheets = command.sheets;
        options.attempts = command.attempts;
        if (!command.csvSeparator.isEmpty())
            options.separator = command.csvSeparator.front();
        if (command.archiveUrl.isEmpty())
            return Report::run(options, out, err);
#ifdef ORMIVAR_ARCHIVE
        // The archive's runs fed straight into the folder's report: the same report, but for
        // where it came from.
        QString why;
        const QString place = Archive::describe(command.archiveUrl, &why);
        if (place.isEmpty()) {
            Console::print(stderr,
                           QStringLiteral("ormivar: адрес архива не читается: %1\n").arg(why));
            return CommandLine::UsageErrorStatus;
        }
        Archive::Connection db(command.archiveUrl);
        const Archive::Connection::Filter filter{command.archiveFrom, command.archiveTo,
                                                 command.archiveClass, command.archiveTest};
        options.feed = [&db, &filter](std::vector<std::pair<QString, QByteArray>> &batch,
                                      size_t max) { return db.records(filter, batch, max); };
        options.source = place;
        // What a folder cannot tell, asked on a connection of its own while the report runs,
        // and printed after it.
        QString across, acrossWhy;
        std::thread asking([&] {
            Archive::Connection other(command.archiveUrl);
            acrossWhy = other.across(filter, &across);
        });
        const int status = Report::run(options, out, err);
        asking.join();
        why = status == 0 ? acrossWhy : QString();
        if (!why.isEmpty()) {
            Console::print(stderr, QStringLiteral("ormivar: архив %1: %2\n").arg(place, why));
            return 1;
        }
        if (status == 0)
            out.write(across.toUtf8());
        return status;
#else
        Console::print(stderr, QStringLiteral("ormivar: эта сборка без архива (нет libpq)\n"));
        return 1;
#endif
    }
    case CommandLine::ArchiveImport: {
        QCoreApplication app(argc, argv);
        Console::Output out(stdout), err(stderr);
        return ArchiveImport::run(command.archiveUrl, command.reportDir, out, err);
    }
    case CommandLine::ArchiveInit: {
        QCoreApplication app(argc, argv);
#ifdef ORMIVAR_ARCHIVE
        QString why;
        const QString place = Archive::describe(command.archiveUrl, &why);
        if (place.isEmpty()) {
            Console::print(stderr,
                           QStringLiteral("ormivar: адрес архива не читается: %1\n").arg(why));
            return CommandLine::UsageErrorStatus;
        }
        Archive::Connection db(command.archiveUrl);
        QString done;
        why = db.init(&done);
        if (!why.isEmpty()) {
            Console::print(stderr, QStringLiteral("ormivar: архив %1: %2\n").arg(place, why));
            return 1;
        }
        Console::print(stdout, QStringLiteral("Архив %1: %2\n").arg(place, done));
        return 0;
#else
        Console::print(stderr, QStringLiteral("ormivar: эта сборка без архива (нет libpq)\n"));
        return 1;
#endif
    }
    case CommandLine::Import:
    case CommandLine::Export: {
        QCoreApplication app(argc, argv);
        return command.action == CommandLine::Import
                   ? Exchange::runImport(command.exchangeFrom, command.exchangeTo)
                   : Exchange::runExport(command.exchangeFrom, command.exchangeTo);
    }
    case CommandLine::Serve: {
        if (!settings.error.isEmpty())
            return CommandLine::UsageErrorStatus;
        // Opened from the menu on a question file: its results beside it, in a folder the
        // teacher sees at once.
        QString results = settings.results;
        if (results.isEmpty()) {
            results = QFileInfo(command.servePath).absolutePath() + QStringLiteral("/Результаты");
            if (!QDir().mkpath(results)) {
                Console::print(stderr, QStringLiteral("ormivar: папку результатов %1 не создать; "
                                                      "укажите её: --results <DIR>\n")
                                           .arg(QDir::toNativeSeparators(results)));
                return 1;
            }
            Console::print(
                stdout,
                QStringLiteral("Папка результатов: %1\n").arg(QDir::toNativeSeparators(results)));
        }
#ifdef ORMIVAR_SERVER
        // The check takes the test on a window nobody sees; the server needs no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("ormivar"));
        QApplication::setApplicationVersion(QStringLiteral(ORMIVAR_VERSION));
        ClassServer::Options options;
        options.testFile = command.servePath;
        options.resultsDir = results;
        options.port = quint16(settings.servePort);
        options.graceSeconds = settings.serveGrace;
        options.attempts = settings.serveAttempts;
        options.perPc = settings.servePerPc;
        options.keepDays = settings.serveKeepDays;
        if (!settings.serveListen.isEmpty())
            options.address = QHostAddress(settings.serveListen);
        options.pageFromLan = settings.servePageLan;
        options.rosterFile = settings.serveRoster;
        options.rosterCodes = settings.serveRosterCodes;
        options.labRules = settings.rules;
        options.labLocked = settings.lockedRules();
        options.pick = settings.pick;
        options.shuffle = settings.shuffleVariants;
        options.settings = settings.inForce();
        options.locked = settings.lockedNames();
#ifdef ORMIVAR_ARCHIVE
        bool refused = false;
        const std::unique_ptr<Archive::Sink> archive = archiveFor(settings, results, &refused);
        if (refused)
            return 1;
        return Serve::run(options, [&archive](ClassServer &server) {
            if (archive)
                Listeners::archive(server, *archive);
        });
#else
        if (!settings.archive.isEmpty()) {
            Console::print(stderr, QStringLiteral("ormivar: эта сборка без архива (нет libpq)\n"));
            return 1;
        }
        return Serve::run(options);
#endif
#else
        Console::print(stderr, QStringLiteral("ormivar: эта сборка без сервера класса "
                                              "(нет Qt HttpServer или OpenSSL)\n"));
        return 1;
#endif
    }
    case CommandLine::Edit: {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("ormivar"));
        QApplication::setApplicationDisplayName(QStringLiteral("Ормивар: редактор тестов"));
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // The dialogs' own words (Сохранить, Отмена, Папка) in Russian too, as the pupil's.
        Translations::installWindowWords();
        EditorWindow editor;
        // A name not yet taken is where the new test goes.
        if (command.questionPath.isEmpty() || !QFileInfo::exists(command.questionPath))
            editor.newTest(command.questionPath);
        else if (!editor.open(command.questionPath))
            editor.newTest();
        editor.show();
        return app.exec();
    }
    case CommandLine::ReportBrowser:
    case CommandLine::Run: break;
    }
    // The fonts' configuration read while the display opens; only for a window that will
    // show: a program that ends first would leave fontconfig's reading behind it.
    if (command.action == CommandLine::Run && settings.error.isEmpty())
        Fonts::warmUp();

    // The lab's larger window: Qt draws every control, font, frame and picture at the factor,
    // and --check measures the texts at it. "auto" is the step this screen takes; the check,
    // on no screen, takes the step a lab's 1920 x 1080 monitors do.
    double scale = settings.scale;
    if (scale == Settings::AutoScale)
        scale = command.action == CommandLine::Run ? screenScale(argc, argv, settings.fullscreen)
                                                   : Settings::ScaleSteps.back();
    if ((command.action == CommandLine::Run || command.action == CommandLine::Check) &&
        settings.error.isEmpty() && scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));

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
                        stdout,
                        // A lab's results folder that is not there is no lesson ready; with a
                        // class server the records are the teacher's.
                        {settings.rules, settings.lockedRules()},
                        settings.server.isEmpty() ? settings.results : QString());

    // The pupil's window speaks Russian in any locale, Qt's own words in it too.
    Translations::installWindowWords();
    try {
        TForm1 Form1(command.introClip.value_or(TForm1::BundledIntro()));
        if (settings.contrast)
            Contrast::apply(&Form1);
        if (!settings.questions.isEmpty())
            Form1.QuestionFileName = settings.questions;
        // From the menu the folder is the home one: the installed sample, or where a test goes.
        if (command.fromMenu) {
            Form1.NameMissingFile = true;
            const QString here = QDir::currentPath();
            const QString found = MenuStart::questionFile(here, MenuStart::installedSample());
            if (settings.questions.isEmpty() && found.isEmpty())
                Form1.MissingFileHint = MenuStart::missingHint(here);
            else if (settings.questions.isEmpty() &&
                     !QFileInfo::exists(QString::fromLatin1(TForm1::DefaultQuestionFile)))
                Form1.QuestionFileName = found;
        }
#ifdef ORMIVAR_ARCHIVE
        // Outlives the recorder, which tells it of its last records as it goes.
        std::unique_ptr<Archive::Sink> archive;
#endif
        // Gone before the window: its last records reach the disk while the window stands.
        std::unique_ptr<RunRecorder> recorder;
        // With a class server the test, the rules, the draw and the record are the server's:
        // nothing of them is read or kept here.
        std::unique_ptr<ServerClient> client = Listeners::servedBy(Form1, settings);
        if (!client && !results.isEmpty()) {
            recorder = std::make_unique<RunRecorder>(results, QString());
            // The record says the step the run was sat at.
            Settings sat = settings;
            sat.scale = scale;
            recorder->setSettings(sat.inForce(), settings.lockedNames());
            Listeners::journal(Form1, *recorder);
#ifdef ORMIVAR_ARCHIVE
            bool refused = false;
            archive = archiveFor(settings, results, &refused);
            if (archive)
                Listeners::archive(*recorder, *archive);
#else
            if (!settings.archive.isEmpty())
                Console::print(stderr, QStringLiteral("ormivar: эта сборка без архива (нет "
                                                      "libpq); записи только в папке "
                                                      "результатов\n"));
#endif
        }
        Review::Log reviewed;
        if (!client) {
            Form1.LabRules = settings.rules;
            Form1.LabLocked = settings.lockedRules();
            Form1.ShowRules();
            Form1.Pick = settings.pick;
            Form1.ShuffleVariants = settings.shuffleVariants;
            Form1.TypedReading = settings.typedForgiving ? TypedAnswer::Reading::Forgiving
                                                         : TypedAnswer::Reading::Exact;
            Listeners::review(Form1, reviewed, Review::modeFromName(settings.review));
        }
        TForm2 Form2;
        // Gone before the form it holds.
        std::unique_ptr<FullScreen> fullScreen;
        if (settings.fullscreen) {
            fullScreen = std::make_unique<FullScreen>(&Form1);
            if (recorder)
                recorder->setCountsSwitches(true);
            // The class server hears the count with the run's next heartbeat.
            if (client) {
                client->setCountsSwitches(true);
                QObject::connect(&Form1, &TForm1::switchedAway, client.get(),
                                 &ServerClient::switchedAway);
            }
            fullScreen->showFullScreen();
            fullScreen->activateWindow();
        } else {
            Form1.show();
            // The focus mark on Start shows in an active window only.
            Form1.activateWindow();
        }
        const int status = app.exec();
        // A pupil's Exit: a moment for the run's end to reach the server; what does not
        // goes at the next start.
        if (client)
            client->settle(3000);
        return status;
    } catch (const std::exception &e) {
        AppErrors::showStartupError(e);
        return 1;
    }
}
