// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Journal.h"

#include "base/Console.h"
#include "questions/QuestionGrammar.h"
#include "run/Outcome.h"
#include "run/ReviewLog.h"
#include "run/TypedAnswer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Journal {

Answer answerOf(qint64 number, const Scoring::Boxes &ticked, const Scoring::Boxes &keyed,
                const QuestionDraw::Order &order, Outcome::Points points, int variants,
                bool answered, const std::optional<QString> &typed, const QString &pictureSha256,
                bool single, int worth)
{
    Answer a;
    a.number = number;
    const size_t boxes = size_t(Scoring::scoredBoxes(variants));
    for (size_t box = 0; box < boxes && box < order.size(); ++box) {
        // A box's variant is one of the boxes scored, whatever order came in.
        const int from = order[box] >= 0 && size_t(order[box]) < boxes ? order[box] : int(box);
        a.ticked[from] = ticked[box];
        a.keyed[from] = keyed[box];
        a.order[box] = from;
    }
    a.points = int(points.floor());
    a.fraction = points.fraction();
    a.variants = variants;
    a.answered = answered;
    if (typed)
        a.typed = TypedAnswer::kept(*typed);
    a.pictureSha256 = pictureSha256;
    a.single = single;
    a.worth = worth;
    return a;
}

namespace {

// Keeps the record of a test run as JSON, from its first save to its place in the results folder.
// Run fills the record on the caller's thread and posts copies to a queue with a single worker.
// There Writer::save turns a copy into bytes and replaceFile puts them in place; if the results
// folder refuses them, the same bytes go to a waiting folder derived from that folder's path.
// deliverWaiting later carries them over, after the strict reading of Record::fromJson has
// accepted each. Run::begin has to come first: before it, save and end do nothing.
FaultHook faultHook;
std::mutex faultMutex; // the hook is set by a test while the writing thread runs

// Copies the hook under the lock and calls it after the lock is released, so a slow hook holds
// nobody up and a hook may itself call setFaultHook. 0 means carry on; any other value is taken by
// the caller as the error number of that step.
int fault(Step step, const QString &dir)
{
    FaultHook hook;
    {
        const std::lock_guard<std::mutex> lock(faultMutex);
        hook = faultHook;
    }
    return hook ? hook(step, dir) : 0;
}

// An invalid time becomes an empty string, which is how a run still in progress writes its end;
// fromJson accepts an empty "ended" for the same reason.
QString isoDate(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    // With the offset written out, a record read in another time zone keeps its clock.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// Our own form, "2026-12-21T09:00:00+03:00", read directly: Qt's general ISO reader is
// the slowest part of reading a folder of records.
QDateTime readDate(const QString &s)
{
    // Reads n decimal digits starting at position at, or gives -1 if one of them is something
    // else. It does not check the length, so it may be called only once the string is known to
    // have 25 characters.
    auto num = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i) {
            const int d = s[i].unicode() - '0';
            if (d < 0 || d > 9)
                return -1;
            v = v * 10 + d;
        }
        return v;
    };
    // The length is tested first because the positions after it are indexed directly. The date
    // fills 0 to 9, the time 11 to 18, the sign of the offset is at 19 and the offset itself at 20
    // to 24. Other shapes, such as a time ending in "Z", go to Qt's reader below.
    if (s.size() == 25 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') &&
        s[10] == QLatin1Char('T') && s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':') &&
        (s[19] == QLatin1Char('+') || s[19] == QLatin1Char('-')) && s[22] == QLatin1Char(':')) {
        // "2026-12-21T09:00:00+03:00" gives 2026, 12, 21, 9, 0, 0, 3, 0 and an offset of 3 * 3600
        // = 10800 seconds. The sign applies to hours and minutes together: "-05:30" gives -(18000
        // + 1800) = -19800.
        const int f[] = {num(0, 4),  num(5, 2),  num(8, 2),  num(11, 2),
                         num(14, 2), num(17, 2), num(20, 2), num(23, 2)};
        const QDate date(f[0], f[1], f[2]);
        const QTime time(f[3], f[4], f[5]);
        // The search for -1 is needed besides the range checks: a bad digit in the offset yields
        // -1, which would pass both upper limits. A string that fails here still gets its chance
        // with Qt's reader, and an invalid result is the caller's sign of a bad date.
        if (std::find(std::begin(f), std::end(f), -1) == std::end(f) && date.isValid() &&
            time.isValid() && f[6] <= 14 && f[7] < 60)
            return QDateTime(date, time, Qt::OffsetFromUTC,
                             (s[19] == QLatin1Char('-') ? -1 : 1) * (f[6] * 3600 + f[7] * 60));
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

// The boxes as the question file marks variants: "+" ticked or keyed, "-" not; four, or
// five or six for a question of as many variants.
// Characters rather than flags: a term's folder reads three times faster.
QString boxes(const Scoring::Boxes &b, int n)
{
    QString s(n, QLatin1Char('-'));
    for (int k = 0; k < n; ++k)
        if (b[size_t(k)])
            s[k] = QLatin1Char('+');
    return s;
}

// Four to MaxVariants boxes, their count in n.
bool readBoxes(const QJsonValue &v, Scoring::Boxes &b, int &n)
{
    const QString s = v.toString();
    if (s.size() < 4 || s.size() > QuestionModel::MaxVariants)
        return false;
    n = int(s.size());
    for (int k = 0; k < n; ++k) {
        if (s[k] != QLatin1Char('+') && s[k] != QLatin1Char('-'))
            return false;
        b[size_t(k)] = s[k] == QLatin1Char('+');
    }
    return true;
}

// A count in a record: a whole number within reason.
bool readCount(const QJsonValue &v, qint64 &out, qint64 max)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the conversion, since turning a double outside qint64's range
    // into one is undefined; written as a negation, it also refuses NaN. The second half refuses
    // fractions: 2.5 converts to 2, which differs from 2.5. out is left alone on failure.
    if (!(d >= 0 && d <= double(max)) || d != double(qint64(d)))
        return false;
    out = qint64(d);
    return true;
}

