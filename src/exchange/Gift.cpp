// SPDX-License-Identifier: GPL-3.0-or-later
// GIFT in and out: questions apart by a blank line, answers in braces, escapes with "\\".
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"

#include <cstring>
#include <functional>
#include <iterator>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

namespace {

// Where the first of A and B stands in s from `from` on, outside an escape; -1 when none.
template <char16_t A, char16_t B = A> qsizetype unescaped(QStringView s, qsizetype from = 0)
{
    const char16_t *d = s.utf16();
    const qsizetype n = s.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = d[i];
        if (c == u'\\')
            ++i;
        else if (c == A || c == B)
            return i;
    }
    return -1;
}

QString giftUnescape(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            *o++ = n == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : n;
        } else {
            *o++ = s[i];
        }
    }
    out.truncate(o - out.data());
    return out;
}

// An answer as one line: unescaped, blanks of every kind as one.
QString giftLine(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar *o = out.data();
    bool blank = true; // none at the start
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            c = s[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char(' ');
        }
        if (c.isSpace()) {
            if (!blank)
                *o++ = QLatin1Char(' ');
            blank = true;
            continue;
        }
        *o++ = c;
        blank = false;
    }
    if (o > out.data() && blank)
        --o;
    out.truncate(o - out.data());
    return out;
}

QString giftEscape(const QString &s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') ||
            (c.unicode() < 128 && std::strchr("~=#{}:", char(c.unicode())) && c.unicode() != 0))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

enum class TextFormat { Plain, Html, Markdown };

// "[html]Текст": its format, the prefix taken off; `given` when it names none.
TextFormat giftFormat(QStringView &t, TextFormat given)
{
    t = t.trimmed();
    static const struct {
        const char *prefix;
        TextFormat format;
    } Prefixes[] = {{"[html]", TextFormat::Html},
                    {"[moodle]", TextFormat::Plain},
                    {"[plain]", TextFormat::Plain},
                    {"[markdown]", TextFormat::Markdown}};
    for (const auto &p : Prefixes)
        if (t.startsWith(QLatin1String(p.prefix))) {
            t = t.mid(qsizetype(qstrlen(p.prefix))).trimmed();
            return p.format;
        }
    return given;
}

// What a question's text and answers have shown beyond their words.
struct Seen {
    HtmlSeen html;
    bool markdown = false;
};

QString giftText(QStringView t, TextFormat format, Seen &seen)
{
    format = giftFormat(t, format);
    seen.markdown = seen.markdown || format == TextFormat::Markdown;
    const QString text = giftUnescape(t);
    return format == TextFormat::Html ? htmlText(text, &seen.html) : text;
}

// An answer as one line, in the question's format unless it names its own.
QString giftAnswer(QStringView t, TextFormat format, Seen &seen)
{
    format = giftFormat(t, format);
    if (format == TextFormat::Plain)
        return giftLine(t);
    return oneLine(giftText(t, format, seen));
}

struct Token {
    QChar mark; // '=' or '~'
    double weight = 0;
    bool weighted = false;
    bool feedback = false; // a "#..." after it, which has nowhere to go
    QStringView text;      // in the answers' part, still escaped
};

// "=a ~%50%b#well ~c" as its answers; feedback after an unescaped '#' is left out.
QVector<Token> giftAnswers(QStringView part)
{
    QVector<Token> tokens;
    tokens.reserve(4);
    qsizetype at = unescaped<u'=', u'~'>(part);
    while (at >= 0) {
        const qsizetype next = unescaped<u'=', u'~'>(part, at + 1);
        QStringView body = part.mid(at + 1, next < 0 ? part.size() - at - 1 : next - at - 1);
        Token t;
        t.mark = part[at];
        // "%50%", "%-33.333%" before the answer.
        if (const QStringView lead = body.trimmed(); lead.startsWith(QLatin1Char('%'))) {
            const qsizetype end = lead.indexOf(QLatin1Char('%'), 1);
            bool ok = false;
            const double w = end > 0 ? lead.mid(1, end - 1).toDouble(&ok) : 0;
            if (ok) {
                t.weight = w;
                t.weighted = true;
                body = lead.mid(end + 1);
            }
        }
        if (const qsizetype hash = unescaped<u'#'>(body); hash >= 0) {
            t.feedback = !body.mid(hash + 1).trimmed().isEmpty();
            body = body.left(hash);
        }
        t.text = body;
        tokens << t;
        at = next;
    }
    return tokens;
}

// Whether a short answer has a bare "*", which the other systems read as any characters.
bool wildcard(QStringView answer)
{
    return unescaped<u'*'>(answer) >= 0;
}

