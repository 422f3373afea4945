// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's report read as a teacher reads it after a lesson: the questions' words, the
// item analysis against figures worked out by hand, classes merged as typed, a corrected key,
// the signs worth a look, and the workbook and PDF read back.
#include "report/QuestionWords.h"
#include "report/Report.h"
#include "report/Signs.h"
#include "report/Workbook.h"
#include "results/Journal.h"
#include "run/ClassName.h"
#include "run/Outcome.h"
#include "support/Records.h"
#include "support/SmallDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

Journal::Record run(const QString &name, std::initializer_list<int> points,
                    const QString &klass = QStringLiteral("10А"), int minute = 0)
{
    Journal::Record r;
    r.name = name;
    r.klass = klass;
    r.started = QDateTime(QDate(2026, 12, 21), QTime(9, minute), Qt::OffsetFromUTC, 3 * 3600);
    r.ended = r.started.addSecs(125);
    r.questionFile = QStringLiteral("/srv/QWST.txt");
    r.sha256 = QString(64, QLatin1Char('a'));
    r.questionCount = qint64(points.size());
    r.maximum = 4 * r.questionCount;
    qint64 n = 0;
    for (int p : points) {
        r.answers << answer(++n, p);
        r.points += p;
    }
    r.endedBy = Outcome::Ending::Finished;
    r.grade = Outcome::grade(r.points, r.maximum);
    return r;
}

