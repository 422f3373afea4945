// SPDX-License-Identifier: GPL-3.0-or-later
// The write log: what a crash leaves in it comes back in place, newest bytes first, and
// nothing else does (a group cut short, a file for another folder, a name that is no name).
#include "results/WriteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;
using Journal::FileWrite;
using Journal::WriteLog;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList parts(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

} // namespace

class TestWriteLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_log, m_runs, m_results;

    QString in(const QString &dir, const QString &name) const { return dir + u'/' + name; }
    WriteLog::Replayed replay() const { return WriteLog::replay(m_log, {m_runs, m_results}); }

private Q_SLOTS:
    void init()
    {
        const QString base = m_tmp.path() + u'/' +
                             QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                             QString::fromLatin1(QTest::currentDataTag());
        m_log = base + QStringLiteral("/log");
        m_runs = base + QStringLiteral("/runs");
        m_results = base + QStringLiteral("/Результаты 10А");
        for (const QString &d : {m_log, m_runs, m_results})
            QVERIFY(QDir().mkpath(d));
    }
    void cleanup() { Journal::setFaultHook({}); }

    // Killed before the files were put in place: the newest bytes of each come back, in both
    // folders, and the log goes; a second start finds nothing to do.
    void whatACrashLeftComesBack()
    {
        {
            WriteLog log(m_log);
            QCOMPARE(log.append({{m_runs, u"a.json"_s, "a1"}, {m_results, u"r.json"_s, "r1"}}),
                     QString());
            QCOMPARE(log.append({{m_runs, u"a.json"_s, "a2"}}), QString());
            QVERIFY(log.pending());
        }
        QVERIFY(!QFile::exists(in(m_runs, u"a.json"_s)));
        const WriteLog::Replayed r = replay();
        QCOMPARE(r.error, QString());
        QCOMPARE(r.files, 2);
        QCOMPARE(readAll(in(m_runs, u"a.json"_s)), QByteArray("a2"));
        QCOMPARE(readAll(in(m_results, u"r.json"_s)), QByteArray("r1"));
        QCOMPARE(parts(m_log), QStringList());
        QCOMPARE(replay().files, 0);
    }

    // A group the crash cut short was never answered for: it and what follows it in its
    // part are left out; a newer part still counts.
    void aGroupCutShortIsLeftOut_data()
    {
        // Of the first part's second group: the bytes kept (0 all; below 0, cut off its end),
        // and a byte changed (-1 none; its offset, a group's hash is at 16 to 48; -2 its last,
        // a byte of the file's own).
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("flip");
        QTest::newRow("cut in its header") << 20 << -1;
        QTest::newRow("cut in its body") << -3 << -1;
        QTest::newRow("a byte of the file changed") << 0 << -2;
        QTest::newRow("a byte of its hash changed") << 0 << 20;
    }
    void aGroupCutShortIsLeftOut()
    {
        QFETCH(int, keep);
        QFETCH(int, flip);
        qint64 first = 0;
        {
            WriteLog log(m_log);
            QCOMPARE(log.append({{m_runs, u"a.json"_s, "a1"}}), QString());
            first = QFileInfo(in(m_log, parts(m_log).value(0))).size();
            QCOMPARE(log.append({{m_runs, u"a.json"_s, "a2"}}), QString());
            log.take(); // a new part for the next
            QCOMPARE(log.append({{m_runs, u"b.json"_s, "b1"}}), QString());
        }
        const QStringList logged = parts(m_log);
        QCOMPARE(logged.size(), 2);
        QFile part(in(m_log, logged.first()));
        QVERIFY(part.open(QIODevice::ReadWrite));
        QByteArray bytes = part.readAll();
        QVERIFY(first > 0 && first < bytes.size());
        const qsizetype at = flip == -2 ? bytes.size() - 1 : first + flip;
        if (flip != -1)
            bytes[at] = char(bytes[at] ^ 0x20);
        if (keep > 0)
            bytes.truncate(first + keep);
        else
            bytes.chop(-keep);
        QVERIFY(part.resize(0) && part.seek(0) && part.write(bytes) == bytes.size());
        part.close();
        const WriteLog::Replayed r = replay();
        QCOMPARE(r.error, QString());
        QCOMPARE(readAll(in(m_runs, u"a.json"_s)), QByteArray("a1"));
        QCOMPARE(readAll(in(m_runs, u"b.json"_s)), QByteArray("b1"));
    }

    // Only the server's own folders, only plain names: nothing the log says writes elsewhere.
    void onlyIntoItsFolders_data()
    {
        QTest::addColumn<QString>("dir"); // under the test's folder, or the runs' folder
        QTest::addColumn<QString>("name");
        QTest::newRow("another folder") << u"elsewhere"_s << u"x.json"_s;
        QTest::newRow("a name going up") << QString() << u"../x.json"_s;
        QTest::newRow("a name with a folder") << QString() << u"sub/x.json"_s;
        QTest::newRow("a hidden name") << QString() << u".x.json"_s;
        QTest::newRow("no name") << QString() << QString();
    }
    void onlyIntoItsFolders()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        const QString base = QFileInfo(m_runs).path();
        const QString target = dir.isEmpty() ? m_runs : base + u'/' + dir;
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(m_runs + QStringLiteral("/sub")));
        {
            WriteLog log(m_log);
            QCOMPARE(log.append({{target, name, "evil"}, {m_runs, u"a.json"_s, "a1"}}), QString());
        }
        const WriteLog::Replayed r = replay();
        QCOMPARE(r.error, QString());
        QCOMPARE(r.refused, 1);
        QCOMPARE(r.files, 1);
        QCOMPARE(readAll(in(m_runs, u"a.json"_s)), QByteArray("a1"));
        for (const QString &f : {target + u'/' + name, base + QStringLiteral("/x.json"),
                                 m_runs + QStringLiteral("/x.json")})
            QVERIFY2(readAll(f) != "evil", qPrintable(f));
    }

    // Taken files in place remove their parts, not the ones appended since; taken files that
    // could not be put in place come again, unless newer bytes came meanwhile.
    void takenSettledAndUnsettled()
    {
        WriteLog log(m_log);
        QCOMPARE(log.append({{m_runs, u"a.json"_s, "a1"}, {m_runs, u"b.json"_s, "b1"}}), QString());
        WriteLog::Taken t = log.take();
        QCOMPARE(t.files.size(), size_t(2));
        QVERIFY(!log.pending());
        QCOMPARE(log.append({{m_runs, u"a.json"_s, "a2"}}), QString());
        log.unsettled(std::move(t));
        WriteLog::Taken again = log.take();
        QCOMPARE(again.files.size(), size_t(2));
        for (const FileWrite &f : again.files)
            QCOMPARE(f.bytes, f.name == u"a.json"_s ? QByteArray("a2") : QByteArray("b1"));
        QCOMPARE(parts(m_log).size(), 2);
        QCOMPARE(log.append({{m_runs, u"c.json"_s, "c1"}}), QString());
        log.settled(again);
        QCOMPARE(parts(m_log).size(), 1); // the part of c.json
        QVERIFY(log.pending());
    }

    // A group that could not be synced was refused, so it is not in the log either.
    void aRefusedGroupIsNotKept_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("write") << int(Journal::Step::Write);
        QTest::newRow("sync") << int(Journal::Step::Sync);
    }
    void aRefusedGroupIsNotKept()
    {
        QFETCH(int, step);
        {
            WriteLog log(m_log);
            QCOMPARE(log.append({{m_runs, u"a.json"_s, "a1"}}), QString());
            const QString runs = m_runs;
            Journal::setFaultHook([runs, step](Journal::Step s, const QString &dir) {
                return int(s) == step && dir == runs ? EIO : 0;
            });
            QVERIFY(
                !log.append({{m_runs, u"a.json"_s, "a2"}, {m_runs, u"b.json"_s, "b1"}}).isEmpty());
            Journal::setFaultHook({});
            QCOMPARE(log.append({{m_runs, u"c.json"_s, "c1"}}), QString());
            const WriteLog::Taken t = log.take();
            QCOMPARE(t.files.size(), size_t(2)); // a1 and c1
        }
        QCOMPARE(replay().error, QString());
        QCOMPARE(readAll(in(m_runs, u"a.json"_s)), QByteArray("a1"));
        QVERIFY(!QFile::exists(in(m_runs, u"b.json"_s)));
        QCOMPARE(readAll(in(m_runs, u"c.json"_s)), QByteArray("c1"));
    }

    // A folder that refuses its file keeps the log for the next start.
    void aFolderThatRefusesKeepsTheLog()
    {
        {
            WriteLog log(m_log);
            QCOMPARE(log.append({{m_results, u"r.json"_s, "r1"}}), QString());
        }
        const QString results = m_results;
        Journal::setFaultHook([results](Journal::Step s, const QString &dir) {
            return s == Journal::Step::Rename && QDir(dir) == QDir(results) ? EACCES : 0;
        });
        QVERIFY(!replay().error.isEmpty());
        Journal::setFaultHook({});
        QCOMPARE(parts(m_log).size(), 1);
        QCOMPARE(replay().files, 1);
        QCOMPARE(readAll(in(m_results, u"r.json"_s)), QByteArray("r1"));
    }
};

QTEST_GUILESS_MAIN(TestWriteLog)
#include "tst_writelog.moc"
