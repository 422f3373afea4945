// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReviewLog.h"

namespace Review {

// Turns a review mode's name into a Mode and words the lines of a review; a name it does not know,
// the empty one included, means Off.
Mode modeFromName(const QString &name)
{
    if (name == QLatin1String("marks"))
        return Mode::Marks;
    if (name == QLatin1String("answers"))
        return Mode::Answers;
    return Mode::Off;
}

QString verdict(const Item &item, Mode mode)
{
    if (mode == Mode::Answers)
        return QStringLiteral("Баллы за вопрос: %1 из 4").arg(item.points);
    return item.right() ? QStringLiteral("Ответ верный") : QStringLiteral("Ответ неверный");
}

QString heading(int index, int count)
{
    // index counts from 0, so 0 with a count of 20 reads «Вопрос 1 из 20».
    return QStringLiteral("Вопрос %1 из %2").arg(index + 1).arg(count);
}

} // namespace Review
