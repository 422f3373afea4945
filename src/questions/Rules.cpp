// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/Rules.h"

#include "base/SafeText.h"

#include <QRegularExpression>

namespace Rules {

namespace {

// The file's names for the rules, as a teacher writes them, in lower case.
struct Line {
    // Compared with the output of simplified(), so a name must be in lower case, with single
    // spaces and «е» for «ё», or no line will ever match it. The bytes are UTF-8.
    const char *name;
    // Returns an empty string and stores the value in set, or returns the message and leaves set
    // as it was.
    QString (*read)(const QString &value, Set &set);
    // Also the index into Head::given, which is how a repeated rule is noticed.
    Rule rule;
};

// Both time rules share TimeRule, so a file may give only one of them: the second counts as a
// repeat. The lambdas capture nothing, which lets them turn into plain function pointers, and
// serve to fix the Per.
const Line Lines[] = {
    {"время на тест", [](const QString &v, Set &s) { return readTime(v, Time::Per::Test, s); },
     TimeRule},
    {"время на вопрос",
     [](const QString &v, Set &s) { return readTime(v, Time::Per::Question, s); }, TimeRule},
    {"оценивание", readScoring, ScoringRule},
    {"оценки", readGrades, GradesRule},
    {"вопрос при окончании времени", readTimeout, TimeoutRule},
};

// Used on both rule names and values, so «Время  на тест» and «время на тест» are the same.
QString simplified(const QString &text)
{
    return text.simplified().toLower().replace(QChar(0x0451), QChar(0x0435)); // ё as е
}

} // namespace

qint64 Time::total(qint64 questions) const
{
    switch (per) {
    case Per::Test: return seconds;
    case Per::Question: return seconds * questions;
    case Per::Default: break;
    }
    // The same 20 seconds per question are written out as words in timeWords(); the two must
    // change together.
    return questions * 20;
}

QString readTime(const QString &value, Time::Per per, Set &set)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,6})\\s*(с|сек|секунд|секунды|секунда|s|sec|мин|минут|минуты|"
                       "минута|min|ч|час|часа|часов|h)\\.?$"));
    const QRegularExpressionMatch m = form.match(simplified(value));
    if (!m.hasMatch())
        return QStringLiteral("ожидалось число и «с», «мин» или «ч», например «10 мин», а не «%1»")
            .arg(SafeText::terminal(value));
    const QString unit = m.captured(2);
    const qint64 n = m.captured(1).toLongLong();
    const qint64 seconds =
        unit.startsWith(QLatin1Char('h')) || unit.startsWith(QChar(0x0447))    ? n * 3600
        : unit.startsWith(QStringLiteral("м")) || unit == QLatin1String("min") ? n * 60
                                                                               : n;
    if (seconds < 1 || seconds > 24 * 3600)
        return QStringLiteral("время должно быть от 1 с до 24 ч, а не «%1»")
            .arg(SafeText::terminal(value));
    set.time = {per, seconds};
    return QString();
}

QString readScoring(const QString &value, Set &set)
{
    const QString v = simplified(value);
    static const std::pair<const char *, Scoring> words[] = {
        {"по вариантам", Scoring::PerVariant},  {"по вопросам", Scoring::PerQuestion},
        {"с вычетом", Scoring::Deduction},      {"per_variant", Scoring::PerVariant},
        {"per_question", Scoring::PerQuestion}, {"deduction", Scoring::Deduction},
    };
    for (const auto &[word, scoring] : words)
        if (v == QString::fromUtf8(word)) {
            set.scoring = scoring;
            return QString();
        }
    return QStringLiteral("ожидалось «по вариантам», «по вопросам» или «с вычетом», а не «%1»")
        .arg(SafeText::terminal(value));
}

QString readGrades(const QString &value, Set &set)
{
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{1,3})%?[\\s,;]+([0-9]{1,3})%?[\\s,;]+([0-9]{1,3})%?$"));
    const QRegularExpressionMatch m = form.match(value.trimmed());
    if (!m.hasMatch())
        return QStringLiteral("ожидались три процента для оценок 3, 4 и 5, например «50 70 90», "
                              "а не «%1»")
            .arg(SafeText::terminal(value));
    const Scale s{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    if (!(s.three < s.four && s.four < s.five && s.five <= 100))
        return QStringLiteral("проценты для оценок 3, 4 и 5 должны расти в пределах 0–100, а "
                              "в строке «%1»")
            .arg(SafeText::terminal(value));
    set.grades = s;
    return QString();
}

QString readTimeout(const QString &value, Set &set)
{
    const QString v = simplified(value);
    static const QStringList yes{QStringLiteral("засчитывать"), QStringLiteral("да"),
                                 QStringLiteral("true"),        QStringLiteral("yes"),
                                 QStringLiteral("on"),          QStringLiteral("1")};
    static const QStringList no{QStringLiteral("не засчитывать"),
                                QStringLiteral("нет"),
                                QStringLiteral("false"),
                                QStringLiteral("no"),
                                QStringLiteral("off"),
                                QStringLiteral("0")};
    if (yes.contains(v))
        set.scoreAtTimeout = true;
    else if (no.contains(v))
        set.scoreAtTimeout = false;
    else
        return QStringLiteral("ожидалось «засчитывать» или «не засчитывать», а не «%1»")
            .arg(SafeText::terminal(value));
    return QString();
}

