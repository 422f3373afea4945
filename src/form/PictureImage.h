// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture's bytes as the window shows them: PNG, JPEG, GIF (its first frame) or SVG,
// decoded with bounds, so that a huge or broken file costs a refusal and not the run.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace PictureImage {

// Where a question's picture goes: the right part of the question's panel (in the panel's
// coordinates), and the same place on the review's panel (in the window's). The picture
// lies against the box's right side, halfway down.
inline const QRect QuestionBox(328, 8, 297, 137);
inline const QRect ReviewBox(352, 48, 297, 137);
// Where a picture of size shown lies in box.
QRect placed(const QRect &box, QSize shown);

// A picture larger than this on either side is not decoded at all.
constexpr int MaxSide = 8192;
// What the decoder may take for one picture, in megabytes.
constexpr int AllocationLimitMb = 128;

struct Decoded {
    QImage image;   // scaled to fit, when decoded
    QString format; // "png", "jpeg", "gif", "svg"
    QSize natural;  // as the file gives it
    QString error;  // empty when decoded
    explicit operator bool() const { return error.isEmpty(); }
};

// The size a picture of natural size shows in box: a photo or drawing shrinks to fit and
// never grows; a drawing in SVG fills the box. Either way its sides keep their ratio.
QSize fitted(QSize natural, QSize box, bool scalable);
// Decodes bytes into an image that fits box.
Decoded decode(const QByteArray &bytes, QSize box);

} // namespace PictureImage
