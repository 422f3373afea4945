// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher/QuestionCheck.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "form/AppErrors.h"
#include "form/PictureImage.h"
#include "form/Unit1.h"
#include "questions/Charset.h"
#include "questions/PictureFile.h"
#include "questions/QuestionGrammar.h"
#include "questions/QuestionModel.h"
#include "questions/TextFile.h"
#include "run/Scoring.h"
#include "run/TypedAnswer.h"
#include "teacher/ScreenFit.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace Grammar = QuestionGrammar;
using Grammar::Keyword;

namespace {

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder d(QStringDecoder::Utf8);
    // The decoder works lazily: the conversion to QString is what runs it, so s must be built
    // before hasError() can answer, though nothing reads it.
    const QString s = d(bytes);
    return !d.hasError();
}

// Walks the file block by block with the run's own reader, noting each problem.
class Walker {
public:
    // Only names the file; walk() opens it. fit is kept by reference, so the ScreenFit passed in
    // must live until walk() returns.
    Walker(const QString &path, const Charset &charset, const ScreenFit &fit)
        : encoding(charset.encoding), mixed(charset.mixed), fit(fit), path(path)
    {
        file.assign(path);
    }

    // Goes from block to block: block() takes everything after a "#", and what it leaves behind is
    // met here as another "#", EXIT or a stray line. The first ruleLines lines are read through
    // the same TextFile rather than skipped, so that here() goes on giving the file's own line
    // numbers.
    void walk(CheckReport &r, qint64 ruleLines)
    {
        report = &r;
        file.reset();
        r.opened = true;
        // The teacher's rule lines, read by Rules.
        for (qint64 i = 0; i < ruleLines && file.readLn(line); ++i) {
        }
        while (again ||
               next(r.questions == 0 ? Grammar::Expect::FirstHash : Grammar::Expect::NextHash)) {
            // Cleared before block() runs, because block() may set it afresh through expected().
            again = false;
            if (line.is("#")) {
                // Counted before the block is read, so a broken block is a question too, and later
                // messages expect the next "#" rather than the first.
                ++r.questions;
                block();
            } else if (line.is("EXIT")) {
                if (r.questions == 0)
                    error(here(), QStringLiteral("до строки «EXIT» нет ни одного вопроса"));
                break;
            } else if (!resync) {
                // stray() sets resync itself, so of several stray lines in a row only the first is
                // reported; block() clears it at the next "#".
                stray(); // the rest of a broken block goes without saying
            }
        }
        r.byteOrderMark = file.hadByteOrderMark();
    }

private:
    // Reads the next line; at the end of the file says once what was still expected,
    // unless a line that nearly is EXIT has been named already.
    bool next(const char *expecting)
    {
        // After an EXIT inside a block each reading loop ends here. atEnd stays false, since the
        // file did not run out, and so no end-of-file error is added.
        if (stopped)
            return false;
        if (file.readLn(line)) {
            // One warning covers the whole file: foreignSeen turns the test off after the first
            // foreign line, and a file not marked mixed skips the decoding altogether.
            if (mixed && !foreignSeen && !isUtf8(line.head)) {
                foreignSeen = true;
                warn(here(), QStringLiteral("файл в UTF-8, а эта строка в другой кодировке "
                                            "(видимо, Windows-1251): сохраните весь файл в "
                                            "одной кодировке"));
            }
            return true;
        }
        if (!atEnd && !exitMeant)
            error(file.lineNumber() + 1, Grammar::endOfFileText(expecting));
        atEnd = true;
        return false;
    }

    // "#" and "EXIT" count wherever they stand before the end: the run stops on
    // them, in the words it uses, and reads nothing after the first EXIT.
    void keywordInside(const char *expecting)
    {
        if (!line.is("#") && !line.is("EXIT"))
            return;
        const QString stop = Grammar::unexpectedText(expecting, line, encoding);
        if (line.is("#")) {
            error(here(), QStringLiteral("%1: «#» считается началом ещё одного вопроса, и время и "
                                         "наибольший балл выйдут неверными")
                              .arg(stop));
        } else if (line.is("EXIT")) {
            error(here(), QStringLiteral("%1: на этой строке программа закончит тест").arg(stop));
            stopped = true;
        }
    }
    qint64 here() const { return file.lineNumber(); }

