// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;
class QWidget;

// A lab's palette for pupils who cannot read the window's light red and yellow on its
// blue-green: each of those inks darkened, hue kept, until its text stands 4.5:1 and more
// from what it lies on. The background, the panel and the black texts stay as they are.
namespace Contrast {

// WCAG's contrast ratio of two colours, 1 to 21.
double ratio(const QColor &a, const QColor &b);
// The red and the yellow of every control under window, in its text and its buttons' text.
void apply(QWidget *window);
// An ink given after the start as the window's palette has it: darkened once apply ran.
QColor ink(const QWidget *window, const QColor &specified);

// The review's own inks, 4.5:1 and more on the window in either palette: a right answer's
// green, and the blue of a tick the key does not have.
extern const QColor RightInk, WrongTickInk;

} // namespace Contrast
