// SPDX-License-Identifier: GPL-3.0-or-later
// Moodle XML in and out: a <quiz> of <question> elements, their texts plain or HTML.
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

Bank readMoodleXml(const QByteArray &bytes)
{
    Bank bank;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("question"))
            continue;
        const qint64 line = xml.lineNumber();
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        if (type == QLatin1String("category")) {
            xml.skipCurrentElement();
            continue;
        }
        Question q;
        q.line = line;
        struct Answer {
            double fraction = 0;
            QString text, tolerance;
        };
        QVector<Answer> answers;
        bool picture = false;
        QString questionText;
        // Down the question's elements; a text's format says whether it is HTML.
        int depth = 1;
        QString in, format;
        while (depth > 0 && !xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                const QStringView name = xml.name();
                if (depth == 2) {
                    in = name.toString();
                    format = xml.attributes().value(QLatin1String("format")).toString();
                    if (in == QLatin1String("answer")) {
                        answers.append(
                            {xml.attributes().value(QLatin1String("fraction")).toDouble(), {}, {}});
                    }
                } else if (name == QLatin1String("file") && in == QLatin1String("questiontext")) {
                    picture = true;
                } else if (name == QLatin1String("text") && depth == 3) {
                    const QString t = xml.readElementText();
                    --depth;
                    const QString plain =
                        format == QLatin1String("html") ? htmlText(t, &picture) : t;
                    if (in == QLatin1String("questiontext"))
                        questionText = plain;
                    else if (in == QLatin1String("answer") && !answers.isEmpty())
                        answers.last().text = plain;
                } else if (name == QLatin1String("tolerance") && depth == 3 && !answers.isEmpty()) {
                    answers.last().tolerance = xml.readElementText();
                    --depth;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        const auto note = [&](const QString &text) { bank.notes.append({line, text}); };
        q.text = textLines(questionText);
        if (picture) {
            note(QStringLiteral("рисунок в тексте вопроса не переносится: вопрос не перенесён"));
            continue;
        }
        if (type == QLatin1String("multichoice")) {
            if (answers.size() != 4) {
                note(QStringLiteral("%1 вместо четырёх: вопрос не перенесён")
                         .arg(Grammar::plural(answers.size(), "вариант", "варианта", "вариантов")));
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                q.variants << oneLine(answers[k].text);
                q.correct[k] = answers[k].fraction > 0;
            }
            bank.questions << q;
        } else if (type == QLatin1String("shortanswer") || type == QLatin1String("numerical")) {
            q.typed = true;
            bool left = false;
            for (const Answer &a : answers) {
                if (type == QLatin1String("numerical") && a.tolerance.trimmed().toDouble() != 0) {
                    note(QStringLiteral("числовой ответ «%1» с допуском %2: программа сравнивает "
                                        "число точно, вопрос не перенесён")
                             .arg(oneLine(a.text), a.tolerance.trimmed()));
                    left = true;
                    break;
                }
                if (a.fraction < 100) {
                    if (a.fraction > 0)
                        note(QStringLiteral("частично верный ответ «%1» не переносится")
                                 .arg(oneLine(a.text)));
                    continue;
                }
                q.accepted << oneLine(a.text);
            }
            if (left)
                continue;
            if (q.accepted.isEmpty()) {
                note(QStringLiteral("нет верного ответа: не перенесено"));
                continue;
            }
            bank.questions << q;
        } else {
            static const struct {
                const char *type, *words;
            } Kinds[] = {
                {"truefalse", "вопрос «верно или неверно»: у него два варианта вместо четырёх"},
                {"matching", "вопрос на соответствие"},
                {"essay", "эссе (ответ свободным текстом)"},
                {"description", "описание без ответов"},
                {"multianswer", "вопрос с пропусками (Cloze)"},
                {"calculated", "вычисляемый вопрос"}};
            QString words = QStringLiteral("вопрос вида «%1»").arg(type);
            for (const auto &k : Kinds)
                if (type == QLatin1String(k.type))
                    words = QString::fromUtf8(k.words);
            note(QStringLiteral("%1: не перенесён").arg(words));
        }
    }
    if (xml.hasError())
        bank.notes.append(
            {xml.lineNumber(),
             QStringLiteral("файл XML испорчен: %1; дальше не прочитан").arg(xml.errorString())});
    return bank;
}
QByteArray writeMoodleXml(const Bank &bank)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("quiz"));
    int n = 0;
    const auto text = [&](const QString &element, const QString &value) {
        xml.writeStartElement(element);
        xml.writeTextElement(QStringLiteral("text"), value);
        xml.writeEndElement();
    };
    for (const Question &q : bank.questions) {
        ++n;
        xml.writeStartElement(QStringLiteral("question"));
        xml.writeAttribute(QStringLiteral("type"),
                           q.typed ? QStringLiteral("shortanswer") : QStringLiteral("multichoice"));
        text(QStringLiteral("name"), QStringLiteral("Вопрос %1").arg(n));
        xml.writeStartElement(QStringLiteral("questiontext"));
        const bool html = hasCode(q.text);
        xml.writeAttribute(QStringLiteral("format"),
                           html ? QStringLiteral("html") : QStringLiteral("plain_text"));
        xml.writeTextElement(QStringLiteral("text"),
                             html ? htmlOfText(q.text) : q.text.join(QLatin1Char('\n')));
        xml.writeEndElement();
        if (q.typed) {
            xml.writeTextElement(QStringLiteral("usecase"), QStringLiteral("0"));
            for (const QString &a : q.accepted) {
                xml.writeStartElement(QStringLiteral("answer"));
                xml.writeAttribute(QStringLiteral("fraction"), QStringLiteral("100"));
                xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                xml.writeTextElement(QStringLiteral("text"), a);
                xml.writeEndElement();
            }
        } else {
            int right = 0;
            for (const bool c : q.correct)
                right += c;
            xml.writeTextElement(QStringLiteral("single"),
                                 right == 1 ? QStringLiteral("true") : QStringLiteral("false"));
            xml.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
            xml.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("none"));
            for (int k = 0; k < 4; ++k) {
                // One right: the others are simply wrong, as single choice has them.
                const double fraction = q.correct[k] ? 100.0 / right
                                        : right == 0 || right == 1 || right == 4
                                            ? 0.0
                                            : -100.0 / (4 - right);
                xml.writeStartElement(QStringLiteral("answer"));
                xml.writeAttribute(QStringLiteral("fraction"), QString::number(fraction, 'g', 7));
                xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                xml.writeTextElement(QStringLiteral("text"), q.variants[k]);
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace Exchange
