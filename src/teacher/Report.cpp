// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "Journal.h"
#include "run/Outcome.h"
#include "run/Scoring.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#ifndef Q_OS_WIN
#include <dirent.h>
#endif

namespace Report {

namespace {

// A record's points exactly: the whole points and the twelfths over them.
Outcome::Points exact(qint64 points, int fraction)
{
    return {points * 12 + fraction};
}

bool graded(const Journal::Record &r)
{
    const std::optional<Outcome::Ending> e = Outcome::fromRecordName(r.endedBy);
    return e && Outcome::graded(*e);
}

QString ending(const QString &endedBy)
{
    const std::optional<Outcome::Ending> e = Outcome::fromRecordName(endedBy);
    return e ? Outcome::teacherWord(*e) : endedBy;
}

// Numbers as a Russian reader writes them: a decimal comma.
QString decimal(double v, int digits)
{
    // NaN marks a figure that could not be worked out and prints as a dash. Otherwise 0.346 with
    // two digits gives "0,35".
    if (std::isnan(v))
        return QStringLiteral("—");
    return QString::number(v, 'f', digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString percent(double v)
{
    // Rounded to whole per cent: 0.347 gives "35 %".
    return std::isnan(v) ? QStringLiteral("—")
                         : QString::number(qRound(v * 100)) + QStringLiteral(" %");
}

QString when(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString duration(const Journal::Record &r)
{
    if (!r.ended.isValid())
        return QStringLiteral("—");
    const qint64 s = qMax<qint64>(0, r.started.secsTo(r.ended));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString gradeText(int grade)
{
    // Grade 0 means the run got no grade.
    return grade ? QString::number(grade) : QStringLiteral("—");
}

QString wrongText(const QuestionStats &q)
{
    return q.wrongVariant ? QStringLiteral("вариант %1 (%2)").arg(q.wrongVariant).arg(q.wrongTicks)
                          : QStringLiteral("—");
}

// Pads to width characters, longer text kept whole.
QString cell(const QString &s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

// What a record or a file name brings to the teacher's terminal, page and spreadsheet: a
// pupil could make a file whose escape sequences would rewrite the screen, or whose bidi
// controls would turn a name around.
QString printable(QString s)
{
    // The replacement is one for one, so the length that padding relies on stays the same.
    // Other_Control takes in tabs and line ends, Other_Format the bidi controls such as U+202E.
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar(QChar::ReplacementCharacter);
    return s;
}

// "по 21 прохождению", "по 30 прохождениям".
QString onRuns(qint64 n)
{
    // Russian takes the singular after numbers ending in 1, except those ending in 11: 21 and 101
    // are singular, 11 and 111 plural.
    const bool one = n % 10 == 1 && n % 100 != 11;
    return QStringLiteral("по %1 %2")
        .arg(n)
        .arg(one ? QStringLiteral("прохождению") : QStringLiteral("прохождениям"));
}

QString keyWarning(const QuestionStats &q)
{
    return QStringLiteral("различение отрицательное %1: проверьте ключ").arg(onRuns(q.answers));
}

QString rightTrimmed(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// In a row as written while the folder is read: where the attempt's number and the word on
// the rules go once every record of the test is known.
constexpr QChar AttemptMark(0x02), RulesMark(0x03);

QString textRow(const Journal::Record &r, const QString &note)
{
    return cell(printable(r.klass), 8) + QLatin1Char(' ') + cell(printable(r.name), 30) +
           QLatin1Char(' ') + AttemptMark + cell(when(r.started), 16) + QLatin1Char(' ') +
           cell(exact(r.points, r.fraction).shown(), 6, true) + QLatin1Char(' ') +
           cell(QString::number(r.maximum), 5, true) + QLatin1Char(' ') +
           cell(gradeText(r.grade), 6, true) + QLatin1Char(' ') + cell(duration(r), 7, true) +
           QStringLiteral("  ") + ending(r.endedBy) +
           (note.isEmpty() ? QString() : QStringLiteral("  ! ") + note) + RulesMark +
           QLatin1Char('\n');
}

} // namespace

// A spreadsheet takes a cell starting with one of these for a formula: a pupil's name
// must not run in the teacher's Calc. A line end, a quote or either separator Calc may
// take (comma, semicolon) inside a field keeps the field whole only when quoted.
QString csvField(QString s)
{
    if (!s.isEmpty() && QStringLiteral("=+-@\t\r").contains(s.front()))
        s.prepend(QLatin1Char('\''));
    // The apostrophe added above is itself in this set, so "=1+1" leaves as '=1+1 inside double
    // quotes. The prefix therefore has to come before the quoting test.
    static const QString quoted = QStringLiteral(",;\"\n\r'");
    if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return quoted.contains(c); }))
        s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
            QLatin1Char('"');
    return s;
}

namespace {

QString csvRow(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << csvField(printable(f));
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString seconds(const Journal::Record &r)
{
    return r.ended.isValid() ? QString::number(qMax<qint64>(0, r.started.secsTo(r.ended)))
                             : QString();
}

QString esc(const QString &s)
{
    return printable(s).toHtmlEscaped();
}

QString htmlRow(const Journal::Record &r, const QString &note)
{
    return QStringLiteral("<tr%1><td>%2</td><td>%3</td>%11<td>%4</td><td class=n>%5</td>"
                          "<td class=n>%6</td><td class=n>%7</td><td class=n>%8</td><td>%9</td><td "
                          "class=w>%10%12</td>"
                          "</tr>\n")
        .arg(note.isEmpty() ? QString() : QStringLiteral(" class=bad"), esc(r.klass), esc(r.name),
             when(r.started), exact(r.points, r.fraction).shown(), QString::number(r.maximum),
             gradeText(r.grade), duration(r), ending(r.endedBy))
        .arg(esc(note), QString(AttemptMark), QString(RulesMark));
}

// Writes to one device that remember whether any failed.
struct Sink {
    QIODevice &device;
    bool failed = false;
    void write(const QByteArray &bytes)
    {
        // Once a write falls short, later ones are dropped, so the output ends at the first gap
        // rather than going on after a hole. For the printed report, run() reads failed at the end
        // and turns it into exit status 1.
        if (!failed && device.write(bytes) != bytes.size())
            failed = true;
    }
    Sink &operator<<(const QString &s)
    {
        write(s.toUtf8());
        return *this;
    }
};

// Rows kept on disk until printed, so that memory does not grow with runs.
struct Rows {
    QTemporaryFile file;
    bool failed = false;
    Rows() { failed = !file.open(); }
    void operator<<(const QString &s)
    {
        const QByteArray bytes = s.toUtf8();
        if (!failed && file.write(bytes) != bytes.size())
            failed = true;
    }
    // Hands the rows to put, line by line through fill (which takes the line's number, from
    // 0, and the line); false when they could not be read back whole.
    bool copyFilled(const std::function<QString(qint64, QString)> &fill,
                    const std::function<void(const QString &)> &put)
    {
        if (failed || !file.flush() || !file.seek(0))
            return failed = true, false;
        for (qint64 n = 0;; ++n) {
            const QByteArray line = file.readLine();
            if (line.isEmpty())
                break;
            put(fill(n, QString::fromUtf8(line)));
        }
        return !failed;
    }
    // Copies the rows to to; false when they could not be read back whole.
    bool copyTo(Sink &to)
    {
        if (failed || !file.flush() || !file.seek(0))
            return failed = true, false;
        char buf[65536];
        qint64 n;
        while ((n = file.read(buf, sizeof buf)) > 0)
            to.write(QByteArray::fromRawData(buf, qsizetype(n)));
        if (n < 0)
            failed = true;
        return !failed;
    }
    QString text()
    {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        Sink sink{b};
        copyTo(sink);
        return QString::fromUtf8(bytes);
    }
};

// One test: its analysis, and its rows.
// A run as its test's attempts and rules see it, in 16 bytes: a term's folder holds
// thousands of runs. While the folder is read: a 48-bit hash of the pupil's name and class
// and the number of its rules; its start in seconds and its row. Once numbered and back in
// row order: its attempt and the rules; its row.
struct Entry {
    quint64 a = 0, b = 0;
    quint64 pupil() const { return a >> 16; }
    qint64 attempt() const { return qint64(a >> 16); }
    int rules() const { return int(a & 0xFFFF); }
};
constexpr quint64 RowBits = 24; // a test of more than 16 million runs is not numbered right

struct Test {
    QString file, sha256;
    qint64 questionCount = 0;
    qint64 listed = 0, disagreeing = 0;
    Analysis analysis;
    Rows text, html;
    std::unique_ptr<Rows> csv; // only with --csv
    QHash<QString, int> rules; // the rules' words, numbered as first met
    QStringList rulesWords;
    std::vector<qint64> rulesRuns;
    std::deque<Entry> entries; // no doubling copy as it grows
    int usual = 0;             // the rules most of its runs were taken under
};

// The rules a run was taken under, in the teacher's words; the same words, the same rules.
QString rulesWords(const Journal::Record &r)
{
    // The string built here doubles as a key: run() counts runs by it in rulesRuns, and
    // orderRows() compares it to find the runs under other rules. A rule left out of it would make
    // two different rule sets look the same.
    QStringList w{QStringLiteral("оценивание %1").arg(Rules::scoringWord(r.rules.scoring)),
                  Rules::timeWords(r.rules.time),
                  QStringLiteral("оценки %1").arg(Rules::gradesWords(r.rules.grades))};
    if (r.rules.scoreAtTimeout)
        w << QStringLiteral("вопрос при окончании времени засчитывается");
    if (r.pick > 0)
        w << QStringLiteral("%1 из %2 вопросов")
                 .arg(qMin(r.pick, r.questionCount))
                 .arg(r.questionCount);
    if (r.shuffled)
        w << QStringLiteral("варианты вперемешку");
    const QString review = r.settings.value(QStringLiteral("review")).toString();
    if (!review.isEmpty() && review != QLatin1String("off"))
        w << QStringLiteral("разбор %1").arg(review);
    return w.join(QStringLiteral(", "));
}

// The pupil's attempts at each test, numbered by start time; with a choice, the one file of
// each that counts.
struct Chosen {
    QHash<QString, qint64> attempt; // by file
    QSet<QString> counted;
};

QString pupilKey(const Journal::Record &r)
{
    return r.name + QLatin1Char('\n') + r.klass;
}

// A file the report writes: a new file beside the old one until it is whole, then renamed
// over it, so that a full disk leaves the old file or none; a device or a pipe
// (/dev/stdout) is written to directly.
class Target {
public:
    explicit Target(const QString &path) : m_path(path)
    {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            m_file = std::make_unique<QFile>(path);
        else
            m_file = std::make_unique<QSaveFile>(path);
    }
    QString path() const { return m_path; }
    QString error() const { return m_error; }
    bool open()
    {
        if (m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        m_error = m_file->errorString();
        return false;
    }
    void write(const QByteArray &bytes)
    {
        if (m_error.isEmpty() && m_file->write(bytes) != bytes.size())
            m_error = m_file->errorString();
    }
    void write(const QString &s) { write(s.toUtf8()); }
    // True when the file is whole under its name. A new file that failed is never renamed
    // over the old one: QSaveFile drops it with itself.
    bool finish()
    {
        if (!m_error.isEmpty())
            return false;
        auto *save = qobject_cast<QSaveFile *>(m_file.get());
        const bool ok = save ? save->commit() : m_file->flush();
        if (!ok)
            m_error = m_file->errorString();
        if (!save)
            m_file->close();
        return ok;
    }

private:
    QString m_path, m_error;
    std::unique_ptr<QFileDevice> m_file;
};

QString histogram(const qint64 *grades)
{
    // Starting at 1 keeps a test without runs from dividing by zero. Bars scale to the tallest:
    // with 10 as the top count, 5 runs make a bar 80 of the 160 units high, with its top at y =
    // 100.
    qint64 top = 1;
    for (int g = 0; g <= 5; ++g)
        top = qMax(top, grades[g]);
    const int w = 60, h = 160, gap = 20;
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' "
                                 "role='img' aria-label='Оценки'>")
                      .arg(5 * (w + gap) + gap)
                      .arg(h + 50);
    int i = 0;
    // Slot 0 holds the runs without a grade and is drawn last, in grey.
    for (int g : {2, 3, 4, 5, 0}) {
        const int x = gap + i++ * (w + gap);
        const int bh = int(double(grades[g]) / double(top) * h);
        svg += QStringLiteral("<rect x='%1' y='%2' width='%3' height='%4' fill='%5'/>"
                              "<text x='%6' y='%7' text-anchor='middle'>%8</text>"
                              "<text x='%6' y='%9' text-anchor='middle'>%10</text>")
                   .arg(x)
                   .arg(20 + h - bh)
                   .arg(w)
                   .arg(bh)
                   .arg(g ? QStringLiteral("#3a7bd5") : QStringLiteral("#aaa"))
                   .arg(x + w / 2)
                   .arg(h + 40)
                   .arg(g ? QString::number(g) : QStringLiteral("без оценки"))
                   .arg(16 + h - bh)
                   .arg(grades[g]);
    }
    return svg + QStringLiteral("</svg>");
}

// Facility as a bar from 0 up to 100 %, discrimination from the zero line up or down.
QString questionChart(const QVector<QuestionStats> &qs)
{
    const int step = 28, h = 120, left = 50;
    const int width = left + int(qs.size()) * step + 20;
    QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' role='img' "
                       "aria-label='Решаемость и различение вопросов'>")
            .arg(width)
            .arg(2 * h + 90);
    svg += QStringLiteral("<text x='0' y='14'>Решаемость</text>"
                          "<text x='0' y='%1'>Различение</text>")
               .arg(h + 44);
    // base1 is 140, the floor of the facility bars; zero2 is 230, the middle of a band 120 high,
    // so that a discrimination of 1 reaches 60 up and one of -1 reaches 60 down.
    const int base1 = 20 + h, zero2 = 50 + h + h / 2;
    svg += QStringLiteral("<line x1='%1' y1='%2' x2='%3' y2='%2' stroke='#000'/>"
                          "<line x1='%1' y1='%4' x2='%3' y2='%4' stroke='#000'/>")
               .arg(left)
               .arg(base1)
               .arg(width - 10)
               .arg(zero2);
    for (int i = 0; i < qs.size(); ++i) {
        const QuestionStats &q = qs[i];
        const int x = left + i * step + 4;
        // A NaN figure gets no bar, yet the question keeps its place and its number on the axis.
        if (!std::isnan(q.facility)) {
            const int bh = int(q.facility * h);
            svg += QStringLiteral("<rect x='%1' y='%2' width='18' height='%3' fill='#3a7bd5'/>")
                       .arg(x)
                       .arg(base1 - bh)
                       .arg(bh);
        }
        if (!std::isnan(q.discrimination)) {
            // A value of 0.5 gives 0.5 * 120 / 2 = 30. A positive bar starts at zero2 - 30 and
            // ends on the line; a negative one starts on the line and hangs below it, since an SVG
            // height cannot be negative.
            const int bh = int(std::abs(q.discrimination) * h / 2);
            svg += QStringLiteral("<rect x='%1' y='%2' width='18' height='%3' fill='%4'/>")
                       .arg(x)
                       .arg(q.discrimination >= 0 ? zero2 - bh : zero2)
                       .arg(bh)
                       .arg(q.discrimination >= 0 ? QStringLiteral("#e67e22")
                                                  : QStringLiteral("#c0392b"));
        }
        svg += QStringLiteral("<text x='%1' y='%2' text-anchor='middle' font-size='11'>%3</text>")
                   .arg(x + 9)
                   .arg(2 * h + 86)
                   .arg(q.number);
    }
    return svg + QStringLiteral("</svg>");
}

// The points a run gains on a question under the run's scoring: by default one for each
// box ticked as keyed.
Outcome::Points boxesRight(const Journal::Record &r, const Journal::Answer &a)
{
    std::array<bool, 4> ticked{}, keyed{};
    for (size_t k = 0; k < 4; ++k) {
        ticked[k] = a.ticked[k];
        keyed[k] = a.keyed[k];
    }
    return Scoring::points(r.rules.scoring, ticked, keyed, a.variants);
}

// The questions the run showed: those it drew, or the whole file.
qint64 asked(const Journal::Record &r)
{
    // With 10 questions drawn from a file of 30 the run is out of 10, so recount() expects a
    // maximum of 40. The qMin covers a file shorter than the draw.
    return r.pick > 0 ? qMin(r.pick, r.questionCount) : r.questionCount;
}

QString figures(Outcome::Points points, qint64 maximum, int grade)
{
    return QStringLiteral("%1 из %2, %3")
        .arg(points.shown())
        .arg(maximum)
        .arg(grade ? QStringLiteral("оценка %1").arg(grade) : QStringLiteral("без оценки"));
}

} // namespace

std::optional<Attempts> attemptsFromName(const QString &name)
{
    // The Russian words too, as the Russian help gives them.
    static const std::pair<const char *, Attempts> names[] = {
        {"all", Attempts::All},        {"first", Attempts::First}, {"last", Attempts::Last},
        {"best", Attempts::Best},      {"все", Attempts::All},     {"первая", Attempts::First},
        {"последняя", Attempts::Last}, {"лучшая", Attempts::Best}};
    // The match is exact, letter case included; the words are stored as UTF-8 bytes and decoded
    // for the comparison. An unknown word gives nullopt, so the caller can tell it from a choice.
    for (const auto &[word, a] : names)
        if (name == QString::fromUtf8(word))
            return a;
    return std::nullopt;
}

bool suspectKey(const QuestionStats &q)
{
    // The margin below divides by the root of answers - 3, so three answers or fewer give no
    // verdict.
    if (std::isnan(q.discrimination) || q.answers <= 3)
        return false;
    // Fisher's transform: the 95 % interval is taken in atanh space, and the key is suspect when
    // even its upper end is below zero. With 30 answers the margin is 1.96 / sqrt(27) = 0.377, so
    // -0.4 (atanh -0.424) is suspect and -0.3 (-0.310) is not. The bound keeps atanh finite at -1
    // and 1.
    const double r = qBound(-0.999999, q.discrimination, 0.999999);
    return std::tanh(std::atanh(r) + 1.959964 / std::sqrt(double(q.answers - 3))) < 0;
}

Recount recount(const Journal::Record &r)
{
    Recount c;
    c.maximum = 4 * asked(r);
    Outcome::Points sum;
    for (const Journal::Answer &a : r.answers)
        if (a.answered)
            sum = sum + boxesRight(r, a);
    c.points = sum.floor();
    c.fraction = sum.fraction();
    c.grade = graded(r) ? Outcome::grade(sum, c.maximum, r.rules.grades) : 0;
    return c;
}

QString disagreement(const Journal::Record &r)
{
    const Recount c = recount(r);
    if (c.points != r.points || c.fraction != r.fraction || c.maximum != r.maximum ||
        c.grade != r.grade)
        return QStringLiteral("не сходится с ответами: записано %1; по ответам %2")
            .arg(figures(exact(r.points, r.fraction), r.maximum, r.grade),
                 figures(exact(c.points, c.fraction), c.maximum, c.grade));
    for (const Journal::Answer &a : r.answers)
        if (a.answered && !(exact(a.points, a.fraction) == boxesRight(r, a)))
            return QStringLiteral("за вопрос %1 записано баллов %2, по отметкам %3")
                .arg(a.number)
                .arg(exact(a.points, a.fraction).shown(), boxesRight(r, a).shown());
    if (r.endedBy == Outcome::recordName(Outcome::Ending::Finished)) {
        const qint64 answered = std::count_if(r.answers.cbegin(), r.answers.cend(),
                                              [](const Journal::Answer &a) { return a.answered; });
        if (answered != asked(r))
            return QStringLiteral("завершён, но отвечено на %1 из %2 вопросов")
                .arg(answered)
                .arg(asked(r));
    }
    return {};
}

void Analysis::add(const Journal::Record &r)
{
    ++m_runs;
    ++m_grades[r.grade >= 2 && r.grade <= 5 ? r.grade : 0];
    // A run cut short says little about the questions it never reached.
    if (!graded(r))
        return;
    const double total = double(exact(r.points, r.fraction).twelfths) / 12.0;
    for (const Journal::Answer &a : r.answers) {
        if (!a.answered)
            continue;
        Sums &s = m_sums[a.number];
        const double x = double(exact(a.points, a.fraction).twelfths) / 12.0;
        ++s.n;
        s.x += x;
        s.xx += x * x;
        s.t += total;
        s.tt += total * total;
        s.tx += total * x;
        for (int k = 0; k < 4; ++k)
            if (a.ticked[k] && !a.keyed[k])
                ++s.wrong[k];
    }
}

QVector<QuestionStats> Analysis::questions() const
{
    QVector<QuestionStats> out;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it) {
        const Sums &s = it.value();
        QuestionStats q;
        q.number = it.key();
        q.answers = s.n;
        const double n = double(s.n);
        q.facility = s.x / (4 * n);
        // The rest of the run: its total less this question's points.
        const double y = s.t - s.x, yy = s.tt - 2 * s.tx + s.xx, xy = s.tx - s.xx;
        const double vx = n * s.xx - s.x * s.x, vy = n * yy - y * y;
        if (vx > 1e-9 && vy > 1e-9)
            q.discrimination = (n * xy - s.x * y) / std::sqrt(vx * vy);
        for (int k = 0; k < 4; ++k)
            if (s.wrong[k] > q.wrongTicks) {
                q.wrongTicks = s.wrong[k];
                q.wrongVariant = k + 1;
            }
        out << q;
    }
    return out;
}

bool readFolder(const QString &dir,
                const std::function<void(const QString &, const Journal::Record &)> &record,
                const std::function<void(const QString &, const QString &)> &skipped, QString *why)
{
    // A folder the teacher may not list would read as one without records.
#ifndef Q_OS_WIN
    if (DIR *d = ::opendir(QFile::encodeName(dir).constData()))
        ::closedir(d);
    else {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    if (!QDir(dir).isReadable()) {
        if (why)
            *why = QStringLiteral("нет доступа");
        return false;
    }
#endif
    // One entry at a time, never the whole listing: a term's folder holds thousands.
    QDirIterator it(dir, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            skipped(path, QStringLiteral("не читается: ") + f.errorString());
            continue;
        }
        // The size of the open file, before a buffer is made for it.
        if (f.size() > Journal::MaxRecordBytes) {
            skipped(path, QStringLiteral("слишком большой файл"));
            continue;
        }
        // Never more than the size said: a file that grows meanwhile reads as cut short.
        const QByteArray bytes = f.read(f.size() + 1);
        QString reason;
        const auto r = Journal::Record::fromJson(bytes, &reason);
        if (r)
            record(path, *r);
        else
            skipped(path, reason);
    }
    return true;
}

int run(const Options &o, QIODevice &outDevice, QIODevice &errDevice)
{
    Sink out{outDevice}, err{errDevice};
    if (!QFileInfo(o.dir).isDir()) {
        err << QStringLiteral("ошибка: папки результатов %1 нет\n").arg(printable(o.dir));
        return 1;
    }
    // Both files are opened before the folder is read: a wrong name is told at once.
    std::unique_ptr<Target> csv, page;
    for (auto [target, path] : {std::make_pair(&csv, o.csv), std::make_pair(&page, o.html)}) {
        if (path.isEmpty())
            continue;
        *target = std::make_unique<Target>(path);
        if (!(*target)->open()) {
            err << QStringLiteral("ошибка: %1 не записать: %2\n")
                       .arg(printable(path), (*target)->error());
            return 1;
        }
    }
    if (csv) {
        // The mark tells a spreadsheet the file is UTF-8.
        csv->write(QByteArray("\xEF\xBB\xBF"));
        csv->write(csvRow(
            {QStringLiteral("Класс"), QStringLiteral("Фамилия и имя"), QStringLiteral("Начало"),
             QStringLiteral("Баллы"), QStringLiteral("Максимум"), QStringLiteral("Оценка"),
             QStringLiteral("Время, с"), QStringLiteral("Окончание"),
             QStringLiteral("Файл вопросов"), QStringLiteral("SHA-256 теста"),
             QStringLiteral("Компьютер"), QStringLiteral("Пользователь"), QStringLiteral("Попытка"),
             QStringLiteral("Правила"), QStringLiteral("Замечание")}));
    }

    // With a choice of attempts, a first pass finds each pupil's attempts: which one counts,
    // and the number of each.
    Chosen chosen;
    if (o.attempts != Attempts::All) {
        struct Try {
            QDateTime started;
            QString file;
            qint64 points;
        };
        std::map<std::pair<std::pair<QString, qint64>, QString>, std::vector<Try>> tries;
        QString why;
        if (!readFolder(
                o.dir,
                [&](const QString &file, const Journal::Record &r) {
                    tries[{{r.sha256, r.questionCount}, pupilKey(r)}].push_back(
                        {r.started, file, exact(r.points, r.fraction).twelfths});
                },
                [](const QString &, const QString &) {}, &why)) {
            err << QStringLiteral("ошибка: папку результатов %1 не прочитать: %2\n")
                       .arg(printable(o.dir), why);
            return 1;
        }
        for (auto &[key, list] : tries) {
            std::stable_sort(list.begin(), list.end(), [](const Try &a, const Try &b) {
                return a.started != b.started ? a.started < b.started : a.file < b.file;
            });
            size_t pick = o.attempts == Attempts::First ? 0 : list.size() - 1;
            if (o.attempts == Attempts::Best)
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].points > list[pick].points ||
                        (list[i].points == list[pick].points && i < pick))
                        pick = i;
            for (size_t i = 0; i < list.size(); ++i)
                chosen.attempt.insert(list[i].file, qint64(i + 1));
            chosen.counted.insert(list[pick].file);
        }
    }

