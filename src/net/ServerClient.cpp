// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ServerClient.h"

#include "results/Journal.h"
#include "run/Pupil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSysInfo>

#include <cstdio>

namespace {

// The retries' wait grows to this many times the first.
constexpr int MaxRetryFactor = 5;
// Times a "missing" from the server sends the answers again before the run is set aside.
constexpr int MaxRewinds = 3;

// host and login as the protocol takes them: clean as a typed field, at most 64 characters.
QString hostField(const QString &text)
{
    return Pupil::field(text.left(Protocol::MaxHostField));
}

QString endingName(Outcome::Ending ending)
{
    switch (ending) {
    case Outcome::Ending::Finished: return QString(Protocol::EndFinished);
    case Outcome::Ending::Time: return QString(Protocol::EndTime);
    case Outcome::Ending::Unfinished:
    case Outcome::Ending::Exit:
    case Outcome::Ending::FileError:
    case Outcome::Ending::LessonEnded: break;
    }
    return QString(Protocol::EndLeft);
}

void warn(const QString &text)
{
    std::fprintf(stderr, "ormivar: %s\n", text.toLocal8Bit().constData());
}

} // namespace

struct ServerClient::Result {
    enum Kind { Ok, Refused, Unreachable, WrongPin, Unreadable, ServerError };
    Kind kind = Unreadable;
    int status = 0;
    QByteArray body;
    Protocol::Error error; // Refused: the server's code (empty when unreadable)
};

// One run's answers on their way: the outbox's copy, sent step by step, one request at a time.
struct ServerClient::Delivery {
    Outbox::Run run;
    bool current = false;  // the form's run (not one an earlier start left)
    bool inFlight = false; // a request is out
    bool failing = false;  // the last request failed; a retry is due
    bool endedOnServer = false;
    bool done = false;
    bool waitingSaid = false;
    QString refusal; // why the server will not take it, once it said so
    int retries = 0, rewinds = 0;
    QTimer retry;
};

QString ServerClient::wrongUrlText(const QString &why)
{
    return QStringLiteral("Адрес сервера в настройках записан неверно: %1. Позовите учителя.")
        .arg(why);
}

QString ServerClient::unreachableText(const QString &server)
{
    return QStringLiteral("Сервер %1 не отвечает. Проверьте сеть и попробуйте ещё раз.")
        .arg(server);
}

QString ServerClient::wrongPinText()
{
    return QStringLiteral(
        "Это не сервер учителя: отпечаток сертификата не совпадает. Позовите учителя.");
}

QString ServerClient::otherText()
{
    return QStringLiteral("Сервер ответил непонятно. Позовите учителя.");
}

ServerClient::ServerClient(const QString &url, const QString &pin, const QString &outboxDir,
                           QObject *parent, const QString &servedRoot)
    : QObject(parent), m_pin(Protocol::parsePin(pin)),
      m_outbox(outboxDir.isEmpty() ? Outbox::defaultDir() : outboxDir), m_servedRoot(servedRoot)
{
    // A test a killed program left on this PC goes before a new one comes.
    ServedFolder::cleanLeftovers(m_servedRoot);
    QString why;
    m_url = Protocol::parseServerUrl(url, &why);
    if (m_url.isEmpty())
        m_urlError = why.isEmpty() ? url : why;
    // The teacher's PC is on the LAN: a pupil's proxy settings must not stand between.
    m_nam.setProxy(QNetworkProxy::NoProxy);
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(
        &m_nam, &QNetworkAccessManager::sslErrors, this,
        [this](QNetworkReply *reply, const QList<QSslError> &errors) { checkPin(reply, &errors); });
    connect(&m_nam, &QNetworkAccessManager::encrypted, this,
            [this](QNetworkReply *reply) { checkPin(reply, nullptr); });
    m_beats.setObjectName(QStringLiteral("beats"));
    m_beats.setInterval(Protocol::BeatSeconds * 1000);
    connect(&m_beats, &QTimer::timeout, this, &ServerClient::beat);
}

