// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/AnswerSheets.h"

#include "base/SafeText.h"
#include "questions/QuestionGrammar.h"
#include "questions/QuestionModel.h"
#include "report/QuestionWords.h"
#include "report/ReportData.h"
#include "run/Outcome.h"
#include "run/TypedAnswer.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace AnswerSheets {

namespace {

struct Variant {
    QString text;
    bool ticked = false, keyed = false;
};

// A question's words as its line shows them, not yet escaped: the headline of its text, its
// code as the run's panel shows it, its picture's name (named only: the report reads no file
// a record names).
struct Shown {
    QString headline;
    QStringList code;
    QString picture;
};

Shown shown(const QuestionWords::Question *q, qint64 number)
{
    Shown s;
    if (!q) {
        s.headline = QStringLiteral("вопрос %1").arg(number);
        return s;
    }
    s.picture = q->picture;
    if (!q->code.contains(true)) {
        s.headline = QuestionWords::headline(*q, 200);
        return s;
    }
    // Code whole and apart, so that its indentation is kept; the headline of the rest.
    QuestionWords::Question text;
    for (int i = 0; i < q->lines.size(); ++i)
        (i < q->code.size() && q->code[i] ? s.code : text.lines) << q->lines[i];
    for (QString &line : s.code)
        line = QuestionGrammar::codeText(line);
    s.headline = QuestionWords::headline(text, 200);
    return s;
}

// What a pupil typed, as the sheet tells it.
QString typedWords(const QString *typed)
{
    const QString t = typed ? typed->trimmed() : QString();
    if (t.isEmpty())
        return QStringLiteral("ничего не введено");
    return QStringLiteral("введено «%1»")
        .arg(t.size() > TypedAnswer::MaxLength ? t.left(TypedAnswer::MaxLength) + QChar(0x2026)
                                               : t);
}

QString verdict(bool right)
{
    return right ? QStringLiteral("верно") : QStringLiteral("неверно");
}

// The forms a typed question accepts, each escaped by safe; empty without them.
QString acceptedWords(const QuestionWords::Question *q, QString (*safe)(const QString &))
{
    if (!q || !q->typed || q->accepted.isEmpty())
        return {};
    QStringList forms;
    for (const QString &f : q->accepted)
        forms << QStringLiteral("«%1»").arg(safe(f));
    return QStringLiteral("принимается: ") + forms.join(QStringLiteral(", "));
}

QString plainOf(const QString &text)
{
    return SafeText::plain(text);
}

// The question as the sheet shows it: its words (or its number) and its variants in the
// file's order, whatever order the pupil saw them in; or what was typed.
struct Line {
    qint64 number = 0;
    Shown question;
    std::vector<Variant> variants;
    Outcome::Points points;
    int worth = 4; // what the question is worth
    bool answered = true;
    bool typed = false, right = false;
    QString answer, accepted; // a typed question's, escaped
};

std::vector<Line> lines(const Report::TestView &t, const Report::RunRow &r)
{
    std::vector<Line> out;
    const std::vector<const QString *> typed = Report::typedTexts(r.marks, r.typed);
    for (qsizetype i = 0; i < r.marks.size(); ++i) {
        const Report::Mark &m = r.marks[i];
        Line l;
        l.number = m.number;
        l.answered = m.answered;
        l.points = m.points();
        l.worth = int(m.worth);
        const QuestionWords::Question *q = t.words ? t.words->question(m.number) : nullptr;
        l.question = shown(q, m.number);
        if (m.typed) {
            l.typed = true;
            l.right = m.typedRight;
            l.answer = SafeText::plain(typedWords(typed[size_t(i)]));
            if (m.answered)
                l.answer += QStringLiteral(" — ") + verdict(m.typedRight);
            l.accepted = acceptedWords(q, plainOf);
            out.push_back(std::move(l));
            continue;
        }
        const int shownVariants = q ? qMin(QuestionModel::MaxVariants, int(q->variants.size()))
                                    : qMax(4, int(m.variants));
        const int ticks = m.variantTicks(), keys = m.variantKeys();
        for (int v = 0; v < shownVariants; ++v) {
            Variant var;
            var.text = q ? QuestionWords::shortened(q->variants[v], 120)
                         : QStringLiteral("вариант %1").arg(v + 1);
            var.ticked = ticks & (1 << v);
            var.keyed = keys & (1 << v);
            l.variants.push_back(var);
        }
        out.push_back(std::move(l));
    }
    return out;
}

QString gradeWord(int grade)
{
    return grade ? QStringLiteral("оценка %1").arg(grade) : QStringLiteral("без оценки");
}

QString header(const Report::TestView &t, const Report::RunRow &r)
{
    QString s = QStringLiteral("Класс %1 · %2 · тест %3 · %4 из %5 · %6")
                    .arg(SafeText::plain(r.klass), Report::timeText(r.started),
                         SafeText::plain(QFileInfo(t.file).fileName()))
                    .arg(r.now().shown())
                    .arg(r.maximum)
                    .arg(gradeWord(r.nowGrade));
    if (r.regraded && (!(r.recorded() == r.now()) || r.grade != r.nowGrade))
        s += QStringLiteral(" (по прежнему ключу %1, %2)")
                 .arg(r.recorded().shown(), gradeWord(r.grade));
    return s;
}

constexpr char16_t Ticked[] = u"\u2612", Unticked[] = u"\u2610", Key[] = u"\u2713";

// The test's sheets made by make on several threads, a batch at a time while the batch
// before is used, each batch in the rows' order; ends early when use returns false.
template <class Made>
bool batched(const Report::TestView &t,
             const std::function<void(const Report::RunRow &, Made &)> &make,
             const std::function<bool(const Made &)> &use)
{
    constexpr size_t Batch = 256;
    const int threads = qBound(1, QThread::idealThreadCount(), 8);
    // The rows read in order, a batch at a time, by whichever thread makes the batch.
    auto rows = t.rows.begin();
    auto makeBatch = [&](std::vector<Made> &made) {
        std::vector<Report::RunRow> batch;
        for (; rows.valid() && batch.size() < Batch; rows.advance())
            batch.push_back(std::move(*rows));
        made.resize(batch.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next++) < made.size();)
                make(batch[i], made[i]);
        };
        std::vector<std::thread> helpers;
        for (int h = 1; h < threads && size_t(h) * 16 < made.size(); ++h)
            helpers.emplace_back(work);
        work();
        for (std::thread &h : helpers)
            h.join();
    };
    std::vector<Made> now, ahead;
    makeBatch(now);
    while (!now.empty()) {
        {
            std::thread making([&] { makeBatch(ahead); });
            // Joined however the using ends.
            struct Join {
                std::thread &t;
                ~Join() { t.join(); }
            } join{making};
            for (const Made &m : now)
                if (!use(m))
                    return false;
        }
        std::swap(now, ahead);
    }
    return true;
}

} // namespace

