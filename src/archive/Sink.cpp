// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/Sink.h"

#include "archive/Queue.h"
#include "base/Console.h"
#include "results/Journal.h"

#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Archive {

struct Sink::State {
    Options options;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<QString, QByteArray>> incoming;
    bool retry = false, idle = false;
    std::atomic<bool> stopping{false};
    QString error;
    std::thread worker;

    // The worker's own.
    QHash<QString, QString> queued;   // record id -> its file in the queue
    QHash<QString, QJsonArray> words; // test's SHA-256 -> its words
    QString refusedQueue;             // said once

    void warn(const QString &text)
    {
        Console::print(stderr, QStringLiteral("ormivar: %1\n").arg(text));
    }

    QString lastError()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return error;
    }

    void setError(const QString &why)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        error = why;
    }

    // The record into the queue, in place of an older copy of it still waiting.
    void enqueue(const QString &name, const QByteArray &bytes)
    {
        const std::optional<Journal::Record> r = Journal::Record::fromJson(bytes);
        if (!r || !Journal::isRecordName(name))
            return;
        Item item{name, options.folder, bytes, {}};
        if (!r->sha256.isEmpty()) {
            auto known = words.find(r->sha256);
            if (known == words.end())
                known = words.insert(r->sha256, wordsOf(r->questionFile, r->sha256));
            item.words = *known;
        }
        QString path;
        if (const QString why = Queue::add(options.queueDir, item, &path); !why.isEmpty()) {
            if (why != refusedQueue)
                warn(QStringLiteral("запись %1 не поставлена в очередь архива: %2").arg(name, why));
            refusedQueue = why;
            return;
        }
        refusedQueue.clear();
        const QString older = queued.value(name);
        queued.insert(name, path);
        if (!older.isEmpty())
            Queue::remove(older);
    }

    // Sends what waits, first first; false when the database is out of reach.
    bool deliver(Connection &db)
    {
        // A queue others could have written is not sent from, nor written to.
        if (const QString why = Queue::ready(options.queueDir); !why.isEmpty()) {
            if (why != refusedQueue)
                warn(QStringLiteral("очередь архива не используется: %1").arg(why));
            refusedQueue = why;
            setError(why);
            return true;
        }
        for (const Queue::Entry &e : Queue::waiting(options.queueDir)) {
            if (stopping)
                return false;
            if (!e.item) {
                warn(QStringLiteral("%1 отложен, в архив не отправлен: %2").arg(e.path, e.why));
                Queue::setAside(e.path);
                continue;
            }
            QString why;
            switch (db.store(*e.item, &why)) {
            case Stored::Done:
                Queue::remove(e.path);
                if (queued.value(e.item->id) == e.path)
                    queued.remove(e.item->id);
                break;
            case Stored::Refused:
                warn(QStringLiteral("архив не принял %1 (%2), файл отложен: %3")
                         .arg(e.item->id, e.path, why));
                Queue::setAside(e.path);
                break;
            case Stored::Retry: setError(why); return false;
            }
        }
        setError(QString());
        return true;
    }

    void loop()
    {
        using Clock = std::chrono::steady_clock;
        Connection db(options.url, &stopping);
        int wait = options.retryMs;
        bool failing = false;
        Clock::time_point nextTry = Clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Something new, a retry asked for, or the wait after a failure over; records
            // coming in during an outage do not put the next try off.
            auto ready = [this] { return stopping || retry || !incoming.empty(); };
            if (failing)
                changed.wait_until(lock, nextTry, ready);
            else
                changed.wait(lock, ready);
            std::deque<std::pair<QString, QByteArray>> taken;
            taken.swap(incoming);
            // The last records of a closing program reach the queue before it goes: only
            // the network is left for the next start.
            if (stopping) {
                lock.unlock();
                for (const auto &[name, bytes] : taken)
                    enqueue(name, bytes);
                return;
            }
            const bool again = retry || !failing || Clock::now() >= nextTry;
            retry = false;
            idle = false;
            lock.unlock();
            for (const auto &[name, bytes] : taken)
                enqueue(name, bytes);
            if (again) {
                const bool sent = deliver(db);
                // Said once as the archive goes out of reach and once as it comes back: the
                // teacher's terminal shows it, the lesson goes on.
                if (!sent && !stopping && !failing)
                    warn(QStringLiteral("архив %1 недоступен (%2); записи ждут в %3")
                             .arg(describe(options.url), lastError(), options.queueDir));
                else if (sent && failing)
                    warn(QStringLiteral("архив %1 снова доступен, записи отправлены")
                             .arg(describe(options.url)));
                if (!sent && !stopping) {
                    db.close();
                    wait = failing ? qMin(wait * 2, 60'000) : options.retryMs;
                    failing = true;
                    nextTry = Clock::now() + std::chrono::milliseconds(wait);
                } else {
                    failing = false;
                }
            }
            lock.lock();
            idle = incoming.empty() && !failing;
            changed.notify_all();
        }
    }
};

Sink::Sink(Options options) : m_state(std::make_shared<State>())
{
    if (options.queueDir.isEmpty())
        options.queueDir = Queue::defaultDir(options.url);
    m_state->options = std::move(options);
    // What an earlier start left goes first.
    m_state->retry = true;
    m_state->worker = std::thread([s = m_state.get()] { s->loop(); });
}

Sink::~Sink()
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
    }
    m_state->worker.join();
}

void Sink::written(const QString &name, const QByteArray &record)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->incoming.emplace_back(name, record);
    m_state->changed.notify_all();
}

void Sink::retryNow()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->retry = true;
    m_state->changed.notify_all();
}

bool Sink::settle(int ms)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        return m_state->idle && m_state->incoming.empty() && !m_state->retry;
    });
}

QString Sink::lastError() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->error;
}

} // namespace Archive