ServerClient::~ServerClient()
{
    // The replies go with the manager; none may call back into what is gone by then.
    for (QNetworkReply *reply : m_nam.findChildren<QNetworkReply *>())
        reply->disconnect(this);
}

void ServerClient::setTimeouts(int transferMs, int firstRetryMs)
{
    m_transferMs = transferMs;
    m_firstRetryMs = firstRetryMs;
}

QString ServerClient::testFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString ServerClient::host()
{
    return hostField(QSysInfo::machineHostName());
}

// Every connection: the peer's own certificate is the pinned one, or the connection ends.
// A CA's word counts for nothing, and the pin for everything but the peer's certificate.
void ServerClient::checkPin(QNetworkReply *reply, const QList<QSslError> *errors)
{
    const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    const bool pinned = !m_pin.isEmpty() && !peer.isNull() && Protocol::pinOf(peer) == m_pin;
    m_pinRefused = !pinned;
    if (!pinned) {
        reply->setProperty("ormivarWrongPin", true);
        reply->abort();
        return;
    }
    if (errors)
        reply->ignoreSslErrors(*errors);
}

void ServerClient::send(const QString &route, const QByteArray *body, const QString &token,
                        qint64 limit, int timeoutMs, Done done)
{
    QUrl url = m_url;
    url.setPath(route);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // As sent: a compressed reply's size would say nothing of what it unpacks to.
    request.setRawHeader("Accept-Encoding", "identity");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", Protocol::bearer(token));
    QNetworkReply *reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_nam.post(request, *body);
    } else {
        reply = m_nam.get(request);
    }
    const auto tooLarge = [reply] {
        reply->setProperty("ormivarTooLarge", true);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            tooLarge();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [limit, tooLarge](qint64 received, qint64) {
                if (received > limit)
                    tooLarge();
            });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, limit, done] { onFinished(reply, limit, done); });
}

void ServerClient::onFinished(QNetworkReply *reply, qint64 limit, const Done &done)
{
    reply->deleteLater();
    Result r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("ormivarWrongPin").toBool()) {
        r.kind = Result::WrongPin;
    } else if (reply->property("ormivarTooLarge").toBool()) {
        r.kind = Result::Unreadable;
    } else if (r.status == 0) {
        // No HTTP reply at all: nobody there, or something that does not speak TLS. A request
        // queued behind one whose certificate was refused fails on that same connection
        // without a certificate of its own to check: it was the pin.
        const QNetworkReply::NetworkError e = reply->error();
        const bool broken =
            e == QNetworkReply::SslHandshakeFailedError || e == QNetworkReply::ProtocolFailure;
        const bool cut = broken || e == QNetworkReply::OperationCanceledError ||
                         e == QNetworkReply::RemoteHostClosedError;
        r.kind = m_pinRefused && cut ? Result::WrongPin
                 : broken            ? Result::Unreadable
                                     : Result::Unreachable;
    } else {
        r.body = reply->read(limit + 1);
        if (m_tap)
            m_tap(reply->url().path(), r.body);
        if (r.body.size() > limit) {
            r.kind = Result::Unreadable;
        } else if (r.status == 200) {
            r.kind = Result::Ok;
        } else if (r.status >= 400 && r.status < 500) {
            r.kind = Result::Refused;
            if (const std::optional<Protocol::Error> e = Protocol::Error::fromJson(r.body))
                r.error = *e;
        } else {
            r.kind = Result::ServerError;
        }
    }
    done(r);
}

// ---- The name screen ---------------------------------------------------------

void ServerClient::hello()
{
    if (!m_urlError.isEmpty())
        return;
    const QByteArray body = Protocol::Hello{host(), hostField(Journal::accountLogin())}.toJson();
    send(Protocol::HelloRoute, &body, QString(), MaxSmallReply, m_transferMs,
         [this](const Result &r) {
             // An older server's reply is an empty object: no class list.
             if (r.kind == Result::Ok &&
                 QJsonDocument::fromJson(r.body).object().value(QStringLiteral("roster")).toBool())
                 Q_EMIT rosterOffered();
         });
}

