// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ClassServer.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "questions/QuestionDraw.h"
#include "results/Journal.h"
#include "run/ClassName.h"
#include "run/Scoring.h"
#include "run/TypedAnswer.h"
#include "server/Certificate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>

#include <QUrlQuery>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr qint64 AliveEveryMs = 5000;
constexpr qint64 MaxRunFileBytes = 1024 * 1024;
// What one request may send: its body and a header of a browser's size.
constexpr qint64 MaxRequestBytes = Protocol::MaxBody + 32 * 1024;
constexpr char UnansweredBytes[] = "ormivarUnansweredBytes";
constexpr char Cut[] = "ormivarCut";
constexpr char KeyCookie[] = "ormivar_key";
constexpr char Idle[] = "ormivarIdle";
constexpr char DeadlineTimer[] = "ormivarDeadline";
// Connections a year group holds at once: a thousand pupils and the teacher's browser.
constexpr int YearGroup = 1100;
constexpr int PageKeyBytes = 16;

// Whether a presented secret is the teacher's, in time that does not depend on where they
// differ: both hashed to one length first.
bool sameSecret(const QByteArray &given, const QString &secret)
{
    if (secret.isEmpty())
        return false;
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(secret.toLatin1(), QCryptographicHash::Sha256);
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The teacher's secret as a request carries it: ?key= in the link, else the cookie.
ClassServer::Teacher teacherOf(const QHttpServerRequest &request)
{
    const QString inLink = QUrlQuery(request.url()).queryItemValue(QStringLiteral("key"));
    if (!inLink.isEmpty())
        return {inLink.toLatin1(), true};
    for (const QByteArray &part : request.value("Cookie").split(';')) {
        const QByteArray c = part.trimmed();
        if (c.startsWith(QByteArray(KeyCookie) + '='))
            return {c.mid(int(sizeof KeyCookie)), false};
    }
    return {};
}

QString randomHex(int bytes)
{
    // Left uninitialized because the loop fills each byte. The text is twice as long as the count:
    // 8 bytes give 16 hex digits.
    QByteArray b(bytes, Qt::Uninitialized);
    for (char &c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

// The results folder made with its parents, as the teacher named it; else exactly why not.
QString makeResultsDir(const QString &dir)
{
    const QFileInfo info(dir);
    const QString shownDir = QDir::toNativeSeparators(dir);
    if (info.isDir())
        return info.isWritable()
                   ? QString()
                   : QStringLiteral("в папку результатов %1 нельзя записывать").arg(shownDir);
    if (info.exists())
        return QStringLiteral("%1 — не папка, а файл; укажите папку результатов").arg(shownDir);
    // The nearest part of the path that is there says why it cannot be made.
    QFileInfo parent(info.absolutePath());
    while (!parent.exists() && parent.absoluteFilePath() != parent.absolutePath())
        parent = QFileInfo(parent.absolutePath());
    if (!QDir().mkpath(dir)) {
        const QString at = QDir::toNativeSeparators(parent.absoluteFilePath());
        if (!parent.isDir())
            return QStringLiteral("папку результатов %1 не создать: %2 — файл, а не папка")
                .arg(shownDir, at);
        if (!parent.isWritable())
            return QStringLiteral("папку результатов %1 не создать: в папке %2 нельзя "
                                  "создавать папки")
                .arg(shownDir, at);
        return QStringLiteral("папку результатов %1 не создать").arg(shownDir);
    }
    return QString();
}

// A PC as the limits count it: an IPv4 pupil seen through a dual-stack socket as itself.
QString pcOf(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : peer.toString();
}

// What a log line shows of a path: short, printable.
QString shown(const QString &path)
{
    QString s = path.left(100);
    for (QChar &c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || !c.isPrint())
            c = u'?';
    return path.size() > 100 ? s + QStringLiteral("…") : s;
}

// Four digits as always; all six when a fifth or sixth box moved.
QString ticksOrder(const QuestionDraw::Order &o)
{
    const bool four = o[4] == 4 && o[5] == 5;
    QString s;
    for (int k = 0; k < (four ? 4 : int(o.size())); ++k)
        s += QChar(u'0' + o[size_t(k)]);
    return s;
}

std::optional<QuestionDraw::Order> orderOf(const QString &s)
{
    if (s.size() != 4 && s.size() != QuestionModel::MaxVariants)
        return std::nullopt;
    QuestionDraw::Order o = QuestionDraw::fileOrder();
    int seen = 0;
    for (int k = 0; k < int(s.size()); ++k) {
        const int v = s[k].unicode() - u'0';
        if (v < 0 || v >= int(s.size()) || (seen & (1 << v)))
            return std::nullopt;
        seen |= 1 << v;
        o[size_t(k)] = v;
    }
    return o;
}

Outcome::Ending endingOf(const QString &protocol)
{
    if (protocol == Protocol::EndFinished)
        return Outcome::Ending::Finished;
    if (protocol == Protocol::EndTime)
        return Outcome::Ending::Time;
    if (protocol == Protocol::EndLesson)
        return Outcome::Ending::LessonEnded;
    return Outcome::Ending::Exit;
}

} // namespace

ClassServer::ClassServer(Options options, QObject *parent)
    : QAbstractHttpServer(parent), m_options(std::move(options)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    if (m_options.dataDir.isEmpty())
        m_options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/ormivar");
    // Only set up here; start() starts the timer once the server is listening, so tick never runs
    // without an open lesson.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ClassServer::tick);
}

ClassServer::~ClassServer()
{
    // An empty folder name means that no lesson was opened or that openLesson failed, and then
    // nothing may be written. Otherwise this last save stamps the time of leaving, from which the
    // next start measures how long the server was down.
    if (!m_lessonDir.isEmpty())
        saveLesson();
}

QString ClassServer::teacherLink() const
{
    return QStringLiteral("https://127.0.0.1:%1/?key=%2").arg(m_port).arg(m_pageKey);
}

QString ClassServer::address() const
{
    const std::vector<Address> all = addresses();
    return all.front().url;
}

std::vector<ClassServer::Address> ClassServer::addresses() const
{
    auto url = [this](const QString &host) {
        return QStringLiteral("https://%1:%2").arg(host).arg(m_port);
    };
    const QHostAddress &listened = m_options.address;
    if (listened != QHostAddress::Any && listened != QHostAddress::AnyIPv4 &&
        listened != QHostAddress::AnyIPv6)
        return {{url(listened.protocol() == QAbstractSocket::IPv6Protocol
                         ? u'[' + listened.toString() + u']'
                         : listened.toString()),
                 {}}};
    // A teacher's PC with Docker or a virtual machine has their bridges too: handed to the
    // class, such an address leads nowhere.
    static const char *const virtualPrefixes[] = {"docker",  "virbr", "veth",  "br-",
                                                  "vboxnet", "vmnet", "lxcbr", "lxdbr"};
    std::vector<Address> real, virtuals;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        bool isVirtual = false;
        for (const char *prefix : virtualPrefixes)
            isVirtual = isVirtual || i.name().startsWith(QLatin1String(prefix));
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                (isVirtual ? virtuals : real)
                    .push_back({url(e.ip().toString()), isVirtual ? i.name() : QString()});
    }
    real.insert(real.end(), virtuals.begin(), virtuals.end());
    if (real.empty())
        real.push_back({url(QHostInfo::localHostName()), {}});
    return real;
}

bool ClassServer::start(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
#ifdef Q_OS_WIN
    // Qt takes OpenSSL's TLS where its plugin and DLLs are there. Schannel is left to the
    // pupil's side alone: under Wine it serves no handshake, so a server on it is never tested.
    if (QSslSocket::activeBackend() != QStringLiteral("openssl"))
        return fail(QStringLiteral("нет TLS OpenSSL (tls\\qopensslbackend.dll, libssl-3-x64.dll, "
                                   "libcrypto-3-x64.dll рядом с программой)"));
#endif
    m_formToken = randomHex(PageKeyBytes);
    m_bank = ServedTest::read(m_options.testFile, m_options.labRules, m_options.labLocked);
    if (!m_bank.error.isEmpty())
        return fail(QStringLiteral("%1: %2").arg(m_options.testFile, m_bank.error));
    if (const QString why = makeResultsDir(m_options.resultsDir); !why.isEmpty())
        return fail(why);
    const Certificate::Pair pair = Certificate::ensure(
        m_options.dataDir + QStringLiteral("/server"), Certificate::hostNames());
    if (!pair)
        return fail(pair.error);
    m_certificate = pair.certificate;
    m_pin = Protocol::pinOf(m_certificate);
    QString why;
    // Codes with no list would be codes of nobody: the teacher meant a list.
    if (m_options.rosterCodes && m_options.rosterFile.isEmpty())
        return fail(QStringLiteral("личные коды (--roster-codes) даются ученикам из списка "
                                   "класса: укажите его, --roster FILE"));
    if (!m_options.rosterFile.isEmpty()) {
        m_roster = Roster::read(m_options.rosterFile, &why);
        if (!m_roster)
            return fail(why);
    }
    if (!openLesson(&why)) {
        m_lessonDir.clear(); // nothing of it is written on the way out
        return fail(why);
    }
    if (m_roster && m_options.rosterCodes && !openRoster(&why))
        return fail(why);
    removeOldLessons();
    // From here on every write of a run goes through one thread, in order.
    if (!QDir().mkpath(logDir()))
        return fail(
            QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(logDir())));
    m_writer = std::make_unique<GroupWriter>(logDir(), m_runsDir);
    qint64 files = 0;
    const int cap = connectionCap(&files);
    if (m_options.connections <= 0) {
        m_options.connections = cap;
        if (cap < YearGroup)
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("Процессу разрешено открыть только %1 файлов: "
                                                   "одновременно подключатся не больше %2 "
                                                   "учеников (ulimit -Hn)")
                                        .arg(files)
                                        .arg(cap)));
    }
    // Our own listening socket, so that a class connecting at once is not held to Qt's
    // defaults (a backlog of 50, 30 connections pending) nor a silent connection to none.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(pair.certificate);
    tls.setPrivateKey(pair.key);
    tls.setProtocol(QSsl::SecureProtocols);
    // The server asks no certificate of the pupils: no authorities in the context Qt makes for
    // each connection.
    tls.setCaCertificates({});
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // X25519, then P-256: as strong as a class needs, offered by every browser and by the
    // pupil's program, and a few times cheaper than P-384, which a system's OpenSSL settings
    // may put first; the handshakes of a class connecting at once all run on this thread.
    QList<QSslEllipticCurve> curves;
    for (const char *name : {"X25519", "prime256v1"})
        if (const auto c = QSslEllipticCurve::fromShortName(QString::fromLatin1(name)); c.isValid())
            curves << c;
    tls.setEllipticCurves(curves);
    auto *ssl = new QSslServer(this);
    ssl->setSslConfiguration(tls);
    ssl->setHandshakeTimeout(m_options.handshakeMs);
    ssl->setMaxPendingConnections(m_options.connections);
    // The kernel holds a year group's connections until they are taken (it cuts this to
    // net.core.somaxconn).
    ssl->setListenBacklogSize(4096);
    if (!ssl->listen(m_options.address, m_options.port)) {
        const QString why = ssl->errorString();
        delete ssl;
        return fail(QStringLiteral("не удалось слушать %1, порт %2: %3")
                        .arg(m_options.address.toString())
                        .arg(m_options.port)
                        .arg(why));
    }
    m_port = ssl->serverPort();
    // Qt's parser keeps a request's header and body whole, however long: a connection is
    // cut once it sends more than one request may hold before it is answered.
    connect(ssl, &QSslServer::startedEncryptionHandshake, this, &ClassServer::bound);
    bind(ssl);
    m_timer.start();
    tick();
    return true;
}

