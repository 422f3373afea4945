// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/WriteLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Journal {

namespace {

// A group: magic, the count of its files, the length of its body and the body's hash; then
// each file as the lengths of its folder, name and bytes, and the three. A group whose hash
// does not match was cut short by a crash and never answered for: it and the rest of its
// part are left out.
constexpr char Magic[4] = {'O', 'W', 'L', '1'};
constexpr int HashBytes = 32;
constexpr qsizetype HeaderBytes = 4 + 4 + 8 + HashBytes;
constexpr quint32 MaxFiles = 1 << 16;
constexpr quint32 MaxDir = 4096, MaxName = 255, MaxBytes = 64 << 20;
// Below it, each file is synced on its own: about 1 ms each here against 5 to 7 ms for the
// file system's sync, which waits for every other program's writes too.
constexpr size_t SmallGroup = 6;
const QRegularExpression PartName(QStringLiteral("^[0-9]{8}\\.log$"));

QString partPath(const QString &dir, int n)
{
    return QDir(dir).filePath(QStringLiteral("%1.log").arg(n, 8, 10, QLatin1Char('0')));
}

QByteArray hashOf(const char *data, qsizetype n)
{
    return QCryptographicHash::hash(QByteArrayView(data, n), QCryptographicHash::Blake2b_256);
}

void put32(QByteArray &out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString folderOf(const QString &dir)
{
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

bool plainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0)) && !name.contains(u':');
}

// The parts in dir, oldest first.
std::vector<int> partsIn(const QString &dir)
{
    std::vector<int> parts;
    for (const QString &f : QDir(dir).entryList({QStringLiteral("*.log")}, QDir::Files))
        if (PartName.match(f).hasMatch())
            parts.push_back(f.left(8).toInt());
    std::sort(parts.begin(), parts.end());
    return parts;
}

// The folder's own entries on disk: a part made or removed survives a crash.
void syncFolder(const QString &dir)
{
#ifndef Q_OS_WIN
    const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
#else
    Q_UNUSED(dir) // NTFS keeps a folder's entries in its own journal
#endif
}

#ifdef Q_OS_WIN
const wchar_t *wide(const QString &s)
{
    return reinterpret_cast<const wchar_t *>(s.utf16());
}
#endif

} // namespace

WriteLog::WriteLog(QString dir) : m_dir(std::move(dir))
{
    const std::vector<int> parts = partsIn(m_dir);
    if (!parts.empty())
        m_next = parts.back() + 1;
}

WriteLog::~WriteLog()
{
    closePart();
}

