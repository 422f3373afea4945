// SPDX-License-Identifier: GPL-3.0-or-later
// A class over the network: the real `ormivar --serve` in the lab's teacher namespace and
// pupils' programs (class_pupil) in the pupils' one, talking to the teacher's veth address
// only. Whatever happens to the server or the cable, every pupil's run ends with the grade
// the server gave, every tick sent is in the pupil's record, and the report lists them all.
// And nothing a pupil's program keeps, receives or holds in memory is the key.
#include "results/Journal.h"
#include "support/Fixtures.h"
#include "support/KeyNeedles.h"
#include "support/Netns.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <map>

namespace {

// One fixture serves both sides: the server is started on it, and noKeyOnThePupilsSide() draws the
// key needles from the same copy, decoding it as windows-1251.
const QString TestName = QStringLiteral("class-key-cp1251-crlf.txt");
// Must equal the number of questions in TestName: wholeClass() expects this many answers both from
// the pupil's program and in the record.
constexpr int Questions = 5;
// Fixed, so that a server started again after a kill is found at the url the running pupils were
// given.
constexpr int Port = 8443;

// Reads p's stdout lines until done says so or the time is up.
bool readLines(QProcess *p, int ms, const std::function<bool(const QString &)> &done)
{
    // No event loop runs here, so the process is polled. Reading stops at the first line done
    // accepts; lines after it stay buffered in p for a later reader such as finish().
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // Whole buffered lines are taken before the state is looked at, so what a process printed
        // just before it ended is still seen.
        while (p->canReadLine())
            if (done(QString::fromUtf8(p->readLine()).trimmed()))
                return true;
        // Ended with no full line left: nothing more can come, so the rest of the time is not
        // waited out.
        if (p->state() == QProcess::NotRunning && !p->canReadLine())
            return false;
        // Short slices let the deadline and the process state be checked again about every 100 ms,
        // even when p is silent.
        p->waitForReadyRead(100);
    }
    // Time ran out. The caller gets the same false as for a process that ended, and tells them
    // apart, if it must, by p itself.
    return false;
}

// What key needles a live process's readable memory holds.
QStringList inMemory(qint64 pid, const std::vector<KeyNeedles::Needle> &needles,
                     qint64 *readBytes = nullptr)
{
    // maps lists the process's address ranges, and mem is read at those same addresses as file
    // offsets.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QFile mem(QStringLiteral("/proc/%1/mem").arg(pid));
    // Unbuffered, so QFile does not read ahead past the end of a range into unmapped addresses. A
    // failure to open comes back as a hit, so a check that expects an empty list fails rather than
    // passing with nothing searched.
    if (!maps.open(QIODevice::ReadOnly) || !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {QStringLiteral("(cannot read the memory)")};
    QStringList hits;
    qint64 total = 0;
    // Takes only ranges with read permission. A line starting "00400000-00452000 r-xp" gives from
    // = 0x400000 and to = 0x452000, so 0x52000 or 335872 bytes are read.
    const QRegularExpression range(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) r"));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(line));
        // These are pages the kernel maps into the process, not its own data. The missing bracket
        // after vvar also covers names that go on after it.
        if (!m.hasMatch() || line.contains("[vvar") || line.contains("[vsyscall]"))
            continue;
        const qint64 from = m.captured(1).toLongLong(nullptr, 16);
        const qint64 to = m.captured(2).toLongLong(nullptr, 16);
        // Each range is read into one buffer, so those above 1 GiB, mostly reserved address space,
        // are passed over. They are not counted in total either.
        if (to - from > (qint64(1) << 30) || !mem.seek(from))
            continue;
        // A read may give less than asked, or nothing on an error. Adding the size of what came,
        // not of the range, keeps total honest.
        const QByteArray bytes = mem.read(to - from);
        total += bytes.size();
        for (const QString &hit : KeyNeedles::found(bytes, needles))
            if (!hits.contains(hit))
                hits << hit;
    }
    // Lets the caller tell "searched and found nothing" from "hardly read anything".
    if (readBytes)
        *readBytes = total;
    return hits;
}

// One pupil's program. process is null if it could not be started, which finish() reports; line
// stays an empty object until finish() has read the program's last line of output.
struct Bot {
    QString name;
    QProcess *process = nullptr;
    QJsonObject line;
};