void ClassServer::bound(QSslSocket *socket)
{
    // A PC holding connections it never uses keeps no other pupil out: a few each, a bound
    // in all, and each closed when its handshake or a request takes too long.
    // This PC itself (the teacher's browser, a benchmark's class) is held to the bound in all.
    const QString pc = pcOf(socket->peerAddress());
    const bool here = pc == QHostAddress(QHostAddress::LocalHost).toString() ||
                      pc == QHostAddress(QHostAddress::LocalHostIPv6).toString();
    if ((!here && m_connections.value(pc) >= m_options.connectionsPerAddress) ||
        m_openConnections >= m_options.connections) {
        error(QString(Protocol::TooMany), socket->peerAddress(), "-",
              QStringLiteral("(соединение)"), QStringLiteral("открыто слишком много соединений"));
        QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
        return;
    }
    // A reply goes out at once, not after the pupil's acknowledgement of the last one.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++m_connections[pc];
    ++m_openConnections;
    connect(socket, &QObject::destroyed, this, [this, pc] {
        --m_openConnections;
        if (--m_connections[pc] <= 0)
            m_connections.remove(pc);
    });
    auto *deadline = new QTimer(socket);
    deadline->setObjectName(QString::fromLatin1(DeadlineTimer));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket] {
        error(QString(Protocol::TooMany), socket->peerAddress(), "-",
              QStringLiteral("(соединение)"), QStringLiteral("запрос не пришёл вовремя"));
        socket->abort();
    });
    socket->setProperty(Idle, false);
    deadline->start(m_options.handshakeMs + m_options.requestMs);
    // Connected before Qt's own reader, which is connected once the handshake is done.
    connect(socket, &QIODevice::readyRead, this, [this, socket, deadline] {
        if (socket->property(Idle).toBool()) {
            socket->setProperty(Idle, false);
            deadline->start(m_options.requestMs);
        }
        const qint64 n = socket->property(UnansweredBytes).toLongLong() + socket->bytesAvailable();
        socket->setProperty(UnansweredBytes, n);
        if (n <= MaxRequestBytes || socket->property(Cut).toBool())
            return;
        socket->setProperty(Cut, true);
        const Reply r = error(QString(Protocol::TooLarge), socket->peerAddress(), "?",
                              QStringLiteral("(запрос длиннее %1 байт)").arg(MaxRequestBytes));
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body);
        socket->flush();
        // After Qt's reader has had this chunk: it reads on from a socket it was told of.
        QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
    });
}

bool ClassServer::openLesson(QString *error)
{
    const QString results = QFileInfo(m_options.resultsDir).absoluteFilePath();
    const QString hash = Protocol::sha256Hex(results.toUtf8()).left(16);
    m_lessonDir = m_options.dataDir + QStringLiteral("/lessons/") + hash;
    m_runsDir = m_lessonDir + QStringLiteral("/runs");
    // Two servers on one folder would each write its runs over the other's. A lock of a
    // process that is gone (killed, the PC switched off) is taken over.
    QDir().mkpath(m_options.dataDir + QStringLiteral("/lessons"));
    m_lock = std::make_unique<QLockFile>(m_lessonDir + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        *error = QStringLiteral("для папки %1 уже запущен сервер класса")
                     .arg(QDir::toNativeSeparators(results));
        m_lessonDir.clear();
        return false;
    }
    // What a killed server had taken but not yet put in its place goes there first.
    const Journal::WriteLog::Replayed replayed =
        Journal::WriteLog::replay(logDir(), {m_runsDir, m_options.resultsDir});
    if (!replayed.error.isEmpty()) {
        *error = QStringLiteral("не удалось восстановить записи прошлого запуска: %1")
                     .arg(replayed.error);
        return false;
    }
    if (replayed.refused > 0)
        Console::print(stderr, QStringLiteral("В журнале прошлого запуска %1 записей не для этого "
                                              "урока, пропущены\n")
                                   .arg(replayed.refused));
    const qint64 t = now();
    QFile lesson(m_lessonDir + QStringLiteral("/lesson.json"));
    QJsonObject o;
    if (lesson.open(QIODevice::ReadOnly) && lesson.size() < MaxRunFileBytes)
        o = QJsonDocument::fromJson(lesson.readAll()).object();
    lesson.close();
    const QString code = o.value(QStringLiteral("code")).toString();
    const bool same = o.value(QStringLiteral("sha256")).toString() == m_bank.sha256 &&
                      code.size() == Protocol::CodeDigits;
    if (!same && QFileInfo::exists(m_lessonDir)) {
        // Another test in the same folder: a new lesson; the old one's state stays aside.
        const QString aside = m_lessonDir + QStringLiteral(".") + QString::number(t);
        if (!QDir().rename(m_lessonDir, aside)) {
            *error = QStringLiteral("не удалось отложить прошлый урок в %1")
                         .arg(QDir::toNativeSeparators(aside));
            return false;
        }
    }
    if (!QDir().mkpath(m_runsDir)) {
        *error =
            QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(m_runsDir));
        return false;
    }
    QFile::setPermissions(m_lessonDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString key = o.value(QStringLiteral("pageKey")).toString();
    m_pageKey = same && key.size() == 2 * PageKeyBytes ? key : randomHex(PageKeyBytes);
    if (same) {
        m_resumed = true;
        m_code = code;
        m_started = qint64(o.value(QStringLiteral("started")).toDouble());
        const qint64 alive = qint64(o.value(QStringLiteral("alive")).toDouble());
        const qint64 down = alive > 0 && alive < t ? t - alive : 0;
        const QStringList files =
            QDir(m_runsDir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString &f : files) {
            QFile file(m_runsDir + u'/' + f);
            Run run;
            if (file.size() > MaxRunFileBytes || !file.open(QIODevice::ReadOnly) ||
                !loadRun(QJsonDocument::fromJson(file.readAll()).object(), run)) {
                Console::print(
                    stderr,
                    QStringLiteral("Файл попытки %1 не читается, пропущен\n").arg(file.fileName()));
                continue;
            }
            // The time the server was down is not the pupil's, while the run's time is not
            // over: a run whose deadline and grace passed meanwhile ends by time, with the
            // answers it had, as the server's timer would have ended it.
            const bool over = !run.ended && t > run.deadline + m_options.graceSeconds * 1000;
            if (over) {
                const QString why = finish(run, QString(Protocol::EndTime), run.deadline);
                if (!why.isEmpty())
                    Console::print(stderr, why + u'\n');
                else
                    ++m_endedWhileDown;
            } else if (!run.ended && down > 0) {
                run.deadline += down;
                saveRun(run);
            }
            m_byToken.insert(run.tokenSha256, run.id);
            ++m_attempts[pupilKey(run)];
            if (!run.peer.isEmpty())
                ++m_perPc[run.peer];
            m_runs.emplace(run.id, std::move(run));
        }
    } else {
        m_code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10,
                                          QLatin1Char('0'));
        m_started = t;
    }
    const QString why = saveLesson();
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    return true;
}

// Only lessons the teacher ended (endLesson wrote every run's record before it set the lesson
// aside); one set aside for another test may hold runs never written, and stays.
void ClassServer::removeOldLessons()
{
    static const QRegularExpression ended(QStringLiteral("^[0-9a-f]{16}\\.ended-([0-9]{1,15})$"));
    const QString lessons = m_options.dataDir + QStringLiteral("/lessons");
    const qint64 keep = qint64(m_options.keepDays) * 24 * 3600 * 1000;
    const qint64 t = now();
    const QFileInfoList all =
        QDir(lessons).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &lesson : all) {
        const QRegularExpressionMatch m = ended.match(lesson.fileName());
        if (!m.hasMatch() || lesson.isSymLink())
            continue;
        if (t - m.captured(1).toLongLong() < keep && m_options.keepDays > 0)
            continue;
        if (QDir(lesson.filePath()).removeRecursively())
            ++m_removedLessons;
    }
}

