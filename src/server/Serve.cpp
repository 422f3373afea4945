// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Serve.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "teacher/QuestionCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QSemaphore>

#include <atomic>
#include <windows.h>
#endif

namespace Serve {

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only what a signal handler may do: one write; a full pipe already holds a stop.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP (the menu's terminal closed) end the lesson from the event loop
// itself, where the runs' records may be written.
std::unique_ptr<QSocketNotifier> stopOnSignals(const std::function<void()> &stop)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, qApp, [stop] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
        stop();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // SIGHUP too: the menu's terminal window closed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    return notifier;
}
#endif

#ifdef Q_OS_WIN
std::function<void()> consoleStop;
std::atomic_bool consoleStopping{false};
QSemaphore consoleStopped;

// Ctrl+C, Ctrl+Break, the console window closed, the user logging off: the lesson's end from
// the event loop, as the signals on Linux. Called on a thread of its own.
BOOL WINAPI onConsole(DWORD event)
{
    if (!consoleStopping.exchange(true))
        QMetaObject::invokeMethod(
            qApp,
            [] {
                consoleStop();
                consoleStopped.release();
            },
            Qt::QueuedConnection);
    // For a closed window Windows ends the process as soon as this returns, and gives it five
    // seconds: the records are written first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        consoleStopped.tryAcquire(1, 4500);
    return TRUE;
}

void stopOnConsole(const std::function<void()> &stop)
{
    consoleStop = stop;
    SetConsoleCtrlHandler(onConsole, TRUE);
}
#endif

} // namespace

int run(const ClassServer::Options &options, const std::function<void(ClassServer &)> &wire)
{
    const CheckReport report =
        checkQuestionFile(options.testFile, {options.labRules, options.labLocked});
    if (report.exitStatus() != 0) {
        Console::print(stderr, formatReport(options.testFile, report));
        Console::print(stderr, QStringLiteral("ormivar: в файле с вопросами ошибки, сервер не "
                                              "запущен\n"));
        return 1;
    }
    const bool made = !QFileInfo::exists(options.resultsDir);
    ClassServer server(options);
    if (wire)
        wire(server);
    QString why;
    if (!server.start(&why)) {
        Console::print(stderr, QStringLiteral("ormivar: сервер не запущен: %1\n").arg(why));
        return 1;
    }
    if (made)
        Console::print(stdout, QStringLiteral("Папка результатов создана: %1\n")
                                   .arg(QDir::toNativeSeparators(options.resultsDir)));
    const std::vector<ClassServer::Address> all = server.addresses();
    Console::print(stdout, QStringLiteral("Адрес для учеников: %1\n").arg(all.front().url));
    // The others this PC has, if the first is not the class's network's.
    for (size_t i = 1; i < all.size(); ++i)
        Console::print(stdout,
                       all[i].virtualInterface.isEmpty()
                           ? QStringLiteral("  или: %1\n").arg(all[i].url)
                           : QStringLiteral("  или: %1 (виртуальный интерфейс %2, "
                                            "скорее всего не для учеников)\n")
                                 .arg(all[i].url, SafeText::terminal(all[i].virtualInterface)));
    Console::print(stdout, QStringLiteral("Отпечаток сертификата: %1\nКод урока: %2\n"
                                          "Страница учителя: %3\n")
                               .arg(server.pin(), server.code(), server.teacherLink()));
    if (!server.slipsFile().isEmpty())
        Console::print(stdout, QStringLiteral("Карточки с личными кодами учеников (распечатать и "
                                              "разрезать): %1\n")
                                   .arg(QDir::toNativeSeparators(server.slipsFile())));
    if (server.removedLessons() > 0)
        Console::print(
            stdout,
            (options.keepDays > 0
                 ? QStringLiteral("Удалено законченных уроков старше %1 дн.: %2")
                       .arg(options.keepDays)
                       .arg(server.removedLessons())
                 : QStringLiteral("Удалено законченных уроков: %1").arg(server.removedLessons())) +
                QStringLiteral(" (их результаты остаются в папках результатов)\n"));
    if (server.resumed())
        Console::print(stdout,
                       QStringLiteral("Урок продолжен: сервер был остановлен, не закончив его. "
                                      "Попыток в тесте: %1, закончено по времени: %2\n")
                           .arg(server.openRuns())
                           .arg(server.endedWhileDown()));
    std::fflush(stdout);
    int status = 0;
    const auto stop = [&server, &status] {
        int ended = 0;
        const QStringList failed = server.endLesson(&ended);
        for (const QString &why : failed)
            Console::print(stderr, QStringLiteral("ormivar: %1\n").arg(why));
        if (failed.isEmpty())
            Console::print(stdout, QStringLiteral("Урок закончен. Незаконченных попыток "
                                                  "записано: %1\n")
                                       .arg(ended));
        else
            Console::print(stderr, QStringLiteral("ormivar: урок не закончен, попытки сохранены; "
                                                  "следующий запуск продолжит его\n"));
        std::fflush(stdout);
        status = failed.isEmpty() ? 0 : 1;
        QCoreApplication::quit();
    };
#ifdef Q_OS_UNIX
    const auto notifier = stopOnSignals(stop);
#endif
#ifdef Q_OS_WIN
    stopOnConsole(stop);
#endif
    const int loop = QCoreApplication::exec();
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsole, FALSE);
#endif
    return loop != 0 ? loop : status;
}

} // namespace Serve
