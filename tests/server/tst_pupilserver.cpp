// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's window and client against the real class server on loopback, wired as the
// start-up wires them: the grade on the pupil's screen is the record's in the teacher's
// folder, the key never reaches the pupil's disk, and a server stopped at the end gets
// every answer when it is back and the program starts again.
#include "app/Listeners.h"
#include "form/Speech.h"
#include "net/Outbox.h"
#include "net/ServerClient.h"
#include "server/ClassServer.h"
#include "support/Blocks.h"
#include "support/Harness.h"
#include "support/KeyNeedles.h"
#include "support/Records.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDirIterator>
#include <QSignalSpy>

namespace {

// The teacher's test: its key in the "+" marks and the typed answer.
const char TypedKey[] = "1011";
QByteArray teachersTest()
{
    return "Время на тест: 60 с\n" +
           Blocks::question("Какие из протоколов работают поверх TCP?", "+-+-") +
           "#\nQWST:\nДвоичная запись числа 11?\nEND.\nОтвет: " + TypedKey + "\nEND.\n" +
           Blocks::question("Что из этого — единицы информации?", "-++-") + "EXIT\n";
}

struct PupilAndServer : Harness {
    QTemporaryDir teacher, outbox;
    std::unique_ptr<ClassServer> server;
    std::unique_ptr<ServerClient> client;
    ClassServer::Options options;
    QString url;
    // The server's clock, driven by the test.
    qint64 serverMs = QDateTime::currentMSecsSinceEpoch();

    // roster: the teacher's class list, if any; codes: personal codes with it.
    explicit PupilAndServer(const QByteArray &roster = {}, bool codes = false)
    {
        QDir().mkpath(teacher.filePath(QStringLiteral("test")));
        QFile f(teacher.filePath(QStringLiteral("test/QWST.txt")));
        if (!f.open(QIODevice::WriteOnly) || f.write(teachersTest()) < 0)
            qFatal("cannot write the teacher's test");
        f.close();
        options.testFile = f.fileName();
        options.resultsDir = teacher.filePath(QStringLiteral("results"));
        QDir().mkpath(options.resultsDir);
        options.dataDir = teacher.filePath(QStringLiteral("data"));
        options.address = QHostAddress::LocalHost;
        options.port = 0;
        if (!roster.isEmpty()) {
            QFile list(teacher.filePath(QStringLiteral("список.csv")));
            if (!list.open(QIODevice::WriteOnly) || list.write(roster) < 0)
                qFatal("cannot write the class list");
            options.rosterFile = list.fileName();
            options.rosterCodes = codes;
        }
        startServer();
        options.port = server->port(); // the same address when it starts again
        url = QStringLiteral("https://127.0.0.1:%1").arg(server->port());
        startPupil();
    }
    void startServer()
    {
        server = std::make_unique<ClassServer>(options);
        server->setClock([this] { return serverMs; });
        QString why;
        if (!server->start(&why))
            qFatal("the class server does not start: %s", qPrintable(why));
    }
    // The pupil's program as it starts: the window, a client beside it, the outbox first.
    void startPupil()
    {
        client.reset();
        form = std::make_unique<TForm1>();
        form->Timer1->stop();
        form->show();
        client = std::make_unique<ServerClient>(url, server->pin(), outbox.path());
        client->setTimeouts(2000, 20);
        Listeners::server(*form, *client);
        client->deliverWaiting();
    }
    // As a keyboard types, letter by letter, whatever the script.
    static void keys(QWidget *w, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void typeIn(QLineEdit *edit, const QString &text) const
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
    }
    void identify()
    {
        start();
        typeIn(form->Edit1, QStringLiteral("Петров Пётр"));
        typeIn(form->Edit2, QStringLiteral("10А"));
        typeIn(form->Edit4, server->code());
        QTest::keyClick(form->Edit4, Qt::Key_Return);
        waitFor([&] { return form->Button5->isEnabled() || form->Panel1->isVisible(); });
    }
    // The box whose caption is text, as the server shuffled or not.
    void tickCaption(const QString &caption)
    {
        for (int k = 1; k <= 4; ++k)
            if (text(QStringLiteral("CheckBox%1").arg(k)) == caption)
                toggle(k);
    }
    QByteArray keptBytes() const
    {
        QByteArray all;
        for (const QString &dir : {outbox.path(), client->testFolder()}) {
            all += KeyNeedles::filesUnder(dir);
        }
        return all;
    }
    // One heartbeat and its reply: the seconds the server gave.
    qint64 beatOnce()
    {
        QSignalSpy beaten(client.get(), &ServerClient::beaten);
        client->beat();
        waitFor([&] { return !beaten.isEmpty(); });
        return beaten.isEmpty() ? -1 : beaten.first().first().toLongLong();
    }
};

} // namespace

class TestPupilServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The pupil's screen shows the grade the teacher's record has; the served test on the
    // pupil's disk has no key.
    void wholeRun()
    {
        PupilAndServer h;
        h.identify();
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.form->QuestionCount, qint64(3));
        const QByteArray served = h.keptBytes();
        QVERIFY(served.contains("QWST:"));
        for (const QByteArray &line : served.split('\n'))
            QVERIFY2(line.trimmed() != "+", "a right variant's mark on the pupil's disk");
        QVERIFY(!served.contains(TypedKey));
        h.tickCaption(QStringLiteral("a1"));
        h.tickCaption(QStringLiteral("a3"));
        h.next();
        h.typeIn(h.form->Edit3, QStringLiteral("1001"));
        h.next();
        h.tickCaption(QStringLiteral("a2"));
        h.next();
        waitFor([&] { return h.text(QStringLiteral("Label19")) != QStringLiteral("…"); });
        const QList<Journal::Record> all = records(h.options.resultsDir);
        QCOMPARE(all.size(), 1);
        const Journal::Record &r = all.first();
        QCOMPARE(r.name, QStringLiteral("Петров Пётр"));
        QCOMPARE(r.answers.size(), 3);
        QCOMPARE(h.text(QStringLiteral("Label14")),
                 Outcome::Points{r.points * Outcome::Points::Unit + r.fraction}.shown());
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(r.maximum));
        QCOMPARE(h.text(QStringLiteral("Label19")), QString::number(r.grade));
        // All of question 1 right, the typed one wrong, three boxes of question 3.
        QCOMPARE(r.points, qint64(4 + 0 + 3));
        QVERIFY(!h.keptBytes().contains(TypedKey));
        waitFor([&] { return Outbox::waiting(h.outbox.path()).isEmpty(); });
        QCOMPARE(Outbox::waiting(h.outbox.path()), QStringList());
        QCOMPARE(h.boxes, QStringList());
    }

    // With the teacher's class list: the class and the code first, then the name picked from
    // the class's names with the keyboard alone (typing filters them, arrows and Enter pick),
    // and a personal code when the list has them; what cannot begin is said on the screen.
    void nameFromTheClassList_data()
    {
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pick"); // Down and Enter in the list
        QTest::addColumn<bool>("codes");
        QTest::addColumn<QString>("personal"); // "right", "wrong" or none
        QTest::addColumn<QString>("outcome");  // "begun NAME" or the screen's words
        QTest::newRow("part of the surname typed, picked from the list")
            << QStringLiteral("10А") << QStringLiteral("ива") << true << false << QString()
            << QStringLiteral("begun Иванова Анна");
        QTest::newRow("the class typed another way, the name in lower case")
            << QStringLiteral("10 a") << QStringLiteral("петров пётр") << false << false
            << QString() << QStringLiteral("begun Петров Пётр");
        QTest::newRow("with the personal code of the slip")
            << QStringLiteral("10А") << QStringLiteral("Петров") << true << true
            << QStringLiteral("right") << QStringLiteral("begun Петров Пётр");
        QTest::newRow("a wrong personal code")
            << QStringLiteral("10А") << QStringLiteral("Петров") << true << true
            << QStringLiteral("wrong") << QStringLiteral("Неверный личный код");
        QTest::newRow("a name not on the list")
            << QStringLiteral("10А") << QStringLiteral("Зондов Первый") << false << false
            << QString() << QStringLiteral("нет в списке класса");
        QTest::newRow("another class's pupil")
            << QStringLiteral("10А") << QStringLiteral("Сидоров Олег") << false << false
            << QString() << QStringLiteral("нет в списке класса");
        QTest::newRow("a class not on the list")
            << QStringLiteral("11В") << QString() << false << false << QString()
            << QStringLiteral("В списке учителя нет класса «11В»");
    }
    void nameFromTheClassList()
    {
        QFETCH(QString, klass);
        QFETCH(QString, typed);
        QFETCH(bool, pick);
        QFETCH(bool, codes);
        QFETCH(QString, personal);
        QFETCH(QString, outcome);
        PupilAndServer h(
            QStringLiteral("Петров Пётр;10А\nИванова Анна;10А\nСидоров Олег;10Б\n").toUtf8(),
            codes);
        h.start();
        // The hello's reply: the class is asked first.
        waitFor([&] { return h.form->Edit2->hasFocus(); });
        QVERIFY(h.form->Edit2->hasFocus());
        QCOMPARE(h.text(QStringLiteral("Label40")),
                 QStringLiteral("Впишите класс и код урока, затем выберите себя."));
        h.keys(h.form->Edit2, klass);
        QTest::keyClick(h.form->Edit2, Qt::Key_Return);
        QVERIFY(h.form->Edit4->hasFocus());
        h.keys(h.form->Edit4, h.server->code());
        QTest::keyClick(h.form->Edit4, Qt::Key_Return);
        waitFor([&] { return h.form->Button5->isEnabled(); });
        if (typed.isEmpty()) {
            QVERIFY2(h.text(QStringLiteral("Label54")).contains(outcome),
                     qPrintable(h.text(QStringLiteral("Label54"))));
            QVERIFY(h.form->Edit2->hasFocus());
            return;
        }
        // The class's names, and only those, in a list a screen reader names.
        QVERIFY(h.form->Edit1->hasFocus());
        QCompleter *names = h.form->Edit1->completer();
        QVERIFY(names);
        QVERIFY(names->popup()->isVisible());
        QCOMPARE(names->popup()->accessibleName(), QStringLiteral("Ученики класса ") + klass);
        QCOMPARE(names->model()->rowCount(), 2);
        QCOMPARE(h.form->Announcer->said(),
                 QStringLiteral("Список класса %1: 2. Начните вводить фамилию, стрелки выбирают, "
                                "Enter — выбрать.")
                     .arg(klass));
        QCOMPARE(h.form->Edit5->isVisible(), codes);
        h.keys(h.form->Edit1, typed);
        if (pick) {
            QCOMPARE(names->completionCount(), 1);
            QTest::keyClick(names->popup(), Qt::Key_Down);
            // The reader hears the name the arrow reached.
            QCOMPARE(h.form->Announcer->said(), names->popup()->currentIndex().data().toString());
            QTest::keyClick(names->popup(), Qt::Key_Return);
            QVERIFY(!names->popup()->isVisible());
        }
        if (names->popup()->isVisible())
            QTest::keyClick(names->popup(), Qt::Key_Escape);
        QTest::keyClick(h.form->Edit1, Qt::Key_Return);
        if (codes) {
            QVERIFY(h.form->Edit5->hasFocus());
            const QString right = h.server->personalCodeOf(h.form->Edit1->text(), klass);
            QCOMPARE(right.size(), 4);
            h.keys(h.form->Edit5, personal == QStringLiteral("right")
                                      ? right
                                      : QStringLiteral("%1").arg((right.toInt() + 1) % 10000, 4, 10,
                                                                 QLatin1Char('0')));
            QTest::keyClick(h.form->Edit5, Qt::Key_Return);
        }
        waitFor([&] { return h.form->Button5->isEnabled() || h.form->Panel1->isVisible(); });
        if (outcome.startsWith(QStringLiteral("begun "))) {
            QVERIFY2(h.form->Panel1->isVisible(), qPrintable(h.text(QStringLiteral("Label54"))));
            h.form->Button3->click(); // leaves: the record is there with the list's name
            waitFor([&] { return !records(h.options.resultsDir).isEmpty(); });
            const QList<Journal::Record> all = records(h.options.resultsDir);
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().name, outcome.mid(6));
        } else {
            QVERIFY(!h.form->Panel1->isVisible());
            QVERIFY2(h.text(QStringLiteral("Label54")).contains(outcome),
                     qPrintable(h.text(QStringLiteral("Label54"))));
            QCOMPARE(h.server->offRoster(),
                     outcome == QStringLiteral("нет в списке класса") ? 1 : 0);
        }
    }

    // The server stopped before the end: the pupil is told the answers wait here; with the
    // server back, the next start sends them and the teacher has the run whole.
    void serverStoppedAtTheEnd()
    {
        PupilAndServer h;
        h.identify();
        QVERIFY(h.form->Panel1->isVisible());
        h.tickCaption(QStringLiteral("a1"));
        h.next();
        h.server.reset();
        h.typeIn(h.form->Edit3, QString::fromLatin1(TypedKey));
        h.next();
        h.next();
        waitFor([&] { return h.form->Label41->isVisible(); });
        QVERIFY(h.form->Label41->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("…"));
        QCOMPARE(Outbox::waiting(h.outbox.path()).size(), 1);
        h.startServer();
        h.startPupil();
        waitFor([&] { return Outbox::waiting(h.outbox.path()).isEmpty(); });
        QCOMPARE(Outbox::waiting(h.outbox.path()), QStringList());
        const QList<Journal::Record> all = records(h.options.resultsDir);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().answers.size(), 3);
        QCOMPARE(all.first().answers[1].typed,
                 std::optional<QString>(QString::fromLatin1(TypedKey)));
        QCOMPARE(all.first().endedBy, Outcome::Ending::Finished);
    }

    // The screen's seconds are the server's at each reply, up or down: a restart's credited
    // downtime shows, a server further on than the pupil's clock shortens the screen's, and
    // nothing left ends the run by time at the next tick.
    void screenKeepsServersTime_data()
    {
        QTest::addColumn<int>("pupilTicks");
        QTest::addColumn<int>("serverSeconds");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("shown");
        QTest::newRow("restart-credits-downtime") << 21 << 21 << true << QStringLiteral("60");
        QTest::newRow("server-ahead-of-pupil") << 5 << 30 << false << QStringLiteral("30");
        QTest::newRow("pupil-ahead-of-server") << 20 << 5 << false << QStringLiteral("55");
        QTest::newRow("server-time-up") << 5 << 60 << false << QStringLiteral("1");
    }
    void screenKeepsServersTime()
    {
        QFETCH(int, pupilTicks);
        QFETCH(int, serverSeconds);
        QFETCH(bool, restart);
        QFETCH(QString, shown);
        PupilAndServer h;
        h.identify();
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("60"));
        if (restart)
            h.server.reset();
        h.tick(pupilTicks);
        h.serverMs += qint64(serverSeconds) * 1000;
        if (restart)
            h.startServer();
        QCOMPARE(QString::number(h.beatOnce()),
                 shown == QStringLiteral("1") ? QStringLiteral("0") : shown);
        QCOMPARE(h.text(QStringLiteral("Label22")), shown);
        QVERIFY(h.form->Panel1->isVisible() && h.form->Button1->isVisible());
        if (shown == QStringLiteral("1")) {
            h.tick();
            QVERIFY(h.form->Label12->isVisible());
            QVERIFY(!h.form->Button1->isVisible());
        }
    }

    // The teacher ends the run from the page: the pupil's screen hears it at the next
    // heartbeat and ends by time, with the server's grade for the answers given.
    void teacherEndsTheRun()
    {
        PupilAndServer h;
        h.identify();
        QVERIFY(h.form->Panel1->isVisible());
        h.tickCaption(QStringLiteral("a1"));
        h.tickCaption(QStringLiteral("a3"));
        h.next();
        waitFor([&] { return Outbox::waiting(h.outbox.path()).isEmpty(); });
        const ClassServer::Teacher teacher{h.server->pageKey().toLatin1(), false};
        const QByteArray page =
            h.server->route("GET", QStringLiteral("/"), {}, {}, QHostAddress::LocalHost, teacher)
                .body;
        const QByteArray mark = "name=token value=\"";
        const QByteArray token = page.mid(page.indexOf(mark) + mark.size(), 32);
        const QByteArray runMark = "name=run value=\"";
        const QByteArray run = page.mid(page.indexOf(runMark) + runMark.size(), 16);
        QCOMPARE(h.server
                     ->route("POST", QString(Protocol::TeacherRoute) + QStringLiteral("end"), {},
                             "token=" + token + "&run=" + run, QHostAddress::LocalHost, teacher)
                     .status,
                 303);
        QCOMPARE(h.beatOnce(), qint64(0));
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("1"));
        h.tick();
        QVERIFY(h.form->Label12->isVisible());
        waitFor([&] { return h.text(QStringLiteral("Label19")) != QStringLiteral("…"); });
        const QList<Journal::Record> all = records(h.options.resultsDir);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().answers.size(), 1);
        QCOMPARE(h.text(QStringLiteral("Label19")), QString::number(all.first().grade));
    }

    // Before the server gave a test, the welcome line names no time; once it has, the
    // served test's.
    void welcomeTimeIsTheServedTests()
    {
        PupilAndServer h;
        QVERIFY(!h.text(QStringLiteral("Label32")).contains(QStringLiteral("20 секунд")));
        h.identify();
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label32")),
                 QStringLiteral("Вам будут задаваться вопросы; на весь тест даётся 1 мин"));
    }
};

QTEST_MAIN(TestPupilServer)
#include "tst_pupilserver.moc"