void ServerClient::roster(const QString &klass, const QString &code)
{
    if (!m_urlError.isEmpty()) {
        Q_EMIT rosterRefused(wrongUrlText(m_urlError));
        return;
    }
    const QByteArray body =
        Protocol::RosterRequest{code.left(Protocol::MaxCode), klass, m_program}.toJson();
    send(Protocol::RosterRoute, &body, QString(), MaxSmallReply, m_transferMs,
         [this](const Result &r) {
             QString message = otherText();
             if (r.kind == Result::Ok) {
                 if (const auto reply = Protocol::RosterReply::fromJson(r.body)) {
                     Q_EMIT rosterGiven(reply->names, reply->personal);
                     return;
                 }
             } else if (r.kind == Result::Unreachable) {
                 message = unreachableText(m_url.toString());
             } else if (r.kind == Result::WrongPin) {
                 message = wrongPinText();
             } else if (r.kind == Result::Refused && (r.error.code == Protocol::WrongCode ||
                                                      r.error.code == Protocol::TooMany)) {
                 message = Protocol::messageOf(r.error.code);
             }
             Q_EMIT rosterRefused(message);
         });
}

void ServerClient::begin(const QString &name, const QString &klass, const QString &code,
                         const QString &personal)
{
    if (m_beginning)
        return;
    if (!m_urlError.isEmpty()) {
        Q_EMIT refused(wrongUrlText(m_urlError));
        return;
    }
    m_beginning = true;
    const QByteArray body = Protocol::BeginRequest{code.left(Protocol::MaxCode),
                                                   name,
                                                   klass,
                                                   host(),
                                                   hostField(Journal::accountLogin()),
                                                   m_program,
                                                   personal.left(Protocol::MaxCode)}
                                .toJson();
    send(Protocol::BeginRoute, &body, QString(), MaxBeginReply, m_transferMs,
         [this](const Result &r) {
             if (r.kind != Result::Ok)
                 return beginFailed(r);
             const std::optional<Protocol::BeginReply> reply =
                 Protocol::BeginReply::fromJson(r.body);
             if (!reply)
                 return beginFailed(Result());
             begunReply(*reply);
         });
}

void ServerClient::beginFailed(const Result &r)
{
    m_beginning = false;
    // Nothing of a test that did not come whole stays on disk.
    m_folder.reset();
    QString message = otherText();
    switch (r.kind) {
    case Result::Unreachable: message = unreachableText(m_url.toString()); break;
    case Result::WrongPin: message = wrongPinText(); break;
    case Result::Refused:
        // Our own words for the server's code: its text is not shown as it came.
        if (r.error.code == Protocol::WrongCode || r.error.code == Protocol::Attempts ||
            r.error.code == Protocol::TooMany || r.error.code == Protocol::BadRequest ||
            r.error.code == Protocol::PerPc || r.error.code == Protocol::TooManyBegins ||
            r.error.code == Protocol::LessonFull || r.error.code == Protocol::NotOnRoster ||
            r.error.code == Protocol::Personal || r.error.code == Protocol::TooManyPersonal)
            message = Protocol::messageOf(r.error.code);
        break;
    case Result::Ok:
    case Result::Unreadable:
    case Result::ServerError: break;
    }
    Q_EMIT refused(message);
}

