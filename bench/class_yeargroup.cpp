// SPDX-License-Identifier: GPL-3.0-or-later
// A year group connecting at once: N pupils' connections opened in the same moment, each
// its own TLS connection from one of 50 loopback addresses (127.0.0.10…; a real year group
// comes from as many PCs), and each sitting the class's protocol to its end as fast as the
// replies come: hello, begin, Q answers, end. Against the program's `ormivar --serve` or the
// floor (bench/tls_floor.py, canned replies), whichever listens on PORT.
//
//   bench_class_yeargroup PORT CODE PUPILS QUESTIONS
// prints "key value" lines: pupils, connected (within 5 s), connect_median_ms,
// connect_max_ms (to the first connection that took), wall_ms (the first connection to the
// last end's reply), done, failed, retries (connections closed and opened again).
#include "net/Protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Pupil {
    QSslSocket *socket = nullptr;
    QByteArray in;
    QString token;
    int step = 0; // 0 hello, 1 begin, 2.. answers, then the end
    qint64 connectedMs = -1;
    int retries = 0;
    bool done = false, failed = false;
};

class YearGroup : public QObject {
public:
    YearGroup(quint16 port, QString code, int pupils, int questions)
        : m_port(port), m_code(std::move(code)), m_questions(questions), m_pupils(size_t(pupils))
    {}
    void start()
    {
        m_clock.start();
        for (Pupil &p : m_pupils)
            open(p);
        QTimer::singleShot(120000, qApp, &QCoreApplication::quit);
    }
    void report() const
    {
        std::vector<qint64> connects;
        int done = 0, failed = 0, within = 0, retries = 0;
        for (const Pupil &p : m_pupils) {
            if (p.connectedMs >= 0)
                connects.push_back(p.connectedMs);
            within += p.connectedMs >= 0 && p.connectedMs <= 5000 ? 1 : 0;
            done += p.done ? 1 : 0;
            failed += p.failed ? 1 : 0;
            retries += p.retries;
        }
        std::sort(connects.begin(), connects.end());
        std::printf("pupils %zu\nconnected %d\nconnect_median_ms %lld\nconnect_max_ms %lld\n"
                    "wall_ms %lld\ndone %d\nfailed %d\nretries %d\n",
                    m_pupils.size(), within,
                    connects.empty() ? -1LL : (long long)connects[connects.size() / 2],
                    connects.empty() ? -1LL : (long long)connects.back(), (long long)m_last, done,
                    failed, retries);
    }

private:
    // A connection of the pupil's, from its PC's address; again after a refusal, as the
    // pupil's program retries, going on with the step it was at.
    void open(Pupil &p)
    {
        const size_t i = size_t(&p - m_pupils.data());
        if (p.socket)
            p.socket->deleteLater();
        p.socket = new QSslSocket(this);
        p.in.clear();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the bench's own certificate
        p.socket->setSslConfiguration(tls);
        p.socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i % 50)));
        connect(p.socket, &QSslSocket::encrypted, this, [this, &p] {
            if (p.connectedMs < 0)
                p.connectedMs = m_clock.elapsed();
            send(p);
        });
        connect(p.socket, &QSslSocket::readyRead, this, [this, &p] { read(p); });
        connect(p.socket, &QSslSocket::disconnected, this, [this, &p] { fail(p); });
        connect(p.socket, &QAbstractSocket::errorOccurred, this, [this, &p] { fail(p); });
        p.socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }
    void send(Pupil &p)
    {
        QByteArray path, body;
        if (p.step == 0) {
            path = Protocol::HelloRoute.data();
            body = Protocol::Hello{QStringLiteral("pc%1").arg(&p - m_pupils.data()),
                                   QStringLiteral("u")}
                       .toJson();
        } else if (p.step == 1) {
            path = Protocol::BeginRoute.data();
            body = Protocol::BeginRequest{m_code,
                                          QStringLiteral("Ученик %1").arg(&p - m_pupils.data()),
                                          QStringLiteral("10А"), QStringLiteral("pc"),
                                          QStringLiteral("u")}
                       .toJson();
        } else if (p.step < 2 + m_questions) {
            path = Protocol::AnswerRoute.data();
            body =
                Protocol::AnswerRequest{
                    p.step - 1, {true, false, false, false}, std::nullopt, false}
                    .toJson();
        } else {
            path = Protocol::EndRoute.data();
            body = Protocol::EndRequest{QString(Protocol::EndFinished), m_questions}.toJson();
        }
        QByteArray request =
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n";
        if (!p.token.isEmpty())
            request += "Authorization: " + Protocol::bearer(p.token) + "\r\n";
        p.socket->write(request + "\r\n" + body);
    }
    void read(Pupil &p)
    {
        p.in += p.socket->readAll();
        const int end = p.in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = p.in.left(end).toLower();
        const int at = head.indexOf("content-length:");
        const int length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        if (p.in.size() < end + 4 + length)
            return;
        const QByteArray body = p.in.mid(end + 4, length);
        const bool ok = head.startsWith("http/1.1 200");
        p.in.remove(0, end + 4 + length);
        if (!ok)
            return fail(p);
        if (p.step == 1)
            p.token =
                QJsonDocument::fromJson(body).object().value(QStringLiteral("token")).toString();
        if (p.step == 2 + m_questions) {
            p.done = true;
            m_last = std::max(m_last, m_clock.elapsed());
            p.socket->disconnect(this);
            p.socket->disconnectFromHost();
            return settle();
        }
        ++p.step;
        send(p);
    }
    void fail(Pupil &p)
    {
        if (p.done || p.failed)
            return;
        p.socket->disconnect(this);
        if (++p.retries <= 20) {
            QTimer::singleShot(200 * std::min(p.retries, 5), this, [this, &p] { open(p); });
            return;
        }
        p.failed = true;
        std::fprintf(stderr, "pupil %lld at step %d: %s\n", (long long)(&p - m_pupils.data()),
                     p.step, qPrintable(p.socket->errorString()));
        settle();
    }
    void settle()
    {
        if (++m_settled == int(m_pupils.size()))
            QCoreApplication::quit();
    }

    quint16 m_port;
    QString m_code;
    int m_questions;
    std::vector<Pupil> m_pupils;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    int m_settled = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_class_yeargroup PORT CODE PUPILS QUESTIONS\n");
        return 2;
    }
    YearGroup group(quint16(atoi(argv[1])), QString::fromLatin1(argv[2]), atoi(argv[3]),
                    atoi(argv[4]));
    QTimer::singleShot(0, &group, &YearGroup::start);
    app.exec();
    group.report();
    return 0;
}
