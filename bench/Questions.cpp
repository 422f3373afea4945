// SPDX-License-Identifier: GPL-3.0-or-later
#include "Questions.h"

#include "support/Blocks.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Lines in one block, from "#" to its closing "END.".
constexpr qint64 BlockLines = 14;

} // namespace

bool writeQuestions(const QString &path, qint64 n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    chunk.reserve(1 << 20);
    for (qint64 q = 1; q <= n; ++q) {
        // The same length for every question: only the file's size may differ
        // between the files compared, not the text on screen.
        QByteArray variants;
        // Vary the correct variant, so that scoring is not one branch.
        for (int k = 0; k < 4; ++k)
            variants += QByteArray(q % 4 == k ? "+\n" : "-\n") + char('A' + k) + '\n';
        chunk +=
            Blocks::raw("Вопрос " + QByteArray::number(q).rightJustified(7, '0') + "\n", variants);
        if (chunk.size() >= (1 << 20) - 128) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.resize(0);
        }
    }
    chunk += "EXIT\n";
    return file.write(chunk) == chunk.size() && file.flush();
}

qint64 questionFileLines(qint64 n)
{
    return n * BlockLines + 1;
}

bool enterQuestionFolder(const QTemporaryDir &dir, qint64 n)
{
    if (dir.isValid() && writeQuestions(dir.filePath(QStringLiteral("QWST.txt")), n) &&
        QDir::setCurrent(dir.path()))
        return true;
    std::fprintf(stderr, "cannot write the question file\n");
    return false;
}