// "3", "3:2", "1..5" of a numerical answer, unescaped, as an accepted form; one the run could
// not take is named.
bool giftNumber(const QString &v, QStringList &accepted, const std::function<void(QString)> &note)
{
    QString why;
    const qsizetype dots = v.indexOf(QLatin1String(".."));
    const qsizetype colon = v.indexOf(QLatin1Char(':'));
    const QString form = dots >= 0    ? rangeForm(v.left(dots), v.mid(dots + 2), &why)
                         : colon >= 0 ? numberForm(v.left(colon), v.mid(colon + 1), &why)
                                      : numberForm(v, QString(), &why);
    if (form.isEmpty()) {
        note(QStringLiteral("%1: вопрос не перенесён").arg(why));
        return false;
    }
    accepted << form;
    return true;
}

void giftQuestion(QStringView group, qint64 line, Bank &bank, DroppedMarkup &markup)
{
    const auto note = [&](const QString &text) { bank.notes.append({line, text}); };
    QStringView s = group.trimmed();
    if (s.startsWith(QLatin1String("::"))) {
        const qsizetype end = s.indexOf(QLatin1String("::"), 2);
        // The title is the teacher's name for the question; ours have none.
        if (end > 0)
            s = s.mid(end + 2);
    }
    const qsizetype open = unescaped<u'{'>(s);
    const qsizetype close = open < 0 ? -1 : unescaped<u'}'>(s, open + 1);
    if (open < 0 || close < 0) {
        note(QStringLiteral("описание без ответов: не перенесено"));
        return;
    }
    const QStringView after = s.mid(close + 1).trimmed();
    if (unescaped<u'{'>(after) >= 0) {
        // Answers after the answers: the next question, with no blank line before it.
        const qint64 second =
            line + QStringView(group.data(), after.data() - group.data()).count(QLatin1Char('\n'));
        note(QStringLiteral("два вопроса без пустой строки между ними (второй — со строки %1): "
                            "оба не перенесены, разделите их пустой строкой")
                 .arg(second));
        return;
    }
    Seen seen;
    Question q;
    q.line = line;
    QStringView head = s.left(open);
    const TextFormat format = giftFormat(head, TextFormat::Plain);
    QString text = giftText(head, format, seen);
    if (!after.isEmpty())
        text += QStringLiteral(" _____ ") + giftText(after, format, seen);
    q.text = textLines(text);
    bool feedback = false;
    const auto done = [&] {
        markup.add(line, seen.html);
        if (feedback)
            noteFeedback(bank, line);
        static const QString markdown = QStringLiteral("markdown");
        if (seen.markdown && !bank.said.contains(markdown)) {
            bank.said << markdown;
            note(QStringLiteral("текст в формате [markdown] перенесён как написан: его разметка "
                                "(*, **, # и другие) не снята (здесь в первый раз)"));
        }
    };
    if (seen.html.picture) {
        note(QStringLiteral("рисунок в тексте вопроса не переносится: вопрос не перенесён"));
        return;
    }
    const QStringView part = s.mid(open + 1, close - open - 1).trimmed();
    if (part.isEmpty()) {
        note(QStringLiteral("эссе (ответ свободным текстом): не перенесено"));
        return;
    }
    const qsizetype hash = unescaped<u'#'>(part);
    const QStringView verdict = (hash < 0 ? part : part.left(hash)).trimmed();
    if (verdict == QLatin1String("T") || verdict == QLatin1String("F") ||
        verdict == QLatin1String("TRUE") || verdict == QLatin1String("FALSE")) {
        // One answer of two.
        const bool right = verdict.startsWith(u'T');
        q.single = true;
        q.variants << QStringLiteral("Верно") << QStringLiteral("Неверно");
        q.correct[0] = right;
        q.correct[1] = !right;
        feedback = feedback || (hash >= 0 && !part.mid(hash + 1).trimmed().isEmpty());
        done();
        bank.keep(q);
        return;
    }
    if (part.startsWith(QLatin1Char('#'))) {
        // Numerical: "#42", "#3.5:0.1", "#1..5", "#=42:0 =%50%41:1", "#3:2 ~#wrong".
        const QStringView body = part.mid(1);
        QStringList values;
        const qsizetype first = unescaped<u'=', u'~'>(body);
        QStringView lead = first < 0 ? body : body.left(first);
        if (const qsizetype hash = unescaped<u'#'>(lead); hash >= 0) {
            feedback = !lead.mid(hash + 1).trimmed().isEmpty();
            lead = lead.left(hash);
        }
        if (!lead.trimmed().isEmpty())
            values << giftUnescape(lead).trimmed();
        for (const Token &t : first < 0 ? QVector<Token>() : giftAnswers(body.mid(first))) {
            feedback = feedback || t.feedback;
            // A "~" answer is a wrong one, there for its feedback.
            if (t.mark == QLatin1Char('~') || (t.weighted && t.weight <= 0))
                continue;
            if (t.weighted && t.weight < 100) {
                note(QStringLiteral("частично верный числовой ответ «%1» не переносится")
                         .arg(giftLine(t.text)));
                continue;
            }
            values << giftUnescape(t.text).trimmed();
        }
        for (const QString &v : values)
            if (!giftNumber(v, q.accepted, note))
                return;
        q.typed = true;
        q.numerical = true;
        if (q.accepted.isEmpty()) {
            note(QStringLiteral("нет верного ответа: не перенесено"));
            return;
        }
        done();
        bank.keep(q);
        return;
    }
    const QVector<Token> tokens = giftAnswers(part);
    bool wrong = false;
    for (const Token &t : tokens) {
        feedback = feedback || t.feedback;
        if (t.mark == QLatin1Char('~'))
            wrong = true;
        if (t.mark == QLatin1Char('=') && t.text.contains(QLatin1String("->"))) {
            note(QStringLiteral("вопрос на соответствие: не перенесён"));
            return;
        }
    }
    if (!wrong) {
        q.typed = true;
        for (const Token &t : tokens) {
            if (t.weighted && t.weight < 100) {
                note(QStringLiteral("частично верный ответ «%1» не переносится")
                         .arg(giftLine(t.text)));
                continue;
            }
            if (wildcard(t.text)) {
                note(QStringLiteral("ответ «%1» со знаком * (любые знаки): программа сравнивает "
                                    "ответ точно, вопрос не перенесён")
                         .arg(giftLine(t.text)));
                return;
            }
            q.accepted << giftAnswer(t.text, format, seen);
        }
        if (q.accepted.isEmpty()) {
            note(QStringLiteral("нет верного ответа: не перенесено"));
            return;
        }
        done();
        bank.keep(q);
        return;
    }
    for (const Token &t : tokens)
        q.variants << giftAnswer(t.text, format, seen);
    // A weight, else "=" is all of the mark and "~" none of it; one answer to pick when an
    // answer is marked «=», as the other systems read it: «~%100%» alone is several answers.
    QVector<double> weights;
    bool single = false;
    for (const Token &t : tokens) {
        weights << (t.weighted ? t.weight : t.mark == QLatin1Char('=') ? 100.0 : 0.0);
        single = single || t.mark == QLatin1Char('=');
    }
    if (const QString why = variantCountProblem(tokens.size(), single); !why.isEmpty()) {
        note(why);
        return;
    }
    q.single = single;
    const Key key = keyOf(weights, single, q.variants);
    if (!key.problem.isEmpty()) {
        note(key.problem);
        return;
    }
    std::copy(std::begin(key.correct), std::end(key.correct), std::begin(q.correct));
    noteShares(bank, line, key);
    done();
    bank.keep(q);
}

} // namespace

