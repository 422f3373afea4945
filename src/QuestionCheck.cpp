/*
 * Checks a question file twice and turns the findings into a report. Walker first reads the blocks
 * and notes each problem with its line number; then takeTheTest() steps a real TForm1 through the
 * same file and records whether the run reaches its end. The walk has to come first, because its
 * question count goes into the limit on the run's loop, and an exception in it skips the run. Both
 * passes fill one CheckReport, which formatReport() prints with totals derived from the question
 * count.
 */
#include "QuestionCheck.h"

#include "AppErrors.h"
#include "TextFile.h"
#include "Unit1.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <QStringList>
#include <algorithm>

namespace {

// Upper case only: misspeltKeyword() compares them with an upper-cased copy of the line. The mark
// «+» is not here, since variants() looks at it itself.
const char *const Keywords[] = {"#", "QWST:", "END.", "GOTHIC:", "EXIT"};

QString quoted(const TextLine &line, bool utf8)
{
    if (line.head.isEmpty())
        return QStringLiteral("пустая строка");
    QString s = line.text(utf8);
    // A text of 41 characters is shown as its first 40 and an ellipsis; one of exactly 40 stays
    // whole.
    if (s.size() > 40)
        s = s.left(40) + QChar(0x2026);
    return QStringLiteral("«%1»").arg(s);
}

// A keyword written in another case or with blanks around it: the run takes it
// for an ordinary line, which is rarely what the teacher meant.
const char *misspeltKeyword(const TextLine &line)
{
    if (line.cut)
        return nullptr;
    // " end. " becomes "END.", matches, and differs from the raw line, so "END." is returned. An
    // exact "END." matches too but equals the raw line, so it is no misspelling.
    const QByteArray bare = line.head.trimmed().toUpper();
    for (const char *k : Keywords)
        if (bare == k && line.head != k)
            return k;
    return nullptr;
}

// Walks the file block by block with the run's own reader, noting each problem.
class Walker {
public:
    explicit Walker(const QString &path) { file.assign(path); }

    void walk(CheckReport &r)
    {
        // Must be set before the first next(), which may already report the end of the file
        // through it.
        report = &r;
        file.reset();
        while (next("строка «#» (начало вопроса) или «EXIT»")) {
            if (line.is("#")) {
                ++r.questions;
                block();
            } else if (line.is("EXIT")) {
                if (r.questions == 0)
                    error(here(), QStringLiteral("до строки «EXIT» нет ни одного вопроса"));
                // Lines after «EXIT» are not read, so nothing is reported about them.
                break;
            } else if (!resync) {
                stray(); // the rest of a broken block goes without saying
            }
        }
        r.utf8 = file.validUtf8();
        r.byteOrderMark = file.hadByteOrderMark();
    }

private:
    // Reads the next line; at the end of the file says once what was still expected.
    bool next(const char *expecting)
    {
        if (file.readLn(line))
            return true;
        // When the file ends inside a block, block() returns and the loop in walk() calls next()
        // once more; the flag keeps that call from adding a second message.
        if (!atEnd)
            error(
                file.lineNumber() + 1,
                QStringLiteral("файл кончился, а ожидалась %1").arg(QString::fromUtf8(expecting)));
        atEnd = true;
        return false;
    }

    // "#" and "EXIT" count wherever they stand before the end.
    void keywordInside(const char *what)
    {
        // Only reports: the line still counts as text or as part of a variant, and the walk does
        // not start a new block on it.
        if (line.is("#"))
            error(here(), QStringLiteral("%1 «#» считается началом ещё одного вопроса: время и "
                                         "наибольший балл выйдут неверными")
                              .arg(QString::fromUtf8(what)));
        else if (line.is("EXIT"))
            error(here(), QStringLiteral("%1 «EXIT» заканчивает подсчёт вопросов")
                              .arg(QString::fromUtf8(what)));
    }
    qint64 here() const { return file.lineNumber(); }
    QString seen() const { return quoted(line, file.validUtf8()); }
    void error(qint64 at, const QString &text) { report->problems.append({at, false, text}); }
    void warn(qint64 at, const QString &text) { report->problems.append({at, true, text}); }

