// SPDX-License-Identifier: GPL-3.0-or-later
// Moodle XML in and out: a <quiz> of <question> elements, their texts plain or HTML.
#include "exchange/BankText.h"
#include "exchange/Exchange.h"

#include "questions/QuestionGrammar.h"
#include "run/Outcome.h"

#include <iterator>

#include <QBuffer>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Exchange {

namespace Grammar = QuestionGrammar;
using namespace Text;

namespace {

struct Answer {
    double fraction = 0;
    QString text, tolerance;
};

// A question's elements as read: its texts already as lines, its pictures' bytes.
struct Read {
    QString text;
    QVector<Answer> answers;
    HtmlSeen seen;
    bool feedback = false; // to an answer or the question, with words in it
    bool single = true;    // Moodle's own default
    bool usecase = false;
    QString defaultGrade; // the question's weight, as written; empty: Moodle's 1
    struct Picture {
        QString name;
        QByteArray bytes;
    };
    QVector<Picture> pictures;
    QString imageName; // the older <image> and <image_base64>
    QByteArray imageBytes;
};

bool isTrue(const QString &v)
{
    const QString t = v.trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

Read readQuestion(QXmlStreamReader &xml)
{
    Read r;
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
                    r.answers.append(
                        {xml.attributes().value(QLatin1String("fraction")).toDouble(), {}, {}});
                } else if (in == QLatin1String("single") || in == QLatin1String("usecase") ||
                           in == QLatin1String("image") || in == QLatin1String("image_base64") ||
                           in == QLatin1String("defaultgrade")) {
                    const QString v = xml.readElementText();
                    --depth;
                    if (in == QLatin1String("single"))
                        r.single = isTrue(v);
                    else if (in == QLatin1String("defaultgrade"))
                        r.defaultGrade = v.trimmed();
                    else if (in == QLatin1String("usecase"))
                        r.usecase = isTrue(v);
                    else if (in == QLatin1String("image"))
                        r.imageName = v.trimmed();
                    else
                        r.imageBytes = QByteArray::fromBase64(v.toLatin1());
                }
            } else if (name == QLatin1String("file") && in == QLatin1String("questiontext") &&
                       depth == 3) {
                const QString fileName = xml.attributes().value(QLatin1String("name")).toString();
                const bool base64 =
                    xml.attributes().value(QLatin1String("encoding")) == QLatin1String("base64");
                const QString v = xml.readElementText();
                --depth;
                r.pictures.append(
                    {fileName, base64 ? QByteArray::fromBase64(v.toLatin1()) : QByteArray()});
            } else if (name == QLatin1String("feedback") && depth == 3) {
                r.feedback =
                    r.feedback || !xml.readElementText(QXmlStreamReader::IncludeChildElements)
                                       .trimmed()
                                       .isEmpty();
                --depth;
            } else if (name == QLatin1String("text") && depth == 3) {
                const QString t = xml.readElementText();
                --depth;
                if (in.endsWith(QLatin1String("feedback")))
                    r.feedback = r.feedback || !t.trimmed().isEmpty();
                const QString plain = format == QLatin1String("html") ? htmlText(t, &r.seen) : t;
                if (in == QLatin1String("questiontext"))
                    r.text = plain;
                else if (in == QLatin1String("answer") && !r.answers.isEmpty())
                    r.answers.last().text = plain;
            } else if (name == QLatin1String("tolerance") && depth == 3 && !r.answers.isEmpty()) {
                r.answers.last().tolerance = xml.readElementText();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return r;
}

// The picture a question shows, from its <file> or its <image_base64>: one, or a reason.
QString takePicture(const Read &r, Question &q)
{
    if (!r.imageName.isEmpty() || !r.imageBytes.isEmpty()) {
        if (r.imageBytes.isEmpty())
            return QStringLiteral("рисунок «%1» указан без его данных (<image_base64>)")
                .arg(r.imageName);
        q.pictureName = r.imageName.isEmpty() ? QStringLiteral("рисунок") : r.imageName;
        q.picture = r.imageBytes;
    }
    QStringList wanted;
    for (const QString &src : r.seen.pictures) {
        QString n = src;
        n.remove(QLatin1String("@@PLUGINFILE@@/"));
        wanted << QUrl::fromPercentEncoding(n.toUtf8());
    }
    if (r.seen.picture && wanted.isEmpty() && q.picture.isEmpty())
        return QStringLiteral("рисунок в тексте без имени файла");
    for (const QString &w : wanted) {
        const auto file = std::find_if(r.pictures.begin(), r.pictures.end(),
                                       [&](const Read::Picture &p) { return p.name == w; });
        if (file == r.pictures.end())
            return QStringLiteral("рисунок «%1» не вложен в вопрос (<file>): его взять неоткуда")
                .arg(w);
        if (file->bytes.isEmpty())
            return QStringLiteral("рисунок «%1» пуст или не в base64").arg(w);
        if (!q.picture.isEmpty() && q.picture != file->bytes)
            return QStringLiteral("в вопросе больше одного рисунка, а у вопроса программы он "
                                  "один");
        q.pictureName = w;
        q.picture = file->bytes;
    }
    return {};
}

} // namespace

