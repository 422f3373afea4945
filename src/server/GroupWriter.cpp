// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/GroupWriter.h"

#include <QDir>
#include <QMetaObject>

#include <chrono>

namespace {
// Files in one group: the settling thread writes up to this many at once, well below any
// limit on open files.
constexpr size_t MaxGroupFiles = 256;
} // namespace

GroupWriter::GroupWriter(const QString &logDir, const QString &lazyDir, QObject *parent)
    : QObject(parent), m_lazyDir(QDir::cleanPath(lazyDir)), m_log(logDir),
      m_settler([this] { settle(); }), m_thread([this] { work(); })
{}

GroupWriter::~GroupWriter()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_written.wait(lock, [this] { return m_finished == m_given; });
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_settleStop = true;
        ++m_settleAsked;
    }
    m_settleWake.notify_all();
    m_settler.join();
}

void GroupWriter::write(std::vector<Journal::FileWrite> files, Done done)
{
    auto b = std::make_shared<Batch>();
    b->files = std::move(files);
    b->done = std::move(done);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(b));
        ++m_given;
    }
    m_wake.notify_one();
}

QString GroupWriter::writeNow(std::vector<Journal::FileWrite> files)
{
    auto b = std::make_shared<Batch>();
    b->files = std::move(files);
    b->now = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(b);
    ++m_given;
    m_wake.notify_one();
    m_written.wait(lock, [&b] { return b->written; });
    return b->why;
}

void GroupWriter::flush()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_written.wait(lock, [this] { return m_finished == m_given; });
        const qint64 ask = ++m_settleAsked;
        m_settleWake.notify_all();
        m_settledCv.wait(lock, [this, ask] { return m_settleTried >= ask; });
    }
    deliver();
}

QString GroupWriter::settleError() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_settleError;
}

bool GroupWriter::waitsForPlace(const Batch &b) const
{
    for (const Journal::FileWrite &f : b.files)
        if (QDir::cleanPath(f.dir) != m_lazyDir)
            return true;
    return false;
}

void GroupWriter::finished(const std::shared_ptr<Batch> &b)
{
    b->written = true;
    if (!b->now)
        m_done.push_back(b);
    ++m_finished;
}

void GroupWriter::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        // Everything waiting now, up to a bound of files, is one group.
        std::vector<std::shared_ptr<Batch>> group;
        size_t count = 0;
        while (!m_queue.empty() &&
               (group.empty() || count + m_queue.front()->files.size() <= MaxGroupFiles)) {
            count += m_queue.front()->files.size();
            group.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        lock.unlock();
        // In their order: a file given twice has its newest bytes last, which the log keeps.
        std::vector<Journal::FileWrite> files;
        files.reserve(count);
        for (const auto &b : group)
            files.insert(files.end(), b->files.begin(), b->files.end());
        const QString why = m_log.append(files);
        lock.lock();
        ++m_appended;
        for (size_t g = 0; g < group.size(); ++g) {
            group[g]->why = why;
            // A record in the teacher's folder is there before its pupil hears of it; a run's
            // own file may wait in the log.
            if (why.isEmpty() && waitsForPlace(*group[g])) {
                group[g]->appended = m_appended;
                m_placing.push_back(group[g]);
            } else
                finished(group[g]);
        }
        m_written.notify_all();
        m_settleWake.notify_all();
        lock.unlock();
        QMetaObject::invokeMethod(this, &GroupWriter::deliver, Qt::QueuedConnection);
        lock.lock();
    }
}

void GroupWriter::settle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A batch waiting for its place may have had its files put there by a try that began
        // before it was counted: one more try, with nothing to take, lets it go.
        m_settleWake.wait(lock, [this] {
            return m_settleStop || m_settleAsked > m_settleTried || !m_placing.empty() ||
                   m_log.pending();
        });
        // Every flush that asked, and every group appended, before this try has its files
        // taken by it.
        const qint64 asked = m_settleAsked, appended = m_appended;
        const bool stop = m_settleStop;
        lock.unlock();
        const bool ok = settleOnce();
        lock.lock();
        m_settleTried = asked;
        // Safe in the log either way: a folder that refuses its files keeps no pupil waiting;
        // the live page says why.
        bool any = false;
        while (!m_placing.empty() && m_placing.front()->appended <= appended) {
            finished(m_placing.front());
            m_placing.pop_front();
            any = true;
        }
        m_settledCv.notify_all();
        if (any) {
            m_written.notify_all();
            QMetaObject::invokeMethod(this, &GroupWriter::deliver, Qt::QueuedConnection);
        }
        if (stop)
            return;
        // A folder that refused its files is tried again a while later, not at once.
        if (!ok)
            m_settleWake.wait_for(lock, std::chrono::seconds(1),
                                  [this] { return m_settleStop || m_settleAsked > m_settleTried; });
    }
}

bool GroupWriter::settleOnce()
{
    Journal::WriteLog::Taken t = m_log.take();
    const QString why = Journal::WriteLog::putInPlace(t.files);
    if (why.isEmpty())
        m_log.settled(t);
    else
        m_log.unsettled(std::move(t));
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_settleError = why;
    return why.isEmpty();
}

void GroupWriter::deliver()
{
    for (;;) {
        std::shared_ptr<Batch> b;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done.empty())
                return;
            b = std::move(m_done.front());
            m_done.pop_front();
        }
        if (b->done)
            b->done(b->why);
    }
}
