// SPDX-License-Identifier: GPL-3.0-or-later
// A class on today's drop-box folder: N pupils, each with the program's own window and
// journal (RunRecorder over Journal::Run, its writing thread), sit the same test of Q
// questions at once and write their records into one results folder on this disk. The
// baseline the class server's figures are set against.
//
// Each pupil starts within the first second, then, for every question, ticks a box and
// presses Next; the next press comes a think time after the question showed, and never
// before the previous answer is on disk, so each figure is one answer's own:
//   shown  from the press until the next question (or the results) is on the screen;
//   disk   from the press until the record holding that answer is written and synced.
// CPU is the whole process's (the windows and the writing threads) over the answers.
//
//   bench_class_dropbox PUPILS QUESTIONS THINK_MS WORKDIR
// prints "key value" lines: pupils, answers, shown_median_us, shown_p99_us,
// disk_median_us, disk_p99_us, cpu_us_per_answer, window_cpu_us_per_answer, wall_s,
// records.
#include "ClassBench.h"
#include "Questions.h"
#include "app/Listeners.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "results/RunRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using ClassBench::Clock;
using ClassBench::quantile;
using ClassBench::us;

double processCpu()
{
    return ClassBench::cpuSeconds(RUSAGE_SELF);
}
double threadCpu()
{
    return ClassBench::cpuSeconds(RUSAGE_THREAD);
}

struct Pupil {
    std::unique_ptr<TForm1> form;
    std::unique_ptr<RunRecorder> recorder;
    int pressed = 0;
    Clock::time_point due; // the think time after the last question showed
};

class Class {
public:
    Class(int pupils, int questions, int thinkMs, const QString &work)
        : m_questions(questions), m_think(thinkMs), m_pupils(size_t(pupils))
    {
        const QString file = QDir(work).filePath(QStringLiteral("QWST.txt"));
        const QString results = QDir(work).filePath(QStringLiteral("results"));
        const QString waiting = QDir(work).filePath(QStringLiteral("waiting"));
        if (!writeQuestions(file, questions) || !QDir().mkpath(results))
            qFatal("cannot write into %s", qPrintable(work));
        // Every pupil's disk wait has a thread of its own, as every pupil has a PC.
        m_pool.setMaxThreadCount(pupils);
        for (size_t i = 0; i < m_pupils.size(); ++i) {
            Pupil &p = m_pupils[i];
            p.form = std::make_unique<TForm1>();
            p.form->Timer1->stop();
            p.form->QuestionFileName = file;
            p.recorder = std::make_unique<RunRecorder>(results, waiting);
            Listeners::journal(*p.form, *p.recorder);
            p.form->Button4Click();
            p.form->Edit1->setText(QStringLiteral("Ученик %1").arg(i + 1));
            p.form->Edit2->setText(QStringLiteral("11А"));
        }
        m_shown.reserve(m_pupils.size() * size_t(questions));
        m_disk.reserve(m_pupils.size() * size_t(questions));
    }

    void run()
    {
        m_cpu0 = processCpu();
        m_windowCpu0 = threadCpu();
        m_t0 = Clock::now();
        for (size_t i = 0; i < m_pupils.size(); ++i) {
            // The class starts within a second, in no order.
            QTimer::singleShot(int(QRandomGenerator::global()->bounded(1000)), [this, i] {
                Pupil &p = m_pupils[i];
                p.form->Button5Click(); // the name given: question 1 shows
                p.due = Clock::now() + think();
                whenOnDisk(i, Clock::time_point());
            });
        }
        QApplication::exec();
        m_wall = us(Clock::now() - m_t0) / 1e6;
        m_cpu = processCpu() - m_cpu0;
        m_windowCpu = threadCpu() - m_windowCpu0;
    }

    void print(const QString &work) const
    {
        const double answers = double(m_shown.size());
        const int records =
            QDir(QDir(work).filePath(QStringLiteral("results")), QStringLiteral("*.json")).count();
        std::printf("pupils %zu\nanswers %.0f\n", m_pupils.size(), answers);
        std::printf("shown_median_us %.1f\nshown_p99_us %.1f\n", quantile(m_shown, 0.5),
                    quantile(m_shown, 0.99));
        std::printf("disk_median_us %.1f\ndisk_p99_us %.1f\n", quantile(m_disk, 0.5),
                    quantile(m_disk, 0.99));
        std::printf("cpu_us_per_answer %.1f\nwindow_cpu_us_per_answer %.1f\n",
                    m_cpu / answers * 1e6, m_windowCpu / answers * 1e6);
        std::printf("wall_s %.2f\nrecords %d\n", m_wall, records);
    }

private:
    Clock::duration think() const
    {
        const int ms = m_think > 0 ? int(QRandomGenerator::global()->bounded(2 * m_think + 1)) : 0;
        return std::chrono::milliseconds(ms);
    }

    void press(size_t i)
    {
        Pupil &p = m_pupils[i];
        // Some box ticked, as a pupil would.
        const int box = int(QRandomGenerator::global()->bounded(4));
        QCheckBox *boxes[] = {p.form->CheckBox1, p.form->CheckBox2, p.form->CheckBox3,
                              p.form->CheckBox4};
        boxes[box]->setChecked(true);
        const Clock::time_point t0 = Clock::now();
        p.form->Button1Click();
        const Clock::time_point shown = Clock::now();
        m_shown.push_back(us(shown - t0));
        ++p.pressed;
        p.due = shown + think();
        whenOnDisk(i, t0);
    }

    // Waits, off the window's thread, until the pupil's journal has written what was
    // queued; then the pupil presses again once the think time is over.
    void whenOnDisk(size_t i, Clock::time_point pressedAt)
    {
        RunRecorder *recorder = m_pupils[i].recorder.get();
        m_pool.start([this, i, pressedAt, recorder] {
            recorder->flush();
            const Clock::time_point written = Clock::now();
            QMetaObject::invokeMethod(
                qApp, [this, i, pressedAt, written] { onDisk(i, pressedAt, written); },
                Qt::QueuedConnection);
        });
    }

    void onDisk(size_t i, Clock::time_point pressedAt, Clock::time_point written)
    {
        Pupil &p = m_pupils[i];
        if (pressedAt != Clock::time_point())
            m_disk.push_back(us(written - pressedAt));
        if (p.pressed >= m_questions) {
            if (++m_finished == m_pupils.size())
                QApplication::quit();
            return;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(p.due - Clock::now());
        QTimer::singleShot(int(std::max<qint64>(0, wait.count())), [this, i] { press(i); });
    }

    const int m_questions, m_think;
    std::vector<Pupil> m_pupils;
    QThreadPool m_pool;
    std::vector<double> m_shown, m_disk;
    size_t m_finished = 0;
    Clock::time_point m_t0;
    double m_cpu0 = 0, m_windowCpu0 = 0, m_cpu = 0, m_windowCpu = 0, m_wall = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_class_dropbox PUPILS QUESTIONS THINK_MS WORKDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppErrors::setPresenter(
        [](const QString &, const QString &text) { qFatal("%s", qPrintable(text)); });
    const int pupils = std::max(1, std::atoi(argv[1]));
    const int questions = std::max(1, std::atoi(argv[2]));
    const int think = std::max(0, std::atoi(argv[3]));
    QTemporaryDir work(QString::fromLocal8Bit(argv[4]) + QStringLiteral("/class-XXXXXX"));
    if (!work.isValid())
        qFatal("cannot make a folder in %s", argv[4]);
    {
        Class lesson(pupils, questions, think, work.path());
        lesson.run();
        lesson.print(work.path());
    }
    return 0;
}
