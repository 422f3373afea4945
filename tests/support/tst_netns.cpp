// SPDX-License-Identifier: GPL-3.0-or-later
// The network lab the server's tests stand on: two namespaces and a veth between them,
// packets lost or the cable pulled by nftables, and nothing left behind. Every peer is
// netns_peer, started inside a namespace; every wait is capped.
#include "support/Netns.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

constexpr quint16 Port = 47211;

enum class Side { Teacher, Pupils };

QString ns(const Netns &lab, Side side)
{
    return side == Side::Teacher ? lab.teacher() : lab.pupils();
}
QString address(const Netns &lab, Side side)
{
    return side == Side::Teacher ? lab.teacherAddress() : lab.pupilsAddress();
}
Side other(Side side)
{
    return side == Side::Teacher ? Side::Pupils : Side::Teacher;
}

// A server of netns_peer inside ns, once it says it listens; null otherwise.
QProcess *serve(Netns &lab, Side side, const QString &mode)
{
    QProcess *p = lab.start(ns(lab, side), QStringLiteral(PEER_EXE),
                            {mode, address(lab, side), QString::number(Port)});
    if (!p || !p->waitForReadyRead(5000) || p->readLine().trimmed() != "ready")
        return nullptr;
    return p;
}

// One line sent from the other side to the echo at side and read back, within ms.
QString probe(Netns &lab, Side side, int ms)
{
    QString out;
    lab.run(
        ns(lab, other(side)), QStringLiteral(PEER_EXE),
        {QStringLiteral("probe"), address(lab, side), QString::number(Port), QString::number(ms)},
        &out, ms + 5000);
    return out;
}

void addSides()
{
    QTest::addColumn<Side>("server");
    QTest::newRow("pupils reach the teacher") << Side::Teacher;
    QTest::newRow("the teacher reaches the pupils") << Side::Pupils;
}

} // namespace

Q_DECLARE_METATYPE(Side)

