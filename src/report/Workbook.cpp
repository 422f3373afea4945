// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Workbook.h"

#include "base/SafeText.h"
#include "report/QuestionWords.h"
#include "report/ReportData.h"
#include "run/Outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>

namespace Workbook {

QString sheetName(const QString &text, const QStringList &taken)
{
    QString base;
    for (QChar c : text)
        base += QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control ||
                        c.category() == QChar::Other_Format
                    ? QLatin1Char('_')
                    : c;
    base = base.trimmed();
    // Excel and Calc refuse a name that starts or ends with an apostrophe.
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Лист");
    base = base.left(31);
    QString name = base;
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n) {
        const QString tail = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - int(tail.size())) + tail;
    }
    return name;
}

namespace {

class Sheet {
public:
    Sheet(lxw_worksheet *ws, lxw_format *head) : ws(ws), head(head) {}
    void heads(const QStringList &names, const QVector<double> &widths)
    {
        for (int c = 0; c < names.size(); ++c) {
            worksheet_write_string(ws, 0, lxw_col_t(c), names[c].toUtf8().constData(), head);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.value(c, 12), nullptr);
        }
        columns = int(names.size());
        worksheet_freeze_panes(ws, 1, 0);
    }
    void text(int col, const QString &s, lxw_format *f = nullptr)
    {
        if (!s.isEmpty())
            worksheet_write_string(ws, row, lxw_col_t(col), SafeText::plain(s).toUtf8().constData(),
                                   f);
    }
    void number(int col, double v, lxw_format *f = nullptr)
    {
        if (!std::isnan(v))
            worksheet_write_number(ws, row, lxw_col_t(col), v, f);
    }
    void date(int col, const QDateTime &t, lxw_format *f)
    {
        if (!t.isValid())
            return;
        const QDate d = t.date();
        const QTime h = t.time();
        lxw_datetime dt = {d.year(), d.month(), d.day(), h.hour(), h.minute(), double(h.second())};
        worksheet_write_datetime(ws, row, lxw_col_t(col), &dt, f);
    }
    void next() { ++row; }
    void finish()
    {
        if (row > 1)
            worksheet_autofilter(ws, 0, 0, row - 1, lxw_col_t(columns - 1));
    }
    lxw_row_t row = 1;

private:
    lxw_worksheet *ws;
    lxw_format *head;
    int columns = 0;
};

} // namespace