// A text in a record: a string of at most max characters with no control character, which
// the writer never puts there; absent only where the writer may leave it out.
bool readText(const QJsonValue &v, QString &out, qsizetype max, bool optional = false)
{
    // An absent optional text leaves out as the caller set it. A null in the JSON is not absent
    // and is refused by the next test.
    if (v.isUndefined() && optional)
        return true;
    if (!v.isString())
        return false;
    const QString s = v.toString();
    if (s.size() > max)
        return false;
    // The control category also takes in tabs, line breaks and U+007F to U+009F, so an accepted
    // text stays on one line and carries no terminal escape character.
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control)
            return false;
    out = s;
    return true;
}

// A SHA-256 as fileSha256 writes it: 64 hex digits.
bool readSha256(const QJsonValue &v, QString &out)
{
    // Upper-case digits are accepted but stored in lower case, so that equal hashes compare equal
    // as strings. A value that is no string fails on the length.
    const QString s = v.toString().toLower();
    if (s.size() != 64)
        return false;
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    out = s;
    return true;
}

// An absent flag counts as success and leaves out at its default, which lets the writer omit it. A
// null or a number in its place is refused.
bool readBool(const QJsonValue &v, bool &out)
{
    if (v.isUndefined())
        return true;
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

QString sysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

#ifndef Q_OS_WIN
// Returns 0 or an errno value. One write may take fewer bytes than it was given, so the loop goes
// on from where the last one stopped. The fault hook is asked before each write, so a test can
// fail the file halfway.
int writeAll(int fd, const QByteArray &bytes, const QString &dir)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if (int e = fault(Step::Write, dir))
            return e;
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal arrived before anything was written: p and left have not moved, so the same
            // bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}
#endif

// [50, 70, 90]: three rising percentages within 0..100.
bool readScale(const QJsonValue &v, Rules::Scale &out)
{
    const QJsonArray a = v.toArray();
    // A value that is no array converts to an empty one, so reading it before the type check does
    // no harm. The steps must rise strictly: [50, 50, 90] is refused, as two grades would share
    // one threshold. out is assigned after the last check.
    qint64 p[3] = {0, 0, 0};
    if (!v.isArray() || a.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!readCount(a[i], p[i], 100))
            return false;
    if (!(p[0] < p[1] && p[1] < p[2]))
        return false;
    out = {int(p[0]), int(p[1]), int(p[2])};
    return true;
}

// The time limit goes under one of two keys, depending on whether it covers the test or a
// question, and under neither if there is none. readRules relies on this and refuses a record that
// has both.
QJsonObject rulesJson(const Rules::Set &rules)
{
    QJsonObject o{{QStringLiteral("scoring"), Rules::scoringName(rules.scoring)},
                  {QStringLiteral("grades"),
                   QJsonArray{rules.grades.three, rules.grades.four, rules.grades.five}},
                  {QStringLiteral("score_at_timeout"), rules.scoreAtTimeout}};
    if (rules.time.per == Rules::Time::Per::Test)
        o.insert(QStringLiteral("time_per_test"), rules.time.seconds);
    else if (rules.time.per == Rules::Time::Per::Question)
        o.insert(QStringLiteral("time_per_question"), rules.time.seconds);
    return o;
}

// The optional "rules", every field as the writer writes it, or false.
bool readRules(const QJsonObject &o, Record &r)
{
    // Without "rules" the record keeps its defaults and rulesSet stays as it was. Otherwise
    // everything is read into a local set, and r is changed once all of it has passed.
    const QJsonValue v = o.value(QStringLiteral("rules"));
    if (v.isUndefined())
        return true;
    if (!v.isObject())
        return false;
    const QJsonObject rules = v.toObject();
    Rules::Set set;
    const QJsonValue scoring = rules.value(QStringLiteral("scoring"));
    const QJsonValue timeout = rules.value(QStringLiteral("score_at_timeout"));
    if (!scoring.isString() || !Rules::scoringFromName(scoring.toString(), set.scoring) ||
        !readScale(rules.value(QStringLiteral("grades")), set.grades) || !timeout.isBool())
        return false;
    set.scoreAtTimeout = timeout.toBool();
    const QJsonValue perTest = rules.value(QStringLiteral("time_per_test"));
    const QJsonValue perQuestion = rules.value(QStringLiteral("time_per_question"));
    if (!perTest.isUndefined() && !perQuestion.isUndefined())
        return false;
    // With neither key the time stays at its default. With one, the key that is present decides
    // what the limit covers, and the seconds must be from 1 to 86400, a whole day.
    if (!perTest.isUndefined() || !perQuestion.isUndefined()) {
        set.time.per = perTest.isUndefined() ? Rules::Time::Per::Question : Rules::Time::Per::Test;
        if (!readCount(perTest.isUndefined() ? perQuestion : perTest, set.time.seconds,
                       24 * 3600) ||
            set.time.seconds < 1)
            return false;
    }
    // An unknown key makes the record unreadable, so a rule that this reader cannot interpret is
    // not silently dropped. A new key in rulesJson has to be added here too, or the program will
    // refuse its own records.
    for (auto it = rules.begin(); it != rules.end(); ++it)
        if (!QStringList{QStringLiteral("scoring"), QStringLiteral("grades"),
                         QStringLiteral("score_at_timeout"), QStringLiteral("time_per_test"),
                         QStringLiteral("time_per_question")}
                 .contains(it.key()))
            return false;
    r.rules = set;
    r.rulesSet = true;
    return true;
}

// "75/2" for points whole plus fraction sixtieths; false when it is not exactly that.
bool readExact(const QJsonValue &v, qint64 whole, int &fraction)
{
    // Points are counted in twelfths. "75/2" is 450 twelfths, so with whole = 37 it passes and
    // leaves fraction = 6. A whole value is refused because toJson writes this key only beside a
    // fraction, and a floor other than whole means the two fields contradict each other.
    if (v.isUndefined())
        return true;
    const std::optional<Outcome::Points> p = Outcome::Points::fromExact(v.toString());
    if (!v.isString() || !p || p->isWhole() || p->floor() != whole)
        return false;
    fraction = p->fraction();
    return true;
}

// The optional "settings" and "locked" as they are written, or false.
bool readSettings(const QJsonObject &o, Record &r)
{
    const QJsonValue settings = o.value(QStringLiteral("settings"));
    const QJsonValue locked = o.value(QStringLiteral("locked"));
    if ((!settings.isUndefined() && !settings.isObject()) ||
        (!locked.isUndefined() && !locked.isArray()))
        return false;
    const QJsonObject s = settings.toObject();
    for (auto it = s.begin(); it != s.end(); ++it) {
        const QJsonValue v = it.value();
        qint64 pick = 0;
        bool fits = false;
        if (it.key() == QLatin1String("pick"))
            fits = readCount(v, pick, qint64(1) << 40);
        else if (it.key() == QLatin1String("shuffle_variants"))
            fits = v.isBool();
        else if (it.key() == QLatin1String("review")) {
            // As the writer spells it.
            const auto mode = Review::parseMode(v.toString());
            fits = v.isString() && mode && Review::modeName(*mode) == v.toString();
        } else if (it.key() == QLatin1String("time_per_test") ||
                   it.key() == QLatin1String("time_per_question")) {
            qint64 seconds = 0;
            fits = readCount(v, seconds, 24 * 3600) && seconds >= 1;
        } else if (it.key() == QLatin1String("scoring")) {
            Rules::Scoring scoring{};
            fits = v.isString() && Rules::scoringFromName(v.toString(), scoring);
        } else if (it.key() == QLatin1String("grades")) {
            Rules::Set set;
            fits = readScale(v, set.grades);
        } else if (it.key() == QLatin1String("score_at_timeout") ||
                   it.key() == QLatin1String("fullscreen")) {
            fits = v.isBool();
        } else if (it.key() == QLatin1String("scale")) {
            // What the window looked like decides no grade: any step of it, as written.
            fits = v.isDouble() && v.toDouble() >= 1 && v.toDouble() <= 2;
        } else if (it.key() == QLatin1String("colors")) {
            fits = v.toString() == QLatin1String("contrast");
        } else if (it.key() == QLatin1String("typed_answers")) {
            fits = v.toString() == TypedAnswer::readingName(TypedAnswer::Reading::Forgiving);
        }
        if (!fits)
            return false;
    }
    static const QStringList keys{QStringLiteral("questions"),
                                  QStringLiteral("results"),
                                  QStringLiteral("pick"),
                                  QStringLiteral("shuffle_variants"),
                                  QStringLiteral("review"),
                                  QStringLiteral("time_per_test"),
                                  QStringLiteral("time_per_question"),
                                  QStringLiteral("scoring"),
                                  QStringLiteral("grades"),
                                  QStringLiteral("score_at_timeout")};
    for (const QJsonValue &v : locked.toArray()) {
        if (!keys.contains(v.toString()))
            return false;
        r.locked << v.toString();
    }
    r.settings = s;
    return true;
}

} // namespace

