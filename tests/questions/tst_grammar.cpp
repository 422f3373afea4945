// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/QuestionGrammar.h"

#include <QTest>

#include <algorithm>
#include <iterator>

namespace G = QuestionGrammar;

// The grammar on its own: which keyword a line nearly is and why, how a line is
// shown, and the plural forms.
class TestGrammar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts fix the order of the reasons too: a blank in front comes before one at
    // the end, a CR before lower case, and lower case before a Russian letter.
    void nearMiss_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("said"); // empty: not a near miss
        QTest::newRow("the keyword itself") << QByteArray("EXIT") << QString();
        // Differs from EXIT by more than its case, so it stays an ordinary text although it starts
        // with the same letters.
        QTest::newRow("an ordinary text") << QByteArray("exits") << QString();
        QTest::newRow("a blank line") << QByteArray("  ") << QString();
        QTest::newRow("blanks on both sides")
            << QByteArray(" # ")
            << QStringLiteral("« # » похожа на «#», но в ней лишний пробел в начале, в ней лишний "
                              "пробел в конце");
        QTest::newRow("a CR and lower case")
            << QByteArray("end.\r")
            << QStringLiteral("«end.\u240D» похожа на «END.», но в ней лишний знак возврата "
                              "каретки (CR), в ней строчные буквы вместо заглавных");
        // The bytes D1 81 are the Cyrillic «с» in UTF-8, so the line earns two reasons at once.
        // The word is named by its proper spelling, «GOTHIC:», while the quote keeps what was
        // typed.
        QTest::newRow("a Russian lower-case letter")
            << QByteArray("gothi\xD1\x81:")
            << QStringLiteral("«gothiс:» похожа на «GOTHIC:», но в ней строчные буквы вместо "
                              "заглавных, в слове «GOTHIC:» буква «с» русская");
        // 44 bytes in all. A single blank at the end makes a near miss, but this many put the line
        // beyond what is still taken for a keyword.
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
        // An empty expected text stands for no miss at all, so the yes or no is compared first and
        // the wording only when there is a miss to describe.
        QCOMPARE(bool(miss), !said.isEmpty());
        if (miss)
            QCOMPARE(G::nearMissText(l, miss, TextEncoding::Utf8), said);
    }

    // Each kind of look-alike around each keyword and the mark, in each encoding
    // that can hold it: the line is a near miss of that word, every reason is
    // named, and the quote shows the line with nothing hidden in it.
    void lookAlike_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The enumeration travels through the table as an int; lookAlike() casts it back.
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("cause");
        // The character is one UTF-16 unit, so this table can hold only characters up to U+FFFF.
        // Those beyond 16 bits are tried in visible_data().
        struct Kind {
            const char *name;
            char16_t c;
            const char *said; // after "в начале " or "в конце "
        };
        // The wording follows the character's Unicode category: a space separator is «знак», a
        // format character «невидимый знак», a control «управляющий знак». A new row has to use
        // the wording of its category.
        const Kind kinds[] = {
            {"a byte-order mark", 0xFEFF, "невидимый знак U+FEFF (метка порядка байтов)"},
            {"a non-breaking space", 0x00A0, "знак U+00A0 (неразрывный пробел)"},
            {"a zero-width space", 0x200B, "невидимый знак U+200B (пробел нулевой ширины)"},
            {"a narrow non-breaking space", 0x202F, "знак U+202F (узкий неразрывный пробел)"},
            {"a figure space", 0x2007, "знак U+2007 (цифровой пробел)"},
            {"a soft hyphen", 0x00AD, "невидимый знак U+00AD (мягкий перенос)"},
            {"a right-to-left mark", 0x200F, "невидимый знак U+200F (знак письма справа налево)"},
            {"a bidi override", 0x202E, "невидимый знак U+202E (письмо справа налево)"},
            {"Ctrl+Z", 0x001A, "управляющий знак U+001A (знак конца файла, Ctrl+Z)"},
            {"a C1 control", 0x0085, "управляющий знак U+0085 (следующая строка, NEL)"},
            // Those without a name of their own, by their code.
            {"an ogham space", 0x1680, "знак U+1680"},
            {"an invisible times", 0x2062, "невидимый знак U+2062"},
            {"a bell", 0x0007, "управляющий знак U+0007"},
        };
        const struct {
            const char *name;
            TextEncoding encoding;
        } encodings[] = {{"UTF-8", TextEncoding::Utf8},
                         {"Windows-1251", TextEncoding::Windows1251},
                         {"KOI8-R", TextEncoding::Koi8r},
                         {"CP866", TextEncoding::Cp866}};
        // The characters the rows use beyond ASCII, as each single-byte page holds them.
        const auto encode = [](const QString &s, TextEncoding e, QByteArray &out) {
            // UTF-8 can hold all the characters used here, so this branch does not fail and the
            // table below is needed only for the single-byte pages.
            if (e == TextEncoding::Utf8) {
                out = s.toUtf8();
                return true;
            }
            // The order inside bytes must match the page index computed below. A null says that
            // the page has no such character: the soft hyphen is in Windows-1251 only.
            static const struct {
                char16_t c;
                const char *bytes[3]; // Windows-1251, KOI8-R, CP866; null: not there
            } Pages[] = {{0x00A0, {"\xA0", "\x9A", "\xFF"}},
                         {0x00AD, {"\xAD", nullptr, nullptr}},
                         {u'Т', {"\xD2", "\xF4", "\x92"}},
                         {u'Е', {"\xC5", "\xE5", "\x85"}},
                         {u'О', {"\xCE", "\xEF", "\x8E"}}};
            // UTF-8 has already returned, so what is neither Windows-1251 nor KOI8-R here is
            // CP866.
            const int page = e == TextEncoding::Windows1251 ? 0 : e == TextEncoding::Koi8r ? 1 : 2;
            out.clear();
            for (const QChar c : s) {
                // ASCII is the same in the three pages. This takes in the controls below 0x80 as
                // well, so Ctrl+Z and the bell get rows in each encoding, while U+0085 is left to
                // UTF-8.
                if (c.unicode() < 0x80) {
                    out += char(c.unicode());
                    continue;
                }
                const auto *p = std::find_if(std::begin(Pages), std::end(Pages),
                                             [&](const auto &q) { return q.c == c.unicode(); });
                // One character that the page can't hold rules out the whole line. The output may
                // be half filled by then, so the caller uses it only on true.
                if (p == std::end(Pages) || !p->bytes[page])
                    return false;
                out += p->bytes[page];
            }
            return true;
        };
        // Turns one line into a test row for each encoding able to hold it. Of the 13 kinds two
        // are ASCII (four rows each), the non-breaking space is in all four encodings, the soft
        // hyphen in two and the other nine in one: 8 + 4 + 2 + 9 = 23 rows for a kind put before a
        // word.
        const auto row = [&](const QString &name, const QString &line, const char *word,
                             const QString &cause) {
            for (const auto &e : encodings) {
                QByteArray bytes;
                if (encode(line, e.encoding, bytes))
                    QTest::addRow("%s, %s", qPrintable(name), e.name)
                        << bytes << int(e.encoding) << QString::fromLatin1(word) << cause;
            }
        };
        // A Russian letter for a Latin one, where the word has such a letter.
        const struct {
            const char *word;
            const char *russian;
            const char *letter;
        } words[] = {{"#", nullptr, nullptr},     {"QWST:", "QWSТ:", "Т"}, {"END.", "ЕND.", "Е"},
                     {"GOTHIC:", "GОTHIC:", "О"}, {"EXIT", "EXIТ", "Т"},   {"+", nullptr, nullptr}};
        for (const auto &w : words) {
            const QString word = QString::fromLatin1(w.word);
            for (const Kind &k : kinds) {
                const QString c(QChar(k.c));
                const QString said = QString::fromUtf8(k.said);
                row(QStringLiteral("%1 before %2").arg(QLatin1String(k.name), word), c + word,
                    w.word, QStringLiteral("в начале ") + said);
                row(QStringLiteral("%1 after %2").arg(QLatin1String(k.name), word), word + c,
                    w.word, QStringLiteral("в конце ") + said);
                // «#» and «+» are one character long and have no inside. For the longer words only
                // format characters are put in, after the first letter: "QWST:" with U+200B
                // becomes "Q", U+200B, "WST:".
                if (word.size() > 1 && QChar::category(char32_t(k.c)) == QChar::Other_Format)
                    row(QStringLiteral("%1 inside %2").arg(QLatin1String(k.name), word),
                        word.left(1) + c + word.mid(1), w.word, QStringLiteral("внутри ") + said);
            }
            // The reason for a tab names no place, unlike those for the look-alikes above, which
            // start with where the character stands.
            row(QStringLiteral("a tab after %1").arg(word), word + QLatin1Char('\t'), w.word,
                QStringLiteral("в ней знак табуляции"));
            // A CR in front is given the same reason as one at the end of a line, with no word on
            // where it is.
            row(QStringLiteral("a CR before %1").arg(word), QLatin1Char('\r') + word, w.word,
                QStringLiteral("в ней лишний знак возврата каретки (CR)"));
            row(QStringLiteral("a blank after %1").arg(word), word + QLatin1Char(' '), w.word,
                QStringLiteral("в ней лишний пробел в конце"));
            // Null for «#» and «+», which have no letter to replace. For the others the Russian
            // spelling must differ from the word in just the letter given, since the reason names
            // that letter.
            if (w.russian)
                row(QStringLiteral("a Russian %1 in %2").arg(QString::fromUtf8(w.letter), word),
                    QString::fromUtf8(w.russian), w.word,
                    QStringLiteral("в слове «%1» буква «%2» русская")
                        .arg(word, QString::fromUtf8(w.letter)));
        }
    }
    void lookAlike()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, encoding);
        QFETCH(QString, word);
        QFETCH(QString, cause);
        const auto e = TextEncoding(encoding);
        TextLine l;
        l.head = line;
        QStringList causes;
        // The mark is not among the keywords: nearMiss() must say no to it, and markMiss() alone
        // gives the reasons. The checks after this branch are shared by both.
        if (word == QLatin1String("+")) {
            QVERIFY(!G::nearMiss(l, e));
            causes = G::markMiss(l, e);
        } else {
            const G::NearMiss miss = G::nearMiss(l, e);
            QCOMPARE(QString::fromLatin1(G::spelling(miss.keyword)), word);
            causes = miss.causes;
            const QString text = G::nearMissText(l, miss, e);
            // The message has to close with the full list in its own order, so no reason found is
            // lost on the way to the text.
            QVERIFY2(text.endsWith(causes.join(QStringLiteral(", "))), qPrintable(text));
        }
        // Only membership is asked for here, as one table serves so many lines. The exact lists
        // are checked by nearMiss() and markMiss().
        QVERIFY2(causes.contains(cause), qPrintable(causes.join(QStringLiteral(" | "))));
        // An empty entry would be a difference that was noticed but not put into words.
        QVERIFY(!causes.contains(QString()));
        // Seen in the quote: no blank but the plain one, nothing a terminal acts on.
        const QString quote = G::quoted(l, e);
        QVERIFY2(std::none_of(quote.begin(), quote.end(),
                              [](QChar c) {
                                  const auto k = c.category();
                                  // The plain blank is a space separator itself, so it has to be
                                  // let through before the category is looked at.
                                  return c != QLatin1Char(' ') &&
                                         (k == QChar::Separator_Space ||
                                          k == QChar::Other_Control || k == QChar::Other_Format);
                              }),
                 qPrintable(quote));
    }

    // Whatever differs from the word, a reason is given: the keyword itself, or the
    // mark itself, is no miss at all.
    void markMiss_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("said"); // empty: not a near «+»
        // An exact mark and a line far from it look the same in this table: both give an empty
        // list, which joins to an empty string.
        QTest::newRow("the mark itself") << QByteArray("+") << QString();
        QTest::newRow("a minus") << QByteArray("-") << QString();
        QTest::newRow("two pluses") << QByteArray("++") << QString();
        QTest::newRow("a word") << QByteArray("+ yes") << QString();
        // A plain blank and a non-breaking one, C2 A0 in UTF-8. Without a plus among them blanks
        // are not a near mark.
        QTest::newRow("a blank line") << QByteArray(" \xC2\xA0") << QString();
        QTest::newRow("blanks on both sides")
            << QByteArray(" + ")
            << QStringLiteral("в ней лишний пробел в начале, в ней лишний пробел в конце");
        // The non-breaking space still counts as standing at the end although a CR follows it, and
        // its reason comes first.
        QTest::newRow("a non-breaking space and a CR")
            << QByteArray("+\xC2\xA0\r")
            << QStringLiteral("в конце знак U+00A0 (неразрывный пробел), в ней лишний знак "
                              "возврата каретки (CR)");
    }
    void markMiss()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, said);
        TextLine l;
        l.head = line;
        QCOMPARE(G::markMiss(l, TextEncoding::Utf8).join(QStringLiteral(", ")), said);
    }

    // A long line is cut, but never inside a character.
    void quotedCut()
    {
        TextLine l;
        // In UTF-16 the four-byte character takes units 40 and 41, so a cut after 40 units would
        // leave half of a pair. The expected quote drops it whole and stops at 39 letters.
        l.head = QByteArray(39, 'a') + "\xF0\x9F\xAB\xA8" + "b";
        QCOMPARE(G::quoted(l, TextEncoding::Utf8),
                 QStringLiteral("«%1\u2026»").arg(QString(39, QLatin1Char('a'))));
    }

    void plural_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("said");
        // The last digit picks the form, but 11 to 14 at the end overrule it: 21 goes like 1 and
        // 22 like 2, while 11, 12 and 111 take the form of 5. 1001 ends in 01 and goes like 1
        // again.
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
        // The forms go in the order for 1, for 2 to 4 and for 5 and more; the number itself is
        // part of the result.
        QCOMPARE(G::plural(n, "вариант", "варианта", "вариантов"), said);
    }
};

// The class is defined in this source file, so the moc output is included below it; without that
// its meta-object, which finds the slots to run, would be missing at link time.
QTEST_MAIN(TestGrammar)
#include "tst_grammar.moc"
