// SPDX-License-Identifier: GPL-3.0-or-later
// The report over the archive against a real PostgreSQL 15 of its own: the folder's report
// of the same runs, and after it what only the archive can tell.

#include "archive/Archive.h"
#include "results/Journal.h"
#include "support/Postgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveSupport;

class TestArchiveReport : public QObject {
    Q_OBJECT

    std::unique_ptr<Postgres> m_pg;

private Q_SLOTS:
    void initTestCase()
    {
        m_pg = std::make_unique<Postgres>();
        if (!m_pg->error.isEmpty())
            QSKIP(qPrintable(m_pg->error));
        Archive::Connection db(m_pg->url());
        QString done;
        QCOMPARE(db.init(&done), QString());
    }

    void cleanupTestCase() { m_pg.reset(); }

    // The report of the archive is the report of a folder holding the same runs, but for
    // the line that says where they came from; --from, --to, --class and --test choose.
    void reportOfTheArchive_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("pupils"); // the folder's runs the archive's report takes
        const QStringList all{QStringLiteral("Адамов"), QStringLiteral("Бойко"),
                              QStringLiteral("Веткин")};
        QTest::newRow("the test alone: every run") << QStringList() << all;
        QTest::newRow("a class as pupils type it")
            << QStringList{QStringLiteral("--class"), QStringLiteral("10 a")}
            << QStringList{QStringLiteral("Адамов"), QStringLiteral("Бойко")};
        QTest::newRow("from a day on")
            << QStringList{QStringLiteral("--from"), QStringLiteral("2027-03-10")}
            << QStringList{QStringLiteral("Веткин")};
        QTest::newRow("up to a day, that day included")
            << QStringList{QStringLiteral("--to"), QStringLiteral("2027-01-02")}
            << QStringList{QStringLiteral("Адамов"), QStringLiteral("Бойко")};
    }
    void reportOfTheArchive()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, pupils);
        const QString sha(64, QLatin1Char('c'));
        struct Pupil {
            const char *name, *klass;
            QDate day;
        };
        const Pupil all[] = {{"Адамов", "10A", QDate(2027, 1, 2)},
                             {"Бойко", "10А", QDate(2027, 1, 2)},
                             {"Веткин", "11Б", QDate(2027, 3, 10)}};
        QTemporaryDir folder;
        Archive::Connection db(m_pg->url());
        int n = 0;
        for (const Pupil &p : all) {
            Journal::Record r =
                record(QString::fromUtf8(p.name), QString::fromUtf8(p.klass), 3, true);
            r.sha256 = sha;
            r.questionFile = QStringLiteral("/srv/tests/контрольная.txt");
            r.started = QDateTime(p.day, QTime(10, 0).addSecs(++n));
            r.ended = r.started.addSecs(200);
            const QString id = Journal::uniqueName(r.started);
            QString why;
            QCOMPARE(int(db.store({id, folder.path(), r.toJson(), {}}, &why)),
                     int(Archive::Stored::Done));
            if (pupils.contains(QString::fromUtf8(p.name)))
                QCOMPARE(Journal::replaceFile(folder.path(), id, r.toJson()), QString());
        }
        QTemporaryDir out;
        auto report = [&](const QStringList &source, const QString &tag, QByteArray *printed) {
            QProcess p;
            p.start(QStringLiteral(ORMIVAR_EXE),
                    QStringList{QStringLiteral("--report")} + source +
                        QStringList{
                            QStringLiteral("--csv"), out.filePath(tag + QStringLiteral(".csv")),
                            QStringLiteral("--html"), out.filePath(tag + QStringLiteral(".html"))});
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QString::fromUtf8(p.readAllStandardError());
            *printed = p.readAllStandardOutput();
            return QString();
        };
        QByteArray fromFolder, fromArchive;
        QCOMPARE(report({folder.path()}, QStringLiteral("folder"), &fromFolder), QString());
        QCOMPARE(report(QStringList{QStringLiteral("--archive"), m_pg->url(),
                                    QStringLiteral("--test"), sha} +
                            filters,
                        QStringLiteral("archive"), &fromArchive),
                 QString());
        auto file = [&](const char *name) {
            QFile f(out.filePath(QString::fromLatin1(name)));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
        };
        // All but the first line, which names the source.
        const QByteArray head = "Результаты из архива " + Archive::describe(m_pg->url()).toUtf8();
        QVERIFY2(fromArchive.startsWith(head), fromArchive.left(200).constData());
        // What only the archive tells comes after the folder's report.
        fromArchive.truncate(fromArchive.indexOf("\nКлассы и школа"));
        QCOMPARE(fromArchive.mid(fromArchive.indexOf('\n')),
                 fromFolder.mid(fromFolder.indexOf('\n')));
        for (const QString &name : pupils)
            QVERIFY(fromArchive.contains(name.toUtf8()));
        QCOMPARE(file("archive.csv"), file("folder.csv"));
        QByteArray pageA = file("archive.html"), pageF = file("folder.html");
        const QByteArray where =
            "<p>Архив: <code>" + Archive::describe(m_pg->url()).toUtf8() + "</code></p>";
        QVERIFY(pageA.contains(where));
        pageA.replace(where, QByteArray());
        pageF.replace("<p>Папка: <code>" + folder.path().toUtf8() + "</code></p>", QByteArray());
        QCOMPARE(pageA, pageF);
        // The archive itself is as it was: the next row counts on it.
        QCOMPARE(m_pg->value(QStringLiteral("DELETE FROM runs WHERE test_sha256 = '%1' RETURNING 1")
                                 .arg(sha))
                     .count(QLatin1Char('1')),
                 3);
    }

    // After the folder's report, what only the archive can tell, worked out by hand: three
    // graded runs of one test over two school years.
    void acrossTheYears()
    {
        const QString sha(64, QLatin1Char('d'));
        struct Run {
            const char *name, *klass;
            QDate day;
            int points;
        };
        const Run runs[] = {{"Иванова", "10А", QDate(2026, 10, 5), 6},
                            {"Иванова", "11 а", QDate(2027, 10, 4), 9},
                            {"Петров", "10Б", QDate(2027, 10, 4), 12}};
        Archive::Connection db(m_pg->url());
        int n = 0;
        for (const Run &run : runs) {
            Journal::Record r =
                record(QString::fromUtf8(run.name), QString::fromUtf8(run.klass), 3, true);
            r.sha256 = sha;
            r.started = QDateTime(run.day, QTime(10, 0).addSecs(++n));
            r.ended = r.started.addSecs(200);
            r.points = run.points;
            QString why;
            QCOMPARE(
                int(db.store({Journal::uniqueName(r.started), QStringLiteral("/r"), r.toJson(), {}},
                             &why)),
                int(Archive::Stored::Done));
        }
        QProcess p;
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--report"), QStringLiteral("--archive"), m_pg->url(),
                 QStringLiteral("--test"), sha});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString expected = QString::fromUtf8(
            "\nКлассы и школа (средний процент оценённых прохождений; по школе 75,0 %):\n"
            "  10А: прохождений 1, 50,0 % (-25,0)\n"
            "  10Б: прохождений 1, 100,0 % (+25,0)\n"
            "  11 а: прохождений 1, 75,0 % (+0,0)\n"
            "\nУченики по учебным годам (та же фамилия, класс на год старше):\n"
            "  Иванова: 2026/27 10А — 50,0 % (1); 2027/28 11 а — 75,0 % (1)\n"
            "\nВопросы по годам (доля набранных баллов, в скобках — ответов):\n"
            "  урок.txt (dddddddddddd…):\n"
            "    вопрос 1: 2026 — 75,0 % (1); 2027 — 75,0 % (2)\n"
            "    вопрос 2: 2026 — 100,0 % (1); 2027 — 100,0 % (2)\n"
            "    вопрос 3: 2026 — 75,0 % (1); 2027 — 75,0 % (2)\n");
        QVERIFY2(out.endsWith(expected), qPrintable(out));
        m_pg->value(QStringLiteral("DELETE FROM runs WHERE test_sha256 = '%1'").arg(sha));
    }
};

QTEST_GUILESS_MAIN(TestArchiveReport)
#include "tst_archivereport.moc"