    // A test is its file's hash and its number of questions: a record that claims the hash
    // of a real test with another count stands apart rather than adding rows to it.
    std::map<std::pair<QString, qint64>, Test> tests;
    Rows skippedRows;
    qint64 skippedCount = 0;
    QString listError;
    const bool listed = readFolder(
        o.dir,
        [&](const QString &path, const Journal::Record &r) {
            if (o.attempts != Attempts::All && !chosen.counted.contains(path))
                return;
            Test &t = tests[{r.sha256, r.questionCount}];
            t.file = r.questionFile;
            t.sha256 = r.sha256;
            t.questionCount = r.questionCount;
            ++t.listed;
            const QString words = rulesWords(r);
            if (!t.rules.contains(words)) {
                t.rules.insert(words, int(t.rulesWords.size()));
                t.rulesWords << words;
                t.rulesRuns.push_back(0);
            }
            const int rules = t.rules.value(words);
            ++t.rulesRuns[size_t(rules)];
            const quint64 row = quint64(t.entries.size()) & ((quint64(1) << RowBits) - 1);
            const quint64 rule = quint64(qMin(rules, 0xFFFF));
            if (o.attempts == Attempts::All) {
                const quint64 pupil =
                    quint64(qHash(pupilKey(r), size_t(0x6f726d69))) & ((quint64(1) << 48) - 1);
                const quint64 secs = quint64(qMax<qint64>(0, r.started.toSecsSinceEpoch())) &
                                     ((quint64(1) << (64 - RowBits)) - 1);
                t.entries.push_back({(pupil << 16) | rule, (secs << RowBits) | row});
            } else {
                t.entries.push_back({(quint64(chosen.attempt.value(path)) << 16) | rule, row});
            }
            const QString note = disagreement(r);
            if (note.isEmpty())
                t.analysis.add(r);
            else
                ++t.disagreeing;
            t.text << textRow(r, note);
            if (page)
                t.html << htmlRow(r, note);
            if (csv) {
                if (!t.csv)
                    t.csv = std::make_unique<Rows>();
                // The marks stand between the fields, where no record's text can put them.
                QString row = csvRow(
                    {r.klass, r.name, r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     exact(r.points, r.fraction).shown(), QString::number(r.maximum),
                     r.grade ? QString::number(r.grade) : QString(), seconds(r), ending(r.endedBy),
                     r.questionFile, r.sha256, r.host, r.login, note});
                const qsizetype last = row.lastIndexOf(csvRow({note}));
                row.insert(last,
                           QString(AttemptMark) + QLatin1Char(',') + RulesMark + QLatin1Char(','));
                *t.csv << row;
            }
        },
        [&](const QString &file, const QString &why) {
            ++skippedCount;
            err << QStringLiteral("предупреждение: %1: пропущен: %2\n")
                       .arg(printable(file), printable(why));
            if (page)
                skippedRows << QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                                   .arg(esc(QFileInfo(file).fileName()), esc(why));
        },
        &listError);
    if (!listed) {
        err << QStringLiteral("ошибка: папку результатов %1 не прочитать: %2\n")
                   .arg(printable(o.dir), listError);
        return 1;
    }