void ServerClient::begunReply(const Protocol::BeginReply &reply)
{
    // A question has at most one picture; each within what a question file may show.
    bool fits = reply.test.toUtf8().size() <= MaxTestBytes &&
                reply.pictures.size() <= size_t(reply.questions);
    for (const Protocol::Picture &p : reply.pictures)
        fits = fits && p.bytes <= MaxPictureBytes;
    if (!fits)
        return beginFailed(Result());
    // The last run's folder goes: a new begin comes only from the name screen.
    m_folder.reset();
    m_folder = std::make_unique<ServedFolder>(m_servedRoot);
    QFile test(m_folder->filePath(QStringLiteral("test.txt")));
    if (!m_folder->isValid() || !test.open(QIODevice::WriteOnly) ||
        test.write(reply.test.toUtf8()) != reply.test.toUtf8().size() || !test.flush()) {
        warn(QStringLiteral("the served test could not be written into %1").arg(m_folder->path()));
        m_folder.reset();
        return beginFailed(Result());
    }
    fetchPicture(std::make_shared<Protocol::BeginReply>(reply), 0);
}

// The pictures one after the other, each checked against its size and SHA-256.
void ServerClient::fetchPicture(std::shared_ptr<Protocol::BeginReply> reply, size_t index)
{
    if (index >= reply->pictures.size())
        return startRun(*reply);
    const Protocol::Picture picture = reply->pictures[index];
    send(Protocol::PictureRoute + picture.name, nullptr, reply->token, picture.bytes, m_transferMs,
         [this, reply, index, picture](const Result &r) {
             if (r.kind != Result::Ok)
                 return beginFailed(r.kind == Result::Refused ? Result() : r);
             QFile f(QDir(m_folder->path()).filePath(picture.name));
             if (r.body.size() != picture.bytes || Protocol::sha256Hex(r.body) != picture.sha256 ||
                 !f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size() || !f.flush())
                 return beginFailed(Result());
             fetchPicture(reply, index + 1);
         });
}

void ServerClient::startRun(const Protocol::BeginReply &reply)
{
    m_beginning = false;
    if (m_current)
        m_current->current = false;
    m_current = nullptr;
    // Runs that are through go; those still sending stay until they are.
    m_deliveries.erase(
        std::remove_if(m_deliveries.begin(), m_deliveries.end(),
                       [](const std::unique_ptr<Delivery> &d) { return d->done && !d->inFlight; }),
        m_deliveries.end());
    Outbox::Run run;
    run.server = m_url.toString();
    run.token = reply.token;
    run.run = reply.run;
    if (const QString why = Outbox::save(m_outbox, run); !why.isEmpty())
        warn(QStringLiteral("the outbox %1 cannot be written: %2").arg(m_outbox, why));
    m_current = deliveryFor(run, true);
    m_onScreen = 0;
    m_away = m_countsSwitches ? std::optional<int>(0) : std::nullopt;
    m_beats.start();
    Q_EMIT begun(m_folder->filePath(QStringLiteral("test.txt")));
}

// ---- The run -----------------------------------------------------------------

void ServerClient::shown(const RunEvents::Question &question)
{
    m_onScreen = int(qMin<qint64>(question.ordinal, Protocol::MaxOrdinal));
    beat();
}

void ServerClient::beat()
{
    if (!m_current || m_current->run.end || m_beatInFlight)
        return;
    m_beatInFlight = true;
    const QByteArray body = Protocol::Beat{m_onScreen, m_away}.toJson();
    send(Protocol::BeatRoute, &body, m_current->run.token, MaxSmallReply, m_transferMs,
         [this](const Result &r) {
             m_beatInFlight = false;
             // Ended on the server (the teacher ended it, or its time): none left.
             if (r.kind == Result::Refused && r.error.code == Protocol::Ended)
                 Q_EMIT beaten(0);
             if (r.kind != Result::Ok)
                 return;
             if (const std::optional<Protocol::BeatReply> reply =
                     Protocol::BeatReply::fromJson(r.body))
                 Q_EMIT beaten(reply->left);
         });
}

void ServerClient::switchedAway(qint64 count)
{
    if (m_countsSwitches)
        m_away = int(qMin<qint64>(count, Protocol::MaxAway));
}

