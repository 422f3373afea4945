// SPDX-License-Identifier: GPL-3.0-or-later
// The served test's copies in the runtime folder: what a killed program left goes at the next
// start; a running program's stays; nothing a pupil planted is followed.
#include "net/ServedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

void put(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A lock as a program leaves it when killed: this program's own words in it, with the PID of
// a process that has ended.
void deadLock(const QString &path)
{
    QByteArray rest;
    {
        QLockFile lock(path);
        if (!lock.tryLock(0))
            qFatal("cannot lock %s", qPrintable(path));
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        rest = all.mid(all.indexOf('\n') + 1);
    }
    // This suite itself, listing its functions: a process there is on every system.
    QProcess gone;
    gone.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    put(path, QByteArray::number(pid) + '\n' + rest);
}

} // namespace

class TestServedFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leftovers_data()
    {
        QTest::addColumn<QString>("left");     // what lies in the root before the start
        QTest::addColumn<QStringList>("kept"); // names in the root after it
        QTest::addColumn<int>("removed");
        QTest::newRow("a killed program's folder and lock") << "killed" << QStringList{} << 1;
        QTest::newRow("a folder without its lock") << "no lock" << QStringList{} << 1;
        QTest::newRow("a lock of a program gone, its folder already removed")
            << "lock alone" << QStringList{} << 0;
        QTest::newRow("a running program's folder stays")
            << "running" << QStringList{QStringLiteral("live")} << 0;
        QTest::newRow("a symlink planted in a folder's place: not followed")
            << "planted link" << QStringList{QStringLiteral("run-planted")} << 0;
        QTest::newRow("a symlink inside a leftover: the folder goes, not what it points at")
            << "link inside" << QStringList{} << 1;
        QTest::newRow("a file of another name stays")
            << "other" << QStringList{QStringLiteral("notes.txt")} << 0;
    }
    void leftovers()
    {
        QFETCH(QString, left);
        QFETCH(QStringList, kept);
        QFETCH(int, removed);
#ifdef Q_OS_WIN
        // QFile::link makes a shortcut there, not a link the system follows.
        if (left.contains(QLatin1String("link")))
            QSKIP("symlinks are the Unix runtime folder's danger");
#endif
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("runtime/ormivar"));
        const QString elsewhere = tmp.filePath(QStringLiteral("pupil's"));
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QDir().mkpath(elsewhere));
        put(elsewhere + QStringLiteral("/homework.txt"), "mine");
        std::unique_ptr<ServedFolder> live;
        if (left == QLatin1String("killed") || left == QLatin1String("link inside")) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/run-abc")));
            put(root + QStringLiteral("/run-abc/test.txt"), "#\nQWST:\n");
            deadLock(root + QStringLiteral("/run-abc.lock"));
            if (left == QLatin1String("link inside"))
                QVERIFY(QFile::link(elsewhere, root + QStringLiteral("/run-abc/pictures")));
        } else if (left == QLatin1String("no lock")) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/run-abc")));
            put(root + QStringLiteral("/run-abc/test.txt"));
        } else if (left == QLatin1String("lock alone")) {
            deadLock(root + QStringLiteral("/run-abc.lock"));
        } else if (left == QLatin1String("running")) {
            live = std::make_unique<ServedFolder>(root);
            QVERIFY(live->path().startsWith(root + QStringLiteral("/run-")));
            put(live->filePath(QStringLiteral("test.txt")));
        } else if (left == QLatin1String("planted link")) {
            QVERIFY(QFile::link(elsewhere, root + QStringLiteral("/run-planted")));
        } else {
            put(root + QStringLiteral("/notes.txt"));
        }
        QCOMPARE(ServedFolder::cleanLeftovers(root), removed);
        QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
        if (live) {
            // The running one's folder and its lock.
            QCOMPARE(names.size(), 2);
            QVERIFY(QFileInfo::exists(live->filePath(QStringLiteral("test.txt"))));
            names = QStringList{QStringLiteral("live")};
        }
        QCOMPARE(names, kept);
        // What a link pointed at is the pupil's and stays.
        QFile homework(elsewhere + QStringLiteral("/homework.txt"));
        QVERIFY(homework.open(QIODevice::ReadOnly));
        QCOMPARE(homework.readAll(), QByteArray("mine"));
    }

    // A run's folder is the user's alone and goes with the run; a root that is a link or
    // another's is not used.
    void folder_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("inRoot");
        QTest::newRow("the user's own root") << "own" << true;
        QTest::newRow("a root made a symlink") << "link" << false;
    }
    void folder()
    {
        QFETCH(QString, root);
        QFETCH(bool, inRoot);
#ifdef Q_OS_WIN
        if (root == QLatin1String("link"))
            QSKIP("QFile::link makes a shortcut on Windows");
#endif
        QTemporaryDir tmp;
        const QString target = tmp.filePath(QStringLiteral("somewhere"));
        const QString path = tmp.filePath(QStringLiteral("ormivar"));
        QVERIFY(QDir().mkpath(target));
        if (root == QLatin1String("link"))
            QVERIFY(QFile::link(target, path));
        QString made;
        {
            ServedFolder folder(path);
            QVERIFY(folder.isValid());
            made = folder.path();
            QCOMPARE(made.startsWith(path + QLatin1Char('/')), inRoot);
#ifndef Q_OS_WIN
            // Windows' mode bits say nothing: the root there is the user's own temporary folder.
            QCOMPARE(QFileInfo(made).permissions() &
                         (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFileDevice::Permissions());
#endif
            put(folder.filePath(QStringLiteral("test.txt")));
            QCOMPARE(QFileInfo::exists(made + QStringLiteral(".lock")), inRoot);
        }
        QVERIFY(!QFileInfo::exists(made));
        QVERIFY(!QFileInfo::exists(made + QStringLiteral(".lock")));
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestServedFolder)
#include "tst_servedfolder.moc"