class TestNetns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // What an earlier crashed run left must not be taken for ours.
        Netns::sweep();
    }

    void echoAcross_data() { addSides(); }
    void echoAcross()
    {
        QFETCH(Side, server);
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
        QVERIFY(serve(lab, server, QStringLiteral("echo")));
        QCOMPARE(probe(lab, server, 5000), QStringLiteral("echo"));
    }

    // A server's own data folder, say, reaches it through `ip netns exec`.
    void environment()
    {
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORMIVAR_LAB_PROBE"), QStringLiteral("teacher's folder"));
        QProcess *p = lab.start(lab.teacher(), QStringLiteral(PEER_EXE),
                                {QStringLiteral("env"), QStringLiteral("ORMIVAR_LAB_PROBE")}, env);
        QVERIFY(p);
        QVERIFY(p->waitForFinished(5000));
        QCOMPARE(p->readAll().trimmed(), QByteArray("teacher's folder"));
    }

    // All lost, then none: the rule works on the way in and out, and goes again.
    void lossAll_data() { addSides(); }
    void lossAll()
    {
        QFETCH(Side, server);
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
        QVERIFY(serve(lab, server, QStringLiteral("echo")));
        QVERIFY(lab.loss(100));
        QCOMPARE(probe(lab, server, 1000), QStringLiteral("timeout"));
        QVERIFY(lab.loss(0));
        QCOMPARE(probe(lab, server, 5000), QStringLiteral("echo"));
    }

    // The cable pulled and put back; putting it back restores the loss there was, not none.
    void pullPlug_data()
    {
        QTest::addColumn<int>("loss");
        QTest::addColumn<QString>("afterPlug");
        QTest::newRow("no loss: works again") << 0 << QStringLiteral("echo");
        QTest::newRow("all lost before: still nothing") << 100 << QStringLiteral("timeout");
    }
    void pullPlug()
    {
        QFETCH(int, loss);
        QFETCH(QString, afterPlug);
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
        QVERIFY(serve(lab, Side::Teacher, QStringLiteral("echo")));
        QVERIFY(lab.loss(loss));
        QVERIFY(lab.pull());
        QCOMPARE(probe(lab, Side::Teacher, 1000), QStringLiteral("timeout"));
        QVERIFY(lab.plug());
        QCOMPARE(probe(lab, Side::Teacher, afterPlug == QLatin1String("echo") ? 5000 : 1000),
                 afterPlug);
    }

    // 200 datagrams each way: about the share set gets through, loosely enough never to flake
    // (20 % of 200 is 40 ± 6).
    void udpLoss_data()
    {
        QTest::addColumn<Side>("receiver");
        QTest::addColumn<int>("loss");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        QTest::newRow("no loss, to the teacher") << Side::Teacher << 0 << 200 << 200;
        QTest::newRow("20 %, to the teacher") << Side::Teacher << 20 << 100 << 190;
        QTest::newRow("20 %, to the pupils") << Side::Pupils << 20 << 100 << 190;
        QTest::newRow("all lost, to the pupils") << Side::Pupils << 100 << 0 << 0;
    }
    void udpLoss()
    {
        QFETCH(Side, receiver);
        QFETCH(int, loss);
        QFETCH(int, least);
        QFETCH(int, most);
        Netns lab;
        if (!lab.available())
            QSKIP(qPrintable(lab.reason()));
        QProcess *counter = serve(lab, receiver, QStringLiteral("count"));
        QVERIFY(counter);
        QVERIFY(lab.loss(loss));
        QString out;
        QCOMPARE(lab.run(ns(lab, other(receiver)), QStringLiteral(PEER_EXE),
                         {QStringLiteral("send"), address(lab, receiver), QString::number(Port),
                          QStringLiteral("200")},
                         &out),
                 0);
        counter->closeWriteChannel();
        QVERIFY(counter->waitForFinished(5000));
        bool ok = false;
        const int got = counter->readAll().trimmed().toInt(&ok);
        QVERIFY(ok);
        QVERIFY2(got >= least && got <= most, qPrintable(QString::number(got)));
    }

    // Gone at the end: the namespaces, what the lab started and what a test started in them
    // by itself.
    void leavesNothing_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("plain") << false;
        QTest::newRow("cable pulled") << true;
    }
    void leavesNothing()
    {
        QFETCH(bool, pulled);
        QStringList names;
        QProcess own;
        qint64 started = 0;
        {
            Netns lab;
            if (!lab.available())
                QSKIP(qPrintable(lab.reason()));
            names = QStringList{lab.teacher(), lab.pupils()};
            for (const QString &n : names)
                QVERIFY(Netns::namespaces().contains(n));
            QProcess *p = serve(lab, Side::Teacher, QStringLiteral("echo"));
            QVERIFY(p);
            started = p->processId();
            const QStringList argv = lab.prefix(lab.pupils());
            own.start(argv.first(),
                      argv.mid(1) + QStringList{QStringLiteral(PEER_EXE), QStringLiteral("echo"),
                                                lab.pupilsAddress(), QString::number(Port)});
            QVERIFY(own.waitForReadyRead(5000));
            if (pulled)
                QVERIFY(lab.pull());
        }
        for (const QString &n : names)
            QVERIFY2(!Netns::namespaces().contains(n), qPrintable(n));
        QVERIFY(::kill(pid_t(started), 0) != 0);
        QVERIFY(own.waitForFinished(5000));
        QCOMPARE(own.exitStatus(), QProcess::CrashExit);
    }

    // Leftovers of a process that is gone are swept; a live lab's namespaces are not.
    void sweep()
    {
        Netns live;
        if (!live.available())
            QSKIP(qPrintable(live.reason()));
        // A pid above the kernel's largest is never a live process.
        QFile max(QStringLiteral("/proc/sys/kernel/pid_max"));
        QVERIFY(max.open(QIODevice::ReadOnly));
        const qint64 dead = max.readAll().trimmed().toLongLong() + 1;
        // Our own pid as the lab's number, so that parallel runs make names of their own.
        const qint64 own = QCoreApplication::applicationPid();
        const QStringList left{QStringLiteral("ormivar-%1-%2-t").arg(dead).arg(own),
                               QStringLiteral("ormivar-%1-%2-p").arg(dead).arg(own)};
        const QString ip = live.prefix(QString()).first();
        for (const QString &n : left)
            QCOMPARE(QProcess::execute(ip, {QStringLiteral("netns"), QStringLiteral("add"), n}), 0);
        // A run beside this one may sweep them first: what counts is that they are gone.
        Netns::sweep();
        const QStringList now = Netns::namespaces();
        for (const QString &n : left)
            QVERIFY2(!now.contains(n), qPrintable(n));
        QVERIFY(now.contains(live.teacher()));
        QVERIFY(now.contains(live.pupils()));
        QVERIFY(serve(live, Side::Teacher, QStringLiteral("echo")));
        QCOMPARE(probe(live, Side::Teacher, 5000), QStringLiteral("echo"));
    }

    // Without root the lab says so rather than half-making itself.
    void notRoot()
    {
        const QString runuser = QStandardPaths::findExecutable(
            QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (::geteuid() != 0 || runuser.isEmpty())
            QSKIP("needs root and runuser to be another user");
        QProcess p;
        p.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                          QStringLiteral(PEER_EXE), QStringLiteral("available")});
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (p.exitCode() == 126 || (p.exitCode() != 0 && out.isEmpty()))
            QSKIP("nobody cannot run the build's programs here");
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains(QLatin1String("root")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestNetns)
#include "tst_netns.moc"
