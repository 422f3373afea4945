// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ReviewLog.h"

namespace Review {

// Turns a run's answered events into review items and words them in Russian for the pupil.
// Log::answered copies the question together with the pupil's ticks or text into an Item, so the
// list can be read after the run has moved on. heading, verdict and typedLines then build their
// strings from an Item, a Mode or a plain count. Mode names go both ways through modeName, whose
// three words are what parseMode compares against.
std::optional<Mode> parseMode(const QString &name)
{
    for (const Mode m : {Mode::Off, Mode::Marks, Mode::Answers})
        if (name.compare(modeName(m), Qt::CaseInsensitive) == 0)
            return m;
    return std::nullopt;
}

Mode modeFromName(const QString &name)
{
    return parseMode(name).value_or(Mode::Off);
}

QString modeName(Mode mode)
{
    switch (mode) {
    case Mode::Marks: return QStringLiteral("marks");
    case Mode::Answers: return QStringLiteral("answers");
    case Mode::Off: break;
    }
    // Off leaves the switch by break, so a value outside the enum gets the same word.
    return QStringLiteral("off");
}

Mark markOf(const Item &item, int k, Mode mode)
{
    if (mode != Mode::Answers || k < 0 || k >= item.variants)
        return Mark::None;
    if (item.keyed[k])
        return Mark::Keyed;
    return item.ticked[k] ? Mark::WrongTick : Mark::None;
}

QString verdict(const Item &item, Mode mode)
{
    switch (item.seen) {
    case Item::Seen::Unanswered: return QStringLiteral("Не засчитан: время вышло");
    case Item::Seen::NotShown: return QStringLiteral("Не показан: время вышло");
    case Item::Seen::Answered: break;
    }
    if (mode == Mode::Answers)
        return QStringLiteral("Баллы за вопрос: %1 из %2").arg(item.points).arg(item.worth);
    return item.right() ? QStringLiteral("Ответ верный") : QStringLiteral("Ответ неверный");
}

void Log::answered(const RunEvents::Answered &event)
{
    // Left with Exit: there is no review to show it in.
    if (!event.answered && !event.onScreen)
        return;
    const RunEvents::Question &q = event.question;
    Item item;
    item.number = q.number;
    item.lines = q.lines;
    item.variants = q.variants;
    for (int k = 0; k < q.variants; ++k) {
        item.captions[k] = q.captions[size_t(k)];
        item.ticked[size_t(k)] = event.ticked[size_t(k)];
        item.keyed[size_t(k)] = q.keyed[size_t(k)];
    }
    item.points = event.points;
    item.code = q.code;
    item.picturePath = q.picturePath;
    item.pictureSha256 = q.pictureSha256;
    item.typed = q.typed;
    item.typedText = event.typedText;
    item.accepted = q.accepted;
    item.single = q.single;
    item.worth = q.worth;
    if (!event.answered)
        item.seen = Item::Seen::Unanswered;
    m_items.append(item);
}

void Log::ended(const RunEvents::Ended &event)
{
    if (event.ending != Outcome::Ending::Time)
        return;
    // A review of some very large draw stays a review of what a pupil can page through.
    const qint64 asked = qMin(m_asked, qint64(10000));
    while (m_items.size() < asked) {
        Item item;
        item.seen = Item::Seen::NotShown;
        item.number = m_items.size() + 1;
        m_items.append(item);
    }
}

QString typedLines(const Item &item, Mode mode)
{
    QString s = QStringLiteral("Ваш ответ: %1")
                    .arg(item.typedText.trimmed().isEmpty() ? QStringLiteral("(пусто)")
                                                            : item.typedText.trimmed());
    if (mode == Mode::Answers && !item.accepted.isEmpty())
        s += QStringLiteral("\nВерный ответ: %1").arg(item.accepted.join(QStringLiteral(" или ")));
    return s;
}

QString heading(int index, int count)
{
    return QStringLiteral("Вопрос %1 из %2").arg(index + 1).arg(count);
}

} // namespace Review
