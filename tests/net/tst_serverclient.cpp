// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's client against a class server of the test's own on loopback: each failure
// with its own words, the pin over whatever a CA says, answers kept on disk until the
// server has them, and a lost reply or a server gone costing nothing.
#include "net/Outbox.h"
#include "net/ServerClient.h"
#include "results/Journal.h"
#include "support/Blocks.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

// Small enough for the tests, long enough for loopback.
constexpr int TransferMs = 1000;
constexpr int RetryMs = 20;
constexpr int WaitMs = 10000;

struct Keys {
    QTemporaryDir dir;
    std::optional<Certificate> server, other;
    std::optional<std::pair<Certificate, QSslCertificate>> withCa;
};

Keys &keys()
{
    static Keys k = [] {
        Keys made;
        made.server = selfSigned(made.dir.path(), QStringLiteral("server"));
        made.other = selfSigned(made.dir.path(), QStringLiteral("other"));
        made.withCa = signedByCa(made.dir.path());
        return made;
    }();
    return k;
}

// The served test of two questions (a picture in the first) and its key.
QByteArray servedTest()
{
    return "Время на тест: 60 с\n" +
           Blocks::raw("Q1\nРисунок: p1.gif\n", Blocks::variants("----")) + Blocks::question("Q2") +
           "EXIT\n";
}

QByteArray png()
{
    return fixture(QStringLiteral("picture-tiny.gif"));
}

void serveTest(FakeServer &server)
{
    server.test = servedTest();
    server.keys = {{true, false, true, false}, {false, true, false, false}};
    server.pictures.insert(QStringLiteral("p1.gif"), png());
}

RunEvents::Answered answer(int ordinal, const char *ticks, bool last = false)
{
    RunEvents::Answered a;
    a.question.ordinal = ordinal;
    a.question.variants = 4;
    for (int k = 0; k < 4; ++k)
        a.ticked[size_t(k)] = ticks[k] == '+';
    a.last = last;
    return a;
}

RunEvents::Ended finished()
{
    RunEvents::Ended e;
    e.ending = Outcome::Ending::Finished;
    return e;
}

struct Client {
    QTemporaryDir outbox;
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<QSignalSpy> begun, refused, waiting, graded, endedWaiting;
    Client(const QString &url, const QString &pin, const QString &outboxDir = QString())
    {
        client = std::make_unique<ServerClient>(url, pin,
                                                outboxDir.isEmpty() ? outbox.path() : outboxDir);
        client->setTimeouts(TransferMs, RetryMs);
        begun = std::make_unique<QSignalSpy>(client.get(), &ServerClient::begun);
        refused = std::make_unique<QSignalSpy>(client.get(), &ServerClient::refused);
        waiting = std::make_unique<QSignalSpy>(client.get(), &ServerClient::waiting);
        graded = std::make_unique<QSignalSpy>(client.get(), &ServerClient::graded);
        endedWaiting = std::make_unique<QSignalSpy>(client.get(), &ServerClient::endedWaiting);
    }
    // begin, and what came of it: empty for a served test, else the message.
    QString begin(const QString &code = QStringLiteral("123456"))
    {
        begun->clear();
        refused->clear();
        client->begin(QStringLiteral("Петров Пётр"), QStringLiteral("10А"), code);
        QElapsedTimer t;
        t.start();
        while (begun->isEmpty() && refused->isEmpty() && t.elapsed() < WaitMs)
            QTest::qWait(5);
        if (!refused->isEmpty())
            return refused->last().first().toString();
        return begun->isEmpty() ? QStringLiteral("(nothing)") : QString();
    }
    QStringList files() const { return Outbox::waiting(client->outboxDir()); }
};

} // namespace

class TestServerClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!keys().server || !keys().other || !keys().withCa)
            QSKIP("openssl could not make the tests' certificates");
    }
    // Every case but those that never reach a handshake needs the loopback server's TLS.
    void init()
    {
        const QString why = FakeServer::unavailable(*keys().server);
        const QByteArray row = QTest::currentDataTag() ? QTest::currentDataTag() : "";
        if (!why.isEmpty() && !row.startsWith("wrong URL") && row != "unreachable port")
            QSKIP(qPrintable(why));
    }

    // «Далее» against servers that do not give a test: each failure says its own words.
    void begin_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // empty: a served test
        const QString unreachable = QStringLiteral("не отвечает. Проверьте сеть");
        QTest::newRow("served") << QStringLiteral("plain") << QString();
        QTest::newRow("pin typed in upper case with colons")
            << QStringLiteral("pin with colons") << QString();
        QTest::newRow("wrong URL: http")
            << QStringLiteral("http url")
            << QStringLiteral("Адрес сервера в настройках записан неверно: адрес должен "
                              "начинаться с https://. Позовите учителя.");
        QTest::newRow("wrong URL: a path")
            << QStringLiteral("url with path")
            << QStringLiteral("Адрес сервера в настройках записан неверно: в адресе не должно "
                              "быть пути. Позовите учителя.");
        QTest::newRow("unreachable port") << QStringLiteral("closed port") << unreachable;
        QTest::newRow("no reply in time") << QStringLiteral("silent") << unreachable;
        QTest::newRow("wrong pin: another certificate")
            << QStringLiteral("other certificate") << ServerClient::wrongPinText();
        QTest::newRow("wrong pin: a CA-valid certificate")
            << QStringLiteral("ca, other pin") << ServerClient::wrongPinText();
        QTest::newRow("CA-valid certificate of the pin")
            << QStringLiteral("ca, its pin") << QString();
        QTest::newRow("wrong code") << QStringLiteral("wrong code")
                                    << QStringLiteral("Неверный код урока. Попробуйте ещё раз.");
        QTest::newRow("attempts used") << QStringLiteral("attempts")
                                       << QStringLiteral("Попытки пройти этот тест закончились.");
        QTest::newRow("reply too large") << QStringLiteral("huge") << ServerClient::otherText();
        QTest::newRow("reply not a begin")
            << QStringLiteral("garbage") << ServerClient::otherText();
        QTest::newRow("picture altered")
            << QStringLiteral("altered picture") << ServerClient::otherText();
        QTest::newRow("picture longer than said")
            << QStringLiteral("long picture") << ServerClient::otherText();
    }
    void begin()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        const bool ca = setup.startsWith(QLatin1String("ca"));
        const Certificate &cert =
            ca ? keys().withCa->first
               : (setup == QLatin1String("other certificate") ? *keys().other : *keys().server);
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        const QSslConfiguration before = trusting;
        if (ca) {
            trusting.addCaCertificate(keys().withCa->second);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        const auto restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        FakeServer server(cert);
        serveTest(server);
        QVERIFY(server.listen());
        QString url = server.url();
        QString pin = setup == QLatin1String("ca, its pin") ? cert.pin() : keys().server->pin();
        if (setup == QLatin1String("pin with colons")) {
            QString hex = pin.mid(7).toUpper();
            for (int i = hex.size() - 2; i > 0; i -= 2)
                hex.insert(i, QLatin1Char(':'));
            pin = QStringLiteral("sha256:") + hex;
        }
        if (setup == QLatin1String("http url"))
            url.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        if (setup == QLatin1String("url with path"))
            url += QStringLiteral("/api");
        if (setup == QLatin1String("closed port")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        }
        if (setup == QLatin1String("silent"))
            server.mode = FakeServer::Mode::Silent;
        if (setup == QLatin1String("attempts"))
            server.attemptsUsed = true;
        if (setup == QLatin1String("huge"))
            server.beginPadding = ServerClient::MaxBeginReply;
        if (setup == QLatin1String("garbage"))
            server.garbageBegin = true;
        if (setup == QLatin1String("altered picture"))
            server.alterPictures = true;
        if (setup == QLatin1String("long picture"))
            server.picturePadding = ServerClient::MaxPictureBytes;
        Client c(url, pin);
        const QString got =
            c.begin(setup == QLatin1String("wrong code") ? QStringLiteral("000000")
                                                         : QStringLiteral("123456"));
        if (expected.startsWith(QStringLiteral("не отвечает")))
            QVERIFY2(got.contains(expected) && got.contains(url), qPrintable(got));
        else
            QCOMPARE(got, expected);
        if (!expected.isEmpty()) {
            // Nothing of a run is kept, and the pupil may try again.
            QCOMPARE(c.files(), QStringList());
            QCOMPARE(c.client->testFolder(), QString());
            return;
        }
        // The served test and its picture in a folder of the pupil's only.
        const QString file = c.begun->first().first().toString();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), servedTest());
        QFile p(QFileInfo(file).dir().filePath(QStringLiteral("p1.gif")));
        QVERIFY(p.open(QIODevice::ReadOnly));
        QCOMPARE(p.readAll(), png());