Bank readGift(const QString &text, std::function<void(Question &)> take)
{
    Bank bank;
    bank.take = std::move(take);
    DroppedMarkup markup;
    // The question being read: a piece of text, or a copy once a comment line broke it.
    qsizetype from = -1, to = 0;
    QString copy;
    bool copied = false;
    qint64 start = 0;
    qint64 n = 0;
    bool blankInside = false; // a blank line passed while its answers were open
    const auto group = [&] {
        return copied ? QStringView(copy) : QStringView(text).mid(from, to - from);
    };
    const auto flush = [&] {
        if (from >= 0 && !group().trimmed().isEmpty())
            giftQuestion(group(), start, bank, markup);
        from = -1;
        copied = false;
        copy.clear();
        blankInside = false;
    };
    const auto unclosed = [&](const QString &until) {
        bank.notes.append({start, QStringLiteral("«{» ответов не закрыта «}» до %1: вопрос не "
                                                 "перенесён")
                                      .arg(until)});
        from = -1;
        flush();
    };
    for (qsizetype pos = 0; pos <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(pos, end - pos);
        const qsizetype at = pos;
        pos = end + 1;
        ++n;
        const QStringView t = line.trimmed();
        if (t.startsWith(QLatin1String("//")) || t.startsWith(QLatin1String("$CATEGORY:"))) {
            if (from >= 0 && !copied) {
                copy = group().toString();
                copied = true;
            }
            continue;
        }
        if (t.isEmpty()) {
            // A question ends at a blank line, unless its answers are still open.
            if (from < 0)
                continue;
            if (unescaped<u'{'>(group()) < 0 || unescaped<u'}'>(group()) >= 0) {
                flush();
                continue;
            }
            blankInside = true;
        } else if (blankInside && unescaped<u'{'>(t) >= 0) {
            // Answers of the next question: the open ones were never closed.
            unclosed(QStringLiteral("следующего вопроса (строка %1)").arg(n));
        }
        if (from < 0) {
            from = at;
            start = n;
        } else if (copied) {
            copy += QLatin1Char('\n');
        }
        if (copied)
            copy += line;
        to = end;
    }
    if (from >= 0 && unescaped<u'{'>(group()) >= 0 && unescaped<u'}'>(group()) < 0)
        unclosed(QStringLiteral("конца файла"));
    flush();
    markup.noteIn(bank);
    return bank;
}

