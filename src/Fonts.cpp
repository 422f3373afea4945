#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <cstdlib>

namespace Fonts {

const char *const ComicFallback = "Andika";
const char *const SansFallback = "Liberation Sans";

namespace {

// Looked up once: asking for a missing face makes every font go the long way
// through the system's substitutes.
QString face(const char *wanted, const char *fallback)
{
    const QString w = QString::fromLatin1(wanted);
    return QFontDatabase::hasFamily(w) ? w : QString::fromLatin1(fallback);
}

} // namespace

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
    } else {
        font.setFamily(sans);
        font.setPixelSize(11);
    }
    return font;
}

} // namespace Fonts