Bank readMoodleXml(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readMoodleXml(&buffer);
}

Bank readMoodleXml(QIODevice *device, std::function<void(Question &)> take)
{
    Bank bank;
    bank.take = std::move(take);
    DroppedMarkup markup;
    QXmlStreamReader xml(device);
    const auto refuse = [&](qint64 line, const QString &why) {
        bank.notes.append({line, why});
        bank.unreadable = true;
        bank.questions.clear();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            // Entities are the bank's own text or nothing: never a file or a site's.
            refuse(xml.lineNumber(), QStringLiteral("в файле XML объявления DTD или сущности: "
                                                    "банк не прочитан"));
            return bank;
        }
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("question"))
            continue;
        const qint64 line = xml.lineNumber();
        const QString type = xml.attributes().value(QLatin1String("type")).toString();
        if (type == QLatin1String("category")) {
            xml.skipCurrentElement();
            continue;
        }
        const Read r = readQuestion(xml);
        if (xml.hasError())
            break;
        Question q;
        q.line = line;
        const auto note = [&](const QString &text) { bank.notes.append({line, text}); };
        q.text = textLines(r.text);
        if (const QString why = takePicture(r, q); !why.isEmpty()) {
            note(why + QStringLiteral(": вопрос не перенесён"));
            continue;
        }
        const QVector<Answer> &answers = r.answers;
        // Moodle's weight of 1 is our four points; a weight the run cannot hold is named.
        if (!r.defaultGrade.isEmpty()) {
            bool number = false;
            const double grade = r.defaultGrade.toDouble(&number);
            const double points = grade * Outcome::PointsPerQuestion;
            if (number && points >= 1 && points <= Grammar::MaxWorth &&
                qAbs(points - qRound(points)) < 1e-6)
                q.worth = qRound(points);
            else
                note(QStringLiteral("вес вопроса %1 (defaultgrade) не переносится: у вопроса "
                                    "программы от 1 до %2 баллов целым числом, а это %3; вопрос "
                                    "перенесён с 4 баллами")
                         .arg(r.defaultGrade)
                         .arg(Grammar::MaxWorth)
                         .arg(QString::number(points, 'g', 6)));
        }
        if (type == QLatin1String("truefalse")) {
            // One answer of two, «Верно» first.
            q.single = true;
            q.variants << QStringLiteral("Верно") << QStringLiteral("Неверно");
            for (const Answer &a : answers) {
                const QString t = oneLine(a.text).toLower();
                const int k = t == QLatin1String("true") || t == QStringLiteral("верно")      ? 0
                              : t == QLatin1String("false") || t == QStringLiteral("неверно") ? 1
                                                                                              : -1;
                if (k >= 0)
                    q.correct[k] = a.fraction >= 100 - 0.01;
            }
            if (q.correct[0] == q.correct[1]) {
                note(QStringLiteral("вопрос «верно или неверно» без одного верного ответа: не "
                                    "перенесён"));
                continue;
            }
            if (r.feedback)
                noteFeedback(bank, line);
            markup.add(line, r.seen);
            bank.keep(q);
        } else if (type == QLatin1String("multichoice")) {
            if (const QString why = variantCountProblem(answers.size(), r.single); !why.isEmpty()) {
                note(why);
                continue;
            }
            q.single = r.single;
            QVector<double> weights;
            for (const Answer &a : answers) {
                q.variants << oneLine(a.text);
                weights << a.fraction;
            }
            const Key key = keyOf(weights, r.single, q.variants);
            if (!key.problem.isEmpty()) {
                note(key.problem);
                continue;
            }
            std::copy(std::begin(key.correct), std::end(key.correct), std::begin(q.correct));
            noteShares(bank, line, key);
            if (r.feedback)
                noteFeedback(bank, line);
            markup.add(line, r.seen);
            bank.keep(q);
        } else if (type == QLatin1String("shortanswer") || type == QLatin1String("numerical")) {
            const bool numerical = type == QLatin1String("numerical");
            q.typed = true;
            QString left;
            for (const Answer &a : answers) {
                const QString text = oneLine(a.text);
                if (a.fraction < 100) {
                    if (a.fraction > 0)
                        note(QStringLiteral("частично верный ответ «%1» не переносится").arg(text));
                    continue;
                }
                if (numerical) {
                    QString why;
                    const QString form = numberForm(text, a.tolerance, &why);
                    if (form.isEmpty()) {
                        left = QStringLiteral("%1: вопрос не перенесён").arg(why);
                        break;
                    }
                    q.accepted << form;
                    q.numerical = true;
                    continue;
                }
                // "*" is any characters to the other system; "\*" a star.
                static const QRegularExpression star(QStringLiteral("(^|[^\\\\])\\*"));
                if (text.contains(star)) {
                    left = QStringLiteral("ответ «%1» со знаком * (любые знаки): программа "
                                          "сравнивает ответ точно, вопрос не перенесён")
                               .arg(text);
                    break;
                }
                q.accepted << QString(text).replace(QStringLiteral("\\*"), QStringLiteral("*"));
            }
            if (left.isEmpty() && r.usecase && !numerical)
                for (const QString &a : q.accepted)
                    if (a.toLower() != a.toUpper()) {
                        left = QStringLiteral("ответ «%1» сравнивается с учётом регистра, а "
                                              "программа регистр не различает: вопрос не "
                                              "перенесён")
                                   .arg(a);
                        break;
                    }
            if (!left.isEmpty()) {
                note(left);
                continue;
            }
            if (q.accepted.isEmpty()) {
                note(QStringLiteral("нет верного ответа: не перенесено"));
                continue;
            }
            if (r.feedback)
                noteFeedback(bank, line);
            markup.add(line, r.seen);
            bank.keep(q);
        } else {
            static const struct {
                const char *type, *words;
            } Kinds[] = {{"matching", "вопрос на соответствие"},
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
    if (xml.hasError()) {
        // A bank cut short or broken: a part of it would pass for the whole.
        refuse(xml.lineNumber(),
               QStringLiteral("файл XML испорчен: %1; банк не прочитан").arg(xml.errorString()));
        return bank;
    }
    markup.noteIn(bank);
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
        const bool numerical =
            q.typed && std::all_of(q.accepted.begin(), q.accepted.end(), exportedNumber);
        xml.writeAttribute(QStringLiteral("type"), numerical ? QStringLiteral("numerical")
                                                   : q.typed ? QStringLiteral("shortanswer")
                                                             : QStringLiteral("multichoice"));
        text(QStringLiteral("name"), QStringLiteral("Вопрос %1").arg(n));
        // Four points are Moodle's weight of 1, which it takes when none is written.
        if (q.worth != Outcome::PointsPerQuestion)
            xml.writeTextElement(
                QStringLiteral("defaultgrade"),
                QString::number(double(q.worth) / Outcome::PointsPerQuestion, 'g', 7));
        xml.writeStartElement(QStringLiteral("questiontext"));
        const bool html = hasCode(q.text);
        xml.writeAttribute(QStringLiteral("format"),
                           html ? QStringLiteral("html") : QStringLiteral("plain_text"));
        xml.writeTextElement(QStringLiteral("text"),
                             html ? htmlOfText(q.text) : q.text.join(QLatin1Char('\n')));
        xml.writeEndElement();
        if (q.typed) {
            const bool numbers = numerical;
            if (!numbers)
                xml.writeTextElement(QStringLiteral("usecase"), QStringLiteral("0"));
            for (const QString &a : q.accepted) {
                xml.writeStartElement(QStringLiteral("answer"));
                xml.writeAttribute(QStringLiteral("fraction"), QStringLiteral("100"));
                xml.writeAttribute(QStringLiteral("format"), QStringLiteral("plain_text"));
                // A star is any characters to a short answer; a number is compared by value.
                // The format has no ranges: one goes as its middle and half its width.
                const BankNumber number = asTolerance(bankNumberOf(a));
                xml.writeTextElement(
                    QStringLiteral("text"),
                    numbers ? number.value
                            : QString(a).replace(QLatin1Char('*'), QStringLiteral("\\*")));
                if (numbers)
                    xml.writeTextElement(QStringLiteral("tolerance"), number.tolerance);
                xml.writeEndElement();
            }
        } else {
            const int shown = int(q.variants.size());
            int right = 0;
            for (int k = 0; k < shown; ++k)
                right += q.correct[k];
            xml.writeTextElement(QStringLiteral("single"),
                                 q.single ? QStringLiteral("true") : QStringLiteral("false"));
            xml.writeTextElement(QStringLiteral("shuffleanswers"), QStringLiteral("0"));
            xml.writeTextElement(QStringLiteral("answernumbering"), QStringLiteral("none"));
            for (int k = 0; k < shown; ++k) {
                // One answer: the others are simply wrong, as single choice has them.
                const double fraction = q.correct[k] ? 100.0 / right
                                        : q.single || right == 0 || right == shown
                                            ? 0.0
                                            : -100.0 / (shown - right);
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
