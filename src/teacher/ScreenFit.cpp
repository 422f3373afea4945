// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher/ScreenFit.h"

#include "base/SafeText.h"
#include "form/Fonts.h"
#include "form/Unit1.h"
#include "questions/QuestionGrammar.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGlyphRun>
#include <QLabel>
#include <QStyle>
#include <QTextLayout>

namespace {

// Characters no face on this machine has a glyph for, with blanks between: they
// show as empty boxes.
QString missingGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool missing = false;
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            missing = missing || glyph == 0;
    if (!missing)
        return {};
    // Name them: those the face and its stand-ins lack.
    QStringList names;
    for (const uint c : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        QTextLayout single(one, font);
        single.beginLayout();
        single.createLine();
        single.endLayout();
        for (const QGlyphRun &run : single.glyphRuns())
            if (run.glyphIndexes().contains(0) && !names.contains(one))
                names << one;
    }
    return SafeText::terminal(names.join(QLatin1Char(' ')));
}

// Characters whose widths add up to the line's, near enough: no shaping joins or moves them.
bool simple(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300) || (c >= 0x400 && c < 0x530) ||
           (c >= 0x2010 && c < 0x2070);
}

} // namespace

bool ScreenFit::Measured::clearlyFits(const QString &text, int room)
{
    // Kerning and rounding move a line's width by a few points; a line this far inside the
    // room fits whatever they do.
    const qreal margin = 8;
    qreal width = 0;
    for (const QChar c : text) {
        if (!simple(c.unicode()))
            return false;
        auto it = advance.constFind(c.unicode());
        if (it == advance.cend())
            it = advance.insert(c.unicode(), QFontMetricsF(font).horizontalAdvance(c));
        width += *it;
        if (width > room - margin)
            return false;
    }
    return true;
}

bool ScreenFit::Measured::lacksGlyphs(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        auto it = missing.constFind(c);
        if (it == missing.cend())
            it = missing.insert(c, !missingGlyphs(QString::fromUcs4(&c, 1), font).isEmpty());
        if (*it)
            return true;
    }
    return false;
}

ScreenFit::~ScreenFit() = default;

ScreenFit::ScreenFit(const TForm1 &form)
    : lineFont(form.Label1->font()), codeFont(Fonts::fromCode("M")), lineLeft(form.Label1->x()),
      lineRoom(form.Panel1->width() - form.Panel1->frameWidth() - form.Label1->x()),
      boxFont(form.CheckBox1->font())
{
    lineMeasured = std::make_unique<Measured>(lineFont);
    codeMeasured = std::make_unique<Measured>(codeFont);
    boxMeasured = std::make_unique<Measured>(boxFont);
    const QCheckBox *b = form.CheckBox1;
    boxMark = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
              b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
}

QStringList ScreenFit::problems(const QString &text, Measured &measured, int room, const char *what,
                                const char *in) const
{
    QStringList said;
    const QFont &font = measured.font;
    const QFontMetrics metrics(font);
    if (!measured.clearlyFits(text, room) && metrics.horizontalAdvance(text) > room) {
        qsizetype shown = 0; // the longest head that fits
        qsizetype over = text.size();
        while (over - shown > 1) {
            const qsizetype mid = (shown + over) / 2;
            (metrics.horizontalAdvance(text.left(mid)) <= room ? shown : over) = mid;
        }
        said << QStringLiteral("%1 не помещается на экране: видно примерно %2 из %3")
                    .arg(QString::fromUtf8(what))
                    .arg(shown)
                    .arg(QuestionGrammar::plural(text.size(), "знака", "знаков", "знаков"));
    }
    if (!measured.lacksGlyphs(text))
        return said;
    if (const QString missing = missingGlyphs(text, font); !missing.isEmpty())
        said << QStringLiteral("в %1 знаки, которых нет ни в одном шрифте экрана: %2 (вместо "
                               "них будут пустые квадраты)")
                    .arg(QString::fromUtf8(in), missing);
    return said;
}

QStringList ScreenFit::textLine(const QString &text) const
{
    return problems(text, *lineMeasured, lineRoom, "строка текста вопроса",
                    "строке текста вопроса");
}

QStringList ScreenFit::codeLine(const QString &text) const
{
    return problems(text, *codeMeasured, lineRoom, "строка кода", "строке кода");
}

bool ScreenFit::underPicture(const QString &text, bool code, int pictureLeft) const
{
    // A few points of green between the text and the picture.
    return lineLeft + QFontMetrics(code ? codeFont : lineFont).horizontalAdvance(text) + 4 >
           pictureLeft;
}

QStringList ScreenFit::variant(int n, const QString &text, int variants) const
{
    if (text.trimmed().isEmpty())
        return {QStringLiteral("текст варианта пустой: ученик увидит флажок без подписи")};
    const int room = TForm1::VariantPlace(variants, n - 1).width() - boxMark;
    return problems(text, *boxMeasured, room, "текст варианта", "тексте варианта");
}
