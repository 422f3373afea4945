// SPDX-License-Identifier: GPL-3.0-or-later
// Aiken in: a question's text, its options "A. ..." and its "ANSWER: A".
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"

#include <QRegularExpression>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

// Question by question: a question ends at its «ANSWER:», or where a line that is no option
// follows its options, so that a bad one is named alone and the next is read as it is.
Bank readAiken(const QString &text, std::function<void(Question &)> take)
{
    Bank bank;
    bank.take = std::move(take);
    static const QRegularExpression option(QStringLiteral("^([A-Za-z])[.)]\\s+(.*)$"));
    static const QRegularExpression answer(QStringLiteral("^ANSWER:\\s*(\\S*)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    Question q;
    QStringList letters;
    bool lower = false;
    qint64 n = 0;
    const auto reset = [&] {
        q = Question();
        letters.clear();
        lower = false;
    };
    const auto note = [&](const QString &t) { bank.notes.append({q.line, t}); };
    const auto unanswered = [&] {
        note(QStringLiteral("нет строки «ANSWER:» после вариантов: вопрос не перенесён"));
        reset();
    };
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (const QStringView raw : lines) {
        ++n;
        const QString line = raw.trimmed().toString();
        if (line.isEmpty()) {
            if (!q.variants.isEmpty())
                unanswered();
            continue;
        }
        const auto o = option.match(line);
        const auto a = answer.match(line);
        if (!q.variants.isEmpty() && !o.hasMatch() && !a.hasMatch())
            unanswered(); // and the line starts the next question
        if (q.line == 0)
            q.line = n;
        if (a.hasMatch()) {
            const QString letter = a.captured(1);
            const qsizetype right = letters.indexOf(letter.toUpper());
            if (q.variants.isEmpty())
                note(QStringLiteral("«ANSWER:» без вариантов перед ним: не перенесено"));
            else if (lower)
                note(QStringLiteral("варианты помечены строчными буквами («%1.»): в Aiken "
                                    "буквы заглавные, вопрос не перенесён")
                         .arg(letters.first().toLower()));
            else if (letter.size() != 1 || right < 0)
                note(QStringLiteral("ответ %1 не из вариантов: не перенесено").arg(letter));
            // Aiken's question has one answer to pick.
            else if (const QString why = variantCountProblem(q.variants.size(), true);
                     !why.isEmpty())
                note(why);
            else {
                q.single = true;
                q.correct[right] = true;
                bank.keep(q);
            }
            reset();
        } else if (o.hasMatch() && !q.text.isEmpty()) {
            const QString letter = o.captured(1);
            lower = lower || letter.front().isLower();
            letters << letter.toUpper();
            q.variants << oneLine(o.captured(2));
        } else {
            q.text << line;
        }
    }
    if (!q.variants.isEmpty())
        unanswered();
    else if (!q.text.isEmpty())
        note(QStringLiteral("нет вариантов и строки «ANSWER:»: вопрос не перенесён"));
    return bank;
}

} // namespace Exchange
