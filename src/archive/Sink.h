// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The archive as a listener of the journal and of the class server: each record written
// into the teacher's folder is put into the queue on disk and sent by a thread of its own,
// so that neither the pupil's screen nor the lesson waits for the database. What the
// database does not take now goes later, in order, and once.

#include "archive/Archive.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Archive {

class Sink {
public:
    struct Options {
        QString url;
        QString folder;     // the teacher's results folder, as the records name it
        QString queueDir;   // empty: Queue::defaultDir(url)
        int retryMs = 5000; // the first wait after a failure; it doubles up to a minute
    };
    explicit Sink(Options options);
    // Stops at once, also in the middle of a connection; what was not sent stays queued.
    ~Sink();
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    // A record written as name with these bytes; from any thread, returns at once.
    void written(const QString &name, const QByteArray &record);
    // Tries again now rather than at the next wait's end.
    void retryNow();
    // Waits at most ms until nothing waits to be sent; true when nothing does.
    bool settle(int ms);
    // Why the last try failed, empty after a success.
    QString lastError() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Archive
