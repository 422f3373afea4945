// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told beyond the controls' names, and the keys and the close that
// behave as the buttons do: the question put up, the time at its moments, the result in one,
// no design captions read, Enter on the grade, the window manager's close in a lab.
#include "form/FocusMark.h"
#include "form/Speech.h"
#include "results/Journal.h"
#include "support/Blocks.h"
#include "support/Harness.h"

#include <QAccessible>
#include <QProgressBar>

#include <utility>
#include <vector>

namespace {

QByteArray bank(int count)
{
    QByteArray b;
    for (int i = 1; i <= count; ++i)
        b += Blocks::question("Q" + QByteArray::number(i) + "\nline two", "+---");
    return b + "EXIT\n";
}

QString nameOf(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeWorthSaying_data()
    {
        QTest::addColumn<qint64>("left");
        QTest::addColumn<bool>("said");
        QTest::newRow("two whole minutes") << qint64(120) << true;
        QTest::newRow("one whole minute") << qint64(60) << true;
        QTest::newRow("a second past a minute") << qint64(61) << false;
        QTest::newRow("half a minute") << qint64(30) << true;
        QTest::newRow("twenty seconds") << qint64(20) << false;
        QTest::newRow("ten seconds") << qint64(10) << true;
        QTest::newRow("nine seconds") << qint64(9) << false;
        QTest::newRow("five seconds") << qint64(5) << true;
        QTest::newRow("none left") << qint64(0) << false;
        QTest::newRow("below nought") << qint64(-60) << false;
    }
    void timeWorthSaying()
    {
        QFETCH(qint64, left);
        QFETCH(bool, said);
        QCOMPARE(Speech::timeWorthSaying(left), said);
    }

    // On Next the focus stays on the first box: the box is told again, with the question.
    void questionTold()
    {
        Harness h;
        h.write(bank(2));
        h.start();
        QCOMPARE(h.form->CheckBox1->accessibleDescription(),
                 QStringLiteral("Вопрос 1. Q1 line two"));
        // Enter on the box, as the keyboard's pupil goes on.
        QTest::keyClick(h.form->CheckBox1, Qt::Key_Return);
        QCOMPARE(h.form->focusWidget(), h.form->CheckBox1);
        QCOMPARE(h.form->CheckBox1->accessibleDescription(),
                 QStringLiteral("Вопрос 2. Q2 line two"));
        // Told again only where the focus is (the events themselves reach no offscreen bus).
        QVERIFY(Speech::refocus(h.form->CheckBox1));
        QVERIFY(!Speech::refocus(h.form->CheckBox2));
        QCOMPARE(QAccessible::queryAccessibleInterface(h.form->CheckBox1)
                     ->text(QAccessible::Description),
                 QStringLiteral("Вопрос 2. Q2 line two"));
    }

    // The time left is said at its moments only, and the result once, in one sentence.
    void timeAndResultTold_data()
    {
        QTest::addColumn<bool>("timeUp");
        QTest::addColumn<QString>("result");
        QTest::newRow("finished") << false
                                  << QStringLiteral("Проверка закончена. Вы набрали 6 балл(ов) из "
                                                    "8. Ваша оценка: 4.");
        QTest::newRow("the time ran out")
            << true
            << QStringLiteral("Проверка закончена. Время вышло. Засчитано вопросов: 1 из 2. Вы "
                              "набрали 3 балл(ов) из 8. Ваша оценка: 2.");
    }
    void timeAndResultTold()
    {
        QFETCH(bool, timeUp);
        QFETCH(QString, result);
        Harness h;
        h.write(bank(2)); // 40 seconds; 3 points a question left as it is
        h.start();
        QCOMPARE(h.form->Announcer->said(), QString());
        h.tick(9); // 31 left
        QCOMPARE(h.form->Announcer->said(), QString());
        h.tick();
        QCOMPARE(h.form->Announcer->said(), QStringLiteral("Времени осталось: 30 сек."));
        h.tick(19); // 11 left
        QCOMPARE(h.form->Announcer->said(), QStringLiteral("Времени осталось: 30 сек."));
        h.tick();
        QCOMPARE(h.form->Announcer->said(), QStringLiteral("Времени осталось: 10 сек."));
        QVERIFY(h.form->Announcer->isVisible());
        h.next();
        if (timeUp)
            h.tick(int(h.form->TimeLeft));
        else
            h.next();
        QCOMPARE(h.form->Announcer->said(), result);
        // The time a finished run had left runs out later and says nothing.
        h.tick(int(qMax(qint64(0), h.form->TimeLeft)) + 2);
        QCOMPARE(h.form->Announcer->said(), result);
        // Nothing of it shows.
        QCOMPARE(h.form->Announcer->size(), QSize(1, 1));
        QVERIFY(h.form->Announcer->objectName().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(h.form->Announcer)->role(),
                 QAccessible::Notification);
    }

    // Before the first run the hidden result labels still hold their design captions; a
    // reader never hears «Label17». The bar is not read: its label says the same.
    void noDesignCaptions()
    {
        Harness h;
        QCOMPARE(nameOf(h.form->Label13), QStringLiteral("Вы набрали 100 балл(ов) из"));
        QCOMPARE(nameOf(h.form->Label18), QStringLiteral("Ваша оценка:"));
        h.write(bank(1));
        h.start();
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(h.form->ProgressBar1);
        QVERIFY(!bar->valueInterface());
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Времени осталось"));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(h.form.get());
        for (int i = 0; i < window->childCount(); ++i)
            QVERIFY(window->child(i)->object() != h.form->ProgressBar1);
    }

    // Enter on the grade presses the focused button, as Space does: Again by default.
    void enterOnTheGrade_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the grade") << false;
        QTest::newRow("a run the file stopped") << true;
    }
    void enterOnTheGrade()
    {
        QFETCH(bool, stopped);
        Harness h;
        h.write(stopped ? QByteArray("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\nEND.\nstray\nEXIT\n")
                        : bank(1));
        h.start();
        if (!stopped)
            h.next();
        h.boxes.clear();
        QVERIFY(h.form->Button2->isVisible());
        QCOMPARE(h.form->focusWidget(), h.form->Button2);
        h.write(bank(2));
        QTest::keyClick(h.form->Button2, Qt::Key_Return);
        QVERIFY(h.form->Button1->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.text(QStringLiteral("Label1")), QStringLiteral("Q1"));
        QVERIFY(h.boxes.isEmpty());
    }

