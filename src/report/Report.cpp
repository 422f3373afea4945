// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Report.h"

#include "base/SafeText.h"

#include "questions/QuestionGrammar.h"
#include "questions/TextFile.h"
#include "report/AnswerSheets.h"
#include "report/QuestionWords.h"
#include "report/ReportData.h"
#include "report/Signs.h"
#include "report/Workbook.h"
#include "results/Journal.h"
#include "run/ClassName.h"
#include "run/Outcome.h"
#include "run/Scoring.h"
#include "run/TypedAnswer.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <type_traits>
#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace Report {

namespace {

// A file or folder in a terminal's line, as the system writes paths (backslashes on Windows).
QString shownPath(const QString &path)
{
    return SafeText::terminal(QDir::toNativeSeparators(path));
}

bool graded(const Journal::Record &r)
{
    return Outcome::graded(r.endedBy);
}

// Numbers as a Russian reader writes them: a decimal comma.
QString decimal(double v, int digits)
{
    if (std::isnan(v))
        return QStringLiteral("—");
    return QString::number(v, 'f', digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString percent(double v)
{
    return std::isnan(v) ? QStringLiteral("—")
                         : QString::number(qRound(v * 100)) + QStringLiteral(" %");
}

QString when(const QDateTime &t)
{
    return timeText(t, false);
}

template <typename R> QString duration(const R &r)
{
    if (!r.ended.isValid())
        return QStringLiteral("—");
    const qint64 s = qMax<qint64>(0, r.started.secsTo(r.ended));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString gradeText(int grade)
{
    return grade ? QString::number(grade) : QStringLiteral("—");
}

QString wrongText(const QuestionStats &q)
{
    if (!q.wrongTyped.isEmpty()) {
        const QString shown =
            q.wrongTyped.size() > 20 ? q.wrongTyped.left(20) + QChar(0x2026) : q.wrongTyped;
        return QStringLiteral("«%1» (%2)").arg(shown).arg(q.wrongTypedCount);
    }
    return q.wrongVariant ? QStringLiteral("вариант %1 (%2)").arg(q.wrongVariant).arg(q.wrongTicks)
                          : QStringLiteral("—");
}

// Pads to width characters, longer text kept whole.
QString cell(const QString &s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

// "по 21 прохождению", "по 30 прохождениям".
QString onRuns(qint64 n)
{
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

// What a regrading changed in a run, for its row; empty when nothing did.
QString regradeNote(const RunRow &r)
{
    if (!r.regraded || (r.now() == r.recorded() && r.nowGrade == r.grade))
        return {};
    return QStringLiteral("по прежнему ключу %1 из %2, %3; %4")
        .arg(r.recorded().shown())
        .arg(r.maximum)
        .arg(r.grade ? QStringLiteral("оценка %1").arg(r.grade) : QStringLiteral("без оценки"))
        .arg(r.nowGrade != r.grade ? QStringLiteral("оценка изменилась")
                                   : QStringLiteral("баллы изменились"));
}

QString rowNote(const RunRow &r, bool withRules = true)
{
    QStringList notes;
    for (const QString &n : {r.note, r.identity, regradeNote(r), withRules ? r.remark : QString()})
        if (!n.isEmpty())
            notes << n;
    return notes.join(QStringLiteral("; "));
}

// The run's points as scored now: exactly as recorded, or by a corrected key.
QString pointsText(const RunRow &r)
{
    return r.now().shown();
}

// The rules a run was taken under, in the teacher's words; the same words, the same rules.
QString rulesWords(const Journal::Record &r)
{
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

QString textRow(const RunRow &r)
{
    const QString note = rowNote(r);
    return cell(SafeText::terminal(r.klass), 8) + QLatin1Char(' ') +
           cell(SafeText::terminal(r.name), 30) + QLatin1Char(' ') +
           cell(QString::number(r.attempt), 3, true) + QLatin1Char(' ') +
           cell(when(r.started), 16) + QLatin1Char(' ') + cell(pointsText(r), 6, true) +
           QLatin1Char(' ') + cell(QString::number(r.maximum), 5, true) + QLatin1Char(' ') +
           cell(gradeText(r.nowGrade), 6, true) + QLatin1Char(' ') + cell(duration(r), 7, true) +
           QStringLiteral("  ") + Outcome::teacherWord(r.endedBy) +
           (note.isEmpty() ? QString() : QStringLiteral("  ! ") + SafeText::terminal(note)) +
           QLatin1Char('\n');
}

} // namespace

namespace {

QString htmlRow(const RunRow &r, bool regradedTest)
{
    const QString note = rowNote(r);
    const QString before = regradedTest ? QStringLiteral("<td class=n>%1</td><td class=n>%2</td>")
                                              .arg(r.regraded ? r.recorded().shown() : QString(),
                                                   r.regraded ? gradeText(r.grade) : QString())
                                        : QString();
    return QStringLiteral(
               "<tr%1><td>%2</td><td>%3</td><td class=n>%12</td><td>%4</td><td class=n>%5</td>"
               "<td class=n>%6</td><td class=n>%7</td>%11<td class=n>%8</td><td>%9</td><td "
               "class=w>%10</td>"
               "</tr>\n")
        .arg(r.note.isEmpty()
                 ? (regradeNote(r).isEmpty() ? QString() : QStringLiteral(" class=chg"))
                 : QStringLiteral(" class=bad"),
             SafeText::page(r.klass), SafeText::page(r.name), when(r.started), pointsText(r),
             QString::number(r.maximum), gradeText(r.nowGrade), duration(r),
             Outcome::teacherWord(r.endedBy))
        .arg(SafeText::page(note), before, QString::number(r.attempt));
}

// Writes to one device that remember whether any failed.
struct Sink {
    QIODevice &device;
    bool failed = false;
    void write(const QByteArray &bytes)
    {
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
    bool ok() const { return m_error.isEmpty(); }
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
#ifdef Q_OS_LINUX
        // A page of every pupil's sheet runs to many megabytes: the disk is set writing them
        // as they come, so that the sync before the rename waits for the last few only.
        m_unsent += bytes.size();
        if (m_unsent >= WritebackEvery && m_error.isEmpty() && m_file->flush()) {
            const qint64 end = m_file->pos();
            ::sync_file_range(m_file->handle(), end - m_unsent, m_unsent, SYNC_FILE_RANGE_WRITE);
            m_unsent = 0;
        }
#endif
    }
    void write(const QString &s)
    {
        write(s.toUtf8());
    }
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
#ifdef Q_OS_LINUX
    static constexpr qint64 WritebackEvery = qint64(4) << 20;
    qint64 m_unsent = 0;
#endif
};

QString histogram(const qint64 *grades)
{
    qint64 top = 1;
    for (int g = 0; g <= 5; ++g)
        top = qMax(top, grades[g]);
    const int w = 60, h = 160, gap = 20;
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' "
                                 "role='img' aria-label='Оценки'>")
                      .arg(5 * (w + gap) + gap)
                      .arg(h + 50);
    int i = 0;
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
        if (!std::isnan(q.facility)) {
            const int bh = int(q.facility * h);
            svg += QStringLiteral("<rect x='%1' y='%2' width='18' height='%3' fill='#3a7bd5'/>")
                       .arg(x)
                       .arg(base1 - bh)
                       .arg(bh);
        }
        if (!std::isnan(q.discrimination)) {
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

// The questions the run showed: those it drew, or the whole file.
qint64 asked(const Journal::Record &r)
{
    return r.pick > 0 ? qMin(r.pick, r.questionCount) : r.questionCount;
}

qint64 maximumOf(const Journal::Record &r)
{
    // A question the run did not reach says nothing of its worth: it counts as one without
    // «Баллы:».
    qint64 sum = Outcome::PointsPerQuestion * qMax<qint64>(0, asked(r) - r.answers.size());
    for (const Journal::Answer &a : r.answers)
        sum += a.worth;
    return sum;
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
    for (const auto &[word, a] : names)
        if (name == QString::fromUtf8(word))
            return a;
    return std::nullopt;
}

bool suspectKey(const QuestionStats &q)
{
    if (std::isnan(q.discrimination) || q.answers <= 3)
        return false;
    const double r = qBound(-0.999999, q.discrimination, 0.999999);
    return std::tanh(std::atanh(r) + 1.959964 / std::sqrt(double(q.answers - 3))) < 0;
}

// An order as its rank among all of them (its Lehmer code), so that six boxes' order fits
// in ten bits; the file's order is 0.
QuestionDraw::Order Mark::shown() const
{
    QuestionDraw::Order left = QuestionDraw::fileOrder(), o{};
    int rank = int(order), size = QuestionModel::MaxVariants, f = 120; // 5!
    for (int k = 0; k < QuestionModel::MaxVariants; ++k) {
        const int i = qMin(rank / f, size - 1);
        rank %= f;
        o[size_t(k)] = left[size_t(i)];
        std::copy(left.begin() + i + 1, left.begin() + size, left.begin() + i);
        --size;
        if (size > 0)
            f /= size;
    }
    return o;
}

void Mark::setOrder(const QuestionDraw::Order &o)
{
    int rank = 0, f = 120;
    for (int k = 0; k < QuestionModel::MaxVariants; ++k) {
        int smaller = 0;
        for (int j = k + 1; j < QuestionModel::MaxVariants; ++j)
            smaller += o[size_t(j)] < o[size_t(k)];
        rank += smaller * f;
        if (QuestionModel::MaxVariants - 1 - k > 0)
            f /= QuestionModel::MaxVariants - 1 - k;
    }
    order = quint32(rank);
}

int Mark::variantTicks() const
{
    const QuestionDraw::Order o = shown();
    int bits = 0;
    for (int k = 0; k < QuestionModel::MaxVariants; ++k)
        if (ticked & (1 << k))
            bits |= 1 << o[size_t(k)];
    return bits;
}

int Mark::variantKeys() const
{
    const QuestionDraw::Order o = shown();
    int bits = 0;
    for (int k = 0; k < QuestionModel::MaxVariants; ++k)
        if (keyed & (1 << k))
            bits |= 1 << o[size_t(k)];
    return bits;
}

Outcome::Points Mark::points() const
{
    if (typed)
        return Scoring::typed(typedRight, int(worth));
    Scoring::Boxes t{}, k{};
    for (size_t b = 0; b < t.size(); ++b) {
        t[b] = ticked & (1 << b);
        k[b] = keyed & (1 << b);
    }
    return Scoring::points(Rules::Scoring(scoring), t, k,
                           {int(variants), bool(single), int(worth)});
}

Rules::Set rulesOf(const Journal::Record &r)
{
    return r.rulesSet ? r.rules : Rules::Set();
}

QVector<Mark> marks(const Journal::Record &r)
{
    QVector<Mark> out;
    out.reserve(r.answers.size());
    const Rules::Scoring scoring = rulesOf(r).scoring;
    for (const Journal::Answer &a : r.answers) {
        Mark m;
        m.setScoring(scoring);
        m.variants = quint32(qBound(0, a.variants, QuestionModel::MaxVariants));
        m.number = quint32(qBound<qint64>(0, a.number, Mark::MaxNumber));
        m.worth = quint32(qBound(1, a.worth, QuestionGrammar::MaxWorth));
        m.single = a.single;
        // The record keeps the file's order; a mark, the boxes as shown.
        QuestionDraw::Order order = a.order;
        quint32 ticked = 0, keyed = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t from = size_t(order[k]);
            ticked |= quint32(a.ticked[from]) << k;
            keyed |= quint32(a.keyed[from]) << k;
        }
        m.ticked = ticked;
        m.keyed = keyed;
        m.setOrder(order);
        m.answered = a.answered;
        m.typed = a.typed.has_value();
        m.typedRight = m.typed && Outcome::Points{a.points * Outcome::Points::Unit + a.fraction} ==
                                      Scoring::typed(true, a.worth);
        out << m;
    }
    return out;
}

std::vector<const QString *> typedTexts(const QVector<Mark> &marks,
                                        const QVector<QPair<qint32, QString>> &typed)
{
    std::vector<const QString *> out(size_t(marks.size()), nullptr);
    auto text = typed.cbegin();
    for (qsizetype i = 0; i < marks.size() && text != typed.cend(); ++i)
        if (marks[i].typed && text->first == marks[i].number)
            out[size_t(i)] = &(text++)->second;
    return out;
}

void rekey(QVector<Mark> &marks, const QuestionWords::File &key,
           const QVector<QPair<qint32, QString>> &typed)
{
    const std::vector<const QString *> texts = typedTexts(marks, typed);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        Mark &m = marks[i];
        const QuestionWords::Question *q = key.question(m.number);
        if (m.typed) {
            // Judged again by the key's forms; without them, or without what was typed, the
            // run's judgement stands.
            if (texts[size_t(i)] && q && q->typed && !q->accepted.isEmpty())
                m.typedRight = TypedAnswer::matches(*texts[size_t(i)], q->accepted);
            continue;
        }
        if (!q)
            continue;
        const int shown = qMin(QuestionModel::MaxVariants, int(q->variants.size()));
        const QuestionDraw::Order order = m.shown();
        quint32 keyed = 0;
        for (int k = 0; k < shown; ++k)
            if (q->keyed(order[size_t(k)]))
                keyed |= quint32(1) << k;
        m.keyed = keyed;
    }
}

Recount score(const QVector<Mark> &marks, qint64 maximum, Outcome::Ending endedBy,
              const Rules::Scale &scale)
{
    Recount c;
    c.maximum = maximum;
    Outcome::Points sum;
    for (const Mark &m : marks)
        if (m.answered)
            sum = sum + m.points();
    c.points = sum.floor();
    c.fraction = sum.fraction();
    c.grade = Outcome::graded(endedBy) ? Outcome::grade(sum, c.maximum, scale) : 0;
    return c;
}

Recount recount(const Journal::Record &r)
{
    return score(marks(r), maximumOf(r), r.endedBy, rulesOf(r).grades);
}

// On a lab's full screen: how many times the pupil switched to another window, as the
// pupil's PC counted; empty when it never did or did not count.
QString switchedAwayText(const Journal::Record &r)
{
    if (!r.switchedAway || *r.switchedAway == 0)
        return {};
    return QStringLiteral("переключался на другие окна: %1 (по данным ПК)")
        .arg(QuestionGrammar::plural(*r.switchedAway, "раз", "раза", "раз"));
}

QString disagreement(const Journal::Record &r)
{
    const Recount c = recount(r);
    if (c.points != r.points || c.fraction != r.fraction || c.maximum != r.maximum ||
        c.grade != r.grade)
        return QStringLiteral("не сходится с ответами: записано %1; по ответам %2")
            .arg(figures({r.points * Outcome::Points::Unit + r.fraction}, r.maximum, r.grade),
                 figures({c.points * Outcome::Points::Unit + c.fraction}, c.maximum, c.grade));
    const QVector<Mark> scored = marks(r);
    for (qsizetype i = 0; i < r.answers.size(); ++i) {
        const Journal::Answer &a = r.answers[i];
        const Outcome::Points recorded{a.points * Outcome::Points::Unit + a.fraction};
        if (a.answered && !(recorded == scored[i].points()))
            return QStringLiteral("за вопрос %1 записано баллов %2, по отметкам %3")
                .arg(a.number)
                .arg(recorded.shown(), scored[i].points().shown());
    }
    if (r.endedBy == Outcome::Ending::Finished) {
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
    add(marks(r), {r.points * Outcome::Points::Unit + r.fraction}, r.grade, graded(r));
    if (!graded(r))
        return;
    for (const Journal::Answer &a : r.answers)
        if (a.answered && a.typed && a.points == 0 && !a.typed->trimmed().isEmpty())
            addWrongTyped(a.number, *a.typed);
}

void Analysis::addWrongTyped(qint64 question, const QString &typed)
{
    // Shown by the first of its forms in order, whatever order the folder lists.
    auto &seen = m_typed[question][TypedAnswer::normalized(typed)];
    const QString form = typed.trimmed();
    if (seen.second++ == 0 || form < seen.first)
        seen.first = form;
}

void Analysis::add(const QVector<Mark> &marks, Outcome::Points points, int grade, bool graded)
{
    ++m_runs;
    ++m_grades[grade >= 2 && grade <= 5 ? grade : 0];
    // A run cut short says little about the questions it never reached.
    if (!graded)
        return;
    Scored s;
    s.total = points.sixtieths;
    for (const Mark &m : marks)
        if (m.answered)
            s.items.push_back({qint32(m.number), quint8(m.share()), quint8(m.variantTicks()),
                               quint8(m.variantKeys())});
    m_scored.append(s);
    ++m_totals[s.total];
}

void Analysis::ScoredCodec::encode(QByteArray &out, const Scored &s) const
{
    Spill::Out o(out);
    o.pod(s.total);
    o.pods(s.items.data(), qint32(s.items.size()));
}

bool Analysis::ScoredCodec::decode(const QByteArray &in, Scored &s) const
{
    Spill::In i(in);
    s.total = i.pod<qint64>();
    s.items.resize(size_t(i.count(sizeof(Item))));
    i.pods(s.items.data(), qint32(s.items.size()));
    return i.done();
}

namespace {
// A question's full points, in the sixtieths the analysis keeps.
constexpr qint64 WholeParts = Outcome::PointsPerQuestion * Outcome::Points::Unit;
} // namespace

QVector<QuestionStats> Analysis::questions() const
{
    struct Sums {
        qint64 n = 0, whole = 0;
        double x = 0, xx = 0, t = 0, tt = 0, tx = 0;
        qint64 wrong[QuestionModel::MaxVariants] = {};
        qint64 topN = 0, bottomN = 0, top[QuestionModel::MaxVariants] = {},
               bottom[QuestionModel::MaxVariants] = {};
    };
    std::map<qint64, Sums> sums; // by the question's number in the file
    // The thirds of the graded runs by their points; a tie at a border goes by order read:
    // of the runs with the top third's lowest total, the first ones read are in it, and of
    // those with the bottom third's highest, the last ones.
    const qint64 third = m_scored.size() / 3;
    struct Border {
        qint64 total = 0, in = 0; // the total at the border, how many of its runs are in
    } top, bottom;
    auto border = [third](auto from, auto to, Border &b) {
        qint64 left = third;
        for (auto it = from; it != to && left > 0; ++it) {
            b.total = it->first;
            b.in = std::min(left, it->second);
            left -= b.in;
        }
    };
    border(m_totals.crbegin(), m_totals.crend(), top);
    border(m_totals.cbegin(), m_totals.cend(), bottom);
    std::map<qint64, qint64> seen; // runs so far at each border's total
    for (const Scored &r : m_scored) {
        int group = 0; // 1 top, -1 bottom
        if (third > 0) {
            const qint64 before =
                r.total == top.total || r.total == bottom.total ? seen[r.total]++ : 0;
            if (r.total > top.total || (r.total == top.total && before < top.in))
                group = 1;
            else if (r.total < bottom.total ||
                     (r.total == bottom.total && before >= m_totals.at(r.total) - bottom.in))
                group = -1;
        }
        const double total = double(r.total);
        for (const Item &a : r.items) {
            Sums &s = sums[a.number];
            const double x = a.points;
            ++s.n;
            s.whole += a.points == WholeParts;
            s.x += x;
            s.xx += x * x;
            s.t += total;
            s.tt += total * total;
            s.tx += total * x;
            for (int v = 0; v < QuestionModel::MaxVariants; ++v) {
                const bool tick = a.ticks & (1 << v);
                if (tick && !(a.keys & (1 << v)))
                    ++s.wrong[v];
                if (group == 1)
                    s.top[v] += tick;
                else if (group == -1)
                    s.bottom[v] += tick;
            }
            s.topN += group == 1;
            s.bottomN += group == -1;
        }
    }
    QVector<QuestionStats> out;
    for (const auto &[number, s] : sums) {
        QuestionStats q;
        q.number = number;
        q.answers = s.n;
        const double n = double(s.n);
        q.facility = s.x / (double(WholeParts) * n);
        q.wholly = double(s.whole) / n;
        // The rest of the run: its total less this question's points.
        const double y = s.t - s.x, yy = s.tt - 2 * s.tx + s.xx, xy = s.tx - s.xx;
        const double vx = n * s.xx - s.x * s.x, vy = n * yy - y * y;
        if (vx > 1e-9 && vy > 1e-9)
            q.discrimination = (n * xy - s.x * y) / std::sqrt(vx * vy);
        for (int k = 0; k < QuestionModel::MaxVariants; ++k)
            if (s.wrong[k] > q.wrongTicks) {
                q.wrongTicks = s.wrong[k];
                q.wrongVariant = k + 1;
            }
        q.topRuns = s.topN;
        q.bottomRuns = s.bottomN;
        for (int v = 0; v < QuestionModel::MaxVariants; ++v) {
            if (s.topN)
                q.top[v] = double(s.top[v]) / double(s.topN);
            if (s.bottomN)
                q.bottom[v] = double(s.bottom[v]) / double(s.bottomN);
        }
        // The most typed; of equals, the first in the compared forms' order, whatever the
        // order the records were read in.
        if (const auto typed = m_typed.find(q.number); typed != m_typed.end())
            for (auto t = typed->second.cbegin(); t != typed->second.cend(); ++t)
                if (t.value().second > q.wrongTypedCount ||
                    (t.value().second == q.wrongTypedCount &&
                     TypedAnswer::normalized(t.value().first) <
                         TypedAnswer::normalized(q.wrongTyped))) {
                    q.wrongTypedCount = t.value().second;
                    q.wrongTyped = t.value().first;
                }
        out << q;
    }
    return out;
}

Reliability Analysis::reliability(qint64 questionCount) const
{
    Reliability r;
    r.items = questionCount;
    if (questionCount < 2 || questionCount > 100000)
        return r;
    const size_t k = size_t(questionCount);
    // Alpha needs the same questions in every run: those that answered each once.
    std::vector<double> sx(k, 0), sxx(k, 0), sw(k, 0), sww(k, 0);
    double st = 0, stt = 0, su = 0, suu = 0;
    std::vector<int> seen(k);
    for (const Scored &s : m_scored) {
        if (qint64(s.items.size()) != questionCount)
            continue;
        std::fill(seen.begin(), seen.end(), 0);
        bool whole = true;
        for (const Item &a : s.items)
            if (a.number < 1 || qint64(a.number) > questionCount || seen[size_t(a.number - 1)]++)
                whole = false;
        if (!whole)
            continue;
        ++r.runs;
        double t = 0, u = 0;
        for (const Item &a : s.items) {
            const size_t i = size_t(a.number - 1);
            const double x = a.points, w = a.points == WholeParts;
            sx[i] += x;
            sxx[i] += x * x;
            sw[i] += w;
            sww[i] += w * w;
            t += x;
            u += w;
        }
        st += t;
        stt += t * t;
        su += u;
        suu += u * u;
    }
    if (r.runs < 3)
        return r;
    const double n = double(r.runs);
    auto variance = [n](double s, double ss) { return ss / n - (s / n) * (s / n); };
    double vx = 0, vw = 0;
    for (size_t i = 0; i < k; ++i) {
        vx += variance(sx[i], sxx[i]);
        vw += variance(sw[i], sww[i]);
    }
    const double kk = double(k);
    const double vt = variance(st, stt), vu = variance(su, suu);
    if (vt > 1e-12)
        r.alpha = kk / (kk - 1) * (1 - vx / vt);
    if (vu > 1e-12)
        r.kr20 = kk / (kk - 1) * (1 - vw / vu);
    return r;
}

QString reliabilityReading(const Reliability &r)
{
    if (std::isnan(r.alpha))
        return r.runs < 3 ? QStringLiteral("мало прохождений со всеми вопросами, чтобы судить")
                          : QStringLiteral("баллы у всех одинаковы: судить не по чему");
    if (r.runs < 10)
        return QStringLiteral("прохождений меньше десяти: число пока мало что значит");
    if (r.alpha >= 0.8)
        return QStringLiteral("высокая: тест уверенно отделяет знающих от незнающих");
    if (r.alpha >= 0.7)
        return QStringLiteral("приемлемая: оценкам по тесту можно доверять");
    if (r.alpha >= 0.5)
        return QStringLiteral("сомнительная: одна оценка по этому тесту мало говорит, "
                              "проверьте вопросы с низким различением");
    return QStringLiteral("низкая: вопросы меряют разное или ответы похожи на угадывание; "
                          "проверьте ключ и вопросы с низким различением");
}

namespace {

// Every record file in dir, as readFolder; make turns a record into what take is handed, on
// the reading threads, so that the work a record costs is spread as its parsing is.
// With a feed, its records instead of the folder's files, parsed the same way.
template <typename Made, typename Make, typename Take, typename Skip>
bool readRecords(const QString &dir, Make make, Take take, Skip skipped, QString *why,
                 const Feed &feed = {})
{
    // A folder the teacher may not list would read as one without records.
#ifndef Q_OS_WIN
    if (DIR *d = feed ? nullptr : ::opendir(QFile::encodeName(dir).constData()))
        ::closedir(d);
    else if (!feed) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    if (!feed && !QDir(dir).isReadable()) {
        if (why)
            *why = QStringLiteral("нет доступа");
        return false;
    }
#endif
    // The listing is taken a batch at a time, never whole: a term's folder holds thousands.
    // A batch's files are read and parsed on several threads while the one before is handed
    // on, each in the folder's order, as if read one after another.
    struct Item {
        QString path, why;
        std::optional<Made> made;
        QByteArray bytes; // the feed's record
    };
    // make takes the record, or the file, the record and its bytes.
    auto made = [&make](const QString &file, Journal::Record &&r, const QByteArray &bytes) {
        if constexpr (std::is_invocable_v<Make, const QString &, Journal::Record &&,
                                          const QByteArray &>)
            return make(file, std::move(r), bytes);
        else
            return make(std::move(r));
    };
    auto load = [&made, &feed](Item &item) {
        if (feed) {
            if (item.bytes.size() > Journal::MaxRecordBytes)
                item.why = QStringLiteral("слишком большая запись");
            else if (std::optional<Journal::Record> r =
                         Journal::Record::fromJson(item.bytes, &item.why))
                item.made = made(item.path, std::move(*r), item.bytes);
            item.bytes = QByteArray();
            return;
        }
        QFile f(item.path);
        if (!f.open(QIODevice::ReadOnly)) {
            item.why = QStringLiteral("не читается: ") + f.errorString();
            return;
        }
        // The size of the open file, before a buffer is made for it.
        if (f.size() > Journal::MaxRecordBytes) {
            item.why = QStringLiteral("слишком большой файл");
            return;
        }
        // Never more than the size said: a file that grows meanwhile reads as cut short.
        const QByteArray bytes = f.read(f.size() + 1);
        if (std::optional<Journal::Record> r = Journal::Record::fromJson(bytes, &item.why))
            item.made = made(item.path, std::move(*r), bytes);
    };
    const int threads = qBound(1, QThread::idealThreadCount(), 8);
    auto parse = [&](std::vector<Item> &batch) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next++) < batch.size();)
                load(batch[i]);
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads && size_t(t) * 16 < batch.size(); ++t)
            helpers.emplace_back(work);
        work();
        for (std::thread &h : helpers)
            h.join();
    };
    constexpr size_t Batch = 512;
    QDirIterator it(feed ? QString() : dir, {QStringLiteral("*.json")}, QDir::Files);
    std::vector<std::pair<QString, QByteArray>> fed;
    QString feedError;
    auto fill = [&](std::vector<Item> &batch) {
        batch.clear();
        if (feed) {
            fed.clear();
            if (feedError.isEmpty())
                feedError = feed(fed, Batch);
            for (auto &[name, bytes] : fed)
                batch.push_back({std::move(name), {}, {}, std::move(bytes)});
            return;
        }
        while (batch.size() < Batch && it.hasNext())
            batch.push_back({it.next(), {}, {}, {}});
    };
    std::vector<Item> now, ahead;
    fill(now);
    parse(now);
    while (!now.empty()) {
        if (!feed)
            fill(ahead);
        {
            // A feed's next batch comes over the network: taken while this one is handed on.
            std::thread reading([&] {
                if (feed)
                    fill(ahead);
                parse(ahead);
            });
            // Joined however the hand-over ends.
            struct Join {
                std::thread &t;
                ~Join() { t.join(); }
            } join{reading};
            for (Item &item : now) {
                if (item.made)
                    take(item.path, *item.made);
                else
                    skipped(item.path, item.why);
                item.made.reset();
            }
        }
        std::swap(now, ahead);
    }
    if (!feedError.isEmpty()) {
        if (why)
            *why = feedError;
        return false;
    }
    return true;
}

} // namespace

bool readFolder(const QString &dir,
                const std::function<void(const QString &, const Journal::Record &)> &record,
                const std::function<void(const QString &, const QString &)> &skipped, QString *why)
{
    return readRecords<Journal::Record>(
        dir, [](Journal::Record &&r) { return std::move(r); }, record, skipped, why);
}

bool readFolder(const QString &dir,
                const std::function<QByteArray(const QString &file, const Journal::Record &,
                                               const QByteArray &bytes)> &work,
                const std::function<void(const QString &file, const Journal::Record &,
                                         QByteArray &&made)> &record,
                const std::function<void(const QString &file, const QString &why)> &skipped,
                QString *why)
{
    using Made = std::pair<Journal::Record, QByteArray>;
    return readRecords<Made>(
        dir,
        [&work](const QString &file, Journal::Record &&r, const QByteArray &bytes) {
            QByteArray out = work(file, r, bytes);
            return Made(std::move(r), std::move(out));
        },
        [&record](const QString &file, Made &m) { record(file, m.first, std::move(m.second)); },
        skipped, why);
}

Stamp::Stamp(const QDateTime &t)
{
    if (!t.isValid())
        return;
    m_msecs = t.toMSecsSinceEpoch();
    switch (t.timeSpec()) {
    case Qt::LocalTime: m_kind = Kind::Local; break;
    case Qt::UTC: m_kind = Kind::Utc; break;
    case Qt::OffsetFromUTC:
    case Qt::TimeZone:
        m_kind = Kind::Offset;
        m_offset = t.offsetFromUtc();
        break;
    }
}

QDateTime Stamp::dateTime() const
{
    switch (m_kind) {
    case Kind::Invalid: break;
    case Kind::Local: return QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::LocalTime);
    case Kind::Utc: return QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::UTC);
    case Kind::Offset: return QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::OffsetFromUTC, m_offset);
    }
    return {};
}

