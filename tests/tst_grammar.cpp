// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuestionGrammar.h"

#include <QTest>

namespace G = QuestionGrammar;

// The grammar on its own: which keyword a line nearly is, and the plural forms.
class TestGrammar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs the raw bytes of a line with the full message expected for it, so the wording
    // and the order of the faults are checked along with the match.
    void nearMiss_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("said"); // empty: not a near miss
        QTest::newRow("the keyword itself") << QByteArray("EXIT") << QString();
        QTest::newRow("an ordinary text") << QByteArray("exits") << QString();
        QTest::newRow("a blank line") << QByteArray("  ") << QString();
        // One blank on each side makes two faults, joined by a comma, the leading one first. The
        // quoted line keeps its blanks.
        QTest::newRow("blanks on both sides")
            << QByteArray(" # ")
            << QStringLiteral("« # » похожа на «#», но в ней лишний пробел в начале, в ней лишний "
                              "пробел в конце");
        // The CR is quoted as the visible sign U+240D, and its fault comes before the one about
        // case.
        QTest::newRow("a CR and lower case")
            << QByteArray("end.\r")
            << QStringLiteral("«end.\u240D» похожа на «END.», но в ней лишний знак возврата "
                              "каретки (CR), в ней строчные буквы вместо заглавных");
        // D1 81 is UTF-8 for the Cyrillic es, which looks like a Latin c. The line therefore has
        // two faults, case and alphabet, and both must be named.
        QTest::newRow("a Russian lower-case letter")
            << QByteArray("gothi\xD1\x81:")
            << QStringLiteral("«gothiс:» похожа на «GOTHIC:», но в ней строчные буквы вместо "
                              "заглавных, в слове «GOTHIC:» буква «с» русская");
        // This is EXIT and 40 blanks, 44 bytes in all. Trimmed it would be the keyword, but the
        // length rules it out.
        QTest::newRow("too long to be one")
            << QByteArray("EXIT" + QByteArray(40, ' ')) << QString();
    }
    void nearMiss()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, said);
        TextLine l;
        l.head = line;
        const G::NearMiss miss = G::nearMiss(l, TextEncoding::Utf8);
        // The match is checked first, because a message is built only for a line that did match.
        QCOMPARE(bool(miss), !said.isEmpty());
        if (miss)
            QCOMPARE(G::nearMissText(l, miss, TextEncoding::Utf8), said);
    }

    void plural_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("said");
        // The last digit picks the form, except after a ten: 21 goes like 1 and 22 like 2, but 11,
        // 12 and 111 take the form of 5.
        for (const auto &[n, s] :
             std::initializer_list<std::pair<int, const char *>>{{0, "0 вариантов"},
                                                                 {1, "1 вариант"},
                                                                 {2, "2 варианта"},
                                                                 {4, "4 варианта"},
                                                                 {5, "5 вариантов"},
                                                                 {11, "11 вариантов"},
                                                                 {12, "12 вариантов"},
                                                                 {21, "21 вариант"},
                                                                 {22, "22 варианта"},
                                                                 {111, "111 вариантов"},
                                                                 {1001, "1001 вариант"}})
            QTest::addRow("%d", n) << n << QString::fromUtf8(s);
    }
    void plural()
    {
        QFETCH(int, n);
        QFETCH(QString, said);
        // The three forms are passed in the order for 1, for 2 to 4, and for 5 and up.
        QCOMPARE(G::plural(n, "вариант", "варианта", "вариантов"), said);
    }
};

QTEST_MAIN(TestGrammar)
#include "tst_grammar.moc"
