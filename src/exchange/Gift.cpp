// SPDX-License-Identifier: GPL-3.0-or-later
// GIFT in and out: questions apart by a blank line, answers in braces, escapes with "\\".
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"

#include <cstring>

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

// "[html]Текст" as its format and the text after it.
QString giftText(QStringView raw, bool *picture)
{
    QStringView t = raw.trimmed();
    bool html = false;
    for (const char *format : {"[html]", "[moodle]", "[plain]", "[markdown]"})
        if (t.startsWith(QLatin1String(format))) {
            html = format[1] == 'h';
            t = t.mid(qsizetype(qstrlen(format)));
            break;
        }
    const QString text = giftUnescape(t);
    return html ? htmlText(text, picture) : text;
}

struct Token {
    QChar mark; // '=' or '~'
    double weight = 0;
    bool weighted = false;
    QStringView text; // in the answers' part, still escaped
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
        if (const qsizetype hash = unescaped<u'#'>(body); hash >= 0)
            body = body.left(hash);
        t.text = body;
        tokens << t;
        at = next;
    }
    return tokens;
}

void giftQuestion(QStringView group, qint64 line, Bank &bank)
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
    bool picture = false;
    const QStringView after = s.mid(close + 1).trimmed();
    Question q;
    q.line = line;
    QString text = giftText(s.left(open), &picture);
    if (!after.isEmpty())
        text += QStringLiteral(" _____ ") + giftText(after, &picture);
    q.text = textLines(text);
    if (picture) {
        note(QStringLiteral("рисунок в тексте вопроса не переносится: вопрос не перенесён"));
        return;
    }
    const QStringView part = s.mid(open + 1, close - open - 1).trimmed();
    if (part.isEmpty()) {
        note(QStringLiteral("эссе (ответ свободным текстом): не перенесено"));
        return;
    }
    const qsizetype feedback = unescaped<u'#'>(part);
    const QStringView verdict = (feedback < 0 ? part : part.left(feedback)).trimmed();
    if (verdict == QLatin1String("T") || verdict == QLatin1String("F") ||
        verdict == QLatin1String("TRUE") || verdict == QLatin1String("FALSE")) {
        note(QStringLiteral("вопрос «верно или неверно»: у него два варианта вместо четырёх, "
                            "не перенесён"));
        return;
    }
    if (part.startsWith(QLatin1Char('#'))) {
        // Numerical: "#42", "#3.5:0.1", "#1..5", or "#=42:0 =%50%41:1".
        const QStringView body = part.mid(1);
        QStringList values;
        if (unescaped<u'='>(body) >= 0) {
            for (const Token &t : giftAnswers(body)) {
                if (t.weighted && t.weight < 100) {
                    note(QStringLiteral("частично верный числовой ответ «%1» не переносится")
                             .arg(giftLine(t.text)));
                    continue;
                }
                values << giftUnescape(t.text).trimmed();
            }
        } else {
            QStringView v = body;
            if (const qsizetype hash = unescaped<u'#'>(v); hash >= 0)
                v = v.left(hash);
            values << giftUnescape(v).trimmed();
        }
        for (const QString &v : values) {
            const QStringList parts = v.split(QLatin1Char(':'));
            if (v.contains(QLatin1String(".."))) {
                note(QStringLiteral("числовой ответ в промежутке «%1»: программа сравнивает число "
                                    "точно, вопрос не перенесён")
                         .arg(v));
                return;
            }
            if (parts.size() > 1 && parts[1].trimmed().toDouble() != 0) {
                note(QStringLiteral("числовой ответ «%1» с допуском: программа сравнивает число "
                                    "точно, вопрос не перенесён")
                         .arg(v));
                return;
            }
            q.accepted << parts[0].trimmed();
        }
        q.typed = true;
        if (q.accepted.isEmpty()) {
            note(QStringLiteral("нет верного ответа: не перенесено"));
            return;
        }
        bank.questions << q;
        return;
    }
    const QVector<Token> tokens = giftAnswers(part);
    bool wrong = false;
    for (const Token &t : tokens) {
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
            q.accepted << giftLine(t.text);
        }
        if (q.accepted.isEmpty()) {
            note(QStringLiteral("нет верного ответа: не перенесено"));
            return;
        }
        bank.questions << q;
        return;
    }
    for (const Token &t : tokens)
        q.variants << giftLine(t.text);
    if (tokens.size() != 4) {
        note(QStringLiteral("%1 вместо четырёх: вопрос не перенесён")
                 .arg(Grammar::plural(tokens.size(), "вариант", "варианта", "вариантов")));
        return;
    }
    for (int k = 0; k < 4; ++k)
        q.correct[k] =
            tokens[k].weighted ? tokens[k].weight > 0 : tokens[k].mark == QLatin1Char('=');
    bank.questions << q;
}

} // namespace

Bank readGift(const QString &text)
{
    Bank bank;
    // The question being read: a piece of text, or a copy once a comment line broke it.
    qsizetype from = -1, to = 0;
    QString copy;
    bool copied = false;
    qint64 start = 0;
    qint64 n = 0;
    const auto group = [&] {
        return copied ? QStringView(copy) : QStringView(text).mid(from, to - from);
    };
    const auto flush = [&] {
        if (from >= 0 && !group().trimmed().isEmpty())
            giftQuestion(group(), start, bank);
        from = -1;
        copied = false;
        copy.clear();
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
    flush();
    return bank;
}
QByteArray writeGift(const Bank &bank)
{
    QString out;
    int n = 0;
    for (const Question &q : bank.questions) {
        ++n;
        if (hasCode(q.text)) {
            out += QStringLiteral("::Вопрос %1::[html]").arg(n) + giftEscape(htmlOfText(q.text)) +
                   QStringLiteral(" {\n");
        } else {
            QStringList text;
            for (const QString &l : q.text)
                text << giftEscape(l);
            out += QStringLiteral("::Вопрос %1::[plain]").arg(n) +
                   text.join(QStringLiteral("\\n")) + QStringLiteral(" {\n");
        }
        if (q.typed) {
            for (const QString &a : q.accepted)
                out += QStringLiteral("\t=") + giftEscape(a) + QLatin1Char('\n');
        } else {
            int right = 0;
            for (const bool c : q.correct)
                right += c;
            // One right: "=" and "~"; several: weights that share a full mark out, as the
            // other systems score them.
            for (int k = 0; k < 4; ++k) {
                QString mark;
                if (right == 1)
                    mark = q.correct[k] ? QStringLiteral("=") : QStringLiteral("~");
                else if (q.correct[k])
                    mark = QStringLiteral("~%%1%").arg(QString::number(100.0 / right, 'g', 7));
                else
                    mark = right == 4 ? QStringLiteral("~%0%")
                                      : QStringLiteral("~%-%1%").arg(
                                            QString::number(100.0 / (4 - right), 'g', 7));
                if (right == 0)
                    mark = QStringLiteral("~%0%");
                out += QLatin1Char('\t') + mark + giftEscape(q.variants[k]) + QLatin1Char('\n');
            }
        }
        out += QStringLiteral("}\n\n");
    }
    return out.toUtf8();
}

} // namespace Exchange