QByteArray Record::toJson() const
{
    QJsonArray shown;
    for (const Answer &a : answers) {
        const int n = Scoring::scoredBoxes(a.variants);
        QJsonObject o{{QStringLiteral("number"), a.number},
                      {QStringLiteral("ticked"), boxes(a.ticked, n)},
                      {QStringLiteral("keyed"), boxes(a.keyed, n)},
                      {QStringLiteral("points"), a.points}};
        if (!a.answered)
            o.insert(QStringLiteral("answered"), false);
        if (a.typed)
            o.insert(QStringLiteral("typed"), *a.typed);
        if (!a.pictureSha256.isEmpty())
            o.insert(QStringLiteral("picture_sha256"), a.pictureSha256);
        if (a.single)
            o.insert(QStringLiteral("single"), true);
        if (a.worth != Outcome::PointsPerQuestion)
            o.insert(QStringLiteral("worth"), a.worth);
        // The floor above for a reader of whole points; the exact value beside it.
        // What a deduction's share rests on, told only under the teacher's rules.
        if (rulesSet && a.variants < 4)
            o.insert(QStringLiteral("variants"), a.variants);
        if (a.fraction)
            o.insert(QStringLiteral("points_exact"),
                     Outcome::Points{a.points * Outcome::Points::Unit + a.fraction}.exact());
        if (shuffled) {
            QJsonArray order;
            for (int k = 0; k < n; ++k)
                order.append(a.order[size_t(k)] + 1);
            o.insert(QStringLiteral("order"), order);
        }
        shown.append(o);
    }
    QJsonObject o{
        {QStringLiteral("format"), QStringLiteral("ormivar-run")},
        {QStringLiteral("version"), FormatVersion},
        {QStringLiteral("program"), program},
        {QStringLiteral("pupil"),
         QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("class"), klass}}},
        {QStringLiteral("host"), host},
        {QStringLiteral("login"), login},
        {QStringLiteral("started"), isoDate(started)},
        {QStringLiteral("ended"), isoDate(ended)},
        {QStringLiteral("questions"), QJsonObject{{QStringLiteral("path"), questionFile},
                                                  {QStringLiteral("sha256"), sha256},
                                                  {QStringLiteral("count"), questionCount}}},
        {QStringLiteral("answers"), shown},
        {QStringLiteral("points"), points},
        {QStringLiteral("maximum"), maximum},
        {QStringLiteral("grade"), grade ? QJsonValue(grade) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("ended_by"), Outcome::recordName(endedBy)},
    };
    if (!message.isEmpty())
        o.insert(QStringLiteral("message"), message);
    if (fraction)
        o.insert(QStringLiteral("points_exact"),
                 Outcome::Points{points * Outcome::Points::Unit + fraction}.exact());
    if (rulesSet)
        o.insert(QStringLiteral("rules"), rulesJson(rules));
    if (seed)
        o.insert(QStringLiteral("draw"),
                 QJsonObject{{QStringLiteral("seed"), qint64(*seed)},
                             {QStringLiteral("pick"), pick},
                             {QStringLiteral("shuffled_variants"), shuffled}});
    if (!settings.isEmpty())
        o.insert(QStringLiteral("settings"), settings);
    if (!locked.isEmpty())
        o.insert(QStringLiteral("locked"), QJsonArray::fromStringList(locked));
    if (!teacherActions.isEmpty())
        o.insert(QStringLiteral("teacher_actions"), teacherActions);
    if (switchedAway)
        o.insert(QStringLiteral("switched_away"), *switchedAway);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<Record> Record::fromJson(const QByteArray &bytes, QString *why)
{
    auto fail = [why](const char *what) -> std::optional<Record> {
        if (why)
            *why = QString::fromUtf8(what);
        return std::nullopt;
    };
    if (bytes.size() > MaxRecordBytes)
        return fail("слишком большой файл");
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return fail("не JSON или обрезан");
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String("ormivar-run"))
        return fail("не запись Ормивара");
    if (o.value(QStringLiteral("version")).toInt(-1) != FormatVersion)
        return fail("запись другой версии");

    Record r;
    const QJsonValue pupilValue = o.value(QStringLiteral("pupil"));
    const QJsonValue questionsValue = o.value(QStringLiteral("questions"));
    if (!pupilValue.isObject() || !questionsValue.isObject())
        return fail("нет ученика или теста");
    const QJsonObject pupil = pupilValue.toObject();
    const QJsonObject questions = questionsValue.toObject();
    // Every text reaches the teacher's terminal, page or spreadsheet: only what the writer
    // could have written is taken.
    if (!readText(o.value(QStringLiteral("program")), r.program, 100, true))
        return fail("неверная версия программы");
    if (!readText(pupil.value(QStringLiteral("name")), r.name, 100) ||
        !readText(pupil.value(QStringLiteral("class")), r.klass, 100))
        return fail("неверные фамилия, имя или класс");
    if (!readText(o.value(QStringLiteral("host")), r.host, 255) ||
        !readText(o.value(QStringLiteral("login")), r.login, 256))
        return fail("неверное имя компьютера или пользователя");
    if (!readText(questions.value(QStringLiteral("path")), r.questionFile, 4096))
        return fail("неверный путь к файлу вопросов");
    if (!readSha256(questions.value(QStringLiteral("sha256")), r.sha256))
        return fail("хеш теста не из 64 шестнадцатеричных цифр");
    const QJsonValue started = o.value(QStringLiteral("started"));
    const QJsonValue ended = o.value(QStringLiteral("ended"));
    r.started = readDate(started.toString());
    if (!started.isString() || !r.started.isValid())
        return fail("неверное время начала");
    // Empty while the run has not ended.
    r.ended = readDate(ended.toString());
    if (!ended.isString() || (!ended.toString().isEmpty() && !r.ended.isValid()))
        return fail("неверное время окончания");
    const QJsonValue endedBy = o.value(QStringLiteral("ended_by"));
    const std::optional<Outcome::Ending> ending = Outcome::fromRecordName(endedBy.toString());
    if (ending)
        r.endedBy = *ending;
    if (!endedBy.isString() || !ending)
        return fail("неизвестное окончание");
    // The file error's text, which quotes a line of the question file.
    if (const QJsonValue m = o.value(QStringLiteral("message")); !m.isUndefined()) {
        if (!m.isString())
            return fail("неверное сообщение");
        r.message = m.toString();
    }
    constexpr qint64 huge = qint64(1) << 40;
    if (!readCount(questions.value(QStringLiteral("count")), r.questionCount, huge) ||
        !readCount(o.value(QStringLiteral("points")), r.points, huge) ||
        !readCount(o.value(QStringLiteral("maximum")), r.maximum, huge) || r.points > r.maximum)
        return fail("неверные баллы");
    if (!readExact(o.value(QStringLiteral("points_exact")), r.points, r.fraction) ||
        (r.fraction && r.points >= r.maximum))
        return fail("неверные баллы");
    if (!readRules(o, r))
        return fail("неверные правила оценивания");
    const QJsonValue g = o.value(QStringLiteral("grade"));
    if (g.isNull())
        r.grade = 0;
    else if (qint64 v = 0; readCount(g, v, 5) && v >= 2)
        r.grade = int(v);
    else
        return fail("неверная оценка");
    if (const QJsonValue d = o.value(QStringLiteral("draw")); !d.isUndefined()) {
        const QJsonObject draw = d.toObject();
        qint64 seed = 0;
        if (!d.isObject() || !readCount(draw.value(QStringLiteral("seed")), seed, 0xFFFFFFFFll) ||
            !readCount(draw.value(QStringLiteral("pick")), r.pick, huge) ||
            !readBool(draw.value(QStringLiteral("shuffled_variants")), r.shuffled))
            return fail("неверная выборка вопросов");
        r.seed = quint32(seed);
    }
    if (!readSettings(o, r))
        return fail("неверные настройки");
    // What the teacher did is told, not counted: a reader takes it as it stands.
    r.teacherActions = o.value(QStringLiteral("teacher_actions")).toArray();
    // Counted on the pupil's PC and told, not counted: of another kind it reads as none.
    if (qint64 away = 0; readCount(o.value(QStringLiteral("switched_away")), away, 1000000))
        r.switchedAway = away;
    const QJsonValue shown = o.value(QStringLiteral("answers"));
    if (!shown.isArray())
        return fail("нет ответов");
    // A run shows each question once, and no more of them than it drew.
    const qint64 asked = r.pick > 0 ? qMin(r.pick, r.questionCount) : r.questionCount;
    const QJsonArray list = shown.toArray();
    if (list.size() > asked)
        return fail("ответов больше, чем вопросов в тесте");
    QSet<qint64> seen;
    for (const QJsonValue &v : list) {
        const QJsonObject a = v.toObject();
        Answer answer;
        qint64 points = 0;
        int boxCount = 0, keyCount = 0;
        // The worth bounds the points, so it is read first.
        if (const QJsonValue worth = a.value(QStringLiteral("worth")); !worth.isUndefined()) {
            qint64 w = 0;
            if (!readCount(worth, w, QuestionGrammar::MaxWorth) || w < 1)
                return fail("неверный ответ");
            answer.worth = int(w);
        }
        if (!readBool(a.value(QStringLiteral("single")), answer.single))
            return fail("неверный ответ");
        if (!v.isObject() || !readCount(a.value(QStringLiteral("number")), answer.number, huge) ||
            !readBoxes(a.value(QStringLiteral("ticked")), answer.ticked, boxCount) ||
            !readBoxes(a.value(QStringLiteral("keyed")), answer.keyed, keyCount) ||
            boxCount != keyCount ||
            !readCount(a.value(QStringLiteral("points")), points, answer.worth) ||
            !readBool(a.value(QStringLiteral("answered")), answer.answered))
            return fail("неверный ответ");
        if (answer.number < 1 || answer.number > r.questionCount)
            return fail("ответ на вопрос, которого нет в тесте");
        if (seen.contains(answer.number))
            return fail("два ответа на один вопрос");
        seen.insert(answer.number);
        answer.points = int(points);
        if (const QJsonValue typed = a.value(QStringLiteral("typed")); !typed.isUndefined()) {
            QString text;
            // A typed answer has no boxes to tick.
            if (!readText(typed, text, TypedAnswer::MaxLength) || boxCount != 4 ||
                boxes(answer.ticked, 4) != QLatin1String("----") ||
                boxes(answer.keyed, 4) != QLatin1String("----"))
                return fail("неверный введённый ответ");
            answer.typed = text;
        }
        if (const QJsonValue picture = a.value(QStringLiteral("picture_sha256"));
            !picture.isUndefined() && !readSha256(picture, answer.pictureSha256))
            return fail("неверная сумма рисунка");
        if (!readExact(a.value(QStringLiteral("points_exact")), points, answer.fraction) ||
            (answer.fraction && points >= answer.worth))
            return fail("неверный ответ");
        if (const QJsonValue n = a.value(QStringLiteral("variants")); !n.isUndefined()) {
            qint64 variants = 0;
            if (boxCount != 4 || !readCount(n, variants, 3))
                return fail("неверный ответ");
            answer.variants = int(variants);
        }
        if (boxCount > 4)
            answer.variants = boxCount;
        // Older records and runs without a shuffle have no order: the file's.
        if (const QJsonValue orderValue = a.value(QStringLiteral("order"));
            !orderValue.isUndefined()) {
            const QJsonArray order = orderValue.toArray();
            if (!orderValue.isArray() || order.size() != boxCount)
                return fail("неверный порядок вариантов");
            bool placed[QuestionModel::MaxVariants] = {};
            for (int k = 0; k < boxCount; ++k) {
                qint64 v = 0;
                if (!readCount(order[k], v, boxCount) || v < 1 || placed[v - 1])
                    return fail("неверный порядок вариантов");
                placed[v - 1] = true;
                answer.order[size_t(k)] = int(v - 1);
            }
        }
        r.answers.append(answer);
    }
    return r;
}