qint32 RowCodec::id(const QString &s)
{
    auto it = m_ids.constFind(s);
    if (it == m_ids.cend()) {
        it = m_ids.insert(s, qint32(m_strings.size()));
        m_strings.push_back(s);
    }
    return *it;
}

void RowCodec::encode(QByteArray &out, const RunRow &r)
{
    Spill::Out o(out);
    for (const QString *s :
         {&r.klass, &r.classKey, &r.host, &r.login, &r.file, &r.sha256, &r.rules, &r.remark})
        o.pod(id(*s));
    o.pod(qint32(r.endedBy));
    o.text(r.name);
    o.text(r.note);
    o.text(r.identity);
    o.pod(r.started);
    o.pod(r.ended);
    o.pod(r.points);
    o.pod(r.maximum);
    o.pod(qint32(r.fraction));
    o.pod(qint32(r.grade));
    o.pod(r.nowPoints);
    o.pod(qint32(r.nowFraction));
    o.pod(qint32(r.nowGrade));
    o.pod(r.scale);
    o.pod(qint32(r.regraded));
    o.pod(r.attempt);
    o.pod(r.read);
    o.pods(r.marks.constData(), qint32(r.marks.size()));
    o.pod(qint32(r.typed.size()));
    for (const auto &[number, typed] : r.typed) {
        o.pod(number);
        o.text(typed);
    }
}

