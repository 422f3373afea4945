// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Blocks.h"
#include "support/Harness.h"
#include "teacher/QuestionCheck.h"

#include <QProcess>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// "LINE:e" for an error, "LINE:w" for a warning, in the order reported.
QString shape(const CheckReport &r)
{
    QStringList s;
    for (const CheckProblem &p : r.problems)
        s << QStringLiteral("%1:%2").arg(p.line).arg(p.warning ? QLatin1Char('w')
                                                               : QLatin1Char('e'));
    return s.join(QLatin1Char(' '));
}

QByteArray block(const QByteArray &text, const QByteArray &variants)
{
    return Blocks::raw(text, variants);
}

const QByteArray Four = "+\na\n-\nb\n-\nc\n-\nd\n";

// A question in Russian, as teachers write them: 15 lines, EXIT last.
const QByteArray Russian =
    block("Сколько бит в одном байте?\n", "-\nчетыре\n+\nвосемь\n-\nшестнадцать\n-\nдва\n") +
    "EXIT\n";

// The UTF-8 text in another encoding, with its byte-order mark where it has one.
QByteArray as(const char *codec, const QByteArray &utf8, const QByteArray &mark = {})
{
#ifdef Q_OS_WIN
    // Qt for Windows has no ICU: the single-byte code pages come from Windows.
    const UINT page = qstrcmp(codec, "windows-1251") == 0 ? 1251
                      : qstrcmp(codec, "KOI8-R") == 0     ? 20866
                      : qstrcmp(codec, "IBM866") == 0     ? 866
                                                          : 0;
    // Only the three single-byte pages take this branch. Page 0 means some other codec, such as
    // the UTF-16 and UTF-32 ones, which falls through to QStringEncoder below.
    if (page != 0) {
        const QString text = QString::fromUtf8(utf8);
        // The cast works because wchar_t is 16 bits wide on Windows, like the units of a QString.
        // The pointer looks into text, so text has to stay alive and unchanged until the second
        // conversion is done.
        const auto *w = reinterpret_cast<const wchar_t *>(text.utf16());
        // Called with no buffer, WideCharToMultiByte returns the number of bytes needed, and the
        // array is sized by it. The length is passed explicitly instead of -1, so no terminating
        // NUL is counted or written into the file.
        QByteArray out(
            WideCharToMultiByte(page, 0, w, int(text.size()), nullptr, 0, nullptr, nullptr),
            Qt::Uninitialized);
        // The second call has to use the same page, flags and length as the sizing call, or the
        // array would no longer fit the result.
        WideCharToMultiByte(page, 0, w, int(text.size()), out.data(), int(out.size()), nullptr,
                            nullptr);
        return mark + out;
    }
#endif
    // The encoder writes no byte-order mark by default, so the caller's mark is put in front by
    // hand. That lets a test make a file with a mark, without one, or with a second one in its
    // middle.
    QStringEncoder e(codec);
    return mark + QByteArray(e(QString::fromUtf8(utf8)));
}

QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    // Replaces every occurrence, which the line-end rows rely on. Where a word occurs twice, as
    // "END.\n" does in Russian, the caller has to add a neighbouring line to hit just one. Text
    // that is not found leaves the bytes as they were, so a mistyped pattern would test the plain
    // file. The bytes come in by value, so the shared constants keep their content.
    return bytes.replace(from, to);
}

} // namespace

class TestCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Each call overwrites the same QWST.txt, so a path returned earlier now leads to the newest
    // bytes, and a check has to be done before the next call.
    QString put(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("QWST.txt"));
        QFile f(path);
        // Opened without QIODevice::Text, so CR, LF and NUL bytes reach the disk exactly as the
        // row gives them, on Windows too. The file is flushed and closed when f goes out of scope,
        // before the caller can read it.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    // One row a file: the lines named ("LINE:e" or "LINE:w"), whether a run goes
    // through, the first problem's words, the exit status and the encoding named.
    void problems_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<bool>("goesThrough");
        QTest::addColumn<QString>("firstText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("encoding");
        const auto row = [](const char *name, const QByteArray &file, const char *problems,
                            bool through, const QString &first, const char *encoding = "") {
            QTest::newRow(name) << file << QString::fromLatin1(problems) << through << first
                                << (through && !std::strchr(problems, 'e') ? 0 : 1)
                                << QString::fromUtf8(encoding);
        };
        const QString noLetters;
        row("well formed", fixture(QStringLiteral("two-questions-crlf.txt")), "", true, noLetters);
        row("five variants, one answer or several, with worths",
            fixture(QStringLiteral("five-variants-kinds.txt")), "", true, noLetters);
        row("six variants, one answer or several, with worths",
            fixture(QStringLiteral("six-variants-kinds.txt")), "", true, noLetters);
        row("blank line between blocks", fixture(QStringLiteral("blank-line-between-blocks.txt")),
            "15:e", false,
            QStringLiteral("ожидалась строка «#» (следующий вопрос) или «EXIT», а в ней пусто: "
                           "между блоками не должно быть пустых строк"));

        // An accepted form a word processor typeset: the teacher is told what a pupil types.
        row("typed answer with curly quotes and ё",
            "#\nQWST:\nЧётность числа 7?\nEND.\nОтвет: “нечёт”\nОтвет: нечет\nEND.\nEXIT\n", "5:w",
            true, QStringLiteral("в ответе «“нечёт”» есть “ ё ”"));

        // Numbers within bounds: a malformed one stops the run at its line, as the check says;
        // a bare range or tolerance is text, as it always was, and the teacher hears so.
        const auto typed = [](const char *answer) {
            return QByteArray("#\nQWST:\nСколько?\nEND.\nОтвет: ") + answer + "\nEND.\nEXIT\n";
        };
        row("a tolerance and a range", typed("число 3,5 ± 0,1\nОтвет: число 10..20"), "", true,
            noLetters);
        row("a tolerance with +- and a point", typed("число 3.5 +- 0.1"), "", true, noLetters);
        row("a negative tolerance", typed("число 3 ± -1"), "5:e", false,
            QStringLiteral("допуск -1 меньше нуля"));
        row("a reversed range", typed("число 20..10"), "5:e", false,
            QStringLiteral("начало диапазона 20 больше его конца 10"));
        row("a range's bound that is not a number", typed("число 1..пять"), "5:e", false,
            QStringLiteral("конец диапазона «пять» — не число"));
        row("a tolerance that is not a number", typed("число 3 ± чуть-чуть"), "5:e", false,
            QStringLiteral("допуск «чуть-чуть» — не число"));
        row("a malformed range as a second form", typed("7\nОтвет: число 5..1"), "6:e", false,
            QStringLiteral("начало диапазона 5 больше его конца 1"));
        row("a range written as text", typed("10..20"), "5:w", true,
            QStringLiteral("ответ «10..20» сравнивается как текст"));
        row("a tolerance written as text", typed("3 ± 1"), "5:w", true,
            QStringLiteral("ответ «3 ± 1» сравнивается как текст"));

        // Encodings as teachers' editors save them.
        row("UTF-8", Russian, "", true, noLetters, "UTF-8");
        row("Windows-1251", as("windows-1251", Russian), "", true, noLetters, "Windows-1251");
        row("KOI8-R", as("KOI8-R", Russian), "", true, noLetters, "KOI8-R");
        row("CP866", as("IBM866", Russian), "", true, noLetters, "CP866");
        row("UTF-16 LE with its mark", as("UTF-16LE", Russian, "\xFF\xFE"), "", true, noLetters,
            "UTF-16 LE");
        row("UTF-16 BE with its mark", as("UTF-16BE", Russian, "\xFE\xFF"), "", true, noLetters,
            "UTF-16 BE");
        row("UTF-32 LE with its mark", as("UTF-32LE", Russian, QByteArray("\xFF\xFE\0\0", 4)), "",
            true, noLetters, "UTF-32 LE");
        row("UTF-8 with one Windows-1251 word",
            replaced(Russian, "восемь", as("windows-1251", "восемь")), "9:w", true,
            QStringLiteral("файл в UTF-8, а эта строка в другой кодировке"),
            "UTF-8, местами другая");

        // Line ends.
        row("CR-only line ends", replaced(Russian, "\n", "\r"), "1:e", false,
            QStringLiteral("строки в файле разделены одним знаком CR"));
        row("CR CR LF line ends", replaced(Russian, "\n", "\r\r\n"), "1:e", false,
            QStringLiteral("каждая строка файла кончается двумя знаками CR"));
        row("a NUL byte and a CR in a stray line",
            block("Q\n", Four) + QByteArray("a\0b\rc\n", 6) + "EXIT\n", "15:e", false,
            QStringLiteral("ожидалась строка «#» (следующий вопрос) или «EXIT», а в ней "
                           "«a\u2400b\u240Dc»"));

        // What a terminal would act on, or a reader would not see, is shown by its code.
        row("terminal controls in a stray line",
            block("Q\n", Four) + "\x1B[2J\xC2\x9B" + "31m\xE2\x80\xAE\xD0\xB0\n" + "EXIT\n", "15:e",
            false,
            QStringLiteral("ожидалась строка «#» (следующий вопрос) или «EXIT», а в ней "
                           "«\u241B[2J<U+009B>31m<U+202E>а»"));
        row("a byte Windows-1251 leaves a control",
            replaced(as("windows-1251", Russian), "EXIT\n", "\x98\nEXIT\n"), "15:e", false,
            QStringLiteral("ожидалась строка «#» (следующий вопрос) или «EXIT», а в ней "
                           "«<U+0098>»"),
            "Windows-1251");

        // Near misses of each keyword, named where they stand and for what is there.
        row("'EXIT ' last, with a trailing blank", replaced(Russian, "EXIT\n", "EXIT \n"), "15:e",
            false, QStringLiteral("«EXIT » похожа на «EXIT», но в ней лишний пробел в конце"));
        row("'exit' last, in lower case", replaced(Russian, "EXIT\n", "exit\n"), "15:e", false,
            QStringLiteral("«exit» похожа на «EXIT», но в ней строчные буквы вместо заглавных"));
        row("'EXIT' with a Russian Т", replaced(Russian, "EXIT\n", "EXIТ\n"), "15:e", false,
            QStringLiteral("«EXIТ» похожа на «EXIT», но в слове «EXIT» буква «Т» русская"));
        row("'EXIT' with a CR before CR LF", replaced(Russian, "EXIT\n", "EXIT\r\r\n"), "15:e",
            false,
            QStringLiteral("«EXIT\u240D» похожа на «EXIT», но в ней лишний знак возврата каретки"));
        row("'# ' with a trailing blank", replaced(Russian, "#\n", "# \n"), "1:e 15:e", false,
            QStringLiteral("«# » похожа на «#», но в ней лишний пробел в конце"));
        row("' QWST:' with a leading blank", replaced(Russian, "QWST:\n", " QWST:\n"), "2:e", false,
            QStringLiteral("« QWST:» похожа на «QWST:», но в ней лишний пробел в начале"));
        row("'QWSТ:' with a Russian Т", replaced(Russian, "QWST:\n", "QWSТ:\n"), "2:e", false,
            QStringLiteral("«QWSТ:» похожа на «QWST:», но в слове «QWST:» буква «Т» русская"));
        row("'GОTНIC:' with a Russian О and Н", replaced(Russian, "GOTHIC:\n", "GОTНIC:\n"), "5:e",
            false,
            QStringLiteral("«GОTНIC:» похожа на «GOTHIC:», но в слове «GOTHIC:» буквы «О», «Н» "
                           "русские"));
        row("'GOTHIC:' and a tab", replaced(Russian, "GOTHIC:\n", "GOTHIC:\t\n"), "5:e", false,
            QStringLiteral("«GOTHIC:\u2409» похожа на «GOTHIC:», но в ней знак табуляции"));
        row("'gothic:' in lower case", replaced(Russian, "GOTHIC:\n", "gothic:\n"), "5:e", false,
            QStringLiteral("«gothic:» похожа на «GOTHIC:», но в ней строчные буквы"));
        row("'END.' and a non-breaking space after the text",
            replaced(Russian, "?\nEND.\n", "?\nEND.\xC2\xA0\n"), "4:e", false,
            QStringLiteral("«END.<U+00A0>» похожа на «END.», но в конце знак U+00A0 (неразрывный "
                           "пробел)"));
        row("'END. ' after the variants", replaced(Russian, "два\nEND.\n", "два\nEND. \n"), "14:e",
            false, QStringLiteral("«END. » похожа на «END.», но в ней лишний пробел в конце"));
        row("'ЕND.' with a Russian Е after the text", replaced(Russian, "?\nEND.\n", "?\nЕND.\n"),
            "4:e", false,
            QStringLiteral("«ЕND.» похожа на «END.», но в слове «END.» буква «Е» русская"));
        // Two Notepad files joined: the second one's byte-order mark stands before its "#".
        const QByteArray first = replaced(Russian, "EXIT\n", "");
        row("two UTF-8 files joined", first + "\xEF\xBB\xBF" + Russian, "15:e", false,
            QStringLiteral("«<U+FEFF>#» похожа на «#», но в начале невидимый знак U+FEFF (метка "
                           "порядка байтов)"),
            "UTF-8");
        row("two UTF-16 files joined",
            as("UTF-16LE", first, "\xFF\xFE") + as("UTF-16LE", Russian, "\xFF\xFE"), "15:e", false,
            QStringLiteral("«<U+FEFF>#» похожа на «#», но в начале невидимый знак U+FEFF (метка "
                           "порядка байтов)"),
            "UTF-16 LE");
        row("'EXIT' and a zero-width space", replaced(Russian, "EXIT\n", "EXIT\u200B\n"), "15:e",
            false,
            QStringLiteral("«EXIT<U+200B>» похожа на «EXIT», но в конце невидимый знак U+200B "
                           "(пробел нулевой ширины)"));
        row("a near miss in a block that reads whole is a text", block("end.\n", Four) + "EXIT\n",
            "3:w", true, QStringLiteral("«end.» похожа на «END.», но в ней строчные буквы"));

        // What the pupil would not see.
        const QByteArray longLine = "Какое наибольшее натуральное число x удовлетворяет условию, "
                                    "что выражение ложно при всех значениях y и z из диапазона\n";
        row("a question line wider than the panel", block(longLine, Four) + "EXIT\n", "3:w", true,
            QStringLiteral("строка текста вопроса не помещается на экране: видно примерно 11"));
        row("a variant wider than its box",
            block("Q\n", "+\nОчень длинный текст варианта ответа, который не поместится\n-\nb\n-"
                         "\nc\n-\nd\n") +
                "EXIT\n",
            "7:w", true,
            QStringLiteral("текст варианта не помещается на экране: видно примерно 4"));
        row("a sixth variant wider than its box",
            block("Q\n", "+\na\n-\nb\n-\nc\n-\nd\n-\ne\n-\nОчень длинный текст шестого варианта "
                         "ответа, который не поместится\n") +
                "EXIT\n",
            "17:w", true,
            QStringLiteral("текст варианта не помещается на экране: видно примерно 4"));
        row("a character no face has", block("Вопрос \xF0\x9F\xAB\xA8\n", Four) + "EXIT\n", "3:w",
            true,
            QStringLiteral("в строке текста вопроса знаки, которых нет ни в одном шрифте экрана: "
                           "\U0001FAE8"));
        row("an empty variant", block("Q\n", "+\n\n-\nb\n-\nc\n-\nd\n") + "EXIT\n", "7:w", true,
            QStringLiteral("текст варианта пустой"));

        // Blocks that a run goes through but that give free points.
        row("three variants", fixture(QStringLiteral("three-variants.txt")), "19:e", true,
            QStringLiteral("у вопроса 3 варианта ответа вместо четырёх"));
        row("two variants", block("Q\n", "+\na\n-\nb\n") + "EXIT\n", "5:e", true,
            QStringLiteral("у вопроса 2 варианта ответа вместо четырёх"));
        row("no variants", block("Q\n", "") + "EXIT\n", "5:e", true,
            QStringLiteral("у вопроса 0 вариантов ответа вместо четырёх"));
        row("a seventh variant", fixture(QStringLiteral("bad-seventh-variant.txt")), "18:e", false,
            QStringLiteral("лишний вариант: в вопросе может быть не больше 6 вариантов"));
        row("no correct variant", block("Q\n", "-\na\n-\nb\n-\nc\n-\nd\n") + "EXIT\n", "5:w", true,
            QStringLiteral("ни один вариант не отмечен"));
        row("'+' with a blank", fixture(QStringLiteral("mark-lines.txt")), "6:w", true,
            QStringLiteral("отметка «+ » не считается верной"));

        // Keywords where a block has none.
        row("QWST: missing", "#\nGOTHIC:\n" + Four + "END.\nEXIT\n", "2:e", false,
            QStringLiteral("ожидалась строка «QWST:», а в ней «GOTHIC:»"));
        row("GOTHIC: misspelt", "#\nQWST:\nQ\nEND.\nGOTHIK:\n+\na\nEND.\nEXIT\n", "5:e", false,
            QStringLiteral("ожидалась строка «GOTHIC:», а в ней «GOTHIK:»"));
        row("text line '#'", block("a\n#\n", Four) + "EXIT\n", "4:e", false,
            QStringLiteral("ожидалась строка текста вопроса или «END.», а в ней «#»: «#» считается "
                           "началом"));
        row("text line 'EXIT'", block("EXIT\n", Four) + "EXIT\n", "3:e", false,
            QStringLiteral("ожидалась строка текста вопроса или «END.», а в ней «EXIT»: на этой "
                           "строке программа закончит тест"));
        row("variant text 'END.'", block("Q\n", "+\nEND.\n") + "EXIT\n", "5:e 7:e 8:e", false,
            QStringLiteral("у вопроса 1 вариант ответа вместо четырёх"));
        row("ten text lines", fixture(QStringLiteral("ten-text-lines.txt")), "11:w", true,
            QStringLiteral("в тексте вопроса 10 строк"));
        row("ends before EXIT", fixture(QStringLiteral("no-exit.txt")), "4:e", false,
            QStringLiteral("файл кончился, а строки «EXIT» в нём нет (ожидалась строка текста "
                           "вопроса или «END.»)"));
        row("ends right after GOTHIC:", "#\nQWST:\nQ\nEND.\nGOTHIC:\n", "6:e", false,
            QStringLiteral("файл кончился, а строки «EXIT» в нём нет (ожидалась отметка варианта"));
        row("ends after a mark", "#\nQWST:\nQ\nEND.\nGOTHIC:\n+\n", "7:e", false,
            QStringLiteral("файл кончился, а строки «EXIT» в нём нет (ожидалась строка текста "
                           "варианта ответа)"));
        row("cut in its variants: nothing after EXIT is read",
            fixture(QStringLiteral("cut-in-variants.txt")), "9:e", false,
            QStringLiteral("ожидалась строка текста варианта ответа, а в ней «EXIT»"));
        row("only EXIT", fixture(QStringLiteral("only-exit.txt")), "1:e", false,
            QStringLiteral("до строки «EXIT» нет ни одного вопроса"));
        row("empty file", QByteArray(), "1:e", false, QStringLiteral("файл кончился"));
    }
    void problems()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problems);
        QFETCH(bool, goesThrough);
        QFETCH(QString, firstText);
        QFETCH(int, status);
        QFETCH(QString, encoding);
        const CheckReport r = checkQuestionFile(put(file));
        QCOMPARE(shape(r), problems);
        QCOMPARE(r.runGoesThrough, goesThrough);
        QCOMPARE(r.exitStatus(), status);
        if (!encoding.isEmpty())
            QCOMPARE(r.encoding, encoding);
        if (!firstText.isEmpty())
            QVERIFY2(r.problems.first().text.startsWith(firstText),
                     qPrintable(r.problems.first().text));
        // A run that fails always comes with an error to show for it, and the run's
        // box names a line the check names, with the check's own words.
        QVERIFY(goesThrough || r.errors() > 0);
        if (!goesThrough) {
            const bool agree =
                std::any_of(r.problems.begin(), r.problems.end(), [&](const CheckProblem &p) {
                    return !p.warning &&
                           r.runError.contains(
                               QStringLiteral("строка %1: %2").arg(p.line).arg(p.text.left(20)));
                });
            QVERIFY2(agree, qPrintable(r.runError));
        }
        // Whatever the lines hold, the report prints whole, down to its verdict.
        const QString text = formatReport(QStringLiteral("QWST.txt"), r);
        QVERIFY2(text.contains(QStringLiteral("Ошибок: ")), qPrintable(text));
        // Nor does any line bring a control, a format character or a blank but the
        // plain one to the teacher's terminal.
        QVERIFY2(std::none_of(text.begin(), text.end(),
                              [](QChar c) {
                                  const auto k = c.category();
                                  return c != QLatin1Char('\n') && c != QLatin1Char(' ') &&
                                         (k == QChar::Other_Control || k == QChar::Other_Format ||
                                          k == QChar::Separator_Space);
                              }),
                 qPrintable(text));
    }

    // A mark that reads as "+" but is not, in every encoding the check reads: named
    // with what stands beside the "+", and the run still does not count it.
    void markNearlyPlus_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("said");
        // Line 6 marks "четыре"; "восемь" (line 8) stays the one correct variant.
        const auto marked = [](const char *mark) {
            // The old mark is matched together with "четыре", since "-\n" alone occurs three times
            // in the file. One line replaces another, so the line numbers stay as they were.
            return replaced(Russian, "-\nчетыре\n", QByteArray(mark) + "\nчетыре\n");
        };
        // The full sentence, shared by the seven encodings below: the message has to be the same
        // however the space was stored.
        const QString nbsp = QStringLiteral(
            "отметка «+<U+00A0>» не считается верной: в конце знак U+00A0 (неразрывный пробел); "
            "верный вариант отмечается строкой ровно «+»");
        // Built in UTF-8 and recoded for each row. The three single-byte pages all have a
        // non-breaking space, each at a different byte, so the character survives the conversion.
        const QByteArray withNbsp = marked("+\u00A0");
        QTest::newRow("a non-breaking space, Windows-1251")
            << as("windows-1251", withNbsp) << "Windows-1251" << nbsp;
        QTest::newRow("a non-breaking space, KOI8-R") << as("KOI8-R", withNbsp) << "KOI8-R" << nbsp;
        QTest::newRow("a non-breaking space, CP866") << as("IBM866", withNbsp) << "CP866" << nbsp;
        QTest::newRow("a non-breaking space, UTF-8") << withNbsp << "UTF-8" << nbsp;
        QTest::newRow("a non-breaking space, UTF-16 LE")
            << as("UTF-16LE", withNbsp, "\xFF\xFE") << "UTF-16 LE" << nbsp;
        QTest::newRow("a non-breaking space, UTF-16 BE")
            << as("UTF-16BE", withNbsp, "\xFE\xFF") << "UTF-16 BE" << nbsp;
        QTest::newRow("a non-breaking space, UTF-32 LE")
            << as("UTF-32LE", withNbsp, QByteArray("\xFF\xFE\0\0", 4)) << "UTF-32 LE" << nbsp;
        QTest::newRow("a non-breaking space before it")
            << marked("\u00A0+") << "UTF-8"
            << QStringLiteral("отметка «<U+00A0>+» не считается верной: в начале знак U+00A0");
        QTest::newRow("a figure space")
            << marked("+\u2007") << "UTF-8"
            << QStringLiteral("отметка «+<U+2007>» не считается верной: в конце знак U+2007 "
                              "(цифровой пробел)");
        QTest::newRow("a narrow non-breaking space")
            << marked("+\u202F") << "UTF-8"
            << QStringLiteral("отметка «+<U+202F>» не считается верной: в конце знак U+202F "
                              "(узкий неразрывный пробел)");
        QTest::newRow("a zero-width space")
            << marked("+\u200B") << "UTF-8"
            << QStringLiteral("отметка «+<U+200B>» не считается верной: в конце невидимый знак "
                              "U+200B (пробел нулевой ширины)");
        QTest::newRow("a byte-order mark before it")
            << marked("\uFEFF+") << "UTF-8"
            << QStringLiteral("отметка «<U+FEFF>+» не считается верной: в начале невидимый знак "
                              "U+FEFF (метка порядка байтов)");
        QTest::newRow("a tab") << marked("+\t") << "UTF-8"
                               << QStringLiteral(
                                      "отметка «+\u2409» не считается верной: в ней знак "
                                      "табуляции");
        QTest::newRow("a blank") << marked("+ ") << "UTF-8"
                                 << QStringLiteral("отметка «+ » не считается верной: в ней лишний "
                                                   "пробел в конце");
    }
    void markNearlyPlus()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, encoding);
        QFETCH(QString, said);
        const CheckReport r = checkQuestionFile(put(file));
        // Exactly one problem: the odd mark is named, and "восемь" still counts as correct, so
        // there is no second warning about a question without a correct variant.
        QCOMPARE(shape(r), QStringLiteral("6:w"));
        QVERIFY2(r.problems.first().text.startsWith(said), qPrintable(r.problems.first().text));
        QCOMPARE(r.encoding, encoding);
        QCOMPARE(r.exitStatus(), 0);
        // Only "восемь" is correct to the run: ticking nothing scores the other three.
        QCOMPARE(r.nothingTicked.points, 3);
    }

    // A file's name with a control in it reaches the terminal as a symbol.
    void nameShown()
    {
        // No test creates nothing.txt, so the report holds just the error that the file is
        // missing. The name to be shown is passed to formatReport separately, so no file with such
        // a name has to exist on disk.
        const CheckReport r = checkQuestionFile(dir.filePath(QStringLiteral("nothing.txt")));
        const QString text = formatReport(QStringLiteral("a\x1B[2J\u202Eb.txt"), r);
        QVERIFY2(text.startsWith(QStringLiteral("a\u241B[2J<U+202E>b.txt: ошибка: ")),
                 qPrintable(text));
    }

    void summary()
    {
        const CheckReport r = checkQuestionFile(QStringLiteral(EXAMPLES_DIR "/QWST.txt"));
        QCOMPARE(r.problems.size(), 0);
        QVERIFY(r.runGoesThrough);
        QCOMPARE(r.encoding, QStringLiteral("Windows-1251"));
        // The figures hang together: 28 questions of four variants give 112 points, and 560 s is
        // 20 s a question, or 9 min 20 s. Changing the example file means working these out again.
        const QString text = formatReport(QStringLiteral("QWST.txt"), r);
        QVERIFY2(text.contains(QStringLiteral("Кодировка: Windows-1251")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(
            "Вопросов: 28, наибольший балл: 112, время на тест: 560 с (9 мин 20 с)")));
        QVERIFY(text.contains(QStringLiteral("Тест проходится до конца.")));
        // Enough correct variants that guessing does not pass.
        QVERIFY(text.contains(
            QStringLiteral("Ничего не отметив, ученик получит 56 из 112 (50 %), оценку 2")));
        QVERIFY(!text.contains(QStringLiteral("Предупреждение")));
    }

    // The summary counts the questions that take a number within bounds, once a question.
    void numberSpansCounted()
    {
        const CheckReport r = checkQuestionFile(
            put("#\nQWST:\nДопуск?\nEND.\nОтвет: число 3,5 ± 0,1\nОтвет: число 7..8\nEND.\n"
                "#\nQWST:\nДиапазон?\nEND.\nОтвет: число 10..20\nEND.\n"
                "#\nQWST:\nТочно?\nEND.\nОтвет: 42\nEND.\nEXIT\n"));
        QCOMPARE(r.errors(), 0);
        QCOMPARE(r.typedQuestions, qint64(3));
        QCOMPARE(r.numberSpanQuestions, qint64(2));
        const QString text = formatReport(QStringLiteral("QWST.txt"), r);
        QVERIFY2(text.contains(QStringLiteral(
                     "Из них с вводом ответа: 3, с числом в пределах (допуск или диапазон): 2")),
                 qPrintable(text));
    }

    // What a pupil scores without thinking, taken on the real window.
    void guessing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one right of four: ticking nothing passes")
            << Russian
            << QStringList{
                   QStringLiteral("Ничего не отметив, ученик получит 3 из 4 (75 %), оценку 4"),
                   QStringLiteral("Отметив все варианты, ученик получит 1 из 4 (25 %), оценку 2"),
                   QStringLiteral("Предупреждение: ученик, который ничего не отметит, получит "
                                  "оценку 4; дайте вопросам больше верных вариантов."),
                   QStringLiteral("Ошибок: 0, предупреждений: 1")};
        QTest::newRow("two and three right of four: ticking everything passes")
            << block("Q\n", "+\na\n+\nb\n-\nc\n-\nd\n") + block("R\n", "+\na\n+\nb\n+\nc\n-\nd\n") +
                   "EXIT\n"
            << QStringList{
                   QStringLiteral("Ничего не отметив, ученик получит 3 из 8 (37,5 %), оценку 2"),
                   QStringLiteral("Отметив все варианты, ученик получит 5 из 8 (62,5 %), оценку 3"),
                   QStringLiteral("Предупреждение: ученик, который отметит все варианты, получит "
                                  "оценку 3; дайте вопросам больше неверных вариантов."),
                   QStringLiteral("Ошибок: 0, предупреждений: 1")};
        QTest::newRow("the file's own scoring and scale")
            << "Оценивание: с вычетом\nОценки: 20 30 40\n" +
                   block("Q\n", "+\na\n-\nb\n-\nc\n-\nd\n") +
                   block("R\n", "+\na\n+\nb\n+\nc\n-\nd\n") + "EXIT\n"
            << QStringList{
                   QStringLiteral("Ничего не отметив, ученик получит 0 из 8 (0 %), оценку 2"),
                   QStringLiteral("Отметив все варианты, ученик получит 0 из 8 (0 %), оценку 2")};
        QTest::newRow("two right of four: no warning")
            << block("Q\n", "+\na\n+\nb\n-\nc\n-\nd\n") + "EXIT\n"
            << QStringList{
                   QStringLiteral("Ничего не отметив, ученик получит 2 из 4 (50 %), оценку 2"),
                   QStringLiteral("Отметив все варианты, ученик получит 2 из 4 (50 %), оценку 2"),
                   QStringLiteral("Ошибок: 0, предупреждений: 0")};
    }
    void guessing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        const QString text = formatReport(QStringLiteral("QWST.txt"), checkQuestionFile(put(file)));
        const QStringList out = text.split(QLatin1Char('\n'));
        const qsizetype first = out.indexOf(lines.first());
        QVERIFY2(first >= 0, qPrintable(text));
        QCOMPARE(out.mid(first, lines.size()), lines);
    }

    // Long budgets read in hours, minutes and seconds.
    void budget()
    {
        QByteArray many;
        // 187 questions at 20 s each make 3740 s, which is 3600 + 120 + 20, so hours, minutes and
        // seconds are all non-zero. At four points each they give 748.
        for (int i = 0; i < 187; ++i)
            many += block("Q\n", Four);
        const QString text =
            formatReport(QStringLiteral("QWST.txt"), checkQuestionFile(put(many + "EXIT\n")));
        QVERIFY2(
            text.contains(QStringLiteral(
                "Вопросов: 187, наибольший балл: 748, время на тест: 3740 с (1 ч 2 мин 20 с)")),
            qPrintable(text));
    }

    void missingFile()
    {
        const CheckReport r = checkQuestionFile(dir.filePath(QStringLiteral("nothing.txt")));
        QVERIFY(!r.runGoesThrough);
        QCOMPARE(r.problems.size(), 1);
        QCOMPARE(r.problems.first().text, QStringLiteral("файл не найден"));
        // A file that could not be opened has no encoding to name, and the report leaves that line
        // out, as the last check here confirms.
        QVERIFY(!r.opened);
        const QString text = formatReport(QStringLiteral("no/such.txt"), r);
        QVERIFY2(text.startsWith(QStringLiteral("no/such.txt: ошибка: файл не найден\n")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Кодировка")));
    }

    // The command line, on the real program.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        const QString good = QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt");
        const QString bad = QStringLiteral(FIXTURES_DIR "/blank-line-between-blocks.txt");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << "ormivar ";
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << "--intro <FILE>";
        QTest::newRow("--check a good file")
            << QStringList{QStringLiteral("--check"), good} << 0 << "Тест проходится до конца.";
        QTest::newRow("--check a broken file")
            << QStringList{QStringLiteral("--check"), bad} << 1
            << "/blank-line-between-blocks.txt:15: ошибка: ожидалась строка «#»";
        // Each row runs in a fresh empty directory, so the default QWST.txt cannot be there. The
        // status is 1, as for a file with errors; 2 is expected for a wrong command line, as in
        // the last two rows.
        QTest::newRow("--check without FILE reads QWST.txt here")
            << QStringList{QStringLiteral("--check")} << 1 << "QWST.txt: ошибка: файл не найден";
        QTest::newRow("--check a file a run goes through, with an error")
            << QStringList{QStringLiteral("--check"),
                           QStringLiteral(FIXTURES_DIR "/three-variants.txt")}
            << 1 << "Тест к уроку не готов: 1 ошибка (см. выше), хотя до конца он проходится.";
        // The same good file that gives 0 above, so status 1 can only come from the output that
        // could not be written. The word "full" in the row's name is what switches the redirection
        // on in commandLine(), so it has to stay.
        QTest::newRow("--check to a full disk")
            << QStringList{QStringLiteral("--check"), good} << 1 << "";
        QTest::newRow("two files") << QStringList{good, bad} << 2 << "";
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << 2 << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, output);
        QTemporaryDir empty;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables take precedence over LANG, so with one of them left from the machine's
        // environment the setting below would have no effect.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        // The help's English, whatever the machine's language.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(empty.path());
        const bool full =
            QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("full"));