namespace {

// An answer whose first characters the format reads as a weight or a format ("%50%",
// "[plain]") goes out as HTML with that character as an entity, which every reader shows
// as itself.
QString giftVariant(const QString &v)
{
    if (!v.startsWith(QLatin1Char('%')) && !v.startsWith(QLatin1Char('[')))
        return giftEscape(v);
    const QString first =
        v.startsWith(QLatin1Char('%')) ? QStringLiteral("&#37;") : QStringLiteral("&#91;");
    return QStringLiteral("[html]") + giftEscape(first + v.mid(1).toHtmlEscaped());
}

// A short answer: a star is any characters to the other systems, so it goes out escaped.
QString giftShort(const QString &a)
{
    return giftVariant(a).replace(QLatin1Char('*'), QStringLiteral("\\*"));
}

} // namespace

bool Text::exportedNumber(const QString &a)
{
    if (const Grammar::NumberSpan n = Grammar::numberSpan(a); n.present)
        return n.error.isEmpty();
    return plainNumber(a) && !a.startsWith(QLatin1Char('+')) && !a.startsWith(QChar(0x2212));
}

QByteArray writeGift(const Bank &bank)
{
    QString out;
    int n = 0;
    for (const Question &q : bank.questions) {
        ++n;
        if (hasCode(q.text)) {
            // The code's line feeds as "\n": a blank code line or one that starts with "//"
            // would otherwise end the question or be read as a comment.
            out +=
                QStringLiteral("::Вопрос %1::[html]").arg(n) +
                giftEscape(htmlOfText(q.text)).replace(QLatin1Char('\n'), QStringLiteral("\\n")) +
                QStringLiteral(" {\n");
        } else {
            QStringList text;
            for (const QString &l : q.text)
                text << giftEscape(l);
            out += QStringLiteral("::Вопрос %1::[plain]").arg(n) +
                   text.join(QStringLiteral("\\n")) + QStringLiteral(" {\n");
        }
        if (q.typed && std::all_of(q.accepted.begin(), q.accepted.end(), exportedNumber)) {
            // Numbers as a numerical question: the other systems compare them by value too.
            const auto number = [](const QString &a) {
                const BankNumber n = bankNumberOf(a);
                if (n.range)
                    return n.low + QStringLiteral("..") + n.high;
                return n.tolerance == QLatin1String("0") ? n.value
                                                         : n.value + QLatin1Char(':') + n.tolerance;
            };
            out += QLatin1Char('#');
            if (q.accepted.size() == 1)
                out += number(q.accepted.first()) + QLatin1Char('\n');
            else
                for (const QString &a : q.accepted)
                    out += QStringLiteral("\t=") + number(a) + QLatin1Char('\n');
        } else if (q.typed) {
            for (const QString &a : q.accepted)
                out += QStringLiteral("\t=") + giftShort(a) + QLatin1Char('\n');
        } else {
            const int shown = int(q.variants.size());
            int right = 0;
            for (int k = 0; k < shown; ++k)
                right += q.correct[k];
            // One answer: "=" and "~". Several: weights that share a full mark out, as the
            // other systems score them; with no "=" they read it as several answers to tick,
            // one right among them too.
            for (int k = 0; k < shown; ++k) {
                QString mark;
                if (q.single)
                    mark = q.correct[k] ? QStringLiteral("=") : QStringLiteral("~");
                else if (q.correct[k])
                    mark = QStringLiteral("~%%1%").arg(QString::number(100.0 / right, 'g', 7));
                else
                    mark = right == shown ? QStringLiteral("~%0%")
                                          : QStringLiteral("~%-%1%").arg(
                                                QString::number(100.0 / (shown - right), 'g', 7));
                out += QLatin1Char('\t') + mark + giftVariant(q.variants[k]) + QLatin1Char('\n');
            }
        }
        out += QStringLiteral("}\n\n");
    }
    return out.toUtf8();
}

} // namespace Exchange
