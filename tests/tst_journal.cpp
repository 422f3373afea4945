// SPDX-License-Identifier: GPL-3.0-or-later
// The journal on disk: what stays there after each fault, and what the pupil's run was told.
#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using Journal::Step;

namespace {

// Only the points differ between two samples. The tests give each save its own number of points
// and read that back to learn which save is on disk.
Journal::Record sample(qint64 points)
{
    Journal::Record r;
    r.program = QStringLiteral("0.1.0");
    r.name = QStringLiteral("Иванова Мария");
    r.klass = QStringLiteral("10Б");
    r.host = QStringLiteral("pc-07");
    r.login = QStringLiteral("pupil07");
    // A fixed offset of three hours, not the zone of the machine, keeps the written time the same
    // wherever the test runs.
    r.started = QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    r.ended = r.started.addSecs(35);
    r.questionFile = QStringLiteral("/srv/tests/QWST.txt");
    r.sha256 = QString(64, QLatin1Char('a'));
    r.questionCount = 2;
    r.maximum = 8;
    r.points = points;
    Journal::Answer a;
    a.number = 1;
    a.ticked[0] = a.keyed[0] = true;
    a.points = 4;
    r.answers << a;
    return r;
}

// A file that cannot be opened gives the same empty array as an empty one; neither reads as a
// record.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are listed too, so that a partly written file under a dot name would show up in the
// comparisons. The names come sorted, and a folder that does not exist gives an empty list.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// The points of the one record in dir, -1 when there is none or it does not read.
qint64 pointsIn(const QString &dir)
{
    // Two or more records also give -1, so a save that added a second file in place of replacing
    // the first is noticed.
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files);
    if (names.size() != 1)
        return -1;
    const auto r = Journal::Record::fromJson(readAll(QDir(dir).filePath(names[0])));
    return r ? r->points : -1;
}

// The two folders of a run, results for the teacher and waiting for records that could not be
// delivered. tmp must stay the first member: the paths below are built from it, and its destructor
// removes the whole tree.
struct Folders {
    QTemporaryDir tmp;
    QString results = tmp.filePath(QStringLiteral("results"));
    QString waiting = tmp.filePath(QStringLiteral("waiting"));
    // QTemporaryDir makes its folder for the owner alone, so it is opened for others to pass
    // through. The waiting folder gets its mode from chmod because the umask would cut down the
    // one given at creation.
    Folders()
    {
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
        QDir().mkpath(results);
        QDir().mkpath(waiting);
        // Another user's runs must be able to keep their records here.
        ::chmod(QFile::encodeName(waiting).constData(), 0777);
    }
};

// A helper program that saves records in a process of its own, for the tests that need another
// user, a sudden end or many runs at once.
QString probe()
{
    return QStringLiteral(PROBE_EXE);
}

