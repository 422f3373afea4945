// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>

namespace {

// From the known folder itself, not from the environment: a pupil's %ProgramData%
// must not move the lab's file.
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString dir;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return dir;
}

} // namespace
#endif

QStringList Settings::files()
{
#ifdef Q_OS_WIN
    // The machine's program data (the lab's file), then the user's roaming application data;
    // Qt's GenericConfigLocation would give the local, not the roaming, one.
    QStringList files;
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramData, FOLDERID_RoamingAppData}) {
        const QString dir = knownFolder(id);
        if (!dir.isEmpty())
            files << QDir(dir).filePath(QStringLiteral("ormivar/ormivar.conf"));
    }
    return files;
#else
    // The user's folder comes first in Qt's list and the least important system one last.
    const QStringList dirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    QStringList files;
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        files << QDir(*it).filePath(QStringLiteral("ormivar/ormivar.conf"));
    return files;
#endif
}

Settings Settings::fromFiles(const QStringList &files)
{
    Settings s;
    for (const QString &file : files) {
        if (!QFileInfo::exists(file))
            continue;
        const QSettings ini(file, QSettings::IniFormat);
        const QDir base = QFileInfo(file).absoluteDir();
        auto take = [&](const char *key, QString &into) {
            const QString value = ini.value(QString::fromLatin1(key)).toString().trimmed();
            if (!value.isEmpty())
                into = QDir::cleanPath(base.absoluteFilePath(value));
        };
        take("questions", s.questions);
        take("results", s.results);
        // A value that is not one of these is left as the earlier file had it.
        bool ok = false;
        if (const qint64 n = ini.value(QStringLiteral("pick")).toString().trimmed().toLongLong(&ok);
            ok && n >= 0)
            s.pick = n;
        if (const QVariant v = ini.value(QStringLiteral("shuffle_variants")); v.isValid())
            s.shuffleVariants = v.toBool();
        if (const QString r = ini.value(QStringLiteral("review")).toString().trimmed();
            r == QLatin1String("marks") || r == QLatin1String("answers") ||
            r == QLatin1String("off"))
            s.review = r == QLatin1String("off") ? QString() : r;
    }
    return s;
}
