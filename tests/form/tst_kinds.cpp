// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of question besides the ticked one: a picture beside the text, a typed answer,
// lines of code. Through the real reader, the window, the record, the review and --check.
#include "form/Fonts.h"
#include "form/PictureImage.h"
#include "questions/PictureFile.h"
#include "questions/QuestionGrammar.h"
#include "report/Report.h"
#include "results/Journal.h"
#include "run/Outcome.h"
#include "run/TypedAnswer.h"
#include "support/Harness.h"
#include "support/Records.h"
#include "support/Svg.h"
#include "teacher/QuestionCheck.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// QImage::save writes through the buffer straight into the array, so the result is a whole picture
// file held in memory. The tests can put it on disk, hash it or change its bytes.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The diagonal gives the encoders something to draw. The tests look at sizes and hashes, not at
// what is pictured, so w and h are what matters.
QImage drawing(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(0, 0, w, h);
    return image;
}

// An XML declaration and a comment stand before the root element, so a reader has to get past both
// to see that this is SVG. The natural size is 100×50, a 2:1 shape that the expected size in
// pictures_data is worked out from.
const char *const Svg = "<?xml version=\"1.0\"?>\n<!-- a graph -->\n"
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                        "<rect width=\"100\" height=\"50\" fill=\"red\"/></svg>\n";

// The picture line is the fourth line of the file, after "#", "QWST:" and one line of text.
// pictures() looks for that number in the message box and in the report, so a line added above it
// would break both checks.
QByteArray pictureQuestion(const QByteArray &name)
{
    return "#\nQWST:\nLook at it\nРисунок: " + name +
           "\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\nEXIT\n";
}

// A failure here ends the whole test program through qFatal: QVERIFY in a helper would return from
// the helper alone and let the test run on without its file. The file is closed on return, so its
// bytes are on disk before the caller reads them. A folder inside the name has to exist already.
void put(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

// The name printed in the report is fixed and does not come from the path, so tests can look for
// text such as "QWST.txt:4: ошибка" although the file lies in a temporary folder.
QString checked(const QString &path)
{
    return formatReport(QStringLiteral("QWST.txt"), checkQuestionFile(path));
}

} // namespace

class TestKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the pupil's text, the list of accepted forms and the verdict. The rows mark
    // the border between two comparisons: by value when both sides are numbers, by text otherwise.
    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<bool>("right");
        const QStringList n42{QStringLiteral("42")};
        QTest::newRow("as written") << "42" << n42 << true;
        QTest::newRow("blanks around") << "  42\t" << n42 << true;
        // As texts "042" and "42" differ, so this row passes only if the two are compared as
        // numbers.
        QTest::newRow("leading zero, by value") << "042" << n42 << true;
        QTest::newRow("a point and nought") << "42.0" << n42 << true;
        QTest::newRow("another number") << "43" << n42 << false;
        // A number has to fill the whole text. A parser that stopped at the first letter would
        // read 42 here and give the points.
        QTest::newRow("digits inside a word") << "42abc" << n42 << false;
        QTest::newRow("empty never right") << "" << n42 << false;
        QTest::newRow("blank never right") << "   " << n42 << false;
        QTest::newRow("comma for point") << "0.75" << QStringList{QStringLiteral("0,75")} << true;
        QTest::newRow("point for comma") << "0,75" << QStringList{QStringLiteral("0.75")} << true;
        QTest::newRow("no leading nought") << ",5" << QStringList{QStringLiteral("0,5")} << true;
        // The comma is a decimal sign and not a thousands separator: "2,500" is two and a half,
        // equal to 2.5.
        QTest::newRow("trailing noughts") << "2,500" << QStringList{QStringLiteral("2.5")} << true;
        // The accepted form is written with the typographic minus sign (U+2212) while the typed
        // one has the keyboard hyphen, so the two must count as the same sign.
        QTest::newRow("minus") << "-3" << QStringList{QStringLiteral("−3")} << true;
        QTest::newRow("sign matters") << "3" << QStringList{QStringLiteral("-3")} << false;
        QTest::newRow("minus nought") << "-0" << QStringList{QStringLiteral("0")} << true;
        // Eleven digits read as a decimal number pass 4294967295, the largest 32-bit unsigned
        // value, so a narrower conversion would fail or wrap here.
        QTest::newRow("binary digits kept")
            << "11111100111" << QStringList{QStringLiteral("11111100111")} << true;
        QTest::newRow("case") << "ПРИВЕТ" << QStringList{QStringLiteral("привет")} << true;
        QTest::newRow("Latin case") << "While" << QStringList{QStringLiteral("while")} << true;
        QTest::newRow("blanks inside as one")
            << "a  b" << QStringList{QStringLiteral("a b")} << true;
        // One match anywhere in the list is enough. Here the first form is a number that does not
        // fit, and the second matches once case is ignored.
        QTest::newRow("second form")
            << "девять" << QStringList{QStringLiteral("9"), QStringLiteral("Девять")} << true;
        // Comma and point are interchangeable inside numbers alone; in words they remain different
        // characters.
        QTest::newRow("comma in a word stays")
            << "да.нет" << QStringList{QStringLiteral("да,нет")} << false;
    }
    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, accepted);
        QFETCH(bool, right);
        QCOMPARE(TypedAnswer::matches(typed, accepted), right);
    }

    // An empty picture or answer column means that the line is not of that kind. The miss column
    // marks lines close enough to a keyword line to be reported, though they are not accepted as
    // one.
    void grammar_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("miss");
        QTest::newRow("picture") << "Рисунок: graf1.png"
                                 << "graf1.png"
                                 << "" << false;
        QTest::newRow("picture, blanks") << "Рисунок:   a b.png  "
                                         << "a b.png"
                                         << "" << false;
        QTest::newRow("answer") << "Ответ: 42"
                                << ""
                                << "42" << false;
        // A sentence may begin with the keyword and still be question text. It is neither a
        // picture line nor a near miss, unlike "Ответ 42" below.
        QTest::newRow("plain text") << "Рисунок показывает граф"
                                    << ""
                                    << "" << false;
        QTest::newRow("lower case") << "рисунок: a.png"
                                    << ""
                                    << "" << true;
        QTest::newRow("no colon") << "Ответ 42"
                                  << ""
                                  << "" << true;
        QTest::newRow("blank before colon") << "Ответ : 42"
                                            << ""
                                            << "" << true;
        // A longer word that merely starts with the keyword's letters is ordinary text, so no miss
        // is reported.
        QTest::newRow("another word") << "Ответы даны ниже"
                                      << ""
                                      << "" << false;
    }
    void grammar()
    {
        QFETCH(QString, line);
        QFETCH(QString, picture);
        QFETCH(QString, answer);
        QFETCH(bool, miss);
        // value_or folds "no such line" into an empty string, which lets one column serve both
        // outcomes. The same goes for the typed answer on the next line.
        QCOMPARE(QuestionGrammar::pictureName(line).value_or(QString()), picture);
        QCOMPARE(QuestionGrammar::typedAnswer(line).value_or(QString()), answer);
        QCOMPARE(!QuestionGrammar::kindMiss(line).isEmpty(), miss);
    }

    // Each picture through the reader, the window and --check.
    void pictures_data()
    {
        // Empty bytes mean that no file is put beside the questions. The last column is a piece of
        // the --check report, looked for in accepted and refused rows alike.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown"); // empty: refused
        QTest::addColumn<QString>("said");
        // A bitmap that already fits the 297×137 box keeps its own size and is not enlarged.
        QTest::newRow("PNG, small: as it is")
            << "a.png" << encoded(drawing(120, 60), "png") << QSize(120, 60) << "PNG 120×60";
        // 1188 / 297 = 4, so the width sets the scale and the height becomes 100 / 4 = 25.
        QTest::newRow("PNG, wide: shrunk, sides kept")
            << "wide.png" << encoded(drawing(1188, 100), "png") << QSize(297, 25)
            << "на экране 297×25";
        // Here the height sets the scale: 548 / 137 = 4, which makes the width 100 / 4 = 25.
        QTest::newRow("JPEG, tall: shrunk")
            << "t.jpg" << encoded(drawing(100, 548), "jpeg") << QSize(25, 137) << "JPEG 100×548";
        // Read from a fixture because Qt can read GIF but does not write it, so encoded() could
        // not make one.
        QTest::newRow("GIF") << "g.gif" << fixture(QStringLiteral("picture-tiny.gif"))
                             << QSize(20, 10) << "GIF 20×10";
        // A vector picture is enlarged as well. The smaller of 297 / 100 = 2.97 and 137 / 50 =
        // 2.74 is taken, giving 274×137.
        QTest::newRow("SVG fills the box")
            << "s.svg" << QByteArray(Svg) << QSize(274, 137) << "SVG 100×50";
        QTest::newRow("missing") << "none.png" << QByteArray() << QSize()
                                 << "файла рисунка «none.png» нет рядом";
        // The PNG signature is right and what follows is not, so the kind is recognisable but
        // there is nothing to decode. The next row has no signature at all, and its .png ending
        // does not help it.
        QTest::newRow("corrupt") << "bad.png" << QByteArray("\x89PNG\r\n\x1a\nthen nothing")
                                 << QSize() << "рисунок «bad.png»:";
        QTest::newRow("not a picture")
            << "text.png" << QByteArray("just words\n") << QSize() << "это не рисунок";
        // Only 36000 pixels in all, so it is the length of the side and not the area that gets it
        // refused. The message still names the size.
        QTest::newRow("huge") << "huge.png" << encoded(drawing(9000, 4), "png") << QSize()
                              << "9000×4 точек";
        // The whole picture is refused, not drawn with the linked part left out, and the report
        // gives the link as the reason.
        QTest::newRow("SVG reaching for a file")
            << "out.svg"
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
                          "height=\"10\"><image xlink:href=\"/etc/passwd\" width=\"10\" "
                          "height=\"10\"/></svg>")
            << QSize() << "ссылается на другой файл";
        // The entity stands for four letters and would expand to almost nothing, so declaring one
        // is already enough for a refusal.
        QTest::newRow("SVG with an entity")
            << "ent.svg"
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaa\">]>"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                          "height=\"10\"><text>&a;</text></svg>")
            << QSize() << "сущности";
        // From here down the name itself is at fault, so no file is written. The expected words
        // differ from those for a missing file, which shows that the name is judged before the
        // disk is asked.
        QTest::newRow("absolute") << "/etc/hostname" << QByteArray() << QSize() << "от корня";
        QTest::newRow("a way up") << "../x.png" << QByteArray() << QSize() << "«..»";
        // The C++ literal holds a single backslash. It separates folders on Windows and is an
        // ordinary character of a name elsewhere, so refusing it keeps one question file meaning
        // the same on both.
        QTest::newRow("backslash") << "sub\\x.png" << QByteArray() << QSize() << "обратная косая";
        QTest::newRow("no name") << "" << QByteArray() << QSize() << "нет имени файла";
    }
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        QFETCH(QString, said);
        if (name.endsWith(QLatin1String(".svg")) && !svgReadable())
            QSKIP("this Qt has no SVG image plugin (the Windows build's)");
        Harness h;
        // The picture has to be in place before start(), since the run reads it from the question
        // file's folder.
        if (!bytes.isEmpty())
            put(h.dir, name, bytes);
        h.write(pictureQuestion(name.toUtf8()));
        h.start();
        const QString path = h.dir.filePath(QStringLiteral("QWST.txt"));
        const QString report = checked(path);
        QVERIFY2(report.contains(said), qPrintable(report));
        if (shown.isEmpty()) {
            // The run stops at the picture's line, and says why as --check does.
            QCOMPARE(h.boxes.size(), 1);
            QVERIFY2(h.boxes.first().contains(QStringLiteral("строка 4")),
                     qPrintable(h.boxes.first()));
            // After a refusal the picture label stays hidden, so no empty frame is left in the
            // window.
            QVERIFY(!h.form->Label50->isVisible());
            QVERIFY(report.contains(QStringLiteral("QWST.txt:4: ошибка")));
            return;
        }
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QLabel *picture = h.form->Label50;
        QVERIFY(picture->isVisible());
        QCOMPARE(picture->size(), shown);
        // Against the panel's right side, inside it.
        QCOMPARE(picture->geometry().right(), PictureImage::QuestionBox.right());
        QVERIFY(h.form->Panel1->rect().contains(picture->geometry()));
        // The pixmap has the label's exact size, so the scaling was done beforehand and the label
        // does not stretch or crop it.
        QCOMPARE(picture->pixmap().size(), shown);
        QVERIFY(report.contains(
            QStringLiteral("на экране %1×%2").arg(shown.width()).arg(shown.height())));
        QVERIFY2(report.contains(QStringLiteral("Тест проходится до конца.")), qPrintable(report));
        // The next question has none.
        h.next();
        // The label is reused from one step to the next, so it has to be hidden again or the old
        // picture would stay on the screen.
        QVERIFY(!picture->isVisible());
    }

