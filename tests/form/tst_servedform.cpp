// SPDX-License-Identifier: GPL-3.0-or-later
// The window in server mode, with no server: what the name screen asks and says, the served
// file run as it stands, and the server's grade in place of the engine's own.
#include "support/Blocks.h"
#include "support/Harness.h"

#include <QSignalSpy>

namespace {

// Fixture for the served-mode tests. Each test builds its own, usually calls start() or begin(),
// and then reads the form's widgets and the three signal spies, so no counts carry over between
// tests.
struct Served : Harness {
    // The spies are member initializers, so they connect once the Harness base has made the form
    // and before the constructor body sets its flags. Their counts therefore cover everything the
    // form emits from then on.
    QSignalSpy typed{form.get(), &TForm1::pupilForServer};
    QSignalSpy shown{form.get(), &TForm1::identificationShown};
    QSignalSpy answered{form.get(), &TForm1::questionAnswered};
    // Server mode is the default here; passing false gives the same form and spies without it, for
    // the tests that compare the two.
    explicit Served(bool server = true)
    {
        // Both flags are set before start(), because they decide which name screen start() brings
        // up.
        form->ServerMode = server;
        form->AskForPupil = true;
    }
    // Types into the fields in screen order and presses Enter after each one. The Enter in the
    // last visible field is what submits the screen, so no button click is needed.
    void identify(const QString &name, const QString &klass, const QString &code) const
    {
        for (auto [edit, text] : {std::pair{form->Edit1, name}, std::pair{form->Edit2, klass},
                                  std::pair{form->Edit4, code}}) {
            // Edit4 is hidden without a server, so its text is ignored and the Enter in Edit2 is
            // the last one. Visibility is read on each turn because an earlier Enter may have
            // changed the screen.
            if (!edit->isVisible())
                continue;
            edit->setFocus();
            // Selecting first makes insert() replace what is left from an earlier attempt instead
            // of adding to it.
            edit->selectAll();
            edit->insert(text);
            QTest::keyClick(edit, Qt::Key_Return);
        }
    }
    // A served file as the server writes it: rule lines, then every mark "-".
    QString served(const QByteArray &head, int questions) const
    {
        // The name is fixed, so a second call on the same fixture overwrites the first file. The
        // QFile closes as the function returns, so the contents are written out before the caller
        // uses the path.
        const QString path = dir.filePath(QStringLiteral("served.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(head + Blocks::numbered(questions));
        return path;
    }
    // Named, waiting for the server, then given the file.
    void begin(const QString &file)
    {
        // The order matters: the form takes a served file only while it waits for the answer to a
        // submitted name, so BeginServedRun comes last.
        start();
        identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"), QStringLiteral("123456"));
        form->BeginServedRun(file);
    }
};

} // namespace

class TestServedForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The code's field shows only in server mode; without one the screen is today's.
    void nameScreen_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("lab without a server")
            << false
            << QStringLiteral("Label11 Label30 Label38 Label39 Label40 Edit1 Edit2 Button5")
            << QStringList{QStringLiteral("Edit1"), QStringLiteral("Edit2"),
                           QStringLiteral("Button5")};
        QTest::newRow("server mode")
            << true
            << QStringLiteral(
                   "Label11 Label30 Label38 Label39 Label40 Edit1 Edit2 Label53 Edit4 Button5")
            << QStringList{QStringLiteral("Edit1"), QStringLiteral("Edit2"),
                           QStringLiteral("Edit4"), QStringLiteral("Button5")};
    }
    void nameScreen()
    {
        QFETCH(bool, server);
        QFETCH(QString, visible);
        QFETCH(QStringList, tabs);
        Served h(server);
        // A lab's test is on this PC (a missing one is named before this screen).
        if (!server)
            h.write(Blocks::numbered(2));
        h.start();
        QCOMPARE(h.visible(), Harness::names(visible));
        QCOMPARE(h.shown.size(), server ? 1 : 0);
        QCOMPARE(h.text(QStringLiteral("Label40")),
                 server ? QStringLiteral("Заполните все поля и нажмите «Далее».")
                        : QStringLiteral("Заполните оба поля и нажмите «Далее»."));
        QCOMPARE(h.form->Edit4->accessibleName(), QStringLiteral("Код урока"));
        QCOMPARE(h.form->Label53->buddy(), h.form->Edit4);
        // The tab order among the screen's own fields.
        QStringList order;
        QWidget *w = h.form->Edit1;
        for (int i = 0; i < 100 && order.size() < tabs.size(); ++i, w = w->nextInFocusChain())
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
                order << w->objectName();
        QCOMPARE(order, tabs);
        // Enter in the class goes to the code in server mode, to the test without one.
        h.form->Edit2->setFocus();
        h.form->Edit1->setText(QStringLiteral("Петров Пётр"));
        h.form->Edit2->setText(QStringLiteral("10А"));
        QTest::keyClick(h.form->Edit2, Qt::Key_Return);
        QCOMPARE(h.form->focusWidget() == h.form->Edit4, server);
        QCOMPARE(h.typed.size(), 0);
    }