    // Each pupil's attempts in the order they started, and the rules most runs had.
    for (auto &test : tests) {
        Test &t = test.second;
        if (o.attempts == Attempts::All) {
            std::sort(t.entries.begin(), t.entries.end(), [](const Entry &x, const Entry &y) {
                return x.pupil() != y.pupil() ? x.pupil() < y.pupil() : x.b < y.b;
            });
            quint64 previous = 0, n = 0;
            for (Entry &e : t.entries) {
                n = n > 0 && e.pupil() == previous ? n + 1 : 1;
                previous = e.pupil();
                e.a = (n << 16) | (e.a & 0xFFFF);
                e.b &= (quint64(1) << RowBits) - 1;
            }
            std::sort(t.entries.begin(), t.entries.end(),
                      [](const Entry &x, const Entry &y) { return x.b < y.b; });
        }
        for (size_t i = 1; i < t.rulesRuns.size(); ++i)
            if (t.rulesRuns[i] > t.rulesRuns[size_t(t.usual)])
                t.usual = int(i);
    }
    // A row's marks filled in: its attempt and, when its rules are not the test's usual
    // ones, which they were.
    const auto differs = [](const Test &t, qint64 row) {
        const Entry &e = t.entries[size_t(row)];
        return e.rules() != t.usual
                   ? QStringLiteral("правила не как у других: %1").arg(t.rulesWords[e.rules()])
                   : QString();
    };
    const auto fillText = [&](const Test &t) {
        return [&t, &differs](qint64 row, QString line) {
            const QString rules = differs(t, row);
            return line
                .replace(AttemptMark,
                         cell(QString::number(t.entries[size_t(row)].attempt()), 3, true) +
                             QLatin1Char(' '))
                .replace(RulesMark, rules.isEmpty() ? QString() : QStringLiteral("  ! ") + rules);
        };
    };
    const auto fillHtml = [&](const Test &t) {
        return [&t, &differs](qint64 row, QString line) {
            const QString rules = differs(t, row);
            if (!rules.isEmpty())
                line.replace(QStringLiteral("<tr>"), QStringLiteral("<tr class=bad>"));
            return line
                .replace(
                    AttemptMark,
                    QStringLiteral("<td class=n>%1</td>").arg(t.entries[size_t(row)].attempt()))
                .replace(RulesMark,
                         rules.isEmpty() ? QString() : QStringLiteral("; ") + esc(rules));
        };
    };
    if (csv)
        for (auto &test : tests) {
            Test &t = test.second;
            const auto fill = [&t, &differs](qint64 row, QString line) {
                return line.replace(AttemptMark, QString::number(t.entries[size_t(row)].attempt()))
                    .replace(RulesMark, csvField(differs(t, row)));
            };
            if (t.csv && !t.csv->copyFilled(fill, [&](const QString &s) { csv->write(s); }))
                skippedRows.failed = true; // the report is incomplete
        }