// The lab with the teacher's server in it and a class of pupils' programs.
struct Class {
    Netns lab;
    QTemporaryDir work;
    // pin and code are empty until startServer() has read them from the server's output, so it
    // must succeed before any startBot(), which passes both on the command line.
    QString file, results, url, pin, code;
    QProcess *server = nullptr;
    std::vector<Bot> bots;

    Class()
    {
        file = work.filePath(TestName);
        results = work.filePath(QStringLiteral("results"));
        QDir().mkpath(results);
        for (const QString &name : {TestName, QStringLiteral("picture-tiny.gif")}) {
            QFile f(work.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(fixture(name)) < 0)
                qFatal("cannot copy %s", qPrintable(name));
        }
        url = QStringLiteral("https://%1:%2").arg(lab.teacherAddress()).arg(Port);
    }
    // A PC of its own: its data, settings and temp folders, none of the machine's.
    QProcessEnvironment home(const QString &who) const
    {
        const QString root = work.filePath(who);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *k :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TMPDIR", "XDG_RUNTIME_DIR"}) {
            const QString dir = root + QLatin1Char('/') + QString::fromLatin1(k);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromLatin1(k), dir);
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }
    QString startServer()
    {
        server = lab.start(lab.teacher(), QStringLiteral(ORMIVAR_EXE),
                           // The pupils share their namespace's one address, as a terminal
                           // server's class does: no limit of runs a PC.
                           {QStringLiteral("--serve"), file, QStringLiteral("--results"), results,
                            QStringLiteral("--port"), QString::number(Port),
                            QStringLiteral("--serve-per-pc"), QStringLiteral("0")},
                           home(QStringLiteral("teacher")));
        if (!server)
            return QStringLiteral("the server did not start");
        QString lessonCode, fingerprint;
        const bool said = readLines(server, 20000, [&](const QString &l) {
            if (l.startsWith(QStringLiteral("Отпечаток сертификата: ")))
                fingerprint = l.section(QLatin1Char(' '), 2);
            else if (l.startsWith(QStringLiteral("Код урока: ")))
                lessonCode = l.section(QLatin1Char(' '), 2);
            return !lessonCode.isEmpty();
        });
        if (!said)
            return QStringLiteral("the server said no lesson code: ") +
                   QString::fromLocal8Bit(server->readAllStandardError());
        if (!pin.isEmpty() && (pin != fingerprint || code != lessonCode))
            return QStringLiteral("the restarted server has another pin or code");
        pin = fingerprint;
        code = lessonCode;
        return QString();
    }
    void killServer()
    {
        ::kill(pid_t(server->processId()), SIGKILL);
        server->waitForFinished(5000);
    }
    Bot &startBot(int n, const QStringList &extra)
    {
        Bot b;
        b.name = QStringLiteral("Ученик %1").arg(n);
        b.process =
            lab.start(lab.pupils(), QStringLiteral(PUPIL_EXE),
                      QStringList{QStringLiteral("--server"), url, QStringLiteral("--server-pin"),
                                  pin, QStringLiteral("--name"), b.name, QStringLiteral("--klass"),
                                  QStringLiteral("9А"), QStringLiteral("--code"), code,
                                  QStringLiteral("--seed"), QString::number(n)} +
                          extra,
                      home(QStringLiteral("pupil%1").arg(n)));
        bots.push_back(b);
        return bots.back();
    }
    // Each bot's last line, or why there is none.
    QString finish(int ms)
    {
        const QDeadlineTimer deadline(ms);
        for (Bot &b : bots) {
            if (!b.process)
                return b.name + QStringLiteral(": did not start");
            if (!b.process->waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))))
                return b.name + QStringLiteral(": still running");
            const QByteArray out = b.process->readAllStandardOutput().trimmed();
            if (b.process->exitStatus() != QProcess::NormalExit || b.process->exitCode() != 0)
                return b.name + QStringLiteral(": ") +
                       QString::fromLocal8Bit(b.process->readAllStandardError());
            b.line = QJsonDocument::fromJson(out.split('\n').last()).object();
        }
        return QString();
    }
    std::map<QString, Journal::Record> records() const
    {
        std::map<QString, Journal::Record> byName;
        QDirIterator it(results, {QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            if (const auto r = Journal::Record::fromJson(f.readAll()))
                byName.emplace(r->name, *r);
        }
        return byName;
    }
    // The report's CSV as the teacher reads it: each pupil's grade by name.
    std::map<QString, QString> reportedGrades() const
    {
        const QString csv = work.filePath(QStringLiteral("report.csv"));
        QProcess p;
        p.start(QStringLiteral(ORMIVAR_EXE),
                {QStringLiteral("--report"), results, QStringLiteral("--csv"), csv});
        if (!p.waitForFinished(30000))
            return {};
        QFile f(csv);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xfeff)).split(u'\n');
        const QStringList head = lines.takeFirst().trimmed().split(u',');
        const qsizetype name = head.indexOf(QStringLiteral("Фамилия и имя"));
        const qsizetype grade = head.indexOf(QStringLiteral("Оценка"));
        std::map<QString, QString> grades;
        for (const QString &line : lines) {
            const QStringList cells = line.trimmed().split(u',');
            if (name >= 0 && grade >= 0 && cells.size() > qMax(name, grade))
                grades[cells[name]] += cells[grade];
        }
        return grades;
    }
};

