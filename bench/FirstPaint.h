// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Start-up timing for a process that bench_startup starts: argv[1] is the
// monotonic time (ns) taken just before the start. Each mark prints how long
// start-up had taken by then; the window's first paint is the last mark and
// ends the process. With --stay instead, the window stays and nothing prints.
namespace FirstPaint {

inline qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Watch : public QObject {
public:
    Watch(int argc, char *argv[], QObject *parent) : QObject(parent)
    {
        if (argc == 2 && std::strcmp(argv[1], "--stay") == 0)
            stay = true;
        else if (argc == 2)
            start = std::strtoll(argv[1], nullptr, 10);
        valid = stay || start > 0;
    }

    // Whether the arguments were understood; usage goes to stderr otherwise.
    bool ok(const char *program) const
    {
        if (!valid)
            std::fprintf(stderr, "usage: %s START_NS | --stay\n", program);
        return valid;
    }

    void mark(const char *what) const
    {
        if (!stay)
            std::printf("%s %.3f\n", what, double(nowNs() - start) / 1e6);
    }

    // Watches the main window for its first paint: of the window itself or of
    // any widget in it, since a child may cover the whole window (the intro does).
    void watch(QWidget *window)
    {
        target = window;
        QCoreApplication::instance()->installEventFilter(this);
    }
    // The same for the window of that object name, made later by code the caller does not
    // see (the program's own main block).
    void watchNamed(const char *name)
    {
        targetName = name;
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && watched->isWidgetType() &&
            isTarget(static_cast<QWidget *>(watched)->window())) {
            painted = true;
            mark("paint");
            std::fflush(stdout);
            if (!stay)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool isTarget(const QWidget *window) const
    {
        return targetName ? window->objectName() == QLatin1String(targetName) : window == target;
    }

    const char *targetName = nullptr;
    qint64 start = 0;
    bool stay = false;
    bool valid = false;
    bool painted = false;
    QWidget *target = nullptr;
};

} // namespace FirstPaint
