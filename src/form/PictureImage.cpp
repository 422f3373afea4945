// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/PictureImage.h"

#include "questions/PictureFile.h"

#include <QBuffer>
#include <QImageReader>

namespace PictureImage {

// Decodes a picture's bytes into an image that fits a box, and works out its size and place there.
// decode checks the format, then the announced size, and only then reads the pixels; the first
// failure sets error and returns with no image. fitted gives the size to show, and placed expects
// that final size, not the natural one.
QSize fitted(QSize natural, QSize box, bool scalable)
{
    if (natural.isEmpty() || box.isEmpty())
        return {};
    if (!scalable && natural.width() <= box.width() && natural.height() <= box.height())
        return natural;
    QSize s = natural.scaled(box, Qt::KeepAspectRatio);
    // A very long, thin picture would round down to nothing: 8000×10 in a box of 297×137 comes to
    // a height of 0, raised here to 1.
    return s.expandedTo(QSize(1, 1));
}

QRect placed(const QRect &box, QSize shown)
{
    // QRect::right() is left + width - 1, hence the + 1. In QuestionBox a 100×37 picture lands at
    // x = 624 + 1 - 100 = 525 and y = 8 + (137 - 37) / 2 = 58.
    return {box.right() + 1 - shown.width(), box.top() + (box.height() - shown.height()) / 2,
            shown.width(), shown.height()};
}

Decoded decode(const QByteArray &bytes, QSize box)
{
    Decoded d;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // This limit is static in QImageReader, so it holds for every reader in the process, not just
    // the one below.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    // Known by its bytes, whatever the file's name says.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif" && format != "svg") {
        d.error = format.isEmpty() ? QStringLiteral("это не рисунок PNG, JPEG, GIF или SVG, или "
                                                    "файл испорчен")
                                   : QStringLiteral("рисунок в формате %1: нужен PNG, JPEG, GIF "
                                                    "или SVG")
                                         .arg(QString::fromLatin1(format).toUpper());
        return d;
    }
    const bool svg = format == "svg";
    if (svg)
        if (QString why = PictureFile::svgProblem(bytes); !why.isEmpty()) {
            d.error = why;
            return d;
        }
    d.format = QString::fromLatin1(format);
    // The header's size first: a bomb of a few bytes announces its size there.
    d.natural = reader.size();
    if (!d.natural.isValid() || d.natural.isEmpty()) {
        d.error = QStringLiteral("размер рисунка не читается: файл испорчен");
        return d;
    }
    // A side of exactly 8192 still passes; 8193 is refused before any pixels are read.
    if (d.natural.width() > MaxSide || d.natural.height() > MaxSide) {
        d.error = QStringLiteral("рисунок %1×%2 точек: больше %3 по стороне не открывается")
                      .arg(d.natural.width())
                      .arg(d.natural.height())
                      .arg(MaxSide);
        return d;
    }
    const QSize shown = fitted(d.natural, box, svg);
    // A vector drawing is drawn at the size it shows; a raster one decoded whole and scaled.
    if (svg)
        reader.setScaledSize(shown);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        d.error = QStringLiteral("рисунок не читается: %1").arg(reader.errorString());
        return d;
    }
    // A 600×200 photo for a box of 297×137 is reduced here to 297×99. One that already fits is
    // kept as decoded, with no resampling.
    if (image.size() != shown)
        image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    d.image = image;
    return d;
}

} // namespace PictureImage
