// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QStringList Settings::files()
{
    // The user's folder comes first in Qt's list and the least important system one last.
    const QStringList dirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    QStringList files;
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        files << QDir(*it).filePath(QStringLiteral("ormivar/ormivar.conf"));
    return files;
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
