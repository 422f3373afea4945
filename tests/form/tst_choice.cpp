// SPDX-License-Identifier: GPL-3.0-or-later
// Questions of one answer («Выбор: один») and questions of a worth of their own
// («Баллы: 8») through the window: how they show, what they score under each scoring, what
// the record keeps and what the report makes of it again.
#include "form/FocusMark.h"
#include "report/QuestionWords.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "run/Outcome.h"
#ifdef ORMIVAR_SERVER
#include "server/ServedTest.h"
#endif
#include "support/Blocks.h"
#include "support/Harness.h"
#include "support/Records.h"
#include "teacher/QuestionCheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QByteArray Single = "#\nQWST:\nСколько бит в байте?\nВыбор: один\nEND.\nGOTHIC:\n"
                          "-\n4\n+\n8\n-\n16\n-\n10\nEND.\nEXIT\n";

// Ticks the boxes «+---» by their keys, as a pupil does; returns the boxes then ticked.
QString tickByKeys(Harness &h, const QString &ticks)
{
    for (int k = 0; k < ticks.size(); ++k)
        if (ticks[k] == u'+')
            QTest::keyClick(h.form.get(), Qt::Key(Qt::Key_1 + k));
    // Four boxes, and a fifth and a sixth where the question shows them.
    QString now;
    for (QCheckBox *box : h.form->QuestionBoxes())
        if (now.size() < 4 || !box->isHidden())
            now += box->isChecked() ? u'+' : u'-';
    return now;
}

const char *const Scorings[] = {"", "Оценивание: по вариантам\n", "Оценивание: по вопросам\n",
                                "Оценивание: с вычетом\n"};

// The rows of the scoring table the document holds after its marker, each cell trimmed and
// without its backquotes.
QList<QStringList> scoringTable(const QString &document)
{
    QFile f(QStringLiteral(FIXTURES_DIR "/../../") + document);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(document));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QList<QStringList> rows;
    qsizetype i = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*<!-- scoring table -->$")));
    if (i < 0)
        return rows;
    // The header and the line under it.
    for (i += 3; i < lines.size() && lines[i].trimmed().startsWith(QLatin1Char('|')); ++i) {
        QStringList cells = lines[i].trimmed().split(QLatin1Char('|'));
        cells = cells.mid(1, cells.size() - 2);
        for (QString &c : cells)
            c = c.trimmed().remove(QLatin1Char('`'));
        rows << cells;
    }
    return rows;
}

// A question file of one row: its kind, worth and key under the scoring.
QByteArray rowFile(const QStringList &row, const QString &scoring)
{
    const QString &kind = row[0], &worth = row[1], &key = row[2];
    QString text = QStringLiteral("Оценивание: %1\n#\nQWST:\nВопрос\n").arg(scoring);
    if (worth != QLatin1String("4"))
        text += QStringLiteral("Баллы: %1\n").arg(worth);
    if (kind == QStringLiteral("один ответ"))
        text += QStringLiteral("Выбор: один\n");
    text += QStringLiteral("END.\n");
    if (kind == QStringLiteral("несколько ответов") || kind == QStringLiteral("один ответ")) {
        text += QStringLiteral("GOTHIC:\n");
        const QStringList marks = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int k = 0; k < marks.size(); ++k)
            text += QStringLiteral("%1\nвариант %2\n").arg(marks[k]).arg(k + 1);
    } else {
        text += key + u'\n';
    }
    return (text + QStringLiteral("END.\nEXIT\n")).toUtf8();
}

QByteArray ruleName(const char *rule)
{
    return *rule ? QByteArray(rule).trimmed() : QByteArray("no rule");
}

