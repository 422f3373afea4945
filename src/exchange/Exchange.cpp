// SPDX-License-Identifier: GPL-3.0-or-later
// Our own side of the exchange: a bank as a question file and back, and the two commands.
#include "exchange/Exchange.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "exchange/BankText.h"
#include "questions/PictureFile.h"
#include "questions/QuestionGrammar.h"
#include "questions/TextFile.h"
#include "run/Outcome.h"
#include "run/TypedAnswer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <csignal>
#include <functional>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

Format guessImport(const QString &path, const QByteArray &bytes)
{
    const QByteArray head = bytes.left(512).trimmed();
    if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || head.startsWith("<?xml") ||
        head.startsWith("<quiz") || head.startsWith("\xEF\xBB\xBF<"))
        return Format::MoodleXml;
    static const QRegularExpression aiken(
        QStringLiteral("^[A-Za-z][.)]\\s+.*\\n\\s*ANSWER:\\s*[A-Za-z]\\s*$"),
        QRegularExpression::MultilineOption);
    if (!path.endsWith(QLatin1String(".gift"), Qt::CaseInsensitive) &&
        aiken.match(decoded(bytes)).hasMatch())
        return Format::Aiken;
    return Format::Gift;
}

// ---- Ours -------------------------------------------------------------------

namespace {

// Why a line cannot stand in a block as text: the run would read it as something else.
QString lineProblem(const QString &line, bool variant)
{
    const QString t = line;
    if (t == QLatin1String("#") || t == QLatin1String("EXIT") || t == QLatin1String("END."))
        return QStringLiteral("строка «%1» в тексте заняла бы место служебной").arg(t);
    if (!variant && Grammar::pictureName(t))
        return QStringLiteral("строка текста начинается с «Рисунок:»");
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u < 0xA0))
            return QStringLiteral("в тексте управляющий знак");
    }
    return {};
}

} // namespace

std::vector<QuestionModel::Block> toBlocks(Bank &bank)
{
    std::vector<QuestionModel::Block> blocks;
    blocks.reserve(size_t(bank.questions.size()));
    QVector<Question> kept;
    kept.reserve(bank.questions.size());
    for (const Question &q : bank.questions) {
        QString why;
        if (q.text.isEmpty())
            why = QStringLiteral("у вопроса нет текста");
        for (const QString &l : q.text)
            if (why.isEmpty())
                why = lineProblem(l, false);
        if (q.typed) {
            for (const QString &a : q.accepted)
                if (why.isEmpty() && (a.isEmpty() || a.size() > TypedAnswer::MaxLength))
                    why = QStringLiteral("ответ «%1» пустой или длиннее %2 знаков")
                              .arg(a.left(40))
                              .arg(TypedAnswer::MaxLength);
            // A text answer that our file would read as numbers within bounds.
            for (const QString &a : q.accepted)
                if (why.isEmpty() && !q.numerical && Grammar::numberSpan(a).present)
                    why = QStringLiteral("ответ «%1» программа прочла бы как число в пределах, "
                                         "а не как текст")
                              .arg(a.left(40));
        } else {
            for (const QString &v : q.variants)
                if (why.isEmpty() && !(why = lineProblem(v, true)).isEmpty())
                    why = QStringLiteral("вариант: %1").arg(why);
        }
        if (!why.isEmpty()) {
            bank.notes.append({q.line, QStringLiteral("%1: вопрос не перенесён").arg(why)});
            continue;
        }
        if (!q.picture.isEmpty() && q.pictureFile.isEmpty()) {
            bank.notes.append({q.line, QStringLiteral("рисунок «%1» не записан рядом с файлом "
                                                      "вопросов: вопрос не перенесён")
                                           .arg(q.pictureName)});
            continue;
        }
        if (q.text.size() > 8)
            bank.notes.append(
                {q.line, QStringLiteral("в тексте %1: на экране видны только первые "
                                        "восемь")
                             .arg(Grammar::plural(q.text.size(), "строка", "строки", "строк"))});
        using namespace QuestionModel;
        const auto line = [](QString text) {
            Line l;
            l.text = std::move(text);
            return l;
        };
        Block b;
        b.kind = q.typed ? Kind::Typed : Kind::Ticked;
        b.text.reserve(size_t(q.text.size()) + 1);
        for (const QString &l : q.text)
            b.text.push_back(line(l));
        // The kind's lines after the text, where a teacher writes them.
        if (!q.typed && q.single) {
            b.text.push_back(line(QStringLiteral("Выбор: один")));
            b.text.back().role = Line::Role::Choice;
            b.single = true;
        }
        if (q.worth != Outcome::PointsPerQuestion) {
            b.text.push_back(line(QStringLiteral("Баллы: %1").arg(q.worth)));
            b.text.back().role = Line::Role::Worth;
            b.worth = q.worth;
        }
        if (!q.pictureFile.isEmpty()) {
            b.picture = int(b.text.size());
            b.pictureName = q.pictureFile;
            b.text.push_back(line(QStringLiteral("Рисунок: ") + q.pictureFile));
            b.text.back().role = Line::Role::Picture;
        }
        if (q.typed) {
            for (const QString &a : q.accepted)
                b.answers.push_back(line(QStringLiteral("Ответ: ") + a));
        } else {
            for (int k = 0; k < q.variants.size() && k < QuestionModel::MaxVariants; ++k)
                b.variants.push_back(
                    {line(q.correct[k] ? QStringLiteral("+") : QStringLiteral("-")),
                     line(q.variants[k])});
        }
        blocks.push_back(std::move(b));
        kept << q;
    }
    bank.questions = kept;
    return blocks;
}

