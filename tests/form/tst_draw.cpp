// SPDX-License-Identifier: GPL-3.0-or-later
// Questions drawn from a bank and variants shuffled: what the pupil is shown, and that the
// points and the record do not depend on the order.
#include "questions/QuestionDraw.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "support/Blocks.h"
#include "support/Harness.h"

#include <algorithm>
#include <set>

namespace {

// Block i of a bank: its text names it, its variants are a1 to a4 with the given marks.
QByteArray block(int i, const char *marks = "+-+-")
{
    return Blocks::question("Q" + QByteArray::number(i), marks);
}

QByteArray bank(int count, int broken = 0)
{
    QByteArray b;
    for (int i = 1; i <= count; ++i)
        b += i == broken ? QByteArray("#\nQWST:\nQ") + QByteArray::number(i) + "\nEND.\nOOPS\n"
                         : block(i);
    return b + "EXIT\n";
}

// The question on screen as its number in the bank.
qint64 shown(const Harness &h)
{
    return h.text(QStringLiteral("Label1")).mid(1).toLongLong();
}

} // namespace

class TestDraw : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void draws_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("pick");
        QTest::newRow("fewer than the bank") << qint64(10) << qint64(3);
        QTest::newRow("as many as the bank") << qint64(10) << qint64(10);
        QTest::newRow("more than the bank") << qint64(10) << qint64(25);
        QTest::newRow("a bank of one") << qint64(1) << qint64(5);
        QTest::newRow("20 of a million") << qint64(1000000) << qint64(20);
    }
    void draws()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, pick);
        const std::vector<qint64> a = QuestionDraw::draw(count, pick, 7);
        QCOMPARE(qint64(a.size()), qMin(count, pick));
        const std::set<qint64> distinct(a.begin(), a.end());
        QCOMPARE(distinct.size(), a.size());
        QVERIFY(*distinct.begin() >= 1);
        QVERIFY(*distinct.rbegin() <= count);
        QVERIFY(QuestionDraw::draw(count, pick, 7) == a);
        if (count > 1) {
            // Another seed, another draw or order (all ten seeds alike would be a broken draw).
            bool differs = false;
            for (quint32 seed = 8; seed < 18 && !differs; ++seed)
                differs = QuestionDraw::draw(count, pick, seed) != a;
            QVERIFY(differs);
        }
    }

    // A drawn run shows the drawn questions, in the draw's order, and is marked and timed
    // on them alone.
    void drawnRun_data()
    {
        QTest::addColumn<int>("pick");
        QTest::newRow("3 of 6") << 3;
        QTest::newRow("6 of 6") << 6;
        QTest::newRow("9 of 6") << 9;
    }
    void drawnRun()
    {
        QFETCH(int, pick);
        Harness h;
        h.write(bank(6));
        h.form->Pick = pick;
        h.form->SeedForTests = 4242;
        h.start();
        const std::vector<qint64> drawn = QuestionDraw::draw(6, pick, 4242);
        QCOMPARE(h.form->Drawn, drawn);
        QCOMPARE(h.text(QStringLiteral("Label20")), QString::number(20 * drawn.size()));
        for (size_t i = 0; i < drawn.size(); ++i) {
            QCOMPARE(h.text(QStringLiteral("Label10")), QString::number(i + 1));
            QCOMPARE(shown(h), drawn[i]);
            QCOMPARE(h.captions(), QStringLiteral("a1|a2|a3|a4"));
            QCOMPARE(h.marks(), QStringLiteral("+-+-"));
            h.toggle(1);
            h.toggle(3);
            h.next();
        }
        QVERIFY(h.boxes.isEmpty());
        QVERIFY(h.form->Label12->isVisible());
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(4 * drawn.size()));
        QCOMPARE(h.text(QStringLiteral("Label17")), QString::number(4 * drawn.size()));
        QCOMPARE(h.text(QStringLiteral("Label19")), QStringLiteral("5"));
        // Again draws anew from the same bank.
        h.form->SeedForTests = 99;
        h.again();
        QCOMPARE(h.form->Drawn, QuestionDraw::draw(6, pick, 99));
        QCOMPARE(shown(h), h.form->Drawn.front());
    }

    // A broken block stops the run when it is drawn, with the same words and line as a run
    // through the whole file gives; the blocks drawn before it are asked as usual.
    void brokenBlockWhenDrawn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("broken");
        QTest::newRow("a line out of place") << bank(6, 4) << 4;
        QTest::newRow("a stray line after a block")
            << QByteArray(block(1) + block(2) + "stray\n" + block(3) + "EXIT\n") << 2;
    }
    void brokenBlockWhenDrawn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, broken);
        QString whole;
        {
            Harness h;
            h.write(bytes);
            h.start();
            while (h.boxes.isEmpty() && h.form->Button1->isVisible())
                h.next();
            QCOMPARE(h.boxes.size(), 1);
            whole = h.boxes.first();
        }
        Harness h;
        h.write(bytes);
        h.form->Pick = 100;
        h.form->SeedForTests = 5;
        h.start();
        const auto &drawn = h.form->Drawn;
        const auto at = std::find(drawn.begin(), drawn.end(), broken) - drawn.begin();
        for (qint64 i = 0; i < at; ++i) {
            QVERIFY(h.boxes.isEmpty());
            QCOMPARE(shown(h), drawn[size_t(i)]);
            h.next();
        }
        QCOMPARE(h.boxes, QStringList{whole});
        QVERIFY(!h.form->Button1->isVisible());
    }

    // Shuffled, each box keeps its own variant's mark: the same variants ticked give the
    // same points as in the file's order, and the record names them in the file's order.
    void shuffledMarksFollow_data()
    {
        QTest::addColumn<QString>("ticked"); // variants of the file, by number
        QTest::newRow("none") << QString();
        QTest::newRow("the keyed ones") << QStringLiteral("13");
        QTest::newRow("one right, one wrong") << QStringLiteral("12");
        QTest::newRow("all") << QStringLiteral("1234");
    }
    void shuffledMarksFollow()
    {
        QFETCH(QString, ticked);
        const auto tickVariants = [&](Harness &h) {
            for (int k = 1; k <= 4; ++k)
                if (ticked.contains(h.text(QStringLiteral("CheckBox%1").arg(k)).mid(1)))
                    h.toggle(k);
        };
        qint64 plain = 0;
        {
            Harness h;
            h.write(bank(3));
            h.start();
            for (int i = 0; i < 3; ++i) {
                tickVariants(h);
                h.next();
            }
            plain = h.form->Score;
        }
        QSet<QString> orders;
        for (quint32 seed = 1; seed <= 4; ++seed) {
            Harness h;
            const QString results = h.dir.filePath(QStringLiteral("results"));
            QDir().mkpath(results);
            h.write(bank(3));
            h.form->ShuffleVariants = true;
            h.form->SeedForTests = seed;
            h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
            h.start();
            h.identify(QStringLiteral("Ученик"), QStringLiteral("10А"));
            for (int i = 0; i < 3; ++i) {
                const QString captions = h.captions();
                orders << captions;
                for (int k = 1; k <= 4; ++k)
                    QCOMPARE(
                        h.marks()[k - 1],
                        QLatin1Char(
                            "+-+-"[captions.split(QLatin1Char('|'))[k - 1].mid(1).toInt() - 1]));
                tickVariants(h);
                h.next();
            }
            QCOMPARE(h.form->Score, plain);
            h.flushJournal();
            const auto all = records(results);
            QCOMPARE(all.size(), 1);
            const Journal::Record r = all.first();
            // The report's recount from the ticks agrees with the run's own.
            QCOMPARE(Report::disagreement(r), QString());
            QCOMPARE(r.seed, std::optional<quint32>(seed));
            QVERIFY(r.shuffled);
            QCOMPARE(r.points, plain);
            for (const Journal::Answer &a : r.answers)
                for (int f = 0; f < 4; ++f) {
                    QCOMPARE(a.ticked[f], ticked.contains(QString::number(f + 1)));
                    QCOMPARE(a.keyed[f], f % 2 == 0);
                }
        }
        QVERIFY(orders.size() > 1);
    }

    // The draw and the order in the record: read back as written; a record without them (an
    // older one, or a run without the options) reads as the file's own order; a wrong order
    // makes the record one to skip.
    void recordSchema_data()
    {
        QTest::addColumn<QByteArray>("edit"); // "from>to" applied to the JSON, or empty
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("got"); // seed|pick|shuffled|order of the answer
        QTest::newRow("as written") << QByteArray() << true << "77|2|1|3142";
        QTest::newRow("an older record") << QByteArray("older") << true << "-|0|0|1234";
        QTest::newRow("an order twice the same")
            << QByteArray("\"order\": [\n                3,>\"order\": [\n                1,")
            << false << "";
    }
    void recordSchema()
    {
        QFETCH(QByteArray, edit);
        QFETCH(bool, read);
        QFETCH(QString, got);
        Journal::Record r;
        r.sha256 = QString(64, QLatin1Char('a'));
        r.started = QDateTime::currentDateTime();
        r.questionCount = 5;
        r.maximum = 8;
        r.seed = 77;
        r.pick = 2;
        r.shuffled = true;
        Journal::Answer a;
        a.number = 4;
        const int order[] = {2, 0, 3, 1};
        std::copy(std::begin(order), std::end(order), a.order.begin());
        r.answers = {a, a};
        r.answers[1].number = 5;
        if (edit == "older") {
            r.seed.reset();
            r.pick = 0;
            r.shuffled = false;
        }
        QByteArray json = r.toJson();
        if (edit == "older") {
            QVERIFY(!json.contains("draw") && !json.contains("order"));
        } else if (!edit.isEmpty()) {
            const QList<QByteArray> parts = edit.split('>');
            QVERIFY2(json.contains(parts[0]), json.constData());
            json.replace(parts[0], parts[1]);
        }
        const auto back = Journal::Record::fromJson(json);
        QCOMPARE(bool(back), read);
        if (!back)
            return;
        QString order1;
        // A question of four variants: its four boxes.
        for (int k = 0; k < 4; ++k)
            order1 += QString::number(back->answers.first().order[size_t(k)] + 1);
        QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                     .arg(back->seed ? QString::number(*back->seed) : QStringLiteral("-"))
                     .arg(back->pick)
                     .arg(int(back->shuffled))
                     .arg(order1),
                 got);
    }

    // The record of a drawn run says what the pupil got: the seed and each question's
    // number in the file.
    void drawnRecord()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.write(bank(8));
        h.form->Pick = 3;
        h.form->SeedForTests = 31;
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.start();
        h.identify(QStringLiteral("Ученик"), QStringLiteral("10А"));
        for (int i = 0; i < 3; ++i)
            h.next();
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), 1);
        const Journal::Record &r = all.first();
        QCOMPARE(r.seed, std::optional<quint32>(31));
        QCOMPARE(r.pick, qint64(3));
        QCOMPARE(r.questionCount, qint64(8));
        QCOMPARE(r.maximum, qint64(12));
        QCOMPARE(r.endedBy, Outcome::Ending::Finished);
        QCOMPARE(Report::disagreement(r), QString());
        std::vector<qint64> numbers;
        for (const Journal::Answer &a : r.answers)
            numbers.push_back(a.number);
        QCOMPARE(numbers, QuestionDraw::draw(8, 3, 31));
    }
};

QTEST_MAIN(TestDraw)
#include "tst_draw.moc"
