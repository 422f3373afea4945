// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Roster.h"

#include "base/SafeText.h"
#include "run/ClassName.h"
#include "run/Pupil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <optional>

namespace Roster {

namespace {

constexpr qsizetype MaxBytes = 4 * 1024 * 1024;
constexpr int MaxEntries = 5000;

QString keyOf(const QString &name, const QString &klass)
{
    return ClassName::key(name) + u'\n' + ClassName::key(klass);
}

// UTF-8 when the bytes are valid UTF-8 (a register's export with or without its BOM), else
// the Windows code page a Russian spreadsheet saves in.
QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// A CSV line's fields: quotes around a field taken off, a doubled quote inside it kept once.
QStringList fieldsOf(const QString &line, QChar separator)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
        } else if (c == separator) {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field.trimmed();
    // A spreadsheet pads its rows with empty columns.
    while (fields.size() > 1 && fields.back().isEmpty())
        fields.removeLast();
    return fields;
}

// A register's column names, whole: a pupil named Классен is no header.
bool isHeader(const QStringList &fields)
{
    static const QStringList names{QStringLiteral("фамилия"),
                                   QStringLiteral("имя"),
                                   QStringLiteral("фамилия имя"),
                                   QStringLiteral("фамилия и имя"),
                                   QStringLiteral("фамилия, имя"),
                                   QStringLiteral("фио"),
                                   QStringLiteral("ф.и.о."),
                                   QStringLiteral("ф. и. о."),
                                   QStringLiteral("класс"),
                                   QStringLiteral("ученик"),
                                   QStringLiteral("учащийся"),
                                   QStringLiteral("обучающийся"),
                                   QStringLiteral("№"),
                                   QStringLiteral("отчество")};
    for (const QString &f : fields)
        if (names.contains(f.simplified().toCaseFolded()))
            return true;
    return false;
}

} // namespace

const Entry *List::find(const QString &name, const QString &klass) const
{
    const QString key = keyOf(name, klass);
    for (const Entry &e : entries)
        if (keyOf(e.name, e.klass) == key)
            return &e;
    return nullptr;
}

QStringList List::namesOf(const QString &klass) const
{
    const QString key = ClassName::key(klass);
    QStringList names;
    for (const Entry &e : entries)
        if (ClassName::key(e.klass) == key)
            names << e.name;
    return names;
}

std::optional<List> parse(const QByteArray &bytes, QString *why)
{
    if (bytes.size() > MaxBytes) {
        *why = QStringLiteral("список класса длиннее %1 МБ").arg(MaxBytes / 1024 / 1024);
        return std::nullopt;
    }
    const QStringList lines = decode(bytes).split(u'\n');
    List list;
    QHash<QString, int> seen; // key -> its line
    QStringList wrong;
    bool first = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const int number = int(n + 1);
        const QChar separator = line.contains(u';') ? u';' : u',';
        QStringList fields = fieldsOf(line, separator);
        if (first && isHeader(fields)) {
            first = false;
            continue;
        }
        first = false;
        // The surname and the first name in two columns.
        if (fields.size() == 3)
            fields = QStringList{fields[0] + u' ' + fields[1], fields[2]};
        const QString name = fields.size() == 2 ? Pupil::field(fields[0]) : QString();
        const QString klass = fields.size() == 2 ? Pupil::field(fields[1]) : QString();
        if (name.isEmpty() || klass.isEmpty()) {
            wrong << QStringLiteral("строка %1: ожидалось «Фамилия Имя; Класс», а не «%2»")
                         .arg(number)
                         .arg(SafeText::terminal(line.left(80)));
            continue;
        }
        const QString key = keyOf(name, klass);
        if (seen.contains(key)) {
            wrong << QStringLiteral("строка %1: «%2; %3» уже есть в строке %4")
                         .arg(number)
                         .arg(SafeText::terminal(name), SafeText::terminal(klass))
                         .arg(seen.value(key));
            continue;
        }
        seen.insert(key, number);
        const QByteArray digest =
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
        list.entries.push_back({QString::fromLatin1(digest.left(16)), name, klass, number});
    }
    if (!wrong.isEmpty()) {
        if (wrong.size() > 10) {
            const qsizetype more = wrong.size() - 10;
            wrong = wrong.mid(0, 10);
            wrong << QStringLiteral("и ещё строк с ошибками: %1").arg(more);
        }
        *why = QStringLiteral("в списке класса ошибки:\n  ") + wrong.join(QStringLiteral("\n  "));
        return std::nullopt;
    }
    if (list.entries.empty()) {
        *why = QStringLiteral("в списке класса нет ни одного ученика");
        return std::nullopt;
    }
    if (list.entries.size() > size_t(MaxEntries)) {
        *why = QStringLiteral("в списке класса больше %1 учеников").arg(MaxEntries);
        return std::nullopt;
    }
    return list;
}

std::optional<List> read(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("список класса %1 не открыть: %2")
                   .arg(SafeText::terminal(path), file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(MaxBytes + 1);
    std::optional<List> list = parse(bytes, why);
    if (!list)
        *why = QStringLiteral("%1: %2").arg(SafeText::terminal(path), *why);
    return list;
}

Codes withCodes(const List &list, Codes codes)
{
    for (const Entry &e : list.entries)
        if (!codes.contains(e.id))
            codes.insert(e.id, QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000),
                                                        4, 10, QLatin1Char('0')));
    return codes;
}

QString writeSlips(const List &list, const Codes &codes, const QString &path)
{
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Личные коды учеников"));
        QPainter p;
        if (!p.begin(&pdf))
            return QStringLiteral("не удалось записать %1").arg(SafeText::terminal(path));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        p.setFont(font);
        const QFontMetrics metrics(font, &pdf);
        const int width = p.viewport().width();
        const int height = p.viewport().height();
        const int row = metrics.height() * 2; // room for the scissors between slips
        const int classWidth = metrics.horizontalAdvance(QStringLiteral("11АБВ")) * 2;
        const int codeWidth = metrics.horizontalAdvance(QStringLiteral("Код: 00000"));
        QPen cut(Qt::gray);
        cut.setStyle(Qt::DashLine);
        int y = 0;
        for (const Entry &e : list.entries) {
            if (y + row > height) {
                pdf.newPage();
                y = 0;
            }
            const QRect line(0, y, width, row);
            p.setPen(Qt::black);
            p.drawText(line.adjusted(0, 0, -(width - classWidth), 0),
                       Qt::AlignVCenter | Qt::AlignLeft, e.klass);
            p.drawText(line.adjusted(classWidth, 0, -codeWidth, 0),
                       Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(e.name, Qt::ElideRight, width - classWidth - codeWidth));
            p.drawText(line, Qt::AlignVCenter | Qt::AlignRight,
                       QStringLiteral("Код: %1").arg(codes.value(e.id)));
            p.setPen(cut);
            p.drawLine(0, y + row, width, y + row);
            y += row;
        }
        if (!p.end())
            return QStringLiteral("не удалось записать %1").arg(SafeText::terminal(path));
    }
    QFile written(path);
    if (written.size() == 0)
        return QStringLiteral("не удалось записать %1").arg(SafeText::terminal(path));
    return QString();
}

} // namespace Roster