QString ClassServer::saveLesson()
{
    m_lastAlive = now();
    const QJsonObject o{{QStringLiteral("code"), m_code},
                        {QStringLiteral("sha256"), m_bank.sha256},
                        {QStringLiteral("pageKey"), m_pageKey},
                        {QStringLiteral("test"), m_bank.path},
                        {QStringLiteral("started"), double(m_started)},
                        {QStringLiteral("alive"), double(m_lastAlive)}};
    const QString why = Journal::replaceFile(m_lessonDir, QStringLiteral("lesson.json"),
                                             QJsonDocument(o).toJson(QJsonDocument::Compact));
    return why.isEmpty() ? QString()
                         : QStringLiteral("не удалось записать урок в %1: %2")
                               .arg(QDir::toNativeSeparators(m_lessonDir), why);
}

QString ClassServer::pupilKey(const QString &name, const QString &klass) const
{
    // «Петров», «петров» and «Пeтров» with a Latin e are one pupil, as in the report.
    return ClassName::key(name) + u'\n' + ClassName::key(klass);
}

QString ClassServer::pupilKey(const Run &run) const
{
    return run.rosterId.isEmpty() ? pupilKey(run.name, run.klass)
                                  : QStringLiteral("roster:") + run.rosterId;
}

QString ClassServer::otherPc(const Run &run) const
{
    // The pupil's first run names their PC; a later one from elsewhere says so.
    const QString key = pupilKey(run);
    const Run *first = nullptr;
    for (const auto &[id, r] : m_runs)
        if (pupilKey(r) == key && (!first || r.begun < first->begun))
            first = &r;
    if (!first || first == &run || (first->peer == run.peer && first->host == run.host))
        return QString();
    return run.host.isEmpty() ? run.peer : run.host;
}

QString ClassServer::personalCodeOf(const QString &name, const QString &klass) const
{
    const Roster::Entry *e = m_roster ? m_roster->find(name, klass) : nullptr;
    return e ? m_codes.value(e->id) : QString();
}

bool ClassServer::openRoster(QString *error)
{
    // Kept with the lesson: a restart keeps the slips already handed out.
    const QString file = m_lessonDir + QStringLiteral("/codes.json");
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
        static const QRegularExpression digits(QStringLiteral("^[0-9]{4}$"));
        for (auto i = o.begin(); i != o.end(); ++i)
            if (digits.match(i.value().toString()).hasMatch())
                m_codes.insert(i.key(), i.value().toString());
    }
    m_codes = Roster::withCodes(*m_roster, m_codes);
    QJsonObject o;
    for (auto i = m_codes.cbegin(); i != m_codes.cend(); ++i)
        o.insert(i.key(), i.value());
    QString why = Journal::replaceFile(m_lessonDir, QStringLiteral("codes.json"),
                                       QJsonDocument(o).toJson(QJsonDocument::Compact));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (why.isEmpty()) {
        m_slips = m_lessonDir + QStringLiteral("/codes.pdf");
        why = Roster::writeSlips(*m_roster, m_codes, m_slips);
    }
    if (!why.isEmpty())
        *error = QStringLiteral("личные коды не записать: %1").arg(why);
    return why.isEmpty();
}

int ClassServer::openRuns() const
{
    int n = 0;
    for (const auto &[id, run] : m_runs)
        n += run.ended ? 0 : 1;
    return n;
}

void ClassServer::tick()
{
    const qint64 t = now();
    const qint64 grace = m_options.graceSeconds * 1000;
    // Said once each time it changes: the answers are safe in the log meanwhile.
    if (const QString settle = m_writer ? m_writer->settleError() : QString();
        settle != m_settleSaid) {
        m_settleSaid = settle;
        if (!settle.isEmpty())
            Console::print(stderr, settleWarning() + u'\n');
    }
    for (auto &[id, run] : m_runs)
        if (!run.ended && !run.finishing && t > run.deadline + grace) {
            const QString why = finish(run, QString(Protocol::EndTime));
            if (!why.isEmpty())
                Console::print(stderr, why + u'\n');
        }
    if (t - m_lastAlive >= AliveEveryMs) {
        const QString why = saveLesson();
        if (!why.isEmpty())
            Console::print(stderr, why + u'\n');
    }
    while (!m_hellos.empty() && t - m_hellos.front().at > qint64(Protocol::HelloSeconds) * 1000)
        m_hellos.pop_front();
    // An address's wrong codes are forgotten after a minute.
    for (auto *wrong : {&m_wrongCodes, &m_wrongByPc})
        for (auto i = wrong->begin(); i != wrong->end();)
            i = i->empty() || t - i->back() > 60 * 1000 ? wrong->erase(i) : std::next(i);
    for (auto i = m_begins.begin(); i != m_begins.end();)
        i = i->empty() || t - i->back() > qint64(Protocol::BeginWindowSeconds) * 1000
                ? m_begins.erase(i)
                : std::next(i);
}

// --- runs on disk -------------------------------------------------------------------------

QJsonObject ClassServer::runJson(const Run &run)
{
    QJsonArray numbers, orders, answers;
    for (qint64 n : run.draw.numbers)
        numbers.append(double(n));
    for (const auto &o : run.draw.orders)
        orders.append(ticksOrder(o));
    for (const Answer &a : run.answers) {
        QJsonObject o = a.request.toObject();
        o.insert(QStringLiteral("late"), a.late);
        o.insert(QStringLiteral("scored"), a.scored);
        // Twelfths as before; sixtieths only for a fifth or a sixth of a question.
        if (a.points.sixtieths % 5 == 0)
            o.insert(QStringLiteral("twelfths"), double(a.points.sixtieths / 5));
        else
            o.insert(QStringLiteral("sixtieths"), double(a.points.sixtieths));
        answers.append(o);
    }
    QJsonObject o{{QStringLiteral("id"), run.id},
                  {QStringLiteral("token"), run.tokenSha256},
                  {QStringLiteral("name"), run.name},
                  {QStringLiteral("klass"), run.klass},
                  {QStringLiteral("host"), run.host},
                  {QStringLiteral("login"), run.login},
                  {QStringLiteral("peer"), run.peer},
                  {QStringLiteral("seed"), double(run.draw.seed)},
                  {QStringLiteral("numbers"), numbers},
                  {QStringLiteral("orders"), orders},
                  {QStringLiteral("begun"), double(run.begun)},
                  {QStringLiteral("deadline"), double(run.deadline)},
                  {QStringLiteral("budget"), double(run.budget)},
                  {QStringLiteral("answers"), answers}};
    if (!run.actions.isEmpty())
        o.insert(QStringLiteral("actions"), run.actions);
    if (!run.rosterId.isEmpty())
        o.insert(QStringLiteral("roster"), run.rosterId);
    if (run.away)
        o.insert(QStringLiteral("away"), *run.away);
    if (run.ended)
        o.insert(QStringLiteral("ended"),
                 QJsonObject{{QStringLiteral("at"), double(run.endedAt)},
                             {QStringLiteral("record"), run.record},
                             {QStringLiteral("result"),
                              QJsonDocument::fromJson(run.result.toJson()).object()}});
    return o;
}

bool ClassServer::loadRun(const QJsonObject &o, Run &run) const
{
    run.id = o.value(QStringLiteral("id")).toString();
    run.tokenSha256 = o.value(QStringLiteral("token")).toString();
    run.name = o.value(QStringLiteral("name")).toString();
    run.klass = o.value(QStringLiteral("klass")).toString();
    run.host = o.value(QStringLiteral("host")).toString();
    run.login = o.value(QStringLiteral("login")).toString();
    run.peer = o.value(QStringLiteral("peer")).toString();
    run.rosterId = o.value(QStringLiteral("roster")).toString();
    run.draw.seed = quint32(o.value(QStringLiteral("seed")).toDouble());
    run.begun = qint64(o.value(QStringLiteral("begun")).toDouble());
    run.deadline = qint64(o.value(QStringLiteral("deadline")).toDouble());
    run.budget = qint64(o.value(QStringLiteral("budget")).toDouble());
    run.lastSeen = 0;
    run.actions = o.value(QStringLiteral("actions")).toArray();
    if (const QJsonValue away = o.value(QStringLiteral("away")); away.isDouble())
        run.away = qBound(0, away.toInt(), Protocol::MaxAway);
    if (!Protocol::isRunId(run.id) || run.tokenSha256.size() != 64 || run.name.isEmpty())
        return false;
    const qint64 count = qint64(m_bank.blocks.size());
    for (const QJsonValue &v : o.value(QStringLiteral("numbers")).toArray()) {
        const qint64 n = qint64(v.toDouble());
        if (n < 1 || n > count)
            return false;
        run.draw.numbers.push_back(n);
    }
    for (const QJsonValue &v : o.value(QStringLiteral("orders")).toArray()) {
        const auto order = orderOf(v.toString());
        if (!order)
            return false;
        run.draw.orders.push_back(*order);
    }
    if (run.draw.numbers.empty() || run.draw.numbers.size() != run.draw.orders.size())
        return false;
    for (const QJsonValue &v : o.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject a = v.toObject();
        const auto request = Protocol::AnswerRequest::fromObject(a);
        if (!request || request->ordinal != int(run.answers.size()) + 1 ||
            request->ordinal > int(run.draw.numbers.size()))
            return false;
        run.answers.push_back({*request,
                               a.value(QStringLiteral("late")).toBool(),
                               a.value(QStringLiteral("scored")).toBool(),
                               {a.contains(QStringLiteral("sixtieths"))
                                    ? qint64(a.value(QStringLiteral("sixtieths")).toDouble())
                                    : qint64(a.value(QStringLiteral("twelfths")).toDouble()) * 5}});
    }
    const QJsonObject ended = o.value(QStringLiteral("ended")).toObject();
    if (!ended.isEmpty()) {
        const auto result = Protocol::EndReply::fromJson(
            QJsonDocument(ended.value(QStringLiteral("result")).toObject()).toJson());
        if (!result)
            return false;
        run.ended = true;
        run.result = *result;
        run.endedAt = qint64(ended.value(QStringLiteral("at")).toDouble());
        run.record = ended.value(QStringLiteral("record")).toString();
    }
    run.shown = int(run.answers.size());
    return true;
}