    // Within a block, the first error after a near miss is the near miss's doing: it
    // is named in its place, as the run names it, and the rest of the block is skipped.
    void error(qint64 at, const QString &text)
    {
        // Once the near miss has been named as the cause, further errors of this block are only
        // its echoes.
        if (blockFailed)
            return;
        if (inBlock && suspectLine > 0 && suspectLine < at) {
            // What the block said after its near miss followed from it.
            QList<CheckProblem> &p = report->problems;
            // Erasing starts at blockStart, so problems found in earlier blocks stay. Problems of
            // this block at or before the near miss stay too, as they cannot follow from it.
            p.erase(std::remove_if(p.begin() + blockStart, p.end(),
                                   [&](const CheckProblem &q) { return q.line > suspectLine; }),
                    p.end());
            p.append({suspectLine, false, suspectText});
            blockFailed = true;
            resync = true;
            return;
        }
        report->problems.append({at, false, text});
    }
    // Not the run's to stop on: a near miss before it is not its cause.
    void counted(qint64 at, const QString &text) { report->problems.append({at, false, text}); }
    // Silent after blockFailed, as error() is, but a warning does not turn an earlier near miss
    // into an error: the run would not stop on it.
    void warn(qint64 at, const QString &text)
    {
        if (!blockFailed)
            report->problems.append({at, true, text});
    }
    // Reports at here(), so it has to be called before next() moves off the measured line.
    void fits(const QStringList &problems)
    {
        for (const QString &p : problems)
            warn(here(), p);
    }
    // Only remembers the line, and only the first such line in a block. What it amounts to is
    // settled later: error() makes it the cause if the block breaks further on, and block() makes
    // it a warning if the block reads through.
    void noteSuspect()
    {
        if (suspectLine > 0)
            return;
        if (const Grammar::NearMiss miss = Grammar::nearMiss(line, encoding)) {
            suspectLine = here();
            suspectText = Grammar::nearMissText(line, miss, encoding);
        }
    }

    // Reports the line just read as not the one wanted, and sets the flags that tell walk() how to
    // go on: resync skips quietly to the next "#" or EXIT, and again hands back a keyword already
    // read.
    void expected(const char *what)
    {
        resync = true;
        // A block keyword where the block went wrong is read again as what it is.
        again = inBlock && (line.is("#") || line.is("EXIT"));
        // A line that nearly is EXIT where something else was expected is taken as the meant
        // ending, so next() does not also complain that the file ended without one.
        if (const Grammar::NearMiss miss = Grammar::nearMiss(line, encoding);
            miss.keyword == Keyword::Exit)
            exitMeant = true;
        error(here(), Grammar::unexpectedText(what, line, encoding));
    }

    // A line between blocks: a run stops on it.
    void stray()
    {
        // Set here because the empty-line branch does not pass through expected().
        resync = true;
        const char *what =
            report->questions == 0 ? Grammar::Expect::FirstHash : Grammar::Expect::NextHash;
        if (line.head.isEmpty())
            error(here(), QStringLiteral("%1: между блоками не должно быть пустых строк")
                              .arg(Grammar::unexpectedText(what, line, encoding)));
        else
            expected(what);
    }

    // Called with the "#" just read. The block's state is set up before body(), because error(),
    // warn() and expected() act on it, and switched off after it, so that errors between blocks
    // are reported directly. suspectLine may keep its old value: error() looks at it only while
    // inBlock is set.
    void block()
    {
        resync = false;
        inBlock = true;
        blockFailed = false;
        suspectLine = 0;
        // An index into the problem list, not a line number: whatever error() may take back lies
        // from here on.
        blockStart = report->problems.size();
        body();
        // A near miss in a block that a run reads whole is a text after all.
        if (suspectLine > 0 && !blockFailed)
            warn(suspectLine,
                 QStringLiteral("%1; программа покажет её как текст").arg(suspectText));
        inBlock = false;
        blockFailed = false;
    }

