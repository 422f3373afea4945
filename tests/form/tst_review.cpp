// SPDX-License-Identifier: GPL-3.0-or-later
// The review after the grade: its screens, its keys, and that it changes neither the grade
// nor the record.
#include "form/Contrast.h"
#include "results/Journal.h"
#include "support/Blocks.h"
#include "support/Harness.h"

#include <QApplication>
#include <QKeyEvent>

#include <utility>

#include <cerrno>

namespace {

QByteArray bank(int count)
{
    QByteArray b;
    for (int i = 1; i <= count; ++i)
        b += Blocks::question("Q" + QByteArray::number(i) + "\nline two", "+-+-");
    return b + "EXIT\n";
}

// Per question, the variants ticked: 4, 3 and 2 points against the key "+-+-".
const char *const Ticks[] = {"13", "1", ""};

const QString Results = QStringLiteral(
    "Button2 Button3 Label11 Label12 Label13 Label14 Label15 Label16 Label17 Label18 Label19 "
    "Label30 Panel1");
const QString ReviewScreen = QStringLiteral(
    "Button2 Button3 Button7 Button8 CheckBox5 CheckBox6 CheckBox7 CheckBox8 Label11 Label30 "
    "Label42 Label43 Label48");

struct Reviewing : Harness {
    explicit Reviewing(Review::Mode mode)
    {
        write(bank(3));
        useReview(mode);
    }
    void answerAll()
    {
        start();
        for (const char *t : Ticks) {
            for (const char *c = t; *c; ++c)
                toggle(*c - '0');
            next();
        }
    }
    QString ticks() const
    {
        QString s;
        for (QCheckBox *b : {form->CheckBox5, form->CheckBox6, form->CheckBox7, form->CheckBox8})
            s += b->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    }
    QString keyed() const
    {
        QString s;
        for (QLabel *l : {form->Label44, form->Label45, form->Label46, form->Label47})
            s += !l->isVisible()       ? QLatin1Char(' ')
                 : l->text().isEmpty() ? QLatin1Char('.')
                                       : QLatin1Char('+');
        return s;
    }
    // A key as the pupil presses it, to whatever has the focus.
    void press(Qt::Key key) const
    {
        QWidget *w = form->focusWidget();
        QTest::keyClick(w ? w : form.get(), key);
    }
};

} // namespace

