// SPDX-License-Identifier: GPL-3.0-or-later
// The report over the archive against a real PostgreSQL 15 of its own: the folder's report
// of the same runs, and after it what only the archive can tell.

#include "archive/Archive.h"
#include "results/Journal.h"
#include "support/Postgres.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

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

    // A folder's records loaded by --import-results, as often as asked: each run stored
    // once; a file that does not read named in Russian, the rest loaded.
    void importResults_data()
    {
        QTest::addColumn<QByteArray>("odd"); // a file beside the records, or none
        QTest::addColumn<int>("status");     // each time
        QTest::addColumn<QString>("said");   // a part of stderr
        QTest::newRow("a folder's records, twice") << QByteArray() << 0 << QString();
        QTest::newRow("a file that does not read is named")
            << QByteArray("{\"pupil\": ") << 1 << QStringLiteral("предупреждение: %1: пропущен: ");
        QTest::newRow("a record of another program's making is named")
            << QByteArray("{\"format\": 99}") << 1
            << QStringLiteral("предупреждение: %1: пропущен: ");
    }
    void importResults()
    {
        QFETCH(QByteArray, odd);
        QFETCH(int, status);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QString sha(64, QLatin1Char('f'));
        for (int i = 0; i < 3; ++i) {
            Journal::Record r =
                record(QStringLiteral("Загрузов %1").arg(i), QStringLiteral("9А"), i + 1, true);
            r.sha256 = sha;
            r.started = QDateTime(QDate(2025, 5, 10), QTime(9, i));
            r.ended = r.started.addSecs(100);
            QCOMPARE(
                Journal::replaceFile(folder.path(), Journal::uniqueName(r.started), r.toJson()),
                QString());
        }
        const QString oddFile = folder.filePath(QStringLiteral("2025-05-10_12-00-00-000.json"));
        if (!odd.isEmpty()) {
            QFile f(oddFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(odd);
        }
        for (int time = 0; time < 2; ++time) {
            QProcess p;
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {QStringLiteral("--archive"), m_pg->url(), QStringLiteral("--import-results"),
                     folder.path()});
            QVERIFY(p.waitForFinished(60000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QCOMPARE(p.exitCode(), status);
            if (said.isEmpty())
                QCOMPARE(err, QString());
            else
                QVERIFY2(err.contains(said.arg(oddFile)), qPrintable(err));
            QVERIFY2(out.contains(QStringLiteral("записей 3, новых %1, уже были (или обновлены) "
                                                 "%2, пропущено %3")
                                      .arg(time == 0 ? 3 : 0)
                                      .arg(time == 0 ? 0 : 3)
                                      .arg(odd.isEmpty() ? 0 : 1)),
                     qPrintable(out));
        }
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) || ' ' || sum(jsonb_array_length("
                                            "record->'answers')) || ' ' || (SELECT count(*) FROM "
                                            "answers a JOIN runs r ON r.id = a.run_id WHERE "
                                            "r.test_sha256 = '%1') || ' ' || min(teacher_folder) "
                                            "FROM runs WHERE test_sha256 = '%1'")
                                 .arg(sha)),
                 QStringLiteral("3 6 6 ") + folder.path());
        // A run deleted takes its answers with it.
        const QString answers = m_pg->value(QStringLiteral("SELECT count(*) FROM answers"));
        QCOMPARE(m_pg->value(QStringLiteral("DELETE FROM runs WHERE test_sha256 = '%1'").arg(sha)),
                 QString());
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM answers")),
                 QString::number(answers.toInt() - 6));
    }

    // The import as a role that may only insert, as a lab's: where it may send a logical
    // message, its commits do not wait for the disk and its end, by one, waits for them all;
    // where it may not, each commit waits.
    void importAsARoleThatMayOnlyInsert_data()
    {
        QTest::addColumn<bool>("message"); // the role may send a logical message
        QTest::newRow("a role that may send a logical message") << true;
        QTest::newRow("a role that may not") << false;
    }
    void importAsARoleThatMayOnlyInsert()
    {
        QFETCH(bool, message);
        const QString role = message ? QStringLiteral("importer") : QStringLiteral("silent");
        QCOMPARE(m_pg->value(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT CONNECT ON DATABASE school"
                                            " TO %1; GRANT USAGE ON SCHEMA public TO %1;"
                                            " GRANT SELECT ON ormivar_schema TO %1;"
                                            " GRANT INSERT ON runs, tests TO %1")
                                 .arg(role)),
                 QString());
        const char *const grant =
            "%1 EXECUTE ON FUNCTION pg_logical_emit_message(boolean, text, text) %2 PUBLIC";
        if (!message)
            QCOMPARE(m_pg->value(QString::fromLatin1(grant).arg(QStringLiteral("REVOKE"),
                                                                QStringLiteral("FROM"))),
                     QString());
        struct Grant {
            std::function<void()> back;
            ~Grant() { back(); }
        } back{[&] {
            if (!message)
                m_pg->value(
                    QString::fromLatin1(grant).arg(QStringLiteral("GRANT"), QStringLiteral("TO")));
        }};
        QTemporaryDir folder;
        const QString sha(64, QLatin1Char(message ? '1' : '2'));
        // More than a batch, so that several senders commit.
        constexpr int Runs = 300;
        for (int i = 0; i < Runs; ++i) {
            Journal::Record r =
                record(QStringLiteral("Вносов %1").arg(i), QStringLiteral("8В"), i % 3 + 1, true);
            r.sha256 = sha;
            r.started = QDateTime(QDate(2025, 6, 2), QTime(8, 0)).addSecs(i);
            r.ended = r.started.addSecs(60);
            // Written plainly: a synced file each would take seconds.
            QFile f(folder.filePath(Journal::uniqueName(r.started)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(r.toJson()), qint64(r.toJson().size()));
        }
        const QString url = QStringLiteral("postgresql://%1@/school?host=%2&port=%3")
                                .arg(role, m_pg->socketDir())
                                .arg(Postgres::Port);
        QProcess p;
        p.start(QStringLiteral(ORMIVAR_EXE), {QStringLiteral("--archive"), url,
                                              QStringLiteral("--import-results"), folder.path()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.readAllStandardOutput().contains(
                     QStringLiteral("записей %1, новых %1, уже были (или обновлены) 0, пропущено 0")
                         .arg(Runs)
                         .toUtf8()),
                 "not all new");
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) || ' ' || (SELECT count(*) FROM "
                                            "answers a JOIN runs r ON r.id = a.run_id WHERE "
                                            "r.test_sha256 = '%1') FROM runs WHERE test_sha256 = "
                                            "'%1'")
                                 .arg(sha)),
                 QStringLiteral("%1 %2").arg(Runs).arg(Runs / 3 * (1 + 2 + 3)));
        // Not the role's to read.
        QVERIFY(m_pg->value(QStringLiteral("SET ROLE %1; SELECT count(*) FROM runs").arg(role))
                    .contains(QStringLiteral("permission denied")));
        QCOMPARE(m_pg->value(QStringLiteral("DELETE FROM runs WHERE test_sha256 = '%1'").arg(sha)),
                 QString());
    }

    void importResultsOfNoFolder()
    {
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--archive"), m_pg->url(), QStringLiteral("--import-results"),
                 dir.filePath(QStringLiteral("нет"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("папку результатов"));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Each of the report's files over the archive is the folder's over the same runs (the
    // runs loaded by --import-results): byte for byte but for the source, and for the
    // workbook and the PDF what they hold.
    void everyOutput_data()
    {
        QTest::addColumn<QStringList>("options"); // {out}: the file written
        QTest::newRow("--csv") << QStringList{QStringLiteral("--csv"), QStringLiteral("{out}")};
        QTest::newRow("--csv-separator ;")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("{out}"),
                           QStringLiteral("--csv-separator"), QStringLiteral(";")};
        QTest::newRow("--html --sheets with the questions") << QStringList{
            QStringLiteral("--html"), QStringLiteral("{out}"), QStringLiteral("--sheets"),
            QStringLiteral("--questions"), QStringLiteral("{questions}")};
        QTest::newRow("--xlsx with the questions")
            << QStringList{QStringLiteral("--xlsx"), QStringLiteral("{out}"),
                           QStringLiteral("--questions"), QStringLiteral("{questions}")};
        QTest::newRow("--pdf") << QStringList{QStringLiteral("--pdf"), QStringLiteral("{out}")};
        QTest::newRow("--attempts best")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("{out}"),
                           QStringLiteral("--attempts"), QStringLiteral("best")};
    }
    void everyOutput()
    {
        QFETCH(QStringList, options);
        // Runs of the sample test, its words at hand: two attempts of one pupil.
        QTemporaryDir folder, out;
        const QString questions = QStringLiteral(EXAMPLES_DIR "/QWST.txt");
        const QString sha = Journal::fileSha256(questions);
        int n = 0;
        for (const char *name : {"Яковлев", "Яковлев", "Юдина"}) {
            Journal::Record r = record(QString::fromUtf8(name), QStringLiteral("8Б"), 3, true);
            r.sha256 = sha;
            r.questionFile = questions;
            r.questionCount = 28;
            r.started = QDateTime(QDate(2024, 2, 1), QTime(10, ++n));
            r.ended = r.started.addSecs(400);
            r.points = n * 2;
            QCOMPARE(
                Journal::replaceFile(folder.path(), Journal::uniqueName(r.started), r.toJson()),
                QString());
        }
        m_pg->value(QStringLiteral("DELETE FROM runs WHERE test_sha256 = '%1'").arg(sha));
        QProcess load;
        load.start(QStringLiteral(ORMIVAR_EXE),
                   {QStringLiteral("--archive"), m_pg->url(), QStringLiteral("--import-results"),
                    folder.path()});
        QVERIFY(load.waitForFinished(60000));
        QCOMPARE(load.exitCode(), 0);
        const QString ext = options[0].mid(2) == QLatin1String("sheets") ? QStringLiteral("html")
                                                                         : options[0].mid(2);
        auto report = [&](const QStringList &source, const QString &tag) {
            QStringList args{QStringLiteral("--report")};
            args += source;
            for (QString o : options)
                args << o.replace(QStringLiteral("{out}"),
                                  out.filePath(tag + QLatin1Char('.') + ext))
                            .replace(QStringLiteral("{questions}"), questions);
            QProcess p;
            p.start(QStringLiteral(ORMIVAR_EXE), args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QString::fromUtf8(p.readAllStandardError());
            return QString();
        };
        QCOMPARE(report({folder.path()}, QStringLiteral("folder")), QString());
        QCOMPARE(report({QStringLiteral("--archive"), m_pg->url(), QStringLiteral("--test"), sha},
                        QStringLiteral("archive")),
                 QString());
        const QString a = out.filePath(QStringLiteral("archive.") + ext),
                      f = out.filePath(QStringLiteral("folder.") + ext);
        auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
        };
        // What another program reads back: the workbook's sheets and strings, the PDF's
        // pages and text.
        auto readBack = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.start(program, args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QByteArray();
            return p.readAllStandardOutput();
        };
        if (ext == QLatin1String("xlsx")) {
            const QString script =
                QStringLiteral("import sys,zipfile\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "for n in sorted(z.namelist()):\n"
                               "  if n.startswith('xl/') and n.endswith('.xml'):\n"
                               "    sys.stdout.write(n+'\\n'+z.read(n).decode()+'\\n')\n");
            const QByteArray fromFolder =
                readBack(QStringLiteral("python3"), {QStringLiteral("-c"), script, f});
            if (fromFolder.isEmpty())
                QSKIP("no python3 to read the workbook back");
            QVERIFY(fromFolder.contains("Яковлев") || fromFolder.contains("sheet"));
            QCOMPARE(readBack(QStringLiteral("python3"), {QStringLiteral("-c"), script, a}),
                     fromFolder);
            return;
        }
        if (ext == QLatin1String("pdf")) {
            const QByteArray fromFolder = readBack(
                QStringLiteral("pdftotext"), {QStringLiteral("-layout"), f, QStringLiteral("-")});
            if (fromFolder.isEmpty())
                QSKIP("no pdftotext to read the sheets back");
            QVERIFY(fromFolder.contains("Юдина"));
            QCOMPARE(readBack(QStringLiteral("pdftotext"),
                              {QStringLiteral("-layout"), a, QStringLiteral("-")}),
                     fromFolder);
            auto pages = [&](const QString &pdf) {
                for (const QByteArray &line :
                     readBack(QStringLiteral("pdfinfo"), {pdf}).split('\n'))
                    if (line.startsWith("Pages:"))
                        return line.mid(6).trimmed().toInt();
                return -1;
            };
            QCOMPARE(pages(a), pages(f));
            QVERIFY(pages(f) >= 3); // a sheet a run at least
            return;
        }
        QByteArray fromArchive = bytes(a), fromFolder = bytes(f);
        QVERIFY(fromFolder.contains("Юдина"));
        if (ext == QLatin1String("html")) {
            const QByteArray where =
                "<p>Архив: <code>" + Archive::describe(m_pg->url()).toUtf8() + "</code></p>";
            QVERIFY(fromArchive.contains(where));
            fromArchive.replace(where, QByteArray());
            fromFolder.replace("<p>Папка: <code>" + folder.path().toUtf8() + "</code></p>",
                               QByteArray());
        }
        QCOMPARE(fromArchive, fromFolder);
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