    bool rowsLost = skippedRows.failed;
    out << QStringLiteral("Результаты из %1: тестов %2\n").arg(printable(o.dir)).arg(tests.size());
    if (o.attempts != Attempts::All)
        out << QStringLiteral("В таблицах и анализе — %1 попытка каждого ученика\n")
                   .arg(o.attempts == Attempts::First  ? QStringLiteral("первая")
                        : o.attempts == Attempts::Last ? QStringLiteral("последняя")
                                                       : QStringLiteral("лучшая"));
    QString html;
    for (auto &[key, t] : tests) {
        const QVector<QuestionStats> qs = t.analysis.questions();
        const QString outOfAnalysis =
            t.disagreeing ? QStringLiteral(" (баллы не сходятся с ответами: %1, в анализ не вошли)")
                                .arg(t.disagreeing)
                          : QString();
        out << QStringLiteral("\nТест: %1 (вопросов: %2, SHA-256 %3…)\nПрохождений: %4%5\n\n")
                   .arg(printable(t.file))
                   .arg(t.questionCount)
                   .arg(t.sha256.left(12))
                   .arg(t.listed)
                   .arg(outOfAnalysis);
        // The test's rules are said once they are not the program's own or a run differs.
        if (t.rulesWords.size() > 1 ||
            (!t.rulesWords.isEmpty() && t.rulesWords.first() != rulesWords(Journal::Record())))
            out << QStringLiteral("Правила: %1\n\n").arg(t.rulesWords[t.usual]);
        out << cell(QStringLiteral("Класс"), 8) + QLatin1Char(' ') +
                   cell(QStringLiteral("Фамилия и имя"), 30) + QLatin1Char(' ') +
                   cell(QStringLiteral("№"), 3, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Дата"), 16) + QLatin1Char(' ') +
                   cell(QStringLiteral("Баллы"), 6, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Из"), 5, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Оценка"), 6, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Время"), 7, true) + QStringLiteral("  Окончание\n");
        rowsLost |= !t.text.copyFilled(fillText(t), [&](const QString &s) { out << s; });
        out << QStringLiteral("\nАнализ вопросов (по прохождениям с оценкой):\n") +
                   cell(QStringLiteral("Вопрос"), 6, true) +
                   cell(QStringLiteral("Ответов"), 9, true) +
                   cell(QStringLiteral("Решаемость"), 12, true) +
                   cell(QStringLiteral("Различение"), 12, true) +
                   QStringLiteral("  Чаще всего ошибочно отмечен\n");
        QString qrows;
        for (const QuestionStats &q : qs) {
            const bool suspect = suspectKey(q);
            const QString line = cell(QString::number(q.number), 6, true) +
                                 cell(QString::number(q.answers), 9, true) +
                                 cell(percent(q.facility), 12, true) +
                                 cell(decimal(q.discrimination, 2), 12, true) +
                                 QStringLiteral("  ") + cell(wrongText(q), 18) +
                                 (suspect ? QStringLiteral("  ! ") + keyWarning(q) : QString());
            out << rightTrimmed(line) + QLatin1Char('\n');
            qrows +=
                QStringLiteral("<tr%1><td class=n>%2</td><td class=n>%3</td><td class=n>%4</td>"
                               "<td class=n>%5</td><td>%6</td><td class=w>%7</td></tr>\n")
                    .arg(suspect ? QStringLiteral(" class=bad") : QString())
                    .arg(q.number)
                    .arg(q.answers)
                    .arg(percent(q.facility), decimal(q.discrimination, 2), wrongText(q),
                         suspect ? keyWarning(q) : QString());
        }
        if (!page)
            continue;
        html += QStringLiteral("<section><h2>%1</h2><p>Вопросов: %2 · прохождений: %3%4 · SHA-256 "
                               "<code>%5</code></p>\n<h3>Оценки</h3>%6\n<h3>Прохождения</h3>\n"
                               "<table><tr><th>Класс</th><th>Фамилия и имя</th><th>№</th>"
                               "<th>Дата</th>"
                               "<th>Баллы</th><th>Из</th><th>Оценка</th><th>Время</th>"
                               "<th>Окончание</th><th>Замечание</th></tr>\n")
                    .arg(esc(QFileInfo(t.file).fileName()))
                    .arg(t.questionCount)
                    .arg(t.listed)
                    .arg(esc(outOfAnalysis), esc(t.sha256), histogram(t.analysis.grades()));
        t.html.copyFilled(fillHtml(t), [&](const QString &s) { html += s; });
        rowsLost |= t.html.failed;
        html +=
            QStringLiteral("</table>\n<h3>Вопросы</h3>%1\n<table><tr><th>Вопрос</th>"
                           "<th>Ответов</th><th>Решаемость</th><th>Различение</th>"
                           "<th>Чаще всего ошибочно отмечен</th><th>Замечание</th></tr>\n%2</table>"
                           "</section>\n")
                .arg(questionChart(qs), qrows);
    }
    if (skippedCount)
        out << QStringLiteral("\nПропущено файлов: %1 (см. предупреждения)\n").arg(skippedCount);

    int status = 0;
    auto failed = [&](const QString &what, const QString &why) {
        err << QStringLiteral("ошибка: %1 не записан: %2\n").arg(what, why);
        status = 1;
    };
    if (page) {
        const QString skippedSection =
            skippedCount
                ? QStringLiteral("<section><h2>Пропущено файлов: %1</h2><p>Эти файлы — не "
                                 "записи Ормивара или записи с неверными полями; в отчёт они "
                                 "не вошли.</p>\n<table><tr><th>Файл</th><th>Почему</th></tr>\n"
                                 "%2</table></section>\n")
                      .arg(skippedCount)
                      .arg(skippedRows.text())
                : QString();
        rowsLost |= skippedRows.failed;
        // No script, frame, outside file or form, whatever a record might smuggle in.
        page->write(
            QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                           "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
                           "style-src 'unsafe-inline'; img-src data:; form-action 'none'\">"
                           "<title>Ормивар: результаты</title><style>"
                           "body{font-family:sans-serif;margin:2em;color:#222}"
                           "table{border-collapse:collapse;margin:.5em 0 1.5em}"
                           "td,th{border:1px solid #bbb;padding:.2em .6em;white-space:nowrap}"
                           "th{background:#eee}.w{white-space:normal}"
                           ".n{text-align:right}.bad{background:#fdd}svg text{font-size:13px}"
                           "</style></head><body>\n<h1>Ормивар: результаты</h1><p>Папка: "
                           "<code>%1</code></p>\n%2%3</body></html>\n")
                .arg(esc(o.dir), skippedSection, html));
    }
    if (rowsLost)
        err << QStringLiteral("ошибка: временный файл отчёта не записан (%1): отчёт неполон\n")
                   .arg(printable(QDir::tempPath()));
    if (rowsLost)
        status = 1;
    // A report cut short is not written: the old file, if any, stays as it was.
    for (Target *target : {csv.get(), page.get()})
        if (target && (rowsLost || !target->finish()))
            failed(printable(target->path()),
                   rowsLost ? QStringLiteral("отчёт неполон") : target->error());
    if (out.failed) {
        err << QStringLiteral("ошибка: отчёт не выведен целиком: вывод не принимает запись\n");
        status = 1;
    }
    return status;
}

} // namespace Report
