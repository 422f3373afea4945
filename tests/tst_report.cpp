// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report: statistics on a hand-computed class, broken files, CSV and HTML.
#include "Journal.h"
#include "teacher/Report.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keyed + + - -; flipping boxes from the fourth down loses one point each, so the points
// say which wrong variants were ticked.
Journal::Answer answer(qint64 number, int points)
{
    // For points 1 only the first box stays right: keyed + + - - becomes ticked + - + +, so
    // variant 2 is left out and variants 3 and 4 are wrongly ticked. Points 4 reproduces the key
    // and points 0 inverts it. The points must lie between 0 and 4 for the sum to match the boxes.
    Journal::Answer a;
    a.number = number;
    const bool keyed[4] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
        a.keyed[k] = keyed[k];
        a.ticked[k] = (k >= points) != keyed[k];
    }
    a.points = points;
    return a;
}

// Builds a record from the points of each question in order, numbering the answers from 1 and
// summing their points. Records with the same sha count as one test in the report, so a different
// value starts a second test.
Journal::Record run(const QString &name, std::initializer_list<int> points,
                    const char *endedBy = "finished", const QString &sha = QStringLiteral("ab"))
{
    Journal::Record r;
    r.name = name;
    r.klass = QStringLiteral("10А");
    // The fixed offset keeps the record independent of the machine's time zone; csvAndHtml()
    // expects 09:00:00 back. The 125 seconds added below appear as 2:05 in the text report and as
    // 125 in the CSV.
    r.started = QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    r.ended = r.started.addSecs(125);
    r.questionFile = QStringLiteral("/srv/QWST.txt");
    r.sha256 = sha;
    r.questionCount = 3;
    // Three questions of four points each. The maximum stays 12 even for a run with fewer answers,
    // such as the ones that did not finish.
    r.maximum = 12;
    qint64 n = 0;
    for (int p : points) {
        r.answers << answer(++n, p);
        r.points += p;
    }
    r.endedBy = QString::fromLatin1(endedBy);
    // Only a finished run is graded; 0 stands for no grade, and statistics() counts such runs in
    // grades()[0].
    r.grade = r.endedBy == QLatin1String("finished") ? Journal::grade(r.points, r.maximum) : 0;
    return r;
}

// The file is closed when f goes out of scope, so its bytes are on disk before the report reads
// the folder. A failed QVERIFY here marks the test as failed but returns only from this helper.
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

// Runs the report in this process, with both streams caught in memory. The buffers write straight
// into r.out and r.err, so nothing has to be copied back afterwards.
Output report(const Report::Options &o)
{
    Output r;
    QBuffer out(&r.out), err(&r.err);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    r.status = Report::run(o, out, err);
    return r;
}

