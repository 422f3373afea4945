// SPDX-License-Identifier: GPL-3.0-or-later
#include "Netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Every name the lab makes starts so; the pid after it is the owner's.
const QString Stem = QStringLiteral("ormivar-");
// The same name serves every lab: nftables tables belong to one network namespace, and this one is
// loaded inside the pupils' own.
const QString Table = QStringLiteral("ormivar_lab");

// Gives an empty string when neither search finds the program; callers test for that before
// running anything.
QString tool(const QString &name)
{
    // Root's PATH has the sbin folders; a test started by hand may not.
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

// Runs a command to its end; its exit status, -1 when it did not start, crashed or ran over.
int command(const QString &program, const QStringList &args, QString *output = nullptr,
            const QByteArray &input = {}, int timeoutMs = 10000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return -1;
    // The input has to be followed by end of file: `nft -f -` reads its script until then and
    // would otherwise sit there until the timeout.
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // The timeout counts afresh here, so a slow start and a slow run together can take about twice
    // timeoutMs, plus the second given to a killed process.
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(1000);
    }
    // Filled on failure too. With the channels merged it holds what the tool wrote to stderr,
    // which callers put into the reason they report.
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (!finished || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// Signal 0 delivers nothing and only checks that the pid exists. EPERM means a process of another
// user, so it counts as alive; ESRCH alone means gone.
bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Ends whatever still runs inside ns, by the pids the kernel lists for it.
void killInside(const QString &ip, const QString &ns)
{
    QString pids;
    if (command(ip, {QStringLiteral("netns"), QStringLiteral("pids"), ns}, &pids) != 0)
        return;
    for (const QString &line : pids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        // kill() takes 0 and negative numbers as whole groups of processes, and 1 is init, so
        // nothing below 2 may get through. The test's own pid is spared as well.
        if (ok && pid > 1 && pid != QCoreApplication::applicationPid())
            ::kill(pid_t(pid), SIGKILL);
    }
}

// Processes go first: one still running inside would keep the namespace alive after its name is
// deleted. Failures are ignored, as this is clean-up.
void remove(const QString &ip, const QString &ns)
{
    killInside(ip, ns);
    command(ip, {QStringLiteral("netns"), QStringLiteral("delete"), ns});
}

} // namespace

// Builds the lab step by step: tools, names, addresses, two namespaces, the veth pair, then the
// rules. m_ready turns true on the last line only, once each step has succeeded; start, run, loss,
// pull and plug refuse to work without it.
Netns::Netns()
{
    if (::geteuid() != 0) {
        fail(QStringLiteral("network namespaces need root"));
        return;
    }
    m_ip = tool(QStringLiteral("ip"));
    m_nft = tool(QStringLiteral("nft"));
    if (m_ip.isEmpty() || m_nft.isEmpty()) {
        fail(QStringLiteral("no `%1` (iproute2 / nftables)")
                 .arg(m_ip.isEmpty() ? QStringLiteral("ip") : QStringLiteral("nft")));
        return;
    }
    // A second lab in the same process gets names and a /30 of its own.
    static int labs = 0;
    const int n = labs++;
    const qint64 pid = QCoreApplication::applicationPid();
    // Pid 4242's first lab gets ormivar-4242-0-t and ormivar-4242-0-p. The pattern in sweep() must
    // match this shape, or leftovers stay behind.
    const QString base = QStringLiteral("%1%2-%3-").arg(Stem).arg(pid).arg(n);
    m_teacher = base + QLatin1Char('t');
    m_pupils = base + QLatin1Char('p');
    // 10.213.0.0/16 in /30 blocks. Two labs may share a block: each pair of namespaces
    // sees only its own veth, so the same addresses elsewhere never meet these.
    const int block = int((pid * 4 + n) % 16384);
    const QString net = QStringLiteral("10.213.%1.").arg(block / 64);
    m_teacherAddress = net + QString::number(block % 64 * 4 + 1);
    m_pupilsAddress = net + QString::number(block % 64 * 4 + 2);

    QString out;
    // Returns false after recording the command and its output, so the && chain below stops at the
    // first failing step and the reason names it.
    auto ip = [&](const QStringList &args) {
        if (command(m_ip, args, &out) == 0)
            return true;
        return fail(QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')), out));
    };
    const QString netns = QStringLiteral("netns"), add = QStringLiteral("add");
    const QString link = QStringLiteral("link"), set = QStringLiteral("set");
    const QString up = QStringLiteral("up"), lo = QStringLiteral("lo");
    const QString vt = QStringLiteral("labt"), vp = QStringLiteral("labp");
    if (!ip({netns, add, m_teacher}))
        return;
    if (!ip({netns, add, m_pupils})) {
        remove(m_ip, m_teacher);
        // An emptied name tells the destructor that there is nothing left to remove.
        m_teacher.clear();
        return;
    }
    // Made straight inside the namespaces: the host's own links never see the pair.
    const bool made =
        ip({link, add, vt, netns, m_teacher, QStringLiteral("type"), QStringLiteral("veth"),
            QStringLiteral("peer"), QStringLiteral("name"), vp, netns, m_pupils}) &&
        ip({QStringLiteral("-n"), m_teacher, QStringLiteral("addr"), add,
            m_teacherAddress + QStringLiteral("/30"), QStringLiteral("dev"), vt}) &&
        ip({QStringLiteral("-n"), m_pupils, QStringLiteral("addr"), add,
            m_pupilsAddress + QStringLiteral("/30"), QStringLiteral("dev"), vp}) &&
        ip({QStringLiteral("-n"), m_teacher, link, set, lo, up}) &&
        ip({QStringLiteral("-n"), m_pupils, link, set, lo, up}) &&
        ip({QStringLiteral("-n"), m_teacher, link, set, vt, up}) &&
        ip({QStringLiteral("-n"), m_pupils, link, set, vp, up}) && rules(0);
    // Deleting the namespaces takes the veth pair with them, so the links need no clean-up of
    // their own.
    if (!made) {
        remove(m_ip, m_teacher);
        remove(m_ip, m_pupils);
        m_teacher.clear();
        m_pupils.clear();
        return;
    }
    m_ready = true;
}

Netns::~Netns()
{
    // `ip netns exec` replaces itself with the program, so killing the QProcess ends the program
    // itself and not just a wrapper.
    for (const std::unique_ptr<QProcess> &p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    m_started.clear();
    if (!m_teacher.isEmpty())
        remove(m_ip, m_teacher);
    if (!m_pupils.isEmpty())
        remove(m_ip, m_pupils);
}

// Returns false so that a caller can record the reason and report failure in one statement.
bool Netns::fail(const QString &why)
{
    m_reason = why;
    m_ready = false;
    return false;
}

// The full command line, `ip` included. QProcess takes the program apart from its arguments, hence
// the mid(1) in start() and run().
QStringList Netns::prefix(const QString &ns) const
{
    return {m_ip, QStringLiteral("netns"), QStringLiteral("exec"), ns};
}

// The lab owns the returned process: the pointer holds until the lab is destroyed, and the caller
// must not delete it. Null means the lab is not ready, ns is not one of its two, or `ip` did not
// start. A program that `ip` cannot find still gives a process, which then exits with an error.
QProcess *Netns::start(const QString &ns, const QString &program, const QStringList &args,
                       const QProcessEnvironment &env)
{
    if (!m_ready || (ns != m_teacher && ns != m_pupils))
        return nullptr;
    auto p = std::make_unique<QProcess>();
    // An empty environment leaves the child with the test's own.
    if (!env.isEmpty())
        p->setProcessEnvironment(env);
    p->start(m_ip, prefix(ns).mid(1) + QStringList{program} + args);
    if (!p->waitForStarted(5000))
        return nullptr;
    m_started.push_back(std::move(p));
    return m_started.back().get();
}

// Blocks until the program ends. -1 also stands for a lab that is not ready or a foreign ns,
// besides the cases command() gives it for.
int Netns::run(const QString &ns, const QString &program, const QStringList &args, QString *output,
               int timeoutMs)
{
    if (!m_ready || (ns != m_teacher && ns != m_pupils))
        return -1;
    return command(m_ip, prefix(ns).mid(1) + QStringList{program} + args, output, {}, timeoutMs);
}

// The pupils' end's table, made again whole in one transaction: loopback passes, then
// percent % of the rest is dropped each way.
bool Netns::rules(int percent)
{
    // numgen yields 0 to 99, so 30 drops about 30 packets in 100. Input and output draw
    // separately: a request and its reply both get through about 0.7 * 0.7 = 49 times in 100. At 0
    // no drop rule is written.
    QString drop;
    if (percent >= 100)
        drop = QStringLiteral(" drop;");
    else if (percent > 0)
        drop = QStringLiteral(" numgen random mod 100 < %1 drop;").arg(percent);
    // The bare first line creates the table if it is not there yet; without it the delete would
    // fail on the first call. Loopback's accept must stand before the drop, since the first
    // verdict ends the chain.
    const QString script = QStringLiteral("table inet %1\n"
                                          "delete table inet %1\n"
                                          "table inet %1 {\n"
                                          " chain input {\n"
                                          "  type filter hook input priority 0; policy accept;\n"
                                          "  iif \"lo\" accept;%2\n"
                                          " }\n"
                                          " chain output {\n"
                                          "  type filter hook output priority 0; policy accept;\n"
                                          "  oif \"lo\" accept;%2\n"
                                          " }\n"
                                          "}\n")
                               .arg(Table, drop);
    QString out;
    if (command(m_ip,
                {QStringLiteral("netns"), QStringLiteral("exec"), m_pupils, m_nft,
                 QStringLiteral("-f"), QStringLiteral("-")},
                &out, script.toUtf8()) != 0) {
        // The lab stays up; only this change did not take.
        m_reason = QStringLiteral("nft: %1").arg(out);
        return false;
    }
    return true;
}

bool Netns::loss(int percent)
{
    if (!m_ready)
        return false;
    // Kept for plug() to bring back, and clamped, so 130 is stored as 100. Calling this while
    // pulled replaces the full drop, which reconnects the ends at the new rate.
    m_loss = qBound(0, percent, 100);
    return rules(m_loss);
}

// Packets vanish but the interfaces stay up, so programs see silence and not a lost link. m_loss
// is left alone for plug().
bool Netns::pull()
{
    return m_ready && rules(100);
}

bool Netns::plug()
{
    return m_ready && rules(m_loss);
}

// Lists the whole host's named namespaces, not just the labs'. An empty list may also mean that
// `ip` is absent or failed.
QStringList Netns::namespaces()
{
    const QString ip = tool(QStringLiteral("ip"));
    QString out;
    if (ip.isEmpty() || command(ip, {QStringLiteral("netns"), QStringLiteral("list")}, &out) != 0)
        return {};
    QStringList names;
    // "NAME" or "NAME (id: N)" a line.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char(' '), 0, 0);
    return names;
}

// Clears what test processes that died before their destructor ran have left behind, and returns
// how many names it handed to remove().
int Netns::sweep()
{
    if (::geteuid() != 0)
        return 0;
    const QString ip = tool(QStringLiteral("ip"));
    if (ip.isEmpty())
        return 0;
    static const QRegularExpression ours(QStringLiteral("^ormivar-(\\d+)-\\d+-[tp]$"));
    int removed = 0;
    for (const QString &name : namespaces()) {
        const QRegularExpressionMatch m = ours.match(name);
        // The pid in the name decides: labs of running processes, this one's included, are left
        // alone. A pid since reused by another process also keeps its namespace for now.
        if (!m.hasMatch() || alive(m.captured(1).toLongLong()))
            continue;
        remove(ip, name);
        ++removed;
    }
    return removed;
}
