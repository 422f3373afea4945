// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One run's record on disk: written beside the engine into the teacher's results folder,
// kept on this computer while that folder cannot take it.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "questions/QuestionDraw.h"
#include "questions/Rules.h"
#include "run/Outcome.h"
#include "run/Scoring.h"

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Journal {

// The schema's number; a reader skips records of another one.
constexpr int FormatVersion = 1;
// A record larger than this is not one of ours.
constexpr qint64 MaxRecordBytes = 4 * 1024 * 1024;

struct Answer {
    qint64 number = 0; // the question's place in the file, from 1
    // In the file's order; a question of five or six variants is recorded with as many.
    Scoring::Boxes ticked{}, keyed{};
    int points = 0;
    int fraction = 0;     // sixtieths of a point over points, 0..59: a deduction's
    int variants = 4;     // boxes shown; written under the teacher's rules when fewer, as the
                          // boxes' length when more
    bool answered = true; // false for the question on screen when the run ended
    // With shuffled variants: box k showed the file's variant order[k] (from 0).
    QuestionDraw::Order order = QuestionDraw::fileOrder();
    // Only for the kinds a question file may hold besides the ticked one: what was typed
    // for a typed answer (the boxes then all "-"), and the SHA-256 of the picture shown.
    std::optional<QString> typed;
    QString pictureSha256;
    // «Выбор: один» and «Баллы: …», written only when the file says so.
    bool single = false;
    int worth = 4;
};

// One question as a record keeps it, from what the run showed box by box: the ticks and keys
// put back in the file's order (box k showed the file's variant order[k]); typed: what was
// typed, for a typed answer. The window's journal and the class server both build it here.
Answer answerOf(qint64 number, const Scoring::Boxes &ticked, const Scoring::Boxes &keyed,
                const QuestionDraw::Order &order, Outcome::Points points, int variants,
                bool answered, const std::optional<QString> &typed, const QString &pictureSha256,
                bool single = false, int worth = 4);

struct Record {
    QString program;
    QString name, klass;
    QString host, login;
    QDateTime started, ended;
    QString questionFile, sha256;
    qint64 questionCount = 0;
    // Set only with a draw or shuffled variants: how the run chose, so that it can be told.
    std::optional<quint32> seed;
    qint64 pick = 0; // questions drawn from the file; 0: all of them, in the file's order
    bool shuffled = false;
    QVector<Answer> answers;
    qint64 points = 0, maximum = 0;
    int fraction = 0; // sixtieths of a point over points, 0..59
    int grade = 0;    // 0 while the run has none
    // The teacher's rules the run was taken under; written only when a file's line or a
    // setting gave one (an older record has none: the defaults).
    Rules::Set rules;
    bool rulesSet = false;
    Outcome::Ending endedBy = Outcome::Ending::Unfinished; // a word only in the JSON
    QString message;
    // Written only when a settings file or an option set them: the fair-test settings in
    // force ("pick", "shuffle_variants", "review") and the keys a lab's file locked.
    QJsonObject settings;
    QStringList locked;
    // Written only when the teacher acted on the run from the class server's page: each
    // {"at": ISO 8601, "what": "minutes" | "end" | "attempt" | "pc", "minutes": n}.
    QJsonArray teacherActions;
    // Written only with the full-screen setting: how many times the pupil switched to another
    // window during the run, as the pupil's own program counted.
    std::optional<qint64> switchedAway;

    QByteArray toJson() const;
    // Empty with *why set when the bytes are not a record of this version.
    static std::optional<Record> fromJson(const QByteArray &bytes, QString *why = nullptr);
};

// The hex SHA-256 of a file, empty when it cannot be read.
QString fileSha256(const QString &path);
// A name no other run on any computer will choose, made without looking in the folder.
QString uniqueName(const QDateTime &started);
// True for a name uniqueName makes: only such files are handed over from the waiting folder.
bool isRecordName(const QString &name);
// Where records wait on this computer: the user's XDG data folder.
QString defaultWaitingDir();
// Where records for resultsDir wait under waitingDir: a folder of their own, named by a hash
// of the results folder's absolute path, which its file WaitingPathFile holds.
QString waitingFolder(const QString &waitingDir, const QString &resultsDir);
inline constexpr char WaitingPathFile[] = "results-folder.txt";
// The operating system's name for the account the process runs as (its number when the
// account has none); never the environment's USER, which the pupil sets.
QString accountLogin();

// Test seam: called before each system step of a write into dir. Returning an errno makes
// the step fail as the system would; a kill test ends the process here.
enum class Step { Open, Write, Sync, Close, Rename, SyncDir };
using FaultHook = std::function<int(Step, const QString &dir)>;
void setFaultHook(FaultHook hook);
// What the hook says of a step of another writer of files (0: go on).
int injectedFault(Step step, const QString &dir);

// Replaces dir/name by bytes: written beside it, synced, renamed over it. Returns the
// system's error text, empty on success.
QString replaceFile(const QString &dir, const QString &name, const QByteArray &bytes);
// Several files replaced as replaceFile replaces each, in their order, with one sync of the
// file system for all of them and one of each folder for their renames. Each one's error,
// empty on success.
struct FileWrite {
    QString dir, name;
    QByteArray bytes;
};
QStringList replaceFiles(const std::vector<FileWrite> &files);

// Where a save left the record: in the results folder, waiting on this computer, or nowhere.
enum class Saved { Delivered, Waiting, Lost };

// Told on the writing thread of each record written, as its name and bytes, wherever it
// went: the listeners beside the results folder (the archive) take it from there.
using Written = std::function<void(const QString &name, const QByteArray &bytes)>;

// Writes one run's record as it goes.
class Writer {
public:
    // waitingDir is the base folder; the record waits in waitingFolder(waitingDir, resultsDir).
    Writer(QString resultsDir, const QString &waitingDir, QString name);

    // Writes the record into the results folder, or into the waiting folder when that fails.
    Saved save(const Record &record);
    Saved saved() const { return m_saved; }
    QString name() const { return m_name; }
    // Why the last save did not reach the results folder, and why it could not wait here.
    QString lastError() const { return m_error; }
    QString waitingError() const { return m_waitingError; }
    void setWritten(Written written) { m_written = std::move(written); }

private:
    QString keep(const QByteArray &bytes);

    QString m_results, m_waiting, m_name, m_error, m_waitingError;
    Written m_written;
    Saved m_saved = Saved::Lost;
};

// One run as the window sees it: begun, saved at each answer, ended once. The writing is
// done by a thread of its own, so that a slow or hung share never holds up a Next press.
class Run {
public:
    Run(QString resultsDir, QString waitingDir);
    // Waits until what was queued is on disk.
    ~Run();

    Record record; // the window fills the pupil, the answers and the points

    // A fresh record for a run of questionFile, keeping the pupil; not yet written.
    void begin(const QString &questionFile);
    bool isOpen() const { return m_open; }
    // Queues the record as it stands.
    void save();
    // Sets the end and the grade, queues the record and then hands over what waited; closes
    // the run. done is called on the writing thread with where the record went.
    void end(Outcome::Ending endedBy, const QString &message = QString(),
             std::function<void(Saved)> done = {});
    // Queues handing over the records kept here by earlier runs; what stays behind, and why,
    // goes to stderr.
    void deliver();
    // Waits until the queue is done.
    void flush();
    // Told of every record this run writes from now on.
    void setWritten(Written written) { m_written = std::move(written); }

private:
    struct Queue;
    QString m_results, m_waiting;
    Written m_written;
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<Queue> m_queue;
    bool m_open = false;
};

// Moves the records waiting for resultsDir, unchanged, into it; returns how many went. Only
// files this program wrote for that folder go: named as uniqueName makes them and read as a
// record. Files left behind are named in *warnings, and so are records of older versions,
// which waited directly in waitingDir without their folder and stay there.
int deliverWaiting(const QString &resultsDir, const QString &waitingDir,
                   QStringList *warnings = nullptr);

} // namespace Journal
