// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "base/SafeText.h"

#include "base/PostgresUrl.h"
#include "net/Protocol.h"
#include "run/ReviewLog.h"
#include "run/TypedAnswer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>
#endif

namespace {

// Larger than any settings file; a device or a mistake behind the name is not read on.
constexpr qint64 MaxBytes = 64 * 1024;

// One path shared by setLabFile(), which writes through the reference, and files(), which reads it
// outside Windows. Being a local static, it is made on the first call.
QString &labFile()
{
    static QString path = QStringLiteral("/etc/xdg/ormivar/ormivar.conf");
    return path;
}

// The same file under two names is read once.
QString identity(const QString &file)
{
    // canonicalFilePath() resolves links but gives an empty string for a file that does not exist.
    // The cleaned absolute path stands in then, so that two missing files are not taken for the
    // same one.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(file).absoluteFilePath()) : canonical;
}

// text as a terminal may show it: no escape sequence, no bidi override, no unseen character.
QString shown(const QString &text)
{
    return SafeText::terminal(text);
}

// A settings file's name as the system writes paths (backslashes on Windows).
QString shownFile(const QString &file)
{
    return shown(QDir::toNativeSeparators(file));
}

// The words that shuffle_variants and score_at_timeout accept, in any letter case. No value means
// the word is neither, which the callers turn into an error instead of taking it for false.
std::optional<bool> booleanWord(const QString &value)
{
    static const QStringList yes{QStringLiteral("true"), QStringLiteral("yes"),
                                 QStringLiteral("on"), QStringLiteral("1"), QStringLiteral("да")};
    static const QStringList no{QStringLiteral("false"), QStringLiteral("no"),
                                QStringLiteral("off"), QStringLiteral("0"), QStringLiteral("нет")};
    if (yes.contains(value, Qt::CaseInsensitive))
        return true;
    if (no.contains(value, Qt::CaseInsensitive))
        return false;
    return std::nullopt;
}

// A yes-or-no key's value into out; the words a wrong one is told, yes/no first where the key
// reads as a question.
enum BooleanWords { TrueFirst, YesFirst };
QString readBoolean(const QString &value, bool &out, BooleanWords words = TrueFirst)
{
    const std::optional<bool> b = booleanWord(value);
    if (!b)
        return (words == YesFirst
                    ? QStringLiteral("ожидалось yes или no (true/false, on/off, 1/0, да/нет), "
                                     "а не «%1»")
                    : QStringLiteral("ожидалось true или false (yes/no, on/off, 1/0, да/нет), "
                                     "а не «%1»"))
            .arg(shown(value));
    out = *b;
    return QString();
}

// An absolute value ignores base. With base /etc/xdg/ormivar, the value ../tests/a.txt becomes
// /etc/xdg/tests/a.txt.
QString absolutePath(const QString &base, const QString &value)
{
    return QDir::cleanPath(QDir(base).absoluteFilePath(value));
}

// The key named, or -1.
int keyIndex(const QString &name)
{
    // The comparison minds the case, so Pick is not pick. The number returned also serves as an
    // index into options() and the per-key arrays, so callers must test for -1 before using it.
    for (const Settings::Option &o : Settings::options())
        if (QLatin1String(o.name) == name)
            return o.key;
    return -1;
}

// "questions, results, pick, ..." for an error's list of keys.
QString keyList()
{
    // Built from the table, so a key added there appears in the error messages without a change
    // here.
    QStringList names;
    for (const Settings::Option &o : Settings::options())
        names << QString::fromLatin1(o.name);
    return names.join(QStringLiteral(", "));
}

// One file's values before they meet the earlier files' and the locks.
struct FileValues {
    // values.given tells which keys this file set; the other members of values are still at their
    // defaults and must not be merged.
    Settings values;
    // Where each key was last given, counted from 1, for the warning about a value that a lock
    // overrides.
    std::array<int, Settings::KeyCount> line{};
    // Keys named in a lock line, whether or not the file gives them a value.
    std::array<bool, Settings::KeyCount> lockNamed{};
    bool lockAll = false;
    // The last lock line's number. Lines count from 1, so 0 means that the file has no lock line.
    int lockLine = 0;
};

// Reads file into v; the error text for the first line it cannot take, empty when all went.
QString readFile(const QString &file, FileValues &v)
{
    const auto at = [&](int line, const QString &why) {
        return QStringLiteral("%1:%2: ошибка: %3\n")
            .arg(shownFile(file), QString::number(line), why);
    };
    QFile f(file);
    if (QFileInfo(file).isDir() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: ошибка: файл настроек не читается\n").arg(shownFile(file));
    QByteArray bytes = f.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return QStringLiteral("%1: ошибка: файл настроек больше %2 КиБ\n")
            .arg(shownFile(file), QString::number(MaxBytes / 1024));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QDir base = QFileInfo(file).absoluteDir();
    const QList<QByteArray> lines = bytes.split('\n');
    for (int n = 1; n <= lines.size(); ++n) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = QString(utf8(lines[n - 1])).trimmed();
        if (utf8.hasError())
            return at(n, QStringLiteral("строка не в кодировке UTF-8"));
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) ||
            text.startsWith(QLatin1Char('#')) ||
            text.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0)
            continue;
        if (text.startsWith(QLatin1Char('[')))
            return at(n, QStringLiteral("раздел %1 не читается: ключи пишутся без раздела или "
                                        "под [General]")
                             .arg(shown(text)));
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            return at(n, QStringLiteral("в строке нет «=»: ожидалось «ключ = значение», а в ней "
                                        "«%1»")
                             .arg(shown(text)));
        const QString key = text.left(eq).trimmed();
        QString value = text.mid(eq + 1).trimmed();
        // A value a QSettings file quoted.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("lock")) {
            static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
            for (const QString &word : value.split(separators, Qt::SkipEmptyParts)) {
                if (word == QLatin1String("all")) {
                    v.lockAll = true;
                    continue;
                }
                const int k = keyIndex(word);
                if (k < 0)
                    return at(n, QStringLiteral("lock: неизвестный ключ «%1»; бывают all, %2")
                                     .arg(shown(word), keyList()));
                v.lockNamed[size_t(k)] = true;
            }
            v.lockLine = n;
            continue;
        }
        const int k = keyIndex(key);
        if (k < 0)
            return at(n, QStringLiteral("неизвестный ключ «%1»; бывают %2, lock")
                             .arg(shown(key), keyList()));
        // An empty value leaves the earlier file's.
        if (value.isEmpty())
            continue;
        if (const QString why =
                Settings::options()[size_t(k)].read(v.values, value, base.absolutePath(), false);
            !why.isEmpty())
            return at(n, QStringLiteral("%1: %2").arg(shown(key), why));
        v.values.given[size_t(k)] = true;
        v.line[size_t(k)] = n;
    }
    return QString();
}

} // namespace