bool RowCodec::decode(const QByteArray &in, RunRow &r) const
{
    Spill::In i(in);
    bool known = true;
    for (QString *s :
         {&r.klass, &r.classKey, &r.host, &r.login, &r.file, &r.sha256, &r.rules, &r.remark}) {
        const qint32 n = i.pod<qint32>();
        known = known && n >= 0 && size_t(n) < m_strings.size();
        *s = known ? m_strings[size_t(n)] : QString();
    }
    const std::optional<Outcome::Ending> ending = Outcome::fromIndex(i.pod<qint32>());
    known = known && ending;
    r.endedBy = ending.value_or(Outcome::Ending::Unfinished);
    r.name = i.text();
    r.note = i.text();
    r.identity = i.text();
    r.started = i.pod<Stamp>();
    r.ended = i.pod<Stamp>();
    r.points = i.pod<qint64>();
    r.maximum = i.pod<qint64>();
    r.fraction = i.pod<qint32>();
    r.grade = i.pod<qint32>();
    r.nowPoints = i.pod<qint64>();
    r.nowFraction = i.pod<qint32>();
    r.nowGrade = i.pod<qint32>();
    r.scale = i.pod<Rules::Scale>();
    r.regraded = i.pod<qint32>() != 0;
    r.attempt = i.pod<qint64>();
    r.read = i.pod<qint64>();
    r.marks.resize(i.count(sizeof(Mark)));
    i.pods(r.marks.data(), qint32(r.marks.size()));
    r.typed.resize(i.count(6));
    for (auto &[number, typed] : r.typed) {
        number = i.pod<qint32>();
        typed = i.text();
    }
    return known && i.done();
}

