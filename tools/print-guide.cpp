// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's guide on paper: a Markdown file laid out by Qt's own text engine into an
// A4 PDF, and the same as one web page with its pictures inside, so that neither needs
// anything beside it.
//   print-guide GUIDE.md OUT.pdf OUT.html
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <cstdio>

namespace {

// The text's width on the page, in the document's own units, at which the layout is made.
constexpr qreal TextWidth = 640;

// Pictures by their full path, as wide as they are but never wider than the text; code on
// grey, tables with room in their cells.
void dress(QTextDocument &doc)
{
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(f)) {
            QTextTableFormat format = table->format();
            format.setCellPadding(4);
            format.setCellSpacing(0);
            format.setBorderCollapse(true);
            format.setBorderBrush(Qt::gray);
            table->setFormat(format);
        }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().hasProperty(QTextFormat::BlockCodeFence)) {
            QTextBlockFormat format = b.blockFormat();
            format.setBackground(QColor(0xee, 0xee, 0xee));
            format.setLeftMargin(8);
            // A report's line is a hundred characters and more: small, and wrapped if need be.
            format.setNonBreakableLines(false);
            QTextCursor c(b);
            c.setBlockFormat(format);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat small;
            small.setFontPointSize(6.5);
            c.mergeCharFormat(small);
        }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = f.charFormat().toImageFormat();
            const QString file = doc.baseUrl().resolved(QUrl(image.name())).toLocalFile();
            const QImage picture(file);
            if (picture.isNull())
                continue;
            image.setName(file);
            // In a table, as wide as its column at most.
            QTextCursor at(&doc);
            at.setPosition(f.position());
            const QTextTable *table = at.currentTable();
            const qreal room = table ? TextWidth / table->columns() - 12 : TextWidth;
            const qreal w = qMin<qreal>(picture.width() * 0.8, room);
            image.setWidth(w);
            image.setHeight(w * picture.height() / picture.width());
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(image);
        }
}

// The pictures a page refers to, written into it.
QString withImagesInside(const QString &html)
{
    static const QRegularExpression src(QStringLiteral("<img src=\"([^\"]+)\""));
    QString out;
    qsizetype from = 0;
    for (auto it = src.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QImage picture(m.captured(1));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        out += html.mid(from, m.capturedStart(1) - from) +
               QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        from = m.capturedEnd(1);
    }
    return out + html.mid(from);
}

bool fail(const QString &what)
{
    std::fprintf(stderr, "print-guide: %s\n", qPrintable(what));
    return false;
}

bool run(const QString &md, const QString &pdf, const QString &html)
{
    QFile in(md);
    if (!in.open(QIODevice::ReadOnly))
        return fail(md + QStringLiteral(": ") + in.errorString());
    QTextDocument doc;
    // Pictures are named from the guide's own folder.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(md).absolutePath() + QLatin1Char('/')));
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(10);
    doc.setDefaultFont(body);
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    // Code blocks and commands in a face with every Cyrillic letter.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    doc.setDefaultStyleSheet(QStringLiteral("pre, code { font-family: '%1'; }").arg(fixed));
    dress(doc);
    doc.setTextWidth(TextWidth);

    QPdfWriter writer(pdf);
    writer.setTitle(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty()
                        ? QStringLiteral("Ормивар: руководство учителя")
                        : doc.metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator(QStringLiteral("Ормивар"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    writer.setResolution(300);
    doc.print(&writer);

    QFile out(html);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(html + QStringLiteral(": ") + out.errorString());
    QString page = withImagesInside(doc.toHtml());
    page.replace(QStringLiteral("<head>"),
                 QStringLiteral("<head><title>Ормивар: руководство учителя</title>"
                                "<style>body { max-width: 50em; margin: 1em auto; }</style>"));
    if (out.write(page.toUtf8()) < 0 || !out.flush())
        return fail(html + QStringLiteral(": ") + out.errorString());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts and the PDF writer need a GUI application, never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: print-guide GUIDE.md OUT.pdf OUT.html\n");
        return 2;
    }
    return run(args[1], args[2], args[3]) ? 0 : 1;
}