    void expected(const QString &what)
    {
        // From here walk() passes over lines silently until the next «#» or «EXIT», so one broken
        // block gives one message, not one for each leftover line.
        resync = true;
        if (const char *k = misspeltKeyword(line))
            error(here(), QStringLiteral("ожидалась %1, а в ней %2 — служебное слово пишется "
                                         "точно «%3», без пробелов")
                              .arg(what, seen(), QString::fromLatin1(k)));
        else
            error(here(), QStringLiteral("ожидалась %1, а в ней %2").arg(what, seen()));
    }

    // A line between blocks: a run stops on it.
    void stray()
    {
        resync = true;
        if (line.head.isEmpty())
            error(here(), QStringLiteral("пустая строка между вопросами: между блоками не должно "
                                         "быть других строк"));
        else
            expected(QStringLiteral("строка «#» (начало вопроса) или «EXIT»"));
    }

    void block()
    {
        resync = false;
        if (!next("строка «QWST:»"))
            return;
        if (!line.is("QWST:")) {
            expected(QStringLiteral("строка «QWST:»"));
            // With «GOTHIC:» straight after «#» only the question text is missing, so the variants
            // are still checked.
            if (!line.is("GOTHIC:"))
                return;
        } else {
            text();
            if (atEnd || !next("строка «GOTHIC:»"))
                return;
            if (!line.is("GOTHIC:")) {
                expected(QStringLiteral("строка «GOTHIC:»"));
                return;
            }
        }
        variants();
    }

    void text()
    {
        const qint64 first = here() + 1;
        int n = 0;
        while (next("строка текста вопроса или «END.»") && !line.is("END.")) {
            ++n;
            keywordInside("строка текста");
            if (const char *k = misspeltKeyword(line); k && QByteArray(k) == "END.")
                warn(here(), QStringLiteral("%1 похожа на «END.», но текст вопроса ею не "
                                            "заканчивается")
                                 .arg(seen()));
        }
        if (n == 0 && !atEnd)
            warn(here(), QStringLiteral("у вопроса нет текста"));
        if (n > 8)
            warn(first + 8,
                 QStringLiteral("в тексте вопроса %1 строк: видны только первые восемь").arg(n));
    }

    void variants()
    {
        // The line of «GOTHIC:»; complaints about the whole list point there.
        const qint64 start = here();
        int n = 0;
        int correct = 0;
        for (;;) {
            if (!next("отметка варианта ответа («+», если он верный) или «END.»"))
                return;
            if (line.is("END."))
                break;
            // Counted at the mark, before its text is read, so a mark followed by «END.» still
            // adds to the number of variants.
            ++n;
            keywordInside("отметка варианта");
            if (line.is("+"))
                ++correct;
            else if (line.head.trimmed() == "+")
                warn(here(), QStringLiteral("отметка %1 не считается верной: верный вариант "
                                            "отмечается строкой ровно «+»")
                                 .arg(seen()));
            if (!next("текст варианта ответа"))
                return;
            if (line.is("END.")) {
                error(here(), QStringLiteral("текст варианта «END.» заканчивает список вариантов"));
                break;
            }
            keywordInside("текст варианта");
        }
        if (n < 4)
            error(start, QStringLiteral("у вопроса %1 вариант(а) ответа вместо четырёх").arg(n));
        else if (n > 4)
            error(start,
                  QStringLiteral("у вопроса %1 вариантов ответа: после четвёртого они не видны")
                      .arg(n));
        if (correct == 0)
            warn(start, QStringLiteral("ни один вариант не отмечен «+» как верный"));
    }

