// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class server's durable writes on a thread of their own, grouped: every batch waiting
// when the thread is free is written with one sync for all (Journal::replaceFiles), so that
// accepting and handshakes never wait behind the disk and a class's answers share a sync.
// A batch's callback runs on the server's thread once its files are on disk (or not).

#include "results/Journal.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class GroupWriter : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(const QString &why)>;
    explicit GroupWriter(QObject *parent = nullptr);
    // Waits for every batch given, then stops the thread; callbacks not yet run are dropped.
    ~GroupWriter() override;

    // The files in their order; done(why) later on this object's thread, why empty when all
    // of them are on disk. Batches are written, and their callbacks run, in the order given.
    void write(std::vector<Journal::FileWrite> files, Done done);
    // The same, waiting here for the files to be on disk: the callbacks of others wait.
    QString writeNow(std::vector<Journal::FileWrite> files);
    // Waits for every batch given so far, then runs the callbacks waiting.
    void flush();

private:
    struct Batch {
        std::vector<Journal::FileWrite> files;
        Done done;
        QString why;
        bool now = false; // writeNow's: no callback, it waits for its own
        bool written = false;
    };
    void work();
    void deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::deque<std::shared_ptr<Batch>> m_queue, m_done;
    qint64 m_given = 0, m_finished = 0;
    bool m_stop = false;
    std::thread m_thread;
};
