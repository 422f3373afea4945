// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Question banks to and from other testing systems: GIFT, Moodle XML and Aiken in, GIFT and
// Moodle XML out. Each goes through a plain bank of questions; what one side holds that the
// other cannot (matching, essays, several answers of fewer than four variants, weights the run
// cannot score) is named with its question and line, and that question left out rather than
// changed. A bank that cannot be read as a whole writes nothing. The formats each have a
// unit (Gift.cpp, MoodleXml.cpp, Aiken.cpp); what they share is in BankText.h.

#include "questions/QuestionModel.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <functional>

namespace Exchange {

enum class Format { Ormivar, Gift, MoodleXml, Aiken };

struct Question {
    qint64 line = 0; // where it starts in the file it was read from
    QStringList text;
    bool typed = false;
    QStringList variants; // four to six for several answers, two to six for one
    bool correct[QuestionModel::MaxVariants] = {};
    bool single = false;  // one answer to pick: «Выбор: один», the banks' single choice
    int worth = 4;        // «Баллы: …»; Moodle's defaultgrade of 1 is four
    QStringList accepted; // for a typed one
    bool numerical = false; // its answers came as numbers, not as text
    // A picture the bank carries: its name there and its bytes.
    QString pictureName;
    QByteArray picture;
    QString pictureFile; // written beside the question file under this name
};

struct Note {
    qint64 line = 0;
    QString text; // "вопрос на соответствие: не перенесён"
};

struct Bank {
    QVector<Question> questions;
    QVector<Note> notes;
    QStringList said;        // what is said once a bank, already said
    bool unreadable = false; // the bank as a whole cannot be read: nothing is written
    // When set, each question read is handed on rather than kept: a large bank is written
    // as it is read.
    std::function<void(Question &)> take;
    void keep(Question &q)
    {
        if (take)
            take(q);
        else
            questions << q;
    }
};

// By the name's ending and the first bytes: .xml or "<?xml"/"<quiz" is Moodle XML; a file with
// "ANSWER: B" lines after "A." lines is Aiken; anything else GIFT.
Format guessImport(const QString &path, const QByteArray &bytes);
Bank readGift(const QString &text, std::function<void(Question &)> take = {});
Bank readMoodleXml(const QByteArray &bytes);
Bank readMoodleXml(QIODevice *device, std::function<void(Question &)> take = {});
Bank readAiken(const QString &text, std::function<void(Question &)> take = {});
// A question file of ours, as the run reads it; what the other formats cannot hold is a note
// with its line, and a file the run refuses is one note and no questions.
Bank fromModel(const QuestionModel::Document &doc);
Bank readOrmivar(const QByteArray &bytes);

// An open bank file read in its own format, guessed by guessImport; text that cannot be
// decoded makes the bank unreadable, with the note why.
Bank readBank(QFile &file, std::function<void(Question &)> take = {});

// The bank's questions as blocks of our question file (UTF-8, LF); questions that cannot be
// written as a block are left out with a note, and bank.questions keeps those that were not.
std::vector<QuestionModel::Block> toBlocks(Bank &bank);
// Our question file in UTF-8: toBlocks, written.
QByteArray writeOrmivar(Bank &bank);
QByteArray writeGift(const Bank &bank);
QByteArray writeMoodleXml(const Bank &bank);

// Writes each question's picture beside questionFile under a safe name of its own, never over
// a file that is there, and keeps the question only when the run's own reading takes the
// picture. Returns the names written.
QStringList placePictures(Bank &bank, const QString &questionFile);

// A bank read whole into blocks, nothing written but its pictures, for a test already open.
struct Imported {
    std::vector<QuestionModel::Block> blocks;
    QVector<qint64> lines; // each block's line in the bank
    QVector<Note> notes;
    QStringList pictures;     // written beside the question file
    bool unreadable = false;  // refused as a whole: no blocks, the notes say why
    bool wantsFolder = false; // a question's picture had nowhere to go: no question file yet
};
// The pictures go beside questionFile; with no questionFile their questions are left out.
Imported importBank(const QString &path, const QString &questionFile);

// --import FROM -o TO and --export FROM -o TO: the notes on out, one a line, as
// "FROM:LINE: ...", then what was written. Status 0 when TO was written, 1 otherwise.
int runImport(const QString &from, const QString &to, std::FILE *out = stdout);
int runExport(const QString &from, const QString &to, std::FILE *out = stdout);

} // namespace Exchange
