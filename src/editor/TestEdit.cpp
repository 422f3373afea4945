// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TestEdit.h"

#include "questions/Charset.h"
#include "questions/QuestionGrammar.h"

#include <algorithm>

namespace TestEdit {

namespace Grammar = QuestionGrammar;
using Model::Block;
using Model::Document;
using Model::Line;
using Role = Line::Role;

namespace {

// Every keyword line of a block, as the model's writer reads Block::keywordCr.
constexpr quint8 AllKeywordsCr = 1 | 2 | 4 | 8 | 16;

// The file's own line end, for the lines the teacher adds: what its first lines have.
bool fileCr(const Document &doc)
{
    if (!doc.headLines.empty())
        return doc.headLines.front().cr;
    if (!doc.blocks.empty())
        return doc.blocks.front().keywordCr & 1;
    return doc.exitCr;
}

Line newLine(const Document &doc, const QString &text)
{
    Line l;
    l.text = text;
    l.cr = fileCr(doc);
    return l;
}

void setLine(Line &l, const QString &text)
{
    if (l.text != text)
        l.text = text;
}

// The roles as the run gives them: fences toggle code, the picture line is the picture.
void assignRoles(Block &b)
{
    bool code = false;
    for (size_t i = 0; i < b.text.size(); ++i) {
        Line &l = b.text[i];
        if (int(i) == b.picture) {
            l.role = Role::Picture;
        } else if (Grammar::isCodeFence(l.text)) {
            l.role = Role::Fence;
            code = !code;
        } else {
            l.role = code ? Role::Code : Role::Text;
        }
    }
    b.pictureName = b.picture >= 0
                        ? Grammar::pictureName(b.text[size_t(b.picture)].text).value_or(QString())
                        : QString();
    Model::readKinds(b);
}

Block *blockAt(Document &doc, int block)
{
    return block >= 0 && block < int(doc.blocks.size()) ? &doc.blocks[size_t(block)] : nullptr;
}

// Lines a control of the editor stands for, not the text field.
bool heldLine(const Block &b, size_t i)
{
    const Role r = b.text[i].role;
    return int(i) == b.picture || r == Role::Choice || r == Role::Worth;
}

Field textField(const Block &b, size_t i)
{
    if (int(i) == b.picture)
        return Field::Picture;
    if (b.text[i].role == Role::Choice)
        return Field::Kind;
    if (b.text[i].role == Role::Worth)
        return Field::Worth;
    return Field::Text;
}

// A kind's line goes after the text's last line that is not blank: the blanks at the end stay
// the end the run trims.
void addKindLine(const Document &doc, Block &b, const QString &text)
{
    size_t at = b.text.size();
    while (at > 0 && b.text[at - 1].role == Role::Text && b.text[at - 1].text.trimmed().isEmpty())
        --at;
    b.text.insert(b.text.begin() + qsizetype(at), newLine(doc, text));
    if (b.picture >= int(at))
        ++b.picture;
}

void removeLines(Block &b, Role role)
{
    for (size_t i = b.text.size(); i-- > 0;)
        if (b.text[i].role == role && int(i) != b.picture) {
            b.text.erase(b.text.begin() + qsizetype(i));
            if (b.picture > int(i))
                --b.picture;
        }
}

qint64 blockLines(const Block &b)
{
    return 3 + qint64(b.text.size()) + 1 +
           (b.kind == Model::Kind::Typed ? qint64(b.answers.size())
                                         : 1 + 2 * qint64(b.variants.size()));
}

// The rule lines by name, as Rules reads them: lower case, blanks as one, ё as е.
struct RuleName {
    const char *name;
    Rules::Rule rule;
};
const RuleName RuleNames[] = {
    {"время на тест", Rules::TimeRule},
    {"время на вопрос", Rules::TimeRule},
    {"оценивание", Rules::ScoringRule},
    {"оценки", Rules::GradesRule},
    {"вопрос при окончании времени", Rules::TimeoutRule},
};

const RuleName *ruleOf(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return nullptr;
    const QString name =
        text.left(colon).simplified().toLower().replace(QChar(0x0451), QChar(0x0435));
    for (const RuleName &r : RuleNames)
        if (name == QString::fromUtf8(r.name))
            return &r;
    return nullptr;
}

// The rule's line replaced, added at the end of the rule lines, or taken away (empty text).
void setRuleLine(Document &doc, Rules::Rule rule, const QString &text)
{
    auto at = std::find_if(doc.headLines.begin(), doc.headLines.end(), [&](const Line &l) {
        const RuleName *r = ruleOf(l.text);
        return r && r->rule == rule;
    });
    if (at == doc.headLines.end()) {
        if (!text.isEmpty())
            doc.headLines.push_back(newLine(doc, text));
    } else if (text.isEmpty()) {
        doc.headLines.erase(at);
    } else {
        setLine(*at, text);
    }
    doc.head.lines = qint64(doc.headLines.size());
}

QString amount(qint64 s)
{
    if (s % 3600 == 0)
        return QStringLiteral("%1 ч").arg(s / 3600);
    if (s % 60 == 0)
        return QStringLiteral("%1 мин").arg(s / 60);
    return QStringLiteral("%1 с").arg(s);
}

QString halfPairIn(const QString &text)
{
    // Half of a pair alone has no bytes in any encoding: the file would hold «?» or U+FFFD.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("половина суррогатной пары U+%1 без второй: такого знака нет, "
                                  "в файле он станет знаком «?»")
                .arg(QString::number(c.unicode(), 16).toUpper());
    }
    return QString();
}

