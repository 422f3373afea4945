// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class server on the teacher's PC: serves one test over HTTPS to the pupils' programs,
// scores their answers with the key it alone holds, keeps each run on disk before it replies,
// writes each ended run as a record into the results folder, and shows the lesson live.
//
//   pupil's program -> HTTPS (Qt) -> route -> run store (lesson folder) -> Journal record
//                                          -> live page (teacher's browser)

#include "net/Protocol.h"
#include "results/Journal.h"
#include "run/Outcome.h"
#include "server/GroupWriter.h"
#include "server/Roster.h"
#include "server/ServedTest.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>

class QSslSocket;

#include <deque>
#include <functional>
#include <map>
#include <memory>

class ClassServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    struct Options {
        QString testFile, resultsDir;
        QString dataDir; // the program's data folder; empty: $XDG_DATA_HOME/ormivar
        QHostAddress address = QHostAddress::Any;
        quint16 port = Protocol::DefaultPort; // 0: any free one
        qint64 graceSeconds = Protocol::DefaultGraceSeconds;
        int attempts = 0;         // runs a pupil may begin; 0: no limit
        int perPc = 0;            // runs one address may begin in a lesson; 0: no limit
        bool pageFromLan = false; // the live page from any address, not only this PC
        // A connection's time for its TLS handshake, for a request from its first byte to its
        // answer, and with no request at all; then it is closed.
        int handshakeMs = 5000, requestMs = 10000, idleMs = 30000;
        // Connections open at once from one address, and in all; 0 in all: as many as the
        // files the process may hold leave room for (connectionCap).
        int connectionsPerAddress = 64, connections = 0;
        // The teacher's class list: only its pupils begin, each counted by their entry; with
        // codes, each also gives the personal code printed on their slip.
        QString rosterFile;
        bool rosterCodes = false;
        // A finished lesson's state (its runs, its code) is kept so many days, then removed at
        // a start; 0: removed at the next. Its records are in its results folder already.
        int keepDays = 400;
        Rules::Set labRules;
        std::array<bool, Rules::RuleCount> labLocked{};
        qint64 pick = 0;
        bool shuffle = false;
        // For each record, as the window's runs write them.
        QJsonObject settings;
        QStringList locked;
    };

    explicit ClassServer(Options options, QObject *parent = nullptr);
    // Writes the lesson's stamp: a restart credits only the time it was really down.
    ~ClassServer() override;

    // Reads the test, the certificate and the lesson, and listens. False with *error set
    // when it cannot serve.
    bool start(QString *error);

    quint16 port() const { return m_port; }
    QString pin() const { return m_pin; }
    QString code() const { return m_code; }
    // The teacher's secret for the live page and the sheets, and the link that carries it.
    QString pageKey() const { return m_pageKey; }
    QString teacherLink() const;
    QSslCertificate certificate() const { return m_certificate; }
    QString lessonDir() const { return m_lessonDir; }
    // The slips of the personal codes (a PDF in the lesson's folder); empty without them.
    QString slipsFile() const { return m_slips; }
    // A test's look at the personal code of a pupil of the list; empty when none.
    QString personalCodeOf(const QString &name, const QString &klass) const;
    // Begins refused for a name not on the class list, this lesson.
    int offRoster() const { return m_offRoster; }
    // What pupils type as the server's address: https://HOST:PORT, the likeliest first.
    QString address() const;
    // Every address pupils could use: the one listened on, or each of this PC's, those of
    // virtual interfaces (containers, virtual machines) last with their interface's name.
    struct Address {
        QString url, virtualInterface; // empty: a real one
    };
    std::vector<Address> addresses() const;

    // Milliseconds since the epoch; tests set their own clock.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
Q_SIGNALS:
    // A run's record written into the results folder, as its file's name and bytes.
    void recordWritten(const QString &name, const QByteArray &bytes);

