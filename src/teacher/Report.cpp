// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "Journal.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <map>
#include <memory>

namespace Report {

namespace {

bool graded(const Journal::Record &r)
{
    return r.endedBy == QLatin1String("finished") || r.endedBy == QLatin1String("time");
}

QString ending(const QString &endedBy)
{
    static const QMap<QString, QString> words{
        {QStringLiteral("finished"), QStringLiteral("завершён")},
        {QStringLiteral("time"), QStringLiteral("время вышло")},
        {QStringLiteral("exit"), QStringLiteral("выход")},
        {QStringLiteral("file_error"), QStringLiteral("ошибка в файле")},
        {QStringLiteral("unfinished"), QStringLiteral("не закончен")},
    };
    return words.value(endedBy, endedBy);
}

// Numbers as a Russian reader writes them: a decimal comma.
QString decimal(double v, int digits)
{
    if (std::isnan(v))
        return QStringLiteral("—");
    return QString::number(v, 'f', digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString percent(double v)
{
    return std::isnan(v) ? QStringLiteral("—")
                         : QString::number(qRound(v * 100)) + QStringLiteral(" %");
}

QString when(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString duration(const Journal::Record &r)
{
    if (!r.ended.isValid())
        return QStringLiteral("—");
    const qint64 s = qMax<qint64>(0, r.started.secsTo(r.ended));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString gradeText(int grade)
{
    return grade ? QString::number(grade) : QStringLiteral("—");
}

QString wrongText(const QuestionStats &q)
{
    return q.wrongVariant ? QStringLiteral("вариант %1 (%2)").arg(q.wrongVariant).arg(q.wrongTicks)
                          : QStringLiteral("—");
}

// Pads to width characters, longer text kept whole.
QString cell(const QString &s, int width, bool right = false)
{
    return right ? s.rightJustified(width) : s.leftJustified(width);
}

// What a record or a file name brings to the teacher's terminal: a pupil could make a
// file whose escape sequences would rewrite the screen.
QString printable(QString s)
{
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control)
            c = QChar(QChar::ReplacementCharacter);
    return s;
}

QString rightTrimmed(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QString textRow(const Journal::Record &r)
{
    return cell(printable(r.klass), 8) + QLatin1Char(' ') + cell(printable(r.name), 30) +
           QLatin1Char(' ') + cell(when(r.started), 16) + QLatin1Char(' ') +
           cell(QString::number(r.points), 6, true) + QLatin1Char(' ') +
           cell(QString::number(r.maximum), 5, true) + QLatin1Char(' ') +
           cell(gradeText(r.grade), 6, true) + QLatin1Char(' ') + cell(duration(r), 7, true) +
           QStringLiteral("  ") + ending(r.endedBy) + QLatin1Char('\n');
}

// A spreadsheet takes a cell starting with one of these for a formula: a pupil's name
// must not run in the teacher's Calc.
QString csvField(QString s)
{
    if (!s.isEmpty() && QStringLiteral("=+-@\t\r").contains(s.front()))
        s.prepend(QLatin1Char('\''));
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) ||
        s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\'')))
        s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
            QLatin1Char('"');
    return s;
}

QString csvRow(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << csvField(f);
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString seconds(const Journal::Record &r)
{
    return r.ended.isValid() ? QString::number(qMax<qint64>(0, r.started.secsTo(r.ended)))
                             : QString();
}

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

QString htmlRow(const Journal::Record &r)
{
    return QStringLiteral(
               "<tr><td>%1</td><td>%2</td><td>%3</td><td class=n>%4</td>"
               "<td class=n>%5</td><td class=n>%6</td><td class=n>%7</td><td>%8</td></tr>\n")
        .arg(esc(r.klass), esc(r.name), when(r.started), QString::number(r.points),
             QString::number(r.maximum), gradeText(r.grade), duration(r), ending(r.endedBy));
}

// One test: its analysis, and its rows kept on disk so that memory does not grow with runs.
struct Test {
    QString file;
    qint64 questionCount = 0;
    Analysis analysis;
    std::unique_ptr<QTemporaryFile> text, html;
    Test() : text(std::make_unique<QTemporaryFile>()), html(std::make_unique<QTemporaryFile>())
    {
        text->open();
        html->open();
    }
};

void copyRows(QTemporaryFile &rows, QIODevice &to)
{
    rows.seek(0);
    char buf[65536];
    for (qint64 n; (n = rows.read(buf, sizeof buf)) > 0;)
        to.write(buf, n);
}

QString histogram(const qint64 *grades)
{
    qint64 top = 1;
    for (int g = 0; g <= 5; ++g)
        top = qMax(top, grades[g]);
    const int w = 60, h = 160, gap = 20;
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' "
                                 "role='img' aria-label='Оценки'>")
                      .arg(5 * (w + gap) + gap)
                      .arg(h + 50);
    int i = 0;
    for (int g : {2, 3, 4, 5, 0}) {
        const int x = gap + i++ * (w + gap);
        const int bh = int(double(grades[g]) / double(top) * h);
        svg += QStringLiteral("<rect x='%1' y='%2' width='%3' height='%4' fill='%5'/>"
                              "<text x='%6' y='%7' text-anchor='middle'>%8</text>"
                              "<text x='%6' y='%9' text-anchor='middle'>%10</text>")
                   .arg(x)
                   .arg(20 + h - bh)
                   .arg(w)
                   .arg(bh)
                   .arg(g ? QStringLiteral("#3a7bd5") : QStringLiteral("#aaa"))
                   .arg(x + w / 2)
                   .arg(h + 40)
                   .arg(g ? QString::number(g) : QStringLiteral("без оценки"))
                   .arg(16 + h - bh)
                   .arg(grades[g]);
    }
    return svg + QStringLiteral("</svg>");
}

// Facility as a bar from 0 up to 100 %, discrimination from the zero line up or down.
QString questionChart(const QVector<QuestionStats> &qs)
{
    const int step = 28, h = 120, left = 50;
    const int width = left + int(qs.size()) * step + 20;
    QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2' role='img' "
                       "aria-label='Решаемость и различение вопросов'>")
            .arg(width)
            .arg(2 * h + 90);
    svg += QStringLiteral("<text x='0' y='14'>Решаемость</text>"
                          "<text x='0' y='%1'>Различение</text>")
               .arg(h + 44);
    const int base1 = 20 + h, zero2 = 50 + h + h / 2;
    svg += QStringLiteral("<line x1='%1' y1='%2' x2='%3' y2='%2' stroke='#000'/>"
                          "<line x1='%1' y1='%4' x2='%3' y2='%4' stroke='#000'/>")
               .arg(left)
               .arg(base1)
               .arg(width - 10)
               .arg(zero2);
    for (int i = 0; i < qs.size(); ++i) {
        const QuestionStats &q = qs[i];
        const int x = left + i * step + 4;
        if (!std::isnan(q.facility)) {
            const int bh = int(q.facility * h);
            svg += QStringLiteral("<rect x='%1' y='%2' width='18' height='%3' fill='#3a7bd5'/>")
                       .arg(x)
                       .arg(base1 - bh)
                       .arg(bh);
        }
        if (!std::isnan(q.discrimination)) {
            const int bh = int(std::abs(q.discrimination) * h / 2);
            svg += QStringLiteral("<rect x='%1' y='%2' width='18' height='%3' fill='%4'/>")
                       .arg(x)
                       .arg(q.discrimination >= 0 ? zero2 - bh : zero2)
                       .arg(bh)
                       .arg(q.discrimination >= 0 ? QStringLiteral("#e67e22")
                                                  : QStringLiteral("#c0392b"));
        }
        svg += QStringLiteral("<text x='%1' y='%2' text-anchor='middle' font-size='11'>%3</text>")
                   .arg(x + 9)
                   .arg(2 * h + 86)
                   .arg(q.number);
    }
    return svg + QStringLiteral("</svg>");
}

} // namespace

