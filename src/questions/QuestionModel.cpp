// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/QuestionModel.h"

#include "questions/Charset.h"
#include "questions/PictureFile.h"
#include "questions/QuestionGrammar.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace QuestionModel {

namespace Grammar = QuestionGrammar;
using Role = Line::Role;

bool Variant::keyed() const
{
    // By the bytes, as the run compares them: a byte-order mark before "+" is not shown in
    // the text, but the run does not take the line for "+".
    return mark.raw.isNull() ? mark.text.size() == 1 && mark.text.front() == u'+' : mark.raw == "+";
}

QStringList Block::accepted() const
{
    QStringList out;
    for (const Line &a : answers)
        out << Grammar::typedAnswer(a.text).value_or(QString());
    return out;
}

QStringList Block::shownText() const
{
    QStringList out;
    for (const Line &l : text)
        if (l.role == Role::Text || l.role == Role::Code)
            out << l.text;
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

bool Block::hasCode() const
{
    return std::any_of(text.begin(), text.end(),
                       [](const Line &l) { return l.role == Role::Code; });
}

namespace {

// The bits of Block's keyword lines that ended in CR LF, for the writer.
enum KeywordBit { HashCr = 1, QwstCr = 2, TextEndCr = 4, GothicCr = 8, EndCr = 16 };

struct Wide {
    const char *mark;
    qsizetype size;
    QStringDecoder::Encoding encoding;
    const char *name;
};
// As TextFile tells them: the longer marks first.
const Wide Wides[] = {
    {"\xFF\xFE\0\0", 4, QStringDecoder::Utf32LE, "UTF-32 LE"},
    {"\0\0\xFE\xFF", 4, QStringDecoder::Utf32BE, "UTF-32 BE"},
    {"\xFF\xFE", 2, QStringDecoder::Utf16LE, "UTF-16 LE"},
    {"\xFE\xFF", 2, QStringDecoder::Utf16BE, "UTF-16 BE"},
};

const Wide *wideOf(const char *name)
{
    for (const Wide &w : Wides)
        if (name && qstrcmp(w.name, name) == 0)
            return &w;
    return nullptr;
}

QByteArray encoded(const QString &text, TextEncoding encoding)
{
    // ASCII is itself in every encoding a question file comes in; ICU's IBM866 would swap
    // three of its controls.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    return encodeText(text, encoding);
}

bool ascii(const QByteArray &raw)
{
    return std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; });
}

QString decodedLine(const QByteArray &raw, TextEncoding encoding)
{
    // ASCII reads as itself in every encoding a question file comes in.
    if (ascii(raw))
        return QString::fromLatin1(raw);
    TextLine l;
    l.head = raw;
    return l.text(encoding);
}

// A raw line as the grammar's functions take it.
TextLine asTextLine(const QByteArray &raw)
{
    TextLine l;
    l.head = raw.left(TextLine::Keep);
    l.cut = raw.size() > TextLine::Keep;
    return l;
}

bool is(const QByteArray &raw, const char *keyword)
{
    return raw == keyword;
}

struct RawLine {
    qsizetype from = 0, size = 0;
    bool cr = false;
    bool ended = true; // by a line feed
};

// The run's checks of the blocks, step by step, with its messages; the first fault is thrown.
struct Fault {
    qint64 line;
    QString text;
};

class Walk {
public:
    Walk(Document &doc, const QByteArray &stream, const std::vector<RawLine> &lines)
        : doc(doc), stream(stream), lines(lines)
    {}