    // Reads QWST:, the text up to END., then either GOTHIC: with variants or typed answers. Each
    // early return leaves the rest of the block to walk(), which skips it while resync is set.
    void body()
    {
        if (!next(Grammar::Expect::Qwst))
            return;
        if (!line.is("QWST:")) {
            expected(Grammar::Expect::Qwst);
            // With QWST: and the text missing but GOTHIC: in place, the error is given and the
            // variants are still checked, so one pass shows the teacher both kinds of problem.
            if (!line.is("GOTHIC:"))
                return;
        } else {
            text();
            if (atEnd || !next(Grammar::Expect::Gothic))
                return;
            if (!line.is("GOTHIC:")) {
                // The first line after the text decides the kind of question. It has already been
                // read, so answers() begins with the current line and does not call next() first.
                if (Grammar::typedAnswer(line.text(encoding))) {
                    ++report->typedQuestions;
                    answers();
                    return;
                }
                if (const QString miss = Grammar::kindMiss(line.text(encoding)); !miss.isEmpty())
                    error(here(), QStringLiteral("%1; ожидалась %2")
                                      .arg(miss, QString::fromUtf8(Grammar::Expect::Gothic)));
                else
                    expected(Grammar::Expect::Gothic);
                // Needed for the kindMiss() branch, which reports through error() and so does not
                // set resync by itself.
                resync = true;
                return;
            }
        }
        variants();
    }

    // «Ответ: …» lines up to END.
    void answers()
    {
        bool spans = false;
        for (;;) {
            keywordInside(Grammar::Expect::Answer);
            noteSuspect();
            const std::optional<QString> accepted = Grammar::typedAnswer(line.text(encoding));
            if (!accepted) {
                if (const QString miss = Grammar::kindMiss(line.text(encoding)); !miss.isEmpty())
                    error(here(), miss);
                else
                    expected(Grammar::Expect::Answer);
                return;
            }
            const Grammar::NumberSpan span = Grammar::numberSpan(*accepted);
            if (span.present && span.error.isEmpty() && !spans) {
                spans = true;
                ++report->numberSpanQuestions;
            }
            if (accepted->isEmpty())
                error(here(), QStringLiteral("после «Ответ:» нет ответа"));
            else if (!span.error.isEmpty())
                error(here(), span.error);
            else if (const QString meant = Grammar::numberSpanMeant(*accepted); !meant.isEmpty())
                warn(here(), QStringLiteral("ответ «%1» сравнивается как текст: верно только "
                                            "«%1», набранное целиком; чтобы принять каждое "
                                            "число в этих пределах, напишите «Ответ: %2»")
                                 .arg(SafeText::terminal(*accepted), meant));
            else if (accepted->size() > TypedAnswer::MaxLength)
                error(here(), QStringLiteral("ответ длиннее %1 знаков: ученик не сможет его ввести")
                                  .arg(TypedAnswer::MaxLength));
            else if (const QString hard = TypedAnswer::hardToType(*accepted); !hard.isEmpty())
                warn(here(),
                     QStringLiteral("в ответе «%1» есть %2: ученик наберёт вместо них "
                                    "е, обычные кавычки или дефис; добавьте и такой "
                                    "«Ответ:» или задайте в настройках класса "
                                    "typed_answers = forgiving")
                         .arg(*accepted, QStringList(hard.split(QString(), Qt::SkipEmptyParts))
                                             .join(QLatin1Char(' '))));
            if (!next(Grammar::Expect::Answer) || line.is("END."))
                return;
        }
    }