QByteArray writeOrmivar(Bank &bank)
{
    return QuestionModel::write(QuestionModel::fromBlocks(toBlocks(bank)));
}

Bank fromModel(const QuestionModel::Document &doc)
{
    Bank bank;
    if (!doc.ok()) {
        bank.notes.append({doc.error.line, QStringLiteral("тест не проходится: %1; ничего не "
                                                          "перенесено")
                                               .arg(doc.error.text)});
        return bank;
    }
    if (doc.head.lines > 0)
        bank.notes.append(
            {1, QStringLiteral("%1 — правила теста (время, оценивание, оценки): в другом формате "
                               "им нет места, они не перенесены")
                    .arg(doc.head.lines == 1 ? QStringLiteral("строка 1")
                                             : QStringLiteral("строки 1–%1").arg(doc.head.lines))});
    for (const QuestionModel::Block &b : doc.blocks) {
        Question q;
        q.line = b.line;
        if (b.picture >= 0) {
            bank.notes.append({b.text[size_t(b.picture)].number,
                               QStringLiteral("рисунок не переносится в другой формат: вопрос не "
                                              "перенесён")});
            continue;
        }
        using Role = QuestionModel::Line::Role;
        for (const QuestionModel::Line &l : b.text)
            if (l.role != Role::Choice && l.role != Role::Worth)
                q.text << l.text;
        q.single = b.single;
        q.worth = b.worth;
        if (b.kind == QuestionModel::Kind::Typed) {
            q.typed = true;
            q.accepted = b.accepted();
        } else {
            // One answer of two to four goes as the banks' single choice.
            if (b.variants.size() < 4 && !b.single) {
                bank.notes.append(
                    {b.line, QStringLiteral("вариантов меньше четырёх: вопрос не перенесён")});
                continue;
            }
            for (int k = 0; k < b.shownVariants(); ++k) {
                q.correct[k] = b.variants[size_t(k)].keyed();
                q.variants << b.variants[size_t(k)].text.text;
            }
            // The other systems have no question without a right answer: they would refuse it
            // or score every pupil the same.
            if (std::none_of(std::begin(q.correct), std::end(q.correct),
                             [](bool c) { return c; })) {
                bank.notes.append(
                    {b.line, QStringLiteral("ни один из вариантов, которые видит "
                                            "ученик, не отмечен «+»: в другой системе "
                                            "у вопроса не было бы верного ответа, "
                                            "вопрос не перенесён")});
                continue;
            }
        }
        bank.questions << q;
    }
    return bank;
}