#ifndef Q_OS_WIN
    // A link beside the file that leads out of its folder is refused; one within it is not.
    void links()
    {
        // The target lies in a second temporary folder and really exists, so the refusal of
        // out.png below cannot come from a dangling link.
        QTemporaryDir outside;
        put(outside, QStringLiteral("x.png"), encoded(drawing(10, 10), "png"));
        Harness h;
        put(h.dir, QStringLiteral("in.png"), encoded(drawing(10, 10), "png"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("x.png")),
                            h.dir.filePath(QStringLiteral("out.png"))));
        QVERIFY(QFile::link(h.dir.filePath(QStringLiteral("in.png")),
                            h.dir.filePath(QStringLiteral("same.png"))));
        const QString q = h.dir.filePath(QStringLiteral("QWST.txt"));
        // read() takes the path of the question file to find the folder that pictures are looked
        // up in. This test writes no question file, as the path alone is enough.
        QVERIFY(!PictureFile::read(q, QStringLiteral("out.png")));
        QVERIFY(PictureFile::read(q, QStringLiteral("out.png"))
                    .error.contains(QStringLiteral("по ссылке")));
        QVERIFY(PictureFile::read(q, QStringLiteral("same.png")));
        // A folder below the file's is the file's.
        QVERIFY(QDir(h.dir.path()).mkpath(QStringLiteral("рисунки")));
        put(h.dir, QStringLiteral("рисунки/g.png"), encoded(drawing(10, 10), "png"));
        QVERIFY(PictureFile::read(q, QStringLiteral("рисунки/g.png")));
        // The name starts in a folder that exists and then climbs two levels, so a check of its
        // first part alone would let it through.
        QVERIFY(!PictureFile::read(q, QStringLiteral("рисунки/../../g.png")));
        // A pipe named as a picture would hold the run up: not a plain file, not opened.
        QVERIFY(::mkfifo(QFile::encodeName(h.dir.filePath(QStringLiteral("fifo.png"))).constData(),
                         0600) == 0);
        QVERIFY(PictureFile::read(q, QStringLiteral("fifo.png"))
                    .error.contains(QStringLiteral("не обычный")));
    }
