// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ServedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString Prefix = QStringLiteral("run-");
const QString LockSuffix = QStringLiteral(".lock");

constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The user's own real folder, made owner-only; false when it is not ours to use.
bool ownRoot(const QString &root)
{
    if (root.isEmpty())
        return false;
    if (!QFileInfo::exists(root) && !QDir().mkpath(root))
        return false;
#ifdef Q_OS_UNIX
    struct stat st = {};
    if (::lstat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(QFile::encodeName(root).constData(), 0700) != 0)
        return false;
#else
    if (QFileInfo(root).isSymLink() || !QFileInfo(root).isDir())
        return false;
#endif
    return true;
}

// A run's folder of this user, not a link to one.
bool ownFolder(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
#endif
}

} // namespace

QString ServedFolder::defaultRoot()
{
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    return base.isEmpty() ? QString() : base + QStringLiteral("/ormivar");
}

ServedFolder::ServedFolder(const QString &given)
{
    const QString root = given.isEmpty() ? defaultRoot() : given;
    if (ownRoot(root)) {
        for (int attempt = 0; attempt < 8 && m_path.isEmpty(); ++attempt) {
            const QString name =
                Prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
            auto lock = std::make_unique<QLockFile>(root + u'/' + name + LockSuffix);
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0))
                continue;
            const QString path = root + u'/' + name;
            if (!QDir().mkdir(path, OwnerOnly))
                continue; // the lock goes with it
            m_path = path;
            m_lock = std::move(lock);
        }
        if (!m_path.isEmpty())
            return;
    }
    // As before: a private folder of the system's temporary one.
    QTemporaryDir temporary;
    temporary.setAutoRemove(false);
    if (temporary.isValid()) {
        m_path = temporary.path();
        m_fallback = true;
    }
}

ServedFolder::~ServedFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    // After the folder: a start meanwhile must not take it for a leftover.
    if (m_lock)
        m_lock->unlock();
}

QString ServedFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

int ServedFolder::cleanLeftovers(const QString &given)
{
    const QString root = given.isEmpty() ? defaultRoot() : given;
    if (root.isEmpty() || !QFileInfo::exists(root) || !ownRoot(root))
        return 0;
    int removed = 0;
    const QStringList names = QDir(root).entryList(
        {Prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const bool isLock = name.endsWith(LockSuffix);
        const QString folder = root + u'/' + (isLock ? name.chopped(LockSuffix.size()) : name);
        // A lock without its folder is looked at with the folder, or alone when that is gone.
        if (isLock && QFileInfo::exists(folder))
            continue;
        if (!isLock && !ownFolder(folder))
            continue;
        QLockFile lock(folder + LockSuffix);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue; // a running program's
        if (!isLock && QDir(folder).removeRecursively())
            ++removed;
        lock.unlock();
    }
    return removed;
}
