// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A class as pupils type it: «10А», «10A» with a Latin A, «10 а». The report takes these
// for one class.

#include <QString>

namespace ClassName {

// The form by which class names are compared: blanks and dashes dropped, upper case, the
// Latin letters that look like Cyrillic ones read as those.
QString key(const QString &typed);

} // namespace ClassName