QString Settings::archivePasswordRefused()
{
    return QStringLiteral("пароль в адресе архива не принимается: командную строку и файл "
                          "настроек видят другие. Адрес — без пароля, а пароль — в файле "
                          "~/.pgpass учителя (chmod 600) или в его файле служб "
                          "~/.pg_service.conf (адрес postgresql:///?service=ИМЯ)");
}

// Copies one key's value and nothing else: given, locked and lockedBy stay with the caller. The
// index holds because the table's rows stand in the order of the keys.
void Settings::take(const Settings &from, Key key)
{
    options()[size_t(key)].take(*this, from);
}

// Asks whether two settings agree on one key, by the row's own comparison. For paths both sides
// are cleaned first, so a/./b equals a/b and brings no warning about a lock.
bool Settings::same(const Settings &other, Key key) const
{
    return options()[size_t(key)].same(*this, other);
}

// The name as written in a settings file, not the command line's option.
QString Settings::keyName(Key key)
{
    return QString::fromLatin1(options()[size_t(key)].name);
}

const std::vector<Settings::Option> &Settings::options()
{
    // In the order of the keys.
    static const std::vector<Option> table = {
        {Questions, "questions", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         true,
         [](Settings &to, const QString &value, const QString &base, bool) {
             to.questions = absolutePath(base, value);
             return QString();
         },
         [](Settings &to, const Settings &from) { to.questions = from.questions; },
         [](const Settings &a, const Settings &b) {
             return QDir::cleanPath(a.questions) == QDir::cleanPath(b.questions);
         },
         // In every record already.
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {Results, "results", "--results", "DIR", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "Ask the pupil's name and class before question 1 "
                                          "and keep a record of every run in DIR."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a DIR"), nullptr, false,
         [](Settings &to, const QString &value, const QString &base, bool) {
             to.results = absolutePath(base, value);
             return QString();
         },
         [](Settings &to, const Settings &from) { to.results = from.results; },
         [](const Settings &a, const Settings &b) {
             return QDir::cleanPath(a.results) == QDir::cleanPath(b.results);
         },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {Pick, "pick", "--pick", "NUM", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "Show NUM questions drawn at random from the file, "
                                          "each once; every run draws anew."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a NUM"),
         QT_TRANSLATE_NOOP("CommandLine", "--pick needs a whole number from 0 up, not '%1'"), true,
         [](Settings &to, const QString &value, const QString &, bool) {
             // 0 on the command line too: all questions, in order, whatever a pupil's file says.
             static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
             if (!digits.match(value).hasMatch())
                 return QStringLiteral("ожидалось целое число от 0, а не «%1»").arg(shown(value));
             to.pick = value.toLongLong();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.pick = from.pick; },
         [](const Settings &a, const Settings &b) { return a.pick == b.pick; },
         [](const Settings &s) { return QJsonValue(s.pick); }},
        {ShuffleVariants, "shuffle_variants", "--shuffle-variants", nullptr,
         "--no-shuffle-variants",
         QT_TRANSLATE_NOOP("CommandLine", "Show the variants of each question in a random order."),
         QT_TRANSLATE_NOOP("CommandLine", "Keep the variants in the file's order, whatever the "
                                          "settings say."),
         nullptr, nullptr, true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return readBoolean(value, to.shuffleVariants);
         },
         [](Settings &to, const Settings &from) { to.shuffleVariants = from.shuffleVariants; },
         [](const Settings &a, const Settings &b) {
             return a.shuffleVariants == b.shuffleVariants;
         },
         [](const Settings &s) { return QJsonValue(s.shuffleVariants); }},
        {Review, "review", "--review", "WHAT", nullptr,
         QT_TRANSLATE_NOOP("CommandLine",
                           "After the grade, let the pupil go through the questions "
                           "again: 'marks' shows which were right, 'answers' also "
                           "the correct variants; 'off' turns off a review the settings ask for."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs 'marks' or 'answers'"),
         QT_TRANSLATE_NOOP("CommandLine", "--review takes 'marks' or 'answers', not '%1'"), true,
         [](Settings &to, const QString &value, const QString &, bool typed) {
             const std::optional<::Review::Mode> mode = ::Review::parseMode(value);
             // Typed in lower case, as --help shows it.
             if (!mode || (typed && value != value.toLower()))
                 return QStringLiteral("ожидалось marks, answers или off, а не «%1»")
                     .arg(shown(value));
             to.review = *mode == ::Review::Mode::Off ? QString() : ::Review::modeName(*mode);
             return QString();
         },
         [](Settings &to, const Settings &from) { to.review = from.review; },
         [](const Settings &a, const Settings &b) { return a.review == b.review; },
         [](const Settings &s) {
             return QJsonValue(s.review.isEmpty() ? QStringLiteral("off") : s.review);
         }},
        {TimePerTest, "time_per_test", "--time-per-test", "TIME", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "The time for the whole test, e.g. '10 min' ('s', "
                                          "'min', 'h'), where the question file sets none."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a time"),
         QT_TRANSLATE_NOOP("CommandLine", "--time-per-test takes a time such as '10 min', not "
                                          "'%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return Rules::readTime(value, Rules::Time::Per::Test, to.rules);
         },
         [](Settings &to, const Settings &from) { to.rules.time = from.rules.time; },
         [](const Settings &a, const Settings &b) { return a.rules.time == b.rules.time; },
         [](const Settings &s) {
             return s.rules.time.per == Rules::Time::Per::Test ? QJsonValue(s.rules.time.seconds)
                                                               : QJsonValue(QJsonValue::Undefined);
         }},
        {TimePerQuestion, "time_per_question", "--time-per-question", "TIME", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "The time for each question, e.g. '45 s'; the "
                                          "questions share one budget."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a time"),
         QT_TRANSLATE_NOOP("CommandLine", "--time-per-question takes a time such as '45 s', "
                                          "not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return Rules::readTime(value, Rules::Time::Per::Question, to.rules);
         },
         [](Settings &to, const Settings &from) { to.rules.time = from.rules.time; },
         [](const Settings &a, const Settings &b) { return a.rules.time == b.rules.time; },
         [](const Settings &s) {
             return s.rules.time.per == Rules::Time::Per::Question
                        ? QJsonValue(s.rules.time.seconds)
                        : QJsonValue(QJsonValue::Undefined);
         }},
        {Scoring, "scoring", "--scoring", "WHAT", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "How answers score: 'per_variant' (a point a box), "
                                          "'per_question' (4 or 0) or 'deduction' (partial "
                                          "credit, wrong ticks deducted)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a scoring"),
         QT_TRANSLATE_NOOP("CommandLine", "--scoring takes 'per_variant', 'per_question' or "
                                          "'deduction', not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return Rules::readScoring(value, to.rules);
         },
         [](Settings &to, const Settings &from) { to.rules.scoring = from.rules.scoring; },
         [](const Settings &a, const Settings &b) { return a.rules.scoring == b.rules.scoring; },
         [](const Settings &s) { return QJsonValue(Rules::scoringName(s.rules.scoring)); }},
        {Grades, "grades", "--grades", "LIST", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "The percentages above which 3, 4 and 5 are given, "
                                          "e.g. '50 70 90'."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs three percentages"),
         QT_TRANSLATE_NOOP("CommandLine", "--grades takes three rising percentages such as "
                                          "'50 70 90', not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return Rules::readGrades(value, to.rules);
         },
         [](Settings &to, const Settings &from) { to.rules.grades = from.rules.grades; },
         [](const Settings &a, const Settings &b) { return a.rules.grades == b.rules.grades; },
         [](const Settings &s) {
             const Rules::Scale &g = s.rules.grades;
             return QJsonValue(QJsonArray{g.three, g.four, g.five});
         }},
        {ScoreAtTimeout, "score_at_timeout", "--score-at-timeout", nullptr, "--no-score-at-timeout",
         QT_TRANSLATE_NOOP("CommandLine", "When the time runs out, score the question on "
                                          "screen as it stands."),
         QT_TRANSLATE_NOOP("CommandLine", "Leave the question on screen unscored when the time "
                                          "runs out."),
         nullptr, nullptr, true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return readBoolean(value, to.rules.scoreAtTimeout);
         },
         [](Settings &to, const Settings &from) {
             to.rules.scoreAtTimeout = from.rules.scoreAtTimeout;
         },
         [](const Settings &a, const Settings &b) {
             return a.rules.scoreAtTimeout == b.rules.scoreAtTimeout;
         },
         [](const Settings &s) { return QJsonValue(s.rules.scoreAtTimeout); }},
        // The server's own keys go into no record: a run's record stays as the window's.
        {ServePort, "serve_port", "--port", "NUM", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: the port to serve on (default 8443; 0: "
                                          "any free one, printed at the start)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a NUM"),
         QT_TRANSLATE_NOOP("CommandLine", "--port takes a port number from 0 to 65535, not '%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
             if (!digits.match(value).hasMatch() || value.toInt() > 65535)
                 return QStringLiteral("ожидался номер порта от 0 до 65535, а не «%1»")
                     .arg(shown(value));
             to.servePort = value.toInt();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.servePort = from.servePort; },
         [](const Settings &a, const Settings &b) { return a.servePort == b.servePort; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeGrace, "serve_grace", "--serve-grace", "TIME", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: how long after a run's time an answer "
                                          "still counts, e.g. '30 s' (the default)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a time"),
         QT_TRANSLATE_NOOP("CommandLine", "--serve-grace takes a time such as '30 s', not '%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             // The words of the rules' times, from 0 s (no grace) to 10 min.
             Rules::Set set;
             const bool zero =
                 value.trimmed().startsWith(QLatin1Char('0')) &&
                 Rules::readTime(u'1' + value.trimmed().mid(1), Rules::Time::Per::Test, set)
                     .isEmpty();
             const QString why =
                 zero ? QString() : Rules::readTime(value, Rules::Time::Per::Test, set);
             if (!why.isEmpty())
                 return why;
             const qint64 seconds = zero ? 0 : set.time.seconds;
             if (seconds > 600)
                 return QStringLiteral("запас времени должен быть не больше 10 мин, а не «%1»")
                     .arg(shown(value));
             to.serveGrace = seconds;
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serveGrace = from.serveGrace; },
         [](const Settings &a, const Settings &b) { return a.serveGrace == b.serveGrace; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeAttempts, "serve_attempts", "--serve-attempts", "NUM", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: how many times a pupil (the same name "
                                          "and class) may begin the test; 0: no limit (the "
                                          "default)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a NUM"),
         QT_TRANSLATE_NOOP("CommandLine", "--serve-attempts needs a whole number from 0 up, not "
                                          "'%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
             if (!digits.match(value).hasMatch())
                 return QStringLiteral("ожидалось целое число от 0, а не «%1»").arg(shown(value));
             to.serveAttempts = value.toInt();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serveAttempts = from.serveAttempts; },
         [](const Settings &a, const Settings &b) { return a.serveAttempts == b.serveAttempts; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServePage, "serve_page", "--serve-page", "WHERE", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: 'local' (the default) opens the live "
                                          "page only on this computer, 'lan' from any."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs 'local' or 'lan'"),
         QT_TRANSLATE_NOOP("CommandLine", "--serve-page takes 'local' or 'lan', not '%1'"), false,
         [](Settings &to, const QString &value, const QString &, bool) {
             if (value != QLatin1String("local") && value != QLatin1String("lan"))
                 return QStringLiteral("ожидалось local или lan, а не «%1»").arg(shown(value));
             to.servePageLan = value == QLatin1String("lan");
             return QString();
         },
         [](Settings &to, const Settings &from) { to.servePageLan = from.servePageLan; },
         [](const Settings &a, const Settings &b) { return a.servePageLan == b.servePageLan; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {Server, "server", "--server", "URL", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "Take the test from the teacher's class server at URL "
                                          "(https://HOST:PORT, as --serve prints it); the pupil "
                                          "also types the lesson code. Needs --server-pin."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a URL"),
         QT_TRANSLATE_NOOP("CommandLine", "--server takes an address such as "
                                          "https://HOST:PORT, not '%1'"),
         true,
         // Taken as written: a wrong address is said on the pupil's screen, where the teacher
         // is called.
         [](Settings &to, const QString &value, const QString &, bool) {
             to.server = value;
             return QString();
         },
         [](Settings &to, const Settings &from) { to.server = from.server; },
         [](const Settings &a, const Settings &b) { return a.server == b.server; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServerPin, "server_pin", "--server-pin", "PIN", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "The class server's certificate fingerprint, "
                                          "SHA256:… as --serve prints it; any other server is "
                                          "refused."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a PIN"),
         QT_TRANSLATE_NOOP("CommandLine", "--server-pin takes SHA256: and 64 hexadecimal digits, "
                                          "not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool) {
             const QString pin = Protocol::parsePin(value);
             if (pin.isEmpty())
                 return QStringLiteral("ожидалось «SHA256:» и 64 шестнадцатеричные цифры, а не "
                                       "«%1»")
                     .arg(shown(value));
             to.serverPin = pin;
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serverPin = from.serverPin; },
         [](const Settings &a, const Settings &b) { return a.serverPin == b.serverPin; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {TypedAnswers, "typed_answers", "--typed-answers", "HOW", nullptr,
         QT_TRANSLATE_NOOP("CommandLine",
                           "How a typed answer is compared: 'exact' (the default) or "
                           "'forgiving', which also reads the letter yo as ye, and typographic "
                           "quotes and dashes as the keyboard's."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs 'exact' or 'forgiving'"),
         QT_TRANSLATE_NOOP("CommandLine", "--typed-answers takes 'exact' or 'forgiving', not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool typed) {
             const std::optional<TypedAnswer::Reading> r = TypedAnswer::parseReading(value);
             if (!r || (typed && value != value.toLower()))
                 return QStringLiteral("ожидалось exact или forgiving, а не «%1»")
                     .arg(shown(value));
             to.typedForgiving = *r == TypedAnswer::Reading::Forgiving;
             return QString();
         },
         [](Settings &to, const Settings &from) { to.typedForgiving = from.typedForgiving; },
         [](const Settings &a, const Settings &b) { return a.typedForgiving == b.typedForgiving; },
         // A record made the exact way, as all were before, stays as it was.
         [](const Settings &s) {
             return s.typedForgiving
                        ? QJsonValue(TypedAnswer::readingName(TypedAnswer::Reading::Forgiving))
                        : QJsonValue(QJsonValue::Undefined);
         }},
        {Scale, "scale", "--scale", "FACTOR", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "Show the whole window larger, as one: 1 (the "
                                          "default), 1.25, 1.5, 2, or 'auto', the largest of "
                                          "them the screen takes."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a FACTOR"),
         QT_TRANSLATE_NOOP("CommandLine", "--scale takes 1, 1.25, 1.5, 2 or 'auto', not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool typed) {
             if ((typed ? value : value.toLower()) == QLatin1String("auto")) {
                 to.scale = AutoScale;
                 return QString();
             }
             // A comma as a Russian desktop writes it.
             const QString v = QString(value).replace(QLatin1Char(','), QLatin1Char('.'));
             for (const double f : ScaleSteps)
                 if (v == QString::number(f) || v == QString::number(f, 'f', 1) ||
                     v == QString::number(f, 'f', 2)) {
                     to.scale = f;
                     return QString();
                 }
             return QStringLiteral("ожидалось 1, 1.25, 1.5, 2 или auto, а не «%1»")
                 .arg(shown(value));
         },
         [](Settings &to, const Settings &from) { to.scale = from.scale; },
         [](const Settings &a, const Settings &b) { return a.scale == b.scale; },
         // Only a scaled run says so: the others were all sat at 1. "auto" is written as the
         // step the screen took (resolvedScale), never as the word.
         [](const Settings &s) {
             return s.scale != 1 && s.scale != AutoScale ? QJsonValue(s.scale)
                                                         : QJsonValue(QJsonValue::Undefined);
         }},
        {Colors, "colors", "--colors", "WHICH", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "The window's colours: 'standard' (the default) or "
                                          "'contrast', its red and yellow texts darker, easier "
                                          "to read."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs 'standard' or 'contrast'"),
         QT_TRANSLATE_NOOP("CommandLine", "--colors takes 'standard' or 'contrast', not '%1'"),
         true,
         [](Settings &to, const QString &value, const QString &, bool typed) {
             const QString v = typed ? value : value.toLower();
             if (v != QLatin1String("standard") && v != QLatin1String("contrast"))
                 return QStringLiteral("ожидалось standard или contrast, а не «%1»")
                     .arg(shown(value));
             to.contrast = v == QLatin1String("contrast");
             return QString();
         },
         [](Settings &to, const Settings &from) { to.contrast = from.contrast; },
         [](const Settings &a, const Settings &b) { return a.contrast == b.contrast; },
         [](const Settings &s) {
             return s.contrast ? QJsonValue(QStringLiteral("contrast"))
                               : QJsonValue(QJsonValue::Undefined);
         }},
        {Archive, "archive", "--archive", "URL", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "Also write every run's record into the school's "
                                          "PostgreSQL archive at URL (postgresql://…); records "
                                          "wait on this computer while it cannot be reached."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a URL"),
         QT_TRANSLATE_NOOP("CommandLine", "--archive takes a URL such as "
                                          "postgresql://USER@HOST/DB, not '%1'"),
         true,
         // Its password, if any, stays out of every message and of the record.
         [](Settings &to, const QString &value, const QString &, bool) {
             if (!value.startsWith(QLatin1String("postgresql://")) &&
                 !value.startsWith(QLatin1String("postgres://")))
                 return QStringLiteral("ожидался адрес postgresql://…");
             // The command line and a lab's settings file are both read by others; refused
             // in a build without the archive too.
             if (PostgresUrl::hasPassword(value))
                 return Settings::archivePasswordRefused();
             to.archive = value;
             return QString();
         },
         [](Settings &to, const Settings &from) { to.archive = from.archive; },
         [](const Settings &a, const Settings &b) { return a.archive == b.archive; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServePerPc, "serve_per_pc", "--serve-per-pc", "NUM", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: how many runs one computer may begin in "
                                          "a lesson, whatever names are typed (default 2; 0: no "
                                          "limit)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a NUM"),
         QT_TRANSLATE_NOOP("CommandLine", "--serve-per-pc needs a whole number from 0 up, not "
                                          "'%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
             if (!digits.match(value).hasMatch())
                 return QStringLiteral("ожидалось целое число от 0, а не «%1»").arg(shown(value));
             to.servePerPc = value.toInt();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.servePerPc = from.servePerPc; },
         [](const Settings &a, const Settings &b) { return a.servePerPc == b.servePerPc; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeListen, "serve_listen", "--listen", "ADDRESS", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: the one address of this computer to "
                                          "serve on, e.g. 192.168.1.10 (default: every one)."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs an ADDRESS"),
         QT_TRANSLATE_NOOP("CommandLine", "--listen takes an IP address such as 192.168.1.10, "
                                          "not '%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             QHostAddress address;
             if (!address.setAddress(value.trimmed()))
                 return QStringLiteral("ожидался IP-адрес этого компьютера, например "
                                       "192.168.1.10, а не «%1»")
                     .arg(shown(value));
             to.serveListen = address.toString();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serveListen = from.serveListen; },
         [](const Settings &a, const Settings &b) { return a.serveListen == b.serveListen; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeRoster, "serve_roster", "--roster", "FILE", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: the class list, one 'Surname Name; "
                                          "Class' a line (text or CSV, UTF-8 or Windows-1251); "
                                          "only its pupils begin, each picking their name."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a FILE"),
         QT_TRANSLATE_NOOP("CommandLine", "--roster takes the class list's file, not '%1'"), false,
         [](Settings &to, const QString &value, const QString &base, bool) {
             if (value.trimmed().isEmpty())
                 return QStringLiteral("ожидался файл со списком класса");
             to.serveRoster = absolutePath(base, value);
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serveRoster = from.serveRoster; },
         [](const Settings &a, const Settings &b) {
             return QDir::cleanPath(a.serveRoster) == QDir::cleanPath(b.serveRoster);
         },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeRosterCodes, "serve_roster_codes", "--roster-codes", nullptr, "--no-roster-codes",
         QT_TRANSLATE_NOOP("CommandLine", "With --serve and --roster: a four-digit personal code "
                                          "for each pupil, printed as slips to cut (a PDF), "
                                          "asked with the name."),
         QT_TRANSLATE_NOOP("CommandLine", "No personal codes: the name alone (the default)."),
         nullptr, nullptr, false,
         [](Settings &to, const QString &value, const QString &, bool) {
             return readBoolean(value, to.serveRosterCodes);
         },
         [](Settings &to, const Settings &from) { to.serveRosterCodes = from.serveRosterCodes; },
         [](const Settings &a, const Settings &b) {
             return a.serveRosterCodes == b.serveRosterCodes;
         },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {ServeKeepDays, "serve_keep_days", "--serve-keep-days", "DAYS", nullptr,
         QT_TRANSLATE_NOOP("CommandLine", "With --serve: the days a finished lesson's state is "
                                          "kept on this computer (default 400); older ones are "
                                          "removed at the start, 0 removes all. The records stay "
                                          "in the results folders."),
         nullptr, QT_TRANSLATE_NOOP("CommandLine", "the option %1 needs a number of DAYS"),
         QT_TRANSLATE_NOOP("CommandLine", "--serve-keep-days needs a whole number from 0 up, not "
                                          "'%1'"),
         false,
         [](Settings &to, const QString &value, const QString &, bool) {
             static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
             if (!digits.match(value).hasMatch())
                 return QStringLiteral("ожидалось целое число дней от 0, а не «%1»")
                     .arg(shown(value));
             to.serveKeepDays = value.toInt();
             return QString();
         },
         [](Settings &to, const Settings &from) { to.serveKeepDays = from.serveKeepDays; },
         [](const Settings &a, const Settings &b) { return a.serveKeepDays == b.serveKeepDays; },
         [](const Settings &) { return QJsonValue(QJsonValue::Undefined); }},
        {Fullscreen, "fullscreen", "--fullscreen", nullptr, "--no-fullscreen",
         QT_TRANSLATE_NOOP("CommandLine", "Show the window on a full-screen background of its "
                                          "colour, above other windows, and count in the record "
                                          "each time the pupil switches away during a run."),
         QT_TRANSLATE_NOOP("CommandLine", "Show the window as it is, whatever the settings say."),
         nullptr, nullptr, true,
         [](Settings &to, const QString &value, const QString &, bool) {
             return readBoolean(value, to.fullscreen, YesFirst);
         },
         [](Settings &to, const Settings &from) { to.fullscreen = from.fullscreen; },
         [](const Settings &a, const Settings &b) { return a.fullscreen == b.fullscreen; },
         // Only a run on the full screen says so.
         [](const Settings &s) {
             return s.fullscreen ? QJsonValue(true) : QJsonValue(QJsonValue::Undefined);
         }},
    };
    return table;
}

double Settings::fittingScale(const QSize &available, const QSize &window)
{
    double fits = ScaleSteps.front();
    for (const double f : ScaleSteps)
        if (window.width() * f <= available.width() && window.height() * f <= available.height())
            fits = f;
    return fits;
}

// Must come before files() or load() to have an effect, as they look the path up when called. The
// Windows branch of files() does not use it.
void Settings::setLabFile(const QString &path)
{
    labFile() = path;
}

#ifdef Q_OS_WIN
namespace {

// From the known folder itself, not from the environment: a pupil's %ProgramData%
// must not move the lab's file.
QString knownFolder(REFKNOWNFOLDERID id)
{
    // Starts as null so that the release below is valid also when the call fails.
    PWSTR path = nullptr;
    QString dir;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // The caller has to free the string, whether the call succeeded or not; a null pointer is
    // accepted. An empty dir then tells files() to skip this folder.
    CoTaskMemFree(path);
    return dir;
}

} // namespace
#endif

// Gives the paths from the least important to the most, with the user's file last, because
// fromFiles() lets later files override earlier ones. The files need not exist.
QStringList Settings::files()
{
#ifdef Q_OS_WIN
    // The machine's program data (the lab's file), then the user's roaming application data;
    // Qt's GenericConfigLocation would give the local, not the roaming, one.
    QStringList files;
    // The order matters: the machine's file has to be read first for its locks to hold against the
    // user's.
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramData, FOLDERID_RoamingAppData}) {
        const QString dir = knownFolder(id);
        if (!dir.isEmpty())
            files << QDir(dir).filePath(QStringLiteral("ormivar/ormivar.conf"));
    }
    return files;
#else
    // The user's folder comes first in Qt's list and the least important system one last.
    const QStringList dirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    QStringList files;
    // Walked backwards to turn Qt's order round: ~/.config, /etc/xdg becomes the file under
    // /etc/xdg, then the one under ~/.config.
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        files << QDir(*it).filePath(QStringLiteral("ormivar/ormivar.conf"));
    // A pupil sets XDG_CONFIG_DIRS as easily as the user's own file: the lab's file and its
    // locks count whatever the variable says, below the dirs it names.
    bool listed = false;
    // The last entry, the user's file, is left out on purpose. If the user's folder is pointed at
    // the lab's, the lab's file is still put in front as a system file, and fromFiles() then skips
    // the second mention.
    for (qsizetype i = 0; i + 1 < files.size(); ++i)
        listed = listed || identity(files[i]) == identity(labFile());
    // In front means that its values yield to later files where they are not locked, while its
    // locks are in force before any other file is merged.
    if (!listed)
        files.prepend(labFile());
    return files;
#endif
}

// Splits the list at its end: the last path is the user's file, whose locks do not count, and
// those before it are system files. Without any path the defaults remain.
Settings Settings::load()
{
    const QStringList all = files();
    return all.isEmpty() ? Settings() : fromFiles(all.mid(0, all.size() - 1), all.last());
}

Settings Settings::fromFiles(const QStringList &systemFiles, const QString &userFile)
{
    Settings s;
    QStringList read;
    QStringList all = systemFiles;
    if (!userFile.isEmpty())
        all << userFile;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &file = all[i];
        const bool lab = i < systemFiles.size();
        if (!QFileInfo::exists(file) || read.contains(identity(file)))
            continue;
        read << identity(file);
        FileValues v;
        if (QString why = readFile(file, v); !why.isEmpty()) {
            s.error = why;
            return s;
        }
        for (int k = 0; k < KeyCount; ++k) {
            if (!v.values.given[size_t(k)])
                continue;
            if (s.locked[size_t(k)]) {
                if (!s.same(v.values, Key(k)))
                    s.warnings << QStringLiteral("%1:%2: предупреждение: %3 закреплён в %4, "
                                                 "значение отсюда не действует\n")
                                      .arg(shownFile(file), QString::number(v.line[size_t(k)]),
                                           keyName(Key(k)), shownFile(s.lockedBy[size_t(k)]));
                continue;
            }
            s.take(v.values, Key(k));
            s.given[size_t(k)] = true;
        }
        if (v.lockLine && !lab) {
            s.warnings << QStringLiteral("%1:%2: предупреждение: lock действует только в общем "
                                         "файле настроек\n")
                              .arg(shownFile(file), QString::number(v.lockLine));
            continue;
        }
        // "all" is every key: one the lab leaves unset keeps its default for the pupil, or a
        // pupil's own grades=1 2 3 would stand beside the lab's lock.
        for (int k = 0; k < KeyCount; ++k)
            if (!s.locked[size_t(k)] && (v.lockNamed[size_t(k)] || v.lockAll)) {
                s.locked[size_t(k)] = true;
                s.lockedBy[size_t(k)] = file;
                s.lockedUnset[size_t(k)] = !v.lockNamed[size_t(k)] && !s.given[size_t(k)];
            }
        // The two times are one rule.
        for (const auto &[a, b] :
             {std::pair{TimePerTest, TimePerQuestion}, std::pair{TimePerQuestion, TimePerTest}})
            if (s.locked[a] && !s.locked[b]) {
                s.locked[b] = true;
                s.lockedBy[b] = s.lockedBy[a];
                s.lockedUnset[b] = s.lockedUnset[a];
            }
    }
    return s;
}

QJsonObject Settings::inForce() const
{
    QJsonObject o;
    for (const Option &option : options())
        if (given[size_t(option.key)] ||
            (locked[size_t(option.key)] && !lockedUnset[size_t(option.key)]))
            if (const QJsonValue v = option.record(*this); !v.isUndefined())
                o.insert(QString::fromLatin1(option.name), v);
    return o;
}

std::array<bool, Rules::RuleCount> Settings::lockedRules() const
{
    std::array<bool, Rules::RuleCount> r{};
    // A rule the lab left to its default under "all" is the teacher's: the question file's
    // own line still sets it, as on a PC without a lab file.
    const auto held = [this](Key k) { return locked[k] && !lockedUnset[k]; };
    r[Rules::TimeRule] = held(TimePerTest) || held(TimePerQuestion);
    r[Rules::ScoringRule] = held(Scoring);
    r[Rules::GradesRule] = held(Grades);
    r[Rules::TimeoutRule] = held(ScoreAtTimeout);
    return r;
}

QStringList Settings::lockedNames() const
{
    QStringList names;
    // The server's keys and the class server's address go into no record, whose reader
    // refuses names it does not know.
    for (int k = 0; k < ServePort; ++k)
        if (locked[size_t(k)])
            names << keyName(Key(k));
    return names;
}
