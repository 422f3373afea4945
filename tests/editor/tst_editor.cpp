// SPDX-License-Identifier: GPL-3.0-or-later
// The test editor driven as a teacher drives it: fields typed into, boxes ticked, keys
// pressed, offscreen, with every box and dialog answered by the test.
#include "editor/EditorWindow.h"
#include "exchange/Exchange.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "questions/PictureFile.h"
#include "support/Fixtures.h"
#include "support/Svg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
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

        if (field == QLatin1String("text")) {
            e.text()->moveCursor(QTextCursor::End);
            e.text()->insertPlainText(QLatin1Char('\n') + typed);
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