#ifdef Q_OS_WIN
        // Windows' mode bits say nothing (Qt reads no ACLs by default): the folder is in the
        // user's own temporary folder, which only that user may open.
        QVERIFY2(QFileInfo(file).absolutePath().startsWith(QDir::tempPath() + QLatin1Char('/'),
                                                           Qt::CaseInsensitive),
                 qPrintable(file));
#else
        QCOMPARE(QFileInfo(QFileInfo(file).path()).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
#endif
        QCOMPARE(c.files().size(), 1);
        // What the begin said of this PC, within the protocol's bounds.
        const auto request = Protocol::BeginRequest::fromJson(server.bodies.first());
        QVERIFY(request);
        QCOMPARE(request->name, QStringLiteral("Петров Пётр"));
    }

    // A run the pupil left: the server keeps its figures for the teacher, and the screen
    // says so instead of a grade; nothing stays in the outbox.
    void resultWithTheTeacher()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        server.withhold = true;
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QCOMPARE(c.begin(), QString());
        c.client->answered(answer(1, "+-+-"));
        RunEvents::Ended left;
        left.ending = Outcome::Ending::Exit;
        c.client->ended(left);
        waitFor([&] { return !c.endedWaiting->isEmpty(); });
        QCOMPARE(c.graded->size(), 0);
        QCOMPARE(c.endedWaiting->size(), 1);
        QCOMPARE(c.endedWaiting->first().first().toString(),
                 QStringLiteral("Ответы приняты. Результат — у учителя."));
        QCOMPARE(server.end->ending, QString(Protocol::EndLeft));
        QCOMPARE(c.files(), QStringList());
    }

    // A refusal, then the right code: the pupil tries again and the test comes.
    void tryAgain()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QCOMPARE(c.begin(QStringLiteral("000000")),
                 QStringLiteral("Неверный код урока. Попробуйте ещё раз."));
        QCOMPARE(c.begin(), QString());
    }

    // A run's answers in order, each on disk before it goes, and the server's result.
    void wholeRun()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QCOMPARE(c.begin(), QString());
        c.client->hello();
        c.client->answered(answer(1, "+-+-"));
        // Written before the reply came.
        const auto kept = Outbox::load(c.files().first());
        QVERIFY(kept);
        QCOMPARE(int(kept->answers.size()), 1);
        QCOMPARE(kept->token, server.token);
        c.client->answered(answer(2, "-+-+", true));
        c.client->ended(finished());
        waitFor([&] { return !c.graded->isEmpty(); });
        QCOMPARE(c.graded->size(), 1);
        const auto result = c.graded->first().first().value<RunEvents::Ended>();
        const Protocol::EndReply expected = server.result();
        QCOMPARE(result.points, expected.points);
        QCOMPARE(result.maximum, expected.maximum);
        QCOMPARE(result.grade, expected.grade);
        QCOMPARE(server.answers.size(), size_t(2));
        QCOMPARE(Protocol::ticksText(server.answers[1].ticked), QStringLiteral("-+-+"));
        QCOMPARE(server.end->ending, QString(Protocol::EndFinished));
        QCOMPARE(server.end->answers, 2);
        QCOMPARE(server.hellos, 1);
        QCOMPARE(c.endedWaiting->size(), 0);
        // Through: nothing of the run stays in the outbox.
        QCOMPARE(c.files(), QStringList());
        QCOMPARE(QDir(c.client->outboxDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A reply lost after the server took the request: the retry is answered as before, and
    // the result is the same.
    void replyLost_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("an answer's reply") << QString(Protocol::AnswerRoute);
        QTest::newRow("the end's reply") << QString(Protocol::EndRoute);
    }
    void replyLost()
    {
        QFETCH(QString, route);
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QCOMPARE(c.begin(), QString());
        server.dropReplies.insert(route, 1);
        c.client->answered(answer(1, "+-+-"));
        c.client->answered(answer(2, "----", true));
        c.client->ended(finished());
        waitFor([&] { return !c.graded->isEmpty(); });
        QCOMPARE(c.graded->size(), 1);
        QCOMPARE(server.dropReplies.value(route), 0);
        QVERIFY(server.routes.count(route) >= 2);
        QCOMPARE(server.answers.size(), size_t(2));
        QCOMPARE(c.graded->first().first().value<RunEvents::Ended>().points,
                 server.result().points);
        QCOMPARE(c.files(), QStringList());
    }

    // The server gone mid-run and at the end: the answers wait on disk, the pupil is told,
    // and the next start delivers them to the server back again.
    void serverGone()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        QTemporaryDir outbox;
        {
            Client c(server.url(), keys().server->pin(), outbox.path());
            QCOMPARE(c.begin(), QString());
            c.client->answered(answer(1, "+-+-"));
            waitFor([&] { return server.answers.size() == 1; });
            server.stop();
            c.client->answered(answer(2, "-+--", true));
            waitFor([&] { return !c.waiting->isEmpty() && c.waiting->last().first().toBool(); });
            QVERIFY(c.waiting->last().first().toBool());
            c.client->ended(finished());
            waitFor([&] { return !c.endedWaiting->isEmpty(); });
            QCOMPARE(c.endedWaiting->size(), 1);
            QCOMPARE(c.endedWaiting->first().first().toString(), QString());
            QCOMPARE(c.graded->size(), 0);
            const auto kept = Outbox::load(c.files().value(0));
            QVERIFY(kept);
            QCOMPARE(kept->acknowledged, 1);
            QCOMPARE(int(kept->answers.size()), 2);
            QVERIFY(kept->end);
            // Retries go on, bounded in number here by the test's own wait.
            c.client->retryNow();
            QVERIFY(c.client->busy());
        }
        // The program closed; the server is back; the next start sends what waited.
        QVERIFY(server.restart());
        Client next(server.url(), keys().server->pin(), outbox.path());
        next.client->deliverWaiting();
        waitFor([&] { return next.files().isEmpty(); });
        QCOMPARE(next.files(), QStringList());
        QCOMPARE(server.answers.size(), size_t(2));
        QCOMPARE(Protocol::ticksText(server.answers[1].ticked), QStringLiteral("-+--"));
        QVERIFY(server.end);
        QCOMPARE(server.end->answers, 2);
        // Not the form's run: nothing said to a screen.
        QCOMPARE(next.graded->size(), 0);
    }

    // The server lost answers it had acknowledged (its "missing"): they go again.
    void missingAnswers()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QCOMPARE(c.begin(), QString());
        c.client->answered(answer(1, "+-+-"));
        c.client->answered(answer(2, "-+--", true));
        waitFor([&] { return server.answers.size() == 2; });
        server.answers.resize(1);
        c.client->ended(finished());
        waitFor([&] { return !c.graded->isEmpty(); });
        QCOMPARE(c.graded->size(), 1);
        QCOMPARE(server.answers.size(), size_t(2));
        QCOMPARE(server.routes.count(QString(Protocol::EndRoute)), 2);
    }

    // Only files of this server's runs, as the client wrote them, are sent from the outbox.
    void outboxTakesOnlyItsOwn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("sent");
        QTest::newRow("as written") << QString() << true;
        QTest::newRow("another server") << QStringLiteral("server") << false;
        QTest::newRow("renamed") << QStringLiteral("name") << false;
        QTest::newRow("not JSON") << QStringLiteral("garbage") << false;
        QTest::newRow("answers out of order") << QStringLiteral("order") << false;
    }
    void outboxTakesOnlyItsOwn()
    {
        QFETCH(QString, change);
        QFETCH(bool, sent);
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        QTemporaryDir outbox;
        Outbox::Run run;
        run.server = change == QLatin1String("server") ? QStringLiteral("https://127.0.0.2:1")
                                                       : server.url();
        run.token = server.token;
        run.run = QStringLiteral("run1");
        Protocol::AnswerRequest a;
        a.ordinal = 1;
        run.answers.push_back(a);
        if (change == QLatin1String("order"))
            run.answers.front().ordinal = 2;
        run.end = Protocol::EndRequest{QString(Protocol::EndFinished), 1};
        QByteArray bytes = run.toJson();
        if (change == QLatin1String("garbage"))
            bytes = "{\"format\": 1, \"server\": ";
        const QString name = change == QLatin1String("name")
                                 ? QStringLiteral("run-0000000000000000000000000000000f.json")
                                 : run.fileName();
        QCOMPARE(Journal::replaceFile(outbox.path(), name, bytes), QString());
        Client c(server.url(), keys().server->pin(), outbox.path());
        c.client->deliverWaiting();
        if (sent)
            waitFor([&] { return c.files().isEmpty(); });
        else
            QTest::qWait(50);
        QCOMPARE(server.end.has_value(), sent);
        QCOMPARE(c.files().isEmpty(), sent);
    }

    // Beats while a run is open and at each question shown, one at a time, none after its
    // end.
    void beats()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        QSignalSpy beaten(c.client.get(), &ServerClient::beaten);
        QCOMPARE(c.begin(), QString());
        RunEvents::Question q;
        q.ordinal = 1;
        c.client->shown(q);
        c.client->beat(); // the first is still out: not a second one
        waitFor([&] { return !beaten.isEmpty(); });
        QCOMPARE(beaten.size(), 1);
        QCOMPARE(beaten.first().first().toLongLong(), qint64(300));
        QCOMPARE(server.beats, 1);
        c.client->beat(); // the 5 s timer's
        waitFor([&] { return beaten.size() == 2; });
        QCOMPARE(server.beats, 2);
        const auto beat = Protocol::Beat::fromJson(server.bodies.last());
        QVERIFY(beat);
        QCOMPARE(beat->ordinal, 1);
        QVERIFY(!beat->away); // no full screen, nothing counted
        c.client->ended(finished());
        waitFor([&] { return !c.graded->isEmpty(); });
        c.client->beat();
        QTest::qWait(50);
        QCOMPARE(server.beats, 2);
    }

    // On a lab's full screen the beats carry the times the pupil switched away, from 0.
    void beatsCarryTheSwitches()
    {
        FakeServer server(*keys().server);
        serveTest(server);
        QVERIFY(server.listen());
        Client c(server.url(), keys().server->pin());
        c.client->setCountsSwitches(true);
        QSignalSpy beaten(c.client.get(), &ServerClient::beaten);
        QCOMPARE(c.begin(), QString());
        RunEvents::Question q;
        q.ordinal = 1;
        c.client->shown(q);
        waitFor([&] { return beaten.size() == 1; });
        auto beat = Protocol::Beat::fromJson(server.bodies.last());
        QVERIFY(beat);
        QCOMPARE(beat->away, 0);
        c.client->switchedAway(2);
        c.client->beat();
        waitFor([&] { return beaten.size() == 2; });
        beat = Protocol::Beat::fromJson(server.bodies.last());
        QVERIFY(beat);
        QCOMPARE(beat->away, 2);
    }
};

QTEST_MAIN(TestServerClient)
#include "tst_serverclient.moc"