void put(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(QDir(dir).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Output {
    QString out, err;
    int status = 0;
};

// The pages of a PDF: pdfinfo's count where it is installed, else the page objects.
int pages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toInt();
    const QByteArray b = readAll(pdf);
    return int(b.count("/Type /Page\n") + b.count("/Type /Page\r") + b.count("/Type /Page/") +
               b.count("/Type /Page>"));
}

Output report(const Report::Options &o)
{
    QByteArray out, err;
    QBuffer ob(&out), eb(&err);
    ob.open(QIODevice::WriteOnly);
    eb.open(QIODevice::WriteOnly);
    Output r;
    r.status = Report::run(o, ob, eb);
    r.out = QString::fromUtf8(out);
    r.err = QString::fromUtf8(err);
    return r;
}

// A question file: each question's text, its variants and which are keyed ("+-+-").
struct Q {
    QString text;
    QStringList variants;
    QString keys;
};
QByteArray questionFile(const QVector<Q> &qs)
{
    QByteArray s;
    for (const Q &q : qs) {
        s += "#\nQWST:\n" + q.text.toUtf8() + "\nEND.\nGOTHIC:\n";
        for (int v = 0; v < q.variants.size(); ++v)
            s += (q.keys[v] == QLatin1Char('+') ? "+\n" : "-\n") + q.variants[v].toUtf8() + '\n';
        s += "END.\n";
    }
    return s + "EXIT\n";
}

// The three questions every record here answers, keyed + + - - as answer() keys them.
QVector<Q> lesson(const QString &secondKeys = QStringLiteral("++--"))
{
    return {{QStringLiteral("Сколько бит в байте?"),
             {QStringLiteral("8"), QStringLiteral("2^3"), QStringLiteral("16"),
              QStringLiteral("<script>alert(1)</script>")},
             QStringLiteral("++--")},
            {QStringLiteral("Двоичные числа?"),
             {QStringLiteral("1011"), QStringLiteral("111"), QStringLiteral("1021"),
              QStringLiteral("12")},
             secondKeys},
            {QStringLiteral("Устройства ввода?"),
             {QStringLiteral("Клавиатура"), QStringLiteral("Мышь"), QStringLiteral("Монитор"),
              QStringLiteral("Принтер")},
             QStringLiteral("++--")}};
}

QString python()
{
    // Debian's own, with python3-openpyxl, rather than one a user's PATH puts first.
    for (const QString &p : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (!QStandardPaths::findExecutable(p).isEmpty() || QFile::exists(p))
            return p;
    return {};
}

} // namespace

class TestReportAnalysis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Class names that one teacher typed for one class, and those that are two classes.
    void classNames_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("Latin A and Cyrillic А") << "10A"
                                                << "10А" << true;
        QTest::newRow("a blank and lower case") << "10 а"
                                                << "10А" << true;
        QTest::newRow("a Latin lower-case a") << "10a"
                                              << "10А" << true;
        QTest::newRow("blanks around") << " 10А "
                                       << "10А" << true;
        QTest::newRow("a dash") << "10-А"
                                << "10А" << true;
        QTest::newRow("Latin B and Cyrillic В") << "11B"
                                                << "11В" << true;
        QTest::newRow("А and Б") << "10А"
                                 << "10Б" << false;
        QTest::newRow("10 and 11") << "10А"
                                   << "11А" << false;
        QTest::newRow("Latin B is not Б") << "10B"
                                          << "10Б" << false;
    }
    void classNames()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(ClassName::key(a) == ClassName::key(b), same);
    }

    // Four runs of three questions, worked out by hand:
    //   A 4 4 4 (12), B 4 2 4 (10), C 2 2 0 (4), D 0 2 0 (2).
    void itemAnalysis()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 4}));
        a.add(run(QStringLiteral("B"), {4, 2, 4}));
        a.add(run(QStringLiteral("C"), {2, 2, 0}));
        a.add(run(QStringLiteral("D"), {0, 2, 0}));
        const QVector<Report::QuestionStats> q = a.questions();
        QCOMPARE(q.size(), 3);
        // Wholly right: 2, 1 and 2 of 4; the share of points: 10, 10 and 8 of 16.
        const double wholly[] = {0.5, 0.25, 0.5}, points[] = {10.0 / 16, 10.0 / 16, 0.5};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(q[i].wholly, wholly[i]);
            QCOMPARE(q[i].facility, points[i]);
        }
        // A third of four is one run: A on top, D at the bottom. On question 1 A ticked
        // + + - - and D - - + +.
        QCOMPARE(q[0].topRuns, qint64(1));
        QCOMPARE(q[0].bottomRuns, qint64(1));
        const double top[] = {1, 1, 0, 0}, bottom[] = {0, 0, 1, 1};
        for (int v = 0; v < 4; ++v) {
            QCOMPARE(q[0].top[v], top[v]);
            QCOMPARE(q[0].bottom[v], bottom[v]);
        }
        // Question 2: A 4 (+ + - -) against D 2 (+ + + +).
        QCOMPARE(q[1].top[2], 0.0);
        QCOMPARE(q[1].bottom[2], 1.0);
        // Item variances 2.75 + 0.75 + 4 = 7.5, of the totals 17: alpha = 1.5 (1 - 7.5/17).
        // Wholly right: 0.25 + 0.1875 + 0.25 = 0.6875 of 1.6875: KR-20 = 1.5 (1 - 0.6875/1.6875).
        const Report::Reliability r = a.reliability(3);
        QCOMPARE(r.runs, qint64(4));
        QVERIFY2(qAbs(r.alpha - 14.25 / 17) < 1e-12, qPrintable(QString::number(r.alpha)));
        QVERIFY2(qAbs(r.kr20 - 1.5 / 1.6875) < 1e-12, qPrintable(QString::number(r.kr20)));
    }

    // Runs with the same points at a third's border: of the top third's lowest total the
    // first ones read are in it, of the bottom third's highest the last ones.
    void thirdsTieAtTheBorder()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 4})); // 12
        a.add(run(QStringLiteral("B"), {4, 2, 2})); // 8, question 1 ticked + + - -
        a.add(run(QStringLiteral("C"), {2, 2, 4})); // 8, + + + +
        a.add(run(QStringLiteral("D"), {0, 4, 0})); // 4, - - + +
        a.add(run(QStringLiteral("E"), {4, 0, 0})); // 4, + + - -
        a.add(run(QStringLiteral("F"), {2, 2, 0})); // 4, + + + +
        const Report::QuestionStats q = a.questions().first();
        QCOMPARE(q.topRuns, qint64(2));
        QCOMPARE(q.bottomRuns, qint64(2));
        // Top: A and B; bottom: E and F.
        const double top[] = {1, 1, 0, 0}, bottom[] = {1, 1, 0.5, 0.5};
        for (int v = 0; v < 4; ++v) {
            QCOMPARE(q.top[v], top[v]);
            QCOMPARE(q.bottom[v], bottom[v]);
        }
    }

    // A run that drew some questions is not one of the same test for alpha.
    void reliabilityNeedsWholeRuns()
    {
        Report::Analysis a;
        a.add(run(QStringLiteral("A"), {4, 4, 4}));
        a.add(run(QStringLiteral("B"), {4, 2}));
        a.add(run(QStringLiteral("C"), {2, 2, 0}));
        const Report::Reliability r = a.reliability(3);
        QCOMPARE(r.runs, qint64(2));
        QVERIFY(std::isnan(r.alpha));
        QVERIFY(Report::reliabilityReading(r).contains(QStringLiteral("мало")));
    }

    // The chance of k or more identical wrong answers, against a sum over every subset of
    // questions that could have matched.
    void copyingChance()
    {
        const QVector<double> p = {0.1, 0.3, 0.05, 0.2, 0.15, 0.4, 0.02};
        for (int k = 0; k <= p.size(); ++k) {
            double brute = 0;
            for (int set = 0; set < (1 << p.size()); ++set) {
                if (int(qPopulationCount(quint32(set))) < k)
                    continue;
                double c = 1;
                for (int i = 0; i < p.size(); ++i)
                    c *= set & (1 << i) ? p[i] : 1 - p[i];
                brute += c;
            }
            QVERIFY2(qAbs(Signs::atLeast(p, k) - brute) < 1e-12, qPrintable(QString::number(k)));
        }
    }

    // Ten runs of ten questions; two of them share six wrong answers that nobody else gave.
    void copyingPair()
    {
        QVector<Signs::Run> runs;
        for (int i = 0; i < 10; ++i) {
            Signs::Run r;
            for (int n = 1; n <= 10; ++n) {
                // Each other run is wrong on two questions, each in its own way.
                const bool wrong = (n + i) % 5 == 0;
                r.answers.push_back({n, quint8(wrong ? 1 << (i % 4) : 3), !wrong});
            }
            runs << r;
        }
        for (int i : {3, 7})
            for (int n = 1; n <= 6; ++n)
                runs[i].answers[n - 1] = {n, 0b1100, false};
        const QVector<Signs::Pair> pairs = Signs::copying(runs);
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs[0].a, 3);
        QCOMPARE(pairs[0].b, 7);
        QCOMPARE(pairs[0].same, 6);
        QCOMPARE(pairs[0].common, 10);
        // On questions 1..6 the shared wrong answer is given by 2 of 10 runs, plus each
        // question's other wrong answers; its chance is below one in a thousand.
        QVERIFY(pairs[0].chance < 0.001);
        // The same pair in two classes is never compared.
        runs[7].group = 1;
        QVERIFY(Signs::copying(runs).isEmpty());
    }

    // The same two runs in two groups, the second pair with one question fewer in common:
    // each pair gets the chance of its own questions, although their counts of identical
    // wrong answers are the same.
    void copyingChanceByCommonQuestions()
    {
        QVector<Signs::Run> runs;
        for (int group = 0; group < 2; ++group)
            for (int i = 0; i < 10; ++i) {
                Signs::Run r;
                r.group = group;
                for (int n = 1; n <= 10; ++n) {
                    // Question 10 unanswered by the second group's pair.
                    if (group == 1 && (i == 3 || i == 7) && n == 10)
                        continue;
                    const bool shared = (i == 3 || i == 7) && n <= 6;
                    const bool wrong = shared || (n + i) % 5 == 0;
                    r.answers.push_back({n,
                                         quint8(shared  ? 0b1100
                                                : wrong ? 1 << (i % 4)
                                                        : 3),
                                         !wrong});
                }
                runs << r;
            }
        const QVector<Signs::Pair> pairs = Signs::copying(runs);
        QCOMPARE(pairs.size(), 2);
        const Signs::Pair &all = pairs[0].common == 10 ? pairs[0] : pairs[1];
        const Signs::Pair &fewer = pairs[0].common == 10 ? pairs[1] : pairs[0];
        QCOMPARE(all.common, 10);
        QCOMPARE(fewer.common, 9);
        QCOMPARE(all.same, fewer.same);
        // Six shared answers among nine questions are less likely than among ten.
        QVERIFY2(fewer.chance < all.chance,
                 qPrintable(QStringLiteral("%1 %2").arg(fewer.chance).arg(all.chance)));
    }

    // The key the rows are sorted by compares as Qt compares names without case, including
    // letters whose full case folding is longer than the letter.
    void nameKey_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << "иванов"
                              << "ИВАНОВ";
        QTest::newRow("ё and е") << "Алёна"
                                 << "Алена";
        QTest::newRow("prefix") << "Иван"
                                << "Иванов";
        QTest::newRow("Latin and Cyrillic") << "Anna"
                                            << "Анна";
        QTest::newRow("sharp s") << "Strauß"
                                 << "STRAUSS";
        QTest::newRow("sharp s and its capital") << "ß"
                                                 << "ẞ";
        QTest::newRow("final sigma") << "ΟΔΟΣ"
                                     << "οδος";
        QTest::newRow("dotted capital I") << "İlker"
                                          << "ilker";
        QTest::newRow("ligature") << "ﬀ"
                                  << "FF";
        QTest::newRow("digits") << "Ученик 9"
                                << "Ученик 10";
        QTest::newRow("empty") << ""
                               << "а";
    }
    void nameKey()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const std::optional<QString> ka = Report::nameKey(a), kb = Report::nameKey(b);
        QVERIFY(ka && kb);
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        QCOMPARE(sign(ka->compare(*kb)), sign(QString::compare(a, b, Qt::CaseInsensitive)));
        QCOMPARE(sign(kb->compare(*ka)), sign(QString::compare(b, a, Qt::CaseInsensitive)));
        // A letter beyond 16 bits has no key: such a name is compared by Qt itself.
        QVERIFY(!Report::nameKey(a + QString::fromUtf8("\xF0\x90\x90\x80")));
    }

    void tooFast_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("answered");
        QTest::addColumn<bool>("fast");
        QTest::newRow("20 questions in 25 s") << qint64(25) << qint64(20) << true;
        QTest::newRow("20 questions in 40 s") << qint64(40) << qint64(20) << false;
        QTest::newRow("two questions at once") << qint64(1) << qint64(2) << false;
        QTest::newRow("no end") << qint64(-1) << qint64(20) << false;
    }
    void tooFast()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, answered);
        QFETCH(bool, fast);
        QCOMPARE(Signs::tooFast(seconds, answered), fast);
    }

    // The questions' words wherever a number stood, escaped on the page; a file with another
    // hash is never taken for the test.
    void questionWords()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        const QString file = dir.filePath(QStringLiteral("QWST.txt"));
        put(dir.path(), QStringLiteral("QWST.txt"), questionFile(lesson()));
        const QString sha = Journal::fileSha256(file);
        int i = 0;
        for (Journal::Record r :
             {run(QStringLiteral("A"), {4, 4, 4}), run(QStringLiteral("B"), {0, 4, 4})}) {
            r.sha256 = sha;
            put(results, QStringLiteral("%1.json").arg(++i), r.toJson());
        }
        const QString html = dir.filePath(QStringLiteral("r.html"));
        Report::Options o(results, {}, html);
        o.questions = file;
        o.sheets = true;
        const Output with = report(o);
        QCOMPARE(with.status, 0);
        QVERIFY2(with.out.contains(QStringLiteral("«Сколько бит в байте?»")), qPrintable(with.out));
        // B ticked the wrong variants 3 and 4 of question 1.
        QVERIFY(with.out.contains(QStringLiteral("вариант 3 (1): «16»")));
        const QString page = QString::fromUtf8(readAll(html));
        QVERIFY(page.contains(QStringLiteral("Сколько бит в байте?")));
        QVERIFY(!page.contains(QStringLiteral("<script>")));
        QVERIFY(page.contains(QStringLiteral("&lt;script&gt;")));
        QVERIFY(page.contains(QStringLiteral("<article class=sheet>")));
        // The same words under another hash: the report stays as it was without them.
        put(dir.path(), QStringLiteral("QWST.txt"), questionFile(lesson()) + "\n");
        const Output other = report(o);
        QCOMPARE(other.status, 0);
        QVERIFY(!other.out.contains(QStringLiteral("Сколько бит")));
        Report::Options bare(results);
        QCOMPARE(report(bare).out, other.out);
    }

    // Any file a run takes gives its words and its key: rule lines at the top, a typed answer,
    // code; a file a run refuses is refused with the run's line and words.
    void questionWordsOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("said"); // on stderr; empty: taken
        const QByteArray block = "#\nQWST:\nСколько бит в байте?\nEND.\nGOTHIC:\n+\n8\n+\n2^3\n-\n"
                                 "16\n-\n32\nEND.\n";
        QTest::newRow("rule lines")
            << "Время на тест: 3 мин\nОценки: 50 70 85\n" + block + block + block + "EXIT\n"
            << QString();
        QTest::newRow("a typed answer and code")
            << block +
                   "#\nQWST:\nЧто напечатает программа?\n~~~python\nif 3 % 2:\n    "
                   "print(\"нечёт\")\n~~~\nEND.\nОтвет: нечёт\nEND.\n" +
                   block + "EXIT\n"
            << QString();
        QTest::newRow("refused at its line")
            << block + "#\nQWST:\nq\nEND.\nGOTHIK:\nEXIT\n"
            << QStringLiteral("строка 19: ожидалась строка «GOTHIC:»");
    }
    void questionWordsOfEveryKind()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        const QString path = dir.filePath(QStringLiteral("урок.txt"));
        put(dir.path(), QStringLiteral("урок.txt"), file);
        Journal::Record r = run(QStringLiteral("A"), {4, 4, 4});
        r.sha256 = Journal::fileSha256(path);
        put(results, QStringLiteral("1.json"), r.toJson());
        for (const bool asKey : {false, true}) {
            Report::Options o(results);
            (asKey ? o.key : o.questions) = path;
            const Output out = report(o);
            if (!said.isEmpty()) {
                QCOMPARE(out.status, 1);
                QVERIFY2(out.err.contains(said), qPrintable(out.err));
                continue;
            }
            QVERIFY2(out.status == 0, qPrintable(out.err));
            QVERIFY2(!out.err.contains(QStringLiteral("не прочитать")), qPrintable(out.err));
            if (!asKey)
                QVERIFY2(out.out.contains(QStringLiteral("«Сколько бит в байте?»")),
                         qPrintable(out.out));
        }
    }

    // Rows by class, then name, then start; the class spelled three ways is one class,
    // named once, with its runs, mean points and grades.
    void classesInOrder()
    {
        QTemporaryDir dir;
        int i = 0;
        for (const Journal::Record &r :
             {run(QStringLiteral("Яковлев"), {4, 4, 4}, QStringLiteral("10Б"), 1),
              run(QStringLiteral("Петров"), {4, 4, 0}, QStringLiteral("10A"), 2),
              run(QStringLiteral("Андреев"), {4, 2, 0}, QStringLiteral("10 а"), 3),
              run(QStringLiteral("Петров"), {4, 4, 4}, QStringLiteral("10А"), 1)})
            put(dir.path(), QStringLiteral("%1.json").arg(++i), r.toJson());
        const Output o = report(Report::Options(dir.path()));
        QCOMPARE(o.status, 0);
        const QStringList order = {QStringLiteral("Андреев"), QStringLiteral("Петров"),
                                   QStringLiteral("Петров"), QStringLiteral("Яковлев")};
        qsizetype at = 0;
        for (const QString &name : order) {
            at = o.out.indexOf(name, at + 1);
            QVERIFY2(at > 0, qPrintable(name));
        }
        // Петров's earlier run first.
        QVERIFY(o.out.indexOf(QStringLiteral("09:01")) < o.out.indexOf(QStringLiteral("09:02")));
        QCOMPARE(o.out.count(QStringLiteral("считаются классом")), 1);
        QVERIFY(o.out.contains(QStringLiteral("Классы «10 а», «10A» считаются классом «10А».")));
        // 10А: 12, 8 and 6 points, grades 5, 3 and 2.
        const QStringList lines = o.out.split(QLatin1Char('\n'));
        auto line = [&](const QString &start) {
            for (const QString &l : lines)
                if (l.startsWith(start) && l.contains(QStringLiteral("  ")) &&
                    !l.contains(QLatin1Char(':')))
                    return l.simplified();
            return QString();
        };
        QCOMPARE(line(QStringLiteral("10А ")), QStringLiteral("10А 3 8,7 3,33 1 1 0 1 0"));
        QCOMPARE(line(QStringLiteral("10Б ")), QStringLiteral("10Б 1 12,0 5,00 0 0 0 1 0"));
    }

    // A term's folder, more runs than the report sorts in memory at once: the rows still
    // come by class, name and start, each pupil's attempts numbered across the whole folder,
    // and with a choice only the attempt that counts is listed.
    void manyRunsInOrder_data()
    {
        QTest::addColumn<QString>("attempts");
        QTest::newRow("every attempt") << "all";
        QTest::newRow("the best attempt") << "best";
    }
    void manyRunsInOrder()
    {
        QFETCH(QString, attempts);
        QTemporaryDir dir;
        struct Expected {
            QString klass, name;
            int minute, points, attempt;
        };
        std::vector<Expected> runs;
        QRandomGenerator random(5);
        const int pupils = 1500;
        for (int p = 0; p < pupils; ++p)
            for (int attempt = 1; attempt <= 2; ++attempt) {
                // Names and classes out of order in the folder; the second attempt later.
                const QString name =
                    QStringLiteral("Ученик %1").arg(pupils - p, 4, 10, QLatin1Char('0'));
                const QString klass = p % 3 ? QStringLiteral("10Б") : QStringLiteral("10А");
                const int minute = attempt * 20 + p % 7;
                const int points = int(random.bounded(5));
                runs.push_back({klass, name, minute, points + 8, attempt});
                put(dir.path(), QStringLiteral("%1.json").arg(random.generate()),
                    run(name, {points, 4, 4}, klass, minute).toJson());
            }
        Report::Options options(dir.path(), dir.filePath(QStringLiteral("r.csv")));
        options.attempts = *Report::attemptsFromName(attempts);
        QCOMPARE(report(options).status, 0);
        if (attempts == QLatin1String("best")) {
            // The first of the best.
            std::vector<Expected> best;
            for (const Expected &e : runs)
                if (e.attempt == 1)
                    best.push_back(e);
                else if (e.points > best.back().points)
                    best.back() = e;
            runs = best;
        }
        std::sort(runs.begin(), runs.end(), [](const Expected &a, const Expected &b) {
            return std::tie(a.klass, a.name, a.minute) < std::tie(b.klass, b.name, b.minute);
        });
        QStringList lines = QString::fromUtf8(readAll(dir.filePath(QStringLiteral("r.csv"))))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeFirst(); // the heads
        QCOMPARE(lines.size(), qsizetype(runs.size()));
        for (size_t i = 0; i < runs.size(); ++i) {
            const QStringList f = lines[qsizetype(i)].split(QLatin1Char(','));
            const Expected &e = runs[i];
            QCOMPARE(f[0], e.klass);
            QCOMPARE(f[1], e.name);
            QCOMPARE(f[2],
                     QStringLiteral("2026-12-21 09:%1:00").arg(e.minute, 2, 10, QLatin1Char('0')));
            QCOMPARE(f[3], QString::number(e.points));
            QCOMPARE(f[12], QString::number(e.attempt));
        }
    }

    // A corrected key: the runs under the old file are scored again from their ticks, side
    // by side with what they had, in one test with the new file's runs; the records stay.
    void regrading_data()
    {
        QTest::addColumn<bool>("oldFileKept");
        QTest::newRow("old file beside: matched by words") << true;
        QTest::newRow("old file gone: matched by name") << false;
    }
    void regrading()
    {
        QFETCH(bool, oldFileKept);
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        QDir().mkpath(dir.filePath(QStringLiteral("old")));
        QDir().mkpath(dir.filePath(QStringLiteral("new")));
        // Question 2 was keyed - - + + by mistake; the right key is + + - -.
        put(dir.filePath(QStringLiteral("old")), QStringLiteral("QWST.txt"),
            questionFile(lesson(QStringLiteral("--++"))));
        put(dir.filePath(QStringLiteral("new")), QStringLiteral("QWST.txt"),
            questionFile(lesson()));
        const QString oldFile = dir.filePath(QStringLiteral("old/QWST.txt"));
        const QString newFile = dir.filePath(QStringLiteral("new/QWST.txt"));
        const QString oldSha = Journal::fileSha256(oldFile), newSha = Journal::fileSha256(newFile);
        // Under the old key: A ticked + + - - on question 2 (0 points then, 4 now), B ticked
        // - - + + (4 then, 0 now). C ran the corrected file.
        auto under = [&](Journal::Record r, bool flip) {
            r.sha256 = oldSha;
            r.questionFile = oldFile;
            Journal::Answer &a = r.answers[1];
            for (int k = 0; k < 4; ++k) {
                a.keyed[k] = k >= 2;
                a.ticked[k] = flip ? k >= 2 : k < 2;
            }
            a.points = 0;
            for (int k = 0; k < 4; ++k)
                a.points += a.ticked[k] == a.keyed[k];
            r.points = 0;
            for (const Journal::Answer &x : r.answers)
                r.points += x.points;
            r.grade = Outcome::grade(r.points, r.maximum);
            return r;
        };
        const Journal::Record a = under(run(QStringLiteral("A"), {4, 4, 4}), false);
        const Journal::Record b = under(run(QStringLiteral("B"), {4, 4, 4}), true);
        Journal::Record c = run(QStringLiteral("C"), {4, 4, 2});
        c.sha256 = newSha;
        QCOMPARE(a.points, qint64(8));
        QCOMPARE(a.grade, 3);
        QCOMPARE(b.points, qint64(12));
        put(results, QStringLiteral("a.json"), a.toJson());
        put(results, QStringLiteral("b.json"), b.toJson());
        put(results, QStringLiteral("c.json"), c.toJson());
        if (!oldFileKept)
            QVERIFY(QFile::remove(oldFile));
        const QByteArray before = readAll(QDir(results).filePath(QStringLiteral("a.json")));
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        Report::Options o(results, csv);
        o.key = newFile;
        const Output out = report(o);
        QCOMPARE(out.status, 0);
        QVERIFY2(out.out.contains(QStringLiteral("тестов 1")), qPrintable(out.out));
        QVERIFY(out.out.contains(QStringLiteral("Прохождений: 3")));
        QVERIFY(out.out.contains(oldFileKept ? QStringLiteral("по тексту вопросов")
                                             : QStringLiteral("по имени файла")));
        QVERIFY(out.out.contains(QStringLiteral("оценка изменилась у 2")));
        const QStringList rows = QString::fromUtf8(readAll(csv)).split(QStringLiteral("\r\n"));
        auto row = [&](const QString &name) {
            for (const QString &r : rows)
                if (r.section(QLatin1Char(','), 1, 1) == name)
                    return r.split(QLatin1Char(','));
            return QStringList();
        };
        // A: 12 of 12, a 5 now (8 and a 3 before); B: 8, a 3 (12 and a 5); C as it was.
        QCOMPARE(row(QStringLiteral("A")).mid(3, 3),
                 (QStringList{QStringLiteral("12"), QStringLiteral("12"), QStringLiteral("5")}));
        QVERIFY(row(QStringLiteral("A"))
                    .join(QLatin1Char(','))
                    .contains(QStringLiteral("по прежнему ключу 8 из 12")));
        QCOMPARE(row(QStringLiteral("B")).mid(3, 3),
                 (QStringList{QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("3")}));
        QCOMPARE(row(QStringLiteral("C")).mid(3, 3),
                 (QStringList{QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("4")}));
        QVERIFY(!row(QStringLiteral("C")).join(QLatin1Char(',')).contains(QStringLiteral("ключу")));
        QCOMPARE(readAll(QDir(results).filePath(QStringLiteral("a.json"))), before);
    }

    // With shuffled variants box k showed the file's variant order[k]: the corrected key is
    // put in the boxes the pupil saw it in, and the sheet's ticks go back to the file's order.
    void rekeyShuffled()
    {
        Journal::Record r = run(QStringLiteral("A"), {4});
        Journal::Answer &a = r.answers[0];
        const int order[4] = {2, 0, 3, 1};
        // The old key was the file's variant 4 (box 3), the pupil ticked variant 1 (box 2);
        // the record keeps both in the file's order.
        for (int k = 0; k < 4; ++k) {
            a.order[k] = order[k];
            a.keyed[k] = k == 3;
            a.ticked[k] = k == 0;
        }
        QVector<Report::Mark> marks = Report::marks(r);
        QCOMPARE(marks[0].variantTicks(), 0b0001);
        QCOMPARE(marks[0].variantKeys(), 0b1000);
        QCOMPARE(marks[0].points().shown(), QStringLiteral("2"));
        QuestionWords::File key;
        QuestionWords::Question q;
        q.variants = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                 QStringLiteral("d")};
        q.keys = {true, false, false, false};
        key.questions << q;
        Report::rekey(marks, key);
        QCOMPARE(marks[0].variantKeys(), 0b0001);
        QCOMPARE(int(marks[0].keyed), 0b0010); // variant 1 stood in box 2
        QCOMPARE(marks[0].points().shown(), QStringLiteral("4"));
    }

    // A key whose words differ from the old file's is another test: nothing is rescored.
    void keyForAnotherTest()
    {
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        QDir().mkpath(dir.filePath(QStringLiteral("old")));
        put(dir.filePath(QStringLiteral("old")), QStringLiteral("QWST.txt"),
            questionFile(lesson()));
        QVector<Q> other = lesson();
        other[0].text = QStringLiteral("Другой вопрос?");
        put(dir.path(), QStringLiteral("QWST.txt"), questionFile(other));
        Journal::Record r = run(QStringLiteral("A"), {4, 4, 4});
        r.questionFile = dir.filePath(QStringLiteral("old/QWST.txt"));
        r.sha256 = Journal::fileSha256(r.questionFile);
        put(results, QStringLiteral("a.json"), r.toJson());
        Report::Options o(results);
        o.key = dir.filePath(QStringLiteral("QWST.txt"));
        const Output out = report(o);
        QCOMPARE(out.status, 0);
        QVERIFY(!out.out.contains(QStringLiteral("Пересчитано")));
        QVERIFY2(out.err.contains(QStringLiteral("не пересчитан")), qPrintable(out.err));
    }

    // A record naming a pipe for its question file does not hang the report.
    void namedFileNotPlain()
    {
#ifdef Q_OS_WIN
        QSKIP("a FIFO is POSIX");
#else
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
        Journal::Record r = run(QStringLiteral("A"), {4, 4, 4});
        r.questionFile = fifo;
        put(results, QStringLiteral("a.json"), r.toJson());
        QCOMPARE(report(Report::Options(results)).status, 0);
        Report::Options o(results);
        o.questions = fifo;
        QCOMPARE(report(o).status, 1);
#endif
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Класс 10А" << QStringList{} << "Класс 10А";
        QTest::newRow("forbidden characters")
            << "Класс 10/А:[1]" << QStringList{} << "Класс 10_А__1_";
        QTest::newRow("too long") << QString(40, QLatin1Char('x')) << QStringList{}
                                  << QString(31, QLatin1Char('x'));
        QTest::newRow("taken, whatever the case")
            << "Класс 10а" << QStringList{QStringLiteral("Класс 10А")} << "Класс 10а (2)";
        QTest::newRow("nothing left") << "''" << QStringList{} << "Лист";
    }
    void sheetNames()
    {
#ifndef ORMIVAR_XLSX
        QSKIP("built without libxlsxwriter: no workbook");
#else
        QFETCH(QString, text);
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QCOMPARE(Workbook::sheetName(text, taken), name);
#endif
    }

    // A run whose figures disagree with its answers is listed, flagged, but counted in no
    // class's row: not its 5, not its run, not in the means; on the terminal, the page and
    // the workbook alike.
    void forgedRunOutOfClasses()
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
        Report::Options o(results, {}, dir.filePath(QStringLiteral("r.html")));
