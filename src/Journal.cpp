// SPDX-License-Identifier: GPL-3.0-or-later
#include "Journal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Journal {

namespace {

// Guarded by faultMutex. An empty hook means that no step is made to fail.
FaultHook faultHook;
std::mutex faultMutex; // the hook is set by a test while the writing thread runs

int fault(Step step, const QString &dir)
{
    // Copied under the lock but called outside it, so a hook may take its time or even call
    // setFaultHook without a deadlock.
    FaultHook hook;
    {
        const std::lock_guard<std::mutex> lock(faultMutex);
        hook = faultHook;
    }
    return hook ? hook(step, dir) : 0;
}

QString isoDate(const QDateTime &t)
{
    // An invalid time is written as an empty string, which readDate turns back into an invalid
    // time: so the end of a run still going survives the round trip.
    if (!t.isValid())
        return {};
    // With the offset written out, a record read in another time zone keeps its clock.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// Our own form, "2026-12-21T09:00:00+03:00", read directly: Qt's general ISO reader is
// the slowest part of reading a folder of records.
QDateTime readDate(const QString &s)
{
    // Reads n digits from position at, or gives -1 if one is not a digit. It checks no bounds, so
    // it may only be called once the length is known to be 25.
    auto num = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i) {
            const int d = s[i].unicode() - '0';
            if (d < 0 || d > 9)
                return -1;
            v = v * 10 + d;
        }
        return v;
    };
    // The length comes first, since the tests after it index up to s[22] and num up to s[24].
    if (s.size() == 25 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') &&
        s[10] == QLatin1Char('T') && s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':') &&
        (s[19] == QLatin1Char('+') || s[19] == QLatin1Char('-')) && s[22] == QLatin1Char(':')) {
        const int f[] = {num(0, 4),  num(5, 2),  num(8, 2),  num(11, 2),
                         num(14, 2), num(17, 2), num(20, 2), num(23, 2)};
        const QDate date(f[0], f[1], f[2]);
        const QTime time(f[3], f[4], f[5]);
        // The offset becomes seconds: "+03:00" gives 3 * 3600 + 0 * 60 = 10800, and "-03:30" gives
        // -12600. A string that fails here is not refused yet but goes to Qt's reader below.
        if (std::find(std::begin(f), std::end(f), -1) == std::end(f) && date.isValid() &&
            time.isValid() && f[6] <= 14 && f[7] < 60)
            return QDateTime(date, time, Qt::OffsetFromUTC,
                             (s[19] == QLatin1Char('-') ? -1 : 1) * (f[6] * 3600 + f[7] * 60));
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

// The four boxes as the question file marks variants: "+" ticked or keyed, "-" not.
// Four characters rather than four flags: a term's folder reads three times faster.
QString boxes(const bool (&b)[4])
{
    QString s(4, QLatin1Char('-'));
    for (int k = 0; k < 4; ++k)
        if (b[k])
            s[k] = QLatin1Char('+');
    return s;
}

// The reverse of boxes(): "-+--" sets only b[1]. On false b may be partly filled, so the caller
// must drop it.
bool readBoxes(const QJsonValue &v, bool (&b)[4])
{
    const QString s = v.toString();
    if (s.size() != 4)
        return false;
    for (int k = 0; k < 4; ++k) {
        if (s[k] != QLatin1Char('+') && s[k] != QLatin1Char('-'))
            return false;
        b[k] = s[k] == QLatin1Char('+');
    }
    return true;
}

// A count in a record: a whole number within reason.
bool readCount(const QJsonValue &v, qint64 &out, qint64 max)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Written as a negation so that a NaN fails too. The range is tested before the cast, because
    // casting a double that does not fit is undefined; then 3.5 fails, as its cast gives 3.
    if (!(d >= 0 && d <= double(max)) || d != double(qint64(d)))
        return false;
    out = qint64(d);
    return true;
}

QString sysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

#ifndef Q_OS_WIN
// Returns 0 or an errno value. write() may take fewer bytes than asked, hence the loop. The hook
// is asked before each call, so it can break a record off in the middle.
int writeAll(int fd, const QByteArray &bytes, const QString &dir)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if (int e = fault(Step::Write, dir))
            return e;
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal came before any byte was written: the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}
#endif

