// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Serve.h"

#include "base/Console.h"
#include "teacher/QuestionCheck.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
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

// SIGINT, SIGTERM and SIGHUP end the event loop from the loop itself, so the server's state is
// written on the way out as after any other stop.
std::unique_ptr<QSocketNotifier> stopOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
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

} // namespace

int run(const ClassServer::Options &options)
{
    const CheckReport report =
        checkQuestionFile(options.testFile, {options.labRules, options.labLocked});
    if (report.exitStatus() != 0) {
        Console::print(stderr, formatReport(options.testFile, report));
        Console::print(stderr, QStringLiteral("ormivar: в файле с вопросами ошибки, сервер не "
                                              "запущен\n"));
        return 1;
    }
    ClassServer server(options);
    QString why;
    if (!server.start(&why)) {
        Console::print(stderr, QStringLiteral("ormivar: сервер не запущен: %1\n").arg(why));
        return 1;
    }
    Console::print(stdout,
                   QStringLiteral("Адрес для учеников: %1\nОтпечаток сертификата: %2\n"
                                  "Код урока: %3\nСтраница учителя: %4\n")
                       .arg(server.address(), server.pin(), server.code(), server.teacherLink()));
    std::fflush(stdout);
#ifdef Q_OS_UNIX
    const auto notifier = stopOnSignals();
#endif
    return QCoreApplication::exec();
}

} // namespace Serve
