// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFont;

namespace Fonts {

// The face that stands in for "Comic Sans MS": it must have Cyrillic, or every
// Russian letter would come from some other face.
// Andika comes closest to Comic Sans in width, so the fixed label positions hold.
extern const char *const ComicFallback;
// Metric-compatible with the Windows sans faces, for the small default font.
extern const char *const SansFallback;
// Lines of code: a monospace face with Cyrillic, from the same package as Liberation Sans.
extern const char *const MonoFace;

// Makes a font from a short code: "D" is the window's default font; "C21b" is
// "Comic Sans MS" 21 pixels high, with b for bold and i for italic; "M" the face for code
// at the default font's size.
QFont fromCode(const char *code);

} // namespace Fonts
