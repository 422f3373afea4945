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

// The variants a1 to a4 (to a6), marked as marks says ("+-+-": the first and third correct).
inline QByteArray variants(const char *marks)
{
    // Four variants, or as many as marks has when it has five or six.
    const int n = qMax(4, int(qstrlen(marks)));
    QByteArray v;
    for (int k = 0; k < n; ++k)
        v += QByteArray(k < int(qstrlen(marks)) && marks[k] == '+' ? "+" : "-") + "\na" +
             QByteArray::number(k + 1) + '\n';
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
