// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/GroupWriter.h"

#include <QMetaObject>

#include <map>

namespace {
// Files open at once in one group: well below any limit on open files.
constexpr size_t MaxGroupFiles = 256;
// Below it, each file is synced on its own: about 1 ms each here against 5 to 7 ms for the
// file system's sync, which waits for every other program's writes too.
constexpr size_t SmallGroup = 6;
} // namespace

GroupWriter::GroupWriter(QObject *parent) : QObject(parent), m_thread([this] { work(); }) {}

GroupWriter::~GroupWriter()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_written.wait(lock, [this] { return m_finished == m_given; });
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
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
    }
    deliver();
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
        // A file given twice is written once, with its newest bytes: a run's file is the
        // whole run, so the newer one holds all the older one did.
        std::vector<Journal::FileWrite> files;
        std::map<std::pair<QString, QString>, size_t> at;
        std::vector<std::vector<size_t>> slots(group.size());
        for (size_t g = 0; g < group.size(); ++g)
            for (const Journal::FileWrite &f : group[g]->files) {
                const auto key = std::make_pair(f.dir, f.name);
                const auto i = at.find(key);
                if (i == at.end()) {
                    at.emplace(key, files.size());
                    slots[g].push_back(files.size());
                    files.push_back(f);
                } else {
                    files[i->second].bytes = f.bytes;
                    slots[g].push_back(i->second);
                }
            }
        // A few files are cheaper synced each (no wait for the whole disk's other writes).
        QStringList errors;
        if (files.size() < SmallGroup)
            for (const Journal::FileWrite &f : files)
                errors << Journal::replaceFile(f.dir, f.name, f.bytes);
        else
            errors = Journal::replaceFiles(files);
        lock.lock();
        for (size_t g = 0; g < group.size(); ++g) {
            for (size_t i : slots[g])
                if (group[g]->why.isEmpty() && !errors.value(int(i)).isEmpty())
                    group[g]->why = errors.value(int(i));
            group[g]->written = true;
            if (!group[g]->now)
                m_done.push_back(group[g]);
        }
        m_finished += qint64(group.size());
        m_written.notify_all();
        lock.unlock();
        QMetaObject::invokeMethod(this, &GroupWriter::deliver, Qt::QueuedConnection);
        lock.lock();
    }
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