namespace {

Head readHead(TextFile &file, TextEncoding encoding)
{
    Head head;
    file.reset();
    TextLine line;
    while (file.readLn(line)) {
        const QString text = line.text(encoding);
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const Line *rule = nullptr;
        if (colon > 0)
            for (const Line &l : Lines)
                if (simplified(text.left(colon)) == QString::fromUtf8(l.name))
                    rule = &l;
        if (!rule) {
            // Russian words and a colon, where only rules and the first "#" may stand: a
            // rule misspelt. Anything else is left to the run's own message.
            static const QRegularExpression words(QStringLiteral("^[а-яё]+( [а-яё]+){0,5}$"));
            if (colon > 0 && words.match(simplified(text.left(colon))).hasMatch()) {
                ++head.lines;
                head.errorLine = file.lineNumber();
                QStringList names;
                for (const Line &l : Lines) {
                    QString name = QString::fromUtf8(l.name);
                    name[0] = name[0].toUpper();
                    names << QStringLiteral("«%1»").arg(name);
                }
                head.error = QStringLiteral("неизвестное правило «%1»; бывают %2")
                                 .arg(SafeText::terminal(text.left(colon).trimmed()),
                                      names.join(QStringLiteral(", ")));
            }
            break;
        }
        ++head.lines;
        if (head.given[rule->rule]) {
            head.errorLine = file.lineNumber();
            head.error = QStringLiteral("правило «%1» уже задано выше")
                             .arg(SafeText::terminal(text.left(colon)));
            break;
        }
        if (const QString why = rule->read(text.mid(colon + 1).trimmed(), head.set);
            !why.isEmpty()) {
            head.errorLine = file.lineNumber();
            head.error = QStringLiteral("%1: %2").arg(text.left(colon).trimmed(), why);
            break;
        }
        head.given[rule->rule] = true;
    }
    file.close();
    return head;
}

} // namespace

Head readHead(const std::shared_ptr<const FileSnapshot> &snapshot, TextEncoding encoding)
{
    TextFile file;
    file.assign(snapshot);
    return readHead(file, encoding);
}

Head readHead(const QString &path, TextEncoding encoding)
{
    TextFile file;
    file.assign(path);
    return readHead(file, encoding);
}

// Starts from the lab's rules and replaces one only if the file gives it and it is not locked.
// Each rule is decided by itself, so a file may change the grades and leave the time as it was.
// file.error is not looked at here.
Set merged(const Set &lab, const std::array<bool, RuleCount> &locked, const Head &file)
{
    Set s = lab;
    const auto take = [&](Rule r) { return file.given[r] && !locked[r]; };
    if (take(TimeRule))
        s.time = file.set.time;
    if (take(ScoringRule))
        s.scoring = file.set.scoring;
    if (take(GradesRule))
        s.grades = file.set.grades;
    if (take(TimeoutRule))
        s.scoreAtTimeout = file.set.scoreAtTimeout;
    return s;
}

QString scoringWord(Scoring scoring)
{
    switch (scoring) {
    case Scoring::PerQuestion: return QStringLiteral("по вопросам");
    case Scoring::Deduction: return QStringLiteral("с вычетом");
    case Scoring::PerVariant: break;
    }
    // Outside the switch, so that each path returns a value; scoringName() is built the same way.
    return QStringLiteral("по вариантам");
}

QString scoringName(Scoring scoring)
{
    switch (scoring) {
    case Scoring::PerQuestion: return QStringLiteral("per_question");
    case Scoring::Deduction: return QStringLiteral("deduction");
    case Scoring::PerVariant: break;
    }
    return QStringLiteral("per_variant");
}

// Goes through scoringName(), so the names are written in one place for both directions. A new
// Scoring must be added to this list to be found. The match is exact, and scoring is left alone
// when there is none.
bool scoringFromName(const QString &name, Scoring &scoring)
{
    for (const Scoring s : {Scoring::PerVariant, Scoring::PerQuestion, Scoring::Deduction})
        if (scoringName(s) == name) {
            scoring = s;
            return true;
        }
    return false;
}

QString timeWords(const Time &time)
{
    // The largest unit that divides evenly, so nothing is rounded: 7200 gives "2 ч", 5400 "90 мин"
    // and 90 "90 с".
    const auto amount = [](qint64 s) {
        if (s % 3600 == 0)
            return QStringLiteral("%1 ч").arg(s / 3600);
        if (s % 60 == 0)
            return QStringLiteral("%1 мин").arg(s / 60);
        return QStringLiteral("%1 с").arg(s);
    };
    switch (time.per) {
    case Time::Per::Test: return QStringLiteral("%1 на тест").arg(amount(time.seconds));
    case Time::Per::Question: return QStringLiteral("%1 на вопрос").arg(amount(time.seconds));
    case Time::Per::Default: break;
    }
    return QStringLiteral("20 с на вопрос");
}

// Written in the form readGrades() accepts, such as "50 70 90".
QString gradesWords(const Scale &scale)
{
    return QStringLiteral("%1 %2 %3").arg(scale.three).arg(scale.four).arg(scale.five);
}

} // namespace Rules