#endif

    // A header that claims a picture too large to hold is refused before any decoding.
    void bomb()
    {
        // A real 1×1 PNG is the base, so everything but the claimed size and its checksum stays
        // well formed.
        QByteArray png = encoded(drawing(1, 1), "png");
        // IHDR: width and height at 16..23, its CRC at 29..32 over bytes 12..28.
        const quint32 side = 60000;
        // PNG numbers are big-endian. 60000 is 0xEA60, so the bytes written for each side are 00
        // 00 EA 60.
        for (int at : {16, 20})
            for (int b = 0; b < 4; ++b)
                png[at + b] = char((side >> (24 - 8 * b)) & 0xFF);
        // The checksum has to be made anew after the change. With the old one a decoder could
        // reject the header as damaged, and the size limit would never be tried.
        quint32 crc = 0xFFFFFFFF;
        // CRC-32 bit by bit, low bit first, over the chunk's type and its 13 bytes of data, 17
        // bytes in all. The term 0u - (crc & 1) is all ones when the low bit is set and zero when
        // it is not, so the polynomial is mixed in just in the first case.
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
        crc = ~crc;
        for (int b = 0; b < 4; ++b)
            png[29 + b] = char((crc >> (24 - 8 * b)) & 0xFF);
        QElapsedTimer t;
        t.start();
        const PictureImage::Decoded d = PictureImage::decode(png, QSize(297, 137));
        QVERIFY(!d);
        // The claimed size comes back even with a refusal, which lets a message tell the teacher
        // how large the picture says it is.
        QCOMPARE(d.natural, QSize(60000, 60000));
        // At four bytes a pixel 60000×60000 would take 14.4 GB. Finishing within a second shows
        // that nothing of that size was filled.
        QVERIFY(t.elapsed() < 1000);
    }

    // A typed answer: the field has the focus, Enter is Next, four points or none, and the
    // record and the review keep what was typed.
    // A lab's forgiving reading: ё as е, typographic quotes and dashes as the keyboard's,
    // quotes around the whole answer left out; the exact reading as it always was.
    void forgivingAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("forgiving");
        QTest::newRow("ё typed, е in the key") << "нечёт"
                                               << "нечет" << false << true;
        QTest::newRow("е typed, ё in the key") << "еж"
                                               << "ёж" << false << true;
        QTest::newRow("capital Ё") << "ЁЖ"
                                   << "еж" << false << true;
        QTest::newRow("curly quotes in the key") << "нечет"
                                                 << "“нечет”" << false << true;
        QTest::newRow("straight quotes against curly") << "\"нечет\""
                                                       << "“нечет”" << false << true;
        QTest::newRow("guillemets against none") << "нечет"
                                                 << "«нечет»" << false << true;
        QTest::newRow("curly quotes typed, none in the key") << "„нечет“"
                                                             << "нечет" << false << true;
        QTest::newRow("single curly quotes") << "'a'"
                                             << "‘a’" << false << true;
        QTest::newRow("quotes inside stay") << "a \"b\" c"
                                            << "a “b” c" << false << true;
        QTest::newRow("quotes inside are not dropped") << "a b c"
                                                       << "a “b” c" << false << false;
        QTest::newRow("em dash for hyphen") << "Кто-то"
                                            << "Кто—то" << false << true;
        QTest::newRow("en dash for hyphen") << "1-2"
                                            << "1–2" << false << true;
        QTest::newRow("non-breaking space") << "a b"
                                            << "a\u00a0b" << true << true;
        QTest::newRow("same as written") << "нечет"
                                         << "нечет" << true << true;
        QTest::newRow("another word stays wrong") << "чет"
                                                  << "нечёт" << false << false;
        QTest::newRow("blank never right") << "  "
                                           << "“”" << false << false;
        QTest::newRow("a number by its value") << "−0,50"
                                               << "-.5" << true << true;
    }
    void forgivingAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, accepted);
        QFETCH(bool, exact);
        QFETCH(bool, forgiving);
        QCOMPARE(TypedAnswer::matches(typed, {accepted}), exact);
        QCOMPARE(TypedAnswer::matches(typed, {accepted}, TypedAnswer::Reading::Exact), exact);
        QCOMPARE(TypedAnswer::matches(typed, {accepted}, TypedAnswer::Reading::Forgiving),
                 forgiving);
    }

    void hardToType_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("hard");
        QTest::newRow("plain") << "нечет"
                               << "";
        QTest::newRow("ё") << "нечёт"
                           << "ё";
        QTest::newRow("curly quotes, each once") << "“a” “b”"
                                                 << "“”";
        QTest::newRow("a dash") << "Кто—то"
                                << "—";
        QTest::newRow("a minus is a number's") << "−3"
                                               << "";
    }
    void hardToType()
    {
        QFETCH(QString, accepted);
        QFETCH(QString, hard);
        QCOMPARE(TypedAnswer::hardToType(accepted), hard);
    }

    // The run compares as the lab says: the same typed answer, exact and forgiving.
    void forgivingRun_data()
    {
        QTest::addColumn<bool>("forgiving");
        QTest::addColumn<int>("points");
        QTest::newRow("exact") << false << 0;
        QTest::newRow("forgiving") << true << 4;
    }
    void forgivingRun()
    {
        QFETCH(bool, forgiving);
        QFETCH(int, points);
        Harness h;
        if (forgiving)
            h.form->TypedReading = TypedAnswer::Reading::Forgiving;
        h.write("#\nQWST:\nЧётность числа 7?\nEND.\nОтвет: “нечет”\nEND.\nEXIT\n");
        h.start();
        h.form->Edit3->insert(QStringLiteral("нечёт"));
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(points));
    }

    // A typed answer: the field has the focus, Enter is Next, four points or none, and the
    // record and the review keep what was typed.
    void typed_data()
    {
        // The points column is for the first question alone; typed() adds the 4 points of the
        // second.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("points");
        QTest::newRow("right") << "9" << 4;
        QTest::newRow("right, another form") << " девять " << 4;
        QTest::newRow("wrong") << "10" << 0;
        QTest::newRow("nothing") << "" << 0;
    }
    void typed()
    {
        QFETCH(QString, typed);
        QFETCH(int, points);
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.useReview(Review::Mode::Answers);
        // The answer lines stand where GOTHIC would, and the block has its own END. after the one
        // that closes the text. 2023 is 11111100111 in binary, which has nine ones, so "9" and
        // "девять" are both accepted.
        h.write("#\nQWST:\nСколько единиц в двоичной записи числа 2023?\nEND.\nОтвет: 9\n"
                "Ответ: девять\nEND.\n" +
                QByteArray("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\nEXIT\n"));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QLineEdit *field = h.form->Edit3;
        QVERIFY(field->isVisible());
        // focusWidget() names the child that would get the keys even when the window is not the
        // active one, so the check does not depend on the desktop it runs on.
        QCOMPARE(h.form->focusWidget(), field);
        // The field needs a name that a screen reader can speak.
        QVERIFY(!field->accessibleName().isEmpty());
        for (QCheckBox *box :
             {h.form->CheckBox1, h.form->CheckBox2, h.form->CheckBox3, h.form->CheckBox4})
            QVERIFY(!box->isVisible());
        field->insert(typed);
        // The key is sent to the field and not to the form, as it would be for a pupil who is
        // still typing.
        QTest::keyClick(field, Qt::Key_Return);
        // On to question 2, the variants back and the field gone.
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("2"));
        QVERIFY(!field->isVisible());
        QVERIFY(h.form->CheckBox4->isVisible());
        // An empty field does not hold the run up: it moves on to question 2 with 0 points, like a
        // wrong answer.
        QCOMPARE(h.form->Score, qint64(points));
        // Variant 1 is the right one in question 2 and earns 4 points, hence the total of points +
        // 4 checked below.
        h.toggle(1);
        h.next();
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), 1);
        const Journal::Answer &a = all.first().answers.first();
        QCOMPARE(a.typed.value_or(QStringLiteral("<none>")), typed);
        QCOMPARE(a.points, points);
        // A ticked question must leave the field absent, not empty, since its presence is what
        // marks a typed answer.
        QVERIFY(!all.first().answers[1].typed);
        // The report recounts the run as the run scored it.
        QCOMPARE(Report::disagreement(all.first()), QString());
        QCOMPARE(all.first().points, qint64(points + 4));
        // The review: what was typed and what was accepted, in place of the boxes.
        QVERIFY(h.form->Button6->isVisible());
        h.form->Button6Click();
        QVERIFY(h.form->Label52->isVisible());
        QVERIFY(h.form->Label52->text().contains(QStringLiteral("Верный ответ: 9 или девять")));
        QVERIFY(!h.form->CheckBox5->isVisible());
        // Going on to the second question, which has variants, the review must swap its answer
        // text for the boxes again.
        h.form->Button8Click();
        QVERIFY(!h.form->Label52->isVisible());
        QVERIFY(h.form->CheckBox5->isVisible());
    }

    // A number within a tolerance or a range, the whole run through the window: the score,
    // the record, the report's regrade and the review agree.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("points");
        const QString tolerance = QStringLiteral("число 3,5 ± 0,1");
        const QString range = QStringLiteral("число 10..20");
        QTest::newRow("tolerance: the lower end") << tolerance << "3,4" << 4;
        QTest::newRow("tolerance: a point typed") << tolerance << "3.55" << 4;
        QTest::newRow("tolerance: past the upper end") << tolerance << "3,61" << 0;
        QTest::newRow("tolerance: the form typed") << tolerance << "3,5 ± 0,1" << 0;
        QTest::newRow("range: the upper bound") << range << "20" << 4;
        QTest::newRow("range: inside, with a comma") << range << "12,5" << 4;
        QTest::newRow("range: below") << range << "9,99" << 0;
        QTest::newRow("range: a word") << range << "пятнадцать" << 0;
    }
    void typedNumbers()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(int, points);
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.useReview(Review::Mode::Answers);
        h.write("#\nQWST:\nСколько?\nEND.\nОтвет: " + form.toUtf8() + "\nEND.\n" +
                QByteArray("#\nQWST:\nQ\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\nEXIT\n"));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QLineEdit *field = h.form->Edit3;
        QVERIFY(field->isVisible());
        field->insert(typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(h.text(QStringLiteral("Label10")), QStringLiteral("2"));
        QCOMPARE(h.form->Score, qint64(points));
        h.toggle(1);
        h.next();
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), 1);
        const Journal::Answer &a = all.first().answers.first();
        QCOMPARE(a.typed.value_or(QStringLiteral("<none>")), typed);
        QCOMPARE(a.points, points);
        QCOMPARE(Report::disagreement(all.first()), QString());
        QCOMPARE(all.first().points, qint64(points + 4));
        h.form->Button6Click();
        QVERIFY2(h.form->Label52->text().contains(QStringLiteral("Верный ответ: ") + form),
                 qPrintable(h.form->Label52->text()));
    }

    // All the question's points or none, whatever the file's scoring: a typed question has
    // no boxes to score one by one.
    void typedNumberUnderEveryScoring_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("points");
        for (const char *rule : {"", "Оценивание: по вариантам\n", "Оценивание: по вопросам\n",
                                 "Оценивание: с вычетом\n"}) {
            const QByteArray name = *rule ? QByteArray(rule).trimmed() : QByteArray("no rule");
            QTest::newRow(name + ", inside the range") << QByteArray(rule) << "15" << 4;
            QTest::newRow(name + ", outside the range") << QByteArray(rule) << "21" << 0;
        }
    }
    void typedNumberUnderEveryScoring()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, typed);
        QFETCH(int, points);
        Harness h;
        h.write(rule + "#\nQWST:\nСколько?\nEND.\nОтвет: число 10..20\nEND.\nEXIT\n");
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        h.form->Edit3->insert(typed);
        h.next();
        QCOMPARE(h.text(QStringLiteral("Label14")), QString::number(points));
    }

    // The block's faults, through the run and --check alike.
    void typedFaults_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("said");
        QTest::newRow("an empty answer") << QByteArray("Ответ:\nEND.\n") << "нет ответа";
        QTest::newRow("a variant among answers")
            << QByteArray("Ответ: 1\n+\nEND.\n") << "ожидалась строка «Ответ: …» или «END.»";
        QTest::newRow("no colon in place of GOTHIC")
            << QByteArray("Ответ 1\nEND.\n") << "после «Ответ» нет двоеточия";
        QTest::newRow("EXIT before END.")
            << QByteArray("Ответ: 1\nEXIT\n") << "на этой строке программа закончит тест";
        QTest::newRow("a negative tolerance")
            << QByteArray("Ответ: число 3 ± -1\nEND.\n") << ":5: ошибка: допуск -1 меньше нуля";
        QTest::newRow("a reversed range") << QByteArray("Ответ: число 20..10\nEND.\n")
                                          << ":5: ошибка: начало диапазона 20 больше его конца 10";
        QTest::newRow("a bound that is not a number")
            << QByteArray("Ответ: 4\nОтвет: число 1..x\nEND.\n")
            << ":6: ошибка: конец диапазона «x» — не число";
    }
    void typedFaults()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, said);
        Harness h;
        h.write("#\nQWST:\nQ\nEND.\n" + block + "EXIT\n");
        h.start();
        QCOMPARE(h.boxes.size(), 1);
        const QString report = checked(h.dir.filePath(QStringLiteral("QWST.txt")));
        QVERIFY2(report.contains(said), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral(": ошибка:")));
    }

    // Code in the bundled monospace face, with its indentation; the fences take no line.
    void code()
    {
        Harness h;
        h.write("#\nQWST:\nЧто напечатает программа?\n~~~python\ndef f(n):\n    return n\n\tx = 1\n"
                "~~~\nAfter\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\n"
                "#\nQWST:\nplain\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\nEXIT\n");
        h.start();
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        // Seven source lines give five on the panel: both fence lines are gone, and the tab before
        // "x = 1" has become four blanks. The leading blanks of the code must survive, as they
        // carry meaning in Python.
        QCOMPARE(
            h.panelText(),
            QStringLiteral("Что напечатает программа?|def f(n):|    return n|    x = 1|After"));
        QLabel *const lines[] = {h.form->Label1, h.form->Label2, h.form->Label3, h.form->Label4,
                                 h.form->Label5};
        for (int n = 0; n < 5; ++n) {
            const bool code = n >= 1 && n <= 3;
            // QFontInfo tells which face is really used, not which was asked for. If the bundled
            // face had not been loaded, the substitute's name would show up here.
            QCOMPARE(QFontInfo(lines[n]->font()).family(),
                     code ? QString::fromLatin1(Fonts::MonoFace)
                          : QFontInfo(Fonts::fromCode("D")).family());
            QVERIFY(QFontInfo(lines[n]->font()).fixedPitch() == code);
        }
        // The face draws Cyrillic itself.
        QVERIFY(QFontDatabase::writingSystems(QString::fromLatin1(Fonts::MonoFace))
                    .contains(QFontDatabase::Cyrillic));
        h.next();
        // The labels serve every question in turn, so the code face has to be taken off again for
        // plain text.
        QCOMPARE(QFontInfo(h.form->Label1->font()).fixedPitch(), false);
        // The count is of questions that contain code, 1 of the 2 here, and not of code lines.
        const QString report = checked(h.dir.filePath(QStringLiteral("QWST.txt")));
        QVERIFY2(report.contains(QStringLiteral("с кодом: 1")), qPrintable(report));
    }

    // A file of the old kinds writes the same record as before: no field of the new kinds.
    void oldRecordUnchanged()
    {
        // The record is read as bare JSON and not through Journal::Record, which would give back a
        // struct and could not show that an extra key had been written.
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.write(fixture(QStringLiteral("two-questions-lf.txt")));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.next();
        h.next();
        h.flushJournal();
        const QStringList names = QDir(results).entryList({QStringLiteral("*.json")});
        QCOMPARE(names.size(), 1);
        QFile f(QDir(results).filePath(names.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray answers = QJsonDocument::fromJson(f.readAll())
                                       .object()
                                       .value(QStringLiteral("answers"))
                                       .toArray();
        QCOMPARE(answers.size(), 2);
        // QJsonObject::keys() is sorted, so the expected names stand in alphabetical order. The
        // whole list is compared, so one more key fails the test as surely as one missing.
        for (const QJsonValue &a : answers)
            QCOMPARE(a.toObject().keys(),
                     (QStringList{QStringLiteral("keyed"), QStringLiteral("number"),
                                  QStringLiteral("points"), QStringLiteral("ticked")}));
    }

    // The record's new fields, read as strictly as the others.
    void recordFields_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<bool>("read");
        const QString hash(64, QLatin1Char('a'));
        QTest::newRow("typed") << QJsonObject{{QStringLiteral("typed"), QStringLiteral("42")}}
                               << "----" << true;
        QTest::newRow("typed, with ticks")
            << QJsonObject{{QStringLiteral("typed"), QStringLiteral("42")}} << "+---" << false;
        QTest::newRow("typed, not a text")
            << QJsonObject{{QStringLiteral("typed"), 42}} << "----" << false;
        QTest::newRow("typed, control character")
            << QJsonObject{{QStringLiteral("typed"), QStringLiteral("4\u00012")}} << "----"
            << false;
        QTest::newRow("typed, too long")
            << QJsonObject{{QStringLiteral("typed"), QString(101, QLatin1Char('x'))}} << "----"
            << false;
        QTest::newRow("picture") << QJsonObject{{QStringLiteral("picture_sha256"), hash}} << "+---"
                                 << true;
        QTest::newRow("picture, short hash")
            << QJsonObject{{QStringLiteral("picture_sha256"), QStringLiteral("abc")}} << "+---"
            << false;
    }
    void recordFields()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, ticked);
        QFETCH(bool, read);
        QJsonObject fields{{QStringLiteral("ticked"), ticked}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            fields.insert(it.key(), it.value());
        const auto back = Journal::Record::fromJson(oneAnswerRecord(4, fields));
        QCOMPARE(bool(back), read);
        if (read) {
            // Written again as it was read.
            const auto again = Journal::Record::fromJson(back->toJson());
            QVERIFY(again);
            QCOMPARE(again->answers.first().typed, back->answers.first().typed);
            QCOMPARE(again->answers.first().pictureSha256, back->answers.first().pictureSha256);
        }
    }

    // The picture's SHA-256 goes with the question into the record; the review shows it
    // again only while it is the same picture.
    void pictureRecordAndReview()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.useReview(Review::Mode::Marks);
        // The bytes are kept so that the expected hash is taken over the same file content that
        // the run reads, not over decoded pixels.
        const QByteArray png = encoded(drawing(40, 20), "png");
        put(h.dir, QStringLiteral("g.png"), png);
        h.write(pictureQuestion("g.png"));
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        h.next();
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), 1);
        QCOMPARE(
            all.first().answers.first().pictureSha256,
            QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()));
        h.form->Button6Click();
        QVERIFY(h.form->Label51->isVisible());
        QCOMPARE(h.form->Label51->size(), QSize(40, 20));
        // The review is left and then opened again, so the second opening has to look at the
        // picture file anew.
        h.form->Button7Click();
        // Changed since: not shown as if it were what the pupil saw.
        put(h.dir, QStringLiteral("g.png"), encoded(drawing(30, 20), "png"));
        // The new file is a good picture of another width, so it stays hidden because its hash
        // differs from the recorded one and not because it cannot be read.
        h.form->Button6Click();
        QVERIFY(!h.form->Label51->isVisible());
    }

    // The report names the wrong answer typed most, compared as the run compares, and a
    // pupil's text reaches the page escaped and the terminal without its controls.
    void reportTyped()
    {
        QTemporaryDir dir;
        const QStringList typed{QStringLiteral("10"), QStringLiteral(" 10,0"),
                                QStringLiteral("<b>x</b>\u001b[2J"), QStringLiteral("9")};
        for (int i = 0; i < typed.size(); ++i) {
            Journal::Record r;
            r.program = QStringLiteral("1");
            r.name = QStringLiteral("П%1").arg(i);
            r.klass = QStringLiteral("10А");
            r.started = QDateTime(QDate(2026, 12, 21), QTime(9, 0, i));
            r.ended = r.started.addSecs(20);
            r.questionFile = QStringLiteral("/q/QWST.txt");
            r.sha256 = QString(64, QLatin1Char('c'));
            r.questionCount = 1;
            r.maximum = 4;
            Journal::Answer a;
            a.number = 1;
            a.typed = TypedAnswer::kept(typed[i]);
            a.points = TypedAnswer::matches(typed[i], {QStringLiteral("9")}) ? 4 : 0;
            r.answers << a;
            r.points = a.points;
            r.endedBy = Outcome::Ending::Finished;
            r.grade = Outcome::grade(r.points, r.maximum);
            QFile f(dir.filePath(Journal::uniqueName(r.started)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toJson());
        }
        const QString html = dir.filePath(QStringLiteral("r.html"));
        QByteArray out, err;
        QBuffer o(&out), e(&err);
        o.open(QIODevice::WriteOnly);
        e.open(QIODevice::WriteOnly);
        QCOMPARE(Report::run({dir.path(), QString(), html}, o, e), 0);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(text.contains(QStringLiteral("«10» (2)")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("не сходится")));
        QVERIFY(!out.contains('\x1b'));
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        QVERIFY(bytes.contains("«10» (2)"));
        QVERIFY(!bytes.contains("<b>x</b>"));
        // Told apart: one wrong answer typed twice beats one typed once.
        Report::Analysis analysis;
        QVERIFY(Report::readFolder(
            dir.path(), [&](const QString &, const Journal::Record &r) { analysis.add(r); },
            [](const QString &, const QString &) {}));
        QCOMPARE(analysis.questions().first().wrongTypedCount, qint64(2));
        QCOMPARE(analysis.questions().first().wrongVariant, 0);
    }

    // A drawn and shuffled run: a typed question keeps its field and scores, and the
    // record's variant order is the file's for it.
    void pickAndShuffle()
    {
        Harness h;
        const QString results = h.dir.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        h.useJournal(results, h.dir.filePath(QStringLiteral("waiting")));
        h.form->Pick = 3;
        h.form->ShuffleVariants = true;
        h.form->SeedForTests = 7;
        h.write("#\nQWST:\nA\nEND.\nОтвет: 1\nEND.\n"
                "#\nQWST:\nB\nEND.\nGOTHIC:\n+\na1\n-\na2\n-\na3\n-\na4\nEND.\n"
                "#\nQWST:\nC\nEND.\nОтвет: 3\nEND.\nEXIT\n");
        h.start();
        h.identify(QStringLiteral("Петров Пётр"), QStringLiteral("10А"));
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        for (int i = 0; i < 3; ++i) {
            const QString text = h.text(QStringLiteral("Label1"));
            if (text == QStringLiteral("B")) {
                QVERIFY(!h.form->Edit3->isVisible());
                QVERIFY(h.form->CheckBox4->isVisible());
            } else {
                QVERIFY(h.form->Edit3->isVisible());
                QVERIFY(!h.form->CheckBox1->isVisible());
                h.form->Edit3->insert(text == QStringLiteral("A") ? QStringLiteral("1")
                                                                  : QStringLiteral("0"));
            }
            QTest::keyClick(h.form->Edit3->isVisible() ? static_cast<QWidget *>(h.form->Edit3)
                                                       : h.form.get(),
                            Qt::Key_Return);
        }
        QVERIFY(h.form->Button2->isVisible());
        h.flushJournal();
        const auto all = records(results);
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().answers.size(), 3);
        for (const Journal::Answer &a : all.first().answers) {
            if (a.number == 2) {
                QVERIFY(!a.typed);
                continue;
            }
            QVERIFY(a.typed);
            QCOMPARE(a.points, a.number == 1 ? 4 : 0);
            QCOMPARE(a.order, QuestionDraw::fileOrder());
        }
        QCOMPARE(Report::disagreement(all.first()), QString());
    }

    // The guide's example file of the new kinds goes through --check clean.
    void example()
    {
        if (!svgReadable())
            QSKIP("the example's picture is SVG, and this Qt has no SVG image plugin");
        // EXAMPLES_DIR is a string literal set by the build, joined to the rest of the path by the
        // compiler.
        const QString report = checked(QStringLiteral(EXAMPLES_DIR "/guide/виды/QWST.txt"));
        QVERIFY2(report.contains(QStringLiteral("Ошибок: 0, предупреждений: 0")),
                 qPrintable(report));
        // The counts tie this test to the example's content: adding or removing a question of
        // these kinds there means changing them here.
        QVERIFY2(report.contains(QStringLiteral("с вводом ответа: 3, с рисунком: 1, с кодом: 1")),
                 qPrintable(report));
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestKinds)
#include "tst_kinds.moc"
