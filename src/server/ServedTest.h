// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test the class server holds and what it sends of it: the question file read once into
// its blocks with the key, each run's draw, and that run's served file, which holds no key:
// every mark "-", one placeholder for a typed answer's forms, pictures under names of their
// own, the budget and the timeout rule as the file's first lines.
//
//   question file -> Bank (with the key, on the teacher's PC) -> Draw -> Served (to a pupil)

#include "net/Protocol.h"
#include "questions/PictureFile.h"
#include "questions/QuestionDraw.h"
#include "questions/QuestionModel.h"
#include "questions/Rules.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

namespace ServedTest {

struct Variant {
    QString text;
    bool keyed = false;
};

struct Block {
    qint64 number = 0; // from 1, in the file
    QStringList lines; // the question's text lines as written, fences and picture too
    std::vector<QuestionModel::Line::Role> roles; // of each of lines: text, fence, code, picture
    int pictureLine = -1;                         // which of lines names the picture
    QString picture;                              // its name as written
    std::vector<Variant> variants;
    bool typed = false;
    QStringList accepted; // a typed answer's forms
    bool single = false;  // «Выбор: один»
    int worth = 4;        // «Баллы: …»
};

struct Bank {
    QString path, sha256;
    Rules::Set rules;
    bool rulesSet = false;
    std::vector<Block> blocks;
    std::map<QString, PictureFile::Read> pictures; // by the name as written
    QString error; // why the file cannot be served; empty when it can
};

// Reads the file under the lab's rules (the file's own lines over them unless locked).
Bank read(const QString &path, const Rules::Set &lab = {},
          const std::array<bool, Rules::RuleCount> &locked = {});

// Which blocks a run shows and how their variants are ordered, as the window draws them.
struct Draw {
    quint32 seed = 0;
    std::vector<qint64> numbers;             // blocks by their number, in the run's order
    std::vector<QuestionDraw::Order> orders; // box k shows the block's variant order[k]
};
Draw draw(const Bank &bank, qint64 pick, bool shuffle, quint32 seed);

// The budget of a run of questions questions under the bank's rules.
qint64 budget(const Bank &bank, qint64 questions);

struct Served {
    QString text;
    qint64 seconds = 0;
    std::vector<Protocol::Picture> pictures;
    std::vector<QString> pictureSources; // pictures[i] is bank.pictures[pictureSources[i]]
};
Served serve(const Bank &bank, const Draw &draw);

// What box k of ordinal (from 1) keys, and the boxes shown.
struct Keyed {
    Scoring::Boxes keyed{};
    int variants = 0;
};
Keyed keyed(const Bank &bank, const Draw &draw, qint64 ordinal);
// The run's maximum: what its questions are worth together.
qint64 maximum(const Bank &bank, const Draw &draw);
const Block &blockOf(const Bank &bank, const Draw &draw, qint64 ordinal);

} // namespace ServedTest
