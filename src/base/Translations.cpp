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
QPointer<QTranslator> windowCatalogue;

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

// Qt's catalogue beside the program's where the program brings it (the Windows folder),
// else Qt's own (Debian's qt6-translations-l10n).
QTranslator *loadQt(const QLocale &language)
{
    if (QTranslator *t = load(language, QStringLiteral("qtbase"), Translations::directory()))
        return t;
    return load(language, QStringLiteral("qtbase"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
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

bool installWindowWords()
{
    drop(windowCatalogue);
    windowCatalogue = loadQt(QLocale(QLocale::Russian, QLocale::Russia));
    return !windowCatalogue.isNull();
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
    qtCatalogue = loadQt(QLocale(ownCatalogue->language()));
    return true;
}

} // namespace Translations