class TestReview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each question as it was answered: its text, the ticks, the points or only whether
    // it was right, and with answers the keyed variants.
    void screens_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyed"); // per box: + keyed, blank hidden
        QTest::addColumn<QStringList>("verdicts");
        QTest::newRow("marks") << int(Review::Mode::Marks) << QStringLiteral("    ")
                               << QStringList{QStringLiteral("Ответ верный"),
                                              QStringLiteral("Ответ неверный"),
                                              QStringLiteral("Ответ неверный")};
        QTest::newRow("answers") << int(Review::Mode::Answers) << QStringLiteral("+ + ")
                                 << QStringList{QStringLiteral("Баллы за вопрос: 4 из 4"),
                                                QStringLiteral("Баллы за вопрос: 3 из 4"),
                                                QStringLiteral("Баллы за вопрос: 2 из 4")};
    }
    void screens()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyed);
        QFETCH(QStringList, verdicts);
        Reviewing h{Review::Mode(mode)};
        h.answerAll();
        QCOMPARE(h.visible(), Harness::names(Results + QStringLiteral(" Button6")));
        const QString grade = h.text(QStringLiteral("Label19"));
        QCOMPARE(grade, QStringLiteral("4")); // 9 of 12
        h.form->Button6->click();
        QCOMPARE(h.visible(),
                 Harness::names(ReviewScreen + (keyed.trimmed().isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(" Label44 Label46"))));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(h.text(QStringLiteral("Label42")),
                     QStringLiteral("Вопрос %1 из 3").arg(i + 1));
            QCOMPARE(h.form->Label43->text(), QStringLiteral("Q%1\nline two").arg(i + 1));
            QString expect = QStringLiteral("....");
            for (const char *c = Ticks[i]; *c; ++c)
                expect[*c - '1'] = QLatin1Char('x');
            QCOMPARE(h.ticks(), expect);
            QCOMPARE(h.keyed(), keyed);
            QCOMPARE(h.text(QStringLiteral("CheckBox6")), QStringLiteral("a2"));
            QCOMPARE(h.text(QStringLiteral("Label48")), verdicts[i]);
            QCOMPARE(h.form->Button8->isEnabled(), i < 2);
            h.form->Button8->click();
        }
        // The boxes of the review take no tick, and back at the grade nothing has changed.
        QTest::mouseClick(h.form->CheckBox5, Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(h.ticks(), QStringLiteral("...."));
        for (int i = 0; i < 3; ++i)
            h.form->Button7->click();
        QCOMPARE(h.visible(), Harness::names(Results + QStringLiteral(" Button6")));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("9"));
        QCOMPARE(h.text(QStringLiteral("Label19")), grade);
        QVERIFY(h.boxes.isEmpty());
    }

    // Six variants in the review as the pupil saw them: six boxes with their ticks and keys,
    // each key beside its box, the verdict clear of the last box; a question of four after
    // it has its boxes and verdict where they always were.
    void sixVariants()
    {
        Harness h;
        h.write(Blocks::question("Six", "+-+--+") + Blocks::question("Four", "+-+-") + "EXIT\n");
        h.useReview(Review::Mode::Answers);
        h.start();
        QCOMPARE(h.captions(), QStringLiteral("a1|a2|a3|a4|a5|a6"));
        h.toggle(1);
        h.toggle(6);
        h.next();
        h.next();
        h.form->Button6->click();
        const QStringList six = h.visible();
        for (const char *name : {"CheckBox11", "CheckBox12", "Label59"})
            QVERIFY2(six.contains(QString::fromLatin1(name)), name);
        QVERIFY(!six.contains(QStringLiteral("Label58"))); // the fifth is not keyed
        QVERIFY(h.form->CheckBox12->isChecked());
        QVERIFY(!h.form->CheckBox11->isChecked());
        QCOMPARE(h.text(QStringLiteral("CheckBox12")), QStringLiteral("a6"));
        for (auto [box, mark] : {std::pair{h.form->CheckBox5, h.form->Label44},
                                 std::pair{h.form->CheckBox7, h.form->Label46},
                                 std::pair{h.form->CheckBox12, h.form->Label59}})
            QVERIFY(qAbs(box->geometry().center().y() - mark->geometry().center().y()) <= 1);
        QVERIFY(!h.form->Label48->geometry().intersects(h.form->CheckBox12->geometry()));
        QVERIFY(h.form->CheckBox12->geometry().bottom() < h.form->Button7->geometry().top());
        h.form->Button8->click();
        QVERIFY(!h.form->CheckBox11->isVisible());
        QVERIFY(!h.form->CheckBox12->isVisible());
        QCOMPARE(h.form->CheckBox5->geometry(), QRect(104, 216, 497, 49));
        // The marks back where four's always were.
        for (auto [mark, y] : {std::pair{h.form->Label44, 228}, std::pair{h.form->Label45, 272},
                               std::pair{h.form->Label46, 312}, std::pair{h.form->Label47, 352}})
            QCOMPARE(mark->pos(), QPoint(16, y));
        QCOMPARE(h.form->Label48->pos(), QPoint(104, 380));
    }

    // A tick the key does not have is marked apart from the keyed variants, in its own ink
    // and words for a screen reader, only where the keyed ones show; a right answer's line
    // is green and a wrong one's red. In the contrast palette each reads 4.5:1 and more.
    void wrongTicksApart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("contrast");
        QTest::addColumn<QStringList>("marks"); // per box: k keyed, w a wrong tick, . none
        const QStringList answers{QStringLiteral("kwkw"), QStringLiteral("k.k.")};
        const QStringList marks{QStringLiteral("...."), QStringLiteral("....")};
        QTest::newRow("answers") << int(Review::Mode::Answers) << false << answers;
        QTest::newRow("answers, contrast") << int(Review::Mode::Answers) << true << answers;
        QTest::newRow("marks") << int(Review::Mode::Marks) << false << marks;
        QTest::newRow("marks, contrast") << int(Review::Mode::Marks) << true << marks;
    }
    void wrongTicksApart()
    {
        QFETCH(int, mode);
        QFETCH(bool, contrast);
        QFETCH(QStringList, marks);
        Harness h;
        h.write(Blocks::question("Q1", "+-+-") + Blocks::question("Q2", "+-+-") + "EXIT\n");
        h.useReview(Review::Mode(mode));
        if (contrast)
            Contrast::apply(h.form.get());
        h.start();
        h.toggle(2);
        h.toggle(4);
        h.next();
        h.toggle(1);
        h.toggle(3);
        h.next();
        h.form->Button6->click();
        const QColor window = h.form->palette().color(QPalette::Window);
        QLabel *const labels[] = {h.form->Label44, h.form->Label45, h.form->Label46,
                                  h.form->Label47};
        QCheckBox *const boxes[] = {h.form->CheckBox5, h.form->CheckBox6, h.form->CheckBox7,
                                    h.form->CheckBox8};
        QColor verdictInk[2];
        for (int q = 0; q < 2; ++q) {
            QString seen;
            QColor keyedInk, wrongInk;
            for (int k = 0; k < 4; ++k) {
                const QColor ink = labels[k]->palette().color(QPalette::WindowText);
                const QString said = boxes[k]->accessibleDescription();
                if (!labels[k]->isVisible()) {
                    seen += QLatin1Char('.');
                    QCOMPARE(said, QString());
                } else if (labels[k]->text() == QStringLiteral("ошибка")) {
                    seen += QLatin1Char('w');
                    wrongInk = ink;
                    QCOMPARE(said, QStringLiteral("отмечен ошибочно: неверный вариант"));
                } else {
                    QCOMPARE(labels[k]->text(), QStringLiteral("верный"));
                    seen += QLatin1Char('k');
                    keyedInk = ink;
                    QCOMPARE(said, QStringLiteral("верный вариант"));
                }
                if (contrast && labels[k]->isVisible())
                    QVERIFY2(Contrast::ratio(ink, window) >= 4.5, qPrintable(ink.name()));
            }
            QCOMPARE(seen, marks[q]);
            if (wrongInk.isValid())
                QVERIFY(wrongInk != keyedInk);
            verdictInk[q] = h.form->Label48->palette().color(QPalette::WindowText);
            if (contrast)
                QVERIFY2(Contrast::ratio(verdictInk[q], window) >= 4.5,
                         qPrintable(verdictInk[q].name()));
            h.form->Button8->click();
        }
        // «Ответ неверный» and «Ответ верный»; with answers both lines give the points.
        QCOMPARE(verdictInk[0] != verdictInk[1], mode == int(Review::Mode::Marks));
        QCOMPARE(verdictInk[0], Contrast::ink(h.form.get(), Qt::red));
    }

    // The keys of the question screen: Enter goes on; the arrows turn the page whatever
    // button has the focus; Backspace goes back, from the first question to the grade.
    void keys()
    {
        Reviewing h(Review::Mode::Answers);
        h.answerAll();
        h.form->Button6->click();
        QCOMPARE(h.form->focusWidget(), h.form->Button8);
        h.press(Qt::Key_Return);
        QCOMPARE(h.form->ReviewIndex, 1);
        h.press(Qt::Key_Right);
        QCOMPARE(h.form->ReviewIndex, 2);
        // At the last question Next is off and the focus has gone to Back.
        QCOMPARE(h.form->focusWidget(), h.form->Button7);
        h.press(Qt::Key_Return);
        h.press(Qt::Key_Right);
        QCOMPARE(h.form->ReviewIndex, 2);
        h.press(Qt::Key_Left);
        QCOMPARE(h.form->ReviewIndex, 1);
        h.press(Qt::Key_Backspace);
        QCOMPARE(h.form->ReviewIndex, 0);
        h.press(Qt::Key_Backspace);
        QCOMPARE(h.visible(), Harness::names(Results + QStringLiteral(" Button6")));
        QCOMPARE(h.form->focusWidget(), h.form->Button6);
    }

    // Again from the review starts a run as always; the time left running out while the
    // pupil reads does not put the grade over the review; Exit leaves.
    void againTimeAndExit()
    {
        Reviewing h(Review::Mode::Marks);
        h.answerAll();
        h.form->Button6->click();
        h.tick(int(h.form->TimeLeft));
        QCOMPARE(h.visible(), Harness::names(ReviewScreen));
        h.again();
        QVERIFY(h.boxes.isEmpty());
        QCOMPARE(h.text(QStringLiteral("Label1")), QStringLiteral("Q1"));
        QVERIFY(!h.form->Button8->isVisible() && !h.form->Label43->isVisible());
        QVERIFY(h.form->Panel1->isVisible());
        QVERIFY(h.reviewed.items().isEmpty());
        h.next();
        h.next();
        h.next();
        h.form->Button6->click();
        QCOMPARE(h.text(QStringLiteral("Label42")), QStringLiteral("Вопрос 1 из 3"));
        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        QVERIFY(!h.form->isVisible());
    }

    // Without the option the results screen is as it always was, also when the time ran
    // out; with it, a run the time ended says so and reviews the questions it took.
    void offAndEmpty_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("added");
        QTest::newRow("off") << int(Review::Mode::Off) << true << QString();
        QTest::newRow("off, the time ran out") << int(Review::Mode::Off) << false << QString();
        QTest::newRow("on, nothing answered")
            << int(Review::Mode::Answers) << false << QStringLiteral(" Button6 Label56");
        QTest::newRow("on, answered")
            << int(Review::Mode::Answers) << true << QStringLiteral(" Button6");
    }
    void offAndEmpty()
    {
        QFETCH(int, mode);
        QFETCH(bool, answer);
        QFETCH(QString, added);
        Reviewing h{Review::Mode(mode)};
        if (answer) {
            h.answerAll();
        } else {
            h.start();
            h.tick(int(h.form->TimeLeft));
        }
        QCOMPARE(h.visible(), Harness::names(Results + added));
    }

    // The time runs out on question 2 of 3: the grade's screen says one counted, and the
    // review pages through all three, the one on screen and the one never shown as such.
    void timeUpReviewsEveryQuestion_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("first");
        QTest::newRow("marks") << int(Review::Mode::Marks) << QStringLiteral("Ответ неверный");
        QTest::newRow("answers") << int(Review::Mode::Answers)
                                 << QStringLiteral("Баллы за вопрос: 3 из 4");
    }
    void timeUpReviewsEveryQuestion()
    {
        QFETCH(int, mode);
        QFETCH(QString, first);
        Reviewing h{Review::Mode(mode)};
        h.start();
        h.toggle(1);
        h.next();
        h.toggle(2);
        h.tick(int(h.form->TimeLeft));
        QCOMPARE(h.text(QStringLiteral("Label56")),
                 QStringLiteral("Время вышло. Засчитано вопросов: 1 из 3."));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("12"));
        h.form->Button6->click();
        QVERIFY(!h.form->Label56->isVisible());
        const QStringList verdicts{first, QStringLiteral("Не засчитан: время вышло"),
                                   QStringLiteral("Не показан: время вышло")};
        const QStringList texts{QStringLiteral("Q1\nline two"), QStringLiteral("Q2\nline two"),
                                QString()};
        const QStringList ticks{QStringLiteral("x..."), QStringLiteral(".x.."), QString()};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(h.text(QStringLiteral("Label42")),
                     QStringLiteral("Вопрос %1 из 3").arg(i + 1));
            QCOMPARE(h.form->Label43->text(), texts[i]);
            QCOMPARE(h.text(QStringLiteral("Label48")), verdicts[i]);
            if (!ticks[i].isEmpty())
                QCOMPARE(h.ticks(), ticks[i]);
            QCOMPARE(h.form->CheckBox5->isVisible(), i < 2);
            h.form->Button8->click();
        }
        while (h.form->Button7->isVisible())
            h.form->Button7->click();
        QVERIFY(h.form->Label56->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3"));
    }

    // The folder refuses the record while the pupil is in the review: the line that says
    // where the result went is there on the way back to the grade, not over the review.
    void keptLineAfterReview()
    {
        Reviewing h(Review::Mode::Marks);
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.start();
        h.identify(QStringLiteral("Ученик"), QStringLiteral("10А"));
        Journal::setFaultHook([results](Journal::Step s, const QString &dir) {
            return s == Journal::Step::Open && dir == results ? EACCES : 0;
        });
        for (int i = 0; i < 3; ++i)
            h.next();
        h.form->Button6->click();
        h.flushJournal();
        Journal::setFaultHook({});
        QVERIFY(!h.form->Label41->isVisible());
        h.form->Button7->click();
        QVERIFY(h.form->Label41->isVisible());
    }

    // The record is the same whatever the review is used for.
    void recordUntouched()
    {
        Reviewing h(Review::Mode::Answers);
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.start();
        h.identify(QStringLiteral("Ученик"), QStringLiteral("10А"));
        for (const char *t : Ticks) {
            for (const char *c = t; *c; ++c)
                h.toggle(*c - '0');
            h.next();
        }
        h.flushJournal();
        const QStringList files = QDir(results).entryList({QStringLiteral("*.json")});
        QCOMPARE(files.size(), 1);
        QFile f(QDir(results).filePath(files.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        h.form->Button6->click();
        h.form->Button8->click();
        h.form->Button7->click();
        h.form->Button7->click();
        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        h.flushJournal();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(results).entryList({QStringLiteral("*.json")}), files);
    }
};

QTEST_MAIN(TestReview)
#include "tst_review.moc"
