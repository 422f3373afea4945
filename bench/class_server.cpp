// SPDX-License-Identifier: GPL-3.0-or-later
// A class on the teacher's class server: the real `ormivar --serve` started on loopback, and
// N pupils in this process, each the program's own window with its own ServerClient wired as
// the start-up wires it (its own connections, outbox and served folder), sit the same test
// of Q questions at once. The same class as bench_class_dropbox: each pupil starts within
// the first second, then for every question ticks a box and presses Next; the next press
// comes a think time after the question showed, and never before the server acknowledged
// the previous answer:
//   shown  from the press until the next question (or the results) is on the screen;
//   disk   from the press until the server's reply to that answer has come back, which the
//          server sends only once the answer is written and synced on the teacher's PC.
// The server's CPU (utime + stime from /proc/PID/stat) over the class, per answer; its
// resident memory after the class less before it, per pupil.
//
//   bench_class_server ORMIVAR PUPILS QUESTIONS THINK_MS WORKDIR
// prints "key value" lines: pupils, answers, shown_median_us, shown_p99_us,
// disk_median_us, disk_p99_us, cpu_us_per_answer (the server's), server_rss_kb_per_pupil,
// client_cpu_us_per_answer (this process's), wall_s, records.
#include "ClassBench.h"
#include "Questions.h"
#include "app/Listeners.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "net/Protocol.h"
#include "net/ServerClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using ClassBench::Clock;
using ClassBench::quantile;
using ClassBench::us;

double processCpu()
{
    return ClassBench::cpuSeconds(RUSAGE_SELF);
}

// The server's CPU seconds, utime + stime.
double serverCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the server's /proc stat");
    const QByteArray stat = f.readAll();
    // The fields after the command's closing parenthesis, from the state (field 3) on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

qint64 serverRssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the server's /proc status");
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port on loopback");
    return probe.serverPort();
}

struct Pupil {
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ServerClient> client;
    int pressed = 0, acknowledged = 0;
    bool graded = false;
    std::map<int, Clock::time_point> pressedAt; // by ordinal
    Clock::time_point due;
};

class Class {
public:
    Class(const QString &ormivar, int pupils, int questions, int thinkMs, const QString &work)
        : m_questions(questions), m_think(thinkMs), m_pupils(size_t(pupils)), m_work(work)
    {
        const QString file = QDir(work).filePath(QStringLiteral("QWST.txt"));
        const QString results = QDir(work).filePath(QStringLiteral("results"));
        if (!writeQuestions(file, questions) || !QDir().mkpath(results))
            qFatal("cannot write into %s", qPrintable(work));
        startServer(ormivar, file, results);
        for (size_t i = 0; i < m_pupils.size(); ++i) {
            Pupil &p = m_pupils[i];
            p.form = std::make_unique<TForm1>();
            p.form->Timer1->stop();
            p.client = std::make_unique<ServerClient>(
                m_url, m_pin, QDir(work).filePath(QStringLiteral("outbox/%1").arg(i)));
            // A loaded server's reply may take long; a give-up would measure the retries.
            p.client->setTimeouts(60000, 2000);
            Listeners::server(*p.form, *p.client);
            p.client->setReceivedTap([this, i](const QString &path, const QByteArray &body) {
                if (path == Protocol::AnswerRoute)
                    if (const auto reply = Protocol::AnswerReply::fromJson(body))
                        acknowledged(i, reply->ordinal);
            });
            QObject::connect(p.client.get(), &ServerClient::graded, p.form.get(), [this, i] {
                m_pupils[i].graded = true;
                if (++m_finished == m_pupils.size())
                    QApplication::quit();
            });
            QObject::connect(p.client.get(), &ServerClient::refused, p.form.get(),
                             [](const QString &why) { qFatal("refused: %s", qPrintable(why)); });
            QObject::connect(p.form.get(), &TForm1::questionShown, p.form.get(),
                             [this, i](const RunEvents::Question &q) {
                                 if (q.ordinal == 1 && m_pupils[i].pressed == 0)
                                     schedule(i, Clock::now() + think());
                             });
            // On a screen (offscreen): the served run starts only from a name screen that shows.
            p.form->show();
            p.form->Button4Click();
            p.form->Edit1->setText(QStringLiteral("Ученик %1").arg(i + 1));
            p.form->Edit2->setText(QStringLiteral("11А"));
            p.form->Edit4->setText(m_code);
        }
        m_shown.reserve(m_pupils.size() * size_t(questions));
        m_disk.reserve(m_pupils.size() * size_t(questions));
    }
    ~Class()
    {
        m_pupils.clear();
        if (m_server) {
            m_server->terminate();
            if (!m_server->waitForFinished(10000))
                m_server->kill();
        }
    }

    void run()
    {
        // Settled before the class: the hellos of the name screens are in.
        QDeadlineTimer settle(1000);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_rss0 = serverRssKb(m_server->processId());
        m_serverCpu0 = serverCpu(m_server->processId());
        m_cpu0 = processCpu();
        m_t0 = Clock::now();
        for (size_t i = 0; i < m_pupils.size(); ++i)
            QTimer::singleShot(int(QRandomGenerator::global()->bounded(1000)),
                               [this, i] { m_pupils[i].form->Button5Click(); });
        QApplication::exec();
        m_wall = us(Clock::now() - m_t0) / 1e6;
        m_serverCpu = serverCpu(m_server->processId()) - m_serverCpu0;
        m_rss = serverRssKb(m_server->processId()) - m_rss0;
        m_cpu = processCpu() - m_cpu0;
    }

