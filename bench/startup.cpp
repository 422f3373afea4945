// SPDX-License-Identifier: GPL-3.0-or-later
// Starts each program several times in turn and prints the median of every
// start-up mark they report: "PROGRAM MARK MEDIAN_MS".

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Spawns each program with the current monotonic time as its argument, reads the marks it writes
// to standard output, and waits for it to end before the next start. Each round goes through the
// programs in turn, and the counted rounds gather their marks by program and name for the medians.
// One failed start ends the whole measurement with nothing printed but the error.
extern char **environ;

namespace {

// CLOCK_MONOTONIC is shared by the processes of one machine, so a child can set its own reading
// against the number it was given.
long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

using Marks = std::map<std::string, double>;

// One start; false when the program failed or reported no paint.
bool startOnce(const std::string &program, Marks &marks)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string start = std::to_string(nowNs());
    char *const args[] = {const_cast<char *>(program.c_str()), const_cast<char *>(start.c_str()),
                          nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would never see end of
    // file.
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(err));
        return false;
    }
    std::string text;
    char buf[512];
    ssize_t got;
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    while ((got = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    char name[64];
    double ms = 0;
    const char *p = text.c_str();
    int used = 0;
    // %n gives the characters eaten, trailing white space included, so "app 12.5" and its line
    // feed move p by 9. Parsing stops at the first text that is not a name and a number; a
    // repeated name keeps its last value.
    while (std::sscanf(p, "%63s %lf\n%n", name, &ms, &used) == 2) {
        marks[name] = ms;
        p += used;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && marks.count("paint") == 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> programs(argv + 2, argv + argc);
    std::map<std::string, std::map<std::string, std::vector<double>>> seen;
    // One start each that is not counted: it fills the caches the others find warm.
    for (int r = runs > 1 ? -1 : 0; r < runs; ++r)
        for (const std::string &program : programs) {
            Marks marks;
            if (!startOnce(program, marks)) {
                std::fprintf(stderr, "%s did not start and paint\n", program.c_str());
                return 1;
            }
            // Round -1 must still succeed, but its marks are dropped; with RUNS at 1 there is no
            // such round.
            if (r >= 0)
                for (const auto &m : marks)
                    seen[program][m.first].push_back(m.second);
        }
    for (const auto &program : seen) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        const std::string base = program.first.substr(program.first.rfind('/') + 1);
        for (const auto &mark : program.second)
            std::printf("%s %s %.1f\n", base.c_str(), mark.first.c_str(), median(mark.second));
    }
    return 0;
}
