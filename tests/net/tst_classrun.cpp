// SPDX-License-Identifier: GPL-3.0-or-later
// A pupil's whole run through the window against a real class server that someone else
// started, named by the environment: scripts/windows-test.sh runs the Linux server on
// loopback and this test under Wine. The grade on the results screen is the server's, the
// server's results folder has the record of it, and the served test on this PC has no key.
//   ORMIVAR_CLASS_SERVER   https://127.0.0.1:PORT
//   ORMIVAR_CLASS_PIN      SHA256:...
//   ORMIVAR_CLASS_CODE     the lesson code
//   ORMIVAR_CLASS_RESULTS  the server's results folder, as this program sees it
//   ORMIVAR_CLASS_NAME     the pupil's name, where two programs sit the same lesson
#include "app/Listeners.h"
#include "net/Outbox.h"
#include "net/ServerClient.h"
#include "support/Harness.h"
#include "support/Records.h"
#include "support/Wait.h"

#include <QDirIterator>

namespace {

constexpr int WaitMs = 20000;
// More Next presses than any test has questions: a run that never ends fails, not hangs.
constexpr int MaxQuestions = 500;

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// The name, class and code typed on the name screen, and Return.
void identify(Harness &h, const QString &name, const QString &klass)
{
    h.start();
    QVERIFY(h.form->Edit4->isVisible());
    for (auto [edit, text] : {std::pair{h.form->Edit1, name}, std::pair{h.form->Edit2, klass},
                              std::pair{h.form->Edit4, env("ORMIVAR_CLASS_CODE")}}) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
    }
    QTest::keyClick(h.form->Edit4, Qt::Key_Return);
    waitFor([&] { return h.form->Panel1->isVisible() || h.form->Button5->isEnabled(); }, WaitMs);
}

} // namespace

class TestClassRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (env("ORMIVAR_CLASS_SERVER").isEmpty())
            QSKIP("no class server named by ORMIVAR_CLASS_SERVER (scripts/windows-test.sh "
                  "starts one)");
    }

    // The server's own pin with one digit changed: another certificate as far as this PC
    // can tell. Nothing is served, the screen says why, and the server keeps no run of it.
    void wrongPin()
    {
        QString pin = env("ORMIVAR_CLASS_PIN");
        QVERIFY(!pin.isEmpty());
        pin.back() = pin.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        Harness h;
        QTemporaryDir outbox;
        ServerClient client(env("ORMIVAR_CLASS_SERVER"), pin, outbox.path());
        Listeners::server(*h.form, client);
        const QString name = QStringLiteral("Pin Wrong");
        identify(h, name, QStringLiteral("11B"));
        QVERIFY(!h.form->Panel1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label54")), ServerClient::wrongPinText());
        QCOMPARE(client.testFolder(), QString());
        for (const Journal::Record &r : records(env("ORMIVAR_CLASS_RESULTS")))
            QVERIFY(r.name != name);
    }

    // The second box ticked on every question, Next, and the server's grade.
    void wholeRun()
    {
        Harness h;
        QTemporaryDir outbox;
        ServerClient client(env("ORMIVAR_CLASS_SERVER"), env("ORMIVAR_CLASS_PIN"), outbox.path());
        Listeners::server(*h.form, client);
        client.deliverWaiting();
        const QString name = env("ORMIVAR_CLASS_NAME").isEmpty() ? QStringLiteral("Сидорова Мария")
                                                                 : env("ORMIVAR_CLASS_NAME");
        const QString klass = QStringLiteral("11Б");
        identify(h, name, klass);
        QVERIFY2(h.form->Panel1->isVisible(), qPrintable(h.text(QStringLiteral("Label54"))));
        // What this PC was given: no right variant's mark anywhere in it.
        QDirIterator files(client.testFolder(), QDir::Files, QDirIterator::Subdirectories);
        int served = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            for (const QByteArray &line : f.readAll().split('\n'))
                QVERIFY2(line.trimmed() != "+", "a right variant's mark on the pupil's disk");
            ++served;
        }
        QVERIFY(served >= 1);
        const qint64 questions = h.form->QuestionCount;
        int pressed = 0;
        while (!h.form->Label12->isVisible() && pressed < MaxQuestions) {
            h.toggle(2);
            h.next();
            ++pressed;
        }
        QCOMPARE(pressed, int(questions));
        QVERIFY(h.form->Label12->isVisible());
        waitFor([&] { return h.text(QStringLiteral("Label19")) != QStringLiteral("…"); }, WaitMs);
        QVERIFY(!h.form->Label41->isVisible()); // not «answers saved here»: the server answered
        waitFor([&] { return Outbox::waiting(outbox.path()).isEmpty(); }, WaitMs);
        QCOMPARE(Outbox::waiting(outbox.path()), QStringList());

        // The teacher's folder has the run the screen shows.
        QList<Journal::Record> mine;
        for (const Journal::Record &r : records(env("ORMIVAR_CLASS_RESULTS")))
            if (r.name == name && r.klass == klass)
                mine << r;
        QCOMPARE(mine.size(), 1);
        const Journal::Record &r = mine.first();
        QCOMPARE(r.answers.size(), qsizetype(questions));
        QCOMPARE(r.endedBy, Outcome::Ending::Finished);
        QCOMPARE(h.text(QStringLiteral("Label14")),
                 Outcome::Points{r.points * Outcome::Points::Unit + r.fraction}.shown());
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(r.maximum));
        QCOMPARE(h.text(QStringLiteral("Label19")), QString::number(r.grade));
        // The engine's own count of the served file (every mark "-") is not what is shown.
        QVERIFY(h.form->Score != r.points);
        QCOMPARE(h.boxes, QStringList());
        qInfo("classrun: %lld questions, %lld of %lld, grade %d", questions, r.points, r.maximum,
              int(r.grade));
    }
};

QTEST_MAIN(TestClassRun)
#include "tst_classrun.moc"
