// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A class server of the tests' own, on loopback: HTTPS with a throwaway certificate made by
// openssl for the test, the pupil's routes answered as the protocol says, scored per variant
// against a key it keeps, and ways to fail on purpose (gone, silent, a reply lost, too large).

#include "net/Protocol.h"
#include "run/Outcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

// Makes TLS certificates for tests and runs an in-process HTTPS server that plays the server's
// side of a pupil's run. A certificate helper yields a pair that the server is built with, and a
// client can pin it or check it against the CA. Once listening, a new connection goes through
// take, its bytes through read, which cuts them into requests, and handle, which records each
// request, changes the run's state and answers. Tests steer it by setting its public fields and
// then read what it recorded. It works through signals, so nothing is answered unless the event
// loop of its thread runs.
struct Certificate {
    QSslCertificate cert;
    QSslKey key;
    QString pin() const { return Protocol::pinOf(cert); }
};

// openssl with its arguments in dir, within a bounded time; false when it failed.
inline bool runOpenssl(const QString &dir, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), arguments);
    // This is false too when the program could not be started, so a machine without openssl gives
    // the same result as a timeout.
    if (!p.waitForFinished(20000)) {
        p.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
        // child still runs.
        p.waitForFinished(2000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Reads a PEM certificate and its private key. The key is parsed as EC, so a key of another kind
// comes out null and gives nullopt, as does a file that cannot be opened or parsed.
inline std::optional<Certificate> readCertificate(const QString &certFile, const QString &keyFile)
{
    QFile c(certFile), k(keyFile);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return std::nullopt;
    Certificate out{QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec)};
    if (out.cert.isNull() || out.key.isNull())
        return std::nullopt;
    return out;
}

#ifdef Q_OS_WIN
// Windows has no openssl command: the same kinds of certificate were made by it once, for a
// hundred years, and are kept as fixtures. Two self-signed ones are all the tests need:
// "other" and the server's.
inline std::optional<Certificate> fixtureCertificate(const QString &name)
{
    // FIXTURES_DIR must be a string literal macro, since it is joined to the prefix when compiled.
    const QString base = QStringLiteral(FIXTURES_DIR "/tls-") + name;
    return readCertificate(base + QStringLiteral(".pem"), base + QStringLiteral(".key"));
}

// The directory is ignored and nothing is made. Every name but "other" gives the same "server"
// pair, so a test that needs two different certificates must ask for "other" as one of them.
inline std::optional<Certificate> selfSigned(const QString &, const QString &name)
{
    return fixtureCertificate(name == QLatin1String("other") ? name : QStringLiteral("server"));
}

// Takes both from fixtures, the directory unused; nullopt when either the leaf pair or the CA
// cannot be read.
inline std::optional<std::pair<Certificate, QSslCertificate>> signedByCa(const QString &)
{
    const auto leaf = fixtureCertificate(QStringLiteral("ca-leaf"));
    const QList<QSslCertificate> ca =
        QSslCertificate::fromPath(QStringLiteral(FIXTURES_DIR "/tls-ca.pem"));
    if (!leaf || ca.isEmpty())
        return std::nullopt;
    return std::pair{*leaf, ca.first()};
}
#else
// A self-signed EC certificate for 127.0.0.1, made in dir under the name given.
inline std::optional<Certificate> selfSigned(const QString &dir, const QString &name)
{
    // The name becomes the file name of both certificate and key, so a second call with the same
    // name in the same directory writes over the first pair's files.
    const QString cert = name + QStringLiteral(".pem"), key = name + QStringLiteral(".key");
    // The address goes into subjectAltName because clients match an IP address against that, and
    // not against the common name. With -nodes the key is written without a passphrase, so openssl
    // does not prompt and the key can be read back as it is.
    if (!runOpenssl(dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                          QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                          QStringLiteral("subjectAltName=IP:127.0.0.1")}))
        return std::nullopt;
    return readCertificate(QDir(dir).filePath(cert), QDir(dir).filePath(key));
}

