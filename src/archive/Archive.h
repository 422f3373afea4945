// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The school's archive in PostgreSQL: the schema, and one record stored by its own id.
// Talks to the server through libpq, which reads every form of its own connection URI;
// every value goes as a bound parameter.
//
//   Journal / class server -> Sink (its thread) -> Queue (on disk) -> Connection -> runs,
//                                                                      answers, tests

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QString>

#include <atomic>
#include <optional>
#include <vector>

struct pg_conn;

namespace Journal {
struct Record;
}

namespace Archive {

// The schema this program creates and writes; --init upgrades an older one to it.
constexpr int SchemaVersion = 3;

// The URL as messages name it, user@host:port/database, never its password; empty with *why
// set when libpq cannot read it.
QString describe(const QString &url, QString *why = nullptr);

// One record as written into the teacher's folder, with what the archive keeps beside it.
struct Item {
    QString id;        // the record's file name, the same on every copy of it
    QString folder;    // the teacher's results folder
    QByteArray record; // the record's JSON, as written
    QJsonArray words;  // its test's questions, when the question file was at hand

    QByteArray toJson() const;
    // Null with *why set when bytes are not an item with a record of ours.
    static std::optional<Item> fromJson(const QByteArray &bytes, QString *why = nullptr);
};

// The test's questions as the archive keeps them (their texts and variants, no key); empty
// when the file cannot be read or no longer has the bytes sha256 names.
QJsonArray wordsOf(const QString &questionFile, const QString &sha256);

// Which copy of a run is newer: each answer, each teacher's action and the end raise it, so
// a later copy of a run (a record rewritten) is always higher.
int revisionOf(const Journal::Record &record);

// A run as the archive takes it: made on any thread, stored in batches.
struct Row {
    QString id;
    QByteArray run; // the row's columns and the record, as the server reads them
    QString sha256, questionFile;
    qint64 questionCount = 0;
    QJsonArray words; // the test's, when at hand
};
Row rowOf(const Item &item, const Journal::Record &record);

enum class Stored {
    Done,    // in the archive: new, newer than what it had, or the same once more
    Retry,   // the server is out of reach or not ready: try again later
    Refused, // the server will never take it: set aside
};

class Connection {
public:
    // stop, when given, is looked at while waiting on the network: a closing program does
    // not wait for a server that does not answer.
    explicit Connection(QString url, const std::atomic<bool> *stop = nullptr);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects when not connected; empty on success, else why.
    QString open();
    bool isOpen() const { return m_conn != nullptr; }
    void close();

    // For a writer whose work may simply be done again (the import, never the lesson's): this
    // connection's commits do not wait for the server's disk; durable() waits for them all.
    void commitWithoutWaiting() { m_unsynced = true; }
    // Whether durable() may be asked of this role: it sends a logical message, which a
    // server may keep from it.
    bool mayWaitForAll();
    // Waits until the server has on its disk all it wrote before the call, so every commit
    // made before it, on any connection, is durable. Empty on success, else why.
    QString durable();

    // The schema's version in the database, 0 for none; -1 with *why when it cannot be read.
    int schemaVersion(QString *why);
    // Creates the schema or upgrades it to SchemaVersion; what it did into *done. Empty on
    // success, else why. Done twice, the second changes nothing.
    // upTo: an older version, for the tests of an upgrade.
    QString init(QString *done, int upTo = SchemaVersion);

    Stored store(const Item &item, QString *why);
    // Several in one transaction: all stored, or none; how many were new into *added.
    Stored store(const std::vector<Item> &items, QString *why);
    Stored store(const std::vector<Row> &rows, QString *why, qint64 *added = nullptr);

    // Which runs a report of the archive takes; an empty field takes all.
    struct Filter {
        QDate from, to; // the day the run started, both included, on this computer's clock
        QString klass;  // compared as the report compares classes
        QString test;   // the test's file name, or its SHA-256
    };
    // The record of each run filter takes, up to max at a call, each under its own file
    // name, read from the server a row at a time; an empty batch after the last. The
    // report's feed: no file is written, and the rows are never all held. Empty on success,
    // else why.
    QString records(const Filter &filter, std::vector<std::pair<QString, QByteArray>> &batch,
                    size_t max);
    // What only the archive can tell of those runs, for the terminal: each class against the
    // school's mean, the same pupil across school years, each question's facility by year.
    // Empty on success, else why.
    QString across(const Filter &filter, QString *text);

private:
    struct Result;
    // One statement with its parameters (null: SQL's NULL), waited for with the stop flag.
    Result exec(const char *sql, const std::vector<std::optional<QByteArray>> &params = {});

    QString m_url;
    const std::atomic<bool> *m_stop;
    pg_conn *m_conn = nullptr;
    // records() has sent its query and reads its rows.
    bool m_streaming = false, m_streamed = false;
    bool m_unsynced = false;
};

} // namespace Archive