void Analysis::add(const Journal::Record &r)
{
    ++m_runs;
    ++m_grades[r.grade >= 2 && r.grade <= 5 ? r.grade : 0];
    // A run cut short says little about the questions it never reached.
    if (!graded(r))
        return;
    const double total = double(r.points);
    for (const Journal::Answer &a : r.answers) {
        if (!a.answered)
            continue;
        Sums &s = m_sums[a.number];
        const double x = a.points;
        ++s.n;
        s.x += x;
        s.xx += x * x;
        s.t += total;
        s.tt += total * total;
        s.tx += total * x;
        for (int k = 0; k < 4; ++k)
            if (a.ticked[k] && !a.keyed[k])
                ++s.wrong[k];
    }
}

QVector<QuestionStats> Analysis::questions() const
{
    QVector<QuestionStats> out;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it) {
        const Sums &s = it.value();
        QuestionStats q;
        q.number = it.key();
        q.answers = s.n;
        const double n = double(s.n);
        q.facility = s.x / (4 * n);
        // The rest of the run: its total less this question's points.
        const double y = s.t - s.x, yy = s.tt - 2 * s.tx + s.xx, xy = s.tx - s.xx;
        const double vx = n * s.xx - s.x * s.x, vy = n * yy - y * y;
        if (vx > 1e-9 && vy > 1e-9)
            q.discrimination = (n * xy - s.x * y) / std::sqrt(vx * vy);
        for (int k = 0; k < 4; ++k)
            if (s.wrong[k] > q.wrongTicks) {
                q.wrongTicks = s.wrong[k];
                q.wrongVariant = k + 1;
            }
        out << q;
    }
    return out;
}

