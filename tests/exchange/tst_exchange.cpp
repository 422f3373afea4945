// SPDX-License-Identifier: GPL-3.0-or-later
// Banks from other testing systems and back: GIFT, Moodle XML and Aiken files written from
// the formats' public descriptions, with their escapes and odd cases, imported, checked as a
// run checks them, exported and imported again with nothing changed.
#include "exchange/Exchange.h"
#include "questions/TextFile.h"
#include "support/GiftBank.h"
#include "support/Harness.h"
#include "teacher/QuestionCheck.h"

#include <cstdio>

namespace {

Exchange::Bank imported(const QString &fixtureName)
{
    const QByteArray bytes = fixture(fixtureName);
    const QString path = QStringLiteral(FIXTURES_DIR "/") + fixtureName;
    switch (Exchange::guessImport(path, bytes)) {
    case Exchange::Format::MoodleXml: return Exchange::readMoodleXml(bytes);
    case Exchange::Format::Aiken: return Exchange::readAiken(QString::fromUtf8(bytes));
    default: return Exchange::readGift(QString::fromUtf8(bytes));
    }
}

// The one note a bank's shares of a mark always bring, said once: what the run will score.
bool aboutScoring(const Exchange::Note &n)
{
    return n.text.startsWith(QStringLiteral("веса вариантов в вопросах с несколькими ответами"));
}

QList<qint64> noteLines(const Exchange::Bank &bank)
{
    QList<qint64> lines;
    for (const Exchange::Note &n : bank.notes)
        lines << n.line;
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each bank: what comes in, what is named and left out by its line, and a question file
    // that --check passes.
    void imports_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<qint64>>("notes");
        QTest::addColumn<QString>("shows"); // a part of the question file written
        // Feedback named once (line 4), shares and markup once (line 11), essay, matching, a
        // description; the tolerance, true/false and one answer of five come over.
        QTest::newRow("GIFT")
            << "bank.gift" << 9 << QList<qint64>{4, 11, 11, 33, 35, 39}
            << "Знаки {, }, =, ~, # и : пишутся с обратной косой.\n"
               "Вторая строка.\nВыбор: один\nEND.\nGOTHIC:\n+\na = b\n-\na ~ b\n-\n{c}\n-\nd#e\n";
        QTest::newRow("GIFT: weights, HTML, a missing word")
            << "bank.gift" << 9 << QList<qint64>{4, 11, 11, 33, 35, 39}
            << "Какие числа могут быть записью числа в двоичной системе?\nEND.\nGOTHIC:\n+\n1011\n"
               "-\n1021\n+\n111\n-\n12\nEND.\n#\nQWST:\nСколько единиц в двоичной записи числа "
               "2023?\nEND.\nОтвет: 9\nОтвет: девять\nEND.";
        QTest::newRow("GIFT: a missing word")
            << "bank.gift" << 9 << QList<qint64>{4, 11, 11, 33, 35, 39} << "Python — _____ язык.";
        QTest::newRow("GIFT: one answer of five")
            << "bank.gift" << 9 << QList<qint64>{4, 11, 11, 33, 35, 39}
            << "Какой вариант лишний?\nВыбор: "
               "один\nEND.\nGOTHIC:\n+\n1\n-\n2\n-\n3\n-\n4\n-\n5\nEND.";
        QTest::newRow("GIFT: a tolerance")
            << "bank.gift" << 9 << QList<qint64>{4, 11, 11, 33, 35, 39}
            << "Год рождения Ады Лавлейс?\nEND.\nОтвет: число 1815 ± 2\nEND.";
        // Feedback (line 6); a negative tolerance, a reversed range, a bound that is a word, a
        // short answer our file would read as a range: named and left out.
        QTest::newRow("GIFT: {#3:2}")
            << "bank-numbers.gift" << 5 << QList<qint64>{6, 10, 12, 14, 18}
            << "Сколько бит в байте, плюс-минус два?\nEND.\nОтвет: число 8 ± 2\nEND.";
        QTest::newRow("GIFT: {#1..5}")
            << "bank-numbers.gift" << 5 << QList<qint64>{6, 10, 12, 14, 18}
            << "Назовите число от 1 до 5.\nEND.\nОтвет: число 1..5\nEND.";
        QTest::newRow("GIFT: {#3:2~#wrong}")
            << "bank-numbers.gift" << 5 << QList<qint64>{6, 10, 12, 14, 18}
            << "плюс-минус два?\nEND.\nОтвет: число 3 ± 2\nEND.";
        QTest::newRow("GIFT: a decimal tolerance")
            << "bank-numbers.gift" << 5 << QList<qint64>{6, 10, 12, 14, 18}
            << "Ответ: число 0,3 ± 0,001\n";
        QTest::newRow("GIFT: an exact answer and a range")
            << "bank-numbers.gift" << 5 << QList<qint64>{6, 10, 12, 14, 18}
            << "Ответ: 7\nОтвет: число 10..20\nEND.";
        // A negative tolerance and one that is a word: named and left out.
        QTest::newRow("Moodle XML: a tolerance")
            << "bank-numbers.xml" << 3 << QList<qint64>{13, 18}
            << "Число π с точностью до сотых?\nEND.\nОтвет: число 3,14 ± 0,01\nEND.";
        QTest::newRow("Moodle XML: a tolerance of 0 is a plain number")
            << "bank-numbers.xml" << 3 << QList<qint64>{13, 18}
            << "Сколько бит в байте?\nEND.\nОтвет: 8\nEND.";
        QTest::newRow("Moodle XML: a negative number's tolerance")
            << "bank-numbers.xml" << 3 << QList<qint64>{13, 18} << "Ответ: число -38,8 ± 0,5\n";
        // Markup and feedback, a partial answer, shares, an essay, a picture that is no
        // picture; the tolerance and true/false come over.
        QTest::newRow("Moodle XML") << "bank-moodle.xml" << 6 << QList<qint64>{6, 6, 15, 27, 48, 52}
                                    << "Что напечатает программа?\n~~~\nfor i in range(3):\n    "
                                       "print(i & 1)\n~~~\nEND.\nGOTHIC:\n+\n0 1 0\n+\n0 1 0\n";
        QTest::newRow("Moodle XML: entities")
            << "bank-moodle.xml" << 6 << QList<qint64>{6, 6, 15, 27, 48, 52} << "-\n1<<10\n";
        // True/false and one answer of three as «Выбор: один», a weight of 2 as eight points; a
        // weight the run cannot hold, and several answers of three, named.
        QTest::newRow("Moodle XML: true/false")
            << "bank-kinds.xml" << 3 << QList<qint64>{16, 16, 25}
            << "Байт — это 8 бит.\nВыбор: один\nEND.\nGOTHIC:\n+\nВерно\n-\nНеверно\nEND.";
        QTest::newRow("Moodle XML: one answer of three, a weight of 2")
            << "bank-kinds.xml" << 3 << QList<qint64>{16, 16, 25}
            << "Выбор: один\nБаллы: 8\nEND.\nGOTHIC:\n-\nдесятичная\n+\nдвоичная\n-\nримская\nEND.";
        QTest::newRow("GIFT: false")
            << "bank-kinds.gift" << 2 << QList<qint64>{5, 7}
            << "Килобайт — это 1000 байт.\nВыбор: один\nEND.\nGOTHIC:\n-\nВерно\n+\nНеверно\nEND.";
        QTest::newRow("GIFT: one answer of three")
            << "bank-kinds.gift" << 2 << QList<qint64>{5, 7}
            << "Выбор: один\nEND.\nGOTHIC:\n-\n3\n+\n4\n-\n5\nEND.";
        // Two variants come over as one answer of two; an answer that is none of them.
        QTest::newRow("Aiken")
            << "bank-aiken.txt" << 3 << QList<qint64>{19}
            << "Какое устройство служит для вывода информации?\nВыбор: один\nEND.\nGOTHIC:\n"
               "-\nКлавиатура\n-\nМышь\n+\nМонитор\n-\nСканер\nEND.";
    }
    void imports()
    {
        QFETCH(QString, bank);
        QFETCH(int, questions);
        QFETCH(QList<qint64>, notes);
        QFETCH(QString, shows);
        Exchange::Bank b = imported(bank);
        const QByteArray ours = Exchange::writeOrmivar(b);
        QCOMPARE(b.questions.size(), questions);
        QCOMPARE(noteLines(b), notes);
        QVERIFY2(QString::fromUtf8(ours).contains(shows), ours.constData());
        // The run's own check takes it.
        Harness h;
        h.write(ours);
        const CheckReport r = checkQuestionFile(h.dir.filePath(QStringLiteral("QWST.txt")));
        QVERIFY2(r.errors() == 0 && r.runGoesThrough,
                 qPrintable(formatReport(QStringLiteral("QWST.txt"), r)));
        QCOMPARE(r.questions, qint64(questions));
    }

