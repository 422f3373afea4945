// SPDX-License-Identifier: GPL-3.0-or-later
// One scoring everywhere: a run taken through the window under each scoring and grade scale,
// then its screen, its record, the report's row, a regrading by the same key and by another,
// its answer sheet and the item analysis held to the same figures.

#include "report/Report.h"
#include "support/Blocks.h"
#include "support/Harness.h"
#include "support/Records.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>
#include <optional>

namespace {

// One right of four, two right of three shown, and with typed a typed answer "7"; the rules
// as lines over the first "#".
QByteArray testFile(const Rules::Set &rules, const char *first, const char *second, bool typed)
{
    QByteArray head;
    if (rules.scoring != Rules::Scoring::PerVariant)
        head += "Оценивание: " + Rules::scoringWord(rules.scoring).toUtf8() + '\n';
    if (!(rules.grades == Rules::Scale()))
        head += "Оценки: " + Rules::gradesWords(rules.grades).toUtf8() + '\n';
    QByteArray v2;
    for (int k = 0; k < 3; ++k)
        v2 += QByteArray(second[k] == '+' ? "+" : "-") + "\nb" + QByteArray::number(k + 1) + '\n';
    return head + Blocks::question("Q1", first) + Blocks::raw("Q2\n", v2) +
           (typed ? "#\nQWST:\nQ3\nEND.\nОтвет: 7\nEND.\n" : "") + "EXIT\n";
}

struct Sheet {
    QString first, second, typed; // the boxes ticked ("12": the first two), the text typed
};

// A run of file by a pupil who answers as sheet says, through the window, under the lab's
// rules, the variants shuffled by seed shuffle when given; its record and its screen's points
// and grade.
struct Taken {
    std::unique_ptr<Harness> harness;
    QString results, file;
    Journal::Record record;
    QString screenPoints, screenGrade;
};

std::unique_ptr<Taken> take(const QByteArray &file, const Sheet &sheet, const Rules::Set &lab = {},
                            std::optional<quint32> shuffle = {})
{
    auto t = std::make_unique<Taken>();
    t->harness = std::make_unique<Harness>();
    Harness &h = *t->harness;
    t->results = h.dir.filePath(QStringLiteral("results"));
    QDir().mkpath(t->results);
    h.useJournal(t->results, h.dir.filePath(QStringLiteral("waiting")));
    h.form->LabRules = lab;
    h.form->ShuffleVariants = shuffle.has_value();
    h.form->SeedForTests = shuffle;
    h.write(file);
    t->file = h.dir.filePath(QStringLiteral("QWST.txt"));
    h.start();
    h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
    for (const QString &boxes : {sheet.first, sheet.second}) {
        for (const QChar c : boxes)
            h.toggle(c.digitValue());
        h.next();
    }
    if (h.form->Edit3->isVisible()) {
        h.form->Edit3->insert(sheet.typed);
        h.next();
    }
    h.flushJournal();
    const QList<Journal::Record> all = records(t->results);
    if (all.size() == 1)
        t->record = all.first();
    t->screenPoints = h.text(QStringLiteral("Label14"));
    t->screenGrade = h.text(QStringLiteral("Label19"));
    return t;
}

struct Output {
    int status = 0;
    QString out, err, csv, html;
};

Output report(const QString &results, const QString &key = {})
{
    QTemporaryDir dir;
    Report::Options o(results, dir.filePath(QStringLiteral("r.csv")),
                      dir.filePath(QStringLiteral("r.html")));
    o.key = key;
    o.sheets = true;
    QByteArray out, err;
    QBuffer ob(&out), eb(&err);
    ob.open(QIODevice::WriteOnly);
    eb.open(QIODevice::WriteOnly);
    Output r;
    r.status = Report::run(o, ob, eb);
    r.out = QString::fromUtf8(out);
    r.err = QString::fromUtf8(err);
    for (auto [path, text] : {std::pair{o.csv, &r.csv}, std::pair{o.html, &r.html}}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            *text = QString::fromUtf8(f.readAll());
    }
    return r;
}

// The CSV's one run: its fields, quotes undone.
QStringList runFields(const QString &csv)
{
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.size() != 2)
        return {};
    QStringList fields{QString()};
    bool quoted = false;
    const QString &line = lines[1];
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                fields.last() += line[++i];
            else
                quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// "2,67" as sixtieths.
qint64 twelfths(QString shown)
{
    return qRound64(shown.replace(QLatin1Char(','), QLatin1Char('.')).toDouble() *
                    Outcome::Points::Unit);
}

struct SheetFigures {
    QString points, maximum, grade;
    QVector<qint64> lines; // each question's points, in sixtieths
};

// The page's one answer sheet: its header's figures and its lines' points.
SheetFigures sheetFigures(const QString &html)
{
    SheetFigures s;
    const qsizetype at = html.indexOf(QStringLiteral("<article class=sheet>"));
    if (at < 0)
        return s;
    const QString sheet = html.mid(at, html.indexOf(QStringLiteral("</article>"), at) - at);
    const QRegularExpressionMatch head =
        QRegularExpression(QStringLiteral("· ([0-9,]+) из ([0-9]+) · (?:оценка )?([0-9]|без "
                                          "оценки)"))
            .match(sheet);
    s.points = head.captured(1);
    s.maximum = head.captured(2);
    s.grade = head.captured(3);
    auto line =
        QRegularExpression(QStringLiteral("<td class=n>([0-9,]+) из 4</td>")).globalMatch(sheet);
    while (line.hasNext())
        s.lines << twelfths(line.next().captured(1));
    return s;
}

const QByteArray Key1 = "+---", Key2 = "++-";

} // namespace

