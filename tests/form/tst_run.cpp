// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Blocks.h"
#include "support/Harness.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>

namespace {

// A one-question block with the given marks ("+--+") and variants a1 to a4.
QByteArray question(const char *marks, const char *text = "Q")
{
    // The order of the arguments turns round here: marks come first so that the text can default
    // to "Q", which is what the tests then look for on the panel.
    return Blocks::question(text, marks);
}

// With the default marks no variant is correct, so a question left untouched earns its full 4
// points and each tick costs one. At least one question is needed for a run: a file with nothing
// before EXIT is refused.
QByteArray test(int questions, const char *marks = "----")
{
    QByteArray b;
    for (int i = 0; i < questions; ++i)
        b += question(marks);
    return b + "EXIT\n";
}

// The lists of screens are compared whole with what the form shows, so a widget left over from the
// screen before fails a test just as a missing one does.
const QString Welcome = QStringLiteral(
    "Button4 Label11 Label26 Label27 Label28 Label29 Label30 Label31 Label32 Label33 Label34 "
    "Label35 Label36 Label37");
// The question screen with all four variants present. A question with fewer hides the spare boxes,
// so this list does not fit it.
const QString Question = QStringLiteral(
    "Button1 Button3 CheckBox1 CheckBox2 CheckBox3 CheckBox4 Label9 Label10 Label11 Label20 "
    "Label21 Label22 Label23 Label24 Label25 Label30 Panel1 ProgressBar1");
const QString Results = QStringLiteral(
    "Button2 Button3 Label11 Label12 Label13 Label14 Label15 Label16 Label17 Label18 Label19 "
    "Label30 Panel1");
// The results screen without Label12 to Label19: a run stopped by its file shows neither points
// nor grade, but keeps Again (Button2) and Exit (Button3).
const QString Stopped = QStringLiteral("Button2 Button3 Label11 Label30 Panel1");

} // namespace

class TestRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A question is worth 4 points and loses one for each box whose tick differs from its mark.
    // With marks "+-+-" and all four ticked, boxes 2 and 4 are wrong, so 4 - 2 = 2; with "-+--"
    // and only box 1 ticked, boxes 1 and 2 are both wrong, which again leaves 2.
    void scoring_data()
    {
        QTest::addColumn<QString>("marks");
        // One character per box: 'x' is one click, '2' is two clicks, anything else is none.
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("points");
        QTest::newRow("one correct, nothing ticked") << "+---"
                                                     << "----"
                                                     << "3";
        QTest::newRow("one correct, all four ticked") << "+---"
                                                      << "xxxx"
                                                      << "1";
        QTest::newRow("two correct, all four ticked") << "+-+-"
                                                      << "xxxx"
                                                      << "2";
        QTest::newRow("one correct, ticked alone") << "-+--"
                                                   << "-x--"
                                                   << "4";
        QTest::newRow("one correct, the wrong one ticked") << "-+--"
                                                           << "x---"
                                                           << "2";
        QTest::newRow("two correct, one of them ticked") << "++--"
                                                         << "x---"
                                                         << "3";
        QTest::newRow("three correct, all three ticked") << "+++-"
                                                         << "xxx-"
                                                         << "4";
        QTest::newRow("none correct, none ticked") << "----"
                                                   << "----"
                                                   << "4";
        QTest::newRow("all correct, none ticked") << "++++"
                                                  << "----"
                                                  << "0";
        QTest::newRow("ticked twice is not ticked") << "+---"
                                                    << "2---"
                                                    << "3";
    }
    void scoring()
    {
        QFETCH(QString, marks);
        QFETCH(QString, ticks);
        QFETCH(QString, points);
        Harness h;
        h.write(question(marks.toLatin1().constData()) + "EXIT\n");
        h.start();
        // Boxes are numbered from 1 and the string from 0, hence k - 1. The inner loop turns the
        // character into a number of clicks, so '2' goes through the ticked state and back.
        for (int k = 1; k <= 4; ++k)
            for (int n = ticks[k - 1] == QLatin1Char('x')   ? 1
                         : ticks[k - 1] == QLatin1Char('2') ? 2
                                                            : 0;
                 n > 0; --n)
                h.toggle(k);
        h.next();
        // Label14 holds the points earned and Label17 the most that could be earned, 4 for each
        // question.
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("4"));
    }

    // Ten questions with no correct variant: every tick costs one point of 40.
    void grades_data()
    {
        // The rows sit on both sides of each bound. A bound belongs to the lower grade: up to 50%
        // is a 2, up to 70% a 3, up to 90% a 4, and above that a 5. So 28 of 40, exactly 70%, is
        // still a 3, and 29 is the first 4.
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("grade");
        QTest::newRow("0 of 40") << 0 << "2";
        QTest::newRow("20 of 40 is 50%: the bound gives 2") << 20 << "2";
        QTest::newRow("21 of 40 is 52.5%") << 21 << "3";
        QTest::newRow("28 of 40 is 70%: the bound gives 3") << 28 << "3";
        QTest::newRow("29 of 40 is 72.5%") << 29 << "4";
        QTest::newRow("36 of 40 is 90%: the bound gives 4") << 36 << "4";
        QTest::newRow("37 of 40 is 92.5%") << 37 << "5";
        QTest::newRow("40 of 40") << 40 << "5";
    }
    void grades()
    {
        QFETCH(int, points);
        QFETCH(QString, grade);
        Harness h;
        h.write(test(10));
        h.start();
        // The points to lose are spent from the first question on, four to a question. For 21
        // points, 19 must go: questions 1 to 4 lose 16, question 5 loses 3, and the other five
        // stay untouched.
        int toLose = 40 - points;
        for (int q = 0; q < 10; ++q) {
            // The counter is tested before each click, so the row with 40 points clicks nothing
            // and no row loses a point too many.
            for (int k = 1; k <= 4 && toLose > 0; ++k, --toLose)
                h.toggle(k);
            h.next();
        }
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(points));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("40"));
        QCOMPARE(h.text(QStringLiteral("Label19")), grade);
    }

    // Lines of the panel and captions of the boxes are each joined with '|' for comparison; marks
    // has one character per box, '+' for a correct variant.
    void fileShapes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QString>("marks");
        // Three files share this expectation, so neither the kind of line ending nor a missing
        // last one may leave a trace. A carriage return kept at the end of a line would show up in
        // the text, the captions or the marks.
        const QString two = QStringLiteral("What is 2 + 2?|Pick one.");
        const QString twoCaptions = QStringLiteral("3|4|5|22");
        QTest::newRow("LF") << "two-questions-lf.txt" << two << twoCaptions << "-+--";
        QTest::newRow("CR LF") << "two-questions-crlf.txt" << two << twoCaptions << "-+--";
        QTest::newRow("no final line feed")
            << "no-final-line-feed.txt" << two << twoCaptions << "-+--";
        // The two lines beyond the eighth must be read and dropped. If reading stopped at eight,
        // they would be met where the variants are expected and the captions would not come out as
        // a to d.
        QTest::newRow("ten text lines show eight")
            << "ten-text-lines.txt"
            << "text line 1|text line 2|text line 3|text line 4|text line 5|text line 6|text line "
               "7|text line 8"
            << "a|b|c|d"
            << "+---";
        QTest::newRow("only '+' itself marks correct") << "mark-lines.txt"
                                                       << "Marks"
                                                       << "plus and a blank|plus|a word|plus again"
                                                       << "-+-+";
        // The same text is expected from UTF-8, with and without the byte-order mark, and from
        // Windows-1251, so the form has to tell the encodings apart from the file alone.
        const QString ru = QStringLiteral("Сколько бит в байте?");
        const QString ruCaptions = QStringLiteral("4|Восемь|16|Десять");
        QTest::newRow("UTF-8") << "utf8.txt" << ru << ruCaptions << "-+--";
        QTest::newRow("UTF-8 with a byte-order mark")
            << "utf8-bom.txt" << ru << ruCaptions << "-+--";
        QTest::newRow("Windows-1251, CR LF") << "cp1251-crlf.txt" << ru << ruCaptions << "-+--";
        // Qt takes a single '&' in the text of a check box as the sign of a shortcut letter and
        // can read tags in a label as formatting. The expected strings keep both as plain
        // characters, including the doubled "&&".
        QTest::newRow("markup and '&' shown as written") << "literal-text.txt"
                                                         << "<b>not bold</b> & <img src=x>"
                                                         << "A & B|<i>x</i>|&&|C"
                                                         << "+---";
    }
    void fileShapes()
    {
        QFETCH(QString, file);
        QFETCH(QString, panel);
        QFETCH(QString, captions);
        QFETCH(QString, marks);
        Harness h;
        h.write(fixture(file));
        h.start();
        // Messages the form raises are collected in boxes, so an empty list means that the file
        // was accepted without a word.
        QCOMPARE(h.boxes, QStringList());
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.panelText(), panel);
        QCOMPARE(h.captions(), captions);
        QCOMPARE(h.marks(), marks);
        // A QLabel left at its default format guesses from the text whether it is rich text, and a
        // question that begins with a tag would then be drawn formatted. The format has to be set,
        // since the text alone reads back the same either way.
        QCOMPARE(h.form->Label1->textFormat(), Qt::PlainText);
    }

    // A file the run cannot go through stops the run with a message that names
    // the line; Again and Exit still work and the countdown does not end it.
    void brokenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("box");
        // The first arg() fills %1 with the line number and the second fills %2 with the reason,
        // so the order of the two calls matters.
        const QString at = QStringLiteral("Ошибка в файле вопросов QWST.txt, строка %1: %2.");
        QTest::newRow("ends before EXIT")
            << "no-exit.txt"
            << at.arg(4).arg(QStringLiteral("файл кончился, а строки «EXIT» в нём нет"));
        QTest::newRow("only EXIT: no questions")
            << "only-exit.txt"
            << at.arg(1).arg(QStringLiteral("до строки «EXIT» нет ни одного вопроса (строки «#»)"));
        QTest::newRow("cut short in its text")
            << "cut-in-text.txt"
            << at.arg(4).arg(
                   QStringLiteral("ожидалась строка текста вопроса или «END.», а в ней «EXIT»"));
        QTest::newRow("cut short in its variants")
            << "cut-in-variants.txt"
            << at.arg(9).arg(
                   QStringLiteral("ожидалась строка текста варианта ответа, а в ней «EXIT»"));
        QTest::newRow("blank line between blocks")
            << "blank-line-between-blocks.txt"
            << at.arg(15).arg(QStringLiteral(
                   "ожидалась строка «#» (следующий вопрос) или «EXIT», а в ней пусто"));
    }
    void brokenFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, box);
        Harness h;
        h.write(fixture(file));
        h.start();
        // Exactly one message for one start, with the line number and the reason word for word.
        QCOMPARE(h.boxes, QStringList{box});
        QCOMPARE(h.visible(), Harness::names(Stopped));
        // The panel has to speak of the line as well, so that the reason is still on screen once
        // the message has been closed.
        QVERIFY2(h.panelText().contains(QStringLiteral("строка")), qPrintable(h.panelText()));

        // Five ticks past the whole budget. Reaching zero normally brings up the results, and here
        // that would put a grade over a run that never took place.
        h.tick(int(h.form->TotalTime) + 5);
        QCOMPARE(h.visible(), Harness::names(Stopped));

        // Again reads the same bad file, so the same message comes a second time and the screen
        // stays as it was.
        h.again();
        QCOMPARE(h.boxes, (QStringList{box, box}));
        QCOMPARE(h.visible(), Harness::names(Stopped));

        // Mended between runs, the file is read afresh.
        h.write(test(1));
        // The count stays at two after this: the good file adds no message, and the form leaves
        // the stopped state for an ordinary first question.
        h.again();
        QCOMPARE(h.boxes.size(), 2);
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.panelText(), QStringLiteral("Q"));

        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        QVERIFY(!h.form->isVisible());
    }

    // The bad line comes after a sound question, yet the run is refused at the start and question
    // 1 is never offered for an answer.
    void stalledRunDoesNotScoreAgain()
    {
        Harness h;
        // Question 1 is fine; a stray line follows it.
        h.write(question("----") + "stray\n" + question("----") + "EXIT\n");
        h.start();
        QCOMPARE(h.boxes.size(), 1);
        QVERIFY2(h.boxes.first().contains(QStringLiteral("строка 15:")),
                 qPrintable(h.boxes.first()));
        QVERIFY(h.boxes.first().contains(QStringLiteral("«stray»")));
        // Question 1 has no correct variant and would give 4 points untouched, so a score of 0
        // proves that it was not counted. With Next hidden it cannot be counted later either.
        QCOMPARE(h.form->Score, 0);
        QVERIFY(!h.form->Button1->isVisible());
    }

    // One run from the welcome screen to the grade and into the next run, checking at each step
    // both the set of widgets and what they say.
    void screensStepByStep()
    {
        Harness h;
        h.write(fixture(QStringLiteral("two-questions-lf.txt")));
        QCOMPARE(h.visible(), Harness::names(Welcome));
        h.start();
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        // Box 2 is the correct one in the first question; boxes 1 and 3, the even numbers 2 and 8,
        // are correct in the second. That makes 4 + 4 = 8 of 8, or 100%, and a grade of 5.
        h.toggle(2);
        h.next();
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("2"));
        QCOMPARE(h.panelText(), QStringLiteral("Which are even?"));
        QCOMPARE(h.captions(), QStringLiteral("2|3|8|9"));
        // Boxes start unticked on every question.
        QVERIFY(!h.form->CheckBox2->isChecked());
        h.toggle(1);
        h.toggle(3);
        h.next();
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("8"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("8"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("5"));
        // The lime panel stays, empty, above the results.
        QCOMPARE(h.panelText(), QString());

        h.again();
        // Again goes straight to question 1, past the welcome screen, and has to reset the number,
        // the score and the time. The 40 below is two questions at 20 seconds each.
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.form->Score, 0);
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("40"));
        QCOMPARE(h.boxes, QStringList());
    }

    // The first question is also the last here, so the first Next must lead to the results without
    // looking for another block. The correct variant is left unticked, hence 3 of 4.
    void oneQuestion()
    {
        Harness h;
        h.write(test(1, "+---"));
        h.start();
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        h.next();
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("4"));
    }

    void fewerVariantsLeaveNothingBehind()
    {
        Harness h;
        h.write(fixture(QStringLiteral("three-variants.txt")));
        h.start();
        // The correct fourth variant of question 1 matters below, since question 2 has no fourth
        // variant to overwrite it.
        QCOMPARE(h.marks(), QStringLiteral("---+"));
        h.next(); // 3 points: the correct fourth left unticked
        QCOMPARE(h.captions(), QStringLiteral("b1|b2|b3|"));
        // The fourth mark must be cleared along with its caption. A '+' left from question 1 would
        // count the hidden box as wrong and cost a point the pupil could not save: the total would
        // be 6 instead of 3 + 4 = 7.
        QCOMPARE(h.marks(), QStringLiteral("+---"));
        QVERIFY(!h.form->CheckBox4->isVisible());
        h.toggle(1);
        h.next(); // 4 points
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("7"));
        // The box hidden for the second question has to come back when a question with four
        // variants is shown again.
        h.again();
        QVERIFY(h.form->CheckBox4->isVisible());
        QCOMPARE(h.captions(), QStringLiteral("a1|a2|a3|a4"));
    }

    // A fifth variant shows in a box of its own and counts; the next question of four has
    // its four boxes where they always were.
    void fifthVariantShown()
    {
        Harness h;
        h.write(fixture(QStringLiteral("five-variants.txt")));
        h.start();
        QCOMPARE(h.captions(), QStringLiteral("a1|a2|a3|a4|a5"));
        QCOMPARE(h.marks(), QStringLiteral("-+--+"));
        QVERIFY(h.form->CheckBox9->isVisible());
        QVERIFY(!h.form->CheckBox10->isVisible());
        QCOMPARE(h.form->CheckBox1->geometry(), QRect(104, 212, 513, 32));
        // Clear of the time's labels under it.
        QCOMPARE(h.form->CheckBox9->geometry(), QRect(104, 340, 513, 32));
        QVERIFY(h.form->CheckBox9->geometry().bottom() < h.form->Label21->y());
        // A screen reader hears the fifth by its caption, after the fourth.
        QAccessibleInterface *fifth = QAccessible::queryAccessibleInterface(h.form->CheckBox9);
        QVERIFY(fifth);
        QCOMPARE(fifth->text(QAccessible::Name), QStringLiteral("a5"));
        QCOMPARE(h.form->CheckBox4->nextInFocusChain(), h.form->CheckBox9);
        h.toggle(2);
        h.toggle(5);
        h.next(); // all five right: 4
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("2"));
        QCOMPARE(h.panelText(), QStringLiteral("Next one"));
        QCOMPARE(h.captions(), QStringLiteral("b1|b2|b3|b4"));
        QVERIFY(!h.form->CheckBox9->isVisible());
        QCOMPARE(h.form->CheckBox1->geometry(), QRect(104, 216, 497, 49));
        QCOMPARE(h.form->CheckBox4->geometry(), QRect(104, 344, 513, 33));
        h.toggle(1);
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("8"));
    }

    // A question of four after one of six draws its boxes pixel for pixel as the first
    // question of four did.
    void fourAfterSixDrawsAsBefore()
    {
        Harness h;
        const QByteArray four = Blocks::question("Q", "+-+-");
        h.write(four + Blocks::question("Q", "+-+--+") + four + "EXIT\n");
        h.start();
        const QRect boxes(0, 196, 688, 180);
        const QImage first = h.form->grab(boxes).toImage();
        h.next();
        QVERIFY(h.form->CheckBox10->isVisible());
        QVERIFY(h.form->grab(boxes).toImage() != first);
        h.next();
        QCOMPARE(h.form->grab(boxes).toImage(), first);
    }

    void countdown()
    {
        Harness h;
        h.write(test(3));
        // These ticks come before any run. If they were counted, the run would begin with less
        // than its 60 seconds, three questions at 20 each.
        h.tick(100); // a while on the welcome screen changes nothing
        h.start();
        auto *bar = h.form->ProgressBar1;
        QCOMPARE(h.text(QStringLiteral("Label20")), QStringLiteral("60"));
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("60"));
        QCOMPARE(bar->maximum(), 60);
        QCOMPARE(bar->value(), 60);
        // One tick is one second of the run. Label22 and the bar go down with it while Label20,
        // the whole budget, stays.
        h.tick();
        QCOMPARE(h.text(QStringLiteral("Label20")), QStringLiteral("60"));
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("59"));
        QCOMPARE(bar->value(), 59);
        // With the tick before, 59 of the 60 seconds are gone. The question must still be on
        // screen with 1 second left; only the next tick ends the run.
        h.tick(58);
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.text(QStringLiteral("Label22")), QStringLiteral("1"));
        h.tick();
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("0"));
        // The maximum covers the whole test, 3 × 4 = 12, although nothing was answered. Otherwise
        // a pupil who ran out of time would be graded on the answered part alone.
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("12"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("2"));
        // Ticks after the end still lower TimeLeft, down to -5 here. Since the value goes below
        // zero, nothing may take a negative one for a new end of the run.
        h.tick(5);
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.form->TimeLeft, -5);
    }

    // Only questions answered with Next count; the one on screen does not.
    void timeUpScoresOnlyAnswered()
    {
        Harness h;
        h.write(test(3, "+---"));
        h.start();
        h.toggle(1);
        h.next(); // 4
        h.toggle(1);
        // The box ticked before this is the correct one in question 2, so counting the question on
        // screen would give 8 points instead of 4.
        h.tick(60);
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("4"));
    }

    void timeUpAfterTheEndChangesNothing()
    {
        Harness h;
        h.write(test(1, "+---"));
        h.start();
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("4"));
        // One question gives 20 seconds, so 25 ticks cross zero while the results are already up.
        // Showing them again must not score the last question twice: 3 of 4 is 75%, a 4.
        h.tick(25); // passes 0, which shows the results once more
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("4"));
    }

    // The two rows differ in why the file cannot be opened: the name is absent, or it belongs to a
    // folder.
    void missingFile_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("box");
        QTest::newRow("no file") << false << "File not found.";
        QTest::newRow("a folder in its place") << true << "File access denied.";
    }
    void missingFile()
    {
        QFETCH(bool, folder);
        QFETCH(QString, box);
        Harness h;
        if (folder)
            QDir(h.dir.path()).mkdir(QStringLiteral("QWST.txt"));
        h.start();
        QCOMPARE(h.boxes, QStringList{box});
        QCOMPARE(h.visible(), Harness::names(Welcome));
        // No time is set when the file does not open, so the welcome screen has no countdown
        // running behind it.
        QCOMPARE(h.form->TimeLeft, 0);

        // The folder has to go first, because the test file written next needs the same name.
        if (folder)
            QDir(h.dir.path()).rmdir(QStringLiteral("QWST.txt"));
        h.write(test(2));
        h.start();
        QCOMPARE(h.boxes.size(), 1);
        QCOMPARE(h.visible(), Harness::names(Question));

        // From the results screen too: the screen stays and Again works later.
        h.next();
        h.next();
        QFile::remove(h.dir.filePath(QStringLiteral("QWST.txt")));
        h.again();
        // The file has been deleted by now, so the second message is the same in both rows,
        // whatever the first one was.
        QCOMPARE(h.boxes, (QStringList{box, QStringLiteral("File not found.")}));
        QCOMPARE(h.visible(), Harness::names(Results));
    }

    void againReleasesTheFile()
    {
        Harness h;
        h.write(test(1));
        h.start();
        h.next();
        const auto fds = [] { return openHandles(); };
        // Counted after one complete run, so that handles the process opens once and keeps are
        // already included. What grows from here on comes from the repeated runs.
        const auto before = fds();
        if (before < 0)
            QSKIP("no handle count here");
        // A handle left open by each run would add 1000 to the count, far from anything that could
        // pass for noise, and the comparison below allows no difference at all.
        for (int i = 0; i < 1000; ++i) {
            h.again();
            h.next();
        }
        QCOMPARE(fds(), before);
        QCOMPARE(h.boxes, QStringList());
    }

    // The bundled test, taken with its answer key (examples/answer-key.py computes
    // it). Half of its variants are correct, so a pupil who ticks nothing, or
    // everything, gets exactly 50 %: a 2.
    void sampleTest_data()
    {
        // There are 28 questions and so 112 boxes, 56 of them correct. Ticking nothing misses
        // those 56 and ticking everything hits the 56 wrong ones: 112 - 56 = 56 either way, and
        // exactly 50% belongs to the lower grade.
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("grade");
        QTest::newRow("every answer right") << "key"
                                            << "112"
                                            << "5";
        QTest::newRow("nothing ticked") << "nothing"
                                        << "56"
                                        << "2";
        QTest::newRow("every box ticked") << "everything"
                                          << "56"
                                          << "2";
    }
    void sampleTest()
    {
        QFETCH(QString, ticked);
        QFETCH(QString, points);
        QFETCH(QString, grade);
        // One inner list per question, in the order of the file, with the numbers of the correct
        // boxes counted from 1. Its length also gives the expected budget and maximum below, so it
        // has to change together with the sample test.
        const QList<QList<int>> key = {
            {2, 4}, {1, 2, 4}, {3},       {2, 3, 4}, {2, 4},    {1, 3},    {2},
            {4},    {2, 4},    {2, 3, 4}, {1, 2, 4}, {1, 3, 4}, {1, 2, 3}, {2},
            {2, 4}, {3},       {1, 3},    {2},       {1, 2, 4}, {3},       {1, 2, 3},
            {1},    {1},       {2, 3},    {2, 3},    {1, 4},    {1, 2, 3}, {2, 3}};
        Harness h;
        // The path is put together by the compiler from two adjacent string literals, so the build
        // must define EXAMPLES_DIR with its quotes.
        QFile sample(QStringLiteral(EXAMPLES_DIR "/QWST.txt"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        h.write(sample.readAll());
        h.start();
        QCOMPARE(h.text(QStringLiteral("Label20")), QString::number(key.size() * 20));
        QCOMPARE(h.form->QuestionsEncoding, TextEncoding::Windows1251);
        for (int q = 0; q < key.size(); ++q) {
            QCOMPARE(h.text(QStringLiteral("Label10")), QString::number(q + 1));
            QVERIFY(!h.captions().contains(QStringLiteral("CheckBox")));
            // Only the number of correct variants is compared here. Whether they are the right
            // ones comes out in the row that ticks the key, which must reach all 112 points.
            QCOMPARE(h.marks().count(QLatin1Char('+')), key[q].size());
            if (ticked == QLatin1String("key"))
                for (int k : key[q])
                    h.toggle(k);
            if (ticked == QLatin1String("everything"))
                for (int k = 1; k <= 4; ++k)
                    h.toggle(k);
            h.next();
        }
        QCOMPARE(h.boxes, QStringList());
        QCOMPARE(h.visible(), Harness::names(Results));
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(key.size() * 4));
        QCOMPARE(h.text(QStringLiteral("Label19")), grade);
    }

    // Reading never holds a whole line: a line of tens of megabytes, or a file
    // without a single line feed, costs no more memory than a short one.
    void hugeLinesStayBounded_data()
    {
        QTest::addColumn<bool>("lineFeeds");
        QTest::addColumn<QString>("box");
        QTest::newRow("a 64 MB question line") << true << QString();
        QTest::newRow("64 MB without a line feed")
            << false
            << QStringLiteral("Ошибка в файле вопросов QWST.txt, строка 2: файл кончился, а строки "
                              "«EXIT» в нём нет.");
    }
    void hugeLinesStayBounded()
    {
        QFETCH(bool, lineFeeds);
        QFETCH(QString, box);
        Harness h;
        {
            // The file is written piece by piece, not through h.write(), to keep the test's own
            // memory small. The peak measured below does not come down again, so 64 MB held here
            // would raise it beforehand and hide the same growth in the form. The enclosing braces
            // close the file before the run reads it.
            QFile f(h.dir.filePath(QStringLiteral("QWST.txt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lineFeeds ? "#\nQWST:\n" : "#");
            // 1 << 20 bytes is 1 MB, written 64 times.
            const QByteArray chunk(1 << 20, 'x');
            for (int i = 0; i < 64; ++i)
                f.write(chunk);
            if (lineFeeds)
                f.write("\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        }
        const auto peak = [] { return procStatus("VmHWM:"); };
        // VmHWM is the highest resident memory the process has had so far, so the difference taken
        // after the start is the extra need of reading the file.
        const qint64 before = peak();
        h.start();
        QCOMPARE(h.boxes, box.isEmpty() ? QStringList() : QStringList{box});
        if (lineFeeds) {
            // A line cut short keeps at most TextLine::Keep characters, and one more is allowed
            // for the ellipsis (U+2026) that shows the cut.
            QVERIFY(h.form->Label1->text().size() <= TextLine::Keep + 1);
            QVERIFY(h.form->Label1->text().endsWith(QChar(0x2026)));
            QCOMPARE(h.captions(), QStringLiteral("a|b|c|d"));
        }
        // The kernel gives VmHWM in kB, so the limit is 16 MB, a quarter of the line that was
        // read. Holding the line whole, even once, would go over it.
        QVERIFY2(peak() - before < 16 * 1024, qPrintable(QString::number(peak() - before)));
    }

    void keys_data()
    {
        // In keys a digit is that key, K with a digit is the same digit on the keypad, E is the
        // keypad's Enter, and R is Return. The column question is the number on screen afterwards,
        // so "2" means that the key acted as Next.
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QString>("question");
        QTest::newRow("2 ticks box 2") << true << "2"
                                       << "-x--"
                                       << "1";
        QTest::newRow("1 twice unticks") << true << "11"
                                         << "----"
                                         << "1";
        QTest::newRow("all four") << true << "1234"
                                  << "xxxx"
                                  << "1";
        QTest::newRow("keypad 3") << true << "K3"
                                  << "--x-"
                                  << "1";
        QTest::newRow("5 does nothing") << true << "5"
                                        << "----"
                                        << "1";
        QTest::newRow("Enter is Next") << true << "E"
                                       << "----"
                                       << "2";
        QTest::newRow("Return is Next") << true << "R"
                                        << "----"
                                        << "2";
        // The 1 must be lost, not kept for later: after Enter starts the run, question 1 shows
        // with box 1 unticked.
        QTest::newRow("on the welcome screen only Enter, which is Start") << false << "1E"
                                                                          << "----"
                                                                          << "1";
    }
    void keys()
    {
        QFETCH(bool, started);
        QFETCH(QString, keys);
        QFETCH(QString, ticked);
        QFETCH(QString, question);
        Harness h;
        h.write(test(2));
        if (started)
            h.start();
        // The keys go where the pupil's focus is, here a box or Exit.
        QWidget *focus = started ? static_cast<QWidget *>(h.form->CheckBox4) : h.form->Button4;
        // An index is used instead of a range loop because K takes the following character too,
        // through ++i. Return is sent to Exit (Button3) on purpose: it has to mean Next even
        // there, and not press the button.
        for (int i = 0; i < keys.size(); ++i) {
            const QChar k = keys[i];
            if (k == QLatin1Char('E'))
                QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
            else if (k == QLatin1Char('R'))
                QTest::keyClick(h.form->Button3, Qt::Key_Return);
            else if (k == QLatin1Char('K'))
                QTest::keyClick(focus, Qt::Key(Qt::Key_0 + keys[++i].digitValue()),
                                Qt::KeypadModifier);
            else
                QTest::keyClick(focus, Qt::Key(Qt::Key_0 + k.digitValue()));
        }
        QString got;
        for (QCheckBox *b :
             {h.form->CheckBox1, h.form->CheckBox2, h.form->CheckBox3, h.form->CheckBox4})
            got += b->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
        QCOMPARE(got, ticked);
        QCOMPARE(h.text(QStringLiteral("Label10")), question);
        QCOMPARE(h.boxes, QStringList());
    }

    // A double-click or a held key must not skip a question the pupil never saw.
    void nextOncePerPress_data()
    {
        // In presses, D is a double-click, C a click on Next, E a fresh press of Return, and R a
        // repeat sent by a key held down. All rows begin at question 1, so "2" means that exactly
        // one press counted.
        QTest::addColumn<QString>("presses");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("question");
        QTest::newRow("double-click on Next") << "D" << 150 << "2";
        QTest::newRow("two clicks in a hurry") << "CC" << 150 << "2";
        QTest::newRow("two Enters in a hurry") << "EE" << 150 << "2";
        // The interval is 0 here, so time cannot hold anything back: the five repeats have to be
        // refused because they are marked as repeats.
        QTest::newRow("Enter held down") << "ERRRRR" << 0 << "2";
        // The counterpart of the rows above: presses far enough apart must both count, or a quick
        // pupil would be held up.
        QTest::newRow("clicks a double-click interval apart") << "CC" << 0 << "3";
    }
    void nextOncePerPress()
    {
        QFETCH(QString, presses);
        QFETCH(int, interval);
        QFETCH(QString, question);
        Harness h;
        h.write(test(5));
        // The form is expected to follow the system's double-click interval. The setting belongs
        // to the application and not to the form, so each row gives its own value before the run
        // starts.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
        h.start();
        // The pupil reads question 1 for longer than the interval.
        QTest::qWait(interval + 50);
        for (QChar p : presses) {
            if (p == QLatin1Char('D')) {
                // As the window system delivers one: press, release, double-click, release.
                h.next();
                QTest::mouseDClick(h.form->Button1, Qt::LeftButton);
                QTest::mouseRelease(h.form->Button1, Qt::LeftButton);
            } else if (p == QLatin1Char('C')) {
                h.next();
            } else {
                // The event is built by hand because QTest::keyClick cannot mark a key as
                // repeating; the last argument does that for R.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(),
                              p == QLatin1Char('R'));
                // The receiver is looked up for each press, since going to the next question may
                // move the focus.
                QApplication::sendEvent(h.form->focusWidget(), &key);
            }
        }
        QCOMPARE(h.text(QStringLiteral("Label10")), question);
    }

    // The keyboard's focus is where the next key should act: on the first answer
    // while a question shows, on Again once the run is over.
    void focus_data()
    {
        // In steps, S is Start, N is Next, A is Again, and T lets 40 seconds pass, the whole
        // budget of two questions.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("focus");
        QTest::newRow("after Start") << test(2) << "S"
                                     << "CheckBox1";
        QTest::newRow("after Next") << test(2) << "SN"
                                    << "CheckBox1";
        QTest::newRow("after the last Next") << test(2) << "SNN"
                                             << "Button2";
        QTest::newRow("after Again") << test(2) << "SNNA"
                                     << "CheckBox1";
        QTest::newRow("when the time is up") << test(2) << "ST"
                                             << "Button2";
        // The block has no variants, so all the boxes are hidden and the focus must fall on Next.
        // On a hidden box it would leave the keyboard with nothing to act on.
        QTest::newRow("a question without variants")
            << QByteArray("#\nQWST:\nQ\nEND.\nGOTHIC:\nEND.\nEXIT\n") << "S"
            << "Button1";
        QTest::newRow("a run stopped by the file") << QByteArray("#\nQWST:\nQ\n") << "S"
                                                   << "Button2";
    }
    void focus()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, steps);
        QFETCH(QString, focus);
        Harness h;
        h.write(file);
        for (QChar s : steps) {
            if (s == QLatin1Char('S'))
                h.start();
            else if (s == QLatin1Char('N'))
                h.next();
            else if (s == QLatin1Char('A'))
                h.again();
            else
                h.tick(40);
        }
        // Checked first because the next line uses the pointer, and a form without any focus gives
        // null.
        QVERIFY(h.form->focusWidget());
        QCOMPARE(h.form->focusWidget()->objectName(), focus);
        // Space then acts on what has the focus: it ticks the first answer, and
        // the question stays.
        if (focus == QLatin1String("CheckBox1")) {
            const QString question = h.text(QStringLiteral("Label10"));
            QTest::keyClick(h.form->focusWidget(), Qt::Key_Space);
            QVERIFY(h.form->CheckBox1->isChecked());
            QCOMPARE(h.text(QStringLiteral("Label10")), question);
        }
    }

    // The whole budget from the click: the first second is a whole one.
    void countdownFromTheClick_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("Start") << false;
        QTest::newRow("Again") << true;
    }
    void countdownFromTheClick()
    {
        QFETCH(bool, again);
        Harness h;
        h.write(test(1));
        // Again is only there once a run is over, so this row plays a full run of one question
        // first.
        if (again) {
            h.start();
            h.next();
        }
        // The timer is already under way when the button is clicked, 300 ms into its second. If
        // the click did not restart it, about 700 ms would remain and the pupil's first second
        // would be short.
        h.form->Timer1->start();
        QTest::qWait(300);
        if (again)
            h.again();
        else
            h.start();
        // The margin of 100 ms under a full second leaves room for a slow machine and is still
        // well above the 700 ms of a timer that was not restarted.
        QVERIFY2(h.form->Timer1->remainingTime() > 900,
                 qPrintable(QString::number(h.form->Timer1->remainingTime())));
        h.form->Timer1->stop();
    }

    // The countdown's own clock against the ticks the process got: a process stopped with
    // kill -STOP, or starved, gets no time back when it runs again.
    void clockCountsMissedTicks_data()
    {
        // The clock moves by 1000 + stoppedMs before a single tick or Next. Stopped for 30 s, that
        // is 31 s gone and 29 of 60 left; for 75 s it is 76, past the end, and the display stops
        // at 0 instead of going to -16.
        QTest::addColumn<qint64>("stoppedMs");
        QTest::addColumn<bool>("pressNext");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("points");
        QTest::newRow("ticks on time") << qint64(0) << false << Question << "59"
                                       << "";
        // Only 700 ms have passed on the clock, yet the tick still takes a whole second. The clock
        // can take more time than the ticks did, but never gives any back.
        QTest::newRow("early ticks keep their own pace")
            << qint64(-300) << false << Question << "59"
            << "";
        QTest::newRow("stopped for 30 s of 60") << qint64(30000) << false << Question << "29"
                                                << "";
        QTest::newRow("stopped past the end") << qint64(75000) << false << Results << "0"
                                              << "0";
        // The click arrives before any tick has noticed the end, so Next itself has to look at the
        // clock. The ticked answer is right, and 0 points show that it was not counted.
        QTest::newRow("a Next queued past the end is not scored")
            << qint64(75000) << true << Results << "0"
            << "0";
        // 21 seconds have passed, but the label still says 60: it is brought up to date by ticks,
        // and none has come yet.
        QTest::newRow("a Next in time is scored") << qint64(20000) << true << Question << "60"
                                                  << "";
    }
    void clockCountsMissedTicks()
    {
        QFETCH(qint64, stoppedMs);
        QFETCH(bool, pressNext);
        QFETCH(QString, shown);
        QFETCH(QString, left);
        QFETCH(QString, points);
        Harness h;
        h.write(test(3, "+---"));
        qint64 now = 5000;
        // The form reads the time through this function, so adding to now moves its clock at once
        // and the test waits for nothing.
        h.form->Clock = [&now] { return now; };
        // Running, as for a pupil, but never due within the test.
        h.form->Timer1->setInterval(3600 * 1000);
        h.form->Timer1->start();
        h.start();
        h.toggle(1);
        now += 1000 + stoppedMs;
        if (pressNext)
            h.next();
        else
            h.tick();
        h.form->Timer1->stop();
        QCOMPARE(h.visible(), Harness::names(shown));
        QCOMPARE(h.text(QStringLiteral("Label22")), left);
        // An empty points column means that the run is still going and Label14 is not on screen
        // yet, so the score is read from the form: 4 after a Next that counted, otherwise 0.
        if (!points.isEmpty())
            QCOMPARE(h.text(QStringLiteral("Label14")), points);
        else
            QCOMPARE(h.form->Score, pressNext ? 4 : 0);
        QCOMPARE(h.boxes, QStringList());
    }

    // A corrected test saved over the file while a pupil is in a run: the run goes on
    // with the test it started with; Again takes the new one.
    void testAsAtStart_data()
    {
        // 0 takes all the questions in order; any other number draws that many. Both ways must
        // keep to the old test, as a drawn question is looked up by its place in the file.
        QTest::addColumn<qint64>("pick");
        QTest::newRow("in the file's order") << qint64(0);
        QTest::newRow("drawn") << qint64(2);
    }
    void testAsAtStart()
    {
        QFETCH(qint64, pick);
        Harness h;
        h.form->Pick = pick;
        // A fixed seed makes the draw the same each time. The two questions are also alike, so the
        // checks hold in whichever order they come.
        h.form->SeedForTests = 7;
        h.write(test(2, "+---"));
        h.start();
        h.toggle(1);
        // Shorter, with other lines where the old blocks had theirs.
        h.write("#\nQWST:\n 12.4\nnew\nEND.\nGOTHIC:\n+\nx\n-\ny\n-\nz\n-\nw\nEND.\nEXIT\n");
        h.next();
        QCOMPARE(h.visible(), Harness::names(Question));
        QCOMPARE(h.panelText(), QStringLiteral("Q"));
        h.toggle(1);
        h.next();
        QCOMPARE(h.boxes, QStringList());
        QCOMPARE(h.visible(), Harness::names(Results));
        // Both questions were marked by the old file's key, 4 + 4. The maximum of 8 shows that the
        // number of questions is still the old one too.
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("8"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("8"));

        // The new text keeps its leading space. The budget is 20 seconds in both rows, since a
        // file with one question has no second one to draw.
        h.again();
        QCOMPARE(h.panelText(), QStringLiteral(" 12.4|new"));
        QCOMPARE(h.text(QStringLiteral("Label20")), QStringLiteral("20"));
    }

    // A file too large to be kept whole is read as it goes: a change under the run stops
    // it with words that say so, never with a line of another file.
    void largeFileChangedUnderTheRun()
    {
        Harness h;
        QByteArray padding;
        const QByteArray line(99, 'x');
        // Each pass adds 100 bytes, a line of 99 and its line feed, until the padding alone is
        // over FileSnapshot::WholeUpTo. The whole file is then certainly too large to be kept.
        while (padding.size() <= FileSnapshot::WholeUpTo)
            padding += line + '\n';
        h.write(question("+---") + question("+---", padding.constData()) + "EXIT\n");
        h.start();
        QCOMPARE(h.visible(), Harness::names(Question));
        // The file changes while question 1 is on screen. Nothing happens until Next needs
        // question 2 from the disk, and that is where the change has to be noticed.
        h.write(test(2));
        h.next();
        QCOMPARE(h.visible(), Harness::names(Stopped));
        QCOMPARE(h.boxes.size(), 1);
        QVERIFY2(h.boxes.first().contains(QStringLiteral("изменили во время проверки знаний")),
                 qPrintable(h.boxes.first()));
        // No line number may appear: it would send the teacher to look for a mistake in a file
        // that has none.
        QVERIFY2(!h.boxes.first().contains(QStringLiteral("строка")), qPrintable(h.boxes.first()));
    }

    // However many digits the points have, they stay clear of «балл(ов)».
    void pointsKeepClearOfTheWord_data()
    {
        // A test whose questions have no correct variant earns 4 points for each one left
        // untouched, so 300 questions give 1200 and 3000 give 12000.
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("points");
        QTest::newRow("one digit") << 1 << "4";
        QTest::newRow("four digits") << 300 << "1200";
        QTest::newRow("five digits") << 3000 << "12000";
    }
    void pointsKeepClearOfTheWord()
    {
        QFETCH(int, questions);
        QFETCH(QString, points);
        Harness h;
        h.write(test(questions));
        h.start();
        // The handler is called directly, which spares up to 3000 simulated mouse clicks.
        for (int q = 0; q < questions; ++q)
            h.form->Button1Click();
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        // The last pixel column of the number must lie before the first of the word, so the word
        // has to move right when the number grows wide.
        QVERIFY(h.form->Label14->geometry().right() < h.form->Label15->x());
        // Short numbers leave the word where it always was.
        if (points.size() <= 3)
            QCOMPARE(h.form->Label15->x(), 376);
    }

    // A test opened from elsewhere takes the place of QWST.txt here, and its
    // messages name it.
    void questionFileElsewhere()
    {
        // The bad test lies in another folder under another name, while the form's own folder gets
        // a good QWST.txt. Had the form opened that one, there would be no message at all.
        Harness h;
        QTemporaryDir other;
        const QString path = other.filePath(QStringLiteral("lesson-5.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixture(QStringLiteral("blank-line-between-blocks.txt")));
        f.close();
        h.write(test(1));
        // The name has to be set before Start, which is when the file is opened. The message then
        // carries only the file's name, without the folder.
        h.form->QuestionFileName = path;
        h.start();
        QCOMPARE(h.boxes.size(), 1);
        QVERIFY2(h.boxes.first().startsWith(
                     QStringLiteral("Ошибка в файле вопросов lesson-5.txt, строка 15:")),
                 qPrintable(h.boxes.first()));
    }

    // A test longer than 32-bit arithmetic allows for the percentage.
    void percentageOnAVeryLargeRun()
    {
        Harness h;
        h.write(test(1));
        h.start();
        h.next();
        // The numbers are put straight into the form, as no real file of this size could be
        // played. 6,000,000 questions make 24,000,000 points, and 23,000,000 of them is about
        // 95.8%, a 5. In 32 bits, Score * 100 = 2,300,000,000 would pass the limit of
        // 2,147,483,647 and typically turn negative, which would grade as a 2.
        h.form->QuestionCount = 6'000'000;
        h.form->Score = 23'000'000;    // Score * 100 overflows 32 bits
        h.tick(int(h.form->TimeLeft)); // reaches 0: the results again
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("24000000"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("5"));
    }
};

// The macro supplies main() with an application object and runs the slots above. The class is
// declared in a .cpp file, so its generated moc code has to be included at the end, after the
// class is complete.
QTEST_MAIN(TestRun)
#include "tst_run.moc"