QString css()
{
    return QStringLiteral(
        ".sheet{border-top:2px solid #888;margin-top:1.5em;padding-top:.5em}"
        ".sheet h3{margin:.2em 0}.sheet table{width:100%}.sheet td{white-space:normal;"
        "vertical-align:top}.v{display:inline-block;margin:0 1.2em .1em 0}"
        ".v.t{font-weight:bold}.v.k{color:#1a7f37}.v.t:not(.k){color:#b42318}"
        ".typed{font-weight:bold}.typed.right{color:#1a7f37}.typed.wrong{color:#b42318}"
        ".forms,.pic{color:#555}"
        // Code as the run's window shows it: Liberation Mono, every blank kept.
        ".sheet pre.code{font-family:'Liberation Mono',monospace;white-space:pre;"
        "margin:.2em 0;padding:.2em .4em;background:#f4f4f4;font-weight:normal}"
        "@page{size:A4;margin:12mm}"
        // On paper no table may be wider than the page, or the browser shrinks them all.
        "@media print{body{margin:0;font-size:10pt}td,th{white-space:normal}"
        "svg{max-width:100%;height:auto}section.sheets{break-before:page}"
        ".sheet{break-before:page;break-inside:avoid;border:0;margin:0;font-size:11pt}"
        ".sheets h2+p+.sheet{break-before:auto}"
        ".sheet td,.sheet th{padding:1px 4px}"
        // A line too long for the paper wraps rather than widening the table.
        ".sheet pre.code{white-space:pre-wrap;overflow-wrap:anywhere}}");
}

