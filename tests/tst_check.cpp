/*
 * Feeds question files to the checker and compares the line and kind of each problem, the verdict
 * on the run and the start of the first message. A table supplies the bytes, written inline or
 * read from a fixture; each row is written to a temporary folder, checked, and its report reduced
 * to a short string such as «15:e 16:e». Separate slots take the example file, for its totals, and
 * a file that does not exist. The last table starts the built program in an empty folder and looks
 * at its exit status and standard output.
 */
#include "Harness.h"
#include "QuestionCheck.h"

#include <QProcess>

namespace {

// "LINE:e" for an error, "LINE:w" for a warning, in the order reported.
QString shape(const CheckReport &r)
{
    // The order of the problems is kept, not sorted by line, so a row also fixes the order in
    // which the checker reports them.
    QStringList s;
    for (const CheckProblem &p : r.problems)
        s << QStringLiteral("%1:%2").arg(p.line).arg(p.warning ? QLatin1Char('w')
                                                               : QLatin1Char('e'));
    return s.join(QLatin1Char(' '));
}

QByteArray block(const QByteArray &text, const QByteArray &variants)
{
    return "#\nQWST:\n" + text + "END.\nGOTHIC:\n" + variants + "END.\n";
}

const QByteArray Four = "+\na\n-\nb\n-\nc\n-\nd\n";

} // namespace

class TestCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Each call overwrites the same file, so a returned path is good only until the next call. The
    // file is closed as f goes out of scope, which puts the bytes on disk before the checker opens
    // the path.
    QString put(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("QWST.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void problems_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problems");
        // Kept apart from the problems because an error does not always stop a run: the rows with
        // three and five variants expect an error and still true.
        QTest::addColumn<bool>("goesThrough");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("well formed")
            << fixture(QStringLiteral("two-questions-crlf.txt")) << "" << true << "";
        QTest::newRow("blank line between blocks")
            << fixture(QStringLiteral("blank-line-between-blocks.txt")) << "15:e" << false
            << "пустая строка между вопросами";
        QTest::newRow("keyword in the wrong case")
            << block("Q\n", Four) + "exit\n"
            << "15:e 16:e" << false
            << "ожидалась строка «#» (начало вопроса) или «EXIT», а в ней «exit» — служебное "
               "слово пишется точно «EXIT», без пробелов";
        QTest::newRow("keyword with a trailing blank")
            << QByteArray("#\nQWST: \nQ\n") << "2:e 4:e" << false << "ожидалась строка «QWST:»";
        QTest::newRow("QWST: missing")
            << "#\nGOTHIC:\n" + Four + "END.\nEXIT\n"
            << "2:e" << false << "ожидалась строка «QWST:», а в ней «GOTHIC:»";
        QTest::newRow("GOTHIC: misspelt")
            << QByteArray("#\nQWST:\nQ\nEND.\nGOTHIK:\n+\na\nEND.\nEXIT\n") << "5:e" << false
            << "ожидалась строка «GOTHIC:», а в ней «GOTHIK:»";
        QTest::newRow("three variants") << fixture(QStringLiteral("three-variants.txt")) << "19:e"
                                        << true << "у вопроса 3 вариант(а) ответа вместо четырёх";
        QTest::newRow("five variants") << fixture(QStringLiteral("five-variants.txt")) << "5:e"
                                       << true << "у вопроса 5 вариантов ответа";
        QTest::newRow("no correct variant") << block("Q\n", "-\na\n-\nb\n-\nc\n-\nd\n") + "EXIT\n"
                                            << "5:w" << true << "ни один вариант не отмечен";
        QTest::newRow("'+' with a blank") << fixture(QStringLiteral("mark-lines.txt")) << "6:w"
                                          << true << "отметка «+ » не считается верной";
        QTest::newRow("text line '#'") << block("a\n#\n", Four) + "EXIT\n"
                                       << "4:e" << false << "строка текста «#» считается началом";
        QTest::newRow("text line 'EXIT'") << block("EXIT\n", Four) + "EXIT\n"
                                          << "3:e" << false << "строка текста «EXIT»";
        // Only the exact spelling ends the text, so this line stays text and earns a warning,
        // while «EXIT» in the row above is an error.
        QTest::newRow("text line 'end.'") << block("end.\n", Four) + "EXIT\n"
                                          << "3:w" << true << "«end.» похожа на «END.»";
        QTest::newRow("variant text 'END.'")
            << block("Q\n", "+\nEND.\n") + "EXIT\n"
            << "7:e 5:e 8:e" << false << "текст варианта «END.» заканчивает список вариантов";
        QTest::newRow("ten text lines") << fixture(QStringLiteral("ten-text-lines.txt")) << "11:w"
                                        << true << "в тексте вопроса 10 строк";
        QTest::newRow("ends before EXIT")
            << fixture(QStringLiteral("no-exit.txt")) << "4:e" << false
            << "файл кончился, а ожидалась строка текста вопроса";
        QTest::newRow("ends right after GOTHIC:")
            << QByteArray("#\nQWST:\nQ\nEND.\nGOTHIC:\n") << "6:e" << false
            << "файл кончился, а ожидалась отметка варианта";
        QTest::newRow("cut in its variants") << fixture(QStringLiteral("cut-in-variants.txt"))
                                             << "9:e 10:e" << false << "текст варианта «EXIT»";
        QTest::newRow("only EXIT") << fixture(QStringLiteral("only-exit.txt")) << "1:e" << false
                                   << "до строки «EXIT» нет ни одного вопроса";
        QTest::newRow("empty file") << QByteArray() << "1:e" << false << "файл кончился";
    }
    void problems()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problems);
        QFETCH(bool, goesThrough);
        QFETCH(QString, firstText);
        const CheckReport r = checkQuestionFile(put(file));
        QCOMPARE(shape(r), problems);
        QCOMPARE(r.runGoesThrough, goesThrough);
        // The first message is matched by its beginning only, so a row need not spell out the
        // rest. A row with no problems leaves the text empty, which also keeps first() from being
        // called on an empty list.
        if (!firstText.isEmpty())
            QVERIFY2(r.problems.first().text.startsWith(firstText),
                     qPrintable(r.problems.first().text));
        // A run that fails always comes with an error to show for it.
        QVERIFY(goesThrough || r.errors() > 0);
    }

    void summary()
    {
        const CheckReport r = checkQuestionFile(QStringLiteral(EXAMPLES_DIR "/QWST.txt"));
        QCOMPARE(r.problems.size(), 0);
        QVERIFY(r.runGoesThrough);
        QCOMPARE(r.encoding, QStringLiteral("Windows-1251"));
        const QString text = formatReport(QStringLiteral("QWST.txt"), r);
        QVERIFY2(text.contains(QStringLiteral("Кодировка: Windows-1251")), qPrintable(text));
        // The totals come to 4 points and 20 seconds a question: 28 × 4 = 112 and 28 × 20 = 560
        // seconds, which is 9 × 60 + 20.
        QVERIFY(text.contains(QStringLiteral(
            "Вопросов: 28, наибольший балл: 112, время на тест: 560 с (9 мин 20 с)")));
        QVERIFY(text.contains(QStringLiteral("Тест проходится до конца.")));
    }

    void missingFile()
    {
        // No other slot writes a file of this name into the shared folder, so the result does not
        // depend on the order of the slots.
        const CheckReport r = checkQuestionFile(dir.filePath(QStringLiteral("nothing.txt")));
        QVERIFY(!r.runGoesThrough);
        QCOMPARE(r.problems.size(), 1);
        QCOMPARE(r.problems.first().text, QStringLiteral("File not found."));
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
            << "blank-line-between-blocks.txt:15: ошибка: пустая строка";
        QTest::newRow("--check without FILE reads QWST.txt here")
            << QStringList{QStringLiteral("--check")} << 1 << "QWST.txt: ошибка: File not found.";
        QTest::newRow("two files") << QStringList{good, bad} << 2 << "";
        QTest::newRow("an unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << 1 << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, output);
        // The program runs in a new, empty folder. The row that gives --check without FILE relies
        // on this: a QWST.txt in the working folder would be read and change the result.
        QTemporaryDir empty;
        QProcess p;
        p.setWorkingDirectory(empty.path());
        p.start(QStringLiteral(ORMIVAR_EXE), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), status);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // An empty expected output is contained in everything, so such rows test the exit status
        // alone.
        QVERIFY2(out.contains(output), qPrintable(out));
    }
};

QTEST_MAIN(TestCheck)
#include "tst_check.moc"