QString timeText(const QDateTime &t, bool seconds)
{
    const QDate d = t.date();
    if (!t.isValid() || d.year() < 1000 || d.year() > 9999)
        return t.toString(seconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                  : QStringLiteral("yyyy-MM-dd HH:mm"));
    // As toString writes it, without its calendar and locale: a row a run asks for it.
    const QTime h = t.time();
    char16_t s[19];
    auto put = [&s](int at, int v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            s[at + i] = char16_t(u'0' + v % 10);
    };
    put(0, d.year(), 4);
    s[4] = u'-';
    put(5, d.month(), 2);
    s[7] = u'-';
    put(8, d.day(), 2);
    s[10] = u' ';
    put(11, h.hour(), 2);
    s[13] = u':';
    put(14, h.minute(), 2);
    s[16] = u':';
    put(17, h.second(), 2);
    return QString(reinterpret_cast<const QChar *>(s), seconds ? 19 : 16);
}

qint64 RunRow::answered() const
{
    return std::count_if(marks.cbegin(), marks.cend(), [](const Mark &m) { return m.answered; });
}

qint64 RunRow::seconds() const
{
    return ended.isValid() ? qMax<qint64>(0, started.secsTo(ended)) : -1;
}

namespace {

// A file a record names is read only when it is an ordinary file of a question file's size:
// never a device or a pipe that would hang the report.
bool plainFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > FileSnapshot::WholeUpTo)
        return false;
#ifndef Q_OS_WIN
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
#endif
    return true;
}

QString variantText(const QuestionWords::File *words, qint64 number, int variant)
{
    const QuestionWords::Question *q = words ? words->question(number) : nullptr;
    return q && variant < q->variants.size() ? QuestionWords::shortened(q->variants[variant], 60)
                                             : QString();
}

QString wrongWords(const QuestionStats &q, const QuestionWords::File *words)
{
    const QString text =
        q.wrongVariant ? variantText(words, q.number, q.wrongVariant - 1) : QString();
    return text.isEmpty() ? wrongText(q) : wrongText(q) + QStringLiteral(": «%1»").arg(text);
}

int variantsOf(const QuestionWords::File *words, qint64 number)
{
    const QuestionWords::Question *q = words ? words->question(number) : nullptr;
    return q ? qMin(QuestionModel::MaxVariants, int(q->variants.size())) : 4;
}

QString meanText(double v)
{
    return decimal(v, 1);
}

