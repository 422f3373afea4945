// SPDX-License-Identifier: GPL-3.0-or-later
#include "questions/PictureFile.h"

#include "base/SafeText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace PictureFile {

// The checks run in order and the first that matches gives the message, so a name with several
// faults is reported for one. Only the text is judged, never the disk; links are left to read(),
// which calls this before it builds a path.
QString nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("после «Рисунок:» нет имени файла");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("в имени рисунка управляющий или невидимый знак");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("в имени рисунка обратная косая черта: папки разделяются знаком «/»");
    // A colon is refused wherever it stands: that stops "C:/a.png" and "C:a.png", and "a:b.png"
    // with them.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return QStringLiteral("имя рисунка задаёт путь от корня диска: рисунок должен лежать в "
                              "папке файла вопросов");
    // Whole parts are compared, so "a/../b.png" is refused while "graf..1.png" passes.
    for (const QString &part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return QStringLiteral("имя рисунка ведёт из папки файла вопросов («..»)");
    return {};
}

QString plainName(const QString &name, const QString &kind)
{
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot >= 0)
        base.truncate(dot);
    QString out;
    for (const QChar c : std::as_const(base))
        out += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
                   ? c
                   : QChar(QLatin1Char('_'));
    while (out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    out.truncate(60);
    if (out.isEmpty())
        out = QStringLiteral("рисунок");
    return kind.isEmpty() ? out : out + QLatin1Char('.') + kind;
}

Read read(const QString &questionFile, const QString &name)
{
    Read r;
    if (QString why = nameProblem(name); !why.isEmpty()) {
        r.error = why;
        return r;
    }
    // As a teacher can see it: a blank that is no space is named.
    const QString shownName = SafeText::terminal(name);
    const QDir folder = QFileInfo(questionFile).absoluteDir();
    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    if (!info.exists()) {
        r.error = QStringLiteral("файла рисунка «%1» нет рядом с файлом вопросов").arg(shownName);
        return r;
    }
    // Through every link: what is read must lie in the question file's folder.
    const QString real = info.canonicalFilePath();
    const QString home = folder.canonicalPath();
    if (real.isEmpty() || home.isEmpty() ||
        !real.startsWith(home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/'))) {
        r.error = QStringLiteral("«%1» ведёт по ссылке из папки файла вопросов").arg(shownName);
        return r;
    }
    const QFileInfo target(real);
    if (!target.isFile()) {
        r.error = QStringLiteral("«%1» не обычный файл").arg(shownName);
        return r;
    }
    if (target.size() > MaxBytes) {
        r.error = QStringLiteral("файл рисунка «%1» больше %2 МБ")
                      .arg(shownName)
                      .arg(MaxBytes / (1024 * 1024));
        return r;
    }
    QFile f(real);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error =
            QStringLiteral("файл рисунка «%1» не читается: %2").arg(shownName, f.errorString());
        return r;
    }
    // Read to the bound, whatever the size said a moment ago.
    r.bytes = f.read(MaxBytes + 1);
    if (r.bytes.size() > MaxBytes) {
        r.bytes.clear();
        r.error = QStringLiteral("файл рисунка «%1» больше %2 МБ")
                      .arg(shownName)
                      .arg(MaxBytes / (1024 * 1024));
        return r;
    }
    r.path = real;
    r.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(r.bytes, QCryptographicHash::Sha256).toHex());
    return r;
}

// A search of the text, not an XML parse, so a match inside a comment or a text element counts
// too.
QString svgProblem(const QByteArray &bytes)
{
    if (bytes.size() > MaxSvgBytes)
        return QStringLiteral("рисунок SVG больше %1 КБ").arg(MaxSvgBytes / 1024);
    const QString text = QString::fromUtf8(bytes);
    // Entities go first: one could spell out a link that the patterns below would not see.
    if (text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        return QStringLiteral("в рисунке SVG объявлены сущности (<!ENTITY>)");
    // href="…" and xlink:href='…', and url(…) in a style.
    static const QRegularExpression href(QStringLiteral(R"(href\s*=\s*["']\s*([^"']*))"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The quote is optional here, and the target ends at a quote, a bracket or a space.
    static const QRegularExpression url(QStringLiteral(R"(url\s*\(\s*["']?\s*([^"')\s]*))"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression *re : {&href, &url}) {
        auto it = re->globalMatch(text);
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            // "#grad1" and "data:image/png;..." pass, "b.png" does not. An empty href="" starts
            // with neither and is refused as well.
            if (!target.startsWith(QLatin1Char('#')) &&
                !target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                return QStringLiteral("рисунок SVG ссылается на другой файл или сайт (%1)")
                    .arg(target.left(60));
        }
    }
    return {};
}

} // namespace PictureFile