    // A text line: "Рисунок:", a fence, code or text; what the panel shows is kept to see
    // whether it runs under the picture.
    struct Shown {
        // Kept because the overlap is judged only after the whole text is read, when here() has
        // moved on: the picture line may come after the lines it covers.
        qint64 line;
        QString text;
        bool code;
    };

    void picture(const QString &name, QSize *shown)
    {
        if (!shown->isEmpty()) {
            error(here(), QStringLiteral("второй рисунок в одном вопросе: у вопроса может быть "
                                         "один рисунок"));
            return;
        }
        const PictureFile::Read read = PictureFile::read(path, name);
        if (!read) {
            error(here(), read.error);
            return;
        }
        const PictureImage::Decoded d =
            PictureImage::decode(read.bytes, PictureImage::QuestionBox.size());
        if (!d) {
            error(here(), QStringLiteral("рисунок «%1»: %2").arg(name, d.error));
            return;
        }
        *shown = d.image.size();
        report->pictures << QStringLiteral("строка %1: %2, %3 %4×%5 точек, на экране %6×%7")
                                .arg(here())
                                .arg(SafeText::terminal(name), d.format.toUpper())
                                .arg(d.natural.width())
                                .arg(d.natural.height())
                                .arg(shown->width())
                                .arg(shown->height());
    }

    void text()
    {
        single = false;
        const qint64 first = here() + 1;
        int n = 0;
        bool code = false, anyCode = false;
        qint64 fenceLine = 0;
        QSize pictureShown;
        QList<Shown> lines;
        while (next(Grammar::Expect::QuestionText) && !line.is("END.")) {
            keywordInside(Grammar::Expect::QuestionText);
            noteSuspect();
            if (Grammar::isCodeFence(line)) {
                code = !code;
                fenceLine = here();
                continue;
            }
            const QString shown = line.text(encoding);
            if (!code) {
                if (const std::optional<QString> name = Grammar::pictureName(shown)) {
                    picture(*name, &pictureShown);
                    continue;
                }
                // Its faults are the run's, told by the model.
                if (Grammar::choiceLine(shown)) {
                    single = true;
                    continue;
                }
                if (Grammar::worthLine(shown))
                    continue;
                if (const QString miss = Grammar::kindMiss(shown); !miss.isEmpty())
                    warn(here(), QStringLiteral("%1; программа покажет её как текст").arg(miss));
            }
            ++n;
            anyCode = anyCode || code;
            if (n <= 8) {
                const QString t = code ? Grammar::codeText(shown) : shown;
                fits(code ? fit.codeLine(t) : fit.textLine(t));
                lines.append({here(), t, code});
            }
        }
        if (code && !atEnd)
            warn(fenceLine, QStringLiteral("код не закрыт строкой «~~~» или «```»: он идёт до "
                                           "«END.»"));
        if (anyCode)
            ++report->codeQuestions;
        if (!pictureShown.isEmpty()) {
            ++report->pictureQuestions;
            const int left = PictureImage::placed(PictureImage::QuestionBox, pictureShown).left();
            for (const Shown &s : lines)
                if (fit.underPicture(s.text, s.code, left))
                    warn(s.line, QStringLiteral("строка заходит под рисунок: разбейте её на "
                                                "более короткие"));
        }
        if (n == 0 && !atEnd)
            warn(here(), QStringLiteral("у вопроса нет текста"));
        if (n > 8)
            warn(first + 8, QStringLiteral("в тексте вопроса %1: видны только первые восемь")
                                .arg(Grammar::plural(n, "строка", "строки", "строк")));
    }

