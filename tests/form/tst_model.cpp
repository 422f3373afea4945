// SPDX-License-Identifier: GPL-3.0-or-later
// The question file's model against the run: for every question file the tests and the guide
// have, the model sees the questions the window shows, and stops at the line the run stops
// at with the run's words; a valid file written back gives its own bytes.
#include "questions/QuestionGrammar.h"
#include "questions/QuestionModel.h"
#include "support/Harness.h"
#include "support/Svg.h"

#include <QDirIterator>

namespace {

// Every question file of the tests and the guide: the fixtures that are not banks or
// pictures, the sample test and the guide's examples.
QStringList questionFiles()
{
    QStringList files;
    for (const QString &name : QDir(QStringLiteral(FIXTURES_DIR))
                                   .entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1String("bank")))
            files << QStringLiteral(FIXTURES_DIR "/") + name;
    QDirIterator it(QStringLiteral(EXAMPLES_DIR), {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// What the window shows of a question, as Harness reads it off the controls.
struct Shown {
    QString panel, captions, marks;
};

// The model's block as the window would show it.
Shown expected(const QuestionModel::Block &b)
{
    Shown s;
    QStringList panel;
    for (const QuestionModel::Line &l : b.text) {
        using Role = QuestionModel::Line::Role;
        if (l.role == Role::Fence || l.role == Role::Picture || l.role == Role::Choice ||
            l.role == Role::Worth)
            continue;
        panel << (l.role == Role::Code ? QuestionGrammar::codeText(l.text) : l.text);
    }
    panel = panel.mid(0, 8);
    while (!panel.isEmpty() && panel.last().trimmed().isEmpty())
        panel.removeLast();
    s.panel = panel.join(QLatin1Char('|'));
    if (b.kind == QuestionModel::Kind::Ticked) {
        QStringList captions;
        for (int k = 0; k < qMax(4, b.shownVariants()); ++k) {
            const bool shown = k < b.shownVariants();
            captions << (shown ? b.variants[size_t(k)].text.text : QString());
            s.marks += shown && b.variants[size_t(k)].keyed() ? QLatin1Char('+') : QLatin1Char('-');
        }
        s.captions = captions.join(QLatin1Char('|'));
    }
    return s;
}

// Copies the file as QWST.txt into the harness' folder, with the files beside it (pictures).
void place(const Harness &h, const QString &file)
{
    const QFileInfo info(file);
    for (const QFileInfo &beside : info.dir().entryInfoList(QDir::Files))
        if (beside.suffix() != QLatin1String("txt"))
            QFile::copy(beside.filePath(), h.dir.filePath(beside.fileName()));
    QFile::copy(file, h.dir.filePath(QStringLiteral("QWST.txt")));
}

} // namespace

class TestModel : public QObject {
    Q_OBJECT

    // The run sat through, Next after Next, question by question against the model; the
    // first box, if any, against the model's fault.
    static void sitAgainstTheModel(Harness &h)
    {
        const QString path = h.dir.filePath(QStringLiteral("QWST.txt"));
        const QuestionModel::Document doc = QuestionModel::read(path);
        h.start();
        size_t asked = 0;
        while (h.boxes.isEmpty() && h.form->Button1->isVisible()) {
            QVERIFY2(asked < doc.blocks.size(), "the run shows a question the model has not");
            const Shown want = expected(doc.blocks[asked]);
            QCOMPARE(h.panelText(), want.panel);
            if (doc.blocks[asked].kind == QuestionModel::Kind::Ticked) {
                QCOMPARE(h.captions(), want.captions);
                QCOMPARE(h.marks(), want.marks);
            }
            ++asked;
            h.next();
        }
        if (doc.ok()) {
            QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.value(0)));
            QCOMPARE(asked, doc.blocks.size());
            return;
        }
        QVERIFY2(!h.boxes.isEmpty(), qPrintable(doc.error.text));
        const QString said = doc.error.line > 0
                                 ? QStringLiteral("Ошибка в файле вопросов QWST.txt, строка %1: %2")
                                       .arg(doc.error.line)
                                       .arg(doc.error.text)
                                 : doc.error.text;
        // The box ends a sentence with its full stop.
        QCOMPARE(h.boxes.first(), said.endsWith(QLatin1Char('.')) ? said : said + u'.');
        // The run showed the blocks before the fault, and the model read them.
        QVERIFY(asked <= doc.blocks.size());
    }

private Q_SLOTS:
    void sameAsTheRun_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &f : questionFiles())
            QTest::newRow(qPrintable(QDir(QStringLiteral(FIXTURES_DIR "/..")).relativeFilePath(f)))
                << f;
    }
    void sameAsTheRun()
    {
        QFETCH(QString, file);
        if (namesSvg(file) && !svgReadable())
            QSKIP("an SVG picture, and this Qt has no SVG image plugin (the Windows build's)");
        Harness h;
        place(h, file);
        sitAgainstTheModel(h);
    }

    // Lines no fixture has, each in a file of its own.
    void sameAsTheRunOnLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray head = "#\nQWST:\nq\nEND.\nGOTHIC:\n";
        const QByteArray rest = "-\nb\n-\nc\n-\nd\nEND.\nEXIT\n";
        QTest::newRow("«+» after a byte-order mark") << head + "\xEF\xBB\xBF+\na\n" + rest;
        QTest::newRow("«+» with a blank") << head + "+ \na\n" + rest;
        QTest::newRow("a near miss, then a fault")
            << QByteArray("#\nQWST:\nq\nEND .\nGOTHIC:\n+\na\nEND.\nEXIT\n");
        QTest::newRow("a typed answer after a near miss")
            << QByteArray("#\nQWST:\nq\nEND.\nОтвет: 1\nend.\nEXIT\n");
        QTest::newRow("rule lines, then a misspelt rule")
            << QByteArray("Время на тест: 1 мин\nОценивани: с вычетом\n") + head + "+\na\n" + rest;
        QTest::newRow("code with a picture line in it")
            << QByteArray("#\nQWST:\n~~~\nРисунок: нет.png\n~~~\nEND.\nGOTHIC:\n+\na\n") + rest;
    }
    void sameAsTheRunOnLines()
    {
        QFETCH(QByteArray, bytes);
        Harness h;
        h.write(bytes);
        sitAgainstTheModel(h);
    }

    void writtenBack_data() { sameAsTheRun_data(); }
    // A valid file read and written unchanged keeps its bytes, whatever its encoding and line
    // ends; and reads back to the same questions.
    void writtenBack()
    {
        QFETCH(QString, file);
        const QuestionModel::Document doc = QuestionModel::read(file);
        if (!doc.ok())
            QSKIP("not a file a run takes");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QuestionModel::write(doc), f.readAll());
    }

    // An edited line is written in the file's own encoding, next to lines kept as they were.
    void editedLineInTheFilesEncoding_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("written"); // the first variant's text as written
        QTest::newRow("Windows-1251, CR LF") << "cp1251-crlf.txt" << QByteArray("\xCE\xEA\r\n");
        QTest::newRow("KOI8-R") << "russian-koi8r.txt" << QByteArray("\xEF\xCB\r\n");
        QTest::newRow("UTF-8") << "utf8.txt" << QByteArray("\xD0\x9E\xD0\xBA\n");
    }
    void editedLineInTheFilesEncoding()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, written);
        QuestionModel::Document doc =
            QuestionModel::read(QStringLiteral(FIXTURES_DIR "/") + fixture);
        QVERIFY2(doc.ok(), qPrintable(doc.error.text));
        QuestionModel::Line &v = doc.blocks.front().variants.front().text;
        v.text = QStringLiteral("Ок");
        const QByteArray bytes = QuestionModel::write(doc);
        QVERIFY2(bytes.contains(written), bytes.constData());
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("QWST.txt")));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        const QuestionModel::Document again = QuestionModel::read(out.fileName());
        QVERIFY2(again.ok(), qPrintable(again.error.text));
        QCOMPARE(again.encoding, doc.encoding);
        QCOMPARE(again.blocks.front().variants.front().text.text, QStringLiteral("Ок"));
        QCOMPARE(again.blocks.size(), doc.blocks.size());
    }
};

QTEST_MAIN(TestModel)
#include "tst_model.moc"