Journal::FileWrite ClassServer::runFile(const Run &run) const
{
    return {m_runsDir, run.id + QStringLiteral(".json"),
            QJsonDocument(runJson(run)).toJson(QJsonDocument::Compact)};
}

QString ClassServer::saveRun(const Run &run)
{
    return durable(runFile(run));
}

QString ClassServer::durable(Journal::FileWrite f)
{
    // Behind the writes still on their way, never before them: a file written beside the log
    // would be overwritten by an older copy from it after a crash.
    if (m_writer)
        return m_writer->writeNow({std::move(f)});
    return Journal::replaceFile(f.dir, f.name, f.bytes);
}

QString ClassServer::settleWarning() const
{
    return QStringLiteral("Файлы урока не записываются на место (%1). Ответы учеников сохранены "
                          "в журнале урока и будут записаны, как только это станет возможно.")
        .arg(m_writer ? m_writer->settleError() : QString());
}

QString ClassServer::logDir() const
{
    return m_lessonDir + QStringLiteral("/log");
}

ClassServer::Reply ClassServer::later(std::vector<Journal::FileWrite> files,
                                      std::function<Reply(const QString &why)> settle)
{
    if (!m_writer) { // not started: nothing waits
        QString why;
        for (const Journal::FileWrite &f : files)
            if (why.isEmpty())
                why = Journal::replaceFile(f.dir, f.name, f.bytes);
        return settle(why);
    }
    Reply r;
    r.later = std::make_shared<Later>();
    m_writer->write(std::move(files),
                    [later = r.later, settle = std::move(settle)](const QString &why) {
                        later->reply = settle(why);
                        if (later->ready)
                            later->ready();
                    });
    return r;
}

int ClassServer::connectionCap(qint64 *limit)
{
    // Each connection is one file; the lesson's own files, the certificate, the test and
    // the writer's group take the rest.
    constexpr qint64 Reserved = 64 + 256;
    qint64 files = 16384; // Windows: sockets are no files, and there is no such limit
#ifdef Q_OS_UNIX
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0) {
        if (r.rlim_cur < r.rlim_max) {
            rlimit raised = r;
            raised.rlim_cur = r.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                r = raised;
        }
        files = r.rlim_cur == RLIM_INFINITY ? qint64(1) << 20 : qint64(r.rlim_cur);
    }
#endif
    if (limit)
        *limit = files;
    return int(std::clamp<qint64>(files - Reserved, 16, 100000));
}

std::shared_ptr<ServedTest::Served> ClassServer::servedOf(Run &run)
{
    // Built when first needed: begin() fills it for a new run, but a run loaded from disk has only
    // its draw, from which the pictures' names have to be made again.
    if (!run.served)
        run.served = std::make_shared<ServedTest::Served>(ServedTest::serve(m_bank, run.draw));
    return run.served;
}

Outcome::Points ClassServer::pointsOf(const Run &run) const
{
    Outcome::Points p;
    for (const Answer &a : run.answers)
        if (a.scored)
            p = p + a.points;
    return p;
}

Journal::Record ClassServer::recordOf(const Run &run, const QString &ending, qint64 t) const
{
    const Outcome::Points points = pointsOf(run);
    const qint64 maximum = ServedTest::maximum(m_bank, run.draw);
    const Outcome::Ending e = endingOf(ending);
    Journal::Record r;
    r.program = QCoreApplication::applicationVersion();
    r.name = run.name;
    r.klass = run.klass;
    r.host = run.host;
    r.login = run.login;
    r.started = QDateTime::fromMSecsSinceEpoch(run.begun);
    r.ended = QDateTime::fromMSecsSinceEpoch(t);
    r.questionFile = m_bank.path;
    r.sha256 = m_bank.sha256;
    r.questionCount = qint64(m_bank.blocks.size());
    if (m_options.pick > 0 || m_options.shuffle)
        r.seed = run.draw.seed;
    r.pick = m_options.pick;
    r.shuffled = m_options.shuffle;
    for (const Answer &a : run.answers) {
        // An answer after the time is kept in the run's file, not counted in its record.
        if (a.late)
            continue;
        const qint64 ordinal = a.request.ordinal;
        const ServedTest::Block &b = ServedTest::blockOf(m_bank, run.draw, ordinal);
        const ServedTest::Keyed k = ServedTest::keyed(m_bank, run.draw, ordinal);
        const auto &order = run.draw.orders[size_t(ordinal - 1)];
        r.answers.append(Journal::answerOf(
            b.number, a.request.ticked, k.keyed, order, a.points, b.typed ? 0 : k.variants,
            a.scored || !a.request.onScreen,
            b.typed ? std::optional<QString>(a.request.typed.value_or(QString())) : std::nullopt,
            b.pictureLine >= 0 ? m_bank.pictures.at(b.picture).sha256 : QString(), b.single,
            b.worth));
    }
    r.points = points.floor();
    r.fraction = points.fraction();
    r.maximum = maximum;
    r.grade = Outcome::graded(e) ? Outcome::grade(points, maximum, m_bank.rules.grades) : 0;
    r.rules = m_bank.rules;
    r.rulesSet = m_bank.rulesSet;
    r.endedBy = e;
    r.settings = m_options.settings;
    r.locked = m_options.locked;
    r.teacherActions = run.actions;
    if (run.away)
        r.switchedAway = *run.away;
    return r;
}

ClassServer::Ended ClassServer::ending(const Run &run, const QString &said, qint64 at) const
{
    Ended e;
    const qint64 t = at >= 0 ? at : now();
    const qint64 asked = qint64(run.draw.numbers.size());
    const Outcome::Points points = pointsOf(run);
    const qint64 maximum = ServedTest::maximum(m_bank, run.draw);
    // Finished only with every question answered: a run cut short is one the pupil left.
    const QString ending = said == Protocol::EndFinished && qint64(run.answers.size()) < asked
                               ? QString(Protocol::EndLeft)
                               : said;
    const Journal::Record r = recordOf(run, ending, t);
    e.record = {m_options.resultsDir, Journal::uniqueName(r.started), r.toJson()};
    e.run = run;
    e.run.ended = true;
    e.run.finishing = false;
    e.run.endedAt = t;
    e.run.record = e.record.name;
    e.run.result = {points.floor(), maximum, Outcome::grade(points, maximum, m_bank.rules.grades),
                    points.fraction(), ending};
    return e;
}

QString ClassServer::finish(Run &run, const QString &said, qint64 at)
{
    Ended e = ending(run, said, at);
    const QString why = durable(e.record);
    if (!why.isEmpty())
        return QStringLiteral("Не удалось записать результат %1 в %2: %3")
            .arg(run.name, QDir::toNativeSeparators(m_options.resultsDir), why);
    Q_EMIT recordWritten(e.record.name, e.record.bytes);
    const QString saved = saveRun(e.run);
    if (!saved.isEmpty())
        return QStringLiteral("Не удалось записать попытку %1: %2").arg(run.id, saved);
    run = std::move(e.run);
    return QString();
}

ClassServer::Reply ClassServer::finishLater(Run &run, const QString &said,
                                            std::function<Reply(const QString &why)> settled)
{
    Ended e = ending(run, said, -1);
    run.finishing = true;
    // The record first, then the run that names it: both synced before either is renamed.
    std::vector<Journal::FileWrite> files{e.record, runFile(e.run)};
    return later(std::move(files), [this, e = std::move(e),
                                    settled = std::move(settled)](const QString &why) {
        const auto i = m_runs.find(e.run.id);
        if (i == m_runs.end())
            return settled(why);
        Run &run = i->second;
        run.finishing = false;
        if (!why.isEmpty())
            return settled(QStringLiteral("Не удалось записать результат %1 в %2: %3")
                               .arg(run.name, QDir::toNativeSeparators(m_options.resultsDir), why));
        Q_EMIT recordWritten(e.record.name, e.record.bytes);
        run.ended = true;
        run.endedAt = e.run.endedAt;
        run.record = e.run.record;
        run.result = e.run.result;
        return settled(QString());
    });
}

QStringList ClassServer::endLesson(int *ended)
{
    // The answers and ends on their way first, as their pupils will hear of them.
    if (m_writer)
        m_writer->flush();
    QStringList failed;
    int n = 0;
    for (auto &[id, run] : m_runs) {
        if (run.ended)
            continue;
        const QString why = finish(run, QString(Protocol::EndLesson));
        if (why.isEmpty())
            ++n;
        else
            failed << why;
    }
    if (ended)
        *ended = n;
    // Every file in its place and the log closed before its folder moves.
    if (m_writer && failed.isEmpty()) {
        m_writer->flush();
        if (const QString why = m_writer->settleError(); !why.isEmpty())
            failed << settleWarning();
        else
            m_writer.reset();
    }
    if (!failed.isEmpty() || m_lessonDir.isEmpty())
        return failed; // kept: the next start goes on with the runs not yet written
    // The lesson is over: its state aside, so that the next start is a new lesson.
    const QString aside = m_lessonDir + QStringLiteral(".ended-") + QString::number(now());
    if (!QDir().rename(m_lessonDir, aside))
        failed << QStringLiteral("не удалось отложить законченный урок %1")
                      .arg(QDir::toNativeSeparators(m_lessonDir));
    else
        m_lessonDir.clear();
    return failed;
}

