// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files kept first as groups in one append-only log, a group synced at once, and put in their
// places later, each file once however often it changed meanwhile: a class's answers then
// cost a short append and one sync a group, not a file created, synced and renamed each.
// The log is a folder of numbered parts; a part goes once every file it holds is in its
// place, and what a killed program left there is put in place by replay() at the next start.

#include "results/Journal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Journal {

class WriteLog {
public:
    // The log in dir, which must exist and hold no parts (replay() first).
    explicit WriteLog(QString dir);
    ~WriteLog();
    WriteLog(const WriteLog &) = delete;
    WriteLog &operator=(const WriteLog &) = delete;

    // Appends the files as one group, whole or not at all, and syncs it. Empty when done: the
    // files then survive a crash as if written. The system's error text otherwise.
    QString append(const std::vector<FileWrite> &files);

    // The newest bytes of each file appended and not yet in its place, in the order first
    // appended; later appends go to a new part.
    struct Taken {
        std::vector<FileWrite> files;
        int upTo = -1; // the newest part they came from
    };
    Taken take();
    // The taken files are in their places: the parts that held them go.
    void settled(const Taken &taken);
    // They could not be put in place: taken again, unless appended again since.
    void unsettled(Taken taken);
    bool pending() const;

    // The files written into their places (Journal::replaceFiles; a few each synced on its
    // own, cheaper than a sync of the whole file system). The first one's error that failed,
    // with its path; empty when all are there.
    static QString putInPlace(const std::vector<FileWrite> &files);

    struct Replayed {
        QString error;              // why the files could not be put in place; the log then stays
        int files = 0, refused = 0; // put in place; entries naming another folder or no plain name
    };
    // A group as the log holds it, and back: the whole groups at the start of bytes, in
    // order, up to the first cut short, changed or malformed; *used, the bytes they take.
    static QByteArray encode(const std::vector<FileWrite> &files);
    static std::vector<std::vector<FileWrite>> decode(const QByteArray &bytes,
                                                      qsizetype *used = nullptr);

    // The files a log in dir holds put in their places, only into the folders `into` and only
    // under plain names; then the log removed. Nothing to do when there is none.
    static Replayed replay(const QString &dir, const QStringList &into);

private:
    QString openPart();
    void closePart();
    void removeParts(int upTo);

    const QString m_dir;
    mutable std::mutex m_mutex;
    qintptr m_handle = -1;                            // the part being appended to
    int m_part = -1;                                  // its number
    int m_next = 1;                                   // the next part's number
    std::vector<int> m_full;                          // parts closed and not yet gone, oldest first
    qint64 m_size = 0;                                // the open part's length
    std::vector<std::pair<QString, QString>> m_order; // dir, name as first appended
    std::map<std::pair<QString, QString>, QByteArray> m_newest; // their newest bytes
};

} // namespace Journal