// The report's page of a results folder with every pupil's sheet, and what the report said;
// false when it failed or wrote no page.
bool sheetsPage(const QString &dir, QString &text, QString &said)
{
    const QString html = QDir(dir).filePath(QStringLiteral("r.html"));
    Report::Options o(dir, QString(), html);
    o.sheets = true;
    QByteArray out, err;
    QBuffer ob(&out), eb(&err);
    ob.open(QIODevice::WriteOnly);
    eb.open(QIODevice::WriteOnly);
    const int status = Report::run(o, ob, eb);
    said = QString::fromUtf8(out + err);
    QFile page(html);
    if (status != 0 || !page.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(page.readAll());
    return true;
}

} // namespace

class TestChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One answer is right or not, under every scoring; a second tick takes the first away.
    void singleUnderEveryScoring_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("keys");   // the keys pressed, box by box
        QTest::addColumn<QString>("ticked"); // what the boxes then hold
        QTest::addColumn<int>("points");
        for (const char *rule : Scorings) {
            const QByteArray name = ruleName(rule);
            QTest::newRow(name + ", the right one") << QByteArray(rule) << "-+--"
                                                    << "-+--" << 4;
            QTest::newRow(name + ", a wrong one") << QByteArray(rule) << "--+-"
                                                  << "--+-" << 0;
            QTest::newRow(name + ", none") << QByteArray(rule) << "----"
                                           << "----" << 0;
            // Keys 1 then 2: the second choice stands alone.
            QTest::newRow(name + ", right after wrong") << QByteArray(rule) << "++--"
                                                        << "-+--" << 4;
            QTest::newRow(name + ", wrong after right") << QByteArray(rule) << "-++-"
                                                        << "--+-" << 0;
        }
    }
    void singleUnderEveryScoring()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, keys);
        QFETCH(QString, ticked);
        QFETCH(int, points);
        Harness h;
        h.write(rule + Single);
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(tickByKeys(h, keys), ticked);
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(points));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("4"));
    }

    // The table of what each kind scores under each scoring, as the README and the guide
    // write it, row by row through the window.
    void tableAsWritten_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("scoring");
        QTest::addColumn<QString>("points");
        const QStringList scorings{QStringLiteral("по вариантам"), QStringLiteral("по вопросам"),
                                   QStringLiteral("с вычетом")};
        for (const char *document : {"README.md", "docs/guide.ru.md"}) {
            const QList<QStringList> rows = scoringTable(QString::fromLatin1(document));
            QVERIFY2(rows.size() >= 10, document);
            for (const QStringList &row : rows) {
                QCOMPARE(row.size(), 7);
                for (int s = 0; s < 3; ++s)
                    QTest::addRow("%s: %s, %s, %s, %s, %s", document, qPrintable(row[0]),
                                  qPrintable(row[1]), qPrintable(row[2]), qPrintable(row[3]),
                                  qPrintable(scorings[s]))
                        << row << scorings[s] << row[4 + s];
            }
        }
    }
    void tableAsWritten()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, scoring);
        QFETCH(QString, points);
        Harness h;
        h.write(rowFile(row, scoring));
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        const QString &answer = row[3];
        const bool none = answer == QStringLiteral("—");
        if (h.form->Edit3->isVisible()) {
            if (!none)
                h.form->Edit3->insert(answer);
        } else if (!none) {
            const QString ticks = QString(answer).remove(QLatin1Char(' '));
            QCOMPARE(tickByKeys(h, ticks).left(ticks.size()), ticks);
        }
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        QCOMPARE(h.text(QStringLiteral("Label17")), row[1]);
    }

    // The boxes of one answer draw a radio button's circle and say that one answer is
    // expected; the next question of several answers has its boxes back.
    void singleShowsAndReads()
    {
        Harness h;
        h.write("#\nQWST:\nОдин\nВыбор: один\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\nEND.\n"
                "#\nQWST:\nНесколько\nEND.\nGOTHIC:\n+\na\n+\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(h.panelText(), QStringLiteral("Один"));
        for (QCheckBox *box : {h.form->CheckBox1, h.form->CheckBox2, h.form->CheckBox3})
            QVERIFY(box->property(FocusMarkStyle::RadioLook).toBool());
        QVERIFY(h.form->CheckBox1->accessibleDescription().endsWith(
            QStringLiteral("Выберите один ответ.")));
        QCOMPARE(h.form->CheckBox2->accessibleDescription(),
                 QStringLiteral("Выберите один ответ."));
        // Drawn as a radio button: no square box's corner where the circle's edge is round.
        const QImage single = h.form->CheckBox2->grab().toImage();
        h.next();
        for (QCheckBox *box : {h.form->CheckBox1, h.form->CheckBox2, h.form->CheckBox3})
            QVERIFY(!box->property(FocusMarkStyle::RadioLook).toBool());
        QVERIFY(!h.form->CheckBox1->accessibleDescription().contains(QStringLiteral("один")));
        QCOMPARE(h.form->CheckBox2->accessibleDescription(), QString());
        const QImage several = h.form->CheckBox2->grab().toImage();
        QCOMPARE(single.size(), several.size());
        QVERIFY(single != several);
        // Several answers again: two ticks stay.
        QCOMPARE(tickByKeys(h, QStringLiteral("++--")), QStringLiteral("++--"));
    }

    // A question worth 8 scores as one worth 4, twice over; the maximum is the sum.
    void worthInProportion_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("points");
        const QByteArray variant = "Оценивание: по вариантам\n",
                         question = "Оценивание: по вопросам\n",
                         deduction = "Оценивание: с вычетом\n";
        // Keyed «+-+-».
        QTest::newRow("по вариантам, both right") << variant << "+-+-"
                                                  << "8";
        QTest::newRow("по вариантам, one right") << variant << "+---"
                                                 << "6";
        QTest::newRow("по вариантам, none") << variant << "----"
                                            << "4";
        QTest::newRow("по вариантам, all") << variant << "++++"
                                           << "4";
        QTest::newRow("по вопросам, both right") << question << "+-+-"
                                                 << "8";
        QTest::newRow("по вопросам, one right") << question << "+---"
                                                << "0";
        QTest::newRow("с вычетом, both right") << deduction << "+-+-"
                                               << "8";
        QTest::newRow("с вычетом, one right") << deduction << "+---"
                                              << "4";
        QTest::newRow("с вычетом, one right, one wrong") << deduction << "+--+"
                                                         << "0";
        QTest::newRow("с вычетом, both right, one wrong") << deduction << "+-++"
                                                          << "4";
    }
    void worthInProportion()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, keys);
        QFETCH(QString, points);
        QTemporaryDir results, waiting;
        Harness h;
        h.useJournal(results.path(), waiting.path());
        h.write(rule + "#\nQWST:\nБаллы: 8\nКакие чётные?\nEND.\nGOTHIC:\n+\n2\n-\n3\n+\n4\n-\n5\n"
                       "END.\n#\nQWST:\nСколько будет 2 + 2?\nEND.\nОтвет: 4\nEND.\nEXIT\n");
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(h.panelText(), QStringLiteral("Какие чётные?"));
        QCOMPARE(tickByKeys(h, keys), keys);
        h.next();
        h.form->Edit3->insert(QStringLiteral("5"));
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), points);
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("12"));
        h.flushJournal();
        const QList<Journal::Record> all = records(results.path());
        QCOMPARE(all.size(), 1);
        const Journal::Record &r = all.first();
        QCOMPARE(r.maximum, qint64(12));
        QCOMPARE(r.answers.first().worth, 8);
        QCOMPARE(r.answers.last().worth, 4);
        // The report's recount of the record agrees with the window.
        const Report::Recount c = Report::recount(r);
        QCOMPARE(c.maximum, qint64(12));
        QCOMPARE(Outcome::Points{c.points * Outcome::Points::Unit + c.fraction}.shown(), points);
        QCOMPARE(c.grade, r.grade);
    }

    // The report of a run with a question worth 8: the sheet says its points out of 8, the
    // run's out of the sum, and the recount agrees with the record.
    void reportAndSheets()
    {
        QTemporaryDir results, waiting;
        Harness h;
        h.useJournal(results.path(), waiting.path());
        h.write(
            "#\nQWST:\nБаллы: 8\nКакие чётные?\nEND.\nGOTHIC:\n+\n2\n-\n3\n+\n4\n-\n5\nEND.\n"
            "#\nQWST:\nВыбор: один\nСколько бит в байте?\nEND.\nGOTHIC:\n-\n4\n+\n8\nEND.\nEXIT\n");
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QCOMPARE(tickByKeys(h, QStringLiteral("+---")), QStringLiteral("+---"));
        h.next();
        QCOMPARE(tickByKeys(h, QStringLiteral("-+--")), QStringLiteral("-+--"));
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("10"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("12"));
        h.flushJournal();
        QString text, said;
        QVERIFY(sheetsPage(results.path(), text, said));
        QVERIFY2(!said.contains(QStringLiteral("не сходится")), qPrintable(said));
        QVERIFY2(text.contains(QStringLiteral("6 из 8")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("4 из 4")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("10 из 12")), qPrintable(text));
    }

    // A run of five and six variants, its variants shuffled or not: the record's boxes and
    // order recounted by the report agree with the window, and the sheet shows all six.
    void reportOfSix_data()
    {
        QTest::addColumn<bool>("shuffled");
        QTest::newRow("in the file's order") << false;
        QTest::newRow("shuffled") << true;
    }
    void reportOfSix()
    {
        QFETCH(bool, shuffled);
        QTemporaryDir results, waiting;
        Harness h;
        h.useJournal(results.path(), waiting.path());
        h.write(fixture(QStringLiteral("six-variants-kinds.txt")));
        if (shuffled) {
            h.form->ShuffleVariants = true;
            h.form->SeedForTests = 7;
        }
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QCOMPARE(h.captions().count(QLatin1Char('|')), 5);
        QCOMPARE(tickByKeys(h, QStringLiteral("+----+")), QStringLiteral("+----+"));
        h.next();
        QCOMPARE(tickByKeys(h, QStringLiteral("---+--")), QStringLiteral("---+--"));
        h.next();
        const QString total = h.text(QStringLiteral("Label14"));
        QCOMPARE(h.text(QStringLiteral("Label17")), QStringLiteral("9"));
        h.flushJournal();
        const QList<Journal::Record> all = records(results.path());
        QCOMPARE(all.size(), 1);
        const Journal::Record &r = all.first();
        QCOMPARE(r.answers.first().variants, 6);
        QCOMPARE(Report::disagreement(r), QString());
        const Report::Recount c = Report::recount(r);
        QCOMPARE(Outcome::Points{c.points * Outcome::Points::Unit + c.fraction}.shown(), total);
        QString text, said;
        QVERIFY(sheetsPage(results.path(), text, said));
        for (const char *variant : {"Python", "HTML", "Pascal", "JSON", "10", "16"})
            QVERIFY2(text.contains(QString::fromUtf8(variant)), variant);
        QVERIFY2(text.contains(total + QStringLiteral(" из 9")), qPrintable(text));
    }

    // A key changed at the sixth variant regrades a run of six: the report's marks take the
    // new key at every box, the sixth too.
    void regradeAtTheSixth()
    {
        QTemporaryDir results, waiting;
        Harness h;
        h.useJournal(results.path(), waiting.path());
        h.write(Blocks::question("Q", "+-+---") + "EXIT\n");
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QCOMPARE(tickByKeys(h, QStringLiteral("+-+--+")), QStringLiteral("+-+--+"));
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QStringLiteral("3,33"));
        h.flushJournal();
        const QList<Journal::Record> all = records(results.path());
        QCOMPARE(all.size(), 1);
        QVector<Report::Mark> marks = Report::marks(all.first());
        QCOMPARE(marks.first().points().shown(), QStringLiteral("3,33"));
        QFile file(h.dir.filePath(QStringLiteral("key.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Blocks::question("Q", "+-+--+") + "EXIT\n");
        file.close();
        const std::optional<QuestionWords::File> key = QuestionWords::read(file.fileName());
        QVERIFY(key);
        Report::rekey(marks, *key, {});
        QCOMPARE(marks.first().points().shown(), QStringLiteral("4"));
    }

    // The review tells a question's points out of its worth, and shows one answer's boxes as
    // radio buttons again.
    void review()
    {
        Harness h;
        h.useReview(Review::Mode::Answers);
        h.write(
            "#\nQWST:\nБаллы: 8\nКакие чётные?\nEND.\nGOTHIC:\n+\n2\n-\n3\n+\n4\n-\n5\nEND.\n"
            "#\nQWST:\nВыбор: один\nСколько бит в байте?\nEND.\nGOTHIC:\n-\n4\n+\n8\nEND.\nEXIT\n");
        h.start();
        QCOMPARE(tickByKeys(h, QStringLiteral("+---")), QStringLiteral("+---"));
        h.next();
        QCOMPARE(tickByKeys(h, QStringLiteral("-+--")), QStringLiteral("-+--"));
        h.next();
        QTest::mouseClick(h.form->Button6, Qt::LeftButton);
        QCOMPARE(h.text(QStringLiteral("Label48")), QStringLiteral("Баллы за вопрос: 6 из 8"));
        QVERIFY(!h.form->CheckBox5->property(FocusMarkStyle::RadioLook).toBool());
        QTest::mouseClick(h.form->Button8, Qt::LeftButton);
        QCOMPARE(h.text(QStringLiteral("Label48")), QStringLiteral("Баллы за вопрос: 4 из 4"));
        QVERIFY(h.form->CheckBox5->property(FocusMarkStyle::RadioLook).toBool());
        QVERIFY(h.form->CheckBox6->isChecked());
    }

    // A drawn run's maximum is the drawn questions' worth, whichever are drawn.
    void drawnMaximum_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void drawnMaximum()
    {
        QFETCH(quint32, seed);
        Harness h;
        h.form->Pick = 2;
        h.form->SeedForTests = seed;
        QByteArray file;
        const int worths[] = {1, 2, 30, 100};
        for (int w : worths)
            file += "#\nQWST:\nБаллы: " + QByteArray::number(w) + "\nQ" + QByteArray::number(w) +
                    "\nEND.\nОтвет: 1\nEND.\n";
        h.write(file + "EXIT\n");
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        int sum = 0;
        for (int k = 0; k < 2; ++k) {
            sum += h.panelText().mid(1).toInt();
            h.form->Edit3->insert(QStringLiteral("1"));
            h.next();
        }
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(sum));
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(sum));
    }

    // The record writes the new fields only when the file has the lines, and reads them as
    // strictly as the others: the points never above the worth.
    void recordFields_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("read");
        QTest::newRow("worth 8, 8 points")
            << QJsonObject{{QStringLiteral("worth"), 8}} << 8 << true;
        QTest::newRow("worth 2, 4 points")
            << QJsonObject{{QStringLiteral("worth"), 2}} << 4 << false;
        QTest::newRow("no worth, 5 points") << QJsonObject{} << 5 << false;
        QTest::newRow("worth 0") << QJsonObject{{QStringLiteral("worth"), 0}} << 0 << false;
        QTest::newRow("worth 101") << QJsonObject{{QStringLiteral("worth"), 101}} << 0 << false;
        QTest::newRow("worth a text")
            << QJsonObject{{QStringLiteral("worth"), QStringLiteral("8")}} << 0 << false;
        QTest::newRow("single") << QJsonObject{{QStringLiteral("single"), true}} << 4 << true;
        QTest::newRow("single a number")
            << QJsonObject{{QStringLiteral("single"), 1}} << 4 << false;
    }
    void recordFields()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(int, points);
        QFETCH(bool, read);
        // The fields a record without them has not.
        const QJsonObject plain = QJsonDocument::fromJson(oneAnswerRecord(100, {}))
                                      .object()
                                      .value(QStringLiteral("answers"))
                                      .toArray()
                                      .first()
                                      .toObject();
        QVERIFY(!plain.contains(QStringLiteral("worth")));
        QVERIFY(!plain.contains(QStringLiteral("single")));
        extra.insert(QStringLiteral("points"), points);
        const auto back = Journal::Record::fromJson(oneAnswerRecord(100, extra));
        QCOMPARE(bool(back), read);
        if (!read)
            return;
        const auto again = Journal::Record::fromJson(back->toJson());
        QVERIFY(again);
        QCOMPARE(again->answers.first().worth, back->answers.first().worth);
        QCOMPARE(again->answers.first().single, back->answers.first().single);
        QCOMPARE(again->toJson(), back->toJson());
    }

    // The pupil edits the record to tick a second variant of a single choice: the report's
    // recount gives nothing for it.
    void recountOfTwoTicksInOneAnswer()
    {
        Journal::Record r;
        r.questionCount = 1;
        r.maximum = 4;
        r.endedBy = Outcome::Ending::Finished;
        Journal::Answer a;
        a.number = 1;
        a.single = true;
        a.keyed[1] = true;
        a.ticked[1] = a.ticked[2] = true;
        a.points = 4;
        r.answers << a;
        QCOMPARE(Report::recount(r).points, qint64(0));
        r.answers.first().ticked[2] = false;
        QCOMPARE(Report::recount(r).points, qint64(4));
    }

