// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/QuestionGrammar.h"

#include "base/SafeText.h"
#include "questions/Decimal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QuestionGrammar {

namespace Expect {
// Each phrase opens with a feminine noun («строка», «отметка») because the messages put it after
// «ожидалась». The bytes are UTF-8, so they go through QString::fromUtf8, not QLatin1String.
const char *const FirstHash = "строка «#» (начало вопроса)";
const char *const NextHash = "строка «#» (следующий вопрос) или «EXIT»";
const char *const Qwst = "строка «QWST:»";
const char *const QuestionText = "строка текста вопроса или «END.»";
const char *const Gothic = "строка «GOTHIC:»";
const char *const Mark = "отметка варианта ответа («+», если он верный) или «END.»";
const char *const VariantText = "строка текста варианта ответа";
const char *const Answer = "строка «Ответ: …» или «END.»";
} // namespace Expect

namespace {

// None is left out: nearMiss() compares a line with the spelling of each entry, and None has no
// spelling.
const Keyword All[] = {Keyword::Hash, Keyword::Qwst, Keyword::End, Keyword::Gothic, Keyword::Exit};

// Russian letters that look like Latin ones, as teachers type them by mistake.
struct Alike {
    char16_t cyrillic;
    char latin;
};
// Both cases are listed because partsOf() keeps the case of a letter, which lets causes() report
// small letters apart from Russian ones. Some small pairs, such as «н» and 'h', are alike only as
// capitals; they are needed for a keyword typed wholly in small letters.
const Alike Alikes[] = {
    {u'С', 'C'}, {u'Т', 'T'}, {u'Е', 'E'}, {u'О', 'O'}, {u'Х', 'X'}, {u'А', 'A'},
    {u'Р', 'P'}, {u'М', 'M'}, {u'Н', 'H'}, {u'В', 'B'}, {u'К', 'K'}, {u'с', 'c'},
    {u'т', 't'}, {u'е', 'e'}, {u'о', 'o'}, {u'х', 'x'}, {u'а', 'a'}, {u'р', 'p'},
    {u'м', 'm'}, {u'н', 'h'}, {u'в', 'b'}, {u'к', 'k'},
};

// "«Т»" or "«Т», «С»": the letters as they stand in the line.
QString letters(const QStringList &found)
{
    QStringList q;
    for (const QString &c : found)
        q << QStringLiteral("«%1»").arg(c);
    return q.join(QStringLiteral(", "));
}

// What a teacher does not see in a line, or sees as a blank.
bool stray(char32_t c)
{
    return SafeText::unseen(c);
}

// Inside a word only what takes no room at all goes unseen.
bool invisible(char32_t c)
{
    // A space inside a word is therefore kept and spoils the match: "EX IT" is no near miss of
    // EXIT, while the same word with U+200B in the middle is.
    return QChar::category(c) == QChar::Other_Format;
}

// The stray characters teachers meet, by name; the rest are named by their code.
struct Named {
    char32_t code;
    const char *name;
};
// Looked up by code from first to last, so a new entry may stand anywhere. Plain space, tab and CR
// are absent because causes() has its own words for them.
const Named Names[] = {
    {0x0000, "нулевой байт"},
    {0x000B, "вертикальная табуляция"},
    {0x000C, "перевод страницы"},
    {0x001A, "знак конца файла, Ctrl+Z"},
    {0x001B, "Escape"},
    {0x0085, "следующая строка, NEL"},
    {0x00A0, "неразрывный пробел"},
    {0x00AD, "мягкий перенос"},
    {0x2002, "короткий пробел"},
    {0x2003, "длинный пробел"},
    {0x2007, "цифровой пробел"},
    {0x2009, "тонкий пробел"},
    {0x200B, "пробел нулевой ширины"},
    {0x200C, "несоединитель нулевой ширины"},
    {0x200D, "соединитель нулевой ширины"},
    {0x200E, "знак письма слева направо"},
    {0x200F, "знак письма справа налево"},
    {0x2028, "разделитель строк"},
    {0x2029, "разделитель абзацев"},
    {0x202A, "встраивание слева направо"},
    {0x202B, "встраивание справа налево"},
    {0x202C, "конец встраивания"},
    {0x202D, "письмо слева направо"},
    {0x202E, "письмо справа налево"},
    {0x202F, "узкий неразрывный пробел"},
    {0x2060, "соединитель слов"},
    {0x2066, "изоляция слева направо"},
    {0x2067, "изоляция справа налево"},
    {0x2068, "изоляция по первому знаку"},
    {0x2069, "конец изоляции"},
    {0x3000, "широкий пробел"},
    {0xFEFF, "метка порядка байтов"},
};

QString code(char32_t c)
{
    // Four digits at least, with zeros in front: U+00A0, but U+1F600 keeps its five.
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// "невидимый знак U+FEFF (метка порядка байтов)".
QString describe(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    QString said = category == QChar::Other_Control ? QStringLiteral("управляющий знак %1")
                   : category == QChar::Other_Format ? QStringLiteral("невидимый знак %1")
                                                     : QStringLiteral("знак %1");
    said = said.arg(code(c));
    // A character without an entry is still described, by its kind and code.
    for (const Named &n : Names)
        if (n.code == c)
            said += QStringLiteral(" (%1)").arg(QString::fromUtf8(n.name));
    return said;
}

// A line taken apart: the stray characters at its ends and the invisible ones
// inside, and the word that is left, Russian look-alikes read as Latin letters.
struct Parts {
    // Together with the letters in latin these hold the whole line. The lists keep the order of
    // the line and repeat a character that occurs twice.
    std::vector<char32_t> head, inside, tail;
    QString latin;
    QStringList cyrillic;
};

// For U+FEFF, a Russian «Е», "XIT" and a space, head gets U+FEFF, latin becomes "EXIT", cyrillic
// holds «Е» and tail the space.
Parts partsOf(const QString &s)
{
    Parts p;
    // Whole code points, so that a character outside the basic plane is one item and its category
    // can be looked up.
    const QList<uint> all = s.toUcs4();
    qsizetype b = 0;
    qsizetype e = all.size();
    // A line of nothing but strays goes wholly into head. The next loop then stops at once, and
    // latin stays empty, which nearMiss() tests for.
    while (b < e && stray(all[b]))
        p.head.push_back(all[b++]);
    while (e > b && stray(all[e - 1]))
        --e;
    // The loop above walked backwards; the tail is copied forwards to keep the order of the line.
    for (qsizetype i = e; i < all.size(); ++i)
        p.tail.push_back(all[i]);
    for (qsizetype i = b; i < e; ++i) {
        const char32_t c = all[i];
        if (invisible(c)) {
            p.inside.push_back(c);
            continue;
        }
        bool alike = false;
        for (const Alike &a : Alikes)
            if (c == a.cyrillic) {
                p.cyrillic << QString(QChar(a.cyrillic));
                p.latin += QLatin1Char(a.latin);
                alike = true;
                break;
            }
        // Any other character is kept as it is, so it stays in latin and stops the word from
        // matching a keyword.
        if (!alike)
            p.latin += QString::fromUcs4(&c, 1);
    }
    return p;
}

bool has(const std::vector<char32_t> &v, char32_t c)
{
    return std::find(v.begin(), v.end(), c) != v.end();
}

// Why a line that reads as word once its strays are set aside is not word: each
// difference named, never none.
QStringList causes(const Parts &p, const QString &text, const QByteArray &bytes, const char *word)
{
    // Callers must already have found that p.latin is word, apart from case. The causes are added
    // in a fixed order, and a line may have several: "exit " gives the space at the end and then
    // the small letters.
    QStringList said;
    if (has(p.head, U' '))
        said << QStringLiteral("в ней лишний пробел в начале");
    if (has(p.tail, U' '))
        said << QStringLiteral("в ней лишний пробел в конце");
    if (has(p.head, U'\t') || has(p.tail, U'\t'))
        said << QStringLiteral("в ней знак табуляции");
    // The rest by where they stand and what they are, each once.
    const auto others = [&](const std::vector<char32_t> &v, const QString &where) {
        // Fresh for each place, so a character found at both ends is named twice, once for the
        // beginning and once for the end, but three in a row at one end give one cause.
        std::vector<char32_t> named;
        for (const char32_t c : v)
            if (c != U' ' && c != U'\t' && c != U'\r' && !has(named, c)) {
                named.push_back(c);
                said << QStringLiteral("%1 %2").arg(where, describe(c));
            }
    };
    others(p.head, QStringLiteral("в начале"));
    others(p.inside, QStringLiteral("внутри"));
    others(p.tail, QStringLiteral("в конце"));
    if (has(p.head, U'\r') || has(p.tail, U'\r'))
        said << QStringLiteral("в ней лишний знак возврата каретки (CR)");
    // latin still has the case of the line, unlike the copy nearMiss() compared. For "+" the two
    // sides are equal, so a mark never gets this cause.
    if (p.latin != p.latin.toUpper())
        said << QStringLiteral("в ней строчные буквы вместо заглавных");
    // The singular or plural pattern is chosen first and filled afterwards: one «Е» gives «буква»,
    // «Е» and «Х» give «буквы». Letters are counted with repeats.
    if (!p.cyrillic.isEmpty())
        said << (p.cyrillic.size() == 1 ? QStringLiteral("в слове «%1» буква %2 русская")
                                        : QStringLiteral("в слове «%1» буквы %2 русские"))
                    .arg(QLatin1String(word), letters(p.cyrillic));
    if (!said.isEmpty())
        return said;
    // Whatever else differs, by its codes.
    QStringList codes;
    // The keyword is ASCII, so a code from 0x80 up cannot be in it and strchr() is not asked. Each
    // code is listed once.
    for (const uint c : text.toUcs4())
        if ((c >= 0x80 || !std::strchr(word, int(c))) && !codes.contains(code(c)))
            codes << code(c);
    if (!codes.isEmpty())
        return {QStringLiteral("в ней знаки %1, которых нет в «%2»")
                    .arg(codes.join(QStringLiteral(", ")), QLatin1String(word))};
    // Last resort when even the characters agree: the raw bytes. With this the list returned
    // always has an entry, as NearMiss promises.
    return {QStringLiteral("её байты %1 не те, что у «%2»")
                .arg(QString::fromLatin1(bytes.toHex(' ').toUpper()), QLatin1String(word))};
}

} // namespace

// ASCII only, which lets callers wrap the result in QLatin1String. The literals last as long as
// the program, so the pointer may be kept.
const char *spelling(Keyword k)
{
    switch (k) {
    case Keyword::Hash: return "#";
    case Keyword::Qwst: return "QWST:";
    case Keyword::End: return "END.";
    case Keyword::Gothic: return "GOTHIC:";
    case Keyword::Exit: return "EXIT";
    case Keyword::None: break;
    }
    return "";
}

// No trimming and no change of case here: a line that differs at all gives None, and it is for
// nearMiss() to say why.
Keyword keyword(const TextLine &line)
{
    if (line.is("#"))
        return Keyword::Hash;
    if (line.is("QWST:"))
        return Keyword::Qwst;
    if (line.is("END."))
        return Keyword::End;
    if (line.is("GOTHIC:"))
        return Keyword::Gothic;
    if (line.is("EXIT"))
        return Keyword::Exit;
    return Keyword::None;
}

namespace {

// Whether a line holds a visible ASCII character that none of the words has in either case: then
// no stray characters can make it one of them. Most lines of a file go no further.
bool foreignTo(const QByteArray &line, const char *letters)
{
    for (const char c : line)
        if (c > 0x20 && c < 0x7F && !std::strchr(letters, c | (c >= 'A' && c <= 'Z' ? 0x20 : 0)))
            return true;
    return false;
}

} // namespace

NearMiss nearMiss(const TextLine &line, TextEncoding encoding)
{
    NearMiss miss;
    // The longest keyword with a few stray characters around it.
    if (line.cut || line.head.size() > 32 || keyword(line) != Keyword::None ||
        foreignTo(line.head, "#qwst:end.gohicx"))
        return miss;
    const QString s = line.exactText(encoding);
    const Parts p = partsOf(s);
    if (p.latin.isEmpty())
        return miss;
    const QString upper = p.latin.toUpper();
    for (Keyword k : All)
        if (upper == QLatin1String(spelling(k)))
            miss.keyword = k;
    if (miss)
        miss.causes = causes(p, s, line.head, spelling(miss.keyword));
    return miss;
}

QStringList markMiss(const TextLine &line, TextEncoding encoding)
{
    if (line.cut || line.head.size() > 32 || line.is("+") || foreignTo(line.head, "+"))
        return {};
    const QString s = line.exactText(encoding);
    const Parts p = partsOf(s);
    if (p.latin != QLatin1String("+"))
        return {};
    return causes(p, s, line.head, "+");
}

QString quoted(const TextLine &line, TextEncoding encoding)
{
    QString s = line.exactText(encoding);
    if (s.size() > 40) {
        // Not half of a pair.
        const qsizetype keep = s[39].isHighSurrogate() ? 39 : 40;
        s = s.left(keep) + QChar(0x2026);
    }
    return QStringLiteral("«%1»").arg(SafeText::terminal(s));
}

// miss must hold a keyword. The strings go into one arg() call, which fills the places in a single
// pass: a "%2" typed in the teacher's line is shown as it stands, where chained calls would
// replace it.
QString nearMissText(const TextLine &line, const NearMiss &miss, TextEncoding encoding)
{
    return QStringLiteral("%1 похожа на «%2», но %3")
        .arg(quoted(line, encoding), QLatin1String(spelling(miss.keyword)),
             miss.causes.join(QStringLiteral(", ")));
}

QString unexpectedText(const char *expected, const TextLine &line, TextEncoding encoding)
{
    // Any keyword counts here, not just the expected one: where «GOTHIC:» should stand, "END. " is
    // reported as a near miss of «END.».
    if (const NearMiss miss = nearMiss(line, encoding))
        return nearMissText(line, miss, encoding);
    return QStringLiteral("ожидалась %1, а в ней %2")
        .arg(QString::fromUtf8(expected),
             line.head.isEmpty() ? QStringLiteral("пусто") : quoted(line, encoding));
}

QString noExitText()
{
    return QStringLiteral("файл кончился, а строки «EXIT» в нём нет");
}

QString endOfFileText(const char *expected)
{
    return QStringLiteral("%1 (ожидалась %2)").arg(noExitText(), QString::fromUtf8(expected));
}

namespace {
// A snapshot wins over the path. reset() comes after assign(), as it opens for reading what was
// assigned.
void open(TextFile &file, const QString &path, const std::shared_ptr<const FileSnapshot> &snapshot)
{
    if (snapshot)
        file.assign(snapshot);
    else
        file.assign(path);
    file.reset();
}
} // namespace

Culprit lineEndProblem(const QString &path, const std::shared_ptr<const FileSnapshot> &snapshot)
{
    TextFile file;
    open(file, path, snapshot);
    TextLine line;
    // Kept from the first line because line is overwritten by the next read; whether that line was
    // the only one is known after the loop.
    bool firstHasCr = false;
    qint64 filled = 0;
    qint64 endInCr = 0;
    while (file.readLn(line)) {
        if (file.lineNumber() == 1)
            firstHasCr = line.head.contains('\r');
        // Empty lines carry no evidence either way and are left out of both counts.
        if (!line.head.isEmpty()) {
            ++filled;
            endInCr += line.head.endsWith('\r');
        }
    }
    // lineNumber() still being 1 after the loop means one line in the whole file, and a CR inside
    // it shows what was meant to part the lines.
    if (firstHasCr && file.lineNumber() == 1)
        return {1, QStringLiteral("строки в файле разделены одним знаком CR (так сохраняли "
                                  "старые редакторы), и весь файл читается как одна строка: "
                                  "сохраните его с концами строк CR LF")};
    // Every filled line must end in CR, and there must be at least two. With 40 filled lines and
    // 39 such ends nothing is returned, and the single lines are left to nearMiss().
    if (filled > 1 && endInCr == filled)
        return {1, QStringLiteral("каждая строка файла кончается двумя знаками CR перед LF "
                                  "(CR CR LF), и ни одно служебное слово не читается: сохраните "
                                  "его с концами строк CR LF")};
    return {};
}

Culprit findMeant(const QString &path, Keyword wanted, bool last, TextEncoding encoding,
                  const std::shared_ptr<const FileSnapshot> &snapshot)
{
    TextFile file;
    open(file, path, snapshot);
    Culprit found;
    TextLine line;
    while (file.readLn(line)) {
        if (const NearMiss miss = nearMiss(line, encoding); miss.keyword == wanted) {
            found = {file.lineNumber(), nearMissText(line, miss, encoding)};
            if (!last)
                break;
        }
    }
    return found;
}

namespace {
// The colon has to be the last character: kindMiss() chops one off to get the bare word.
const QString PicturePrefix = QStringLiteral("Рисунок:");
const QString AnswerPrefix = QStringLiteral("Ответ:");

// Exact in case and with nothing before the prefix. «Рисунок:» alone gives an empty string, which
// is not the same as nullopt: the line is a picture line without a name. Callers must test for a
// value, not for emptiness.
std::optional<QString> after(const QString &prefix, const QString &text)
{
    if (!text.startsWith(prefix))
        return std::nullopt;
    return text.mid(prefix.size()).trimmed();
}
} // namespace

std::optional<QString> pictureName(const QString &text)
{
    return after(PicturePrefix, text);
}

std::optional<QString> typedAnswer(const QString &text)
{
    return after(AnswerPrefix, text);
}

namespace {
const QString ChoicePrefix = QStringLiteral("Выбор:");
const QString WorthPrefix = QStringLiteral("Баллы:");
} // namespace

std::optional<QString> choiceLine(const QString &text)
{
    return after(ChoicePrefix, text);
}

std::optional<QString> worthLine(const QString &text)
{
    return after(WorthPrefix, text);
}

QString choiceError(const QString &value)
{
    if (value == QStringLiteral("один"))
        return {};
    return QStringLiteral("после «Выбор:» может стоять только «один», а стоит «%1»")
        .arg(SafeText::terminal(value.left(40)));
}

Worth worth(const QString &value)
{
    Worth w;
    bool digits = !value.isEmpty() && value.size() <= 3;
    for (const QChar c : value)
        digits = digits && c >= u'0' && c <= u'9';
    const int n = digits ? value.toInt() : 0;
    if (n >= 1 && n <= MaxWorth && !value.startsWith(u'0'))
        w.points = n;
    else
        w.error = QStringLiteral("после «Баллы:» ожидалось целое число баллов от 1 до %1, а "
                                 "стоит «%2»")
                      .arg(MaxWorth)
                      .arg(SafeText::terminal(value.left(40)));
    return w;
}

QString singleKeyError(int keyed)
{
    if (keyed == 1)
        return {};
    return keyed == 0 ? QStringLiteral("в вопросе с «Выбор: один» нет верного варианта "
                                       "(строки «+»): верным должен быть ровно один")
                      : QStringLiteral("в вопросе с «Выбор: один» %1 отмечены «+»: верным "
                                       "должен быть ровно один")
                            .arg(plural(keyed, "вариант", "варианта", "вариантов"));
}

QString tooManyVariantsError(int most)
{
    return QStringLiteral("лишний вариант: в вопросе может быть не больше %1")
        .arg(plural(most, "варианта", "вариантов", "вариантов"));
}

QString singleTypedError()
{
    return QStringLiteral("«Выбор: один» стоит в вопросе без вариантов: выбирать в нём не из "
                          "чего");
}

namespace {
const QString NumberPrefix = QStringLiteral("число ");

// Where a tolerance or a range splits the form, and the separator's length.
std::pair<qsizetype, qsizetype> spanSplit(const QString &s)
{
    for (const QString &sep :
         {QStringLiteral(".."), QStringLiteral("\u00B1"), QStringLiteral("+-")})
        if (const qsizetype at = s.indexOf(sep); at >= 0)
            return {at, sep.size()};
    return {-1, 0};
}
} // namespace

NumberSpan numberSpan(const QString &accepted)
{
    NumberSpan n;
    if (!accepted.startsWith(NumberPrefix))
        return n;
    const QString rest = accepted.mid(NumberPrefix.size()).trimmed();
    const auto [at, length] = spanSplit(rest);
    if (at < 0)
        return n;
    n.present = true;
    const bool range = rest.mid(at, length) == QLatin1String("..");
    const QString left = rest.left(at).trimmed();
    const QString right = rest.mid(at + length).trimmed();
    n.range = range;
    n.first = left;
    n.second = right;
    const QString a = Decimal::canonical(left);
    const QString b = Decimal::canonical(right);
    const auto notNumber = [](const QString &what, const QString &text) {
        return QStringLiteral("%1 «%2» — не число (число пишут цифрами, с запятой или точкой)")
            .arg(what, SafeText::terminal(text.left(40)));
    };
    if (a.isEmpty())
        n.error =
            notNumber(range ? QStringLiteral("начало диапазона") : QStringLiteral("ответ"), left);
    else if (b.isEmpty())
        n.error =
            notNumber(range ? QStringLiteral("конец диапазона") : QStringLiteral("допуск"), right);
    else if (range && Decimal::compare(a, b) > 0)
        n.error = QStringLiteral("начало диапазона %1 больше его конца %2: напишите «число %2..%1»")
                      .arg(left, right);
    else if (!range && Decimal::negative(b))
        n.error = QStringLiteral("допуск %1 меньше нуля: допуск пишут без знака").arg(right);
    if (!n.error.isEmpty())
        return n;
    n.low = range ? a : Decimal::subtract(a, b);
    n.high = range ? b : Decimal::add(a, b);
    return n;
}

QString numberSpanMeant(const QString &accepted)
{
    if (accepted.startsWith(NumberPrefix))
        return {};
    const QString form = NumberPrefix + accepted;
    const NumberSpan n = numberSpan(form);
    return n.present && n.error.isEmpty() ? form : QString();
}

// Does not tell an opening fence from a closing one; the caller has to keep track of that.
bool isCodeFence(const TextLine &line)
{
    // Either of Markdown's fences: "~~~" quotes in a Markdown page whose blocks are "```".
    if (line.cut || !(line.head.startsWith("```") || line.head.startsWith("~~~")))
        return false;
    // A language's name after the fence, as Markdown has it; nothing else.
    for (const char c : line.head.mid(3))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '#' || c == '-'))
            return false;
    // "```" and "```c++" pass. "``` c" fails on the space and a fourth backquote fails too, as
    // neither is in the set above.
    return true;
}

