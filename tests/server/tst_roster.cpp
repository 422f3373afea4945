// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's class list as registers and spreadsheets write it: the pupils it gives, the
// lines it refuses by their numbers, and the slips of personal codes as a PDF one can read.
#include "server/Roster.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRoster : public QObject {
    Q_OBJECT

    static QByteArray cp1251(const QString &text)
    {
        QStringEncoder e("windows-1251");
        return e(text);
    }

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("pupils"); // "name|class"
        const QString two = u"Петров Пётр; 10А\nИванова Анна; 10А\n"_s;
        QTest::newRow("plain text, UTF-8")
            << two.toUtf8() << QStringList{u"Петров Пётр|10А"_s, u"Иванова Анна|10А"_s};
        QTest::newRow("Windows-1251 with CRLF")
            << cp1251(QString(two).replace(u"\n"_s, u"\r\n"_s))
            << QStringList{u"Петров Пётр|10А"_s, u"Иванова Анна|10А"_s};
        QTest::newRow("UTF-8 with its BOM and a header")
            << QByteArray("\xEF\xBB\xBF") + u"ФИО;Класс\nПетров Пётр;10А\n"_s.toUtf8()
            << QStringList{u"Петров Пётр|10А"_s};
        QTest::newRow("a spreadsheet's CSV: commas, quotes, surname and name apart, padding")
            << u"Фамилия,Имя,Класс,,\n\"Петров\",\"Пётр\",\"10А\",,\nСидоров,Олег,10Б,,\n"_s
                   .toUtf8()
            << QStringList{u"Петров Пётр|10А"_s, u"Сидоров Олег|10Б"_s};
        QTest::newRow("a first pupil whose name holds a column's word")
            << u"Классен Фамилий; 10А\nУченикова Имя; 10А\n"_s.toUtf8()
            << QStringList{u"Классен Фамилий|10А"_s, u"Ученикова Имя|10А"_s};
        QTest::newRow("a header in capitals, the name in one column")
            << u"ФИО;КЛАСС\nКим Ли;9В\n"_s.toUtf8() << QStringList{u"Ким Ли|9В"_s};
        QTest::newRow("several classes, blank lines between")
            << u"Петров Пётр; 10А\n\n  \nСидоров Олег; 10Б\nКим Ли; 9В\n"_s.toUtf8()
            << QStringList{u"Петров Пётр|10А"_s, u"Сидоров Олег|10Б"_s, u"Ким Ли|9В"_s};
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, pupils);
        QString why;
        const auto list = Roster::parse(bytes, &why);
        QVERIFY2(list, qPrintable(why));
        QStringList got;
        for (const Roster::Entry &e : list->entries)
            got << e.name + u'|' + e.klass;
        QCOMPARE(got, pupils);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("a line without a class")
            << u"Петров Пётр; 10А\nИванова Анна\n"_s.toUtf8()
            << u"строка 2: ожидалось «Фамилия Имя; Класс», а не «Иванова Анна»"_s;
        QTest::newRow("an empty name, counted after blank lines")
            << u"Петров Пётр; 10А\n\n; 10А\n"_s.toUtf8() << u"строка 3: ожидалось"_s;
        QTest::newRow("too many columns") << u"а;б;в;г\n"_s.toUtf8() << u"строка 1:"_s;
        QTest::newRow("one pupil twice, written another way")
            << u"Петров Пётр; 10А\nпетров петр; 10 а\n"_s.toUtf8()
            << u"строка 2: «петров петр; 10 а» уже есть в строке 1"_s;
        QTest::newRow("a zero-width character in a name")
            << u"Пет\u200Bров Пётр; 10А\n"_s.toUtf8() << u"строка 1:"_s;
        QTest::newRow("nobody") << QByteArray("\n\n") << u"нет ни одного ученика"_s;
        QTest::newRow("only a header")
            << u"Фамилия Имя;Класс\n"_s.toUtf8() << u"нет ни одного ученика"_s;
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QString why;
        QVERIFY(!Roster::parse(bytes, &why));
        QVERIFY2(why.contains(says), qPrintable(why));
    }

    // Compared as the report compares names: case, ё, Latin look-alikes, blanks.
    void find_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("klass");
        QTest::addColumn<QString>("found");
        QTest::newRow("as written") << u"Петров Пётр"_s << u"10А"_s << u"Петров Пётр"_s;
        QTest::newRow("lower case, е for ё, class apart")
            << u"петров петр"_s << u"10 а"_s << u"Петров Пётр"_s;
        QTest::newRow("Latin look-alikes") << u"ПETPOB Пётр"_s << u"10A"_s << u"Петров Пётр"_s;
        QTest::newRow("another class's pupil typed with this class")
            << u"Сидоров Олег"_s << u"10А"_s << QString();
        QTest::newRow("a name not on it") << u"Зондов Первый"_s << u"10А"_s << QString();
    }
    void find()
    {
        QFETCH(QString, name);
        QFETCH(QString, klass);
        QFETCH(QString, found);
        QString why;
        const auto list = Roster::parse(u"Петров Пётр; 10А\nСидоров Олег; 10Б\n"_s.toUtf8(), &why);
        QVERIFY(list);
        const Roster::Entry *e = list->find(name, klass);
        QCOMPARE(e ? e->name : QString(), found);
        QCOMPARE(list->namesOf(u"10а"_s), QStringList{u"Петров Пётр"_s});
        QCOMPARE(list->namesOf(u"11А"_s), QStringList());
    }

    void codes()
    {
        QString why;
        const auto list =
            Roster::parse(u"Петров Пётр; 10А\nСидоров Олег; 10Б\nКим Ли; 10Б\n"_s.toUtf8(), &why);
        QVERIFY(list);
        Roster::Codes kept{{list->entries[0].id, u"0420"_s}};
        const Roster::Codes codes = Roster::withCodes(*list, kept);
        QCOMPARE(codes.size(), 3);
        QCOMPARE(codes.value(list->entries[0].id), u"0420"_s); // a code once given stays
        for (const QString &c : codes)
            QVERIFY2(QRegularExpression(u"^[0-9]{4}$"_s).match(c).hasMatch(), qPrintable(c));
    }

    // The slips as the teacher prints them: one line a pupil with the class, the name and
    // the code, readable as text and not blank as a picture.
    void slips()
    {
        QTemporaryDir dir;
        QString why;
        const auto list = Roster::parse(
            u"Петров Пётр; 10А\nСидоров Олег; 10Б\nКонстантинопольская Александра; 10Б\n"_s
                .toUtf8(),
            &why);
        QVERIFY(list);
        const Roster::Codes codes = Roster::withCodes(*list, {});
        const QString pdf = dir.filePath(u"codes.pdf"_s);
        QCOMPARE(Roster::writeSlips(*list, codes, pdf), QString());
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(30000));
        const QStringList lines =
            QString::fromUtf8(text.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const Roster::Entry &e : list->entries) {
            const QRegularExpression line(u"^\\s*%1\\s+%2\\s+Код: %3\\s*$"_s.arg(
                QRegularExpression::escape(e.klass), QRegularExpression::escape(e.name),
                codes.value(e.id)));
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QString &l) { return line.match(l).hasMatch(); }),
                     qPrintable(lines.join(u'\n')));
        }
        QProcess picture;
        picture.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"50"_s, u"-singlefile"_s, pdf,
                                      dir.filePath(u"page"_s)});
        QVERIFY(picture.waitForFinished(30000));
        const QImage page(dir.filePath(u"page.png"_s));
        QVERIFY(!page.isNull());
        int dark = 0;
        for (int y = 0; y < page.height() / 4; ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
    }
};

QTEST_MAIN(TestRoster)
#include "tst_roster.moc"
