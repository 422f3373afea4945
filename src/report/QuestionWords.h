// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A question file as the teacher's report reads it: each question's lines, its variants'
// texts and marks or its accepted answers, so that the report can say what question 8 and
// its variant 1 were. Read through the question file's model, so any file a run takes.

#include "questions/QuestionModel.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace QuestionWords {

struct Question {
    QStringList lines;    // the question's text as the panel shows it: no fences, no picture line
    QVector<bool> code;   // lines[i] shows as code
    QString picture;      // the picture's name as written; empty: none
    QStringList variants; // each variant's text, in the file's order
    QVector<bool> keys;   // «+» for each variant
    bool typed = false;
    QStringList accepted; // a typed answer's forms
    // Variant v (from 0) as the run keyed it: a seventh never runs.
    bool keyed(int v) const { return v < QuestionModel::MaxVariants && v < keys.size() && keys[v]; }
};

struct File {
    QString path, sha256;
    QVector<Question> questions; // question n is questions[n - 1]
    // Question n, or null when the file has none such.
    const Question *question(qint64 n) const
    {
        return n >= 1 && n <= questions.size() ? &questions[int(n - 1)] : nullptr;
    }
    // Whether other holds the same questions and variants, whatever their marks.
    bool sameWords(const File &other) const;
};

// Reads path as a run does (its encoding found the same way); empty with *why set, in the
// run's words and with the line, when the file cannot be read or a run would refuse it.
std::optional<File> read(const QString &path, QString *why = nullptr);

// The question's first line, or its first two when the first is short; shortened to about
// max characters.
QString headline(const Question &q, int max = 90);
// Text cut to max characters with «…».
QString shortened(const QString &text, int max);

} // namespace QuestionWords