Bank readOrmivar(const QByteArray &bytes)
{
    return fromModel(QuestionModel::read(QStringLiteral("QWST.txt"),
                                         FileSnapshot::of(QStringLiteral("QWST.txt"), bytes)));
}

namespace {

QByteArray readAll(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return {};
    }
    // A bank larger than this is not a teacher's.
    constexpr qint64 Max = 256 * 1024 * 1024;
    QByteArray bytes = f.read(Max + 1);
    if (bytes.size() > Max)
        *why = QStringLiteral("файл больше 256 МБ");
    return bytes;
}

// What the bytes of a picture are, as the run shows them: its name's ending, or empty.
QString pictureKind(const QByteArray &b)
{
    if (b.startsWith("\x89PNG\r\n\x1A\n") && b.size() > 24 && b.mid(12, 4) == "IHDR")
        return QStringLiteral("png");
    if (b.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() > 13)
        return QStringLiteral("gif");
    const QByteArray head = b.left(1024).trimmed();
    if ((head.startsWith("<?xml") || head.startsWith("<svg")) && head.contains("<svg"))
        return QStringLiteral("svg");
    return {};
}

// A bank's name for a picture as a plain file name: no folders, no way up, no control or
// unusual characters, its ending what its bytes are.
QString safeName(const QString &bankName, const QString &kind)
{
    return PictureFile::plainName(bankName, kind);
}

} // namespace

QStringList placePictures(Bank &bank, const QString &questionFile)
{
    const QDir folder = QFileInfo(questionFile).absoluteDir();
    QStringList written;
    QVector<Question> kept;
    kept.reserve(bank.questions.size());
    for (Question &q : bank.questions) {
        if (q.picture.isEmpty()) {
            kept << q;
            continue;
        }
        const auto leave = [&](const QString &why) {
            bank.notes.append(
                {q.line,
                 QStringLiteral("рисунок «%1»: %2; вопрос не перенесён").arg(q.pictureName, why)});
        };
        const QString kind = pictureKind(q.picture);
        if (kind.isEmpty()) {
            leave(QStringLiteral("это не рисунок PNG, JPEG, GIF или SVG, или файл испорчен"));
            continue;
        }
        if (q.picture.size() > PictureFile::MaxBytes) {
            leave(QStringLiteral("больше %1 МБ").arg(PictureFile::MaxBytes / (1024 * 1024)));
            continue;
        }
        if (kind == QLatin1String("svg"))
            if (const QString why = PictureFile::svgProblem(q.picture); !why.isEmpty()) {
                leave(why);
                continue;
            }
        // A name of its own: never a file that is there already.
        const QString name = safeName(q.pictureName, kind);
        QString chosen = name;
        for (int n = 2;
             n < 1000 && (written.contains(chosen) || QFileInfo::exists(folder.filePath(chosen)));
             ++n)
            chosen = QStringLiteral("%1-%2.%3").arg(name.chopped(kind.size() + 1)).arg(n).arg(kind);
        QFile f(folder.filePath(chosen));
        if (!PictureFile::nameProblem(chosen).isEmpty() ||
            !f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            leave(
                QStringLiteral("его не записать рядом с файлом вопросов: %1").arg(f.errorString()));
            continue;
        }
        const bool ok = f.write(q.picture) == q.picture.size() && f.flush();
        f.close();
        written << chosen;
        // The run's own reading of a picture takes it, or the question stays out.
        const PictureFile::Read read = PictureFile::read(questionFile, chosen);
        if (!ok || !read) {
            leave(ok ? read.error : f.errorString());
            continue;
        }
        if (chosen != q.pictureName)
            bank.notes.append({q.line, QStringLiteral("рисунок «%1» записан как «%2» рядом с "
                                                      "файлом вопросов")
                                           .arg(q.pictureName, chosen)});
        q.pictureFile = chosen;
        kept << q;
    }
    bank.questions = kept;
    return written;
}