    void variants()
    {
        const qint64 start = here();
        int n = 0;
        int correct = 0;
        std::vector<std::pair<qint64, QString>> texts; // the variants' lines and texts
        for (;;) {
            if (!next(Grammar::Expect::Mark))
                return;
            if (line.is("END."))
                break;
            if (++n == QuestionModel::MaxVariants + 1)
                error(here(), Grammar::tooManyVariantsError(QuestionModel::MaxVariants));
            keywordInside(Grammar::Expect::Mark);
            noteSuspect();
            if (line.is("+"))
                ++correct;
            else if (const QStringList why = Grammar::markMiss(line, encoding); !why.isEmpty())
                warn(here(),
                     QStringLiteral("отметка %1 не считается верной: %2; верный вариант "
                                    "отмечается строкой ровно «+»")
                         .arg(Grammar::quoted(line, encoding), why.join(QStringLiteral(", "))));
            if (!next(Grammar::Expect::VariantText))
                return;
            if (line.is("END.")) {
                error(here(), QStringLiteral("%1: «END.» заканчивает список вариантов")
                                  .arg(Grammar::unexpectedText(Grammar::Expect::VariantText, line,
                                                               encoding)));
                break;
            }
            keywordInside(Grammar::Expect::VariantText);
            noteSuspect();
            // Measured once the count is known: five or six lie in boxes of their own.
            if (n <= QuestionModel::MaxVariants && !line.is("#") && !line.is("EXIT"))
                texts.push_back({here(), line.text(encoding)});
        }
        for (size_t k = 0; k < texts.size(); ++k)
            for (const QString &p : fit.variant(int(k) + 1, texts[k].second, n))
                warn(texts[k].first, p);
        // Fewer than four gives free points: a missing box is scored as rightly empty.
        const QString count = Grammar::plural(n, "вариант", "варианта", "вариантов");
        if (blockFailed)
            return;
        // A single choice scores the one right choice, whatever the boxes.
        if (n < 4 && !single)
            counted(start, QStringLiteral("у вопроса %1 ответа вместо четырёх: за каждый "
                                          "недостающий ученик получит балл даром")
                               .arg(count));
        if (correct == 0 && n > 0 && !single)
            warn(start, QStringLiteral("ни один вариант не отмечен «+» как верный"));
    }

    TextFile file;
    TextLine line;
    TextEncoding encoding;
    bool mixed;
    bool single = false; // the block's text has «Выбор: один»
    const ScreenFit &fit;
    QString path;
    bool foreignSeen = false;
    // Set by walk() before anything can report a problem; the report belongs to the caller.
    CheckReport *report = nullptr;
    bool atEnd = false;
    // True while the walk passes over lines in silence on its way to the next "#" or EXIT.
    bool resync = false;
    bool exitMeant = false;
    bool again = false;
    // Unlike atEnd, set by an EXIT line and not by the end of the file.
    bool stopped = false;
    qsizetype blockStart = 0;
    bool inBlock = false;
    bool blockFailed = false;
    // Zero means none, as lines are numbered from 1.
    qint64 suspectLine = 0;
    // Made when the line is met, because line is overwritten by the next read long before the text
    // may be needed.
    QString suspectText;
};

// What a run scores with nothing ticked, or with every box that shows ticked, and nothing
// typed: the run's own scoring and scale over the questions as the model has them.
GuessScore guess(const QuestionModel::Document &doc, const Rules::Set &rules, bool tickAll)
{
    Outcome::Points sum;
    for (const QuestionModel::Block &b : doc.blocks) {
        if (b.kind == QuestionModel::Kind::Typed) {
            sum = sum + Scoring::typed(false, b.worth);
            continue;
        }
        Scoring::Boxes ticked{}, keyed{};
        for (int k = 0; k < b.shownVariants(); ++k) {
            ticked[size_t(k)] = tickAll;
            keyed[size_t(k)] = b.variants[size_t(k)].keyed();
        }
        sum = sum +
              Scoring::points(rules.scoring, ticked, keyed, {b.shownVariants(), b.single, b.worth});
    }
    qint64 maximum = 0;
    for (const QuestionModel::Block &b : doc.blocks)
        maximum += b.worth;
    GuessScore score;
    score.points = sum.floor();
    score.exact = sum;
    score.grade = Outcome::grade(sum, maximum, rules.grades);
    return score;
}

