// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuestionGrammar.h"

namespace QuestionGrammar {

namespace Expect {
// Recognises the service lines of a question file and words the messages about lines that should
// have been one. keyword() names the service word a line holds; nearMiss() takes the remaining
// lines, undoes common typing slips and records what it had to undo. nearMissText() turns that
// record into a sentence, which unexpectedText() and findMeant() pass on. lineEndProblem() and
// findMeant() read the file again from the start through a reader of their own, so a caller's
// reading position does not matter to them.
const char *const FirstHash = "строка «#» (начало вопроса)";
// These phrases are put after «ожидалась», so a new one has to begin with a feminine noun in the
// nominative, like «строка» or «отметка».
const char *const NextHash = "строка «#» (следующий вопрос) или «EXIT»";
const char *const Qwst = "строка «QWST:»";
const char *const QuestionText = "строка текста вопроса или «END.»";
const char *const Gothic = "строка «GOTHIC:»";
const char *const Mark = "отметка варианта ответа («+», если он верный) или «END.»";
const char *const VariantText = "строка текста варианта ответа";
} // namespace Expect

namespace {

// None is left out, so nearMiss() has no empty spelling to compare with. A new keyword must be
// added here as well as in spelling() and keyword(), or its misspellings go unnoticed.
const Keyword All[] = {Keyword::Hash, Keyword::Qwst, Keyword::End, Keyword::Gothic, Keyword::Exit};

// Russian letters that look like Latin ones, as teachers type them by mistake.
struct Alike {
    char16_t cyrillic;
    char latin;
};
// Lower-case letters map to lower-case ones. That lets nearMiss() still see the wrong case after
// the swap: «ехit» with a Russian «ех» becomes "exit" first, and only toUpper() makes it "EXIT".
const Alike Alikes[] = {
    {u'С', 'C'}, {u'Т', 'T'}, {u'Е', 'E'}, {u'О', 'O'}, {u'Х', 'X'}, {u'А', 'A'},
    {u'Р', 'P'}, {u'М', 'M'}, {u'Н', 'H'}, {u'В', 'B'}, {u'К', 'K'}, {u'с', 'c'},
    {u'т', 't'}, {u'е', 'e'}, {u'о', 'o'}, {u'х', 'x'}, {u'а', 'a'}, {u'р', 'p'},
    {u'м', 'm'}, {u'н', 'h'}, {u'в', 'b'}, {u'к', 'k'},
};

// The characters nearMiss() trims from both ends. Each has its own cause there; one added here
// without a cause would give a message that ends in «но» with no reason after it.
bool blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0) ||
           c == QLatin1Char('\r');
}

// "«Т»" or "«Т», «С»": the letters as they stand in the line.
QString letters(const QStringList &found)
{
    QStringList q;
    for (const QString &c : found)
        q << QStringLiteral("«%1»").arg(c);
    return q.join(QStringLiteral(", "));
}

} // namespace

// The exact text, punctuation included, that nearMiss() compares with and the messages show. It
// has to agree with the literals in keyword().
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