QString pairText(const CopyPair &p)
{
    const RunRow &a = p.a, &b = p.b;
    return QStringLiteral("%1 и %2 (%3, %4): одинаковых неверных ответов %5 из %6 общих "
                          "вопросов; при независимых ответах так совпасть могло бы с "
                          "вероятностью %7")
        .arg(SafeText::terminal(a.name), SafeText::terminal(b.name), SafeText::terminal(a.klass),
             a.started.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(p.pair.same)
        .arg(p.pair.common)
        .arg(p.pair.chance < 1e-6 ? QStringLiteral("меньше 0,000001") : decimal(p.pair.chance, 6));
}

QString fastText(const RunRow &r)
{
    return QStringLiteral("%1 (%2, %3): %4 за %5 с, меньше %6 с на вопрос")
        .arg(SafeText::terminal(r.name), SafeText::terminal(r.klass), when(r.started),
             QuestionGrammar::plural(r.answered(), "вопрос", "вопроса", "вопросов"))
        .arg(r.seconds())
        .arg(int(Signs::FastSecondsPerQuestion));
}

QString textQuestions(const TestView &t)
{
    QString out =
        QStringLiteral("\nАнализ вопросов (по прохождениям с оценкой):\n") +
        cell(QStringLiteral("Вопрос"), 6, true) + cell(QStringLiteral("Ответов"), 9, true) +
        cell(QStringLiteral("Целиком"), 9, true) + cell(QStringLiteral("Решаемость"), 12, true) +
        cell(QStringLiteral("Различение"), 12, true) +
        QStringLiteral("  Чаще всего ошибочно отмечен\n");
    for (const QuestionStats &q : t.questions) {
        const bool suspect = suspectKey(q);
        const QString line =
            cell(QString::number(q.number), 6, true) + cell(QString::number(q.answers), 9, true) +
            cell(percent(q.wholly), 9, true) + cell(percent(q.facility), 12, true) +
            cell(decimal(q.discrimination, 2), 12, true) + QStringLiteral("  ") +
            cell(SafeText::terminal(wrongWords(q, t.words)), 18) +
            (suspect ? QStringLiteral("  ! ") + keyWarning(q) : QString());
        out += rightTrimmed(line) + QLatin1Char('\n');
        if (const QuestionWords::Question *w = t.words ? t.words->question(q.number) : nullptr)
            out += QStringLiteral("        «%1»\n")
                       .arg(SafeText::terminal(QuestionWords::headline(*w)));
    }
    // Without their words the variants are told on the page only: four numbers a question
    // say little in a terminal.
    if (t.words)
        out += QStringLiteral("\nВарианты: доля отметивших в верхней и нижней трети класса по "
                              "баллам\n");
    for (const QuestionStats &q : t.questions) {
        if (!q.topRuns || !t.words)
            continue;
        for (int v = 0; v < variantsOf(t.words, q.number); ++v) {
            const QString text = variantText(t.words, q.number, v);
            const QuestionWords::Question *w = t.words ? t.words->question(q.number) : nullptr;
            const bool key = w ? w->keyed(v) : false;
            out += rightTrimmed(cell(QStringLiteral("%1.%2").arg(q.number).arg(v + 1), 8, true) +
                                (key ? QStringLiteral("  +") : QStringLiteral("   ")) +
                                QStringLiteral("  верх ") + cell(percent(q.top[v]), 5, true) +
                                QStringLiteral("  низ ") + cell(percent(q.bottom[v]), 5, true) +
                                (text.isEmpty()
                                     ? QString()
                                     : QStringLiteral("  «%1»").arg(SafeText::terminal(text)))) +
                   QLatin1Char('\n');
        }
    }
    const Reliability &r = t.reliability;
    out += QStringLiteral("\nНадёжность теста: альфа Кронбаха %1, KR-20 %2 (%3): %4\n")
               .arg(decimal(r.alpha, 2), decimal(r.kr20, 2), onRuns(r.runs), reliabilityReading(r));
    return out;
}

QString textClasses(const TestView &t)
{
    QString out = QStringLiteral("\nКлассы:\n") + cell(QStringLiteral("Класс"), 8) +
                  cell(QStringLiteral("Прохождений"), 13, true) +
                  cell(QStringLiteral("Средний балл"), 14, true) +
                  cell(QStringLiteral("Средняя оценка"), 16, true) +
                  QStringLiteral("   «2»  «3»  «4»  «5»  без оценки\n");
    for (const ClassStats &c : t.classes)
        out += cell(SafeText::terminal(c.name), 8) + cell(QString::number(c.runs), 13, true) +
               cell(meanText(c.meanPoints), 14, true) + cell(decimal(c.meanGrade, 2), 16, true) +
               cell(QString::number(c.grades[2]), 6, true) +
               cell(QString::number(c.grades[3]), 5, true) +
               cell(QString::number(c.grades[4]), 5, true) +
               cell(QString::number(c.grades[5]), 5, true) +
               cell(QString::number(c.grades[0]), 12, true) + QLatin1Char('\n');
    return out;
}

QString textSigns(const TestView &t)
{
    if (t.copying.isEmpty() && t.fast.empty())
        return {};
    QString out =
        QStringLiteral("\nСтоит посмотреть (это повод поговорить, а не доказательство):\n");
    for (const CopyPair &p : t.copying)
        out += QStringLiteral("  - ") + pairText(p) + QLatin1Char('\n');
    for (const RunRow &r : t.fast)
        out += QStringLiteral("  - ") + fastText(r) + QLatin1Char('\n');
    return out;
}

// The test's section of the page, handed to write a part at a time: its table of runs has a
// row a run.
void htmlTest(const TestView &t, qint64 listed, const QString &outOfAnalysis,
              const std::function<void(const QString &)> &write)
{
    const bool regraded = !t.joinedSha.isEmpty();
    QString html =
        QStringLiteral("<section><h2>%1</h2><p>Вопросов: %2 · прохождений: %3%4 · SHA-256 "
                       "<code>%5</code></p>\n")
            .arg(SafeText::page(QFileInfo(t.file).fileName()))
            .arg(t.questionCount)
            .arg(listed)
            .arg(SafeText::page(outOfAnalysis), SafeText::page(t.sha256));
    if (t.words)
        html +=
            QStringLiteral("<p>Слова вопросов из файла <code>%1</code> (совпал по SHA-256).</p>\n")
                .arg(SafeText::page(t.wordsFrom));
    if (regraded)
        html += QStringLiteral("<p class=chg>Пересчитано по исправленному файлу <code>%1</code>: "
                               "прохождения по прежнему файлу (SHA-256 %2) оценены заново, "
                               "вопросы сверены %3; оценка изменилась у %4. Записи не "
                               "изменены.</p>\n")
                    .arg(SafeText::page(QDir::toNativeSeparators(t.keyFile)),
                         SafeText::page(t.joinedSha.join(QStringLiteral(", "))),
                         SafeText::page(t.joinedHow))
                    .arg(t.changedGrades);
    html +=
        QStringLiteral("<h3>Оценки</h3>%1\n<h3>Прохождения</h3>\n"
                       "<table><tr><th>Класс</th><th>Фамилия и имя</th><th>№</th><th>Дата</th>"
                       "<th>Баллы</th><th>Из</th><th>Оценка</th>%2<th>Время</th>"
                       "<th>Окончание</th><th>Замечание</th></tr>\n")
            .arg(histogram(t.analysis.grades()),
                 regraded ? QStringLiteral("<th>Было баллов</th><th>Была оценка</th>") : QString());
    write(html);
    html.clear();
    for (const RunRow &r : t.rows) {
        html += htmlRow(r, regraded);
        if (html.size() >= 32768) {
            write(html);
            html.clear();
        }
    }
    html +=
        QStringLiteral("</table>\n<h3>Классы</h3>\n<table><tr><th>Класс</th><th>Прохождений</th>"
                       "<th>Средний балл</th><th>Средняя оценка</th><th>«2»</th><th>«3»</th>"
                       "<th>«4»</th><th>«5»</th><th>Без оценки</th></tr>\n");
    for (const ClassStats &c : t.classes)
        html += QStringLiteral("<tr><td>%1</td><td class=n>%2</td><td class=n>%3</td>"
                               "<td class=n>%4</td><td class=n>%5</td><td class=n>%6</td>"
                               "<td class=n>%7</td><td class=n>%8</td><td class=n>%9</td></tr>\n")
                    .arg(SafeText::page(c.name), QString::number(c.runs), meanText(c.meanPoints),
                         decimal(c.meanGrade, 2), QString::number(c.grades[2]),
                         QString::number(c.grades[3]), QString::number(c.grades[4]),
                         QString::number(c.grades[5]), QString::number(c.grades[0]));
    html += QStringLiteral("</table>\n<h3>Вопросы</h3>%1\n<table><tr><th>Вопрос</th><th>Текст</th>"
                           "<th>Ответов</th><th>Решили целиком</th><th>Решаемость (доля "
                           "баллов)</th><th>Различение</th><th>Чаще всего ошибочно отмечен</th>"
                           "<th>Замечание</th></tr>\n")
                .arg(questionChart(t.questions));
    for (const QuestionStats &q : t.questions) {
        const bool suspect = suspectKey(q);
        const QuestionWords::Question *w = t.words ? t.words->question(q.number) : nullptr;
        html +=
            QStringLiteral("<tr%1><td class=n>%2</td><td class=w>%3</td><td class=n>%4</td>"
                           "<td class=n>%5</td><td class=n>%6</td><td class=n>%7</td>"
                           "<td class=w>%8</td><td class=w>%9</td></tr>\n")
                .arg(suspect ? QStringLiteral(" class=bad") : QString(), QString::number(q.number),
                     w ? SafeText::page(QuestionWords::headline(*w, 160)) : QString(),
                     QString::number(q.answers), percent(q.wholly), percent(q.facility),
                     decimal(q.discrimination, 2), SafeText::page(wrongWords(q, t.words)),
                     suspect ? keyWarning(q) : QString());
    }
    html +=
        QStringLiteral("</table>\n<h3>Варианты</h3><p>Доля отметивших вариант в верхней и "
                       "нижней трети класса по баллам: верный вариант сильные отмечают чаще "
                       "слабых, неверный — реже.</p>\n<table><tr><th>Вопрос</th><th>Вариант</th>"
                       "<th>Верный</th><th>Текст</th><th>Верхняя треть</th><th>Нижняя "
                       "треть</th></tr>\n");
    for (const QuestionStats &q : t.questions) {
        if (!q.topRuns)
            continue;
        const QuestionWords::Question *w = t.words ? t.words->question(q.number) : nullptr;
        for (int v = 0; v < variantsOf(t.words, q.number); ++v) {
            const bool key = w && w->keyed(v);
            // A wrong variant the strong tick more than the weak misleads the class.
            const bool misleads = w && !key && q.top[v] > q.bottom[v];
            html +=
                QStringLiteral("<tr%1><td class=n>%2</td><td class=n>%3</td><td>%4</td>"
                               "<td class=w>%5</td><td class=n>%6</td><td class=n>%7</td></tr>\n")
                    .arg(misleads ? QStringLiteral(" class=bad") : QString(),
                         QString::number(q.number), QString::number(v + 1),
                         w ? (key ? QStringLiteral("+") : QString()) : QStringLiteral("?"),
                         SafeText::page(variantText(t.words, q.number, v)), percent(q.top[v]),
                         percent(q.bottom[v]));
        }
    }
    const Reliability &r = t.reliability;
    html +=
        QStringLiteral(
            "</table>\n<p><strong>Надёжность теста:</strong> альфа Кронбаха %1, KR-20 %2 "
            "(%3): %4.</p>\n")
            .arg(decimal(r.alpha, 2), decimal(r.kr20, 2), onRuns(r.runs), reliabilityReading(r));
    if (!t.copying.isEmpty() || !t.fast.empty()) {
        html += QStringLiteral("<h3>Стоит посмотреть</h3><p>Это повод поговорить с учениками, а не "
                               "доказательство.</p><ul>\n");
        for (const CopyPair &p : t.copying)
            html += QStringLiteral("<li>%1</li>\n").arg(SafeText::page(pairText(p)));
        for (const RunRow &r : t.fast)
            html += QStringLiteral("<li>%1</li>\n").arg(SafeText::page(fastText(r)));
        html += QStringLiteral("</ul>\n");
    }
    write(html + QStringLiteral("</section>\n"));
}

} // namespace

namespace {} // namespace

std::optional<QString> nameKey(const QString &name)
{
    QString key = name;
    for (QChar &c : key) {
        // A surrogate is folded with its pair: such names are compared as they are.
        if (c.isSurrogate())
            return std::nullopt;
        c = c.toCaseFolded();
    }
    return key;
}