public:
    // Each second: ends the runs nobody ended by their deadline and the grace, and stamps the
    // lesson as alive. Public so that tests drive it with their clock.
    void tick();
    // The runs still open.
    int openRuns() const;
    // The teacher ends the lesson: every open run ended with its answers scored and its
    // record written, and the lesson set aside, so that the next start is a new one with a
    // new code. Why not, for what could not be written (the lesson is then kept).
    QStringList endLesson(int *ended = nullptr);
    // Whether start() went on with a lesson left open (the server killed or the PC off), and
    // how many of its runs it then ended because their time was over.
    bool resumed() const { return m_resumed; }
    // The finished lessons start() removed, older than Options::keepDays.
    int removedLessons() const { return m_removedLessons; }
    int endedWhileDown() const { return m_endedWhileDown; }

    struct Later;
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray type = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers; // beyond the usual ones
        // Set when the reply waits for a durable write: it is there once the write is.
        std::shared_ptr<Later> later = {};
    };
    struct Later {
        std::optional<Reply> reply;
        std::function<void()> ready;
    };
    // What a request shows of the teacher's secret: the cookie's, or the link's key.
    struct Teacher {
        QByteArray key;
        bool inLink = false; // from ?key=: answered with the cookie and a redirect
    };
    // One request as the routes take it, after its size was checked; a reply that waits for
    // a durable write is returned once the write is done.
    Reply route(const QByteArray &method, const QString &path, const QByteArray &authorization,
                const QByteArray &body, const QHostAddress &peer, const Teacher &teacher);
    Reply route(const QByteArray &method, const QString &path, const QByteArray &authorization,
                const QByteArray &body, const QHostAddress &peer)
    {
        return route(method, path, authorization, body, peer, Teacher());
    }

    // Connections open at once the process's limit on open files leaves room for, after
    // raising its soft limit to the hard one; *limit set to that limit.
    static int connectionCap(qint64 *limit = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Answer {
        Protocol::AnswerRequest request;
        bool late = false;
        bool scored = false; // counted: not late, and not a question left on screen unscored
        Outcome::Points points;
    };
    struct Run {
        QString id, tokenSha256;
        QString name, klass, host, login;
        QString peer;     // the address it was begun from
        QString rosterId; // the class list's entry, with a list
        ServedTest::Draw draw;
        qint64 begun = 0, deadline = 0, budget = 0; // ms since the epoch; budget in s
        std::vector<Answer> answers;
        qint64 lastSeen = 0;
        int shown = 0;
        bool ended = false;
        bool finishing = false; // its record on its way to the disk
        Protocol::EndReply result;
        qint64 endedAt = 0;
        QString record; // its file in the results folder
        std::shared_ptr<ServedTest::Served> served;
        // The teacher's actions on it from the page, as its record writes them.
        QJsonArray actions;
        // The times the pupil switched away, as the pupil's program said last; unset when it
        // does not count them (no full screen there).
        std::optional<int> away;
    };
    struct Hello {
        QString pc; // its address: one row a PC, whatever names it sends
        QString host, login;
        qint64 at = 0;
    };

    qint64 now() const { return m_clock(); }
    void bound(QSslSocket *socket);
    Reply error(const QString &code, const QHostAddress &peer, const QByteArray &method,
                const QString &path, const QString &why = QString(), std::optional<int> have = {});
    Reply ok(const QByteArray &json) { return {200, json, "application/json", {}}; }
    // route(), with a reply that may wait for its durable write (Reply::later).
    Reply routeNow(const QByteArray &method, const QString &path, const QByteArray &authorization,
                   const QByteArray &body, const QHostAddress &peer, const Teacher &teacher);
    // The reply once the files are on disk: settle(why) makes it, why empty on success.
    Reply later(std::vector<Journal::FileWrite> files,
                std::function<Reply(const QString &why)> settle);
    Journal::FileWrite runFile(const Run &run) const;
    // A connection's replies in the order of its requests, each once it is there.
    void send(QTcpSocket *socket);
    Run *runOf(const QByteArray &authorization);

    Reply hello(const QByteArray &body, const QHostAddress &peer);
    Reply begin(const QByteArray &body, const QHostAddress &peer);
    Reply roster(const QByteArray &body, const QHostAddress &peer);
    // A lesson code's check, with the wrong ones counted per pupil's program and address; the
    // refusal when it is wrong or there were too many.
    std::optional<Reply> checkCode(const QString &code, const QString &program,
                                   const QHostAddress &peer, const QString &path);
    bool openRoster(QString *error);
    Reply picture(Run &run, const QString &name, const QHostAddress &peer, const QString &path);
    Reply answer(Run &run, const QByteArray &body, const QHostAddress &peer);
    Reply beat(Run &run, const QByteArray &body, const QHostAddress &peer);
    Reply end(Run &run, const QByteArray &body, const QHostAddress &peer);
    Reply page(const QHostAddress &peer, const QString &path);
    Reply sheet(const QString &id, const QHostAddress &peer, const QString &path);
    // A form of the page: extra minutes, an end now, one more attempt for a pupil or a PC.
    Reply teacherAction(const QString &path, const QByteArray &body, const QHostAddress &peer);
    // The action into the run's file, and into its record when it has one.
    QString act(Run &run, const QString &what, int minutes = 0);
    Journal::Record recordOf(const Run &run, const QString &ending, qint64 at) const;
    int extraFor(const QString &what, const std::function<bool(const Run &)> &whose) const;

    // The run's end with the answers it has: the record into the results folder, the run's
    // file. Empty on success, else why.
    QString finish(Run &run, const QString &ending, qint64 at = -1);
    // The same, the pupil's reply made by settled(why) once the record and the run are on
    // disk; the run takes no other end meanwhile.
    Reply finishLater(Run &run, const QString &ending,
                      std::function<Reply(const QString &why)> settled);
    struct Ended {
        Journal::FileWrite record;
        Run run; // as it is once ended
    };
    Ended ending(const Run &run, const QString &said, qint64 at) const;
    // What the pupil's side hears of an ended run: figures only when it went to its end.
    Protocol::EndReply replyOf(const Run &run) const;
    Outcome::Points pointsOf(const Run &run) const;
    QString saveRun(const Run &run);
    // One file written for good, in order with the writes on their way.
    QString durable(Journal::FileWrite f);
    // The writes' log: in the lesson's folder, beside its runs.
    QString logDir() const;
    // What the teacher is told while files wait in the log for their folder.
    QString settleWarning() const;
    static QJsonObject runJson(const Run &run);
    bool loadRun(const QJsonObject &o, Run &run) const;
    QString saveLesson();
    bool openLesson(QString *error);
    void removeOldLessons();
    QString pupilKey(const QString &name, const QString &klass) const;
    // The pupil a run is: its list entry, or its name and class as the report compares them.
    QString pupilKey(const Run &run) const;
    // Another PC's name when the pupil's first run came from another one than this run.
    QString otherPc(const Run &run) const;
    std::shared_ptr<ServedTest::Served> servedOf(Run &run);

    Options m_options;
    ServedTest::Bank m_bank;
    QSslCertificate m_certificate;
    QString m_pin, m_code, m_pageKey, m_lessonDir, m_runsDir;
    int m_removedLessons = 0;
    // The page's own forms carry it: a request made elsewhere does not have it.
    QString m_formToken;
    qint64 m_started = 0, m_lastAlive = 0;
    bool m_resumed = false;
    int m_endedWhileDown = 0;
    quint16 m_port = 0;
    std::function<qint64()> m_clock;
    std::map<QString, Run> m_runs;                   // by id
    QHash<QString, QString> m_byToken;               // token's SHA-256 -> run id
    QHash<QString, int> m_attempts;                  // pupil key -> runs begun
    QHash<QString, int> m_perPc;                     // address -> runs begun this lesson
    std::deque<Hello> m_hellos;                      // oldest first
    QHash<QString, std::deque<qint64>> m_wrongCodes; // peer and program -> the last minute's
    QHash<QString, std::deque<qint64>> m_wrongByPc;  // peer -> times in the last minute
    QHash<QString, int> m_connections;               // peer -> connections open
    int m_openConnections = 0;
    QHash<QString, std::deque<qint64>> m_begins; // peer -> its runs begun lately
    std::optional<Roster::List> m_roster;
    Roster::Codes m_codes;
    QString m_slips;
    int m_offRoster = 0;
    std::deque<QString> m_offRosterSeen; // the last few refused, as "name, class (pc)"
    QHash<QString, std::deque<qint64>> m_wrongPersonal; // entry@peer, peer -> wrong codes lately
    QTimer m_timer;
    std::unique_ptr<QLockFile> m_lock;
    struct Outgoing {
        std::unique_ptr<QHttpServerResponder> responder;
        Reply reply;
    };
    std::map<QTcpSocket *, std::deque<Outgoing>> m_outbox;
    QString m_settleSaid;                  // the last settling error told on the console
    std::unique_ptr<GroupWriter> m_writer; // last: its callbacks use the rest
};