// Trims, swaps look-alike letters and upper-cases, then compares the result with the spellings. A
// default NearMiss comes back for a line that is cut, too long, blank, already a keyword or unlike
// one of them.
NearMiss nearMiss(const TextLine &line, TextEncoding encoding)
{
    NearMiss miss;
    // The longest keyword with a few stray characters around it.
    if (line.cut || line.head.size() > 32 || keyword(line) != Keyword::None)
        return miss;
    const QString s = line.text(encoding);
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    // The two loops meet on a line of blanks alone, which resembles no keyword.
    if (b == e)
        return miss;

    QString latin;
    QStringList cyrillic;
    for (qsizetype i = b; i < e; ++i) {
        QChar c = s[i];
        for (const Alike &a : Alikes)
            if (c.unicode() == a.cyrillic) {
                // Kept as typed, in order and with repeats, so the message lists the letters the
                // teacher will find in the line.
                cyrillic << QString(c);
                c = QLatin1Char(a.latin);
                break;
            }
        latin += c;
    }
    const QString upper = latin.toUpper();
    // The spellings differ from one another, so at most one matches and the loop needs no break.
    for (Keyword k : All)
        if (upper == QLatin1String(spelling(k)))
            miss.keyword = k;
    if (!miss)
        return miss;

    // Only the ends are searched for stray characters: a blank inside the word would have spoiled
    // the match above.
    const QString head = s.left(b);
    const QString tail = s.mid(e);
    const QString around = head + tail;
    if (head.contains(QLatin1Char(' ')))
        miss.causes << QStringLiteral("в ней лишний пробел в начале");
    if (tail.contains(QLatin1Char(' ')))
        miss.causes << QStringLiteral("в ней лишний пробел в конце");
    if (around.contains(QLatin1Char('\t')))
        miss.causes << QStringLiteral("в ней знак табуляции");
    if (around.contains(QChar(0xA0)))
        miss.causes << QStringLiteral("в ней неразрывный пробел");
    if (around.contains(QLatin1Char('\r')))
        miss.causes << QStringLiteral("в ней лишний знак возврата каретки (CR)");
    if (latin != upper)
        miss.causes << QStringLiteral("в ней строчные буквы вместо заглавных");
    // The brackets choose the singular or plural wording before arg() fills it: "EXIT" with a
    // Russian «Х» gives «в слове «EXIT» буква «Х» русская».
    if (!cyrillic.isEmpty())
        miss.causes << (cyrillic.size() == 1 ? QStringLiteral("в слове «%1» буква %2 русская")
                                             : QStringLiteral("в слове «%1» буквы %2 русские"))
                           .arg(QLatin1String(spelling(miss.keyword)), letters(cyrillic));
    return miss;
}

// Works on its own copy and swaps one character for one, so the length stays: a tab, 0x09, becomes
// U+2409, the picture Unicode has for it.
QString visible(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

QString quoted(const TextLine &line, TextEncoding encoding)
{
    QString s = line.text(encoding);
    if (s.size() > 40)
        s = s.left(40) + QChar(0x2026);
    return QStringLiteral("«%1»").arg(visible(s));
}

// One arg() call takes all three values, so a "%2" inside the quoted line is not mistaken for a
// place marker.
QString nearMissText(const TextLine &line, const NearMiss &miss, TextEncoding encoding)
{
    return QStringLiteral("%1 похожа на «%2», но %3")
        .arg(quoted(line, encoding), QLatin1String(spelling(miss.keyword)),
             miss.causes.join(QStringLiteral(", ")));
}

QString unexpectedText(const char *expected, const TextLine &line, TextEncoding encoding)
{
    // A likely misspelling is reported in place of the expected phrase, even when it is of some
    // other keyword than the one expected here.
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
// A snapshot, when there is one, wins and the path is not used.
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
    bool firstHasCr = false;
    qint64 filled = 0;
    qint64 endInCr = 0;
    while (file.readLn(line)) {
        if (file.lineNumber() == 1)
            firstHasCr = line.head.contains('\r');
        if (!line.head.isEmpty()) {
            ++filled;
            endInCr += line.head.endsWith('\r');
        }
    }
    // After the loop the number is that of the last line read, so 1 means that the whole file came
    // out as one line.
    if (firstHasCr && file.lineNumber() == 1)
        return {1, QStringLiteral("строки в файле разделены одним знаком CR (так сохраняли "
                                  "старые редакторы), и весь файл читается как одна строка: "
                                  "сохраните его с концами строк CR LF")};
    // Lines holding nothing are not counted, and one filled line is too little to go by: 10 filled
    // lines with 10 ending in CR are reported, 9 of 10 are not.
    if (filled > 1 && endInCr == filled)
        return {1, QStringLiteral("каждая строка файла кончается двумя знаками CR перед LF "
                                  "(CR CR LF), и ни одно служебное слово не читается: сохраните "
                                  "его с концами строк CR LF")};
    return {};
}

// Gives the first near miss of the wanted keyword, or with last set reads on to the end and keeps
// the latest. An empty Culprit means there was none.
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

// Russian number forms: 1 and 21 take one, 2 to 4 and 22 take few, 5, 11, 12 to 14 and 111 take
// many. n should not be negative, as the remainders would be too.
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
