// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editor's changes to a question file's model, one function a change, with no window:
// the window calls these, the undo stack keeps the documents before and after, and
// QuestionModel::write gives the bytes. Lines the teacher did not touch keep their bytes.

#include "questions/QuestionModel.h"
#include "questions/Rules.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace TestEdit {

namespace Model = QuestionModel;

// The variant rows a question has in the editor: at least two, and as many as a run shows.
constexpr int MinVariants = 2;
constexpr int MaxVariants = Model::MaxVariants;

// A new test: one question of two right and two wrong variants, UTF-8 with LF.
Model::Document newTest();
// A new question like the template's, with the document's line ends.
Model::Block newBlock(const Model::Document &doc);

// An encoding and line ends the model writes, for a new test: the teacher's choice.
struct Format {
    TextEncoding encoding = TextEncoding::Utf8;
    bool cr = false; // CR LF, as Windows' Notepad writes
    bool operator==(const Format &o) const { return encoding == o.encoding && cr == o.cr; }
};
// The choices, UTF-8 with LF first.
QList<Format> formats();
// «UTF-8, LF (Linux)» and the like.
QString formatName(const Format &format);
Format formatOf(const Model::Document &doc);
// Every line in that encoding and with those ends; the text is not changed.
void setFormat(Model::Document &doc, const Format &format);

// Where each part of a block lands in the written file (lines from 1), for the check's
// messages: a line to its question and field.
enum class Field { None, Rules, Hash, Text, Picture, Kind, Variant, Answers, End, Worth };
struct Place {
    int block = -1; // -1: the rule lines or past the blocks
    Field field = Field::None;
    int variant = -1; // with Field::Variant, from 0
};
Place placeOf(const Model::Document &doc, qint64 line);
// The line of a block's «#» in the written file.
qint64 lineOf(const Model::Document &doc, int block);

// One field, one line: a line break typed or pasted would start a line of its own in the
// file, so it becomes a blank, in the field as in the file.
QString oneLine(QString text);

// The text field's lines: the block's text without its picture line and the «Выбор: один»
// and «Баллы: …» lines its controls stand for. A line of those typed into the field takes the
// place of the one the control holds.
QStringList textLines(const Model::Block &b);
void setText(Model::Document &doc, int block, const QStringList &lines);
void setVariantText(Model::Document &doc, int block, int variant, const QString &text);
void setVariantRight(Model::Document &doc, int block, int variant, bool right);
// A typed answer takes the «Выбор: один» line away: the run refuses it there.
void setKind(Model::Document &doc, int block, Model::Kind kind);
// Variants, one answer to tick: the «Выбор: один» line written or taken away.
void setSingle(Model::Document &doc, int block, bool single);
// The question's worth, 1 to MaxWorth: the default writes no «Баллы:» line.
void setWorth(Model::Document &doc, int block, int worth);
// A wrong variant after the last, up to MaxVariants; one taken away, down to MinVariants.
void addVariant(Model::Document &doc, int block);
void removeVariant(Model::Document &doc, int block, int variant);
void setAnswers(Model::Document &doc, int block, const QStringList &forms);
// An empty name takes the picture line away.
void setPicture(Model::Document &doc, int block, const QString &name);

void insertBlock(Model::Document &doc, int at, Model::Block block);
// Blocks from elsewhere (an imported bank), given the document's line ends.
void insertBlocks(Model::Document &doc, int at, std::vector<Model::Block> blocks);
void removeBlock(Model::Document &doc, int block);
void moveBlock(Model::Document &doc, int from, int to);

// The rule lines: what they say, and a rule changed (unset for the time: 20 s a question).
Rules::Head rulesOf(const Model::Document &doc);
void setTime(Model::Document &doc, const Rules::Time &time);
void setScoring(Model::Document &doc, Rules::Scoring scoring);
void setGrades(Model::Document &doc, const Rules::Scale &scale);
void setScoreAtTimeout(Model::Document &doc, bool score);

// What the teacher typed that the file cannot hold as typed: a character the file's
// encoding has no byte for, a control character. Each with the block and field.
struct Problem {
    Place place;
    QString text;
    // The file cannot hold it: saved, a run would read another character.
    bool lost = false;
};
std::vector<Problem> fieldProblems(const Model::Document &doc);

} // namespace TestEdit