// The optional "settings" and "locked" as they are written, or false.
bool readSettings(const QJsonObject &o, Record &r)
{
    const QJsonValue settings = o.value(QStringLiteral("settings"));
    const QJsonValue locked = o.value(QStringLiteral("locked"));
    // Both fields may be missing, but a field of the wrong type spoils the record. A missing one
    // reads below as an empty object or array.
    if ((!settings.isUndefined() && !settings.isObject()) ||
        (!locked.isUndefined() && !locked.isArray()))
        return false;
    const QJsonObject s = settings.toObject();
    for (auto it = s.begin(); it != s.end(); ++it) {
        const QJsonValue v = it.value();
        qint64 pick = 0;
        bool fits = false;
        // A key that matches none of the three names leaves fits false, so unknown settings are
        // refused rather than carried along.
        if (it.key() == QLatin1String("pick"))
            fits = readCount(v, pick, qint64(1) << 40);
        else if (it.key() == QLatin1String("shuffle_variants"))
            fits = v.isBool();
        else if (it.key() == QLatin1String("review"))
            fits = QStringList{QStringLiteral("marks"), QStringLiteral("answers"),
                               QStringLiteral("off")}
                       .contains(v.toString());
        if (!fits)
            return false;
    }
    static const QStringList keys{QStringLiteral("questions"), QStringLiteral("results"),
                                  QStringLiteral("pick"), QStringLiteral("shuffle_variants"),
                                  QStringLiteral("review")};
    for (const QJsonValue &v : locked.toArray()) {
        if (!keys.contains(v.toString()))
            return false;
        r.locked << v.toString();
    }
    // Set only when every check has passed. r.locked may already hold some names when false is
    // returned, so the caller must discard the whole record.
    r.settings = s;
    return true;
}

} // namespace

// Optional parts are written only when they differ from what fromJson assumes in their absence; a
// change to one of the two needs the same change in the other.
QByteArray Record::toJson() const
{
    QJsonArray shown;
    for (const Answer &a : answers) {
        QJsonObject o{{QStringLiteral("number"), a.number},
                      {QStringLiteral("ticked"), boxes(a.ticked)},
                      {QStringLiteral("keyed"), boxes(a.keyed)},
                      {QStringLiteral("points"), a.points}};
        // Written only when false, since fromJson takes a missing field as true.
        if (!a.answered)
            o.insert(QStringLiteral("answered"), false);
        if (shuffled) {
            QJsonArray order;
            // Counted from 0 in memory and from 1 in the file: {2, 0, 3, 1} is written as [3, 1,
            // 4, 2].
            for (int k : a.order)
                order.append(k + 1);
            o.insert(QStringLiteral("order"), order);
        }
        shown.append(o);
    }
    QJsonObject o{
        {QStringLiteral("format"), QStringLiteral("ormivar-run")},
        {QStringLiteral("version"), FormatVersion},
        {QStringLiteral("program"), program},
        {QStringLiteral("pupil"),
         QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("class"), klass}}},
        {QStringLiteral("host"), host},
        {QStringLiteral("login"), login},
        {QStringLiteral("started"), isoDate(started)},
        {QStringLiteral("ended"), isoDate(ended)},
        {QStringLiteral("questions"), QJsonObject{{QStringLiteral("path"), questionFile},
                                                  {QStringLiteral("sha256"), sha256},
                                                  {QStringLiteral("count"), questionCount}}},
        {QStringLiteral("answers"), shown},
        {QStringLiteral("points"), points},
        {QStringLiteral("maximum"), maximum},
        {QStringLiteral("grade"), grade ? QJsonValue(grade) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("ended_by"), endedBy},
    };
    if (!message.isEmpty())
        o.insert(QStringLiteral("message"), message);
    // Tests whether there is a seed, not its value: a seed of 0 is written too.
    if (seed)
        o.insert(QStringLiteral("draw"),
                 QJsonObject{{QStringLiteral("seed"), qint64(*seed)},
                             {QStringLiteral("pick"), pick},
                             {QStringLiteral("shuffled_variants"), shuffled}});
    if (!settings.isEmpty())
        o.insert(QStringLiteral("settings"), settings);
    if (!locked.isEmpty())
        o.insert(QStringLiteral("locked"), QJsonArray::fromStringList(locked));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Gives a record only if every check passes; otherwise nothing, with the reason in *why unless why