// Feeds the file to the hash through the device, so its contents need not be held in memory at
// once. The result is lower-case hex, or an empty string if the file cannot be opened or read.
QString fileSha256(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString uniqueName(const QDateTime &started)
{
    // The time sorts the folder; host, process and 64 random bits keep two
    // computers finishing in the same second apart without a look at the folder.
    QString host = QSysInfo::machineHostName();
    // Dots, slashes, spaces and percent signs become "_": "pc.room 5" gives "pc_room_5". The host
    // thus cannot add a path separator to the file name or a placeholder for the arg calls below.
    // isRecordName accepts exactly this set of characters.
    for (QChar &c : host)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    // A start at 09:00 on 21 December 2026 at +03:00 gives, for example,
    // 20261221-060000-PC_7-4120-00000000000000af.json. The time is in UTC, so names sort alike
    // whatever the zone. The zero padding keeps the last part at 16 digits, and isRecordName
    // counts on that width and on the limit of 40 for the host.
    return QStringLiteral("%1-%2-%3-%4.json")
        .arg(started.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")), host.left(40))
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// Has to accept every name uniqueName can build; a change to one must be made in the other, or
// waiting records are left undelivered.
bool isRecordName(const QString &name)
{
    // uniqueName's parts, from the right: 16 hex digits, the process, the host (letters,
    // digits, '-' and '_'), the start as yyyyMMdd-HHmmss.
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto hex = [&](QChar c) {
        return digit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    const auto hostChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
    };
    const auto all = [](QStringView v, auto ok) { return std::all_of(v.begin(), v.end(), ok); };
    if (!name.endsWith(QLatin1String(".json")))
        return false;
    const QStringView s = QStringView(name).chopped(5);
    // 35 is the shortest form that can be taken apart: 15 for the start, 1 dash, 2 for an empty
    // host with a one-digit process, 1 dash and 16 hex digits. Being tested first, it also keeps
    // the indexing that follows within the text.
    if (s.size() < 35 || !all(s.left(8), digit) || s[8] != QLatin1Char('-') ||
        !all(s.mid(9, 6), digit) || s[15] != QLatin1Char('-') || !all(s.right(16), hex) ||
        s[s.size() - 17] != QLatin1Char('-'))
        return false;
    const QStringView middle = s.mid(16, s.size() - 33); // HOST-PID
    // The last dash separates the two, as a host may contain dashes itself: "LAB-PC-4120" splits
    // into "LAB-PC" and "4120".
    const qsizetype dash = middle.lastIndexOf(QLatin1Char('-'));
    const QStringView pid = middle.mid(dash + 1);
    // lastIndexOf gives -1 when there is no dash; that is tested first, so left() is not called
    // with a negative length. 20 digits are enough for any 64-bit process number.
    return dash >= 0 && dash <= 40 && all(middle.left(dash), hostChar) && !pid.isEmpty() &&
           pid.size() <= 20 && all(pid, digit);
}

QString defaultWaitingDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ormivar/waiting");
}

namespace {

// Brings different spellings of a folder to one form, so "results" and "./results/" from the same
// working directory share a waiting folder. The folder need not exist. Links are not resolved: a
// folder reached by two paths counts as two.
QString absoluteFolder(const QString &dir)
{
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

// What WaitingPathFile holds for a results folder.
QByteArray pathLine(const QString &resultsDir)
{
    // The closing line feed is part of the comparison, so a path file that was cut short does not
    // match.
    return absoluteFolder(resultsDir).toUtf8() + '\n';
}

// At most limit bytes of a file; with a planted file of any size, never the whole of it.
QByteArray readAtMost(const QString &path, qint64 limit)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array. Callers need no separate error for it: it
    // matches no path line and is no valid record.
    return f.open(QIODevice::ReadOnly) ? f.read(limit) : QByteArray();
}

} // namespace

QString waitingFolder(const QString &waitingDir, const QString &resultsDir)
{
    // 128 bits of the hash are plenty to tell a computer's few folders apart; the path
    // file says which one it is.
    const QByteArray hash =
        QCryptographicHash::hash(absoluteFolder(resultsDir).toUtf8(), QCryptographicHash::Sha256);
    // The name depends only on the results folder, so a later start with the same folder finds
    // what an earlier one left.
    return QDir(waitingDir).filePath(QString::fromLatin1(hash.toHex().left(32)));
}

QString accountLogin()
{
#ifdef Q_OS_WIN
    // The account of the process's token, as Windows names it.
    wchar_t buf[257]; // UNLEN + 1
    // On the way in n is the size of the buffer, on the way out the number of characters including
    // the closing null, hence n > 1 for a non-empty name and n - 1 for its length.
    DWORD n = DWORD(std::size(buf));
    if (GetUserNameW(buf, &n) && n > 1)
        return QString::fromWCharArray(buf, int(n) - 1);
    return {};
#else
    // The effective user: the one whose rights write the record.
    const uid_t uid = ::geteuid();
    // sysconf answers -1 when the system states no size, and then 16 KiB is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    // pw's strings point into buf, so the name is copied to a QString while both still exist. An
    // account without an entry leaves found null, and the number of the user stands in for the
    // name.
    passwd pw{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
#endif
}

void setFaultHook(FaultHook hook)
{
    const std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(hook);
}

int injectedFault(Step step, const QString &dir)
{
    return fault(step, dir);
}

// Gives an empty string on success, else the system's error text. The order is what protects an
// existing record: the bytes go to a part file, are flushed and closed, and only then take over
// the name. Renaming before the flush could leave the name on incomplete contents after a power
// cut. A failure before or at the rename removes the part and leaves the old record as it was.
QString replaceFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // The same steps with Windows' calls: a new hidden part, written through, then moved
    // over the record in one step.
    const QString target = QDir::toNativeSeparators(QDir(dir).filePath(name));
    const QString part = QDir::toNativeSeparators(QDir(dir).filePath(
        QStringLiteral(".%1.%2.part")
            .arg(name)
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))));
    // The pointer belongs to the string's own buffer, so pass a named string that outlives the
    // call, as the calls below do.
    const auto wide = [](const QString &s) { return reinterpret_cast<const wchar_t *>(s.utf16()); };
    const auto winError = [] { return qt_error_string(int(GetLastError())); };
    if (int err = fault(Step::Open, dir))
        return sysError(err);
    HANDLE h = CreateFileW(wide(part), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return winError();
    // The part is opened without sharing, so its handle has to be closed before this deletes it;
    // each caller below that still has the handle does so first.
    auto failed = [&](const QString &text) {
        DeleteFileW(wide(part));
        return text;
    };
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if (int err = fault(Step::Write, dir)) {
            CloseHandle(h);
            return failed(sysError(err));
        }
        DWORD n = 0;
        // WriteFile takes a 32-bit length while left has 64 bits, so one call is given at most 1
        // GiB and the loop does the rest.
        if (!WriteFile(h, p, DWORD(qMin<qint64>(left, 1 << 30)), &n, nullptr)) {
            // The error text is taken before CloseHandle, which may replace the thread's last
            // error.
            const QString text = winError();
            CloseHandle(h);
            return failed(text);
        }
        p += n;
        left -= n;
    }
    if (int err = fault(Step::Sync, dir)) {
        CloseHandle(h);
        return failed(sysError(err));
    }
    if (!FlushFileBuffers(h)) {
        const QString text = winError();
        CloseHandle(h);
        return failed(text);
    }
    if (int err = fault(Step::Close, dir)) {
        CloseHandle(h);
        return failed(sysError(err));
    }
    if (!CloseHandle(h))
        return failed(winError());
    if (int err = fault(Step::Rename, dir))
        return failed(sysError(err));
    if (!MoveFileExW(wide(part), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failed(winError());
    // The hook is told of the step but its answer is ignored: the record already stands under its
    // name, and there is nothing left to undo.
    fault(Step::SyncDir, dir);
    // The record is not hidden; only its part was.
    SetFileAttributesW(wide(target), FILE_ATTRIBUTE_NORMAL);
    return {};
#else
    const QByteArray target = QFile::encodeName(QDir(dir).filePath(name));
    // Hidden and random, so that no reader takes it for a record and no other run collides.
    const QByteArray part = QFile::encodeName(QDir(dir).filePath(
        QStringLiteral(".%1.%2.part")
            .arg(name)
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))));
    int err = fault(Step::Open, dir);
    // O_EXCL makes the open fail if the name is already there, even as a link, so no other file is
    // written to. An injected fault skips the call, and the next lines then report err instead of
    // errno.
    const int fd =
        err ? -1 : ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return sysError(err ? err : errno);
    auto failed = [&](int e) {
        ::unlink(part.constData());
        return sysError(e);
    };
    // The teacher owns the folder but not the file: it must stay readable whatever the umask.
    ::fchmod(fd, 0644);
    err = writeAll(fd, bytes, dir);
    // Each part runs only if the one before it succeeded, so err ends up as the first failure:
    // from writing, from the hook or from fsync.
    if (!err && !(err = fault(Step::Sync, dir)) && ::fsync(fd) != 0)
        err = errno;
    if (err) {
        ::close(fd);
        return failed(err);
    }
    // The result of close counts, because a network file system may report a failed write only at
    // this point.
    if ((err = fault(Step::Close, dir)) || ::close(fd) != 0)
        return failed(err ? err : errno);
    // The part lies in the same folder as the target, so the rename stays within one file system
    // and readers see either the old record or the new one.
    if ((err = fault(Step::Rename, dir)) || ::rename(part.constData(), target.constData()) != 0)
        return failed(err ? err : errno);
    // The rename itself reaches the disk with the folder; a drop-box cannot be opened
    // for reading, and then the share's own ordering has to do.
    if (!fault(Step::SyncDir, dir)) {
        // From here on failures are ignored: the record has its name already, and reporting an
        // error would send a second copy to the waiting folder.
        const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return {};
#endif
}

QStringList replaceFiles(const std::vector<FileWrite> &files)
{
    QStringList errors;
#ifdef Q_OS_LINUX
    // Each file as replaceFile writes it, but one sync of the file system for all their parts
    // and one of each folder for all their renames: a class's answers cost a sync or two
    // together, not two each.
    struct Part {
        QByteArray part, target;
        int fd = -1;
    };
    std::vector<Part> parts(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        errors << QString();
    auto drop = [&](size_t i, int e) {
        if (parts[i].fd >= 0)
            ::close(parts[i].fd);
        parts[i].fd = -1;
        if (!parts[i].part.isEmpty())
            ::unlink(parts[i].part.constData());
        parts[i].part.clear();
        errors[int(i)] = sysError(e);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const FileWrite &f = files[i];
        parts[i].target = QFile::encodeName(QDir(f.dir).filePath(f.name));
        int err = fault(Step::Open, f.dir);
        if (!err) {
            const QByteArray part = QFile::encodeName(QDir(f.dir).filePath(
                QStringLiteral(".%1.%2.part")
                    .arg(f.name)
                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))));
            parts[i].fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (parts[i].fd < 0)
                err = errno;
            else
                parts[i].part = part;
        }
        if (!err) {
            ::fchmod(parts[i].fd, 0644);
            err = writeAll(parts[i].fd, f.bytes, f.dir);
        }
        if (err)
            drop(i, err);
    }
    // One sync for each file system the folders are on; a folder that cannot be opened (a
    // drop-box) has its files synced one by one.
    QStringList dirs;
    for (size_t i = 0; i < files.size(); ++i)
        if (parts[i].fd >= 0 && !dirs.contains(files[i].dir))
            dirs << files[i].dir;
    // Every part is written before the first sync: folders on one file system share it.
    std::vector<std::pair<dev_t, int>> synced;
    for (const QString &dir : dirs) {
        int err = fault(Step::Sync, dir);
        const int dfd =
            err ? -1 : ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        struct stat st {};
        if (!err && dfd >= 0) {
            const bool known = ::fstat(dfd, &st) == 0;
            const auto same = std::find_if(synced.begin(), synced.end(), [&](const auto &d) {
                return known && d.first == st.st_dev;
            });
            if (same != synced.end())
                err = same->second;
            else {
                if (::syncfs(dfd) != 0)
                    err = errno;
                if (known)
                    synced.emplace_back(st.st_dev, err);
            }
        }
        if (dfd >= 0)
            ::close(dfd);
        for (size_t i = 0; i < files.size(); ++i) {
            if (parts[i].fd < 0 || files[i].dir != dir)
                continue;
            int e = err;
            if (!e && dfd < 0 && ::fsync(parts[i].fd) != 0)
                e = errno;
            if (!e)
                e = fault(Step::Close, dir);
            if (e) {
                drop(i, e);
                continue;
            }
            const int closed = ::close(parts[i].fd);
            parts[i].fd = -1;
            if (closed != 0) {
                drop(i, errno);
                continue;
            }
            if ((e = fault(Step::Rename, dir)) ||
                ::rename(parts[i].part.constData(), parts[i].target.constData()) != 0)
                drop(i, e ? e : errno);
            else
                parts[i].part.clear();
        }
        if (!fault(Step::SyncDir, dir)) {
            const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
            if (d >= 0) {
                ::fsync(d);
                ::close(d);
            }
        }
    }
#else
    for (const FileWrite &f : files)
        errors << replaceFile(f.dir, f.name, f.bytes);
#endif
    return errors;
}

