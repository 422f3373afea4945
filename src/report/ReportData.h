// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report's tests as its writers (the page, the sheets, the PDF, the workbook) take them:
// read, scored, sorted and analysed once.

#include "report/Report.h"
#include "report/Signs.h"
#include "report/Spill.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <vector>

namespace QuestionWords {
struct File;
}

namespace Report {

// A time as a record gave it, in its own offset: sixteen bytes in the row instead of a
// QDateTime's data on the heap, a term's rows holding two each.
class Stamp {
public:
    Stamp() = default;
    Stamp(const QDateTime &t); // not explicit: a row takes the record's times as they are
    QDateTime dateTime() const;
    operator QDateTime() const { return dateTime(); }
    bool isValid() const { return m_kind != Kind::Invalid; }
    QDate date() const { return dateTime().date(); }
    qint64 secsTo(const Stamp &other) const { return dateTime().secsTo(other.dateTime()); }
    qint64 toMSecsSinceEpoch() const { return m_msecs; }
    QString toString(const QString &format) const { return dateTime().toString(format); }

private:
    enum class Kind : quint8 { Invalid, Local, Utc, Offset };
    qint64 m_msecs = 0;
    qint32 m_offset = 0;
    Kind m_kind = Kind::Invalid;
};

struct RunRow {
    QString klass, classKey, name, host, login, note, file, sha256;
    Outcome::Ending endedBy = Outcome::Ending::Unfinished;
    Stamp started, ended;
    qint64 points = 0, maximum = 0; // as recorded
    int fraction = 0;               // sixtieths over points, under a deduction
    int grade = 0;
    qint64 nowPoints = 0; // as scored now: by the corrected key after a regrading
    int nowFraction = 0;
    int nowGrade = 0;
    bool regraded = false; // scored by another file than the run's own
    Rules::Scale scale;    // the run's grades, for a regrading
    QVector<Mark> marks;
    // Every typed answer, by question, as typed: in the marks' order, for the sheets and a
    // regrading by the accepted forms of a corrected key.
    QVector<QPair<qint32, QString>> typed;
    // The pupil's attempt at the test (from 1, by start), and the rules in the teacher's
    // words; a remark for the teacher that does not keep the run from the analysis.
    qint64 attempt = 0;
    QString rules, remark;
    // Who the pupil's attempts came from: another PC than their first one's, the attempts
    // --attempts left out for this one.
    QString identity;
    qint64 read = 0; // its place in the order the folder was read, for ties in a sort
    // Exactly, as recorded and as scored now.
    Outcome::Points recorded() const { return {points * Outcome::Points::Unit + fraction}; }
    Outcome::Points now() const { return {nowPoints * Outcome::Points::Unit + nowFraction}; }
    qint64 answered() const;
    qint64 seconds() const; // -1 when the run has no end
};

// A row on disk. The strings that repeat from run to run (the class, the computer, the
// rules...) are kept once, in a table here, and written as their place in it.
class RowCodec {
public:
    void encode(QByteArray &out, const RunRow &r);
    bool decode(const QByteArray &in, RunRow &r) const;

private:
    qint32 id(const QString &s);
    QHash<QString, qint32> m_ids;
    std::vector<QString> m_strings;
};
using RowFile = Spill::File<RunRow, RowCodec>;

// A time as the report writes it: "yyyy-MM-dd HH:mm", with ":ss" when seconds.
QString timeText(const QDateTime &t, bool seconds = false);

struct ClassStats {
    QString key, name; // compared as; as most runs spelled it
    qint64 runs = 0, graded = 0;
    double meanPoints = NAN, meanGrade = NAN; // over the graded runs
    qint64 grades[6] = {0, 0, 0, 0, 0, 0};
};

struct CopyPair {
    RunRow a, b;
    Signs::Pair pair;
};

struct TestView {
    QString file, sha256;
    qint64 questionCount = 0;
    qint64 disagreeing = 0;
    const QuestionWords::File *words = nullptr; // the questions' own words, if found
    QString wordsFrom;                          // the file they were read from
    // After --key: the corrected file, the old files joined into this test and how their
    // questions were matched.
    QString keyFile;
    QStringList joinedSha;
    QString joinedHow;
    qint64 changedGrades = 0;
    // As read until the report sorts them by class, name and start; on disk, since a term's
    // rows are more than a report should hold.
    RowFile rows;
    QHash<QString, qint64> rulesRuns; // the runs taken under each set of rules
    QString usualRules;               // the rules most runs were taken under, when some were not
    Analysis analysis;
    QVector<QuestionStats> questions;
    Reliability reliability;
    QVector<ClassStats> classes;
    QVector<CopyPair> copying;
    std::vector<RunRow> fast; // rows answered too fast
};

} // namespace Report
