// SPDX-License-Identifier: GPL-3.0-or-later
// Untrusted text for each output, against one table of what pupils and files bring: every
// output gets every row, so no escape can drift apart from the others.
#include "base/SafeText.h"

#include <QTest>

class TestSafeText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("plain"); // a PDF's and a workbook cell's
        const QString r = QString(QChar(QChar::ReplacementCharacter));
        QTest::newRow("plain text")
            << QStringLiteral("Вопрос 1: x + y") << QStringLiteral("Вопрос 1: x + y")
            << QStringLiteral("Вопрос 1: x + y") << QStringLiteral("Вопрос 1: x + y")
            << QStringLiteral("Вопрос 1: x + y");
        QTest::newRow("ESC and a CR: a terminal rewritten")
            << QStringLiteral("\x1B[2J\r") << QStringLiteral("\u241B[2J\u240D")
            << r + QStringLiteral("[2J") + r << r + QStringLiteral("[2J") + r
            << r + QStringLiteral("[2J") + r;
        QTest::newRow("DEL") << QStringLiteral("a\x7F") << QStringLiteral("a\u2421")
                             << QStringLiteral("a") + r << QStringLiteral("a") + r
                             << QStringLiteral("a") + r;
        QTest::newRow("a C1 CSI") << QStringLiteral("\u009B31m") << QStringLiteral("<U+009B>31m")
                                  << r + QStringLiteral("31m") << r + QStringLiteral("31m")
                                  << r + QStringLiteral("31m");
        QTest::newRow("a bidi override: a name turned round")
            << QStringLiteral("\u202Eвонави") << QStringLiteral("<U+202E>вонави")
            << r + QStringLiteral("вонави") << r + QStringLiteral("вонави")
            << r + QStringLiteral("вонави");
        QTest::newRow("a non-breaking space")
            << QStringLiteral("5\u00A0%") << QStringLiteral("5<U+00A0>%")
            << QStringLiteral("5\u00A0%") << QStringLiteral("5\u00A0%")
            << QStringLiteral("5\u00A0%");
        QTest::newRow("a byte-order mark")
            << QStringLiteral("\uFEFF#") << QStringLiteral("<U+FEFF>#") << r + QStringLiteral("#")
            << r + QStringLiteral("#") << r + QStringLiteral("#");
        QTest::newRow("a line separator")
            << QStringLiteral("a\u2028b") << QStringLiteral("a<U+2028>b")
            << QStringLiteral("a") + r + QStringLiteral("b")
            << QStringLiteral("a") + r + QStringLiteral("b")
            << QStringLiteral("a") + r + QStringLiteral("b");
        QTest::newRow("a line feed in a name")
            << QStringLiteral("a\nb") << QStringLiteral("a\u240Ab")
            << QStringLiteral("a") + r + QStringLiteral("b")
            << QStringLiteral("a") + r + QStringLiteral("b")
            << QStringLiteral("a") + r + QStringLiteral("b");
        QTest::newRow("a character beyond 16 bits")
            << QStringLiteral("\U0001FAE8") << QStringLiteral("\U0001FAE8")
            << QStringLiteral("\U0001FAE8") << QStringLiteral("\U0001FAE8")
            << QStringLiteral("\U0001FAE8");
        QTest::newRow("a format character beyond 16 bits")
            << QStringLiteral("a\U000E0001") << QStringLiteral("a<U+E0001>")
            << QStringLiteral("a") + r << QStringLiteral("a") + r << QStringLiteral("a") + r;
        QTest::newRow("markup") << QStringLiteral("<script>alert(\"x\")</script>&amp;")
                                << QStringLiteral("<script>alert(\"x\")</script>&amp;")
                                << QStringLiteral(
                                       "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"
                                       "&amp;amp;")
                                << QStringLiteral("\"<script>alert(\"\"x\"\")</script>&amp;\"")
                                << QStringLiteral("<script>alert(\"x\")</script>&amp;");
        QTest::newRow("a formula") << QStringLiteral("=HYPERLINK(\"http://x\")")
                                   << QStringLiteral("=HYPERLINK(\"http://x\")")
                                   << QStringLiteral("=HYPERLINK(&quot;http://x&quot;)")
                                   << QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\")\"")
                                   << QStringLiteral("=HYPERLINK(\"http://x\")");
        for (const char *lead : {"+", "-", "@"})
            QTest::newRow(qPrintable(QStringLiteral("a formula after %1").arg(QLatin1String(lead))))
                << QLatin1String(lead) + QStringLiteral("1")
                << QLatin1String(lead) + QStringLiteral("1")
                << QLatin1String(lead) + QStringLiteral("1")
                << QStringLiteral("\"'") + QLatin1String(lead) + QStringLiteral("1\"")
                << QLatin1String(lead) + QStringLiteral("1");
        QTest::newRow("a formula after a CR")
            << QStringLiteral("\r=1") << QStringLiteral("\u240D=1") << r + QStringLiteral("=1")
            << r + QStringLiteral("=1") << r + QStringLiteral("=1");
        QTest::newRow("separators")
            << QStringLiteral("a,b;c") << QStringLiteral("a,b;c") << QStringLiteral("a,b;c")
            << QStringLiteral("\"a,b;c\"") << QStringLiteral("a,b;c");
        QTest::newRow("an apostrophe")
            << QStringLiteral("O'Neil") << QStringLiteral("O'Neil") << QStringLiteral("O'Neil")
            << QStringLiteral("\"O'Neil\"") << QStringLiteral("O'Neil");
    }
    void outputs()
    {
        QFETCH(QString, text);
        QFETCH(QString, terminal);
        QFETCH(QString, page);
        QFETCH(QString, csv);
        QFETCH(QString, plain);
        QCOMPARE(SafeText::terminal(text), terminal);
        QCOMPARE(SafeText::page(text), page);
        QCOMPARE(SafeText::csv(text), csv);
        QCOMPARE(SafeText::plain(text), plain);
    }
};

QTEST_GUILESS_MAIN(TestSafeText)
#include "tst_safetext.moc"
