// SPDX-License-Identifier: GPL-3.0-or-later
// The journal on disk: what stays there after each fault, and what the pupil's run was told.
#include "results/Journal.h"
#include "run/Pupil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

using Journal::Saved;
using Journal::Step;

namespace {

// The points argument stands apart from the answers: sample(5) carries a total of 5 while its
// single answer holds 4, and one answer is given for two questions. Tests pass a different number
// for each save, so the number read back tells which save a file came from.
Journal::Record sample(qint64 points)
{
    Journal::Record r;
    r.program = QStringLiteral("0.1.0");
    r.name = QStringLiteral("Иванова Мария");
    r.klass = QStringLiteral("10Б");
    r.host = QStringLiteral("pc-07");
    r.login = QStringLiteral("pupil07");
    // The offset is fixed at three hours rather than taken from the machine's zone, so the JSON
    // text reads the same wherever the tests run.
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

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// comparison proves something only when the expected bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are asked for so that a leftover part file, whose name starts with a dot, is seen.
// Subfolders are neither entered nor listed, and a folder that does not exist gives an empty list.
// QDir sorts by name by default, which the comparisons with ordered lists rely on.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// Every file under dir, its subfolders' included, relative to it.
QStringList allUnder(const QString &dir)
{
    QStringList all;
    // QDir::System adds what a plain file filter passes over on Unix, such as a link whose target
    // is gone.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare whole lists.
    all.sort();
    return all;
}

// A name as a run makes it, the same for every call with n.
QString runName(int n = 0)
{
    // uniqueName gives a fresh name on each call, so the first one made for n is kept for the life
    // of the process. n becomes the minute, so it must lie between 0 and 59; runName(1) to
    // runName(3) start at 09:01, 09:02 and 09:03 and therefore also sort in that order.
    static QMap<int, QString> made;
    if (!made.contains(n))
        made[n] = Journal::uniqueName(QDateTime(QDate(2026, 12, 21), QTime(9, n), Qt::UTC));
    return made[n];
}

// The points of the one record in dir, -1 when there is none or it does not read.
qint64 pointsIn(const QString &dir)
{
    // Hidden files are left out here, so a part file beside the record does not change the count.
    // Two records give -1 just as none does, which makes a result of 3 also a proof that the
    // folder holds exactly one record.
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files);
    if (names.size() != 1)
        return -1;
    const auto r = Journal::Record::fromJson(readAll(QDir(dir).filePath(names[0])));
    return r ? r->points : -1;
}

// A fresh pair of folders for one test row, removed with everything in them when the object goes
// out of scope. tmp must stay the first member: members are initialised in order of declaration,
// and the two paths below are built from it.
struct Folders {
    QTemporaryDir tmp;
    QString results = tmp.filePath(QStringLiteral("results"));
    QString waiting = tmp.filePath(QStringLiteral("waiting"));
    Folders()
    {
        ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
        // QTemporaryDir makes its folder for the owner alone, so without the wider mode set above,
        // a probe running as another user could not even pass through to these two.
        QDir().mkpath(results);
        QDir().mkpath(waiting);
        // Another user's runs must be able to keep their records here.
        ::chmod(QFile::encodeName(waiting).constData(), 0777);
    }
};

// PROBE_EXE comes from the build as a string literal, the path of the built journal_probe.
QString probe()
{
    return QStringLiteral(PROBE_EXE);
}

// The probe where another user can run it: the build tree may lie in a folder of root's own.
QString reachableProbe(const Folders &f)
{
    // The copy lies in the temporary folder, which others may enter, and gets mode 0755. An
    // earlier copy in the same Folders is reused, since QFile::copy does not overwrite. A failed
    // copy or permission change gives an empty string, which callers check before starting
    // anything.
    const QString exe = f.tmp.filePath(QStringLiteral("journal_probe"));
    if (!QFile::exists(exe) &&
        !(QFile::copy(probe(), exe) &&
          QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther)))
        return {};
    return exe;
}

// Arguments for runuser. The "--" ends its own options, so that one belonging to the command, such
// as the probe's --run, is passed on and not read by runuser.
QStringList asNobody(const QStringList &command)
{
    return QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} +
           command;
}

