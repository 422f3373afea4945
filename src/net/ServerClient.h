// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pupil's side of the class server, a listener of the run as the journal is:
//
//   name screen -> hello, begin -> the served test in the runtime folder (ServedFolder) -> the run
//   questionAnswered -> the outbox on disk -> /api/answer, retried until acknowledged
//   runEnded -> /api/end -> the server's points, maximum and grade on the results screen
//
// Every connection is checked against the pinned certificate (its SHA-256), whatever a CA
// says of it; every reply is bounded and read back only when valid (net/Protocol).

#include "net/Outbox.h"
#include "net/Protocol.h"
#include "net/ServedFolder.h"
#include "run/RunEvents.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QNetworkReply;

class ServerClient : public QObject {
    Q_OBJECT

public:
    // url and pin as the settings give them; a URL that cannot be taken makes every begin
    // refused with its message. outboxDir: empty for Outbox::defaultDir(); servedRoot: empty
    // for ServedFolder::defaultRoot(), where what a killed program left is removed first.
    ServerClient(const QString &url, const QString &pin, const QString &outboxDir = QString(),
                 QObject *parent = nullptr, const QString &servedRoot = QString());
    ~ServerClient() override;

    // The served test's limits on this side.
    static constexpr qint64 MaxTestBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 16 * 1024 * 1024;
    // A reply's bytes, the served test's JSON aside.
    static constexpr qint64 MaxSmallReply = 64 * 1024;
    static constexpr qint64 MaxBeginReply = 8 * 1024 * 1024;

    // The Russian words on screen, one per kind of failure.
    static QString wrongUrlText(const QString &why);
    static QString unreachableText(const QString &server);
    static QString wrongPinText();
    static QString otherText();

    // The name screen is up on this PC.
    void hello();
    // «Далее» on the name screen: begun() or refused() follows. personal: the pupil's code
    // from the class list's slip, when the server asks one.
    void begin(const QString &name, const QString &klass, const QString &code,
               const QString &personal = QString());
    // The names of the class on the teacher's list: rosterGiven() or rosterRefused() follows.
    void roster(const QString &klass, const QString &code);
    // The run's events, as the form says them.
    void shown(const RunEvents::Question &question);
    void answered(const RunEvents::Answered &answer);
    void ended(const RunEvents::Ended &ended);
    // Sends what earlier runs left in the outbox for this server.
    void deliverWaiting();
    // One heartbeat of the open run (a timer's every 5 s).
    void beat();
    // On a lab's full screen: the times the pupil switched away in the open run, sent with
    // its heartbeats from now on.
    void switchedAway(qint64 count);
    void setCountsSwitches(bool counts) { m_countsSwitches = counts; }
    // Runs the pending retries now rather than at their time.
    void retryNow();
    // Whether anything is still being sent or waits to be.
    bool busy() const;
    // Lets what is being sent go for at most ms, for a program that is closing.
    void settle(int ms);

    // Test seams: the transfer's time without a byte before it counts as a failure, and
    // the first wait before a retry (doubled up to five times as long).
    void setTimeouts(int transferMs, int firstRetryMs);
    QString outboxDir() const { return m_outbox; }
    // Test seam: every reply's body as it arrived, with the path it came from.
    void setReceivedTap(std::function<void(const QString &path, const QByteArray &body)> tap)
    {
        m_tap = std::move(tap);
    }
    // Where the running test lies, empty before a begin.
    QString testFolder() const;

Q_SIGNALS:
    // The server has the teacher's class list (its hello's reply said so).
    void rosterOffered();
    void rosterGiven(const QStringList &names, bool personal);
    void rosterRefused(const QString &message);
    void begun(const QString &questionFile);
    void refused(const QString &message);
    // The open run's answers wait on this computer (true) or have all reached the server.
    void waiting(bool waiting);
    // The open run's result, from the server.
    void graded(const RunEvents::Ended &result);
    // The result cannot be had now: the answers are kept and go on being sent. With a
    // message when the server refused them for good, or took them and keeps the result for
    // the teacher (a run left before its end).
    void endedWaiting(const QString &message);
    // A heartbeat's reply: the seconds the server gives the run still.
    void beaten(qint64 left);

private:
    struct Result;
    struct Delivery;
    using Done = std::function<void(const Result &)>;

    void send(const QString &route, const QByteArray *body, const QString &token, qint64 limit,
              int timeoutMs, Done done);
    void onFinished(QNetworkReply *reply, qint64 limit, const Done &done);
    void checkPin(QNetworkReply *reply, const QList<QSslError> *errors);
    void beginFailed(const Result &result);
    void begunReply(const Protocol::BeginReply &reply);
    void fetchPicture(std::shared_ptr<Protocol::BeginReply> reply, size_t index);
    void startRun(const Protocol::BeginReply &reply);
    Delivery *deliveryFor(const Outbox::Run &run, bool current);
    void pump(Delivery *d);
    void failed(Delivery *d, const Result &result, bool permanent);
    void finish(Delivery *d);
    void report(Delivery *d);
    static QString host();

    QNetworkAccessManager m_nam;
    QUrl m_url;
    QString m_urlError, m_pin, m_outbox, m_servedRoot;
    // Ours while the program runs: the server counts our wrong codes apart from those of
    // other pupils on the same address.
    QString m_program = Protocol::newToken();
    int m_transferMs = 10000, m_firstRetryMs = 2000;
    bool m_beginning = false;
    std::unique_ptr<ServedFolder> m_folder;
    std::vector<std::unique_ptr<Delivery>> m_deliveries;
    Delivery *m_current = nullptr;
    QTimer m_beats;
    int m_onScreen = 0;
    bool m_countsSwitches = false;
    std::optional<int> m_away; // with m_countsSwitches: the open run's count
    bool m_beatInFlight = false;
    // The last certificate checked was not the pinned one.
    bool m_pinRefused = false;
    std::function<void(const QString &, const QByteArray &)> m_tap;
};
