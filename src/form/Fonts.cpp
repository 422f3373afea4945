// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QDir>
#endif

#include <cstdlib>
#include <future>

#ifdef ORMIVAR_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace Fonts {

const char *const ComicFallback = "Andika";
const char *const SansFallback = "Liberation Sans";
const char *const MonoFace = "Liberation Mono";

namespace {

#ifdef Q_OS_WIN
// Windows has no font packages: the stand-in faces travel in fonts\ beside the program.
void addBundled(const QString &family)
{
    if (QFontDatabase::hasFamily(family))
        return;
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    const QString stem = QString(family).remove(QLatin1Char(' '));
    const QStringList files = dir.entryList({stem + QStringLiteral("-*.ttf")}, QDir::Files);
    for (const QString &file : files)
        QFontDatabase::addApplicationFont(dir.filePath(file));
}
#endif

std::future<void> &warming()
{
    static std::future<void> read;
    return read;
}

// Looked up once: asking for a missing face makes every font go the long way
// through the system's substitutes.
QString face(const char *wanted, const char *fallback)
{
    if (warming().valid())
        warming().wait();
    const QString w = QString::fromLatin1(wanted);
    if (QFontDatabase::hasFamily(w))
        return w;
#ifdef Q_OS_WIN
    addBundled(QString::fromLatin1(fallback));
#endif
    return QString::fromLatin1(fallback);
}

} // namespace

void warmUp()
{
#ifdef ORMIVAR_FONTCONFIG
    // The same configuration Qt reads when it needs it, read here first: fontconfig takes
    // the first one made.
    if (!warming().valid())
        warming() = std::async(std::launch::async, [] { FcInit(); });
#endif
}

QFont fromCode(const char *code)
{
    static const QString comic = face("Comic Sans MS", ComicFallback);
    static const QString sans = face("MS Sans Serif", SansFallback);
    QFont font;
    if (code[0] == 'C') {
        font.setFamily(comic);
        char *rest = nullptr;
        font.setPixelSize(int(std::strtol(code + 1, &rest, 10)));
        for (; *rest; ++rest) {
            if (*rest == 'b')
                font.setBold(true);
            else if (*rest == 'i')
                font.setItalic(true);
        }
    } else if (code[0] == 'M') {
        // Bundled everywhere, so that code reads in the same columns on every computer.
        static const QString mono = face(MonoFace, MonoFace);
        font.setFamily(mono);
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPixelSize(11);
    } else {
        font.setFamily(sans);
        font.setPixelSize(11);
    }
    return font;
}

} // namespace Fonts
