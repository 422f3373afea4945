// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A lab of two computers for the network tests: a namespace for the teacher's PC and one
// for the pupils', joined by a veth pair on a private /30 and nothing else, so that a test
// can lose packets or pull the cable without touching this machine's own network.
//
//   Netns lab;
//   if (!lab.available())
//       QSKIP(qPrintable(lab.reason()));
//   QProcess *server = lab.start(lab.teacher(), exe, {...});
//   lab.loss(20);   // a fifth of the packets, both ways, at the pupils' end
//   lab.pull();     // nothing passes until plug()
//
// Needs root, `ip` and `nft`. Everything the lab makes is named ormivar-<pid>-<n>-…, so that
// parallel test processes never meet, and sweep() can tell a dead process's leftovers.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

class Netns {
public:
    Netns();
    // Kills what it started and whatever still runs in its namespaces, deletes them (and the
    // veth and the rules with them).
    ~Netns();
    Netns(const Netns &) = delete;
    Netns &operator=(const Netns &) = delete;

    // False when not root, without `ip` or `nft`, or when the namespaces could not be made;
    // reason() then says why, for a QSKIP.
    bool available() const { return m_ready; }
    QString reason() const { return m_reason; }

    QString teacher() const { return m_teacher; }
    QString pupils() const { return m_pupils; }
    QString teacherAddress() const { return m_teacherAddress; }
    QString pupilsAddress() const { return m_pupilsAddress; }

    // The argv that runs a program inside ns: `ip netns exec NS`, the program and its
    // arguments follow.
    QStringList prefix(const QString &ns) const;
    // Starts program inside ns, with env when one is given (else this process's); the lab
    // owns the process and kills it at the end. Null when it did not start.
    QProcess *start(const QString &ns, const QString &program, const QStringList &args,
                    const QProcessEnvironment &env = QProcessEnvironment());
    // Runs program inside ns to its end (at most timeoutMs); its exit status, -1 when it did
    // not start, crashed or ran over. *output gets stdout and stderr.
    int run(const QString &ns, const QString &program, const QStringList &args,
            QString *output = nullptr, int timeoutMs = 10000);

    // Drops percent % of the packets at the pupils' end, on the way in and on the way out
    // (0: none, 100: all). The pupils' own loopback is never touched.
    bool loss(int percent);
    // The cable pulled: every packet between the two dropped until plug(), which restores
    // the loss that was set.
    bool pull();
    bool plug();

    // The namespaces a lab left behind when its process died without its destructor; returns
    // how many were deleted. Namespaces of live processes are left alone.
    static int sweep();
    // The names of the namespaces there are now.
    static QStringList namespaces();

private:
    bool rules(int percent);
    bool fail(const QString &why);

    QString m_ip, m_nft;
    QString m_teacher, m_pupils, m_teacherAddress, m_pupilsAddress;
    QString m_reason;
    bool m_ready = false;
    int m_loss = 0;
    std::vector<std::unique_ptr<QProcess>> m_started;
};