    void blocks()
    {
        for (qint64 i = 0; i < doc.head.lines; ++i) {
            read(Grammar::Expect::FirstHash);
            doc.headLines.push_back(line(Role::Text));
        }
        read(Grammar::Expect::FirstHash);
        while (is(current, "#")) {
            Block b;
            b.line = number;
            quint8 crs = cr() ? HashCr : 0;
            blockFrom = number;
            read(Grammar::Expect::Qwst);
            if (!is(current, "QWST:"))
                unexpected();
            crs |= cr() ? QwstCr : 0;
            bool code = false;
            for (read(Grammar::Expect::QuestionText); !is(current, "END.");
                 read(Grammar::Expect::QuestionText)) {
                checkText();
                if (Grammar::isCodeFence(asTextLine(current))) {
                    code = !code;
                    b.text.push_back(line(Role::Fence));
                    continue;
                }
                Line l = line(code ? Role::Code : Role::Text);
                if (!code)
                    if (const std::optional<QString> name = Grammar::pictureName(l.text)) {
                        if (b.picture >= 0)
                            throw Fault{number, QStringLiteral("второй рисунок в одном вопросе: у "
                                                               "вопроса может быть один рисунок")};
                        const PictureFile::Read file = PictureFile::read(doc.path, *name);
                        if (!file)
                            throw Fault{number, file.error};
                        b.picture = int(b.text.size());
                        b.pictureName = *name;
                        l.role = Role::Picture;
                    }
                if (!code && l.role == Role::Text)
                    kindLine(b, l);
                b.text.push_back(std::move(l));
            }
            crs |= cr() ? TextEndCr : 0;
            read(Grammar::Expect::Gothic);
            if (!is(current, "GOTHIC:")) {
                b.kind = Kind::Typed;
                if (!Grammar::typedAnswer(text()))
                    unexpected();
                for (; !is(current, "END."); read(Grammar::Expect::Answer)) {
                    checkText();
                    const std::optional<QString> form = Grammar::typedAnswer(text());
                    if (!form)
                        unexpected();
                    if (form->isEmpty())
                        blockError(number, QStringLiteral("после «Ответ:» нет ответа"));
                    if (const Grammar::NumberSpan n = Grammar::numberSpan(*form);
                        !n.error.isEmpty())
                        blockError(number, n.error);
                    b.answers.push_back(line(Role::Text));
                }
            } else {
                crs |= cr() ? GothicCr : 0;
                for (read(Grammar::Expect::Mark); !is(current, "END.");
                     read(Grammar::Expect::Mark)) {
                    checkText();
                    if (b.variants.size() == size_t(MaxVariants))
                        blockError(number,
                                   Grammar::tooManyVariantsError(QuestionModel::MaxVariants));
                    if (b.variants.empty())
                        b.variants.reserve(4);
                    Variant v;
                    v.mark = line(Role::Text);
                    read(Grammar::Expect::VariantText);
                    if (is(current, "END."))
                        unexpected();
                    checkText();
                    v.text = line(Role::Text);
                    b.variants.push_back(std::move(v));
                }
            }
            singleKeyed(b);
            crs |= cr() ? EndCr : 0;
            b.endLine = number;
            b.keywordCr = crs;
            doc.blocks.push_back(std::move(b));
            blockFrom = 0;
            read(Grammar::Expect::NextHash);
            if (!is(current, "#") && !is(current, "EXIT"))
                unexpected();
        }
        if (!is(current, "EXIT"))
            unexpected();
        doc.exitLine = number;
        doc.exitCr = cr();
        doc.exitHasEnd = lines[size_t(number - 1)].ended;
    }

private:
    // «Выбор: один» and «Баллы: …», once each in a question, with a value the run takes.
    void kindLine(Block &b, Line &l) const
    {
        const auto once = [&](Role role, const char *word) {
            for (const Line &before : b.text)
                if (before.role == role)
                    throw Fault{number, QStringLiteral("вторая строка «%1» в одном вопросе")
                                            .arg(QString::fromUtf8(word))};
            l.role = role;
        };
        if (const std::optional<QString> value = Grammar::choiceLine(l.text)) {
            if (const QString why = Grammar::choiceError(*value); !why.isEmpty())
                throw Fault{number, why};
            once(Role::Choice, "Выбор:");
            b.single = true;
        } else if (const std::optional<QString> value = Grammar::worthLine(l.text)) {
            const Grammar::Worth w = Grammar::worth(*value);
            if (!w.error.isEmpty())
                throw Fault{number, w.error};
            once(Role::Worth, "Баллы:");
            b.worth = w.points;
        }
    }
    // A single choice has one right variant among those shown; the run says so at its line.
    void singleKeyed(const Block &b) const
    {
        if (!b.single)
            return;
        qint64 at = 0;
        for (const Line &l : b.text)
            if (l.role == Role::Choice)
                at = l.number;
        if (b.kind == Kind::Typed)
            throw Fault{at, Grammar::singleTypedError()};
        int keyed = 0;
        for (int k = 0; k < b.shownVariants(); ++k)
            keyed += b.variants[size_t(k)].keyed();
        if (const QString why = Grammar::singleKeyError(keyed); !why.isEmpty())
            throw Fault{at, why};
    }
    void read(const char *expected)
    {
        expecting = expected;
        if (size_t(number) >= lines.size())
            blockError(number + 1, Grammar::endOfFileText(expected));
        const RawLine &r = lines[size_t(number)];
        current = stream.mid(r.from, r.size);
        ++number;
    }
    bool cr() const { return lines[size_t(number - 1)].cr; }
    QString text() const { return decodedLine(current, doc.encoding); }
    Line line(Role role) const
    {
        Line l;
        l.number = number;
        l.text = text();
        l.cr = cr();
        l.role = role;
        // Kept only where the text would not give the same bytes again.
        if (!ascii(current) && encoded(l.text, doc.encoding) != current)
            l.raw = current;
        return l;
    }
    // A fault in a block is the doing of the block's first line that nearly is a keyword, as
    // the run names it; looked for only once there is a fault.
    [[noreturn]] void blockError(qint64 at, const QString &what) const
    {
        qint64 suspectLine = 0;
        QString suspectText;
        for (qint64 n = blockFrom; blockFrom > 0 && n < at && suspectLine == 0; ++n) {
            const RawLine &r = lines[size_t(n - 1)];
            const TextLine l = asTextLine(stream.mid(r.from, r.size));
            if (const Grammar::NearMiss miss = Grammar::nearMiss(l, doc.encoding)) {
                suspectLine = n;
                suspectText = Grammar::nearMissText(l, miss, doc.encoding);
            }
        }
        if (suspectLine > 0 && suspectLine < at)
            throw Fault{suspectLine, QStringLiteral("%1; из-за этого в строке %2 %3")
                                         .arg(suspectText)
                                         .arg(at)
                                         .arg(what)};
        throw Fault{at, what};
    }
    [[noreturn]] void unexpected() const
    {
        blockError(number, Grammar::unexpectedText(expecting, asTextLine(current), doc.encoding));
    }
    void checkText() const
    {
        if (is(current, "#") || is(current, "EXIT"))
            unexpected();
    }
    Document &doc;
    const QByteArray &stream;
    const std::vector<RawLine> &lines;
    QByteArray current;
    qint64 number = 0; // lines read
    const char *expecting = Grammar::Expect::FirstHash;
    qint64 blockFrom = 0; // the «#» of the block being read, 0 between blocks
};

} // namespace