QString WriteLog::openPart()
{
    const int n = m_next++;
    const QString path = partPath(m_dir, n);
#ifdef Q_OS_WIN
    HANDLE h = CreateFileW(wide(QDir::toNativeSeparators(path)), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return qt_error_string(int(GetLastError()));
    m_handle = qintptr(h);
#else
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    m_handle = fd;
#endif
    syncFolder(m_dir);
    m_part = n;
    m_size = 0;
    return {};
}

void WriteLog::closePart()
{
    if (m_handle < 0)
        return;
#ifdef Q_OS_WIN
    CloseHandle(HANDLE(m_handle));
#else
    ::close(int(m_handle));
#endif
    m_handle = -1;
    m_full.push_back(m_part);
    m_part = -1;
}

QByteArray WriteLog::encode(const std::vector<FileWrite> &files)
{
    QByteArray body;
    for (const FileWrite &f : files) {
        const QByteArray dir = f.dir.toUtf8(), name = f.name.toUtf8();
        put32(body, quint32(dir.size()));
        put32(body, quint32(name.size()));
        put32(body, quint32(f.bytes.size()));
        body += dir;
        body += name;
        body += f.bytes;
    }
    QByteArray group(Magic, 4);
    put32(group, quint32(files.size()));
    const quint64 length = qToLittleEndian(quint64(body.size()));
    group.append(reinterpret_cast<const char *>(&length), 8);
    group += hashOf(body.constData(), body.size());
    group += body;
    return group;
}

std::vector<std::vector<FileWrite>> WriteLog::decode(const QByteArray &bytes, qsizetype *used)
{
    std::vector<std::vector<FileWrite>> groups;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    auto get32 = [](const char *q) { return qFromLittleEndian<quint32>(q); };
    while (left >= HeaderBytes && std::memcmp(p, Magic, 4) == 0) {
        const quint32 count = get32(p + 4);
        const quint64 length = qFromLittleEndian<quint64>(p + 8);
        if (count > MaxFiles || length > quint64(left - HeaderBytes) ||
            hashOf(p + HeaderBytes, qsizetype(length)) != QByteArrayView(p + 16, HashBytes))
            break;
        const char *q = p + HeaderBytes, *end = q + length;
        std::vector<FileWrite> group;
        bool whole = true;
        for (quint32 i = 0; i < count && whole; ++i) {
            if (end - q < 12) {
                whole = false;
                break;
            }
            const quint32 dl = get32(q), nl = get32(q + 4), bl = get32(q + 8);
            q += 12;
            if (dl > MaxDir || nl > MaxName || bl > MaxBytes ||
                quint64(end - q) < quint64(dl) + nl + bl || !QByteArrayView(q, dl).isValidUtf8() ||
                !QByteArrayView(q + dl, nl).isValidUtf8()) {
                whole = false;
                break;
            }
            group.push_back({QString::fromUtf8(q, dl), QString::fromUtf8(q + dl, nl),
                             QByteArray(q + dl + nl, bl)});
            q += qsizetype(dl) + nl + bl;
        }
        if (!whole || q != end)
            break;
        groups.push_back(std::move(group));
        p += HeaderBytes + qsizetype(length);
        left -= HeaderBytes + qsizetype(length);
    }
    if (used)
        *used = bytes.size() - left;
    return groups;
}

QString WriteLog::append(const std::vector<FileWrite> &files)
{
    // Each folder as every entry names it, so that a relative one means the same after a
    // restart.
    std::vector<FileWrite> named = files;
    QStringList dirs;
    for (FileWrite &f : named) {
        if (!dirs.contains(f.dir))
            dirs << f.dir;
        f.dir = folderOf(f.dir);
    }
    const QByteArray group = encode(named);

    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_handle < 0)
        if (QString why = openPart(); !why.isEmpty())
            return why;
    // The steps a test can fail are those of each folder the files are for: their bytes are
    // written and synced here, where they will be read from after a crash.
    auto failed = [&](const QString &why) {
    // Cut back to the groups before; a part that cannot be cut takes no more groups.
#ifdef Q_OS_WIN
        LARGE_INTEGER at;
        at.QuadPart = m_size;
        const bool cut = SetFilePointerEx(HANDLE(m_handle), at, nullptr, FILE_BEGIN) &&
                         SetEndOfFile(HANDLE(m_handle));
#else
        const bool cut = ::ftruncate(int(m_handle), m_size) == 0;
#endif
        if (!cut)
            closePart();
        return why;
    };
    const char *p = group.constData();
    qint64 left = group.size();
    while (left > 0) {
        for (const QString &dir : dirs)
            if (int e = injectedFault(Step::Write, dir))
                return failed(systemError(e));
#ifdef Q_OS_WIN
        DWORD n = 0;
        LARGE_INTEGER end{};
        if (!SetFilePointerEx(HANDLE(m_handle), end, nullptr, FILE_END) ||
            !WriteFile(HANDLE(m_handle), p, DWORD(qMin<qint64>(left, 1 << 30)), &n, nullptr))
            return failed(qt_error_string(int(GetLastError())));
#else
        const ssize_t n = ::write(int(m_handle), p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(systemError(errno));
        }
#endif
        p += n;
        left -= qint64(n);
    }
    for (const QString &dir : dirs)
        if (int e = injectedFault(Step::Sync, dir))
            return failed(systemError(e));
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(HANDLE(m_handle)))
        return failed(qt_error_string(int(GetLastError())));
