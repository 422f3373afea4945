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

// Starts reading the system's font configuration on a thread of its own, at the start of the
// program: a few milliseconds the window's first fonts would otherwise wait for, spent while
// the display is being opened. The first fromCode waits for it. Nothing where there is no
// fontconfig (Windows).
void warmUp();

} // namespace Fonts
