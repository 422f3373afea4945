// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report: statistics on a hand-computed class, broken files, CSV and HTML.
#include "report/Report.h"
#include "results/Journal.h"
#include "run/Outcome.h"
#include "support/Records.h"
#include "support/SmallDisk.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

Journal::Record run(const QString &name, std::initializer_list<int> points,
                    Outcome::Ending endedBy = Outcome::Ending::Finished,
                    const QString &sha = QString(64, QLatin1Char('a')))
{
    Journal::Record r;
    r.name = name;
    r.klass = QStringLiteral("10А");
    r.started = QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    r.ended = r.started.addSecs(125);
    r.questionFile = QStringLiteral("/srv/QWST.txt");
    r.sha256 = sha;
    r.questionCount = 3;
    r.maximum = 12;
    qint64 n = 0;
    for (int p : points) {
        r.answers << answer(++n, p);
        r.points += p;
    }
    r.endedBy = endedBy;
    r.grade = Outcome::graded(endedBy) ? Outcome::grade(r.points, r.maximum) : 0;
    return r;
}

void put(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(QDir(dir).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct Output {
    QByteArray out, err;
    int status = 0;
};

// The report on buffers, or with its output on outDevice (a full one, say).
Output report(const Report::Options &o, QIODevice *outDevice = nullptr)
{
    Output r;
    QBuffer out(&r.out), err(&r.err);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    r.status = Report::run(o, outDevice ? *outDevice : out, err);
    return r;
}

// A run of questions questions where the pupil gets each box right with the chance right
// on most of them and wrong on the question whose key is wrong.
Journal::Record randomRun(QRandomGenerator &random, int questions, double right, int wrongKey = 0)
{
    Journal::Record r = run(QStringLiteral("P"), {});
    r.questionCount = questions;
    r.maximum = 4 * questions;
    for (int n = 1; n <= questions; ++n) {
        int points = 0;
        for (int k = 0; k < 4; ++k)
            points += random.generateDouble() < (n == wrongKey ? 1 - right : right);
        r.answers << answer(n, points);
        r.points += points;
    }
    r.grade = Outcome::grade(r.points, r.maximum);
    return r;
}

// Every character below a blank but the line end, and the bidi controls.
bool terminalSafe(const QString &s)
{
    return std::none_of(s.cbegin(), s.cend(), [](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7f ||
               (c.unicode() >= 0x80 && c.unicode() < 0xa0) || c.category() == QChar::Other_Format;
    });
}

#ifndef Q_OS_WIN
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
#endif

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Journal::Record)

class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four graded runs worked out by hand; the run left by Exit and the one cut short are
    // listed but do not count towards the questions.
    void statistics()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 1}));
        a.add(run(QStringLiteral("B"), {4, 3, 2}));
        a.add(run(QStringLiteral("C"), {2, 1, 3}));
        a.add(run(QStringLiteral("D"), {0, 1, 4}));
        a.add(run(QStringLiteral("E"), {0, 0}, Outcome::Ending::Exit));
        a.add(run(QStringLiteral("F"), {4}, Outcome::Ending::Unfinished));
        QCOMPARE(a.runs(), qint64(6));
        const QVector<Report::QuestionStats> q = a.questions();
        QCOMPARE(q.size(), 3);
        // Question 2: points 4 3 1 1 (mean 2.25) against the rest 5 6 5 4 (mean 5):
        // sum of products 2, squares 6.75 and 2, so r = 2 / sqrt(13.5).
        struct {
            qint64 answers;
            double facility, discrimination;
            int wrong;
            qint64 ticks;
        } const expected[] = {
            {4, 10.0 / 16, 0.174078, 3, 2}, // variants 3 and 4 tied at two ticks: the first
            {4, 9.0 / 16, 0.544331, 4, 3},
            {4, 10.0 / 16, -0.976831, 4, 3}, // the better the rest, the worse this one
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(q[i].number, qint64(i + 1));
            QCOMPARE(q[i].answers, expected[i].answers);
            QVERIFY(qAbs(q[i].facility - expected[i].facility) < 1e-9);
            QVERIFY2(qAbs(q[i].discrimination - expected[i].discrimination) < 1e-5,
                     qPrintable(QString::number(q[i].discrimination)));
            QCOMPARE(q[i].wrongVariant, expected[i].wrong);
            QCOMPARE(q[i].wrongTicks, expected[i].ticks);
        }
        QCOMPARE(a.grades()[0], qint64(2)); // E and F have no grade
        QCOMPARE(a.grades()[4] + a.grades()[3] + a.grades()[2], qint64(4));
    }

    // All answers alike: no correlation can be given, and none is made up.
    void constantQuestion()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 1}));
        a.add(run(QStringLiteral("B"), {4, 2, 2}));
        QVERIFY(std::isnan(a.questions()[0].discrimination));
        QCOMPARE(a.questions()[0].wrongVariant, 0);
    }

    void textReport()
    {
        QTemporaryDir dir;
        int i = 0;
        for (const auto &r :
             {run(QStringLiteral("Иванова Мария"), {4, 4, 1}),
              run(QStringLiteral("B\u202e\u2066"), {4, 3, 2}), run(QStringLiteral("C"), {2, 1, 3}),
              run(QStringLiteral("D"), {0, 1, 4}),
              run(QStringLiteral("Other test"), {4, 4, 4}, Outcome::Ending::Finished,
                  QString(64, QLatin1Char('c')))})
            put(dir.path(), QStringLiteral("%1.json").arg(++i), r.toJson());
        const Output o = report({dir.path(), {}, {}});
        QCOMPARE(o.status, 0);
        QCOMPARE(o.err, QByteArray());
        const QString text = QString::fromUtf8(o.out);
        QVERIFY(text.contains(QStringLiteral("тестов 2")));
        QVERIFY(text.contains(QStringLiteral("Прохождений: 4")));
        QVERIFY(text.contains(QStringLiteral("Прохождений: 1")));
        QVERIFY(text.contains(QStringLiteral("Иванова Мария")));
        QVERIFY(text.contains(QStringLiteral("2:05")));
        // A name's bidi controls never reach the terminal to turn the line around.
        QVERIFY(!text.contains(QChar(0x202e)) && !text.contains(QChar(0x2066)));
        // Question 3's line carries the warning; question 2's does not.
        const QStringList lines = text.split(QLatin1Char('\n'));
        auto line = [&](const QString &start) {
            for (const QString &l : lines)
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        QVERIFY(line(QStringLiteral("     3")).contains(QStringLiteral("-0,98")));
        QVERIFY(line(QStringLiteral("     3")).contains(QStringLiteral("проверьте ключ")));
        QVERIFY(line(QStringLiteral("     2")).contains(QStringLiteral("0,54")));
        QVERIFY(!line(QStringLiteral("     2")).contains(QStringLiteral("проверьте ключ")));
        QVERIFY(line(QStringLiteral("     2")).contains(QStringLiteral("56 %")));
    }

    // Whatever lies in the folder, the good records still count and each bad file is named once.
    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = run(QStringLiteral("A"), {4, 4, 1}).toJson();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello\n");
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("other JSON") << QByteArray("{\"a\": 1}");
        QTest::newRow("JSON array") << QByteArray("[1,2]");
        QTest::newRow("another version")
            << QByteArray(good).replace("\"version\": 1", "\"version\": 2");
        QTest::newRow("points over maximum")
            << QByteArray(good).replace("\"points\": 9", "\"points\": 99");
        QTest::newRow("grade 7") << QByteArray(good).replace("\"grade\": 4", "\"grade\": 7");
        QTest::newRow("box not + or -")
            << QByteArray(good).replace("\"ticked\": \"++--\"", "\"ticked\": \"++x-\"");
        QTest::newRow("five boxes")
            << QByteArray(good).replace("\"ticked\": \"++--\"", "\"ticked\": \"++---\"");
        QTest::newRow("boxes as a number")
            << QByteArray(good).replace("\"ticked\": \"++--\"", "\"ticked\": 1100");
        QTest::newRow("negative number")
            << QByteArray(good).replace("\"number\": 1", "\"number\": -1");
        const QByteArray sha = "\"sha256\": \"" + QByteArray(64, 'a') + '"';
        const QByteArray started = "\"started\": \"2026-12-21T09:00:00+03:00\"";
        const QByteArray ended = "\"ended\": \"2026-12-21T09:02:05+03:00\"";
        const struct {
            const char *row;
            QByteArray from, to;
        } edits[] = {
            {"sha256 a script", sha, "\"sha256\": \"<script>document.body.innerHTML=''</script>\""},
            {"sha256 of 63 digits", sha, "\"sha256\": \"" + QByteArray(63, 'a') + '"'},
            {"sha256 not hex", sha, "\"sha256\": \"" + QByteArray(64, 'g') + '"'},
            {"sha256 with an escape", sha, "\"sha256\": \"\\u001b[2J" + QByteArray(60, 'a') + '"'},
            {"start not a date", started, "\"started\": \"вчера\""},
            {"start on 30 February", started, "\"started\": \"2026-02-30T09:00:00+03:00\""},
            {"start a number", started, "\"started\": 5"},
            {"end not a date", ended, "\"ended\": \"скоро\""},
            {"points a fraction", "\"points\": 9", "\"points\": 9.5"},
            {"count as text", "\"count\": 3", "\"count\": \"3\""},
            {"count negative", "\"count\": 3", "\"count\": -3"},
            {"maximum missing", "\"maximum\": 12,", ""},
            {"keyed three boxes", "\"keyed\": \"++--\"", "\"keyed\": \"++-\""},
            {"answer's points 5", "\"points\": 4", "\"points\": 5"},
            {"answered as text", "\"number\": 3,", "\"answered\": \"no\", \"number\": 3,"},
            {"order of two", "\"number\": 3,", "\"order\": [1, 2], \"number\": 3,"},
            {"answer to question 99 of 3", "\"number\": 3", "\"number\": 99"},
            {"answer to question 0", "\"number\": 1,", "\"number\": 0,"},
            {"two answers to one question", "\"number\": 3", "\"number\": 2"},
            {"draw not an object", "\"format\"", "\"draw\": 5, \"format\""},
            {"more answers than drawn", "\"format\"",
             "\"draw\": {\"seed\": 1, \"pick\": 2}, \"format\""},
            {"name with an escape", "\"name\": \"A\"", "\"name\": \"A\\u001b[2J\""},
            {"name with a carriage return", "\"name\": \"A\"", "\"name\": \"A\\rB\""},
            {"name of 101 letters", "\"name\": \"A\"", "\"name\": \"" + QByteArray(101, 'A') + '"'},
            {"name a number", "\"name\": \"A\"", "\"name\": 1"},
            {"class with a line end", "\"class\": \"10", "\"class\": \"\\n10"},
            {"host with a bell", "\"host\": \"\"", "\"host\": \"pc\\u0007\""},
            {"login not text", "\"login\": \"\"", "\"login\": 7"},
            {"path with an escape", "\"path\": \"/srv/", "\"path\": \"/srv/\\u001b]0;x\\u0007"},
            {"program a number", "\"program\": \"\"", "\"program\": 1"},
            {"ending as markup", "\"ended_by\": \"finished\"", "\"ended_by\": \"<b>\""},
            {"message a number", "\"format\"", "\"message\": [], \"format\""},
        };
        for (const auto &e : edits) {
            QVERIFY2(good.contains(e.from), e.row);
            QTest::newRow(e.row) << QByteArray(good).replace(e.from, e.to);
        }
        QTest::newRow("huge") << QByteArray(Journal::MaxRecordBytes + 10, ' ') + good;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5);
    }
    void brokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        put(dir.path(), QStringLiteral("good.json"), run(QStringLiteral("A"), {4, 4, 1}).toJson());
        put(dir.path(), QStringLiteral("bad.json"), bytes);
        put(dir.path(), QStringLiteral(".x.json.1234.part"), bytes); // a run's write in flight
        const Output o = report({dir.path(), {}, {}});
        QCOMPARE(o.status, 0);
        const QStringList warnings =
            QString::fromUtf8(o.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("bad.json: пропущен")),
                 qPrintable(warnings[0]));
        QVERIFY(QString::fromUtf8(o.out).contains(QStringLiteral("Прохождений: 1")));
    }

    // More files than the report reads at once, records and others mixed: each is handed on
    // once, in the order the folder lists them, with its own record or reason.
    void folderOrder()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 1300; ++i) {
            const QString name = QStringLiteral("f%1.json").arg(i);
            if (i % 9 == 4)
                put(dir.path(), name, "{\"format\": \"ormivar-run\"");
            else
                put(dir.path(), name, run(QStringLiteral("P%1").arg(i), {4, 2, 0}).toJson());
        }
        QStringList listed;
        QDirIterator it(dir.path(), {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            const int i = QFileInfo(path).baseName().mid(1).toInt();
            listed << (i % 9 == 4 ? QStringLiteral("skipped ") + path
                                  : QStringLiteral("P%1 ").arg(i) + path);
        }
        QStringList got;
        QVERIFY(Report::readFolder(
            dir.path(),
            [&](const QString &file, const Journal::Record &r) {
                got << r.name + QLatin1Char(' ') + file;
            },
            [&](const QString &file, const QString &why) {
                QVERIFY(!why.isEmpty());
                got << QStringLiteral("skipped ") + file;
            }));
        QCOMPARE(got.size(), 1300);
        QCOMPARE(got, listed);
    }

    void missingFolder()
    {
        const Output o = report({QStringLiteral("/nonexistent/results"), {}, {}});
        QCOMPARE(o.status, 1);
        // Windows names the folder with its own separators.
        QVERIFY2(o.err.contains(
                     QDir::toNativeSeparators(QStringLiteral("/nonexistent/results")).toUtf8()),
                 o.err.constData());
    }

    // A pupil's name reaches the teacher's spreadsheet and web page as text, never as code.
    void csvAndHtml()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        put(results, QStringLiteral("1.json"),
            run(QStringLiteral("=HYPERLINK(\"x\")"), {4, 4, 4}).toJson());
        put(results, QStringLiteral("2.json"),
            run(QStringLiteral("<b>Петров, Пётр</b>"), {0, 1, 2}).toJson());
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        const QString html = dir.filePath(QStringLiteral("r.html"));
        QCOMPARE(report({results, csv, html}).status, 0);

        const QByteArray c = readAll(csv);
        QVERIFY(c.startsWith("\xEF\xBB\xBF"));
        const QStringList rows =
            QString::fromUtf8(c.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].startsWith(QStringLiteral("Класс,Фамилия и имя,")));
        const QString all = rows.join(QLatin1Char('\n'));
        QVERIFY(all.contains(
            QStringLiteral("10А,\"'=HYPERLINK(\"\"x\"\")\",2026-12-21 09:00:00,12,12,5,125,")));
        QVERIFY(all.contains(QStringLiteral("\"<b>Петров, Пётр</b>\"")));

        const QString page = QString::fromUtf8(readAll(html));
        QVERIFY(page.contains(QStringLiteral("&lt;b&gt;Петров, Пётр&lt;/b&gt;")));
        QVERIFY(!page.contains(QStringLiteral("<b>")));
        QCOMPARE(page.count(QStringLiteral("<svg")), 2);
        for (const char *outside : {"<script", "src=", "href=", "@import", "url("})
            QVERIFY2(!page.contains(QLatin1String(outside)), outside);
    }

    // A forged record whose sha256 is a script is skipped; the page names it and why, and
    // forbids scripts of its own accord.
    void scriptInRecord()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        const QByteArray good = run(QStringLiteral("A"), {4, 4, 1}).toJson();
        put(results, QStringLiteral("good.json"), good);
        put(results, QStringLiteral("forged.json"),
            QByteArray(good).replace(QByteArray(64, 'a'),
                                     "<script>document.body.innerHTML='5'</script>"));
        const QString html = dir.filePath(QStringLiteral("r.html"));
        const Output o = report({results, {}, html});
        QCOMPARE(o.status, 0);
        const QString page = QString::fromUtf8(readAll(html));
        QVERIFY(!page.contains(QStringLiteral("<script")));
        QVERIFY(page.contains(QStringLiteral("<meta http-equiv=Content-Security-Policy "
                                             "content=\"default-src 'none'; ")));
        QVERIFY(page.contains(QStringLiteral("Пропущено файлов: 1")));
        QVERIFY(page.contains(QStringLiteral("<tr><td>forged.json</td><td>хеш теста не из 64 "
                                             "шестнадцатеричных цифр</td></tr>")));
        QVERIFY(!page.contains(QStringLiteral("good.json")));
        QVERIFY(o.err.contains("forged.json: пропущен"));
    }

    // Nothing a pupil can put in a file name, a folder name or a record reaches the
    // teacher's terminal as a control.
    void terminalClean()
    {
        QTemporaryDir dir;
#ifdef Q_OS_WIN
        // Windows takes no control character in a file name.
        const QString results = dir.filePath(QStringLiteral("r"));
        const QString badName = QStringLiteral("bad.json");
#else
        const QString results = dir.filePath(QStringLiteral("r\x1b[31m"));
        const QString badName = QStringLiteral("\x1b]0;title\x07.json");
#endif
        QDir().mkpath(results);
        put(results, QStringLiteral("1.json"),
            run(QStringLiteral("\u202eвонавИ Иван"), {4, 4, 1}).toJson());
        put(results, badName, "{}");
        Journal::Record r = run(QStringLiteral("A"), {4, 4, 1});
        r.questionFile = QStringLiteral("/srv/\u2067QWST.txt");
        put(results, QStringLiteral("2.json"), r.toJson());
        const Output o = report({results, {}, {}});
        QCOMPARE(o.status, 0);
        QVERIFY2(terminalSafe(QString::fromUtf8(o.out)), o.out.constData());
        QVERIFY2(terminalSafe(QString::fromUtf8(o.err)), o.err.constData());
        QVERIFY(o.err.contains(".json: пропущен"));
        QVERIFY(QString::fromUtf8(o.out).contains(QStringLiteral("вонавИ Иван")));
    }

    // The stored figures against what the answers make of them.
    void disagreement_data()
    {
        QTest::addColumn<Journal::Record>("record");
        QTest::addColumn<bool>("agrees");
        const Journal::Record honest = run(QStringLiteral("A"), {4, 4, 1});
        QTest::newRow("an honest run") << honest << true;
        Journal::Record r = run(QStringLiteral("A"), {0, 0, 0});
        r.grade = 5;
        QTest::newRow("0 of 12 graded 5") << r << false;
        r = honest;
        r.points = 12;
        r.grade = 5;
        QTest::newRow("points raised") << r << false;
        r = honest;
        r.answers[2].points = 4;
        r.points = 12;
        r.grade = 5;
        QTest::newRow("an answer's points not from its ticks") << r << false;
        r = honest;
        r.answers[0].points = 3;
        r.answers[2].points = 2;
        QTest::newRow("points moved between answers") << r << false;
        r = honest;
        r.maximum = 16;
        r.grade = Outcome::grade(r.points, r.maximum);
        QTest::newRow("maximum not four a question") << r << false;
        r = run(QStringLiteral("A"), {4, 4});
        r.pick = 2;
        r.seed = 7;
        r.maximum = 8;
        r.grade = 5;
        QTest::newRow("drawn: four a drawn question") << r << true;
        r = honest;
        r.pick = 5;
        r.seed = 7;
        QTest::newRow("drawn more than the file has") << r << true;
        r = run(QStringLiteral("A"), {4, 4, 1}, Outcome::Ending::Exit);
        r.grade = 4;
        QTest::newRow("left by Exit with a grade") << r << false;
        r = run(QStringLiteral("A"), {4, 4}, Outcome::Ending::Time);
        r.answers << answer(3, 0);
        r.answers.last().answered = false;
        r.grade = Outcome::grade(8, 12);
        QTest::newRow("time up on question 3") << r << true;
        r = run(QStringLiteral("A"), {4, 4});
        QTest::newRow("finished with a question left") << r << false;
        r = run(QStringLiteral("A"), {4, 4, 1}, Outcome::Ending::Unfinished);
        QTest::newRow("cut short") << r << true;
    }
    void disagreement()
    {
        QFETCH(Journal::Record, record);
        QFETCH(bool, agrees);
        const QString note = Report::disagreement(record);
        QVERIFY2(note.isEmpty() == agrees, qPrintable(note));
        // What is read back from the folder is judged the same.
        const auto back = Journal::Record::fromJson(record.toJson());
        QVERIFY(back);
        QCOMPARE(Report::disagreement(*back), note);
    }

    // A record whose figures disagree is listed and marked everywhere, and its answers stay
    // out of the analysis.
    void disagreeingRecordMarked()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        int i = 0;
        for (const auto &r :
             {run(QStringLiteral("A"), {4, 4, 1}), run(QStringLiteral("B"), {4, 3, 2}),
              run(QStringLiteral("C"), {2, 1, 3})})
            put(results, QStringLiteral("%1.json").arg(++i), r.toJson());
        Journal::Record forged = run(QStringLiteral("Forged"), {0, 0, 0});
        forged.grade = 5;
        put(results, QStringLiteral("forged.json"), forged.toJson());
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        const QString html = dir.filePath(QStringLiteral("r.html"));
        const Output o = report({results, csv, html});
        QCOMPARE(o.status, 0);
        const QString text = QString::fromUtf8(o.out);
        QVERIFY(text.contains(
            QStringLiteral("Прохождений: 4 (баллы не сходятся с ответами: 1, в анализ не вошли)")));
        const QString note = QStringLiteral(
            "не сходится с ответами: записано 0 из 12, оценка 5; по ответам 0 из 12, оценка 2");
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("10А      Forged")))
                QVERIFY2(line.endsWith(QStringLiteral("завершён  ! ") + note), qPrintable(line));
            else
                QVERIFY2(!line.contains(QStringLiteral("не сходится с ответами:")),
                         qPrintable(line));
        // Question 1 was answered in four runs, three of them counted.
        QVERIFY2(text.contains(QStringLiteral("\n     1        3")), qPrintable(text));
        QVERIFY(QString::fromUtf8(readAll(csv))
                    .contains(QStringLiteral(",\"") + note + QStringLiteral("\"\r\n")));
        QVERIFY(QString::fromUtf8(readAll(html))
                    .contains(QStringLiteral("<tr class=bad><td>10А</td><td>Forged</td>")));
        QVERIFY(QString::fromUtf8(readAll(html))
                    .contains(QStringLiteral("<td class=w>") + note + QStringLiteral("</td>")));
    }

    // The key is called wrong only when the discrimination is clearly below zero for the
    // runs it rests on.
    void keyFlag_data()
    {
        QTest::addColumn<qint64>("runs");
        QTest::addColumn<double>("discrimination");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("-0.004 on 8 runs") << qint64(8) << -0.004 << false;
        QTest::newRow("-0.3 on 20 runs") << qint64(20) << -0.3 << false;
        QTest::newRow("-0.5 on 30 runs") << qint64(30) << -0.5 << true;
        QTest::newRow("-0.05 on 20000 runs") << qint64(20000) << -0.05 << true;
        QTest::newRow("-0.98 on 4 runs") << qint64(4) << -0.98 << true;
        QTest::newRow("-0.99 on 3 runs") << qint64(3) << -0.99 << false;
        QTest::newRow("-1 on 5 runs") << qint64(5) << -1.0 << true;
        QTest::newRow("none") << qint64(100) << double(NAN) << false;
        QTest::newRow("positive") << qint64(1000) << 0.2 << false;
    }
    void keyFlag()
    {
        QFETCH(qint64, runs);
        QFETCH(double, discrimination);
        QFETCH(bool, flagged);
        Report::QuestionStats q;
        q.answers = runs;
        q.discrimination = discrimination;
        QCOMPARE(Report::suspectKey(q), flagged);
    }

    // Pupils ticking at random: about one question in forty by chance, never half.
    void randomRunsFlagFew()
    {
        QRandomGenerator random(18);
        Report::Analysis a;
        for (int i = 0; i < 20000; ++i)
            a.add(randomRun(random, 20, 0.5));
        const QVector<Report::QuestionStats> qs = a.questions();
        QCOMPARE(qs.size(), 20);
        const auto flagged = std::count_if(qs.cbegin(), qs.cend(), Report::suspectKey);
        const auto negative = std::count_if(qs.cbegin(), qs.cend(),
                                            [](const auto &q) { return q.discrimination < 0; });
        QVERIFY2(negative >= 4, "the data are not the random ones meant");
        QVERIFY2(flagged <= 2, qPrintable(QString::number(flagged)));
    }

    // A wrong key in a class of thirty is flagged, and the line says on how many runs.
    void wrongKeyFlagged()
    {
        QTemporaryDir dir;
        QRandomGenerator random(7);
        for (int i = 0; i < 30; ++i)
            put(dir.path(), QStringLiteral("%1.json").arg(i),
                randomRun(random, 10, (i + 0.5) / 30, 5).toJson());
        const Output o = report({dir.path(), {}, {}});
        QCOMPARE(o.status, 0);
        const QString text = QString::fromUtf8(o.out);
        int flagged = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (!line.contains(QStringLiteral("проверьте ключ")))
                continue;
            ++flagged;
            QVERIFY2(line.startsWith(QStringLiteral("     5       30")), qPrintable(line));
            QVERIFY(line.endsWith(
                QStringLiteral("! различение отрицательное по 30 прохождениям: проверьте ключ")));
        }
        QCOMPARE(flagged, 1);
    }

    // A write that fails is said on stderr in Russian, with status 1.
    void failedWrites_data()
    {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fullOutput");
        QTest::newRow("--csv /dev/full") << "/dev/full" << QString() << false;
        QTest::newRow("--html /dev/full") << QString() << "/dev/full" << false;
        QTest::newRow("report to a full output") << QString() << QString() << true;
        QTest::newRow("--csv into a missing folder") << "/nonexistent/r.csv" << QString() << false;
    }
    void failedWrites()
    {
        QFETCH(QString, csv);
        QFETCH(QString, html);
        QFETCH(bool, fullOutput);
        QFile full(QStringLiteral("/dev/full"));
        if ((fullOutput || csv.startsWith(QLatin1String("/dev/")) ||
             html.startsWith(QLatin1String("/dev/"))) &&
            !full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        QTemporaryDir dir;
        put(dir.path(), QStringLiteral("1.json"), run(QStringLiteral("A"), {4, 4, 1}).toJson());
        const Output o = report({dir.path(), csv, html}, fullOutput ? &full : nullptr);
        QCOMPARE(o.status, 1);
        QVERIFY2(o.err.startsWith("ошибка: "), o.err.constData());
    }

    // On a disk that fills, the old files stay as they were and nothing is left beside them;
    // the runs and the skipped files' rows kept on a full temporary folder make the report
    // fail, not shrink.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("fullTemp");
        QTest::addColumn<bool>("skipped"); // files that are not records beside the runs
        QTest::newRow("target's disk") << false << false;
        QTest::newRow("temporary folder, with skipped files") << true << true;
        QTest::newRow("temporary folder, the runs alone") << true << false;
    }
    void fullDisk()
    {
#ifdef Q_OS_WIN
        QSKIP("a small tmpfs is Linux's");
#else
        QFETCH(bool, fullTemp);
        QFETCH(bool, skipped);
        QTemporaryDir dir;
        const SmallDisk small(dir.filePath(QStringLiteral("disk")));
        if (!small.missing.isEmpty())
            QSKIP(qPrintable(small.missing));
        const QString disk = small.path;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        for (int i = 0; i < 200; ++i)
            put(results, QStringLiteral("%1.json").arg(i),
                run(QStringLiteral("Ученик %1").arg(i), {4, 4, 1}).toJson());
        for (int i = 0; skipped && i < 300; ++i)
            put(results, QStringLiteral("not-a-record-with-a-long-name-%1.json").arg(i), "{}");
        const QByteArray temp = qgetenv("TMPDIR");
        QString csv = dir.filePath(QStringLiteral("r.csv")),
                html = dir.filePath(QStringLiteral("r.html"));
        if (fullTemp) {
            qputenv("TMPDIR", QFile::encodeName(disk));
        } else {
            csv = QDir(disk).filePath(QStringLiteral("r.csv"));
            html = QDir(disk).filePath(QStringLiteral("r.html"));
        }
        put(QFileInfo(csv).path(), QStringLiteral("r.csv"), "old csv");
        put(QFileInfo(html).path(), QStringLiteral("r.html"), "old page");
        const Output o = report({results, csv, html});
        if (temp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temp);
        QCOMPARE(o.status, 1);
        QVERIFY2(o.err.contains("ошибка: "), o.err.constData());
        QCOMPARE(readAll(csv), QByteArray("old csv"));
        QCOMPARE(readAll(html), QByteArray("old page"));
        if (!fullTemp)
            QCOMPARE(entries(disk),
                     QStringList({QStringLiteral("r.csv"), QStringLiteral("r.html")}));
#endif
    }

    // A drop-box the teacher's account may not list is an error, not a test-free folder.
    void unlistableFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX modes and users");
#else
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("needs root and runuser to read as another user");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString results = dir.filePath(QStringLiteral("drop-box"));
        QDir().mkpath(results);
        put(results, QStringLiteral("1.json"), run(QStringLiteral("A"), {4, 4, 1}).toJson());
        // Pupils may put files in, nobody but the owner may list them.
        QVERIFY(QFile::setPermissions(results, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::WriteOther |
                                                   QFile::ExeOther));
        // A copy the other user can reach, wherever the build tree lies.
        const QString exe = dir.filePath(QStringLiteral("ormivar"));
        QVERIFY(QFile::copy(QStringLiteral(ORMIVAR_EXE), exe));
        QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther));
        QProcess p;
        p.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), exe,
                 QStringLiteral("--report"), results});
        QVERIFY(p.waitForFinished(20000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("папку результатов %1 не прочитать").arg(results)),
                 qPrintable(err));
        QVERIFY(!p.readAllStandardOutput().contains("тестов 0"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
