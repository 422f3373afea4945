// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the run, the journal, the report and the check share: the grade, the
// endings' words, the review's modes. No window is built here.
#include "run/Outcome.h"
#include "run/ReviewLog.h"

#include <QTest>

class TestOutcome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grade_data()
    {
        QTest::addColumn<qint64>("points");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<int>("grade");
        // The bounds are exclusive. Of 40 points, 20, 28 and 36 are exactly 50, 70 and 90 % and
        // keep the lower grade; one point more lifts it.
        QTest::newRow("50 % is a 2") << qint64(20) << qint64(40) << 2;
        QTest::newRow("52.5 % is a 3") << qint64(21) << qint64(40) << 3;
        QTest::newRow("70 % is a 3") << qint64(28) << qint64(40) << 3;
        QTest::newRow("72.5 % is a 4") << qint64(29) << qint64(40) << 4;
        QTest::newRow("90 % is a 4") << qint64(36) << qint64(40) << 4;
        QTest::newRow("92.5 % is a 5") << qint64(37) << qint64(40) << 5;
        QTest::newRow("everything") << qint64(40) << qint64(40) << 5;
        QTest::newRow("nothing") << qint64(0) << qint64(40) << 2;
        // A maximum of zero has no percentage, so the grade must come out as 2 without dividing by
        // it.
        QTest::newRow("no maximum") << qint64(0) << qint64(0) << 2;
        // points * 100 would not fit in 32 bits, nor 90 % of the maximum in a float.
        QTest::newRow("a very large run, just above 90 %")
            << qint64(900000001) << qint64(1000000000) << 5;
        // One point apart from the row above: 900000000 * 100 equals 90 * 1000000000, so it is not
        // above the bound and the grade stays 4.
        QTest::newRow("a very large run, exactly 90 %")
            << qint64(900000000) << qint64(1000000000) << 4;
    }
    void grade()
    {
        QFETCH(qint64, points);
        QFETCH(qint64, maximum);
        QFETCH(int, grade);
        QCOMPARE(Outcome::grade(points, maximum), grade);
    }

    void endings_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<bool>("graded");
        QTest::newRow("unfinished") << int(Outcome::Ending::Unfinished) << "unfinished"
                                    << "не закончен" << false;
        QTest::newRow("finished") << int(Outcome::Ending::Finished) << "finished"
                                  << "завершён" << true;
        QTest::newRow("time") << int(Outcome::Ending::Time) << "time"
                              << "время вышло" << true;
        QTest::newRow("exit") << int(Outcome::Ending::Exit) << "exit"
                              << "выход" << false;
        QTest::newRow("file error") << int(Outcome::Ending::FileError) << "file_error"
                                    << "ошибка в файле" << false;
        QTest::newRow("the lesson ended") << int(Outcome::Ending::LessonEnded) << "lesson_ended"
                                          << "урок закончен" << true;
    }
    void endings()
    {
        QFETCH(int, ending);
        QFETCH(QString, record);
        QFETCH(QString, teacher);
        QFETCH(bool, graded);
        const auto e = Outcome::Ending(ending);
        QCOMPARE(Outcome::recordName(e), record);
        QCOMPARE(Outcome::fromRecordName(record), std::optional<Outcome::Ending>(e));
        QCOMPARE(Outcome::teacherWord(e), teacher);
        QCOMPARE(Outcome::graded(e), graded);
    }

    void unknownEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("upper case") << "FINISHED";
        // Matching is exact: no trimming and no folding of case, unlike Review::parseMode below,
        // which takes "Answers".
        QTest::newRow("with a blank") << "time ";
        QTest::newRow("the teacher's word") << "завершён";
    }
    void unknownEnding()
    {
        QFETCH(QString, name);
        // An unknown word gives an empty optional, not some default ending.
        QVERIFY(!Outcome::fromRecordName(name));
    }

    void reviewMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode"); // -1: not a mode
        QTest::newRow("marks") << "marks" << int(Review::Mode::Marks);
        QTest::newRow("answers") << "answers" << int(Review::Mode::Answers);
        QTest::newRow("off") << "off" << int(Review::Mode::Off);
        QTest::newRow("in capitals, as a settings file may")
            << "Answers" << int(Review::Mode::Answers);
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("another word") << "all" << -1;
        QTest::newRow("a blank after it") << "marks " << -1;
    }
    void reviewMode()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        const std::optional<Review::Mode> parsed = Review::parseMode(name);
        QCOMPARE(parsed.has_value(), mode >= 0);
        if (parsed) {
            QCOMPARE(int(*parsed), mode);
            // Compares modes, not spellings: "Answers" parses to Answers, and the name of that
            // mode has to parse to Answers again.
            QCOMPARE(Review::parseMode(Review::modeName(*parsed)), parsed);
        }
        // modeFromName has no way to fail: where parseMode returns nothing, as for "all", it gives
        // Off.
        QCOMPARE(int(Review::modeFromName(name)), mode >= 0 ? mode : int(Review::Mode::Off));
    }
};

// These tests need no widgets, so a QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(TestOutcome)
#include "tst_outcome.moc"
