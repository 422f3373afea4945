// SPDX-License-Identifier: GPL-3.0-or-later
// The archive against a real PostgreSQL 15, started here in a folder of its own (as nobody
// when the tests run as root: PostgreSQL refuses root) and stopped at the end.

#include "app/Listeners.h"
#include "archive/Archive.h"
#include "archive/Queue.h"
#include "archive/Sink.h"
#include "base/PostgresUrl.h"
#include "results/Journal.h"
#include "results/RunRecorder.h"
#include "run/ClassName.h"
#include "support/Postgres.h"
#ifdef ORMIVAR_SERVER
#include "net/Protocol.h"
#include "server/ClassServer.h"
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

#include <libpq-fe.h>
#include <unistd.h>

using namespace ArchiveSupport;

class TestArchive : public QObject {
    Q_OBJECT

    std::unique_ptr<Postgres> m_pg;
    QTemporaryDir m_home;

    QString queueDir(const char *name) const
    {
        return m_home.filePath(QStringLiteral("queue-") + QLatin1String(name));
    }
    Archive::Sink::Options options(const char *queue, int retryMs = 100) const
    {
        return {m_pg->url(), QStringLiteral("/home/teacher/Результаты/10А"), queueDir(queue),
                retryMs};
    }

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

    void describe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user, host and database") << "postgresql://teacher@db.school/ormivar"
                                                 << "teacher@db.school/ormivar";
        QTest::newRow("a password is never shown")
            << "postgresql://teacher:s3cret@db.school:6543/ormivar"
            << "teacher@db.school:6543/ormivar";
        QTest::newRow("a socket folder and port as parameters")
            << "postgresql://teacher@/ormivar?host=/run/pg&port=5433"
            << "teacher@/run/pg:5433/ormivar";
        QTest::newRow("the password as a parameter is not shown either")
            << "postgres://teacher@db/ormivar?password=s3cret"
            << "teacher@db/ormivar";
        QTest::newRow("not a URL libpq reads") << "postgresql://db/ormivar?nosuchkey=1"
                                               << "";
    }
    void describe()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QString why;
        QCOMPARE(Archive::describe(url, &why), shown);
        QCOMPARE(why.isEmpty(), !shown.isEmpty());
    }

    // libpq reads the URL itself: each form reaches the same server.
    void everyUrlForm_data()
    {
        QTest::addColumn<QString>("form"); // {sock}, {encoded}: the socket folder; {port}
        QTest::newRow("the socket folder as a parameter")
            << "postgresql://ormivar@/school?host={sock}&port={port}";
        QTest::newRow("the socket folder percent-encoded as the host")
            << "postgresql://ormivar@{encoded}:{port}/school";
        QTest::newRow("the short scheme") << "postgres://ormivar@/school?host={sock}&port={port}";
        QTest::newRow("everything as parameters")
            << "postgresql:///?host={sock}&port={port}&user=ormivar&dbname=school";
        QTest::newRow("with libpq's own options")
            << "postgresql://ormivar@/school?host={sock}&port={port}&connect_timeout=5&"
               "application_name=lab&sslmode=disable";
    }
    void everyUrlForm()
    {
        QFETCH(QString, form);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(m_pg->socketDir()));
        const QString url = form.replace(QStringLiteral("{sock}"), m_pg->socketDir())
                                .replace(QStringLiteral("{encoded}"), encoded)
                                .replace(QStringLiteral("{port}"), QString::number(Postgres::Port));
        Archive::Connection db(url);
        QCOMPARE(db.open(), QString());
        QString why;
        QCOMPARE(db.schemaVersion(&why), Archive::SchemaVersion);
    }

    // The second --init finds the schema as the first left it and changes nothing.
    void initTwice()
    {
        const QString before = m_pg->value(
            QStringLiteral("SELECT count(*) || ' ' || max(version) FROM ormivar_schema"));
        // One row a step, each step once.
        QCOMPARE(before, QStringLiteral("%1 %1").arg(Archive::SchemaVersion));
        for (int i = 0; i < 2; ++i) {
            QProcess p;
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {QStringLiteral("--archive"), m_pg->url(), QStringLiteral("--init")});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(out.contains(QStringLiteral("уже версии")), qPrintable(out));
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        }
        QCOMPARE(m_pg->value(
                     QStringLiteral("SELECT count(*) || ' ' || max(version) FROM ormivar_schema")),
                 before);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                            "WHERE table_name IN ('runs', 'answers', 'tests')")),
                 QStringLiteral("3"));
    }

    // An archive an older version made: delivery waits for --init, which upgrades it and
    // keeps what it held; then the same copy twice is stored once, a newer copy replaces the
    // answers and a deleted run takes its answers with it.
    void upgradeFromAnOlderVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("held"); // a run stored before the upgrade
        QTest::newRow("the first version, empty") << 1 << false;
        QTest::newRow("the second version, with a run and its answers") << 2 << true;
    }
    void upgradeFromAnOlderVersion()
    {
        QFETCH(int, version);
        QFETCH(bool, held);
        const QString name = QStringLiteral("v%1").arg(version);
        QCOMPARE(m_pg->value(QStringLiteral("CREATE DATABASE %1").arg(name)), QString());
        const QString url =
            m_pg->url().replace(QStringLiteral("/school?"), QStringLiteral("/%1?").arg(name));
        Archive::Connection db(url);
        QString done;
        QCOMPARE(db.init(&done, version), QString());
        QCOMPARE(done, QStringLiteral("схема архива создана (версия %1)").arg(version));
        auto inOld = [&](const QString &sql) {
            QProcess q;
            q.start(QStringLiteral("/usr/bin/psql"),
                    {url, QStringLiteral("-XAtq"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
            q.waitForFinished(30000);
            return QString::fromUtf8(q.readAllStandardOutput()).trimmed();
        };
        // A run of another day, as that version's triggers stored it.
        const QString before = QStringLiteral("20240110-090000-lab-1-00000000000000aa.json");
        if (held) {
            const Journal::Record r =
                record(QStringLiteral("Давнов"), QStringLiteral("5Б"), 4, true);
            QCOMPARE(inOld(QStringLiteral(
                               "INSERT INTO runs (id, revision, record, pupil_name, pupil_class,"
                               " class_key, test_name, started, points, maximum, ended_by, host,"
                               " login, teacher_folder, program) VALUES ('%1', %2, $r$%3$r$,"
                               " 'Давнов', '5Б', '5Б', 't.txt', now(), 0, 4, 'finished', 'pc',"
                               " 'pupil', '/r', 'ormivar')")
                               .arg(before)
                               .arg(Archive::revisionOf(r))
                               .arg(QString::fromUtf8(r.toJson()))),
                     QString());
            QCOMPARE(inOld(QStringLiteral("SELECT count(*) FROM answers")), QStringLiteral("4"));
        }
        const QString id = Journal::uniqueName(QDateTime::currentDateTime());
        QString why;
        QCOMPARE(
            int(db.store({id,
                          QStringLiteral("/r"),
                          record(QStringLiteral("Первов"), QStringLiteral("5А"), 2, false).toJson(),
                          {}},
                         &why)),
            int(Archive::Stored::Retry));
        QVERIFY2(why.contains(QStringLiteral("--init")), qPrintable(why));
        QProcess p;
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--archive"), url, QStringLiteral("--init")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(p.readAllStandardOutput().contains(QStringLiteral("обновлена с версии %1 до %2")
                                                        .arg(version)
                                                        .arg(Archive::SchemaVersion)
                                                        .toUtf8()),
                 "not upgraded");
        QCOMPARE(inOld(QStringLiteral("SELECT count(*) FROM ormivar_schema")),
                 QString::number(Archive::SchemaVersion));
        // Run ids compared byte by byte, whatever the database's locale.
        QCOMPARE(
            inOld(QStringLiteral(
                "SELECT string_agg(collation_name, ' ') FROM information_schema.columns"
                " WHERE (table_name, column_name) IN (('runs', 'id'), ('answers', 'run_id'))")),
            QStringLiteral("C C"));
        // The run held before, whole, and its answers with it.
        QCOMPARE(inOld(QStringLiteral("SELECT count(*) || ' ' || coalesce(sum(jsonb_array_length("
                                      "record->'answers')), 0) || ' ' || (SELECT count(*) FROM "
                                      "answers a JOIN runs r ON r.id = a.run_id WHERE r.id = '%1')"
                                      " FROM runs WHERE id = '%1'")
                           .arg(before)),
                 held ? QStringLiteral("1 4 4") : QStringLiteral("0 0 0"));
        for (int answered : {2, 2, 3}) {
            QCOMPARE(int(db.store({id,
                                   QStringLiteral("/r"),
                                   record(QStringLiteral("Первов"), QStringLiteral("5А"), answered,
                                          answered == 3)
                                       .toJson(),
                                   {}},
                                  &why)),
                     int(Archive::Stored::Done));
            QCOMPARE(inOld(QStringLiteral("SELECT count(*) || ' ' || (SELECT count(*) FROM answers"
                                          " WHERE run_id = '%1') FROM runs WHERE id = '%1'")
                               .arg(id)),
                     QStringLiteral("1 %1").arg(answered));
        }
        QCOMPARE(inOld(QStringLiteral("SELECT count(*) FROM answers")),
                 QString::number(held ? 7 : 3));
        inOld(QStringLiteral("DELETE FROM runs"));
        QCOMPARE(inOld(QStringLiteral("SELECT count(*) FROM answers")), QStringLiteral("0"));
    }

    void initRefusesAnUnreachableServer()
    {
        QProcess p;
        p.start(
            QStringLiteral(ORMIVAR_EXE),
            {QStringLiteral("--archive"),
             QStringLiteral("postgresql://ormivar@/school?host=%1&port=1").arg(m_pg->socketDir()),
             QStringLiteral("--init")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("ormivar@/"), err.constData());
    }

    void deliveredAndReadBack()
    {
        const Journal::Record r =
            record(QStringLiteral("Иванова Анна"), QStringLiteral("10a"), 3, true);
        const QString name = Journal::uniqueName(r.started);
        {
            Archive::Sink sink(options("read-back"));
            sink.written(name, r.toJson());
            QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        }
        const QString where = QStringLiteral(" FROM runs WHERE id = '%1'").arg(name);
        QCOMPARE(
            m_pg->value(
                QStringLiteral(
                    "SELECT pupil_name || '|' || pupil_class || '|' || class_key || '|' || "
                    "test_name || '|' || test_sha256 || '|' || points || '|' || maximum || '|' || "
                    "grade || '|' || ended_by || '|' || host || '|' || teacher_folder") +
                where),
            QStringLiteral("Иванова Анна|10a|%1|урок.txt|%2|%3|12|4|finished|lab-07|"
                           "/home/teacher/Результаты/10А")
                .arg(ClassName::key(QStringLiteral("10a")), r.sha256)
                .arg(r.points));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT to_char(started AT TIME ZONE 'UTC', "
                                            "'YYYY-MM-DD HH24:MI') || ' ' || "
                                            "to_char(ended - started, 'MI')") +
                             where),
                 QStringLiteral("2027-01-02 06:00 05"));
        // The record itself, as the folder has it.
        QCOMPARE(
            QJsonDocument::fromJson(m_pg->value(QStringLiteral("SELECT record") + where).toUtf8()),
            QJsonDocument::fromJson(r.toJson()));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT string_agg(number || ':' || ticked || '/' || "
                                            "keyed || '=' || points, ' ' ORDER BY ordinal) FROM "
                                            "answers WHERE run_id = '%1'")
                                 .arg(name)),
                 QStringLiteral("1:-+--/++--=3 2:-+--/-+--=4 3:-+--/-++-=3"));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT name || ' ' || question_count || ' ' || "
                                            "(questions IS NULL) FROM tests WHERE sha256 = '%1'")
                                 .arg(r.sha256)),
                 QStringLiteral("урок.txt 3 true"));
    }

    // A fraction of a point, as the record writes it, in the run's and the answer's column;
    // whole points leave both null.
    void exactPoints_data()
    {
        QTest::addColumn<int>("fraction"); // sixtieths over the first answer's points
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("answers");
        QTest::newRow("whole points") << 0 << QStringLiteral("null") << QStringLiteral("null null");
        QTest::newRow("half a point") << 30 << QStringLiteral("15/2") << QStringLiteral("7/2 null");
        QTest::newRow("a third of a point")
            << 20 << QStringLiteral("22/3") << QStringLiteral("10/3 null");
    }
    void exactPoints()
    {
        QFETCH(int, fraction);
        QFETCH(QString, run);
        QFETCH(QString, answers);
        Journal::Record r = record(QStringLiteral("Дробнов"), QStringLiteral("6В"), 2, true);
        r.answers[0].fraction = fraction;
        r.fraction = fraction;
        const QString id = Journal::uniqueName(r.started);
        Archive::Connection db(m_pg->url());
        QString why;
        QCOMPARE(int(db.store({id, QStringLiteral("/r"), r.toJson(), {}}, &why)),
                 int(Archive::Stored::Done));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT points || ' ' || coalesce(points_exact, 'null')"
                                            " FROM runs WHERE id = '%1'")
                                 .arg(id)),
                 QStringLiteral("7 ") + run);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT string_agg(coalesce(points_exact, 'null'), ' '"
                                            " ORDER BY ordinal) FROM answers WHERE run_id = '%1'")
                                 .arg(id)),
                 answers);
    }

    // A test's words go with its runs when the teacher's file is there with the same bytes.
    void testWordsWhenTheFileIsAtHand()
    {
        const QString file = QStringLiteral(EXAMPLES_DIR "/QWST.txt");
        Journal::Record r = record(QStringLiteral("Петров"), QStringLiteral("11Б"), 1, true);
        r.questionFile = file;
        r.sha256 = Journal::fileSha256(file);
        QVERIFY(!r.sha256.isEmpty());
        {
            Archive::Sink sink(options("words"));
            sink.written(Journal::uniqueName(r.started), r.toJson());
            QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        }
        const QString where = QStringLiteral(" FROM tests WHERE sha256 = '%1'").arg(r.sha256);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT jsonb_array_length(questions)") + where),
                 QStringLiteral("28"));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT jsonb_array_length(questions->0->'variants')") +
                             where),
                 QStringLiteral("4"));
        // No key among them.
        QCOMPARE(m_pg->value(QStringLiteral("SELECT questions::text LIKE '%keyed%'") + where),
                 QStringLiteral("f"));
    }

    void storedOnce_data()
    {
        // The copies delivered, each "answers so far" or "answers+teacher's actions"; the
        // copy the archive keeps.
        QTest::addColumn<QString>("copies"); // separated by spaces
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("keptActions");
        QTest::newRow("the same copy twice") << "3 3" << 3 << 0;
        QTest::newRow("the run as it goes, each copy newer") << "0 1 2 3" << 3 << 0;
        QTest::newRow("an older copy after a newer one") << "3 1" << 3 << 0;
        QTest::newRow("a teacher's action on an ended run: the rewritten record wins")
            << "3 3+1" << 3 << 1;
        QTest::newRow("two actions, then the one-action copy once more")
            << "3 3+1 3+2 3+1" << 3 << 2;
        QTest::newRow("extra minutes mid-run, then the answers") << "1 1+1 3+1" << 3 << 1;
    }
    void storedOnce()
    {
        QFETCH(QString, copies);
        QFETCH(int, kept);
        QFETCH(int, keptActions);
        const QString name = Journal::uniqueName(QDateTime::currentDateTime());
        Archive::Connection db(m_pg->url());
        for (const QString &copy : copies.split(QLatin1Char(' '))) {
            const int n = copy.section(QLatin1Char('+'), 0, 0).toInt();
            Journal::Record r = record(QStringLiteral("Сидоров"), QStringLiteral("9В"), n, n == 3);
            for (int a = copy.section(QLatin1Char('+'), 1).toInt(); a > 0; --a)
                r.teacherActions.append(QJsonObject{
                    {QStringLiteral("at"), QStringLiteral("2027-01-02T09:0%1:00+03:00").arg(a)},
                    {QStringLiteral("what"), QStringLiteral("minutes")},
                    {QStringLiteral("minutes"), 5}});
            QString why;
            QCOMPARE(int(db.store({name, QStringLiteral("/r"), r.toJson(), {}}, &why)),
                     int(Archive::Stored::Done));
        }
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM runs WHERE id = '%1'").arg(name)),
                 QStringLiteral("1"));
        QCOMPARE(m_pg->value(
                     QStringLiteral("SELECT count(*) FROM answers WHERE run_id = '%1'").arg(name)),
                 QString::number(kept));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT jsonb_array_length(record->'answers') || ' ' ||"
                                            " coalesce(jsonb_array_length(record->"
                                            "'teacher_actions'), 0) FROM runs WHERE id = '%1'")
                                 .arg(name)),
                 QStringLiteral("%1 %2").arg(kept).arg(keptActions));
    }

    // The lab's PCs write as a role that may only insert: delivery, a newer copy and a
    // test's words all go through, and the role reads nothing back.
    void insertOnlyRole()
    {
        QCOMPARE(m_pg->value(QStringLiteral(
                     "CREATE ROLE lab LOGIN; GRANT CONNECT ON DATABASE school TO lab;"
                     " GRANT USAGE ON SCHEMA public TO lab; GRANT SELECT ON ormivar_schema TO lab;"
                     " GRANT INSERT ON runs, tests TO lab")),
                 QString());
        const QString url = QStringLiteral("postgresql://lab@/school?host=%1&port=%2")
                                .arg(m_pg->socketDir())
                                .arg(Postgres::Port);
        const QString sha(64, QLatin1Char('e'));
        const QString name = Journal::uniqueName(QDateTime::currentDateTime());
        {
            Archive::Sink sink({url, QStringLiteral("/r"), queueDir("lab"), 50});
            for (int n : {1, 3}) {
                Journal::Record r =
                    record(QStringLiteral("Лабова"), QStringLiteral("7Г"), n, n == 3);
                r.sha256 = sha;
                sink.written(name, r.toJson());
            }
            QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        }
        Archive::Connection lab(url);
        Journal::Record r = record(QStringLiteral("Лабова"), QStringLiteral("7Г"), 3, true);
        r.sha256 = sha;
        r.teacherActions.append(QJsonObject{{QStringLiteral("what"), QStringLiteral("end")}});
        QString why;
        QCOMPARE(int(lab.store({name, QStringLiteral("/r"), r.toJson(),
                                QJsonArray{QJsonObject{{QStringLiteral("number"), 1}}}},
                               &why)),
                 int(Archive::Stored::Done));
        QCOMPARE(why, QString());
        QCOMPARE(m_pg->value(QStringLiteral("SELECT revision || ' ' || (SELECT count(*) FROM"
                                            " answers WHERE run_id = id) FROM runs WHERE id = '%1'")
                                 .arg(name)),
                 QStringLiteral("9 3"));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT questions->0->>'number' FROM tests WHERE"
                                            " sha256 = '%1'")
                                 .arg(sha)),
                 QStringLiteral("1"));
        // Nothing of the pupils' comes back to the lab's role: not the runs, their answers
        // or the report over them.
        for (const char *table : {"runs", "answers", "tests"}) {
            QProcess p;
            p.start(QStringLiteral("/usr/bin/psql"),
                    {url, QStringLiteral("-XAtq"), QStringLiteral("-c"),
                     QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.readAllStandardError().contains("permission denied"), table);
        }
        QProcess report;
        report.start(QStringLiteral(ORMIVAR_EXE),
                     {QStringLiteral("--report"), QStringLiteral("--archive"), url});
        QVERIFY(report.waitForFinished(60000));
        QCOMPARE(report.exitCode(), 1);
        QVERIFY(report.readAllStandardOutput().isEmpty());
        QVERIFY(report.readAllStandardError().contains("permission denied"));
    }

    // A URL with a password is refused wherever it is given, and the password is not said.
    void passwordRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inFile"); // in a settings file, not on the command line
        QTest::newRow("in the user part") << "postgresql://teacher:hunter2@db/school" << false;
        QTest::newRow("as a parameter") << "postgres://teacher@db/school?password=hunter2" << false;
        QTest::newRow("in a settings file") << "postgresql://teacher:hunter2@db/school" << true;
    }
    void passwordRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, inFile);
        QVERIFY(PostgresUrl::hasPassword(url));
        QVERIFY(!PostgresUrl::hasPassword(QStringLiteral("postgresql://teacher@db/school")));
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        QStringList args{QStringLiteral("--archive"), url, QStringLiteral("--init")};
        if (inFile) {
            QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/ormivar"))));
            QFile f(home.filePath(QStringLiteral("config/ormivar/ormivar.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("archive=" + url.toUtf8() + "\n");
            f.close();
            args =
                QStringList{QStringLiteral("--serve"), home.filePath(QStringLiteral("none.txt"))};
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitCode() != 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("пароль в адресе архива не принимается")),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("~/.pgpass")), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("hunter2")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data/ormivar/archive"))));
    }

    // The check without libpq finds a password where libpq itself does, and nowhere else.
    void passwordAsLibpqReadsIt_data()
    {
        QTest::addColumn<QString>("url");
        for (const char *url :
             {"postgresql://db/school", "postgresql://teacher@db/school",
              "postgresql://teacher:hunter2@db/school", "postgresql://teacher:@db/school",
              "postgresql://:hunter2@db/school", "postgresql://teacher@db:5432/school",
              "postgresql://db/school?application_name=a:b@c",
              "postgres://teacher@db/school?password=hunter2",
              "postgresql://db/school?sslmode=require&password=hunter2",
              "postgresql://db?password=hunter2",
              "postgresql://db/school?password=", "postgresql://db/school?pass%77ord=hunter2",
              "postgresql://db/school?passfile=/home/t/.pgpass",
              "postgresql://te?acher:hunter2@db/school", "postgresql://tea%3Acher@db/school",
              "postgresql://t%3Ae:pa%40ss@db1:5432,db2/school"})
            QTest::newRow(url) << QString::fromLatin1(url);
    }
    void passwordAsLibpqReadsIt()
    {
        QFETCH(QString, url);
        PQconninfoOption *options = PQconninfoParse(url.toUtf8().constData(), nullptr);
        QVERIFY(options);
        bool found = false;
        for (PQconninfoOption *o = options; o->keyword; ++o)
            found = found || (QByteArray(o->keyword) == "password" && o->val && *o->val);
        PQconninfoFree(options);
        QCOMPARE(PostgresUrl::hasPassword(url), found);
    }

    void hostileText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("klass");
        QTest::newRow("a quote and a statement in the name") << "Robert'); DROP TABLE runs; --"
                                                             << "10А";
        QTest::newRow("a dollar quote in the class") << "Анна"
                                                     << "$$; DELETE FROM tests; $$";
        QTest::newRow("a backslash and a placeholder") << "\\x27 $1 %s"
                                                       << "E'\\\\'";
    }
    void hostileText()
    {
        QFETCH(QString, name);
        QFETCH(QString, klass);
        const Journal::Record r = record(name, klass, 2, true);
        QVERIFY(Journal::Record::fromJson(r.toJson()));
        const QString id = Journal::uniqueName(r.started);
        const QString runs = m_pg->value(QStringLiteral("SELECT count(*) FROM runs"));
        {
            Archive::Sink sink(options("hostile"));
            sink.written(id, r.toJson());
            QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        }
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM runs")),
                 QString::number(runs.toInt() + 1));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT pupil_name FROM runs WHERE id = '%1'").arg(id)),
                 name);
        QCOMPARE(
            m_pg->value(QStringLiteral("SELECT pupil_class FROM runs WHERE id = '%1'").arg(id)),
            klass);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT record->'pupil'->>'name' FROM runs WHERE id = "
                                            "'%1'")
                                 .arg(id)),
                 name);
        QVERIFY(m_pg->value(QStringLiteral("SELECT count(*) FROM tests")).toInt() > 0);
    }

    // A NUL (a file error quoting a question file's line) would end libpq's value and is
    // refused by jsonb: stored as U+FFFD rather than the record refused for ever.
    void nulInAMessage()
    {
        Journal::Record r = record(QStringLiteral("Нулев"), QStringLiteral("10"), 1, true);
        r.endedBy = Outcome::Ending::FileError;
        r.grade = 0;
        r.message = QStringLiteral("строка 7: ") + QChar(0) + QStringLiteral(" конец");
        QVERIFY(Journal::Record::fromJson(r.toJson()));
        const QString id = Journal::uniqueName(r.started);
        Archive::Connection db(m_pg->url());
        QString why;
        QCOMPARE(int(db.store({id, QStringLiteral("/r"), r.toJson(), {}}, &why)),
                 int(Archive::Stored::Done));
        const QString stored =
            QStringLiteral("строка 7: ") + QChar(0xFFFD) + QStringLiteral(" конец");
        QCOMPARE(m_pg->value(QStringLiteral("SELECT message FROM runs WHERE id = '%1'").arg(id)),
                 stored);
        QCOMPARE(m_pg->value(
                     QStringLiteral("SELECT record->>'message' FROM runs WHERE id = '%1'").arg(id)),
                 stored);
    }

    // The server stopped mid-lesson: the records wait on disk, owner-only, and go once the
    // server is back, in the order they came, each once.
    void downThenUp()
    {
        const QString dir = queueDir("down-up");
        QStringList ids;
        QVERIFY(m_pg->stop());
        {
            Archive::Sink sink(options("down-up", 50));
            for (int i = 0; i < 3; ++i) {
                Journal::Record r =
                    record(QStringLiteral("Ученик %1").arg(i), QStringLiteral("10Б"), 0, false);
                r.started = r.started.addSecs(i);
                ids << Journal::uniqueName(r.started);
                // The run as it goes: a copy at each step, only the last one kept.
                for (int n = 0; n <= 2; ++n) {
                    Journal::Record step = record(r.name, r.klass, n, n == 2);
                    step.started = r.started;
                    if (n == 2)
                        step.ended = r.started.addSecs(60);
                    QElapsedTimer t;
                    t.start();
                    sink.written(ids.last(), step.toJson());
                    // The pupil's Next never waits for the database: a hand-over that did
                    // would take the connection's seconds; the bound leaves room for a slow,
                    // sanitized build.
                    QVERIFY(t.elapsed() < 1000);
                }
            }
            QVERIFY(!sink.settle(500));
            QVERIFY(!sink.lastError().isEmpty());
        }
        // What waits: one file per run, the folder and files the owner's only.
        const std::vector<Archive::Queue::Entry> waiting = Archive::Queue::waiting(dir);
        QCOMPARE(int(waiting.size()), 3);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(waiting[size_t(i)].item->id, ids[i]);
            QCOMPARE(::stat(QFile::encodeName(waiting[size_t(i)].path).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        QVERIFY(m_pg->start());
        {
            // A later start sends what the earlier one left.
            Archive::Sink sink(options("down-up", 50));
            QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        }
        QCOMPARE(int(Archive::Queue::waiting(dir).size()), 0);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT string_agg(id, ',' ORDER BY archived, id) FROM "
                                            "runs WHERE pupil_class = '10Б'")),
                 ids.join(QLatin1Char(',')));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) || ' ' || sum(revision) FROM runs "
                                            "WHERE pupil_class = '10Б'")),
                 QStringLiteral("3 15"));
    }

    // Only the writer's own folder and files: a folder anyone may write to is not used, and a
    // file planted in the queue is not sent as the teacher's.
    void queueTakesOnlyItsOwn()
    {
        const QString dir = queueDir("own");
        QCOMPARE(Archive::Queue::ready(dir), QString());
        const Journal::Record forged =
            record(QStringLiteral("Подделка"), QStringLiteral("5"), 3, true);
        const QString id = Journal::uniqueName(forged.started);
        QVERIFY(
            Archive::Queue::add(dir, {id, QStringLiteral("/r"), forged.toJson(), {}}).isEmpty());
        const QString path = Archive::Queue::waiting(dir).front().path;
        // The folder opened to others: nothing in it is taken.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
        QVERIFY(!Archive::Queue::ready(dir).isEmpty());
        QCOMPARE(int(Archive::Queue::waiting(dir).size()), 0);
        {
            Archive::Sink sink(options("own"));
            QVERIFY(sink.settle(30000));
            QVERIFY2(sink.lastError().contains(QStringLiteral("доступна другим")),
                     qPrintable(sink.lastError()));
        }
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM runs WHERE id = '%1'").arg(id)),
                 QStringLiteral("0"));
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
        // A file others could have written.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        {
            Archive::Sink sink(options("own"));
            QVERIFY(sink.settle(30000));
        }
        QCOMPARE(m_pg->value(QStringLiteral("SELECT count(*) FROM runs WHERE id = '%1'").arg(id)),
                 QStringLiteral("0"));
        QVERIFY(QFile::exists(path + QStringLiteral(".refused")));
    }

    // The program closed right after a run's end: its last copy is on disk, not lost with
    // the thread.
    void lastRecordKeptAtClose()
    {
        const QString dir = queueDir("close");
        const Journal::Record r =
            record(QStringLiteral("Последний"), QStringLiteral("10"), 2, true);
        const QString id = Journal::uniqueName(r.started);
        for (int i = 0; i < 20; ++i) {
            Archive::Sink sink({QStringLiteral("postgresql://ormivar@/school?host=%1&port=1")
                                    .arg(m_pg->socketDir()),
                                QStringLiteral("/r"), dir, 50});
            sink.written(id, record(r.name, r.klass, 1, false).toJson());
            sink.written(id, r.toJson());
        }
        // Each start's ended copy is there, whatever became of the one before it.
        const std::vector<Archive::Queue::Entry> waiting = Archive::Queue::waiting(dir);
        const auto ended = std::count_if(waiting.begin(), waiting.end(), [&](const auto &e) {
            return e.item && e.item->record == r.toJson();
        });
        QCOMPARE(int(ended), 20);
        QCOMPARE(waiting.back().item->record, r.toJson());
    }

    // A server that takes the connection and never answers: the program closes at once.
    void closesWhileTheServerHangs()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer t;
        {
            Archive::Sink sink({QStringLiteral("postgresql://ormivar@127.0.0.1:%1/school")
                                    .arg(silent.serverPort()),
                                QStringLiteral("/r"), queueDir("hang"), 50});
            sink.written(Journal::uniqueName(QDateTime::currentDateTime()),
                         record(QStringLiteral("Ждущий"), QStringLiteral("10"), 1, true).toJson());
            QVERIFY(waitFor([&] { return silent.hasPendingConnections(); }, 10000));
            t.start();
        }
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(int(Archive::Queue::waiting(queueDir("hang")).size()), 1);
    }

    // The journal tells the archive of each record it writes, as a listener.
    void journalListens()
    {
        QTemporaryDir results;
        const QString file = QStringLiteral(EXAMPLES_DIR "/QWST.txt");
        Archive::Sink sink({m_pg->url(), results.path(), queueDir("journal"), 50});
        {
            RunRecorder recorder(results.path(), m_home.filePath(QStringLiteral("waiting")));
            Listeners::archive(recorder, sink);
            recorder.pupil(QStringLiteral("Журналова"), QStringLiteral("11А"));
            recorder.begun({file, nullptr});
            RunEvents::Counted counted;
            counted.fileQuestions = 28;
            counted.asked = 28;
            counted.maximum = 112;
            recorder.counted(counted);
            RunEvents::Answered a;
            a.question.ordinal = 1;
            a.question.number = 1;
            a.question.variants = 4;
            a.ticked = {true, false, false, false};
            a.exact = Outcome::Points::whole(4);
            a.exactScore = a.exact;
            recorder.answered(a);
            RunEvents::Ended e;
            e.ending = Outcome::Ending::Exit;
            e.exact = a.exact;
            recorder.ended(e);
        }
        QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        const QStringList files =
            QDir(results.path()).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile f(results.filePath(files.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT record::text FROM runs WHERE id = '%1'")
                                 .arg(files.first()))
                     .toUtf8(),
                 m_pg->value(QStringLiteral("SELECT '%1'::jsonb::text")
                                 .arg(QString::fromUtf8(f.readAll())
                                          .replace(QLatin1Char('\''), QStringLiteral("''"))))
                     .toUtf8());
        QCOMPARE(m_pg->value(QStringLiteral("SELECT ended_by || ' ' || teacher_folder FROM runs "
                                            "WHERE id = '%1'")
                                 .arg(files.first())),
                 QStringLiteral("exit ") + results.path());
    }

    // The program as a teacher starts it: with the archive the server's records have their
    // queue, owner-only, in the teacher's data folder; without it, nothing of the archive is
    // made at all.
    void serveStartsTheArchiveOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("with --archive") << true;
        QTest::newRow("without: nothing new") << false;
    }
    void serveStartsTheArchiveOnlyWhenAsked()
    {
        QFETCH(bool, archive);
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("results"))));
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/QWST.txt"),
                            home.filePath(QStringLiteral("QWST.txt"))));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("none")));
        QStringList args{QStringLiteral("--serve"),   home.filePath(QStringLiteral("QWST.txt")),
                         QStringLiteral("--results"), home.filePath(QStringLiteral("results")),
                         QStringLiteral("--port"),    QStringLiteral("0")};
        if (archive)
            args << QStringLiteral("--archive") << m_pg->url();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QVERIFY(p.waitForStarted(10000));
        QByteArray out;
        QVERIFY(waitFor(
            [&] {
                out += p.readAllStandardOutput();
                return out.contains("Код урока") || p.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(out.contains("Код урока"), p.readAllStandardError().constData());
        const QString queues = home.filePath(QStringLiteral("ormivar/archive"));
        if (archive) {
            QVERIFY(waitFor([&] { return QFileInfo(queues).isDir(); }, 10000));
            const QStringList made = QDir(queues).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(made.size(), 1);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(queues + QLatin1Char('/') + made.first()).constData(),
                            &st),
                     0);
            QCOMPARE(int(st.st_mode & 0777), 0700);
        } else {
            QVERIFY(!QFileInfo::exists(queues));
        }
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        if (!archive)
            QVERIFY(!QFileInfo::exists(queues));
    }

    // The pupil's program with a results folder and an archive: the archive is started
    // beside the journal as the window opens.
    void runStartsTheArchive()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("results"))));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("none")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QStringLiteral(EXAMPLES_DIR));
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--intro"), QString(), QStringLiteral("--results"),
                 home.filePath(QStringLiteral("results")), QStringLiteral("--archive"),
                 m_pg->url()});
        QVERIFY(p.waitForStarted(10000));
        const QString queues = home.filePath(QStringLiteral("ormivar/archive"));
        QVERIFY2(waitFor([&] { return QFileInfo(queues).isDir(); }, 30000),
                 p.readAllStandardError().constData());
        p.kill();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QDir(queues).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // The class server tells the archive of each record it writes, as a listener.
    void classServerListens()
    {
#ifndef ORMIVAR_SERVER
        QSKIP("this build has no class server");
#else
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("results"))));
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/QWST.txt"),
                            dir.filePath(QStringLiteral("QWST.txt"))));
        ClassServer::Options o;
        o.testFile = dir.filePath(QStringLiteral("QWST.txt"));
        o.resultsDir = dir.filePath(QStringLiteral("results"));
        o.dataDir = dir.filePath(QStringLiteral("data"));
        o.address = QHostAddress::LocalHost;
        o.port = 0;
        o.attempts = 1; // so that the page offers «Ещё попытка»
        Archive::Sink sink({m_pg->url(), o.resultsDir, queueDir("server"), 50});
        ClassServer server(o);
        Listeners::archive(server, sink);
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        const ClassServer::Reply begun = server.route(
            "POST", Protocol::BeginRoute, {},
            Protocol::BeginRequest{server.code(), QStringLiteral("Серверова"), QStringLiteral("8А"),
                                   QStringLiteral("pc-01"), QStringLiteral("pupil")}
                .toJson(),
            QHostAddress::LocalHost);
        QCOMPARE(begun.status, 200);
        const auto b = Protocol::BeginReply::fromJson(begun.body);
        QVERIFY(b);
        const ClassServer::Reply ended = server.route(
            "POST", Protocol::EndRoute, "Bearer " + b->token.toLatin1(),
            Protocol::EndRequest{QString(Protocol::EndLeft), 0}.toJson(), QHostAddress::LocalHost);
        QCOMPARE(ended.status, 200);
        QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        const QStringList files =
            QDir(o.resultsDir).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(m_pg->value(QStringLiteral("SELECT pupil_name || ' ' || host || ' ' || "
                                            "teacher_folder FROM runs WHERE id = '%1'")
                                 .arg(files.first())),
                 QStringLiteral("Серверова pc-01 ") + o.resultsDir);
        // «Ещё попытка» on the ended run rewrites its record: the archive takes the new copy.
        const ClassServer::Teacher teacher{server.pageKey().toLatin1(), false};
        const QByteArray page =
            server.route("GET", QStringLiteral("/"), {}, {}, QHostAddress::LocalHost, teacher).body;
        const QByteArray mark = "name=token value=\"";
        const QByteArray token = page.mid(page.indexOf(mark) + mark.size(), 32);
        QCOMPARE(server
                     .route("POST", Protocol::TeacherRoute + QStringLiteral("attempt"), {},
                            "token=" + token + "&run=" + b->run.toLatin1(), QHostAddress::LocalHost,
                            teacher)
                     .status,
                 303);
        QVERIFY2(sink.settle(30000), qPrintable(sink.lastError()));
        QCOMPARE(m_pg->value(QStringLiteral("SELECT record->'teacher_actions'->0->>'what' FROM "
                                            "runs WHERE id = '%1'")
                                 .arg(files.first())),
                 QStringLiteral("attempt"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
