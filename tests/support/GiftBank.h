// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A GIFT bank of n questions as other testing systems write them: a third short answers,
// the rest multiple choice with an escape, a line break and a comment.

#include <QString>

inline QString giftBank(int n)
{
    QString gift;
    for (int i = 0; i < n; ++i)
        gift += i % 3 == 0 ? QStringLiteral("::Q%1::Сколько будет %1 + %1?{=%2 =ответ%1}\n\n")
                                 .arg(i)
                                 .arg(2 * i)
                           : QStringLiteral("::Q%1::Какой вариант верный в вопросе "
                                            "%1?\\nВторая строка.{\n\t~один %1\n\t=два\n\t"
                                            "~три\\{x\\}\n\t~четыре#отзыв\n}\n\n")
                                 .arg(i);
    return gift;
}
