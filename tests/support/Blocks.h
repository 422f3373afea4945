// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Question files built in the tests: one builder of blocks, as a teacher writes them.

#include <QByteArray>

namespace Blocks {

// A block of the text lines and variant lines given as they stand, each line ending in
// "\n", marks included.
inline QByteArray raw(const QByteArray &textLines, const QByteArray &variantLines)
{
    return "#\nQWST:\n" + textLines + "END.\nGOTHIC:\n" + variantLines + "END.\n";
}

// The four variants a1 to a4, marked as marks says ("+-+-": the first and third correct).
inline QByteArray variants(const char *marks)
{
    QByteArray v;
    for (int k = 0; k < 4; ++k)
        v += QByteArray(marks[k] == '+' ? "+" : "-") + "\na" + QByteArray::number(k + 1) + '\n';
    return v;
}

// A block of the text (several lines joined by "\n") and the variants a1 to a4.
inline QByteArray question(const QByteArray &text, const char *marks = "----")
{
    return raw(text + '\n', variants(marks));
}

// Questions "Q1", "Q2"… of the same marks, then EXIT.
inline QByteArray numbered(int count, const char *marks = "----")
{
    QByteArray b;
    for (int i = 1; i <= count; ++i)
        b += question("Q" + QByteArray::number(i), marks);
    return b + "EXIT\n";
}

} // namespace Blocks