void readKinds(Block &b)
{
    b.single = false;
    b.worth = Grammar::DefaultWorth;
    bool worthGiven = false;
    for (Line &l : b.text) {
        if (l.role == Role::Choice || l.role == Role::Worth)
            l.role = Role::Text;
        if (l.role != Role::Text)
            continue;
        if (const auto value = Grammar::choiceLine(l.text);
            value && !b.single && Grammar::choiceError(*value).isEmpty()) {
            l.role = Role::Choice;
            b.single = true;
        } else if (const auto value = Grammar::worthLine(l.text); value && !worthGiven) {
            if (const Grammar::Worth w = Grammar::worth(*value); w.error.isEmpty()) {
                l.role = Role::Worth;
                b.worth = w.points;
                worthGiven = true;
            }
        }
    }
}

Document read(const QString &path)
{
    try {
        return read(path, FileSnapshot::take(path));
    } catch (const Exception &e) {
        Document doc;
        doc.path = path;
        doc.error = {0, e.message()};
        return doc;
    }
}

Document read(const QString &path, const std::shared_ptr<const FileSnapshot> &snapshot)
{
    Document doc;
    doc.path = path;
    QByteArray bytes;
    if (snapshot->isWhole()) {
        bytes = snapshot->bytes();
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            doc.error = {0, f.errorString()};
            return doc;
        }
        bytes = f.read(MaxBytes + 1);
        if (bytes.size() > MaxBytes) {
            doc.error = {0, QStringLiteral("файл больше %1 МиБ").arg(MaxBytes / (1024 * 1024))};
            return doc;
        }
    }
    doc.bytes = bytes.size();
    doc.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // What the run reads: UTF-16 and UTF-32 as their UTF-8, a UTF-8 mark dropped.
    QByteArray stream;
    for (const Wide &w : Wides)
        if (bytes.startsWith(QByteArray::fromRawData(w.mark, w.size))) {
            doc.wide = w.name;
            doc.byteOrderMark = true;
            QStringDecoder d(w.encoding, QStringDecoder::Flag::Default);
            stream = QString(d(bytes.mid(w.size))).toUtf8();
            break;
        }
    if (!doc.wide) {
        const qsizetype head = qMin<qsizetype>(bytes.size(), 3);
        doc.byteOrderMark =
            head > 0 && std::memcmp(bytes.constData(), "\xEF\xBB\xBF", size_t(head)) == 0;
        stream = doc.byteOrderMark ? bytes.mid(head) : bytes;
    }

    std::vector<RawLine> lines;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype lf = stream.indexOf('\n', at);
        RawLine r;
        r.from = at;
        r.ended = lf >= 0;
        const qsizetype end = lf >= 0 ? lf : stream.size();
        r.cr = r.ended && end > at && stream[end - 1] == '\r';
        r.size = end - at - (r.cr ? 1 : 0);
        lines.push_back(r);
        at = lf >= 0 ? lf + 1 : stream.size();
    }
    doc.lines = qint64(lines.size());

    // The counting pass: the "#" lines up to the first "EXIT", and the bytes it went through
    // for the encoding.
    qint64 count = 0, exitAt = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray l =
            QByteArray::fromRawData(stream.constData() + lines[i].from, lines[i].size);
        if (l == "#")
            ++count;
        else if (l == "EXIT") {
            exitAt = qint64(i);
            break;
        }
    }
    const qsizetype passed =
        exitAt < 0 ? stream.size()
                   : qMin(stream.size(), lines[size_t(exitAt)].from + lines[size_t(exitAt)].size +
                                             (lines[size_t(exitAt)].cr ? 2 : 1));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoded for the error flag only: the decoder works when its result is taken.
    const QString decodedForCheck = utf8(QByteArray::fromRawData(stream.constData(), passed));
    Q_UNUSED(decodedForCheck);
    const bool valid = doc.wide || !utf8.hasError();
    const Charset charset = detectCharset(path, valid, snapshot);
    doc.encoding = charset.encoding;
    doc.mixed = charset.mixed;

    const bool found = exitAt >= 0;
    doc.counted = found ? count : 0;
    try {
        if (!found || count == 0) {
            const auto wanted = found ? Grammar::Keyword::Hash : Grammar::Keyword::Exit;
            Grammar::Culprit meant = Grammar::lineEndProblem(path, snapshot);
            if (meant.line == 0)
                meant = Grammar::findMeant(path, wanted, !found, doc.encoding, snapshot);
            if (meant.line > 0)
                throw Fault{meant.line, meant.text};
        }
        if (!found)
            throw Fault{doc.lines + 1, Grammar::noExitText()};
        if (count == 0)
            throw Fault{exitAt + 1,
                        QStringLiteral("до строки «EXIT» нет ни одного вопроса (строки «#»)")};
        doc.head = snapshot->isWhole() ? Rules::readHead(snapshot, doc.encoding)
                                       : Rules::readHead(path, doc.encoding);
        if (doc.head.errorLine > 0)
            throw Fault{doc.head.errorLine, doc.head.error};
        Walk walk(doc, stream, lines);
        walk.blocks();
        const RawLine &exit = lines[size_t(doc.exitLine - 1)];
        doc.tail = stream.mid(exit.from + exit.size + (exit.cr ? 2 : exit.ended ? 1 : 0));
    } catch (const Fault &f) {
        doc.error = {f.line, f.text};
    } catch (const Exception &e) {
        doc.error = {0, e.message()};
    }
    return doc;
}

