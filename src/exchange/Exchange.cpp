// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/Exchange.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "questions/QuestionGrammar.h"
#include "questions/TextFile.h"
#include "run/TypedAnswer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace Exchange {

namespace Grammar = QuestionGrammar;

namespace {

QString decoded(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError()) {
        // Not UTF-8: as the old school machines wrote text.
        QStringDecoder cp1251("windows-1251");
        s = cp1251(bytes);
    }
    if (s.startsWith(QChar(0xFEFF)))
        s.remove(0, 1);
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Entities as the characters they stand for; an unknown one stays as written.
QString entities(const QString &html)
{
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString out;
    qsizetype at = 0;
    auto it = entity.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(at, m.capturedStart() - at);
        const QString e = m.captured(1);
        char32_t c = 0;
        if (e.startsWith(QLatin1String("#x")))
            c = char32_t(e.mid(2).toUInt(nullptr, 16));
        else if (e.startsWith(QLatin1Char('#')))
            c = char32_t(e.mid(1).toUInt());
        else if (e == QLatin1String("amp"))
            c = '&';
        else if (e == QLatin1String("lt"))
            c = '<';
        else if (e == QLatin1String("gt"))
            c = '>';
        else if (e == QLatin1String("quot"))
            c = '"';
        else if (e == QLatin1String("apos"))
            c = '\'';
        else if (e == QLatin1String("nbsp"))
            c = ' ';
        out += c && c < 0x110000 ? QString::fromUcs4(&c, 1) : m.captured(0);
        at = m.capturedEnd();
    }
    return out + html.mid(at);
}