bool xlsx(const std::vector<const Report::TestView *> &tests,
          const std::function<bool(const QByteArray &)> &write, QString *why)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (why)
            *why = QStringLiteral("временная папка не создана");
        return false;
    }
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    // Each row goes to disk as soon as the next begins, so that the cells of a term's runs
    // are not all held until the book is closed: every sheet below is written in row order.
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb) {
        if (why)
            *why = QStringLiteral("книга не создана");
        return false;
    }
    lxw_format *head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_bg_color(head, 0xEEEEEE);
    lxw_format *when = workbook_add_format(wb);
    format_set_num_format(when, "yyyy-mm-dd hh:mm");
    lxw_format *share = workbook_add_format(wb);
    format_set_num_format(share, "0%");
    lxw_format *twoPlaces = workbook_add_format(wb);
    format_set_num_format(twoPlaces, "0.00");

    QStringList taken;
    auto add = [&](const QString &name) {
        const QString n = sheetName(name, taken);
        taken << n;
        return workbook_add_worksheet(wb, n.toUtf8().constData());
    };
    const QStringList runHeads = {QStringLiteral("Тест"),          QStringLiteral("Класс"),
                                  QStringLiteral("Фамилия и имя"), QStringLiteral("Начало"),
                                  QStringLiteral("Баллы"),         QStringLiteral("Максимум"),
                                  QStringLiteral("Оценка"),        QStringLiteral("Время, с"),
                                  QStringLiteral("Окончание"),     QStringLiteral("Было баллов"),
                                  QStringLiteral("Была оценка"),   QStringLiteral("Компьютер"),
                                  QStringLiteral("Замечание")};
    const QVector<double> runWidths = {16, 8, 30, 17, 7, 9, 7, 9, 14, 11, 11, 12, 40};
    auto runRow = [&](Sheet &s, const Report::TestView &t, const Report::RunRow &r) {
        s.text(0, QFileInfo(t.file).fileName());
        s.text(1, r.klass);
        s.text(2, r.name);
        s.date(3, r.started, when);
        s.number(4, double(r.now().sixtieths) / double(Outcome::Points::Unit));
        s.number(5, double(r.maximum));
        if (r.nowGrade)
            s.number(6, r.nowGrade);
        if (r.seconds() >= 0)
            s.number(7, double(r.seconds()));
        s.text(8, Outcome::teacherWord(r.endedBy));
        if (r.regraded) {
            s.number(9, double(r.recorded().sixtieths) / double(Outcome::Points::Unit));
            if (r.grade)
                s.number(10, r.grade);
        }
        s.text(11, r.host);
        s.text(12, r.note);
        s.next();
    };

    Sheet runs(add(QStringLiteral("Прохождения")), head);
    runs.heads(runHeads, runWidths);
    // Classes in the order the report sorts them, each with the runs of every test.
    QMap<QString, QString> classes;
    for (const Report::TestView *t : tests)
        for (const Report::RunRow &r : t->rows) {
            runRow(runs, *t, r);
            if (!classes.contains(r.classKey))
                classes.insert(r.classKey, r.klass);
        }
    runs.finish();

    Sheet summary(add(QStringLiteral("Классы")), head);
    summary.heads({QStringLiteral("Тест"), QStringLiteral("Класс"), QStringLiteral("Прохождений"),
                   QStringLiteral("Средний балл"), QStringLiteral("Средняя оценка"),
                   QStringLiteral("«2»"), QStringLiteral("«3»"), QStringLiteral("«4»"),
                   QStringLiteral("«5»"), QStringLiteral("Без оценки")},
                  {16, 10, 12, 12, 14, 6, 6, 6, 6, 11});
    for (const Report::TestView *t : tests)
        for (const Report::ClassStats &c : t->classes) {
            summary.text(0, QFileInfo(t->file).fileName());
            summary.text(1, c.name);
            summary.number(2, double(c.runs));
            summary.number(3, c.meanPoints, twoPlaces);
            summary.number(4, c.meanGrade, twoPlaces);
            for (int g : {2, 3, 4, 5, 0})
                summary.number(g ? 3 + g : 9, double(c.grades[g]));
            summary.next();
        }
    summary.finish();

    // A test's rows are sorted by class, in the order of these sheets: each sheet takes the
    // next rows of every test, and the rows are read once more, not once a class.
    std::vector<Report::RowFile::Cursor> byClass;
    for (const Report::TestView *t : tests)
        byClass.push_back(t->rows.begin());
    for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
        // The class as the report names it: its most common spelling.
        QString name = it.value();
        for (const Report::TestView *t : tests)
            for (const Report::ClassStats &c : t->classes)
                if (c.key == it.key())
                    name = c.name;
        Sheet s(add(QStringLiteral("Класс ") + name), head);
        s.heads(runHeads, runWidths);
        for (size_t k = 0; k < tests.size(); ++k)
            for (auto &r = byClass[k]; r.valid() && r->classKey == it.key(); r.advance())
                runRow(s, *tests[k], *r);
        s.finish();
    }

    Sheet qs(add(QStringLiteral("Вопросы")), head);
    qs.heads({QStringLiteral("Тест"), QStringLiteral("Вопрос"), QStringLiteral("Текст"),
              QStringLiteral("Ответов"), QStringLiteral("Решили целиком"),
              QStringLiteral("Доля баллов"), QStringLiteral("Различение"),
              QStringLiteral("Чаще всего ошибочно отмечен"), QStringLiteral("Отметок"),
              QStringLiteral("Замечание")},
             {16, 8, 50, 9, 14, 12, 11, 16, 9, 30});
    for (const Report::TestView *t : tests)
        for (const Report::QuestionStats &q : t->questions) {
            qs.text(0, QFileInfo(t->file).fileName());
            qs.number(1, double(q.number));
            if (const QuestionWords::Question *w =
                    t->words ? t->words->question(q.number) : nullptr)
                qs.text(2, QuestionWords::headline(*w, 200));
            qs.number(3, double(q.answers));
            qs.number(4, q.wholly, share);
            qs.number(5, q.facility, share);
            qs.number(6, q.discrimination, twoPlaces);
            if (q.wrongVariant) {
                qs.number(7, q.wrongVariant);
                qs.number(8, double(q.wrongTicks));
            }
            if (Report::suspectKey(q))
                qs.text(9, QStringLiteral("различение отрицательное: проверьте ключ"));
            qs.next();
        }
    qs.finish();

    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        if (why)
            *why = QString::fromUtf8(lxw_strerror(e));
        return false;
    }
    // Handed on a piece at a time, not read whole.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = f.errorString();
        return false;
    }
    char buf[65536];
    qint64 n;
    while ((n = f.read(buf, sizeof buf)) > 0)
        if (!write(QByteArray::fromRawData(buf, qsizetype(n)))) {
            if (why)
                *why = QStringLiteral("книга не записана");
            return false;
        }
    if (n < 0 || f.size() == 0) {
        if (why)
            *why = n < 0 ? f.errorString() : QStringLiteral("книга пуста");
        return false;
    }
    return true;
}

} // namespace Workbook
