// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/BankText.h"

#include "exchange/Exchange.h"

#include "questions/Decimal.h"
#include "questions/QuestionGrammar.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <iterator>

namespace Exchange::Text {

namespace Grammar = QuestionGrammar;

namespace {

// Latin-1's names, from U+00A0 on, in order.
const char *const Latin1[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The rest a teacher's page meets: typography, arrows, mathematics and logic, Greek.
const struct {
    const char *name;
    char32_t c;
} Named[] = {{"amp", '&'},        {"lt", '<'},         {"gt", '>'},         {"quot", '"'},
             {"apos", '\''},      {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},
             {"rsquo", 0x2019},   {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},
             {"bdquo", 0x201E},   {"dagger", 0x2020},  {"Dagger", 0x2021},  {"bull", 0x2022},
             {"hellip", 0x2026},  {"permil", 0x2030},  {"prime", 0x2032},   {"Prime", 0x2033},
             {"lsaquo", 0x2039},  {"rsaquo", 0x203A},  {"oline", 0x203E},   {"frasl", 0x2044},
             {"euro", 0x20AC},    {"trade", 0x2122},   {"numero", 0x2116},  {"ensp", 0x2002},
             {"emsp", 0x2003},    {"thinsp", 0x2009},  {"circ", 0x02C6},    {"tilde", 0x02DC},
             {"OElig", 0x0152},   {"oelig", 0x0153},   {"Scaron", 0x0160},  {"scaron", 0x0161},
             {"Yuml", 0x0178},    {"fnof", 0x0192},    {"larr", 0x2190},    {"uarr", 0x2191},
             {"rarr", 0x2192},    {"darr", 0x2193},    {"harr", 0x2194},    {"crarr", 0x21B5},
             {"lArr", 0x21D0},    {"uArr", 0x21D1},    {"rArr", 0x21D2},    {"dArr", 0x21D3},
             {"hArr", 0x21D4},    {"forall", 0x2200},  {"part", 0x2202},    {"exist", 0x2203},
             {"empty", 0x2205},   {"nabla", 0x2207},   {"isin", 0x2208},    {"notin", 0x2209},
             {"ni", 0x220B},      {"prod", 0x220F},    {"sum", 0x2211},     {"minus", 0x2212},
             {"lowast", 0x2217},  {"radic", 0x221A},   {"prop", 0x221D},    {"infin", 0x221E},
             {"ang", 0x2220},     {"and", 0x2227},     {"or", 0x2228},      {"cap", 0x2229},
             {"cup", 0x222A},     {"int", 0x222B},     {"there4", 0x2234},  {"sim", 0x223C},
             {"cong", 0x2245},    {"asymp", 0x2248},   {"ne", 0x2260},      {"equiv", 0x2261},
             {"le", 0x2264},      {"ge", 0x2265},      {"sub", 0x2282},     {"sup", 0x2283},
             {"nsub", 0x2284},    {"sube", 0x2286},    {"supe", 0x2287},    {"oplus", 0x2295},
             {"otimes", 0x2297},  {"perp", 0x22A5},    {"sdot", 0x22C5},    {"lceil", 0x2308},
             {"rceil", 0x2309},   {"lfloor", 0x230A},  {"rfloor", 0x230B},  {"lang", 0x2329},
             {"rang", 0x232A},    {"loz", 0x25CA},     {"spades", 0x2660},  {"clubs", 0x2663},
             {"hearts", 0x2665},  {"diams", 0x2666},   {"Alpha", 0x0391},   {"Beta", 0x0392},
             {"Gamma", 0x0393},   {"Delta", 0x0394},   {"Epsilon", 0x0395}, {"Zeta", 0x0396},
             {"Eta", 0x0397},     {"Theta", 0x0398},   {"Iota", 0x0399},    {"Kappa", 0x039A},
             {"Lambda", 0x039B},  {"Mu", 0x039C},      {"Nu", 0x039D},      {"Xi", 0x039E},
             {"Omicron", 0x039F}, {"Pi", 0x03A0},      {"Rho", 0x03A1},     {"Sigma", 0x03A3},
             {"Tau", 0x03A4},     {"Upsilon", 0x03A5}, {"Phi", 0x03A6},     {"Chi", 0x03A7},
             {"Psi", 0x03A8},     {"Omega", 0x03A9},   {"alpha", 0x03B1},   {"beta", 0x03B2},
             {"gamma", 0x03B3},   {"delta", 0x03B4},   {"epsilon", 0x03B5}, {"zeta", 0x03B6},
             {"eta", 0x03B7},     {"theta", 0x03B8},   {"iota", 0x03B9},    {"kappa", 0x03BA},
             {"lambda", 0x03BB},  {"mu", 0x03BC},      {"nu", 0x03BD},      {"xi", 0x03BE},
             {"omicron", 0x03BF}, {"pi", 0x03C0},      {"rho", 0x03C1},     {"sigmaf", 0x03C2},
             {"sigma", 0x03C3},   {"tau", 0x03C4},     {"upsilon", 0x03C5}, {"phi", 0x03C6},
             {"chi", 0x03C7},     {"psi", 0x03C8},     {"omega", 0x03C9}};

char32_t named(QStringView name)
{
    for (int i = 0; i < int(std::size(Latin1)); ++i)
        if (name == QLatin1String(Latin1[i]))
            return char32_t(0xA0 + i);
    for (const auto &n : Named)
        if (name == QLatin1String(n.name))
            return n.c;
    return 0;
}

// Tags that only lay a text out, and so lose nothing when the text is read as lines.
bool layoutTag(QStringView name)
{
    for (const char *t : {"p",  "br", "div", "span", "li",    "ul",      "ol",       "h1",    "h2",
                          "h3", "h4", "h5",  "h6",   "table", "tbody",   "thead",    "tfoot", "tr",
                          "td", "th", "pre", "code", "img",   "caption", "colgroup", "col",   "hr"})
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Digits up or down as their Unicode forms, so that 2<sup>10</sup> stays 2¹⁰.
QString scripted(const QString &digits, bool up)
{
    static const char16_t Up[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    static const char16_t Down[] = u"₀₁₂₃₄₅₆₇₈₉";
    QString out;
    for (const QChar c : digits)
        out += QChar((up ? Up : Down)[c.unicode() - u'0']);
    return out;
}

// Markup outside <pre>: a line where the page breaks one, a table's cells apart by " | ",
// no blank lines, tags gone.
QString flowText(QString html, HtmlSeen *seen)
{
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    html.remove(comment);
    static const QRegularExpression script(
        QStringLiteral("<(sup|sub)\\s*>\\s*([0-9]+)\\s*</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto m = script.match(html); m.hasMatch(); m = script.match(html, m.capturedStart())) {
        html.replace(m.capturedStart(), m.capturedLength(),
                     scripted(m.captured(2), m.captured(1).compare(QLatin1String("sup"),
                                                                   Qt::CaseInsensitive) == 0));
    }
    static const QRegularExpression breaks(
        QStringLiteral("<br\\s*/?>|</p>|</div>|</li>|</h[1-6]>|</tr>|</caption>"),
        QRegularExpression::CaseInsensitiveOption);
    html.replace(breaks, QStringLiteral("\n"));
    // A cell's start as a mark no text has, to put the cells apart once the tags are gone.
    static const QRegularExpression cell(QStringLiteral("<t[dh](\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    html.replace(cell, QStringLiteral("\x1F"));
    static const QRegularExpression tags(QStringLiteral("<\\s*/?\\s*([A-Za-z][A-Za-z0-9]*)[^>]*>"));
    if (seen) {
        auto it = tags.globalMatch(html);
        while (it.hasNext()) {
            const QString name = it.next().captured(1).toLower();
            if (!layoutTag(name) && !seen->dropped.contains(name))
                seen->dropped << name;
        }
    }
    html.remove(tags);
    QStringList lines;
    for (const QString &line : html.split(QLatin1Char('\n'))) {
        QStringList cells;
        for (const QString &c : line.split(QLatin1Char('\x1F')))
            cells << entities(c).trimmed();
        // The row's text before its first cell, when it has none, is no cell.
        if (cells.size() > 1 && cells.first().isEmpty())
            cells.removeFirst();
        const QString joined = cells.join(QStringLiteral(" | ")).trimmed();
        if (!joined.isEmpty())
            lines << joined;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString encodingProblem(const QByteArray &bytes)
{
    const auto starts = [&](const char *mark, int size) {
        return bytes.startsWith(QByteArray(mark, size));
    };
    if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4))
        return QStringLiteral("файл в кодировке UTF-32: программа читает банки в UTF-8 или "
                              "Windows-1251, сохраните его в UTF-8");
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2))
        return QStringLiteral("файл в кодировке UTF-16: программа читает банки в UTF-8 или "
                              "Windows-1251, сохраните его в UTF-8");
    // Without a mark, UTF-16 shows as a NUL beside every Latin letter.
    const QByteArray head = bytes.left(4096);
    const qsizetype nuls = head.count('\0');
    if (nuls > 0 && nuls * 4 >= head.size())
        return QStringLiteral("файл похож на UTF-16 без метки порядка байтов: программа читает "
                              "банки в UTF-8 или Windows-1251, сохраните его в UTF-8");
    return {};
}

bool plainNumber(const QString &s)
{
    static const QRegularExpression number(
        QStringLiteral("^[+\\-\u2212]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    return number.match(s).hasMatch();
}

BankNumber bankNumberOf(const QString &a)
{
    BankNumber n;
    const QuestionGrammar::NumberSpan span = QuestionGrammar::numberSpan(a);
    if (!span.present) {
        n.value = bankNumber(a);
        n.tolerance = QStringLiteral("0");
        return n;
    }
    // As the teacher wrote them where the bank reads that, else by value.
    const auto side = [](const QString &s) {
        return bankNumber(exportedNumber(s) ? s : Decimal::canonical(s));
    };
    n.range = span.range;
    (n.range ? n.low : n.value) = side(span.first);
    (n.range ? n.high : n.tolerance) = side(span.second);
    return n;
}

BankNumber asTolerance(const BankNumber &n)
{
    if (!n.range)
        return n;
    BankNumber t;
    const QString low = Decimal::canonical(n.low), high = Decimal::canonical(n.high);
    t.value = Decimal::half(Decimal::add(low, high));
    t.tolerance = Decimal::half(Decimal::subtract(high, low));
    return t;
}

namespace {
// A form we write, read back by the run's own grammar: whatever the run would refuse is
// named rather than written.
QString checkedForm(const QString &form, QString *why)
{
    const QuestionGrammar::NumberSpan n = QuestionGrammar::numberSpan(form);
    if (!n.present || n.error.isEmpty())
        return form;
    *why = n.error;
    return {};
}
} // namespace

QString numberForm(const QString &value, const QString &tolerance, QString *why)
{
    const QString v = value.trimmed(), t = tolerance.trimmed();
    if (!plainNumber(v)) {
        *why = QStringLiteral("числовой ответ «%1» записан не цифрами с запятой или точкой: "
                              "программа сравнивала бы его как слово")
                   .arg(v);
        return {};
    }
    const QString tc = t.isEmpty() ? QStringLiteral("0") : Decimal::canonical(t);
    if (tc.isEmpty() || Decimal::negative(tc)) {
        *why =
            QStringLiteral("допуск «%1» числового ответа «%2» %3")
                .arg(t, v,
                     tc.isEmpty() ? QStringLiteral("— не число") : QStringLiteral("меньше нуля"));
        return {};
    }
    // Ours are written with a decimal comma; the run reads either as the same number.
    if (tc == QLatin1String("0"))
        return ourNumber(v);
    return checkedForm(QStringLiteral("число %1 \u00B1 %2").arg(ourNumber(v), ourNumber(t)), why);
}

QString rangeForm(const QString &low, const QString &high, QString *why)
{
    const QString l = low.trimmed(), h = high.trimmed();
    if (!plainNumber(l) || !plainNumber(h)) {
        *why = QStringLiteral("числовой ответ в промежутке «%1..%2»: границы записаны не "
                              "цифрами с запятой или точкой")
                   .arg(l, h);
        return {};
    }
    return checkedForm(QStringLiteral("число %1..%2").arg(ourNumber(l), ourNumber(h)), why);
}

QString bankNumber(QString s)
{
    return s.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString ourNumber(QString s)
{
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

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

QString decodedFile(QIODevice &file, QString *why, qint64 *whyLine)
{
    *whyLine = 1;
    constexpr qint64 Piece = 1 << 20;
    const auto read = [&](QStringDecoder &decoder) {
        QString s;
        // Never more characters than bytes; pages not written to cost nothing.
        s.reserve(qsizetype(file.size()));
        file.seek(0);
        qint64 line = 1;
        while (!file.atEnd()) {
            const QByteArray piece = file.read(Piece);
            if (piece.isEmpty())
                break;
            if (s.isEmpty())
                if (*why = encodingProblem(piece.left(4096)); !why->isEmpty())
                    return QString();
            if (const qsizetype at = piece.indexOf('\0'); at >= 0) {
                *whyLine = line + piece.left(at).count('\n');
                *why = QStringLiteral("в файле нулевой байт: это не текст");
                return QString();
            }
            line += piece.count('\n');
            s += decoder(piece);
        }
        return s;
    };
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = read(utf8);
    if (!why->isEmpty())
        return {};
    if (utf8.hasError()) {
        // Not UTF-8: as the old school machines wrote text.
        QStringDecoder cp1251("windows-1251");
        s = QString();
        s = read(cp1251);
    }
    if (s.startsWith(QChar(0xFEFF)))
        s.remove(0, 1);
    if (s.contains(QLatin1Char('\r')))
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString entities(const QString &html)
{
    static const QRegularExpression entity(
        QStringLiteral("&(#[xX][0-9a-fA-F]{1,8}|#[0-9]{1,10}|[a-zA-Z][a-zA-Z0-9]{1,8});"));
    if (!html.contains(QLatin1Char('&')))
        return html;
    QString out;
    qsizetype at = 0;
    auto it = entity.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(html).mid(at, m.capturedStart() - at);
        const QString e = m.captured(1);
        char32_t c = 0;
        if (e.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            c = char32_t(e.mid(2).toUInt(nullptr, 16));
        else if (e.startsWith(QLatin1Char('#')))
            c = char32_t(e.mid(1).toUInt());
        else
            c = named(e);
        // A non-breaking space is a space to the run's labels.
        if (c == 0xA0)
            c = ' ';
        const bool valid = c && c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
        out += valid ? QString::fromUcs4(&c, 1) : m.captured(0);
        at = m.capturedEnd();
    }
    out += QStringView(html).mid(at);
    return out;
}

QString htmlText(const QString &html, HtmlSeen *seen)
{
    static const QRegularExpression image(QStringLiteral("<img\\s[^>]*?src\\s*=\\s*[\"']([^\"']*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (seen && html.contains(QLatin1String("<img"), Qt::CaseInsensitive)) {
        seen->picture = true;
        auto it = image.globalMatch(html);
        while (it.hasNext())
            seen->pictures << it.next().captured(1);
    }
    // <pre>, and a <code> standing alone across lines, as code.
    static const QRegularExpression pre(
        QStringLiteral("<pre[^>]*>(.*?)</pre>|<code[^>]*>([^<]*\\n.*?)</code>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QStringList parts;
    qsizetype at = 0;
    auto it = pre.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        parts << flowText(html.mid(at, m.capturedStart() - at), seen);
        QString code = entities(QString(m.captured(1) + m.captured(2)).remove(tags));
        // A line feed just after <pre> is not the code's: HTML drops it too.
        if (code.startsWith(QLatin1Char('\n')))
            code.remove(0, 1);
        while (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        static const QRegularExpression language(
            QStringLiteral("class\\s*=\\s*[\"']?language-([A-Za-z0-9+#-]+)"));
        parts << QStringLiteral("~~~") + language.match(m.captured(0)).captured(1) +
                     QStringLiteral("\n") + code + QStringLiteral("\n~~~");
        at = m.capturedEnd();
    }
    parts << flowText(html.mid(at), seen);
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

void DroppedMarkup::add(qint64 at, const HtmlSeen &seen)
{
    for (const QString &t : seen.dropped)
        if (!tags.contains(t)) {
            if (tags.isEmpty())
                line = at;
            tags << t;
        }
}

void DroppedMarkup::noteIn(Bank &bank) const
{
    if (tags.isEmpty())
        return;
    QStringList named;
    for (const QString &t : tags)
        named << QLatin1Char('<') + t + QLatin1Char('>');
    bank.notes.append({line, QStringLiteral("разметка HTML снята с текста (%1; здесь в первый "
                                            "раз): выделение, цвет и шрифт не переносятся")
                                 .arg(named.join(QStringLiteral(", ")))});
}

Key keyOf(const QVector<double> &weights, bool single, const QStringList &variants)
{
    Key key;
    const auto same = [](double a, double b) { return qAbs(a - b) < 0.01; };
    const auto percent = [](double w) { return QString::number(w, 'g', 6) + QStringLiteral(" %"); };
    double right = -1, wrong = 1, total = 0;
    int rights = 0;
    for (int k = 0; k < weights.size() && k < QuestionModel::MaxVariants; ++k) {
        const double w = weights[k];
        key.correct[k] = w > 0;
        if (w > 0) {
            total += w;
            ++rights;
            if (right >= 0 && !same(right, w) && key.problem.isEmpty())
                key.problem =
                    QStringLiteral("верные варианты весят по-разному (%1 и %2): программа "
                                   "считает их одинаково, вопрос не перенесён")
                        .arg(percent(right), percent(w));
            right = w;
        } else {
            if (wrong <= 0 && !same(wrong, w) && key.problem.isEmpty())
                key.problem = QStringLiteral("неверные варианты весят по-разному (%1 и %2): "
                                             "программа считает их одинаково, вопрос не перенесён")
                                  .arg(percent(wrong), percent(w));
            wrong = w;
            key.penalty = key.penalty || w < 0;
        }
    }
    if (rights == 0)
        return Key{{},
                   QStringLiteral("ни у одного варианта нет положительного веса: верного "
                                  "ответа нет, вопрос не перенесён"),
                   false,
                   false};
    if (single) {
        for (int k = 0; k < weights.size() && k < QuestionModel::MaxVariants; ++k)
            if (weights[k] > 0 && !same(weights[k], 100))
                return Key{{},
                           QStringLiteral("частично верный вариант «%1» (%2) в вопросе с "
                                          "одним ответом: программа знает только верный и "
                                          "неверный, вопрос не перенесён")
                               .arg(variants.value(k).left(40), percent(weights[k])),
                           false,
                           false};
        if (rights > 1)
            key.problem = QStringLiteral("в вопросе с одним ответом верны %1: ученику пришлось бы "
                                         "отметить все, вопрос не перенесён")
                              .arg(Grammar::plural(rights, "вариант", "варианта", "вариантов"));
        return key;
    }
    if (key.problem.isEmpty() && !same(total, 100) && qAbs(total - 100) > 0.1)
        key.problem = QStringLiteral("верные варианты вместе дают %1, а не 100 %: вопрос не "
                                     "перенесён")
                          .arg(percent(total));
    // Several right answers to tick: the bank scored the question as a whole, the run by its
    // rules. One right among several to tick is what our own export writes for it.
    key.shares = rights > 1;
    return key;
}

QString variantCountProblem(qsizetype n, bool single)
{
    const qsizetype most = QuestionModel::MaxVariants;
    if ((n >= 4 && n <= most) || (single && n >= 2 && n <= most))
        return {};
    const QString count = Grammar::plural(n, "вариант", "варианта", "вариантов");
    if (single)
        return QStringLiteral("%1 в вопросе с одним ответом, а программа показывает от двух до "
                              "%2: вопрос не перенесён")
            .arg(count, QString::number(most));
    if (n > most)
        return QStringLiteral("%1, а программа показывает не больше %2: вопрос не перенесён")
            .arg(count, QString::number(most));
    return QStringLiteral("%1 вместо четырёх: вопрос не перенесён").arg(count);
}

void noteFeedback(Bank &bank, qint64 line)
{
    static const QString said = QStringLiteral("feedback");
    if (bank.said.contains(said))
        return;
    bank.said << said;
    bank.notes.append({line, QStringLiteral("отзывы к ответам и вопросу не переносятся: в "
                                            "программе им нет места (здесь в первый раз)")});
}

void noteShares(Bank &bank, qint64 line, const Key &key)
{
    static const QString said = QStringLiteral("shares");
    if (!key.shares || !key.problem.isEmpty() || bank.said.contains(said))
        return;
    bank.said << said;
    bank.notes.append(
        {line, QStringLiteral("веса вариантов в вопросах с несколькими ответами перенесены "
                              "отметками «+» и «−»: балл считается по правилам теста, по "
                              "умолчанию за каждый флажок; ближе всего к банку строка "
                              "«Оценивание: с вычетом» над первым «#» (здесь в первый раз)")});
}

} // namespace Exchange::Text