Protocol::EndReply ClassServer::replyOf(const Run &run) const
{
    // The time is over when the server's clock says so, give or take a beat of the pupil's.
    const bool timeUp = run.endedAt + qint64(Protocol::BeatSeconds) * 1000 >= run.deadline;
    const bool told = run.result.ending == Protocol::EndFinished ||
                      (run.result.ending == Protocol::EndTime && timeUp);
    return told ? run.result : run.result.withheld();
}

// --- HTTP -----------------------------------------------------------------------------------

bool ClassServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    static const std::pair<QHttpServerRequest::Method, QByteArray> methods[] = {
        {QHttpServerRequest::Method::Get, "GET"},
        {QHttpServerRequest::Method::Post, "POST"},
        {QHttpServerRequest::Method::Put, "PUT"},
        {QHttpServerRequest::Method::Delete, "DELETE"},
        {QHttpServerRequest::Method::Head, "HEAD"},
        {QHttpServerRequest::Method::Options, "OPTIONS"},
        {QHttpServerRequest::Method::Patch, "PATCH"},
    };
    QByteArray method = "OTHER";
    for (const auto &[m, word] : methods)
        if (request.method() == m)
            method = word;
    if (socket->property(Cut).toBool())
        return true;
    socket->setProperty(UnansweredBytes, 0);
    const QString path = request.url().path();
    const QHostAddress peer = request.remoteAddress();
    Reply reply;
    bool ok = false;
    const qint64 length = request.value("Content-Length").toLongLong(&ok);
    if ((ok && length > Protocol::MaxBody) || request.body().size() > Protocol::MaxBody)
        reply = error(QString(Protocol::TooLarge), peer, method, path);
    else
        reply = routeNow(method, path, request.value("Authorization"), request.body(), peer,
                         teacherOf(request));
    // Replies go out in the order of the requests: one waiting for the disk holds back the
    // next ones of its connection, never another connection's.
    auto [box, fresh] = m_outbox.try_emplace(socket);
    if (fresh) {
        connect(socket, &QAbstractSocket::disconnected, this,
                [this, socket] { m_outbox.erase(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { m_outbox.erase(socket); });
    }
    const std::shared_ptr<Later> later = reply.later;
    box->second.push_back(
        {std::make_unique<QHttpServerResponder>(makeResponder(request, socket)), reply});
    if (later)
        later->ready = [this, socket = QPointer<QTcpSocket>(socket)] {
            if (socket)
                send(socket);
        };
    send(socket);
    return true;
}

void ClassServer::send(QTcpSocket *socket)
{
    const auto box = m_outbox.find(socket);
    if (box == m_outbox.end())
        return;
    while (!box->second.empty()) {
        Outgoing &out = box->second.front();
        if (out.reply.later) {
            if (!out.reply.later->reply)
                return;
            out.reply = *out.reply.later->reply;
        }
        const Reply &reply = out.reply;
        QHttpServerResponder &responder = *out.responder;
        if (socket->isOpen()) {
            responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
            responder.writeHeader("Content-Type", reply.type);
            responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            responder.writeHeader("Cache-Control", "no-store");
            responder.writeHeader("X-Content-Type-Options", "nosniff");
            for (const auto &[name, value] : reply.headers)
                responder.writeHeader(name, value);
            if (reply.type.startsWith("text/html"))
                responder.writeHeader("Content-Security-Policy",
                                      "default-src 'none'; style-src 'unsafe-inline'; img-src "
                                      "data:; form-action 'self'; frame-ancestors 'none'");
            responder.writeBody(reply.body);
        }
        box->second.pop_front();
    }
    // Answered: the connection may wait for its next request, not for ever.
    if (auto *deadline = socket->findChild<QTimer *>(QString::fromLatin1(DeadlineTimer),
                                                     Qt::FindDirectChildrenOnly)) {
        socket->setProperty(Idle, true);
        deadline->start(m_options.idleMs);
    }
}

void ClassServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers every request; this is never reached.
    Q_UNUSED(request);
    Q_UNUSED(socket);
}

ClassServer::Reply ClassServer::error(const QString &code, const QHostAddress &peer,
                                      const QByteArray &method, const QString &path,
                                      const QString &why, std::optional<int> have)
{
    QString line = QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(QDateTime::currentDateTime().toString(Qt::ISODate), peer.toString(),
                            QString::fromLatin1(method), shown(path), code);
    if (!why.isEmpty())
        line += QStringLiteral(" (%1)").arg(shown(why));
    Console::print(stderr, line + u'\n');
    Protocol::Error e = Protocol::Error::of(code);
    e.have = have;
    return {Protocol::statusOf(code), e.toJson(), "application/json", {}};
}

ClassServer::Run *ClassServer::runOf(const QByteArray &authorization)
{
    const QString token = Protocol::tokenOf(authorization);
    if (token.isEmpty())
        return nullptr;
    // Only the hash is kept, so the token that came in is hashed the same way as in begin() before
    // the lookup.
    const auto id = m_byToken.constFind(Protocol::sha256Hex(token.toLatin1()));
    if (id == m_byToken.constEnd())
        return nullptr;
    const auto run = m_runs.find(*id);
    return run == m_runs.end() ? nullptr : &run->second;
}

ClassServer::Reply ClassServer::route(const QByteArray &method, const QString &path,
                                      const QByteArray &authorization, const QByteArray &body,
                                      const QHostAddress &peer, const Teacher &teacher)
{
    Reply r = routeNow(method, path, authorization, body, peer, teacher);
    if (!r.later)
        return r;
    m_writer->flush();
    return r.later->reply.value_or(Reply{500, {}, "application/json", {}});
}

ClassServer::Reply ClassServer::routeNow(const QByteArray &method, const QString &path,
                                         const QByteArray &authorization, const QByteArray &body,
                                         const QHostAddress &peer, const Teacher &teacher)
{
    const bool post = method == "POST", get = method == "GET";
    auto wrongMethod = [&] { return error(QString(Protocol::Method), peer, method, path); };
    if (path == u"/" || path.startsWith(QString(Protocol::SheetRoute))) {
        if (!get)
            return wrongMethod();
        if (!m_options.pageFromLan && !peer.isLoopback())
            return error(QString(Protocol::Forbidden), peer, method, path);
        // The page shows the code and everyone's grades, a sheet the key: the teacher's
        // secret from any address, whatever serve_page allows.
        if (!sameSecret(teacher.key, m_pageKey)) {
            Reply r = error(QString(Protocol::Forbidden), peer, method, path,
                            QStringLiteral("без ключа учителя"));
            r.type = "text/html; charset=utf-8";
            r.body = QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                                    "<title>Ормивар</title></head><body><p>Страница учителя "
                                    "открывается по ссылке «Страница учителя», которую сервер "
                                    "напечатал при запуске.</p></body></html>\n")
                         .toUtf8();
            return r;
        }
        if (teacher.inLink) {
            // Into the cookie and out of the address bar: the refresh and the sheets' links
            // carry no key.
            Reply r{303, {}, "text/plain; charset=utf-8", {}};
            r.headers = {{"Location", path.toUtf8()},
                         {"Set-Cookie", QByteArray(KeyCookie) + '=' + m_pageKey.toLatin1() +
                                            "; Path=/; Secure; HttpOnly; SameSite=Strict"}};
            return r;
        }
        return path == u"/" ? page(peer, path)
                            : sheet(path.mid(Protocol::SheetRoute.size()), peer, path);
    }
    if (path.startsWith(QString(Protocol::TeacherRoute))) {
        if (!post)
            return wrongMethod();
        if (!m_options.pageFromLan && !peer.isLoopback())
            return error(QString(Protocol::Forbidden), peer, method, path);
        // The cookie, never the link: a link may be followed from anywhere.
        if (teacher.inLink || !sameSecret(teacher.key, m_pageKey))
            return error(QString(Protocol::Forbidden), peer, method, path,
                         QStringLiteral("без ключа учителя"));
        return teacherAction(path, body, peer);
    }
    const bool bound = path == Protocol::AnswerRoute || path == Protocol::BeatRoute ||
                       path == Protocol::EndRoute || path.startsWith(Protocol::PictureRoute);
    if (!bound && path != Protocol::HelloRoute && path != Protocol::BeginRoute &&
        !(path == Protocol::RosterRoute && m_roster))
        return error(QString(Protocol::NotFound), peer, method, path);
    const bool wantsGet = path.startsWith(Protocol::PictureRoute);
    if ((wantsGet && !get) || (!wantsGet && !post))
        return wrongMethod();
    if (path == Protocol::HelloRoute)
        return hello(body, peer);
    if (path == Protocol::BeginRoute)
        return begin(body, peer);
    if (path == Protocol::RosterRoute)
        return roster(body, peer);
    Run *run = runOf(authorization);
    if (!run)
        return error(QString(Protocol::Token), peer, method, path);
    run->lastSeen = now();
    if (wantsGet)
        return picture(*run, path.mid(Protocol::PictureRoute.size()), peer, path);
    if (path == Protocol::AnswerRoute)
        return answer(*run, body, peer);
    if (path == Protocol::BeatRoute)
        return beat(*run, body, peer);
    return end(*run, body, peer);
}