void ServerClient::answered(const RunEvents::Answered &answer)
{
    Delivery *d = m_current;
    // The question on screen when the pupil left was never answered: the server ends the
    // run without it.
    if (!d || d->run.end || (!answer.answered && !answer.onScreen))
        return;
    Protocol::AnswerRequest a;
    a.ordinal = int(answer.question.ordinal);
    if (a.ordinal != int(d->run.answers.size()) + 1)
        return;
    if (answer.question.typed)
        a.typed = answer.typedText.left(Protocol::MaxTyped);
    else
        a.ticked = answer.ticked;
    a.onScreen = answer.onScreen;
    d->run.answers.push_back(a);
    // On disk before it goes.
    if (const QString why = Outbox::save(m_outbox, d->run); !why.isEmpty())
        warn(QStringLiteral("the outbox %1 cannot be written: %2").arg(m_outbox, why));
    pump(d);
}

void ServerClient::ended(const RunEvents::Ended &ended)
{
    Delivery *d = m_current;
    m_beats.stop();
    if (d && d->done && !d->refusal.isEmpty())
        Q_EMIT endedWaiting(d->refusal);
    if (!d || d->run.end || d->done)
        return;
    d->run.end = Protocol::EndRequest{endingName(ended.ending), int(d->run.answers.size())};
    if (const QString why = Outbox::save(m_outbox, d->run); !why.isEmpty())
        warn(QStringLiteral("the outbox %1 cannot be written: %2").arg(m_outbox, why));
    pump(d);
}

// ---- Delivery ------------------------------------------------------------------

void ServerClient::deliverWaiting()
{
    if (!m_urlError.isEmpty())
        return;
    for (const QString &file : Outbox::waiting(m_outbox)) {
        const std::optional<Outbox::Run> run = Outbox::load(file);
        // Only to the server the lab's settings name, with their pin: a file of the pupil's
        // own making points nowhere else.
        if (!run || run->server != m_url.toString() ||
            QDir(m_outbox).filePath(run->fileName()) != file)
            continue;
        bool known = false;
        for (const auto &d : m_deliveries)
            known = known || d->run.token == run->token;
        if (!known)
            pump(deliveryFor(*run, false));
    }
}

ServerClient::Delivery *ServerClient::deliveryFor(const Outbox::Run &run, bool current)
{
    auto d = std::make_unique<Delivery>();
    d->run = run;
    d->current = current;
    d->retry.setSingleShot(true);
    Delivery *raw = d.get();
    connect(&d->retry, &QTimer::timeout, this, [this, raw] { pump(raw); });
    m_deliveries.push_back(std::move(d));
    return raw;
}

void ServerClient::retryNow()
{
    for (const auto &d : m_deliveries)
        if (d->retry.isActive()) {
            d->retry.stop();
            pump(d.get());
        }
}

bool ServerClient::busy() const
{
    for (const auto &d : m_deliveries)
        if (!d->done &&
            (d->inFlight || d->run.acknowledged < int(d->run.answers.size()) || d->run.end))
            return true;
    return false;
}