Writer::Writer(QString resultsDir, const QString &waitingDir, QString name)
    : m_results(std::move(resultsDir)), m_waiting(waitingFolder(waitingDir, m_results)),
      m_name(std::move(name))
{}

Saved Writer::save(const Record &record)
{
    const QByteArray bytes = record.toJson();
    m_error = replaceFile(m_results, m_name, bytes);
    m_waitingError.clear();
    if (m_error.isEmpty()) {
        // The folder has the newest copy; an older one waiting here must not replace it.
        QFile::remove(QDir(m_waiting).filePath(m_name));
        m_saved = Saved::Delivered;
    } else {
        m_waitingError = keep(bytes);
        m_saved = m_waitingError.isEmpty() ? Saved::Waiting : Saved::Lost;
    }
    if (m_written)
        m_written(m_name, bytes);
    return m_saved;
}

// The record into this folder's own waiting folder, which names the folder first.
QString Writer::keep(const QByteArray &bytes)
{
    // mkpath also succeeds when the folder is already there, so repeated saves pass through here.
    if (!QDir().mkpath(m_waiting))
        return QStringLiteral("не удалось создать папку %1").arg(m_waiting);
    const QString pathFile = QString::fromLatin1(WaitingPathFile);
    const QByteArray line = pathLine(m_results);
    // Asks for one byte more than the line, so that a longer file which merely begins with it does
    // not match: "/srv/a" and its line feed are 7 bytes, and up to 8 are read. The path file is
    // put right before the record is written, since deliverWaiting sends nothing from a folder
    // without it.
    if (readAtMost(QDir(m_waiting).filePath(pathFile), line.size() + 1) != line)
        if (QString why = replaceFile(m_waiting, pathFile, line); !why.isEmpty())
            return why;
    return replaceFile(m_waiting, m_name, bytes);
}