// A file that cannot be opened reads as empty, which then fails the caller's checks on its
// contents.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data fills a
// table first, and its partner then runs once for every row.
class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four graded runs worked out by hand; the run left by Exit and the one cut short are
    // listed but do not count towards the questions.
    void statistics()
    {
        // By question the points are 4 4 2 0, then 4 3 1 1, then 1 2 3 4, each giving facility as
        // the sum over 4 answers times 4 points. If E and F were counted, question 1 would have
        // six answers instead of four.
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 1}));
        a.add(run(QStringLiteral("B"), {4, 3, 2}));
        a.add(run(QStringLiteral("C"), {2, 1, 3}));
        a.add(run(QStringLiteral("D"), {0, 1, 4}));
        a.add(run(QStringLiteral("E"), {0, 0}, "exit"));
        a.add(run(QStringLiteral("F"), {4}, "unfinished"));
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
        // Question 3 by hand: points 1 2 3 4 against the rest 8 7 3 1 give a sum of products of
        // -12.5 and squares of 5 and 32.75, so r = -12.5 / sqrt(163.75). The expected values are
        // rounded to six places, hence the wider tolerance for discrimination. A NaN would fail
        // the comparison as well.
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
        // Only the sum is checked, so this test does not depend on where the borders between the
        // grades lie.
        QCOMPARE(a.grades()[4] + a.grades()[3] + a.grades()[2], qint64(4));
    }

    // All answers alike: no correlation can be given, and none is made up.
    void constantQuestion()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 1}));
        a.add(run(QStringLiteral("B"), {4, 2, 2}));
        // Question 1 has the points 4 and 4, so its spread is zero and the correlation would be 0
        // / 0. Nobody ticked a wrong box there either, which wrongVariant reports as 0.
        QVERIFY(std::isnan(a.questions()[0].discrimination));
        QCOMPARE(a.questions()[0].wrongVariant, 0);
    }

    void textReport()
    {
        QTemporaryDir dir;
        int i = 0;
        for (const auto &r :
             {run(QStringLiteral("Иванова Мария"), {4, 4, 1}),
              run(QStringLiteral("B\x1b[2J"), {4, 3, 2}), run(QStringLiteral("C"), {2, 1, 3}),
              run(QStringLiteral("D"), {0, 1, 4}),
              run(QStringLiteral("Other test"), {4, 4, 4}, "finished", QStringLiteral("cd"))})
            put(dir.path(), QStringLiteral("%1.json").arg(++i), r.toJson());
        // The fields are the results folder, the CSV path and the HTML path; the last two are left
        // empty here. Four records share one sha and the fifth has another, hence two tests with 4
        // and 1 runs.
        const Output o = report({dir.path(), {}, {}});
        QCOMPARE(o.status, 0);
        QCOMPARE(o.err, QByteArray());
        const QString text = QString::fromUtf8(o.out);
        QVERIFY(text.contains(QStringLiteral("тестов 2")));
        QVERIFY(text.contains(QStringLiteral("Прохождений: 4")));
        QVERIFY(text.contains(QStringLiteral("Прохождений: 1")));
        QVERIFY(text.contains(QStringLiteral("Иванова Мария")));
        QVERIFY(text.contains(QStringLiteral("2:05")));
        QVERIFY(!text.contains(QChar(0x1b))); // a name's escape sequence never reaches the terminal
        // Question 3's line carries the warning; question 2's does not.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Gives the first line with this beginning, or an empty string if there is none. The
        // leading spaces are part of the match, as the question numbers are right-aligned, so a
        // change of column width breaks the lookups below.
        auto line = [&](const QString &start) {
            for (const QString &l : lines)
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        // The figures are those of statistics() after rounding, with a decimal comma: -0.976831
        // becomes -0,98, 0.544331 becomes 0,54 and 9/16 becomes 56 %.
        QVERIFY(line(QStringLiteral("     3")).contains(QStringLiteral("-0,98")));
        QVERIFY(line(QStringLiteral("     3")).contains(QStringLiteral("проверьте ключ")));
        QVERIFY(line(QStringLiteral("     2")).contains(QStringLiteral("0,54")));
        // The check above has already shown that the line exists; an empty lookup result would
        // satisfy this one too.
        QVERIFY(!line(QStringLiteral("     2")).contains(QStringLiteral("проверьте ключ")));
        QVERIFY(line(QStringLiteral("     2")).contains(QStringLiteral("56 %")));
    }

    // Whatever lies in the folder, the good records still count and each bad file is named once.
    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Many rows below alter one spot of this valid record. They match the exact spelling that
        // toJson() writes: if that changed, replace() would find nothing, the file would stay
        // valid and the row would fail for want of a warning.
        const QByteArray good = run(QStringLiteral("A"), {4, 4, 1}).toJson();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("hello\n");
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("other JSON") << QByteArray("{\"a\": 1}");
        QTest::newRow("JSON array") << QByteArray("[1,2]");
        QTest::newRow("another version")
            << QByteArray(good).replace("\"version\": 1", "\"version\": 2");
        // 9 is the run's total, 4 + 4 + 1, and 99 exceeds its maximum of 12.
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
        // Leading spaces are legal in JSON, so apart from its size this record is valid and only
        // the length limit can reject it.
        QTest::newRow("huge") << QByteArray(Journal::MaxRecordBytes + 10, ' ') + good;
        // The length is given because the data starts with a zero byte, at which a plain string
        // literal would end.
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
        // A skipped file is only a warning and leaves the status at 0, whereas a folder that
        // cannot be read gives 1, as missingFolder() checks.
        QCOMPARE(o.status, 0);
        const QStringList warnings =
            QString::fromUtf8(o.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The same bytes lie in two files, yet one warning is expected: the .part file must be
        // passed over in silence.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("bad.json: пропущен")),
                 qPrintable(warnings[0]));
        QVERIFY(QString::fromUtf8(o.out).contains(QStringLiteral("Прохождений: 1")));
    }

    void missingFolder()
    {
        const Output o = report({QStringLiteral("/nonexistent/results"), {}, {}});
        QCOMPARE(o.status, 1);
        QVERIFY(o.err.contains("/nonexistent/results"));
    }

    // A pupil's name reaches the teacher's spreadsheet and web page as text, never as code.
    void csvAndHtml()
    {
        QTemporaryDir dir;
        // The records get a subfolder of their own, so that the CSV and HTML files are written
        // beside the folder being read and not into it.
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
        // The three bytes of the UTF-8 byte order mark are cut off before the split. Rows must end
        // in CR LF; with a bare LF the count of a header and two runs would not come out.
        const QStringList rows =
            QString::fromUtf8(c.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].startsWith(QStringLiteral("Класс,Фамилия и имя,")));
        const QString all = rows.join(QLatin1Char('\n'));
        // The apostrophe makes a spreadsheet take the name as text instead of a formula. As the
        // name holds quotes, the field is quoted and each inner quote doubled. After the start
        // time come points, maximum, grade and seconds.
        QVERIFY(all.contains(
            QStringLiteral("10А,\"'=HYPERLINK(\"\"x\"\")\",2026-12-21 09:00:00,12,12,5,125,")));
        // The comma in the name forces the quotes, or it would split into two columns. Markup has
        // no meaning in CSV and stays as it is, while the page below must escape it.
        QVERIFY(all.contains(QStringLiteral("\"<b>Петров, Пётр</b>\"")));

        const QString page = QString::fromUtf8(readAll(html));
        QVERIFY(page.contains(QStringLiteral("&lt;b&gt;Петров, Пётр&lt;/b&gt;")));
        QVERIFY(!page.contains(QStringLiteral("<b>")));
        QCOMPARE(page.count(QStringLiteral("<svg")), 2);
        // The page has to work as a single file, so it may neither run scripts nor load or link to
        // anything; the message names the text that was found.
        for (const char *outside : {"<script", "src=", "href=", "@import", "url("})
            QVERIFY2(!page.contains(QLatin1String(outside)), outside);
    }
};

// A core application is enough, so the tests run without a display. The moc output is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