QString boxes(const Scoring::Boxes &ticked)
{
    QString s;
    for (int k = 0; k < 4; ++k)
        s += ticked[size_t(k)] ? QLatin1Char('+') : QLatin1Char('-');
    return s;
}

// What goes wrong during a run of wholeClass(); each value has one row in wholeClass_data().
enum class Trouble { None, ServerKilled, Loss, CablePulled };

} // namespace

// Makes the enum usable as a column of test data. Qt wants this macro outside any namespace, hence
// its place here.
Q_DECLARE_METATYPE(Trouble)

class TestClass : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A trial lab, gone when this function returns. A skip here skips every test in the class,
        // while a lab that fails later, inside a test, counts as a failure.
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
    }

    void wholeClass_data()
    {
        QTest::addColumn<int>("pupils");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("thirty pupils starting within one second")
            << 30 << 0 << Trouble::None << 90000;
        // The pause spreads the answers out so that the kill, 800 ms after the last pupil was
        // started, falls within the run.
        QTest::newRow("server killed and started again mid-run")
            << 6 << 400 << Trouble::ServerKilled << 90000;
        QTest::newRow("a fifth of the packets lost both ways")
            << 6 << 100 << Trouble::Loss << 150000;
        // The long pause keeps the run going at 1500 ms, when the cable is pulled. The timeout has
        // to cover the 30 seconds without a link as well as the answers.
        QTest::newRow("cable pulled for thirty seconds mid-run")
            << 4 << 3000 << Trouble::CablePulled << 150000;
    }
    void wholeClass()
    {
        QFETCH(int, pupils);
        QFETCH(int, pauseMs);
        QFETCH(Trouble, trouble);
        QFETCH(int, timeoutMs);
        // Made anew for each row, so no results, certificate or lesson code carry over from the
        // row before.
        Class c;
        QVERIFY2(c.lab.available(), qPrintable(c.lab.reason()));
        const QString started = c.startServer();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Set before any pupil starts, so that even their first connections meet the loss.
        if (trouble == Trouble::Loss)
            QVERIFY(c.lab.loss(20));
        for (int n = 1; n <= pupils; ++n)
            c.startBot(n, {QStringLiteral("--pause"), QString::number(pauseMs),
                           QStringLiteral("--timeout"), QString::number(timeoutMs)});
        if (trouble == Trouble::ServerKilled) {
            // Past the first answers, before the last.
            QTest::qWait(pauseMs * 2);
            // Mid-run: nobody has finished yet.
            QVERIFY(c.records().empty());
            c.killServer();
            // A gap with no server at all, for at least one pupil to run into; sawNoLink is
            // checked for that below.
            QTest::qWait(1500);
            // Success here also means that the pin and the lesson code came back unchanged.
            const QString again = c.startServer();
            QVERIFY2(again.isEmpty(), qPrintable(again));
        } else if (trouble == Trouble::CablePulled) {
            QTest::qWait(pauseMs / 2);
            QVERIFY(c.records().empty());
            QVERIFY(c.lab.pull());
            QTest::qWait(30000);
            QVERIFY(c.lab.plug());
        }
        // Ten seconds beyond the pupils' own timeout leaves them room to end by themselves before
        // finish() calls them still running.
        const QString finished = c.finish(timeoutMs + 10000);
        QVERIFY2(finished.isEmpty(), qPrintable(finished));
        // The pupils went on through the trouble, their answers kept on their PCs meanwhile.
        if (trouble == Trouble::CablePulled)
            for (const Bot &b : c.bots) {
                QVERIFY2(b.line.value(QStringLiteral("sawNoLink")).toBool(), qPrintable(b.name));
                QVERIFY2(b.line.value(QStringLiteral("sawSaved")).toBool(), qPrintable(b.name));
            }
        // One pupil noticing is enough here: the server is away only briefly, and a pupil may
        // spend that time in a pause. Thirty seconds without a cable must be noticed by all.
        if (trouble == Trouble::ServerKilled)
            QVERIFY(std::any_of(c.bots.begin(), c.bots.end(), [](const Bot &b) {
                return b.line.value(QStringLiteral("sawNoLink")).toBool();
            }));

        const std::map<QString, Journal::Record> records = c.records();
        QCOMPARE(int(records.size()), pupils);
        // Not const because of report[b.name] below: a missing name then yields an empty string,
        // which fails the comparison with the grade.
        std::map<QString, QString> report = c.reportedGrades();
        QCOMPARE(int(report.size()), pupils);
        for (const Bot &b : c.bots) {
            const auto r = records.find(b.name);
            QVERIFY2(r != records.end(), qPrintable(b.name));
            const Journal::Record &record = r->second;
            const QJsonObject sent = b.line.value(QStringLiteral("sent")).toObject();
            QCOMPARE(sent.size(), Questions);
            QCOMPARE(int(record.answers.size()), Questions);
            // The pupil's program numbers questions from 1 and the record's list starts at 0:
            // question 3 is sent["3"] and answers[2].
            for (int k = 1; k <= Questions; ++k) {
                const QJsonObject one = sent.value(QString::number(k)).toObject();
                const Journal::Answer &a = record.answers[k - 1];
                QCOMPARE(boxes(a.ticked), one.value(QStringLiteral("ticked")).toString());
                // Only some questions have typed text. A record without any counts as an empty
                // string, so the two sides agree when the pupil typed nothing.
                if (one.contains(QStringLiteral("typed")))
                    QCOMPARE(a.typed.value_or(QString()),
                             one.value(QStringLiteral("typed")).toString());
            }
            // The pupil's program gives grade and points as text, so the record's numbers are
            // turned into text for comparison.
            QCOMPARE(b.line.value(QStringLiteral("grade")).toString(),
                     QString::number(record.grade));
            QCOMPARE(b.line.value(QStringLiteral("points")).toString(),
                     QString::number(record.points));
            // The report's row of the pupil, one, with the grade the pupil saw.
            QCOMPARE(report[b.name], b.line.value(QStringLiteral("grade")).toString());
        }
    }

    // A program pinned to another certificate: refused with the pin's words, and the server
    // never had a begin from it; also when «Далее» comes while the name screen's hello is
    // still on its handshake.
    void wrongPin_data()
    {
        QTest::addColumn<int>("typingMs");
        QTest::newRow("typed after the hello's handshake") << 1500;
        QTest::newRow("typed during the hello's handshake") << 0;
    }
    void wrongPin()
    {
        QFETCH(int, typingMs);
        Class c;
        QVERIFY2(c.lab.available(), qPrintable(c.lab.reason()));
        const QString started = c.startServer();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Replaced after startServer(), which sets the real pin, and before startBot(), which
        // hands it to the pupil's program.
        c.pin = QStringLiteral("SHA256:") + QString(64, QLatin1Char('0'));
        c.startBot(1, {QStringLiteral("--timeout"), QStringLiteral("30000"),
                       QStringLiteral("--typing"), QString::number(typingMs)});
        // A refusal must still be an orderly end: finish() wants exit code 0, and the refusal's
        // words are read from the last line.
        const QString finished = c.finish(40000);
        QVERIFY2(finished.isEmpty(), qPrintable(finished));
        QCOMPARE(c.bots[0].line.value(QStringLiteral("refused")).toString(),
                 QStringLiteral("Это не сервер учителя: отпечаток сертификата не совпадает. "
                                "Позовите учителя."));
        QVERIFY(c.bots[0].line.value(QStringLiteral("sent")).toObject().isEmpty());
        // No result was written for the teacher either.
        QVERIFY(c.records().empty());
        // Nor did the server begin a run for it.
        QDirIterator runs(c.work.filePath(QStringLiteral("teacher/XDG_DATA_HOME/ormivar/lessons")),
                          {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
        // Other JSON files of the lesson may be there; only one below a runs folder would mean
        // that a run was begun.
        while (runs.hasNext())
            QVERIFY2(!runs.next().contains(QStringLiteral("/runs/")), qPrintable(runs.filePath()));
    }

    // The key is nowhere on a pupil's side mid-run: not in its files, not in what it
    // received, not in its memory; the same search finds it in the teacher's server.
    void noKeyOnThePupilsSide()
    {
        Class c;
        QVERIFY2(c.lab.available(), qPrintable(c.lab.reason()));
        const QString started = c.startServer();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        // Outside the pupil's home folder, so it is searched separately from the pupil's files.
        const QString tap = c.work.filePath(QStringLiteral("received"));
        Bot &b = c.startBot(1, {QStringLiteral("--hold-at"), QStringLiteral("3"),
                                QStringLiteral("--tap"), tap, QStringLiteral("--timeout"),
                                QStringLiteral("60000")});
        QVERIFY(b.process);
        qint64 pid = 0;
        // Memory can only be read with the pid in hand. A line that is not JSON, or has no pid,
        // gives 0 and is passed over.
        QVERIFY(readLines(b.process, 30000, [&](const QString &l) {
            pid = QJsonDocument::fromJson(l.toUtf8())
                      .object()
                      .value(QStringLiteral("pid"))
                      .toInteger();
            return pid > 0;
        }));
        QFile own(c.file);
        QVERIFY(own.open(QIODevice::ReadOnly));
        QStringDecoder cp1251("windows-1251");
        QVERIFY(cp1251.isValid());
        // Needles come from the teacher's own file, decoded from its windows-1251 encoding.
        const std::vector<KeyNeedles::Needle> needles = KeyNeedles::of(
            own.readAll(), [&](const QByteArray &b) { return QString(cp1251.decode(b)); });
        // With too few needles the searches below would find nothing and pass without proving
        // anything.
        QVERIFY(needles.size() >= 6 * 6);
        // The search is sound: the teacher's file and server hold the key.
        QVERIFY(!KeyNeedles::found(KeyNeedles::filesUnder(c.work.path()), needles).isEmpty());
        // The same memory search that must come back empty for the pupil must find something here.
        const QStringList inServer = inMemory(c.server->processId(), needles);
        QVERIFY2(!inServer.isEmpty(), "the search finds no key in the server's memory");

        // The folder home() made for bot 1.
        const QString pupil = c.work.filePath(QStringLiteral("pupil1"));
        const QByteArray files = KeyNeedles::filesUnder(pupil);
        QVERIFY(files.contains("QWST:")); // the served test is there
        QCOMPARE(KeyNeedles::found(files, needles), QStringList());
        QFile received(tap);
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QByteArray traffic = received.readAll();
        // An empty or unrelated tap would hold no key either, so the served test has to be in it.
        QVERIFY(traffic.contains("QWST:"));
        QCOMPARE(KeyNeedles::found(traffic, needles), QStringList());
        qint64 read = 0;
        // Must come before the newline below, while the pupil's program is still held with the
        // test open.
        QCOMPARE(inMemory(pid, needles, &read), QStringList());
        // Over 1 MiB really read, so the empty result rests on a real search.
        QVERIFY(read > 1024 * 1024);
        // Lets the held program go on. finish() then checks that it reaches a normal end.
        b.process->write("\n");
        b.process->closeWriteChannel();
        const QString finished = c.finish(60000);
        QVERIFY2(finished.isEmpty(), qPrintable(finished));
    }
};

// A core application without a GUI is enough here; the programs under test run as processes of
// their own.
QTEST_GUILESS_MAIN(TestClass)
#include "tst_class.moc"
