// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a run tells its listeners (the journal, the review, the teacher's check): plain
// values the form fills from what it holds, never read back from its labels.
//
//   question file -> TForm1 (the run on its controls) -> these events -> listeners

#include "questions/QuestionDraw.h"
#include "questions/QuestionModel.h"
#include "run/Outcome.h"
#include "run/Scoring.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class FileSnapshot;

namespace RunEvents {

// Start or Again opened the test.
struct Begun {
    QString questionFile;
    std::shared_ptr<const FileSnapshot> snapshot; // the bytes the run reads
};

// The counting pass is done: the run's size and how it was chosen.
struct Counted {
    qint64 fileQuestions = 0; // blocks in the file
    qint64 asked = 0;         // questions this run shows
    qint64 maximum = 0;
    qint64 pick = 0; // 0: every question, in the file's order
    bool shuffled = false;
    std::optional<quint32> seed; // with a draw or a shuffle
    Rules::Set rules;            // the teacher's, in force for this run
    bool rulesSet = false;       // a file's line or a setting gave one
};

// A question on screen, box by box as shown.
struct Question {
    qint64 ordinal = 0; // 1 for the run's first
    qint64 number = 0;  // its place in the file
    QStringList lines;  // the panel's lines
    int variants = 0;   // boxes shown, at most QuestionModel::MaxVariants
    std::array<QString, QuestionModel::MaxVariants> captions;
    Scoring::Boxes keyed{};
    QuestionDraw::Order order = QuestionDraw::fileOrder(); // box k shows variant order[k]
    // Which of lines show as code, line by line; empty when none does.
    QList<bool> code;
    // With a picture: its path as read and the SHA-256 of the bytes shown.
    QString picturePath, pictureSha256;
    // A typed answer in place of the boxes (variants 0), and the forms it accepts.
    bool typed = false;
    QStringList accepted;
    // «Выбор: один»: one box may be ticked; and what the question is worth.
    bool single = false;
    int worth = int(Outcome::PointsPerQuestion);
};

// Next was pressed on it; or the run ended with it on screen (answered false, no points).
struct Answered {
    Question question;
    Scoring::Boxes ticked{}; // box by box
    QString typedText;       // what the field held, for a typed answer
    int points = 0;
    bool answered = true;
    qint64 score = 0; // the run's points with this one
    // Exactly: a deduction's points need not be whole (points and score are their floors).
    Outcome::Points exact, exactScore;
    bool last = false; // the run ends with it
    // The time ran out with it on screen (scored only under the teacher's timeout rule).
    bool onScreen = false;
};

struct Ended {
    Outcome::Ending ending = Outcome::Ending::Finished;
    qint64 points = 0, maximum = 0;
    int grade = 0;         // 0: no grade
    Outcome::Points exact; // points exactly
    QString message;
};

// Where the run's record went, as its writer says.
enum class Kept { InFolder, OnThisComputer, Nowhere };

} // namespace RunEvents