// is null. A half-read record never reaches the caller.
std::optional<Record> Record::fromJson(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const char *what) -> std::optional<Record> {
        if (why)
            *why = QString::fromUtf8(what);
        return std::nullopt;
    };
    // Checked before parsing, so that a huge file costs no parsing time or memory.
    if (bytes.size() > MaxRecordBytes)
        return fail("слишком большой файл");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return fail("не JSON или обрезан");
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String("ormivar-run"))
        return fail("не запись Ормивара");
    // A version that is missing or not a whole number reads as -1 and is refused here as well.
    if (o.value(QStringLiteral("version")).toInt(-1) != FormatVersion)
        return fail("запись другой версии");

    Record r;
    const QJsonObject pupil = o.value(QStringLiteral("pupil")).toObject();
    const QJsonObject questions = o.value(QStringLiteral("questions")).toObject();
    r.program = o.value(QStringLiteral("program")).toString();
    r.name = pupil.value(QStringLiteral("name")).toString();
    r.klass = pupil.value(QStringLiteral("class")).toString();
    r.host = o.value(QStringLiteral("host")).toString();
    r.login = o.value(QStringLiteral("login")).toString();
    r.started = readDate(o.value(QStringLiteral("started")).toString());
    r.ended = readDate(o.value(QStringLiteral("ended")).toString());
    r.questionFile = questions.value(QStringLiteral("path")).toString();
    r.sha256 = questions.value(QStringLiteral("sha256")).toString();
    r.endedBy = o.value(QStringLiteral("ended_by")).toString();
    r.message = o.value(QStringLiteral("message")).toString();
    // Missing texts simply read as empty; only the hash and the start are required. The end may be
    // invalid, as it is in a record saved while the run goes on.
    if (r.sha256.isEmpty() || !r.started.isValid())
        return fail("нет хеша теста или времени начала");
    static const QStringList endings{QStringLiteral("finished"), QStringLiteral("time"),
                                     QStringLiteral("exit"), QStringLiteral("file_error"),
                                     QStringLiteral("unfinished")};
    if (!endings.contains(r.endedBy))
        return fail("неизвестное окончание");
    // 2^40 is far below 2^53, up to which a double holds every whole number, so counts pass
    // through JSON unchanged.
    constexpr qint64 huge = qint64(1) << 40;
    if (!readCount(questions.value(QStringLiteral("count")), r.questionCount, huge) ||
        !readCount(o.value(QStringLiteral("points")), r.points, huge) ||
        !readCount(o.value(QStringLiteral("maximum")), r.maximum, huge) || r.points > r.maximum)
        return fail("неверные баллы");
    // Null means no grade and is kept as 0. A missing field is undefined rather than null, so it
    // falls through to the error, as do a written 0 or 1.
    const QJsonValue g = o.value(QStringLiteral("grade"));
    if (g.isNull())
        r.grade = 0;
    else if (qint64 v = 0; readCount(g, v, 5) && v >= 2)
        r.grade = int(v);
    else
        return fail("неверная оценка");
    // Without a draw object the seed stays unset, which is how a record without a draw is told
    // from one with seed 0.
    if (const QJsonValue d = o.value(QStringLiteral("draw")); d.isObject()) {
        const QJsonObject draw = d.toObject();
        qint64 seed = 0;
        // The limit is the largest quint32, so the cast below loses nothing.
        if (!readCount(draw.value(QStringLiteral("seed")), seed, 0xFFFFFFFFll) ||
            !readCount(draw.value(QStringLiteral("pick")), r.pick, huge))
            return fail("неверная выборка вопросов");
        r.seed = quint32(seed);
        r.shuffled = draw.value(QStringLiteral("shuffled_variants")).toBool(false);
    }
    if (!readSettings(o, r))
        return fail("неверные настройки");
    const QJsonValue shown = o.value(QStringLiteral("answers"));
    if (!shown.isArray())
        return fail("нет ответов");
    // One bad answer refuses the whole record. An element that is not an object reads as an empty
    // one and fails at its number.
    for (const QJsonValue &v : shown.toArray()) {
        const QJsonObject a = v.toObject();
        Answer answer;
        qint64 points = 0;
        // Question numbers start at 1, so 0 is refused; points for one answer go from 0 to 4.
        if (!readCount(a.value(QStringLiteral("number")), answer.number, huge) ||
            answer.number == 0 || !readBoxes(a.value(QStringLiteral("ticked")), answer.ticked) ||
            !readBoxes(a.value(QStringLiteral("keyed")), answer.keyed) ||
            !readCount(a.value(QStringLiteral("points")), points, 4))
            return fail("неверный ответ");
        answer.points = int(points);
        answer.answered = a.value(QStringLiteral("answered")).toBool(true);
        // Older records and runs without a shuffle have no order: the file's.
        const QJsonArray order = a.value(QStringLiteral("order")).toArray();
        // An array of any other length is ignored and the default order stays. One of four must
        // hold each of 1 to 4 once: [3, 1, 4, 2] becomes {2, 0, 3, 1}, while [1, 1, 2, 3] fails at
        // the second 1.
        if (order.size() == 4) {
            bool seen[4] = {false, false, false, false};
            for (int k = 0; k < 4; ++k) {
                const int v = order[k].toInt(0);
                if (v < 1 || v > 4 || seen[v - 1])
                    return fail("неверный порядок вариантов");
                seen[v - 1] = true;
                answer.order[k] = v - 1;
            }
        }
        r.answers.append(answer);
    }
    return r;
}

