// SPDX-License-Identifier: GPL-3.0-or-later
// A typed number against a tolerance («число 3,5 ± 0,1») or a range («число 10..20»): the
// one comparison the run, the server, the report's regrade and the review call. Old forms
// that only look like these stay text. No window is built here.
#include "questions/Decimal.h"
#include "questions/QuestionGrammar.h"
#include "run/TypedAnswer.h"

#include <QTest>

class TestTypedNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("right");
        const auto row = [](const char *name, const char *accepted, const char *typed, bool right) {
            QTest::newRow(name) << QString::fromUtf8(accepted) << QString::fromUtf8(typed) << right;
        };
        // Tolerances: both ends in, nothing past them.
        row("tolerance: the value", "число 3,5 ± 0,1", "3,5", true);
        row("tolerance: the lower end is in", "число 3,5 ± 0,1", "3,4", true);
        row("tolerance: the upper end is in", "число 3,5 ± 0,1", "3.6", true);
        row("tolerance: just below is out", "число 3,5 ± 0,1", "3,39999", false);
        row("tolerance: just above is out", "число 3,5 ± 0,1", "3,60001", false);
        row("tolerance: a point in the form, a comma typed", "число 3.5 ± 0.1", "3,45", true);
        row("tolerance: +- as typed on a keyboard", "число 3,5 +- 0,1", "3,55", true);
        row("tolerance: no blanks around ±", "число 3,5±0,1", "3,41", true);
        row("tolerance: blanks and zeros typed", "число 3,5 ± 0,1", "  03,500 ", true);
        row("tolerance of 0: the value only", "число 7 ± 0", "7,0", true);
        row("tolerance of 0: nothing beside it", "число 7 ± 0", "7,0001", false);
        row("tolerance: negative value, lower end", "число -2 ± 0,5", "-2,5", true);
        row("tolerance: negative value, past the end", "число -2 ± 0,5", "-2,51", false);
        row("tolerance: across nought", "число 0 ± 1", "-1", true);
        row("tolerance: a typographic minus typed", "число -2 ± 0,5", "\u22122,2", true);
        row("tolerance: the form itself typed is no number", "число 3,5 ± 0,1", "3,5 ± 0,1", false);
        // Ranges: both bounds included.
        row("range: inside", "число 10..20", "15", true);
        row("range: the lower bound is in", "число 10..20", "10", true);
        row("range: the upper bound is in", "число 10..20", "20,0", true);
        row("range: below", "число 10..20", "9,999", false);
        row("range: above", "число 10..20", "20.001", false);
        row("range: decimal bounds with commas", "число 0,25..0,75", "0.5", true);
        row("range: negative bounds", "число -5..-1", "-3", true);
        row("range: negative bounds, outside", "число -5..-1", "0", false);
        row("range: blanks around the dots", "число 1 .. 5", "5", true);
        row("range of one number", "число 4..4", "4", true);
        // Not a number typed: never inside, and no error.
        row("a word typed", "число 10..20", "пятнадцать", false);
        row("nothing typed", "число 10..20", "", false);
        row("an exponent is not a number here", "число 0..2000", "1e3", false);
        row("a thousand digits", "число 0..1", QByteArray(1000, '9').constData(), false);
        // A malformed form accepts nothing (the run and the check refuse it at its line).
        row("a reversed range takes nothing", "число 20..10", "15", false);
        row("a negative tolerance takes nothing", "число 3 ± -1", "3", false);
        row("a bound that is no number takes nothing", "число a..5", "3", false);
        // Old files: without «число» these forms are text, as they always were.
        row("old: a range written as text matches as text", "10..20", "10..20", true);
        row("old: a range written as text takes no number in it", "10..20", "15", false);
        row("old: a tolerance written as text matches as text", "3 ± 1", "3 ± 1", true);
        row("old: a tolerance written as text takes no number", "3 ± 1", "3", false);
        row("old: «число пи» is a text answer", "число пи", "Число Пи", true);
        row("old: «число 8» is a text answer", "число 8", "8", false);
        row("old: a plain number still by value", "0,75", ".750", true);
        // Beside other forms.
        row("one of several forms: the range", "число 1..5", "2", true);
    }
    void matches()
    {
        QFETCH(QString, accepted);
        QFETCH(QString, typed);
        QFETCH(bool, right);
        QStringList forms{accepted};
        if (QTest::currentDataTag() == QByteArray("one of several forms: the range"))
            forms.prepend(QStringLiteral("десять"));
        QCOMPARE(TypedAnswer::matches(typed, forms), right);
        QCOMPARE(TypedAnswer::matches(typed, forms, TypedAnswer::Reading::Forgiving), right);
    }

    // What the check and the run say of a form at its line.
    void forms_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("error"); // a part of it; empty: sound
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("high");
        QTest::newRow("a tolerance") << "число 3,5 ± 0,1" << true << ""
                                     << "3.4"
                                     << "3.6";
        QTest::newRow("a tolerance with +-") << "число 3,5 +- 0,1" << true << ""
                                             << "3.4"
                                             << "3.6";
        QTest::newRow("a range") << "число 10..20" << true << ""
                                 << "10"
                                 << "20";
        QTest::newRow("a tolerance of 0") << "число 7 ± 0" << true << ""
                                          << "7"
                                          << "7";
        QTest::newRow("a negative tolerance") << "число 3 ± -1" << true << "допуск -1 меньше нуля"
                                              << ""
                                              << "";
        QTest::newRow("a reversed range")
            << "число 20..10" << true << "начало диапазона 20 больше его конца 10"
            << ""
            << "";
        QTest::newRow("a bound that is no number")
            << "число 1..пять" << true << "конец диапазона «пять» — не число"
            << ""
            << "";
        QTest::newRow("a value that is no number")
            << "число x ± 1" << true << "ответ «x» — не число"
            << ""
            << "";
        QTest::newRow("a tolerance that is no number")
            << "число 3 ± много" << true << "допуск «много» — не число"
            << ""
            << "";
        QTest::newRow("text without «число»") << "10..20" << false << ""
                                              << ""
                                              << "";
        QTest::newRow("«число» and a word") << "число пи" << false << ""
                                            << ""
                                            << "";
        QTest::newRow("«Число» in capitals is text") << "Число 1..2" << false << ""
                                                     << ""
                                                     << "";
    }
    void forms()
    {
        QFETCH(QString, accepted);
        QFETCH(bool, present);
        QFETCH(QString, error);
        QFETCH(QString, low);
        QFETCH(QString, high);
        const QuestionGrammar::NumberSpan n = QuestionGrammar::numberSpan(accepted);
        QCOMPARE(n.present, present);
        QVERIFY2(error.isEmpty() ? n.error.isEmpty() : n.error.contains(error),
                 qPrintable(n.error));
        QCOMPARE(n.low, low);
        QCOMPARE(n.high, high);
    }

    // Exact sums, whatever the digits: no binary fraction creeps in.
    void decimals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("difference");
        QTest::newRow("tenths") << "3.5"
                                << "0.1"
                                << "3.6"
                                << "3.4";
        QTest::newRow("a carry") << "9.99"
                                 << "0.01"
                                 << "10"
                                 << "9.98";
        QTest::newRow("across nought") << "0.5"
                                       << "1"
                                       << "1.5"
                                       << "-0.5";
        QTest::newRow("both negative") << "-2"
                                       << "-0.5"
                                       << "-2.5"
                                       << "-1.5";
        QTest::newRow("to nought") << "-1"
                                   << "1"
                                   << "0"
                                   << "-2";
        QTest::newRow("beyond a double") << "12345678901234567890.1"
                                         << "0.0000000000000000001"
                                         << "12345678901234567890.1000000000000000001"
                                         << "12345678901234567890.0999999999999999999";
    }
    void decimals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        QFETCH(QString, difference);
        QCOMPARE(Decimal::add(a, b), sum);
        QCOMPARE(Decimal::subtract(a, b), difference);
    }

    // The pupil's longest answers of nothing but digits, points, minus signs and ± against the
    // longest forms: none is taken for a number in the range. (Their time is bench's to judge.)
    void longInputsAreNotNumbers()
    {
        const QString form = QStringLiteral("число ") + QString(40, QLatin1Char('1')) +
                             QStringLiteral("..") + QString(40, QLatin1Char('9'));
        const QStringList typed{QString(TypedAnswer::MaxLength, QLatin1Char('5')),
                                QString(TypedAnswer::MaxLength, QLatin1Char('.')),
                                QStringLiteral("-") + QString(TypedAnswer::MaxLength - 1, u'0'),
                                QString(TypedAnswer::MaxLength / 2, QChar(0x00B1)) +
                                    QString(TypedAnswer::MaxLength / 2, QLatin1Char('.'))};
        for (const QString &s : typed)
            QVERIFY2(!TypedAnswer::matches(s, {form}), qPrintable(s));
    }
};

QTEST_APPLESS_MAIN(TestTypedNumbers)
#include "tst_typednumbers.moc"