QString controlIn(const QString &text)
{
    // C0 and C1 controls, and the separators a text field shows as a line break the file's
    // line does not have.
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) ||
            (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029)
            return QStringLiteral("управляющий знак U+%1: в файле он невидим, ученик увидит "
                                  "пустое место или квадрат")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    return QString();
}

} // namespace

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

Document newTest()
{
    Document blank;
    std::vector<Block> blocks{newBlock(blank)};
    return Model::fromBlocks(std::move(blocks));
}

Block newBlock(const Document &doc)
{
    Block b;
    b.keywordCr = fileCr(doc) ? AllKeywordsCr : 0;
    b.text.push_back(newLine(doc, QStringLiteral("Текст вопроса")));
    // Two right and two wrong: neither a blank sheet nor every box ticked passes.
    const char *marks[] = {"+", "-", "+", "-"};
    const char *texts[] = {"Верный вариант", "Неверный вариант", "Ещё один верный",
                           "Ещё один неверный"};
    for (int k = 0; k < 4; ++k) {
        Model::Variant v;
        v.mark = newLine(doc, QString::fromLatin1(marks[k]));
        v.text = newLine(doc, QString::fromUtf8(texts[k]));
        b.variants.push_back(v);
    }
    assignRoles(b);
    return b;
}

QList<Format> formats()
{
    QList<Format> out;
    for (const TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Windows1251, TextEncoding::Koi8r, TextEncoding::Cp866})
        for (const bool cr : {false, true})
            out.append({e, cr});
    return out;
}

QString formatName(const Format &format)
{
    return QStringLiteral("%1, %2").arg(charsetName(format.encoding),
                                        format.cr ? QStringLiteral("CR LF (Windows)")
                                                  : QStringLiteral("LF (Linux)"));
}

Format formatOf(const Document &doc)
{
    return {doc.encoding, fileCr(doc)};
}

void setFormat(Document &doc, const Format &format)
{
    doc.encoding = format.encoding;
    doc.mixed = false;
    doc.wide = nullptr;
    doc.byteOrderMark = false;
    // No line keeps bytes of another encoding: each is written from its text.
    const auto set = [&](Line &l) {
        l.raw.clear();
        l.cr = format.cr;
    };
    for (Line &l : doc.headLines)
        set(l);
    for (Block &b : doc.blocks) {
        b.keywordCr = format.cr ? AllKeywordsCr : 0;
        for (Line &l : b.text)
            set(l);
        for (Model::Variant &v : b.variants) {
            set(v.mark);
            set(v.text);
        }
        for (Line &l : b.answers)
            set(l);
    }
    doc.exitCr = format.cr;
}

qint64 lineOf(const Document &doc, int block)
{
    qint64 at = qint64(doc.headLines.size()) + 1;
    for (int i = 0; i < block && i < int(doc.blocks.size()); ++i)
        at += blockLines(doc.blocks[size_t(i)]);
    return at;
}

