// SPDX-License-Identifier: GPL-3.0-or-later
// A pupil's whole run through the window against a class server of the test's own on
// loopback, wired as the start-up wires it: the lesson code, the served test, the server's
// grade on the results screen, the server gone at the end, and the key nowhere on this PC.
#include "app/Listeners.h"
#include "net/Outbox.h"
#include "net/ServerClient.h"
#include "support/Blocks.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"
#include "support/Harness.h"
#include "support/KeyNeedles.h"
#include "support/Wait.h"

#include <QDirIterator>

namespace {

Certificate &certificate()
{
    static QTemporaryDir dir;
    static std::optional<Certificate> made = selfSigned(dir.path(), QStringLiteral("server"));
    return *made;
}

bool haveCertificate()
{
    static QTemporaryDir dir;
    static const bool made = selfSigned(dir.path(), QStringLiteral("probe")).has_value();
    return made;
}

// The teacher's test as the server keeps it, and the same served: every mark "-", the typed
// answer's line a placeholder.
constexpr const char *Key[] = {"+-+-", "", "-++-"};
const char TypedKey[] = "1011";

QByteArray served()
{
    return "Время на тест: 60 с\n" +
           Blocks::raw("Сколько будет 2 + 2?\nРисунок: p1.gif\n", Blocks::variants("----")) +
           "#\nQWST:\nДвоичная запись числа 11?\nEND.\nОтвет: ?\nEND.\n" +
           Blocks::question("Что из этого протоколы?") + "EXIT\n";
}

struct ServedRun : Harness {
    QTemporaryDir outbox;
    FakeServer server{certificate()};
    std::unique_ptr<ServerClient> client;

    ServedRun()
    {
        server.test = served();
        server.keys = {{true, false, true, false}, {}, {false, true, true, false}};
        server.typedKeys = {QString(), QString::fromLatin1(TypedKey), QString()};
        server.pictures.insert(QStringLiteral("p1.gif"),
                               fixture(QStringLiteral("picture-tiny.gif")));
        if (!server.listen())
            qFatal("the test's server cannot listen on loopback");
        connectClient();
    }
    // The program as it starts: a client beside the form, the outbox sent first.
    void connectClient()
    {
        client = std::make_unique<ServerClient>(server.url(), certificate().pin(), outbox.path());
        client->setTimeouts(1000, 20);
        Listeners::server(*form, *client);
        client->deliverWaiting();
    }
    void typeIn(QLineEdit *edit, const QString &text) const
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
    }
    // Start, the name, the class and the code, «Далее»; back when the server answered.
    void identify(const QString &code)
    {
        if (form->Button4->isVisible())
            start();
        typeIn(form->Edit1, QStringLiteral("Петров Пётр"));
        typeIn(form->Edit2, QStringLiteral("10А"));
        typeIn(form->Edit4, code);
        QTest::keyClick(form->Edit4, Qt::Key_Return);
        waitFor([&] { return form->Button5->isEnabled() || form->Panel1->isVisible(); });
    }
    // Every file the client keeps: its outbox, the served test's folder.
    QByteArray keptBytes() const
    {
        QByteArray all;
        for (const QString &dir : {outbox.path(), client->testFolder()}) {
            if (dir.isEmpty())
                continue;
            all += KeyNeedles::filesUnder(dir);
        }
        return all;
    }
    // The pupil's ticks on question 1 and 3, and a wrong typed answer on 2.
    void answerAll()
    {
        toggle(2);
        next();
        typeIn(form->Edit3, QStringLiteral("1001"));
        next();
        toggle(1);
        next();
    }
};

} // namespace

class TestServedRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!haveCertificate())
            QSKIP("openssl could not make the test's certificate");
        if (const QString why = FakeServer::unavailable(certificate()); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    // The whole run: the server's grade on the results screen, never the engine's own.
    void wholeRun()
    {
        ServedRun h;
        h.start();
        QVERIFY(h.form->Edit4->isVisible());
        waitFor([&] { return h.server.hellos == 1; });
        QCOMPARE(h.server.hellos, 1);
        h.identify(QStringLiteral("123456"));
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.form->TimeLeft, qint64(60));
        QVERIFY(h.form->Label50->isVisible()); // the served picture
        QCOMPARE(h.form->QuestionFileName, h.client->testFolder() + QStringLiteral("/test.txt"));
        h.answerAll();
        QVERIFY(h.form->Label12->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("…"));
        waitFor([&] { return h.text(QStringLiteral("Label19")) != QStringLiteral("…"); });
        const Protocol::EndReply expected = h.server.result();
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(expected.points));
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(expected.maximum));
        QCOMPARE(h.text(QStringLiteral("Label19")), QString::number(expected.grade));
        // The engine's own score of the served file (every box left as its "-" mark, 8 of 12)
        // is not the server's, whose key counts.
        QVERIFY(h.form->Score != expected.points);
        QVERIFY(!h.form->Label41->isVisible());
        QCOMPARE(h.server.answers.size(), size_t(3));
        QCOMPARE(Protocol::ticksText(h.server.answers[0].ticked), QStringLiteral("-+--"));
        QCOMPARE(h.server.answers[1].typed, std::optional<QString>(QStringLiteral("1001")));
        QCOMPARE(h.server.end->ending, QString(Protocol::EndFinished));
        QVERIFY(h.server.beats >= 1);
        QCOMPARE(h.boxes, QStringList());
    }

    // Nothing the client writes or keeps holds the key: no "+" mark, no typed answer's key,
    // no question's ticks as the key has them.
    void noKeyOnThisComputer()
    {
        ServedRun h;
        h.identify(QStringLiteral("123456"));
        QVERIFY(h.form->Panel1->isVisible());
        h.server.stop(); // so that the answers stay in the outbox
        h.answerAll();
        waitFor([&] { return h.form->Label41->isVisible(); });
        const QByteArray kept = h.keptBytes();
        QVERIFY(kept.contains("QWST:"));      // the served test is there
        QVERIFY(kept.contains("\"ticked\"")); // and the answers
        for (const QByteArray &line : kept.split('\n'))
            QVERIFY2(line.trimmed() != "+", "a right variant's mark on disk");
        QVERIFY(!kept.contains(TypedKey));
        for (const char *key : Key)
            if (*key)
                QVERIFY2(!kept.contains(QByteArray("\"ticked\": \"") + key + '"'), key);
    }

    // The server gone at the end: the waiting lines, the answers on disk, and all of it
    // delivered and scored at the program's next start.
    void serverGoneAtTheEnd()
    {
        ServedRun h;
        h.identify(QStringLiteral("123456"));
        h.toggle(2);
        h.next();
        waitFor([&] { return h.server.answers.size() == 1; });
        h.server.stop();
        h.typeIn(h.form->Edit3, QString::fromLatin1(TypedKey));
        h.next();
        waitFor([&] { return h.form->Label55->isVisible(); });
        QVERIFY(h.form->Label55->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label55")),
                 QStringLiteral("Нет связи с сервером: ответы сохраняются на этом компьютере"));
        h.toggle(1);
        h.next();
        waitFor([&] { return h.form->Label41->isVisible(); });
        QVERIFY(h.form->Label41->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label41")),
                 QStringLiteral("Ответы сохранены на этом компьютере. Результат будет у учителя."));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("…"));
        QVERIFY(!h.form->Label55->isVisible());
        const QStringList files = Outbox::waiting(h.outbox.path());
        QCOMPARE(files.size(), 1);
        const auto kept = Outbox::load(files.first());
        QVERIFY(kept);
        QCOMPARE(int(kept->answers.size()), 3);
        QVERIFY(kept->end);
        // The program closed; the next start, with the server back, delivers the rest.
        h.client.reset();
        h.form.reset();
        h.form = std::make_unique<TForm1>();
        h.form->Timer1->stop();
        QVERIFY(h.server.restart());
        h.connectClient();
        waitFor([&] { return Outbox::waiting(h.outbox.path()).isEmpty(); });
        QCOMPARE(Outbox::waiting(h.outbox.path()), QStringList());
        QCOMPARE(h.server.answers.size(), size_t(3));
        QCOMPARE(h.server.answers[1].typed, std::optional<QString>(QString::fromLatin1(TypedKey)));
        QCOMPARE(Protocol::ticksText(h.server.answers[2].ticked), QStringLiteral("+---"));
        QVERIFY(h.server.end);
        QCOMPARE(h.server.end->answers, 3);
    }

    // A wrong code on the screen, then the right one; Again asks for a new begin.
    void wrongCodeThenAgain()
    {
        ServedRun h;
        h.identify(QStringLiteral("000000"));
        QVERIFY(h.form->Edit1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label54")),
                 QStringLiteral("Неверный код урока. Попробуйте ещё раз."));
        QVERIFY(h.form->Button5->isEnabled());
        h.identify(QStringLiteral("123456"));
        QVERIFY(h.form->Panel1->isVisible());
        h.answerAll();
        waitFor([&] { return h.text(QStringLiteral("Label19")) != QStringLiteral("…"); });
        h.again();
        QVERIFY(h.form->Edit4->isVisible());
        QVERIFY(!h.form->Panel1->isVisible());
        const int begins = int(h.server.routes.count(QString(Protocol::BeginRoute)));
        h.identify(QStringLiteral("123456"));
        QCOMPARE(int(h.server.routes.count(QString(Protocol::BeginRoute))), begins + 1);
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestServedRun)
#include "tst_servedrun.moc"
