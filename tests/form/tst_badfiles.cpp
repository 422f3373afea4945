// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Harness.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// How the question file is broken, beyond the bytes of a fixture.
enum class Source { Fixture, Missing, Folder, Fifo, Unreadable, HugeLine, NoLineFeed };
// What shows after Start.
enum class Shows { Welcome, Question, Stopped };

// Each of the three lists names all the widgets that must be visible, so one left over from
// another screen fails the comparison just as a missing one does. Adjacent literals are joined as
// they stand: the blank before each closing quote keeps Label34 and Label35 apart.
const QString Welcome = QStringLiteral(
    "Button4 Label11 Label26 Label27 Label28 Label29 Label30 Label31 Label32 Label33 Label34 "
    "Label35 Label36 Label37");
const QString Question = QStringLiteral(
    "Button1 Button3 CheckBox1 CheckBox2 CheckBox3 CheckBox4 Label9 Label10 Label11 Label20 "
    "Label21 Label22 Label23 Label24 Label25 Label30 Panel1 ProgressBar1");
const QString Stopped = QStringLiteral("Button2 Button3 Label11 Label30 Panel1");

const QByteArray Mended = "#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n";
// The leading line feed ends the huge text line that writeLarge() puts before it; the rest closes
// the question's text and gives its four variants.
const QByteArray BlockAfterHugeLine = "\nEND.\nGOTHIC:\n+\na\n-\nb\n-\nc\n-\nd\nEND.\nEXIT\n";
constexpr int MiB = 1 << 20;

QString at(int line, const QString &what)
{
    // The line number goes in first and the text last, so a percent sign in the text is never
    // taken for a place marker. at(1, NoExit) gives "Ошибка в файле вопросов QWST.txt, строка 1:
    // файл кончился, а строки «EXIT» в нём нет."
    return QStringLiteral("Ошибка в файле вопросов QWST.txt, строка %1: %2.").arg(line).arg(what);
}

QString unexpected(int line, const QString &expected, const QString &seen)
{
    // Neither argument gets quotes here, so callers pass what they need quoted with its «»: Exit
    // carries them, while Empty is a bare word for a blank line.
    return at(line, QStringLiteral("ожидалась %1, а в ней %2").arg(expected, seen));
}

// "«EXIT » похожа на «EXIT», но в ней лишний пробел в конце".
QString like(const QString &seen, const QString &keyword, const QString &cause)
{
    // The quotes are added here, unlike in unexpected(), so the words are passed bare: "EXIT", not
    // the constant Exit.
    return QStringLiteral("«%1» похожа на «%2», но %3").arg(seen, keyword, cause);
}

// A near miss at line that made the block fail further on.
QString because(int line, const QString &miss, int later, const QString &what)
{
    // Two line numbers appear: at() puts the near miss's own line in front, and later is where the
    // reading could not go on. The arguments are filled in one after another, so miss must not
    // contain a marker such as %2.
    return at(line,
              QStringLiteral("%1; из-за этого в строке %2 %3").arg(miss).arg(later).arg(what));
}

const QString NoExit = QStringLiteral("файл кончился, а строки «EXIT» в нём нет");
const QString TrailingBlank = QStringLiteral("в ней лишний пробел в конце");
const QString LowerCase = QStringLiteral("в ней строчные буквы вместо заглавных");
const QString NoQuestions = QStringLiteral("до строки «EXIT» нет ни одного вопроса (строки «#»)");
// Before the first block only "#" will do; after a block "EXIT" fits as well, hence the separate
// NextHash.
const QString FirstHash = QStringLiteral("строка «#» (начало вопроса)");
const QString NextHash = QStringLiteral("строка «#» (следующий вопрос) или «EXIT»");
const QString Qwst = QStringLiteral("строка «QWST:»");
const QString QuestionText = QStringLiteral("строка текста вопроса или «END.»");
const QString Gothic = QStringLiteral("строка «GOTHIC:»");
const QString Mark = QStringLiteral("отметка варианта ответа («+», если он верный) или «END.»");
const QString VariantText = QStringLiteral("строка текста варианта ответа");
const QString Exit = QStringLiteral("«EXIT»");
const QString Empty = QStringLiteral("пусто");