Place placeOf(const Document &doc, qint64 line)
{
    Place p;
    if (line <= 0)
        return p;
    if (line <= qint64(doc.headLines.size())) {
        p.field = Field::Rules;
        return p;
    }
    qint64 at = qint64(doc.headLines.size()) + 1;
    for (int i = 0; i < int(doc.blocks.size()); ++i) {
        const Block &b = doc.blocks[size_t(i)];
        const qint64 size = blockLines(b);
        if (line >= at + size) {
            at += size;
            continue;
        }
        p.block = i;
        const qint64 k = line - at; // 0: «#»
        const qint64 text = qint64(b.text.size());
        if (k == 0 || k == 1)
            p.field = Field::Hash;
        else if (k < 2 + text)
            p.field = textField(b, size_t(k - 2));
        else if (k == 2 + text)
            p.field = Field::Text;
        else if (k == size - 1)
            p.field = b.kind == Model::Kind::Typed ? Field::Answers : Field::End;
        else if (b.kind == Model::Kind::Typed)
            p.field = Field::Answers;
        else if (k == 3 + text)
            p.field = Field::Kind;
        else {
            p.field = Field::Variant;
            p.variant = int((k - 4 - text) / 2);
        }
        return p;
    }
    return p;
}

QStringList textLines(const Block &b)
{
    QStringList out;
    for (size_t i = 0; i < b.text.size(); ++i)
        if (!heldLine(b, i))
            out << b.text[i].text;
    return out;
}

void setText(Document &doc, int block, const QStringList &lines)
{
    Block *b = blockAt(doc, block);
    if (!b)
        return;
    // A kind's line typed into the field, not in code, is the one the file keeps.
    const auto typed = [&](auto read) {
        bool code = false;
        for (const QString &l : lines) {
            const QString t = oneLine(l);
            if (Grammar::isCodeFence(t))
                code = !code;
            else if (!code && read(t))
                return true;
        }
        return false;
    };
    const bool typedChoice = typed(Grammar::choiceLine);
    const bool typedWorth = typed(Grammar::worthLine);
    struct Kept {
        Line line;
        size_t at; // field lines before it
        bool picture;
    };
    std::vector<Kept> kept;
    std::vector<Line> old;
    for (size_t i = 0; i < b->text.size(); ++i) {
        const Line &l = b->text[i];
        const bool replaced =
            (l.role == Role::Choice && typedChoice) || (l.role == Role::Worth && typedWorth);
        if (int(i) == b->picture || (heldLine(*b, i) && !replaced))
            kept.push_back({l, old.size(), int(i) == b->picture});
        else if (!replaced)
            old.push_back(l);
    }
    std::vector<Line> text;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = oneLine(lines[i]);
        if (size_t(i) < old.size()) {
            text.push_back(old[size_t(i)]);
            setLine(text.back(), t);
        } else {
            text.push_back(newLine(doc, t));
        }
    }
    b->picture = -1;
    size_t inserted = 0;
    for (const Kept &k : kept) {
        const size_t at = qMin(k.at + inserted, text.size());
        text.insert(text.begin() + qsizetype(at), k.line);
        if (k.picture)
            b->picture = int(at);
        else if (b->picture >= int(at))
            ++b->picture;
        ++inserted;
    }
    b->text = std::move(text);
    assignRoles(*b);
}

void setVariantText(Document &doc, int block, int variant, const QString &text)
{
    Block *b = blockAt(doc, block);
    if (!b || variant < 0 || variant > 63)
        return;
    while (int(b->variants.size()) <= variant) {
        Model::Variant v;
        v.mark = newLine(doc, QStringLiteral("-"));
        v.text = newLine(doc, QString());
        b->variants.push_back(v);
    }
    setLine(b->variants[size_t(variant)].text, oneLine(text));
}

void setVariantRight(Document &doc, int block, int variant, bool right)
{
    Block *b = blockAt(doc, block);
    if (!b || variant < 0)
        return;
    if (variant >= int(b->variants.size()))
        setVariantText(doc, block, variant, QString());
    Model::Variant &v = b->variants[size_t(variant)];
    if (v.keyed() == right)
        return;
    v.mark.raw.clear();
    v.mark.text = right ? QStringLiteral("+") : QStringLiteral("-");
}

void setKind(Document &doc, int block, Model::Kind kind)
{
    Block *b = blockAt(doc, block);
    if (!b)
        return;
    b->kind = kind;
    if (kind == Model::Kind::Typed)
        setSingle(doc, block, false);
}

