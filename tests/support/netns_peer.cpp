// SPDX-License-Identifier: GPL-3.0-or-later
// The other end for the lab's self-test, started inside a namespace with `ip netns exec`.
// Every mode ends by itself: a server when its stdin closes or after a minute at most, a
// client after its own time limit.
//
//   netns_peer echo ADDR PORT        TCP echo; prints "ready" once listening
//   netns_peer probe ADDR PORT MS    one line sent and read back within MS: "echo" (0),
//                                    "timeout" (1) or "error: …" (2)
//   netns_peer count ADDR PORT       counts UDP datagrams; prints "ready", and the count
//                                    when stdin closes
//   netns_peer send ADDR PORT N      sends N small UDP datagrams, paced
//   netns_peer available             the lab's verdict for this user: "yes" (0) or why not (1)
//   netns_peer env NAME              prints the variable NAME as the process got it
#include "Netns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

constexpr int LongestLifeMs = 60000;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Quits the loop when the test closes our stdin, or at the latest after a minute.
void endWithStdin(QCoreApplication &app, const std::function<void()> &last = {})
{
    auto *in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(in, &QSocketNotifier::activated, &app, [&app, in, last] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            in->setEnabled(false);
            if (last)
                last();
            app.quit();
        }
    });
    QTimer::singleShot(LongestLifeMs, &app, &QCoreApplication::quit);
}

int echo(QCoreApplication &app, const QHostAddress &address, quint16 port)
{
    QTcpServer server;
    if (!server.listen(address, port)) {
        std::fprintf(stderr, "listen: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    endWithStdin(app);
    say("ready");
    return app.exec();
}

int probe(const QHostAddress &address, quint16 port, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTcpSocket s;
    s.connectToHost(address, port);
    if (!s.waitForConnected(int(deadline.remainingTime()))) {
        if (s.error() == QAbstractSocket::SocketTimeoutError) {
            say("timeout");
            return 1;
        }
        std::printf("error: %s\n", qPrintable(s.errorString()));
        return 2;
    }
    const QByteArray line = "ping\n";
    s.write(line);
    QByteArray back;
    while (back.size() < line.size() && !deadline.hasExpired()) {
        if (s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            back += s.readAll();
        else if (s.state() != QAbstractSocket::ConnectedState)
            break;
    }
    if (back == line) {
        say("echo");
        return 0;
    }
    say(deadline.hasExpired() ? "timeout" : "error: closed");
    return deadline.hasExpired() ? 1 : 2;
}

int count(QCoreApplication &app, const QHostAddress &address, quint16 port)
{
    QUdpSocket s;
    if (!s.bind(address, port)) {
        std::fprintf(stderr, "bind: %s\n", qPrintable(s.errorString()));
        return 2;
    }
    int got = 0;
    auto drain = [&s, &got] {
        while (s.hasPendingDatagrams()) {
            s.receiveDatagram();
            ++got;
        }
    };
    QObject::connect(&s, &QUdpSocket::readyRead, &s, drain);
    // What is still on the veth when stdin closes arrives within microseconds; a little
    // grace, then the count.
    endWithStdin(app, [&s, drain] {
        s.waitForReadyRead(100);
        drain();
    });
    say("ready");
    const int status = app.exec();
    std::printf("%d\n", got);
    return status;
}

int send(const QHostAddress &address, quint16 port, int n)
{
    QUdpSocket s;
    for (int i = 0; i < n; ++i) {
        s.writeDatagram(QByteArray::number(i).rightJustified(16, '0'), address, port);
        // Paced, so that a full receive buffer never passes for loss.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    if (a.value(0) == QLatin1String("available")) {
        Netns lab;
        std::printf("%s\n", lab.available() ? "yes" : qPrintable(lab.reason()));
        return lab.available() ? 0 : 1;
    }
    if (a.value(0) == QLatin1String("env") && a.size() > 1) {
        std::printf("%s\n", qgetenv(qPrintable(a.at(1))).constData());
        return 0;
    }
    if (a.size() < 3) {
        std::fprintf(stderr, "usage: netns_peer echo|probe|count|send ADDR PORT [N]\n");
        return 2;
    }
    const QHostAddress address(a.at(1));
    const quint16 port = quint16(a.at(2).toUInt());
    const QString mode = a.at(0);
    if (mode == QLatin1String("echo"))
        return echo(app, address, port);
    if (mode == QLatin1String("probe") && a.size() > 3)
        return probe(address, port, qBound(1, a.at(3).toInt(), 10000));
    if (mode == QLatin1String("count"))
        return count(app, address, port);
    if (mode == QLatin1String("send") && a.size() > 3)
        return send(address, port, qBound(0, a.at(3).toInt(), 10000));
    std::fprintf(stderr, "netns_peer: unknown mode %s\n", qPrintable(mode));
    return 2;
}