// The order is fixed: results, waiting, start time, number of saves, then the step to die at. A
// negative killAt leaves the last one out, while 0 is passed on as a step.
QStringList probeArgs(const Folders &f, int saves, int killAt = -1)
{
    QStringList a{f.results, f.waiting, QStringLiteral("2026-12-21T09:00:00+03:00"),
                  QString::number(saves)};
    if (killAt >= 0)
        a << QString::number(killAt);
    return a;
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one. The hook is shared by the
    // whole process, and a fault left in it would hit the next test.
    void cleanup() { Journal::setFaultHook({}); }

    void roundTrip()
    {
        // Records are compared by their JSON. The offset is checked apart from that, since a time
        // turned into UTC would be the same moment but lose the pupil's local clock.
        const Journal::Record r = sample(5);
        const auto back = Journal::Record::fromJson(r.toJson());
        QVERIFY(back);
        QCOMPARE(back->toJson(), r.toJson());
        QCOMPARE(back->started.offsetFromUtc(), 3 * 3600);
        QVERIFY(r.toJson().contains("\"2026-12-21T09:00:00+03:00\""));
    }

    // The settings in force and the locked keys: written only when there were any, read
    // back as written, and a record whose fields are not of their kind is refused.
    void settingsFields_data()
    {
        // Each fragment ends with a comma because it is put in front of the members the record
        // already has.
        QTest::addColumn<QByteArray>("fields"); // JSON members put into the record, or none
        QTest::addColumn<bool>("taken");
        QTest::newRow("none") << QByteArray() << true;
        QTest::newRow("the settings and the locks")
            << QByteArray(R"("settings": {"pick": 5, "shuffle_variants": true, "review": "marks"},)"
                          R"( "locked": ["pick", "review"],)")
            << true;
        QTest::newRow("review off") << QByteArray(R"("settings": {"review": "off"},)") << true;
        // From here on the rows are refused whole: a wrong type, an unknown value or an unknown
        // key makes the record unreadable, and is not skipped.
        QTest::newRow("settings not an object") << QByteArray(R"("settings": "pick=1",)") << false;
        QTest::newRow("pick not a count") << QByteArray(R"("settings": {"pick": "5"},)") << false;
        QTest::newRow("review of another kind")
            << QByteArray(R"("settings": {"review": "<b>all</b>"},)") << false;
        QTest::newRow("an unknown setting") << QByteArray(R"("settings": {"grade": 5},)") << false;
        QTest::newRow("locked not a list") << QByteArray(R"("locked": "all",)") << false;
        QTest::newRow("an unknown locked key")
            << QByteArray(R"("locked": ["pick", "grade"],)") << false;
    }
    void settingsFields()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, taken);
        const QByteArray plain = sample(5).toJson();
        QVERIFY(!plain.contains("\"settings\"") && !plain.contains("\"locked\""));
        QByteArray bytes = plain;
        // The fragment goes right after the first brace, so {"a": 1} with "b": 2, becomes {"b":
        // 2,"a": 1}. An empty fragment leaves the bytes as they were.
        bytes.insert(bytes.indexOf('{') + 1, fields);
        const auto r = Journal::Record::fromJson(bytes);
        QCOMPARE(bool(r), taken);
        if (!r)
            return;
        // Written back member for member.
        const QJsonObject written = QJsonDocument::fromJson(r->toJson()).object();
        // Objects are compared, not bytes, because the fragment was put in front and the writer
        // may place those members elsewhere.
        const QJsonObject given = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(written, given);
        if (fields.isEmpty())
            QCOMPARE(r->toJson(), plain);
    }

    // A fault of the folder or the disk: the record waits here, and nothing half-written
    // is left in the folder for the teacher.
    void faults_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
        // Here the absent folder is the fault. The error is 0, so the hook injects nothing at any
        // step.
        QTest::newRow("folder missing") << QStringLiteral("gone") << -1 << 0;
        QTest::newRow("disk full while writing") << QString() << int(Step::Write) << ENOSPC;
        QTest::newRow("share errors on sync") << QString() << int(Step::Sync) << EIO;
        QTest::newRow("read-only share") << QString() << int(Step::Open) << EROFS;
        QTest::newRow("rename refused") << QString() << int(Step::Rename) << EACCES;
    }
    void faults()
    {
        QFETCH(QString, folder);
        QFETCH(int, step);
        QFETCH(int, error);
        Folders f;
        const QString results = folder.isEmpty() ? f.results : f.tmp.filePath(folder);
        // The hook is asked at each step and returns the errno to fail with, or 0 to go on. It
        // fails only in the results folder, so that the fallback to the waiting folder can
        // succeed.
        Journal::setFaultHook([=](Step s, const QString &dir) {
            return int(s) == step && dir == results ? error : 0;
        });
        Journal::Writer w(results, f.waiting, QStringLiteral("run.json"));
        // save() returns false even though the record is kept: true means that it reached the
        // results folder.
        QVERIFY(!w.save(sample(3)));
        QVERIFY(!w.lastError().isEmpty());
        QCOMPARE(entries(results), QStringList());
        QVERIFY(!folder.isEmpty() || QDir(results).exists());
        QVERIFY(folder.isEmpty() || !QDir(results).exists()); // an unmounted share is not made
        QCOMPARE(entries(f.waiting), QStringList{QStringLiteral("run.json")});
        QCOMPARE(pointsIn(f.waiting), 3);
    }

    // Pupils write as themselves into a folder the teacher owns.
    void pupilFolders_data()
    {
        // Each mode is that of the results folder, which belongs to root while the saves run as
        // another user. The listing column is what that user sees there afterwards.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("listing");
        // Others may create files in 1733 but not list them, so the listing is empty although the
        // record was delivered. The sticky bit lets a user replace only files of their own.
        QTest::newRow("drop-box 1733")
            << 01733 << QStringLiteral("delivered") << QStringLiteral("empty");
        // Others may list this folder but not write to it, so here the listing is empty because
        // nothing arrived.
        QTest::newRow("read-only 0755")
            << 0755 << QStringLiteral("waiting") << QStringLiteral("empty");
        QTest::newRow("open to all 0777")
            << 0777 << QStringLiteral("delivered") << QStringLiteral("shown");
    }
    void pupilFolders()
    {
        // Only root may switch to another user, so elsewhere the test is skipped and not failed.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        QFETCH(int, mode);
        QFETCH(QString, outcome);
        QFETCH(QString, listing);
        Folders f;
        ::chmod(QFile::encodeName(f.results).constData(), mode_t(mode));
        // Where the pupil can reach it: the build tree may lie in a folder of root's own.
        const QString exe = f.tmp.filePath(QStringLiteral("journal_probe"));
        QVERIFY(QFile::copy(probe(), exe));
        QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther));
        QProcess p;
        // Three saves: in a sticky folder each must replace the pupil's own file.
        p.start(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), exe} +
                probeArgs(f, 3));
        QVERIFY(p.waitForFinished(20000));
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(p.exitCode(), 0);
        // Four newlines give five parts: one line for each of the three saves, the list line, and
        // the rest after the last newline.
        QCOMPARE(lines.size(), 5);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines[i].endsWith(outcome), qPrintable(lines[i]));
        QCOMPARE(lines[3], QStringLiteral("list ") + listing);
        const QString kept = outcome == QLatin1String("delivered") ? f.results : f.waiting;
        // Three points after three saves: the last save is the one that stayed.
        QCOMPARE(pointsIn(kept), 3);
        QCOMPARE(entries(kept).size(), 1); // no parts left behind
        struct stat st {};
        const QString file = QDir(kept).filePath(entries(kept)[0]);
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The file must belong to the user who saved it; 65534 is the usual id of nobody on Linux.
        QCOMPARE(st.st_uid, uid_t(65534));
        // The mask drops the file type and the special bits and leaves the nine permission bits.
        QCOMPARE(st.st_mode & 0777, mode_t(0644)); // the teacher can read it
    }

    // The share goes away between two questions and comes back before the next start.
    void shareVanishes()
    {
        Folders f;
        Journal::Writer w(f.results, f.waiting, QStringLiteral("run.json"));
        QVERIFY(w.save(sample(1)));
        const QString away = f.tmp.filePath(QStringLiteral("unmounted"));
        // Renaming the folder stands in for the unmounted share: the path is gone, but what was in
        // it can still be looked at.
        QVERIFY(QDir().rename(f.results, away));
        // The second save goes to the waiting folder, and the first record stays untouched in the
        // folder that was moved away.
        QVERIFY(!w.save(sample(2)));
        QCOMPARE(pointsIn(away), 1);
        // Read before the delivery, which removes the waiting copy.
        const QByteArray waitingBytes =
            readAll(QDir(f.waiting).filePath(QStringLiteral("run.json")));
        QVERIFY(QDir().rename(away, f.results));
        // The folder comes back with the older record of the same name in it. The one delivered
        // file must replace that record, not be refused or stored beside it.
        QCOMPARE(Journal::deliverWaiting(f.results, f.waiting), 1);
        QCOMPARE(readAll(QDir(f.results).filePath(QStringLiteral("run.json"))), waitingBytes);
        QCOMPARE(entries(f.waiting), QStringList());
        // Back in reach, the next save goes to the folder again.
        QVERIFY(w.save(sample(4)));
        QCOMPARE(pointsIn(f.results), 4);
    }

    void delivery_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("folder back") << true;
        QTest::newRow("folder still gone") << false;
    }
    void delivery()
    {
        QFETCH(bool, reachable);
        Folders f;
        // QMap keeps its keys sorted, so keys() has the same order as the sorted listing it is
        // compared with.
        QMap<QString, QByteArray> kept;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("r%1.json").arg(i);
            // r1.json gets one blank at the end, r3.json three. A delivery that parsed the records
            // and wrote them anew would lose the blanks.
            kept[name] = sample(i).toJson() + QByteArray(i, ' '); // unchanged, byte for byte
            // replaceFile() returns the text of the error, empty on success.
            QVERIFY(Journal::replaceFile(f.waiting, name, kept[name]).isEmpty());
        }
        const QString results = reachable ? f.results : f.tmp.filePath(QStringLiteral("gone"));
        // The result is the number of files delivered. With the folder gone it is 0, and all three
        // must still be waiting unchanged.
        QCOMPARE(Journal::deliverWaiting(results, f.waiting), reachable ? 3 : 0);
        const QString now = reachable ? f.results : f.waiting;
        QCOMPARE(entries(now), QStringList(kept.keys()));
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QCOMPARE(readAll(QDir(now).filePath(it.key())), it.value());
        if (reachable)
            QCOMPARE(entries(f.waiting), QStringList());
    }

    // The PC dies before each step of the second save: the folder keeps a whole record.
    void killAtEveryStep_data()
    {
        // The first save has one point, the second two. Until the rename is done the old record is
        // in place; at the folder sync the new one has already taken its name, hence 2 in the last
        // row only.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("points");
        QTest::newRow("open") << int(Step::Open) << 1;
        QTest::newRow("write") << int(Step::Write) << 1;
        QTest::newRow("sync") << int(Step::Sync) << 1;
        QTest::newRow("close") << int(Step::Close) << 1;
        QTest::newRow("rename") << int(Step::Rename) << 1;
        QTest::newRow("sync folder") << int(Step::SyncDir) << 2;
    }
    void killAtEveryStep()
    {
        QFETCH(int, step);
        QFETCH(int, points);
        Folders f;
        QProcess p;
        // Two saves are asked for, and the run dies at the given step of the second.
        p.start(probe(), probeArgs(f, 2, step));
        QVERIFY(p.waitForFinished(20000));
        // A run that gets through its saves exits with 0, as the other tests expect; 9 shows that
        // it did end at the step.
        QCOMPARE(p.exitCode(), 9);
        // Only visible *.json files are counted, so a hidden part left by the killed save does not
        // matter here, while a damaged or second record would give -1.
        QCOMPARE(pointsIn(f.results), points);
        QCOMPARE(entries(f.waiting), QStringList());
    }

    // A whole class presses Next on the last question in the same second.
    void thirtyAtOnce()
    {
        Folders f;
        // A QProcess can be neither copied nor moved, so the growing vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 30; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // All runs are started before the first is waited for, so that their saves overlap.
            // They also get the same start time, which therefore cannot be what tells their files
            // apart.
            runs.back()->start(probe(), probeArgs(f, 2));
        }
        for (auto &p : runs) {
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList names = entries(f.results);
        // Thirty runs with two saves each must leave thirty files: no run overwrites another's
        // record, each replaces its own, and no hidden parts remain.
        QCOMPARE(names.size(), 30);
        for (const QString &n : names)
            QVERIFY(Journal::Record::fromJson(readAll(QDir(f.results).filePath(n))));
    }
};

// Files and processes need only a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