    TextFile file;
    TextLine line;
    CheckReport *report = nullptr;
    // Never cleared, so a Walker is good for one walk.
    bool atEnd = false;
    bool resync = false;
};

// Takes the test on an unseen window, Next after Next, exactly as a pupil would.
void takeTheTest(const QString &path, CheckReport &r)
{
    QStringList boxes;
    AppErrors::setPresenter([&](const QString &, const QString &text) { boxes << text; });
    {
        // The inner scope destroys the form before the presenter is put back, so a message raised
        // while it closes still lands in boxes.
        TForm1 form;
        form.QuestionFileName = path;
        form.Timer1->stop();
        AppErrors::guard([&] { form.Button4Click(); });
        // Every Next moves on by a block or ends the run; the bound only guards the loop.
        const qint64 bound = r.questions + form.QuestionCount + 2;
        // With 10 questions by both counts the bound is 22 presses. The form is never shown, so
        // isVisible() would be false for every widget on it; isHidden() tells whether the widget
        // itself was hidden.
        for (qint64 i = 0; boxes.isEmpty() && !form.Button1->isHidden() && i < bound; ++i)
            AppErrors::guard([&] { form.Button1Click(); });
        r.runGoesThrough = boxes.isEmpty() && !form.Label19->isHidden();
        // The budget is the run's own count, "#" lines in texts included.
        if (form.QuestionCount > 0)
            r.questions = form.QuestionCount;
    }
    // The presenter refers to the local boxes and must not outlive this function.
    AppErrors::resetPresenter();
    if (!boxes.isEmpty())
        r.runError = boxes.first();
}

QString duration(qint64 seconds)
{
    // 40 gives «40 с», 200 gives «200 с (3 мин 20 с)».
    return seconds < 60 ? QStringLiteral("%1 с").arg(seconds)
                        : QStringLiteral("%1 с (%2 мин %3 с)")
                              .arg(seconds)
                              .arg(seconds / 60)
                              .arg(seconds % 60);
}

} // namespace

int CheckReport::errors() const
{
    return int(std::count_if(problems.begin(), problems.end(),
                             [](const CheckProblem &p) { return !p.warning; }));
}

int CheckReport::warnings() const
{
    return int(problems.size()) - errors();
}

CheckReport checkQuestionFile(const QString &path)
{
    CheckReport r;
    try {
        Walker(path).walk(r);
    } catch (const std::exception &e) {
        r.problems.append({0, false, AppErrors::boxText(e)});
        r.runError = AppErrors::boxText(e);
        return r;
    }
    takeTheTest(path, r);
    // The run is the judge: should the walk have missed what stopped it, say so.
    if (!r.runGoesThrough && r.errors() == 0)
        r.problems.append({0, false, r.runError});
    return r;
}

QString formatReport(const QString &path, const CheckReport &r)
{
    const QString name = QFileInfo(path).fileName();
    QStringList out;
    for (const CheckProblem &p : r.problems) {
        const QString where = p.line > 0 ? QStringLiteral("%1:%2").arg(name).arg(p.line) : name;
        // One arg() call with three values, so a "%1" quoted from the question file is printed as
        // it is and not filled in.
        out << QStringLiteral("%1: %2: %3")
                   .arg(where,
                        p.warning ? QStringLiteral("предупреждение") : QStringLiteral("ошибка"),
                        p.text);
    }
    if (!out.isEmpty())
        out << QString();
    out << QStringLiteral("Кодировка: %1%2")
               .arg(r.utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1251"),
                    r.byteOrderMark ? QStringLiteral(" (с меткой порядка байтов)") : QString());
    // Four points and 20 seconds a question: 10 questions give 40 points and 200 seconds.
    out << QStringLiteral("Вопросов: %1, наибольший балл: %2, время на тест: %3")
               .arg(r.questions)
               .arg(r.questions * 4)
               .arg(duration(r.questions * 20));
    out << QStringLiteral("Ошибок: %1, предупреждений: %2").arg(r.errors()).arg(r.warnings());
    out << (r.runGoesThrough ? QStringLiteral("Тест проходится до конца.")
                             : QStringLiteral("Тест до конца не проходится: %1").arg(r.runError));
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