namespace {

// Pupils compared as their name, a line end and their class, code unit by code unit, the
// shorter first; without making that string for each comparison.
int comparePupils(const RunRow &a, const RunRow &b)
{
    auto at = [](const RunRow &r, qsizetype i) {
        const qsizetype n = r.name.size();
        return i < n ? r.name[i].unicode() : i == n ? u'\n' : r.klass[i - n - 1].unicode();
    };
    const qsizetype na = a.name.size() + 1 + a.klass.size();
    const qsizetype nb = b.name.size() + 1 + b.klass.size();
    for (qsizetype i = 0, n = std::min(na, nb); i < n; ++i)
        if (const char16_t x = at(a, i), y = at(b, i); x != y)
            return int(x) - int(y);
    return na < nb ? -1 : na > nb;
}

// A row with its name's key, made again as the row is read back, for the sort by class.
struct Keyed {
    RunRow row;
    std::optional<QString> name;
};
struct KeyedCodec {
    std::shared_ptr<RowCodec> rows;
    void encode(QByteArray &out, const Keyed &k) const { rows->encode(out, k.row); }
    bool decode(const QByteArray &in, Keyed &k) const
    {
        if (!rows->decode(in, k.row))
            return false;
        k.name = nameKey(k.row.name);
        return true;
    }
};

// Two rows' classes, then names, in the report's order.
int compareClassAndName(const Keyed &a, const Keyed &b)
{
    if (const int c = QString::compare(a.row.classKey, b.row.classKey))
        return c;
    return a.name && b.name ? QString::compare(*a.name, *b.name)
                            : QString::compare(a.row.name, b.row.name, Qt::CaseInsensitive);
}

// The rows by class, then name, then start, in the order read where all three agree, sorted
// on disk: a term's rows are not held at once. Each pupil's attempts at the test are
// numbered by start; with a choice, only the attempt that counts stays. A run taken under
// other rules than most of the test's is remarked on.
QString orderRows(TestView &t, Attempts which)
{
    QString usual;
    qint64 most = 0;
    for (auto it = t.rulesRuns.cbegin(); it != t.rulesRuns.cend(); ++it)
        if (it.value() > most || (it.value() == most && it.key() < usual)) {
            most = it.value();
            usual = it.key();
        }
    QHash<QString, QString> remarks;
    auto remark = [&](const QString &rules) {
        auto it = remarks.constFind(rules);
        if (it == remarks.cend())
            it = remarks.insert(rules, QStringLiteral("правила не как у других: %1").arg(rules));
        return *it;
    };
    const std::shared_ptr<RowCodec> codec = t.rows.codec();
    auto byClass = [](const Keyed &a, const Keyed &b) {
        if (const int c = compareClassAndName(a, b))
            return c < 0;
        const qint64 x = a.row.started.toMSecsSinceEpoch(), y = b.row.started.toMSecsSinceEpoch();
        return x != y ? x < y : a.row.read < b.row.read;
    };
    Spill::Sorter<Keyed, KeyedCodec, decltype(byClass)> classes(
        std::make_shared<KeyedCodec>(KeyedCodec{codec}), byClass);
    qint64 read = 0;
    for (RunRow &r : t.rows) {
        r.read = read++;
        std::optional<QString> name = nameKey(r.name);
        classes.add({std::move(r), std::move(name)});
    }
    const Spill::File<Keyed, KeyedCodec> sorted = classes.finish();
    RowFile rows(codec);
    if (!t.rows.ok() || !sorted.ok())
        rows.fail();
    // A pupil's runs (the same name and class) lie among those of one class and name as the
    // order compares them, by start: numbered, and the one that counts chosen, a block of
    // such runs at a time.
    std::vector<Keyed> block;
    auto close = [&] {
        std::vector<size_t> pupil(block.size()), chosen;
        std::vector<qint64> attempts;
        for (size_t k = 0; k < block.size(); ++k) {
            size_t p = 0;
            while (p < chosen.size() && comparePupils(block[chosen[p]].row, block[k].row) != 0)
                ++p;
            if (p == chosen.size()) {
                chosen.push_back(k);
                attempts.push_back(0);
            }
            pupil[k] = p;
            block[k].row.attempt = ++attempts[p];
            const RunRow &now = block[k].row, &was = block[chosen[p]].row;
            if (which == Attempts::Last ||
                (which == Attempts::Best && now.now().sixtieths > was.now().sixtieths))
                chosen[p] = k;
        }
        // The PC of each pupil's first attempt; the others' are named when they differ, and
        // the attempts left out are named on the one kept.
        std::vector<QString> firstHost(chosen.size()), dropped(chosen.size());
        std::vector<bool> seen(chosen.size(), false);
        for (size_t k = 0; k < block.size(); ++k) {
            RunRow &r = block[k].row;
            const size_t p = pupil[k];
            if (!seen[p]) {
                seen[p] = true;
                firstHost[p] = r.host;
            } else if (!r.host.isEmpty() && r.host != firstHost[p]) {
                r.identity = QStringLiteral("с другого компьютера: %1").arg(r.host);
            }
            if (which != Attempts::All && chosen[p] != k)
                dropped[p] +=
                    QStringLiteral("%1не учтена попытка %2: %3, %4, %5 из %6, %7")
                        .arg(dropped[p].isEmpty() ? QString() : QStringLiteral("; "))
                        .arg(r.attempt)
                        .arg(timeText(r.started))
                        .arg(r.host.isEmpty() ? QStringLiteral("компьютер не записан") : r.host)
                        .arg(pointsText(r))
                        .arg(r.maximum)
                        .arg(r.nowGrade ? QStringLiteral("оценка %1").arg(r.nowGrade)
                                        : QStringLiteral("без оценки"));
        }
        for (size_t k = 0; k < block.size(); ++k) {
            if (which != Attempts::All && chosen[pupil[k]] != k)
                continue;
            RunRow &r = block[k].row;
            if (!dropped[pupil[k]].isEmpty())
                r.identity +=
                    (r.identity.isEmpty() ? QString() : QStringLiteral("; ")) + dropped[pupil[k]];
            if (r.rules != usual)
                r.remark = remark(r.rules);
            rows.append(r);
        }
        block.clear();
    };
    for (Keyed &k : sorted) {
        if (!block.empty() && compareClassAndName(block.back(), k) != 0)
            close();
        block.push_back(std::move(k));
    }
    close();
    if (!sorted.ok())
        rows.fail();
    t.rows = std::move(rows);
    return t.rulesRuns.size() > 1 ? usual : QString();
}

// A run's answers as the copying check compares them.
QVector<Signs::Answer> signAnswers(const RunRow &r)
{
    QVector<Signs::Answer> out;
    for (const Mark &m : r.marks)
        if (m.answered)
            out.append({qint32(m.number), quint8(m.variantTicks()), m.wholly()});
    return out;
}

// A run for the copying check, kept on disk until its group (a class on a day) is compared.
struct SignRun {
    qint32 group = 0;
    qint32 row = 0;
    QVector<Signs::Answer> answers;
};
struct SignCodec {
    void encode(QByteArray &out, const SignRun &r) const
    {
        Spill::Out o(out);
        o.pod(r.group);
        o.pod(r.row);
        o.pods(r.answers.constData(), qint32(r.answers.size()));
    }
    bool decode(const QByteArray &in, SignRun &r) const
    {
        Spill::In i(in);
        r.group = i.pod<qint32>();
        r.row = i.pod<qint32>();
        r.answers.resize(i.count(sizeof(Signs::Answer)));
        i.pods(r.answers.data(), qint32(r.answers.size()));
        return i.done();
    }
};

// The test's sorted rows gone through once: the analysis, the classes, the runs too fast and
// the runs compared for copying (their answers sorted on disk by group); then the analysis's
// own two passes, and the rows of the pairs found fetched.
void analyse(TestView &t, const QHash<QString, QString> &classNames)
{
    Signs::Copying copying;
    auto byGroup = [](const SignRun &a, const SignRun &b) {
        return a.group != b.group ? a.group < b.group : a.row < b.row;
    };
    Spill::Sorter<SignRun, SignCodec, decltype(byGroup)> signs(std::make_shared<SignCodec>(),
                                                               byGroup);
    QHash<QPair<QString, QDate>, int> groups;
    // Per class of the sorted rows: the runs, and the means over those with a grade.
    QString key;
    double points = 0, grades = 0;
    auto close = [&] {
        if (!t.classes.isEmpty() && t.classes.last().graded) {
            t.classes.last().meanPoints = points / double(t.classes.last().graded);
            t.classes.last().meanGrade = grades / double(t.classes.last().graded);
        }
    };
    qint32 i = 0;
    for (const RunRow &r : t.rows) {
        const qint32 row = i++;
        if (t.classes.isEmpty() || r.classKey != key) {
            close();
            key = r.classKey;
            t.classes << ClassStats{};
            t.classes.last().key = key;
            t.classes.last().name = classNames.value(key, r.klass);
            points = grades = 0;
        }
        // A run whose figures disagree with its answers is listed, flagged, and counted nowhere.
        if (!r.note.isEmpty())
            continue;
        ClassStats &c = t.classes.last();
        ++c.runs;
        ++c.grades[r.nowGrade >= 2 && r.nowGrade <= 5 ? r.nowGrade : 0];
        if (r.nowGrade) {
            ++c.graded;
            points += double(r.now().sixtieths) / double(Outcome::Points::Unit);
            grades += r.nowGrade;
        }
        const bool isGraded = Outcome::graded(r.endedBy);
        t.analysis.add(r.marks, r.now(), r.nowGrade, isGraded);
        if (isGraded) {
            const std::vector<const QString *> typed = typedTexts(r.marks, r.typed);
            for (qsizetype m = 0; m < r.marks.size(); ++m)
                if (typed[size_t(m)] && r.marks[m].answered && !r.marks[m].typedRight &&
                    !typed[size_t(m)]->trimmed().isEmpty())
                    t.analysis.addWrongTyped(r.marks[m].number, *typed[size_t(m)]);
        }
        const QPair<QString, QDate> group{r.classKey, r.started.date()};
        auto g = groups.constFind(group);
        if (g == groups.cend())
            g = groups.insert(group, int(groups.size()));
        SignRun run{*g, row, signAnswers(r)};
        copying.count(run.answers);
        signs.add(std::move(run));
        if (Signs::tooFast(r.seconds(), r.answered()))
            t.fast.push_back(r);
    }
    close();
    const auto byGroups = signs.finish();
    std::vector<std::pair<int, QVector<Signs::Answer>>> members;
    qint32 current = -1;
    for (SignRun &r : byGroups) {
        if (r.group != current) {
            if (!members.empty())
                copying.group(std::move(members));
            members.clear();
            current = r.group;
        }
        members.emplace_back(r.row, std::move(r.answers));
    }
    if (!members.empty())
        copying.group(std::move(members));
    const QVector<Signs::Pair> pairs = copying.pairs();
    QHash<qint32, RunRow> paired;
    for (const Signs::Pair &p : pairs)
        paired.insert(p.a, {}), paired.insert(p.b, {});
    if (!paired.isEmpty()) {
        qint32 n = 0;
        for (const RunRow &r : t.rows)
            if (auto it = paired.find(n++); it != paired.end())
                *it = r;
    }
    for (const Signs::Pair &p : pairs)
        t.copying << CopyPair{paired.value(p.a), paired.value(p.b), p};
    t.questions = t.analysis.questions();
    t.reliability = t.analysis.reliability(t.questionCount);
    if (!byGroups.ok())
        t.rows.fail();
}

} // namespace