void readFolder(const QString &dir,
                const std::function<void(const QString &, const Journal::Record &)> &record,
                const std::function<void(const QString &, const QString &)> &skipped)
{
    // One entry at a time, never the whole listing: a term's folder holds thousands.
    QDirIterator it(dir, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            skipped(path, QStringLiteral("не читается: ") + f.errorString());
            continue;
        }
        // The size of the open file, before a buffer is made for it.
        if (f.size() > Journal::MaxRecordBytes) {
            skipped(path, QStringLiteral("слишком большой файл"));
            continue;
        }
        // Never more than the size said: a file that grows meanwhile reads as cut short.
        const QByteArray bytes = f.read(f.size() + 1);
        QString why;
        const auto r = Journal::Record::fromJson(bytes, &why);
        if (r)
            record(path, *r);
        else
            skipped(path, why);
    }
}

int run(const Options &o, QIODevice &out, QIODevice &err)
{
    auto say = [](QIODevice &d, const QString &s) { d.write(s.toUtf8()); };
    if (!QFileInfo(o.dir).isDir()) {
        say(err, QStringLiteral("ошибка: папки результатов %1 нет\n").arg(o.dir));
        return 1;
    }
    QFile csv(o.csv);
    if (!o.csv.isEmpty()) {
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            say(err, QStringLiteral("ошибка: %1: %2\n").arg(o.csv, csv.errorString()));
            return 1;
        }
        // The mark tells a spreadsheet the file is UTF-8.
        csv.write("\xEF\xBB\xBF");
        say(csv, csvRow({QStringLiteral("Класс"), QStringLiteral("Фамилия и имя"),
                         QStringLiteral("Начало"), QStringLiteral("Баллы"),
                         QStringLiteral("Максимум"), QStringLiteral("Оценка"),
                         QStringLiteral("Время, с"), QStringLiteral("Окончание"),
                         QStringLiteral("Файл вопросов"), QStringLiteral("SHA-256 теста"),
                         QStringLiteral("Компьютер"), QStringLiteral("Пользователь")}));
    }

    std::map<QString, Test> tests;
    qint64 skippedCount = 0;
    readFolder(
        o.dir,
        [&](const QString &, const Journal::Record &r) {
            Test &t = tests[r.sha256];
            t.file = r.questionFile;
            t.questionCount = r.questionCount;
            t.analysis.add(r);
            say(*t.text, textRow(r));
            if (!o.html.isEmpty())
                say(*t.html, htmlRow(r));
            if (csv.isOpen())
                say(csv, csvRow({r.klass, r.name,
                                 r.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 QString::number(r.points), QString::number(r.maximum),
                                 r.grade ? QString::number(r.grade) : QString(), seconds(r),
                                 ending(r.endedBy), r.questionFile, r.sha256, r.host, r.login}));
        },
        [&](const QString &file, const QString &why) {
            ++skippedCount;
            say(err,
                QStringLiteral("предупреждение: %1: пропущен: %2\n").arg(printable(file), why));
        });

    say(out, QStringLiteral("Результаты из %1: тестов %2\n").arg(o.dir).arg(tests.size()));
    QString html;
    for (auto &[sha, t] : tests) {
        const QVector<QuestionStats> qs = t.analysis.questions();
        say(out, QStringLiteral("\nТест: %1 (вопросов: %2, SHA-256 %3…)\nПрохождений: %4\n\n")
                     .arg(printable(t.file))
                     .arg(t.questionCount)
                     .arg(sha.left(12))
                     .arg(t.analysis.runs()));
        say(out, cell(QStringLiteral("Класс"), 8) + QLatin1Char(' ') +
                     cell(QStringLiteral("Фамилия и имя"), 30) + QLatin1Char(' ') +
                     cell(QStringLiteral("Дата"), 16) + QLatin1Char(' ') +
                     cell(QStringLiteral("Баллы"), 6, true) + QLatin1Char(' ') +
                     cell(QStringLiteral("Из"), 5, true) + QLatin1Char(' ') +
                     cell(QStringLiteral("Оценка"), 6, true) + QLatin1Char(' ') +
                     cell(QStringLiteral("Время"), 7, true) + QStringLiteral("  Окончание\n"));
        copyRows(*t.text, out);
        say(out, QStringLiteral("\nАнализ вопросов (по прохождениям с оценкой):\n") +
                     cell(QStringLiteral("Вопрос"), 6, true) +
                     cell(QStringLiteral("Ответов"), 9, true) +
                     cell(QStringLiteral("Решаемость"), 12, true) +
                     cell(QStringLiteral("Различение"), 12, true) +
                     QStringLiteral("  Чаще всего ошибочно отмечен\n"));
        QString qrows;
        for (const QuestionStats &q : qs) {
            const bool suspect = !std::isnan(q.discrimination) && q.discrimination < 0;
            const QString line =
                cell(QString::number(q.number), 6, true) +
                cell(QString::number(q.answers), 9, true) + cell(percent(q.facility), 12, true) +
                cell(decimal(q.discrimination, 2), 12, true) + QStringLiteral("  ") +
                cell(wrongText(q), 18) +
                (suspect ? QStringLiteral("  ! различение отрицательное: проверьте ключ")
                         : QString());
            say(out, rightTrimmed(line) + QLatin1Char('\n'));
            qrows +=
                QStringLiteral("<tr%1><td class=n>%2</td><td class=n>%3</td><td class=n>%4</td>"
                               "<td class=n>%5</td><td>%6</td><td>%7</td></tr>\n")
                    .arg(suspect ? QStringLiteral(" class=bad") : QString())
                    .arg(q.number)
                    .arg(q.answers)
                    .arg(percent(q.facility), decimal(q.discrimination, 2), wrongText(q),
                         suspect ? QStringLiteral("различение отрицательное: проверьте ключ")
                                 : QString());
        }
        if (o.html.isEmpty())
            continue;
        html += QStringLiteral("<section><h2>%1</h2><p>Вопросов: %2 · прохождений: %3 · SHA-256 "
                               "<code>%4</code></p>\n<h3>Оценки</h3>%5\n<h3>Прохождения</h3>\n"
                               "<table><tr><th>Класс</th><th>Фамилия и имя</th><th>Дата</th>"
                               "<th>Баллы</th><th>Из</th><th>Оценка</th><th>Время</th>"
                               "<th>Окончание</th></tr>\n")
                    .arg(esc(QFileInfo(t.file).fileName()))
                    .arg(t.questionCount)
                    .arg(t.analysis.runs())
                    .arg(sha, histogram(t.analysis.grades()));
        t.html->seek(0);
        html += QString::fromUtf8(t.html->readAll());
        html +=
            QStringLiteral("</table>\n<h3>Вопросы</h3>%1\n<table><tr><th>Вопрос</th>"
                           "<th>Ответов</th><th>Решаемость</th><th>Различение</th>"
                           "<th>Чаще всего ошибочно отмечен</th><th>Замечание</th></tr>\n%2</table>"
                           "</section>\n")
                .arg(questionChart(qs), qrows);
    }
    if (!o.html.isEmpty()) {
        QFile page(o.html);
        if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            say(err, QStringLiteral("ошибка: %1: %2\n").arg(o.html, page.errorString()));
            return 1;
        }
        say(page, QStringLiteral("<!DOCTYPE html>\n<html lang=ru><head><meta charset=utf-8>"
                                 "<title>Ормивар: результаты</title><style>"
                                 "body{font-family:sans-serif;margin:2em;color:#222}"
                                 "table{border-collapse:collapse;margin:.5em 0 1.5em}"
                                 "td,th{border:1px solid #bbb;padding:.2em .6em}th{background:#eee}"
                                 ".n{text-align:right}.bad{background:#fdd}svg text{font-size:13px}"
                                 "</style></head><body>\n<h1>Ормивар: результаты</h1><p>Папка: "
                                 "<code>%1</code></p>\n%2</body></html>\n")
                      .arg(esc(o.dir), html));
    }
    if (skippedCount)
        say(out, QStringLiteral("\nПропущено файлов: %1 (см. предупреждения)\n").arg(skippedCount));
    return 0;
}

} // namespace Report