// One thread takes the jobs in order; a save that a later save of the same run has
// overtaken is dropped, since only the newest copy matters.
// Nothing on this thread may match a QRegularExpression (a QDir name filter is one): with
// MinGW, Qt's thread-local stack for it is destroyed after the thread's own storage is
// freed, and on Windows the program then crashes now and again as a journal stops.
struct Run::Queue {
    // A pending piece of work. saves serves only for comparison and is not followed; the work of a
    // save holds a shared pointer to the same writer, so the address cannot pass to another one
    // while the job is queued.
    struct Job {
        std::function<void()> work;
        const Writer *saves = nullptr; // set for a plain save
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool busy = false, stopping = false;
    // Must stay the last member: the thread starts during construction and at once uses the mutex,
    // the condition and the queue declared above it.
    std::thread worker{[this] { loop(); }};

    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !jobs.empty(); });
            // With no jobs the wait ends only when stopping, so this is the way out. Jobs still
            // queued at that time are done first.
            if (jobs.empty())
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // With two saves of one run and its end queued, the first save is skipped, the second
            // runs, then the end. Only the direct neighbour is compared, so a save is not dropped
            // across a job of another kind. No wake-up is needed before going on, as the queue is
            // not empty here and flush could not finish.
            if (job.saves && !jobs.empty() && jobs.front().saves == job.saves)
                continue;
            // The job has left the queue but is not finished; busy tells flush so. The lock is
            // released for the work itself, so that post does not wait for a slow disk or network.
            busy = true;
            lock.unlock();
            job.work();
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }
    void post(Job job)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        // The worker and a waiting flush share one condition, so all are woken: waking a single
        // one could pick the flush and leave the job lying.
        changed.notify_all();
    }
    // Must not be called from a job, such as the done callback of Run::end: busy stays true until
    // that job returns, so the wait would not end.
    void flush()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return jobs.empty() && !busy; });
    }
    // The lock is given up before join, because the worker needs it to see stopping. All queued
    // jobs are still carried out, so destruction can take as long as their writes.
    ~Queue()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        worker.join();
    }
};

