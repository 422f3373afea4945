// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Outcome.h"

#include <iterator>

namespace Outcome {

namespace {

// Gives each ending its words for the record and the teacher, and turns points into a grade or
// text. Points are counted in whole twelfths, so grading, showing and reading back share one exact
// number.
struct Names {
    Ending ending;
    const char *record;
    const char *teacher;
};

// In the order of the enum.
constexpr Names Table[] = {
    {Ending::Unfinished, "unfinished", "не закончен"},
    {Ending::Finished, "finished", "завершён"},
    {Ending::Time, "time", "время вышло"},
    {Ending::Exit, "exit", "выход"},
    {Ending::FileError, "file_error", "ошибка в файле"},
    {Ending::LessonEnded, "lesson_ended", "урок закончен"},
};

// Indexes by the enum's value, so a new ending needs its row at the same place in Table.
const Names &names(Ending ending)
{
    return Table[static_cast<int>(ending)];
}

} // namespace

QString recordName(Ending ending)
{
    return QString::fromLatin1(names(ending).record);
}

std::optional<Ending> fromIndex(int index)
{
    if (index < 0 || size_t(index) >= std::size(Table))
        return std::nullopt;
    return Table[index].ending;
}

std::optional<Ending> fromRecordName(const QString &name)
{
    for (const Names &n : Table)
        if (name == QLatin1String(n.record))
            return n.ending;
    return std::nullopt;
}

QString teacherWord(Ending ending)
{
    return QString::fromUtf8(names(ending).teacher);
}

bool graded(Ending ending)
{
    return ending == Ending::Finished || ending == Ending::Time || ending == Ending::LessonEnded;
}

int grade(qint64 points, qint64 maximum)
{
    return grade(Points::whole(points), maximum, Rules::Scale());
}

int grade(Points points, qint64 maximum, const Rules::Scale &scale)
{
    if (maximum <= 0)
        return 2;
    // In floating point: points * 100 would overflow on a very large file. A share that
    // is not a bound lies further from it than the rounding.
    const double percent =
        double(points.sixtieths) * 100.0 / (double(Points::Unit) * double(maximum));
    return percent > scale.five ? 5 : percent > scale.four ? 4 : percent > scale.three ? 3 : 2;
}

QString Points::shown() const
{
    if (isWhole())
        return QString::number(sixtieths / Unit);
    QString s = QString::number(double(sixtieths) / double(Unit), 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Points::exact() const
{
    qint64 n = sixtieths, d = Unit;
    for (const qint64 p : {2, 2, 3, 5})
        if (n % p == 0 && d % p == 0) {
            n /= p;
            d /= p;
        }
    return d == 1 ? QString::number(n) : QStringLiteral("%1/%2").arg(n).arg(d);
}

std::optional<Points> Points::fromExact(const QString &text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool okN = false, okD = true;
    const qint64 n = text.left(slash < 0 ? text.size() : slash).toLongLong(&okN);
    const qint64 d = slash < 0 ? 1 : text.mid(slash + 1).toLongLong(&okD);
    if (!okN || !okD || n < 0 || d < 1 || Points::Unit % d != 0 || n > (qint64(1) << 50) ||
        Points{n * (Points::Unit / d)}.exact() != text)
        return std::nullopt;
    return Points{n * (Points::Unit / d)};
}

} // namespace Outcome