// Whether a run goes through, and else what its box says: the model's first fault, or a
// picture the window cannot draw.
void judgeRun(const QString &path, const QuestionModel::Document &doc, CheckReport &r)
{
    const auto box = [&](qint64 line, const QString &what) {
        return AppErrors::boxText(
            Exception(line > 0 ? QStringLiteral("Ошибка в файле вопросов %1, строка %2: %3")
                                     .arg(QFileInfo(path).fileName())
                                     .arg(line)
                                     .arg(what)
                               : what));
    };
    // The window draws the pictures of the blocks before a fault as it reaches them.
    for (const QuestionModel::Block &b : doc.blocks) {
        if (b.picture < 0)
            continue;
        const QuestionModel::Line &l = b.text[size_t(b.picture)];
        if (doc.error.line > 0 && l.number > doc.error.line)
            break;
        const PictureFile::Read file = PictureFile::read(path, b.pictureName);
        if (!file) {
            r.runError = box(l.number, file.error);
            return;
        }
        const PictureImage::Decoded picture =
            PictureImage::decode(file.bytes, PictureImage::QuestionBox.size());
        if (!picture) {
            r.runError =
                box(l.number, QStringLiteral("рисунок «%1»: %2").arg(b.pictureName, picture.error));
            return;
        }
    }
    if (!doc.ok())
        r.runError = box(doc.error.line, doc.error.text);
    r.runGoesThrough = r.runError.isEmpty();
    // The budget is the run's own count, "#" lines in texts included.
    if (doc.counted > 0)
        r.questions = doc.counted;
}

// "360 с (6 мин)", "3725 с (1 ч 2 мин 5 с)".
QString duration(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    // For 3725: 3725 / 3600 is 1 h, the remaining 125 s give 2 min, and 3725 % 60 leaves 5 s.
    // Parts that are zero are left out, so 3605 gives "3605 с (1 ч 5 с)".
    QStringList parts;
    if (seconds >= 3600)
        parts << QStringLiteral("%1 ч").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        parts << QStringLiteral("%1 мин").arg(seconds % 3600 / 60);
    if (seconds % 60)
        parts << QStringLiteral("%1 с").arg(seconds % 60);
    return QStringLiteral("%1 с (%2)").arg(seconds).arg(parts.join(QLatin1Char(' ')));
}

// "62,5 %", "50 %": as a Russian teacher writes a share.
QString percent(Outcome::Points part, qint64 whole)
{
    const double p =
        whole > 0 ? double(part.sixtieths) * 100.0 / (double(Outcome::Points::Unit) * double(whole))
                  : 0.0;
    QString s = QString::number(p, 'f', 1);
    if (s.endsWith(QLatin1String(".0")))
        s.chop(2);
    return s.replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

// The run-time library's error, in the teacher's words.
QString openFailure(const EInOutError &e)
{
    switch (e.ErrorCode) {
    case 2: return QStringLiteral("файл не найден");
    case 3: return QStringLiteral("путь к файлу не найден");
    case 4: return QStringLiteral("открыто слишком много файлов");
    case 5: return QStringLiteral("нет доступа к файлу, или это не обычный файл");
    default: return QStringLiteral("файл не читается (ошибка ввода-вывода %1)").arg(e.ErrorCode);
    }
}

} // namespace

int CheckReport::errors() const
{
    return int(std::count_if(problems.begin(), problems.end(),
                             [](const CheckProblem &p) { return !p.warning; }));
}

int CheckReport::warnings() const
{
    return int(problems.size()) - errors() + int(guessWarnings().size());
}

QStringList CheckReport::guessWarnings() const
{
    QStringList said;
    if (nothingTicked.grade > 2)
        said << QStringLiteral("Предупреждение: ученик, который ничего не отметит, получит "
                               "оценку %1; дайте вопросам больше верных вариантов.")
                    .arg(nothingTicked.grade);
    if (everythingTicked.grade > 2)
        said << QStringLiteral("Предупреждение: ученик, который отметит все варианты, "
                               "получит оценку %1; дайте вопросам больше неверных вариантов.")
                    .arg(everythingTicked.grade);
    return said;
}