Run::Run(QString resultsDir, QString waitingDir)
    : m_results(std::move(resultsDir)),
      m_waiting(waitingDir.isEmpty() ? defaultWaitingDir() : std::move(waitingDir)),
      m_queue(std::make_unique<Queue>())
{}

// Defined here, where Queue is a complete type, as unique_ptr needs that to delete it. Destroying
// the queue waits for the records still to be written.
Run::~Run() = default;

void Run::begin(const QString &questionFile)
{
    const QString name = record.name, klass = record.klass;
    record = Record();
    record.program = QCoreApplication::applicationVersion();
    record.name = name;
    record.klass = klass;
    record.host = QSysInfo::machineHostName();
    record.login = accountLogin();
    record.started = QDateTime::currentDateTime();
    record.questionFile = QFileInfo(questionFile).absoluteFilePath();
    record.sha256 = fileSha256(questionFile);
    m_writer = std::make_shared<Writer>(m_results, m_waiting, uniqueName(record.started));
    m_writer->setWritten(m_written);
    m_open = true;
}

void Run::save()
{
    if (!m_writer)
        return;
    // The record is copied into the job, so the caller may go on changing it while the worker
    // writes. The writer's address marks this as a plain save, which a newer one may replace.
    m_queue->post({[w = m_writer, r = record] { w->save(r); }, m_writer.get()});
}

