// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the formats' readers and writers share: a bank's bytes as text, a text's lines, HTML
// as the lines of a question file and back, and a choice's key from its weights. Inside the
// exchange only.

#include "questions/QuestionModel.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Exchange {

struct Bank;

namespace Text {

// Why a bank's first bytes are in an encoding this program does not read (UTF-16 or
// UTF-32), in the teacher's words; empty when they are not.
QString encodingProblem(const QByteArray &bytes);
// A bank's bytes as text: UTF-8, else Windows-1251; no byte-order mark, LF line ends.
QString decoded(const QByteArray &bytes);
// A bank file as text, read a piece at a time so that only the text is held: as decoded(),
// with why it is no text this program reads (see encodingProblem) in *why, and its line.
QString decodedFile(QIODevice &file, QString *why, qint64 *whyLine);
// Lines of a question's text: blank ones at the ends dropped, trailing blanks gone.
QStringList textLines(const QString &text);
// A variant or an answer as one line: blanks of every kind as one.
QString oneLine(const QString &text);

// Whether a typed answer is a number the run compares by value: a sign, digits, one decimal
// comma or point.
bool plainNumber(const QString &s);
// A number as the other systems write it (a decimal point) and as ours does (a comma).
QString bankNumber(QString s);
QString ourNumber(QString s);
// Whether a typed answer goes out as a numerical one: a plain number with no sign but "-",
// or a tolerance or a range («число 3,5 ± 0,1», «число 10..20»).
bool exportedNumber(const QString &a);
// A numerical answer as the banks write it: a value and a tolerance, or a range's bounds;
// decimal points. A plain number has tolerance "0".
struct BankNumber {
    bool range = false;
    QString value, tolerance; // when not a range
    QString low, high;        // when a range
};
// Of an answer exportedNumber() takes.
BankNumber bankNumberOf(const QString &a);
// A range as a value and a tolerance, for a format that has no ranges: its middle, half
// its width.
BankNumber asTolerance(const BankNumber &n);
// A bank's numerical answer as our accepted form: "3" for tolerance 0 (or none), «число 3,5
// ± 0,1», «число 1..5»; empty with *why when the run could not take it.
QString numberForm(const QString &value, const QString &tolerance, QString *why);
QString rangeForm(const QString &low, const QString &high, QString *why);

// What reading HTML came across beyond its text.
struct HtmlSeen {
    bool picture = false; // an <img>
    QStringList pictures; // their src, as written
    QStringList dropped;  // tags taken off with a meaning lost: "b", "i", "sup", ...
};
// Entities, by name (HTML's usual ones) and by number, as the characters they stand for;
// an unknown one stays as written.
QString entities(const QString &html);
// HTML as its text: paragraphs and breaks as lines, a table's rows as lines with their cells
// apart, <pre> (and a <code> of several lines) as a code fence, other tags gone.
QString htmlText(const QString &html, HtmlSeen *seen);
// Whether a question's text has a code fence.
bool hasCode(const QStringList &text);
// A text with code as HTML, the only text of the other formats that keeps a line's blanks.
QString htmlOfText(const QStringList &text);

// Markup dropped somewhere in a bank, said once for the bank at the first line it was met.
struct DroppedMarkup {
    qint64 line = 0;
    QStringList tags;
    void add(qint64 at, const HtmlSeen &seen);
    void noteIn(Bank &bank) const;
};

// A choice's key from its variants' weights in per cent. The run keys each variant right or
// wrong; what the bank's weights meant can be kept only when every right variant weighs the
// same and so does every wrong one (and, for one answer to pick, the right one is 100 %).
struct Key {
    bool correct[QuestionModel::MaxVariants] = {};
    QString problem;      // why the weights cannot be kept; empty when they can
    bool shares = false;  // several right variants sharing the mark
    bool penalty = false; // wrong variants that take points away
};
Key keyOf(const QVector<double> &weights, bool single, const QStringList &variants);
// Whether a choice of n variants comes in: several answers need four (fewer would give
// points for the boxes not shown) to six, one answer two to six. Else why not.
QString variantCountProblem(qsizetype n, bool single);
// Said once a bank at its first question whose feedback is left behind.
void noteFeedback(Bank &bank, qint64 line);
// Said once a bank at its first question with shares: how the run will score them.
void noteShares(Bank &bank, qint64 line, const Key &key);

} // namespace Text
} // namespace Exchange