// A certificate for 127.0.0.1 signed by a CA of its own, and that CA: one any client that
// trusts the CA takes without an error.
inline std::optional<std::pair<Certificate, QSslCertificate>> signedByCa(const QString &dir)
{
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    // The leaf's address is handed over in a file of extensions, as signing with "x509 -req" does
    // not by default carry extensions over from the request.
    QFile ext(QDir(dir).filePath(QStringLiteral("leaf.ext")));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return std::nullopt;
    // Closing flushes the text to disk before openssl, another process, reads it.
    ext.close();
    // Three steps, each needing the files of the one before: the self-signed CA, the leaf's key
    // and signing request, then the leaf signed with the CA's key. The || chain stops at the first
    // that fails.
    if (!runOpenssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                             QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                         QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                         QStringLiteral("-days"), QStringLiteral("2"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=Test CA")}) ||
        !runOpenssl(dir,
                    QStringList{QStringLiteral("req")} + ec +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("leaf.key"),
                                    QStringLiteral("-out"), QStringLiteral("leaf.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) ||
        !runOpenssl(dir,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("leaf.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                     QStringLiteral("leaf.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("leaf.ext")}))
        return std::nullopt;
    const auto leaf = readCertificate(QDir(dir).filePath(QStringLiteral("leaf.pem")),
                                      QDir(dir).filePath(QStringLiteral("leaf.key")));
    const QList<QSslCertificate> ca =
        QSslCertificate::fromPath(QDir(dir).filePath(QStringLiteral("ca.pem")));
    if (!leaf || ca.isEmpty())
        return std::nullopt;
    // The server's pair holds the leaf alone; the CA is returned beside it for the client to
    // trust.
    return std::pair{*leaf, ca.first()};
}
#endif

class FakeServer : public QObject {
public:
    enum class Mode { Serve, Silent };

    // What it serves and expects.
    QString code = QStringLiteral("123456");
    // When set, a begin with the right code is still refused, with Attempts.
    bool attemptsUsed = false;
    QByteArray test;
    std::vector<Protocol::Ticks> keys; // the key, question by question
    // May be shorter than keys: a question beyond its end is scored by ticks.
    std::vector<QString> typedKeys;    // a typed question's answer (empty for ticks)
    QMap<QString, QByteArray> pictures;
    // The token the first begin hands out, fixed so that a test can know it beforehand; a later
    // begin replaces it.
    QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    Mode mode = Mode::Serve;
    // Ways to fail on purpose: the next replies to a route dropped after the request was
    // taken; the begin's reply this large; the picture's bytes altered; a reply not JSON.
    QMap<QString, int> dropReplies;
    qint64 beginPadding = 0;
    bool alterPictures = false;
    qint64 picturePadding = 0; // bytes sent beyond the size the begin gave
    bool garbageBegin = false;

    // What it got.
    QStringList routes;
    std::vector<Protocol::AnswerRequest> answers;
    std::optional<Protocol::EndRequest> end;
    bool withhold = false; // the end reply without figures, as for a run the pupil left
    int hellos = 0, beats = 0;
    QList<QByteArray> bodies; // every request body, as received

    FakeServer(const Certificate &certificate)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate.cert);
        ssl.setPrivateKey(certificate.key);
        // The server asks the client for no certificate of its own.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this,
                         [this] { take(); });
    }
    // Closed while the server is whole: Qt 6.4's QSslServer cannot close in its own
    // destructor.
    ~FakeServer() override { stop(); }
    // Port 0 lets the system choose a free one, which port() then tells.
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_port ? m_port : m_server.serverPort(); }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }
    // Gone: no more connections, and those open closed.
    void stop()
    {
        // Recorded before closing, because a server that no longer listens reports port 0. This
        // keeps url() the same while the server is gone.
        m_port = m_server.serverPort();
        m_server.close();
        for (const QPointer<QSslSocket> &s : m_sockets)
            if (s)
                s->abort();
        m_sockets.clear();
    }
    // Listens again on the port that stop recorded, so it must follow a stop. The token, the
    // answers and the end are untouched, so a client can carry on with its run at the same
    // address.
    bool restart() { return listen(m_port); }

#ifdef Q_OS_WIN
    // Empty when a TLS client gets through to this server here; else why not. Wine's Schannel
    // (GnuTLS underneath) takes the server's side of no handshake: it cannot import the EC key
    // Qt hands it, and with an RSA key the handshake still fails. Where the probe gets
    // through (Windows' own Schannel), the cases run.
    static QString unavailable(const Certificate &certificate)
    {
        // A static local, so the probe runs once per process and later calls get the first result,
        // whatever certificate they pass.
        static const QString why = [&certificate] {
            FakeServer server(certificate);
            if (!server.listen())
                return QStringLiteral("the test's server cannot listen on loopback");
            QSslSocket client;
            client.setPeerVerifyMode(QSslSocket::VerifyNone);
            client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
            QElapsedTimer t;
            t.start();
            // Ends on a finished handshake, on a connection that failed, or after five seconds.
            // qWait keeps the event loop turning, which the server's side needs, as it lives in
            // the same thread as the client.
            while (!client.isEncrypted() && client.state() != QAbstractSocket::UnconnectedState &&
                   t.elapsed() < 5000)
                QTest::qWait(5);
            return client.isEncrypted()
                       ? QString()
                       : QStringLiteral("this platform's TLS serves no handshake for the test's "
                                        "loopback server (Wine's Schannel cannot)");
        }();
        return why;
    }