    void print() const
    {
        const double answers = double(m_disk.size());
        const int records =
            QDir(QDir(m_work).filePath(QStringLiteral("results")), QStringLiteral("*.json"))
                .count();
        std::printf("pupils %zu\nanswers %.0f\n", m_pupils.size(), answers);
        std::printf("shown_median_us %.1f\nshown_p99_us %.1f\n", quantile(m_shown, 0.5),
                    quantile(m_shown, 0.99));
        std::printf("disk_median_us %.1f\ndisk_p99_us %.1f\n", quantile(m_disk, 0.5),
                    quantile(m_disk, 0.99));
        std::printf("cpu_us_per_answer %.1f\nserver_rss_kb_per_pupil %.1f\n",
                    m_serverCpu / answers * 1e6, double(m_rss) / double(m_pupils.size()));
        std::printf("client_cpu_us_per_answer %.1f\nwall_s %.2f\nrecords %d\n",
                    m_cpu / answers * 1e6, m_wall, records);
    }

private:
    void startServer(const QString &ormivar, const QString &file, const QString &results)
    {
        const quint16 port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *k : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const QString dir =
                QDir(m_work).filePath(QStringLiteral("teacher/") + QString::fromLatin1(k));
            QDir().mkpath(dir);
            env.insert(QString::fromLatin1(k), dir);
        }
        m_server = std::make_unique<QProcess>();
        m_server->setProcessEnvironment(env);
        m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The whole class comes from loopback: no limit of runs a PC.
        m_server->start(ormivar, {QStringLiteral("--serve"), file, QStringLiteral("--results"),
                                  results, QStringLiteral("--port"), QString::number(port),
                                  QStringLiteral("--serve-per-pc"), QStringLiteral("0")});
        QDeadlineTimer deadline(20000);
        while (m_code.isEmpty() && !deadline.hasExpired()) {
            if (!m_server->canReadLine() && !m_server->waitForReadyRead(200))
                continue;
            const QString line = QString::fromUtf8(m_server->readLine()).trimmed();
            if (line.startsWith(QStringLiteral("Отпечаток сертификата: ")))
                m_pin = line.section(QLatin1Char(' '), 2);
            else if (line.startsWith(QStringLiteral("Код урока: ")))
                m_code = line.section(QLatin1Char(' '), 2);
        }
        if (m_code.isEmpty() || m_pin.isEmpty())
            qFatal("the server did not start");
        m_url = QStringLiteral("https://127.0.0.1:%1").arg(port);
    }

    Clock::duration think() const
    {
        const int ms = m_think > 0 ? int(QRandomGenerator::global()->bounded(2 * m_think + 1)) : 0;
        return std::chrono::milliseconds(ms);
    }

    void schedule(size_t i, Clock::time_point due)
    {
        m_pupils[i].due = due;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        QTimer::singleShot(int(std::max<qint64>(0, wait.count())), [this, i] { press(i); });
    }

    void press(size_t i)
    {
        Pupil &p = m_pupils[i];
        const int box = int(QRandomGenerator::global()->bounded(4));
        QCheckBox *boxes[] = {p.form->CheckBox1, p.form->CheckBox2, p.form->CheckBox3,
                              p.form->CheckBox4};
        boxes[box]->setChecked(true);
        const Clock::time_point t0 = Clock::now();
        p.pressedAt[p.pressed + 1] = t0;
        p.form->Button1Click();
        const Clock::time_point shown = Clock::now();
        m_shown.push_back(us(shown - t0));
        ++p.pressed;
        p.due = shown + think();
    }

    void acknowledged(size_t i, int ordinal)
    {
        Pupil &p = m_pupils[i];
        // A retry's second reply counts once.
        if (ordinal <= p.acknowledged)
            return;
        p.acknowledged = ordinal;
        m_disk.push_back(us(Clock::now() - p.pressedAt[ordinal]));
        if (p.pressed < m_questions && p.acknowledged == p.pressed)
            schedule(i, std::max(p.due, Clock::now()));
    }

    const int m_questions, m_think;
    std::vector<Pupil> m_pupils;
    QString m_work, m_url, m_pin, m_code;
    std::unique_ptr<QProcess> m_server;
    std::vector<double> m_shown, m_disk;
    size_t m_finished = 0;
    Clock::time_point m_t0;
    double m_cpu0 = 0, m_cpu = 0, m_serverCpu0 = 0, m_serverCpu = 0, m_wall = 0;
    qint64 m_rss0 = 0, m_rss = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: bench_class_server ORMIVAR PUPILS QUESTIONS THINK_MS WORKDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppErrors::setPresenter(
        [](const QString &, const QString &text) { qFatal("%s", qPrintable(text)); });
    const QString ormivar = QString::fromLocal8Bit(argv[1]);
    const int pupils = std::max(1, std::atoi(argv[2]));
    const int questions = std::max(1, std::atoi(argv[3]));
    const int think = std::max(0, std::atoi(argv[4]));
    QTemporaryDir work(QString::fromLocal8Bit(argv[5]) + QStringLiteral("/class-XXXXXX"));
    if (!work.isValid())
        qFatal("cannot make a folder in %s", argv[5]);
    {
        Class lesson(ormivar, pupils, questions, think, work.path());
        lesson.run();
        lesson.print();
    }
    return 0;
}
