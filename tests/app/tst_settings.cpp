// SPDX-License-Identifier: GPL-3.0-or-later
// Which file's value a start takes: system-wide, the user's, or none; what a lab's lock
// holds against a pupil; and which lines the reader refuses.
#include "app/CommandLine.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The settings read as one line: questions|results|pick|shuffle|review.
QString summary(const Settings &s)
{
    // The two-string arg() fills %1 and %2 in one pass, so a marker inside the question path is
    // not replaced by the results path; the later calls take the numbers in turn. The bool is cast
    // so it prints as 0 or 1. With no paths, pick 20, shuffle on and no review the line is
    // "||20|1|".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(s.questions, s.results)
        .arg(s.pick)
        .arg(int(s.shuffleVariants))
        .arg(s.review);
}

// The keys a run's record names, in the table's order: what lock=all locks there.
QStringList recordKeys()
{
    QStringList names;
    for (const Settings::Option &o : Settings::options())
        if (o.key < Settings::ServePort)
            names << QString::fromLatin1(o.name);
    return names;
}

// A pupil's try at one key: a line of their own settings file and the same on the command
// line, each a value other than the default.
struct Cheat {
    const char *name;
    Settings::Key key;
    QByteArray line;
    QStringList args; // after "ormivar"
};

std::vector<Cheat> cheats()
{
    const QString pin = QStringLiteral("SHA256:") + QStringLiteral("cd").repeated(32);
    const QString served = QStringLiteral("--serve");
    return {
        {"a question file of the pupil's",
         Settings::Questions,
         "questions=/home/p/мой.txt",
         {QStringLiteral("/home/p/мой.txt")}},
        {"a results folder of the pupil's",
         Settings::Results,
         "results=/home/p/r",
         {QStringLiteral("--results"), QStringLiteral("/home/p/r")}},
        {"pick one question",
         Settings::Pick,
         "pick=1",
         {QStringLiteral("--pick"), QStringLiteral("1")}},
        {"variants shuffled",
         Settings::ShuffleVariants,
         "shuffle_variants=yes",
         {QStringLiteral("--shuffle-variants")}},
        {"the answers shown after the grade",
         Settings::Review,
         "review=answers",
         {QStringLiteral("--review"), QStringLiteral("answers")}},
        {"a whole test of 15 s",
         Settings::TimePerTest,
         "time_per_test=15 с",
         {QStringLiteral("--time-per-test"), QStringLiteral("15 s")}},
        {"an hour a question",
         Settings::TimePerQuestion,
         "time_per_question=1 ч",
         {QStringLiteral("--time-per-question"), QStringLiteral("1 h")}},
        {"scoring by question",
         Settings::Scoring,
         "scoring=по вопросам",
         {QStringLiteral("--scoring"), QStringLiteral("per_question")}},
        {"grades 1 2 3",
         Settings::Grades,
         "grades=1 2 3",
         {QStringLiteral("--grades"), QStringLiteral("1 2 3")}},
        {"the question on screen scored at the timeout",
         Settings::ScoreAtTimeout,
         "score_at_timeout=yes",
         {QStringLiteral("--score-at-timeout")}},
        {"a server port",
         Settings::ServePort,
         "serve_port=9000",
         {served, QStringLiteral("q.txt"), QStringLiteral("--port"), QStringLiteral("9000")}},
        {"a grace of 10 min",
         Settings::ServeGrace,
         "serve_grace=10 мин",
         {served, QStringLiteral("q.txt"), QStringLiteral("--serve-grace"),
          QStringLiteral("10 min")}},
        {"one attempt",
         Settings::ServeAttempts,
         "serve_attempts=1",
         {served, QStringLiteral("q.txt"), QStringLiteral("--serve-attempts"),
          QStringLiteral("1")}},
        {"the live page for everyone",
         Settings::ServePage,
         "serve_page=lan",
         {served, QStringLiteral("q.txt"), QStringLiteral("--serve-page"), QStringLiteral("lan")}},
        {"a server of the pupil's",
         Settings::Server,
         "server=https://10.6.6.6:8443",
         {QStringLiteral("--server"), QStringLiteral("https://10.6.6.6:8443"),
          QStringLiteral("--server-pin"), pin}},
        {"a pin of the pupil's",
         Settings::ServerPin,
         "server_pin=" + pin.toLatin1(),
         {QStringLiteral("--server-pin"), pin}},
        {"typed answers compared forgivingly",
         Settings::TypedAnswers,
         "typed_answers=forgiving",
         {QStringLiteral("--typed-answers"), QStringLiteral("forgiving")}},
        {"the window twice as large",
         Settings::Scale,
         "scale=2",
         {QStringLiteral("--scale"), QStringLiteral("2")}},
        {"the colours of more contrast",
         Settings::Colors,
         "colors=contrast",
         {QStringLiteral("--colors"), QStringLiteral("contrast")}},
        {"runs a PC may begin",
         Settings::ServePerPc,
         "serve_per_pc=0",
         {served, QStringLiteral("q.txt"), QStringLiteral("--serve-per-pc"), QStringLiteral("0")}},
        {"an address to listen on",
         Settings::ServeListen,
         "serve_listen=10.6.6.6",
         {served, QStringLiteral("q.txt"), QStringLiteral("--listen"), QStringLiteral("10.6.6.6")}},
        {"a class list of the pupil's",
         Settings::ServeRoster,
         "serve_roster=/home/p/список.csv",
         {served, QStringLiteral("q.txt"), QStringLiteral("--roster"),
          QStringLiteral("/home/p/список.csv")}},
        {"personal codes with the class list",
         Settings::ServeRosterCodes,
         "serve_roster_codes=yes",
         {served, QStringLiteral("q.txt"), QStringLiteral("--roster-codes")}},
        {"finished lessons kept for a day",
         Settings::ServeKeepDays,
         "serve_keep_days=1",
         {served, QStringLiteral("q.txt"), QStringLiteral("--serve-keep-days"),
          QStringLiteral("1")}},
        {"the full screen",
         Settings::Fullscreen,
         "fullscreen=yes",
         {QStringLiteral("--fullscreen")}},
        {"an archive of the pupil's",
         Settings::Archive,
         "archive=postgresql://pupil@10.6.6.6/fake",
         {QStringLiteral("--archive"), QStringLiteral("postgresql://pupil@10.6.6.6/fake")}},
    };
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // name: "sys1" (first of XDG_CONFIG_DIRS), "sys2", "user", "etc" (the lab's fixed place).
    QString put(const QString &name, const QByteArray &ini) const
    {
        // Opening a QFile for writing creates the file but not its folders, so they are made
        // first. The layout below name is the one looked for under an XDG config directory, which
        // lets fresh() point the variables at name alone.
        QDir().mkpath(tmp.filePath(name + QStringLiteral("/ormivar")));
        const QString path = tmp.filePath(name + QStringLiteral("/ormivar/ormivar.conf"));
        QFile f(path);
        // Truncate makes a second put() under one name replace the first. The failure ends in
        // qFatal because the QVERIFY macros return without a value, which a function returning a
        // path cannot do.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The file is not opened in text mode, so a BOM, CR LF or broken UTF-8 reaches the reader
        // byte for byte. An empty ini still leaves an empty file behind, which is not the same
        // case as no file. The QFile closes on return, so the content is complete before anything
        // reads it.
        f.write(ini);
        return path;
    }
    // Data rows run on one object and so on one tmp; without this reset a file from an earlier row
    // would join the merge of the next.
    void fresh()
    {
        // This removes the temporary folder itself along with its contents, hence the mkpath after
        // it, which brings back the same path.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        // No lab file unless a test writes one; never the machine's own.
        Settings::setLabFile(tmp.filePath(QStringLiteral("etc/ormivar/ormivar.conf")));
        // Both variables are set again on every call because labFileWhateverTheEnvironment()
        // points them elsewhere, and the environment outlives a test function.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("user"))));
        // The list is separated by colons and runs from the strongest directory to the weakest: a
        // key in sys1 beats the same key in sys2.
        qputenv("XDG_CONFIG_DIRS",
                QFile::encodeName(tmp.filePath(QStringLiteral("sys1")) + QLatin1Char(':') +
                                  tmp.filePath(QStringLiteral("sys2"))));
    }

private Q_SLOTS:
    void sources_data()
    {
        // The file columns run from the weakest to the strongest, so a row reads left to right in
        // the order values are overridden. An empty column means the file is not written at all.
        QTest::addColumn<QByteArray>("sys2");
        QTest::addColumn<QByteArray>("sys1");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("questions");
        QTest::addColumn<QString>("results");
        QTest::newRow("no files") << QByteArray() << QByteArray() << QByteArray() << QString()
                                  << QString();
        QTest::newRow("lab file only")
            << QByteArray() << QByteArray("questions=/srv/t/QWST.txt\nresults=/srv/r\n")
            << QByteArray() << QStringLiteral("/srv/t/QWST.txt") << QStringLiteral("/srv/r");
        // The merge goes key by key: the user's file replaces results, and questions still comes
        // from the lab's file that it does not mention.
        QTest::newRow("user overrides one key")
            << QByteArray() << QByteArray("questions=/srv/t/QWST.txt\nresults=/srv/r\n")
            << QByteArray("results=/home/me/r\n") << QStringLiteral("/srv/t/QWST.txt")
            << QStringLiteral("/home/me/r");
        // sys2 gives both keys and sys1 only results, so /first wins and /q survives from the
        // weaker directory. Taking the first file found as a whole would lose the questions path.
        QTest::newRow("first config dir wins over the later")
            << QByteArray("results=/later\nquestions=/q\n") << QByteArray("results=/first\n")
            << QByteArray() << QStringLiteral("/q") << QStringLiteral("/first");
        // An empty value counts as not given, so a user cannot clear the lab's results folder by
        // leaving the right side blank.
        QTest::newRow("empty value keeps the earlier")
            << QByteArray() << QByteArray("results=/srv/r\n") << QByteArray("results=\n")
            << QString() << QStringLiteral("/srv/r");
        // A relative path is resolved against the folder of the file that names it, not the
        // working directory of the process. The @ stands for the temporary folder and is filled in
        // by sources().
        QTest::newRow("relative to the file's folder")
            << QByteArray() << QByteArray("questions=tests/QWST.txt\n") << QByteArray()
            << QStringLiteral("@sys1/ormivar/tests/QWST.txt") << QString();
        QTest::newRow("Cyrillic path")
            << QByteArray() << QByteArray() << QByteArray("results=/srv/Результаты\n") << QString()
            << QStringLiteral("/srv/Результаты");
    }
    void sources()
    {
        QFETCH(QByteArray, sys2);
        QFETCH(QByteArray, sys1);
        QFETCH(QByteArray, user);
        QFETCH(QString, questions);
        QFETCH(QString, results);
        fresh();
        // This order only has to match names below; which file is stronger is decided by the
        // directories set in fresh().
        const QByteArray files[] = {sys1, sys2, user};
        const char *names[] = {"sys1", "sys2", "user"};
        // An empty column skips put(), so "no files" tests absent files and not empty ones.
        for (int i = 0; i < 3; ++i)
            if (!files[i].isEmpty())
                put(QString::fromLatin1(names[i]), files[i]);
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        // QFETCH made questions a local copy, so replacing @ in place leaves the row's data alone;
        // a value without @ passes through unchanged.
        QCOMPARE(s.questions,
                 questions.replace(QStringLiteral("@"), tmp.path() + QLatin1Char('/')));
        QCOMPARE(s.results, results);
    }

    // Values as written, whatever QSettings would have made of a comma, a semicolon or a
    // boolean word; and the lines around them a lab's file may hold.
    void values_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("taken"); // summary()
        // Keys a row does not set show their defaults: no path, pick 0, shuffle off, no review.
        // That is why a row with only results ends in |0|0| and an empty last field.
        QTest::newRow("a comma in a path")
            << QByteArray("results=/srv/Результаты, 10А\n") << "|/srv/Результаты, 10А|0|0|";
        QTest::newRow("a comma in the question file")
            << QByteArray("questions = /srv/тесты, 10 класс/QWST.txt\n")
            << "/srv/тесты, 10 класс/QWST.txt||0|0|";
        QTest::newRow("a semicolon in a path")
            << QByteArray("results=/srv/r;10А\n") << "|/srv/r;10А|0|0|";
        // Only the ends are trimmed, of tabs as well as blanks; the two blanks inside "my
        // results" belong to the folder's name and must survive.
        QTest::newRow("blanks inside kept, at the ends trimmed")
            << QByteArray("results =   /srv/my  results \t\n") << "|/srv/my  results|0|0|";
        // The surrounding quotes are dropped and the comma inside them stays, so a file once saved
        // through QSettings still names the same folder.
        QTest::newRow("a quoted value as QSettings wrote it")
            << QByteArray("results=\"/srv/a, b\"\n") << "|/srv/a, b|0|0|";
        // The BOM stands before a comment, so it must be stripped for the first line to be
        // recognised. A carriage return left on a line would turn "20" into something that is no
        // number, so pick=20 also shows that CR LF is handled.
        QTest::newRow("[General], comments, blank lines, CR LF, a BOM")
            << QByteArray("\xEF\xBB\xBF; lab\r\n# pupils\r\n\r\n[General]\r\npick=20\r\n")
            << "||20|0|";
        // The words are matched without regard to case, in Cyrillic as well as Latin: "ДА" has to
        // work like "да".
        for (const char *word : {"true", "yes", "on", "1", "да", "TRUE", "Yes", "ДА"})
            QTest::addRow("shuffle_variants=%s", word)
                << QByteArray("shuffle_variants=") + word << "||0|1|";
        // Shuffle is off by default, so a row with only the false word would pass even if the line
        // were ignored. The yes before it makes the change visible, and shows that the later of
        // two lines for one key wins.
        for (const char *word : {"false", "no", "off", "0", "нет", "No", "НЕТ"})
            QTest::addRow("shuffle_variants=%s after yes", word)
                << QByteArray("shuffle_variants=yes\nshuffle_variants=") + word << "||0|0|";
        // off is stored as an empty review, the same as when the key is missing; inForce() is
        // where the two can still be told apart.
        QTest::newRow("review=off after marks")
            << QByteArray("review=marks\nreview=off\n") << "||0|0|";
        // The value is taken in any case and kept in lower case, so code that compares review
        // needs only one spelling.
        QTest::newRow("review=Answers") << QByteArray("review=Answers\n") << "||0|0|answers";
    }
    void values()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, taken);
        fresh();
        // The path is handed over directly, so neither the environment nor the order of
        // directories can affect how a value is read.
        const Settings s = Settings::fromFiles({put(QStringLiteral("sys1"), ini)});
        QCOMPARE(s.error, QString());
        QCOMPARE(summary(s), taken);
    }

    // A line the reader cannot take stops the start, naming the file and the line.
    void errors_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("why");
        QTest::newRow("an unknown key")
            << QByteArray("results=/r\npik=20\n") << 2 << "неизвестный ключ «pik»";
        QTest::newRow("pick of words") << QByteArray("pick=двадцать\n") << 1 << "«двадцать»";
        QTest::newRow("a negative pick") << QByteArray("; lab\npick=-3\n") << 2 << "«-3»";
        QTest::newRow("a comment after a number")
            << QByteArray("pick=20 ; twenty\n") << 1 << "«20 ; twenty»";
        QTest::newRow("a boolean not a boolean word")
            << QByteArray("shuffle_variants=конечно\n") << 1 << "«конечно»";
        QTest::newRow("review of another kind") << QByteArray("review=all\n") << 1 << "«all»";
        QTest::newRow("a scale not offered") << QByteArray("scale=3\n") << 1 << "«3»";
        QTest::newRow("a scale of words") << QByteArray("scale=large\n") << 1 << "«large»";
        QTest::newRow("typed answers of another kind")
            << QByteArray("typed_answers=lenient\n") << 1 << "«lenient»";
        QTest::newRow("an escape sequence shown, not sent to the terminal")
            << QByteArray("review=\x1b]0;x\x07\n") << 1 << "«␛]0;x␇»";
        QTest::newRow("no equals sign") << QByteArray("results /srv/r\n") << 1 << "нет «=»";
        QTest::newRow("another section")
            << QByteArray("[General]\n[lab]\npick=2\n") << 2 << "[lab]";
        QTest::newRow("a lock of an unknown key")
            << QByteArray("pick=2\nlock = pick, answers\n") << 2 << "«answers»";
        QTest::newRow("a server pin that is no fingerprint")
            << QByteArray("server=https://10.0.0.5:8443\nserver_pin=SHA1:abcd\n") << 2
            << "«SHA1:abcd»";
        QTest::newRow("not UTF-8 (Windows-1251)")
            << QByteArray("pick=2\nresults=/srv/\xD0\xE5\xE7\n") << 2 << "UTF-8";
    }
    void errors()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, line);
        QFETCH(QString, why);
        fresh();
        const QString file = put(QStringLiteral("user"), ini);
        const Settings s = Settings::load();
        QVERIFY2(s.error.startsWith(QStringLiteral("%1:%2: ошибка: ").arg(file).arg(line)),
                 qPrintable(s.error));
        QVERIFY2(s.error.contains(why), qPrintable(s.error));
        QVERIFY2(!s.error.contains(QChar(0x1b)), qPrintable(s.error));
    }

    // How typed answers compare: exact unless a file or the command line forgives, and the
    // record names it only then; the command line's word in lower case, as --help shows it.
    void typedAnswers()
    {
        fresh();
        QVERIFY(!Settings::fromFiles({}).typedForgiving);
        for (const char *word : {"forgiving", "Forgiving"}) {
            const Settings s = Settings::fromFiles(
                {put(QStringLiteral("sys1"), QByteArray("typed_answers = ") + word + "\n")});
            QCOMPARE(s.error, QString());
            QVERIFY(s.typedForgiving);
            QCOMPARE(s.inForce().value(QStringLiteral("typed_answers")).toString(),
                     QStringLiteral("forgiving"));
        }
        const Settings exact = Settings::fromFiles(
            {put(QStringLiteral("sys1"), "typed_answers = forgiving\ntyped_answers = exact\n")});
        QVERIFY(!exact.typedForgiving);
        QVERIFY(!exact.inForce().contains(QStringLiteral("typed_answers")));
        CommandLine typed =
            parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--typed-answers"),
                              QStringLiteral("forgiving")});
        QCOMPARE(typed.action, CommandLine::Run);
        QVERIFY(withCommandLine(typed, Settings()).typedForgiving);
        QCOMPARE(parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--typed-answers"),
                                   QStringLiteral("Forgiving")})
                     .action,
                 CommandLine::UsageError);
    }

    // The window's scale: 1 unless given, a comma as good as a point, the record names it
    // only when the window was larger.
    void scale_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<double>("scale");
        QTest::newRow("none") << QByteArray() << 1.0;
        QTest::newRow("1") << QByteArray("scale=1\n") << 1.0;
        QTest::newRow("1.25") << QByteArray("scale = 1.25\n") << 1.25;
        QTest::newRow("1,5 with a comma") << QByteArray("scale=1,5\n") << 1.5;
        QTest::newRow("2.0") << QByteArray("scale=2.0\n") << 2.0;
        // Taken on the screen at the start; the record has the step it took, not the word.
        QTest::newRow("auto") << QByteArray("scale=auto\n") << Settings::AutoScale;
        QTest::newRow("AUTO in a file") << QByteArray("scale = AUTO\n") << Settings::AutoScale;
    }
    void scale()
    {
        QFETCH(QByteArray, ini);
        QFETCH(double, scale);
        fresh();
        const Settings s = Settings::fromFiles({put(QStringLiteral("sys1"), ini)});
        QCOMPARE(s.error, QString());
        QCOMPARE(s.scale, scale);
        QCOMPARE(s.inForce().contains(QStringLiteral("scale")),
                 scale != 1.0 && scale != Settings::AutoScale);
        Settings sat = s;
        sat.scale = 1.5;
        QCOMPARE(sat.inForce().value(QStringLiteral("scale")).toDouble(),
                 s.given[Settings::Scale] ? 1.5 : 0.0);
        CommandLine typed = parseCommandLine(
            {QStringLiteral("ormivar"), QStringLiteral("--scale"), QStringLiteral("2")});
        QCOMPARE(withCommandLine(typed, s).scale, 2.0);
    }

    // "auto": the largest step whose window fits the screen's free area, 1 on a screen too
    // small for any.
    void fittingScale_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("scale");
        QTest::newRow("1920x1080 less a panel") << QSize(1920, 1040) << 2.0;
        QTest::newRow("1920x1080 whole") << QSize(1920, 1080) << 2.0;
        QTest::newRow("1376x892 exactly") << QSize(1376, 892) << 2.0;
        QTest::newRow("one pixel short of 2") << QSize(1376, 891) << 1.5;
        QTest::newRow("1366x768 laptop") << QSize(1366, 728) << 1.5;
        QTest::newRow("1280x720 less a panel") << QSize(1280, 680) << 1.5;
        QTest::newRow("1024x768") << QSize(1024, 728) << 1.25;
        QTest::newRow("tall and narrow") << QSize(900, 1600) << 1.25;
        QTest::newRow("800x600") << QSize(800, 560) << 1.0;
        QTest::newRow("smaller than the window") << QSize(640, 480) << 1.0;
        QTest::newRow("no screen") << QSize() << 1.0;
    }
    void fittingScale()
    {
        QFETCH(QSize, available);
        QFETCH(double, scale);
        QCOMPARE(Settings::fittingScale(available), scale);
    }
    // The command line's auto, in the same words.
    void scaleAutoTyped()
    {
        fresh();
        CommandLine typed = parseCommandLine(
            {QStringLiteral("ormivar"), QStringLiteral("--scale"), QStringLiteral("auto")});
        QCOMPARE(typed.action, CommandLine::Run);
        QCOMPARE(withCommandLine(typed, Settings()).scale, Settings::AutoScale);
    }

    // The class server's keys: the pin taken in any case and with colons, the address as
    // written (the name screen says what is wrong with it), both locked as the others are.
    void classServer_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("taken"); // server|pin
        QTest::addColumn<int>("warnings");
        const QString hex = QStringLiteral("ab").repeated(32);
        // A SHA-256 digest is 32 bytes, so 64 hex digits. Here that is 31 times "AB:" and a last
        // "AB"; the expected pin is the same digits in lower case with the colons gone and the
        // SHA256: prefix kept.
        const QByteArray upper = "SHA256:" + QByteArray("AB:").repeated(31) + "AB";
        QTest::newRow("none") << QByteArray() << QByteArray() << QStringLiteral("|") << 0;
        QTest::newRow("the lab's")
            << QByteArray("server = https://10.0.0.5:8443\nserver_pin = " + upper + "\n")
            << QByteArray() << QStringLiteral("https://10.0.0.5:8443|SHA256:") + hex << 0;
        QTest::newRow("an address as written, wrong or not")
            << QByteArray("server = ftp://teacher\n") << QByteArray()
            << QStringLiteral("ftp://teacher|") << 0;
        // Without a lock the user's file is simply the stronger one, so its server replaces the
        // lab's and no warning is due.
        QTest::newRow("the pupil's own server over an open key")
            << QByteArray("server = https://10.0.0.5:8443\n")
            << QByteArray("server = https://10.6.6.6:8443\n")
            << QStringLiteral("https://10.6.6.6:8443|") << 0;
        // Both keys are locked and both differ in the user's file, so both keep the lab's values
        // and two warnings follow. Locking only the server would leave the pin to be replaced.
        QTest::newRow("the pupil's own server and pin under the lab's lock")
            << QByteArray("server = https://10.0.0.5:8443\nserver_pin = SHA256:" + hex.toLatin1() +
                          "\nlock = server, server_pin\n")
            << QByteArray("server = https://10.6.6.6:8443\nserver_pin = SHA256:" +
                          QByteArray("cd").repeated(32) + "\n")
            << QStringLiteral("https://10.0.0.5:8443|SHA256:") + hex << 2;
    }
    void classServer()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, user);
        QFETCH(QString, taken);
        QFETCH(int, warnings);
        fresh();
        // Unlike sources(), both files are written even when a row leaves them empty, so the
        // "none" row reads two empty files and must still give no error.
        put(QStringLiteral("sys1"), lab);
        put(QStringLiteral("user"), user);
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        QCOMPARE(s.server + QLatin1Char('|') + s.serverPin, taken);
        QCOMPARE(s.warnings.size(), warnings);
    }

    // The screen's keys lock as the others do: the lab's scale, colours and reading of typed
    // answers hold over the user's file and the command line, each refused said once.
    void screenKeysLocked()
    {
        fresh();
        put(QStringLiteral("sys1"),
            "scale=2\ncolors=contrast\ntyped_answers=forgiving\nlock=scale, colors, "
            "typed_answers\n");
        put(QStringLiteral("user"), "scale=1\ncolors=standard\ntyped_answers=exact\n");
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        QCOMPARE(s.scale, 2.0);
        QVERIFY(s.contrast);
        QVERIFY(s.typedForgiving);
        QCOMPARE(s.warnings.size(), 3);
        CommandLine typed = parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--scale"),
                                              QStringLiteral("1"), QStringLiteral("--colors"),
                                              QStringLiteral("standard")});
        const Settings merged = withCommandLine(typed, s);
        QCOMPARE(merged.scale, 2.0);
        QVERIFY(merged.contrast);
        QCOMPARE(typed.action, CommandLine::UsageError);
        QVERIFY2(typed.text.contains(QStringLiteral("--scale")), qPrintable(typed.text));
    }

    // The lab's full screen holds over a pupil's file and --no-fullscreen.
    void fullscreenLocked()
    {
        fresh();
        put(QStringLiteral("sys1"), "fullscreen = yes\nlock = fullscreen\n");
        put(QStringLiteral("user"), "fullscreen = no\n");
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        QVERIFY(s.fullscreen);
        QCOMPARE(s.warnings.size(), 1);
        QCOMPARE(s.inForce().value(QStringLiteral("fullscreen")), QJsonValue(true));
        CommandLine typed =
            parseCommandLine({QStringLiteral("ormivar"), QStringLiteral("--no-fullscreen")});
        QVERIFY(withCommandLine(typed, s).fullscreen);
        QCOMPARE(typed.action, CommandLine::UsageError);
        // Nothing is written of a window as it always was.
        fresh();
        QVERIFY(!Settings::load().inForce().contains(QStringLiteral("fullscreen")));
    }

    // A settings file that is there but cannot be read is not silently left out.
    void unreadable()
    {
        fresh();
        const QString file = tmp.filePath(QStringLiteral("sys1/ormivar/ormivar.conf"));
        // Makes a folder where the file should be: the path exists but cannot be read as a file.
        // Taking away read permission would not do for a test run as root, who may read the file
        // anyway.
        QDir().mkpath(file);
        const Settings s = Settings::load();
        // No line was read, so the message goes from the file's name straight to the error,
        // without the line number that errors() expects.
        QVERIFY2(s.error.startsWith(file + QStringLiteral(": ошибка: ")), qPrintable(s.error));
    }

    // The fair-test keys: off without them, a later file over an earlier one.
    void fairTest_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("taken"); // pick|shuffle|review
        QTest::newRow("none") << QByteArray() << QByteArray() << "0|0|";
        QTest::newRow("the lab's") << QByteArray("pick=20\nshuffle_variants=true\nreview=marks\n")
                                   << QByteArray() << "20|1|marks";
        // Off values have to override just as on values do. If false or off were treated as "not
        // set", the lab's shuffle and marks would show through and the row would read 5|1|marks.
        QTest::newRow("the user's over the lab's")
            << QByteArray("pick=20\nshuffle_variants=true\nreview=marks\n")
            << QByteArray("pick=5\nshuffle_variants=false\nreview=off\n") << "5|0|";
        QTest::newRow("shuffle_variants=no turns the lab's shuffle off")
            << QByteArray("shuffle_variants=yes\n") << QByteArray("shuffle_variants=no\n")
            << "0|0|";
    }
    void fairTest()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, user);
        QFETCH(QString, taken);
        fresh();
        // The first argument lists the system-wide files and the second is the user's. The roles
        // come from the arguments here, not from the folders' names or the environment.
        const Settings s = Settings::fromFiles({put(QStringLiteral("sys1"), lab)},
                                               put(QStringLiteral("user"), user));
        QCOMPARE(s.error, QString());
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(s.pick).arg(int(s.shuffleVariants)).arg(s.review),
                 taken);
    }

    // How a pupil's own file fares against the lab's lock: the locked keys keep the lab's
    // values, with one warning each; the keys left open are the pupil's.
    void lock_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("taken");        // summary()
        QTest::addColumn<QStringList>("locked");   // lockedNames()
        QTest::addColumn<QStringList>("warnings"); // a word of each warning, in order
        const QByteArray cheat("review=answers\npick=1\nshuffle_variants=no\n");
        QTest::newRow("lock=all under review=answers and pick=1")
            << QByteArray("pick=20\nshuffle_variants=yes\nreview=marks\nlock=all\n") << cheat
            << "||20|1|marks" << recordKeys()
            << QStringList{QStringLiteral(":2: предупреждение: pick закреплён"),
                           QStringLiteral(":3: предупреждение: shuffle_variants закреплён"),
                           QStringLiteral(":1: предупреждение: review закреплён")};
        QTest::newRow("the lock before the values it locks")
            << QByteArray("lock = all\nreview=marks\n") << cheat << "||0|0|marks" << recordKeys()
            << QStringList{QStringLiteral("pick закреплён"), QStringLiteral("review закреплён")};
        QTest::newRow("lock names keys, the others stay open")
            << QByteArray("pick=20\nreview=marks\nlock = review\n") << cheat << "||1|0|marks"
            << QStringList{QStringLiteral("review")}
            << QStringList{QStringLiteral("review закреплён")};
        QTest::newRow("lock=all holds a key the lab does not set at its default")
            << QByteArray("pick=20\nlock=all\n") << cheat << "||20|0|" << recordKeys()
            << QStringList{QStringLiteral("pick закреплён"), QStringLiteral("review закреплён")};
        QTest::newRow("a named key the lab does not set is locked at its default")
            << QByteArray("lock = review pick,shuffle_variants\n") << cheat << "||0|0|"
            << QStringList{QStringLiteral("pick"), QStringLiteral("shuffle_variants"),
                           QStringLiteral("review")}
            << QStringList{QStringLiteral("pick"), QStringLiteral("review")};
        QTest::newRow("the user's same value goes without a word")
            << QByteArray("review=marks\nlock=all\n") << QByteArray("review=marks\n")
            << "||0|0|marks" << recordKeys() << QStringList{};
        QTest::newRow("a lock line in the user's own file has no power")
            << QByteArray("pick=20\n") << QByteArray("pick=5\nlock=all\n") << "||5|0|"
            << QStringList{}
            << QStringList{QStringLiteral(":2: предупреждение: lock действует только")};
    }
    void lock()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, user);
        QFETCH(QString, taken);
        QFETCH(QStringList, locked);
        QFETCH(QStringList, warnings);
        fresh();
        const QString labFile = put(QStringLiteral("sys1"), lab);
        put(QStringLiteral("user"), user);
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        QCOMPARE(summary(s), taken);
        QCOMPARE(s.lockedNames(), locked);
        QCOMPARE(s.warnings.size(), warnings.size());
        for (qsizetype i = 0; i < warnings.size(); ++i) {
            QVERIFY2(s.warnings[i].contains(warnings[i]), qPrintable(s.warnings[i]));
            QVERIFY2(s.warnings[i].startsWith(
                         tmp.filePath(QStringLiteral("user/ormivar/ormivar.conf:"))),
                     qPrintable(s.warnings[i]));
        }
        for (int k = 0; k < Settings::KeyCount; ++k)
            QCOMPARE(s.lockedBy[size_t(k)], s.locked[size_t(k)] ? labFile : QString());
    }

    // The pupil points XDG_CONFIG_DIRS (or XDG_CONFIG_HOME) elsewhere: the lab's file in its
    // fixed place is read all the same, below the dirs named, and its lock holds.
    void labFileWhateverTheEnvironment_data()
    {
        // An @ in either column becomes the temporary folder with a slash, so "@pupil:@etc" is a
        // list of two directories.
        QTest::addColumn<QString>("dirs");
        QTest::addColumn<QString>("home");
        QTest::newRow("XDG_CONFIG_DIRS without the lab's folder") << "@pupil"
                                                                  << "@user";
        // The variable is set but empty here, so no directory is named at all and the lab's file
        // can only be found by its fixed place.
        QTest::newRow("XDG_CONFIG_DIRS empty") << ""
                                               << "@user";
        // The lab's file is now reachable twice, by its fixed place and through the list, where
        // the pupil's directory comes first. Neither the repetition nor the rank may weaken its
        // lock.
        QTest::newRow("XDG_CONFIG_DIRS naming the lab's folder after the pupil's") << "@pupil:@etc"
                                                                                   << "@user";
        // The lab's file now also sits where the user's own is looked for. It must keep its power
        // to lock, though a lock line in a user's file has none.
        QTest::newRow("XDG_CONFIG_HOME at the lab's folder") << "@pupil"
                                                             << "@etc";
    }
    void labFileWhateverTheEnvironment()
    {
        QFETCH(QString, dirs);
        QFETCH(QString, home);
        fresh();
        const QString lab = put(QStringLiteral("etc"), "review=marks\npick=20\nlock=review\n");
        // The pupil's directory ranks above the fixed place and brings a lock of its own, so
        // review=answers would win if locks were settled by the strongest file.
        put(QStringLiteral("pupil"), "review=answers\nlock=all\n");
        put(QStringLiteral("user"), "review=answers\npick=1\n");
        const QString root = tmp.path() + QLatin1Char('/');
        // Overrides what fresh() set, so it has to come after that call. put() does not look at
        // the environment, so the files may already be in place.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dirs.replace(QLatin1Char('@'), root)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.replace(QLatin1Char('@'), root)));
        // Checked before load() so that a file that was never found fails with the list of files,
        // and not merely with a wrong review.
        QVERIFY2(Settings::files().contains(lab), qPrintable(Settings::files().join(u' ')));
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        // Only the locked key is compared. pick is open and depends on the row: the user's file
        // gives 1, but with XDG_CONFIG_HOME at the lab's folder that file is not read.
        QCOMPARE(s.review, QStringLiteral("marks"));
        QCOMPARE(s.lockedBy[Settings::Review], lab);
    }

    // lock=all in the lab's file, setting nothing else: every key keeps its default against
    // the pupil's own file and the command line. Without the lock the same try takes, so each
    // row shows a change the lock prevents.
    void lockAllHoldsEveryKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("args");
        for (const Cheat &c : cheats())
            QTest::newRow(c.name) << int(c.key) << c.line << c.args;
    }
    void lockAllHoldsEveryKey()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, args);
        const Settings::Key k = Settings::Key(key);
        const Settings defaults;
        for (const bool lockAll : {false, true}) {
            fresh();
            const QString lab = put(QStringLiteral("etc"), lockAll ? "lock = all\n" : "; open\n");
            const QString own = put(QStringLiteral("user"), line + '\n');
            const Settings files = Settings::load();
            QCOMPARE(files.error, QString());
            QCOMPARE(files.same(defaults, k), lockAll);
            QCOMPARE(files.locked[size_t(k)], lockAll);
            QCOMPARE(files.warnings.size(), lockAll ? 1 : 0);
            if (lockAll) {
                QCOMPARE(files.lockedBy[size_t(k)], lab);
                QVERIFY2(files.warnings[0].startsWith(
                             QDir::toNativeSeparators(own) +
                             QStringLiteral(":1: предупреждение: ") + Settings::keyName(k) +
                             QStringLiteral(" закреплён в ") + QDir::toNativeSeparators(lab)),
                         qPrintable(files.warnings[0]));
            }
            // The command line, over a pupil's file that leaves the key alone.
            put(QStringLiteral("user"), "; mine\n");
            CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
            QVERIFY2(c.action != CommandLine::UsageError, qPrintable(c.text));
            const Settings s = withCommandLine(c, Settings::load());
            if (lockAll) {
                QCOMPARE(c.action, CommandLine::UsageError);
                QVERIFY2(
                    c.text.contains(QStringLiteral("параметр %1 закреплён в %2")
                                        .arg(Settings::keyName(k), QDir::toNativeSeparators(lab))),
                    qPrintable(c.text));
            } else {
                QVERIFY2(c.action != CommandLine::UsageError, qPrintable(c.text));
                QVERIFY(!s.same(defaults, k));
            }
        }
    }
    // Every key of the table has its row above.
    void lockAllRowsCoverTheTable()
    {
        std::vector<bool> covered(size_t(Settings::KeyCount));
        for (const Cheat &c : cheats())
            covered[size_t(c.key)] = true;
        for (const Settings::Option &o : Settings::options())
            QVERIFY2(covered[size_t(o.key)], o.name);
    }

    // A rule the lab leaves unset under lock=all is still the question file's to set (the
    // teacher's «Время на тест: 10 мин» holds); one the lab sets or names is the lab's.
    void lockAllLeavesTheTeachersRuleLines_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QString>("held"); // time|scoring|grades|timeout
        QTest::newRow("lock=all alone") << QByteArray("lock=all\n") << "0|0|0|0";
        QTest::newRow("lock=all with the lab's scoring")
            << QByteArray("scoring=с вычетом\nlock=all\n") << "0|1|0|0";
        QTest::newRow("lock=all with the lab's time a question")
            << QByteArray("time_per_question=45 с\nlock=all\n") << "1|0|0|0";
        QTest::newRow("grades named, at the default") << QByteArray("lock = grades\n") << "0|0|1|0";
        QTest::newRow("named and all") << QByteArray("lock = all, score_at_timeout\n") << "0|0|0|1";
    }
    void lockAllLeavesTheTeachersRuleLines()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QString, held);
        fresh();
        put(QStringLiteral("etc"), lab);
        const Settings s = Settings::load();
        QCOMPARE(s.error, QString());
        const std::array<bool, Rules::RuleCount> r = s.lockedRules();
        QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                     .arg(int(r[Rules::TimeRule]))
                     .arg(int(r[Rules::ScoringRule]))
                     .arg(int(r[Rules::GradesRule]))
                     .arg(int(r[Rules::TimeoutRule])),
                 held);
        // Locked all the same against the pupil.
        QVERIFY(s.locked[Settings::Grades]);
    }

    // What the record is told: nothing without the fair-test keys or a lock.
    void inForce_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QByteArray>("json"); // inForce() and lockedNames(), compact
        QTest::newRow("no file") << QByteArray() << QByteArray("{}[]");
        QTest::newRow("only the question file and the results folder")
            << QByteArray("questions=/q\nresults=/r\n") << QByteArray("{}[]");
        QTest::newRow("the fair-test keys")
            << QByteArray("pick=5\nshuffle_variants=yes\nreview=off\n")
            << QByteArray(R"({"pick":5,"review":"off","shuffle_variants":true}[])");
        QTest::newRow("locks") << QByteArray("results=/r\nreview=marks\nlock = results, review\n")
                               << QByteArray(R"({"review":"marks"}["results","review"])");
        // The defaults lock=all holds are not the lab's choices; the record names them locked.
        QTest::newRow("lock=all") << QByteArray("results=/r\nreview=marks\nlock=all\n")
                                  << QByteArray(R"({"review":"marks"})") +
                                         QJsonDocument(QJsonArray::fromStringList(recordKeys()))
                                             .toJson(QJsonDocument::Compact);
        QTest::newRow("a locked server key is not named to the record")
            << QByteArray("review=marks\nserve_port=9443\nlock = review, serve_port, server\n")
            << QByteArray(R"({"review":"marks"}["review"])");
    }
    void inForce()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QByteArray, json);
        fresh();
        const Settings s = Settings::fromFiles({put(QStringLiteral("sys1"), lab)});
        QCOMPARE(QJsonDocument(s.inForce()).toJson(QJsonDocument::Compact) +
                     QJsonDocument(QJsonArray::fromStringList(s.lockedNames()))
                         .toJson(QJsonDocument::Compact),
                 json);
    }

    // The example a lab copies (installed as examples/ormivar.conf) is the guide's, and it
    // locks every key.
    void labExample()
    {
        const Settings s =
            Settings::fromFiles({QStringLiteral(EXAMPLES_DIR "/guide/ormivar.conf")});
        QCOMPARE(s.error, QString());
        QCOMPARE(s.questions, QStringLiteral("/mnt/school/informatika/банк.txt"));
        QCOMPARE(s.results, QStringLiteral("/mnt/school/results"));
        QCOMPARE(s.lockedNames(), recordKeys());
        for (int k = 0; k < Settings::KeyCount; ++k)
            QVERIFY2(s.locked[size_t(k)], qPrintable(Settings::keyName(Settings::Key(k))));
    }
    // The archive's address: from the lab's file or --archive, for a run and for the class
    // server, locked as the others are, and never in a record.
    void archiveKey_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QStringList>("args"); // the command line after "ormivar"
        QTest::addColumn<QString>("taken");    // the address, or a word of the error
        const QStringList serve{QStringLiteral("--serve"), QStringLiteral("q.txt")};
        const QString url = QStringLiteral("postgresql://lab@db.school/ormivar");
        const QString socket =
            QStringLiteral("postgresql://teacher@/ormivar?host=/run/postgresql&port=5433");
        QTest::newRow("none: no archive") << QByteArray() << QStringList() << "";
        QTest::newRow("from the lab's file")
            << ("archive = " + url.toUtf8() + "\n") << QStringList() << url;
        QTest::newRow("a socket's URL on the server's command line")
            << QByteArray() << serve + QStringList{QStringLiteral("--archive"), socket} << socket;
        QTest::newRow("the command line over an open key")
            << ("archive = " + url.toUtf8() + "\n")
            << QStringList{QStringLiteral("--archive"), socket} << socket;
        QTest::newRow("a locked archive")
            << ("archive = " + url.toUtf8() + "\nlock = archive\n")
            << QStringList{QStringLiteral("--archive"), socket} << "параметр archive закреплён";
        QTest::newRow("not a PostgreSQL URL in the file")
            << QByteArray("archive = mysql://db/ormivar\n") << QStringList() << "postgresql://";
        QTest::newRow("not a PostgreSQL URL on the command line")
            << QByteArray() << QStringList{QStringLiteral("--archive"), QStringLiteral("db.school")}
            << "--archive takes a URL";
    }
    void archiveKey()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QStringList, args);
        QFETCH(QString, taken);
        fresh();
        put(QStringLiteral("sys1"), lab);
        const Settings files = Settings::load();
        CommandLine c = parseCommandLine(QStringList{QStringLiteral("ormivar")} + args);
        const Settings s = withCommandLine(c, files);
        const QString got = !files.error.isEmpty()                ? files.error
                            : c.action == CommandLine::UsageError ? c.text
                                                                  : s.archive;
        if (taken.isEmpty())
            QCOMPARE(got, QString());
        else
            QVERIFY2(got.contains(taken), qPrintable(got));
        QVERIFY(!s.inForce().contains(QStringLiteral("archive")));
    }

    // The class server's keys: read as written, refused when they cannot be taken, and
    // locked by the lab against the command line as the others are.
    void serveKeys_data()
    {
        QTest::addColumn<QByteArray>("lab");
        QTest::addColumn<QStringList>("args"); // the command line after "ormivar"
        QTest::addColumn<QString>(
            "taken"); // port|grace|attempts|lan|per_pc, or a word of the error
        QTest::newRow("the defaults") << QByteArray() << QStringList() << "8443|30|0|0";
        QTest::newRow("from the lab's file")
            << QByteArray("serve_port = 9443\nserve_grace = 1 min\nserve_attempts = 2\n"
                          "serve_page = lan\n")
            << QStringList() << "9443|60|2|1";
        QTest::newRow("no grace at all")
            << QByteArray("serve_grace = 0 s\n") << QStringList() << "8443|0|0|0";
        QTest::newRow("the command line over the file")
            << QByteArray("serve_port = 9443\n")
            << QStringList{QStringLiteral("--port"), QStringLiteral("9000")} << "9000|30|0|0";
        QTest::newRow("a locked port")
            << QByteArray("serve_port = 9443\nlock = serve_port\n")
            << QStringList{QStringLiteral("--port"), QStringLiteral("9000")}
            << "параметр serve_port закреплён";
        QTest::newRow("the locked port said again")
            << QByteArray("serve_port = 9443\nlock = serve_port\n")
            << QStringList{QStringLiteral("--port"), QStringLiteral("9443")} << "9443|30|0|0";
        QTest::newRow("a port too large")
            << QByteArray("serve_port = 70000\n") << QStringList() << "«70000»";
        QTest::newRow("a page for everyone")
            << QByteArray("serve_page = everyone\n") << QStringList() << "«everyone»";
        QTest::newRow("a grace of an hour")
            << QByteArray("serve_grace = 1 h\n") << QStringList() << "не больше 10 мин";
        QTest::newRow("a PC's runs by default") << QByteArray() << QStringList() << "|0|0|2";
        QTest::newRow("a PC's runs from the lab's file")
            << QByteArray("serve_per_pc = 5\n") << QStringList() << "8443|30|0|0|5";
        QTest::newRow("a PC's runs unlimited on the command line")
            << QByteArray() << QStringList{QStringLiteral("--serve-per-pc"), QStringLiteral("0")}
            << "8443|30|0|0|0";
        QTest::newRow("a PC's runs locked")
            << QByteArray("serve_per_pc = 1\nlock = serve_per_pc\n")
            << QStringList{QStringLiteral("--serve-per-pc"), QStringLiteral("9")}
            << "параметр serve_per_pc закреплён";
        QTest::newRow("an address to listen on")
            << QByteArray("serve_listen = 192.168.1.10\n") << QStringList() << "|192.168.1.10";
        QTest::newRow("an address on the command line")
            << QByteArray() << QStringList{QStringLiteral("--listen"), QStringLiteral("10.0.0.1")}
            << "|10.0.0.1";
        QTest::newRow("a name, not an address")
            << QByteArray("serve_listen = teacher-pc\n") << QStringList() << "«teacher-pc»";
        QTest::newRow("a PC's runs not a number")
            << QByteArray("serve_per_pc = two\n") << QStringList() << "«two»";
    }
    void serveKeys()
    {
        QFETCH(QByteArray, lab);
        QFETCH(QStringList, args);
        QFETCH(QString, taken);
        fresh();
        put(QStringLiteral("sys1"), lab);
        const Settings files = Settings::load();
        CommandLine c =
            parseCommandLine(QStringList{QStringLiteral("ormivar"), QStringLiteral("--serve"),
                                         QStringLiteral("q.txt")} +
                             args);
        QCOMPARE(c.action, CommandLine::Serve);
        const Settings s = withCommandLine(c, files);
        const QString got = !files.error.isEmpty() ? files.error
                            : c.action == CommandLine::UsageError
                                ? c.text
                                : QStringLiteral("%1|%2|%3|%4|%5")
                                          .arg(s.servePort)
                                          .arg(s.serveGrace)
                                          .arg(s.serveAttempts)
                                          .arg(int(s.servePageLan))
                                          .arg(s.servePerPc) +
                                      u'|' + s.serveListen;
        QVERIFY2(got.contains(taken), qPrintable(got));
        // The server's keys go into no record.
        QVERIFY(!s.inForce().contains(QStringLiteral("serve_port")));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The moc file is
// included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