void html(const Report::TestView &t, const std::function<void(const QByteArray &)> &write)
{
    write(QStringLiteral("<section class=sheets><h2>Листы ответов: %1</h2><p>%2 — "
                         "отмечено учеником, %3 — не отмечено, %4 — верный вариант. "
                         "Варианты в порядке файла.</p>\n")
              .arg(SafeText::page(QFileInfo(t.file).fileName()), QString::fromUtf16(Ticked),
                   QString::fromUtf16(Unticked), QString::fromUtf16(Key))
              .toUtf8());
    // The words escaped and encoded once for the test, not once a pupil: thousands of sheets
    // make the page. A variant's cell is made whole for each of its four looks.
    struct Words {
        QByteArray number, question, accepted;
        QByteArray variant[QuestionModel::MaxVariants][4]; // by ticked | keyed << 1
        int shown = 4;                                     // 0: as many as the mark's run showed
    };
    QHash<qint32, Words> words;
    auto addWords = [&](qint32 number) {
        if (words.contains(number))
            return;
        Words w;
        const QuestionWords::Question *q = t.words ? t.words->question(number) : nullptr;
        w.number = QByteArray::number(number);
        const Shown s = shown(q, number);
        QString question = SafeText::page(s.headline);
        if (!s.code.isEmpty()) {
            // The newline after <pre> is dropped by the browser, so a first blank line is kept.
            question += QStringLiteral("<pre class=code>\n");
            for (const QString &line : s.code)
                question += SafeText::page(line) + QLatin1Char('\n');
            question.chop(1);
            question += QStringLiteral("</pre>");
        }
        if (!s.picture.isEmpty())
            question +=
                QStringLiteral("<div class=pic>Рисунок: %1</div>").arg(SafeText::page(s.picture));
        w.question = question.toUtf8();
        const QString accepted = acceptedWords(q, SafeText::page);
        if (!accepted.isEmpty())
            w.accepted = QStringLiteral("<br><span class=forms>%1</span>").arg(accepted).toUtf8();
        // Without the test's words each mark shows the boxes its run did.
        w.shown = q ? qMin(QuestionModel::MaxVariants, int(q->variants.size())) : 0;
        for (int v = 0; v < (q ? w.shown : QuestionModel::MaxVariants); ++v) {
            const QString text = q ? SafeText::page(QuestionWords::shortened(q->variants[v], 120))
                                   : QStringLiteral("вариант %1").arg(v + 1);
            for (int look = 0; look < 4; ++look) {
                const bool ticked = look & 1, keyed = look & 2;
                QString cell = QStringLiteral("<span class=\"v");
                if (ticked)
                    cell += QStringLiteral(" t");
                if (keyed)
                    cell += QStringLiteral(" k");
                cell += QStringLiteral("\">");
                cell += QString::fromUtf16(ticked ? Ticked : Unticked);
                cell += QLatin1Char(' ');
                cell += text;
                if (keyed) {
                    cell += QLatin1Char(' ');
                    cell += QString::fromUtf16(Key);
                }
                cell += QStringLiteral("</span>");
                w.variant[v][look] = cell.toUtf8();
            }
        }
        words.insert(number, w);
    };
    // Every question's words made before the sheets are, which the threads then only read.
    for (const Report::RunRow &r : t.rows)
        for (const Report::Mark &m : r.marks)
            addWords(m.number);
    const QByteArray unanswered = QStringLiteral("не отвечен").toUtf8();
    const QByteArray of = QStringLiteral(" из ").toUtf8();
    const QByteArray head = QStringLiteral("</p>\n<table><tr><th>№</th><th>Вопрос</th>"
                                           "<th>Ответ</th><th>Баллы</th></tr>\n")
                                .toUtf8();
    auto sheet = [&](const Report::RunRow &r, QByteArray &out) {
        out.clear();
        out += "<article class=sheet><h3>";
        out += SafeText::page(r.name).toUtf8();
        out += "</h3><p>";
        out += SafeText::page(header(t, r)).toUtf8();
        out += head;
        const std::vector<const QString *> typed = Report::typedTexts(r.marks, r.typed);
        for (qsizetype i = 0; i < r.marks.size(); ++i) {
            const Report::Mark &m = r.marks[i];
            const Words &w = *words.constFind(m.number);
            out += "<tr><td class=n>";
            out += w.number;
            out += "</td><td>";
            out += w.question;
            out += "</td><td>";
            if (m.typed) {
                out += !m.answered    ? "<span class=typed>"
                       : m.typedRight ? "<span class=\"typed right\">"
                                      : "<span class=\"typed wrong\">";
                out += SafeText::page(typedWords(typed[size_t(i)])).toUtf8();
                if (m.answered)
                    out += (QStringLiteral(" — ") + verdict(m.typedRight)).toUtf8();
                out += "</span>";
                out += w.accepted;
            } else {
                const int ticks = m.variantTicks(), keys = m.variantKeys();
                const int shown = w.shown > 0 ? w.shown : qMax(4, int(m.variants));
                for (int v = 0; v < shown; ++v)
                    out += w.variant[v][(ticks >> v & 1) | (keys >> v & 1) << 1];
            }
            out += "</td><td class=n>";
            if (m.answered) {
                out += m.points().shown().toUtf8();
                out += of + QByteArray::number(m.worth);
            } else {
                out += unanswered;
            }
            out += "</td></tr>\n";
        }
        out += "</table></article>\n";
    };
    batched<QByteArray>(t, sheet, [&](const QByteArray &bytes) {
        write(bytes);
        return true;
    });
    write(QByteArrayLiteral("</section>\n"));
}

