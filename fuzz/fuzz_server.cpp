// SPDX-License-Identifier: GPL-3.0-or-later
// The class server's routes on arbitrary requests, as a pupil's PC may send them: one server
// for the whole session, so that sequences of requests build on each other. It must answer
// every request without a fault, with a status and a body of its own, and no reply to a
// pupil's PC may carry the key or the teacher's pages.
//
// Input: byte 0 picks the route, byte 1 the method and what the request carries (bit 0:
// POST, else GET; bit 1: the token of a run the session began; bit 2: "CODE" in the body
// becomes the lesson's code); every later byte is the body.
#include "net/Protocol.h"
#include "server/ClassServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A typed answer and a picture besides the ticked questions; the key's words are unique, so
// that a reply holding one is found.
const char TestFile[] = "#\nQWST:\nSkolko bit v bajte?\nEND.\nGOTHIC:\n-\n4\n+\nVOSEMKEY\n-\n"
                        "16\n-\n2\nEND.\n#\nQWST:\nDva plus dva?\nEND.\nОтвет: "
                        "CHETYREKEY\nEND.\n#\nQWST:\nNichego ne verno\nEND.\nGOTHIC:\n-\nA\n-\n"
                        "B\nEND.\nEXIT\n";

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<ClassServer> server;
    QString token;

    Session()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("results")));
        QFile f(dir.filePath(QStringLiteral("QWST.txt")));
        if (!f.open(QIODevice::WriteOnly) || f.write(TestFile) != qint64(sizeof TestFile - 1))
            std::abort();
        f.close();
        ClassServer::Options o;
        o.testFile = f.fileName();
        o.resultsDir = dir.filePath(QStringLiteral("results"));
        o.dataDir = dir.filePath(QStringLiteral("data"));
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        server = std::make_unique<ClassServer>(o);
        QString why;
        if (!server->start(&why)) {
            std::fprintf(stderr, "fuzz_server: %s\n", qPrintable(why));
            std::abort();
        }
        const auto begun =
            server->route("POST", QString(Protocol::BeginRoute), {},
                          Protocol::BeginRequest{
                              server->code(), QStringLiteral("Fuzz"), QStringLiteral("9"), {}, {}}
                              .toJson(),
                          Pupil);
        const auto reply = Protocol::BeginReply::fromJson(begun.body);
        if (!reply)
            std::abort();
        token = reply->token;
    }
    // Any PC of the LAN but the teacher's.
    const QHostAddress Pupil{QStringLiteral("10.213.0.2")};
};

Session &session()
{
    static int argc = 1;
    static char name[] = "fuzz_server";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Session s;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Session &s = session();
    if (size < 2)
        return 0;
    static const QString routes[] = {QString(Protocol::HelloRoute),
                                     QString(Protocol::BeginRoute),
                                     QString(Protocol::AnswerRoute),
                                     QString(Protocol::BeatRoute),
                                     QString(Protocol::EndRoute),
                                     QString(Protocol::PictureRoute) + QStringLiteral("p1.png"),
                                     QString(Protocol::SheetRoute) + QStringLiteral("x"),
                                     QStringLiteral("/"),
                                     QStringLiteral("/api/../sheet/")};
    const QString path = routes[data[0] % (sizeof routes / sizeof routes[0])];
    const QByteArray method = data[1] & 1 ? "POST" : "GET";
    const QByteArray authorization = data[1] & 2 ? Protocol::bearer(s.token) : QByteArray();
    QByteArray body(reinterpret_cast<const char *>(data + 2),
                    qsizetype(std::min<size_t>(size - 2, Protocol::MaxBody)));
    if (data[1] & 4)
        body.replace(QByteArrayLiteral("CODE"), s.server->code().toLatin1());

    const ClassServer::Reply reply = s.server->route(method, path, authorization, body, s.Pupil);
    if (reply.status < 200 || reply.status > 599)
        std::abort();
    if (reply.type == "application/json" && !QJsonDocument::fromJson(reply.body).isObject())
        std::abort();
    // Nothing of the key, and none of the teacher's pages, reaches a pupil's PC.
    if (reply.body.contains("+\\nVOSEMKEY") || reply.body.contains("+\nVOSEMKEY"))
        std::abort();
    if (reply.body.contains("CHETYREKEY") || reply.body.contains("<table"))
        std::abort();
    s.server->tick();
    return 0;
}
