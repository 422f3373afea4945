// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/QuestionWords.h"

#include "questions/QuestionModel.h"

namespace QuestionWords {

bool File::sameWords(const File &other) const
{
    if (questions.size() != other.questions.size())
        return false;
    for (int i = 0; i < questions.size(); ++i)
        if (questions[i].lines != other.questions[i].lines ||
            questions[i].variants != other.questions[i].variants ||
            questions[i].typed != other.questions[i].typed)
            return false;
    return true;
}

std::optional<File> read(const QString &path, QString *why)
{
    const QuestionModel::Document doc = QuestionModel::read(path);
    if (!doc.ok()) {
        if (why)
            *why = doc.error.line > 0
                       ? QStringLiteral("строка %1: %2").arg(doc.error.line).arg(doc.error.text)
                       : doc.error.text;
        return std::nullopt;
    }
    File f;
    f.path = path;
    f.sha256 = doc.sha256;
    for (const QuestionModel::Block &b : doc.blocks) {
        Question q;
        using Role = QuestionModel::Line::Role;
        for (const QuestionModel::Line &l : b.text)
            if (l.role == Role::Text || l.role == Role::Code) {
                q.lines << l.text;
                q.code << (l.role == Role::Code);
            }
        while (!q.lines.isEmpty() && q.lines.last().trimmed().isEmpty()) {
            q.lines.removeLast();
            q.code.removeLast();
        }
        q.picture = b.pictureName;
        q.typed = b.kind == QuestionModel::Kind::Typed;
        q.accepted = b.accepted();
        for (const QuestionModel::Variant &v : b.variants) {
            q.variants << v.text.text;
            q.keys << v.keyed();
        }
        f.questions << q;
    }
    return f;
}

QString shortened(const QString &text, int max)
{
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