    // A variant too long for its box and a ninth line of text stay where they are; the
    // whole of each is in the tooltip and for a reader, and goes with the question.
    void longTexts()
    {
        Harness h;
        const QByteArray longVariant =
            "Вариант, который намного длиннее, чем поле флажка на экране, и отличается "
            "только в самом конце: вариант Б";
        QByteArray text;
        for (int i = 1; i <= 9; ++i)
            text += "Строка " + QByteArray::number(i) + (i < 9 ? "\n" : "");
        h.write("#\nQWST:\n" + text + "\nEND.\nGOTHIC:\n+\nкоротко\n-\n" + longVariant +
                "\n-\nc\n-\nd\nEND.\n" + bank(1));
        h.start();
        const QString whole = QString::fromUtf8(text);
        QCOMPARE(h.form->CheckBox2->geometry(), QRect(104, 264, 513, 33));
        QCOMPARE(h.form->CheckBox2->toolTip(), QString::fromUtf8(longVariant));
        QCOMPARE(h.form->CheckBox1->toolTip(), QString());
        QCOMPARE(h.text(QStringLiteral("Label8")), QStringLiteral("Строка 8"));
        QCOMPARE(h.form->Panel1->toolTip(), whole);
        QCOMPARE(nameOf(h.form->Panel1), whole);
        h.next();
        QCOMPARE(h.form->CheckBox2->toolTip(), QString());
        QCOMPARE(h.form->Panel1->toolTip(), QString());
        QCOMPARE(nameOf(h.form->Panel1), QStringLiteral("Q1\nline two"));
    }

    // A variant too long for one line goes over two inside its box, in a smaller size, rather
    // than being cut; one that fits keeps its line and its size.
    void longVariantWraps_data()
    {
        QTest::addColumn<QByteArray>("variant");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("fits") << QByteArray("Байт — это 10 бит") << false;
        QTest::newRow("too long")
            << QByteArray("Байт — единица измерения частоты процессора, которой пользуются при "
                          "сравнении компьютеров разных лет")
            << true;
    }
    void longVariantWraps()
    {
        QFETCH(QByteArray, variant);
        QFETCH(bool, wrapped);
        Harness h;
        h.write("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\n" + variant + "\n-\nc\n-\nd\nEND.\n" +
                bank(1));
        h.start();
        QCheckBox *box = h.form->CheckBox2;
        QCOMPARE(box->geometry(), QRect(104, 264, 513, 33));
        QCOMPARE(box->property(FocusMarkStyle::Wrapped).toBool(), wrapped);
        // Ink of the caption in the box's upper and lower thirds: two lines, or one in the
        // middle.
        const QImage image = box->grab().toImage();
        const QRgb ground = image.pixel(image.width() - 2, image.height() / 2);
        const auto inked = [&](int from, int to) {
            for (int y = from; y < to; ++y)
                for (int x = 30; x < image.width() - 4; ++x)
                    if (qGray(image.pixel(x, y)) < qGray(ground) - 100)
                        return true;
            return false;
        };
        const int third = image.height() / 3;
        QCOMPARE(inked(0, third - 2) && inked(image.height() - third + 2, image.height()), wrapped);
        QVERIFY(inked(third, image.height() - third));
        QCOMPARE(box->toolTip().isEmpty(), !wrapped);
        h.next();
        QVERIFY(!box->property(FocusMarkStyle::Wrapped).toBool());
    }

    // In a lab the window manager's close asks as Exit does; No keeps the run and its time,
    // Yes ends it as Exit would. Outside a lab it closes at once, as it always did.
    void closeInALab()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.write(bank(2));
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        int asked = 0;
        bool answer = false;
        h.form->ConfirmLeave = [&] {
            ++asked;
            return answer;
        };
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.tick(3);
        const qint64 left = h.form->TimeLeft;
        QVERIFY(!h.form->close());
        QCOMPARE(asked, 1);
        QVERIFY(h.form->isVisible());
        QVERIFY(h.form->Button1->isVisible());
        QCOMPARE(h.form->TimeLeft, left);
        answer = true;
        QVERIFY(h.form->close());
        QCOMPARE(asked, 2);
        QVERIFY(!h.form->isVisible());
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), qsizetype(1));
        QCOMPARE(all.first().endedBy, Outcome::Ending::Exit);
    }
    void closeOutsideALab()
    {
        Harness h;
        h.write(bank(2));
        int asked = 0;
        h.form->ConfirmLeave = [&] {
            ++asked;
            return false;
        };
        h.start();
        QVERIFY(h.form->close());
        QCOMPARE(asked, 0);
    }
};

QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