// Markup outside <pre>: a line where the page breaks one, no blank lines, tags gone.
QString flowText(QString html)
{
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    static const QRegularExpression breaks(
        QStringLiteral("<br\\s*/?>|</p>|</div>|</li>|</h[1-6]>|</tr>"),
        QRegularExpression::CaseInsensitiveOption);
    html.replace(breaks, QStringLiteral("\n"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    html.remove(tags);
    QStringList lines;
    for (const QString &line : entities(html).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// HTML as its text: <pre> as a code fence with its lines as they are, the rest as flowText.
QString htmlText(const QString &html, bool *picture)
{
    if (picture && html.contains(QLatin1String("<img"), Qt::CaseInsensitive))
        *picture = true;
    static const QRegularExpression pre(QStringLiteral("<pre[^>]*>(.*?)</pre>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QStringList parts;
    qsizetype at = 0;
    auto it = pre.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        parts << flowText(html.mid(at, m.capturedStart() - at));
        QString code = entities(QString(m.captured(1)).remove(tags));
        while (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        static const QRegularExpression language(
            QStringLiteral("class\\s*=\\s*[\"']?language-([A-Za-z0-9+#-]+)"));
        parts << QStringLiteral("~~~") + language.match(m.captured(0)).captured(1) +
                     QStringLiteral("\n") + code + QStringLiteral("\n~~~");
        at = m.capturedEnd();
    }
    parts << flowText(html.mid(at));
    parts.removeAll(QString());
    return parts.join(QLatin1Char('\n'));
}

// Lines of a question's text: blank ones at the ends dropped, trailing blanks gone.
QStringList textLines(const QString &text)
{
    QList<QStringView> views = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView &line : views)
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    qsizetype first = 0, last = views.size();
    while (first < last && views[first].isEmpty())
        ++first;
    while (last > first && views[last - 1].isEmpty())
        --last;
    QStringList lines;
    lines.reserve(last - first);
    for (qsizetype i = first; i < last; ++i)
        lines << views[i].toString();
    return lines;
}

QString oneLine(const QString &text)
{
    return text.simplified();
}

// ---- GIFT -------------------------------------------------------------------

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

// ---- Moodle XML ---------------------------------------------------------------

Bank readMoodleXml(const QByteArray &bytes)
{
    Bank bank;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("question"))
            continue;
        const qint64 line = xml.lineNumber();
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        if (type == QLatin1String("category")) {
            xml.skipCurrentElement();
            continue;
        }
        Question q;
        q.line = line;
        struct Answer {
            double fraction = 0;
            QString text, tolerance;
        };
        QVector<Answer> answers;
        bool picture = false;
        QString questionText;
        // Down the question's elements; a text's format says whether it is HTML.
        int depth = 1;
        QString in, format;
        while (depth > 0 && !xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                const QStringView name = xml.name();
                if (depth == 2) {
                    in = name.toString();
                    format = xml.attributes().value(QLatin1String("format")).toString();
                    if (in == QLatin1String("answer")) {
                        answers.append(
                            {xml.attributes().value(QLatin1String("fraction")).toDouble(), {}, {}});
                    }
                } else if (name == QLatin1String("file") && in == QLatin1String("questiontext")) {
                    picture = true;
                } else if (name == QLatin1String("text") && depth == 3) {
                    const QString t = xml.readElementText();
                    --depth;
                    const QString plain =
                        format == QLatin1String("html") ? htmlText(t, &picture) : t;
                    if (in == QLatin1String("questiontext"))
                        questionText = plain;
                    else if (in == QLatin1String("answer") && !answers.isEmpty())
                        answers.last().text = plain;
                } else if (name == QLatin1String("tolerance") && depth == 3 && !answers.isEmpty()) {
                    answers.last().tolerance = xml.readElementText();
                    --depth;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        const auto note = [&](const QString &text) { bank.notes.append({line, text}); };
        q.text = textLines(questionText);
        if (picture) {
            note(QStringLiteral("рисунок в тексте вопроса не переносится: вопрос не перенесён"));
            continue;
        }
        if (type == QLatin1String("multichoice")) {
            if (answers.size() != 4) {
                note(QStringLiteral("%1 вместо четырёх: вопрос не перенесён")
                         .arg(Grammar::plural(answers.size(), "вариант", "варианта", "вариантов")));
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                q.variants << oneLine(answers[k].text);
                q.correct[k] = answers[k].fraction > 0;
            }
            bank.questions << q;
        } else if (type == QLatin1String("shortanswer") || type == QLatin1String("numerical")) {
            q.typed = true;
            bool left = false;
            for (const Answer &a : answers) {
                if (type == QLatin1String("numerical") && a.tolerance.trimmed().toDouble() != 0) {
                    note(QStringLiteral("числовой ответ «%1» с допуском %2: программа сравнивает "
                                        "число точно, вопрос не перенесён")
                             .arg(oneLine(a.text), a.tolerance.trimmed()));
                    left = true;
                    break;
                }
                if (a.fraction < 100) {
                    if (a.fraction > 0)
                        note(QStringLiteral("частично верный ответ «%1» не переносится")
                                 .arg(oneLine(a.text)));
                    continue;
                }
                q.accepted << oneLine(a.text);
            }
            if (left)
                continue;
            if (q.accepted.isEmpty()) {
                note(QStringLiteral("нет верного ответа: не перенесено"));
                continue;
            }
            bank.questions << q;
        } else {
            static const struct {
                const char *type, *words;
            } Kinds[] = {
                {"truefalse", "вопрос «верно или неверно»: у него два варианта вместо четырёх"},
                {"matching", "вопрос на соответствие"},
                {"essay", "эссе (ответ свободным текстом)"},
                {"description", "описание без ответов"},
                {"multianswer", "вопрос с пропусками (Cloze)"},
                {"calculated", "вычисляемый вопрос"}};
            QString words = QStringLiteral("вопрос вида «%1»").arg(type);
            for (const auto &k : Kinds)
                if (type == QLatin1String(k.type))
                    words = QString::fromUtf8(k.words);
            note(QStringLiteral("%1: не перенесён").arg(words));
        }
    }
    if (xml.hasError())
        bank.notes.append(
            {xml.lineNumber(),
             QStringLiteral("файл XML испорчен: %1; дальше не прочитан").arg(xml.errorString())});
    return bank;
}

// ---- Aiken ------------------------------------------------------------------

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

Format guessImport(const QString &path, const QByteArray &bytes)
{
    const QByteArray head = bytes.left(512).trimmed();
    if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || head.startsWith("<?xml") ||
        head.startsWith("<quiz") || head.startsWith("\xEF\xBB\xBF<"))
        return Format::MoodleXml;
    static const QRegularExpression aiken(
        QStringLiteral("^[A-Z][.)]\\s+.*\\n\\s*ANSWER:\\s*[A-Z]\\s*$"),
        QRegularExpression::MultilineOption);
    if (!path.endsWith(QLatin1String(".gift"), Qt::CaseInsensitive) &&
        aiken.match(decoded(bytes)).hasMatch())
        return Format::Aiken;
    return Format::Gift;
}

// ---- Ours -------------------------------------------------------------------

namespace {

// Why a line cannot stand in a block as text: the run would read it as something else.
QString lineProblem(const QString &line, bool variant)
{
    const QString t = line;
    if (t == QLatin1String("#") || t == QLatin1String("EXIT") || t == QLatin1String("END."))
        return QStringLiteral("строка «%1» в тексте заняла бы место служебной").arg(t);
    if (!variant && Grammar::pictureName(t))
        return QStringLiteral("строка текста начинается с «Рисунок:»");
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u < 0xA0))
            return QStringLiteral("в тексте управляющий знак");
    }
    return {};
}

} // namespace

QByteArray writeOrmivar(Bank &bank)
{
    QString out;
    out.reserve(bank.questions.size() * 96);
    QVector<Question> kept;
    kept.reserve(bank.questions.size());
    for (const Question &q : bank.questions) {
        QString why;
        if (q.text.isEmpty())
            why = QStringLiteral("у вопроса нет текста");
        for (const QString &l : q.text)
            if (why.isEmpty())
                why = lineProblem(l, false);
        if (q.typed) {
            for (const QString &a : q.accepted)
                if (why.isEmpty() && (a.isEmpty() || a.size() > TypedAnswer::MaxLength))
                    why = QStringLiteral("ответ «%1» пустой или длиннее %2 знаков")
                              .arg(a.left(40))
                              .arg(TypedAnswer::MaxLength);
        } else {
            for (const QString &v : q.variants)
                if (why.isEmpty() && !(why = lineProblem(v, true)).isEmpty())
                    why = QStringLiteral("вариант: %1").arg(why);
        }
        if (!why.isEmpty()) {
            bank.notes.append({q.line, QStringLiteral("%1: вопрос не перенесён").arg(why)});
            continue;
        }
        if (q.text.size() > 8)
            bank.notes.append(
                {q.line, QStringLiteral("в тексте %1: на экране видны только первые "
                                        "восемь")
                             .arg(Grammar::plural(q.text.size(), "строка", "строки", "строк"))});
        static const QString answer = QStringLiteral("Ответ: ");
        out += QLatin1String("#\nQWST:\n");
        for (const QString &l : q.text) {
            out += l;
            out += QLatin1Char('\n');
        }
        out += QLatin1String("END.\n");
        if (q.typed) {
            for (const QString &a : q.accepted) {
                out += answer;
                out += a;
                out += QLatin1Char('\n');
            }
        } else {
            out += QLatin1String("GOTHIC:\n");
            for (int k = 0; k < 4; ++k) {
                out += QLatin1String(q.correct[k] ? "+\n" : "-\n");
                out += q.variants[k];
                out += QLatin1Char('\n');
            }
        }
        out += QLatin1String("END.\n");
        kept << q;
    }
    bank.questions = kept;
    return (out + QStringLiteral("EXIT\n")).toUtf8();
}

Bank fromModel(const QuestionModel::Document &doc)
{
    Bank bank;
    if (!doc.ok()) {
        bank.notes.append({doc.error.line, QStringLiteral("тест не проходится: %1; ничего не "
                                                          "перенесено")
                                               .arg(doc.error.text)});
        return bank;
    }
    if (doc.head.lines > 0)
        bank.notes.append(
            {1, QStringLiteral("%1 — правила теста (время, оценивание, оценки): в другом формате "
                               "им нет места, они не перенесены")
                    .arg(doc.head.lines == 1 ? QStringLiteral("строка 1")
                                             : QStringLiteral("строки 1–%1").arg(doc.head.lines))});
    for (const QuestionModel::Block &b : doc.blocks) {
        Question q;
        q.line = b.line;
        if (b.picture >= 0) {
            bank.notes.append({b.text[size_t(b.picture)].number,
                               QStringLiteral("рисунок не переносится в другой формат: вопрос не "
                                              "перенесён")});
            continue;
        }
        for (const QuestionModel::Line &l : b.text)
            q.text << l.text;
        if (b.kind == QuestionModel::Kind::Typed) {
            q.typed = true;
            q.accepted = b.accepted();
        } else {
            if (b.variants.size() < 4) {
                bank.notes.append(
                    {b.line, QStringLiteral("вариантов меньше четырёх: вопрос не перенесён")});
                continue;
            }
            if (b.variants.size() > 4)
                bank.notes.append({b.variants[4].mark.number,
                                   QStringLiteral("вариантов больше четырёх: перенесены первые "
                                                  "четыре, которые видит ученик")});
            for (int k = 0; k < 4; ++k) {
                q.correct[k] = b.variants[size_t(k)].keyed();
                q.variants << b.variants[size_t(k)].text.text;
            }
        }
        bank.questions << q;
    }
    return bank;
}

Bank readOrmivar(const QByteArray &bytes)
{
    return fromModel(QuestionModel::read(QStringLiteral("QWST.txt"),
                                         FileSnapshot::of(QStringLiteral("QWST.txt"), bytes)));
}

namespace {

bool hasCode(const QStringList &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](const QString &l) { return Grammar::isCodeFence(l); });
}