CheckReport checkQuestionFile(const QString &path, const LabRules &lab)
{
    CheckReport r;
    try {
        TextFile whole;
        whole.assign(path);
        whole.reset();
        TextLine line;
        while (whole.readLn(line)) {
        }
        const Charset charset = detectCharset(path, whole.validUtf8());
        r.encoding = whole.transcodedFrom() ? QString::fromLatin1(whole.transcodedFrom())
                                            : charsetName(charset.encoding);
        if (charset.mixed)
            r.encoding += QStringLiteral(", местами другая");
        // Such line ends break every line: the one thing to say.
        if (const Grammar::Culprit ends = Grammar::lineEndProblem(path); ends.line > 0) {
            r.opened = true;
            r.problems.append({ends.line, false, ends.text});
        } else {
            const Rules::Head head = Rules::readHead(FileSnapshot::take(path), charset.encoding);
            r.rules = Rules::merged(lab.rules, lab.locked, head);
            for (int k = 0; k < Rules::RuleCount; ++k)
                r.fromFile[size_t(k)] = head.given[size_t(k)] && !lab.locked[size_t(k)];
            if (head.errorLine > 0)
                r.problems.append({head.errorLine, false, head.error});
            const TForm1 form;
            Walker(path, charset, ScreenFit(form)).walk(r, head.lines);
        }
    } catch (const EInOutError &e) {
        r.opened = false;
        r.problems.append({0, false, openFailure(e)});
        r.runError = openFailure(e);
        return r;
    } catch (const std::exception &e) {
        r.problems.append({0, false, AppErrors::boxText(e)});
        r.runError = AppErrors::boxText(e);
        return r;
    }
    const QuestionModel::Document doc = QuestionModel::read(path);
    judgeRun(path, doc, r);
    r.maximum = r.questions * Outcome::PointsPerQuestion;
    for (const QuestionModel::Block &b : doc.blocks)
        r.maximum += b.worth - Outcome::PointsPerQuestion;
    if (r.runGoesThrough) {
        r.nothingTicked = guess(doc, r.rules, false);
        r.everythingTicked = guess(doc, r.rules, true);
    }
    // The run is the judge: should the walk have missed what stopped it, say so.
    if (!r.runGoesThrough && r.errors() == 0)
        r.problems.append({0, false, r.runError});
    // In line order, the file as a whole first.
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const CheckProblem &a, const CheckProblem &b) { return a.line < b.line; });
    return r;
}