// The probe's arguments in the order its main expects. With killAt left at -1 the last argument is
// dropped, and the probe then runs all its saves through; 0 or more names the step before which
// the last save dies.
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
    // Qt Test calls this after every row, also when a check has failed and left the test early.
    // The hook is shared by the whole process and may hold a reference to a test's local Folders,
    // so one left in place would fail the next row's saves or touch a destroyed object.
    void cleanup() { Journal::setFaultHook({}); }

    // A question of five or six variants writes as many boxes, and its shuffled order as
    // many places; one of four writes four as records always had; what does not agree is
    // refused.
    void boxesOfAQuestion_data()
    {
        QTest::addColumn<QByteArray>("answer"); // the record's one answer, as JSON
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("variants");
        QTest::addColumn<QString>("ticked"); // as written back
        const QByteArray head = R"({"number":1,"points":)";
        QTest::newRow("four, as ever")
            << head + R"(4,"ticked":"+---","keyed":"+---"})" << true << 4 << "+---";
        QTest::newRow("five") << head + R"(4,"ticked":"+---+","keyed":"+---+"})" << true << 5
                              << "+---+";
        QTest::newRow("six, shuffled")
            << head + R"(3,"points_exact":"10/3","ticked":"+-----","keyed":"+----+",)"
                      R"("order":[6,5,4,3,2,1]})"
            << true << 6 << "+-----";
        QTest::newRow("seven") << head + R"(4,"ticked":"+------","keyed":"+------"})" << false << 0
                               << "";
        QTest::newRow("ticked five, keyed four")
            << head + R"(4,"ticked":"+---+","keyed":"+---"})" << false << 0 << "";
        QTest::newRow("six boxes, an order of four")
            << head + R"(4,"ticked":"+-----","keyed":"+-----","order":[1,2,3,4]})" << false << 0
            << "";
        QTest::newRow("six boxes, variants under four")
            << head + R"(4,"ticked":"+-----","keyed":"+-----","variants":3})" << false << 0 << "";
        QTest::newRow("five boxes, a place of six")
            << head + R"(4,"ticked":"+----","keyed":"+----","order":[6,1,2,3,4]})" << false << 0
            << "";
    }
    void boxesOfAQuestion()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(int, variants);
        QFETCH(QString, ticked);
        Journal::Record r = sample(4);
        r.questionCount = 1;
        r.maximum = 4;
        r.points = 4;
        if (answer.contains("order")) {
            r.seed = 5;
            r.shuffled = true;
        }
        QJsonObject o = QJsonDocument::fromJson(r.toJson()).object();
        o.insert(QStringLiteral("answers"), QJsonArray{QJsonDocument::fromJson(answer).object()});
        const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
        const auto back = Journal::Record::fromJson(bytes);
        QCOMPARE(bool(back), read);
        if (!back)
            return;
        QCOMPARE(back->answers.first().variants, variants);
        const QJsonObject again = QJsonDocument::fromJson(back->toJson()).object();
        const QJsonObject one = again.value(QStringLiteral("answers")).toArray().first().toObject();
        QCOMPARE(one.value(QStringLiteral("ticked")).toString(), ticked);
        QCOMPARE(one.value(QStringLiteral("keyed")).toString().size(), ticked.size());
        QCOMPARE(Journal::Record::fromJson(back->toJson())->toJson(), back->toJson());
    }

    void roundTrip()
    {
        const Journal::Record r = sample(5);
        const auto back = Journal::Record::fromJson(r.toJson());
        QVERIFY(back);
        // Comparing the JSON covers every field that is written without needing an equality
        // operator on Record.
        QCOMPARE(back->toJson(), r.toJson());
        // The offset is checked on its own because two QDateTime values are equal when they mean
        // the same instant: 09:00+03:00 equals 06:00Z, though the teacher would read another time.
        QCOMPARE(back->started.offsetFromUtc(), 3 * 3600);
        QVERIFY(r.toJson().contains("\"2026-12-21T09:00:00+03:00\""));
    }

    // The settings in force and the locked keys: written only when there were any, read
    // back as written, and a record whose fields are not of their kind is refused.
    void settingsFields_data()
    {
        QTest::addColumn<QByteArray>("fields"); // JSON members put into the record, or none
        QTest::addColumn<bool>("taken");
        QTest::newRow("none") << QByteArray() << true;
        QTest::newRow("the settings and the locks")
            << QByteArray(R"("settings": {"pick": 5, "shuffle_variants": true, "review": "marks"},)"
                          R"( "locked": ["pick", "review"],)")
            << true;
        QTest::newRow("review off") << QByteArray(R"("settings": {"review": "off"},)") << true;
        QTest::newRow("settings not an object") << QByteArray(R"("settings": "pick=1",)") << false;
        QTest::newRow("pick not a count") << QByteArray(R"("settings": {"pick": "5"},)") << false;
        QTest::newRow("review of another kind")
            << QByteArray(R"("settings": {"review": "<b>all</b>"},)") << false;
        // The window's own settings as a run writes them: a report must read such a run.
        QTest::newRow("the window's settings")
            << QByteArray(R"("settings": {"scale": 1.5, "colors": "contrast", )"
                          R"("typed_answers": "forgiving", "fullscreen": true},)")
            << true;
        QTest::newRow("a scale out of its steps")
            << QByteArray(R"("settings": {"scale": 40},)") << false;
        QTest::newRow("colours of another kind")
            << QByteArray(R"("settings": {"colors": "<b>red</b>"},)") << false;
        QTest::newRow("full screen not a yes or no")
            << QByteArray(R"("settings": {"fullscreen": "yes"},)") << false;
        QTest::newRow("switched away") << QByteArray(R"("switched_away": 3,)") << true;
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
        bytes.insert(bytes.indexOf('{') + 1, fields);
        const auto r = Journal::Record::fromJson(bytes);
        QCOMPARE(bool(r), taken);
        if (!r)
            return;
        // Written back member for member.
        const QJsonObject written = QJsonDocument::fromJson(r->toJson()).object();
        const QJsonObject given = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(written, given);
        if (fields.isEmpty())
            QCOMPARE(r->toJson(), plain);
    }

    // The times the pupil switched away: of another kind read as none, the record taken.
    void switchedAwayLenient_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("read"); // -1: none
        QTest::newRow("a count") << QByteArray("2") << qint64(2);
        QTest::newRow("none yet") << QByteArray("0") << qint64(0);
        QTest::newRow("a word") << QByteArray("\"many\"") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
        QTest::newRow("a fraction") << QByteArray("1.5") << qint64(-1);
    }
    void switchedAwayLenient()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, read);
        QByteArray bytes = sample(5).toJson();
        bytes.insert(bytes.indexOf('{') + 1, "\"switched_away\": " + value + ",");
        const auto r = Journal::Record::fromJson(bytes);
        QVERIFY(r);
        QCOMPARE(r->switchedAway.value_or(-1), read);
        QCOMPARE(!sample(5).toJson().contains("switched_away"), true);
    }

    // The teacher's actions: written only when there were any, read back as written, and
    // of another kind read as none rather than the record refused.
    void teacherActions_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<int>("actions");
        QTest::newRow("none") << QByteArray() << 0;
        QTest::newRow("extra-minutes-and-an-end")
            << QByteArray(R"("teacher_actions": [{"at": "2026-12-21T09:05:00+03:00", )"
                          R"("what": "minutes", "minutes": 5}, {"at": )"
                          R"("2026-12-21T09:07:00+03:00", "what": "end"}],)")
            << 2;
        QTest::newRow("not-a-list-read-as-none") << QByteArray(R"("teacher_actions": "end",)") << 0;
    }
    void teacherActions()
    {
        QFETCH(QByteArray, fields);
        QFETCH(int, actions);
        const QByteArray plain = sample(5).toJson();
        QVERIFY(!plain.contains("teacher_actions"));
        QByteArray bytes = plain;
        bytes.insert(bytes.indexOf('{') + 1, fields);
        const auto r = Journal::Record::fromJson(bytes);
        QVERIFY(r);
        QCOMPARE(r->teacherActions.size(), actions);
        QCOMPARE(r->toJson().contains("teacher_actions"), actions > 0);
        if (actions > 0)
            QCOMPARE(QJsonDocument::fromJson(r->toJson()).object(),
                     QJsonDocument::fromJson(bytes).object());
    }

    // A fault of the folder or the disk: the record waits here, and nothing half-written
    // is left in the folder for the teacher.
    void faults_data()
    {
        // An empty folder means the results folder that exists; a name means one that does not.
        // Step -1 matches no step, so in that row the hook stays idle and the missing folder alone
        // causes the failure. The error is the errno value the hook hands back.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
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
        // A hook that returns 0 lets the step go ahead, and any other value makes it fail with
        // that errno. The folder is compared as well, so only the results folder fails and the
        // same step succeeds when the record is then written to the waiting folder.
        Journal::setFaultHook([=](Step s, const QString &dir) {
            return int(s) == step && dir == results ? error : 0;
        });
        Journal::Writer w(results, f.waiting, QStringLiteral("run.json"));
        QCOMPARE(w.save(sample(3)), Saved::Waiting);
        // The two errors are kept apart: lastError tells why the results folder did not take the
        // record, while an empty waitingError shows that keeping it on this computer went well.
        QVERIFY(!w.lastError().isEmpty());
        QCOMPARE(w.waitingError(), QString());
        QCOMPARE(entries(results), QStringList());
        // Each of these two lines applies to one kind of row and passes at once for the other: a
        // folder that was there is still there, and one that was missing has not been created by
        // the save.
        QVERIFY(!folder.isEmpty() || QDir(results).exists());
        QVERIFY(folder.isEmpty() || !QDir(results).exists()); // an unmounted share is not made
        // In the folder's own place, which names the folder.
        const QString kept = Journal::waitingFolder(f.waiting, results);
        // The expected list is in sorted order, as allUnder returns it: results-folder.txt comes
        // before run.json. Nothing else may be there, so a part file left in the waiting folder
        // would fail this too.
        QCOMPARE(allUnder(f.waiting), QStringList({QDir(f.waiting).relativeFilePath(kept) +
                                                       QStringLiteral("/results-folder.txt"),
                                                   QDir(f.waiting).relativeFilePath(kept) +
                                                       QStringLiteral("/run.json")}));
        QCOMPARE(readAll(QDir(kept).filePath(QStringLiteral("results-folder.txt"))),
                 results.toUtf8() + '\n');
        QCOMPARE(pointsIn(kept), 3);
    }

    // Several files replaced together, as the class server's writer groups its runs: a
    // fault in one folder fails its files only, each of them keeping its old bytes and
    // nothing half-written beside them; the other folder's files are written whole.
    void groupedWrites_data()
    {
        QTest::addColumn<int>("step"); // failing in the first folder; -1: none
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("firstGone"); // the first folder missing
        QTest::newRow("every file written") << -1 << 0 << false;
        QTest::newRow("disk full while writing") << int(Step::Write) << ENOSPC << false;
        QTest::newRow("folder read-only") << int(Step::Open) << EROFS << false;
        QTest::newRow("sync fails") << int(Step::Sync) << EIO << false;
        QTest::newRow("close fails") << int(Step::Close) << EIO << false;
        QTest::newRow("rename refused") << int(Step::Rename) << EACCES << false;
        QTest::newRow("folder missing") << -1 << 0 << true;
    }
    void groupedWrites()
    {
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(bool, firstGone);
        QTemporaryDir tmp;
        const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(b));
        if (!firstGone) {
            QVERIFY(QDir().mkpath(a));
            QVERIFY(Journal::replaceFile(a, QStringLiteral("1.json"), "old 1").isEmpty());
        }
        Journal::setFaultHook(
            [=](Step s, const QString &dir) { return int(s) == step && dir == a ? error : 0; });
        const QStringList errors = Journal::replaceFiles({{a, QStringLiteral("1.json"), "new 1"},
                                                          {b, QStringLiteral("2.json"), "new 2"},
                                                          {a, QStringLiteral("3.json"), "new 3"},
                                                          {b, QStringLiteral("4.json"), "new 4"}});
        Journal::setFaultHook({});
        QCOMPARE(errors.size(), 4);
        const bool failed = step >= 0 || firstGone;
        QCOMPARE(!errors[0].isEmpty(), failed);
        QCOMPARE(!errors[2].isEmpty(), failed);
        QCOMPARE(errors[1], QString());
        QCOMPARE(errors[3], QString());
        QCOMPARE(readAll(QDir(b).filePath(QStringLiteral("2.json"))), QByteArray("new 2"));
        QCOMPARE(readAll(QDir(b).filePath(QStringLiteral("4.json"))), QByteArray("new 4"));
        QCOMPARE(entries(b), QStringList({QStringLiteral("2.json"), QStringLiteral("4.json")}));
        if (firstGone) {
            QVERIFY(!QDir(a).exists());
        } else if (failed) {
            QCOMPARE(entries(a), QStringList({QStringLiteral("1.json")}));
            QCOMPARE(readAll(QDir(a).filePath(QStringLiteral("1.json"))), QByteArray("old 1"));
        } else {
            QCOMPARE(entries(a), QStringList({QStringLiteral("1.json"), QStringLiteral("3.json")}));
            QCOMPARE(readAll(QDir(a).filePath(QStringLiteral("1.json"))), QByteArray("new 1"));
        }
    }

    // Neither the folder nor this computer takes the record: the save says so.
    void nothingWritten_data()
    {
        // Rows either block a path or fail a step, not both: a row with a blocker has step -1, and
        // a row with a step has no blocker.
        QTest::addColumn<QString>("inTheWay"); // a file put where a folder should be
        QTest::addColumn<int>("step");         // a step failing in every folder
        QTest::addColumn<int>("error");
        QTest::newRow("file in the way of the waiting folder")
            << QStringLiteral("waiting") << -1 << 0;
        QTest::newRow("file in the way of the folder's own") << QStringLiteral("own") << -1 << 0;
        QTest::newRow("home full") << QString() << int(Step::Write) << ENOSPC;
        QTest::newRow("home read-only") << QString() << int(Step::Open) << EROFS;
        QTest::newRow("home errors on rename") << QString() << int(Step::Rename) << EIO;
    }
    void nothingWritten()
    {
        QFETCH(QString, inTheWay);
        QFETCH(int, step);
        QFETCH(int, error);
        Folders f;
        // This folder is never made, so the save has to fall back on the waiting folder, and
        // whatever goes wrong there decides the outcome.
        const QString results = f.tmp.filePath(QStringLiteral("gone"));
        QString blocker;
        // In the first case the whole waiting folder is replaced by a file, so no subfolder can be
        // made under it. In the second the waiting folder stays, and a file takes the path of the
        // subfolder meant for this results folder.
        if (inTheWay == QLatin1String("waiting")) {
            QVERIFY(QDir(f.waiting).removeRecursively());
            blocker = f.waiting;
        } else if (inTheWay == QLatin1String("own")) {
            blocker = Journal::waitingFolder(f.waiting, results);
        }
        if (!blocker.isEmpty()) {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder\n");
        }
        // Unlike in faults(), the folder is ignored, so the step fails in the waiting folder as
        // well.
        Journal::setFaultHook([=](Step s, const QString &) { return int(s) == step ? error : 0; });
        Journal::Writer w(results, f.waiting, runName());
        QCOMPARE(w.save(sample(3)), Saved::Lost);
        // saved() must agree with what save() has just returned.
        QCOMPARE(w.saved(), Saved::Lost);
        QVERIFY(!w.lastError().isEmpty());
        QVERIFY(!w.waitingError().isEmpty());
        QVERIFY(!QDir(results).exists());
        // A blocked row has no folder worth listing, so it gets an empty list here and is checked
        // by its blocker below. In the other rows the filter looks for ".json" anywhere in the
        // name, so it also catches a part file named after the record; results-folder.txt may
        // remain.
        const QStringList left = blocker.isEmpty() ? allUnder(f.waiting) : QStringList();
        QVERIFY2(left.filter(QStringLiteral(".json")).isEmpty(),
                 qPrintable(left.join(QLatin1Char(' '))));
        // The file in the way belongs to someone else as far as the journal knows, so it must be
        // neither replaced nor changed.
        if (!blocker.isEmpty())
            QCOMPARE(readAll(blocker), QByteArray("not a folder\n"));
    }

    // Pupils write as themselves into a folder the teacher owns.
    void pupilFolders_data()
    {
        // The listing is what the probe, running as the other user, sees in the results folder
        // after its saves. "empty" has two causes: under 1733 others may create and reach files
        // but not list them, while under 0755 they may list the folder but no record got in. Under
        // 0777 the delivered record is shown.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("listing");
        QTest::newRow("drop-box 1733")
            << 01733 << QStringLiteral("delivered") << QStringLiteral("empty");
        QTest::newRow("read-only 0755")
            << 0755 << QStringLiteral("waiting") << QStringLiteral("empty");
        QTest::newRow("open to all 0777")
            << 0777 << QStringLiteral("delivered") << QStringLiteral("shown");
    }
    void pupilFolders()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        QFETCH(int, mode);
        QFETCH(QString, outcome);
        QFETCH(QString, listing);
        Folders f;
        ::chmod(QFile::encodeName(f.results).constData(), mode_t(mode));
        const QString exe = reachableProbe(f);
        QVERIFY(!exe.isEmpty());
        QProcess p;
        // Three saves: in a sticky folder each must replace the pupil's own file.
        p.start(QStringLiteral("runuser"), asNobody(QStringList{exe} + probeArgs(f, 3)));
        QVERIFY(p.waitForFinished(20000));
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(p.exitCode(), 0);
        // Three lines for the saves, one for the listing, and the empty string that split leaves
        // after the final newline.
        QCOMPARE(lines.size(), 5);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines[i].endsWith(outcome), qPrintable(lines[i]));
        QCOMPARE(lines[3], QStringLiteral("list ") + listing);
        const QString kept = outcome == QLatin1String("delivered")
                                 ? f.results
                                 : Journal::waitingFolder(f.waiting, f.results);
        // The probe gives its saves 1, 2 and 3 points, so 3 means the last one replaced the others
        // under the same name.
        QCOMPARE(pointsIn(kept), 3);
        const QStringList files = entries(kept).filter(QStringLiteral(".json"));
        QCOMPARE(files.size(), 1);
        QCOMPARE(entries(kept).filter(QStringLiteral(".part")), QStringList()); // none left behind
        struct stat st {};
        const QString file = QDir(kept).filePath(files[0]);
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // 65534 is the number Linux systems commonly give to nobody. It shows the file was really
        // created by the other user and not by the root process running the test.
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_mode & 0777, mode_t(0644)); // the teacher can read it
    }

    // The share goes away between two questions and comes back before the next start.
    void shareVanishes()
    {
        // One Writer is used throughout, so each save goes under the same record name and the same
        // record moves between the folders.
        Folders f;
        Journal::Writer w(f.results, f.waiting, runName());
        QCOMPARE(w.save(sample(1)), Saved::Delivered);
        const QString away = f.tmp.filePath(QStringLiteral("unmounted"));
        // Renaming the folder stands in for the unmounting: its path is gone, but its contents can
        // still be looked at under the other name.
        QVERIFY(QDir().rename(f.results, away));
        QCOMPARE(w.save(sample(2)), Saved::Waiting);
        // The copy that was already delivered keeps its 1 point; the second save did not reach it.
        QCOMPARE(pointsIn(away), 1);
        const QString kept = Journal::waitingFolder(f.waiting, f.results);
        // Read before the delivery, which takes the file away from the waiting folder.
        const QByteArray waitingBytes = readAll(QDir(kept).filePath(runName()));
        QVERIFY(QDir().rename(away, f.results));
        QCOMPARE(Journal::deliverWaiting(f.results, f.waiting), 1);
        // The folder still held the 1-point version under this name, so the delivery had to
        // replace it with the waiting 2-point one, unchanged to the byte.
        QCOMPARE(readAll(QDir(f.results).filePath(runName())), waitingBytes);
        QCOMPARE(pointsIn(kept), -1);
        // Back in reach, the next save goes to the folder again.
        QCOMPARE(w.save(sample(4)), Saved::Delivered);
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
        // Three runs while the folder refused them.
        Journal::setFaultHook([&f](Step s, const QString &dir) {
            // Only opening in the results folder is refused, so the three records can still be
            // written to the waiting folder.
            return s == Step::Open && dir == f.results ? EACCES : 0;
        });
        QMap<QString, QByteArray> kept;
        const QString waiting = Journal::waitingFolder(f.waiting, f.results);
        for (int i = 1; i <= 3; ++i) {
            Journal::Writer w(f.results, f.waiting, runName(i));
            QCOMPARE(w.save(sample(i)), Saved::Waiting);
            kept[runName(i)] = readAll(QDir(waiting).filePath(runName(i)));
        }
        // The refusal has to be lifted before the delivery, or the reachable row would fail as
        // well. The other row takes the folder itself away instead.
        Journal::setFaultHook({});
        const QString results = reachable ? f.results : f.tmp.filePath(QStringLiteral("gone"));
        if (!reachable)
            QVERIFY(QDir().rename(f.results, results + QStringLiteral(".away")));
        // The number returned counts the records handed over: 3 with the folder back, 0 while it
        // is gone.
        QCOMPARE(Journal::deliverWaiting(f.results, f.waiting), reachable ? 3 : 0);
        const QString now = reachable ? f.results : waiting;
        // QMap gives its keys in ascending order and entries() sorts by name; the names differ
        // first in their minute, so both lists run from the first record to the third.
        QCOMPARE(entries(now).filter(QStringLiteral(".json")), QStringList(kept.keys()));
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            QCOMPARE(readAll(QDir(now).filePath(it.key())), it.value()); // byte for byte
        // The note naming the folder stays behind after the delivery.
        if (reachable)
            QCOMPARE(entries(waiting), QStringList{QStringLiteral("results-folder.txt")});
    }

    // A record made for one folder waits for that folder, whichever the next start uses.
    void recordKeepsItsFolder()
    {
        // Folder a does not exist yet, which is why the save waits, while b exists and could take
        // a record if one were wrongly offered to it.
        Folders f;
        const QString a = f.tmp.filePath(QStringLiteral("teacher-a"));
        const QString b = f.tmp.filePath(QStringLiteral("teacher-b"));
        QVERIFY(QDir().mkpath(b));
        Journal::Writer w(a, f.waiting, runName());
        QCOMPARE(w.save(sample(3)), Saved::Waiting);
        QCOMPARE(Journal::deliverWaiting(b, f.waiting), 0);
        QCOMPARE(entries(b), QStringList());
        // The same folder written another way is the same folder.
        QVERIFY(QDir().mkpath(a));
        // The path goes up and back into teacher-a and ends with a slash. It has to lead to the
        // same waiting place as the plain path the writer was given.
        QCOMPARE(Journal::deliverWaiting(a + QStringLiteral("/../teacher-a/"), f.waiting), 1);
        QCOMPARE(pointsIn(a), 3);
        QCOMPARE(entries(b), QStringList());
    }

    // Only what this program wrote for the folder is handed over; anything else stays
    // where it is, named in a warning.
    void planted_data()
    {
        // Each row plants one thing beside a genuine waiting record. The warning is a piece of the
        // expected text, and an empty one means that nothing may be reported at all.
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("delivered"); // of the one genuine record beside it
        QTest::addColumn<QString>("warning");
        QTest::newRow("not a record's name") << "notes" << 1 << "не имя записи";
        QTest::newRow("a record's name, not a record") << "garbage" << 1 << "не JSON";
        QTest::newRow("a link to a record") << "link" << 1 << "";
        QTest::newRow("a part left by a crash") << "part" << 1 << "";
        QTest::newRow("an older version's record, without its folder")
            << "legacy" << 1 << "прежней версии";
        QTest::newRow("the folder's place names another folder")
            << "other folder" << 0 << "не для папки";
    }
    void planted()
    {
        QFETCH(QString, what);
        QFETCH(int, delivered);
        QFETCH(QString, warning);
        Folders f;
        const QString gone = f.tmp.filePath(QStringLiteral("gone"));
        Journal::Writer w(gone, f.waiting, runName(1));
        QCOMPARE(w.save(sample(1)), Saved::Waiting);
        const QString own = Journal::waitingFolder(f.waiting, gone);
        // A valid record, so in the rows that copy or link it, only its name, its kind of file or
        // its place can keep it from being delivered.
        const QByteArray record = sample(2).toJson();
        const QString elsewhere = f.tmp.filePath(QStringLiteral("elsewhere.json"));
        QVERIFY(
            Journal::replaceFile(f.tmp.path(), QStringLiteral("elsewhere.json"), record).isEmpty());
        QString at;
        if (what == QLatin1String("notes")) {
            at = QDir(own).filePath(QStringLiteral("notes.json"));
            QVERIFY(QFile::copy(elsewhere, at));
        } else if (what == QLatin1String("garbage")) {
            at = QDir(own).filePath(runName(2));
            QVERIFY(Journal::replaceFile(own, runName(2), "<script>").isEmpty());
        } else if (what == QLatin1String("link")) {
            at = QDir(own).filePath(runName(2));
            // On Unix this makes a symbolic link. Its name is a proper record name and the record
            // behind it reads well, yet it must stay put, and without a warning.
            QVERIFY(QFile::link(elsewhere, at));
        } else if (what == QLatin1String("part")) {
            at = QDir(own).filePath(QStringLiteral(".%1.0badf00d.part").arg(runName(2)));
            QVERIFY(QFile::copy(elsewhere, at));
        } else if (what == QLatin1String("legacy")) {
            // Placed directly in the waiting folder, outside the subfolders kept per results
            // folder, so nothing tells which folder it was meant for.
            at = QDir(f.waiting).filePath(runName(2));
            QVERIFY(QFile::copy(elsewhere, at));
        } else {
            // Here the note itself is overwritten with another path. The genuine record beside it
            // can then no longer be tied to this folder, which is why this row expects 0
            // delivered.
            at = QDir(own).filePath(QStringLiteral("results-folder.txt"));
            QVERIFY(Journal::replaceFile(
                        own, QStringLiteral("results-folder.txt"),
                        QFile::encodeName(f.tmp.filePath(QStringLiteral("other"))) + '\n')
                        .isEmpty());
        }
        const QByteArray plantedBytes = readAll(at);
        // Taken after the planting and before the delivery. The results folder is created only
        // after this, so the first save had to wait and the delivery now has somewhere to go.
        const QStringList before = allUnder(f.waiting);
        QVERIFY(QDir().mkpath(gone));
        QStringList warnings;
        QCOMPARE(Journal::deliverWaiting(gone, f.waiting, &warnings), delivered);
        QCOMPARE(entries(gone), delivered ? QStringList{runName(1)} : QStringList());
        QCOMPARE(readAll(at), plantedBytes);
        // The expected state is the old listing minus the one genuine record, if that was
        // delivered. Comparing full listings shows that nothing else was removed, renamed or
        // added.
        QStringList after = before;
        if (delivered)
            after.removeOne(QDir(f.waiting).relativeFilePath(QDir(own).filePath(runName(1))));
        QCOMPARE(allUnder(f.waiting), after);
        QCOMPARE(warnings.size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QVERIFY2(warnings[0].contains(warning), qPrintable(warnings[0]));
    }

    void recordNames_data()
    {
        // The accepted names consist of date and time, host, process number and 16 small hex
        // digits, joined by hyphens. The host may be empty, which leaves two hyphens in a row, or
        // contain hyphens itself: in the third row it is pc-07-lab_2 and the process is 4242.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ours");
        QTest::newRow("made for a run") << runName() << true;
        QTest::newRow("made on a PC without a host name")
            << QStringLiteral("20261221-090000--4242-0123456789abcdef.json") << true;
        QTest::newRow("a host with hyphens")
            << QStringLiteral("20261221-090000-pc-07-lab_2-4242-0123456789abcdef.json") << true;
        QTest::newRow("any other name") << QStringLiteral("results.json") << false;
        QTest::newRow("a hidden part")
            << QStringLiteral(".20261221-090000-pc-4242-0123456789abcdef.json.0badf00d.part")
            << false;
        QTest::newRow("capital hex")
            << QStringLiteral("20261221-090000-pc-4242-0123456789ABCDEF.json") << false;
        QTest::newRow("no process")
            << QStringLiteral("20261221-090000-pc-0123456789abcdef.json") << false;
        QTest::newRow("a dot in the host")
            << QStringLiteral("20261221-090000-pc.lab-4242-0123456789abcdef.json") << false;
        QTest::newRow("not JSON") << QStringLiteral("20261221-090000-pc-4242-0123456789abcdef.txt")
                                  << false;
    }
    void recordNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ours);
        QCOMPARE(Journal::isRecordName(name), ours);
    }

    // The name and class refuse what makes them read as another: control characters and
    // the invisible format ones.
    void pupilField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken"); // empty when refused
        const QString name = QStringLiteral("Иванов Иван");
        QTest::newRow("plain") << name << name;
        QTest::newRow("hyphen, apostrophe, Ё")
            << QStringLiteral("Д'Арк-Ёлкина Анна") << QStringLiteral("Д'Арк-Ёлкина Анна");
        // U+1D400 takes two UTF-16 units, D835 and DC00. It must be judged as one letter, since
        // each half looked at alone would be a surrogate and be refused.
        QTest::newRow("a letter beyond 16 bits")
            << QStringLiteral("Иван \U0001D400") << QStringLiteral("Иван \U0001D400");
        // The no-break space at the end counts as white space and is cut off like the ordinary one
        // in front.
        QTest::newRow("trimmed") << QStringLiteral(" Иванов Иван\u00a0") << name;
        QTest::newRow("tab") << QStringLiteral("Иванов\tИван") << QString();
        QTest::newRow("line separator") << QStringLiteral("Иванов\u2028Иван") << QString();
        QTest::newRow("right-to-left override, as found")
            << QStringLiteral("\u202eвонавИ Иван") << QString();
        // Each character is put inside the name, after the surname, where trimming cannot reach
        // it. All of them fit into one UTF-16 unit, so char16_t is enough.
        const struct {
            const char *row;
            char16_t c;
        } formats[] = {
            {"left-to-right embedding", 0x202A},
            {"right-to-left embedding", 0x202B},
            {"pop directional formatting", 0x202C},
            {"left-to-right override", 0x202D},
            {"left-to-right isolate", 0x2066},
            {"right-to-left isolate", 0x2067},
            {"first strong isolate", 0x2068},
            {"pop directional isolate", 0x2069},
            {"left-to-right mark", 0x200E},
            {"right-to-left mark", 0x200F},
            {"Arabic letter mark", 0x061C},
            {"zero-width space", 0x200B},
            {"zero-width non-joiner", 0x200C},
            {"zero-width joiner", 0x200D},
            {"word joiner", 0x2060},
            {"byte-order mark", 0xFEFF},
            {"soft hyphen", 0x00AD},
        };
        for (const auto &f : formats)
            QTest::newRow(f.row) << QStringLiteral("Иванов") + QChar(f.c) + QStringLiteral(" Иван")
                                 << QString();
        QTest::newRow("byte-order mark in front")
            << QStringLiteral("\ufeffИванов Иван") << QString();
        // U+E0041 is stored as DB40 and DC41, and only the joined pair shows it to be a format
        // character.
        QTest::newRow("tag character beyond 16 bits")
            << QStringLiteral("Иванов Иван\U000E0041") << QString();
        // The unit is appended at run time because a string literal cannot name a lone surrogate.
        QTest::newRow("half a surrogate pair")
            << QStringLiteral("Иванов Иван") + QChar(char16_t(0xD800)) << QString();
    }
    void pupilField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QCOMPARE(Pupil::field(typed), taken);
    }

    // The login is the account the process runs as, and the host the computer's name,
    // whatever the environment says.
    void loginFromAccount_data()
    {
        // The first row runs the probe under the test's own account, so it works without root; the
        // second needs runuser and is skipped when the test is not root.
        QTest::addColumn<bool>("nobody");
        QTest::addColumn<QString>("claimed");
        QTest::newRow("USER and LOGNAME say another") << false << QStringLiteral("someoneelse");
        QTest::newRow("another user, USER says root") << true << QStringLiteral("root");
    }
    void loginFromAccount()
    {
        QFETCH(bool, nobody);
        QFETCH(QString, claimed);
        if (nobody && ::geteuid() != 0)
            QSKIP("needs root to act as another user");
        Folders f;
        ::chmod(QFile::encodeName(f.results).constData(), 0777);
        const QString questions = f.tmp.filePath(QStringLiteral("QWST.txt"));
        QVERIFY(
            Journal::replaceFile(f.tmp.path(), QStringLiteral("QWST.txt"), "QWST:\n").isEmpty());
        const QString exe = reachableProbe(f);
        QVERIFY(!exe.isEmpty());
        // env comes directly before the probe, and so after runuser when that is used. The false
        // values are therefore the last ones set and do reach the probe.
        const QStringList run{QStringLiteral("env"),
                              QStringLiteral("USER=") + claimed,
                              QStringLiteral("LOGNAME=") + claimed,
                              QStringLiteral("USERNAME=") + claimed,
                              QStringLiteral("HOSTNAME=") + claimed,
                              exe,
                              QStringLiteral("--run"),
                              f.results,
                              f.waiting,
                              questions};
        QProcess p;
        if (nobody)
            p.start(QStringLiteral("runuser"), asNobody(run));
        else
            p.start(run[0], run.mid(1));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("delivered\n"));
        // Exactly one file, hidden ones counted: the run kept to one record name and left no part
        // file.
        const QStringList names = entries(f.results);
        QCOMPARE(names.size(), 1);
        const auto r = Journal::Record::fromJson(readAll(QDir(f.results).filePath(names[0])));
        QVERIFY(r);
        // The account is looked up by the effective user number, not through the environment. The
        // pointer leads to storage inside the C library, so it is read before another lookup could
        // overwrite it.
        const passwd *self = ::getpwuid(::geteuid());
        QVERIFY(self);
        QCOMPARE(r->login,
                 nobody ? QStringLiteral("nobody") : QString::fromLocal8Bit(self->pw_name));
        // Makes sure the row proves something: were the test's own account called the same as the
        // claimed one, the comparison above could pass with a login taken from the environment.
        QVERIFY(r->login != claimed);
        // The host as the kernel names it, not as the shell says.
        utsname uts{};
        QCOMPARE(::uname(&uts), 0);
        QCOMPARE(r->host, QString::fromLocal8Bit(uts.nodename));
    }

    // The PC dies before each step of the second save: the folder keeps a whole record.
    void killAtEveryStep_data()
    {
        // The points expected in the folder afterwards. The rename is where the new version takes
        // over: dying before it or at an earlier step leaves the first save's 1 point, and dying
        // after it, before the folder is synced, leaves the second save's 2.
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
        // Two saves, with the kill set for the second, so a whole record is already in place when
        // the process dies.
        p.start(probe(), probeArgs(f, 2, step));
        QVERIFY(p.waitForFinished(20000));
        // The probe exits with 9 only from its hook, so this also proves that the save reached the
        // step; had it not, the probe would have finished with 0.
        QCOMPARE(p.exitCode(), 9);
        QCOMPARE(pointsIn(f.results), points);
        QCOMPARE(entries(f.waiting), QStringList());
    }

    // A whole class presses Next on the last question in the same second.
    void thirtyAtOnce()
    {
        Folders f;
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 30; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // The processes are started without waiting for one another, so their saves overlap.
            // They are given the same start time, which leaves the rest of the name to keep their
            // records apart.
            runs.back()->start(probe(), probeArgs(f, 2));
        }
        for (auto &p : runs) {
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList names = entries(f.results);
        // Each process saves twice, yet there is one file for each: the second save replaced the
        // first, no two runs shared a name, and no hidden part file remained.
        QCOMPARE(names.size(), 30);
        for (const QString &n : names)
            QVERIFY(Journal::Record::fromJson(readAll(QDir(f.results).filePath(n))));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
