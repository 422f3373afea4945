// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Outcome.h"

namespace Outcome {

namespace {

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
};

const Names &names(Ending ending)
{
    return Table[static_cast<int>(ending)];
}

} // namespace

QString recordName(Ending ending)
{
    return QString::fromLatin1(names(ending).record);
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
    return ending == Ending::Finished || ending == Ending::Time;
}

int grade(qint64 points, qint64 maximum)
{
    if (maximum <= 0)
        return 2;
    // In floating point: points * 100 would overflow on a very large file.
    const double percent = double(points) * 100.0 / double(maximum);
    return percent > 90 ? 5 : percent > 70 ? 4 : percent > 50 ? 3 : 2;
}

} // namespace Outcome