bool isCodeFence(const QString &text)
{
    TextLine line;
    line.head = text.toUtf8();
    return isCodeFence(line);
}

QString fenceLanguage(const QString &fence)
{
    return isCodeFence(fence) ? fence.mid(3) : QString();
}

QString codeText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // The stop is counted from what has been written so far, earlier tabs included: after "ab"
        // a tab adds two spaces, after "abcd" four.
        if (c == QLatin1Char('\t'))
            out += QString(4 - out.size() % 4, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

QString kindMiss(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &prefix : {PicturePrefix, AnswerPrefix}) {
        const QString word = prefix.chopped(1);
        if (!t.startsWith(word, Qt::CaseInsensitive))
            continue;
        const QString rest = t.mid(word.size());
        // "Рисунок : a.png", "рисунок: a.png", " Ответ: 42", "Ответ 42", "Ответ - 42".
        const QString afterWord = rest.trimmed();
        const bool colon = afterWord.startsWith(QLatin1Char(':'));
        const bool exact = text.startsWith(prefix);
        if (exact)
            return {};
        // "Ответы", "Рисунком", "Рисунок показывает граф": another word, or a sentence.
        if (!colon && (!rest.startsWith(QLatin1Char(' ')) || afterWord.contains(QLatin1Char(' '))))
            continue;
        QStringList why;
        if (text != text.trimmed() && text.startsWith(QLatin1Char(' ')))
            why << QStringLiteral("в ней лишний пробел в начале");
        if (!t.startsWith(word))
            why << QStringLiteral("в слове «%1» другие заглавные и строчные буквы").arg(word);
        if (!colon)
            why << QStringLiteral("после «%1» нет двоеточия").arg(word);
        else if (rest.startsWith(QLatin1Char(' ')))
            why << QStringLiteral("перед двоеточием пробел");
        if (why.isEmpty())
            why << QStringLiteral("в ней другие знаки");
        return QStringLiteral("«%1» похожа на «%2 …», но %3")
            .arg(SafeText::terminal(t.left(40)), prefix, why.join(QStringLiteral(", ")));
    }
    return {};
}

// The last two digits are needed as well as the last: 1, 21 and 101 take one, 2 and 24 take few,
// while 11, 12 to 14 and 111 take many, as do 0 and 5. Meant for n from 0 up.
QString plural(qint64 n, const char *one, const char *few, const char *many)
{
    const qint64 tens = n % 100;
    const qint64 units = n % 10;
    const char *word = many;
    if (units == 1 && tens != 11)
        word = one;
    else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        word = few;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace QuestionGrammar
