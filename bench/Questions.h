// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTemporaryDir;

// Writes a question file that a run goes through: n blocks of one Cyrillic
// question line and four one-letter variants, about 62 bytes a block.
// Returns false when the file cannot be written.
bool writeQuestions(const QString &path, qint64 n);

// The file's lines, as a plain scan of it counts them.
qint64 questionFileLines(qint64 n);

// Writes n questions as QWST.txt into dir and makes dir the current folder, as
// the program finds its test; false, with a line on stderr, when it cannot.
bool enterQuestionFolder(const QTemporaryDir &dir, qint64 n);
