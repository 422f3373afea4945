// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QImageReader>
#include <QString>

// Qt's SVG image plugin, which the Windows build's Qt does not have yet.
inline bool svgReadable()
{
    return QImageReader::supportedImageFormats().contains("svg");
}

// Whether a question file names an SVG picture, which such a Qt refuses as not a picture.
inline bool namesSvg(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().toLower().contains(".svg");
}
