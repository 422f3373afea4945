// SPDX-License-Identifier: GPL-3.0-or-later
// Our own side of the exchange: a bank as a question file and back, and the two commands.
#include "exchange/Exchange.h"

#include "base/Console.h"
#include "base/SafeText.h"
#include "exchange/BankText.h"
#include "questions/QuestionGrammar.h"
#include "questions/TextFile.h"
#include "run/TypedAnswer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <csignal>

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
        QStringLiteral("^[A-Z][.)]\\s+.*\\n\\s*ANSWER:\\s*[A-Z]\\s*$"),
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

QByteArray writeOrmivar(Bank &bank)
{
    QString out;
    out.reserve(bank.questions.size() * 96);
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
        } else {
            for (const QString &v : q.variants)
                if (why.isEmpty() && !(why = lineProblem(v, true)).isEmpty())
                    why = QStringLiteral("вариант: %1").arg(why);
        }
        if (!why.isEmpty()) {
            bank.notes.append({q.line, QStringLiteral("%1: вопрос не перенесён").arg(why)});
            continue;
        }
        if (q.text.size() > 8)
            bank.notes.append(
                {q.line, QStringLiteral("в тексте %1: на экране видны только первые "
                                        "восемь")
                             .arg(Grammar::plural(q.text.size(), "строка", "строки", "строк"))});
        static const QString answer = QStringLiteral("Ответ: ");
        out += QLatin1String("#\nQWST:\n");
        for (const QString &l : q.text) {
            out += l;
            out += QLatin1Char('\n');
        }
        out += QLatin1String("END.\n");
        if (q.typed) {
            for (const QString &a : q.accepted) {
                out += answer;
                out += a;
                out += QLatin1Char('\n');
            }
        } else {
            out += QLatin1String("GOTHIC:\n");
            for (int k = 0; k < 4; ++k) {
                out += QLatin1String(q.correct[k] ? "+\n" : "-\n");
                out += q.variants[k];
                out += QLatin1Char('\n');
            }
        }
        out += QLatin1String("END.\n");
        kept << q;
    }
    bank.questions = kept;
    return (out + QStringLiteral("EXIT\n")).toUtf8();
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
        for (const QuestionModel::Line &l : b.text)
            q.text << l.text;
        if (b.kind == QuestionModel::Kind::Typed) {
            q.typed = true;
            q.accepted = b.accepted();
        } else {
            if (b.variants.size() < 4) {
                bank.notes.append(
                    {b.line, QStringLiteral("вариантов меньше четырёх: вопрос не перенесён")});
                continue;
            }
            if (b.variants.size() > 4)
                bank.notes.append({b.variants[4].mark.number,
                                   QStringLiteral("вариантов больше четырёх: перенесены первые "
                                                  "четыре, которые видит ученик")});
            for (int k = 0; k < 4; ++k) {
                q.correct[k] = b.variants[size_t(k)].keyed();
                q.variants << b.variants[size_t(k)].text.text;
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

int finish(const QString &from, const QString &to, const Bank &bank, const QByteArray &bytes,
           std::FILE *stream)
{
    QString text;
    const QString name = SafeText::terminal(from);
    QVector<Note> notes = bank.notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.line < b.line; });
    for (const Note &n : notes)
        text += QStringLiteral("%1:%2: %3\n").arg(name).arg(n.line).arg(SafeText::terminal(n.text));
    int status = 0;
    if (bank.questions.isEmpty()) {
        text += QStringLiteral("Ни один вопрос не перенесён; %1 не записан.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else if (QFileInfo::exists(to)) {
        text += QStringLiteral("%1 уже есть: он не заменён, выберите другое имя.\n")
                    .arg(SafeText::terminal(to));
        status = 1;
    } else {
        QSaveFile out(to);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            text += QStringLiteral("%1 не записан: %2\n")
                        .arg(SafeText::terminal(to), out.errorString());
            status = 1;
        } else {
            text += QStringLiteral(
                        "Перенесено вопросов: %1, не перенесено: %2 (см. выше). Записано в %3.\n")
                        .arg(bank.questions.size())
                        .arg(std::count_if(notes.begin(), notes.end(),
                                           [](const Note &n) {
                                               return n.text.contains(QStringLiteral("не перенес"));
                                           }))
                        .arg(SafeText::terminal(to));
        }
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

} // namespace

int runImport(const QString &from, const QString &to, std::FILE *out)
{
    QString why;
    const QByteArray bytes = readAll(from, &why);
    Bank bank;
    if (!why.isEmpty()) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(why)});
        return finish(from, to, bank, {}, out);
    }
    switch (guessImport(from, bytes)) {
    case Format::MoodleXml: bank = readMoodleXml(bytes); break;
    case Format::Aiken: bank = readAiken(decoded(bytes)); break;
    default: bank = readGift(decoded(bytes)); break;
    }
    const QByteArray written = writeOrmivar(bank);
    return finish(from, to, bank, written, out);
}

int runExport(const QString &from, const QString &to, std::FILE *out)
{
    QString why;
    const QByteArray bytes = readAll(from, &why);
    Bank bank;
    if (!why.isEmpty()) {
        bank.notes.append({0, QStringLiteral("не читается: %1").arg(why)});
        return finish(from, to, bank, {}, out);
    }
    bank = fromModel(QuestionModel::read(from, FileSnapshot::of(from, bytes)));
    const bool xml = to.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
    return finish(from, to, bank, xml ? writeMoodleXml(bank) : writeGift(bank), out);
}

} // namespace Exchange
