// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/Queue.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Archive::Queue {

namespace {

constexpr int NumberDigits = 20;
const QLatin1String Suffix(".item");
constexpr qint64 MaxItemBytes = 64 * 1024 * 1024;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Ours alone: a real folder (not a link), of this account, no one else's bits.
QString privateFolder(const QString &dir)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return systemError();
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("не папка");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("папка другого пользователя");
    if (st.st_mode & 077)
        return QStringLiteral("папка доступна другим (права %1)")
            .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return QString();
}

qint64 numberOf(const QString &name)
{
    if (!name.endsWith(Suffix) || name.size() != NumberDigits + Suffix.size())
        return -1;
    bool ok = false;
    const qint64 n = name.left(NumberDigits).toLongLong(&ok);
    return ok ? n : -1;
}

QStringList names(const QString &dir)
{
    QStringList out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::System, QDir::Name))
        if (numberOf(name) >= 0)
            out << name;
    return out;
}

// The file's bytes, when it is a plain file of ours that nobody else could have written.
QByteArray readOwn(const QString &path, QString *why)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = systemError();
        return {};
    }
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) != 0)
        *why = systemError();
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        *why = QStringLiteral("не обычный файл");
    else if (st.st_uid != ::geteuid() || (st.st_mode & 077))
        *why = QStringLiteral("файл другого пользователя или доступен другим");
    else if (st.st_size > MaxItemBytes)
        *why = QStringLiteral("слишком большой");
    else {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got != bytes.size())
            *why = QStringLiteral("не прочитан");
    }
    ::close(fd);
    return why->isEmpty() ? bytes : QByteArray();
}

// Written beside its place, synced, renamed into it: a crash leaves the old state or the new.
QString writeOwn(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString temp = QDir(dir).filePath(QStringLiteral(".") + name + QStringLiteral(".new"));
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    const int fd =
        ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    QString why;
    if (done != bytes.size() || ::fsync(fd) != 0)
        why = systemError();
    if (::close(fd) != 0 && why.isEmpty())
        why = systemError();
    if (why.isEmpty() &&
        ::rename(tempName.constData(), QFile::encodeName(QDir(dir).filePath(name)).constData()))
        why = systemError();
    if (!why.isEmpty()) {
        ::unlink(tempName.constData());
        return why;
    }
    if (const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return QString();
}

} // namespace

QString defaultDir(const QString &url)
{
    const QByteArray place = describe(url).toUtf8();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ormivar/archive/") +
           QString::fromLatin1(
               QCryptographicHash::hash(place, QCryptographicHash::Sha256).toHex().left(16));
}

QString ready(const QString &dir)
{
    if (!QFileInfo::exists(dir)) {
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent))
            return QStringLiteral("не удалось создать папку %1").arg(parent);
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("не удалось создать папку %1: %2").arg(dir, systemError());
    }
    const QString why = privateFolder(dir);
    return why.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(dir, why);
}

QString add(const QString &dir, const Item &item, QString *path)
{
    if (const QString why = ready(dir); !why.isEmpty())
        return why;
    // After the last one waiting; from the clock when none waits, so that a queue emptied
    // and filled again still rises.
    const QStringList now = names(dir);
    qint64 next = QDateTime::currentMSecsSinceEpoch() * 1000;
    if (!now.isEmpty())
        next = qMax(next, numberOf(now.last()) + 1);
    const QString name =
        QStringLiteral("%1").arg(next, NumberDigits, 10, QLatin1Char('0')) + Suffix;
    if (const QString why = writeOwn(dir, name, item.toJson()); !why.isEmpty())
        return QStringLiteral("%1: %2").arg(QDir(dir).filePath(name), why);
    if (path)
        *path = QDir(dir).filePath(name);
    return QString();
}

std::vector<Entry> waiting(const QString &dir)
{
    std::vector<Entry> out;
    if (!ready(dir).isEmpty())
        return out;
    for (const QString &name : names(dir)) {
        Entry e;
        e.path = QDir(dir).filePath(name);
        const QByteArray bytes = readOwn(e.path, &e.why);
        if (e.why.isEmpty())
            e.item = Item::fromJson(bytes, &e.why);
        out.push_back(std::move(e));
    }
    return out;
}

void remove(const QString &path)
{
    QFile::remove(path);
}

void setAside(const QString &path)
{
    const QString to = path + QStringLiteral(".refused");
    QFile::remove(to);
    QFile::rename(path, to);
}

} // namespace Archive::Queue
