// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A question's picture as the question file names it («Рисунок: graf1.png»): found beside
// the file and nowhere else, read once, whole, with a bound on its size. The decoding is
// the window's (form/PictureImage.h); this part needs no display.

#include <QByteArray>
#include <QString>

namespace PictureFile {

// Larger files are not read: a picture on a 688×446 window needs nothing near this.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;
// An SVG is drawn by walking its elements: a large one costs time, not memory.
constexpr qint64 MaxSvgBytes = 1024 * 1024;

struct Read {
    QString path; // where it was read, when the name was taken
    QByteArray bytes;
    QString sha256; // of bytes, in hex
    QString error;  // why there is no picture, in the teacher's words; empty when read
    explicit operator bool() const { return error.isEmpty(); }
};

// Why a name cannot stand for a file beside the question file: absolute, a drive, a way
// up with "..", a backslash, a control character. Empty for a name that can.
QString nameProblem(const QString &name);
// Any name as a plain file name a picture line may give: no folders, no way up, no control
// or unusual characters, ending in kind (none when kind is empty).
QString plainName(const QString &name, const QString &kind);
// Reads the picture `name` beside questionFile. A name that would lead out of the question
// file's folder, through a link too, is refused, as is anything but a plain file.
Read read(const QString &questionFile, const QString &name);
// What in an SVG could make a picture reach past its own bytes: a link to another file or
// a site (only "#..." and "data:" are drawn from), an entity. Empty when there is none.
QString svgProblem(const QByteArray &bytes);

} // namespace PictureFile
