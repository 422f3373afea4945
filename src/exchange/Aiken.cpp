// SPDX-License-Identifier: GPL-3.0-or-later
// Aiken in: a question's text, its options "A. ..." and its "ANSWER: A".
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"

#include <QRegularExpression>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

Bank readAiken(const QString &text)
{
    Bank bank;
    static const QRegularExpression option(QStringLiteral("^([A-Z])[.)]\\s+(.*)$"));
    static const QRegularExpression answer(QStringLiteral("^ANSWER:\\s*([A-Z])\\s*$"));
    Question q;
    QStringList letters;
    qint64 n = 0;
    const auto reset = [&] {
        q = Question();
        letters.clear();
    };
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++n;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (q.line == 0)
            q.line = n;
        if (const auto a = answer.match(line); a.hasMatch()) {
            const auto note = [&](const QString &t) { bank.notes.append({q.line, t}); };
            const qsizetype right = letters.indexOf(a.captured(1));
            if (right < 0)
                note(QStringLiteral("ответ %1 не из вариантов: не перенесено").arg(a.captured(1)));
            else if (q.variants.size() != 4)
                note(QStringLiteral("%1 вместо четырёх: вопрос не перенесён")
                         .arg(Grammar::plural(q.variants.size(), "вариант", "варианта",
                                              "вариантов")));
            else {
                q.correct[right] = true;
                bank.questions << q;
            }
            reset();
        } else if (const auto o = option.match(line); o.hasMatch() && !q.text.isEmpty()) {
            letters << o.captured(1);
            q.variants << oneLine(o.captured(2));
        } else if (q.variants.isEmpty()) {
            q.text << line;
        } else {
            bank.notes.append(
                {n, QStringLiteral("строка не вариант и не «ANSWER:»: вопрос не перенесён")});
            reset();
        }
    }
    if (!q.text.isEmpty())
        bank.notes.append({q.line, QStringLiteral("нет строки «ANSWER:»: вопрос не перенесён")});
    return bank;
}

} // namespace Exchange