#else
    if (::fdatasync(int(m_handle)) != 0)
        return failed(systemError(errno));
#endif
    m_size += group.size();
    for (const FileWrite &f : files) {
        auto key = std::make_pair(f.dir, f.name);
        const auto [at, added] = m_newest.insert_or_assign(key, f.bytes);
        if (added)
            m_order.push_back(std::move(key));
    }
    return {};
}

WriteLog::Taken WriteLog::take()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Taken t;
    if (m_order.empty())
        return t;
    t.files.reserve(m_order.size());
    for (auto &key : m_order)
        t.files.push_back({key.first, key.second, m_newest[key]});
    m_order.clear();
    m_newest.clear();
    closePart();
    t.upTo = m_full.empty() ? -1 : m_full.back();
    return t;
}

void WriteLog::settled(const Taken &taken)
{
    if (taken.upTo < 0)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    removeParts(taken.upTo);
}

void WriteLog::removeParts(int upTo)
{
    // Oldest first, each gone for good before the next: a newer part left without an older
    // one it overwrote would give the older bytes back.
    while (!m_full.empty() && m_full.front() <= upTo) {
        QFile::remove(partPath(m_dir, m_full.front()));
        syncFolder(m_dir);
        m_full.erase(m_full.begin());
    }
}

void WriteLog::unsettled(Taken taken)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::pair<QString, QString>> order;
    for (FileWrite &f : taken.files) {
        auto key = std::make_pair(f.dir, f.name);
        if (m_newest.count(key))
            continue; // appended again since: the newer bytes stand
        m_newest.emplace(key, std::move(f.bytes));
        order.push_back(std::move(key));
    }
    for (auto &key : m_order)
        if (std::find(order.begin(), order.end(), key) == order.end())
            order.push_back(std::move(key));
    m_order = std::move(order);
}

bool WriteLog::pending() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_order.empty();
}

QString WriteLog::putInPlace(const std::vector<FileWrite> &files)
{
    QStringList errors;
    if (files.size() < SmallGroup)
        for (const FileWrite &f : files)
            errors << replaceFile(f.dir, f.name, f.bytes);
    else
        errors = replaceFiles(files);
    for (qsizetype i = 0; i < errors.size(); ++i)
        if (!errors[i].isEmpty())
            return QStringLiteral("%1: %2").arg(
                QDir::toNativeSeparators(
                    QDir(files[size_t(i)].dir).filePath(files[size_t(i)].name)),
                errors[i]);
    return {};
}

WriteLog::Replayed WriteLog::replay(const QString &dir, const QStringList &into)
{
    Replayed r;
    const std::vector<int> parts = partsIn(dir);
    if (parts.empty())
        return r;
    QSet<QString> allowed;
    for (const QString &d : into)
        allowed.insert(folderOf(d));
    std::vector<FileWrite> files;
    std::map<std::pair<QString, QString>, size_t> at;
    for (int n : parts) {
        QFile part(partPath(dir, n));
        if (!part.open(QIODevice::ReadOnly)) {
            r.error = part.errorString();
            return r;
        }
        for (std::vector<FileWrite> &group : decode(part.readAll()))
            for (FileWrite &f : group) {
                auto key = std::make_pair(folderOf(f.dir), f.name);
                if (!allowed.contains(key.first) || !plainName(f.name)) {
                    ++r.refused;
                    continue;
                }
                const auto i = at.find(key);
                if (i == at.end()) {
                    at.emplace(std::move(key), files.size());
                    files.push_back(std::move(f));
                } else
                    files[i->second].bytes = std::move(f.bytes);
            }
    }
    r.error = putInPlace(files);
    if (!r.error.isEmpty())
        return r;
    r.files = int(files.size());
    for (int n : parts) {
        QFile::remove(partPath(dir, n));
        syncFolder(dir);
    }
    return r;
}

} // namespace Journal
