#pragma once

#include <QList>
#include <QString>

// A teacher's check of a question file before a lesson: the problems a run
// would trip over, and whether a run goes through to the results.
struct CheckProblem {
    qint64 line = 0; // 0 for the file as a whole
    bool warning = false;
    QString text;
};

struct CheckReport {
    QList<CheckProblem> problems;
    qint64 questions = 0;
    bool utf8 = false;
    bool byteOrderMark = false;
    // Decided by taking the test on a real, unseen window.
    bool runGoesThrough = false;
    QString runError;

    int errors() const;
    int warnings() const;
};

CheckReport checkQuestionFile(const QString &path);
// The report as printed: one problem a line, "FILE:LINE: ошибка: ...", then a summary.
QString formatReport(const QString &path, const CheckReport &report);
