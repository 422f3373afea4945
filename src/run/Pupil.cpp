// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Pupil.h"

namespace Pupil {

QString field(const QString &typed)
{
    const QString s = typed.trimmed();
    if (s.isEmpty() || s.size() > 100)
        return {};
    // By code point: the tag characters (format ones too) lie beyond 16 bits, and half a
    // surrogate pair is no character at all.
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph: return {};
        default: break;
        }
    }
    return s;
}

} // namespace Pupil