void setSingle(Document &doc, int block, bool single)
{
    Block *b = blockAt(doc, block);
    if (!b || b->single == single)
        return;
    if (single) {
        b->kind = Model::Kind::Ticked;
        addKindLine(doc, *b, QStringLiteral("Выбор: один"));
    } else {
        removeLines(*b, Role::Choice);
    }
    assignRoles(*b);
}

void setWorth(Document &doc, int block, int worth)
{
    Block *b = blockAt(doc, block);
    worth = qBound(1, worth, Grammar::MaxWorth);
    if (!b || b->worth == worth)
        return;
    const QString line = QStringLiteral("Баллы: %1").arg(worth);
    const auto at = std::find_if(b->text.begin(), b->text.end(),
                                 [](const Line &l) { return l.role == Role::Worth; });
    if (worth == Grammar::DefaultWorth)
        removeLines(*b, Role::Worth);
    else if (at != b->text.end())
        setLine(*at, line);
    else
        addKindLine(doc, *b, line);
    assignRoles(*b);
}

void addVariant(Document &doc, int block)
{
    Block *b = blockAt(doc, block);
    if (b && int(b->variants.size()) < MaxVariants)
        setVariantText(doc, block, int(b->variants.size()), QString());
}

void removeVariant(Document &doc, int block, int variant)
{
    Block *b = blockAt(doc, block);
    if (b && int(b->variants.size()) > MinVariants && variant >= 0 &&
        variant < int(b->variants.size()))
        b->variants.erase(b->variants.begin() + variant);
}

void setAnswers(Document &doc, int block, const QStringList &forms)
{
    Block *b = blockAt(doc, block);
    if (!b)
        return;
    std::vector<Line> answers;
    for (int i = 0; i < forms.size(); ++i) {
        const QString form = oneLine(forms[i]).trimmed();
        const QString text = QStringLiteral("Ответ: ") + form;
        // A form as it was keeps its line, whatever blanks the teacher put around it.
        if (size_t(i) < b->answers.size()) {
            Line l = b->answers[size_t(i)];
            if (Grammar::typedAnswer(l.text).value_or(QString()) != form)
                l.text = text;
            answers.push_back(l);
        } else {
            answers.push_back(newLine(doc, text));
        }
    }
    b->answers = std::move(answers);
}

void setPicture(Document &doc, int block, const QString &name)
{
    Block *b = blockAt(doc, block);
    if (!b)
        return;
    const QString trimmed = oneLine(name).trimmed();
    if (trimmed.isEmpty()) {
        if (b->picture >= 0)
            b->text.erase(b->text.begin() + b->picture);
        b->picture = -1;
    } else if (b->picture >= 0) {
        setLine(b->text[size_t(b->picture)], QStringLiteral("Рисунок: ") + trimmed);
    } else {
        b->text.push_back(newLine(doc, QStringLiteral("Рисунок: ") + trimmed));
        b->picture = int(b->text.size()) - 1;
    }
    assignRoles(*b);
}

void insertBlock(Document &doc, int at, Block block)
{
    at = qBound(0, at, int(doc.blocks.size()));
    doc.blocks.insert(doc.blocks.begin() + at, std::move(block));
}

void insertBlocks(Document &doc, int at, std::vector<Block> blocks)
{
    const bool cr = fileCr(doc);
    for (Block &b : blocks) {
        b.keywordCr = cr ? AllKeywordsCr : 0;
        for (Line &l : b.text)
            l.cr = cr;
        for (Model::Variant &v : b.variants)
            v.mark.cr = v.text.cr = cr;
        for (Line &l : b.answers)
            l.cr = cr;
        assignRoles(b);
    }
    at = qBound(0, at, int(doc.blocks.size()));
    doc.blocks.insert(doc.blocks.begin() + at, std::make_move_iterator(blocks.begin()),
                      std::make_move_iterator(blocks.end()));
}

void removeBlock(Document &doc, int block)
{
    if (blockAt(doc, block))
        doc.blocks.erase(doc.blocks.begin() + block);
}

void moveBlock(Document &doc, int from, int to)
{
    if (!blockAt(doc, from) || !blockAt(doc, to) || from == to)
        return;
    Block b = std::move(doc.blocks[size_t(from)]);
    doc.blocks.erase(doc.blocks.begin() + from);
    doc.blocks.insert(doc.blocks.begin() + to, std::move(b));
}

