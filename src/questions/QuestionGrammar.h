// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The question file's keywords, written once: which keyword a line is, and when it
// is not, which keyword it nearly is and why; the run and the check both ask here.

#include "questions/TextFile.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace QuestionGrammar {

enum class Keyword { None, Hash, Qwst, End, Gothic, Exit };

// The keyword as it must stand on its line.
const char *spelling(Keyword k);
// Exact, as the run takes it.
Keyword keyword(const TextLine &line);

// What the run expects at each point of a block, as the messages name it.
namespace Expect {
extern const char *const FirstHash;
extern const char *const NextHash;
extern const char *const Qwst;
extern const char *const QuestionText;
extern const char *const Gothic;
extern const char *const Mark;
extern const char *const VariantText;
extern const char *const Answer;
} // namespace Expect

// The lines a block may hold besides the keywords; an old file has none of them.
//
// «Рисунок: graf1.png» among the question's text lines: the picture's name as written,
// trimmed (it may be empty: the reader of the name says what is wrong with it). Nothing
// for any other line.
std::optional<QString> pictureName(const QString &text);
// «Выбор: один» among a question's text lines: one variant may be chosen, and the block has
// exactly one «+». «Баллы: 8»: what the question is worth, 1 to MaxWorth. The text after the
// colon, trimmed; nothing for any other line.
std::optional<QString> choiceLine(const QString &text);
std::optional<QString> worthLine(const QString &text);
constexpr int DefaultWorth = 4;
constexpr int MaxWorth = 100;
// Why a choice line's value cannot be taken; empty for «один».
QString choiceError(const QString &value);
// A worth line's value read: its points, or why it cannot be taken (points then 0).
struct Worth {
    int points = 0;
    QString error;
};
Worth worth(const QString &value);
// Of a single-choice block with keyed «+» marks among its variants: why it cannot run; empty
// when exactly one is keyed.
QString singleKeyError(int keyed);
// «Выбор: один» in a question with a typed answer.
QString singleTypedError();
// A variant's mark past the most a question may have.
QString tooManyVariantsError(int most);
// «Ответ: 42» after the text's «END.», in place of «GOTHIC:» and the variants: one
// accepted answer, trimmed.
std::optional<QString> typedAnswer(const QString &text);
// An accepted form «число 3,5 ± 0,1» (or «+-»), «число 10..20»: any typed number from low
// to high, both included. Without «число » the same form is a text answer, as it always
// was; so is «число пи» or «число 8», which have no «±», «+-» or «..».
struct NumberSpan {
    bool present = false;  // the form is one of these, sound or not
    bool range = false;    // «..» rather than a tolerance
    QString first, second; // as written, trimmed: a range's bounds, or a value and its tolerance
    QString low, high;     // canonical (Decimal::canonical)
    QString error;         // why the form cannot be taken; empty when it is sound
};
NumberSpan numberSpan(const QString &accepted);
// A text answer that reads as a tolerance or a range («10..20», «3 ± 1»), which the run
// compares as text: the form that takes the numbers, for the check's warning. Empty for
// any other form.
QString numberSpanMeant(const QString &accepted);
// A line of three backquotes or three tildes, with a language's name after them or not,
// opens or closes lines that show as code.
bool isCodeFence(const TextLine &line);
bool isCodeFence(const QString &text);
// The language a fence names ("python" of "~~~python"); empty for none.
QString fenceLanguage(const QString &fence);
// A code line as the panel shows it: tabs as the spaces to the next stop of four.
QString codeText(const QString &text);
// A line meant as a picture or an answer line that is not one: "«рисунок: a.png» похожа на
// «Рисунок: …», но ...". Empty for a line that is one and for any other line.
QString kindMiss(const QString &text);

// A line that is not a keyword but would be one without a few stray characters.
struct NearMiss {
    Keyword keyword = Keyword::None;
    QStringList causes; // each what is there, e.g. "в ней лишний пробел в конце"; never empty
    explicit operator bool() const { return keyword != Keyword::None; }
};
NearMiss nearMiss(const TextLine &line, TextEncoding encoding);
// A mark line that the run does not count as «+» though it reads as one: what
// stands around the «+». Empty for «+» itself and for any other line.
QStringList markMiss(const TextLine &line, TextEncoding encoding);

// The line in «», as a terminal shows it (SafeText::terminal), long lines shortened.
QString quoted(const TextLine &line, TextEncoding encoding);

// "«EXIT » похожа на «EXIT», но в ней лишний пробел в конце".
QString nearMissText(const TextLine &line, const NearMiss &miss, TextEncoding encoding);
// What stands where expected should: a near miss is named as such, anything else
// as "ожидалась ..., а в ней ...".
QString unexpectedText(const char *expected, const TextLine &line, TextEncoding encoding);
// The counting pass reads the whole file first, so the end of a file always means
// that it has no EXIT.
QString noExitText();
QString endOfFileText(const char *expected);

struct Culprit {
    qint64 line = 0; // 0: none found
    QString text;
};
// Line ends that break every keyword at once: CR alone (the file reads as one
// line) or CR CR LF (every line keeps a CR). Named at line 1.
Culprit lineEndProblem(const QString &path,
                       const std::shared_ptr<const FileSnapshot> &snapshot = {});
// The line a teacher meant as the keyword, when a whole-file pass missed it: the
// first near miss of it, or the last for a keyword that ends the file.
Culprit findMeant(const QString &path, Keyword wanted, bool last, TextEncoding encoding,
                  const std::shared_ptr<const FileSnapshot> &snapshot = {});

// "1 вариант", "2 варианта", "5 вариантов": forms for 1, for 2..4 and for 5..20.
QString plural(qint64 n, const char *one, const char *few, const char *many);

} // namespace QuestionGrammar
