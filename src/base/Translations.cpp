// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

QPointer<QTranslator> qtCatalogue;
QPointer<QTranslator> ownCatalogue;

void drop(QPointer<QTranslator> &t)
{
    if (t) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// Only a catalogue that loaded is installed, so an English locale leaves the sources' words.
QTranslator *load(const QLocale &locale, const QString &name, const QString &dir)
{
    auto *t = new QTranslator(QCoreApplication::instance());
    if (dir.isEmpty() || !t->load(locale, name, QStringLiteral("_"), dir) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return nullptr;
    }
    return t;
}

} // namespace

namespace Translations {

QString directory()
{
    const QDir exe(QCoreApplication::applicationDirPath());
    for (const QString &dir : {exe.filePath(QStringLiteral("translations")),
                               exe.filePath(QStringLiteral(ORMIVAR_DATA_FROM_BIN "/translations"))})
        if (QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    return {};
}

bool install(const QLocale &locale)
{
    drop(qtCatalogue);
    drop(ownCatalogue);
    // Qt's words only in a language the program speaks too, so that a German desktop
    // gets English help throughout rather than half of it in German.
    ownCatalogue = load(locale, QStringLiteral("ormivar"), directory());
    if (!ownCatalogue)
        return false;
    // Qt's catalogue beside the program's where the program brings it (the Windows folder),
    // else Qt's own (Debian's qt6-translations-l10n).
    const QLocale language(ownCatalogue->language());
    qtCatalogue = load(language, QStringLiteral("qtbase"), directory());
    if (!qtCatalogue)
        qtCatalogue = load(language, QStringLiteral("qtbase"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return true;
}

} // namespace Translations