Rules::Head rulesOf(const Document &doc)
{
    Rules::Head head;
    head.lines = qint64(doc.headLines.size());
    for (const Line &l : doc.headLines) {
        const RuleName *r = ruleOf(l.text);
        if (!r)
            continue;
        const QString value = l.text.mid(l.text.indexOf(QLatin1Char(':')) + 1).trimmed();
        QString why;
        switch (r->rule) {
        case Rules::TimeRule:
            why = Rules::readTime(value,
                                  QString::fromUtf8(r->name).endsWith(QStringLiteral("тест"))
                                      ? Rules::Time::Per::Test
                                      : Rules::Time::Per::Question,
                                  head.set);
            break;
        case Rules::ScoringRule: why = Rules::readScoring(value, head.set); break;
        case Rules::GradesRule: why = Rules::readGrades(value, head.set); break;
        case Rules::TimeoutRule: why = Rules::readTimeout(value, head.set); break;
        }
        if (why.isEmpty())
            head.given[size_t(r->rule)] = true;
    }
    return head;
}

void setTime(Document &doc, const Rules::Time &time)
{
    if (rulesOf(doc).set.time == time)
        return;
    switch (time.per) {
    case Rules::Time::Per::Default: setRuleLine(doc, Rules::TimeRule, QString()); break;
    case Rules::Time::Per::Test:
        setRuleLine(doc, Rules::TimeRule, QStringLiteral("Время на тест: ") + amount(time.seconds));
        break;
    case Rules::Time::Per::Question:
        setRuleLine(doc, Rules::TimeRule,
                    QStringLiteral("Время на вопрос: ") + amount(time.seconds));
        break;
    }
}

void setScoring(Document &doc, Rules::Scoring scoring)
{
    if (rulesOf(doc).set.scoring != scoring)
        setRuleLine(doc, Rules::ScoringRule,
                    QStringLiteral("Оценивание: ") + Rules::scoringWord(scoring));
}

void setGrades(Document &doc, const Rules::Scale &scale)
{
    if (!(rulesOf(doc).set.grades == scale))
        setRuleLine(doc, Rules::GradesRule, QStringLiteral("Оценки: ") + Rules::gradesWords(scale));
}

void setScoreAtTimeout(Document &doc, bool score)
{
    if (rulesOf(doc).set.scoreAtTimeout != score)
        setRuleLine(doc, Rules::TimeoutRule,
                    QStringLiteral("Вопрос при окончании времени: ") +
                        (score ? QStringLiteral("засчитывать") : QStringLiteral("не засчитывать")));
}

std::vector<Problem> fieldProblems(const Document &doc)
{
    std::vector<Problem> out;
    const bool utf8 = doc.encoding == TextEncoding::Utf8 || doc.wide;
    const auto look = [&](const Line &l, Place place) {
        // A line kept in its own bytes is written as it was read.
        if (!utf8 && l.raw.isNull()) {
            for (const QChar c : l.text) {
                bool lost = false;
                encodeText(QString(c), doc.encoding, &lost);
                if (lost) {
                    out.push_back({place,
                                   QStringLiteral("знака «%1» нет в кодировке файла (%2): "
                                                  "в файле он станет знаком «?»")
                                       .arg(c, charsetName(doc.encoding)),
                                   true});
                    return;
                }
            }
        }
        if (const QString half = halfPairIn(l.text); !half.isEmpty())
            out.push_back({place, half, true});
        if (const QString control = controlIn(l.text); !control.isEmpty())
            out.push_back({place, control, false});
    };
    for (const Line &l : doc.headLines)
        look(l, {-1, Field::Rules, -1});
    for (int i = 0; i < int(doc.blocks.size()); ++i) {
        const Block &b = doc.blocks[size_t(i)];
        for (size_t k = 0; k < b.text.size(); ++k)
            look(b.text[k], {i, textField(b, k), -1});
        if (b.kind == Model::Kind::Typed)
            for (const Line &a : b.answers)
                look(a, {i, Field::Answers, -1});
        else
            for (int v = 0; v < int(b.variants.size()); ++v) {
                look(b.variants[size_t(v)].mark, {i, Field::Variant, v});
                look(b.variants[size_t(v)].text, {i, Field::Variant, v});
            }
    }
    return out;
}

} // namespace TestEdit
