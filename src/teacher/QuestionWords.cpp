// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher/QuestionWords.h"

#include "questions/Charset.h"
#include "results/Journal.h"
#include "questions/TextFile.h"

namespace QuestionWords {

// Questions are compared by position, so the same ones in another order do not match. The marks in
// keys are left out of the comparison, which lets a file with a corrected key match the one it
// replaces.
bool File::sameWords(const File &other) const
{
    if (questions.size() != other.questions.size())
        return false;
    for (int i = 0; i < questions.size(); ++i)
        if (questions[i].lines != other.questions[i].lines ||
            questions[i].variants != other.questions[i].variants)
            return false;
    return true;
}

namespace {

// Walks the blocks; throws the line number of the first line out of place.
class Reader {
public:
    Reader(TextFile &file, TextEncoding encoding) : file(file), encoding(encoding) {}

    // EXIT ends the walk, so lines after it are not looked at. A line between blocks that is
    // neither EXIT nor "#" throws its number, which read() turns into a message.
    QVector<Question> blocks()
    {
        QVector<Question> out;
        for (;;) {
            next();
            if (line.is("EXIT"))
                return out;
            if (!line.is("#"))
                throw file.lineNumber();
            Question q;
            expect("QWST:");
            for (next(); !line.is("END."); next())
                q.lines << line.text(encoding);
            while (!q.lines.isEmpty() && q.lines.last().trimmed().isEmpty())
                q.lines.removeLast();
            expect("GOTHIC:");
            // Variants come as pairs of lines, a mark and a text, so keys and variants stay the
            // same length. An END. where the text should be breaks the pair and throws.
            for (next(); !line.is("END."); next()) {
                q.keys << line.is("+");
                next();
                if (line.is("END."))
                    throw file.lineNumber();
                q.variants << line.text(encoding);
            }
            out << q;
        }
    }

private:
    void next()
    {
        // The file ended too early: the line at fault is the one after the last read, hence the +
        // 1.
        if (!file.readLn(line))
            throw file.lineNumber() + 1;
    }
    template <qsizetype N> void expect(const char (&keyword)[N])
    {
        next();
        if (!line.is(keyword))
            throw file.lineNumber();
    }

    TextFile &file;
    TextEncoding encoding;
    TextLine line;
};

} // namespace

std::optional<File> read(const QString &path, QString *why)
{
    File f;
    f.path = path;
    f.sha256 = Journal::fileSha256(path);
    if (f.sha256.isEmpty()) {
        if (why)
            *why = QStringLiteral("файл не читается");
        return std::nullopt;
    }
    try {
        TextFile file;
        file.assign(path);
        file.reset();
        TextLine line;
        // The whole file is read once first, so that validUtf8() is asked after the last line;
        // then it is rewound and parsed with the encoding found.
        while (file.readLn(line)) {
        }
        const TextEncoding encoding = detectCharset(path, file.validUtf8()).encoding;
        file.reset();
        f.questions = Reader(file, encoding).blocks();
        file.close();
    } catch (const Exception &e) {
        if (why)
            *why = e.message();
        return std::nullopt;
    } catch (qint64 at) {
        if (why)
            *why = QStringLiteral("не файл вопросов (строка %1 не на месте)").arg(at);
        return std::nullopt;
    }
    // A file saved over while it was read is not the one its hash names.
    if (Journal::fileSha256(path) != f.sha256) {
        if (why)
            *why = QStringLiteral("файл изменился, пока его читали");
        return std::nullopt;
    }
    return f;
}

QString shortened(const QString &text, int max)
{
    // With max 5, "abcdefgh" becomes "abcd…": the ellipsis takes one of the five places.
    const QString t = text.simplified();
    return t.size() <= max ? t : t.left(max - 1).trimmed() + QChar(0x2026);
}

QString headline(const Question &q, int max)
{
    QString text;
    for (const QString &l : q.lines) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += l.trimmed();
        if (text.size() >= 40)
            break;
    }
    return shortened(text, max);
}

} // namespace QuestionWords
