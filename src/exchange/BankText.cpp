// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/BankText.h"

#include "questions/QuestionGrammar.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace Exchange::Text {

namespace Grammar = QuestionGrammar;

namespace {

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

} // namespace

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

} // namespace Exchange::Text