QString formatReport(const QString &path, const CheckReport &r)
{
    QStringList out;
    for (const CheckProblem &p : r.problems) {
        // The name as typed, but no control character of it reaches the terminal.
        const QString name = SafeText::terminal(path);
        const QString where = p.line > 0 ? QStringLiteral("%1:%2").arg(name).arg(p.line) : name;
        out << QStringLiteral("%1: %2: %3")
                   .arg(where,
                        p.warning ? QStringLiteral("предупреждение") : QStringLiteral("ошибка"),
                        SafeText::terminal(p.text));
    }
    if (!out.isEmpty())
        out << QString();
    if (r.opened) {
        out << QStringLiteral("Кодировка: %1%2")
                   .arg(r.encoding,
                        r.byteOrderMark ? QStringLiteral(" (с меткой порядка байтов)") : QString());
        out << QStringLiteral("Вопросов: %1, наибольший балл: %2, время на тест: %3")
                   .arg(r.questions)
                   .arg(r.maximum)
                   .arg(duration(r.rules.time.total(r.questions)));
        QStringList kinds;
        if (r.typedQuestions > 0)
            kinds << QStringLiteral("с вводом ответа: %1").arg(r.typedQuestions);
        if (r.numberSpanQuestions > 0)
            kinds << QStringLiteral("с числом в пределах (допуск или диапазон): %1")
                         .arg(r.numberSpanQuestions);
        if (r.pictureQuestions > 0)
            kinds << QStringLiteral("с рисунком: %1").arg(r.pictureQuestions);
        if (r.codeQuestions > 0)
            kinds << QStringLiteral("с кодом: %1").arg(r.codeQuestions);
        if (!kinds.isEmpty())
            out << QStringLiteral("Из них %1").arg(kinds.join(QStringLiteral(", ")));
        for (const QString &p : r.pictures)
            out << QStringLiteral("Рисунок, %1").arg(p);
        // Said only when a rule is not the program's own.
        if (r.rules != Rules::Set() ||
            std::find(r.fromFile.begin(), r.fromFile.end(), true) != r.fromFile.end()) {
            const auto whose = [&](Rules::Rule rule) {
                return r.fromFile[rule] ? QStringLiteral(" (из файла)") : QString();
            };
            const Rules::Scale &g = r.rules.grades;
            out << QStringLiteral("Правила: время %1%2; оценивание %3%4; оценка 3 — больше %5 %, "
                                  "4 — больше %6 %, 5 — больше %7 %%8; вопрос при окончании "
                                  "времени %9")
                       .arg(Rules::timeWords(r.rules.time), whose(Rules::TimeRule),
                            Rules::scoringWord(r.rules.scoring), whose(Rules::ScoringRule),
                            QString::number(g.three), QString::number(g.four),
                            QString::number(g.five), whose(Rules::GradesRule),
                            (r.rules.scoreAtTimeout ? QStringLiteral("засчитывается")
                                                    : QStringLiteral("не засчитывается")) +
                                whose(Rules::TimeoutRule));
        }
        const qint64 maximum = r.maximum;
        const auto guessing = [&](const QString &how, const auto &run) {
            if (run.points >= 0)
                out << QStringLiteral("%1, ученик получит %2 из %3 (%4), оценку %5")
                           .arg(how)
                           .arg(run.exact.shown())
                           .arg(maximum)
                           .arg(percent(run.exact, maximum))
                           .arg(run.grade);
        };
        guessing(QStringLiteral("Ничего не отметив"), r.nothingTicked);
        guessing(QStringLiteral("Отметив все варианты"), r.everythingTicked);
        // A pupil who does not think must not pass.
        out << r.guessWarnings();
    }
    out << QStringLiteral("Ошибок: %1, предупреждений: %2").arg(r.errors()).arg(r.warnings());
    if (!r.runGoesThrough)
        out << QStringLiteral("Тест до конца не проходится: %1")
                   .arg(SafeText::terminal(r.runError));
    else if (r.errors() > 0)
        out << QStringLiteral("Тест к уроку не готов: %1 (см. выше), хотя до конца он проходится.")
                   .arg(Grammar::plural(r.errors(), "ошибка", "ошибки", "ошибок"));
    else
        out << QStringLiteral("Тест проходится до конца.");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int runCheck(const QString &path, std::FILE *out, const LabRules &lab, const QString &resultsDir)
{
    CheckReport report = checkQuestionFile(path, lab);
    // The test may go through, but the lesson's results would have nowhere to go.
    if (!resultsDir.isEmpty() && !QFileInfo(resultsDir).isDir())
        report.problems.prepend(
            {0, false,
             QStringLiteral("папки результатов %1 из настроек нет (сетевая папка "
                            "не подключена?): результаты урока будут ждать на "
                            "компьютерах учеников; ormivar --check-lab проверит "
                            "компьютер целиком")
                 .arg(SafeText::terminal(QDir::toNativeSeparators(resultsDir)))});

    const QByteArray text = formatReport(path, report).toUtf8();
    // A closed pipe is an error to report, not a signal to die of (Windows has no such signal).
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Console::Output to(out);
    if (to.write(text) != text.size()) {
        std::fprintf(stderr, "ormivar: отчёт не выведен: %s\n", std::strerror(errno));
        return 1;
    }
    return report.exitStatus();
}
