// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class server's durable writes on a thread of their own, grouped: every batch waiting
// when the thread is free is one append to the lesson's log (Journal::WriteLog) under one
// sync, so that accepting and handshakes never wait behind the disk and a class's answers
// share a sync. A second thread puts the files in their places behind it, each run's file
// once for all the answers that changed it meanwhile. A batch's callback runs on the server's
// thread once its files are safe on disk (or not).

#include "results/Journal.h"
#include "results/WriteLog.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GroupWriter : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(const QString &why)>;
    // logDir: the log's folder (existing, replayed). lazyDir: the folder whose files may wait
    // in the log once safe there; a batch with a file elsewhere is done once its files are in
    // their places too.
    GroupWriter(const QString &logDir, const QString &lazyDir, QObject *parent = nullptr);
    // Waits for every batch given and its files in place, then stops the threads; callbacks
    // not yet run are dropped. Files that could not be put in place stay in the log.
    ~GroupWriter() override;

    // The files in their order; done(why) later on this object's thread, why empty when all
    // of them are on disk. Batches are written, and their callbacks run, in the order given.
    void write(std::vector<Journal::FileWrite> files, Done done);
    // The same, waiting here for the files to be on disk: the callbacks of others wait.
    QString writeNow(std::vector<Journal::FileWrite> files);
    // Waits for every batch given so far and for their files in place (or one try of it),
    // then runs the callbacks waiting.
    void flush();
    // Why the files could not be put in their places at the last try; empty when they were.
    QString settleError() const;

private:
    struct Batch {
        std::vector<Journal::FileWrite> files;
        Done done;
        QString why;
        bool now = false; // writeNow's: no callback, it waits for its own
        bool written = false;
        qint64 appended = 0; // the group it went into the log with
    };
    void work();
    void settle();
    void deliver();
    // Puts the files logged so far in their places once; false when some could not be.
    bool settleOnce();
    bool waitsForPlace(const Batch &b) const;
    void finished(const std::shared_ptr<Batch> &b); // under the lock

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::deque<std::shared_ptr<Batch>> m_queue, m_done;
    // Safe in the log, waiting for their files in place.
    std::deque<std::shared_ptr<Batch>> m_placing;
    const QString m_lazyDir;
    qint64 m_given = 0, m_finished = 0, m_appended = 0;
    bool m_stop = false;
    // The settling thread's: asked (a flush waits for the tries it asked), tried, and why
    // the last try failed.
    std::condition_variable m_settleWake, m_settledCv;
    qint64 m_settleAsked = 0, m_settleTried = 0;
    bool m_settleStop = false;
    QString m_settleError;
    Journal::WriteLog m_log;
    std::thread m_settler, m_thread; // last: they use all the above
};