ClassServer::Reply ClassServer::hello(const QByteArray &body, const QHostAddress &peer)
{
    QString why;
    const auto h = Protocol::Hello::fromJson(body, &why);
    if (!h)
        return error(QString(Protocol::BadRequest), peer, "POST", QString(Protocol::HelloRoute),
                     why);
    const qint64 t = now();
    const QString pc = pcOf(peer);
    for (auto i = m_hellos.begin(); i != m_hellos.end(); ++i)
        if (i->pc == pc) {
            m_hellos.erase(i);
            break;
        }
    m_hellos.push_back({pc, h->host, h->login, t});
    while (m_hellos.size() > size_t(Protocol::MaxHellos))
        m_hellos.pop_front();
    // The pupil's name screen then asks the class first, and offers its names.
    return ok(m_roster ? QByteArray("{\"roster\":true}") : QByteArray("{}"));
}

std::optional<ClassServer::Reply> ClassServer::checkCode(const QString &code,
                                                         const QString &program,
                                                         const QHostAddress &peer,
                                                         const QString &path)
{
    const qint64 t = now();
    const QString pc = pcOf(peer);
    // Wrong codes count per pupil's program, so that on a terminal server one pupil's typing
    // does not lock out the next; and per address, so that made-up programs do not give a
    // guesser room.
    const QString who = program.isEmpty() ? pc : pc + u'/' + program;
    std::deque<qint64> &wrong = m_wrongCodes[who];
    std::deque<qint64> &wrongHere = m_wrongByPc[pc];
    for (std::deque<qint64> *d : {&wrong, &wrongHere})
        while (!d->empty() && t - d->front() > 60 * 1000)
            d->pop_front();
    if (wrong.size() >= size_t(Protocol::MaxWrongCodesPerMinute) ||
        wrongHere.size() >= size_t(Protocol::MaxWrongCodesPerAddressPerMinute))
        return error(QString(Protocol::TooMany), peer, "POST", path);
    if (code.trimmed() != m_code) {
        wrong.push_back(t);
        wrongHere.push_back(t);
        return error(QString(Protocol::WrongCode), peer, "POST", path);
    }
    return std::nullopt;
}

ClassServer::Reply ClassServer::roster(const QByteArray &body, const QHostAddress &peer)
{
    const QString path = QString(Protocol::RosterRoute);
    QString why;
    const auto q = Protocol::RosterRequest::fromJson(body, &why);
    if (!q)
        return error(QString(Protocol::BadRequest), peer, "POST", path, why);
    if (auto refused = checkCode(q->code, q->program, peer, path))
        return *refused;
    // Only the names of the class asked for: the list, its other classes and the codes stay.
    return ok(Protocol::RosterReply{m_roster->namesOf(q->klass), m_options.rosterCodes}.toJson());
}

ClassServer::Reply ClassServer::begin(const QByteArray &body, const QHostAddress &peer)
{
    const QString path = QString(Protocol::BeginRoute);
    QString why;
    const auto b = Protocol::BeginRequest::fromJson(body, &why);
    if (!b)
        return error(QString(Protocol::BadRequest), peer, "POST", path, why);
    const qint64 t = now();
    const QString pc = pcOf(peer);
    if (auto refused = checkCode(b->code, b->program, peer, path))
        return *refused;
    std::deque<qint64> &begun = m_begins[pc];
    while (!begun.empty() && t - begun.front() > qint64(Protocol::BeginWindowSeconds) * 1000)
        begun.pop_front();
    if (begun.size() >= size_t(Protocol::MaxBeginsPerAddress))
        return error(QString(Protocol::TooManyBegins), peer, "POST", path);
    if (m_runs.size() >= size_t(Protocol::MaxRunsPerLesson))
        return error(QString(Protocol::LessonFull), peer, "POST", path,
                     QStringLiteral("%1 попыток").arg(m_runs.size()));
    const Roster::Entry *entry = m_roster ? m_roster->find(b->name, b->klass) : nullptr;
    if (m_roster && !entry) {
        // Counted on the live page: a pupil trying names, or one who cannot find their own.
        ++m_offRoster;
        m_offRosterSeen.push_back(QStringLiteral("%1, %2 (%3)").arg(b->name, b->klass, pc));
        while (m_offRosterSeen.size() > 5)
            m_offRosterSeen.pop_front();
        return error(QString(Protocol::NotOnRoster), peer, "POST", path);
    }
    if (entry && m_options.rosterCodes) {
        // Counted per pupil from each PC, so that a classmate's wrong tries elsewhere do not lock
        // the pupil out; and per PC, so that one PC does not try every classmate's code.
        std::deque<qint64> &wrong = m_wrongPersonal[entry->id + u'@' + pc];
        std::deque<qint64> &wrongHere = m_wrongPersonal[pc];
        for (std::deque<qint64> *d : {&wrong, &wrongHere})
            while (!d->empty() && t - d->front() > qint64(Protocol::PersonalWindowSeconds) * 1000)
                d->pop_front();
        if (wrong.size() >= size_t(Protocol::MaxWrongPersonal) ||
            wrongHere.size() >= size_t(Protocol::MaxWrongPersonalPerAddress))
            return error(QString(Protocol::TooManyPersonal), peer, "POST", path,
                         QStringLiteral("личный код: %1").arg(entry->id));
        if (!sameSecret(b->personal.trimmed().toLatin1(), m_codes.value(entry->id))) {
            wrong.push_back(t);
            wrongHere.push_back(t);
            return error(QString(Protocol::Personal), peer, "POST", path);
        }
    }
    const QString key = entry ? QStringLiteral("roster:") + entry->id : pupilKey(b->name, b->klass);
    if (m_options.attempts > 0 &&
        m_attempts.value(key) >=
            m_options.attempts + extraFor(QStringLiteral("attempt"),
                                          [&](const Run &r) { return pupilKey(r) == key; }))
        return error(QString(Protocol::Attempts), peer, "POST", path);
    // Names are free to invent: runs begun under made-up ones would tell the key through
    // their points, so a PC has a few runs a lesson whatever the names.
    const int perPc = m_options.perPc > 0
                          ? m_options.perPc + extraFor(QStringLiteral("pc"),
                                                       [&](const Run &r) { return r.peer == pc; })
                          : 0;
    if (perPc > 0 && m_perPc.value(pc) >= perPc)
        return error(QString(Protocol::PerPc), peer, "POST", path,
                     QStringLiteral("%1 из %2").arg(m_perPc.value(pc)).arg(perPc));

    Run run;
    do
        run.id = randomHex(8);
    while (m_runs.count(run.id));
    const QString token = Protocol::newToken();
    run.tokenSha256 = Protocol::sha256Hex(token.toLatin1());
    // The list's own spelling: the report and the page see one pupil.
    run.name = entry ? entry->name : b->name;
    run.klass = entry ? entry->klass : b->klass;
    run.rosterId = entry ? entry->id : QString();
    run.host = b->host;
    run.login = b->login;
    run.peer = pc;
    run.draw =
        ServedTest::draw(m_bank, m_options.pick, m_options.shuffle, QuestionDraw::freshSeed());
    run.served = std::make_shared<ServedTest::Served>(ServedTest::serve(m_bank, run.draw));
    run.budget = run.served->seconds;
    run.begun = t;
    run.deadline = t + run.budget * 1000;
    run.lastSeen = t;
    for (auto i = m_hellos.begin(); i != m_hellos.end(); ++i)
        if (i->pc == pc) {
            m_hellos.erase(i);
            break;
        }
    const QByteArray reply =
        Protocol::BeginReply{token,      run.id,           int(run.draw.numbers.size()),
                             run.budget, run.served->text, run.served->pictures}
            .toJson();
    // Counted at once, so that the limits hold for begins still on their way to the disk;
    // nobody has its token before it is there.
    ++m_attempts[key];
    ++m_perPc[pc];
    begun.push_back(t);
    m_byToken.insert(run.tokenSha256, run.id);
    const QString id = run.id, tokenSha256 = run.tokenSha256;
    Journal::FileWrite file = runFile(run);
    m_runs.emplace(id, std::move(run));
    return later({std::move(file)},
                 [this, id, tokenSha256, key, pc, reply, peer, path](const QString &why) {
                     if (why.isEmpty())
                         return ok(reply);
                     m_runs.erase(id);
                     m_byToken.remove(tokenSha256);
                     if (--m_attempts[key] <= 0)
                         m_attempts.remove(key);
                     if (--m_perPc[pc] <= 0)
                         m_perPc.remove(pc);
                     return error(QString(Protocol::Internal), peer, "POST", path, why);
                 });
}

ClassServer::Reply ClassServer::picture(Run &run, const QString &name, const QHostAddress &peer,
                                        const QString &path)
{
    const auto served = servedOf(run);
    for (size_t i = 0; i < served->pictures.size(); ++i) {
        if (served->pictures[i].name != name)
            continue;
        const PictureFile::Read &read = m_bank.pictures.at(served->pictureSources[i]);
        const QString ext = QFileInfo(name).suffix();
        QByteArray type = "application/octet-stream";
        if (ext == u"png")
            type = "image/png";
        else if (ext == u"jpg" || ext == u"jpeg")
            type = "image/jpeg";
        else if (ext == u"gif")
            type = "image/gif";
        else if (ext == u"svg")
            type = "image/svg+xml";
        else if (ext == u"bmp")
            type = "image/bmp";
        return {200, read.bytes, type, {}};
    }
    return error(QString(Protocol::NotFound), peer, "GET", path);
}