#else
    static QString unavailable(const Certificate &)
    {
        return QString();
    }
#endif

    Protocol::EndReply result() const
    {
        qint64 points = 0;
        for (const Protocol::AnswerRequest &a : answers)
            if (size_t(a.ordinal - 1) < typedKeys.size() &&
                !typedKeys[size_t(a.ordinal - 1)].isEmpty())
                points += a.typed == typedKeys[size_t(a.ordinal - 1)] ? 4 : 0;
            else if (size_t(a.ordinal - 1) < keys.size())
                for (int k = 0; k < 4; ++k)
                    points += a.ticked[size_t(k)] == keys[size_t(a.ordinal - 1)][size_t(k)];
        Protocol::EndReply r;
        r.points = points;
        r.maximum = qint64(keys.size()) * Outcome::PointsPerQuestion;
        r.grade = Outcome::grade(points, r.maximum);
        r.ending = end ? end->ending : QString(Protocol::EndFinished);
        return withhold ? r.withheld() : r;
    }

private:
    QSslServer m_server;
    // 0 until the first stop; from then on port() prefers it to what the server reports.
    quint16 m_port = 0;
    // QPointers, since a socket deletes itself after it disconnects and its entry here then turns
    // null.
    QList<QPointer<QSslSocket>> m_sockets;
    // Bytes received on each connection and not yet cut into requests.
    QMap<QSslSocket *, QByteArray> m_buffers;

    void take()
    {
        while (m_server.hasPendingConnections()) {
            auto *socket = static_cast<QSslSocket *>(m_server.nextPendingConnection());
            // The socket comes as a child of m_server; from here it belongs to this object.
            socket->setParent(this);
            m_sockets << socket;
            QObject::connect(socket, &QSslSocket::readyRead, this,
                             [this, socket] { read(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Drops the unread bytes with the socket. Otherwise a later socket allocated at the
            // same address would start with the old one's remains.
            QObject::connect(socket, &QObject::destroyed, this,
                             [this, socket] { m_buffers.remove(socket); });
        }
    }

    // One readyRead may bring part of a request or several at once, so bytes gather in the
    // connection's buffer and the loop takes out whole requests until what is left is incomplete.
    void read(QSslSocket *socket)
    {
        // The reference outlives an abort further down: the socket is deleted by deleteLater, so
        // its entry is removed only once control is back in the event loop.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (buffer.size() > 1024 * 1024) {
            socket->abort();
            return;
        }
        for (;;) {
            const qsizetype head = buffer.indexOf("\r\n\r\n");
            if (head < 0)
                return;
            const QList<QByteArray> lines = buffer.left(head).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            // Stays 0 without a Content-Length header, so such a request has an empty body.
            qint64 length = 0;
            QByteArray authorization;
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                // Header names are lowered because HTTP ignores their case; trimming also removes
                // the "\r" that splitting at "\n" leaves on values.
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length")
                    length = value.toLongLong();
                if (name == "authorization")
                    authorization = value;
            }
            // The 4 is the blank line's "\r\n\r\n". For "POST /x HTTP/1.1", "Content-Length: 2"
            // and the body "{}", head is 35, so the request is whole at 41 bytes and its body
            // starts at 39.
            if (buffer.size() < head + 4 + length)
                return;
            const QByteArray body = buffer.mid(head + 4, length);
            buffer.remove(0, head + 4 + length);
            if (first.size() < 2)
                return socket->abort();
            // The request is swallowed without being recorded, and the connection stays open, so
            // the client meets silence and not an error.
            if (mode == Mode::Silent)
                continue;
            handle(socket, QString::fromLatin1(first[1]), body, authorization);
            // handle aborts the socket when it drops a reply; requests still in the buffer are
            // then left unanswered.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void reply(QSslSocket *socket, int status, const QByteArray &body,
               const QByteArray &type = "application/json")
    {
        // The exact Content-Length tells the client where the body ends, so the connection can
        // stay open for its next request.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    // Sends the protocol's error for the code, with the status that belongs to it. The have value
    // is given only for Missing, as the number of answers stored.
    void refuse(QSslSocket *socket, const QString &code, std::optional<int> have = {})
    {
        Protocol::Error e = Protocol::Error::of(code);
        e.have = have;
        reply(socket, Protocol::statusOf(code), e.toJson());
    }

    void handle(QSslSocket *socket, const QString &route, const QByteArray &body,
                const QByteArray &authorization)
    {
        // Recorded before any check, so refused requests show up in routes and bodies too.
        routes << route;
        bodies << body;
        const bool bound = Protocol::tokenOf(authorization) == token;
        QByteArray out;
        if (route == Protocol::HelloRoute) {
            ++hellos;
            out = "{}";
        } else if (route == Protocol::BeginRoute) {
            const auto request = Protocol::BeginRequest::fromJson(body);
            if (!request)
                return refuse(socket, Protocol::BadRequest);
            if (request->code != code)
                return refuse(socket, Protocol::WrongCode);
            if (attemptsUsed)
                return refuse(socket, Protocol::Attempts);
            // Broken off in the middle of an object, so it does not parse. It returns before the
            // reset below, so earlier answers stay.
            if (garbageBegin)
                return reply(socket, 200, "{\"token\": 5");
            // A new run: the last one's answers are the last one's.
            if (!routes.mid(0, routes.size() - 1).filter(QString(Protocol::BeginRoute)).isEmpty()) {
                // From here a request that carries the former token is refused.
                token = Protocol::newToken();
                answers.clear();
                end.reset();
            }
            Protocol::BeginReply b;
            b.token = token;
            b.run = QStringLiteral("run1");
            // Taken from keys and not from the test's text, so the two must describe the same
            // number of questions.
            b.questions = int(keys.size());
            b.seconds = 600;
            b.test = QString::fromUtf8(test);
            for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
                b.pictures.push_back(
                    {it.key(), it.value().size(), Protocol::sha256Hex(it.value())});
            out = b.toJson();
            // Spaces after the JSON value leave it valid, so the reply differs in size alone.
            if (beginPadding > 0)
                out.append(QByteArray(beginPadding, ' '));
        } else if (route.startsWith(Protocol::PictureRoute)) {
            const QString name = route.mid(Protocol::PictureRoute.size());
            if (!bound)
                return refuse(socket, Protocol::Token);
            if (!pictures.contains(name))
                return refuse(socket, Protocol::NotFound);
            QByteArray bytes = pictures.value(name);
            // Flips one bit: the size still matches what the begin gave, but the SHA-256 does not.
            if (alterPictures)
                bytes[0] = char(bytes[0] ^ 1);
            bytes.append(QByteArray(picturePadding, '\0'));
            // Returns directly, so dropReplies has no effect on a picture that is served.
            return reply(socket, 200, bytes, "image/png");
        } else if (route == Protocol::AnswerRoute) {
            if (!bound)
                return refuse(socket, Protocol::Token);
            const auto a = Protocol::AnswerRequest::fromJson(body);
            if (!a)
                return refuse(socket, Protocol::BadRequest);
            if (end)
                return refuse(socket, Protocol::Ended);
            // Answers arrive in order and are never replaced. With two stored, ordinal 2 sent
            // again unchanged is confirmed once more, which lets a client repeat it after a lost
            // reply; changed, it is refused as Answered. Ordinal 3 is stored if there is a third
            // question, and 4 is refused as out of order.
            if (size_t(a->ordinal) <= answers.size()) {
                if (!(answers[size_t(a->ordinal - 1)] == *a))
                    return refuse(socket, Protocol::Answered);
            } else if (size_t(a->ordinal) != answers.size() + 1 ||
                       size_t(a->ordinal) > keys.size()) {
                return refuse(socket, Protocol::Order);
            } else {
                answers.push_back(*a);
            }
            out = Protocol::AnswerReply{a->ordinal, false}.toJson();
        } else if (route == Protocol::BeatRoute) {
            if (!bound)
                return refuse(socket, Protocol::Token);
            ++beats;
            out = Protocol::BeatReply{300}.toJson();
        } else if (route == Protocol::EndRoute) {
            if (!bound)
                return refuse(socket, Protocol::Token);
            const auto e = Protocol::EndRequest::fromJson(body);
            if (!e)
                return refuse(socket, Protocol::BadRequest);
            // The client says how many answers it sent; if fewer are stored, it learns how many
            // and can send the rest before ending again.
            if (size_t(e->answers) > answers.size())
                return refuse(socket, Protocol::Missing, int(answers.size()));
            // The first end stands. A repeated one gets the same result, since no answer is taken
            // after it.
            if (!end)
                end = e;
            out = result().toJson();
        } else {
            return refuse(socket, Protocol::NotFound);
        }
        // Taken, and the reply lost on its way.
        if (dropReplies.value(route) > 0) {
            // The state has already changed by now, so the client cannot tell this from a request
            // that never arrived. A count of 2 loses the next two successful replies to that
            // route; refusals return earlier and use up none.
            --dropReplies[route];
            socket->abort();
            return;
        }
        reply(socket, 200, out);
    }
};
