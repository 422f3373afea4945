// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the review after the grade shows: each answered question as the pupil saw it.

#include "run/RunEvents.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace Review {

// Off: no review. Marks: whether each question was right. Answers: also the keyed variants.
enum class Mode { Off, Marks, Answers };
// "marks", "answers" or "off" (in any case, as a settings file may have it); nothing
// for another word.
std::optional<Mode> parseMode(const QString &name);
// "marks" or "answers"; anything else is Off.
Mode modeFromName(const QString &name);
// The word for it: "off", "marks", "answers".
QString modeName(Mode mode);

struct Item {
    // Answered with Next; on screen when the time ran out; never shown, the time gone.
    enum class Seen { Answered, Unanswered, NotShown };
    Seen seen = Seen::Answered;
    qint64 number = 0; // in the file; with NotShown, its place in the run
    QStringList lines; // the question's text as the panel showed it
    int variants = 0;  // boxes shown, at most QuestionModel::MaxVariants
    QString captions[QuestionModel::MaxVariants];
    Scoring::Boxes ticked{}, keyed{};
    int points = 0;
    QList<bool> code; // which lines are code; empty when none is
    QString picturePath, pictureSha256;
    bool typed = false; // a typed answer in place of the boxes
    QString typedText;
    QStringList accepted;
    bool single = false; // «Выбор: один»: its boxes show as radio buttons
    int worth = 4;       // what the question is worth

    bool right() const { return points == worth; }
};

// What the review says beside box k: with Answers, a keyed variant, or a tick the key does
// not have; nothing with Marks, which tells no variant apart.
enum class Mark { None, Keyed, WrongTick };
Mark markOf(const Item &item, int k, Mode mode);

// The line under the variants: the points, or with Marks only whether it was right.
QString verdict(const Item &item, Mode mode);
// A typed answer as the review shows it in place of the boxes: "Ваш ответ: 42", and with
// Answers the accepted forms under it.
QString typedLines(const Item &item, Mode mode);
// "Вопрос 2 из 5" for the item at index (from 0) of count.
QString heading(int index, int count);

// The run's questions as the review shows them, kept from the run's events: those the
// pupil pressed Next on and, when the time ran out, the one on screen and those not reached.
class Log {
public:
    void begun() { m_items.clear(); }
    void counted(const RunEvents::Counted &event) { m_asked = event.asked; }
    void answered(const RunEvents::Answered &event);
    void ended(const RunEvents::Ended &event);
    const QVector<Item> &items() const { return m_items; }

private:
    QVector<Item> m_items;
    qint64 m_asked = 0;
};

} // namespace Review
