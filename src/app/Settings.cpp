// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "run/ReviewLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString &labFile()
{
    static QString path = QStringLiteral("/etc/xdg/ormivar/ormivar.conf");
    return path;
}

// The same file under two names is read once.
QString identity(const QString &file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(file).absoluteFilePath()) : canonical;
}

// text as a terminal may show it: control and format characters (an escape sequence, a
// bidi override) as \uXXXX.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

// The key named, or -1.
int keyIndex(const QString &name)
{
    for (int k = 0; k < Settings::KeyCount; ++k)
        if (Settings::keyName(Settings::Key(k)) == name)
            return k;
    return -1;
}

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

// One file's values before they meet the earlier files' and the locks.
struct FileValues {
    Settings values;
    std::array<int, Settings::KeyCount> line{};
    std::array<bool, Settings::KeyCount> lockNamed{};
    bool lockAll = false;
    int lockLine = 0;
};

// Reads file into v; the error text for the first line it cannot take, empty when all went.
QString readFile(const QString &file, FileValues &v)
{
    const auto at = [&](int line, const QString &why) {
        return QStringLiteral("%1:%2: ошибка: %3\n").arg(shown(file), QString::number(line), why);
    };
    QFile f(file);
    if (QFileInfo(file).isDir() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: ошибка: файл настроек не читается\n").arg(shown(file));
    QByteArray bytes = f.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return QStringLiteral("%1: ошибка: файл настроек больше %2 КиБ\n")
            .arg(shown(file), QString::number(MaxBytes / 1024));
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
                    return at(n, QStringLiteral("lock: неизвестный ключ «%1»; бывают all, "
                                                "questions, results, pick, shuffle_variants, "
                                                "review")
                                     .arg(shown(word)));
                v.lockNamed[size_t(k)] = true;
            }
            v.lockLine = n;
            continue;
        }
        const int k = keyIndex(key);
        if (k < 0)
            return at(n, QStringLiteral("неизвестный ключ «%1»; бывают questions, results, pick, "
                                        "shuffle_variants, review, lock")
                             .arg(shown(key)));
        // An empty value leaves the earlier file's.
        if (value.isEmpty())
            continue;
        Settings &s = v.values;
        switch (Settings::Key(k)) {
        case Settings::Questions:
            s.questions = QDir::cleanPath(base.absoluteFilePath(value));
            break;
        case Settings::Results: s.results = QDir::cleanPath(base.absoluteFilePath(value)); break;
        case Settings::Pick: {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
            if (!digits.match(value).hasMatch())
                return at(n, QStringLiteral("pick: ожидалось целое число от 0, а не «%1»")
                                 .arg(shown(value)));
            s.pick = value.toLongLong();
            break;
        }
        case Settings::ShuffleVariants: {
            const std::optional<bool> b = booleanWord(value);
            if (!b)
                return at(n, QStringLiteral("shuffle_variants: ожидалось true или false (yes/no, "
                                            "on/off, 1/0, да/нет), а не «%1»")
                                 .arg(shown(value)));
            s.shuffleVariants = *b;
            break;
        }
        case Settings::Review:
            if (const std::optional<::Review::Mode> mode = ::Review::parseMode(value))
                s.review = *mode == ::Review::Mode::Off ? QString() : ::Review::modeName(*mode);
            else
                return at(n, QStringLiteral("review: ожидалось marks, answers или off, а не «%1»")
                                 .arg(shown(value)));
            break;
        }
        v.values.given[size_t(k)] = true;
        v.line[size_t(k)] = n;
    }
    return QString();
}

} // namespace

void Settings::take(const Settings &from, Key key)
{
    switch (key) {
    case Questions: questions = from.questions; break;
    case Results: results = from.results; break;
    case Pick: pick = from.pick; break;
    case ShuffleVariants: shuffleVariants = from.shuffleVariants; break;
    case Review: review = from.review; break;
    }
}

bool Settings::same(const Settings &other, Key key) const
{
    switch (key) {
    case Questions: return QDir::cleanPath(questions) == QDir::cleanPath(other.questions);
    case Results: return QDir::cleanPath(results) == QDir::cleanPath(other.results);
    case Pick: return pick == other.pick;
    case ShuffleVariants: return shuffleVariants == other.shuffleVariants;
    case Review: return review == other.review;
    }
    return false;
}

QString Settings::keyName(Key key)
{
    static const char *const names[KeyCount] = {"questions", "results", "pick", "shuffle_variants",
                                                "review"};
    return QString::fromLatin1(names[key]);
}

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
    PWSTR path = nullptr;
    QString dir;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        dir = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return dir;
}

} // namespace
#endif

QStringList Settings::files()
{
#ifdef Q_OS_WIN
    // The machine's program data (the lab's file), then the user's roaming application data;
    // Qt's GenericConfigLocation would give the local, not the roaming, one.
    QStringList files;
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
    for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
        files << QDir(*it).filePath(QStringLiteral("ormivar/ormivar.conf"));
    // A pupil sets XDG_CONFIG_DIRS as easily as the user's own file: the lab's file and its
    // locks count whatever the variable says, below the dirs it names.
    bool listed = false;
    for (qsizetype i = 0; i + 1 < files.size(); ++i)
        listed = listed || identity(files[i]) == identity(labFile());
    if (!listed)
        files.prepend(labFile());
    return files;
#endif
}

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
                                      .arg(shown(file), QString::number(v.line[size_t(k)]),
                                           keyName(Key(k)), shown(s.lockedBy[size_t(k)]));
                continue;
            }
            s.take(v.values, Key(k));
            s.given[size_t(k)] = true;
        }
        if (v.lockLine && !lab) {
            s.warnings << QStringLiteral("%1:%2: предупреждение: lock действует только в общем "
                                         "файле настроек\n")
                              .arg(shown(file), QString::number(v.lockLine));
            continue;
        }
        for (int k = 0; k < KeyCount; ++k)
            if (!s.locked[size_t(k)] &&
                (v.lockNamed[size_t(k)] || (v.lockAll && v.values.given[size_t(k)]))) {
                s.locked[size_t(k)] = true;
                s.lockedBy[size_t(k)] = file;
            }
    }
    return s;
}

QJsonObject Settings::inForce() const
{
    // The question file and the results folder are in every record already.
    QJsonObject o;
    if (given[Pick] || locked[Pick])
        o.insert(keyName(Pick), pick);
    if (given[ShuffleVariants] || locked[ShuffleVariants])
        o.insert(keyName(ShuffleVariants), shuffleVariants);
    if (given[Review] || locked[Review])
        o.insert(keyName(Review), review.isEmpty() ? QStringLiteral("off") : review);
    return o;
}

QStringList Settings::lockedNames() const
{
    QStringList names;
    for (int k = 0; k < KeyCount; ++k)
        if (locked[size_t(k)])
            names << keyName(Key(k));
    return names;
}
