// SPDX-License-Identifier: GPL-3.0-or-later
// A journalled run through the window: who is asked, what lands in the folder, what the pupil sees.
#include "report/Report.h"
#include "results/Journal.h"
#include "support/Harness.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Journaled : Harness {
    QString results = dir.filePath(QStringLiteral("results"));
    QString waiting = dir.filePath(QStringLiteral("waiting"));
    Journaled()
    {
        QDir().mkpath(results);
        write(fixture(QStringLiteral("two-questions-lf.txt")));
        useJournal(results, waiting);
    }
    Journal::Record only(const QString &where) const
    {
        flushJournal();
        const auto all = records(where);
        if (all.size() != 1)
            qFatal("expected one record, found %d", int(all.size()));
        return all.first();
    }
};

} // namespace

class TestJournalRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Journal::setFaultHook({}); }

    // Start asks who the pupil is; the countdown waits for the answer.
    void identification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("taken"); // "name|class" as kept, empty when refused
        QTest::newRow("plain") << QStringLiteral("Петров Пётр") << QStringLiteral("10А")
                               << QStringLiteral("Петров Пётр|10А");
        QTest::newRow("trimmed") << QStringLiteral("  Петров Пётр ") << QStringLiteral(" 11 Б ")
                                 << QStringLiteral("Петров Пётр|11 Б");
        QTest::newRow("name blank") << QStringLiteral("   ") << QStringLiteral("10А") << QString();
        QTest::newRow("class empty") << QStringLiteral("Петров Пётр") << QString() << QString();
        QTest::newRow("100 characters") << QString(100, QChar(0x416)) << QStringLiteral("9")
                                        << QString(100, QChar(0x416)) + QStringLiteral("|9");
        QTest::newRow("101 characters")
            << QString(101, QChar(0x416)) << QStringLiteral("9") << QString();
        QTest::newRow("control character")
            << QStringLiteral("Петров\tПётр") << QStringLiteral("10А") << QString();
        // Shown as «навИ Иванов»: another pupil's name on the teacher's page.
        QTest::newRow("right-to-left override in the name")
            << QStringLiteral("\u202eвонавИ Иван") << QStringLiteral("10А") << QString();
        QTest::newRow("zero-width space in the class")
            << QStringLiteral("Петров Пётр") << QStringLiteral("10\u200bА") << QString();
    }
    void identification()
    {
        QFETCH(QString, name);
        QFETCH(QString, klass);
        QFETCH(QString, taken);
        Journaled h;
        h.start();
        QCOMPARE(h.visible(), Harness::names(QStringLiteral(
                                  "Label11 Label30 Label38 Label39 Label40 Edit1 Edit2 Button5")));
        QCOMPARE(h.form->Edit1->accessibleName(), QStringLiteral("Фамилия и имя"));
        QCOMPARE(h.form->Edit2->accessibleName(), QStringLiteral("Класс"));
        QCOMPARE(h.form->focusWidget(), h.form->Edit1);
        h.tick(5); // no countdown yet
        h.identify(name, klass);
        if (taken.isEmpty()) {
            QVERIFY(h.form->Edit1->isVisible());
            QVERIFY(h.text(QStringLiteral("Label40")).startsWith(QStringLiteral("Впишите")));
            QCOMPARE(QDir(h.results).entryList(QDir::Files), QStringList());
            return;
        }
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.form->TimeLeft, qint64(40));
        const Journal::Record r = h.only(h.results);
        QCOMPARE(r.name + QLatin1Char('|') + r.klass, taken);
        QCOMPARE(r.endedBy, Outcome::Ending::Unfinished);
        QCOMPARE(r.answers.size(), 0);
        QCOMPARE(r.questionCount, qint64(2));
        QCOMPARE(r.sha256, Journal::fileSha256(h.dir.filePath(QStringLiteral("QWST.txt"))));
    }

    // Enter twice in a hurry in the class field starts the run once, and question 1 stays.
    void enterBounceAfterClass()
    {
        Journaled h;
        h.start();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
        QTest::qWait(200); // typing takes longer than that
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QTest::keyClick(h.form.get(), Qt::Key_Return);
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        QCOMPARE(h.only(h.results).answers.size(), 0);
    }

    // Every way a run ends, as it stands in the folder afterwards.
    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("endedBy");
        QTest::addColumn<int>("answers"); // answered, then shown unanswered
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("grade");
        QTest::newRow("both answered right") << "finish"
                                             << "finished" << 2 << 0 << 8 << 5;
        QTest::newRow("one answered, time up") << "time"
                                               << "time" << 1 << 1 << 4 << 2;
        QTest::newRow("Exit on question 2") << "exit"
                                            << "exit" << 1 << 1 << 4 << 0;
        QTest::newRow("one answered, PC off") << "off"
                                              << "unfinished" << 1 << 0 << 4 << 0;
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(QString, endedBy);
        QFETCH(int, answers);
        QFETCH(int, unanswered);
        QFETCH(int, points);
        QFETCH(int, grade);
        Journaled h;
        if (how == QLatin1String("break")) // the second block loses its QWST: line
            h.write(fixture(QStringLiteral("two-questions-lf.txt"))
                        .replace("#\nQWST:\nWhich", "#\nWhich"));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.toggle(2);
        h.next();
        if (how == QLatin1String("finish")) {
            h.toggle(1);
            h.toggle(3);
            h.next();
        } else if (how == QLatin1String("time")) {
            h.toggle(4);
            h.tick(int(h.form->TimeLeft));
        } else if (how == QLatin1String("exit")) {
            h.toggle(4);
            QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        }
        const Journal::Record r = h.only(h.results);
        QCOMPARE(Outcome::recordName(r.endedBy), endedBy);
        QCOMPARE(r.answers.size(), answers + unanswered);
        QCOMPARE(r.points, qint64(points));
        QCOMPARE(r.maximum, qint64(8));
        QCOMPARE(r.grade, grade);
        // The report's recount from the ticks agrees with the run's own, however it ended.
        QCOMPARE(Report::disagreement(r), QString());
        if (grade)
            QCOMPARE(h.text(QStringLiteral("Label19")), QString::number(grade));
        QCOMPARE(r.answers[0].number, qint64(1));
        QCOMPARE(r.answers[0].points, 4);
        QCOMPARE(r.answers[0].ticked[1], true);
        QCOMPARE(r.answers[0].keyed[1], true);
        if (unanswered) {
            QCOMPARE(r.answers[1].answered, false);
            QCOMPARE(r.answers[1].ticked[3], true);
            QCOMPARE(r.answers[1].points, 0);
        }
        QCOMPARE(r.message.isEmpty(), endedBy != QLatin1String("file_error"));
        QVERIFY(!h.form->Label41->isVisible());
        QVERIFY(!QDir(h.waiting).exists()); // nothing ever waited
    }

    // In a lab the whole file is read at Start: a block broken in the middle stops the run
    // before question 1, with the error shown, and no record is written.
    void brokenFileStopsBeforeQuestionOne()
    {
        Journaled h;
        h.write(
            fixture(QStringLiteral("two-questions-lf.txt")).replace("#\nQWST:\nWhich", "#\nWhich"));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QCOMPARE(h.boxes.size(), 1);
        QVERIFY2(h.boxes.first().contains(QStringLiteral("строка")), qPrintable(h.boxes.first()));
        QVERIFY(!h.form->Button1->isVisible());
        h.flushJournal();
        QCOMPARE(records(h.results).size(), 0);
    }

    // A share that hangs must not hold up the pupil: Next returns while the write waits.
    void slowShare()
    {
        Journaled h;
        static std::atomic<bool> release; // outlives the window's writer
        release = false;
        // Let the writer go even when a check fails, or the window would wait for it forever.
        struct Release {
            std::atomic<bool> &flag;
            ~Release() { flag = true; }
        } const guard{release};
        Journal::setFaultHook([](Journal::Step s, const QString &) {
            while (s == Journal::Step::Open && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        });
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.next();
        h.next(); // both presses done while the first write still waits
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("3")); // 5 of 8
        release = true;
        const Journal::Record r = h.only(h.results);
        QCOMPARE(r.endedBy, Outcome::Ending::Finished);
        QCOMPARE(r.answers.size(), 2);
    }

    // The share goes between two questions: the pupil still sees the grade, with a line
    // saying where the result is; the next start hands it over.
    void shareGoneMidRun()
    {
        QByteArray kept;
        QString results;
        {
            Journaled h;
            results = h.results;
            h.start();
            h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
            h.toggle(2);
            h.next();
            h.flushJournal();
            QVERIFY(QDir().rename(h.results, h.results + QStringLiteral(".away")));
            h.next();
            h.flushJournal();
            QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("4")); // 6 of 8
            QVERIFY(h.form->Label41->isVisible());
            QVERIFY(
                h.text(QStringLiteral("Label41")).contains(QStringLiteral("на этом компьютере")));
            QCOMPARE(h.only(h.results + QStringLiteral(".away")).endedBy,
                     Outcome::Ending::Unfinished);
            const QString kept = Journal::waitingFolder(h.waiting, h.results);
            const Journal::Record r = h.only(kept);
            QCOMPARE(r.endedBy, Outcome::Ending::Finished);
            QCOMPARE(r.points, qint64(6));
            QVERIFY(QDir().rename(h.results + QStringLiteral(".away"), h.results));
            // A start with another teacher's folder leaves the record waiting.
            const QString other = h.dir.filePath(QStringLiteral("other-teacher"));
            QVERIFY(QDir().mkpath(other));
            {
                RunRecorder elsewhere(other, h.waiting);
                elsewhere.flush();
            }
            QCOMPARE(QDir(other).entryList(QDir::Files), QStringList());
            QCOMPARE(h.only(kept).points, qint64(6));
            // The next start on this computer with the record's own folder.
            RunRecorder again(h.results, h.waiting);
            again.flush();
            QCOMPARE(records(kept).size(), 0);
            QCOMPARE(h.only(h.results).endedBy, Outcome::Ending::Finished);
        }
    }

    // The line under the grade says where the result is, and only once it is there.
    void resultLine_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line"); // empty: no line
        const QString kept = QStringLiteral(
            "Результат сохранён на этом компьютере: папка учителя сейчас недоступна.");
        const QString lost = QStringLiteral("Результат не сохранён: позовите учителя.");
        QTest::newRow("in the teacher's folder") << QString() << QString();
        QTest::newRow("folder gone, kept here") << QStringLiteral("folder gone") << kept;
        QTest::newRow("folder gone, a file in the way of the waiting folder")
            << QStringLiteral("file in the way") << lost;
        QTest::newRow("every disk full") << QStringLiteral("full") << lost;
        QTest::newRow("folder refuses, home read-only") << QStringLiteral("read-only") << lost;
    }
    void resultLine()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        Journaled h;
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.toggle(2);
        h.next();
        h.flushJournal();
        if (fault == QLatin1String("folder gone") || fault == QLatin1String("file in the way"))
            QVERIFY(QDir().rename(h.results, h.results + QStringLiteral(".away")));
        if (fault == QLatin1String("file in the way")) {
            QFile file(h.waiting);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (fault == QLatin1String("full"))
            Journal::setFaultHook([](Journal::Step s, const QString &) {
                return s == Journal::Step::Write ? ENOSPC : 0;
            });
        if (fault == QLatin1String("read-only"))
            Journal::setFaultHook([](Journal::Step s, const QString &) {
                return s == Journal::Step::Open ? EROFS : 0;
            });
        h.next();
        h.flushJournal();
        Journal::setFaultHook({});
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("4")); // the grade all the same
        QCOMPARE(h.form->Label41->isVisible(), !line.isEmpty());
        if (!line.isEmpty()) {
            QCOMPARE(h.text(QStringLiteral("Label41")), line);
            // Whole within the window.
            QVERIFY(h.form->Label41->geometry().right() < h.form->width());
        }
        const int waiting =
            line.isEmpty() || line.startsWith(QStringLiteral("Результат не")) ? 0 : 1;
        QCOMPARE(records(Journal::waitingFolder(h.waiting, h.results)).size(), waiting);
        // Again: the next result's line is its own.
        if (!line.isEmpty()) {
            if (fault == QLatin1String("folder gone") || fault == QLatin1String("file in the way"))
                QVERIFY(QDir().rename(h.results + QStringLiteral(".away"), h.results));
            h.again();
            h.next();
            h.next();
            h.flushJournal();
            QVERIFY(!h.form->Label41->isVisible());
        }
    }

    // Again keeps the pupil and starts a second record.
    void againIsANewRecord()
    {
        Journaled h;
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.next();
        h.next();
        h.again();
        // Again asks who sits here; the same pupil gives the name again.
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        h.flushJournal();
        const auto all = records(h.results);
        QCOMPARE(all.size(), 2);
        for (const auto &r : all)
            QCOMPARE(r.name, QStringLiteral("Петров Пётр"));
    }

    // The settings in force reach every record of the run, and only when there are some.
    void settingsInForce()
    {
        for (const bool set : {false, true}) {
            Journaled h;
            QJsonObject inForce;
            QStringList locked;
            if (set) {
                inForce = QJsonObject{{QStringLiteral("review"), QStringLiteral("marks")}};
                locked = QStringList{QStringLiteral("review")};
                h.recorder->setSettings(inForce, locked);
            }
            h.start();
            h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
            h.next();
            h.next();
            const Journal::Record r = h.only(h.results);
            QCOMPARE(r.settings, inForce);
            QCOMPARE(r.locked, locked);
        }
    }

    // Each journal has a thread that ends when the journal stops; what that thread used
    // must go with it while the program goes on allocating. On Windows it once crashed the
    // program now and again, when a start looked for an older version's records.
    void journalStopsWhileTheProgramAllocates()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("results"));
        const QString waiting = dir.filePath(QStringLiteral("waiting"));
        QVERIFY(QDir().mkpath(results));
        QVERIFY(QDir().mkpath(waiting));
        QFile legacy(QDir(waiting).filePath(QStringLiteral("2026-12-21_09-00-00_legacy.json")));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.close();
        std::atomic<bool> stop{false};
        std::thread churn([&stop] {
            while (!stop) {
                std::vector<std::unique_ptr<char[]>> blocks;
                for (int i = 0; i < 64; ++i)
                    blocks.push_back(std::make_unique<char[]>(16));
            }
        });
        struct Stop {
            std::atomic<bool> &flag;
            std::thread &thread;
            ~Stop()
            {
                flag = true;
                thread.join();
            }
        } const stopChurn{stop, churn};
        for (int i = 0; i < 50; ++i) { // the fault showed within ten
            RunRecorder journal(results, waiting);
            journal.flush();
        }
        // The older record stays for the teacher to move.
        QVERIFY(legacy.exists());
        QCOMPARE(QDir(results).entryList(QDir::Files), QStringList());
    }

    // The share did not mount: the file is named with its whole path, in Russian, before
    // a pupil types a name; without a lab or the menu's start the old words stay.
    void missingFile_data()
    {
        QTest::addColumn<QString>("start");  // lab: a results folder; menu: --from-menu; plain
        QTest::addColumn<QString>("where");  // gone, folder, gone after the grade
        QTest::addColumn<QString>("box");    // @ stands for the file's whole path
        QTest::addColumn<QString>("screen"); // what shows after the box
        const QString welcome = QStringLiteral("Label11 Label26 Label27 Label28 Label29 Label30 "
                                               "Label31 Label32 Label33 Label34 Label35 Label36 "
                                               "Label37 Button4");
        QTest::newRow("lab, file gone: named before the name screen")
            << "lab"
            << "gone"
            << "Файл вопросов «@» не найден. Позовите учителя." << welcome;
        QTest::newRow("lab, a folder where the file should be")
            << "lab"
            << "folder"
            << "«@» — папка, а не файл вопросов. Позовите учителя." << welcome;
        QTest::newRow("lab, file gone before Again: the grade stays")
            << "lab"
            << "gone after the grade"
            << "Файл вопросов «@» не найден. Позовите учителя."
            << "Label11 Label12 Label13 Label14 Label15 Label16 Label17 Label18 Label19 "
               "Label30 Panel1 Button2 Button3";
        QTest::newRow("menu, no test here: where to put one")
            << "menu"
            << "gone"
            << "Файл вопросов «@» не найден. Положите тест в файл «@» или откройте свой файл "
               "вопросов через «Открыть с помощью → Ормивар»."
            << welcome;
        QTest::newRow("plain start: the old words") << "plain"
                                                    << "gone"
                                                    << "File not found." << welcome;
    }
    void missingFile()
    {
        QFETCH(QString, start);
        QFETCH(QString, where);
        QFETCH(QString, box);
        QFETCH(QString, screen);
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        const QString file = h.dir.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(QDir().mkpath(results));
        if (start == QLatin1String("lab"))
            h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        if (start == QLatin1String("menu")) {
            h.form->NameMissingFile = true;
            h.form->MissingFileHint = QStringLiteral("Положите тест в файл «%1» или откройте свой "
                                                     "файл вопросов через «Открыть с помощью → "
                                                     "Ормивар».")
                                          .arg(QDir::toNativeSeparators(file));
        }
        h.form->QuestionFileName = file;
        if (where == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(file));
        if (where == QLatin1String("gone after the grade")) {
            h.write(fixture(QStringLiteral("two-questions-lf.txt")));
            h.start();
            h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
            h.next();
            h.next();
            QVERIFY(QFile::remove(file));
            h.again();
        } else {
            h.start();
        }
        QCOMPARE(h.boxes, QStringList{QString(box).replace(QLatin1Char('@'),
                                                           QDir::toNativeSeparators(file))});
        QCOMPARE(h.visible(), Harness::names(screen));
        h.flushJournal();
        QCOMPARE(records(results).size(), where == QLatin1String("gone after the grade") ? 1 : 0);
    }

    // Without a results folder Start goes straight to question 1 and nothing is written.
    void offByDefault()
    {
        Harness h;
        const QString home = h.dir.filePath(QStringLiteral("home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        h.write(fixture(QStringLiteral("two-questions-lf.txt")));
        h.start();
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        h.next();
        h.next();
        QVERIFY(!h.form->Label41->isVisible());
        QCOMPARE(QDir(h.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("QWST.txt")});
    }
};

QTEST_MAIN(TestJournalRun)
#include "tst_journalrun.moc"
