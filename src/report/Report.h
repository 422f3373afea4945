// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teacher's view of a results folder: the runs of each test and how each question worked.

#include "questions/QuestionDraw.h"
#include "questions/Rules.h"
#include "report/Spill.h"
#include "run/Outcome.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <map>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace Journal {
struct Record;
}
namespace QuestionWords {
struct File;
}

namespace Report {

struct QuestionStats {
    qint64 number = 0;
    qint64 answers = 0;          // answered in runs that ended with a grade
    double facility = NAN;       // share of the points gained
    double wholly = NAN;         // share of the answers wholly right
    double discrimination = NAN; // correlation with the rest of the run's points
    int wrongVariant = 0;        // the wrong variant of the file ticked most, 1..6, or 0
    qint64 wrongTicks = 0;
    // The runs in the top and the bottom third of the test's points that answered it, and
    // the share of each that ticked the file's variant v.
    qint64 topRuns = 0, bottomRuns = 0;
    double top[QuestionModel::MaxVariants] = {NAN, NAN, NAN, NAN, NAN, NAN},
           bottom[QuestionModel::MaxVariants] = {NAN, NAN, NAN, NAN, NAN, NAN};
    // For a typed answer: the wrong answer typed most (by the first of its forms in
    // order), and how often.
    QString wrongTyped;
    qint64 wrongTypedCount = 0;
};

// How consistently the questions measure one thing: Cronbach's alpha over the points of
// each question, and KR-20 (alpha of "wholly right or not"), from the graded runs that
// answered every question. NAN when fewer than three such runs or no spread.
struct Reliability {
    double alpha = NAN, kr20 = NAN;
    qint64 runs = 0;
    qint64 items = 0;
};
// One line a teacher reads: what the alpha says of the grades.
QString reliabilityReading(const Reliability &r);

// One question as a run answered it, for the analysis: box-level, as the record has it, with
// the run's scoring and the boxes shown, so that its points are the run's own.
// Eight bytes: a run's marks are written to disk and read back many times.
struct Mark {
    Mark()
        : number(0), worth(4), single(0), ticked(0), keyed(0), order(0), answered(true),
          typed(false), typedRight(false), scoring(0), variants(4)
    {}
    static constexpr quint32 MaxNumber = 0xFFFFFF;
    // The question's place in the file, what it is worth and whether one answer is chosen.
    quint32 number : 24, worth : 7, single : 1;
    quint32 ticked : 6, keyed : 6; // bit k for box k
    // Which of the 720 orders of six boxes it showed (0: the file's), for variant().
    quint32 order : 10;
    quint32 answered : 1;
    // A typed answer: right or not as the run compared it, its boxes unused.
    quint32 typed : 1, typedRight : 1;
    // Rules::Scoring of the run, and the boxes it showed (0..6).
    quint32 scoring : 2, variants : 3;
    // The file's variant box k showed.
    int variant(int box) const { return shown()[size_t(qBound(0, box, 5))]; }
    QuestionDraw::Order shown() const;
    void setOrder(const QuestionDraw::Order &o);
    // Bits of the file's variants ticked and keyed.
    int variantTicks() const;
    int variantKeys() const;
    void setScoring(Rules::Scoring s) { scoring = quint32(s) & 3; }
    // What the question is worth under the run's scoring.
    Outcome::Points points() const;
    bool wholly() const { return points() == Outcome::Points::whole(worth); }
    // The points as sixtieths of a question worth four, for the analysis of questions of any
    // worth alike.
    qint64 share() const { return points().sixtieths * Outcome::PointsPerQuestion / worth; }
};
static_assert(sizeof(Mark) == 8, "a mark is spilled to disk by the thousand");
QVector<Mark> marks(const Journal::Record &r);

// A discrimination clearly below zero for the runs it rests on: the upper end of its 95 %
// confidence interval (Fisher's z) is under zero. A small class's chance dip is not a wrong key.
bool suspectKey(const QuestionStats &q);

// What a record's answers make of it: the points from the ticks against the keys under the
// run's scoring, the maximum of the questions the run showed, the grade on the run's scale.
struct Recount {
    qint64 points = 0, maximum = 0;
    int fraction = 0; // sixtieths over points
    int grade = 0;
};
Recount recount(const Journal::Record &r);
// The recorded ticks scored again by a corrected question file: box k keyed as the file's
// variant it showed is keyed there; a typed answer (typed: each typed mark's text, in the
// marks' order) judged by the file's accepted forms. The record itself is not touched.
void rekey(QVector<Mark> &marks, const QuestionWords::File &key,
           const QVector<QPair<qint32, QString>> &typed = {});
// What was typed for each of marks, from typed (each typed mark's number and text, in the
// marks' order); null for a ticked question, or a typed one typed does not hold.
std::vector<const QString *> typedTexts(const QVector<Mark> &marks,
                                        const QVector<QPair<qint32, QString>> &typed);
// The points of marks and the grade on scale of a run that ended as endedBy, of maximum.
Recount score(const QVector<Mark> &marks, qint64 maximum, Outcome::Ending endedBy,
              const Rules::Scale &scale);
// The rules a record was taken under: its own, or the defaults of a record without them.
Rules::Set rulesOf(const Journal::Record &r);
// Where the record's own figures disagree with its answers, for the teacher; empty when
// they agree. Such a record is listed, marked, and kept out of the analysis.
QString disagreement(const Journal::Record &r);

// The question analysis of one test, fed one record at a time.
class Analysis {
public:
    void add(const Journal::Record &r);
    // A run as scored (after a regrading, by the corrected key): its points, its grade, and
    // whether it ended so as to have one.
    void add(const QVector<Mark> &marks, Outcome::Points points, int grade, bool graded);
    // A wrong typed answer of a graded run.
    void addWrongTyped(qint64 question, const QString &typed);
    // questionCount: the test's, for the reliability's "answered every question".
    QVector<QuestionStats> questions() const;
    Reliability reliability(qint64 questionCount) const;
    qint64 runs() const { return m_runs; }
    // False when the runs could not be kept on disk: the figures leave some out.
    bool ok() const { return m_scored.ok(); }
    // Runs by grade: [0] for runs without one, [2]..[5].
    const qint64 *grades() const { return m_grades; }

private:
    // Points in sixtieths (up to 240), so that a deduction's shares add up exactly.
    struct Item {
        qint32 number;
        quint8 points, ticks, keys, unused = 0;
    };
    // A graded run: its points in sixtieths and the questions it answered.
    struct Scored {
        qint64 total = 0;
        std::vector<Item> items;
    };
    struct ScoredCodec {
        void encode(QByteArray &out, const Scored &s) const;
        bool decode(const QByteArray &in, Scored &s) const;
    };
    // Graded runs only, on disk: a term's runs are gone through twice, never held.
    Spill::File<Scored, ScoredCodec> m_scored;
    // How many graded runs have each total, for the thirds.
    std::map<qint64, qint64> m_totals;
    // Wrong typed answers of graded runs, by question: by their compared form, the form
    // shown and how often.
    std::map<qint64, QHash<QString, QPair<QString, qint64>>> m_typed;
    qint64 m_runs = 0;
    qint64 m_grades[6] = {0, 0, 0, 0, 0, 0};
};

// Every record file in dir, read one at a time; a file that is not a record is passed to
// skipped with the reason. False with *why set when dir cannot be listed.
bool readFolder(const QString &dir,
                const std::function<void(const QString &file, const Journal::Record &)> &record,
                const std::function<void(const QString &file, const QString &why)> &skipped,
                QString *why = nullptr);

// As readFolder, and work run on the reading threads with each record and its bytes as read:
// what it made is handed to record with the record, in the folder's order.
bool readFolder(const QString &dir,
                const std::function<QByteArray(const QString &file, const Journal::Record &,
                                               const QByteArray &bytes)> &work,
                const std::function<void(const QString &file, const Journal::Record &,
                                         QByteArray &&made)> &record,
                const std::function<void(const QString &file, const QString &why)> &skipped,
                QString *why = nullptr);

// A name's key for the order of the rows: two keys compare as QString::compare of the names
// without case does, character by character; none for a name with a character beyond 16 bits.
std::optional<QString> nameKey(const QString &name);

// Which of a pupil's attempts at a test count in the tables and the analysis (a pupil: the
// same name and class; attempts in the order they started).
enum class Attempts { All, First, Last, Best };

// "all", "first", "last", "best" (or «все», «первая», «последняя», «лучшая»); nothing for
// another word.
std::optional<Attempts> attemptsFromName(const QString &name);

// Records from elsewhere than a folder: fills batch with up to max records, each its name
// (a record file's) and its bytes; an empty batch at the end. Empty on success, else why the
// rest cannot be read.
using Feed = std::function<QString(std::vector<std::pair<QString, QByteArray>> &batch, size_t max)>;

struct Options {
    Options(QString dir = {}, QString csv = {}, QString html = {})
        : dir(std::move(dir)), csv(std::move(csv)), html(std::move(html))
    {}
    QString dir, csv, html;
    // The header's source when it is not the folder (the archive the folder was filled from).
    QString source;
    // The runs' records from the feed, not from dir (the archive's, with source naming it).
    Feed feed;
    // The test's own file for the questions' words; a corrected file to score again by;
    // the answer sheets as PDF; the workbook; the CSV's separator; sheets on the page.
    QString questions, key, pdf, xlsx;
    QChar separator = QLatin1Char(',');
    bool sheets = false;
    Attempts attempts = Attempts::All;
};

// Prints the report on out, a warning per skipped file on err, and writes the CSV and HTML
// files asked for, each whole or not at all. Returns the exit status: 1 when the folder
// cannot be read or anything could not be written.
int run(const Options &options, QIODevice &out, QIODevice &err);

} // namespace Report