#ifdef Q_OS_WIN
        if (full)
            QSKIP("no full device on Windows");
#endif
        // Every write to /dev/full fails as if no space were left. Standard output then goes to
        // the device and not to the pipe, so the message is looked for on standard error.
        if (full)
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        // False after 20 seconds, and also when the program could not be started, so the exit code
        // below is read only from a process that has ended.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), status);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.contains(output), qPrintable(out));
        if (full)
            QVERIFY(p.readAllStandardError().contains("отчёт не выведен"));
    }

    // The check measures at the lab's scale, as the pupils' window draws: the window grows
    // as one, so a text too long at 1 is too long at every step, and a short one fits.
    void checkAtTheLabsScale_data()
    {
        QTest::addColumn<QString>("scale");
        for (const char *s : {"1.25", "1.5", "2", "auto"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void checkAtTheLabsScale()
    {
        QFETCH(QString, scale);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("QWST.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#\nQWST:\n" + QString(100, QChar(0x428)).toUtf8() +
                "\nshort\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n");
        f.close();
        const auto check = [&](const QString &factor) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral(ORMIVAR_EXE),
                    {QStringLiteral("--check"), QStringLiteral("--scale"), factor, file});
            p.waitForFinished(20000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString atOne = check(QStringLiteral("1"));
        QVERIFY2(atOne.contains(QStringLiteral(":3: предупреждение: строка текста вопроса не "
                                               "помещается на экране")),
                 qPrintable(atOne));
        QVERIFY2(!atOne.contains(QStringLiteral(":4:")), qPrintable(atOne));
        QCOMPARE(check(scale), atOne);
    }
};

// Creates the application object before the slots run; the check needs it to measure text against
// the screen's fonts. The moc file is included after it because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