void ServerClient::settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void ServerClient::pump(Delivery *d)
{
    if (d->inFlight || d->done || d->retry.isActive())
        return;
    Outbox::Run &run = d->run;
    if (run.acknowledged < int(run.answers.size()) && !d->endedOnServer) {
        const Protocol::AnswerRequest &a = run.answers[size_t(run.acknowledged)];
        const QByteArray body = a.toJson();
        d->inFlight = true;
        send(Protocol::AnswerRoute, &body, run.token, MaxSmallReply, m_transferMs,
             [this, d, ordinal = a.ordinal](const Result &r) {
                 d->inFlight = false;
                 if (r.kind == Result::Ok) {
                     const std::optional<Protocol::AnswerReply> reply =
                         Protocol::AnswerReply::fromJson(r.body);
                     if (!reply || reply->ordinal != ordinal)
                         return failed(d, Result(), false);
                     ++d->run.acknowledged;
                     d->retries = 0;
                     d->failing = false;
                     Outbox::save(m_outbox, d->run);
                     report(d);
                     return pump(d);
                 }
                 if (r.kind == Result::Refused && r.error.code == Protocol::Ended) {
                     // The server ended the run at its deadline: the rest is too late.
                     d->endedOnServer = true;
                     return pump(d);
                 }
                 failed(d, r, r.kind == Result::Refused && r.error.code != Protocol::TooMany);
             });
        return;
    }
    if (run.end) {
        if (d->endedOnServer)
            run.end->answers = run.acknowledged;
        const QByteArray body = run.end->toJson();
        d->inFlight = true;
        send(Protocol::EndRoute, &body, run.token, MaxSmallReply, m_transferMs,
             [this, d](const Result &r) {
                 d->inFlight = false;
                 if (r.kind == Result::Ok) {
                     const std::optional<Protocol::EndReply> reply =
                         Protocol::EndReply::fromJson(r.body);
                     if (!reply)
                         return failed(d, Result(), false);
                     if (reply->withTeacher) {
                         finish(d);
                         if (d->current)
                             Q_EMIT endedWaiting(QStringLiteral("Ответы приняты. Результат — "
                                                                "у учителя."));
                         return;
                     }
                     RunEvents::Ended result;
                     result.ending = reply->ending == Protocol::EndTime ? Outcome::Ending::Time
                                     : reply->ending == Protocol::EndLeft
                                         ? Outcome::Ending::Exit
                                         : Outcome::Ending::Finished;
                     result.points = reply->points;
                     result.maximum = reply->maximum;
                     result.grade = reply->grade;
                     result.exact = {reply->points * Outcome::Points::Unit + reply->sixtieths};
                     finish(d);
                     if (d->current)
                         Q_EMIT graded(result);
                     return;
                 }
                 // The server lacks answers it acknowledged (it lost them): those again.
                 if (r.kind == Result::Refused && r.error.code == Protocol::Missing &&
                     r.error.have && *r.error.have >= 0 &&
                     *r.error.have < int(d->run.answers.size()) && d->rewinds < MaxRewinds &&
                     !d->endedOnServer) {
                     ++d->rewinds;
                     d->run.acknowledged = qMin(d->run.acknowledged, *r.error.have);
                     Outbox::save(m_outbox, d->run);
                     return pump(d);
                 }
                 failed(d, r, r.kind == Result::Refused && r.error.code != Protocol::TooMany);
             });
        return;
    }
    // All there, and no end: a run an earlier start left open, which the server ends itself.
    if (!d->current)
        finish(d);
    else
        report(d);
}

void ServerClient::failed(Delivery *d, const Result &r, bool permanent)
{
    if (permanent) {
        warn(QStringLiteral("the class server refused run %1 (%2); its answers are kept in %3")
                 .arg(d->run.run, r.error.code.isEmpty() ? QString::number(r.status) : r.error.code,
                      m_outbox));
        Outbox::setAside(m_outbox, d->run);
        d->done = true;
        d->refusal = QStringLiteral("Сервер не принял ответы. Позовите учителя.");
        if (d->current) {
            Q_EMIT waiting(false);
            Q_EMIT endedWaiting(d->refusal);
        }
        return;
    }
    d->failing = true;
    const int factor = qMin(1 << qMin(d->retries, 8), MaxRetryFactor);
    ++d->retries;
    d->retry.start(m_firstRetryMs * factor);
    report(d);
}

void ServerClient::finish(Delivery *d)
{
    d->done = true;
    d->retry.stop();
    Outbox::remove(m_outbox, d->run);
    if (d->current)
        Q_EMIT waiting(false);
}

// What the form shows of the open run: answers waiting, a result that cannot come now.
void ServerClient::report(Delivery *d)
{
    if (!d->current)
        return;
    const bool unsent = d->run.acknowledged < int(d->run.answers.size()) || d->run.end;
    Q_EMIT waiting(d->failing && unsent);
    if (d->run.end && d->failing && !d->waitingSaid) {
        d->waitingSaid = true;
        Q_EMIT endedWaiting(QString());
    }
}