#ifdef ORMIVAR_XLSX
        o.xlsx = dir.filePath(QStringLiteral("r.xlsx"));
#endif
        const Output out = report(o);
        QCOMPARE(out.status, 0);
        // Runs, mean points, mean grade, «2» «3» «4» «5», without a grade: A, B and C only.
        const QStringList figures = {QStringLiteral("3"),    QStringLiteral("8,0"),
                                     QStringLiteral("3,33"), QStringLiteral("1"),
                                     QStringLiteral("0"),    QStringLiteral("2"),
                                     QStringLiteral("0"),    QStringLiteral("0")};
        const qsizetype classes = out.out.indexOf(QStringLiteral("\nКлассы:\n"));
        QVERIFY(classes >= 0);
        const QStringList text = out.out.mid(classes)
                                     .split(QLatin1Char('\n'))
                                     .value(3)
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(text, QStringList{QStringLiteral("10А")} + figures);
        QString row = QStringLiteral("<tr><td>10А</td>");
        for (const QString &f : figures)
            row += QStringLiteral("<td class=n>%1</td>").arg(f);
        QVERIFY2(QString::fromUtf8(readAll(o.html)).contains(row + QStringLiteral("</tr>")),
                 qPrintable(row));
        QVERIFY(QString::fromUtf8(readAll(o.html))
                    .contains(QStringLiteral("<tr class=bad><td>10А</td><td>Forged</td>")));