#ifndef Q_OS_WIN
// Starts a new peak: the high-water mark drops to what is resident now.
bool resetPeak()
{
    // Linux takes the value 5 here as a request to reset the peak resident size of this process,
    // which badFiles() reads back as VmHWM.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
#endif

// Writes head, then megabytes of 'x', then tail, a megabyte at a time.
bool writeLarge(const QString &path, const QByteArray &head, int megabytes, const QByteArray &tail)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return false;
    // One chunk is reused, so the test itself needs a single megabyte. Building the 100 MB in
    // memory would raise the very peak that badFiles() measures.
    const QByteArray chunk(MiB, 'x');
    for (int i = 0; i < megabytes; ++i)
        if (f.write(chunk) != chunk.size())
            return false;
    // An empty tail is fine: nothing is written and 0 equals its size.
    return f.write(tail) == tail.size();
}

} // namespace

// Lets the enums travel through the test table as QVariant values. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Shows)

// Every kind of bad question file the program must live with: what it shows,
// that Again and Exit still work afterwards, and that nothing gets written.
class TestBadFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this first and then runs badFiles() once for each row. A file that can't be
    // opened leaves the welcome screen up; one that opens but can't be read as questions leads to
    // the Stopped screen.
    void badFiles_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("box"); // empty: none
        QTest::addColumn<Shows>("shows");
        QTest::addColumn<QString>("panel");    // for a question: its text lines, '|' between
        QTest::addColumn<QString>("captions"); // for a question: its variants, '|' between
        // Left out, panel and captions are null strings, and badFiles() then skips comparing them.
        // The values must be streamed in the order in which the columns were added.
        const auto row = [](const char *name, Source source, const char *fixture,
                            const QString &box, Shows shows, const QString &panel = QString(),
                            const QString &captions = QString()) {
            QTest::newRow(name) << source << QString::fromLatin1(fixture) << box << shows << panel
                                << captions;
        };
        const auto file = [&](const char *name, const char *fixture, const QString &box) {
            row(name, Source::Fixture, fixture, box, Shows::Stopped);
        };

        const QString denied = QStringLiteral("File access denied.");
        row("no file", Source::Missing, "", QStringLiteral("File not found."), Shows::Welcome);
        row("a folder in its place", Source::Folder, "", denied, Shows::Welcome);
        row("a FIFO in its place: refused even to root", Source::Fifo, "", denied, Shows::Welcome);
        row("a file nobody may read", Source::Unreadable, "", denied, Shows::Welcome);

        file("empty", "bad-empty.txt", at(1, NoExit));
        // Encodings as teachers save them show as they were written.
        const QString russianText =
            QStringLiteral("Сколько бит в одном байте?|Выберите один ответ.");
        const QString russianVariants = QStringLiteral("четыре|восемь|шестнадцать|два");
        for (const char *f :
             {"russian-utf16le-bom.txt", "russian-utf16be-bom.txt", "russian-utf32le-bom.txt",
              "russian-koi8r.txt", "russian-cp866.txt", "russian-utf8-one-cp1251-word.txt"})
            row(f, Source::Fixture, f, QString(), Shows::Question, russianText, russianVariants);
        file("line feeds only", "bad-line-feeds-only.txt", at(5, NoExit));
        row("no final line feed: fine", Source::Fixture, "no-final-line-feed.txt", QString(),
            Shows::Question, QStringLiteral("What is 2 + 2?|Pick one."),
            QStringLiteral("3|4|5|22"));
        // The comparison covers the full length, so a text cut off at the NUL, a plain "A", would
        // fail.
        const QChar nul(0);
        row("NUL inside lines: kept and shown", Source::Fixture, "bad-nul-in-line.txt", QString(),
            Shows::Question, QStringLiteral("A") + nul + QStringLiteral("B"),
            QStringLiteral("x") + nul + QStringLiteral("y|b|c|d"));
        // The panel must hold the first TextLine::Keep characters and an ellipsis. The variants a
        // to d come after the huge line, so they show that the reader found its end and went on.
        row("a 100 MB line: its head shows", Source::HugeLine, "", QString(), Shows::Question,
            QString(TextLine::Keep, QLatin1Char('x')) + QChar(0x2026), QStringLiteral("a|b|c|d"));
        row("50 MB without a line feed", Source::NoLineFeed, "", at(2, NoExit), Shows::Stopped);

        file("EXIT missing", "no-exit.txt", at(4, NoExit));
        file("the file ends right after GOTHIC:", "bad-ends-after-gothic.txt", at(6, NoExit));
        file("only EXIT: no questions", "only-exit.txt", at(1, NoQuestions));
        // A damaged keyword is named where it stands, and for what is there.
        file("'# ' with a trailing blank starts no question", "bad-hash-trailing-blank.txt",
             at(1, like(QStringLiteral("# "), QStringLiteral("#"), TrailingBlank)));
        file("'Exit' in the wrong case", "bad-mixed-case-exit.txt",
             at(15, like(QStringLiteral("Exit"), QStringLiteral("EXIT"), LowerCase)));
        file("'EXIT ' last in a 44-line file", "damaged-exit-trailing-blank.txt",
             at(44, like(QStringLiteral("EXIT "), QStringLiteral("EXIT"), TrailingBlank)));
        file("'exit' last in a 44-line file", "damaged-exit-lower-case.txt",
             at(44, like(QStringLiteral("exit"), QStringLiteral("EXIT"), LowerCase)));
        // The last letter of the first word is the Cyrillic Т, which looks just like the Latin
        // one. Retyped in Latin, the expected message would no longer match.
        file("'EXIT' with a Russian letter", "damaged-exit-russian-letter.txt",
             at(44, like(QStringLiteral("EXIТ"), QStringLiteral("EXIT"),
                         QStringLiteral("в слове «EXIT» буква «Т» русская"))));
        file("CR CR LF line ends", "damaged-cr-cr-lf.txt",
             at(1, QStringLiteral("каждая строка файла кончается двумя знаками CR перед LF (CR "
                                  "CR LF), и ни одно служебное слово не читается: сохраните его "
                                  "с концами строк CR LF")));
        file("CR-only line ends", "damaged-cr-only.txt",
             at(1, QStringLiteral("строки в файле разделены одним знаком CR (так сохраняли "
                                  "старые редакторы), и весь файл читается как одна строка: "
                                  "сохраните его с концами строк CR LF")));
        // The message shows a tab as the visible sign U+2409, since a real tab would look like
        // blanks.
        file("'QWST:' and a tab", "damaged-qwst-tab.txt",
             at(2, like(QStringLiteral("QWST:\u2409"), QStringLiteral("QWST:"),
                        QStringLiteral("в ней знак табуляции"))));
        file("'gothic:' in the wrong case", "bad-lower-case-gothic.txt",
             at(5, like(QStringLiteral("gothic:"), QStringLiteral("GOTHIC:"), LowerCase)));
        file("a blank line before the first block", "bad-blank-first-line.txt",
             unexpected(1, FirstHash, Empty));
        file("a blank line between blocks", "blank-line-between-blocks.txt",
             unexpected(15, NextHash, Empty));

        file("'end.' in the wrong case", "bad-lower-case-end.txt",
             because(4, like(QStringLiteral("end."), QStringLiteral("END."), LowerCase), 15,
                     QStringLiteral("ожидалась %1, а в ней %2").arg(Gothic, Exit)));
        file("'END. ' with a trailing blank", "bad-end-trailing-blank.txt",
             because(4, like(QStringLiteral("END. "), QStringLiteral("END."), TrailingBlank), 15,
                     QStringLiteral("ожидалась %1, а в ней %2").arg(Gothic, Exit)));
        // Here the text is closed properly and no near miss comes before, so the message names one
        // line only.
        file("EXIT where GOTHIC: belongs", "bad-no-variants-before-exit.txt",
             unexpected(5, Gothic, Exit));
        file("EXIT right after '#'", "bad-no-qwst-before-exit.txt", unexpected(2, Qwst, Exit));
        file("cut short in its text", "cut-in-text.txt", unexpected(4, QuestionText, Exit));
        // The expected words depend on where the block breaks off: after a mark only the variant's
        // text fits, while right after GOTHIC: it is a mark or END.
        file("cut short in its variants", "cut-in-variants.txt", unexpected(9, VariantText, Exit));
        file("cut short right after GOTHIC:", "bad-cut-after-gothic.txt",
             unexpected(6, Mark, Exit));
        file("the first block without '#'", "bad-first-block-without-hash.txt",
             unexpected(1, FirstHash, QStringLiteral("«QWST:»")));
        // A lone "#" is not accepted as text, so a forgotten END. is reported where the next block
        // begins.
        file("'#' in a question's text", "bad-text-swallows-block.txt",
             unexpected(4, QuestionText, QStringLiteral("«#»")));
        file("'#' as a variant's text", "bad-hash-as-variant.txt",
             unexpected(7, VariantText, QStringLiteral("«#»")));
        file("END. forgotten after the variants", "bad-variants-run-past-exit.txt",
             unexpected(14, Mark, Exit));

        // The kinds besides the ticked question.
        const QString Answer = QStringLiteral("строка «Ответ: …» или «END.»");
        file("a typed answer's line with no answer", "bad-typed-empty-answer.txt",
             at(5, QStringLiteral("после «Ответ:» нет ответа")));
        file("a mark among the typed answers", "bad-typed-mark-among-answers.txt",
             unexpected(6, Answer, QStringLiteral("«+»")));
        file("EXIT before a typed answer's END.", "bad-typed-exit-before-end.txt",
             unexpected(6, Answer, Exit));
        file("a picture that is not there", "bad-picture-missing.txt",
             at(4, QStringLiteral("файла рисунка «graf1.png» нет рядом с файлом вопросов")));
        file("a picture up out of the folder", "bad-picture-way-up.txt",
             at(4, QStringLiteral("имя рисунка ведёт из папки файла вопросов («..»)")));
        row("code: the fences take no line, a tab four blanks", Source::Fixture, "code-lines.txt",
            QString(), Shows::Question,
            QStringLiteral("What does it print?|for i in range(2):|    print(i)"),
            QStringLiteral("0 1|1 2|0|2"));
    }

    void badFiles()
    {
        QFETCH(Source, source);
        QFETCH(QString, fixture);
        QFETCH(QString, box);
        QFETCH(Shows, shows);
        QFETCH(QString, panel);
        QFETCH(QString, captions);
#ifdef Q_OS_WIN
        if (source == Source::Fifo || source == Source::Unreadable)
            QSKIP("no FIFOs and no mode bits on Windows");
#else
        if (source == Source::Unreadable && ::geteuid() == 0)
            QSKIP("root reads any file; the FIFO row shows the same refusal");
#endif

        Harness h;
        const QString path = h.dir.filePath(QStringLiteral("QWST.txt"));
        // mkfifo() and chmod() take the path as bytes in the file system's encoding.
        const QByteArray name = QFile::encodeName(path);
        switch (source) {
        // The :: is needed: the local string made by QFETCH hides the function of the same name.
        case Source::Fixture: h.write(::fixture(fixture)); break;
        case Source::Missing: break;
        case Source::Folder: QVERIFY(QDir(h.dir.path()).mkdir(QStringLiteral("QWST.txt"))); break;
#ifndef Q_OS_WIN
        // The mode allows reading, so the refusal must come from the kind of file. Opening a FIFO
        // for reading normally waits for a writer, and none ever comes here.
        case Source::Fifo: QCOMPARE(::mkfifo(name.constData(), 0644), 0); break;
        case Source::Unreadable:
            // The contents are good and are written before the mode is taken away, so the missing
            // permission is the one thing wrong.
            h.write(Mended);
            QCOMPARE(::chmod(name.constData(), 0), 0);
            break;
#else
        case Source::Fifo:
        // These rows were skipped above; the cases stay so that the switch names every Source.
        case Source::Unreadable: Q_UNUSED(name); break;
#endif
        case Source::HugeLine:
            QVERIFY(writeLarge(path, "#\nQWST:\n", 100, BlockAfterHugeLine));
            break;
        case Source::NoLineFeed: QVERIFY(writeLarge(path, "#", 50, QByteArray())); break;
        }

        const bool large = source == Source::HugeLine || source == Source::NoLineFeed;
#ifdef Q_OS_WIN
        // Windows keeps the peak since the start: its rise bounds what the reading took.
        const qint64 resident = procStatus("VmHWM:");
#else
        // Earlier rows run in the same process and may have left a higher peak, which would hide
        // the growth. The reset must therefore come before the start.
        QVERIFY(!large || resetPeak());
        const qint64 resident = procStatus("VmRSS:");
#endif
        h.start();
        const qint64 grown = procStatus("VmHWM:") - resident;

        QCOMPARE(h.boxes, box.isEmpty() ? QStringList() : QStringList{box});
        const QString screen = shows == Shows::Welcome    ? Welcome
                               : shows == Shows::Question ? Question
                                                          : Stopped;
        QCOMPARE(h.visible(), Harness::names(screen));
        // The figures are in kB, so the limit is 16 MB, well below the 50 and 100 MB files: a
        // reader that kept the whole line would exceed it.
        if (large)
            QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));
        // Null means the row expects nothing here; an empty string would still be compared.
        if (!panel.isNull()) {
            QCOMPARE(h.panelText(), panel);
            QCOMPARE(h.captions(), captions);
        }
        if (shows == Shows::Stopped) {
            // The panel repeats the box between its heading and its advice.
            const QStringList lines = h.panelText().split(QLatin1Char('|'));
            // Heading, at least one line of the message and two lines of advice make four.
            QVERIFY(lines.size() > 3);
            QCOMPARE(lines.first(), QStringLiteral("Проверку знаний пришлось остановить:"));
            // Drops the heading and the last two lines: of six lines, mid(1, 3) keeps the second
            // to the fourth. They are joined with blanks because the panel breaks the message into
            // lines.
            QCOMPARE(lines.mid(1, lines.size() - 3).join(QLatin1Char(' ')), box);
        }

        // Again (or Start, while the welcome screen stays) reads the file afresh.
        if (shows == Shows::Question) {
            // The bound of ten keeps a run that never ends from hanging the test; the check after
            // the loop then fails.
            for (int n = 0; n < 10 && h.form->Button1->isVisible(); ++n)
                h.next();
            QVERIFY(h.form->Label19->isVisible());
            h.again();
            QCOMPARE(h.boxes, QStringList());
            QCOMPARE(h.visible(), Harness::names(Question));
            QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("1"));
        } else {
            const bool welcome = shows == Shows::Welcome;
            welcome ? h.start() : h.again();
            // The list still holds the first box, so the second attempt must add exactly one more
            // with the same words.
            QCOMPARE(h.boxes, (QStringList{box, box}));
            QCOMPARE(h.visible(), Harness::names(screen));

            // Mended between runs, the file runs.
            if (source == Source::Folder)
                QVERIFY(QDir(h.dir.path()).rmdir(QStringLiteral("QWST.txt")));
#ifndef Q_OS_WIN
            // Windows keeps a removed name while the stopped run holds the file: write over it.
            else
                QFile::remove(path);
#endif
            // What stood in the way has to be gone first: a folder can't be written as a file, a
            // FIFO would wait for a reader, and a file with mode 0 refuses to open.
            h.write(Mended);
            welcome ? h.start() : h.again();
            // Still the two boxes from before: the mended file adds none.
            QCOMPARE(h.boxes.size(), 2);
            QCOMPARE(h.visible(), Harness::names(Question));
            QCOMPARE(h.panelText(), QStringLiteral("Q"));
        }

        QTest::mouseClick(h.button(QStringLiteral("Button3")), Qt::LeftButton);
        QVERIFY(!h.form->isVisible());
        // Hidden and System make the listing include dot files and special files too, so whatever
        // else the program left in the folder would show.
        QCOMPARE(
            QDir(h.dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("QWST.txt")});
    }
};

QTEST_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