bool canPaint()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

namespace {

// A sheet's drawing, made on any thread and drawn on the PDF's: it stands in for both the
// painter and the writer, keeping the texts with their fonts and boxes and the page breaks,
// and measures text at the writer's resolution. The PDF's own thread then only draws.
class Drawing : public QPaintDevice {
public:
    struct Step {
        QFont font;
        QRectF box;
        int flags = 0;
        QString text;
        bool newPage = false;
    };

    explicit Drawing(int resolution) : dpi(resolution) {}
    int resolution() const { return dpi; }
    void setFont(const QFont &f) { font = f; }
    void drawText(const QRectF &box, int flags, const QString &text)
    {
        steps.push_back({font, box, flags, text, false});
    }
    void newPage() { steps.push_back({{}, {}, 0, {}, true}); }
    QPaintEngine *paintEngine() const override { return nullptr; }

    std::vector<Step> steps;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        default: return QPaintDevice::metric(m);
        }
    }

private:
    int dpi;
    QFont font;
};

// Lays one sheet out from the top of a page; draws it when painter is given, and returns
// the height it takes at this scale.
class Sheet {
public:
    Sheet(const Report::TestView &t, const Report::RunRow &r, QRectF page)
        : test(t), run(r), page(page), items(lines(t, r))
    {}

    double layout(Drawing *painter, double scale, Drawing *writer)
    {
        // Lengths in points, drawn in the writer's pixels.
        const double pt = writer ? writer->resolution() / 72.0 : 1.0;
        QFont title(QStringLiteral("DejaVu Sans"));
        title.setPointSizeF(15 * scale);
        title.setBold(true);
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPointSizeF(10.5 * scale);
        QFont bold = body;
        bold.setBold(true);
        // Code in the face the run's window shows it in.
        QFont mono(QStringLiteral("Liberation Mono"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPointSizeF(9.5 * scale);
        // The fonts at the writer's resolution once: measured at another, each text measured
        // would look its font up again.
        for (QFont *f : {&title, &body, &bold, &mono})
            *f = QFont(*f, writer);
        double y = page.top(), used = 0;
        auto text = [&](const QFont &font, const QString &s, double left, double right,
                        int flags = 0) {
            const QFontMetricsF fm(font, writer);
            const QRectF box(left, y, right - left, 1e6);
            const QRectF need = fm.boundingRect(box, Qt::TextWordWrap | flags, s);
            if (painter) {
                painter->setFont(font);
                painter->drawText(box, Qt::TextWordWrap | flags, s);
            }
            return need.height();
        };
        auto room = [&](double h) {
            // A sheet longer than a page goes on to the next one.
            if (y + h > page.bottom() && y > page.top()) {
                if (writer && painter)
                    writer->newPage();
                used += y - page.top();
                y = page.top();
            }
        };
        y += text(title, SafeText::plain(run.name), page.left(), page.right());
        y += text(body, header(test, run), page.left(), page.right());
        y += text(body,
                  QStringLiteral("%1 — отмечено учеником, %2 — не отмечено, %3 — верный вариант; "
                                 "варианты в порядке файла")
                      .arg(QString::fromUtf16(Ticked), QString::fromUtf16(Unticked),
                           QString::fromUtf16(Key)),
                  page.left(), page.right()) +
             10 * pt * scale;
        const double numberW = 26 * pt * scale, pointsW = 64 * pt * scale;
        const double left = page.left() + numberW, right = page.right() - pointsW;
        for (const Line &l : items) {
            // The line's texts from the top, each in its font.
            std::vector<std::pair<const QFont *, QString>> parts;
            if (!l.question.headline.isEmpty())
                parts.emplace_back(&bold, SafeText::plain(l.question.headline));
            if (!l.question.code.isEmpty()) {
                QStringList code;
                for (const QString &c : l.question.code)
                    code << SafeText::plain(c);
                parts.emplace_back(&mono, code.join(QLatin1Char('\n')));
            }
            if (!l.question.picture.isEmpty())
                parts.emplace_back(&body, QStringLiteral("Рисунок: ") +
                                              SafeText::plain(l.question.picture));
            if (l.typed) {
                parts.emplace_back(&bold, l.answer);
                if (!l.accepted.isEmpty())
                    parts.emplace_back(&body, l.accepted);
            } else {
                QString variants;
                for (const Variant &v : l.variants)
                    variants +=
                        QString::fromUtf16(v.ticked ? Ticked : Unticked) + QLatin1Char(' ') +
                        SafeText::plain(v.text) +
                        (v.keyed ? QStringLiteral(" ") + QString::fromUtf16(Key) : QString()) +
                        QStringLiteral("    ");
                parts.emplace_back(&body, variants.trimmed());
            }
            double h = 0;
            for (const auto &[font, s] : parts)
                h += QFontMetricsF(*font, writer)
                         .boundingRect(QRectF(left, 0, right - left, 1e6), Qt::TextWordWrap, s)
                         .height();
            room(h + 5 * pt * scale);
            text(body, QString::number(l.number) + QLatin1Char('.'), page.left(), left);
            text(body,
                 l.answered ? QStringLiteral("%1 из %2").arg(l.points.shown()).arg(l.worth)
                            : QStringLiteral("не отвечен"),
                 right, page.right(), Qt::AlignRight);
            for (const auto &[font, s] : parts)
                y += text(*font, s, left, right);
            y += 5 * pt * scale;
        }
        return used + y - page.top();
    }

private:
    const Report::TestView &test;
    const Report::RunRow &run;
    QRectF page;
    std::vector<Line> items;
};

} // namespace

namespace {

// Hands what the PDF writer writes on as it comes, so that no page stays in memory.
class Forward : public QIODevice {
public:
    explicit Forward(const std::function<bool(const QByteArray &)> &write) : write(write)
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }
    bool failed = false;
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (failed || !write(QByteArray::fromRawData(data, qsizetype(size))))
            return failed = true, -1;
        written += size;
        return size;
    }

private:
    const std::function<bool(const QByteArray &)> &write;
};

} // namespace