// A text with code goes out as HTML, the only text of the other formats that keeps a line's
// blanks: lines apart by <br>, the code in <pre><code> with its language as the web's code
// blocks name it. htmlText reads it back.
QString htmlOfText(const QStringList &text)
{
    QString out;
    QStringList code;
    bool inCode = false;
    const auto close = [&] {
        out += code.join(QLatin1Char('\n')).toHtmlEscaped() + QStringLiteral("</code></pre>");
        code.clear();
    };
    for (const QString &l : text) {
        if (Grammar::isCodeFence(l)) {
            if (inCode) {
                close();
            } else {
                const QString language = Grammar::fenceLanguage(l);
                out += language.isEmpty()
                           ? QStringLiteral("<pre><code>")
                           : QStringLiteral("<pre><code class=\"language-%1\">").arg(language);
            }
            inCode = !inCode;
        } else if (inCode) {
            code << l;
        } else {
            out += l.toHtmlEscaped() + QStringLiteral("<br>");
        }
    }
    if (inCode)
        close();
    return out;
}

} // namespace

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

QByteArray writeMoodleXml(const Bank &bank)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("quiz"));
    int n = 0;
    const auto text = [&](const QString &element, const QString &value) {
        xml.writeStartElement(element);
        xml.writeTextElement(QStringLiteral("text"), value);
        xml.writeEndElement();
    };
    for (const Question &q : bank.questions) {
        ++n;
        xml.writeStartElement(QStringLiteral("question"));
        xml.writeAttribute(QStringLiteral("type"),
                           q.typed ? QStringLiteral("shortanswer") : QStringLiteral("multichoice"));
        text(QStringLiteral("name"), QStringLiteral("Вопрос %1").arg(n));
        xml.writeStartElement(QStringLiteral("questiontext"));
        const bool html = hasCode(q.text);
        xml.writeAttribute(QStringLiteral("format"),
                           html ? QStringLiteral("html") : QStringLiteral("plain_text"));
        xml.writeTextElement(QStringLiteral("text"),
                             html ? htmlOfText(q.text) : q.text.join(QLatin1Char('\n')));
        xml.writeEndElement();
        if (q.typed) {
            xml.writeTextElement(QStringLiteral("usecase"), QStringLiteral("0"));
            for (const QString &a : q.accepted) {
                xml.writeStartElement(QStringLiteral("answer"));
                xml.writeAttribute(QStringLiteral("fraction"), QStringLiteral("100"));
                xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                xml.writeTextElement(QStringLiteral("text"), a);
                xml.writeEndElement();
            }
        } else {
            int right = 0;
            for (const bool c : q.correct)
                right += c;
            xml.writeTextElement(QStringLiteral("single"),
                                 right == 1 ? QStringLiteral("true") : QStringLiteral("false"));
            xml.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
            xml.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("none"));
            for (int k = 0; k < 4; ++k) {
                // One right: the others are simply wrong, as single choice has them.
                const double fraction = q.correct[k] ? 100.0 / right
                                        : right == 0 || right == 1 || right == 4
                                            ? 0.0
                                            : -100.0 / (4 - right);
                xml.writeStartElement(QStringLiteral("answer"));
                xml.writeAttribute(QStringLiteral("fraction"), QString::number(fraction, 'g', 7));
                xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                xml.writeTextElement(QStringLiteral("text"), q.variants[k]);
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

namespace {

QByteArray readAll(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return {};
    }
    // A bank larger than this is not a teacher's.
    constexpr qint64 Max = 256 * 1024 * 1024;
    QByteArray bytes = f.read(Max + 1);
    if (bytes.size() > Max)
        *why = QStringLiteral("файл больше 256 МБ");
    return bytes;
}

int finish(const QString &from, const QString &to, const Bank &bank, const QByteArray &bytes,
           std::FILE *stream)
{
    QString text;
    const QString name = SafeText::terminal(from);
    QVector<Note> notes = bank.notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.line < b.line; });
    for (const Note &n : notes)
        text += QStringLiteral("%1:%2: %3\n").arg(name).arg(n.line).arg(SafeText::terminal(n.text));
    int status = 0;
    if (bank.questions.isEmpty()) {
        text += QStringLiteral("Ни один вопрос не перенесён; %1 не записан.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else if (QFileInfo::exists(to)) {
        text += QStringLiteral("%1 уже есть: он не заменён, выберите другое имя.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else {
        QSaveFile out(to);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            text += QStringLiteral("%1 не записан: %2\n")
                        .arg(SafeText::terminal(to), out.errorString());
            status = 1;
        } else {
            text += QStringLiteral(
                        "Перенесено вопросов: %1, не перенесено: %2 (см. выше). Записано в %3.\n")
                        .arg(bank.questions.size())
                        .arg(std::count_if(notes.begin(), notes.end(),
                                           [](const Note &n) {
                                               return n.text.contains(QStringLiteral("не перенес"));
                                           }))
                        .arg(SafeText::terminal(to));
        }
    }
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Console::Output o(stream);
    const QByteArray utf8 = text.toUtf8();
    if (o.write(utf8) != utf8.size())
        return 1;
    return status;
}

} // namespace

int runImport(const QString &from, const QString &to, std::FILE *out)
{
    QString why;
    const QByteArray bytes = readAll(from, &why);
    Bank bank;
    if (!why.isEmpty()) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(why)});
        return finish(from, to, bank, {}, out);
    }
    switch (guessImport(from, bytes)) {
    case Format::MoodleXml: bank = readMoodleXml(bytes); break;
    case Format::Aiken: bank = readAiken(decoded(bytes)); break;
    default: bank = readGift(decoded(bytes)); break;
    }
    const QByteArray written = writeOrmivar(bank);
    return finish(from, to, bank, written, out);
}

int runExport(const QString &from, const QString &to, std::FILE *out)
{
    QString why;
    const QByteArray bytes = readAll(from, &why);
    Bank bank;
    if (!why.isEmpty()) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(why)});
        return finish(from, to, bank, {}, out);
    }
    bank = fromModel(QuestionModel::read(from, FileSnapshot::of(from, bytes)));
    const bool xml = to.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    return finish(from, to, bank, xml ? writeMoodleXml(bank) : writeGift(bank), out);
}

} // namespace Exchange