    // «Далее» says what was typed and waits; nothing starts until the server answers.
    void next_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sent"); // "name|class|code", empty: nothing sent
        QTest::addColumn<QString>("prompt");
        // The blanks around the name are dropped before sending, while the one inside it stays.
        QTest::newRow("all given")
            << QStringLiteral(" Петров Пётр ") << QStringLiteral("10А") << QStringLiteral("123456")
            << QStringLiteral("Петров Пётр|10А|123456")
            << QStringLiteral("Заполните все поля и нажмите «Далее».");
        // Blanks inside the code are removed, so "123 456" goes out as "123456".
        QTest::newRow("code read aloud with blanks")
            << QStringLiteral("Петров Пётр") << QStringLiteral("10А") << QStringLiteral("123 456")
            << QStringLiteral("Петров Пётр|10А|123456")
            << QStringLiteral("Заполните все поля и нажмите «Далее».");
        // A code of blanks alone counts as empty.
        QTest::newRow("code empty")
            << QStringLiteral("Петров Пётр") << QStringLiteral("10А") << QStringLiteral("  ")
            << QString() << QStringLiteral("Впишите код урока.");
        // A tab is not dropped like a blank: "12\t34" is refused and does not become "1234".
        QTest::newRow("code with a control character")
            << QStringLiteral("Петров Пётр") << QStringLiteral("10А") << QStringLiteral("12\t34")
            << QString() << QStringLiteral("Впишите код урока.");
        // The class and code are good here, so the prompt must name the field that is missing.
        QTest::newRow("name empty")
            << QString() << QStringLiteral("10А") << QStringLiteral("123456") << QString()
            << QStringLiteral("Впишите фамилию и имя (до 100 знаков).");
    }
    void next()
    {
        QFETCH(QString, name);
        QFETCH(QString, klass);
        QFETCH(QString, code);
        QFETCH(QString, sent);
        QFETCH(QString, prompt);
        Served h;
        // A task file is in place, so the hidden Panel1 below shows that the form waited, not that
        // it had nothing to run.
        h.write(Blocks::numbered(2));
        h.start();
        h.form->Edit1->setText(name);
        h.form->Edit2->setText(klass);
        h.form->Edit4->setText(code);
        QTest::mouseClick(h.form->Button5, Qt::LeftButton);
        // Enter in the code's field while the server is asked begins nothing more.
        QTest::keyClick(h.form->Edit4, Qt::Key_Return);
        // When a field was refused, the extra Enter above just meets the same refusal, so the
        // prompt holds for both kinds of row.
        QCOMPARE(h.text(QStringLiteral("Label40")), prompt);
        QVERIFY(h.form->Edit1->isVisible());
        QVERIFY(!h.form->Panel1->isVisible());
        QCOMPARE(h.answered.size(), 0);
        // A refused entry never enters the waiting state: the button stays usable and Label54
        // stays hidden. The return is needed because typed is empty and first() below would have
        // nothing to read.
        if (sent.isEmpty()) {
            QCOMPARE(h.typed.size(), 0);
            QVERIFY(h.form->Button5->isEnabled());
            QVERIFY(!h.form->Label54->isVisible());
            return;
        }
        // Exactly one, although both the click and the Enter asked: the second is ignored while
        // the first is pending.
        QCOMPARE(h.typed.size(), 1);
        const QList<QVariant> args = h.typed.first();
        QCOMPARE(QStringList({args[0].toString(), args[1].toString(), args[2].toString()})
                     .join(QLatin1Char('|')),
                 sent);
        QVERIFY(!h.form->Button5->isEnabled());
        QVERIFY(h.form->Label54->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label54")), QStringLiteral("Соединение с сервером…"));
    }

    // A refusal leaves the screen with its message, and the pupil tries again.
    void refused()
    {
        Served h;
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"), QStringLiteral("111111"));
        QCOMPARE(h.typed.size(), 1);
        const QString message = QStringLiteral("Неверный код урока. Попробуйте ещё раз.");
        // A refusal ends the wait: the button works again, the message replaces the connecting
        // line, and the focus goes to the code.
        h.form->RefuseIdentification(message);
        QVERIFY(h.form->Button5->isEnabled());
        QCOMPARE(h.text(QStringLiteral("Label54")), message);
        QVERIFY(h.form->Label54->isVisible());
        // The message must fit inside the window.
        QVERIFY(h.form->Label54->geometry().right() < h.form->width());
        QCOMPARE(h.form->focusWidget(), h.form->Edit4);
        QVERIFY(!h.form->Panel1->isVisible());
        // A second refusal with nobody waiting changes nothing.
        h.form->RefuseIdentification(QStringLiteral("другое"));
        QCOMPARE(h.text(QStringLiteral("Label54")), message);
        // Only the code is typed again; the second send shows that the name and class survived the
        // refusal.
        h.form->Edit4->setText(QStringLiteral("123456"));
        QTest::keyClick(h.form->Edit4, Qt::Key_Return);
        QCOMPARE(h.typed.size(), 2);
        QCOMPARE(h.text(QStringLiteral("Label54")), QStringLiteral("Соединение с сервером…"));
    }

    // The served file runs as it stands: its rule lines, its order; the lab's draw, shuffle,
    // rules and review stay out; the grade is the server's.
    void servedRun()
    {
        Served h;
        h.form->Pick = 1;
        h.form->ShuffleVariants = true;
        h.form->LabRules.time = {Rules::Time::Per::Test, 999};
        h.form->LabRules.scoring = Rules::Scoring::PerQuestion;
        h.useReview(Review::Mode::Answers);
        const QString file = h.served("Время на тест: 30 с\n", 3);
        // Given before anybody asked: nothing starts.
        h.form->BeginServedRun(file);
        QVERIFY(!h.form->Panel1->isVisible());
        h.begin(file);
        QVERIFY(h.form->Panel1->isVisible());
        QCOMPARE(h.form->TimeLeft, qint64(30));
        QCOMPARE(h.form->QuestionCount, qint64(3));
        QCOMPARE(h.form->Label55->isVisible(), false);
        QStringList seen;
        for (int q = 1; q <= 3; ++q) {
            seen << h.panelText() + QLatin1Char(':') + h.captions();
            h.next();
        }
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("Q1:a1|a2|a3|a4"), QStringLiteral("Q2:a1|a2|a3|a4"),
                              QStringLiteral("Q3:a1|a2|a3|a4")}));
        QCOMPARE(h.answered.size(), 3);
        // The engine's own score of a file of "-" marks (12 of 12, a 5) never shows.
        QVERIFY(h.form->Label12->isVisible());
        for (const char *label : {"Label14", "Label17", "Label19"})
            QCOMPARE(h.text(QString::fromLatin1(label)), QStringLiteral("…"));
        QVERIFY(!h.form->Button6->isVisible());
        RunEvents::Ended result;
        result.exact = {7 * Outcome::Points::Unit + 30};
        result.maximum = 12;
        result.grade = 3;
        h.form->ShowServerResult(result);
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("7,5"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("12"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("3"));
        QVERIFY(h.form->Label15->x() > h.form->Label14->geometry().right());
        QVERIFY(!h.form->Label41->isVisible());
    }

    // On the pupil's own clock (the ticks a real timer's): after the server's seconds, the
    // pupil's clock runs them down and no further, whichever way the server moved them; a
    // reply after the run's end or outside server mode changes nothing.
    void serverTimeOnThePupilsClock_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("serverLeft");
        QTest::addColumn<bool>("server");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("server-gives-more-than-pupil-had")
            << qint64(20) << qint64(25) << true << qint64(25);
        QTest::newRow("server-gives-less-than-pupil-had")
            << qint64(5) << qint64(8) << true << qint64(8);
        QTest::newRow("server-says-none-left") << qint64(5) << qint64(0) << true << qint64(1);
        QTest::newRow("teachers-extra-minutes-raise-the-budget")
            << qint64(5) << qint64(325) << true << qint64(325);
        QTest::newRow("not-in-server-mode") << qint64(5) << qint64(25) << false << qint64(25);
    }
    void serverTimeOnThePupilsClock()
    {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, serverLeft);
        QFETCH(bool, server);
        QFETCH(qint64, shown);
        Served h;
        qint64 ms = 1'000'000;
        h.form->Clock = [&ms] { return ms; };
        h.form->Timer1->setInterval(3600 * 1000); // ticked by hand, counted on the clock
        h.form->Timer1->start();
        h.begin(h.served("Время на тест: 30 с\n", 3));
        QVERIFY(h.form->Panel1->isVisible());
        h.form->ServerMode = server;
        ms += elapsed * 1000;
        h.tick();
        QCOMPARE(h.form->TimeLeft, 30 - elapsed);
        h.form->FollowServerTime(serverLeft);
        QCOMPARE(h.form->TimeLeft, server ? shown : 30 - elapsed);
        if (!server)
            return;
        QCOMPARE(h.text(QStringLiteral("Label22")), QString::number(shown));
        QCOMPARE(h.text(QStringLiteral("Label20")), QString::number(qMax<qint64>(30, shown)));
        // The pupil's clock runs the server's seconds down; at their end the run ends by time.
        ms += shown * 1000;
        h.tick();
        QVERIFY(h.form->Label12->isVisible());
        QCOMPARE(h.form->TimeLeft, qint64(0));
        h.form->FollowServerTime(25);
        QCOMPARE(h.form->TimeLeft, qint64(0));
    }

    // The lines while answers wait: one on the question screen, one under the grade.
    void waitingLines()
    {
        Served h;
        h.begin(h.served("", 2));
        QVERIFY(!h.form->Label55->isVisible());
        // The line follows this flag until the next call; it is not tied to one question.
        h.form->ShowAnswersWaiting(true);
        QVERIFY(h.form->Label55->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label55")),
                 QStringLiteral("Нет связи с сервером: ответы сохраняются на этом компьютере"));
        QVERIFY(h.form->Label55->geometry().right() < h.form->width());
        // The line shares the question screen with the check box and the panel, so it must cover
        // neither.
        QVERIFY(!h.form->Label55->geometry().intersects(h.form->CheckBox1->geometry()));
        QVERIFY(!h.form->Label55->geometry().intersects(h.form->Panel1->geometry()));
        h.next();
        QVERIFY(h.form->Label55->isVisible()); // still waiting at question 2
        h.form->ShowAnswersWaiting(false);
        QVERIFY(!h.form->Label55->isVisible());
        // Switched on again before the last question, so that its absence afterwards is due to the
        // results screen and not to the flag.
        h.form->ShowAnswersWaiting(true);
        h.next();
        QVERIFY(!h.form->Label55->isVisible()); // the results screen has its own line
        QVERIFY(!h.form->Label41->isVisible());
        h.form->ShowServerWaiting();
        QVERIFY(h.form->Label41->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label41")),
                 QStringLiteral("Ответы сохранены на этом компьютере. Результат будет у учителя."));
        QVERIFY(h.form->Label41->geometry().right() < h.form->width());
        RunEvents::Ended result;
        result.exact = Outcome::Points::whole(8);
        result.maximum = 8;
        result.grade = 5;
        // A result arriving late replaces the waiting line with the grade.
        h.form->ShowServerResult(result);
        QVERIFY(!h.form->Label41->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("5"));
    }

    // Again goes back to the name screen: a new run needs a new begin.
    void againAsksAgain()
    {
        Served h;
        h.begin(h.served("", 1));
        h.next();
        // Puts the waiting line up first, so that its absence after again() proves it was cleared.
        h.form->ShowServerWaiting();
        h.again();
        QVERIFY(h.form->Edit4->isVisible());
        QVERIFY(!h.form->Label41->isVisible());
        QVERIFY(!h.form->Label54->isVisible());
        QVERIFY(h.form->Button5->isEnabled());
        QCOMPARE(h.form->Edit4->text(), QString());
        // One for start() and one for the return to the name screen.
        QCOMPARE(h.shown.size(), 2);
        QVERIFY(!h.form->Panel1->isVisible());
        h.identify(QStringLiteral("Сидоров Иван"), QStringLiteral("10Б"), QStringLiteral("123456"));
        // The second send goes through, so the waiting state of the first run was reset as well.
        QCOMPARE(h.typed.size(), 2);
        QCOMPARE(h.typed.last()[0].toString(), QStringLiteral("Сидоров Иван"));
    }

    // The time running out with a question on screen: said so, whatever the rule; an Exit
    // is not that.
    void onScreenAtTheEnd_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("exit");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("onScreen");
        // answered follows the file's rule, while onScreen records only that time ran out on the
        // question; the first two rows differ in the rule alone.
        QTest::newRow("time out, scored by the rule")
            << QByteArray("Вопрос при окончании времени: засчитывать\n") << false << true << true;
        QTest::newRow("time out, not scored") << QByteArray() << false << false << true;
        QTest::newRow("left with Exit") << QByteArray() << true << false << false;
    }
    void onScreenAtTheEnd()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, exit);
        QFETCH(bool, answered);
        QFETCH(bool, onScreen);
        Served h;
        // The time line comes first, then the row's own rule line, if it has one.
        h.begin(h.served("Время на тест: 5 с\n" + head, 2));
        // Leaves question 1 in the normal way, so question 2 is the one on screen at the end.
        h.next();
        if (exit)
            h.form->Button3Click();
        else
            h.tick(5);
        // Question 2 is reported too, although next() was not called for it.
        QCOMPARE(h.answered.size(), 2);
        const auto last = h.answered.last().first().value<RunEvents::Answered>();
        QCOMPARE(last.question.ordinal, qint64(2));
        QCOMPARE(last.answered, answered);
        QCOMPARE(last.onScreen, onScreen);
        // Question 1 was left before the end, so it must not carry the mark.
        QVERIFY(!h.answered.first().first().value<RunEvents::Answered>().onScreen);
    }

    // Without server mode the server's methods change nothing on screen.
    void offWithoutServer()
    {
        Served h(false);
        h.write(Blocks::numbered(1));
        h.start();
        // The code is empty and its field hidden, so the Enter in the class starts the lab's test
        // directly.
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"), QString());
        h.form->ShowAnswersWaiting(true);
        QVERIFY(!h.form->Label55->isVisible());
        h.next();
        // One question is worth 4 points, so this is the engine's own score, shown at once.
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("4"));
        RunEvents::Ended result;
        // The score and grade differ from the engine's 4 and 5, so either one leaking onto the
        // screen would be caught.
        result.exact = Outcome::Points::whole(1);
        result.maximum = 9;
        result.grade = 2;
        h.form->ShowServerResult(result);
        h.form->ShowServerWaiting();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("4"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("5"));
        QVERIFY(!h.form->Label41->isVisible());
        // Neither the typed name nor the name screen is announced to a server that is not there.
        QCOMPARE(h.typed.size(), 0);
        QCOMPARE(h.shown.size(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestServedForm)
#include "tst_servedform.moc"