// The limits themselves belong to the lower grade: 9 of 10 is exactly 90 percent and gives 4, 10
// of 11 is about 90.9 and gives 5, and 5 of 10 gives 2.
int grade(qint64 points, qint64 maximum)
{
    // Avoids a division by zero when there was nothing to score.
    if (maximum <= 0)
        return 2;
    const double percent = double(points) * 100.0 / double(maximum);
    return percent > 90 ? 5 : percent > 70 ? 4 : percent > 50 ? 3 : 2;
}

// Empty if the file cannot be opened or read to its end; otherwise 64 hex digits. The file is fed
// to the hash as a stream, not loaded whole.
QString fileSha256(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString uniqueName(const QDateTime &started)
{
    // The time sorts the folder; host, process and 64 random bits keep two
    // computers finishing in the same second apart without a look at the folder.
    QString host = QSysInfo::machineHostName();
    // Leaves only characters that can stand in a file name. It also removes "%", which the later
    // arg() calls could otherwise take for a place marker.
    for (QChar &c : host)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    // In UTC, so that the order of names does not depend on the time zone: a start at
    // 09:00:00+03:00 on 21 December 2026 begins with "20261221-060000".
    return QStringLiteral("%1-%2-%3-%4.json")
        .arg(started.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")), host.left(40))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString defaultWaitingDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ormivar/waiting");
}

void setFaultHook(FaultHook hook)
{
    const std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(hook);
}

// Returns an empty string on success, else the system's error text. The bytes go to a part file in
// the same folder, are flushed, and only then take the record's name, so a reader meets the old
// record or the new one but no half-written one.
QString replaceFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // The same steps with Windows' calls: a new hidden part, written through, then moved
    // over the record in one step.
    const QString target = QDir::toNativeSeparators(QDir(dir).filePath(name));
    const QString part = QDir::toNativeSeparators(QDir(dir).filePath(
        QStringLiteral(".%1.%2.part")
            .arg(name)
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))));
    const auto wide = [](const QString &s) { return reinterpret_cast<const wchar_t *>(s.utf16()); };
    const auto winError = [] { return qt_error_string(int(GetLastError())); };
    if (int err = fault(Step::Open, dir))
        return sysError(err);
    // CREATE_NEW fails if the name exists, so another writer's part is not overwritten.
    HANDLE h = CreateFileW(wide(part), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return winError();
    // The handle must be closed before this is called: it was opened without sharing, and Windows
    // would refuse to delete the file.
    auto failed = [&](const QString &text) {
        DeleteFileW(wide(part));
        return text;
    };
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if (int err = fault(Step::Write, dir)) {
            CloseHandle(h);
            return failed(sysError(err));
        }
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so the bytes go in pieces of at most 1 GiB.
        if (!WriteFile(h, p, DWORD(qMin<qint64>(left, 1 << 30)), &n, nullptr)) {
            // The text is fetched before CloseHandle, which may change the last error.
            const QString text = winError();
            CloseHandle(h);
            return failed(text);
        }
        p += n;
        left -= n;
    }
    if (int err = fault(Step::Sync, dir)) {
        CloseHandle(h);
        return failed(sysError(err));
    }
    // Flushed before the rename, so that the record's name does not come to stand for data not yet
    // on the disk.
    if (!FlushFileBuffers(h)) {
        const QString text = winError();
        CloseHandle(h);
        return failed(text);
    }
    if (int err = fault(Step::Close, dir)) {
        CloseHandle(h);
        return failed(sysError(err));
    }
    if (!CloseHandle(h))
        return failed(winError());
    if (int err = fault(Step::Rename, dir))
        return failed(sysError(err));
    if (!MoveFileExW(wide(part), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed(winError());
    // The result is not used: the record is already in place, and the call only lets the hook see
    // the step.
    fault(Step::SyncDir, dir);
    // The record is not hidden; only its part was.
    SetFileAttributesW(wide(target), FILE_ATTRIBUTE_NORMAL);
    return {};
#else
    const QByteArray target = QFile::encodeName(QDir(dir).filePath(name));
    // Hidden and random, so that no reader takes it for a record and no other run collides.
    const QByteArray part = QFile::encodeName(QDir(dir).filePath(
        QStringLiteral(".%1.%2.part")
            .arg(name)
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))));
    int err = fault(Step::Open, dir);
    // A fault skips the real open. O_EXCL refuses an existing name, so the part is always one
    // created here.
    const int fd =
        err ? -1 : ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return sysError(err ? err : errno);
    // The error arrives by value, so unlink changing errno does not alter the text returned.
    auto failed = [&](int e) {
        ::unlink(part.constData());
        return sysError(e);
    };
    // The teacher owns the folder but not the file: it must stay readable whatever the umask.
    ::fchmod(fd, 0644);
    err = writeAll(fd, bytes, dir);
    // The chain stops at the first failure and leaves its number in err; 0 means that the bytes
    // are written and flushed.
    if (!err && !(err = fault(Step::Sync, dir)) && ::fsync(fd) != 0)
        err = errno;
    if (err) {
        ::close(fd);
        return failed(err);
    }
    if ((err = fault(Step::Close, dir)) || ::close(fd) != 0)
        return failed(err ? err : errno);
    // Both names are in one folder, so rename replaces an older record in a single step.
    if ((err = fault(Step::Rename, dir)) || ::rename(part.constData(), target.constData()) != 0)
        return failed(err ? err : errno);
    // The rename itself reaches the disk with the folder; a drop-box cannot be opened
    // for reading, and then the share's own ordering has to do.
    if (!fault(Step::SyncDir, dir)) {
        const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return {};
#endif
}

