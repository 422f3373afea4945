// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A PostgreSQL 15 of the archive's tests' own: a temporary folder with its own socket folder,
// as nobody when the tests run as root (PostgreSQL refuses root), stopped when it goes; and
// records made to order for it.

#include "results/Journal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveSupport {

inline const QString Bin = QStringLiteral("/usr/lib/postgresql/15/bin");

// One PostgreSQL server on a socket of its own.
class Postgres {
public:
    static constexpr int Port = 54329;
    QString error;

    Postgres()
    {
        if (!QFileInfo(Bin + QStringLiteral("/initdb")).isExecutable()) {
            error = QStringLiteral("no PostgreSQL 15 binaries in ") + Bin;
            return;
        }
        // Its folders its own: as root, nobody's.
        m_dir.setAutoRemove(true);
        if (::geteuid() == 0 &&
            ::chown(QFile::encodeName(m_dir.path()).constData(), 65534, 65534) != 0) {
            error = QStringLiteral("chown failed");
            return;
        }
        QDir(m_dir.path()).mkdir(QStringLiteral("sock"));
        if (::geteuid() == 0)
            (void)::chown(QFile::encodeName(socketDir()).constData(), 65534, 65534);
        if (!run(Bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("ormivar"),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("--no-sync")}))
            return;
        if (!start())
            return;
        run(Bin + QStringLiteral("/createdb"),
            {QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(Port),
             QStringLiteral("-U"), QStringLiteral("ormivar"), QStringLiteral("school")});
    }
    ~Postgres()
    {
        if (m_running)
            stop();
    }

    QString socketDir() const { return m_dir.path() + QStringLiteral("/sock"); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }
    QString url() const
    {
        return QStringLiteral("postgresql://ormivar@/school?host=%1&port=%2")
            .arg(socketDir())
            .arg(Port);
    }

    bool start()
    {
        m_running = run(Bin + QStringLiteral("/pg_ctl"),
                        {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                         m_dir.path() + QStringLiteral("/log"), QStringLiteral("-t"),
                         QStringLiteral("60"), QStringLiteral("-w"), QStringLiteral("-o"),
                         QStringLiteral("-p %1 -k %2 -c listen_addresses= -c fsync=off")
                             .arg(Port)
                             .arg(socketDir()),
                         QStringLiteral("start")});
        return m_running;
    }
    bool stop()
    {
        m_running = false;
        return run(Bin + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-w"),
                    QStringLiteral("stop")});
    }

    // One value of a query, through psql.
    QString value(const QString &sql)
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/psql"),
                {url(), QStringLiteral("-XAtq"), QStringLiteral("-v"),
                 QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QStringLiteral("<psql failed: %1>")
                .arg(QString::fromUtf8(p.readAllStandardError()));
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        return out;
    }

private:
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                QStringLiteral("--"), program} +
                        args);
        else
            p.start(program, args);
        if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            error = QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(p.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/ormivar-pg-XXXXXX")};
    bool m_running = false;
};

inline Journal::Record record(const QString &name, const QString &klass, int answered, bool ended)
{
    Journal::Record r;
    r.program = QStringLiteral("0.1.0");
    r.name = name;
    r.klass = klass;
    r.host = QStringLiteral("lab-07");
    r.login = QStringLiteral("pupil");
    r.started = QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    r.questionFile = QStringLiteral("/srv/tests/урок.txt");
    r.sha256 = QString(64, QLatin1Char('a'));
    r.questionCount = 3;
    r.maximum = 12;
    for (int i = 0; i < answered; ++i) {
        Journal::Answer a;
        a.number = i + 1;
        a.ticked[1] = true;
        a.keyed[1] = true;
        a.keyed[i % 4] = true;
        a.points = i == 1 ? 4 : 3;
        r.answers.append(a);
        r.points += a.points;
    }
    if (ended) {
        r.ended = r.started.addSecs(300);
        r.endedBy = Outcome::Ending::Finished;
        r.grade = 4;
    }
    return r;
}

inline bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace ArchiveSupport
