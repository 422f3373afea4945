// SPDX-License-Identifier: GPL-3.0-or-later
// The class server over real TLS on loopback, with a client that pins its certificate: a
// whole run to the record the report reads, every refusal a pupil's program can meet, the
// served test free of the key, a restart that loses nothing, and the server's own end of a
// run nobody ended. The clock is the test's: no sleeping.
#include "net/Protocol.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "server/ClassServer.h"
#include "server/Roster.h"
#include "support/Blocks.h"
#include "support/Harness.h"
#include "teacher/QuestionCheck.h"

#include <QBuffer>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Every key of the fixture: the marks are in the blocks; these are the rest.
const QByteArray TypedKey = "KEYsevenSEVEN";
const QByteArray TypedKey2 = "KEYotherFORM";
const QByteArray PictureName = "KEYpicture.png";

// Four questions: two ticked (first "+-+-", second "-+--"), a typed one, one with a picture.
QByteArray testFile()
{
    return Blocks::question("Q1 two right", "+-+-") + Blocks::question("Q2 one right", "-+--") +
           "#\nQWST:\nQ3 type it\nEND.\nОтвет: " + TypedKey + "\nОтвет: " + TypedKey2 + "\nEND.\n" +
           Blocks::raw("Q4 look\nРисунок: " + PictureName + "\n", Blocks::variants("---+")) +
           "EXIT\n";
}

struct Http {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// A pupil's program in miniature: HTTPS to loopback, the server's pin and nothing else.
class Client {
public:
    Client(quint16 port, QString pin) : m_port(port), m_pin(std::move(pin)) {}

    Http send(const QByteArray &method, const QString &path, const QByteArray &body = {},
              const QString &token = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(u"https://127.0.0.1:%1%2"_s.arg(m_port).arg(path)));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(10000);
        if (!body.isNull())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", Protocol::bearer(token));
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        QNetworkReply *reply =
            method == "GET" ? m_nam.get(request) : m_nam.sendCustomRequest(request, method, body);
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply] {
            if (Protocol::pinOf(reply->sslConfiguration().peerCertificate()) == m_pin)
                reply->ignoreSslErrors();
        });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        Http h;
        h.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        h.body = reply->readAll();
        h.error = reply->error();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
        return h;
    }
    Http post(const QString &path, const QByteArray &body, const QString &token = {})
    {
        return send("POST", path, body, token);
    }

private:
    QNetworkAccessManager m_nam;
    quint16 m_port;
    QString m_pin;
};

QString errorCode(const Http &h)
{
    const auto e = Protocol::Error::fromJson(h.body);
    return e ? e->code : u"(no error body)"_s;
}

Protocol::AnswerRequest ticks(int ordinal, const char *marks, bool onScreen = false)
{
    return {ordinal, *Protocol::parseTicks(QString::fromLatin1(marks)), std::nullopt, onScreen};
}
Protocol::AnswerRequest typed(int ordinal, const QString &text)
{
    return {ordinal, {}, text, false};
}

} // namespace

class TestServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    qint64 m_now = 1'800'000'000'000;
    std::unique_ptr<ClassServer> m_server;
    std::unique_ptr<Client> m_client;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    ClassServer::Options options() const
    {
        ClassServer::Options o;
        o.testFile = path(u"test/QWST.txt"_s);
        o.resultsDir = path(u"results"_s);
        o.dataDir = path(u"data"_s);
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        return o;
    }
    void startServer(ClassServer::Options o)
    {
        m_client.reset();
        m_server.reset();
        m_server = std::make_unique<ClassServer>(std::move(o));
        m_server->setClock([this] { return m_now; });
        QString why;
        QVERIFY2(m_server->start(&why), qPrintable(why));
        m_client = std::make_unique<Client>(m_server->port(), m_server->pin());
    }
    Protocol::BeginReply begin(const QString &name = u"Иванов Иван"_s,
                               const QString &klass = u"7Б"_s)
    {
        const Http h = m_client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{m_server->code(), name, klass, u"pc-07"_s, u"ivanov"_s}
                .toJson());
        if (h.status != 200)
            qWarning("begin: %d %s", h.status, h.body.constData());
        return Protocol::BeginReply::fromJson(h.body).value_or(Protocol::BeginReply());
    }
    // The teacher's browser, with the cookie the printed link gave it.
    ClassServer::Teacher teacher() const { return {m_server->pageKey().toLatin1(), false}; }
    Http teacherGet(const QString &path)
    {
        return m_client->send("GET", path, {}, {},
                              {{"Cookie", "ormivar_key=" + m_server->pageKey().toLatin1()}});
    }
    // The boxes the key ticks for ordinal, read from the served test's order: the test
    // knows each question by its first line.
    static QString keyFor(const QString &served, int ordinal)
    {
        const QStringList blocks = served.split(u"#\nQWST:\n"_s);
        const QString block = blocks.value(ordinal);
        static const QHash<QString, QString> keys{
            {u"Q1 two right"_s, u"a1 a3"_s}, {u"Q2 one right"_s, u"a2"_s}, {u"Q4 look"_s, u"a4"_s}};
        const QString right = keys.value(block.section(u'\n', 0, 0));
        QString marks;
        const QStringList lines = block.section(u"GOTHIC:\n"_s, 1).split(u'\n');
        for (int i = 1; i < lines.size() && marks.size() < 4; i += 2)
            marks += right.split(u' ').contains(lines[i]) ? u'+' : u'-';
        return marks.leftJustified(4, u'-');
    }
    bool typedAt(const QString &served, int ordinal) const
    {
        return served.split(u"#\nQWST:\n"_s).value(ordinal).startsWith(u"Q3"_s);
    }
    // Answers every question as the key does.
    void answerAll(const Protocol::BeginReply &b)
    {
        for (int k = 1; k <= b.questions; ++k) {
            const auto a = typedAt(b.test, k) ? typed(k, QString::fromLatin1(TypedKey2))
                                              : ticks(k, keyFor(b.test, k).toLatin1().constData());
            const Http h = m_client->post(Protocol::AnswerRoute, a.toJson(), b.token);
            QCOMPARE(h.status, 200);
        }
    }
    QList<Journal::Record> records() const
    {
        QList<Journal::Record> list;
        Report::readFolder(
            path(u"results"_s), [&](const QString &, const Journal::Record &r) { list << r; },
            [](const QString &, const QString &) {});
        return list;
    }

    // The teacher's browser posting one of the page's forms, as a browser encodes it.
    Http teacherPost(const QString &action, const QByteArray &form, bool cookie = true)
    {
        QList<QPair<QByteArray, QByteArray>> headers{
            {"Content-Type", "application/x-www-form-urlencoded"}};
        if (cookie)
            headers.append({"Cookie", "ormivar_key=" + m_server->pageKey().toLatin1()});
        return m_client->send("POST", Protocol::TeacherRoute + action, form, {}, headers);
    }
    // The token the page's own forms carry.
    QByteArray pageToken()
    {
        const QByteArray body = teacherGet(u"/"_s).body;
        const QByteArray mark = "name=token value=\"";
        const int at = body.indexOf(mark);
        return at < 0 ? QByteArray() : body.mid(at + mark.size(), 32);
    }
    qint64 beatLeft(const Protocol::BeginReply &b)
    {
        const Http h = m_client->post(Protocol::BeatRoute, Protocol::Beat{1}.toJson(), b.token);
        const auto reply = Protocol::BeatReply::fromJson(h.body);
        return reply ? reply->left : -h.status;
    }
    QStringList actionsOf(const Journal::Record &r) const
    {
        QStringList what;
        for (const QJsonValue &a : r.teacherActions)
            what << a.toObject().value(u"what"_s).toString() +
                        (a.toObject().contains(u"minutes"_s)
                             ? u" "_s + QString::number(a.toObject().value(u"minutes"_s).toInt())
                             : QString());
        return what;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(path(u"results"_s)).removeRecursively();
        QDir(path(u"data"_s)).removeRecursively();
        QDir().mkpath(path(u"results"_s));
        QDir().mkpath(path(u"test"_s));
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testFile());
        f.close();
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(path(u"test/"_s + QString::fromLatin1(PictureName))));
        startServer(options());
    }
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    void wholeRunToTheReport()
    {
        const Protocol::BeginReply b = begin();
        QCOMPARE(b.questions, 4);
        QCOMPARE(b.seconds, 80); // 20 s a question, as always
        QCOMPARE(int(b.pictures.size()), 1);
        const Http picture =
            m_client->send("GET", Protocol::PictureRoute + b.pictures[0].name, {}, b.token);
        QCOMPARE(picture.status, 200);
        QCOMPARE(Protocol::sha256Hex(picture.body), b.pictures[0].sha256);
        answerAll(b);
        const Http end = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), b.token);
        QCOMPARE(end.status, 200);
        const auto result = Protocol::EndReply::fromJson(end.body);
        QVERIFY(result);
        QCOMPARE(result->points, 16);
        QCOMPARE(result->maximum, 16);
        QCOMPARE(result->grade, 5);
        // Said again, the end is answered as before and writes no second record.
        const Http again = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), b.token);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, end.body);

        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        const Journal::Record &r = list.first();
        QCOMPARE(r.name, u"Иванов Иван"_s);
        QCOMPARE(r.klass, u"7Б"_s);
        QCOMPARE(r.host, u"pc-07"_s);
        QCOMPARE(r.endedBy, Outcome::Ending::Finished);
        QCOMPARE(r.points, 16);
        QCOMPARE(r.grade, 5);
        QCOMPARE(r.answers.size(), 4);
        QCOMPARE(r.sha256, Journal::fileSha256(path(u"test/QWST.txt"_s)));
        // The file's key, in the file's order, whatever the boxes showed.
        const Journal::Answer &first = r.answers[0];
        QCOMPARE(first.number, 1);
        QVERIFY(first.keyed[0] && !first.keyed[1] && first.keyed[2] && !first.keyed[3]);

        // And the teacher's report reads it as today's.
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(Report::run(Report::Options(path(u"results"_s)), out, err), 0);
        QVERIFY2(out.data().contains(u"Иванов Иван"_s.toUtf8()), out.data().constData());
        QVERIFY2(err.data().isEmpty(), err.data().constData());
    }

    // A number within a tolerance or a range is scored on the server as the run scores it,
    // and its bounds are not served.
    void typedNumber_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<int>("points");
        QTest::newRow("a tolerance, its lower end")
            << QByteArray("число 3,5 ± 0,1") << u"3.4"_s << 4;
        QTest::newRow("a tolerance, past it") << QByteArray("число 3,5 ± 0,1") << u"3,7"_s << 0;
        QTest::newRow("a range, its upper bound") << QByteArray("число 10..20") << u"20"_s << 4;
        QTest::newRow("a range, below it") << QByteArray("число 10..20") << u"-15"_s << 0;
    }
    void typedNumber()
    {
        QFETCH(QByteArray, form);
        QFETCH(QString, entered);
        QFETCH(int, points);
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#\nQWST:\nQ3 type it\nEND.\nОтвет: " + form + "\nEND.\nEXIT\n");
        f.close();
        startServer(options());
        const Protocol::BeginReply b = begin();
        QCOMPARE(b.questions, 1);
        QVERIFY2(!b.test.contains(u"число"_s), qPrintable(b.test));
        QCOMPARE(m_client->post(Protocol::AnswerRoute, typed(1, entered).toJson(), b.token).status,
                 200);
        const Http end = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 1}.toJson(), b.token);
        QCOMPARE(end.status, 200);
        const auto result = Protocol::EndReply::fromJson(end.body);
        QVERIFY(result);
        QCOMPARE(result->points, points);
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().answers.first().points, points);
        QCOMPARE(Report::disagreement(list.first()), QString());
    }

    // One answer and a worth scored on the server as the window scores them: a pupil's
    // program that posts two ticks for one answer gets nothing for it.
    void kindsScored_data()
    {
        QTest::addColumn<QByteArray>("single"); // the ticks for the question of one answer
        QTest::addColumn<QByteArray>("worth8"); // for the question worth 8
        QTest::addColumn<int>("points");
        QTest::newRow("both right") << QByteArray("-+--") << QByteArray("+-+-") << 12;
        QTest::newRow("one answer wrong, a quarter of 8 lost")
            << QByteArray("+---") << QByteArray("+---") << 6;
        QTest::newRow("two ticks posted for one answer")
            << QByteArray("-++-") << QByteArray("+-+-") << 8;
    }
    void kindsScored()
    {
        QFETCH(QByteArray, single);
        QFETCH(QByteArray, worth8);
        QFETCH(int, points);
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#\nQWST:\nQ1\nВыбор: один\nEND.\nGOTHIC:\n-\na\n+\nb\n-\nc\n-\nd\nEND.\n"
                "#\nQWST:\nQ2\nБаллы: 8\nEND.\nGOTHIC:\n+\na\n-\nb\n+\nc\n-\nd\nEND.\nEXIT\n");
        f.close();
        startServer(options());
        const Protocol::BeginReply b = begin();
        QCOMPARE(b.questions, 2);
        QVERIFY2(b.test.contains(u"Выбор: один\n"_s), qPrintable(b.test));
        QCOMPARE(
            m_client->post(Protocol::AnswerRoute, ticks(1, single.constData()).toJson(), b.token)
                .status,
            200);
        QCOMPARE(
            m_client->post(Protocol::AnswerRoute, ticks(2, worth8.constData()).toJson(), b.token)
                .status,
            200);
        const Http end = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 2}.toJson(), b.token);
        QCOMPARE(end.status, 200);
        const auto result = Protocol::EndReply::fromJson(end.body);
        QVERIFY(result);
        QCOMPARE(result->maximum, qint64(12));
        QCOMPARE(result->points, points);
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().maximum, qint64(12));
        QVERIFY(list.first().answers.first().single);
        QCOMPARE(list.first().answers.last().worth, 8);
        QCOMPARE(Report::disagreement(list.first()), QString());
    }

    void servedTestHoldsNoKey()
    {
        const Protocol::BeginReply b = begin();
        const QByteArray served = b.test.toUtf8();
        const QStringList lines = b.test.split(u'\n');
        QVERIFY2(!lines.contains(u"+"_s), served.constData());
        for (const QByteArray &key : {TypedKey, TypedKey2, PictureName, QByteArray("KEYpicture")})
            QVERIFY2(!served.contains(key), key.constData());
        QVERIFY(lines.contains(u"Ответ: ?"_s));
        QVERIFY(lines.contains(u"Рисунок: p1.png"_s));
        QVERIFY(lines.first().startsWith(u"Время на тест: 80 с"_s));
        // Nor does the whole reply.
        QVERIFY(
            !m_client
                 ->post(Protocol::BeginRoute,
                        Protocol::BeginRequest{m_server->code(), u"B"_s, u"7"_s, {}, {}}.toJson())
                 .body.contains(TypedKey));
    }

    // The served file, run by the real engine, goes through to the results: what the
    // pupil's program will do with it.
    void servedTestRunsInTheEngine()
    {
        const Protocol::BeginReply b = begin();
        QTemporaryDir pupil;
        QFile f(pupil.filePath(u"QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b.test.toUtf8());
        f.close();
        const Http picture =
            m_client->send("GET", Protocol::PictureRoute + b.pictures[0].name, {}, b.token);
        QFile p(pupil.filePath(b.pictures[0].name));
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(picture.body);
        p.close();
        const CheckReport report = checkQuestionFile(f.fileName());
        QVERIFY2(report.runGoesThrough, qPrintable(formatReport(f.fileName(), report)));
        QCOMPARE(report.errors(), 0);
        QCOMPARE(report.questions, 4);
        QCOMPARE(report.typedQuestions, 1);
        QCOMPARE(report.pictureQuestions, 1);
        QCOMPARE(report.rules.time.total(4), 80);
    }

    // Each row: what the run has done first, then one request, and the refusal expected.
    void refusals_data()
    {
        QTest::addColumn<QString>("before"); // "", "begun", "one", "ended", "late"
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("body"); // with $CODE for the lesson's code
        QTest::addColumn<QString>("token");   // "run", "other", "bad", ""
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray one = ticks(1, "+---").toJson();
        QTest::newRow("wrong lesson code")
            << "" << QByteArray("POST") << QString(Protocol::BeginRoute)
            << Protocol::BeginRequest{u"000000x"_s, u"A"_s, u"7"_s, {}, {}}.toJson() << "" << 403
            << "code";
        QTest::newRow("empty name")
            << "" << QByteArray("POST") << QString(Protocol::BeginRoute)
            << QByteArray("{\"code\":\"$CODE\",\"name\":\" "
                          "\",\"klass\":\"7\",\"host\":\"\",\"login\":\"\"}")
            << "" << 400 << "bad_request";
        QTest::newRow("answer without a token")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute) << one << "" << 401
            << "token";
        QTest::newRow("a token nobody was given")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute) << one << "bad"
            << 401 << "token";
        QTest::newRow("replay with another body")
            << "one" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << ticks(1, "-+--").toJson() << "run" << 409 << "answered";
        QTest::newRow("out of order")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << ticks(2, "----").toJson() << "run" << 409 << "order";
        QTest::newRow("not shown: past the last question")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << ticks(5, "----").toJson() << "run" << 409 << "order";
        QTest::newRow("after the end")
            << "ended" << QByteArray("POST") << QString(Protocol::AnswerRoute) << one << "run"
            << 410 << "ended";
        QTest::newRow("beat after the end")
            << "ended" << QByteArray("POST") << QString(Protocol::BeatRoute)
            << QByteArray("{\"ordinal\":1}") << "run" << 410 << "ended";
        QTest::newRow("end before the answers arrived")
            << "one" << QByteArray("POST") << QString(Protocol::EndRoute)
            << Protocol::EndRequest{Protocol::EndFinished, 3}.toJson() << "run" << 409 << "missing";
        QTest::newRow("a picture of no run")
            << "begun" << QByteArray("GET") << u"/api/picture/p9.png"_s << QByteArray() << "run"
            << 404 << "not_found";
        QTest::newRow("a picture by its own name")
            << "begun" << QByteArray("GET")
            << QString(Protocol::PictureRoute + QString::fromLatin1(PictureName)) << QByteArray()
            << "run" << 404 << "not_found";
        QTest::newRow("a picture without a token")
            << "begun" << QByteArray("GET") << u"/api/picture/p1.png"_s << QByteArray() << "" << 401
            << "token";
        QTest::newRow("oversized body")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << QByteArray("{\"pad\":\"" + QByteArray(Protocol::MaxBody, 'x') + "\"}") << "run"
            << 413 << "too_large";
        QTest::newRow("malformed JSON")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << QByteArray("{\"ordinal\":1,") << "run" << 400 << "bad_request";
        QTest::newRow("ticks as numbers")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << QByteArray("{\"ordinal\":1,\"ticked\":1010}") << "run" << 400 << "bad_request";
        QTest::newRow("a typed text for a ticked question")
            << "begun" << QByteArray("POST") << QString(Protocol::AnswerRoute)
            << QByteArray("{\"ordinal\":1,\"ticked\":\"----\",\"typed\":\"x\"}") << "run" << 400
            << "bad_request";
        QTest::newRow("unknown route") << "" << QByteArray("POST") << u"/api/grade"_s
                                       << QByteArray("{}") << "" << 404 << "not_found";
        QTest::newRow("wrong method") << "" << QByteArray("GET") << QString(Protocol::BeginRoute)
                                      << QByteArray() << "" << 405 << "method";
        QTest::newRow("a PUT to answer")
            << "begun" << QByteArray("PUT") << QString(Protocol::AnswerRoute) << one << "run" << 405
            << "method";
    }
    void refusals()
    {
        QFETCH(QString, before);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, code);
        Protocol::BeginReply run;
        if (!before.isEmpty()) {
            run = begin();
            QVERIFY(Protocol::isToken(run.token));
        }
        if (before == u"one" || before == u"ended")
            QCOMPARE(
                m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), run.token).status,
                200);
        if (before == u"ended")
            QCOMPARE(m_client
                         ->post(Protocol::EndRoute,
                                Protocol::EndRequest{Protocol::EndLeft, 1}.toJson(), run.token)
                         .status,
                     200);
        body.replace("$CODE", m_server->code().toLatin1());
        const QString bearer = token == u"run"   ? run.token
                               : token == u"bad" ? Protocol::newToken()
                                                 : QString();
        const Http h = m_client->send(method, route, body, bearer);
        QCOMPARE(h.status, status);
        QCOMPARE(errorCode(h), code);
        if (code == u"missing")
            QCOMPARE(Protocol::Error::fromJson(h.body)->have, 1);
        // Nothing refused reached the results.
        if (before != u"ended")
            QCOMPARE(records().size(), 0);
    }

    void anotherRunsTokenAnswersOnlyItsOwn()
    {
        const auto a = begin(u"Аня"_s), b = begin(u"Боря"_s);
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), a.token).status,
                 200);
        // Borya's token answers Borya's question 1, never Anya's question 2.
        QCOMPARE(
            errorCode(m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token)),
            u"order"_s);
    }

    void replaySameBodyAnsweredAsBefore()
    {
        const auto b = begin();
        const QByteArray one = ticks(1, "+---").toJson();
        const Http first = m_client->post(Protocol::AnswerRoute, one, b.token);
        const Http again = m_client->post(Protocol::AnswerRoute, one, b.token);
        QCOMPARE(first.status, 200);
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, first.body);
    }

    void attempts_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::addColumn<QString>("secondClass");
        QTest::addColumn<int>("status");
        QTest::newRow("one allowed, the same class typed another way") << 1 << u"7 б"_s << 403;
        QTest::newRow("one allowed, another class") << 1 << u"8Б"_s << 200;
        QTest::newRow("two allowed") << 2 << u"7Б"_s << 200;
        QTest::newRow("no limit") << 0 << u"7Б"_s << 200;
    }
    void attempts()
    {
        QFETCH(int, allowed);
        QFETCH(QString, secondClass);
        QFETCH(int, status);
        ClassServer::Options o = options();
        o.attempts = allowed;
        startServer(o);
        QVERIFY(!begin(u"Петров"_s, u"7Б"_s).token.isEmpty());
        const Http h = m_client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{m_server->code(), u"петров "_s, secondClass, {}, {}}.toJson());
        QCOMPARE(h.status, status);
        if (status != 200)
            QCOMPARE(errorCode(h), u"attempts"_s);
    }

    // A name typed another way is the same pupil, as the report takes it.
    void attemptsCompareNamesAsTheReport_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("status");
        QTest::newRow("lower case") << u"петров пётр"_s << 403;
        QTest::newRow("е for ё") << u"Петров Петр"_s << 403;
        QTest::newRow("a Latin e in the name") << u"Пeтров Пётр"_s << 403;
        QTest::newRow("Latin look-alikes in capitals") << u"ПETPOB Пётр"_s << 403;
        QTest::newRow("two blanks between") << u"Петров  Пётр"_s << 403;
        QTest::newRow("another pupil") << u"Петров Павел"_s << 200;
    }
    void attemptsCompareNamesAsTheReport()
    {
        QFETCH(QString, second);
        QFETCH(int, status);
        ClassServer::Options o = options();
        o.attempts = 1;
        startServer(o);
        QVERIFY(!begin(u"Петров Пётр"_s, u"10А"_s).token.isEmpty());
        m_now += 60 * 1000;
        const Http h = m_client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{m_server->code(), second, u"10А"_s, {}, {}}.toJson());
        QCOMPARE(h.status, status);
        if (status != 200)
            QCOMPARE(errorCode(h), u"attempts"_s);
    }

    // A probe: a run begun under a made-up name, one question answered, then ended. Its
    // points would tell that question's key; only a run that went to its end says them.
    void noKeyThroughThePoints_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("secondsOn"); // on the server's clock before the end
        QTest::addColumn<bool>("told");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("left after one answer") << u"left"_s << 1 << 0 << false << u"exit"_s;
        QTest::newRow("left with nothing answered") << u"left"_s << 0 << 0 << false << u"exit"_s;
        QTest::newRow("finished claimed after one answer")
            << u"finished"_s << 1 << 0 << false << u"exit"_s;
        QTest::newRow("time claimed long before the time")
            << u"time"_s << 1 << 10 << false << u"time"_s;
        QTest::newRow("time at the server's deadline") << u"time"_s << 1 << 80 << true << u"time"_s;
        QTest::newRow("finished with every answer")
            << u"finished"_s << 4 << 10 << true << u"finished"_s;
    }
    void noKeyThroughThePoints()
    {
        QFETCH(QString, ending);
        QFETCH(int, answered);
        QFETCH(int, secondsOn);
        QFETCH(bool, told);
        QFETCH(QString, recorded);
        startServer(options());
        const auto b = begin(u"Зондов 1"_s, u"7Б"_s);
        QCOMPARE(b.questions, 4);
        for (int k = 1; k <= answered; ++k) {
            const auto a = typedAt(b.test, k) ? typed(k, QString::fromLatin1(TypedKey))
                                              : ticks(k, keyFor(b.test, k).toLatin1().constData());
            QCOMPARE(m_client->post(Protocol::AnswerRoute, a.toJson(), b.token).status, 200);
        }
        m_now += secondsOn * 1000LL;
        const Http h = m_client->post(Protocol::EndRoute,
                                      Protocol::EndRequest{ending, answered}.toJson(), b.token);
        QCOMPARE(h.status, 200);
        const auto end = Protocol::EndReply::fromJson(h.body);
        QVERIFY(end);
        QCOMPARE(end->withTeacher, !told);
        // Withheld: not a figure in the bytes at all.
        QCOMPARE(h.body.contains("points"), told);
        QCOMPARE(h.body.contains("grade"), told);
        if (told)
            QCOMPARE(end->points, answered * 4);
        // Asked again, the ended run says no more.
        QCOMPARE(
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{ending, answered}.toJson(), b.token)
                .body,
            h.body);
        // The teacher's record keeps what was answered, whatever the pupil was told.
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(Outcome::recordName(list.first().endedBy), recorded);
        QCOMPARE(list.first().points, answered * 4);
    }

    // Made-up names cost nothing: a PC begins serve_per_pc runs a lesson whatever it types,
    // shown on the teacher's page, and a restart does not give them back.
    void runsPerPcAreLimited()
    {
        ClassServer::Options o = options();
        o.perPc = 2;
        startServer(o);
        QVERIFY(!begin(u"Зондов 1"_s, u"7Б"_s).token.isEmpty());
        QVERIFY(!teacherGet(u"/"_s).body.contains(u"больше не начать"_s.toUtf8()));
        QVERIFY(!begin(u"Зондов 2"_s, u"8В"_s).token.isEmpty());
        const QByteArray third =
            Protocol::BeginRequest{m_server->code(), u"Зондов 3"_s, u"9Г"_s, {}, {}}.toJson();
        Http h = m_client->post(Protocol::BeginRoute, third);
        QCOMPARE(h.status, 403);
        QCOMPARE(errorCode(h), u"per_pc"_s);
        QVERIFY(Protocol::Error::fromJson(h.body)->message.contains(u"Позовите учителя"_s));
        const QString page = QString::fromUtf8(teacherGet(u"/"_s).body);
        QVERIFY2(page.contains(u"больше не начать"_s) && page.contains(u"127.0.0.1 (pc-07)"_s),
                 qPrintable(page));
        startServer(o);
        QCOMPARE(errorCode(m_client->post(Protocol::BeginRoute, third)), u"per_pc"_s);
        // Another PC is not held by this one's runs.
        const ClassServer::Reply other = m_server->route("POST", QString(Protocol::BeginRoute), {},
                                                         third, QHostAddress(u"192.168.1.20"_s));
        QCOMPARE(other.status, 200);
    }

    void wrongCodesFromOneAddressAreLimited()
    {
        const QByteArray wrong =
            Protocol::BeginRequest{u"999999x"_s, u"A"_s, u"7"_s, {}, {}}.toJson();
        for (int i = 0; i < Protocol::MaxWrongCodesPerMinute; ++i)
            QCOMPARE(m_client->post(Protocol::BeginRoute, wrong).status, 403);
        QCOMPARE(errorCode(m_client->post(Protocol::BeginRoute, wrong)), u"too_many"_s);
        // Even the right code waits out the minute.
        QCOMPARE(begin().token, QString());
        m_now += 61 * 1000;
        QVERIFY(!begin().token.isEmpty());
    }

    // A terminal server: one address, many pupils' programs. One pupil's wrong codes do not
    // lock out the next; made-up programs do not give a guesser more than the address's
    // share.
    void wrongCodesCountPerProgram()
    {
        startServer(options());
        const QString a = Protocol::newToken(), b = Protocol::newToken();
        auto send = [&](const QString &code, const QString &program) {
            Protocol::BeginRequest r{code, u"Ученик"_s, u"7Б"_s, {}, {}};
            r.program = program;
            return m_client->post(Protocol::BeginRoute, r.toJson());
        };
        for (int i = 0; i < Protocol::MaxWrongCodesPerMinute; ++i)
            QCOMPARE(errorCode(send(u"000000x"_s, a)), u"code"_s);
        const Http locked = send(m_server->code(), a);
        QCOMPARE(errorCode(locked), u"too_many"_s);
        QVERIFY(Protocol::Error::fromJson(locked.body)->message.contains(u"неверно"_s));
        QCOMPARE(send(m_server->code(), b).status, 200);
        // Programs made up to guess on: the address's own bound.
        for (int i = Protocol::MaxWrongCodesPerMinute;
             i < Protocol::MaxWrongCodesPerAddressPerMinute; ++i)
            QCOMPARE(errorCode(send(u"000000x"_s, Protocol::newToken())), u"code"_s);
        QCOMPARE(errorCode(send(m_server->code(), Protocol::newToken())), u"too_many"_s);
        QCOMPARE(errorCode(send(u"0"_s, u"not-hex"_s)), u"bad_request"_s);
    }

    // One PC opening connections and sending nothing (no TLS byte, or half a request) keeps
    // no other pupil out: beyond a few per address they are closed at once, the rest when
    // their handshake or their request is late. 127.0.0.2 and .3 stand for other PCs.
    void idleConnectionsKeepNoPupilOut()
    {
        ClassServer::Options o = options();
        o.handshakeMs = 300;
        o.requestMs = 300;
        o.idleMs = 600;
        o.connectionsPerAddress = 16;
        startServer(o);
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 200; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            QVERIFY(s->bind(QHostAddress(u"127.0.0.2"_s)));
            s->connectToHost(QHostAddress::LocalHost, m_server->port());
            idle.push_back(std::move(s));
        }
        for (auto &s : idle)
            QVERIFY(s->waitForConnected(5000));
        QVERIFY(!begin().token.isEmpty());
        auto open = [&] {
            return int(std::count_if(idle.begin(), idle.end(), [](const auto &s) {
                return s->state() == QAbstractSocket::ConnectedState;
            }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 5000);
        // A TLS connection with half a request is closed too.
        QSslSocket half;
        QVERIFY(half.bind(QHostAddress(u"127.0.0.3"_s)));
        connect(&half, &QSslSocket::sslErrors, &half,
                [&half](const QList<QSslError> &) { half.ignoreSslErrors(); });
        half.connectToHostEncrypted(u"127.0.0.1"_s, m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(half.isEncrypted(), 5000); // the server is in this thread
        half.write("POST /api/begin HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n{");
        half.flush();
        QTRY_COMPARE_WITH_TIMEOUT(half.state(), QAbstractSocket::UnconnectedState, 5000);
        // And the pupils' program goes on.
        QVERIFY(!begin(u"Петров"_s).token.isEmpty());
    }

    // The key exchange is X25519 or P-256 whatever a client (or the system's OpenSSL settings)
    // puts first: P-384 would make each handshake several times dearer on the server's thread.
    void keyExchangeIsACheapOne_data()
    {
        QTest::addColumn<QString>("groups"); // the client's, in its order
        QTest::addColumn<QString>("key");    // the server's key share, as openssl names it
        QTest::newRow("P-384 first") << u"P-384:P-521:P-256:X25519"_s << u"X25519"_s;
        QTest::newRow("X25519 first") << u"X25519:P-256"_s << u"X25519"_s;
        QTest::newRow("no X25519") << u"P-384:P-256"_s << u"ECDH, prime256v1"_s;
    }
    void keyExchangeIsACheapOne()
    {
        QFETCH(QString, groups);
        QFETCH(QString, key);
        const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
        if (openssl.isEmpty())
            QSKIP("no openssl program to ask the server with");
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(openssl,
                     {u"s_client"_s, u"-connect"_s, u"127.0.0.1:%1"_s.arg(m_server->port()),
                      u"-groups"_s, groups, u"-brief"_s});
        QVERIFY(client.waitForStarted(5000));
        client.closeWriteChannel();
        // The server answers in this thread: the events go on while the client runs.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 10000);
        const QString said = QString::fromUtf8(client.readAll());
        QVERIFY2(said.contains(u"Server Temp Key: "_s + key + u","_s), qPrintable(said));
    }

    // --results names a folder not made yet: made with its parents; else the reason.
    void resultsFolderMadeOrWhyNot_data()
    {
        QTest::addColumn<QString>("results"); // under the test's folder
        QTest::addColumn<QString>("why");     // empty: started
        QTest::newRow("a class's folder under one not made yet")
            << u"Результаты/10А"_s << QString();
        QTest::newRow("a file on its way") << u"test/QWST.txt/10А"_s << u"файл, а не папка"_s;
        QTest::newRow("a file, not a folder") << u"test/QWST.txt"_s << u"не папка, а файл"_s;
    }
    void resultsFolderMadeOrWhyNot()
    {
        QFETCH(QString, results);
        QFETCH(QString, why);
        m_client.reset();
        m_server.reset();
        ClassServer::Options o = options();
        o.resultsDir = path(results);
        ClassServer server(o);
        QString said;
        QCOMPARE(server.start(&said), why.isEmpty());
        QVERIFY2(why.isEmpty() ? said.isEmpty() : said.contains(why), qPrintable(said));
        QCOMPARE(QFileInfo(o.resultsDir).isDir(), why.isEmpty());
    }

    // --listen: the one address it serves on, and the only one it gives the class.
    void listensWhereTold()
    {
        const std::vector<ClassServer::Address> here = m_server->addresses();
        QCOMPARE(here.size(), size_t(1));
        QCOMPARE(here.front().url, u"https://127.0.0.1:%1"_s.arg(m_server->port()));
        QCOMPARE(m_server->address(), here.front().url);
    }

    // The code on the board must not let one PC fill the teacher's folder with runs.
    void beginsFromOneAddressAreLimited()
    {
        for (int i = 0; i < Protocol::MaxBeginsPerAddress; ++i)
            QVERIFY(!begin(u"Ученик %1"_s.arg(i), u"7Б"_s).token.isEmpty());
        const Http h = m_client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{m_server->code(), u"Ещё один"_s, u"7Б"_s, {}, {}}.toJson());
        // Said as what happened: not wrong codes, runs begun too often.
        QCOMPARE(errorCode(h), u"begins"_s);
        QVERIFY(Protocol::Error::fromJson(h.body)->message.contains(u"начинали слишком часто"_s));
        m_now += (Protocol::BeginWindowSeconds + 1) * 1000LL;
        m_server->tick();
        QVERIFY(!begin(u"Ещё один"_s, u"7Б"_s).token.isEmpty());
    }

    void lateAnswerKeptButNotScored()
    {
        const auto b = begin();
        m_now += (80 + 30 + 1) * 1000;
        const Http h =
            m_client->post(Protocol::AnswerRoute,
                           (typedAt(b.test, 1) ? typed(1, QString::fromLatin1(TypedKey))
                                               : ticks(1, keyFor(b.test, 1).toLatin1().constData()))
                               .toJson(),
                           b.token);
        QCOMPARE(h.status, 200);
        QVERIFY(Protocol::AnswerReply::fromJson(h.body)->late);
        const auto end = Protocol::EndReply::fromJson(
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndTime, 1}.toJson(),
                       b.token)
                .body);
        QVERIFY(end);
        QCOMPARE(end->points, 0);
    }

    void answerWithinGraceIsScored()
    {
        const auto b = begin();
        m_now += (80 + 29) * 1000;
        const Http h =
            m_client->post(Protocol::AnswerRoute,
                           (typedAt(b.test, 1) ? typed(1, QString::fromLatin1(TypedKey))
                                               : ticks(1, keyFor(b.test, 1).toLatin1().constData()))
                               .toJson(),
                           b.token);
        QVERIFY(!Protocol::AnswerReply::fromJson(h.body)->late);
        const auto end = Protocol::EndReply::fromJson(
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndTime, 1}.toJson(),
                       b.token)
                .body);
        QCOMPARE(end->points, 4);
    }

    void abandonedRunEndedByTheServer()
    {
        const auto b = begin();
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "----").toJson(), b.token).status,
                 200);
        m_now += (80 + 30) * 1000;
        m_server->tick();
        QCOMPARE(records().size(), 0); // not before the grace is over
        m_now += 1000;
        m_server->tick();
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().endedBy, Outcome::Ending::Time);
        QCOMPARE(list.first().answers.size(), 1);
        QCOMPARE(m_server->openRuns(), 0);
        QCOMPARE(
            errorCode(m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token)),
            u"ended"_s);
        // The pupil's program ending it later hears the same result.
        const Http end = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndTime, 1}.toJson(), b.token);
        QCOMPARE(end.status, 200);
        QCOMPARE(records().size(), 1);
    }

    void restartLosesNothingAndCreditsTheDowntime()
    {
        const QString pin = m_server->pin(), code = m_server->code();
        const auto b = begin();
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        m_now += 10 * 1000; // 10 s into the run
        m_server->tick();
        m_client.reset();
        m_server.reset();   // a clean stop stamps the lesson alive until now
        m_now += 60 * 1000; // down for a minute, within the run's time
        startServer(options());
        QCOMPARE(m_server->pin(), pin);
        QCOMPARE(m_server->code(), code);
        QCOMPARE(m_server->openRuns(), 1);
        QVERIFY(m_server->resumed());
        // The downtime is not the pupil's: 70 of 80 s are left.
        const auto left = Protocol::BeatReply::fromJson(
            m_client->post(Protocol::BeatRoute, Protocol::Beat{2}.toJson(), b.token).body);
        QVERIFY(left);
        QCOMPARE(left->left, 70);
        // The answer before the restart is there: its retry is taken as before.
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token).status,
                 200);
        m_server->tick();
        QCOMPARE(m_server->openRuns(), 1);
        const Http end = m_client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndLeft, 2}.toJson(), b.token);
        QCOMPARE(end.status, 200);
        QCOMPARE(records().first().answers.size(), 2);
    }

    // A run open when the server stopped: back before its time and the grace are over, the
    // pupil goes on; back later (the next lesson, a week on), it is ended by time with the
    // answers it had, recorded as ending at its deadline, and takes no answer.
    void restartAfterTheRunsTime_data()
    {
        QTest::addColumn<qint64>("downSeconds");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("within the grace") << qint64(60 + 29) << true;
        QTest::newRow("just after the grace") << qint64(60 + 31) << false;
        QTest::newRow("a week later") << qint64(7 * 24 * 3600) << false;
    }
    void restartAfterTheRunsTime()
    {
        QFETCH(qint64, downSeconds);
        QFETCH(bool, goesOn);
        const auto b = begin();
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        m_now += 20 * 1000; // 60 s of 80 left
        m_server->tick();
        const qint64 deadline = m_now + 60 * 1000;
        m_client.reset();
        m_server.reset(); // as after kill -9: the lesson is left open
        m_now += downSeconds * 1000;
        startServer(options());
        QVERIFY(m_server->resumed());
        QCOMPARE(m_server->openRuns(), goesOn ? 1 : 0);
        QCOMPARE(m_server->endedWhileDown(), goesOn ? 0 : 1);
        const Http next = m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token);
        QCOMPARE(next.status, goesOn ? 200 : 410);
        if (goesOn)
            return;
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().endedBy, Outcome::Ending::Time);
        QCOMPARE(list.first().answers.size(), 1);
        QCOMPARE(list.first().ended.toMSecsSinceEpoch(), deadline);
    }

    // The teacher ends the lesson (Ctrl+C): every open run is ended with its answers scored
    // and recorded as «урок закончен», a finished one stays as it was, and the next start is
    // a new lesson: nothing resumed, the attempts counted afresh.
    void teacherEndsTheLesson()
    {
        ClassServer::Options o = options();
        o.attempts = 1;
        startServer(o);
        const auto open = begin(u"Сидоров"_s, u"7Б"_s);
        const auto a = typedAt(open.test, 1)
                           ? typed(1, QString::fromLatin1(TypedKey))
                           : ticks(1, keyFor(open.test, 1).toLatin1().constData());
        QCOMPARE(m_client->post(Protocol::AnswerRoute, a.toJson(), open.token).status, 200);
        const auto done = begin(u"Петров"_s, u"7Б"_s);
        answerAll(done);
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute,
                            Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), done.token)
                     .status,
                 200);
        // The pupil's program may not claim the lesson's end.
        QCOMPARE(
            m_client->post(Protocol::EndRoute, R"({"ending":"lesson","answers":1})", open.token)
                .status,
            400);
        int ended = -1;
        QCOMPARE(m_server->endLesson(&ended), QStringList());
        QCOMPARE(ended, 1);
        QCOMPARE(m_server->openRuns(), 0);
        std::map<QString, Journal::Record> byName;
        for (const Journal::Record &r : records())
            byName[r.name] = r;
        QCOMPARE(byName.size(), size_t(2));
        QCOMPARE(byName[u"Сидоров"_s].endedBy, Outcome::Ending::LessonEnded);
        QCOMPARE(byName[u"Сидоров"_s].points, 4);
        QCOMPARE(byName[u"Сидоров"_s].answers.size(), 1);
        QCOMPARE(byName[u"Сидоров"_s].grade, 2); // 4 of 16
        QCOMPARE(byName[u"Петров"_s].endedBy, Outcome::Ending::Finished);
        // Set aside with every run's file in its place, ended, and nothing left in its log.
        const QString lessons = path(u"data/lessons"_s);
        const QStringList aside = QDir(lessons).entryList({u"*.ended-*"_s}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        const QDir lesson(lessons + u'/' + aside.first());
        QCOMPARE(lesson.entryList({u"*.log"_s}, QDir::Files), QStringList());
        QCOMPARE(QDir(lesson.filePath(u"log"_s)).entryList({u"*.log"_s}, QDir::Files),
                 QStringList());
        const QStringList runs = QDir(lesson.filePath(u"runs"_s)).entryList({u"*.json"_s});
        QCOMPARE(runs.size(), 2);
        for (const QString &f : runs) {
            QFile run(lesson.filePath(u"runs/"_s + f));
            QVERIFY(run.open(QIODevice::ReadOnly));
            QVERIFY2(QJsonDocument::fromJson(run.readAll()).object().contains(u"ended"_s),
                     qPrintable(f));
        }
        startServer(o);
        QVERIFY(!m_server->resumed());
        QCOMPARE(m_server->openRuns(), 0);
        QVERIFY(!begin(u"Сидоров"_s, u"7Б"_s).token.isEmpty());
    }

    // Finished lessons go after the days kept, at a start; the records stay in the results
    // folder, and neither a lesson set aside unfinished nor what a link points at is touched.
    void oldLessonsRemoved_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("left"); // kind:days ago, in data/lessons
        QTest::addColumn<QStringList>("kept"); // of those, what stays
        const QStringList year{u"ended:401"_s, u"ended:399"_s, u"aside:1000"_s, u"link:1000"_s};
        QTest::newRow("the default year: older finished ones go")
            << 400 << year << QStringList{u"ended:399"_s, u"aside:1000"_s, u"link:1000"_s};
        QTest::newRow("keep 0: every finished one goes")
            << 0 << year << QStringList{u"aside:1000"_s, u"link:1000"_s};
        QTest::newRow("a lesson ended here over 400 days ago")
            << 400 << QStringList{u"real:400"_s} << QStringList{};
        QTest::newRow("a lesson ended here yesterday")
            << 400 << QStringList{u"real:1"_s} << QStringList{u"real:1"_s};
    }
    void oldLessonsRemoved()
    {
        QFETCH(int, keep);
        QFETCH(QStringList, left);
        QFETCH(QStringList, kept);
        const QString lessons = path(u"data/lessons"_s);
        const QString elsewhere = path(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere + u"/runs"_s));
        QFile mine(elsewhere + u"/runs/mine.json"_s);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();
        constexpr qint64 Day = 24 * 3600 * 1000;
        const qint64 today = m_now;
        std::map<QString, QString> folders; // kind:days -> its folder
        for (const QString &item : left) {
            const QString kind = item.section(u':', 0, 0);
            const qint64 ago = item.section(u':', 1).toLongLong();
            if (kind == u"real"_s) {
                m_now = today - ago * Day - 1000;
                startServer(options());
                answerAll(begin());
                QCOMPARE(m_server->endLesson(), QStringList());
                const QStringList ended =
                    QDir(lessons).entryList({u"*.ended-*"_s}, QDir::Dirs, QDir::Time);
                QVERIFY(!ended.isEmpty());
                folders[item] = lessons + u'/' + ended.first();
                continue;
            }
            const QString name =
                u"%1.%2%3"_s
                    .arg(u"0123456789abcdef"_s, kind == u"aside"_s ? QString() : u"ended-"_s)
                    .arg(today - ago * Day);
            folders[item] = lessons + u'/' + name;
            if (kind == u"link"_s) {
                QVERIFY(QFile::link(elsewhere, folders[item]));
            } else {
                QVERIFY(QDir().mkpath(folders[item] + u"/runs"_s));
                QFile run(folders[item] + u"/runs/r.json"_s);
                QVERIFY(run.open(QIODevice::WriteOnly));
            }
        }
        const int recorded = int(records().size());
        m_now = today;
        ClassServer::Options o = options();
        o.keepDays = keep;
        startServer(o);
        QStringList stayed;
        for (const auto &[item, folder] : folders)
            if (QFileInfo::exists(folder))
                stayed << item;
        kept.sort();
        stayed.sort();
        QCOMPARE(stayed, kept);
        QCOMPARE(m_server->removedLessons(), int(left.size() - kept.size()));
        QCOMPARE(int(records().size()), recorded);
        QVERIFY(QFileInfo::exists(elsewhere + u"/runs/mine.json"_s));
        // Today's lesson is open and serves.
        QVERIFY(!begin().token.isEmpty());
    }

    void anotherTestStartsANewLesson()
    {
        const QString code = m_server->code();
        begin();
        m_client.reset();
        m_server.reset();
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Blocks::numbered(2, "+---"));
        f.close();
        startServer(options());
        QCOMPARE(m_server->openRuns(), 0);
        // A new code, almost surely: one chance in a million to be the same.
        if (m_server->code() == code)
            QWARN("the new lesson drew the same code");
    }

    void certificateKeyIsTheOwnersOnly()
    {
        const QFileInfo key(path(u"data/server/key.pem"_s));
        QVERIFY(key.exists());
        QCOMPARE(key.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        const QSslCertificate c = m_server->certificate();
        QVERIFY(c.subjectInfo(QSslCertificate::CommonName).contains(u"Ормивар"_s));
        QVERIFY(c.expiryDate() > QDateTime::currentDateTime().addYears(9));
        QVERIFY(!c.subjectAlternativeNames().isEmpty());
    }

    void livePageEscapesAndStaysLocal_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::newRow("local") << false;
        QTest::newRow("lan") << true;
    }
    void livePageEscapesAndStaysLocal()
    {
        QFETCH(bool, lan);
        ClassServer::Options o = options();
        o.pageFromLan = lan;
        startServer(o);
        const auto b = begin(u"<script>x</script>"_s, u"7&"_s);
        QVERIFY(!b.token.isEmpty());
        const Http page = teacherGet(u"/"_s);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("&lt;script&gt;x&lt;/script&gt;"));
        QVERIFY(!page.body.contains("<script>"));
        QVERIFY(page.body.contains(u"в тесте"_s.toUtf8()));
        // From another address, only when the teacher allowed it.
        const ClassServer::Reply far =
            m_server->route("GET", u"/"_s, {}, {}, QHostAddress(u"192.168.1.20"_s), teacher());
        QCOMPARE(far.status, lan ? 200 : 403);
        m_now += 16 * 1000;
        QVERIFY(teacherGet(u"/"_s).body.contains(u"связь потеряна"_s.toUtf8()));
    }

    // On a lab's full screen the pupil's program says with its heartbeat how many times the
    // pupil switched away: the page shows it as the PC's word, the record keeps it, and the
    // report marks the run; a program that counts nothing changes none of them.
    void switchedAwayAsThePcSaid_data()
    {
        QTest::addColumn<int>("away"); // -1: not counted
        QTest::newRow("not counted") << -1;
        QTest::newRow("never switched") << 0;
        QTest::newRow("three times") << 3;
    }
    void switchedAwayAsThePcSaid()
    {
        QFETCH(int, away);
        const auto b = begin();
        const Protocol::Beat beat{1, away < 0 ? std::nullopt : std::optional<int>(away)};
        QCOMPARE(m_client->post(Protocol::BeatRoute, beat.toJson(), b.token).status, 200);
        const QByteArray said =
            u"переключался на другие окна: %1 (по данным ПК)"_s.arg(away).toUtf8();
        QCOMPARE(teacherGet(u"/"_s).body.contains(said), away > 0);
        answerAll(b);
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute,
                            Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), b.token)
                     .status,
                 200);
        const Journal::Record r = records().first();
        QCOMPARE(r.switchedAway.value_or(-1), qint64(away));
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(Report::run(Report::Options(path(u"results"_s)), out, err), 0);
        QCOMPARE(
            out.data().contains(u"переключался на другие окна: 3 раза (по данным ПК)"_s.toUtf8()),
            away == 3);
    }

    // A pupil's PC opens the page or its own throwaway run's sheet (the key, everyone's
    // grades, the lesson code): nothing without the teacher's secret, whatever serve_page.
    void teacherPageNeedsTheSecret_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("route");     // "page" or "sheet"
        QTest::addColumn<QString>("presented"); // "none", "wrong", "short", "cookie", "link"
        QTest::addColumn<int>("status");
        QTest::newRow("a pupil's own sheet from the LAN, serve_page = lan")
            << true << u"10.0.0.5"_s << u"sheet"_s << u"none"_s << 403;
        QTest::newRow("the page from the LAN, serve_page = lan")
            << true << u"10.0.0.5"_s << u"page"_s << u"none"_s << 403;
        QTest::newRow("the page on the teacher's PC without the secret")
            << false << u"127.0.0.1"_s << u"page"_s << u"none"_s << 403;
        QTest::newRow("a guessed secret")
            << true << u"10.0.0.5"_s << u"sheet"_s << u"wrong"_s << 403;
        QTest::newRow("the secret's first half")
            << true << u"10.0.0.5"_s << u"page"_s << u"short"_s << 403;
        QTest::newRow("the teacher's cookie from the LAN, serve_page = lan")
            << true << u"10.0.0.5"_s << u"sheet"_s << u"cookie"_s << 200;
        QTest::newRow("the teacher's cookie from the LAN, serve_page = local")
            << false << u"10.0.0.5"_s << u"page"_s << u"cookie"_s << 403;
        QTest::newRow("the printed link")
            << false << u"127.0.0.1"_s << u"page"_s << u"link"_s << 303;
    }
    void teacherPageNeedsTheSecret()
    {
        QFETCH(bool, lan);
        QFETCH(QString, from);
        QFETCH(QString, route);
        QFETCH(QString, presented);
        QFETCH(int, status);
        ClassServer::Options o = options();
        o.pageFromLan = lan;
        startServer(o);
        const auto b = begin(u"Зондов"_s, u"7Б"_s);
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndLeft, 0}.toJson(),
                            b.token)
                     .status,
                 200);
        const QByteArray key = m_server->pageKey().toLatin1();
        QCOMPARE(key.size(), 32);
        ClassServer::Teacher t;
        if (presented == u"wrong")
            t.key = QByteArray(32, 'a');
        else if (presented == u"short")
            t.key = key.left(16);
        else if (presented != u"none")
            t = {key, presented == u"link"};
        const QString path = route == u"page" ? u"/"_s : Protocol::SheetRoute + b.run;
        const ClassServer::Reply r = m_server->route("GET", path, {}, {}, QHostAddress(from), t);
        QCOMPARE(r.status, status);
        if (status != 200 && status != 303) {
            QVERIFY(!r.body.contains(m_server->code().toLatin1()));
            QVERIFY(!r.body.contains(u"Зондов"_s.toUtf8()));
        }
        if (status == 303) {
            QCOMPARE(r.headers.size(), 2);
            QCOMPARE(r.headers[0].second, path.toUtf8()); // the key leaves the address bar
            QCOMPARE(r.headers[1].second,
                     "ormivar_key=" + key + "; Path=/; Secure; HttpOnly; SameSite=Strict");
        }
    }

    // Over TLS as a browser goes: the printed link sets the cookie and leads to the page.
    void teacherLinkOverHttps()
    {
        const Http bare = m_client->send("GET", u"/"_s);
        QCOMPARE(bare.status, 403);
        QVERIFY(!bare.body.contains(m_server->code().toLatin1()));
        const QString link = m_server->teacherLink();
        QVERIFY2(link.startsWith(u"https://127.0.0.1:%1/?key="_s.arg(m_server->port())),
                 qPrintable(link));
        const Http page = m_client->send("GET", link.mid(link.indexOf(u"/?"_s)));
        QCOMPARE(page.status, 200); // after the redirect, with the cookie
        QVERIFY(page.body.contains(m_server->code().toLatin1()));
        QVERIFY(!page.body.contains(m_server->pageKey().toLatin1()));
    }

    // The teacher's four actions from the page's forms, each in the run's record.
    void teacherActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("extra-minutes-move-the-deadline") << u"minutes"_s;
        QTest::newRow("end-now-scores-and-records") << u"end"_s;
        QTest::newRow("one-more-attempt-over-serve-attempts") << u"attempt"_s;
        QTest::newRow("one-more-run-for-a-pc-over-serve-per-pc") << u"pc"_s;
    }
    void teacherActions()
    {
        QFETCH(QString, action);
        ClassServer::Options o = options();
        o.attempts = action == u"attempt" ? 1 : 0;
        o.perPc = action == u"pc" ? 1 : 0;
        startServer(o);
        const auto b = begin();
        QVERIFY(!b.token.isEmpty());
        const qint64 budget = beatLeft(b);
        QCOMPARE(budget, b.seconds);
        const QByteArray token = pageToken();
        QCOMPARE(token.size(), 32);
        if (action == u"minutes") {
            const Http h =
                teacherPost(action, "token=" + token + "&run=" + b.run.toLatin1() + "&minutes=5");
            QCOMPARE(h.status, 200); // the redirect followed to the page
            QCOMPARE(beatLeft(b), budget + 300);
            m_now += (budget + 60) * 1000; // past the test's own time and the grace
            m_server->tick();
            QCOMPARE(records().size(), 0);
            QCOMPARE(
                m_client->post(Protocol::AnswerRoute, ticks(1, "----").toJson(), b.token).status,
                200);
            QVERIFY(
                !Protocol::AnswerReply::fromJson(
                     m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token).body)
                     ->late);
            QCOMPARE(m_client
                         ->post(Protocol::EndRoute,
                                Protocol::EndRequest{Protocol::EndLeft, 2}.toJson(), b.token)
                         .status,
                     200);
            QCOMPARE(records().size(), 1);
            QCOMPARE(actionsOf(records().first()), QStringList{u"minutes 5"_s});
            return;
        }
        if (action == u"end") {
            QCOMPARE(
                m_client->post(Protocol::AnswerRoute, ticks(1, "----").toJson(), b.token).status,
                200);
            QCOMPARE(teacherPost(action, "token=" + token + "&run=" + b.run.toLatin1()).status,
                     200);
            QCOMPARE(records().size(), 1);
            const Journal::Record r = records().first();
            QCOMPARE(r.endedBy, Outcome::Ending::Time);
            QCOMPARE(r.answers.size(), 1);
            QCOMPARE(actionsOf(r), QStringList{u"end"_s});
            QCOMPARE(beatLeft(b), qint64(-410)); // the pupil's screen ends by time
            const auto end = Protocol::EndReply::fromJson(
                m_client
                    ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndTime, 1}.toJson(),
                           b.token)
                    .body);
            QVERIFY(end && !end->withTeacher && end->ending == Protocol::EndTime);
            return;
        }
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndLeft, 0}.toJson(),
                            b.token)
                     .status,
                 200);
        const auto refused = m_client->post(
            Protocol::BeginRoute, Protocol::BeginRequest{m_server->code(), u"Иванов Иван"_s,
                                                         u"7Б"_s, u"pc-07"_s, u"ivanov"_s}
                                      .toJson());
        QCOMPARE(errorCode(refused),
                 action == u"attempt" ? QString(Protocol::Attempts) : QString(Protocol::PerPc));
        const QByteArray target =
            action == u"attempt" ? "&run=" + b.run.toLatin1() : QByteArray("&pc=127.0.0.1");
        QVERIFY(teacherGet(u"/"_s).body.contains(action == u"attempt" ? "/teacher/attempt"
                                                                      : "/teacher/pc"));
        QCOMPARE(teacherPost(action, "token=" + token + target).status, 200);
        const auto again = begin();
        QVERIFY(!again.token.isEmpty());
        QCOMPARE(actionsOf(records().first()), QStringList{action});
        // One allowance is one run: the next is refused again, also after a restart.
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndLeft, 0}.toJson(),
                            again.token)
                     .status,
                 200);
        startServer(o);
        const auto third = m_client->post(Protocol::BeginRoute,
                                          Protocol::BeginRequest{m_server->code(), u"Иванов Иван"_s,
                                                                 u"7Б"_s, u"pc-07"_s, u"ivanov"_s}
                                              .toJson());
        QCOMPARE(errorCode(third),
                 action == u"attempt" ? QString(Protocol::Attempts) : QString(Protocol::PerPc));
    }

    // A request the page did not make does nothing: no cookie, no token, another start's
    // token, the link's key in place of the cookie, a GET.
    void teacherActionsRefused_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("without-the-cookie") << u"no-cookie"_s << 403;
        QTest::newRow("without-the-token") << u"no-token"_s << 403;
        QTest::newRow("with-a-made-up-token") << u"made-up"_s << 403;
        QTest::newRow("with-an-earlier-starts-token") << u"earlier"_s << 403;
        QTest::newRow("with-the-links-key-not-the-cookie") << u"link"_s << 403;
        QTest::newRow("as-a-get") << u"get"_s << 405;
        QTest::newRow("an-unknown-run") << u"unknown-run"_s << 404;
        QTest::newRow("from-the-lan-with-serve_page-local") << u"lan"_s << 403;
    }
    void teacherActionsRefused()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        auto b = begin();
        QByteArray token = pageToken();
        QCOMPARE(token.size(), 32);
        if (request == u"earlier") {
            startServer(options()); // the same lesson, resumed: a new page
            QVERIFY(pageToken() != token);
        }
        const qint64 left = beatLeft(b);
        QVERIFY(left > 0);
        QByteArray form = "token=" + token + "&run=" + b.run.toLatin1() + "&minutes=5";
        if (request == u"no-token")
            form = "run=" + b.run.toLatin1() + "&minutes=5";
        if (request == u"made-up")
            form = "token=" + QByteArray(32, 'a') + "&run=" + b.run.toLatin1() + "&minutes=5";
        if (request == u"unknown-run")
            form = "token=" + token + "&run=00000000&minutes=5";
        ClassServer::Reply r;
        if (request == u"get")
            r = m_server->route("GET", Protocol::TeacherRoute + u"minutes"_s, {}, form,
                                QHostAddress::LocalHost, teacher());
        else if (request == u"link")
            r = m_server->route("POST", Protocol::TeacherRoute + u"minutes"_s, {}, form,
                                QHostAddress::LocalHost, {m_server->pageKey().toLatin1(), true});
        else if (request == u"lan")
            r = m_server->route("POST", Protocol::TeacherRoute + u"minutes"_s, {}, form,
                                QHostAddress(u"10.0.0.5"_s), teacher());
        else if (request == u"no-cookie")
            r = m_server->route("POST", Protocol::TeacherRoute + u"minutes"_s, {}, form,
                                QHostAddress::LocalHost, {});
        else
            r = m_server->route("POST", Protocol::TeacherRoute + u"minutes"_s, {}, form,
                                QHostAddress::LocalHost, teacher());
        QCOMPARE(r.status, status);
        QCOMPARE(beatLeft(b), left);
        for (const char *what : {"end", "attempt", "pc"}) {
            const ClassServer::Reply other = m_server->route(
                "POST", Protocol::TeacherRoute + QString::fromLatin1(what), {},
                "token=" + QByteArray(32, 'a') + "&run=" + b.run.toLatin1() + "&pc=127.0.0.1",
                QHostAddress::LocalHost, teacher());
            QCOMPARE(other.status, 403);
        }
        QCOMPARE(m_server->openRuns(), 1);
        QCOMPARE(records().size(), 0);
    }

    // The page's forms may post to the page itself and nowhere else.
    void pageFormsStayOnThePage()
    {
        begin();
        const ClassServer::Reply r =
            m_server->route("GET", u"/"_s, {}, {}, QHostAddress::LocalHost, teacher());
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.contains("<form method=post action=\"/teacher/minutes\">"));
        QVERIFY(r.body.contains("<form method=post action=\"/teacher/end\">"));
        const Http h = teacherGet(u"/"_s);
        QCOMPARE(h.status, 200);
    }

    void sheetOfAFinishedRun()
    {
        const auto b = begin();
        answerAll(b);
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute,
                            Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), b.token)
                     .status,
                 200);
        QVERIFY(teacherGet(u"/"_s).body.contains(u"завершён"_s.toUtf8()));
        const Http sheet = teacherGet(Protocol::SheetRoute + b.run);
        QCOMPARE(sheet.status, 200);
        QVERIFY(sheet.body.contains(TypedKey));
        QCOMPARE(teacherGet(Protocol::SheetRoute + u"nosuchrun"_s).status, 404);
        QCOMPARE(m_server
                     ->route("GET", Protocol::SheetRoute + b.run, {}, {},
                             QHostAddress(u"10.0.0.5"_s), teacher())
                     .status,
                 403);
    }

    // The sheet shows a question's code as the pupil saw it: no fences, its own monospace
    // block, the indentation kept; the text around it as text.
    void sheetShowsCodeAsCode()
    {
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Blocks::raw("Что выведет программа?\n```python\nif n % 2 == 0:\n    "
                            "print(\"чёт\")\n```\nпри n = 4\n",
                            Blocks::variants("+---")) +
                "EXIT\n");
        f.close();
        startServer(options());
        const auto b = begin();
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        QCOMPARE(m_client
                     ->post(Protocol::EndRoute,
                            Protocol::EndRequest{Protocol::EndFinished, 1}.toJson(), b.token)
                     .status,
                 200);
        const QString sheet = QString::fromUtf8(teacherGet(Protocol::SheetRoute + b.run).body);
        QVERIFY2(sheet.contains(u"<pre class=code>if n % 2 == 0:\n    print(&quot;чёт&quot;)\n"
                                u"</pre>"_s),
                 qPrintable(sheet));
        QVERIFY(!sheet.contains(u"```"_s));
        QVERIFY(sheet.contains(u"<p>Что выведет программа?<br></p>"_s));
        QVERIFY(sheet.contains(u"<p>при n = 4<br></p>"_s));
        QVERIFY(sheet.contains(u"pre.code{font-family:monospace"_s));
    }

    void hugeUrlAndHeaderLeaveTheServerServing()
    {
        const Http url = m_client->send("GET", u"/"_s + QString(200 * 1024, u'a'));
        QVERIFY2(url.status == 413 || url.error != QNetworkReply::NoError,
                 qPrintable(QString::number(url.status)));
        const Http header =
            m_client->send("GET", u"/"_s, {}, {}, {{"X-Big", QByteArray(200 * 1024, 'b')}});
        QVERIFY2(header.status == 413 || header.error != QNetworkReply::NoError,
                 qPrintable(QString::number(header.status)));
        QVERIFY(!begin().token.isEmpty());
    }
    // Opened from the menu on a question file, with no results folder set: one beside the file.
    void resultsBesideTheFileByDefault()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"default-data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, path(u"default-config"_s));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORMIVAR_EXE),
                {u"--serve"_s, path(u"test/QWST.txt"_s), u"--port"_s, u"0"_s});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("Код урока: "), 10000);
        p.kill();
        p.waitForFinished(10000);
        const QString folder = path(u"test/Результаты"_s);
        QVERIFY2(QString::fromUtf8(out).startsWith(u"Папка результатов: "_s + folder + u'\n'),
                 out.constData());
        QVERIFY(QFileInfo(folder).isDir());
    }

    // The real program: --serve on port 0, killed with SIGKILL mid-run and started again on
    // the same folders; the run goes on with its token and ends with its record.
    void processKilledMidRunCarriesOn()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"process-data"_s));
        struct Started {
            quint16 port = 0;
            QString pin, code, out;
        };
        auto serve = [&](QProcess &p, Started &s) {
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {u"--serve"_s, path(u"test/QWST.txt"_s), u"--results"_s, path(u"results"_s),
                     u"--port"_s, u"0"_s});
            QByteArray out;
            QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("Код урока: "),
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).endsWith('\n'), 10000);
            s.out = QString::fromUtf8(out);
            for (const QString &line : QString::fromUtf8(out).split(u'\n')) {
                if (line.startsWith(u"Адрес для учеников: https://"_s))
                    s.port = quint16(line.section(u':', -1).toUInt());
                if (line.startsWith(u"Отпечаток сертификата: "_s))
                    s.pin = line.section(u' ', 2);
                if (line.startsWith(u"Код урока: "_s))
                    s.code = line.section(u' ', 2);
            }
        };
        QProcess first;
        Started a, c;
        serve(first, a);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(a.port > 0);
        QCOMPARE(Protocol::parsePin(a.pin), a.pin);
        QCOMPARE(a.code.size(), Protocol::CodeDigits);
        auto client = std::make_unique<Client>(a.port, a.pin);
        const Http begun = client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{a.code, u"Сидоров"_s, u"9А"_s, u"pc-1"_s, u"s"_s}.toJson());
        QCOMPARE(begun.status, 200);
        const auto b = Protocol::BeginReply::fromJson(begun.body);
        QVERIFY(b);
        QCOMPARE(client->post(Protocol::AnswerRoute, ticks(1, "----").toJson(), b->token).status,
                 200);
        // A refusal is one line on the server's stderr, without the body.
        QCOMPARE(client->post(u"/api/grade"_s, "{\"secret\":\"KEYbody\"}").status, 404);
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += first.readAllStandardError()).contains("/api/grade"),
                                 10000);
        QVERIFY2(log.contains("POST /api/grade not_found"), log.constData());
        QVERIFY(!log.contains("KEYbody"));
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        QProcess second;
        serve(second, c);
        // After a crash the lesson goes on, and the teacher is told so.
        QTRY_VERIFY_WITH_TIMEOUT((c.out += QString::fromUtf8(second.readAllStandardOutput()))
                                     .contains(u"Урок продолжен"_s),
                                 10000);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(c.pin, a.pin);
        QCOMPARE(c.code, a.code);
        client = std::make_unique<Client>(c.port, c.pin);
        // The answer before the kill was kept: the next one is 2.
        QCOMPARE(
            errorCode(client->post(Protocol::AnswerRoute, ticks(3, "----").toJson(), b->token)),
            u"order"_s);
        for (int k = 2; k <= b->questions; ++k) {
            const auto answer = typedAt(b->test, k) ? typed(k, u"x"_s) : ticks(k, "----");
            QCOMPARE(client->post(Protocol::AnswerRoute, answer.toJson(), b->token).status, 200);
        }
        const Http end = client->post(
            Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 4}.toJson(), b->token);
        QCOMPARE(end.status, 200);
        second.terminate(); // SIGTERM: a clean stop
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().name, u"Сидоров"_s);
        QCOMPARE(list.first().answers.size(), 4);
    }

    // The real program with the teacher's class list: what a pupil trying names, another
    // class's name, a wrong personal code or a probe meets, and what the teacher's page shows.
    void processWithRoster_data()
    {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<bool>("codes");
        QTest::newRow("a name not on the list, counted on the page") << u"off-list"_s << false;
        QTest::newRow("another class's pupil typed with this class") << u"other-class"_s << false;
        QTest::newRow("a Latin look-alike in a name is that pupil, and costs their attempt")
            << u"look-alike"_s << false;
        QTest::newRow("a probe under a classmate's name costs the classmate's attempt")
            << u"probe"_s << false;
        QTest::newRow("a wrong personal code, then the right one") << u"wrong-code"_s << true;
        QTest::newRow("wrong personal codes stop at five, the right one too")
            << u"code-guessing"_s << true;
        QTest::newRow("the class's names only, for the lesson's code") << u"names"_s << true;
    }
    void processWithRoster()
    {
        QFETCH(QString, attack);
        QFETCH(bool, codes);
        const QByteArray list =
            u"Фамилия Имя;Класс\nПетров Пётр;10А\nИванова Анна;10А\nСидоров Олег;10Б\n"_s.toUtf8();
        QFile roster(path(u"roster.csv"_s));
        QVERIFY(roster.open(QIODevice::WriteOnly | QIODevice::Truncate));
        roster.write(list);
        roster.close();
        QDir(path(u"roster-data"_s)).removeRecursively();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"roster-data"_s));
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList args{u"--serve"_s,          path(u"test/QWST.txt"_s),
                         u"--results"_s,        path(u"results"_s),
                         u"--port"_s,           u"0"_s,
                         u"--roster"_s,         roster.fileName(),
                         u"--serve-attempts"_s, u"1"_s,
                         u"--serve-per-pc"_s,   u"0"_s};
        if (codes)
            args << u"--roster-codes"_s;
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += QString::fromUtf8(p.readAllStandardOutput())).contains(u"Страница учителя"_s),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += QString::fromUtf8(p.readAllStandardOutput())).endsWith(u'\n'), 10000);
        auto field = [&](const QString &label) {
            for (const QString &line : out.split(u'\n'))
                if (line.startsWith(label))
                    return line.mid(label.size());
            return QString();
        };
        const quint16 port = quint16(field(u"Адрес для учеников: "_s).section(u':', -1).toUInt());
        const QString code = field(u"Код урока: "_s);
        const QString key = field(u"Страница учителя: "_s).section(u"key="_s, 1);
        QCOMPARE(
            field(u"Карточки с личными кодами учеников (распечатать и разрезать): "_s).isEmpty(),
            !codes);
        // The personal codes as the slips give them, by the list's entries.
        QString why;
        const auto entries = Roster::parse(list, &why);
        QVERIFY(entries);
        QJsonObject kept;
        for (QDirIterator i(path(u"roster-data"_s), {u"codes.json"_s}, QDir::Files,
                            QDirIterator::Subdirectories);
             i.hasNext();) {
            QFile f(i.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            kept = QJsonDocument::fromJson(f.readAll()).object();
            QCOMPARE(f.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
        QCOMPARE(kept.size(), codes ? 3 : 0);
        auto personal = [&](const QString &name, const QString &klass) {
            const Roster::Entry *e = entries->find(name, klass);
            return e ? kept.value(e->id).toString() : QString();
        };
        const QString petrov = personal(u"Петров Пётр"_s, u"10А"_s);
        const QString wrong = u"%1"_s.arg((petrov.toInt() + 1) % 10000, 4, 10, QLatin1Char('0'));
        Client client(port, field(u"Отпечаток сертификата: "_s));
        auto begin = [&](const QString &name, const QString &klass, const QString &host,
                         const QString &pcode = QString()) {
            Protocol::BeginRequest b{code, name, klass, host, u"p"_s};
            b.personal = pcode;
            return client.post(Protocol::BeginRoute, b.toJson());
        };
        auto page = [&] {
            return QString::fromUtf8(
                client.send("GET", u"/"_s, {}, {}, {{"Cookie", "ormivar_key=" + key.toLatin1()}})
                    .body);
        };

        if (attack == u"off-list") {
            const Http h = begin(u"Зондов Первый"_s, u"10А"_s, u"pc-13"_s);
            QCOMPARE(h.status, 403);
            QCOMPARE(errorCode(h), u"roster"_s);
            QVERIFY(Protocol::Error::fromJson(h.body)->message.contains(u"нет в списке класса"_s));
            QVERIFY(begin(u"Зондов <b>Второй</b>"_s, u"10А"_s, u"pc-13"_s).status == 403);
            const QString shown = page();
            QVERIFY2(shown.contains(u"Имён не из списка класса: 2"_s), qPrintable(shown));
            QVERIFY(shown.contains(u"Зондов &lt;b&gt;Второй&lt;/b&gt;, 10А (127.0.0.1)"_s));
        } else if (attack == u"other-class") {
            const Http h = begin(u"Сидоров Олег"_s, u"10А"_s, u"pc-13"_s);
            QCOMPARE(errorCode(h), u"roster"_s);
            QCOMPARE(begin(u"Сидоров Олег"_s, u"10Б"_s, u"pc-13"_s).status, 200);
        } else if (attack == u"look-alike" || attack == u"probe") {
            // The prober's run, under the classmate's name typed one way or another.
            const QString typed = attack == u"probe" ? u"Петров Пётр"_s : u"ПETPOB Петр"_s;
            const Http probe = begin(typed, u"10A"_s, u"pc-13"_s);
            QCOMPARE(probe.status, 200);
            const auto b = Protocol::BeginReply::fromJson(probe.body);
            QVERIFY(b);
            QCOMPARE(client.post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b->token).status,
                     200);
            const auto told = Protocol::EndReply::fromJson(
                client
                    .post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndLeft, 1}.toJson(),
                          b->token)
                    .body);
            QVERIFY(told);
            QVERIFY(told->withTeacher);
            // Петров himself, from his own PC: the attempt is spent, and the page shows by
            // whose name and from which PC.
            const Http own = begin(u"Петров Пётр"_s, u"10А"_s, u"pc-07"_s);
            QCOMPARE(own.status, 403);
            QCOMPARE(errorCode(own), u"attempts"_s);
            const QString shown = page();
            QVERIFY2(shown.contains(u"<td>Петров Пётр</td><td>10А</td><td>pc-13</td>"_s),
                     qPrintable(shown));
            QVERIFY(shown.contains(u"Ещё попытка"_s));
        } else if (attack == u"wrong-code") {
            QCOMPARE(errorCode(begin(u"Петров Пётр"_s, u"10А"_s, u"pc-13"_s, wrong)),
                     u"personal"_s);
            QCOMPARE(errorCode(begin(u"Петров Пётр"_s, u"10А"_s, u"pc-13"_s)), u"personal"_s);
            // A wrong code costs no attempt: Петров's own begins.
            QCOMPARE(begin(u"Петров Пётр"_s, u"10А"_s, u"pc-07"_s, petrov).status, 200);
        } else if (attack == u"code-guessing") {
            for (int i = 0; i < Protocol::MaxWrongPersonal; ++i)
                QCOMPARE(errorCode(begin(u"Петров Пётр"_s, u"10А"_s, u"pc-13"_s,
                                         u"%1"_s.arg((petrov.toInt() + 1 + i) % 10000, 4, 10,
                                                     QLatin1Char('0')))),
                         u"personal"_s);
            const Http h = begin(u"Петров Пётр"_s, u"10А"_s, u"pc-13"_s, petrov);
            QCOMPARE(h.status, 429);
            QCOMPARE(errorCode(h), u"personal_many"_s);
            // Another pupil is not held up by it.
            QCOMPARE(begin(u"Иванова Анна"_s, u"10А"_s, u"pc-08"_s,
                           personal(u"Иванова Анна"_s, u"10А"_s))
                         .status,
                     200);
        } else if (attack == u"names") {
            const Http h = client.post(Protocol::RosterRoute,
                                       Protocol::RosterRequest{code, u"10 а"_s, {}}.toJson());
            QCOMPARE(h.status, 200);
            const auto names = Protocol::RosterReply::fromJson(h.body);
            QVERIFY(names);
            QCOMPARE(names->names, (QStringList{u"Петров Пётр"_s, u"Иванова Анна"_s}));
            QVERIFY(names->personal);
            QVERIFY(!h.body.contains("Сидоров") && !h.body.contains(petrov.toLatin1()) &&
                    !h.body.contains("10Б"));
            const Http badCode = client.post(
                Protocol::RosterRoute, Protocol::RosterRequest{u"000000"_s, u"10А"_s, {}}.toJson());
            QCOMPARE(errorCode(badCode), u"code"_s);
            const auto none = Protocol::RosterReply::fromJson(
                client
                    .post(Protocol::RosterRoute,
                          Protocol::RosterRequest{code, u"11В"_s, {}}.toJson())
                    .body);
            QVERIFY(none);
            QVERIFY(none->names.isEmpty());
        } else {
            QFAIL("no such row");
        }
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // The records name the pupil as the list spells them.
        for (const Journal::Record &r : records())
            QVERIFY2(entries->find(r.name, r.klass) &&
                         (r.name == u"Петров Пётр"_s || r.name == u"Иванова Анна"_s ||
                          r.name == u"Сидоров Олег"_s),
                     qPrintable(r.name));
    }

    // Without a list the server's answer to /api/roster is 404: a pupil's program then shows
    // the name screen as it always was.
    void noRosterWithoutAList()
    {
        const Http h =
            m_client->post(Protocol::RosterRoute,
                           Protocol::RosterRequest{m_server->code(), u"10А"_s, {}}.toJson());
        QCOMPARE(h.status, 404);
    }

    // The personal codes are the lesson's: a restart after a crash keeps them, a new lesson
    // makes new ones.
    void personalCodesKeptOverARestart()
    {
        QFile roster(path(u"roster.txt"_s));
        QVERIFY(roster.open(QIODevice::WriteOnly | QIODevice::Truncate));
        roster.write(u"Петров Пётр; 10А\nИванова Анна; 10А\n"_s.toUtf8());
        roster.close();
        ClassServer::Options o = options();
        o.rosterFile = roster.fileName();
        o.rosterCodes = true;
        startServer(o);
        const QString first = m_server->personalCodeOf(u"Петров Пётр"_s, u"10А"_s);
        QCOMPARE(first.size(), Protocol::PersonalDigits);
        QVERIFY(QFileInfo(m_server->slipsFile()).size() > 0);
        startServer(o); // as after kill -9: the lesson goes on
        QCOMPARE(m_server->personalCodeOf(u"петров петр"_s, u"10 А"_s), first);
        int ended = 0;
        QVERIFY(m_server->endLesson(&ended).isEmpty());
        // Ten thousand codes: a new lesson's may be the same by chance, so all of them at once
        // differing is what is asked of two pupils.
        const QString second = m_server->personalCodeOf(u"Иванова Анна"_s, u"10А"_s);
        startServer(o);
        QVERIFY(m_server->personalCodeOf(u"Петров Пётр"_s, u"10А"_s) != first ||
                m_server->personalCodeOf(u"Иванова Анна"_s, u"10А"_s) != second);
    }

    // A list the server cannot take, or codes without a list: it does not start, and says why.
    void rosterRefusedAtTheStart_data()
    {
        QTest::addColumn<QByteArray>("list"); // empty: none given
        QTest::addColumn<QString>("says");
        QTest::newRow("a malformed line") << u"Петров Пётр; 10А\nИванова Анна\n"_s.toUtf8()
                                          << u"строка 2: ожидалось «Фамилия Имя; Класс»"_s;
        QTest::newRow("personal codes without a list")
            << QByteArray() << u"укажите его, --roster FILE"_s;
    }
    void rosterRefusedAtTheStart()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, says);
        ClassServer::Options o = options();
        o.rosterCodes = true;
        if (!list.isEmpty()) {
            QFile f(path(u"bad-roster.txt"_s));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(list);
            o.rosterFile = f.fileName();
        }
        m_client.reset();
        m_server.reset();
        ClassServer server(o);
        QString why;
        QVERIFY(!server.start(&why));
        QVERIFY2(why.contains(says), qPrintable(why));
    }

    // Wrong personal codes as a classmate would send them: from one PC they stop at five a
    // pupil and thirty in all, and they do not lock the pupil out on their own PC.
    void personalCodesGuessed_data()
    {
        QTest::addColumn<int>("pupils");   // whose codes pc13 tries, five wrong each
        QTest::addColumn<QString>("then"); // what is asked afterwards
        QTest::addColumn<QString>("code"); // the answer's error, or empty for a begin
        QTest::newRow("the pupil on their own PC, after five wrong from another")
            << 1 << u"own PC, right code"_s << QString();
        QTest::newRow("the pupil's right code from the guessing PC")
            << 1 << u"pc13, right code"_s << u"personal_many"_s;
        QTest::newRow("another pupil's code from the guessing PC, under thirty in all")
            << 5 << u"pc13, another's right code"_s << QString();
        QTest::newRow("another pupil's code from the guessing PC, after thirty in all")
            << 6 << u"pc13, another's right code"_s << u"personal_many"_s;
    }
    void personalCodesGuessed()
    {
        QFETCH(int, pupils);
        QFETCH(QString, then);
        QFETCH(QString, code);
        QFile roster(path(u"roster.txt"_s));
        QVERIFY(roster.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < 8; ++i)
            roster.write(u"Петров %1; 10А\n"_s.arg(QChar(u'А' + i)).toUtf8());
        roster.close();
        ClassServer::Options o = options();
        o.rosterFile = roster.fileName();
        o.rosterCodes = true;
        o.perPc = 0;
        startServer(o);
        const QHostAddress guesser(u"10.0.0.13"_s), own(u"10.0.0.7"_s);
        auto begin = [&](int pupil, const QHostAddress &from, bool right) {
            const QString name = u"Петров %1"_s.arg(QChar(u'А' + pupil));
            const QString real = m_server->personalCodeOf(name, u"10А"_s);
            Protocol::BeginRequest b{m_server->code(), name, u"10А"_s, u"pc"_s, u"p"_s};
            b.personal =
                right ? real : u"%1"_s.arg((real.toInt() + 1) % 10000, 4, 10, QLatin1Char('0'));
            return m_server->route("POST", Protocol::BeginRoute, {}, b.toJson(), from);
        };
        for (int p = 0; p < pupils; ++p)
            for (int i = 0; i < Protocol::MaxWrongPersonal; ++i)
                QCOMPARE(Protocol::Error::fromJson(begin(p, guesser, false).body)->code,
                         u"personal"_s);
        const ClassServer::Reply r = then == u"own PC, right code" ? begin(0, own, true)
                                     : then == u"pc13, right code" ? begin(0, guesser, true)
                                                                   : begin(7, guesser, true);
        if (code.isEmpty()) {
            QCOMPARE(r.status, 200);
        } else {
            QCOMPARE(r.status, 429);
            QCOMPARE(Protocol::Error::fromJson(r.body)->code, code);
        }
    }

    // One pupil's attempts from two PCs: the later run's row names the other computer.
    void anotherPcNamedOnThePage()
    {
        ClassServer::Options o = options();
        o.perPc = 0;
        startServer(o);
        QVERIFY(!begin(u"Петров Пётр"_s, u"10А"_s).token.isEmpty());
        m_now += 60 * 1000;
        const Http h = m_client->post(
            Protocol::BeginRoute,
            Protocol::BeginRequest{m_server->code(), u"петров петр"_s, u"10А"_s, u"pc13"_s, u"x"_s}
                .toJson());
        QCOMPARE(h.status, 200);
        const QString shown = QString::fromUtf8(teacherGet(u"/"_s).body);
        QVERIFY2(shown.count(u"с другого компьютера: pc13"_s) == 1,
                 qPrintable(shown.section(u"<table>"_s, 1)));
        QVERIFY(!shown.contains(u"с другого компьютера: pc-07"_s));
    }

    // A year group's connections take as many files: the server raises its soft limit on
    // open files to the hard one and caps its connections by it, and says so when the hard
    // limit leaves no room for a year group.
    void filesForAYearGroup_data()
    {
        QTest::addColumn<int>("hard");
        QTest::addColumn<QString>("said"); // on stderr; empty: nothing about it
        QTest::newRow("room for a year group") << 4096 << QString();
        QTest::newRow("hard limit too low")
            << 600
            << u"Процессу разрешено открыть только 600 файлов: одновременно подключатся не больше "
               u"280 учеников (ulimit -Hn)"_s;
    }
    void filesForAYearGroup()
    {
        QFETCH(int, hard);
        QFETCH(QString, said);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"process-data"_s));
        QProcess p;
        p.setProcessEnvironment(env);
        // The soft limit below a class's needs, as many desktops start programs.
        p.start(u"/bin/sh"_s,
                {u"-c"_s, u"ulimit -Sn 256 && ulimit -Hn %1 && exec \"$0\" \"$@\""_s.arg(hard),
                 QStringLiteral(ORMIVAR_EXE), u"--serve"_s, path(u"test/QWST.txt"_s),
                 u"--results"_s, path(u"results"_s), u"--port"_s, u"0"_s});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains("Код урока: "), 10000);
        QFile limits(u"/proc/%1/limits"_s.arg(p.processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString files = QString::fromLatin1(limits.readAll())
                                  .split(u'\n')
                                  .filter(u"Max open files"_s)
                                  .value(0)
                                  .simplified();
        QVERIFY2(files.startsWith(u"Max open files %1 %1 files"_s.arg(hard)), qPrintable(files));
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (said.isEmpty())
            QVERIFY2(!err.contains(u"Процессу разрешено"_s), qPrintable(err));
        else
            QVERIFY2(err.contains(said), qPrintable(err));
    }

    // kill -9 while a class's answers stream in, many on their way at once (their writes
    // grouped): after the restart every answer a pupil heard was taken is in the lesson, so
    // that each pupil's end with that many answers is taken and its record has them.
    void killedUnderAStreamOfAnswers_data()
    {
        QTest::addColumn<int>("heard"); // answers heard taken, in all, before the kill
        QTest::newRow("after the first answer heard") << 1;
        QTest::newRow("halfway through the class's answers") << 24;
        QTest::newRow("with the last answers on their way") << 44;
    }
    void killedUnderAStreamOfAnswers()
    {
        QFETCH(int, heard);
        constexpr int Pupils = 12;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"process-data"_s));
        auto serve = [&](QProcess &p, quint16 &port, QString &pin, QString &code) {
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {u"--serve"_s, path(u"test/QWST.txt"_s), u"--results"_s, path(u"results"_s),
                     u"--port"_s, u"0"_s, u"--serve-per-pc"_s, u"0"_s});
            QString out;
            QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput()))
                                         .contains(u"Страница учителя"_s),
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                (out += QString::fromUtf8(p.readAllStandardOutput())).endsWith(u'\n'), 10000);
            for (const QString &line : out.split(u'\n')) {
                if (line.startsWith(u"Адрес для учеников: https://"_s))
                    port = quint16(line.section(u':', -1).toUInt());
                if (line.startsWith(u"Отпечаток сертификата: "_s))
                    pin = line.section(u' ', 2);
                if (line.startsWith(u"Код урока: "_s))
                    code = line.section(u' ', 2);
            }
        };
        QProcess first;
        quint16 port = 0;
        QString pin, code;
        serve(first, port, pin, code);
        if (QTest::currentTestFailed())
            return;
        Client client(port, pin);
        std::vector<Protocol::BeginReply> runs;
        for (int i = 0; i < Pupils; ++i) {
            const auto b = Protocol::BeginReply::fromJson(
                client
                    .post(Protocol::BeginRoute,
                          Protocol::BeginRequest{code, u"Ученик %1"_s.arg(i), u"9А"_s,
                                                 u"pc-%1"_s.arg(i), u"s"_s}
                              .toJson())
                    .body);
            QVERIFY(b);
            runs.push_back(*b);
        }
        // Each pupil sends its next answer as soon as it hears the last one taken, all of
        // them at once; the kill comes the moment the class has heard `heard` of them.
        QNetworkAccessManager nam;
        std::vector<int> taken(Pupils, 0);
        int all = 0;
        bool killed = false;
        std::function<void(int)> next = [&](int i) {
            const int k = taken[size_t(i)] + 1;
            if (killed || k > runs[size_t(i)].questions)
                return;
            QNetworkRequest request(
                QUrl(u"https://127.0.0.1:%1%2"_s.arg(port).arg(Protocol::AnswerRoute)));
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("Authorization", Protocol::bearer(runs[size_t(i)].token));
            const auto a = typedAt(runs[size_t(i)].test, k) ? typed(k, u"x"_s) : ticks(k, "+---");
            QNetworkReply *reply = nam.post(request, a.toJson());
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, &pin] {
                if (Protocol::pinOf(reply->sslConfiguration().peerCertificate()) == pin)
                    reply->ignoreSslErrors();
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, i, k] {
                reply->deleteLater();
                if (killed ||
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    return;
                taken[size_t(i)] = k;
                if (++all >= heard) {
                    killed = true;
                    ::kill(pid_t(first.processId()), SIGKILL);
                    return;
                }
                next(i);
            });
        };
        for (int i = 0; i < Pupils; ++i)
            next(i);
        QTRY_VERIFY_WITH_TIMEOUT(killed, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 10000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QCOMPARE(all, heard);

        QProcess second;
        serve(second, port, pin, code);
        if (QTest::currentTestFailed())
            return;
        Client again(port, pin);
        for (int i = 0; i < Pupils; ++i) {
            const Http end =
                again.post(Protocol::EndRoute,
                           Protocol::EndRequest{Protocol::EndLeft, taken[size_t(i)]}.toJson(),
                           runs[size_t(i)].token);
            QVERIFY2(end.status == 200, qPrintable(u"pupil %1 heard %2 taken: %3"_s.arg(i)
                                                       .arg(taken[size_t(i)])
                                                       .arg(QString::fromUtf8(end.body))));
        }
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), Pupils);
        for (const Journal::Record &r : list) {
            const int i = r.name.section(u' ', 1).toInt();
            QVERIFY2(r.answers.size() >= taken[size_t(i)], qPrintable(r.name));
        }
    }

    // Ctrl+C, SIGTERM or the terminal closed at the end of a lesson: the open run is ended
    // with its answer and recorded; the next start is a new lesson, the old token unknown.
    void processStoppedBySignalEndsTheLesson_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("the terminal closed") << int(SIGHUP);
    }
    void processStoppedBySignalEndsTheLesson()
    {
        QFETCH(int, signal);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"process-data"_s));
        auto serve = [&](QProcess &p, QString &out) {
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {u"--serve"_s, path(u"test/QWST.txt"_s), u"--results"_s, path(u"results"_s),
                     u"--port"_s, u"0"_s});
            QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput()))
                                         .contains(u"Страница учителя"_s),
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT(
                (out += QString::fromUtf8(p.readAllStandardOutput())).endsWith(u'\n'), 10000);
        };
        auto field = [](const QString &out, const QString &label) {
            for (const QString &line : out.split(u'\n'))
                if (line.startsWith(label))
                    return line.mid(label.size());
            return QString();
        };
        QProcess first;
        QString out;
        serve(first, out);
        if (QTest::currentTestFailed())
            return;
        const quint16 port =
            quint16(field(out, u"Адрес для учеников: "_s).section(u':', -1).toUInt());
        const QString pin = field(out, u"Отпечаток сертификата: "_s);
        auto client = std::make_unique<Client>(port, pin);
        const auto b = Protocol::BeginReply::fromJson(
            client
                ->post(Protocol::BeginRoute,
                       Protocol::BeginRequest{field(out, u"Код урока: "_s), u"Сидоров"_s, u"9А"_s,
                                              u"pc-1"_s, u"s"_s}
                           .toJson())
                .body);
        QVERIFY(b);
        QCOMPARE(client->post(Protocol::AnswerRoute, ticks(1, "----").toJson(), b->token).status,
                 200);
        QCOMPARE(::kill(pid_t(first.processId()), signal), 0);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QString said = QString::fromUtf8(first.readAllStandardOutput());
        QVERIFY2(said.contains(u"Урок закончен. Незаконченных попыток записано: 1"_s),
                 qPrintable(said));
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().endedBy, Outcome::Ending::LessonEnded);
        QCOMPARE(list.first().answers.size(), 1);

        QProcess second;
        QString again;
        serve(second, again);
        QVERIFY2(!again.contains(u"Урок продолжен"_s), qPrintable(again));
        client = std::make_unique<Client>(
            quint16(field(again, u"Адрес для учеников: "_s).section(u':', -1).toUInt()), pin);
        QCOMPARE(client->post(Protocol::BeatRoute, Protocol::Beat{1}.toJson(), b->token).status,
                 401);
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(records().size(), 1);
    }

    void refusesAFileTheCheckRefuses()
    {
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Blocks::question("Q1", "+---") + "#\nQWST:\nQ2\n"); // no END., no EXIT
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, path(u"process-data"_s));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORMIVAR_EXE),
                {u"--serve"_s, path(u"test/QWST.txt"_s), u"--results"_s, path(u"results"_s),
                 u"--port"_s, u"0"_s});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(u"ошибка"_s) && err.contains(u"сервер не запущен"_s),
                 qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
    // The key, whatever the draw and the teacher's scoring: every box as keyed gives the
    // maximum, every box against the key nothing.
    void scoringWithTheRealKey_data()
    {
        QTest::addColumn<QString>("scoring");
        QTest::addColumn<qint64>("pick");
        QTest::addColumn<bool>("shuffle");
        QTest::newRow("per variant, the file's order") << "per_variant" << qint64(0) << false;
        QTest::newRow("per variant, shuffled") << "per_variant" << qint64(0) << true;
        QTest::newRow("per question, two drawn, shuffled") << "per_question" << qint64(2) << true;
        QTest::newRow("deduction, shuffled") << "deduction" << qint64(0) << true;
    }
    void scoringWithTheRealKey()
    {
        QFETCH(QString, scoring);
        QFETCH(qint64, pick);
        QFETCH(bool, shuffle);
        ClassServer::Options o = options();
        QVERIFY(Rules::readScoring(scoring, o.labRules).isEmpty());
        o.pick = pick;
        o.shuffle = shuffle;
        startServer(o);
        for (bool right : {true, false}) {
            const auto b = begin(right ? u"Right"_s : u"Wrong"_s);
            QCOMPARE(b.questions, pick > 0 ? int(pick) : 4);
            for (int k = 1; k <= b.questions; ++k) {
                QString marks = keyFor(b.test, k);
                if (!right)
                    for (QChar &c : marks)
                        c = c == u'+' ? u'-' : u'+';
                // Boxes no variant shows stay empty.
                const int shown = int(b.test.split(u"#\nQWST:\n"_s)
                                          .value(k)
                                          .section(u"GOTHIC:\n"_s, 1)
                                          .count(u'\n')) /
                                  2;
                for (int box = shown; box < 4; ++box)
                    marks[box] = u'-';
                const auto a = typedAt(b.test, k)
                                   ? typed(k, right ? QString::fromLatin1(TypedKey) : u"no"_s)
                                   : ticks(k, marks.toLatin1().constData());
                QCOMPARE(m_client->post(Protocol::AnswerRoute, a.toJson(), b.token).status, 200);
            }
            const auto end = Protocol::EndReply::fromJson(
                m_client
                    ->post(Protocol::EndRoute,
                           Protocol::EndRequest{Protocol::EndFinished, b.questions}.toJson(),
                           b.token)
                    .body);
            QVERIFY(end);
            QCOMPARE(end->maximum, qint64(b.questions) * 4);
            QCOMPARE(end->points, right ? end->maximum : 0);
            QCOMPARE(end->grade, right ? 5 : 2);
        }
        const QList<Journal::Record> list = records();
        QCOMPARE(list.size(), 2);
        for (const Journal::Record &r : list) {
            QCOMPARE(r.pick, pick);
            QCOMPARE(r.shuffled, shuffle);
            QCOMPARE(r.seed.has_value(), pick > 0 || shuffle);
            QCOMPARE(Rules::scoringName(r.rules.scoring), scoring);
            // The report recounts a record from its answers: the server's agree.
            QCOMPARE(Report::disagreement(r), QString());
        }
    }

    // The question on screen when the time ran out counts only under the teacher's rule, and
    // nothing comes after it.
    void questionOnScreenAtTimeout_data()
    {
        QTest::addColumn<bool>("scoreAtTimeout");
        QTest::newRow("not scored") << false;
        QTest::newRow("scored") << true;
    }
    void questionOnScreenAtTimeout()
    {
        QFETCH(bool, scoreAtTimeout);
        ClassServer::Options o = options();
        o.labRules.scoreAtTimeout = scoreAtTimeout;
        startServer(o);
        const auto b = begin();
        QVERIFY(b.test.startsWith(scoreAtTimeout
                                      ? u"Время на тест: 80 с\nВопрос при окончании времени: "
                                        u"засчитывать\n"_s
                                      : u"Время на тест: 80 с\nВопрос при окончании времени: не "
                                        u"засчитывать\n"_s));
        const auto a = typedAt(b.test, 1)
                           ? Protocol::AnswerRequest{1, {}, QString::fromLatin1(TypedKey), true}
                           : ticks(1, keyFor(b.test, 1).toLatin1().constData(), true);
        QCOMPARE(m_client->post(Protocol::AnswerRoute, a.toJson(), b.token).status, 200);
        QCOMPARE(
            errorCode(m_client->post(Protocol::AnswerRoute, ticks(2, "----").toJson(), b.token)),
            u"order"_s);
        m_now += 80'000; // the time runs out on the server's clock too
        const auto end = Protocol::EndReply::fromJson(
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndTime, 1}.toJson(),
                       b.token)
                .body);
        QVERIFY(end);
        QCOMPARE(end->points, scoreAtTimeout ? 4 : 0);
        const Journal::Record r = records().first();
        QCOMPARE(r.answers.size(), 1);
        QCOMPARE(r.answers.first().answered, scoreAtTimeout);
        QCOMPARE(r.endedBy, Outcome::Ending::Time);
        QCOMPARE(Report::disagreement(r), QString());
    }

    // The budget the pupil's countdown gets: the file's time over the lab's unless locked.
    void servedBudget_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("lab");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("as always: 20 s a question") << QByteArray() << "" << false << qint64(80);
        QTest::newRow("the lab's time a question")
            << QByteArray() << "30 s" << false << qint64(120);
        QTest::newRow("the file's time for the test")
            << QByteArray("Время на тест: 5 мин\n") << "30 s" << false << qint64(300);
        QTest::newRow("the lab's lock over the file's")
            << QByteArray("Время на тест: 5 мин\n") << "30 s" << true << qint64(120);
    }
    void servedBudget()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, lab);
        QFETCH(bool, locked);
        QFETCH(qint64, seconds);
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head + testFile());
        f.close();
        ClassServer::Options o = options();
        if (!lab.isEmpty())
            QVERIFY(Rules::readTime(lab, Rules::Time::Per::Question, o.labRules).isEmpty());
        o.labLocked[Rules::TimeRule] = locked;
        startServer(o);
        const auto b = begin();
        QCOMPARE(b.seconds, seconds);
        QVERIFY(b.test.startsWith(u"Время на тест: %1 с\n"_s.arg(seconds)));
        const auto left = Protocol::BeatReply::fromJson(
            m_client->post(Protocol::BeatRoute, Protocol::Beat{1}.toJson(), b.token).body);
        QCOMPARE(left->left, seconds);
    }

    void helloShowsTheNameScreen()
    {
        QCOMPARE(
            m_client->post(Protocol::HelloRoute, Protocol::Hello{u"pc-07"_s, u"ivanov"_s}.toJson())
                .status,
            200);
        QVERIFY(teacherGet(u"/"_s).body.contains(u"вводит имя"_s.toUtf8()));
        QCOMPARE(errorCode(m_client->post(Protocol::HelloRoute,
                                          "{\"host\":\"a\\u0007\",\"login\":\"\"}")),
                 u"bad_request"_s);
        begin(); // from pc-07 as ivanov: the name screen is gone
        QVERIFY(!teacherGet(u"/"_s).body.contains(u"вводит имя"_s.toUtf8()));
        // A flood of hellos from one PC under made-up names: one row, the latest.
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(m_server
                         ->route("POST", Protocol::HelloRoute, {},
                                 Protocol::Hello{u"fake-%1"_s.arg(i), {}}.toJson(),
                                 QHostAddress(u"10.0.0.9"_s))
                         .status,
                     200);
        QByteArray page = teacherGet(u"/"_s).body;
        QCOMPARE(page.count(u"вводит имя"_s.toUtf8()), 1);
        QVERIFY(page.contains("<td>fake-999</td>"));
        // At most so many PCs, the oldest dropped; each for ten minutes.
        for (int i = 0; i <= Protocol::MaxHellos; ++i)
            QCOMPARE(m_server
                         ->route("POST", Protocol::HelloRoute, {},
                                 Protocol::Hello{u"pc-%1"_s.arg(i), {}}.toJson(),
                                 QHostAddress(quint32(0x0a010000 + i)))
                         .status,
                     200);
        page = teacherGet(u"/"_s).body;
        QCOMPARE(page.count(u"вводит имя"_s.toUtf8()), Protocol::MaxHellos);
        QVERIFY(!page.contains("<td>pc-0</td>"));
        m_now += (Protocol::HelloSeconds + 1) * 1000;
        m_server->tick();
        QVERIFY(!teacherGet(u"/"_s).body.contains(u"вводит имя"_s.toUtf8()));
    }
    // The pupil's own window on the served file, as the pupil's program runs it: the
    // countdown is the server's budget, and the window holds no key to score by.
    void servedTestOnThePupilsWindow()
    {
        const auto b = begin();
        Harness h;
        h.write(b.test.toUtf8());
        const Http picture =
            m_client->send("GET", Protocol::PictureRoute + b.pictures[0].name, {}, b.token);
        QFile p(h.dir.filePath(b.pictures[0].name));
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(picture.body);
        p.close();
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(u'\n')));
        QCOMPARE(h.text(u"Label20"_s), QString::number(b.seconds));
        for (int k = 1; k <= b.questions; ++k) {
            QCOMPARE(h.text(u"Label10"_s), QString::number(k));
            QCOMPARE(h.marks(), u"----"_s);
            QCOMPARE(h.form->Edit3->isVisible(), typedAt(b.test, k));
            QCOMPARE(h.form->Label50->isVisible(),
                     b.test.split(u"#\nQWST:\n"_s).value(k).startsWith(u"Q4"_s));
            h.next();
        }
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(u'\n')));
        QVERIFY(h.form->Button2->isVisible()); // the results screen
    }
    // A deduction's points need not be whole: the reply and the record keep the fraction.
    void deductionKeepsTheTwelfths()
    {
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Оценивание: с вычетом\n" + Blocks::question("three right", "+++-") + "EXIT\n");
        f.close();
        startServer(options());
        const auto b = begin();
        // One of three right variants ticked: 4/3 of a point.
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        const auto end = Protocol::EndReply::fromJson(
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 1}.toJson(),
                       b.token)
                .body);
        QVERIFY(end);
        QCOMPARE(end->points, 1);
        QCOMPARE(end->sixtieths, 20);
        const Journal::Record r = records().first();
        QCOMPARE(r.points, 1);
        QCOMPARE(r.fraction, 20);
        QCOMPARE(r.answers.first().fraction, 20);
        QCOMPARE(Report::disagreement(r), QString());
    }
    // Five and six variants served whole and scored as the window scores them; a fifth of a
    // point goes on the wire in sixtieths beside the twelfths; the record has as many boxes.
    void fiveAndSixVariants_data()
    {
        QTest::addColumn<QByteArray>("marks");
        QTest::addColumn<QByteArray>("ticked");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("sixtieths");
        QTest::addColumn<bool>("finer"); // "sixtieths" on the wire
        QTest::newRow("five: four boxes of five right")
            << QByteArray("+-+--") << QByteArray("+-+-+") << 3 << 12 << true;
        QTest::newRow("six: five boxes of six right")
            << QByteArray("+-+--+") << QByteArray("+-+---") << 3 << 20 << false;
    }
    void fiveAndSixVariants()
    {
        QFETCH(QByteArray, marks);
        QFETCH(QByteArray, ticked);
        QFETCH(int, points);
        QFETCH(int, sixtieths);
        QFETCH(bool, finer);
        QFile f(path(u"test/QWST.txt"_s));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Blocks::question("many", marks.constData()) + "EXIT\n");
        f.close();
        startServer(options());
        const auto b = begin();
        const QString last = u"a%1"_s.arg(marks.size());
        QVERIFY2(b.test.contains(last + u'\n'), qPrintable(b.test));
        QVERIFY(!b.test.contains(u"a%1"_s.arg(marks.size() + 1)));
        QVERIFY(!b.test.contains(u"\n+\n"_s)); // no key
        QCOMPARE(
            m_client->post(Protocol::AnswerRoute, ticks(1, ticked.constData()).toJson(), b.token)
                .status,
            200);
        const QByteArray body =
            m_client
                ->post(Protocol::EndRoute, Protocol::EndRequest{Protocol::EndFinished, 1}.toJson(),
                       b.token)
                .body;
        const auto end = Protocol::EndReply::fromJson(body);
        QVERIFY(end);
        QCOMPARE(end->points, points);
        QCOMPARE(end->sixtieths, sixtieths);
        QCOMPARE(body.contains("\"sixtieths\""), finer);
        const Journal::Record r = records().first();
        QCOMPARE(r.answers.first().variants, int(marks.size()));
        const QJsonObject written = QJsonDocument::fromJson(r.toJson())
                                        .object()
                                        .value(u"answers"_s)
                                        .toArray()
                                        .first()
                                        .toObject();
        QCOMPARE(written.value(u"ticked"_s).toString(), QString::fromLatin1(ticked));
        QCOMPARE(Report::disagreement(r), QString());
    }
    void livePageListsByClassAndName()
    {
        for (const auto &[name, klass] :
             {std::pair{u"Яковлев"_s, u"7А"_s}, std::pair{u"Аверин"_s, u"8Б"_s},
              std::pair{u"Борисов"_s, u"7 а"_s}})
            QVERIFY(!begin(name, klass).token.isEmpty());
        const QString page = QString::fromUtf8(teacherGet(u"/"_s).body);
        const qsizetype b = page.indexOf(u"Борисов"_s), y = page.indexOf(u"Яковлев"_s),
                        a = page.indexOf(u"Аверин"_s);
        QVERIFY(b > 0 && y > 0 && a > 0);
        QVERIFY2(b < y && y < a, qPrintable(page));
    }
    // A second server on the same results folder would write its runs over the first's.
    void oneServerAFolder()
    {
        ClassServer second(options());
        second.setClock([this] { return m_now; });
        QString why;
        QVERIFY(!second.start(&why));
        QVERIFY2(why.contains(u"уже запущен"_s), qPrintable(why));
        // The first serves on.
        QVERIFY(!begin().token.isEmpty());
        ClassServer::Options elsewhere = options();
        QDir().mkpath(path(u"results2"_s));
        elsewhere.resultsDir = path(u"results2"_s);
        ClassServer other(elsewhere);
        QVERIFY2(other.start(&why), qPrintable(why));
    }
    // An answer the server could not write is not taken: the pupil's program sends it again.
    void answerNotWrittenIsNotTaken()
    {
        const auto b = begin();
        const QString runs = m_server->lessonDir() + u"/runs"_s;
        Journal::setFaultHook([runs](Journal::Step step, const QString &dir) {
            return step == Journal::Step::Sync && QDir(dir) == QDir(runs) ? EIO : 0;
        });
        const Http failed =
            m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token);
        Journal::setFaultHook({});
        QCOMPARE(failed.status, 500);
        QCOMPARE(errorCode(failed), u"internal"_s);
        // Not kept in memory either: another body for it is no "answered", and it goes now.
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "-+--").toJson(), b.token).status,
                 200);
        // A restart reads what was written.
        m_client.reset();
        m_server.reset();
        startServer(options());
        QCOMPARE(
            errorCode(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token)),
            u"answered"_s);
    }
    // An answer safe in the lesson's log is taken though its run's file cannot be written yet:
    // the teacher's page says so, and a server killed meanwhile has it after its restart.
    void answerSafeInTheLogIsTaken()
    {
        const auto b = begin();
        const QString runs = m_server->lessonDir() + u"/runs"_s;
        Journal::setFaultHook([runs](Journal::Step step, const QString &dir) {
            return step == Journal::Step::Rename && QDir(dir) == QDir(runs) ? EACCES : 0;
        });
        QCOMPARE(m_client->post(Protocol::AnswerRoute, ticks(1, "+---").toJson(), b.token).status,
                 200);
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromUtf8(teacherGet(u"/"_s).body).contains(u"не записываются на место"_s),
            5000);
        // Stopped while the folder still refuses: the answer stays in the log.
        m_client.reset();
        m_server.reset();
        Journal::setFaultHook({});
        startServer(options());
        // Another body for it is no answer: the one taken is there.
        QCOMPARE(
            errorCode(m_client->post(Protocol::AnswerRoute, ticks(1, "-+--").toJson(), b.token)),
            u"answered"_s);
        QVERIFY(!QString::fromUtf8(teacherGet(u"/"_s).body).contains(u"не записываются"_s));
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