int run(const Options &o, QIODevice &outDevice, QIODevice &errDevice)
{
    Sink out{outDevice}, err{errDevice};
    if (!o.feed && !QFileInfo(o.dir).isDir()) {
        err << QStringLiteral("ошибка: папки результатов %1 нет\n").arg(shownPath(o.dir));
        return 1;
    }
    // The files the teacher named are read before anything is written.
    std::unique_ptr<QuestionWords::File> questions, key;
    for (auto [file, path] :
         {std::make_pair(&questions, o.questions), std::make_pair(&key, o.key)}) {
        if (path.isEmpty())
            continue;
        QString why;
        std::optional<QuestionWords::File> f =
            plainFile(path) ? QuestionWords::read(path, &why) : std::nullopt;
        if (!f) {
            err << QStringLiteral("ошибка: файл вопросов %1 не прочитать: %2\n")
                       .arg(shownPath(path), why.isEmpty() ? QStringLiteral("это не обычный файл")
                                                           : SafeText::terminal(why));
            return 1;
        }
        *file = std::make_unique<QuestionWords::File>(std::move(*f));
    }
    if (!o.pdf.isEmpty() && !AnswerSheets::canPaint()) {
        err << QStringLiteral("ошибка: %1 не записать: PDF рисуется только с графической "
                              "системой Qt\n")
                   .arg(SafeText::terminal(o.pdf));
        return 1;
    }
#ifndef ORMIVAR_XLSX
    if (!o.xlsx.isEmpty()) {
        err << QStringLiteral("ошибка: %1 не записать: программа собрана без libxlsxwriter\n")
                   .arg(SafeText::terminal(o.xlsx));
        return 1;
    }
#endif
    // Every file is opened before the folder is read: a wrong name is told at once.
    std::unique_ptr<Target> csv, page, pdf, xlsx;
    for (auto [target, path] : {std::make_pair(&csv, o.csv), std::make_pair(&page, o.html),
                                std::make_pair(&pdf, o.pdf), std::make_pair(&xlsx, o.xlsx)}) {
        if (path.isEmpty())
            continue;
        *target = std::make_unique<Target>(path);
        if (!(*target)->open()) {
            err << QStringLiteral("ошибка: %1 не записать: %2\n")
                       .arg(shownPath(path), (*target)->error());
            return 1;
        }
    }

    // A test is its file's hash and its number of questions: a record that claims the hash
    // of a real test with another count stands apart rather than adding rows to it.
    std::map<std::pair<QString, qint64>, TestView> tests;
    std::map<std::pair<QString, qint64>, QSet<QString>> namedFiles;
    Rows skippedRows;
    qint64 skippedCount = 0;
    QString listError;
    // How each class was spelled, by the form it is compared in.
    QHash<QString, QMap<QString, qint64>> spellings;
    // A record as its row, made on the reading threads; the rows' file keeps what repeats once.
    struct Made {
        RunRow row;
        QString questionFile;
        qint64 questionCount = 0;
    };
    const bool listed = readRecords<Made>(
        o.dir,
        [](Journal::Record &&r) {
            Made m;
            m.questionFile = std::move(r.questionFile);
            m.questionCount = r.questionCount;
            RunRow &row = m.row;
            row.classKey = ClassName::key(r.klass);
            row.klass = std::move(r.klass);
            row.name = std::move(r.name);
            row.host = std::move(r.host);
            row.login = std::move(r.login);
            row.endedBy = r.endedBy;
            row.sha256 = std::move(r.sha256);
            row.started = r.started;
            row.ended = r.ended;
            row.points = row.nowPoints = r.points;
            row.fraction = row.nowFraction = r.fraction;
            row.scale = rulesOf(r).grades;
            row.rules = rulesWords(r);
            row.maximum = r.maximum;
            row.grade = row.nowGrade = r.grade;
            row.note = disagreement(r);
            if (const QString away = switchedAwayText(r); !away.isEmpty())
                row.note = row.note.isEmpty() ? away : row.note + QStringLiteral("; ") + away;
            row.marks = marks(r);
            for (qsizetype i = 0; i < row.marks.size(); ++i)
                if (row.marks[i].typed)
                    row.typed.append({qint32(row.marks[i].number), *r.answers[i].typed});
            return m;
        },
        [&](const QString &, Made &m) {
            RunRow &row = m.row;
            const std::pair<QString, qint64> id{row.sha256, m.questionCount};
            TestView &t = tests[id];
            t.file = m.questionFile;
            t.sha256 = id.first;
            t.questionCount = m.questionCount;
            QSet<QString> &named = namedFiles[id];
            if (named.size() < 4)
                named.insert(t.file);
            ++spellings[row.classKey][row.klass];
            row.file = t.file;
            row.sha256 = t.sha256;
            t.disagreeing += !row.note.isEmpty();
            ++t.rulesRuns[row.rules];
            t.rows.append(row);
        },
        [&](const QString &file, const QString &why) {
            ++skippedCount;
            err << QStringLiteral("предупреждение: %1: пропущен: %2\n")
                       .arg(shownPath(file), SafeText::terminal(why));
            if (page)
                skippedRows << QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                                   .arg(SafeText::page(QFileInfo(file).fileName()),
                                        SafeText::page(why));
        },
        &listError, o.feed);
    if (!listed && o.feed) {
        err << QStringLiteral("ошибка: архив %1 не прочитать: %2\n")
                   .arg(SafeText::terminal(o.source), SafeText::terminal(listError));
        return 1;
    }
    if (!listed) {
        err << QStringLiteral("ошибка: папку результатов %1 не прочитать: %2\n")
                   .arg(shownPath(o.dir), listError);
        return 1;
    }

    // The questions' words: the file the teacher named, or one a record names, whichever
    // has the test's hash.
    std::map<QString, std::unique_ptr<QuestionWords::File>> read;
    for (auto &[id, t] : tests) {
        if (questions && questions->sha256 == t.sha256) {
            t.words = questions.get();
            t.wordsFrom = questions->path;
            continue;
        }
        for (const QString &path : namedFiles[id]) {
            auto it = read.find(path);
            if (it == read.end()) {
                std::optional<QuestionWords::File> f =
                    plainFile(path) ? QuestionWords::read(path) : std::nullopt;
                it = read.emplace(path, f ? std::make_unique<QuestionWords::File>(std::move(*f))
                                          : nullptr)
                         .first;
            }
            if (it->second && it->second->sha256 == t.sha256) {
                t.words = it->second.get();
                t.wordsFrom = path;
                break;
            }
        }
    }

    // A corrected key: the runs of the old file are scored again and join the new file's.
    if (key) {
        const std::pair<QString, qint64> id{key->sha256, qint64(key->questions.size())};
        std::vector<std::pair<QString, qint64>> joined;
        for (auto &[other, t] : tests) {
            if (other == id || other.second != id.second)
                continue;
            const bool byWords = t.words && t.words->sameWords(*key);
            const bool byName =
                !t.words && QFileInfo(t.file).fileName().compare(QFileInfo(key->path).fileName(),
                                                                 Qt::CaseInsensitive) == 0;
            if (byWords || byName)
                joined.push_back(other);
            else if (t.words && QFileInfo(t.file).fileName() == QFileInfo(key->path).fileName())
                err << QStringLiteral("предупреждение: %1: вопросы или варианты не те, что в %2: "
                                      "этот тест не пересчитан\n")
                           .arg(shownPath(t.file), shownPath(key->path));
        }
        if (joined.empty() && !tests.count(id))
            err << QStringLiteral("предупреждение: %1 не подошёл ни к одному тесту в папке: "
                                  "пересчитывать нечего\n")
                       .arg(shownPath(key->path));
        if (!joined.empty()) {
            TestView &k = tests[id];
            k.file = key->path;
            k.sha256 = key->sha256;
            k.questionCount = id.second;
            k.words = key.get();
            k.wordsFrom = key->path;
            k.keyFile = key->path;
            for (const auto &other : joined) {
                TestView &t = tests[other];
                k.joinedSha << t.sha256.left(12) + QChar(0x2026);
                const QString how = t.words ? QStringLiteral("по тексту вопросов и вариантов")
                                            : QStringLiteral("по имени файла и числу вопросов "
                                                             "(прежнего файла нет)");
                if (!k.joinedHow.contains(how))
                    k.joinedHow += (k.joinedHow.isEmpty() ? QString() : QStringLiteral(", ")) + how;
                for (RunRow &r : t.rows) {
                    r.regraded = true;
                    if (r.note.isEmpty()) {
                        rekey(r.marks, *key, r.typed);
                        const Recount c = score(r.marks, r.maximum, r.endedBy, r.scale);
                        r.nowPoints = c.points;
                        r.nowFraction = c.fraction;
                        r.nowGrade = c.grade;
                        k.changedGrades += r.nowGrade != r.grade;
                    }
                    k.rows.append(r);
                }
                if (!t.rows.ok())
                    k.rows.fail();
                for (auto n = t.rulesRuns.cbegin(); n != t.rulesRuns.cend(); ++n)
                    k.rulesRuns[n.key()] += n.value();
                k.disagreeing += t.disagreeing;
                tests.erase(other);
            }
        }
    }

    // A class as most of its runs spelled it; the other spellings are named once.
    QHash<QString, QString> classNames;
    QStringList merged;
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        QString best;
        qint64 most = -1;
        // On a tie, the spelling that is already in the compared form: «10А», not «10 а».
        for (auto s = it.value().cbegin(); s != it.value().cend(); ++s)
            if (s.value() > most || (s.value() == most && s.key() == it.key())) {
                most = s.value();
                best = s.key();
            }
        classNames.insert(it.key(), best);
        if (it.value().size() > 1) {
            QStringList others;
            for (auto s = it.value().cbegin(); s != it.value().cend(); ++s)
                if (s.key() != best)
                    others << QStringLiteral("«%1»").arg(SafeText::terminal(s.key()));
            merged << QStringLiteral("%1 считаются классом «%2»")
                          .arg(others.join(QStringLiteral(", ")), SafeText::terminal(best));
        }
    }
    merged.sort();

    for (auto &[id, t] : tests) {
        t.usualRules = orderRows(t, o.attempts);
        analyse(t, classNames);
    }

    std::vector<const TestView *> views;
    for (const auto &[id, t] : tests)
        views.push_back(&t);
    // The workbook is made on a thread of its own while the rest is written: both only read
    // the tests from here on.
    // Its file is the thread's alone until it is joined.
    std::thread workbook;