void Run::end(Outcome::Ending endedBy, const QString &message, std::function<void(Saved)> done)
{
    if (!m_open)
        return;
    m_open = false;
    record.ended = QDateTime::currentDateTime();
    record.endedBy = endedBy;
    record.message = message;
    record.grade = Outcome::graded(endedBy)
                       ? Outcome::grade(Outcome::Points{record.points * Outcome::Points::Unit +
                                                        record.fraction},
                                        record.maximum, record.rules.grades)
                       : 0;
    m_queue->post({[w = m_writer, r = record, done = std::move(done), results = m_results,
                    waiting = m_waiting] {
                       const Saved saved = w->save(r);
                       if (saved == Saved::Delivered)
                           deliverWaiting(results, waiting);
                       if (done)
                           done(saved);
                   },
                   nullptr});
}

void Run::deliver()
{
    // The two paths are copied instead of reaching back into the Run from the worker thread.
    m_queue->post({[results = m_results, waiting = m_waiting] {
                       QStringList warnings;
                       deliverWaiting(results, waiting, &warnings);
                       for (const QString &w : warnings)
                           Console::print(stderr, QStringLiteral("ormivar: %1\n").arg(w));
                   },
                   nullptr});
}

void Run::flush()
{
    m_queue->flush();
}

// Returns how many records were moved. Trouble with single files goes to warnings, if given, and
// does not stop the others; a results folder that cannot be written ends the pass.
int deliverWaiting(const QString &resultsDir, const QString &waitingDir, QStringList *warnings)
{
    auto warn = [warnings](const QString &text) {
        if (warnings)
            warnings->append(text);
    };
    // An older version kept records directly here, without saying for which folder: they
    // stay for the teacher to move, rather than go to whichever folder this start uses.
    // No name filter: it is a regular expression, and this runs on the journal's thread.
    const QStringList files = warnings ? QDir(waitingDir).entryList(QDir::Files) : QStringList();
    // Without a warnings list the file list is empty, so the folder is not searched just to build
    // a message nobody would see.
    if (const auto old = std::count_if(files.begin(), files.end(), [](const QString &name) {
            return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
        }))
        warn(QStringLiteral("в %1 ждут записи прежней версии (%2), для неизвестной папки "
                            "результатов; они не отправлены, перенесите их в папку учителя "
                            "вручную")
                 .arg(QDir::toNativeSeparators(waitingDir))
                 .arg(old));
    const QDir waiting(waitingFolder(waitingDir, resultsDir));
    if (!waiting.exists())
        return 0;
    const QByteArray line = pathLine(resultsDir);
    // The folder's name is only part of a hash, so the path stored inside must match in full
    // before anything is sent. A missing or altered path file keeps all the records where they
    // are.
    if (readAtMost(waiting.filePath(QString::fromLatin1(WaitingPathFile)), line.size() + 1) !=
        line) {
        warn(QStringLiteral("%1 не для папки %2: записи в ней не отправлены")
                 .arg(QDir::toNativeSeparators(waiting.path()),
                      QDir::toNativeSeparators(absoluteFolder(resultsDir))));
        return 0;
    }
    int delivered = 0;
    // Plain files only: a link or a pipe planted here is nothing this program wrote.
    for (const QString &name : waiting.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        if (name == QLatin1String(WaitingPathFile))
            continue;
        const QString path = waiting.filePath(name);
        QString why;
        const QByteArray bytes = readAtMost(path, MaxRecordBytes + 1);
        // The name is checked first, since the file will carry it into the results folder as well.
        // A file with a foreign name is not parsed at all.
        if (!isRecordName(name))
            why = QStringLiteral("не имя записи");
        else if (!Record::fromJson(bytes, &why))
            why = why.isEmpty() ? QStringLiteral("не читается") : why;
        // why serves as the verdict here: empty means accepted. That is why a refusal without a
        // reason was given a text just above. A refused file stays in place for someone to look
        // at.
        if (!why.isEmpty()) {
            warn(QStringLiteral("%1 не отправлен: %2").arg(QDir::toNativeSeparators(path), why));
            continue;
        }
        // Sends the very bytes that were checked, without reading the file again.
        if (!replaceFile(resultsDir, name, bytes).isEmpty())
            break; // the folder is still out of reach: the rest wait too
        // Removed only after the copy has reached the results folder. If the program stops in
        // between, or the removal fails, the next pass writes the same bytes under the same name,
        // and no duplicate arises.
        QFile::remove(path);
        ++delivered;
    }
    return delivered;
}

} // namespace Journal
