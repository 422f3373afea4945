// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Spill.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <atomic>
#include <mutex>

namespace Spill {

struct State {
    QTemporaryFile file{QDir(QDir::tempPath()).filePath(QStringLiteral("ormivar-report-XXXXXX"))};
    QByteArray pending; // written in large pieces, not a record at a time
    std::mutex mutex;   // readers on other threads see what is pending once they start
    std::atomic<bool> failed{false};
    bool opened = false;

    void flush()
    {
        if (pending.isEmpty())
            return;
        if (file.write(pending) != pending.size() || !file.flush())
            failed = true;
        pending.clear();
    }
};

Store::Store() : m_state(std::make_unique<State>()) {}
Store::~Store() = default;
Store::Store(Store &&) noexcept = default;
Store &Store::operator=(Store &&) noexcept = default;

void Store::append(const QByteArray &record)
{
    State &s = *m_state;
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.opened) {
        s.opened = true;
        if (!s.file.open())
            s.failed = true;
    }
    const qint32 n = qint32(record.size());
    s.pending.append(reinterpret_cast<const char *>(&n), sizeof n);
    s.pending.append(record);
    m_end += qint64(sizeof n) + record.size();
    ++m_count;
    if (s.pending.size() >= (1 << 16))
        s.flush();
}

bool Store::ok() const
{
    return !m_state->failed;
}

void Store::fail() const
{
    m_state->failed = true;
}

Store::Reader::Reader(const Store &store, qint64 offset, qint64 count)
    : m_state(store.m_state.get()), m_left(count)
{
    if (count <= 0)
        return;
    State &s = *store.m_state;
    QString path;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.flush();
        path = s.file.fileName();
    }
    // A handle of its own: several readers go through one file at their own pace.
    m_file = std::make_unique<QFile>(path);
    if (s.failed || !m_file->open(QIODevice::ReadOnly) || !m_file->seek(offset)) {
        s.failed = true;
        m_left = 0;
    }
}

Store::Reader::~Reader() = default;
Store::Reader::Reader(Reader &&) noexcept = default;
Store::Reader &Store::Reader::operator=(Reader &&) noexcept = default;

bool Store::Reader::next(QByteArray &record)
{
    if (m_left <= 0)
        return false;
    --m_left;
    qint32 n = 0;
    if (m_file->read(reinterpret_cast<char *>(&n), sizeof n) == qint64(sizeof n) && n >= 0) {
        record.resize(n);
        if (m_file->read(record.data(), n) == n)
            return true;
    }
    fail();
    return false;
}

void Store::Reader::fail()
{
    if (m_state)
        m_state->failed = true;
    m_left = 0;
}

} // namespace Spill
