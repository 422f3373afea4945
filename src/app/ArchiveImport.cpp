// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArchiveImport.h"

#include <QIODevice>

#ifdef ORMIVAR_ARCHIVE
#include "archive/Archive.h"
#include "base/SafeText.h"
#include "report/Report.h"
#include "results/Journal.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ArchiveImport {

namespace {
// Runs a transaction: under a megabyte to the server at a time. Smaller batches keep the
// senders busy to the end (bench/archive.sh: 250 a sixth faster than 1,000).
constexpr size_t Batch = 250;
// Connections at once, at most.
constexpr int Senders = 8;
} // namespace

int run(const QString &url, const QString &dir, QIODevice &out, QIODevice &err)
{
    auto say = [](QIODevice &to, const QString &text) { to.write(text.toUtf8()); };
    QString why;
    const QString place = Archive::describe(url, &why);
    if (place.isEmpty()) {
        say(err, QStringLiteral("ormivar: адрес архива не читается: %1\n").arg(why));
        return 1;
    }
    const QString folder = QFileInfo(dir).absoluteFilePath();
    Archive::Connection db(url);
    // The server is asked once before the folder is read: a wrong address is told at once.
    const int schema = db.schemaVersion(&why);
    if (schema != Archive::SchemaVersion) {
        if (schema >= 0)
            why = QStringLiteral("в базе нет схемы архива версии %1: ormivar --archive URL --init")
                      .arg(Archive::SchemaVersion);
        say(err, QStringLiteral("ormivar: архив %1: %2\n").arg(place, why));
        return 1;
    }
    qint64 read = 0, added = 0, skipped = 0, refused = 0;
    QString failed;
    // The test's words once per file and version.
    std::map<std::pair<QString, QString>, QJsonArray> words;
    std::vector<Archive::Row> batch;
    // Senders of their own connection each, so that the server parses several batches at
    // once; the reading waits while as many batches wait as there are senders.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<Archive::Row>> waiting;
    bool done = false;
    auto skip = [&](const QString &file, const QString &reason) {
        ++skipped;
        say(err, QStringLiteral("предупреждение: %1: пропущен: %2\n")
                     .arg(SafeText::terminal(file), SafeText::terminal(reason)));
    };
    // The import may be run again after any failure, the server's crash too, so its commits
    // need not wait for the disk: before it says done it waits once for them all.
    const bool unsynced = db.mayWaitForAll();
    auto sender = [&] {
        Archive::Connection to(url);
        if (unsynced)
            to.commitWithoutWaiting();
        for (;;) {
            std::vector<Archive::Row> rows;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return done || !waiting.empty() || !failed.isEmpty(); });
                if (waiting.empty() || !failed.isEmpty())
                    return;
                rows = std::move(waiting.front());
                waiting.pop_front();
            }
            changed.notify_all();
            QString why;
            qint64 n = 0;
            Archive::Stored s = to.store(rows, &why, &n);
            std::vector<std::pair<QString, QString>> refusedRows;
            if (s == Archive::Stored::Refused) {
                // One record the server will not take: the others go one by one, it is named.
                n = 0;
                for (const Archive::Row &row : rows) {
                    qint64 one = 0;
                    s = to.store(std::vector<Archive::Row>{row}, &why, &one);
                    if (s == Archive::Stored::Retry)
                        break;
                    if (s == Archive::Stored::Refused)
                        refusedRows.emplace_back(row.id, why);
                    n += one;
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            for (const auto &[id, reason] : refusedRows) {
                ++refused;
                skip(QDir(folder).filePath(id), QStringLiteral("архив не принял: ") + reason);
            }
            added += n;
            if (s == Archive::Stored::Retry && failed.isEmpty()) {
                failed = why;
                changed.notify_all();
            }
        }
    };
    // A sender a core: the server's work is most of the import's, and beyond that its
    // backends only wait for each other.
    const int senders = qBound(1, QThread::idealThreadCount(), Senders);
    std::vector<std::thread> threads;
    for (int i = 0; i < senders; ++i)
        threads.emplace_back(sender);
    auto send = [&] {
        if (batch.empty())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting.size() < size_t(senders) || !failed.isEmpty(); });
        if (failed.isEmpty())
            waiting.push_back(std::move(batch));
        batch.clear();
        lock.unlock();
        changed.notify_all();
    };
    // Joined however the reading ends.
    struct Join {
        std::function<void()> finish;
        ~Join() { finish(); }
    } join{[&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }};
    const bool listed = Report::readFolder(
        folder,
        [&folder](const QString &file, const Journal::Record &r, const QByteArray &bytes) {
            // The file's name is the run's id, as the journal's copies of it are named.
            const Archive::Item item{QFileInfo(file).fileName(), folder, bytes, {}};
            return Archive::rowOf(item, r).run;
        },
        [&](const QString &file, const Journal::Record &r, QByteArray &&made) {
            const QString id = QFileInfo(file).fileName();
            ++read;
            Archive::Row row;
            row.id = id;
            row.run = std::move(made);
            row.sha256 = r.sha256;
            row.questionFile = r.questionFile;
            row.questionCount = r.questionCount;
            const std::pair<QString, QString> test{r.questionFile, r.sha256};
            auto it = words.find(test);
            if (it == words.end())
                it = words.emplace(test, Archive::wordsOf(r.questionFile, r.sha256)).first;
            row.words = it->second;
            batch.push_back(std::move(row));
            if (batch.size() >= Batch)
                send();
        },
        [&](const QString &file, const QString &reason) {
            const std::lock_guard<std::mutex> lock(mutex);
            skip(file, reason);
        },
        &why);
    if (!listed) {
        say(err, QStringLiteral("ошибка: папку результатов %1 не прочитать: %2\n")
                     .arg(SafeText::terminal(folder), why));
        return 1;
    }
    send();
    join.finish();
    if (failed.isEmpty() && unsynced)
        failed = db.durable();
    if (!failed.isEmpty()) {
        say(err, QStringLiteral("ormivar: архив %1: %2; записанное раньше в архиве осталось, "
                                "команду можно повторить\n")
                     .arg(place, failed));
        return 1;
    }
    say(out, QStringLiteral("Архив %1: из папки %2 записей %3, новых %4, уже были (или "
                            "обновлены) %5, пропущено %6\n")
                 .arg(place, SafeText::terminal(folder))
                 .arg(read)
                 .arg(added)
                 .arg(read - added - refused)
                 .arg(skipped));
    return skipped > 0 ? 1 : 0;
}

} // namespace ArchiveImport

#else

namespace ArchiveImport {
int run(const QString &, const QString &, QIODevice &, QIODevice &err)
{
    err.write("ormivar: эта сборка без архива (нет libpq)\n");
    return 1;
}
} // namespace ArchiveImport

#endif