#ifdef ORMIVAR_XLSX
    bool xlsxMade = false;
    QString xlsxWhy;
    if (xlsx)
        workbook = std::thread([&] {
            xlsxMade = Workbook::xlsx(
                views,
                [&](const QByteArray &bytes) {
                    xlsx->write(bytes);
                    return xlsx->ok();
                },
                &xlsxWhy);
        });
#endif
    struct Join {
        std::thread &t;
        ~Join()
        {
            if (t.joinable())
                t.join();
        }
    } joinWorkbook{workbook};

    out << (o.source.isEmpty() ? QStringLiteral("Результаты из %1: тестов %2\n")
                               : QStringLiteral("Результаты из архива %1: тестов %2\n"))
               .arg(SafeText::terminal(o.source.isEmpty() ? QDir::toNativeSeparators(o.dir)
                                                          : o.source))
               .arg(tests.size());
    for (const QString &m : merged)
        out << QStringLiteral("Классы %1.\n").arg(m);
    // The page is written as it is made: with every pupil's sheet it is large.
    bool rowsLost = skippedRows.failed;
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
        QString mergedText;
        for (const QString &m : merged)
            mergedText += QStringLiteral("<p>Классы %1.</p>\n").arg(SafeText::page(m));
        // No script, frame, outside file or form, whatever a record might smuggle in.
        page->write(
            QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                           "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
                           "style-src 'unsafe-inline'; img-src data:; form-action 'none'\">"
                           "<title>Ормивар: результаты</title><style>"
                           "body{font-family:sans-serif;margin:2em;color:#222}"
                           "table{border-collapse:collapse;margin:.5em 0 1.5em}"
                           "td,th{border:1px solid #bbb;padding:.2em .6em;white-space:nowrap}"
                           "th{background:#eee}.w{white-space:normal;min-width:12em}"
                           ".n{text-align:right}.bad{background:#fdd}.chg{background:#ffd}"
                           "svg text{font-size:13px}%3"
                           "</style></head><body>\n<h1>Ормивар: результаты</h1><p>%1</p>\n%4%2")
                .arg(o.source.isEmpty()
                         ? QStringLiteral("Папка: <code>%1</code>")
                               .arg(SafeText::page(QDir::toNativeSeparators(o.dir)))
                         : QStringLiteral("Архив: <code>%1</code>").arg(SafeText::page(o.source)),
                     skippedSection, o.sheets ? AnswerSheets::css() : QString(), mergedText));
    }
    for (auto &[id, t] : tests) {
        const qint64 listedRuns = qint64(t.rows.size());
        const QString outOfAnalysis =
            t.disagreeing ? QStringLiteral(" (баллы не сходятся с ответами: %1, в анализ не вошли)")
                                .arg(t.disagreeing)
                          : QString();
        out << QStringLiteral("\nТест: %1 (вопросов: %2, SHA-256 %3…)\n")
                   .arg(shownPath(t.file))
                   .arg(t.questionCount)
                   .arg(t.sha256.left(12));
        if (t.words && t.wordsFrom != t.file)
            out << QStringLiteral("Слова вопросов из %1 (совпал по SHA-256)\n")
                       .arg(SafeText::terminal(t.wordsFrom));
        if (!t.joinedSha.isEmpty())
            out << QStringLiteral("Пересчитано по исправленному файлу: прохождения по прежнему "
                                  "(SHA-256 %1) оценены заново, вопросы сверены %2; оценка "
                                  "изменилась у %3. Записи не изменены.\n")
                       .arg(t.joinedSha.join(QStringLiteral(", ")), t.joinedHow)
                       .arg(t.changedGrades);
        if (!t.usualRules.isEmpty())
            out << QStringLiteral("Правила: %1\n").arg(SafeText::terminal(t.usualRules));
        out << QStringLiteral("Прохождений: %1%2\n\n").arg(listedRuns).arg(outOfAnalysis);
        out << cell(QStringLiteral("Класс"), 8) + QLatin1Char(' ') +
                   cell(QStringLiteral("Фамилия и имя"), 30) + QLatin1Char(' ') +
                   cell(QStringLiteral("№"), 3, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Дата"), 16) + QLatin1Char(' ') +
                   cell(QStringLiteral("Баллы"), 6, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Из"), 5, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Оценка"), 6, true) + QLatin1Char(' ') +
                   cell(QStringLiteral("Время"), 7, true) + QStringLiteral("  Окончание\n");
        for (const RunRow &r : t.rows)
            out << textRow(r);
        out << textClasses(t) << textQuestions(t) << textSigns(t);
        if (page) {
            htmlTest(t, listedRuns, outOfAnalysis, [&](const QString &s) { page->write(s); });
            if (o.sheets)
                AnswerSheets::html(t, [&](const QByteArray &s) { page->write(s); });
        }
    }
    if (skippedCount)
        out << QStringLiteral("\nПропущено файлов: %1 (см. предупреждения)\n").arg(skippedCount);
    if (page)
        page->write(QStringLiteral("</body></html>\n"));

    if (csv) {
        const QChar sep = o.separator;
        auto row = [&](const QStringList &fields) {
            QStringList cells;
            for (const QString &f : fields)
                cells << SafeText::csv(f);
            csv->write(cells.join(sep) + QStringLiteral("\r\n"));
        };
        // The mark tells a spreadsheet the file is UTF-8.
        csv->write(QByteArray("\xEF\xBB\xBF"));
        row({QStringLiteral("Класс"), QStringLiteral("Фамилия и имя"), QStringLiteral("Начало"),
             QStringLiteral("Баллы"), QStringLiteral("Максимум"), QStringLiteral("Оценка"),
             QStringLiteral("Время, с"), QStringLiteral("Окончание"),
             QStringLiteral("Файл вопросов"), QStringLiteral("SHA-256 теста"),
             QStringLiteral("Компьютер"), QStringLiteral("Пользователь"), QStringLiteral("Попытка"),
             QStringLiteral("Правила"), QStringLiteral("Замечание")});
        for (const auto &[id, t] : tests)
            for (const RunRow &r : t.rows)
                row({r.klass, r.name, timeText(r.started, true), pointsText(r),
                     QString::number(r.maximum),
                     r.nowGrade ? QString::number(r.nowGrade) : QString(),
                     r.seconds() < 0 ? QString() : QString::number(r.seconds()),
                     Outcome::teacherWord(r.endedBy), r.file, r.sha256, r.host, r.login,
                     QString::number(r.attempt), r.remark, rowNote(r, false)});
    }

    int status = 0;
    auto failed = [&](const QString &what, const QString &why) {
        err << QStringLiteral("ошибка: %1 не записан: %2\n").arg(what, why);
        status = 1;
    };
    if (pdf) {
        QString why;
        // Written as it is drawn, whole under its name only once finished.
        if (!AnswerSheets::pdf(
                views,
                [&](const QByteArray &bytes) {
                    pdf->write(bytes);
                    return pdf->ok();
                },
                &why)) {
            failed(shownPath(pdf->path()), pdf->ok() ? why : pdf->error());
            pdf.reset(); // the old file, if any, stays
        }
    }
#ifdef ORMIVAR_XLSX
    if (xlsx) {
        workbook.join();
        if (!xlsxMade) {
            failed(shownPath(xlsx->path()), xlsx->ok() ? xlsxWhy : xlsx->error());
            xlsx.reset();
        }
    }
#endif
    for (const auto &[id, t] : tests)
        rowsLost |= !t.rows.ok() || !t.analysis.ok();
    if (rowsLost)
        err << QStringLiteral("ошибка: временный файл отчёта не записан (%1): отчёт неполон\n")
                   .arg(shownPath(QDir::tempPath()));
    if (rowsLost)
        status = 1;
    // A report cut short is not written: the old file, if any, stays as it was.
    for (Target *target : {csv.get(), page.get(), pdf.get(), xlsx.get()})
        if (target && (rowsLost || !target->finish()))
            failed(shownPath(target->path()),
                   rowsLost ? QStringLiteral("отчёт неполон") : target->error());
    if (out.failed) {
        err << QStringLiteral("ошибка: отчёт не выведен целиком: вывод не принимает запись\n");
        status = 1;
    }
    return status;
}

} // namespace Report
