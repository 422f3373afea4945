// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's rules for a test: the lines a file may start with, what each sheet scores
// under each scoring and scale, the lab's lock on them, and the lab's two buttons.
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "questions/Rules.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "support/Harness.h"
#include "teacher/QuestionCheck.h"

#include <QBuffer>

#include <QJsonDocument>
#include <QJsonObject>

#include <QMessageBox>

namespace {

// One question with correct of its four variants keyed, the first ones.
QByteArray question(int correct)
{
    // The smallest block the reader takes: a # line, the text between QWST: and END., then after
    // GOTHIC: pairs of a sign line and a text line, closed by a second END. Callers add any rule
    // lines in front and EXIT behind.
    QByteArray b("#\nQWST:\nWhich?\nEND.\nGOTHIC:\n");
    // For correct = 2 this writes + v1, + v2, - v3, - v4. As the keyed variants come first, a test
    // knows that box k is right exactly when k <= correct.
    for (int k = 1; k <= 4; ++k)
        b += (k <= correct ? "+\n" : "-\n") + QByteArray("v") + QByteArray::number(k) + "\n";
    return b + "END.\n";
}

// A finished one-question run of pupil name at minute, ticked as keyed when right.
Journal::Record attempt(const QString &name, int minute, bool right)
{
    Journal::Record r;
    r.program = QStringLiteral("0.1.0");
    r.name = name;
    r.klass = QStringLiteral("10А");
    r.started = QDateTime(QDate(2026, 12, 14), QTime(9, minute));
    r.ended = r.started.addSecs(20);
    r.questionFile = QStringLiteral("/q.txt");
    r.sha256 = QString(64, QLatin1Char('a'));
    r.questionCount = 1;
    r.maximum = 4;
    Journal::Answer a;
    a.number = 1;
    a.keyed[0] = true;
    a.ticked[0] = right;
    a.points = right ? 4 : 3;
    r.answers << a;
    r.points = a.points;
    r.grade = right ? 5 : 4;
    r.endedBy = Outcome::Ending::Finished;
    return r;
}

// The report's text rows "name №" in the order printed, and the whole text.
QString reportOf(const QString &dir, Report::Attempts attempts, QStringList *rows)
{
    // Both streams go to memory. Only the report's text is handed back; what is written to e is
    // dropped, and so is the return code.
    QByteArray out, err;
    QBuffer o(&out), e(&err);
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    Report::Options options(dir);
    options.attempts = attempts;
    Report::run(options, o, e);
    const QString text = QString::fromUtf8(out);
    for (const QString &l : text.split(QLatin1Char('\n')))
        // A run's row, not the class's line below the runs.
        if (l.startsWith(QStringLiteral("10А")) && l.contains(QStringLiteral("-12-")))
            *rows << l.mid(9, 34).simplified();
    return text;
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each rule line through the real reader, by the run: what the budget comes to, and the
    // line a malformed one is refused at.
    void ruleLines_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("total");  // the run's seconds for 2 questions; -1: refused
        QTest::addColumn<QString>("error"); // a piece of the error, at line 1 or 2
        QTest::newRow("old file: no lines") << QByteArray() << qint64(40) << QString();
        QTest::newRow("10 мин на тест")
            << QByteArray("Время на тест: 10 мин\n") << qint64(600) << QString();
        QTest::newRow("45 с на вопрос")
            << QByteArray("Время на вопрос: 45 с\n") << qint64(90) << QString();
        QTest::newRow("сек") << QByteArray("Время на вопрос: 30 сек\n") << qint64(60) << QString();
        QTest::newRow("ч") << QByteArray("Время на тест: 1 ч\n") << qint64(3600) << QString();
        QTest::newRow("any case, blanks about")
            << QByteArray("  время НА тест :  5 мин\n") << qint64(300) << QString();
        QTest::newRow("all rules")
            << QByteArray("Время на тест: 10 мин\nОценивание: с вычетом\nОценки: 50 70 90\n"
                          "Вопрос при окончании времени: засчитывать\n")
            << qint64(600) << QString();
        // Windows-1251, as Notepad's "ANSI" saves it: read in the file's own encoding.
        QTest::newRow("Windows-1251")
            << QByteArray("\xc2\xf0\xe5\xec\xff \xed\xe0 \xf2\xe5\xf1\xf2: 3 \xec\xe8\xed\n"
                          "\xce\xf6\xe5\xed\xea\xe8: 50 70 90\n")
            << qint64(180) << QString();
        QTest::newRow("no unit") << QByteArray("Время на тест: 10\n") << qint64(-1)
                                 << QStringLiteral("строка 1: Время на тест: ожидалось число");
        QTest::newRow("unknown unit") << QByteArray("Оценки: 50 70 90\nВремя на тест: 10 дней\n")
                                      << qint64(-1) << QStringLiteral("строка 2: Время на тест");
        QTest::newRow("zero time") << QByteArray("Время на вопрос: 0 с\n") << qint64(-1)
                                   << QStringLiteral("строка 1: Время на вопрос: время должно");
        QTest::newRow("unknown scoring")
            << QByteArray("Оценивание: как получится\n") << qint64(-1)
            << QStringLiteral("строка 1: Оценивание: ожидалось «по вариантам»");
        QTest::newRow("two grades") << QByteArray("Оценки: 50 70\n") << qint64(-1)
                                    << QStringLiteral("строка 1: Оценки: ожидались три");
        QTest::newRow("falling grades") << QByteArray("Оценки: 90 70 50\n") << qint64(-1)
                                        << QStringLiteral("строка 1: Оценки: проценты");
        QTest::newRow("above 100") << QByteArray("Оценки: 50 70 101\n") << qint64(-1)
                                   << QStringLiteral("строка 1: Оценки: проценты");
        QTest::newRow("a rule twice")
            << QByteArray("Оценивание: по вопросам\nОценивание: с вычетом\n") << qint64(-1)
            << QStringLiteral("строка 2: правило «Оценивание» уже задано");
        QTest::newRow("a rule misspelt")
            << QByteArray("Время: 10 мин\n") << qint64(-1)
            << QStringLiteral("строка 1: неизвестное правило «Время»; бывают «Время на тест»");
        QTest::newRow("a misspelt rule after a good one")
            << QByteArray("Оценки: 50 70 90\nОценивание по вопросам: да\n") << qint64(-1)
            << QStringLiteral("строка 2: неизвестное правило «Оценивание по вопросам»");
        QTest::newRow("timeout word") << QByteArray("Вопрос при окончании времени: может\n")
                                      << qint64(-1) << QStringLiteral("строка 1: Вопрос");
        // The value quoted back shows what the teacher cannot see, or it reads as if right.
        QTest::newRow("a unit after a character nobody sees")
            << QByteArray("Время на тест: 10 мин\xe2\x80\x8b\n") << qint64(-1)
            << QStringLiteral("а не «10 мин<U+200B>»");
        QTest::newRow("a rule's name with a no-break space")
            << QByteArray("Время на\xc2\xa0тет: 10 мин\n") << qint64(-1)
            << QStringLiteral("неизвестное правило «Время на<U+00A0>тет»");
        QTest::newRow("grades with a no-break space")
            << QByteArray("Оценки: 50 70\xc2\xa0 90x\n") << qint64(-1)
            << QStringLiteral("а не «50 70<U+00A0> 90x»");
    }
    void ruleLines()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, total);
        QFETCH(QString, error);
        Harness h;
        h.write(head + question(1) + question(2) + "EXIT\n");
        h.start();
        if (total < 0) {
            QCOMPARE(h.boxes.size(), 1);
            QVERIFY2(h.boxes.first().contains(error), qPrintable(h.boxes.first()));
            return;
        }
        QCOMPARE(h.boxes, QStringList());
        QCOMPARE(h.form->TotalTime, total);
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
    }

    // One question, one sheet: the points and the grade, from the rules as a teacher reads
    // them (4 boxes; c correct, w = 4 - c wrong).
    void sheets_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<int>("correct");
        QTest::addColumn<QString>("sheet"); // "blank", "all", "keyed", "keyed+1"
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("grade");
        // variants stays empty, so its rows also prove that scoring by variants is what a file
        // without the line gets.
        const QByteArray variants, questions("Оценивание: по вопросам\n"),
            deduction("Оценивание: с вычетом\n");
        // По вариантам: a point per box that matches.
        QTest::newRow("по вариантам, c=1, blank") << variants << 1 << "blank"
                                                  << "3"
                                                  << "4";
        QTest::newRow("по вариантам, c=1, all") << variants << 1 << "all"
                                                << "1"
                                                << "2";
        // Two boxes of four match: exactly 50 %, which is not above the first bound, so the grade
        // is 2.
        QTest::newRow("по вариантам, c=2, blank") << variants << 2 << "blank"
                                                  << "2"
                                                  << "2";
        // With c=3 the one extra tick fills all four boxes; three match and the fourth does not,
        // so 3 points.
        QTest::newRow("по вариантам, c=3, keyed+1") << variants << 3 << "keyed+1"
                                                    << "3"
                                                    << "4";
        QTest::newRow("по вариантам, c=4, blank") << variants << 4 << "blank"
                                                  << "0"
                                                  << "2";
        // По вопросам: 4 only when all four match.
        QTest::newRow("по вопросам, c=1, blank") << questions << 1 << "blank"
                                                 << "0"
                                                 << "2";
        QTest::newRow("по вопросам, c=1, keyed") << questions << 1 << "keyed"
                                                 << "4"
                                                 << "5";
        // Three of the four boxes match here, which by variants would be 3 points; by questions a
        // single wrong box takes them all.
        QTest::newRow("по вопросам, c=2, keyed+1") << questions << 2 << "keyed+1"
                                                   << "0"
                                                   << "2";
        QTest::newRow("по вопросам, c=3, all") << questions << 3 << "all"
                                               << "0"
                                               << "2";
        // The same four ticks as in the row above, which earned 0 at c=3; here they equal the key.
        QTest::newRow("по вопросам, c=4, all") << questions << 4 << "all"
                                               << "4"
                                               << "5";
        // С вычетом: +4/c a ticked correct one, -4/w a ticked wrong one, never below 0.
        QTest::newRow("с вычетом, c=1, blank") << deduction << 1 << "blank"
                                               << "0"
                                               << "2";
        // The one correct tick gives 4, and three wrong ones take 4/3 each: 4 - 3 * 4/3 = 0.
        QTest::newRow("с вычетом, c=1, all") << deduction << 1 << "all"
                                             << "0"
                                             << "2";
        QTest::newRow("с вычетом, c=1, keyed+1") << deduction << 1 << "keyed+1"
                                                 << "2,67"
                                                 << "3"; // 4 - 4/3
        // With c=2 there are two wrong variants, so a wrong tick costs 4/2: 4 - 2 = 2 points,
        // exactly 50 % and still a 2.
        QTest::newRow("с вычетом, c=2, keyed+1") << deduction << 2 << "keyed+1"
                                                 << "2"
                                                 << "2";
        // With c=3 the only wrong variant carries the whole deduction, so ticking it cancels three
        // correct ticks: 4 - 4 = 0.
        QTest::newRow("с вычетом, c=3, keyed+1") << deduction << 3 << "keyed+1"
                                                 << "0"
                                                 << "2";
        QTest::newRow("с вычетом, c=3, one of three") << deduction << 3 << "first"
                                                      << "1,33"
                                                      << "2"; // 4/3
        // No wrong variants at all: w is 0, and the scoring must manage without working out 4/w.
        QTest::newRow("с вычетом, c=4, all") << deduction << 4 << "all"
                                             << "4"
                                             << "5";
        QTest::newRow("с вычетом, c=2, keyed") << deduction << 2 << "keyed"
                                               << "4"
                                               << "5";
        // The scale: 3 of 4 is 75 %.
        QTest::newRow("scale 50 70 90, 75 %") << QByteArray("Оценки: 50 70 90\n") << 1 << "blank"
                                              << "3"
                                              << "4";
        // The bound itself still belongs to the lower grade: 75 % is above 60 but not above 75,
        // hence 3.
        QTest::newRow("scale 60 75 90, 75 % is on the bound")
            << QByteArray("Оценки: 60 75 90\n") << 1 << "blank"
            << "3"
            << "3";
        // The points are the same 3 as in the rows around it; only the scale moves the grade, here
        // up to 5 and in the next row down to 2.
        QTest::newRow("scale 40 50 74, 75 %") << QByteArray("Оценки: 40 50 74\n") << 1 << "blank"
                                              << "3"
                                              << "5";
        QTest::newRow("scale 80 85 95, 75 %") << QByteArray("Оценки: 80 85 95\n") << 1 << "blank"
                                              << "3"
                                              << "2";
        // 8/3 of 4 is a 3 on the default scale, as above; here it passes all three bounds, so the
        // file's scoring and scale work together.
        QTest::newRow("с вычетом on a scale 30 50 60: 2,67 of 4 is 66,7 %")
            << QByteArray("Оценивание: с вычетом\nОценки: 30 50 60\n") << 1 << "keyed+1"
            << "2,67"
            << "5";
    }
    void sheets()
    {
        QFETCH(QByteArray, rules);
        QFETCH(int, correct);
        QFETCH(QString, sheet);
        QFETCH(QString, points);
        QFETCH(QString, grade);
        Harness h;
        h.write(rules + question(correct) + "EXIT\n");
        h.start();
        for (int k = 1; k <= 4; ++k) {
            const bool keyed = k <= correct;
            // Turns the row's word into ticks. For "keyed+1" the extra box is k == correct + 1,
            // the first wrong variant: with correct = 1, boxes 1 and 2. "first" ticks box 1 alone,
            // and "blank" matches no case, so no box is touched.
            const bool tick = sheet == QLatin1String("all") ||
                              (sheet == QLatin1String("keyed") && keyed) ||
                              (sheet == QLatin1String("keyed+1") && (keyed || k == correct + 1)) ||
                              (sheet == QLatin1String("first") && k == 1);
            if (tick)
                h.toggle(k);
        }
        // The file has one question, so going on from it also ends the run, and the labels below
        // then hold the result.
        h.next();
        QCOMPARE(h.boxes, QStringList());
        // Both are compared as the text on screen, so the rounding to two places and the decimal
        // comma are tested as well: 8/3 must read 2,67.
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        QCOMPARE(h.text(QStringLiteral("Label19")), grade);
    }

    // A fractional run's record keeps the points exactly and reads back the same.
    void exactRecord()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.write("Оценивание: с вычетом\n" + question(1) + question(1) + "EXIT\n");
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.toggle(1);
        h.toggle(2);
        h.next(); // 8/3
        h.toggle(1);
        h.next(); // 4
        h.flushJournal();
        const QList<Journal::Record> all = records(results);
        QCOMPARE(all.size(), 1);
        const Journal::Record &r = all.first();
        QCOMPARE(r.points, qint64(6));
        QCOMPARE(r.fraction, 40); // 6 + 40/60 = 20/3
        QCOMPARE(r.answers[0].points, 2);
        QCOMPARE(r.answers[0].fraction, 40);
        QVERIFY(r.rulesSet);
        QCOMPARE(int(r.rules.scoring), int(Rules::Scoring::Deduction));
        QVERIFY(r.toJson().contains("\"points_exact\": \"20/3\""));
        QCOMPARE(r.grade, 4); // 83,3 %
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("6,67"));
    }

    // The lab locks the scoring: neither the question file's line nor the command line
    // changes it; an unlocked key still yields to the file.
    void lockedScoring()
    {
        QTemporaryDir tmp;
        const QString lab = tmp.filePath(QStringLiteral("lab.conf"));
        QFile f(lab);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("scoring = по вариантам\ngrades = 60 75 90\nlock = scoring\n");
        f.close();
        const Settings s = Settings::fromFiles({lab});
        QCOMPARE(s.error, QString());
        QVERIFY(s.locked[Settings::Scoring]);
        QVERIFY(s.lockedRules()[Rules::ScoringRule]);
        QVERIFY(!s.lockedRules()[Rules::GradesRule]);

        CommandLine c = parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--scoring"),
                                          QStringLiteral("по вопросам")});
        QCOMPARE(int(c.action), int(CommandLine::Run));
        withCommandLine(c, s);
        QCOMPARE(int(c.action), int(CommandLine::UsageError));
        QVERIFY2(c.text.contains(QStringLiteral("--scoring: параметр scoring закреплён")),
                 qPrintable(c.text));

        Harness h;
        h.form->LabRules = s.rules;
        h.form->LabLocked = s.lockedRules();
        // Blank on c=1 scores 3 by variants, 0 by questions; the file's scale 50 70 90 wins.
        h.write("Оценивание: по вопросам\nОценки: 50 70 90\n" + question(1) + "EXIT\n");
        h.start();
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3"));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("4"));
    }

    // The lab's file gives the time; the welcome screen says it.
    void welcomeSaysTheTime()
    {
        Harness h;
        h.write("Время на тест: 10 мин\n" + question(1) + "EXIT\n");
        // The label's text as the form is built, kept to compare with a form whose file has no
        // rule lines.
        const QString before = h.text(QStringLiteral("Label32"));
        h.form->QuestionFileName = QStringLiteral("QWST.txt");
        // No start() here: the time must be shown before any run begins.
        h.form->ShowRules();
        QVERIFY(h.text(QStringLiteral("Label32")).contains(QStringLiteral("10 мин")));
        Harness old;
        old.write(question(1) + "EXIT\n");
        old.form->ShowRules();
        // An old file must leave the welcome text exactly as it was, without mentioning a default
        // time.
        QCOMPARE(old.text(QStringLiteral("Label32")), before);
    }

    // --check: the rules in force, a malformed line by its number, and the guessing lines
    // under the file's scoring and scale. Fifteen questions with one correct variant each.
    void check_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QStringList>("lines"); // pieces of the report, in order
        // Fifteen questions at 20 s are 300 s. A blank sheet matches three boxes of four in each,
        // 15 * 3 = 45; with everything ticked only one box matches, 15 of 60.
        QTest::newRow("old file: no rules line, 45 of 60 for a blank sheet")
            << QByteArray()
            << QStringList{QStringLiteral("время на тест: 300 с (5 мин)"),
                           QStringLiteral("Ничего не отметив, ученик получит 45 из 60 (75 %), "
                                          "оценку 4"),
                           QStringLiteral("Отметив все варианты, ученик получит 15 из 60 (25 %), "
                                          "оценку 2")};
        QTest::newRow("по вопросам: a blank sheet scores 0")
            << QByteArray("Оценивание: по вопросам\n")
            << QStringList{QStringLiteral("оценивание по вопросам (из файла)"),
                           QStringLiteral("Ничего не отметив, ученик получит 0 из 60 (0 %), "
                                          "оценку 2")};
        // Under deduction neither way of guessing pays: a blank sheet earns nothing, and a full
        // one loses 3 * 4/3 of its 4 points in each question.
        QTest::newRow("с вычетом, 10 мин")
            << QByteArray("Время на тест: 10 мин\nОценивание: с вычетом\n")
            << QStringList{QStringLiteral("время на тест: 600 с (10 мин)"),
                           QStringLiteral("Правила: время 10 мин на тест (из файла); "
                                          "оценивание с вычетом (из файла)"),
                           QStringLiteral("Ничего не отметив, ученик получит 0 из 60"),
                           QStringLiteral("Отметив все варианты, ученик получит 0 из 60")};
        // The blank sheet still gets 45 of 60, but 75 % is not more than a bound of 75, so the
        // grade falls to 2.
        QTest::newRow("a scale the blank sheet fails")
            << QByteArray("Оценки: 75 80 95\n")
            << QStringList{QStringLiteral("оценка 3 — больше 75 %, 4 — больше 80 %, 5 — больше "
                                          "95 % (из файла)"),
                           QStringLiteral("получит 45 из 60 (75 %), оценку 2")};
        QTest::newRow("a malformed line by its number")
            << QByteArray("Оценивание: по вопросам\nОценки: 50 70\n")
            << QStringList{QStringLiteral("q.txt:2: ошибка: Оценки: ожидались три процента"),
                           QStringLiteral("Тест до конца не проходится")};
    }
    void check()
    {
        QFETCH(QByteArray, head);
        QFETCH(QStringList, lines);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("q.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(head);
        for (int i = 0; i < 15; ++i)
            f.write(question(1));
        f.write("EXIT\n");
        f.close();
        // The path goes in twice: once to be read and checked, once to head the messages, which is
        // where "q.txt:2:" comes from.
        const QString report = formatReport(path, checkQuestionFile(path));
        qsizetype at = 0;
        for (const QString &l : lines) {
            // Each search starts where the last piece was found, so the pieces must stand in the
            // table's order. at is the start of the match, not its end, so two pieces may overlap.
            const qsizetype found = report.indexOf(l, at);
            QVERIFY2(found >= 0, qPrintable(l + QStringLiteral("\n--- in ---\n") + report));
            at = found;
        }
    }

    // The teacher's rule: when the time runs out, the question on screen counts as ticked.
    void scoreAtTimeout_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("points");
        // The box is ticked correctly, yet the question was not confirmed before the time ran out,
        // so it earns 0, not 4.
        QTest::newRow("default: not scored") << QByteArray() << "0";
        QTest::newRow("засчитывать")
            << QByteArray("Вопрос при окончании времени: засчитывать\n") << "4";
    }
    void scoreAtTimeout()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, points);
        Harness h;
        h.write(head + question(1) + "EXIT\n");
        h.start();
        h.toggle(1);
        // Lets all the remaining seconds pass. next() is not called, so it is the clock alone that
        // ends the run with a box ticked.
        h.tick(int(h.form->TimeLeft));
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
    }

    // The record's new fields are read strictly; an older record without them reads as
    // before, at the default rules.
    void recordFields_data()
    {
        QTest::addColumn<QByteArray>("patch"); // JSON merged into a valid record
        QTest::addColumn<bool>("read");
        QTest::newRow("no new fields") << QByteArray("{}") << true;
        QTest::newRow("rules") << QByteArray(
                                      R"({"rules":{"scoring":"deduction","grades":[50,70,90],)"
                                      R"("score_at_timeout":false,"time_per_test":600}})")
                               << true;
        QTest::newRow("rules: unknown scoring")
            << QByteArray(R"({"rules":{"scoring":"lenient","grades":[50,70,90],)"
                          R"("score_at_timeout":false}})")
            << false;
        QTest::newRow("rules: falling scale")
            << QByteArray(R"({"rules":{"scoring":"deduction","grades":[90,70,50],)"
                          R"("score_at_timeout":false}})")
            << false;
        QTest::newRow("rules: both times")
            << QByteArray(R"({"rules":{"scoring":"deduction","grades":[50,70,90],)"
                          R"("score_at_timeout":false,"time_per_test":600,"time_per_question":5}})")
            << false;
        QTest::newRow("rules: a field of its own")
            << QByteArray(R"({"rules":{"scoring":"deduction","grades":[50,70,90],)"
                          R"("score_at_timeout":false,"bonus":1}})")
            << false;
        QTest::newRow("exact points") << QByteArray(R"({"points":2,"points_exact":"8/3"})") << true;
        QTest::newRow("exact points, not the floor")
            << QByteArray(R"({"points":3,"points_exact":"8/3"})") << false;
        QTest::newRow("exact points, whole")
            << QByteArray(R"({"points":2,"points_exact":"2"})") << false;
        QTest::newRow("exact points, not in lowest terms")
            << QByteArray(R"({"points":2,"points_exact":"16/6"})") << false;
        // A fifth and a sixth are a box of five or six variants; a seventh is nothing a
        // question scores.
        QTest::newRow("exact points, a fifth")
            << QByteArray(R"({"points":2,"points_exact":"11/5"})") << true;
        QTest::newRow("exact points, a seventh")
            << QByteArray(R"({"points":2,"points_exact":"15/7"})") << false;
        QTest::newRow("settings: a rule key")
            << QByteArray(R"({"settings":{"scoring":"per_question"}})") << true;
        QTest::newRow("settings: a rule key's wrong value")
            << QByteArray(R"({"settings":{"grades":[50,50,90]}})") << false;
        QTest::newRow("locked: a rule key")
            << QByteArray(R"({"locked":["scoring","grades"]})") << true;
    }
    void recordFields()
    {
        QFETCH(QByteArray, patch);
        QFETCH(bool, read);
        Journal::Record r;
        r.program = QStringLiteral("0.1.0");
        r.name = QStringLiteral("Петров Пётр");
        r.klass = QStringLiteral("10А");
        r.started = QDateTime::currentDateTime();
        r.questionFile = QStringLiteral("/q.txt");
        r.sha256 = QString(64, QLatin1Char('a'));
        r.questionCount = 1;
        r.maximum = 4;
        QJsonObject o = QJsonDocument::fromJson(r.toJson()).object();
        const QJsonObject add = QJsonDocument::fromJson(patch).object();
        for (auto it = add.begin(); it != add.end(); ++it)
            o.insert(it.key(), it.value());
        QString why;
        const std::optional<Journal::Record> back =
            Journal::Record::fromJson(QJsonDocument(o).toJson(), &why);
        QCOMPARE(bool(back), read);
        if (back && !add.contains(QStringLiteral("rules")))
            QVERIFY(!back->rulesSet && back->rules == Rules::Set());
    }

    // In a lab Start says at once what the run outside a lab would say on reaching the
    // fault, in the same words; a file a run goes through starts as ever. Every fixture.
    void labStartsOnlyWholeFiles_data()
    {
        QTest::addColumn<QString>("file");
        // One row for each text file in the folder, named after it, so a new fixture is covered
        // without touching this test.
        const QDir fixtures(QStringLiteral(FIXTURES_DIR));
        for (const QString &name : fixtures.entryList({QStringLiteral("*.txt")}, QDir::Files))
            QTest::newRow(qPrintable(name)) << fixtures.filePath(name);
    }
    void labStartsOnlyWholeFiles()
    {
        QFETCH(QString, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QString alone;
        {
            // The run outside a lab comes first, to learn what the file leads to. The braces end
            // this harness before the lab's one is made.
            Harness h;
            h.write(bytes);
            h.start();
            // Goes on until a message appears or Button1 is hidden at the end of the run. The
            // limit of 100 steps keeps a run that does neither from hanging the test.
            for (int i = 0; i < 100 && h.boxes.isEmpty() && h.form->Button1->isVisible(); ++i)
                h.next();
            // value(0) gives an empty string when there was no message, so an empty alone means
            // the run went through to its end.
            alone = h.boxes.value(0);
        }
        Harness h;
        h.write(bytes);
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        // No next() before this line: a fault that outside the lab may lie several questions ahead
        // has to be reported by now.
        QCOMPARE(h.boxes.value(0), alone);
        // The question's button shows exactly when the file had no fault; a refused file must not
        // leave a half-started run on screen.
        QCOMPARE(h.form->Button1->isVisible(), alone.isEmpty());
        if (!alone.isEmpty()) {
            h.flushJournal();
            // A refused start is not a run, so the journal must hold no record of it.
            QCOMPARE(records(results).size(), 0);
        }
    }

    // The counting pass's shape of the blocks: where it breaks, line by line.
    void blockShape_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("broken"); // 0: whole up to EXIT; -1: not ended
        const QByteArray block("#\nQWST:\nText\nEND.\nGOTHIC:\n+\na\n-\nb\nEND.\n");
        QTest::newRow("one block") << block + "EXIT\n" << qint64(0);
        QTest::newRow("rule lines first") << "Оценки: 50 70 90\n" + block + "EXIT\n" << qint64(0);
        QTest::newRow("no QWST:") << QByteArray("#\nText\n") << qint64(2);
        QTest::newRow("# in the text") << QByteArray("#\nQWST:\n#\n") << qint64(3);
        QTest::newRow("EXIT in the text") << QByteArray("#\nQWST:\nEXIT\n") << qint64(3);
        QTest::newRow("no GOTHIC:") << QByteArray("#\nQWST:\nEND.\n+\n") << qint64(4);
        QTest::newRow("END. for a variant's text")
            << QByteArray("#\nQWST:\nEND.\nGOTHIC:\n+\nEND.\n") << qint64(6);
        QTest::newRow("a stray line after a block") << block + "x\n" << qint64(11);
        QTest::newRow("blank line between blocks") << block + "\n" + block << qint64(11);
        QTest::newRow("blank text and variant lines")
            << QByteArray("#\nQWST:\n\nEND.\nGOTHIC:\n\n\nEND.\nEXIT\n") << qint64(0);
        QTest::newRow("END without a dot is text")
            << QByteArray("#\nQWST:\nEND!\nEND.\n") << qint64(-1);
        QTest::newRow("the file ends in a block") << QByteArray("#\nQWST:\n") << qint64(-1);
        QTest::newRow("CR LF") << QByteArray(block).replace("\n", "\r\n") + "EXIT\r\n" << qint64(0);
        // Six variants are whole; a seventh breaks at its mark, also one a keyword's size.
        QByteArray six("#\nQWST:\nText\nEND.\nGOTHIC:\n");
        for (int k = 0; k < 6; ++k)
            six += "-\nv\n";
        QTest::newRow("six variants") << six + "END.\nEXIT\n" << qint64(0);
        QTest::newRow("a seventh variant") << six + "+\nv\nEND.\nEXIT\n" << qint64(18);
        QTest::newRow("a seventh of a keyword's size") << six + "Ex.!\nv\nEND.\nEXIT\n"
                                                       << qint64(18);
        QTest::newRow("six, then six again") << six + "END.\n" + six + "END.\nEXIT\n" << qint64(0);
    }
    void blockShape()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, broken);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("q.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        TextFile file;
        file.assign(path);
        file.reset();
        BlockShape shape(QuestionModel::MaxVariants);
        qint64 marks = 0;
        file.skipPast("EXIT", "#", marks, nullptr, &shape);
        QCOMPARE(shape.brokenAt(), qMax<qint64>(broken, 0));
        QCOMPARE(shape.whole(), broken == 0);
    }

    // The report numbers each pupil's attempts at a test by start time, whatever order the
    // folder gives; --attempts picks which count; a run under other rules is flagged.
    void reportAttempts_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QStringList>("rows"); // sorted "name №"
        QTest::addColumn<QString>("analysed"); // the question's answers counted
        // Four runs, so four answers to question 1. The blanks in "        4" are the column's
        // padding and part of what is searched.
        QTest::newRow("all, numbered")
            << int(Report::Attempts::All)
            << QStringList{QStringLiteral("Петров Пётр 1"), QStringLiteral("Петров Пётр 2"),
                           QStringLiteral("Петров Пётр 3"), QStringLiteral("Сидоров Иван 1")}
            << "        4";
        // One attempt for each of the two pupils, so the analysis counts 2 answers; it must follow
        // the same choice as the rows.
        QTest::newRow("first") << int(Report::Attempts::First)
                               << QStringList{QStringLiteral("Петров Пётр 1"),
                                              QStringLiteral("Сидоров Иван 1")}
                               << "        2";
        QTest::newRow("last") << int(Report::Attempts::Last)
                              << QStringList{QStringLiteral("Петров Пётр 3"),
                                             QStringLiteral("Сидоров Иван 1")}
                              << "        2";
        // The attempts at 9:20 and 9:30 both have 4 points; the tie goes to the earlier one, which
        // is number 2.
        QTest::newRow("best: the earliest of the best")
            << int(Report::Attempts::Best)
            << QStringList{QStringLiteral("Петров Пётр 2"), QStringLiteral("Сидоров Иван 1")}
            << "        2";
    }
    void reportAttempts()
    {
        QFETCH(int, attempts);
        QFETCH(QStringList, rows);
        QFETCH(QString, analysed);
        QTemporaryDir dir;
        // Written out of order: the third attempt first.
        const Journal::Record runs[] = {attempt(QStringLiteral("Петров Пётр"), 30, true),
                                        attempt(QStringLiteral("Петров Пётр"), 10, false),
                                        attempt(QStringLiteral("Сидоров Иван"), 15, true),
                                        attempt(QStringLiteral("Петров Пётр"), 20, true)};
        int n = 0;
        for (const Journal::Record &r : runs) {
            // Files are named in the order of the array, so r0 is the attempt of 9:30. Numbering
            // by file name would make it 1, while by start time it is 3. Leaving the loop body
            // closes the file, so its bytes are on disk before the report reads the folder.
            QFile f(dir.filePath(QStringLiteral("r%1.json").arg(n++)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toJson());
        }
        QStringList got;
        const QString text = reportOf(dir.path(), Report::Attempts(attempts), &got);
        // The printed order is not under test here, so both lists are compared sorted.
        got.sort();
        QCOMPARE(got, rows);
        // The line break in front ties the match to the start of a line, the row of question 1 in
        // the analysis.
        QVERIFY2(text.contains(QStringLiteral("\n     1") + analysed), qPrintable(text));
        // When all runs share the same rules, the report says nothing about rules, neither as a
        // flag nor as a heading.
        QVERIFY(!text.contains(QStringLiteral("правила не как у других")));
        QVERIFY(!text.contains(QStringLiteral("Правила:")));
    }

    // Петров's 5 from pc07, then a 4 begun in his name from pc13: the report names the other
    // computer, and the attempt --attempts leaves out, in its text, its page and its CSV.
    void reportNamesOtherPcAndDropped_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("kept"); // the attempt listed for Петров, or both
        QTest::addColumn<QString>("note"); // on the row kept (the last one with "all")
        QTest::newRow("all: both listed, the second from another PC")
            << int(Report::Attempts::All) << QStringLiteral("1 2")
            << QStringLiteral("с другого компьютера: pc13");
        QTest::newRow("last: the 5 from pc07 left out, named")
            << int(Report::Attempts::Last) << QStringLiteral("2")
            << QStringLiteral("с другого компьютера: pc13; не учтена попытка 1: 2026-12-14 09:10, "
                              "pc07, 4 из 4, оценка 5");
        QTest::newRow("best: the 4 from pc13 left out, named")
            << int(Report::Attempts::Best) << QStringLiteral("1")
            << QStringLiteral("не учтена попытка 2: 2026-12-14 09:20, pc13, 3 из 4, оценка 4");
    }
    void reportNamesOtherPcAndDropped()
    {
        QFETCH(int, attempts);
        QFETCH(QString, kept);
        QFETCH(QString, note);
        QTemporaryDir dir;
        Journal::Record own = attempt(QStringLiteral("Петров Пётр"), 10, true);
        own.host = QStringLiteral("pc07");
        Journal::Record other = attempt(QStringLiteral("Петров Пётр"), 20, false);
        other.host = QStringLiteral("pc13");
        Journal::Record sidorov = attempt(QStringLiteral("Сидоров Иван"), 15, true);
        sidorov.host = QStringLiteral("pc08");
        int n = 0;
        for (const Journal::Record &r : {own, other, sidorov}) {
            QFile f(dir.filePath(QStringLiteral("r%1.json").arg(n++)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toJson());
        }
        QByteArray out, err;
        QBuffer o(&out), e(&err);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        Report::Options options(dir.path(), dir.filePath(QStringLiteral("r.csv")),
                                dir.filePath(QStringLiteral("r.html")));
        options.attempts = Report::Attempts(attempts);
        QCOMPARE(Report::run(options, o, e), 0);
        QStringList listed;
        QString petrov;
        for (const QString &l : QString::fromUtf8(out).split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("10А")) && l.contains(QStringLiteral("етров"))) {
                listed << l.mid(40, 3).trimmed();
                petrov = l;
            }
        QCOMPARE(listed.join(QLatin1Char(' ')), kept);
        QVERIFY2(petrov.endsWith(QStringLiteral("  ! ") + note), qPrintable(petrov));
        for (const QString &l : QString::fromUtf8(out).split(QLatin1Char('\n')))
            if (l.contains(QStringLiteral("Сидоров")))
                QVERIFY2(!l.contains(QStringLiteral("!")), qPrintable(l));
        QFile csv(options.csv), html(options.html);
        QVERIFY(csv.open(QIODevice::ReadOnly) && html.open(QIODevice::ReadOnly));
        const QString csvText = QString::fromUtf8(csv.readAll());
        QVERIFY2(csvText.contains(u',' + (note.contains(u',') ? u'"' + note + u'"' : note) +
                                  QStringLiteral("\r\n")),
                 qPrintable(csvText));
        QVERIFY(QString::fromUtf8(html.readAll()).contains(note));
    }

    // A run with pick=1 among the test's usual runs, as a pupil's own settings gave it; and
    // a deduction run recounted under its own rules agrees with itself.
    void reportRulesFlag()
    {
        QTemporaryDir dir;
        QList<Journal::Record> runs;
        for (int m = 0; m < 3; ++m)
            runs << attempt(QStringLiteral("Ученик %1").arg(m), m, true);
        Journal::Record cheat = attempt(QStringLiteral("Хитров Илья"), 40, true);
        cheat.questionCount = 1;
        cheat.pick = 1;
        cheat.seed = 7;
        runs << cheat;
        Journal::Record deduction = attempt(QStringLiteral("Честнов Олег"), 50, false);
        deduction.rules.scoring = Rules::Scoring::Deduction;
        deduction.rulesSet = true;
        deduction.answers[0].ticked[0] = true;
        deduction.answers[0].ticked[1] = true; // c=1, w=3: 4 - 4/3
        deduction.answers[0].points = 2;
        deduction.answers[0].fraction = 40;
        deduction.points = 2;
        deduction.fraction = 40;
        deduction.grade = 3; // 66,7 %
        runs << deduction;
        int n = 0;
        for (const Journal::Record &r : runs) {
            QFile f(dir.filePath(QStringLiteral("r%1.json").arg(n++)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toJson());
        }
        QCOMPARE(Report::disagreement(deduction), QString());
        QStringList rows;
        const QString text = reportOf(dir.path(), Report::Attempts::All, &rows);
        QVERIFY2(text.contains(QStringLiteral("Правила: оценивание по вариантам, 20 с на вопрос, "
                                              "оценки 50 70 90\n")),
                 qPrintable(text));
        int flagged = 0;
        for (const QString &l : text.split(QLatin1Char('\n'))) {
            if (!l.contains(QStringLiteral("правила не как у других")))
                continue;
            ++flagged;
            QVERIFY2(l.contains(QStringLiteral("Хитров")) || l.contains(QStringLiteral("Честнов")),
                     qPrintable(l));
            QVERIFY2(!l.contains(QStringLiteral("Хитров")) ||
                         l.contains(QStringLiteral("1 из 1 вопросов")),
                     qPrintable(l));
        }
        QCOMPARE(flagged, 2);
        // The spreadsheet: the attempt and the rules in columns of their own, before the remark.
        const QString csvPath = dir.filePath(QStringLiteral("all.csv"));
        QByteArray out, err;
        QBuffer o(&out), e(&err);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        QCOMPARE(Report::run(Report::Options(dir.path(), csvPath), o, e), 0);
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
        QVERIFY2(lines[0].endsWith(QStringLiteral(",Попытка,Правила,Замечание")),
                 qPrintable(lines[0]));
        for (const QString &l : lines) {
            if (l.startsWith(QStringLiteral("10А,Хитров")))
                QVERIFY2(
                    l.endsWith(QStringLiteral(",1,\"правила не как у других: оценивание по "
                                              "вариантам, 20 с на вопрос, оценки 50 70 90, 1 из "
                                              "1 вопросов\",")),
                    qPrintable(l));
            if (l.startsWith(QStringLiteral("10А,Ученик 1")))
                QVERIFY2(l.endsWith(QStringLiteral(",1,,")), qPrintable(l));
        }
        QVERIFY2(text.contains(QStringLiteral("2,67")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("не сходится")));
    }

    // In a lab: Again asks who sits here, with empty fields; Exit mid-run asks, and No keeps
    // the run and its time.
    void labButtons()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.write(question(1) + question(1) + "EXIT\n");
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
        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(h.form->Button1->isVisible());
        QCOMPARE(h.form->TimeLeft, left);
        h.next();
        h.next();
        QVERIFY(h.form->Button2->isVisible());
        h.again();
        QVERIFY(h.form->Edit1->isVisible());
        QCOMPARE(h.form->Edit1->text(), QString());
        QCOMPARE(h.form->Edit2->text(), QString());
        QVERIFY(!h.form->Button1->isVisible());
        // The first run's time left runs out while the next pupil types: nothing shows.
        h.tick(int(h.form->TotalTime));
        QVERIFY(h.form->Edit1->isVisible());
        QVERIFY(!h.form->Label12->isVisible());
        QVERIFY(!h.form->Button2->isVisible());
        h.identify(QStringLiteral("Сидоров Иван"), QStringLiteral("10Б"));
        QVERIFY(h.form->Button1->isVisible());
        answer = true;
        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        QCOMPARE(asked, 2);
        h.flushJournal();
        QStringList who;
        for (const Journal::Record &r : records(results))
            who << r.name + QLatin1Char('|') + Outcome::recordName(r.endedBy);
        who.sort();
        QCOMPARE(who, (QStringList{QStringLiteral("Петров Пётр|finished"),
                                   QStringLiteral("Сидоров Иван|exit")}));
    }

    // Outside a lab both buttons stay as they were: Again starts at once, Exit never asks.
    void outsideALab()
    {
        Harness h;
        h.write(question(1) + "EXIT\n");
        int asked = 0;
        // Answers No, so a question asked by mistake would also keep the run from being left.
        h.form->ConfirmLeave = [&] {
            ++asked;
            return false;
        };
        h.start();
        h.next();
        h.again();
        // The next run is on its first question straight away, with no fields for a name in
        // between.
        QVERIFY(h.form->Button1->isVisible());
        QVERIFY(!h.form->Edit1->isVisible());
        // Again has put a run in progress, the very state in which the lab would ask; the count
        // must still be 0.
        h.form->Button3Click();
        QCOMPARE(asked, 0);
    }
};

// The form is made of widgets, so this test needs the full QApplication, unlike the outcome test.
QTEST_MAIN(TestRules)
#include "tst_rules.moc"