#ifdef ORMIVAR_XLSX
        // The workbook's «Классы»: its runs and its «5», read from the sheet's XML.
        QProcess p;
        p.start(python(), {QStringLiteral("-c"),
                           QStringLiteral("import re,sys,zipfile\n"
                                          "x=zipfile.ZipFile(sys.argv[1]).read("
                                          "'xl/worksheets/sheet2.xml').decode()\n"
                                          "for c in ('C2','I2','E2'):\n"
                                          "  print(re.search('r=\"'+c+'\"[^>]*><v>([^<]*)',x)"
                                          ".group(1))\n"),
                           o.xlsx});
        if (python().isEmpty() || !p.waitForFinished(60000) || p.exitCode() != 0)
            QSKIP("no python3 to read the workbook back");
        const QStringList cells = QString::fromUtf8(p.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(cells.mid(0, 2), (QStringList{QStringLiteral("3"), QStringLiteral("0")}));
        QCOMPARE(cells.value(2).toDouble(), 10.0 / 3);
#endif
    }

    // The workbook read back by another program holds the CSV's numbers, as numbers; the PDF
    // has a page per pupil.
    void workbookAndPdf()
    {
#ifndef ORMIVAR_XLSX
        QSKIP("built without libxlsxwriter: no workbook");
#endif
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        int i = 0;
        for (const Journal::Record &r :
             {run(QStringLiteral("Иванова =1+1"), {4, 4, 1}), run(QStringLiteral("B"), {4, 3, 2}),
              run(QStringLiteral("C"), {2, 1, 3}, QStringLiteral("10Б"))})
            put(results, QStringLiteral("%1.json").arg(++i), r.toJson());
        Report::Options o(results, dir.filePath(QStringLiteral("r.csv")));
        o.xlsx = dir.filePath(QStringLiteral("r.xlsx"));
        o.pdf = dir.filePath(QStringLiteral("r.pdf"));
        o.separator = QLatin1Char(';');
        const Output out = report(o);
        QCOMPARE(out.status, 0);
        QVERIFY(readAll(o.pdf).startsWith("%PDF"));
        QCOMPARE(pages(o.pdf), 3);
        const QStringList csv = QString::fromUtf8(readAll(o.csv))
                                    .mid(1)
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(csv.size(), 4);
        QVERIFY(csv[1].startsWith(QStringLiteral("10А;")));
        const QString py = python();
        QProcess p;
        p.start(py,
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import openpyxl,sys\n"
                     "wb=openpyxl.load_workbook(sys.argv[1])\n"
                     "print('|'.join(wb.sheetnames))\n"
                     "for r in wb['Прохождения'].iter_rows(min_row=2,values_only=True):\n"
                     "  print(';'.join('%s:%s'%(type(v).__name__,v) for v in r[1:3]+r[4:8]))\n"),
                 o.xlsx});
        if (py.isEmpty() || !p.waitForFinished(60000) || p.exitCode() != 0)
            QSKIP("no python3 with openpyxl to read the workbook back");
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("Прохождения|Классы|Класс 10А|Класс 10Б|Вопросы"));
        for (int r = 1; r <= 3; ++r) {
            const QStringList c = csv[r].split(QLatin1Char(';'));
            // Class, name as text (a name like a formula stays text), points, maximum,
            // grade and seconds as numbers.
            QCOMPARE(lines.value(r), QStringLiteral("str:%1;str:%2;int:%3;int:%4;int:%5;int:%6")
                                         .arg(c[0], QString(c[1]).remove(QLatin1Char('\'')), c[3],
                                              c[4], c[5], c[6]));
        }
    }

    // The PDF is whole: a page a pupil in the rows' order, past the batches the sheets are
    // laid out in, and one page saying so when there is nobody.
    void pdfWhole_data()
    {
        QTest::addColumn<int>("pupils");
        QTest::newRow("no runs") << 0;
        QTest::newRow("one pupil") << 1;
        QTest::newRow("more pupils than a batch") << 300;
    }
    void pdfWhole()
    {
        QFETCH(int, pupils);
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        // Written in another order than the report's, which sorts them by name.
        for (int i = pupils; i >= 1; --i)
            put(results, QStringLiteral("%1.json").arg(i),
                run(QStringLiteral("Ученик %1").arg(i, 3, 10, QLatin1Char('0')), {4, 3, 2})
                    .toJson());
        Report::Options o(results);
        o.pdf = dir.filePath(QStringLiteral("r.pdf"));
        const Output out = report(o);
        QCOMPARE(out.status, 0);
        const QByteArray pdf = readAll(o.pdf);
        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QCOMPARE(pages(o.pdf), qMax(1, pupils));
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {o.pdf, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            QSKIP("no pdftotext to read the sheets' names back");
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        qsizetype at = 0;
        for (int i = 1; i <= pupils; ++i) {
            const QString name = QStringLiteral("Ученик %1").arg(i, 3, 10, QLatin1Char('0'));
            const qsizetype next = text.indexOf(name, at);
            QVERIFY2(next >= at, qPrintable(name));
            at = next + name.size();
        }
        if (!pupils)
            QVERIFY(text.contains(QStringLiteral("В папке нет прохождений.")));
    }

    // A sheet a pupil or a parent can be handed: what was typed, the forms accepted and
    // right or wrong; code in a monospace block with its blanks; a picture named. The same on
    // the page and in the PDF, everything from the record or the file escaped.
    void sheetsOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: the test's file is not at hand
        QTest::addColumn<QString>("typed");   // null: question 1 is ticked
        QTest::addColumn<bool>("right");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("notOnPage");
        QTest::addColumn<QStringList>("pdf");
        QTest::addColumn<QStringList>("code"); // code lines as the PDF must hold them
        const QByteArray typed = "#\nQWST:\nСколько единиц в записи числа 2023?\nEND.\n"
                                 "Ответ: 9\nОтвет: девять\nEND.\nEXIT\n";
        const QStringList accepted{QStringLiteral("принимается: «9», «девять»")};
        QTest::newRow("typed right")
            << typed << QStringLiteral(" девять ") << true
            << QStringList{QStringLiteral(
                               "<span class=\"typed right\">введено «девять» — верно</span>"),
                           QStringLiteral("<span class=forms>принимается: «9», «девять»</span>"),
                           QStringLiteral("<td class=n>4 из 4</td>")}
            << QStringList{QStringLiteral("вариант 1")}
            << QStringList{QStringLiteral("введено «девять» — верно"), accepted[0],
                           QStringLiteral("4 из 4")}
            << QStringList();
        QTest::newRow("typed wrong")
            << typed << QStringLiteral("8") << false
            << QStringList{QStringLiteral(
                               "<span class=\"typed wrong\">введено «8» — неверно</span>"),
                           QStringLiteral("<td class=n>0 из 4</td>")}
            << QStringList{QStringLiteral("вариант 1")}
            << QStringList{QStringLiteral("введено «8» — неверно"), accepted[0],
                           QStringLiteral("0 из 4")}
            << QStringList();
        QTest::newRow("typed empty")
            << typed << QStringLiteral("") << false
            << QStringList{QStringLiteral("ничего не введено — неверно")}
            << QStringList{QStringLiteral("введено «")}
            << QStringList{QStringLiteral("ничего не введено — неверно"), accepted[0]}
            << QStringList();
        // A control character never gets this far: the record's reader refuses it.
        QTest::newRow("typed markup and a bidi override")
            << typed << QStringLiteral("<b>9</b>\u202e &") << false
            << QStringList{QStringLiteral("введено «&lt;b&gt;9&lt;/b&gt;\uFFFD &amp;» — неверно")}
            << QStringList{QStringLiteral("<b>9</b>"), QStringLiteral("\u202e")}
            << QStringList{QStringLiteral("введено «<b>9</b>\uFFFD &» — неверно")} << QStringList();
        QTest::newRow("typed, the test's file not at hand")
            << QByteArray() << QStringLiteral("9") << true
            << QStringList{QStringLiteral("вопрос 1"), QStringLiteral("введено «9» — верно")}
            << QStringList{QStringLiteral("принимается"), QStringLiteral("вариант 1")}
            << QStringList{QStringLiteral("введено «9» — верно"), QStringLiteral("4 из 4")}
            << QStringList();
        QTest::newRow("code")
            << QByteArray("#\nQWST:\nЧто напечатает программа?\n~~~python\nfor i in range(3):\n"
                          "    if i % 2 == 0:\n\t\tprint(\"чёт\")\n~~~\nEND.\nGOTHIC:\n+\nчёт\n"
                          "-\nнечёт\n-\n0\n-\n1\nEND.\nEXIT\n")
            << QString() << false
            << QStringList{QStringLiteral("Что напечатает программа?<pre class=code>\nfor i in "
                                          "range(3):\n    if i % 2 == 0:\n        "
                                          "print(&quot;чёт&quot;)</pre>"),
                           QStringLiteral("font-family:'Liberation Mono',monospace;white-space:"
                                          "pre")}
            << QStringList{QStringLiteral("~~~"), QStringLiteral("\t")}
            << QStringList{QStringLiteral("Что напечатает программа?"), QStringLiteral("4 из 4")}
            << QStringList{QStringLiteral("for i in range(3):"),
                           QStringLiteral("    if i % 2 == 0:"),
                           QStringLiteral("        print(\"чёт\")")};
        QTest::newRow("picture")
            << QByteArray("#\nQWST:\nПо схеме дорог найдите длину пути.\nРисунок: graf1.png\n"
                          "END.\nGOTHIC:\n+\n10\n-\n11\n-\n12\n-\n13\nEND.\nEXIT\n")
            << QString() << false
            << QStringList{QStringLiteral("По схеме дорог найдите длину пути.<div class=pic>"
                                          "Рисунок: graf1.png</div>")}
            << QStringList{QStringLiteral("<img")}
            << QStringList{QStringLiteral("Рисунок: graf1.png")} << QStringList();
    }
    void sheetsOfEveryKind()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, typed);
        QFETCH(bool, right);
        QFETCH(QStringList, page);
        QFETCH(QStringList, notOnPage);
        QFETCH(QStringList, pdf);
        QFETCH(QStringList, code);
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        const QString path = dir.filePath(QStringLiteral("урок.txt"));
        if (!file.isEmpty())
            put(dir.path(), QStringLiteral("урок.txt"), file);
        // The picture a question names, for the file to be taken.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("graf1.png"))));
        Journal::Record r = run(QStringLiteral("Петров Пётр"), {4});
        r.questionFile = path;
        if (!file.isEmpty())
            r.sha256 = Journal::fileSha256(path);
        if (!typed.isNull()) {
            Journal::Answer &a = r.answers[0];
            std::fill(std::begin(a.keyed), std::end(a.keyed), false);
            std::fill(std::begin(a.ticked), std::end(a.ticked), false);
            a.typed = typed;
            a.points = right ? 4 : 0;
            r.points = a.points;
            r.grade = Outcome::grade(r.points, r.maximum);
        }
        QCOMPARE(Report::disagreement(r), QString());
        put(results, QStringLiteral("1.json"), r.toJson());
        Report::Options o(results, {}, dir.filePath(QStringLiteral("r.html")));
        o.sheets = true;
        o.pdf = dir.filePath(QStringLiteral("r.pdf"));
        const Output out = report(o);
        QVERIFY2(out.status == 0, qPrintable(out.err));
        const QString html = QString::fromUtf8(readAll(o.html));
        const QString sheet = html.mid(html.indexOf(QStringLiteral("<section class=sheets>")));
        for (const QString &s : page)
            QVERIFY2(html.contains(s), qPrintable(s + QStringLiteral("\n\n") + out.err + sheet));
        for (const QString &s : notOnPage)
            QVERIFY2(!sheet.contains(s), qPrintable(s + QStringLiteral("\n\n") + sheet));

        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), o.pdf, QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            QSKIP("no pdftotext (poppler-utils) to read the sheet back");
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &s : pdf)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral("\n\n") + text));
        QCOMPARE(pages(o.pdf), 1);
        // Each code line where the first one starts, shifted by its own blanks.
        const QStringList textLines = text.split(QLatin1Char('\n'));
        qsizetype column = -1;
        for (const QString &c : code) {
            const QString bare = c.trimmed();
            const auto at = std::find_if(textLines.cbegin(), textLines.cend(),
                                         [&](const QString &l) { return l.contains(bare); });
            QVERIFY2(at != textLines.cend(), qPrintable(bare + QStringLiteral("\n\n") + text));
            const qsizetype starts = at->indexOf(bare) - (c.size() - c.trimmed().size());
            if (column < 0)
                column = starts;
            QCOMPARE(starts, column);
        }
    }

    // A corrected key judges a typed answer again by its forms: a form added makes a wrong
    // answer right, one taken back a right one wrong; the same forms change nothing. The
    // row, the sheet and the analysis's wrong answers follow.
    void regradeTyped_data()
    {
        QTest::addColumn<QByteArray>("oldForms");
        QTest::addColumn<QByteArray>("newForms");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("wasRight");
        QTest::addColumn<bool>("isRight");
        QTest::newRow("the same forms")
            << QByteArray("9\n") << QByteArray("9\n") << QStringLiteral("9") << true << true;
        QTest::newRow("a form added") << QByteArray("9\n") << QByteArray("9\nОтвет: девять\n")
                                      << QStringLiteral("Девять") << false << true;
        QTest::newRow("a form taken back") << QByteArray("9\nОтвет: 8\n") << QByteArray("9\n")
                                           << QStringLiteral("8") << true << false;
    }
    void regradeTyped()
    {
        QFETCH(QByteArray, oldForms);
        QFETCH(QByteArray, newForms);
        QFETCH(QString, typed);
        QFETCH(bool, wasRight);
        QFETCH(bool, isRight);
        QTemporaryDir dir;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        QDir().mkpath(dir.filePath(QStringLiteral("old")));
        const QByteArray head = "#\nQWST:\nСколько единиц в записи числа 2023?\nEND.\nОтвет: ";
        put(dir.filePath(QStringLiteral("old")), QStringLiteral("урок.txt"),
            head + oldForms + "END.\nEXIT\n");
        // In CR LF: another file even with the same forms.
        put(dir.path(), QStringLiteral("урок.txt"),
            QByteArray(head + newForms + "END.\nEXIT\n").replace("\n", "\r\n"));
        const QString oldFile = dir.filePath(QStringLiteral("old/урок.txt"));
        Journal::Record r = run(QStringLiteral("A"), {wasRight ? 4 : 0});
        r.questionFile = oldFile;
        r.sha256 = Journal::fileSha256(oldFile);
        Journal::Answer &a = r.answers[0];
        std::fill(std::begin(a.keyed), std::end(a.keyed), false);
        std::fill(std::begin(a.ticked), std::end(a.ticked), false);
        a.typed = typed;
        QCOMPARE(Report::disagreement(r), QString());
        put(results, QStringLiteral("a.json"), r.toJson());
        Report::Options o(results, dir.filePath(QStringLiteral("r.csv")),
                          dir.filePath(QStringLiteral("r.html")));
        o.key = dir.filePath(QStringLiteral("урок.txt"));
        o.sheets = true;
        const Output out = report(o);
        QVERIFY2(out.status == 0, qPrintable(out.err));
        QVERIFY2(out.out.contains(QStringLiteral("по тексту вопросов")), qPrintable(out.out));
        const QStringList row =
            QString::fromUtf8(readAll(o.csv)).split(QStringLiteral("\r\n")).value(1).split(u',');
        QCOMPARE(row.mid(3, 3), (QStringList{isRight ? QStringLiteral("4") : QStringLiteral("0"),
                                             QStringLiteral("4"),
                                             isRight ? QStringLiteral("5") : QStringLiteral("2")}));
        QCOMPARE(row.join(u',').contains(QStringLiteral("по прежнему ключу")), wasRight != isRight);
        const QString html = QString::fromUtf8(readAll(o.html));
        const QString line =
            QStringLiteral("введено «%1» — %2")
                .arg(typed, isRight ? QStringLiteral("верно") : QStringLiteral("неверно"));
        QVERIFY2(html.contains(line), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("<td class=n>%1 из 4</td>").arg(isRight ? 4 : 0)));
        // The forms shown are the corrected key's.
        QVERIFY(html.contains(newForms.contains("девять")
                                  ? QStringLiteral("принимается: «9», «девять»")
                                  : QStringLiteral("принимается: «9»</span>")));
        QCOMPARE(out.out.contains(QStringLiteral("«%1» (1)").arg(typed)), !isRight);
    }

    // A PDF or a workbook that does not fit on the disk leaves the old file as it was and
    // nothing beside it.
    void fullDiskFiles_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--pdf") << "pdf";
        QTest::newRow("--xlsx") << "xlsx";
    }
    void fullDiskFiles()
    {
#ifdef Q_OS_WIN
        QSKIP("a small tmpfs is Linux's");
#else
        QFETCH(QString, option);
#ifndef ORMIVAR_XLSX
        if (option == QLatin1String("xlsx"))
            QSKIP("built without libxlsxwriter: no workbook");
#endif
        QTemporaryDir dir;
        const SmallDisk small(dir.filePath(QStringLiteral("disk")));
        if (!small.missing.isEmpty())
            QSKIP(qPrintable(small.missing));
        const QString disk = small.path;
        const QString results = dir.filePath(QStringLiteral("r"));
        QDir().mkpath(results);
        // Both far larger than the disk.
        for (int i = 0; i < 1000; ++i)
            put(results, QStringLiteral("%1.json").arg(i),
                run(QStringLiteral("Ученик %1").arg(i), {4, 4, 1}).toJson());
        const QString name = QStringLiteral("r.") + option;
        put(disk, name, "old file");
        Report::Options o(results);
        (option == QLatin1String("pdf") ? o.pdf : o.xlsx) = QDir(disk).filePath(name);
        const Output out = report(o);
        QCOMPARE(out.status, 1);
        QVERIFY2(out.err.contains(QStringLiteral("ошибка: ")), qPrintable(out.err));
        QCOMPARE(readAll(QDir(disk).filePath(name)), QByteArray("old file"));
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{name});
#endif
    }
};

QTEST_MAIN(TestReportAnalysis)
#include "tst_reportanalysis.moc"
