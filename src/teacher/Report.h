// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teacher's view of a results folder: the runs of each test and how each question worked.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

#include <cmath>
#include <functional>
#include <optional>

class QIODevice;

namespace Journal {
struct Record;
}

namespace Report {

struct QuestionStats {
    qint64 number = 0;
    qint64 answers = 0;          // answered in runs that ended with a grade
    double facility = NAN;       // share of the points gained
    double discrimination = NAN; // correlation with the rest of the run's points
    int wrongVariant = 0;        // the wrong variant ticked most, 1..4, or 0
    qint64 wrongTicks = 0;
};

// A discrimination clearly below zero for the runs it rests on: the upper end of its 95 %
// confidence interval (Fisher's z) is under zero. A small class's chance dip is not a wrong key.
bool suspectKey(const QuestionStats &q);

// What a record's answers make of it: the points from the ticks against the keys, the
// maximum of the questions the run showed, the grade on the school scale.
struct Recount {
    qint64 points = 0, maximum = 0;
    int fraction = 0; // twelfths over points
    int grade = 0;
};
Recount recount(const Journal::Record &r);
// Where the record's own figures disagree with its answers, for the teacher; empty when
// they agree. Such a record is listed, marked, and kept out of the analysis.
QString disagreement(const Journal::Record &r);

// The question analysis of one test, fed one record at a time.
class Analysis {
public:
    void add(const Journal::Record &r);
    QVector<QuestionStats> questions() const;
    qint64 runs() const { return m_runs; }
    // Runs by grade: [0] for runs without one, [2]..[5].
    const qint64 *grades() const { return m_grades; }

private:
    struct Sums {
        qint64 n = 0;
        double x = 0, xx = 0, t = 0, tt = 0, tx = 0;
        qint64 wrong[4] = {0, 0, 0, 0};
    };
    QMap<qint64, Sums> m_sums; // by the question's number in the file
    qint64 m_runs = 0;
    qint64 m_grades[6] = {0, 0, 0, 0, 0, 0};
};

// Every record file in dir, read one at a time; a file that is not a record is passed to
// skipped with the reason. False with *why set when dir cannot be listed.
bool readFolder(const QString &dir,
                const std::function<void(const QString &file, const Journal::Record &)> &record,
                const std::function<void(const QString &file, const QString &why)> &skipped,
                QString *why = nullptr);

// One cell of the CSV: quoted when it holds a line end, a quote, a comma or a semicolon;
// a leading ' when a spreadsheet would take it for a formula.
QString csvField(QString s);

// Which of a pupil's attempts at a test count in the tables and the analysis (a pupil: the
// same name and class; attempts in the order they started).
enum class Attempts { All, First, Last, Best };

// "all", "first", "last", "best" (or «все», «первая», «последняя», «лучшая»); nothing for
// another word.
std::optional<Attempts> attemptsFromName(const QString &name);

struct Options {
    QString dir, csv, html;
    Attempts attempts = Attempts::All;
};

// Prints the report on out, a warning per skipped file on err, and writes the CSV and HTML
// files asked for, each whole or not at all. Returns the exit status: 1 when the folder
// cannot be read or anything could not be written.
int run(const Options &options, QIODevice &out, QIODevice &err);

} // namespace Report