namespace {

// What was found, one note a line, then what became of the file: `write` writes it, and
// says why not when it could not.
int finish(const QString &from, const QString &to, const Bank &bank, qint64 count,
           const std::function<QString()> &write, std::FILE *stream,
           const QStringList &pictures = {})
{
    QString text;
    const QString name = SafeText::terminal(from);
    QVector<Note> notes = bank.notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.line < b.line; });
    for (const Note &n : notes)
        text += QStringLiteral("%1:%2: %3\n").arg(name).arg(n.line).arg(SafeText::terminal(n.text));
    int status = 0;
    if (bank.unreadable) {
        text += QStringLiteral("Банк не прочитан; %1 не записан.\n").arg(SafeText::terminal(to));
        status = 1;
    } else if (count == 0) {
        text += QStringLiteral("Ни один вопрос не перенесён; %1 не записан.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else if (QFileInfo::exists(to)) {
        text += QStringLiteral("%1 уже есть: он не заменён, выберите другое имя.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else if (const QString why = write(); !why.isEmpty()) {
        text += QStringLiteral("%1 не записан: %2\n").arg(SafeText::terminal(to), why);
        status = 1;
    } else {
        text += QStringLiteral(
                    "Перенесено вопросов: %1, не перенесено: %2 (см. выше). Записано в %3.\n")
                    .arg(count)
                    .arg(std::count_if(notes.begin(), notes.end(),
                                       [](const Note &n) {
                                           return n.text.contains(QStringLiteral("не перенес"));
                                       }))
                    .arg(SafeText::terminal(to));
    }
    if (status != 0) {
        const QDir folder = QFileInfo(to).absoluteDir();
        for (const QString &p : pictures)
            QFile::remove(folder.filePath(p));
    }
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Console::Output o(stream);
    const QByteArray utf8 = text.toUtf8();
    if (o.write(utf8) != utf8.size())
        return 1;
    return status;
}

QString written(const QString &to, const QByteArray &bytes)
{
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return out.errorString();
    return {};
}

} // namespace

Bank readBank(QFile &file, std::function<void(Question &)> take)
{
    const Format format = guessImport(file.fileName(), file.peek(64 * 1024));
    if (format == Format::MoodleXml)
        return readMoodleXml(&file, std::move(take));
    QString problem;
    qint64 at = 0;
    const QString text = decodedFile(file, &problem, &at);
    if (!problem.isEmpty()) {
        Bank bank;
        bank.notes.append({at, problem});
        bank.unreadable = true;
        return bank;
    }
    return format == Format::Aiken ? readAiken(text, std::move(take))
                                   : readGift(text, std::move(take));
}

Imported importBank(const QString &path, const QString &questionFile)
{
    Imported out;
    QFile file(path);
    const auto refuse = [&](const QString &why) {
        out.notes.append({0, why});
        out.unreadable = true;
        return out;
    };
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("не читается: %1").arg(file.errorString()));
    if (file.size() > QuestionModel::MaxBytes)
        return refuse(QStringLiteral("не читается: файл больше 256 МБ"));
    Bank bank = readBank(file);
    if (bank.unreadable) {
        out.notes = bank.notes;
        out.unreadable = true;
        return out;
    }
    if (questionFile.isEmpty()) {
        // A picture lies beside its test; a test with no file has no place for it yet.
        QVector<Question> kept;
        for (const Question &q : std::as_const(bank.questions)) {
            if (q.picture.isEmpty()) {
                kept << q;
                continue;
            }
            out.wantsFolder = true;
            bank.notes.append({q.line, QStringLiteral("рисунок «%1»: тест ещё не сохранён, "
                                                      "рисунку негде лечь рядом с ним; вопрос "
                                                      "не перенесён")
                                           .arg(q.pictureName)});
        }
        bank.questions = kept;
    }
    const QStringList placed =
        questionFile.isEmpty() ? QStringList() : placePictures(bank, questionFile);
    out.blocks = toBlocks(bank);
    for (const Question &q : std::as_const(bank.questions))
        out.lines << q.line;
    // A picture whose question did not come in is not left behind.
    const QDir folder = QFileInfo(questionFile).absoluteDir();
    for (const QString &p : placed) {
        if (std::any_of(bank.questions.begin(), bank.questions.end(),
                        [&](const Question &q) { return q.pictureFile == p; }))
            out.pictures << p;
        else
            QFile::remove(folder.filePath(p));
    }
    out.notes = bank.notes;
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const Note &a, const Note &b) { return a.line < b.line; });
    return out;
}