    // A bank with a fault, through --import: nothing changed without a word. What is named
    // comes with the bank's line; an unreadable bank writes nothing and says why; what is
    // written passes the run's own check, pictures and all.
    void faults_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");  // a line of what it prints
        QTest::addColumn<int>("questions"); // in the file written, -1: none written
        QTest::addColumn<QString>("shows"); // a part of the file written
        QTest::newRow("a half-right answer where one is picked (GIFT)")
            << "bank-partial-single.gift" << 0
            << ":2: частично верный вариант «long» (50 %) в вопросе с одним ответом" << 1
            << "Сколько байт в килобайте?";
        QTest::newRow("a half-right answer where one is picked (XML)")
            << "bank-partial-single.xml" << 0 << ":3: частично верный вариант «long» (50 %)" << 1
            << "Сколько будет 2 + 2?\nEND.\nОтвет: 4\n";
        QTest::newRow("right variants of unequal weight")
            << "bank-partial-single.xml" << 0
            << ":12: верные варианты весят по-разному (70 % и 30 %)" << 1 << QString();
        QTest::newRow("no positive weight (XML)")
            << "bank-partial-single.xml" << 0 << ":21: ни у одного варианта нет положительного веса"
            << 1 << QString();
        QTest::newRow("no positive weight (GIFT)")
            << "bank-no-positive-weight.gift" << 1
            << ":2: ни у одного варианта нет положительного веса" << -1 << QString();
        QTest::newRow("an answer where case counts")
            << "bank-partial-single.xml" << 0 << ":30: ответ «True» сравнивается с учётом регистра"
            << 1 << QString();
        QTest::newRow("a star for any characters")
            << "bank-partial-single.xml" << 0 << ":42: ответ «Py*» со знаком * (любые знаки)" << 1
            << QString();
        QTest::newRow("a tolerance beside a wrong answer")
            << "bank-tolerance-with-wrong.gift" << 0 << "Перенесено вопросов: 2, не перенесено: 0"
            << 2 << "плюс-минус два?\nEND.\nОтвет: число 3 ± 2\nEND.";
        QTest::newRow("a negative tolerance (GIFT)")
            << "bank-numbers.gift" << 0
            << ":10: допуск «-1» числового ответа «3» меньше нуля: вопрос не перенесён" << 5
            << QString();
        QTest::newRow("a reversed range (GIFT)")
            << "bank-numbers.gift" << 0 << ":12: начало диапазона 5 больше его конца 1" << 5
            << QString();
        QTest::newRow("a range's bound that is a word (GIFT)")
            << "bank-numbers.gift" << 0 << ":14: числовой ответ в промежутке «a..5»" << 5
            << QString();
        QTest::newRow("a short answer that reads as a range")
            << "bank-numbers.gift" << 0
            << ":18: ответ «число 1..5» программа прочла бы как число в пределах" << 5 << QString();
        QTest::newRow("a negative tolerance (XML)")
            << "bank-numbers.xml" << 0 << ":13: допуск «-1» числового ответа «4» меньше нуля" << 3
            << QString();
        QTest::newRow("a tolerance that is a word (XML)")
            << "bank-numbers.xml" << 0 << ":18: допуск «много» числового ответа «6» — не число" << 3
            << QString();
        QTest::newRow("a Moodle XML cut short")
            << "bank-truncated.xml" << 1 << "bank-truncated.xml:14: файл XML испорчен: " << -1
            << QString();
        QTest::newRow("an entity from outside")
            << "bank-external-entity.xml" << 1 << ":2: в файле XML объявления DTD или сущности"
            << -1 << QString();
        QTest::newRow("UTF-16") << "bank-utf16.gift" << 1 << ":1: файл в кодировке UTF-16" << -1
                                << QString();
        QTest::newRow("a NUL byte")
            << "bank-nul-byte.gift" << 1 << "bank-nul-byte.gift:4: в файле нулевой байт" << -1
            << QString();
        QTest::newRow("Aiken in lower case")
            << "bank-aiken-lower-case.txt" << 0 << ":1: варианты помечены строчными буквами («a.»)"
            << 1
            << "Какое устройство служит для вывода информации?\nВыбор: "
               "один\nEND.\nGOTHIC:\n-\nКлавиатура";
        QTest::newRow("Aiken without ANSWER, then a blank line")
            << "bank-aiken-no-answer.txt" << 0 << ":1: нет строки «ANSWER:» после вариантов" << 2
            << "Какое устройство служит для вывода информации?\nВыбор: "
               "один\nEND.\nGOTHIC:\n-\nКлавиатура";
        QTest::newRow("Aiken without ANSWER, then the next question")
            << "bank-aiken-no-answer.txt" << 0 << ":13: нет строки «ANSWER:» после вариантов" << 2
            << "Что хранит регистр?\nВыбор: один\nEND.\nGOTHIC:\n+\nДанные\n";
        QTest::newRow("two GIFT questions run together")
            << "bank-run-together.gift" << 0
            << ":2: два вопроса без пустой строки между ними (второй — со строки 3)" << 2
            << "Какое устройство служит для вывода?";
        QTest::newRow("a GIFT answer brace left open")
            << "bank-unclosed-brace.gift" << 0
            << ":3: «{» ответов не закрыта «}» до следующего вопроса (строка 5)" << 2
            << "Какое устройство служит для вывода?\nВыбор: один\nEND.\nGOTHIC:\n+\nМонитор\n";
        QTest::newRow("format prefixes on the answers")
            << "bank-format-prefixes.gift" << 0 << ":4: разметка HTML снята с текста (<b>" << 5
            << "Какого цвета небо?\nВыбор: "
               "один\nEND.\nGOTHIC:\n+\nголубое\n-\nзелёное\n-\nкрасное\n-\nчёрное\n";
        QTest::newRow("HTML answers of an [html] question")
            << "bank-format-prefixes.gift" << 0 << ":8: текст в формате [markdown]" << 5
            << "Какое из чисел больше 4?\nВыбор: один\nEND.\nGOTHIC:\n+\n5 > 4\n-\n3\n";
        QTest::newRow("entities by name")
            << "bank-html-entities-table.xml" << 0 << "Перенесено вопросов: 3" << 3
            << "Что значит «x → y» — импликация при x = 1, y = 0?\n2³ × 1011₂, <b> € …\nВыбор: "
               "один\nEND.\n"
               "GOTHIC:\n+\n0\n-\n1\n-\n½\n-\n∞\n";
        QTest::newRow("a truth table")
            << "bank-html-entities-table.xml" << 0 << "Перенесено вопросов: 3" << 3
            << "Какая это операция?\nx | y | F\n0 | 0 | 0\n0 | 1 | 1\n";
        QTest::newRow("code without a blank first line")
            << "bank-html-entities-table.xml" << 0 << "Перенесено вопросов: 3" << 3
            << "~~~python\nx = 3\nprint(x * 2)\n~~~\n";
        QTest::newRow("feedback, named once")
            << "bank-tolerance-with-wrong.gift" << 0
            << ":2: отзывы к ответам и вопросу не переносятся" << 2 << QString();
        QTest::newRow("a picture in the text")
            << "bank-moodle-pictures.xml" << 0 << "Перенесено вопросов: 3" << 3
            << "Что на рисунке?\nВыбор: один\nРисунок: граф.gif\nEND.";
        QTest::newRow("a picture's name leading up")
            << "bank-moodle-pictures.xml" << 0
            << ":12: рисунок «../../QWST.txt» записан как «QWST.gif»" << 3
            << "Какой цвет?\nВыбор: один\nРисунок: QWST.gif\nEND.";
        QTest::newRow("an older <image_base64>")
            << "bank-moodle-pictures.xml" << 0
            << ":21: рисунок «C:\\Pictures\\граф.gif» записан как «граф-2.gif»" << 3
            << "Сколько вершин у графа?\nРисунок: граф-2.gif\nEND.\nОтвет: 4";
        QTest::newRow("a picture that is none")
            << "bank-moodle-pictures.xml" << 0
            << ":28: рисунок «run.png»: это не рисунок PNG, JPEG, GIF или SVG" << 3 << QString();
        QTest::newRow("a picture not in the bank")
            << "bank-moodle-pictures.xml" << 0
            << ":37: рисунок «https://example.org/x.png» не вложен в вопрос" << 3 << QString();
    }
    void faults()
    {
        QFETCH(QString, bank);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(int, questions);
        QFETCH(QString, shows);
        QTemporaryDir dir;
        const QString to = dir.filePath(QStringLiteral("QWST.txt"));
        std::FILE *out = std::tmpfile();
        QCOMPARE(Exchange::runImport(QStringLiteral(FIXTURES_DIR "/") + bank, to, out), status);
        std::rewind(out);
        char buf[16384] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        const QString printed = QString::fromUtf8(buf, qsizetype(n));
        QVERIFY2(printed.contains(said), qPrintable(printed));
        QFile f(to);
        QCOMPARE(f.exists(), questions >= 0);
        if (questions < 0) {
            // Nothing at all beside it either.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        QVERIFY2(written.contains(shows), qPrintable(written));
        const CheckReport r = checkQuestionFile(to);
        QVERIFY2(r.errors() == 0 && r.runGoesThrough, qPrintable(formatReport(to, r)));
        QCOMPARE(r.questions, qint64(questions));
    }

    // Pictures go beside the question file, never over a file that is there, never elsewhere.
    void pictures()
    {
        QTemporaryDir dir;
        const QString inner = dir.filePath(QStringLiteral("урок"));
        QVERIFY(QDir().mkpath(inner));
        QFile taken(QDir(inner).filePath(QStringLiteral("граф.gif")));
        QVERIFY(taken.open(QIODevice::WriteOnly) && taken.write("teacher's own") == 13);
        taken.close();
        std::FILE *out = std::tmpfile();
        const QString to = QDir(inner).filePath(QStringLiteral("QWST.txt"));
        QCOMPARE(
            Exchange::runImport(QStringLiteral(FIXTURES_DIR "/bank-moodle-pictures.xml"), to, out),
            0);
        std::fclose(out);
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("teacher's own"));
        QStringList names = QDir(inner).entryList(QDir::Files);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("QWST.gif"), QStringLiteral("QWST.txt"),
                                     QStringLiteral("граф-2.gif"), QStringLiteral("граф-3.gif"),
                                     QStringLiteral("граф.gif")}));
        // Nothing above the output's folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        const QByteArray gif = fixture(QStringLiteral("picture-tiny.gif"));
        QFile placed(QDir(inner).filePath(QStringLiteral("граф-2.gif")));
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(placed.readAll(), gif);
    }

    // Out to GIFT and to Moodle XML and in again: the same question file, byte for byte.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::newRow("from GIFT") << "bank.gift";
        QTest::newRow("from Moodle XML") << "bank-moodle.xml";
        QTest::newRow("from Aiken") << "bank-aiken.txt";
        QTest::newRow("from Moodle XML: tolerances") << "bank-numbers.xml";
    }
    void roundTrip()
    {
        QFETCH(QString, bank);
        Exchange::Bank b = imported(bank);
        const QByteArray ours = Exchange::writeOrmivar(b);
        Exchange::Bank read = Exchange::readOrmivar(ours);
        QVERIFY(read.notes.isEmpty());
        Exchange::Bank gift = Exchange::readGift(QString::fromUtf8(Exchange::writeGift(read)));
        QCOMPARE(Exchange::writeOrmivar(gift), ours);
        // Nothing is said of our own bank but, once, how its shared marks are scored.
        QVERIFY(std::all_of(gift.notes.begin(), gift.notes.end(), aboutScoring));
        QVERIFY(gift.notes.size() <= 1);
        Exchange::Bank xml = Exchange::readMoodleXml(Exchange::writeMoodleXml(read));
        QCOMPARE(Exchange::writeOrmivar(xml), ours);
        QVERIFY(std::all_of(xml.notes.begin(), xml.notes.end(), aboutScoring));
        QVERIFY(xml.notes.size() <= 1);
    }

    // Our numbers within bounds out and in again: GIFT has tolerances and ranges, so both
    // come back byte for byte; Moodle XML has tolerances only, so a range comes back as its
    // middle and half its width, which takes the same numbers.
    void numbersRoundTrip_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("back"); // empty: ours, byte for byte
        const auto question = [](const char *text, const char *answers) {
            return QStringLiteral("#\nQWST:\n%1\nEND.\n%2END.\n")
                .arg(QString::fromUtf8(text), QString::fromUtf8(answers));
        };
        const QString tolerances =
            question("Сколько бит в байте?", "Ответ: число 8 ± 2\n") +
            question("Сколько будет -0,5 плюс-минус четверть?", "Ответ: число -0,5 ± 0,25\n") +
            question("Сколько будет 0,1 + 0,2?", "Ответ: число 0,3 ± 0,001\nОтвет: 0,3\n") +
            QStringLiteral("EXIT\n");
        const QString ranges =
            question("Назовите число от 1 до 5.", "Ответ: число 1..5\n") +
            question("Назовите число от -5 до -1.", "Ответ: число -5..-1\n") +
            question("Семь или от 10 до 20.", "Ответ: 7\nОтвет: число 10..20\n") +
            QStringLiteral("EXIT\n");
        QTest::newRow("GIFT: tolerances") << false << tolerances << QString();
        QTest::newRow("GIFT: ranges") << false << ranges << QString();
        QTest::newRow("XML: tolerances") << true << tolerances << QString();
        QTest::newRow("XML: ranges as a middle and half the width")
            << true << ranges
            << QString(ranges)
                   .replace(QStringLiteral("число 1..5"), QStringLiteral("число 3 ± 2"))
                   .replace(QStringLiteral("число -5..-1"), QStringLiteral("число -3 ± 2"))
                   .replace(QStringLiteral("число 10..20"), QStringLiteral("число 15 ± 5"));
        QTest::newRow("GIFT: +- comes back as ±")
            << false
            << question("Сколько бит в байте?", "Ответ: число 8 +- 2\n") + QStringLiteral("EXIT\n")
            << question("Сколько бит в байте?", "Ответ: число 8 ± 2\n") + QStringLiteral("EXIT\n");
    }
    void numbersRoundTrip()
    {
        QFETCH(bool, xml);
        QFETCH(QString, ours);
        QFETCH(QString, back);
        Exchange::Bank b = Exchange::readOrmivar(ours.toUtf8());
        QVERIFY(b.notes.isEmpty());
        Exchange::Bank in = xml ? Exchange::readMoodleXml(Exchange::writeMoodleXml(b))
                                : Exchange::readGift(QString::fromUtf8(Exchange::writeGift(b)));
        QVERIFY(in.notes.isEmpty());
        QCOMPARE(QString::fromUtf8(Exchange::writeOrmivar(in)), back.isEmpty() ? ours : back);
    }

    // Our own kinds go out and come back; a picture cannot go, and says so.
    void exportExample()
    {
        Exchange::Bank b = Exchange::fromModel(
            QuestionModel::read(QStringLiteral(EXAMPLES_DIR "/guide/виды/QWST.txt")));
        QCOMPARE(b.questions.size(), 3);
        QCOMPARE(noteLines(b), QList<qint64>{11}); // the picture's line
        const QByteArray ours = Exchange::writeOrmivar(b);
        Exchange::Bank gift = Exchange::readGift(QString::fromUtf8(Exchange::writeGift(b)));
        QCOMPARE(Exchange::writeOrmivar(gift), ours);
        QVERIFY(ours.contains("~~~python\ndef f(n):\n    if n < 2:\n"));
        // Code goes out as code, with its blanks, and comes back from either format.
        QVERIFY(!Exchange::writeGift(b).contains("~~~"));
        Exchange::Bank xml = Exchange::readMoodleXml(Exchange::writeMoodleXml(b));
        QCOMPARE(Exchange::writeOrmivar(xml), ours);
        QVERIFY(ours.contains("Ответ: 0,75\n"));
    }

    // What the format gives a meaning to goes out protected and comes back as it was: a
    // weight or a format at an answer's start, a star in a short answer; numbers go out as
    // numerical questions; a question with no right variant is named, not sent.
    void exportProtects_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::addColumn<QString>("carries"); // in the bank written
        QTest::newRow("GIFT: a weight at an answer's start") << false << "~%100%[html]&\\#37;50%";
        QTest::newRow("GIFT: a format at an answer's start")
            << false << "~%-33.33333%[html]&\\#91;plain]";
        QTest::newRow("GIFT: a star in a short answer") << false << "{\n\t=\\*\n}";
        QTest::newRow("GIFT: a number as a numerical question") << false << "{\n#2.5\n}";
        QTest::newRow("XML: a star in a short answer") << true << "<text>\\*</text>";
        QTest::newRow("XML: a number as a numerical question")
            << true << "<text>2.5</text>\n            <tolerance>0</tolerance>";
    }
    void exportProtects()
    {
        QFETCH(bool, xml);
        QFETCH(QString, carries);
        const QString from = QStringLiteral(FIXTURES_DIR "/export-marks-at-start.txt");
        QTemporaryDir dir;
        const QString to =
            dir.filePath(xml ? QStringLiteral("bank.xml") : QStringLiteral("bank.gift"));
        std::FILE *out = std::tmpfile();
        QCOMPARE(Exchange::runExport(from, to, out), 0);
        std::rewind(out);
        char buf[8192] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        const QString printed = QString::fromUtf8(buf, qsizetype(n));
        QVERIFY2(
            printed.contains(QStringLiteral("export-marks-at-start.txt:34: ни один из "
                                            "вариантов, которые видит ученик, не отмечен «+»")),
            qPrintable(printed));
        QFile bank(to);
        QVERIFY(bank.open(QIODevice::ReadOnly));
        const QByteArray written = bank.readAll();
        QVERIFY2(QString::fromUtf8(written).contains(carries), written.constData());
        // In again: the same four questions, byte for byte.
        Exchange::Bank back =
            xml ? Exchange::readMoodleXml(written) : Exchange::readGift(QString::fromUtf8(written));
        QVERIFY(back.notes.isEmpty());
        QFile ours(from);
        QVERIFY(ours.open(QIODevice::ReadOnly));
        const QByteArray original = ours.readAll();
        const QByteArray kept = original.left(original.indexOf("#\nQWST:\nКакой вариант верен?"));
        QCOMPARE(Exchange::writeOrmivar(back), kept + "EXIT\n");
    }

    // One answer, its two to four variants and a worth go out and come back byte for byte;
    // GIFT has no worth, which the export names.
    void kindsRoundTrip_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::addColumn<QByteArray>("ours");
        // The kinds' lines after the text, where the import writes them.
        QByteArray file = fixture(QStringLiteral("single-choice-and-worth.txt"))
                              .replace("Баллы: 8\nКакие из чисел чётные?\n",
                                       "Какие из чисел чётные?\nБаллы: 8\n");
        QTest::newRow("Moodle XML, with worths") << true << file;
        file.replace("Баллы: 2\n", "").replace("Баллы: 8\n", "").replace("Баллы: 6\n", "");
        QTest::newRow("GIFT") << false << file;
        QTest::newRow("Moodle XML") << true << file;
    }
    void kindsRoundTrip()
    {
        QFETCH(bool, xml);
        QFETCH(QByteArray, ours);
        Exchange::Bank b = Exchange::readOrmivar(ours);
        QVERIFY(b.notes.isEmpty());
        QCOMPARE(b.questions.size(), 4);
        const QByteArray out = xml ? Exchange::writeMoodleXml(b) : Exchange::writeGift(b);
        if (xml)
            QCOMPARE(out.contains("<single>true</single>"), true);
        else
            QVERIFY2(out.contains("{\n\t+Верно\n\t~Неверно\n}") ||
                         out.contains("\t=Верно\n\t~Неверно\n"),
                     out.constData());
        Exchange::Bank back =
            xml ? Exchange::readMoodleXml(out) : Exchange::readGift(QString::fromUtf8(out));
        // The third question's two right variants share the mark, which is said once.
        QCOMPARE(back.notes.size(), 1);
        QVERIFY2(aboutScoring(back.notes.first()), qPrintable(back.notes.first().text));
        QCOMPARE(Exchange::writeOrmivar(back), ours);
    }

    // Five and six variants, one answer or several, go out and come back byte for byte;
    // an Aiken question of six options comes in as one answer of six.
    void fiveAndSixRoundTrip_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::newRow("GIFT") << false;
        QTest::newRow("Moodle XML") << true;
    }
    void fiveAndSixRoundTrip()
    {
        QFETCH(bool, xml);
        const QByteArray ours =
            "#\nQWST:\nПять\nEND.\nGOTHIC:\n+\n2\n-\n3\n+\n4\n-\n5\n-\n"
            "7\nEND.\n#\nQWST:\nШесть, один\nВыбор: один\nEND.\nGOTHIC:\n-\n1\n"
            "-\n2\n+\n3\n-\n4\n-\n5\n-\n6\nEND.\n#\nQWST:\nШесть\nEND.\nGOTHIC:\n"
            "+\na\n-\nb\n-\nc\n-\nd\n-\ne\n-\nf\nEND.\nEXIT\n";
        Exchange::Bank b = Exchange::readOrmivar(ours);
        QVERIFY(b.notes.isEmpty());
        QCOMPARE(b.questions.size(), 3);
        const QByteArray out = xml ? Exchange::writeMoodleXml(b) : Exchange::writeGift(b);
        Exchange::Bank back =
            xml ? Exchange::readMoodleXml(out) : Exchange::readGift(QString::fromUtf8(out));
        QCOMPARE(back.questions.size(), 3);
        QVERIFY(std::all_of(back.notes.begin(), back.notes.end(), aboutScoring));
        QCOMPARE(Exchange::writeOrmivar(back), ours);
    }
    void aikenSix()
    {
        Exchange::Bank b = Exchange::readAiken(QStringLiteral(
            "Какой из них не язык программирования?\nA. Python\nB. C\nC. Pascal\nD. Go\n"
            "E. Rust\nF. HTML\nANSWER: F\n"));
        QVERIFY(b.notes.isEmpty());
        QCOMPARE(b.questions.size(), 1);
        QVERIFY(QString::fromUtf8(Exchange::writeOrmivar(b))
                    .contains(QStringLiteral("Выбор: один\nEND.\nGOTHIC:\n-\nPython\n-\nC\n-\n"
                                             "Pascal\n-\nGo\n-\nRust\n+\nHTML\nEND.")));
        // A seventh option is named with its question's line and the question left out.
        Exchange::Bank seven = Exchange::readAiken(
            QStringLiteral("Семь?\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nF. 6\nG. 7\nANSWER: A\n"));
        QCOMPARE(seven.questions.size(), 0);
        QCOMPARE(seven.notes.size(), 1);
        QVERIFY2(seven.notes.first().text.contains(QStringLiteral("от двух до 6")),
                 qPrintable(seven.notes.first().text));
    }

    // GIFT has no question's worth: the export names each question whose «Баллы:» it drops,
    // and writes the question all the same.
    void giftNamesTheWorth()
    {
        QTemporaryDir dir;
        const QString to = dir.filePath(QStringLiteral("bank.gift"));
        std::FILE *out = std::tmpfile();
        QCOMPARE(Exchange::runExport(QStringLiteral(FIXTURES_DIR "/single-choice-and-worth.txt"),
                                     to, out),
                 0);
        std::rewind(out);
        char buf[4096] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        const QString said = QString::fromUtf8(buf, qsizetype(n));
        for (const char *at :
             {":16: «Баллы: 2» в GIFT не записываются", ":28: «Баллы: 8»", ":43: «Баллы: 6»"})
            QVERIFY2(said.contains(QString::fromUtf8(at)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Перенесено вопросов: 4, не перенесено: 0")),
                 qPrintable(said));
    }

    // Code with a blank line and a line that starts with "//" goes out and comes back whole:
    // in GIFT a blank line would end the question and "//" start a comment.
    void exportCode_data()
    {
        QTest::addColumn<bool>("xml");
        QTest::newRow("GIFT") << false;
        QTest::newRow("Moodle XML") << true;
    }
    void exportCode()
    {
        QFETCH(bool, xml);
        QFile f(QStringLiteral(FIXTURES_DIR "/export-code-blank-line.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ours = f.readAll();
        Exchange::Bank b = Exchange::readOrmivar(ours);
        QCOMPARE(b.questions.size(), 1);
        Exchange::Bank back = xml ? Exchange::readMoodleXml(Exchange::writeMoodleXml(b))
                                  : Exchange::readGift(QString::fromUtf8(Exchange::writeGift(b)));
        QVERIFY(back.notes.isEmpty());
        QCOMPARE(Exchange::writeOrmivar(back), ours);
    }

    // The guide's bank and the question file it shows for it.
    void guideBank()
    {
        QFile bank(QStringLiteral(EXAMPLES_DIR "/guide/банк.gift"));
        QFile ours(QStringLiteral(EXAMPLES_DIR "/guide/банк.txt"));
        QVERIFY(bank.open(QIODevice::ReadOnly) && ours.open(QIODevice::ReadOnly));
        Exchange::Bank b = Exchange::readGift(QString::fromUtf8(bank.readAll()));
        QCOMPARE(Exchange::writeOrmivar(b), ours.readAll());
        QCOMPARE(noteLines(b), (QList<qint64>{13, 22}));
    }

    // Lines the run would read as something else are not written as text.
    void unsafeLines_data()
    {
        QTest::addColumn<QString>("gift");
        QTest::newRow("a text line that is EXIT") << "Вопрос\\nEXIT{=1}";
        QTest::newRow("a text line that is #") << "#\\nВопрос{=1}";
        QTest::newRow("a variant that is END.") << "Вопрос{=END. ~a ~b ~c}";
        QTest::newRow("a text line naming a picture") << "Рисунок\\: /etc/passwd{=1}";
    }
    void unsafeLines()
    {
        QFETCH(QString, gift);
        Exchange::Bank b = Exchange::readGift(gift);
        QCOMPARE(b.questions.size(), 1);
        const QByteArray ours = Exchange::writeOrmivar(b);
        QCOMPARE(b.questions.size(), 0);
        QCOMPARE(b.notes.size(), 1);
        QVERIFY(b.notes.first().text.contains(QStringLiteral("не перенесён")));
        QCOMPARE(ours, QByteArray("EXIT\n"));
    }

    // --export reads every file a run takes, in any encoding, and names by line what it cannot
    // carry; a file a run refuses is refused with the run's line, and nothing is written.
    void exports_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");    // a line of what it prints
        QTest::addColumn<QString>("carries"); // in the GIFT written
        QTest::newRow("rule lines")
            << EXAMPLES_DIR "/guide/контрольная.txt" << 0
            << QStringLiteral(":1: строки 1–3 — правила теста") << QStringLiteral("Какие из чисел");
        QTest::newRow("KOI8-R") << FIXTURES_DIR "/russian-koi8r.txt" << 0
                                << QStringLiteral("Перенесено вопросов: 3")
                                << QStringLiteral("Сколько бит в одном байте?");
        QTest::newRow("CP866") << FIXTURES_DIR "/russian-cp866.txt" << 0
                               << QStringLiteral("Перенесено вопросов: 3")
                               << QStringLiteral("Сколько бит в одном байте?");
        QTest::newRow("three variants")
            << FIXTURES_DIR "/three-variants.txt" << 0
            << QStringLiteral("txt:15: вариантов меньше четырёх") << QStringLiteral("Four here");
        QTest::newRow("refused by the run")
            << FIXTURES_DIR "/bad-cut-after-gothic.txt" << 1
            << QStringLiteral("bad-cut-after-gothic.txt:6: тест не проходится: ") << QString();
    }
    void exports()
    {
        QFETCH(QString, from);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, carries);
        QTemporaryDir dir;
        const QString to = dir.filePath(QStringLiteral("bank.gift"));
        std::FILE *out = std::tmpfile();
        QCOMPARE(Exchange::runExport(from, to, out), status);
        std::rewind(out);
        char buf[8192] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        const QString printed = QString::fromUtf8(buf, qsizetype(n));
        QVERIFY2(printed.contains(said), qPrintable(printed));
        QFile f(to);
        QCOMPARE(f.exists(), status == 0);
        if (status == 0) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(f.readAll()).contains(carries));
        }
    }

    // The command: an existing file is never replaced.
    void command()
    {
        QTemporaryDir dir;
        const QString to = dir.filePath(QStringLiteral("QWST.txt"));
        std::FILE *out = std::tmpfile();
        QCOMPARE(Exchange::runImport(QStringLiteral(FIXTURES_DIR "/bank-aiken.txt"), to, out), 0);
        QFile f(to);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray first = f.readAll();
        f.close();
        QVERIFY(first.startsWith("#\nQWST:\n"));
        QCOMPARE(Exchange::runImport(QStringLiteral(FIXTURES_DIR "/bank.gift"), to, out), 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), first);
        std::rewind(out);
        char buf[4096] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
        std::fclose(out);
        const QString said = QString::fromUtf8(buf, qsizetype(n));
        QVERIFY2(said.contains(QStringLiteral("bank-aiken.txt:19: ответ E не из вариантов")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("уже есть: он не заменён")), qPrintable(said));
    }

    // A bank of 10,000 questions comes in whole, and the file it makes reads as one: every
    // question, and the run's counting pass finds them all.
    void large()
    {
        const QString gift = giftBank(10000);
        Exchange::Bank b = Exchange::readGift(gift);
        QCOMPARE(b.questions.size(), 10000);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QWST.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Exchange::writeOrmivar(b));
        f.close();
        TextFile file;
        file.assign(path);
        file.reset();
        qint64 blocks = 0;
        QVERIFY(file.skipPast("EXIT", "#", blocks));
        QCOMPARE(blocks, qint64(10000));
    }
};

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