// A regrading's figures as the CSV gives them, against those of a run's record.
void sameFigures(const QStringList &row, const Journal::Record &r)
{
    QCOMPARE(row.size(), 15);
    QCOMPARE(row.mid(3, 3),
             (QStringList{Outcome::Points{r.points * Outcome::Points::Unit + r.fraction}.shown(),
                          QString::number(r.maximum), QString::number(r.grade)}));
}

class TestReportScoring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agree_data()
    {
        QTest::addColumn<int>("scoring");
        QTest::addColumn<QString>("grades");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("points");
        QTest::addColumn<int>("grade");
        const Rules::Scoring scorings[] = {Rules::Scoring::PerVariant, Rules::Scoring::PerQuestion,
                                           Rules::Scoring::Deduction};
        const char *scales[] = {"50 70 90", "20 30 40"};
        const struct {
            const char *name;
            Sheet sheet;
        } sheets[] = {
            {"blank", {{}, {}, {}}},
            {"all ticked", {QStringLiteral("1234"), QStringLiteral("123"), {}}},
            {"keyed", {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("7")}},
            {"keyed plus one wrong",
             {QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("8")}},
            {"typed right", {{}, {}, QStringLiteral("7")}},
            {"typed wrong", {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("8")}},
        };
        // Worked out by hand, of 12, by scoring and sheet; the grades by scale after them.
        const struct {
            const char *points[6];
            int grades[2][6];
        } expected[] = {
            {{"5", "4", "12", "6", "9", "8"}, {{2, 2, 5, 2, 4, 3}, {5, 4, 5, 5, 5, 5}}},
            {{"0", "0", "12", "0", "4", "8"}, {{2, 2, 5, 2, 2, 3}, {2, 2, 5, 2, 4, 5}}},
            {{"0", "0", "12", "2,67", "4", "8"}, {{2, 2, 5, 2, 2, 3}, {2, 2, 5, 3, 4, 5}}},
        };
        for (int s = 0; s < 3; ++s)
            for (int g = 0; g < 2; ++g)
                for (int k = 0; k < 6; ++k)
                    QTest::addRow("%s, %s, %s", qPrintable(Rules::scoringName(scorings[s])),
                                  scales[g], sheets[k].name)
                        << int(scorings[s]) << QString::fromLatin1(scales[g])
                        << sheets[k].sheet.first << sheets[k].sheet.second << sheets[k].sheet.typed
                        << QString::fromUtf8(expected[s].points[k]) << expected[s].grades[g][k];
    }

    void agree()
    {
        QFETCH(int, scoring);
        QFETCH(QString, grades);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, typed);
        QFETCH(QString, points);
        QFETCH(int, grade);
        Rules::Set rules;
        rules.scoring = Rules::Scoring(scoring);
        QCOMPARE(Rules::readGrades(grades, rules), QString());
        const Sheet sheet{first, second, typed};
        const QString gradeText = QString::number(grade);

        // The run under the file's rule lines: its screen and its record.
        const auto run = take(testFile(rules, Key1, Key2, true), sheet);
        QVERIFY2(run->harness->boxes.isEmpty(), qPrintable(run->harness->boxes.join(u'\n')));
        const Journal::Record &r = run->record;
        QCOMPARE(r.answers.size(), 3);
        QCOMPARE(run->screenPoints, points);
        QCOMPARE(run->screenGrade, gradeText);
        QCOMPARE(Outcome::Points{r.points * Outcome::Points::Unit + r.fraction}.shown(), points);
        QCOMPARE(r.maximum, qint64(12));
        QCOMPARE(r.grade, grade);
        QCOMPARE(Report::disagreement(r), QString());

        // The report's row, and its sheet adding up to it.
        const Output plain = report(run->results);
        QCOMPARE(plain.status, 0);
        const QStringList row = runFields(plain.csv);
        QCOMPARE(row.size(), 15);
        QCOMPARE(row.mid(3, 3), (QStringList{points, QStringLiteral("12"), gradeText}));
        QCOMPARE(row.last(), QString());
        const SheetFigures s = sheetFigures(plain.html);
        QCOMPARE(s.points, points);
        QCOMPARE(s.maximum, QStringLiteral("12"));
        QCOMPARE(s.grade, gradeText);
        QCOMPARE(s.lines.size(), 3);
        QCOMPARE(std::accumulate(s.lines.cbegin(), s.lines.cend(), qint64(0)), twelfths(points));

        // The item analysis: each question's share of its points, and whether wholly right.
        Report::Analysis analysis;
        analysis.add(r);
        const QVector<Report::QuestionStats> qs = analysis.questions();
        QCOMPARE(qs.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(qRound64(qs[i].facility * 4 * Outcome::Points::Unit), s.lines[i]);
            QCOMPARE(qs[i].wholly, s.lines[i] == 4 * Outcome::Points::Unit ? 1.0 : 0.0);
        }

        // The run regraded by its own key in other bytes (its lines end in CR LF): the typed
        // answer judged again by the key's forms, everything as recorded.
        {
            QTemporaryDir keys;
            const QString same = keys.filePath(QStringLiteral("QWST.txt"));
            QFile f(same);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testFile(rules, Key1, Key2, true).replace("\n", "\r\n"));
            f.close();
            const Output again = report(run->results, same);
            QVERIFY2(again.out.contains(QStringLiteral("Пересчитано")), qPrintable(again.out));
            sameFigures(runFields(again.csv), r);
            QCOMPARE(sheetFigures(again.html).lines, s.lines);
        }

        // Regradings, of the ticked questions under the lab's rules.
        const auto ticked = take(testFile({}, Key1, Key2, false), sheet, rules);
        QCOMPARE(ticked->record.rulesSet, rules != Rules::Set());
        QCOMPARE(Report::disagreement(ticked->record), QString());
        const Output before = report(ticked->results);
        const SheetFigures lines = sheetFigures(before.html);

        // By the same key in a file of other bytes (its lines end in CR LF): as recorded.
        QTemporaryDir keys;
        const QString same = keys.filePath(QStringLiteral("QWST.txt"));
        {
            QFile f(same);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testFile({}, Key1, Key2, false).replace("\n", "\r\n"));
        }
        const Output again = report(ticked->results, same);
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(QStringLiteral("Пересчитано")), qPrintable(again.out));
        const QStringList regraded = runFields(again.csv);
        sameFigures(regraded, ticked->record);
        QVERIFY2(!regraded.last().contains(QStringLiteral("по прежнему ключу")),
                 qPrintable(regraded.last()));
        QCOMPARE(sheetFigures(again.html).lines, lines.lines);

        // A run of a wrongly keyed file regraded by the right one: as the right one's run.
        const auto wrong = take(testFile({}, "-+--", "+-+", false), sheet, rules);
        const Output fixed = report(wrong->results, ticked->file);
        QVERIFY2(fixed.status == 0, qPrintable(fixed.err));
        QVERIFY2(fixed.out.contains(QStringLiteral("Пересчитано")), qPrintable(fixed.out));
        sameFigures(runFields(fixed.csv), ticked->record);
        const SheetFigures mended = sheetFigures(fixed.html);
        QCOMPARE(mended.points, lines.points);
        QCOMPARE(mended.grade, lines.grade);
        QCOMPARE(mended.lines, lines.lines);
        QCOMPARE(std::accumulate(mended.lines.cbegin(), mended.lines.cend(), qint64(0)),
                 twelfths(mended.points));
    }

    // With the variants shuffled the record keeps the file's order and the report the boxes
    // as shown: a regrading by the same key gives the figures recorded, the sheet adds up.
    void shuffled_data()
    {
        QTest::addColumn<int>("scoring");
        QTest::addColumn<quint32>("seed");
        for (const Rules::Scoring s :
             {Rules::Scoring::PerVariant, Rules::Scoring::PerQuestion, Rules::Scoring::Deduction})
            for (const quint32 seed : {1u, 7u, 12345u})
                QTest::addRow("%s, seed %u", qPrintable(Rules::scoringName(s)), seed)
                    << int(s) << seed;
    }

    void shuffled()
    {
        QFETCH(int, scoring);
        QFETCH(quint32, seed);
        Rules::Set rules;
        rules.scoring = Rules::Scoring(scoring);
        const auto run = take(testFile({}, Key1, Key2, false),
                              {QStringLiteral("12"), QStringLiteral("1"), {}}, rules, seed);
        const Journal::Record &r = run->record;
        QCOMPARE(r.shuffled, true);
        QCOMPARE(Report::disagreement(r), QString());
        QTemporaryDir keys;
        const QString same = keys.filePath(QStringLiteral("QWST.txt"));
        {
            QFile f(same);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(testFile({}, Key1, Key2, false).replace("\n", "\r\n"));
        }
        const Output again = report(run->results, same);
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(QStringLiteral("Пересчитано")), qPrintable(again.out));
        const QStringList regraded = runFields(again.csv);
        sameFigures(regraded, r);
        QVERIFY2(!regraded.last().contains(QStringLiteral("по прежнему ключу")),
                 qPrintable(regraded.last()));
        const SheetFigures s = sheetFigures(again.html);
        QCOMPARE(std::accumulate(s.lines.cbegin(), s.lines.cend(), qint64(0)),
                 r.points * Outcome::Points::Unit + r.fraction);
    }
};

QTEST_MAIN(TestReportScoring)
#include "tst_reportscoring.moc"