int runImport(const QString &from, const QString &to, std::FILE *out)
{
    Bank bank;
    QFile file(from);
    if (!file.open(QIODevice::ReadOnly)) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(file.errorString())});
        return finish(from, to, bank, 0, {}, out);
    }
    // A bank larger than this is not a teacher's.
    if (file.size() > QuestionModel::MaxBytes) {
        bank.notes.append({0, QStringLiteral("не читается: файл больше 256 МБ")});
        return finish(from, to, bank, 0, {}, out);
    }
    // The question file is written as the bank is read, a few hundred questions at a time,
    // and put in place only once the whole bank has been read.
    bool writing = !QFileInfo::exists(to);
    QSaveFile save(to);
    QString why;
    if (writing && !save.open(QIODevice::WriteOnly)) {
        why = save.errorString();
        writing = false;
    }
    qint64 count = 0;
    QStringList pictures;
    QVector<Note> notes;
    Bank pending;
    const auto flush = [&] {
        if (pending.questions.isEmpty())
            return;
        const QStringList placed = writing ? placePictures(pending, to) : QStringList();
        QByteArray block = writeOrmivar(pending);
        block.chop(qsizetype(qstrlen("EXIT\n"))); // the file's own comes once, at its end
        if (writing && why.isEmpty() && save.write(block) != block.size())
            why = save.errorString();
        // A picture whose question did not make it into the file is not left behind.
        for (const QString &p : placed) {
            if (std::any_of(pending.questions.begin(), pending.questions.end(),
                            [&](const Question &q) { return q.pictureFile == p; }))
                pictures << p;
            else
                QFile::remove(QFileInfo(to).absoluteDir().filePath(p));
        }
        count += pending.questions.size();
        notes += pending.notes;
        pending = Bank();
    };
    const auto take = [&](Question &q) {
        pending.questions << std::move(q);
        if (pending.questions.size() >= 256)
            flush();
    };
    bank = readBank(file, take);
    // A bank refused writes nothing, pictures neither.
    if (!bank.unreadable)
        flush();
    bank.notes += notes;
    return finish(
        from, to, bank, count,
        [&] {
            if (!why.isEmpty())
                return why;
            if (save.write("EXIT\n") != 5 || !save.commit())
                return save.errorString();
            return QString();
        },
        out, pictures);
}

int runExport(const QString &from, const QString &to, std::FILE *out)
{
    QString why;
    const QByteArray source = readAll(from, &why);
    Bank bank;
    if (!why.isEmpty()) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(why)});
        return finish(from, to, bank, 0, {}, out);
    }
    bank = fromModel(QuestionModel::read(from, FileSnapshot::of(from, source)));
    const bool xml = to.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    // GIFT has no question's worth; Moodle XML's defaultgrade holds it.
    if (!xml)
        for (const Question &q : bank.questions)
            if (q.worth != Outcome::PointsPerQuestion) {
                bank.notes.append({q.line, QStringLiteral("«Баллы: %1» в GIFT не записываются "
                                                          "(у вопроса там нет своих баллов): в "
                                                          "другой системе он весит как остальные")
                                               .arg(q.worth)});
            }
    const QByteArray bytes = xml ? writeMoodleXml(bank) : writeGift(bank);
    return finish(
        from, to, bank, bank.questions.size(), [&] { return written(to, bytes); }, out);
}

} // namespace Exchange