// The name is fixed for the writer's life, so each save of a run replaces its earlier copy instead
// of adding a file.
Writer::Writer(QString resultsDir, QString waitingDir, QString name)
    : m_results(std::move(resultsDir)), m_waiting(std::move(waitingDir)), m_name(std::move(name))
{}

// True only if the record reached the results folder. Otherwise the copy goes to the waiting
// folder under the same name, for deliverWaiting to move later, and m_error keeps why the results
// folder failed.
bool Writer::save(const Record &record)
{
    const QByteArray bytes = record.toJson();
    m_error = replaceFile(m_results, m_name, bytes);
    m_delivered = m_error.isEmpty();
    if (m_delivered) {
        // The folder has the newest copy; an older one waiting here must not replace it.
        QFile::remove(QDir(m_waiting).filePath(m_name));
        return true;
    }
    QDir().mkpath(m_waiting);
    replaceFile(m_waiting, m_name, bytes);
    return false;
}

// One thread takes the jobs in order; a save that a later save of the same run has
// overtaken is dropped, since only the newest copy matters.
struct Run::Queue {
    struct Job {
        std::function<void()> work;
        // Serves only to compare jobs and is not followed. The work holds a shared pointer to the
        // same writer, so the address cannot be reused while the job is queued.
        const Writer *saves = nullptr; // set for a plain save
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    // Like jobs, read and written only under the mutex.
    bool busy = false, stopping = false;
    // Must stay the last member: the thread starts at once and uses the mutex, the condition, the
    // jobs and the flags, which have to be constructed before it.
    std::thread worker{[this] { loop(); }};

    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            // With no jobs the wait can only have ended because of stopping. Jobs still queued at
            // that moment are done first, so no record is lost on exit.
            if (jobs.empty())
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Only the next job is looked at. Of three queued saves of one run just the third is
            // written, but a save followed by the run's end is still carried out.
            if (job.saves && !jobs.empty() && jobs.front().saves == job.saves)
                continue;
            busy = true;
            // Released during the work, so that a slow network folder does not hold up post().
            // Meanwhile busy tells flush() that the empty queue is not yet the end.
            lock.unlock();
            job.work();
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }
    void post(Job job)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        // All are woken, since the worker and any flush() wait on the same condition.
        changed.notify_all();
    }
    // Must not be called from within a job: busy would stay true and the wait would never end.
    void flush()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && !busy; });
    }
    ~Queue()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        // Blocks until every queued job has run, including the callbacks given to Run::end.
        worker.join();
    }
};

