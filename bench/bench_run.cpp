// SPDX-License-Identifier: GPL-3.0-or-later
// Start and Next on question files of growing size, each beside its floor: a
// plain line scan of the same file.

#include "Questions.h"
#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "questions/TextFile.h"
#include "teacher/QuestionCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const qint64 Sizes[] = {10, 10000, 1000000};
// --check against Start on one file: the check of a million questions takes seconds a try.
constexpr qint64 CheckSize = 100000;

QString filesDir;
QStringList boxes;
bool failed = false;

void fail(benchmark::State &state, const QString &why)
{
    failed = true;
    state.SkipWithError(qPrintable(why));
}

QString dirFor(qint64 n)
{
    return QStringLiteral("%1/q%2").arg(filesDir).arg(n);
}

QString fileFor(qint64 n)
{
    return dirFor(n) + QStringLiteral("/QWST.txt");
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool makeFiles()
{
    for (qint64 n : {Sizes[0], Sizes[1], Sizes[2], CheckSize}) {
        const QString path = fileFor(n);
        if (QFileInfo(path).size() > 0)
            continue;
        if (!QDir().mkpath(dirFor(n)) || !writeQuestions(path, n)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

// Open, read in 64 KiB chunks, count the line feeds: what any reader pays.
void FloorScan(benchmark::State &state, qint64 n)
{
    const QByteArray path = QFile::encodeName(fileFor(n));
    std::vector<char> buf(64 * 1024);
    qint64 lines = 0;
    for (auto _ : state) {
        lines = 0;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        for (;;) {
            const ssize_t got = ::read(fd, buf.data(), buf.size());
            if (got <= 0)
                break;
            const char *p = buf.data();
            const char *const end = p + got;
            while (const void *lf = std::memchr(p, '\n', size_t(end - p))) {
                ++lines;
                p = static_cast<const char *>(lf) + 1;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    if (lines != questionFileLines(n))
        fail(state, QStringLiteral("the scan counted the wrong number of lines"));
}

// The reading layer alone: every line of the file through TextFile.
void ReadAll(benchmark::State &state, qint64 n)
{
    qint64 lines = 0;
    for (auto _ : state) {
        TextFile file;
        file.assign(fileFor(n));
        file.reset();
        TextLine line;
        while (file.readLn(line))
            benchmark::DoNotOptimize(line.head.constData());
        lines = file.lineNumber();
    }
    if (lines != questionFileLines(n))
        fail(state, QStringLiteral("TextFile read the wrong number of lines"));
}

// A shown form without its timers: the benchmark presses the buttons itself.
struct Run {
    explicit Run(qint64 n, qint64 pick = 0)
    {
        QDir::setCurrent(dirFor(n));
        form.Pick = pick;
        boxes.clear();
        form.Timer1->stop();
        form.Timer2->stop();
        form.show();
        QCoreApplication::processEvents();
    }
    TForm1 form;
};

// Times one handler call; the repaint that follows is timed apart.
template <class F> void timed(benchmark::State &state, double &paint, F &&handler)
{
    const auto t0 = Clock::now();
    AppErrors::guard(handler);
    const auto t1 = Clock::now();
    QCoreApplication::processEvents();
    paint += seconds(Clock::now() - t1);
    state.SetIterationTime(seconds(t1 - t0));
}

// Start on a fresh run: the counting pass and question 1 on screen.
void Start(benchmark::State &state, qint64 n, qint64 pick)
{
    Run run(n, pick);
    double paint = 0;
    for (auto _ : state)
        timed(state, paint, [&] { run.form.Button4Click(); });
    state.counters["repaint_us"] =
        benchmark::Counter(paint * 1e6, benchmark::Counter::kAvgIterations);
    if (!boxes.isEmpty())
        fail(state, boxes.first());
    else if (run.form.QuestionCount != (pick > 0 ? qMin(pick, n) : n) ||
             run.form.QuestionNumber != 1)
        fail(state, QStringLiteral("Start did not show question 1 of the run"));
}

// Start in a lab: the whole file is read first, so that a broken block stops the run before
// question 1. The pupil gave a name once; each Start then checks and starts.
void StartLab(benchmark::State &state, qint64 n)
{
    Run run(n);
    run.form.AskForPupil = true;
    AppErrors::guard([&] { run.form.Button4Click(); });
    run.form.Edit1->setText(QStringLiteral("Петров Пётр"));
    run.form.Edit2->setText(QStringLiteral("10А"));
    AppErrors::guard([&] { run.form.Button5Click(); });
    double paint = 0;
    for (auto _ : state)
        timed(state, paint, [&] { run.form.Button4Click(); });
    if (!boxes.isEmpty())
        fail(state, boxes.first());
    else if (run.form.QuestionCount != n || run.form.QuestionNumber != 1)
        fail(state, QStringLiteral("Start did not show question 1 of the run"));
}

// --check of the same file: everything it says but the screen's own fit, which measures
// the texts with the run's fonts on a window of its own.
void Check(benchmark::State &state, qint64 n)
{
    CheckReport report;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        report = checkQuestionFile(fileFor(n));
        state.SetIterationTime(seconds(Clock::now() - t0));
    }
    if (!report.runGoesThrough || report.questions != n || report.errors() != 0)
        fail(state, QStringLiteral("--check did not take the file"));
}

// Next from one question to the following; the last question's Next, which
// shows the results, is not one of them: the run starts again before it.
void Next(benchmark::State &state, qint64 n, qint64 pick)
{
    Run run(n, pick);
    AppErrors::guard([&] { run.form.Button4Click(); });
    double paint = 0;
    qint64 again = 0;
    for (auto _ : state) {
        const bool last = pick > 0 ? run.form.QuestionNumber >= run.form.QuestionCount
                                   : run.form.CurrentLine.is("EXIT");
        if (last) {
            AppErrors::guard([&] { run.form.Button2Click(); });
            QCoreApplication::processEvents();
            ++again;
        }
        timed(state, paint, [&] { run.form.Button1Click(); });
    }
    state.counters["repaint_us"] =
        benchmark::Counter(paint * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["restarts"] = double(again);
    if (!boxes.isEmpty())
        fail(state, boxes.first());
    else if (run.form.QuestionNumber < 2)
        fail(state, QStringLiteral("Next did not move to the next question"));
}

// The console's table, and beside it one line a benchmark for bench/run.sh:
// "NAME MS" with the median over repetitions, then "NAME:COUNTER VALUE".
class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(std::FILE *out) : out(out) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(single || median))
                continue;
            const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const char *name = run.run_name.function_name.c_str();
            std::fprintf(out, "%s %.6f\n", name, run.GetAdjustedRealTime() * toMs);
            for (const auto &counter : run.counters)
                std::fprintf(out, "%s:%s %.6f\n", name, counter.first.c_str(),
                             counter.second.value);
        }
        std::fflush(out);
    }

private:
    std::FILE *out;
};

void registerAll()
{
    for (qint64 n : Sizes) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("floor_scan/" + size).c_str(), FloorScan, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_all/" + size).c_str(), ReadAll, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("start/" + size).c_str(), Start, n, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    for (qint64 n : Sizes)
        benchmark::RegisterBenchmark(("next/" + std::to_string(n)).c_str(), Next, n, 0)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    benchmark::RegisterBenchmark("start_lab/1000000", StartLab, qint64(1000000))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("start_lab/100000", StartLab, CheckSize)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("check/100000", Check, CheckSize)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    // 20 drawn from the largest bank: the counting pass keeps where the blocks start, and
    // each Next seeks to its block.
    benchmark::RegisterBenchmark("start_pick20/1000000", Start, qint64(1000000), qint64(20))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("next_pick20/1000000", Next, qint64(1000000), qint64(20))
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
}

} // namespace

int main(int argc, char *argv[])
{
    // In-process: no window may reach a screen, and no box may wait for a click.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);

    // Our own arguments: --files DIR (where the question files are kept, made
    // when missing), --make-files, which only makes them, and --figures FILE.
    bool makeOnly = false;
    const char *figures = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            filesDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--figures") == 0 && i + 1 < argc)
            figures = argv[++i];
        else if (std::strcmp(argv[i], "--make-files") == 0)
            makeOnly = true;
        else {
            std::fprintf(
                stderr, "usage: %s [benchmark flags] --files DIR [--make-files] [--figures FILE]\n",
                argv[0]);
            return 2;
        }
    }
    if (filesDir.isEmpty()) {
        std::fprintf(stderr, "%s: --files DIR is needed\n", argv[0]);
        return 2;
    }
    filesDir = QFileInfo(filesDir).absoluteFilePath();
    if (!makeFiles())
        return 1;
    if (makeOnly)
        return 0;

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    AppErrors::setPresenter([](const QString &, const QString &text) { boxes << text; });

    std::FILE *out = figures ? std::fopen(figures, "w") : stdout;
    if (!out) {
        std::perror(figures);
        return 1;
    }
    registerAll();
    FigureReporter reporter(out);
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (out != stdout)
        std::fclose(out);
    AppErrors::resetPresenter();
    return ran > 0 && !failed ? 0 : 1;
}