namespace {

class Writer {
public:
    explicit Writer(const Document &doc) : doc(doc) {}

    void line(const Line &l)
    {
        if (!l.raw.isNull() && decodedLine(l.raw, doc.encoding) == l.text)
            out += l.raw;
        else
            out += encoded(l.text, doc.encoding);
        end(l.cr);
    }
    void keyword(const char *word, bool cr)
    {
        out += word;
        end(cr);
    }
    void end(bool cr) { out += cr ? "\r\n" : "\n"; }

    const Document &doc;
    QByteArray out;
};

} // namespace

QByteArray write(const Document &doc)
{
    Writer w(doc);
    for (const Line &l : doc.headLines)
        w.line(l);
    for (const Block &b : doc.blocks) {
        w.keyword("#", b.keywordCr & HashCr);
        w.keyword("QWST:", b.keywordCr & QwstCr);
        for (const Line &l : b.text)
            w.line(l);
        w.keyword("END.", b.keywordCr & TextEndCr);
        if (b.kind == Kind::Typed) {
            for (const Line &a : b.answers)
                w.line(a);
        } else {
            w.keyword("GOTHIC:", b.keywordCr & GothicCr);
            for (const Variant &v : b.variants) {
                w.line(v.mark);
                w.line(v.text);
            }
        }
        w.keyword("END.", b.keywordCr & EndCr);
    }
    w.out += "EXIT";
    if (doc.exitHasEnd)
        w.end(doc.exitCr);
    w.out += doc.tail;
    if (const Wide *wide = wideOf(doc.wide)) {
        QStringEncoder e(QStringConverter::Encoding(wide->encoding));
        return QByteArray(wide->mark, wide->size) + QByteArray(e(QString::fromUtf8(w.out)));
    }
    return doc.byteOrderMark ? "\xEF\xBB\xBF" + w.out : w.out;
}

Document fromBlocks(std::vector<Block> blocks)
{
    Document doc;
    doc.blocks = std::move(blocks);
    for (const Block &b : doc.blocks)
        doc.exitLine += qint64(b.text.size() + b.variants.size() * 2 + b.answers.size()) + 4 +
                        (b.kind == Kind::Ticked);
    doc.exitLine += 1;
    doc.lines = doc.exitLine;
    return doc;
}

} // namespace QuestionModel
