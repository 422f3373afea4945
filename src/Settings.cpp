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
    }
    return s;
}
