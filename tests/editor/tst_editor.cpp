// SPDX-License-Identifier: GPL-3.0-or-later
// The test editor driven as a teacher drives it: fields typed into, boxes ticked, keys
// pressed, offscreen, with every box and dialog answered by the test.
#include "editor/EditorWindow.h"
#include "exchange/Exchange.h"
#include "form/AppErrors.h"
#include "form/FocusMark.h"
#include "form/Unit1.h"
#include "questions/PictureFile.h"
#include "questions/QuestionModel.h"
#include "questions/TextFile.h"
#include "support/Fixtures.h"
#include "support/Svg.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace Model = QuestionModel;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The question files of the tests and the guide that a run goes through to its end.
QStringList validQuestionFiles()
{
    QStringList out;
    for (const char *root : {FIXTURES_DIR, EXAMPLES_DIR}) {
        QDirIterator it(QString::fromUtf8(root), {QStringLiteral("*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (Model::read(path).ok())
                out << path;
        }
    }
    out.sort();
    return out;
}

template <class W> W *named(QWidget *in, const QString &name)
{
    for (W *w : in->findChildren<W *>())
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}

// An editor whose boxes and dialogs are the test's.
struct Editor {
    QTemporaryDir dir;
    EditorWindow window;
    QStringList told;
    int asked = 0;
    EditorWindow::Unsaved answer = EditorWindow::Unsaved::Cancel;
    QString saveName, pictureName, bankName;

    Editor()
    {
        window.Tell = [this](const QString &text) { told << text; };
        window.AskUnsaved = [this] {
            ++asked;
            return answer;
        };
        window.ChooseSaveName = [this](bool) { return saveName; };
        window.ChoosePicture = [this] { return pictureName; };
        window.ChooseBank = [this] { return bankName; };
        window.show();
    }
    // A copy of a question file's folder, the file opened from there.
    QString openCopy(const QString &original)
    {
        const QDir from = QFileInfo(original).absoluteDir();
        QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            put(dir.filePath(from.relativeFilePath(f)), bytesOf(f));
        }
        const QString copy = dir.filePath(QFileInfo(original).fileName());
        if (!window.open(copy))
            return QString();
        return copy;
    }
    QPlainTextEdit *text()
    {
        return named<QPlainTextEdit>(&window, QStringLiteral("Текст вопроса"));
    }
    QLineEdit *variant(int k)
    {
        return named<QLineEdit>(&window, QStringLiteral("Вариант %1").arg(k + 1));
    }
    QCheckBox *right(int k)
    {
        return named<QCheckBox>(&window, QStringLiteral("Вариант %1 верный").arg(k + 1));
    }
    QListWidget *list() { return named<QListWidget>(&window, QStringLiteral("Вопросы")); }
    QListWidget *checkList()
    {
        return named<QListWidget>(&window, QStringLiteral("Проверка: ошибки и предупреждения"));
    }
    QList<EditorWindow::Message> importNotes()
    {
        QList<EditorWindow::Message> out;
        for (const EditorWindow::Message &m : window.messages())
            if (!m.bank.isEmpty())
                out << m;
        return out;
    }
};

// The blocks --import writes for a bank: what the editor's import must bring in too.
std::vector<Model::Block> importedByCommand(const QString &bank, const QString &folder)
{
    const QString to = folder + QStringLiteral("/by-command.txt");
    std::FILE *sink = std::fopen("/dev/null", "w");
    const int status = Exchange::runImport(bank, to, sink);
    std::fclose(sink);
    return status == 0 ? Model::read(to).blocks : std::vector<Model::Block>();
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No box of the run may wait for a click here.
        AppErrors::setPresenter([](const QString &, const QString &text) {
            QFAIL(qPrintable(QStringLiteral("a box: ") + text));
        });
    }

    void untouchedKeepsItsBytes_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList files = validQuestionFiles();
        QVERIFY(files.size() > 20);
        for (const QString &f : files)
            QTest::newRow(qPrintable(QDir(QStringLiteral(EXAMPLES_DIR "/..")).relativeFilePath(f)))
                << f;
    }
    void untouchedKeepsItsBytes()
    {
        QFETCH(QString, file);
        Editor e;
        const QString copy = e.openCopy(file);
        QVERIFY(!copy.isEmpty());
        QVERIFY(e.window.undoStack()->isClean());
        const bool saved = e.window.save();
        QCOMPARE(bytesOf(copy), bytesOf(file));
        // Only a test a run cannot go through is refused, and then with the reason.
        QCOMPARE(saved, e.window.runnable());
        QCOMPARE(e.told.isEmpty(), saved);
    }

    void oneMarkChangesOneLine()
    {
        Editor e;
        const QString original = QStringLiteral(EXAMPLES_DIR "/QWST.txt");
        const QString copy = e.openCopy(original);
        const Model::Document doc = e.window.document();
        // The first wrong variant of a question with variants.
        int block = -1, k = -1;
        for (int b = 0; b < int(doc.blocks.size()) && block < 0; ++b)
            for (int v = 0; v < doc.blocks[size_t(b)].shownVariants() && block < 0; ++v)
                if (doc.blocks[size_t(b)].kind == Model::Kind::Ticked &&
                    !doc.blocks[size_t(b)].variants[size_t(v)].keyed())
                    block = b, k = v;
        QVERIFY(block >= 0);
        e.window.select(block);
        QVERIFY(!e.right(k)->isChecked());
        QTest::mouseClick(e.right(k), Qt::LeftButton);
        QVERIFY(e.right(k)->isChecked());
        QVERIFY(e.window.save());
        const QList<QByteArray> before = bytesOf(original).split('\n');
        const QList<QByteArray> after = bytesOf(copy).split('\n');
        QCOMPARE(after.size(), before.size());
        const qint64 markLine = doc.blocks[size_t(block)].variants[size_t(k)].mark.number;
        for (int i = 0; i < before.size(); ++i)
            if (i + 1 == markLine)
                QCOMPARE(after[i], QByteArray("+") + (before[i].endsWith('\r') ? "\r" : ""));
            else
                QCOMPARE(after[i], before[i]);

        // Undone, the file's own bytes again; redone, the change again.
        e.window.undoStack()->undo();
        QVERIFY(!e.right(k)->isChecked());
        QCOMPARE(Model::write(e.window.document()), bytesOf(original));
        e.window.undoStack()->redo();
        QVERIFY(e.right(k)->isChecked());
        QCOMPARE(Model::write(e.window.document()), bytesOf(copy));
    }

    void editsInTheFilesEncoding()
    {
        Editor e;
        const QString original = QStringLiteral(FIXTURES_DIR "/cp1251-crlf.txt");
        const QString copy = e.openCopy(original);
        QCOMPARE(e.window.document().encoding, TextEncoding::Windows1251);
        const qint64 line = e.window.document().blocks[0].variants[0].text.number;
        const QString typed = QStringLiteral("Ёжик в тумане");
        e.variant(0)->selectAll();
        e.variant(0)->insert(typed);
        QVERIFY(e.window.save());
        const QList<QByteArray> before = bytesOf(original).split('\n');
        const QList<QByteArray> after = bytesOf(copy).split('\n');
        QCOMPARE(after.size(), before.size());
        // «Ёжик в тумане» in Windows-1251, as bytes: no encoder of this Qt's to agree with.
        const QByteArray cp1251("\xA8\xE6\xE8\xEA\x20\xE2\x20\xF2\xF3\xEC\xE0\xED\xE5");
        for (int i = 0; i < before.size(); ++i)
            QCOMPARE(after[i], i + 1 == line ? cp1251 + '\r' : before[i]);

        // A character Windows-1251 has no byte for: marked, not saved over the test.
        e.variant(0)->insert(QStringLiteral("\u263A"));
        e.window.refreshNow();
        QVERIFY(std::any_of(e.window.messages().begin(), e.window.messages().end(),
                            [](const EditorWindow::Message &m) {
                                return m.place.field == TestEdit::Field::Variant &&
                                       m.place.variant == 0;
                            }));
        QVERIFY(!e.window.save());
        QCOMPARE(e.told.size(), 1);
        QCOMPARE(bytesOf(copy).split('\n'), after);
    }

    void aBrokenFileIsNotSavedOver_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : {"bad-text-swallows-block.txt", "bad-variants-run-past-exit.txt",
                              "damaged-exit-trailing-blank.txt", "bad-picture-missing.txt"})
            QTest::newRow(f) << QStringLiteral(FIXTURES_DIR "/") + QLatin1String(f);
    }
    void aBrokenFileIsNotSavedOver()
    {
        QFETCH(QString, file);
        Editor e;
        const QString copy = e.openCopy(file);
        QVERIFY(!copy.isEmpty());
        QVERIFY(!e.window.document().ok());
        QVERIFY(!e.window.save());
        QCOMPARE(e.told.size(), 1);
        QCOMPARE(bytesOf(copy), bytesOf(file));
    }

    void typingUndoesAsOneStep()
    {
        Editor e;
        e.window.newTest();
        const QByteArray fresh = Model::write(e.window.document());
        e.variant(1)->setFocus();
        QTest::keyClicks(e.variant(1), QStringLiteral(" eight"));
        QCOMPARE(e.window.document().blocks[0].variants[1].text.text, e.variant(1)->text());
        QCOMPARE(e.window.undoStack()->count(), 1);
        e.window.undoStack()->undo();
        QCOMPARE(Model::write(e.window.document()), fresh);
    }

    void newTestPassesTheCheck()
    {
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("новый.txt"));
        QVERIFY(e.window.save());
        const QByteArray bytes = bytesOf(e.saveName);
        QVERIFY(!bytes.contains('\r'));
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
        const CheckReport r = checkQuestionFile(e.saveName);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(r.errors(), 0);
        QVERIFY(r.guessWarnings().isEmpty());
        QCOMPARE(r.questions, qint64(1));
        QCOMPARE(e.window.path(), QFileInfo(e.saveName).absoluteFilePath());
        QVERIFY(e.window.undoStack()->isClean());
    }

    void previewIsTheRunsScreen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("block");
        QTest::newRow("the sample's first question")
            << QStringLiteral(EXAMPLES_DIR "/QWST.txt") << 0;
        QTest::newRow("the sample's last question")
            << QStringLiteral(EXAMPLES_DIR "/QWST.txt") << -1;
        for (int b = 0; b < 3; ++b)
            QTest::newRow(qPrintable(QStringLiteral("the guide's kinds, question %1").arg(b + 1)))
                << QStringLiteral(EXAMPLES_DIR "/guide/виды/QWST.txt") << b;
        QTest::newRow("code lines") << QStringLiteral(FIXTURES_DIR "/code-lines.txt") << 0;
        QTest::newRow("Windows-1251 with CR LF")
            << QStringLiteral(FIXTURES_DIR "/cp1251-crlf.txt") << 0;
        const char *kinds[] = {"one answer of four", "one answer, true or false, its own worth",
                               "several answers, its own worth", "a typed answer, its own worth"};
        for (int b = 0; b < 4; ++b)
            QTest::newRow(kinds[b])
                << QStringLiteral(FIXTURES_DIR "/single-choice-and-worth.txt") << b;
    }
    void previewIsTheRunsScreen()
    {
        QFETCH(QString, file);
        QFETCH(int, block);
        if (namesSvg(file) && !svgReadable())
            QSKIP("an SVG picture, and this Qt has no SVG image plugin (the Windows build's)");
        Editor e;
        const QString copy = e.openCopy(file);
        const Model::Document &doc = e.window.document();
        if (block < 0)
            block = int(doc.blocks.size()) - 1;
        QVERIFY(block < int(doc.blocks.size()));
        e.window.select(block);
        e.window.refreshNow();
        QVERIFY2(e.window.previewProblem().isEmpty(), qPrintable(e.window.previewProblem()));

        // The run of that question alone, its lines cut from the file as it is on disk.
        const QList<QByteArray> lines = bytesOf(copy).split('\n');
        const Model::Block &b = doc.blocks[size_t(block)];
        QByteArray one;
        for (qint64 n = 1; n <= qint64(doc.headLines.size()); ++n)
            one += lines[int(n - 1)] + '\n';
        for (qint64 n = b.line; n <= b.endLine; ++n)
            one += lines[int(n - 1)] + '\n';
        one += "EXIT\n";
        const QString alone = e.dir.filePath(QStringLiteral("alone/") + QFileInfo(copy).fileName());
        put(alone, one);
        if (b.picture >= 0)
            put(QFileInfo(alone).absoluteDir().filePath(b.pictureName),
                bytesOf(QFileInfo(copy).absoluteDir().filePath(b.pictureName)));
        TForm1 run;
        run.Timer1->stop();
        run.QuestionFileName = alone;
        run.show();
        run.Button4Click();
        run.Timer1->stop();

        TForm1 *preview = e.window.preview();
        QCOMPARE(preview->size(), run.size());
        QCOMPARE(preview->Label1->text(), run.Label1->text());
        for (QCheckBox *box : {run.CheckBox1, run.CheckBox2, run.CheckBox3, run.CheckBox4}) {
            auto *mine = preview->findChild<QCheckBox *>(box->objectName());
            QCOMPARE(mine->text(), box->text());
            QCOMPARE(mine->isVisibleTo(preview), box->isVisibleTo(&run));
            // One answer: radio buttons on both screens.
            QCOMPARE(mine->property(FocusMarkStyle::RadioLook).toBool(), b.single);
            QCOMPARE(box->property(FocusMarkStyle::RadioLook).toBool(), b.single);
        }
        for (QLabel *label : run.findChildren<QLabel *>()) {
            auto *mine = preview->findChild<QLabel *>(label->objectName());
            QVERIFY(mine);
            QCOMPARE(mine->text(), label->text());
            QCOMPARE(mine->isVisibleTo(preview), label->isVisibleTo(&run));
        }
        QCOMPARE(preview->grab().toImage(), run.grab().toImage());
    }

    void brokenInputs_data()
    {
        QTest::addColumn<QString>("field"); // "text" or "variant"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("marked");
        QTest::newRow("a text line EXIT") << "text"
                                          << "EXIT" << true;
        QTest::newRow("a text line #") << "text"
                                       << "#" << true;
        QTest::newRow("a text line END.") << "text"
                                          << "END." << true;
        QTest::newRow("a variant END.") << "variant"
                                        << "END." << true;
        QTest::newRow("a variant #") << "variant"
                                     << "#" << true;
        QTest::newRow("a control character in a variant") << "variant"
                                                          << "a\x01b" << true;
        QTest::newRow("a NUL in the text")
            << "text" << QStringLiteral("a%1b").arg(QChar(0)) << true;
        QTest::newRow("10,000 characters in the text") << "text" << QString(10000, u'ж') << true;
        QTest::newRow("10,000 characters in a variant")
            << "variant" << QString(10000, u'ж') << true;
        // The field keeps it on one line: nothing to mark, the test still runs.
        QTest::newRow("a line break pasted into a variant") << "variant"
                                                            << "8\nEXIT" << false;
        QTest::newRow("a picture line naming a way up") << "text"
                                                        << "Рисунок: ../../etc/passwd" << true;
        QTest::newRow("a picture line naming an absolute path") << "text"
                                                                << "Рисунок: /etc/passwd" << true;
        QTest::newRow("a picture line naming a way up with backslashes")
            << "text"
            << "Рисунок: ..\\..\\secret.png" << true;
        QTest::newRow("a picture line naming a drive") << "text"
                                                       << "Рисунок: C:\\boot.png" << true;
        QTest::newRow("a text line GOTHIC:") << "text"
                                             << "GOTHIC:" << false;
        QTest::newRow("a text line QWST:") << "text"
                                           << "QWST:" << false;
        QTest::newRow("a text line +") << "text"
                                       << "+" << false;
        QTest::newRow("a text line starting with +") << "text"
                                                     << "+ 5 байт" << false;
        QTest::newRow("a text line -") << "text"
                                       << "-" << false;
        QTest::newRow("a variant +") << "variant"
                                     << "+" << false;
        QTest::newRow("a variant -") << "variant"
                                     << "-" << false;
        QTest::newRow("a variant GOTHIC:") << "variant"
                                           << "GOTHIC:" << false;
        QTest::newRow("a variant QWST:") << "variant"
                                         << "QWST:" << false;
        QTest::newRow("a variant EXIT") << "variant"
                                        << "EXIT" << true;
        QTest::newRow("a variant Рисунок:") << "variant"
                                            << "Рисунок: ../x.png" << false;
        QTest::newRow("an emoji in the text") << "text"
                                              << "Сколько бит в \U0001F600?" << false;
        QTest::newRow("an emoji in a variant") << "variant"
                                               << "\U0001F600\U0001F468\u200D\U0001F4BB" << true;
        QTest::newRow("half a surrogate pair in a variant")
            << "variant" << QStringLiteral("a%1b").arg(QChar(0xD83D)) << true;
        QTest::newRow("the other half alone in the text")
            << "text" << QStringLiteral("a%1b").arg(QChar(0xDE00)) << true;
        // The text field makes it a line break of its own, as the file has it.
        QTest::newRow("a line separator in the text")
            << "text" << QStringLiteral("a%1b").arg(QChar(0x2028)) << false;
        QTest::newRow("a paragraph separator in a variant")
            << "variant" << QStringLiteral("a%1b").arg(QChar(0x2029)) << true;
        QTest::newRow("a C1 control in a variant")
            << "variant" << QStringLiteral("a%1b").arg(QChar(0x85)) << true;
        QTest::newRow("a tab in a variant") << "variant"
                                            << "a\tb" << false;
        QTest::newRow("100,000 characters in a variant")
            << "variant" << QString(100000, u'ж') << true;
        QTest::newRow("a line of 4,000 ASCII characters in the text")
            << "text" << QString(4000, u'w') << true;
        QTest::newRow("an answer END.") << "answer"
                                        << "END." << false;
        QTest::newRow("an answer #") << "answer"
                                     << "#" << false;
        QTest::newRow("an answer EXIT") << "answer"
                                        << "EXIT" << false;
        QTest::newRow("an answer GOTHIC:") << "answer"
                                           << "GOTHIC:" << false;
        QTest::newRow("an answer with an emoji") << "answer"
                                                 << "\U0001F600" << false;
        QTest::newRow("half a surrogate pair in an answer")
            << "answer" << QString(QChar(0xD800)) << true;
        QTest::newRow("10,000 characters in an answer") << "answer" << QString(10000, u'ж') << true;
    }
    void brokenInputs()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, marked);
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(e.window.save());
        const QByteArray good = bytesOf(e.saveName);

        auto *answers = named<QPlainTextEdit>(&e.window, QStringLiteral("Принимаемые ответы"));
        if (field == QLatin1String("text")) {
            e.text()->moveCursor(QTextCursor::End);
            e.text()->insertPlainText(QLatin1Char('\n') + typed);
        } else if (field == QLatin1String("answer")) {
            auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("ввод ответа")));
            answers->setPlainText(QStringLiteral("8\n") + typed);
        } else {
            e.variant(2)->selectAll();
            e.variant(2)->insert(typed);
        }
        QVERIFY(!e.window.undoStack()->isClean());
        e.window.refreshNow();
        // Marked: a message about the question, in the field it concerns.
        const bool aboutIt =
            std::any_of(e.window.messages().begin(), e.window.messages().end(),
                        [](const EditorWindow::Message &m) { return m.place.block == 0; });
        QCOMPARE(aboutIt, marked);

        // Saved over the test only when a run goes through the result, as the run reads it.
        e.told.clear();
        const bool saved = e.window.save();
        const QByteArray now = bytesOf(e.saveName);
        if (saved) {
            QVERIFY(Model::read(e.saveName).ok());
            QCOMPARE(now, Model::write(e.window.document()));
            // The run reads what the fields show, line for line.
            const Model::Document back = Model::read(e.saveName);
            QCOMPARE(back.blocks.size(), size_t(1));
            const Model::Block &b = back.blocks[0];
            QCOMPARE(TestEdit::textLines(b).join(QLatin1Char('\n')), e.text()->toPlainText());
            QCOMPARE(b.pictureName, e.window.document().blocks[0].pictureName);
            if (b.kind == Model::Kind::Typed) {
                QCOMPARE(b.accepted().join(QLatin1Char('\n')), answers->toPlainText());
            } else {
                QCOMPARE(b.variants.size(), size_t(4));
                for (int k = 0; k < 4; ++k) {
                    QCOMPARE(b.variants[size_t(k)].text.text, e.variant(k)->text());
                    QCOMPARE(b.variants[size_t(k)].keyed(), e.right(k)->isChecked());
                }
            }
            QVERIFY(checkQuestionFile(e.saveName).runGoesThrough);
            QVERIFY(e.window.previewProblem().isEmpty());
        } else {
            QCOMPARE(now, good);
            QCOMPARE(e.told.size(), 1);
            QVERIFY(e.told.first().contains(QStringLiteral("черновик")));
            QVERIFY(!e.window.previewProblem().isEmpty() || !e.window.runnable());
        }
        // A draft goes under another name, whatever it holds; never over the test.
        e.saveName = e.dir.filePath(QStringLiteral("черновик.txt"));
        QVERIFY(e.window.saveDraft());
        QCOMPARE(bytesOf(e.saveName), Model::write(e.window.document()));
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(!e.window.saveDraft());
        QCOMPARE(bytesOf(e.saveName), now);
        // Whatever was typed, the file has the lines the editor shows: no line of a field
        // became a keyword line of its own.
        if (field == QLatin1String("variant"))
            QCOMPARE(e.window.document().blocks[0].variants.size(), size_t(4));
    }

    void rulesWriteRuleLines()
    {
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        auto *scoring = named<QComboBox>(&e.window, QStringLiteral("Оценивание"));
        auto *time = named<QComboBox>(&e.window, QStringLiteral("Время"));
        auto *seconds = named<QWidget>(&e.window, QStringLiteral("Время в секундах"));
        QVERIFY(scoring && time && seconds);
        scoring->setCurrentIndex(scoring->findText(Rules::scoringWord(Rules::Scoring::Deduction)));
        time->setCurrentIndex(1);
        auto *spin = qobject_cast<QSpinBox *>(seconds);
        QVERIFY(spin);
        spin->setValue(600);
        QVERIFY(e.window.save());
        const CheckReport r = checkQuestionFile(e.saveName);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(r.rules.scoring, Rules::Scoring::Deduction);
        QCOMPARE(r.rules.time.per, Rules::Time::Per::Test);
        QCOMPARE(r.rules.time.seconds, qint64(600));
        QVERIFY(r.fromFile[Rules::ScoringRule]);
        // Back to the default time: its line goes.
        time->setCurrentIndex(0);
        QVERIFY(e.window.save());
        QVERIFY(!checkQuestionFile(e.saveName).fromFile[Rules::TimeRule]);
    }

    void questionsMoveByKeyboard()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        const Model::Document before = e.window.document();
        QCOMPARE(before.blocks.size(), size_t(2));
        e.list()->setFocus();
        e.window.select(0);
        QTest::keyClick(e.list(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(e.window.current(), 1);
        QCOMPARE(e.window.document().blocks[1].shownText(), before.blocks[0].shownText());
        QCOMPARE(e.window.document().blocks[0].shownText(), before.blocks[1].shownText());
        QTest::keyClick(e.list(), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(Model::write(e.window.document()), Model::write(before));
        QTest::keyClick(e.list(), Qt::Key_Insert);
        QCOMPARE(e.window.document().blocks.size(), size_t(3));
        e.list()->setFocus();
        QTest::keyClick(e.list(), Qt::Key_Delete);
        QCOMPARE(Model::write(e.window.document()), Model::write(before));
    }

    void questionsMoveByDragging()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        const Model::Document before = e.window.document();
        // What a drop does to the list's model: the first row put after the second.
        QVERIFY(e.list()->model()->moveRow(QModelIndex(), 0, QModelIndex(), 2));
        QTRY_COMPARE(e.window.current(), 1);
        QCOMPARE(e.window.document().blocks[1].shownText(), before.blocks[0].shownText());
        QCOMPARE(e.list()->count(), 2);
        e.window.undoStack()->undo();
        QCOMPARE(Model::write(e.window.document()), Model::write(before));
    }

    void pictureIsCopiedBesideTheTest()
    {
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("урок/QWST.txt"));
        QVERIFY(QDir().mkpath(e.dir.filePath(QStringLiteral("урок"))));
        QVERIFY(e.window.save());
        e.pictureName = QStringLiteral(FIXTURES_DIR "/picture-tiny.gif");
        e.window.choosePicture();
        QVERIFY(e.told.isEmpty());
        QCOMPARE(bytesOf(e.dir.filePath(QStringLiteral("урок/picture-tiny.gif"))),
                 bytesOf(e.pictureName));
        QCOMPARE(e.window.document().blocks[0].pictureName, QStringLiteral("picture-tiny.gif"));
        QVERIFY(e.window.save());
        const CheckReport r = checkQuestionFile(e.saveName);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(r.pictureQuestions, qint64(1));

        // Not a picture: refused, nothing left behind, the test unchanged.
        const QByteArray saved = Model::write(e.window.document());
        e.pictureName = e.saveName;
        put(e.dir.filePath(QStringLiteral("не рисунок.png")), "not a picture");
        e.pictureName = e.dir.filePath(QStringLiteral("не рисунок.png"));
        e.window.choosePicture();
        QCOMPARE(e.told.size(), 1);
        QVERIFY(!QFileInfo::exists(e.dir.filePath(QStringLiteral("урок/не рисунок.png"))));
        QCOMPARE(Model::write(e.window.document()), saved);
    }

    void messageLeadsToItsQuestion()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        e.window.select(1);
        e.variant(3)->selectAll();
        e.variant(3)->insert(QStringLiteral("END."));
        e.window.select(0);
        e.window.refreshNow();
        const auto m =
            std::find_if(e.window.messages().begin(), e.window.messages().end(),
                         [](const EditorWindow::Message &m) { return !m.warning && m.line > 0; });
        QVERIFY(m != e.window.messages().end());
        QCOMPARE(m->place.block, 1);
        e.window.goTo(*m);
        QCOMPARE(e.window.current(), 1);
        QVERIFY(e.variant(3)->hasFocus());

        // A question added above before the next check: the message still leads to its own.
        const EditorWindow::Message before = *m;
        e.window.select(0);
        e.window.duplicateQuestion();
        e.window.select(0);
        e.window.goTo(before);
        QCOMPARE(e.window.current(), 2);
        QVERIFY(e.variant(3)->hasFocus());
        QCOMPARE(e.variant(3)->text(), QStringLiteral("END."));
        // Its question removed: the keyboard goes to the list, nothing else is selected.
        e.window.removeQuestion();
        e.window.select(0);
        e.window.goTo(before);
        QCOMPARE(e.window.current(), 0);
        QVERIFY(e.list()->hasFocus());
    }

    void closeAsksAboutChanges()
    {
        Editor e;
        e.window.newTest();
        QTest::keyClicks(e.variant(0), QStringLiteral("x"));
        e.answer = EditorWindow::Unsaved::Cancel;
        QVERIFY(!e.window.close());
        QCOMPARE(e.asked, 1);
        QVERIFY(e.window.isVisible());
        e.answer = EditorWindow::Unsaved::Discard;
        QVERIFY(e.window.close());
        QCOMPARE(e.asked, 2);
    }

    void importBringsTheBanksQuestions_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<bool>("notes");
        QTest::newRow("GIFT fixture") << "bank.gift" << true;
        QTest::newRow("Moodle XML fixture") << "bank-moodle.xml" << true;
        QTest::newRow("Aiken fixture") << "bank-aiken.txt" << true;
        QTest::newRow("bank with notes on partial credit") << "bank-partial-single.gift" << true;
        QTest::newRow("bank with an unclosed brace") << "bank-unclosed-brace.gift" << true;
    }
    void importBringsTheBanksQuestions()
    {
        QFETCH(QString, bank);
        QFETCH(bool, notes);
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        const Model::Document before = e.window.document();
        e.window.select(0);
        e.bankName = QStringLiteral(FIXTURES_DIR "/") + bank;
        const std::vector<Model::Block> expected =
            importedByCommand(e.bankName, e.dir.filePath(QString()));
        QVERIFY(!expected.empty());
        QVERIFY(e.window.importBank());
        QVERIFY(e.told.isEmpty());
        // After the selected question, the same questions --import writes, in its order.
        const Model::Document &now = e.window.document();
        QCOMPARE(now.blocks.size(), before.blocks.size() + expected.size());
        QCOMPARE(now.blocks[0].shownText(), before.blocks[0].shownText());
        QCOMPARE(now.blocks.back().shownText(), before.blocks.back().shownText());
        for (size_t k = 0; k < expected.size(); ++k) {
            QCOMPARE(now.blocks[k + 1].shownText(), expected[k].shownText());
            QCOMPARE(now.blocks[k + 1].accepted(), expected[k].accepted());
            QCOMPARE(now.blocks[k + 1].variants.size(), expected[k].variants.size());
        }
        QCOMPARE(e.window.current(), 1);
        QCOMPARE(e.window.undoStack()->count(), 1);
        // The summary, then a note a bank line, each on an imported question.
        const QList<EditorWindow::Message> shown = e.importNotes();
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.first().text.contains(
            QStringLiteral("перенесено вопросов: %1").arg(expected.size())));
        QCOMPARE(shown.size() > 1, notes);
        for (const EditorWindow::Message &m : shown) {
            QCOMPARE(m.bank, bank);
            QVERIFY(m.place.block >= 1 && m.place.block <= int(expected.size()));
        }
        QCOMPARE(e.checkList()
                     ->findItems(QStringLiteral("Импорт из ") + bank, Qt::MatchStartsWith)
                     .size(),
                 shown.size());
    }

    void noteLeadsToTheNearestQuestion()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        e.window.select(1);
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-unclosed-brace.gift");
        QVERIFY(e.window.importBank());
        // The brace left open at line 3 takes that question out; the one after it is nearest.
        const QList<EditorWindow::Message> shown = e.importNotes();
        const auto note = std::find_if(shown.begin(), shown.end(),
                                       [](const EditorWindow::Message &m) { return m.line == 3; });
        QVERIFY(note != shown.end());
        QVERIFY(note->text.contains(QStringLiteral("не перенес")));
        const Model::Document &d = e.window.document();
        QCOMPARE(d.blocks[size_t(note->place.block)].shownText().join(QLatin1Char(' ')),
                 QStringLiteral("Какое устройство служит для вывода?"));
        e.window.select(0);
        const QList<QListWidgetItem *> rows = e.checkList()->findItems(
            QStringLiteral("Импорт из bank-unclosed-brace.gift, строка 3"), Qt::MatchStartsWith);
        QCOMPARE(rows.size(), 1);
        e.checkList()->scrollToItem(rows.first());
        QTest::mouseClick(e.checkList()->viewport(), Qt::LeftButton, {},
                          e.checkList()->visualItemRect(rows.first()).center());
        QCOMPARE(e.window.current(), note->place.block);
    }

    void refusedBankChangesNothing_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated Moodle XML") << "bank-truncated.xml"
                                              << "файл XML испорчен";
        QTest::newRow("XML with an entity") << "bank-external-entity.xml"
                                            << "DTD";
        QTest::newRow("NUL byte in GIFT") << "bank-nul-byte.gift"
                                          << "нулевой байт";
        QTest::newRow("no such bank") << "нет такого.gift"
                                      << "не читается";
        QTest::newRow("bank with nothing to carry") << "essay-only.gift"
                                                    << "ни один вопрос";
    }
    void refusedBankChangesNothing()
    {
        QFETCH(QString, bank);
        QFETCH(QString, reason);
        Editor e;
        const QString copy = e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        const QByteArray before = Model::write(e.window.document());
        const QStringList files = QDir(e.dir.path()).entryList(QDir::Files);
        e.bankName = QStringLiteral(FIXTURES_DIR "/") + bank;
        if (bank == QLatin1String("essay-only.gift")) {
            e.bankName = e.dir.filePath(QStringLiteral("банки/") + bank);
            put(e.bankName, "Расскажите, как устроен процессор.{}\n");
        }
        QVERIFY(!e.window.importBank());
        QCOMPARE(e.told.size(), 1);
        QVERIFY2(e.told.first().contains(reason), qPrintable(e.told.first()));
        QVERIFY(e.told.first().contains(QStringLiteral("тест не изменён")));
        QCOMPARE(Model::write(e.window.document()), before);
        QCOMPARE(e.window.undoStack()->count(), 0);
        QVERIFY(e.importNotes().isEmpty());
        QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files), files);
        QVERIFY(copy.size() > 0);
    }

    void importUndoesAsOneStep()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        const QByteArray before = Model::write(e.window.document());
        e.window.select(-1);
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank.gift");
        QVERIFY(e.window.importBank());
        // Nothing selected: at the end.
        QCOMPARE(e.window.document().blocks[0].shownText(),
                 Model::read(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"))
                     .blocks[0]
                     .shownText());
        const QByteArray after = Model::write(e.window.document());
        QVERIFY(after != before);
        QVERIFY(!e.importNotes().isEmpty());
        e.window.undoStack()->undo();
        e.window.refreshNow();
        QCOMPARE(Model::write(e.window.document()), before);
        QVERIFY(e.importNotes().isEmpty());
        QCOMPARE(e.list()->count(), 2);
        e.window.undoStack()->redo();
        e.window.refreshNow();
        QCOMPARE(Model::write(e.window.document()), after);
        QVERIFY(!e.importNotes().isEmpty());
        // Undone and another change made: that import's notes are gone for good.
        e.window.undoStack()->undo();
        e.window.addQuestion();
        e.window.refreshNow();
        QVERIFY(e.importNotes().isEmpty());
    }

    void saveAfterImportPassesTheCheck_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("bank");
        QTest::newRow("GIFT into a CR LF Windows-1251 file") << "cp1251-crlf.txt"
                                                             << "bank.gift";
        QTest::newRow("Moodle XML into a UTF-8 file") << "utf8.txt"
                                                      << "bank-moodle.xml";
        QTest::newRow("Aiken into two questions with CR LF") << "two-questions-crlf.txt"
                                                             << "bank-aiken.txt";
    }
    void saveAfterImportPassesTheCheck()
    {
        QFETCH(QString, file);
        QFETCH(QString, bank);
        Editor e;
        const QString copy = e.openCopy(QStringLiteral(FIXTURES_DIR "/") + file);
        const QByteArray original = bytesOf(copy);
        e.bankName = QStringLiteral(FIXTURES_DIR "/") + bank;
        QVERIFY(e.window.importBank());
        e.window.refreshNow();
        if (!e.window.runnable())
            QSKIP(qPrintable(e.window.refusal()));
        QVERIFY2(e.window.save(), qPrintable(e.told.join(QLatin1Char('\n'))));
        const CheckReport r = checkQuestionFile(copy);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(qint64(r.questions), qint64(e.window.document().blocks.size()));
        // The file keeps its own line ends: no bare LF in a CR LF file.
        const QByteArray saved = bytesOf(copy);
        if (original.contains("\r\n"))
            QCOMPARE(saved.count('\n'), saved.count("\r\n"));
        else
            QVERIFY(!saved.contains('\r'));
    }

    void picturesGoBesideTheTest()
    {
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("урок/QWST.txt"));
        QVERIFY(QDir().mkpath(e.dir.filePath(QStringLiteral("урок"))));
        QVERIFY(e.window.save());
        // A file of the teacher's with the bank's picture's name stays as it is.
        put(e.dir.filePath(QStringLiteral("урок/граф.gif")), "the teacher's own");
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-moodle-pictures.xml");
        QVERIFY(e.window.importBank());
        QVERIFY(e.told.isEmpty());
        QCOMPARE(bytesOf(e.dir.filePath(QStringLiteral("урок/граф.gif"))),
                 QByteArray("the teacher's own"));
        QStringList pictures;
        for (const Model::Block &b : e.window.document().blocks)
            if (b.picture >= 0) {
                pictures << b.pictureName;
                QVERIFY(PictureFile::nameProblem(b.pictureName).isEmpty());
                QVERIFY(bytesOf(e.dir.filePath(QStringLiteral("урок/") + b.pictureName))
                            .startsWith("GIF"));
            }
        QVERIFY(!pictures.isEmpty());
        QVERIFY(!pictures.contains(QStringLiteral("граф.gif")));
        // Nothing written outside the test's folder.
        QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(e.window.save());
        QCOMPARE(checkQuestionFile(e.saveName).exitStatus(), 0);
    }

    void picturesOfAnUnsavedTest_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("named when asked") << true;
        QTest::newRow("no name given: those questions left out") << false;
    }
    void picturesOfAnUnsavedTest()
    {
        QFETCH(bool, named);
        Editor e;
        e.window.newTest();
        e.saveName = named ? e.dir.filePath(QStringLiteral("QWST.txt")) : QString();
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-moodle-pictures.xml");
        // Every question of this bank has a picture: without a name none can come in.
        QCOMPARE(e.window.importBank(), named);
        QCOMPARE(e.told.size(), named ? 1 : 2);
        QVERIFY(e.told.first().contains(QStringLiteral("сохраните тест")));
        if (!named)
            QVERIFY(e.told.last().contains(QStringLiteral("тест ещё не сохранён")));
        QCOMPARE(e.window.path().isEmpty(), !named);
        int withPicture = 0;
        for (const Model::Block &b : e.window.document().blocks)
            withPicture += b.picture >= 0;
        QCOMPARE(withPicture > 0, named);
        QCOMPARE(e.importNotes().isEmpty(), !named);
        if (!named)
            QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files), QStringList());
    }

    void importIsInTheFileMenu()
    {
        Editor e;
        e.window.newTest();
        QAction *found = nullptr;
        for (QAction *a : e.window.findChildren<QAction *>())
            if (a->text() == QStringLiteral("&Импорт банка…"))
                found = a;
        QVERIFY(found);
        QCOMPARE(found->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-aiken.txt");
        found->trigger();
        QVERIFY(e.window.document().blocks.size() > 1);
    }

    void warningsAreHeadedOnce()
    {
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        e.window.refreshNow();
        const auto list = e.checkList();
        QVERIFY(list->count() > 0);
        bool guessed = false;
        for (int k = 0; k < list->count(); ++k) {
            QVERIFY(
                !list->item(k)->text().contains(QStringLiteral("Предупреждение: Предупреждение")));
            guessed =
                guessed || list->item(k)->text().contains(QStringLiteral("ничего не отметит"));
        }
        QVERIFY(guessed);
    }

    void newTestInTheChosenFormat_data()
    {
        QTest::addColumn<int>("choice");
        const QList<TestEdit::Format> formats = TestEdit::formats();
        QCOMPARE(formats.first(), TestEdit::Format());
        for (int k = 0; k < formats.size(); ++k)
            QTest::newRow(qPrintable(TestEdit::formatName(formats[k]))) << k;
    }
    void newTestInTheChosenFormat()
    {
        QFETCH(int, choice);
        const TestEdit::Format format = TestEdit::formats()[choice];
        Editor e;
        e.window.newTest();
        QVERIFY(e.window.choosesFormat());
        QCOMPARE(e.window.newFormat(), TestEdit::Format());
        e.saveName = e.dir.filePath(QStringLiteral("новый.txt"));
        // What the save dialog's file type does.
        e.window.ChooseSaveName = [&](bool) {
            e.window.setNewFormat(format);
            return e.saveName;
        };
        const QString typed = QStringLiteral("Ёмкость диска, ГБ");
        e.variant(0)->selectAll();
        e.variant(0)->insert(typed);
        QVERIFY2(e.window.save(), qPrintable(e.told.join(QLatin1Char('\n'))));
        const QByteArray bytes = bytesOf(e.saveName);
        QCOMPARE(bytes.count("\r\n"), format.cr ? bytes.count('\n') : 0);
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        QVERIFY(bytes.contains(encodeText(typed, format.encoding)));
        // The run reads it in that encoding, and goes through it.
        const Model::Document read = Model::read(e.saveName);
        QVERIFY(read.ok());
        QCOMPARE(read.encoding, format.encoding);
        QCOMPARE(read.blocks[0].variants[0].text.text, typed);
        QCOMPARE(checkQuestionFile(e.saveName).exitStatus(), 0);
        // Undone and redone, the test stays in its format.
        e.window.undoStack()->undo();
        QCOMPARE(e.window.document().encoding, format.encoding);
        QCOMPARE(TestEdit::formatOf(e.window.document()), format);
        e.window.undoStack()->redo();
        QCOMPARE(Model::write(e.window.document()), bytes);

        // Opened again, it is an old file: its own format, its own bytes, no choice.
        Editor again;
        QVERIFY(again.window.open(e.saveName));
        QVERIFY(!again.window.choosesFormat());
        again.saveName = again.dir.filePath(QStringLiteral("копия.txt"));
        again.window.ChooseSaveName = [&](bool) {
            again.window.setNewFormat(TestEdit::Format());
            return again.saveName;
        };
        QVERIFY(again.window.saveAs());
        QCOMPARE(bytesOf(again.saveName), bytes);
    }

    void aCharacterTheChosenEncodingLacks()
    {
        Editor e;
        e.window.newTest();
        e.variant(0)->selectAll();
        e.variant(0)->insert(QStringLiteral("Ёж \u263A"));
        e.saveName = e.dir.filePath(QStringLiteral("новый.txt"));
        e.window.ChooseSaveName = [&](bool) {
            e.window.setNewFormat({TextEncoding::Windows1251, true});
            return e.saveName;
        };
        QVERIFY(!e.window.save());
        QCOMPARE(e.told.size(), 1);
        QVERIFY2(e.told.first().contains(QStringLiteral("Windows-1251")),
                 qPrintable(e.told.first()));
        QVERIFY(!QFileInfo::exists(e.saveName));
        // The test is as it was: UTF-8 holds the character, and the next save goes through.
        QCOMPARE(TestEdit::formatOf(e.window.document()), TestEdit::Format());
        e.window.ChooseSaveName = [&](bool) { return e.saveName; };
        QVERIFY(e.window.save());
        QCOMPARE(Model::read(e.saveName).blocks[0].variants[0].text.text,
                 QStringLiteral("Ёж \u263A"));
    }

    void notesFollowTheirQuestions_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("shift"); // how far the imported questions moved
        QTest::newRow("a question added above") << "add above" << 1;
        QTest::newRow("a question duplicated above") << "duplicate above" << 1;
        QTest::newRow("the question above removed") << "remove above" << -1;
        QTest::newRow("the question above moved below them") << "move above below" << -1;
        QTest::newRow("a question added below") << "add below" << 0;
    }
    void notesFollowTheirQuestions()
    {
        QFETCH(QString, edit);
        QFETCH(int, shift);
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        e.window.select(0);
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-unclosed-brace.gift");
        QVERIFY(e.window.importBank());
        const int brought = int(e.window.document().blocks.size()) - 2;
        QVERIFY(brought >= 2);
        const QList<EditorWindow::Message> before = e.importNotes();
        QVERIFY(before.size() > 1);
        QCOMPARE(before.first().text,
                 QStringLiteral("перенесено вопросов: %1 (вопросы 2–%2), не перенесено: 1")
                     .arg(brought)
                     .arg(brought + 1));
        QStringList questions;
        for (const EditorWindow::Message &m : before)
            questions << e.window.document().blocks[size_t(m.place.block)].shownText().join(u' ');

        if (edit == QLatin1String("add above")) {
            e.window.select(0);
            e.window.addQuestion();
            e.window.moveQuestion(-1);
        } else if (edit == QLatin1String("duplicate above")) {
            e.window.select(0);
            e.window.duplicateQuestion();
        } else if (edit == QLatin1String("remove above")) {
            e.window.select(0);
            e.window.removeQuestion();
        } else if (edit == QLatin1String("move above below")) {
            e.window.select(0);
            for (int k = 0; k < brought; ++k)
                e.window.moveQuestion(1);
        } else {
            e.window.select(int(e.window.document().blocks.size()) - 1);
            e.window.addQuestion();
        }
        e.window.refreshNow();
        const QList<EditorWindow::Message> after = e.importNotes();
        QCOMPARE(after.size(), before.size());
        for (int k = 0; k < after.size(); ++k) {
            QCOMPARE(after[k].place.block, before[k].place.block + shift);
            QCOMPARE(
                e.window.document().blocks[size_t(after[k].place.block)].shownText().join(u' '),
                questions[k]);
            // The row in the list names it by its number now.
            const QList<QListWidgetItem *> rows =
                e.checkList()->findItems(QStringLiteral("→ вопрос %1: %2")
                                             .arg(after[k].place.block + 1)
                                             .arg(k ? after[k].text : QString()),
                                         Qt::MatchContains);
            QVERIFY2(!rows.isEmpty(), qPrintable(after[k].text));
        }
        QCOMPARE(after.first().text,
                 QStringLiteral("перенесено вопросов: %1 (вопросы %2–%3), не перенесено: 1")
                     .arg(brought)
                     .arg(2 + shift)
                     .arg(brought + 1 + shift));

        // An imported question removed: its notes lead nowhere and say so.
        const int gone = after.last().place.block;
        e.window.select(gone);
        e.window.removeQuestion();
        e.window.refreshNow();
        QCOMPARE(e.importNotes().last().place.block, -1);
        QVERIFY(!e.checkList()
                     ->findItems(QStringLiteral("→ вопрос удалён"), Qt::MatchContains)
                     .isEmpty());
        e.window.undoStack()->undo();
        e.window.refreshNow();
        QCOMPARE(e.importNotes().last().place.block, gone);
    }

    void undoneImportTakesItsPictures_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("taken");
        QTest::newRow("nothing else: taken, and back on redo") << "" << true;
        QTest::newRow("a picture changed since stays") << "change one" << true;
        QTest::newRow("the saved test names them: they stay") << "save" << false;
    }
    void undoneImportTakesItsPictures()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, taken);
        Editor e;
        e.window.newTest();
        const QString folder = e.dir.filePath(QStringLiteral("урок"));
        e.saveName = folder + QStringLiteral("/QWST.txt");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(e.window.save());
        put(folder + QStringLiteral("/граф.gif"), "the teacher's own");
        const auto files = [&] {
            QMap<QString, QByteArray> out;
            for (const QString &f : QDir(folder).entryList(QDir::Files))
                out[f] = bytesOf(folder + QLatin1Char('/') + f);
            return out;
        };
        const QMap<QString, QByteArray> mine = files();
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-moodle-pictures.xml");
        QVERIFY(e.window.importBank());
        const QMap<QString, QByteArray> imported = files();
        QVERIFY(imported.size() > mine.size());
        QString changed;
        if (meanwhile == QLatin1String("change one")) {
            for (auto it = imported.begin(); it != imported.end() && changed.isEmpty(); ++it)
                if (!mine.contains(it.key()))
                    changed = it.key();
            put(folder + QLatin1Char('/') + changed, "GIF89a edited by the teacher");
        } else if (meanwhile == QLatin1String("save")) {
            QVERIFY(e.window.save());
        }
        const QMap<QString, QByteArray> beforeUndo = files();

        e.window.undoStack()->undo();
        QMap<QString, QByteArray> expected = taken ? mine : beforeUndo;
        if (!changed.isEmpty())
            expected[changed] = beforeUndo[changed];
        if (meanwhile == QLatin1String("save"))
            expected[QStringLiteral("QWST.txt")] = beforeUndo[QStringLiteral("QWST.txt")];
        QCOMPARE(files(), expected);
        e.window.undoStack()->redo();
        QCOMPARE(files(), beforeUndo);
        e.window.refreshNow();
        for (const Model::Block &b : e.window.document().blocks)
            if (b.picture >= 0)
                QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + b.pictureName));

        // Undone and another change made: the pictures go and do not come back.
        e.window.undoStack()->undo();
        e.window.select(0);
        e.window.addQuestion();
        QCOMPARE(files(), expected);
        QVERIFY(!e.window.undoStack()->canRedo());
    }

    void redoLeavesAFileThatCameMeanwhile()
    {
        Editor e;
        e.window.newTest();
        const QString folder = e.dir.filePath(QStringLiteral("урок"));
        e.saveName = folder + QStringLiteral("/QWST.txt");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(e.window.save());
        e.bankName = QStringLiteral(FIXTURES_DIR "/bank-moodle-pictures.xml");
        QVERIFY(e.window.importBank());
        QString name;
        for (const Model::Block &b : e.window.document().blocks)
            if (b.picture >= 0)
                name = b.pictureName;
        QVERIFY(!name.isEmpty());
        e.window.undoStack()->undo();
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + name));
        put(folder + QLatin1Char('/') + name, "another file");
        e.window.undoStack()->redo();
        QCOMPARE(bytesOf(folder + QLatin1Char('/') + name), QByteArray("another file"));
        QCOMPARE(e.told.size(), 1);
        QVERIFY(e.told.first().contains(name));
    }

    void tabReachesEveryControl_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("variants") << "variants";
        QTest::newRow("a typed answer") << "typed";
        QTest::newRow("a picture") << "picture";
        QTest::newRow("one answer") << "one answer";
    }
    void tabReachesEveryControl()
    {
        QFETCH(QString, question);
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(e.window.save());
        if (question == QLatin1String("typed")) {
            auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("ввод ответа")));
        } else if (question == QLatin1String("one answer")) {
            auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("один ответ")));
            QVERIFY(e.window.document().blocks[0].single);
        } else if (question == QLatin1String("picture")) {
            e.pictureName = QStringLiteral(FIXTURES_DIR "/picture-tiny.gif");
            e.window.choosePicture();
            QCOMPARE(e.window.document().blocks[0].picture >= 0, true);
        }
        // A time of its own: the seconds' box takes the keyboard too.
        named<QComboBox>(&e.window, QStringLiteral("Время"))->setCurrentIndex(1);
        e.window.refreshNow();
        QVERIFY(QTest::qWaitForWindowActive(&e.window));

        // What a keyboard can reach: shown, enabled, taking Tab, not inside the pupil's screen
        // and not a part a control of its own stands for (a spin box's line edit).
        QSet<QWidget *> controls;
        for (QWidget *w : e.window.findChildren<QWidget *>())
            if (w->isVisibleTo(&e.window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                !e.window.preview()->isAncestorOf(w) && !w->focusProxy() &&
                !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) &&
                !qobject_cast<QComboBox *>(w->parentWidget()))
                controls << w;
        QVERIFY(controls.size() > 15);

        e.list()->setFocus();
        QTRY_VERIFY(e.list()->hasFocus());
        QList<QWidget *> chain{e.list()};
        for (int k = 0; k < 200; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            if (now == chain.first())
                break;
            QVERIFY2(!chain.contains(now), now->metaObject()->className());
            chain << now;
        }
        QCOMPARE(QApplication::focusWidget(), chain.first());
        const QSet<QWidget *> reached(chain.begin(), chain.end());
        for (QWidget *w : std::as_const(controls))
            QVERIFY2(reached.contains(w),
                     qPrintable(QString::fromLatin1(w->metaObject()->className()) +
                                QStringLiteral(" ") + w->accessibleName() +
                                QStringLiteral(" not reached by Tab")));
        // Each one named as a screen reader reads it, no two alike (a group's title alone would
        // name all its fields the same), and none of the pupil's screen in it.
        QHash<QString, QWidget *> names;
        for (QWidget *w : std::as_const(chain)) {
            QVERIFY(!e.window.preview()->isAncestorOf(w));
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            const QString name = a->text(QAccessible::Name).trimmed();
            QVERIFY2(!name.isEmpty(), w->metaObject()->className());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name, w);
        }
        // Shift+Tab goes back the same way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), chain.last());
    }

    void focusIsMarked_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Добавить вопрос", "Дублировать вопрос", "Удалить вопрос",
                                 "Переставить вопрос ниже", "Выбрать рисунок", "Вариант 1 верный",
                                 "Вариант 4 верный", "Засчитывать вопрос, когда время вышло"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void focusIsMarked()
    {
        QFETCH(QString, name);
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        auto *w = named<QAbstractButton>(&e.window, name);
        QVERIFY(w);
        const auto ink = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y) == FocusMarkStyle::Ink;
            return n;
        };
        e.list()->setFocus();
        QTRY_VERIFY(e.list()->hasFocus());
        const QImage plain = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        const QImage focused = w->grab().toImage();
        QCOMPARE(ink(plain), 0);
        // A frame two pixels wide around the caption at least.
        QVERIFY2(ink(focused) >= 2 * 2 * (w->fontMetrics().height() + 20),
                 qPrintable(QString::number(ink(focused))));
    }

    void keyboardStartsOutsideThePreview_data()
    {
        QTest::addColumn<QString>("file"); // empty: a new test
        QTest::newRow("a new test") << QString();
        QTest::newRow("a file opened") << QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt");
    }
    void keyboardStartsOutsideThePreview()
    {
        QFETCH(QString, file);
        // As --edit starts it: the test in before the window shows.
        EditorWindow window;
        window.Tell = [](const QString &text) { QFAIL(qPrintable(text)); };
        if (file.isEmpty())
            window.newTest();
        else
            QVERIFY(window.open(file));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(!window.preview()->isAncestorOf(focused) && focused != window.preview(),
                 focused->metaObject()->className());
        QCOMPARE(focused, named<QListWidget>(&window, QStringLiteral("Вопросы")));
        // Another question selected while the teacher types: the keyboard stays in the field.
        if (!file.isEmpty()) {
            auto *text = named<QPlainTextEdit>(&window, QStringLiteral("Текст вопроса"));
            text->setFocus();
            QTRY_VERIFY(text->hasFocus());
            window.select(1);
            window.refreshNow();
            QVERIFY(text->hasFocus());
        }
    }

    void untouchedLinesOfAFieldKeepTheirCharacters_data()
    {
        QTest::addColumn<QString>("field"); // "text" or "answer"
        QTest::addColumn<QString>("kept");
        const QString nbsp = QStringLiteral("10\u00A0000 байт");
        QTest::newRow("a no-break space in the text") << "text" << nbsp;
        QTest::newRow("a no-break space in an accepted answer") << "answer" << nbsp;
        QTest::newRow("a soft hyphen in the text") << "text" << QStringLiteral("опера\u00ADтор");
        QTest::newRow("a zero-width space in an accepted answer")
            << "answer" << QStringLiteral("a\u200Bb");
    }
    void untouchedLinesOfAFieldKeepTheirCharacters()
    {
        QFETCH(QString, field);
        QFETCH(QString, kept);
        Editor e;
        const bool typed = field == QLatin1String("answer");
        QByteArray file = "#\nQWST:\nВопрос\n" + kept.toUtf8() + "\nEND.\n";
        file += typed ? "Ответ: " + kept.toUtf8() + "\nОтвет: 8\nEND.\nEXIT\n"
                      : QByteArray("GOTHIC:\n+\nда\n-\nнет\n+\nверно\n-\nневерно\nEND.\nEXIT\n");
        const QString path = e.dir.filePath(QStringLiteral("QWST.txt"));
        put(path, file);
        QVERIFY(e.window.open(path));
        auto *answers = named<QPlainTextEdit>(&e.window, QStringLiteral("Принимаемые ответы"));
        // Another line of the same field typed into.
        QPlainTextEdit *edit = typed ? answers : e.text();
        QTextCursor end = edit->textCursor();
        end.movePosition(QTextCursor::End);
        edit->setTextCursor(end);
        edit->insertPlainText(QStringLiteral("1"));
        QVERIFY(!e.window.undoStack()->isClean());
        QVERIFY2(e.window.save(), qPrintable(e.told.join(QLatin1Char('\n'))));
        const QByteArray saved = bytesOf(path);
        QVERIFY2(saved.contains(kept.toUtf8()), saved.constData());
        QCOMPARE(saved.split('\n').size(), file.split('\n').size());
    }

    // Pieces of what a teacher types, pastes or mistypes, put together at random (a fixed
    // seed a row), with questions added, moved, removed, undone: every save that goes
    // through writes a file the run reads as the editor holds it.
    void randomEditsSaveWhatTheRunReads_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {34u, 1251u, 20866u, 866u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomEditsSaveWhatTheRunReads()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QStringList pieces{QStringLiteral("#"),
                                 QStringLiteral("QWST:"),
                                 QStringLiteral("END."),
                                 QStringLiteral("GOTHIC:"),
                                 QStringLiteral("EXIT"),
                                 QStringLiteral("+"),
                                 QStringLiteral("-"),
                                 QStringLiteral("~~~"),
                                 QStringLiteral("Рисунок: ../a.png"),
                                 QStringLiteral("Рисунок: /etc/passwd"),
                                 QStringLiteral("Ответ: 5"),
                                 QStringLiteral("\n"),
                                 QStringLiteral("\r\n"),
                                 QStringLiteral("\t"),
                                 QStringLiteral("\u00A0"),
                                 QStringLiteral("\u2028"),
                                 QStringLiteral("\U0001F600"),
                                 QString(QChar(0xD83D)),
                                 QString(QChar(1)),
                                 QStringLiteral("Ёж"),
                                 QStringLiteral("8"),
                                 QStringLiteral(" "),
                                 QString(300, u'ж')};
        const auto typed = [&] {
            QString out;
            // Mostly words, now and then a piece that breaks a line or a test.
            static const QStringList words{QStringLiteral("Сколько бит"), QStringLiteral("8"),
                                           QStringLiteral(" в байте"), QStringLiteral("да")};
            for (int n = int(random.bounded(1, 5)); n > 0; --n)
                out += random.bounded(4) ? words[int(random.bounded(int(words.size())))]
                                         : pieces[int(random.bounded(int(pieces.size())))];
            return out;
        };
        Editor e;
        e.openCopy(QStringLiteral(FIXTURES_DIR "/cp1251-crlf.txt"));
        const QString path = e.window.path();
        auto *answers = named<QPlainTextEdit>(&e.window, QStringLiteral("Принимаемые ответы"));
        auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
        int saves = 0, refused = 0;
        for (int step = 0; step < 150; ++step) {
            switch (random.bounded(10)) {
            case 0: e.text()->insertPlainText(typed()); break;
            case 1:
            case 2: {
                QLineEdit *v = e.variant(int(random.bounded(4)));
                if (v->isEnabled())
                    v->insert(typed());
                break;
            }
            case 3:
                if (answers->isVisible())
                    answers->insertPlainText(typed());
                break;
            case 4: {
                static const QStringList kinds{QStringLiteral("несколько ответов"),
                                               QStringLiteral("ввод ответа"),
                                               QStringLiteral("один ответ")};
                kind->setCurrentIndex(kind->findText(kinds[int(random.bounded(3))]));
                break;
            }
            case 5: {
                QCheckBox *r = e.right(int(random.bounded(4)));
                if (r->isEnabled())
                    r->toggle();
                break;
            }
            case 6: random.bounded(2) ? e.window.addQuestion() : e.window.removeQuestion(); break;
            case 7: e.window.moveQuestion(random.bounded(2) ? 1 : -1); break;
            case 8:
                random.bounded(3) ? e.window.undoStack()->undo() : e.window.undoStack()->redo();
                break;
            default:
                e.window.select(int(random.bounded(int(e.window.document().blocks.size()) + 1)) -
                                1);
                break;
            }
            if (step % 5 != 4)
                continue;
            e.window.refreshNow();
            e.told.clear();
            if (!e.window.save()) {
                QCOMPARE(e.told.size(), 1);
                ++refused;
                continue;
            }
            ++saves;
            const Model::Document back = Model::read(path);
            const Model::Document &mine = e.window.document();
            QVERIFY(back.ok());
            QCOMPARE(back.encoding, TextEncoding::Windows1251);
            QCOMPARE(back.blocks.size(), mine.blocks.size());
            for (size_t b = 0; b < mine.blocks.size(); ++b) {
                QCOMPARE(int(back.blocks[b].kind), int(mine.blocks[b].kind));
                QCOMPARE(back.blocks[b].single, mine.blocks[b].single);
                QCOMPARE(back.blocks[b].worth, mine.blocks[b].worth);
                QCOMPARE(TestEdit::textLines(back.blocks[b]), TestEdit::textLines(mine.blocks[b]));
                QCOMPARE(back.blocks[b].pictureName, mine.blocks[b].pictureName);
                // A kind's own lines only: the other kind's stay in the editor, not in the file.
                if (mine.blocks[b].kind == Model::Kind::Typed) {
                    QCOMPARE(back.blocks[b].accepted(), mine.blocks[b].accepted());
                    continue;
                }
                QCOMPARE(back.blocks[b].variants.size(), mine.blocks[b].variants.size());
                for (size_t v = 0; v < mine.blocks[b].variants.size(); ++v) {
                    QCOMPARE(back.blocks[b].variants[v].text.text,
                             mine.blocks[b].variants[v].text.text);
                    QCOMPARE(back.blocks[b].variants[v].keyed(),
                             mine.blocks[b].variants[v].keyed());
                }
            }
            QVERIFY(checkQuestionFile(path).runGoesThrough);
        }
        // Some went through and some were refused: both ways were walked.
        QVERIFY(saves > 0);
        QVERIFY(refused > 0);
    }

    void removingTheLastQuestion_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("block");
        QTest::newRow("the last of two")
            << QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt") << 1;
        QTest::newRow("the first of two")
            << QStringLiteral(FIXTURES_DIR "/two-questions-lf.txt") << 0;
        QTest::newRow("the only one") << QString() << 0;
    }
    void removingTheLastQuestion()
    {
        QFETCH(QString, file);
        QFETCH(int, block);
        Editor e;
        if (file.isEmpty())
            e.window.newTest();
        else
            e.openCopy(file);
        const size_t count = e.window.document().blocks.size();
        e.window.select(block);
        e.window.removeQuestion();
        QCOMPARE(e.window.document().blocks.size(), count - 1);
        QCOMPARE(e.list()->count(), int(count) - 1);
        QCOMPARE(e.window.current(), qMin(block, int(count) - 2));
        e.window.refreshNow();
        QCOMPARE(e.window.previewProblem().isEmpty(), count > 1);
        e.window.undoStack()->undo();
        QCOMPARE(e.window.document().blocks.size(), count);
        QCOMPARE(e.list()->count(), int(count));
    }

    void aPictureOfAnyNameIsCopiedUnderAPlainOne_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("copy");
        QTest::newRow("a plain name, kept") << "граф.gif"
                                            << "граф.gif";
        QTest::newRow("a blank inside, kept") << "граф 2.gif"
                                              << "граф 2.gif";
        QTest::newRow("a blank in front") << " граф.gif"
                                          << "граф.gif";
        QTest::newRow("a blank at the end") << "граф.gif "
                                            << "граф.gif";
        QTest::newRow("a colon") << "схема: 1.gif"
                                 << "схема__1.gif";
        QTest::newRow("a backslash: the part after it, as Windows reads it") << "a\\b.gif"
                                                                             << "b.gif";
        QTest::newRow("a line break") << "пере\nвод.gif"
                                      << "пере_вод.gif";
        QTest::newRow("a zero-width joiner") << "рис\u200Dунок.gif"
                                             << "рис_унок.gif";
        QTest::newRow("dots in front, kept") << "...gif"
                                             << "...gif";
        QTest::newRow("nothing but what is left out") << "\u200D.gif"
                                                      << "рисунок.gif";
    }
    void aPictureOfAnyNameIsCopiedUnderAPlainOne()
    {
        QFETCH(QString, file);
        QFETCH(QString, copy);
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("урок/QWST.txt"));
        QVERIFY(QDir().mkpath(e.dir.filePath(QStringLiteral("урок"))));
        QVERIFY(e.window.save());
        e.pictureName = e.dir.filePath(QStringLiteral("снимки/") + file);
        put(e.pictureName, bytesOf(QStringLiteral(FIXTURES_DIR "/picture-tiny.gif")));
        e.window.choosePicture();
        QVERIFY2(e.told.isEmpty(), qPrintable(e.told.join(QLatin1Char('\n'))));
        QCOMPARE(e.window.document().blocks[0].pictureName, copy);
        QCOMPARE(bytesOf(e.dir.filePath(QStringLiteral("урок/") + copy)), bytesOf(e.pictureName));
        QVERIFY(e.window.save());
        const CheckReport r = checkQuestionFile(e.saveName);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(r.pictureQuestions, qint64(1));
    }

    // The kind and worth controls, each changing its own line and nothing else.
    void kindAndWorthChangeTheirLines_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("kind");      // the item chosen, empty: none
        QTest::addColumn<QList<int>>("worths"); // the worths set, in turn
        QTest::addColumn<QString>("from");      // the lines before, once in the file
        QTest::addColumn<QString>("to");        // and after
        const QString kinds = QStringLiteral(FIXTURES_DIR "/single-choice-and-worth.txt");
        const QString old = QStringLiteral(FIXTURES_DIR "/cp1251-crlf.txt");
        QTest::newRow("one answer to several")
            << kinds << 0 << "несколько ответов" << QList<int>{} << "байте?\nВыбор: один\n"
            << "байте?\n";
        QTest::newRow("true or false's worth to the default, its kind kept")
            << kinds << 1 << "" << QList<int>{4} << "= 4?\nВыбор: один\nБаллы: 2\n"
            << "= 4?\nВыбор: один\n";
        QTest::newRow("a worth of 8 to the default")
            << kinds << 2 << "" << QList<int>{4} << "QWST:\nБаллы: 8\nКакие"
            << "QWST:\nКакие";
        QTest::newRow("a worth of 8 to 10") << kinds << 2 << "" << QList<int>{10} << "Баллы: 8\n"
                                            << "Баллы: 10\n";
        QTest::newRow("the default worth to 7, after the kind's line")
            << kinds << 0 << "" << QList<int>{7} << "байте?\nВыбор: один\n"
            << "байте?\nВыбор: один\nБаллы: 7\n";
        QTest::newRow("a typed answer's worth to 100")
            << kinds << 3 << "" << QList<int>{100} << "Баллы: 6\n"
            << "Баллы: 100\n";
        QTest::newRow("a typed answer's worth to 1")
            << kinds << 3 << "" << QList<int>{1} << "Баллы: 6\n"
            << "Баллы: 1\n";
        QTest::newRow("an old file's question to one answer, in its encoding and line ends")
            << old << 0 << "один ответ" << QList<int>{} << "байте?\nEND."
            << "байте?\nВыбор: один\nEND.";
        QTest::newRow("an old file's question to one answer of 9 points")
            << old << 0 << "один ответ" << QList<int>{9} << "байте?\nEND."
            << "байте?\nВыбор: один\nБаллы: 9\nEND.";
        QTest::newRow("an old file's question to 9 points and back: no line")
            << old << 0 << "несколько ответов" << QList<int>{9, 4} << ""
            << "";
    }
    void kindAndWorthChangeTheirLines()
    {
        QFETCH(QString, file);
        QFETCH(int, block);
        QFETCH(QString, kind);
        QFETCH(QList<int>, worths);
        QFETCH(QString, from);
        QFETCH(QString, to);
        Editor e;
        const QString copy = e.openCopy(file);
        const QByteArray original = bytesOf(file);
        e.window.select(block);
        auto *kindBox = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
        auto *worthBox = named<QSpinBox>(&e.window, QStringLiteral("Баллы за вопрос"));
        QVERIFY(kindBox && worthBox);
        QCOMPARE(worthBox->value(), e.window.document().blocks[size_t(block)].worth);
        if (!kind.isEmpty()) {
            QVERIFY(kindBox->findText(kind) >= 0);
            kindBox->setCurrentIndex(kindBox->findText(kind));
        }
        for (const int w : worths)
            worthBox->setValue(w);
        QVERIFY(e.window.save());

        // The snippets in the file's own encoding and line ends.
        const Model::Document &doc = e.window.document();
        const auto bytes = [&](QString text) {
            if (original.contains("\r\n"))
                text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            return encodeText(text, doc.encoding);
        };
        QByteArray expected = original;
        if (!from.isEmpty()) {
            QCOMPARE(original.count(bytes(from)), qsizetype(1));
            expected.replace(bytes(from), bytes(to));
        }
        QCOMPARE(bytesOf(copy), expected);
        const CheckReport r = checkQuestionFile(copy);
        QCOMPARE(r.exitStatus(), 0);
        QCOMPARE(r.errors(), 0);
        // The run reads what the controls show.
        const Model::Document back = Model::read(copy);
        const Model::Block &b = back.blocks[size_t(block)];
        QCOMPARE(b.worth, worthBox->value());
        QCOMPARE(b.single, kindBox->currentText() == QStringLiteral("один ответ"));
        QCOMPARE(TestEdit::textLines(b), TestEdit::textLines(doc.blocks[size_t(block)]));
        // Under the pupil's screen, what it is worth.
        e.window.refreshNow();
        const QString worthSaid = QStringLiteral("Вопрос стоит %1 балл").arg(b.worth);
        const QList<QLabel *> labels = e.window.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel *l) {
            return l->isVisibleTo(&e.window) && l->text().startsWith(worthSaid);
        }));

        // Undone, the file's bytes and the controls as they were; redone, the change again.
        const QByteArray saved = bytesOf(copy);
        const QString kindAfter = kindBox->currentText();
        while (e.window.undoStack()->canUndo())
            e.window.undoStack()->undo();
        QCOMPARE(Model::write(e.window.document()), original);
        const Model::Document was = Model::read(file);
        QCOMPARE(worthBox->value(), was.blocks[size_t(block)].worth);
        QCOMPARE(kindBox->currentText() == QStringLiteral("один ответ"),
                 was.blocks[size_t(block)].single);
        while (e.window.undoStack()->canRedo())
            e.window.undoStack()->redo();
        QCOMPARE(Model::write(e.window.document()), saved);
        QCOMPARE(kindBox->currentText(), kindAfter);
    }

    // One answer chosen for a question with several «+»: marked at the kind, refused, and one
    // tick then leaves one «+».
    void oneAnswerWithSeveralRightIsMarked()
    {
        Editor e;
        const QString copy =
            e.openCopy(QStringLiteral(FIXTURES_DIR "/single-choice-and-worth.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        const QByteArray original = bytesOf(copy);
        e.window.select(2);
        auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
        QVERIFY(!e.right(0)->property(FocusMarkStyle::RadioLook).toBool());
        kind->setCurrentIndex(kind->findText(QStringLiteral("один ответ")));
        QVERIFY(e.right(0)->property(FocusMarkStyle::RadioLook).toBool());
        QVERIFY(e.right(0)->isChecked() && e.right(2)->isChecked());
        const auto error =
            std::find_if(e.window.messages().begin(), e.window.messages().end(),
                         [](const EditorWindow::Message &m) { return !m.warning && m.line > 0; });
        QVERIFY(error != e.window.messages().end());
        QCOMPARE(error->place.block, 2);
        QCOMPARE(error->place.field, TestEdit::Field::Kind);
        // Said once, at its line: not again for the file as a whole.
        QCOMPARE(std::count_if(e.window.messages().begin(), e.window.messages().end(),
                               [](const EditorWindow::Message &m) { return !m.warning; }),
                 1);
        QVERIFY(!kind->styleSheet().isEmpty());
        QVERIFY(!kind->toolTip().isEmpty());
        QVERIFY(!e.window.runnable());
        QVERIFY(!e.window.save());
        QCOMPARE(e.told.size(), 1);
        QCOMPARE(bytesOf(copy), original);
        e.window.select(0);
        e.window.goTo(*error);
        QCOMPARE(e.window.current(), 2);
        QVERIFY(kind->hasFocus());

        // A tick on a radio button takes the other's away: one «+», and the run goes through.
        QTest::mouseClick(e.right(2), Qt::LeftButton);
        QVERIFY(e.right(2)->isChecked());
        QVERIFY(!e.right(0)->isChecked());
        e.window.refreshNow();
        QVERIFY(e.window.runnable());
        QVERIFY(kind->styleSheet().isEmpty());
        QVERIFY(e.window.save());
        const Model::Document back = Model::read(copy);
        const Model::Block &b = back.blocks[2];
        QVERIFY(b.single);
        QCOMPARE(std::count_if(b.variants.begin(), b.variants.end(),
                               [](const Model::Variant &v) { return v.keyed(); }),
                 1);
        QVERIFY(b.variants[2].keyed());
    }

    // What the check says about these kinds, typed into a question's text, leads to the field
    // that holds the line.
    void kindMessagesLeadToTheirField_data()
    {
        QTest::addColumn<QByteArray>("after"); // what follows the second question's text
        QTest::addColumn<QString>("typed");    // a line added to its text
        QTest::addColumn<QString>("field");    // the accessible name focused
        const QByteArray twoRight = "GOTHIC:\n+\n8\n+\n4\n-\n2\n-\n1\nEND.\n";
        QTest::newRow("one answer with two right") << twoRight << "Выбор: один"
                                                   << "Вид вопроса";
        QTest::newRow("one answer with none right")
            << QByteArray("GOTHIC:\n-\n8\n-\n4\n-\n2\n-\n1\nEND.\n") << "Выбор: один"
            << "Вид вопроса";
        QTest::newRow("one answer in a typed question")
            << QByteArray("Ответ: 8\nEND.\n") << "Выбор: один"
            << "Вид вопроса";
        QTest::newRow("a choice of two") << twoRight << "Выбор: два"
                                         << "Текст вопроса";
        QTest::newRow("a worth of 0") << twoRight << "Баллы: 0"
                                      << "Текст вопроса";
        QTest::newRow("a worth of 101") << twoRight << "Баллы: 101"
                                        << "Текст вопроса";
        QTest::newRow("a worth in words") << twoRight << "Баллы: восемь"
                                          << "Текст вопроса";
        QTest::newRow("a worth of 2,5") << twoRight << "Баллы: 2,5"
                                        << "Текст вопроса";
    }
    void kindMessagesLeadToTheirField()
    {
        QFETCH(QByteArray, after);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        Editor e;
        const QString path = e.dir.filePath(QStringLiteral("QWST.txt"));
        put(path,
            "#\nQWST:\nДва?\nEND.\nGOTHIC:\n+\n2\n-\n3\n+\n4\n-\n5\nEND.\n#\nQWST:\nСколько?\n"
            "END.\n" +
                after + "EXIT\n");
        QVERIFY(e.window.open(path));
        QVERIFY(e.window.document().ok());
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        e.window.select(1);
        e.text()->moveCursor(QTextCursor::End);
        e.text()->insertPlainText(QLatin1Char('\n') + typed);
        e.window.select(0);
        e.window.refreshNow();
        QVERIFY(!e.window.runnable());
        const auto error =
            std::find_if(e.window.messages().begin(), e.window.messages().end(),
                         [](const EditorWindow::Message &m) { return !m.warning && m.line > 0; });
        QVERIFY(error != e.window.messages().end());
        QCOMPARE(error->place.block, 1);
        e.window.goTo(*error);
        QCOMPARE(e.window.current(), 1);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->accessibleName(), field);
    }

    // The worth's box takes no value a run refuses, typed as a teacher types.
    void worthRefusesBrokenInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("worth"); // what the box and the file then hold
        QTest::newRow("0") << "0" << 4;
        QTest::newRow("101: its last digit refused") << "101" << 10;
        QTest::newRow("1000") << "1000" << 100;
        QTest::newRow("a word") << "eight" << 4;
        QTest::newRow("below zero") << "-5" << 5;
        QTest::newRow("a fraction") << "2,5" << 25;
        QTest::newRow("blank") << " " << 4;
        QTest::newRow("100") << "100" << 100;
        QTest::newRow("4: the default, no line") << "4" << 4;
    }
    void worthRefusesBrokenInput()
    {
        QFETCH(QString, typed);
        QFETCH(int, worth);
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        auto *box = named<QSpinBox>(&e.window, QStringLiteral("Баллы за вопрос"));
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->value(), worth);
        QVERIFY(e.window.save());
        const QByteArray bytes = bytesOf(e.saveName);
        QCOMPARE(Model::read(e.saveName).blocks[0].worth, worth);
        QCOMPARE(bytes.contains("Баллы:"), worth != 4);
        QCOMPARE(checkQuestionFile(e.saveName).exitStatus(), 0);
    }

    // Variants added up to the most a run shows and taken away down to two, the buttons
    // stopping there; each step a file the run goes through.
    void variantButtonsKeepTheirBounds()
    {
        Editor e;
        e.window.newTest();
        e.saveName = e.dir.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(QTest::qWaitForWindowActive(&e.window));
        auto *add = named<QPushButton>(&e.window, QStringLiteral("Добавить вариант"));
        auto *remove = named<QPushButton>(&e.window, QStringLiteral("Убрать последний вариант"));
        QVERIFY(add && remove);
        const auto count = [&] { return int(e.window.document().blocks[0].variants.size()); };
        const auto runs = [&] {
            e.window.refreshNow();
            // Fewer than four variants of several answers: named by the check, run all the same.
            return e.window.save() && checkQuestionFile(e.saveName).runGoesThrough;
        };
        int steps = 0;
        while (remove->isEnabled() && steps++ < 20) {
            QTest::mouseClick(remove, Qt::LeftButton);
            QVERIFY(runs());
        }
        QCOMPARE(count(), TestEdit::MinVariants);
        QVERIFY(add->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(count(), TestEdit::MinVariants);
        steps = 0;
        while (add->isEnabled() && steps++ < 20) {
            QTest::mouseClick(add, Qt::LeftButton);
            QCOMPARE(e.variant(count() - 1)->text(), QString());
            QVERIFY(e.variant(count() - 1)->hasFocus());
            QTest::keyClicks(e.variant(count() - 1), QStringLiteral("more"));
            QVERIFY(runs());
        }
        QCOMPARE(count(), TestEdit::MaxVariants);
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(count(), TestEdit::MaxVariants);
        const Model::Document back = Model::read(e.saveName);
        const Model::Block &b = back.blocks[0];
        QCOMPARE(int(b.variants.size()), TestEdit::MaxVariants);
        QCOMPARE(b.variants.back().text.text, QStringLiteral("more"));
        while (e.window.undoStack()->canUndo())
            e.window.undoStack()->undo();
        QCOMPARE(Model::write(e.window.document()), Model::write(TestEdit::newTest()));
    }

    // The kinds' lines typed into the text field: the controls follow, one line of each.
    void kindLinesTypedIntoTheText()
    {
        Editor e;
        e.window.newTest();
        auto *kind = named<QComboBox>(&e.window, QStringLiteral("Вид вопроса"));
        auto *worth = named<QSpinBox>(&e.window, QStringLiteral("Баллы за вопрос"));
        worth->setValue(7);
        // Typed a character at a time, as the field sees a teacher type.
        const auto type = [&](const QString &typed) {
            for (const QChar c : typed)
                e.text()->insertPlainText(QString(c));
        };
        e.text()->moveCursor(QTextCursor::End);
        type(QStringLiteral("\nБаллы: 12"));
        QCOMPARE(worth->value(), 12);
        const Model::Block &b = e.window.document().blocks[0];
        QCOMPARE(std::count_if(b.text.begin(), b.text.end(),
                               [](const Model::Line &l) {
                                   return l.text.startsWith(QStringLiteral("Баллы"));
                               }),
                 1);
        type(QStringLiteral("\nВыбор: один"));
        QCOMPARE(kind->currentText(), QStringLiteral("один ответ"));
        QVERIFY(e.window.document().blocks[0].single);
        // The same words as code are code: the worth stays.
        type(QStringLiteral("\n~~~\nБаллы: 3\n~~~"));
        QCOMPARE(worth->value(), 12);
        QCOMPARE(e.window.document().blocks[0].worth, 12);
        // Opened again, the controls hold them and the field shows the text alone.
        e.window.select(0);
        QCOMPARE(e.text()->toPlainText(), QStringLiteral("Текст вопроса\n~~~\nБаллы: 3\n~~~"));
        QCOMPARE(worth->value(), 12);
    }

    void everyControlIsNamed()
    {
        Editor e;
        e.window.newTest();
        for (QWidget *w : e.window.findChildren<QWidget *>()) {
            // A spin box's own line edit is the spin box to a reader.
            if (!w->isVisibleTo(&e.window) || w->focusPolicy() == Qt::NoFocus ||
                e.window.preview()->isAncestorOf(w) ||
                qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
                qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QListWidget *>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
        }
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