ClassServer::Reply ClassServer::answer(Run &run, const QByteArray &body, const QHostAddress &peer)
{
    const QString path = QString(Protocol::AnswerRoute);
    QString why;
    const auto a = Protocol::AnswerRequest::fromJson(body, &why);
    if (!a)
        return error(QString(Protocol::BadRequest), peer, "POST", path, why);
    if (run.ended || run.finishing)
        return error(QString(Protocol::Ended), peer, "POST", path);
    const int have = int(run.answers.size());
    if (a->ordinal <= have) {
        const Answer &before = run.answers[size_t(a->ordinal - 1)];
        if (!(before.request == *a))
            return error(QString(Protocol::Answered), peer, "POST", path);
        // Taken already, though maybe not yet on disk: heard once a write of it is.
        const QByteArray taken = Protocol::AnswerReply{a->ordinal, before.late}.toJson();
        return later({runFile(run)}, [this, taken, peer, path](const QString &why) {
            return why.isEmpty() ? ok(taken)
                                 : error(QString(Protocol::Internal), peer, "POST", path, why);
        });
    }
    const int asked = int(run.draw.numbers.size());
    const bool afterScreen = have > 0 && run.answers.back().request.onScreen;
    if (a->ordinal != have + 1 || a->ordinal > asked || afterScreen)
        return error(QString(Protocol::Order), peer, "POST", path);
    const ServedTest::Block &b = ServedTest::blockOf(m_bank, run.draw, a->ordinal);
    const ServedTest::Keyed k = ServedTest::keyed(m_bank, run.draw, a->ordinal);
    if (b.typed != a->typed.has_value())
        return error(QString(Protocol::BadRequest), peer, "POST", path,
                     b.typed ? QStringLiteral("нет «typed»") : QStringLiteral("лишнее «typed»"));
    for (int box = b.typed ? 0 : k.variants; box < QuestionModel::MaxVariants; ++box)
        if (a->ticked[size_t(box)])
            return error(QString(Protocol::BadRequest), peer, "POST", path,
                         QStringLiteral("отмечен пустой вариант %1").arg(box + 1));
    Answer answer{*a, now() > run.deadline + m_options.graceSeconds * 1000, false, {}};
    if (!answer.late && (!a->onScreen || m_bank.rules.scoreAtTimeout)) {
        answer.scored = true;
        answer.points = b.typed
                            ? Scoring::typed(TypedAnswer::matches(*a->typed, b.accepted), b.worth)
                            : Scoring::points(m_bank.rules.scoring, a->ticked, k.keyed,
                                              {k.variants, b.single, b.worth});
    }
    run.answers.push_back(answer);
    run.shown = qMax(run.shown, a->ordinal);
    // On disk before the pupil hears that it is taken; meanwhile the server takes others.
    const QByteArray taken = Protocol::AnswerReply{a->ordinal, answer.late}.toJson();
    return later({runFile(run)},
                 [this, id = run.id, ordinal = a->ordinal, taken, peer, path](const QString &why) {
                     if (why.isEmpty())
                         return ok(taken);
                     const auto i = m_runs.find(id);
                     if (i != m_runs.end() && int(i->second.answers.size()) == ordinal)
                         i->second.answers.pop_back();
                     return error(QString(Protocol::Internal), peer, "POST", path, why);
                 });
}

ClassServer::Reply ClassServer::beat(Run &run, const QByteArray &body, const QHostAddress &peer)
{
    const QString path = QString(Protocol::BeatRoute);
    QString why;
    const auto b = Protocol::Beat::fromJson(body, &why);
    if (!b)
        return error(QString(Protocol::BadRequest), peer, "POST", path, why);
    if (run.ended)
        return error(QString(Protocol::Ended), peer, "POST", path);
    if (b->ordinal <= int(run.draw.numbers.size()))
        run.shown = qMax(run.shown, b->ordinal);
    if (b->away)
        run.away = b->away;
    return ok(Protocol::BeatReply{qMax<qint64>(0, (run.deadline - now() + 999) / 1000)}.toJson());
}

ClassServer::Reply ClassServer::end(Run &run, const QByteArray &body, const QHostAddress &peer)
{
    const QString path = QString(Protocol::EndRoute);
    QString why;
    const auto e = Protocol::EndRequest::fromJson(body, &why);
    if (!e)
        return error(QString(Protocol::BadRequest), peer, "POST", path, why);
    const auto settled = [this, id = run.id, peer, path](const QString &why) {
        const auto i = m_runs.find(id);
        if (!why.isEmpty() || i == m_runs.end() || !i->second.ended)
            return error(QString(Protocol::Internal), peer, "POST", path, why);
        return ok(replyOf(i->second).toJson());
    };
    // Its end again while its record is on the way: heard once that is on disk.
    if (run.finishing)
        return later({}, settled);
    if (run.ended)
        return ok(replyOf(run).toJson());
    if (e->answers > int(run.answers.size()))
        return error(QString(Protocol::Missing), peer, "POST", path, QString(),
                     int(run.answers.size()));
    return finishLater(run, e->ending, settled);
}

// --- the teacher's actions ------------------------------------------------------------------

int ClassServer::extraFor(const QString &what, const std::function<bool(const Run &)> &whose) const
{
    int n = 0;
    for (const auto &[id, run] : m_runs)
        if (whose(run))
            for (const QJsonValue &a : run.actions)
                n += a.toObject().value(QStringLiteral("what")).toString() == what ? 1 : 0;
    return n;
}

QString ClassServer::act(Run &run, const QString &what, int minutes)
{
    QJsonObject a{
        {QStringLiteral("at"), QDateTime::fromMSecsSinceEpoch(now())
                                   .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                                   .toString(Qt::ISODate)},
        {QStringLiteral("what"), what}};
    if (minutes > 0)
        a.insert(QStringLiteral("minutes"), minutes);
    Run changed = run;
    changed.actions.append(a);
    if (changed.ended && !changed.record.isEmpty()) {
        // Written already: the same record again, with the action.
        const QByteArray bytes = recordOf(changed, changed.result.ending, changed.endedAt).toJson();
        const QString why = durable({m_options.resultsDir, changed.record, bytes});
        if (!why.isEmpty())
            return why;
        Q_EMIT recordWritten(changed.record, bytes);
    }
    const QString saved = saveRun(changed);
    if (!saved.isEmpty())
        return saved;
    run = std::move(changed);
    return QString();
}