#ifdef ORMIVAR_SERVER
    // The class server's bank knows the kinds; the served file keeps the choice line and
    // no key, and the maximum is the drawn questions' worth.
    void served()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("QWST.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#\nQWST:\nОдин\nВыбор: один\nБаллы: 6\nEND.\nGOTHIC:\n-\na\n+\nb\nEND.\n"
                "#\nQWST:\nДва\nEND.\nGOTHIC:\n+\na\n-\nb\n+\nc\n-\nd\nEND.\nEXIT\n");
        f.close();
        const ServedTest::Bank bank = ServedTest::read(f.fileName());
        QVERIFY2(bank.error.isEmpty(), qPrintable(bank.error));
        QVERIFY(bank.blocks[0].single);
        QCOMPARE(bank.blocks[0].worth, 6);
        QVERIFY(!bank.blocks[1].single);
        const ServedTest::Draw draw = ServedTest::draw(bank, 0, false, 1);
        QCOMPARE(ServedTest::maximum(bank, draw), qint64(10));
        const ServedTest::Served s = ServedTest::serve(bank, draw);
        QVERIFY(s.text.contains(QStringLiteral("Выбор: один\n")));
        QVERIFY(!s.text.contains(QStringLiteral("\n+\n")));
        // The pupil's window runs the served file, keyless, without refusing it.
        Harness h;
        h.form->ServerMode = true;
        h.write(s.text.toUtf8());
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.form->CheckBox1->property(FocusMarkStyle::RadioLook).toBool());
    }
#endif

    // --check counts the worth in the maximum and gives no free points to a two-variant
    // single choice.
    void check()
    {
        const CheckReport r =
            checkQuestionFile(QStringLiteral(FIXTURES_DIR "/single-choice-and-worth.txt"));
        QVERIFY(r.runGoesThrough);
        QCOMPARE(r.maximum, qint64(20));
        QCOMPARE(r.errors(), 0);
        QCOMPARE(r.nothingTicked.points, qint64(4));
        QCOMPARE(r.everythingTicked.points, qint64(4));
    }
};

QTEST_MAIN(TestChoice)
#include "tst_choice.moc"