Run::Run(QString resultsDir, QString waitingDir)
    : m_results(std::move(resultsDir)),
      m_waiting(waitingDir.isEmpty() ? defaultWaitingDir() : std::move(waitingDir)),
      m_queue(std::make_unique<Queue>())
{}

// Defined here, where Queue is a complete type, as unique_ptr needs it to destroy one.
Run::~Run() = default;

// Only the pupil's name and class outlive the previous run. The new writer brings a new file name,
// while queued jobs of the old run keep their own writer and so still write to the old file.
void Run::begin(const QString &questionFile)
{
    const QString name = record.name, klass = record.klass;
    record = Record();
    record.program = QCoreApplication::applicationVersion();
    record.name = name;
    record.klass = klass;
    record.host = QSysInfo::machineHostName();
#ifdef Q_OS_WIN
    record.login = qEnvironmentVariable("USERNAME");
#else
    record.login = qEnvironmentVariable("USER");
    if (record.login.isEmpty())
        if (const passwd *pw = ::getpwuid(::getuid()))
            record.login = QString::fromLocal8Bit(pw->pw_name);
#endif
    record.started = QDateTime::currentDateTime();
    record.questionFile = QFileInfo(questionFile).absoluteFilePath();
    record.sha256 = fileSha256(questionFile);
    m_writer = std::make_shared<Writer>(m_results, m_waiting, uniqueName(record.started));
    m_open = true;
}

void Run::save()
{
    if (!m_writer)
        return;
    // The job takes a copy of the record, so the caller may go on changing it while the thread
    // writes. The writer's address marks the save as one that a later save may replace.
    m_queue->post({[w = m_writer, r = record] { w->save(r); }, m_writer.get()});
}

void Run::end(const QString &endedBy, const QString &message,
              std::function<void(bool delivered)> done)
{
    // Only the first end after a begin counts; a second one returns without calling done.
    if (!m_open)
        return;
    m_open = false;
    record.ended = QDateTime::currentDateTime();
    record.endedBy = endedBy;
    record.message = message;
    // A run left early or broken off gets 0, which toJson writes as null.
    const bool graded = endedBy == QLatin1String("finished") || endedBy == QLatin1String("time");
    record.grade = graded ? grade(record.points, record.maximum) : 0;
    // Everything is captured by value. The null mark keeps this job from being dropped, since done
    // has to be called; it is called on the queue's thread, not the caller's.
    m_queue->post({[w = m_writer, r = record, done = std::move(done), results = m_results,
                    waiting = m_waiting] {
                       const bool delivered = w->save(r);
                       // The folder has just taken a record, so it is a good moment to try those
                       // left from earlier runs.
                       if (delivered)
                           deliverWaiting(results, waiting);
                       if (done)
                           done(delivered);
                   },
                   nullptr});
}

void Run::deliver()
{
    // Goes through the queue, so that it does not run at the same time as a save of this Run.
    m_queue->post({[results = m_results, waiting = m_waiting] { deliverWaiting(results, waiting); },
                   nullptr});
}

void Run::flush()
{
    m_queue->flush();
}

// Returns the trimmed text, or an empty string if it cannot be used. The limit counts UTF-16
// units, so a character outside the basic plane takes two of the 100.
QString pupilField(const QString &typed)
{
    const QString s = typed.trimmed();
    if (s.isEmpty() || s.size() > 100)
        return {};
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return {};
    return s;
}

// Returns how many records were moved. A missing folder lists nothing and gives 0, and unfinished
// parts are passed over, since their names end in ".part".
int deliverWaiting(const QString &resultsDir, const QString &waitingDir)
{
    int delivered = 0;
    const QDir waiting(waitingDir);
    for (const QString &name : waiting.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(waiting.filePath(name));
        // An unreadable file is skipped and stays where it is; it must not hold up the others.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        // Closed before the removal below, because Windows does not delete a file that is still
        // open.
        f.close();
        if (!replaceFile(resultsDir, name, bytes).isEmpty())
            break; // the folder is still out of reach: the rest wait too
        // Removed only after the delivery has succeeded. If the program stops in between, the next
        // delivery writes the same bytes under the same name, so no second record appears.
        QFile::remove(f.fileName());
        ++delivered;
    }
    return delivered;
}

} // namespace Journal