ClassServer::Reply ClassServer::teacherAction(const QString &path, const QByteArray &body,
                                              const QHostAddress &peer)
{
    const QUrlQuery form(QString::fromUtf8(body));
    auto field = [&form](const char *name) {
        return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // Only the page this server served has the token: no other site's form can act.
    if (!sameSecret(field("token").toLatin1(), m_formToken))
        return error(QString(Protocol::Forbidden), peer, "POST", path,
                     QStringLiteral("без метки страницы"));
    const QString what = path.mid(Protocol::TeacherRoute.size());
    Run *run = nullptr;
    if (what == u"pc") {
        // The PC's latest run carries the allowance.
        const QString pc = field("pc");
        for (auto &[id, r] : m_runs)
            if (r.peer == pc && (!run || r.begun > run->begun))
                run = &r;
    } else {
        const auto i = m_runs.find(field("run"));
        if (i != m_runs.end())
            run = &i->second;
    }
    if (!run)
        return error(QString(Protocol::NotFound), peer, "POST", path);
    QString why;
    if (what == u"minutes") {
        bool ok = false;
        const int minutes = field("minutes").toInt(&ok);
        if (!ok || minutes < 1 || minutes > 60 || run->ended)
            return error(QString(Protocol::BadRequest), peer, "POST", path);
        run->deadline += qint64(minutes) * 60 * 1000;
        why = act(*run, QStringLiteral("minutes"), minutes);
    } else if (what == u"end") {
        if (run->ended)
            return error(QString(Protocol::Ended), peer, "POST", path);
        // As if the time ran out now: its answers scored, its grade the pupil's to see.
        const qint64 deadline = run->deadline;
        run->deadline = now();
        why = act(*run, QStringLiteral("end"));
        if (why.isEmpty())
            why = finish(*run, QString(Protocol::EndTime));
        else
            run->deadline = deadline;
    } else if (what == u"attempt" || what == u"pc") {
        why = act(*run, what);
    } else {
        return error(QString(Protocol::NotFound), peer, "POST", path);
    }
    if (!why.isEmpty())
        return error(QString(Protocol::Internal), peer, "POST", path, why);
    Reply r{303, {}, "text/plain; charset=utf-8", {}};
    r.headers = {{"Location", "/"}};
    return r;
}

// --- the teacher's page ---------------------------------------------------------------------

ClassServer::Reply ClassServer::page(const QHostAddress &, const QString &)
{
    const qint64 t = now();
    QString s;
    s += QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                        "<meta http-equiv=refresh content=2>"
                        // No icon to ask for: a refused one would be a log line every 2 s.
                        "<link rel=icon href=\"data:,\">"
                        "<title>Ормивар: класс</title><style>"
                        "body{font-family:sans-serif;margin:2em;color:#222}"
                        "table{border-collapse:collapse}td,th{border:1px solid #bbb;"
                        "padding:.2em .6em;text-align:left}.lost{color:#b00}"
                        "form{display:inline;margin:0 .2em}"
                        "</style></head><body>");
    // One small form a button, with the page's token.
    const auto button = [this](const QString &action, const QString &name, const QString &value,
                               const QString &label) {
        return QStringLiteral("<form method=post action=\"%1%2\"><input type=hidden name=token "
                              "value=\"%3\"><input type=hidden name=%4 value=\"%5\">%6"
                              "<button>%7</button></form>")
            .arg(QString(Protocol::TeacherRoute), SafeText::page(action),
                 SafeText::page(m_formToken), name, SafeText::page(value),
                 action == u"minutes" ? QStringLiteral("<input type=hidden name=minutes value=5>")
                                      : QString(),
                 SafeText::page(label));
    };
    s += QStringLiteral("<h1>%1</h1>").arg(SafeText::page(QFileInfo(m_bank.path).fileName()));
    if (m_writer && !m_writer->settleError().isEmpty())
        s += QStringLiteral("<p class=lost>%1</p>").arg(SafeText::page(settleWarning()));
    s += QStringLiteral("<p>Адрес для учеников: <b>%1</b> · Код урока: <b>%2</b> · "
                        "Отпечаток сертификата: <code>%3</code></p>")
             .arg(SafeText::page(address()), SafeText::page(m_code), SafeText::page(m_pin));
    s += QStringLiteral("<table><tr><th>Ученик</th><th>Класс</th><th>Компьютер</th>"
                        "<th>Вопрос</th><th>Осталось</th><th>Баллы</th><th>Состояние</th>"
                        "<th>Оценка</th><th></th></tr>");
    for (const Hello &h : m_hellos)
        s += QStringLiteral("<tr><td></td><td></td><td>%1</td><td></td><td></td><td></td>"
                            "<td>вводит имя</td><td></td><td></td></tr>")
                 .arg(SafeText::page(h.login.isEmpty() ? h.host : h.host + u' ' + h.login));
    // By class and name, as the report lists them.
    std::vector<const Run *> rows;
    for (const auto &[id, run] : m_runs)
        rows.push_back(&run);
    std::sort(rows.begin(), rows.end(), [](const Run *a, const Run *b) {
        return std::make_tuple(ClassName::key(a->klass), a->name.toCaseFolded(), a->begun) <
               std::make_tuple(ClassName::key(b->klass), b->name.toCaseFolded(), b->begun);
    });
    for (const Run *row : rows) {
        const Run &run = *row;
        const qint64 asked = qint64(run.draw.numbers.size());
        const bool lost = !run.ended && t - run.lastSeen > qint64(Protocol::SilenceSeconds) * 1000;
        QString state = run.ended ? Outcome::teacherWord(endingOf(run.result.ending))
                        : lost    ? QStringLiteral("связь потеряна")
                                  : QStringLiteral("в тесте");
        // The pupil's PC counts it: the server only passes on what that program said.
        if (run.away && *run.away > 0)
            state +=
                QStringLiteral("; переключался на другие окна: %1 (по данным ПК)").arg(*run.away);
        const QString grade = run.ended ? QStringLiteral("<a href=\"/sheet/%1\">%2</a>")
                                              .arg(SafeText::page(run.id))
                                              .arg(Outcome::graded(endingOf(run.result.ending))
                                                       ? QString::number(run.result.grade)
                                                       : QStringLiteral("—"))
                                        : QString();
        QString actions;
        if (!run.ended) {
            actions = button(QStringLiteral("minutes"), QStringLiteral("run"), run.id,
                             QStringLiteral("+5 мин")) +
                      button(QStringLiteral("end"), QStringLiteral("run"), run.id,
                             QStringLiteral("Закончить"));
        } else if (m_options.attempts > 0) {
            const QString key = pupilKey(run);
            const int allowed =
                m_options.attempts + extraFor(QStringLiteral("attempt"),
                                              [&](const Run &r) { return pupilKey(r) == key; });
            if (m_attempts.value(key) >= allowed)
                actions = button(QStringLiteral("attempt"), QStringLiteral("run"), run.id,
                                 QStringLiteral("Ещё попытка"));
        }
        s += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4 из %5</td>"
                            "<td>%6</td><td>%7</td><td%8>%9</td><td>%10</td><td>%11</td></tr>")
                 .arg(SafeText::page(run.name), SafeText::page(run.klass),
                      SafeText::page(run.host) +
                          (otherPc(run).isEmpty()
                               ? QString()
                               : QStringLiteral(" <b>с другого компьютера: %1</b>")
                                     .arg(SafeText::page(otherPc(run)))))
                 .arg(qMin<qint64>(qMax(run.shown, int(run.answers.size()) + (run.ended ? 0 : 1)),
                                   asked))
                 .arg(asked)
                 .arg(run.ended
                          ? QString()
                          : QStringLiteral("%1 с").arg(qMax<qint64>(0, (run.deadline - t) / 1000)))
                 .arg(SafeText::page(pointsOf(run).shown()))
                 .arg(lost ? QStringLiteral(" class=lost") : QString(), state, grade, actions);
    }
    s += QStringLiteral("</table>");
    if (m_offRoster > 0) {
        QStringList seen;
        for (const QString &w : m_offRosterSeen)
            seen << SafeText::page(w);
        s += QStringLiteral("<p class=lost>Имён не из списка класса: %1 (последние: %2)</p>")
                 .arg(m_offRoster)
                 .arg(seen.join(QStringLiteral("; ")));
    }
    if (m_options.perPc > 0) {
        // The PCs that may begin no more runs this lesson, with the names their runs gave.
        std::map<QString, QStringList> hosts;
        for (const auto &[id, run] : m_runs) {
            const QString pc = run.peer;
            const int allowed = m_options.perPc + extraFor(QStringLiteral("pc"), [&](const Run &r) {
                                    return r.peer == pc;
                                });
            if (m_perPc.value(pc) >= allowed && !hosts[pc].contains(run.host))
                hosts[pc].append(run.host);
        }
        if (!hosts.empty()) {
            s += QStringLiteral("<p>Компьютеры, с которых тест больше не начать (попыток с "
                                "компьютера за урок: %1):</p><ul>")
                     .arg(m_options.perPc);
            for (const auto &[pc, names] : hosts)
                s += QStringLiteral("<li>%1 (%2) %3</li>")
                         .arg(SafeText::page(pc), SafeText::page(names.join(QStringLiteral(", "))),
                              button(QStringLiteral("pc"), QStringLiteral("pc"), pc,
                                     QStringLiteral("Разрешить ещё одну")));
            s += QStringLiteral("</ul>");
        }
    }
    s += QStringLiteral("</body></html>\n");
    return {200, s.toUtf8(), "text/html; charset=utf-8", {}};
}

ClassServer::Reply ClassServer::sheet(const QString &id, const QHostAddress &peer,
                                      const QString &path)
{
    const auto i = m_runs.find(id);
    if (!Protocol::isRunId(id) || i == m_runs.end() || !i->second.ended)
        return error(QString(Protocol::NotFound), peer, "GET", path);
    const Run &run = i->second;
    QString s = QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                               "<title>Ормивар: лист ответов</title><style>"
                               "body{font-family:sans-serif;margin:2em;color:#222}"
                               ".key{font-weight:bold}.late{color:#b00}"
                               "pre.code{font-family:monospace;background:#f4f4f4;"
                               "padding:.3em .6em;white-space:pre}</style></head><body>");
    s += QStringLiteral("<h1>%1, %2</h1><p>%3 из %4, оценка %5</p>"
                        "<p>☑ — отметил ученик, <b>жирным</b> — верные варианты.</p>")
             .arg(SafeText::page(run.name), SafeText::page(run.klass),
                  SafeText::page(Outcome::Points{run.result.points * Outcome::Points::Unit +
                                                 run.result.sixtieths}
                                     .shown()))
             .arg(run.result.maximum)
             .arg(run.result.grade);
    for (const Answer &a : run.answers) {
        const qint64 ordinal = a.request.ordinal;
        const ServedTest::Block &b = ServedTest::blockOf(m_bank, run.draw, ordinal);
        s +=
            QStringLiteral("<h2>Вопрос %1 (№ %2 в файле)%3</h2><p>")
                .arg(ordinal)
                .arg(b.number)
                .arg(a.late ? QStringLiteral(" <span class=late>после времени</span>") : QString());
        // Code as the pupil saw it: its own block, monospace, every blank kept, no fences.
        using Role = QuestionModel::Line::Role;
        bool inCode = false;
        for (int l = 0; l < b.lines.size(); ++l) {
            const Role role = size_t(l) < b.roles.size() ? b.roles[size_t(l)] : Role::Text;
            if (role == Role::Fence || role == Role::Picture || role == Role::Choice ||
                role == Role::Worth || l == b.pictureLine)
                continue;
            if ((role == Role::Code) != inCode) {
                inCode = !inCode;
                s += inCode ? QStringLiteral("</p><pre class=code>") : QStringLiteral("</pre><p>");
            }
            s += inCode
                     ? SafeText::page(QString(b.lines[l]).replace(u'\t', QStringLiteral("    "))) +
                           u'\n'
                     : SafeText::page(b.lines[l]) + QStringLiteral("<br>");
        }
        if (inCode)
            s += QStringLiteral("</pre><p>");
        s += QStringLiteral("</p><ul>");
        if (b.typed) {
            s += QStringLiteral("<li>Ответ ученика: %1</li><li class=key>Верно: %2</li>")
                     .arg(SafeText::page(a.request.typed.value_or(QString())),
                          SafeText::page(b.accepted.join(QStringLiteral(" | "))));
        } else {
            const auto &order = run.draw.orders[size_t(ordinal - 1)];
            const int shownBoxes = qMin(int(b.variants.size()), QuestionModel::MaxVariants);
            for (int box = 0; box < shownBoxes; ++box) {
                const ServedTest::Variant &v = b.variants[size_t(order[size_t(box)])];
                s += QStringLiteral("<li%1>%2 %3</li>")
                         .arg(v.keyed ? QStringLiteral(" class=key") : QString(),
                              a.request.ticked[size_t(box)] ? QStringLiteral("☑")
                                                            : QStringLiteral("☐"),
                              SafeText::page(v.text));
            }
        }
        s += QStringLiteral("</ul><p>Баллы: %1</p>").arg(SafeText::page(a.points.shown()));
    }
    s += QStringLiteral("</body></html>\n");
    return {200, s.toUtf8(), "text/html; charset=utf-8", {}};
}
