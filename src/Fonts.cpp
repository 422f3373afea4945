#include "Fonts.h"

#include <QFont>
#include <QStringList>

#include <cstdlib>

namespace Fonts {

const char *const ComicFallback = "Andika";
const char *const SansFallback = "Liberation Sans";

QFont fromSpec(const char *spec)
{
    QFont font;
    if (spec[0] == 'C') {
        font.setFamilies({QStringLiteral("Comic Sans MS"), QString::fromLatin1(ComicFallback)});
        char *rest = nullptr;
        font.setPixelSize(int(std::strtol(spec + 1, &rest, 10)));
        for (; *rest; ++rest) {
            if (*rest == 'b')
                font.setBold(true);
            else if (*rest == 'i')
                font.setItalic(true);
        }
    } else {
        font.setFamilies({QStringLiteral("MS Sans Serif"), QString::fromLatin1(SansFallback)});
        font.setPixelSize(11);
    }
    return font;
}

} // namespace Fonts