bool pdf(const std::vector<const Report::TestView *> &tests,
         const std::function<bool(const QByteArray &)> &write, QString *why)
{
    Forward out(write);
    {
        QPdfWriter writer(&out);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Ормивар: листы ответов"));
        writer.setCreator(QStringLiteral("Ормивар"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (why)
                *why = QStringLiteral("PDF не начат");
            return false;
        }
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        const int resolution = writer.resolution();
        bool first = true;
        const std::function<bool(const std::vector<Drawing::Step> &)> draw =
            [&](const std::vector<Drawing::Step> &steps) {
                if (!first)
                    writer.newPage();
                first = false;
                for (const Drawing::Step &s : steps) {
                    if (s.newPage) {
                        writer.newPage();
                    } else {
                        painter.setFont(s.font);
                        painter.drawText(s.box, s.flags, s.text);
                    }
                }
                return !out.failed;
            };
        for (const Report::TestView *t : tests) {
            // A sheet laid out on a helper thread: at full size, or when a little too long for
            // its page, again smaller to stay on it.
            const std::function<void(const Report::RunRow &, std::vector<Drawing::Step> &)> lay =
                [&](const Report::RunRow &r, std::vector<Drawing::Step> &steps) {
                    Drawing d(resolution);
                    Sheet sheet(*t, r, page);
                    const double h = sheet.layout(&d, 1, &d);
                    if (h > page.height()) {
                        d.steps.clear();
                        sheet.layout(&d, qMax(0.7, page.height() / h * 0.98), &d);
                    }
                    steps = std::move(d.steps);
                };
            if (!batched(*t, lay, draw))
                break;
        }
        if (first) {
            QFont body(QStringLiteral("DejaVu Sans"));
            body.setPointSize(11);
            painter.setFont(body);
            painter.drawText(page, Qt::AlignTop, QStringLiteral("В папке нет прохождений."));
        }
        painter.end();
    }
    if (why && out.failed)
        *why = QStringLiteral("PDF не записан");
    else if (why && !out.written)
        *why = QStringLiteral("PDF пуст");
    return !out.failed && out.written;
}

} // namespace AnswerSheets
