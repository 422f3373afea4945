// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ClassName.h"

namespace ClassName {

QString key(const QString &typed)
{
    // Latin capitals drawn as Cyrillic ones in every school font.
    static const char16_t latin[] = u"ABCEHKMOPTXY";
    static const char16_t cyrillic[] = u"АВСЕНКМОРТХУ";
    QString out;
    for (QChar c : typed.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2013) ||
            c == QChar(0x2014))
            continue;
        if (c == QChar(0x401)) // Ё is often typed as Е
            c = QChar(0x415);
        for (int i = 0; latin[i]; ++i)
            if (c.unicode() == latin[i])
                c = QChar(cyrillic[i]);
        out += c;
    }
    return out;
}

} // namespace ClassName
